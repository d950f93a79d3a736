#pragma once
// All-or-nothing saves of several files of a world folder. A save first writes
// every new file durably into "journal/1", then a COMMIT listing them, then moves
// them into place with the manifest last, and only then deletes the journal.
// Recovery finishes a journal whose COMMIT is valid and throws away any other,
// so after any interruption the folder is the old save or, once recovered, the
// new one. Two saves or recoveries of one folder must never run at once.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/foundation/error.h"

namespace quorin::core::partition {

struct JournalFile {
    std::string path;      // relative to the world folder, UTF-8, '/' separators
    std::string contents;  // the new bytes, written unchanged
};

// Starts at zero and empty; recovery only adds to it.
struct RecoveryReport {
    std::int32_t finished = 0;         // journals finished
    std::int32_t discarded = 0;        // journals thrown away
    std::int32_t moved = 0;            // staged files moved into place during recovery
    std::vector<std::string> notices;  // one sentence per journal handled
};

// Replaces the listed files of `worldFolder` as one save; the list must end
// with "world.qrnworld". Runs recovery first.
Error CommitFiles(const std::filesystem::path& worldFolder, const std::vector<JournalFile>& files);

// Finishes or discards what an interrupted save left in `worldFolder`.
Error RecoverJournal(const std::filesystem::path& worldFolder, RecoveryReport& report);

// Fault tests only: arms one failure at `step` (1 staging a file, 2 writing the
// COMMIT, 3 moving a file into place, 4 deleting the journal). Steps 1 and 3
// fire at file position `occurrence`, steps 2 and 4 only when it is 0. Change it
// only while no save runs.
void InjectJournalFailure(std::int32_t step, std::int32_t occurrence);

// The rule for target paths: 1 to 256 bytes, not absolute, no "..", ':' or '\',
// no byte below 32.
bool SafeRelative(const std::string& path);

// Creates the target's folder and renames the staged file over the target.
Error MoveIntoPlace(const std::filesystem::path& staged, const std::filesystem::path& target);

// Error with the path as its subject.
Error Fail(ErrorCode code, const std::filesystem::path& path, std::string message);

}  // namespace quorin::core::partition
