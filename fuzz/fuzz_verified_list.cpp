// The verified-packages list reader on arbitrary text: it must never fail,
// and every entry it keeps has a key that fits on one line.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/foundation/asset_bundle_storage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto entries = quorin::core::ParseVerifiedPackages(text);
    for (const auto& [key, entry] : entries) {
        (void)entry;
        if (key.empty() || key.find('\n') != std::string_view::npos) std::abort();
    }
    return 0;
}
