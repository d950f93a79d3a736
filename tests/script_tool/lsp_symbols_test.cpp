/*
 * Checks the helpers that turn script text and parsed units into what an editor displays: the word
 * at a byte offset, the spelling of types, the list of declarations, function signatures and
 * ranges. WordAt works on raw text and needs no parse, so it can serve unfinished code. Type and
 * symbol tests parse a short module first and then read the resulting unit, whose type indices and
 * spans refer to that same unit and its source text. Spans count bytes, and RangeOf converts them
 * to lines and UTF-16 characters.
 */
#include "script_tool/lsp_symbols.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/foundation/json.h"
#include "core/script/diagnostics.h"
#include "core/script/parser.h"

namespace qs = quorin::core::script;
using quorin::script_lsp::Symbol;
using quorin::script_lsp::Word;
using quorin::script_lsp::WordAt;

namespace {

// The source must parse; otherwise the collected diagnostics are printed with the failure. The
// returned unit keeps its source in unit.file, which later lets tests cut a span back out as text.
qs::Unit ParseText(const std::string& text) {
    qs::Diagnostics diagnostics;
    qs::Unit unit;
    EXPECT_TRUE(qs::Parse(qs::SourceFile("t.qsl", text), diagnostics, unit))
        << diagnostics.Describe();
    return unit;
}

TEST(WordAt, FindsTheWordAndTheDottedNamesBeforeIt) {
    // Offsets are bytes, and end is one past the word. The flag dotted is separate from the
    // qualifier because a dot may follow something that isn't a name.
    struct Case {
        const char* text;
        std::uint32_t offset;
        const char* word;
        const char* qualifier;
        std::uint32_t start, end;
        bool dotted;
    };
    // A cursor between two characters takes the word on its left if there is one: in "a b" offset
    // 1 gives "a", while offset 2 in "a  b" touches blanks on both sides and gives an empty word
    // there. In ".y" and "f(1).x" the word is dotted but the qualifier is empty. In "ação" the
    // offset 2 falls inside the two bytes of "ç", and the word is still whole, 0 to 6.
    const Case cases[] = {
        {"abc", 0, "abc", "", 0, 3, false},
        {"abc", 3, "abc", "", 0, 3, false},
        {"a b", 1, "a", "", 0, 1, false},
        {"a  b", 2, "", "", 2, 2, false},
        {"x.y", 2, "y", "x", 2, 3, true},
        {".y", 1, "y", "", 1, 2, true},
        {"a.b.c", 4, "c", "a.b", 4, 5, true},
        // The cursor right after the dot: an empty word, still qualified.
        {"mapa.", 5, "", "mapa", 5, 5, true},
        {"f(1).x", 5, "x", "", 5, 6, true},
        {"v = fisica.impulso(1)", 13, "impulso", "fisica", 11, 18, true},
        // Every byte of a UTF-8 sequence belongs to the word.
        {"ação = 1", 2, "ação", "", 0, 6, false},
        {"posição.x_1", 11, "x_1", "posição", 10, 13, true},
        {"", 0, "", "", 0, 0, false},
    };
    for (const Case& c : cases) {
        const Word w = WordAt(c.text, c.offset);
        EXPECT_EQ(w.word, c.word) << c.text << " @" << c.offset;
        EXPECT_EQ(w.qualifier, c.qualifier) << c.text << " @" << c.offset;
        EXPECT_EQ(w.start, c.start) << c.text << " @" << c.offset;
        EXPECT_EQ(w.end, c.end) << c.text << " @" << c.offset;
        EXPECT_EQ(w.dotted, c.dotted) << c.text << " @" << c.offset;
    }
}

// A chain of a hundred thousand names is one stretch of text: the qualifier is
// taken whole, not rebuilt at every dot.
TEST(WordAt, LongDottedChainsGiveTheWholeQualifier) {
    std::string text;
    for (int i = 0; i < 100000; ++i) text += "ab.";
    text += "fim";
    const Word w = WordAt(text, static_cast<std::uint32_t>(text.size()));
    EXPECT_EQ(w.word, "fim");
    EXPECT_TRUE(w.dotted);
    // The last 4 bytes are ".fim", so what remains is the chain without its final dot.
    EXPECT_EQ(w.qualifier, text.substr(0, text.size() - 4));
    // A broken link ends the chain where it breaks.
    EXPECT_EQ(WordAt("x..a.b.c", 7).qualifier, "a.b");
}

TEST(TypeText, SpellsTypesAsScriptsWriteThem) {
    // Types nest in both directions here, a list of dictionaries and a dictionary of lists, so the
    // spelling has to recurse into the element types.
    const qs::Unit unit = ParseText(
        "modulo M\n"
        "registro Ponto\n  x: real\nfim\n"
        "a: lista de dicionario de texto para real\n"
        "b: dicionario de inteiro para lista de Ponto\n"
        "c: vetor3\nd: logico\no: objeto\nf: Ponto\n"
        "constante G = 1\n");
    const auto& v = unit.module.variables;
    // The constant is kept apart from the variables, which leaves six. The assertion guards the
    // fixed indices below.
    ASSERT_EQ(v.size(), 6u);
    // A type is an index into unit.types. The last three rows have no type to spell: a constant
    // declared without one, the index -1, and the index equal to the size, one past the end. Each
    // gives an empty string instead of an out-of-range read.
    const std::pair<std::int32_t, const char*> cases[] = {
        {v[0].type, "lista de dicionario de texto para real"},
        {v[1].type, "dicionario de inteiro para lista de Ponto"},
        {v[2].type, "vetor3"},
        {v[3].type, "logico"},
        {v[4].type, "objeto"},
        {v[5].type, "Ponto"},
        {unit.module.constants[0].type, ""},
        {-1, ""},
        {static_cast<std::int32_t>(unit.types.size()), ""},
    };
    for (const auto& [type, text] : cases)
        EXPECT_EQ(quorin::script_lsp::TypeText(unit, type), text);
}

// The order is by sort of declaration, not by place in the text: "vida" is written first but comes
// after the constants and the state. Module globals precede the members of behaviours, so a search
// by name that takes the first match finds the global.
TEST(Symbols, ListsEveryDeclarationInTheFixedOrderWithItsDetail) {
    const std::string text =
        "modulo Jogo\n"
        "vida: inteiro\n"
        "constante MAXIMO: inteiro = 3\n"
        "constante SEM = 2\n"
        "estado\n  pontos: inteiro\nfim\n"
        "funcao soma(a: inteiro, b: inteiro): inteiro\n  retorne a + b\nfim\n"
        "funcao zero(): real\n  retorne 0.0\nfim\n"
        "registro Ponto\n  x: real\nfim\n"
        "enumeracao Cor = VERDE, AZUL\n"
        "acao pular = tecla espaco\n"
        "comportamento Porta\n"
        "  parametro altura: real = 2.0\n"
        "  estado\n    aberta: logico\n  fim\n"
        "  procedimento abrir()\n  fim\n"
        "fim\n";
    const qs::Unit unit = ParseText(text);
    const std::vector<Symbol> symbols = quorin::script_lsp::Symbols(unit);
    // Each row is name, detail and completion kind: 6 variable, 3 function, 22 struct, 13 enum, 20
    // enum member. A constant without a type keeps the colon and blank in its detail. "aberta"
    // precedes "altura" because a behaviour's state is listed before its parameters, and the
    // behaviour itself comes last, after its members.
    const std::vector<std::tuple<std::string, std::string, int>> expected = {
        {"MAXIMO", "constante MAXIMO: inteiro", 6},
        {"SEM", "constante SEM: ", 6},
        {"pontos", "estado pontos: inteiro", 6},
        {"vida", "vida: inteiro", 6},
        {"soma", "funcao soma(a: inteiro, b: inteiro): inteiro", 3},
        {"zero", "funcao zero(): real", 3},
        {"aberta", "comportamento Porta: estado aberta: logico", 6},
        {"altura", "comportamento Porta: parametro altura: real", 6},
        {"abrir", "comportamento Porta: procedimento abrir()", 3},
        {"Ponto", "registro Ponto", 22},
        {"Cor", "enumeracao Cor", 13},
        {"VERDE", "Cor.VERDE", 20},
        {"AZUL", "Cor.AZUL", 20},
        {"pular", "acao pular", 6},
        {"Porta", "comportamento Porta", 22},
    };
    ASSERT_EQ(symbols.size(), expected.size());
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        EXPECT_EQ(symbols[i].name, std::get<0>(expected[i])) << i;
        EXPECT_EQ(symbols[i].detail, std::get<1>(expected[i])) << i;
        EXPECT_EQ(symbols[i].kind, std::get<2>(expected[i])) << i;
    }
    // Spans are the parser's own: a function at its keyword, a value at its name.
    EXPECT_EQ(unit.file.Slice(symbols[4].span), "funcao");
    EXPECT_EQ(unit.file.Slice(symbols[12].span), "AZUL");
    EXPECT_EQ(unit.file.Slice(symbols[14].span), "comportamento");

    // The module's own name isn't a declaration in this list, so a module with nothing else gives
    // no symbols.
    EXPECT_TRUE(quorin::script_lsp::Symbols(ParseText("modulo Vazio\n")).empty());
}

TEST(Symbols, ValuesWithoutTheirOwnSpanTakeTheEnumerationsSpan) {
    qs::Unit unit = ParseText("modulo M\nenumeracao Cor = VERDE, AZUL\n");
    // Cutting the list to one entry leaves "AZUL" without a span of its own while its name
    // remains. It must still be listed, with the span of the enumeration as its place.
    unit.enums[0].memberSpans.resize(1);
    const std::vector<Symbol> symbols = quorin::script_lsp::Symbols(unit);
    ASSERT_EQ(symbols.size(), 3u);
    EXPECT_EQ(unit.file.Slice(symbols[1].span), "VERDE");
    EXPECT_EQ(symbols[2].span.begin, unit.enums[0].span.begin);
    EXPECT_EQ(symbols[2].span.end, unit.enums[0].span.end);
}

TEST(ApiSignature, WritesTheTableTextsAsStored) {
    qs::ApiFunction f;
    f.name = "fisica.impulso";
    // The three texts of a parameter are its name, its type and its default. An empty default
    // leaves out the " = " part, and an empty result, as in the first check, leaves out the colon
    // and type after the parentheses.
    f.params = {{"corpo", "corpo", ""}, {"forca", "vetor3", "vetor3(0, 1, 0)"}};
    EXPECT_EQ(quorin::script_lsp::ApiSignature(f),
              "fisica.impulso(corpo: corpo, forca: vetor3 = vetor3(0, 1, 0))");
    f.result = "logico";
    f.params.clear();
    EXPECT_EQ(quorin::script_lsp::ApiSignature(f), "fisica.impulso(): logico");
}

TEST(RangeOf, CountsLinesFromZeroAndCharactersInUtf16Units) {
    const qs::SourceFile source("t.qsl", "ab\nção 😀x\n");
    const auto text = [&](qs::Span span) {
        return quorin::core::WriteJson(quorin::script_lsp::RangeOf(source, span));
    };
    EXPECT_EQ(text({0, 0}), R"({"start":{"line":0,"character":0},"end":{"line":0,"character":0}})");
    // "ção " is 4 UTF-16 units; the emoji is a surrogate pair.
    EXPECT_EQ(text({3, 13}),
              R"({"start":{"line":1,"character":0},"end":{"line":1,"character":6}})");
}

}  // namespace
