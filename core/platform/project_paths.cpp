// Accessors of ProjectPaths. Appending to an empty root gives the bare
// relative names, so a project found in the working folder yields paths
// relative to it.

#include "core/platform/project_paths.h"

namespace quorin::core {

std::filesystem::path ProjectPaths::Assets() const { return root / "assets"; }
std::filesystem::path ProjectPaths::Maps() const { return root / "maps"; }
std::filesystem::path ProjectPaths::Scripts() const { return root / "scripts"; }
std::filesystem::path ProjectPaths::Replays() const { return root / "replays"; }
std::filesystem::path ProjectPaths::GraphicsSettings() const { return root / "graphics.settings"; }
std::filesystem::path ProjectPaths::Audio() const { return root / "assets" / "audio"; }
std::filesystem::path ProjectPaths::Terrain() const { return root / "assets" / "terrain"; }
std::filesystem::path ProjectPaths::Library() const { return root / "assets" / "biblioteca"; }
std::filesystem::path ProjectPaths::Trees() const { return Assets() / "models" / "arvores"; }

}  // namespace quorin::core
