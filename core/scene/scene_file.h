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

// What reading a map file found. A file that was not read is not known to be
// broken: the editor tells it apart from one that was read and is no map.
enum class MapFileState : int {
    Loaded = 0,      // read as a scene; the scene was filled
    Missing = 1,     // nothing stands at the path
    Unreadable = 2,  // it stands there and was not read (no permission, a folder, a FIFO)
    Invalid = 3,     // it was read and holds no valid scene
};
struct MapFileLoad {
    MapFileState state = MapFileState::Missing;
    std::string refusal;  // Unreadable only: one sentence naming the file and why
};
// LoadScene, telling why nothing was loaded; `scene` is untouched unless Loaded.
MapFileLoad LoadMapFile(const std::filesystem::path& path, Scene& scene);

// Records the map file or world folder as the one open last in its folder.
// False, and nothing written, when the write fails or when an "active.txt"
// stands there that cannot be read: a file this user may not read is not
// replaced by a guess.
bool RememberMap(const std::filesystem::path& path);
// The map named by the folder's "active.txt" when it exists, else folder / fallback.
std::filesystem::path ActiveMap(const std::filesystem::path& folder,
                                const std::filesystem::path& fallback);

// The map a start-up opens, and why the remembered one is not known.
struct StartMap {
    std::filesystem::path path;  // what ActiveMap answers
    // When "active.txt" stands in the folder and could not be read: one
    // sentence naming it and why; which map it names is then unknown.
    std::string refusal;
};
StartMap ChooseStartMap(const std::filesystem::path& folder, const std::filesystem::path& fallback);

// Why the folder of maps cannot be used: one sentence when it stands there and
// cannot be listed, or is no folder; empty when it can be, or is missing (a
// new project makes it at its first save).
std::string MapsFolderRefusal(const std::filesystem::path& folder);
// A new map: flat ground at 0 m over the given size, no layers and no water.
Scene BlankScene(const std::string& name, float width, float depth, bool night);
Scene NewWorldScene();
// The first lake or sea without an outline, appended when there is none. The
// reference stays valid until the scene's list of water bodies changes.
WaterBody& EnsureMapWater(Scene& scene);

}  // namespace quorin::core
