/*
 * Builds small bytecode programs by hand, runs them in the script machine and checks values, fault
 * messages, fault offsets, instruction counts and reference counts. The Assembler fills constant
 * pools and functions, and the indexes it hands back become operands of later instructions. Each
 * test completes its program before it constructs the machine from it. Most runs go through
 * RunMain, which copies the result and the fault message out so that a later run on the same
 * machine cannot change them. Tests that touch heap values compare the live count before and
 * after, so a fault that forgets to release something shows up as a leak.
 */
#include "core/script/vm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace qs = quorin::core::script;
using qs::Instruction;
using qs::Kind;
using qs::Op;
using qs::Value;

namespace {

// A program assembled by hand: each function gets the offsets 10 * index so
// that a fault can be traced back to its instruction.
struct Assembler {
    // Tests also write to this directly for what the helpers do not cover: files, records,
    // globals, hooks and the initialiser.
    qs::Program program;

    // Returns the function's index, which is what a Call instruction or RunFunction names. Indexes
    // follow the order of the calls, so a function may name a later one as long as the test adds
    // them in the planned order.
    int Function(std::string name, int params, int locals, std::vector<Instruction> code,
                 int file = 0) {
        qs::Function f;
        f.name = std::move(name);
        f.params = params;
        f.locals = locals;
        f.file = file;
        // Must run before the code is moved away below, because the loop takes its length from it.
        // Each instruction gets one offset, so the third one reports 20 in a fault.
        for (std::size_t i = 0; i < code.size(); ++i) {
            f.offsets.push_back(static_cast<std::uint32_t>(10 * i));
        }
        f.code = std::move(code);
        program.functions.push_back(std::move(f));
        return static_cast<int>(program.functions.size() - 1);
    }
    // Adds a constant without looking for an equal one, and returns its index for PushInt. The
    // first call gives 0, the second 1, which lets a test write a known index as a plain number.
    std::uint32_t Int(std::int64_t v) {
        program.integers.push_back(v);
        return static_cast<std::uint32_t>(program.integers.size() - 1);
    }
    // Same scheme as Int, with a separate numbering: the index serves PushText and Raise.
    std::uint32_t Text(std::string v) {
        program.texts.push_back(std::move(v));
        return static_cast<std::uint32_t>(program.texts.size() - 1);
    }
};

// What an operand means depends on the operation. In these tests a holds small numbers such as
// argument or element counts, and c holds a constant, slot or function index, a jump target, or
// the raw bits of a real.
Instruction I(Op op, std::uint8_t a = 0, std::uint16_t b = 0, std::uint32_t c = 0) {
    return Instruction{op, a, b, c};
}

// Copies the bit pattern rather than converting the number, so the sign of -0.0f and a NaN survive
// the trip through an integer operand. A cast would turn 1.0f into 1 instead of its bits.
std::uint32_t RealBits(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// Runs function 0 without arguments; the result is returned with its reference.
struct Outcome {
    bool ok = false;
    // A heap value here carries a reference that the test has to drop, or the live count stays too
    // high.
    Value result;
    std::string fault;
};

// Does not assert success itself, since many tests expect a fault; callers look at ok first and
// then at either result or fault.
Outcome RunMain(qs::Vm& vm, int function = 0) {
    Outcome run;
    run.ok = vm.RunFunction(function, nullptr, 0, run.result);
    run.fault = vm.fault.message;
    return run;
}

// The smallest integer has no positive counterpart, so negating it or dividing it by -1 overflows.
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

}  // namespace

TEST(Vm, IntegerArithmeticRulesAndOverflow) {
    struct Case {
        Op op;
        std::int64_t x;
        std::int64_t y;
        std::int64_t expected;
        // Null means the run must succeed and give the expected value; otherwise expected is
        // ignored.
        const char* fault;
    };
    const char* overflow = "a conta passou do que cabe num inteiro";
    // Division truncates toward zero and the remainder takes the sign of the left side: -7 / 2 is
    // -3 and -7 % 2 is -1, as -3 * 2 - 1 = -7. The smallest integer divided by -1 overflows, yet
    // its remainder is 0. C++ leaves that remainder undefined, so it cannot simply be handed to
    // the % operator.
    const Case cases[] = {
        {Op::AddInt, std::int64_t{1} << 62, std::int64_t{1} << 62, 0, overflow},
        {Op::AddInt, 2, 3, 5, nullptr},
        {Op::MulInt, std::int64_t{1} << 62, 4, 0, overflow},
        {Op::MulInt, kMin, 0, 0, nullptr},
        {Op::SubInt, kMin, 1, 0, overflow},
        {Op::SubInt, kMax, kMax, 0, nullptr},
        {Op::DivInt, kMin, -1, 0, overflow},
        {Op::DivInt, -7, 2, -3, nullptr},
        {Op::DivInt, 7, 0, 0, "divisao por zero"},
        {Op::ModInt, -7, 2, -1, nullptr},
        {Op::ModInt, kMin, -1, 0, nullptr},
        {Op::ModInt, 7, 0, 0, "resto de divisao por zero"},
    };
    for (const Case& c : cases) {
        Assembler as;
        std::uint32_t x = as.Int(c.x);
        std::uint32_t y = as.Int(c.y);
        as.Function(
            "f", 0, 0,
            {I(Op::PushInt, 0, 0, x), I(Op::PushInt, 0, 0, y), I(c.op), I(Op::ReturnValue)});
        qs::Vm vm(as.program);
        Outcome run = RunMain(vm);
        SCOPED_TRACE(std::string(qs::OpName(c.op)) + " " + std::to_string(c.x) + " " +
                     std::to_string(c.y));
        if (c.fault) {
            EXPECT_FALSE(run.ok);
            EXPECT_EQ(run.fault, c.fault);
            EXPECT_EQ(vm.fault.offset, 20u);  // the arithmetic instruction
            // The fault must also clear operands that were pushed before it.
            EXPECT_TRUE(vm.stack.empty());
        } else {
            ASSERT_TRUE(run.ok) << run.fault;
            EXPECT_EQ(run.result.kind, Kind::Inteiro);
            EXPECT_EQ(run.result.integer, c.expected);
        }
    }

    Assembler as;
    // Negation takes one operand and is outside the table, but has to report the same overflow
    // message.
    as.Function("f", 0, 0, {I(Op::PushInt, 0, 0, as.Int(kMin)), I(Op::NegInt), I(Op::ReturnValue)});
    qs::Vm vm(as.program);
    Outcome run = RunMain(vm);
    EXPECT_FALSE(run.ok);
    EXPECT_EQ(run.fault, overflow);
}

TEST(Vm, RealArithmeticFollowsSinglePrecision) {
    float nan = std::numeric_limits<float>::quiet_NaN();
    Assembler as;
    as.Function("div0", 0, 0,
                {I(Op::PushReal, 0, 0, RealBits(1)), I(Op::PushReal, 0, 0, RealBits(-0.0f)),
                 I(Op::DivReal), I(Op::ReturnValue)});
    as.Function("divnan", 0, 0,
                {I(Op::PushReal, 0, 0, RealBits(1)), I(Op::PushReal, 0, 0, RealBits(nan)),
                 I(Op::DivReal), I(Op::ReturnValue)});
    as.Function("neg", 0, 0,
                {I(Op::PushReal, 0, 0, RealBits(0)), I(Op::NegReal), I(Op::ReturnValue)});
    // 16777216 + 1 is rounded back to 16777216 in single precision.
    as.Function("round", 0, 0,
                {I(Op::PushReal, 0, 0, RealBits(16777216.0f)), I(Op::PushReal, 0, 0, RealBits(1)),
                 I(Op::AddReal), I(Op::ReturnValue)});
    qs::Vm vm(as.program);
    // A divisor of -0.0 compares equal to zero, so it faults just as 0.0 would.
    Outcome run = RunMain(vm, 0);
    EXPECT_FALSE(run.ok);
    EXPECT_EQ(run.fault, "divisao por zero");
    // NaN is not equal to zero, so this division is no fault and the NaN passes through to the
    // result.
    run = RunMain(vm, 1);
    ASSERT_TRUE(run.ok);
    EXPECT_TRUE(std::isnan(run.result.real));
    run = RunMain(vm, 2);
    ASSERT_TRUE(run.ok);
    // This check alone would accept either zero, because 0.0f and -0.0f compare equal; the sign
    // bit below proves that the negation really flipped it.
    EXPECT_EQ(run.result.real, 0.0f);
    EXPECT_TRUE(std::signbit(run.result.real));
    run = RunMain(vm, 3);
    EXPECT_EQ(run.result.real, 16777216.0f);
}

TEST(Vm, BudgetFaultsAtInstructionTwoMillionAndOne) {
    Assembler as;
    // The first line takes nine bytes with its line break, so offset 20 falls in the second line,
    // which is the one the fault text must name.
    as.program.files.emplace_back("principal.qsl", "linha um\nlinha dois e mais texto\n");
    as.Function("laco", 0, 0, {I(Op::PushNothing), I(Op::Pop), I(Op::Jump, 0, 0, 0)});
    qs::Vm vm(as.program);
    Outcome run = RunMain(vm);
    EXPECT_FALSE(run.ok);
    // The instruction that goes over the budget is counted as well, hence one more than two
    // million.
    EXPECT_EQ(vm.executed, 2000001u);
    // 2,000,000 = 3 * 666,666 + 2: the next instruction is index 2.
    EXPECT_EQ(vm.fault.offset, 20u);
    EXPECT_EQ(vm.DescribeFault(),
              "principal.qsl:2: erro: o tick gastou o orcamento de instrucoes; ha um laco que "
              "nao termina");
    EXPECT_TRUE(vm.stack.empty());
    EXPECT_TRUE(vm.frames.empty());
    EXPECT_EQ(vm.heap.live, 0u);

    // Each run starts with the whole budget again.
    vm.budget = 10;
    run = RunMain(vm);
    // Ten instructions fit and the eleventh faults. The count starts from zero in each run;
    // otherwise it would still include the two million from before.
    EXPECT_EQ(vm.executed, 11u);
}

TEST(Vm, RecursionFaultsAtTheSixtyFifthFrame) {
    Assembler as;
    std::uint32_t text = as.Text("viva");
    // Each frame holds a text in a local, so an unbalanced clean-up would leak.
    as.Function("sem_fim", 0, 1,
                {I(Op::PushText, 0, 0, text), I(Op::StoreLocal, 0, 0, 0), I(Op::Call, 0, 0, 0),
                 I(Op::Return)});
    qs::Vm vm(as.program);
    // Taken after the machine is built, because its text constants are already live objects and
    // stay so after the run.
    std::uint64_t live = vm.heap.live;
    Outcome run = RunMain(vm);
    EXPECT_FALSE(run.ok);
    EXPECT_EQ(run.fault,
              "chamadas demais encaixadas (64); ha uma funcao que chama a si mesma sem parar");
    EXPECT_EQ(vm.fault.offset, 20u);
    EXPECT_EQ(vm.fault.function, "sem_fim");
    // Each of the 64 frames executes PushText, StoreLocal and Call. The call in the last frame is
    // counted and then refused, so no instruction of a 65th frame runs.
    EXPECT_EQ(vm.executed, 64u * 3u);
    EXPECT_TRUE(vm.stack.empty());
    EXPECT_TRUE(vm.frames.empty());
    EXPECT_EQ(vm.heap.live, live);
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    // The program has no source files, and the text falls back to "script:1".
    EXPECT_EQ(vm.DescribeFault().rfind("script:1: erro: chamadas", 0), 0u);
}

TEST(Vm, CallsReturnValuesAndRunningOffTheEnd) {
    Assembler as;
    // soma(a, b) = a + b; main = soma(2, 40) then a procedure that runs off its end.
    as.Function("main", 0, 0,
                {I(Op::PushInt, 0, 0, as.Int(2)), I(Op::PushInt, 0, 0, as.Int(40)),
                 I(Op::Call, 2, 0, 1), I(Op::Call, 0, 0, 2), I(Op::Pop), I(Op::ReturnValue)});
    as.Function(
        "soma", 2, 3,
        {I(Op::LoadLocal, 0, 0, 0), I(Op::LoadLocal, 0, 0, 1), I(Op::AddInt), I(Op::ReturnValue)});
    // Running off the end still yields a value, Nada, which main pops so that 42 is on top again
    // when it returns.
    as.Function("nada", 0, 0, {I(Op::PushNothing), I(Op::Pop)});
    qs::Vm vm(as.program);
    Outcome run = RunMain(vm);
    ASSERT_TRUE(run.ok) << run.fault;
    EXPECT_EQ(run.result.integer, 42);
    EXPECT_TRUE(vm.stack.empty());

    Value args[2] = {Value::Integer(5), Value::Integer(6)};
    Value result;
    ASSERT_TRUE(vm.RunFunction(1, args, 2, result));
    EXPECT_EQ(result.integer, 11);
    // The variable still holds 11 from the previous call, so the next check also proves that a
    // function without a return value overwrites it.
    ASSERT_TRUE(vm.RunFunction(2, nullptr, 0, result));
    EXPECT_EQ(result.kind, Kind::Nada);
}

TEST(Vm, ContainersKeepCountsAndReportBadIndexes) {
    Assembler as;
    // In the dictionary below, as.Int(2) is the first integer constant, so the bare 0 in the third
    // pair pushes 2 again. Braced lists are evaluated left to right, which makes that numbering
    // certain.
    std::uint32_t a = as.Text("a"), b = as.Text("b"), c = as.Text("c");
    // Dictionary of (2, a), (1, b), (2, c): keys 1, 2 with 2 -> c.
    as.Function("dict", 0, 0,
                {I(Op::PushInt, 0, 0, as.Int(2)), I(Op::PushText, 0, 0, a),
                 I(Op::PushInt, 0, 0, as.Int(1)), I(Op::PushText, 0, 0, b), I(Op::PushInt, 0, 0, 0),
                 I(Op::PushText, 0, 0, c), I(Op::MakeDict, 3), I(Op::ReturnValue)});
    // A three-element list read at index 3 (constant 3), then at -1 (constant 4).
    std::uint32_t three = as.Int(3), minus = as.Int(-1);
    as.Function(
        "list3", 0, 0,
        {I(Op::PushText, 0, 0, a), I(Op::PushText, 0, 0, b), I(Op::PushText, 0, 0, c),
         I(Op::MakeList, 3), I(Op::PushInt, 0, 0, three), I(Op::ListGet), I(Op::ReturnValue)});
    as.Function("listneg", 0, 0,
                {I(Op::PushText, 0, 0, a), I(Op::MakeList, 1), I(Op::PushInt, 0, 0, minus),
                 I(Op::PushText, 0, 0, b), I(Op::ListSet), I(Op::Return)});
    as.Function("missing", 0, 0,
                {I(Op::NewDict), I(Op::PushText, 0, 0, a), I(Op::DictGet), I(Op::ReturnValue)});
    qs::Vm vm(as.program);
    const std::uint64_t live = vm.heap.live;

    Outcome run = RunMain(vm, 0);
    ASSERT_TRUE(run.ok) << run.fault;
    const qs::HeapObject& dict = vm.heap.objects[static_cast<std::size_t>(run.result.ref)];
    // Three pairs went in but key 2 came twice: the later value replaces the earlier one, and the
    // keys end up ascending whatever order they were pushed in.
    ASSERT_EQ(dict.keys.size(), 2u);
    EXPECT_EQ(dict.keys[0].integer, 1);
    EXPECT_EQ(dict.keys[1].integer, 2);
    EXPECT_EQ(qs::ValueToText(vm.heap, run.result), "[1: b, 2: c]");
    vm.heap.Drop(run.result);
    EXPECT_EQ(vm.heap.live, live);

    run = RunMain(vm, 1);
    EXPECT_FALSE(run.ok);
    EXPECT_EQ(run.fault, "a lista tem 3 itens e o indice pedido foi 3");
    // The list was on the stack when the fault came, so it has to be released together with its
    // references to the texts.
    EXPECT_EQ(vm.heap.live, live);
    run = RunMain(vm, 2);
    EXPECT_EQ(run.fault, "a lista tem 1 item e o indice pedido foi -1");
    EXPECT_EQ(vm.heap.live, live);
    run = RunMain(vm, 3);
    EXPECT_EQ(run.fault, "o dicionario nao tem a chave a");
    EXPECT_EQ(vm.heap.live, live);
    // The live count cannot show a constant whose count is too high, since the constant is alive
    // anyway. Exactly one reference each, the machine's own, rules out both leaks and extra drops.
    for (const Value& text : vm.texts) {
        EXPECT_EQ(vm.heap.objects[static_cast<std::size_t>(text.ref)].refs, 1);
    }
}

TEST(Vm, RecordsFieldsVectorsAndComparisons) {
    Assembler as;
    as.program.records.push_back({"ponto", {"x", "nome"}, {2, 5}, -1});
    std::int32_t type = as.program.types.Record(0, "ponto");
    as.program.globals.push_back({"p", type, qs::GlobalCategory::Estado, false});
    std::uint32_t seven = as.Int(7);
    // Stores 7 through one load of the global and reads it through a second load, so both must
    // reach the same record.
    as.Function("main", 0, 0,
                {I(Op::LoadGlobal, 0, 0, 0), I(Op::PushInt, 0, 0, seven), I(Op::FieldSet, 0, 0, 0),
                 I(Op::LoadGlobal, 0, 0, 0), I(Op::FieldGet, 0, 0, 0), I(Op::ReturnValue)});
    as.Function("vec", 0, 0,
                {I(Op::PushReal, 0, 0, RealBits(1)), I(Op::PushReal, 0, 0, RealBits(2)),
                 I(Op::PushReal, 0, 0, RealBits(3)), I(Op::MakeVector, 3), I(Op::Dup),
                 I(Op::Compare, 0), I(Op::ReturnValue)});
    as.Function("vecne", 0, 0,
                {I(Op::PushReal, 0, 0, RealBits(1)), I(Op::PushReal, 0, 0, RealBits(2)),
                 I(Op::PushReal, 0, 0, RealBits(3)), I(Op::MakeVector, 3), I(Op::Dup),
                 I(Op::Compare, 1), I(Op::ReturnValue)});
    // Follows (1, 2) through the steps: component 1 becomes 9, scaling by 2 gives (2, 18), and
    // reading component 1 gives 18.
    as.Function("vecset", 0, 0,
                {I(Op::PushReal, 0, 0, RealBits(1)), I(Op::PushReal, 0, 0, RealBits(2)),
                 I(Op::MakeVector, 2), I(Op::PushReal, 0, 0, RealBits(9)), I(Op::VecSet, 1),
                 I(Op::PushReal, 0, 0, RealBits(2)), I(Op::ScaleVec), I(Op::VecGet, 1),
                 I(Op::ReturnValue)});
    qs::Vm vm(as.program);
    Outcome run = RunMain(vm, 0);
    ASSERT_TRUE(run.ok) << run.fault;
    EXPECT_EQ(run.result.integer, 7);
    EXPECT_EQ(qs::ValueToText(vm.heap, vm.globals[0]), "{7, }");
    EXPECT_TRUE(RunMain(vm, 1).result.logical);
    EXPECT_FALSE(RunMain(vm, 2).result.logical);
    EXPECT_EQ(RunMain(vm, 3).result.real, 18.0f);

    // One value for a record of two fields: the field left over gets its default, which prints as
    // nothing after the comma.
    Value values[1] = {Value::Integer(3)};
    Value record = vm.NewRecord(0, values, 1);
    EXPECT_EQ(qs::ValueToText(vm.heap, record), "{3, }");
    vm.heap.Drop(record);
    Value bad;
    // Only record 0 exists, so index 5 must be refused with a fault rather than read past the
    // table.
    EXPECT_FALSE(vm.NewRecordValue(5, bad));
    EXPECT_EQ(vm.fault.message, "registro desconhecido");
}

TEST(Vm, WorldCallsWithAndWithoutHost) {
    struct Host : qs::ScriptHost {
        qs::Api api;
        bool failOwn = false;
        int calls = 0;
        const qs::Api& Table() const override { return api; }
        bool Invoke(qs::HostCall& call) override {
            ++calls;
            // The host sets the message through Fail and then returns false; the machine keeps
            // that message and adds the offset of the calling instruction.
            if (failOwn) {
                call.vm->Fail("o objeto nao existe");
                return false;
            }
            EXPECT_EQ(call.count, 2);
            // Asking for an argument beyond the two that were passed gives Nada, so a host can
            // read optional arguments without checking the count.
            EXPECT_EQ(call.Arg(5).kind, Kind::Nada);
            call.result = Value::Integer(call.Arg(0).integer + 1);
            return true;
        }
    };
    Assembler as;
    std::uint32_t text = as.Text("arg");
    as.Function("main", 0, 0,
                {I(Op::PushInt, 0, 0, as.Int(41)), I(Op::PushText, 0, 0, text),
                 I(Op::CallHost, 2, 0, 9), I(Op::ReturnValue)});
    qs::Vm vm(as.program);
    std::uint64_t live = vm.heap.live;
    Outcome run = RunMain(vm);
    EXPECT_FALSE(run.ok);
    EXPECT_EQ(run.fault,
              "esta funcao precisa do mundo, e nao ha mundo nesta execucao (\"quorin_script "
              "executar\" roda o script sem mapa)");
    // The text argument was already pushed when the call was refused, so the clean-up has to drop
    // it.
    EXPECT_EQ(vm.heap.live, live);

    Host host;
    vm.host = &host;
    run = RunMain(vm);
    ASSERT_TRUE(run.ok) << run.fault;
    EXPECT_EQ(run.result.integer, 42);
    host.failOwn = true;
    run = RunMain(vm);
    EXPECT_FALSE(run.ok);
    EXPECT_EQ(run.fault, "o objeto nao existe");
    EXPECT_EQ(vm.fault.offset, 20u);
    EXPECT_EQ(vm.heap.live, live);
}

TEST(Vm, RunsStartsHooksAndUnknownFunctions) {
    Assembler as;
    as.program.globals.push_back({"n", 2, qs::GlobalCategory::Estado, false});
    std::uint32_t one = as.Int(1);
    int init = as.Function("inicial", 0, 0,
                           {I(Op::LoadGlobal, 0, 0, 0), I(Op::PushInt, 0, 0, one), I(Op::AddInt),
                            I(Op::StoreGlobal, 0, 0, 0)});
    int tick = as.Function("tick", 0, 0, {I(Op::Raise, 0, 0, as.Text("falha do script"))});
    as.program.initialiser = init;
    as.program.hooks[static_cast<std::size_t>(qs::HookKind::CadaTick)] = tick;
    qs::Vm vm(as.program);
    // The initialiser adds 1 to the global, so the second Start must not leave it at 2.
    EXPECT_TRUE(vm.Start());
    EXPECT_TRUE(vm.Start());
    EXPECT_EQ(vm.globals[0].integer, 1);
    // No function is registered for this hook, and that counts as success, not as a fault.
    EXPECT_TRUE(vm.RunHook(qs::HookKind::Iniciar, nullptr, 0));
    EXPECT_FALSE(vm.RunHook(qs::HookKind::CadaTick, nullptr, 0));
    EXPECT_EQ(vm.DescribeFault(), "script:1: erro: falha do script");

    // A refused call reports its own message, never the previous run's.
    Value result;
    EXPECT_FALSE(vm.RunFunction(7, nullptr, 0, result));
    EXPECT_EQ(vm.fault.message, "funcao desconhecida");
    EXPECT_EQ(vm.DescribeFault(), "script:1: erro: funcao desconhecida");
    // A successful run clears the previous fault, so the description becomes empty again.
    EXPECT_TRUE(vm.RunFunction(init, nullptr, 0, result));
    EXPECT_EQ(vm.DescribeFault(), "");

    qs::Program empty;
    qs::Vm plain(empty);
    EXPECT_TRUE(plain.Start());
}

TEST(Vm, FaultInSecondFileNamesThatFileAndLine) {
    Assembler as;
    as.program.files.emplace_back("principal.qsl", "a\n");
    as.program.files.emplace_back("util.qsl", "um\ndois\ntres\n");
    as.Function("f", 0, 0,
                {I(Op::PushInt, 0, 0, as.Int(1)), I(Op::PushInt, 0, 0, as.Int(0)), I(Op::DivInt)},
                1);
    as.program.functions[0].offsets = {0, 3, 8};
    qs::Vm vm(as.program);
    Outcome run = RunMain(vm);
    EXPECT_FALSE(run.ok);
    EXPECT_EQ(vm.DescribeFault(), "util.qsl:3: erro: divisao por zero");
}

TEST(Vm, UnknownOperationsCostOneUnitEach) {
    Assembler as;
    as.Function("f", 0, 0,
                {I(static_cast<Op>(200)), I(static_cast<Op>(60)), I(Op::PushInt, 0, 0, as.Int(3)),
                 I(Op::ReturnValue)});
    qs::Vm vm(as.program);
    Outcome run = RunMain(vm);
    ASSERT_TRUE(run.ok);
    EXPECT_EQ(run.result.integer, 3);
    // Two unknown operations plus the push and the return: the unknown ones are counted but
    // neither fault nor disturb the result.
    EXPECT_EQ(vm.executed, 4u);
}

TEST(Vm, SeedingAndEnumerationText) {
    qs::Program program;
    program.enums.push_back({"cor", {"vermelho", "azul"}});
    qs::Vm vm(program);
    EXPECT_EQ(vm.randomState, 0u);
    EXPECT_EQ(vm.randomIncrement, 1u);
    vm.SeedRandom(0, 0);
    EXPECT_EQ(vm.randomState, 0x0160094C628E6FBDull);
    EXPECT_EQ(vm.randomIncrement, 11u);
    vm.SeedRandom(1, 2);
    EXPECT_EQ(vm.randomState, 0x7E7ED21EB10A56A3ull);
    // Swapping the two seeds gives the same state for this pair, as the next check shows. Exact
    // states are compared so that any change to the seeding is noticed.
    vm.SeedRandom(2, 1);
    EXPECT_EQ(vm.randomState, 0x7E7ED21EB10A56A3ull);

    EXPECT_EQ(vm.EnumText(Value::EnumOf(0, 1)), "azul");
    // A value outside the enumeration, a negative one or an unknown enumeration falls back to the
    // plain number instead of faulting.
    EXPECT_EQ(vm.EnumText(Value::EnumOf(0, 7)), "7");
    EXPECT_EQ(vm.EnumText(Value::EnumOf(0, -2)), "-2");
    EXPECT_EQ(vm.EnumText(Value::EnumOf(3, 0)), "0");
}

TEST(Vm, ForEachGuardSeesAChangedList) {
    Assembler as;
    // slot 0: the list, slot 1: the version saved when the loop began.
    as.Function("f", 0, 2,
                {I(Op::NewList), I(Op::StoreLocal, 0, 0, 0), I(Op::PushInt, 0, 0, as.Int(0)),
                 I(Op::StoreLocal, 0, 0, 1), I(Op::ForEachGuard, 0, 0, 1),
                 I(Op::LoadLocal, 0, 0, 0), I(Op::PushInt, 0, 0, as.Int(5)),
                 I(Op::CallNative, 2, 0, static_cast<std::uint32_t>(qs::Native::ListaAdicionar)),
                 I(Op::ForEachGuard, 0, 0, 1), I(Op::Return)});
    qs::Vm vm(as.program);
    Outcome run = RunMain(vm);
    EXPECT_FALSE(run.ok);
    EXPECT_EQ(run.fault, "a lista mudou enquanto \"para cada\" a percorria");
    // The guard at index 4 passes, since the new list still has version 0. Appending changes the
    // version, so the same guard at index 8 faults with offset 80.
    EXPECT_EQ(vm.fault.offset, 80u);
    EXPECT_EQ(vm.heap.live, 0u);
}

TEST(VmTest, StackPushesItsOwnValuesWhileGrowing) {
    qs::ValueStack stack;
    stack.push_back(Value::Integer(7));
    // The argument refers to an element inside the stack itself. When the push has to grow the
    // storage, the value must be saved before the old block is released, or garbage would be
    // copied.
    for (int i = 0; i < 100; ++i) stack.push_back(stack.back());
    ASSERT_EQ(stack.size(), 101u);
    for (const Value& v : stack) EXPECT_EQ(v.integer, 7);
    stack.resize(3);
    // Slots 3 and 4 held 7 before the shrink. Growing again must give fresh Nada values there, not
    // the old contents, while slots 0 to 2 keep theirs.
    stack.resize(5);
    EXPECT_EQ(stack[4].kind, Kind::Nada);
    EXPECT_EQ(stack[2].integer, 7);
}
