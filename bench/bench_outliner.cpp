// The hierarchy panel's row build of every frame on a map of 10 000 objects
// in chains of eight, with a search text: the index by id, the children by
// parent, the folded label and asset id of every object, the matches'
// ancestors, the reveal and the depth-first walk, with the asset names found
// through a map. Against a plain loop that folds each label once over a child
// index built beforehand: target within 2 times. Prints microseconds per
// build, the ratio of the medians and of the least times, and the load.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/bench_support.h"
#include "core/platform/project_paths.h"
#include "core/scene/scene_file.h"
#include "core/world/world.h"
#include "studio/documents/search_key.h"
#include "studio/map_editor.h"

namespace {

namespace qc = quorin::core;
using quorin::editor::MapEditor;

constexpr const char* kSearch = "Pedra 7";

struct Map {
    qc::Scene scene;
    std::unordered_map<std::string, std::string> assetNames;
    MapEditor editor;
    // The peer's child index, built once outside the timing.
    std::vector<std::vector<int>> children;
    std::vector<int> roots;

    Map() {
        scene = qc::BlankScene("Bancada", 1024.0f, 1024.0f, false);
        static const char* const kAssets[8] = {"pedra", "arvore", "caixa", "poste",
                                               "banco", "muro",   "casa",  "ponte"};
        for (int a = 0; a < 8; ++a) {
            assetNames[kAssets[a]] = std::string("Árvore ") + kAssets[a];
        }
        int id = 1;
        for (int chain = 0; chain < 1250; ++chain) {
            int parent = 0;
            for (int depth = 0; depth < 8; ++depth) {
                qc::SceneObject o;
                o.id = id++;
                o.asset = kAssets[(chain + depth) % 8];
                // Half the objects are named; the others show their asset's name.
                if (o.id % 2 == 0) o.name = "Pedra " + std::to_string(o.id);
                o.parent = parent;
                scene.objects.push_back(o);
                parent = o.id;
            }
        }
        scene.nextId = id;
        editor.outliner.search = kSearch;
        editor.selection.ids = {9997};
        std::unordered_map<int, int> position;
        for (std::size_t i = 0; i < scene.objects.size(); ++i) {
            position[scene.objects[i].id] = static_cast<int>(i);
        }
        children.assign(scene.objects.size(), {});
        for (std::size_t i = 0; i < scene.objects.size(); ++i) {
            const auto p = position.find(scene.objects[i].parent);
            if (scene.objects[i].parent != 0 && p != position.end()) {
                children[static_cast<std::size_t>(p->second)].push_back(static_cast<int>(i));
            } else {
                roots.push_back(static_cast<int>(i));
            }
        }
    }
    const std::string* Name(const std::string& asset) const {
        const auto found = assetNames.find(asset);
        return found == assetNames.end() ? nullptr : &found->second;
    }
};

Map& Shared() {
    static Map map;
    return map;
}

void BM_OutlinerRows(benchmark::State& state) {
    Map& m = Shared();
    const auto names = [&m](const std::string& asset) { return m.Name(asset); };
    for (auto _ : state) {
        m.editor.outliner.revealedId = 0;  // every frame reveals, the costlier case
        m.editor.BuildOutlinerRows(m.scene, names, 400.0f, false);
        benchmark::DoNotOptimize(m.editor.outliner.rowIds.data());
    }
    state.counters["linhas"] = static_cast<double>(m.editor.outliner.rowIds.size());
}

void BM_PlainFoldOverChildIndex(benchmark::State& state) {
    Map& m = Shared();
    const std::string key = quorin::editor::SearchKey(kSearch);
    std::vector<int> rows;
    for (auto _ : state) {
        rows.clear();
        std::vector<int> stack(m.roots.rbegin(), m.roots.rend());
        while (!stack.empty()) {
            const int at = stack.back();
            stack.pop_back();
            const qc::SceneObject& o = m.scene.objects[static_cast<std::size_t>(at)];
            const std::string* asset = o.name.empty() ? m.Name(o.asset) : nullptr;
            const std::string& label = !o.name.empty() ? o.name : asset ? *asset : o.asset;
            if (quorin::editor::SearchKey(label).find(key) != std::string::npos) {
                rows.push_back(o.id);
            }
            const auto& kids = m.children[static_cast<std::size_t>(at)];
            stack.insert(stack.end(), kids.rbegin(), kids.rend());
        }
        benchmark::DoNotOptimize(rows.data());
    }
}

BENCHMARK(BM_OutlinerRows)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainFoldOverChildIndex)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (!quorin::bench::Initialize(&argc, argv)) return 1;
    quorin::bench::TimingReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* name : {"BM_OutlinerRows", "BM_PlainFoldOverChildIndex"})
        quorin::bench::PrintMicroseconds(reporter, name, "montagem");
    quorin::bench::PrintRatioOf(reporter, "hierarquia_10000", "BuildOutlinerRows/dobra simples",
                                "BM_OutlinerRows", "BM_PlainFoldOverChildIndex");
    std::printf("carga da maquina: %s\n", quorin::bench::MachineLoad().c_str());
    benchmark::Shutdown();
    return 0;
}
