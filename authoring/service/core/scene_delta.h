#pragma once
// The difference between two versions of one scene, element by element, with
// terrain changes carried as a window of samples (or, when the sample grid
// itself changed, as the two whole terrains): what the authoring history
// keeps per document step and what selective undo applies. Pure functions of
// their arguments; any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/scene/scene.h"
#include "core/scene/scene_validation.h"

namespace quorin::authoring {

template <class T>
struct Change {
    std::optional<T> before;  // only before: removed
    std::optional<T> after;   // only after: created
};

// A scatter rule with every instance it placed, the unit scatter changes move in.
struct ScatterBundle {
    std::int32_t id = 0;
    core::SceneScatter rule;
    std::vector<core::SceneScattered> instances;  // in scene order
};

// Inclusive sample columns x0..x1 and rows z0..z1 with their old and new values,
// row by row; empty when x1 < x0 or z1 < z0. The values are cut into storage
// taken without a first pass of zeroes (they are all written at once).
struct SampleWindow {
    std::int32_t x0 = 0, z0 = 0, x1 = -1, z1 = -1;
    core::WindowVector<float> heights_before, heights_after;
    core::WindowVector<std::array<float, 4>> weights_before, weights_after;
    // One entry per species index below both species counts; empty entries
    // where the old species had no density samples.
    std::vector<core::WindowVector<float>> density_before, density_after;

    bool Empty() const { return x1 < x0 || z1 < z0; }
};

enum class ElementKind : std::uint8_t {
    Object = 0,
    Joint = 1,
    WaterBody = 2,
    Waterfall = 3,
    Environment = 4,
    Physics = 5,
    MapName = 6,
    TerrainSettings = 7,
    TerrainSamples = 8,
    Road = 9,
    Region = 10,
    ScatterRule = 11,
    Building = 12,
};

// Names one changed thing: a kind with an id, a singleton kind, or a
// rectangle of terrain samples.
struct ElementRef {
    ElementKind kind = ElementKind::Object;
    std::int32_t id = 0;
    std::int32_t x0 = 0, z0 = 0, x1 = -1, z1 = -1;  // TerrainSamples only

    // Whether the two can name the same element or overlapping samples.
    bool Overlaps(const ElementRef& other) const;
    // "objeto 7", "amostras do relevo [3..5] x [7..9]", ...; "?" for an unknown kind.
    std::string Text() const;
};

// The reference that names the whole terrain.
ElementRef WholeTerrain();

struct SceneDelta {
    std::vector<Change<core::SceneObject>> objects;
    std::vector<Change<core::SceneJoint>> joints;
    std::vector<Change<core::WaterBody>> water_bodies;
    std::vector<Change<core::Waterfall>> waterfalls;
    std::vector<Change<core::SceneRoad>> roads;
    std::vector<Change<core::SceneRegion>> regions;
    std::vector<Change<ScatterBundle>> scatter_bundles;
    std::vector<Change<core::SceneBuilding>> buildings;
    Change<core::Environment> environment;  // both sides or neither
    Change<core::PhysicsSettings> physics;
    Change<std::string> map_name;
    bool settings_changed = false;
    core::Terrain settings_before, settings_after;  // terrain parameters without samples
    SampleWindow samples;
    bool terrain_replaced = false;                // never together with settings_changed
    core::Terrain terrain_before, terrain_after;  // whole terrains, without water bodies
    std::int32_t next_id_before = 0, next_id_after = 0;

    bool Empty() const;
    // An estimate of the delta's memory, for the history's budget.
    std::uint64_t Bytes() const;
    // Every element the delta changes, lists first, then singletons, then terrain.
    std::vector<ElementRef> Touched() const;
    // A short Portuguese label: "Criar 2 objetos e alterar 1 objeto".
    std::string Describe() const;
};

bool SameObject(const core::SceneObject& a, const core::SceneObject& b);
bool SameWater(const core::WaterBody& a, const core::WaterBody& b);
bool SameWaterfall(const core::Waterfall& a, const core::Waterfall& b);
bool SameEnvironment(const core::Environment& a, const core::Environment& b);

// One bundle per scatter rule, in rule order.
std::vector<ScatterBundle> ScatterBundles(const core::Scene& scene);
// The delta that takes `before` to `after`.
SceneDelta Diff(const core::Scene& before, const core::Scene& after);
// The same delta, read faster when the caller knows more: with `written`,
// `after`'s samples equal `before`'s bit for bit outside that box and every
// sample of one of the two is finite, so nothing outside it is read and
// samples of equal bits inside it are equal. `exact` tells
// whether `after`'s sample grids hold `before`'s bits everywhere outside the
// delta's window (false when only a 0 turned into -0 somewhere, which is no
// change to the delta, or when the terrain is carried whole). With `written`,
// `reach` narrows it further: outside its listed columns the samples are
// equal too. With `written` and `swept`, the validity rules are also swept
// over the window's listed samples of `after` (core::SweepSampleRows) as soon
// as the window is known, while those samples are still in this core's
// caches; `swept` is left as it is when no sample changed or the terrain is
// carried whole.
SceneDelta Diff(const core::Scene& before, const core::Scene& after, const core::SampleBox* written,
                bool& exact, const core::SampleRows* reach = nullptr,
                core::SampleWindowSweep* swept = nullptr);

// Takes the scene to the after sides (forward) or the before sides, element by
// element; what the delta does not name stays. Does not validate. A sample
// grid of the scene that shares its storage with the same grid of `holding`
// already holds the side being applied inside the window and is left as it
// is, rather than copied and written over.
void ApplyDelta(core::Scene& scene, const SceneDelta& delta, bool forward,
                const core::Terrain* holding = nullptr);
// What in the scene no longer holds the expected side of the delta. `source`,
// when given, is the terrain the expected sample windows were read from and
// holds no NaN: a grid of the scene that still shares its storage holds them
// without being compared.
std::vector<ElementRef> Mismatches(const core::Scene& scene, const SceneDelta& delta,
                                   bool expect_after, const core::Terrain* source = nullptr);
// The delta with its window shifted and its settings placed like `terrain`.
SceneDelta TranslatedDelta(const SceneDelta& delta, std::int32_t dx, std::int32_t dz,
                           const core::Terrain& terrain);
// Turns two whole terrains that share a grid into a window; false (unchanged) otherwise.
bool ToSampleWindow(SceneDelta& delta);
// Gives the terrain the weight and density lists the delta's window writes into.
void PrepareForDelta(core::Terrain& terrain, const SceneDelta& delta);

}  // namespace quorin::authoring
