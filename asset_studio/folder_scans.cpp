/*
 * Walks folder trees with error codes rather than exceptions, so a file system failure shortens or
 * empties a list instead of reaching the caller as a throw. The source walk classifies each
 * regular file, stops at the limit and then sorts what it kept. The package walk first collects
 * folders, and a second loop opens their manifests and fills in names and kinds. Both turn paths
 * into text relative to the scanned folder through RelativeText.
 */
#include "asset_studio/folder_scans.h"

#include <algorithm>
#include <system_error>

#include "asset_pipeline/import_model.h"
#include "core/foundation/manifest.h"

namespace quorin::core {

namespace fs = std::filesystem;

namespace {

std::string Utf8(const fs::path& p) {
    const auto text = p.generic_u8string();
    return std::string(text.begin(), text.end());
}

std::string FileNameUtf8(const fs::path& p) {
    const auto text = p.filename().u8string();
    return std::string(text.begin(), text.end());
}

// `path` relative to `base`, both resolved through links as far as they exist.
std::string RelativeText(const fs::path& path, const fs::path& base) {
    // Empty means "no relative text": a path failed to resolve, or the two share no root. With
    // links resolved, "/lib/casas/a" under "/lib" gives "casas/a", and a folder against itself
    // gives ".".
    std::error_code ec;
    const fs::path a = fs::weakly_canonical(path, ec);
    if (ec) return {};
    const fs::path b = fs::weakly_canonical(base, ec);
    if (ec) return {};
    const fs::path rel = a.lexically_relative(b);
    return rel.empty() ? std::string() : Utf8(rel);
}

bool IsRegularFile(const fs::directory_entry& entry) {
    std::error_code ec;
    return entry.is_regular_file(ec) && !ec;  // follows links
}

}  // namespace

std::vector<SourceFile> ScanSourceFolder(const fs::path& folder, std::uint64_t limit,
                                         bool& truncated) {
    truncated = false;
    std::vector<SourceFile> files;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return files;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    const fs::recursive_directory_iterator end;
    // An error ends the walk, and what was collected until then is still sorted and returned.
    while (!ec && it != end) {
        const fs::directory_entry& entry = *it;
        if (IsRegularFile(entry)) {
            const int kind = static_cast<int>(ClassifySource(entry.path()));
            if (kind != 0) {
                // Tested before adding, so with a limit of 2 a third importable file sets
                // `truncated`, while exactly two leave it false. The cut follows the walk's order,
                // not the sorted one.
                if (files.size() >= limit) {
                    truncated = true;
                    break;
                }
                SourceFile file;
                file.path = entry.path();
                file.relative = RelativeText(entry.path(), folder);
                if (file.relative.empty() || file.relative == ".") {
                    file.relative = FileNameUtf8(entry.path());
                }
                file.kind = kind;
                std::error_code sizeError;
                const auto size = fs::file_size(entry.path(), sizeError);
                // A file whose size cannot be read stays in the list with size 0.
                file.size = sizeError ? 0 : static_cast<std::uint64_t>(size);
                files.push_back(std::move(file));
            }
        }
        it.increment(ec);  // the iterator does not follow links to folders
    }
    std::sort(files.begin(), files.end(),
              [](const SourceFile& a, const SourceFile& b) { return a.relative < b.relative; });
    return files;
}

std::vector<LibraryPackage> ScanLibraryPackages(const fs::path& libraryFolder) {
    std::vector<LibraryPackage> packages;
    std::error_code ec;
    if (!fs::is_directory(libraryFolder, ec)) return packages;
    fs::recursive_directory_iterator it(libraryFolder,
                                        fs::directory_options::skip_permission_denied, ec);
    const fs::recursive_directory_iterator end;
    while (!ec && it != end) {
        const fs::directory_entry& entry = *it;
        std::error_code typeError;
        if (entry.is_directory(typeError) && !typeError) {
            std::error_code fileError;
            if (fs::is_regular_file(entry.path() / "asset.quorin", fileError) && !fileError) {
                LibraryPackage package;
                package.folder = entry.path();
                packages.push_back(std::move(package));
                // Keeps the walk out of the package just found; its siblings are still visited.
                it.disable_recursion_pending();
            }
        }
        it.increment(ec);
    }
    for (LibraryPackage& package : packages) {
        Manifest manifest;
        package.has_manifest =
            LoadManifest(package.folder / "asset.quorin", manifest, package.manifest_refusal);
        // The folder's name serves without a manifest, and also as the default when the manifest
        // lacks "nome".
        const std::string own = FileNameUtf8(package.folder);
        package.name = package.has_manifest ? manifest.Text("nome", own) : own;
        package.kind = package.has_manifest ? manifest.Text("tipo", "") : std::string();
        // A package directly under the library has "." as its parent, which is stored as empty
        // text.
        const std::string parent = RelativeText(package.folder.parent_path(), libraryFolder);
        package.library_folder = parent == "." ? std::string() : parent;
    }
    std::sort(packages.begin(), packages.end(),
              [](const LibraryPackage& a, const LibraryPackage& b) { return a.folder < b.folder; });
    return packages;
}

}  // namespace quorin::core
