// The maps and partitioned worlds of one folder, as the maps dialog lists
// them: each read whole so the list shows their own names, and only from a
// regular file, so no FIFO among them holds the dialog.

#include <algorithm>
#include <system_error>

#include "core/foundation/path_text.h"
#include "core/foundation/regular_file.h"
#include "core/partition/world_manifest.h"
#include "core/scene/scene_file.h"
#include "studio/editor_state.h"

namespace quorin::editor {

namespace fs = std::filesystem;

// The world store reads its manifest up to this size; a larger one is no
// world it would open.
constexpr std::uint64_t kWorldManifestSizeLimit = 16 * 1024 * 1024;

std::vector<EditorFiles::MapFile> EditorFiles::ListMaps(const fs::path& folder) const {
    std::vector<MapFile> list;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return list;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const fs::directory_entry& entry = *it;
        const fs::path& path = entry.path();
        const std::string extension = core::Utf8Of(path.extension());
        std::error_code typeError;
        if (extension == ".scene" && entry.is_regular_file(typeError)) {
            core::Scene scene;
            const core::MapFileState state = core::LoadMapFile(path, scene).state;
            const bool valid = state == core::MapFileState::Loaded;
            // A file that was not read is not known to be broken.
            const char* why =
                state == core::MapFileState::Unreadable ? " (não pôde ser lido)" : " (inválido)";
            list.push_back({path, valid ? scene.name : core::Utf8Of(path.filename()) + why, valid});
        } else if (extension == ".qrnworld" && entry.is_directory(typeError)) {
            core::partition::WorldManifest manifest;
            std::string error;
            // Never a plain stream: a FIFO in the manifest's place would hold
            // the dialog until something wrote into it.
            const core::FileRead read =
                core::ReadRegularFile(path / "world.qrnworld", kWorldManifestSizeLimit);
            const bool valid =
                read.Ok() && core::partition::ReadManifestText(read.bytes, manifest, error);
            std::string label = core::Utf8Of(path.filename()) + " (mundo inválido)";
            if (valid) {
                const auto& e = manifest.extent;
                label = manifest.name + " (mundo, " +
                        std::to_string(static_cast<long long>(e[2]) - e[0] + 1) + " x " +
                        std::to_string(static_cast<long long>(e[3]) - e[1] + 1) + " células)";
            }
            list.push_back({path, std::move(label), valid});
        }
    }
    std::sort(list.begin(), list.end(),
              [](const MapFile& a, const MapFile& b) { return a.path < b.path; });
    return list;
}

}  // namespace quorin::editor
