#pragma once
// Paths between the engine and the operating system: narrow text for file
// functions that take char paths, the program's own folder, and the
// FileLocator through which programs find their data files (shaders, fonts,
// images, sounds) by relative name. Paths are UTF-8 text at every interface;
// here the narrow form is UTF-8 too. Everything here is stateless and may be
// called from any thread.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace quorin::core::platform {

// Narrow text of the path for char-path functions; empty when the path is
// empty or cannot be represented (not valid UTF-8, or holding a zero byte).
std::string NarrowPath(const std::filesystem::path& path);
// The path named by narrow text; empty when the text is empty or not valid UTF-8.
std::filesystem::path WidePath(std::string_view narrow);
// Full path of the running executable, or an empty path.
std::filesystem::path ExecutablePath();
// This user's private temporary folder, for files other people must neither
// read nor plant: "$XDG_RUNTIME_DIR/quorin" when that variable names an
// absolute folder, else "/tmp/quorin-<uid>" on Linux; "quorin" in the user's
// own temporary folder (which the system keeps to that user) on Windows.
// Created owner-only when missing. False with a sentence in `error` when it
// cannot be made or is not ours alone; `folder` is set either way.
bool PrivateTempFolder(std::filesystem::path& folder, std::string& error);
// The id of this process.
std::uint32_t ProcessId();
// Whether a process of that id runs now: false once it has ended (and for an
// id no process has), so leftovers named by their owner's id can be told from
// those of a running program.
bool ProcessRunning(std::uint32_t pid);
// When the system started, in seconds since 1970 on the system clock; 0 when
// it cannot be told. Every process that runs now started after it, so nothing
// running can own a file last touched before it.
std::int64_t SystemStartSeconds();

}  // namespace quorin::core::platform

namespace quorin::core {

// Two folders tried in order to find a file by relative name.
struct FileLocator {
    std::filesystem::path primary;    // tried first; empty means the working folder
    std::filesystem::path secondary;  // tried next, only when not empty
};

std::string NarrowFilePath(const std::filesystem::path& path);
std::filesystem::path PathFromNarrow(std::string_view narrow);
// True when a file or folder exists at the narrow path.
bool PathExists(const std::string& narrow);
// Folder of the running executable; the working folder when that is unknown.
std::filesystem::path ApplicationDirectory();
// Working folder first, then the program's folder.
FileLocator LocatorBesideExecutable();
// Narrow path of the first existing match of the UTF-8 `name` (files and
// folders alike), else `name` unchanged.
std::string FindFilePath(const FileLocator& locator, std::string_view name);

}  // namespace quorin::core
