// The machine runs common instruction sequences as single steps. Every program
// here runs twice, fused and one instruction at a time, and both runs must
// agree on the result, the fault and where it points, the instructions
// counted, the globals and the objects left alive on the heap.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "compiler_support.h"
#include "core/script/vm.h"

namespace qs = quorin::core::script;
using qs::Instruction;
using qs::Kind;
using qs::Op;
using qs::Value;

namespace {

Instruction I(Op op, std::uint8_t a = 0, std::uint32_t c = 0, std::uint16_t b = 0) {
    return Instruction{op, a, b, c};
}

std::uint32_t RealBits(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

struct Outcome {
    bool ok = false;
    std::string fault;
    std::uint32_t offset = 0;
    std::uint64_t executed = 0;
    std::string result;
    std::vector<std::string> globals;
    std::uint64_t live = 0;
};

// One function per program; offsets are 10 * index so that a fault names its instruction.
struct Case {
    qs::Program program;
    int function = 0;

    // A function of a compiled program.
    Case(qs::Program compiled, int which) : program(std::move(compiled)), function(which) {}

    Case(int params, int locals, std::vector<Instruction> code,
         std::vector<std::int64_t> integers = {}) {
        qs::Function f;
        f.name = "f";
        f.params = params;
        f.locals = locals;
        for (std::size_t i = 0; i < code.size(); ++i) {
            f.offsets.push_back(static_cast<std::uint32_t>(10 * i));
        }
        f.code = std::move(code);
        program.functions.push_back(std::move(f));
        program.integers = std::move(integers);
        program.texts = {"a", "o passo nao pode ser zero"};
        qs::GlobalInfo global;
        global.name = "g";
        global.type = 5;  // texto
        program.globals.push_back(global);
    }

    Outcome Run(bool fuse, std::uint64_t budget, std::vector<Value> args = {}) const {
        qs::Vm vm(program);
        vm.fuseSteps = fuse;
        vm.budget = budget;
        Outcome out;
        Value result;
        out.ok = vm.RunFunction(function, args.data(), static_cast<int>(args.size()), result);
        out.fault = vm.fault.message;
        out.offset = vm.fault.offset;
        out.executed = vm.executed;
        out.result = qs::ValueToText(vm.heap, result);
        vm.heap.Drop(result);
        for (const Value& g : vm.globals) out.globals.push_back(qs::ValueToText(vm.heap, g));
        EXPECT_TRUE(vm.stack.empty());
        EXPECT_TRUE(vm.frames.empty());
        out.live = vm.heap.live;
        return out;
    }

    // Both ways with every budget from 0 to `most`, and with the whole budget.
    // A budget below what the run needs stops it at instruction budget + 1.
    void Agree(std::uint64_t most, std::vector<Value> args = {}) const {
        const Outcome whole = Run(true, qs::InstructionBudget, args);
        const std::string budgetFault =
            "o tick gastou o orcamento de instrucoes; ha um laco que nao termina";
        std::vector<std::uint64_t> budgets;
        for (std::uint64_t b = 0; b <= most; ++b) budgets.push_back(b);
        budgets.push_back(qs::InstructionBudget);
        for (std::uint64_t budget : budgets) {
            Outcome fused = Run(true, budget, args);
            Outcome plain = Run(false, budget, args);
            EXPECT_EQ(fused.ok, plain.ok) << "budget " << budget;
            EXPECT_EQ(fused.fault, plain.fault) << "budget " << budget;
            EXPECT_EQ(fused.offset, plain.offset) << "budget " << budget;
            EXPECT_EQ(fused.executed, plain.executed) << "budget " << budget;
            EXPECT_EQ(fused.result, plain.result) << "budget " << budget;
            EXPECT_EQ(fused.globals, plain.globals) << "budget " << budget;
            EXPECT_EQ(fused.live, plain.live) << "budget " << budget;
            if (budget < whole.executed) {
                EXPECT_EQ(fused.fault, budgetFault) << "budget " << budget;
                EXPECT_EQ(fused.executed, budget + 1) << "budget " << budget;
            } else {
                EXPECT_EQ(fused.executed, whole.executed) << "budget " << budget;
            }
        }
    }
};

// s = 0; i = 0; while i < n: s = s + i; i = i + 1 (n in integers[1]).
Case CountingLoop(std::int64_t n) {
    return Case(
        0, 2,
        {I(Op::PushInt, 0, 0), I(Op::StoreLocal, 0, 0), I(Op::PushInt, 0, 0),
         I(Op::StoreLocal, 0, 1), I(Op::LoadLocal, 0, 0), I(Op::PushInt, 0, 1), I(Op::Compare, 2),
         I(Op::JumpIfFalse, 0, 17), I(Op::LoadLocal, 0, 1), I(Op::LoadLocal, 0, 0), I(Op::AddInt),
         I(Op::StoreLocal, 0, 1), I(Op::LoadLocal, 0, 0), I(Op::PushInt, 0, 2), I(Op::AddInt),
         I(Op::StoreLocal, 0, 0), I(Op::Jump, 0, 4), I(Op::LoadLocal, 0, 1), I(Op::ReturnValue)},
        {0, n, 1});
}

TEST(VmFusedTest, CountingLoopAgreesAtEveryBudget) {
    Case loop = CountingLoop(6);
    Outcome whole = loop.Run(true, qs::InstructionBudget);
    ASSERT_TRUE(whole.ok) << whole.fault;
    EXPECT_EQ(whole.result, "15");
    EXPECT_EQ(whole.executed, 4u + 6u * 13u + 4u + 2u);
    loop.Agree(whole.executed + 2);
}

TEST(VmFusedTest, BudgetFaultPointsInsideAFusedSequence) {
    // 4 setup instructions, then the test (4) and the first add (4): the
    // instruction number 11 is the AddInt at index 10.
    Case loop = CountingLoop(6);
    Outcome out = loop.Run(true, 10);
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.fault, "o tick gastou o orcamento de instrucoes; ha um laco que nao termina");
    EXPECT_EQ(out.offset, 100u);
    EXPECT_EQ(out.executed, 11u);
}

TEST(VmFusedTest, OverflowInsideAFusedStepFaultsAtItsInstruction) {
    const std::int64_t top = std::numeric_limits<std::int64_t>::max();
    // x = arg; x = x + 1 (LoadLocal, PushInt, AddInt, StoreLocal); return x
    Case add(1, 1,
             {I(Op::LoadLocal, 0, 0), I(Op::PushInt, 0, 0), I(Op::AddInt), I(Op::StoreLocal, 0, 0),
              I(Op::LoadLocal, 0, 0), I(Op::ReturnValue)},
             {1});
    Outcome out = add.Run(true, qs::InstructionBudget, {Value::Integer(top)});
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.fault, "a conta passou do que cabe num inteiro");
    EXPECT_EQ(out.offset, 20u);
    EXPECT_EQ(out.executed, 3u);
    add.Agree(8, {Value::Integer(top)});
    add.Agree(8, {Value::Integer(41)});

    // Locals on both sides, multiplied and subtracted, pushed and stored.
    for (Op op : {Op::AddInt, Op::SubInt, Op::MulInt}) {
        Case both(2, 3,
                  {I(Op::LoadLocal, 0, 0), I(Op::LoadLocal, 0, 1), I(op), I(Op::StoreLocal, 0, 2),
                   I(Op::LoadLocal, 0, 2), I(Op::LoadLocal, 0, 1), I(op), I(Op::LoadLocal, 0, 0),
                   I(op), I(Op::ReturnValue)});
        for (std::int64_t x : {std::int64_t{3}, top, std::numeric_limits<std::int64_t>::min()}) {
            for (std::int64_t y : {std::int64_t{-2}, std::int64_t{2}, top}) {
                both.Agree(12, {Value::Integer(x), Value::Integer(y)});
            }
        }
    }
}

TEST(VmFusedTest, RealArithmeticAndComparisonsWithNaN) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // x = x * 1.5 + 0.25 (as the compiler writes it), then compare x with y by every test.
    for (std::uint8_t test = 0; test <= 6; ++test) {
        Case real(2, 2,
                  {I(Op::LoadLocal, 0, 0), I(Op::PushReal, 0, RealBits(1.5f)), I(Op::MulReal),
                   I(Op::PushReal, 0, RealBits(0.25f)), I(Op::AddReal), I(Op::StoreLocal, 0, 0),
                   I(Op::LoadLocal, 0, 0), I(Op::LoadLocal, 0, 1), I(Op::SubReal),
                   I(Op::StoreLocal, 0, 0), I(Op::LoadLocal, 0, 0), I(Op::LoadLocal, 0, 1),
                   I(Op::Compare, test), I(Op::JumpIfFalse, 0, 16), I(Op::PushBool, 1),
                   I(Op::ReturnValue), I(Op::PushBool, 0), I(Op::ReturnValue)});
        for (float x : {1.0f, -2.0f, nan}) {
            for (float y : {0.0f, 1.75f, nan}) {
                real.Agree(20, {Value::RealOf(x), Value::RealOf(y)});
            }
        }
    }
}

TEST(VmFusedTest, ComparisonThroughAJumpAndJumpsIntoASequence) {
    // The counting loop's bound test: Compare, Jump to a JumpIfFalse. Then a
    // jump that lands on the second instruction of an arithmetic sequence.
    for (std::uint8_t test = 0; test <= 5; ++test) {
        Case bound(2, 3, {I(Op::LoadLocal, 0, 0),
                          I(Op::LoadLocal, 0, 1),
                          I(Op::Compare, test),
                          I(Op::Jump, 0, 5),
                          I(Op::PushInt, 0, 0),
                          I(Op::JumpIfFalse, 0, 12),
                          I(Op::LoadLocal, 0, 0),
                          I(Op::Jump, 0, 9),
                          I(Op::LoadLocal, 0, 1),
                          I(Op::LoadLocal, 0, 1),
                          I(Op::AddInt),
                          I(Op::ReturnValue),
                          I(Op::PushInt, 0, 1),
                          I(Op::LoadLocal, 0, 0),
                          I(Op::PushInt, 0, 1),
                          I(Op::Compare, test),
                          I(Op::JumpIfTrue, 0, 18),
                          I(Op::ReturnValue),
                          I(Op::PushInt, 0, 2),
                          I(Op::AddInt),
                          I(Op::ReturnValue)},
                   {0, 7, 5});
        for (std::int64_t x : {std::int64_t{4}, std::int64_t{7}, std::int64_t{9}}) {
            bound.Agree(14, {Value::Integer(x), Value::Integer(7)});
        }
    }
}

TEST(VmFusedTest, ReferencesInTheSlotsOfASequenceKeepTheirCounts) {
    // Slot 1 holds a text when an integer sum is stored over it, and the text
    // is also the left operand of a comparison: both must release exactly.
    Case refs(0, 3, {I(Op::PushText, 0, 0),     I(Op::StoreLocal, 0, 1), I(Op::PushInt, 0, 0),
                     I(Op::StoreLocal, 0, 0),   I(Op::LoadLocal, 0, 1),  I(Op::StoreGlobal, 0, 0),
                     I(Op::LoadLocal, 0, 0),    I(Op::PushInt, 0, 1),    I(Op::AddInt),
                     I(Op::StoreLocal, 0, 1),   I(Op::PushText, 0, 0),   I(Op::StoreLocal, 0, 2),
                     I(Op::LoadLocal, 0, 2),    I(Op::LoadLocal, 0, 2),  I(Op::Compare, 0),
                     I(Op::JumpIfFalse, 0, 18), I(Op::LoadLocal, 0, 1),  I(Op::ReturnValue),
                     I(Op::PushNothing),        I(Op::ReturnValue)},
              {0, 5});
    Outcome out = refs.Run(true, qs::InstructionBudget);
    ASSERT_TRUE(out.ok) << out.fault;
    EXPECT_EQ(out.result, "5");
    EXPECT_EQ(out.globals, std::vector<std::string>{"a"});
    refs.Agree(20);
}

TEST(VmFusedTest, RecursionAndTheStackGrowingUnderASequence) {
    // fib(n) with the stack starting empty: frames keep pushing past what the
    // machine reserved at first.
    qs::Program p;
    qs::Function fib;
    fib.name = "fib";
    fib.params = 1;
    fib.locals = 1;
    fib.code = {I(Op::LoadLocal, 0, 0), I(Op::PushInt, 0, 2),
                I(Op::Compare, 2),      I(Op::JumpIfFalse, 0, 6),
                I(Op::LoadLocal, 0, 0), I(Op::ReturnValue),
                I(Op::LoadLocal, 0, 0), I(Op::PushInt, 0, 1),
                I(Op::SubInt),          I(Op::Call, 1, 0),
                I(Op::LoadLocal, 0, 0), I(Op::PushInt, 0, 2),
                I(Op::SubInt),          I(Op::Call, 1, 0),
                I(Op::AddInt),          I(Op::ReturnValue)};
    fib.offsets.assign(fib.code.size(), 0);
    p.functions.push_back(fib);
    p.integers = {0, 1, 2};
    for (bool fuse : {true, false}) {
        qs::Vm vm(p);
        vm.fuseSteps = fuse;
        Value arg = Value::Integer(20);
        Value result;
        ASSERT_TRUE(vm.RunFunction(0, &arg, 1, result)) << vm.DescribeFault();
        EXPECT_EQ(result.integer, 6765);
        // 10946 leaves of 6 instructions and 10945 inner calls of 14.
        EXPECT_EQ(vm.executed, 10946u * 6u + 10945u * 14u);
    }
}

// The loops as the compiler writes them, run fused and one instruction at a
// time at every budget: "para" up, down, with a zero step and with a step that
// overflows, "continue" and "pare"; "para cada" over a list that may change
// under it; "enquanto" with "continue".
TEST(VmFusedTest, CompiledLoopsAgreeAtEveryBudget) {
    auto compiled = quorin::test::script::CompileText(
        "modulo M\n"
        "funcao contar(a: inteiro, b: inteiro, p: inteiro): inteiro\n"
        "s: inteiro = 0\npara i de a ate b passo p\nse i == 4 entao\ncontinue\nfim\n"
        "se i == 40 entao\npare\nfim\ns = s * 3 + i\nfim\nretorne s\nfim\n"
        "funcao subir(a: inteiro, b: inteiro): inteiro\n"
        "s: inteiro = 0\npara i de a ate b\ns = s + 1\nfim\nretorne s\nfim\n"
        "funcao somar(n: inteiro, mudar: inteiro): inteiro\n"
        "l: lista de inteiro\npara i de 1 ate n\nl.adicionar(i * i)\nfim\n"
        "s: inteiro = 0\npara cada x em l\nse x == 4 entao\ncontinue\nfim\n"
        "se x == mudar entao\nl.adicionar(1)\nfim\nse x == 49 entao\npare\nfim\n"
        "s = s + x\nfim\nretorne s\nfim\n"
        "funcao descer(n: inteiro): inteiro\n"
        "s: inteiro = 0\nenquanto n > 0\nn = n - 1\nse n == 2 entao\ncontinue\nfim\n"
        "s = s + n\nfim\nretorne s\nfim\n");
    ASSERT_TRUE(compiled.ok) << compiled.diagnostics.Describe();
    const qs::Program& p = compiled.program;
    auto at = [&p](const char* name) {
        int index = quorin::test::script::FunctionNamed(p, name);
        EXPECT_GE(index, 0) << name;
        return index;
    };
    const std::int64_t top = std::numeric_limits<std::int64_t>::max();
    struct Run {
        const char* function;
        std::vector<std::int64_t> args;
        const char* result;  // empty for a fault
        const char* fault;
    };
    const Run runs[] = {
        {"contar", {1, 6, 1}, "183", ""},
        {"contar", {6, 1, -1}, "655", ""},
        {"contar", {1, 9, 3}, "10", ""},
        {"contar", {9, -2, -4}, "97", ""},
        {"contar", {5, 1, 1}, "0", ""},
        {"contar", {1, 3, 0}, "", "o passo de um laco \"para\" nao pode ser zero"},
        {"contar", {41, 200, 1}, "", "a conta passou do que cabe num inteiro"},
        {"subir", {top - 2, top}, "", "a conta passou do que cabe num inteiro"},
        {"subir", {-3, 3}, "7", ""},
        {"somar", {6, 0}, "87", ""},
        {"somar", {9, 0}, "87", ""},
        {"somar", {5, 9}, "", "a lista mudou enquanto \"para cada\" a percorria"},
        {"somar", {0, 0}, "0", ""},
        {"descer", {6}, "13", ""},
    };
    for (const Run& run : runs) {
        std::string name = run.function;
        for (std::int64_t a : run.args) name += " " + std::to_string(a);
        SCOPED_TRACE(name);
        Case loop(p, at(run.function));
        std::vector<Value> args;
        for (std::int64_t a : run.args) args.push_back(Value::Integer(a));
        Outcome whole = loop.Run(true, qs::InstructionBudget, args);
        EXPECT_EQ(whole.ok, run.result[0] != 0);
        if (whole.ok) {
            EXPECT_EQ(whole.result, run.result);
        }
        EXPECT_EQ(whole.fault, run.fault);
        loop.Agree(whole.executed + 2, args);
    }
}

// Random runs of dictionary entries updated from themselves, both through
// "obter" and by index, with keys and operands from locals and from constants
// at the edges of overflow, keys missing for a read by index, and a key slot
// rewritten between updates: fused and one instruction at a time they must
// agree at every budget.
TEST(VmFusedTest, RandomDictionaryUpdatesAgreeWithTheInstructions) {
    std::mt19937 random(20261218);
    auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const std::int64_t top = std::numeric_limits<std::int64_t>::max();
    const std::int64_t bottom = std::numeric_limits<std::int64_t>::min();
    const Op arithmetic[] = {Op::AddInt, Op::SubInt, Op::MulInt};
    const auto obter = static_cast<std::uint32_t>(qs::Native::DicionarioObter);
    for (int round = 0; round < 60; ++round) {
        // Slots 0 and 1 are the integer arguments, 2 the dictionary, 3 a key.
        std::vector<Instruction> code = {I(Op::NewDict), I(Op::StoreLocal, 0, 2),
                                         I(Op::PushInt, 0, 0), I(Op::StoreLocal, 0, 3)};
        auto operand = [&]() {
            if (pick(3) == 0)
                return I(Op::LoadLocal, 0, static_cast<std::uint32_t>(pick(4) == 0 ? 3 : pick(2)));
            return I(Op::PushInt, 0, static_cast<std::uint32_t>(pick(7)));
        };
        for (int n = 3 + pick(6); n > 0; --n) {
            if (pick(3) == 0) {
                code.push_back(I(Op::PushInt, 0, static_cast<std::uint32_t>(pick(7))));
                code.push_back(I(Op::StoreLocal, 0, 3));
            }
            const auto key = static_cast<std::uint32_t>(pick(3) == 0 ? 3 : pick(2));
            code.insert(code.end(), {I(Op::LoadLocal, 0, 2), I(Op::LoadLocal, 0, key),
                                     I(Op::LoadLocal, 0, 2), I(Op::LoadLocal, 0, key)});
            if (pick(4) == 0) {
                code.push_back(I(Op::DictGet));
            } else {
                code.push_back(operand());
                code.push_back(I(Op::CallNative, 3, obter));
            }
            code.push_back(operand());
            code.push_back(I(arithmetic[pick(3)]));
            code.push_back(I(Op::DictSet));
        }
        code.push_back(I(Op::LoadLocal, 0, 2));
        code.push_back(I(Op::ReturnValue));
        Case updates(2, 4, code, {0, 1, -1, 3, top, bottom, 1000000});
        const std::int64_t edges[] = {0, 3, -1, top, bottom};
        std::vector<Value> args = {Value::Integer(edges[pick(5)]), Value::Integer(edges[pick(5)])};
        SCOPED_TRACE("round " + std::to_string(round));
        updates.Agree(code.size() + 2, args);
    }
}

}  // namespace

namespace {

// Random programs of the sequences the machine fuses, with values at the
// edges of overflow, NaN and infinities, a text slot that numbers overwrite,
// a list read at indexes in and out of range, and jumps forward and back
// between sequences (so some loop until the budget stops them), including the
// turns of "para" and "para cada" loops as the compiler writes them. Slots 0,
// 1 and 6 hold integers, 2 and 3 reals, as the compiler's types guarantee, 4
// the text, 5 the list and 7 its version; each sequence leaves the stack as it
// found it.
qs::Program RandomProgram(std::mt19937& random) {
    auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const Op arithmetic[] = {Op::AddInt,  Op::SubInt,  Op::MulInt,
                             Op::AddReal, Op::SubReal, Op::MulReal};
    const std::int64_t edges[] = {0,
                                  1,
                                  -1,
                                  3,
                                  std::numeric_limits<std::int64_t>::max(),
                                  std::numeric_limits<std::int64_t>::min()};
    const float reals[] = {0.0f,
                           -0.0f,
                           1.5f,
                           -3.0f,
                           std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity()};
    qs::Program p;
    for (std::int64_t e : edges) p.integers.push_back(e);
    p.texts = {"t"};
    std::vector<std::vector<Instruction>> pieces;
    std::vector<std::size_t> jumps;  // pieces whose last instruction jumps to a piece
    pieces.push_back({I(Op::PushText, 0, 0), I(Op::StoreLocal, 0, 4), I(Op::PushInt, 0, 3),
                      I(Op::PushInt, 0, 4), I(Op::PushInt, 0, 2), I(Op::MakeList, 3),
                      I(Op::StoreLocal, 0, 5), I(Op::PushInt, 0, 3), I(Op::StoreLocal, 0, 6),
                      I(Op::LoadLocal, 0, 5),
                      I(Op::CallNative, 1, static_cast<std::uint32_t>(qs::Native::ListaVersao)),
                      I(Op::StoreLocal, 0, 7)});
    // Pieces whose jumps lead inside themselves, by their offsets in the piece.
    std::vector<std::size_t> loops;
    auto integerSlot = [&]() { return std::array<std::uint32_t, 3>{0, 1, 6}[pick(3)]; };
    // A slot of the kind an operation works on.
    auto local = [&](bool real) { return static_cast<std::uint32_t>(pick(2) + (real ? 2 : 0)); };
    auto operand = [&](bool real) {
        if (pick(3) == 0) return I(Op::LoadLocal, 0, local(real));
        if (real) return I(Op::PushReal, 0, RealBits(reals[pick(6)]));
        return I(Op::PushInt, 0, static_cast<std::uint32_t>(pick(6)));
    };
    auto store = [&](bool real) { return I(Op::StoreLocal, 0, pick(5) == 0 ? 4u : local(real)); };
    const int count = 3 + pick(6);
    for (int n = 0; n < count; ++n) {
        std::vector<Instruction> piece;
        int which = pick(6);
        Op op = arithmetic[which];
        bool real = which >= 3;
        Op second = arithmetic[pick(3) + (real ? 3 : 0)];
        switch (pick(10)) {
            case 0:  // load, operand, compute, store
                piece = {I(Op::LoadLocal, 0, local(real)), operand(real), I(op), store(real)};
                break;
            case 1:  // a pushed result, then a constant or a local folded into it
                piece = {I(Op::LoadLocal, 0, local(real)),
                         operand(real),
                         I(op),
                         operand(real),
                         I(second),
                         store(real)};
                break;
            case 2:  // a compare and a conditional jump to some piece
                piece = {I(Op::LoadLocal, 0, local(real)),
                         real ? I(Op::LoadLocal, 0, local(true)) : operand(false),
                         I(Op::Compare, static_cast<std::uint8_t>(pick(7))),
                         I(pick(2) ? Op::JumpIfFalse : Op::JumpIfTrue)};
                jumps.push_back(pieces.size());
                break;
            case 3:  // the counting loop's test: compare, then a jump to a conditional jump
                piece = {I(Op::LoadLocal, 0, local(real)), I(Op::LoadLocal, 0, local(real)),
                         I(Op::Compare, static_cast<std::uint8_t>(pick(7))), I(Op::Jump),
                         I(pick(2) ? Op::JumpIfFalse : Op::JumpIfTrue)};
                jumps.push_back(pieces.size());
                break;
            case 4: {  // a step and test (an older form of loop), jumping to some piece
                std::uint32_t variable = local(false);
                piece = {I(Op::LoadLocal, 0, variable),
                         I(Op::PushInt, 0, static_cast<std::uint32_t>(pick(6))),
                         I(Op::AddInt),
                         I(Op::StoreLocal, 0, variable),
                         I(Op::LoadLocal, 0, variable),
                         I(Op::LoadLocal, 0, local(false)),
                         I(Op::Compare, static_cast<std::uint8_t>(pick(7))),
                         I(pick(2) ? Op::JumpIfFalse : Op::JumpIfTrue)};
                jumps.push_back(pieces.size());
                break;
            }
            case 5:  // an element of the list in slot 5, at an index that may be outside
                piece = {I(Op::LoadLocal, 0, 5), I(Op::LoadLocal, 0, local(false)), I(Op::ListGet),
                         I(Op::StoreLocal, 0, local(false))};
                break;
            case 7:  // a jump to some piece, perhaps back to a test
                piece = {I(Op::Jump)};
                jumps.push_back(pieces.size());
                break;
            case 8: {  // a "para" turn: step, back to the head, direction and bound tests
                std::uint32_t v = integerSlot(), step = integerSlot(), end = integerSlot();
                piece = {
                    I(Op::LoadLocal, 0, v),  I(Op::LoadLocal, 0, step), I(Op::AddInt),
                    I(Op::StoreLocal, 0, v), I(Op::Jump, 0, 5),         I(Op::LoadLocal, 0, step),
                    I(Op::PushInt, 0, 0),    I(Op::Compare, 4),         I(Op::JumpIfFalse, 0, 13),
                    I(Op::LoadLocal, 0, v),  I(Op::LoadLocal, 0, end),  I(Op::Compare, 3),
                    I(Op::Jump, 0, 16),      I(Op::LoadLocal, 0, v),    I(Op::LoadLocal, 0, end),
                    I(Op::Compare, 5),       I(Op::JumpIfFalse)};
                loops.push_back(pieces.size());
                jumps.push_back(pieces.size());
                break;
            }
            case 9: {  // a "para cada" head, element read and index step
                std::uint32_t index = integerSlot();
                piece = {I(Op::ForEachGuard, 0, 7, 5),
                         I(Op::LoadLocal, 0, index),
                         I(Op::LoadLocal, 0, 5),
                         I(Op::CallNative, 1, static_cast<std::uint32_t>(qs::Native::TamanhoLista)),
                         I(Op::Compare, 2),
                         I(Op::JumpIfFalse),
                         I(Op::LoadLocal, 0, 5),
                         I(Op::LoadLocal, 0, index),
                         I(Op::ListGet),
                         I(Op::StoreLocal, 0, integerSlot()),
                         I(Op::LoadLocal, 0, index),
                         I(Op::PushInt, 0, static_cast<std::uint32_t>(pick(6))),
                         I(Op::AddInt),
                         I(Op::StoreLocal, 0, index),
                         I(Op::Jump, 0, 0)};
                loops.push_back(pieces.size());
                break;
            }
            default:  // the text slot compared with itself
                piece = {I(Op::LoadLocal, 0, 4), I(Op::LoadLocal, 0, 4),
                         I(Op::Compare, static_cast<std::uint8_t>(pick(7))), I(Op::Pop)};
                break;
        }
        pieces.push_back(piece);
    }
    pieces.push_back(
        {I(Op::LoadLocal, 0, static_cast<std::uint32_t>(pick(4))), I(Op::ReturnValue)});
    std::vector<std::uint32_t> starts;
    std::vector<Instruction> code;
    for (const auto& piece : pieces) {
        starts.push_back(static_cast<std::uint32_t>(code.size()));
        code.insert(code.end(), piece.begin(), piece.end());
    }
    for (std::size_t j : loops) {
        for (std::size_t k = 0; k < pieces[j].size(); ++k) {
            Instruction& ins = code[starts[j] + k];
            if (ins.op == Op::Jump || (ins.op == Op::JumpIfFalse && ins.c != 0)) ins.c += starts[j];
        }
    }
    for (std::size_t j : jumps) {
        std::size_t last = starts[j] + pieces[j].size() - 1;
        code[last].c =
            starts[1 + static_cast<std::size_t>(pick(static_cast<int>(pieces.size()) - 1))];
        if (last > 0 && code[last - 1].op == Op::Jump && code[last - 1].c == 0) {
            code[last - 1].c = static_cast<std::uint32_t>(last);
        }
    }
    // The exit of a "para cada" piece: some piece.
    for (std::size_t j : loops) {
        if (pieces[j][0].op != Op::ForEachGuard) continue;
        code[starts[j] + 5].c =
            starts[1 + static_cast<std::size_t>(pick(static_cast<int>(pieces.size()) - 1))];
    }
    qs::Function f;
    f.name = "f";
    f.params = 4;
    f.locals = 8;
    for (std::size_t i = 0; i < code.size(); ++i) {
        f.offsets.push_back(static_cast<std::uint32_t>(10 * i));
    }
    f.code = std::move(code);
    p.functions.push_back(std::move(f));
    return p;
}

struct RandomOutcome {
    bool ok = false;
    std::string fault;
    std::uint32_t offset = 0;
    std::uint64_t executed = 0;
    Kind kind = Kind::Nada;
    std::int64_t integer = 0;
    std::uint32_t realBits = 0;
    std::uint64_t live = 0;
};

TEST(VmFusedTest, RandomSequencesAgreeWithTheInstructionsOneByOne) {
    std::mt19937 random(20261217);
    const std::int64_t top = std::numeric_limits<std::int64_t>::max();
    for (int round = 0; round < 400; ++round) {
        qs::Program program = RandomProgram(random);
        std::vector<Value> args;
        for (int i = 0; i < 2; ++i) {
            args.push_back(Value::Integer(
                random() % 3 == 0 ? top - 1 : static_cast<std::int64_t>(random() % 7) - 3));
        }
        for (int i = 0; i < 2; ++i) {
            args.push_back(random() % 3 == 0
                               ? Value::RealOf(std::numeric_limits<float>::quiet_NaN())
                               : Value::RealOf(static_cast<float>(random() % 9) * 0.75f));
        }
        for (std::uint64_t budget : {std::uint64_t{3000}, std::uint64_t{random() % 40}}) {
            std::vector<RandomOutcome> runs;
            for (bool fuse : {true, false}) {
                qs::Vm vm(program);
                vm.fuseSteps = fuse;
                vm.budget = budget;
                RandomOutcome out;
                Value result;
                out.ok = vm.RunFunction(0, args.data(), 4, result);
                out.fault = vm.fault.message;
                out.offset = vm.fault.offset;
                out.executed = vm.executed;
                out.kind = result.kind;
                if (result.kind == Kind::Inteiro) out.integer = result.integer;
                if (result.kind == Kind::Real) std::memcpy(&out.realBits, &result.real, 4);
                vm.heap.Drop(result);
                out.live = vm.heap.live;
                EXPECT_TRUE(vm.stack.empty());
                runs.push_back(out);
            }
            SCOPED_TRACE("round " + std::to_string(round) + " budget " + std::to_string(budget));
            EXPECT_EQ(runs[0].ok, runs[1].ok);
            EXPECT_EQ(runs[0].fault, runs[1].fault);
            EXPECT_EQ(runs[0].offset, runs[1].offset);
            EXPECT_EQ(runs[0].executed, runs[1].executed);
            EXPECT_EQ(runs[0].kind, runs[1].kind);
            EXPECT_EQ(runs[0].integer, runs[1].integer);
            EXPECT_EQ(runs[0].realBits, runs[1].realBits);
            EXPECT_EQ(runs[0].live, runs[1].live);
        }
    }
}

}  // namespace
