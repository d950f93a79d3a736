// Decoding a function for the dispatch loop (vm_execute.cpp): one step per
// instruction, and where one of the compiler's usual sequences starts, a fused
// step that stands for all of it. Every position keeps its plain step, so a
// jump into the middle of a sequence, or a fused step that falls back, runs
// the instructions one by one.

#include <cstring>

#include "core/script/vm.h"

namespace quorin::core::script {

namespace {

// Forms of a fused arithmetic step: where the operands come from and where the
// result goes (L a local, K a constant, S stored into a local, else pushed).
enum Form : int { LK = 0, LKS, LL, LLS, K, KS, L, LS };

inline bool IsJump(Op op) {
    return op == Op::Jump || op == Op::JumpIfFalse || op == Op::JumpIfTrue ||
           op == Op::JumpIfFalseKeep || op == Op::JumpIfTrueKeep;
}

// The fused arithmetic operation number, or -1: three integer ones, three real.
int ArithmeticIndex(Op op) {
    switch (op) {
        case Op::AddInt:
            return 0;
        case Op::SubInt:
            return 1;
        case Op::MulInt:
            return 2;
        case Op::AddReal:
            return 3;
        case Op::SubReal:
            return 4;
        case Op::MulReal:
            return 5;
        default:
            return -1;
    }
}

// Fills the fused step at `i`, when a sequence the loop can run at once starts there.
void Fuse(const Function& function, const Program& program, std::size_t i, DecodedOp& out) {
    const std::vector<Instruction>& code = function.code;
    const std::size_t n = code.size();
    auto op = [&](std::size_t j) { return j < n ? code[j].op : static_cast<Op>(255); };
    auto target = [&](std::size_t j) {
        return code[j].c > n ? static_cast<std::uint32_t>(n) : code[j].c;
    };
    auto integerAt = [&](std::size_t j, std::int64_t& value) {
        if (op(j) != Op::PushInt || code[j].c >= program.integers.size()) return false;
        value = program.integers[code[j].c];
        return true;
    };
    auto realAt = [&](std::size_t j, float& value) {
        if (op(j) != Op::PushReal) return false;
        std::memcpy(&value, &code[j].c, sizeof value);
        return true;
    };

    // The end of a counting loop's turn: the variable stepped by a constant,
    // then compared with a local and a conditional jump back.
    if (op(i) == Op::LoadLocal && op(i + 2) == Op::AddInt && op(i + 3) == Op::StoreLocal &&
        op(i + 4) == Op::LoadLocal && op(i + 5) == Op::LoadLocal && op(i + 6) == Op::Compare &&
        (op(i + 7) == Op::JumpIfTrue || op(i + 7) == Op::JumpIfFalse) &&
        code[i + 3].c == code[i].c && code[i + 4].c == code[i].c && integerAt(i + 1, out.k)) {
        auto taken = target(i + 7);
        auto next = static_cast<std::uint32_t>(i + 8);
        bool onTrue = op(i + 7) == Op::JumpIfTrue;
        out.x = code[i].c;
        out.y = code[i + 5].c;
        out.length = 8;
        out.ifTrue = onTrue ? taken : next;
        out.ifFalse = onTrue ? next : taken;
        std::uint8_t comparison = code[i + 6].a > 5 ? 5 : code[i + 6].a;
        out.step = static_cast<std::uint8_t>(DecodedOp::Count + comparison);
        return;
    }

    // Load, load or constant, compare, then a conditional jump, directly or
    // through one unconditional jump (the counting loop's bound test).
    if (op(i) == Op::LoadLocal && op(i + 2) == Op::Compare) {
        std::int64_t constant = 0;
        bool locals = op(i + 1) == Op::LoadLocal;
        if (locals || integerAt(i + 1, constant)) {
            std::size_t jump = i + 3;
            std::uint8_t length = 4;
            if (op(jump) == Op::Jump) {
                std::size_t to = target(jump);
                jump = to;
                length = 5;
            }
            Op test = op(jump);
            if (test == Op::JumpIfFalse || test == Op::JumpIfTrue) {
                auto taken = target(jump);
                auto next = static_cast<std::uint32_t>(jump + 1);
                out.x = code[i].c;
                out.y = code[i + 1].c;
                out.k = constant;
                out.length = length;
                out.through = length == 5 ? 1 : 0;
                out.ifTrue = test == Op::JumpIfTrue ? taken : next;
                out.ifFalse = test == Op::JumpIfTrue ? next : taken;
                std::uint8_t comparison = code[i + 2].a > 5 ? 5 : code[i + 2].a;
                out.step = static_cast<std::uint8_t>(
                    (locals ? DecodedOp::CompareLocals : DecodedOp::CompareConstant) + comparison);
                return;
            }
        }
    }

    // A list element read into a local: the body of a "para cada" turn.
    if (op(i) == Op::LoadLocal && op(i + 1) == Op::LoadLocal && op(i + 2) == Op::ListGet &&
        op(i + 3) == Op::StoreLocal) {
        out.x = code[i].c;
        out.y = code[i + 1].c;
        out.z = code[i + 3].c;
        out.length = 4;
        out.step = DecodedOp::Element;
        return;
    }

    // Arithmetic on locals and constants, its result pushed or stored.
    auto constantFor = [&](std::size_t j, int operation) {
        return operation < 3 ? integerAt(j, out.k) : realAt(j, out.real);
    };
    auto choose = [&](Form form, int operation, std::size_t store) {
        bool stored = op(store) == Op::StoreLocal;
        if (stored) out.z = code[store].c;
        out.length = static_cast<std::uint8_t>(store - i + (stored ? 1 : 0));
        out.step = static_cast<std::uint8_t>(DecodedOp::Arithmetic + (form + (stored ? 1 : 0)) * 6 + operation);
    };
    if (op(i) == Op::LoadLocal) {
        out.x = code[i].c;
        int second = ArithmeticIndex(op(i + 2));
        if (second >= 0 && op(i + 1) == Op::LoadLocal) {
            out.y = code[i + 1].c;
            choose(LL, second, i + 3);
            return;
        }
        if (second >= 0 && constantFor(i + 1, second)) {
            choose(LK, second, i + 3);
            return;
        }
        int first = ArithmeticIndex(op(i + 1));
        if (first >= 0) {
            out.y = code[i].c;
            choose(L, first, i + 2);
            return;
        }
        return;
    }
    int first = ArithmeticIndex(op(i + 1));
    if (first >= 0 && constantFor(i, first)) choose(K, first, i + 2);
}

std::vector<DecodedOp> Decode(const Function& function, const Program& program, bool fuse) {
    const std::vector<Instruction>& code = function.code;
    std::vector<DecodedOp> out(code.size() + 1);
    for (std::size_t i = 0; i < code.size(); ++i) {
        DecodedOp& step = out[i];
        const Instruction& ins = code[i];
        auto op = static_cast<std::uint8_t>(ins.op);
        step.op = op < OpCount ? op : DecodedOp::Unknown;
        step.step = step.op;
        step.a = ins.a;
        step.b = ins.b;
        step.c = ins.c;
        // Any jump past the end ends the function as running off its end does.
        if (IsJump(ins.op) && ins.c > code.size()) step.c = static_cast<std::uint32_t>(code.size());
        if (fuse) Fuse(function, program, i, step);
    }
    out.back().step = DecodedOp::End;
    out.back().op = DecodedOp::End;
    for (std::size_t i = code.size(); i-- > 0;) {
        Op op = code[i].op;
        bool ends = IsJump(op) || op == Op::Call || op == Op::Return || op == Op::ReturnValue ||
                    op == Op::Raise;
        out[i].run = ends ? 1 : out[i + 1].run + 1;
    }
    return out;
}

}  // namespace

const DecodedOp* Vm::Decoded(int function) {
    const std::vector<Function>& functions = program->functions;
    if (decoded_.size() != functions.size()) decoded_.resize(functions.size());
    std::vector<DecodedOp>& steps = decoded_[static_cast<std::size_t>(function)];
    const Function& source = functions[static_cast<std::size_t>(function)];
    if (steps.size() != source.code.size() + 1) steps = Decode(source, *program, fuseSteps);
    return steps.data();
}

}  // namespace quorin::core::script
