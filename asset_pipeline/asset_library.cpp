/*
 * Keeps a catalogue of asset packages and built-in shapes in `entries`, reached by id or by a
 * handle made of position and library generation. Refresh scans the library folder and either
 * loads the packages at once or, on demand, lists them from the index and leaves their paths in
 * `deferred`. Request moves an id from `deferred` to `requests`; ReadPackages reads packages whole
 * and puts each into the place its listed entry held. An index record counts while the manifest's
 * size and time match it, and the index must be read before it may be saved. Handles encode
 * positions, so entries must keep theirs.
 */
#include "asset_pipeline/asset_library.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <sstream>
#include <string_view>
#include <system_error>
#include <utility>

#include "asset_pipeline/asset_edits.h"
#include "asset_pipeline/asset_library_scan.h"
#include "core/foundation/asset_bundle_storage.h"
#include "core/foundation/durable_write.h"
#include "core/foundation/manifest.h"
#include "core/foundation/path_text.h"
#include "core/foundation/regular_file.h"
#include "core/gpu_assets/library_scan.h"
#include "core/platform/log.h"

namespace quorin::core {

namespace {

// Applies the rotation and scale part and then the translation in m3, m7 and m11; the fourth row
// is left out. With 2 on the diagonal and m3 = 10, the point (1, 1, 1) lands on (12, 2, 2).
Vector3 Placed(const Matrix& m, Vector3 p) {
    return {m.m0 * p.x + m.m1 * p.y + m.m2 * p.z + m.m3,
            m.m4 * p.x + m.m5 * p.y + m.m6 * p.z + m.m7,
            m.m8 * p.x + m.m9 * p.y + m.m10 * p.z + m.m11};
}

}  // namespace

// Handles of two libraries never agree, nor those of one library across a release.
std::uint32_t NextLibraryGeneration() {
    // Starts at 1. Relaxed order is enough because callers need distinct numbers, not any ordering
    // of other memory around them.
    static std::atomic<std::uint32_t> counter{1};
    return counter.fetch_add(1, std::memory_order_relaxed);
}

// A counter apart from the library one. ListPackage and ReadPackages stamp each entry they build
// with it, so a holder of the old number can tell that the entry was replaced although its handle
// still matches.
std::uint32_t NextLoadGeneration() {
    static std::atomic<std::uint32_t> counter{1};
    return counter.fetch_add(1, std::memory_order_relaxed);
}

// True when `header` is `expected` with its first word, QUORIN, swapped for TESKA, in the same
// letter case. For "QUORIN_ASSET_1" the rest is "_ASSET_1", 8 characters, so "TESKA_ASSET_1" with
// 5 + 8 = 13 matches. An identical header gives false, so callers must test equality themselves,
// as AcceptedAssetHeader does.
bool AssetLibrary::SameFileHeader(std::string_view header, std::string_view expected) {
    // Needed before substr(6), which throws when the text is shorter than that.
    if (expected.size() < 6) return false;
    const std::string_view head = expected.substr(0, 6);
    const std::string_view rest = expected.substr(6);
    if (head == "QUORIN")
        return header.size() == 5 + rest.size() && header.substr(0, 5) == "TESKA" &&
               header.substr(5) == rest;
    if (head == "quorin")
        return header.size() == 5 + rest.size() && header.substr(0, 5) == "teska" &&
               header.substr(5) == rest;
    return false;
}

namespace {

// try_emplace trying the end first: keys that mostly come in order then cost
// no search. The map ends up the same either way.
template <typename Map, typename Value>
void TryEmplaceOrdered(Map& map, const typename Map::key_type& key, const Value& value) {
    // The empty test must come first, since rbegin of an empty map cannot be read. A key equal to
    // the last one takes the other branch.
    if (map.empty() || map.rbegin()->first < key) {
        map.try_emplace(map.end(), key, value);
    } else {
        // A key already present keeps its old value, so the first value offered for a key wins.
        map.try_emplace(key, value);
    }
}

// set::insert in the same way; true when the key was not there yet.
bool InsertOrdered(std::set<std::string>& set, const std::string& key) {
    // A key greater than the last one cannot be in the set yet, so this branch may answer true
    // without looking at what the insertion did.
    if (set.empty() || *set.rbegin() < key) {
        set.emplace_hint(set.end(), key);
        return true;
    }
    return set.insert(key).second;
}

bool AcceptedAssetHeader(std::string_view header) {
    return header == "QUORIN_ASSET_1" || AssetLibrary::SameFileHeader(header, "QUORIN_ASSET_1");
}

// Generic form with A-Z lowered where the file system ignores letter case,
// without trailing slashes.
std::string Folded(const std::filesystem::path& path) {
    // The UTF-8 bytes are copied into a plain string, so the text does not depend on the system's
    // code page.
    const std::u8string generic = path.generic_u8string();
    std::string text(generic.begin(), generic.end());
#if defined(_WIN32)
    // Just ASCII letters change. The bytes of accented letters in UTF-8 all lie above that range
    // and pass through untouched.
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
#endif
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    // A lone "/" keeps its slash, so the root does not turn into an empty text.
    return text;
}

// The form index keys are made in: UTF-8, "/" as separator, letter case kept. Refresh compares
// these texts with the keys of the stored records, so changing the form would make the old records
// drop out and every manifest be read again.
std::string GenericText(const std::filesystem::path& path) {
    const std::u8string generic = path.generic_u8string();
    return std::string(generic.begin(), generic.end());
}

// The joined components of a relative path without empty ones, "." and "..".
std::string JoinedComponents(const std::filesystem::path& relative) {
    // Parent steps are dropped, not resolved: "a/../b" gives "a/b". A path that is just "." gives
    // an empty text, which callers take as the library's own top level.
    std::string joined;
    for (const std::filesystem::path& part : relative) {
        const std::string text = Utf8Of(part);
        if (text.empty() || text == "." || text == "..") continue;
        if (!joined.empty()) joined += '/';
        joined += text;
    }
    return joined;
}

// The part of `path` below `folder` when the text of `path` is the text of
// `folder`, a separator and plain names ("/"-joined, none empty, "." or
// ".."): then it is what lexically_relative gives, found without splitting
// either path into components (the catalogue asks this for every package).
// False when the shortcut does not apply; the caller then takes the long road.
bool PlainlyBelow(const std::filesystem::path& path, const std::filesystem::path& folder,
                  std::string& rest) {
#if defined(_WIN32)
    (void)path;
    (void)folder;
    (void)rest;
    // Native paths are wide text here and may use either separator, so the plain byte comparison
    // is not tried.
    return false;
#else
    const std::string& text = path.native();
    const std::string& base = folder.native();
    // With folder "/lib", the path "/lib/props/box/asset.quorin" leaves "props/box/asset.quorin",
    // while "/library/x" fails because the character after "/lib" is not a separator. The length
    // test comes before the index, which keeps text[base.size()] in range.
    if (base.empty() || base.back() == '/' || text.size() <= base.size() + 1 ||
        text.compare(0, base.size(), base) != 0 || text[base.size()] != '/') {
        return false;
    }
    const std::string_view tail(text.data() + base.size() + 1, text.size() - base.size() - 1);
    std::size_t start = 0;
    // The bound is inclusive so that a trailing slash shows up as an empty last name and is
    // refused: for "a/" the second round starts at 2, the size of the tail. After a proper last
    // name, `start` is one past the size and the loop ends.
    while (start <= tail.size()) {
        std::size_t end = tail.find('/', start);
        if (end == std::string_view::npos) end = tail.size();
        const std::string_view name = tail.substr(start, end - start);
        if (name.empty() || name == "." || name == "..") return false;
        start = end + 1;
    }
    // Written after every name has passed, so a false answer leaves the caller's text as it was.
    rest.assign(tail.begin(), tail.end());
    return true;
#endif
}

}  // namespace

AssetLibrary::AssetLibrary() : generation(NextLibraryGeneration()) {}

AssetLibrary::~AssetLibrary() { Release(); }

// The fallback is a relative path, so it follows the process's working directory.
std::filesystem::path AssetLibrary::LibraryFolder() const {
    return libraryPath.empty() ? std::filesystem::path("assets") / "biblioteca" : libraryPath;
}

std::filesystem::path AssetLibrary::TreesFolder() const {
    return treesPath.empty() ? std::filesystem::path("assets") / "models" / "arvores" : treesPath;
}

// The high 32 bits hold the position plus one and the low 32 the generation. Index 2 in generation
// 7 gives 0x0000000300000007. Counting from one keeps 0 free to mean "no entry"; Get undoes the
// packing.
AssetHandle AssetLibrary::HandleAt(long long index) const {
    if (index < 0 || static_cast<unsigned long long>(index) >= entries.size()) return 0;
    return (static_cast<AssetHandle>(index + 1) << 32) | generation;
}

// The descriptor is resolved against the registered behaviours first, so the interpreter sees the
// finished entry. The handle is passed in because ListPackage calls this before its entry is in
// the catalogue.
void AssetLibrary::Resolve(SceneAsset& entry, AssetHandle handle) {
    std::string message;
    ResolveDescriptor(entry, behaviours, message);
    if (!message.empty()) {
        platform::LogMessage(platform::LogLevel::Warning, "SCENE: %s", message.c_str());
    }
    if (interpreter) interpreter->Interpret(entry, handle);
}

// Finds the handle by comparing addresses, so `entry` must be the element of `entries` itself. A
// copy gets handle 0.
void AssetLibrary::Resolve(SceneAsset& entry) {
    AssetHandle handle = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (&entries[i] == &entry) handle = HandleAt(static_cast<long long>(i));
    }
    Resolve(entry, handle);
}

// Refresh calls this once after a batch rather than for every package.
void AssetLibrary::Changed() {
    if (interpreter) interpreter->CatalogueChanged();
}

// False for a position out of range, for a retired entry and for one without a manifest, such as
// those AddNative makes. Both paths are made canonical and folded first, so links or another
// spelling do not change the answer.
bool AssetLibrary::InLibrary(long long index) const {
    if (index < 0 || static_cast<unsigned long long>(index) >= entries.size()) return false;
    const SceneAsset& entry = entries[static_cast<std::size_t>(index)];
    if (entry.manifestPath.empty() || entry.retired) return false;
    const std::string library = Folded(Canonical(LibraryFolder()));
    const std::string manifest = Folded(Canonical(entry.manifestPath));
    // The separator test keeps a sibling folder out: "/lib" is a prefix of
    // "/library/box/asset.quorin", but the next character is "r".
    return library.size() < manifest.size() && manifest.compare(0, library.size(), library) == 0 &&
           manifest[library.size()] == '/';
}

int AssetLibrary::PackagesInFolder(const std::string& folder) const {
    int count = 0;
    for (const SceneAsset& entry : entries) {
        if (entry.manifestPath.empty() || entry.retired) continue;
        // Counts the folder itself and everything below it: "props" takes in "props" and
        // "props/wood", but not "props2".
        if (entry.category == folder || (entry.category.size() > folder.size() &&
                                         entry.category.compare(0, folder.size(), folder) == 0 &&
                                         entry.category[folder.size()] == '/')) {
            ++count;
        }
    }
    return count;
}

std::string AssetLibrary::CategoryOf(const std::filesystem::path& manifestPath,
                                     const std::filesystem::path& folder) {
    // The first parent is the package's own folder and the second the one that holds it. For
    // "lib/props/wood/box/asset.quorin" below "lib" the category is "props/wood".
    const std::filesystem::path holder = manifestPath.parent_path().parent_path();
    std::error_code ec;
    // This form resolves links on disk and can fail, so an error falls back to the same name as a
    // package at the library's top level.
    const std::filesystem::path relative = std::filesystem::relative(holder, folder, ec);
    if (ec) return "Biblioteca";
    const std::string joined = JoinedComponents(relative);
    return joined.empty() ? "Biblioteca" : joined;
}

std::string AssetLibrary::CategoryOf(const std::filesystem::path& manifestPath) const {
    return CategoryOf(manifestPath, LibraryFolder());
}

// Prefers a path relative to the project root and falls back to the path as given when it lies
// outside. The tries run from cheapest to dearest: plain text, lexical form, then the file system.
std::string AssetLibrary::SourceLabel(const std::filesystem::path& path) const {
    std::string below;
    if (!path.native().empty() && path.native()[0] == '/' &&
        PlainlyBelow(path, projectRoot, below) && below.rfind("..", 0) != 0) {
        return below;
    }
    std::filesystem::path label;
    bool hasLabel = false;
    // A path without a root (or, on Windows, without a drive) is shown as given.
    const bool rooted = path.has_root_directory()
#if defined(_WIN32)
                        && path.has_root_name()
#endif
        ;
    if (!rooted) {
        label = path.lexically_normal();
        hasLabel = true;
    } else if (!projectRoot.empty()) {
        // A path spelled below the root needs no trip to the file system; the
        // canonical comparison (a link per component) is for the others.
        label = path.lexically_relative(projectRoot);
        // lexically_relative gives an empty path when the two cannot be related, so emptiness is
        // tested before the first component is read.
        hasLabel = !label.empty() && *label.begin() != "..";
        if (!hasLabel) {
            std::error_code ec;
            label = std::filesystem::relative(path, projectRoot, ec);
            hasLabel = !ec;
        }
    }
    if (!hasLabel || label.empty()) return GenericText(path);
    const std::string text = GenericText(label);
    // A label that climbs out of the root would mean nothing to a reader, so the path as given is
    // shown instead.
    return text.rfind("..", 0) == 0 ? GenericText(path) : text;
}

// Rebuilds the list of category folders, empty ones included. A package's own folder and all below
// it stay out.
void AssetLibrary::ScanFolders() {
    folders.clear();
    const std::filesystem::path root = LibraryFolder();
    std::error_code ec;
    if (!std::filesystem::is_directory(root, ec)) return;
    std::filesystem::recursive_directory_iterator it(root, std::filesystem::directory_options::none,
                                                     ec);
    if (ec) return;
    for (; it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // An error ends the walk but not the method: the folders found so far are still sorted and
        // kept.
        if (ec) break;
        std::error_code typeError;
        // This test follows links while the walk does not, so a link to a folder is listed but not
        // entered.
        if (!std::filesystem::is_directory(it->path(), typeError)) continue;
        std::error_code markError;
        // Looks at the name itself without following it, so even a dangling link called like a
        // manifest marks the folder as a package.
        if (std::filesystem::symlink_status(it->path() / kPackageManifestName, markError).type() !=
            std::filesystem::file_type::not_found) {
            // When the look failed, nothing is known about the folder, so it is treated as an
            // ordinary one and the walk goes on inside it.
            if (!markError) {
                it.disable_recursion_pending();
                continue;
            }
        }
        const std::string relative = JoinedComponents(it->path().lexically_relative(root));
        if (!relative.empty()) folders.push_back(relative);
    }
    // Directory iteration has no defined order; sorting gives the same list on every run.
    std::sort(folders.begin(), folders.end());
}

// Builds a catalogue entry from an index record without opening the package, and returns its
// position, or -1 when the record holds no usable manifest, the kind is neither "objeto" nor
// "arvore", or the id is not valid. Callers must make sure the id is not listed yet; Refresh does
// so with its set of known ids.
int AssetLibrary::ListPackage(const std::filesystem::path& manifestPath, const IndexRecord& record,
                              bool editorOnly) {
    const Manifest& manifest = record.manifest;
    const std::string kind = manifest.Text("tipo", "");
    if (!record.manifestValid || (kind != "objeto" && kind != "arvore") ||
        !ValidAssetId(record.id)) {
        return -1;
    }
    SceneAsset entry;
    entry.id = record.id;
    entry.name = manifest.Text("nome", record.id);
    // The set folder is looked at in place (a copy a package adds up over a library).
    const std::filesystem::path defaultFolder =
        libraryPath.empty() ? LibraryFolder() : std::filesystem::path();
    const std::filesystem::path& folder = libraryPath.empty() ? defaultFolder : libraryPath;
    // The key's presence decides, so a manifest that sets an empty category keeps it.
    if (manifest.Has("categoria")) {
        entry.category = manifest.Text("categoria", "");
    } else if (std::string below;
               PlainlyBelow(manifestPath, folder, below) && below.find('/') != std::string::npos) {
        // "category/.../package/asset.quorin": the folders above the package.
        const std::size_t file = below.rfind('/');
        // In "props/wood/box/asset.quorin" the last slash is at 14 and the one before it at 10, so
        // the category is the first 10 characters, "props/wood". "box/asset.quorin" has no second
        // slash and sits at the top level.
        const std::size_t package =
            file == std::string::npos ? std::string::npos : below.rfind('/', file - 1);
        entry.category = package == std::string::npos ? "Biblioteca" : below.substr(0, package);
    } else {
        const std::filesystem::path relative =
            manifestPath.parent_path().parent_path().lexically_relative(folder);
        // An empty result or one that climbs out means the two spellings do not line up as text;
        // CategoryOf then asks the file system.
        const bool usable = !relative.empty() && *relative.begin() != "..";
        if (usable) {
            const std::string joined = JoinedComponents(relative);
            entry.category = joined.empty() ? "Biblioteca" : joined;
        } else {
            entry.category = CategoryOf(manifestPath);
        }
    }
    const float size = manifest.Number("tamanho", 0.0f);
    // Manifest numbers are finite already; an infinity or NaN would fill
    // transforms and bounds with NaN, so anything but a positive finite size is 0.
    entry.size = std::isfinite(size) && size > 0.0f ? size : 0.0f;
    entry.manifestPath = manifestPath;
    entry.sourceLabel = SourceLabel(manifestPath);
    entry.pivotOriginal = manifest.Text("pivo", "") == "original";
    if (kind == "arvore") {
        entry.kind = 1;
        entry.solid = false;
    } else {
        const std::string model = manifest.Text("modelo", "modelo.glb");
        std::string lowered = model;
        for (char& c : lowered) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        const std::string suffix = ".qrnasset";
        // The comparison is strict, so a name made of nothing but the suffix is not taken for a
        // bundle.
        const bool bundle =
            lowered.size() > suffix.size() &&
            lowered.compare(lowered.size() - suffix.size(), suffix.size(), suffix) == 0;
        // A character's model path is set just for a loose file, not for a bundle, and the
        // manifest's name must pass SafePackageFile before it is joined to the package folder.
        if (!bundle && manifest.Number("personagem", 0.0f) > 0.0f && SafePackageFile(model)) {
            entry.characterModel = manifestPath.parent_path() /
                                   std::filesystem::path(std::u8string(model.begin(), model.end()));
        }
    }
    entry.dependencies = PackageDependencies(manifest);
    entry.manifest = manifest;
    entry.hidden = editorOnly || !record.published;
    const auto known = knownBounds.find(record.id);
    // Bounds measured for another state of the manifest would be wrong, so both size and time must
    // match; otherwise the entry keeps its default bounds until the package is loaded.
    if (known != knownBounds.end() && known->second.manifestSize == record.manifestSize &&
        known->second.manifestTime == record.manifestTime) {
        entry.bounds = known->second.bounds;
    }
    // Marks an entry whose package has not been read. ReadPackages does not skip such an entry,
    // and Request does not count it as ready.
    entry.listedOnly = true;
    entry.loadGeneration = NextLoadGeneration();
    entry.lastUse = clock;
    // The entry is not in the vector yet, so its handle is worked out from the place it is about
    // to take: with 4 entries the position is 5. Get returns null for that handle until the push
    // below, so an interpreter must use the entry it is given. Nothing may be added to `entries`
    // between these two lines.
    Resolve(entry, (static_cast<AssetHandle>(entries.size() + 1) << 32) | generation);
    entries.push_back(std::move(entry));
    return static_cast<int>(entries.size() - 1);
}

// Takes one of three roads: through the package reader, through LoadPrepared, or, on demand, by
// listing from the index. Returns how many packages were loaded; the on-demand road returns 0 even
// when it lists some, and reports them through Changed.
int AssetLibrary::Refresh() {
    folders.clear();
    const std::filesystem::path root = LibraryFolder();
    std::error_code ec;
    if (!std::filesystem::is_directory(root, ec)) return 0;
    if (!onDemand && reader) {
        // A process without a graphics device loads through its package reader.
        const std::size_t before = entries.size();
        LoadLibrary();
        folders = ScanLibrary(root).folders;
        // Counts how far the catalogue grew, so a package reloaded into its old place is not
        // included.
        const int loaded = static_cast<int>(entries.size() - before);
        if (loaded > 0) Changed();
        return loaded;
    }
    // The scan's one look at each manifest also takes its size and time, which
    // decide below whether the index record can be trusted.
    PackageScan scan = ScanPackages(root);
    folders = std::move(scan.folders);
    std::set<std::string> catalogued;
    for (const SceneAsset& entry : entries) {
        // Place keys rather than plain texts, so a package reached through another spelling is not
        // catalogued twice.
        if (!entry.manifestPath.empty()) catalogued.insert(PlaceOf(entry.manifestPath));
    }
    LibraryRules rules;
    const std::filesystem::path rulesPath =
        rulesFile.empty() ? root / kLibraryRulesFileName : rulesFile;
    if (std::filesystem::is_regular_file(rulesPath, ec)) {
        std::string error;
        if (!rules.Load(rulesPath, error)) {
            platform::LogMessage(platform::LogLevel::Warning,
                                 "SCENE: %s; as regras da biblioteca ficaram de fora",
                                 error.c_str());
            // A failed load may have left some rules behind; starting again from none keeps half a
            // set from being applied.
            rules = LibraryRules{};
        }
    }
    // Generic texts key the index; each is made once.
    std::vector<std::string> keys;
    keys.reserve(scan.packages.size());
    for (const ScannedPackage& package : scan.packages)
        keys.push_back(GenericText(package.manifest));
    std::vector<std::size_t> chosen;  // into scan.packages
    std::set<std::string> editorOnly;
    for (std::size_t i = 0; i < scan.packages.size(); ++i) {
        const std::filesystem::path& path = scan.packages[i].manifest;
        // The empty test spares a first scan the cost of a canonical path for each package.
        if (!catalogued.empty() && catalogued.count(PlaceOf(path)) != 0) continue;
        // Without rules no folder key is needed (it costs a path split a package).
        if (rules.ignored.empty() && rules.editorOnly.empty()) {
            chosen.push_back(i);
            continue;
        }
        const std::string folder = LibraryRules::Folder(path, root);
        if (rules.Ignored(folder)) continue;
        // Such a package is left out of a published-only catalogue; elsewhere its key is
        // remembered so that ListPackage marks the entry hidden.
        if (rules.EditorOnly(folder)) {
            if (publishedOnly) continue;
            editorOnly.insert(keys[i]);
        }
        chosen.push_back(i);
    }
    if (!onDemand) {
        std::vector<std::filesystem::path> candidates;
        candidates.reserve(chosen.size());
        for (const std::size_t i : chosen) candidates.push_back(scan.packages[i].manifest);
        const int loaded = LoadPrepared(candidates, editorOnly);
        SaveVerifiedPackages();
        if (loaded > 0) Changed();
        return loaded;
    }
    // Read once in the library's life; later scans work on the maps in memory, which may be newer
    // than the file.
    if (!indexRead) {
        ReadIndex();
        indexRead = true;
    }
    // Records of manifests the scan no longer found leave the index: both
    // sides in key order, walked once together.
    std::vector<std::string_view> scanned(keys.begin(), keys.end());
    if (!std::is_sorted(scanned.begin(), scanned.end())) std::sort(scanned.begin(), scanned.end());
    auto seen = scanned.begin();
    // With records a, b, d and scanned a, c, d, the walk keeps a, drops b because the scan has
    // moved on to c, and keeps d. It compares with everything scanned, not just the chosen
    // packages, so a package shut out by the rules keeps its record.
    for (auto it = index.begin(); it != index.end();) {
        while (seen != scanned.end() && *seen < it->first) ++seen;
        if (seen == scanned.end() || *seen != it->first) {
            it = index.erase(it);
            indexDirty = true;
        } else {
            ++it;
        }
    }
    // Ids already in the catalogue, so that a second manifest with the same id is not listed
    // beside the first.
    std::set<std::string> knownIds;
    if (listFromIndex) {
        for (const SceneAsset& entry : entries) {
            if (!entry.id.empty()) InsertOrdered(knownIds, entry.id);
        }
    }
    // The pointers live until the listing loop below: map records stay in place while others are
    // inserted, and scan.packages is not changed.
    struct Listing {
        const IndexRecord* record;
        const std::filesystem::path* path;  // into scan.packages
        bool editorOnly;
    };
    std::vector<Listing> toList;
    // The scan's order is mostly the index's key order: the record after the
    // last one used is tried before a search.
    auto after = index.begin();
    // Set up after the erasing walk, so `after` points at a record that still exists.
    for (const std::size_t i : chosen) {
        const std::filesystem::path& path = scan.packages[i].manifest;
        const std::string& key = keys[i];
        const std::uint64_t size = scan.packages[i].size;
        const std::int64_t time = scan.packages[i].time;
        auto found = after != index.end() && after->first == key ? after : index.find(key);
        // The same size and time stand for an unchanged manifest. Listing also needs the stored
        // pairs, so a record without them is read again there; otherwise its id and published flag
        // are enough.
        const bool trusted = found != index.end() && found->second.manifestSize == size &&
                             found->second.manifestTime == time &&
                             (!listFromIndex || found->second.manifestValid);
        if (!trusted) {
            Manifest manifest;
            std::string refusal;
            if (!LoadManifest(path, manifest, refusal) || !AcceptedAssetHeader(manifest.header)) {
                // A manifest this user may not read may be whole: it is not called broken.
                if (!refusal.empty()) {
                    platform::LogMessage(platform::LogLevel::Warning,
                                         "SCENE: Manifesto não lido: %s (%s)",
                                         SourceLabel(path).c_str(), refusal.c_str());
                } else {
                    platform::LogMessage(platform::LogLevel::Warning,
                                         "SCENE: Manifesto inválido: %s",
                                         SourceLabel(path).c_str());
                }
                // The index is left as it was, so its stamp still does not match and the next
                // Refresh tries this manifest again.
                continue;
            }
            IndexRecord record;
            record.manifestSize = size;
            record.manifestTime = time;
            // A manifest without the key counts as published.
            record.published = manifest.Text("publicar", "") != "nao";
            // Without an id of its own, a package is called after its folder.
            record.id = manifest.Text("id", Utf8Of(path.parent_path().filename()));
            record.manifest = std::move(manifest);
            record.manifestValid = true;
            found = index.insert_or_assign(key, std::move(record)).first;
            indexDirty = true;
        }
        const IndexRecord& record = found->second;
        after = std::next(found);
        // The record stays in the index, so an unpublished package need not be read again next
        // time to learn that it is one.
        if (publishedOnly && !record.published) continue;
        // An id already queued or being loaded must not return to `deferred`, or it could be
        // requested a second time.
        bool waiting = inFlight.count(record.id) != 0;
        for (const auto& request : requests) waiting = waiting || request.first == record.id;
        if (!waiting) TryEmplaceOrdered(deferred, record.id, path);
        if (listFromIndex && InsertOrdered(knownIds, record.id)) {
            toList.push_back({&record, &path, editorOnly.count(key) != 0});
        }
    }
    // ListPackage appends, so this order decides positions and with them handles. Sorting by id
    // makes them independent of where the packages lie in the library.
    std::stable_sort(toList.begin(), toList.end(), [](const Listing& a, const Listing& b) {
        return a.record->id < b.record->id;
    });
    int listed = 0;
    for (const Listing& item : toList) {
        if (ListPackage(*item.path, *item.record, item.editorOnly) >= 0) ++listed;
    }
    if (listed > 0) Changed();
    if (indexDirty) SaveIndex();
    return 0;
}

// Just stores the paths. What is already in the catalogue stays until a later scan or load uses
// the new folders.
void AssetLibrary::SetFolders(const std::filesystem::path& library,
                              const std::filesystem::path& trees,
                              const std::filesystem::path& root) {
    libraryPath = library;
    treesPath = trees;
    projectRoot = root;
}

// Rebuilds `listed_`, the id to path table ReadPackages looks in first, and then defers or reads
// what the catalogue lacks. One bad manifest adds a line to `problems` and the scan goes on.
void AssetLibrary::LoadLibrary() {
    problems.clear();
    listed_.clear();
    LibraryRules rules;
    const std::filesystem::path rulesPath = libraryPath / kLibraryRulesFileName;
    std::error_code ec;
    if (std::filesystem::is_regular_file(rulesPath, ec)) {
        std::string error;
        if (!rules.Load(rulesPath, error)) {
            problems.push_back(error + "; as regras da biblioteca ficaram de fora");
        }
    }
    for (const std::filesystem::path& manifestPath : ScanLibrary(libraryPath).manifests) {
        if (rules.Ignored(LibraryRules::Folder(manifestPath, libraryPath))) continue;
        Manifest manifest;
        const std::string pathText = Utf8Of(manifestPath);
        std::string refusal;
        if (!LoadManifest(manifestPath, manifest, refusal)) {
            problems.push_back(refusal.empty()
                                   ? "Manifesto inválido: " + pathText
                                   : "Manifesto não lido: " + pathText + " (" + refusal + ")");
            continue;
        }
        const std::string id = manifest.Text("id", Utf8Of(manifestPath.parent_path().filename()));
        if (!ValidAssetId(id)) {
            problems.push_back("Id inválido em " + pathText + ": use só a-z, 0-9 e _.");
            continue;
        }
        // emplace does not overwrite, so the first manifest found keeps the id and later ones are
        // reported.
        if (!listed_.emplace(id, manifestPath).second) {
            problems.push_back("O id " + id + " já está no catálogo; " + pathText +
                               " ficou de fora.");
        }
    }
    std::vector<std::string> fresh;
    for (const auto& [id, path] : listed_) {
        const SceneAsset* entry = Find(id);
        // An entry still in place is left alone; an unloaded one is treated like a package the
        // catalogue does not have.
        if (entry != nullptr && !entry->unloaded) continue;
        if (onDemand) {
            deferred[id] = path;
        } else {
            fresh.push_back(id);
        }
    }
    if (!fresh.empty()) {
        // LoadPackages starts its own list of problems; keep the scan's.
        std::vector<std::string> scanned = std::move(problems);
        ReadPackages(fresh);
        scanned.insert(scanned.end(), problems.begin(), problems.end());
        problems = std::move(scanned);
    }
}

// Reads the named packages at once. Each id stands alone: a failure is noted in `problems`, the
// loop goes on, and the old entry, if there was one, is untouched because the reader fills a fresh
// one.
void AssetLibrary::ReadPackages(const std::vector<std::string>& ids) {
    problems.clear();
    for (const std::string& id : ids) {
        // Looked up again for every id, since adding an entry for an earlier one may have moved
        // the others in memory.
        SceneAsset* present = Find(id);
        // Already whole, so there is nothing to read. Entries that are listed or unloaded go on
        // and are read.
        if (present != nullptr && !present->unloaded && !present->listedOnly) {
            deferred.erase(id);
            continue;
        }
        std::filesystem::path manifestPath;
        if (const auto it = listed_.find(id); it != listed_.end()) {
            manifestPath = it->second;
        } else if (const auto wait = deferred.find(id); wait != deferred.end()) {
            manifestPath = wait->second;
        } else {
            problems.push_back("O pacote " + id + " não está na biblioteca.");
            continue;
        }
        if (!reader) {
            problems.push_back("Nenhum leitor de pacotes instalado; " + id + " não foi carregado.");
            continue;
        }
        SceneAsset entry;
        std::string error;
        if (!reader(manifestPath, behaviours, entry, error)) {
            problems.push_back(error);
            continue;
        }
        // The id is the catalogue's key: a reader never renames an entry.
        entry.id = id;
        entry.unloaded = false;
        entry.listedOnly = false;
        entry.loadGeneration = NextLoadGeneration();
        entry.lastUse = clock;
        deferred.erase(id);
        // The package is here now, so a request still queued for it would load it a second time.
        // erase returns the next element, which is why the iterator is stepped just in the other
        // case.
        for (auto queued = requests.begin(); queued != requests.end();) {
            queued = queued->first == id ? requests.erase(queued) : queued + 1;
        }
        // A reloaded package keeps its place, so handles made before still name it.
        if (present != nullptr) {
            *present = std::move(entry);
        } else {
            entries.push_back(std::move(entry));
        }
        ++revision;
    }
}

// Adds a shape built in memory. It has no manifest path, so the library and folder queries pass
// over it. The id must be new: nothing here looks for a duplicate, and lookups by id stop at the
// first match.
void AssetLibrary::AddNative(const std::string& id, const std::string& name,
                             const std::string& category, const Geometry& geometry) {
    SceneAsset entry;
    entry.id = id;
    entry.name = name;
    entry.category = category;
    entry.transform = geometry.transform;
    // Rounded down to whole triangles: 8 vertices reserve 6 places, and the loop below takes the
    // groups at 0 and 3 and stops at 6 because 6 + 2 is not below 8.
    entry.compoundTriangles.reserve(geometry.vertices.size() - geometry.vertices.size() % 3);
    for (std::size_t i = 0; i + 2 < geometry.vertices.size(); i += 3) {
        for (std::size_t k = 0; k < 3; ++k) {
            // Triangles keep the shape's local coordinates, with the transform stored beside them,
            // while the bounds below are taken from the placed points.
            const Vector3 p = geometry.vertices[i + k].position;
            entry.compoundTriangles.push_back({p.x, p.y, p.z});
        }
    }
    // The box starts as the first point, so it does not stretch to whatever the default bounds
    // hold. Without vertices those defaults remain.
    bool first = true;
    for (const Vertex& vertex : geometry.vertices) {
        const Vector3 p = Placed(geometry.transform, vertex.position);
        if (first) {
            entry.bounds = {p, p};
            first = false;
            continue;
        }
        entry.bounds.min = {std::min(entry.bounds.min.x, p.x), std::min(entry.bounds.min.y, p.y),
                            std::min(entry.bounds.min.z, p.z)};
        entry.bounds.max = {std::max(entry.bounds.max.x, p.x), std::max(entry.bounds.max.y, p.y),
                            std::max(entry.bounds.max.z, p.z)};
    }
    entries.push_back(std::move(entry));
    ++revision;
}

// Returns 0 for an empty or unknown id. The search is linear, so callers that ask often should
// keep the handle.
AssetHandle AssetLibrary::Handle(const std::string& id) const {
    if (id.empty()) return 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].id == id) return (static_cast<AssetHandle>(i + 1) << 32) | generation;
    }
    return 0;
}

// A known name is replaced in place, so its position in the list stays and no name appears twice.
void AssetLibrary::RegisterBehaviour(const AssetBehaviour& behaviour) {
    for (AssetBehaviour& known : behaviours) {
        if (known.name == behaviour.name) {
            known = behaviour;
            return;
        }
    }
    behaviours.push_back(behaviour);
}

void AssetLibrary::ReadIndex() {
    if (indexFile.empty()) return;
    // Read as a program opens the library: a FIFO in its place is never
    // waited on, and a file far past any library's index is not read whole.
    const FileRead read = ReadRegularFile(indexFile, kAssetIndexSizeLimit);
    // Failure is silent because the index is a cache: Refresh reads the manifests it finds no
    // record for.
    if (!read.Ok()) return;
    std::istringstream in(read.bytes);
    ReadAssetIndex(in, index, knownBounds);
}

bool AssetLibrary::WriteIndex() {
    const std::string text = AssetIndexText(index, knownBounds);
    std::error_code ec;
    // An error here is not checked, since a folder that could not be made shows up as a failed
    // write just below.
    std::filesystem::create_directories(indexFile.parent_path(), ec);
    const WriteResult result = WriteFileDurably(indexFile, text, FileEncoding::Text);
    if (result.code != 0) {
        platform::LogMessage(platform::LogLevel::Warning,
                             "SCENE: o índice da biblioteca não foi gravado: %s",
                             result.message.c_str());
        return false;
    }
    return true;
}

bool AssetLibrary::SaveIndex() {
    // Saving before ReadIndex has run would replace the file with the little that is in memory,
    // hence the last test.
    if (!indexDirty || indexFile.empty() || !indexRead) return false;
    if (!WriteIndex()) return false;
    // Cleared after a successful write, so a failed one is tried again at the next save.
    indexDirty = false;
    return true;
}

// Stores the bounds of a loaded package under its id, together with the manifest's stamp as it is
// on disk now. ListPackage uses them while that stamp still matches. This marks the index as
// changed; SaveIndex does the writing.
void AssetLibrary::RememberBounds(const SceneAsset& entry) {
    if (entry.id.empty() || entry.manifestPath.empty() || !entry.loaded) return;
    std::uint64_t size = 0;
    std::int64_t time = 0;
    if (!ManifestStamp(entry.manifestPath, size, time)) return;
    KnownBounds& known = knownBounds[entry.id];
    const BoundingBox& a = known.bounds;
    const BoundingBox& b = entry.bounds;
    const bool same = known.manifestSize == size && known.manifestTime == time &&
                      a.min.x == b.min.x && a.min.y == b.min.y && a.min.z == b.min.z &&
                      a.max.x == b.max.x && a.max.y == b.max.y && a.max.z == b.max.z;
    // Loading the same package again then does not cause the index to be written.
    if (same) return;
    known.manifestSize = size;
    known.manifestTime = time;
    known.bounds = entry.bounds;
    indexDirty = true;
}

// Remembers the place key under the path's exact spelling, because making it canonical goes to the
// file system. An answer once stored is not worked out again here, even if a link on the way
// changes.
const std::string& AssetLibrary::PlaceOf(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    std::string key(text.begin(), text.end());
    const auto found = placeCache.find(key);
    if (found != placeCache.end()) return found->second;
    return placeCache.emplace(std::move(key), PlaceKey(path)).first->second;
}

// Points into the list itself, so a change made through it is seen by Resolve and SaveBehaviours.
AssetBehaviour* AssetLibrary::Behaviour(const std::string& name) {
    for (AssetBehaviour& known : behaviours) {
        if (known.name == name) return &known;
    }
    return nullptr;
}

const AssetBehaviour* AssetLibrary::Behaviour(const std::string& name) const {
    for (const AssetBehaviour& known : behaviours) {
        if (known.name == name) return &known;
    }
    return nullptr;
}

std::filesystem::path AssetLibrary::BehavioursFileFor(const std::filesystem::path& indexFile) {
    if (indexFile.empty()) return {};
    const std::string name = Utf8Of(indexFile.filename());
    // "indice_ab12.txt" becomes "comportamentos_ab12.txt", since substr(6) drops "indice";
    // "outro.txt" becomes "comportamentos_outro.txt". Each index file thus has its own profile
    // file beside it.
    const std::string renamed =
        name.rfind("indice", 0) == 0 ? "comportamentos" + name.substr(6) : "comportamentos_" + name;
    return indexFile.parent_path() /
           std::filesystem::path(std::u8string(renamed.begin(), renamed.end()));
}

// Writes one "perfil" line per behaviour followed by its "parametro" lines, which belong to the
// profile above them, so the order matters to LoadBehaviours. No file name means nothing to save
// and counts as success.
bool AssetLibrary::SaveBehaviours(const std::filesystem::path& file) {
    if (file.empty()) return true;
    std::string text = "QUORIN_COMPORTAMENTOS_1\n";
    for (const AssetBehaviour& profile : behaviours) {
        text += "perfil " + QuoteWord(profile.name) + " " + QuoteWord(profile.label) + " " +
                (profile.gameControlled ? "1" : "0") + " " + QuoteWord(profile.icon) + "\n";
        for (const auto& [key, value] : profile.parameters) {
            text += "parametro " + QuoteWord(key) + " " + QuoteWord(value) + "\n";
        }
    }
    // The same text was already written by this library, so the disk is left alone.
    if (text == behavioursText) return true;
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    std::string message;
    if (!WriteFileReplacing(file, text, message)) {
        platform::LogMessage(platform::LogLevel::Warning,
                             "SCENE: a lista de perfis nao foi gravada: %s", message.c_str());
        return false;
    }
    // Kept after a successful write, so a failed save is not mistaken for a finished one next
    // time.
    behavioursText = std::move(text);
    return true;
}

// Returns the number of profiles read, 0 when the file cannot be read or has another header. Lines
// that do not fit are skipped.
int AssetLibrary::LoadBehaviours(const std::filesystem::path& file) {
    if (file.empty()) return 0;
    const FileRead bytes = ReadRegularFile(file, kBehavioursFileSizeLimit);
    if (!bytes.Ok()) return 0;
    std::istringstream in(bytes.bytes);
    std::string line;
    auto nextLine = [&]() {
        if (!std::getline(in, line)) return false;
        // getline leaves the carriage return of a CRLF file at the end of the line, where it would
        // spoil the header comparison and the last word.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
    };
    if (!nextLine() || line != "QUORIN_COMPORTAMENTOS_1") return 0;
    std::vector<AssetBehaviour> read;
    while (nextLine()) {
        const std::vector<std::string> words = SplitWords(line);
        // Words past the fifth are ignored. A profile needs a name, while an empty label falls
        // back to it.
        if (words.size() >= 5 && words[0] == "perfil" && !words[1].empty()) {
            AssetBehaviour profile;
            profile.name = words[1];
            profile.label = words[2].empty() ? words[1] : words[2];
            profile.gameControlled = words[3] == "1";
            profile.icon = words[4];
            read.push_back(std::move(profile));
        } else if (words.size() >= 3 && words[0] == "parametro") {
            // A parameter before the first profile has no owner and is dropped.
            if (!read.empty() && ValidManifestKey(words[1])) {
                read.back().parameters.emplace_back(words[1], words[2]);
            }
        }
    }
    // Registered after the whole file is read, with parameters complete; a profile of the same
    // name already registered is replaced.
    for (const AssetBehaviour& profile : read) RegisterBehaviour(profile);
    return static_cast<int>(read.size());
}

// Null for an unknown id. The pointer goes into `entries`, so keep a handle rather than the
// pointer across calls that may add packages.
SceneAsset* AssetLibrary::Find(const std::string& id) {
    for (SceneAsset& entry : entries) {
        if (entry.id == id) return &entry;
    }
    return nullptr;
}

const SceneAsset* AssetLibrary::Find(const std::string& id) const {
    for (const SceneAsset& entry : entries) {
        if (entry.id == id) return &entry;
    }
    return nullptr;
}

// True in any stage of a package's way: deferred, requested, being loaded, or in the catalogue,
// even if just listed or unloaded.
bool AssetLibrary::Known(const std::string& id) const {
    if (Find(id) != nullptr || deferred.count(id) != 0 || inFlight.count(id) != 0) return true;
    for (const auto& request : requests) {
        if (request.first == id) return true;
    }
    return false;
}

// Null for handle 0, for one from another generation and for a position past the end. Since
// positions count from one, a position equal to the size is the last entry.
SceneAsset* AssetLibrary::Get(AssetHandle handle) {
    const std::uint64_t position = handle >> 32;
    if (position == 0) return nullptr;
    if (static_cast<std::uint32_t>(handle) != generation) return nullptr;
    if (position > entries.size()) return nullptr;
    return &entries[position - 1];
}

// Queues a package for loading. True means it is on its way or already whole, so asking again is
// harmless and does not queue it twice.
bool AssetLibrary::Request(const std::string& id) {
    if (inFlight.count(id) != 0) return true;
    for (const auto& request : requests) {
        if (request.first == id) return true;
    }
    const auto listed = deferred.find(id);
    if (listed != deferred.end()) {
        // The path is copied into the queue before the erase, which ends the life of what `listed`
        // points to.
        requests.emplace_back(id, listed->second);
        deferred.erase(listed);
        return true;
    }
    const SceneAsset* entry = Find(id);
    // An entry that is just listed or unloaded and has no deferred path cannot be queued from
    // here, so the answer is false.
    return entry != nullptr && !entry->listedOnly && !entry->unloaded;
}

}  // namespace quorin::core
