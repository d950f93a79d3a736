#pragma once
// Small scenes for the generator suites: a square terrain with a height
// function, and a digest of everything a generator may change (the scene
// text plus the raw bits of every grid, which the text rounds).

#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "authoring/generators/report.h"
#include "core/foundation/sha256.h"
#include "core/scene/scene.h"
#include "core/scene/scene_format.h"

namespace quorin::test {

// A rectangular (not round) map `size` metres wide with `samples` per side,
// centred on the origin, heights from `height(x, z)`.
template <class Height>
core::Scene TerrainScene(float size, int samples, Height&& height) {
    core::Scene scene;
    scene.terrain.legacyField = false;
    scene.terrain.width = size;
    scene.terrain.depth = size;
    scene.terrain.samples = samples;
    scene.terrain.minHeight = -50.0f;
    scene.terrain.maxHeight = 100.0f;
    scene.terrain.Fill(std::forward<Height>(height));
    return scene;
}

inline core::Scene FlatScene(float size, int samples, float level = 0.0f) {
    return TerrainScene(size, samples, [level](float, float) { return level; });
}

// Height sample nearest to (x, z).
inline float SampleAt(const core::Scene& scene, float x, float z) {
    const core::Terrain& t = scene.terrain;
    const int n = t.samples;
    const float cx = t.width / static_cast<float>(n - 1);
    const float cz = t.depth / static_cast<float>(n - 1);
    const int ix = static_cast<int>((x - (t.originX - t.width / 2.0f)) / cx + 0.5f);
    const int iz = static_cast<int>((z - (t.originZ - t.depth / 2.0f)) / cz + 0.5f);
    return t.heights[static_cast<std::size_t>(iz) * static_cast<std::size_t>(n) +
                     static_cast<std::size_t>(ix)];
}

inline std::size_t SampleIndex(const core::Scene& scene, float x, float z) {
    const core::Terrain& t = scene.terrain;
    const int n = t.samples;
    const float cx = t.width / static_cast<float>(n - 1);
    const float cz = t.depth / static_cast<float>(n - 1);
    const int ix = static_cast<int>((x - (t.originX - t.width / 2.0f)) / cx + 0.5f);
    const int iz = static_cast<int>((z - (t.originZ - t.depth / 2.0f)) / cz + 0.5f);
    return static_cast<std::size_t>(iz) * static_cast<std::size_t>(n) +
           static_cast<std::size_t>(ix);
}

inline std::string SceneDigest(const core::Scene& scene) {
    std::string bytes = core::SceneText(scene);
    const auto add = [&bytes](const void* data, std::size_t size) {
        bytes.append(static_cast<const char*>(data), size);
    };
    add(scene.terrain.heights.data(), scene.terrain.heights.size() * sizeof(float));
    add(scene.terrain.weights.data(), scene.terrain.weights.size() * 4 * sizeof(float));
    for (const auto& species : scene.terrain.species) {
        add(species.coverage.data(), species.coverage.size() * sizeof(float));
    }
    return core::ToHex(core::HashSha256(bytes.data(), bytes.size()));
}

// The digests of `run` on a fresh `make()` scene on four threads at once.
template <class Make, class Run>
std::vector<std::string> DigestsOnThreads(Make make, Run run) {
    std::vector<std::string> digests(4);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < digests.size(); ++t) {
        threads.emplace_back([&digests, &make, &run, t] {
            core::Scene scene = make();
            run(scene);
            digests[t] = SceneDigest(scene);
        });
    }
    for (std::thread& thread : threads) thread.join();
    return digests;
}

// An asset table entry that the library knows, with the given box.
inline authoring::generators::AssetInfo Box(float min_x, float max_x, float min_y, float max_y,
                                            float min_z, float max_z) {
    authoring::generators::AssetInfo info;
    info.present = true;
    info.min_x = min_x;
    info.max_x = max_x;
    info.min_y = min_y;
    info.max_y = max_y;
    info.min_z = min_z;
    info.max_z = max_z;
    return info;
}

}  // namespace quorin::test
