/*
 * Builds a populated scene from a seed and then changes it one random step at a time, so that
 * suites can compare a scene with its edited copy. The draws come from a generator, seeded inside
 * the builder and passed in by the caller for edits, so the same seeds repeat the same run on one
 * standard library. Edits expect a scene made by the builder: they index its second plant species
 * and first terrain layer without a check, and take new ids from the scene's counter.
 */
#pragma once
// Scenes with every kind of element, and random edits of each kind, for the
// delta and service suites.

#include <cstdint>
#include <random>
#include <string>

#include "core/scene/scene.h"

namespace quorin::authoring::test {

// The range is half open: lo can be drawn, hi is excluded apart from rounding.
inline float Uniform(std::mt19937& rng, float lo, float hi) {
    return std::uniform_real_distribution<float>(lo, hi)(rng);
}
// Both ends can be drawn and lo must not exceed hi, which is why callers test a list for emptiness
// before passing size minus 1.
inline int Pick(std::mt19937& rng, int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(rng);
}

// A 64 m terrain with n samples per side, painted, with two species.
inline core::Scene RichScene(int n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    core::Scene s;
    core::Terrain& t = s.terrain;
    t.legacyField = false;
    t.width = t.depth = 64.0f;
    t.samples = n;
    // The sloped plane gives neighbouring samples different heights; at x 20 and z 10 it is 1.0 +
    // 0.2 = 1.2.
    t.Fill([&](float x, float z) { return 0.05f * x + 0.02f * z; });
    // One entry per sample, n * n in total, with the full weight on the first layer so that each
    // sample sums to 1.
    core::GridVector<std::array<float, 4>> weights(static_cast<std::size_t>(n * n),
                                                   std::array<float, 4>{1, 0, 0, 0});
    t.weights.assign(std::move(weights));
    // RandomEdit paints the coverage of species 1, so at least two species must exist.
    for (int k = 0; k < 2; ++k) {
        core::TerrainVegetation::PlantSpecies sp;
        sp.name = "planta" + std::to_string(k);
        sp.coverage.assign(core::GridVector<float>(static_cast<std::size_t>(n * n), 0.25f));
        t.species.push_back(sp);
    }
    // One counter serves all kinds, so no id repeats across lists: objects take 1 to 6, then joint
    // 7, lake 8, waterfall 9, road 10, region 11, scatter rule 12 and building 13.
    int id = 1;
    for (int i = 0; i < 6; ++i) {
        core::SceneObject o;
        o.id = id++;
        o.asset = "caixa";
        o.x = Uniform(rng, -20, 20);
        o.z = Uniform(rng, -20, 20);
        o.body = i < 2 ? core::SceneObject::BodyDynamic : core::SceneObject::BodyNone;
        s.objects.push_back(o);
    }
    core::SceneJoint j;
    j.id = id++;
    // Object 1 is one of the two dynamic bodies made above.
    j.a = 1;
    s.joints.push_back(j);
    core::WaterBody lake;
    lake.id = id++;
    lake.outline = {{-10, -10}, {0, -10}, {0, 0}};
    t.bodies.push_back(lake);
    core::Waterfall f;
    f.id = id++;
    s.waterfalls.push_back(f);
    core::SceneRoad road;
    road.id = id++;
    road.nodes = {{-20, 0}, {20, 0}};
    s.roads.push_back(road);
    core::SceneRegion region;
    region.id = id++;
    region.polygon = {{0, 0}, {10, 0}, {10, 10}};
    s.regions.push_back(region);
    core::SceneScatter rule;
    rule.id = id++;
    rule.polygon = {{0, 0}, {10, 0}, {10, 10}};
    s.scatters.push_back(rule);
    // Instances take no id from the counter; the rule and the candidate tell them apart, here (12,
    // 0), (12, 1) and (12, 2).
    for (int i = 0; i < 3; ++i) {
        core::SceneScattered inst;
        inst.rule = rule.id;
        inst.candidate = static_cast<std::uint64_t>(i);
        inst.x = static_cast<float>(i);
        s.scattered.push_back(inst);
    }
    core::SceneBuilding b;
    b.id = id++;
    b.root = 3;
    s.buildings.push_back(b);
    // The counter ends at 14, the first free id, from which later edits number their new elements.
    s.nextId = id;
    return s;
}

// One random edit of a random kind; terrain edits paint a random window.
inline void RandomEdit(core::Scene& s, std::mt19937& rng) {
    core::Terrain& t = s.terrain;
    const int n = t.samples;
    // Fifteen cases are written out and the default takes the remaining value, 15. A case whose
    // list is already empty does nothing, so a run of edits can leave the scene as it was.
    switch (Pick(rng, 0, 15)) {
        case 0: {
            core::SceneObject o;
            o.id = s.nextId++;
            o.asset = "caixa";
            o.x = Uniform(rng, -20, 20);
            s.objects.push_back(o);
            break;
        }
        case 1:
            if (!s.objects.empty())
                s.objects.erase(s.objects.begin() +
                                Pick(rng, 0, static_cast<int>(s.objects.size()) - 1));
            break;
        case 2:
            if (!s.objects.empty())
                s.objects[static_cast<std::size_t>(
                              Pick(rng, 0, static_cast<int>(s.objects.size()) - 1))]
                    .y = Uniform(rng, 0, 5);
            break;
        case 3: {
            core::SceneJoint j;
            j.id = s.nextId++;
            // Ids 7 to 9 belong to the joint, lake and waterfall of the built scene, so the joint
            // may name something that is not an object.
            j.a = Pick(rng, 1, 9);
            j.limited = Pick(rng, 0, 1) == 1;
            s.joints.push_back(j);
            break;
        }
        case 4:
            if (!t.bodies.empty()) t.bodies[0].level = Uniform(rng, -1, 1);
            break;
        case 5: {
            core::Waterfall f;
            f.id = s.nextId++;
            f.x = Uniform(rng, -5, 5);
            s.waterfalls.push_back(f);
            break;
        }
        case 6:
            // The road keeps its id and grows a node, which makes this a change of an existing
            // element and not a new one.
            if (!s.roads.empty()) s.roads[0].nodes.push_back({Uniform(rng, -9, 9), 3.0f});
            break;
        case 7:
            if (!s.regions.empty()) s.regions.erase(s.regions.begin());
            break;
        case 8:
            if (!s.scattered.empty()) s.scattered[0].x = Uniform(rng, -3, 3);
            break;
        case 9: {
            core::SceneBuilding b;
            b.id = s.nextId++;
            b.floors = Pick(rng, 1, 3);
            s.buildings.push_back(b);
            break;
        }
        case 10:
            s.environment.hour = Uniform(rng, 0, 24);
            break;
        case 11:
            s.physics.velocityIterations = Pick(rng, 1, 20);
            break;
        case 12:
            s.name = "Mapa " + std::to_string(Pick(rng, 0, 99));
            break;
        case 13:
            t.layers[0].name = "camada" + std::to_string(Pick(rng, 0, 99));
            break;
        case 14: {
            // The window holds at least one sample and at most 5 by 5, clipped to the grid: with n
            // = 17, x0 = 15 and a draw of 4, x1 becomes 16 and not 19.
            const int x0 = Pick(rng, 0, n - 1), z0 = Pick(rng, 0, n - 1);
            const int x1 = std::min(n - 1, x0 + Pick(rng, 0, 4)),
                      z1 = std::min(n - 1, z0 + Pick(rng, 0, 4));
            // Scene copies can share grid storage, so writes go through Edit, which gives this
            // scene its own grid and leaves the copy it is compared with alone.
            auto& h = t.heights.Edit();
            auto& w = t.weights.Edit();
            auto& c = t.species[1].coverage.Edit();
            for (int z = z0; z <= z1; ++z) {
                for (int x = x0; x <= x1; ++x) {
                    const std::size_t i = static_cast<std::size_t>(z * n + x);
                    h[i] += Uniform(rng, -1, 1);
                    w[i] = {0.5f, 0.5f, 0.0f, 0.0f};
                    c[i] = Uniform(rng, 0, 1);
                }
            }
            // Diff does not read the samples of two terrains with the same clock, so without this
            // step the stroke would go unnoticed.
            t.AdvanceRevision();
            break;
        }
        default: {
            // The rule comes first because the instance below refers to it by id.
            core::SceneScatter rule;
            rule.id = s.nextId++;
            s.scatters.push_back(rule);
            core::SceneScattered inst;
            inst.rule = rule.id;
            s.scattered.push_back(inst);
            break;
        }
    }
}

}  // namespace quorin::authoring::test
