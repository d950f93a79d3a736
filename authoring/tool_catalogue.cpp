/*
 * Assembles the tool list once, on the first call to Tools, by letting each family's function
 * append its entries to one vector. Both lookups scan that same vector, so the pointers they
 * return stay valid while it exists, and callers must handle null.
 */
#include "authoring/tool_catalogue.h"

#include "authoring/tool_fragments.h"

namespace quorin::authoring {

namespace {

std::vector<ToolSpec> Build() {
    using namespace fragments;
    std::vector<ToolSpec> tools;
    tools.reserve(71);
    // The order of these calls is the catalogue's order; moving one reorders what clients see.
    AddWorldReadingTools(tools);
    AddAssetTools(tools);
    AddObjectTools(tools);
    AddTerrainTools(tools);
    AddSurfaceWaterTools(tools);
    AddRoadRegionScatterTools(tools);
    AddBuildingTools(tools);
    AddInspectionTools(tools);
    AddHistoryTools(tools);
    return tools;
}

}  // namespace

const std::vector<ToolSpec>& Tools() {
    // Built under the language's guarantee for function-local statics; read
    // without a lock ever after.
    static const std::vector<ToolSpec> tools = Build();
    return tools;
}

const ToolSpec* FindTool(std::string_view name) {
    for (const ToolSpec& tool : Tools()) {
        if (tool.name == name) return &tool;
    }
    return nullptr;
}

const ToolSpec* FindOperation(std::string_view operation) {
    for (const ToolSpec& tool : Tools()) {
        if (tool.operation == operation) return &tool;
    }
    return nullptr;
}

}  // namespace quorin::authoring
