// The world editor's content panel lists over a catalogue of 10 000 entries
// in nested folders (both are rebuilt from the catalogue every frame the
// panel is drawn, with no cache):
//  - CategoryList: the three fixed rows, the preferred folders, then every
//    folder and folder prefix in byte order, against one plain pass that
//    collects the same texts into an ordered set;
//  - FilteredAssets with the search text "Pedra", the ready-only and the
//    2-to-8-metre filters, once under "Todos" and once under the "Natureza"
//    folder (which needs the category list to name the folder), against one
//    plain loop doing the same tests on the same entries (the folder case
//    builds the folder from the plain category list first, as the editor
//    must).
// Both sides run on one thread over the same catalogue; each pair is checked
// once for the same result before timing. Target within 1.5 times. Prints
// microseconds per list, the ratio of the medians and of the least times over
// the repetitions, and the machine's load.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "asset_pipeline/asset_library.h"
#include "bench/bench_support.h"
#include "studio/map_editor.h"

namespace {

namespace qc = quorin::core;
using quorin::editor::MapEditor;

constexpr int kEntries = 10000;
const char* const kSearch = "Pedra";
const char* const kFolder = "Natureza";

struct Catalogue {
    qc::AssetLibrary assets;
    MapEditor editor;
    int folderCategory = -1;  // index of kFolder in the category list

    Catalogue() {
        static const char* const kTops[] = {"Casas",  "Natureza", "Objetos", "Armas",
                                            "Ruinas", "cenario",  "Água",    "Veiculos"};
        static const char* const kSubs[] = {"",         "/Modernas",       "/Antigas",
                                            "/Pedra",   "/Modernas/Vidro", "/Antigas/Madeira",
                                            "/Rochas",  "/Rochas/Grandes"};
        static const char* const kWords[] = {"Pedra", "alta",  "Casa",  "muro", "Torre",
                                             "ponte", "Árvore", "rocha", "baixa", "velha"};
        std::uint32_t seed = 17;
        const auto next = [&seed](std::uint32_t n) {
            seed = seed * 1664525u + 1013904223u;
            return (seed >> 8) % n;
        };
        for (int i = 0; i < kEntries; ++i) {
            qc::SceneAsset entry;
            entry.id = "pacote_" + std::to_string(i);
            entry.name = std::string(kWords[next(10)]) + " " + kWords[next(10)] + " " +
                         std::to_string(i);
            // One in twenty at the library root.
            if (next(20) != 0) entry.category = std::string(kTops[next(8)]) + kSubs[next(8)];
            entry.kind = next(10) == 0 ? 1 : 0;
            if (next(10) == 0) entry.behaviour = "porta";
            entry.gameControlled = next(20) == 0;
            entry.manifestPath = "assets/biblioteca/" + entry.id;
            const float edge = static_cast<float>(next(2000)) / 100.0f;  // 0 to 20 m
            entry.bounds.min = {0.0f, 0.0f, 0.0f};
            entry.bounds.max = {edge, edge * 0.5f, edge * 0.25f};
            const std::uint32_t state = next(10);
            entry.loaded = state < 3;
            entry.listedOnly = state >= 3 && state < 9;  // the rest failed to load
            entry.retired = next(100) == 0;
            if (entry.retired) entry.id.clear();
            assets.entries.push_back(std::move(entry));
        }
        assets.folders = {"Armas",  "Casas",        "Casas/Modernas", "Casas/Vazia",
                          "Natureza", "Natureza/Rochas", "Props",       "Props/Vazia"};
        const std::vector<std::string> list = editor.CategoryList(assets);
        for (std::size_t i = 3; i < list.size(); ++i) {
            if (list[i] == kFolder) folderCategory = static_cast<int>(i);
        }
        editor.library.librarySearch = kSearch;
        editor.libraryFilters.readyOnly = true;
        editor.libraryFilters.size = 2;
    }
};

Catalogue& Shared() {
    static Catalogue catalogue;
    return catalogue;
}

// ---- The plain side: the same rules written as straight loops. ----

std::vector<std::string> PlainCategories(const qc::AssetLibrary& assets) {
    static const char* const kPreferred[4] = {"Casas", "Natureza", "Objetos", "Equipamentos"};
    bool present[4] = {false, false, false, false};
    // An ordered set keeps the texts unique and in byte order as they come.
    std::set<std::string_view> rest;
    for (const std::string& folder : assets.folders) {
        if (!folder.empty()) rest.insert(folder);
    }
    for (const qc::SceneAsset& entry : assets.entries) {
        for (int p = 0; p < 4; ++p) present[p] = present[p] || entry.category == kPreferred[p];
        if (entry.retired || entry.category.empty()) continue;
        const std::string_view folder = entry.category;
        for (std::size_t slash = folder.find('/'); slash != std::string_view::npos;
             slash = folder.find('/', slash + 1)) {
            rest.insert(folder.substr(0, slash));
        }
        rest.insert(folder);
    }
    std::vector<std::string> list = {"Todos", "Favoritos", "Recentes"};
    for (int p = 0; p < 4; ++p) {
        if (!present[p]) continue;
        list.emplace_back(kPreferred[p]);
        rest.erase(kPreferred[p]);
    }
    list.insert(list.end(), rest.begin(), rest.end());
    return list;
}

// The editor's filter settings are read as the editor has them, so the loop
// tests what the panel would for any setting, not only the ones set here.
std::vector<int> PlainFiltered(const qc::AssetLibrary& assets, const MapEditor& editor,
                               const std::string& folder) {
    const bool readyOnly = editor.libraryFilters.readyOnly;
    const int kind = editor.libraryFilters.kind;
    const int size = editor.libraryFilters.size;
    std::string query = editor.library.librarySearch;
    for (char& c : query) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    std::vector<int> shown;
    std::string folded;
    const auto contains = [&](const std::string& text) {
        folded = text;
        for (char& c : folded) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return folded.find(query) != std::string::npos;
    };
    for (std::size_t i = 0; i < assets.entries.size(); ++i) {
        const qc::SceneAsset& e = assets.entries[i];
        if (e.retired) continue;
        if (!folder.empty()) {
            const std::string& c = e.category;
            const bool inside = c == folder || (c.size() > folder.size() &&
                                                c.compare(0, folder.size(), folder) == 0 &&
                                                c[folder.size()] == '/');
            if (!inside) continue;
        }
        if (readyOnly && !e.loaded && !e.listedOnly) continue;
        const bool tree = e.kind == 1, behaviour = !e.behaviour.empty();
        if ((kind == 1 && !tree) || (kind == 2 && !e.gameControlled) ||
            (kind == 3 && !behaviour) || (kind == 4 && (tree || e.gameControlled || behaviour)))
            continue;
        const float extent = std::max({e.bounds.max.x - e.bounds.min.x,
                                       e.bounds.max.y - e.bounds.min.y,
                                       e.bounds.max.z - e.bounds.min.z});
        bool fits = true;
        if (!(extent > 0.0f)) {
            fits = !(e.loaded && (size == 2 || size == 3));
        } else if (size == 1) {
            fits = extent <= 2.0f;
        } else if (size == 2) {
            fits = extent > 2.0f && extent <= 8.0f;
        } else if (size == 3) {
            fits = extent > 8.0f;
        }
        if (!fits) continue;
        if (!query.empty() && !contains(e.name) && !contains(e.id)) continue;
        shown.push_back(static_cast<int>(i));
    }
    return shown;
}

// ---- Benchmarks. ----

void BM_CategoryList(benchmark::State& state) {
    Catalogue& c = Shared();
    const std::vector<std::string> plain = PlainCategories(c.assets);
    if (c.editor.CategoryList(c.assets) != plain) {
        state.SkipWithError("CategoryList and the plain pass differ");
        return;
    }
    for (auto _ : state) {
        std::vector<std::string> list = c.editor.CategoryList(c.assets);
        benchmark::DoNotOptimize(list.data());
    }
    state.counters["categorias"] = static_cast<double>(plain.size());
}

void BM_PlainCategories(benchmark::State& state) {
    Catalogue& c = Shared();
    std::size_t count = 0;
    for (auto _ : state) {
        std::vector<std::string> list = PlainCategories(c.assets);
        count = list.size();
        benchmark::DoNotOptimize(list.data());
    }
    state.counters["categorias"] = static_cast<double>(count);
}

// Under "Todos" (category 0) or the folder's category.
void FilteredCase(benchmark::State& state, bool inFolder) {
    Catalogue& c = Shared();
    if (c.folderCategory < 0) {
        state.SkipWithError("the folder is not in the category list");
        return;
    }
    c.editor.library.category = inFolder ? c.folderCategory : 0;
    const std::vector<int> plain = PlainFiltered(c.assets, c.editor, inFolder ? kFolder : "");
    const std::vector<int> ours = c.editor.FilteredAssets(c.assets);
    if (ours != plain || plain.empty()) {
        state.SkipWithError("FilteredAssets and the plain loop differ");
        return;
    }
    for (auto _ : state) {
        std::vector<int> shown = c.editor.FilteredAssets(c.assets);
        benchmark::DoNotOptimize(shown.data());
    }
    state.counters["mostrados"] = static_cast<double>(plain.size());
}

void PlainFilteredCase(benchmark::State& state, bool inFolder) {
    Catalogue& c = Shared();
    std::size_t count = 0;
    for (auto _ : state) {
        std::string folder;
        if (inFolder) {
            const std::vector<std::string> list = PlainCategories(c.assets);
            if (static_cast<std::size_t>(c.folderCategory) < list.size())
                folder = list[static_cast<std::size_t>(c.folderCategory)];
        }
        std::vector<int> shown = PlainFiltered(c.assets, c.editor, folder);
        count = shown.size();
        benchmark::DoNotOptimize(shown.data());
    }
    state.counters["mostrados"] = static_cast<double>(count);
}

void BM_FilteredAll(benchmark::State& state) { FilteredCase(state, false); }
void BM_PlainFilteredAll(benchmark::State& state) { PlainFilteredCase(state, false); }
void BM_FilteredFolder(benchmark::State& state) { FilteredCase(state, true); }
void BM_PlainFilteredFolder(benchmark::State& state) { PlainFilteredCase(state, true); }

BENCHMARK(BM_CategoryList)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainCategories)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FilteredAll)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainFilteredAll)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FilteredFolder)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainFilteredFolder)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (!quorin::bench::Initialize(&argc, argv)) return 1;
    quorin::bench::TimingReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* name : {"BM_CategoryList", "BM_PlainCategories", "BM_FilteredAll",
                             "BM_PlainFilteredAll", "BM_FilteredFolder", "BM_PlainFilteredFolder"})
        quorin::bench::PrintMicroseconds(reporter, name, "lista");
    quorin::bench::PrintRatioOf(reporter, "categorias", "CategoryList/laco simples",
                                "BM_CategoryList", "BM_PlainCategories");
    quorin::bench::PrintRatioOf(reporter, "filtrados_todos", "FilteredAssets/laco simples",
                                "BM_FilteredAll", "BM_PlainFilteredAll");
    quorin::bench::PrintRatioOf(reporter, "filtrados_pasta", "FilteredAssets/laco simples",
                                "BM_FilteredFolder", "BM_PlainFilteredFolder");
    std::printf("carga da maquina: %s\n", quorin::bench::MachineLoad().c_str());
    benchmark::Shutdown();
    return 0;
}
