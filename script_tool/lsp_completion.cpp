// Completion: members after "name.", everything else anywhere; the client
// filters and sorts.
#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/script/bytecode.h"
#include "core/script/diagnostics.h"
#include "core/script/natives.h"
#include "core/script/parser.h"
#include "core/script/world_api.h"
#include "script_tool/lsp_server.h"

namespace quorin::script_lsp {
namespace {

using core::Json;

// Offered wherever completion is not after a qualifier, with no regard to whether the grammar
// allows the word at that point.
constexpr const char* Keywords[] = {
    "se",         "senao",     "enquanto",      "para",          "ate",          "passo",
    "escolha",    "caso",      "contrario",     "funcao",        "procedimento", "retorne",
    "pare",       "continue",  "fim",           "entao",         "faca",         "e",
    "ou",         "nao",       "verdadeiro",    "falso",         "nada",         "modulo",
    "importar",   "constante", "estado",        "visual",        "progresso",    "registro",
    "enumeracao", "acao",      "comportamento", "parametro",     "em",           "de",
    "tecla",      "mouse",     "controle",      "eixo_controle", "negativo",     "camera",
    "inteiro",    "real",      "logico",        "texto",         "lista",        "dicionario",
    "objeto",     "corpo",     "som",           "vetor2",        "vetor3",       "cor",
};

// Items unique by label and kind, the first one kept.
class Items {
public:
    // The kinds are the protocol's CompletionItemKind numbers: 3 function, 5 field, 6 variable, 9
    // module, 13 enum, 14 keyword, 20 enum member, 22 struct. The same label may appear once under
    // each kind, so a keyword does not hide a symbol of that name. As the first item wins, callers
    // add the one with the better detail first.
    void Add(const std::string& label, int kind, const std::string& detail) {
        if (label.empty() || !seen_.insert(label + "/" + std::to_string(kind)).second) return;
        Json item = Json::Object();
        item.Set("label", Json::Text(label));
        item.Set("kind", Json::Int(kind));
        if (!detail.empty()) item.Set("detail", Json::Text(detail));
        list_.Add(std::move(item));
    }
    // Moves the list out, so it is meant as the last call on the object.
    Json Take() { return std::move(list_); }

private:
    std::set<std::string> seen_;
    Json list_ = Json::Array();
};

// One nonzero entry is enough; with none, neither "entrada" nor its members are offered.
bool InputAvailable(const core::script::Api& api) {
    return std::any_of(std::begin(api.inputReadings), std::end(api.inputReadings),
                       [](std::uint32_t n) { return n != 0; });
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// The value kinds whose world fields a variable of that type word offers.
std::uint32_t ValueKindOf(const std::string& type) {
    // These numbers are compared with ApiValueField::kind and must stay in step with it. Zero is
    // kept for "no such type", which AddMembers tests before looking for fields.
    static constexpr struct {
        const char* word;
        std::uint32_t kind;
    } Table[] = {{"objeto", 9}, {"corpo", 10}, {"som", 11},
                 {"vetor2", 6}, {"vetor3", 7}, {"cor", 8}};
    for (const auto& row : Table)
        if (type == row.word) return row.kind;
    return 0;
}

// The declared type of a name, from any declaration statement of the file and
// then, overriding those, from the declarations' one-line descriptions.
std::string TypeOfName(const core::script::Unit& unit, const std::vector<Symbol>& symbols,
                       const std::string& name) {
    // Scope is ignored: if two functions declare the same name, the later declaration in the file
    // decides for both. An empty result means that no type was found.
    std::string type;
    for (const core::script::Stmt& st : unit.stmts)
        if (st.kind == core::script::StmtKind::Declare && st.name == name)
            type = TypeText(unit, st.type);
    for (const Symbol& s : symbols) {
        if (s.name != name) continue;
        // The last ": " is the one that counts, so in a detail like "f(a: texto): real" the type
        // is "real" and not that of the parameter.
        const std::size_t colon = s.detail.rfind(": ");
        if (colon != std::string::npos) type = s.detail.substr(colon + 2);
    }
    return type;
}

// Gathers whatever could follow `q`, whether it is a namespace, an input action or a typed
// variable; the sources add to one another, and Items removes the repeats. Only the next segment
// is offered: for q "a", a function "a.b" gives the function "b", while "a.c.d" gives the group
// "c".
void AddMembers(const core::script::Api& api, const core::script::Unit& unit,
                const std::vector<Symbol>& symbols, const std::string& q, Items& items) {
    // The dot is part of the prefix, so "a" does not pick up names from a namespace "ab".
    const std::string p = q + ".";
    for (const core::script::ApiFunction& f : api.functions) {
        const std::string_view name = f.name;
        if (!StartsWith(name, p)) continue;
        const std::string_view rest = name.substr(p.size());
        const std::size_t dot = rest.find('.');
        if (dot == std::string_view::npos) {
            items.Add(std::string(rest), 3, ApiSignature(f));
        } else {
            const std::string group(rest.substr(0, dot));
            items.Add(group, 9, q + "." + group);
        }
    }
    for (const core::script::ApiNamespaceField& f : api.spaceFields) {
        const std::string_view space = f.space;
        // Fields that sit directly in the namespace are listed; a deeper one only shows the next
        // step towards it. For q "a", the space "a.b.c" offers "b".
        if (space == q) {
            items.Add(f.name, 5, std::string(f.name) + ": " + f.type);
        } else if (StartsWith(space, p)) {
            const std::string_view rest = space.substr(p.size());
            items.Add(std::string(rest.substr(0, rest.find('.'))), 9, std::string(space));
        }
    }
    if (InputAvailable(api)) {
        if (q == "entrada") {
            for (const core::script::ActionDecl& a : unit.actions)
                items.Add(a.name, 6, "acao " + a.name);
        }
        // Any qualifier below "entrada" gets these four, without a check that the action is
        // declared.
        if (q.find('.') != std::string::npos && q.substr(0, q.find('.')) == "entrada") {
            items.Add("apertado", 5, "logico");
            items.Add("pressionado", 5, "logico");
            items.Add("solto", 5, "logico");
            items.Add("valor", 5, "real");
        }
    }
    // From here on `q` is taken as a variable name. Its type may be a record of the API, a
    // built-in value type or a record declared in this file, and each of these is tried.
    const std::string type = TypeOfName(unit, symbols, q);
    if (type.empty()) return;
    for (const core::script::ApiRecord& r : api.records) {
        if (type != r.name) continue;
        for (const core::script::ApiParam& f : r.fields)
            items.Add(f.name, 5, std::string(f.name) + ": " + f.type);
    }
    if (const std::uint32_t kind = ValueKindOf(type); kind != 0) {
        for (const core::script::ApiValueField& f : api.valueFields)
            if (f.kind == kind) items.Add(f.name, 5, std::string(f.name) + ": " + f.type);
    }
    for (const core::script::RecordDecl& r : unit.records) {
        if (r.name != type) continue;
        for (const core::script::VarDecl& f : r.fields)
            items.Add(f.name, 5, f.name + ": " + TypeText(unit, f.type));
    }
}

}  // namespace

// Parses the document anew on each request, so the symbols match the text as it stands. The
// diagnostics are dropped because a script is often incomplete while being typed; whatever
// declarations the parser put in `unit` are used.
Json Server::Completion(const std::string& uri, Position position) const {
    const core::script::SourceFile source = FileOf(uri);
    const Word word = WordAt(source.text, OffsetOf(source, position));
    core::script::Diagnostics diagnostics;
    core::script::Unit unit;
    core::script::Parse(source, diagnostics, unit);
    const std::vector<Symbol> symbols = Symbols(unit);
    Items items;
    // After a qualifier only members make sense, so the general list is skipped even when nothing
    // matches. With no API loaded the answer is an empty list.
    if (word.dotted && !word.qualifier.empty()) {
        if (api_ != nullptr) AddMembers(*api_, unit, symbols, word.qualifier, items);
        return items.Take();
    }

    for (const char* keyword : Keywords) items.Add(keyword, 14, "");
    // Symbols of the file come before the natives, so when both have the same name and kind the
    // entry with the detail is the one kept.
    for (const Symbol& s : symbols) items.Add(s.name, s.kind, s.detail);
    for (int n = 0; n < core::script::NativeCount; ++n)
        items.Add(core::script::NativeName(static_cast<core::script::Native>(n)), 3, "");
    // Keywords, symbols and natives do not depend on the API, so completion still offers them
    // without one.
    if (api_ == nullptr) return items.Take();
    // Collects the first segment of each dotted name once: "a.b.c" and "a.d" both give "a". A
    // function without a dot adds no group, while a field's space without one is itself the group.
    std::set<std::string> groups;
    for (const core::script::ApiFunction& f : api_->functions) {
        const std::string name = f.name;
        const std::size_t dot = name.find('.');
        if (dot != std::string::npos) groups.insert(name.substr(0, dot));
    }
    for (const core::script::ApiNamespaceField& f : api_->spaceFields) {
        const std::string space = f.space;
        groups.insert(space.substr(0, space.find('.')));
    }
    for (const std::string& group : groups) items.Add(group, 9, "");
    // If the API already has a group of this name, Items drops this second entry.
    if (InputAvailable(*api_)) items.Add("entrada", 9, "");
    for (const core::script::ApiRecord& r : api_->records)
        items.Add(r.name, 22, std::string("registro ") + r.name);
    for (const core::script::ApiEnum& e : api_->enums) {
        items.Add(e.name, 13, std::string("enumeracao ") + e.name);
        // Values are offered by their bare name, with the enum in the detail. Where two enums
        // share a value name, only the first is listed.
        for (const char* value : e.values) items.Add(value, 20, std::string(e.name) + "." + value);
    }
    return items.Take();
}

}  // namespace quorin::script_lsp
