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

    // The end of a "para" turn: the variable stepped by the step local, the
    // jump back to the head, the step's direction test and the bound test in
    // that direction, up to the exit test. Landing on the body or past the
    // loop, it has run 14 instructions going up and 13 going down, of which
    // the last 9 or 8 belong to runs that begin after its own jump.
    if (op(i) == Op::LoadLocal && op(i + 1) == Op::LoadLocal && op(i + 2) == Op::AddInt &&
        op(i + 3) == Op::StoreLocal && op(i + 4) == Op::Jump && code[i + 3].c == code[i].c) {
        const std::uint32_t v = code[i].c;
        const std::uint32_t s = code[i + 1].c;
        const std::size_t h = code[i + 4].c;
        std::int64_t zero = -1;
        if (h + 8 <= n && op(h) == Op::LoadLocal && code[h].c == s && integerAt(h + 1, zero) &&
            zero == 0 && op(h + 2) == Op::Compare && code[h + 2].a == 4 &&
            op(h + 3) == Op::JumpIfFalse && op(h + 4) == Op::LoadLocal && code[h + 4].c == v &&
            op(h + 5) == Op::LoadLocal && op(h + 6) == Op::Compare && code[h + 6].a == 3 &&
            op(h + 7) == Op::Jump) {
            const std::uint32_t e = code[h + 5].c;
            const std::size_t down = code[h + 3].c;
            const std::size_t test = code[h + 7].c;
            // Three distinct locals, as the compiler makes them, so that the
            // stepped variable is never also the step or the bound.
            bool distinct = v != s && v != e && s != e;
            if (distinct && down + 3 == test && op(down) == Op::LoadLocal && code[down].c == v &&
                op(down + 1) == Op::LoadLocal && code[down + 1].c == e &&
                op(down + 2) == Op::Compare && code[down + 2].a == 5 &&
                op(test) == Op::JumpIfFalse) {
                out.x = v;
                out.y = e;
                out.z = s;
                out.length = 5;
                out.ifTrue = static_cast<std::uint32_t>(test + 1);
                out.ifFalse = target(test);
                out.step = DecodedOp::Count;
                return;
            }
        }
    }

    // The head of a "para cada" turn: the version guard, then the index
    // against the list's size, and the exit jump.
    auto eachHead = [&](std::size_t h) {
        return h + 6 <= n && op(h) == Op::ForEachGuard && op(h + 1) == Op::LoadLocal &&
               op(h + 2) == Op::LoadLocal && code[h + 2].c == code[h].b &&
               op(h + 3) == Op::CallNative && code[h + 3].a == 1 &&
               code[h + 3].c == static_cast<std::uint32_t>(Native::TamanhoLista) &&
               op(h + 4) == Op::Compare && code[h + 4].a == 2 && op(h + 5) == Op::JumpIfFalse;
    };
    auto fillEach = [&](std::size_t h) {
        out.x = code[h].b;
        out.y = code[h + 1].c;
        out.z = code[h].c;
        out.ifTrue = static_cast<std::uint32_t>(h + 6);
        out.ifFalse = target(h + 5);
    };
    if (eachHead(i)) {
        fillEach(i);
        out.length = 6;
        out.step = DecodedOp::Each;
        return;
    }

    // The end of a "para cada" turn: the index stepped, the jump back and the
    // head, whose 6 instructions form the run after the jump.
    if (op(i) == Op::LoadLocal && op(i + 2) == Op::AddInt && op(i + 3) == Op::StoreLocal &&
        op(i + 4) == Op::Jump && code[i + 3].c == code[i].c && integerAt(i + 1, out.k) &&
        eachHead(code[i + 4].c) && code[code[i + 4].c + 1].c == code[i].c &&
        code[i].c != code[code[i + 4].c].b && code[i].c != code[code[i + 4].c].c) {
        fillEach(code[i + 4].c);
        out.length = 5;
        out.through = 6;
        out.step = DecodedOp::EachStep;
        return;
    }

    // Load, load or constant, compare, then a conditional jump, directly or
    // through one unconditional jump (the "para" bound test); or a jump back
    // to such a test (the end of an "enquanto" turn), the test's 4
    // instructions then forming the run after the jump.
    if (op(i) == Op::Jump && target(i) + 4 <= n) {
        const std::size_t t = target(i);
        std::int64_t constant = 0;
        bool locals = op(t + 1) == Op::LoadLocal;
        Op test = op(t + 3);
        if (op(t) == Op::LoadLocal && op(t + 2) == Op::Compare &&
            (locals || integerAt(t + 1, constant)) &&
            (test == Op::JumpIfFalse || test == Op::JumpIfTrue)) {
            auto taken = target(t + 3);
            auto next = static_cast<std::uint32_t>(t + 4);
            out.x = code[t].c;
            out.y = code[t + 1].c;
            out.k = constant;
            out.length = 1;
            out.through = 4;
            out.ifTrue = test == Op::JumpIfTrue ? taken : next;
            out.ifFalse = test == Op::JumpIfTrue ? next : taken;
            std::uint8_t comparison = code[t + 2].a > 5 ? 5 : code[t + 2].a;
            out.step = static_cast<std::uint8_t>(
                (locals ? DecodedOp::CompareLocals : DecodedOp::CompareConstant) + comparison);
            return;
        }
    }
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

    // A dictionary entry updated from itself: d[k] = d.obter(k, v) op w, or
    // d[k] = d[k] op w, with d and k in locals, v and w locals or integer
    // constants, and an integer addition, subtraction or multiplication.
    // ifTrue holds whether v (bit 0) and w (bit 1) are locals, the operation
    // (bits 2 and 3) and whether the entry is read by index (bit 4); z is v's
    // slot or constant index, ifFalse w's.
    if (op(i) == Op::LoadLocal && op(i + 1) == Op::LoadLocal && op(i + 2) == Op::LoadLocal &&
        op(i + 3) == Op::LoadLocal && code[i + 2].c == code[i].c &&
        code[i + 3].c == code[i + 1].c) {
        auto operand = [&](std::size_t j) {
            return op(j) == Op::LoadLocal ||
                   (op(j) == Op::PushInt && code[j].c < program.integers.size());
        };
        const bool byIndex = op(i + 4) == Op::DictGet;
        const bool fetched = op(i + 5) == Op::CallNative && code[i + 5].a == 3 &&
                             code[i + 5].c == static_cast<std::uint32_t>(Native::DicionarioObter) &&
                             operand(i + 4);
        const std::size_t w = byIndex ? i + 5 : i + 6;
        const int operation = ArithmeticIndex(op(w + 1));
        if ((byIndex || fetched) && operand(w) && operation >= 0 && operation < 3 &&
            op(w + 2) == Op::DictSet) {
            out.x = code[i].c;
            out.y = code[i + 1].c;
            out.z = byIndex ? 0 : code[i + 4].c;
            out.ifFalse = code[w].c;
            out.ifTrue = (!byIndex && op(i + 4) == Op::LoadLocal ? 1u : 0u) |
                         (op(w) == Op::LoadLocal ? 2u : 0u) |
                         static_cast<std::uint32_t>(operation) << 2 | (byIndex ? 16u : 0u);
            out.length = static_cast<std::uint8_t>(w + 3 - i);
            out.step = DecodedOp::KeyUpdate;
            return;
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

    // Containers reached through locals: an element read by index, pushed or
    // tested by the jump that follows it; an element written from a local or
    // a constant; a dictionary value read by key; a size.
    if (op(i) == Op::LoadLocal && op(i + 1) == Op::LoadLocal && op(i + 2) == Op::ListGet) {
        out.x = code[i].c;
        out.y = code[i + 1].c;
        const Op test = op(i + 3);
        if (test == Op::JumpIfFalse || test == Op::JumpIfTrue) {
            auto taken = target(i + 3);
            auto next = static_cast<std::uint32_t>(i + 4);
            out.ifTrue = test == Op::JumpIfTrue ? taken : next;
            out.ifFalse = test == Op::JumpIfTrue ? next : taken;
            out.length = 4;
            out.step = DecodedOp::IndexTest;
            return;
        }
        out.length = 3;
        out.step = DecodedOp::IndexGet;
        return;
    }
    // A number or logico constant at j: its kind in ifTrue and its payload in
    // k (a real's bits); false for any other instruction or an integer that
    // does not fit.
    auto scalarConstant = [&](std::size_t j) {
        switch (op(j)) {
            case Op::PushInt:
                out.ifTrue = static_cast<std::uint32_t>(Kind::Inteiro);
                return integerAt(j, out.k);
            case Op::PushReal:
                out.k = static_cast<std::int64_t>(code[j].c);
                out.ifTrue = static_cast<std::uint32_t>(Kind::Real);
                return true;
            case Op::PushBool:
                out.k = code[j].a != 0 ? 1 : 0;
                out.ifTrue = static_cast<std::uint32_t>(Kind::Logico);
                return true;
            default:
                return false;
        }
    };
    if (op(i) == Op::LoadLocal && op(i + 1) == Op::LoadLocal && op(i + 3) == Op::CallNative &&
        code[i + 3].a == 3 &&
        code[i + 3].c == static_cast<std::uint32_t>(Native::DicionarioObter)) {
        // ifTrue: 0 when the default comes from local z, texto for text
        // constant z, else the kind of the constant whose payload is k.
        const Op source = op(i + 2);
        bool fits = true;
        out.z = code[i + 2].c;
        if (source == Op::LoadLocal) {
            out.ifTrue = 0;
        } else if (source == Op::PushText) {
            out.ifTrue = static_cast<std::uint32_t>(Kind::Texto);
        } else {
            fits = scalarConstant(i + 2);
        }
        if (fits) {
            out.x = code[i].c;
            out.y = code[i + 1].c;
            out.length = 4;
            out.step = DecodedOp::KeyFetch;
            return;
        }
    }
    if (op(i) == Op::LoadLocal && op(i + 1) == Op::LoadLocal && op(i + 3) == Op::ListSet) {
        const Op source = op(i + 2);
        const bool constant =
            source == Op::PushInt || source == Op::PushReal || source == Op::PushBool;
        if (constant || source == Op::LoadLocal) {
            out.x = code[i].c;
            out.y = code[i + 1].c;
            out.z = code[i + 2].c;
            // ifTrue: 0 when the value comes from local z, else the kind of the constant.
            out.ifTrue = 0;
            if (constant && !scalarConstant(i + 2)) return;
            out.length = 4;
            out.step = DecodedOp::IndexSet;
            return;
        }
    }
    // A list element, its list and index computed on the stack, into a local.
    if (op(i) == Op::ListGet && op(i + 1) == Op::StoreLocal) {
        out.z = code[i + 1].c;
        out.length = 2;
        out.step = DecodedOp::ElementStore;
        return;
    }
    if (op(i) == Op::LoadLocal && op(i + 1) == Op::LoadLocal && op(i + 2) == Op::DictGet) {
        out.x = code[i].c;
        out.y = code[i + 1].c;
        out.length = 3;
        out.step = DecodedOp::KeyGet;
        return;
    }
    if (op(i) == Op::LoadLocal && op(i + 1) == Op::CallNative && code[i + 1].a == 1 &&
        (code[i + 1].c == static_cast<std::uint32_t>(Native::TamanhoLista) ||
         code[i + 1].c == static_cast<std::uint32_t>(Native::TamanhoDicionario))) {
        out.x = code[i].c;
        out.z = code[i + 1].c;
        out.length = 2;
        out.step = DecodedOp::Size;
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
        out.step = static_cast<std::uint8_t>(DecodedOp::Arithmetic + (form + (stored ? 1 : 0)) * 6 +
                                             operation);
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
    // A division or remainder by a constant that is neither 0 nor -1 cannot fault.
    if (op(i) == Op::PushInt && (op(i + 1) == Op::DivInt || op(i + 1) == Op::ModInt) &&
        integerAt(i, out.k) && out.k != 0 && out.k != -1) {
        out.ifTrue = op(i + 1) == Op::ModInt ? 1 : 0;
        out.length = 2;
        out.step = DecodedOp::Divide;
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
    // Two locals pushed one after the other, where neither starts a longer step.
    for (std::size_t i = 0; fuse && i + 1 < code.size(); ++i) {
        if (out[i].step == static_cast<std::uint8_t>(Op::LoadLocal) &&
            out[i + 1].step == static_cast<std::uint8_t>(Op::LoadLocal)) {
            out[i].x = code[i].c;
            out[i].y = code[i + 1].c;
            out[i].length = 2;
            out[i].step = DecodedOp::Locals;
        }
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
