// Files dropped on the Win32 window, sent as the shell sends them (a
// WM_DROPFILES message carrying a DROPFILES block), and the XInput library the
// window loads for gamepads.

#include <gtest/gtest.h>
#include <windows.h>
// windows.h first: the shell headers build on its types.
#include <shellapi.h>
#include <shlobj.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/platform/application_input.h"
#include "core/platform/input_device.h"
#include "core/platform/window.h"
#include "core/rhi/app_window.h"

namespace quorin::core::platform {
namespace {

class WindowDropTest : public ::testing::Test {
protected:
    void SetUp() override {
        RequestWindowFlags(window_flag::Hidden);
        ASSERT_TRUE(OpenAppWindow(64, 48, "quorin-drop"));
        handle_ = static_cast<HWND>(NativeHandle());
    }
    void TearDown() override {
        InstallApplicationInput(nullptr);
        CloseAppWindow();
    }

    // Posts a drop of the given UTF-16 names at a client point, in the wide
    // form Explorer uses; the window owns the block once it takes the message.
    void Drop(POINT at, const std::vector<std::wstring>& names) {
        std::size_t chars = 1;  // the list ends with an empty name
        for (const std::wstring& name : names) chars += name.size() + 1;
        HGLOBAL block = ::GlobalAlloc(GHND, sizeof(DROPFILES) + chars * sizeof(wchar_t));
        ASSERT_NE(block, nullptr);
        auto* header = static_cast<DROPFILES*>(::GlobalLock(block));
        header->pFiles = sizeof(DROPFILES);
        header->pt = at;
        header->fNC = FALSE;
        header->fWide = TRUE;
        auto* out = reinterpret_cast<wchar_t*>(reinterpret_cast<char*>(header) + sizeof(DROPFILES));
        for (const std::wstring& name : names) {
            std::memcpy(out, name.data(), name.size() * sizeof(wchar_t));
            out += name.size() + 1;  // the block is zeroed: the terminator is there
        }
        ::GlobalUnlock(block);
        ASSERT_NE(::PostMessageW(handle_, WM_DROPFILES, reinterpret_cast<WPARAM>(block), 0), FALSE);
    }

    HWND handle_ = nullptr;
};

TEST_F(WindowDropTest, DroppedNamesArriveAsUtf8AndTheLatestDropReplacesUntakenOnes) {
    Drop({5, 7}, {L"C:\\dados\\um.txt", L"C:\\dados\\a\u00e7\u00e3o \u2713.png"});
    PollFrameInput();
    EXPECT_TRUE(FilesDropped());
    // The drop point is a pointer movement.
    EXPECT_EQ(WindowInputDevice()->MousePosition().x, 5.0f);
    EXPECT_EQ(WindowInputDevice()->MousePosition().y, 7.0f);
    EXPECT_EQ(TakeDroppedFiles(),
              (std::vector<std::string>{"C:\\dados\\um.txt",
                                        "C:\\dados\\a\xC3\xA7\xC3\xA3o \xE2\x9C\x93.png"}));
    EXPECT_FALSE(FilesDropped());
    EXPECT_TRUE(TakeDroppedFiles().empty());

    // Two drops before anything is taken: only the second one's names remain.
    Drop({1, 1}, {L"C:\\velho.txt"});
    PollFrameInput();
    Drop({2, 2}, {L"C:\\novo1.txt", L"C:\\novo2.txt"});
    PollFrameInput();
    EXPECT_EQ(TakeDroppedFiles(), (std::vector<std::string>{"C:\\novo1.txt", "C:\\novo2.txt"}));

    // A name that is not exact UTF-16 (a lone surrogate) is left out rather
    // than turned into another name.
    Drop({6, 6}, {std::wstring(L"C:\\x") + wchar_t(0xD800) + L".txt", L"C:\\bom.txt"});
    PollFrameInput();
    EXPECT_EQ(TakeDroppedFiles(), (std::vector<std::string>{"C:\\bom.txt"}));
}

TEST_F(WindowDropTest, GamepadsReadThroughTheFirstXInputLibraryInOrder) {
    // Wine ships every XInput version, so the newest one, first in the order,
    // is the one the window keeps; the older ones are never loaded.
    EXPECT_NE(::GetModuleHandleA("xinput1_4.dll"), nullptr);
    for (const char* older : {"xinput1_3.dll", "xinput9_1_0.dll", "xinput1_2.dll", "xinput1_1.dll"})
        EXPECT_EQ(::GetModuleHandleA(older), nullptr) << older;
    // Closing the window keeps the library: its device thread may still be
    // running its code. The next window takes the same one.
    const HMODULE first = ::GetModuleHandleA("xinput1_4.dll");
    CloseAppWindow();
    EXPECT_EQ(::GetModuleHandleA("xinput1_4.dll"), first);
    RequestWindowFlags(window_flag::Hidden);
    ASSERT_TRUE(OpenAppWindow(64, 48, "quorin-drop"));
    EXPECT_EQ(::GetModuleHandleA("xinput1_4.dll"), first);
}

}  // namespace
}  // namespace quorin::core::platform
