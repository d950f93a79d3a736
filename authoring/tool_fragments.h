#pragma once
// Building blocks of the catalogue shared by the per-family tool files: the
// entry builder, the result envelope, the common mutation fields, the paging
// fields, the geometry shapes and the sentences several descriptions end with.
// Private to the catalogue; users of the tools go through tool_catalogue.h.

#include <string>
#include <string_view>
#include <vector>

#include "authoring/tool_catalogue.h"
#include "authoring/tool_schema.h"

namespace quorin::authoring::fragments {

// Ends the descriptions of the tools that apply all their items or none.
inline constexpr std::string_view TransactionSentence =
    " Uma transacao: se qualquer item for invalido, nada e aplicado e o erro diz qual.";

// Ends the descriptions of roads_bake, regions_apply and scatter_run.
inline constexpr std::string_view JobSentence =
    " Roda como job: espera ate wait_ms e devolve o resultado, ou devolve job_id para jobs_get;"
    " ao aplicar, confere o que a pessoa mudou nos mesmos elementos enquanto calculava "
    "(conflict).";

// The tool's own text followed by one of the shared sentences.
std::string Joined(std::string_view own, std::string_view sentence);

// Appends one entry; the output schema is the envelope of `summary`.
void Tool(std::vector<ToolSpec>& tools, const char* name, const char* operation, const char* title,
          ToolKind kind, std::string description, const Schema& input, std::string_view summary,
          bool answered_by_server = false);

// The result schema shared by every entry, described by the summary.
Schema Envelope(std::string_view summary);

// Which open editor receives the call; at most 64 characters.
Schema EditorId();
// A closed object holding only the optional editor_id.
Schema EditorOnly();
// Appends editor_id, base_revision, request_id, label, group and wait_ms and
// closes the object.
Schema Mutation(Schema object);
// The text cursor of the paged reads.
Schema Cursor();
// Items per page, 1 to 200.
Schema Limit();

// A closed {x, z} point, both required.
Schema Point2();
// A closed {x, y, z}, none required.
Schema Vec3(std::string_view description);
// A closed ground rectangle {min_x, min_z, max_x, max_z}, all required.
Schema Bounds(std::string_view description);
// A closed ground circle {x, z, radius}.
Schema Near();
// A closed painted polygon of 3 to 256 points.
Schema Polygon();
// 1 to 256 brush strokes: the sculpting form (true) or the painting form.
Schema Strokes(bool sculpting);

// The families' entries, each appending in catalogue order.
void AddWorldReadingTools(std::vector<ToolSpec>& tools);  // editor_list .. water_list
void AddAssetTools(std::vector<ToolSpec>& tools);         // assets_list .. assets_compose
void AddObjectTools(std::vector<ToolSpec>& tools);        // objects_create .. objects_duplicate
void AddTerrainTools(std::vector<ToolSpec>& tools);       // terrain_sculpt .. heightmap_export
void AddSurfaceWaterTools(std::vector<ToolSpec>& tools);  // surface_layers .. world_save
void AddRoadRegionScatterTools(std::vector<ToolSpec>& tools);  // roads_list .. scatter_run
void AddBuildingTools(std::vector<ToolSpec>& tools);           // buildings_kit_install .. doors
void AddInspectionTools(std::vector<ToolSpec>& tools);         // inspect_walk .. quality_set
void AddHistoryTools(std::vector<ToolSpec>& tools);            // history_list .. batch_apply

}  // namespace quorin::authoring::fragments
