// Service recipes of a server package: fixed template files filled with the
// package's names and written into its folder "service".

#include <iterator>
#include <system_error>
#include <utility>

#include "core/foundation/regular_file.h"
#include "servers/package_service.h"
#include "servers/system_error_text.h"

namespace quorin::server_tools {
namespace {

// A recipe template is a page of text; a file far past that is no template.
constexpr std::uint64_t kRecipeTemplateSizeLimit = 1024 * 1024;

// Left to right, without overlap; text a replacement inserted is never searched again.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    // `from` must not be empty: an empty one is found at every position and the loop would not
    // end. The callers below pass fixed marks and "\r\n".
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        // Without this step a replacement that holds `from` itself would be found again and again.
        at += to.size();
    }
    return text;
}

}  // namespace

// For each name of the platform's list: read the template, fill in the marks, refuse any mark left
// over, write the result under "service". The first failure returns at once, so recipes written
// before it stay in the staging folder.
core::Error WriteServiceRecipes(const std::filesystem::path& templates,
                                const std::filesystem::path& staging, const std::string& platform,
                                const ServiceNames& names) {
    static const char* const WindowsList[] = {"iniciar.cmd", "servidor.env.cmd"};
    static const char* const LinuxList[] = {"quorin-server.service", "servidor.env", "Dockerfile",
                                            "compose.yaml"};
    // Any platform text other than exactly "windows" gets the Linux list.
    const bool windows = platform == "windows";
    // Windows recipes are written as text, with CR LF; Linux ones keep the bare line feeds they
    // are given.
    const core::FileEncoding encoding =
        windows ? core::FileEncoding::Text : core::FileEncoding::Binary;
    const std::size_t count = windows ? std::size(WindowsList) : std::size(LinuxList);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string name = windows ? WindowsList[i] : LinuxList[i];
        const std::filesystem::path source = templates / name;
        core::FileRead read = core::ReadRegularFile(source, kRecipeTemplateSizeLimit);
        // These two states mean that something is there but cannot serve as a template, so the
        // message gives the reason instead of sending the person to the build.
        if (read.state == core::FileReadState::NotRegular ||
            read.state == core::FileReadState::TooLarge)
            return {1, source.string(),
                    "o modelo da receita de servico " +
                        FileRefusalText(read.state, kRecipeTemplateSizeLimit)};
        if (!read.Ok())
            return {1, source.string(),
                    "o modelo da receita de servico nao esta aqui; ele sai do build, ao lado do "
                    "quorin_server_ctl"};
        std::string text = std::move(read.bytes);
        // Line ends are brought to a bare LF first, so a template saved with CR LF gives the same
        // recipe as one saved with LF.
        text = Replace(std::move(text), "\r\n", "\n");
        text = Replace(std::move(text), "@JOGO@", names.game);
        text = Replace(std::move(text), "@SLUG@", names.slug);
        text = Replace(std::move(text), "@PACOTE@", names.package);
        text = Replace(std::move(text), "@SERVIDOR@", names.server);
        // An '@' counts as a leftover mark only before a capital letter A to Z: "@PORTA@" is
        // refused, "user@host" passes. The search runs over the filled text, so the inserted names
        // are held to the same rule.
        for (std::size_t at = text.find('@'); at != std::string::npos;
             at = text.find('@', at + 1)) {
            if (at + 1 < text.size() && text[at + 1] >= 'A' && text[at + 1] <= 'Z')
                return {
                    // The quote starts at the '@' and holds up to 12 characters; near the end of
                    // the text substr just gives fewer.
                    5, source.string(),
                    "o modelo tem uma marca desconhecida perto de \"" + text.substr(at, 12) + "\""};
        }
        const std::filesystem::path target = staging / "service" / name;
        std::error_code ec;
        // The error code is not looked at here; the result of the write below decides what the
        // caller is told.
        std::filesystem::create_directories(target.parent_path(), ec);
        const core::WriteResult written = core::WriteFileDurably(target, text, encoding);
        if (written.code != 0) return {written.code, written.path, written.message};
    }
    return {};
}

}  // namespace quorin::server_tools
