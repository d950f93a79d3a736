// The full terrain bake, its background road (rebuild job, publication,
// release job), the synchronous road, and the per-frame upkeep that chooses
// between doing nothing, patching and baking.

#include "core/world/terrain_bake.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "core/world/content_key.h"
#include "core/world/sea_rings.h"
#include "core/world/terrain_ground.h"
#include "core/world/terrain_shading.h"
#include "core/world/world.h"
#include "core/world/world_runtime.h"

namespace quorin::core {

SampleSpans SampleVectors(const Terrain& terrain) {
    SampleSpans spans;
    spans.emplace_back(terrain.heights.data(), terrain.heights.size());
    spans.emplace_back(terrain.weights.data(), terrain.weights.size());
    for (const TerrainVegetation::PlantSpecies& s : terrain.species) {
        spans.emplace_back(s.coverage.data(), s.coverage.size());
    }
    return spans;
}

SampleShape ShapeOf(const Terrain& terrain) {
    return {terrain.clock.Owner(), terrain.revision, SampleVectors(terrain)};
}

void KeepCopy(std::shared_ptr<Terrain>& kept, const Terrain& source) {
    if (kept && kept.use_count() == 1) {
        *kept = source;
    } else {
        kept = std::make_shared<Terrain>(source);
    }
}

SectorPrints ExtraPrints(const Geometry& groundExtras, const Geometry& waterExtras, float side) {
    SectorPrints result;
    for (const auto& [key, group] : SectorMesh::Group(groundExtras, side, 3)) {
        ContentHash h;
        h.Value(GeometryFingerprint(group));
        result[key] = h.Finish();
    }
    for (const auto& [key, group] : SectorMesh::Group(waterExtras, side, 3)) {
        std::uint64_t& entry = result[key];
        ContentHash h;
        h.Value(entry).Value(GeometryFingerprint(group));
        entry = h.Finish();
    }
    return result;
}

namespace {

// The cells' list followed by the extras. Exact room first, since growing by
// doubling would copy the cells' whole list again; and the room is a fresh
// list given the large-page hint, since the copy into it would otherwise fault
// in every small page of tens of megabytes.
void AppendExtras(Geometry& list, const Geometry& extras) {
    if (extras.vertices.empty()) return;
    if (list.vertices.capacity() - list.vertices.size() < extras.vertices.size()) {
        std::vector<Vertex> joined;
        ReserveVertices(joined, list.vertices.size() + extras.vertices.size());
        joined.insert(joined.end(), list.vertices.begin(), list.vertices.end());
        list.vertices.swap(joined);
    }
    Append(list, extras);
}

// The water per sector with its prints, and the whole water relisted in the
// pieces' order, so that the whole surface and a patch's pieces agree.
void GroupWater(Geometry& whole, float side, BakedTerrain& baked) {
    baked.waterPieces = SectorMesh::Group(whole, side, 3);
    Geometry water;
    ReserveVertices(water.vertices, whole.vertices.size());
    for (const auto& [key, piece] : baked.waterPieces) {
        baked.waterPrints[key] = GeometryFingerprint(piece);
        Append(water, piece);
    }
    whole = std::move(water);
}

}  // namespace

BakedTerrain BakeTerrain(const World& world, const Terrain& terrain,
                         const std::vector<BoundingBox>& exclusions,
                         const std::vector<std::vector<PlantCard>>& plantCards,
                         const std::vector<PlantModel>& plantModels,
                         const std::optional<PlantRect>& plantArea,
                         const std::optional<TerrainDetail>& detailArea, float plantFactor,
                         jobs::Scheduler* scheduler) {
    TerrainGeometry g;
    g.sectorSize = SectorSize(terrain);
    // The extras first, so that the cells and the extras' ground are written
    // and shaded together into one list made to measure.
    Geometry groundExtras;
    Geometry waterExtras;
    BuildTerrainExtras(world, terrain, groundExtras, waterExtras, g.extras);
    BakedTerrain baked;
    if (ShadedGround::Spread(world, terrain, scheduler)) {
        // The ground's steps share the plant scatter's parallel-fors: each
        // side's longest single task (making a list's room) runs beside the
        // other side's spread work, and the water is cut into its sector
        // pieces while the cards are written.
        Geometry ground;
        Geometry water;
        ShadedGround steps(world, terrain, groundExtras, ground, water, detailArea,
                           scheduler->CpuThreads());
        const float side = g.sectorSize;
        auto finish = [&](std::uint64_t) {
            // Inside a task of the parallel-for: the walk's rare second try
            // stays on this thread.
            steps.Finish(nullptr);
            AppendExtras(water, waterExtras);
            GroupWater(water, side, baked);
            baked.extraPrints = ExtraPrints(groundExtras, waterExtras, side);
        };
        const SideWork work{steps.FirstCount(),
                            [&steps](std::uint64_t i) { steps.First(i); },
                            steps.SecondCount(),
                            [&steps](std::uint64_t i) { steps.Second(i); },
                            1,
                            finish};
        g = ScatterTerrainPlants(world, std::move(g), terrain, exclusions, plantCards, plantModels,
                                 plantArea, plantFactor, scheduler, &work);
        g.ground = std::move(ground);
        g.water = std::move(water);
    } else {
        BuildShadedGround(world, terrain, groundExtras, g.ground, g.water, detailArea, scheduler);
        AppendExtras(g.water, waterExtras);
        g = ScatterTerrainPlants(world, std::move(g), terrain, exclusions, plantCards, plantModels,
                                 plantArea, plantFactor, scheduler);
        GroupWater(g.water, g.sectorSize, baked);
        baked.extraPrints = ExtraPrints(groundExtras, waterExtras, g.sectorSize);
    }
    baked.geometry = std::move(g);
    return baked;
}

void PrepareBake(TerrainGeometry& g, jobs::Scheduler* scheduler) {
    g.groundPrepared = SectorMesh::Prepare(g.ground, g.sectorSize, 3, true, scheduler);
    g.ground = Geometry{};
    g.waterPrepared = SectorMesh::Prepare(g.water, g.sectorSize, 3, true, scheduler);
    g.waterFingerprint = GeometryFingerprint(g.water);
    g.hasWaterFingerprint = true;
    const float cell = std::min(32.0f, std::max(8.0f, g.sectorSize));
    g.plantPrepared.resize(g.plantGeometry.size());
    for (std::size_t i = 0; i < g.plantGeometry.size(); ++i) {
        g.plantPrepared[i] = SectorMesh::Prepare(g.plantGeometry[i], cell, 24, true, scheduler);
        g.plantGeometry[i] = Geometry{};
    }
}

namespace {

// What the rebuild job reads; nothing writes it after submission except the
// publication's moves on the main thread.
struct RebuildInput {
    std::shared_ptr<Terrain> terrain;
    SampleShape shape;
    std::vector<BoundingBox> exclusions;
    std::vector<std::vector<PlantCard>> plantCards;
    std::vector<PlantModel> plantModels;
    std::optional<PlantRect> plantArea;
    std::optional<TerrainDetail> detailArea;
    // Taken on the main thread: the quality settings may change while the job runs.
    float plantFactor = 1.0f;
};

void Finish(WorldRuntime::Request& request) { request.finished.exchange(true); }

}  // namespace

// ---- plant bookkeeping and content keys ----

const TerrainSampleHashes& WorldRuntime::Samples() const {
    return samples_.Update(world_.document.scene.terrain);
}

void WorldRuntime::FocusPlants(float x, float z) { focus_.FocusPlants(x, z); }

std::optional<PlantRect> WorldRuntime::PlantArea() const {
    PlantFocus focus = focus_;
    focus.plantDistance = plantDistance;
    return focus.PlantArea(world_.document.scene.terrain);
}

std::optional<TerrainDetail> WorldRuntime::TerrainDetailArea() const {
    return focus_.TerrainDetailArea(world_.document.scene.terrain);
}

std::vector<BoundingBox> WorldRuntime::PlantExclusions() const {
    return quorin::core::PlantExclusions(
        world_.document.scene,
        [this](const std::string& id) -> const SceneAsset* {
            const SceneAsset* entry = FindAsset(id);
            return entry != nullptr && entry->solid ? entry : nullptr;
        },
        [this](const SceneObject& object) { return world_.ObjectPose(object, nullptr); },
        footprints_, library.revision);
}

namespace {

std::array<std::uint32_t, 9> PoseBits(const SceneObject& o) {
    return {std::bit_cast<std::uint32_t>(o.x),      std::bit_cast<std::uint32_t>(o.y),
            std::bit_cast<std::uint32_t>(o.z),      std::bit_cast<std::uint32_t>(o.pitch),
            std::bit_cast<std::uint32_t>(o.yaw),    std::bit_cast<std::uint32_t>(o.roll),
            std::bit_cast<std::uint32_t>(o.scaleX), std::bit_cast<std::uint32_t>(o.scaleY),
            std::bit_cast<std::uint32_t>(o.scaleZ)};
}

}  // namespace

const std::vector<BoundingBox>& WorldRuntime::KeptPlantExclusions(std::uint64_t groundKey) const {
    const std::vector<SceneObject>& objects = world_.document.scene.objects;
    ExclusionCache& kept = exclusions_;
    bool same =
        kept.valid && kept.groundKey == groundKey && kept.libraryRevision == library.revision &&
        kept.libraryEntries == library.entries.size() && kept.inputs.size() == objects.size();
    for (std::size_t i = 0; same && i < objects.size(); ++i) {
        const SceneObject& o = objects[i];
        const ExclusionInput& k = kept.inputs[i];
        same = k.id == o.id && k.parent == o.parent && k.pose == PoseBits(o) && k.asset == o.asset;
    }
    if (same) return kept.boxes;
    kept.boxes = PlantExclusions();
    kept.inputs.resize(objects.size());
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const SceneObject& o = objects[i];
        kept.inputs[i] = ExclusionInput{o.asset, o.id, o.parent, PoseBits(o)};
    }
    kept.groundKey = groundKey;
    kept.libraryRevision = library.revision;
    kept.libraryEntries = library.entries.size();
    kept.valid = true;
    return kept.boxes;
}

std::uint64_t WorldRuntime::PlantsKeyOn(std::uint64_t groundKey) const {
    return quorin::core::PlantsKey(world_.document.scene.terrain, library.revision,
                                   Samples().speciesHashes, KeptPlantExclusions(groundKey),
                                   plantFactor, PlantArea());
}

std::uint64_t WorldRuntime::PlantsKey() const {
    const Terrain& terrain = world_.document.scene.terrain;
    const std::uint64_t groundHash = Samples().groundHash;
    return PlantsKeyOn(GroundKey(terrain, world_.GetTerrainRules(), &groundHash));
}

DerivedSource WorldRuntime::RenderSource() const {
    const Terrain& terrain = world_.document.scene.terrain;
    DerivedSource source;
    source.world = &world_;
    source.resetGeneration = world_.document.resetGeneration;
    source.revision = world_.document.revision;
    source.sampleIdentity = terrain.clock.Owner();
    source.sampleRevision = terrain.revision;
    const std::uint64_t groundHash = Samples().groundHash;
    source.groundKey = GroundKey(terrain, world_.GetTerrainRules(), &groundHash);
    source.plantsKey = PlantsKeyOn(source.groundKey);
    source.groundKey = DetailGroundKey(source.groundKey, TerrainDetailArea());
    return source;
}

// ---- the bake roads ----

std::filesystem::path WorldRuntime::TerrainFolder() const { return world_.paths.Terrain(); }

WorldRuntime::Baked WorldRuntime::BakeTerrain(const Terrain& terrain,
                                              const std::vector<BoundingBox>& exclusions,
                                              const std::vector<std::vector<PlantCard>>& cards,
                                              const std::vector<PlantModel>& models,
                                              const std::optional<PlantRect>& plantArea,
                                              const std::optional<TerrainDetail>& detail) const {
    return quorin::core::BakeTerrain(world_, terrain, exclusions, cards, models, plantArea, detail,
                                     plantFactor, &jobs::SharedScheduler());
}

bool WorldRuntime::RequestTerrainRebuild() {
    FollowDocument();
    CancelTerrainPatch();
    const DerivedSource source = RenderSource();
    const Terrain& terrain = world_.document.scene.terrain;
    render.LoadSurfaces(terrain, TerrainFolder());
    auto input = std::make_shared<RebuildInput>();
    input->terrain = std::make_shared<Terrain>(terrain);
    input->shape = ShapeOf(terrain);
    input->exclusions = PlantExclusions();
    input->plantCards = render.plantCards;
    input->plantModels = render.plantModels;
    input->plantArea = PlantArea();
    input->detailArea = TerrainDetailArea();
    input->plantFactor = plantFactor;
    auto request = std::make_shared<Request>();
    WorldRuntime* self = this;
    // The runtime drains this owner before it goes, so `self` outlives the job.
    const bool accepted = scheduler_->Submit(
        jobs::Queue::Compute, rebuildOwner_, 1,
        [self, input, source, request](const jobs::JobContext& context) {
            if (context.Stale()) return Finish(*request);
            auto baked = std::make_shared<Baked>(quorin::core::BakeTerrain(
                self->world_, *input->terrain, input->exclusions, input->plantCards,
                input->plantModels, input->plantArea, input->detailArea, input->plantFactor,
                &jobs::SharedScheduler()));
            // Sectors are spread over the process-wide parallel-for, as the
            // shore's work is; the runtime's own queue keeps only its roads.
            PrepareBake(baked->geometry, &jobs::SharedScheduler());
            // A stale bake is freed here, on this worker.
            if (context.Stale()) return Finish(*request);
            auto publication = [self, baked, input, source, request]() mutable {
                self->PublishRebuild(std::move(baked), std::move(input), source, *request);
            };
            if (!self->scheduler_->Publish(context, std::move(publication))) Finish(*request);
        });
    if (accepted) rebuildRequest_ = std::move(request);
    return accepted;
}

void WorldRuntime::PublishRebuild(std::shared_ptr<Baked> baked, std::shared_ptr<void> inputHandle,
                                  const DerivedSource& source, Request& request) {
    auto* input = static_cast<RebuildInput*>(inputHandle.get());
    if (render.Publish(std::move(baked->geometry), source)) {
        if (input->terrain->heights.size() != world_.document.scene.terrain.heights.size()) {
            // The terrain was resized while the bake ran: show it, but a patch
            // against it would be wrong, so the next edit bakes in full.
            built_.generation += 1;
            built_.valid = false;
        } else {
            Remember(std::move(input->terrain), std::move(input->shape),
                     std::move(input->exclusions), baked->extraPrints, baked->waterPieces,
                     baked->waterPrints, input->plantArea, input->detailArea);
        }
    }
    Finish(request);
    // The leftovers (moved-from geometry, card copies, replaced water pieces)
    // are freed on a worker at the lowest priority; a refusal frees them here.
    scheduler_->Submit(
        jobs::Queue::Compute, releaseOwner_, -1000,
        [baked = std::move(baked), input = std::move(inputHandle)](const jobs::JobContext&) {});
}

void WorldRuntime::RebuildTerrain() {
    FollowDocument();
    CancelTerrainPatch();
    const DerivedSource source = RenderSource();
    const Terrain& terrain = world_.document.scene.terrain;
    render.LoadSurfaces(terrain, TerrainFolder());
    std::vector<BoundingBox> exclusions = PlantExclusions();
    const std::optional<PlantRect> plantArea = PlantArea();
    const std::optional<TerrainDetail> detailArea = TerrainDetailArea();
    Baked baked = BakeTerrain(terrain, exclusions, render.plantCards, render.plantModels, plantArea,
                              detailArea);
    // The sectors are grouped and fingerprinted over the parallel-for, as the
    // rebuild job does; publishing them ungrouped did it all on this thread
    // (the whole terrain, while a map opens).
    PrepareBake(baked.geometry, &jobs::SharedScheduler());
    statistics.rebuilds += 1;
    if (render.Publish(std::move(baked.geometry), source)) {
        KeepCopy(built_.terrain, terrain);
        Remember(built_.terrain, ShapeOf(terrain), std::move(exclusions),
                 std::move(baked.extraPrints), baked.waterPieces, std::move(baked.waterPrints),
                 plantArea, detailArea);
    }
}

void WorldRuntime::Remember(std::shared_ptr<Terrain> terrain, SampleShape shape,
                            std::vector<BoundingBox> exclusions, SectorPrints extraPrints,
                            std::map<SectorKey, Geometry>& waterPieces, SectorPrints waterPrints,
                            const std::optional<PlantRect>& plantArea,
                            const std::optional<TerrainDetail>& detailArea) {
    built_.valid = true;
    built_.resetGeneration = world_.document.resetGeneration;
    built_.groundKey = GroundKey(*terrain, world_.GetTerrainRules(), nullptr);
    built_.plantKey = PlantParams(*terrain);
    built_.sectorSize = SectorSize(*terrain);
    built_.terrain = std::move(terrain);
    built_.shape = std::move(shape);
    built_.exclusions = std::move(exclusions);
    built_.extraPrints = std::move(extraPrints);
    built_.waterPrints = std::move(waterPrints);
    // The previous pieces go back with the caller's bake and are freed with it.
    std::swap(waterPieces_, waterPieces);
    built_.plantArea = plantArea;
    built_.generation += 1;
    built_.detailArea = detailArea;
}

// ---- upkeep ----

namespace {

bool KeysUnchanged(const WorldRenderState& render, const DerivedSource& source) {
    return render.published && source.world == render.shown.world &&
           source.resetGeneration == render.shown.resetGeneration &&
           source.groundKey == render.shown.groundKey && source.plantsKey == render.shown.plantsKey;
}

bool InFlight(const std::shared_ptr<WorldRuntime::Request>& request) {
    return request && !request->finished.load();
}

}  // namespace

void WorldRuntime::UpdateTerrain() {
    FollowDocument();
    const DerivedSource source = RenderSource();
    if (KeysUnchanged(render, source)) {
        if (source.revision > render.shown.revision) render.shown = source;
        return;
    }
    if (!PatchTerrain(source)) RebuildTerrain();
}

void WorldRuntime::KeepTerrainCurrent() {
    FollowDocument();
    if (InFlight(rebuildRequest_) || InFlight(patchRequest_)) return;
    const DerivedSource source = RenderSource();
    if (KeysUnchanged(render, source)) {
        if (source.revision > render.shown.revision) render.shown = source;
        return;
    }
    if (RequestTerrainPatch(source)) return;
    if (PatchTerrain(source)) return;
    RequestTerrainRebuild();
}

void WorldRuntime::SyncTerrain() {
    FollowDocument();
    Terrain& terrain = world_.document.scene.terrain;
    if (terrain.heights.empty()) {
        // Generated heights are no edit of the user's: a clean document stays
        // clean, and one with unsaved edits keeps them flagged.
        const bool wasClean = !world_.document.Dirty();
        const World& world = world_;
        terrain.Fill([&world](float x, float z) { return TerrainBaseline(world, x, z); });
        world_.document.revision += 1;
        if (wasClean) world_.document.MarkSaved();
    }
    if (!InFlight(rebuildRequest_) && !InFlight(patchRequest_)) UpdateTerrain();
    SyncSky();
}

void WorldRuntime::SyncSky() {
    render.SyncSky(world_.document.scene.environment.skybox, TerrainFolder());
}

void WorldRuntime::DrainTerrainJobs() {
    scheduler_->Drain(rebuildOwner_);
    scheduler_->Drain(patchOwner_);
    rebuildRequest_.reset();
    patchRequest_.reset();
}

bool WorldRuntime::TerrainJobPending() const {
    return InFlight(rebuildRequest_) || InFlight(patchRequest_);
}

}  // namespace quorin::core
