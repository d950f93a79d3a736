// The recycle bin and the system fonts on Windows.

#include "core/platform/recycle_bin.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "core/platform/system_fonts.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using namespace quorin::core;
using quorin::test::TempDir;
using quorin::test::WriteFileBytes;

TEST(RecycleBin, MovesFilesAndWholeFoldersAway) {
    TempDir dir;
    const fs::path file = dir.Path() / fs::path(u8"relatório.txt");
    ASSERT_TRUE(WriteFileBytes(file, "dados"));
    // The old text shows that a successful move clears the message instead of leaving it alone.
    std::string message = "antes";
    EXPECT_TRUE(MoveToRecycleBin(file, message)) << message;
    EXPECT_EQ(message, "");
    EXPECT_FALSE(fs::exists(file));

    const fs::path folder = dir.Path() / "pasta";
    // The file sits one level further down, so the folder is not empty and has to go with all it
    // contains.
    ASSERT_TRUE(WriteFileBytes(folder / "dentro" / "a.txt", "a"));
    // A trailing separator still names the folder itself.
    EXPECT_TRUE(MoveToRecycleBin(folder.native() + L"\\", message)) << message;
    EXPECT_FALSE(fs::exists(folder));
}

TEST(RecycleBin, RefusalsNameOnlyTheItemAndLeaveItInPlace) {
    TempDir dir;
    std::string message;
    // The message quotes the last part of the path alone, so the user sees the item's name and not
    // the whole folder path.
    EXPECT_FALSE(MoveToRecycleBin(dir.Path() / fs::path(u8"sumiu ção.txt"), message));
    EXPECT_EQ(message, "\"sumiu ção.txt\" não existe mais.");

    // The root of a drive is never moved.
    EXPECT_FALSE(MoveToRecycleBin(fs::path(L"C:\\"), message));
    // The quotes are empty because the root of a drive has no file name part.
    EXPECT_EQ(message,
              "O Windows não deixou mover \"\" para a Lixeira; ele pode estar aberto em outro "
              "programa.");
    EXPECT_TRUE(fs::exists(fs::path(L"C:\\")));
}

TEST(SystemFonts, KnownFontsNameExistingFilesOnly) {
    // Four fonts are known, numbered 0 to 3. Values just outside that range give an empty path
    // instead of reading past the table.
    EXPECT_EQ(SystemFontPath(static_cast<SystemFont>(4)), "");
    EXPECT_EQ(SystemFontPath(static_cast<SystemFont>(-1)), "");
    const char* const expected[] = {"C:/Windows/Fonts/segoeui.ttf", "C:/Windows/Fonts/seguisb.ttf",
                                    "C:/Windows/Fonts/segmdl2.ttf", "C:/Windows/Fonts/georgia.ttf"};
    for (int i = 0; i < 4; ++i) {
        const std::string path = SystemFontPath(static_cast<SystemFont>(i));
        // A machine may lack some of these fonts. The expected answer follows what is on the disk:
        // the path when the file exists, an empty string when it does not.
        const bool present = ::GetFileAttributesA(expected[i]) != INVALID_FILE_ATTRIBUTES;
        EXPECT_EQ(path, present ? expected[i] : "") << i;
    }
}
