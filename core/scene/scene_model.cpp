// Defaults and grid operations of the scene model, and the revision clock.

#include <cstddef>

#include "core/scene/scene.h"

namespace quorin::core {

namespace {
// Holds the default tests of the scene model, its classic material layers, the resampling of
// square grids and a revision clock. The clock pairs an owner number, drawn from this process-wide
// atomic counter, with a count that Advance raises; numbering starts at 1, which leaves 0 for
// Owner to report a clock without state. The default tests decide what the text writers leave out.
// SetResolution checks the terrain's grids and then passes them through ResampleSquare, which
// blends neighbours with the Lerp2 overloads.
std::atomic<std::uint64_t> g_nextOwner{1};
}  // namespace

std::uint64_t RevisionClock::NextOwner() { return g_nextOwner.fetch_add(1); }

RevisionClock::RevisionClock() : state_(std::make_shared<State>()) {
    state_->owner.store(NextOwner());
}

std::uint64_t RevisionClock::Owner() const { return state_ ? state_->owner.load() : 0; }

std::uint64_t RevisionClock::Advance() {
    // A terrain that was moved from has no clock; it starts a lineage of its
    // own rather than failing, so that it stays usable as a value.
    if (!state_) {
        state_ = std::make_shared<State>();
        state_->owner.store(NextOwner());
    }
    // fetch_add returns the value before the addition, so 1 is added to report the new count: a
    // counter at 4 becomes 5, and 5 is returned.
    return state_->counter.fetch_add(1) + 1;
}

bool SceneObject::RenderValuesAtDefaults() const {
    return draw_distance == 0.0f && cast_shadow && !ExtendedRenderValuesOff();
}

// True when at least one extended value is away from its default. NaN equals nothing, so it counts
// as away and the object gets listed.
bool SceneObject::ExtendedRenderValuesOff() const {
    return !(tint[0] == 1.0f) || !(tint[1] == 1.0f) || !(tint[2] == 1.0f) ||
           !(color_variation == -1.0f) || !(groundBlend == -1.0f) || !(coverage == -1.0f) ||
           renderFlag;
}

bool Environment::LightingAtDefaults() const {
    return lighting_model == 0 && exposure_ev == 0.0f && tone == 2 && ao_strength == 1.0f &&
           ao_radius == 1.0f && ground_bounce[0] == -1.0f && ground_bounce[1] == -1.0f &&
           ground_bounce[2] == -1.0f;
}

// A layer's position is its channel in the terrain weights, so the order of the table matters.
// Without automatic, the role is 0 for all four.
std::vector<TerrainSurface::MaterialLayer> TerrainSurface::ClassicLayers(bool automatic) {
    struct Classic {
        const char* name;
        std::uint8_t r, g, b;
        int role;
    };
    static const Classic table[4] = {
        {"Grama", 116, 145, 77, 1},
        {"Terra", 146, 114, 78, 0},
        {"Rocha", 138, 142, 132, 2},
        {"Areia", 194, 176, 135, 3},
    };
    std::vector<MaterialLayer> layers;
    layers.reserve(4);
    for (const Classic& c : table) {
        MaterialLayer layer;
        layer.name = c.name;
        layer.r = c.r;
        layer.g = c.g;
        layer.b = c.b;
        layer.role = automatic ? c.role : 0;
        layer.scale = 1.5f;
        layers.push_back(std::move(layer));
    }
    return layers;
}

namespace {

inline float Lerp2(float a, float b, float s) { return b * s + a * (1.0f - s); }

inline std::array<float, 4> Lerp2(const std::array<float, 4>& a, const std::array<float, 4>& b,
                                  float s) {
    std::array<float, 4> out{};
    for (int k = 0; k < 4; ++k) out[k] = b[k] * s + a[k] * (1.0f - s);
    return out;
}

}  // namespace

// Bilinear resampling that keeps the outer rows and columns in place. Unless the source is empty
// or the sides are equal, both sides must be at least 2, since n - 1 divides and a cell needs two
// neighbours. From 3 to 5, row 3 lies at 3 * 2 / 4 = 1.5, halfway between source rows 1 and 2.
template <class T>
std::vector<T> Terrain::ResampleSquare(const std::vector<T>& source, int from, int to) {
    if (source.empty()) return {};
    if (from == to) return source;
    const int a = from;
    const int n = to;
    std::vector<T> result(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
    auto P = [&](int row, int col) -> const T& {
        return source[static_cast<std::size_t>(row) * static_cast<std::size_t>(a) +
                      static_cast<std::size_t>(col)];
    };
    for (int i = 0; i < n; ++i) {
        const float d =
            (static_cast<float>(i) * static_cast<float>(a - 1)) / static_cast<float>(n - 1);
        int r = static_cast<int>(d);
        // The last row lands exactly on a - 1, which has no row after it. Stepping back one cell
        // gives t = 1, which selects that last row in full.
        if (r > a - 2) r = a - 2;
        const float t = d - static_cast<float>(r);
        for (int j = 0; j < n; ++j) {
            const float e =
                (static_cast<float>(j) * static_cast<float>(a - 1)) / static_cast<float>(n - 1);
            int c = static_cast<int>(e);
            if (c > a - 2) c = a - 2;
            const float s = e - static_cast<float>(c);
            const T top = Lerp2(P(r, c), P(r, c + 1), s);
            const T bottom = Lerp2(P(r + 1, c), P(r + 1, c + 1), s);
            result[static_cast<std::size_t>(i) * static_cast<std::size_t>(n) +
                   static_cast<std::size_t>(j)] = Lerp2(top, bottom, t);
        }
    }
    return result;
}

// The template is defined in this file, so its two element types are instantiated here for use
// from other files.
template std::vector<float> Terrain::ResampleSquare<float>(const std::vector<float>&, int, int);
template std::vector<std::array<float, 4>> Terrain::ResampleSquare<std::array<float, 4>>(
    const std::vector<std::array<float, 4>>&, int, int);

bool Terrain::SetResolution(int n) {
    if (n < 2 || n > 2048) return false;
    const int c = samples;
    if (n == c) return true;
    // A grid whose length does not fit the current side cannot be resampled
    // safely; refuse instead of reading outside it.
    const std::size_t expected = static_cast<std::size_t>(c) * static_cast<std::size_t>(c);
    auto fits = [&](std::size_t size) { return size == 0 || (c >= 2 && size == expected); };
    // The grids are checked before the first one is changed, so a refusal leaves the terrain as it
    // was.
    if (!fits(weights.size()) || !fits(heights.size())) return false;
    for (const PlantSpecies& s : species) {
        if (!fits(s.coverage.size())) return false;
    }
    weights.assign(ResampleSquare(weights.ToVector(), c, n));
    for (PlantSpecies& s : species) s.coverage.assign(ResampleSquare(s.coverage.ToVector(), c, n));
    if (!heights.empty()) heights.assign(ResampleSquare(heights.ToVector(), c, n));
    samples = n;
    return true;
}

}  // namespace quorin::core
