/*
 * Checks the window calls that WindowFrame makes when it toggles maximise and fullscreen, with a
 * custom frame (argument true) and with the system's frame (false). A fake platform keeps the
 * window's rectangle, flags and maximised state in memory and logs each change as text. The tests
 * compare that log in order, so a resize and a place that swap positions count as a failure. The
 * fixture installs the fake before each test and takes it out afterwards, because WindowFrame
 * reaches it through the installed platform and not through a parameter.
 */
#include "ui/window_frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using quorin::editor::InstallWindowPlatform;
using quorin::editor::WindowFrame;
using quorin::editor::WindowPlatform;

namespace {

// A window on one 1920 x 1080 monitor at (1920, 0) whose work area leaves a
// 40-pixel task bar; every call that changes the window is logged.
struct FakeWindow : WindowPlatform {
    int x = 2100, y = 200, w = 800, h = 600;
    bool systemMaximized = false;
    unsigned flags = 0;
    // When false, MonitorArea fails and leaves its outputs untouched, which forces the fallback to
    // the per-monitor queries.
    bool areaKnown = true;
    std::vector<std::string> calls;

    Vector2 WindowPosition() override { return {float(x), float(y)}; }
    int ScreenWidth() override { return w; }
    int ScreenHeight() override { return h; }
    void ResizeWindow(int width, int height) override {
        w = width;
        h = height;
        calls.push_back("resize " + std::to_string(width) + "x" + std::to_string(height));
    }
    void PlaceWindow(int px, int py) override {
        x = px;
        y = py;
        calls.push_back("place " + std::to_string(px) + "," + std::to_string(py));
    }
    bool WindowMaximized() override { return systemMaximized; }
    // Only the state flips: the rectangle stays as it was, so the system frame test still finds
    // 800x600 at 2100,200 after a maximise.
    void Maximize() override {
        systemMaximized = true;
        calls.push_back("maximize");
    }
    void Restore() override {
        systemMaximized = false;
        calls.push_back("restore");
    }
    void AddWindowFlags(unsigned f) override {
        flags |= f;
        calls.push_back("add " + std::to_string(f));
    }
    void RemoveWindowFlags(unsigned f) override {
        flags &= ~f;
        calls.push_back("remove " + std::to_string(f));
    }
    bool MonitorArea(bool workArea, int& ax, int& ay, int& aw, int& ah) override {
        if (!areaKnown) return false;
        ax = 1920;
        ay = 0;
        aw = 1920;
        ah = workArea ? 1040 : 1080;
        return true;
    }
    // Monitor 1 is the current one. Monitor 0 answers with another origin and size (1280 x 1024 at
    // 0,0), so a rectangle taken from the wrong index shows up in the expectations.
    int MonitorCount() override { return 2; }
    int CurrentMonitor() override { return 1; }
    // The fraction tells truncation from rounding: 1920.7 must become 1920, not 1921.
    Vector2 MonitorPosition(int i) override { return i == 1 ? Vector2{1920.7f, 0} : Vector2{}; }
    int MonitorWidth(int i) override { return i == 1 ? 1920 : 1280; }
    int MonitorHeight(int i) override { return i == 1 ? 1080 : 1024; }
};

struct WindowFrameTest : ::testing::Test {
    FakeWindow window;
    WindowFrame frame;
    void SetUp() override { InstallWindowPlatform(&window); }
    void TearDown() override { InstallWindowPlatform(nullptr); }

    // Swapping empties the log, so each expectation sees only the calls made since the previous
    // Take().
    std::vector<std::string> Take() {
        std::vector<std::string> out;
        out.swap(window.calls);
        return out;
    }
};

using Calls = std::vector<std::string>;

}  // namespace

TEST_F(WindowFrameTest, CustomFrameMaximiseFullscreenAndBack) {
    frame.ToggleMaximize(true);
    EXPECT_EQ(Take(), (Calls{"resize 1920x1040", "place 1920,0"}));
    EXPECT_TRUE(frame.maximized);
    EXPECT_TRUE(frame.Maximized(true));

    frame.SwitchFullscreen(true);
    EXPECT_EQ(Take(), (Calls{"resize 1920x1080", "place 1920,0"}));
    EXPECT_TRUE(frame.inFullscreen);

    frame.ToggleMaximize(true);  // ignored in fullscreen
    EXPECT_TRUE(Take().empty());

    frame.SwitchFullscreen(true);  // back to the work area, still maximised
    EXPECT_EQ(Take(), (Calls{"resize 1920x1040", "place 1920,0"}));
    EXPECT_TRUE(frame.maximized);
    EXPECT_FALSE(frame.inFullscreen);

    frame.ToggleMaximize(true);  // the rectangle from before the maximise
    EXPECT_EQ(Take(), (Calls{"resize 800x600", "place 2100,200"}));
    EXPECT_FALSE(frame.Maximized(true));
    EXPECT_EQ(window.flags, 0u);  // a custom frame never touches the decoration
}

// Fullscreen has already moved the window to 1920,0 when x is set to 0 behind the frame's back, so
// 2100 can come only from the saved rectangle.
TEST_F(WindowFrameTest, CustomFrameFullscreenFromNormalReturnsToTheNormalRectangle) {
    frame.SwitchFullscreen(true);
    window.x = 0;  // whatever the system did meanwhile, the saved rectangle wins
    frame.SwitchFullscreen(true);
    EXPECT_EQ(Take().back(), "place 2100,200");
    EXPECT_EQ(window.w, 800);
}

TEST_F(WindowFrameTest, SystemFrameRestoresBeforeFullscreenAndMaximisesAfter) {
    frame.ToggleMaximize(false);
    EXPECT_EQ(Take(), (Calls{"maximize"}));
    EXPECT_FALSE(frame.maximized);  // the system keeps that state
    EXPECT_TRUE(frame.Maximized(false));

    // Pretend the system restored the window's normal rectangle.
    frame.SwitchFullscreen(false);
    // The restore has to come first: the rectangle to return to is the normal one, not the
    // maximised one.
    EXPECT_EQ(Take(), (Calls{"restore", "add 8", "resize 1920x1080", "place 1920,0"}));
    EXPECT_TRUE(frame.wasMaximized);
    // The fake's own maximised state is false by now, so this answer comes from what the frame
    // remembered.
    EXPECT_TRUE(frame.Maximized(false));

    frame.SwitchFullscreen(false);
    // The normal rectangle goes back before the maximise, so that a later restore has 800x600 to
    // return to.
    EXPECT_EQ(Take(), (Calls{"remove 8", "resize 800x600", "place 2100,200", "maximize"}));
    EXPECT_EQ(window.flags, 0u);

    frame.ToggleMaximize(false);
    EXPECT_EQ(Take(), (Calls{"restore"}));
}

TEST_F(WindowFrameTest, UnknownMonitorAreaFallsBackToTheWholeCurrentMonitor) {
    window.areaKnown = false;
    int x, y, w, h;
    // MonitorRect is static and still reads the fake, through the platform installed in SetUp.
    EXPECT_TRUE(WindowFrame::MonitorRect(true, x, y, w, h));
    EXPECT_EQ(x, 1920);  // truncated
    EXPECT_EQ(y, 0);
    EXPECT_EQ(w, 1920);
    EXPECT_EQ(h, 1080);  // full height even for the work area
    frame.ToggleMaximize(true);
    EXPECT_EQ(Take(), (Calls{"resize 1920x1080", "place 1920,0"}));
}
