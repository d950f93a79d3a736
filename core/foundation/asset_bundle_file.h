#pragma once
// The ".qrnasset" file: an 8-byte prefix (tag "QRNA" and version), the body and
// a trailing FNV-1a 64 checksum of the body. The writer always writes version 4,
// or 5 when the bundle is skinned; the reader takes versions 1 to 5 and the
// earlier tag "TSKA".

#include <iosfwd>
#include <string>

#include "core/foundation/asset_bundle.h"

namespace quorin::core {

// Oldest and newest file versions the reader knows.
inline constexpr std::uint32_t AssetBundleOldestVersion = 1;
inline constexpr std::uint32_t AssetBundleNewestVersion = 5;

// Validates the bundle, builds the whole file in memory and writes it with one
// stream write. False with a Portuguese sentence on refusal or a failed stream.
bool WriteAssetBundle(std::ostream& out, const AssetBundle& bundle, std::string& problem);

// Rebuilds a bundle from the stream's current position to its end and accepts
// it only when it validates. With `verifyChecksum` false the checksum is not
// compared (the structure is still checked in full). On failure `bundle` holds
// a partial read and must not be used.
bool ReadAssetBundle(std::istream& in, AssetBundle& bundle, std::string& problem,
                     bool verifyChecksum);
bool ReadAssetBundle(std::istream& in, AssetBundle& bundle, std::string& problem);

// The same reader over bytes already in memory (a whole file, prefix included).
bool ReadAssetBundleBytes(const void* data, std::size_t size, AssetBundle& bundle,
                          std::string& problem, bool verifyChecksum);

}  // namespace quorin::core
