/*
 * Turns a list of new files into one save that can be finished or dropped after an interruption.
 * CommitFiles checks the list, lets RecoverJournal deal with leftovers, stages each file under its
 * list position, writes the COMMIT and then renames the staged files onto their targets. The
 * COMMIT is the dividing point: a failure before it deletes the staging folder, a failure after it
 * leaves the journal for the next recovery. CommitText and ReadCommit are the two ends of that
 * format, and saving and recovering share MoveIntoPlace and SyncTargetFolders.
 */
#include "core/partition/journal.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <system_error>

#include "core/foundation/durable_write.h"
#include "core/foundation/file_sync.h"
#include "core/partition/token_reader.h"
#include "core/partition/world_manifest.h"

namespace quorin::core::partition {

namespace fs = std::filesystem;

namespace {

// Zero means nothing is armed, since CommitFiles asks only for steps 1 to 4.
std::int32_t injectedStep = 0;
std::int32_t injectedOccurrence = 0;

// CommitFiles and ReadCommit share this limit, so a list accepted for writing is never refused for
// its count when read back.
constexpr std::int64_t MaxJournalFiles = 4104;
constexpr std::size_t MaxPathBytes = 256;

// Divides by ten until one digit is left, so 0 gives 1 and 4103 gives 4 after three divisions.
constexpr std::uint64_t DecimalDigits(std::uint64_t value) {
    std::uint64_t digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

// The longest COMMIT a save can write: every line at the widest position and
// size, with a path of the longest length whose every byte needs a backslash.
// Recovery must read any of them back, or a committed save would be thrown
// away half moved.
constexpr std::uint64_t MaxCommitLineBytes =
    DecimalDigits(static_cast<std::uint64_t>(MaxJournalFiles) - 1) + 1 + DecimalDigits(UINT64_MAX) +
    1 + 64 + 1 + (2 + 2 * MaxPathBytes) + 1;
// One line takes at most 4 + 1 + 20 + 1 + 64 + 1 + 514 + 1 = 606 bytes, so the whole file takes at
// most 30 + 4 + 4104 * 606 + 4 = 2487062. Each "- 1" after a sizeof drops the terminating zero
// that sizeof counts.
constexpr std::uint64_t MaxCommitBytes =
    sizeof("QUORIN_WORLD_JOURNAL_1\nFILES \n") - 1 +
    DecimalDigits(static_cast<std::uint64_t>(MaxJournalFiles)) +
    static_cast<std::uint64_t>(MaxJournalFiles) * MaxCommitLineBytes + sizeof("END\n") - 1;

// Clears the step on a match, so one arming gives one failure and a retried save gets past this
// point.
bool Injected(std::int32_t step, std::int32_t occurrence) {
    if (injectedStep != step || injectedOccurrence != occurrence) return false;
    injectedStep = 0;
    return true;
}

Error FromWrite(const WriteResult& r) { return Error{r.code, r.path, r.message}; }

// A failed delete is ignored so that it cannot hide the error the caller is about to return. What
// stays behind is still under the journal folder, where the next recovery meets it.
void RemoveQuietly(const fs::path& p) {
    std::error_code ec;
    fs::remove_all(p, ec);
}

void RemoveIfEmpty(const fs::path& p) {
    std::error_code ec;
    if (fs::is_directory(p, ec) && fs::is_empty(p, ec) && !ec) fs::remove(p, ec);
}

struct CommitList {
    std::vector<std::string> paths;
};

// Each line holds position, byte count, SHA-256 in hex and quoted path, in the order of the staged
// names. The closing END lets ReadCommit tell a whole list from one cut off between lines.
std::string CommitText(const std::vector<JournalFile>& files) {
    std::string text = "QUORIN_WORLD_JOURNAL_1\nFILES " + std::to_string(files.size()) + "\n";
    for (std::size_t i = 0; i < files.size(); ++i) {
        text += std::to_string(i) + " " + std::to_string(files[i].contents.size()) + " " +
                Sha256Hex(files[i].contents) + " " + QuoteText(files[i].path) + "\n";
    }
    text += "END\n";
    return text;
}

// Anything larger than the biggest COMMIT a save can write is not ours and is
// not read into memory.
bool ReadCommit(const fs::path& file, CommitList& out) {
    std::error_code ec;
    // The error code overloads turn a missing or unreadable COMMIT into a plain false, which
    // recovery treats as a save that never committed.
    if (!fs::is_regular_file(file, ec)) return false;
    const auto size = fs::file_size(file, ec);
    if (ec || size > MaxCommitBytes) return false;
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    TokenReader r(text);
    std::int64_t count = 0;
    if (!r.Expect("QUORIN_WORLD_JOURNAL_1") || !r.Expect("FILES") || !r.Int64(count) || count < 0 ||
        count > MaxJournalFiles) {
        return false;
    }
    // Filled aside and handed over only after END, so a list that breaks halfway never reaches the
    // caller.
    CommitList list;
    for (std::int64_t i = 0; i < count; ++i) {
        std::uint64_t position = 0;
        std::uint64_t bytes = 0;
        std::string digest;
        std::string path;
        // Positions must run 0, 1, 2 without gaps or repeats, because recovery uses the index in
        // the list as the name of the staged file.
        if (!r.Uint64(position) || position != static_cast<std::uint64_t>(i) || !r.Uint64(bytes) ||
            !r.Token(digest, 65)) {
            return false;
        }
        // Any path the save accepted must read back, or a committed save would be
        // thrown away half moved.
        if (!r.QuotedOrBare(path, MaxPathBytes, false) || !SafeRelative(path)) return false;
        list.paths.push_back(std::move(path));
    }
    if (!r.Expect("END")) return false;
    out = std::move(list);
    return true;
}

// Renames are only durable once their folders are; a journal deleted before
// that could leave, after a power loss, old targets and no journal to redo them.
Error SyncTargetFolders(const fs::path& world, const std::vector<std::string>& paths) {
    // A set syncs each folder once: a/x, a/y and b/z need two syncs. For a file at the top level
    // the folder is the world folder itself.
    std::set<fs::path> folders;
    for (const std::string& p : paths) folders.insert((world / fs::path(p)).parent_path());
    for (const fs::path& folder : folders) {
        if (!platform::SyncDirectory(folder)) {
            return Fail(3, folder,
                        "a pasta " + folder.string() +
                            " nao confirmou no disco os arquivos novos; o journal foi mantido");
        }
    }
    return {};
}

}  // namespace

void InjectJournalFailure(std::int32_t step, std::int32_t occurrence) {
    injectedStep = step;
    injectedOccurrence = occurrence;
}

bool SafeRelative(const std::string& path) {
    if (path.empty() || path.size() > MaxPathBytes) return false;
    if (path[0] == '/' || path[0] == '\\') return false;
    // Two dots are refused anywhere, not only as a whole path part, so a name like a..b fails too.
    if (path.find("..") != std::string::npos) return false;
    // The bytes are read as unsigned because UTF-8 bytes above 127 would be negative in a signed
    // char and fail the test against 32.
    for (unsigned char c : path) {
        if (c == ':' || c == '\\' || c < 32) return false;
    }
    return true;
}

Error Fail(ErrorCode code, const fs::path& path, std::string message) {
    return Error{code, path.string(), std::move(message)};
}

Error MoveIntoPlace(const fs::path& staged, const fs::path& target) {
    const fs::path parent = target.parent_path();
    std::error_code ec;
    if (!parent.empty()) {
        fs::create_directories(parent, ec);
        if (ec) {
            return Fail(2, parent,
                        "a pasta " + parent.string() + " nao pode ser criada: " + ec.message());
        }
    }
    // An existing target file is replaced in this one step, so its old contents stay until then. A
    // rename does not copy between file systems, so staged file and target must share one.
    fs::rename(staged, target, ec);
    if (ec) {
        return Fail(4, target,
                    "o arquivo novo nao tomou o lugar de " + target.string() + ": " + ec.message());
    }
    return {};
}

// An error has two meanings. Up to the COMMIT this save has touched no target and is dropped; from
// the first move on the journal stays, and the next save or recovery carries the new files in. A
// caller must not take every error as a rollback.
Error CommitFiles(const fs::path& world, const std::vector<JournalFile>& files) {
    if (files.empty() || files.back().path != "world.qrnworld") {
        return Fail(8, world, "o save de um mundo termina pelo manifesto");
    }
    // Recovery reads no COMMIT listing more files than this, so a larger save
    // could never be finished after an interruption.
    if (files.size() > static_cast<std::size_t>(MaxJournalFiles)) {
        return Fail(8, world,
                    "arquivos demais no save: " + std::to_string(files.size()) + " (no maximo " +
                        std::to_string(MaxJournalFiles) + ")");
    }
    for (const JournalFile& f : files) {
        if (!SafeRelative(f.path)) return Fail(8, world, "caminho invalido no save: " + f.path);
    }
    // An earlier journal may hold a committed save that is only half moved. Finishing it first
    // keeps the cleanup below from deleting its staged files, and if that fails this save does not
    // start.
    RecoveryReport scratch;
    if (Error e = RecoverJournal(world, scratch); !e.Ok()) return e;

    const fs::path staging = world / "journal" / "1";
    RemoveQuietly(staging);
    std::error_code ec;
    fs::create_directories(staging, ec);
    if (ec) {
        return Fail(2, staging, "a pasta do journal nao pode ser criada: " + ec.message());
    }
    // Files are staged by position, not by path, so no subfolders are needed here and equal file
    // names from different folders cannot clash.
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (Injected(1, static_cast<std::int32_t>(i))) {
            RemoveQuietly(staging);
            return Fail(3, staging, "falha injetada ao gravar " + files[i].path + " no journal");
        }
        WriteResult w =
            WriteFileDurably(staging / std::to_string(i), files[i].contents, FileEncoding::Binary);
        if (w.code != 0) {
            RemoveQuietly(staging);
            return FromWrite(w);
        }
    }
    if (Injected(2, 0)) {
        RemoveQuietly(staging);
        return Fail(3, staging / "COMMIT", "falha injetada ao gravar o COMMIT");
    }
    WriteResult w = WriteFileDurably(staging / "COMMIT", CommitText(files), FileEncoding::Binary);
    if (w.code != 0) {
        RemoveQuietly(staging);
        return FromWrite(w);
    }
    std::vector<std::string> paths;
    paths.reserve(files.size());
    // The list order puts the manifest last, so it is replaced only when the files before it are
    // in place. Errors from here on return without cleaning up.
    for (std::size_t i = 0; i < files.size(); ++i) {
        const fs::path target = world / fs::path(files[i].path);
        if (Injected(3, static_cast<std::int32_t>(i))) {
            return Fail(4, target, "falha injetada ao por " + files[i].path + " no lugar");
        }
        if (Error e = MoveIntoPlace(staging / std::to_string(i), target); !e.Ok()) return e;
        paths.push_back(files[i].path);
    }
    if (Error e = SyncTargetFolders(world, paths); !e.Ok()) return e;
    if (Injected(4, 0)) return Fail(3, staging, "falha injetada ao apagar o journal");
    fs::remove_all(staging, ec);
    if (ec) return Fail(3, staging, "o journal nao pode ser apagado: " + ec.message());
    RemoveIfEmpty(world / "journal");
    return {};
}

// Can be run again after being interrupted itself. It stops at the first error and keeps that
// journal and those not yet reached, with the report counting what was done so far.
Error RecoverJournal(const fs::path& world, RecoveryReport& report) {
    const fs::path journal = world / "journal";
    std::error_code ec;
    if (!fs::is_directory(journal, ec)) return {};
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(journal, ec), end; !ec && it != end; it.increment(ec)) {
        entries.push_back(it->path());
    }
    // Directory iteration promises no order, so sorting fixes the order in which journals are
    // handled.
    std::sort(entries.begin(), entries.end());
    for (const fs::path& entry : entries) {
        CommitList list;
        if (fs::is_directory(entry, ec) && ReadCommit(entry / "COMMIT", list)) {
            for (std::size_t i = 0; i < list.paths.size(); ++i) {
                const fs::path staged = entry / std::to_string(i);
                // A missing staged file was already moved before the interruption, so it is
                // skipped and not counted.
                if (!fs::exists(fs::symlink_status(staged, ec))) continue;
                if (Error e = MoveIntoPlace(staged, world / fs::path(list.paths[i])); !e.Ok()) {
                    return e;
                }
                ++report.moved;
            }
            // Covers the whole list, including files moved before the interruption, because those
            // renames may not have reached the disk yet.
            if (Error e = SyncTargetFolders(world, list.paths); !e.Ok()) return e;
            fs::remove_all(entry, ec);
            if (ec) return Fail(3, entry, "o journal nao pode ser apagado: " + ec.message());
            ++report.finished;
            report.notices.push_back("save interrompido depois do COMMIT concluido (" +
                                     std::to_string(list.paths.size()) + " arquivos)");
        } else {
            // Also takes stray plain files, and a journal whose deletion was cut short after its
            // COMMIT went; in that last case the targets are already in place.
            RemoveQuietly(entry);
            ++report.discarded;
            report.notices.push_back("save interrompido antes do COMMIT descartado (" +
                                     entry.filename().string() + ")");
        }
    }
    RemoveIfEmpty(journal);
    return {};
}

}  // namespace quorin::core::partition
