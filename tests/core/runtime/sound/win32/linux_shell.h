// Runs a shell command of the Linux side from a test program running under
// Wine. The sound fixtures are made by Linux programs (sox, flac, lame,
// oggenc), which Wine starts by their Unix path like any other program. The
// command's Windows paths on the Z: drive, Wine's view of the Unix root,
// become Unix paths. Wine reports no exit code of a Linux child and may let
// the wait end before the child does, so the command runs from a script that
// writes its status into a file last, and that file is awaited.
#pragma once

#include <windows.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace quorin::test {

inline std::string UnixPathsOf(std::string text) {
    for (std::size_t at; (at = text.find("Z:\\")) != std::string::npos;) text.replace(at, 3, "/");
    for (char& c : text)
        if (c == '\\') c = '/';
    return text;
}

inline bool LinuxShell(const std::string& command) {
    static std::atomic<unsigned> counter{0};
    const std::filesystem::path folder = std::filesystem::current_path() / "test-tmp";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const std::string stem = "linux-shell-" + std::to_string(::GetCurrentProcessId()) + "-" +
                             std::to_string(counter.fetch_add(1));
    const std::filesystem::path script = folder / (stem + ".sh");
    const std::filesystem::path status = folder / (stem + ".status");
    const std::string unixStatus = UnixPathsOf(status.string());
    {
        std::ofstream out(script, std::ios::binary);
        out << "(" << UnixPathsOf(command) << ") >/dev/null 2>&1\n"
            << "echo $? >'" << unixStatus << ".part' && mv '" << unixStatus << ".part' '"
            << unixStatus << "'\n";
        if (!out) return false;
    }
    std::wstring line = L"sh \"";
    for (char c : UnixPathsOf(script.string())) line += static_cast<wchar_t>(c);
    line += L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (::CreateProcessW(L"Z:\\bin\\sh", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                         &startup, &process) == FALSE)
        return false;
    ::WaitForSingleObject(process.hProcess, 60000);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    std::string code;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists(status) && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream(status) >> code;
    std::filesystem::remove(script, ignored);
    std::filesystem::remove(status, ignored);
    return code == "0";
}

}  // namespace quorin::test
