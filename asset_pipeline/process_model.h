#pragma once
// From an imported model to a bundle ready to be written as a package: the
// static meshes cleaned, welded bit for bit, given normals, simplified towards
// a triangle budget and cut below 65 536 vertices; textures and materials
// packed; a convex hull for physics; and what was done, in numbers and in
// Portuguese sentences. Pure computation over memory: no file is read or
// written, several calls may run at once on different models.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "asset_pipeline/imported_model.h"
#include "core/foundation/asset_bundle.h"

namespace quorin::core {

struct ProcessOptions {
    std::int32_t triangleBudget = 0;  // whole package after simplification; 0 or less: none
    float maxError = 0.012f;          // relative to the mesh's largest extent
    std::int32_t textureBudget = 0;   // longest texture side; 0 or less: 16384
    bool keepColors = true;           // vertex colours go into the bundle
    bool makeNormals = true;          // meshes without normals get computed ones
    std::int32_t hullBudget = 64;     // most hull vertices; 0 or less: no hull
};

struct ProcessReport {
    std::int32_t sourceTriangles = 0;  // static triangles as imported, before cleaning
    std::int32_t triangles = 0;
    std::int32_t vertices = 0;
    std::int32_t meshes = 0;
    std::int32_t textures = 0;
    std::int32_t splitMeshes = 0;      // parts of meshes cut at 65 535 vertices
    std::int32_t reducedTextures = 0;  // textures scaled down to the budget
    std::int32_t hullVertices = 0;
    float simplifyError = 0.0f;      // largest simplification error, model units
    std::vector<std::string> notes;  // sentences for the person, in order
};

// The defaults for a package class; "textura" gets no simplification error.
ProcessOptions OptionsForClass(std::string_view assetClass);

// Fills `bundle` and `report` (both overwritten in every case); false with one
// sentence in `error` (replaced) when the result would be unusable.
bool ProcessModel(const ImportedModel& model, const ProcessOptions& options, AssetBundle& bundle,
                  ProcessReport& report, std::string& error);

// Decimal digits grouped by blanks in threes: 1234567 -> "1 234 567".
std::string Thousands(std::int64_t value);

}  // namespace quorin::core
