// quorin_studio as a Windows program (under Wine in CI): a capture exits 0
// with its picture and its report lines, an output that cannot be written
// exits 3, and an option error exits 1.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

// Last: its GDI names (Rectangle) would shadow the engine's types above.
#include <windows.h>

namespace fs = std::filesystem;

namespace {

// Runs the program in `folder` with its output in `output`; the exit code, or
// -1 after `seconds` (then the program is ended).
int RunStudio(const std::vector<std::wstring>& args, const fs::path& folder, const fs::path& output,
              DWORD seconds) {
    std::wstring line = L"\"" + fs::path(QUORIN_STUDIO).wstring() + L"\"";
    for (const std::wstring& a : args) line += L" \"" + a + L"\"";
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE file = ::CreateFileW(output.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = file;
    startup.hStdError = file;
    PROCESS_INFORMATION info{};
    const bool started = ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                          folder.wstring().c_str(), &startup, &info) != 0;
    ::CloseHandle(file);
    if (!started) return -2;
    DWORD code = static_cast<DWORD>(-1);
    if (::WaitForSingleObject(info.hProcess, seconds * 1000) != WAIT_OBJECT_0) {
        ::TerminateProcess(info.hProcess, 99);
        ::WaitForSingleObject(info.hProcess, INFINITE);
    } else {
        ::GetExitCodeProcess(info.hProcess, &code);
    }
    ::CloseHandle(info.hThread);
    ::CloseHandle(info.hProcess);
    return static_cast<int>(code);
}

TEST(StudioWindows, CaptureAndItsFailures) {
    quorin::test::TempDir dir;
    const fs::path project = dir.Path() / "Projeto";
    fs::create_directories(project / "maps");
    fs::create_directories(project / "assets");
    const fs::path out = dir.Path() / "saida.txt";
    ASSERT_EQ(RunStudio({L"--editor-capture", L"--output", L"captura.png"}, project, out, 300), 0)
        << quorin::test::ReadFileBytes(out);
    const std::string lines = quorin::test::ReadFileBytes(out);
    EXPECT_NE(lines.find("WORKSPACE 1440x900 scale=1"), std::string::npos) << lines;
    EXPECT_NE(lines.find(" PASS"), std::string::npos) << lines;
    EXPECT_TRUE(fs::exists(project / "captura.png"));
    EXPECT_EQ(RunStudio({L"--editor-capture", L"--output", L"nao\\existe\\captura.png"}, project,
                        out, 300),
              3)
        << quorin::test::ReadFileBytes(out);
    EXPECT_EQ(RunStudio({L"--width", L"largo"}, project, out, 60), 1);
}

}  // namespace
