// The window over a real display (Xvfb with Mesa's software OpenGL in CI):
// opening and closing, flags, sizes, monitors, clipboard, the cursor, and
// system events pushed through the event queue into the window's device.

#include "core/platform/window.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/platform/clipboard.h"
#include "core/platform/gl_context.h"
#include "core/platform/input_device.h"
#include "core/platform/log.h"
#include "core/platform/monitors.h"
#include "core/platform/window_state.h"

// The message bus library keeps a buffer for the life of the process, and
// Mesa's software driver loses its multisampled buffers.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer calls this hook by its exact unmangled name, hence the C linkage. Each
    // newline-ended entry is one rule, and leak: matches the rest against the module, function or
    // source names in the leak's stack.
    return "leak:libdbus-1.so\nleak:swrast_dri.so\n";
}

namespace quorin::core::platform {
namespace {

// The window, its flag word and the colour-only wish belong to the process, not to the fixture
// object, so a fresh fixture per test isolates nothing by itself. TearDown has to put that state
// back.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        // An empty DISPLAY counts as unset. The skip returns from SetUp and the test body never
        // runs, but GoogleTest still calls TearDown, so TearDown must work when no window was
        // opened.
        if (display == nullptr || display[0] == '\0') GTEST_SKIP() << "no display";
        // Several tests search the captured output for INFO lines, which a higher threshold would
        // drop.
        SetLogThreshold(LogLevel::Info);
    }
    void TearDown() override {
        // This also runs after tests that closed the window themselves, and relies on a second
        // close doing nothing.
        native::Close();
        // The flag word outlives the window; each test starts from none.
        TheWindow().flags = 0;
        // The wish survives a close just as the flags do. Left on, it would take depth and stencil
        // away from the windows of later tests.
        RequestColourOnlyBuffers(false);
    }

    // Callers assert the result, because the bodies go on to use the native handle. Passing false
    // for gl opens a window with no OpenGL context, enough for tests of window, input and
    // clipboard behaviour.
    static bool OpenHidden(int width, int height, bool gl = true) {
        RequestWindowFlags(window_flag::Hidden);
        return native::Open(width, height, "janela de teste", gl);
    }

    // Fetched anew at each use, since closing makes the handle null and reopening makes another
    // window.
    static SDL_Window* Sdl() { return static_cast<SDL_Window*>(NativeHandle()); }

    // Bits of one buffer of the current context's window, read from the
    // context itself: 0 when the window has no such buffer, -1 when the
    // query fails.
    static int DefaultBufferBits(unsigned attachment, unsigned sizeName) {
        using Query = void (*)(unsigned, unsigned, unsigned, int*);
        // The address comes from the context's own loader, so a window with OpenGL must be open
        // when this is called.
        const auto query =
            reinterpret_cast<Query>(GlProcAddress("glGetFramebufferAttachmentParameteriv"));
        if (query == nullptr) return -1;
        // With no framebuffer object bound, the draw framebuffer target means the window's own
        // buffers, which is what the callers want to measure.
        constexpr unsigned kDrawFramebuffer = 0x8CA9, kObjectType = 0x8CD0;
        // A failing GL query leaves its output unwritten, so starting from -1 keeps a failure
        // distinct from GL_NONE, which is 0.
        int type = -1;
        query(kDrawFramebuffer, attachment, kObjectType, &type);
        // The return must come before the size query: asking for the size of a missing buffer is a
        // GL error, and the answer would then be -1 instead of 0.
        if (type == 0) return 0;  // GL_NONE: no buffer at all
        int bits = -1;
        query(kDrawFramebuffer, attachment, sizeName, &bits);
        return bits;
    }
};

// Output is captured around the whole life of the window, because the lines checked at the end are
// written both while opening and while closing.
TEST_F(WindowTest, OpensWithOpenGlContextAndClosesCleanly) {
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(OpenHidden(320, 240));
    EXPECT_TRUE(WindowReady());
    EXPECT_NE(NativeHandle(), nullptr);
    EXPECT_EQ(ScreenWidth(), 320);
    EXPECT_EQ(ScreenHeight(), 240);
    EXPECT_EQ(RenderWidth(), 320);
    EXPECT_EQ(RenderHeight(), 240);
    EXPECT_NE(CurrentGlContext(), 0u);
    EXPECT_NE(GlProcAddress("glClear"), nullptr);
    EXPECT_FALSE(CloseRequested());
    native::Close();
    EXPECT_FALSE(WindowReady());
    EXPECT_EQ(NativeHandle(), nullptr);
    EXPECT_TRUE(CloseRequested());  // no window: programs leave their loop
    native::Close();                // a second close does nothing
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("INFO: DISPLAY: Device initialized successfully\n"), std::string::npos);
    EXPECT_NE(out.find("INFO:     > Screen size:  320 x 240\n"), std::string::npos);
    EXPECT_NE(out.find("INFO:     > Render size:  320 x 240\n"), std::string::npos);
    // The first and last occurrence being the same place means the line was not logged twice,
    // although Close ran twice. The two searches would also agree if the line were absent, so the
    // next check proves it is there.
    EXPECT_EQ(out.find("Window closed successfully"), out.rfind("Window closed successfully"));
    EXPECT_NE(out.find("INFO: Window closed successfully\n"), std::string::npos);
}

// A zero width and height take the size of monitor 0, and an empty or null title becomes a single
// space.
TEST_F(WindowTest, ZeroSizeFitsTheDisplayAndEmptyTitleIsABlank) {
    RequestWindowFlags(window_flag::Hidden);
    ASSERT_TRUE(native::Open(0, 0, "", false));
    // Asserted first because an index with no monitor reads as size 0, which would make the
    // comparisons below meaningless.
    ASSERT_GE(MonitorCount(), 1);
    EXPECT_EQ(ScreenWidth(), MonitorWidth(0));
    EXPECT_EQ(ScreenHeight(), MonitorHeight(0));
    EXPECT_EQ(RenderWidth(), MonitorWidth(0));
    EXPECT_EQ(RenderHeight(), MonitorHeight(0));
    EXPECT_STREQ(SDL_GetWindowTitle(Sdl()), " ");
    EXPECT_EQ(CurrentGlContext(), 0u);  // no OpenGL asked for
    native::Close();

    RequestWindowFlags(window_flag::Hidden);
    ASSERT_TRUE(native::Open(64, 48, nullptr, false));
    EXPECT_STREQ(SDL_GetWindowTitle(Sdl()), " ");
}

// Each step checks two records of the same fact: SDL's own window flags and the module's flag
// word. They have to change together.
TEST_F(WindowTest, HiddenWindowIsShownByRemovingTheFlag) {
    ASSERT_TRUE(OpenHidden(200, 100));
    EXPECT_NE(SDL_GetWindowFlags(Sdl()) & SDL_WINDOW_HIDDEN, 0u);
    EXPECT_TRUE(WindowFlagSet(window_flag::Hidden));
    RemoveWindowFlags(window_flag::Hidden);
    EXPECT_EQ(SDL_GetWindowFlags(Sdl()) & SDL_WINDOW_HIDDEN, 0u);
    EXPECT_FALSE(WindowFlagSet(window_flag::Hidden));
    AddWindowFlags(window_flag::Hidden);
    EXPECT_NE(SDL_GetWindowFlags(Sdl()) & SDL_WINDOW_HIDDEN, 0u);
}

TEST_F(WindowTest, StyleFlagsSwitchAfterOpeningAndMultisamplingDoesNot) {
    ASSERT_TRUE(OpenHidden(200, 100));
    EXPECT_EQ(SDL_GetWindowFlags(Sdl()) & SDL_WINDOW_RESIZABLE, 0u);
    // Resizable and undecorated have SDL window flags to compare with. VSync has none, so only the
    // flag word is checked for it.
    AddWindowFlags(window_flag::Resizable | window_flag::Undecorated | window_flag::VSync);
    EXPECT_NE(SDL_GetWindowFlags(Sdl()) & SDL_WINDOW_RESIZABLE, 0u);
    EXPECT_NE(SDL_GetWindowFlags(Sdl()) & SDL_WINDOW_BORDERLESS, 0u);
    EXPECT_TRUE(WindowFlagSet(window_flag::VSync));
    RemoveWindowFlags(window_flag::Undecorated | window_flag::VSync);
    EXPECT_EQ(SDL_GetWindowFlags(Sdl()) & SDL_WINDOW_BORDERLESS, 0u);
    EXPECT_FALSE(WindowFlagSet(window_flag::Undecorated | window_flag::VSync));

    ::testing::internal::CaptureStdout();
    AddWindowFlags(window_flag::Multisample4x);
    const std::string out = ::testing::internal::GetCapturedStdout();
    // The comparison is with the whole output, so the refused change must log this warning once
    // and nothing else.
    EXPECT_EQ(out, "WARNING: WINDOW: MSAA can only be configured before window initialization\n");
    // A refused flag must not be recorded either, or the flag word would claim multisampling that
    // the open window lacks.
    EXPECT_FALSE(WindowFlagSet(window_flag::Multisample4x));

    // Flags change nothing without a window, except the request word.
    native::Close();
    // Adding a flag with no window is dropped, while requesting the same flag is remembered for
    // the next opening.
    AddWindowFlags(window_flag::RunMinimized);
    EXPECT_FALSE(WindowFlagSet(window_flag::RunMinimized));
    RequestWindowFlags(window_flag::RunMinimized);
    EXPECT_TRUE(WindowFlagSet(window_flag::RunMinimized));
}

TEST_F(WindowTest, MultisampledContextAndItsFlagSurviveReopening) {
    RequestWindowFlags(window_flag::Multisample4x | window_flag::Hidden);
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(native::Open(128, 128, "msaa", true));
    EXPECT_NE(CurrentGlContext(), 0u);
    // Removing the flag from an open window is refused with the same warning as adding it. The
    // flag therefore still reads as set at the end, after the close as well.
    RemoveWindowFlags(window_flag::Multisample4x);
    native::Close();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("INFO: DISPLAY: Trying to enable MSAA x4\n"), std::string::npos);
    EXPECT_NE(out.find("WARNING: WINDOW: MSAA can only be configured before window initialization"),
              std::string::npos);
    EXPECT_TRUE(WindowFlagSet(window_flag::Multisample4x));
}

// The suites that drive whole programs ask for one sample a pixel; only the
// exact value "1" does, and the window then reads as single-sampled.
TEST_F(WindowTest, TestRunsCanLeaveMultisamplingOff) {
    // With "0" the flag stays set and the log says MSAA is being tried. With "1" the flag is
    // cleared, the log says it was left off, and the context reports 0 samples.
    for (const char* value : {"0", "1"}) {
        ::setenv("QUORIN_TEST_NO_MSAA", value, 1);
        RequestWindowFlags(window_flag::Multisample4x | window_flag::Hidden);
        ::testing::internal::CaptureStdout();
        ASSERT_TRUE(native::Open(96, 96, "msaa", true));
        const bool multisampled = WindowFlagSet(window_flag::Multisample4x);
        // Starts at -1 so that a failed query cannot pass for 0 samples. The attribute is read
        // before the close because SDL answers it from the current context.
        int samples = -1;
        SDL_GL_GetAttribute(SDL_GL_MULTISAMPLESAMPLES, &samples);
        native::Close();
        const std::string out = ::testing::internal::GetCapturedStdout();
        ::unsetenv("QUORIN_TEST_NO_MSAA");
        // This one value turns every expectation below around: for "0" it is false, so the flag
        // must be set, the trying line present and the left-off line absent.
        const bool off = std::string(value) == "1";
        EXPECT_EQ(multisampled, !off) << value;
        EXPECT_EQ(out.find("Trying to enable MSAA x4") == std::string::npos, off) << value;
        EXPECT_EQ(out.find("MSAA x4 left off") != std::string::npos, off) << value;
        if (off) EXPECT_EQ(samples, 0) << value;
        // The flag word outlives the window, so without this the second round would start with the
        // bits of the first.
        TheWindow().flags = 0;
    }
}

// A program drawing only flat 2D asks for colour buffers alone; every other
// window keeps its depth and stencil, and the wish outlives the window as the
// flag word does.
TEST_F(WindowTest, ColourOnlyBuffersAreAskedForBeforeOpening) {
    struct Case {
        bool colourOnly;
        int depthBits;
        int stencilBits;
    };
    // Going from off to on and back to off shows that the wish can be withdrawn, not only made.
    for (const Case c : {Case{false, 24, 8}, Case{true, 0, 0}, Case{false, 24, 8}}) {
        RequestColourOnlyBuffers(c.colourOnly);
        // The wish is made once per case, outside this loop, so the second opening shows that it
        // survived the close.
        for (int opening = 0; opening < 2; ++opening) {
            ASSERT_TRUE(OpenHidden(64, 64)) << c.colourOnly;
            // The three sizes are read before the close, since the query needs the window's
            // context to be current.
            const int depth = DefaultBufferBits(0x1801, 0x8216);    // GL_DEPTH, its size
            const int stencil = DefaultBufferBits(0x1802, 0x8217);  // GL_STENCIL, its size
            const int red = DefaultBufferBits(0x0405, 0x8212);      // GL_BACK, red size
            native::Close();
            EXPECT_EQ(ColourOnlyBuffersRequested(), c.colourOnly);
            EXPECT_EQ(depth, c.depthBits) << c.colourOnly << " opening " << opening;
            EXPECT_EQ(stencil, c.stencilBits) << c.colourOnly << " opening " << opening;
            // Red has 8 bits in all three cases, which shows the query really works and that the
            // zeros for depth and stencil are answers about missing buffers.
            EXPECT_EQ(red, 8) << c.colourOnly << " opening " << opening;
        }
    }
}

// Objects made in a destroyed context do not exist in the next one. An identity that came back
// with the same value would hide that change from code comparing it, so the second value must
// differ from the first.
TEST_F(WindowTest, ContextIdentityChangesAcrossReopening) {
    ASSERT_TRUE(OpenHidden(64, 64));
    const std::uint64_t first = CurrentGlContext();
    native::Close();
    EXPECT_EQ(CurrentGlContext(), 0u);
    ASSERT_TRUE(OpenHidden(64, 64));
    EXPECT_NE(CurrentGlContext(), 0u);
    EXPECT_NE(CurrentGlContext(), first);
}

TEST_F(WindowTest, MinimumSizeAndResizing) {
    RequestWindowFlags(window_flag::Resizable);
    ASSERT_TRUE(OpenHidden(300, 200));
    int minW = 0, minH = 0;
    SetMinimumWindowSize(0, 150);  // one side unlimited: no limit
    SDL_GetWindowMinimumSize(Sdl(), &minW, &minH);
    // Either 0 or 1 is accepted, as neither limits the width in practice.
    EXPECT_LE(minW, 1);
    SetMinimumWindowSize(-5, 150);  // ignored
    SetMinimumWindowSize(240, 160);
    SDL_GetWindowMinimumSize(Sdl(), &minW, &minH);
    EXPECT_EQ(minW, 240);
    EXPECT_EQ(minH, 160);

    int hookWidth = 0, hookHeight = 0;
    // The hook holds references to two locals of this test, so it has to be removed before the
    // test returns. Otherwise a later resize would write to variables that are gone.
    native::SetResizeHook([&](int width, int height) {
        hookWidth = width;
        hookHeight = height;
    });
    // The screen width is already new when this call returns. The hook's values, the resized mark
    // and the render size are checked after the next frame read.
    ResizeWindow(400, 260);
    EXPECT_EQ(ScreenWidth(), 400);
    PollFrameInput();
    EXPECT_TRUE(WindowResized());
    EXPECT_EQ(hookWidth, 400);
    EXPECT_EQ(hookHeight, 260);
    EXPECT_EQ(RenderWidth(), 400);
    EXPECT_EQ(RenderHeight(), 260);
    // The resized mark lasts for one frame: a read that brings no new size clears it.
    PollFrameInput();
    EXPECT_FALSE(WindowResized());
    native::SetResizeHook(nullptr);

    // Without a window only the size is kept.
    native::Close();
    // With no window the requested size is still stored and read back, while the position reads as
    // zero.
    ResizeWindow(500, 300);
    EXPECT_EQ(ScreenWidth(), 500);
    EXPECT_EQ(WindowPosition().x, 0.0f);
}

TEST_F(WindowTest, PlacesTheWindowAndSetsItsIcon) {
    ASSERT_TRUE(OpenHidden(160, 120, false));
    PlaceWindow(40, 30);
    const Vector2 position = WindowPosition();
    EXPECT_EQ(position.x, 40.0f);
    EXPECT_EQ(position.y, 30.0f);
    // Sixteen pixels of four bytes each, 64 bytes in all. Nothing is asserted about the icon: the
    // test requires only that a real image and a null one of size 0 are both accepted without a
    // crash.
    unsigned char pixels[4 * 4 * 4] = {};
    for (unsigned char& p : pixels) p = 200;
    SetIcon(pixels, 4, 4);
    SetIcon(nullptr, 0, 0);
}

// Maximising a window that is not resizable is ignored. Once the flag is added the same call
// works, and the new state is visible without a frame read in between.
TEST_F(WindowTest, MaximizeOnlyForResizableWindows) {
    ASSERT_TRUE(OpenHidden(160, 120, false));
    Maximize();
    EXPECT_FALSE(WindowMaximized());
    AddWindowFlags(window_flag::Resizable);
    Maximize();
    EXPECT_TRUE(WindowMaximized());
    Restore();
    EXPECT_FALSE(WindowMaximized());
    EXPECT_FALSE(WindowMinimized());
}

TEST_F(WindowTest, MonitorsAndDpi) {
    // Before a window is open there are no monitors to count and the scale is zero.
    EXPECT_EQ(MonitorCount(), 0);
    EXPECT_EQ(DpiScale().x, 0.0f);
    ASSERT_TRUE(OpenHidden(100, 100, false));
    const int count = MonitorCount();
    ASSERT_GE(count, 1);
    EXPECT_GT(MonitorWidth(0), 0);
    EXPECT_GT(MonitorHeight(0), 0);
    // Valid indices run from 0 to count - 1. Both -1 and count itself are outside and read as zero
    // rather than failing.
    EXPECT_EQ(MonitorWidth(-1), 0);
    EXPECT_EQ(MonitorWidth(count), 0);
    EXPECT_EQ(MonitorHeight(count), 0);
    EXPECT_EQ(MonitorPosition(count).x, 0.0f);
    EXPECT_EQ(MonitorPosition(-1).y, 0.0f);
    EXPECT_EQ(CurrentMonitor(), 0);
    const Vector2 scale = DpiScale();
    EXPECT_GT(scale.x, 0.0f);
    EXPECT_GT(scale.y, 0.0f);
    // The pixel width is the width times the scale, cut down to a whole number: a scale of 1.5
    // gives 150, and 1.333 gives 133.
    EXPECT_EQ(ScreenPixelWidth(), static_cast<int>(100.0f * scale.x));

    // The monitor area of the open window is the whole monitor, or a work area
    // that lies inside it; a missing window leaves the outs untouched.
    int x = -1, y = -1, w = -1, h = -1;
    ASSERT_TRUE(MonitorArea(NativeHandle(), false, &x, &y, &w, &h));
    EXPECT_EQ(w, MonitorWidth(0));
    EXPECT_EQ(h, MonitorHeight(0));
    int wx = -1, wy = -1, ww = -1, wh = -1;
    ASSERT_TRUE(MonitorArea(NativeHandle(), true, &wx, &wy, &ww, &wh));
    EXPECT_GE(wx, x);
    EXPECT_GE(wy, y);
    // Compares right edges, not widths. On a 1920 wide monitor at 0, a work area starting at 40
    // may be at most 1880 wide.
    EXPECT_LE(wx + ww, x + w);
    EXPECT_LE(wy + wh, y + h);
    // One variable stands in for all four outputs, so a write through any of them would show.
    int untouched = 7;
    EXPECT_FALSE(MonitorArea(nullptr, false, &untouched, &untouched, &untouched, &untouched));
    EXPECT_EQ(untouched, 7);
}

TEST_F(WindowTest, ClipboardRoundTripsUnicode) {
    // With no window the clipboard reads as empty, and setting it must not crash.
    EXPECT_EQ(ClipboardText(), "");
    SetClipboardText("sem janela");
    ASSERT_TRUE(OpenHidden(64, 64, false));
    // Mixes two-byte letters with a four-byte character, U+1F600, so text cut or converted at 16
    // bits would not come back equal.
    const std::string text = "Ação \xF0\x9F\x98\x80 pronta";
    SetClipboardText(text);
    EXPECT_EQ(ClipboardText(), text);
    SetClipboardText("");
    EXPECT_EQ(ClipboardText(), "");
}

TEST_F(WindowTest, CursorShapeReachesTheSystem) {
    ASSERT_TRUE(OpenHidden(64, 64, false));
    InputDevice* device = WindowInputDevice();
    device->SetCursorShape(CursorHand);
    EXPECT_NE(SDL_GetCursor(), SDL_GetDefaultCursor());
    // 99 is no known shape, and such a value falls back to the default cursor instead of keeping
    // the hand.
    device->SetCursorShape(99);
    EXPECT_EQ(SDL_GetCursor(), SDL_GetDefaultCursor());
}

// SDL copies the event into its queue, so a caller may change the same event and push it again. A
// result of 1 means it was queued; 0 would mean an event filter dropped it. The assertion leaves
// only this helper, not the calling test.
void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1); }

// The window's ID ties the event to the window under test; the rest of the event stays zero.
SDL_Event WindowEvent(SDL_Window* window, Uint8 kind) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(window);
    e.window.event = kind;
    return e;
}

// A close read by a poll of other work (a splash or progress frame) waits
// for the loop that takes it, and is taken once; each frame still reports
// only its own close.
TEST_F(WindowTest, ACloseRequestWaitsForTheLoopThatTakesIt) {
    ASSERT_TRUE(OpenHidden(200, 150, false));
    // Takes in whatever opening the window put in the queue, so the checks that follow see only
    // the pushed events.
    PollFrameInput();
    EXPECT_FALSE(TakeCloseRequest());
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    Push(quit);
    PollFrameInput();
    // Two answers are followed here. CloseRequested speaks for the latest frame read alone, while
    // TakeCloseRequest reports a close kept from an earlier read and forgets it once told.
    EXPECT_TRUE(CloseRequested());
    PollFrameInput();  // the splash's next frame
    EXPECT_FALSE(CloseRequested());
    EXPECT_TRUE(TakeCloseRequest());
    EXPECT_FALSE(TakeCloseRequest());
    PollFrameInput();
    EXPECT_FALSE(TakeCloseRequest());
    // Kept over a window closed and opened again it would close the new one.
    Push(quit);
    PollFrameInput();
    native::Close();
    EXPECT_TRUE(TakeCloseRequest());  // no window: programs leave their loop
    ASSERT_TRUE(OpenHidden(200, 150, false));
    // The close read before the window went away was never taken while it was open, and it must
    // not carry over to this new window.
    EXPECT_FALSE(TakeCloseRequest());
}

TEST_F(WindowTest, SystemEventsReachTheWindowDevice) {
    ASSERT_TRUE(OpenHidden(200, 150, false));
    InputDevice* device = WindowInputDevice();
    // Clears the events of the opening. Everything pushed below is then read by a single call, as
    // one frame of input.
    PollFrameInput();

    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.scancode = SDL_SCANCODE_RALT;
    Push(key);
    key.key.keysym.scancode = SDL_SCANCODE_PRINTSCREEN;
    Push(key);
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    // One text event carrying two characters: C3 A9 is U+00E9 and F0 9F 98 80 is U+1F600. The
    // device must hand them out one at a time, in order.
    std::snprintf(text.text.text, sizeof(text.text.text), "%s", "\xC3\xA9\xF0\x9F\x98\x80");
    Push(text);
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 30;
    motion.motion.y = 40;
    Push(motion);
    SDL_Event button{};
    button.type = SDL_MOUSEBUTTONDOWN;
    button.button.button = SDL_BUTTON_X2;
    Push(button);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    // Only the precise field is filled and the whole-number one stays 0, so reading -2 back shows
    // which of the two is used.
    wheel.wheel.preciseY = -2.0f;
    Push(wheel);
    SDL_Event drop{};
    drop.type = SDL_DROPBEGIN;
    Push(drop);
    for (const char* path : {"/dados/um.png", "/dados/dois.obj"}) {
        drop.type = SDL_DROPFILE;
        // SDL documents the file name as memory to be released with SDL_free, so it has to come
        // from SDL's allocator and not be a literal.
        drop.drop.file = SDL_strdup(path);
        Push(drop);
    }
    drop.type = SDL_DROPCOMPLETE;
    // The event still holds the pointer of the last file. Pushed again with it, the same string
    // would be in the queue twice and could be freed twice.
    drop.drop.file = nullptr;
    Push(drop);
    PollFrameInput();

    EXPECT_TRUE(device->KeyPressed(key::RightAlt));
    // Right Alt must arrive alone, without a left Control beside it.
    EXPECT_FALSE(device->KeyDown(key::LeftControl));
    EXPECT_EQ(device->NextKey(), key::RightAlt);
    EXPECT_EQ(device->NextKey(), key::PrintScreen);
    // Print Screen is queued as a pressed key but is not held down afterwards, unlike Right Alt.
    EXPECT_FALSE(device->KeyDown(key::PrintScreen));
    EXPECT_EQ(device->NextCharacter(), 0xE9);
    EXPECT_EQ(device->NextCharacter(), 0x1F600);
    EXPECT_EQ(device->MousePosition().x, 30.0f);
    EXPECT_EQ(device->MousePosition().y, 40.0f);
    EXPECT_TRUE(device->MouseButtonPressed(mouse::Forward));
    EXPECT_EQ(device->MouseWheel(), -2.0f);
    ASSERT_TRUE(FilesDropped());
    const std::vector<std::string> files = TakeDroppedFiles();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[1], "/dados/dois.obj");
    // Taking the list empties it, so the same drop is not reported twice.
    EXPECT_FALSE(FilesDropped());

    Push(WindowEvent(Sdl(), SDL_WINDOWEVENT_FOCUS_LOST));
    PollFrameInput();
    EXPECT_FALSE(WindowFocused());
    // No key-up or button-up event was pushed. The releases come from losing the focus, which
    // keeps keys from staying down when their real release goes to another window.
    EXPECT_TRUE(device->KeyReleased(key::RightAlt));
    EXPECT_TRUE(device->MouseButtonReleased(mouse::Forward));

    // A close event of the window counts like the quit event of the application, and is likewise
    // reported for one frame only.
    Push(WindowEvent(Sdl(), SDL_WINDOWEVENT_CLOSE));
    PollFrameInput();
    EXPECT_TRUE(CloseRequested());
    PollFrameInput();
    EXPECT_FALSE(CloseRequested());
}

TEST_F(WindowTest, MinimisedWindowSleepsInTheFrameReadUntilRestored) {
    ASSERT_TRUE(OpenHidden(100, 100, false));
    PollFrameInput();
    Push(WindowEvent(Sdl(), SDL_WINDOWEVENT_MINIMIZED));
    std::atomic<bool> restored{false};
    // Built here, before the thread starts, so that the thread's only SDL call is SDL_PushEvent,
    // which may be made from any thread.
    SDL_Event restore = WindowEvent(Sdl(), SDL_WINDOWEVENT_RESTORED);
    std::thread other([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Set before the event is pushed. If the read below returns because of that event the
        // value is already true, and if it did not sleep at all it would be false.
        restored = true;
        SDL_PushEvent(&restore);
    });
    PollFrameInput();
    EXPECT_TRUE(restored.load());
    EXPECT_FALSE(WindowMinimized());
    // The checks before this are EXPECT and not ASSERT so that the join is always reached.
    // Returning with the thread still joinable would end the whole process.
    other.join();

    // Asked to keep running, the read returns while minimised.
    AddWindowFlags(window_flag::RunMinimized);
    Push(WindowEvent(Sdl(), SDL_WINDOWEVENT_MINIMIZED));
    PollFrameInput();
    EXPECT_TRUE(WindowMinimized());
}

TEST_F(WindowTest, GameControllerArrivesIsReadAndLeaves) {
    ASSERT_TRUE(OpenHidden(100, 100, false));
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    // Sets one bit for each button from 0 up. The axis mask works the same way: for 6 axes, 1
    // shifted by 6 is 64, less 1 is 63, or six set bits.
    desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1u;
    desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1u;
    desc.name = "controle de teste";
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index < 0) GTEST_SKIP() << "no virtual controllers: " << SDL_GetError();
    // The index only names the device. Setting its buttons and axes needs an opened handle.
    SDL_Joystick* joystick = SDL_JoystickOpen(index);
    ASSERT_NE(joystick, nullptr);
    InputDevice* device = WindowInputDevice();
    PollFrameInput();  // the arrival

    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, SDL_PRESSED);
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_PRESSED);
    // Up and down are pressed together on purpose: opposite directions cancel, and both read as
    // not held below.
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_DPAD_DOWN, SDL_PRESSED);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTY, 32767);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    PollFrameInput();  // the pump takes the new state in
    PollFrameInput();  // and the next read hands it to the device
    EXPECT_TRUE(device->GamepadButtonDown(0, pad::FaceDown));
    EXPECT_FALSE(device->GamepadButtonDown(0, pad::DpadUp));
    EXPECT_FALSE(device->GamepadButtonDown(0, pad::DpadDown));
    // A pulled trigger shows up twice, as a button that is down and as an axis value.
    EXPECT_TRUE(device->GamepadButtonDown(0, pad::RightTrigger));
    EXPECT_FLOAT_EQ(device->GamepadAxisValue(0, axis::LeftY), 1.0f);
    EXPECT_FLOAT_EQ(device->GamepadAxisValue(0, axis::RightTrigger), 1.0f);
    // The untouched trigger rests at -1 and a full pull gives 1, so a trigger's resting value is
    // not 0.
    EXPECT_FLOAT_EQ(device->GamepadAxisValue(0, axis::LeftTrigger), -1.0f);

    SDL_JoystickClose(joystick);
    SDL_JoystickDetachVirtual(index);
    PollFrameInput();
    PollFrameInput();
    EXPECT_FALSE(device->GamepadButtonDown(0, pad::FaceDown));
    // With the controller gone the axis reads 0, neither the last value of 1 nor the resting -1.
    EXPECT_EQ(device->GamepadAxisValue(0, axis::RightTrigger), 0.0f);
}

}  // namespace
}  // namespace quorin::core::platform
