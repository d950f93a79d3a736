// The libraries the toolkit brings into every windowed program, as the build
// links them: the launcher and the servers tool link the toolkit, and hold
// no game runtime, physics, script language or simulation.

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

namespace {

std::set<std::string> LinkClosure() {
    std::set<std::string> names;
    std::ifstream in(QUORIN_UI_LINK_CLOSURE);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) names.insert(line);
    return names;
}

TEST(UiLinkClosure, HoldsTheSoundLibraryButNoRuntimePhysicsScriptOrSimulation) {
    const std::set<std::string> closure = LinkClosure();
    // What the intro and the widgets really use, so an empty or broken walk
    // cannot pass.
    for (const char* needed :
         {"quorin_ui", "quorin_sound", "quorin_render", "quorin_platform", "quorin_foundation"})
        EXPECT_TRUE(closure.count(needed)) << needed << " is missing from the closure";
    for (const char* refused : {"quorin_runtime", "quorin_physics", "quorin_script",
                                "quorin_script_host", "quorin_world", "quorin_asset_pipeline"})
        EXPECT_FALSE(closure.count(refused)) << refused << " is linked by quorin_ui";
}

}  // namespace
