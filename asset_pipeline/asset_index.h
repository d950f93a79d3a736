#pragma once
// The library's per-user index cache: for every package manifest its size,
// time, published flag, id and a copy of its pairs, and for loaded object
// packages their fitted bounds, so a scan lists packages without reading their
// manifests. Also the place key and canonical form library paths are compared
// by, and the stamp that fingerprints a package folder's files.

#include <cstdint>
#include <filesystem>
#include <istream>
#include <map>
#include <string>

#include "core/foundation/manifest.h"
#include "core/foundation/math_types.h"
#include "core/gpu_assets/library_scan.h"

namespace quorin::core {

// One package manifest as the index remembers it.
struct AssetIndexRecord {
    std::uint64_t manifestSize = 0;
    std::int64_t manifestTime = 0;  // file-clock count of the last write
    bool published = true;          // "publicar" is not "nao"
    std::string id;
    Manifest manifest;           // header "QUORIN_ASSET_1" and the pairs in file order
    bool manifestValid = false;  // `manifest` may stand in for reading the file
};

// Fitted bounds of a loaded package, valid while its manifest is unchanged.
struct AssetKnownBounds {
    std::uint64_t manifestSize = 0;
    std::int64_t manifestTime = 0;
    BoundingBox bounds{};
};

using AssetIndexMap = std::map<std::string, AssetIndexRecord>;
using AssetBoundsMap = std::map<std::string, AssetKnownBounds>;

// The whole file text ("QUORIN_INDICE_2", records in key order, then bounds in
// id order), with LF line ends.
std::string AssetIndexText(const AssetIndexMap& index, const AssetBoundsMap& bounds);
// Merges what the text holds into the maps; lines that do not read are skipped.
void ReadAssetIndex(std::istream& in, AssetIndexMap& index, AssetBoundsMap& bounds);

// Size and last-write time of a file; false when either cannot be read.
bool ManifestStamp(const std::filesystem::path& file, std::uint64_t& size, std::int64_t& time);
// One look at a package folder's manifest for the library scan: Present (a
// regular file, with its size and time), Absent, or Unreadable.
ManifestProbeResult ProbeManifest(const std::filesystem::path& file, std::uint64_t& size,
                                  std::int64_t& time);

// The index file of a library folder inside the per-user cache folder
// ("QUORIN/cache/bibliotecas/indice_<hash>.txt"); empty when no cache folder
// can be named.
std::filesystem::path DefaultAssetIndexFile(const std::filesystem::path& libraryFolder);

// Weakly canonical (or absolute) and lexically normal; letter case kept.
std::filesystem::path Canonical(const std::filesystem::path& path);

// The key two spellings of one manifest share: canonical generic form, lower
// A-Z where the file system ignores letter case.
std::string PlaceKey(const std::filesystem::path& path);

// "QUORIN/cache" in the user's cache folder ($LOCALAPPDATA, $XDG_CACHE_HOME or
// ~/.cache); empty when none is known. Never the shared temporary folder.
std::filesystem::path UserCacheFolder();

// FNV-1a over the direct files' names, sizes and times in name order; 0 for a
// missing folder or one without files. `totalBytes`, when given, gets their sum.
std::uint64_t PackageFolderStamp(const std::filesystem::path& folder,
                                 std::uint64_t* totalBytes = nullptr);

}  // namespace quorin::core
