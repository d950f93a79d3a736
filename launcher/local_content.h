#pragma once
// The installed copy's local documents and release notes, the update site's
// address, and handing files, folders and addresses to the desktop. Nothing
// here keeps state: every call looks at the disk again. Main thread.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/platform/paths.h"
#include "launcher/engine_version.h"

namespace quorin::editor::launcher {

struct LocalDocument {
    std::string title;
    std::string description;
    std::filesystem::path path;  // absolute and normal; empty when no candidate exists
    bool is_folder = false;      // the licences entry
};

struct VersionNotes {
    core::EngineVersion version;
    std::vector<std::string> notes;
    std::filesystem::path file;
};

struct LocalNotes {
    std::filesystem::path folder;        // "docs/novidades" found through the locator, else empty
    std::vector<VersionNotes> versions;  // newest first, at most the limit asked for
    std::int32_t unreadable = 0;         // files named after a version that did not read
};

// The update site's base address: https, its host, no path, no trailing slash.
std::string EngineSite();
// The host part of EngineSite, named in the download's connection message.
std::string EngineSiteHost();

// Always eight entries, in the order the documentation page shows them.
std::vector<LocalDocument> FindLocalDocuments(const core::FileLocator& locator);
// A version's notes are a few lines of JSON; a file over this counts as unreadable.
inline constexpr std::uint64_t kReleaseNotesSizeLimit = 1024 * 1024;

LocalNotes ReadLocalReleaseNotes(const core::FileLocator& locator, std::uint64_t limit);

// Opens a document, a folder or an https address with the desktop's chosen
// program (one argument, never read by a shell): Explorer on Windows, the
// desktop opener elsewhere.
bool OpenWithSystem(const std::string& target, std::string& error);
// Shows `path` selected in an Explorer window on Windows; elsewhere opens the
// folder that holds it.
bool RevealInFolder(const std::filesystem::path& path, std::string& error);
// "projeto.quorin", "projeto.teska" or empty: the descriptor file of a root.
std::string DescriptorFileOf(const std::filesystem::path& root);
// "quorin_setup.exe" (or the same without ".exe") beside an installed copy, else empty.
std::filesystem::path InstallerBeside(const std::filesystem::path& folder);
// Starts that installer with "/modificar" in `folder`.
bool OpenInstallerMaintenance(const std::filesystem::path& folder, std::string& error);

namespace detail {
// The desktop's opener program (a bare name looked up on PATH); not on Windows.
std::filesystem::path DesktopOpener();
}  // namespace detail

}  // namespace quorin::editor::launcher
