// quorin_asset_studio as a Windows program (under Wine in CI): captures on
// OpenGL and on Direct3D 12 exit 0 with their picture, an output that cannot
// be written exits 3, and a started studio closed through its window exits 0.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/asset_studio/studio_fixtures.h"

// Last: its GDI names (Rectangle) would shadow the engine's types above.
#include <windows.h>

namespace fs = std::filesystem;

namespace {

struct Started {
    PROCESS_INFORMATION info{};
    bool ok = false;
};

Started Start(const std::vector<std::wstring>& args, const fs::path& folder) {
    std::wstring line = L"\"" + fs::path(QUORIN_ASSET_STUDIO).wstring() + L"\"";
    for (const std::wstring& a : args) line += L" \"" + a + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    Started s;
    s.ok = ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            folder.wstring().c_str(), &startup, &s.info) != 0;
    return s;
}

// The exit code, or -1 after `seconds` (then the program is ended).
int Wait(Started& s, DWORD seconds) {
    DWORD code = static_cast<DWORD>(-1);
    if (::WaitForSingleObject(s.info.hProcess, seconds * 1000) != WAIT_OBJECT_0) {
        ::TerminateProcess(s.info.hProcess, 99);
        ::WaitForSingleObject(s.info.hProcess, INFINITE);
    } else {
        ::GetExitCodeProcess(s.info.hProcess, &code);
    }
    ::CloseHandle(s.info.hThread);
    ::CloseHandle(s.info.hProcess);
    return static_cast<int>(code);
}

struct Found {
    DWORD pid;
    HWND window;
};

BOOL CALLBACK FindStudio(HWND window, LPARAM param) {
    auto* found = reinterpret_cast<Found*>(param);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(window, &pid);
    wchar_t title[128] = {};
    ::GetWindowTextW(window, title, 128);
    if (pid == found->pid && std::wstring(title) == L"QUORIN Engine | Editor de assets" &&
        ::IsWindowVisible(window)) {
        found->window = window;
        return FALSE;
    }
    return TRUE;
}

class AssetStudioWindows : public ::testing::Test {
protected:
    quorin::test::TempDir dir;
    fs::path project;
    void SetUp() override { project = quorin::test::MakeProject(dir.Path() / "Projeto"); }
};

TEST_F(AssetStudioWindows, CapturesOnBothInterfacesAndTheirFailure) {
    const fs::path box = quorin::test::WriteBox(dir.Path() / "fontes", "caixa");
    for (const wchar_t* api : {L"gl", L"dx12"}) {
        const fs::path picture = dir.Path() / (std::wstring(L"captura-") + api + L".png");
        Started s = Start({L"--api", api, L"--assets-capture", L"--width", L"800", L"--height",
                           L"500", L"--source", box.wstring(), L"--output", picture.wstring()},
                          project);
        ASSERT_TRUE(s.ok);
        EXPECT_EQ(Wait(s, 240), 0) << fs::path(api).string();
        EXPECT_TRUE(fs::exists(picture)) << fs::path(api).string();
    }
    quorin::test::WriteFileBytes(dir.Path() / "arquivo", "não é pasta");
    Started s = Start({L"--assets-capture", L"--capture-frame", L"1", L"--output",
                       (dir.Path() / "arquivo" / "x.png").wstring()},
                      project);
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(Wait(s, 240), 3);
}

TEST_F(AssetStudioWindows, AStartedStudioClosesThroughItsWindow) {
    Started s = Start({}, project);
    ASSERT_TRUE(s.ok);
    Found found{s.info.dwProcessId, nullptr};
    // The splash carries the same title: wait until the studio's window has
    // grown past the splash's size before closing it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < end) {
        found.window = nullptr;
        ::EnumWindows(FindStudio, reinterpret_cast<LPARAM>(&found));
        RECT r{};
        if (found.window != nullptr && ::GetClientRect(found.window, &r) && r.right > 700) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_NE(found.window, nullptr);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ::PostMessageW(found.window, WM_CLOSE, 0, 0);
    EXPECT_EQ(Wait(s, 120), 0);
}

}  // namespace
