/*
 * Turns a parsed unit into a flat list of named symbols, and finds the word and dotted qualifier
 * at a byte offset. Symbols walks the unit and hands each section to Collect, which spells types
 * through TypeText and writes one line of detail per declaration. The order of the list matters
 * because lookups take the first match. ApiSignature spells world functions in a similar style,
 * and RangeOf turns byte spans into editor positions. No state is shared between calls.
 */
#include "script_tool/lsp_symbols.h"

#include "core/script/lexer.h"
#include "script_tool/lsp_transport.h"

namespace quorin::script_lsp {

using core::Json;
using core::script::Section;
using core::script::Unit;
using core::script::VarDecl;

namespace {

// Bytes from 0x80 up belong to multi-byte UTF-8 characters. Counting them as word bytes keeps a
// name such as "ação" whole, without decoding it.
bool WordByte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c >= 0x80;
}

Json PositionJson(Position p) {
    Json out = Json::Object();
    out.Set("line", Json::Int(p.line));
    out.Set("character", Json::Int(p.character));
    return out;
}

// Children of a type node always come before it, so following only lower
// indices can neither loop nor leave the table.
std::string TypeTextBelow(const Unit& unit, std::int32_t type, std::int32_t limit) {
    // The callers below pass the node's own index as the next limit, so each step must go strictly
    // down. A negative, equal or higher index ends the text with "".
    if (type < 0 || type >= limit) return {};
    const core::script::TypeRef& ref = unit.types[static_cast<std::size_t>(type)];
    switch (ref.kind) {
        case core::script::Tok::Lista:
            return "lista de " + TypeTextBelow(unit, ref.first, type);
        case core::script::Tok::Dicionario:
            // The node keeps the type after "para" in `first` and the one after "de" in `second`,
            // so they are written in reverse.
            return "dicionario de " + TypeTextBelow(unit, ref.second, type) + " para " +
                   TypeTextBelow(unit, ref.first, type);
        case core::script::Tok::Name:
            return ref.name;
        case core::script::Tok::EndOfFile:
            return {};  // the parser found no type here
        default:
            break;
    }
    std::string text = core::script::Describe(ref.kind);
    // Describe may wrap the word in double quotes, as suits an error message; they are taken off
    // so the type reads as in a script. The size test keeps a lone quote from counting as both
    // ends.
    if (text.size() > 1 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
    return text;
}

// `lead` goes in front of the name, so a lead of "estado " and a variable x give "estado x: "
// followed by the type.
void AddList(const Unit& unit, const std::vector<VarDecl>& list, const std::string& lead,
             std::vector<Symbol>& out) {
    for (const VarDecl& v : list)
        out.push_back(
            {v.name, lead + v.name + ": " + TypeText(unit, v.type), KindVariable, v.span});
}

}  // namespace

// Starts with the table size as the limit, so any valid index is accepted for the outermost type.
std::string TypeText(const Unit& unit, std::int32_t type) {
    return TypeTextBelow(unit, type, static_cast<std::int32_t>(unit.types.size()));
}

void Collect(const Unit& unit, const Section& section, const std::string& prefix,
             std::vector<Symbol>& out) {
    AddList(unit, section.constants, prefix + "constante ", out);
    AddList(unit, section.state, prefix + "estado ", out);
    AddList(unit, section.visual, prefix + "visual ", out);
    AddList(unit, section.progress, prefix + "progresso ", out);
    // Plain variables get no keyword, only the prefix.
    AddList(unit, section.variables, prefix, out);
    AddList(unit, section.params, prefix + "parametro ", out);
    for (const std::int32_t index : section.functions) {
        // An index outside the function table is passed over, which keeps the rest of the section
        // usable.
        if (index < 0 || static_cast<std::size_t>(index) >= unit.functions.size()) continue;
        const core::script::FunctionDecl& f = unit.functions[static_cast<std::size_t>(index)];
        std::string detail = prefix + (f.isProcedure ? "procedimento " : "funcao ") + f.name + "(";
        for (std::size_t i = 0; i < f.params.size(); ++i) {
            if (i > 0) detail += ", ";
            detail += f.params[i].name + ": " + TypeText(unit, f.params[i].type);
        }
        detail += ")";
        // Procedures have no result, so their line ends at the parenthesis.
        if (!f.isProcedure) detail += ": " + TypeText(unit, f.result);
        out.push_back({f.name, std::move(detail), KindFunction, f.span});
    }
}

// Module declarations come first, then the contents of behaviours, records, enums, actions and
// lastly the behaviours' names. When a module variable and a behaviour share a name, a lookup
// therefore lands on the variable.
std::vector<Symbol> Symbols(const Unit& unit) {
    std::vector<Symbol> out;
    Collect(unit, unit.module, "", out);
    for (const Section& b : unit.behaviours)
        Collect(unit, b, "comportamento " + b.name + ": ", out);
    for (const core::script::RecordDecl& r : unit.records)
        out.push_back({r.name, "registro " + r.name, KindStruct, r.span});
    for (const core::script::EnumDecl& e : unit.enums) {
        out.push_back({e.name, "enumeracao " + e.name, KindEnum, e.span});
        for (std::size_t i = 0; i < e.members.size(); ++i) {
            // Should an enum have fewer spans than members, the remaining members point at the
            // enum itself instead of reading past the end.
            const core::script::Span span = i < e.memberSpans.size() ? e.memberSpans[i] : e.span;
            out.push_back({e.members[i], e.name + "." + e.members[i], KindEnumMember, span});
        }
    }
    for (const core::script::ActionDecl& a : unit.actions)
        out.push_back({a.name, "acao " + a.name, KindVariable, a.span});
    // A second pass over the behaviours, kept apart from the first so that their names follow
    // everything declared inside them. The span is that of the keyword.
    for (const Section& b : unit.behaviours)
        out.push_back({b.name, "comportamento " + b.name, KindStruct, b.keywordSpan});
    return out;
}

// Grows from the offset in both directions, so a cursor just after a name still finds it. For
// "a.b.c" at offset 5 the word is "c", from 4 to 5. Between two non-word bytes the word is empty,
// with start equal to end.
Word WordAt(std::string_view text, std::uint32_t offset) {
    if (offset > text.size()) offset = static_cast<std::uint32_t>(text.size());
    std::uint32_t start = offset;
    while (start > 0 && WordByte(static_cast<unsigned char>(text[start - 1]))) --start;
    std::uint32_t end = offset;
    while (end < text.size() && WordByte(static_cast<unsigned char>(text[end]))) ++end;
    Word word;
    word.word = std::string(text.substr(start, end - start));
    word.start = start;
    // In "a.b.c" the word starts at 4, so the qualifier ends at 3, before the last dot.
    word.end = end;
    // The qualifier is one stretch of the text ("a.b" before ".c"), taken once
    // at the end: building it name by name would copy it again for every dot.
    const std::uint32_t qualifierEnd = start > 0 ? start - 1 : 0;
    bool named = false;
    // Each turn steps over one dot and the name before it: in "a.b.c" start goes from 4 to 2 to 0,
    // giving "a.b".
    while (start > 0 && text[start - 1] == '.') {
        word.dotted = true;
        const std::uint32_t dot = start - 1;
        std::uint32_t s = dot;
        while (s > 0 && WordByte(static_cast<unsigned char>(text[s - 1]))) --s;
        // A dot with no name before it, as in "f().c", stops the walk. `dotted` is already set, so
        // the word is known to follow a dot even though the qualifier stays empty.
        if (s == dot) break;
        named = true;
        start = s;
    }
    if (named) word.qualifier = std::string(text.substr(start, qualifierEnd - start));
    return word;
}

std::string ApiSignature(const core::script::ApiFunction& function) {
    std::string text = std::string(function.name) + "(";
    for (std::size_t i = 0; i < function.params.size(); ++i) {
        const core::script::ApiParam& p = function.params[i];
        if (i > 0) text += ", ";
        text += std::string(p.name) + ": " + p.type;
        // Null and "" both mean no default, so no " = " is written; the result below follows the
        // same rule.
        if (p.defaultText != nullptr && *p.defaultText != '\0')
            text += std::string(" = ") + p.defaultText;
    }
    text += ")";
    if (function.result != nullptr && *function.result != '\0')
        text += std::string(": ") + function.result;
    return text;
}

Json RangeOf(const core::script::SourceFile& source, core::script::Span span) {
    Json range = Json::Object();
    range.Set("start", PositionJson(PositionOf(source, span.begin)));
    range.Set("end", PositionJson(PositionOf(source, span.end)));
    return range;
}

}  // namespace quorin::script_lsp
