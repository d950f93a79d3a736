// The renderer's own programs: the scene vertex program, the shadow and depth
// pairs, the bloom chain and the final image.
#include <string>

#include "core/render/engine_shaders.h"
#include "core/render/shader_blocks.h"

namespace quorin::core {

namespace {

// Pieces the scene, shadow and depth vertex programs share, so that the
// three compute a skinned and instanced position alike.
const char* const kSkinInputs = R"GLSL(#ifdef SKINNED
in vec4 vertexBoneIds;
in vec4 vertexBoneWeights;
uniform mat4 boneMatrices[128];
#endif
)GLSL";
// Blends four bone matrices by their weights and moves the position by the result. The weights
// should sum to 1, since the result is not divided by w: with affine bones and a sum of 0.5 the
// vertex lands halfway to the origin. A slot of weight 0 still indexes the array, so its bone id
// must also lie in 0 to 127. The text expects a variable named position before it and leaves skin
// in scope, which the scene program uses again for the normal and tangent.
const char* const kSkinPosition =
    R"GLSL(    mat4 skin = boneMatrices[int(vertexBoneIds.x)] * vertexBoneWeights.x +
                boneMatrices[int(vertexBoneIds.y)] * vertexBoneWeights.y +
                boneMatrices[int(vertexBoneIds.z)] * vertexBoneWeights.z +
                boneMatrices[int(vertexBoneIds.w)] * vertexBoneWeights.w;
    position = MUL(skin, vec4(position, 1.0)).xyz;
)GLSL";
// Clears the fourth row of the pose, which holds a tint, before the pose is used as a transform.
// With 0.2 left in the first column, a vertex at x = 5 would get w = 0.2 * 5 + 1 = 2 instead of 1
// and be projected to the wrong place. This string is built at start-up and copied into the shadow
// and depth texts below, so it must stay defined above them: strings in one file are constructed
// in order of definition.
const std::string kPoseAndSkin = std::string(R"GLSL(    mat4 model = instanceTransform;
    model[0][3] = 0.0;
    model[1][3] = 0.0;
    model[2][3] = 0.0;
    model[3][3] = 1.0;
    vec3 position = vertexPosition;
#ifdef SKINNED
)GLSL") + kSkinPosition + "#endif\n";
// Follows kPoseAndSkin in the text, because it reads the model and position declared there. The
// mode is a float uniform, so it is compared halfway between its whole values, and the larger mode
// is tested first because 2 also passes the test against 0.5. The scene program writes out its own
// branches for the modes; an edit here reaches the shadow and depth programs but not that one.
const char* const kPlacedPosition = R"GLSL(    if (instancePass > 1.5) {
        gl_Position = MUL(instanceMvp, vec4(position, 1.0));
    } else if (instancePass > 0.5) {
        gl_Position = MUL(mvp, MUL(model, vec4(vertexPosition, 1.0)));
    } else {
        gl_Position = MUL(mvp, vec4(position, 1.0));
    }
)GLSL";

// Instance modes in "instancePass": 0 a plain draw; 1 the instance carries the
// pose and `mvp` is the view-projection; 2 the instance also carries the full
// model-view-projection computed on the CPU, so the position comes out bit for
// bit as in a plain draw.
const std::string kSceneVertex = std::string(R"GLSL(in vec3 vertexPosition;
in vec2 vertexTexCoord;
in vec3 vertexNormal;
in vec4 vertexColor;
in vec4 vertexTangent;
in vec2 vertexTexCoord2;
layout(location = 8) in mat4 instanceTransform;
layout(location = 12) in mat4 instanceMvp;
)GLSL") + kSkinInputs +
                                 R"GLSL(uniform float instancePass;
uniform float plantPass;
uniform mat4 mvp;
uniform mat4 matModel;
uniform mat4 matNormal;
uniform float clockTime;
uniform vec2 windSway;
uniform int surfaceMaterial;
out vec3 worldPos;
out vec3 normal;
out vec4 color;
out vec2 texCoord;
out vec2 texCoord1;
out vec4 tangent;
flat out vec3 instanceTint;
invariant gl_Position;

void main() {
    vec3 position = vertexPosition;
    vec3 localNormal = vertexNormal;
    vec3 localTangent = vertexTangent.xyz;
#ifdef SKINNED
)GLSL" + kSkinPosition +
                                 R"GLSL(    localNormal = MUL(mat3(skin), localNormal);
    localTangent = MUL(mat3(skin), localTangent);
#endif
    mat4 model = instancePass > 0.5 ? instanceTransform : matModel;
    // The pose's fourth row carries the instance tint; it is no part of the pose.
    vec3 plantTint = vec3(model[0][3], model[1][3], model[2][3]);
    model[0][3] = 0.0;
    model[1][3] = 0.0;
    model[2][3] = 0.0;
    model[3][3] = 1.0;
    if (surfaceMaterial == 0 && plantPass <= 0.5) {
        position.xz += windSway * sin(clockTime * 1.8 + position.x * 0.7 + position.z * 0.4) *
                       vertexTexCoord2.x;
    }
    vec4 world = MUL(model, vec4(position, 1.0));
    if (plantPass > 0.5) {
        // Plants bend with their height above the pose's origin.
        float weight = vertexTexCoord2.x * max(0.0, world.y - model[3][1]);
        world.xz += windSway * sin(clockTime * 1.8 + world.x * 0.7 + world.z * 0.4) * weight;
    }
    worldPos = world.xyz;
    if (instancePass > 0.5) {
        normal = normalize(MUL(transpose(inverse(mat3(model))), localNormal));
    } else {
        normal = normalize(MUL(matNormal, vec4(localNormal, 0.0)).xyz);
    }
    if (plantPass > 0.5) {
        color = vec4(vertexColor.rgb * plantTint, vertexColor.a);
        instanceTint = vec3(1.0);
    } else {
        color = vertexColor;
        instanceTint = vec3(1.0) + plantTint;
    }
    texCoord = vertexTexCoord;
    texCoord1 = surfaceMaterial == 1 ? vertexTexCoord2 : vec2(0.0);
    // A zero tangent tells the fragment program to derive one from derivatives.
    vec3 along = MUL(mat3(model), localTangent);
    tangent.xyz = dot(along, along) > 1e-12 ? normalize(along) : vec3(0.0);
    tangent.w = determinant(mat3(model)) < 0.0 ? -vertexTangent.w : vertexTangent.w;
    if (instancePass > 1.5) {
        gl_Position = MUL(instanceMvp, vec4(position, 1.0));
    } else if (instancePass > 0.5) {
        gl_Position = MUL(mvp, world);
    } else {
        gl_Position = MUL(mvp, vec4(position, 1.0));
    }
}
)GLSL";

// Shadows do not sway.
const std::string kShadowVertex = std::string(R"GLSL(in vec3 vertexPosition;
in vec2 vertexTexCoord;
in vec2 vertexTexCoord2;
in vec4 vertexColor;
layout(location = 8) in mat4 instanceTransform;
layout(location = 12) in mat4 instanceMvp;
)GLSL") + kSkinInputs +
                                  R"GLSL(uniform float instancePass;
uniform mat4 mvp;
uniform int surfaceMaterial;
out vec2 texCoord;
out vec2 texCoord1;
out float colorAlpha;
invariant gl_Position;

void main() {
)GLSL" + kPoseAndSkin +
                                  R"GLSL(    texCoord = vertexTexCoord;
    texCoord1 = surfaceMaterial == 1 ? vertexTexCoord2 : vec2(0.0);
    colorAlpha = vertexColor.a;
)GLSL" + kPlacedPosition +
                                  R"GLSL(}
)GLSL";

// Opaque surface materials cast a full shadow whatever their texture holds.
const char* kShadowFragment = R"GLSL(in vec2 texCoord;
in vec2 texCoord1;
in float colorAlpha;
uniform sampler2D texture0;
uniform int surfaceMaterial;
uniform vec4 surfaceBaseColor;
uniform vec4 surfaceAlpha;
uniform int surfaceUvSet[5];
uniform vec3 surfaceTransform[10];
out vec4 finalColor;

void main() {
    if (surfaceMaterial == 1) {
        if (surfaceAlpha.x > 0.5) {
            vec3 uv = vec3(surfaceUvSet[0] == 1 ? texCoord1 : texCoord, 1.0);
            vec2 at = vec2(dot(surfaceTransform[0], uv), dot(surfaceTransform[1], uv));
            float alpha = texture(texture0, at).a * surfaceBaseColor.a * colorAlpha;
            float cutoff = surfaceAlpha.x < 1.5 ? surfaceAlpha.y : 0.5;
            if (alpha < cutoff) discard;
        }
    } else if (texture(texture0, texCoord).a < 0.4) {
        discard;
    }
    finalColor = vec4(1.0);
}
)GLSL";

// The same position arithmetic as the scene vertex program, so that the colour
// pass can test less-or-equal against this depth.
const std::string kDepthVertex = std::string(R"GLSL(in vec3 vertexPosition;
layout(location = 8) in mat4 instanceTransform;
layout(location = 12) in mat4 instanceMvp;
)GLSL") + kSkinInputs +
                                 R"GLSL(uniform float instancePass;
uniform mat4 mvp;
invariant gl_Position;

void main() {
)GLSL" + kPoseAndSkin + kPlacedPosition +
                                 R"GLSL(}
)GLSL";

// Takes no inputs and no uniforms, so it links with the depth vertex program and the occlusion box
// one alike. DepthFragmentSource and WhiteFragmentSource both return this text, so a change for
// one use changes the other.
const char* kWhiteFragment = R"GLSL(out vec4 finalColor;

void main() { finalColor = vec4(1.0); }
)GLSL";

// Passes 0 and 1 shrink the image with 13 taps, pass 2 smooths it with a 3 by 3 tent. Both kernels
// sum to 1, so a flat area keeps its brightness: 0.125 + 4 * 0.03125 + 4 * 0.0625 + 4 * 0.125 for
// the first, (4 + 8 + 4) / 16 for the second. Pass 0 alone decodes its taps to linear light, as
// its source is the encoded scene; later passes read linear results, which a second decoding would
// darken. The caps at 64 and 256 keep one extreme pixel from flooding its neighbours.
const char* kBloomFragment = R"GLSL(in vec2 fragTexCoord;
in vec4 fragColor;
uniform sampler2D texture0;
uniform vec2 texel;
uniform int bloomPass;
uniform vec2 bloomThreshold;
out vec4 finalColor;

vec3 Decode(vec3 c) {
    // A cheap fit is exact enough below 1; above, the true curve.
    if (c.r <= 1.0 && c.g <= 1.0 && c.b <= 1.0) {
        return c * (c * (c * 0.305306011 + 0.682171111) + 0.012522878);
    }
    return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(vec3(0.04045), c));
}

vec3 Tap(vec2 offset) {
    vec3 c = texture(texture0, fragTexCoord + offset * texel).rgb;
    if (bloomPass == 0) c = min(Decode(clamp(c, 0.0, 64.0)), vec3(256.0));
    return c;
}

void main() {
    vec3 result;
    if (bloomPass == 2) {
        result = (4.0 * Tap(vec2(0.0, 0.0)) +
                  2.0 * (Tap(vec2(1.0, 0.0)) + Tap(vec2(-1.0, 0.0)) + Tap(vec2(0.0, 1.0)) +
                         Tap(vec2(0.0, -1.0))) +
                  Tap(vec2(1.0, 1.0)) + Tap(vec2(-1.0, 1.0)) + Tap(vec2(1.0, -1.0)) +
                  Tap(vec2(-1.0, -1.0))) /
                 16.0;
    } else {
        vec3 a = Tap(vec2(-2.0, 2.0));
        vec3 b = Tap(vec2(0.0, 2.0));
        vec3 c = Tap(vec2(2.0, 2.0));
        vec3 d = Tap(vec2(-2.0, 0.0));
        vec3 e = Tap(vec2(0.0, 0.0));
        vec3 f = Tap(vec2(2.0, 0.0));
        vec3 g = Tap(vec2(-2.0, -2.0));
        vec3 h = Tap(vec2(0.0, -2.0));
        vec3 i = Tap(vec2(2.0, -2.0));
        vec3 j = Tap(vec2(-1.0, 1.0));
        vec3 k = Tap(vec2(1.0, 1.0));
        vec3 l = Tap(vec2(-1.0, -1.0));
        vec3 m = Tap(vec2(1.0, -1.0));
        vec3 down = e * 0.125 + (a + c + g + i) * 0.03125 + (b + d + f + h) * 0.0625 +
                    (j + k + l + m) * 0.125;
        if (bloomPass == 0) {
            // Soft threshold with a knee, in linear light.
            float bright = max(down.r, max(down.g, down.b));
            float knee = bloomThreshold.y;
            float soft = clamp(bright - bloomThreshold.x + knee, 0.0, 2.0 * knee);
            soft = soft * soft / (4.0 * knee + 1e-5);
            down *= max(soft, bright - bloomThreshold.x) / max(bright, 1e-5);
        }
        result = down;
    }
    finalColor = vec4(result, 1.0);
}
)GLSL";

// Fetch does the whole colour path for one sample: decoding, bloom, exposure, tone curve,
// encoding, then the water volume. The edge filter calls Fetch for each of its taps, up to nine
// per pixel, so it compares colours as they will appear on screen. Volume expects encoded colour,
// which is why Agx, already encoded, skips Encode. The shortcut that returns the sample untouched
// compares encoded values with toneCurve.z, so that must not exceed the encoded form of the linear
// knee in toneCurve.x: for a knee of 0.8, about 0.906.
const char* kFinalFragment = R"GLSL(in vec2 fragTexCoord;
in vec4 fragColor;
uniform sampler2D texture0;
uniform vec2 pixelSize;
uniform float toneMapping;
uniform vec3 toneCurve;
uniform int toneOperator;
uniform float exposure;
uniform sampler2D bloomMap;
uniform float bloomIntensity;
uniform sampler2D underwaterDepthMap;
uniform mat4 underwaterInverseVP;
uniform vec3 underwaterEye;
uniform vec3 underwaterTint;
uniform float underwaterLevel;
uniform float underwaterClarity;
uniform float underwaterReady;
out vec4 finalColor;

// The pass's switches follow the uniforms unless a variant's define lines fix
// them (FINAL_FIXED), so that a rasteriser that runs both sides of every
// branch under a mask runs only the side its frame takes.
#ifndef FINAL_FIXED
#define EDGE_FILTER (pixelSize.x > 0.0)
#define TONE_MAPPING (toneMapping >= 0.5)
#define TONE_OPERATOR toneOperator
#define UNDERWATER (underwaterReady >= 0.5)
#endif

vec3 Decode(vec3 c) {
    return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(vec3(0.04045), c));
}

vec3 Encode(vec3 c) {
    return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), c));
}

vec3 Neutral(vec3 c) {
    float peak = max(c.r, max(c.g, c.b));
    float knee = toneCurve.x;
    if (peak <= knee) return c;
    float y = (peak - knee) / (1.0 - knee);
    float w = (toneCurve.y - knee) / (1.0 - knee);
    float mapped = knee + (1.0 - knee) * min(y * (1.0 + y / (w * w)) / (1.0 + y), 1.0);
    return c * mapped / peak;
}

vec3 Aces(vec3 x) {
    x *= 0.6;
    return clamp(x * (2.51 * x + 0.03) / (x * (2.43 * x + 0.59) + 0.14), 0.0, 1.0);
}

// Already encoded for the screen.
vec3 Agx(vec3 x) {
    mat3 toAgx = mat3(vec3(0.842479062253094, 0.0423282422610123, 0.0423756549057051),
                      vec3(0.0784335999999992, 0.878468636469772, 0.0784336),
                      vec3(0.0792237451477643, 0.0791661274605434, 0.879142973793104));
    mat3 fromAgx = mat3(vec3(1.19687900512017, -0.0528968517574562, -0.0529716355144438),
                        vec3(-0.0980208811401368, 1.15190312990417, -0.0980434501171241),
                        vec3(-0.0990297440797205, -0.0989611768448433, 1.15107367264116));
    x = MUL(toAgx, max(x, vec3(1e-10)));
    x = (clamp(log2(x), -12.47393, 4.026069) + 12.47393) / (4.026069 + 12.47393);
    vec3 x2 = x * x;
    vec3 x4 = x2 * x2;
    x = 15.5 * x4 * x2 - 40.14 * x4 * x + 31.96 * x4 - 6.868 * x2 * x + 0.4298 * x2 +
        0.1191 * x - 0.00232;
    return clamp(MUL(fromAgx, x), 0.0, 1.0);
}

// The water between the eye and the scene when the camera is under water.
vec3 Volume(vec2 uv, vec3 colour) {
    if (!UNDERWATER) return colour;
    float depth = min(texture(underwaterDepthMap, uv).r, 0.99999);
    vec4 p = MUL(underwaterInverseVP, vec4(2.0 * uv - 1.0, 2.0 * depth - 1.0, 1.0));
    vec3 point = p.xyz / max(abs(p.w), 1e-6);
    vec3 ray = point - underwaterEye;
    float path = min(length(ray), 80.0);
    vec3 direction = ray / max(length(ray), 1e-4);
    if (direction.y > 1e-4) path = min(path, (underwaterLevel - underwaterEye.y) / direction.y);
    path = max(path, 0.0);
    vec3 transmission = exp(-vec3(0.95, 0.38, 0.24) * path / max(underwaterClarity, 0.15));
    return Encode(Decode(clamp(colour, 0.0, 1.0)) * transmission +
                  Decode(underwaterTint) * (1.0 - transmission));
}

vec3 Fetch(vec2 uv) {
    vec3 c = texture(texture0, uv).rgb;
    if (!TONE_MAPPING) {
        if (exposure == 1.0) return Volume(uv, c);
        return Volume(uv, Encode(min(Decode(clamp(c, 0.0, 1.0)) * exposure, vec3(1.0))));
    }
    c = clamp(c, 0.0, 64.0);
    if (TONE_OPERATOR == 0 && exposure == 1.0 && bloomIntensity <= 0.0 &&
        max(c.r, max(c.g, c.b)) <= toneCurve.z) {
        // Below the knee the neutral curve is the identity: no power function.
        return Volume(uv, c);
    }
    vec3 radiance = Decode(c);
    if (bloomIntensity > 0.0) radiance += texture(bloomMap, uv).rgb * bloomIntensity;
    radiance *= exposure;
    if (TONE_OPERATOR == 2) return Volume(uv, Agx(radiance));
    return Volume(uv, Encode(TONE_OPERATOR == 1 ? Aces(radiance) : Neutral(radiance)));
}

float Luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }

void main() {
    vec2 uv = fragTexCoord;
    if (!EDGE_FILTER) {
        finalColor = vec4(Fetch(uv), 1.0);
        return;
    }
    // Edge filter.
    vec3 nw = Fetch(uv + vec2(-1.0, -1.0) * pixelSize);
    vec3 ne = Fetch(uv + vec2(1.0, -1.0) * pixelSize);
    vec3 sw = Fetch(uv + vec2(-1.0, 1.0) * pixelSize);
    vec3 se = Fetch(uv + vec2(1.0, 1.0) * pixelSize);
    vec3 mid = Fetch(uv);
    float a = Luma(nw);
    float b = Luma(ne);
    float c = Luma(sw);
    float d = Luma(se);
    float m = Luma(mid);
    float low = min(m, min(min(a, b), min(c, d)));
    float high = max(m, max(max(a, b), max(c, d)));
    if (high - low < max(0.0312, high * 0.125)) {
        finalColor = vec4(mid, 1.0);
        return;
    }
    vec2 direction = vec2(-((a + b) - (c + d)), (a + c) - (b + d));
    float reduce = max((a + b + c + d) * 0.03125, 0.0078125);
    direction = clamp(direction / (min(abs(direction.x), abs(direction.y)) + reduce), -8.0, 8.0) *
                pixelSize;
    vec3 smoothA = 0.5 * (Fetch(uv - direction / 6.0) + Fetch(uv + direction / 6.0));
    vec3 smoothB = 0.5 * smoothA + 0.25 * (Fetch(uv - 0.5 * direction) + Fetch(uv + 0.5 * direction));
    float lb = Luma(smoothB);
    finalColor = vec4((lb < low || lb > high) ? smoothA : smoothB, 1.0);
}
)GLSL";

// The box has no pose or instance input of its own, so its place and size must already be in mvp.
const char* kOcclusionBoxVertex = R"GLSL(in vec3 vertexPosition;
uniform mat4 mvp;

void main() { gl_Position = MUL(mvp, vec4(vertexPosition, 1.0)); }
)GLSL";

}  // namespace

// The pose's fourth row means different things by pass. Objects add 1 to it, so a zero row leaves
// their colour alone and -0.25 gives a factor of 0.75; plants multiply by it directly, so a zero
// row turns them black. A pose that mirrors, such as a scale of -1 on one axis, has a negative
// determinant and flips tangent.w, which keeps normal maps from looking inverted. Instanced draws
// derive the normal matrix from the pose, while plain draws take it from matNormal.
std::string SceneVertexSource() { return Versioned(kSceneVertex.c_str()); }
// Beyond the position it passes on just what the alpha cut needs: both texture coordinates and the
// vertex alpha. The second set is zeroed unless surfaceMaterial is 1.
std::string ShadowVertexSource() { return Versioned(kShadowVertex.c_str()); }
// For surface materials surfaceAlpha.x chooses the cut: up to 0.5 none, below 1.5 the cutoff in
// surfaceAlpha.y, from there on a fixed 0.5. The value tested is the product of texture, base
// colour and vertex alpha: 0.8 * 0.9 * 0.5 = 0.36 survives a cutoff of 0.3 but not the fixed 0.5.
// Other materials test the texture alone against 0.4.
std::string ShadowFragmentSource() { return Versioned(kShadowFragment); }
// Passes no texture coordinates on, so it suits casters whose fragments are all kept; those cut by
// alpha need the shadow pair.
std::string DepthVertexSource() { return Versioned(kDepthVertex.c_str()); }
std::string DepthFragmentSource() { return Versioned(kWhiteFragment); }
// Pass 0 also applies the threshold in bloomThreshold.x with the knee in y. With threshold 1 and
// knee 0.5, a brightness of 0.5 gives nothing, 1 keeps about 0.125 of the colour, and 2 keeps
// half, where the plain difference from the threshold takes over from the curve. The small
// constants prevent a division by zero on black pixels or with a zero knee.
std::string BloomFragmentSource() { return Versioned(kBloomFragment); }
// Under water, a ray that looks up ends at the surface: from 2 m below, with direction.y at 0.5,
// the path is 2 / 0.5 = 4 m. With clarity 1 that leaves about 2% of the red, 22% of the green and
// 38% of the blue, the rest being filled with the tint. The path is capped at 80 and kept from
// going negative when the eye is above the level. The edge filter leaves a pixel alone when its
// contrast is small: a range from 0.72 to 0.8 stays below the limit of 0.8 * 0.125 = 0.1.
std::string FinalFragmentSource() { return Versioned(kFinalFragment); }

// Makes a variant from the general text by putting define lines ahead of it, so both share one
// body. The flags replace just the branch conditions; values such as pixelSize, exposure and
// toneCurve are still read from uniforms and must be set for a variant too.
std::string FinalFragmentSource(const FinalVariant& variant) {
    // FINAL_FIXED switches off the whole block of default macros, so the lines below must define
    // all four names. A switch added to that block but not here would leave an unknown identifier
    // in each variant.
    std::string lines = "#define FINAL_FIXED\n";
    lines += DefineFlag("EDGE_FILTER", variant.edgeFilter);
    lines += DefineFlag("TONE_MAPPING", variant.toneMapping);
    // Written from ToneCurve rather than the raw operator, so that settings with the same Index
    // also produce the same text.
    lines += "#define TONE_OPERATOR " + std::to_string(variant.ToneCurve()) + "\n";
    lines += DefineFlag("UNDERWATER", variant.underwater);
    // The lines have to come after the version line, which GLSL wants first, and before the
    // #ifndef in the body that looks for FINAL_FIXED.
    return AfterFirstLine(FinalFragmentSource(), lines.c_str());
}

// Folds operators that draw alike into one number, so that -1 and 7 both give 3 and share a
// program.
int FinalVariant::ToneCurve() const {
    // Outsiders become 3 and not 0, although both use the neutral curve, because the shader's
    // shortcut below the knee tests for exactly 0. The general program does not take that shortcut
    // for an operator of 7 either.
    return toneOperator >= 0 && toneOperator <= 2 ? toneOperator : 3;
}

// Packs the switches into separate bits, so that two variants get the same index just when their
// define lines agree. A new switch needs the next bit, a larger kCount and its own define line.
int FinalVariant::Index() const {
    // The curve takes two bits, worth 4 and 8, which works because ToneCurve stays within 0 to 3;
    // a raw operator of 4 would shift to 16 and be read as the underwater flag. Edge filter, tone
    // mapping and operator 2 give 1 + 2 + 8 = 11, and 27 under water. The largest index is 1 + 2 +
    // 12 + 16 = 31. The operator counts even with tone mapping off, as its define line is still
    // written.
    return (edgeFilter ? 1 : 0) | (toneMapping ? 2 : 0) | (ToneCurve() << 2) |
           (underwater ? 16 : 0);
}
std::string OcclusionBoxVertexSource() { return Versioned(kOcclusionBoxVertex); }
std::string WhiteFragmentSource() { return Versioned(kWhiteFragment); }

}  // namespace quorin::core
