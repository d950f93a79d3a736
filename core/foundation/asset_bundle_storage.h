#pragma once
// Saving and loading ".qrnasset" files, and the per-user list of bundle files
// that already passed a full check. A file whose absolute path, size and
// last-write time match an entry loads without the checksum pass; its
// structure and validation are still checked in full. The list is off until
// UseVerifiedPackages turns it on (only the world editor does).

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "core/foundation/asset_bundle.h"
#include "core/foundation/durable_write.h"

namespace quorin::core {

// Writes the bundle durably; a refusal of the writer comes back as code 5 with its sentence.
WriteResult StoreAssetBundle(const std::filesystem::path& target, const AssetBundle& bundle);

// StoreAssetBundle reduced to a bool and one Portuguese sentence.
bool SaveAssetBundle(const std::filesystem::path& target, const AssetBundle& bundle,
                     std::string& problem);

// Reads and checks a bundle file, skipping the checksum for a file the list
// vouches for. Any thread. Failures name the file: "<name>: <sentence>".
bool LoadAssetBundle(const std::filesystem::path& path, AssetBundle& bundle, std::string& problem);

// "pacotes_conferidos.txt" in the per-user cache folder, or empty when no
// cache folder can be named. Creates nothing.
std::filesystem::path DefaultVerifiedPackagesFile();

// Turns the list on with that file and loads it (off with an empty path). A
// missing or damaged list simply starts empty or partial.
void UseVerifiedPackages(const std::filesystem::path& file);

// Writes the list back when it changed, leaving out files that no longer
// exist. A failed write is ignored: the list is only a cache.
void SaveVerifiedPackages();

// One entry of the list: the file's size in bytes and its last-write ticks.
struct Verified {
    std::uint64_t size = 0;
    std::int64_t time = 0;
};

// Parses the list's text (LF or CR LF line ends) into entries keyed by the
// file's absolute generic path; malformed lines are skipped and a repeated
// key keeps the values of its last line.
std::map<std::string, Verified> ParseVerifiedPackages(std::string_view text);

}  // namespace quorin::core
