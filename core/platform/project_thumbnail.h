#pragma once
// Where the launcher's picture of a project lives: a per-user cache file
// named from the project folder's path, so every program finds the same file
// however the path was written. Computes the path only; creates nothing.

#include <filesystem>
#include <string>
#include <string_view>

namespace quorin::core {

// "<cache>/QUORIN/cache/projetos/projeto_<16 hex>.png"; empty when the
// folder is empty or no cache folder can be named. Any thread.
std::filesystem::path ProjectThumbnailFile(const std::filesystem::path& projectFolder);
// "projeto_<16 hex>.png" from the path's generic text, ASCII letters folded.
std::string ProjectThumbnailName(std::string_view genericText);

}  // namespace quorin::core
