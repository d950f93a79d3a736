// The project's scripts checked against the engine's world functions, and
// the game's script console file, reported through the message log: announced
// when the person asked, quietly (only a change) when the window comes back.

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

#include "core/foundation/path_text.h"
#include "core/platform/paths.h"
#include "core/script/script.h"
#include "core/script/world_api.h"
#include "studio/map_editor.h"

namespace quorin::editor {

namespace {

namespace qs = core::script;

// Replaces `text` with the file's whole content. An empty file is a success with empty text; false
// means it could not be opened or read.
bool ReadScriptBytes(const std::filesystem::path& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) return false;
    // Drops the UTF-8 byte order mark, so the source starts at its first real character.
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    return true;
}

// The project folder: the first search folder that has a scripts folder,
// else the working folder.
std::filesystem::path ProjectFolder(const ScriptTools& tools) {
    std::error_code ec;
    // The working folder wins when both have scripts. With the error code overload, a folder that
    // cannot be examined counts as having none instead of throwing.
    for (const auto& folder : {tools.workingFolder, tools.programFolder}) {
        if (!folder.empty() && std::filesystem::is_directory(folder / "scripts", ec)) return folder;
    }
    return tools.workingFolder;
}

// Import names stay inside the scripts folder.
bool SafeImportName(const std::string& name) {
    // With dots, slashes and colons all refused, "../x" and "sub/x" fail here before any path is
    // built. The limit of 64 is in bytes.
    if (name.empty() || name.size() > 64) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_';
    });
}

// The nouns carry their own leading space: Plural(1, " erro", " erros") gives "1 erro", and zero
// takes the plural.
std::string Plural(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + (n == 1 ? one : many);
}

}  // namespace

// Gives for example "principal.qsl:12: erro: ..."; CheckScripts compares these texts to find out
// whether anything changed.
std::string ScriptIssue::Describe() const {
    return file + ":" + std::to_string(line) + (error ? ": erro: " : ": aviso: ") + message;
}

// Looks only at the folder itself, not at subfolders. A missing folder gives an empty list, which
// CheckScripts takes as a project without scripts.
std::vector<std::filesystem::path> ScriptTools::Scripts() const {
    std::vector<std::filesystem::path> files;
    const std::filesystem::path folder = ProjectFolder(*this) / "scripts";
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        // A separate error code, because the loop's condition tests `ec`: one entry that cannot be
        // examined is skipped without ending the listing.
        std::error_code kind;
        if (!it->is_regular_file(kind)) continue;
        if (core::NarrowFilePath(it->path().extension()) == ".qsl") files.push_back(it->path());
    }
    // Directory order is unspecified. Sorting keeps the issues in the same order from run to run,
    // so CheckScripts does not take a reshuffle for a change.
    std::sort(files.begin(), files.end());
    return files;
}

// Builds each script as a root of its own and keeps only the diagnostics; the built program is
// dropped.
std::vector<ScriptIssue> ScriptTools::Check() const {
    std::vector<ScriptIssue> issues;
    const std::filesystem::path folder = ProjectFolder(*this) / "scripts";
    for (const std::filesystem::path& path : Scripts()) {
        const std::string name = core::NarrowFilePath(path.filename());
        std::string text;
        if (!ReadScriptBytes(path, text)) {
            issues.push_back({name, 1, true, "nao consegui ler este arquivo"});
            continue;
        }
        // Resolves an import to a ".qsl" file in the same scripts folder. False covers both a
        // refused name and a file that cannot be read.
        const qs::ImportReader reader = [&folder](const std::string& import, qs::SourceFile& file) {
            if (!SafeImportName(import)) return false;
            std::string body;
            if (!ReadScriptBytes(folder / core::PathFromUtf8(import + ".qsl"), body)) return false;
            file = qs::SourceFile(import + ".qsl", std::move(body));
            return true;
        };
        qs::Diagnostics diagnostics;
        qs::Program program;
        qs::BuildWithImports(qs::SourceFile(name, std::move(text)), reader, diagnostics, program,
                             &core::WorldApi());
        for (const qs::Diagnostic& d : diagnostics.items) {
            // The file comes from the diagnostic and not from `name`, since the fault may lie in
            // an imported script.
            issues.push_back(
                {d.file, static_cast<int>(d.line), d.severity == qs::SeverityError, d.message});
        }
    }
    return issues;
}

// Two errors in one file and a warning in another, out of five, give "2 erros e 1 aviso em 2
// scripts, de 5 scripts."
std::string ScriptTools::Summary(std::size_t files, const std::vector<ScriptIssue>& issues) {
    std::size_t errors = 0, warnings = 0;
    std::vector<std::string> concerned;
    for (const ScriptIssue& issue : issues) {
        (issue.error ? errors : warnings) += 1;
        if (std::find(concerned.begin(), concerned.end(), issue.file) == concerned.end()) {
            concerned.push_back(issue.file);
        }
    }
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
    // Both folders are copied in before Scripts and Check, which work out the project folder from
    // them.
    tools.workingFolder = workingFolder;
    tools.programFolder = programFolder;
    const std::size_t files = tools.Scripts().size();
    hasScripts = files > 0;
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
    // Must be compared before the next line overwrites the previous result.
    const bool changed = lines != scripts.issues;
    scripts.issues = lines;
    if (!announce && !changed) return;
    const std::string summary = ScriptTools::Summary(files, issues);
    // On a quiet check whose problems have gone, only the status line changes and the log gets no
    // entry.
    if (!announce && lines.empty()) {
        status = summary;
        return;
    }
    // Notes go in from last to first with the summary after them, so the summary is the newest
    // entry and the first issue comes right before it.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) Note(*it);
    Note(summary);
}

void MapEditor::ReadScriptConsole(EditorContext&, bool announce) {
    ScriptTools& tools = scripts.tools;
    tools.workingFolder = workingFolder;
    tools.programFolder = programFolder;
    std::vector<std::string> lines = tools.Console();
    // The first read only records what is there: a console file left from an earlier match is not
    // reported as news by a quiet check.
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
    // At most the last eight lines are noted: with 20 lines, k is 8 and the loop covers indices 12
    // to 19.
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
