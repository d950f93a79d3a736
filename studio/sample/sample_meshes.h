#pragma once
// The generated sources of the sample: each package's solids as one GLB of
// flat-shaded, vertex-coloured triangles, a plant model and a card sheet.
// Every byte follows from the description alone (single-precision maths in
// a fixed order through the engine's own functions), so equal descriptions
// give equal files on every machine.

#include <string>
#include <vector>

#include "studio/sample/sample_description.h"

namespace quorin::editor::sample {

// The package's parts as one GLB file's bytes.
std::string PackageGlb(const SamplePackage& package);
// A bush: a six-sided cone of leaves on a short trunk, as a GLB file's bytes.
std::string PlantModelGlb();
// A square sheet of four grass tufts on a clear background, as PNG bytes;
// empty when the encoder fails.
std::string PlantSheetPng();

// Triangles (three corners each) of one part, for the tests: positions x, y, z.
std::vector<float> PartTriangles(const SamplePart& part);

}  // namespace quorin::editor::sample
