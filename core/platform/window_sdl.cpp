// The window over SDL2. SDL stands where the system's window class, window
// procedure and helper window would: its events are translated here into the
// window record's rules (window_input.cpp), so every observable behaviour is
// the same as on other systems.

#include "core/platform/window_sdl.h"

#include <array>
#include <string>

#include "core/platform/log.h"
#include "core/platform/window.h"
#include "core/platform/window_input.h"
#include "core/platform/window_state.h"
#include "core/platform/window_system.h"

namespace quorin::core::platform {

namespace {

// The video drivers that put a window on a screen, in SDL's own order.
constexpr const char* kDisplayDrivers = "x11,wayland";

// The system handles beside the window record; reset on every close.
struct Native {
    // Null until Open creates the window and again after TearDown; HasWindow reports just this.
    SDL_Window* window = nullptr;
    // Set when Open got the controller subsystem running. TearDown quits the subsystem only then,
    // which keeps the two calls paired.
    bool controllersUp = false;
    // Entry i belongs to w.gamepads[i], because both use the slot that AssignGamepad gives out.
    // The handles are owned here and closed on removal, on a read that finds the device gone, or
    // in TearDown.
    std::array<SDL_GameController*, kGamepadCount> controllers{};
    // Filled when a shape is first used and freed in TearDown. The + 1 makes CursorNotAllowed
    // itself a valid index.
    std::array<SDL_Cursor*, CursorNotAllowed + 1> cursors{};
};

// The one instance, shared by the event handling, the gamepad reads and the window calls below.
// The window record is separate and reached through TheWindow().
Native n;

// ApplyCursor filters out shapes outside the range, so from there the default case serves a valid
// shape without a case of its own.
SDL_SystemCursor SystemCursor(int shape) {
    switch (shape) {
        case CursorText:
            return SDL_SYSTEM_CURSOR_IBEAM;
        case CursorCrosshair:
            return SDL_SYSTEM_CURSOR_CROSSHAIR;
        case CursorHand:
            return SDL_SYSTEM_CURSOR_HAND;
        case CursorResizeLeftRight:
            return SDL_SYSTEM_CURSOR_SIZEWE;
        case CursorResizeUpDown:
            return SDL_SYSTEM_CURSOR_SIZENS;
        case CursorResizeTopLeft:
            return SDL_SYSTEM_CURSOR_SIZENWSE;
        case CursorResizeTopRight:
            return SDL_SYSTEM_CURSOR_SIZENESW;
        case CursorMoveAll:
            return SDL_SYSTEM_CURSOR_SIZEALL;
        case CursorNotAllowed:
            return SDL_SYSTEM_CURSOR_NO;
        default:
            return SDL_SYSTEM_CURSOR_ARROW;
    }
}

// Does nothing without a window. Open calls it right after creating one, so the limit the record
// holds at that point is applied then.
void ApplyMinimumSize(const WindowState& w) {
    if (n.window == nullptr) return;
    // SDL refuses sizes below 1; 1 x 1 is no limit.
    if (HasMinimumSize(w)) {
        SDL_SetWindowMinimumSize(n.window, w.minimumSize.width, w.minimumSize.height);
    } else {
        SDL_SetWindowMinimumSize(n.window, 1, 1);
    }
}

// Takes a device index, which is only a place in SDL's current joystick list and shifts as devices
// come and go. It is turned into the instance id, which stays with the device while attached and
// is what the record keeps.
void OpenController(int deviceIndex) {
    WindowState& w = TheWindow();
    if (!n.controllersUp || SDL_IsGameController(deviceIndex) == SDL_FALSE) return;
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    // One controller can be announced twice, by the loop in Open and by its queued added event.
    // SDL counts opens of the same device, so a second open would outlast the single close made
    // later.
    for (const GamepadRecord& record : w.gamepads) {
        if (record.connected && record.deviceId == id) return;
    }
    SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
    if (controller == nullptr) return;
    const int slot = AssignGamepad(w, id);
    // No slot is free, so nothing would keep this handle; it is closed at once.
    if (slot < 0) {
        SDL_GameControllerClose(controller);
        return;
    }
    n.controllers[static_cast<std::size_t>(slot)] = controller;
}

// Takes the instance id, not a device index. A controller that never got a slot, such as a fifth
// one, gives -1 and has no handle to close.
void CloseController(std::int64_t id) {
    const int slot = ReleaseGamepad(TheWindow(), id);
    if (slot < 0) return;
    // A reference, so that the null assigned below lands in the array. The handle may already be
    // null, because ReadGamepad closes and clears it when it finds the device detached.
    SDL_GameController*& controller = n.controllers[static_cast<std::size_t>(slot)];
    if (controller != nullptr) SDL_GameControllerClose(controller);
    controller = nullptr;
}

// Keeps just the two lock states of SDL's modifier mask: Caps Lock on with Shift held gives
// kCapsLockOn alone.
int LockState(Uint16 modifiers) {
    int lock = 0;
    if ((modifiers & KMOD_CAPS) != 0) lock |= kCapsLockOn;
    if ((modifiers & KMOD_NUM) != 0) lock |= kNumLockOn;
    return lock;
}

int MouseButton(Uint8 button) {
    switch (button) {
        case SDL_BUTTON_LEFT:
            return mouse::Left;
        case SDL_BUTTON_RIGHT:
            return mouse::Right;
        case SDL_BUTTON_MIDDLE:
            return mouse::Middle;
        case SDL_BUTTON_X1:
            return mouse::Back;
        case SDL_BUTTON_X2:
            return mouse::Forward;
        default:
            return -1;
    }
}

void HandleWindowEvent(WindowState& w, const SDL_WindowEvent& e) {
    // Drops events that carry another window's id, or that arrive while no window is open.
    if (n.window == nullptr || e.windowID != SDL_GetWindowID(n.window)) return;
    // The minimise, maximise and restore events carry no size, so the last known one is passed
    // with the new show state.
    const ClientSize last = w.lastClientSize;
    switch (e.event) {
        case SDL_WINDOWEVENT_CLOSE:
            OnCloseAsked(w);
            break;
        // SDL sends this for every size change, including those made by SDL_SetWindowSize, whereas
        // SDL_WINDOWEVENT_RESIZED leaves those out. The show state is passed back unchanged.
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            OnSize(w, e.data1, e.data2, w.iconified, w.maximized);
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            OnSize(w, last.width, last.height, true, false);
            break;
        case SDL_WINDOWEVENT_MAXIMIZED:
            OnSize(w, last.width, last.height, false, true);
            break;
        case SDL_WINDOWEVENT_RESTORED:
            OnSize(w, last.width, last.height, false, false);
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            OnFocus(w, true);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            OnFocus(w, false);
            break;
        default:
            break;
    }
}

// Turns one SDL event into calls on the window record, where the rules live. Drop events also hand
// over memory that has to be freed here.
void HandleEvent(WindowState& w, SDL_Event& e) {
    switch (e.type) {
        // SDL also sends this when its last window is asked to close, so one click on the close
        // box can call OnCloseAsked twice.
        case SDL_QUIT:
            OnCloseAsked(w);
            break;
        case SDL_WINDOWEVENT:
            HandleWindowEvent(w, e.window);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const int key = sdl::KeyFromScancode(e.key.keysym.scancode);
            if (key < 0) break;
            const int lock = LockState(e.key.keysym.mod);
            if (key == key::PrintScreen) {
                // Queued once per stroke and never held, as systems that
                // keep Print Screen for themselves report it.
                if (e.type == SDL_KEYDOWN && e.key.repeat == 0) OnKeyTap(w, key, lock);
                break;
            }
            // Repeats from a held key arrive as further SDL_KEYDOWN events and are passed on as
            // presses, without SDL's repeat mark.
            OnKey(w, key, e.type == SDL_KEYDOWN, lock);
            break;
        }
        case SDL_TEXTINPUT:
            OnText(w, e.text.text);
            break;
        case SDL_MOUSEMOTION:
            OnPointer(w, e.motion.x, e.motion.y);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            OnMouseButton(w, MouseButton(e.button.button), e.type == SDL_MOUSEBUTTONDOWN);
            break;
        case SDL_MOUSEWHEEL: {
            // With natural scrolling SDL reports reversed values and marks them as flipped;
            // multiplying by -1 restores them.
            const float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
            // SDL counts right as positive but OnWheel counts left, hence the minus on x. A
            // preciseX of 1 is passed as -1, or as 1 when flipped. The precise fields keep
            // fractions of a notch.
            OnWheel(w, -e.wheel.preciseX * flip, e.wheel.preciseY * flip);
            break;
        }
        case SDL_DROPBEGIN:
            OnDropBegin(w);
            break;
        case SDL_DROPFILE:
            // OnDropFile takes a std::string, which copies the path, so SDL's buffer can be freed
            // right after. A null path must not reach that conversion, while SDL_free accepts
            // null.
            if (e.drop.file != nullptr) OnDropFile(w, e.drop.file);
            SDL_free(e.drop.file);
            break;
        // Dropped text is not used, but its buffer still belongs to the receiver and has to be
        // freed.
        case SDL_DROPTEXT:
            SDL_free(e.drop.file);
            break;
        case SDL_DROPCOMPLETE:
            OnDropComplete(w);
            break;
        case SDL_CONTROLLERDEVICEADDED:
            // Here which is a device index, while in the removed event below it is an instance id.
            // Before the window is live the event is skipped, as Open goes through the attached
            // controllers itself.
            if (w.live) OpenController(e.cdevice.which);
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            CloseController(e.cdevice.which);
            break;
        default:
            break;
    }
}

// Connects ReadFrameInput to SDL. It has no data of its own and works on the shared handles and
// the window record, so one instance is enough.
class SdlEvents final : public FrameEventSource {
public:
    static SdlEvents& Instance() {
        static SdlEvents events;
        return events;
    }

    // With a null pointer SDL waits but leaves the event in the queue, so the next Pump still
    // handles it.
    void WaitForEvent() override { SDL_WaitEvent(nullptr); }

    void Pump() override {
        WindowState& w = TheWindow();
        SDL_Event e;
        while (SDL_PollEvent(&e) != 0) HandleEvent(w, e);
    }

    // Fills every field of raw and returns Ok; on Failed or Disconnected raw is left untouched.
    // Failed means that no open handle belongs to this id.
    PadRead ReadGamepad(std::int64_t deviceId, RawGamepad& raw) override {
        SDL_GameController* controller = nullptr;
        const WindowState& w = TheWindow();
        for (std::size_t i = 0; i < w.gamepads.size(); ++i) {
            if (w.gamepads[i].connected && w.gamepads[i].deviceId == deviceId)
                controller = n.controllers[i];
        }
        if (controller == nullptr) return PadRead::Failed;
        if (SDL_GameControllerGetAttached(controller) == SDL_FALSE) {
            // The record is freed by the caller; the handle is ours to close.
            for (SDL_GameController*& c : n.controllers) {
                // Cleared before the close, so that a later removal event or TearDown does not
                // close the same handle again.
                if (c == controller) c = nullptr;
            }
            SDL_GameControllerClose(controller);
            return PadRead::Disconnected;
        }
        // SDL's axes already have the ranges and directions RawGamepad expects, so the values go
        // through unscaled.
        auto axis = [controller](SDL_GameControllerAxis a) {
            return static_cast<int>(SDL_GameControllerGetAxis(controller, a));
        };
        auto button = [controller](SDL_GameControllerButton b) {
            return SDL_GameControllerGetButton(controller, b) != 0;
        };
        raw.leftX = axis(SDL_CONTROLLER_AXIS_LEFTX);
        raw.leftY = axis(SDL_CONTROLLER_AXIS_LEFTY);
        raw.rightX = axis(SDL_CONTROLLER_AXIS_RIGHTX);
        raw.rightY = axis(SDL_CONTROLLER_AXIS_RIGHTY);
        raw.leftTrigger = axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT);
        raw.rightTrigger = axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
        raw.up = button(SDL_CONTROLLER_BUTTON_DPAD_UP);
        raw.down = button(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
        raw.left = button(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
        raw.right = button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
        raw.a = button(SDL_CONTROLLER_BUTTON_A);
        raw.b = button(SDL_CONTROLLER_BUTTON_B);
        raw.x = button(SDL_CONTROLLER_BUTTON_X);
        raw.y = button(SDL_CONTROLLER_BUTTON_Y);
        raw.leftShoulder = button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
        raw.rightShoulder = button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
        raw.back = button(SDL_CONTROLLER_BUTTON_BACK);
        raw.start = button(SDL_CONTROLLER_BUTTON_START);
        raw.leftStick = button(SDL_CONTROLLER_BUTTON_LEFTSTICK);
        raw.rightStick = button(SDL_CONTROLLER_BUTTON_RIGHTSTICK);
        return PadRead::Ok;
    }
};

SDL_Window* CreateWindow(const char* title, int width, int height, Uint32 style, bool withOpenGl,
                         int samples, bool colourOnly) {
    if (!withOpenGl) {
        return SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width,
                                height, style);
    }
    // The closest format the driver has: first as wished, then without
    // multisampling, then without alpha.
    for (int relax = samples == 4 ? 0 : 1; relax <= 2; ++relax) {
        // SDL reads these attributes while creating the window, so they are set again before each
        // try.
        sdl::SetGlAttributes(samples, relax, colourOnly);
        SDL_Window* window =
            SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                             style | SDL_WINDOW_OPENGL);
        if (window != nullptr) return window;
    }
    return nullptr;
}

}  // namespace

namespace window_os {

bool HasWindow() { return n.window != nullptr; }

void SetSwapInterval(int interval) { sdl::SetGlSwapInterval(interval); }

// Needs an open window. Changing the border can move the window, so its position is read first and
// put back last.
void Restyle(const WindowState& w) {
    int x = 0, y = 0;
    SDL_GetWindowPosition(n.window, &x, &y);
    SDL_SetWindowBordered(n.window, w.decorated ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowResizable(n.window, w.resizable ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowPosition(n.window, x, y);
}

void Hide() { SDL_HideWindow(n.window); }

void ShowAndFocus(bool focus) {
    SDL_ShowWindow(n.window);
    if (focus) SDL_RaiseWindow(n.window);
}

void SwapBuffers() { sdl::SwapGlWindow(n.window); }

FrameEventSource& Events() { return SdlEvents::Instance(); }

void ApplyCursor(int shape) {
    if (n.window == nullptr) return;
    // Also guards the array index below: with shapes 1 to 10 valid, 0 and 11 both end here.
    if (shape <= CursorDefault || shape > CursorNotAllowed) {
        SDL_SetCursor(SDL_GetDefaultCursor());
        return;
    }
    // A reference, so that a cursor created on the next line is kept for later calls. If creation
    // fails the entry stays null, the default cursor is shown and the next call tries again.
    SDL_Cursor*& cursor = n.cursors[static_cast<std::size_t>(shape)];
    if (cursor == nullptr) cursor = SDL_CreateSystemCursor(SystemCursor(shape));
    SDL_SetCursor(cursor != nullptr ? cursor : SDL_GetDefaultCursor());
}

// The window, cursor and controller handles are each tested, so an opening that stopped halfway
// can be undone too.
void TearDown() {
    WindowState& w = TheWindow();
    // The context was made for this window, so it goes before the window does.
    sdl::DeleteGlContext(n.window);
    if (n.window != nullptr) SDL_DestroyWindow(n.window);
    for (SDL_Cursor* cursor : n.cursors) {
        if (cursor != nullptr) SDL_FreeCursor(cursor);
    }
    for (SDL_GameController* controller : n.controllers) {
        if (controller != nullptr) SDL_GameControllerClose(controller);
    }
    // Comes after the controllers are closed, since their handles belong to this subsystem.
    if (n.controllersUp) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    // The video system, and with it the OpenGL library, stays up for the life
    // of the process, so entry points looked up once stay valid and a window
    // reopened after a failed start is quick. What the closed window left in
    // the queue must not reach the next one.
    if (w.initialised) SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    // Only now may the pointers be forgotten, after the loops above have released what they point
    // to.
    n = Native();
    // Stays last, because w.initialised is still read above.
    w.Reset();
}

}  // namespace window_os

namespace sdl {

SDL_Window* Window() { return n.window; }

}  // namespace sdl

namespace native {

// The order matters: video comes up before the window, the window before its OpenGL context, and
// both before the display is measured and the window centred. From the display count onward,
// failures return through FailOpen.
bool Open(int width, int height, const char* title, bool withOpenGl) {
    WindowState& w = TheWindow();
    if (!BeginOpen(w, width, height)) return false;

    // Keeps SDL from asking an X11 window manager to turn compositing off for this window. It is
    // read at window creation, so it is set before that.
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // Without a display SDL falls back to drawing nowhere, and a program
    // started so would run unseen for ever: only the drivers that show a
    // window are asked for, unless the environment names one (a test that
    // wants a window nobody sees names "offscreen").
    const char* named = SDL_getenv("SDL_VIDEODRIVER");
    // An empty variable counts as unset. SDL lets an existing environment variable beat hints of
    // lower priority, which is why the override priority is used.
    if (named == nullptr || named[0] == '\0')
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, kDisplayDrivers, SDL_HINT_OVERRIDE);
    // Video may still be up from an earlier window, and then it is not started again.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        LogMessage(LogLevel::Warning, "WINDOW: Failed to initialize video (%s)", SDL_GetError());
        return false;
    }
    w.initialised = true;
    // Controllers are read whether or not the window has the focus, as the
    // frame read asks for their state every frame.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // Without controller support gamepads are simply absent.
    n.controllersUp = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;

    const int samples = TakeOpenFlags(w);

    if (SDL_GetNumVideoDisplays() < 1)
        return FailOpen("VELQA: Failed to determine Monitor to center Window");
    SDL_DisplayMode mode{};
    // Only 0 x 0 asks for the display's size. A request for 800 x 0 becomes 800 x 1 through the
    // two lines below.
    const bool fitDisplay = width == 0 && height == 0;
    int createWidth = width > 0 ? width : 1;
    int createHeight = height > 0 ? height : 1;
    // The window's own display is not known yet, so the first display gives a provisional size; if
    // that fails, 1 x 1 stays.
    if (fitDisplay && SDL_GetCurrentDisplayMode(0, &mode) == 0) {
        createWidth = mode.w;
        createHeight = mode.h;
    }

    // Created hidden, so the window is not seen while its context and display are still being
    // settled.
    Uint32 style = SDL_WINDOW_HIDDEN;
    if (w.resizable) style |= SDL_WINDOW_RESIZABLE;
    if (!w.decorated) style |= SDL_WINDOW_BORDERLESS;
    // A null title must not reach std::string, and a null or empty one becomes a single space.
    const std::string shownTitle = title != nullptr && title[0] != '\0' ? title : " ";
    n.window = CreateWindow(shownTitle.c_str(), createWidth, createHeight, style, withOpenGl,
                            samples, w.colourOnly);
    if (n.window == nullptr) {
        LogMessage(LogLevel::Warning, "WINDOW: Failed to create window (%s)", SDL_GetError());
        return FailOpen("VELQA: Failed to initialize Window");
    }
    // The window system may grant another size than the one asked for, so the real size is read
    // back.
    SDL_GetWindowSize(n.window, &w.lastClientSize.width, &w.lastClientSize.height);
    ApplyMinimumSize(w);

    if (withOpenGl && !sdl::CreateGlContext(n.window))
        return FailOpen("VELQA: Failed to initialize Window");

    // The window may have landed on another display than the first, so size and centring follow
    // the one it is on.
    const int display = SDL_GetWindowDisplayIndex(n.window);
    if (display < 0) return FailOpen("VELQA: Failed to determine Monitor to center Window");
    if (SDL_GetCurrentDisplayMode(display, &mode) == 0) w.displaySize = {mode.w, mode.h};
    FillScreenSize(w);
    // Replaces the provisional size taken from the first display.
    if (fitDisplay) SDL_SetWindowSize(n.window, w.screenSize.width, w.screenSize.height);

    StartPresenting(w);

    SDL_Rect work{};
    // The usable bounds leave out taskbars and panels; the full display is the fallback.
    if (SDL_GetDisplayUsableBounds(display, &work) != 0) SDL_GetDisplayBounds(display, &work);
    int x = 0, y = 0;
    CenterInArea(w, work.x, work.y, work.w, work.h, x, y);
    SDL_SetWindowPosition(n.window, x, y);

    GoLive(w);
    if (n.controllersUp) {
        // Picks up controllers attached before the window opened. When their queued added events
        // arrive later, the id check in OpenController drops them.
        for (int i = 0; i < SDL_NumJoysticks(); ++i) OpenController(i);
    }

    EndOpen(w);
    return true;
}

}  // namespace native

void* NativeHandle() { return n.window; }

Vector2 WindowPosition() {
    if (n.window == nullptr) return {};
    int x = 0, y = 0;
    SDL_GetWindowPosition(n.window, &x, &y);
    return {static_cast<float>(x), static_cast<float>(y)};
}

void PlaceWindow(int x, int y) {
    if (n.window != nullptr) SDL_SetWindowPosition(n.window, x, y);
}

void ResizeWindow(int width, int height) {
    TheWindow().screenSize = {width, height};
    if (n.window != nullptr && width > 0 && height > 0) SDL_SetWindowSize(n.window, width, height);
}

void SetMinimumWindowSize(int width, int height) {
    WindowState& w = TheWindow();
    // A refused size leaves SDL's present limit alone: -5 x 600 is ignored, for instance, because
    // the other side is limited.
    if (StoreMinimumSize(w, width, height)) ApplyMinimumSize(w);
}

void Maximize() {
    WindowState& w = TheWindow();
    if (n.window == nullptr || !w.resizable) return;
    SDL_MaximizeWindow(n.window);
    // Set at once, since SDL's own event reaches the record only at the next pump.
    w.flags |= window_flag::Maximized;
}

// Sets no flag itself; the record learns of it from SDL_WINDOWEVENT_MINIMIZED.
void Minimize() {
    if (n.window != nullptr) SDL_MinimizeWindow(n.window);
}

void Restore() {
    WindowState& w = TheWindow();
    if (n.window == nullptr || !w.resizable) return;
    SDL_RestoreWindow(n.window);
    w.flags &= ~(window_flag::Minimized | window_flag::Maximized);
}

void SetIcon(const unsigned char* rgba, int width, int height) {
    // SDL keeps no way back to the system's icon: without pixels the icon stays.
    if (n.window == nullptr || rgba == nullptr || width <= 0 || height <= 0) return;
    // Keeps the row length small: at most 4096 * 4 = 16384 bytes.
    if (width > 4096 || height > 4096) return;
    // The surface borrows the caller's pixels, which must stay valid until it is freed. Rows must
    // be packed without padding: an icon 32 pixels wide has 128 bytes per row.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<unsigned char*>(rgba), width, height, 32, width * 4, SDL_PIXELFORMAT_RGBA32);
    if (surface == nullptr) {
        LogMessage(LogLevel::Warning, "WINDOW: Failed to create icon");
        return;
    }
    SDL_SetWindowIcon(n.window, surface);
    // SDL keeps its own copy of the icon, so the surface can go right away.
    SDL_FreeSurface(surface);
}

}  // namespace quorin::core::platform
