// Logic, texts and their natives, and the text form of every value.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/foundation/libm.h"
#include "core/script/number.h"
#include "tests/core/script/conformance_support.h"

using namespace quorin::test::conformance;

TEST(Conformance, LogicShortCircuitsAndComparesTexts) {
    // diz prints its text and returns its answer, so the output shows which
    // operands ran.
    const std::string diz = "funcao diz(t: texto, r: logico): logico\nescreva(t)\nretorne r\nfim\n";
    // Each answer follows the texts of the operands that ran, so "a" then "falso" with no "b"
    // shows the right side was skipped. The chain g, h, i runs left to right and goes on until an
    // operand is true. The last case needs no diz: its right side divides by zero, and x can only
    // become falso if that division is never evaluated.
    Check(Prints("e and ou run the right side only when the left does not decide",
                 Start("escreva(texto(diz(\"a\", falso) e diz(\"b\", verdadeiro)))\n"
                       "escreva(texto(diz(\"c\", verdadeiro) ou diz(\"d\", falso)))\n"
                       "escreva(texto(diz(\"e\", verdadeiro) e diz(\"f\", falso)))\n"
                       "escreva(texto(diz(\"g\", falso) ou diz(\"h\", falso) ou "
                       "diz(\"i\", verdadeiro)))\n"
                       "x: logico = falso e 1 / 0 == 1\n"
                       "escreva(texto(x))\n",
                       diz),
                 "a\nfalso\nc\nverdadeiro\ne\nf\nfalso\ng\nh\ni\nverdadeiro\nfalso\n"));
    // Each precedence row changes its answer if the binding changes: "verdadeiro ou falso e falso"
    // is true only because e binds tighter than ou, and "nao 1 == 2" negates the whole comparison.
    // Text order follows unsigned byte values, not a dictionary: "B" (0x42) precedes "a" (0x61),
    // and "é", whose first UTF-8 byte is 0xC3, follows "z" (0x7A). A prefix sorts before the
    // longer text.
    Check(PrintsEach("precedence of nao, e and ou; texts compare by bytes",
                     {
                         {"verdadeiro ou falso e falso", "verdadeiro"},
                         {"falso e falso ou verdadeiro", "verdadeiro"},
                         {"nao verdadeiro ou verdadeiro", "verdadeiro"},
                         {"nao (verdadeiro ou verdadeiro)", "falso"},
                         {"nao 1 == 2", "verdadeiro"},
                         {"nao nao falso", "falso"},
                         {"\"B\" < \"a\"", "verdadeiro"},
                         {"\"ab\" < \"abc\"", "verdadeiro"},
                         {"\"b\" <= \"a\"", "falso"},
                         {"\"abc\" == \"ab\" + \"c\"", "verdadeiro"},
                         {"\"a\" != \"a\"", "falso"},
                         {"\"\" < \"a\"", "verdadeiro"},
                         {"\"é\" > \"z\"", "verdadeiro"},
                         {"3 >= 3", "verdadeiro"},
                         {"-1 < 0", "verdadeiro"},
                     }));
}

// Script sources sit inside C++ literals, so escapes are doubled: the script sees \t as two
// characters and must turn them into the one tab that the expected text holds.
TEST(Conformance, TextNativesAndConversions) {
    // "ação" is 6 bytes in UTF-8 but counts as 4 characters. Splitting keeps empty pieces, so n
    // separators give n + 1 pieces and an empty text gives one; an empty separator returns the
    // text whole. Matches are taken left to right without overlap, which leaves "-b" from "a---b".
    // In formatar only the exact pair {} is replaced: other braces are copied, "{{}}" is not an
    // escape and yields "{5}", and surplus values are ignored.
    Check(PrintsEach(
        "texts: length in characters, search, splitting and formatting",
        {
            {"tamanho(\"ação\")", "4"},
            {"tamanho(\"\")", "0"},
            {"contem(\"abc\", \"bc\")", "verdadeiro"},
            {"contem(\"abc\", \"\")", "verdadeiro"},
            {"contem(\"\", \"a\")", "falso"},
            {"contem(\"abc\", \"ac\")", "falso"},
            {"dividir(\"a,,b\", \",\")", "[a, , b]"},
            {"tamanho(dividir(\"a,,b\", \",\"))", "3"},
            {"dividir(\"abc\", \"\")", "[abc]"},
            {"tamanho(dividir(\"\", \",\"))", "1"},
            {"dividir(\",a,\", \",\")", "[, a, ]"},
            {"dividir(\"a--b--\", \"--\")", "[a, b, ]"},
            {"dividir(\"a---b\", \"--\")", "[a, -b]"},
            {"formatar(\"{} e {}\", 1, verdadeiro)", "1 e verdadeiro"},
            {"formatar(\"{}{\", 7)", "7{"},
            {"formatar(\"}{x}{}\", 2.5)", "}{x}2.5"},
            {"formatar(\"{{}}\", 5)", "{5}"},
            {"formatar(\"sem\", 1, 2)", "sem"},
            {"formatar(\"{}|{}|{}\", \"t\", vetor2(1, 2), [1, 2])", "t|vetor2(1, 2)|[1, 2]"},
            {"\"a\" + \"\" + \"b\"", "ab"},
            {"\"linha\\tcom\\\\\"", "linha\tcom\\"},
        }));
    // The second argument is the fallback, returned unless the whole text is one optional sign
    // followed by ASCII digits; spaces, trailing letters and digits of other scripts are refused.
    // The accepted range is symmetric: -9223372036854775808 falls back even though a signed 64-bit
    // integer could hold it.
    Check(PrintsEach("integers from text",
                     {
                         {"inteiro_de_texto(\"+12\", -1)", "12"},
                         {"inteiro_de_texto(\"-0\", -1)", "0"},
                         {"inteiro_de_texto(\"007\", -1)", "7"},
                         {"inteiro_de_texto(\" 12\", -1)", "-1"},
                         {"inteiro_de_texto(\"12 \", -1)", "-1"},
                         {"inteiro_de_texto(\"12a\", -1)", "-1"},
                         {"inteiro_de_texto(\"\", -1)", "-1"},
                         {"inteiro_de_texto(\"-\", -1)", "-1"},
                         {"inteiro_de_texto(\"+\", -1)", "-1"},
                         {"inteiro_de_texto(\"+-1\", -1)", "-1"},
                         {"inteiro_de_texto(\"٣\", -1)", "-1"},
                         {"inteiro_de_texto(\"1.5\", -1)", "-1"},
                         {"inteiro_de_texto(\"9223372036854775807\", -1)", "9223372036854775807"},
                         {"inteiro_de_texto(\"-9223372036854775807\", -1)", "-9223372036854775807"},
                         {"inteiro_de_texto(\"9223372036854775808\", -1)", "-1"},
                         {"inteiro_de_texto(\"-9223372036854775808\", -1)", "-1"},
                         {"inteiro_de_texto(\"99999999999999999999\", -1)", "-1"},
                     }));
    // This reading is looser than the integer one. A comma, a space or a letter as in "abc" gives
    // the fallback, yet "1.5.5" yields its leading number 1.5, and "e5" and "--1" yield 0 instead
    // of the fallback. Values beyond single precision fall back: 1e39 does, and so does
    // -3.4028235e38, whose size is just above the largest finite value, 3.40282347e38. Too small a
    // value such as 1e-50 becomes 0.
    Check(PrintsEach("reals from text",
                     {
                         {"real_de_texto(\"2.5e3\", -1.0)", "2500"},
                         {"real_de_texto(\"1,5\", -1.0)", "-1"},
                         {"real_de_texto(\"\", -1.0)", "-1"},
                         {"real_de_texto(\" 1\", -1.0)", "-1"},
                         {"real_de_texto(\"abc\", -1.0)", "-1"},
                         {"real_de_texto(\"1e39\", -1.0)", "-1"},
                         {"real_de_texto(\"3.4028234e38\", -1.0)", "3.40282347e38"},
                         {"real_de_texto(\".5\", -1.0)", "0.5"},
                         {"real_de_texto(\"-.5\", -1.0)", "-0.5"},
                         {"real_de_texto(\"+7\", -1.0)", "7"},
                         {"real_de_texto(\"1.5.5\", -1.0)", "1.5"},
                         {"real_de_texto(\"e5\", -1.0)", "0"},
                         {"real_de_texto(\"--1\", -1.0)", "0"},
                         {"real_de_texto(\"1e-50\", -1.0)", "0"},
                         {"real_de_texto(\"0.1\", -1)", "0.1"},
                         {"real_de_texto(\"-3.4028235e38\", -1.0)", "-1"},
                         {"real_de_texto(\"nan\", -1.0)", "-1"},
                         {"real_de_texto(\"inf\", -1.0)", "-1"},
                     }));
}

TEST(Conformance, TextFormsOfValues) {
    // The order of these declarations matters, because the numbers expected below for enumeration
    // values inside lists and records depend on it.
    const std::string types =
        "enumeracao Dia = SEG, TER, QUA\nenumeracao Cor_ = CLARA, ESCURA\n"
        "registro P\nn: inteiro = 1\nt: texto = \"x\"\nd: Dia = QUA\nv: vetor2\n"
        "fim\n";
    // An enumeration value prints its name when it stands alone, but its number inside a list or
    // record: QUA is 2 in p. For ESCURA the number is 4294967297, which is 1 * 2^32 + 1, matching
    // the second value of the second enumeration; TER, in the first, is just 1. Dictionaries print
    // in key order whatever the order written, and a repeated key keeps its last value. Variables
    // without an initial value print their defaults.
    Check(PrintsEach("values of every kind as text",
                     {
                         {"verdadeiro", "verdadeiro"},
                         {"falso", "falso"},
                         {"o", "objeto(0)"},
                         {"k", "corpo(0)"},
                         {"s", "som(0)"},
                         {"d", "SEG"},
                         {"ESCURA", "ESCURA"},
                         {"formatar(\"{} {}\", TER, [TER, QUA])", "TER [1, 2]"},
                         {"[ESCURA]", "[4294967297]"},
                         {"p", "{1, x, 2, vetor2(0, 0)}"},
                         {"[[1, 2], [3]]", "[[1, 2], [3]]"},
                         {"[\"b\": 1, \"a\": 2]", "[a: 2, b: 1]"},
                         {"[\"b\": 1, \"a\": 2, \"b\": 3]", "[a: 2, b: 3]"},
                         {"[2: \"a\", 1: \"b\", 2: \"c\"]", "[1: b, 2: c]"},
                         {"vazio", "[]"},
                         {"nada_", "[]"},
                         {"[1.5, -0.25]", "[1.5, -0.25]"},
                     },
                     "o: objeto\nk: corpo\ns: som\nd: Dia\np: P\n"
                     "vazio: dicionario de texto para inteiro\nnada_: lista de real\n",
                     types));
}

TEST(Conformance, TheTextOfAStructureThatHoldsItselfEnds) {
    // Both settings of fuse must give the same outcome.
    for (bool fuse : {true, false}) {
        Outcome ran = RunProgram(Start("a: No\na.filhos.adicionar(a)\nescreva(texto(a))\n",
                                       "registro No\nfilhos: lista de No\nfim\n"),
                                 qs::HookKind::Iniciar, fuse);
        // Stops the test here, since the checks below mean nothing for a program that did not
        // compile.
        ASSERT_TRUE(ran.compiled) << ran.diagnostics;
        EXPECT_TRUE(ran.ok) << ran.fault;
        // Only termination with some output is required; the exact text printed for the cycle is
        // left open.
        EXPECT_FALSE(ran.output.empty());
        EXPECT_EQ(ran.liveDelta, 2);  // the record and its list keep each other alive
    }
}

TEST(Conformance, NamesMatchWithoutAccentsAndPrintAsDeclared) {
    // The declared spelling is what prints, so MEDIO comes out as "MÉDIO". Folding works both
    // ways: the field declared posicao is set through posição, and forca = 3 must change força
    // rather than name another variable, or the last row would print 1.
    Check(PrintsEach("enumeration values, fields and variables under accent folding",
                     {
                         {"d", "MÉDIO"},
                         {"d == MEDIO", "verdadeiro"},
                         {"p.posicao", "2"},
                         {"força", "3"},
                     },
                     "d: Nível = MEDIO\np: Peça\np.posição = 2\nforça: inteiro = 1\nforca = 3\n",
                     "enumeracao Nível = BAIXO, MÉDIO\nregistro Peça\nposicao: inteiro\nfim\n"));
}

TEST(Conformance, FormatarTakesUpTo254Values) {
    std::string values;
    std::string model;
    std::string expected;
    for (int i = 1; i <= 254; ++i) {
        // Each value is a single digit and brings its own leading comma, so the list can follow
        // the model text directly. The digits cycle 1 to 9 then 0, so a dropped or swapped
        // neighbour shows up in the output.
        values += ", " + std::to_string(i % 10);
        model += "{}";
        expected += std::to_string(i % 10);
    }
    Check(Prints("254 values", Start("escreva(formatar(\"" + model + "\"" + values + "))\n"),
                 expected + "\n"));
    // One value more, 255, while the model still has 254 pairs of braces. Surplus values alone are
    // legal, so the refusal here comes from the count, and at compile time.
    auto refused = CompileText(Start("escreva(formatar(\"" + model + "\"" + values + ", 0))\n"));
    EXPECT_FALSE(refused.ok);
    // Guards the access to items[0] below, which would be out of bounds on an empty list.
    ASSERT_FALSE(refused.diagnostics.items.empty());
    EXPECT_EQ(refused.diagnostics.items[0].message,
              "\"formatar\" se escreve formatar com ate 254 valores");
}
