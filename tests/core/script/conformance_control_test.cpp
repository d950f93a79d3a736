// Loops, choices, calls, the call-depth limit, the instruction budget,
// evaluation order, refused programs and runs one after another.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/foundation/libm.h"
#include "core/script/number.h"
#include "tests/core/script/conformance_support.h"

using namespace quorin::test::conformance;

// Runs small script programs that exercise control flow, and compares their printed text, fault
// message and line, or compile diagnostics with hand-worked results. Most go through Prints,
// PrintsEach or Faults and then Check; the budget tests read the instruction count from
// RunProgram, and two tests drive a Vm directly to see what one run leaves for the next. The exact
// limits are tested on both sides, 64 frames and the instruction budget, so expected values follow
// from counting frames, instructions and source lines. Faults are also expected to leave the heap
// balanced, whatever the stopped calls were holding.
TEST(Conformance, CountingLoops) {
    // Setting n to 10 and p to 100 inside the loops changes nothing, which gives 123 and 13579.
    // The step of -3 goes 10, 7, 4, 1 and prints as 10741. A step of 4 stops at 9, since 13 is
    // past the end. The two lone dashes are loops with no turns: 5 up to 4, and 4 to 5 with a step
    // of -1. The last group is -2 to 2 without separators.
    Check(PrintsEach("bounds are inclusive and the end and the step are read once",
                     {{"s", "123 13579 10741 159 5 - - -2-1012"}},
                     "s: texto = \"\"\nn: inteiro = 3\npara i de 1 ate n\nn = 10\n"
                     "s = s + texto(i)\nfim\ns = s + \" \"\np: inteiro = 2\n"
                     "para i de 1 ate 9 passo p\np = 100\ns = s + texto(i)\nfim\n"
                     "s = s + \" \"\npara i de 10 ate 1 passo -3\ns = s + texto(i)\nfim\n"
                     "s = s + \" \"\npara i de 1 ate 10 passo 4\ns = s + texto(i)\nfim\n"
                     "s = s + \" \"\npara i de 5 ate 5\ns = s + texto(i)\nfim\n"
                     "s = s + \" -\"\npara i de 5 ate 4\ns = s + texto(i)\nfim\n"
                     "s = s + \" -\"\npara i de 4 ate 5 passo -1\ns = s + texto(i)\nfim\n"
                     "s = s + \" \"\npara i de -2 ate 2\ns = s + texto(i)\nfim\n"));
    // The loop computes the next value before it can see that the range is over, so a range that
    // ends at the largest integer prints both values and then overflows. The fault belongs to the
    // loop's own line, 3, not to the body.
    Check(Faults("the step past the largest integer faults after the last turn",
                 Start("para i de 9223372036854775806 ate 9223372036854775807\n"
                       "escreva(texto(i))\nfim\n"),
                 "9223372036854775806\n9223372036854775807\n", At(3, kOverflow)));
    // The lowest integer is written as a subtraction because its digits alone do not fit an
    // inteiro, and the minus sign is not part of the literal.
    Check(Faults("counting down past the lowest integer",
                 Start("para i de -9223372036854775807 ate -9223372036854775807 - 1 passo -1\n"
                       "escreva(texto(i))\nfim\n"),
                 "-9223372036854775807\n-9223372036854775808\n", At(3, kOverflow)));
    Check(Faults("a zero step faults even when the range is empty",
                 Start("escreva(\"a\")\np: inteiro = 0\npara i de 1 ate 0 passo p\n"
                       "escreva(\"nunca\")\nfim\n"),
                 "a\n", At(5, "o passo de um laco \"para\" nao pode ser zero")));
}

TEST(Conformance, AZeroStepWrittenAsALiteralFaultsToo) {
    // Three spellings of zero, two of them with signs in front. Each must compile and then fault
    // when the loop is reached, as a zero held in a variable does. The spelling doubles as the
    // name of the case.
    for (const char* step : {"0", "-0", "- -0"}) {
        Check(Faults(
            step,
            Start(std::string("para i de 1 ate 3 passo ") + step + "\nescreva(\"nunca\")\nfim\n"),
            "", At(3, "o passo de um laco \"para\" nao pode ser zero")));
    }
}

TEST(Conformance, ContinueAndStopInEveryLoop) {
    // In the enquanto loop i grows before the continue; after it, i would stay at 2 and the loop
    // would not end. In the nested loops pare ends only the one over b, so a still reaches 3. In
    // the last one pare stands inside escolha but leaves the loop around it: the output is 12,
    // where leaving just the choice would give 1245.
    Check(Prints("continue goes to the next turn and pare leaves the innermost loop",
                 Start("s: texto = \"\"\npara i de 1 ate 6\nse i == 2 entao continue fim\n"
                       "se i == 5 entao pare fim\ns = s + texto(i)\nfim\nescreva(s)\n"
                       "s = \"\"\ni: inteiro = 0\nenquanto i < 6\ni = i + 1\n"
                       "se i % 2 == 0 entao continue fim\ns = s + texto(i)\nfim\nescreva(s)\n"
                       "s = \"\"\npara cada x em [1, 2, 3, 4]\nse x == 2 entao continue fim\n"
                       "se x == 4 entao pare fim\ns = s + texto(x)\nfim\nescreva(s)\n"
                       "s = \"\"\npara a de 1 ate 3\npara b de 1 ate 3\nse b > a entao pare fim\n"
                       "s = s + texto(a * 10 + b) + \" \"\nfim\nfim\nescreva(s)\n"
                       "s = \"\"\npara k de 1 ate 5\nescolha k\ncaso 3\npare\nsenao\n"
                       "s = s + texto(k)\nfim\nfim\nescreva(s)\n"
                       "enquanto falso\nescreva(\"nunca\")\nfim\n"),
                 "134\n135\n13\n11 21 22 31 32 33 \n12\n"));
}

TEST(Conformance, ChoiceTakesTheFirstEqualCase) {
    // The value 2 is listed in both cases and takes the first, printing a2; 4 matches none and,
    // with no senao, prints nothing. The text subject is computed, so xy must match by content.
    // The real 2.0 matches a case written as the integer 2. NaN equals no case, so it falls to
    // senao.
    Check(Prints("escolha on integers, texts, reals and enumerations",
                 Start("para i de 1 ate 4\nescolha i\ncaso 1, 2\nescreva(\"a\" + texto(i))\n"
                       "caso 2, 3\nescreva(\"b\" + texto(i))\nfim\nfim\n"
                       "escolha \"x\" + \"y\"\ncaso \"x\"\nescreva(\"x\")\ncaso \"xy\"\n"
                       "escreva(\"xy\")\nsenao\nescreva(\"outro\")\nfim\n"
                       "r: real = 2.0\nescolha r\ncaso 1\nescreva(\"um\")\ncaso 2\n"
                       "escreva(\"dois\")\nfim\n"
                       "d: Dia = QUA\nescolha d\ncaso SEG\nescreva(\"seg\")\nsenao\n"
                       "escreva(texto(d))\nfim\n"
                       "i: real = 3e38 * 10.0\nn: real = i - i\nescolha n\ncaso 1.0\n"
                       "escreva(\"um\")\nsenao\nescreva(\"NaN\")\nfim\n",
                       "enumeracao Dia = SEG, TER, QUA\n"),
                 "a1\na2\nb3\nxy\ndois\nQUA\nNaN\n"));
}

TEST(Conformance, WalkingAList) {
    const std::string changed = "a lista mudou enquanto \"para cada\" a percorria";
    // Assigning [7] to l gives the name another list while the walk goes on over the first.
    // Writing m[0] and a remover_valor that finds nothing do not count as changes, so s reaches 1
    // + 2 + 3 = 6 and m[0] ends as 3 * 10. chaves() returns a list of its own, so keys can be
    // removed from d while walking it. The last loop does change its list, but pare leaves before
    // the walk looks again.
    Check(Prints("the walk keeps the list it started with and allows element writes",
                 Start("l: lista de inteiro = [1, 2, 3]\ns: inteiro = 0\npara cada x em l\n"
                       "l = [7]\nescreva(texto(x))\nfim\nescreva(texto(l))\n"
                       "m: lista de inteiro = [1, 2, 3]\npara cada x em m\nm[0] = x * 10\n"
                       "m.remover_valor(42)\ns = s + x\nfim\nescreva(texto(s) + texto(m))\n"
                       "d: dicionario de texto para inteiro = [\"a\": 1, \"b\": 2]\n"
                       "para cada k em d.chaves()\nd.remover(k)\nfim\nescreva(texto(d))\n"
                       "para cada x em m\nm.adicionar(x)\npare\nfim\nescreva(texto(m))\n"),
                 "1\n2\n3\n[7]\n6[30, 2, 3]\n[]\n[30, 2, 3, 30]\n"));
    // A statement that changes the list during the walk, with what is printed before the walk
    // notices.
    struct Fault {
        const char* name;
        std::string change;
        // The body prints x before making the change, so a change in the first turn still leaves 1
        // here.
        std::string output;
    };
    // The fault comes when the walk goes for its next turn, even if there would be none: adding
    // during the last turn prints 1, 2 and 3 and then faults. Sorting counts as a change even when
    // the list is already in order.
    const Fault cases[] = {
        {"adding during the last turn", "se x == 3 entao l.adicionar(4) fim", "1\n2\n3\n"},
        {"sorting a sorted list", "l.ordenar()", "1\n"},
        {"reversing", "l.inverter()", "1\n"},
        {"emptying", "l.limpar()", "1\n"},
        {"removing a value that is there", "l.remover_valor(x)", "1\n"},
        {"inserting", "l.inserir(0, x)", "1\n"},
    };
    for (const Fault& f : cases) {
        Check(Faults(f.name,
                     Start("l: lista de inteiro = [1, 2, 3]\npara cada x em l\n"
                           "escreva(texto(x))\n" +
                           f.change + "\nfim\n"),
                     f.output, At(4, changed)));
    }
}

TEST(Conformance, CallDepthStopsAtSixtyFourFrames) {
    // The hook holds one frame, so desce(62) fills the 64 and desce(63)
    // would need a 65th.
    const std::string desce =
        "funcao desce(n: inteiro): inteiro\nse n == 0 entao\nretorne 0\nfim\n"
        "retorne 1 + desce(n - 1)\nfim\n";
    // Shared by the three cases below, since the limit is the same for either hook and for direct
    // or mutual recursion.
    const std::string message =
        "chamadas demais encaixadas (64); ha uma funcao que chama a si mesma sem parar";
    Check(Faults("from ao iniciar",
                 Start("escreva(texto(desce(62)))\nescreva(texto(desce(63)))\n", desce), "62\n",
                 At(6, message)));
    Case tick = Faults("from a cada tick",
                       Tick("escreva(texto(desce(62)))\nescreva(texto(desce(63)))\n", desce),
                       "62\n", At(6, message));
    // The case has to name the hook that its program text declares, here the tick one.
    tick.hook = qs::HookKind::CadaTick;
    Check(tick);
    Check(Faults("two functions calling each other",
                 Start("escreva(texto(par(20)))\nescreva(texto(par(63)))\n",
                       "funcao par(n: inteiro): logico\nse n == 0 entao\nretorne verdadeiro\n"
                       "fim\nretorne impar(n - 1)\nfim\nfuncao impar(n: inteiro): logico\n"
                       "se n == 0 entao\nretorne falso\nfim\nretorne par(n - 1)\nfim\n"),
                 "verdadeiro\n", At(6, message)));
}

TEST(Conformance, TheBudgetStopsARunAtItsTwoMillionAndFirstInstruction) {
    // The same expectations hold with fuse on and off: the setting may change how steps are
    // carried out but not the counts, the faults or their lines.
    for (bool fuse : {true, false}) {
        // Every instruction of this loop is on its line, whatever order they run in.
        Outcome endless = RunProgram(Start("n: inteiro = 0\nenquanto verdadeiro\nfim\n"),
                                     qs::HookKind::Iniciar, fuse);
        // An ASSERT here, since the checks that follow mean nothing for a program that did not
        // compile.
        ASSERT_TRUE(endless.compiled) << endless.diagnostics;
        EXPECT_FALSE(endless.ok);
        // The instruction that goes over the budget is counted too, hence the one extra.
        EXPECT_EQ(endless.executed, qs::InstructionBudget + 1);
        EXPECT_EQ(endless.fault,
                  At(4, "o tick gastou o orcamento de instrucoes; ha um laco que nao termina"));
        // An empty text means that no heap problem was found, which must also hold after a run
        // that was cut short.
        EXPECT_EQ(endless.heap, "");

        // Each run of this loop takes well over half the budget; the second
        // run succeeds only because every run starts counting from zero.
        Outcome twice =
            RunProgram(Start("para i de 1 ate 135000\nfim\n"), qs::HookKind::Iniciar, fuse, 2);
        ASSERT_TRUE(twice.compiled) << twice.diagnostics;
        EXPECT_TRUE(twice.ok) << twice.fault;
        // At 14 instructions a turn, the cost worked out in the next test, 135,000 turns take
        // 1,890,000. Two runs counted together would pass 2,000,000, so this keeps the success
        // above from being trivial if the loop ever became cheaper.
        EXPECT_GT(twice.executed, qs::InstructionBudget / 2);
        EXPECT_EQ(twice.heap, "");
    }
}

// The budget counts the instructions each statement is written to run, so a
// program fits it, or faults, at the same instruction on every machine.
TEST(Conformance, TheBudgetCountsEveryWrittenInstruction) {
    // These variables are padding that the loop does not use. Two instructions for each of the
    // five make up the 10 still needed: 1,999,970 for the turns, 10 for the loop head, 9 for the
    // last test and 1 for the return leave exactly that gap.
    const std::string five =
        "a: inteiro = 0\nb: inteiro = 0\nc: inteiro = 0\nd: inteiro = 0\nf: inteiro = 0\n";
    for (bool fuse : {true, false}) {
        // Five declarations (10), the loop head (10), 142,855 turns of 14, the
        // last test (9) and the return: exactly 2,000,000.
        Outcome fits =
            RunProgram(Start(five + "para i de 1 ate 142855\nfim\n"), qs::HookKind::Iniciar, fuse);
        ASSERT_TRUE(fits.compiled) << fits.diagnostics;
        EXPECT_TRUE(fits.ok) << fits.fault;
        // Using the whole budget is still a success; only the instruction after it faults. The
        // equality also pins the cost of each statement, so a change in how a loop or declaration
        // is translated shows up here.
        EXPECT_EQ(fits.executed, qs::InstructionBudget);

        // One more declaration: the loop's last test is instruction 2,000,001.
        Outcome over = RunProgram(Start(five + "g: inteiro = 0\npara i de 1 ate 142855\nfim\n"),
                                  qs::HookKind::Iniciar, fuse);
        ASSERT_TRUE(over.compiled) << over.diagnostics;
        EXPECT_FALSE(over.ok);
        // The sixth declaration brings the count before the last test to 1,999,992, and that
        // test's ninth instruction is the one too many.
        EXPECT_EQ(over.executed, qs::InstructionBudget + 1);
        EXPECT_EQ(over.fault,
                  At(9, "o tick gastou o orcamento de instrucoes; ha um laco que nao termina"));

        // Seven instructions a turn after the declaration's two: instruction
        // 2,000,001 is the condition's, on the loop's own line.
        Outcome body = RunProgram(Start("n: inteiro = 0\nenquanto verdadeiro\nn = n + 1\nfim\n"),
                                  qs::HookKind::Iniciar, fuse);
        ASSERT_TRUE(body.compiled) << body.diagnostics;
        // After the declaration's 2 instructions, 285,714 whole turns of 7 make 2,000,000, so the
        // next one opens another turn with the condition.
        EXPECT_EQ(body.executed, qs::InstructionBudget + 1);
        EXPECT_EQ(body.fault,
                  At(4, "o tick gastou o orcamento de instrucoes; ha um laco que nao termina"));
        EXPECT_EQ(body.heap, "");
    }
}

TEST(Conformance, LiteralLimitsAndRefusedProgramsAreReported) {
    // A program that must not compile, with the one diagnostic it has to produce. The body is
    // split from its tail so that the line with the problem is always the body's last.
    struct Refused {
        std::string body;  // starts on line 3 of the program
        // Needed where the body opens a block: the closing fim stops a missing end from being a
        // second problem.
        std::string tail;  // lines after the one with the problem
        int column;        // of the problem, on the body's last line
        std::string message;
        // Empty where the diagnostic gives no hint; the comparison then requires it to be empty.
        std::string hint;
    };
    // 16777217 is 2 to the 24th plus 1, the first whole number that a 32-bit real cannot hold. It
    // is used below alone, in a sum and as an argument.
    const std::string inexact = "este numero nao cabe exatamente num real";
    const std::string inexactHint = "escreva-o com ponto, para dizer qual real voce quer";
    // Columns count from 1: in x: inteiro = 9223372036854775808 thirteen characters come before
    // the number, so it is at 14. With a minus sign the column is 15, because the digits are
    // judged without the sign, and that is why the lowest integer cannot be written directly. The
    // hexadecimal case is 2 to the 64th, one past what 64 bits can hold.
    const Refused cases[] = {
        {"x: inteiro = 9223372036854775808", "", 14, "este numero nao cabe num inteiro de 64 bits",
         ""},
        {"x: inteiro = -9223372036854775808", "", 15, "este numero nao cabe num inteiro de 64 bits",
         ""},
        {"x: inteiro = 0x1_0000_0000_0000_0000", "", 14,
         "este numero nao cabe num inteiro de 64 bits", ""},
        {"x: inteiro = 0x", "", 14, "faltam os digitos depois de \"0x\"", ""},
        {"x: inteiro = 0b", "", 14, "faltam os digitos depois de \"0b\"", ""},
        {"x: real = 3.4028235e38", "", 11, "este numero nao cabe num real", ""},
        {"x: real = 1e39", "", 11, "este numero nao cabe num real", ""},
        {"x: real = 16777217 + 0.5", "", 11, inexact, inexactHint},
        {"x: real = 16777217", "", 11, inexact, inexactHint},
        {"x: real = raiz(16777217)", "", 16, inexact, inexactHint},
        {"x: real = aleatorio()", "", 11,
         "\"aleatorio\" so pode ser chamada dentro de \"a cada tick\"",
         "o sorteio muda o estado do gerador, e isso decide os ticks seguintes"},
        {"x: real = 7.0 % 2.0", "", 11, "\"%\" so vale entre inteiros", ""},
        {"x: lista de real = [1, 2.5]", "", 24, "esta lista comecou com inteiro e aqui veio real",
         "todos os elementos de uma lista tem o mesmo tipo"},
        {"para i de 1 ate 3 passo 0.5", "fim", 25, "o passo de um laco e um inteiro, e este e real",
         ""},
        {"para i de 1 ate 3\ni = 2", "fim", 1,
         "\"i\" e a variavel do laco e nao pode ser mudada aqui", ""},
        {"l: lista de inteiro = [1]\npara cada x em l\nx = 2", "fim", 1,
         "\"x\" e a variavel do laco e nao pode ser mudada aqui", ""},
        {"d: dicionario de texto para inteiro\npara cada k em d", "fim", 16,
         "\"para cada\" percorre uma lista, e isto e dicionario de texto para inteiro",
         "para um dicionario, percorra as \"chaves()\", que ja vem em ordem"},
        {"v: vetor2\nx: real = v.y", "", 11, "\"vetor2\" nao tem um campo chamado \"y\"",
         "os campos sao x, y e z"},
        {"v: vetor3\nescolha v\ncaso vetor3(0, 0, 0)", "fim", 6, "vetor3 nao se compara com \"==\"",
         ""},
        {"se 1 entao", "fim", 4, "uma condicao e logica, e esta e inteiro",
         "para comparar, escreva \"== 0\" ou \"> 0\""},
    };
    for (const Refused& r : cases) {
        // The tail is added with its own newline only when there is one, so cases without it do
        // not gain a blank line.
        auto compiled = CompileText(Start(r.body + "\n" + (r.tail.empty() ? "" : r.tail + "\n")));
        EXPECT_FALSE(compiled.ok) << r.body;
        // Looks through the whole list, since a refused program may carry other diagnostics beside
        // the expected one.
        bool found = false;
        for (const qs::Diagnostic& d : compiled.diagnostics.items) {
            int line = 3;
            for (char ch : r.body) line += ch == '\n' ? 1 : 0;
            // Position, message and hint must match in the same diagnostic; matches spread over
            // several do not count.
            if (static_cast<int>(d.line) == line && static_cast<int>(d.column) == r.column &&
                d.message == r.message && d.hint == r.hint) {
                found = true;
            }
        }
        // On failure, prints the body and the diagnostics that did come, so the differing part can
        // be seen.
        EXPECT_TRUE(found) << r.body << "\n" << compiled.diagnostics.Describe();
    }
}

TEST(Conformance, OperandsRunLeftToRightAndOnce) {
    // n prints its argument and returns it.
    const std::string n = "funcao n(v: inteiro): inteiro\nescreva(texto(v))\nretorne v\nfim\n";
    // Because n prints its argument, the output is a record of the calls. The product binds
    // tighter, giving 1 - 6 = -5, yet 1 is still evaluated first. 11 appears twice, once from the
    // call and once as the result of maior. The loop has two turns but 12, 13 and 1 print once,
    // and n(14) runs once although two cases are compared with it.
    Check(Prints("operands, arguments, literals and loop bounds in order",
                 Start("x: inteiro = n(1) - n(2) * n(3)\n"
                       "escreva(\"=\" + texto(x))\n"
                       "l: lista de inteiro = [n(4), n(5)]\n"
                       "d: dicionario de inteiro para inteiro = [n(6): n(7), n(8): n(9)]\n"
                       "escreva(texto(maior(n(10), n(11))))\n"
                       "para i de n(12) ate n(13) passo n(1)\nfim\n"
                       "escolha n(14)\ncaso 1\nescreva(\"um\")\ncaso 2\nescreva(\"dois\")\n"
                       "senao\nescreva(\"outro\")\nfim\n",
                       n),
                 "1\n2\n3\n=-5\n4\n5\n6\n7\n8\n9\n10\n11\n11\n12\n13\n1\n14\noutro\n"));
}

TEST(Conformance, AFaultDeepInCallsReleasesEverythingTheCallsHeld) {
    // Texts, lists and records sit in the locals and operands of every frame
    // when the fault stops the run; the heap must end as it began.
    const std::string desce =
        "registro R\nt: texto = \"r\"\nfim\n"
        "funcao desce(n: inteiro, t: texto, l: lista de texto): texto\n"
        "r: R\nl.adicionar(t)\nse n == 0 entao\nretorne l[99]\nfim\n"
        "retorne t + desce(n - 1, t + \"x\", [t, r.t])\nfim\n";
    Check(Faults("an index fault ten calls deep",
                 Start("escreva(desce(10, \"a\", [\"b\"]))\n", desce), "",
                 At(9, "a lista tem 3 itens e o indice pedido foi 99")));
    Check(Faults("the depth fault with texts in every frame",
                 Start("escreva(desce(100, \"a\", [\"b\"]))\n", desce), "",
                 At(11,
                    "chamadas demais encaixadas (64); ha uma funcao que chama a si mesma "
                    "sem parar")));
    // In the first turn t is a, so d gets the key a with aa and the read asks for ba. The run
    // stops while the walk still holds the list and its current element.
    Check(Faults("a fault inside a walk over a list of texts",
                 Start("l: lista de texto = [\"a\", \"b\"]\nd: dicionario de texto para texto\n"
                       "para cada t em l\nd[t] = t + t\nescreva(d[\"b\" + t])\nfim\n"),
                 "", At(7, "o dicionario nao tem a chave ba")));
}

TEST(Conformance, ConditionsFollowTheComparisonRules) {
    // The comparisons as conditions of "se" and "enquanto", where each meets
    // its jump; n is NaN, k the lowest integer.
    const std::pair<const char*, const char*> tests[] = {
        {"n < y", "0"},   {"n <= y", "1"},     {"n > y", "0"},
        {"n >= y", "1"},  {"n == n", "0"},     {"n != n", "1"},
        {"z == -z", "1"}, {"n <= 1", "1"},     {"a < b", "1"},
        {"b <= a", "0"},  {"a == \"B\"", "1"}, {"d != TER", "1"},
        {"k < j", "1"},   {"j <= k", "0"},     {"k == -9223372036854775807 - 1", "1"},
        {"y >= 2", "0"},  {"j > 4", "1"},      {"k < 0", "1"},
    };
    // The operands are variables, so the comparisons are made while the program runs. k is built
    // by subtraction because the lowest integer has no literal of its own.
    std::string body =
        "i: real = 3e38 * 10.0\nn: real = i - i\ny: real = 1\nz: real = 0.0\n"
        "a: texto = \"B\"\nb: texto = \"a\"\nd: Dia = QUA\nj: inteiro = 5\n"
        "k: inteiro = -9223372036854775807 - 1\n";
    std::string output;
    for (const auto& [test, result] : tests) {
        // Both branches print, so a test that jumps the wrong way shows as a wrong digit in its
        // place and not as a missing line.
        body += std::string("se ") + test + " entao\nescreva(\"1\")\nsenao\nescreva(\"0\")\nfim\n";
        output += std::string(result) + "\n";
    }
    // n <= y stays true because neither side changes, so the loop can end only through pare, at
    // the third turn. If the condition were false for NaN, c would print as 0.
    body +=
        "c: inteiro = 0\nenquanto n <= y\nc = c + 1\nse c == 3 entao pare fim\nfim\n"
        "escreva(texto(c))\n";
    output += "3\n";
    // The declaration of Dia has to go before the hook, since d and TER in the body need it.
    Check(Prints("conditions on locals and constants",
                 Start(body, "enumeracao Dia = SEG, TER, QUA\n"), output));
}

TEST(Conformance, MoreLoopAndTextEdges) {
    // The first turn prints 1; then 1 + 9223372036854775807 no longer fits, so the loop faults
    // although the range was about to end anyway.
    Check(Faults("a constant step that overflows on the first turn",
                 Start("para i de 1 ate 10 passo 9223372036854775807\nescreva(texto(i))\nfim\n"),
                 "1\n", At(3, kOverflow)));
    // The step - -3 is 3, which gives 1, 4, 7. The second loop starts from 0, so adding the
    // largest integer fits exactly and ends the loop normally, unlike the case above that starts
    // from 1. The emoji takes four bytes but counts as one character, so the text has a length of
    // 2.
    Check(PrintsEach("steps under signs, characters of four bytes, early return",
                     {
                         {"s", "147 0"},
                         {"tamanho(\"😀a\")", "2"},
                         {"formatar(\"{}{}{}{}{}{}{}{}\", 1, 2, 3, 4, 5, 6, 7, 8)", "12345678"},
                     },
                     "s: texto = \"\"\npara i de 1 ate 7 passo - -3\ns = s + texto(i)\nfim\n"
                     "para i de 0 ate 10 passo 9223372036854775807\ns = s + \" \" + texto(i)\n"
                     "fim\n"));
    // The return is inside a se, and the missing b shows that it leaves the whole hook and not
    // just that block.
    Check(Prints("retorne leaves a hook early",
                 Start("escreva(\"a\")\nse verdadeiro entao\nretorne\nfim\nescreva(\"b\")\n"),
                 "a\n"));
}

TEST(Conformance, RunsOneAfterAnother) {
    // n and nomes belong to estado, so they live from one run to the next. The first tick makes n
    // equal to 1 and divides by n - 1, which is zero; the second makes it 2 and skips the
    // division.
    auto compiled = CompileText(
        "modulo M\nestado\nn: inteiro\nnomes: lista de texto\nfim\n"
        "a cada tick(passo: real)\nn = n + 1\nnomes.adicionar(texto(n))\n"
        "se n == 1 entao\nescreva(texto(1 / (n - 1)))\nfim\nescreva(texto(nomes))\nfim\n");
    ASSERT_TRUE(compiled.ok) << compiled.diagnostics.Describe();
    for (bool fuse : {true, false}) {
        // A new Vm for each setting starts with a fresh estado. Reusing one would begin with n at
        // 2, and the division by zero would not happen.
        qs::Vm vm(compiled.program);
        vm.fuseSteps = fuse;
        std::string output;
        vm.output = [&output](const std::string& line) { output += line + "\n"; };
        ASSERT_TRUE(vm.Start());
        EXPECT_TRUE(vm.RunHook(qs::HookKind::Iniciar, nullptr, 0));  // absent: nothing runs
        // The hook declares one real parameter, so the call passes one value and a count of 1. The
        // script does not use it.
        qs::Value step = qs::Value::RealOf(0.05f);
        EXPECT_FALSE(vm.RunHook(qs::HookKind::CadaTick, &step, 1));
        EXPECT_EQ(vm.DescribeFault(), At(10, "divisao por zero"));
        // The fault kept what the run changed before it; the next run clears it.
        EXPECT_TRUE(vm.RunHook(qs::HookKind::CadaTick, &step, 1)) << vm.DescribeFault();
        EXPECT_EQ(vm.DescribeFault(), "");
        // The 1 was added in the tick that faulted and is still in the list, which shows that a
        // fault does not roll the state back. The faulting tick itself printed nothing.
        EXPECT_EQ(output, "[1, 2]\n");
        // Neither the fault nor the normal end may leave operands or frames behind, as the next
        // run would start on top of them.
        EXPECT_TRUE(vm.stack.empty());
        EXPECT_TRUE(vm.frames.empty());
        EXPECT_EQ(HeapProblem(vm), "");
    }
}

TEST(Conformance, AStartThatFailedIsNotRunAgain) {
    // The constant's initial value calls a function that does not end, so the work happens, and
    // fails, in Start and not in the hook.
    auto compiled = CompileText(
        "modulo M\nconstante X: inteiro = sem_fim()\n"
        "funcao sem_fim(): inteiro\nenquanto verdadeiro\nfim\nretorne 1\nfim\n"
        "ao iniciar\nescreva(texto(X))\nfim\n");
    ASSERT_TRUE(compiled.ok) << compiled.diagnostics.Describe();
    qs::Vm vm(compiled.program);
    std::string output;
    vm.output = [&output](const std::string& line) { output += line + "\n"; };
    EXPECT_FALSE(vm.Start());
    EXPECT_EQ(vm.DescribeFault(),
              At(4, "o tick gastou o orcamento de instrucoes; ha um laco que nao termina"));
    EXPECT_EQ(vm.executed, qs::InstructionBudget + 1);
    // The second call reports success without computing the constant again; another attempt would
    // use up the budget and fail the same way. The hook can then run on the same Vm.
    EXPECT_TRUE(vm.Start());
    EXPECT_TRUE(vm.RunHook(qs::HookKind::Iniciar, nullptr, 0)) << vm.DescribeFault();
    EXPECT_EQ(output, "0\n");  // the constant kept its default
    EXPECT_EQ(HeapProblem(vm), "");
}

TEST(Conformance, FaultsPointAtTheLineWhereTheFailingPartBegins) {
    // Inside brackets an expression runs over several lines; the fault names
    // the line where the failing operation or call begins.
    Check(Faults("a division on the second line of a call",
                 Start("z: inteiro = 0\nescreva(texto(\n1 / z))\n"), "",
                 At(5, "divisao por zero")));
    Check(Faults("a native call that begins on the first line",
                 Start("escreva(texto(raiz(\n-1.0)))\n"), "",
                 At(3, "\"raiz\" de um numero negativo nao existe nos reais")));
    Check(Faults("an element read on the third line of a list literal",
                 Start("l: lista de inteiro = [1,\n2,\n[3][1]]\n"), "",
                 At(5, "a lista tem 1 item e o indice pedido foi 1")));
}

TEST(Conformance, DeepCallsWithManyLocalsAndAliasedArguments) {
    // Sixty frames of thirty text locals each make the value stack grow while
    // values taken from it are being pushed.
    std::string f = "funcao f(n: inteiro, t: texto): texto\nv0: texto = t + \"a\"\n";
    // v0 is the one local that makes a longer text; v1 to v29 copy the one before. Each call
    // therefore passes on a text one character longer than it received.
    for (int i = 1; i < 30; ++i) {
        f += "v" + std::to_string(i) + ": texto = v" + std::to_string(i - 1) + "\n";
    }
    f += "se n == 0 entao\nretorne v29\nfim\nretorne f(n - 1, v29)\nfim\n";
    // Calls for n from 60 down to 0 are 61, each adding one a, hence the 61. With the hook that
    // makes 62 frames, inside the limit of 64.
    Check(Prints("sixty frames of texts", Start("escreva(texto(tamanho(f(60, \"\"))))\n", f),
                 "61\n"));
    // The argument comes from the container being changed, so its value has to outlive that
    // change. After l[0] is appended the list is [a, b, c, a], and inserting l[2] at the front
    // gives [c, a, b, c, a]. For d, the old v is read twice and joined before definir replaces it
    // with vv.
    Check(PrintsEach("natives given values read from the same container",
                     {
                         {"l", "[c, a, b, c, a]"},
                         {"contem(l, l[1])", "verdadeiro"},
                         {"d", "[k: vv]"},
                     },
                     "l: lista de texto = [\"a\", \"b\", \"c\"]\nl.adicionar(l[0])\n"
                     "l.inserir(0, l[2])\nd: dicionario de texto para texto = [\"k\": \"v\"]\n"
                     "d.definir(\"k\", d.obter(\"k\", \"\") + d[\"k\"])\n"));
}
