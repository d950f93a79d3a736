#pragma once
// For the asset studio suites that draw on a real device: what the display
// libraries keep until exit on purpose, told to LeakSanitizer, and a hidden
// window opened before the first test. The window stays open to the end:
// closing it unloads the GL driver, whose own allocations LeakSanitizer could
// then no longer name. Include it from one file of a test program.

#include <gtest/gtest.h>

#include "core/platform/window.h"
#include "core/rhi/api.h"
#include "core/rhi/app_window.h"

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:swrast_dri.so\nleak:libfontconfig.so\nleak:libX11.so\n"
           "leak:libSDL2\n";
}

namespace quorin::test {

class HiddenWindow : public ::testing::Environment {
public:
    HiddenWindow(int width, int height, const char* title)
        : width_(width), height_(height), title_(title) {}
    void SetUp() override {
        core::platform::RequestWindowFlags(core::platform::window_flag::Hidden);
        opened = core::platform::OpenAppWindow(width_, height_, title_);
        if (opened) core::rhi::PrepareDefaults();
    }
    bool opened = false;

private:
    int width_, height_;
    const char* title_;
};

// Registers the window with the test program; it opens before the first test.
inline HiddenWindow* AddHiddenWindow(int width, int height, const char* title) {
    return static_cast<HiddenWindow*>(
        ::testing::AddGlobalTestEnvironment(new HiddenWindow(width, height, title)));
}

}  // namespace quorin::test
