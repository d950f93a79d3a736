// The two ends of the scene pass: translucent surfaces, which the sorted
// opaque queue cannot draw, go last, far to near, without writing depth; and
// before the objects are drawn the largest triangles of the nearest static
// opaque objects are rasterised into the CPU occlusion buffer, against which
// every streamed cluster is tested.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/render/renderer.h"
#include "core/render/world_view.h"
#include "core/rhi/api.h"
#include "core/rhi/frame_state.h"
#include "core/scene/scene.h"

namespace quorin::core {

namespace {

// Each pass here works from a list ordered by distance. DrawTransparent takes the entries already
// waiting in transparents, draws the farthest first and leaves the list empty for the next round.
// RasterizeOccluders builds its own list, occluderCandidates, from the world view's callbacks,
// orders it nearest first and spends a fixed number of triangles on it. It reads viewPosition and
// visibility, so both must describe the current camera before it is called.
constexpr int kOccluderBudget = 16384;
// At this cap it takes at least 64 meshes to use up the whole budget of 16384, so one dense mesh
// cannot take it all.
constexpr int kOccluderTrianglesPerMesh = 256;
// Measured to the centre of the box, so a huge object with its centre farther away is left out
// even when its near side is close.
constexpr float kOccluderReach = 200.0f;
constexpr float kOccluderPixels = 32.0f;

float Length(float x, float y, float z) { return std::sqrt(x * x + y * y + z * z); }

// The frustum and draw-distance test of the draw paths, applied here whatever
// the frustum culling option says, and without counting a culled object.
bool InView(const BoundingBox& box, const Visibility& view) {
    // For each plane the box corner farthest along the normal is tested; if even that corner lies
    // outside, the whole box does. With the plane x - 5 >= 0 and a box ending at x = 4.9 the sum
    // is -0.1, below the slack of -0.002, so the box is rejected.
    for (const Vector4& plane : view.planes) {
        const float x = plane.x >= 0.0f ? box.max.x : box.min.x;
        const float y = plane.y >= 0.0f ? box.max.y : box.min.y;
        const float z = plane.z >= 0.0f ? box.max.z : box.min.z;
        if (plane.x * x + plane.y * y + plane.z * z + plane.w < -0.002f) return false;
    }
    // A range of zero or less means there is no draw distance.
    if (view.range <= 0.0f) return true;
    // Clamping the eye to the box gives the nearest point of the box; with the eye inside, the
    // distance is 0.
    const float nx = std::clamp(view.eye.x, box.min.x, box.max.x);
    const float ny = std::clamp(view.eye.y, box.min.y, box.max.y);
    const float nz = std::clamp(view.eye.z, box.min.z, box.max.z);
    return Length(view.eye.x - nx, view.eye.y - ny, view.eye.z - nz) <= view.range;
}

}  // namespace

void Renderer::DrawTransparent() {
    if (transparents.empty()) return;
    // Earlier draws have to go out before depth writing is switched off, or they would be drawn
    // under the wrong state.
    Flush();
    rhi::FlushBatch();
    // Far to near; draws at one distance keep the order in which they came.
    std::stable_sort(transparents.begin(), transparents.end(),
                     [](const Transparent& a, const Transparent& b) {
                         // Squared distances sort like distances, and the strict comparison is
                         // what the sort requires for equal entries.
                         return a.distanceSquared > b.distanceSquared;
                     });
    rhi::SetDepthWrite(false);
    for (const Transparent& entry : transparents) {
        // The material borrows the entry's maps and locations by pointer, so these must stay alive
        // from queueing until this draw.
        Material material;
        material.shader.id = entry.program;
        material.shader.locs = entry.locations;
        material.maps = entry.maps;
        std::memcpy(material.params, entry.params, sizeof material.params);
        // The program is exchanged before BeginSurface, so the surface state and the draw count
        // both refer to the skinned program.
        if (entry.skinned) {
            material.shader = SkinnedOf(material.shader);
            SkinUniforms(material.shader);
        }
        const SurfaceState state = BeginSurface(material);
        rhi::DrawMeshWith(entry.mesh, material, entry.transform);
        PassMetrics& metrics = Metrics();
        metrics.draws += 1;
        CountPlainDraw(metrics, material.shader.locs, material.maps);
        EndSurface(state, material);
    }
    rhi::SetDepthWrite(true);
    transparents.clear();
}

void Renderer::RasterizeOccluders(const RenderWorldView& view) {
    if (!cpuOcclusion.Init()) return;
    const Matrix viewProjection = rhi::ops::Multiply(rhi::ViewMatrix(), rhi::ProjectionMatrix());
    // Begin precedes the callback check, so a view without callbacks still starts the buffer for
    // this camera, with nothing rasterised into it.
    cpuOcclusion.Begin(viewProjection, viewPosition);
    if (!view.eachObjectModel || !view.boundsOf || !view.placementOf) return;

    occluderCandidates.clear();
    view.eachObjectModel(
        [&](Model* model, const SceneObject& object, std::uint64_t key, const AssetLook*) {
            // Characters and moving bodies change place between frames.
            if (model == nullptr || object.character || object.body != SceneObject::BodyNone)
                return;
            const BoundingBox box = view.boundsOf(object);
            if (!InView(box, visibility)) return;
            const float cx = (box.min.x + box.max.x) * 0.5f;
            const float cy = (box.min.y + box.max.y) * 0.5f;
            const float cz = (box.min.z + box.max.z) * 0.5f;
            const float distance =
                Length(viewPosition.x - cx, viewPosition.y - cy, viewPosition.z - cz);
            if (distance > kOccluderReach) return;
            // Projected size of the longest edge in pixels. With a pixelScale of 800, a 4 unit
            // edge gives 3200; in perspective that is 64 pixels at distance 50, which is kept, and
            // 16 at 200, which is dropped.
            float size =
                std::max({box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z}) *
                visibility.pixelScale;
            if (!visibility.orthographic) {
                const Vector3& eye = visibility.eye;
                const float nx = std::clamp(eye.x, box.min.x, box.max.x);
                const float ny = std::clamp(eye.y, box.min.y, box.max.y);
                const float nz = std::clamp(eye.z, box.min.z, box.max.z);
                // The lower limit of 0.01 avoids a division by zero when the eye is inside the
                // box.
                size /= std::max(0.01f, Length(eye.x - nx, eye.y - ny, eye.z - nz));
            }
            if (size < kOccluderPixels) return;
            occluderCandidates.push_back({distance, model, view.placementOf(object), key});
        });

    std::sort(occluderCandidates.begin(), occluderCandidates.end(),
              [](const OccluderCandidate& a, const OccluderCandidate& b) {
                  return a.distance < b.distance;
              });

    int budget = kOccluderBudget;
    for (const OccluderCandidate& candidate : occluderCandidates) {
        const Matrix& m = candidate.transform;
        float scales[3] = {Length(m.m0, m.m4, m.m8), Length(m.m1, m.m5, m.m9),
                           Length(m.m2, m.m6, m.m10)};
        std::sort(scales, scales + 3);
        // A triangle qualifies when its world area is about 0.25 m² or more.
        const float threshold = 0.25f / std::max(1e-6f, scales[1] * scales[2]);
        Model& model = *candidate.model;
        for (int i = 0; i < model.meshCount && budget > 0; ++i) {
            Mesh& mesh = model.meshes[i];
            if (MeshSkinned(mesh) || mesh.vertexCount <= 0 || mesh.vertices == nullptr) continue;
            const int materialIndex = model.meshMaterial != nullptr ? model.meshMaterial[i] : 0;
            if (model.materials == nullptr || materialIndex < 0 ||
                materialIndex >= model.materialCount)
                continue;
            const Material& material = model.materials[materialIndex];
            const SurfaceDraw* surface = SurfaceOf(material);
            // Without a surface record, a mesh counts as opaque only with the default texture,
            // since another texture may have see-through texels.
            const bool opaque = surface != nullptr
                                    ? static_cast<int>(surface->material.alphaMode) == 0
                                    : material.maps != nullptr &&
                                          material.maps[0].texture.id == rhi::DefaultTextureId();
            if (!opaque) continue;
            CachedMesh* entry = Cache(mesh, candidate.key, i);
            if (entry == nullptr) continue;
            if (!entry->occluderBuilt) BuildOccluder(*entry, mesh);
            // The binary search relies on BuildOccluder leaving the areas in descending order.
            // Areas of 3, 1 and 0.05 against 0.0625 give 2, and the first n triangles are then the
            // largest.
            const auto qualifying =
                std::partition_point(entry->occluderAreas.begin(), entry->occluderAreas.end(),
                                     [&](float area) { return area >= threshold; });
            const int n = std::min({static_cast<int>(qualifying - entry->occluderAreas.begin()),
                                    kOccluderTrianglesPerMesh, budget});
            if (n < 1 || entry->occluderVertices.empty()) continue;
            cpuOcclusion.Rasterize(&entry->occluderVertices[0].x, entry->occluderIndices.data(), n,
                                   candidate.transform,
                                   surface != nullptr && surface->material.doubleSided);
            budget -= n;
        }
        if (budget <= 0) break;
    }
}

}  // namespace quorin::core
