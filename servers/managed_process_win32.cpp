// Windows side of managed child processes: CreateProcessW with the words
// quoted the way the child's splitter reads them back, two anonymous pipes
// of which only the child's ends are handed over (an explicit handle list,
// so no other inheritable handle of ours leaks into it), and, for a child that
// must end with us, the process's one kill-on-close job object, joined before
// the child runs its first instruction.
// Pipe handles travel in the int slots the POSIX side uses for descriptors:
// kernel handles carry only 32 significant bits, so the value survives the
// round trip; the process handle travels in the 64-bit slot.

#include <windows.h>

#include <system_error>

#include "core/foundation/path_text.h"
#include "core/platform/command_line.h"
#include "core/platform/utf16_win32.h"
#include "servers/managed_process.h"
#include "servers/managed_process_os.h"

namespace quorin::core::platform::managed_os {
namespace {

HANDLE Pipe(int channel) { return LongToHandle(channel); }

HANDLE Process(std::int64_t process) { return reinterpret_cast<HANDLE>(process); }

// The job every end-with-parent child joins: made on first use, never closed,
// so the system closes it, and ends its children, when this process ends.
HANDLE ParentJob() {
    static const HANDLE job = [] {
        HANDLE made = ::CreateJobObjectW(nullptr, nullptr);
        if (made == nullptr) return made;
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        ::SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        return made;
    }();
    return job;
}

void CloseAll(std::initializer_list<HANDLE> handles) {
    for (HANDLE h : handles)
        if (h != nullptr) ::CloseHandle(h);
}

}  // namespace

bool Spawn(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
           const std::filesystem::path& workingFolder, bool endWithParent, Spawned& out,
           std::string& error) {
    std::error_code ec;
    std::filesystem::path program = std::filesystem::absolute(executable, ec);
    if (ec) program = executable;
    // A zero byte or invalid UTF-8 has no exact UTF-16 form: the child would
    // get a word other than the one asked for.
    std::vector<std::u16string> words;
    words.reserve(arguments.size() + 1);
    words.emplace_back(program.native().begin(), program.native().end());
    for (const std::string& a : arguments) {
        std::wstring wide;
        if (!WideFromUtf8(a, wide)) {
            error = "o sistema nao comecou " + Utf8Of(executable);
            return false;
        }
        words.emplace_back(wide.begin(), wide.end());
    }
    const std::u16string joined = QuoteWindowsArguments(words);
    std::wstring line(joined.begin(), joined.end());

    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE inputRead = nullptr;
    HANDLE inputWrite = nullptr;
    HANDLE outputRead = nullptr;
    HANDLE outputWrite = nullptr;
    if (!::CreatePipe(&inputRead, &inputWrite, &inherit, 0)) {
        error = "os canais do processo nao abriram";
        return false;
    }
    if (!::CreatePipe(&outputRead, &outputWrite, &inherit, 0)) {
        CloseAll({inputRead, inputWrite});
        error = "os canais do processo nao abriram";
        return false;
    }
    ::SetHandleInformation(inputWrite, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(outputRead, HANDLE_FLAG_INHERIT, 0);

    HANDLE handed[2] = {inputRead, outputWrite};
    SIZE_T listSize = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
    std::vector<unsigned char> listBuffer(listSize);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listBuffer.data());
    if (listSize == 0 || !::InitializeProcThreadAttributeList(list, 1, 0, &listSize)) {
        CloseAll({inputRead, inputWrite, outputRead, outputWrite});
        error = "os canais do processo nao abriram";
        return false;
    }
    const bool listed = ::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                                    handed, sizeof handed, nullptr, nullptr);

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = inputRead;
    startup.StartupInfo.hStdOutput = outputWrite;
    startup.StartupInfo.hStdError = outputWrite;
    startup.lpAttributeList = list;
    const DWORD flags = CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT |
                        EXTENDED_STARTUPINFO_PRESENT | (endWithParent ? CREATE_SUSPENDED : 0);
    PROCESS_INFORMATION info{};
    // Without the handle list the child could inherit every inheritable
    // handle of ours, so that case counts as a failed start.
    const bool started =
        listed && ::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, flags,
                                   nullptr, workingFolder.empty() ? nullptr : workingFolder.c_str(),
                                   &startup.StartupInfo, &info);
    ::DeleteProcThreadAttributeList(list);
    CloseAll({inputRead, outputWrite});
    if (!started) {
        CloseAll({inputWrite, outputRead});
        error = "o sistema nao comecou " + Utf8Of(executable);
        return false;
    }
    if (endWithParent) {
        const HANDLE job = ParentJob();
        if (job == nullptr || !::AssignProcessToJobObject(job, info.hProcess)) {
            ::TerminateProcess(info.hProcess, 1);
            ::WaitForSingleObject(info.hProcess, 5000);
            CloseAll({info.hThread, info.hProcess, inputWrite, outputRead});
            error = "o processo nao pode ser ligado a este (job do Windows)";
            return false;
        }
        ::ResumeThread(info.hThread);
    }
    ::CloseHandle(info.hThread);
    out.process = reinterpret_cast<std::int64_t>(info.hProcess);
    out.pid = info.dwProcessId;
    out.input = HandleToLong(inputWrite);
    out.output = HandleToLong(outputRead);
    return true;
}

std::size_t ReadWaiting(int output, char* buffer, std::size_t capacity) {
    DWORD waiting = 0;
    if (!::PeekNamedPipe(Pipe(output), nullptr, 0, nullptr, &waiting, nullptr) || waiting == 0)
        return 0;
    const DWORD want = waiting < capacity ? waiting : static_cast<DWORD>(capacity);
    DWORD got = 0;
    if (!::ReadFile(Pipe(output), buffer, want, &got, nullptr)) return 0;
    return got;
}

bool PollEnded(std::int64_t process, std::int32_t& code) {
    const HANDLE h = Process(process);
    const DWORD waited = ::WaitForSingleObject(h, 0);
    if (waited == WAIT_TIMEOUT) return false;
    DWORD exit = 0;
    // A handle that cannot be waited on or asked has no exit code to tell:
    // that is an unknown end, not a clean one.
    if (waited == WAIT_OBJECT_0 && ::GetExitCodeProcess(h, &exit)) {
        code = static_cast<std::int32_t>(exit);
    } else {
        code = ManagedProcess::UnknownExitCode;
    }
    ::CloseHandle(h);
    return true;
}

void Terminate(std::int64_t process) { ::TerminateProcess(Process(process), 1); }

bool WriteAll(int input, const std::string& bytes) {
    if (input < 0) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::size_t left = bytes.size() - done;
        const DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        DWORD put = 0;
        if (!::WriteFile(Pipe(input), bytes.data() + done, chunk, &put, nullptr) || put == 0)
            return false;
        done += put;
    }
    return true;
}

void CloseChannel(int channel) {
    if (channel >= 0) ::CloseHandle(Pipe(channel));
}

// Nothing to collect on Windows: closing our handle is all that stays of the child.
void ReapLater(std::int64_t process) { ::CloseHandle(Process(process)); }

void PauseMilliseconds(int milliseconds) { ::Sleep(static_cast<DWORD>(milliseconds)); }

}  // namespace quorin::core::platform::managed_os

namespace quorin::core::platform {

bool ProcessAlive(std::uint64_t pid) {
    if (pid == 0 || pid > 0xffffffffULL) return false;
    const HANDLE h = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                                   static_cast<DWORD>(pid));
    // A process of another account that we may not open still runs.
    if (h == nullptr) return ::GetLastError() == ERROR_ACCESS_DENIED;
    const bool running = ::WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
    ::CloseHandle(h);
    return running;
}

bool KillProcess(std::uint64_t pid) {
    if (pid == 0) return false;
    if (pid > 0xffffffffULL) return true;
    const DWORD id = static_cast<DWORD>(pid);
    if (const HANDLE h = ::OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, id)) {
        ::TerminateProcess(h, 1);
        const bool ended = ::WaitForSingleObject(h, 5000) == WAIT_OBJECT_0;
        ::CloseHandle(h);
        return ended;
    }
    const HANDLE h = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
    // Refused access means a process is there that we could not end.
    if (h == nullptr) return ::GetLastError() != ERROR_ACCESS_DENIED;
    const bool ended = ::WaitForSingleObject(h, 0) == WAIT_OBJECT_0;
    ::CloseHandle(h);
    return ended;
}

}  // namespace quorin::core::platform
