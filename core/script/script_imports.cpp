// Gathering the units of one program: parsing each file once and following
// imports depth first, with cycles refused.

#include <algorithm>

#include "core/script/parser.h"
#include "core/script/script.h"

namespace quorin::core::script {

namespace {

// State shared by the whole recursion. `units` grows in parse order, with the main file at index 0
// and each importer ahead of the files first reached through it.
class Resolver {
public:
    Resolver(const ImportReader& reader, Diagnostics& diagnostics)
        : reader(reader), diagnostics(diagnostics) {}

    bool Follow(std::size_t index);

    const ImportReader& reader;
    Diagnostics& diagnostics;
    std::vector<Unit> units;
    std::vector<std::string> loaded;
    // The path from the main file to the one being followed. Its keys are in `loaded` too: this
    // list reveals a cycle, the other a mere repeat.
    std::vector<std::string> chain;
};

bool Contains(const std::vector<std::string>& keys, const std::string& key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// The key of `units[index]` must already be on the chain. A failed import does not stop the loop,
// so one pass can report several.
bool Resolver::Follow(std::size_t index) {
    // Copies: the list of units grows while the imports are followed.
    const std::vector<std::string> names = units[index].imports;
    const std::vector<Span> spans = units[index].importSpans;
    const SourceFile importer = units[index].file;
    bool ok = true;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        Span span = i < spans.size() ? spans[i] : Span{};
        std::string key = FoldName(name);
        // Must come before the test of `loaded`, which would match as well and skip the cycle in
        // silence. If main imports a and a imports main, the message shows "main -> a -> main".
        if (Contains(chain, key)) {
            std::string message = "as importacoes fazem um ciclo: ";
            for (const std::string& link : chain) message += link + " -> ";
            message += key;
            diagnostics.Add(importer, span, std::move(message),
                            "um arquivo importado nao pode importar, direta ou indiretamente, "
                            "quem o importou");
            ok = false;
            continue;
        }
        // When a and b both import c, c is parsed under a and skipped under b.
        if (Contains(loaded, key)) continue;
        SourceFile file;
        if (!reader || !reader(name, file)) {
            diagnostics.Add(importer, span, "nao achei o arquivo \"" + name + "\"",
                            "ele fica em scripts/, com a extensao .qsl");
            ok = false;
            continue;
        }
        // Recorded before parsing, so a second importer does not parse a faulty file again. A file
        // not found is not recorded, and each import of it gets its own message.
        loaded.push_back(key);
        Unit unit;
        bool parsed = Parse(std::move(file), diagnostics, unit);
        units.push_back(std::move(unit));
        chain.push_back(key);
        bool nested = Follow(units.size() - 1);
        chain.pop_back();
        if (diagnostics.Full()) return false;
        if (!parsed || !nested) ok = false;
    }
    return ok;
}

}  // namespace

// Reduces a path to the bare name that imports use, so that importing the main file back is found
// on the chain: "scripts/Ação.qsl" becomes "Acao".
std::string MainFileKey(const std::string& name) {
    std::string key = FoldName(name);
    std::size_t slash = key.find_last_of("/\\");
    if (slash != std::string::npos) key.erase(0, slash + 1);
    const std::string extension = ".qsl";
    if (key.size() >= extension.size() &&
        key.compare(key.size() - extension.size(), extension.size(), extension) == 0) {
        key.erase(key.size() - extension.size());
    }
    return key;
}

// Imports are not followed here; the units reach `compile` in the order of `files`.
bool BuildFiles(std::vector<SourceFile> files, Diagnostics& diagnostics, Program& program,
                const Api* api, const CompileStep& compile) {
    if (files.empty()) {
        diagnostics.Add(SourceFile("", ""), {0, 0}, "nao ha nenhum arquivo de script para compilar",
                        "");
        return false;
    }
    std::vector<Unit> units;
    bool ok = true;
    for (SourceFile& file : files) {
        Unit unit;
        if (!Parse(std::move(file), diagnostics, unit)) ok = false;
        units.push_back(std::move(unit));
        if (diagnostics.Full()) break;
    }
    if (!ok) return false;
    return compile(std::move(units), diagnostics, program, api);
}

bool BuildFollowingImports(SourceFile main, const ImportReader& reader, Diagnostics& diagnostics,
                           Program& program, const Api* api, const CompileStep& compile) {
    Resolver resolver(reader, diagnostics);
    // Taken before `main` is moved into the parser.
    std::string key = MainFileKey(main.name);
    Unit unit;
    bool parsed = Parse(std::move(main), diagnostics, unit);
    resolver.units.push_back(std::move(unit));
    resolver.loaded.push_back(key);
    resolver.chain.push_back(key);
    // Runs even when the main file failed to parse, so that problems in its imports show up in the
    // same build.
    bool followed = resolver.Follow(0);
    if (!parsed || !followed) return false;
    return compile(std::move(resolver.units), diagnostics, program, api);
}

}  // namespace quorin::core::script
