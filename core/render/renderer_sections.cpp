// Timing of scene sub-passes, the per-object draw distance with its
// hysteresis, the smallest projected size worth drawing and the cook options
// of object meshes.

#include <algorithm>
#include <cmath>

#include "core/platform/wall_clock.h"
#include "core/render/renderer.h"
#include "core/rhi/api.h"
#include "core/rhi/frame_state.h"

namespace quorin::core {

namespace {

// Beyond the draw distance by this much an object goes; it comes back only
// within the draw distance itself, so it does not flicker at the edge.
constexpr float kDrawDistanceMargin = 2.0f;

// Clamping the point to the box gives the nearest point of the box, so each difference is the gap
// along one axis. With x 5 and a box from -1 to 2 the gap is -3; a point inside the box gets 0 on
// all three axes and a distance of 0. The box needs min no greater than max on each axis, as
// std::clamp requires.
float DistanceToBox(Vector3 point, const BoundingBox& box) {
    const float x = std::clamp(point.x, box.min.x, box.max.x) - point.x;
    const float y = std::clamp(point.y, box.min.y, box.max.y) - point.y;
    const float z = std::clamp(point.z, box.min.z, box.max.z) - point.z;
    return std::sqrt(x * x + y * y + z * z);
}

}  // namespace

// With culling switched off this answers before either test and counts nothing. Otherwise each
// rejected box adds one to the current pass's culled count, so testing a box twice counts it
// twice.
bool Renderer::BoxVisible(const BoundingBox& box, const Visibility& view) {
    if (!options.frustumCulling) return true;
    bool outside = false;
    for (const Vector4& plane : view.planes) {
        // The box corner farthest along the plane's normal: if even that one lies behind the
        // plane, the whole box does. The small tolerance keeps boxes that just touch a plane.
        const Vector3 far{plane.x >= 0.0f ? box.max.x : box.min.x,
                          plane.y >= 0.0f ? box.max.y : box.min.y,
                          plane.z >= 0.0f ? box.max.z : box.min.z};
        if (plane.x * far.x + plane.y * far.y + plane.z * far.z + plane.w < -0.002f) {
            outside = true;
            break;
        }
    }
    // A range of 0 turns the distance test off; the shadow cascades rely on this.
    if (!outside && view.range > 0.0f) outside = DistanceToBox(view.eye, box) > view.range;
    if (outside) Metrics().culled += 1;
    return !outside;
}

// Transforms all eight corners and takes their bounds, since rotation can make any corner the
// extreme one. The result can be larger than the object: a unit square turned by 45 degrees gets a
// box about 1.41 wide. The matrix's last row is not used, so the transform must be affine.
BoundingBox Renderer::WorldBox(const BoundingBox& local, const Matrix& m) {
    BoundingBox world;
    for (int c = 0; c < 8; ++c) {
        // The bits of c choose min or max per axis: c = 5 is max x, min y, max z.
        const float x = (c & 1) != 0 ? local.max.x : local.min.x;
        const float y = (c & 2) != 0 ? local.max.y : local.min.y;
        const float z = (c & 4) != 0 ? local.max.z : local.min.z;
        const Vector3 p{m.m0 * x + m.m1 * y + m.m2 * z + m.m3,
                        m.m4 * x + m.m5 * y + m.m6 * z + m.m7,
                        m.m8 * x + m.m9 * y + m.m10 * z + m.m11};
        // The first corner seeds both ends; starting from the origin would stretch the box of a
        // distant object back to it.
        if (c == 0) {
            world.min = p;
            world.max = p;
            continue;
        }
        world.min = {std::min(world.min.x, p.x), std::min(world.min.y, p.y),
                     std::min(world.min.z, p.z)};
        world.max = {std::max(world.max.x, p.x), std::max(world.max.y, p.y),
                     std::max(world.max.z, p.z)};
    }
    return world;
}

// Sub-pass draws are still counted under Scene, so this takes a snapshot of the Scene counters for
// SectionEnd to subtract. There is one snapshot, so sections must not nest.
void Renderer::SectionBegin(RenderPass sub) {
    if (currentPass != RenderPass::Scene) return;
    // Work queued earlier is sent now, or it would be timed and counted as part of this section.
    Flush();
    rhi::FlushBatch();
    timer.Begin(sub);
    sectionSnapshot = passMetrics[static_cast<int>(RenderPass::Scene)];
    // Until SectionEnd runs, cpuMs holds the start time and not a duration.
    passMetrics[static_cast<int>(sub)].cpuMs = platform::WallSeconds() * 1000.0;
}

void Renderer::SectionEnd(RenderPass sub) {
    if (currentPass != RenderPass::Scene) return;
    // Draws still in the queue belong to this section and must reach the Scene counters before the
    // subtraction below.
    Flush();
    rhi::FlushBatch();
    timer.End(sub);
    const PassMetrics& scene = passMetrics[static_cast<int>(RenderPass::Scene)];
    const PassMetrics& start = sectionSnapshot;
    PassMetrics& record = passMetrics[static_cast<int>(sub)];
    // With 120 Scene draws at the start and 150 now, the section gets 30. Scene keeps its 150, so
    // a section is a share of Scene and must not be added to it.
    record.draws = scene.draws - start.draws;
    record.queued = scene.queued - start.queued;
    record.culled = scene.culled - start.culled;
    record.reducedDetail = scene.reducedDetail - start.reducedDetail;
    record.occluded = scene.occluded - start.occluded;
    record.triangles = scene.triangles - start.triangles;
    record.submittedTriangles = scene.submittedTriangles - start.submittedTriangles;
    record.programChanges = scene.programChanges - start.programChanges;
    record.textureBinds = scene.textureBinds - start.textureBinds;
    record.vertexArrayBinds = scene.vertexArrayBinds - start.vertexArrayBinds;
    record.stateChanges = scene.stateChanges - start.stateChanges;
    record.queueDraws = scene.queueDraws - start.queueDraws;
    record.cpuMs = platform::WallSeconds() * 1000.0 - record.cpuMs;
    record.gpuMs = timer.Milliseconds(sub);
}

// Rebuilds the set from nothing on each call, so ids no longer in the list drop out. Distances are
// taken from viewPosition, which the shadow and reflection passes move to their own cameras.
void Renderer::UpdateDrawDistance(std::span<const ObjectReach> objects) {
    std::set<int> beyond;
    for (const ObjectReach& object : objects) {
        // Zero, negative and NaN draw distances mean no limit.
        if (!(object.drawDistance > 0.0f)) continue;
        const float distance = DistanceToBox(viewPosition, object.box);
        // With a draw distance of 50, a shown object goes once it is past 52, and a hidden one
        // stays hidden until it is at 50 or nearer.
        const float limit = beyondDrawDistance.count(object.id) != 0
                                ? object.drawDistance
                                : object.drawDistance + kDrawDistanceMargin;
        if (distance > limit) beyond.insert(object.id);
    }
    // Replaced only after the loop, because the limit above still reads the previous set.
    beyondDrawDistance = std::move(beyond);
}

// Estimates the size in pixels from the longest side of the box. A side of 2 at a pixel scale of
// 900 and a distance of 300 gives 6 pixels.
bool Renderer::TooSmall(const BoundingBox& box) const {
    if (minPixelSize <= 0.0f || currentPass == RenderPass::Shadow) return false;
    const float extent =
        std::max({box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z});
    float size = extent * visibility.pixelScale;
    // The floor of 0.01 avoids dividing by zero when the eye is inside the box. Orthographic size
    // does not depend on distance.
    if (!visibility.orthographic) size /= std::max(0.01f, DistanceToBox(visibility.eye, box));
    return minPixelSize > size;
}

// Tangents, pruning and cluster size are the only options that vary here; the rest are fixed for
// object meshes.
StreamBuild Renderer::ObjectBuild(bool tangents) const {
    StreamBuild build;
    build.lods = 1;
    build.keepFullDetail = 0;
    build.tangents = tangents ? 1 : 0;
    build.prune = objectPrune ? 1 : 0;
    build.groupSize = 3;
    build.clusterTriangles = objectClusterTriangles;
    return build;
}

}  // namespace quorin::core
