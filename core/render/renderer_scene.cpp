// The renderer's geometry walk: one frame's world view turned into draws.
// Terrain, extras, objects, actors, plants and effects are drawn in a fixed
// order of sub-passes; every mesh, sector, cluster and plant cell is tested
// against the active view before anything is queued.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "core/foundation/fnv.h"
#include "core/foundation/libm.h"
#include "core/gpu_assets/device_session.h"
#include "core/gpu_assets/model.h"
#include "core/gpu_assets/texture_stream.h"
#include "core/platform/wall_clock.h"
#include "core/render/debug_draw.h"
#include "core/render/render_submission.h"
#include "core/render/renderer.h"
#include "core/render/world_render_state.h"
#include "core/rhi/api.h"
#include "core/rhi/frame_state.h"

namespace quorin::core {

namespace {

// An odd 64-bit multiplier that spreads small consecutive numbers over all the bits. Unit,
// ObjectTint and CandidateKey share it, so another value would give every object with colour
// variation a different tint.
constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15ULL;
constexpr std::uint64_t kTintSeed = 0x14650FB0739D0383ULL;
// A cook that has not finished after this long no longer hides its mesh:
// the mesh is drawn from its own buffers meanwhile.
constexpr double kCookPatience = 0.25;
// ModelDraw submits a mesh with more bones than this without the skinned flag.
constexpr int kMaxGpuBones = 128;

// The SplitMix64 finishing steps. Each xor-shift and each odd multiplication can be undone, so
// different inputs never give the same output; zero stays zero.
std::uint64_t Mix(std::uint64_t z) {
    z ^= z >> 30;
    z *= 0xBF58476D1CE4E5B9ULL;
    z ^= z >> 27;
    z *= 0x94D049BB133111EBULL;
    z ^= z >> 31;
    return z;
}

// The k-th pseudo-random number of a seed, from 0 up to but not including 1. The shift by 40 keeps
// the top 24 bits, which a float holds exactly, and the factor is 2 to the power -24, so the
// largest result is 16777215 / 16777216.
float Unit(std::uint64_t seed, std::uint64_t k) {
    return static_cast<float>(Mix(seed + k * kGolden) >> 40) * (1.0f / 16777216.0f);
}

float ColumnLength(float a, float b, float c) { return std::sqrt(a * a + b * b + c * c); }

Matrix Identity() {
    Matrix m;
    m.m0 = m.m5 = m.m10 = m.m15 = 1.0f;
    return m;
}

// Characters and meshes with any bone data stay out of the geometry cache. ModelDraw does its box
// and size tests only on the cached path, so these meshes are submitted without either.
bool Cacheable(const Mesh& mesh, bool character) {
    return !character && mesh.boneIds == nullptr && mesh.boneWeights == nullptr &&
           mesh.boneCount == 0;
}

// The renderer's only RenderSubmission: it forwards to the renderer that made it.
class RendererSubmission final : public RenderSubmission {
public:
    // The renderer is borrowed, not owned. DrawScene makes a submission on its stack for one
    // callback, so a callback must not keep the reference afterwards.
    explicit RendererSubmission(Renderer* renderer) : renderer_(renderer) {}

    void MeshDraw(GpuMesh& mesh, Matrix transform, bool stream, int group) override {
        renderer_->MeshDraw(mesh, transform, stream, group);
    }
    void MeshDraw(SectorMesh& sectors) override { renderer_->MeshDraw(sectors); }
    void ModelDraw(Model& model, Matrix transform, bool character) override {
        renderer_->ModelDraw(model, transform, character, 0);
    }
    void TexturedMeshDraw(GpuMesh& mesh, Texture texture, Matrix transform, bool stream,
                          int group) override {
        // Map 0 is shared through the maps pointer, so every draw of this
        // call sees the texture and nothing after it does.
        MaterialMap* maps = renderer_->defaultMaterial.maps;
        // With no maps there is nowhere to put the texture, so the mesh is drawn with the default
        // material as it is.
        if (maps == nullptr) {
            renderer_->MeshDraw(mesh, transform, stream, group);
            return;
        }
        const Texture saved = maps[0].texture;
        maps[0].texture = texture;
        renderer_->MeshDraw(mesh, transform, stream, group);
        maps[0].texture = saved;
    }
    void Flush() override { renderer_->Flush(); }
    bool ShowPlayer() const override { return renderer_->showPlayer; }

private:
    Renderer* renderer_;
};

}  // namespace

// An object's base tint varied by a repeatable random brightness and hue. A colour variation of
// zero or more on the object overrides the asset's look; a negative one takes the look's values,
// or means no variation when there is no look.
Vector3 Renderer::ObjectTint(const SceneObject& object, const AssetLook* look) {
    const Vector3 base{object.tint[0], object.tint[1], object.tint[2]};
    const float cv = object.color_variation;
    float value = 0.0f;
    float hue = 0.0f;
    if (look != nullptr) {
        if (cv >= 0.0f) {
            value = cv;
            // Scales the look's hue variation by as much as the object changes its colour
            // variation. A look of 0.2 colour and 0.1 hue with an object value of 0.4 gives a hue
            // of 0.1 * 0.4 / 0.2 = 0.2. The test also avoids dividing by zero.
            hue = look->colourVariation > 0.0f ? look->hueVariation * cv / look->colourVariation
                                               : 0.3f * cv;
        } else {
            value = look->colourVariation;
            hue = look->hueVariation;
        }
    } else if (cv >= 0.0f) {
        value = cv;
        hue = 0.3f * cv;
    }
    // Written as "not greater" so that a NaN counts as no variation too.
    if (!(value > 0.0f) && !(hue > 0.0f)) return base;

    // The seed depends only on name and id, so an object keeps its tint from frame to frame and
    // from pass to pass, while copies sharing a name still differ. The cast through 32 bits keeps
    // a negative id from filling the upper half with ones.
    const std::uint64_t seed =
        Fnv1a64(object.name, kTintSeed) ^
        (static_cast<std::uint64_t>(static_cast<std::uint32_t>(object.id)) * kGolden);
    const float u1 = Unit(seed, 1);
    const float u2 = Unit(seed, 2);
    const float u3 = Unit(seed, 3);
    // Between 1 - value and 1 + value: with a value of 0.2, a u1 of 0.75 gives 1.1.
    const float brightness = 1.0f + (2.0f * u1 - 1.0f) * value;
    const float a = 2.0f * u2 - 1.0f;
    const float b = 2.0f * u3 - 1.0f;
    // The three hue offsets add up to zero, so on a grey base the hue shift alone leaves the sum
    // of the channels unchanged. With hue 0.1, a = 1 and b = 0 the factors are 1.1, 1.0 and 0.9.
    // The result is not clamped.
    return {base.x * (1.0f + hue * (a - 0.5f * b)) * brightness,
            base.y * (1.0f + hue * b) * brightness,
            base.z * (1.0f - hue * (a + 0.5f * b)) * brightness};
}

// Folds the object's key, the geometry's serial and the cluster index into one occlusion key, so
// that two placements of the same geometry get separate answers. The arithmetic relies on unsigned
// wrap-around, and the order of the arguments matters.
std::uint64_t Renderer::CandidateKey(std::uint64_t key, std::uint64_t geometryHash,
                                     std::uint64_t cluster) {
    const std::uint64_t a = key * kGolden;
    const std::uint64_t x = (geometryHash + 0x632BE59BD9B4E019ULL + (a << 6) + (a >> 2)) ^ a;
    const std::uint64_t y = x * 0xBF58476D1CE4E5B9ULL;
    const std::uint64_t z = ((y << 6) + (y >> 2) + 0x85EBCA77C2B2AE63ULL + cluster) ^ y;
    const std::uint64_t w = z * 0x94D049BB133111EBULL;
    return w ^ (w >> 31);
}

// Draws the world for the pass the caller has set in currentPass. Terrain comes first, then
// objects and actors; a depth-only call ends there, and the others go on to plants and effects.
// Most draws are only queued, so shared state such as material maps, program and culling may
// change only after a Flush.
void Renderer::DrawScene(const RenderWorldView& view, float time, bool depthOnly) {
    if (view.scene == nullptr) return;
    const Scene& scene = *view.scene;
    WorldRenderState* state = view.renderState;
    const bool inScene = currentPass == RenderPass::Scene;
    const RenderPass terrainSub = depthOnly ? RenderPass::PrepassTerrain : RenderPass::SceneTerrain;
    const RenderPass objectsSub = depthOnly ? RenderPass::PrepassObjects : RenderPass::SceneObjects;
    // ModelDraw puts this shader over each material's own, so this one assignment decides the
    // program for the objects as well as the terrain.
    defaultMaterial.shader = depthOnly ? shadowProgram : sceneProgram;
    objectPass = false;
    SectionBegin(terrainSub);

    // Terrain and the rules' extras.
    if (state != nullptr) {
        if (depthOnly) {
            MeshDraw(state->groundMesh);
        } else {
            // The layer textures are put into the maps shared by everything that uses the default
            // material, so the originals are kept here and put back after the flush.
            std::array<Texture, 4> kept{};
            float custom[4] = {0, 0, 0, 0};
            std::uint8_t customLayers = 0;
            MaterialMap* maps = defaultMaterial.maps;
            for (int i = 0; i < 4 && maps != nullptr; ++i) {
                kept[static_cast<std::size_t>(i)] = maps[i].texture;
                const Texture& layer = state->layerColour[static_cast<std::size_t>(i)];
                // A layer without a texture of its own leaves the default map in place and its
                // custom flag at 0.
                if (layer.id != 0) {
                    maps[i].texture = layer;
                    custom[i] = 1.0f;
                    // One bit per layer: textures on layers 0 and 2 give a mask of 5, which picks
                    // the ground program's variant.
                    customLayers = static_cast<std::uint8_t>(customLayers | 1 << i);
                }
            }
            const Shader& ground = GroundProgramFor(customLayers);
            groundProgramId = ground.id;
            // Uniform values belong to a program, so the variant must first receive those of the
            // scene program. The layer values are set after the copy, on the variant alone.
            rhi::CopyUniforms(sceneProgram, ground);
            defaultMaterial.shader = ground;
            float colours[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
            float scales[4] = {1.5f, 1.5f, 1.5f, 1.5f};
            const auto& layers = scene.terrain.layers;
            // Only the first four layers are used; a missing one keeps black and a scale of 1.5.
            for (std::size_t i = 0; i < layers.size() && i < 4; ++i) {
                colours[i * 3 + 0] = layers[i].r / 255.0f;
                colours[i * 3 + 1] = layers[i].g / 255.0f;
                colours[i * 3 + 2] = layers[i].b / 255.0f;
                scales[i] = layers[i].scale;
            }
            rhi::SetUniform(ground, Location(ground, "layerColor"), colours, rhi::UniformType::Vec3,
                            4);
            rhi::SetUniform(ground, Location(ground, "layerScale"), scales, rhi::UniformType::Float,
                            4);
            rhi::SetUniform(ground, Location(ground, "customTextures"), custom,
                            rhi::UniformType::Vec4, 1);
            // A reflection draws the ground from both sides. The flush has to come before culling
            // is switched back on, because MeshDraw only queues the sectors and they would
            // otherwise be issued with culling enabled.
            if (currentPass == RenderPass::Reflection) {
                rhi::SetCulling(false);
                cullingOff = true;
                MeshDraw(state->groundMesh);
                Flush();
                rhi::SetCulling(true);
                cullingOff = false;
            } else {
                MeshDraw(state->groundMesh);
                Flush();
            }
            // The flush above has already issued the ground's draws, so the maps can go back
            // without changing them.
            for (int i = 0; i < 4 && maps != nullptr; ++i)
                maps[i].texture = kept[static_cast<std::size_t>(i)];
            defaultMaterial.shader = sceneProgram;
        }
        MeshDraw(state->extrasMesh);
    }
    SectionEnd(terrainSub);

    // Objects and actors.
    SectionBegin(objectsSub);
    // Done at most once until the flag is cleared, and before the objects, because StreamDraw
    // consults the CPU occlusion buffer only when the flag is set.
    if (inScene && !depthOnly && cpuOcclusionOn && !editing && !occludersRasterised) {
        RasterizeOccluders(view);
        occludersRasterised = true;
    }
    objectPass = true;
    if (view.eachObjectModel) {
        view.eachObjectModel(
            [&](Model* model, const SceneObject& object, std::uint64_t key, const AssetLook* look) {
                if (object.draw_distance > 0.0f && beyondDrawDistance.count(object.id) != 0) return;
                // Objects that cast no shadow are left out of the shadow pass unless all casters
                // are asked for.
                if (currentPass == RenderPass::Shadow && !object.cast_shadow && !allShadowCasters)
                    return;
                // The pose callback may replace the model, even with null, so the null test has to
                // come after it.
                if (view.characterPose && model != nullptr)
                    model = view.characterPose(object, model, time);
                // Zero means "no occlusion test" in StreamDraw, hence the added one: object id 0
                // gets key 1. Characters keep zero and are never tested.
                objectKey = object.character ? 0 : static_cast<std::uint64_t>(object.id) + 1;
                // An object without a model shows as a magenta box in colour passes and as nothing
                // in depth-only ones. The key is cleared before leaving so that it cannot carry
                // over to later draws.
                if (model == nullptr) {
                    if (!depthOnly && view.boundsOf) {
                        const BoundingBox box = view.boundsOf(object);
                        debug_draw::Box(
                            {(box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f,
                             (box.min.z + box.max.z) * 0.5f},
                            {box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z},
                            Color{255, 0, 255, 255});
                    }
                    objectKey = 0;
                    return;
                }
                tint = ObjectTint(object, look);
                const Matrix placement = view.placementOf ? view.placementOf(object) : Identity();
                ModelDraw(*model, placement, object.character, key);
                // Back to white, so that the actors drawn next do not inherit the last object's
                // tint.
                tint = {1.0f, 1.0f, 1.0f};
                objectKey = 0;
            });
    }
    Flush();
    if (view.drawActors) {
        RendererSubmission submission(this);
        view.drawActors(submission, time, depthOnly);
    }
    Flush();
    objectPass = false;
    SectionEnd(objectsSub);
    if (depthOnly) return;

    // Plants and effects.
    SectionBegin(RenderPass::ScenePlants);
    // Depth-only passes return before the plants, so plants have no depth laid down in advance.
    // They need depth writes and the ordinary "less" comparison back before they are drawn.
    if (depthPrepassDone) {
        rhi::SetDepthWrite(true);
        rhi::SetDepthCompare(rhi::DepthCompare::Less);
        depthPrepassDone = false;
    }
    if (state != nullptr) {
        const Vector2 sway = scene.environment.PlantSway();
        float distance = options.plantDistance;
        // Plants reach half as far in a reflection: a plant distance of 100 becomes 50.
        if (currentPass == RenderPass::Reflection) distance *= 0.5f;
        const float keptRange = visibility.range;
        // The plants' distance stands in for the view's draw distance while they are culled; the
        // old range returns once they are flushed.
        visibility.range = distance;
        rhi::SetUniform(sceneProgram, Location(sceneProgram, "plantDistance"), &distance,
                        rhi::UniformType::Float, 1);
        const float swayValues[2] = {sway.x, sway.y};
        rhi::SetUniform(sceneProgram, Location(sceneProgram, "windSway"), swayValues,
                        rhi::UniformType::Vec2, 1);
        // The plants' variant takes every value the scene program holds now,
        // their distance and sway included; the copy also set its samplers.
        const Shader& plants = PlantProgramFor();
        // When the variant is the scene program itself, the values set above are already in place
        // and nothing is copied.
        if (plants.id != sceneProgram.id) {
            rhi::CopyUniforms(sceneProgram, plants);
            SlotsOf(plants).samplerMask = 0;
        }
        defaultMaterial.shader = plants;
        MaterialMap* maps = defaultMaterial.maps;
        const Texture keptMap = maps != nullptr ? maps[0].texture : Texture{};
        for (std::size_t i = 0;
             i < state->plantMeshes.size() && i < state->plantTextures.size() && maps != nullptr;
             ++i) {
            // A species without a texture is skipped altogether, even if it has a 3D model.
            if (state->plantTextures[i].id == 0) continue;
            maps[0].texture = state->plantTextures[i];
            // A species with a 3D model draws its instances; the others their cards.
            const bool modelled =
                i < state->plantPrototypes.size() && i < state->instancedPlants.size() &&
                i < state->plantModels.size() && !state->plantModels[i].geometry.vertices.empty() &&
                state->plantModels[i].height > 0.0f;
            if (modelled) {
                PlantsDraw(state->plantPrototypes[i], state->instancedPlants[i]);
            } else {
                MeshDraw(state->plantMeshes[i]);
            }
        }
        // The cards are still in the queue here, so they must be issued before map 0, the range
        // and the program are put back.
        Flush();
        if (maps != nullptr) maps[0].texture = keptMap;
        visibility.range = keptRange;
        // Clears distance and sway on the scene program, so that whatever it draws next is not
        // treated as a plant. A separate plant variant keeps its values until the next copy
        // replaces them.
        const float zero = 0.0f;
        const float zeros[2] = {0.0f, 0.0f};
        rhi::SetUniform(sceneProgram, Location(sceneProgram, "plantDistance"), &zero,
                        rhi::UniformType::Float, 1);
        rhi::SetUniform(sceneProgram, Location(sceneProgram, "windSway"), zeros,
                        rhi::UniformType::Vec2, 1);
        defaultMaterial.shader = sceneProgram;
    }
    if (view.drawEffects) {
        RendererSubmission submission(this);
        view.drawEffects(submission, time);
    }
    SectionEnd(RenderPass::ScenePlants);
    if (!inScene || editing) return;

    if (cpuOcclusionOn) {
        occluderCount = cpuOcclusion.meshesRasterized;
        occluderTriangles = cpuOcclusion.trianglesRasterized;
        occlusionTests = cpuOcclusion.boxesTested;
        occlusionHidden = cpuOcclusion.boxesHidden;
        cpuOcclusionMs = cpuOcclusion.milliseconds;
    }
    // Queries are issued last, once StreamDraw has registered the frame's candidates and the
    // scene's depth is drawn. An answer StreamDraw read during this walk therefore came from an
    // earlier issue.
    if (gpuOcclusion && culler.On()) {
        const double start = platform::WallSeconds();
        const Matrix viewProjection =
            rhi::ops::Multiply(rhi::ViewMatrix(), rhi::ProjectionMatrix());
        culler.Issue(viewProjection, viewPosition);
        occlusionQueries = culler.queriesIssued;
        occlusionMs += (platform::WallSeconds() - start) * 1000.0;
    }
}

// Draws each mesh of a model either as cooked clusters through StreamDraw or from its own buffers
// through Submit. Cacheable meshes are tested against the view and cooked on demand; the rest go
// straight to their own buffers.
void Renderer::ModelDraw(Model& model, Matrix transform, bool character, std::uint64_t key) {
    if (model.meshes == nullptr) return;
    const bool canSkin = character && SkinsOnGpu(model);
    for (int i = 0; i < model.meshCount; ++i) {
        Mesh& mesh = model.meshes[i];
        // Counted before any culling, so the total is what was asked for, not what was drawn.
        Metrics().submittedTriangles += static_cast<std::uint64_t>(std::max(mesh.triangleCount, 0));
        Material material = defaultMaterial;
        const int index = model.meshMaterial != nullptr ? model.meshMaterial[i] : 0;
        if (model.materials != nullptr && index >= 0 && index < model.materialCount)
            material = model.materials[index];
        // The pass decides the program, not the material; otherwise a depth-only pass would run
        // the material's own shader.
        material.shader = defaultMaterial.shader;
        const bool surface = SurfaceOf(material) != nullptr;

        CachedMesh* entry = nullptr;
        if (Cacheable(mesh, character)) {
            entry = Cache(mesh, key, i);
            const BoundingBox box = WorldBox(entry->bounds, transform);
            if (!BoxVisible(box, visibility)) continue;
            if (TooSmall(box)) {
                Metrics().culled += 1;
                continue;
            }
            // Reached only by meshes that are in view and not too small, so nothing is cooked for
            // a mesh that would not be drawn.
            if (!entry->geometry) Cook(*entry, mesh, ObjectBuild(surface), box);
            if (entry->geometry) {
                StreamDraw(*entry->geometry, material, transform);
                continue;
            }
            // While a cook is pending, a mesh without buffers stays invisible for up to a quarter
            // of a second. Requested at 10.0 s, it is drawn from its own buffers from 10.25 s; the
            // buffers made then keep it on this path until the cooked geometry arrives.
            const bool direct =
                entry->cookFailed || mesh.vaoId != 0 ||
                (entry->pending && platform::WallSeconds() - entry->requested >= kCookPatience);
            if (!direct) continue;
        }

        if (mesh.vaoId == 0 && mesh.vertexCount > 0 && mesh.vertices != nullptr) {
            rhi::CreateMeshBuffers(mesh, false);
            if (entry != nullptr) entry->sourceVertexArray = mesh.vaoId;
        }
        if (mesh.vaoId == 0) continue;
        // The flag is raised only around this Submit, and needs a character model, complete bone
        // data and 1 to 128 bones.
        skinnedDraw = canSkin && mesh.boneIds != nullptr && mesh.boneWeights != nullptr &&
                      mesh.boneMatrices != nullptr && mesh.boneCount >= 1 &&
                      mesh.boneCount <= kMaxGpuBones;
        Submit(mesh, material, transform);
        skinnedDraw = false;
    }
}

void Renderer::MeshDraw(GpuMesh& mesh, Matrix transform, bool streamIt, int group) {
    if (mesh.mesh.vertexCount <= 0) return;
    Metrics().submittedTriangles +=
        static_cast<std::uint64_t>(std::max(mesh.mesh.triangleCount, 0));
    const BoundingBox box = WorldBox(mesh.bounds, transform);
    if (!BoxVisible(box, visibility)) return;
    if (TooSmall(box)) {
        Metrics().culled += 1;
        return;
    }
    // Unlike ModelDraw, this creates the geometry on the spot, and a mesh for which that fails
    // falls through to its own buffers in the same call.
    if (streamIt) {
        CachedMesh* entry = Cache(mesh.mesh, 0, 0);
        if (!entry->geometry) {
            StreamBuild build;
            build.lods = 1;
            build.keepFullDetail = 0;
            build.tangents = 0;
            build.prune = 0;
            build.groupSize = group;
            build.clusterTriangles = 2048;
            entry->geometry = stream.Create(mesh.mesh, build);
        }
        if (entry->geometry) {
            StreamDraw(*entry->geometry, defaultMaterial, transform);
            return;
        }
    }
    if (mesh.mesh.vaoId == 0 && mesh.mesh.vertices != nullptr)
        rhi::CreateMeshBuffers(mesh.mesh, false);
    if (mesh.mesh.vaoId == 0) return;
    Submit(mesh.mesh, defaultMaterial, transform);
}

// Draws the sectors in view, turning each uploaded sector into stream geometry the first time it
// is seen. Sectors are already in world space, hence the identity transform.
void Renderer::MeshDraw(SectorMesh& sectors) {
    const Matrix identity = Identity();
    for (auto& [key, sector] : sectors.sectors) {
        // A sector handed over to the stream has an empty mesh, so its count must come from the
        // stream geometry.
        const std::uint64_t triangles =
            sector.stream ? sector.stream->triangles
                          : static_cast<std::uint64_t>(std::max(sector.mesh.triangleCount, 0));
        Metrics().submittedTriangles += triangles;
        if (options.frustumCulling) {
            // The box grows by the displacement margin before the test; otherwise a sector whose
            // displaced surface reaches into view could be dropped by its undisplaced bounds.
            const BoundingBox box = WaterSurface::Bounds(
                sector.bounds, static_cast<int>(displacementMargin.x), displacementMargin.y,
                displacementMargin.z, displacementMargin.w);
            if (!BoxVisible(box, visibility)) continue;
        }
        // Converts only a sector whose mesh is uploaded and which has no newer data waiting, so
        // that stale geometry is not cooked.
        if (!sector.stream && sector.pending.vertices.empty() && !sector.prepared &&
            sector.mesh.vaoId != 0) {
            std::shared_ptr<StreamGeometry> cooked = stream.Create(sector.mesh, sector.Build());
            if (cooked) {
                // Once cooking succeeds the sector's own buffers are released and its handles
                // cleared, so they are neither drawn nor released again. If it fails, the mesh
                // stays and is submitted below.
                sector.stream = std::move(cooked);
                ReleaseMesh(sector.mesh, sector.gpuSession);
                sector.mesh = Mesh{};
                sector.gpuSession = 0;
            }
        }
        if (sector.stream) {
            StreamDraw(*sector.stream, defaultMaterial, identity);
        } else if (sector.mesh.vaoId != 0) {
            Submit(sector.mesh, defaultMaterial, identity);
        }
    }
}

// Culls a geometry cluster by cluster, picks a level of detail for each one left, and queues or
// defers it. Callers need only a rough test of the whole mesh beforehand.
void Renderer::StreamDraw(StreamGeometry& geometry, const Material& material, Matrix transform) {
    stream.Track(geometry);
    // The most stretched axis counts: scales of 1, 3 and 2 give 3, so detail is chosen for the
    // largest enlargement.
    const float scale = std::max({ColumnLength(transform.m0, transform.m4, transform.m8),
                                  ColumnLength(transform.m1, transform.m5, transform.m9),
                                  ColumnLength(transform.m2, transform.m6, transform.m10)});
    const Visibility* chosen = &visibility;
    float weight = 0.5f;
    if (currentPass == RenderPass::Scene) {
        weight = 4.0f;
    } else if (currentPass == RenderPass::Reflection) {
        weight = 1.0f;
    } else if (currentPass == RenderPass::Shadow) {
        // Shadow casters are culled against the light's view but take their detail from the
        // camera's, which keeps a shadow in step with the object seen on screen.
        chosen = &cameraVisibility;
    }
    // Blended materials are set aside through Defer, except in the shadow pass, where they are
    // queued like the others. Defer takes the material itself, so the index 0 is not used.
    const bool deferred = currentPass != RenderPass::Shadow && IsBlend(material);
    const unsigned materialIndex = deferred ? 0u : MaterialOf(material);
    const bool occlusion = currentPass == RenderPass::Scene && objectKey != 0 && !editing;
    const bool gpuQueries = occlusion && gpuOcclusion && culler.On();
    const bool cpuBuffer = occlusion && cpuOcclusionOn && occludersRasterised;

    for (std::size_t i = 0; i < geometry.clusters.size(); ++i) {
        GeometryCluster& cluster = geometry.clusters[i];
        const BoundingBox box = WaterSurface::Bounds(
            WorldBox(cluster.bounds, transform), static_cast<int>(displacementMargin.x),
            displacementMargin.y, displacementMargin.z, displacementMargin.w);
        if (!BoxVisible(box, visibility)) continue;
        // A cluster is registered before its answer is read, even when it is hidden, so it goes on
        // being queried and can reappear. The CPU buffer is consulted only when GPU queries are
        // not in use.
        if (gpuQueries) {
            const std::uint64_t candidate = CandidateKey(objectKey, geometry.serial, i);
            culler.Candidate(candidate, box);
            if (culler.Hidden(candidate)) {
                Metrics().occluded += 1;
                continue;
            }
        } else if (cpuBuffer && cpuOcclusion.Hidden(box)) {
            Metrics().occluded += 1;
            continue;
        }
        const Mesh level = stream.Select(cluster, *chosen, box, scale, options.lodPixels,
                                         options.lodSelection, weight);
        // No level has buffers to draw yet, so the cluster is left out this time.
        if (level.vaoId == 0) continue;
        if (level.triangleCount >= 0 &&
            static_cast<std::uint32_t>(level.triangleCount) < cluster.triangles)
            Metrics().reducedDetail += 1;
        if (deferred) {
            Defer(level, material, transform);
        } else {
            Enqueue(level, materialIndex, transform, &box);
        }
    }
}

// Gathers the plants of all visible cells into one instanced draw. It draws at once instead of
// queueing, so the map and program set by DrawScene apply directly.
void Renderer::PlantsDraw(GpuMesh& mesh, const InstancedPlants& plants) {
    if (mesh.mesh.vertexCount <= 0 || plants.sectors.empty()) return;
    PassMetrics& metrics = Metrics();
    const std::uint64_t triangles =
        static_cast<std::uint64_t>(std::max(mesh.mesh.triangleCount, 0));
    plantInstances.clear();
    for (const auto& [key, cell] : plants.sectors) {
        if (cell.instances.empty()) continue;
        metrics.submittedTriangles += cell.instances.size() * triangles;
        if (options.frustumCulling && !BoxVisible(cell.bounds, visibility)) continue;
        for (const PlantInstance& plant : cell.instances) {
            // Rotation about the vertical axis with the scale multiplied in. At a quarter turn and
            // scale 2, c is 0 and s is 2, so the model point (1, 0, 0) lands 2 units along z from
            // the plant's position.
            const float c = quorin_libm_cosf(plant.angle) * plant.scale;
            const float s = quorin_libm_sinf(plant.angle) * plant.scale;
            Matrix m;
            m.m0 = c, m.m1 = 0.0f, m.m2 = -s, m.m3 = plant.position.x;
            m.m4 = 0.0f, m.m5 = plant.scale, m.m6 = 0.0f, m.m7 = plant.position.y;
            m.m8 = s, m.m9 = 0.0f, m.m10 = c, m.m11 = plant.position.z;
            // The last row carries the plant's colour in place of (0, 0, 0).
            m.m12 = plant.tint.r / 255.0f, m.m13 = plant.tint.g / 255.0f;
            m.m14 = plant.tint.b / 255.0f, m.m15 = 1.0f;
            plantInstances.push_back(m);
        }
    }
    if (plantInstances.empty()) return;
    if (mesh.mesh.vaoId == 0 && mesh.mesh.vertices != nullptr)
        rhi::CreateMeshBuffers(mesh.mesh, false);
    const int count = static_cast<int>(plantInstances.size());
    metrics.queued += 1;
    metrics.triangles += static_cast<std::uint64_t>(count) * triangles;
    const SurfaceState surface = BeginSurface(defaultMaterial);
    int* locs = defaultMaterial.shader.locs;
    // The model matrix slot is pointed at the per-instance attribute for this one draw. The locs
    // table is shared through its pointer, so the slot must be restored, or ordinary draws would
    // use an attribute's location for their matrix.
    const int modelSlot = locs != nullptr ? locs[rhi::LocMatrixModel] : -1;
    if (locs != nullptr)
        locs[rhi::LocMatrixModel] = LocationAttrib(defaultMaterial.shader, "instanceTransform");
    const int instancePass = Location(defaultMaterial.shader, "instancePass");
    const int plantPass = Location(defaultMaterial.shader, "plantPass");
    const float one = 1.0f;
    const float zero = 0.0f;
    rhi::SetUniform(defaultMaterial.shader, instancePass, &one, rhi::UniformType::Float, 1);
    rhi::SetUniform(defaultMaterial.shader, plantPass, &one, rhi::UniformType::Float, 1);
    if (currentPass == RenderPass::Scene) RequestTextures(defaultMaterial, 1e30f);
    rhi::DrawMeshInstances(mesh.mesh, defaultMaterial, plantInstances.data(), count);
    CountPlainDraw(metrics, locs, defaultMaterial.maps);
    rhi::SetUniform(defaultMaterial.shader, plantPass, &zero, rhi::UniformType::Float, 1);
    rhi::SetUniform(defaultMaterial.shader, instancePass, &zero, rhi::UniformType::Float, 1);
    // Each switch was set to one and back to zero, so a program that has both adds four changes; a
    // switch the program lacks adds none.
    for (int location : {plantPass, instancePass}) {
        if (location < 0) continue;
        metrics.programChanges += 2;
        metrics.stateChanges += 2;
    }
    if (locs != nullptr) locs[rhi::LocMatrixModel] = modelSlot;
    EndSurface(surface, defaultMaterial);
    metrics.draws += 1;
}

// Draws a placement preview from geometry that is already cooked. It looks meshes up without
// adding or cooking anything, so a mesh with no cached geometry does not show.
void Renderer::GhostDraw(Model& model, Matrix transform, Color colour, std::uint64_t key) {
    if (model.meshes == nullptr) return;
    for (int i = 0; i < model.meshCount; ++i) {
        const Mesh& mesh = model.meshes[i];
        // With a key, a mesh is found by key and index; without one, by the address of its
        // vertices. This has to match how the cache entries were filed, or nothing is found.
        const CacheKey cacheKey =
            key != 0 ? CacheKey{key, static_cast<std::uint64_t>(i)}
                     : CacheKey{0, static_cast<std::uint64_t>(
                                       reinterpret_cast<std::uintptr_t>(mesh.vertices))};
        const auto found = meshCache.find(cacheKey);
        if (found == meshCache.end() || !found->second.geometry) continue;
        StreamGeometry& geometry = *found->second.geometry;

        // The preview colour goes into a copy of the maps: the model's own
        // maps are shared by every placed copy of the asset, which would
        // otherwise keep the preview colour after the preview ends.
        Material material = defaultMaterial;
        const int index = model.meshMaterial != nullptr ? model.meshMaterial[i] : 0;
        if (model.materials != nullptr && index >= 0 && index < model.materialCount)
            material = model.materials[index];
        std::array<MaterialMap, kMaterialMaps> maps{};
        if (material.maps != nullptr)
            std::copy(material.maps, material.maps + kMaterialMaps, maps.begin());
        maps[0].color = colour;
        // The maps live only for this iteration, so the draws below are issued directly; a queued
        // draw could outlast the array.
        material.maps = maps.data();

        for (GeometryCluster& cluster : geometry.clusters) {
            // Uses the cluster's last level without asking the stream to select one. The clamp
            // keeps the index within the three levels.
            const int last = std::clamp(cluster.lastLevel, 0, 2);
            const std::shared_ptr<GeometryPage>& page =
                cluster.levels[static_cast<std::size_t>(last)];
            if (!page || page->mesh.mesh.vaoId == 0) continue;
            const BoundingBox box = WorldBox(cluster.bounds, transform);
            // BoxVisible may add to the culled count, so the count is put back to keep previews
            // out of the frame's statistics.
            const int culled = Metrics().culled;
            const bool seen = BoxVisible(box, cameraVisibility);
            Metrics().culled = culled;
            if (!seen) continue;
            RequestTextures(material, 1e30f);
            rhi::DrawMeshWith(page->mesh.mesh, material, transform);
        }
    }
}

}  // namespace quorin::core
