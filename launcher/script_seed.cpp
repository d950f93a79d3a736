/*
 * Fills a project folder with its first script and the code editor's settings and task, leaving
 * alone whatever already lies at those paths. SeedScripts drives it: it looks for the script tool
 * in the program folder, makes the two folders, then hands three generated texts to WriteOnce. The
 * text builders touch no disk and depend only on their arguments. The first failure stops the run
 * with a Portuguese sentence in `error`; files written before it stay, so a later call goes on
 * from there.
 */
#include "launcher/script_seed.h"

#include <system_error>

#include "core/foundation/durable_write.h"
#include "core/platform/project_paths.h"

namespace fs = std::filesystem;

namespace quorin::editor::launcher {
namespace {

// Looks at the entry itself, not at what a link points to, so a dangling symlink counts as present
// and WriteOnce leaves it alone.
bool SeedEntryExists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

bool WriteOnce(const fs::path& file, const std::string& text, std::string& error) {
    if (SeedEntryExists(file)) return true;
    const core::WriteResult result = core::WriteFileDurably(file, text, core::FileEncoding::Text);
    if (result.code != 0) {
        error = "Não foi possível gravar " + file.filename().string() + ": " + result.message;
        return false;
    }
    return true;
}

bool MakeFolder(const fs::path& folder, std::string& error) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    // create_directories gives no error for a folder that is already there, which lets seeding run
    // again. The second test settles the result by what now lies at the path.
    if (ec || !fs::is_directory(folder, ec)) {
        error = "Não foi possível criar a pasta " + folder.filename().string() + ".";
        return false;
    }
    return true;
}

}  // namespace

fs::path EditorFolder(const fs::path& root) { return root / ".vscode"; }

std::string JsonPath(const fs::path& path) {
    const std::string generic = path.generic_string();
    std::string out;
    out.reserve(generic.size());
    // A folder name may hold any character; escaping keeps the document whole.
    static const char kHex[] = "0123456789abcdef";
    for (char c : generic) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (u < 0x20 || u == 0x7F) {
            out += "\\u00";
            out.push_back(kHex[u >> 4]);
            out.push_back(kHex[u & 15]);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

fs::path ScriptToolIn(const fs::path& folder) {
    // Joined to an empty folder, the names would become relative and be looked up in the current
    // directory.
    if (folder.empty()) return {};
    for (const char* name : {"quorin_script.exe", "quorin_script"}) {
        const fs::path candidate = folder / name;
        std::error_code ec;
        if (fs::is_regular_file(fs::status(candidate, ec))) return candidate;
    }
    return {};
}

std::string FirstScript(const std::string& projectName) {
    const std::string name = projectName.empty() ? "projeto" : projectName;
    // In the sample, `tempo` drops by 1 instead of going back to 0, so the excess carries over:
    // with steps of 0.4 the third tick reaches 1.2, leaves 0.2 and adds one to `voltas`.
    return "// O script do " + name + ".\n" +
           "//\n"
           "// Guia: docs/GUIA-PRIMEIRO-SCRIPT.md. Referência: docs/LINGUAGEM.md.\n"
           "// Para conferir sem abrir o jogo: quorin_script verificar scripts\n"
           "\n"
           "modulo Principal\n"
           "\n"
           "// O bloco `estado` decide os ticks seguintes, e só `a cada tick` escreve nele.\n"
           "estado\n"
           "    tempo: real = 0\n"
           "    voltas: inteiro = 0\n"
           "fim\n"
           "\n"
           "ao iniciar\n"
           "    escreva(\"Olá do script!\")\n"
           "fim\n"
           "\n"
           "a cada tick (passo: real)\n"
           "    tempo = tempo + passo\n"
           "    se tempo >= 1 entao\n"
           "        tempo = tempo - 1\n"
           "        voltas = voltas + 1\n"
           "    fim\n"
           "fim\n";
}

std::string EditorSettings(const fs::path& scriptTool) {
    std::string text =
        "{\n"
        "    \"files.associations\": {\"*.qsl\": \"quorinscript\"},\n"
        "    \"files.encoding\": \"utf8\",\n";
    // Without a tool the member is left out rather than written empty. Its trailing comma is valid
    // because the `[quorinscript]` member follows in both cases.
    if (!scriptTool.empty())
        text += "    \"quorinscript.executavel\": \"" + JsonPath(scriptTool) + "\",\n";
    text +=
        "    \"[quorinscript]\": {\n"
        "        \"editor.tabSize\": 4,\n"
        "        \"editor.insertSpaces\": true\n"
        "    }\n"
        "}\n";
    return text;
}

std::string EditorTasks(const fs::path& scriptTool) {
    // The bare name leaves the shell to find the tool on its search path when none lies in the
    // program folder.
    const std::string command = scriptTool.empty() ? "quorin_script" : JsonPath(scriptTool);
    return "{\n"
           "    \"version\": \"2.0.0\",\n"
           "    \"tasks\": [\n"
           "        {\n"
           "            \"label\": \"Verificar os scripts\",\n"
           "            \"type\": \"shell\",\n"
           "            \"command\": \"" +
           command +
           "\",\n"
           "            \"args\": [\"verificar\", \"scripts\"],\n"
           "            \"group\": {\"kind\": \"build\", \"isDefault\": true},\n"
           "            \"problemMatcher\": {\n"
           "                \"owner\": \"quorinscript\",\n"
           "                \"fileLocation\": [\"relative\", \"${workspaceFolder}\"],\n"
           "                \"pattern\": {\n"
           "                    \"regexp\": \"^(.*):(\\\\d+):(\\\\d+): (erro|aviso): (.*)$\",\n"
           "                    \"file\": 1, \"line\": 2, \"column\": 3, \"severity\": 4, "
           "\"message\": 5\n"
           "                }\n"
           "            }\n"
           "        }\n"
           "    ]\n"
           "}\n";
}

bool SeedScripts(const fs::path& folder, const std::string& projectName,
                 const fs::path& programFolder, std::string& error) {
    const fs::path tool = ScriptToolIn(programFolder);
    core::ProjectPaths paths;
    paths.root = folder;
    const fs::path scripts = paths.Scripts();
    const fs::path editor = EditorFolder(folder);
    if (!MakeFolder(scripts, error) || !MakeFolder(editor, error)) return false;
    return WriteOnce(scripts / "principal.qsl", FirstScript(projectName), error) &&
           WriteOnce(editor / "settings.json", EditorSettings(tool), error) &&
           WriteOnce(editor / "tasks.json", EditorTasks(tool), error);
}

}  // namespace quorin::editor::launcher
