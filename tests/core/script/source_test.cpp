/*
 * Checks how byte offsets in a script become lines, columns and slices, how names lose their
 * accents, and how diagnostics turn those positions into text. Offsets count bytes while columns
 * count characters, so accented letters and line endings are where the two part. Positions outside
 * the text are cut to it and not treated as errors, which the diagnostics tests rely on when they
 * report past the end.
 */
#include "core/script/source.h"

#include <gtest/gtest.h>

#include "core/script/diagnostics.h"

namespace qs = quorin::core::script;

TEST(SourceFile, LineStartsAndLocations) {
    qs::SourceFile empty("", "");
    // Even an empty text has one line, so offset 0 has a place to be reported at.
    ASSERT_EQ(empty.lines.size(), 1u);
    EXPECT_EQ(empty.At(0).line, 1u);
    EXPECT_EQ(empty.At(0).column, 1u);
    EXPECT_EQ(empty.Line(1), "");

    qs::SourceFile abc("f", "a\nb");
    ASSERT_EQ(abc.lines, (std::vector<std::uint32_t>{0, 2}));
    struct Case {
        std::uint32_t offset, line, column;
    };
    for (Case c : {Case{1, 1, 2}, Case{2, 2, 1}, Case{100, 2, 2}}) {
        qs::Location at = abc.At(c.offset);
        EXPECT_EQ(at.line, c.line) << c.offset;
        EXPECT_EQ(at.column, c.column) << c.offset;
    }

    qs::SourceFile accents("f", "ent\xC3\xA3o x");
    // The accented letter takes bytes 3 and 4 but one column, so five characters stand before
    // offset 6.
    EXPECT_EQ(accents.At(6).column, 6u);

    qs::SourceFile crlf("f", "a\r\nb");
    // The carriage return is left out of the line's text, yet it still takes a column: the newline
    // at offset 2 is in column 3.
    EXPECT_EQ(crlf.Line(1), "a");
    EXPECT_EQ(crlf.At(2).line, 1u);
    EXPECT_EQ(crlf.At(2).column, 3u);
    EXPECT_EQ(crlf.Line(0), "");
    EXPECT_EQ(crlf.Line(-3), "");
    EXPECT_EQ(crlf.Line(3), "");
    EXPECT_EQ(crlf.Line(2), "b");

    qs::SourceFile ending("f", "x\n");
    // A final newline opens one more, empty line.
    EXPECT_EQ(ending.lines, (std::vector<std::uint32_t>{0, 2}));
}

TEST(SourceFile, SliceIsCutAtTheText) {
    qs::SourceFile f("f", "abcdef");
    EXPECT_EQ(f.Slice({1, 3}), "bc");
    EXPECT_EQ(f.Slice({3, 3}), "");
    // A reversed range gives an empty slice, as does one that starts at the end.
    EXPECT_EQ(f.Slice({4, 2}), "");
    EXPECT_EQ(f.Slice({6, 9}), "");
    EXPECT_EQ(f.Slice({4, 90}), "ef");
}

TEST(Folding, AccentsFoldCaseStays) {
    EXPECT_EQ(qs::FoldName("A\xC3\xA7\xC3\xA3o"), "Acao");
    EXPECT_EQ(qs::FoldName("ENT\xC3\x83O"), "ENTAO");
    EXPECT_EQ(qs::FoldLower("A\xC3\xA7\xC3\xA3o"), "acao");
    // Letters with no plain base letter in the table pass through unchanged.
    EXPECT_EQ(qs::FoldName("\xC3\xA6\xC3\xB8"), "\xC3\xA6\xC3\xB8");
    EXPECT_EQ(qs::FoldLower("\xC3\xA6\xC3\xB8"), "\xC3\xA6\xC3\xB8");
    EXPECT_EQ(qs::FoldName("x\xC3"), "x\xC3");  // truncated sequence copied through
    EXPECT_EQ(qs::FoldLower("\xC3\x91\xC3\x87"), "nc");

    // Starts at an odd value to show that a failed lookup also writes the length, as 0.
    std::int32_t length = 7;
    EXPECT_EQ(qs::AccentedLetter("a\xC3", 1, length), 0);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(qs::AccentedLetter("\xC3\xA9", 0, length), 'e');
    EXPECT_EQ(length, 2);

    EXPECT_EQ(qs::CountCharacters("a\xC3\xA7\xC3\xA3o"), 4u);
    EXPECT_EQ(qs::CountCharacters(""), 0u);
}

TEST(Diagnostics, LayoutAndLimit) {
    qs::SourceFile f("principal.qsl", "modulo X\n  a b c d e f\n");
    qs::Diagnostics list;
    list.Add(f, {9, 10}, "M", "");
    list.Add(f, {11, 12}, "M2", "H");
    EXPECT_EQ(list.items[0].Describe(), "principal.qsl:2:1: erro: M");
    EXPECT_EQ(list.items[1].Describe(), "principal.qsl:2:3: erro: M2\n  H");
    EXPECT_EQ(list.Describe(), "principal.qsl:2:1: erro: M\nprincipal.qsl:2:3: erro: M2\n  H\n");

    list.Warn(f, {500, 501}, "W");
    EXPECT_EQ(list.errors, 2u);
    EXPECT_EQ(list.items[2].Describe(), "principal.qsl:3:1: aviso: W");

    for (int i = 0; i < 40; ++i) list.Add(f, {0, 0}, "x", "");
    // Three entries are there already, so 22 of the 40 fit. The warning takes one of the 25 places
    // without counting as an error, which leaves 24 errors.
    EXPECT_EQ(list.items.size(), 25u);
    EXPECT_EQ(list.errors, 24u);

    qs::Diagnostics nameless;
    nameless.Add(qs::SourceFile("", ""), {0, 0}, "nao ha nenhum arquivo de script para compilar",
                 "");
    EXPECT_EQ(nameless.items[0].Describe(),
              ":1:1: erro: nao ha nenhum arquivo de script para compilar");
    EXPECT_EQ(qs::Diagnostics{}.Describe(), "");
}
