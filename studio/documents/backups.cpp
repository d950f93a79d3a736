// Backup copies, recovery checkpoints and the marks naming a checkpoint's
// editor. Every file is written through the durable write, so a crash leaves a
// whole old copy or a whole new one. A backup always holds bytes of its own:
// a second name of the map's file would be the map itself until the save's
// rename, and a kill before it, or any program editing the map in place,
// would change the copy too.

#include "studio/documents/backups.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <system_error>

#include "authoring/process_utilities.h"
#include "core/foundation/durable_write.h"
#include "core/foundation/file_sync.h"
#include "core/foundation/path_text.h"
#include "core/scene/scene_format.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <time.h>
#endif

namespace quorin::editor {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBackupsKept = 10;
constexpr const char* kShelvedSuffix = "-recuperacao";

std::function<std::time_t()>& ClockHook() {
    static std::function<std::time_t()> hook;
    return hook;
}
std::function<bool(const fs::path&)>& FolderSyncHook() {
    static std::function<bool(const fs::path&)> hook;
    return hook;
}
std::function<bool(const CheckpointOwner&)>& AliveHook() {
    static std::function<bool(const CheckpointOwner&)> hook;
    return hook;
}
bool& OwnerInjected() {
    static bool injected = false;
    return injected;
}
CheckpointOwner& InjectedOwner() {
    static CheckpointOwner owner;
    return owner;
}

std::time_t Now() {
    if (ClockHook()) return ClockHook()();
    return std::time(nullptr);
}

bool Digit(char c) { return c >= '0' && c <= '9'; }

// Whether a file name is a copy name: 24 characters for a backup copy, 36 for
// a shelved recovery copy.
bool BackupName(const std::string& name) {
    if (name.size() != 24 && name.size() != 36) return false;
    for (std::size_t i = 0; i < 18; ++i) {
        if (i == 8 || i == 15) {
            if (name[i] != '-') return false;
        } else if (!Digit(name[i])) {
            return false;
        }
    }
    if (name.size() == 36 && name.compare(18, 12, kShelvedSuffix) != 0) return false;
    return name.compare(name.size() - 6, 6, ".scene") == 0;
}

bool ReadBytes(const fs::path& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.clear();
    // Whole blocks straight into the text: a character at a time costs a map
    // several times its disk read. The size is only a hint; the file may grow.
    std::error_code ec;
    const std::uintmax_t hint = fs::file_size(path, ec);
    if (!ec && hint < (std::uintmax_t{1} << 32)) out.reserve(static_cast<std::size_t>(hint) + 1);
    constexpr std::size_t kBlock = std::size_t{1} << 20;
    for (;;) {
        const std::size_t at = out.size();
        out.resize(at + kBlock);
        in.read(out.data() + at, static_cast<std::streamsize>(kBlock));
        out.resize(at + static_cast<std::size_t>(in.gcount()));
        if (!in) break;
    }
    return !in.bad();
}

std::string LocalStamp(std::time_t when) {
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &when);
#else
    localtime_r(&when, &local);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

bool SyncFolder(const fs::path& folder) {
    if (FolderSyncHook()) return FolderSyncHook()(folder);
    return core::platform::SyncDirectory(folder);
}

// Creates the missing folders of `folder` one level at a time, each new name
// made durable in its parent as the durable write does for a file's name: a
// copy synced into a folder whose own name was lost would be lost with it.
bool CreateFoldersDurably(const fs::path& folder) {
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return true;
    if (folder.empty() || folder == folder.parent_path()) return false;
    if (!CreateFoldersDurably(folder.parent_path())) return false;
    const bool created = fs::create_directory(folder, ec);
    if (ec || !fs::is_directory(folder, ec)) return false;
    const fs::path parent = folder.parent_path();
    return !created || SyncFolder(parent.empty() ? fs::path(".") : parent);
}

fs::path NextCopy(const fs::path& map, const char* suffix, std::string& error) {
    const fs::path folder = BackupDirectory(map);
    if (!CreateFoldersDurably(folder)) {
        error = "não foi possível criar a pasta " + core::Utf8Of(folder) + ".";
        return {};
    }
    const std::string stamp = LocalStamp(Now());
    int sequence = 0;
    for (const fs::path& copy : Backups(map)) {
        const std::string name = core::Utf8Of(copy.filename());
        if (name.compare(0, 15, stamp) != 0) continue;
        const int n = (name[16] - '0') * 10 + (name[17] - '0');
        sequence = std::max(sequence, n + 1);
    }
    if (sequence >= 100) {
        error = "cópias demais no mesmo segundo; tente de novo.";
        return {};
    }
    char number[16];
    std::snprintf(number, sizeof number, "-%02d", sequence);
    return folder / core::PathFromUtf8(stamp + number + suffix + ".scene");
}

// Keeps the ten newest ordinary backup copies, counting the one just made
// first whatever its name: a clock set back makes it sort last, and it must
// survive the call that made it. Shelved recovery copies are never trimmed
// here: they may be the only trace of a crashed session.
void DropOldCopies(const fs::path& map, const fs::path& justMade) {
    std::size_t kept = justMade.empty() ? 0 : 1;
    for (const fs::path& copy : Backups(map)) {
        if (ShelvedRecovery(copy) || copy == justMade) continue;
        if (kept < kBackupsKept) {
            ++kept;
            continue;
        }
        std::error_code ec;
        fs::remove(copy, ec);
    }
}

fs::path MarkOf(const fs::path& checkpoint) {
    fs::path mark = checkpoint;
    mark += ".editor";
    return mark;
}

std::uint64_t ProcessStart(std::uint32_t pid) {
#ifdef _WIN32
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (process == nullptr) return 0;
    FILETIME created{}, ended{}, kernel{}, user{};
    std::uint64_t start = 0;
    if (::GetProcessTimes(process, &created, &ended, &kernel, &user)) {
        start = (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
    }
    ::CloseHandle(process);
    return start;
#else
    // Field 22 of /proc/<pid>/stat: clock ticks after boot at which it started.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return 0;
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) return 0;
    std::size_t at = close + 2;
    for (int field = 3; field < 22; ++field) {
        at = line.find(' ', at);
        if (at == std::string::npos) return 0;
        ++at;
    }
    std::uint64_t start = 0;
    for (; at < line.size() && Digit(line[at]); ++at) start = start * 10 + (line[at] - '0');
    return start;
#endif
}

bool EditorRuns(const CheckpointOwner& owner) {
    if (AliveHook()) return AliveHook()(owner);
    if (!core::ProcessAlive(owner.pid)) return false;
    const std::uint64_t start = ProcessStart(owner.pid);
    // An id now used by a process started at another time is another process.
    return start == 0 || owner.start == 0 || start == owner.start;
}

}  // namespace

fs::path RecoveryPath(const fs::path& map) {
    return map.parent_path() / "recuperacao" / map.filename();
}

void ClearRecovery(const fs::path& map) { ClearCheckpoint(RecoveryPath(map)); }

void ClearCheckpoint(const fs::path& checkpoint) {
    std::error_code ec;
    fs::remove(checkpoint, ec);
    fs::remove(MarkOf(checkpoint), ec);
}

fs::path OwnCheckpointPath(const fs::path& map) {
    fs::path own = RecoveryPath(map);
    own += "." + std::to_string(ThisEditor().pid);
    return own;
}

std::vector<fs::path> Checkpoints(const fs::path& map) {
    std::vector<fs::path> list;
    const fs::path shared = RecoveryPath(map);
    std::error_code ec;
    if (fs::is_regular_file(shared, ec)) list.push_back(shared);
    // The other editors' own copies: the map's file name, a dot and digits.
    const std::string prefix = core::Utf8Of(map.filename()) + ".";
    std::vector<std::pair<fs::file_time_type, fs::path>> own;
    fs::directory_iterator it(shared.parent_path(), ec);
    if (ec) return list;
    for (const fs::directory_entry& entry : it) {
        const std::string name = core::Utf8Of(entry.path().filename());
        if (name.size() <= prefix.size() || name.size() > prefix.size() + 10) continue;
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        if (!std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                         Digit)) {
            continue;
        }
        std::error_code fileError;
        if (!entry.is_regular_file(fileError)) continue;
        own.emplace_back(entry.last_write_time(fileError), entry.path());
    }
    std::sort(own.begin(), own.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    for (auto& entry : own) list.push_back(std::move(entry.second));
    return list;
}

fs::path BackupDirectory(const fs::path& map) { return map.parent_path() / "copias" / map.stem(); }

std::vector<fs::path> Backups(const fs::path& map) {
    std::vector<fs::path> list;
    std::error_code ec;
    fs::directory_iterator it(BackupDirectory(map), ec);
    if (ec) return list;
    for (const fs::directory_entry& entry : it) {
        std::error_code fileError;
        if (!entry.is_regular_file(fileError)) continue;
        if (!BackupName(core::Utf8Of(entry.path().filename()))) continue;
        list.push_back(entry.path());
    }
    std::sort(list.begin(), list.end(), [](const fs::path& a, const fs::path& b) {
        return core::Utf8Of(a.filename()) > core::Utf8Of(b.filename());
    });
    return list;
}

bool ShelvedRecovery(const fs::path& path) {
    const std::string name = core::Utf8Of(path.filename());
    return name.size() == 36 && BackupName(name);
}

std::string BackupLabel(const fs::path& path) {
    const std::string name = core::Utf8Of(path.filename());
    if (!BackupName(name)) return name;
    std::string label = name.substr(6, 2) + "/" + name.substr(4, 2) + "/" + name.substr(0, 4) +
                        " " + name.substr(9, 2) + ":" + name.substr(11, 2) + ":" +
                        name.substr(13, 2);
    const int sequence = (name[16] - '0') * 10 + (name[17] - '0');
    if (sequence >= 1) label += " (" + std::to_string(sequence + 1) + ")";
    return label;
}

namespace {

// The durable write's temporary beside a copy it was writing when its editor
// was killed: a copy name, ".", the editor's process number and ".tmp" (or the
// copy name and ".tmp" alone, from earlier versions). A copy's name is never
// written again, so no later write of it takes the temporary away. One whose
// editor still runs may be a copy being written now and stays. Nothing else is
// ours to remove.
void RemoveLeftoverTemporaries(const fs::path& map) {
    std::error_code ec;
    fs::directory_iterator it(BackupDirectory(map), ec);
    if (ec) return;
    const std::uint32_t self = core::CurrentProcessId();
    std::vector<fs::path> leftovers;
    for (const fs::directory_entry& entry : it) {
        const std::string name = core::Utf8Of(entry.path().filename());
        core::DurableTemporaryName temporary;
        if (core::ReadDurableTemporaryName(name, temporary) && BackupName(temporary.target)) {
            if (temporary.process == self || core::ProcessAlive(temporary.process)) continue;
        } else if (name.size() <= 4 || name.compare(name.size() - 4, 4, ".tmp") != 0 ||
                   !BackupName(name.substr(0, name.size() - 4))) {
            continue;
        }
        std::error_code kind;
        if (entry.symlink_status(kind).type() == fs::file_type::directory) continue;
        leftovers.push_back(entry.path());
    }
    // fs::remove takes a symbolic link away as a link.
    for (const fs::path& leftover : leftovers) fs::remove(leftover, ec);
}

}  // namespace

bool BackupBeforeSave(const fs::path& map, const std::string& text, std::string& error) {
    RemoveLeftoverTemporaries(map);
    std::error_code ec;
    const fs::file_status status = fs::status(map, ec);
    if (ec || !fs::exists(status)) return true;
    std::string bytes;
    if (!ReadBytes(map, bytes)) {
        error = "não foi possível ler " + core::Utf8Of(map.filename()) + " para guardar a cópia.";
        return false;
    }
    if (bytes == text) return true;
    const std::vector<fs::path> list = Backups(map);
    if (!list.empty()) {
        std::string newest;
        if (fs::equivalent(list.front(), map, ec)) {
            // A second name of the map, left by an older editor's save cut
            // short: the copy's bytes are right, but they must become its own.
            if (core::WriteFileDurably(list.front(), bytes, core::FileEncoding::Binary).code == 0) {
                return true;
            }
        } else if (ReadBytes(list.front(), newest) && newest == bytes) {
            return true;
        }
    }
    // A kill between an earlier copy and its trimming left one over the
    // limit: trimmed first, so kills at that moment never pile copies up.
    DropOldCopies(map, fs::path());
    const fs::path copy = NextCopy(map, "", error);
    if (copy.empty()) return false;
    if (core::WriteFileDurably(copy, bytes, core::FileEncoding::Binary).code != 0) {
        error = "não foi possível gravar a cópia em " + core::Utf8Of(BackupDirectory(map)) + ".";
        return false;
    }
    DropOldCopies(map, copy);
    return true;
}

bool ShelveRecovery(const fs::path& map, std::string& error) {
    return ShelveRecovery(map, RecoveryPath(map), error);
}

bool ShelveRecovery(const fs::path& map, const fs::path& checkpoint, std::string& error) {
    const fs::path copy = NextCopy(map, kShelvedSuffix, error);
    if (copy.empty()) return false;
    std::error_code ec;
    fs::rename(checkpoint, copy, ec);
    if (ec) {
        error =
            "não foi possível mover o checkpoint para " + core::Utf8Of(BackupDirectory(map)) + ".";
        return false;
    }
    fs::remove(MarkOf(checkpoint), ec);
    DropOldCopies(map, {});
    return true;
}

std::string RecoveryAgeText(double seconds, bool known) {
    if (!known) return "de uma sessão anterior";
    if (!(seconds >= 60.0)) return "há menos de um minuto";
    const auto whole = static_cast<long long>(seconds);
    if (whole < 3600) {
        const long long n = whole / 60;
        return "há " + std::to_string(n) + (n == 1 ? " minuto" : " minutos");
    }
    if (whole < 48 * 3600) {
        const long long n = whole / 3600;
        return "há " + std::to_string(n) + (n == 1 ? " hora" : " horas");
    }
    return "há " + std::to_string(std::max(2LL, whole / 86400)) + " dias";
}

RecoveryCheck InspectRecovery(const fs::path& map, core::Scene& scene, std::string& age) {
    return InspectRecovery(map, RecoveryPath(map), scene, age);
}

RecoveryCheck InspectRecovery(const fs::path& map, const fs::path& checkpoint, core::Scene& scene,
                              std::string& age) {
    std::error_code ec;
    if (!fs::is_regular_file(checkpoint, ec)) return RecoveryCheck::Absent;
    std::string bytes;
    if (!ReadBytes(checkpoint, bytes)) return RecoveryCheck::Unreadable;
    std::string mapBytes;
    if (ReadBytes(map, mapBytes) && mapBytes == bytes) return RecoveryCheck::SameAsMap;
    core::Scene loaded;
    if (!core::ReadScene(bytes, loaded)) return RecoveryCheck::Unreadable;
    scene = std::move(loaded);
    const fs::file_time_type written = fs::last_write_time(checkpoint, ec);
    if (ec) {
        age = RecoveryAgeText(0.0, false);
    } else {
        // The file clock's own distance, moved by however far an injected
        // clock stands from the system clock.
        const double sinceWrite =
            std::chrono::duration<double>(fs::file_time_type::clock::now() - written).count();
        const double shift = static_cast<double>(Now() - std::time(nullptr));
        age = RecoveryAgeText(sinceWrite + shift, true);
    }
    return RecoveryCheck::Recoverable;
}

CheckpointOwner ThisEditor() {
    if (OwnerInjected()) return InjectedOwner();
    static const CheckpointOwner self = [] {
        CheckpointOwner owner;
        owner.pid = core::CurrentProcessId();
        owner.start = ProcessStart(owner.pid);
        return owner;
    }();
    return self;
}

bool MarkCheckpoint(const fs::path& map, std::string& error) {
    return MarkCheckpointFile(RecoveryPath(map), error);
}

bool MarkCheckpointFile(const fs::path& checkpoint, std::string& error) {
    const CheckpointOwner self = ThisEditor();
    const std::string line = std::to_string(self.pid) + " " + std::to_string(self.start) + "\n";
    const core::WriteResult written =
        core::WriteFileDurably(MarkOf(checkpoint), line, core::FileEncoding::Binary);
    if (written.code != 0) {
        error = written.message;
        return false;
    }
    return true;
}

bool CheckpointHeldElsewhere(const fs::path& map) {
    return CheckpointFileHeldElsewhere(RecoveryPath(map));
}

namespace {

constexpr const char* kOpenInfix = ".aberto.";

// The editor a mark names; false when the file is missing or holds no mark.
bool ReadOwner(const fs::path& mark, CheckpointOwner& owner) {
    std::string text;
    if (!ReadBytes(mark, text)) return false;
    std::size_t at = 0;
    auto number = [&](std::uint64_t& out) {
        const std::size_t first = at;
        out = 0;
        while (at < text.size() && Digit(text[at]) && at - first < 19) {
            out = out * 10 + static_cast<std::uint64_t>(text[at] - '0');
            ++at;
        }
        return at > first;
    };
    std::uint64_t pid = 0;
    if (!number(pid) || at >= text.size() || text[at] != ' ') return false;
    ++at;
    if (!number(owner.start) || pid > 0xFFFFFFFFull) return false;
    owner.pid = static_cast<std::uint32_t>(pid);
    return true;
}

bool IsThisEditor(const CheckpointOwner& owner) {
    const CheckpointOwner self = ThisEditor();
    return owner.pid == self.pid && owner.start == self.start;
}

fs::path OpenMarkOf(const fs::path& map) {
    fs::path mark = RecoveryPath(map);
    mark += kOpenInfix + std::to_string(ThisEditor().pid);
    return mark;
}

}  // namespace

bool CheckpointFileHeldElsewhere(const fs::path& checkpoint) {
    CheckpointOwner owner;
    if (!ReadOwner(MarkOf(checkpoint), owner) || IsThisEditor(owner)) return false;
    return EditorRuns(owner);
}

bool MarkMapOpen(const fs::path& map, std::string& error) {
    const CheckpointOwner self = ThisEditor();
    const std::string line = std::to_string(self.pid) + " " + std::to_string(self.start) + "\n";
    const core::WriteResult written =
        core::WriteFileDurably(OpenMarkOf(map), line, core::FileEncoding::Binary);
    if (written.code != 0) {
        error = written.message;
        return false;
    }
    return true;
}

void UnmarkMapOpen(const fs::path& map) {
    std::error_code ec;
    fs::remove(OpenMarkOf(map), ec);
}

bool MapOpenElsewhere(const fs::path& map) {
    bool held = CheckpointHeldElsewhere(map);
    // Every editor's open mark: the map's file name, ".aberto." and digits.
    const fs::path folder = RecoveryPath(map).parent_path();
    const std::string prefix = core::Utf8Of(map.filename()) + kOpenInfix;
    std::vector<fs::path> gone;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = core::Utf8Of(it->path().filename());
        if (name.size() <= prefix.size() || name.size() > prefix.size() + 10) continue;
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        if (!std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                         Digit)) {
            continue;
        }
        CheckpointOwner owner;
        // A file that holds no mark names no editor and is not ours to delete.
        if (!ReadOwner(it->path(), owner) || IsThisEditor(owner)) continue;
        if (EditorRuns(owner)) {
            held = true;
        } else {
            gone.push_back(it->path());
        }
    }
    for (const fs::path& mark : gone) fs::remove(mark, ec);
    return held;
}

void UseBackupClock(std::function<std::time_t()> clock) { ClockHook() = std::move(clock); }

void UseFolderSync(std::function<bool(const fs::path&)> sync) {
    FolderSyncHook() = std::move(sync);
}

void UseEditorLiveness(std::function<bool(const CheckpointOwner&)> alive) {
    AliveHook() = std::move(alive);
}

void UseThisEditor(const CheckpointOwner* owner) {
    OwnerInjected() = owner != nullptr;
    if (owner) InjectedOwner() = *owner;
}

}  // namespace quorin::editor
