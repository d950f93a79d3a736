// Bloom and the final image: the scene target, drawn at the render size,
// goes to the window or the caller's target with exposure, tone mapping,
// bloom, underwater fog and the edge filter. The per-pixel work is the bloom
// and final programs'; this side sizes the chain and sets their inputs.
// Also the view a camera culls against, shared by the mirrored views and
// the asset preview.

#include "core/render/renderer_post.h"

#include <algorithm>
#include <cmath>

#include "core/foundation/libm.h"
#include "core/foundation/vector_ops.h"
#include "core/gpu_assets/device_session.h"
#include "core/platform/window.h"
#include "core/render/render2d.h"
#include "core/render/render_target.h"
#include "core/render/renderer.h"
#include "core/rhi/api.h"
#include "core/rhi/default_program.h"
#include "core/rhi/frame_state.h"
#include "core/rhi/immediate.h"

namespace quorin::core {

namespace {

// Threshold and knee of the bright pass, in linear light.
constexpr float BloomThreshold[2] = {1.0f, 0.5f};
// Share of the chain added to the image by the `bloom` option 0..3.
constexpr float BloomIntensity[4] = {0.0f, 0.04f, 0.08f, 0.16f};
// Knee, white point, and the knee already sRGB-encoded.
constexpr float ToneCurve[3] = {0.9f, 4.0f, 0.954688f};

// These values reach the bloom program as its bloomPass uniform, so they must stay in step with
// the modes it tests.
constexpr int kBloomPassFirst = 0;  // downsample from the scene, with the threshold
constexpr int kBloomPassDown = 1;
constexpr int kBloomPassUp = 2;

// Slot 0 is left to the image being drawn; the extra maps of the final program take the slots
// after it.
constexpr int kBloomUnit = 1;
constexpr int kUnderwaterUnit = 2;

// Halves downwards but not below 1, since a target needs at least one pixel: 5 gives 2, and 3, 2,
// 1 and 0 all give 1.
int Half(int size) { return size < 4 ? 1 : size / 2; }

using vector_ops::kDegreesToRadians;
using vector_ops::Sub;

}  // namespace

// The first entry is already half the given size: 1920 x 1080 starts with 960 x 540, then 480 x
// 270. Each level is halved from the one before, so rounding adds up, as in 135 to 67.
std::array<LevelSize, kBloomLevels> BloomChainSizes(int width, int height) {
    std::array<LevelSize, kBloomLevels> sizes{};
    int w = width;
    int h = height;
    for (LevelSize& size : sizes) {
        w = Half(w);
        h = Half(h);
        size = {w, h};
    }
    return sizes;
}

float BloomStrength(int bloomOption, bool drawn) {
    // The clamp keeps an option outside 0 to 3 from reading past the table. When no bloom was
    // drawn the strength is 0, whatever the option says.
    return drawn ? BloomIntensity[std::clamp(bloomOption, 0, 3)] : 0.0f;
}

float FinalExposure(float optionEv, bool physical, float environmentEv) {
    // Exposures in stops add up before the power of two: an option of 1 with an environment of -2
    // gives 0.5 in physical light, while the classic model ignores the environment and gives 2.
    return std::exp2(optionEv + (physical ? environmentEv : 0.0f));
}

Vector3 UnderwaterTint(int style, float night) {
    Vector3 tint;
    switch (style) {
        case 1:
            tint = {0.035f, 0.13f, 0.17f};
            break;
        case 2:
            tint = {0.08f, 0.22f, 0.26f};
            break;
        case 3:
            tint = {0.025f, 0.11f, 0.16f};
            break;
        default:
            tint = {0.06f, 0.2f, 0.18f};
            break;
    }
    // Full night leaves 35% of the tint, so the green 0.13 of style 1 falls to 0.0455.
    const float dark = 1.0f - 0.65f * night;
    return {tint.x * dark, tint.y * dark, tint.z * dark};
}

std::array<Vector4, 6> ClipPlanes(const Matrix& m) {
    const Vector4 rows[4] = {
        {m.m0, m.m1, m.m2, m.m3},
        {m.m4, m.m5, m.m6, m.m7},
        {m.m8, m.m9, m.m10, m.m11},
        {m.m12, m.m13, m.m14, m.m15},
    };
    std::array<Vector4, 6> planes{};
    for (int i = 0; i < 6; ++i) {
        // The planes come in opposite pairs: i / 2 picks one of the first three rows, which is
        // added to the last row for even i and subtracted for odd i. Plane 3 is thus the last row
        // minus row 1.
        const Vector4& row = rows[i / 2];
        const float sign = (i & 1) != 0 ? -1.0f : 1.0f;
        Vector4 plane{rows[3].x + sign * row.x, rows[3].y + sign * row.y, rows[3].z + sign * row.z,
                      rows[3].w + sign * row.w};
        const float length = std::sqrt(plane.x * plane.x + plane.y * plane.y + plane.z * plane.z);
        // With a unit normal, a point's dot product with the plane is its distance in world units,
        // which the fixed tolerance in BoxInView relies on. A plane without a normal is left
        // unscaled rather than divided by zero.
        if (length > 0.0f) {
            plane.x /= length;
            plane.y /= length;
            plane.z /= length;
            plane.w /= length;
        }
        planes[static_cast<std::size_t>(i)] = plane;
    }
    return planes;
}

Visibility ViewVisibility(const Matrix& view, const Matrix& projection, const Camera3D& camera,
                          int height, float range) {
    Visibility visibility;
    visibility.planes = ClipPlanes(rhi::ops::Multiply(view, projection));
    visibility.eye = camera.position;
    visibility.range = range;
    visibility.orthographic = camera.projection == CAMERA_ORTHOGRAPHIC;
    const float pixels = static_cast<float>(height);
    // For an orthographic camera fovy is the height of the view in world units, so this is pixels
    // per unit at any distance: 1080 pixels over 20 units give 54. For a perspective one it is
    // pixels per unit at distance 1, to be divided by the distance: 1080 pixels at 90 degrees give
    // 540.
    visibility.pixelScale =
        visibility.orthographic
            ? pixels / std::max(camera.fovy, 0.001f)
            : pixels / (2.0f * quorin_libm_tanf(camera.fovy * 0.5f * kDegreesToRadians));
    return visibility;
}

bool BoxInView(const BoundingBox& box, const Visibility& view) {
    for (const Vector4& plane : view.planes) {
        // Picks the corner that lies farthest along the plane's normal. If even that one is
        // outside, the whole box is. A box near an edge of the view may pass all six tests without
        // being visible, so the answer leans towards drawing.
        const Vector3 far{plane.x >= 0.0f ? box.max.x : box.min.x,
                          plane.y >= 0.0f ? box.max.y : box.min.y,
                          plane.z >= 0.0f ? box.max.z : box.min.z};
        if (plane.x * far.x + plane.y * far.y + plane.z * far.z + plane.w < -0.002f) return false;
    }
    // A range of 0 or less means no distance limit.
    if (view.range <= 0.0f) return true;
    // The point of the box nearest to the eye, so a large box counts as near when any part of it
    // is. An eye inside the box gives a distance of 0. The box must have min no greater than max,
    // as clamp requires.
    const Vector3 near{std::clamp(view.eye.x, box.min.x, box.max.x),
                       std::clamp(view.eye.y, box.min.y, box.max.y),
                       std::clamp(view.eye.z, box.min.z, box.max.z)};
    const Vector3 d = Sub(near, view.eye);
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) <= view.range;
}

// Fills the chain and leaves the result in level 0, which FinalImage samples. It returns false
// when the program or one of the targets could not be had, and the frame then goes on without
// bloom.
bool Renderer::Bloom(Texture scene, int width, int height) {
    if (!OwnsShader(bloomProgram)) return false;
    const std::array<LevelSize, kBloomLevels> sizes = BloomChainSizes(width, height);
    for (int k = 0; k < kBloomLevels; ++k) {
        RenderTexture& level = bloomChain[static_cast<std::size_t>(k)];
        const LevelSize size = sizes[static_cast<std::size_t>(k)];
        // Targets are kept between frames and replaced only when the render size changes the size
        // of their level.
        if (level.id != 0 && level.texture.width == size.width &&
            level.texture.height == size.height)
            continue;
        ReleaseRenderTexture(level, session);
        level = LoadFloatRenderTexture(size.width, size.height, false);
        // The failed level keeps id 0, so the next call fails the size test above and tries to
        // create it again.
        if (level.id == 0) return false;
        rhi::SetFilter(level.texture, rhi::Filter::Bilinear);
        rhi::SetWrap(level.texture, rhi::Wrap::Clamp);
    }

    rhi::SetUniform(bloomProgram, Location(bloomProgram, "bloomThreshold"), BloomThreshold,
                    rhi::UniformType::Vec2, 1);

    // One full-target quad of the source; (0, 0) is the target's top-left in
    // the 2D projection, where a render texture keeps its last row.
    auto pass = [this](const Texture& source, const RenderTexture& into, int mode) {
        // The step is one texel of the source, not of the target, because the program samples the
        // source around each pixel.
        const float texel[2] = {1.0f / static_cast<float>(std::max(1, source.width)),
                                1.0f / static_cast<float>(std::max(1, source.height))};
        rhi::SetUniform(bloomProgram, Location(bloomProgram, "bloomPass"), &mode,
                        rhi::UniformType::Int, 1);
        rhi::SetUniform(bloomProgram, Location(bloomProgram, "texel"), texel,
                        rhi::UniformType::Vec2, 1);
        rhi::BeginTarget(into);
        rhi::BeginBatchProgram(bloomProgram);
        rhi::Immediate& batch = rhi::Shapes();
        // An empty batch starts again at the back of the depth range; otherwise the quad continues
        // from the depth reached so far.
        if (batch.vertexCounter == 0) render2d::BatchDepth() = -1.0f;
        batch.Begin(rhi::Immediate::kQuads);
        batch.SetTexture(source.id);
        const float w = static_cast<float>(into.texture.width);
        const float h = static_cast<float>(into.texture.height);
        const float depth = render2d::BatchDepth();
        // Each corner is x, y, u, v; the top of the target takes v = 1 so that the picture stays
        // upright through every pass.
        const float corners[4][4] = {{0.0f, 0.0f, 0.0f, 1.0f},
                                     {0.0f, h, 0.0f, 0.0f},
                                     {w, h, 1.0f, 0.0f},
                                     {w, 0.0f, 1.0f, 1.0f}};
        for (const auto& c : corners) {
            batch.texcoord[0] = c[2];
            batch.texcoord[1] = c[3];
            batch.color[0] = batch.color[1] = batch.color[2] = batch.color[3] = 255;
            batch.Vertex(c[0], c[1], depth);
        }
        // Moves the depth on, so that whatever is drawn next in the batch lies in front of this
        // quad.
        render2d::BatchDepth() += render2d::kDepthStep;
        batch.SetTexture(0);
        rhi::EndBatchProgram();
        rhi::EndTarget();
    };

    // A local copy carries the render size, from which the first pass takes its texel step; the
    // scene's own texture is not changed.
    Texture source = scene;
    source.width = width;
    source.height = height;
    // Downwards, each level reads the one just written. Only the first pass applies the threshold,
    // since later levels hold nothing but what already got through it.
    for (int k = 0; k < kBloomLevels; ++k) {
        const RenderTexture& level = bloomChain[static_cast<std::size_t>(k)];
        pass(source, level, k == 0 ? kBloomPassFirst : kBloomPassDown);
        source = level.texture;
    }
    // Additive blending keeps what the downward passes left in each level and adds the wider blur
    // from the smaller level on top.
    rhi::BeginBlend(rhi::Blend::Additive);
    // The smallest level is only a source, so the loop starts one above it. The order must run
    // towards level 0, because each step passes on the sum gathered so far.
    for (int k = kBloomLevels - 2; k >= 0; --k)
        pass(bloomChain[static_cast<std::size_t>(k + 1)].texture,
             bloomChain[static_cast<std::size_t>(k)], kBloomPassUp);
    rhi::EndBlend();
    return true;
}

// Variants are built on first use and kept by index, so a combination of settings costs a build
// only when it first appears. A variant that did not get a program of its own falls back to the
// general final program.
const Shader& Renderer::FinalProgramFor(const FinalVariant& variant) {
    Shader& program = finalVariants[static_cast<std::size_t>(variant.Index())];
    if (program.id == 0)
        BuildVariant(program, rhi::kDefaultVertexText, FinalFragmentSource(variant));
    return OwnsShader(program) ? program : finalProgram;
}

void Renderer::FinalImage(const FinalView& view) {
    // At least 1, because both sizes are used as divisors below.
    const int w = std::max(1, view.width);
    const int h = std::max(1, view.height);
    const Texture scene = target.Scene().texture;
    // Bloom must come before the output target is bound: its passes begin and end targets of their
    // own.
    bloomDrawn = options.bloom >= 1 && hdr ? Bloom(scene, w, h) : false;

    if (view.target != nullptr) rhi::BeginTarget(*view.target);

    using rhi::UniformType;
    // A size of zero doubles as the off switch for the edge filter, and the variant below is
    // chosen by the same value.
    const float pixelSize[2] = {options.antialiasing == 1 ? 1.0f / static_cast<float>(w) : 0.0f,
                                options.antialiasing == 1 ? 1.0f / static_cast<float>(h) : 0.0f};
    const float toneMapping = hdr ? 1.0f : 0.0f;
    const float exposure = FinalExposure(options.exposure, view.physical, view.exposureEv);
    const float bloomIntensity = BloomStrength(options.bloom, bloomDrawn);
    // In physical light the view brings its own tone operator; the classic model uses the one from
    // the options.
    const int toneOperator = view.physical ? view.tone : options.toneOperator;
    // Underwater fog needs the depth captured before the water was drawn.
    const bool underwater = view.underwater && view.sceneReady && capture.Copy().depth.id != 0;

    // The variant is filled from the same values as the uniforms, so the built-in choices and the
    // numbers sent agree.
    FinalVariant variant;
    variant.edgeFilter = pixelSize[0] > 0.0f;
    variant.toneMapping = hdr;
    variant.toneOperator = toneOperator;
    variant.underwater = underwater;
    const Shader& program = FinalProgramFor(variant);
    auto set = [&](const char* name, const void* data, rhi::UniformType type) {
        rhi::SetUniform(program, Location(program, name), data, type, 1);
    };
    const int bloomMap = kBloomUnit;
    set("pixelSize", pixelSize, UniformType::Vec2);
    set("toneMapping", &toneMapping, UniformType::Float);
    set("toneCurve", ToneCurve, UniformType::Vec3);
    set("exposure", &exposure, UniformType::Float);
    set("bloomIntensity", &bloomIntensity, UniformType::Float);
    set("toneOperator", &toneOperator, UniformType::Int);
    set("bloomMap", &bloomMap, UniformType::Int);
    // Without bloom another valid texture is bound, so the sampler has something to read; the
    // intensity of 0 cancels its effect.
    rhi::BindTexture(kBloomUnit, bloomDrawn ? bloomChain[0].texture.id : flatNormal.id);

    // Out of the water each input gets a neutral value, so nothing from an earlier underwater
    // frame stays in the program.
    const float ready = underwater ? 1.0f : 0.0f;
    const float level = underwater ? view.waterLevel : 0.0f;
    const float clarity = underwater ? view.clarity : 1.0f;
    const Vector3 tint =
        underwater ? UnderwaterTint(view.style, view.night) : UnderwaterTint(0, 0.0f);
    const int depthMap = kUnderwaterUnit;
    set("underwaterReady", &ready, UniformType::Float);
    set("underwaterLevel", &level, UniformType::Float);
    set("underwaterClarity", &clarity, UniformType::Float);
    set("underwaterEye", &view.eye, UniformType::Vec3);
    set("underwaterTint", &tint, UniformType::Vec3);
    rhi::SetUniformMatrix(program, Location(program, "underwaterInverseVP"),
                          view.inverseViewProjection);
    set("underwaterDepthMap", &depthMap, UniformType::Int);
    rhi::BindTexture(kUnderwaterUnit, underwater ? capture.Copy().depth.id : flatNormal.id);
    // Binding the two maps changed the selected slot; slot 0 must be selected again for the scene
    // image.
    rhi::SelectTextureSlot(0);

    float outWidth = 0.0f;
    float outHeight = 0.0f;
    if (view.target != nullptr) {
        outWidth = static_cast<float>(view.target->texture.width);
        outHeight = static_cast<float>(view.target->texture.height);
    } else {
        outWidth = static_cast<float>(platform::ScreenWidth());
        outHeight = static_cast<float>(platform::ScreenHeight());
    }
    rhi::BeginBatchProgram(program);
    // The negative source height flips the image, because a render texture keeps its last row
    // first. The destination takes the output size, so a smaller or larger render size is scaled
    // here.
    render2d::DrawImage(scene, Rectangle{0.0f, 0.0f, static_cast<float>(w), -static_cast<float>(h)},
                        Rectangle{0.0f, 0.0f, outWidth, outHeight}, Vector2{0.0f, 0.0f}, 0.0f,
                        Color{255, 255, 255, 255});
    rhi::EndBatchProgram();
    // The quad may still wait in the batch, so it has to be drawn before the maps it samples are
    // unbound.
    rhi::FlushBatch();
    rhi::UnbindTexture(kBloomUnit);
    rhi::UnbindTexture(kUnderwaterUnit);
    rhi::SelectTextureSlot(0);

    if (view.target != nullptr) rhi::EndTarget();
}

}  // namespace quorin::core
