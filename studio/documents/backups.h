#pragma once
// The two kinds of safety copies kept beside every single-file map:
//
//   {folder}/recuperacao/{name}       the recovery checkpoint of unsaved work
//   {folder}/copias/{stem}/<copy>     backup copies taken before each save and
//                                     shelved (set-aside) recovery checkpoints
//
// Copy names are "YYYYMMDD-HHMMSS-NN.scene" (24 characters, a backup copy) or
// "YYYYMMDD-HHMMSS-NN-recuperacao.scene" (36 characters, a shelved checkpoint),
// in local time, NN counting copies within one second. Both kinds share one
// list and one numbering; only the ordinary backup copies are trimmed to the
// newest ten, and never the copy just made, so neither a clock that stepped
// back nor ten saves in a row can silently delete a crashed session's work.
// Nothing but copy names is ever listed or deleted in the backup folder.
//
// A checkpoint is marked with the editor that writes it (process id and start
// time, in "{name}.editor" beside it), so that two editors on one project
// neither offer nor touch each other's live checkpoint. An editor with the map
// open keeps a mark of the same kind, "{name}.aberto.{pid}" in the recovery
// folder, so that another editor opening the map can say that it is held.
//
// Free functions, no state kept between calls; main thread.

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/scene/scene.h"

namespace quorin::editor {

enum class RecoveryCheck : int {
    Absent = 0,       // no regular file at the recovery path
    SameAsMap = 1,    // the checkpoint has the map file's bytes
    Unreadable = 2,   // cannot be read, or is not a scene
    Recoverable = 3,  // a scene that differs from the map file
};

std::filesystem::path RecoveryPath(const std::filesystem::path& map);
// Deletes the checkpoint and its editor mark; errors are ignored.
void ClearRecovery(const std::filesystem::path& map);
// The checkpoint this editor keeps beside the map's own while another running
// editor holds that one: the recovery path followed by "." and this process id.
std::filesystem::path OwnCheckpointPath(const std::filesystem::path& map);
// Every checkpoint file of the map: the map's own first, then those of other
// editors, newest first.
std::vector<std::filesystem::path> Checkpoints(const std::filesystem::path& map);
// Deletes one checkpoint file of the map and its editor mark.
void ClearCheckpoint(const std::filesystem::path& checkpoint);
std::filesystem::path BackupDirectory(const std::filesystem::path& map);
// The backup list: copy names only, both kinds, newest first; empty when the
// folder is missing or unreadable.
std::vector<std::filesystem::path> Backups(const std::filesystem::path& map);
// True when the file name is a 36-character shelved recovery copy name.
bool ShelvedRecovery(const std::filesystem::path& path);
// "31/01/2026 23:59:59", with " (2)" for the second copy of that second; a
// file that is not a copy gives its own file name.
std::string BackupLabel(const std::filesystem::path& path);
// Copies the map file into its backup folder before `text` overwrites it,
// unless the file is missing, already holds `text`, or the newest copy holds
// its bytes. False (with a lower-case reason in `error`) when a needed copy
// could not be made; the caller saves anyway.
bool BackupBeforeSave(const std::filesystem::path& map, const std::string& text,
                      std::string& error);
// Moves the checkpoint into the backup folder as a shelved recovery copy.
bool ShelveRecovery(const std::filesystem::path& map, std::string& error);
// The same for one checkpoint file of the map.
bool ShelveRecovery(const std::filesystem::path& map, const std::filesystem::path& checkpoint,
                    std::string& error);
// Reads and judges the checkpoint; a recoverable one fills `scene` and `age`.
RecoveryCheck InspectRecovery(const std::filesystem::path& map, core::Scene& scene,
                              std::string& age);
RecoveryCheck InspectRecovery(const std::filesystem::path& map,
                              const std::filesystem::path& checkpoint, core::Scene& scene,
                              std::string& age);
// The age phrase of a checkpoint `seconds` old; `known` false when its
// modification time could not be read.
std::string RecoveryAgeText(double seconds, bool known);

// The editor that owns a checkpoint: this process with its start time.
struct CheckpointOwner {
    std::uint32_t pid = 0;
    std::uint64_t start = 0;
};
CheckpointOwner ThisEditor();
// Writes the mark naming this editor as the checkpoint's owner.
bool MarkCheckpoint(const std::filesystem::path& map, std::string& error);
bool MarkCheckpointFile(const std::filesystem::path& checkpoint, std::string& error);
// True when the checkpoint is marked by another editor that still runs.
bool CheckpointHeldElsewhere(const std::filesystem::path& map);
bool CheckpointFileHeldElsewhere(const std::filesystem::path& checkpoint);
// Writes this editor's mark of having the map open.
bool MarkMapOpen(const std::filesystem::path& map, std::string& error);
// Deletes this editor's mark of having the map open; errors are ignored.
void UnmarkMapOpen(const std::filesystem::path& map);
// True when another editor that still runs has the map open (its open mark,
// or its live checkpoint). Marks of editors that are gone are deleted here.
bool MapOpenElsewhere(const std::filesystem::path& map);

// Test hooks: the clock that names copies and ages checkpoints (seconds since
// the epoch; null restores the system clock), and the editor whose liveness
// the marks are judged by (null restores the real process test).
void UseBackupClock(std::function<std::time_t()> clock);
void UseEditorLiveness(std::function<bool(const CheckpointOwner&)> alive);
// Replaces the folder sync that makes a new backup folder's name durable in its
// parent (fault tests); null restores the file system's own.
void UseFolderSync(std::function<bool(const std::filesystem::path&)> sync);
void UseThisEditor(const CheckpointOwner* owner);

}  // namespace quorin::editor
