// Statements: emission, default values, blocks, conditions, loops, "escolha",
// "retorne" and local declarations. Loops test at the top and jump back at
// the end of each turn; the instruction counts of these sequences decide
// where a run meets its budget and enter the program's digest, so they stay
// as they are (the machine runs them fast by fusing the usual sequences).

#include "core/script/compiler_internal.h"
#include "core/script/number.h"

namespace quorin::core::script {

// Turns statements into a flat instruction list for the function being compiled, with each
// instruction's source offset kept at the same index in a parallel list. Control flow is built
// from forward jumps emitted with target 0 and patched once the target position is known, and from
// backward jumps to a remembered head. Loops, "escolha" and "para cada" keep their working values
// in hidden locals, so those expressions run once. The loops stack collects the pending jumps of
// "break" and "continue" statements until the enclosing loop patches them. Type numbers steer the
// checks: 0 is an error already reported, 1 no value, 2 an integer and 4 a logical value.
std::size_t Compiler::Emit(Op op, std::uint8_t a, std::uint16_t b, std::uint32_t c, Span span) {
    Function& f = program.functions[static_cast<std::size_t>(function)];
    f.code.push_back(Instruction{op, a, b, c});
    f.offsets.push_back(span.begin);
    return f.code.size() - 1;
}

// This is the index the next instruction will get, so a jump patched to it lands just after
// everything emitted so far.
std::size_t Compiler::Here() const {
    return program.functions[static_cast<std::size_t>(function)].code.size();
}

// Only operand c changes, so this suits instructions that keep their target there, as the jumps
// do.
void Compiler::Patch(std::size_t position, std::size_t target) {
    program.functions[static_cast<std::size_t>(function)].code[position].c =
        static_cast<std::uint32_t>(target);
}

// The operand has 32 bits and the value 64, so the value goes into a pool shared by the whole
// program and the instruction carries its index. Starting from an empty pool, emitting 0, 1, 0
// uses indices 0, 1, 0 and stores two numbers.
std::size_t Compiler::EmitInt(std::int64_t value, Span span) {
    auto found = integerIndex.find(value);
    std::uint32_t index;
    if (found != integerIndex.end()) {
        index = found->second;
    } else {
        index = static_cast<std::uint32_t>(program.integers.size());
        program.integers.push_back(value);
        integerIndex.emplace(value, index);
    }
    return Emit(Op::PushInt, 0, 0, index, span);
}

// Equal texts share one entry, and indices stay valid because entries are only appended. Messages
// for Raise go through the same pool as default texts.
std::uint32_t Compiler::TextIndex(const std::string& text) {
    auto found = textIndex.find(text);
    if (found != textIndex.end()) return found->second;
    auto index = static_cast<std::uint32_t>(program.texts.size());
    program.texts.push_back(text);
    textIndex.emplace(text, index);
    return index;
}

// Each path leaves one value on the stack, which the caller then stores. Composite values push
// their parts first and then fold them into one.
void Compiler::EmitDefault(std::int32_t type, Span span) {
    const TypeInfo& info = program.types.At(type);
    switch (info.kind) {
        case Kind::Inteiro:
            EmitInt(0, span);
            return;
        case Kind::Real:
            Emit(Op::PushReal, 0, 0, 0, span);
            return;
        case Kind::Logico:
            Emit(Op::PushBool, 0, 0, 0, span);
            return;
        case Kind::Texto:
            Emit(Op::PushText, 0, 0, TextIndex(""), span);
            return;
        case Kind::Vetor2:
        case Kind::Vetor3: {
            int count = info.kind == Kind::Vetor2 ? 2 : 3;
            for (int i = 0; i < count; ++i) Emit(Op::PushReal, 0, 0, 0, span);
            Emit(Op::MakeVector, static_cast<std::uint8_t>(count), 0, 0, span);
            return;
        }
        case Kind::Cor:
            for (int i = 0; i < 4; ++i) Emit(Op::PushReal, 0, 0, 0x437f0000u, span);
            Emit(Op::MakeVector, 4, 0, 0, span);
            return;
        case Kind::Objeto:
            // The handle numbers 0, 1 and 2 are the ones CompileName uses for the empty object,
            // body and sound, so a default equals the matching written constant.
            Emit(Op::PushHandle, 0, 0, 0, span);
            return;
        case Kind::Corpo:
            Emit(Op::PushHandle, 1, 0, 0, span);
            return;
        case Kind::Som:
            Emit(Op::PushHandle, 2, 0, 0, span);
            return;
        case Kind::Lista:
            Emit(Op::NewList, 0, 0, 0, span);
            return;
        case Kind::Dicionario:
            Emit(Op::NewDict, 0, 0, 0, span);
            return;
        case Kind::Enum:
            Emit(Op::PushEnum, 0, static_cast<std::uint16_t>(info.decl), 0, span);
            return;
        case Kind::Record:
            break;
        default:
            Emit(Op::PushNothing, 0, 0, 0, span);
            return;
    }
    std::int32_t r = info.decl;
    // A record type without a valid declaration index still pushes something, so the store that
    // follows has a value to take.
    if (r < 0 || static_cast<std::size_t>(r) >= program.records.size()) {
        Emit(Op::PushNothing, 0, 0, 0, span);
        return;
    }
    Emit(Op::NewRecord, 0, 0, static_cast<std::uint32_t>(r), span);
    const RecordInfo& record = program.records[static_cast<std::size_t>(r)];
    // Records below apiRecordCount take their field defaults from the host table; the others take
    // them from the script declaration found further down.
    if (r < apiRecordCount) {
        const auto& defaults = recordDefaults[static_cast<std::size_t>(r)];
        for (std::size_t i = 0; i < record.fieldTypes.size() && i < defaults.size(); ++i) {
            if (defaults[i].kind == HostDefault::None) continue;
            // FieldSet uses up the record reference along with the value, so a copy is made for
            // each field and the original remains as the result.
            Emit(Op::Dup, 0, 0, 0, span);
            EmitHostDefault(defaults[i], record.fieldTypes[i], span);
            Emit(Op::FieldSet, 0, 0, static_cast<std::uint32_t>(i), span);
        }
        return;
    }
    // The script declaration of this record, counted over all units in order.
    std::size_t k = 0;
    for (const Unit& u : units) {
        for (const RecordDecl& decl : u.records) {
            if (k >= recordOfDecl.size()) return;
            // Entry k of recordOfDecl belongs to the k-th declaration, so k has to advance on
            // every declaration, matching or not. If the first unit declares two records, the
            // first record of the second unit is entry 2.
            if (recordOfDecl[k++] != r) continue;
            const Unit* saved = unit;
            // The record may come from another unit than the code being compiled. Field
            // expressions and error positions belong to the declaring unit, so unit is switched
            // for this loop and restored before returning.
            unit = &u;
            for (std::size_t i = 0; i < decl.fields.size() && i < record.fieldTypes.size(); ++i) {
                const VarDecl& field = decl.fields[i];
                // A field without a written value keeps what NewRecord gave it.
                if (field.value < 0) continue;
                Emit(Op::Dup, 0, 0, 0, span);
                std::int32_t fieldType = record.fieldTypes[i];
                std::int32_t got = CompileValue(field.value, fieldType);
                if (got != 0 && got != fieldType) {
                    Error(ExprAt(field.value).span,
                          "o valor inicial do campo \"" + field.name + "\" e " +
                              program.types.Name(got) + ", e o campo e " +
                              program.types.Name(fieldType),
                          "");
                }
                Emit(Op::FieldSet, 0, 0, static_cast<std::uint32_t>(i), span);
            }
            unit = saved;
            return;
        }
    }
}

// Opens a scope for the block and closes it on both exits, so locals declared inside end with it.
// A function body enters at depth 0, so MaxNesting further levels still compile before the guard
// acts.
void Compiler::CompileBlock(const std::vector<std::int32_t>& statements) {
    PushScope();
    // Blocks nest no deeper than the parser allows; the guard keeps a
    // hand-made tree from exhausting the stack all the same.
    if (blockDepth > MaxNesting) {
        if (!depthReported && !statements.empty()) {
            depthReported = true;
            Error(unit->stmts[static_cast<std::size_t>(statements[0])].span,
                  "isto esta aninhado fundo demais: o limite e de " + IntegerToText(MaxNesting) +
                      " niveis",
                  "divida em partes menores, com variaveis ou funcoes");
        }
        // The refused block counts as an error even when its message was already given for this
        // body; otherwise its statements would be dropped silently.
        ++reported;
        PopScope();
        return;
    }
    ++blockDepth;
    for (std::int32_t index : statements) {
        if (index < 0 || static_cast<std::size_t>(index) >= unit->stmts.size()) continue;
        CompileStatement(unit->stmts[static_cast<std::size_t>(index)]);
    }
    --blockDepth;
    PopScope();
}

void Compiler::CompileStatement(const Stmt& stmt) {
    switch (stmt.kind) {
        case StmtKind::Declare:
            CompileDeclare(stmt);
            break;
        case StmtKind::Assign:
            CompileAssign(stmt);
            break;
        case StmtKind::If:
            CompileIf(stmt);
            break;
        case StmtKind::While:
            CompileWhile(stmt);
            break;
        case StmtKind::For:
            CompileFor(stmt);
            break;
        case StmtKind::ForEach:
            CompileForEach(stmt);
            break;
        case StmtKind::Switch:
            CompileSwitch(stmt);
            break;
        case StmtKind::Break:
        case StmtKind::Continue: {
            // Outside a loop there is no list to hold the jump, so nothing is emitted.
            // CompileSwitch adds no entry to loops, so a break inside an "escolha" leaves the loop
            // around it.
            if (loops.empty()) break;
            std::size_t jump = Emit(Op::Jump, 0, 0, 0, stmt.span);
            if (stmt.kind == StmtKind::Break) {
                loops.back().breaks.push_back(jump);
            } else {
                loops.back().continues.push_back(jump);
            }
            break;
        }
        case StmtKind::Return:
            CompileReturn(stmt);
            break;
        case StmtKind::ExprStmt: {
            // The expected type is 0 because a bare statement asks for none.
            std::int32_t type = CompileValue(stmt.value, 0);
            // A world call pushes its result even when it has none to give,
            // so a statement that ends in one drops that nada too.
            const Function& f = program.functions[static_cast<std::size_t>(function)];
            bool hostNothing = type == 1 && !f.code.empty() && f.code.back().op == Op::CallHost;
            // The stack must be level again after each statement, or a loop would pile up one
            // value per turn. A call that yields an integer (type 2) needs the Pop, while an
            // ordinary procedure call (type 1) leaves nothing to drop.
            if (type >= 2 || hostNothing) Emit(Op::Pop, 0, 0, 0, stmt.span);
            break;
        }
        default:
            break;
    }
}

// Leaves the value on the stack for the conditional jump the callers emit next. There is no
// conversion to a logical value, so an integer is refused with a hint to compare it.
void Compiler::CompileCondition(std::int32_t expr) {
    std::int32_t type = CompileExpr(expr);
    if (type == 0 || type == 4) return;
    Error(ExprAt(expr).span, "uma condicao e logica, e esta e " + program.types.Name(type),
          program.types.At(type).kind == Kind::Inteiro
              ? "para comparar, escreva \"== 0\" ou \"> 0\""
              : "");
}

// A false condition jumps past its branch to the next test, and each finished branch jumps past
// the rest. With the condition at 10, JumpIfFalse at 11, a body at 12 and 13 and the closing Jump
// at 14, the skip goes to 15; without an else, the closing Jump goes there too.
void Compiler::CompileIf(const Stmt& stmt) {
    std::vector<std::size_t> ends;
    for (const Branch& branch : stmt.branches) {
        CompileCondition(branch.condition);
        std::size_t skip = Emit(Op::JumpIfFalse, 0, 0, 0, branch.span);
        CompileBlock(branch.body);
        // Every branch ends with its jump, the last one too, even when it only
        // reaches the next statement: the code of a "se" does not depend on
        // whether a "senao" follows.
        ends.push_back(Emit(Op::Jump, 0, 0, 0, branch.span));
        Patch(skip, Here());
    }
    if (stmt.hasElse) CompileBlock(stmt.elseBody);
    for (std::size_t end : ends) Patch(end, Here());
}

// With the condition at 5, JumpIfFalse at 6 and a body at 7 and 8, the Jump back to 5 sits at 9. A
// "continue" goes to 9 and so tests the condition again; a "break" and a false condition go to 10.
void Compiler::CompileWhile(const Stmt& stmt) {
    std::size_t head = Here();
    CompileCondition(stmt.value);
    std::size_t exit = Emit(Op::JumpIfFalse, 0, 0, 0, stmt.span);
    loops.emplace_back();
    CompileBlock(stmt.body);
    for (std::size_t jump : loops.back().continues) Patch(jump, Here());
    Emit(Op::Jump, 0, 0, static_cast<std::uint32_t>(head), stmt.span);
    Patch(exit, Here());
    for (std::size_t jump : loops.back().breaks) Patch(jump, Here());
    // The entry is removed only after both of its lists are patched. Inner loops have removed
    // theirs by then, so back() is this loop's own entry.
    loops.pop_back();
}

// Evaluates start, end and step once, in that order, into three slots, then tests, runs the body
// and adds the step. The outer scope holds the slots, so they outlive each turn of the body and
// are freed together at the end.
void Compiler::CompileFor(const Stmt& stmt) {
    Span span = stmt.span;
    auto slot = [](std::int32_t s) { return static_cast<std::uint32_t>(s); };
    PushScope();
    std::int32_t from = CompileExpr(stmt.from);
    if (from != 0 && from != 2) {
        Error(ExprAt(stmt.from).span,
              "o laco \"para\" conta com inteiros, e este comeco e " + program.types.Name(from),
              "");
    }
    // Declared after the start is compiled, so the start cannot refer to the loop variable, while
    // the end and the step can and then read the start value. It is marked not writable, which
    // does not stop the loop's own StoreLocal.
    std::int32_t variable = NewLocal(stmt.name, 2, false);
    Emit(Op::StoreLocal, 0, 0, slot(variable), span);
    std::int32_t to = CompileExpr(stmt.to);
    if (to != 0 && to != 2) {
        Error(ExprAt(stmt.to).span,
              "o laco \"para\" conta com inteiros, e este fim e " + program.types.Name(to), "");
    }
    std::int32_t end = HiddenLocal(2);
    Emit(Op::StoreLocal, 0, 0, slot(end), span);
    // The step is tested for zero and for its direction even when it is
    // written as a literal or left out, so every "para" runs the same code.
    if (stmt.step < 0) {
        EmitInt(1, span);
    } else {
        std::int32_t stepType = CompileExpr(stmt.step);
        if (stepType != 0 && stepType != 2) {
            Error(ExprAt(stmt.step).span,
                  "o passo de um laco e um inteiro, e este e " + program.types.Name(stepType), "");
        }
    }
    std::int32_t step = HiddenLocal(2);
    Emit(Op::StoreLocal, 0, 0, slot(step), span);
    Emit(Op::LoadLocal, 0, 0, slot(step), span);
    EmitInt(0, span);
    Emit(Op::Compare, 1, 0, 0, span);
    // A nonzero step jumps over the Raise. The test sits before the head, so it runs once per loop
    // and not on every turn.
    std::size_t nonZero = Emit(Op::JumpIfTrue, 0, 0, 0, span);
    Emit(Op::Raise, 0, 0, TextIndex("o passo de um laco \"para\" nao pode ser zero"), span);
    std::size_t head = Here();
    Patch(nonZero, head);
    Emit(Op::LoadLocal, 0, 0, slot(step), span);
    EmitInt(0, span);
    Emit(Op::Compare, 4, 0, 0, span);
    // The step's sign picks the comparison on each turn: a step of 2 uses the first test and a
    // step of -1 the second. Both leave one logical value for the shared JumpIfFalse below, so the
    // two paths meet with the same stack.
    std::size_t down = Emit(Op::JumpIfFalse, 0, 0, 0, span);
    Emit(Op::LoadLocal, 0, 0, slot(variable), span);
    Emit(Op::LoadLocal, 0, 0, slot(end), span);
    Emit(Op::Compare, 3, 0, 0, span);
    std::size_t test = Emit(Op::Jump, 0, 0, 0, span);
    Patch(down, Here());
    Emit(Op::LoadLocal, 0, 0, slot(variable), span);
    Emit(Op::LoadLocal, 0, 0, slot(end), span);
    Emit(Op::Compare, 5, 0, 0, span);
    Patch(test, Here());
    std::size_t exit = Emit(Op::JumpIfFalse, 0, 0, 0, span);
    loops.emplace_back();
    CompileBlock(stmt.body);
    // A "continue" must land on the increment; jumping to the head would repeat the turn with the
    // same value forever.
    for (std::size_t jump : loops.back().continues) Patch(jump, Here());
    Emit(Op::LoadLocal, 0, 0, slot(variable), span);
    Emit(Op::LoadLocal, 0, 0, slot(step), span);
    Emit(Op::AddInt, 0, 0, 0, span);
    Emit(Op::StoreLocal, 0, 0, slot(variable), span);
    Emit(Op::Jump, 0, 0, static_cast<std::uint32_t>(head), span);
    Patch(exit, Here());
    for (std::size_t jump : loops.back().breaks) Patch(jump, Here());
    loops.pop_back();
    PopScope();
}

// Walks the list by index, using hidden slots for the list, its version and the index, plus one
// for the element. The list expression is compiled before the element variable exists, so it
// cannot refer to it.
void Compiler::CompileForEach(const Stmt& stmt) {
    Span span = stmt.span;
    PushScope();
    std::int32_t type = CompileExpr(stmt.value);
    const TypeInfo& info = program.types.At(type);
    if (type != 0 && info.kind != Kind::Lista) {
        Error(ExprAt(stmt.value).span,
              "\"para cada\" percorre uma lista, e isto e " + program.types.Name(type),
              info.kind == Kind::Dicionario
                  ? "para um dicionario, percorra as \"chaves()\", que ja vem em ordem"
                  : "");
        // The scope is closed by hand on this early exit to keep the slot count right. The body is
        // not compiled, so it adds no messages of its own.
        PopScope();
        return;
    }
    // After a failed list expression the element type is unknown too, and the body is still
    // checked without follow-on type errors.
    std::int32_t element = type == 0 ? 0 : info.element;
    auto slot = [](std::int32_t s) { return static_cast<std::uint32_t>(s); };
    std::int32_t list = HiddenLocal(type);
    // ForEachGuard carries the list slot in its 16-bit operand, where slot 65536 would be cut to 0
    // and name another variable.
    if (list > 0xFFFF) {
        Error(span, "esta funcao tem variaveis demais para um \"para cada\"",
              "divida a funcao em partes menores");
    }
    Emit(Op::StoreLocal, 0, 0, slot(list), span);
    // The version is read once, before the first turn, and its slot is not written again. The
    // guard at the head gets it together with the list.
    std::int32_t version = HiddenLocal(2);
    Emit(Op::LoadLocal, 0, 0, slot(list), span);
    Emit(Op::CallNative, 1, 0, static_cast<std::uint32_t>(Native::ListaVersao), span);
    Emit(Op::StoreLocal, 0, 0, slot(version), span);
    std::int32_t index = HiddenLocal(2);
    EmitInt(0, span);
    Emit(Op::StoreLocal, 0, 0, slot(index), span);
    std::int32_t variable = NewLocal(stmt.name, element, false);

    // The backward jump returns here, so the guard runs on every turn, before the size is read and
    // the element fetched.
    std::size_t head = Emit(Op::ForEachGuard, 0, static_cast<std::uint16_t>(list), slot(version), span);
    Emit(Op::LoadLocal, 0, 0, slot(index), span);
    Emit(Op::LoadLocal, 0, 0, slot(list), span);
    // The size is asked for again on each turn. For a list of three elements the index takes 0, 1
    // and 2, and at 3 the test fails and the loop ends.
    Emit(Op::CallNative, 1, 0, static_cast<std::uint32_t>(Native::TamanhoLista), span);
    Emit(Op::Compare, 2, 0, 0, span);
    std::size_t exit = Emit(Op::JumpIfFalse, 0, 0, 0, span);
    Emit(Op::LoadLocal, 0, 0, slot(list), span);
    Emit(Op::LoadLocal, 0, 0, slot(index), span);
    Emit(Op::ListGet, 0, 0, 0, span);
    Emit(Op::StoreLocal, 0, 0, slot(variable), span);
    loops.emplace_back();
    CompileBlock(stmt.body);
    // As in CompileFor, "continue" goes to the increment, so the index still moves on.
    for (std::size_t jump : loops.back().continues) Patch(jump, Here());
    Emit(Op::LoadLocal, 0, 0, slot(index), span);
    EmitInt(1, span);
    Emit(Op::AddInt, 0, 0, 0, span);
    Emit(Op::StoreLocal, 0, 0, slot(index), span);
    Emit(Op::Jump, 0, 0, static_cast<std::uint32_t>(head), span);
    Patch(exit, Here());
    for (std::size_t jump : loops.back().breaks) Patch(jump, Here());
    loops.pop_back();
    PopScope();
}

// Stores the subject once and compares it with the case values in written order, stopping at the
// first match. Each branch ends with a jump past the whole statement, so control does not fall
// into the next branch.
void Compiler::CompileSwitch(const Stmt& stmt) {
    PushScope();
    std::int32_t subject = CompileExpr(stmt.value);
    std::int32_t holder = HiddenLocal(subject);
    Emit(Op::StoreLocal, 0, 0, static_cast<std::uint32_t>(holder), stmt.span);
    std::vector<std::size_t> ends;
    for (const Branch& branch : stmt.branches) {
        std::vector<std::size_t> matches;
        if (branch.values.empty()) {
            // A branch without values can never match, so a jump leads round it. Its body is still
            // compiled, which keeps its errors reported.
            std::size_t never = Emit(Op::Jump, 0, 0, 0, branch.span);
            CompileBlock(branch.body);
            ends.push_back(Emit(Op::Jump, 0, 0, 0, branch.span));
            Patch(never, Here());
            continue;
        }
        for (std::int32_t value : branch.values) {
            Emit(Op::LoadLocal, 0, 0, static_cast<std::uint32_t>(holder), branch.span);
            std::int32_t got = CompileValue(value, subject);
            if (got != 0 && subject != 0 && got != subject) {
                Error(ExprAt(value).span,
                      "o \"escolha\" compara " + program.types.Name(subject) + ", e este caso e " +
                          program.types.Name(got),
                      "");
            } else if ((got == subject || (got == 0 && subject != 0)) && subject != 0 &&
                       !program.types.Comparable(subject)) {
                Error(ExprAt(value).span,
                      program.types.Name(subject) + " nao se compara com \"==\"", "");
            }
            Emit(Op::Compare, 0, 0, 0, branch.span);
            matches.push_back(Emit(Op::JumpIfTrue, 0, 0, 0, branch.span));
        }
        // Reached when no value matched. A branch with two values has two JumpIfTrue instructions
        // aimed at its body, and this Jump leads to the next branch or the else.
        std::size_t miss = Emit(Op::Jump, 0, 0, 0, branch.span);
        for (std::size_t match : matches) Patch(match, Here());
        CompileBlock(branch.body);
        ends.push_back(Emit(Op::Jump, 0, 0, 0, branch.span));
        Patch(miss, Here());
    }
    if (stmt.hasElse) CompileBlock(stmt.elseBody);
    for (std::size_t end : ends) Patch(end, Here());
    PopScope();
}

// A result of 1 marks a procedure. The value is compiled with the declared result as its expected
// type, and type 0 on either side silences the mismatch message.
void Compiler::CompileReturn(const Stmt& stmt) {
    if (stmt.value >= 0) {
        std::int32_t got = CompileValue(stmt.value, result);
        if (result != 1) {
            if (got != 0 && result != 0 && got != result) {
                Error(ExprAt(stmt.value).span,
                      "esta funcao devolve " + program.types.Name(result) + ", e este valor e " +
                          program.types.Name(got),
                      "");
            }
            Emit(Op::ReturnValue, 0, 0, 0, stmt.span);
            return;
        }
        Error(stmt.span, "um procedimento nao devolve valor",
              "para devolver um valor, declare uma \"funcao\"");
        // Even in the refused case the value is dropped before the plain Return, so the emitted
        // code stays balanced.
        Emit(Op::Pop, 0, 0, 0, stmt.span);
        Emit(Op::Return, 0, 0, 0, stmt.span);
        return;
    }
    if (result != 1) {
        Error(stmt.span,
              "esta funcao devolve " + program.types.Name(result) +
                  ", entao \"retorne\" precisa de um valor",
              "");
    }
    Emit(Op::Return, 0, 0, 0, stmt.span);
}

void Compiler::CompileDeclare(const Stmt& stmt) {
    std::int32_t type = ResolveType(*unit, stmt.type);
    std::string folded = FoldName(stmt.name);
    bool here = false;
    // Only the innermost scope is searched for a duplicate, so a scope must be open here. A local
    // of an outer block may be hidden; a field or a global may not, as the next check shows.
    for (const Local& local : scopes.back()) here = here || local.foldedName == folded;
    if (here) {
        Error(stmt.span, "\"" + stmt.name + "\" ja foi declarada aqui", "");
    } else {
        Place outer = Resolve(stmt.name);
        if (outer.kind == 2 || outer.kind == 3) {
            Error(stmt.span, "\"" + stmt.name + "\" ja existe fora deste bloco",
                  "use outro nome, para nao esconder a de fora");
        }
    }
    if (stmt.value < 0) {
        EmitDefault(type, stmt.span);
    } else {
        std::int32_t got = CompileValue(stmt.value, type);
        CheckAssign(type, got, stmt.value, stmt.name);
    }
    // The local is created after its value is compiled, so the value cannot read the new variable.
    // In an inner block, x declared as x + 1 reads the outer x.
    std::int32_t slot = NewLocal(stmt.name, type, true);
    Emit(Op::StoreLocal, 0, 0, static_cast<std::uint32_t>(slot), stmt.span);
}

// Looks only at the last statement, so a return followed by anything else does not count, and
// neither does a loop. An if or switch counts when it has an else and every branch returns by the
// same rule. Statement indices refer to the current unit, which must be the one that owns the
// body.
bool Compiler::AlwaysReturns(const std::vector<std::int32_t>& statements, int level) const {
    if (statements.empty() || level > 2 * MaxNesting) return false;
    std::int32_t last = statements.back();
    if (last < 0 || static_cast<std::size_t>(last) >= unit->stmts.size()) return false;
    const Stmt& stmt = unit->stmts[static_cast<std::size_t>(last)];
    if (stmt.kind == StmtKind::Return) return true;
    if ((stmt.kind != StmtKind::If && stmt.kind != StmtKind::Switch) || !stmt.hasElse) {
        return false;
    }
    if (!AlwaysReturns(stmt.elseBody, level + 1)) return false;
    for (const Branch& branch : stmt.branches) {
        if (!AlwaysReturns(branch.body, level + 1)) return false;
    }
    return true;
}

}  // namespace quorin::core::script
