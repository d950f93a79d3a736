// quorin_server_ctl: the console tool that travels inside every server
// package. One command per run: build a package, create, replace or revoke
// the administration credential file, run the server's backup maintenance
// modes, or send one administration line to a running server.

#include <cstdio>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "core/foundation/path_text.h"
#include "core/foundation/sha256.h"
#include "core/platform/command_line.h"
#include "core/platform/file_size_limit.h"
#include "core/platform/paths.h"
#include "core/platform/program_launch.h"
#include "servers/admin_client.h"
#include "servers/admin_endpoint.h"
#include "servers/executable_info.h"
#include "servers/managed_process.h"
#include "servers/package_service.h"
#include "servers/secret_reference.h"

namespace {

using Options = std::map<std::string, std::string>;
// Arguments and messages are UTF-8 on every system; the standard library's
// narrow conversions follow the Windows code page instead.
using quorin::core::PathFromUtf8;
using quorin::core::Utf8Of;

// Runs one administration task per start: main sorts the arguments into named options and plain
// words, then picks the function for the first argument. Package builds in this process,
// Credential creates or deletes a file, and Backup starts the server executable in a maintenance
// mode and relays its output. The commands in this table all go to Administer, which connects to a
// running server and sends one line. Bad usage returns 2 and a failure 1, except that Backup
// passes on the server's own exit code. A new administration command must be added here, or main
// reports it as unknown.
const char* const AdminCommands[] = {"status",   "salvar", "jogadores", "drenar",     "parar",
                                     "expulsar", "banir",  "acesso",    "identidade", "simular"};
// The options Backup hands on to the server, in this order and with the values as typed. `arquivo`
// and `servidor` are missing because Backup handles them itself; an option that is in neither
// place does not reach the server.
const char* const BackupOptions[] = {"config", "caminhos-dados", "projeto", "perfil", "mapa"};

void Usage() {
    std::fputs(
        "uso: quorin_server_ctl pacote --projeto <pasta> --servidor <executavel> --saida <pasta> "
        "[--plataforma windows|linux] [--versao <v>]\n"
        "                       [--ferramenta <quorin_server_ctl da plataforma do pacote>]\n"
        "     quorin_server_ctl credencial criar|trocar|revogar --arquivo <caminho>\n"
        "     quorin_server_ctl backup criar|validar|restaurar --arquivo <backup> [--config "
        "<arquivo>] [--caminhos-dados <pasta>]\n"
        "                       [--projeto <pasta>] [--servidor <executavel>]\n"
        "     quorin_server_ctl status|salvar|jogadores|drenar [segundos]|parar|expulsar <jogador> "
        "<motivo>|banir <jogador> <motivo>\n"
        "                       |acesso [permitir|tirar <endereco>]|identidade [emitir "
        "<nome>|recuperar <chave>|revogar <chave>]\n"
        "                       |simular [perda <%>] [atraso <ms>]\n"
        "                       --credencial <env:NOME|arquivo:caminho> [--endpoint "
        "127.0.0.1:27016]\n",
        stderr);
}

void Fail(const char* context, const quorin::core::Error& error) {
    std::fprintf(stderr, "QUORIN ctl: %s: %s: %s\n", context, error.subject.c_str(),
                 error.message.c_str());
}

// Falls back to the path as given when the system cannot resolve it, so callers get a usable path
// and no exception.
std::filesystem::path Absolute(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path out = std::filesystem::absolute(path, ec);
    return ec ? path : out;
}

int Package(const Options& options) {
    // Checked up front because `at` below throws for a key that is not there.
    for (const char* required : {"projeto", "servidor", "saida"}) {
        if (!options.count(required)) {
            Usage();
            return 2;
        }
    }
    namespace tools = quorin::server_tools;
    tools::PackageRequest request;
    request.project = PathFromUtf8(options.at("projeto"));
    request.server = PathFromUtf8(options.at("servidor"));
    request.output = PathFromUtf8(options.at("saida"));
    if (options.count("plataforma")) request.platform = options.at("plataforma");
    if (options.count("versao")) request.version = options.at("versao");
    // Licenses and templates are taken from the tool's own installation, not from the project or
    // the working directory.
    const std::filesystem::path home = quorin::core::ApplicationDirectory();
    request.licenses = home / "licencas" / "servidor";
    request.templates = home / "modelos" / "servidor";
    // Worked out here only to choose the tool below; `request.platform` itself stays empty when
    // the option was not given.
    const std::string platform =
        !request.platform.empty() ? request.platform : tools::ExecutablePlatform(request.server);
    if (options.count("ferramenta")) {
        request.tool = PathFromUtf8(options.at("ferramenta"));
    } else {
        const std::filesystem::path own = quorin::core::ProgramFile(home / "quorin_server_ctl.exe");
        // The tool found here goes into the package only if it was built for the package's
        // platform. Building a Windows package with the Linux tool leaves `request.tool` empty,
        // unless --ferramenta names a matching one.
        if (tools::ExecutablePlatform(own) == platform) request.tool = own;
    }
    tools::PackageResult result;
    const quorin::core::Error built = tools::BuildServerPackage(request, result);
    if (!built.Ok()) {
        Fail("o pacote nao saiu", built);
        return 1;
    }
    // A warning and not a failure: the package exists, so the result line still follows and the
    // status is 0. It goes to stderr, which keeps stdout to the result line.
    if (result.tool.empty()) {
        std::fprintf(stderr,
                     "QUORIN ctl: aviso: o pacote %s saiu sem o quorin_server_ctl (esta ferramenta "
                     "e de outra plataforma); quem hospeda sem a engine precisa dele para a "
                     "credencial e a administracao: passe --ferramenta <o quorin_server_ctl de "
                     "%s>\n",
                     result.platform.c_str(), result.platform.c_str());
    }
    std::printf(
        "pacote %s plataforma=%s arquivos=%llu conteudo_arquivos=%llu bytes=%llu "
        "conteudo=%s\n",
        Utf8Of(result.folder).c_str(), result.platform.c_str(),
        static_cast<unsigned long long>(result.files),
        static_cast<unsigned long long>(result.contentFiles),
        static_cast<unsigned long long>(result.bytes),
        quorin::core::ToHex(result.contentDigest).c_str());
    return 0;
}

// Creates, replaces or deletes the credential file; the first plain word chooses which. It works
// on the file alone and does not contact a server.
int Credential(const std::vector<std::string>& words, const Options& options) {
    if (words.empty() || !options.count("arquivo")) {
        Usage();
        return 2;
    }
    // Made absolute because the path is printed for use in the server's configuration, where a
    // relative one would depend on the folder the server starts in.
    const std::filesystem::path file = Absolute(PathFromUtf8(options.at("arquivo")));
    // Forward slashes let the path stand inside the quoted setting printed below, where a Windows
    // backslash would need escaping.
    const std::u8string genericText = file.generic_u8string();
    const std::string generic(genericText.begin(), genericText.end());
    const std::string& word = words[0];
    if (word == "criar" || word == "trocar") {
        const bool replace = word == "trocar";
        const quorin::core::Error made = quorin::server_tools::CreateCredential(file, replace);
        if (!made.Ok()) {
            Fail("a credencial nao saiu", made);
            return 1;
        }
        std::printf("credencial %s: arquivo:%s\n", replace ? "trocada" : "criada", generic.c_str());
        std::printf("No servidor: \"admin_credencial\": \"arquivo:%s\"\n", generic.c_str());
        return 0;
    }
    if (word == "revogar") {
        // The error code keeps both calls from throwing. `remove` returns true only if it deleted
        // something, so a missing file, a folder and a failed deletion all reach the message below
        // with status 1.
        std::error_code ec;
        // A folder at that path is no credential, and removing it would report
        // a revocation that never happened. A link counts by what it leads to,
        // as the server reads it through the link.
        if (std::filesystem::is_regular_file(file, ec) && std::filesystem::remove(file, ec) &&
            !ec) {
            std::printf("credencial revogada: %s (a administracao fecha ate haver outra)\n",
                        generic.c_str());
            return 0;
        }
        std::fprintf(stderr, "QUORIN ctl: nao ha credencial em %s\n", Utf8Of(file).c_str());
        return 1;
    }
    Usage();
    return 2;
}

// Writes by length, so zero bytes in the server's output pass through. The flush shows progress
// while the server is still working, even when stdout is a pipe.
void Echo(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
    }
    std::fflush(stdout);
}

// Translates the command into the server's maintenance arguments, runs it and waits for it to end.
// The action is checked against the three known words first, since it becomes part of an argument:
// "criar" turns into "backup-criar".
int Backup(const std::vector<std::string>& words, const Options& options) {
    if (words.empty() ||
        (words[0] != "criar" && words[0] != "validar" && words[0] != "restaurar") ||
        !options.count("arquivo")) {
        Usage();
        return 2;
    }
    const std::filesystem::path server =
        options.count("servidor")
            ? PathFromUtf8(options.at("servidor"))
            : quorin::core::ProgramFile(quorin::core::ApplicationDirectory() / "quorin_server.exe");
    // The backup path is made absolute here, so it means the same file whatever folder the server
    // works in.
    std::vector<std::string> arguments = {"--manutencao", "backup-" + words[0], "--arquivo",
                                          Utf8Of(Absolute(PathFromUtf8(options.at("arquivo"))))};
    for (const char* name : BackupOptions) {
        auto found = options.find(name);
        if (found == options.end()) continue;
        arguments.push_back(std::string("--") + name);
        arguments.push_back(found->second);
    }
    // Outside the kill-on-close group on purpose: a restore that the tool's end
    // cut halfway would leave the data folder broken.
    quorin::core::platform::ManagedProcess child;
    // Set before Start, which is where the process is launched.
    child.endWithParent = false;
    std::string error;
    if (!child.Start(server, arguments, {}, error)) {
        std::fprintf(stderr, "QUORIN ctl: o servidor dedicado nao abriu (%s): %s\n",
                     Utf8Of(server).c_str(), error.c_str());
        return 1;
    }
    while (!child.Wait(0.05)) Echo(child.TakeOutput());
    // Takes what arrived between the last round of the loop and the end of the process; without it
    // the server's closing lines could be lost.
    Echo(child.TakeOutput());
    const std::int32_t code = child.ExitCode();
    // This value marks a code that could not be read and is not a result of the server, so it is
    // reported and replaced by 1.
    if (code == quorin::core::platform::ManagedProcess::UnknownExitCode) {
        std::fputs(
            "QUORIN ctl: o servidor terminou, mas o codigo de saida dele nao pode ser lido\n",
            stderr);
        return 1;
    }
    // The server's code becomes the tool's own, so a calling script can test the backup's result
    // directly.
    return code;
}

// Takes `words` by copy because the command is put back at the front: main had set it apart, but
// the server expects it as the start of the line.
int Administer(const std::string& command, std::vector<std::string> words, const Options& options) {
    words.insert(words.begin(), command);
    if (!options.count("credencial")) {
        std::fputs("QUORIN ctl: falta --credencial (env:NOME ou arquivo:caminho)\n", stderr);
        return 2;
    }
    std::vector<unsigned char> secret;
    std::string error;
    // The option carries a reference, a variable's name or a file's path, so the secret itself
    // does not appear on the command line.
    if (!quorin::server::ReadToolSecret(options.at("credencial"), secret, error)) {
        std::fprintf(stderr, "QUORIN ctl: a credencial nao abre: %s\n", error.c_str());
        return 1;
    }
    secret = quorin::server::TrimCredential(std::move(secret));
    const std::string endpoint =
        options.count("endpoint") ? options.at("endpoint") : std::string("127.0.0.1:27016");
    quorin::server_tools::AdminClient client;
    const quorin::core::Error connected = client.Connect(endpoint, secret, 3000);
    if (!connected.Ok()) {
        Fail("a administracao recusou", connected);
        return 1;
    }
    std::string line;
    // Joins with single spaces and none in front. Quotes were already removed by the shell, so a
    // reason typed as "muito tarde" or as two bare words gives the same line.
    for (std::size_t i = 0; i < words.size(); ++i) line += (i > 0 ? " " : "") + words[i];
    std::string reply;
    const quorin::core::Error answered = client.Command(line, reply, 5000);
    if (!answered.Ok()) {
        Fail("o comando nao passou", answered);
        return 1;
    }
    // The reply is printed as received and its text is not examined: status 0 means that the
    // exchange worked, whatever the server wrote.
    std::fwrite(reply.data(), 1, reply.size(), stdout);
    std::fputc('\n', stdout);
    return 0;
}

}  // namespace

// The command must come first. After it, options and plain words may be mixed: in "expulsar
// jogador1 --credencial env:NOME motivo" the words are "jogador1" and "motivo".
int main(int argc, char** argv) {
    quorin::core::platform::KeepRunningPastTheFileSizeLimit();
    const std::vector<std::string> arguments = quorin::core::Arguments(argc, argv);
    if (arguments.size() < 2) {
        Usage();
        return 2;
    }
    const std::string& command = arguments[1];
    Options options;
    std::vector<std::string> words;
    for (std::size_t i = 2; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        // Each option takes the next word as its value, even one that starts with dashes, so there
        // are no options without a value. Words shorter than two characters simply compare
        // unequal.
        if (word.compare(0, 2, "--") == 0) {
            if (i + 1 >= arguments.size()) {
                std::fprintf(stderr, "QUORIN ctl: falta o valor de %s\n", word.c_str());
                Usage();
                return 2;
            }
            // The key is stored without its dashes, which is how the functions above look it up. A
            // repeated option keeps the last value.
            options[word.substr(2)] = arguments[i + 1];
            ++i;
        } else {
            words.push_back(word);
        }
    }
    if (command == "pacote") return Package(options);
    if (command == "credencial") return Credential(words, options);
    if (command == "backup") return Backup(words, options);
    for (const char* name : AdminCommands)
        if (command == name) return Administer(command, words, options);
    std::fprintf(stderr, "QUORIN ctl: comando desconhecido: %s\n", command.c_str());
    Usage();
    return 2;
}
