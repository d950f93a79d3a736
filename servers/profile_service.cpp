#include "servers/profile_service.h"

#include <algorithm>
#include <system_error>

#include "core/foundation/path_text.h"

namespace quorin::server_tools {
namespace {

bool RegularFile(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(std::filesystem::status(path, ec));
}

// A FIFO, a socket or a device, after following links: something that is
// there and is neither a file nor a folder.
bool NoFileNorFolder(const std::filesystem::path& path) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    return !ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
           !std::filesystem::is_directory(status);
}

// The file name as UTF-16 code units, so the list has the same order on every
// system. Bytes that are not valid UTF-8 stand for themselves.
std::u16string SortKey(const std::filesystem::path& name) {
    const std::string bytes = core::Utf8Of(name);
    std::u16string key;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
        char32_t code = extra == 3 ? lead & 0x07u : extra == 2 ? lead & 0x0Fu : lead & 0x1Fu;
        bool valid = lead < 0x80 || (lead >= 0xC2 && lead <= 0xF4 && i + extra < bytes.size());
        for (int k = 1; valid && k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3Fu);
        }
        if (lead < 0x80) code = lead;
        const char32_t least = extra == 3 ? 0x10000 : extra == 2 ? 0x800 : 0;
        if (!valid || code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            key.push_back(lead);
            ++i;
            continue;
        }
        if (code >= 0x10000) {
            code -= 0x10000;
            key.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            key.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            key.push_back(static_cast<char16_t>(code));
        }
        i += static_cast<std::size_t>(extra) + 1;
    }
    return key;
}

}  // namespace

std::filesystem::path ProfilesFolder(const std::filesystem::path& project) {
    return project / "servidores";
}

bool ValidProfileName(const std::string& name) {
    if (name.empty() || name.size() > 64 || name == kReservedProfileName) return false;
    for (char c : name) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_')) {
            return false;
        }
    }
    return true;
}

ServerProfileFile ValidateProfile(const std::filesystem::path& file) {
    ServerProfileFile result;
    result.File = file;
    result.Name = core::Utf8Of(file.stem());

    // The profile decides the defaults the file is applied over, so it is
    // learnt first from a throw-away application.
    server::ServerConfig probe = server::DefaultServerConfig(server::ServerProfile::Dedicated);
    server::ApplyConfigFile(probe, file);

    result.Config = server::DefaultServerConfig(probe.Profile);
    result.Problems = server::ApplyConfigFile(result.Config, file);
    for (server::ConfigProblem& problem : server::ValidateServerConfig(result.Config)) {
        result.Problems.push_back(std::move(problem));
    }
    if (!result.Config.Project.empty() && !RegularFile(result.Config.Project / "projeto.quorin")) {
        result.Problems.push_back({"projeto", "a pasta " + core::Utf8Of(result.Config.Project) +
                                                  " nao e um projeto (falta projeto.quorin)"});
    }
    return result;
}

std::vector<ServerProfileFile> ListProfiles(const std::filesystem::path& project) {
    const std::filesystem::path folder = ProfilesFolder(project);
    struct Kept {
        std::u16string key;
        std::filesystem::path path;
        // A FIFO, socket or device: never read (reading a FIFO would wait for
        // a writer), but listed with the reason, so the page does not say the
        // folder holds no profile. A folder so named is passed over.
        bool refused = false;
        bool operator<(const Kept& other) const { return key < other.key; }
    };
    std::vector<Kept> kept;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) return {};
    // A walk that fails part-way keeps what it found so far.
    while (it != std::filesystem::directory_iterator()) {
        const std::filesystem::directory_entry& entry = *it;
        std::error_code typeError;
        bool regular = false;
        if (!entry.is_symlink(typeError) && !typeError) {
            regular = entry.is_regular_file(typeError) && !typeError;
        } else {
            regular = RegularFile(entry.path());
        }
        const std::filesystem::path name = entry.path().filename();
        if (name.extension() == ".json" && name != kTargetsFileName) {
            if (regular) {
                kept.push_back({SortKey(name), folder / name, false});
            } else if (NoFileNorFolder(entry.path())) {
                kept.push_back({SortKey(name), folder / name, true});
            }
        }
        it.increment(ec);
        if (ec) break;
    }
    // Names in one folder are distinct, so the order has no ties.
    std::sort(kept.begin(), kept.end());
    std::vector<ServerProfileFile> result;
    result.reserve(kept.size());
    for (const Kept& entry : kept) {
        if (!entry.refused) {
            result.push_back(ValidateProfile(entry.path));
            continue;
        }
        ServerProfileFile skipped;
        skipped.File = entry.path;
        skipped.Name = core::Utf8Of(entry.path.stem());
        skipped.Config = server::DefaultServerConfig(server::ServerProfile::Dedicated);
        skipped.Problems.push_back(
            {"arquivo",
             core::Utf8Of(entry.path) +
                 " nao e um arquivo comum (e um canal ou um dispositivo) e nao foi lido"});
        result.push_back(std::move(skipped));
    }
    return result;
}

}  // namespace quorin::server_tools
