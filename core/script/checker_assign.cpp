// Assignments and the rules that decide whether a place may be written in
// the function being compiled.

#include "core/script/compiler_internal.h"

namespace quorin::core::script {

// Compiles assignment statements and refuses writes to places the current function may not change.
// CompileAssign goes by the shape of the target: a name, a field or an index. A vector component
// goes on to CompileComponentAssign, which reads the old vector, sets one part and writes the
// whole back. Plain names pass through CheckWrite, fields and elements through
// CheckContainerWrite, which looks for the name at the root. Whatever happens to the target, the
// right-hand side is still compiled so that its own problems are reported. CheckAssign only
// compares types and reports; it emits no conversion, and type 0 on either side keeps it silent.
void Compiler::CheckAssign(std::int32_t target, std::int32_t value, std::int32_t valueExpr,
                           const std::string& name) {
    if (target == 0 || value == 0 || target == value) return;
    Kind a = program.types.At(target).kind;
    Kind b = program.types.At(value).kind;
    bool numbers =
        (a == Kind::Real && b == Kind::Inteiro) || (a == Kind::Inteiro && b == Kind::Real);
    Error(ExprAt(valueExpr).span,
          "\"" + name + "\" e " + program.types.Name(target) + " e o valor e " +
              program.types.Name(value),
          numbers ? "nao ha conversao automatica; escreva real(...) ou inteiro(...)" : "");
}

// Reports the refusal itself, so a caller that gets false has only to stop emitting the store. A
// kind outside 1 to 3 falls through to true without a message, which is why the callers here sort
// out kind 0, an undeclared name, before asking.
bool Compiler::CheckWrite(const Place& place, Span span, const std::string& name) {
    if (place.kind == 1) {
        if (place.writable) return true;
        Error(span, "\"" + name + "\" e a variavel do laco e nao pode ser mudada aqui", "");
        return false;
    }
    if ((place.kind == 2 || place.kind == 3) && place.writable) {
        // Tested ahead of the category mask, so a pure function is refused even where the mask
        // would have allowed the write.
        if (permits.pure) {
            Error(span,
                  "\"" + name +
                      "\" nao pode ser mudada aqui: esta funcao e uma regra de relevo ou "
                      "de chao",
                  "");
            return false;
        }
        // One bit for each category: category 2 tests 1u << 2, which is 4. A mask of 6 would
        // therefore admit categories 1 and 2 and refuse category 4. The switch below only picks
        // the hint; a category without a case is still refused, with an empty hint.
        if ((permits.writable & (1u << place.category)) != 0) return true;
        const char* hint = "";
        switch (place.category) {
            case 1:
                hint =
                    "o bloco \"estado\" decide os ticks seguintes, entao so \"a cada tick\" e "
                    "\"ao reiniciar mapa\" escrevem nele";
                break;
            case 2:
                hint =
                    "o bloco \"visual\" e apresentacao: escreva nele em \"a cada quadro\", \"ao "
                    "desenhar\" ou \"ao carregar mapa\"";
                break;
            case 4:
                hint = "o que deriva do mapa e refeito em \"ao carregar mapa\"";
                break;
            default:
                break;
        }
        Error(span,
              "\"" + name + "\" e do bloco \"" +
                  CategoryName(static_cast<GlobalCategory>(place.category)) +
                  "\" e nao pode ser mudada aqui",
              hint);
        return false;
    }
    // The branch above returns on every path, so kinds 2 and 3 get this far only when the place is
    // not writable at all.
    if (place.kind == 2) {
        Error(span, "\"" + name + "\" e um parametro do comportamento e vale a partida inteira",
              "quem o define e o manifesto do asset; para um valor que muda, declare no bloco "
              "\"estado\"");
        return false;
    }
    if (place.kind == 3) {
        Error(span, "\"" + name + "\" e uma constante e nao pode ser mudada", "");
        return false;
    }
    return true;
}

// Follows the left side of fields and indexes down to a name and checks that name. For a.b[2] = v
// the caller passes a.b; the loop steps from the field to a, finds a name and asks CheckWrite
// about it. A chain that ends in something else, such as a call result, has no name to check and
// passes without a message.
void Compiler::CheckContainerWrite(std::int32_t expr) {
    // The bound makes the walk end even if the left links were to form a cycle; running out of
    // steps reports nothing.
    for (int guard = 0; guard <= 4 * MaxNesting; ++guard) {
        if (expr < 0 || static_cast<std::size_t>(expr) >= unit->exprs.size()) return;
        const Expr& e = ExprAt(expr);
        if (e.kind == ExprKind::Index || e.kind == ExprKind::Field) {
            expr = e.left;
            continue;
        }
        if (e.kind != ExprKind::Name) return;
        Place place = Resolve(e.text);
        // The answer is dropped on purpose: the error is already recorded, and the caller goes on
        // compiling so that later problems show up as well. Locals are not checked, since this is
        // a write inside what they hold and not to the variable.
        if (place.kind == 2 || place.kind == 3) CheckWrite(place, e.span, e.text);
        return;
    }
}

// Each path leaves the place's owner below the old vector, or no owner for a local or global, then
// the new real, so VecSet finds the vector and the value on top and the closing store finds what
// it needs.
void Compiler::CompileComponentAssign(const Stmt& stmt, const Expr& object, int component) {
    // The new value always wants a real; its problems are reported whatever
    // happens to the place.
    auto value = [&]() {
        std::int32_t got = CompileValue(stmt.value, 3);
        // Type 0 adds no second message, and an integer gets the hint about writing a real.
        if (got != 0 && got != 3) {
            Error(ExprAt(stmt.value).span,
                  "o componente de um vetor e um real, e o valor e " + program.types.Name(got),
                  got == 2 ? "escreva real(...) ou ponha um ponto no numero" : "");
        }
    };
    auto a = static_cast<std::uint8_t>(component);
    Span span = stmt.span;
    if (object.kind == ExprKind::Name) {
        Place place = Resolve(object.text);
        if (place.kind == 0) {
            Error(object.span, "\"" + object.text + "\" nao foi declarada", "");
            value();
            return;
        }
        if (!CheckWrite(place, object.span, object.text)) {
            value();
            return;
        }
        auto c = static_cast<std::uint32_t>(place.index);
        if (place.kind == 1) {
            Emit(Op::LoadLocal, 0, 0, c, span);
            value();
            Emit(Op::VecSet, a, 0, 0, span);
            Emit(Op::StoreLocal, 0, 0, c, span);
        } else if (place.kind == 2) {
            // Slot 0 holds the object whose field this is. It is duplicated because FieldGet uses
            // up one reference and the closing FieldSet needs the other.
            Emit(Op::LoadLocal, 0, 0, 0, span);
            Emit(Op::Dup, 0, 0, 0, span);
            Emit(Op::FieldGet, 0, 0, c, span);
            value();
            Emit(Op::VecSet, a, 0, 0, span);
            Emit(Op::FieldSet, 0, 0, c, span);
        } else {
            Emit(Op::LoadGlobal, 0, 0, c, span);
            value();
            Emit(Op::VecSet, a, 0, 0, span);
            Emit(Op::StoreGlobal, 0, 0, c, span);
        }
        return;
    }
    if (object.kind == ExprKind::Field) {
        std::int32_t recordType = PeekType(object.left);
        const TypeInfo& info = program.types.At(recordType);
        // The declaration index is checked against the table before it is used; a record type that
        // fails this drops to the general error at the end.
        if (info.kind == Kind::Record && info.decl >= 0 &&
            static_cast<std::size_t>(info.decl) < program.records.size()) {
            CheckContainerWrite(object.left);
            const RecordInfo& record = program.records[static_cast<std::size_t>(info.decl)];
            std::int32_t field = RecordField(record, FoldName(object.text));
            if (field < 0) {
                Error(object.span,
                      "\"" + record.name + "\" nao tem um campo chamado \"" + object.text + "\"",
                      "");
                value();
                return;
            }
            CompileExpr(object.left);
            Emit(Op::Dup, 0, 0, 0, span);
            Emit(Op::FieldGet, 0, 0, static_cast<std::uint32_t>(field), span);
            value();
            Emit(Op::VecSet, a, 0, 0, span);
            Emit(Op::FieldSet, 0, 0, static_cast<std::uint32_t>(field), span);
            return;
        }
    }
    if (object.kind == ExprKind::Index) {
        std::int32_t containerType = PeekType(object.left);
        Kind kind = program.types.At(containerType).kind;
        if (kind == Kind::Lista || kind == Kind::Dicionario) {
            CheckContainerWrite(object.left);
            CompileExpr(object.left);
            CompileExpr(object.right);
            // Copies the container and the key together, so the read takes one pair and the write
            // the other. Both expressions are thus compiled once: in l[f()].x = 1.0 the call to f
            // runs a single time.
            Emit(Op::Dup2, 0, 0, 0, span);
            Emit(kind == Kind::Lista ? Op::ListGet : Op::DictGet, 0, 0, 0, span);
            value();
            Emit(Op::VecSet, a, 0, 0, span);
            Emit(kind == Kind::Lista ? Op::ListSet : Op::DictSet, 0, 0, 0, span);
            return;
        }
    }
    Error(object.span, "nao da para mudar um componente aqui", "");
    value();
}

void Compiler::CompileAssign(const Stmt& stmt) {
    Span span = stmt.span;
    if (stmt.target < 0 || static_cast<std::size_t>(stmt.target) >= unit->exprs.size()) {
        CompileExpr(stmt.value);
        return;
    }
    const Expr& target = ExprAt(stmt.target);
    if (target.kind == ExprKind::Name) {
        Place place = Resolve(target.text);
        if (place.kind == 0) {
            Error(target.span, "\"" + target.text + "\" nao foi declarada",
                  "para declarar, escreva \"" + target.text + ": tipo = valor\"");
            CompileExpr(stmt.value);
            return;
        }
        if (!CheckWrite(place, target.span, target.text)) {
            CompileExpr(stmt.value);
            return;
        }
        // FieldSet needs the object under the value, so it has to be pushed before the right-hand
        // side is compiled.
        if (place.kind == 2) Emit(Op::LoadLocal, 0, 0, 0, span);
        std::int32_t got = CompileValue(stmt.value, place.type);
        CheckAssign(place.type, got, stmt.value, target.text);
        auto c = static_cast<std::uint32_t>(place.index);
        Emit(place.kind == 1   ? Op::StoreLocal
             : place.kind == 2 ? Op::FieldSet
                               : Op::StoreGlobal,
             0, 0, c, span);
        return;
    }
    if (target.kind == ExprKind::Field) {
        std::int32_t objectType = PeekType(target.left);
        const TypeInfo& info = program.types.At(objectType);
        std::string folded = FoldName(target.text);
        int component = VectorComponent(info.kind, folded);
        // Comes before the record test, and the whole statement is handed over with nothing
        // emitted for it yet, because the component path must load the vector's owner in its own
        // order.
        if (component >= 0) {
            CompileComponentAssign(stmt, ExprAt(target.left), component);
            return;
        }
        if (info.kind == Kind::Record && info.decl >= 0 &&
            static_cast<std::size_t>(info.decl) < program.records.size()) {
            CheckContainerWrite(target.left);
            CompileExpr(target.left);
            const RecordInfo& record = program.records[static_cast<std::size_t>(info.decl)];
            std::int32_t field = RecordField(record, folded);
            if (field < 0) {
                Error(target.span,
                      "\"" + record.name + "\" nao tem um campo chamado \"" + target.text + "\"",
                      "");
                CompileExpr(stmt.value);
                return;
            }
            std::int32_t fieldType = record.fieldTypes[static_cast<std::size_t>(field)];
            std::int32_t got = CompileValue(stmt.value, fieldType);
            CheckAssign(fieldType, got, stmt.value, target.text);
            Emit(Op::FieldSet, 0, 0, static_cast<std::uint32_t>(field), span);
            return;
        }
        std::int32_t compiled = CompileExpr(target.left);
        if (compiled != 0) {
            Error(target.span, program.types.Name(compiled) + " nao tem campos para mudar", "");
        }
        CompileExpr(stmt.value);
        return;
    }
    if (target.kind == ExprKind::Index) {
        std::int32_t containerType = PeekType(target.left);
        const TypeInfo& info = program.types.At(containerType);
        if (info.kind == Kind::Lista || info.kind == Kind::Dicionario) {
            // Copied out now, so nothing below reads info again once further expressions have been
            // compiled.
            bool list = info.kind == Kind::Lista;
            std::int32_t element = info.element;
            std::int32_t key = info.key;
            CheckContainerWrite(target.left);
            CompileExpr(target.left);
            std::int32_t index = CompileExpr(target.right);
            // A list wants type 2 as its index, a dictionary its own key type. A mismatch is
            // reported but does not stop the compile, so a wrong value in the same statement is
            // reported too.
            if (list && index != 0 && index != 2) {
                Error(ExprAt(target.right).span,
                      "o indice de uma lista e um inteiro, e este e " + program.types.Name(index),
                      "");
            } else if (!list && index != 0 && index != key) {
                Error(ExprAt(target.right).span,
                      "a chave deste dicionario e " + program.types.Name(key) + ", e esta e " +
                          program.types.Name(index),
                      "");
            }
            std::int32_t got = CompileValue(stmt.value, element);
            CheckAssign(element, got, stmt.value, "este lugar");
            Emit(list ? Op::ListSet : Op::DictSet, 0, 0, 0, span);
            return;
        }
        // Only type 0 is left without a message here, so a fault in the container is not followed
        // by a second one about indexing.
        std::int32_t compiled = CompileExpr(target.left);
        if (compiled != 0) {
            Error(target.span, program.types.Name(compiled) + " nao aceita indice", "");
        }
        CompileExpr(stmt.value);
        return;
    }
    Error(target.span, "isto nao e um lugar onde se possa gravar", "");
    CompileExpr(stmt.value);
}

}  // namespace quorin::core::script
