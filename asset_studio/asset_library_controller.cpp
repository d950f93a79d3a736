/*
 * Ties the asset catalogue to the folders on disk for an editor: it loads and refreshes packages,
 * finds package folders the catalogue lacks, keeps the working folder and preferences, and removes
 * files. Operations that change packages on disk end by refreshing the catalogue first and the
 * loose list after it, because the loose list is what remains once live entries are subtracted.
 * The background scan fills a shared hand-over object, and the controller's own state changes only
 * when PollLoose collects it. Settings must be loaded before they are written, since a refused
 * read blocks later writes.
 */
#include "asset_studio/asset_library_controller.h"

#include <iterator>
#include <sstream>

#include "core/foundation/durable_write.h"
#include "core/foundation/path_text.h"
#include "core/foundation/regular_file.h"
#include "core/platform/file_pickers.h"
#include "core/platform/log.h"
#include "core/platform/recycle_bin.h"
#include "core/platform/window.h"

namespace quorin::editor {

namespace fs = std::filesystem;

namespace {

// Null until the window is ready, so the pickers can also be called before there is a native
// handle to own them.
void* PickerOwner() {
    return core::platform::WindowReady() ? core::platform::NativeHandle() : nullptr;
}

// The first word of a line after leading blanks; empty when it has none.
std::string KeyOf(const std::string& line) {
    std::size_t start = 0;
    while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) ++start;
    std::size_t end = start;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
    return line.substr(start, end - start);
}

}  // namespace

AssetLibraryController::AssetLibraryController(core::AssetLibrary& lib) : library(lib) {
    // Both removal methods call remove_file without testing it, so a replacement must be a
    // callable function; an empty one would throw.
    remove_file = [](const fs::path& path, std::string& error) {
        return core::MoveToRecycleBin(path, error);
    };
}

AssetLibraryController::~AssetLibraryController() {
    core::jobs::Scheduler& scheduler = core::jobs::SharedScheduler();
    // Runs while scan_owner is still a live member. The scan job itself holds only the shared
    // hand-over and a copied path, never this controller.
    if (!scheduler.Stopped()) scheduler.Drain(scan_owner);
}

// Works on the text alone and does not resolve links: "/lib/x/../casa/" becomes "/lib/casa". A
// path that cannot be made absolute gives an empty key.
std::string FolderKey(const fs::path& folder) {
    std::error_code ec;
    fs::path absolute = fs::absolute(folder, ec);
    if (ec) absolute.clear();
    const auto generic = absolute.lexically_normal().generic_u8string();
    std::string key(generic.begin(), generic.end());
    while (key.size() >= 2 && key.back() == '/') key.pop_back();
#ifdef _WIN32
    // Windows names "Casa" and "casa" the same folder; Linux keeps them apart,
    // so folding there would let one package stand for the other.
    for (char& c : key) {
        // Only ASCII letters are folded; the bytes of accented UTF-8 letters pass unchanged.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
#endif
    return key;
}

namespace {

// Follows links before making the key, so a package reached through a link matches its real
// folder. The weak form accepts a path whose last parts do not exist; if resolving fails, the
// plain textual key is used.
std::string CanonicalKey(const fs::path& folder) {
    std::error_code ec;
    const fs::path canonical = fs::weakly_canonical(folder, ec);
    return FolderKey(ec ? folder : canonical);
}

bool LiveEntry(const core::SceneAsset& e) { return !e.manifestPath.empty() && !e.retired; }

}  // namespace

// Goes from cheap to costly: the first pass compares text keys, and only if none matches does the
// second ask the file system whether the two paths are the same directory, which catches links and
// spellings the text misses. A path that cannot be examined counts as no match. The answer is the
// first live index, or -1.
int AssetLibraryController::EntryInFolder(const fs::path& folder) const {
    const std::string key = FolderKey(folder);
    for (std::size_t i = 0; i < library.entries.size(); ++i) {
        const core::SceneAsset& e = library.entries[i];
        if (LiveEntry(e) && FolderKey(e.manifestPath.parent_path()) == key) {
            return static_cast<int>(i);
        }
    }
    for (std::size_t i = 0; i < library.entries.size(); ++i) {
        const core::SceneAsset& e = library.entries[i];
        std::error_code ec;
        if (LiveEntry(e) && fs::equivalent(e.manifestPath.parent_path(), folder, ec) && !ec) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void AssetLibraryController::KeepLoose(std::vector<core::LibraryPackage> packages) {
    // The held keys are gathered once, so each found package costs one set lookup instead of a
    // walk over the catalogue.
    std::set<std::string> held;
    for (const core::SceneAsset& e : library.entries) {
        if (LiveEntry(e)) held.insert(CanonicalKey(e.manifestPath.parent_path()));
    }
    loose_packages.clear();
    ++listings;
    for (core::LibraryPackage& p : packages) {
        // The key is taken from p.folder before p is moved from.
        if (held.count(CanonicalKey(p.folder)) == 0) loose_packages.push_back(std::move(p));
    }
}

// Scans on the calling thread and returns with the list up to date; ScanLooseAsync does the disk
// work in a job instead.
void AssetLibraryController::RefreshLoosePackages() {
    KeepLoose(core::ScanLibraryPackages(paths.Library()));
}

void AssetLibraryController::ScanLooseAsync() {
    // One scan at a time: a second call while one is pending does nothing.
    if (scanning) return;
    auto scan = std::make_shared<LooseScan>();
    const fs::path folder = paths.Library();
    const bool accepted = core::jobs::SharedScheduler().Submit(
        core::jobs::Queue::File, scan_owner, 1,
        [scan, folder](const core::jobs::JobContext& context) {
            if (context.Stale()) return;
            std::vector<core::LibraryPackage> found = core::ScanLibraryPackages(folder);
            // Locked only after the disk scan has finished, so PollLoose never waits on the disk
            // for the mutex.
            std::lock_guard<std::mutex> lock(scan->mutex);
            scan->packages = std::move(found);
            scan->done = true;
        });
    // A refused job leaves scanning false, so a later call can try again.
    if (!accepted) return;
    loose_scan = scan;
    scanning = true;
}

// Answers true once for each finished scan. The packages are moved out under the lock and compared
// with the catalogue here, on the caller's thread, so entries added while the scan ran are already
// left out of the loose list.
bool AssetLibraryController::PollLoose() {
    if (!scanning || !loose_scan) return false;
    std::vector<core::LibraryPackage> packages;
    {
        std::lock_guard<std::mutex> lock(loose_scan->mutex);
        if (!loose_scan->done) return false;
        packages = std::move(loose_scan->packages);
    }
    loose_scan.reset();
    scanning = false;
    KeepLoose(std::move(packages));
    return true;
}

int AssetLibraryController::Rescan() {
    LoadBehaviours();
    const std::size_t before = library.entries.size();
    const int refreshed = library.Refresh();
    // In background mode the count comes from the growth of the entry list: 10 entries before and
    // 12 after give 2. Otherwise it is what Refresh returned.
    const int added =
        background_loading ? static_cast<int>(library.entries.size() - before) : refreshed;
    RefreshLoosePackages();
    return added;
}

// Takes one of three paths: a result with no model is a texture package, a negative index adds a
// new package, and any other index reloads that entry in place. A texture delivery leaves index at
// -1 with no error, so callers must look at texture before reading -1 as failure.
AssetLibraryController::DeliveryResult AssetLibraryController::Deliver(
    const core::CompileResult& result, int index) {
    DeliveryResult delivery;
    if (result.modelPath.empty()) {
        delivery.texture = true;
        library.Refresh();
        RefreshLoosePackages();
        return delivery;
    }
    if (index < 0) {
        delivery.index = library.AddPackage(result.manifestPath, delivery.error, nullptr);
        if (delivery.index >= 0) {
            library.Refresh();
            RefreshLoosePackages();
        }
        return delivery;
    }
    if (library.ReloadPackage(index, delivery.error, nullptr, false)) delivery.index = index;
    return delivery;
}

// With two live entries named "Casa", one of them with id "c1", that one is labelled "Casa (c1)".
// A retired namesake does not count, and an index out of range gives an empty label.
std::string AssetLibraryController::PackageLabel(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= library.entries.size()) return {};
    const core::SceneAsset& entry = library.entries[static_cast<std::size_t>(index)];
    for (std::size_t i = 0; i < library.entries.size(); ++i) {
        const core::SceneAsset& other = library.entries[i];
        if (static_cast<int>(i) != index && LiveEntry(other) && other.name == entry.name)
            return entry.name + " (" + entry.id + ")";
    }
    return entry.name;
}

AssetLibraryController::RemovalResult AssetLibraryController::RemovePackageFolder(
    const fs::path& folder) {
    RemovalResult r;
    // The entry and its label are looked up before the removal, while the folder still exists for
    // the file system comparison and the entry is not yet retired.
    r.index = EntryInFolder(folder);
    if (r.index >= 0) {
        r.label = PackageLabel(r.index);
    } else {
        const auto name = folder.filename().u8string();
        r.label.assign(name.begin(), name.end());
    }
    if (!remove_file(folder, r.error)) {
        // On failure the index goes back to -1, since nothing was retired; the label and the error
        // stay for the message.
        r.index = -1;
        return r;
    }
    // Retired before the refreshes, so the loose list is rebuilt without counting this entry as
    // held.
    if (r.index >= 0) library.RetirePackage(r.index);
    library.Refresh();
    RefreshLoosePackages();
    RefreshFolder();
    r.removed = true;
    return r;
}

// Lists the regular files directly inside "fonte" beside the manifest, without descending. A
// folder that is missing or cannot be opened gives an empty list.
std::vector<fs::path> AssetLibraryController::KeptSources(const fs::path& manifest) {
    std::vector<fs::path> files;
    std::error_code ec;
    fs::directory_iterator it(manifest.parent_path() / "fonte", ec);
    const fs::directory_iterator end;
    while (!ec && it != end) {
        // A separate error code, so an entry whose type cannot be read is skipped without ending
        // the loop.
        std::error_code typeError;
        if (it->is_regular_file(typeError) && !typeError) files.push_back(it->path());
        it.increment(ec);
    }
    return files;
}

bool AssetLibraryController::SourcesOf(int index, std::vector<fs::path>& sources, fs::path& folder,
                                       std::string& error) const {
    sources.clear();
    if (index < 0 || static_cast<std::size_t>(index) >= library.entries.size()) {
        error = "Nada selecionado para compilar.";
        return false;
    }
    const core::SceneAsset& e = library.entries[static_cast<std::size_t>(index)];
    if (e.manifestPath.empty() || e.treeIndex >= 0) {
        error = "Só objetos da biblioteca podem ser recompilados aqui.";
        return false;
    }
    sources = KeptSources(e.manifestPath);
    if (sources.empty()) {
        error =
            "Este pacote não guarda a fonte em fonte/; importe o arquivo original de novo para "
            "recompilar.";
        return false;
    }
    // Two levels up from the manifest: for "lib/casa/m.json" this is "lib", the folder that
    // contains the package folder. It is set only on success, whereas sources is cleared on every
    // call.
    folder = e.manifestPath.parent_path().parent_path();
    return true;
}

void AssetLibraryController::Load(bool background) {
    background_loading = background;
    library.SetFolders(paths.Library(), paths.Trees(), paths.root);
    // These switches are set before the first load or refresh below, which depends on them.
    if (background) {
        library.onDemand = true;
        library.listFromIndex = true;
        library.indexFile =
            index_file.empty() ? core::AssetLibrary::DefaultIndexFile(paths.Library()) : index_file;
    }
    LoadBehaviours();
    library.LoadTrees();
    if (library.reader) {
        library.LoadLibrary();
    } else {
        // A process with a graphics device reads packages through the
        // catalogue refresh: in background mode it lists every package from
        // the index cache (making the records it lacks), else it loads them.
        library.Refresh();
    }
    load_peak = 0;
}

bool AssetLibraryController::LoadNow(const std::string& id) {
    if (id.empty()) return false;
    if (const core::SceneAsset* entry = library.Find(id); entry != nullptr) {
        // Only an entry that is listed and not loaded goes on to the load below; an id the library
        // does not know is refused without trying.
        const bool placeholder = entry->listedOnly && !entry->loaded;
        if (!placeholder) return true;
    }
    if (!library.Known(id)) return false;
    library.LoadPackages({id});
    // Looked up again after the load instead of reusing the earlier pointer, and judged by its
    // loaded flag.
    const core::SceneAsset* entry = library.Find(id);
    return entry != nullptr && entry->loaded;
}

int AssetLibraryController::Outstanding() const {
    return static_cast<int>(library.inFlight.size() + library.requests.size());
}

int AssetLibraryController::Pump(double budget) {
    if (!background_loading || Outstanding() == 0) {
        load_peak = 0;
        return 0;
    }
    // Recorded before pumping, so it holds the largest backlog of the current batch: 5, then 8,
    // then 3 outstanding leaves 8. It returns to 0 once nothing is outstanding.
    load_peak = std::max(load_peak, Outstanding());
    return library.Pump(budget);
}

int AssetLibraryController::Keep(double now, const std::set<std::string>& inUse,
                                 double minimumAge) {
    if (!background_loading) return 0;
    const int unloaded = library.Trim(inUse, now, 0, minimumAge);
    library.SaveIndex();
    return unloaded;
}

int AssetLibraryController::FirstPackage(bool ready) const {
    for (std::size_t i = 0; i < library.entries.size(); ++i) {
        const core::SceneAsset& e = library.entries[i];
        if (e.manifestPath.empty() || e.retired) continue;
        if (ready && !e.loaded) continue;
        return static_cast<int>(i);
    }
    return -1;
}

int AssetLibraryController::LoadBehaviours() {
    // The behaviours file is derived from the index path, so setting index_file redirects both.
    const fs::path index =
        index_file.empty() ? core::AssetLibrary::DefaultIndexFile(paths.Library()) : index_file;
    return library.LoadBehaviours(core::AssetLibrary::BehavioursFileFor(index));
}

std::vector<std::string> AssetLibraryController::Folders() const {
    // This name comes first, so the list is never empty and library.folders[i] sits at position i
    // + 1.
    std::vector<std::string> folders{"biblioteca"};
    folders.insert(folders.end(), library.folders.begin(), library.folders.end());
    return folders;
}

fs::path AssetLibraryController::SettingsPath() const {
    return paths.Library().parent_path() / "editor-de-assets.settings";
}

// The first line is the working folder; each later line is a preference, kept whole and keyed by
// its first word. A missing file is normal and sets no refusal.
void AssetLibraryController::LoadSettings() {
    preferences.clear();
    settings_refusal.clear();
    const fs::path file = SettingsPath();
    const core::FileRead read = core::ReadRegularFile(file, kStudioSettingsSizeLimit);
    if (!read.Ok() && read.state != core::FileReadState::Missing) {
        // Whatever stands there and was not read (a file this user may not
        // read, one that would hang or flood the start) may still hold the
        // working folder and the layout: it is named, and kept as it is.
        settings_refusal = core::FileReadRefusal(file, read.state, kStudioSettingsSizeLimit,
                                                 "as preferências têm poucas linhas");
        core::platform::LogMessage(core::platform::LogLevel::Warning, "ASSETS: %s",
                                   SettingsRefusalLine().c_str());
        return;
    }
    if (!read.Ok()) return;
    std::istringstream in(read.bytes);
    std::string line;
    if (!std::getline(in, line)) return;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) {
        // Text that is no UTF-8 names no folder.
        std::error_code ec;
        try {
            const fs::path folder(std::u8string(line.begin(), line.end()));
            // A saved folder that no longer exists is ignored, and source_folder keeps the value
            // it had.
            if (fs::is_directory(folder, ec)) source_folder = folder;
        } catch (const std::exception&) {
        }
    }
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string key = KeyOf(line);
        if (key.empty()) continue;
        bool found = false;
        // A repeated key keeps its first position but takes the last line: "dock a" followed by
        // "dock b" leaves one entry, "dock b".
        for (auto& [k, value] : preferences) {
            if (k == key) {
                value = line;
                found = true;
            }
        }
        if (!found) preferences.emplace_back(key, line);
    }
}

std::string AssetLibraryController::SettingsRefusalLine() const {
    if (settings_refusal.empty()) return {};
    return settings_refusal +
           " O Editor de assets segue com os valores padrão e não grava por cima dele.";
}

bool AssetLibraryController::WriteSettings(std::string& error) const {
    if (!settings_refusal.empty()) {
        error = settings_refusal + " Nada foi gravado por cima dele.";
        return false;
    }
    // The folder line is written even when empty, because LoadSettings takes the first line as the
    // folder and would otherwise swallow a preference.
    std::string text = core::Utf8Of(source_folder) + "\n";
    for (const auto& [key, line] : preferences) text += line + "\n";
    return core::WriteFileReplacing(SettingsPath(), text, error);
}

// Returns the whole stored line, key included, or empty when the key is absent.
std::string AssetLibraryController::Preference(const std::string& key) const {
    for (const auto& [k, line] : preferences) {
        if (k == key) return line;
    }
    return {};
}

bool AssetLibraryController::SetPreference(const std::string& key, const std::string& line,
                                           std::string& error) {
    // A newline would split the value into two settings lines on the next load. The line should
    // also begin with key, since loading finds the key again from the first word.
    if (key.empty() || line.find('\n') != std::string::npos) {
        error = "Preferência inválida.";
        return false;
    }
    bool found = false;
    for (auto& [k, value] : preferences) {
        if (k == key) {
            value = line;
            found = true;
        }
    }
    if (!found) preferences.emplace_back(key, line);
    // The preference is already changed in memory here, so false means it was not saved, not that
    // it was rejected.
    return WriteSettings(error);
}

bool AssetLibraryController::SetSourceFolder(const fs::path& folder, std::string& error) {
    // The new folder and its listing take effect before the write, and they stay even if saving
    // fails.
    source_folder = folder;
    RefreshFolder();
    return WriteSettings(error);
}

void AssetLibraryController::RefreshFolder() {
    ++listings;
    if (source_folder.empty()) {
        source_files.clear();
        return;
    }
    source_files = core::ScanSourceFolder(source_folder, source_limit, source_truncated);
}

std::vector<fs::path> AssetLibraryController::PickModelFiles(std::string& error) const {
    // When set, pick_files replaces the native dialog; false asks for models, and PickSourceFiles
    // passes true for materials.
    if (pick_files) return pick_files(false, error);
    return core::PickModelFiles(PickerOwner(), error);
}

std::vector<fs::path> AssetLibraryController::PickSourceFiles(std::string& error) const {
    if (pick_files) return pick_files(true, error);
    return core::PickMaterialFiles(PickerOwner(), true, error);
}

fs::path AssetLibraryController::PickWorkingFolder(std::string& error) const {
    if (pick_folder) return pick_folder(error);
    return core::PickFolder(PickerOwner(), "Escolha a pasta com os assets para importar", error);
}

// Armed at 10.0, a second call for the same path at 12.5 confirms; at 13.5 the arming has expired,
// so the call arms again from 13.5. A different path replaces the armed one and needs its own
// second call.
bool AssetLibraryController::ConfirmRemoval(const fs::path& path, double now) {
    if (removal_armed_at >= 0.0 && now - removal_armed_at > 3.0) Disarm();
    if (removal_armed_at >= 0.0 && removal_armed_path == path) {
        // Disarmed on confirming, so one pair of calls allows one removal.
        Disarm();
        return true;
    }
    removal_armed_at = now;
    removal_armed_path = path;
    return false;
}

void AssetLibraryController::Disarm() {
    // Negative means not armed, so the times given to ConfirmRemoval must be zero or more.
    removal_armed_at = -1.0;
    removal_armed_path.clear();
}

bool AssetLibraryController::RemoveFolderFile(const fs::path& path, std::string& error) {
    // A failed removal returns with the listing untouched and the reason in error.
    if (!remove_file(path, error)) return false;
    RefreshFolder();
    return true;
}

}  // namespace quorin::editor
