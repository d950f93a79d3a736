// The server package builder: checks every input, assembles the package in a
// staging folder beside the destination, proves the staged content against the
// project's digest, lists every file in "SHA256SUMS", and only then swaps the
// new package in for an earlier one.

#include "servers/package_service.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <utility>
#include <vector>

#include "core/foundation/path_text.h"
#include "core/platform/project.h"
#include "servers/content_digest.h"
#include "servers/system_error_text.h"

namespace quorin::server_tools {
namespace {

// BuildServerPackage runs its checks and steps in a fixed order and returns at the first failure.
// Everything is written into a staging folder that StagingGuard deletes unless the final rename
// succeeded. ListFiles then walks that folder, Components supplies the sort keys, and the hashes
// are taken in that order. The only state that outlives a call is this flag: FailNextPackageRename
// sets it, and the next build that reaches the final rename clears it and fails there as if the
// system had refused.
std::atomic<bool> failNextRename{false};

// Removes the staging folder on every way out that did not put it in place.
class StagingGuard {
public:
    explicit StagingGuard(std::filesystem::path folder) : folder_(std::move(folder)) {}
    // Runs after the return value is built, so a failed removal cannot replace the error the
    // caller gets. The error_code overload keeps remove_all from throwing file system errors out
    // of the destructor.
    ~StagingGuard() {
        if (armed_) {
            std::error_code ec;
            std::filesystem::remove_all(folder_, ec);
        }
    }
    // A copy would have its own armed_ flag and delete the folder even after the original was
    // disarmed.
    StagingGuard(const StagingGuard&) = delete;
    StagingGuard& operator=(const StagingGuard&) = delete;
    // Call it only after the staging folder has been renamed into place; before that, an early
    // return would leave the partial folder behind.
    void Disarm() { armed_ = false; }

private:
    std::filesystem::path folder_;
    bool armed_ = true;
};

// Follows links, so a link to a file passes. A path that cannot be examined gives the same false
// as a missing one.
bool IsRegularFile(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec) && !ec;
}

// UTF-16 code units of a UTF-8 name, so names sort as the system's own
// listing order expects; a byte that starts no valid sequence stands alone.
std::u16string Utf16Units(const std::string& text) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        std::uint32_t code = c;
        std::size_t length = 1;
        // The lead byte tells the length and holds the top bits of the code. Bytes from 0x80 to
        // 0xBF match no branch and stay single units with their own value.
        if (c >= 0xF0) {
            length = 4;
            code = c & 0x07u;
        } else if (c >= 0xE0) {
            length = 3;
            code = c & 0x0Fu;
        } else if (c >= 0xC0) {
            length = 2;
            code = c & 0x1Fu;
        }
        if (length > 1) {
            // A sequence cut off by the end of the text fails here, before any byte past the end
            // is read.
            bool valid = i + length <= text.size();
            for (std::size_t k = 1; valid && k < length; ++k) {
                const unsigned char next = static_cast<unsigned char>(text[i + k]);
                if ((next & 0xC0u) != 0x80u) valid = false;
                // Each continuation byte adds six bits: C3 A9 starts as 0x03 and becomes 0xC0 |
                // 0x29 = 0xE9.
                code = (code << 6) | (next & 0x3Fu);
            }
            // Only the lead byte is consumed on failure, so the following bytes are examined
            // afresh and may start a valid sequence.
            if (!valid) {
                length = 1;
                code = c;
            }
        }
        // Codes beyond 16 bits become a surrogate pair: 0x1F600 minus 0x10000 is 0xF600, which
        // gives 0xD83D and 0xDE00. This is where the order differs from plain bytes: the pair
        // sorts before U+FF21, although its UTF-8 form starts with F0 and the other with EF.
        if (code >= 0x10000u) {
            code -= 0x10000u;
            out.push_back(static_cast<char16_t>(0xD800u + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00u + (code & 0x3FFu)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
        i += length;
    }
    return out;
}

// Splits at "/" so that paths compare folder by folder. "a/b" comes before "a-b/c" because "a" is
// shorter than "a-b"; as whole strings the order would be reversed, since "-" is lower than "/".
std::vector<std::u16string> Components(const std::string& relative) {
    std::vector<std::u16string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = relative.find('/', start);
        // On the last part slash is npos and the length is far too large, but substr stops at the
        // end of the text.
        parts.push_back(Utf16Units(relative.substr(start, slash - start)));
        if (slash == std::string::npos) return parts;
        start = slash + 1;
    }
}

// Every regular file below `folder` (links to files count, folder links are
// not entered) as "/"-separated relative paths; false with the system's text
// when the walk broke off.
bool ListFiles(const std::filesystem::path& folder, std::vector<std::string>& files,
               std::string& error) {
    std::error_code ec;
    std::filesystem::recursive_directory_iterator it(folder, ec);
    const std::filesystem::recursive_directory_iterator end;
    // Stepping with increment(ec) reports a broken walk through ec instead of throwing. The order
    // of entries is unspecified, which is why the caller sorts them.
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (!std::filesystem::is_regular_file(it->status(typeError)) || typeError) continue;
        // UTF-8 whatever the system's narrow code page: these names go into
        // "SHA256SUMS" and back into paths.
        const std::u8string relative = it->path().lexically_relative(folder).generic_u8string();
        files.emplace_back(relative.begin(), relative.end());
    }
    // The names found before the break stay in files, so the list is usable only when the function
    // returns true.
    if (ec) {
        error = SystemErrorText(ec);
        return false;
    }
    return true;
}

std::string Manifest(const std::string& game, const std::string& version,
                     const std::string& platform, const std::string& serverName,
                     const std::string& toolName, const core::ContentDigest& content,
                     const SystemNeeds& needs) {
    // The second string of each pair is finished JSON: text has to go through Json here, while
    // numbers and nested objects are added as they are. The order of the vector is the order in
    // the file.
    std::vector<std::pair<std::string, std::string>> members = {
        {"formato", "1"},
        {"jogo", Json(game)},
        {"versao", Json(version)},
        {"plataforma", Json(platform)},
        {"servidor", Json(serverName)},
    };
    if (!toolName.empty()) members.emplace_back("ferramenta", Json(toolName));
    members.emplace_back("conteudo", Json(core::ToHex(content.digest)));
    members.emplace_back("arquivos_conteudo", std::to_string(content.files));
    // Linux packages add one nested object, such as {"bibliotecas": ["libc.so.6"],
    // "versoes_minimas": {"GLIBC": "2.31"}}. For Windows the key is absent, because needs was
    // never filled.
    if (platform == "linux") {
        std::string system = "{\"bibliotecas\": [";
        for (std::size_t i = 0; i < needs.libraries.size(); ++i)
            system += (i > 0 ? ", " : "") + Json(needs.libraries[i]);
        system += "], \"versoes_minimas\": {";
        bool first = true;
        for (const auto& [family, version2] : needs.versions) {
            system += (first ? "" : ", ") + Json(family) + ": " + Json(version2);
            first = false;
        }
        system += "}}";
        members.emplace_back("sistema", system);
    }
    std::string text = "{\n";
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (i > 0) text += ",\n";
        text += "  \"" + members[i].first + "\": " + members[i].second;
    }
    text += "\n}\n";
    return text;
}

}  // namespace

// Arms the failure for one rename only. A build that stops before the swap leaves it armed for the
// next one.
void FailNextPackageRename() { failNextRename = true; }

// Error codes follow the kind of failure: 1 for a missing input, 5 for a wrong or unreadable one,
// 2 and 3 for folders and copies, 4 for the final swap and 7 for cancelling; Write passes on its
// own codes. All input checks come before the first change on disk. After a failure the counters
// in result may be partly filled, while folder stays unset.
core::Error BuildServerPackage(const PackageRequest& request, PackageResult& result) {
    result = PackageResult{};
    std::error_code ec;

    if (!IsRegularFile(request.server))
        return {1, request.server.string(),
                "o executavel do servidor nao existe; compile o quorin_server (ou o servidor do "
                "jogo) antes"};
    const std::string serverPlatform = ExecutablePlatform(request.server);
    if (serverPlatform.empty())
        return {5, request.server.string(), "isto nao e um executavel Windows nem Linux"};
    // An empty request takes the server's own platform; a stated one must agree with it in the
    // checks below.
    const std::string platform = request.platform.empty() ? serverPlatform : request.platform;
    if (platform != "windows" && platform != "linux")
        return {5, "plataforma",
                "\"" + platform + "\" nao e plataforma de pacote: windows ou linux"};
    if (platform == "windows" && serverPlatform != "windows")
        return {5, request.server.string(),
                "o pacote Windows pede o servidor compilado para Windows (um .exe), e este e um "
                "executavel Linux"};
    if (platform == "linux" && serverPlatform != "linux")
        return {5, request.server.string(),
                "o pacote Linux pede o servidor compilado para Linux (um ELF), e este e um "
                "executavel Windows. Compile o quorin_server numa maquina Linux (o perfil de build "
                "do servidor, em docs/servidores/SERVIDOR-DEDICADO.md) e passe aquele binario; "
                "renomear o .exe nao funciona"};
    if (!request.tool.empty()) {
        if (!IsRegularFile(request.tool))
            return {1, request.tool.string(),
                    "a ferramenta de administracao (quorin_server_ctl) nao existe"};
        if (ExecutablePlatform(request.tool) != platform)
            return {5, request.tool.string(),
                    "a ferramenta de administracao e de outra plataforma; o pacote " + platform +
                        " pede o quorin_server_ctl compilado para " + platform};
    }
    SystemNeeds needs;
    if (platform == "linux") {
        needs = ReadSystemNeeds(request.server);
        if (!needs.error.empty())
            return {5, request.server.string(),
                    "o executavel Linux nao pode ser lido: " + needs.error};
    }
    const core::ProjectContext context = core::OpenProject(request.project, request.project);
    if (!IsRegularFile(request.project / "projeto.quorin"))
        return {1, request.project.string(), "nao e uma pasta de projeto: falta projeto.quorin"};
    // Taken before anything is copied and compared with the staged copy later, so a project file
    // that changes in between makes the build fail instead of giving a mixed package.
    const core::ContentDigest content = core::SimulationContentDigest(context.paths);
    if (!content.error.empty())
        return {5, request.project.string(),
                "o conteudo do projeto nao pode ser lido inteiro: " + content.error};
    if (!IsRegularFile(request.licenses / "INDICE.txt"))
        return {1, request.licenses.string(),
                "as licencas do servidor nao estao aqui (falta INDICE.txt); elas saem do build, ao "
                "lado do quorin_server_ctl"};

    const std::string version = request.version.empty() ? "0.20.0" : request.version;
    std::string game = context.descriptor.name;
    if (game.empty()) {
        std::filesystem::path absolute = std::filesystem::absolute(request.project, ec);
        if (ec) absolute = request.project;
        absolute = absolute.lexically_normal();
        // A path ending in a separator has an empty file name: "/jogos/arena/" needs its parent
        // path, "/jogos/arena", to give "arena". The project path "." ends up in the same form
        // once made absolute and normalized.
        if (absolute.filename().empty()) absolute = absolute.parent_path();
        game = absolute.filename().string();
    }
    const std::string slug = Slug(game);
    // Game "Arena 2" with version 1.0 for Linux gives "arena-2-servidor-1.0-linux".
    const std::string packageName = slug + "-servidor-" + version + "-" + platform;
    const std::filesystem::path packageFolder = request.output / packageName;
    // Staging, aside and the final package are siblings under request.output, so the swap needs
    // only renames and no copying between folders.
    const std::filesystem::path staging = request.output / ("." + packageName + ".parcial");
    const std::filesystem::path aside = request.output / ("." + packageName + ".anterior");
    // Has no version in it, so packages of different versions of one game point to the same data
    // folder.
    const std::string dataName = slug + "-dados";
    const std::string serverName = request.server.filename().string();
    const std::string toolName = request.tool.empty() ? "" : request.tool.filename().string();
    const core::Error cancelError{
        7, packageFolder.string(),
        "a exportacao foi cancelada; o pacote anterior ficou como estava"};
    // A request without a callback is never cancelled.
    auto cancelled = [&request] { return request.cancelled && request.cancelled(); };

    // From here on every early return deletes the staging folder, so the steps below need no
    // cleanup of their own.
    StagingGuard guard(staging);
    // Leftovers of an interrupted build must go first: ListFiles takes everything it finds in
    // staging, so they would be listed and shipped.
    std::filesystem::remove_all(staging, ec);
    if (ec)
        return {3, staging.string(),
                "a pasta parcial de outra exportacao nao pode ser apagada: " + SystemErrorText(ec)};
    std::filesystem::create_directories(staging, ec);
    if (ec) return {2, staging.string(), "a pasta do pacote nao pode ser criada: " + SystemErrorText(ec)};

    core::Error step = Copy(request.server, staging / "bin" / serverName);
    if (!step.Ok()) return step;
    if (!toolName.empty()) {
        step = Copy(request.tool, staging / "bin" / toolName);
        if (!step.Ok()) return step;
    }
    step = Copy(request.project / "projeto.quorin", staging / "content" / "projeto.quorin");
    if (!step.Ok()) return step;

    {
        // Within this block content is the list of files and hides the digest of the same name,
        // which is used again after the block.
        std::vector<core::ContentFile> content;
        const std::string walkError = core::ListSimulationContent(request.project, content);
        if (!walkError.empty())
            return {5, request.project.string(), "o projeto nao pode ser percorrido: " + walkError};
        for (const core::ContentFile& file : content) {
            // Asked before each file, so cancelling waits for one copy at most.
            if (cancelled()) return cancelError;
            step = Copy(file.file, staging / "content" / core::PathFromUtf8(file.relative));
            if (!step.Ok()) return step;
            ++result.contentFiles;
        }
    }

    const std::string map =
        IsRegularFile(context.paths.Maps() / "mundo.scene") ? "mundo.scene" : "";
    step = Write(staging / "config" / "servidor.json", ExampleConfig(map, dataName),
                 core::FileEncoding::Text);
    if (!step.Ok()) return step;

    {
        // Takes only the files directly in the licence folder; subfolders are passed over.
        std::filesystem::directory_iterator it(request.licenses, ec);
        const std::filesystem::directory_iterator end;
        for (; !ec && it != end; it.increment(ec)) {
            std::error_code typeError;
            if (!std::filesystem::is_regular_file(it->status(typeError)) || typeError) continue;
            step = Copy(it->path(), staging / "licenses" / it->path().filename());
            if (!step.Ok()) return step;
        }
        ec.clear();
    }

    step = Write(staging / "LEIA-ME.md",
                 Readme(game, version, platform, serverName, toolName, dataName, needs),
                 core::FileEncoding::Text);
    if (!step.Ok()) return step;
    // Has to run before ListFiles, so that what it writes into staging gets a checksum too.
    step = WriteServiceRecipes(request.templates, staging, platform,
                               ServiceNames{game, slug, packageName, serverName});
    if (!step.Ok()) return step;

    // Only root changes; the other project settings are kept, so both digests are computed under
    // the same settings.
    core::ProjectPaths stagedPaths = context.paths;
    stagedPaths.root = staging / "content";
    const core::ContentDigest staged = core::SimulationContentDigest(stagedPaths);
    if (staged.digest != content.digest)
        return {5, staging.string(),
                "o conteudo do pacote nao tem o resumo do projeto: algum arquivo nao foi copiado "
                "inteiro"};

    // Written after the comparison, so the digest it states is one the staged content has matched.
    step = Write(staging / "server-manifest.json",
                 Manifest(game, version, platform, serverName, toolName, content, needs),
                 core::FileEncoding::Text);
    if (!step.Ok()) return step;

    // Every file except "SHA256SUMS" is in place by now; the list is written afterwards and so
    // does not contain itself.
    std::vector<std::string> files;
    std::string walkError;
    if (!ListFiles(staging, files, walkError))
        return {5, staging.string(), "o pacote nao pode ser percorrido: " + walkError};
    std::vector<std::pair<std::vector<std::u16string>, std::string>> ordered;
    ordered.reserve(files.size());
    // Using f twice in one call works in either order: std::move is only a cast, and the string is
    // moved when the pair is built, after Components has returned. The entries of files are not to
    // be read after this loop.
    for (std::string& f : files) ordered.emplace_back(Components(f), std::move(f));
    std::sort(ordered.begin(), ordered.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });

    std::string sums;
    for (const auto& [parts, relative] : ordered) {
        if (cancelled()) return cancelError;
        core::Sha256Digest digest{};
        std::uint64_t size = 0;
        const std::filesystem::path file = staging / core::PathFromUtf8(relative);
        if (!HashFile(file, digest, size))
            return {5, core::Utf8Of(file), "o arquivo do pacote nao abre para o hash"};
        // Hash, two spaces and relative path is the line format that sha256sum -c reads.
        sums += core::ToHex(digest) + "  " + relative + "\n";
        result.bytes += size;
    }
    step = Write(staging / "SHA256SUMS", sums, core::FileEncoding::Text);
    if (!step.Ok()) return step;
    // The last point where cancelling counts. Once the swap begins it runs to its end, so a
    // cancelled build never touches the earlier package.
    if (cancelled()) return cancelError;

    // The earlier package steps aside instead of being deleted, so that it can
    // come back when the new one cannot take its place.
    std::filesystem::remove_all(aside, ec);
    // symlink_status does not follow links, so even a link with a missing target counts as an
    // earlier package and is moved aside.
    const bool hadOld = std::filesystem::exists(std::filesystem::symlink_status(packageFolder, ec));
    if (hadOld) {
        // If this fails, the earlier package is still under its own name and the guard clears
        // staging.
        std::filesystem::rename(packageFolder, aside, ec);
        if (ec)
            return {3, packageFolder.string(),
                    "o pacote antigo nao pode ser apagado: " + SystemErrorText(ec)};
    }
    // exchange reads and clears the flag in one step, so a single build takes the simulated
    // refusal. It then goes through the same error path as a real one.
    if (failNextRename.exchange(false)) {
        ec = std::make_error_code(std::errc::permission_denied);
    } else {
        std::filesystem::rename(staging, packageFolder, ec);
    }
    if (ec) {
        // The text is saved first, because moving the earlier package back overwrites ec.
        const std::string reason = SystemErrorText(ec);
        if (hadOld) std::filesystem::rename(aside, packageFolder, ec);
        return {4, packageFolder.string(), "o pacote novo nao tomou o lugar do antigo: " + reason};
    }
    // The staging folder now carries the package's name, so the guard has nothing left to remove.
    guard.Disarm();
    // A failure here is not reported, as the new package is already in place. The next build of
    // the same package name tries again to remove the folder.
    std::filesystem::remove_all(aside, ec);

    result.folder = packageFolder;
    result.platform = platform;
    result.tool = toolName;
    // The extra one is "SHA256SUMS", written after the listing. Its size is not part of
    // result.bytes.
    result.files = ordered.size() + 1;
    result.contentDigest = content.digest;
    return {};
}

}  // namespace quorin::server_tools
