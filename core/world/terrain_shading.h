#pragma once
// Smooth lighting normals and surface material weights of built ground. The
// vertex colour of ground carries the four material weights, not a colour.

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "core/foundation/geometry.h"
#include "core/scene/scene.h"

namespace quorin::core {

namespace jobs {
class Scheduler;
}

class World;

// The shading rule at (x, z) of the field: the normal of the height surface by
// half-metre central differences and the material weights times 255 as colour.
void ShadePoint(const World& world, float x, float z, Vertex& vertex);

// Rewrites normals and colours of every ground vertex, moving vertices at
// coarse samples exactly onto their sample so that blocks meeting there carry
// bit-identical data. Vertices outside the square with texcoord v of 1 (the
// skirt) keep theirs. Never given water. With a scheduler, and no terrain
// rules to call, the vertices are shaded on its parallel-for to the same result.
void ShadeTerrain(const World& world, const Terrain& terrain, Geometry& ground,
                  jobs::Scheduler* scheduler = nullptr);

// Where the shading of a ground vertex comes from. A vertex outside the square
// shades its own point; one at a coarse sample becomes that sample's vertex
// whole; one off every sample shades its own point; one on a fine sample
// shades that sample's point, which callers may keep for its neighbours.
class ShadingLattice {
public:
    enum class Spot : std::uint8_t { Outside, Sample, Off, Fine };
    struct Place {
        Spot spot = Spot::Outside;
        int i = 0;  // sample row
        int j = 0;  // sample column
        float sx = 0.0f;
        float sz = 0.0f;
        std::size_t at = 0;  // the coarse sample's index, for Spot::Sample
    };
    using FineValues = std::map<std::int64_t, std::pair<Vector3, Color>>;

    explicit ShadingLattice(const Terrain& terrain);
    Place Locate(float x, float z) const;
    // Locate taken apart by axis: the same place from Join(AlongX(x), AlongZ(z), x, z),
    // so a walk over a grid works each column and row out once.
    struct Axis {
        bool outside = true;
        int index = 0;    // sample column (x) or row (z)
        float at = 0.0f;  // the sample's coordinate
        bool onCoarse = false;
        int coarse = 0;  // coarse column or row, when onCoarse
    };
    Axis AlongX(float x) const;
    Axis AlongZ(float z) const;
    Place Join(const Axis& ax, const Axis& az, float x, float z) const;
    // The coarse sample `at` of Locate, shaded; the caller has set the building terrain.
    Vertex SampleVertex(const World& world, std::size_t at) const;
    Vertex SampleVertex(const World& world, int i, int j, float sx, float sz) const;
    int CoarseSide() const { return coarse_; }
    std::size_t SampleCount() const {
        return static_cast<std::size_t>(coarse_) * static_cast<std::size_t>(coarse_);
    }
    // Fills rows [first, end) of the coarse samples into `samples` (sized SampleCount()).
    void ShadeSampleRows(const World& world, int first, int end,
                         std::vector<Vertex>& samples) const;
    // Shades p as ShadeTerrain does, with the coarse samples taken from
    // `samples` (every sample, index `at`).
    void Shade(const World& world, const std::vector<Vertex>& samples, FineValues& fine,
               Vertex& p) const;

private:
    // One axis of Locate: `v` on a side of `size` centred on `origin`, samples
    // `spacing` apart from `start`.
    Axis Along(float v, float origin, float size, float spacing, float start) const;

    const Terrain& terrain_;
    int n_ = 0;
    int last_ = 0;
    int step_ = 1;
    int coarse_ = 0;
    bool samplesOk_ = false;
    float ex_ = 1.0f;
    float ez_ = 1.0f;
    float left_ = 0.0f;
    float bottom_ = 0.0f;
};

// Every coarse sample's shaded vertex, index `at` of ShadingLattice::Locate.
// With a scheduler, and no terrain rules to call, rows are shaded on its
// parallel-for; the caller has set the building terrain.
std::vector<Vertex> ShadeSamples(const World& world, const Terrain& terrain,
                                 const ShadingLattice& lattice, jobs::Scheduler* scheduler);

}  // namespace quorin::core
