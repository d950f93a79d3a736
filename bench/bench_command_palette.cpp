// The command palette's result list for the query "pedra alta" over 5 000
// named objects, 2 000 catalogue entries and 8 recent maps, rebuilt from the
// editor's live state on every call (it runs twice per frame while open).
// Against a plain loop over the same texts: fold each with SearchKey, test
// each word with std::string::find, stable-sort by rank. Target within 1.5
// times. Prints microseconds per list, the ratio of the medians and of the
// least times over the repetitions, and the machine's load.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "asset_pipeline/asset_library.h"
#include "bench/bench_support.h"
#include "core/foundation/jobs.h"
#include "core/platform/project_paths.h"
#include "core/scene/scene_file.h"
#include "core/world/world.h"
#include "core/world/world_runtime.h"
#include "studio/documents/search_key.h"
#include "studio/map_editor.h"

namespace {

namespace qc = quorin::core;
using quorin::editor::MapEditor;
using quorin::editor::SearchKey;

const char* const kQuery = "pedra alta";

// Member order matters: the runtime is built from the world and the scheduler, so both are
// declared before it and destroyed after it.
struct Palette {
    qc::jobs::Scheduler scheduler{qc::jobs::SchedulerLimits{1, 1, 64, 64}};
    std::unique_ptr<qc::World> world;
    std::unique_ptr<qc::WorldRuntime> runtime;
    MapEditor editor;
    // The texts the plain loop searches: title, detail and keywords of each row.
    std::vector<std::pair<std::string, std::string>> rows;

    Palette() {
        qc::ProjectPaths paths;
        paths.root = std::filesystem::temp_directory_path();
        world = std::make_unique<qc::World>(paths);
        runtime = std::make_unique<qc::WorldRuntime>(*world, scheduler);
        static const char* const kWords[] = {"pedra", "alta",   "casa",  "muro",  "torre",
                                             "ponte", "árvore", "rocha", "baixa", "velha"};
        // A fixed seed gives the same names on every run, so repetitions and runs search equal
        // data. The arithmetic wraps at 32 bits, and the shift drops the low bits, which repeat
        // soonest in such a generator.
        std::uint32_t seed = 91;
        const auto next = [&seed](std::uint32_t n) {
            seed = seed * 1664525u + 1013904223u;
            return (seed >> 8) % n;
        };
        qc::Scene scene = qc::BlankScene("Bancada", 512.0f, 512.0f, false);
        // The id at the end makes each object name distinct, as in "pedra alta 17". The catalogue
        // names below have no number, so with 100 word pairs for 2,000 entries many repeat.
        for (int id = 1; id <= 5000; ++id) {
            qc::SceneObject o;
            o.id = id;
            o.asset = "caixa";
            o.name =
                std::string(kWords[next(10)]) + " " + kWords[next(10)] + " " + std::to_string(id);
            scene.objects.push_back(o);
        }
        // One past the highest id used above, so a new object would not take an existing one's id.
        scene.nextId = 5001;
        world->document.Reset(std::move(scene));
        qc::AssetLibrary& library = world->Assets();
        for (int i = 0; i < 2000; ++i) {
            qc::SceneAsset entry;
            entry.id = "asset_" + std::to_string(i);
            entry.name = std::string(kWords[next(10)]) + " " + kWords[next(10)];
            entry.category = "Natureza";
            entry.listedOnly = true;
            library.entries.push_back(entry);
        }
        for (int i = 0; i < 8; ++i) {
            editor.recentMaps.push_back("maps/mapa_" + std::to_string(i) + ".scene");
        }
        editor.palette.paletteQuery = kQuery;
        quorin::editor::EditorContext& ctx = editor.Context(*world);
        // The query is emptied for this one call, to copy the rows the palette lists when nothing
        // is typed. The objects, catalogue entries and recent maps are then added by hand, and
        // that order decides ties in the plain loop.
        editor.palette.paletteQuery.clear();
        for (const MapEditor::PaletteEntry& e : editor.PaletteResults(ctx)) {
            rows.emplace_back(e.title, e.detail + " " + e.keywords);
        }
        // Must be put back: BM_PaletteResults never sets the query and searches with the one left
        // here.
        editor.palette.paletteQuery = kQuery;
        for (const qc::SceneObject& o : world->document.scene.objects) {
            rows.emplace_back(o.name, "Objeto #" + std::to_string(o.id) + "  ·  " + o.asset);
        }
        for (const qc::SceneAsset& a : library.entries) {
            rows.emplace_back(a.name, "Asset  ·  " + a.category);
        }
        for (int i = 0; i < 8; ++i)
            rows.emplace_back("mapa_" + std::to_string(i), "Mapa recente  ·  maps");
    }
    // Runs before any member is destroyed, so the runtime lets go while the world and the
    // scheduler still exist.
    ~Palette() { runtime->Release(); }
};

// Built on the first call and kept until the process exits. Both benchmarks call it before their
// timed loop, so the building is not measured and both search the same data.
Palette& Shared() {
    static Palette palette;
    return palette;
}

// The context is taken once, outside the timing; each iteration pays for making the whole list and
// for freeing it.
void BM_PaletteResults(benchmark::State& state) {
    Palette& p = Shared();
    quorin::editor::EditorContext& ctx = p.editor.Context(*p.world);
    std::size_t found = 0;
    for (auto _ : state) {
        std::vector<MapEditor::PaletteEntry> results = p.editor.PaletteResults(ctx);
        found = results.size();
        benchmark::DoNotOptimize(results.data());
    }
    // The plain loop reports its count under the same name, so the two can be compared: a
    // difference means the two sides did not match the same rows.
    state.counters["resultados"] = static_cast<double>(found);
}

// The query is folded and split once, outside the timing, while each row is folded again in every
// iteration. What it keeps is a rank and a row index, not the texts.
void BM_PlainFoldFindSort(benchmark::State& state) {
    Palette& p = Shared();
    const std::string query = SearchKey(kQuery);
    std::vector<std::string> words;
    // Splits at spaces. For "pedra alta" the first space is at 5, giving "pedra", and the search
    // resumes at 6; no further space is found, so min turns npos into the length 10 and "alta" is
    // the last word. The end > at test drops the empty words that double spaces would give.
    for (std::size_t at = 0; at < query.size();) {
        const std::size_t end = std::min(query.find(' ', at), query.size());
        if (end > at) words.push_back(query.substr(at, end - at));
        at = end + 1;
    }
    std::size_t found = 0;
    for (auto _ : state) {
        std::vector<std::pair<int, std::size_t>> kept;
        for (std::size_t i = 0; i < p.rows.size(); ++i) {
            const std::string title = SearchKey(p.rows[i].first);
            // The space between the parts keeps a word from matching across the end of the title
            // and the start of the detail.
            const std::string text = title + " " + SearchKey(p.rows[i].second);
            bool all = true;
            // Once one word is missing, the && skips the remaining searches.
            for (const std::string& w : words) all = all && text.find(w) != std::string::npos;
            if (!all) continue;
            // Lower ranks come first. A title that begins with the whole query gets 0, as "pedra
            // alta 17"; one that holds every word elsewhere or in another order gets 1, as "alta
            // pedra 17"; a row that needs its detail or keywords to match stays at 2.
            int rank = 2;
            // A title shorter than the query is compared over the characters it has, so it comes
            // out unequal and needs no length check.
            if (title.compare(0, query.size(), query) == 0) {
                rank = 0;
            } else {
                bool inTitle = true;
                for (const std::string& w : words) {
                    inTitle = inTitle && title.find(w) != std::string::npos;
                }
                if (inTitle) rank = 1;
            }
            kept.emplace_back(rank, i);
        }
        // Stability keeps rows of equal rank in the order the constructor added them.
        std::stable_sort(kept.begin(), kept.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        found = kept.size();
        benchmark::DoNotOptimize(kept.data());
    }
    state.counters["resultados"] = static_cast<double>(found);
}

BENCHMARK(BM_PaletteResults)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainFoldFindSort)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (!quorin::bench::Initialize(&argc, argv)) return 1;
    // The reporter gathers the timings during the run, so the medians and ratios below can only be
    // printed after it.
    quorin::bench::TimingReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* name : {"BM_PaletteResults", "BM_PlainFoldFindSort"})
        quorin::bench::PrintMicroseconds(reporter, name, "lista");
    // The names must match the registered functions, since the figures are looked up by them.
    quorin::bench::PrintRatioOf(reporter, "paleta_pedra_alta",
                                "PaletteResults/SearchKey+find+stable_sort", "BM_PaletteResults",
                                "BM_PlainFoldFindSort");
    std::printf("carga da maquina: %s\n", quorin::bench::MachineLoad().c_str());
    benchmark::Shutdown();
    return 0;
}
