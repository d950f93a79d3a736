// The maps and partitioned worlds of one folder, as the maps dialog lists
// them: each read whole so the list shows their own names.

#include <algorithm>
#include <fstream>
#include <system_error>

#include "core/foundation/path_text.h"
#include "core/partition/world_manifest.h"
#include "core/scene/scene_file.h"
#include "studio/editor_state.h"

namespace quorin::editor {

namespace fs = std::filesystem;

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
            const bool valid = core::LoadScene(path, scene);
            list.push_back(
                {path, valid ? scene.name : core::Utf8Of(path.filename()) + " (inválido)", valid});
        } else if (extension == ".qrnworld" && entry.is_directory(typeError)) {
            core::partition::WorldManifest manifest;
            std::string error;
            std::ifstream in(path / "world.qrnworld", std::ios::binary);
            const bool valid = in && core::partition::ReadManifest(in, manifest, error);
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
