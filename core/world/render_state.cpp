// Publication of bakes and patches into the world render state.

#include <algorithm>
#include <utility>

#include "core/render/world_render_state.h"
#include "core/world/terrain_geometry.h"

namespace quorin::core {
namespace {

// Side of the square cells that plant meshes are split into, held between 8 and 32: a sector size
// of 4 gives 8, 20 stays 20 and 64 gives 32. PlantCellSide in the scatter clamps the same way, and
// both must agree for a patch to replace the right cells.
float PlantCellOf(float sectorSize) { return std::min(32.0f, std::max(8.0f, sectorSize)); }

// The revision is left out, because callers compare revisions separately and only between sources
// of the same map.
bool SameDocument(const DerivedSource& a, const DerivedSource& b) {
    return a.world == b.world && a.resetGeneration == b.resetGeneration;
}

}  // namespace

bool WorldRenderState::Publish(TerrainGeometry&& g, const DerivedSource& source) {
    // A bake of another map, or older than what is on screen, would put back
    // terrain the user has already edited away.
    if (!SameDocument(source, followed) ||
        (published && SameDocument(source, shown) && source.revision < shown.revision)) {
        ++refusedCount;
        return false;
    }
    const float cell = PlantCellOf(g.sectorSize);
    // Geometry already prepared by the bake is moved in; otherwise the mesh is built here from the
    // raw triangles.
    if (g.groundPrepared.ready) {
        groundMesh.Update(std::move(g.groundPrepared), true, 3);
    } else {
        groundMesh.Update(g.ground, g.sectorSize, true, 3);
    }
    extrasMesh.Update(g.extras, g.sectorSize, false, 3);
    if (g.waterPrepared.ready) {
        waterMesh.Update(std::move(g.waterPrepared), false, 3);
    } else {
        waterMesh.Update(g.water, g.sectorSize, false, 3);
    }
    // The generation rises only when the water's fingerprint changed or the last one is unknown,
    // so publishing the same water again does not count as new water. The print has to be taken
    // before the swap below empties g.water of this bake's data.
    const std::uint64_t print =
        g.hasWaterFingerprint ? g.waterFingerprint : GeometryFingerprint(g.water);
    if (!waterPrintKnown || waterPrint != print) ++waterGeneration;
    std::swap(wholeWater, g.water);
    waterPrint = print;
    waterPrintKnown = true;
    plantCount = static_cast<std::int32_t>(g.plantCount);
    const std::size_t cardSpecies = std::min(g.plantGeometry.size(), plantMeshes.size());
    for (std::size_t i = 0; i < cardSpecies; ++i) {
        if (i < g.plantPrepared.size() && g.plantPrepared[i].ready) {
            plantMeshes[i].Update(std::move(g.plantPrepared[i]), false, 24);
        } else {
            plantMeshes[i].Update(g.plantGeometry[i], cell, false, 24);
        }
    }
    const std::size_t modelSpecies = std::min(g.plantInstances.size(), instancedPlants.size());
    for (std::size_t i = 0; i < modelSpecies; ++i) {
        instancedPlants[i].Update(g.plantInstances[i], cell, PlantReach(i));
    }
    shown = source;
    ++publishCount;
    published = true;
    return true;
}

bool WorldRenderState::PublishPatch(TerrainPatch&& p, const DerivedSource& source) {
    // A patch only amends what a full bake of the same map put on screen.
    if (!SameDocument(source, followed) || !published || !SameDocument(source, shown) ||
        shown.revision > source.revision) {
        ++refusedCount;
        return false;
    }
    groundMesh.Replace(std::move(p.ground), p.sectors, true, 3, &p.groundPrints);
    waterMesh.Replace(std::move(p.water), p.sectors, false, 3, &p.waterPrints);
    if (p.rulesExtras) extrasMesh.Update(std::move(p.extras), false, 3);
    if (p.waterReplaced) {
        wholeWater = std::move(p.wholeWater);
        ++waterGeneration;
        // The stored fingerprint described the water before the patch. Marking it unknown makes
        // the next full Publish raise the generation whatever it brings.
        waterPrintKnown = false;
    }
    const std::size_t cardSpecies = std::min(p.plantGeometry.size(), plantMeshes.size());
    for (std::size_t i = 0; i < cardSpecies; ++i) {
        plantMeshes[i].Replace(std::move(p.plantGeometry[i]), p.plantCells, false, 24,
                               i < p.plantPrints.size() ? &p.plantPrints[i] : nullptr);
    }
    const std::size_t modelSpecies = std::min(p.plantInstances.size(), instancedPlants.size());
    for (std::size_t i = 0; i < modelSpecies; ++i) {
        instancedPlants[i].Replace(std::move(p.plantInstances[i]), p.plantCells, PlantReach(i));
    }
    // The patch knows just its own cells, so the total is counted again from the meshes. A card
    // takes 24 vertices: 4800 vertices count as 200 plants.
    std::int64_t count = 0;
    for (const SectorMesh& mesh : plantMeshes) count += mesh.vertexCount / 24;
    for (const InstancedPlants& plants : instancedPlants) count += plants.instanceCount;
    plantCount = static_cast<std::int32_t>(count);
    shown = source;
    ++publishCount;
    return true;
}

}  // namespace quorin::core
