/*
 * Checks the launcher settings as text, one key and value per line, in both directions. Read wraps
 * a string in a stream for ReadLauncherSettings, and WriteLauncherSettings turns a record back
 * into text, so several cases compare whole texts instead of single fields. Order counts in that
 * text: a "uso" line belongs to the "projeto" line before it. Further cases feed damaged,
 * out-of-range and surplus lines and check that those are dropped while the lines around them
 * still count.
 */
#include "launcher/launcher_settings.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace quorin::editor::launcher;

namespace {

LauncherSettings Read(const std::string& text) {
    std::istringstream in(text);
    return ReadLauncherSettings(in);
}

TEST(LauncherSettingsTest, DefaultRecordIsOneLineAndAnEmptyFileReadsAsDefault) {
    EXPECT_EQ(WriteLauncherSettings(LauncherSettings{}), "lembrar 0\n");
    const LauncherSettings s = Read("");
    EXPECT_EQ(WriteLauncherSettings(s), "lembrar 0\n");
    EXPECT_EQ(SettingsPath({"/casa", "/programa"}),
              std::filesystem::path("/casa/maps/launcher.settings"));
}

TEST(LauncherSettingsTest, WritesAndReadsBackEveryField) {
    LauncherSettings s;
    s.module = "editor";
    s.remember = true;
    s.scale = 1.3f;
    s.order_by_name = true;
    s.list_view = true;
    s.skip_version = "0.21.0";
    s.has_centre = true;
    s.centre_x = 10.7f;
    s.centre_y = -3.2f;
    s.projects = {"/jogos/Meus Jogos/Ilha", "/jogos/Corrida"};
    s.last_use = {1700000000, 0};
    const std::string text = WriteLauncherSettings(s);
    // The centre is cut toward zero, so 10.7 is written as 10, where rounding would give 11. The
    // second project's use is 0 and gets no "uso" line.
    EXPECT_EQ(text,
              "modulo editor\nlembrar 1\nescala 1.30\nordem nome\nvista lista\n"
              "pular_versao 0.21.0\ncentro 10 -3\nprojeto /jogos/Meus Jogos/Ilha\nuso 1700000000\n"
              "projeto /jogos/Corrida\n");
    const LauncherSettings back = Read(text);
    EXPECT_EQ(WriteLauncherSettings(back), text);
    EXPECT_EQ(back.projects, s.projects);
    EXPECT_EQ(back.last_use, s.last_use);
    EXPECT_FLOAT_EQ(back.scale, 1.3f);
    EXPECT_FLOAT_EQ(back.centre_x, 10.0f);
}

TEST(LauncherSettingsTest, ScaleIsTakenOnlyWhenWholeFiniteAndInRange) {
    struct Case {
        const char* word;
        float scale;
    };
    const Case cases[] = {{"2.5", 1.0f}, {"1,5", 1.0f},   {"abc", 1.0f},
                          {"nan", 1.0f}, {"0.75", 0.75f}, {"2", 2.0f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(Read(std::string("escala ") + c.word + "\n").scale, c.scale) << c.word;
    // The writer holds the scale to the range the reader accepts: 0.5 goes out as 0.75, which
    // reads back, where a written 0.50 would be refused.
    LauncherSettings small;
    small.scale = 0.5f;
    EXPECT_EQ(WriteLauncherSettings(small), "lembrar 0\nescala 0.75\n");
}

TEST(LauncherSettingsTest, ReadsCentreUseAndProjectsTolerantly) {
    // The first "uso" has no project yet and "Modulo" has a capital, so both are dropped. /x keeps
    // 0 because -5 is refused, /y because nineteen digits are too many although they fit 64 bits,
    // and /z takes 13, the later of its two.
    const LauncherSettings s = Read(
        "uso 55\r\nModulo editor\r\ncentro 10.7 -3.2\r\nprojeto   /a/b c  \r\nuso 0\r\n"
        "projeto /x\r\nuso -5\r\nprojeto /y\r\nescala 1.5\r\nuso 1234567890123456789\r\n"
        "projeto /z\r\nuso 12\r\nuso 13\r\n");
    EXPECT_TRUE(s.module.empty());
    EXPECT_TRUE(s.has_centre);
    EXPECT_FLOAT_EQ(s.centre_x, 10.7f);
    EXPECT_FLOAT_EQ(s.centre_y, -3.2f);
    ASSERT_EQ(s.projects.size(), 4u);
    EXPECT_EQ(s.projects[0], "/a/b c");
    EXPECT_EQ(s.last_use, (std::vector<std::int64_t>{0, 0, 0, 13}));
    EXPECT_FLOAT_EQ(s.scale, 1.5f);
}

TEST(LauncherSettingsTest, NinthProjectAndItsUseAreIgnored) {
    std::string text;
    // The last pass writes /p8, past the limit of eight. Its use has to go with it, so that
    // last_use stays as long as projects.
    for (int i = 0; i < 9; ++i) text += "projeto /p" + std::to_string(i) + "\nuso 5\n";
    const LauncherSettings s = Read(text);
    ASSERT_EQ(s.projects.size(), 8u);
    EXPECT_EQ(s.projects.back(), "/p7");
    EXPECT_EQ(s.last_use, std::vector<std::int64_t>(8, 5));
}

// A "lembrar" that is not a number is skipped, and the lines after it still
// count: the save at exit would otherwise drop them.
TEST(LauncherSettingsTest, UnreadableRememberValueDoesNotLoseLaterLines) {
    const LauncherSettings s = Read("lembrar sim\nmodulo editor\nprojeto /a\nuso 9\n");
    EXPECT_FALSE(s.remember);
    EXPECT_EQ(s.module, "editor");
    ASSERT_EQ(s.projects.size(), 1u);
    EXPECT_EQ(s.last_use[0], 9);
    EXPECT_TRUE(Read("lembrar 1\n").remember);
}

// A "projeto" with nothing after it is ignored instead of taking the next
// line as its path.
TEST(LauncherSettingsTest, EmptyProjectValueDoesNotTakeTheNextLine) {
    const LauncherSettings s = Read("projeto\nmodulo editor\nprojeto   \r\nuso 4\nlembrar 1\n");
    EXPECT_TRUE(s.projects.empty());
    EXPECT_EQ(s.module, "editor");
    EXPECT_TRUE(s.remember);
}

TEST(LauncherSettingsTest, TruncationHoldsOutOfRangeValues) {
    EXPECT_EQ(TruncateToInt32(-3.9), -3);
    EXPECT_EQ(TruncateToInt32(1e20), 2147483647);
    // Written as a subtraction because 2147483648 does not fit an int.
    EXPECT_EQ(TruncateToInt32(-1e20), -2147483647 - 1);
}

}  // namespace
