/*
 * These tests drive CommitFiles and RecoverJournal against a real temporary folder and check two
 * things: what the caller is told and what is left on disk. A save stages its files in a numbered
 * folder below "journal", writes a COMMIT there, moves the files into place and then deletes the
 * journal. InjectJournalFailure stops the save at a chosen step, so each stage can be cut short on
 * purpose. Before COMMIT a failure must leave the old files, and after it recovery must be able to
 * finish the save.
 */
#include "core/partition/journal.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/test_support.h"

using namespace quorin::core::partition;
namespace fs = std::filesystem;
using quorin::test::ReadFileBytes;
using quorin::test::WriteFileBytes;

namespace {

// Each test starts from a world whose three files hold "velho " plus their own path. The saves
// write "novo " plus the path, so a file's content shows both its age and whether it landed under
// the right name.
class Journal : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs on a half-made
    // world.
    void SetUp() override {
        world = dir.Path() / "mundo";
        fs::create_directories(world);
        for (const char* p : {"cells/0_0.scene", "world.scene", "world.qrnworld"}) {
            ASSERT_TRUE(WriteFileBytes(world / p, std::string("velho ") + p));
        }
    }
    // The injected failure is set through a free function and doesn't belong to the fixture.
    // Without this reset, a failure that was armed but did not fire could hit the next test in the
    // same process.
    void TearDown() override { InjectJournalFailure(0, 0); }

    // The manifest has to stay last, because CommitFiles refuses a list that ends with anything
    // else. The order also fixes the zero-based occurrence numbers used for injection: 0 is the
    // cell, 1 is world.scene and 2 is the manifest.
    std::vector<JournalFile> NewFiles() const {
        return {{"cells/0_0.scene", "novo cells/0_0.scene"},
                {"world.scene", "novo world.scene"},
                {"world.qrnworld", "novo world.qrnworld"}};
    }
    std::string At(const char* p) const { return ReadFileBytes(world / p); }
    // Whole contents are compared, so a mix of old and new files fails both this check and AllNew.
    bool AllOld() const {
        return At("cells/0_0.scene") == "velho cells/0_0.scene" &&
               At("world.scene") == "velho world.scene" &&
               At("world.qrnworld") == "velho world.qrnworld";
    }
    bool AllNew() const {
        return At("cells/0_0.scene") == "novo cells/0_0.scene" &&
               At("world.scene") == "novo world.scene" &&
               At("world.qrnworld") == "novo world.qrnworld";
    }

    quorin::test::TempDir dir;
    fs::path world;
};

}  // namespace

TEST_F(Journal, SaveReplacesEveryFileAndLeavesNoJournal) {
    const auto e = CommitFiles(world, NewFiles());
    ASSERT_EQ(e.code, 0) << e.message;
    EXPECT_TRUE(e.subject.empty() && e.message.empty());
    EXPECT_TRUE(AllNew());
    EXPECT_FALSE(fs::exists(world / "journal"));
    // A target in a folder that does not exist yet gets its folder.
    auto files = NewFiles();
    // Inserted at the front so that the manifest is still the last entry.
    files.insert(files.begin(), {"recovery/novo/1_1.scene", "x"});
    ASSERT_EQ(CommitFiles(world, files).code, 0);
    EXPECT_EQ(At("recovery/novo/1_1.scene"), "x");
}

TEST_F(Journal, RefusesRequestsWithoutTouchingTheDisk) {
    // A journal folder without a COMMIT is something recovery would discard, which makes it a
    // marker for whether recovery ran.
    fs::create_directories(world / "journal" / "7");
    // The first list is empty, and the second ends with a cell instead of the manifest.
    const std::vector<std::vector<JournalFile>> bad = {{}, {{"cells/0_0.scene", "x"}}};
    for (const auto& files : bad) {
        const auto e = CommitFiles(world, files);
        EXPECT_EQ(e.code, 8);
        EXPECT_EQ(e.subject, world.string());
        EXPECT_EQ(e.message, "o save de um mundo termina pelo manifesto");
    }
    // Covers absolute paths, backslashes, parent steps, a drive prefix, a control character, the
    // empty path and a path of 257 characters, one more than the limit accepted below.
    const std::string refused[] = {
        "/a", "\\a", "a\\b", "../a", "a/../b", "C:x", std::string(257, 'a'), "a\tb", ""};
    for (const std::string& path : refused) {
        EXPECT_FALSE(SafeRelative(path)) << path;
        // The list ends with the manifest, so the bad path is the one reason left to refuse it.
        const auto e = CommitFiles(world, {{path, "x"}, {"world.qrnworld", "m"}});
        EXPECT_EQ(e.code, 8);
        EXPECT_EQ(e.message, "caminho invalido no save: " + path);
    }
    EXPECT_TRUE(SafeRelative(std::string(256, 'a')));
    // Byte 0x7f and UTF-8 bytes are accepted, unlike the tab above. A hex escape swallows every
    // hex digit after it, so the character following one must not be 0-9 or a-f.
    EXPECT_TRUE(SafeRelative("cells/\x7f\xc3\xa7.scene"));
    EXPECT_TRUE(AllOld());
    EXPECT_TRUE(fs::exists(world / "journal" / "7"));  // recovery did not run either
}

TEST_F(Journal, RefusesMoreFilesThanRecoveryReads) {
    // Recovery reads no COMMIT of more than 4104 files, so such a save could
    // never be finished once interrupted.
    std::vector<JournalFile> files(4104, JournalFile{"cells/0_0.scene", "x"});
    // Renaming the last of 4104 entries keeps the list valid, and the extra entry at the front
    // brings it to 4105, exactly one too many.
    files.back().path = "world.qrnworld";
    files.insert(files.begin(), JournalFile{"world.scene", "y"});
    const auto e = CommitFiles(world, files);
    EXPECT_EQ(e.code, 8);
    EXPECT_EQ(e.subject, world.string());
    EXPECT_EQ(e.message, "arquivos demais no save: 4105 (no maximo 4104)");
    EXPECT_TRUE(AllOld());
    EXPECT_FALSE(fs::exists(world / "journal"));
}

TEST_F(Journal, FailureWhileStagingKeepsTheOldFilesAndFiresOnce) {
    // Step 1 is staging, and occurrence 1 is the second file. The cell has been staged by then, so
    // the test also shows that a partly filled journal folder is removed.
    InjectJournalFailure(1, 1);
    const auto e = CommitFiles(world, NewFiles());
    EXPECT_EQ(e.code, 3);
    EXPECT_EQ(e.subject, (world / "journal" / "1").string());
    EXPECT_EQ(e.message, "falha injetada ao gravar world.scene no journal");
    EXPECT_TRUE(AllOld());
    EXPECT_FALSE(fs::exists(world / "journal" / "1"));
    // No reset comes before this save, so it succeeds only if the injected failure was used up by
    // the first one.
    ASSERT_EQ(CommitFiles(world, NewFiles()).code, 0);
    EXPECT_TRUE(AllNew());
}

TEST_F(Journal, FailureWritingTheCommitKeepsTheOldFiles) {
    InjectJournalFailure(2, 1);  // a non-zero occurrence never fires for this step
    ASSERT_EQ(CommitFiles(world, NewFiles()).code, 0);
    InjectJournalFailure(2, 0);
    const auto e = CommitFiles(world, {{"world.qrnworld", "terceiro"}});
    EXPECT_EQ(e.code, 3);
    EXPECT_EQ(e.subject, (world / "journal" / "1" / "COMMIT").string());
    EXPECT_EQ(e.message, "falha injetada ao gravar o COMMIT");
    // The first save already went through, so the "novo" texts are the old state here and
    // "terceiro" must not appear.
    EXPECT_TRUE(AllNew());
    EXPECT_FALSE(fs::exists(world / "journal" / "1"));
}

TEST_F(Journal, FailureWhileMovingIsFinishedByRecovery) {
    // Step 3 is the move into place. Occurrence 0, the cell, goes through and occurrence 1 fails,
    // which leaves one new file and two old ones.
    InjectJournalFailure(3, 1);
    const auto e = CommitFiles(world, NewFiles());
    EXPECT_EQ(e.code, 4);
    EXPECT_EQ(e.subject, (world / "world.scene").string());
    EXPECT_EQ(e.message, "falha injetada ao por world.scene no lugar");
    EXPECT_EQ(At("cells/0_0.scene"), "novo cells/0_0.scene");
    EXPECT_EQ(At("world.scene"), "velho world.scene");
    EXPECT_EQ(At("world.qrnworld"), "velho world.qrnworld");
    // The journal stays after this failure, because its COMMIT and staged files are what recovery
    // needs to finish the job.
    EXPECT_TRUE(fs::exists(world / "journal" / "1" / "COMMIT"));

    RecoveryReport report;
    ASSERT_EQ(RecoverJournal(world, report).code, 0);
    EXPECT_EQ(report.finished, 1);
    EXPECT_EQ(report.discarded, 0);
    // Two moves remain because the cell was already in place, while the notice counts all three
    // files of the save.
    EXPECT_EQ(report.moved, 2);
    ASSERT_EQ(report.notices.size(), 1u);
    EXPECT_EQ(report.notices[0], "save interrompido depois do COMMIT concluido (3 arquivos)");
    EXPECT_TRUE(AllNew());
    EXPECT_FALSE(fs::exists(world / "journal"));
}

TEST_F(Journal, FailureDeletingTheJournalLeavesNothingToMove) {
    InjectJournalFailure(4, 0);
    const auto e = CommitFiles(world, NewFiles());
    // An error code does not mean the old files are still there: this failure comes after the last
    // move.
    EXPECT_EQ(e.code, 3);
    EXPECT_EQ(e.message, "falha injetada ao apagar o journal");
    EXPECT_TRUE(AllNew());
    RecoveryReport report;
    ASSERT_EQ(RecoverJournal(world, report).code, 0);
    EXPECT_EQ(report.finished, 1);
    EXPECT_EQ(report.moved, 0);
    EXPECT_TRUE(AllNew());
    EXPECT_FALSE(fs::exists(world / "journal"));
}

TEST_F(Journal, UncommittedJournalsAreDiscarded) {
    // A well-formed COMMIT: tag, file count, one line per file starting with its position, and
    // END. The cases below each break one part of it.
    const std::string good = "QUORIN_WORLD_JOURNAL_1\nFILES 1\n0 1 " + std::string(64, 'a') +
                             " \"world.qrnworld\"\nEND\n";
    const std::string commits[] = {
        "",                                                              // COMMIT missing
        "QUORIN_WORLD_JOURNAL_1\nFILES 1\n0 1 " + std::string(64, 'a'),  // ends before END
        "QUORIN_WORLD_JOURNAL_1\nFILES 4105\nEND\n",
        "QUORIN_WORLD_JOURNAL_1\nFILES -1\nEND\n",
        "QUORIN_WORLD_JOURNAL_1\nFILES 2\n0 1 d \"a\"\n2 1 d \"b\"\nEND\n",  // skips a position
        "QUORIN_WORLD_JOURNAL_1\nFILES 1\n0 1 d \"../a\"\nEND\n",
        "QUORIN_WORLD_JOURNAL_2" + good.substr(22),
    };
    for (const std::string& commit : commits) {
        fs::create_directories(world / "journal" / "1");
        ASSERT_TRUE(WriteFileBytes(world / "journal" / "1" / "0", "novo"));
        // An empty entry stands for no COMMIT file at all, not for an empty one.
        if (!commit.empty()) {
            ASSERT_TRUE(WriteFileBytes(world / "journal" / "1" / "COMMIT", commit));
        }
        RecoveryReport report;
        ASSERT_EQ(RecoverJournal(world, report).code, 0);
        EXPECT_EQ(report.discarded, 1) << commit;
        EXPECT_EQ(report.finished, 0);
        ASSERT_EQ(report.notices.size(), 1u);
        EXPECT_EQ(report.notices[0], "save interrompido antes do COMMIT descartado (1)");
        EXPECT_TRUE(AllOld());
        EXPECT_FALSE(fs::exists(world / "journal"));
    }
    // A stray file, and a committed journal of another name listed after it.
    fs::create_directories(world / "journal" / "b");
    ASSERT_TRUE(WriteFileBytes(world / "journal" / "a.txt", "?"));
    ASSERT_TRUE(WriteFileBytes(world / "journal" / "b" / "0", "novo world.qrnworld"));
    // Text after END does not undo a commit, so this journal must be finished. The staged file is
    // named "0" after its position in the COMMIT.
    ASSERT_TRUE(WriteFileBytes(world / "journal" / "b" / "COMMIT", good + "lixo"));
    RecoveryReport report;
    ASSERT_EQ(RecoverJournal(world, report).code, 0);
    EXPECT_EQ(report.discarded, 1);
    EXPECT_EQ(report.finished, 1);
    EXPECT_EQ(report.moved, 1);
    ASSERT_EQ(report.notices.size(), 2u);
    EXPECT_EQ(report.notices[0], "save interrompido antes do COMMIT descartado (a.txt)");
    EXPECT_EQ(At("world.qrnworld"), "novo world.qrnworld");
}

TEST_F(Journal, LongAndUnusualPathsSurviveRecovery) {
    // Every path the save accepts must read back from the COMMIT, or an
    // interrupted save would be thrown away with some targets already new.
    const std::string longPath = "cells/" + std::string(250, 'c');
    const std::string oddPath = "cells/\x7f\"q\".scene";
    // Failing on the first move leaves all three files to recovery, so each path must be read back
    // from the COMMIT to reach its target.
    InjectJournalFailure(3, 0);
    ASSERT_EQ(CommitFiles(world, {{longPath, "L"}, {oddPath, "O"}, {"world.qrnworld", "M"}}).code,
              4);
    RecoveryReport report;
    ASSERT_EQ(RecoverJournal(world, report).code, 0);
    EXPECT_EQ(report.finished, 1);
    EXPECT_EQ(ReadFileBytes(world / longPath), "L");
    EXPECT_EQ(ReadFileBytes(world / oddPath), "O");
    EXPECT_EQ(At("world.qrnworld"), "M");
}

TEST_F(Journal, NoJournalMeansNothingToDo) {
    RecoveryReport report;
    ASSERT_EQ(RecoverJournal(world, report).code, 0);
    EXPECT_EQ(report.finished + report.discarded + report.moved, 0);
    EXPECT_TRUE(report.notices.empty());
}
