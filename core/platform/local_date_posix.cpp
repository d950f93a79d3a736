#include <ctime>

#include "core/platform/local_date.h"

namespace quorin::core::platform {

std::string LocalDateText() {
    const std::time_t now = std::time(nullptr);
    if (now == static_cast<std::time_t>(-1)) return {};
    std::tm local{};
    if (::localtime_r(&now, &local) == nullptr) return {};
    char text[32];
    const std::size_t n = std::strftime(text, sizeof(text), "%Y-%m-%d", &local);
    return std::string(text, n);
}

}  // namespace quorin::core::platform
