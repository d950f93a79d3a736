// Runs the demo program: its pictures must show the palette colours where the
// widgets were drawn (each button kind in its pointer states, the dialog's
// bands, progress bars, the highlighted menu row, the status bar, the splash's
// bar at both scales), and a visible window
// driven by xdotool must take the clicks, the typing, the clipboard keys and
// the splitter drag.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/platform/program_launch.h"
#include "core/rhi/image.h"
#include "tests/support/test_support.h"
#include "ui/palette.h"

namespace {

// Keys, clicks and frame counts go to windows of this suite alone.
[[maybe_unused]] const bool kOwnDisplay = quorin::test::UsePrivateDisplay();

using namespace quorin::editor;

bool HaveDisplay() {
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && display[0] != '\0';
}

// The demo runs without LeakSanitizer's exit check: on two loaded cores that
// check sometimes fails to stop the world in a program that has drawn with
// Mesa ("Tracer caught signal 11") and ends it with status 1 after every
// picture was written, and the child's error output, where it says so, is not
// kept. The UI's own leaks are checked by the in-process suites.
quorin::core::ProgramRun RunDemo(const std::vector<std::string>& args) {
    const char* found = std::getenv("ASAN_OPTIONS");
    const bool had = found != nullptr;
    const std::string options = had ? found : "";
    const std::string childOptions = options + (options.empty() ? "" : ":") + "detect_leaks=0";
    setenv("ASAN_OPTIONS", childOptions.c_str(), 1);
    quorin::core::ProgramRun run = quorin::core::RunProgram(QUORIN_UI_DEMO, args, 1 << 16);
    if (had) {
        setenv("ASAN_OPTIONS", options.c_str(), 1);
    } else {
        unsetenv("ASAN_OPTIONS");
    }
    return run;
}

struct Probe {
    const char* picture;
    int x;
    int y;
    Color expected;
    const char* what;
};

TEST(UiDemo, PicturesShowPaletteColoursWhereWidgetsWereDrawn) {
    if (!HaveDisplay()) GTEST_SKIP() << "no display";
    const std::string folder = QUORIN_UI_DEMO_DIR;
    std::filesystem::create_directories(folder);
    const quorin::core::ProgramRun run = RunDemo({folder});
    ASSERT_TRUE(run.started);
    ASSERT_EQ(run.exitCode, 0) << run.output;

    const Color scrimOverCanvas{9, 9, 11, 255};
    const Color footer{0x1e, 0x1e, 0x1e, 255};
    const Probe probes[] = {
        {"widgets.png", 155, 81, tk::Primary, "primary button, idle"},
        {"widgets.png", 345, 81, tk::PrimaryHover, "primary button, hovered"},
        {"widgets.png", 535, 81, tk::PrimaryPressed, "primary button, pressed"},
        {"widgets.png", 915, 81, tk::Recessed, "primary button, disabled"},
        {"widgets.png", 155, 45, tk::Raised, "standard button, idle"},
        {"widgets.png", 345, 45, tk::HoverBg, "standard button, hovered"},
        {"widgets.png", 535, 45, tk::PressedBg, "standard button, pressed"},
        {"dialog.png", 115, 60, tk::TitleBg, "dialog title band"},
        {"dialog.png", 115, 240, footer, "dialog footer band"},
        {"dialog.png", 5, 300, scrimOverCanvas, "scrim over the canvas"},
        {"scroll.png", 400, 74, tk::Accent, "full progress bar"},
        {"scroll.png", 400, 38, tk::Recessed, "empty progress track"},
        {"menus.png", 150, 75, tk::Primary, "highlighted menu row"},
        {"dock.png", 600, 712, tk::TitleBg, "status bar"},
        {"splash_1.png", 10, 300, tk::TitleBg, "splash bottom bar at DPI 1"},
        {"splash_1_5.png", 15, 450, tk::TitleBg, "splash bottom bar at DPI 1.5"},
    };
    for (const Probe& p : probes) {
        const std::string path = folder + "/" + p.picture;
        Image image = quorin::core::LoadImageFile(path.c_str());
        ASSERT_NE(image.data, nullptr) << path;
        const Color c = quorin::core::ImagePixel(image, p.x, p.y);
        quorin::core::FreeImage(image);
        EXPECT_NEAR(c.r, p.expected.r, 2) << p.what;
        EXPECT_NEAR(c.g, p.expected.g, 2) << p.what;
        EXPECT_NEAR(c.b, p.expected.b, 2) << p.what;
    }
}

TEST(UiDemo, XdotoolClicksTypesPastesAndDragsInAVisibleWindow) {
    if (!HaveDisplay()) GTEST_SKIP() << "no display";
    const quorin::core::ProgramRun probe = quorin::core::RunProgram("xdotool", {"version"}, 4096);
    if (!probe.started || probe.exitCode != 0) GTEST_SKIP() << "xdotool is not installed";
    const quorin::core::ProgramRun run = RunDemo({"--drive"});
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.exitCode, 0) << run.output;
}

}  // namespace
