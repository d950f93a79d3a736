#pragma once
// The operating-system half of ManagedProcess, one file per system.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quorin::core::platform::managed_os {

struct Spawned {
    std::int64_t process = 0;
    std::uint64_t pid = 0;
    int input = -1;
    int output = -1;
};

// Starts the child; false with one of the start failure sentences.
bool Spawn(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
           const std::filesystem::path& workingFolder, bool endWithParent, Spawned& out,
           std::string& error);
// Reads at most `capacity` bytes that are waiting; 0 when nothing waits or on failure.
std::size_t ReadWaiting(int output, char* buffer, std::size_t capacity);
// Whether the child ended; sets `code` then (UnknownExitCode when the system
// cannot tell it). The ended child is reaped.
bool PollEnded(std::int64_t process, std::int32_t& code);
// Ends the child's process group.
void Terminate(std::int64_t process);
// Writes every byte, blocking; false when that failed.
bool WriteAll(int input, const std::string& bytes);
void CloseChannel(int channel);
// Collects the end of a child nobody watches any more, so it leaves no zombie.
void ReapLater(std::int64_t process);
void PauseMilliseconds(int milliseconds);

}  // namespace quorin::core::platform::managed_os
