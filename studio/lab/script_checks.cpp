// The project's scripts checked against the engine's world functions, and
// the game's script console file, reported through the message log: announced
// when the person asked, quietly (only a change) when the window comes back.

#include <algorithm>
#include <cstdint>
#include <system_error>

#include "core/foundation/path_text.h"
#include "core/foundation/regular_file.h"
#include "core/platform/paths.h"
#include "core/script/script.h"
#include "core/script/world_api.h"
#include "studio/map_editor.h"

namespace quorin::editor {

namespace {

namespace qs = core::script;

// A script is text a person writes; a file far past this is no script, and
// is not read whole.
constexpr std::uint64_t kScriptFileSizeLimit = 16 * 1024 * 1024;

// The file's bytes without a leading UTF-8 byte-order mark; false (text
// untouched) when it cannot be opened. Only a regular file is read: an
// import named by a FIFO would hold the check until something wrote into it.
bool ReadText(const std::filesystem::path& path, std::string& text) {
    core::FileRead read = core::ReadRegularFile(path, kScriptFileSizeLimit);
    if (!read.Ok()) return false;
    std::string& bytes = read.bytes;
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
    text = std::move(bytes);
    return true;
}

// Only plain names resolve, and only inside the scripts folder.
bool PlainImportName(const std::string& name) {
    if (name.empty()) return false;
    for (const char* bad : {"/", "\\", ":", ".."}) {
        if (name.find(bad) != std::string::npos) return false;
    }
    return name.find('\0') == std::string::npos;
}

std::string Plural(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + (n == 1 ? one : many);
}

std::string FileNameOf(const std::string& generic) {
    const std::size_t slash = generic.find_last_of('/');
    return slash == std::string::npos ? generic : generic.substr(slash + 1);
}

// The front end's words for an import cycle: such a problem depends on which
// file is compiled as the main one, so it would be lost if it were left to
// the imported file's own check.
bool CycleMessage(const std::string& message) {
    return message.rfind("as importacoes fazem um ciclo", 0) == 0;
}

}  // namespace

std::string ScriptIssue::Describe() const {
    return FileNameOf(file) + ":" + std::to_string(line) + ":" + std::to_string(column) +
           (error ? ": erro: " : ": aviso: ") + message;
}

std::vector<std::filesystem::path> ScriptTools::Scripts() const {
    std::vector<std::filesystem::path> files;
    const std::filesystem::path folder = ProjectRoot() / "scripts";
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) return files;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code kind;
        if (!it->is_regular_file(kind)) continue;
        if (it->path().extension().native() == std::filesystem::path(".qsl").native()) {
            files.push_back(it->path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<ScriptIssue> ScriptTools::Check() const {
    std::vector<ScriptIssue> issues;
    const std::filesystem::path folder = ProjectRoot() / "scripts";
    const qs::ImportReader reader = [&folder](const std::string& import, qs::SourceFile& file) {
        if (!PlainImportName(import)) return false;
        const std::filesystem::path path = folder / core::PathFromUtf8(import + ".qsl");
        std::string body;
        if (!ReadText(path, body)) return false;
        file = qs::SourceFile(core::Utf8Of(path.generic_string()), std::move(body));
        return true;
    };
    for (const std::filesystem::path& path : Scripts()) {
        const std::string name = core::Utf8Of(path.generic_string());
        std::string text;
        if (!ReadText(path, text)) {
            issues.push_back({name, 1, true, "nao consegui ler este arquivo", 1});
            continue;
        }
        qs::Diagnostics diagnostics;
        qs::Program program;
        qs::BuildWithImports(qs::SourceFile(name, std::move(text)), reader, diagnostics, program,
                             &core::WorldApi());
        for (const qs::Diagnostic& d : diagnostics.items) {
            ScriptIssue issue{d.file, static_cast<int>(d.line), d.severity == qs::SeverityError,
                              d.message, static_cast<int>(d.column)};
            if (d.file != name) {
                // Problems of an imported file are listed when that file is
                // checked itself; a cycle is not, so it stays here.
                if (!CycleMessage(d.message)) continue;
                const std::string line = issue.Describe();
                if (std::any_of(issues.begin(), issues.end(),
                                [&line](const ScriptIssue& i) { return i.Describe() == line; })) {
                    continue;
                }
            }
            issues.push_back(std::move(issue));
        }
    }
    return issues;
}

std::string ScriptTools::Summary(std::size_t files, const std::vector<ScriptIssue>& issues) {
    std::size_t errors = 0, warnings = 0;
    std::vector<std::string> concerned;
    for (const ScriptIssue& issue : issues) {
        (issue.error ? errors : warnings) += 1;
        const std::string name = FileNameOf(issue.file);
        if (std::find(concerned.begin(), concerned.end(), name) == concerned.end()) {
            concerned.push_back(name);
        }
    }
    if (files == 0) return "Este projeto não tem scripts.";
    if (issues.empty()) return Plural(files, " script", " scripts") + " sem erro.";
    std::string text;
    if (errors > 0) text = Plural(errors, " erro", " erros");
    if (warnings > 0) {
        if (!text.empty()) text += " e ";
        text += Plural(warnings, " aviso", " avisos");
    }
    return text + " em " + Plural(concerned.size(), " script", " scripts") + ", de " +
           Plural(files, " script", " scripts") + ".";
}

void MapEditor::CheckScripts(EditorContext&, bool announce) {
    ScriptTools& tools = scripts.tools;
    tools.workingFolder = workingFolder;
    tools.programFolder = programFolder;
    const std::size_t files = tools.Scripts().size();
    hasScripts = files > 0;
    scriptFileCount = static_cast<int>(files);
    if (files == 0) {
        scripts.issues.clear();
        if (announce) {
            status =
                "Este projeto não tem scripts. Um projeto novo nasce com scripts/principal.qsl.";
        }
        return;
    }
    const std::vector<ScriptIssue> issues = tools.Check();
    std::vector<std::string> lines;
    for (const ScriptIssue& issue : issues) lines.push_back(issue.Describe());
    const bool changed = lines != scripts.issues;
    scripts.issues = lines;
    if (!announce && !changed) return;
    const std::string summary = ScriptTools::Summary(files, issues);
    if (!announce && lines.empty()) {
        status = summary;
        return;
    }
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) Note(*it);
    Note(summary);
}

void MapEditor::ReadScriptConsole(EditorContext&, bool announce) {
    ScriptTools& tools = scripts.tools;
    tools.workingFolder = workingFolder;
    tools.programFolder = programFolder;
    std::vector<std::string> lines = tools.Console();
    const bool changed = scripts.consoleSeen && lines != scripts.console;
    scripts.console = lines;
    scripts.consoleSeen = true;
    if (!announce && !changed) return;
    if (lines.empty()) {
        if (announce) {
            status = "A ultima partida nao escreveu nada. `escreva` vai para replays/console.txt.";
        }
        return;
    }
    const std::size_t n = lines.size(), k = std::min<std::size_t>(n, 8);
    for (std::size_t i = n - k; i < n; ++i) Note(lines[i]);
    std::string report = "A partida escreveu " + std::to_string(n) +
                         (n == 1 ? " linha" : " linhas") + " (replays/console.txt)";
    report += k == n ? ":" : ", as " + std::to_string(k) + " ultimas abaixo:";
    Note(report);
}

void MapEditor::QuietScriptChecks(EditorContext& ctx) {
    CheckScripts(ctx, false);
    ReadScriptConsole(ctx, false);
}

}  // namespace quorin::editor
