// Arbitrary bytes imported as a heightmap file over a small terrain: a refusal
// names its reason and leaves the terrain untouched; an import keeps every
// height finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "asset_pipeline/heightmap_file.h"
#include "core/platform/log.h"

namespace {

// Each run writes its input to one scratch file, made once per process under a random folder name,
// and imports it over a new 16x16 terrain of known heights. A refusal is checked through the
// message, the terrain's revision and its first height; an import is checked height by height.
std::filesystem::path ScratchFile() {
    std::random_device random;
    const auto folder = std::filesystem::temp_directory_path() /
                        ("quorin-fuzz-heightmap-" + std::to_string(random()));
    std::filesystem::create_directories(folder);
    return folder / "relevo.png";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        quorin::core::platform::SetLogThreshold(quorin::core::platform::LogLevel::Error);
        return true;
    }();
    (void)quiet;
    static const std::filesystem::path file = ScratchFile();
    if (size > (1u << 20)) return 0;
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        // A run whose scratch file could not be written is dropped, since it would not be testing
        // this input.
        if (!out) return 0;
    }
    quorin::core::Terrain terrain;
    if (!terrain.SetResolution(16)) std::abort();
    // A flat 3.0 in all 256 cells gives the refusal check a known value to look for.
    terrain.heights = quorin::core::SharedGrid<float>(std::vector<float>(16 * 16, 3.0f));
    // Taken after the setup, so a later difference can only come from the import.
    const auto revision = terrain.revision;
    std::string error;
    if (!quorin::core::ImportHeightmap(file, terrain, -2.0f, 9.0f, error)) {
        if (error.empty() || terrain.revision != revision || terrain.heights[0] != 3.0f) {
            std::abort();
        }
        return 0;
    }
    for (const float h : terrain.heights) {
        if (!std::isfinite(h)) std::abort();
    }
    return 0;
}
