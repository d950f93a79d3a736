#pragma once
// Single-file maps in a folder of maps: saving and loading scene text files,
// "active.txt" naming the map open last, new-map scenes and the water that
// covers a whole map.

#include <filesystem>
#include <string>

#include "core/scene/scene.h"
#include "core/scene/scene_document.h"

namespace quorin::core {

// Writes a valid scene whole; false (nothing written) when invalid or the write fails.
bool SaveScene(const std::filesystem::path& path, const Scene& scene);
// Writes the document's committed text; `error` gets the reason on failure.
bool SaveDocument(const std::filesystem::path& path, const SceneDocument& document,
                  std::string& error);
// False, and `scene` untouched, when the file cannot be opened or read as a scene.
bool LoadScene(const std::filesystem::path& path, Scene& scene);
// Records the map file or world folder as the one open last in its folder.
bool RememberMap(const std::filesystem::path& path);
// The map named by the folder's "active.txt" when it exists, else folder / fallback.
std::filesystem::path ActiveMap(const std::filesystem::path& folder,
                                const std::filesystem::path& fallback);
// A new map: flat ground at 0 m over the given size, no layers and no water.
Scene BlankScene(const std::string& name, float width, float depth, bool night);
Scene NewWorldScene();
// The first lake or sea without an outline, appended when there is none. The
// reference stays valid until the scene's list of water bodies changes.
WaterBody& EnsureMapWater(Scene& scene);

}  // namespace quorin::core
