// Monitors and DPI over SDL, which lists the primary display first.

#include <vector>

#include "core/platform/monitors.h"
#include "core/platform/window.h"
#include "core/platform/window_sdl.h"
#include "core/platform/window_state.h"

namespace quorin::core::platform {

int MonitorCount() {
    if (!TheWindow().initialised) return 0;
    const int count = SDL_GetNumVideoDisplays();
    return count > 0 ? count : 0;
}

int CurrentMonitor() {
    const int count = MonitorCount();
    if (count == 0 || sdl::Window() == nullptr) return 0;
    std::vector<MonitorRect> areas(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        SDL_Rect bounds{};
        MonitorRect& area = areas[static_cast<std::size_t>(i)];
        area.readable = SDL_GetDisplayBounds(i, &bounds) == 0;
        area.x = bounds.x;
        area.y = bounds.y;
        area.width = bounds.w;
        area.height = bounds.h;
    }
    const Vector2 corner = WindowPosition();
    const WindowState& w = TheWindow();
    const int x = static_cast<int>(corner.x) + w.screenSize.width / 2;
    const int y = static_cast<int>(corner.y) + w.screenSize.height / 2;
    return NearestMonitor(areas, x, y);
}

Vector2 MonitorPosition(int index) {
    if (index < 0 || index >= MonitorCount()) return {};
    SDL_Rect bounds{};
    if (SDL_GetDisplayBounds(index, &bounds) != 0) return {};
    return {static_cast<float>(bounds.x), static_cast<float>(bounds.y)};
}

int MonitorWidth(int index) {
    if (index < 0 || index >= MonitorCount()) return 0;
    SDL_DisplayMode mode{};
    return SDL_GetCurrentDisplayMode(index, &mode) == 0 ? mode.w : 0;
}

int MonitorHeight(int index) {
    if (index < 0 || index >= MonitorCount()) return 0;
    SDL_DisplayMode mode{};
    return SDL_GetCurrentDisplayMode(index, &mode) == 0 ? mode.h : 0;
}

Vector2 DpiScale() {
    SDL_Window* window = sdl::Window();
    if (window == nullptr) return {};
    // Asked every frame, and on some displays each answer costs a round of
    // SDL's error formatting; a display change shows within half a second.
    static Uint32 askedFor = 0;  // window ids are never reused
    static Uint64 askedAt = 0;
    static Vector2 answer{1.0f, 1.0f};
    const Uint32 id = SDL_GetWindowID(window);
    const Uint64 now = SDL_GetTicks64();
    if (id == askedFor && now - askedAt < 500) return answer;
    askedFor = id;
    askedAt = now;
    const int display = SDL_GetWindowDisplayIndex(window);
    float horizontal = 0.0f, vertical = 0.0f;
    // Virtual and some remote displays cannot tell their DPI; they are drawn
    // at one pixel per pixel, and a scale of 0 would size everything to 0.
    if (display < 0 || SDL_GetDisplayDPI(display, nullptr, &horizontal, &vertical) != 0 ||
        !(horizontal > 0.0f) || !(vertical > 0.0f)) {
        answer = {1.0f, 1.0f};
    } else {
        answer = {horizontal / 96.0f, vertical / 96.0f};
    }
    return answer;
}

bool MonitorArea(void* nativeWindow, bool workArea, int* x, int* y, int* width, int* height) {
    if (nativeWindow == nullptr || x == nullptr || y == nullptr || width == nullptr ||
        height == nullptr) {
        return false;
    }
    // SDL already answers with the display that holds most of the window.
    const int display = SDL_GetWindowDisplayIndex(static_cast<SDL_Window*>(nativeWindow));
    if (display < 0) return false;
    SDL_Rect bounds{};
    const int status = workArea ? SDL_GetDisplayUsableBounds(display, &bounds)
                                : SDL_GetDisplayBounds(display, &bounds);
    if (status != 0) return false;
    *x = bounds.x;
    *y = bounds.y;
    *width = bounds.w;
    *height = bounds.h;
    return true;
}

}  // namespace quorin::core::platform
