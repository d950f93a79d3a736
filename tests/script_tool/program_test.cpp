// The console commands as a user runs them: exit codes, output lines, files.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "tests/support/test_support.h"

namespace {

// Runs the script console tool through the shell, as a user would, and compares exit code,
// standard output and standard error with fixed Portuguese text. A test writes small scripts into
// its own temporary folder, passes RunTool an argument string and checks the Outcome that comes
// back. The codes follow one scheme: 0 for success, 1 when a script or its format fails, 2 when
// the command line cannot be acted on. The texts are compared to the letter, so a changed message
// in the tool has to be changed here too.
struct Outcome {
    int code = -1;
    std::string out;
    std::string err;
};

// The arguments go into the shell line unquoted, so the shell splits them into words; a name with
// spaces would need its own quotes. popen hands back standard output only, which is why standard
// error takes the way round through a file.
Outcome RunTool(const quorin::test::TempDir& dir, const std::string& arguments) {
    const std::filesystem::path errPath = dir.Path() / "stderr.txt";
    // The cd makes the folder the tool's working directory, so messages carry short names such as
    // "p/A.qsl". With && a failed cd ends the line with an error and the tool does not run.
    const std::string command = "cd '" + dir.Path().string() + "' && '" +
                                std::string(QUORIN_SCRIPT_PROGRAM) + "' " + arguments + " 2>'" +
                                errPath.string() + "'";
    Outcome outcome;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return outcome;
    char chunk[4096];
    // fread returns 0 at the end of the stream. Appending by count rather than as a C string keeps
    // any zero bytes.
    std::size_t got = 0;
    while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) outcome.out.append(chunk, got);
    // pclose waits for the shell and returns a wait status, not the exit code, so it has to be
    // unpacked. A code of -1 means popen failed or the shell did not exit normally.
    const int status = pclose(pipe);
    outcome.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Read only after pclose, when the command has ended and the file is complete.
    outcome.err = quorin::test::ReadFileBytes(errPath);
    return outcome;
}

TEST(Program, CommandSelectionAndUsage) {
    quorin::test::TempDir dir;
    Outcome none = RunTool(dir, "");
    EXPECT_EQ(none.code, 2);
    // rfind with position 0 can match only at the very start, so this is a "starts with" test.
    EXPECT_EQ(none.err.rfind("uso: quorin_script <comando> [argumentos]\n\n", 0), 0u);
    EXPECT_NE(none.err.find("\n  --lsp                                servidor de linguagem, por "
                            "stdin/stdout\n"),
              std::string::npos);
    // Asking for help is a success, while giving no command at all prints the usage with code 2.
    EXPECT_EQ(RunTool(dir, "-h").code, 0);
    Outcome unknown = RunTool(dir, "ajuda");
    EXPECT_EQ(unknown.code, 2);
    EXPECT_EQ(unknown.err.rfind("erro: nao conheco o comando \"ajuda\"\nuso:", 0), 0u);
    // "formatar" accepts --conferir, but "verificar" does not: options belong to a command. The
    // whole-text comparison also shows that no usage follows this error.
    Outcome option = RunTool(dir, "verificar --conferir");
    EXPECT_EQ(option.code, 2);
    EXPECT_EQ(option.err, "erro: nao conheco a opcao --conferir\n");
    Outcome missing = RunTool(dir, "formatar nada.qsl");
    EXPECT_EQ(missing.code, 2);
    EXPECT_EQ(missing.err, "erro: nao achei nada.qsl\n");
    // An existing folder without scripts counts as naming nothing at all.
    std::filesystem::create_directory(dir.Path() / "vazia");
    EXPECT_EQ(RunTool(dir, "verificar vazia").err, "erro: diga qual arquivo ou pasta\n");
}

TEST(Program, RunOptions) {
    quorin::test::TempDir dir;
    ASSERT_TRUE(quorin::test::WriteFileBytes(dir.Path() / "s" / "a.qsl", "modulo A\n"));
    ASSERT_TRUE(quorin::test::WriteFileBytes(dir.Path() / "s" / "b.qsl", "modulo B\n"));
    // As the last word, --ticks has no value to take and is reported as an unknown option, not as
    // a bad number.
    Outcome last = RunTool(dir, "executar s/a.qsl --ticks");
    EXPECT_EQ(last.code, 2);
    EXPECT_EQ(last.err, "erro: nao conheco a opcao --ticks\n");
    // This is 2^64, one more than an unsigned 64-bit integer holds; it must be refused, not
    // wrapped round to 0.
    Outcome big = RunTool(dir, "executar s/a.qsl --ticks 18446744073709551616");
    EXPECT_EQ(big.code, 2);
    EXPECT_EQ(big.err, "erro: --ticks pede um numero\n");
    Outcome seed = RunTool(dir, "executar s/a.qsl --semente -1");
    EXPECT_EQ(seed.err, "erro: --semente pede um numero\n");
    // The folder stands for both of its scripts, and "executar" takes one.
    Outcome two = RunTool(dir, "executar s");
    EXPECT_EQ(two.code, 2);
    EXPECT_EQ(two.err, "erro: \"executar\" roda um arquivo por vez\n");
}

TEST(Program, VerifyFolderOrderAndFailures) {
    quorin::test::TempDir dir;
    ASSERT_TRUE(quorin::test::WriteFileBytes(dir.Path() / "p" / "b.qsl", "modulo B\n"));
    ASSERT_TRUE(quorin::test::WriteFileBytes(dir.Path() / "p" / "A.qsl", "modulo A\n"));
    // Neither this text file nor the script in the subfolder is valid. The run still ends with 0
    // and counts 2 files, so a folder contributes its own .qsl files only and is not searched
    // deeper.
    ASSERT_TRUE(quorin::test::WriteFileBytes(dir.Path() / "p" / "c.txt", "lixo\n"));
    ASSERT_TRUE(quorin::test::WriteFileBytes(dir.Path() / "p" / "sub" / "d.qsl", "lixo\n"));
    Outcome good = RunTool(dir, "verificar p");
    EXPECT_EQ(good.code, 0) << good.err;
    // The module's name, its counts and its digest in 64 hexadecimal digits.
    ASSERT_EQ(good.out.find("p/A.qsl: modulo A, "), 0u) << good.out;
    const std::string first = good.out.substr(0, good.out.find('\n'));
    EXPECT_NE(first.find(" funcao(oes), 0 variavel(is), resumo "), std::string::npos) << first;
    // The digest is the last word of the line, so it starts after the last space.
    const std::string digest = first.substr(first.rfind(' ') + 1);
    EXPECT_EQ(digest.size(), 64u);
    EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos) << digest;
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

    // The checker's problems fail a file that parses.
    ASSERT_TRUE(quorin::test::WriteFileBytes(dir.Path() / "t.qsl",
                                             "modulo T\nfuncao f(): inteiro\n  retorne 1\nfim\n"
                                             "x: inteiro = \"a\"\n"));
    Outcome typed = RunTool(dir, "verificar t.qsl");
    EXPECT_EQ(typed.code, 1);
    EXPECT_EQ(typed.out, "");
    EXPECT_EQ(typed.err.rfind("t.qsl:5:", 0), 0u) << typed.err;
    EXPECT_NE(typed.err.find("\n1 de 1 arquivo(s) com erro\n"), std::string::npos) << typed.err;
}

TEST(Program, RunPrintsWhatTheScriptWritesThenItsState) {
    quorin::test::TempDir dir;
    // The imports name files without extension and are found in scripts/, although the tool runs
    // one folder above. dobro(21) calls mais(21) = 22, then 22 * 2 - 2 = 42, the number printed
    // below.
    ASSERT_TRUE(quorin::test::WriteFileBytes(dir.Path() / "scripts" / "util.qsl",
                                             "modulo Util\nimportar \"mais\"\n"
                                             "funcao dobro(n: inteiro): inteiro\n"
                                             "  retorne mais(n) * 2 - 2\nfim\n"));
    ASSERT_TRUE(quorin::test::WriteFileBytes(
        dir.Path() / "scripts" / "mais.qsl",
        "modulo Mais\nfuncao mais(n: inteiro): inteiro\n  retorne n + 1\nfim\n"));
    ASSERT_TRUE(
        quorin::test::WriteFileBytes(dir.Path() / "scripts" / "jogo.qsl",
                                     "modulo Jogo\n"
                                     "importar \"util\"\n"
                                     "estado\n  ticks: inteiro\n  passo: real\n"
                                     "  sorte: inteiro\nfim\n"
                                     "ao iniciar\n  escreva(\"ola \" + texto(dobro(21)))\nfim\n"
                                     "a cada tick(dt: real)\n  ticks = ticks + 1\n"
                                     "  passo = dt\n  sorte = aleatorio(1, 1000000)\nfim\n"
                                     "ao encerrar\n  escreva(\"fim\")\nfim\n"));
    Outcome ran = RunTool(dir, "executar scripts/jogo.qsl --ticks 3");
    ASSERT_EQ(ran.code, 0) << ran.err;
    EXPECT_EQ(ran.err, "");
    // What the script writes, the closing handler's "fim" included, comes before the state dump.
    const std::string head =
        "ola 42\nfim\n--- estado depois de 3 tick(s) ---\nformato = 1\n"
        "modulo = Jogo\nprograma = ";
    ASSERT_EQ(ran.out.rfind(head, 0), 0u) << ran.out;
    // passo holds the tick length, 1/60 as a 32-bit float, in decimal and in exact hexadecimal
    // form.
    EXPECT_NE(ran.out.find("\nticks = 3\npasso = 0.0166666675 (0x1.111112p-6)\nsorte = "),
              std::string::npos)
        << ran.out;
    const std::size_t summary = ran.out.find("\nresumo do estado ");
    ASSERT_NE(summary, std::string::npos);
    // One newline, 17 characters of "resumo do estado ", 64 digits and a final newline: 83
    // characters, so nothing may follow the digest.
    EXPECT_EQ(ran.out.size() - summary, 1 + 17 + 64 + 1u);

    // The same seed gives the same state; another seed another draw.
    EXPECT_EQ(RunTool(dir, "executar scripts/jogo.qsl --ticks 3 --semente 1").out, ran.out);
    // The run without --semente matched seed 1, so 1 is the default.
    EXPECT_NE(RunTool(dir, "executar scripts/jogo.qsl --ticks 3 --semente 2").out, ran.out);

    Outcome none = RunTool(dir, "executar scripts/jogo.qsl --ticks 0");
    EXPECT_EQ(none.code, 0);
    EXPECT_NE(none.out.find("--- estado depois de 0 tick(s) ---\n"), std::string::npos);
    EXPECT_NE(none.out.find("\nticks = 0\n"), std::string::npos);
}

TEST(Program, RunStopsAtTheFirstFaultOrBuildError) {
    quorin::test::TempDir dir;
    // n starts at 0 and grows before the division: tick 0 computes 10 / 2, tick 1 computes 10 / 1,
    // tick 2 divides by 0. Ticks count from 0, so two ticks pass and the third faults.
    ASSERT_TRUE(quorin::test::WriteFileBytes(dir.Path() / "f.qsl",
                                             "modulo Falha\nestado\n  n: inteiro\nfim\n"
                                             "a cada tick(dt: real)\n  n = n + 1\n"
                                             "  x: inteiro = 10 / (3 - n)\nfim\n"));
    Outcome fault = RunTool(dir, "executar f.qsl --ticks 5");
    EXPECT_EQ(fault.code, 1);
    // A fault prints no state dump.
    EXPECT_EQ(fault.out, "");
    EXPECT_EQ(fault.err.rfind("tick 2: f.qsl:7: ", 0), 0u) << fault.err;
    EXPECT_EQ(RunTool(dir, "executar f.qsl --ticks 2").code, 0);

    // The frame handler runs even without --ticks, and its fault is labelled with the frame
    // instead of the tick.
    ASSERT_TRUE(quorin::test::WriteFileBytes(dir.Path() / "q.qsl",
                                             "modulo Q\na cada quadro(dt: real)\n"
                                             "  z: inteiro = 0\n  x: inteiro = 1 / z\nfim\n"));
    Outcome frame = RunTool(dir, "executar q.qsl");
    EXPECT_EQ(frame.code, 1);
    EXPECT_EQ(frame.err.rfind("quadro 0: q.qsl:4: ", 0), 0u) << frame.err;

    ASSERT_TRUE(
        quorin::test::WriteFileBytes(dir.Path() / "t.qsl", "modulo T\nx: inteiro = \"a\"\n"));
    // A type error stops the run before the first tick, so the message has no tick in front.
    Outcome typed = RunTool(dir, "executar t.qsl");
    EXPECT_EQ(typed.code, 1);
    EXPECT_EQ(typed.out, "");
    EXPECT_EQ(typed.err.rfind("t.qsl:2:", 0), 0u) << typed.err;
}

TEST(Program, FormatCheckRewriteAndLineEnds) {
    quorin::test::TempDir dir;
    const auto path = [&](const char* name) { return dir.Path() / name; };
    // ok.qsl starts with a UTF-8 byte order mark and has Windows line ends; both must survive
    // formatting. feio.qsl lacks the spaces round "=" and the last newline.
    ASSERT_TRUE(quorin::test::WriteFileBytes(path("ok.qsl"), "\xEF\xBB\xBFmodulo A\r\nx = 1\r\n"));
    ASSERT_TRUE(quorin::test::WriteFileBytes(path("feio.qsl"), "modulo B\nx=1"));
    Outcome check = RunTool(dir, "formatar --conferir ok.qsl feio.qsl");
    EXPECT_EQ(check.code, 1);
    EXPECT_EQ(check.out, "feio.qsl: ha o que arrumar\n");
    EXPECT_EQ(check.err, "1 arquivo(s) fora do formato\n");
    // --conferir only reports; the file keeps its bytes.
    EXPECT_EQ(quorin::test::ReadFileBytes(path("feio.qsl")), "modulo B\nx=1");

    // Without --conferir a changed file is no error, and only changed files get a line of their
    // own.
    Outcome rewrite = RunTool(dir, "formatar ok.qsl feio.qsl");
    EXPECT_EQ(rewrite.code, 0) << rewrite.err;
    EXPECT_EQ(rewrite.out, "feio.qsl: arrumado\n2 arquivo(s) no formato, 1 arrumado(s)\n");
    EXPECT_EQ(quorin::test::ReadFileBytes(path("feio.qsl")), "modulo B\nx = 1\n");
    EXPECT_EQ(quorin::test::ReadFileBytes(path("ok.qsl")), "\xEF\xBB\xBFmodulo A\r\nx = 1\r\n");
    EXPECT_EQ(RunTool(dir, "formatar --conferir ok.qsl feio.qsl").out, "2 arquivo(s) no formato\n");

    // The string never closes, so the file cannot be read whole and the formatter declines it with
    // code 1.
    ASSERT_TRUE(quorin::test::WriteFileBytes(path("quebrado.qsl"), "x = \"sem fim\n"));
    Outcome refused = RunTool(dir, "formatar quebrado.qsl");
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.err.find("quebrado.qsl: nao formatei, porque o arquivo nao pode ser lido "
                               "inteiro\n"),
              std::string::npos);
    EXPECT_EQ(refused.out, "");
}

}  // namespace
