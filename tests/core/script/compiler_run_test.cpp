// Real ".qsl" programs compiled and run on the real machine.

#include <gtest/gtest.h>

#include "compiler_support.h"

namespace qs = quorin::core::script;
using quorin::test::script::CompileText;
using quorin::test::script::FunctionNamed;
using quorin::test::script::HeapProblem;
using quorin::test::script::RunText;

namespace {

std::string InStart(const std::string& body, const std::string& before = "") {
    return "modulo M\n" + before + "ao iniciar\n" + body + "\nfim\n";
}

struct Case {
    // Used only in failure messages, to tell which row of the table broke.
    const char* name;
    std::string source;
    // The whole output, compared exactly. RunText adds a newline after each line written, so every
    // expected line ends in "\n", the last one too.
    std::string output;
};

}  // namespace

TEST(CompilerRun, ProgramsPrintWhatTheyCompute) {
    // Some results need working out. The remainder takes the sign of the left operand: -7 / 2 is
    // -3, so -7 % 2 is -1, while 7 % -2 is 1. The lowest integer is reached by a subtraction,
    // because its digits without the sign are one more than the largest integer. Reals are 32-bit
    // floats, so 16777216 + 0.5 has no room for the half and prints 16777216. A step of 3 from 1
    // to 10 adds 1 + 4 + 7 + 10 = 22. The 1 / 0 behind "e" and "ou" would fault if it were
    // evaluated.
    const Case cases[] = {
        {"integer division rounds towards zero",
         InStart("escreva(texto(7 / 2))\nescreva(texto(-7 / 2))\nescreva(texto(-7 % 2))\n"
                 "escreva(texto(7 % -2))"),
         "3\n-3\n-1\n1\n"},
        {"integer literal promoted where a real meets it",
         InStart("escreva(texto(1 + 2.5))\nescreva(texto(-3 * 0.5))\nescreva(texto(1 == 1.0))\n"
                 "x: real = 2\nescreva(texto(x / 4))"),
         "3.5\n-1.5\nverdadeiro\n0.5\n"},
        {"literal limits",
         InStart("escreva(texto(9223372036854775807))\nescreva(texto(-9223372036854775807 - 1))\n"
                 "escreva(texto(16777216 + 0.5))"),
         "9223372036854775807\n-9223372036854775808\n16777216\n"},
        {"para counts both ways with inclusive bounds",
         InStart("s: texto = \"\"\npara i de 1 ate 4\ns = s + texto(i)\nfim\n"
                 "para j de 10 ate 7 passo -1\ns = s + texto(j)\nfim\n"
                 "para k de 1 ate 0\ns = s + \"nunca\"\nfim\nescreva(s)"),
         "123410987\n"},
        {"para with a step held in a variable",
         InStart("p: inteiro = 3\nn: inteiro = 0\npara i de 1 ate 10 passo p\nn = n + i\nfim\n"
                 "escreva(texto(n))\np = -2\npara i de 5 ate 1 passo p\nescreva(texto(i))\nfim"),
         "22\n5\n3\n1\n"},
        {"pare and continue",
         InStart("para i de 1 ate 10\nse i % 2 == 0 entao continue fim\nse i > 7 entao pare fim\n"
                 "escreva(texto(i))\nfim\nn: inteiro = 0\nenquanto verdadeiro\nn = n + 1\n"
                 "se n == 3 entao pare fim\nfim\nescreva(texto(n))"),
         "1\n3\n5\n7\n3\n"},
        {"enquanto with a condition that short-circuits",
         InStart("i: inteiro = 0\nl: lista de inteiro = [5, 6, 7]\n"
                 "enquanto i < tamanho(l) e l[i] != 7\ni = i + 1\nfim\nescreva(texto(i))"),
         "2\n"},
        {"para cada walks a list and its elements may change",
         InStart("l: lista de inteiro = [1, 2, 3]\ns: inteiro = 0\npara cada x em l\n"
                 "s = s + x\nl[0] = 10\nfim\nescreva(texto(s))\nescreva(texto(l))\n"
                 "vazia: lista de texto\npara cada t em vazia\nescreva(t)\nfim"),
         "6\n[10, 2, 3]\n"},
        {"se, senao se and senao",
         InStart("para i de 1 ate 3\nse i == 1 entao\nescreva(\"um\")\nsenao se i == 2 entao\n"
                 "escreva(\"dois\")\nsenao\nescreva(\"mais\")\nfim\nfim"),
         "um\ndois\nmais\n"},
        {"escolha: first equal case wins, senao otherwise",
         InStart("para i de 1 ate 4\nescolha i\ncaso 1, 2\nescreva(\"a\")\ncaso 2, 3\n"
                 "escreva(\"b\")\nsenao\nescreva(\"c\")\nfim\nfim\n"
                 "r: real = 2.0\nescolha r\ncaso 2\nescreva(\"real\")\nfim"),
         "a\na\nb\nc\nreal\n"},
        {"functions, recursion and procedures",
         "modulo M\nfuncao fib(n: inteiro): inteiro\nse n < 2 entao\nretorne n\nfim\n"
         "retorne fib(n - 1) + fib(n - 2)\nfim\nprocedimento diga(t: texto)\nescreva(t)\n"
         "retorne\nfim\nao iniciar\ndiga(texto(fib(15)))\nfim\n",
         "610\n"},
        {"a function may end in escolha or se whose every branch returns",
         "modulo M\nenumeracao Dia = SEG, TER, QUA\nfuncao nome(d: Dia): texto\nescolha d\n"
         "caso SEG\nretorne \"segunda\"\ncaso TER, QUA\nretorne \"meio\"\nsenao\n"
         "retorne \"?\"\nfim\nfim\nfuncao sinal(n: inteiro): inteiro\nse n < 0 entao\n"
         "retorne -1\nsenao se n == 0 entao\nretorne 0\nsenao\nretorne 1\nfim\nfim\n"
         "ao iniciar\nescreva(nome(SEG) + nome(QUA))\n"
         "escreva(texto(sinal(-5)) + texto(sinal(0)) + texto(sinal(9)))\nfim\n",
         "segundameio\n-101\n"},
        {"texts, lists and dictionaries",
         InStart("l: lista de texto = [\"b\", \"a\"]\nl.adicionar(\"c\")\nl.ordenar()\n"
                 "escreva(texto(l))\nd: dicionario de texto para inteiro = [\"x\": 1]\n"
                 "d[\"y\"] = 2\nd.definir(\"a\", 0)\nescreva(texto(d.chaves()))\n"
                 "escreva(texto(d.obter(\"z\", 9)))\nescreva(texto(contem(d, \"y\")))\n"
                 "escreva(formatar(\"{} e {}\", 1, 2.5))\nescreva(texto(dividir(\"a,b\", \",\")))"),
         "[a, b, c]\n[a, x, y]\n9\nverdadeiro\n1 e 2.5\n[a, b]\n"},
        {"records with defaults, copies and vectors",
         "modulo M\nregistro P\nx: inteiro = 4\nnome: texto = \"p\"\nv: vetor3\n"
         "filhos: lista de P\nfim\nao iniciar\np: P\nq: P = copiar(p)\nq.x = 5\n"
         "p.v.y = 2\np.filhos.adicionar(q)\nescreva(texto(p.x) + texto(q.x) + p.nome)\n"
         "escreva(texto(p.v))\nescreva(texto(tamanho(p.filhos)))\nfim\n",
         "45p\nvetor3(0, 2, 0)\n1\n"},
        {"enumerations, PI, conversions and colours",
         "modulo M\nenumeracao Fase = INICIO, MEIO, FIM_\nao iniciar\nf: Fase\n"
         "escreva(texto(f == INICIO))\nf = MEIO\nescreva(texto(f))\n"
         "escreva(texto(inteiro(PI * 100.0)))\nescreva(texto(real(3)))\n"
         "c: cor\nescreva(texto(c))\nescreva(texto(cor(1, 2, 3)))\n"
         "v: vetor2 = vetor2(1, 2) * 2\nescreva(texto(v.z))\nfim\n",
         "verdadeiro\nMEIO\n314\n3\ncor(255, 255, 255, 255)\ncor(1, 2, 3, 255)\n4\n"},
        {"natives on numbers",
         InStart("escreva(texto(raiz(16)))\nescreva(texto(maior(2, 7)))\n"
                 "escreva(texto(maior(2.5, 1)))\nescreva(texto(limitar(12, 0, 10)))\n"
                 "escreva(texto(abs(-4)))\nescreva(texto(interpolar(0, 10, 0.5)))"),
         "4\n7\n2.5\n10\n4\n5\n"},
        {"e and ou leave the deciding value",
         InStart("x: logico = falso e (1 / 0 == 1)\ny: logico = verdadeiro ou (1 / 0 == 1)\n"
                 "escreva(texto(x) + \" \" + texto(y) + \" \" + texto(nao x))"),
         "falso verdadeiro verdadeiro\n"},
    };
    for (const Case& c : cases) {
        // Each row gets its own program and its own machine, so no globals or heap objects carry
        // over from one row to the next.
        auto ran = RunText(c.source);
        // An ASSERT leaves the whole test, so one row that does not compile also stops the rows
        // after it. The checks below are EXPECTs and let the loop go on.
        ASSERT_TRUE(ran.compiled) << c.name << "\n" << ran.diagnostics;
        // When a program faults, the output check still runs and shows how far it got before it
        // stopped.
        EXPECT_TRUE(ran.ok) << c.name << ": " << ran.fault;
        EXPECT_EQ(ran.output, c.output) << c.name;
        // RunText stores HeapProblem's answer here, and an empty text means the heap holds exactly
        // what the machine can still reach.
        EXPECT_EQ(ran.heap, "") << c.name;
    }
}

TEST(CompilerRun, FaultsNameTheLineThatFailed) {
    struct FaultCase {
        std::string source;
        std::string fault;
    };
    const FaultCase cases[] = {
        {InStart("x: inteiro = 4611686018427387904\nx = x + x"),
         "t.qsl:4: erro: a conta passou do que cabe num inteiro"},
        {InStart("x: inteiro = 0\nescreva(texto(1 / x))"), "t.qsl:4: erro: divisao por zero"},
        {InStart("x: inteiro = 0\nescreva(texto(1 % x))"),
         "t.qsl:4: erro: resto de divisao por zero"},
        {InStart("l: lista de inteiro = [1, 2, 3]\nescreva(texto(l[3]))"),
         "t.qsl:4: erro: a lista tem 3 itens e o indice pedido foi 3"},
        {InStart("p: inteiro = 0\npara i de 1 ate 3 passo p\nfim"),
         "t.qsl:4: erro: o passo de um laco \"para\" nao pode ser zero"},
        {InStart("l: lista de inteiro = [1, 2]\npara cada x em l\nl.adicionar(x)\nfim"),
         "t.qsl:4: erro: a lista mudou enquanto \"para cada\" a percorria"},
        {InStart("enquanto verdadeiro\nfim"),
         "t.qsl:3: erro: o tick gastou o orcamento de instrucoes; ha um laco que nao termina"},
        {"modulo M\nfuncao f(n: inteiro): inteiro\nretorne f(n + 1)\nfim\nao iniciar\n"
         "escreva(texto(f(0)))\nfim\n",
         "t.qsl:3: erro: chamadas demais encaixadas (64); ha uma funcao que chama a si mesma sem "
         "parar"},
        {InStart("d: dicionario de texto para inteiro\nescreva(texto(d[\"k\"]))"),
         "t.qsl:4: erro: o dicionario nao tem a chave k"},
    };
    for (const FaultCase& c : cases) {
        auto ran = RunText(c.source);
        // These programs are all valid to the compiler; what fails depends on values known only
        // while running, such as a divisor or a step held in a variable.
        ASSERT_TRUE(ran.compiled) << c.source << "\n" << ran.diagnostics;
        EXPECT_FALSE(ran.ok) << c.source;
        // The full text is compared, file name and line included, so rewording a machine message
        // or moving a statement in the source means changing this table.
        EXPECT_EQ(ran.fault, c.fault) << c.source;
        // A fault stops the program in the middle of a statement, often with a list or dictionary
        // still held by a local. Even then the heap may hold nothing that the machine cannot
        // reach.
        EXPECT_EQ(ran.heap, "") << c.source;
    }
}

TEST(CompilerRun, EndlessLoopStopsAtTheBudget) {
    auto ran = RunText(InStart("n: inteiro = 0\nenquanto verdadeiro\nn = n + 1\nfim"));
    ASSERT_TRUE(ran.compiled) << ran.diagnostics;
    EXPECT_FALSE(ran.ok);
    // The count ends one above the budget, so the instruction that goes over the limit is counted
    // as well. Moving the machine's check before or after its increment would change this number.
    EXPECT_EQ(ran.executed, qs::InstructionBudget + 1);
}

TEST(CompilerRun, GlobalsGetTheirInitialValuesInOrder) {
    // Globals are numbered in source order, whatever block they stand in: LIMITE 0, NOME 1, pontos
    // 2, brilho 3, nivel 4 and lista_ 5. The single event then takes three slots, 6 to 8.
    auto compiled = CompileText(
        "modulo M\nconstante LIMITE: inteiro = 10\nconstante NOME = \"x\"\n"
        "estado\npontos: inteiro = LIMITE * 2\nfim\nvisual\nbrilho: real = 1\nfim\n"
        "progresso \"farol\"\nnivel: inteiro\nfim\nlista_: lista de inteiro = [LIMITE]\n"
        "evento chegou\nao iniciar\nfim\n");
    ASSERT_TRUE(compiled.ok) << compiled.diagnostics.Describe();
    const qs::Program& p = compiled.program;
    // This has to be an ASSERT, because the lines below index up to slot 8 and would read past the
    // end of a shorter list.
    ASSERT_EQ(p.globals.size(), 9u);
    EXPECT_EQ(p.globals[0].name, "LIMITE");
    EXPECT_EQ(p.globals[2].category, qs::GlobalCategory::Estado);
    EXPECT_EQ(p.globals[4].category, qs::GlobalCategory::Progresso);
    // lista_ is declared outside any block, and that alone puts it in this category.
    EXPECT_EQ(p.globals[5].category, qs::GlobalCategory::DerivadoDoMapa);
    EXPECT_EQ(p.globals[6].name, "evento.chegou.n");
    EXPECT_EQ(p.globals[7].type, 3);
    EXPECT_EQ(p.globals[8].name, "evento.chegou.visto");
    // The quoted text after "progresso" is kept on the program itself and not in a global.
    EXPECT_EQ(p.progressExtension, "farol");
    EXPECT_EQ(p.module, "M");

    qs::Vm vm(p);
    // No hook runs in this test, so the values checked below come from Start alone.
    ASSERT_TRUE(vm.Start()) << vm.DescribeFault();
    EXPECT_EQ(vm.globals[0].integer, 10);
    // pontos is LIMITE * 2, so 20 appears only if LIMITE already held 10 when this initial value
    // was computed. Running the initial values out of order would break it.
    EXPECT_EQ(vm.globals[2].integer, 20);
    // The source gives the integer literal 1, which is promoted to the declared type; the value
    // must therefore be in the real field.
    EXPECT_EQ(vm.globals[3].real, 1.0f);
    // nivel has no initial value in the source and starts at zero.
    EXPECT_EQ(vm.globals[4].integer, 0);
    EXPECT_EQ(qs::ValueToText(vm.heap, vm.globals[5]), "[10]");
    EXPECT_EQ(HeapProblem(vm), "");
}

TEST(CompilerRun, FunctionsRunWithArgumentsAndLeaveNoGarbage) {
    auto compiled = CompileText(
        "modulo M\nfuncao junta(a: lista de texto, sep: texto): texto\nr: texto = \"\"\n"
        "para cada t em a\nse r != \"\" entao r = r + sep fim\nr = r + t\nfim\nretorne r\nfim\n");
    ASSERT_TRUE(compiled.ok) << compiled.diagnostics.Describe();
    qs::Vm vm(compiled.program);
    ASSERT_TRUE(vm.Start());
    // Taken after Start and before the test creates its own objects, so the final comparison
    // covers the arguments, the results and whatever the calls allocate.
    std::uint64_t live = vm.heap.live;
    // The test owns these two references for the whole run and gives them back itself at the end.
    qs::Value parts[2] = {
        vm.NewList(nullptr, 0),
        qs::Value::Ref(qs::Kind::Texto, vm.heap.NewText("-")),
    };
    for (const char* word : {"a", "b", "c"}) {
        qs::Value text = qs::Value::Ref(qs::Kind::Texto, vm.heap.NewText(word));
        // The text goes straight into the list's items and its reference goes with it. The test
        // must not drop the text on its own; dropping the list releases it.
        vm.heap.objects[static_cast<std::size_t>(parts[0].ref)].items.push_back(text);
    }
    int f = FunctionNamed(compiled.program, "junta");
    // FunctionNamed returns -1 for an unknown name, which must not reach RunFunction as an index.
    ASSERT_GE(f, 0);
    // The same arguments are passed three times. A call that used up the caller's references would
    // leave later rounds with freed objects, and one that kept extra references would show in the
    // live count.
    for (int round = 0; round < 3; ++round) {
        qs::Value result;
        ASSERT_TRUE(vm.RunFunction(f, parts, 2, result)) << vm.DescribeFault();
        // r grows as "", "a", "a-b", "a-b-c"; the separator is skipped while r is still empty.
        EXPECT_EQ(qs::ValueToText(vm.heap, result), "a-b-c");
        // Each result comes back as a reference the caller owns, so without this drop every round
        // would leave one text alive.
        vm.heap.Drop(result);
    }
    vm.heap.Drop(parts[0]);
    vm.heap.Drop(parts[1]);
    // Back to the starting count: the list, its three texts, the separator and everything the
    // calls made are gone.
    EXPECT_EQ(vm.heap.live, live);
    EXPECT_EQ(HeapProblem(vm), "");
}

TEST(CompilerRun, ComparisonProgramsGiveTheirKnownResults) {
    auto compiled = CompileText(
        "modulo Comparacao\nfuncao fib(n: inteiro): inteiro\nse n < 2 entao\nretorne n\nfim\n"
        "retorne fib(n - 1) + fib(n - 2)\nfim\nfuncao laco(n: inteiro): inteiro\ns: inteiro = 0\n"
        "para i de 0 ate n - 1\ns = s + i\nfim\nretorne s\nfim\nfuncao reais(n: inteiro): real\n"
        "x: real = 0.0\npara i de 0 ate n - 1\nx = x * 1.0001 + 0.5\nfim\nretorne x\nfim\n"
        "funcao listas(n: inteiro): inteiro\nl: lista de inteiro\npara i de 0 ate n - 1\n"
        "l.adicionar(i)\nfim\ns: inteiro = 0\npara cada v em l\ns = s + v\nfim\nretorne s\nfim\n"
        "funcao textos(n: inteiro): inteiro\nt: texto = \"\"\npara i de 1 ate n\nt = t + \"a\"\n"
        "fim\nretorne tamanho(t)\nfim\n");
    ASSERT_TRUE(compiled.ok) << compiled.diagnostics.Describe();
    qs::Vm vm(compiled.program);
    ASSERT_TRUE(vm.Start());
    struct Expect {
        const char* name;
        std::int64_t n;
        std::int64_t result;
    };
    // laco and listas both add 0 to 999, which is 999 * 1000 / 2 = 499500, one directly and one
    // through a list. textos appends one letter 100 times and returns the length.
    for (const Expect& e : {Expect{"fib", 20, 6765}, Expect{"laco", 1000, 499500},
                            Expect{"listas", 1000, 499500}, Expect{"textos", 100, 100}}) {
        qs::Value argument = qs::Value::Integer(e.n);
        qs::Value result;
        ASSERT_TRUE(vm.RunFunction(FunctionNamed(compiled.program, e.name), &argument, 1, result))
            << e.name << ": " << vm.DescribeFault();
        EXPECT_EQ(result.integer, e.result) << e.name;
    }
    qs::Value argument = qs::Value::Integer(3);
    qs::Value result;
    ASSERT_TRUE(vm.RunFunction(FunctionNamed(compiled.program, "reais"), &argument, 1, result));
    // Only the kind is checked. After three rounds x is near 1.50015, and its last digits depend
    // on float rounding.
    EXPECT_EQ(result.kind, qs::Kind::Real);
    // listas and textos allocate while they run, and their callers get only integers back, so
    // those objects must be gone by now.
    EXPECT_EQ(HeapProblem(vm), "");
}
