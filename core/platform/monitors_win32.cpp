// Monitors and DPI over the display-device enumeration: one entry per active
// display of every adapter attached to the desktop, the primary one first.

#include <windows.h>

#include <string>
#include <vector>

#include "core/platform/monitors.h"
#include "core/platform/window.h"
#include "core/platform/window_state.h"
#include "core/platform/window_win32.h"

namespace quorin::core::platform {

namespace {

struct MonitorEntry {
    std::wstring adapterName;  // the name its display modes are read under
    HMONITOR monitor = nullptr;
};

std::vector<MonitorEntry> monitors;

struct MatchSearch {
    const std::wstring* name = nullptr;
    HMONITOR found = nullptr;
};

BOOL CALLBACK MatchMonitor(HMONITOR monitor, HDC, RECT*, LPARAM data) {
    auto* search = reinterpret_cast<MatchSearch*>(data);
    MONITORINFOEXW info{};
    info.cbSize = sizeof(info);
    if (::GetMonitorInfoW(monitor, &info) != 0 && *search->name == info.szDevice)
        search->found = monitor;
    return TRUE;
}

MonitorEntry MakeEntry(const WCHAR* adapterName) {
    MonitorEntry entry;
    entry.adapterName = adapterName;
    DEVMODEW mode{};
    mode.dmSize = sizeof(mode);
    if (::EnumDisplaySettingsW(adapterName, ENUM_CURRENT_SETTINGS, &mode) != 0) {
        const RECT area{mode.dmPosition.x, mode.dmPosition.y,
                        mode.dmPosition.x + static_cast<LONG>(mode.dmPelsWidth),
                        mode.dmPosition.y + static_cast<LONG>(mode.dmPelsHeight)};
        MatchSearch search{&entry.adapterName, nullptr};
        ::EnumDisplayMonitors(nullptr, &area, MatchMonitor, reinterpret_cast<LPARAM>(&search));
        entry.monitor = search.found;
    }
    return entry;
}

// The entry's current mode; with `rotated` its position as the desktop has it.
bool ReadMode(int index, DEVMODEW& mode, bool rotated) {
    if (index < 0 || index >= MonitorCount()) return false;
    mode = DEVMODEW{};
    mode.dmSize = sizeof(mode);
    const WCHAR* name = monitors[static_cast<std::size_t>(index)].adapterName.c_str();
    if (rotated)
        return ::EnumDisplaySettingsExW(name, ENUM_CURRENT_SETTINGS, &mode, EDS_ROTATEDMODE) != 0;
    return ::EnumDisplaySettingsW(name, ENUM_CURRENT_SETTINGS, &mode) != 0;
}

}  // namespace

namespace win {

void PollMonitors() {
    std::vector<MonitorEntry> found;
    bool primaryAdded = false;
    for (DWORD adapterIndex = 0;; ++adapterIndex) {
        DISPLAY_DEVICEW adapter{};
        adapter.cb = sizeof(adapter);
        if (::EnumDisplayDevicesW(nullptr, adapterIndex, &adapter, 0) == 0) break;
        if ((adapter.StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP) == 0) continue;
        const bool primary = (adapter.StateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE) != 0;
        auto add = [&] {
            MonitorEntry entry = MakeEntry(adapter.DeviceName);
            if (primary && !primaryAdded) {
                found.insert(found.begin(), std::move(entry));
                primaryAdded = true;
            } else {
                found.push_back(std::move(entry));
            }
        };
        bool anyDisplay = false;
        for (DWORD displayIndex = 0;; ++displayIndex) {
            DISPLAY_DEVICEW display{};
            display.cb = sizeof(display);
            if (::EnumDisplayDevicesW(adapter.DeviceName, displayIndex, &display, 0) == 0) break;
            anyDisplay = true;
            if ((display.StateFlags & DISPLAY_DEVICE_ACTIVE) != 0) add();
        }
        if (!anyDisplay) add();
    }
    monitors = std::move(found);
}

void FreeMonitors() { std::vector<MonitorEntry>().swap(monitors); }

}  // namespace win

int MonitorCount() { return static_cast<int>(monitors.size()); }

int CurrentMonitor() {
    const int count = MonitorCount();
    if (count == 0 || win::Window() == nullptr) return 0;
    std::vector<MonitorRect> areas(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        MonitorRect& area = areas[static_cast<std::size_t>(i)];
        DEVMODEW position{};
        DEVMODEW mode{};
        ReadMode(i, position, true);
        area.readable = ReadMode(i, mode, false);
        area.x = position.dmPosition.x;
        area.y = position.dmPosition.y;
        area.width = static_cast<int>(mode.dmPelsWidth);
        area.height = static_cast<int>(mode.dmPelsHeight);
    }
    const Vector2 corner = WindowPosition();
    const WindowState& w = TheWindow();
    const int x = static_cast<int>(corner.x) + w.screenSize.width / 2;
    const int y = static_cast<int>(corner.y) + w.screenSize.height / 2;
    return NearestMonitor(areas, x, y);
}

Vector2 MonitorPosition(int index) {
    DEVMODEW mode{};
    if (!ReadMode(index, mode, true)) return {};
    return {static_cast<float>(mode.dmPosition.x), static_cast<float>(mode.dmPosition.y)};
}

int MonitorWidth(int index) {
    DEVMODEW mode{};
    return ReadMode(index, mode, false) ? static_cast<int>(mode.dmPelsWidth) : 0;
}

int MonitorHeight(int index) {
    DEVMODEW mode{};
    return ReadMode(index, mode, false) ? static_cast<int>(mode.dmPelsHeight) : 0;
}

Vector2 DpiScale() {
    HWND window = win::Window();
    if (window == nullptr) return {};
    HMONITOR monitor = ::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
    UINT horizontal = 0, vertical = 0;
    const win::DpiCalls& calls = win::System();
    if (calls.getDpiForMonitor != nullptr) {
        // MDT_EFFECTIVE_DPI
        if (FAILED(calls.getDpiForMonitor(monitor, 0, &horizontal, &vertical))) return {};
    } else {
        HDC screen = ::GetDC(nullptr);
        horizontal = static_cast<UINT>(::GetDeviceCaps(screen, LOGPIXELSX));
        vertical = static_cast<UINT>(::GetDeviceCaps(screen, LOGPIXELSY));
        ::ReleaseDC(nullptr, screen);
    }
    return {static_cast<float>(horizontal) / 96.0f, static_cast<float>(vertical) / 96.0f};
}

bool MonitorArea(void* nativeWindow, bool workArea, int* x, int* y, int* width, int* height) {
    if (nativeWindow == nullptr || x == nullptr || y == nullptr || width == nullptr ||
        height == nullptr) {
        return false;
    }
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    HMONITOR monitor =
        ::MonitorFromWindow(static_cast<HWND>(nativeWindow), MONITOR_DEFAULTTONEAREST);
    if (monitor == nullptr || ::GetMonitorInfoW(monitor, &info) == 0) return false;
    const RECT& area = workArea ? info.rcWork : info.rcMonitor;
    *x = area.left;
    *y = area.top;
    *width = area.right - area.left;
    *height = area.bottom - area.top;
    return true;
}

}  // namespace quorin::core::platform
