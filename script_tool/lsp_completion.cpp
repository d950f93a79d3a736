#include <algorithm>
#include <set>
#include <string>

#include "core/script/bytecode.h"
#include "core/script/natives.h"
#include "core/script/world_api.h"
#include "script_tool/lsp_server.h"

namespace quorin::script_lsp {
namespace {

using core::Json;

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

bool WordByte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c >= 0x80;
}

// Items unique by label and kind, the first one kept.
class Items {
public:
    void Add(const std::string& label, int kind, const std::string& detail) {
        if (label.empty() || !seen_.insert(label + "/" + std::to_string(kind)).second) return;
        Json item = Json::Object();
        item.Set("label", Json::Text(label));
        item.Set("kind", Json::Int(kind));
        if (!detail.empty()) item.Set("detail", Json::Text(detail));
        list_.Add(std::move(item));
    }
    Json Take() { return std::move(list_); }

private:
    std::set<std::string> seen_;
    Json list_ = Json::Array();
};

}  // namespace

Json Server::Completion(const std::string& uri, Position position) const {
    const core::script::SourceFile source = FileOf(uri);
    const std::string& text = source.text;
    std::uint32_t at = OffsetOf(source, position);
    while (at > 0 && WordByte(static_cast<unsigned char>(text[at - 1]))) --at;
    const bool member =
        at > 1 && text[at - 1] == '.' && WordByte(static_cast<unsigned char>(text[at - 2]));
    Items items;
    // Members of a qualifier need the symbol index and the world signatures,
    // which this build does not have: nothing is offered there yet.
    if (member) return items.Take();

    for (const char* keyword : Keywords) items.Add(keyword, 14, "");
    for (int n = 0; n < core::script::NativeCount; ++n)
        items.Add(core::script::NativeName(static_cast<core::script::Native>(n)), 3, "");
    if (api_ == nullptr) return items.Take();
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
    const bool input = std::any_of(std::begin(api_->inputReadings), std::end(api_->inputReadings),
                                   [](std::uint32_t n) { return n != 0; });
    if (input) items.Add("entrada", 9, "");
    for (const core::script::ApiRecord& r : api_->records)
        items.Add(r.name, 22, std::string("registro ") + r.name);
    for (const core::script::ApiEnum& e : api_->enums) {
        items.Add(e.name, 13, std::string("enumeracao ") + e.name);
        for (const char* value : e.values) items.Add(value, 20, std::string(e.name) + "." + value);
    }
    return items.Take();
}

}  // namespace quorin::script_lsp
