// The Win32 window: the window class and procedure, the hidden helper window
// that hears display and device changes, XInput gamepads, dropped files and
// the window operations. Window messages are translated into the window
// record's rules (window_input.cpp), which are the same on every system.

// clang-format off
#include <windows.h>
#include <dbt.h>
#include <shellapi.h>
#include <timeapi.h>
#include <xinput.h>
// clang-format on

#include "core/platform/window_win32.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/platform/log.h"
#include "core/platform/monitors.h"
#include "core/platform/utf16_win32.h"
#include "core/platform/window.h"
#include "core/platform/window_input.h"
#include "core/platform/window_state.h"
#include "core/platform/window_system.h"

namespace quorin::core::platform {

namespace {

using XInputGetCapabilitiesCall = DWORD(WINAPI*)(DWORD, DWORD, XINPUT_CAPABILITIES*);
using XInputGetStateCall = DWORD(WINAPI*)(DWORD, XINPUT_STATE*);

// Creation and every frame measurement in AdjustRect use this same extended style; if they
// differed, the outer size worked out for a client area would no longer fit the real frame.
constexpr DWORD kAppWindowExStyle = WS_EX_APPWINDOW;
// Length of Native::keys, so the raw key codes run from 0 to 348. InputKey drops codes outside
// that range before it indexes the table.
constexpr int kRawKeyCount = 349;
constexpr DWORD kDeviceNotConnected = 1167;  // ERROR_DEVICE_NOT_CONNECTED

// The system handles and the raw key and button state beside the window
// record; reset on every close.
struct Native {
    HINSTANCE instance = nullptr;
    ATOM windowClass = 0;
    ATOM helperClass = 0;
    // Null both before the window exists and while it is being destroyed. WindowProc compares
    // against it, so messages sent during those phases go to the default procedure and leave the
    // record alone.
    HWND handle = nullptr;
    HWND helper = nullptr;
    HDEVNOTIFY deviceNotification = nullptr;
    // Borrowed from SharedXInput, so TearDown forgets it without freeing it. The two calls below
    // stay null when no library or entry was found, and the gamepad functions test them for that.
    HMODULE xinputModule = nullptr;
    XInputGetCapabilitiesCall xinputGetCapabilities = nullptr;
    XInputGetStateCall xinputGetState = nullptr;
    // A shared system cursor, hence never destroyed here. Null stands for the plain arrow, which
    // WM_SETCURSOR and ApplyCursor put in its place.
    HCURSOR cursor = nullptr;
    // Holds icons built by MakeIcon, which this record owns and must destroy. Icons that belong to
    // the window class are never stored here.
    HICON bigIcon = nullptr;
    HICON smallIcon = nullptr;
    // True when timeBeginPeriod succeeded, so that TearDown makes the matching timeEndPeriod call
    // and no unpaired one.
    bool timerPeriodSet = false;
    // What the messages report, kept even before the window is live: a
    // release is only passed on for a key seen down, and a press of a key
    // already down is an auto-repeat.
    std::array<unsigned char, kRawKeyCount> keys{};
    std::array<unsigned char, kMouseButtonCount> mouseButtons{};
    // First half of a surrogate pair, kept until the WM_CHAR with the second half arrives; 0 when
    // none is waiting.
    WCHAR highSurrogate = 0;
};

Native n;

// Undecorated wins over resizable: a window with both set gets the popup style without a sizing
// border. Creation, restyling and moving or resizing the client area take the style from here, so
// they agree on the frame.
DWORD StyleFor(const WindowState& w) {
    if (!w.decorated)
        return WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX;
    if (w.resizable) return WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_OVERLAPPEDWINDOW;
    return WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
}

// Grows a client rectangle to the frame of `style`, at the window's DPI when
// the system can say it.
void AdjustRect(RECT& rect, DWORD style) {
    // Before the window exists there is no handle to ask for a DPI, so the plain system call is
    // used. The rectangle grows outwards: a client area starting at 0,0 ends up with a negative
    // left and, with a caption, a negative top. Callers therefore take sizes as right minus left
    // and bottom minus top.
    const win::DpiCalls& calls = win::System();
    if (calls.adjustWindowRectExForDpi != nullptr && calls.getDpiForWindow != nullptr &&
        n.handle != nullptr) {
        calls.adjustWindowRectExForDpi(&rect, style, FALSE, kAppWindowExStyle,
                                       calls.getDpiForWindow(n.handle));
    } else {
        ::AdjustWindowRectEx(&rect, style, FALSE, kAppWindowExStyle);
    }
}

int LockState() {
    int lock = 0;
    // The low bit of GetKeyState is the toggle, meaning the lamp is on. The high bit would say
    // that the key is held down.
    if ((::GetKeyState(VK_CAPITAL) & 1) != 0) lock |= kCapsLockOn;
    if ((::GetKeyState(VK_NUMLOCK) & 1) != 0) lock |= kNumLockOn;
    return lock;
}

// Turns raw key messages into clean transitions. The sequence down, down, up gives a press, a
// repeat and a release, and a further up is dropped because the table already holds 0. Callers may
// therefore send releases on suspicion, as the Shift, focus and PollEvents code does.
void InputKey(WindowState& w, int key, bool pressed, int lockState) {
    if (key < 0 || key >= kRawKeyCount) return;
    unsigned char& raw = n.keys[static_cast<std::size_t>(key)];
    if (!pressed) {
        if (raw == 0) return;
        raw = 0;
        OnKey(w, key, false, lockState);
        return;
    }
    if (raw != 0) {
        // An auto-repeat; a key held since before the window went live is
        // not reported until it is pressed again.
        if (w.input.KeyHeld(key)) OnKey(w, key, true, lockState);
        return;
    }
    // The table is marked whatever state the window is in, so a key pressed during opening counts
    // as down. Its later messages are then seen as repeats and not as a fresh press.
    raw = 1;
    OnKey(w, key, true, lockState);
}

void InputMouseButton(WindowState& w, int button, bool pressed) {
    if (button < 0 || button >= kMouseButtonCount) return;
    // Asked once before and once after the table changes, which finds the first button down and
    // the last one up. With left down, right down, left up, right up, the capture starts at the
    // first step and ends at the fourth.
    auto anyHeld = [] {
        for (unsigned char b : n.mouseButtons) {
            if (b != 0) return true;
        }
        return false;
    };
    // The pointer keeps reporting to the window while a button is held, also
    // outside it, so the release is never lost.
    if (!anyHeld()) ::SetCapture(n.handle);
    n.mouseButtons[static_cast<std::size_t>(button)] = pressed ? 1 : 0;
    OnMouseButton(w, button, pressed);
    if (!anyHeld()) ::ReleaseCapture();
}

void HandleKey(WindowState& w, WPARAM wParam, LPARAM lParam) {
    const int lock = LockState();
    // KF_UP is set in the high word for a release, which lets one function serve the four key
    // messages.
    const bool pressed = (HIWORD(lParam) & KF_UP) == 0;
    // Keeps nine bits: the eight of the scan code and the extended bit above them. That bit tells
    // twin keys apart, for example left Control as 0x01D from right Control as 0x11D.
    int scancode = (HIWORD(lParam) & (KF_EXTENDED | 0xFF));
    // Messages made by software can carry scan code 0. The code is then derived from the virtual
    // key so that the table lookup below still has something to work with.
    if (scancode == 0)
        scancode = static_cast<int>(::MapVirtualKeyW(static_cast<UINT>(wParam), MAPVK_VK_TO_VSC));

    // Control is settled before the scan code lookup because the left one may be the false half of
    // AltGr, which has to be recognised by looking at the message that follows.
    if (wParam == VK_CONTROL) {
        if ((HIWORD(lParam) & KF_EXTENDED) != 0) {
            InputKey(w, key::RightControl, pressed, lock);
            return;
        }
        // AltGr arrives as a left Control followed by a right Alt with the
        // same time stamp; that Control is not a key the person pressed.
        const LONG time = ::GetMessageTime();
        MSG next;
        // PM_NOREMOVE leaves the next message in the queue. It is the real right Alt event and
        // must still be dispatched in its own turn.
        if (::PeekMessageW(&next, nullptr, 0, 0, PM_NOREMOVE) != 0) {
            const bool keyMessage = next.message == WM_KEYDOWN || next.message == WM_SYSKEYDOWN ||
                                    next.message == WM_KEYUP || next.message == WM_SYSKEYUP;
            // An extended VK_MENU is the right Alt key. With an equal time stamp the pair came
            // from one AltGr stroke, and press and release are both filtered this way.
            if (keyMessage && next.wParam == VK_MENU && (HIWORD(next.lParam) & KF_EXTENDED) != 0 &&
                static_cast<LONG>(next.time) == time)
                return;
        }
        InputKey(w, key::LeftControl, pressed, lock);
        return;
    }
    // Some key combinations arrive under scan codes of their own; the lookup
    // folds them onto their keys.
    const int key = KeyFromScanCode(scancode);
    // The input method editor has taken this key for composing text, so it is not reported as a
    // key. The resulting characters come as character messages.
    if (wParam == VK_PROCESSKEY) return;
    // The release does not say which Shift it belongs to, so both are released. InputKey ignores
    // the one that was not down: with just the left held, one release reaches the record.
    if (!pressed && wParam == VK_SHIFT) {
        // Windows reports only one release when both Shift keys go up.
        InputKey(w, key::LeftShift, false, lock);
        InputKey(w, key::RightShift, false, lock);
        return;
    }
    // No press was ever marked in the raw table, so InputKey would throw the release away.
    // OnKeyTap goes round the table for that reason.
    if (wParam == VK_SNAPSHOT) {
        // Print Screen only ever reports its release.
        OnKeyTap(w, key, lock);
        return;
    }
    InputKey(w, key, pressed, lock);
}

void QueueCodePoint(WindowState& w, int codePoint) {
    // Control codes are not text: 8 for Backspace, 13 for Enter and the range 127 to 159 are
    // dropped here, and those keys are seen through HandleKey. 32, the space, is the first code
    // let through.
    if (codePoint < 32 || (codePoint >= 127 && codePoint <= 159)) return;
    if (w.live) w.input.CharacterTyped(codePoint);
}

// Reads the whole drop before telling the record about it. The handle is finished on every path,
// including an empty drop and one that arrives before the window is live, because the receiver of
// WM_DROPFILES has to free it.
void HandleDrop(WindowState& w, HDROP drop) {
    // The index 0xFFFFFFFF asks for the number of files and not for a name.
    const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    POINT point{};
    ::DragQueryPoint(drop, &point);
    // The pointer is moved to the drop point first, so the position already fits when the files
    // are handed over.
    OnPointer(w, point.x, point.y);
    if (count > 0) {
        std::vector<std::string> files;
        for (UINT i = 0; i < count; ++i) {
            // With a null buffer the call returns the length without the terminator. A name of 5
            // characters gets a buffer of 6, the second call writes 5 and a terminator and returns
            // 5, and the resize cuts the terminator off again.
            const UINT length = ::DragQueryFileW(drop, i, nullptr, 0);
            std::wstring wide(static_cast<std::size_t>(length) + 1, L'\0');
            const UINT copied = ::DragQueryFileW(drop, i, wide.data(), length + 1);
            wide.resize(copied);
            std::string path;
            // A name that is not exact UTF-16 cannot be opened by its UTF-8
            // form either; it is left out rather than turned into another.
            if (Utf8FromWide(wide, path)) files.push_back(std::move(path));
        }
        // Names that could not be converted are already gone at this point, so a drop may begin
        // and complete with fewer files than were dropped, or with none.
        if (w.live) {
            OnDropBegin(w);
            for (std::string& file : files) OnDropFile(w, std::move(file));
            OnDropComplete(w);
        }
    }
    ::DragFinish(drop);
}

// Runs once at the end of opening and again on each device arrival. User indexes that already have
// a slot are skipped, so the arrival of an unrelated device does not assign a controller twice.
void DetectGamepadConnection() {
    if (n.xinputGetCapabilities == nullptr) return;
    WindowState& w = TheWindow();
    for (DWORD user = 0; user < XUSER_MAX_COUNT; ++user) {
        bool taken = false;
        for (const GamepadRecord& record : w.gamepads) {
            if (record.connected && record.deviceId == user) taken = true;
        }
        if (taken) continue;
        XINPUT_CAPABILITIES capabilities{};
        // Any failure is read as an empty port. The XInput user index becomes the device id, which
        // later calls cast back to DWORD.
        if (n.xinputGetCapabilities(user, 0, &capabilities) != ERROR_SUCCESS) continue;
        AssignGamepad(w, user);
    }
}

void CheckGamepadRemoval() {
    if (n.xinputGetState == nullptr) return;
    WindowState& w = TheWindow();
    for (const GamepadRecord& record : w.gamepads) {
        if (!record.connected) continue;
        XINPUT_STATE state{};
        // Only the explicit not-connected result gives up the slot; another error leaves the
        // controller where it is. The slots are an array of fixed size, so the loop stays valid
        // while entries are released.
        if (n.xinputGetState(static_cast<DWORD>(record.deviceId), &state) == kDeviceNotConnected)
            ReleaseGamepad(w, record.deviceId);
    }
}

// Gets its messages through PollEvents, which pumps all windows of the thread. Display changes
// refresh the monitor list, and device changes rescan the gamepads.
LRESULT CALLBACK HelperProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DISPLAYCHANGE) win::PollMonitors();
    // Device messages without data carry 0 in lParam, and the header behind it may be read only
    // once that is ruled out. The type check then leaves device interfaces, the kind
    // CreateHelperWindow registered for.
    if (message == WM_DEVICECHANGE && lParam != 0) {
        const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
        if (header->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE) {
            if (wParam == DBT_DEVICEARRIVAL) DetectGamepadConnection();
            if (wParam == DBT_DEVICEREMOVECOMPLETE) CheckGamepadRemoval();
        }
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

// Translates each message for the record. Returning a value ends the message here, while break
// hands it on to DefWindowProcW, so the choice between the two decides whether Windows still adds
// its own behaviour.
LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (n.handle == nullptr || window != n.handle)
        return ::DefWindowProcW(window, message, wParam, lParam);
    WindowState& w = TheWindow();
    switch (message) {
        case WM_SIZE: {
            const bool minimised = wParam == SIZE_MINIMIZED;
            // Minimising a maximised window must not lose its maximised state. With w.maximized
            // true and SIZE_MINIMIZED arriving, both flags are true; SIZE_RESTORED is what clears
            // the maximised one.
            const bool maximised =
                wParam == SIZE_MAXIMIZED || (w.maximized && wParam != SIZE_RESTORED);
            OnSize(w, LOWORD(lParam), HIWORD(lParam), minimised, maximised);
            return 0;
        }
        case WM_SETFOCUS:
            OnFocus(w, true);
            return 0;
        // Releases for whatever is still held would go to the window that takes the focus, leaving
        // keys stuck. They are made up here, and before OnFocus, so the record sees the input end
        // first and the focus go second.
        case WM_KILLFOCUS: {
            for (int key = 0; key < kRawKeyCount; ++key) {
                if (n.keys[static_cast<std::size_t>(key)] != 0) InputKey(w, key, false, 0);
            }
            for (int button = 0; button < kMouseButtonCount; ++button) {
                if (n.mouseButtons[static_cast<std::size_t>(button)] != 0) {
                    n.mouseButtons[static_cast<std::size_t>(button)] = 0;
                    OnMouseButton(w, button, false);
                }
            }
            OnFocus(w, false);
            return 0;
        }
        // Returning 0 keeps the default procedure from destroying the window. The request is just
        // noted, and the window lives on until TearDown.
        case WM_CLOSE:
            OnCloseAsked(w);
            return 0;
        // A nonzero result claims that the background is already erased, so Windows does not paint
        // over the drawn frame and cause flicker.
        case WM_ERASEBKGND:
            return 1;
        case WM_SETCURSOR:
            // The frame is left to the default procedure, which shows the resize arrows over the
            // borders.
            if (LOWORD(lParam) == HTCLIENT) {
                ::SetCursor(n.cursor != nullptr ? n.cursor : ::LoadCursorW(nullptr, IDC_ARROW));
                return 1;
            }
            break;
        case WM_GETMINMAXINFO: {
            auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
            // An empty rectangle grown to the frame leaves just the frame's thickness. The limits
            // are in outer size, so a minimum client width of 320 with a frame 16 wide gives 336.
            RECT frame{0, 0, 0, 0};
            AdjustRect(frame, StyleFor(w));
            if (HasMinimumSize(w)) {
                info->ptMinTrackSize.x = w.minimumSize.width + (frame.right - frame.left);
                info->ptMinTrackSize.y = w.minimumSize.height + (frame.bottom - frame.top);
            }
            // A window without a frame would be maximised over the whole monitor, taskbar
            // included, so the work area is given instead. The position counts from the monitor's
            // corner: a monitor starting at 1920 with a work area starting at 1960 gives 40.
            if (!w.decorated) {
                MONITORINFO monitor{};
                monitor.cbSize = sizeof(monitor);
                if (::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST),
                                      &monitor) != 0) {
                    info->ptMaxPosition.x = monitor.rcWork.left - monitor.rcMonitor.left;
                    info->ptMaxPosition.y = monitor.rcWork.top - monitor.rcMonitor.top;
                    info->ptMaxSize.x = monitor.rcWork.right - monitor.rcWork.left;
                    info->ptMaxSize.y = monitor.rcWork.bottom - monitor.rcWork.top;
                }
            }
            return 0;
        }
        case WM_NCPAINT:
        case WM_NCACTIVATE:
            // The default handling would draw a standard frame on an undecorated window. For
            // WM_NCACTIVATE, a nonzero result also lets the change of activation go ahead.
            if (!w.decorated) return 1;
            break;
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP:
            // Followed by break and not return: the default procedure still has to see the keys,
            // as it turns Alt+F4 into a close request.
            HandleKey(w, wParam, lParam);
            break;
        case WM_CHAR:
        case WM_SYSCHAR: {
            const auto unit = static_cast<WCHAR>(wParam);
            // Characters beyond 0xFFFF come as two messages. The first half says nothing by itself
            // and waits in n.highSurrogate.
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                n.highSurrogate = unit;
                return 0;
            }
            int codePoint = unit;
            if (unit >= 0xDC00 && unit <= 0xDFFF) {
                // A second half with no first half before it is not a character and is dropped.
                if (n.highSurrogate == 0) return 0;
                // Each half carries ten bits. For 0xD83D and 0xDE00 this is 0x3D * 0x400 + 0x200 +
                // 0x10000, which gives 0x1F600.
                codePoint = (n.highSurrogate - 0xD800) * 0x400 + (unit - 0xDC00) + 0x10000;
            }
            // Cleared after any unit that is not a first half, so a lone first half cannot join up
            // with a second half that comes much later.
            n.highSurrogate = 0;
            // WM_SYSCHAR, typed with Alt held, is consumed without being queued, so it adds no
            // text and does not reach the default menu handling.
            if (message == WM_CHAR) QueueCodePoint(w, codePoint);
            return 0;
        }
        case WM_UNICHAR:
            // A sender uses this value to ask whether the window takes WM_UNICHAR at all; 1
            // answers yes, and no character is queued.
            if (wParam == UNICODE_NOCHAR) return 1;
            QueueCodePoint(w, static_cast<int>(wParam));
            return 0;
        case WM_SYSCOMMAND:
            // Alt alone must not open the window menu and stall the frame loop.
            if ((wParam & 0xFFF0) == SC_KEYMENU) return 0;
            break;
        case WM_MOUSEMOVE:
            // The casts to short keep the sign. While a button holds the capture, the pointer can
            // be left of or above the client area, and 0xFFFF then has to read as -1 and not
            // 65535.
            OnPointer(w, static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
            InputMouseButton(w, mouse::Left, message == WM_LBUTTONDOWN);
            return 0;
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
            InputMouseButton(w, mouse::Right, message == WM_RBUTTONDOWN);
            return 0;
        case WM_MBUTTONDOWN:
        case WM_MBUTTONUP:
            InputMouseButton(w, mouse::Middle, message == WM_MBUTTONDOWN);
            return 0;
        case WM_XBUTTONDOWN:
        case WM_XBUTTONUP:
            InputMouseButton(w, HIWORD(wParam) == XBUTTON1 ? mouse::Back : mouse::Forward,
                             message == WM_XBUTTONDOWN);
            // The extra button messages, unlike the other mouse buttons, are documented to return
            // TRUE when handled.
            return 1;
        case WM_MOUSEWHEEL:
            // One wheel notch is 120 units. Finer wheels send parts of it, so -60 becomes -0.5,
            // and a float is passed on to keep the fraction.
            OnWheel(
                w, 0.0f,
                static_cast<float>(static_cast<double>(GET_WHEEL_DELTA_WPARAM(wParam)) / 120.0));
            return 0;
        case WM_MOUSEHWHEEL:
            // Windows counts a tilt to the right as positive; the record gets the opposite sign.
            OnWheel(
                w,
                static_cast<float>(-(static_cast<double>(GET_WHEEL_DELTA_WPARAM(wParam)) / 120.0)),
                0.0f);
            return 0;
        case WM_DROPFILES:
            HandleDrop(w, reinterpret_cast<HDROP>(wParam));
            return 0;
        // lParam holds the outer rectangle that Windows proposes for the new DPI. Taking it over
        // resizes the window and keeps it on the monitor it was dragged to.
        case WM_DPICHANGED:
            if (win::System().adjustWindowRectExForDpi != nullptr) {
                const auto* suggested = reinterpret_cast<const RECT*>(lParam);
                ::SetWindowPos(window, HWND_TOP, suggested->left, suggested->top,
                               suggested->right - suggested->left,
                               suggested->bottom - suggested->top, SWP_NOACTIVATE | SWP_NOZORDER);
            }
            break;
        case WM_GETDPISCALEDSIZE: {
            const win::DpiCalls& calls = win::System();
            if (calls.adjustWindowRectExForDpi == nullptr || calls.getDpiForWindow == nullptr)
                break;
            // Two empty rectangles grown at the old and the new DPI give the two frame
            // thicknesses. Their difference alone is added to the size: a frame going from 16 to
            // 24 pixels wide adds 8 to cx. The client area therefore keeps its pixels instead of
            // being scaled.
            RECT source{0, 0, 0, 0};
            RECT target{0, 0, 0, 0};
            const DWORD style = StyleFor(w);
            calls.adjustWindowRectExForDpi(&source, style, FALSE, kAppWindowExStyle,
                                           calls.getDpiForWindow(window));
            calls.adjustWindowRectExForDpi(&target, style, FALSE, kAppWindowExStyle,
                                           LOWORD(wParam));
            auto* size = reinterpret_cast<SIZE*>(lParam);
            size->cx += (target.right - target.left) - (source.right - source.left);
            size->cy += (target.bottom - target.top) - (source.bottom - source.top);
            // TRUE tells Windows to use the size written above; otherwise it would scale the whole
            // window in proportion to the DPI.
            return TRUE;
        }
        default:
            break;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

HCURSOR CursorFor(int shape) {
    static constexpr std::array<WORD, 10> kCursors = {32512, 32513, 32515, 32649, 32644,
                                                      32645, 32642, 32643, 32646, 32648};
    // Shapes 1 to 10 pick entries 0 to 9. Others, such as the default shape, give null, which the
    // callers turn into the arrow. LR_SHARED leaves the cursor owned by the system, so it must not
    // be destroyed.
    if (shape < 1 || shape > 10) return nullptr;
    return static_cast<HCURSOR>(
        ::LoadImageW(nullptr, MAKEINTRESOURCEW(kCursors[static_cast<std::size_t>(shape - 1)]),
                     IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
}

bool PointerInClientArea() {
    POINT pointer{};
    // WindowFromPoint also rules out the case where another window covers this one at the pointer.
    if (::GetCursorPos(&pointer) == 0 || ::WindowFromPoint(pointer) != n.handle) return false;
    // GetClientRect counts from the client area's own corner, so both corners are moved to screen
    // coordinates to compare with the pointer. Each conversion treats two neighbouring fields of
    // the RECT as one POINT.
    RECT area{};
    ::GetClientRect(n.handle, &area);
    ::ClientToScreen(n.handle, reinterpret_cast<POINT*>(&area.left));
    ::ClientToScreen(n.handle, reinterpret_cast<POINT*>(&area.right));
    return ::PtInRect(&area, pointer) != 0;
}

void PollEvents(WindowState& w) {
    MSG message;
    // The null window handle takes messages for all windows of this thread, so the helper window's
    // device and display messages are served here too. The loop runs until the queue is empty.
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != 0) {
        // WM_QUIT belongs to no window and would be lost in dispatching. It is treated like a
        // click on the close button.
        if (message.message == WM_QUIT) {
            OnCloseAsked(w);
            continue;
        }
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    // Windows sends no release for a Shift or Windows key let go while the
    // other of its pair is still held, nor for one let go in another window.
    if (n.handle != nullptr && ::GetActiveWindow() == n.handle) {
        static constexpr std::array<std::array<int, 2>, 4> kPairs = {{{VK_LSHIFT, key::LeftShift},
                                                                      {VK_RSHIFT, key::RightShift},
                                                                      {VK_LWIN, key::LeftSuper},
                                                                      {VK_RWIN, key::RightSuper}}};
        for (const auto& pair : kPairs) {
            // The high bit of GetKeyState is set while a key is held. A key that is up for the
            // system but still down in the raw table missed its release, which is supplied here.
            if ((::GetKeyState(pair[0]) & 0x8000) == 0 &&
                n.keys[static_cast<std::size_t>(pair[1])] != 0)
                InputKey(w, pair[1], false, LockState());
        }
    }
}

// The frame code's way into this system. It keeps no state of its own: everything it works on is
// in the record and in n, which is why one instance can outlive many windows.
class Win32Events final : public FrameEventSource {
public:
    static Win32Events& Instance() {
        static Win32Events events;
        return events;
    }

    // Sleeps until a message is in the queue but does not take it out, so Pump must follow to
    // handle it.
    void WaitForEvent() override { ::WaitMessage(); }

    void Pump() override { PollEvents(TheWindow()); }

    // deviceId is the XInput user index stored by DetectGamepadConnection. Disconnected is kept
    // apart from Failed so that a passing error does not look like an unplugged controller. raw is
    // written on success only.
    PadRead ReadGamepad(std::int64_t deviceId, RawGamepad& raw) override {
        if (n.xinputGetState == nullptr) return PadRead::Failed;
        XINPUT_STATE state{};
        const DWORD result = n.xinputGetState(static_cast<DWORD>(deviceId), &state);
        if (result == kDeviceNotConnected) return PadRead::Disconnected;
        if (result != ERROR_SUCCESS) return PadRead::Failed;
        const XINPUT_GAMEPAD& pad = state.Gamepad;
        // XInput's y axes point up; ours point down. Triggers go 0 to 255.
        raw.leftX = pad.sThumbLX;
        // -1 - y swaps the ends of the 16-bit range exactly: -32768 becomes 32767 and 32767
        // becomes -32768. A plain minus would turn -32768 into 32768, one past the range. A
        // centred stick reads -1.
        raw.leftY = -1 - pad.sThumbLY;
        raw.rightX = pad.sThumbRX;
        raw.rightY = -1 - pad.sThumbRY;
        // Stretches 0 to 255 over 0 to 32767 in whole numbers. Multiplying first keeps the
        // precision: 255 gives 32767 and 128 gives 16447.
        raw.leftTrigger = pad.bLeftTrigger * 32767 / 255;
        raw.rightTrigger = pad.bRightTrigger * 32767 / 255;
        const WORD b = pad.wButtons;
        raw.up = (b & XINPUT_GAMEPAD_DPAD_UP) != 0;
        raw.down = (b & XINPUT_GAMEPAD_DPAD_DOWN) != 0;
        raw.left = (b & XINPUT_GAMEPAD_DPAD_LEFT) != 0;
        raw.right = (b & XINPUT_GAMEPAD_DPAD_RIGHT) != 0;
        raw.a = (b & XINPUT_GAMEPAD_A) != 0;
        raw.b = (b & XINPUT_GAMEPAD_B) != 0;
        raw.x = (b & XINPUT_GAMEPAD_X) != 0;
        raw.y = (b & XINPUT_GAMEPAD_Y) != 0;
        raw.leftShoulder = (b & XINPUT_GAMEPAD_LEFT_SHOULDER) != 0;
        raw.rightShoulder = (b & XINPUT_GAMEPAD_RIGHT_SHOULDER) != 0;
        raw.back = (b & XINPUT_GAMEPAD_BACK) != 0;
        raw.start = (b & XINPUT_GAMEPAD_START) != 0;
        raw.leftStick = (b & XINPUT_GAMEPAD_LEFT_THUMB) != 0;
        raw.rightStick = (b & XINPUT_GAMEPAD_RIGHT_THUMB) != 0;
        return PadRead::Ok;
    }
};

// The XInput library is loaded by the first window and kept for the rest of
// the process, never freed: it may run a device thread of its own, and
// freeing the library while that thread still runs its code ended the whole
// process (under Wine, a thread started late on a loaded machine ran into the
// unloaded image).
HMODULE SharedXInput() {
    // A static local is set up once, so a failed search is remembered as well: when none of the
    // names loads, later windows get null without trying again.
    static const HMODULE module = [] {
        static constexpr const char* kNames[] = {"xinput1_4.dll", "xinput1_3.dll",
                                                 "xinput9_1_0.dll", "xinput1_2.dll",
                                                 "xinput1_1.dll"};
        for (const char* name : kNames) {
            if (HMODULE loaded = ::LoadLibraryA(name); loaded != nullptr) return loaded;
        }
        return HMODULE{nullptr};
    }();
    return module;
}

void LoadXInput() {
    // TearDown wipes n, so each opening copies the module and looks up its calls afresh.
    n.xinputModule = SharedXInput();
    if (n.xinputModule == nullptr) return;
    n.xinputGetCapabilities =
        win::ModuleProc<XInputGetCapabilitiesCall>(n.xinputModule, "XInputGetCapabilities");
    n.xinputGetState = win::ModuleProc<XInputGetStateCall>(n.xinputModule, "XInputGetState");
}

// Tries the newest call first and falls back to older ones. It has to come before the first window
// is created, since Windows fixes the DPI awareness of a process by then; Open calls it ahead of
// the helper window.
void MakeDpiAware() {
    const win::DpiCalls& calls = win::System();
    if (calls.setProcessDpiAwarenessContext != nullptr) {
        // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2
        calls.setProcessDpiAwarenessContext(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4)));
    } else if (calls.setProcessDpiAwareness != nullptr) {
        calls.setProcessDpiAwareness(2);
    } else {
        ::SetProcessDPIAware();
    }
}

// Logs its own failures, which is why Open passes no reason to FailOpen after it. Whatever was
// made before a failure stays in n for TearDown to free.
bool CreateHelperWindow() {
    WNDCLASSEXW helperClass{};
    helperClass.cbSize = sizeof(helperClass);
    helperClass.style = CS_OWNDC;
    helperClass.lpfnWndProc = HelperProc;
    helperClass.hInstance = n.instance;
    helperClass.lpszClassName = L"QUORIN Helper";
    n.helperClass = ::RegisterClassExW(&helperClass);
    if (n.helperClass == 0) {
        LogMessage(LogLevel::Warning, "WINDOW: Failed to register helper window class");
        return false;
    }
    n.helper = ::CreateWindowExW(WS_EX_OVERLAPPEDWINDOW, MAKEINTATOM(n.helperClass),
                                 L"QUORIN message window", WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0,
                                 1, 1, nullptr, nullptr, n.instance, nullptr);
    if (n.helper == nullptr) {
        LogMessage(LogLevel::Warning, "WINDOW: Failed to create helper window");
        return false;
    }
    ::ShowWindow(n.helper, SW_HIDE);

    DEV_BROADCAST_DEVICEINTERFACE_W filter{};
    filter.dbcc_size = sizeof(filter);
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    // The HID device interface class: gamepads come and go through it.
    filter.dbcc_classguid = {
        0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
    // The result is not checked as an error: without the registration the window still opens, and
    // Open looks for connected gamepads by itself.
    n.deviceNotification =
        ::RegisterDeviceNotificationW(n.helper, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);

    // Works off the messages that creating the helper left in the queue. The filter on n.helper
    // leaves other windows' messages alone.
    MSG message;
    while (::PeekMessageW(&message, n.helper, 0, 0, PM_REMOVE) != 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return true;
}

bool RegisterWindowClass() {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    // CS_OWNDC gives the window one device context for its whole life, as suits an OpenGL window,
    // whose pixel format is set on it.
    windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = n.instance;
    windowClass.hIcon = static_cast<HICON>(
        ::LoadImageW(nullptr, IDI_APPLICATION, IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = L"QUORIN";
    n.windowClass = ::RegisterClassExW(&windowClass);
    if (n.windowClass == 0) {
        LogMessage(LogLevel::Warning, "WINDOW: Failed to register window class");
        return false;
    }
    return true;
}

void SetPosition(const WindowState& w, int x, int y) {
    // x and y are where the client area should go. An empty rectangle there, grown to the frame,
    // has the outer corner as its left and top: 100,100 with a border of 8 and a top frame of 31
    // gives 92,69.
    RECT rect{x, y, x, y};
    AdjustRect(rect, StyleFor(w));
    ::SetWindowPos(n.handle, nullptr, rect.left, rect.top, 0, 0,
                   SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOSIZE);
}

// width and height are those of the client area; the frame is added here. SWP_NOMOVE leaves the
// outer corner where it is, so the window grows to the right and downwards.
void ResizeClient(const WindowState& w, int width, int height) {
    RECT rect{0, 0, width, height};
    AdjustRect(rect, StyleFor(w));
    ::SetWindowPos(n.handle, HWND_TOP, 0, 0, rect.right - rect.left, rect.bottom - rect.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

bool CreateMainWindow(WindowState& w, const char* title, int width, int height) {
    const DWORD style = StyleFor(w);
    RECT frame{0, 0, width, height};
    ::AdjustWindowRectEx(&frame, style, FALSE, kAppWindowExStyle);
    std::wstring wideTitle;
    // A title that is not valid UTF-8 is shown as a blank rather than cut.
    if (title == nullptr || title[0] == '\0' || !WideFromUtf8(title, wideTitle)) wideTitle = L" ";
    // n.handle is set when the call returns, so the messages sent during creation are not seen by
    // the record. The client size is therefore read by hand at the end of this function.
    n.handle = ::CreateWindowExW(kAppWindowExStyle, MAKEINTATOM(n.windowClass), wideTitle.c_str(),
                                 style, CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left,
                                 frame.bottom - frame.top, nullptr, nullptr, n.instance, nullptr);
    if (n.handle == nullptr) {
        LogMessage(LogLevel::Warning, "WINDOW: Failed to create window");
        return false;
    }
    // Drops from programs running with other rights still reach the window.
    ::ChangeWindowMessageFilterEx(n.handle, WM_DROPFILES, MSGFLT_ALLOW, nullptr);
    ::ChangeWindowMessageFilterEx(n.handle, WM_COPYDATA, MSGFLT_ALLOW, nullptr);
    ::ChangeWindowMessageFilterEx(n.handle, 0x0049, MSGFLT_ALLOW, nullptr);

    // The frame was measured at the system DPI; the window's own may differ.
    RECT rect{0, 0, width, height};
    // Measured a second time, now that n.handle lets AdjustRect use the window's own DPI. The
    // result is then moved to the corner Windows chose, so just the size is corrected.
    AdjustRect(rect, style);
    WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);
    ::GetWindowPlacement(n.handle, &placement);
    ::OffsetRect(&rect, placement.rcNormalPosition.left - rect.left,
                 placement.rcNormalPosition.top - rect.top);
    placement.rcNormalPosition = rect;
    // The window must stay hidden until GoLive, after the context exists and the window has been
    // centred.
    placement.showCmd = SW_HIDE;
    ::SetWindowPlacement(n.handle, &placement);

    ::DragAcceptFiles(n.handle, TRUE);
    RECT client{};
    ::GetClientRect(n.handle, &client);
    w.lastClientSize = {client.right - client.left, client.bottom - client.top};
    return true;
}

// Declared early because native::Open uses it ahead of its definition, which stands in a later
// unnamed namespace.
int CurrentMonitorIndexOrCount();

}  // namespace

namespace window_os {

bool HasWindow() { return n.handle != nullptr; }

void SetSwapInterval(int interval) { win::SetGlSwapInterval(interval); }

void Restyle(const WindowState& w) {
    // Only the frame bits are exchanged. Others the window has gained, such as visible or
    // maximised, stay in the style.
    DWORD style = static_cast<DWORD>(::GetWindowLongW(n.handle, GWL_STYLE));
    style &= ~static_cast<DWORD>(WS_OVERLAPPEDWINDOW | WS_POPUP);
    style |= StyleFor(w);
    // The client rectangle is grown to the new frame and then moved by the client area's present
    // place on screen. Both corners have to be converted before the new style is set, while that
    // place is still the old one.
    RECT rect{};
    ::GetClientRect(n.handle, &rect);
    AdjustRect(rect, style);
    ::ClientToScreen(n.handle, reinterpret_cast<POINT*>(&rect.left));
    ::ClientToScreen(n.handle, reinterpret_cast<POINT*>(&rect.right));
    ::SetWindowLongW(n.handle, GWL_STYLE, static_cast<LONG>(style));
    ::SetWindowPos(n.handle, HWND_TOP, rect.left, rect.top, rect.right - rect.left,
                   rect.bottom - rect.top, SWP_FRAMECHANGED | SWP_NOACTIVATE | SWP_NOZORDER);
}

void Hide() { ::ShowWindow(n.handle, SW_HIDE); }

void ShowAndFocus(bool focus) {
    ::ShowWindow(n.handle, SW_SHOWNA);
    // SW_SHOWNA shows the window without activating it, so taking the focus is a separate step
    // that happens only on request.
    if (focus) {
        ::BringWindowToTop(n.handle);
        ::SetForegroundWindow(n.handle);
        ::SetFocus(n.handle);
    }
}

void SwapBuffers() { win::SwapGlWindow(); }

FrameEventSource& Events() { return Win32Events::Instance(); }

void ApplyCursor(int shape) {
    // Stored before the pointer is tested: if it is elsewhere now, WM_SETCURSOR picks up the new
    // shape when it comes back. Setting it at once covers a pointer that rests over the window.
    n.cursor = CursorFor(shape);
    if (n.handle != nullptr && PointerInClientArea())
        ::SetCursor(n.cursor != nullptr ? n.cursor : ::LoadCursorW(nullptr, IDC_ARROW));
}

// Also serves openings that failed halfway, so each handle is tested first. The order matters: the
// context goes before its window, and a window class can be unregistered only after its windows
// are gone.
void TearDown() {
    WindowState& w = TheWindow();
    win::ReleaseGlContext();
    if (n.handle != nullptr) {
        HWND handle = n.handle;
        // Cleared before the window is destroyed, so the messages sent while it goes down pass
        // WindowProc by and do not change the record.
        n.handle = nullptr;
        ::DestroyWindow(handle);
    }
    if (n.bigIcon != nullptr) ::DestroyIcon(n.bigIcon);
    if (n.smallIcon != nullptr) ::DestroyIcon(n.smallIcon);
    if (n.deviceNotification != nullptr) ::UnregisterDeviceNotification(n.deviceNotification);
    if (n.helper != nullptr) ::DestroyWindow(n.helper);
    if (n.helperClass != 0) ::UnregisterClassW(MAKEINTATOM(n.helperClass), n.instance);
    if (n.windowClass != 0) ::UnregisterClassW(MAKEINTATOM(n.windowClass), n.instance);
    if (n.timerPeriodSet) ::timeEndPeriod(1);
    win::FreeMonitors();
    // Forgets all handles and held keys in one step; anything that needs freeing must be freed
    // above this line. The XInput library stays loaded on purpose.
    n = Native();
    w.Reset();
}

}  // namespace window_os

namespace win {

const DpiCalls& System() {
    // Looked up once per process. Calls that an older Windows lacks are expected to be null, so
    // users of this table test an entry before calling it.
    static const DpiCalls calls = [] {
        DpiCalls c;
        HMODULE user = ::GetModuleHandleW(L"user32.dll");
        c.setProcessDpiAwarenessContext = ModuleProc<decltype(c.setProcessDpiAwarenessContext)>(
            user, "SetProcessDpiAwarenessContext");
        c.getDpiForWindow = ModuleProc<decltype(c.getDpiForWindow)>(user, "GetDpiForWindow");
        c.adjustWindowRectExForDpi =
            ModuleProc<decltype(c.adjustWindowRectExForDpi)>(user, "AdjustWindowRectExForDpi");
        c.getSystemMetricsForDpi =
            ModuleProc<decltype(c.getSystemMetricsForDpi)>(user, "GetSystemMetricsForDpi");
        // Never freed, because the two addresses taken from it are kept for the rest of the
        // process.
        HMODULE shcore = ::LoadLibraryA("shcore.dll");
        c.setProcessDpiAwareness =
            ModuleProc<decltype(c.setProcessDpiAwareness)>(shcore, "SetProcessDpiAwareness");
        c.getDpiForMonitor = ModuleProc<decltype(c.getDpiForMonitor)>(shcore, "GetDpiForMonitor");
        return c;
    }();
    return calls;
}

HWND Window() { return n.handle; }
HWND HelperWindow() { return n.helper; }

}  // namespace win

namespace native {

bool Open(int width, int height, const char* title, bool withOpenGl) {
    WindowState& w = TheWindow();
    // Returns directly and not through FailOpen, which would tear down the window that is already
    // open.
    if (!BeginOpen(w, width, height)) return false;
    n.instance = ::GetModuleHandleW(nullptr);

    MakeDpiAware();
    LoadXInput();
    if (!CreateHelperWindow()) return FailOpen(nullptr);
    win::PollMonitors();

    w.initialised = true;
    const int samples = TakeOpenFlags(w);

    const bool fitDisplay = width == 0 && height == 0;
    // The display size is not known yet, so a size of 0 is created as 1. For 0 by 0 the window
    // starts as 1 by 1 and gets its real size from ResizeClient once FillScreenSize has run.
    const int createWidth = width > 0 ? width : 1;
    const int createHeight = height > 0 ? height : 1;

    if (!RegisterWindowClass()) return FailOpen("VELQA: Failed to initialize Window");
    if (!CreateMainWindow(w, title, createWidth, createHeight))
        return FailOpen("VELQA: Failed to initialize Window");

    if (withOpenGl && !win::CreateGlContext(n.helper, n.handle, samples))
        return FailOpen("VELQA: Failed to initialize Window");

    const int monitor = CurrentMonitorIndexOrCount();
    if (monitor < 0) return FailOpen("VELQA: Failed to determine Monitor to center Window");
    // The display size must be in the record before FillScreenSize, which uses it for a size of 0.
    // Without a usable monitor size the earlier value stands.
    if (MonitorWidth(monitor) > 0 && MonitorHeight(monitor) > 0)
        w.displaySize = {MonitorWidth(monitor), MonitorHeight(monitor)};
    FillScreenSize(w);
    if (fitDisplay) ResizeClient(w, w.screenSize.width, w.screenSize.height);

    StartPresenting(w);

    int workX = 0, workY = 0, workWidth = 0, workHeight = 0;
    // Centred in the work area, which leaves out the taskbar, and still before GoLive shows the
    // window, so it does not jump. If the area cannot be read, the window stays where Windows put
    // it.
    if (MonitorArea(n.handle, true, &workX, &workY, &workWidth, &workHeight)) {
        int x = 0, y = 0;
        CenterInArea(w, workX, workY, workWidth, workHeight, x, y);
        SetPosition(w, x, y);
    }

    GoLive(w);
    DetectGamepadConnection();
    // Asks for a timer step of one millisecond, which makes short sleeps more exact. Success is
    // remembered because the request has to be taken back with the same value.
    n.timerPeriodSet = ::timeBeginPeriod(1) == TIMERR_NOERROR;
    EndOpen(w);
    return true;
}

}  // namespace native

namespace {

// The index of the monitor that holds the window; -1 when no monitor is known.
int CurrentMonitorIndexOrCount() {
    if (MonitorCount() == 0) return -1;
    return CurrentMonitor();
}

}  // namespace

void* NativeHandle() { return n.handle; }

Vector2 WindowPosition() {
    if (n.handle == nullptr) return {};
    // The client area's corner is reported, not the frame's. SetPosition takes the same corner, so
    // passing this result to PlaceWindow leaves the window where it is.
    POINT corner{0, 0};
    ::ClientToScreen(n.handle, &corner);
    return {static_cast<float>(corner.x), static_cast<float>(corner.y)};
}

void PlaceWindow(int x, int y) {
    if (n.handle != nullptr) SetPosition(TheWindow(), x, y);
}

void ResizeWindow(int width, int height) {
    // Stored even when no window is open; the system window is changed only if there is one.
    TheWindow().screenSize = {width, height};
    if (n.handle != nullptr) ResizeClient(TheWindow(), width, height);
}

void SetMinimumWindowSize(int width, int height) {
    WindowState& w = TheWindow();
    if (!StoreMinimumSize(w, width, height)) return;
    // The limit is already stored here. A window that cannot be resized by hand has no need to be
    // asked again, and neither has one without a limit.
    if (n.handle == nullptr || !w.resizable || !HasMinimumSize(w)) return;
    // Moving the window to where it is makes the system ask for the limits again.
    RECT rect{};
    ::GetWindowRect(n.handle, &rect);
    ::MoveWindow(n.handle, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                 TRUE);
}

void Maximize() {
    WindowState& w = TheWindow();
    if (n.handle == nullptr || !w.resizable) return;
    if (::IsWindowVisible(n.handle) != 0) {
        ::ShowWindow(n.handle, SW_SHOWMAXIMIZED);
    } else {
        // A hidden window is maximised by hand so it stays hidden.
        MONITORINFO monitor{};
        monitor.cbSize = sizeof(monitor);
        ::GetMonitorInfoW(::MonitorFromWindow(n.handle, MONITOR_DEFAULTTONEAREST), &monitor);
        RECT rect = monitor.rcWork;
        // WS_MAXIMIZE is set by hand because showing the window as maximised would also make it
        // visible.
        const DWORD style = static_cast<DWORD>(::GetWindowLongW(n.handle, GWL_STYLE)) | WS_MAXIMIZE;
        const DWORD exStyle = static_cast<DWORD>(::GetWindowLongW(n.handle, GWL_EXSTYLE));
        ::SetWindowLongW(n.handle, GWL_STYLE, static_cast<LONG>(style));
        // Growing the work area to the frame pushes the caption off the top, so the rectangle is
        // moved down by the caption height. For a work area of 1920 by 1040, borders of 8 and a
        // caption of 23, the top goes from -31 to -8 and the bottom from 1048 to 1071, which is
        // then cut to 1040.
        if (w.decorated) {
            const win::DpiCalls& calls = win::System();
            if (calls.adjustWindowRectExForDpi != nullptr && calls.getDpiForWindow != nullptr &&
                calls.getSystemMetricsForDpi != nullptr) {
                const UINT dpi = calls.getDpiForWindow(n.handle);
                calls.adjustWindowRectExForDpi(&rect, style, FALSE, exStyle, dpi);
                ::OffsetRect(&rect, 0, calls.getSystemMetricsForDpi(SM_CYCAPTION, dpi));
            } else {
                ::AdjustWindowRectEx(&rect, style, FALSE, exStyle);
                ::OffsetRect(&rect, 0, ::GetSystemMetrics(SM_CYCAPTION));
            }
            rect.bottom = std::min(rect.bottom, monitor.rcWork.bottom);
        }
        ::SetWindowPos(n.handle, HWND_TOP, rect.left, rect.top, rect.right - rect.left,
                       rect.bottom - rect.top, SWP_NOACTIVATE | SWP_NOZORDER | SWP_FRAMECHANGED);
    }
    // Set for the shown and the hidden case alike, so the flag word does not depend on how the
    // window was maximised.
    w.flags |= window_flag::Maximized;
}

void Minimize() {
    if (n.handle != nullptr) ::ShowWindow(n.handle, SW_MINIMIZE);
}

void Restore() {
    WindowState& w = TheWindow();
    if (n.handle == nullptr || !w.resizable) return;
    ::ShowWindow(n.handle, SW_RESTORE);
    w.flags &= ~(window_flag::Minimized | window_flag::Maximized);
}

namespace {

HICON MakeIcon(const unsigned char* rgba, int width, int height) {
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof(header);
    header.bV5Width = width;
    // A negative height means the rows run from top to bottom, the same order as the copy loop
    // writes them in.
    header.bV5Height = -height;
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    // The masks put blue in the lowest byte of each 32-bit pixel, so in memory the order is blue,
    // green, red, alpha.
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    HDC screen = ::GetDC(nullptr);
    HBITMAP color = ::CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header),
                                       DIB_RGB_COLORS, &bits, nullptr, 0);
    ::ReleaseDC(nullptr, screen);
    // One path for both ways to fail; a bitmap that was made without giving access to its pixels
    // is deleted before returning.
    if (color == nullptr || bits == nullptr) {
        if (color != nullptr) ::DeleteObject(color);
        LogMessage(LogLevel::Warning, "WINDOW: Failed to create RGBA bitmap");
        return nullptr;
    }
    // An icon needs a mask bitmap even when its colour bitmap has an alpha channel.
    HBITMAP mask = ::CreateBitmap(width, height, 1, 1, nullptr);
    if (mask == nullptr) {
        LogMessage(LogLevel::Warning, "WINDOW: Failed to create mask bitmap");
        ::DeleteObject(color);
        return nullptr;
    }
    auto* out = static_cast<unsigned char*>(bits);
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    for (std::size_t i = 0; i < pixels; ++i) {
        // Red and blue change places, green and alpha stay: 10, 20, 30, 255 is stored as 30, 20,
        // 10, 255.
        out[i * 4 + 0] = rgba[i * 4 + 2];
        out[i * 4 + 1] = rgba[i * 4 + 1];
        out[i * 4 + 2] = rgba[i * 4 + 0];
        out[i * 4 + 3] = rgba[i * 4 + 3];
    }
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmMask = mask;
    info.hbmColor = color;
    // The icon gets its own copies of both bitmaps, so they are deleted here whether or not it
    // worked. The caller owns the icon and must destroy it.
    HICON icon = ::CreateIconIndirect(&info);
    ::DeleteObject(color);
    ::DeleteObject(mask);
    if (icon == nullptr) LogMessage(LogLevel::Warning, "WINDOW: Failed to create icon");
    return icon;
}

}  // namespace

void SetIcon(const unsigned char* rgba, int width, int height) {
    if (n.handle == nullptr) return;
    HICON big = nullptr;
    HICON little = nullptr;
    // Tells icons made here from those of the window class, which must never be destroyed by this
    // code.
    bool owned = false;
    // A size no icon can have is refused before any memory is sized by it.
    if (rgba != nullptr && width > 0 && height > 0 && width <= 4096 && height <= 4096) {
        // Two separate icons are made from the same pixels, because the large and the small one
        // are destroyed one by one.
        big = MakeIcon(rgba, width, height);
        little = MakeIcon(rgba, width, height);
        owned = true;
    } else if (rgba == nullptr) {
        // A null image means going back to the icons the class was registered with.
        big = reinterpret_cast<HICON>(::GetClassLongPtrW(n.handle, GCLP_HICON));
        little = reinterpret_cast<HICON>(::GetClassLongPtrW(n.handle, GCLP_HICONSM));
    } else {
        return;
    }
    ::SendMessageW(n.handle, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
    ::SendMessageW(n.handle, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(little));
    // The old icons are destroyed after the window has been given the new ones, so it never refers
    // to a destroyed icon.
    if (n.bigIcon != nullptr) ::DestroyIcon(n.bigIcon);
    if (n.smallIcon != nullptr) ::DestroyIcon(n.smallIcon);
    n.bigIcon = owned ? big : nullptr;
    n.smallIcon = owned ? little : nullptr;
}

}  // namespace quorin::core::platform
