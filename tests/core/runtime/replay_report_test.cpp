/*
 * Checks how the outcome of a replay becomes a text report and is read back. A report is a run of
 * key=value lines opened by the verdict, and the verdict also decides the exit code. Some tests go
 * through WriteReplayReport and ReadReplayReport on disk, where the raw bytes can be compared;
 * others hand text straight to ParseReplayReport to try odd lines. A report with no known verdict
 * is refused and leaves the caller's object untouched, while odd numbers, unknown keys and short
 * difference lines are tolerated.
 */
#include "core/runtime/replay_report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/test_support.h"

namespace quorin::core {
namespace {

class ReplayReportFiles : public ::testing::Test {
protected:
    std::filesystem::path Put(const std::string& name, const std::string& bytes) {
        const std::filesystem::path path = folder_ / name;
        // A failed write is recorded but does not stop the test, because an ASSERT cannot be used
        // in a function that returns a value.
        EXPECT_TRUE(test::WriteFileBytes(path, bytes));
        return path;
    }
    static std::string Slurp(const std::filesystem::path& path) {
        return test::ReadFileBytes(path);
    }

    test::TempDir temp_;
    // Bound to the path inside temp_, so temp_ has to stay declared first: members are initialised
    // in declaration order.
    const std::filesystem::path& folder_ = temp_.Path();
};

TEST(ReplayVerdicts, KeysAndExitCodes) {
    // The values 9 and -1 name no verdict; both must fall back to the key and exit code of value
    // 6.
    const struct {
        int value;
        const char* key;
        int exit;
    } table[] = {{0, "ok", 0},
                 {1, "divergiu", 5},
                 {2, "invalido", 4},
                 {3, "versao", 4},
                 {4, "recursos", 7},
                 {5, "outro_jogo", 8},
                 {6, "nao_executado", 4},
                 {9, "nao_executado", 4},
                 {-1, "nao_executado", 4}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.value);
        ReplayReport report;
        report.verdict = static_cast<ReplayVerdict>(row.value);
        EXPECT_STREQ(ReplayVerdictKey(report.verdict), row.key);
        EXPECT_EQ(report.ExitCode(), row.exit);
    }
    // The size is asserted first because the loop below indexes up to 6. Position and numeric
    // value must agree, so a new verdict has to go into the list at its own number.
    ASSERT_EQ(std::size(Verdicts), 7u);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(static_cast<int>(Verdicts[i]), i);
}

TEST_F(ReplayReportFiles, WritesCrLfLinesInOrderAndReadsBack) {
    ReplayReport report;
    report.verdict = ReplayVerdict::Diverged;
    // Line break, tab and carriage return would each break the line format, so the writer turns
    // each into one space. The final \r is why the expected text ends in a space.
    report.message = "quebra\nde\tlinha\r";
    report.engine = "4";
    // 2^64 - 1, the largest value the field holds, must survive the trip as decimal text.
    report.ticks = 18446744073709551615ull;
    report.checkpoints = 3;
    report.tick = 120;
    report.previousTick = 60;
    report.section = "objetos";
    // The first difference belongs to entity 7; the second has none and is written with "-" in
    // that column. The tab inside "a\tb" must become a space, or it would add a column.
    report.differences = {{"objetos", true, 7, "massa", "1", "2"},
                          {"mapa", false, 0, "nome", "a\tb", "c"}};
    report.resources = {"pedra", "arvore"};
    const std::filesystem::path path = folder_ / "relatorio.txt";
    ASSERT_TRUE(WriteReplayReport(path, report));
    // Comparing the whole file fixes the order of the keys and the CRLF endings, not just the
    // presence of the lines.
    EXPECT_EQ(Slurp(path),
              "estado=divergiu\r\nmensagem=quebra de linha \r\nengine=4\r\n"
              "ticks=18446744073709551615\r\ncheckpoints=3\r\ntick=120\r\ntick_anterior=60\r\n"
              "secao=objetos\r\ncampo=objetos\t7\tmassa\t1\t2\r\ncampo=mapa\t-\tnome\ta b\tc\r\n"
              "recurso=pedra\r\nrecurso=arvore\r\n");

    ReplayReport read;
    std::string problem;
    ASSERT_TRUE(ReadReplayReport(path, read, problem));
    EXPECT_TRUE(problem.empty());
    EXPECT_EQ(read.verdict, ReplayVerdict::Diverged);
    // What comes back is the flattened text: control characters replaced on writing are not
    // restored.
    EXPECT_EQ(read.message, "quebra de linha ");
    EXPECT_EQ(read.ticks, report.ticks);
    EXPECT_EQ(read.checkpoints, 3u);
    EXPECT_EQ(read.tick, 120u);
    EXPECT_EQ(read.previousTick, 60u);
    EXPECT_EQ(read.section, "objetos");
    ASSERT_EQ(read.differences.size(), 2u);
    EXPECT_TRUE(read.differences[0].hasEntity);
    EXPECT_EQ(read.differences[0].entity, 7u);
    EXPECT_EQ(read.differences[0].obtained, "2");
    EXPECT_FALSE(read.differences[1].hasEntity);
    EXPECT_EQ(read.differences[1].recorded, "a b");
    EXPECT_EQ(read.resources, (std::vector<std::string>{"pedra", "arvore"}));
}

TEST_F(ReplayReportFiles, UnknownVerdictIsWrittenAsNotRun) {
    ReplayReport report;
    report.verdict = static_cast<ReplayVerdict>(9);
    const std::filesystem::path path = folder_ / "r.txt";
    ASSERT_TRUE(WriteReplayReport(path, report));
    // rfind with position 0 can match only at the very start, so this asks whether the file begins
    // with the state line.
    EXPECT_EQ(Slurp(path).rfind("estado=nao_executado\r\n", 0), 0u);
    ReplayReport read;
    std::string problem;
    ASSERT_TRUE(ReadReplayReport(path, read, problem));
    // The raw 9 is lost on the way: the file holds the key of NotRun, and that is what a reader
    // gets.
    EXPECT_EQ(read.verdict, ReplayVerdict::NotRun);
    EXPECT_EQ(read.ExitCode(), 4);
}

TEST_F(ReplayReportFiles, EmptyReplayedTextKeepsItsDifference) {
    ReplayReport report;
    report.verdict = ReplayVerdict::Diverged;
    report.differences = {{"mapa", true, 3, "nome", "antigo", ""}};
    const std::filesystem::path path = folder_ / "r.txt";
    ASSERT_TRUE(WriteReplayReport(path, report));
    // The tab just before the line end is the empty fifth column. Without it the line would have
    // four columns and be dropped on reading, losing the difference.
    EXPECT_NE(Slurp(path).find("campo=mapa\t3\tnome\tantigo\t\r\n"), std::string::npos);
    ReplayReport read;
    std::string problem;
    ASSERT_TRUE(ReadReplayReport(path, read, problem));
    ASSERT_EQ(read.differences.size(), 1u);
    EXPECT_EQ(read.differences[0].recorded, "antigo");
    EXPECT_EQ(read.differences[0].obtained, "");
}

TEST_F(ReplayReportFiles, CrLfAndLfReadTheSame) {
    const std::string lf = "estado=recursos\nticks=5\ncampo=s\t-\tk\tr\to\nrecurso=x\n";
    std::string crlf;
    for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    ReplayReport a, b;
    std::string problem;
    ASSERT_TRUE(ReadReplayReport(Put("lf", lf), a, problem));
    ASSERT_TRUE(ReadReplayReport(Put("crlf", crlf), b, problem));
    // Formatting both reports compares the fields the writer emits in one go, without needing an
    // equality operator on the type.
    EXPECT_EQ(FormatReplayReport(a), FormatReplayReport(b));
    EXPECT_EQ(a.verdict, ReplayVerdict::Resources);
    // The value sits at the end of its line, so a carriage return left in place would show up here
    // as "o\r".
    EXPECT_EQ(a.differences.at(0).obtained, "o");
    EXPECT_EQ(a.resources, std::vector<std::string>{"x"});
}

TEST(ReplayReportText, NumbersReadTheirLeadingDigits) {
    // Reading stops at the first character that is not a digit, so "12abc" gives 12 and "x12"
    // gives 0. Overflow is not refused either: 2^64 + 1 comes out as 1.
    const struct {
        const char* value;
        std::uint64_t expected;
    } table[] = {{"12abc", 12},
                 {"", 0},
                 {"x12", 0},
                 {"007", 7},
                 {"18446744073709551616", 0},  // wraps modulo 2^64
                 {"18446744073709551617", 1}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.value);
        ReplayReport read;
        std::string problem;
        // The same text goes into the four numeric keys, so they are held to one rule.
        ASSERT_TRUE(ParseReplayReport(std::string("estado=ok\nticks=") + row.value +
                                          "\ncheckpoints=" + row.value + "\ntick=" + row.value +
                                          "\ntick_anterior=" + row.value + "\n",
                                      read, problem));
        EXPECT_EQ(read.ticks, row.expected);
        EXPECT_EQ(read.checkpoints, row.expected);
        EXPECT_EQ(read.tick, row.expected);
        EXPECT_EQ(read.previousTick, row.expected);
    }
}

TEST(ReplayReportText, DifferenceLines) {
    // Columns are section, entity, key, recorded and obtained. "-" means no entity, but an empty
    // column means entity 0; "9x" reads as 9, and columns past the fifth are ignored. With fewer
    // than five the line is dropped and the parse still succeeds.
    const struct {
        const char* line;
        bool kept;
        bool hasEntity;
        std::uint64_t entity;
        const char* obtained;
    } table[] = {
        {"campo=s\t-\tk\tr\to", true, false, 0, "o"},
        {"campo=s\t7\tk\tr\to", true, true, 7, "o"},
        {"campo=s\t\tk\tr\to", true, true, 0, "o"},
        {"campo=s\t9x\tk\tr\to\textra\tmais", true, true, 9, "o"},
        {"campo=s\t-\tk\tr\t", true, false, 0, ""},
        {"campo=s\t-\tk\tr", false, false, 0, ""},
        {"campo=", false, false, 0, ""},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.line);
        ReplayReport read;
        std::string problem;
        ASSERT_TRUE(ParseReplayReport(std::string("estado=ok\n") + row.line + "\n", read, problem));
        ASSERT_EQ(read.differences.size(), row.kept ? 1u : 0u);
        if (!row.kept) continue;
        const FieldDifference& d = read.differences[0];
        EXPECT_EQ(d.section, "s");
        EXPECT_EQ(d.key, "k");
        EXPECT_EQ(d.recorded, "r");
        EXPECT_EQ(d.hasEntity, row.hasEntity);
        EXPECT_EQ(d.entity, row.entity);
        EXPECT_EQ(d.obtained, row.obtained);
    }
}

TEST(ReplayReportText, StateLinesAndRefusals) {
    // Filled beforehand so that a refused parse can be seen to leave the old contents alone.
    ReplayReport kept;
    kept.message = "anterior";
    kept.ticks = 44;
    std::string problem;
    EXPECT_FALSE(ParseReplayReport("estado=talvez\nmensagem=x\n", kept, problem));
    EXPECT_EQ(problem, "o relatorio da verificacao nao tem estado");
    EXPECT_EQ(kept.message, "anterior");
    EXPECT_EQ(kept.ticks, 44u);

    // A known verdict before an unknown one stands; later known ones win.
    problem.clear();
    ASSERT_TRUE(ParseReplayReport("estado=ok\nestado=talvez\n", kept, problem));
    EXPECT_EQ(kept.verdict, ReplayVerdict::Ok);
    EXPECT_TRUE(problem.empty());
    // Members the file does not mention come back empty.
    EXPECT_EQ(kept.message, "");
    EXPECT_EQ(kept.ticks, 0u);
    // Lines without "=" and unknown keys are skipped. The split is at the first "=", so the engine
    // keeps "3=a"; the last of two messages wins, even with no line end after it.
    ASSERT_TRUE(
        ParseReplayReport("sem igual\nestado=versao\nengine=3=a\nestado=outro_jogo\n"
                          "desconhecida=1\nmensagem=a\nmensagem=b",
                          kept, problem));
    EXPECT_EQ(kept.verdict, ReplayVerdict::OtherGame);
    EXPECT_EQ(kept.engine, "3=a");
    EXPECT_EQ(kept.message, "b");
}

TEST_F(ReplayReportFiles, MissingFileIsRefused) {
    ReplayReport report;
    report.message = "intacto";
    std::string problem;
    EXPECT_FALSE(ReadReplayReport(folder_ / "nao_existe.txt", report, problem));
    // A missing file has its own message, distinct from that of a file without a state line.
    EXPECT_EQ(problem, "o relatorio da verificacao nao foi escrito");
    EXPECT_EQ(report.message, "intacto");
}

}  // namespace
}  // namespace quorin::core
