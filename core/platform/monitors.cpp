#include "core/platform/monitors.h"

#include <cstdint>

#include "core/platform/window.h"

namespace quorin::core::platform {

int NearestMonitor(std::span<const MonitorRect> areas, int x, int y) {
    int best = 0;
    std::int64_t bestDistance = -1;
    for (std::size_t i = 0; i < areas.size(); ++i) {
        const MonitorRect& area = areas[i];
        if (!area.readable) continue;
        const std::int64_t left = area.x;
        const std::int64_t top = area.y;
        const std::int64_t right = left + area.width - 1;
        const std::int64_t bottom = top + area.height - 1;
        if (x >= left && x <= right && y >= top && y <= bottom) return static_cast<int>(i);
        const std::int64_t dx = x < left ? left - x : (x > right ? x - right : 0);
        const std::int64_t dy = y < top ? top - y : (y > bottom ? y - bottom : 0);
        const std::int64_t distance = dx * dx + dy * dy;
        if (bestDistance < 0 || distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<int>(i);
        }
    }
    return best;
}

int ScreenPixelWidth() {
    return static_cast<int>(static_cast<float>(ScreenWidth()) * DpiScale().x);
}

int ScreenPixelHeight() {
    return static_cast<int>(static_cast<float>(ScreenHeight()) * DpiScale().y);
}

}  // namespace quorin::core::platform
