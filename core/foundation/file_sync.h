#pragma once
// The three disk-durability calls the durable write ends with. They belong to
// the platform layer by name, but sit in the foundation library because the
// durable write (foundation) needs them and the platform library is built on
// top of the foundation one.

#include <filesystem>

namespace quorin::core::platform {

// True when the existing file could be opened and its content flushed to disk.
bool SyncFile(const std::filesystem::path& file);

// True when the folder's entries (names, renames) are durable; an empty path
// means the working folder.
bool SyncDirectory(const std::filesystem::path& folder);

// Moves the finished file `from` over `to` in one step (same folder, same
// volume) and makes the move durable as far as it can; true when the new file
// now stands under the target name. On failure both files stay as they were.
// Callers that must know the folder confirmed the move call SyncDirectory.
bool ReplaceDurably(const std::filesystem::path& from, const std::filesystem::path& to);

// Gives the regular file `existing` the second name `link` (same volume) and
// makes the file and the new name durable, so that the old bytes outlive a
// later ReplaceDurably of `existing` under `link` with nothing copied. Refused
// (false, no new name left behind) for a symbolic link, for a file that
// already has another name (an edit through that name would reach the copy),
// on a file system without hard links, or when a sync fails.
bool LinkDurably(const std::filesystem::path& existing, const std::filesystem::path& link);

}  // namespace quorin::core::platform
