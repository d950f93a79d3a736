#pragma once
// The asset library: a folder tree in which every package folder is marked by
// an "asset.quorin" manifest, and an optional "biblioteca.settings" rules file
// in its root saying which packages are left out ("ignorar") and which are for
// the editor only ("so_editor").

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace quorin::core {

// Name of the manifest file that marks a package folder.
inline constexpr const char* kPackageManifestName = "asset.quorin";
// Name of the rules file in the library's root folder.
inline constexpr const char* kLibraryRulesFileName = "biblioteca.settings";

struct LibraryRules {
    std::vector<std::string> ignored;     // patterns of "ignorar" lines, in file order
    std::vector<std::string> editorOnly;  // patterns of "so_editor" lines, in file order

    // Reads a rules file. On failure both lists stay empty and error holds a
    // Portuguese sentence naming the file (and the line, for a bad rule).
    bool Load(const std::filesystem::path& path, std::string& error);
    // True when some "ignorar" pattern matches the folder key.
    bool Ignored(const std::string& key) const;
    // True when some "so_editor" pattern matches the folder key.
    bool EditorOnly(const std::string& key) const;
    // The folder key of a package: its folder relative to the root, "/"
    // separated, A-Z lower-cased; "." for a manifest in the root itself.
    static std::string Folder(const std::filesystem::path& manifest,
                              const std::filesystem::path& root);
};

// One pattern against one folder key. A pattern without "/" or "*" names a
// folder (the key's last component); otherwise it is a glob over the whole
// key where "*" stays inside one component, "**" crosses them, and "**/"
// matches nothing or a run that ends in "/".
bool LibraryPatternMatches(const std::string& pattern, const std::string& key);

struct LibraryScan {
    std::vector<std::filesystem::path> manifests;  // sorted by path comparison
    std::vector<std::string> folders;  // non-package folders, relative, "/" joined, byte order
};

// Finds the packages below root without entering directory links and without
// looking inside packages. Stops at the first folder it cannot read and
// returns what it found up to then; never fails.
LibraryScan ScanLibrary(const std::filesystem::path& root);

// What a look at one folder's "asset.quorin" found.
enum class ManifestProbeResult { Present, Absent, Unreadable };
// Called once for each folder's manifest path in walk order; a caller that
// needs more of each manifest (its size and time) takes it in the same call.
using ManifestProbe = std::function<ManifestProbeResult(const std::filesystem::path& manifest)>;
// The same scan with the caller's look at each manifest: Present is a regular
// file, Absent nothing there (or not a regular file), Unreadable stops the walk.
LibraryScan ScanLibrary(const std::filesystem::path& root, const ManifestProbe& probe);

}  // namespace quorin::core
