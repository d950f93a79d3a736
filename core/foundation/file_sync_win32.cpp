// Windows side of the durability calls: FlushFileBuffers on the file and the
// folder, MoveFileExW with write-through for the atomic swap over a target not
// marked read-only; the process number and OpenProcess for the processes.

#include <windows.h>

#include "core/foundation/file_sync.h"

namespace quorin::core::platform {
namespace {

// FlushFileBuffers needs write access; the share modes let other readers and
// writers of the file carry on while it is flushed.
bool FlushHandle(const std::filesystem::path& path, DWORD flags) {
    HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const BOOL flushed = ::FlushFileBuffers(handle);
    // closing after a failed flush must not hide that failure
    ::CloseHandle(handle);
    return flushed != FALSE;
}

}  // namespace

bool SyncFile(const std::filesystem::path& file) {
    if (file.empty()) return false;
    // A folder opened here would "flush" without being a file.
    const DWORD attributes = ::GetFileAttributesW(file.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return false;
    }
    return FlushHandle(file, FILE_ATTRIBUTE_NORMAL);
}

bool SyncDirectory(const std::filesystem::path& folder) {
    // Folders open only with backup semantics.
    return FlushHandle(folder.empty() ? std::filesystem::path(L".") : folder,
                       FILE_FLAG_BACKUP_SEMANTICS);
}

bool ReplaceDurably(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (from.empty() || to.empty()) return false;
    // A file marked read-only is the person's protection; not every system
    // that runs this side refuses to move over one, so it is asked here. (A
    // folder's read-only mark means something else, and the move refuses a
    // folder anyway.)
    const DWORD attributes = ::GetFileAttributesW(to.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return false;
    }
    // Write-through returns only once the move is on disk, which is what the
    // folder sync gives on Linux.
    return ::MoveFileExW(from.c_str(), to.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

bool TakePermissionsOf(const std::filesystem::path&, const std::filesystem::path&) { return true; }

std::uint32_t ThisProcessNumber() { return ::GetCurrentProcessId(); }

bool ProcessRuns(std::uint32_t process) {
    if (process == 0) return false;
    HANDLE handle = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process);
    // A process we may not look at still runs.
    if (handle == nullptr) return ::GetLastError() == ERROR_ACCESS_DENIED;
    const bool running = ::WaitForSingleObject(handle, 0) == WAIT_TIMEOUT;
    ::CloseHandle(handle);
    return running;
}

}  // namespace quorin::core::platform
