#pragma once
// Reading the small files a person's folders hold for the programs (settings,
// recent lists, targets, profiles, manifests, notes) without ever waiting on
// one. Opening a FIFO for reading waits for a writer, a device may never end
// and a huge file read whole holds a window for seconds, so only a regular
// file is read, and only up to the size its kind names; anything else is
// refused and the caller goes on with its defaults. The file is judged again
// through the handle that reads it, so nothing put there between the check
// and the open slips through. Any thread.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quorin::core {

enum class FileReadState : int {
    Read = 0,     // the bytes were read
    Missing = 1,  // nothing stands at the path, or a folder on the way is missing
    NotRegular =
        2,         // a folder, a FIFO, a socket or a device stands there; never opened for reading
    TooLarge = 3,  // over the limit, also when it grew past it while being read
    Unreadable = 4,  // a regular file that could not be opened or read
};

struct FileRead {
    FileReadState state = FileReadState::Missing;
    std::string bytes;  // empty unless Read
    bool Ok() const { return state == FileReadState::Read; }
};

// The whole of `file` when it is a regular file of at most `limit` bytes.
FileRead ReadRegularFile(const std::filesystem::path& file, std::uint64_t limit);

// The same into `bytes` (emptied unless Read), for the large files read
// whole as bytes (models, images), so they are not copied once more after
// the read.
FileReadState ReadRegularFileBytes(const std::filesystem::path& file, std::uint64_t limit,
                                   std::vector<unsigned char>& bytes);

// The first `count` bytes (fewer when the file is shorter) of a regular file
// of any size: the head that tells a program's format.
FileRead ReadRegularFileHead(const std::filesystem::path& file, std::size_t count);

// What ReadRegularFile would answer about `file` now, without opening it:
// for telling a person afterwards why a file was passed over.
FileReadState InspectRegularFile(const std::filesystem::path& file, std::uint64_t limit);

// The size written for a person: "1 MiB", "256 KiB", "100 bytes".
std::string SizeLimitText(std::uint64_t bytes);

// Why `file` was not read, as one Portuguese sentence naming the file
// ("O launcher.settings não é um arquivo comum ..."); `why` follows the size
// refusal after a colon when given, and the cause of an Unreadable file
// (UnreadableCause) when there is one ("O mundo.scene não pôde ser lido: sem
// permissão de leitura."). Empty for Read and Missing: a missing file is no
// fault, the caller's defaults stand for it.
std::string FileReadRefusal(const std::filesystem::path& file, FileReadState state,
                            std::uint64_t limit, std::string_view why = {});

// Why `file` (a file or a folder) that a read found Unreadable cannot be read
// now, as words a person can act on: "sem permissão de leitura" when this
// user may not read it or reach it (on Windows also when another program
// holds it open for itself); empty for any other cause. It looks at the file
// again, so it is only for telling a person after a refused read.
std::string UnreadableCause(const std::filesystem::path& file);

}  // namespace quorin::core
