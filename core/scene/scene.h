#pragma once
// The whole map as one plain value: objects, terrain (heights, surface,
// plants, water), waterfalls, joints, world features, environment and physics
// settings. Copies are deep and complete by themselves; the only state shared
// between copies is the terrain's revision clock. The large per-sample grids
// share storage until one copy writes (SharedGrid), which is invisible to
// value semantics.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/foundation/math_types.h"
#include "core/scene/features.h"
#include "core/scene/shared_grid.h"

namespace quorin::core {

// Object limit of a window composed from partition cells.
inline constexpr int MaxWindowObjects = 4800;
// Object limit of a map without height samples outside the legacy round field.
inline constexpr int MaxRegionObjects = 65536;

struct SceneObject {
    using Body = std::uint8_t;  // 0 static, 1 dynamic, 2 kinematic
    static constexpr Body BodyNone = 0;
    static constexpr Body BodyDynamic = 1;
    static constexpr Body BodyKinematic = 2;

    int id = 0;
    std::string asset;  // library asset id: 1 to 64 of a-z, 0-9 and _
    std::string name;
    // A root's y is its height above the ground under it; a child's position
    // is in its parent's space.
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float pitch = 0.0f, yaw = 0.0f, roll = 0.0f;  // radians
    float scaleX = 1.0f, scaleY = 1.0f, scaleZ = 1.0f;
    bool solid = true;
    bool visible = true;
    bool locked = false;  // only the person may change it
    int parent = 0;
    Body body = BodyNone;
    float mass = 1.0f;
    float friction = 0.5f;
    float restitution = 0.2f;
    bool character = false;
    bool hasLife = false;
    float life = 100.0f;
    std::string initialAnimation;
    std::string walkAnimation;
    bool animate = true;
    float animationSpeed = 1.0f;
    float roamRadius = 0.0f;
    float walkSpeed = 1.0f;
    std::optional<SceneDoor> door;
    float draw_distance = 0.0f;  // 0: no limit
    bool cast_shadow = true;
    std::array<float, 3> tint{1.0f, 1.0f, 1.0f};
    float color_variation = -1.0f;  // -1: the asset's value
    float groundBlend = -1.0f;
    float coverage = -1.0f;
    bool renderFlag = false;

    // Exact comparison against the defaults; a NaN counts as off.
    bool RenderValuesAtDefaults() const;
    // Off the defaults in a value that only the newest text version carries.
    bool ExtendedRenderValuesOff() const;
};

// Shared revision source of one terrain lineage. Copies share the state, so two
// terrains of one lineage never carry the same revision for different heights.
class RevisionClock {
public:
    struct State {
        std::atomic<std::uint64_t> owner{0};
        std::atomic<std::uint64_t> counter{0};
    };

    RevisionClock();
    RevisionClock(const RevisionClock&) = default;
    RevisionClock& operator=(const RevisionClock&) = default;
    RevisionClock(RevisionClock&& other) noexcept = default;
    RevisionClock& operator=(RevisionClock&& other) noexcept = default;

    // Next lineage identity of the process; the first is 1.
    static std::uint64_t NextOwner();

    // Lineage identity; 0 for a clock that was moved from.
    std::uint64_t Owner() const;
    // Hands out the next revision of the lineage (atomic).
    std::uint64_t Advance();
    bool Engaged() const { return state_ != nullptr; }

private:
    std::shared_ptr<State> state_;
};

// A brush's falloff (0 smooth, 1 linear, 2 firm, 3 constant) and shape (0 circle,
// 1 square, 2 diamond, 3 ring); other values act as 0.
struct BrushProfile {
    std::int32_t falloff = 0;
    std::int32_t shape = 0;
};

struct TerrainHeightfield {
    float width = 88.0f;
    float depth = 88.0f;
    bool legacyField = true;  // the old round play field: 38 m radius, 88 x 88 m
    int samples = 177;        // per side, 2 to 2048
    float originX = 0.0f, originZ = 0.0f;
    // Solid walls along the four borders for walkers and bodies. Set by the
    // game that hosts the map; no map file stores it.
    bool boundaryWalls = false;
    bool bounded = false;
    float boundsMinX = 0.0f, boundsMinZ = 0.0f, boundsMaxX = 0.0f, boundsMaxZ = 0.0f;
    bool skirt = false;
    float skirtHeight = 0.0f;
    float minHeight = -12.0f;
    float maxHeight = 30.0f;
    // Empty (flat at 0) or samples^2 values, row after row along z.
    SharedGrid<float> heights;
    std::uint64_t revision = 0;
    RevisionClock clock;

    // Stamps a change of `heights` with the lineage's next revision.
    void AdvanceRevision() { revision = clock.Advance(); }

    // Sets every sample from height(x, z), rows in increasing z, each clamped to
    // the height range; advances the revision once.
    template <class HeightFunction>
    void Fill(HeightFunction&& height);

    // Ground height under (x, z); flat ground (0) without height samples.
    float Height(float x, float z) const;

    // Smooth value noise with unit cells, in [0, 1).
    static float Noise(float x, float z, std::uint32_t seed);
    // Calls apply(height&, weight, column, row) for each sample the brush
    // touches, then advances the revision (defined in terrain_brushes.h).
    template <class Apply>
    void Brush(float x, float z, float radius, BrushProfile profile, Apply&& apply);
    void Raise(float x, float z, float radius, float amount, BrushProfile profile);
    void Smooth(float x, float z, float radius, float strength, BrushProfile profile);
    void Flatten(float x, float z, float radius, float target, float strength,
                 BrushProfile profile);
    // Steps cut from `base` (samples^2 heights from the start of the stroke).
    void Terrace(float x, float z, float radius, float step, float flat, float strength,
                 const std::vector<float>& base, BrushProfile profile);
};

struct TerrainSurface {
    struct MaterialLayer {
        std::string name;
        std::array<std::string, 4> maps;  // "color", "normal", "roughness", "occlusion"
        std::uint8_t r = 140, g = 140, b = 140;
        int role = 0;  // 0 none, 1 base, 2 slope, 3 shore
        float scale = 1.5f;
    };

    // Empty or samples^2 entries of four layer weights.
    SharedGrid<std::array<float, 4>> weights;
    std::vector<MaterialLayer> layers = ClassicLayers(true);

    // The four classic layers; `automatic` gives them their automatic roles.
    static std::vector<MaterialLayer> ClassicLayers(bool automatic);
};

struct TerrainVegetation {
    struct PlantSpecies {
        std::string name;
        std::string sheet;
        int choice = 0;  // 0 draws among all cut-outs, k uses cut-out k
        float size = 1.0f;
        bool margin = false;
        SharedGrid<float> coverage;  // empty or samples^2 values
        float spin = 360.0f;
        float sizeVariation = 15.0f / 31.0f;
        float brightnessVariation = 0.15f;
        float hueVariation = 0.0f;
        std::string model;
        float density = 1.0f;
    };

    std::vector<PlantSpecies> species;
    float plantCellSize = 0.0f;
    float plantDensity = 1.0f;
    float plantScale = 1.0f;
    float plantSlope = 0.9f;
};

struct WaterPoint {
    float x = 0.0f;
    float z = 0.0f;
};

struct WaterBody {
    using Kind = std::uint8_t;  // 0 lake, 1 river, 2 sea
    static constexpr Kind Lake = 0;
    static constexpr Kind River = 1;
    static constexpr Kind Sea = 2;

    struct Node {
        float x = 0.0f;
        float z = 0.0f;
        float width = 0.0f;
        float level = 0.0f;
    };

    int id = 0;
    std::string name = "\xc3\x81gua";
    Kind kind = Lake;
    bool enabled = true;
    float level = -0.17f;
    std::vector<WaterPoint> outline;  // empty: covers the whole map
    std::vector<Node> nodes;          // a river's chain
    float flow = 0.0f;
    float swellHeight = 0.8f;
    float swellPeriod = 8.0f;
    float swellDirection = 0.0f;
    int style = 0;
    std::array<std::string, 4> maps;
    float textureScale = 2.0f;
    float clarity = 1.4f;
    float waves = 0.5f;
    float speed = 1.0f;
    float foam = 0.6f;

    // Whether the outline is a simple polygon (no two edges cross or touch).
    bool SimpleOutline() const;
};

// The water on top at a point; `body` points into the terrain's list and is
// null when no water covers the point.
struct WaterHit {
    const WaterBody* body = nullptr;
    float level = 0.0f;
};

struct TerrainWater {
    std::vector<WaterBody> bodies;

    // Highest surface wins; exact ties go to the smaller id.
    WaterHit WaterAt(float x, float z) const;
};

// Cells in which the plant scatter places at most one candidate each.
struct PlantLattice {
    float originX = 0.0f;
    float originZ = 0.0f;
    float stepX = 1.0f;
    float stepZ = 1.0f;
    std::int32_t countX = 1;
    std::int32_t countZ = 1;
    std::int32_t firstX = 0;
    std::int32_t firstZ = 0;
};

struct Terrain : TerrainHeightfield, TerrainSurface, TerrainVegetation, TerrainWater {
    std::uint32_t seed = 4217;

    // Changes the samples per side and resamples every grid; false and nothing
    // changed outside 2 to 2048. Does not advance the revision.
    bool SetResolution(int n);

    // Bilinear resampling of a square grid of from x from samples to to x to.
    template <class T>
    static std::vector<T> ResampleSquare(const std::vector<T>& source, int from, int to);

    // Bilinear value of a four-channel grid on the sample lattice; `fallback`
    // when the grid is empty.
    std::array<float, 4> Sample(const SharedGrid<std::array<float, 4>>& grid, float x, float z,
                                const std::array<float, 4>& fallback) const;
    void NoiseBrush(float x, float z, float radius, float amount, BrushProfile profile);
    void Paint(float x, float z, float radius, int layer, float strength, bool erase,
               BrushProfile profile);
    void PaintSpecies(float x, float z, float radius, int species, float strength, bool erase,
                      BrushProfile profile);
    // Material weights of unpainted ground: slope, shore and base layers.
    std::array<float, 4> AutoMaterial(float x, float z) const;
    PlantLattice PlantCandidates() const;

    bool Valid() const;
    bool ValidRiver(const WaterBody& body) const;
    bool ValidLakeOutline(const WaterBody& body) const;
    // Whether (x, z) lies on the terrain rectangle, or inside the world bounds
    // when the terrain carries them; borders included.
    bool OnTerrain(float x, float z) const;
};

struct Waterfall {
    int id = 0;
    bool enabled = true;
    int from = 0;  // water body it leaves, 0 for none
    int to = 0;    // water body it falls into, 0 for none
    float x = 0.0f, y = 4.0f, z = 0.0f;
    float yaw = 0.0f;  // radians
    float width = 2.0f;
    float flow = 1.0f;
    float foam = 0.8f;
    float mist = 0.5f;
};

struct SceneJoint {
    int id = 0;
    std::uint8_t type = 1;  // 0 fixed, 1 hinge, 2 slider
    int a = 0;              // must have a dynamic body
    int b = 0;              // 0 joins A to the world
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float axisX = 0.0f, axisY = 1.0f, axisZ = 0.0f;
    bool limited = false;
    float lower = 0.0f, upper = 0.0f;
    bool motor = false;
    float motorSpeed = 0.0f;
    float motorMaxForce = 0.0f;
    bool collideConnected = false;

    bool ValidShape() const;
    bool operator==(const SceneJoint& other) const;
};

struct Environment {
    struct Haze {
        bool legacy = true;  // the legacy haze; the values below are then ignored
        float density = 1.0f;
        float aerial = 0.5f;
        float sun_scatter = 0.5f;
        int colorSource = 0;  // 0 the sky's colour, 1 fixed_color
        std::array<float, 3> fixed_color{0.66f, 0.76f, 0.73f};
    };

    float hour = 12.0f;
    float sunIntensity = 1.0f;
    float sunDirection = 0.0f;  // degrees
    float atmosphere = 0.5f;
    float fog = 1.0f;
    float fogHeight = 200.0f;
    float rain = 0.0f;
    float moonPhase = 0.5f;
    std::string skybox;
    float skyboxRotation = 0.0f;
    float skyboxExposure = 1.0f;
    bool thunder = false;
    float windStrength = 1.0f;
    float windDirection = 24.2277451f;
    float sunTemperature = 6500.0f;
    float ambientLight = 1.0f;
    int lighting_model = 0;  // 0 classic, 1 physical
    float exposure_ev = 0.0f;
    int tone = 2;  // 0 neutral, 1 ACES, 2 AgX
    float ao_strength = 1.0f;
    float ao_radius = 1.0f;
    std::array<float, 3> ground_bounce{-1.0f, -1.0f, -1.0f};  // all -1: automatic
    Haze haze;

    bool Valid() const;
    bool LightingValid() const;
    // Exact comparison; a NaN counts as off the defaults.
    bool LightingAtDefaults() const;

    // Colour of that temperature relative to 6500 K, each channel at most 2.
    Vector3 TemperatureTint(float kelvin) const;
    // Linear sunlight colour of unit luminance.
    Vector3 SunColorLinear(float kelvin) const;
    // Unit vector toward the sun, y up; y < 0 is night.
    Vector3 SunDirection() const;
    Vector3 MoonDirection() const;
    Vector3 PhysicalSunIrradiance() const;
    Vector2 PlantSway() const;
    Vector2 RainDrift(float t) const;
};

struct PhysicsSettings {
    float gravity = 20.0f;
    int velocityIterations = 8;
    std::uint32_t positionIterations = 3;
    float sleepSpeed = 0.08f;
    float sleepAngularSpeed = 0.3f;
    int sleepTicks = 30;
    int shockPasses = 8;
    int frictionMix = 0;  // 0 geometric mean, 1 average, 2 minimum, 3 maximum, 4 product
    int restitutionMix = 3;

    bool Valid() const;
};

struct Scene {
    int nextId = 1;  // one id sequence for objects, water, waterfalls, joints, features
    std::vector<SceneObject> objects;
    Terrain terrain;
    int objectLimit = 600;
    std::vector<Waterfall> waterfalls;
    std::string name = "Mapa";
    bool night = false;
    Environment environment;
    PhysicsSettings physics;
    std::vector<SceneJoint> joints;
    std::vector<SceneRoad> roads;
    std::vector<SceneRegion> regions;
    std::vector<SceneScatter> scatters;
    std::vector<SceneScattered> scattered;
    std::vector<SceneBuilding> buildings;
    int determinismLevel = 4;
};

template <class HeightFunction>
void TerrainHeightfield::Fill(HeightFunction&& height) {
    const int c = samples;
    GridVector<float> values;
    values.resize(static_cast<std::size_t>(c) * static_cast<std::size_t>(c));
    const float dx = width / static_cast<float>(c - 1);
    const float dz = depth / static_cast<float>(c - 1);
    const float left = originX - 0.5f * width;
    const float top = originZ - 0.5f * depth;
    for (int j = 0; j < c; ++j) {
        const float z = top + static_cast<float>(j) * dz;
        for (int i = 0; i < c; ++i) {
            const float x = left + static_cast<float>(i) * dx;
            float h = height(x, z);
            if (h < minHeight) h = minHeight;
            if (h > maxHeight) h = maxHeight;
            values[static_cast<std::size_t>(j) * static_cast<std::size_t>(c) +
                   static_cast<std::size_t>(i)] = h;
        }
    }
    heights.assign(std::move(values));
    AdvanceRevision();
}

}  // namespace quorin::core
