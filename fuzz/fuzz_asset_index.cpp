// Arbitrary bytes read as the library's index cache: whatever reads is written
// again in a form that reads back to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "asset_pipeline/asset_index.h"

namespace {

std::string Rewritten(const std::string& text) {
    quorin::core::AssetIndexMap index;
    quorin::core::AssetBoundsMap bounds;
    std::istringstream in(text);
    quorin::core::ReadAssetIndex(in, index, bounds);
    return quorin::core::AssetIndexText(index, bounds);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 16)) return 0;
    const std::string once = Rewritten(std::string(reinterpret_cast<const char*>(data), size));
    if (Rewritten(once) != once) std::abort();
    return 0;
}
