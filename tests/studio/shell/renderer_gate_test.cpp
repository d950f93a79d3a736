// A renderer that is not ready after its start ends the editor with exit code
// 2, after releasing what was built; run in a process of its own because the
// editor shuts the shared scheduler down on its way out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/gpu_assets/device_session.h"
#include "core/world/world.h"
#include "studio/shell/editor_main.h"
#include "tests/support/test_support.h"

namespace {

[[maybe_unused]] const bool kOwnDisplay = quorin::test::UsePrivateDisplay();

TEST(StudioRendererGate, ARendererThatIsNotReadyEndsTheRunWithTwo) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') GTEST_SKIP() << "no display";
    quorin::test::TempDir project;
    std::filesystem::create_directories(project.Path() / "maps");
    std::filesystem::create_directories(project.Path() / "assets");
    quorin::test::WorkingFolder inside(project.Path());
    // The renderer's first gate fails: nothing of its start-up completes.
    quorin::core::InjectInitFailure(0);
    std::vector<std::string> words = {"quorin_studio", "--editor-capture"};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const int code = quorin::editor::RunEditor(static_cast<int>(words.size()), argv.data(),
                                               quorin::editor::GameHook(), "maps/mundo.scene",
                                               quorin::core::Scene());
    quorin::core::InjectInitFailure(-1);
    EXPECT_EQ(code, 2);
    EXPECT_FALSE(std::filesystem::exists(project.Path() / "build" / "editor-workspace.png"));
}

}  // namespace
