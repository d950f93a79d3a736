// Scopes, local slots and the meaning of a bare name: a local, a field of the
// current behaviour, a global, an enumeration value, PI, an empty handle or a
// name space of the world.

#include "core/script/compiler_internal.h"
#include "core/script/number.h"

namespace quorin::core::script {

// Tracks which locals are alive while a body is compiled, gives each a numbered slot, and turns a
// bare name into load instructions plus a type number. NewLocal and PopScope move one shared slot
// counter up and down, so scopes must be opened and closed in strict pairs. Resolve only looks a
// name up, while CompileName emits code for what it finds and then tries the meanings that have no
// storage. Type 0 means that no type could be given, and callers let it pass without a second
// message.
void Compiler::PushScope() { scopes.emplace_back(); }

// Gives the scope's slots back, so sibling blocks reuse the same numbers. With one local outside
// and two in each of two sibling blocks, both blocks use slots 1 and 2, and mostLocals stays at 3.
void Compiler::PopScope() {
    if (scopes.empty()) return;
    locals -= static_cast<std::int32_t>(scopes.back().size());
    scopes.pop_back();
}

// Does not look for duplicates; CompileDeclare does that before it calls. The peak in mostLocals,
// not the current count, becomes the function's slot total in EndFunction.
std::int32_t Compiler::NewLocal(const std::string& name, std::int32_t type, bool writable) {
    Local local;
    local.foldedName = FoldName(name);
    local.name = name;
    local.type = type;
    local.slot = locals;
    local.writable = writable;
    ++locals;
    if (locals > mostLocals) mostLocals = locals;
    if (scopes.empty()) scopes.emplace_back();
    scopes.back().push_back(std::move(local));
    return locals - 1;
}

// The current slot count is part of the name, so two hidden locals alive at once never share one.
std::int32_t Compiler::HiddenLocal(std::int32_t type) {
    return NewLocal("  oculto" + IntegerToText(locals), type, true);
}

// Searches from the innermost scope outwards, then the behaviour's fields, then the globals, and
// the first match wins. Kind 1 is a local slot, 2 a field index and 3 a global index; a name found
// nowhere returns the untouched default Place.
Compiler::Place Compiler::Resolve(const std::string& name) const {
    std::string folded = FoldName(name);
    Place place;
    for (auto scope = scopes.rbegin(); scope != scopes.rend(); ++scope) {
        for (const Local& local : *scope) {
            if (local.foldedName != folded) continue;
            place.kind = 1;
            place.index = local.slot;
            place.type = local.type;
            place.category = 4;
            place.writable = local.writable;
            return place;
        }
    }
    if (behaviour >= 0) {
        const BehaviourInfo& info = program.behaviours[static_cast<std::size_t>(behaviour)];
        for (std::size_t i = 0; i < info.fieldNames.size(); ++i) {
            if (FoldName(info.fieldNames[i]) != folded) continue;
            place.kind = 2;
            place.index = static_cast<std::int32_t>(i);
            place.type = info.fieldTypes[i];
            place.category = static_cast<std::uint8_t>(info.fieldCategories[i]);
            place.writable = info.fieldCategories[i] != GlobalCategory::Constante;
            return place;
        }
    }
    auto global = globalsByName.find(folded);
    if (global != globalsByName.end()) {
        const GlobalInfo& info = program.globals[static_cast<std::size_t>(global->second)];
        place.kind = 3;
        place.index = global->second;
        place.type = info.type;
        place.category = static_cast<std::uint8_t>(info.category);
        place.writable = info.category != GlobalCategory::Constante;
        return place;
    }
    return place;
}

// A function of the given behaviour wins over a module function of the same name, which is
// registered under -1. The result is an index into functions, or -1.
std::int32_t Compiler::FindFunction(const std::string& folded, std::int32_t behaviourIndex) const {
    auto found = functionsByName.find(folded);
    if (found == functionsByName.end()) return -1;
    for (std::int32_t entry : found->second) {
        if (functions[static_cast<std::size_t>(entry)].behaviour == behaviourIndex) return entry;
    }
    for (std::int32_t entry : found->second) {
        if (functions[static_cast<std::size_t>(entry)].behaviour == -1) return entry;
    }
    return -1;
}

std::int32_t Compiler::CompileName(const Expr& expr) {
    const std::string& name = expr.text;
    Place place = Resolve(name);
    if (place.kind == 1) {
        Emit(Op::LoadLocal, 0, 0, static_cast<std::uint32_t>(place.index), expr.span);
        return place.type;
    }
    if (place.kind == 2 || place.kind == 3) {
        if (permits.pure && place.category != 0) {
            Error(expr.span,
                  "\"" + name +
                      "\" nao pode ser lida aqui: esta funcao e uma regra de relevo ou "
                      "de chao",
                  "ela roda sobre uma copia do terreno, fora do quadro, e so alcanca os "
                  "argumentos e as constantes");
            return 0;
        }
        if (place.kind == 2) {
            // Slot 0 holds the behaviour instance, so a field read loads that first and then picks
            // the field by index.
            Emit(Op::LoadLocal, 0, 0, 0, expr.span);
            Emit(Op::FieldGet, 0, 0, static_cast<std::uint32_t>(place.index), expr.span);
        } else {
            Emit(Op::LoadGlobal, 0, 0, static_cast<std::uint32_t>(place.index), expr.span);
        }
        return place.type;
    }
    std::string folded = FoldName(name);
    auto value = enumValues.find(folded);
    if (value != enumValues.end()) {
        Emit(Op::PushEnum, 0, static_cast<std::uint16_t>(value->second.first),
             static_cast<std::uint32_t>(value->second.second), expr.span);
        const auto index = static_cast<std::size_t>(value->second.first);
        if (index >= program.enums.size()) return 0;
        auto type = types.find(FoldName(program.enums[index].name));
        return type != types.end() ? type->second : 0;
    }
    if (folded == "PI") {
        // The operand carries the bits of a 32-bit float, here about 3.1415927.
        Emit(Op::PushReal, 0, 0, 0x40490fdbu, expr.span);
        return 3;
    }
    if (folded == "nenhum_objeto" || folded == "nenhum_corpo" || folded == "nenhum_som") {
        std::uint8_t kind = folded == "nenhum_objeto" ? 0 : folded == "nenhum_corpo" ? 1 : 2;
        Emit(Op::PushHandle, kind, 0, 0, expr.span);
        return 9 + kind;
    }
    if (FindFunction(folded, behaviour) >= 0) {
        Error(expr.span, "\"" + name + "\" e uma funcao e so aparece numa chamada",
              "escreva \"" + name + "(...)\"");
        return 0;
    }
    auto space = host.spaces.find(folded);
    if (space != host.spaces.end()) {
        // Only the type is returned and nothing is emitted, so no value is on the stack after a
        // name space.
        std::int32_t type = program.types.Space(space->second, folded);
        if (type != 0) return type;
    }
    Error(expr.span, "\"" + name + "\" nao foi declarada", LegacyHint(name));
    return 0;
}

}  // namespace quorin::core::script
