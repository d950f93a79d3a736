#pragma once
// Small files that hold secrets (administration credentials) and that only the
// user running the program may open. A new secret is written under a staging
// name with its final rights from the first byte, flushed and then renamed over
// the old one, so the secret never exists on disk with wider access and a
// reader sees either the old complete secret or the new complete one.

#include <filesystem>
#include <string>
#include <string_view>

namespace quorin::core::platform {

// True when only the current user may open the file: it belongs to us and gives
// no rights to the group or to others. Otherwise false with a sentence naming
// who else has access in `error`.
bool IsOwnerOnly(const std::filesystem::path& path, std::string& error);

// The step at which WriteFreshPrivateFile stopped, so each caller can word the
// failure in its own terms.
enum class FreshFileWrite { Written, NotCreated, NotWritten };

// Makes `path` anew as an owner-only file (a leftover under that name is
// removed first; links are not followed), writes `bytes` whole, flushes them
// to disk and closes the file. When the write, flush or close fails the
// partial file is removed again.
FreshFileWrite WriteFreshPrivateFile(const std::filesystem::path& path, std::string_view bytes);

// Writes `bytes` unchanged to `path` as an owner-only file through the staging
// file `path` + ".novo", creating missing folders. Without `replace` an
// existing `path` is refused. False with "<path>: <reason>" in `error`; the old
// file is then untouched and no staging file is left.
bool WriteOwnerOnlyFile(const std::filesystem::path& path, const std::string& bytes, bool replace,
                        std::string& error);

}  // namespace quorin::core::platform
