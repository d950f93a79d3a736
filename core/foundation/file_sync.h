#pragma once
// The disk-durability calls the durable write ends with, and the two process
// calls that tell its temporary files apart. They belong to the platform layer
// by name, but sit in the foundation library because the durable write
// (foundation) needs them and the platform library is built on top of the
// foundation one.

#include <cstdint>
#include <filesystem>

namespace quorin::core::platform {

// True when the existing file could be opened and its content flushed to disk.
bool SyncFile(const std::filesystem::path& file);

// True when the folder's entries (names, renames) are durable; an empty path
// means the working folder.
bool SyncDirectory(const std::filesystem::path& folder);

// Moves the finished file `from` over `to` in one step (same folder, same
// volume) and makes the move durable as far as it can; true when the new file
// now stands under the target name. A target its user may not write is
// refused, as the person protected it against writing: one without any write
// bit (which root would otherwise replace), one whose rights or a read-only
// volume keep the user from writing, and on Windows one marked read-only. On
// failure both files stay as they were. Callers that must know the folder
// confirmed the move call SyncDirectory.
bool ReplaceDurably(const std::filesystem::path& from, const std::filesystem::path& to);

// Gives `file` the permission bits of `model`, so that the file which replaces
// `model` keeps the access its person gave the old one; true when they now
// match, or when `model` holds no bits to carry (missing, a link, a folder, or
// any file on Windows, whose one such bit, read-only, makes ReplaceDurably
// refuse the target).
bool TakePermissionsOf(const std::filesystem::path& model, const std::filesystem::path& file);

// The number the system gives this process (asked each time: a forked child
// has its own).
std::uint32_t ThisProcessNumber();

// Whether a process with this number runs on this machine now; 0 never does.
bool ProcessRuns(std::uint32_t process);

}  // namespace quorin::core::platform
