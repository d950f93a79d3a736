// The editor's normal window lies inside its monitor's work area: the
// working size centred there at the start, and a window leaving full screen
// fitted into it, whatever rectangle it would return to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "studio/shell/shell_requests.h"

namespace {

using quorin::editor::CentredInArea;
using quorin::editor::FittedInArea;
using quorin::editor::InstallWindowPlatform;
using quorin::editor::KeepNormalWindowInWorkArea;
using quorin::editor::UseWorkingRectangle;
using quorin::editor::WindowFrame;
using quorin::editor::WindowPlatform;

std::string Text(const Rectangle& r) {
    return std::to_string(static_cast<int>(r.x)) + "," + std::to_string(static_cast<int>(r.y)) +
           " " + std::to_string(static_cast<int>(r.width)) + "x" +
           std::to_string(static_cast<int>(r.height));
}

TEST(WindowPlacement, TheWorkingSizeIsCentredInTheWorkArea) {
    struct Case {
        int width, height;
        Rectangle area;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {1440, 900, {0, 0, 1920, 1080}, "240,90 1440x900"},
        // A second monitor to the right, its task bar at the bottom.
        {1440, 900, {1920, 0, 1920, 1040}, "2160,70 1440x900"},
        // A small monitor: the window takes the whole work area.
        {1440, 900, {0, 0, 1366, 728}, "0,0 1366x728"},
        {1440, 900, {0, 0, 1600, 728}, "80,0 1440x728"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Text(CentredInArea(c.width, c.height, c.area)), c.expected) << Text(c.area);
    }
}

TEST(WindowPlacement, AWindowIsFittedIntoTheWorkArea) {
    const Rectangle area{0, 0, 1920, 1040};
    struct Case {
        Rectangle window;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {{240, 70, 1440, 900}, "240,70 1440x900"},    // inside: kept
        {{680, 382, 1440, 900}, "480,140 1440x900"},  // past the right and bottom edges
        {{-300, -20, 800, 600}, "0,0 800x600"},       // past the left and top edges
        {{100, 100, 2560, 1440}, "0,0 1920x1040"},    // larger than the area
        {{1900, 1030, 960, 600}, "960,440 960x600"},  // nearly all outside
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Text(FittedInArea(c.window, area)), c.expected) << Text(c.window);
    }
}

// One 1920 x 1080 monitor whose work area leaves a 40-pixel task bar; the
// window starts as the splash, centred on the screen.
struct Screen : WindowPlatform {
    int x = 680, y = 382, w = 560, h = 315;
    Vector2 WindowPosition() override { return {float(x), float(y)}; }
    int ScreenWidth() override { return w; }
    int ScreenHeight() override { return h; }
    void ResizeWindow(int width, int height) override {
        w = width;
        h = height;
    }
    void PlaceWindow(int px, int py) override {
        x = px;
        y = py;
    }
    bool WindowMaximized() override { return false; }
    void Maximize() override {}
    void Restore() override {}
    void AddWindowFlags(unsigned) override {}
    void RemoveWindowFlags(unsigned) override {}
    bool MonitorArea(bool workArea, int& ax, int& ay, int& aw, int& ah) override {
        ax = 0;
        ay = 0;
        aw = 1920;
        ah = workArea ? 1040 : 1080;
        return true;
    }
    std::string Now() const {
        return std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(w) + "x" +
               std::to_string(h);
    }
};

struct WindowPlacementFrame : ::testing::Test {
    Screen screen;
    WindowFrame frame;
    void SetUp() override { InstallWindowPlatform(&screen); }
    void TearDown() override { InstallWindowPlatform(nullptr); }
};

// The start goes full screen from the splash; leaving full screen then
// returns to the working size in the middle of the work area, not to the
// splash's corner, and the same again after another full screen.
TEST_F(WindowPlacementFrame, LeavingTheFirstFullScreenReturnsToTheWorkingRectangle) {
    frame.SwitchFullscreen(true);
    UseWorkingRectangle(frame, 1440, 900);
    EXPECT_EQ(screen.Now(), "0,0 1920x1080");
    for (int round = 0; round < 2; ++round) {
        frame.SwitchFullscreen(true);
        KeepNormalWindowInWorkArea(frame, true);
        EXPECT_FALSE(frame.inFullscreen);
        EXPECT_EQ(screen.Now(), "240,70 1440x900") << round;
        frame.SwitchFullscreen(true);
        KeepNormalWindowInWorkArea(frame, true);
        EXPECT_EQ(screen.Now(), "0,0 1920x1080") << round;
    }
}

// A normal rectangle that no longer fits (the window was dragged half off
// the screen, or the monitor changed) is fitted when full screen ends, and
// kept so; a maximised window takes the work area as before.
TEST_F(WindowPlacementFrame, ARectangleOutsideTheWorkAreaIsFittedWhenFullScreenEnds) {
    screen.x = 1200;
    screen.y = 700;
    screen.w = 1440;
    screen.h = 900;
    frame.SwitchFullscreen(true);
    frame.SwitchFullscreen(true);
    EXPECT_EQ(screen.Now(), "1200,700 1440x900");  // what the frame alone returns to
    KeepNormalWindowInWorkArea(frame, true);
    EXPECT_EQ(screen.Now(), "480,140 1440x900");
    EXPECT_EQ(Text(frame.saved), "480,140 1440x900");

    frame.ToggleMaximize(true);
    frame.SwitchFullscreen(true);
    frame.SwitchFullscreen(true);
    KeepNormalWindowInWorkArea(frame, true);
    EXPECT_EQ(screen.Now(), "0,0 1920x1040");
    frame.ToggleMaximize(true);
    EXPECT_EQ(screen.Now(), "480,140 1440x900");
}

}  // namespace
