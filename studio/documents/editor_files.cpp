// The editor's text files and new map files.

#include <fstream>
#include <iterator>
#include <system_error>

#include "core/foundation/durable_write.h"
#include "core/platform/file_pickers.h"
#include "core/platform/window.h"
#include "core/scene/scene_file.h"
#include "studio/editor_state.h"

namespace quorin::editor {

namespace fs = std::filesystem;

EditorFiles::TextReadResult EditorFiles::ReadText(const fs::path& path, std::string& text) const {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec || !fs::exists(status)) return TextReadResult::Missing;
    std::ifstream in(path, std::ios::binary);
    // A folder opens as a stream on some systems; it is no text file.
    if (!in || fs::is_directory(status)) return TextReadResult::Unreadable;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return TextReadResult::Unreadable;
    text = std::move(bytes);
    return TextReadResult::Read;
}

bool EditorFiles::WriteText(const fs::path& path, const std::string& text,
                            std::string& error) const {
    return core::WriteFileReplacing(path, text, error);
}

fs::path EditorFiles::PickSceneDestination(const fs::path& suggested, std::string& error) const {
    return core::PickSceneDestination(core::platform::NativeHandle(), suggested, error);
}

bool EditorFiles::CreateMap(const fs::path& anchor, const core::Scene& scene, fs::path& created,
                            std::string& error) const {
    const fs::path folder = anchor.parent_path();
    std::error_code ec;
    if (folder.empty() || (fs::create_directories(folder, ec), ec)) {
        error = "Não foi possível criar a pasta de mapas.";
        return false;
    }
    for (int n = 1; n <= 99999; ++n) {
        const fs::path candidate = folder / ("mapa_" + std::to_string(n) + ".scene");
        const fs::file_status status = fs::symlink_status(candidate, ec);
        if (ec && status.type() != fs::file_type::not_found) {
            error = "Não foi possível consultar a pasta de mapas.";
            return false;
        }
        if (fs::exists(status)) continue;
        if (!core::SaveScene(candidate, scene)) break;
        created = candidate;
        return true;
    }
    error = "Falha ao criar o mapa. O mapa atual foi preservado.";
    return false;
}

}  // namespace quorin::editor
