// Pipe names on Windows: "\\.\pipe\" and the name. The pipe itself carries the
// access list that keeps other users out; the client checks who made it.

#include "authoring/local_pipe_win32.h"

// clang-format off
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
// clang-format on

#include <vector>

#include "authoring/local_pipe.h"
#include "core/platform/user_sid_win32.h"
#include "core/platform/utf16_win32.h"

namespace quorin::core {

std::filesystem::path PipePath(const std::string& name, std::string& error) {
    std::wstring wide;
    // The system takes up to 256 characters after the prefix; a backslash
    // would make the name a path of its own.
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of("\\/") != std::string::npos || !platform::WideFromUtf8(name, wide) ||
        wide.size() > 256) {
        error = "o nome de pipe \"" + name + "\" nao e valido.";
        return {};
    }
    return std::filesystem::path(L"\\\\.\\pipe\\" + wide);
}

namespace pipe_win32 {

std::wstring CurrentUserSidText() {
    std::vector<unsigned char> sid = platform::CurrentUserSid();
    if (sid.empty()) return {};
    LPWSTR text = nullptr;
    if (!::ConvertSidToStringSidW(sid.data(), &text)) return {};
    std::wstring out(text);
    ::LocalFree(text);
    return out;
}

bool PipeOwnerTrusted(HANDLE pipe) {
    // The process that serves the pipe must run as us or as the system. The
    // pipe object's own owner is not asked: Wine leaves it empty.
    ULONG server = 0;
    if (!::GetNamedPipeServerProcessId(pipe, &server)) return false;
    const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, server);
    if (process == nullptr) return false;
    HANDLE token = nullptr;
    const bool opened = ::OpenProcessToken(process, TOKEN_QUERY, &token);
    ::CloseHandle(process);
    if (!opened) return false;
    std::vector<unsigned char> owner = platform::TokenUserSid(token);
    ::CloseHandle(token);
    if (owner.empty()) return false;
    std::vector<unsigned char> me = platform::CurrentUserSid();
    return ::IsWellKnownSid(owner.data(), WinLocalSystemSid) ||
           (!me.empty() && ::EqualSid(owner.data(), me.data()));
}

}  // namespace pipe_win32
}  // namespace quorin::core
