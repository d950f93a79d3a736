#pragma once
// One record for a single input file that a person picked, whether a loose
// file or an entry of a ZIP archive, with the operations every import of
// pictures and models shares: listing the picked paths, sizing, decoding and
// copying a source, and storing a material image under a name taken from its
// content. No state; any thread.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/foundation/zip_reader.h"
#include "core/rhi/image.h"

namespace quorin::core {

struct MaterialSource {
    std::string name;               // file name, or the entry name after its last "/" or "\"
    std::filesystem::path path;     // the loose file; empty for a ZIP entry
    std::filesystem::path archive;  // the archive holding the entry; empty for a loose file
    ZipEntry entry;                 // the listed entry; empty for a loose file
};

// Turns the picked paths into sources: a ".zip" (any case) gives one source per
// entry (macOS "._" and "__MACOSX" leftovers dropped) and sets `anyZip`; every
// other path gives one loose source, unchecked. False with the listing's text
// when an archive cannot be listed; earlier sources stay in `sources`.
bool CollectMaterialSources(const std::vector<std::filesystem::path>& paths,
                            std::vector<MaterialSource>& sources, bool& anyZip, std::string& error);
// Lower-case text from the last "." to the end; empty without one or when it opens the name.
std::string SourceExtension(const std::string& name);
// Size on disk of a loose file (0 when unreadable) or the entry's uncompressed size.
std::uint64_t SourceSize(const MaterialSource& source);
// Reads and decodes the source, shrinking its longer side to `largestSide`.
// No pixels and the reader's or decoder's sentence on failure.
Image DecodeMaterialSource(const MaterialSource& source, std::string& error,
                           std::int32_t largestSide);
// Copies a loose file or writes an extracted entry to `destination`, replacing it.
bool CopySource(const MaterialSource& source, const std::filesystem::path& destination,
                std::string& error);
// Stores the image as PNG in `folder` (the project's "assets/terrain") named
// "material_" + the FNV-1a 64 of the PNG bytes + ".png"; an existing file of
// that name is kept. `storedName` gets the file name only.
bool StoreMaterialImage(const Image& image, const std::filesystem::path& folder,
                        std::string& storedName, std::string& error);

}  // namespace quorin::core
