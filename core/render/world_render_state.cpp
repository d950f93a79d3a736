// The world render state's life: construction, plant reach and release.

#include "core/render/world_render_state.h"

#include <algorithm>
#include <cmath>

#include "core/foundation/jobs.h"
#include "core/gpu_assets/device_session.h"

namespace quorin::core {

WorldRenderState::WorldRenderState() : shore(&jobs::SharedScheduler()) {}

WorldRenderState::~WorldRenderState() { Release(); }

// The reach is the largest extent on a single axis, not a diagonal distance. With height 2 and a
// vertex at x = -3, r ends at 3 and the result is about 4.18. An unknown species or one without
// geometry reaches 0.
float WorldRenderState::PlantReach(std::uint64_t species) const {
    if (species >= plantModels.size()) return 0.0f;
    const PlantModel& model = plantModels[species];
    // Written as a negated test so that a NaN height is refused along with zero and negative ones.
    if (model.geometry.vertices.empty() || !(model.height > 0.0f)) return 0.0f;
    float r = model.height;
    for (const Vertex& v : model.geometry.vertices) {
        r = std::max({r, std::fabs(v.position.x), std::fabs(v.position.z), v.position.y});
    }
    return r * 1.3947709f;
}

void WorldRenderState::Release() {
    groundMesh.Release();
    extrasMesh.Release();
    waterMesh.Release();
    wholeWater = Geometry{};
    ++waterGeneration;
    waterPrintKnown = false;
    for (Texture& t : layerColour) ReleaseTexture(t, 0);
    for (Texture& t : layerData) ReleaseTexture(t, 0);
    // The loaders skip names they loaded last, so these must be forgotten with the textures or the
    // next load would leave them empty.
    for (auto& maps : loadedLayerMaps) maps = {};
    for (WaterTextureSet& set : waterSets) {
        ReleaseTexture(set.colour, 0);
        ReleaseTexture(set.data, 0);
    }
    waterSets.clear();
    waterSetOf = {};
    ReleaseTexture(waterMap, 0);
    waterMapKey = 0;
    uniformWaterLevel = -1000.0f;
    uniformWaterIndex = 0.0f;
    uniformWaterOnly = false;
    shore.Release();
    ReleaseTexture(sky, 0);
    loadedSky.clear();
    skyHdr = false;
    for (Texture& t : plantTextures) ReleaseTexture(t, 0);
    for (SectorMesh& mesh : plantMeshes) mesh.Release();
    for (GpuMesh& prototype : plantPrototypes) {
        ReleaseMesh(prototype.mesh, prototype.session);
        prototype.session = 0;
    }
    // The lists are cleared only after the loops above, because clearing drops the handles those
    // loops need.
    plantTextures.clear();
    plantMeshes.clear();
    plantCards.clear();
    loadedSheets.clear();
    plantModels.clear();
    loadedModels.clear();
    plantPrototypes.clear();
    plantCount = 0;
    instancedPlants.clear();
    shown = DerivedSource{};
    // Puts the state back before its first full bake, where patches are refused.
    published = false;
}

}  // namespace quorin::core
