#pragma once
// The asset studio's contact with the project's library on disk, apart from
// importing and compiling: opening the library (at once, or listed from its
// index and loaded on request), the working folder and its listing, the
// settings file "editor-de-assets.settings" beside the library folder with the
// preference lines, the pickers, and removals confirmed in two steps. Main
// thread only.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "asset_pipeline/asset_library.h"
#include "asset_pipeline/compile_asset.h"
#include "asset_studio/folder_scans.h"
#include "core/foundation/jobs.h"
#include "core/platform/project_paths.h"

namespace quorin::editor {

// The working folder and a few preference lines (the dock's is the longest);
// a file far past that is no settings file, and reading it whole would hold
// the window on its splash.
inline constexpr std::uint64_t kStudioSettingsSizeLimit = 1024 * 1024;

class AssetLibraryController {
public:
    struct RemovalResult {
        bool removed = false;
        int index = -1;     // the retired entry, or -1
        std::string label;  // name for messages
        std::string error;
    };
    struct DeliveryResult {
        int index = -1;        // catalogue index of the delivered package, or -1
        bool texture = false;  // a texture package the catalogue does not take
        std::string error;
    };
    // Hand-over of the background loose-package scan.
    struct LooseScan {
        std::mutex mutex;
        bool done = false;
        std::vector<core::LibraryPackage> packages;
    };

    explicit AssetLibraryController(core::AssetLibrary& library);
    ~AssetLibraryController();
    AssetLibraryController(const AssetLibraryController&) = delete;
    AssetLibraryController& operator=(const AssetLibraryController&) = delete;

    void Load(bool background);
    // Loads one package now unless its entry is already more than a placeholder.
    bool LoadNow(const std::string& id);
    int Pump(double budget);
    int Keep(double now, const std::set<std::string>& inUse, double minimumAge);
    int FirstPackage(bool ready) const;
    int LoadBehaviours();
    std::vector<std::string> Folders() const;
    std::filesystem::path SettingsPath() const;
    // Reads the settings file; one that cannot be read, is no regular file or
    // is over kStudioSettingsSizeLimit is not read (a warning line says so),
    // the defaults stand, and WriteSettings leaves that file as it is.
    void LoadSettings();
    // What the window and the log say while settings_refusal is set: the
    // refusal, and that this run keeps the defaults and writes nothing over it.
    std::string SettingsRefusalLine() const;
    bool WriteSettings(std::string& error) const;
    std::string Preference(const std::string& key) const;
    bool SetPreference(const std::string& key, const std::string& line, std::string& error);
    bool SetSourceFolder(const std::filesystem::path& folder, std::string& error);
    void RefreshFolder();
    std::vector<std::filesystem::path> PickModelFiles(std::string& error) const;
    std::vector<std::filesystem::path> PickSourceFiles(std::string& error) const;
    std::filesystem::path PickWorkingFolder(std::string& error) const;
    // True when the same path was armed within the last 3 s (the caller
    // removes now); otherwise arms it at `now` and answers false.
    bool ConfirmRemoval(const std::filesystem::path& path, double now);
    void Disarm();
    bool RemoveFolderFile(const std::filesystem::path& path, std::string& error);
    // Package folders on disk that the catalogue does not hold.
    void RefreshLoosePackages();
    void ScanLooseAsync();
    bool PollLoose();
    void KeepLoose(std::vector<core::LibraryPackage> packages);
    int Rescan();
    DeliveryResult Deliver(const core::CompileResult& result, int index);
    int EntryInFolder(const std::filesystem::path& folder) const;
    // The entry as messages name it: its display name, followed by its id when
    // another package of the catalogue shows the same name.
    std::string PackageLabel(int index) const;
    RemovalResult RemovePackageFolder(const std::filesystem::path& folder);
    bool SourcesOf(int index, std::vector<std::filesystem::path>& sources,
                   std::filesystem::path& folder, std::string& error) const;
    static std::vector<std::filesystem::path> KeptSources(const std::filesystem::path& manifest);
    // Outstanding background loads: preparations in flight plus queued requests.
    int Outstanding() const;

    core::AssetLibrary& library;
    core::ProjectPaths paths;
    std::function<bool(const std::filesystem::path&, std::string&)> remove_file;
    std::uint64_t source_limit = 2000;
    std::filesystem::path index_file;
    std::function<std::vector<std::filesystem::path>(bool materials, std::string& error)>
        pick_files;
    std::function<std::filesystem::path(std::string& error)> pick_folder;
    std::vector<core::LibraryPackage> loose_packages;
    std::filesystem::path source_folder;
    std::vector<core::SourceFile> source_files;
    bool source_truncated = false;
    double removal_armed_at = -1.0;
    std::filesystem::path removal_armed_path;
    bool background_loading = false;
    int load_peak = 0;
    std::vector<std::pair<std::string, std::string>> preferences;
    // Why the settings file was not read at LoadSettings; empty when it was
    // read or was missing. While set, WriteSettings writes nothing.
    std::string settings_refusal;
    std::shared_ptr<LooseScan> loose_scan;
    core::jobs::JobOwner scan_owner;
    bool scanning = false;
    // Raised by every listing of the working folder or of the loose packages,
    // so that views of them rebuild even when a list keeps its length.
    std::uint64_t listings = 0;
};

// The text two package folders are matched by: absolute, normal, generic,
// without trailing slashes; letter case is folded only where the file system
// ignores it (Windows).
std::string FolderKey(const std::filesystem::path& folder);

}  // namespace quorin::editor
