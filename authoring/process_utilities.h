#pragma once
// Process and file-system services of the editor bridge and the MCP server:
// liveness of a process id, random hexadecimal text for tokens and ids, short
// sleeps, and the owner-only folders and files that hold session tokens and
// local sockets. Everything runs on the caller's thread and keeps no state.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/foundation/durable_write.h"

namespace quorin::core {

// True while a process with that id runs (also when it exists but belongs to
// someone we may not inspect). A finished process not yet reaped reads as ended.
bool ProcessAlive(std::uint32_t pid);

std::uint32_t CurrentProcessId();

// Lower-case hexadecimal text of max(count, 1) bytes from the system's
// cryptographic source, two digits per byte. Empty when the source fails:
// a guessable token is no token, so callers must treat empty as a failure.
std::string RandomHex(int count);

// Suspends the calling thread; a negative value only yields the time slice.
void SleepMilliseconds(int milliseconds);

// Waits at most `milliseconds` until one of the handles has something to read
// (or has closed); returns at once when one already has. Negative handles are
// skipped; with none it simply sleeps. A loop that would sleep between polls
// uses it to wake as soon as there is work.
void WaitForInput(const std::vector<int>& handles, int milliseconds);

// The private folder for sockets and scratch files: "$XDG_RUNTIME_DIR/quorin"
// when that variable is set, else "/tmp/quorin-<uid>". Created 0700 when
// missing; refused (empty path and a sentence in `error`) when it exists with
// another owner, wider rights or as something other than a folder.
std::filesystem::path PrivateRuntimeFolder(std::string& error);

// Makes `folder` (and missing parents) exist; the folders it creates get mode
// 0700. With `strict`, an existing `folder` must be a folder of ours with no
// rights for others, else false with a sentence in `error`.
bool EnsurePrivateFolder(const std::filesystem::path& folder, bool strict, std::string& error);

// True when `path` is a folder owned by us with no rights for group or others.
bool IsOwnerOnlyFolder(const std::filesystem::path& path);

// The durable write for files that hold secrets: the file is born with mode
// 0600 (never widened afterwards), flushed, renamed over `target` and the
// folder synced. The folder must be owner-only; the folders it creates are.
// Codes and messages as WriteFileDurably's; the previous file survives a failure.
WriteResult WriteOwnerOnlyFile(const std::filesystem::path& target, std::string_view content);

// Test hook: the next RandomHex fails as if the system source had failed.
void InjectRandomFailure();

}  // namespace quorin::core
