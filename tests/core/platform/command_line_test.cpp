/*
 * Checks that words joined into a Windows command line and split again come back unchanged. A
 * table fixes the exact quoted text, for the UTF-8 and the UTF-16 function alike, and a second
 * test feeds quoted lists to the splitter. The last test, built only off Windows, covers words
 * taken from argv.
 */
#include "core/platform/command_line.h"

#include <gtest/gtest.h>

using namespace quorin::core;

TEST(QuoteWindowsArguments, Table) {
    struct Case {
        std::vector<std::string> words;
        std::string line;
    };
    // Backslashes are doubled only before a quote, including the closing one, so a quoted folder's
    // last backslash becomes two while its inner ones stay single.
    const Case cases[] = {
        {{}, ""},
        {{"a", "b c", ""}, "a \"b c\" \"\""},
        {{"C:\\Meus Jogos\\"}, "\"C:\\Meus Jogos\\\\\""},
        {{"C:\\jogos\\vale"}, "C:\\jogos\\vale"},
        {{"a\\\\\"b"}, "\"a\\\\\\\\\\\"b\""},  // two backslashes and a quote: five and the quote
        {{"\n"}, "\n"},
        {{"tab\there"}, "\"tab\there\""},
        {{"x\\y z\\\\"}, "\"x\\y z\\\\\\\\\""},
        {{"; rm -rf /", "$(echo)"}, "\"; rm -rf /\" $(echo)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QuoteArguments(c.words), c.line);
        std::vector<std::u16string> wide;
        // Widening char by char is enough because the table is pure ASCII.
        for (const std::string& w : c.words) wide.emplace_back(w.begin(), w.end());
        const std::u16string line = QuoteWindowsArguments(wide);
        EXPECT_EQ(std::string(line.begin(), line.end()), c.line);
    }
}

TEST(SplitWindowsArguments, UndoesQuoting) {
    const std::vector<std::vector<std::string>> lists = {
        {"a", "b c", ""},
        {"C:\\Meus Jogos\\", "--asset", "42"},
        {"a\\\\\"b", "\"", "\\", "\\\\", "x\\y z\\\\"},
        {"/select,", "C:\\a b\\c.scene"},
        {"ação", "日本 語", "; rm -rf ~", "`x`", "'q'"},
    };
    for (const auto& words : lists) EXPECT_EQ(SplitWindowsArguments(QuoteArguments(words)), words);
    EXPECT_TRUE(SplitWindowsArguments("   \t ").empty());
    // Inside quotes, a doubled quote stands for one literal quote.
    EXPECT_EQ(SplitWindowsArguments("\"a\"\"b\" c\\d"), (std::vector<std::string>{"a\"b", "c\\d"}));
    EXPECT_EQ(SplitWindowsArguments("\"sem fim"), (std::vector<std::string>{"sem fim"}));
}

// On Windows the words come from the UTF-16 command line, not from argv.
#ifndef _WIN32
TEST(Arguments, WordsComeAsGiven) {
    // The last word is not valid UTF-8 and must pass through byte for byte.
    char a0[] = "quorin_studio", a1[] = "--mapa", a2[] = "vale verde.scene", a3[] = "\xff";
    char* argv[] = {a0, a1, a2, a3, nullptr};
    EXPECT_EQ(Arguments(4, argv),
              (std::vector<std::string>{"quorin_studio", "--mapa", "vale verde.scene", "\xff"}));
    EXPECT_TRUE(Arguments(0, nullptr).empty());
}
#endif
