// Reads arbitrary bytes as the asset studio's command line (arguments split at
// zero bytes and line feeds) and as its settings file
// "editor-de-assets.settings". Options must settle inside their limits; the
// settings must keep one line per key and read back to themselves once
// written.

#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "asset_pipeline/asset_library.h"
#include "asset_studio/asset_library_controller.h"
#include "asset_studio/studio_options.h"

namespace fs = std::filesystem;
using namespace quorin::editor;

namespace {

const fs::path& Root() {
    static const fs::path root = [] {
        const fs::path r =
            fs::temp_directory_path() / ("quorin-fuzz-estudio-" + std::to_string(::getpid()));
        fs::create_directories(r / "assets" / "biblioteca");
        return r;
    }();
    return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    std::vector<std::string> args(1);
    for (char c : bytes) {
        if (c == '\0' || c == '\n') {
            args.emplace_back();
        } else {
            args.back() += c;
        }
    }
    const AssetStudioOptions o = ParseAssetStudioOptions(args);
    if (!std::isfinite(o.uiScale) || (o.uiScale != 0.0f && (o.uiScale < 0.5f || o.uiScale > 4.0f)))
        std::abort();
    if (!std::isfinite(o.measure) || (o.measure != 0.0 && o.measure < 0.5)) std::abort();
    if (o.width < 1 || o.height < 1) std::abort();
    if (o.hasCentre && (!std::isfinite(o.centreX) || !std::isfinite(o.centreY))) std::abort();

    quorin::core::AssetLibrary library;
    AssetLibraryController controller(library);
    controller.paths.root = Root();
    {
        std::ofstream out(controller.SettingsPath(), std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    controller.LoadSettings();
    std::set<std::string> keys;
    for (const auto& [key, line] : controller.preferences) {
        if (key.empty() || !keys.insert(key).second || line.find('\n') != std::string::npos)
            std::abort();
    }
    std::string error;
    if (!controller.WriteSettings(error)) return 0;
    // Each read drops one carriage return ending a line (a CR LF file reads
    // like LF), so only texts without them must read back unchanged.
    if (bytes.find('\r') != std::string::npos) return 0;
    const auto first = controller.preferences;
    controller.LoadSettings();
    if (controller.preferences != first) std::abort();
    return 0;
}
