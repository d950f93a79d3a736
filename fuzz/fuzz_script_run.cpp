// Compiles arbitrary bytes as a script program, with and without the world
// table, checks every operand the machine will trust, then runs the
// initialiser and every hook under a small budget and checks that the heap
// holds exactly what the machine can still reach.

#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/script/script.h"
#include "core/script/vm.h"
#include "core/script/world_api.h"
#include "tests/core/script/heap_check.h"

namespace qs = quorin::core::script;

namespace {

// The operations whose c operand is a position in the code. A new jump belongs here and in both
// switches of CheckStack.
bool IsJump(qs::Op op) {
    return op == qs::Op::Jump || op == qs::Op::JumpIfFalse || op == qs::Op::JumpIfTrue ||
           op == qs::Op::JumpIfFalseKeep || op == qs::Op::JumpIfTrueKeep;
}

// The natives listed leave nothing on the stack; the others count as leaving one value. A new
// native without a result must be listed, or CheckStack reckons one value too many after it.
bool NativeHasResult(std::uint32_t native) {
    switch (static_cast<qs::Native>(native)) {
        case qs::Native::Escreva:
        case qs::Native::ListaAdicionar:
        case qs::Native::ListaInserir:
        case qs::Native::ListaRemover:
        case qs::Native::ListaLimpar:
        case qs::Native::ListaOrdenar:
        case qs::Native::ListaInverter:
        case qs::Native::DicionarioDefinir:
        case qs::Native::DicionarioLimpar:
            return false;
        default:
            return true;
    }
}

// The operand stack above the locals never goes below empty, and every path
// reaching an instruction agrees on its depth.
void CheckStack(const qs::Program& p, const qs::Function& f) {
    const std::size_t n = f.code.size();
    // One slot more than there are instructions, because a jump may target the position just past
    // the last one. -1 marks a position not reached yet.
    std::vector<std::int64_t> depth(n + 1, -1);
    std::vector<std::size_t> pending{0};
    depth[0] = 0;
    // Only the first arrival at a position queues it, so loops in the code end. Later arrivals
    // just compare: if one branch arrives with depth 1 and another with 0, the check aborts.
    auto reach = [&](std::size_t target, std::int64_t d) {
        if (target > n) std::abort();
        if (depth[target] == -1) {
            depth[target] = d;
            pending.push_back(target);
        } else if (depth[target] != d) {
            std::abort();
        }
    };
    while (!pending.empty()) {
        std::size_t pc = pending.back();
        pending.pop_back();
        // There is no instruction to read at the end position; its depth alone was of interest.
        if (pc == n) continue;
        const qs::Instruction& i = f.code[pc];
        std::int64_t d = depth[pc];
        std::int64_t pops = 0;
        std::int64_t pushes = 0;
        switch (i.op) {
            case qs::Op::PushInt:
            case qs::Op::PushReal:
            case qs::Op::PushBool:
            case qs::Op::PushText:
            case qs::Op::PushNothing:
            case qs::Op::PushEnum:
            case qs::Op::PushHandle:
            case qs::Op::LoadLocal:
            case qs::Op::LoadGlobal:
            case qs::Op::NewRecord:
            case qs::Op::NewList:
            case qs::Op::NewDict:
                pushes = 1;
                break;
            case qs::Op::MakeVector:
                pops = i.a;
                pushes = 1;
                break;
            case qs::Op::Pop:
            case qs::Op::StoreLocal:
            case qs::Op::StoreGlobal:
            case qs::Op::JumpIfFalse:
            case qs::Op::JumpIfTrue:
                pops = 1;
                break;
            // Counted as one out and two in, not as a plain push, so that an empty stack is
            // caught.
            case qs::Op::Dup:
                pops = 1;
                pushes = 2;
                break;
            case qs::Op::Dup2:
                pops = 2;
                pushes = 4;
                break;
            case qs::Op::FieldGet:
            case qs::Op::VecGet:
            case qs::Op::NegInt:
            case qs::Op::NegReal:
            case qs::Op::NegVec:
            case qs::Op::Not:
            // These jumps leave the tested value in place on both ways, while JumpIfFalse and
            // JumpIfTrue take it.
            case qs::Op::JumpIfFalseKeep:
            case qs::Op::JumpIfTrueKeep:
                pops = 1;
                pushes = 1;
                break;
            case qs::Op::FieldSet:
                pops = 2;
                break;
            case qs::Op::ListSet:
            case qs::Op::DictSet:
                pops = 3;
                break;
            case qs::Op::MakeList:
                pops = i.a;
                pushes = 1;
                break;
            case qs::Op::MakeDict:
                // The operand counts pairs, a key and a value each: 3 entries take 6 values.
                pops = 2 * static_cast<std::int64_t>(i.a);
                pushes = 1;
                break;
            case qs::Op::MakeRecord:
                // One value for each field of the record type. CheckProgram has already checked c
                // for the whole function, so it can be used as an index here.
                pops = static_cast<std::int64_t>(p.records[i.c].fieldNames.size());
                pushes = 1;
                break;
            case qs::Op::Call:
                pops = i.a;
                // A function whose result is 1 leaves nothing for its caller.
                pushes = p.functions[i.c].result != 1 ? 1 : 0;
                break;
            case qs::Op::CallNative:
                pops = i.a;
                pushes = NativeHasResult(i.c) ? 1 : 0;
                break;
            case qs::Op::CallHost:
                pops = i.a;
                // A host call always leaves one value, even when the table names no result type
                // for it.
                pushes = 1;
                break;
            case qs::Op::ReturnValue:
                pops = 1;
                break;
            case qs::Op::Jump:
            case qs::Op::Return:
            case qs::Op::Raise:
            case qs::Op::ForEachGuard:
                break;
            // An operation missing from the cases above lands here, VecSet among them, so a new
            // one with another effect needs its own case.
            default:
                pops = 2;
                pushes = 1;
                break;  // the two-operand operations
        }
        // Tested before the pushes are added: a two-operand operation at depth 1 would end at
        // depth 1 again and hide the missing operand.
        if (d < pops) std::abort();
        std::int64_t after = d - pops + pushes;
        // Returns and Raise end their path, and values still on the stack there are accepted.
        switch (i.op) {
            case qs::Op::Return:
            case qs::Op::ReturnValue:
            case qs::Op::Raise:
                break;
            case qs::Op::Jump:
                reach(i.c, after);
                break;
            case qs::Op::JumpIfFalse:
            case qs::Op::JumpIfTrue:
            case qs::Op::JumpIfFalseKeep:
            case qs::Op::JumpIfTrueKeep:
                // Both ways are followed whatever the condition would be, so code that never runs
                // for this input is checked too.
                reach(i.c, after);
                reach(pc + 1, after);
                break;
            default:
                reach(pc + 1, after);
                break;
        }
    }
}

// Checks each function's operands first and its stack second, since CheckStack indexes the records
// and functions with them.
void CheckProgram(const qs::Program& p) {
    for (const qs::Function& f : p.functions) {
        // Each instruction has its own source offset, and the parameters are part of the locals,
        // so there can never be fewer locals than parameters.
        if (f.offsets.size() != f.code.size() || f.locals < f.params || f.code.empty()) {
            std::abort();
        }
        // The code must close with a return, so execution cannot run on past its last instruction.
        const qs::Op last = f.code.back().op;
        if (last != qs::Op::Return && last != qs::Op::ReturnValue) std::abort();
        auto locals = static_cast<std::uint32_t>(f.locals);
        for (const qs::Instruction& i : f.code) {
            switch (i.op) {
                case qs::Op::LoadLocal:
                case qs::Op::StoreLocal:
                    if (i.c >= locals) std::abort();
                    break;
                case qs::Op::LoadGlobal:
                case qs::Op::StoreGlobal:
                    if (i.c >= p.globals.size()) std::abort();
                    break;
                case qs::Op::PushInt:
                    if (i.c >= p.integers.size()) std::abort();
                    break;
                case qs::Op::PushText:
                case qs::Op::Raise:
                    if (i.c >= p.texts.size()) std::abort();
                    break;
                case qs::Op::Call:
                    // The range test stands first because the second half reads the function it
                    // names.
                    if (i.c >= p.functions.size() || i.a != p.functions[i.c].params) std::abort();
                    break;
                case qs::Op::NewRecord:
                case qs::Op::MakeRecord:
                    if (i.c >= p.records.size()) std::abort();
                    break;
                case qs::Op::ForEachGuard:
                    // The guard names two local slots, in b and in c.
                    if (i.b >= locals || i.c >= locals) std::abort();
                    break;
                case qs::Op::MakeVector:
                    if (i.a < 2 || i.a > 4) std::abort();
                    break;
                case qs::Op::VecGet:
                case qs::Op::VecSet:
                    // Component numbers start at 0, so 3 is the last one of a four-part vector.
                    if (i.a > 3) std::abort();
                    break;
                case qs::Op::CallNative:
                    if (i.c >= static_cast<std::uint32_t>(qs::NativeCount)) std::abort();
                    break;
                case qs::Op::PushEnum:
                    if (i.b >= p.enums.size()) std::abort();
                    break;
                default:
                    // A target equal to the code's size passes here; CheckStack has a depth slot
                    // for that position.
                    if (IsJump(i.op) && i.c > f.code.size()) std::abort();
                    break;
            }
        }
        CheckStack(p, f);
    }
}

// Every live object is reachable and carries exactly the references that point at it.
void CheckHeap(const qs::Vm& vm) {
    if (!quorin::test::script::HeapProblem(vm).empty()) std::abort();
}

// Answers every world call with a plain value of the type the table gives,
// so the code after a world call runs too.
class DefaultHost : public qs::ScriptHost {
public:
    // Gathers the result type of each function and field under its id. The lines for the readings
    // and the send come last, so they replace whatever the loops stored under the same ids.
    explicit DefaultHost(const qs::Program& compiled) : program(compiled) {
        const qs::Api& api = quorin::core::WorldApi();
        for (const qs::ApiFunction& f : api.functions) results[f.id] = f.result;
        for (const qs::ApiNamespaceField& f : api.spaceFields) results[f.id] = f.type;
        for (const qs::ApiValueField& f : api.valueFields) results[f.id] = f.type;
        results[api.inputReadings[0]] = "logico";
        results[api.inputReadings[1]] = "logico";
        results[api.inputReadings[2]] = "logico";
        results[api.inputReadings[3]] = "real";
        results[api.sendId] = "";
    }
    const qs::Api& Table() const override { return quorin::core::WorldApi(); }
    bool Invoke(qs::HostCall& call) override {
        // Asks with count first, because the map's [] would add an entry for an unknown id.
        const std::string type = results.count(call.function) ? results[call.function] : "";
        qs::Vm& vm = *call.vm;
        // At most one of these names matches. When none does, nor a record or enumeration below,
        // the result stays as the machine prepared it and the call still succeeds.
        if (type == "inteiro") call.result = qs::Value::Integer(1);
        if (type == "real") call.result = qs::Value::RealOf(0.5f);
        if (type == "logico") call.result = qs::Value::Logical(true);
        // Texts, lists and records are made on the machine's heap, so the heap check after the run
        // covers values that came from the host as well.
        if (type == "texto") call.result = qs::Value::Ref(qs::Kind::Texto, vm.heap.NewText("t"));
        if (type == "vetor2") call.result = qs::Value::Vector(qs::Kind::Vetor2, 1, 2);
        if (type == "vetor3") call.result = qs::Value::Vector(qs::Kind::Vetor3, 1, 2, 3);
        if (type == "cor") call.result = qs::Value::Vector(qs::Kind::Cor, 1, 2, 3, 4);
        if (type == "objeto") call.result = qs::Value::Handle(qs::Kind::Objeto, 1);
        if (type == "corpo") call.result = qs::Value::Handle(qs::Kind::Corpo, 1);
        if (type == "som") call.result = qs::Value::Handle(qs::Kind::Som, 1);
        if (type == "lista de objeto") {
            qs::Value handles[2] = {qs::Value::Handle(qs::Kind::Objeto, 1),
                                    qs::Value::Handle(qs::Kind::Objeto, 2)};
            call.result = vm.NewList(handles, 2);
        }
        for (std::size_t r = 0; r < program.records.size(); ++r) {
            if (program.records[r].name == type) {
                // The answer of NewRecordValue becomes the answer of the call, so a failure to
                // build the record is passed on.
                return vm.NewRecordValue(static_cast<std::int32_t>(r), call.result);
            }
        }
        for (std::size_t e = 0; e < program.enums.size(); ++e) {
            if (program.enums[e].name == type) {
                // Every enumeration is answered with its member 0.
                call.result = qs::Value::EnumOf(static_cast<std::int32_t>(e), 0);
            }
        }
        return true;
    }

private:
    const qs::Program& program;
    std::map<std::uint32_t, std::string> results;
};

// Takes one text through build, operand checks and execution. A null api means no world table, and
// then the machine gets no host either.
void Run(const std::string& text, const qs::Api* api) {
    std::vector<qs::SourceFile> files;
    files.emplace_back("fuzz.qsl", text);
    qs::Diagnostics diagnostics;
    qs::Program program;
    if (!qs::Build(std::move(files), diagnostics, program, api)) {
        // A refused build that reports something must count at least one error; otherwise a caller
        // that looks only at the count would take the program as built.
        if (diagnostics.errors == 0 && !diagnostics.items.empty()) std::abort();
        return;
    }
    // Must come before the machine starts, which uses these operands as they are.
    CheckProgram(program);
    qs::Vm vm(program);
    DefaultHost host(program);
    if (api != nullptr) vm.host = &host;
    // Bounds the run, so an endless loop in the input ends in a fault and not in a hang.
    vm.budget = 20000;
    std::size_t printed = 0;
    vm.output = [&printed](const std::string& line) { printed += line.size(); };
    // Fixed seeds make a finding repeat with the same input.
    vm.SeedRandom(1, 2);
    // The outcome is not looked at, so the hooks run even after an initialiser that failed.
    vm.Start();
    CheckHeap(vm);
    // Each hook kind is tried, also those the program does not declare, and all share the globals
    // left by the ones before.
    for (int kind = 0; kind < qs::HookCount; ++kind) {
        qs::Value argument = qs::Value::RealOf(0.25f);
        if (kind == 10 || kind == 11) argument = qs::Value::Handle(qs::Kind::Objeto, 0);
        // Kinds 4, 5 and 6 receive the real 0.25, 10 and 11 an object handle; for the rest the
        // count is 0 and the argument is ignored.
        bool takes = kind == 4 || kind == 5 || kind == 6 || kind == 10 || kind == 11;
        vm.RunHook(static_cast<qs::HookKind>(kind), &argument, takes ? 1 : 0);
        // A fault must always be able to describe itself.
        if (vm.fault.failed && vm.DescribeFault().empty()) std::abort();
        CheckHeap(vm);
        // Whether the hook returned or failed, no call frame may stay behind for the next one.
        if (!vm.frames.empty()) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // 65536 bytes still run; anything longer is skipped to keep each input quick.
    if (size > 1 << 16) return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    // Most inputs fail at the header; a module line in front reaches the rest.
    Run("modulo F\nao iniciar\n" + text + "\nfim\n", nullptr);
    // Here the input follows the module line directly, so it can hold declarations of its own; the
    // next call repeats it with the world table, where the same text may build differently.
    Run("modulo F\n" + text, nullptr);
    Run("modulo F\n" + text, &quorin::core::WorldApi());
    return 0;
}
