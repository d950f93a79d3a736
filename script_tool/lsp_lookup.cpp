// Definition and hover: the name under the cursor matched by its exact text
// against flat lists (no scopes), the first match winning.
#include <set>
#include <string>

#include "core/script/diagnostics.h"
#include "core/script/parser.h"
#include "script_tool/lsp_server.h"

namespace quorin::script_lsp {

using core::Json;
using core::script::SourceFile;

namespace {

// Parse problems are not this request's business: a broken file still yields
// the declarations the parser got through.
std::vector<Symbol> SymbolsOf(SourceFile file) {
    core::script::Diagnostics diagnostics;
    core::script::Unit unit;
    core::script::Parse(std::move(file), diagnostics, unit);
    return Symbols(unit);
}

const Symbol* Find(const std::vector<Symbol>& symbols, const std::string& name) {
    for (const Symbol& s : symbols)
        if (s.name == name) return &s;
    return nullptr;
}

Json Location(const std::string& uri, const SourceFile& file, core::script::Span span) {
    Json out = Json::Object();
    out.Set("uri", Json::Text(uri));
    out.Set("range", RangeOf(file, span));
    return out;
}

std::string WorldText(const core::script::Api& api, const std::string& full,
                      const std::string& word) {
    std::string text;
    for (const core::script::ApiFunction& f : api.functions)
        if (full == f.name) text = ApiSignature(f);  // the last one wins
    if (!text.empty()) return text;
    for (const core::script::ApiNamespaceField& f : api.spaceFields) {
        const std::string name = std::string(f.space) + "." + f.name;
        if (name == full) return name + ": " + f.type;
    }
    for (const core::script::ApiRecord& r : api.records)
        if (word == r.name) return std::string("registro ") + r.name;
    for (const core::script::ApiEnum& e : api.enums) {
        if (word == e.name) return std::string("enumeracao ") + e.name;
        for (const char* value : e.values)
            if (word == value) return std::string(e.name) + "." + value;
    }
    return {};
}

}  // namespace

Json Server::Definition(const std::string& uri, Position position) const {
    const SourceFile source = FileOf(uri);
    const Word word = WordAt(source.text, OffsetOf(source, position));
    if (word.word.empty()) return Json();

    core::script::Diagnostics diagnostics;
    core::script::Unit unit;
    core::script::Parse(source, diagnostics, unit);
    const std::vector<Symbol> symbols = Symbols(unit);
    if (const Symbol* s = Find(symbols, word.word)) return Location(uri, source, s->span);

    const std::string folder = FolderOf(source.name);
    std::set<std::string> searched;
    for (const std::string& name : unit.imports) {
        // Same rule as the build: a module name never leaves the folder.
        if (!SafeModuleName(name)) continue;
        // A module imported again holds nothing new, and reading it once per
        // line would let a file of repeated imports stall the server.
        if (!searched.insert(name).second) continue;
        const std::string path = folder + name + ".qsl";
        std::string text;
        if (!ModuleText(path, text)) continue;
        const SourceFile module(path, std::move(text));
        const std::vector<Symbol> declared = SymbolsOf(module);
        if (const Symbol* s = Find(declared, word.word))
            return Location(UriFromPath(path), module, s->span);
    }
    return Json();
}

Json Server::Hover(const std::string& uri, Position position) const {
    const SourceFile source = FileOf(uri);
    const Word word = WordAt(source.text, OffsetOf(source, position));
    if (word.word.empty()) return Json();
    const std::string full = word.qualifier.empty() ? word.word : word.qualifier + "." + word.word;

    std::string text;
    if (api_ != nullptr) text = WorldText(*api_, full, word.word);
    if (text.empty()) {
        const std::vector<Symbol> symbols = SymbolsOf(source);
        if (const Symbol* s = Find(symbols, word.word)) text = s->detail;
    }
    if (text.empty()) return Json();
    Json contents = Json::Object();
    contents.Set("kind", Json::Text("plaintext"));
    contents.Set("value", Json::Text(std::move(text)));
    Json out = Json::Object();
    out.Set("contents", std::move(contents));
    out.Set("range", RangeOf(source, {word.start, word.end}));
    return out;
}

}  // namespace quorin::script_lsp
