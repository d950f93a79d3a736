/*
 * Locks the file's byte range through a handle that the object keeps until Unlock or its
 * destructor closes it. The handle is stored only once the lock is granted, so a failed call
 * leaves the object unheld.
 */
#include <windows.h>

#include "core/platform/file_lock.h"
#include "core/platform/utf16_win32.h"

namespace {

std::string Named(const std::filesystem::path& file) {
    std::string out;
    if (!quorin::core::platform::Utf8FromWide(file.native(), out)) out = "?";
    return out;
}

}  // namespace

namespace quorin::core::platform {

bool ExclusiveFileLock::Lock(const std::filesystem::path& file, std::string& error) {
    Unlock();
    // Sharing is allowed so that a second holder can open the file and wait in LockFileEx instead
    // of failing here.
    HANDLE handle = ::CreateFileW(file.wstring().c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = "Não foi possível abrir a trava " + Named(file) + ".";
        return false;
    }
    OVERLAPPED whole{};
    if (!::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
        ::CloseHandle(handle);
        error = "Não foi possível travar " + Named(file) + ".";
        return false;
    }
    handle_ = reinterpret_cast<long long>(handle);
    return true;
}

void ExclusiveFileLock::Unlock() {
    if (handle_ == Closed) return;
    HANDLE handle = reinterpret_cast<HANDLE>(handle_);
    // The unlocked range must match the locked one exactly, so both calls start at offset zero.
    OVERLAPPED whole{};
    ::UnlockFileEx(handle, 0, MAXDWORD, MAXDWORD, &whole);
    ::CloseHandle(handle);
    handle_ = Closed;
}

}  // namespace quorin::core::platform
