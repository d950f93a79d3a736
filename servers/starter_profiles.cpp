/*
 * Builds the short JSON text of a new server profile and puts it on disk without replacing a
 * profile that exists. The name and the project folder are checked before anything is created;
 * then the folder is made, the file name is claimed with an empty file, and the durable write
 * fills it. That order matters: the claim settles a race with another program, and it also tells
 * the clean-up after a failed write that the empty file may be removed. Each failure comes back as
 * a code with its subject and a message for the person.
 */
#include "servers/starter_profiles.h"

#include <charconv>
#include <cstdio>
#include <system_error>

#include "core/foundation/durable_write.h"
#include "core/foundation/path_text.h"
#include "core/foundation/plain_text.h"
#include "core/platform/paths.h"
#include "servers/profile_service.h"
#include "servers/system_error_text.h"

namespace quorin::server_tools {
namespace {

core::Error ProfileFailure(core::ErrorCode code, std::string subject, std::string message) {
    return core::Error{code, std::move(subject), std::move(message)};
}

}  // namespace

// The JSON is put together by hand and nothing is escaped, so a value added here must need no
// escaping. The numbers and endpoints come from the defaults of `kind`.
std::string StarterProfileText(server::ServerProfile kind) {
    const server::ServerConfig defaults = server::DefaultServerConfig(kind);
    std::string text = "{\n";
    text += "  \"schema_version\": 1,\n";
    text += "  \"perfil\": \"" + server::ProfileName(kind) + "\",\n";
    // Relative to the profile's own folder: from "<project>/servidores" the ".." leads back to the
    // project, so the project can be moved as a whole.
    text += "  \"projeto\": \"..\",\n";
    text += "  \"jogadores_max\": " + core::DecimalText(defaults.MaxPlayers) + ",\n";
    text += "  \"tick_hz\": " + core::DecimalText(defaults.TickHz) + ",\n";
    text += "  \"snapshot_hz\": " + core::DecimalText(defaults.SnapshotHz) + ",\n";
    text += "  \"bind_endpoint\": \"" + defaults.Bind.Text() + "\",\n";
    // The last field has no comma after it; a field added below needs one here.
    text += "  \"admin_endpoint\": \"" + defaults.Admin.Text() + "\"\n";
    text += "}\n";
    return text;
}

core::Error CreateProfile(const std::filesystem::path& project, const std::string& name,
                          server::ServerProfile kind, std::filesystem::path& file) {
    // Tested ahead of the general name rule so that this name gets its own explanation.
    if (name == kReservedProfileName) {
        return ProfileFailure(5, name,
                              "o nome \"destinos\" e reservado: destinos.json guarda a lista de "
                              "servidores remotos; escolha outro nome para o perfil");
    }
    // Must come before the name is joined to a path below: the accepted characters include no dot
    // and no separator, so the file stays directly in the profiles folder.
    if (!ValidProfileName(name)) {
        return ProfileFailure(
            5, name,
            "o nome do perfil usa letras minusculas, digitos, - e _ (ate 64): \"" + name + "\"");
    }
    std::error_code ec;
    // With the error code, a missing file does not throw; it is simply not a regular file and ends
    // in the refusal.
    if (!std::filesystem::is_regular_file(
            std::filesystem::status(project / "projeto.quorin", ec))) {
        return ProfileFailure(1, core::Utf8Of(project),
                              "nao e uma pasta de projeto: falta projeto.quorin");
    }
    const std::filesystem::path target = ProfilesFolder(project) / (name + ".json");
    // Set before the steps that can still fail, so the caller also has the path when the profile
    // already exists.
    file = target;
    ec.clear();
    // symlink_status does not follow a link, so even a link that leads nowhere counts as a name
    // already taken.
    const std::filesystem::file_status existing = std::filesystem::symlink_status(target, ec);
    if (!ec && std::filesystem::exists(existing)) {
        return ProfileFailure(9, core::Utf8Of(target),
                              "o perfil " + name + " ja existe; ele nao e sobrescrito");
    }
    const std::string text = StarterProfileText(kind);
    const std::filesystem::path folder = target.parent_path();
    ec.clear();
    // Makes missing parents too, and a folder that already exists is no error.
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        return ProfileFailure(2, core::Utf8Of(folder),
                              "a pasta dos perfis nao pode ser criada: " + SystemErrorText(ec));
    }
    // Claim the name with an exclusive creation first: a profile that another
    // program made since the check above is kept, never replaced.
    const std::string narrow = core::platform::NarrowPath(target);
    // The "x" makes fopen fail when the file exists, so looking and creating are one step.
    std::FILE* claim = narrow.empty() ? nullptr : std::fopen(narrow.c_str(), "wx");
    // No claim has two meanings: the name was taken in the meantime, which ends here with code 9,
    // or the file could not be opened this way, and then the durable write below tries and reports
    // its own result.
    if (claim == nullptr) {
        ec.clear();
        if (std::filesystem::exists(std::filesystem::symlink_status(target, ec))) {
            return ProfileFailure(9, core::Utf8Of(target),
                                  "o perfil " + name + " ja existe; ele nao e sobrescrito");
        }
    } else {
        std::fclose(claim);
    }
    const core::WriteResult written =
        core::WriteFileDurably(target, text, core::FileEncoding::Text);
    if (written.code != 0 && claim != nullptr) {
        // An empty file is still our claim (the starter text is never empty):
        // the write did not replace it, so no broken profile is left behind.
        ec.clear();
        // file_size reports a failure through `ec`, so both tests are needed. A file that holds
        // bytes is left alone, and a failed removal is not reported: the caller gets the write's
        // error.
        if (std::filesystem::file_size(target, ec) == 0 && !ec) std::filesystem::remove(target, ec);
    }
    return core::Error{written.code, written.path, written.message};
}

}  // namespace quorin::server_tools
