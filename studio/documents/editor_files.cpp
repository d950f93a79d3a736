// The editor's text files and new map files.

#include <system_error>

#include "core/foundation/durable_write.h"
#include "core/foundation/regular_file.h"
#include "core/platform/file_pickers.h"
#include "core/platform/log.h"
#include "core/platform/window.h"
#include "core/scene/scene_file.h"
#include "studio/editor_state.h"

namespace quorin::editor {

namespace fs = std::filesystem;

// `text` is assigned only on success. `refusal`, if given, is emptied first and filled only when
// the file is not regular or exceeds the limit; other failures return Unreadable without a reason.
EditorFiles::TextReadResult EditorFiles::ReadText(const fs::path& path, std::uint64_t limit,
                                                  std::string& text, std::string* refusal) const {
    if (refusal != nullptr) refusal->clear();
    core::FileRead read = core::ReadRegularFile(path, limit);
    switch (read.state) {
        case core::FileReadState::Read:
            text = std::move(read.bytes);
            return TextReadResult::Read;
        case core::FileReadState::Missing:
            return TextReadResult::Missing;
        case core::FileReadState::NotRegular:
        case core::FileReadState::TooLarge: {
            const std::string why = core::FileReadRefusal(path, read.state, limit);
            core::platform::LogMessage(core::platform::LogLevel::Warning, "EDITOR: %s",
                                       why.c_str());
            if (refusal != nullptr) *refusal = why;
            return TextReadResult::Unreadable;
        }
        default:
            return TextReadResult::Unreadable;
    }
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
    // The comma operator runs create_directories and then tests ec, so an existing folder passes.
    // An anchor without a folder part, such as "mundo.scene", is refused.
    if (folder.empty() || (fs::create_directories(folder, ec), ec)) {
        error = "Não foi possível criar a pasta de mapas.";
        return false;
    }
    for (int n = 1; n <= 99999; ++n) {
        const fs::path candidate = folder / ("mapa_" + std::to_string(n) + ".scene");
        // symlink_status does not follow links, so even a link with a missing target counts as a
        // taken name.
        const fs::file_status status = fs::symlink_status(candidate, ec);
        // A free name may also set ec, so an error counts only when the type is not not_found.
        if (ec && status.type() != fs::file_type::not_found) {
            error = "Não foi possível consultar a pasta de mapas.";
            return false;
        }
        if (fs::exists(status)) continue;
        // A failed write ends the search, since the next 99,998 names would probably meet the same
        // obstacle.
        if (!core::SaveScene(candidate, scene)) break;
        created = candidate;
        return true;
    }
    error = "Falha ao criar o mapa. O mapa atual foi preservado.";
    return false;
}

}  // namespace quorin::editor
