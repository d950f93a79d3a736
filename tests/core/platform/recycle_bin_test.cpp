/*
 * Checks moving files, folders and links into a trash folder under XDG_DATA_HOME, where the item
 * goes to files/ and a text record of its origin goes to info/ under the same name plus
 * ".trashinfo". The first test covers the text helpers alone, and the others make real moves and
 * read the results back from disk. Moves that are expected to succeed run with XDG_DATA_HOME
 * inside the test's TempDir, which keeps them away from the user's own trash.
 */
#include "core/platform/recycle_bin.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using namespace quorin::core;
using quorin::test::ReadFileBytes;
using quorin::test::TempDir;
using quorin::test::WriteFileBytes;
using quorin::test::ScopedEnv;

namespace {

// The deletion time comes from the clock, so only its form is checked: a '0' in the shape accepts
// any digit and every other character must match exactly. The order of the assertions matters,
// since the prefix check keeps the second substr in range and the size check keeps date[i] in
// range. A failed ASSERT leaves only this helper, and the calling test goes on.
void ExpectRecord(const fs::path& info, const std::string& encodedPath) {
    const std::string text = ReadFileBytes(info);
    const std::string head = "[Trash Info]\nPath=" + encodedPath + "\nDeletionDate=";
    ASSERT_EQ(text.substr(0, head.size()), head) << text;
    const std::string date = text.substr(head.size());
    // YYYY-MM-DDThh:mm:ss and the line end.
    const std::string shape = "0000-00-00T00:00:00\n";
    ASSERT_EQ(date.size(), shape.size()) << date;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (shape[i] == '0')
            EXPECT_TRUE(date[i] >= '0' && date[i] <= '9') << date;
        else
            EXPECT_EQ(date[i], shape[i]) << date;
    }
}

}  // namespace

TEST(TrashText, EncodingDatesAndNames) {
    EXPECT_EQ(platform::EncodeTrashPath("/home/ana/meu mapa #1%.scene"),
              "/home/ana/meu%20mapa%20%231%25.scene");
    // Encoding works on bytes, so "ç" becomes the two escapes %C3%A7. The line feed becomes %0A,
    // which keeps a file name from breaking the record's line structure.
    EXPECT_EQ(platform::EncodeTrashPath("/jogos/ação\n"), "/jogos/a%C3%A7%C3%A3o%0A");
    EXPECT_EQ(platform::EncodeTrashPath("a-b_c.d~e/f"), "a-b_c.d~e/f");
    EXPECT_EQ(platform::TrashDate(2026, 3, 7, 4, 5, 9), "2026-03-07T04:05:09");
    EXPECT_EQ(platform::TrashInfoText("/a%20b", "2026-03-07T04:05:09"),
              "[Trash Info]\nPath=/a%20b\nDeletionDate=2026-03-07T04:05:09\n");
    EXPECT_EQ(platform::TrashEntryName("foto.png", 1), "foto.png");
    // The number goes before the extension, and the first attempt carries none. The leading dot of
    // ".oculto" does not start an extension, so there the number goes at the end.
    EXPECT_EQ(platform::TrashEntryName("foto.png", 2), "foto.2.png");
    EXPECT_EQ(platform::TrashEntryName("pasta", 12), "pasta.12");
    EXPECT_EQ(platform::TrashEntryName(".oculto", 3), ".oculto.3");
}

TEST(MoveToRecycleBin, FileGoesToTheHomeTrashWithItsRecord) {
    TempDir dir;
    ScopedEnv data("XDG_DATA_HOME", (dir / "dados").string());
    const fs::path item = dir / "meu mapa #1.scene";
    WriteFileBytes(item, "conteúdo");
    // Starts with old text so that the check below proves a successful move clears it.
    std::string message = "antiga";
    ASSERT_TRUE(MoveToRecycleBin(item, message)) << message;
    EXPECT_EQ(message, "");
    EXPECT_FALSE(fs::exists(item));
    const fs::path trash = dir / "dados" / "Trash";
    EXPECT_EQ(ReadFileBytes(trash / "files" / "meu mapa #1.scene"), "conteúdo");
    ExpectRecord(trash / "info" / "meu mapa #1.scene.trashinfo",
                 platform::EncodeTrashPath(item.string()));
    // The new trash folder must be open to its owner alone (0700), since it gathers files from
    // folders with differing permissions.
    EXPECT_EQ(fs::status(trash).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST(MoveToRecycleBin, NameCollisionsAndWholeFolders) {
    TempDir dir;
    ScopedEnv data("XDG_DATA_HOME", (dir / "dados").string());
    const fs::path trash = dir / "dados" / "Trash";
    // Each file holds its folder's name as content, so the reads below show which one got which
    // number: "a" keeps foto.png, "b" gets foto.2.png and "c" gets foto.3.png.
    for (const char* folder : {"a", "b", "c"}) {
        WriteFileBytes(dir / folder / "foto.png", folder);
        std::string message;
        ASSERT_TRUE(MoveToRecycleBin(dir / folder / "foto.png", message)) << message;
    }
    EXPECT_EQ(ReadFileBytes(trash / "files" / "foto.png"), "a");
    EXPECT_EQ(ReadFileBytes(trash / "files" / "foto.2.png"), "b");
    EXPECT_EQ(ReadFileBytes(trash / "files" / "foto.3.png"), "c");
    // The record takes the numbered name, but its Path keeps the original foto.png. The path is
    // passed unencoded, which works only while the TempDir path has no characters that need
    // escapes.
    ExpectRecord(trash / "info" / "foto.3.png.trashinfo", (dir / "c" / "foto.png").string());

    // An item left in files/ without its record still holds its name.
    WriteFileBytes(trash / "files" / "orfao.txt", "antigo");
    WriteFileBytes(dir / "orfao.txt", "novo");
    std::string message;
    ASSERT_TRUE(MoveToRecycleBin(dir / "orfao.txt", message)) << message;
    EXPECT_EQ(ReadFileBytes(trash / "files" / "orfao.txt"), "antigo");
    EXPECT_EQ(ReadFileBytes(trash / "files" / "orfao.2.txt"), "novo");
    // A record under the taken name would tie the old content to the new item's origin.
    EXPECT_FALSE(fs::exists(trash / "info" / "orfao.txt.trashinfo"));

    // A folder goes whole; a path written with a trailing slash as well.
    WriteFileBytes(dir / "pacote" / "sub" / "x.bin", "x");
    // With the slash kept, filename() would be empty, so it has to be cut before the entry is
    // named and the record written.
    ASSERT_TRUE(MoveToRecycleBin((dir / "pacote").string() + "/", message)) << message;
    EXPECT_EQ(ReadFileBytes(trash / "files" / "pacote" / "sub" / "x.bin"), "x");
    ExpectRecord(trash / "info" / "pacote.trashinfo", (dir / "pacote").string());

    // A link goes itself, not what it points to.
    WriteFileBytes(dir / "alvo.txt", "alvo");
    fs::create_symlink(dir / "alvo.txt", dir / "ligacao");
    ASSERT_TRUE(MoveToRecycleBin(dir / "ligacao", message)) << message;
    // symlink_status looks at the link itself, where status would follow it to the target.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(trash / "files" / "ligacao")));
    EXPECT_EQ(ReadFileBytes(dir / "alvo.txt"), "alvo");
}

TEST(MoveToRecycleBin, FailuresLeaveTheItem) {
    TempDir dir;
    std::string message;
    EXPECT_FALSE(MoveToRecycleBin(dir / "sumiu.txt", message));
    // The message quotes only the file name, not the full path.
    EXPECT_EQ(message, "\"sumiu.txt\" não existe mais.");

    // The trash cannot be made: a file stands where its folder would be.
    WriteFileBytes(dir / "dados", "não é pasta");
    ScopedEnv data("XDG_DATA_HOME", (dir / "dados").string());
    WriteFileBytes(dir / "fica.txt", "fica");
    EXPECT_FALSE(MoveToRecycleBin(dir / "fica.txt", message));
    EXPECT_EQ(message,
              "O Linux não deixou mover \"fica.txt\" para a Lixeira; ele pode estar aberto em "
              "outro programa.");
    EXPECT_EQ(ReadFileBytes(dir / "fica.txt"), "fica");
}
