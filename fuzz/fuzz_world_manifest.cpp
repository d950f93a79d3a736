// The world manifest reader on arbitrary bytes: it must never crash, and every
// manifest it accepts must be valid and read back the same after writing.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/partition/cell_key.h"
#include "core/partition/world_manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorin::core::partition;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CellKey key;
    if (ParseCellName(text, key) && CellName(key) != text) std::abort();

    WorldManifest m;
    std::string error;
    if (!ReadManifestText(text, m, error)) {
        if (error.rfind("manifesto invalido: ", 0) != 0) std::abort();
        return 0;
    }
    if (!m.Problem().empty()) std::abort();
    WorldManifest back;
    if (!ReadManifestText(ManifestText(m), back, error) || !(back == m)) std::abort();
    return 0;
}
