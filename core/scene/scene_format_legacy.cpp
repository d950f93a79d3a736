// Scene texts of versions 1 to 34, as earlier releases saved them. Each line
// is read under the test of the version that introduced it; what a version
// lacks keeps the defaults of a new scene, and the old forms are turned into
// the current model on the way in: the single map water becomes a water body,
// the four built-in plants become species, the 89-sample grid of version 2 is
// upsampled to 177, and the shared layer scale goes to every layer.

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "core/scene/scene_format.h"
#include "core/scene/scene_format_internal.h"

namespace quorin::core::scene_text_internal {

namespace {

constexpr int kOldSide = 89;
constexpr int kClassicSide = 177;

// What the old lines say that has no place of its own in the current model,
// kept until the step that converts it.
struct OldForms {
    bool oldSurface = false;
    bool mapWater = true;
    float sharedLayerScale = 1.5f;
    std::array<std::array<std::string, 4>, 4> layerNames;
    std::array<std::string, 4> sheets;
    std::array<int, 4> choices{0, 0, 0, 0};
    std::int64_t plantCount = 0;
    GridVector<float> plants;  // four coverages per sample
    WaterBody water;           // the map water, filled line by line
};

// Versions 8 to 25 carry extra flags between the legacy-field and night flags.
bool ReadMapLine(SceneTextIn& in, int version, Scene& scene, OldForms& old) {
    Terrain& t = scene.terrain;
    if (!Keyword(in, "MAP") || !in.String(scene.name) || !in.Float(t.width) || !in.Float(t.depth) ||
        !in.Flag(t.legacyField)) {
        return false;
    }
    if (version <= 9 && !in.Flag(old.oldSurface)) return false;
    if (version <= 25 && !in.Flag(old.mapWater)) return false;
    if (!in.Flag(scene.night)) return false;
    return t.Valid();
}

bool Dropped(SceneTextIn& in, int count) {
    float unused = 0.0f;
    for (int k = 0; k < count; ++k) {
        if (!in.Float(unused)) return false;
    }
    return true;
}

bool ReadSkyLine(SceneTextIn& in, int version, Environment& e) {
    if (!Keyword(in, "SKY")) return false;
    if (version == 11) return Dropped(in, 3) && in.Float(e.fog);
    if (!in.Float(e.hour) || !in.Float(e.sunIntensity) || !in.Float(e.sunDirection) ||
        !in.Float(e.atmosphere)) {
        return false;
    }
    if (version <= 13) {
        return Dropped(in, 4) && in.Float(e.fog) && in.Float(e.fogHeight) && in.Float(e.rain);
    }
    if (!in.Float(e.fog) || !in.Float(e.fogHeight) || !in.Float(e.rain)) return false;
    return version == 14 || in.Float(e.moonPhase);
}

bool ReadEnvironmentLines(SceneTextIn& in, int version, Scene& scene) {
    Environment& e = scene.environment;
    if (version >= 11 && !ReadSkyLine(in, version, e)) return false;
    if (version >= 13 && (!Keyword(in, "SKYBOX") || !in.String(e.skybox) ||
                          !in.Float(e.skyboxRotation) || !in.Float(e.skyboxExposure))) {
        return false;
    }
    if (version >= 16) {
        if (!Keyword(in, "WEATHER") || !in.Flag(e.thunder)) return false;
        if (version >= 21 && (!in.Float(e.windStrength) || !in.Float(e.windDirection))) {
            return false;
        }
    }
    if (version >= 21 &&
        (!Keyword(in, "LIGHT") || !in.Float(e.sunTemperature) || !in.Float(e.ambientLight))) {
        return false;
    }
    if (version >= 24) {
        PhysicsSettings& p = scene.physics;
        if (!Keyword(in, "PHYSICS") || !in.Float(p.gravity) || !in.Int(p.velocityIterations) ||
            !in.UInt32(p.positionIterations) || !in.Float(p.sleepSpeed) ||
            !in.Float(p.sleepAngularSpeed) || !in.Int(p.sleepTicks) || !in.Int(p.shockPasses) ||
            !in.Int(p.frictionMix) || !in.Int(p.restitutionMix) || !p.Valid()) {
            return false;
        }
    }
    // Before version 12 the hour was not stored with the sky; the night flag
    // decided whether the sun was up, so an hour that contradicts it is moved
    // to noon or to late night.
    if (version <= 11) {
        const bool below = e.SunDirection().y < 0.0f;
        if (below != scene.night) e.hour = scene.night ? 23.0f : 12.0f;
    }
    return true;
}

// Form A (to 18): position, yaw, one uniform scale and the solid flag; form B
// (19) names the object and adds every angle, scale and the hierarchy; form C
// (23) the body; form D (34) character, life and animation.
bool ReadOlderObject(SceneTextIn& in, int version, SceneObject& o) {
    if (version <= 18) {
        float scale = 1.0f;
        if (!in.Int(o.id) || !in.String(o.asset) || !in.Float(o.x) || !in.Float(o.y) ||
            !in.Float(o.z) || !in.Float(o.yaw) || !in.Float(scale) || !in.Flag(o.solid)) {
            return false;
        }
        o.scaleX = o.scaleY = o.scaleZ = scale;
        return true;
    }
    if (!in.Int(o.id) || !in.String(o.asset) || !in.String(o.name) || !in.Float(o.x) ||
        !in.Float(o.y) || !in.Float(o.z) || !in.Float(o.pitch) || !in.Float(o.yaw) ||
        !in.Float(o.roll) || !in.Float(o.scaleX) || !in.Float(o.scaleY) || !in.Float(o.scaleZ) ||
        !in.Flag(o.solid) || !in.Flag(o.visible) || !in.Flag(o.locked) || !in.Int(o.parent)) {
        return false;
    }
    if (version >= 23) {
        int body = 0;
        if (!in.Int(body) || !in.Float(o.mass) || !in.Float(o.friction) ||
            !in.Float(o.restitution)) {
            return false;
        }
        if (body < 0 || body > 2) return in.Fail(), false;
        o.body = static_cast<SceneObject::Body>(body);
    }
    if (version >= 34) {
        if (!in.Flag(o.character) || !in.Flag(o.hasLife) || !in.Float(o.life) ||
            !in.String(o.initialAnimation) || !in.Flag(o.animate) || !in.Float(o.animationSpeed)) {
            return false;
        }
    }
    return true;
}

// The 89 x 89 grid of version 2 on a 177 x 177 one: every old cell is split
// along its diagonal from (y0, x0) to (y0 + 1, x0 + 1) and the new samples lie
// on the two triangles, so the old samples reappear unchanged at even rows and
// columns.
GridVector<float> UpsampleOldGrid(const GridVector<float>& old) {
    GridVector<float> out;
    out.resize(static_cast<std::size_t>(kClassicSide) * kClassicSide);
    auto h = [&old](int r, int c) {
        return old[static_cast<std::size_t>(r) * kOldSide + static_cast<std::size_t>(c)];
    };
    for (int j = 0; j < kClassicSide; ++j) {
        const int y0 = j == kClassicSide - 1 ? kOldSide - 2 : j / 2;
        const float ty = static_cast<float>(j) * 0.5f - static_cast<float>(y0);
        for (int i = 0; i < kClassicSide; ++i) {
            const int x0 = i == kClassicSide - 1 ? kOldSide - 2 : i / 2;
            const float tx = static_cast<float>(i) * 0.5f - static_cast<float>(x0);
            float v;
            if (ty >= tx) {
                v = (1.0f - ty) * h(y0, x0) + (ty - tx) * h(y0 + 1, x0) + tx * h(y0 + 1, x0 + 1);
            } else {
                v = (1.0f - tx) * h(y0, x0) + (tx - ty) * h(y0, x0 + 1) + ty * h(y0 + 1, x0 + 1);
            }
            out[static_cast<std::size_t>(j) * kClassicSide + static_cast<std::size_t>(i)] = v;
        }
    }
    return out;
}

// TERRAIN of versions 2 to 34: a fixed grid until 28, the map water level
// until 25, the height range from 30.
bool ReadTerrainLine(SceneTextIn& in, int version, Terrain& t, OldForms& old) {
    std::int64_t count = 0;
    if (!Keyword(in, "TERRAIN") || !in.Int64(count)) return false;
    if (version <= 25 && !in.Float(old.water.level)) return false;
    if (version >= 30) {
        if (!in.Float(t.minHeight) || !in.Float(t.maxHeight)) return false;
        if (!ValidHeightRange(t)) return false;
    }
    if (count < 0 || count > kMaxHeightSamples) return false;
    if (count == 0) return true;
    if (version == 2) {
        if (count != static_cast<std::int64_t>(kOldSide) * kOldSide) return false;
        GridVector<float> old89;
        if (!ReadSamples(in, static_cast<std::size_t>(count), old89)) return false;
        t.heights.assign(UpsampleOldGrid(old89));
    } else {
        // Up to version 28 the grid is the classic one, which the terrain
        // already has; later versions give any square grid.
        if (version <= 28 && count != static_cast<std::int64_t>(kClassicSide) * kClassicSide) {
            return false;
        }
        if (!ReadSquareHeights(in, count, t)) return false;
    }
    t.AdvanceRevision();
    return true;
}

bool ReadLayersSection(SceneTextIn& in, int version, Terrain& t) {
    std::int64_t count = 0;
    if (!Keyword(in, "LAYERS") || !in.Int64(count)) return false;
    if (count < 0 || count > 4) return false;
    for (std::int64_t k = 0; k < count; ++k) {
        TerrainSurface::MaterialLayer layer;
        if (!in.String(layer.name) || !in.Int(layer.role) || !ReadColor(in, layer.r) ||
            !ReadColor(in, layer.g) || !ReadColor(in, layer.b) || !ReadMaps(in, layer.maps)) {
            return false;
        }
        if (version >= 20 && !in.Float(layer.scale)) return false;
        t.layers.push_back(std::move(layer));
    }
    return true;
}

// The map water's look: WATER until 25 (style from 17), WATERMATERIAL from 9.
bool ReadWaterLines(SceneTextIn& in, int version, WaterBody& w) {
    if (!Keyword(in, "WATER") || !in.Float(w.clarity) || !in.Float(w.waves) || !in.Float(w.speed) ||
        !in.Float(w.foam)) {
        return false;
    }
    if (version >= 17 && !in.Int(w.style)) return false;
    if (version >= 9 &&
        (!Keyword(in, "WATERMATERIAL") || !in.Float(w.textureScale) || !ReadMaps(in, w.maps))) {
        return false;
    }
    return true;
}

bool ReadMaterials(SceneTextIn& in, Terrain& t) {
    std::int64_t count = 0;
    if (!Keyword(in, "MATERIALS") || !GridCount(in, t.samples, count)) return false;
    if (count == 0) return true;
    const std::size_t entries = static_cast<std::size_t>(count);
    if (!TextCanHold(in, entries * 4)) return false;
    GridVector<std::array<float, 4>> weights;
    weights.resize(entries);
    if (!in.Samples(weights.data()->data(), entries * 4)) return false;
    t.weights.assign(std::move(weights));
    return true;
}

bool ReadPlants(SceneTextIn& in, const Terrain& t, OldForms& old) {
    if (!Keyword(in, "PLANTS") || !GridCount(in, t.samples, old.plantCount)) return false;
    if (old.plantCount == 0) return true;
    return ReadSamples(in, static_cast<std::size_t>(old.plantCount) * 4, old.plants);
}

bool ReadSpeciesSection(SceneTextIn& in, int version, Terrain& t) {
    std::int64_t count = 0;
    if (!Keyword(in, "SPECIES") || !in.Int64(count)) return false;
    if (count < 0 || count > 32) return false;
    for (std::int64_t k = 0; k < count; ++k) {
        TerrainVegetation::PlantSpecies s;
        if (!in.String(s.name) || !in.String(s.sheet) || !in.Int(s.choice) || !in.Float(s.size) ||
            !in.Flag(s.margin)) {
            return false;
        }
        if (version >= 20 && (!in.Float(s.spin) || !in.Float(s.sizeVariation) ||
                              !in.Float(s.brightnessVariation) || !in.Float(s.hueVariation))) {
            return false;
        }
        if (version >= 31 && !in.String(s.model)) return false;
        if (version >= 32 && !in.Float(s.density)) return false;
        std::int64_t coverage = 0;
        if (!GridCount(in, t.samples, coverage)) return false;
        if (coverage > 0) {
            GridVector<float> values;
            if (!ReadSamples(in, static_cast<std::size_t>(coverage), values)) return false;
            s.coverage.assign(std::move(values));
        }
        t.species.push_back(std::move(s));
    }
    return true;
}

// The four plants that earlier releases drew without a species list.
void AddBuiltInSpecies(Terrain& t, const OldForms& old) {
    struct BuiltIn {
        const char* name;
        float size;
        bool margin;
    };
    static const BuiltIn kBuiltIn[4] = {
        {"Capim", 1.0f, false},
        {"Flores silvestres", 1.35f, false},
        {"Samambaias", 1.7f, false},
        {"Juncos de margem", 3.0f, true},
    };
    const std::size_t samples = static_cast<std::size_t>(old.plantCount);
    for (std::size_t k = 0; k < 4; ++k) {
        TerrainVegetation::PlantSpecies s;
        s.name = kBuiltIn[k].name;
        s.size = kBuiltIn[k].size;
        s.margin = kBuiltIn[k].margin;
        s.sheet = old.sheets[k];
        s.choice = old.choices[k];
        bool covers = false;
        if (samples > 0) {
            GridVector<float> coverage;
            coverage.resize(samples);
            for (std::size_t i = 0; i < samples; ++i) {
                coverage[i] = old.plants[i * 4 + k];
                covers = covers || coverage[i] > 0.0f;
            }
            if (covers) s.coverage.assign(std::move(coverage));
        }
        if (covers || !s.sheet.empty()) t.species.push_back(std::move(s));
    }
}

// Layers of versions 3 to 9 are the classic four with the names read after
// SURFACE, unless the map used the old surface and painted nothing.
void SettleClassicLayers(Terrain& t, const OldForms& old) {
    bool anyName = false;
    for (const auto& entry : old.layerNames) {
        for (const std::string& name : entry) anyName = anyName || !name.empty();
    }
    if (old.oldSurface && t.weights.empty() && !anyName) {
        t.layers.clear();
        return;
    }
    t.layers = TerrainSurface::ClassicLayers(!old.oldSurface);
    for (std::size_t k = 0; k < 4; ++k) t.layers[k].maps = old.layerNames[k];
}

// SURFACE to the plant species of versions 3 to 34.
bool ReadSurfaceLines(SceneTextIn& in, int version, Terrain& t, OldForms& old) {
    if (!Keyword(in, "SURFACE")) return false;
    if (version <= 19 && !in.Float(old.sharedLayerScale)) return false;
    if (!in.Float(t.plantDensity) || !in.Float(t.plantScale) || !in.Float(t.plantSlope) ||
        !in.UInt32(t.seed)) {
        return false;
    }
    t.layers.clear();
    if (version <= 9) {
        for (auto& entry : old.layerNames) {
            if (version == 3 ? !in.String(entry[0]) : !ReadMaps(in, entry)) return false;
        }
    } else if (!ReadLayersSection(in, version, t)) {
        return false;
    }
    if (version == 5 || version == 6) {
        if (!Keyword(in, "PLANTSHEETS") || !ReadMaps(in, old.sheets)) return false;
        if (version == 6) {
            for (int& choice : old.choices) {
                if (!in.Int(choice)) return false;
            }
        }
    }
    if (version <= 25 && !ReadWaterLines(in, version, old.water)) return false;
    if (!ReadMaterials(in, t)) return false;
    if (version <= 6) {
        if (!ReadPlants(in, t, old)) return false;
    } else if (!ReadSpeciesSection(in, version, t)) {
        return false;
    }
    if (version <= 9) SettleClassicLayers(t, old);
    if (version <= 19) {
        for (TerrainSurface::MaterialLayer& layer : t.layers) layer.scale = old.sharedLayerScale;
    }
    if (version <= 6) AddBuiltInSpecies(t, old);
    return true;
}

// The one water of old maps covers the whole map and takes the next id.
bool AddMapWater(Scene& scene, OldForms& old) {
    if (scene.nextId == std::numeric_limits<int>::max()) return false;
    WaterBody w = std::move(old.water);
    w.id = scene.nextId++;
    w.kind = WaterBody::Lake;
    w.enabled = old.mapWater;
    w.name = "\xc3\x81gua";
    scene.terrain.bodies.push_back(std::move(w));
    return true;
}

bool ReadDeterminism(SceneTextIn& in, Scene& scene) {
    std::int64_t determinism = 0;
    if (!Keyword(in, "DETERMINISM") || !in.Int64(determinism)) return false;
    if (determinism < 1 || determinism > 4294967295LL) return false;
    scene.determinismLevel = static_cast<int>(static_cast<std::uint32_t>(determinism));
    return true;
}

}  // namespace

bool ReadMaps(SceneTextIn& in, std::array<std::string, 4>& maps) {
    for (std::string& m : maps) {
        if (!in.String(m)) return false;
    }
    return true;
}

bool ReadOlderScene(SceneTextIn& in, int version, int objectCount, Scene& scene) {
    OldForms old;
    if (version >= 8 && !ReadMapLine(in, version, scene, old)) return false;
    if (!ReadEnvironmentLines(in, version, scene)) return false;

    // The shortest object line (form A) holds eight tokens.
    scene.objects.reserve(std::min(static_cast<std::size_t>(objectCount), in.Remaining() / 16 + 1));
    for (int k = 0; k < objectCount; ++k) {
        SceneObject o;
        if (!ReadOlderObject(in, version, o)) return false;
        scene.objects.push_back(std::move(o));
    }

    Terrain& t = scene.terrain;
    if (version >= 2 && !ReadTerrainLine(in, version, t, old)) return false;
    if (version >= 3 && !ReadSurfaceLines(in, version, t, old)) return false;
    if (version <= 25 && !AddMapWater(scene, old)) return false;
    if (version <= 17) return true;

    if (version >= 26 && !ReadWaterSection(in, version, t.bodies)) return false;
    if (!ReadWaterfallSection(in, version, scene.waterfalls)) return false;
    if (version >= 25 && !ReadJointSection(in, scene.joints)) return false;
    if (version >= 33 && !ReadFeatures(in, scene)) return false;
    if (version >= 22 && !ReadDeterminism(in, scene)) return false;
    return true;
}

}  // namespace quorin::core::scene_text_internal
