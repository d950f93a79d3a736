// Documents, folders and addresses open through Explorer from the Windows
// folder; the stand-in Explorer records the arguments it was given.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "launcher/local_content.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
namespace test = quorin::test;
using namespace quorin::editor::launcher;

namespace {

std::string AwaitRecord(const fs::path& record) {
    for (int i = 0; i < 500 && !fs::exists(record); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(record, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(LocalContentWin32Test, ExplorerFromTheWindowsFolderGetsTheQuotedTarget) {
    test::TempDir dir;
    const fs::path windows = dir / "Windows";
    fs::create_directories(windows);
    // The copy takes the name explorer.exe inside a made-up Windows folder, so finding it proves
    // that the folder came from the environment set below.
    fs::copy_file(QUORIN_STAND_IN_EXPLORER, windows / "explorer.exe");
    const fs::path record = dir / "registro.txt";
    test::ScopedEnv env("QUORIN_STAND_IN_RECORD", record.string());
    test::ScopedEnv root("SystemRoot", windows.string());
    // A marker word: a successful open must leave it untouched, while a refusal replaces it.
    std::string error = "antes";

    EXPECT_FALSE(OpenWithSystem("", error));
    EXPECT_EQ(error, "Nada para abrir.");
    error = "antes";
    ASSERT_TRUE(OpenWithSystem("C:\\pasta com espaço\\doc.md", error));
    EXPECT_EQ(error, "antes");
    EXPECT_EQ(AwaitRecord(record), "C:\\pasta com espaço\\doc.md\n--\n");
    // Removed after each check, or the next wait would find this record at once and return the old
    // arguments.
    fs::remove(record);

    // Forward slashes become backslashes, and the switch and the path with its blank arrive as one
    // argument, hence one line in the record.
    ASSERT_TRUE(RevealInFolder("C:/um dois/arquivo.txt", error));
    EXPECT_EQ(AwaitRecord(record), "/select,C:\\um dois\\arquivo.txt\n--\n");
    fs::remove(record);

    // A quotation mark would end Explorer's argument early: nothing starts.
    EXPECT_FALSE(OpenWithSystem("https://exemplo.com/\" /root,C:\\", error));
    EXPECT_EQ(error, "O Windows não abriu https://exemplo.com/\" /root,C:\\.");
    EXPECT_FALSE(fs::exists(record));

    // Without SystemRoot the folder comes from WINDIR.
    test::ScopedEnv none("SystemRoot", "");
    // Points at the same folder as before, so a record can appear only if the empty SystemRoot is
    // passed over and this variable is used.
    test::ScopedEnv windir("WINDIR", windows.string());
    ASSERT_TRUE(OpenWithSystem("https://exemplo.com/a b", error));
    EXPECT_EQ(AwaitRecord(record), "https://exemplo.com/a b\n--\n");
}

TEST(LocalContentWin32Test, AFolderWithoutExplorerIsReported) {
    test::TempDir dir;
    // The folder is named but never created, so there is no explorer.exe to start. The two
    // operations report this with different sentences, and the second shows the path with its
    // slashes already turned.
    test::ScopedEnv root("SystemRoot", (dir / "vazio").string());
    std::string error;
    EXPECT_FALSE(OpenWithSystem("C:\\doc.md", error));
    EXPECT_EQ(error, "O Windows não abriu C:\\doc.md.");
    EXPECT_FALSE(RevealInFolder("C:/um/arquivo.txt", error));
    EXPECT_EQ(error, "O Windows não abriu a pasta de C:\\um\\arquivo.txt.");
}
