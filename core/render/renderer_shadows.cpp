// The sun's shadow atlas and the placement of its cascades. The placement is
// plain arithmetic on the cameras (no graphics call), so that it can run and
// be checked without a window; only ShadowTarget and ShadowUniforms talk to
// the device.

#include <algorithm>
#include <array>
#include <cmath>

#include "core/foundation/libm.h"
#include "core/foundation/vector_ops.h"
#include "core/gpu_assets/device_session.h"
#include "core/gpu_assets/texture_stream.h"
#include "core/platform/wall_clock.h"
#include "core/render/content_hash.h"
#include "core/render/renderer.h"
#include "core/render/renderer_post.h"
#include "core/render/world_render_state.h"
#include "core/render/world_view.h"
#include "core/rhi/api.h"
#include "core/rhi/frame_state.h"
#include "core/scene/scene.h"

namespace quorin::core {

namespace {

// Places up to four shadow cascades as tiles of one depth atlas, redraws those that need it and
// passes the result to the scene and water programs. The cascade records are the shared state:
// each holds its light camera, its matrices, its tile and whether that tile must be redrawn.
// Within a frame the atlas is sized first, since a new one invalidates the tiles; then the
// cascades are placed, unchanged ones are dropped from the redraw, the rest are drawn and the
// uniforms are written. A cascade that is not redrawn keeps its old placement, so its matrices
// still match the picture in its tile.
constexpr float kNear = 0.3f;
// Used for both the sampling matrix and the drawing matrix; the two must agree on the depth range
// or stored and compared depths would differ.
constexpr float kShadowNear = 0.05f;
// Lies beyond any real view depth, so that a single cascade has no far split within the view.
constexpr float kOneCascadeSplit = 1e9f;

using vector_ops::Add;
using vector_ops::Cross;
using vector_ops::Dot;
using vector_ops::Length;
using vector_ops::Scale;
using vector_ops::Sub;
// A zero vector keeps its components: a degenerate camera must not poison
// the matrices with NaNs.
Vector3 Normalise(Vector3 a) {
    const float length = Length(a);
    return length > 0.0f ? Scale(a, 1.0f / length) : a;
}

// One cascade takes a single tile, two lie side by side, and three or four fill a two by two grid.
// PlaceCascade puts its tiles by the same layout.
int AtlasWidth(int size, int count) { return count > 1 ? 2 * size : size; }
int AtlasHeight(int size, int count) { return count > 2 ? 2 * size : size; }

// Maps -radius..radius to -1..1 in x and y, and view depths from nearPlane to farPlane to -1..1.
// With planes 0.05 and 200.05, m10 is -0.01 and m11 is -1.0005, so a point at z = -0.05 lands on
// -1. The radius and the depth span must not be zero.
Matrix Orthographic(float radius, float nearPlane, float farPlane) {
    Matrix m;
    m.m0 = 1.0f / radius;
    m.m5 = 1.0f / radius;
    m.m10 = -2.0f / (farPlane - nearPlane);
    m.m11 = -(farPlane + nearPlane) / (farPlane - nearPlane);
    m.m15 = 1.0f;
    return m;
}

// Needs the cascade's camera position, target and up already set, because the view matrix is built
// from them.
void PlaceCascade(Renderer::ShadowCascade& cascade, int index, float radius, int size,
                  float depthFar) {
    cascade.camera.projection = CAMERA_ORTHOGRAPHIC;
    const Matrix view = rhi::ops::LookAt(cascade.camera);
    const Matrix projection = Orthographic(radius, kShadowNear, depthFar);
    cascade.viewProjection = rhi::ops::Multiply(view, projection);
    // Index 0 is at the origin, 1 beside it, 2 in the second row and 3 diagonally opposite.
    cascade.tileX = (index & 1) * size;
    cascade.tileY = (index >> 1) * size;
    // World units per texel: a radius of 20 on 2048 texels gives about 0.02.
    cascade.texelSize = 2.0f * radius / static_cast<float>(size);
}

// Builds the projection that draws straight into the cascade's part of the atlas by squeezing
// -1..1 into the tile. It reads tileX and tileY, so PlaceCascade must run first.
void PlaceTile(Renderer::ShadowCascade& cascade, int size, int atlasWidth, int atlasHeight,
               float radius, float depthFar) {
    const float s = static_cast<float>(size);
    const float w = static_cast<float>(atlasWidth);
    const float h = static_cast<float>(atlasHeight);
    Matrix tile;
    tile.m0 = s / w;
    // For a 1024 tile at x 1024 in a 2048 atlas, the scale is 0.5 and the offset 0.5, so -1..1
    // becomes 0..1, the second half. A single tile gives scale 1 and offset 0. Depth passes
    // through unchanged.
    tile.m3 = (2.0f * static_cast<float>(cascade.tileX) + s) / w - 1.0f;
    tile.m5 = s / h;
    tile.m7 = (2.0f * static_cast<float>(cascade.tileY) + s) / h - 1.0f;
    tile.m10 = 1.0f;
    tile.m15 = 1.0f;
    cascade.tileProjection = rhi::ops::Multiply(Orthographic(radius, kShadowNear, depthFar), tile);
}

void HashMatrix(ContentHash& h, const Matrix& m) {
    for (const float v : {m.m0, m.m1, m.m2, m.m3, m.m4, m.m5, m.m6, m.m7, m.m8, m.m9, m.m10, m.m11,
                          m.m12, m.m13, m.m14, m.m15})
        h.Value(v);
}

void HashVector(ContentHash& h, Vector3 v) { h.Value(v.x).Value(v.y).Value(v.z); }

void HashCamera(ContentHash& h, const Camera3D& camera) {
    HashVector(h, camera.position);
    HashVector(h, camera.target);
    HashVector(h, camera.up);
    h.Value(camera.fovy).Value(camera.projection);
}

// 0 stays free for "no key".
std::uint64_t KeyOf(const ContentHash& h) {
    const std::uint64_t key = h.Finish();
    return key == 0 ? 1 : key;
}

// The key of one tile's drawing: the casters' key and the light camera.
std::uint64_t TileKey(std::uint64_t casters, const Renderer::ShadowCascade& cascade) {
    ContentHash h;
    h.Value(casters);
    // The light camera is part of the key, so a cascade that moves by even one texel no longer
    // matches its old drawing.
    HashMatrix(h, cascade.viewProjection);
    HashMatrix(h, cascade.tileProjection);
    HashCamera(h, cascade.camera);
    h.Value(cascade.tileX).Value(cascade.tileY);
    return KeyOf(h);
}

}  // namespace

// Gives a key that stays the same while the shadow casters do, or 0 when they may change from
// frame to frame. With 0, KeepSettledCascades leaves every requested redraw in place.
std::uint64_t Renderer::ShadowCastersKey(const RenderWorldView& view, const Camera3D& camera,
                                         const StreamMetrics& lastStream,
                                         int lastWaitingSectors) const {
    // Without an actorsShown callback the actors count as shown.
    if (view.drawActors && (!view.actorsShown || view.actorsShown())) return 0;
    // Geometry still on its way in or out can change the casters without any revision changing, so
    // no key is given until streaming has come to rest.
    if (lastWaitingSectors > 0 || lastStream.pendingReads > 0 || lastStream.uploads > 0 ||
        lastStream.evictions > 0 || lastStream.fallbacks > 0 || lastStream.noRoom > 0 ||
        lastStream.failures > 0 || lastStream.cooksInFlight > 0)
        return 0;
    const TextureStreamingCounts textures = TextureStreaming();
    if (textures.loading > 0 || textures.wanted > 0) return 0;

    ContentHash h;
    // Addresses only tell which objects are in use; the revisions and the publish count below
    // catch changes inside them.
    h.Value(static_cast<const void*>(view.world)).Value(static_cast<const void*>(view.scene));
    h.Value(view.revision).Value(view.resetGeneration).Value(view.libraryRevision);
    h.Value(static_cast<const void*>(view.renderState));
    if (view.renderState != nullptr) h.Value(view.renderState->publishCount);
    // Moving the given camera changes the key, even when snapping leaves a cascade where it was.
    HashCamera(h, camera);
    const GraphicsOptions& o = options;
    h.Value(o.antialiasing).Value(o.viewDistance).Value(o.plantDistance).Value(o.lodPixels);
    h.Value(o.shadowSize)
        .Value(o.reflectionDivisor)
        .Value(o.shadowCascades)
        .Value(o.shadowDistance);
    h.Value(o.highDetail).Value(o.geometryMemory).Value(o.fog).Value(o.frustumCulling);
    h.Value(o.lodSelection).Value(o.instancedFlush);
    h.Value(editing).Value(showPlayer).Value(wholeTerrainView);
    h.Value(textures.upgrades).Value(textures.downgrades).Value(textures.textures);
    // A flag, because the callback cannot return from this method. One character object is enough
    // to give up the key.
    bool moving = false;
    if (view.eachObjectModel) {
        view.eachObjectModel(
            [&](Model* model, const SceneObject& object, std::uint64_t key, const AssetLook*) {
                if (object.character) moving = true;
                h.Value(object.id).Value(static_cast<const void*>(model)).Value(key);
                h.Value(object.cast_shadow).Value(object.draw_distance);
                if (view.placementOf) HashMatrix(h, view.placementOf(object));
            });
    }
    if (moving) return 0;
    // The set iterates in ascending order, so equal sets hash alike however they were filled.
    h.Value(static_cast<std::uint64_t>(beyondDrawDistance.size()));
    for (const int id : beyondDrawDistance) h.Value(id);
    return KeyOf(h);
}

// Runs between ShadowCascadeSetup, which sets the redraw flags and matrices compared here, and
// DrawShadowCascades, which acts on the flags.
void Renderer::KeepSettledCascades() {
    if (shadowCasters == 0) return;
    for (int k = 0; k < cascadeCount; ++k) {
        ShadowCascade& cascade = cascades[static_cast<std::size_t>(k)];
        // A tile drawn without a key has drawnFrom 0, which no TileKey equals, so it is never kept
        // by mistake.
        if (cascade.redraw && cascade.valid && cascade.drawnFrom == TileKey(shadowCasters, cascade))
            cascade.redraw = false;
    }
}

void Renderer::DrawShadowCascades(const std::function<void()>& scene) {
    const int size = std::max(1, options.shadowSize);
    rhi::BeginTarget(shadowMap);
    currentPass = RenderPass::Shadow;
    // The list is shared between passes, so entries from an earlier one must not linger.
    transparents.clear();
    timer.Begin(RenderPass::Shadow);
    const double start = platform::WallSeconds();
    for (int k = 0; k < cascadeCount; ++k) {
        ShadowCascade& cascade = cascades[static_cast<std::size_t>(k)];
        if (!cascade.redraw) continue;
        // Set before the clear, so that both the clear and casters reaching past the cascade stay
        // inside this tile and the tiles not redrawn keep their picture.
        rhi::BeginScissor(cascade.tileX, cascade.tileY, size, size);
        rhi::ClearTarget({255, 255, 255, 255});
        rhi::BeginCamera(cascade.camera);
        // Must follow BeginCamera, to replace the projection that it sets up from the camera.
        rhi::SetProjectionMatrix(cascade.tileProjection);
        // Culling uses the cascade's own matrix. The tile matrix covers the whole atlas in -1..1,
        // so its planes would let through casters of neighbouring tiles.
        visibility.planes = ClipPlanes(cascade.viewProjection);
        visibility.eye = cascade.camera.position;
        visibility.range = 0.0f;
        visibility.orthographic = true;
        // In an orthographic camera fovy is the height in world units: 2048 texels over 40 units
        // are 51.2 pixels per unit.
        visibility.pixelScale = static_cast<float>(size) / std::max(cascade.camera.fovy, 0.001f);
        viewPosition = cascade.camera.position;
        if (scene) scene();
        // Queued draws must go out while this tile's camera and scissor are still in force.
        Flush();
        rhi::FlushBatch();
        rhi::EndCamera();
        rhi::EndScissor();
        cascade.valid = true;
        cascade.redraw = false;
        cascade.drawnFrom = shadowCasters != 0 ? TileKey(shadowCasters, cascade) : 0;
    }
    Flush();
    rhi::FlushBatch();
    timer.End(RenderPass::Shadow);
    PassMetrics& record = passMetrics[static_cast<int>(RenderPass::Shadow)];
    record.cpuMs += (platform::WallSeconds() - start) * 1000.0;
    record.gpuMs = timer.Milliseconds(RenderPass::Shadow);
    rhi::EndTarget();
}

// Remakes the atlas only when its size changes, so that tiles can outlive a frame.
void Renderer::ShadowTarget() {
    const int size = std::max(1, options.shadowSize);
    // The count needs no clamping here: 0 gives the same size as 1, and anything above 4 the same
    // as 4.
    const int width = AtlasWidth(size, options.shadowCascades);
    const int height = AtlasHeight(size, options.shadowCascades);
    if (shadowMap.id != 0 && shadowMap.texture.width == width && shadowMap.texture.height == height)
        return;
    ReleaseFramebuffer(shadowMap, session);
    shadowMap = {};
    shadowMap.id = rhi::CreateFramebuffer();
    // The colour side gets a size but no texture; that size is what the check above compares next
    // time.
    shadowMap.texture.width = width;
    shadowMap.texture.height = height;
    shadowMap.depth.id = rhi::CreateDepthTexture(width, height);
    shadowMap.depth.width = width;
    shadowMap.depth.height = height;
    shadowMap.depth.mipmaps = 1;
    rhi::BindFramebuffer(shadowMap.id);
    rhi::AttachTexture(shadowMap.id, shadowMap.depth.id, rhi::Attachment::Depth,
                       rhi::AttachmentKind::Texture2D, 0);
    shadowComplete = rhi::FramebufferComplete(shadowMap.id);
    // An incomplete framebuffer marks the whole renderer as not ready.
    if (!shadowComplete) ready = false;
    rhi::UnbindFramebuffer();
    rhi::SetWrap(shadowMap.depth, rhi::Wrap::Clamp);
    // The new texture holds none of the old tiles. Clearing valid makes the next
    // ShadowCascadeSetup redraw even the far cascades out of turn.
    for (ShadowCascade& cascade : cascades) cascade.valid = false;
}

// Decides which cascades are redrawn this frame and places those. The light vector points from the
// scene towards the sun and must have unit length, since offsets and axes are built from it
// unscaled. Only the single cascade uses focus; aspect and heightMax serve the split cascades
// alone.
void Renderer::ShadowCascadeSetup(const Camera3D& camera, float aspect, Vector3 light,
                                  Vector3 focus, float heightMax, float depthFar, bool force) {
    const int count = std::clamp(options.shadowCascades, 1, 4);
    const int size = std::max(1, options.shadowSize);
    const int atlasWidth = AtlasWidth(size, count);
    const int atlasHeight = AtlasHeight(size, count);
    // Another count moves the splits, so old tiles no longer fit, even from 3 to 4 where the atlas
    // keeps its size.
    if (count != cascadeCount) {
        for (ShadowCascade& cascade : cascades) cascade.valid = false;
        cascadeCount = count;
    }
    const int frame = ++cascadeFrame;

    // The near two follow the camera every frame; the far two take turns.
    for (int i = 0; i < 4; ++i) {
        ShadowCascade& cascade = cascades[static_cast<std::size_t>(i)];
        if (force) {
            cascade.redraw = i < count;
        } else if (i >= count) {
            cascade.redraw = false;
        } else if (!cascade.valid || i < 2) {
            cascade.redraw = true;
        } else {
            // Cascade 2 goes on even frames and cascade 3 on odd ones. One without a valid tile
            // was already caught above and does not wait.
            cascade.redraw = (frame & 1) == (i & 1);
        }
    }

    auto finish = [&](ShadowCascade& cascade, int index, float radius) {
        PlaceCascade(cascade, index, radius, size, depthFar);
        PlaceTile(cascade, size, atlasWidth, atlasHeight, radius, depthFar);
    };

    // A single cascade is centred on the focus point instead of a slice of the view, and is
    // redrawn whatever the flags above say.
    if (options.shadowCascades < 2) {
        ShadowCascade& cascade = cascades[0];
        cascade.redraw = true;
        cascade.camera.position = Add(focus, Scale(light, 83.0f));
        cascade.camera.target = focus;
        cascade.camera.up = {0.0f, 1.0f, 0.0f};
        // This is the full height and the radius is half of it: a shadow distance of 60 gives a
        // radius of 30.
        cascade.camera.fovy = options.shadowDistance;
        cascade.splitFar = kOneCascadeSplit;
        finish(cascade, 0, options.shadowDistance * 0.5f);
        return;
    }

    const Vector3 forward = Normalise(Sub(camera.target, camera.position));
    Vector3 right = Cross(forward, camera.up);
    // Looking straight along the up vector leaves no usable cross product, so the x axis stands
    // in.
    right = Length(right) <= 1e-5f ? Vector3{1.0f, 0.0f, 0.0f} : Normalise(right);
    const Vector3 up = Cross(right, forward);
    const bool orthographic = camera.projection == CAMERA_ORTHOGRAPHIC;
    const float tangent = orthographic ? 0.0f : quorin_libm_tanf(camera.fovy * 0.5f * 0.017453292f);

    // A quarter uniform and three quarters logarithmic.
    const float farPlane = std::max(1.3f, options.shadowDistance);
    float split[5] = {kNear, 0, 0, 0, 0};
    // The factor 0.225 is 0.75 times kNear and must change along with it. For a far plane of 30
    // and two cascades, the first split is 0.25 * 15.15 + 0.225 * 10, about 6.04, and the last is
    // 7.5 + 22.5 = 30, exactly the far plane.
    for (int j = 1; j <= count; ++j) {
        const float x = static_cast<float>(j) / static_cast<float>(count);
        split[j] = 0.25f * (kNear + (farPlane - kNear) * x) +
                   0.225f * quorin_libm_powf(farPlane / kNear, x);
    }

    // Close to vertical, the light would be almost parallel to the y axis and the cross product
    // below would vanish, so z takes over.
    const Vector3 reference =
        std::fabs(light.y) <= 0.99f ? Vector3{0.0f, 1.0f, 0.0f} : Vector3{0.0f, 0.0f, 1.0f};
    const Vector3 axisB = Normalise(Cross(reference, light));
    const Vector3 axisA = Cross(light, axisB);

    for (int k = 0; k < count; ++k) {
        ShadowCascade& cascade = cascades[static_cast<std::size_t>(k)];
        // Leaves the old camera and matrices alone, because the tile still shows what they
        // describe.
        if (!cascade.redraw) continue;
        // Each further slice starts a tenth of the previous slice's length early, so neighbours
        // overlap at the split. With splits at 0.3 and 6.04 the second slice starts at about 5.46.
        const float sliceNear = k == 0 ? kNear : split[k] - (split[k] - split[k - 1]) * 0.1f;
        const float sliceFar = split[k + 1];

        Vector3 corners[8];
        Vector3 centre{};
        for (int c = 0; c < 8; ++c) {
            const float z = c < 4 ? sliceNear : sliceFar;
            // An orthographic view is equally high at every depth; a perspective one grows with
            // it, so a half-angle tangent of 0.5 at depth 10 gives a half height of 5.
            const float h = orthographic ? camera.fovy * 0.5f : tangent * z;
            const float w = h * aspect;
            const float vertical = (c & 2) != 0 ? h : -h;
            const float horizontal = (c & 1) != 0 ? w : -w;
            corners[c] = Add(Add(Add(camera.position, Scale(forward, z)), Scale(up, vertical)),
                             Scale(right, horizontal));
            centre = Add(centre, corners[c]);
        }
        centre = Scale(centre, 1.0f / 8.0f);
        float radius = 0.0f;
        // A sphere around the slice keeps its size when the camera turns, unlike a fitted box, so
        // the texel size holds still too.
        for (const Vector3& corner : corners)
            radius = std::max(radius, Length(Sub(corner, centre)));
        // Rounding up to sixteenths hides small float differences: 20.01 becomes 20.0625.
        radius = std::ceil(radius * 16.0f) / 16.0f;

        // Snapping the centre to whole texels of the light plane keeps the
        // shadow edges still while the camera moves.
        const float texel = 2.0f * radius / static_cast<float>(size);
        // With texels of 0.5, a centre at 3.3 along an axis moves to 3.5. The axes are
        // perpendicular, so the second snap does not undo the first.
        for (const Vector3& axis : {axisB, axisA}) {
            const float along = Dot(centre, axis);
            centre = Add(centre, Scale(axis, std::round(along / texel) * texel - along));
        }

        // How far to back off along the light to rise 50 above heightMax, plus the radius. With
        // heightMax 100, a centre at 20, light.y 0.5 and radius 20 that is 130 / 0.5 + 20 = 280.
        // The floor on light.y keeps a low sun from sending the camera off to infinity.
        const float reach =
            std::max(0.0f, (heightMax + 50.0f - centre.y) / std::max(0.05f, light.y)) + radius;
        const float lowest = radius + 10.0f;
        // The lower bound keeps the sphere in front of the camera, and the upper one keeps its far
        // side inside depthFar: with depthFar 250 and radius 20, the 280 is cut to 229. The inner
        // max is needed because std::clamp requires ordered bounds.
        const float back = std::clamp(reach, lowest, std::max(lowest, depthFar - radius - 1.0f));

        cascade.camera.position = Add(centre, Scale(light, back));
        cascade.camera.target = centre;
        cascade.camera.up = reference;
        cascade.camera.fovy = 2.0f * radius;
        cascade.splitFar = sliceFar;
        finish(cascade, k, radius);
    }
}

// Fills all four slots whatever the count; the unused ones repeat cascade 0, so that the programs
// never receive unset values.
void Renderer::ShadowUniforms(const Camera3D& camera) {
    const int size = std::max(1, options.shadowSize);
    const float atlasWidth = static_cast<float>(AtlasWidth(size, options.shadowCascades));
    const float atlasHeight = static_cast<float>(AtlasHeight(size, options.shadowCascades));
    Matrix viewProjection[4];
    Vector4 rect[4];
    float split[4];
    float texel[4];
    for (int i = 0; i < 4; ++i) {
        const ShadowCascade& cascade = cascades[static_cast<std::size_t>(i < cascadeCount ? i : 0)];
        viewProjection[i] = cascade.viewProjection;
        // Offset and size of the tile as fractions of the atlas: the third of three tiles gets 0,
        // 0.5, 0.5, 0.5.
        rect[i] = {static_cast<float>(cascade.tileX) / atlasWidth,
                   static_cast<float>(cascade.tileY) / atlasHeight,
                   static_cast<float>(size) / atlasWidth, static_cast<float>(size) / atlasHeight};
        split[i] = cascade.splitFar;
        texel[i] = cascade.texelSize;
    }
    Vector3 forward = Sub(camera.target, camera.position);
    forward = Normalise(forward);
    const float distance = options.shadowDistance;
    for (const Shader* program : {&sceneProgram, &waterProgram}) {
        rhi::UseProgram(program->id);
        rhi::WriteUniformMatrices(Location(*program, "cascadeVP"), viewProjection, 4);
        rhi::WriteUniform(Location(*program, "cascadeRect"), rect, rhi::UniformType::Vec4, 4);
        rhi::WriteUniform(Location(*program, "cascadeSplit"), split, rhi::UniformType::Vec4, 1);
        rhi::WriteUniform(Location(*program, "cascadeTexel"), texel, rhi::UniformType::Vec4, 1);
        rhi::WriteUniform(Location(*program, "cascadeForward"), &forward, rhi::UniformType::Vec3,
                          1);
        rhi::WriteUniform(Location(*program, "cascadeCount"), &cascadeCount, rhi::UniformType::Int,
                          1);
        rhi::WriteUniform(Location(*program, "shadowDistance"), &distance, rhi::UniformType::Float,
                          1);
    }
}

}  // namespace quorin::core
