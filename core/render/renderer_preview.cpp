// One model drawn by itself, outside any world: the asset library's and the
// editor's previews. The meshes go through the same cooked level-of-detail
// geometry and draw queue as the scene's objects, against the camera the
// caller has begun, but with nothing of the world frame: no sky, shadows,
// water, occlusion or draw distance, and no uniforms of its own.

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "core/gpu_assets/texture_stream.h"
#include "core/platform/wall_clock.h"
#include "core/render/renderer.h"
#include "core/render/renderer_post.h"
#include "core/rhi/api.h"
#include "core/rhi/frame_state.h"

namespace quorin::core {

namespace {

// Every mip level of a previewed texture is wanted: the model is close.
constexpr float kFullResolution = 1e30f;

}  // namespace

void Renderer::DrawPreview(Model& model, Matrix transform, Camera3D camera, int height,
                           bool direct) {
    const Visibility savedVisibility = visibility;
    const PassMetrics savedScene = passMetrics[static_cast<int>(RenderPass::Scene)];
    const RenderPass savedPass = currentPass;
    const bool savedObjectPass = objectPass;

    DrawQueue own;
    std::swap(queue, own);
    objectPass = false;
    currentPass = RenderPass::Scene;
    frameTime = platform::WallSeconds();
    visibility = ViewVisibility(rhi::ViewMatrix(), rhi::ProjectionMatrix(), camera, height, 0.0f);

    // A model without its mesh array (a failed load) has nothing to draw.
    for (int i = 0; model.meshes != nullptr && i < model.meshCount; ++i) {
        Mesh& mesh = model.meshes[i];
        // A mesh whose material index is missing or out of range draws with
        // the first material rather than reading past the table.
        int index = model.meshMaterial != nullptr ? model.meshMaterial[i] : 0;
        if (index < 0 || index >= model.materialCount) index = 0;
        const Material material = model.materialCount > 0 && model.materials != nullptr
                                      ? model.materials[index]
                                      : defaultMaterial;

        bool drawDirect = direct || MeshSkinned(mesh);
        if (!drawDirect) {
            CachedMesh* entry = Cache(mesh, 0, 0);
            if (!entry->geometry) {
                if (entry->cookFailed) {
                    drawDirect = true;
                } else {
                    entry->pending.reset();
                    StreamBuild build;
                    build.lods = 1;
                    build.keepFullDetail = 0;
                    build.tangents = SurfaceOf(material) != nullptr ? 1 : 0;
                    build.prune = objectPrune ? 1 : 0;
                    build.groupSize = 3;
                    build.clusterTriangles = objectClusterTriangles;
                    entry->geometry = stream.Create(mesh, build);
                    entry->cookFailed = !entry->geometry;
                    drawDirect = !entry->geometry;
                }
            }
            if (!drawDirect) StreamDraw(*entry->geometry, material, transform);
        }
        if (drawDirect) {
            if (mesh.vaoId == 0 && mesh.vertices != nullptr) rhi::CreateMeshBuffers(mesh, false);
            if (mesh.vaoId == 0) continue;
            if (material.maps != nullptr)
                for (int map = 0; map < kMaterialMaps; ++map)
                    if (material.maps[map].texture.id != 0)
                        RequestTexturePixels(material.maps[map].texture.id, kFullResolution);
            rhi::DrawMeshWith(mesh, material, transform);
        }
    }
    Flush();

    std::swap(queue, own);
    visibility = savedVisibility;
    passMetrics[static_cast<int>(RenderPass::Scene)] = savedScene;
    currentPass = savedPass;
    objectPass = savedObjectPass;

    stream.EndFrame();
    streamMetrics = stream.Metrics();
}

}  // namespace quorin::core
