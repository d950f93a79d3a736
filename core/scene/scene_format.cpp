// The scene text as a whole: version choice, line order, the map, object and
// terrain lines, and the reader that accepts a text whole or refuses it whole.

#include "core/scene/scene_format.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "core/foundation/manifest.h"
#include "core/scene/scene_format_internal.h"
#include "core/scene/scene_validation.h"

namespace quorin::core {

namespace {

using namespace scene_text_internal;

using Form = SceneTextOut::FloatForm;

// The order of the tokens here is the format: ReadObject takes the same 29 back by position, with
// no names between them. A field added here must be added there, and it also changes the token
// count behind the reserve in ReadScene and the fields OutlinesDiffer compares. draw_distance and
// cast_shadow are not on this line; values other than 0 and true raise the version in
// SceneTextVersionFor instead.
void WriteObject(SceneTextOut& out, const SceneObject& o) {
    out.Int(o.id);
    out.PlainWordOrString(o.asset);
    out.String(o.name);
    for (float v : {o.x, o.y, o.z, o.pitch, o.yaw, o.roll, o.scaleX, o.scaleY, o.scaleZ}) {
        out.Float(v);
    }
    out.Flag(o.solid);
    out.Flag(o.visible);
    out.Flag(o.locked);
    out.Int(o.parent);
    out.Int(o.body);
    out.Float(o.mass);
    out.Float(o.friction);
    out.Float(o.restitution);
    out.Flag(o.character);
    out.Flag(o.hasLife);
    out.Float(o.life);
    out.String(o.initialAnimation);
    out.Flag(o.animate);
    out.Float(o.animationSpeed);
    out.String(o.walkAnimation);
    out.Float(o.roamRadius);
    out.Float(o.walkSpeed);
    out.EndLine();
}

// The chain stops at the first token that does not parse, which leaves `o` partly filled, so the
// caller must drop it on false.
bool ReadObject(SceneTextIn& in, SceneObject& o) {
    int body = 0;
    if (!in.Int(o.id) || !in.String(o.asset) || !in.String(o.name) || !in.Float(o.x) ||
        !in.Float(o.y) || !in.Float(o.z) || !in.Float(o.pitch) || !in.Float(o.yaw) ||
        !in.Float(o.roll) || !in.Float(o.scaleX) || !in.Float(o.scaleY) || !in.Float(o.scaleZ) ||
        !in.Flag(o.solid) || !in.Flag(o.visible) || !in.Flag(o.locked) || !in.Int(o.parent) ||
        !in.Int(body) || !in.Float(o.mass) || !in.Float(o.friction) || !in.Float(o.restitution) ||
        !in.Flag(o.character) || !in.Flag(o.hasLife) || !in.Float(o.life) ||
        !in.String(o.initialAnimation) || !in.Flag(o.animate) || !in.Float(o.animationSpeed) ||
        !in.String(o.walkAnimation) || !in.Float(o.roamRadius) || !in.Float(o.walkSpeed)) {
        return false;
    }
    // Checked before the cast, so an integer outside 0 to 2 never becomes a Body value: a 3 in the
    // text refuses the whole scene. The comma expression calls Fail and then yields false.
    if (body < 0 || body > 2) return in.Fail(), false;
    o.body = static_cast<SceneObject::Body>(body);
    return true;
}

// The version a header names, or 0.
int HeaderVersion(const std::string& header) {
    // Tags are compared as whole strings, not parsed as numbers, so "QUORIN_SCENE_035" names no
    // version and gives 0, as does a number above SceneTextVersion.
    for (int n = 1; n <= SceneTextVersion; ++n) {
        const std::string tag = "QUORIN_SCENE_" + std::to_string(n);
        // An empty alias means the tag has none. Without the empty test, an empty header would
        // match such a tag.
        const std::string legacy = LegacyHeaderOf(tag);
        if (header == tag || (!legacy.empty() && header == legacy)) return n;
    }
    return 0;
}

}  // namespace

namespace scene_text_internal {

// The word is consumed even when it is the wrong one, so this cannot probe for an optional
// section. ReadScene reads the word itself where a section may be absent.
bool Keyword(SceneTextIn& in, const char* expected) {
    std::string word;
    if (!in.Word(word)) return false;
    if (word != expected) return in.Fail(), false;
    return true;
}

// A grid count: 0, or the square of the samples per side.
bool GridCount(SceneTextIn& in, int samples, std::int64_t& count) {
    if (!in.Int64(count)) return false;
    // Multiplied in 64 bits to stay clear of int overflow. With 513 samples per side the count
    // must be 0 or 263169. `samples` must already hold the side read from the TERRAIN section.
    const std::int64_t grid = static_cast<std::int64_t>(samples) * samples;
    if (count != 0 && count != grid) return in.Fail(), false;
    return true;
}

// Every sample takes at least two bytes of text (a digit and a separator), so
// a count the rest of the text cannot hold is refused before any allocation.
bool TextCanHold(SceneTextIn& in, std::size_t count) {
    // The added 1 covers a last sample with no separator after it: the seven bytes "1 2 3 4" give
    // 7 / 2 + 1 = 4, so four samples pass and five are refused.
    if (count > in.Remaining() / 2 + 1) return in.Fail(), false;
    return true;
}

// The size test comes before resize, so a huge count in a short text costs no memory. After a
// failed read `out` may be partly filled, which is why callers read into a local grid and assign
// it only on success.
bool ReadSamples(SceneTextIn& in, std::size_t count, GridVector<float>& out) {
    if (!TextCanHold(in, count)) return false;
    out.resize(count);
    return in.Samples(out.data(), count);
}

// The range must span at least 4: 0 to 4 passes, 0 to 3 is refused.
bool ValidHeightRange(const Terrain& terrain) {
    return std::isfinite(terrain.minHeight) && std::isfinite(terrain.maxHeight) &&
           terrain.minHeight >= -4000.0f && terrain.maxHeight <= 8000.0f &&
           terrain.maxHeight - terrain.minHeight >= 4.0f;
}

bool ReadSquareHeights(SceneTextIn& in, std::int64_t count, Terrain& terrain) {
    // The root is rounded and then squared again, so only exact squares pass: 66049 gives 257 and
    // is accepted, while 66050 also gives 257 but fails because 257 * 257 is 66049.
    const std::int64_t side = std::llround(std::sqrt(static_cast<double>(count)));
    if (side < 2 || side > 2048 || side * side != count) return false;
    // Must be set before MATERIALS and SPECIES are read, since GridCount measures their grids
    // against this side.
    terrain.samples = static_cast<int>(side);
    GridVector<float> heights;
    if (!ReadSamples(in, static_cast<std::size_t>(count), heights)) return false;
    terrain.heights.assign(std::move(heights));
    return true;
}

bool ReadColor(SceneTextIn& in, std::uint8_t& out) {
    // Read as an int first so that 256 is refused instead of wrapping to 0 in the byte.
    int value = 0;
    if (!in.Int(value)) return false;
    if (value < 0 || value > 255) return in.Fail(), false;
    out = static_cast<std::uint8_t>(value);
    return true;
}

// The last step for both the older and the current formats. Text left over after the scene refuses
// it, and `target` is assigned only once everything has passed, so a failed read leaves the
// caller's scene as it was.
bool FinishReadScene(SceneTextIn& in, Scene& scene, Scene& target) {
    const Terrain& t = scene.terrain;
    // Must come before Valid, which applies the object limit. A terrain with no height samples and
    // no legacy field gets the larger limit; other scenes keep the one they have.
    if (t.heights.empty() && !t.legacyField) scene.objectLimit = MaxRegionObjects;
    if (!in.AtEnd()) return false;
    if (!Valid(scene)) return false;
    target = std::move(scene);
    return true;
}

}  // namespace scene_text_internal

// Picks the lowest of versions 35 to 37 that has the sections the scene needs, so a scene using
// none of the newer values is still written as 35.
int SceneTextVersionFor(const Scene& scene) {
    const Environment& e = scene.environment;
    if (!e.LightingAtDefaults() || !e.haze.legacy) return 37;
    // The whole list is searched for a reason to write 37 before any object may answer 36. In a
    // single loop, a first object without a shadow would return 36 and hide a later one that needs
    // 37.
    for (const SceneObject& o : scene.objects) {
        if (o.ExtendedRenderValuesOff()) return 37;
    }
    for (const SceneObject& o : scene.objects) {
        if (!(o.draw_distance == 0.0f) || !o.cast_shadow) return 36;
    }
    return 35;
}

// Writes both the full text and the outline; the order must match what ReadScene expects. Without
// samples only the sample values are left out. The grid counts stay, so terrains with grids of
// different sizes already differ in their outlines.
void WriteSceneParts(SceneTextOut& out, const Scene& scene, bool withSamples) {
    const int version = SceneTextVersionFor(scene);
    const Terrain& t = scene.terrain;
    const Environment& e = scene.environment;
    // The float form is a state of the writer and holds until it is set again, so moving a line
    // past one of these calls changes how its numbers are written.
    out.SetFloatForm(Form::General9);

    out.Word("QUORIN_SCENE_" + std::to_string(version));
    out.EndLine();
    out.Int(scene.nextId);
    out.UInt(scene.objects.size());
    out.EndLine();
    out.Word("MAP");
    out.String(scene.name);
    out.Float(t.width);
    out.Float(t.depth);
    out.Flag(t.legacyField);
    out.Flag(scene.night);
    out.EndLine();

    out.Word("SKY");
    for (float v : {e.hour, e.sunIntensity, e.sunDirection, e.atmosphere, e.fog, e.fogHeight,
                    e.rain, e.moonPhase}) {
        out.Float(v);
    }
    out.EndLine();
    out.Word("SKYBOX");
    out.String(e.skybox);
    out.Float(e.skyboxRotation);
    out.Float(e.skyboxExposure);
    out.EndLine();
    out.Word("WEATHER");
    out.Flag(e.thunder);
    out.Float(e.windStrength);
    out.Float(e.windDirection);
    out.EndLine();
    out.Word("LIGHT");
    out.Float(e.sunTemperature);
    out.Float(e.ambientLight);
    out.EndLine();
    // Only under 37, because for 35 and 36 the reader requires PHYSICS directly after the LIGHT
    // line.
    if (version == 37) WriteLighting(out, e);
    const PhysicsSettings& p = scene.physics;
    out.Word("PHYSICS");
    out.Float(p.gravity);
    out.Int(p.velocityIterations);
    out.UInt(p.positionIterations);
    out.Float(p.sleepSpeed);
    out.Float(p.sleepAngularSpeed);
    out.Int(p.sleepTicks);
    out.Int(p.shockPasses);
    out.Int(p.frictionMix);
    out.Int(p.restitutionMix);
    out.EndLine();

    for (const SceneObject& o : scene.objects) WriteObject(out, o);

    out.Word("TERRAIN");
    out.UInt(t.heights.size());
    out.Float(t.minHeight);
    out.Float(t.maxHeight);
    out.EndLine();
    // Applies to more than the heights: the SURFACE values, layer scales, material weights and
    // each species' size are written in this form too.
    out.SetFloatForm(Form::Fixed3);
    if (withSamples) out.Samples(t.heights.data(), t.heights.size(), 16);

    out.Word("SURFACE");
    out.Float(t.plantDensity);
    out.Float(t.plantScale);
    out.Float(t.plantSlope);
    out.UInt(t.seed);
    out.EndLine();
    out.Word("LAYERS");
    out.UInt(t.layers.size());
    out.EndLine();
    for (const TerrainSurface::MaterialLayer& layer : t.layers) {
        out.String(layer.name);
        out.Int(layer.role);
        out.Int(layer.r);
        out.Int(layer.g);
        out.Int(layer.b);
        for (const std::string& m : layer.maps) out.String(m);
        out.Float(layer.scale);
        out.EndLine();
    }
    out.Word("MATERIALS");
    out.UInt(t.weights.size());
    out.EndLine();
    // The weights go out as one flat run of floats, which the assertion below allows by ruling out
    // padding between entries. The empty test is needed because data()->data() would otherwise go
    // through a pointer to no element.
    if (withSamples && !t.weights.empty()) {
        static_assert(sizeof(std::array<float, 4>) == 4 * sizeof(float));
        out.Samples(t.weights.data()->data(), t.weights.size() * 4, 4);
    }
    out.Word("SPECIES");
    out.UInt(t.species.size());
    out.EndLine();
    for (const TerrainVegetation::PlantSpecies& s : t.species) {
        out.String(s.name);
        out.String(s.sheet);
        out.Int(s.choice);
        out.Float(s.size);
        out.Flag(s.margin);
        // Only the values from spin to density use the nine-digit form. It is switched back before
        // the coverage count, so coverage samples and the next species' size are in Fixed3 again.
        out.SetFloatForm(Form::General9);
        out.Float(s.spin);
        out.Float(s.sizeVariation);
        out.Float(s.brightnessVariation);
        out.Float(s.hueVariation);
        out.String(s.model);
        out.Float(s.density);
        out.SetFloatForm(Form::Fixed3);
        out.UInt(s.coverage.size());
        out.EndLine();
        if (withSamples) out.Samples(s.coverage.data(), s.coverage.size(), 16);
    }

    WriteWaterSection(out, t.bodies);
    WriteWaterfallSection(out, scene.waterfalls);
    WriteJointSection(out, scene.joints);
    WriteFeatures(out, scene);
    // Version 36 must have this section, as its reader goes into it without testing the word.
    // Version 37 may be read with or without it.
    if (version >= 36) WriteRenderSection(out, scene, version == 37);
    out.Word("DETERMINISM");
    // The level written is fixed, whatever scene.determinismLevel holds, so a scene read with
    // another level is written back with 4.
    out.Int(4);
    out.EndLine();
}

std::string SceneText(const Scene& scene) {
    std::string text;
    // Room for the samples up front spares copying a text of a hundred
    // megabytes each time the string grows.
    const Terrain& t = scene.terrain;
    // A weight entry holds four floats, hence the factor. For a side of 1025 with heights and
    // weights this gives 1050625 * 5 = 5253125 samples, and about 37 MB at 7 bytes each. It is
    // only an estimate: a longer text still grows the string.
    std::size_t samples = t.heights.size() + t.weights.size() * 4;
    for (const auto& s : t.species) samples += s.coverage.size();
    text.reserve(samples * 7 + scene.objects.size() * 160 + 4096);
    SceneTextOut out(text);
    WriteSceneParts(out, scene, true);
    return text;
}

// Equal outlines do not mean equal scenes, because sample values are missing from them.
// SceneDocument therefore also asks SameSamples before it treats two scenes as the same.
std::string SceneOutlineText(const Scene& scene) {
    std::string text;
    SceneTextOut out(text);
    WriteSceneParts(out, scene, false);
    return text;
}

void WriteScene(std::ostream& stream, const Scene& scene) {
    const std::string text = SceneText(scene);
    // Nothing is returned, so a caller learns of a failed write only from the state of the stream.
    stream.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void WriteSceneOutline(std::ostream& stream, const Scene& scene) {
    const std::string text = SceneOutlineText(scene);
    stream.write(text.data(), static_cast<std::streamsize>(text.size()));
}

bool ReadScene(std::istream& stream, Scene& target) {
    // Stream buffer iterators take the bytes as they are, whitespace included, from the current
    // position to the end. The extra parentheses around the first argument keep the line from
    // being parsed as a function declaration.
    std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    return ReadScene(text, target);
}

// Everything is read into a local scene, section by section in the order WriteSceneParts writes
// them, and the first mismatch returns false. Counts are checked before they size anything, and
// `target` is touched only by FinishReadScene.
bool ReadScene(std::string_view text, Scene& target) {
    SceneTextIn in(text);
    Scene scene;
    Terrain& t = scene.terrain;
    Environment& e = scene.environment;

    std::string header;
    int objectCount = 0;
    // These three tokens open the text in every version, so they are read before the version
    // decides which reader goes on.
    if (!in.Word(header) || !in.Int(scene.nextId) || !in.Int(objectCount)) return false;
    // As many objects as any scene may hold; the scene's own limit is applied
    // by Valid once the terrain that decides it has been read.
    if (objectCount < 0 || objectCount > MaxRegionObjects) return false;
    const int version = HeaderVersion(header);
    if (version == 0) return false;
    // Starts from 0 instead of whatever a new Scene holds; the current format overwrites it from
    // the DETERMINISM line at the end.
    scene.determinismLevel = 0;
    if (version < 35) {
        if (!ReadOlderScene(in, version, objectCount, scene)) return false;
        return FinishReadScene(in, scene, target);
    }

    int legacy = 0, night = 0;
    if (!Keyword(in, "MAP") || !in.String(scene.name) || !in.Float(t.width) || !in.Float(t.depth) ||
        !in.Int(legacy) || !in.Int(night)) {
        return false;
    }
    if ((legacy != 0 && legacy != 1) || (night != 0 && night != 1)) return false;
    t.legacyField = legacy == 1;
    scene.night = night == 1;
    // Checks the terrain as soon as its size is known, so a bad size is refused before any grid is
    // read.
    if (!t.Valid()) return false;

    if (!Keyword(in, "SKY") || !in.Float(e.hour) || !in.Float(e.sunIntensity) ||
        !in.Float(e.sunDirection) || !in.Float(e.atmosphere) || !in.Float(e.fog) ||
        !in.Float(e.fogHeight) || !in.Float(e.rain) || !in.Float(e.moonPhase)) {
        return false;
    }
    if (!Keyword(in, "SKYBOX") || !in.String(e.skybox) || !in.Float(e.skyboxRotation) ||
        !in.Float(e.skyboxExposure)) {
        return false;
    }
    if (!Keyword(in, "WEATHER") || !in.Flag(e.thunder) || !in.Float(e.windStrength) ||
        !in.Float(e.windDirection)) {
        return false;
    }
    if (!Keyword(in, "LIGHT") || !in.Float(e.sunTemperature) || !in.Float(e.ambientLight)) {
        return false;
    }
    std::string word;
    // The word after LIGHT is held rather than demanded, because version 37 may place LIGHTING,
    // HAZE, both or neither before PHYSICS. Each optional section read loads the next word in
    // turn. The order is fixed: HAZE followed by LIGHTING leaves LIGHTING in `word` and fails the
    // PHYSICS test.
    if (!in.Word(word)) return false;
    if (version == 37) {
        if (word == "LIGHTING") {
            if (!ReadLighting(in, e) || !in.Word(word)) return false;
        }
        if (word == "HAZE") {
            if (!ReadHaze(in, e.haze) || !in.Word(word)) return false;
        }
    }
    PhysicsSettings& p = scene.physics;
    if (word != "PHYSICS" || !in.Float(p.gravity) || !in.Int(p.velocityIterations) ||
        !in.UInt32(p.positionIterations) || !in.Float(p.sleepSpeed) ||
        !in.Float(p.sleepAngularSpeed) || !in.Int(p.sleepTicks) || !in.Int(p.shockPasses) ||
        !in.Int(p.frictionMix) || !in.Int(p.restitutionMix) || !p.Valid()) {
        return false;
    }

    // Each object line holds 29 tokens, so the text's size bounds how many can follow.
    scene.objects.reserve(std::min(static_cast<std::size_t>(objectCount), in.Remaining() / 58 + 1));
    for (int k = 0; k < objectCount; ++k) {
        // A fresh object each time, so fields that are not on the line keep their defaults until a
        // render section is read.
        SceneObject o;
        if (!ReadObject(in, o)) return false;
        scene.objects.push_back(std::move(o));
    }

    std::int64_t count = 0;
    if (!Keyword(in, "TERRAIN") || !in.Int64(count) || !in.Float(t.minHeight) ||
        !in.Float(t.maxHeight)) {
        return false;
    }
    if (count < 0 || count > kMaxHeightSamples) return false;
    if (!ValidHeightRange(t)) return false;
    // With a count of 0 the heights stay empty and t.samples keeps its initial value, which later
    // grid counts are then measured against.
    if (count > 0) {
        if (!ReadSquareHeights(in, count, t)) return false;
        t.AdvanceRevision();
    }

    if (!Keyword(in, "SURFACE") || !in.Float(t.plantDensity) || !in.Float(t.plantScale) ||
        !in.Float(t.plantSlope) || !in.UInt32(t.seed)) {
        return false;
    }
    // Cleared so that "LAYERS 0" means no layers, whatever a new Terrain starts with.
    t.layers.clear();
    if (!Keyword(in, "LAYERS") || !in.Int64(count)) return false;
    // Four is also the number of weights in each MATERIALS entry.
    if (count < 0 || count > 4) return false;
    for (std::int64_t k = 0; k < count; ++k) {
        TerrainSurface::MaterialLayer layer;
        if (!in.String(layer.name) || !in.Int(layer.role) || !ReadColor(in, layer.r) ||
            !ReadColor(in, layer.g) || !ReadColor(in, layer.b)) {
            return false;
        }
        for (std::string& m : layer.maps) {
            if (!in.String(m)) return false;
        }
        if (!in.Float(layer.scale)) return false;
        t.layers.push_back(std::move(layer));
    }

    if (!Keyword(in, "MATERIALS") || !GridCount(in, t.samples, count)) return false;
    if (count > 0) {
        const std::size_t entries = static_cast<std::size_t>(count);
        // The count is in grid points, but each point is four numbers in the text: a side of 257
        // gives 66049 entries and 264196 values to find room for.
        if (!TextCanHold(in, entries * 4)) return false;
        GridVector<std::array<float, 4>> weights;
        weights.resize(entries);
        if (!in.Samples(weights.data()->data(), entries * 4)) return false;
        t.weights.assign(std::move(weights));
    }

    if (!Keyword(in, "SPECIES") || !in.Int64(count)) return false;
    if (count < 0 || count > 32) return false;
    for (std::int64_t k = 0; k < count; ++k) {
        TerrainVegetation::PlantSpecies s;
        std::int64_t coverage = 0;
        if (!in.String(s.name) || !in.String(s.sheet) || !in.Int(s.choice) || !in.Float(s.size) ||
            !in.Flag(s.margin) || !in.Float(s.spin) || !in.Float(s.sizeVariation) ||
            !in.Float(s.brightnessVariation) || !in.Float(s.hueVariation) || !in.String(s.model) ||
            !in.Float(s.density) || !GridCount(in, t.samples, coverage)) {
            return false;
        }
        // A count of 0 is valid and leaves the species with an empty coverage grid.
        if (coverage > 0) {
            GridVector<float> values;
            if (!ReadSamples(in, static_cast<std::size_t>(coverage), values)) return false;
            s.coverage.assign(std::move(values));
        }
        t.species.push_back(std::move(s));
    }

    if (!ReadWaterSection(in, version, t.bodies) ||
        !ReadWaterfallSection(in, version, scene.waterfalls) ||
        !ReadJointSection(in, scene.joints) || !ReadFeatures(in, scene)) {
        return false;
    }

    if (!in.Word(word)) return false;
    // The word has already been taken from the text, so it is handed to the section reader. In
    // version 37 it may be DETERMINISM already, and the section is then skipped.
    if (version == 36 || (version == 37 && word == "RENDER")) {
        if (!ReadRenderSection(in, scene, version, &word) || !in.Word(word)) return false;
    }
    std::int64_t determinism = 0;
    if (word != "DETERMINISM" || !in.Int64(determinism)) return false;
    if (determinism < 1 || determinism > 4294967295LL) return false;
    // Values up to 4294967295 are accepted and keep their 32 bits, so those above 2147483647
    // become negative: 4294967295 is stored as -1.
    scene.determinismLevel = static_cast<int>(static_cast<std::uint32_t>(determinism));
    return FinishReadScene(in, scene, target);
}

namespace {

// Samples compared a run at a time: a run whose bits match writes the same
// text and is passed with one memcmp; only a run that differs is read sample
// by sample. A grid that differs is then told apart near its first
// difference, instead of after a whole-grid memcmp and a second pass from the
// start (what an edit of a large terrain paid on every step).
constexpr std::size_t SameTextRun = 1024;

// Both arrays must hold `count` elements, and T must have no padding for the byte comparison to be
// meaningful. A count of 2500 is walked as runs of 1024, 1024 and 452.
template <class T, class Same>
bool SameRuns(const T* a, const T* b, std::size_t count, Same&& same) {
    for (std::size_t start = 0; start < count; start += SameTextRun) {
        const std::size_t n = std::min(SameTextRun, count - start);
        if (std::memcmp(a + start, b + start, n * sizeof(T)) == 0) continue;
        for (std::size_t i = start; i < start + n; ++i) {
            // Different bits do not settle it, since two close floats can be written as the same
            // text; only `same` decides.
            if (!same(a[i], b[i])) return false;
        }
    }
    return true;
}

}  // namespace

bool SameSampleTexts(const float* a, const float* b, std::size_t count) {
    // The lambda is needed because SameSampleText is overloaded, and a bare overloaded name could
    // not be deduced as the template argument.
    return SameRuns(a, b, count, [](float x, float y) { return SameSampleText(x, y); });
}

bool SameSampleText(const SharedGrid<float>& a, const SharedGrid<float>& b) {
    if (a.size() != b.size()) return false;
    // Grids that share storage are equal without reading a sample, which keeps comparing undo
    // steps that did not touch the terrain cheap. Testing `a` alone for empty is enough because
    // the sizes already match.
    if (a.SharesStorageWith(b) || a.empty()) return true;
    return SameSampleTexts(a.data(), b.data(), a.size());
}

// Compares sample values and grid sizes only. Names, layers and the other species values are left
// to the outline, so true here says nothing about the rest of the scene.
bool SameSamples(const Scene& a, const Scene& b) {
    const Terrain& ta = a.terrain;
    const Terrain& tb = b.terrain;
    if (!SameSampleText(ta.heights, tb.heights)) return false;
    if (ta.weights.size() != tb.weights.size()) return false;
    // Weights need their own comparison because an element is four floats. Two entries match only
    // when all four write the same text.
    if (!ta.weights.SharesStorageWith(tb.weights) && !ta.weights.empty() &&
        !SameRuns(ta.weights.data(), tb.weights.data(), ta.weights.size(),
                  [](const std::array<float, 4>& x, const std::array<float, 4>& y) {
                      for (int c = 0; c < 4; ++c) {
                          if (!SameSampleText(x[c], y[c])) return false;
                      }
                      return true;
                  })) {
        return false;
    }
    if (ta.species.size() != tb.species.size()) return false;
    // Species are paired by position, so the same species in another order are compared against
    // each other's coverage.
    for (std::size_t k = 0; k < ta.species.size(); ++k) {
        if (!SameSampleText(ta.species[k].coverage, tb.species[k].coverage)) return false;
    }
    return true;
}

}  // namespace quorin::core
