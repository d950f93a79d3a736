// Drawing the waterfalls: culling, detail levels, the far-to-near order, the
// program's uniforms, and the impacts handed to the water program.

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/foundation/vector_ops.h"
#include "core/gpu_assets/device_session.h"
#include "core/render/engine_shaders.h"
#include "core/render/waterfalls.h"
#include "core/rhi/api.h"
#include "core/rhi/frame_state.h"

namespace quorin::core {
namespace {

// Draw resolves every waterfall, drops those that do not fall or are culled, sorts the rest and
// draws a curtain and, where wanted, particles for each. Uniforms shared by the frame are set once
// before the loop, those of a single fall inside it. The program and meshes are built by Init on
// the first Draw that has something to show, and Release clears them so that Init can build them
// again. BindImpacts stands apart: it writes to the water program the caller passes and needs none
// of these GPU objects.
constexpr Matrix kIdentity{1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,
                           0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
// Colour and depth can be bound together, so each needs a unit of its own; the sampler uniforms
// are set to these same numbers.
constexpr int kColorUnit = 14;
constexpr int kDepthUnit = 15;

// Keeps the landing found while culling, so the draw loop need not resolve it again. `fall` is the
// effective copy, and `target` points into the scene's body list.
struct Visible {
    Waterfall fall;
    const WaterBody* target = nullptr;
    float level = 0.0f;
    bool ground = false;
    bool submerged = false;
    float distance = 0.0f;  // from the camera to the outlet
};

using vector_ops::Cross;
using vector_ops::Length;
using vector_ops::Sub;

// A vector of no length stays as it is.
Vector3 Normalise(Vector3 v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (!(length > 0.0f)) return v;
    return {v.x / length, v.y / length, v.z / length};
}

// Clamping gives the box's nearest point, which is the point itself when it lies inside, so the
// distance there is 0. From x = 13 to a box ending at x = 10 it is 3.
float DistanceToBox(Vector3 p, const BoundingBox& box) {
    const Vector3 nearest{std::clamp(p.x, box.min.x, box.max.x),
                          std::clamp(p.y, box.min.y, box.max.y),
                          std::clamp(p.z, box.min.z, box.max.z)};
    return Length(Sub(p, nearest));
}

bool Culled(const BoundingBox& box, const Waterfalls::View& view) {
    for (const Vector4& plane : view.planes) {
        // The corner farthest along the plane's normal: if even this one is outside, the whole box
        // is. For the plane x - 5 >= 0, a box ending at x = 4 gives -1 and is culled, while one
        // ending at 6 stays.
        const Vector3 far{plane.x >= 0.0f ? box.max.x : box.min.x,
                          plane.y >= 0.0f ? box.max.y : box.min.y,
                          plane.z >= 0.0f ? box.max.z : box.min.z};
        if (plane.x * far.x + plane.y * far.y + plane.z * far.z + plane.w < -0.002f) return true;
    }
    // A limit of 0 switches the distance test off.
    return view.maxDistance > 0.0f && DistanceToBox(view.cullOrigin, box) > view.maxDistance;
}

// A fall without a body takes the look of the open water: the first body
// that is not a river and covers the whole map.
int StyleOf(const Scene& scene, const WaterBody* target) {
    if (target) return target->style;
    for (const WaterBody& body : scene.terrain.bodies) {
        if (body.kind != WaterBody::River && body.outline.empty()) return body.style;
    }
    return 0;
}

void Set(const Shader& s, const char* name, const void* value, rhi::UniformType type,
         int count = 1) {
    const int at = rhi::UniformLocation(s, name);
    // A uniform the program does not have is skipped quietly, so callers can set names without
    // checking them.
    if (at >= 0) rhi::SetUniform(s, at, value, type, count);
}

void SetFloat(const Shader& s, const char* name, float value) {
    Set(s, name, &value, rhi::UniformType::Float);
}

void SetInt(const Shader& s, const char* name, int value) {
    Set(s, name, &value, rhi::UniformType::Int);
}

void SetVec3(const Shader& s, const char* name, Vector3 v) {
    const float value[3] = {v.x, v.y, v.z};
    Set(s, name, value, rhi::UniformType::Vec3);
}

void SetVec4(const Shader& s, const char* name, float x, float y, float z, float w) {
    const float value[4] = {x, y, z, w};
    Set(s, name, value, rhi::UniformType::Vec4);
}

}  // namespace

bool Waterfalls::Init() {
    if (initialised) return OwnsShader(shader);
    // Set before any step can fail; otherwise Draw would try to build a failing program again
    // every frame. Only Release clears it.
    initialised = true;
    session = GpuSession();
    if (!InitStep()) return false;
    const std::string vertex = WaterfallVertexSource();
    const std::string fragment = WaterfallFragmentSource();
    shader = rhi::CreateProgram(vertex.c_str(), fragment.c_str());
    if (!OwnsShader(shader)) return false;
    if (!InitStep()) return false;
    material = rhi::DefaultMaterial();
    material.shader = shader;
    if (!InitStep()) return false;
    // The array index is the detail level that Draw picks, with 0 the finest.
    for (int level = 0; level < 3; ++level) {
        curtains[level].Update(CurtainGeometry(level), false);
        particles[level].Update(ParticleGeometry(level), false);
    }
    return true;
}

void Waterfalls::Release() {
    for (GpuMesh* meshes : {curtains, particles}) {
        for (int level = 0; level < 3; ++level) {
            // Every mesh carries its own session, so it is released with that one and not with the
            // session recorded by Init.
            ReleaseMesh(meshes[level].mesh, meshes[level].session);
            meshes[level].session = 0;
        }
    }
    // The material only borrows the program.
    material.shader = Shader{};
    ReleaseMaterial(material, session);
    ReleaseShader(shader, session);
    initialised = false;
    session = 0;
}

Waterfalls::DrawStats Waterfalls::Draw(const Scene& scene, const View& view) {
    DrawStats stats;
    std::vector<Visible> visible;
    for (const Waterfall& fall : scene.waterfalls) {
        const Waterfall effective = Effective(scene, fall);
        const FallTarget target = Receiving(scene, effective);
        if (!Falling(effective, target)) continue;
        // Falls that do not fall were dropped before this, so `culled` counts only those that
        // would otherwise be drawn.
        if (view.cull && Culled(Bounds(effective, target.level), view)) {
            ++stats.culled;
            continue;
        }
        Visible v;
        v.fall = effective;
        v.target = target.target;
        v.level = target.level;
        v.ground = target.ground;
        v.submerged = target.submerged;
        // Measured from the eye, for sorting only; culling and detail levels use `cullOrigin`,
        // which may be another point.
        v.distance = Length(Sub(view.position, {effective.x, effective.y, effective.z}));
        visible.push_back(v);
    }
    // Leaving before Init means that a scene without visible falls never builds the program or the
    // meshes.
    if (visible.empty()) return stats;
    if (!Init()) return stats;
    // Far to near: the falls blend over what lies behind them.
    std::stable_sort(visible.begin(), visible.end(),
                     [](const Visible& a, const Visible& b) { return a.distance > b.distance; });

    SetFloat(shader, "clockTime", view.clockTime);
    SetFloat(shader, "nightAmount", view.nightAmount);
    SetFloat(shader, "sunStrength", view.sunStrength);
    SetFloat(shader, "fogDensity", view.fogDensity);
    SetFloat(shader, "fogHeight", view.fogHeight);
    SetFloat(shader, "viewDistance", view.viewDistance);
    SetVec3(shader, "sunDir", view.sunDirection);
    SetVec3(shader, "viewPos", view.position);
    const Vector3 forward = Normalise(Sub(view.target, view.position));
    // Looking along +z with +y up gives right = (-1, 0, 0), and the second cross product gives (0,
    // 1, 0) back. When the view runs exactly along `up`, right has no length and Normalise leaves
    // it at zero instead of dividing by it.
    const Vector3 right = Normalise(Cross(forward, view.up));
    SetVec3(shader, "cameraRight", right);
    SetVec3(shader, "cameraUp", Cross(right, forward));
    const bool depth = view.sceneDepth != 0;
    // The scene's colour is used only together with its depth, so without depth both ready flags
    // are 0.
    const bool color = depth && view.sceneColor != 0;
    SetFloat(shader, "sceneReady", depth ? 1.0f : 0.0f);
    SetFloat(shader, "colorReady", color ? 1.0f : 0.0f);
    if (color) {
        SetInt(shader, "sceneColor", kColorUnit);
        rhi::BindTexture(kColorUnit, view.sceneColor);
        rhi::SelectTextureSlot(0);
    }
    if (depth) {
        SetInt(shader, "sceneDepth", kDepthUnit);
        rhi::BindTexture(kDepthUnit, view.sceneDepth);
        rhi::SelectTextureSlot(0);
        const float size[2] = {static_cast<float>(view.sceneWidth),
                               static_cast<float>(view.sceneHeight)};
        Set(shader, "sceneSize", size, rhi::UniformType::Vec2);
        const int at = rhi::UniformLocation(shader, "sceneInverseVP");
        if (at >= 0) rhi::SetUniformMatrix(shader, at, view.sceneInverseViewProjection);
    }

    // Geometry batched earlier must be drawn before the state changes below, or it would be drawn
    // without writing depth.
    rhi::FlushBatch();
    // The falls are blended, so they must not write depth, where one could hide parts of another
    // drawn after it.
    rhi::SetDepthWrite(false);
    for (const Visible& v : visible) {
        const Waterfall& fall = v.fall;
        SetInt(shader, "waterStyle", StyleOf(scene, v.target));
        const float drop = fall.y - v.level;
        // Estimates how large the fall appears: its longer side times the scale, divided by the
        // distance. A side of 20 at scale 100 gives 200 from 10 away, which is level 1; from 5
        // away it gives 400, level 0, and from 40 away 50, level 2.
        float size = std::max(fall.width, drop) * view.detailScale;
        if (!view.fixedSize) {
            // The distance is 0 inside the box, so the lower bound prevents a division by zero and
            // yields a large size there.
            size /= std::max(0.01f, DistanceToBox(view.cullOrigin, Bounds(fall, v.level)));
        }
        int level = 2;
        // With `detail` off, every fall gets the finest meshes whatever its size.
        if (!view.detail || size > 220.0f) {
            level = 0;
        } else if (size > 70.0f) {
            level = 1;
        }
        SetVec3(shader, "outlet", {fall.x, fall.y, fall.z});
        SetVec4(shader, "fallSize", fall.width, drop, Reach(fall, v.level), fall.flow);
        SetVec4(shader, "fallSettings", fall.yaw, fall.foam, fall.mist,
                static_cast<float>(fall.id));
        // One program draws both passes. The switch and the culling state must be set again for
        // each fall, because the particle pass of the fall before may have changed them.
        SetFloat(shader, "particlePass", 0.0f);
        rhi::SetCulling(true);
        rhi::DrawMeshWith(curtains[level].mesh, material, kIdentity);
        ++stats.drawCalls;
        stats.triangles += curtains[level].mesh.triangleCount;
        // With neither mist nor foam the second draw call is saved.
        if (fall.mist > 0.0f || fall.foam > 0.0f) {
            rhi::SetCulling(false);
            SetFloat(shader, "particlePass", 1.0f);
            rhi::DrawMeshWith(particles[level].mesh, material, kIdentity);
            ++stats.drawCalls;
            stats.triangles += particles[level].mesh.triangleCount;
        }
    }
    rhi::SetDepthWrite(true);
    // The last particle pass may have left culling off, so it is turned on again for whatever is
    // drawn next.
    rhi::SetCulling(true);
    return stats;
}

void Waterfalls::BindImpacts(const Shader& water, const Scene& scene) {
    const std::vector<ImpactSource> sources = ImpactSources(scene);
    const int count = static_cast<int>(sources.size());
    // Sent even when it is 0, so that the program does not go on using the count of an earlier
    // call. The arrays may then keep old values.
    SetInt(water, "waterfallCount", count);
    if (count == 0) return;
    // ImpactSources returns at most `kMaxImpacts` entries, so `count` cannot run past these fixed
    // arrays.
    float places[kMaxImpacts * 4];
    float speeds[kMaxImpacts];
    int bodies[kMaxImpacts];
    float levels[kMaxImpacts];
    for (int i = 0; i < count; ++i) {
        const ImpactSource& s = sources[static_cast<std::size_t>(i)];
        // Four values share one vector per impact: impact 2 fills places 8 to 11. The other arrays
        // hold one value per impact at the same index, so all four must be filled in the same
        // order.
        places[i * 4 + 0] = s.x;
        places[i * 4 + 1] = s.z;
        places[i * 4 + 2] = s.radius;
        places[i * 4 + 3] = s.foam;
        speeds[i] = s.flow;
        bodies[i] = s.body;
        levels[i] = s.level;
    }
    Set(water, "waterfallSources", places, rhi::UniformType::Vec4, count);
    Set(water, "waterfallSpeeds", speeds, rhi::UniformType::Float, count);
    Set(water, "waterfallBodies", bodies, rhi::UniformType::Int, count);
    Set(water, "waterfallLevels", levels, rhi::UniformType::Float, count);
}

}  // namespace quorin::core
