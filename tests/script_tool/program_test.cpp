// The console commands as a user runs them: exit codes, output lines, files.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "tests/support/test_support.h"

namespace {

struct Outcome {
    int code = -1;
    std::string out;
    std::string err;
};

Outcome RunTool(const quorin::test::TempDir& dir, const std::string& arguments) {
    const std::filesystem::path errPath = dir.Path() / "stderr.txt";
    const std::string command = "cd '" + dir.Path().string() + "' && '" QUORIN_SCRIPT_PROGRAM "' " +
                                arguments + " 2>'" + errPath.string() + "'";
    Outcome outcome;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return outcome;
    char chunk[4096];
    std::size_t got = 0;
    while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) outcome.out.append(chunk, got);
    const int status = pclose(pipe);
    outcome.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.err = quorin::test::ReadFileBytes(errPath);
    return outcome;
}

TEST(Program, CommandSelectionAndUsage) {
    quorin::test::TempDir dir;
    Outcome none = RunTool(dir, "");
    EXPECT_EQ(none.code, 2);
    EXPECT_EQ(none.err.rfind("uso: quorin_script <comando> [argumentos]\n\n", 0), 0u);
    EXPECT_NE(none.err.find("\n  --lsp                                servidor de linguagem, por "
                            "stdin/stdout\n"),
              std::string::npos);
    EXPECT_EQ(RunTool(dir, "-h").code, 0);
    Outcome unknown = RunTool(dir, "ajuda");
    EXPECT_EQ(unknown.code, 2);
    EXPECT_EQ(unknown.err.rfind("erro: nao conheco o comando \"ajuda\"\nuso:", 0), 0u);
    Outcome option = RunTool(dir, "verificar --conferir");
    EXPECT_EQ(option.code, 2);
    EXPECT_EQ(option.err, "erro: nao conheco a opcao --conferir\n");
    Outcome missing = RunTool(dir, "formatar nada.qsl");
    EXPECT_EQ(missing.code, 2);
    EXPECT_EQ(missing.err, "erro: nao achei nada.qsl\n");
    std::filesystem::create_directory(dir.Path() / "vazia");
    EXPECT_EQ(RunTool(dir, "verificar vazia").err, "erro: diga qual arquivo ou pasta\n");
}

TEST(Program, RunOptions) {
    quorin::test::TempDir dir;
    ASSERT_TRUE(quorin::test::WriteFileBytes(dir.Path() / "s" / "a.qsl", "modulo A\n"));
    ASSERT_TRUE(quorin::test::WriteFileBytes(dir.Path() / "s" / "b.qsl", "modulo B\n"));
    Outcome last = RunTool(dir, "executar s/a.qsl --ticks");
    EXPECT_EQ(last.code, 2);
    EXPECT_EQ(last.err, "erro: nao conheco a opcao --ticks\n");
    Outcome big = RunTool(dir, "executar s/a.qsl --ticks 18446744073709551616");
    EXPECT_EQ(big.code, 2);
    EXPECT_EQ(big.err, "erro: --ticks pede um numero\n");
    Outcome seed = RunTool(dir, "executar s/a.qsl --semente -1");
    EXPECT_EQ(seed.err, "erro: --semente pede um numero\n");
    Outcome two = RunTool(dir, "executar s");
    EXPECT_EQ(two.code, 2);
    EXPECT_EQ(two.err, "erro: \"executar\" roda um arquivo por vez\n");
}

TEST(Program, VerifyFolderOrderAndFailures) {
    quorin::test::TempDir dir;
    ASSERT_TRUE(quorin::test::WriteFileBytes(dir.Path() / "p" / "b.qsl", "modulo B\n"));
    ASSERT_TRUE(quorin::test::WriteFileBytes(dir.Path() / "p" / "A.qsl", "modulo A\n"));
    ASSERT_TRUE(quorin::test::WriteFileBytes(dir.Path() / "p" / "c.txt", "lixo\n"));
    ASSERT_TRUE(quorin::test::WriteFileBytes(dir.Path() / "p" / "sub" / "d.qsl", "lixo\n"));
    Outcome good = RunTool(dir, "verificar p");
    EXPECT_EQ(good.code, 0) << good.err;
    EXPECT_EQ(good.out.find("p/A.qsl:"), 0u) << good.out;
    EXPECT_NE(good.out.find("\np/b.qsl:"), std::string::npos);
    EXPECT_NE(good.out.find("\n2 arquivo(s) sem erro\n"), std::string::npos);

    // A file named directly is built whatever its extension; imports that
    // would leave the folder are refused.
    ASSERT_TRUE(
        quorin::test::WriteFileBytes(dir.Path() / "x.txt", "modulo X\nimportar \"../p/A\"\n"));
    Outcome bad = RunTool(dir, "verificar x.txt p/A.qsl");
    EXPECT_EQ(bad.code, 1);
    EXPECT_NE(bad.err.find("x.txt:2:"), std::string::npos) << bad.err;
    EXPECT_NE(bad.err.find("1 de 2 arquivo(s) com erro\n"), std::string::npos);
}

TEST(Program, FormatCheckRewriteAndLineEnds) {
    quorin::test::TempDir dir;
    const auto path = [&](const char* name) { return dir.Path() / name; };
    ASSERT_TRUE(quorin::test::WriteFileBytes(path("ok.qsl"), "\xEF\xBB\xBFmodulo A\r\nx = 1\r\n"));
    ASSERT_TRUE(quorin::test::WriteFileBytes(path("feio.qsl"), "modulo B\nx=1"));
    Outcome check = RunTool(dir, "formatar --conferir ok.qsl feio.qsl");
    EXPECT_EQ(check.code, 1);
    EXPECT_EQ(check.out, "feio.qsl: ha o que arrumar\n");
    EXPECT_EQ(check.err, "1 arquivo(s) fora do formato\n");
    EXPECT_EQ(quorin::test::ReadFileBytes(path("feio.qsl")), "modulo B\nx=1");

    Outcome rewrite = RunTool(dir, "formatar ok.qsl feio.qsl");
    EXPECT_EQ(rewrite.code, 0) << rewrite.err;
    EXPECT_EQ(rewrite.out, "feio.qsl: arrumado\n2 arquivo(s) no formato, 1 arrumado(s)\n");
    EXPECT_EQ(quorin::test::ReadFileBytes(path("feio.qsl")), "modulo B\nx = 1\n");
    EXPECT_EQ(quorin::test::ReadFileBytes(path("ok.qsl")), "\xEF\xBB\xBFmodulo A\r\nx = 1\r\n");
    EXPECT_EQ(RunTool(dir, "formatar --conferir ok.qsl feio.qsl").out, "2 arquivo(s) no formato\n");

    ASSERT_TRUE(quorin::test::WriteFileBytes(path("quebrado.qsl"), "x = \"sem fim\n"));
    Outcome refused = RunTool(dir, "formatar quebrado.qsl");
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.err.find("quebrado.qsl: nao formatei, porque o arquivo nao pode ser lido "
                               "inteiro\n"),
              std::string::npos);
    EXPECT_EQ(refused.out, "");
}

}  // namespace
