#pragma once
// The content panel's listing helpers: what an entry of the asset library's
// catalogue is to the panel (ready, a library package, its folder), the folder
// path tests, the colour blend and the place of a tile in the content view.
// Pure functions; main thread only where they read the editor's state.

#include <string>
#include <string_view>

#include "core/foundation/math_types.h"

namespace quorin::core {
class AssetLibrary;
struct SceneAsset;
}  // namespace quorin::core

namespace quorin::editor {

class EditorContext;
struct LibraryState;

// The model is in memory.
bool AssetLoaded(const core::SceneAsset& entry);
// Known but not in memory, and a request loads it.
bool AssetLoadable(const core::SceneAsset& entry);
// Loaded or loadable: it can be placed now or after its load.
bool AssetReady(const core::SceneAsset& entry);
// A package with a folder on disk; the others are added by the game in code.
bool LibraryPackage(const core::SceneAsset& entry);

// True when `path` is `folder` or lies below it ("a/b" is in "a", "ab" is not).
bool InFolder(std::string_view path, std::string_view folder);
// The part after the last '/', or the whole path without one.
std::string FolderLeaf(std::string_view path);
// Each channel rounded (halves away from zero) from from + (to - from) * t.
Color Blend(Color from, Color to, float t);
// ASCII letters A-Z made lower case; every other byte kept.
std::string AsciiLower(std::string_view text);

// The type label the content panel shows under an asset.
std::string AssetTypeLabel(const EditorContext& context, const core::SceneAsset& entry);
std::string AssetTypeLabel(const core::AssetLibrary& assets, const core::SceneAsset& entry);

// The rectangle of the tile at `position` of the filtered list, in the
// panel's layout units; the zero rectangle when it is not visible.
Rectangle DrawnTile(const LibraryState& library, int position);

}  // namespace quorin::editor
