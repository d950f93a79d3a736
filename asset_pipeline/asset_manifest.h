#pragma once
// The manifest "asset.quorin" of a compiled library package: what the folder
// holds, how the placed object collides and how big it is, where it came from
// and when, and the counts and budgets of its compilation, followed by the
// entries callers add and the entries other tools wrote that must survive a
// recompile.

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/foundation/manifest.h"

namespace quorin::core {

inline constexpr const char* PackageManifestName = "asset.quorin";
inline constexpr const char* PackageManifestHeader = "QUORIN_ASSET_1";

using ManifestPairs = std::vector<std::pair<std::string, std::string>>;

// Everything the compiler knows when it writes a package's manifest.
struct PackageFacts {
    bool image = false;      // an image ("textura") package
    bool character = false;  // a GLB or FBX source with skeletons or animations
    std::string id;
    std::string name;        // display name; the id when empty
    std::string imageFile;   // image packages: id + ".png" or ".jpg"
    std::string modelFile;   // other packages: the payload file name
    float size = 0.0f;       // written only above 0
    std::string collision;   // any word outside the known ones becomes "caixa"
    std::string pivot;       // only "original" is written
    std::string assetClass;  // ignored for images ("textura")
    std::string source;      // file name of the source read
    std::uint64_t sourceHash = 0;
    std::string date;  // local "YYYY-MM-DD", or empty
    std::int32_t triangles = 0;
    std::int32_t vertices = 0;
    std::int32_t hullVertices = 0;
    std::int32_t triangleBudget = 0;
    std::int32_t textureBudget = 0;
    ManifestPairs extraKeys;  // set after the compiler's keys, replacing same keys
    ManifestPairs keptKeys;   // appended unchanged, only for keys not yet present
};

// The keys the compiler writes itself, in file order; every other key of an
// old manifest is the caller's to hand back as kept.
const std::vector<std::string>& CompilerManifestKeys();

Manifest BuildPackageManifest(const PackageFacts& facts);

// True when the manifest names a compiled payload that is a regular file in
// the manifest's folder (a bundle ".qrnasset", or any file for a character).
bool IsCompiledPackage(const Manifest& manifest, const std::filesystem::path& manifestPath);

}  // namespace quorin::core
