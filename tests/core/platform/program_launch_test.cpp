#include "core/platform/program_launch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/platform/command_line.h"
#include "tests/core/platform/stand_in_support.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using namespace quorin::core;
using quorin::test::AwaitRecord;
using quorin::test::CopyStandIn;
using quorin::test::TempDir;

TEST(LaunchProgram, ArgumentsReachTheProgramWordForWordWithoutAShell) {
    TempDir dir;
    const fs::path program = CopyStandIn(dir / "pasta com espaço", "jogo");
    // Even the record's own name holds a shell command: if a shell ever read these words, a file
    // named "pego" would appear.
    const fs::path record = dir / "registro; touch pego";
    const std::vector<std::string> words = {
        "--registro",    record.string(), "a \"b\" c", "; touch pego",
        "$(touch pego)", "`x`",           "\\\\",      ""};
    ASSERT_TRUE(LaunchProgram(program, words, {}));
    const std::vector<std::string> lines = AwaitRecord(record);
    // Eight words give eleven lines: the folder and the program come first and one more line
    // closes the record. The empty last word must take a line of its own.
    ASSERT_EQ(lines.size(), words.size() + 3);
    EXPECT_EQ(lines[0], (dir / "pasta com espaço").string());  // the program's own folder
    EXPECT_EQ(lines[1], (dir / "pasta com espaço" / "jogo").string());
    for (std::size_t i = 0; i < words.size(); ++i) EXPECT_EQ(lines[i + 2], words[i]);
    // A shell could have run in the program's folder or in the test's, so both are searched.
    EXPECT_FALSE(fs::exists(dir / "pasta com espaço" / "pego"));
    EXPECT_FALSE(fs::exists(fs::current_path() / "pego"));
}

TEST(LaunchProgram, QuotedTextWorkingFolderAndExeName) {
    TempDir dir;
    const fs::path program = CopyStandIn(dir / "bin", "quorin_asset_studio");
    fs::create_directories(dir / "projeto");
    const fs::path record = dir / "r.txt";
    // Written with ".exe" as a Windows descriptor would: tried without it.
    ASSERT_TRUE(LaunchProgram(dir / "bin" / "quorin_asset_studio.exe",
                              QuoteArguments({"--registro", record.string(), "--asset", "x y"}),
                              dir / "projeto"));
    const std::vector<std::string> lines = AwaitRecord(record);
    ASSERT_GE(lines.size(), 6u);
    // The third argument replaces the program's own folder as the working folder.
    EXPECT_EQ(lines[0], (dir / "projeto").string());
    EXPECT_EQ(lines[4], "--asset");
    EXPECT_EQ(lines[5], "x y");
    // The ending is dropped only when that leads to an existing file; otherwise the path comes
    // back as written.
    EXPECT_EQ(ProgramFile(dir / "bin" / "quorin_asset_studio.exe"), program);
    EXPECT_EQ(ProgramFile(dir / "bin" / "falta.exe"), dir / "bin" / "falta.exe");
}

TEST(LaunchProgram, FailuresReportFalse) {
    TempDir dir;
    EXPECT_FALSE(LaunchProgram(dir / "nao_existe", std::vector<std::string>{}, {}));
    quorin::test::WriteFileBytes(dir / "texto", "nao sou programa");
    ::chmod((dir / "texto").c_str(), 0644);
    EXPECT_FALSE(LaunchProgram(dir / "texto", std::vector<std::string>{}, {}));
    const fs::path program = CopyStandIn(dir.Path(), "jogo");
    // The program itself can run here, so the missing working folder alone must make the start
    // fail.
    EXPECT_FALSE(LaunchProgram(program, std::vector<std::string>{}, dir / "pasta que falta"));
    // Program arguments end at the first zero byte, so this word would arrive as "a"; the launch
    // is refused instead.
    EXPECT_FALSE(LaunchProgram(program, std::vector<std::string>{std::string("a\0b", 3)}, {}));
}

TEST(RunProgram, CapturesOutputAndExitCode) {
    const ProgramRun echo = RunProgram("printf", {"%s|%s", "a b", "; c"}, 1024);
    ASSERT_TRUE(echo.started);
    EXPECT_EQ(echo.exitCode, 0);
    EXPECT_EQ(echo.output, "a b|; c");
    EXPECT_FALSE(echo.outputCut);

    // Four of ten bytes are kept. The program still ends normally with 0, so reaching the limit is
    // reported by outputCut and not as a failure.
    const ProgramRun cut = RunProgram("printf", {"0123456789"}, 4);
    EXPECT_EQ(cut.output, "0123");
    EXPECT_TRUE(cut.outputCut);
    EXPECT_EQ(cut.exitCode, 0);

    // A program that runs and fails still counts as started; only one that could not be started
    // sets error, as below.
    const ProgramRun fails = RunProgram("false", {}, 16);
    EXPECT_TRUE(fails.started);
    EXPECT_EQ(fails.exitCode, 1);

    const ProgramRun missing = RunProgram("quorin-programa-que-nao-existe", {}, 16);
    EXPECT_FALSE(missing.started);
    EXPECT_NE(missing.error, 0);
}
