// The dot notation: record fields, vector and colour components, fields of
// world handles, world values and name spaces, input readings (entrada, an
// action, a reading) and event readings (eventos, an event, a reading).

#include "core/script/compiler_internal.h"

namespace quorin::core::script {

// A reading id of 0 counts as absent, so a single nonzero id turns the input notation on. When
// this is false, CompileField gives "entrada" no special path and compiles it like any other name.
bool Compiler::HasInput() const {
    if (api == nullptr) return false;
    for (std::uint32_t id : api->inputReadings) {
        if (id != 0) return true;
    }
    return false;
}

// The notation needs at least one declared event, which also means FindEvent has names to list in
// its hint. A script global named "eventos" takes the name over, and its fields then compile as
// ordinary ones.
bool Compiler::EventsReachable() const {
    return !program.events.empty() && globalsByName.count("eventos") == 0;
}

// Recognises "entrada" and "entrada(...)" from the syntax alone, without emitting code or
// reporting errors. The kind of the expression returned tells the caller which form was written: a
// Name stands for player 1, a Call carries the player in its items. A negative or out-of-range
// index gives null.
const Expr* Compiler::InputRoot(std::int32_t index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= unit->exprs.size()) return nullptr;
    const Expr& e = ExprAt(index);
    if (e.kind == ExprKind::Name) return FoldName(e.text) == "entrada" ? &e : nullptr;
    if (e.kind == ExprKind::Call && e.left >= 0) {
        const Expr& callee = ExprAt(e.left);
        if (callee.kind == ExprKind::Name && FoldName(callee.text) == "entrada") return &e;
    }
    return nullptr;
}

// expr holds the reading, inner the action and root the "entrada" part. For "entrada.pular.valor"
// the emitted code pushes the text "pular" and the integer 1, then makes a host call with two
// arguments, and the result type is 3. Returns 0 after an error, as the other field compilers do.
std::int32_t Compiler::CompileInputReading(const Expr& expr, const Expr& inner, const Expr* root) {
    std::string reading = FoldName(expr.text);
    std::int32_t type = 0;
    std::uint32_t id = 0;
    if (reading == "apertado") {
        id = api->inputReadings[0];
        type = 4;
    } else if (reading == "pressionado") {
        id = api->inputReadings[1];
        type = 4;
    } else if (reading == "solto") {
        id = api->inputReadings[2];
        type = 4;
    } else if (reading == "valor") {
        id = api->inputReadings[3];
        type = 3;
    } else {
        Error(expr.span, "uma acao nao tem \"" + expr.text + "\"",
              "as leituras sao apertado, pressionado, solto e valor");
        return 0;
    }
    if (!CheckHooks(api->inputHooks, expr.span, "entrada", false)) return 0;
    std::string action = FoldName(inner.text);
    bool declared = false;
    for (const ActionInfo& info : program.actions)
        declared = declared || FoldName(info.name) == action;
    if (!declared) {
        std::string hint;
        if (program.actions.empty()) {
            hint = "declare com \"acao " + inner.text + " = tecla ...\"";
        } else {
            hint = "as acoes deste script sao ";
            for (std::size_t i = 0; i < program.actions.size(); ++i) {
                if (i > 0) hint += ", ";
                hint += program.actions[i].name;
            }
        }
        Error(inner.span, "este script nao declara a acao \"" + inner.text + "\"", hint);
        return 0;
    }
    // The two arguments go on in a fixed order, action text first and player second, to match the
    // count of 2 in the CallHost below.
    Emit(Op::PushText, 0, 0, TextIndex(inner.text), inner.span);
    if (root->kind == ExprKind::Name) {
        EmitInt(1, root->span);
    } else if (root->items.size() == 1) {
        std::int32_t player = CompileValue(root->items[0], 2);
        if (player != 0 && player != 2) {
            Error(ExprAt(root->items[0]).span,
                  "o jogador e um inteiro, e veio " + program.types.Name(player), "");
            return 0;
        }
        // Type 0 marks an argument that did not compile, so it is passed on without the type
        // message above.
        if (player == 0) return 0;
    } else {
        Error(root->span, "\"entrada(jogador)\" recebe um numero de jogador",
              "o jogador 1 e \"entrada\" sem parenteses");
        return 0;
    }
    Emit(Op::CallHost, 2, 0, id, expr.span);
    return type;
}

// The result points into program.events and stays valid only while that vector is unchanged. An
// unknown name is reported here, with the declared events as a hint, so the caller only has to
// return 0.
const EventInfo* Compiler::FindEvent(const Expr& field) {
    std::string folded = FoldName(field.text);
    for (const EventInfo& event : program.events) {
        if (FoldName(event.name) == folded) return &event;
    }
    std::string names;
    for (std::size_t i = 0; i < program.events.size(); ++i) {
        if (i > 0) names += ", ";
        names += program.events[i].name;
    }
    Error(field.span, "este script nao declara o evento \"" + field.text + "\"",
          "os eventos deste script sao " + names);
    return nullptr;
}

// Readings make no host call; they load globals whose indexes are kept in the EventInfo. With a
// count of 7 and a seen mark of 4, "quantos" gives 3, while "chegou" compares the same two numbers
// and gives type 4.
std::int32_t Compiler::CompileEventReading(const Expr& expr, const Expr& inner) {
    const EventInfo* event = FindEvent(inner);
    if (event == nullptr) return 0;
    std::string name = "eventos." + event->name + "." + expr.text;
    std::string reading = FoldName(expr.text);
    auto global = [](std::int32_t g) { return static_cast<std::uint32_t>(g); };
    if (reading == "chegou" || reading == "quantos") {
        // The mask has one bit per HookKind, as HookPermits builds it. These two readings are
        // allowed in one hook; "valor" below is allowed in that one and two more.
        if (!CheckHooks(1u << 5, expr.span, name, false)) return 0;
        Emit(Op::LoadGlobal, 0, 0, global(event->countGlobal), expr.span);
        Emit(Op::LoadGlobal, 0, 0, global(event->seenGlobal), expr.span);
        if (reading == "chegou") {
            Emit(Op::Compare, 1, 0, 0, expr.span);
            return 4;
        }
        Emit(Op::SubInt, 0, 0, 0, expr.span);
        return 2;
    }
    if (reading == "valor") {
        if (!CheckHooks((1u << 5) | (1u << 6) | (1u << 7), expr.span, name, false)) return 0;
        Emit(Op::LoadGlobal, 0, 0, global(event->valueGlobal), expr.span);
        return event->type;
    }
    Error(expr.span, "um evento nao tem \"" + expr.text + "\"",
          "as leituras sao chegou, quantos e valor");
    return 0;
}

// Returns the type of the field and emits the code that reads it, or returns 0 after an error.
// Apart from name spaces and the input and event forms, the object's value is compiled first and
// the field instruction then works on it.
std::int32_t Compiler::CompileField(const Expr& expr) {
    const Expr& object = ExprAt(expr.left);
    // The three-part input and event forms must be matched before the object is compiled.
    // Otherwise "entrada.pular" would be compiled by itself and rejected before the reading after
    // it was looked at.
    if (HasInput() && object.kind == ExprKind::Field) {
        const Expr* root = InputRoot(object.left);
        if (root != nullptr) return CompileInputReading(expr, object, root);
    }
    if (EventsReachable() && object.kind == ExprKind::Field) {
        const Expr& base = ExprAt(object.left);
        if (base.kind == ExprKind::Name && FoldName(base.text) == "eventos") {
            return CompileEventReading(expr, object);
        }
    }
    std::int32_t type = CompileExpr(expr.left);
    // The object has already failed, so one mistake does not bring a second message about its
    // field.
    if (type == 0) return 0;
    std::string folded = FoldName(expr.text);
    const TypeInfo& info = program.types.At(type);
    const std::string typeName = program.types.Name(type);
    switch (info.kind) {
        case Kind::Space: {
            const std::string space = info.name;
            std::string q = space + "." + folded;
            auto nested = host.spaces.find(q);
            if (nested != host.spaces.end()) {
                // A nested space emits nothing; only its type is handed on, so that the next dot
                // can look up a longer qualified name. A 0 from Space falls through to the host
                // value lookup.
                std::int32_t spaceType = program.types.Space(nested->second, q);
                if (spaceType != 0) return spaceType;
            }
            auto value = host.hostValues.find(q);
            if (value != host.hostValues.end()) {
                // One index selects the hooks, the id and the type, so these three lists must keep
                // the same order.
                auto index = static_cast<std::size_t>(value->second);
                if (!CheckHooks(hostValueHooks[index], expr.span, q, false)) return 0;
                Emit(Op::CallHost, 0, 0, hostValueIds[index], expr.span);
                return host.valueTypes[index];
            }
            if (host.hostFunctions.count(q) != 0) {
                Error(expr.span, "\"" + q + "\" e uma funcao e so aparece numa chamada",
                      "escreva \"" + q + "(...)\"");
            } else if (space == "entrada") {
                Error(expr.span, "falta dizer o que ler da acao \"" + expr.text + "\"",
                      "escreva \"entrada." + expr.text +
                          ".apertado\" (ou pressionado, solto, valor)");
            } else {
                Error(expr.span, "\"" + space + "\" nao tem \"" + expr.text + "\"", ApiHint(space));
            }
            return 0;
        }
        case Kind::Objeto:
        case Kind::Corpo:
        case Kind::Som: {
            // Keys of handleFields start with the number of the kind and a dot, which lets
            // different kinds share a field name. The dot also keeps kind 1 from matching the keys
            // of kind 10.
            std::string prefix = std::to_string(static_cast<int>(info.kind)) + ".";
            auto field = handleFields.find(prefix + folded);
            if (field != handleFields.end()) {
                auto index = static_cast<std::size_t>(field->second);
                if (!CheckHooks(handleFieldHooks[index], expr.span, folded, false)) return 0;
                // The single argument is the handle that CompileExpr left on the stack.
                Emit(Op::CallHost, 1, 0, handleFieldIds[index], expr.span);
                return handleFieldTypes[index];
            }
            std::string hint;
            if (api == nullptr) {
                hint = "um script sem mundo nao alcanca os campos de " + typeName;
            } else {
                std::string list;
                // The map is ordered, so the fields of one kind lie next to each other, and the
                // walk can start at the prefix and stop at the first key without it.
                for (auto it = handleFields.lower_bound(prefix);
                     it != handleFields.end() && it->first.compare(0, prefix.size(), prefix) == 0;
                     ++it) {
                    if (!list.empty()) list += ", ";
                    list += it->first.substr(prefix.size());
                }
                if (!list.empty()) hint = "os campos sao " + list;
            }
            Error(expr.span, typeName + " nao tem um campo chamado \"" + expr.text + "\"", hint);
            return 0;
        }
        case Kind::Vetor2:
        case Kind::Vetor3:
        case Kind::Cor: {
            // A negative component means the name does not belong to this kind. Otherwise the
            // number goes into the instruction itself, and the result is a real whatever the kind.
            int component = VectorComponent(info.kind, folded);
            if (component >= 0) {
                Emit(Op::VecGet, static_cast<std::uint8_t>(component), 0, 0, expr.span);
                return 3;
            }
            Error(expr.span, "\"" + typeName + "\" nao tem um campo chamado \"" + expr.text + "\"",
                  info.kind == Kind::Cor ? "os campos de uma cor sao r, g, b e a"
                                         : "os campos sao x, y e z");
            return 0;
        }
        case Kind::Record: {
            if (info.decl < 0 || static_cast<std::size_t>(info.decl) >= program.records.size()) {
                return 0;
            }
            const RecordInfo& record = program.records[static_cast<std::size_t>(info.decl)];
            // The position in the record is also the operand of FieldGet, so the order of a
            // record's field names and types fixes what compiled code reads.
            std::int32_t field = RecordField(record, folded);
            if (field >= 0) {
                Emit(Op::FieldGet, 0, 0, static_cast<std::uint32_t>(field), expr.span);
                return record.fieldTypes[static_cast<std::size_t>(field)];
            }
            Error(expr.span,
                  "\"" + record.name + "\" nao tem um campo chamado \"" + expr.text + "\"", "");
            return 0;
        }
        case Kind::Lista:
        case Kind::Dicionario:
            Error(expr.span, typeName + " nao tem campos",
                  "para chamar um metodo, escreva os parenteses");
            return 0;
        default:
            Error(expr.span, typeName + " nao tem campos", "");
            return 0;
    }
}

}  // namespace quorin::core::script
