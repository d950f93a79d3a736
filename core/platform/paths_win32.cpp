// Windows side of the path helpers. File names are UTF-16 here and narrow text
// is UTF-8, so the narrow form is a conversion that must be exact both ways.

#include <windows.h>

#include <system_error>

#include "core/platform/paths.h"
#include "core/platform/utf16_win32.h"

namespace quorin::core::platform {

std::string NarrowPath(const std::filesystem::path& path) {
    std::string narrow;
    if (!Utf8FromWide(path.native(), narrow)) return std::string();
    return narrow;
}

std::filesystem::path WidePath(std::string_view narrow) {
    std::wstring wide;
    if (narrow.empty() || !WideFromUtf8(narrow, wide)) return std::filesystem::path();
    return std::filesystem::path(std::move(wide));
}

std::filesystem::path ExecutablePath() {
    // Long paths go past MAX_PATH; the call says so by filling the buffer.
    std::wstring buffer(32768, L'\0');
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0 || n >= buffer.size()) return std::filesystem::path();
    buffer.resize(n);
    return std::filesystem::path(std::move(buffer));
}

bool PrivateTempFolder(std::filesystem::path& folder, std::string& error) {
    std::error_code failure;
    const std::filesystem::path base = std::filesystem::temp_directory_path(failure);
    folder = (failure ? std::filesystem::path(".") : base) / "quorin";
    if (failure) {
        error = "Não foi possível achar a pasta temporária do usuário.";
        return false;
    }
    std::filesystem::create_directories(folder, failure);
    if (!std::filesystem::is_directory(folder, failure)) {
        const std::u8string text = folder.u8string();
        error = "Não foi possível criar a pasta temporária " +
                std::string(text.begin(), text.end()) + ".";
        return false;
    }
    return true;
}

std::uint32_t ProcessId() { return static_cast<std::uint32_t>(::GetCurrentProcessId()); }

bool ProcessRunning(std::uint32_t pid) {
    if (pid == 0) return false;
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    // Denied: it runs, under an account we may not look into.
    if (process == nullptr) return ::GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    const bool running = ::GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    ::CloseHandle(process);
    return running;
}

std::int64_t SystemStartSeconds() {
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    const std::uint64_t ticks =
        (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    // 100 ns ticks since 1601; 11644473600 s lie between 1601 and 1970.
    const std::int64_t seconds = static_cast<std::int64_t>(ticks / 10000000ull) - 11644473600ll;
    return seconds - static_cast<std::int64_t>(::GetTickCount64() / 1000ull);
}

}  // namespace quorin::core::platform

namespace quorin::core {

bool PathExists(const std::string& narrow) {
    const std::filesystem::path wide = platform::WidePath(narrow);
    if (wide.empty()) return false;
    return ::GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace quorin::core
