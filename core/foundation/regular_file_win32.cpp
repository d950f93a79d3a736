// Windows side of the regular-file read: the attributes first (a folder opens
// only with backup semantics, and is no file), then CreateFileW, whose handle
// must be a disk file (GetFileType: a pipe or a console answers otherwise)
// of no more than the limit before a byte is read.

#include <windows.h>

#include <algorithm>
#include <limits>

#include "core/foundation/regular_file.h"

namespace quorin::core {
namespace {

FileReadState StateOfMissingOr(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
                   error == ERROR_INVALID_NAME || error == ERROR_BAD_NETPATH
               ? FileReadState::Missing
               : FileReadState::Unreadable;
}

FileReadState JudgeAttributes(DWORD attributes) {
    if (attributes == INVALID_FILE_ATTRIBUTES) return StateOfMissingOr(::GetLastError());
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return FileReadState::NotRegular;
    return FileReadState::Read;
}

FileReadState JudgeHandle(HANDLE handle, std::uint64_t limit, bool whole, std::uint64_t& size) {
    if (::GetFileType(handle) != FILE_TYPE_DISK) return FileReadState::NotRegular;
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(handle, &information)) return FileReadState::Unreadable;
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return FileReadState::NotRegular;
    size = (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
    if (whole && size > limit) return FileReadState::TooLarge;
    return FileReadState::Read;
}

// `Bytes` is the caller's container (text or bytes); it is filled only on Read.
template <typename Bytes>
FileReadState TakeRegularFile(const std::filesystem::path& file, std::uint64_t limit, bool whole,
                              Bytes& taken) {
    if (file.empty()) return FileReadState::Missing;
    FileReadState state = JudgeAttributes(::GetFileAttributesW(file.c_str()));
    if (state != FileReadState::Read) return state;
    // The share modes let other programs go on writing, renaming or removing
    // the file while it is read, as a plain read on Linux does.
    HANDLE handle = ::CreateFileW(file.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return StateOfMissingOr(::GetLastError());
    }
    std::uint64_t size = 0;
    state = JudgeHandle(handle, limit, whole, size);
    if (state != FileReadState::Read) {
        ::CloseHandle(handle);
        return state;
    }
    // One byte past a whole file's limit tells a file that grew while read.
    constexpr std::uint64_t kMost = std::numeric_limits<std::size_t>::max() - 1;
    const std::uint64_t want = std::min<std::uint64_t>(whole ? limit + 1 : limit, kMost);
    Bytes bytes;
    bytes.reserve(static_cast<std::size_t>(std::min(size, want)));
    char buffer[65536];
    while (bytes.size() < want) {
        const DWORD ask =
            static_cast<DWORD>(std::min<std::uint64_t>(sizeof buffer, want - bytes.size()));
        DWORD got = 0;
        if (!::ReadFile(handle, buffer, ask, &got, nullptr)) {
            ::CloseHandle(handle);
            return FileReadState::Unreadable;
        }
        if (got == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    ::CloseHandle(handle);
    if (whole && bytes.size() > limit) {
        return FileReadState::TooLarge;
    }
    taken = std::move(bytes);
    return state;
}

}  // namespace

FileRead ReadRegularFile(const std::filesystem::path& file, std::uint64_t limit) {
    FileRead read;
    read.state = TakeRegularFile(file, limit, true, read.bytes);
    return read;
}

FileReadState ReadRegularFileBytes(const std::filesystem::path& file, std::uint64_t limit,
                                   std::vector<unsigned char>& bytes) {
    bytes.clear();
    return TakeRegularFile(file, limit, true, bytes);
}

FileRead ReadRegularFileHead(const std::filesystem::path& file, std::size_t count) {
    FileRead read;
    read.state = TakeRegularFile(file, count, false, read.bytes);
    return read;
}

FileReadState InspectRegularFile(const std::filesystem::path& file, std::uint64_t limit) {
    if (file.empty()) return FileReadState::Missing;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data))
        return StateOfMissingOr(::GetLastError());
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return FileReadState::NotRegular;
    const std::uint64_t size =
        (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return size > limit ? FileReadState::TooLarge : FileReadState::Read;
}

std::string UnreadableCause(const std::filesystem::path& file) {
    if (file.empty()) return {};
    const DWORD attributes = ::GetFileAttributesW(file.c_str());
    const bool folder =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // A folder opens only with backup semantics, and is read by listing it.
    HANDLE handle = ::CreateFileW(file.c_str(), folder ? FILE_LIST_DIRECTORY : GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, folder ? FILE_FLAG_BACKUP_SEMANTICS : 0, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        ::CloseHandle(handle);
        return {};
    }
    switch (::GetLastError()) {
        case ERROR_ACCESS_DENIED:
            return "sem permissão de leitura";
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return "outro programa o mantém aberto com exclusividade";
        default:
            return {};
    }
}

}  // namespace quorin::core
