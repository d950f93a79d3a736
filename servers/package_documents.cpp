// The package's read-me and example configuration, and the small file
// helpers of the package builder.

#include <fstream>
#include <system_error>
#include <vector>

#include "servers/package_service.h"
#include "servers/system_error_text.h"

namespace quorin::server_tools {

// Builds the package's text files in memory and does its file work on disk. Readme and
// ExampleConfig return finished text and write nothing; they take the same data folder name and
// repeat the same ports and password variable, so the instructions and the configuration have to
// change together. Json and Slug turn free text into a quoted JSON value and a plain name part.
// Write and Copy create the destination's folder and answer with a core::Error, while HashFile
// answers with a bool and sets its outputs only on success. The functions share no state.
std::string Readme(const std::string& game, const std::string& version, const std::string& platform,
                   const std::string& server, const std::string& tool, const std::string& data,
                   const SystemNeeds& needs) {
    const bool windows = platform == "windows";
    const std::string serverCommand = windows ? "bin\\" + server : "./bin/" + server;
    const std::string toolCommand = windows ? "bin\\" + tool : "./bin/" + tool;
    std::string t;
    auto line = [&t](const std::string& text) { t += text + "\n"; };
    line("# Servidor dedicado - " + game);
    line("");
    line("QUORIN " + version + ", " + platform +
         ". Este pacote roda o servidor do jogo numa maquina que hospeda a");
    line(
        "partida. Nao precisa instalar a engine: o executavel (`bin/`), o conteudo de simulacao "
        "do projeto");
    line("(`content/`) e uma configuracao de exemplo (`config/`) estao aqui.");
    line("");
    // Any platform other than "windows" gets the Linux wording. The builder fills needs for Linux
    // packages only, so the Windows text must not read it.
    if (!windows) {
        auto glibc = needs.versions.find("GLIBC");
        // Without a GLIBC entry the sentence still stands, with "?" in place of the version.
        const std::string version2 = glibc != needs.versions.end() ? glibc->second : "?";
        std::string libraries;
        for (const std::string& name : needs.libraries) {
            if (!libraries.empty()) libraries += ", ";
            libraries += name;
        }
        line("A maquina precisa do glibc " + version2 + " ou mais novo (`ldd --version`) e das");
        line("bibliotecas do sistema: " + libraries +
             ". Fora isso, nada: a biblioteca C++ vai dentro do executavel.");
        line("");
    }
    line("1. Escolha a senha de quem entra e deixe-a numa variavel de ambiente:");
    // No example value: a password copied from a read-me is known to everyone.
    if (windows) {
        line("   `set QUORIN_SENHA_SERVIDOR=<uma senha longa, so sua>`");
    } else {
        line("   `export QUORIN_SENHA_SERVIDOR=<uma senha longa, so sua>`");
    }
    line("2. Rode, de dentro desta pasta: `" + serverCommand + " --config config/servidor.json`");
    // Port 27015 here and 27016 further down are plain text, not values taken from the
    // configuration. They match bind_endpoint and admin_endpoint in ExampleConfig.
    line(
        "3. Abra a porta UDP 27015 no firewall (e no roteador, se a maquina estiver atras de um).");
    line(
        "   Os jogos conectam com `--conectar <ip ou nome desta maquina>:27015 --senha-arquivo "
        "<arquivo>`.");
    line("");
    // An empty tool name drops the whole step: the command would otherwise be a bare "./bin/" with
    // no program behind it.
    if (!tool.empty()) {
        line(
            "4. Para administrar (status, jogadores, expulsar, parar, backup), crie uma vez a "
            "credencial:");
        line("   `" + toolCommand +
             " credencial criar --arquivo <caminho>` e ponha a referencia "
             "que ela imprime em");
        line("   `admin_credencial` (ou no ambiente: QUORIN_SERVER_ADMIN_CREDENCIAL). Depois:");
        line("   `" + toolCommand + " status --credencial arquivo:<caminho>`.");
        line("");
    }
    // This path starts at the package folder, while ExampleConfig writes its paths one level
    // deeper, from config/. With data "arena-dados" the read-me says "../arena-dados" and the
    // configuration "../../arena-dados", which is the same folder.
    line("Os dados da instancia ficam em `../" + data +
         "`, fora desta pasta: trocar o pacote por uma versao");
    line(
        "nova nao apaga nada. A porta administrativa (127.0.0.1:27016) fica so nesta maquina. Na "
        "LAN, sem");
    line(
        "senha: perfil lan, politica convidado (veja `config/servidor.json` e a documentacao do "
        "servidor).");
    line("");
    line(
        "Conferir o pacote: os hashes de cada arquivo estao em `SHA256SUMS`; o conteudo e o "
        "mesmo dos");
    line(
        "jogos quando o resumo em `server-manifest.json` for o que o servidor mostra ao ficar "
        "pronto.");
    line("Licencas do que vai no executavel: `licenses/INDICE.txt`.");
    return t;
}

// Only map and data vary, and both pass through Json so that a quote or backslash in them cannot
// break the file. An empty map is written as "", which is what the builder passes when the project
// has no mundo.scene.
std::string ExampleConfig(const std::string& map, const std::string& data) {
    std::string t = "{\n";
    t += "  \"schema_version\": 1,\n";
    t += "  \"perfil\": \"dedicated\",\n";
    t += "  \"projeto\": \"../content\",\n";
    t += "  \"mapa\": " + Json(map) + ",\n";
    t += "  \"jogadores_max\": 8,\n";
    t += "  \"tick_hz\": 60,\n";
    t += "  \"bind_endpoint\": \"0.0.0.0:27015\",\n";
    t += "  \"admin_endpoint\": \"127.0.0.1:27016\",\n";
    t += "  \"caminhos\": {\"dados\": " + Json("../../" + data) + "},\n";
    // The file holds a reference to the environment variable and no password. The name must stay
    // equal to the one step 1 of the read-me tells the user to set.
    t += "  \"admissao\": {\"politica\": \"senha\", \"segredo\": \"env:QUORIN_SENHA_SERVIDOR\"}\n";
    t += "}\n";
    return t;
}

// Returns the text with its surrounding quotes, so callers add none: a"b becomes "a\"b". Going
// byte by byte does not harm UTF-8, because the bytes of a multi-byte character are all above 0x7F
// and match none of the escaped ones.
std::string Json(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') {
            out += "\\\"";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    out += "\"";
    return out;
}

// Keeps ASCII letters and digits, lowers the capitals and turns each run of other bytes into one
// hyphen, with none at either end. "Arena 2: Final!" becomes "arena-2-final". The result goes into
// folder names, so text with nothing usable gives "jogo" instead of an empty string.
std::string Slug(const std::string& text) {
    std::string slug;
    for (char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            slug += c;
        } else if (c >= 'A' && c <= 'Z') {
            slug += static_cast<char>(c - 'A' + 'a');
        } else if (!slug.empty() && slug.back() != '-') {
            // The test on back() merges neighbours: in "2: F" the colon adds the hyphen and the
            // space adds nothing.
            slug += '-';
        }
    }
    while (!slug.empty() && slug.back() == '-') slug.pop_back();
    return slug.empty() ? "jogo" : slug;
}

// A failure to create the folder is not reported by itself; the outcome of WriteFileDurably
// decides what the caller gets.
core::Error Write(const std::filesystem::path& path, const std::string& text,
                  core::FileEncoding encoding) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    const core::WriteResult written = core::WriteFileDurably(path, text, encoding);
    return {written.code, written.path, written.message};
}

core::Error Copy(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code ec;
    std::filesystem::create_directories(to.parent_path(), ec);
    // Only the copy decides the result. If the folder could not be made, copy_file fails and its
    // reason is the one reported.
    ec.clear();
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec)
        return {3, to.string(), "nao foi possivel copiar " + from.string() + ": " + SystemErrorText(ec)};
    return {};
}

bool HashFile(const std::filesystem::path& path, core::Sha256Digest& digest, std::uint64_t& size) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::uint64_t counted = 0;
    core::Sha256 sha(false);
    std::vector<char> buffer(65536, 0);
    // The last, short read sets the stream's fail state but still delivers bytes, so gcount is
    // used before the loop tests the stream again. A file of 70000 bytes gives 65536, then 4464,
    // then the loop ends. An empty file gives size 0 and counts as success.
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const std::streamsize got = in.gcount();
        if (got > 0) {
            sha.Update(buffer.data(), static_cast<std::uint64_t>(got));
            counted += static_cast<std::uint64_t>(got);
        }
    }
    // A read that broke off is no end of file: the digest would cover a
    // shortened file and the checksum list would lie.
    if (in.bad()) return false;
    digest = sha.Finish();
    size = counted;
    return true;
}

}  // namespace quorin::server_tools
