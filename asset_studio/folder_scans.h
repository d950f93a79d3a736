#pragma once
// The two folder walks of the asset studio: the importable files of the
// working folder and the package folders of the library. Stateless: they use
// only their arguments and the file system, so any thread may call them.
// Neither reports errors: what cannot be read is left out, but for a
// package's manifest, whose refusal the package carries.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quorin::core {

struct SourceFile {
    std::filesystem::path path;
    std::string relative;  // generic UTF-8 path under the scanned folder
    int kind = 0;          // ClassifySource: 1 GLB, 2 glTF, 3 OBJ, 4 FBX, 5 image, 6 ZIP
    std::uint64_t size = 0;
};

struct LibraryPackage {
    std::filesystem::path folder;
    std::string name;            // the manifest's "nome", else the folder's name
    std::string kind;            // the manifest's "tipo"; empty when absent
    std::string library_folder;  // folder holding the package, relative to the library
    bool has_manifest = false;
    // Why "asset.quorin" could not be read at all (no right to read it, ...),
    // one sentence; empty when its bytes were read, whatever they hold. Such
    // a package may be whole, so it is never offered for deletion.
    std::string manifest_refusal;
};

// At most `limit` files, sorted by their relative text (bytes); `truncated`
// tells whether a further importable file existed. Links to folders are not
// entered.
std::vector<SourceFile> ScanSourceFolder(const std::filesystem::path& folder, std::uint64_t limit,
                                         bool& truncated);
// Folders holding a regular "asset.quorin", not descended into (packages never
// nest), sorted by path.
std::vector<LibraryPackage> ScanLibraryPackages(const std::filesystem::path& libraryFolder);

}  // namespace quorin::core
