// One frame of a world view: preparation, shadows, the rain cover map,
// reflections, sky, the depth pre-pass, the scene with its transparent
// surfaces, water, waterfalls and rain, the overlay and the final image, in
// that order, with the statistics of every pass.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "core/foundation/vec.h"
#include "core/foundation/vector_ops.h"
#include "core/gpu_assets/device_session.h"
#include "core/gpu_assets/texture_stream.h"
#include "core/platform/wall_clock.h"
#include "core/platform/window.h"
#include "core/render/content_hash.h"
#include "core/render/overlay.h"
#include "core/render/renderer.h"
#include "core/render/renderer_post.h"
#include "core/render/world_render_state.h"
#include "core/rhi/api.h"
#include "core/rhi/frame_state.h"

namespace quorin::core {

namespace {

// Fills the background in shading views 2 and 3, where the sky is not drawn.
constexpr Color kShadingViewClear{17, 22, 29, 255};
using vector_ops::kDegreesToRadians;
// Sectors this near the camera are committed even over the cook budget.
constexpr float kCommitFloor = 8.0f;
// Once the cook budget is spent, this many priority sectors may still go through in one frame, so
// staged water keeps advancing without taking the whole frame.
constexpr int kPriorityOverBudget = 4;
// Kept squared so that it compares directly with dx*dx + dy*dy + dz*dz, without a square root.
constexpr float kCaptureReach2 = 8100.0f;  // 90 m
// Pixels added on each side of the refraction rectangle, so that water samples displaced from
// their own pixel still find copied scene around it.
constexpr float kCaptureGrow = 64.0f;
// Smallest clip w that may be divided by. Points at or behind the eye have w at or below zero, and
// dividing by that would mirror them or blow them up.
constexpr float kNearW = 0.05f;

// `since` is a WallSeconds reading in seconds; the result is in milliseconds.
double Milliseconds(double since) { return (platform::WallSeconds() - since) * 1000.0; }

// Clamping the point to the box gives the nearest point of its footprint, so the distance is zero
// anywhere over or under the box; height is ignored. With box x from 10 to 20, a point at x = 4
// that lies within the z range is 6 away.
float HorizontalDistance(Vector3 point, const BoundingBox& box) {
    const float x = std::clamp(point.x, box.min.x, box.max.x) - point.x;
    const float z = std::clamp(point.z, box.min.z, box.max.z) - point.z;
    return std::sqrt(x * x + z * z);
}

// The sky panorama's identity for the lighting digests: which sky is loaded,
// at what reduction, and the texel storage that holds it.
std::uint64_t PanoramaIdentity(const WorldRenderState& state, const SkyPanorama& panorama) {
    // The texels are identified by address and count, not read, so the cost does not grow with the
    // panorama. Replacing the storage changes the identity even when the sky's name stays the
    // same.
    ContentHash hash;
    hash.Text(state.loadedSky)
        .Value(panorama.hdr)
        .Value(panorama.width)
        .Value(panorama.height)
        .Value(static_cast<std::uint64_t>(panorama.texels.size()))
        .Value(static_cast<const void*>(panorama.texels.data()));
    return hash.Finish();
}

// Screen rectangle of boxes projected with the view-projection: corners in
// front of the near limit, and the crossings of edges through it.
struct ScreenRect {
    // The extremes start inverted so that the first point added replaces all four. `used` records
    // that a box was offered, not that a point was added: a box wholly behind the near limit
    // leaves maxX below minX, which the caller has to test.
    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
    bool used = false;

    // Maps clip space to pixels, from -1..1 to 0..w and 0..h, clamped to the view. With clip.x =
    // 1, clip.w = 2 and w = 800, x is (0.25 + 0.5) * 800 = 600. clip.w must be positive; AddBox
    // passes points at or beyond the near limit.
    void Add(const Vector4& clip, int w, int h) {
        const float x = std::clamp((clip.x / clip.w * 0.5f + 0.5f) * static_cast<float>(w), 0.0f,
                                   static_cast<float>(w));
        const float y = std::clamp((clip.y / clip.w * 0.5f + 0.5f) * static_cast<float>(h), 0.0f,
                                   static_cast<float>(h));
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        maxX = std::max(maxX, x);
        maxY = std::max(maxY, y);
    }
};

// Clip coordinates of a point: `m` applies to row vectors (x, y, z, 1) as
// the graphics layer's matrices do.
Vector4 Clip(const Matrix& m, Vector3 p) {
    return {m.m0 * p.x + m.m1 * p.y + m.m2 * p.z + m.m3,
            m.m4 * p.x + m.m5 * p.y + m.m6 * p.z + m.m7,
            m.m8 * p.x + m.m9 * p.y + m.m10 * p.z + m.m11,
            m.m12 * p.x + m.m13 * p.y + m.m14 * p.z + m.m15};
}

// Extends the rectangle by the visible part of one box. Projecting the corners alone is not enough
// when the box straddles the near limit, as large water sectors around the camera do, so the
// points where its edges cross that limit are added too.
void AddBox(ScreenRect& rect, const BoundingBox& box, const Matrix& viewProjection, int w, int h) {
    rect.used = true;
    Vector4 corners[8];
    for (int c = 0; c < 8; ++c) {
        // The bits of c choose max or min for x, y and z, so corner 5 (binary 101) is max x, min
        // y, max z.
        const Vector3 p{(c & 1) != 0 ? box.max.x : box.min.x, (c & 2) != 0 ? box.max.y : box.min.y,
                        (c & 4) != 0 ? box.max.z : box.min.z};
        corners[c] = Clip(viewProjection, p);
        if (corners[c].w > kNearW) rect.Add(corners[c], w, h);
    }
    // Each edge joins two corners whose numbers differ in one bit: the first four pairs run along
    // x, the next four along y and the last four along z. The table depends on the corner
    // numbering above.
    static constexpr int kEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                          {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    for (const auto& edge : kEdges) {
        const Vector4& a = corners[edge[0]];
        const Vector4& b = corners[edge[1]];
        // Both ends on the same side means no crossing. Past this test the two w values differ, so
        // the division below cannot be by zero.
        if ((a.w > kNearW) == (b.w > kNearW)) continue;
        // Fraction of the way from a to b at which w equals the near limit. With a.w = -1.95 and
        // b.w = 2.05 it is 2 / 4 = 0.5, the middle of the edge.
        const float t = (kNearW - a.w) / (b.w - a.w);
        rect.Add({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, kNearW}, w,
                 h);
    }
}

void SetFloat(Renderer& r, const Shader& program, const char* name, float value) {
    rhi::SetUniform(program, r.Location(program, name), &value, rhi::UniformType::Float, 1);
}

// `value` is untyped, so it must point to data laid out as `type` says: a Vector3 for Vec3, an int
// for Int.
void SetVector(Renderer& r, const Shader& program, const char* name, const void* value,
               rhi::UniformType type) {
    rhi::SetUniform(program, r.Location(program, name), value, type, 1);
}

}  // namespace

// Turns sectors with new geometry into streamed geometry, nearest first, until the cook budget
// runs out. Sectors left over keep their pending data and are gathered again next frame.
void Renderer::CommitSectors(const RenderWorldView& view, Vector3 camera) {
    WorldRenderState& state = *view.renderState;
    // Points into the sector maps, so no sector may be added to or removed from them while the
    // entries are in use.
    struct Entry {
        MeshSector* sector;
        float distance;
        bool priority;
    };
    std::vector<Entry> entries;
    auto gather = [&](SectorMesh& mesh, bool priority) {
        for (auto& [key, sector] : mesh.sectors) {
            // A sector has work if it holds raw vertices to cook or geometry already prepared; a
            // sector with neither is up to date or empty.
            if (sector.pending.vertices.empty() && !sector.prepared) continue;
            entries.push_back({&sector, HorizontalDistance(camera, sector.bounds), priority});
        }
    };
    gather(state.groundMesh, false);
    gather(state.extrasMesh, false);
    gather(state.waterMesh, false);
    gather(waterSurface.staged.mesh, true);
    for (SectorMesh& plants : state.plantMeshes) gather(plants, false);
    // A stable sort keeps the gathering order for equal distances, which is common because every
    // sector the camera stands over has distance zero: ground, extras, water, staged water, then
    // plants.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.distance < b.distance; });

    stream.dynamic = streamDynamic;
    stream.deferDeletes = streamDeferDeletes;
    // Without a budget every sector is taken in this frame (a whole terrain
    // on the first one): the sectors still to cook are cooked side by side
    // first, then all are committed in the nearest-first order as before.
    std::map<const MeshSector*, std::shared_ptr<PreparedGeometry>> cooked;
    if (cookBudgetMs <= 0.0f) {
        std::vector<std::pair<const Geometry*, StreamBuild>> work;
        std::vector<const MeshSector*> cooking;
        for (const Entry& entry : entries) {
            // Prepared sectors are already cooked and need just the commit below.
            if (entry.sector->prepared) continue;
            // The work list points at the sector's pending geometry, which therefore must stay
            // untouched until CookAll has returned.
            work.emplace_back(&entry.sector->pending, entry.sector->Build());
            cooking.push_back(entry.sector);
        }
        std::vector<std::shared_ptr<PreparedGeometry>> results = stream.CookAll(work);
        // Results are matched to sectors by index, so `cooking` and `work` have to be filled in
        // step.
        for (std::size_t i = 0; i < cooking.size(); ++i) cooked[cooking[i]] = std::move(results[i]);
    }
    const double t0 = platform::WallSeconds();
    int priorityOverBudget = 0;
    for (const Entry& entry : entries) {
        MeshSector& sector = *entry.sector;
        // The budget is checked before a sector starts, so one that is running finishes even if it
        // overshoots. With a budget of 2 ms and a sector ending at 2.3 ms, that sector is kept and
        // the next one meets the exceptions below.
        if (cookBudgetMs > 0.0f && Milliseconds(t0) >= cookBudgetMs) {
            bool process = false;
            if (entry.priority) {
                process = priorityOverBudget < kPriorityOverBudget;
                if (process) ++priorityOverBudget;
            } else {
                // Over the budget, an ordinary sector passes if it is close to the camera and has
                // no stream yet, so that no hole shows there. One that already has a stream can
                // wait, since it keeps the old one until its turn.
                process = !sector.stream && entry.distance <= kCommitFloor;
            }
            if (!process) {
                // Counted afresh each frame; the next frame's shadow caster key takes this number
                // in.
                ++waitingSectors;
                continue;
            }
        }
        std::shared_ptr<StreamGeometry> result;
        // Three sources, cheapest first: geometry prepared beforehand, geometry cooked side by
        // side above, or cooking here within the budgeted loop.
        if (sector.prepared) {
            result = stream.Commit(*sector.prepared);
        } else if (const auto found = cooked.find(&sector); found != cooked.end()) {
            // An empty cook result leaves `result` null, which is handled like a failed creation
            // below.
            if (found->second) result = stream.Commit(*found->second);
            // Dropped as soon as it is committed, so that the cooked copies of a whole terrain do
            // not all stay in memory until the loop ends.
            found->second.reset();
        } else {
            result = stream.Create(sector.pending, sector.Build());
        }
        // Cleared whatever the outcome, so the sector is not gathered again until new geometry
        // arrives.
        sector.pending = Geometry{};
        sector.prepared.reset();
        sector.stream = result;
        // The plain mesh is given up once a stream replaces it; without a result it stays as it
        // was. Clearing the handle and session afterwards prevents a second release.
        if (result) {
            ReleaseMesh(sector.mesh, sector.gpuSession);
            sector.mesh = Mesh{};
            sector.gpuSession = 0;
        }
    }
}

// Draws one frame into `target`, or at the window's size when it is null. The parameter hides the
// member of the same name, the renderer's own scene target, which is why that one is written
// this->target. The passes hand state on through members such as `visibility`, `currentPass` and
// `transparents`, so each pass sets what it needs before drawing.
void Renderer::Draw(const RenderWorldView& view, Camera3D camera, float time,
                    const RenderTexture* target, const std::function<void()>& overlay) {
    // 1. Entry.
    UpdateTextureStreaming();
    // Returns before the records are cleared, so without a scene the statistics of the last drawn
    // frame remain.
    if (view.scene == nullptr || view.renderState == nullptr) return;
    const Scene& scene = *view.scene;
    WorldRenderState& state = *view.renderState;
    const Environment& environment = scene.environment;
    const Terrain& terrain = scene.terrain;

    const double start = platform::WallSeconds();
    // What the last frame left in flight, before this frame's records start.
    const StreamMetrics lastStream = streamMetrics;
    const int lastWaitingSectors = waitingSectors;
    // Everything reported about a frame restarts here, so a pass that does not run this time
    // reports zero and not an old value.
    for (PassMetrics& record : passMetrics) record = PassMetrics{};
    frameMs = 0.0;
    reflecting = false;
    hdr = false;
    bloomDrawn = false;
    reflectionLevels = 0;
    captureCoverage = 0.0f;
    waitingSectors = 0;
    waterSurfacePending = false;
    overlaySegments = 0;
    waterSurfaceUsed = false;
    waterSectorsDrawn = 0;
    waterSectorsWaiting = 0;
    occlusionQueries = 0;
    occlusionMs = 0.0;
    occluderCount = occluderTriangles = occlusionTests = occlusionHidden = 0;
    cpuOcclusionMs = 0.0;
    streamMetrics = StreamMetrics{};
    occludersRasterised = false;
    frameTime = start;
    if (gpuOcclusion && !editing && culler.On()) {
        culler.Collect();
        occlusionMs = Milliseconds(start);
    }

    // 2. Preparation.
    currentPass = RenderPass::Prepare;
    timer.Begin(RenderPass::Prepare);
    viewPosition = camera.position;
    {
        std::vector<ObjectReach> reach;
        for (const SceneObject& object : scene.objects) {
            // Written as a negated comparison so that a NaN distance is skipped along with zero
            // and negative ones.
            if (!(object.draw_distance > 0.0f) || !view.boundsOf) continue;
            reach.push_back({object.id, object.draw_distance, view.boundsOf(object)});
        }
        UpdateDrawDistance(reach);
    }
    const int w = target != nullptr ? target->texture.width : platform::RenderWidth();
    const int h = target != nullptr ? target->texture.height : platform::RenderHeight();
    // A height of zero, as a minimised window may have, must not divide by zero.
    const float aspect = static_cast<float>(w) / static_cast<float>(std::max(1, h));
    water = PrepareWater(terrain, camera, aspect);
    // True when the published meshes belong to this world, reset generation and revision, so the
    // shore is told whether what is shown matches the view.
    const bool settled = state.published && state.shown.world == view.world &&
                         state.shown.resetGeneration == view.resetGeneration &&
                         state.shown.revision == view.revision;
    state.shore.Update(terrain, state.shown.groundKey, settled, start);
    const float span = std::max(terrain.width, terrain.depth);
    if (water.surfaceWanted || water.present) {
        waterSurface.Update(state.wholeWater, view.world, state.waterGeneration, camera.position,
                            std::max(8.0f, span / 16.0f), state.publishCount);
    } else {
        waterSurface.Release();
    }
    TrimCache(start);
    CommitSectors(view, camera.position);
    // Comes after the commits, so that staged water sectors that received their streams in this
    // frame are already in place when the swap is considered.
    waterSurface.Swap();
    waterSurfacePending = waterSurface.job != nullptr || waterSurface.ready || waterSurface.dirty;
    // Announces the streams to draw from before the stream's frame begins. Staged water is tracked
    // beside the current surface, so that it can be loaded before it is swapped in.
    auto track = [&](SectorMesh& mesh) {
        for (auto& [key, sector] : mesh.sectors)
            if (sector.stream) stream.Track(*sector.stream);
    };
    track(state.groundMesh);
    track(state.extrasMesh);
    track(state.waterMesh);
    track(waterSurface.current.mesh);
    track(waterSurface.staged.mesh);
    for (SectorMesh& plants : state.plantMeshes) track(plants);
    stream.cacheFolder = geometryCacheFolder;
    // Negative settings become zero first; cast directly to unsigned they would turn into huge
    // allowances.
    stream.BeginFrame(static_cast<unsigned>(std::max(0, options.geometryMemory)),
                      static_cast<unsigned>(std::max(0, uploadAllowance)));
    if (view.libraryRevision != lastLibrary) {
        for (auto it = meshCache.begin(); it != meshCache.end();) {
            // erase returns the following entry, so the iterator advances by hand just for entries
            // that are kept.
            if (it->first.identity == 0)
                it = meshCache.erase(it);
            else
                ++it;
        }
        lastLibrary = view.libraryRevision;
        if (!editing && view.eachModel) {
            // The model keeps its CPU data; the mesh cache draws it from now on.
            // A pooled mesh's vertex array is the whole pool's, shared by every
            // other pooled mesh, so it is never released from here.
            view.eachModel([](Model& model) {
                for (int i = 0; i < model.meshCount && model.meshes != nullptr; ++i) {
                    Mesh& mesh = model.meshes[i];
                    // Leaves out meshes with nothing uploaded, meshes with bone data and pooled
                    // meshes.
                    if (mesh.vaoId == 0 || mesh.boneIds != nullptr || mesh.boneWeights != nullptr ||
                        mesh.boneCount != 0 || mesh.pool != 0)
                        continue;
                    // A temporary mesh that carries just the GPU handles, so that the release
                    // cannot touch the model's CPU arrays.
                    Mesh buffers;
                    buffers.vaoId = mesh.vaoId;
                    buffers.vboId = mesh.vboId;
                    ReleaseMesh(buffers, 0);
                    // Cleared so that the model does not refer to released buffers, and so that
                    // the next pass over the models skips this mesh.
                    mesh.vaoId = 0;
                    mesh.vboId = nullptr;
                }
            });
        }
    }
    // Without a scene target nothing can be drawn. The open timer is closed and the current pass
    // put back before leaving.
    if (!this->target.Resize(w, h, options.antialiasing == 2, hdrWanted)) {
        timer.End(RenderPass::Prepare);
        passMetrics[static_cast<int>(RenderPass::Prepare)].cpuMs = Milliseconds(start);
        currentPass = RenderPass::Scene;
        return;
    }
    // Taken from the target that was really created, since floating point may have been wanted but
    // not obtained.
    hdr = this->target.FloatingPoint();
    ShadowTarget();
    // Shading views 1, 2 and 3 go without lighting, and with it without shadows, scene capture and
    // rain drops.
    const bool lit = shadingView != 1 && shadingView != 2 && shadingView != 3;
    const WaterHit above = terrain.WaterAt(camera.position.x, camera.position.z);
    // The eye must be more than 0.05 below the surface and more than 0.05 above the ground. With
    // the level at 10 and the ground at 8, heights between 8.05 and 9.95 count as underwater, so a
    // camera skimming the surface does not.
    const bool underwater =
        lit && water.present && above.body != nullptr && camera.position.y < above.level - 0.05f &&
        camera.position.y > terrain.Height(camera.position.x, camera.position.z) + 0.05f;
    // The capture holds a copy of the scene for refraction. It is released when it cannot be used,
    // and captureReady then keeps the later steps from reading it.
    if (lit && water.present) {
        captureReady = capture.Resize(w, h, hdr);
        if (!captureReady) capture.Release();
    } else {
        capture.Release();
        captureReady = false;
    }
    rain.state.Update(time, environment.rain, view.world, view.resetGeneration);

    SkySource sky;
    sky.panorama = &state.skyLow;
    sky.identity = PanoramaIdentity(state, state.skyLow);
    sky.specular = &state.skyHigh;
    sky.specularIdentity = PanoramaIdentity(state, state.skyHigh);
    const FrameLighting lighting = Lighting(scene, camera, hdr, sky, state.layerAverage);
    LightingUniforms(lighting, environment, time, lit);

    const Vector3 focus = terrain.legacyField ? Vector3{0.0f, 0.0f, 0.0f} : camera.target;
    lightCamera.position = {focus.x + 83.0f * lighting.light.x, focus.y + 83.0f * lighting.light.y,
                            focus.z + 83.0f * lighting.light.z};
    lightCamera.target = focus;
    // At least 1000, and four times the larger terrain side beyond that: a span of 500 gives 2000.
    const float depthFar = std::max(1000.0f, 4.0f * span);
    rhi::SetDepthRange(0.05, depthFar);
    const bool shadows = options.shadowSize != 0 && lit;
    if (shadows) {
        const float dot = lighting.light.x * lightKey.light.x +
                          lighting.light.y * lightKey.light.y + lighting.light.z * lightKey.light.z;
        // For unit vectors, a dot product below this limit means the light has turned by more than
        // about 0.05 degrees. That, another world or a new revision makes every cascade out of
        // date.
        const bool force =
            dot < 0.9999996f || view.world != lightKey.world || view.revision != lightKey.revision;
        ShadowCascadeSetup(camera, aspect, lighting.light, focus, terrain.maxHeight, depthFar,
                           force);
        // Stored just when forced, so the light is compared with the last forced direction and not
        // with the last frame's. A slow sun therefore adds up: at 0.01 degrees a frame the sixth
        // frame forces a redraw.
        if (force) lightKey = {lighting.light, view.world, view.revision};
        shadowCasters = ShadowCastersKey(view, camera, lastStream, lastWaitingSectors);
        if (!force) KeepSettledCascades();
    }

    // Water mesh uniforms.
    {
        const bool meshed = !waterSurface.current.mesh.sectors.empty();
        const Vector3 anchor = meshed ? waterSurface.current.eye : camera.position;
        // Water density relative to a grid step of 0.32, no less than 1. A terrain 512 wide with
        // 513 samples has a step of 1 and gives 3.125. The streamed surface brings its own scale.
        const float density =
            meshed ? waterSurface.current.scale
                   : std::max(1.0f,
                              span / static_cast<float>(std::max(1, terrain.samples - 1)) / 0.32f);
        const float detail = 60.0f;
        const Vector2 waterDetail{35.0f, 90.0f};
        SetVector(*this, waterProgram, "waterMeshAnchor", &anchor, rhi::UniformType::Vec3);
        SetFloat(*this, waterProgram, "waterMeshDensity", density);
        SetFloat(*this, waterProgram, "waterMeshDetail", detail);
        SetVector(*this, waterProgram, "waterDetail", &waterDetail, rhi::UniformType::Vec2);
        SetVector(*this, waterProgram, "viewPos", &camera.position, rhi::UniformType::Vec3);
    }

    // The main camera's matrices and view.
    rhi::BeginTarget(this->target.Target());
    // Begun just to read the matrices, which have to be taken before EndCamera; nothing is drawn
    // here. The later passes share these values, so culling, water and the final image agree on
    // one view.
    rhi::BeginCamera(camera);
    const Matrix viewMatrix = rhi::ViewMatrix();
    const Matrix projection = rhi::ProjectionMatrix();
    const Matrix viewProjection = rhi::ops::Multiply(viewMatrix, projection);
    const Matrix inverseViewProjection = vec::Invert(viewProjection);
    cameraVisibility = ViewVisibility(viewMatrix, projection, camera, h, lighting.viewDistance);
    rhi::EndCamera();
    rhi::EndTarget();
    timer.End(RenderPass::Prepare);
    {
        PassMetrics& record = passMetrics[static_cast<int>(RenderPass::Prepare)];
        record.cpuMs = Milliseconds(start);
        record.gpuMs = timer.Milliseconds(RenderPass::Prepare);
    }

    // 3. Shadows.
    if (shadows) {
        currentPass = RenderPass::Shadow;
        // The last argument of DrawScene is true for passes that need depth alone: shadows, the
        // rain cover map and the pre-pass.
        DrawShadowCascades([&] { DrawScene(view, time, true); });
        ShadowUniforms(camera);
    }

    // 4. Rain cover map.
    const bool raining = environment.rain > 0.001f || rain.state.wetness > 0.001f ||
                         rain.state.puddles > 0.001f || rain.state.runoff > 0.001f;
    if (raining && rain.program.id != 0 && rain.ready) {
        const std::uint64_t library = view.libraryRevision;
        // The map is reused until the world, revision or model library changes, the time steps
        // back or advances by 0.1 s, or the camera leaves its area. For a camera at height 100 the
        // top is 256, so climbing above 223.95 also redraws it.
        const bool redraw = rain.captureKey.world != view.world ||
                            rain.captureKey.first != view.revision ||
                            rain.captureKey.second != library || time < rain.captureTime ||
                            time - rain.captureTime >= 0.1f ||
                            std::fabs(camera.position.x - rain.captureArea.x) > 4.0f ||
                            std::fabs(camera.position.z - rain.captureArea.y) > 4.0f ||
                            camera.position.y > rain.captureArea.w - 32.0f;
        if (redraw) {
            rain.captureKey = {view.revision, library, view.world};
            rain.captureTime = time;
            // Snapped down to a grid of 4, so small movements leave the map's texels in place: 10
            // becomes 8 and -3 becomes -4. The camera then lies less than 4 from the centre, so
            // the test above does not fire again at once.
            const float cx = std::floor(camera.position.x / 4.0f) * 4.0f;
            const float cz = std::floor(camera.position.z / 4.0f) * 4.0f;
            const float top = std::max(256.0f, camera.position.y + 80.0f);
            // Centre, half the width of 96, and the height of the near plane, which lies 0.05
            // below the camera.
            rain.captureArea = {cx, cz, 48.0f, top - 0.05f};
            // Distance from the near plane to the far one, matching the depth range set below. The
            // far plane therefore sits at height -64, whatever the top is.
            rain.captureRange = top + 64.0f - 0.05f;
            // Looks straight down, so the up vector has to be horizontal; the y axis would be
            // parallel to the view direction.
            Camera3D above{{cx, top, cz},
                           {cx, top - 1.0f, cz},
                           {0.0f, 0.0f, -1.0f},
                           96.0f,
                           CAMERA_ORTHOGRAPHIC};
            // The capture borrows the shadow pass and the shared visibility. Both are put back
            // afterwards, so its draws do not appear in the shadow statistics and its view does
            // not cull later passes.
            const Visibility keptVisibility = visibility;
            const PassMetrics keptShadow = passMetrics[static_cast<int>(RenderPass::Shadow)];
            const RenderPass keptPass = currentPass;
            rhi::SetDepthRange(0.05, top + 64.0f);
            rhi::BeginTarget(rain.capture);
            rhi::ClearTarget(Color{255, 255, 255, 255});
            rhi::BeginCamera(above);
            currentPass = RenderPass::Shadow;
            allShadowCasters = true;
            visibility =
                ViewVisibility(rhi::ViewMatrix(), rhi::ProjectionMatrix(), above, 512, 0.0f);
            // Pixels per world unit of this orthographic view, about 5.33, set by hand for the 512
            // pixel map.
            visibility.pixelScale = 512.0f / 96.0f;
            DrawScene(view, time, true);
            allShadowCasters = false;
            if (water.present) MeshDraw(state.waterMesh);
            // Queued draws must be submitted while this camera and target are still bound, or they
            // would land in whatever is bound next.
            Flush();
            rhi::FlushBatch();
            rhi::EndCamera();
            rhi::EndTarget();
            visibility = keptVisibility;
            passMetrics[static_cast<int>(RenderPass::Shadow)] = keptShadow;
            currentPass = keptPass;
            // Restores the main camera's range; otherwise the passes below would project with the
            // rain map's far plane.
            rhi::SetDepthRange(0.05, depthFar);
        }
    }

    // 5. Bindings.
    rain.Bind(sceneProgram, environment.rain);
    sceneSwitches.rain = std::max(rain.state.wetness, rain.state.puddles) > 0.001f;
    rain.Bind(waterProgram, environment.rain);
    {
        const Vector4 settings{
            state.sky.id != 0 ? 1.0f : 0.0f, state.sky.id != 0 && state.skyHdr ? 1.0f : 0.0f,
            environment.skyboxRotation * kDegreesToRadians, environment.skyboxExposure};
        const int unit = 9;
        for (const Shader* program : {&sceneProgram, &waterProgram}) {
            SetVector(*this, *program, "rainSkyMap", &unit, rhi::UniformType::Int);
            SetVector(*this, *program, "rainSkySettings", &settings, rhi::UniformType::Vec4);
        }
        rhi::BindTexture(9, state.sky.id != 0 ? state.sky.id : flatNormal.id);
        const int envUnit = 17;
        const float envReady = lighting.physical && envSpecular.id != 0 ? 1.0f : 0.0f;
        SetVector(*this, sceneProgram, "envSpecular", &envUnit, rhi::UniformType::Int);
        SetFloat(*this, sceneProgram, "envSpecularReady", envReady);
        rhi::BindTexture(17, envSpecular.id != 0 ? envSpecular.id : flatNormal.id);
        rhi::UseProgram(sceneProgram.id);
        rhi::BindTexture(10, shadowMap.depth.id != 0 ? shadowMap.depth.id : flatNormal.id);
        const int shadowUnit = 10;
        SetVector(*this, sceneProgram, "shadowMap", &shadowUnit, rhi::UniformType::Int);
        // The four ground layers occupy units 12 to 15; a missing layer gets the flat normal
        // texture so that its unit is not left with an old binding.
        for (int i = 0; i < 4; ++i) {
            const Texture& layer = state.layerColour[static_cast<std::size_t>(i)];
            rhi::BindTexture(12 + i, layer.id != 0 ? layer.id : flatNormal.id);
        }
        rhi::BindTexture(7, waterTextures[kCausticsTexture].id != 0
                                ? waterTextures[kCausticsTexture].id
                                : flatNormal.id);
        rhi::SelectTextureSlot(0);
    }
    visibility = cameraVisibility;

    // 6. Water reflections.
    const SkyView skyView = SkyViewOf(scene, lighting, &state, time);
    {
        currentPass = RenderPass::Reflection;
        MirrorFrame mirror;
        mirror.view = &view;
        mirror.camera = camera;
        mirror.time = time;
        mirror.width = w;
        mirror.height = h;
        mirror.lit = lit;
        mirror.viewDistance = lighting.viewDistance;
        mirror.sky = skyView;
        mirror.lighting = lighting;
        reflectionLevels = Reflections(mirror);
        reflecting = reflectionLevels >= 1;
        const float off = 0.0f;
        // The reflection passes draw with their own eye and clipping, so the clip uniform, its
        // switch and the view position return to the main camera before the scene is drawn.
        SetFloat(*this, sceneProgram, "reflectionClip", off);
        sceneSwitches.reflectionClip = false;
        SetVector(*this, sceneProgram, "viewPos", &camera.position, rhi::UniformType::Vec3);
        visibility = cameraVisibility;
    }

    // 7. Sky.
    {
        const double t = platform::WallSeconds();
        currentPass = RenderPass::Sky;
        rhi::BeginTarget(this->target.Target());
        timer.Begin(RenderPass::Sky);
        const bool plainView = shadingView == 2 || shadingView == 3;
        if (plainView) {
            rhi::ClearTarget(kShadingViewClear);
        } else {
            DrawSky(w, h, camera, skyView);
        }
        rhi::FlushBatch();
        timer.End(RenderPass::Sky);
        PassMetrics& record = passMetrics[static_cast<int>(RenderPass::Sky)];
        record.draws = plainView ? 0 : 1;
        record.cpuMs = Milliseconds(t);
        record.gpuMs = timer.Milliseconds(RenderPass::Sky);
        // This camera stays open through the pre-pass, scene, water and rain, and is closed before
        // the overlay.
        rhi::BeginCamera(camera);
    }

    // 8. Depth pre-pass.
    gpuCulling = false;
    if (depthPrepass && shadingView == 0) {
        const double t = platform::WallSeconds();
        timer.Begin(RenderPass::Prepass);
        currentPass = RenderPass::Scene;
        visibility = cameraVisibility;
        viewPosition = camera.position;
        transparents.clear();
        // With colour writes off, the pass fills just the depth buffer. The queue is flushed
        // before they come back on, since draws still waiting would otherwise write colour.
        rhi::SetColorWrite(false, false, false, false);
        DrawScene(view, time, true);
        Flush();
        rhi::FlushBatch();
        rhi::SetColorWrite(true, true, true, true);
        timer.End(RenderPass::Prepass);
        PassMetrics& scenePass = passMetrics[static_cast<int>(RenderPass::Scene)];
        PassMetrics& record = passMetrics[static_cast<int>(RenderPass::Prepass)];
        // The pre-pass draws as the scene pass, so its counts land in the scene's record. They are
        // moved out here and the scene starts again from zero.
        record = scenePass;
        scenePass = PassMetrics{};
        record.cpuMs = Milliseconds(t);
        record.gpuMs = timer.Milliseconds(RenderPass::Prepass);
        // The nearest depths are already stored, so the scene need not write them, and the
        // comparison must accept equality: with Less, the visible surfaces would fail against
        // their own depth.
        rhi::SetDepthWrite(false);
        rhi::SetDepthCompare(rhi::DepthCompare::LessEqual);
        depthPrepassDone = true;
        // The scene's queue culls against the pre-pass depth while this holds.
        gpuCulling =
            options.frustumCulling && rhi::GpuCullingSupported() && rhi::BuildDepthPyramid();
    }

    // 9. Scene.
    currentPass = RenderPass::Scene;
    visibility = cameraVisibility;
    viewPosition = camera.position;
    transparents.clear();
    timer.Begin(RenderPass::Scene);
    const double sceneStart = platform::WallSeconds();
    if (shadingView == 2) rhi::SetWireframe(true);
    DrawScene(view, time, false);
    gpuCulling = false;
    // Goes back to ordinary depth testing before the transparent surfaces, water and rain are
    // drawn.
    if (depthPrepassDone) {
        rhi::SetDepthWrite(true);
        rhi::SetDepthCompare(rhi::DepthCompare::Less);
        depthPrepassDone = false;
    }
    if (!transparents.empty()) DrawTransparent();

    // Refraction rectangle.
    const bool waterShown = WaterVisible(view);
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (captureReady) {
        // Below the surface the whole view may be refracted, so the full frame is copied.
        if (underwater) {
            x1 = w;
            y1 = h;
        } else if (waterShown || !scene.waterfalls.empty()) {
            ScreenRect rect;
            auto consider = [&](const BoundingBox& box) {
                if (options.frustumCulling && !BoxInView(box, visibility)) return;
                AddBox(rect, box, viewProjection, w, h);
            };
            for (const auto& [key, sector] : state.waterMesh.sectors) {
                // The resting bounds are widened for the waves, so that a crest reaching outside
                // its sector is still covered.
                const BoundingBox box =
                    WaterSurface::Bounds(sector.bounds, water.marginStyle, water.marginWaves,
                                         water.seaVertical, water.seaHorizontal);
                const Vector3 p = camera.position;
                const float dx = std::clamp(p.x, box.min.x, box.max.x) - p.x;
                const float dy = std::clamp(p.y, box.min.y, box.max.y) - p.y;
                const float dz = std::clamp(p.z, box.min.z, box.max.z) - p.z;
                // Clamping gives the nearest point of the box, so a sector around the camera has
                // distance zero. Sectors 90 m away or more do not enlarge the copy.
                if (dx * dx + dy * dy + dz * dz < kCaptureReach2) consider(box);
            }
            for (const BoundingBox& box : Waterfalls::ActiveBounds(scene)) consider(box);
            // Skips a rectangle that received no point. Its extremes are still 1e30, which does
            // not fit an int.
            if (rect.used && rect.maxX >= rect.minX) {
                // Grown, cut to whole pixels and limited to the view, with x1 and y1 exclusive. An
                // extent from 100.7 to 300.2 becomes 36 to 365, which is 329 pixels wide.
                x0 = std::max(0, static_cast<int>(std::trunc(rect.minX - kCaptureGrow)));
                y0 = std::max(0, static_cast<int>(std::trunc(rect.minY - kCaptureGrow)));
                x1 = std::min(w, static_cast<int>(std::trunc(rect.maxX + kCaptureGrow)) + 1);
                y1 = std::min(h, static_cast<int>(std::trunc(rect.maxY + kCaptureGrow)) + 1);
            }
            if (!(x0 < x1 && y0 < y1)) x0 = y0 = x1 = y1 = 0;
        }
    }
    const int rectWidth = x1 - x0;
    const int rectHeight = y1 - y0;
    // Share of the frame that is copied: 960 by 540 out of 1920 by 1080 is 0.25.
    captureCoverage = static_cast<float>(rectWidth) * static_cast<float>(rectHeight) /
                      static_cast<float>(std::max(1, w * h));
    // Testing the width is enough, because an empty rectangle had all four sides set to zero
    // above.
    const bool sceneReady = rectWidth >= 1;
    SetFloat(*this, waterProgram, "sceneReady", sceneReady ? 1.0f : 0.0f);
    SetFloat(*this, waterProgram, "reflectionMips",
             static_cast<float>(std::max(0, reflection.texture.mipmaps - 1)));
    SetFloat(*this, waterProgram, "reflectionMips2",
             static_cast<float>(std::max(0, reflection2.texture.mipmaps - 1)));
    if (sceneReady) {
        // The opaque and transparent surfaces still queued have to be in the target before it is
        // copied.
        Flush();
        // Copy from where the scene is being drawn: with multisampling that is
        // the four-sample framebuffer (the copy resolves it), and the water
        // that follows must land there too, or the resolve would draw over it.
        capture.Capture(this->target.Target(), x0, y0, rectWidth, rectHeight);
        rhi::SetUniformMatrix(waterProgram, Location(waterProgram, "sceneInverseVP"),
                              inverseViewProjection);
        const Vector2 size{static_cast<float>(w), static_cast<float>(h)};
        SetVector(*this, waterProgram, "sceneSize", &size, rhi::UniformType::Vec2);
    }

    // Water and waterfalls.
    SectionBegin(RenderPass::SceneWater);
    if (waterShown) Water(view, camera, time);
    // Submits the queued water before the waterfalls, which are drawn through their own object.
    Flush();
    {
        Waterfalls::View fall = WaterfallView(camera, lighting, lighting.hazeHeight.y, time);
        if (sceneReady) {
            fall.sceneDepth = capture.Copy().depth.id;
            fall.sceneColor = capture.Copy().texture.id;
            fall.sceneWidth = w;
            fall.sceneHeight = h;
            fall.sceneInverseViewProjection = inverseViewProjection;
        }
        const Waterfalls::DrawStats stats = waterfalls.Draw(scene, fall);
        PassMetrics& record = Metrics();
        record.draws += stats.drawCalls;
        record.queued += stats.drawCalls;
        record.culled += stats.culled;
        // A negative count would wrap to an enormous number in the unsigned total.
        record.triangles += static_cast<std::uint64_t>(std::max(0, stats.triangles));
        record.submittedTriangles += static_cast<std::uint64_t>(std::max(0, stats.triangles));
    }
    SectionEnd(RenderPass::SceneWater);
    if (shadingView == 2) {
        // Queued draws must go out while wireframe is still on, or they would come out filled.
        Flush();
        rhi::FlushBatch();
        rhi::SetWireframe(false);
    }
    if (lit) {
        BindWater(rain.program, view);
        const Vector2 drift = environment.RainDrift(time);
        const int n = rain.Draw(camera, h, time, environment.rain, lighting.night, lighting.light,
                                lighting.sunStrength, drift.x, drift.y);
        if (n > 0) {
            PassMetrics& record = passMetrics[static_cast<int>(RenderPass::Scene)];
            record.draws += 1;
            record.queued += 1;
            record.triangles += static_cast<std::uint64_t>(n);
            record.submittedTriangles += static_cast<std::uint64_t>(n);
        }
    }
    Flush();
    rhi::FlushBatch();
    timer.End(RenderPass::Scene);
    {
        PassMetrics& record = passMetrics[static_cast<int>(RenderPass::Scene)];
        record.cpuMs += Milliseconds(sceneStart);
        record.gpuMs = timer.Milliseconds(RenderPass::Scene);
    }
    rhi::EndCamera();

    // 10. Overlay.
    if (overlay) {
        const double t = platform::WallSeconds();
        currentPass = RenderPass::Overlay;
        overlaySegmentsDrawn = 0;
        timer.Begin(RenderPass::Overlay);
        overlay();
        rhi::FlushBatch();
        timer.End(RenderPass::Overlay);
        PassMetrics& record = passMetrics[static_cast<int>(RenderPass::Overlay)];
        record.cpuMs = Milliseconds(t);
        record.gpuMs = timer.Milliseconds(RenderPass::Overlay);
        overlaySegments = overlaySegmentsDrawn;
        // Each segment counts as six triangles, so 10 segments report 60.
        record.triangles = 6 * overlaySegmentsDrawn;
    }

    // 11. Resolve and the final image.
    rhi::EndTarget();
    // Has to follow EndTarget and everything drawn above, since the final image is made after it.
    this->target.Resolve();
    for (int unit : {10, 7, 11, 9, 12, 13, 14, 15}) rhi::UnbindTexture(unit);
    rhi::SelectTextureSlot(0);
    {
        const double t = platform::WallSeconds();
        currentPass = RenderPass::Resolve;
        timer.Begin(RenderPass::Resolve);
        FinalView final;
        final.target = target;
        final.width = w;
        final.height = h;
        final.eye = camera.position;
        final.inverseViewProjection = inverseViewProjection;
        final.physical = lighting.physical;
        final.exposureEv = environment.exposure_ev;
        final.tone = environment.tone;
        final.underwater = underwater;
        final.sceneReady = sceneReady;
        // Filled in whenever there is water at the camera's position, even if the eye is above it;
        // `underwater` carries that distinction.
        if (above.body != nullptr) {
            final.waterLevel = above.level;
            final.clarity = above.body->clarity;
            final.style = above.body->style;
        }
        final.night = lighting.night;
        FinalImage(final);
        timer.End(RenderPass::Resolve);
        PassMetrics& record = passMetrics[static_cast<int>(RenderPass::Resolve)];
        record.draws = 1;
        record.cpuMs = Milliseconds(t);
        record.gpuMs = timer.Milliseconds(RenderPass::Resolve);
        currentPass = RenderPass::Scene;
    }

    // 12. End of frame.
    this->target.CopyDepth(target != nullptr ? target->id : 0, w, h);
    stream.EndFrame();
    // Read after EndFrame, and picked up by the next Draw as the last frame's stream state.
    streamMetrics = stream.Metrics();
    frameMs = Milliseconds(start);
}

}  // namespace quorin::core
