#pragma once
// An exclusive advisory lock held on a lock file for as long as the object
// lives. Processes and threads that lock the same file take turns, so two
// writers of one shared folder never interleave their replacements. The lock
// goes with the file handle: a crashed holder releases it.

#include <filesystem>
#include <string>

namespace quorin::core::platform {

class ExclusiveFileLock {
public:
    ExclusiveFileLock() = default;
    ExclusiveFileLock(const ExclusiveFileLock&) = delete;
    ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;
    ~ExclusiveFileLock() { Unlock(); }

    // Opens (creating, owner-only) the lock file and waits until this holder
    // has it alone. False with a Portuguese sentence naming the file.
    bool Lock(const std::filesystem::path& file, std::string& error);
    // Gives the lock up and closes the file; nothing when not held.
    void Unlock();
    bool Held() const { return handle_ != Closed; }

private:
    static constexpr long long Closed = -1;
    long long handle_ = Closed;  // a descriptor or a HANDLE value
};

}  // namespace quorin::core::platform
