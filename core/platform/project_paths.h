#pragma once
// The fixed folders and settings files of a project, derived from its folder.
// Building a path never touches the disk: a missing folder shows only when
// its user opens it.

#include <filesystem>

namespace quorin::core {

struct ProjectPaths {
    std::filesystem::path root;           // project folder; empty stands for the working folder
    std::filesystem::path programFolder;  // the program's folder, searched second by AssetPath

    std::filesystem::path Assets() const;
    std::filesystem::path Maps() const;
    std::filesystem::path Scripts() const;
    std::filesystem::path Replays() const;
    // In the project folder itself, beside "maps".
    std::filesystem::path GraphicsSettings() const;
    std::filesystem::path Audio() const;
    std::filesystem::path Terrain() const;
    std::filesystem::path Library() const;
    std::filesystem::path Trees() const;
};

}  // namespace quorin::core
