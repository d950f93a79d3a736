/*
 * Checks how source text becomes tokens and diagnostics, and how the vocabulary describes tokens,
 * old spellings and hooks. Lex runs Tokenize on a small file named t.qsl, and Kinds and Lines
 * reduce the result to lists that a test can compare in one step. The cases lean on errors not
 * stopping the lexer: it reports, picks a replacement and goes on to the final EndOfLine and
 * EndOfFile.
 */
#include "core/script/lexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qs = quorin::core::script;
using qs::Tok;

namespace {

struct Lexed {
    std::vector<qs::Token> tokens;
    qs::Diagnostics diagnostics;
};

Lexed Lex(const std::string& text, bool keepComments = false) {
    Lexed out;
    qs::SourceFile file("t.qsl", text);
    out.tokens = qs::Tokenize(file, out.diagnostics, keepComments);
    return out;
}

std::vector<Tok> Kinds(const Lexed& lexed) {
    std::vector<Tok> kinds;
    for (const qs::Token& t : lexed.tokens) kinds.push_back(t.kind);
    return kinds;
}

// Describe renders file, line, column and message, and puts a hint, if there is one, on a second
// line indented by two blanks.
std::vector<std::string> Lines(const Lexed& lexed) {
    std::vector<std::string> lines;
    for (const qs::Diagnostic& d : lexed.diagnostics.items) lines.push_back(d.Describe());
    return lines;
}

}  // namespace

// The stream ends in EndOfLine and EndOfFile whether or not the text ends in LF, so a parser can
// count on a closed last line. Runs of blank or comment lines collapse into one EndOfLine, except
// that kept comments get an EndOfLine of their own.
TEST(Lexer, LineEndsAndEndOfFile) {
    Lexed empty = Lex("");
    ASSERT_EQ(Kinds(empty), (std::vector<Tok>{Tok::EndOfLine, Tok::EndOfFile}));
    EXPECT_EQ(empty.tokens[0].span.begin, 0u);
    EXPECT_EQ(empty.tokens[1].span.end, 0u);

    EXPECT_EQ(Kinds(Lex("x")), (std::vector<Tok>{Tok::Name, Tok::EndOfLine, Tok::EndOfFile}));
    Lexed withLf = Lex("x\n");
    EXPECT_EQ(Kinds(withLf), (std::vector<Tok>{Tok::Name, Tok::EndOfLine, Tok::EndOfFile}));
    EXPECT_EQ(withLf.tokens[1].span.begin, 1u);

    const std::vector<Tok> abLines = {Tok::Name, Tok::EndOfLine, Tok::Name, Tok::EndOfLine,
                                      Tok::EndOfFile};
    EXPECT_EQ(Kinds(Lex("a\n\nb")), abLines);
    EXPECT_EQ(Kinds(Lex("a\n// nota\nb")), abLines);
    EXPECT_EQ(Kinds(Lex("a\r\n\r\nb\r\n")), abLines);
    EXPECT_EQ(Kinds(Lex("\n\na")),
              (std::vector<Tok>{Tok::EndOfLine, Tok::Name, Tok::EndOfLine, Tok::EndOfFile}));

    // With comments kept, the blanks and the tab after the note are trimmed from its text.
    Lexed kept = Lex("a\n// nota  \t\nb", true);
    ASSERT_EQ(Kinds(kept),
              (std::vector<Tok>{Tok::Name, Tok::EndOfLine, Tok::Comment, Tok::EndOfLine, Tok::Name,
                                Tok::EndOfLine, Tok::EndOfFile}));
    EXPECT_EQ(kept.tokens[2].text, "// nota");
}

// The LFs after "a," and after "1" fall inside open brackets and vanish; the one after the first
// ")" counts because the depth is back to 0.
TEST(Lexer, BracketsSwallowLineEnds) {
    EXPECT_EQ(Kinds(Lex("f(a,\nb)\n[1\n]")),
              (std::vector<Tok>{Tok::Name, Tok::LParen, Tok::Name, Tok::Comma, Tok::Name,
                                Tok::RParen, Tok::EndOfLine, Tok::LBracket, Tok::IntegerLit,
                                Tok::RBracket, Tok::EndOfLine, Tok::EndOfFile}));
    // An unmatched ")" leaves the depth at 0, so the next LF still counts.
    EXPECT_EQ(Kinds(Lex(")\nx")), (std::vector<Tok>{Tok::RParen, Tok::EndOfLine, Tok::Name,
                                                    Tok::EndOfLine, Tok::EndOfFile}));
}

// Accents are dropped for the keyword lookup but case is not, so "ENTAO" and "Entao" stay names.
// The token's text keeps the accent as written.
TEST(Lexer, KeywordsFoldAccentsButKeepCase) {
    Lexed lexed = Lex("ent\xC3\xA3o ENTAO entao Entao");
    EXPECT_EQ(lexed.tokens[0].kind, Tok::Entao);
    EXPECT_EQ(lexed.tokens[0].text, "ent\xC3\xA3o");
    EXPECT_EQ(lexed.tokens[1].kind, Tok::Name);
    EXPECT_EQ(lexed.tokens[2].kind, Tok::Entao);
    EXPECT_EQ(lexed.tokens[3].kind, Tok::Name);
    EXPECT_EQ(Lex("dicion\xC3\xA1rio a\xC3\xA7\xC3\xA3o").tokens[1].kind, Tok::Acao);
}

// A number takes the longest part that is valid and leaves the rest to the next token: "0b102" is
// binary 10, value 2, followed by a separate 2, and "1e" without digits after it falls back to 1
// and the keyword. A leading zero does not mean octal, so "0123" is 123.
TEST(Lexer, Numbers) {
    struct Case {
        const char* text;
        std::vector<Tok> kinds;
        std::int64_t first;
    };
    const Case cases[] = {
        {"1_000", {Tok::IntegerLit}, 1000},
        {"0x_", {Tok::IntegerLit}, 0},
        {"0xFF", {Tok::IntegerLit}, 255},
        {"0b102", {Tok::IntegerLit, Tok::IntegerLit}, 2},
        {"0123", {Tok::IntegerLit}, 123},
        {"9223372036854775807", {Tok::IntegerLit}, 9223372036854775807ll},
        {"1e", {Tok::IntegerLit, Tok::E}, 1},  // "e" is the keyword
        {"1e+", {Tok::IntegerLit, Tok::E, Tok::Plus}, 1},
        {"1ex", {Tok::IntegerLit, Tok::Name}, 1},
        {"1.", {Tok::IntegerLit, Tok::Dot}, 1},
        {".5", {Tok::Dot, Tok::IntegerLit}, 0},
        {"12abc", {Tok::IntegerLit, Tok::Name}, 12},
    };
    for (const Case& c : cases) {
        Lexed lexed = Lex(c.text);
        std::vector<Tok> expected = c.kinds;
        expected.push_back(Tok::EndOfLine);
        expected.push_back(Tok::EndOfFile);
        EXPECT_EQ(Kinds(lexed), expected) << c.text;
        EXPECT_EQ(lexed.tokens[0].integer, c.first) << c.text;
        EXPECT_TRUE(lexed.diagnostics.items.empty()) << c.text;
    }
    for (const char* real : {"1e5", "1E+5", "1.5e-3", "2.5", "1_0.2_5"}) {
        Lexed lexed = Lex(real);
        EXPECT_EQ(lexed.tokens[0].kind, Tok::RealLit) << real;
        // Three tokens are the real and the two closing ones, so nothing of the text was split
        // off.
        EXPECT_EQ(lexed.tokens.size(), 3u) << real;
    }
    EXPECT_EQ(Lex("1E+5").tokens[0].real, 100000.0f);
    EXPECT_EQ(Lex("1_0.2_5").tokens[0].real, 10.25f);
}

// The minus is a token of its own, so the digits of -9223372036854775808 are judged alone and do
// not fit; the report is at column 6, after the sign. "x<-1" is taken as an arrow, while the blank
// in "x < -1" keeps it a comparison with no report.
TEST(Lexer, DiagnosticsTable) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"9223372036854775808", {"t.qsl:1:1: erro: este numero nao cabe num inteiro de 64 bits"}},
        {"x = -9223372036854775808",
         {"t.qsl:1:6: erro: este numero nao cabe num inteiro de 64 bits"}},
        {"0xFFFFFFFFFFFFFFFFF", {"t.qsl:1:1: erro: este numero nao cabe num inteiro de 64 bits"}},
        {"a 0x", {"t.qsl:1:3: erro: faltam os digitos depois de \"0x\""}},
        {"0B", {"t.qsl:1:1: erro: faltam os digitos depois de \"0b\""}},
        {"1e39", {"t.qsl:1:1: erro: este numero nao cabe num real"}},
        {"\"a\\qb\"",
         {"t.qsl:1:3: erro: \"\\q\" nao e uma fuga conhecida\n  as fugas sao \\n, \\t, \\r, "
          "\\\" e \\\\"}},
        {"x = \"aberto\ny", {"t.qsl:1:5: erro: faltou fechar as aspas deste texto"}},
        {"!", {"t.qsl:1:1: erro: \"!\" nao e usado nesta linguagem"}},
        {"a;b", {"t.qsl:1:2: erro: \";\" nao e usado nesta linguagem"}},
        {"x<-1",
         {"t.qsl:1:2: erro: \"<-\" nao atribui nesta linguagem\n  use \"=\" para atribuir"}},
        {"x < -1", {}},
        {"{ }",
         {"t.qsl:1:1: erro: \"{\" nao e usado nesta linguagem",
          "t.qsl:1:3: erro: \"}\" nao e usado nesta linguagem"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Lines(Lex(c.text)), c.lines) << c.text;
}

TEST(Lexer, TextLiterals) {
    Lexed escapes = Lex("\"a\\n\\t\\r\\\"\\\\b\"");
    EXPECT_EQ(escapes.tokens[0].text, "a\n\t\r\"\\b");
    // Spans count source bytes, not the decoded text: two quotes, two letters and five escapes of
    // two bytes make 14, for a text of 8.
    EXPECT_EQ(escapes.tokens[0].span.end, 14u);

    Lexed unknown = Lex("\"a\\qb\"");
    // The backslash of an unknown escape is dropped and the character after it stays.
    EXPECT_EQ(unknown.tokens[0].text, "aqb");

    Lexed open = Lex("\"abc\nx");
    ASSERT_EQ(Kinds(open), (std::vector<Tok>{Tok::TextLit, Tok::EndOfLine, Tok::Name,
                                             Tok::EndOfLine, Tok::EndOfFile}));
    EXPECT_EQ(open.tokens[0].text, "abc");
    // The token stops before the LF, which still ends the line; the report's span reaches one byte
    // further, to 5.
    EXPECT_EQ(open.tokens[0].span.end, 4u);
    EXPECT_EQ(open.diagnostics.items[0].span.end, 5u);

    // A backslash before the line end is reported and the text goes on.
    Lexed continued = Lex("\"ab\\\ncd\"");
    ASSERT_EQ(continued.diagnostics.items.size(), 1u);
    EXPECT_EQ(continued.diagnostics.items[0].message, "\"\\\n\" nao e uma fuga conhecida");
    EXPECT_EQ(continued.tokens[0].text, "ab\ncd");
    EXPECT_EQ(Kinds(continued), (std::vector<Tok>{Tok::TextLit, Tok::EndOfLine, Tok::EndOfFile}));

    // A backslash as the last character is dropped, and the missing quote is the one thing
    // reported.
    Lexed trailing = Lex("\"ab\\");
    EXPECT_EQ(trailing.tokens[0].text, "ab");
    EXPECT_EQ(Lines(trailing),
              (std::vector<std::string>{"t.qsl:1:1: erro: faltou fechar as aspas deste texto"}));
}

// "!" and ";" are each replaced by an EndOfLine, even right after another one, which gives three
// in a row between the two names.
TEST(Lexer, UnknownCharactersBecomeLineEnds) {
    Lexed lexed = Lex("a\n!\n;b");
    // The LF after "!" adds nothing: the last token already ends a line.
    EXPECT_EQ(Kinds(lexed),
              (std::vector<Tok>{Tok::Name, Tok::EndOfLine, Tok::EndOfLine, Tok::EndOfLine,
                                Tok::Name, Tok::EndOfLine, Tok::EndOfFile}));
    // After the report, "<-" becomes a single Assign two bytes wide, so the line still reads as an
    // assignment.
    Lexed assign = Lex("x<-1");
    EXPECT_EQ(Kinds(assign), (std::vector<Tok>{Tok::Name, Tok::Assign, Tok::IntegerLit,
                                               Tok::EndOfLine, Tok::EndOfFile}));
    EXPECT_EQ(assign.tokens[1].span.end - assign.tokens[1].span.begin, 2u);
}

TEST(Vocabulary, DescribeHintsHooks) {
    EXPECT_STREQ(qs::Describe(Tok::Se), "\"se\"");
    // Values outside the table must give a general phrase instead of reading past its end;
    // HookName has the same fallback.
    EXPECT_STREQ(qs::Describe(static_cast<Tok>(66)), "um simbolo");
    EXPECT_STREQ(qs::Describe(static_cast<Tok>(200)), "um simbolo");
    EXPECT_STREQ(qs::Describe(Tok::Dicionario), "\"dicionario\"");
    EXPECT_STREQ(qs::Describe(Tok::EndOfLine), "o fim da linha");
    EXPECT_TRUE(qs::IsTypeWord(Tok::Inteiro));
    EXPECT_TRUE(qs::IsTypeWord(Tok::Dicionario));
    EXPECT_FALSE(qs::IsTypeWord(Tok::Falso));
    EXPECT_EQ(qs::LegacyHint("FimSe"), "termine o bloco com \"fim\"");
    EXPECT_EQ(qs::LegacyHint("FIMSE"), "termine o bloco com \"fim\"");
    // The literal is split because "c" is a hex digit and would otherwise be read as part of the
    // \xAD escape.
    EXPECT_EQ(qs::LegacyHint("in\xC3\xAD"
                             "cio"),
              "o arquivo ja e o programa; um gancho comeca com \"ao ...\" ou \"a cada ...\"");
    // The plain spelling gets no hint; the one with the underscore does.
    EXPECT_EQ(qs::LegacyHint("logico"), "");
    EXPECT_EQ(qs::LegacyHint("logico_"), "o tipo se chama \"logico\"");
    EXPECT_STREQ(qs::HookName(static_cast<qs::HookKind>(12)), "um gancho");
    EXPECT_STREQ(qs::HookName(qs::HookKind::CadaQuadro), "a cada quadro");
}
