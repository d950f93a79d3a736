#pragma once
// What the feature edits share among themselves: outlines as JSON point
// lists, the refusal of an unknown id, the guarded removal of generated
// objects, layer names and the translation of a generator's report. Not for
// other callers; the tests reach them here.

#include <set>
#include <vector>

#include "authoring/generators/report.h"
#include "authoring/service/core/outcome.h"
#include "core/foundation/json.h"
#include "core/scene/scene.h"

namespace quorin::authoring {

// An array of {"x", "z"}; anything that is not an array gives no points and
// members that are not numbers give 0.
std::vector<core::FeaturePoint> ReadPoints(const core::Json& value);
core::Json Points(const std::vector<core::FeaturePoint>& points);
// "not_found": "Nenhuma <kind> com id <id>.", details {"id"}.
Outcome Missing(const char* kind, int id);
// Removes the objects in `ids` unless an object outside the set hangs directly
// under one of them (then "conflict" and the scene is untouched); `removed`
// counts what went. Dangling joints go too.
Outcome RemoveGenerated(core::Scene& scene, const std::set<int>& ids, int& removed);
// The surface layer's name, or null for -1 and indexes past the layers.
core::Json LayerName(const core::Terrain& terrain, int index);
// {"generator": "<name>-<version>", counts, "details" when any}, or the
// report's failure ("invalid_argument" when it has no code).
Outcome FromReport(const generators::Report& report, const char* name, int version);

}  // namespace quorin::authoring
