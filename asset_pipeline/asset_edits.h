#pragma once
// Library folder names and the files a package manifest names. The edits of
// packages and folders themselves are members of AssetLibrary.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/foundation/manifest.h"

namespace quorin::core {

// 1 to 120 bytes, no blank or dot at either end, not "asset.quorin", none of
// / \ : * ? " < > | or control bytes, not a reserved device name.
bool ValidLibraryFolderName(std::string_view name);

// Makes parent/name; false with a Portuguese sentence in `error`.
bool CreateLibraryFolder(const std::filesystem::path& parent, const std::string& name,
                         std::string& error);

// True for a file name a manifest may give inside its package folder: UTF-8,
// relative, no drive and no ".." part, so joining it to the folder stays there.
bool SafePackageFile(std::string_view name);

// The files a package manifest names: an object's model and collision mesh, a
// tree's trunk, stump and leaf sheets. A key present with no value lists an
// empty name (no file). An object's model or collision mesh that would lead
// out of its folder is left out.
std::vector<std::string> PackageDependencies(const Manifest& manifest);

}  // namespace quorin::core
