// Windows side of the runtime child: CreateProcessW with the executable as
// application name and the quoted command line, the process handle kept to
// watch and wait for it, and a close request posted to its top-level windows.
// The handle is kept in the int slot the POSIX side uses for its pidfd: kernel
// handles carry only 32 significant bits, so the value survives the round trip.

#include <windows.h>

#include <system_error>

#include "core/platform/command_line.h"
#include "core/platform/play_process.h"
#include "core/platform/program_launch.h"
#include "core/platform/utf16_win32.h"

namespace quorin::core {
namespace {

HANDLE AsHandle(int value) { return LongToHandle(value); }

BOOL CALLBACK CloseWindowOf(HWND window, LPARAM target) {
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    if (owner == static_cast<DWORD>(target)) ::PostMessageW(window, WM_CLOSE, 0, 0);
    return TRUE;
}

void AskToClose(std::uint32_t processId) {
    ::EnumWindows(&CloseWindowOf, static_cast<LPARAM>(processId));
}

}  // namespace

PlayProcess::~PlayProcess() {
    if (Running()) AskToClose(processId);
    if (handle_ != -1) ::CloseHandle(AsHandle(handle_));
}

void PlayProcess::Forget() {
    if (handle_ != -1) ::CloseHandle(AsHandle(handle_));
    handle_ = -1;
    processId = 0;
}

bool PlayProcess::Start(const std::filesystem::path& executable,
                        const std::vector<std::string>& arguments, std::string& message,
                        bool hidden) {
    const std::filesystem::path file = StartableProgram(executable, message);
    if (file.empty()) return false;
    exitCode = -1;
    std::vector<std::u16string> words;
    words.emplace_back(file.native().begin(), file.native().end());
    for (const std::string& a : arguments) {
        std::wstring wide;
        // A zero byte or invalid UTF-8 would reach the game as another word.
        if (!platform::WideFromUtf8(a, wide)) {
            message = "Não foi possível abrir o jogo (erro " +
                      std::to_string(ERROR_INVALID_PARAMETER) + ").";
            return false;
        }
        words.emplace_back(wide.begin(), wide.end());
    }
    const std::u16string joined = QuoteWindowsArguments(words);
    std::wstring line(joined.begin(), joined.end());

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    DWORD flags = CREATE_UNICODE_ENVIRONMENT;
    if (hidden) {
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_HIDE;
        flags |= CREATE_NO_WINDOW;
    }
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(file.c_str(), line.data(), nullptr, nullptr, FALSE, flags, nullptr,
                          nullptr, &startup, &info)) {
        message = "Não foi possível abrir o jogo (erro " + std::to_string(::GetLastError()) + ").";
        return false;
    }
    ::CloseHandle(info.hThread);
    handle_ = HandleToLong(info.hProcess);
    processId = info.dwProcessId;
    return true;
}

bool PlayProcess::Running() {
    if (processId == 0 || handle_ == -1) return false;
    const HANDLE process = AsHandle(handle_);
    if (::WaitForSingleObject(process, 0) == WAIT_TIMEOUT) return true;
    DWORD code = 0;
    if (::GetExitCodeProcess(process, &code) && code != STILL_ACTIVE)
        exitCode = static_cast<std::int32_t>(code);
    Forget();
    return false;
}

bool PlayProcess::Wait(std::int32_t milliseconds) {
    if (processId == 0) return true;
    ::WaitForSingleObject(AsHandle(handle_),
                          milliseconds < 0 ? INFINITE : static_cast<DWORD>(milliseconds));
    return !Running();
}

void PlayProcess::Stop() {
    if (Running()) AskToClose(processId);
}

void PlayProcess::Kill() {
    if (!Running()) return;
    ::TerminateProcess(AsHandle(handle_), 1);
    Wait(-1);
}

}  // namespace quorin::core
