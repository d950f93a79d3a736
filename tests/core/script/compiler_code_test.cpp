// The code the compiler emits, the program tables it fills, behaviours,
// imports and the digest.

#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "compiler_support.h"

namespace qs = quorin::core::script;
using qs::Op;
using quorin::test::script::CompileText;
using quorin::test::script::DiagnosticLines;
using quorin::test::script::FunctionNamed;
using quorin::test::script::HeapProblem;
using quorin::test::script::RunText;

namespace {

// Gives the raw bits of a float, the form in which PushReal carries its operand c. Comparing bits
// makes the checks exact, and memcpy reads them without breaking the aliasing rules.
std::uint32_t Bits(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The code of the "ao iniciar" hook without its final Return.
std::vector<qs::Instruction> HookCode(const qs::Program& program) {
    int hook = program.hooks[0];
    // An ASSERT cannot be used in a function that returns a value, so the failure is recorded here
    // and the next line returns before -1 is turned into a huge index.
    EXPECT_GE(hook, 0);
    if (hook < 0) return {};
    std::vector<qs::Instruction> code = program.functions[static_cast<std::size_t>(hook)].code;
    // This shortens the copy, not the program. A jump to the end of the hook therefore targets an
    // index equal to the size of the returned code.
    code.pop_back();
    return code;
}

// Joins the op names with spaces and leaves the operands out, so a check can fix the order of the
// instructions and then look at single operands on their own.
std::string Shape(const std::vector<qs::Instruction>& code) {
    std::string out;
    for (const qs::Instruction& i : code) {
        if (!out.empty()) out += " ";
        out += qs::OpName(i.op);
    }
    return out;
}

}  // namespace

// An integer literal next to a real is emitted as a PushReal from the start, with no conversion
// instruction at run time. This holds for literals only: an integer variable in the same place is
// a compile error, as the diagnostics tests show.
TEST(CompilerCode, IntegerLiteralsBecomeRealsInsideTheCode) {
    auto compiled = CompileText(
        "modulo M\nao iniciar\nescreva(texto(1 + 2.5))\n"
        "escreva(texto(-3 * 0.5))\nescreva(texto(PI))\nfim\n");
    ASSERT_TRUE(compiled.ok) << compiled.diagnostics.Describe();
    auto code = HookCode(compiled.program);
    // The three statements take 5, 6 and 3 instructions. The assertion guards the fixed positions
    // used below, where the second statement starts at 5 and the third at 11.
    ASSERT_GE(code.size(), 14u);
    EXPECT_EQ(Shape({code.begin(), code.begin() + 3}), "PushReal PushReal AddReal");
    EXPECT_EQ(code[0].c, Bits(1.0f));
    EXPECT_EQ(code[1].c, Bits(2.5f));
    // In "-3 * 0.5" the conversion reaches through the minus sign: 3 is pushed as 3.0 and negated
    // with NegReal, not NegInt.
    EXPECT_EQ(Shape({code.begin() + 5, code.begin() + 9}), "PushReal NegReal PushReal MulReal");
    EXPECT_EQ(code[5].c, Bits(3.0f));
    EXPECT_EQ(code[11].op, Op::PushReal);
    // PI is compiled to a plain constant, the 32-bit float nearest to pi.
    EXPECT_EQ(code[11].c, 0x40490fdbu);
}

// A local declared without a value still gets code that stores a default, and equal constants
// share one entry in the program's tables.
TEST(CompilerCode, DefaultsAndSharedConstants) {
    auto compiled = CompileText(
        "modulo M\nao iniciar\nc: cor\nn: inteiro = 7\nm: inteiro = 7\nt: texto\n"
        "u: texto = \"\"\nv: vetor3\nv.x = 1\nfim\n");
    ASSERT_TRUE(compiled.ok) << compiled.diagnostics.Describe();
    const qs::Program& p = compiled.program;
    auto code = HookCode(p);
    EXPECT_EQ(Shape({code.begin(), code.begin() + 6}),
              "PushReal PushReal PushReal PushReal MakeVector StoreLocal");
    EXPECT_EQ(code[0].c, 0x437f0000u);
    // A colour is built from four components, so MakeVector takes 4 in its operand a.
    EXPECT_EQ(code[4].a, 4);
    // n and m both start at 7, yet the table holds that number once and both pushes refer to the
    // same entry.
    EXPECT_EQ(std::count(p.integers.begin(), p.integers.end(), 7), 1);
    // The default of t and the literal written for u also share one entry.
    EXPECT_EQ(std::count(p.texts.begin(), p.texts.end(), ""), 1);
    // The component store: LoadLocal, the converted literal, VecSet x, StoreLocal.
    std::vector<qs::Instruction> tail(code.end() - 4, code.end());
    EXPECT_EQ(Shape(tail), "LoadLocal PushReal VecSet StoreLocal");
    EXPECT_EQ(tail[1].c, Bits(1.0f));
    // Operand a of VecSet selects the component, and 0 is x.
    EXPECT_EQ(tail[2].a, 0);
}

// Local slots are given back when their block ends. In f the parameter a takes slot 0, x and y
// take 1 and 2 in the first branch, z takes 1 again in the other, and w takes 1 after both.
TEST(CompilerCode, SlotsAreReusedAndFramesSizedByTheDeepestPoint) {
    auto compiled = CompileText(
        "modulo M\nfuncao f(a: inteiro): inteiro\nse a > 0 entao\nx: inteiro = 1\n"
        "y: inteiro = 2\nsenao\nz: inteiro = 3\nfim\nw: inteiro = 4\nretorne w\nfim\n"
        "comportamento P\nfuncao g(b: inteiro): inteiro\nretorne b\nfim\nfim\n");
    ASSERT_TRUE(compiled.ok) << compiled.diagnostics.Describe();
    const qs::Program& p = compiled.program;
    const qs::Function& f = p.functions[static_cast<std::size_t>(FunctionNamed(p, "f"))];
    // The frame is sized by the most slots alive at once, which are a, x and y, and not by the
    // five names declared.
    EXPECT_EQ(f.locals, 3);
    std::map<std::uint32_t, int> stores;
    for (const qs::Instruction& i : f.code) {
        if (i.op == Op::StoreLocal) ++stores[i.c];
    }
    EXPECT_EQ(stores[1], 3);  // x, z and w share the slot after the parameter
    const qs::Function& g = p.functions[static_cast<std::size_t>(FunctionNamed(p, "g"))];
    // A behaviour function has the instance as a hidden first parameter, so g counts two although
    // it declares one.
    EXPECT_EQ(g.params, 2);
    EXPECT_EQ(g.code[0].op, Op::LoadLocal);
    EXPECT_EQ(g.code[0].c, 1u);  // the instance takes slot 0
}

// Measures what a loop costs by counting executed instructions, so that an extra instruction in a
// loop's code shows up as a failure. Each script first fills a list with as many items as there
// are turns, then runs the loop under test over it.
TEST(CompilerCode, LoopsCostTheirWrittenSequencesPerTurn) {
    // Runs one script and gives the number of instructions executed. Start-up and the last,
    // failing loop test cost the same for both lengths and cancel out when two runs are
    // subtracted.
    auto cost = [](const std::string& loop, int turns) {
        auto ran = RunText("modulo M\nao iniciar\nl: lista de inteiro\npara i de 1 ate " +
                           std::to_string(turns) + "\nl.adicionar(i)\nfim\nn: inteiro = 0\n" +
                           loop + "\nfim\n");
        EXPECT_TRUE(ran.ok) << ran.diagnostics << ran.fault;
        return ran.executed;
    };
    // Each turn of the list-building loop costs the same in both runs, so the
    // difference over 100 more turns, minus its share, is the measured loop's.
    std::uint64_t building = cost("", 200) - cost("", 100);
    struct Case {
        const char* loop;
        // Going from 100 to 200 items adds 100 turns, but only 50 for the loop with a step of 2.
        std::uint64_t turns;  // the extra turns of the longer run
        std::uint64_t perTurn;
    };
    // The counts can be checked against the listings further down. An upward "para" spends 4
    // instructions on the direction, 4 on the bound with its jump, 1 on the exit test and 5 on the
    // step and the jump back, 14 in all. Downward, the bound test falls straight into the exit
    // test without that jump, which gives 13.
    const Case cases[] = {
        // step, jump, direction test, bound test through its jump, exit test
        {"para i de 1 ate tamanho(l)\nfim", 100, 14},
        {"para i de 1 ate tamanho(l) passo 2\nfim", 50, 14},
        // going down the bound test is reached by the direction test's jump
        {"para i de 0 - 1 ate 0 - tamanho(l) passo -1\nfim", 100, 13},
        // guard and size test, element read, index step and jump
        {"para cada x em l\nfim", 100, 15},
        // the condition with its size call and exit test, the body, the jump back
        {"enquanto n < tamanho(l)\nn = n + 1\nfim", 100, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loop);
        // For the first case this is 100 * 14 = 1400 instructions, once the share of the
        // list-building loop is taken off.
        EXPECT_EQ(cost(c.loop, 200) - cost(c.loop, 100) - building, c.turns * c.perTurn);
    }
}

namespace {

// The code as "Op operands" lines, integers by value and jumps by target.
std::string Listing(const qs::Program& program, const std::vector<qs::Instruction>& code) {
    std::string out;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const qs::Instruction& ins = code[i];
        out += std::to_string(i) + " " + qs::OpName(ins.op);
        // Prints only the operands that matter for these listings. An op that reaches the default
        // case shows its name alone, so a change in its operands would not be noticed here.
        switch (ins.op) {
            case Op::PushInt:
                // The operand is an index into the integer table; printing the value keeps the
                // listings independent of the order in which constants were added.
                out += " " + std::to_string(program.integers[ins.c]);
                break;
            case Op::LoadLocal:
            case Op::StoreLocal:
            case Op::Jump:
            case Op::JumpIfFalse:
            case Op::JumpIfTrue:
                out += " " + std::to_string(ins.c);
                break;
            case Op::Compare:
                // The listings show the numbering: 0 is equal, 1 not equal, 2 less, 3 less or
                // equal, 4 greater and 5 greater or equal.
                out += " " + std::to_string(ins.a);
                break;
            case Op::CallNative:
                // Operand a is the number of arguments and c the number of the native function.
                out += " " + std::to_string(ins.a) + " " + std::to_string(ins.c);
                break;
            case Op::ForEachGuard:
                // The two operands are slots: the one holding the list and the one holding the
                // version noted before the loop.
                out += " " + std::to_string(ins.b) + " " + std::to_string(ins.c);
                break;
            case Op::Raise:
                // As with integers, the operand is an index, here into the text table.
                out += " \"" + program.texts[ins.c] + "\"";
                break;
            default:
                break;
        }
        out += "\n";
    }
    return out;
}

}  // namespace

// Compares the complete code of each kind of statement with a listing. An intended change in code
// generation has to be carried into these texts, and into the costs per turn above where a loop is
// affected.
TEST(CompilerCode, StatementSequencesAsWritten) {
    struct Case {
        const char* body;
        const char* listing;
    };
    // Targets are indices into the hook's code. One that equals the number of lines shown, such as
    // 9 in the first listing, reaches the final Return that HookCode took off. Jumps to the very
    // next instruction, such as "8 Jump 9", are expected: the end of a branch and "continue" emit
    // their jump even when there is nothing to skip.
    const Case cases[] = {
        // The only branch of a "se" ends with its jump, which reaches the next statement.
        {"n: inteiro = 0\nse n > 0 entao\nn = 1\nfim\n",
         "0 PushInt 0\n1 StoreLocal 0\n2 LoadLocal 0\n3 PushInt 0\n4 Compare 4\n"
         "5 JumpIfFalse 9\n6 PushInt 1\n7 StoreLocal 0\n8 Jump 9\n"},
        {"n: inteiro = 0\nse n > 0 entao\nn = 1\nsenao se n < 0 entao\nn = 2\nsenao\nn = 3\nfim\n",
         "0 PushInt 0\n1 StoreLocal 0\n2 LoadLocal 0\n3 PushInt 0\n4 Compare 4\n"
         "5 JumpIfFalse 9\n6 PushInt 1\n7 StoreLocal 0\n8 Jump 18\n9 LoadLocal 0\n"
         "10 PushInt 0\n11 Compare 2\n12 JumpIfFalse 16\n13 PushInt 2\n14 StoreLocal 0\n"
         "15 Jump 18\n16 PushInt 3\n17 StoreLocal 0\n"},
        // The test at the top, "continue" to the jump back, "pare" past the loop.
        {"n: inteiro = 0\nenquanto n < 9\nse n == 3 entao\ncontinue\nfim\npare\nfim\n",
         "0 PushInt 0\n1 StoreLocal 0\n2 LoadLocal 0\n3 PushInt 9\n4 Compare 2\n"
         "5 JumpIfFalse 14\n6 LoadLocal 0\n7 PushInt 3\n8 Compare 0\n9 JumpIfFalse 12\n"
         "10 Jump 13\n11 Jump 12\n12 Jump 14\n13 Jump 2\n"},
        // Without a step: 1, still tested for zero and for its direction.
        {"para i de 1 ate 3\ncontinue\nfim\n",
         "0 PushInt 1\n1 StoreLocal 0\n2 PushInt 3\n3 StoreLocal 1\n4 PushInt 1\n"
         "5 StoreLocal 2\n6 LoadLocal 2\n7 PushInt 0\n8 Compare 1\n9 JumpIfTrue 11\n"
         "10 Raise \"o passo de um laco \"para\" nao pode ser zero\"\n"
         "11 LoadLocal 2\n12 PushInt 0\n13 Compare 4\n14 JumpIfFalse 19\n15 LoadLocal 0\n"
         "16 LoadLocal 1\n17 Compare 3\n18 Jump 22\n19 LoadLocal 0\n20 LoadLocal 1\n"
         "21 Compare 5\n22 JumpIfFalse 29\n23 Jump 24\n24 LoadLocal 0\n25 LoadLocal 2\n"
         "26 AddInt\n27 StoreLocal 0\n28 Jump 11\n"},
        // A literal step is stored and tested like any other; "pare" leaves past the exit test.
        {"para i de 3 ate 1 passo -2\npare\nfim\n",
         "0 PushInt 3\n1 StoreLocal 0\n2 PushInt 1\n3 StoreLocal 1\n4 PushInt 2\n5 NegInt\n"
         "6 StoreLocal 2\n7 LoadLocal 2\n8 PushInt 0\n9 Compare 1\n10 JumpIfTrue 12\n"
         "11 Raise \"o passo de um laco \"para\" nao pode ser zero\"\n12 LoadLocal 2\n"
         "13 PushInt 0\n14 Compare 4\n15 JumpIfFalse 20\n16 LoadLocal 0\n17 LoadLocal 1\n"
         "18 Compare 3\n19 Jump 23\n20 LoadLocal 0\n21 LoadLocal 1\n22 Compare 5\n"
         "23 JumpIfFalse 30\n24 Jump 30\n25 LoadLocal 0\n26 LoadLocal 2\n27 AddInt\n"
         "28 StoreLocal 0\n29 Jump 12\n"},
        // The list, its version and the index; the size is read on every turn.
        {"l: lista de inteiro\npara cada x em l\ncontinue\nfim\n",
         "0 NewList\n1 StoreLocal 0\n2 LoadLocal 0\n3 StoreLocal 1\n4 LoadLocal 1\n"
         "5 CallNative 1 21\n6 StoreLocal 2\n7 PushInt 0\n8 StoreLocal 3\n"
         "9 ForEachGuard 1 2\n10 LoadLocal 3\n11 LoadLocal 1\n12 CallNative 1 10\n"
         "13 Compare 2\n14 JumpIfFalse 25\n15 LoadLocal 1\n16 LoadLocal 3\n17 ListGet\n"
         "18 StoreLocal 4\n19 Jump 20\n20 LoadLocal 3\n21 PushInt 1\n22 AddInt\n"
         "23 StoreLocal 3\n24 Jump 9\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // Each body has to end with a line break, because the closing "fim" of the hook is
        // attached directly to it.
        auto compiled = CompileText(std::string("modulo M\nao iniciar\n") + c.body + "fim\n");
        ASSERT_TRUE(compiled.ok) << compiled.diagnostics.Describe();
        std::string listing = Listing(compiled.program, HookCode(compiled.program));
        EXPECT_EQ(listing, c.listing);
    }
}

// Fixes the order of functions and fields, since the rest of the program refers to both by index.
// The second half runs the compiled behaviour to show that those indices lead to the right code
// and fields.
TEST(CompilerCode, ProgramTablesInTheirFixedOrder) {
    auto compiled = CompileText(
        "modulo M\nfuncao relevo_base(px: real, pz: real): real\nretorne px\nfim\n"
        "comportamento Porta\nparametro altura: real = 2.5\nestado\nabertura: real\nfim\n"
        "visual\nbrilho: real = 1.0\nfim\nfuncao alto(): logico\nretorne altura > 2.0\nfim\n"
        "ao nascer\nabertura = 0.5\nfim\nfim\ncomportamento Luz\nfim\n");
    ASSERT_TRUE(compiled.ok) << compiled.diagnostics.Describe();
    const qs::Program& p = compiled.program;
    EXPECT_EQ(p.reserved[0], FunctionNamed(p, "relevo_base"));
    for (int r = 1; r < qs::ReservedCount; ++r) EXPECT_EQ(p.reserved[r], -1);
    // Script functions, then the program initialiser, then the behaviours'.
    EXPECT_EQ(p.initialiser, 2);
    EXPECT_EQ(p.functions[2].name, "valores iniciais");
    // The module has no globals, so its initialiser is a lone Return. The one for Luz, which
    // declares no fields, is just as short but still takes the instance as its parameter.
    EXPECT_EQ(p.functions[2].code.size(), 1u);
    EXPECT_EQ(p.functions[3].name, "valores iniciais de Porta");
    EXPECT_EQ(p.functions[4].name, "valores iniciais de Luz");
    EXPECT_EQ(p.functions[4].code.size(), 1u);
    EXPECT_EQ(p.functions[4].params, 1);
    ASSERT_EQ(p.behaviours.size(), 2u);
    const qs::BehaviourInfo& porta = p.behaviours[0];
    // Two built-in fields come first, then parameters, state and visual fields, whatever the
    // script declares.
    EXPECT_EQ(porta.fieldNames,
              (std::vector<std::string>{"eu", "meu_corpo", "altura", "abertura", "brilho"}));
    EXPECT_EQ(porta.paramCount, 1);
    // Two built-in fields and one parameter put the first state field at 3. The visual field
    // brilho comes after the state and is not part of stateCount.
    EXPECT_EQ(porta.firstState, 3);
    EXPECT_EQ(porta.stateCount, 1);
    EXPECT_EQ(p.records[static_cast<std::size_t>(porta.record)].name, "comportamento Porta");
    // Entry 9 of a behaviour's hook table is "ao nascer".
    EXPECT_EQ(p.functions[static_cast<std::size_t>(porta.hooks[9])].name, "ao nascer de Porta");

    qs::Vm vm(p);
    ASSERT_TRUE(vm.Start());
    qs::Value instance;
    ASSERT_TRUE(vm.NewRecordValue(porta.record, instance));
    qs::Value ignored;
    // The initialiser has to run before the hook. It fills in 2.5 for altura and 1.0 for brilho,
    // and "ao nascer" then sets abertura to 0.5.
    ASSERT_TRUE(vm.RunFunction(porta.initialiser, &instance, 1, ignored)) << vm.DescribeFault();
    ASSERT_TRUE(vm.RunFunction(porta.hooks[9], &instance, 1, ignored)) << vm.DescribeFault();
    qs::Value high;
    ASSERT_TRUE(vm.RunFunction(FunctionNamed(p, "alto"), &instance, 1, high));
    EXPECT_EQ(qs::ValueToText(vm.heap, instance), "{objeto(0), corpo(0), 2.5, 0.5, 1}");
    // alto compares altura with 2.0, so 2.5 read from the right field gives true.
    EXPECT_EQ(high.logical, 1);
    // The test holds the reference to the instance and must give it up before the heap is checked,
    // or the instance itself would count as a leak.
    vm.heap.Drop(instance);
    EXPECT_EQ(HeapProblem(vm), "");
}

// Imported declarations join the main file's in one program, with one list of globals, functions
// and files. A file that brings state or events of its own is refused.
TEST(CompilerCode, ImportsShareOneNameSpaceAndBringOnlyDeclarations) {
    std::map<std::string, std::string> files = {
        {"util",
         "modulo Util\nconstante DOBRO: inteiro = 2\nfuncao dobra(x: inteiro): inteiro\n"
         "retorne x * DOBRO\nfim\n"},
        {"ruim", "modulo Ruim\nconstante R = 1\nestado\nfim\nevento ev\n"},
    };
    // Returns false for a name it does not know. The file name it builds from the import is the
    // one diagnostics show, as in "ruim.qsl" below.
    qs::ImportReader reader = [&files](const std::string& name, qs::SourceFile& file) {
        auto found = files.find(name);
        if (found == files.end()) return false;
        file = qs::SourceFile(name + ".qsl", found->second);
        return true;
    };
    qs::Diagnostics diagnostics;
    qs::Program program;
    ASSERT_TRUE(qs::BuildWithImports(
        qs::SourceFile("main.qsl",
                       "modulo Main\nimportar \"util\"\nx: inteiro = dobra(4)\n"
                       "ao iniciar\nescreva(texto(dobra(DOBRO)))\nfim\n"),
        reader, diagnostics, program, nullptr))
        << diagnostics.Describe();
    ASSERT_EQ(program.globals.size(), 2u);
    EXPECT_EQ(program.globals[1].name, "DOBRO");
    EXPECT_EQ(program.files.size(), 2u);
    // Files are numbered with the main one first, so the imported function carries file 1.
    EXPECT_EQ(program.functions[static_cast<std::size_t>(FunctionNamed(program, "dobra"))].file, 1);
    qs::Vm vm(program);
    std::string output;
    vm.output = [&output](const std::string& line) { output += line; };
    ASSERT_TRUE(vm.Start() && vm.RunHook(qs::HookKind::Iniciar, nullptr, 0)) << vm.DescribeFault();
    // By the time the hook runs, DOBRO has its value, so dobra(2) gives 4.
    EXPECT_EQ(output, "4");
    // Imported constants are numbered, and so given their values, after the
    // main file's globals: here DOBRO was still 0.
    EXPECT_EQ(vm.globals[0].integer, 0);
    EXPECT_EQ(vm.globals[1].integer, 2);

    qs::Diagnostics refused;
    qs::Program bad;
    EXPECT_FALSE(
        qs::BuildWithImports(qs::SourceFile("main.qsl", "modulo Main\nimportar \"ruim\"\n"), reader,
                             refused, bad, nullptr));
    // The constant in "ruim" is allowed and not reported. The state block is reported at the start
    // of the file and the event at its own line.
    EXPECT_EQ(DiagnosticLines(refused),
              (std::vector<std::string>{
                  "ruim.qsl:1:1: erro: um arquivo importado so pode trazer constantes, registros, "
                  "enumeracoes, acoes e funcoes\n  estado, ganchos e comportamentos moram no "
                  "modulo que os usa",
                  "ruim.qsl:5:1: erro: um evento mora no modulo que o emite\n  declare \"evento "
                  "ev\" no script principal"}));
}

// The second source differs from the first only in a comment, a blank line and indentation. These
// move its code to other positions in the text, which the digest leaves out. The third changes a
// single literal, which is enough to give another digest.
TEST(CompilerCode, DigestIgnoresCommentsAndSpacingAndSeesCode) {
    auto a = CompileText("modulo M\nao iniciar\nx: inteiro = 1\nfim\n");
    auto b = CompileText("modulo M\n// comentario\nao iniciar\n\n  x: inteiro = 1\nfim\n");
    auto c = CompileText("modulo M\nao iniciar\nx: inteiro = 2\nfim\n");
    ASSERT_TRUE(a.ok && b.ok && c.ok);
    EXPECT_EQ(a.program.digest, b.program.digest);
    EXPECT_NE(a.program.digest, c.program.digest);
    // Compiling already stores the digest in the program, and it must be the one DigestOf works
    // out afresh.
    EXPECT_EQ(a.program.digest, qs::DigestOf(a.program));
}

// A function may do only what all its callers may do. muda is called from relevo_base, a terrain
// rule, so its write to n is refused.
TEST(CompilerCode, CallAnalysisGivesEachFunctionWhatEveryCallerAllows) {
    auto compiled = CompileText(
        "modulo M\nestado\nn: inteiro\nfim\nprocedimento muda()\nn = 1\nfim\n"
        "funcao relevo_base(x: real, z: real): real\nmuda()\nretorne x\nfim\n"
        "procedimento livre()\nn = 2\nx: real = aleatorio()\nfim\n");
    EXPECT_FALSE(compiled.ok);
    // The error stands at the write inside muda, not at the call in relevo_base. livre also writes
    // n and draws a random number, but no restricted function calls it, so it is not reported.
    EXPECT_EQ(DiagnosticLines(compiled.diagnostics),
              std::vector<std::string>{"t.qsl:6:1: erro: \"n\" nao pode ser mudada aqui: esta "
                                       "funcao e uma regra de relevo ou de chao"});
}

// The same name means different functions depending on where the call stands. Inside P, valor() is
// the behaviour's own; inside the free function fora it is the free one, even though the call
// started from P.
TEST(CompilerCode, BehaviourFunctionsHideFreeOnesOfTheSameName) {
    auto compiled = CompileText(
        "modulo M\nfuncao valor(): inteiro\nretorne 1\nfim\ncomportamento P\nestado\n"
        "n: inteiro\nfim\nfuncao valor(): inteiro\nretorne 2\nfim\nao nascer\n"
        "n = valor() * 10 + fora()\nfim\nfim\nfuncao fora(): inteiro\nretorne valor()\nfim\n");
    ASSERT_TRUE(compiled.ok) << compiled.diagnostics.Describe();
    const qs::BehaviourInfo& p = compiled.program.behaviours.at(0);
    qs::Vm vm(compiled.program);
    ASSERT_TRUE(vm.Start());
    qs::Value instance;
    ASSERT_TRUE(vm.NewRecordValue(p.record, instance));
    qs::Value ignored;
    ASSERT_TRUE(vm.RunFunction(p.initialiser, &instance, 1, ignored));
    ASSERT_TRUE(vm.RunFunction(p.hooks[9], &instance, 1, ignored)) << vm.DescribeFault();
    const auto& fields = vm.heap.objects[static_cast<std::size_t>(instance.ref)].items;
    // 2 * 10 + 1 = 21: the tens come from the behaviour's valor and the unit from the free one, so
    // either one resolved wrongly changes the sum.
    EXPECT_EQ(fields.at(static_cast<std::size_t>(p.firstState)).integer, 21);
    // The field has to be read before this point, because dropping the last reference may release
    // the items it lives in.
    vm.heap.Drop(instance);
    EXPECT_EQ(HeapProblem(vm), "");
}

// Two separate things are wrong, the form of the hook and the type's name. Each gives one error at
// its own position: the start of the line and column 21, where "Tempo" begins.
TEST(CompilerCode, AHookParameterOfAnUnknownTypeIsReportedOnce) {
    auto compiled = CompileText("modulo M\na cada tick (passo: Tempo)\nfim\n");
    EXPECT_FALSE(compiled.ok);
    EXPECT_EQ(DiagnosticLines(compiled.diagnostics),
              (std::vector<std::string>{
                  "t.qsl:2:1: erro: este gancho se escreve \"a cada tick (passo: real)\"",
                  "t.qsl:2:21: erro: o tipo \"Tempo\" nao foi declarado\n  declare um "
                  "\"registro\" ou uma \"enumeracao\" com esse nome"}));
}

// The fault happens in code that came from another file, and the message has to give that file's
// name and its own line number, not those of the hook that made the call.
TEST(CompilerCode, AFaultInAnImportedFileNamesThatFile) {
    qs::ImportReader reader = [](const std::string& name, qs::SourceFile& file) {
        if (name != "conta") return false;
        file = qs::SourceFile("conta.qsl",
                              "modulo Conta\nfuncao divide(a: inteiro, b: inteiro): "
                              "inteiro\nretorne a / b\nfim\n");
        return true;
    };
    qs::Diagnostics diagnostics;
    qs::Program program;
    ASSERT_TRUE(qs::BuildWithImports(
        qs::SourceFile(
            "main.qsl",
            "modulo Main\nimportar \"conta\"\nao iniciar\nx: inteiro = divide(1, 0)\nfim\n"),
        reader, diagnostics, program, nullptr))
        << diagnostics.Describe();
    qs::Vm vm(program);
    ASSERT_TRUE(vm.Start());
    EXPECT_FALSE(vm.RunHook(qs::HookKind::Iniciar, nullptr, 0));
    EXPECT_EQ(vm.DescribeFault(), "conta.qsl:3: erro: divisao por zero");
    // The run stopped halfway through a call, and the machine must still have released whatever it
    // was holding.
    EXPECT_EQ(HeapProblem(vm), "");
}
