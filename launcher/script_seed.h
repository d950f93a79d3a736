#pragma once
// The files a new project starts with: the first script and the code
// editor's settings and task. Each is written only when nothing lies at its
// path, so seeding an existing project completes it and changes nothing else.

#include <filesystem>
#include <string>

namespace quorin::editor::launcher {

bool SeedScripts(const std::filesystem::path& folder, const std::string& projectName,
                 const std::filesystem::path& programFolder, std::string& error);
std::string FirstScript(const std::string& projectName);
std::string EditorSettings(const std::filesystem::path& scriptTool);
std::string EditorTasks(const std::filesystem::path& scriptTool);
// The path with "/" separators, escaped to stand inside a JSON string.
std::string JsonPath(const std::filesystem::path& path);
// "quorin_script.exe" or "quorin_script" in the folder, else empty.
std::filesystem::path ScriptToolIn(const std::filesystem::path& folder);
// The code editor's folder of a project: root / ".vscode".
std::filesystem::path EditorFolder(const std::filesystem::path& root);

}  // namespace quorin::editor::launcher
