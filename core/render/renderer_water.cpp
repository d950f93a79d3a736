// The water of a frame: PrepareWater condenses the terrain's bodies into the
// frame's water record and chooses the reflection heights, BindWater puts
// that record, the water map and the sea's swell into the uniforms of every
// program that shades water or wet ground, and Water draws the water surface
// with its ripples, fluid, reflections and refraction.

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/foundation/libm.h"
#include "core/foundation/vector_ops.h"
#include "core/gpu_assets/device_session.h"
#include "core/render/renderer.h"
#include "core/render/water_surface.h"
#include "core/render/world_render_state.h"
#include "core/render/world_view.h"
#include "core/rhi/api.h"
#include "core/rhi/frame_state.h"
#include "core/scene/water_bodies.h"

namespace quorin::core {

namespace {

// Water passes through here in stages that share the frame's record, the water member.
// PrepareWater computes such a record from the terrain and the camera; BindWater uploads it to a
// program and sets the sceneSwitches that tell which styles and sea features occur. Water then
// adds ripples, fluid, reflections and textures to waterProgram, copies all its uniforms to the
// variant chosen for the frame and draws once per texture set. BindWater must therefore have run
// for waterProgram before Water, which does not set the body uniforms itself. ReleaseWater drops
// the textures and cached state these stages keep between frames.
constexpr float kNoLevel = -1000.0f;
using vector_ops::Add;
using vector_ops::Cross;
using vector_ops::kPi;
using vector_ops::Scale;
using vector_ops::Sub;
// Length of the ring of ripple sources and of the uniform array they are uploaded to.
constexpr int kRippleCount = 12;

// Uniform names are cached by address: each is one literal used everywhere.
constexpr const char* kWaterUniforms[16] = {
    "bodySettings", "bodyStyle",    "bodyTextureScale", "bodyReflected",
    "bodyGroup",    "waterMapArea", "waterOutside",     "waterMapReady",
    "waterMap",     "waterLevel",   "seaShore",         "seaArea",
    "seaSwell",     "seaTexel",     "seaSlot",          "seaOutside"};
// Each value indexes both kWaterUniforms and the cached locations, so the order must match the
// names above: kSeaShore is 10, and entry 10 is "seaShore". A new uniform needs both lists and the
// array sizes changed together.
enum WaterSlot {
    kBodySettings,
    kBodyStyle,
    kBodyTextureScale,
    kBodyReflected,
    kBodyGroup,
    kWaterMapArea,
    kWaterOutside,
    kWaterMapReady,
    kWaterMap,
    kWaterLevel,
    kSeaShore,
    kSeaArea,
    kSeaSwell,
    kSeaTexel,
    kSeaSlot,
    kSeaOutside,
};
// The names from here on are outside the cached table; they are looked up where they are used, and
// just for the water program or its variant.
constexpr const char* kBodyKind = "bodyKind";
constexpr const char* kBodyFetch = "bodyFetch";
constexpr const char* kRippleSources = "rippleSources";
constexpr const char* kReflectionMap = "reflectionMap";
constexpr const char* kReflectionMap2 = "reflectionMap2";
constexpr const char* kWaterData = "waterData";
constexpr const char* kSceneColor = "sceneColor";
constexpr const char* kSceneDepth = "sceneDepth";
constexpr const char* kFluidReady = "fluidReady";
constexpr const char* kFluidArea = "fluidArea";
constexpr const char* kFluidMap = "fluidMap";
constexpr const char* kShadowMap = "shadowMap";
constexpr const char* kCustomWater = "customWater";
constexpr const char* kDrawGroup = "drawGroup";
constexpr const char* kWaterTextureUniforms[5] = {
    "waterNormalWind", "waterNormalChop", "waterNormalRipple", "waterNoise", "waterFoamMask"};

constexpr int kSeaShoreUnit = 6;
// This unit is borrowed: Water puts the second reflection on it and hands it back to the caustics
// texture when it is done. Units 1 to 5 are likewise taken by the water textures during that draw.
constexpr int kSecondReflectionUnit = 7;
constexpr int kWaterMapUnit = 8;
constexpr int kShadowUnit = 10;
constexpr int kReflectionUnit = 12;
constexpr int kWaterDataUnit = 13;
constexpr int kSceneColorUnit = 14;
constexpr int kSceneDepthUnit = 15;
constexpr int kFluidUnit = 16;
constexpr int kEnvironmentUnit = 17;

// A vector of zero length is left as it is.
Vector3 Normalised(Vector3 a) {
    const float length = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    return length > 0.0f ? Scale(a, 1.0f / length) : a;
}

// Half the absolute shoelace sum, the last point closing the ring.
float OutlineArea(const std::vector<WaterPoint>& outline) {
    // Each edge adds the cross product of its end points. The rectangle (0,0), (4,0), (4,3), (0,3)
    // sums to 24 and gives 12; the absolute value makes the winding irrelevant, and an empty
    // outline gives 0.
    const std::size_t n = outline.size();
    float sum = 0.0f;
    for (std::size_t k = 0; k < n; ++k) {
        const WaterPoint& p = outline[k == 0 ? n - 1 : k - 1];
        const WaterPoint& q = outline[k];
        sum += p.x * q.z - p.z * q.x;
    }
    return 0.5f * std::fabs(sum);
}

// How far the moving surface of a style and wave strength rises above rest.
float SurfaceRise(int style, float waves) {
    // The box passed in is empty and at the origin, so the top of the grown box is the rise
    // itself.
    return WaterSurface::Bounds(BoundingBox{}, style, waves, 0.0f, 0.0f).max.y;
}

void SetInt(const Shader& program, int location, int value) {
    rhi::SetUniform(program, location, &value, rhi::UniformType::Int, 1);
}
void SetFloat(const Shader& program, int location, float value) {
    rhi::SetUniform(program, location, &value, rhi::UniformType::Float, 1);
}
void SetVec4(const Shader& program, int location, float x, float y, float z, float w) {
    const float v[4] = {x, y, z, w};
    rhi::SetUniform(program, location, v, rhi::UniformType::Vec4, 1);
}

// An id of 0 means there is no texture; the flat one then takes the unit, so the sampler does not
// read whatever was bound there before.
unsigned OrFlat(unsigned id, const Texture& flat) { return id != 0 ? id : flat.id; }

}  // namespace

WaterFrame Renderer::PrepareWater(const Terrain& terrain, const Camera3D& camera, float aspect) {
    WaterFrame w;
    const std::vector<WaterBody>& bodies = terrain.bodies;
    if (bodies.empty()) return w;

    // Holds the distinct levels of lakes and seas. Rivers stay out because their level changes
    // along their course; they are tracked by the sample nearest to the camera target instead.
    std::vector<float> levels;
    float nearestDistance = 1e30f;
    int nearestRiver = -1;
    float nearestRiverLevel = 0.0f;
    const Vector3 target = camera.target;
    // The uniform arrays have kWaterBodySlots entries, so bodies past that number are ignored
    // throughout the record.
    const int counted = static_cast<int>(std::min<std::size_t>(bodies.size(), kWaterBodySlots));
    for (int i = 0; i < counted; ++i) {
        const WaterBody& body = bodies[static_cast<std::size_t>(i)];
        const auto at = static_cast<std::size_t>(i);
        w.bodySettings[at] = {body.clarity, body.waves, body.speed, body.foam};
        w.bodyStyle[at] = body.style;
        w.bodyTextureScale[at] = body.textureScale;
        w.bodyKind[at] = body.kind == WaterBody::River ? 1 : 0;
        if (body.kind == WaterBody::River) {
            // A river's fetch is four times its widest node: a width of 6 gives 24. The starting
            // value of 0.5 keeps it at 2 or more, even for a river without nodes.
            float widest = 0.5f;
            for (const WaterBody::Node& node : body.nodes) widest = std::max(widest, node.width);
            w.bodyFetch[at] = 4.0f * widest;
        } else if (body.kind == WaterBody::Sea) {
            w.bodyFetch[at] = 10000.0f;
        } else if (!body.outline.empty()) {
            // The side of a square with the same area, so a lake of 400 square units has a fetch
            // of 20.
            w.bodyFetch[at] = std::sqrt(OutlineArea(body.outline));
        } else {
            // A body without an outline is taken to reach over the terrain, whose shorter side
            // limits it.
            w.bodyFetch[at] = std::min(terrain.width, terrain.depth);
        }
        // A disabled body has its slot filled all the same, so that slot i stays body i of the
        // terrain; it adds nothing to the levels, the margins or the flags.
        if (!body.enabled) continue;

        w.present = true;
        w.styled = w.styled || body.style != 0;
        w.surfaceWanted = w.surfaceWanted || body.waves > 0.0f;
        // Style and waves are replaced together because the rise depends on both; the pair kept is
        // the one that rises highest, and its margin is then used for all sectors.
        if (SurfaceRise(body.style, body.waves) > SurfaceRise(w.marginStyle, w.marginWaves)) {
            w.marginStyle = body.style;
            w.marginWaves = body.waves;
        }
        if (body.kind == WaterBody::Sea) {
            w.surfaceWanted = true;
            // Room for the swell to move the surface up and sideways. At a height of 2, style 3
            // gives 2.4 + 0.1 + 1.84 = 4.34 vertically and 2.7 + 0.3 + 1.84 = 4.84 horizontally;
            // other styles lack the 1.84. The largest sea decides.
            const float h = body.swellHeight;
            const float extra = body.style == 3 ? 0.92f * h : 0.0f;
            w.seaVertical = std::max(w.seaVertical, 1.2f * h + 0.1f + extra);
            w.seaHorizontal = std::max(w.seaHorizontal, 1.35f * h + 0.3f + extra);
        }
        if (body.kind == WaterBody::River) {
            for (const RiverSample& sample : SampleRiver(body)) {
                const float dx = sample.x - target.x;
                const float dz = sample.z - target.z;
                // Squared distance in the ground plane; the sample's height plays no part.
                const float d = dx * dx + dz * dz;
                if (d < nearestDistance) {
                    nearestDistance = d;
                    nearestRiver = i;
                    nearestRiverLevel = sample.level;
                }
            }
        } else if (std::find(levels.begin(), levels.end(), body.level) == levels.end()) {
            // Levels are compared exactly, so two lakes share a reflection only when their levels
            // are equal to the last bit.
            levels.push_back(body.level);
        }
    }
    if (w.present) w.seaVertical = std::max(0.18f, w.seaVertical);

    bool levelFromRiver = false;
    // With no lake or sea, the nearest river's level takes the primary place and the river gets
    // slot 1.
    if (levels.empty() && nearestRiver >= 0) {
        levels.push_back(nearestRiverLevel);
        levelFromRiver = true;
    }
    // Reached when no body is enabled or the enabled rivers yield no samples; primaryValid is then
    // not set.
    if (levels.empty()) return w;
    // Descending order matters below: a ray going down meets the higher plane first, and the
    // fallback choice is levels[0].
    std::sort(levels.begin(), levels.end(), std::greater<float>());

    // The slot of the nearest river in the one-level cases; 0 otherwise.
    float riverSlot = levelFromRiver ? 1.0f : 0.0f;
    if (levels.size() == 1) {
        w.primaryLevel = levels[0];
        // 8100 is 90 squared: a river competes with the single lake or sea level only when one of
        // its samples lies within 90 units of the camera target.
        if (nearestRiver >= 0 && !levelFromRiver && nearestDistance < 8100.0f) {
            // The river becomes primary if the target stands over that very river, otherwise it is
            // secondary. The test compares addresses, so it depends on WaterAt returning a pointer
            // into terrain.bodies.
            const WaterHit under = terrain.WaterAt(target.x, target.z);
            if (under.body == &bodies[static_cast<std::size_t>(nearestRiver)]) {
                w.primaryLevel = nearestRiverLevel;
                w.secondaryLevel = levels[0];
                riverSlot = 1.0f;
            } else {
                w.secondaryLevel = nearestRiverLevel;
                riverSlot = 2.0f;
            }
            w.secondaryValid = true;
        }
    } else {
        // Which of the lake and sea levels does the camera mostly look at?
        // Each of 96 rays over the view votes for the highest level whose
        // plane it meets on water of exactly that level.
        const Vector3 forward = Normalised(Sub(camera.target, camera.position));
        const Vector3 right = Normalised(Cross(forward, camera.up));
        const Vector3 up = Cross(right, forward);
        const bool orthographic = camera.projection == CAMERA_ORTHOGRAPHIC;
        // Half the view height: in world units for an orthographic camera, where fovy is a height,
        // and at distance 1 for a perspective one. A fovy of 60 degrees gives tan 30, about 0.577.
        const float half =
            orthographic ? camera.fovy / 2.0f : quorin_libm_tanf(camera.fovy * kPi / 180.0f / 2.0f);
        std::vector<int> votes(levels.size(), 0);
        for (int r = 0; r < 8; ++r) {
            for (int c = 0; c < 12; ++c) {
                // Rays go through the cell centres, so the rows run from -0.875 to 0.875 of the
                // half height and never lie on the edge of the view.
                const float v = (2.0f * (static_cast<float>(r) + 0.5f) / 8.0f - 1.0f) * half;
                const float u =
                    (2.0f * (static_cast<float>(c) + 0.5f) / 12.0f - 1.0f) * half * aspect;
                Vector3 start = camera.position;
                Vector3 direction;
                if (orthographic) {
                    // Orthographic rays are parallel and differ in their start; perspective rays
                    // share the start and differ in direction.
                    start = Add(Add(start, Scale(right, u)), Scale(up, v));
                    direction = forward;
                } else {
                    direction = Normalised(Add(Add(forward, Scale(right, u)), Scale(up, v)));
                }
                // A level or rising ray cannot reach water below it, and stopping here also keeps
                // the division by direction.y away from zero.
                if (direction.y > -0.0001f) continue;
                for (std::size_t k = 0; k < levels.size(); ++k) {
                    const float level = levels[k];
                    if (!(level < start.y)) continue;
                    // Distance along the ray to the plane: from height 10 to level 4 with a slope
                    // of -0.5 it is -6 / -0.5 = 12.
                    const float s = (level - start.y) / direction.y;
                    const WaterHit hit =
                        terrain.WaterAt(start.x + direction.x * s, start.z + direction.z * s);
                    // The plane may be met over dry land or over another body, in which case the
                    // next lower level is tried. The break after a match gives each ray one vote
                    // at most.
                    if (hit.body != nullptr && hit.level == level) {
                        votes[k] += 1;
                        break;
                    }
                }
            }
        }
        // Levels are in descending order, so the first of equal counts is the higher.
        std::size_t best = 0;
        for (std::size_t k = 1; k < levels.size(); ++k)
            if (votes[k] > votes[best]) best = k;
        // With no votes at all, for instance when the camera looks at the sky, the highest level
        // is used.
        w.primaryLevel = votes[best] > 0 ? levels[best] : levels[0];
        const std::size_t primary = votes[best] > 0 ? best : 0;
        int second = -1;
        for (std::size_t k = 0; k < levels.size(); ++k) {
            // A second reflection needs at least 3 of the 96 votes, so a sliver of water does not
            // ask for one. Votes of 40, 2 and 5 make the first level primary and the third
            // secondary.
            if (k == primary || votes[k] <= 2) continue;
            if (second < 0 || votes[k] > votes[static_cast<std::size_t>(second)])
                second = static_cast<int>(k);
        }
        if (second >= 0) {
            w.secondaryLevel = levels[static_cast<std::size_t>(second)];
            w.secondaryValid = true;
        }
    }
    w.primaryValid = true;

    for (int i = 0; i < counted; ++i) {
        const WaterBody& body = bodies[static_cast<std::size_t>(i)];
        // 0 means no reflection, 1 the primary and 2 the secondary.
        float& slot = w.bodyReflected[static_cast<std::size_t>(i)];
        if (body.kind == WaterBody::River) {
            // Rivers are matched by index, as they have no single level. With several lake or sea
            // levels riverSlot is still 0, so no river gets a planar reflection then.
            slot = i == nearestRiver ? riverSlot : 0.0f;
        } else if (body.level == w.primaryLevel) {
            slot = 1.0f;
        } else if (w.secondaryValid && body.level == w.secondaryLevel) {
            slot = 2.0f;
        } else {
            slot = 0.0f;
        }
    }
    return w;
}

void Renderer::BindWater(const Shader& program, const RenderWorldView& view) {
    if (program.id == 0) return;
    WaterLocations* entry = nullptr;
    for (WaterLocations& candidate : waterLocations)
        if (candidate.program == program.id) entry = &candidate;
    if (entry == nullptr) {
        for (WaterLocations& candidate : waterLocations)
            if (candidate.program == 0) entry = &candidate;
        // When the table is full, entry 0 is overwritten; the program that loses it has its
        // locations looked up again at its next bind.
        if (entry == nullptr) entry = &waterLocations[0];
        for (int k = 0; k < 16; ++k)
            entry->at[static_cast<std::size_t>(k)] = Location(program, kWaterUniforms[k]);
        entry->program = program.id;
    }
    const auto at = [&](WaterSlot slot) { return entry->at[static_cast<std::size_t>(slot)]; };

    const WorldRenderState* state = view.renderState;
    const Terrain* terrain = view.scene != nullptr ? &view.scene->terrain : nullptr;
    const std::size_t bodyCount = terrain != nullptr ? terrain->bodies.size() : 0;

    // The sea's swell and shore field.
    const int seaIndex = state != nullptr ? state->shore.seaSlot : -1;
    // The order of the tests matters: the shore's slot is checked against bodyCount, which is 0
    // without a scene, before terrain is dereferenced. The slot must also still name a sea, since
    // the scene's bodies may have changed since the shore was made.
    const bool sea = state != nullptr && state->shore.texture.id != 0 && seaIndex >= 0 &&
                     static_cast<std::size_t>(seaIndex) < bodyCount &&
                     terrain->bodies[static_cast<std::size_t>(seaIndex)].kind == WaterBody::Sea;
    if (program.id == sceneProgram.id) sceneSwitches.seaShore = sea;
    if (program.id == waterProgram.id) sceneSwitches.waterSea = sea;
    if (sea) {
        const WaterBody& body = terrain->bodies[static_cast<std::size_t>(seaIndex)];
        const Vector4 area = state->shore.area;
        // The texture's height serves as the resolution along both axes, so the shore field is
        // expected to be square.
        const float resolution = static_cast<float>(state->shore.texture.height);
        const float direction = body.swellDirection * kPi / 180.0f;
        SetInt(program, at(kSeaSlot), seaIndex);
        SetVec4(program, at(kSeaArea), area.x, area.y, area.z, area.w);
        // The swell is sent as height, angular frequency and unit direction. A period of 8 gives 2
        // pi / 8, about 0.785; the period must not be zero.
        SetVec4(program, at(kSeaSwell), body.swellHeight, 2.0f * kPi / body.swellPeriod,
                quorin_libm_cosf(direction), quorin_libm_sinf(direction));
        // The third value is the spacing of the terrain samples: 256 units with 129 samples give
        // 2. The inner limit avoids dividing by zero for a single sample.
        SetVec4(program, at(kSeaTexel), area.z / resolution, area.w / resolution,
                std::max(terrain->width, terrain->depth) /
                    static_cast<float>(std::max(terrain->samples - 1, 1)),
                resolution);
        const float window = terrain->skirt ? 1.0f : 0.0f;
        // Depth of the open water over the terrain's skirt, never negative: a level of 5 over a
        // skirt at -20 gives 25.
        const float open =
            terrain->skirt ? std::max(0.0f, body.level - terrain->skirtHeight) : 0.0f;
        const float outside[3] = {open, 64.0f, window};
        rhi::SetUniform(program, at(kSeaOutside), outside, rhi::UniformType::Vec3, 1);
        SetInt(program, at(kSeaShore), kSeaShoreUnit);
        rhi::BindTexture(kSeaShoreUnit, state->shore.texture.id);
    } else {
        // Slot -1 marks that there is no sea. The remaining sea uniforms keep their old values, so
        // a shader has to check the slot before using them.
        SetInt(program, at(kSeaSlot), -1);
        SetInt(program, at(kSeaShore), kSeaShoreUnit);
        rhi::BindTexture(kSeaShoreUnit, flatNormal.id);
    }
    // Slot 0 is selected again after work on higher units, so later code that relies on it does
    // not change one of those by mistake.
    rhi::SelectTextureSlot(0);

    rhi::SetUniform(program, at(kBodySettings), water.bodySettings.data(), rhi::UniformType::Vec4,
                    kWaterBodySlots);
    rhi::SetUniform(program, at(kBodyStyle), water.bodyStyle.data(), rhi::UniformType::Int,
                    kWaterBodySlots);
    if (program.id == sceneProgram.id) {
        // The styles a submerged point can find through the water map; with
        // no water in the frame none finds any.
        sceneSwitches.causticFrames = false;
        sceneSwitches.causticLines = false;
        for (const std::int32_t style : water.bodyStyle) {
            if (!water.present) break;
            sceneSwitches.causticFrames = sceneSwitches.causticFrames || style == 3;
            sceneSwitches.causticLines = sceneSwitches.causticLines || style == 1 || style == 2;
        }
    }
    // Every slot is looked at, including those of disabled bodies, so a style can be switched on
    // although no visible water uses it.
    if (program.id == waterProgram.id) {
        sceneSwitches.waterUltra = false;
        sceneSwitches.waterRealistic = false;
        sceneSwitches.waterFantasy = false;
        for (const std::int32_t style : water.bodyStyle) {
            sceneSwitches.waterUltra = sceneSwitches.waterUltra || style == 3;
            sceneSwitches.waterRealistic = sceneSwitches.waterRealistic || style == 1;
            sceneSwitches.waterFantasy = sceneSwitches.waterFantasy || style == 2;
        }
    }
    if (program.id == waterProgram.id) {
        rhi::SetUniform(program, Location(program, kBodyKind), water.bodyKind.data(),
                        rhi::UniformType::Int, kWaterBodySlots);
        rhi::SetUniform(program, Location(program, kBodyFetch), water.bodyFetch.data(),
                        rhi::UniformType::Float, kWaterBodySlots);
    }
    rhi::SetUniform(program, at(kBodyTextureScale), water.bodyTextureScale.data(),
                    rhi::UniformType::Float, kWaterBodySlots);
    rhi::SetUniform(program, at(kBodyReflected), water.bodyReflected.data(),
                    rhi::UniformType::Float, kWaterBodySlots);

    std::array<std::int32_t, kWaterBodySlots> groups{};
    // A body's group is the index of its texture set, the same number Water sends as drawGroup for
    // each pass. Disabled bodies and unused slots get -1, which equals no pass.
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const bool shown = state != nullptr && i < bodyCount && terrain->bodies[i].enabled;
        groups[i] = shown ? state->waterSetOf[i] : -1;
    }
    rhi::SetUniform(program, at(kBodyGroup), groups.data(), rhi::UniformType::Int, kWaterBodySlots);

    // The origin is the terrain's centre, while the map area starts at its minimum corner: an
    // origin of 0 and a width of 200 start at -100.
    if (terrain != nullptr)
        SetVec4(program, at(kWaterMapArea), terrain->originX - terrain->width / 2.0f,
                terrain->originZ - terrain->depth / 2.0f, terrain->width, terrain->depth);
    const float outside[2] = {state != nullptr ? state->uniformWaterLevel : kNoLevel,
                              state != nullptr ? state->uniformWaterIndex : 0.0f};
    rhi::SetUniform(program, at(kWaterOutside), outside, rhi::UniformType::Vec2, 1);
    float mapReady = 0.0f;
    // 2 means that the uniform level and index describe all the water and no map is needed, 1 that
    // the water map can be read, and 0 that there is neither.
    if (water.present && state != nullptr)
        mapReady = state->uniformWaterOnly ? 2.0f : (state->waterMap.id != 0 ? 1.0f : 0.0f);
    SetFloat(program, at(kWaterMapReady), mapReady);
    SetInt(program, at(kWaterMap), kWaterMapUnit);
    rhi::BindTexture(kWaterMapUnit, OrFlat(state != nullptr ? state->waterMap.id : 0, flatNormal));
    rhi::SelectTextureSlot(0);
    // Without a reflection this frame the level sent is -1000, whatever primaryLevel holds.
    SetFloat(program, at(kWaterLevel), water.reflected ? water.primaryLevel : kNoLevel);
}

void Renderer::Water(const RenderWorldView& view, Camera3D camera, float time) {
    if (view.scene != nullptr) Waterfalls::BindImpacts(waterProgram, *view.scene);

    // Ripples of a wader: a new one when it has moved far enough since the last.
    Vector2 position{0.0f, 0.0f};
    float strength = 0.0f;
    const bool wading = view.waterWader && view.waterWader(position, strength);
    if (!wading) {
        // The callback may have written to its arguments before it declined, so both are reset.
        position = {0.0f, 0.0f};
        strength = 0.0f;
    }
    // Stays zero except in a frame that starts a ripple, so UpdateFluid receives a movement just
    // in those frames.
    Vector2 velocity{0.0f, 0.0f};
    // Another world revision makes the old ripples meaningless. Starting from the present position
    // means that the wader must move before the first ripple, while the time set one second back
    // already meets the waiting time.
    if (view.revision != ripples.revision) {
        ripples.sources = {};
        ripples.revision = view.revision;
        ripples.lastPosition = position;
        ripples.lastTime = time - 1.0f;
    }
    if (wading) {
        const float dx = position.x - ripples.lastPosition.x;
        const float dz = position.y - ripples.lastPosition.y;
        const float elapsed = time - ripples.lastTime;
        // Both a pause and a distance are required, so neither standing still nor a fast frame
        // rate fills the ring. Moving 0.3 units in 0.2 seconds starts a ripple and gives a speed
        // of 1.5.
        if (elapsed > 0.16f && std::sqrt(dx * dx + dz * dz) > 0.12f) {
            ripples.sources[static_cast<std::size_t>(ripples.next)] = {
                position.x, position.y, time, std::min(1.0f, 3.0f * strength)};
            const float span = std::max(0.16f, elapsed);
            velocity = {dx / span, dz / span};
            ripples.lastPosition = position;
            ripples.lastTime = time;
            // After source 11 the index returns to 0, so the oldest ripple is the one replaced.
            ripples.next = (ripples.next + 1) % kRippleCount;
        }
    }

    // Has to come before the uniforms below, which read the fluid's texture and origin.
    UpdateFluid(view, camera, time, wading, position, strength, velocity);

    const Shader& program = waterProgram;
    rhi::SetUniform(program, Location(program, kRippleSources), ripples.sources.data(),
                    rhi::UniformType::Vec4, kRippleCount);
    SetInt(program, Location(program, kReflectionMap), kReflectionUnit);
    SetInt(program, Location(program, kWaterData), kWaterDataUnit);
    SetInt(program, Location(program, kSceneColor), kSceneColorUnit);
    SetInt(program, Location(program, kSceneDepth), kSceneDepthUnit);
    rhi::BindTexture(kReflectionUnit, OrFlat(reflection.texture.id, flatNormal));
    SetInt(program, Location(program, kReflectionMap2), kSecondReflectionUnit);
    rhi::BindTexture(kSecondReflectionUnit, OrFlat(reflection2.texture.id, flatNormal));
    rhi::BindTexture(kSceneColorUnit, OrFlat(capture.Copy().texture.id, flatNormal));
    rhi::BindTexture(kSceneDepthUnit, OrFlat(capture.Copy().depth.id, flatNormal));

    // With no fluid texture the flag is 0 and nothing is bound to the fluid unit, so the shader
    // must look at the flag before sampling.
    SetFloat(program, Location(program, kFluidReady), fluidTexture.id != 0 ? 1.0f : 0.0f);
    SetVec4(program, Location(program, kFluidArea), fluid.origin.x, fluid.origin.y,
            WaterFluid::kSize * WaterFluid::kCell, WaterFluid::kSize * WaterFluid::kCell);
    SetInt(program, Location(program, kFluidMap), kFluidUnit);
    SetInt(program, Location(program, kShadowMap), kShadowUnit);
    if (fluidTexture.id != 0) rhi::BindTexture(kFluidUnit, fluidTexture.id);
    for (int k = 1; k <= 5; ++k) {
        SetInt(program, Location(program, kWaterTextureUniforms[k - 1]), k);
        rhi::BindTexture(k, OrFlat(waterTextures[static_cast<std::size_t>(k - 1)].id, flatNormal));
    }
    rhi::SelectTextureSlot(0);

    // The first map's texture is exchanged for each texture set below, so it is remembered here
    // and put back at the end.
    const bool hasMaps = defaultMaterial.maps != nullptr;
    const Texture remembered = hasMaps ? defaultMaterial.maps[0].texture : Texture{};
    // In force for this draw alone and zeroed afterwards, so other meshes are not treated as if
    // they were displaced by waves.
    displacementMargin = {static_cast<float>(water.marginStyle), water.marginWaves,
                          water.seaVertical, water.seaHorizontal};
    // Every value the water program holds now goes to the frame's variant,
    // which draws the surface; the material keeps the general program after.
    const Shader& drawn = WaterProgramFor();
    if (drawn.id != waterProgram.id) {
        rhi::CopyUniforms(waterProgram, drawn);
        // The copy has just overwritten the variant's uniforms, samplers included, so what was
        // recorded about its sampler slots no longer holds.
        SlotsOf(drawn).samplerMask = 0;
    }
    defaultMaterial.shader = drawn;

    WorldRenderState* state = view.renderState;
    SectorMesh* mesh = nullptr;
    // The mesh of waterSurface takes precedence as soon as it has sectors; until then the water
    // mesh of the render state is drawn. With neither, mesh stays null and the passes below draw
    // nothing.
    waterSurfaceUsed = !waterSurface.current.mesh.sectors.empty();
    if (waterSurfaceUsed)
        mesh = &waterSurface.current.mesh;
    else if (state != nullptr)
        mesh = &state->waterMesh;

    if (mesh != nullptr) {
        // This loop just counts sectors for the statistics; the drawing is left to MeshDraw. The
        // tests here should follow the same rules as the culling there, or the counts will not
        // match what is drawn.
        for (const auto& [key, sector] : mesh->sectors) {
            bool visible = true;
            if (options.frustumCulling) {
                // The resting bounds are grown by the wave and swell margins, so a sector whose
                // waves reach into view is counted even when its flat surface is outside.
                const BoundingBox box =
                    WaterSurface::Bounds(sector.bounds, water.marginStyle, water.marginWaves,
                                         water.seaVertical, water.seaHorizontal);
                for (const Vector4& plane : visibility.planes) {
                    const float x = plane.x >= 0.0f ? box.max.x : box.min.x;
                    const float y = plane.y >= 0.0f ? box.max.y : box.min.y;
                    const float z = plane.z >= 0.0f ? box.max.z : box.min.z;
                    if (plane.x * x + plane.y * y + plane.z * z + plane.w < -0.002f) {
                        visible = false;
                        break;
                    }
                }
                if (visible && visibility.range > 0.0f) {
                    const Vector3& eye = visibility.eye;
                    const float nx = std::clamp(eye.x, box.min.x, box.max.x) - eye.x;
                    const float ny = std::clamp(eye.y, box.min.y, box.max.y) - eye.y;
                    const float nz = std::clamp(eye.z, box.min.z, box.max.z) - eye.z;
                    visible = std::sqrt(nx * nx + ny * ny + nz * nz) <= visibility.range;
                }
            }
            if (!visible) continue;
            waterSectorsDrawn += 1;
            // A sector without a stream and without a vertex array has nothing on the GPU to draw
            // yet.
            if (!sector.stream && sector.mesh.vaoId == 0) waterSectorsWaiting += 1;
        }
    }

    // Water is blended over the scene, so it leaves the depth buffer alone; culling is off so that
    // the surface also shows from below. The cullingOff flag must change together with the real
    // state.
    rhi::SetDepthWrite(false);
    rhi::SetCulling(false);
    cullingOff = true;
    if (state != nullptr) {
        // The whole mesh is drawn once per texture set, with drawGroup telling the shader which
        // bodies belong to the pass.
        for (std::size_t g = 0; g < state->waterSets.size(); ++g) {
            const WorldRenderState::WaterTextureSet& set = state->waterSets[g];
            const bool data = set.data.id != 0;
            // The first value tells whether the set has its own colour texture, the others whether
            // maps 1 to 3 exist. Those three also need the data texture, so without it they are 0
            // even when map names are given.
            SetVec4(drawn, Location(drawn, kCustomWater), set.colour.id != 0 ? 1.0f : 0.0f,
                    data && !set.maps[1].empty() ? 1.0f : 0.0f,
                    data && !set.maps[2].empty() ? 1.0f : 0.0f,
                    data && !set.maps[3].empty() ? 1.0f : 0.0f);
            SetInt(drawn, Location(drawn, kDrawGroup), static_cast<int>(g));
            rhi::BindTexture(kWaterDataUnit, OrFlat(set.data.id, flatNormal));
            rhi::SelectTextureSlot(0);
            // A set without a colour falls back to the remembered texture, otherwise it would show
            // that of the set before it.
            if (hasMaps)
                defaultMaterial.maps[0].texture = set.colour.id != 0 ? set.colour : remembered;
            if (mesh != nullptr) MeshDraw(*mesh);
            // The queued draws must go out before the next pass changes the uniforms and textures,
            // or several sets would be drawn with the last one's values.
            Flush();
            rhi::FlushBatch();
        }
    }
    cullingOff = false;
    rhi::SetCulling(true);
    rhi::SetDepthWrite(true);
    for (int unit : {1, 2, 3, 4, 5, kFluidUnit, kEnvironmentUnit}) rhi::UnbindTexture(unit);
    // Gives the unit borrowed for the second reflection back to the caustics.
    rhi::BindTexture(kSecondReflectionUnit, waterTextures[kCausticsTexture].id);
    rhi::SelectTextureSlot(0);
    displacementMargin = {0.0f, 0.0f, 0.0f, 0.0f};
    if (hasMaps) defaultMaterial.maps[0].texture = remembered;
    defaultMaterial.shader = waterProgram;
}

void Renderer::ReleaseWater() {
    waterSurface.Release();
    // A program created later may be given the same id again, so cached locations must not outlive
    // a release.
    waterLocations = {};
    ReleaseTexture(fluidTexture, fluidSession);
    // With the id at 0, Water reports the fluid as not ready until a new texture has been made.
    fluidTexture = {};
    fluidSession = 0;
    fluidCells = {};
    fluidWorld = nullptr;
    // The highest possible value stands for no revision, so that the first comparison with a real
    // one finds a change.
    fluidWaterRevision = ~std::uint64_t{0};
    fluidTime = 0.0f;
    fluidWaterfalls.clear();
}

}  // namespace quorin::core
