#include "script_tool/format.h"

#include <gtest/gtest.h>

#include <string>

using quorin::core::script::Diagnostics;
using quorin::core::script::Format;
using quorin::core::script::SourceFile;

namespace {

std::string Formatted(const std::string& text) {
    Diagnostics diagnostics;
    std::string out = "untouched";
    EXPECT_TRUE(Format(SourceFile("t.qsl", text), diagnostics, out)) << diagnostics.Describe();
    return out;
}

TEST(Format, SpacingOfSingleLines) {
    const struct {
        const char* source;
        const char* written;
    } cases[] = {
        {"se(a)entao\nfim\n", "se (a) entao\nfim\n"},
        {"f( a ,b )\n", "f(a, b)\n"},
        {"x=-1\n", "x = -1\n"},
        {"x=a-1\n", "x = a - 1\n"},
        {"y = lista [ 1 ] . b\n", "y = lista[1].b\n"},
        {"v = vetor3 (0.0,1.0,0.0)\n", "v = vetor3(0.0, 1.0, 0.0)\n"},
        {"retorne(x)\n", "retorne (x)\n"},
        {"x = -(a+b)\n", "x = -(a + b)\n"},
        {"x\t=  \"a  b\"   // nota   \n", "x = \"a  b\" // nota\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(Formatted(c.source), c.written) << c.source;
}

TEST(Format, HookHeadersOpenBlocksAndKeepTheirSpace) {
    EXPECT_EQ(Formatted("ao tocar(outro)\nx = 1\nfim\n"), "ao tocar (outro)\n    x = 1\nfim\n");
    EXPECT_EQ(Formatted("a cada tick\nx = 1\nfim\n"), "a cada tick\n    x = 1\nfim\n");
    // Two words are not a hook header, and neither is an assignment.
    EXPECT_EQ(Formatted("a cada\nx = 1\n"), "a cada\nx = 1\n");
    EXPECT_EQ(Formatted("ao = 1\nx = 1\n"), "ao = 1\nx = 1\n");
}

TEST(Format, NestingOfBlocksAndCases) {
    EXPECT_EQ(Formatted("se x entao\ny = 1\nsenao\ny = 2\nfim\n"),
              "se x entao\n    y = 1\nsenao\n    y = 2\nfim\n");
    EXPECT_EQ(Formatted("escolha x\ncaso 1\ny = 1\ncaso 2\ny = 2\nfim\n"),
              "escolha x\ncaso 1\n    y = 1\ncaso 2\n    y = 2\nfim\n");
    EXPECT_EQ(Formatted("se x entao y = 1 fim\nz = 2\n"), "se x entao y = 1 fim\nz = 2\n");
    EXPECT_EQ(Formatted("fim\nfim\nx = 1\n"), "fim\nfim\nx = 1\n");
}

TEST(Format, EmptyLinesAndLineEnds) {
    EXPECT_EQ(Formatted(""), "");
    EXPECT_EQ(Formatted(" \t\r\n\n  \n"), "");
    EXPECT_EQ(Formatted("\n\nx = 1\n\n\n\ny = 2\n\n\n"), "x = 1\n\ny = 2\n");
    EXPECT_EQ(Formatted("x = 1"), "x = 1\n");
    EXPECT_EQ(Formatted("x = 1\r\n\r\ny = 2\r\n"), "x = 1\n\ny = 2\n");
    // A file that does not compile (no "fim") still formats.
    EXPECT_EQ(Formatted("se x entao\ny=1\n"), "se x entao\n    y = 1\n");
}

// Whatever the layout, reading the result back gives the same tokens, and a
// second pass changes nothing.
TEST(Format, KeepsEveryTokenAndIsStable) {
    const struct {
        const char* source;
        const char* written;
    } cases[] = {
        // A comment inside brackets, where a line feed does not end the line.
        {"(//\nv", "(//\n    v\n"},
        {"se x entao\nf(a, // primeiro\n  b)\nfim\n",
         "se x entao\n    f(a, // primeiro\n        b)\nfim\n"},
        {"x = [1, // um\n// dois\n2]\n", "x = [1, // um\n    // dois\n    2]\n"},
        // An integer, a dot and a number must not fuse into a real.
        {"1. 3", "1. 3\n"},
        {"x = 1 . 3.5\n", "x = 1. 3.5\n"},
        {"x = a . 5\n", "x = a.5\n"},
        {"x = 1.5 . 2\n", "x = 1.5.2\n"},
    };
    for (const auto& c : cases) {
        const std::string once = Formatted(c.source);
        EXPECT_EQ(once, c.written) << c.source;
        EXPECT_EQ(Formatted(once), once) << c.source;
    }
}

// Every "se" without "fim" indents the rest of the file once more: a few
// thousand of them would need gigabytes of blanks.
TEST(Format, RefusesATextPastTheLimitAndLeavesOutput) {
    std::string source;
    for (int i = 0; i < 6000; ++i) source += "se\n";
    Diagnostics diagnostics;
    std::string out = "untouched";
    EXPECT_FALSE(Format(SourceFile("t.qsl", source), diagnostics, out));
    EXPECT_EQ(out, "untouched");
    ASSERT_EQ(diagnostics.items.size(), 1u);
    EXPECT_EQ(diagnostics.items[0].message,
              "o texto formatado passaria de 64 MiB; o arquivo fica como esta");
    // Inside brackets the same blanks come from comments, line after line.
    std::string bracketed;
    for (int i = 0; i < 5000; ++i) bracketed += "se\n";
    bracketed += "f(";
    for (int i = 0; i < 20000; ++i) bracketed += "// nota\n";
    bracketed += ")\n";
    Diagnostics again;
    EXPECT_FALSE(Format(SourceFile("t.qsl", bracketed), again, out));
    EXPECT_EQ(out, "untouched");
    // Below the limit the same shape formats.
    EXPECT_EQ(Formatted("se\nse\nf(// a\n)\n"), "se\n    se\n        f(// a\n            )\n");
}

TEST(Format, TokenizerErrorRefusesAndLeavesOutput) {
    Diagnostics diagnostics;
    std::string out = "untouched";
    EXPECT_FALSE(Format(SourceFile("t.qsl", "x = \"sem fim\n"), diagnostics, out));
    EXPECT_EQ(out, "untouched");
    EXPECT_GT(diagnostics.errors, 0u);
}

}  // namespace
