// The session keeper's saves, checkpoints, recovery and leaves.

#include "studio/documents/editor_session.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "core/foundation/fnv.h"
#include "core/foundation/regular_file.h"
#include "core/scene/scene_file.h"
#include "core/scene/scene_validation.h"
#include "studio/documents/backups.h"

namespace quorin::editor {

namespace {

// A map has no size limit of its own; its reader bounds what it holds.
constexpr std::uint64_t kAnyMapSize = std::numeric_limits<std::uint64_t>::max() - 1;

EditorSession::DiskState StateOf(const std::filesystem::path& file, const std::string& bytes) {
    EditorSession::DiskState state;
    state.file = file;
    state.present = true;
    state.size = bytes.size();
    state.hash = core::Fnv1a64(bytes, core::FnvSeed);
    return state;
}

// Deletes the checkpoint unless another running editor has taken the path
// over since (its copy is its own to keep).
void DeleteOwnCheckpoint(const std::filesystem::path& checkpoint) {
    if (!CheckpointFileHeldElsewhere(checkpoint)) ClearCheckpoint(checkpoint);
}

}  // namespace

EditorSession::SaveResult EditorSession::Save(core::SceneDocument& document,
                                              const std::filesystem::path& mapPath, bool mapSavable,
                                              bool replaceChanged) {
    SaveResult result;
    if (!mapSavable) {
        result.refused = true;
        return result;
    }
    if (!replaceChanged && ChangedOnDisk(mapPath, document.Text())) {
        result.changedOnDisk = true;
        return result;
    }
    if (enabled) result.backupOk = BackupBeforeSave(mapPath, document.Text(), result.backupMessage);
    if (!core::SaveDocument(mapPath, document, result.message)) return result;
    // Its own write is what the next save compares with.
    disk = StateOf(mapPath, document.Text());
    document.MarkSaved();
    if (hasCheckpoint) DeleteOwnCheckpoint(checkpointFile);
    hasCheckpoint = false;
    result.saved = true;
    return result;
}

void EditorSession::RememberDisk(const std::filesystem::path& mapPath) {
    const core::FileRead read = core::ReadRegularFile(mapPath, kAnyMapSize);
    if (read.Ok()) {
        disk = StateOf(mapPath, read.bytes);
    } else {
        disk = DiskState{};
        disk.file = mapPath;
    }
}

bool EditorSession::ChangedOnDisk(const std::filesystem::path& mapPath,
                                  const std::string& text) const {
    if (disk.file.empty() || disk.file != mapPath) return false;
    const core::FileRead read = core::ReadRegularFile(mapPath, kAnyMapSize);
    if (!read.Ok()) return false;
    if (read.bytes == text) return false;
    if (!disk.present) return true;
    return read.bytes.size() != disk.size || core::Fnv1a64(read.bytes, core::FnvSeed) != disk.hash;
}

bool EditorSession::HoldMap(const std::filesystem::path& mapPath) {
    if (!openMark.empty() && openMark != mapPath) UnmarkMapOpen(openMark);
    openMark.clear();
    if (!enabled) return true;
    const bool alone = !MapOpenElsewhere(mapPath);
    std::string error;
    // Without the mark the other editors only miss the notice; saves still ask.
    if (MarkMapOpen(mapPath, error)) openMark = mapPath;
    return alone;
}

void EditorSession::ReleaseMap() {
    if (!openMark.empty()) UnmarkMapOpen(openMark);
    openMark.clear();
}

int EditorSession::Autosave(const core::SceneDocument& document,
                            const std::filesystem::path& mapPath, bool mapSavable, bool gestureOpen,
                            float seconds, std::string& message) {
    if (!enabled) return 0;
    timer += seconds;
    if (!document.Dirty()) {
        if (hasCheckpoint) DeleteOwnCheckpoint(checkpointFile);
        hasCheckpoint = false;
        return 0;
    }
    if (timer < kAutosaveSeconds) return 0;
    if (hasCheckpoint && checkpointRevision == document.revision && checkpointPath == mapPath) {
        return 0;
    }
    if (!mapSavable || gestureOpen) return 0;
    timer = 0.0f;
    // Another editor open on the same map keeps its own live checkpoint at
    // the map's recovery path; overwriting it would take that editor's safety
    // net away, so this one keeps its own beside it.
    std::filesystem::path file = checkpointFile;
    if (!hasCheckpoint || checkpointPath != mapPath || file.empty()) {
        file =
            CheckpointHeldElsewhere(mapPath) ? OwnCheckpointPath(mapPath) : RecoveryPath(mapPath);
    }
    if (!core::SaveDocument(file, document, message)) return 2;
    std::string markError;
    MarkCheckpointFile(file, markError);  // without a mark the copy still counts as crashed
    hasCheckpoint = true;
    checkpointRevision = document.revision;
    checkpointPath = mapPath;
    checkpointFile = std::move(file);
    return 1;
}

void EditorSession::DropCheckpoint() {
    if (hasCheckpoint) DeleteOwnCheckpoint(checkpointFile);
    hasCheckpoint = false;
}

bool EditorSession::CloseWithoutQuestion() {
    if (recoveryOpen) {
        closeNow = true;
        return true;
    }
    // A plain save's replace question gives way to the leave question, whose
    // save asks it again; one asked on the way out stays, now for the close.
    if (replaceOpen && leave == SessionLeave::None) replaceOpen = false;
    if (leave != SessionLeave::None) {
        leave = SessionLeave::CloseEditor;
        promptDrawn = false;
        leaveTarget.clear();
        return true;
    }
    return false;
}

bool EditorSession::BeginLeave(const core::SceneDocument& document, SessionLeave kind,
                               std::filesystem::path target, core::Scene scene) {
    leave = kind;
    promptDrawn = false;
    leaveTarget = std::move(target);
    leaveScene = std::move(scene);
    leaveError.clear();
    return document.Dirty();
}

void EditorSession::CancelLeave() {
    leave = SessionLeave::None;
    leaveTarget.clear();
    leaveScene = core::Scene{};
    leaveError.clear();
}

EditorSession::PendingLeave EditorSession::FinishLeave() {
    PendingLeave result;
    result.leave = leave;
    result.target = std::move(leaveTarget);
    result.scene = std::move(leaveScene);
    leave = SessionLeave::None;
    leaveError.clear();
    leaveTarget.clear();
    leaveScene = core::Scene{};
    if (result.leave == SessionLeave::CloseEditor) {
        DropCheckpoint();
        ReleaseMap();
        closeNow = true;
    }
    return result;
}

int EditorSession::OfferRecovery(const std::filesystem::path& mapPath, bool mapSavable,
                                 std::string& message) {
    recoveryOpen = false;
    recoveryScene = core::Scene{};
    recoveryFile = RecoveryPath(mapPath);
    if (!enabled) return 0;
    int code = 0;
    for (const std::filesystem::path& checkpoint : Checkpoints(mapPath)) {
        // A checkpoint whose editor still runs is that editor's unsaved work,
        // not a crash: it is neither offered nor touched.
        if (CheckpointFileHeldElsewhere(checkpoint)) continue;
        recoveryFile = checkpoint;
        core::Scene scene;
        std::string age;
        switch (InspectRecovery(mapPath, checkpoint, scene, age)) {
            case RecoveryCheck::Absent:
                continue;
            case RecoveryCheck::SameAsMap:
                ClearCheckpoint(checkpoint);
                code = std::max(code, 1);
                continue;
            case RecoveryCheck::Unreadable:
                if (!ShelveRecovery(mapPath, checkpoint, message)) return 3;
                code = 2;
                continue;
            case RecoveryCheck::Recoverable:
                break;
        }
        if (!mapSavable) return 5;
        recoveryOpen = true;
        promptDrawn = false;
        recoveryScene = std::move(scene);
        recoveryDetail = std::move(age);
        return 4;
    }
    return code;
}

int EditorSession::ResolveRecovery(core::SceneDocument& document,
                                   const std::filesystem::path& mapPath,
                                   SessionRecoveryChoice choice, std::string& message) {
    if (!recoveryOpen) return 0;
    recoveryOpen = false;
    int code = 0;
    if (choice == SessionRecoveryChoice::Recover) {
        const bool valid = core::Valid(recoveryScene);
        if (valid && document.Apply(std::move(recoveryScene))) {
            hasCheckpoint = true;
            checkpointPath = mapPath;
            checkpointFile = recoveryFile;
            checkpointRevision = document.revision;
            std::string markError;
            MarkCheckpointFile(recoveryFile, markError);
            code = 1;
        } else if (valid) {
            ClearCheckpoint(recoveryFile);
            code = 2;
        } else {
            // The reader took the copy but the map's own rules refuse it: it
            // may be the only trace of that work, so it is set aside, never
            // deleted.
            code = ShelveRecovery(mapPath, recoveryFile, message) ? 5 : 6;
        }
    } else {
        code = ShelveRecovery(mapPath, recoveryFile, message) ? 3 : 4;
    }
    recoveryScene = core::Scene{};
    return code;
}

}  // namespace quorin::editor
