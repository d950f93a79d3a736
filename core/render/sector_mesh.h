#pragma once
// World geometry that covers the whole terrain, cut into square sectors and
// fingerprinted sector by sector, so that an update costs uploads only where
// the result really changed. Also the model plants of one species grouped by
// plant cell, with a box and a fingerprint per cell.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "core/foundation/geometry.h"
#include "core/render/plant_instance.h"
#include "core/rhi/types.h"

namespace quorin::core {

namespace jobs {
class Scheduler;
}

struct StreamGeometry;
struct PreparedGeometry;
struct StreamBuild;

// (column, row) = (floor(x / side), floor(z / side)); ordered by column, then row.
using SectorKey = std::pair<std::int32_t, std::int32_t>;

// floor(quotient) as a column or row. A point too far for 32 bits lands on the
// nearest end of the range, and a point that is nowhere (NaN) on the lowest,
// so no coordinate, however broken, makes the conversion undefined.
std::int32_t SectorIndex(float quotient);

struct MeshSector {
    Mesh mesh;
    BoundingBox bounds;
    std::uint64_t gpuSession = 0;
    Geometry pending;  // waiting for upload; empty once uploaded
    std::shared_ptr<PreparedGeometry> prepared;
    std::uint64_t fingerprint = 0;
    bool buildFlag = false;
    std::int32_t primitiveVertices = 3;
    std::int32_t vertexCount = 0;
    std::shared_ptr<StreamGeometry> stream;  // what the renderer draws until replaced

    // Releases the GPU objects and the pending content; the bookkeeping stays.
    void Release();
    // How the geometry stream cooks the sector: its detail levels only when
    // flagged, the full detail kept, in groups of its primitive's vertices.
    StreamBuild Build() const;
};

class SectorMesh {
public:
    struct Prepared {
        bool ready = false;
        std::map<SectorKey, Geometry> groups;
        std::map<SectorKey, std::uint64_t> fingerprints;
        std::map<SectorKey, BoundingBox> bounds;
    };

    // The key of the vertices' mean point (see SectorIndex for far points).
    static SectorKey KeyOf(const Vertex* v, std::uint64_t count, float side);
    // Primitives of k vertices go whole to the sector of their mean point, in
    // their order. With a scheduler the groups are filled (and prepared groups
    // fingerprinted) on its parallel-for; the result is the same either way.
    static std::map<SectorKey, Geometry> Group(const Geometry& g, float side, int k,
                                               jobs::Scheduler* scheduler = nullptr);
    static Prepared Prepare(const Geometry& g, float side, int k, bool withBounds,
                            jobs::Scheduler* scheduler = nullptr);

    void Place(SectorKey key, Geometry&& g, bool flag, int k, std::uint64_t print,
               const BoundingBox* box);
    void Place(SectorKey key, Geometry&& g, bool flag, int k);
    void Update(const Geometry& g, float side, bool flag, int k);
    void Update(Prepared&& prepared, bool flag, int k);
    void Replace(std::map<SectorKey, Geometry>&& groups, const std::set<SectorKey>& keys, bool flag,
                 int k, const std::map<SectorKey, std::uint64_t>* prints);
    void Release();

    std::map<SectorKey, MeshSector> sectors;
    std::int32_t vertexCount = 0;

private:
    template <class Groups, class PrintOf, class BoxOf>
    void UpdateFrom(Groups& groups, bool flag, int k, PrintOf&& printOf, BoxOf&& boxOf);
};

BoundingBox GeometryBounds(const Geometry& g);
std::uint64_t GeometryFingerprint(const Geometry& g);
std::uint64_t PlantInstanceFingerprint(const std::vector<PlantInstance>& list);
std::map<SectorKey, std::vector<PlantInstance>> GroupPlantInstances(
    const std::vector<PlantInstance>& list, float side);

struct PlantInstanceSector {
    std::vector<PlantInstance> instances;
    BoundingBox bounds;
    std::uint64_t fingerprint = 0;
};

// The model plants of one species by plant cell. `reach` is the species'
// radius at scale 1: a plant of scale k reaches k * reach sideways and upward.
class InstancedPlants {
public:
    void Place(SectorKey key, std::vector<PlantInstance>&& instances, float reach);
    void Update(const std::vector<PlantInstance>& all, float side, float reach);
    void Replace(std::map<SectorKey, std::vector<PlantInstance>>&& groups,
                 const std::set<SectorKey>& keys, float reach);

    std::map<SectorKey, PlantInstanceSector> sectors;
    std::int32_t instanceCount = 0;
};

}  // namespace quorin::core
