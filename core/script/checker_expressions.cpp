// Expressions: literals, operators, "e" and "ou", indexes, list and
// dictionary literals and the dot notation, with the one conversion the
// language makes by itself: an integer literal where a real is wanted.

#include <cstring>

#include "core/script/compiler_internal.h"

namespace quorin::core::script {

namespace {

// Walks expression trees, emits stack-machine code into the current function and returns the type
// id of the value left behind, with 0 for no usable type. CompileExpr dispatches on the node kind
// and the per-kind methods call it back for their operands. Because operands are emitted before
// their types can be compared, turning an integer literal into a real means rewriting instructions
// already emitted, so callers record code positions around each operand. The methods share the
// current unit and function, the diagnostics and the nesting depth, which PeekType partly rewinds
// after a trial compile.
std::uint32_t RealBits(float value) {
    std::uint32_t bits;
    // Copying the bytes keeps the exact bit pattern without breaking aliasing rules; 1.0f becomes
    // 0x3F800000 with IEEE floats. PushReal carries this pattern in its integer operand.
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// A colour counts as a vector, so it gets the same negation, addition and scaling as the other two
// kinds.
bool IsVectorKind(Kind kind) {
    return kind == Kind::Vetor2 || kind == Kind::Vetor3 || kind == Kind::Cor;
}

// True for a mix of inteiro and real in either order. It decides whether a mismatch message
// carries the hint about writing a conversion.
bool Numbers(Kind a, Kind b) {
    return (a == Kind::Inteiro && b == Kind::Real) || (a == Kind::Real && b == Kind::Inteiro);
}

}  // namespace

// An index out of range yields a shared empty node, so error paths can ask for a span without
// testing a missing child first. The index refers to the current unit's pool.
const Expr& Compiler::ExprAt(std::int32_t index) const {
    static const Expr none;
    if (index < 0 || static_cast<std::size_t>(index) >= unit->exprs.size()) return none;
    return unit->exprs[static_cast<std::size_t>(index)];
}

// Every successful Enter is matched by the single Leave at the end, which is why the cases set
// type and break instead of returning. A missing expression or a refused Enter gives 0 with
// nothing emitted.
std::int32_t Compiler::CompileExpr(std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= unit->exprs.size()) return 0;
    const Expr& expr = ExprAt(index);
    if (!Enter(expr.span)) return 0;
    std::int32_t type = 0;
    switch (expr.kind) {
        case ExprKind::IntLit:
            EmitInt(expr.integer, expr.span);
            type = 2;
            break;
        case ExprKind::RealLit:
            Emit(Op::PushReal, 0, 0, RealBits(expr.real), expr.span);
            type = 3;
            break;
        case ExprKind::LogicLit:
            Emit(Op::PushBool, expr.logical != 0 ? 1 : 0, 0, 0, expr.span);
            type = 4;
            break;
        case ExprKind::TextLit:
            Emit(Op::PushText, 0, 0, TextIndex(expr.text), expr.span);
            type = 5;
            break;
        case ExprKind::Name:
            type = CompileName(expr);
            break;
        case ExprKind::Unary:
            type = CompileUnary(expr);
            break;
        case ExprKind::Binary:
            type = CompileBinary(expr);
            break;
        case ExprKind::Logical:
            type = CompileLogical(expr);
            break;
        case ExprKind::Call:
            type = CompileCall(expr);
            break;
        case ExprKind::Index:
            type = CompileIndex(expr);
            break;
        case ExprKind::Field:
            type = CompileField(expr);
            break;
        case ExprKind::ListLit:
            type = CompileListLit(expr);
            break;
        case ExprKind::DictLit:
            type = CompileDictLit(expr);
            break;
        case ExprKind::Construct:
            type = CompileConstruct(expr);
            break;
        default:
            break;
    }
    Leave();
    return type;
}

// The operand is emitted first so that its value is on the stack when the operator runs. An
// operand of type 0 ends the work here without a further message.
std::int32_t Compiler::CompileUnary(const Expr& expr) {
    std::int32_t operand = CompileExpr(expr.left);
    if (operand == 0) return 0;
    Kind kind = program.types.At(operand).kind;
    if (expr.op == Tok::Nao) {
        if (operand == 4) {
            Emit(Op::Not, 0, 0, 0, expr.span);
            return 4;
        }
        Error(expr.span, "\"nao\" so vale para logico, e este e " + program.types.Name(operand),
              "");
        return 0;
    }
    if (kind == Kind::Inteiro) {
        Emit(Op::NegInt, 0, 0, 0, expr.span);
        return operand;
    }
    if (kind == Kind::Real) {
        Emit(Op::NegReal, 0, 0, 0, expr.span);
        return operand;
    }
    if (IsVectorKind(kind)) {
        Emit(Op::NegVec, 0, 0, 0, expr.span);
        return operand;
    }
    Error(expr.span, "nao da para trocar o sinal de " + program.types.Name(operand), "");
    return 0;
}

// Follows a chain of signs down to its literal: - - 5 qualifies, while 2 + 3 does not, because its
// root is a Binary node. The step limit ends the walk even if the nodes form a loop.
bool Compiler::IsIntegerLiteral(std::int32_t index) const {
    for (int guard = 0; guard <= 4 * MaxNesting; ++guard) {
        if (index < 0 || static_cast<std::size_t>(index) >= unit->exprs.size()) return false;
        const Expr& e = ExprAt(index);
        if (e.kind == ExprKind::IntLit) return true;
        if (e.kind != ExprKind::Unary || (e.op != Tok::Plus && e.op != Tok::Minus)) return false;
        index = e.left;
    }
    return false;
}

// Turns the code of an integer literal in [from, to) into real code in place. Returns 3 on
// success, 0 after reporting a literal that a real cannot hold, and otherwise the type it was
// given. An integer that is not a literal stays 2, leaving the mismatch to the caller.
std::int32_t Compiler::AsReal(std::size_t from, std::size_t to, std::int32_t have,
                              std::int32_t want, std::int32_t expr) {
    if (want != 3 || have != 2) return have;
    if (!IsIntegerLiteral(expr)) return 2;
    Function& f = program.functions[static_cast<std::size_t>(function)];
    if (to > f.code.size()) to = f.code.size();
    for (std::size_t i = from; i < to; ++i) {
        if (f.code[i].op != Op::PushInt) continue;
        // Before the rewrite the operand c is an index into program.integers; afterwards it holds
        // the bits of the real itself.
        std::int64_t v = program.integers[f.code[i].c];
        // The round trip detects lost digits: 16777217 becomes 16777216.0f and comes back
        // different, so it is refused, while 16777216 survives. The range tests must precede the
        // cast back, since casting an out-of-range float to an integer is undefined.
        auto real = static_cast<float>(v);
        // A float at or past 2^63 has no integer; it cannot equal v anyway.
        bool exact = real < 9223372036854775808.0f && real >= -9223372036854775808.0f &&
                     static_cast<std::int64_t>(real) == v;
        if (!exact) {
            Error(ExprAt(expr).span, "este numero nao cabe exatamente num real",
                  "escreva-o com ponto, para dizer qual real voce quer");
            return 0;
        }
        f.code[i].op = Op::PushReal;
        f.code[i].c = RealBits(real);
    }
    // Signs were emitted as integer negations and must change with the literal: PushInt, NegInt
    // for -5 becomes PushReal, NegReal.
    for (std::size_t i = from; i < to; ++i) {
        if (f.code[i].op == Op::NegInt) f.code[i].op = Op::NegReal;
    }
    return 3;
}

// Tests argument i against the wanted type, converting an integer literal on the way, so a call
// can change both typesOut and the emitted code. starts needs one entry more than there are
// arguments, because starts[i + 1] marks where argument i ends.
bool Compiler::Fits(const Expr& call, std::vector<std::int32_t>& typesOut,
                    const std::vector<std::size_t>& starts, std::size_t i, std::int32_t want) {
    if (i >= typesOut.size() || i >= call.items.size() || i + 1 >= starts.size()) return false;
    typesOut[i] = AsReal(starts[i], starts[i + 1], typesOut[i], want, call.items[i]);
    return typesOut[i] == want;
}

// Lets one real argument pull the integer literals beside it to real: types 3 and 2 for (x, 1)
// become 3 and 3. With (1, 2) nothing changes, and an inteiro variable keeps type 2.
void Compiler::ShareReal(const Expr& call, std::vector<std::int32_t>& typesOut,
                         const std::vector<std::size_t>& starts) {
    bool any = false;
    for (std::size_t i = 0; i < typesOut.size(); ++i) {
        if (typesOut[i] != 3) continue;
        // A literal already converted to real does not count as a reason to convert the others.
        if (i >= call.items.size() || !IsIntegerLiteral(call.items[i])) any = true;
    }
    if (!any) return;
    for (std::size_t i = 0; i < typesOut.size(); ++i) Fits(call, typesOut, starts, i, 3);
}

// Compiles an expression that has to be a value, refusing the names that merely group the world
// API. Apart from the literal conversion, wanted is not enforced: the actual type is returned and
// the caller has to compare it.
std::int32_t Compiler::CompileValue(std::int32_t expr, std::int32_t wanted) {
    std::size_t start = Here();
    std::int32_t type = CompileExpr(expr);
    if (type == 0) return 0;
    const TypeInfo& info = program.types.At(type);
    if (info.kind == Kind::Space) {
        Error(ExprAt(expr).span,
              "\"" + info.name + "\" e um agrupamento da API do mundo, e nao um valor",
              ApiHint(info.name));
        return 0;
    }
    if (wanted == 3 && type == 2) return AsReal(start, Here(), type, wanted, expr);
    return type;
}

// The three positions delimit the code of each side, so either side can be converted after both
// were emitted. Both sides are compiled before the first failure test, so errors on the right are
// reported even when the left has failed.
std::int32_t Compiler::CompileBinary(const Expr& expr) {
    std::size_t leftStart = Here();
    std::int32_t left = CompileExpr(expr.left);
    std::size_t rightStart = Here();
    std::int32_t right = CompileExpr(expr.right);
    std::size_t end = Here();
    if (left == 0 || right == 0) return 0;
    Kind lk = program.types.At(left).kind;
    // A literal on the right becomes real beside a real or a vector, so v * 2 works. The reverse
    // covers reals alone: 2 * v keeps an integer on the left and ends in the mismatch message.
    if ((lk == Kind::Real || IsVectorKind(lk)) && right == 2) {
        right = AsReal(rightStart, end, right, 3, expr.right);
        // AsReal has already reported the inexact literal when it returns 0.
        if (right == 0) return 0;
    } else if (left == 2 && right == 3) {
        left = AsReal(leftStart, rightStart, left, 3, expr.left);
        if (left == 0) return 0;
    }
    // Read again because the left side may just have turned from inteiro into real.
    lk = program.types.At(left).kind;
    Kind rk = program.types.At(right).kind;
    const std::string leftName = program.types.Name(left);
    auto op = static_cast<int>(expr.op);
    // Depends on the numeric order of Tok: 15 to 20 are the comparisons, with the two equality
    // tests first, and 21 to 25 the arithmetic operators. Reordering the enumeration would
    // silently select other instructions.
    if (op >= 15 && op <= 20) {
        if (left != right) {
            Error(
                expr.span, "nao da para comparar " + leftName + " com " + program.types.Name(right),
                Numbers(lk, rk) ? "nao ha conversao automatica; escreva real(...) ou inteiro(...) "
                                  "num dos dois"
                                : "");
            return 0;
        }
        if (op <= 16) {
            // Vectors are admitted to equality whatever Comparable answers, whereas dictionary
            // keys are checked with Comparable alone.
            if (!program.types.Comparable(left) && !IsVectorKind(lk)) {
                Error(expr.span, leftName + " nao se compara com \"==\"",
                      "compare os campos que interessam, um a um");
                return 0;
            }
        } else if (!program.types.Ordered(left)) {
            Error(expr.span, leftName + " nao tem ordem",
                  "\"<\" e \">\" valem entre inteiro, real e texto");
            return 0;
        }
        // The operand is the comparison's offset in the token range, so token 17 is emitted as 2.
        Emit(Op::Compare, static_cast<std::uint8_t>(op - 15), 0, 0, expr.span);
        return 4;
    }
    auto join = [&]() {
        Error(expr.span, "nao da para juntar " + leftName + " com " + program.types.Name(right),
              Numbers(lk, rk) ? "nao ha conversao automatica; escreva real(...) ou inteiro(...) "
                                "num dos dois"
                              : "");
        return 0;
    };
    auto invalid = [&]() {
        Error(expr.span, "esta conta nao vale para " + leftName, "");
        return 0;
    };
    // Must precede the equal-types test below, because scaling is the one arithmetic case where
    // the two sides differ. The real has to be on the right.
    if (IsVectorKind(lk) && right == 3) {
        if (expr.op == Tok::Star) {
            Emit(Op::ScaleVec, 0, 0, 0, expr.span);
            return left;
        }
        if (expr.op == Tok::Slash) {
            Emit(Op::DivVec, 0, 0, 0, expr.span);
            return left;
        }
        return join();
    }
    if (left != right) return join();
    if (lk == Kind::Inteiro) {
        // Indexed by op - 21, so the order must follow the tokens: 23 picks MulInt and 25 picks
        // ModInt.
        static constexpr Op ops[] = {Op::AddInt, Op::SubInt, Op::MulInt, Op::DivInt, Op::ModInt};
        if (op < 21 || op > 25) return invalid();
        Emit(ops[op - 21], 0, 0, 0, expr.span);
        return left;
    }
    if (lk == Kind::Real) {
        if (expr.op == Tok::Percent) {
            Error(expr.span, "\"%\" so vale entre inteiros", "");
            return 0;
        }
        static constexpr Op ops[] = {Op::AddReal, Op::SubReal, Op::MulReal, Op::DivReal};
        if (op < 21 || op > 24) return invalid();
        Emit(ops[op - 21], 0, 0, 0, expr.span);
        return left;
    }
    if (lk == Kind::Texto) {
        if (expr.op != Tok::Plus) return invalid();
        Emit(Op::ConcatText, 0, 0, 0, expr.span);
        return left;
    }
    if (IsVectorKind(lk)) {
        if (expr.op == Tok::Plus || expr.op == Tok::Minus) {
            Emit(expr.op == Tok::Plus ? Op::AddVec : Op::SubVec, 0, 0, 0, expr.span);
            return left;
        }
        if (expr.op == Tok::Star || expr.op == Tok::Slash) {
            Error(expr.span, "dois vetores nao se multiplicam nem se dividem",
                  "multiplique por um real, ou use \"distancia\" e \"comprimento\"");
            return 0;
        }
        return invalid();
    }
    return invalid();
}

// The left value doubles as the result when it decides the outcome. The type is logico even after
// an error, so the enclosing expression can still be checked.
std::int32_t Compiler::CompileLogical(const Expr& expr) {
    const char* word = expr.op == Tok::E ? "e" : "ou";
    auto check = [&](std::int32_t side, std::int32_t type) {
        if (type == 0 || type == 4) return;
        Error(ExprAt(side).span,
              std::string("\"") + word + "\" so junta logicos, e este lado e " +
                  program.types.Name(type),
              "");
    };
    check(expr.left, CompileExpr(expr.left));
    // The jump is emitted with a placeholder target, because the length of the right side is not
    // known yet; Patch fills it in below. Its Keep form leaves the tested value on the stack.
    std::size_t jump =
        Emit(expr.op == Tok::E ? Op::JumpIfFalseKeep : Op::JumpIfTrueKeep, 0, 0, 0, expr.span);
    // Reached when the left side did not decide; its value is dropped so that the right side's
    // becomes the result and both paths leave one value.
    Emit(Op::Pop, 0, 0, 0, expr.span);
    check(expr.right, CompileExpr(expr.right));
    Patch(jump, Here());
    return 4;
}

std::int32_t Compiler::CompileIndex(const Expr& expr) {
    std::int32_t object = CompileExpr(expr.left);
    if (object == 0) {
        // The index is compiled even though the object failed, so that errors inside it are
        // reported in the same pass.
        CompileExpr(expr.right);
        return 0;
    }
    const TypeInfo& info = program.types.At(object);
    if (info.kind == Kind::Lista) {
        std::int32_t element = info.element;
        std::int32_t index = CompileExpr(expr.right);
        if (index != 0 && index != 2) {
            Error(ExprAt(expr.right).span,
                  "o indice de uma lista e um inteiro, e este e " + program.types.Name(index), "");
        }
        Emit(Op::ListGet, 0, 0, 0, expr.span);
        // The element type is returned even after a wrong index type, which lets the surrounding
        // expression be checked normally.
        return element;
    }
    if (info.kind == Kind::Dicionario) {
        std::int32_t key = info.key;
        std::int32_t value = info.element;
        std::int32_t index = CompileExpr(expr.right);
        if (index != 0 && index != key) {
            Error(ExprAt(expr.right).span,
                  "a chave deste dicionario e " + program.types.Name(key) + ", e esta e " +
                      program.types.Name(index),
                  "");
        }
        Emit(Op::DictGet, 0, 0, 0, expr.span);
        return value;
    }
    CompileExpr(expr.right);
    Error(expr.span, program.types.Name(object) + " nao aceita indice",
          info.kind == Kind::Texto ? "um texto nao se le por letra; use \"dividir\"" : "");
    return 0;
}

// The first element fixes the type, so [1, 2.5] is reported at 2.5. An empty literal gives 0 with
// no message and no code, since it has nothing to infer a type from.
std::int32_t Compiler::CompileListLit(const Expr& expr) {
    if (expr.items.empty()) return 0;
    std::int32_t first = 0;
    for (std::size_t i = 0; i < expr.items.size(); ++i) {
        std::int32_t type = CompileExpr(expr.items[i]);
        if (i == 0) {
            first = type;
        } else if (type != 0 && first != 0 && type != first) {
            Error(ExprAt(expr.items[i]).span,
                  "esta lista comecou com " + program.types.Name(first) + " e aqui veio " +
                      program.types.Name(type),
                  "todos os elementos de uma lista tem o mesmo tipo");
        }
    }
    if (first == 0) return 0;
    // The count travels in an 8-bit operand; 256 would wrap to 0 and the instruction would build
    // the wrong list.
    if (expr.items.size() > 255) {
        Error(expr.span, "uma lista escrita no codigo cabe ate 255 elementos",
              "monte a lista com \"adicionar\"");
        return 0;
    }
    Emit(Op::MakeList, static_cast<std::uint8_t>(expr.items.size()), 0, 0, expr.span);
    return program.types.List(first);
}

// Each pair is emitted as key, then value, and the first pair fixes both types. A pair without a
// key expression passes -1, which CompileExpr answers with 0.
std::int32_t Compiler::CompileDictLit(const Expr& expr) {
    if (expr.items.empty()) return 0;
    std::int32_t firstKey = 0;
    std::int32_t firstValue = 0;
    for (std::size_t i = 0; i < expr.items.size(); ++i) {
        std::int32_t keyExpr = i < expr.keys.size() ? expr.keys[i] : -1;
        std::int32_t key = CompileExpr(keyExpr);
        std::int32_t value = CompileExpr(expr.items[i]);
        if (i == 0) {
            firstKey = key;
            firstValue = value;
            continue;
        }
        if (key != 0 && firstKey != 0 && key != firstKey) {
            Error(ExprAt(keyExpr).span,
                  "as chaves deste dicionario sao " + program.types.Name(firstKey) + ", e esta e " +
                      program.types.Name(key),
                  "");
        }
        if (value != 0 && firstValue != 0 && value != firstValue) {
            Error(ExprAt(expr.items[i]).span,
                  "os valores deste dicionario sao " + program.types.Name(firstValue) +
                      ", e este e " + program.types.Name(value),
                  "");
        }
    }
    if (firstKey == 0 || firstValue == 0) return 0;
    if (!program.types.Comparable(firstKey)) {
        Error(expr.span,
              "a chave de um dicionario tem de ser comparavel, e " + program.types.Name(firstKey) +
                  " nao e",
              "");
        return 0;
    }
    if (expr.items.size() > 255) {
        Error(expr.span, "um dicionario escrito no codigo cabe ate 255 pares", "");
        return 0;
    }
    Emit(Op::MakeDict, static_cast<std::uint8_t>(expr.items.size()), 0, 0, expr.span);
    return program.types.Dict(firstKey, firstValue);
}

// Learns an expression's type by compiling it for real and then undoing the visible effects: code,
// offsets, messages and counters. Type-pool entries created on the way, such as a new list type,
// stay.
std::int32_t Compiler::PeekType(std::int32_t expr) {
    Function& f = program.functions[static_cast<std::size_t>(function)];
    std::size_t code = f.code.size();
    std::size_t items = diagnostics.items.size();
    std::uint64_t errors = diagnostics.errors;
    std::uint64_t before = reported;
    bool quiet = depthReported;
    std::int32_t type = CompileExpr(expr);
    Function& g = program.functions[static_cast<std::size_t>(function)];
    g.code.resize(code);
    // offsets is cut to the same length as code because the two run in parallel.
    g.offsets.resize(code);
    while (diagnostics.items.size() > items) diagnostics.items.pop_back();
    diagnostics.errors = errors;
    reported = before;
    // Restored with the counters, so a later compile of the same expression starts from the
    // reporting state that held before the trial.
    depthReported = quiet;
    return type;
}

// Expects a folded name and returns the component's position, or -1 if the kind has no such
// component. The position of z depends on the kind: 1 in a vetor2, which has no y, and 2 in a
// vetor3.
int Compiler::VectorComponent(Kind kind, const std::string& folded) {
    if (kind == Kind::Vetor2) {
        if (folded == "x") return 0;
        if (folded == "z") return 1;
        return -1;
    }
    if (kind == Kind::Vetor3) {
        if (folded == "x") return 0;
        if (folded == "y") return 1;
        if (folded == "z") return 2;
        return -1;
    }
    if (kind == Kind::Cor) {
        if (folded == "r") return 0;
        if (folded == "g") return 1;
        if (folded == "b") return 2;
        if (folded == "a") return 3;
    }
    return -1;
}

// The result also indexes fieldTypes, which runs parallel to fieldNames. Stored names keep their
// written form and are folded here; if a name was declared twice, the first wins.
std::int32_t Compiler::RecordField(const RecordInfo& record, const std::string& folded) {
    for (std::size_t i = 0; i < record.fieldNames.size(); ++i) {
        if (FoldName(record.fieldNames[i]) == folded) return static_cast<std::int32_t>(i);
    }
    return -1;
}

}  // namespace quorin::core::script
