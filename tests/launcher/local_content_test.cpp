#include "launcher/local_content.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "tests/support/fifo_files.h"
#include "tests/support/test_support.h"

using namespace quorin;
using namespace quorin::editor::launcher;
namespace fs = std::filesystem;

namespace {

void WriteFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// The stand-in's record, once it has been written whole.
std::string AwaitRecord(const fs::path& record) {
    // Waits at most 500 times 10 ms, about five seconds. If the record never appears, the stream
    // fails to open and the result is empty, so the caller's comparison fails instead of hanging.
    for (int i = 0; i < 500 && !fs::exists(record); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(record, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(LocalContentTest, DocumentsComeFromTheFirstFolderThatHoldsThem) {
    test::TempDir dir;
    const fs::path first = dir / "primeira", second = dir / "segunda";
    WriteFile(second / "docs" / "README.md", "");
    WriteFile(first / "docs" / "LINGUAGEM.md", "");
    WriteFile(second / "docs" / "LINGUAGEM.md", "");
    WriteFile(second / "tools" / "vscode-quorinscript" / "LEIAME.md", "");
    fs::create_directories(first / "licencas");
    std::vector<LocalDocument> docs = FindLocalDocuments({first, second});
    // The length does not depend on what was found: only four of the items exist here, and one
    // found nowhere keeps its place with an empty path. The fixed indexes below rely on that.
    ASSERT_EQ(docs.size(), 8u);
    EXPECT_EQ(docs[2].title, "QuorinScript \xE2\x80\x94 a linguagem");
    // Both folders hold this file, so the order of the argument decides. The choice is made per
    // document: README.md exists only in the second folder and is still found there.
    EXPECT_EQ(docs[2].path, first / "docs" / "LINGUAGEM.md");
    EXPECT_EQ(docs[6].path, second / "docs" / "README.md");
    EXPECT_EQ(docs[5].path, second / "tools" / "vscode-quorinscript" / "LEIAME.md");
    EXPECT_TRUE(docs[0].path.empty());
    EXPECT_TRUE(docs[7].is_folder);
    EXPECT_EQ(docs[7].path, first / "licencas");
    // Within one folder, vscode/quorinscript is preferred to tools/vscode-quorinscript, which is
    // still present.
    WriteFile(second / "vscode" / "quorinscript" / "LEIAME.md", "");
    docs = FindLocalDocuments({first, second});
    EXPECT_EQ(docs[5].path, second / "vscode" / "quorinscript" / "LEIAME.md");
    EXPECT_TRUE(FindLocalDocuments({dir / "nada", fs::path()})[7].path.empty());
}

TEST(LocalContentTest, ReleaseNotesNewestFirstWithUnreadableCounted) {
    test::TempDir dir;
    const fs::path notes = dir / "docs" / "novidades";
    const std::string good = "{\"usuarios\": [\"Novo\"]}";
    // Sorted as text, 0.9.10 would come first; compared number by number, the order is 0.20.0,
    // 0.19.2, 0.9.10.
    for (const char* name : {"0.19.2.json", "0.20.0.json", "0.9.10.json"})
        WriteFile(notes / name, good);
    // These four hold valid notes but are neither listed nor counted as unreadable, because the
    // name must be three numbers and a lower-case .json. The directory 1.0.0.json below is passed
    // over in the same way.
    WriteFile(notes / "notas.json", good);
    WriteFile(notes / "0.20.json", good);
    WriteFile(notes / "0.20.0.txt", good);
    WriteFile(notes / "0.22.0.JSON", good);
    WriteFile(notes / "0.21.0.json", "não é JSON");
    fs::create_directories(notes / "1.0.0.json");
    LocalNotes read = ReadLocalReleaseNotes({fs::path(), dir.Path()}, 12);
    EXPECT_EQ(read.folder, notes);
    EXPECT_EQ(read.unreadable, 1);
    ASSERT_EQ(read.versions.size(), 3u);
    EXPECT_EQ(read.versions[0].version.Text(), "0.20.0");
    EXPECT_EQ(read.versions[1].version.Text(), "0.19.2");
    EXPECT_EQ(read.versions[2].version.Text(), "0.9.10");
    EXPECT_EQ(read.versions[0].notes, std::vector<std::string>{"Novo"});
    EXPECT_EQ(read.versions[0].file, notes / "0.20.0.json");
    EXPECT_EQ(ReadLocalReleaseNotes({dir.Path(), fs::path()}, 2).versions.size(), 2u);
    // A limit of zero lists nothing, yet the broken 0.21.0.json is still counted: the limit bounds
    // the versions returned, not the unreadable count.
    read = ReadLocalReleaseNotes({dir.Path(), fs::path()}, 0);
    EXPECT_TRUE(read.versions.empty());
    EXPECT_EQ(read.unreadable, 1);
    EXPECT_TRUE(ReadLocalReleaseNotes({dir / "x", fs::path()}, 5).folder.empty());
}

// The news page reads every version's file when it is first shown: a FIFO
// named after a version is passed over at once, and a file over the limit
// counts as unreadable instead of being read whole.
TEST(LocalContentTest, ReleaseNotesThatAreNoRegularFileOrTooLargeAreNotRead) {
    test::TempDir dir;
    const fs::path notes = dir / "docs" / "novidades";
    WriteFile(notes / "0.20.0.json", "{\"usuarios\": [\"Novo\"]}");
    // Valid notes padded past the limit: read whole, they would be listed.
    WriteFile(notes / "0.24.0.json",
              "{\"usuarios\": [\"Grande\"]}" + std::string(kReleaseNotesSizeLimit, ' '));
    LocalNotes read;
#ifndef _WIN32
    ASSERT_TRUE(test::MakeFifo(notes / "0.23.0.json"));
    // Opening a FIFO for reading normally blocks until a writer appears, so the helper turns such
    // a wait into a failed expectation. The result lands in read, which the checks after the
    // #endif share with the Windows branch.
    EXPECT_TRUE(test::ReturnsBesideFifo(
        notes / "0.23.0.json",
        [&] {
            return ReadLocalReleaseNotes({fs::path(), dir.Path()}, 12);
        },
        read))
        << "the notes waited on a FIFO";
#else
    read = ReadLocalReleaseNotes({fs::path(), dir.Path()}, 12);
#endif
    EXPECT_EQ(read.unreadable, 1);
    ASSERT_EQ(read.versions.size(), 1u);
    EXPECT_EQ(read.versions[0].version.Text(), "0.20.0");

    // At the limit the file is still read.
    WriteFile(notes / "0.24.0.json",
              "{\"usuarios\": [\"Grande\"]}" + std::string(kReleaseNotesSizeLimit - 24, ' '));
    // The JSON text is 24 bytes, so 24 + (limit - 24) is exactly the limit. This catches an edit
    // to the text that would move the file off the boundary.
    ASSERT_EQ(fs::file_size(notes / "0.24.0.json"), kReleaseNotesSizeLimit);
    read = ReadLocalReleaseNotes({fs::path(), dir.Path()}, 12);
    EXPECT_EQ(read.unreadable, 0);
    ASSERT_EQ(read.versions.size(), 2u);
    EXPECT_EQ(read.versions[0].notes, std::vector<std::string>{"Grande"});
}

TEST(LocalContentTest, DescriptorAndInstallerLookups) {
    test::TempDir dir;
    // A directory with the descriptor's name does not count, so the lookup goes on to
    // projeto.teska. When both are files, as in b, projeto.quorin wins.
    fs::create_directories(dir / "a" / "projeto.quorin");
    WriteFile(dir / "a" / "projeto.teska", "");
    EXPECT_EQ(DescriptorFileOf(dir / "a"), "projeto.teska");
    WriteFile(dir / "b" / "projeto.quorin", "");
    WriteFile(dir / "b" / "projeto.teska", "");
    EXPECT_EQ(DescriptorFileOf(dir / "b"), "projeto.quorin");
    EXPECT_EQ(DescriptorFileOf(dir / "c"), "");

    const fs::path copy = dir / "copia";
    fs::create_directories(copy);
    fs::copy_file(QUORIN_STAND_IN, copy / "quorin_setup");
    // The executable alone is not enough: instalacao.quorin must lie beside it before the
    // installer is reported or started.
    EXPECT_TRUE(InstallerBeside(copy).empty());
    std::string error;
    EXPECT_FALSE(OpenInstallerMaintenance(copy, error));
    EXPECT_EQ(error, "O instalador não está na pasta da QUORIN.");
    WriteFile(copy / "instalacao.quorin", "");
    EXPECT_EQ(InstallerBeside(copy), copy / "quorin_setup");
    const fs::path record = dir / "registro.txt";
    test::ScopedEnv env("QUORIN_STAND_IN_RECORD", record.string());
    ASSERT_TRUE(OpenInstallerMaintenance(copy, error)) << error;
    EXPECT_EQ(AwaitRecord(record), copy.string() + "\n/modificar\n--\n");
}

TEST(LocalContentTest, DesktopOpenerGetsOneArgument) {
    test::TempDir dir;
    const fs::path bin = dir / "bin";
    fs::create_directories(bin);
    fs::copy_file(QUORIN_STAND_IN, bin / "xdg-open");
    const fs::path record = dir / "registro.txt";
    test::ScopedEnv env("QUORIN_STAND_IN_RECORD", record.string());
    std::string error = "antes";
    {
        test::ScopedEnv path("PATH", bin.string());
        EXPECT_FALSE(OpenWithSystem("", error));
        EXPECT_EQ(error, "Nada para abrir.");
        error = "antes";
        ASSERT_TRUE(OpenWithSystem("/pasta com espaço/\"doc\".md", error));
        EXPECT_EQ(error, "antes");
        // The text up to the first newline is dropped before comparing. Spaces and quotes come
        // back unchanged on one line, so the path was not split on its way.
        EXPECT_EQ(AwaitRecord(record).substr(AwaitRecord(record).find('\n') + 1),
                  "/pasta com espaço/\"doc\".md\n--\n");
        // Without this, AwaitRecord would find the earlier record at once and return the previous
        // path.
        fs::remove(record);
        ASSERT_TRUE(RevealInFolder("/um/dois/arquivo.txt", error));
        EXPECT_EQ(AwaitRecord(record).substr(AwaitRecord(record).find('\n') + 1), "/um/dois\n--\n");
    }
    // This folder is never created, so no opener can be found and both calls must fail, each with
    // its own message.
    test::ScopedEnv path("PATH", (dir / "vazio").string());
    EXPECT_FALSE(OpenWithSystem(EngineSite(), error));
    EXPECT_EQ(error, "O Linux não abriu " + EngineSite() + ".");
    EXPECT_FALSE(RevealInFolder("/um/dois/arquivo.txt", error));
    EXPECT_EQ(error, "O Linux não abriu a pasta de /um/dois/arquivo.txt.");
    EXPECT_EQ(EngineSite(), "https://" + EngineSiteHost());
}

}  // namespace
