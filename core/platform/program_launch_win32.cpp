// Windows side of program launch: CreateProcessW with one UTF-16 command line
// quoted so that the child's splitter gives every word back unchanged, no
// handles inherited besides the ones a helper run is given on purpose, and a
// new process group so console control events aimed at us miss the child.
// A helper whose output we read runs inside a job object that ends it when
// we end, so it can never outlive the caller that waits for it.

#include <windows.h>

#include <system_error>

#include "core/platform/command_line.h"
#include "core/platform/program_launch.h"
#include "core/platform/utf16_win32.h"

namespace quorin::core {
namespace {

bool ToWide(const std::string& text, std::u16string& out) {
    std::wstring wide;
    if (!platform::WideFromUtf8(text, wide)) return false;
    out.assign(wide.begin(), wide.end());
    return true;
}

// The whole command line: the program, then the words; false when a word
// cannot travel (a zero byte would cut it short, invalid UTF-8 would change it).
bool CommandLine(const std::wstring& program, const std::vector<std::string>& arguments,
                 std::wstring& line) {
    std::vector<std::u16string> words;
    words.reserve(arguments.size() + 1);
    words.emplace_back(program.begin(), program.end());
    for (const std::string& a : arguments) {
        std::u16string word;
        if (!ToWide(a, word)) return false;
        words.push_back(std::move(word));
    }
    const std::u16string joined = QuoteWindowsArguments(words);
    line.assign(joined.begin(), joined.end());
    return true;
}

// A job that ends every process in it once its last handle closes.
HANDLE KillOnCloseJob() {
    HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
    if (job == nullptr) return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits,
                                   sizeof limits)) {
        ::CloseHandle(job);
        return nullptr;
    }
    return job;
}

HANDLE NullDevice(DWORD access) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return ::CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                         OPEN_EXISTING, 0, nullptr);
}

// The program file as CreateProcessW must be given it: a name without a
// folder is looked up as the system looks up commands (with ".exe" added).
std::wstring Resolve(const std::wstring& name) {
    if (name.find_first_of(L"\\/:") != std::wstring::npos) return name;
    wchar_t found[32768];
    const DWORD n = ::SearchPathW(nullptr, name.c_str(), L".exe", 32768, found, nullptr);
    if (n == 0 || n >= 32768) return name;
    return std::wstring(found, n);
}

}  // namespace

bool LaunchProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                   const std::filesystem::path& workingFolder) {
    const std::filesystem::path file = ProgramFile(program);
    std::wstring line;
    if (file.empty() || !CommandLine(file.native(), arguments, line)) return false;
    std::filesystem::path folder = workingFolder.empty() ? file.parent_path() : workingFolder;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE,
                          CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT, nullptr,
                          folder.empty() ? nullptr : folder.c_str(), &startup, &info)) {
        return false;
    }
    // Not tracked: closing both handles is all it takes for nothing of the
    // child to stay behind with us.
    ::CloseHandle(info.hThread);
    ::CloseHandle(info.hProcess);
    return true;
}

ProgramRun RunProgram(const std::string& name, const std::vector<std::string>& arguments,
                      std::size_t outputLimit) {
    ProgramRun run;
    std::wstring wideName;
    if (name.empty() || !platform::WideFromUtf8(name, wideName)) {
        run.error = ERROR_FILE_NOT_FOUND;
        return run;
    }
    const std::wstring file = Resolve(wideName);
    std::wstring line;
    if (!CommandLine(file, arguments, line)) {
        run.error = ERROR_INVALID_PARAMETER;
        return run;
    }
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
        run.error = static_cast<int>(::GetLastError());
        return run;
    }
    ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    HANDLE input = NullDevice(GENERIC_READ);
    HANDLE errors = NullDevice(GENERIC_WRITE);
    HANDLE job = KillOnCloseJob();

    // Only the three standard handles are handed over, whatever else of ours
    // happens to be inheritable at that moment.
    HANDLE handed[3] = {input, writeEnd, errors};
    SIZE_T listSize = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
    std::vector<unsigned char> listBuffer(listSize);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listBuffer.data());
    const bool haveList = listSize > 0 &&
                          ::InitializeProcThreadAttributeList(list, 1, 0, &listSize) &&
                          ::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                                      handed, sizeof handed, nullptr, nullptr);

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input;
    startup.StartupInfo.hStdOutput = writeEnd;
    startup.StartupInfo.hStdError = errors;
    startup.lpAttributeList = haveList ? list : nullptr;
    PROCESS_INFORMATION info{};
    const DWORD flags = CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW |
                        CREATE_SUSPENDED | (haveList ? EXTENDED_STARTUPINFO_PRESENT : 0);
    const bool started = input != INVALID_HANDLE_VALUE && errors != INVALID_HANDLE_VALUE &&
                         ::CreateProcessW(file.c_str(), line.data(), nullptr, nullptr, TRUE, flags,
                                          nullptr, nullptr, &startup.StartupInfo, &info);
    if (!started) run.error = static_cast<int>(::GetLastError());
    if (haveList) ::DeleteProcThreadAttributeList(list);
    ::CloseHandle(writeEnd);
    if (input != INVALID_HANDLE_VALUE) ::CloseHandle(input);
    if (errors != INVALID_HANDLE_VALUE) ::CloseHandle(errors);
    if (!started) {
        ::CloseHandle(readEnd);
        if (job) ::CloseHandle(job);
        return run;
    }
    // Placed in the job before it runs a single instruction, so nothing it
    // starts escapes the job either.
    if (job) ::AssignProcessToJobObject(job, info.hProcess);
    ::ResumeThread(info.hThread);
    ::CloseHandle(info.hThread);
    run.started = true;

    char buffer[4096];
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(readEnd, buffer, sizeof buffer, &n, nullptr) || n == 0) break;
        const std::size_t room = outputLimit - run.output.size();
        if (n > room) {
            run.output.append(buffer, room);
            run.outputCut = true;
            // Keep draining so the program is not stopped by a full pipe.
            continue;
        }
        run.output.append(buffer, n);
    }
    ::CloseHandle(readEnd);
    ::WaitForSingleObject(info.hProcess, INFINITE);
    DWORD code = 0;
    if (::GetExitCodeProcess(info.hProcess, &code)) run.exitCode = static_cast<int>(code);
    ::CloseHandle(info.hProcess);
    if (job) ::CloseHandle(job);
    return run;
}

}  // namespace quorin::core

namespace quorin::core::platform {

int StartProcess(const ProcessStart& start, int& error) {
    error = 0;
    std::wstring line;
    if (start.program.empty() || !CommandLine(start.program.native(), start.arguments, line)) {
        error = ERROR_INVALID_PARAMETER;
        return 0;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    const DWORD flags = CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT |
                        (start.silent ? CREATE_NO_WINDOW : 0);
    if (!::CreateProcessW(
            start.program.c_str(), line.data(), nullptr, nullptr, FALSE, flags, nullptr,
            start.workingFolder.empty() ? nullptr : start.workingFolder.c_str(), &startup, &info)) {
        error = static_cast<int>(::GetLastError());
        return 0;
    }
    ::CloseHandle(info.hThread);
    ::CloseHandle(info.hProcess);
    return static_cast<int>(info.dwProcessId);
}

}  // namespace quorin::core::platform
