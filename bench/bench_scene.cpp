// Scene copies, undo memory and scene text speed on a large map: a 2048 x 2048
// terrain with painted material weights and 4800 objects.
//
// Peers: the memory of one scene (the 64 undo steps should cost at most 1.5 of
// it) and std::to_chars / std::from_chars alone on the same numbers (writing
// and reading the text should stay within 3 times that floor).

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "core/scene/scene_document.h"
#include "core/scene/scene_format.h"
#include "core/scene/scene_validation.h"

// Live heap bytes, so that the memory a structure holds can be measured.
static std::atomic<std::int64_t> g_liveBytes{0};

// Counts what malloc really set aside, not n, because the deletes are not always told the size and
// must subtract the same figure that was added. A request for 0 bytes becomes 1, since malloc(0)
// may return null and that would be taken for exhausted memory.
void* operator new(std::size_t n) {
    void* p = std::malloc(n == 0 ? 1 : n);
    if (p == nullptr) throw std::bad_alloc();
    g_liveBytes += static_cast<std::int64_t>(malloc_usable_size(p));
    return p;
}
void* operator new[](std::size_t n) { return operator new(n); }
// The usable size has to be read before free, while the block still belongs to the program. The
// array and sized forms all end here, so each block is subtracted once.
void operator delete(void* p) noexcept {
    if (p == nullptr) return;
    g_liveBytes -= static_cast<std::int64_t>(malloc_usable_size(p));
    std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

namespace {

using namespace quorin::core;

constexpr int kSide = 2048;
constexpr int kObjects = 4800;
constexpr int kEdits = 64;

// The seed is fixed, so every call gives the same scene: the one BM_DocumentEdits builds for
// itself matches the shared one the other benchmarks use.
Scene BuildScene() {
    Scene s;
    s.name = "Grande";
    s.objectLimit = MaxWindowObjects;
    Terrain& t = s.terrain;
    t.legacyField = false;
    t.width = 2048.0f;
    t.depth = 2048.0f;
    t.samples = kSide;
    t.minHeight = -50.0f;
    t.maxHeight = 200.0f;
    std::vector<float> heights(static_cast<std::size_t>(kSide) * kSide);
    std::vector<std::array<float, 4>> weights(heights.size());
    std::uint32_t seed = 12345;
    for (std::size_t i = 0; i < heights.size(); ++i) {
        // Unsigned arithmetic wraps at 32 bits by definition, so the sequence is the same on every
        // machine.
        seed = seed * 1664525u + 1013904223u;
        // The upper 24 bits fit a float exactly and become a fraction below 1, so heights run from
        // -30 to just under 150, inside the limits set above. For example, seed >> 8 == 8388608
        // gives 0.5 and a height of 60.
        heights[i] = static_cast<float>(seed >> 8) / 16777216.0f * 180.0f - 30.0f;
        const float a = static_cast<float>((seed >> 4) & 255) / 255.0f;
        // The first two weights split 0.5 between them according to a, and the other two are
        // constant. With a = 0.2 the sample gets 0.1, 0.4, 0.25 and 0.125.
        weights[i] = {a * 0.5f, (1.0f - a) * 0.5f, 0.25f, 0.125f};
    }
    t.heights.assign(std::move(heights));
    t.weights.assign(std::move(weights));
    t.AdvanceRevision();
    for (int k = 0; k < kObjects; ++k) {
        SceneObject o;
        o.id = s.nextId++;
        o.asset = "pedra_grande_" + std::to_string(k % 7);
        o.name = "Pedra " + std::to_string(k);
        // Objects stand on a grid of 80 columns and 60 rows, 12.5 apart. Object 165 falls in
        // column 5, row 2, so x = -437.5 and z = -375.
        o.x = static_cast<float>(k % 80) * 12.5f - 500.0f;
        o.z = static_cast<float>(k / 80) * 12.5f - 400.0f;
        o.yaw = static_cast<float>(k % 600) * 0.01f;
        s.objects.push_back(std::move(o));
    }
    return s;
}

// Built on the first call and kept until exit. The benchmarks call it ahead of their loops, so
// building it is not timed.
const Scene& TheScene() {
    static const Scene scene = BuildScene();
    return scene;
}

// A single map with height samples opens with at most 600 objects (its own
// limit as read from text), so the reading side uses the same terrain with the
// first 600 objects; the samples dominate the text either way.
const std::string& TheText() {
    static const std::string text = [] {
        Scene readable = TheScene();
        readable.objects.resize(600);
        readable.objectLimit = 600;
        return SceneText(readable);
    }();
    return text;
}

// Both sizes are overwritten by each repetition, so main prints the last one; the ratios
// accumulate.
std::int64_t g_sceneBytes = 0;
std::int64_t g_historyBytes = 0;
std::vector<double> g_historyRatios;  // history over scene, one per repetition

void BM_SceneCopy(benchmark::State& state) {
    const Scene& scene = TheScene();
    for (auto _ : state) {
        // The copy dies at the end of each pass, so the time covers freeing it as well as making
        // it.
        Scene copy = scene;
        benchmark::DoNotOptimize(copy.objects.data());
    }
}
BENCHMARK(BM_SceneCopy)->Unit(benchmark::kMillisecond);

// Only the 64 edits are timed. Building the scene, reading the heap counter and destroying the
// document happen while the clock is paused, which is why the inner block closes before the last
// ResumeTiming.
void BM_DocumentEdits(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const std::int64_t before = g_liveBytes.load();
        std::int64_t sceneBytes = 0;
        {
            Scene scene = BuildScene();
            // Read once BuildScene has returned and its locals are gone, so only what the scene
            // itself holds is counted.
            sceneBytes = g_liveBytes.load() - before;
            SceneDocument doc;
            doc.Reset(std::move(scene));
            (void)doc.Dirty();
            // Taken after Reset and Dirty, so that whatever they allocate is not charged to the
            // history.
            const std::int64_t afterReset = g_liveBytes.load();
            state.ResumeTiming();
            for (int k = 0; k < kEdits; ++k) {
                // The step of 37 picks a different object for each edit; the last index is 63 * 37
                // = 2331, within the 4800.
                SceneObject o = doc.scene.objects[static_cast<std::size_t>(k * 37)];
                o.x += 1.0f;
                // A refused edit would leave fewer than 64 steps behind and make the history look
                // cheaper than it is, so the run stops instead.
                if (!doc.Set(std::move(o))) {
                    std::fprintf(stderr, "edit %d refused: valid %d\n", k,
                                 Valid(doc.scene) ? 1 : 0);
                    std::abort();
                }
            }
            state.PauseTiming();
            // Measured while doc is still alive; after the block ends its history would already be
            // freed.
            g_historyBytes = g_liveBytes.load() - afterReset;
            g_sceneBytes = sceneBytes;
            if (sceneBytes > 0) {
                g_historyRatios.push_back(static_cast<double>(g_historyBytes) /
                                          static_cast<double>(sceneBytes));
            }
        }
        state.ResumeTiming();
    }
    state.counters["scene_MB"] = static_cast<double>(g_sceneBytes) / 1048576.0;
    state.counters["history_MB"] = static_cast<double>(g_historyBytes) / 1048576.0;
}
BENCHMARK(BM_DocumentEdits)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_WriteSceneText(benchmark::State& state) {
    const Scene& scene = TheScene();
    for (auto _ : state) {
        std::string text = SceneText(scene);
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_WriteSceneText)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_ReadSceneText(benchmark::State& state) {
    const std::string& text = TheText();
    for (auto _ : state) {
        Scene scene;
        if (!ReadScene(text, scene)) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(scene.objects.data());
    }
}
BENCHMARK(BM_ReadSceneText)->Iterations(3)->Unit(benchmark::kMillisecond);

// The floor of writing: to_chars alone on the same numbers into one buffer.
void BM_ToCharsFloor(benchmark::State& state) {
    const Scene& scene = TheScene();
    // Allocated and filled once, outside the timing. Each of the 4,194,304 samples writes a height
    // of at most 8 bytes and four weights of 6, separators included, about 134 million bytes, and
    // the objects add little. The separators are stored without comparing p to end, so a larger
    // scene needs a larger buffer.
    std::string buffer(512u << 20, '\0');
    for (auto _ : state) {
        char* p = buffer.data();
        char* end = buffer.data() + buffer.size();
        for (const SceneObject& o : scene.objects) {
            for (float v :
                 {o.x, o.y, o.z, o.pitch, o.yaw, o.roll, o.scaleX, o.scaleY, o.scaleZ, o.mass,
                  o.friction, o.restitution, o.life, o.animationSpeed, o.roamRadius, o.walkSpeed}) {
                // Nine significant digits are enough to restore any float exactly. A yaw of 0.01f
                // comes out as 0.00999999978.
                p = std::to_chars(p, end, static_cast<double>(v), std::chars_format::general, 9)
                        .ptr;
                *p++ = ' ';
            }
        }
        // Samples use three fixed decimals instead, so a height of 60 is written as 60.000.
        for (float v : scene.terrain.heights) {
            p = std::to_chars(p, end, static_cast<double>(v), std::chars_format::fixed, 3).ptr;
            *p++ = ' ';
        }
        for (const auto& w : scene.terrain.weights) {
            for (float v : w) {
                p = std::to_chars(p, end, static_cast<double>(v), std::chars_format::fixed, 3).ptr;
                *p++ = ' ';
            }
        }
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_ToCharsFloor)->Iterations(3)->Unit(benchmark::kMillisecond);

// The floor of reading: from_chars alone on every token of the same text.
void BM_FromCharsFloor(benchmark::State& state) {
    const std::string& text = TheText();
    for (auto _ : state) {
        const char* p = text.data();
        const char* end = p + text.size();
        float sum = 0.0f;
        while (p < end) {
            while (p < end && (*p == ' ' || *p == '\n')) ++p;
            float v = 0.0f;
            // On a word, from_chars leaves v at 0 and returns the token's start; the loop below
            // then steps over the rest, so every turn moves forward.
            auto r = std::from_chars(p, end, v);
            sum += v;
            p = r.ptr;
            while (p < end && *p != ' ' && *p != '\n') ++p;
        }
        // Using the sum keeps the compiler from dropping the conversions.
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_FromCharsFloor)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!quorin::bench::Initialize(&argc, argv)) return 1;
    quorin::bench::TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Empty when BM_DocumentEdits did not run, for instance when a filter left it out.
    if (!g_historyRatios.empty()) {
        std::printf("undo 64 edicoes: historico %.1f MB, cena %.1f MB (ultima repeticao)\n",
                    static_cast<double>(g_historyBytes) / 1048576.0,
                    static_cast<double>(g_sceneBytes) / 1048576.0);
        quorin::bench::PrintSpread("razao undo_64_edicoes memoria historico/cena", g_historyRatios,
                                   3);
    }
    // The names must match the registered functions, because the reporter files its timings under
    // them.
    quorin::bench::PrintRatioOf(reporter, "scene_write", "quorin/to_chars", "BM_WriteSceneText",
                                "BM_ToCharsFloor");
    quorin::bench::PrintRatioOf(reporter, "scene_read", "quorin/from_chars", "BM_ReadSceneText",
                                "BM_FromCharsFloor");
    return 0;
}
