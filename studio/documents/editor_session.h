#pragma once
// The session keeper of the open single-file map: saves it with a backup copy
// of the previous file, writes a recovery checkpoint of unsaved work once a
// minute of frame time, offers that checkpoint back when the map is entered
// again, and holds the question asked before a map with unsaved changes is
// left. It shows no text: every operation returns a code and a lower-case
// reason, and the editor's frame words them. Partitioned worlds keep their own
// checkpoint in the world session. Main thread only.

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/scene/scene.h"
#include "core/scene/scene_document.h"

namespace quorin::editor {

// The ways of leaving the open map, and the first line of their question.
enum class SessionLeave : int {
    None = 0,
    CloseEditor = 1,  // "O editor vai fechar."
    OpenMap = 2,      // "Outro mapa vai ser aberto no lugar deste."
    NewMap = 3,       // "Um mapa novo vai ser criado e aberto no lugar deste."
};
enum class SessionLeaveChoice : int { Save = 0, Discard = 1, Cancel = 2 };
enum class SessionRecoveryChoice : int { Recover = 0, OpenSaved = 1 };
// The answers to the question before a save replaces a map changed on disk.
enum class SessionReplaceChoice : int { SaveAs = 0, Replace = 1, Cancel = 2 };

struct EditorSession {
    struct SaveResult {
        bool saved = false;    // written and the document marked saved
        bool refused = false;  // the map may not be saved; nothing was tried
        // Another editor or program changed the file since this editor read or
        // wrote it; nothing was written.
        bool changedOnDisk = false;
        bool backupOk = true;  // the backup copy was made or not needed
        std::string message;
        std::string backupMessage;
    };
    struct PendingLeave {
        SessionLeave leave = SessionLeave::None;
        std::filesystem::path target;
        core::Scene scene;
    };

    // The map file as this editor last read or wrote it. Its content decides:
    // a modification time may not move on a coarse clock nor between two
    // writes in one tick, and a copy tool moves it without changing a byte.
    struct DiskState {
        std::filesystem::path file;  // empty: nothing known, no save asks
        bool present = false;        // a regular file stood there
        std::uint64_t size = 0;
        std::uint64_t hash = 0;  // of its bytes
    };

    // Autosave seconds: a checkpoint follows this long after the last try.
    static constexpr float kAutosaveSeconds = 60.0f;

    bool enabled = true;         // backups, autosave and recovery
    float timer = 0.0f;          // seconds since the last autosave attempt
    bool hasCheckpoint = false;  // a checkpoint of this run is on disk
    std::uint64_t checkpointRevision = 0;
    std::filesystem::path checkpointPath;  // the map (not the copy) it belongs to
    // The copy itself: the map's recovery path, or this editor's own beside it
    // when another running editor held that one.
    std::filesystem::path checkpointFile;
    bool recoveryOpen = false;  // the recovery question is open
    // The open question has been drawn once. Until then it takes no key: a
    // key pressed in the frame that opened it (the Enter that a slow frame
    // kept for that frame, say) was meant for what the person saw, and must
    // not answer a question they never saw.
    bool promptDrawn = false;
    core::Scene recoveryScene;
    std::string recoveryDetail;          // the checkpoint's age phrase
    std::filesystem::path recoveryFile;  // the checkpoint offered (or last judged)
    SessionLeave leave = SessionLeave::None;
    std::filesystem::path leaveTarget;  // the map to open for OpenMap
    core::Scene leaveScene;             // the new map's scene for NewMap
    std::string leaveError;             // a failed save's message, shown in the question
    bool closeNow = false;              // the main loop may end
    DiskState disk;
    // The question before a save replaces a map changed on disk is open.
    bool replaceOpen = false;
    std::filesystem::path openMark;  // the map this editor's open mark names

    // Any of the questions is open: recovery, leave or replace.
    bool QuestionOpen() const { return recoveryOpen || leave != SessionLeave::None || replaceOpen; }

    // Writes the document to `mapPath`, first copying the previous file into
    // the backups when enabled. Refuses without touching a file when
    // `mapSavable` is false, and, unless `replaceChanged`, when the file
    // changed on disk since this editor read or wrote it.
    SaveResult Save(core::SceneDocument& document, const std::filesystem::path& mapPath,
                    bool mapSavable, bool replaceChanged = false);
    // Remembers the map file as it is now, just after the editor read it.
    void RememberDisk(const std::filesystem::path& mapPath);
    // True when the file at `mapPath`, the map this editor remembers, now
    // holds other bytes than it read or wrote, and other than `text` (a
    // file already equal to what would be written loses nothing). A missing
    // or unreadable file is no change: the save itself tells what it meets.
    bool ChangedOnDisk(const std::filesystem::path& mapPath, const std::string& text) const;
    // Takes this editor's open mark for `mapPath`, dropping the previous
    // map's; false when another running editor has the map open too.
    bool HoldMap(const std::filesystem::path& mapPath);
    // Drops this editor's open mark, as it closes.
    void ReleaseMap();
    // Once per frame: 0 nothing written, 1 checkpoint written, 2 the write
    // failed (`message` says why).
    int Autosave(const core::SceneDocument& document, const std::filesystem::path& mapPath,
                 bool mapSavable, bool gestureOpen, float seconds, std::string& message);
    // Forgets and deletes this run's checkpoint.
    void DropCheckpoint();
    // Whether a close request is absorbed by a question already open.
    bool CloseWithoutQuestion();
    // Records a pending leave; true when the document has unsaved changes.
    bool BeginLeave(const core::SceneDocument& document, SessionLeave kind,
                    std::filesystem::path target, core::Scene scene);
    void CancelLeave();
    PendingLeave FinishLeave();
    // On entering a map, for the map's checkpoint and every editor's own
    // beside it whose editor is gone: 0 nothing (off, no checkpoint, or only
    // running editors'), 1 equal to the map and deleted, 2 unreadable and shelved,
    // 3 unreadable and not shelved, 4 the question is open, 5 recoverable but
    // the map may not be saved.
    int OfferRecovery(const std::filesystem::path& mapPath, bool mapSavable, std::string& message);
    // The answer: 0 no question, 1 recovered, 2 already equal (copy deleted),
    // 3 shelved, 4 not shelved, 5 the copy is not a valid map and was shelved,
    // 6 not a valid map and shelving failed (the copy stays where it was).
    int ResolveRecovery(core::SceneDocument& document, const std::filesystem::path& mapPath,
                        SessionRecoveryChoice choice, std::string& message);
};

}  // namespace quorin::editor
