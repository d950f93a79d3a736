#pragma once
// The one way every program saves a file: the content goes to a temporary
// file of its own beside the target, is flushed to disk and then renamed over
// the target, so a crash leaves either the old file or the new one, never a
// mixture, and two programs saving one file at once never share a temporary.
// A target its user may not write is left as it is (code 4); a replaced one
// keeps its permission bits.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

namespace quorin::core {

enum class FileEncoding : int {
    Binary = 0,  // bytes reach the file unchanged
    Text = 1,    // every line feed is written as CR LF
};

// 0 success; 2 the target's folder could not be created; 3 the temporary file
// could not be written or flushed, or the folder did not confirm the rename;
// 4 the target could not be replaced; 5 the caller's writer refused.
struct WriteResult {
    int code = 0;
    std::string path;     // whole target path as UTF-8, empty on success
    std::string message;  // one Portuguese sentence, empty on success
};

// Steps at which a fault test can make the next write fail; 0 is none.
enum class WriteStep : int {
    None = 0,
    CreateFolder = 1,
    OpenTemporary = 2,
    WriteContent = 3,
    SyncContent = 4,
    ReplaceTarget = 5,
};

// Receives the temporary file's stream and an empty error text; writes the
// whole content and returns true, or returns false with an optional sentence.
using DurableWriter = std::function<bool(std::ostream& out, std::string& error)>;

WriteResult WriteFileDurably(const std::filesystem::path& target, const DurableWriter& writer,
                             FileEncoding encoding);
WriteResult WriteFileDurably(const std::filesystem::path& target, std::string_view content,
                             FileEncoding encoding);

// Binary write reduced to a bool; on failure the message goes to `error`.
bool WriteFileReplacing(const std::filesystem::path& target, std::string_view content,
                        std::string& error);

// A write's temporary file is named after its target: the target's whole
// name, ".", the writing process's number and ".tmp" ("mapa.scene.4242.tmp").
// A second write of the same target that the process starts while the first
// runs puts "-" and a count from 2 after the number ("mapa.scene.4242-2.tmp").
// Earlier versions wrote the target's name followed by ".tmp" alone.
struct DurableTemporaryName {
    std::string target;         // the target's file name, UTF-8
    std::uint32_t process = 0;  // the process that wrote it
};

// Reads a file name (UTF-8) as a temporary in the numbered form above; false
// for any other name, the bare "<target>.tmp" included.
bool ReadDurableTemporaryName(std::string_view name, DurableTemporaryName& out);

// Arms a one-shot failure at `step` for the next write that reaches it (fault tests).
void InjectWriteFailure(WriteStep step);

}  // namespace quorin::core
