/*
 * Supplies GLSL source as C string literals, one per topic, and joins a version line to a finished
 * body. The functions share no state: the blocks come back as pointers to static text, which
 * callers must not free, while Versioned returns a new string. In GLSL, the blocks here do not
 * call one another; a program passes results between them as arguments, as with the irradiance
 * handed to SurfaceDirect. The surface and rain blocks use screen derivatives and so compile only
 * in fragment programs. A block inserted twice into one program would define its functions twice
 * and fail to compile.
 */
#include "core/render/shader_blocks.h"

namespace quorin::core {

// The body must be a non-null, zero-terminated string without a version line of its own, because
// GLSL accepts that directive only ahead of all other code. For the body "void main(){}" the
// result is "#version 330", a line feed, then "void main(){}".
std::string Versioned(const char* body) {
    // Built from two pieces so that no bare body ever reads as a whole program.
    std::string text("#version");
    // The line feed ends the directive; without it the body's first line would run into the
    // version line and the program would not compile.
    text += " 330\n";
    // The body is copied, so the result stays valid whatever happens to the pointer afterwards.
    text += body;
    return text;
}

// Sky light is a nine-term polynomial in the normal with bare products such as n.x * n.y, so
// whoever fills skySH must already have multiplied in the basis constants. Reflections come from
// an octahedral map: straight up lands at its centre (0.5, 0.5), straight down at the corner (1,
// 1). Roughness times 5 picks the mip level, so 0.4 reads level 2. A zero direction would divide
// by zero in OctahedralUv.
const char* LightingBlock() {
    // HazeSky turns elevation into a fractional row: 5 degrees gives 1 + 3/6 = 1.5, halfway
    // between rows 1 and 2. Capping e0 at 2 keeps the upper row at 3 and the last index at 63; the
    // modulo covers an azimuth that rounds up to a full turn. In ApplyAtmosphere, k is the mean of
    // the falling density along the ray, 0.63 for a climb of one hazeHeight.y. Near-level rays
    // take the series 1 - 0.5 * dy, since the exact form becomes 0/0 there. hazeHeight.y must not
    // be zero.
    return R"GLSL(// Lighting: classic or physical light, sky irradiance, sky reflection, air.
uniform int lightingModel;
uniform vec3 sunIrradiance;
uniform vec3 skySH[9];
uniform vec3 hazeSky[64];
uniform vec4 hazeSettings;
uniform vec4 hazeFixed;
uniform vec2 hazeHeight;
uniform sampler2D envSpecular;
uniform float envSpecularReady;

// The upper hemisphere fills the central diamond, the lower one folds into the corners.
vec2 OctahedralUv(vec3 d) {
    float s = abs(d.x) + abs(d.y) + abs(d.z);
    vec2 p = vec2(d.x / s, d.z / s);
    if (d.y < 0.0) {
        float sx = d.x >= 0.0 ? 1.0 : -1.0;
        float sz = d.z >= 0.0 ? 1.0 : -1.0;
        p = vec2((1.0 - abs(d.z / s)) * sx, (1.0 - abs(d.x / s)) * sz);
    }
    return 0.5 * p + 0.5;
}

vec3 EnvSpecular(vec3 r, float rough) {
    return textureLod(envSpecular, OctahedralUv(r), rough * 5.0).rgb;
}

// E(n)/pi times the ambient factor.
vec3 SkyIrradiance(vec3 n) {
    return skySH[0] + skySH[1] * n.y + skySH[2] * n.z + skySH[3] * n.x + skySH[4] * (n.x * n.y) +
           skySH[5] * (n.y * n.z) + skySH[6] * (3.0 * n.z * n.z - 1.0) + skySH[7] * (n.x * n.z) +
           skySH[8] * (n.x * n.x - n.y * n.y);
}

// The horizon table: 16 azimuths by the elevations -2, 2, 8 and 20 degrees.
vec3 HazeSky(vec3 d) {
    float a = atan(d.z, d.x) / 6.28318531;
    if (a < 0.0) a += 1.0;
    float fa = 16.0 * a;
    int a0 = int(mod(floor(fa), 16.0));
    float ta = fa - floor(fa);
    int a1 = (a0 + 1) % 16;
    float e = degrees(asin(clamp(d.y, -1.0, 1.0)));
    float fe;
    if (e < 2.0) {
        fe = clamp((e + 2.0) * 0.25, 0.0, 1.0);
    } else if (e < 8.0) {
        fe = 1.0 + (e - 2.0) / 6.0;
    } else {
        fe = 2.0 + clamp((e - 8.0) / 12.0, 0.0, 1.0);
    }
    int e0 = int(min(floor(fe), 2.0));
    float te = fe - float(e0);
    int e1 = e0 + 1;
    vec3 low = mix(hazeSky[e0 * 16 + a0], hazeSky[e0 * 16 + a1], ta);
    vec3 high = mix(hazeSky[e1 * 16 + a0], hazeSky[e1 * 16 + a1], ta);
    return mix(low, high, te);
}

vec3 HazeInscatter(vec3 d, vec3 sun) {
    // Looking down, the air is that of the horizon.
    vec3 air = hazeFixed.w > 0.5 ? hazeFixed.rgb : HazeSky(vec3(d.x, max(d.y, 0.01), d.z));
    float mu = dot(d, sun);
    float g = 0.6;
    float phase = (1.0 - g * g) / (12.566371 * pow(max(1.0 + g * g - 2.0 * g * mu, 1e-4), 1.5));
    return air + sunIrradiance * phase * hazeSettings.z * 0.25 * smoothstep(-0.05, 0.05, sun.y);
}

// Linear colour c of point p seen from eye through an exponential layer of air.
vec3 ApplyAtmosphere(vec3 c, vec3 p, vec3 eye, vec3 sun) {
    if (hazeSettings.w < 0.5) return c;
    vec3 ray = p - eye;
    float d = length(ray);
    vec3 dir = ray / max(d, 1e-4);
    float h0 = (eye.y - hazeHeight.x) / hazeHeight.y;
    float dy = ray.y / hazeHeight.y;
    float k = abs(dy) > 0.001 ? (1.0 - exp(-dy)) / dy : 1.0 - 0.5 * dy;
    float tau = hazeSettings.x * exp(-h0) * d * k;
    // Blueness weighs less on red.
    vec3 T = exp(-tau * mix(vec3(1.0), vec3(0.62, 0.80, 1.0), hazeSettings.y));
    return c * T + HazeInscatter(dir, sun) * (1.0 - T);
}
)GLSL";
}

// The block picks a cascade and a place in the atlas and leaves sampling to the program. With one
// cascade or none, ShadowCascade answers 0 before it looks at the distance. When it returns -1,
// fade is still 1, so callers have to test the index before they use fade or index the cascade
// arrays. The values in cascadeSplit must increase strictly: the loop keeps the last split passed,
// and the width between two splits becomes a divisor.
const char* ShadowBlock() {
    // With splits 10 and 30, depth 29.5 falls in cascade 1, whose band is 2 deep and starts at 28.
    // The ratio is 1.5 / 2 = 0.75, so about three quarters of the pixels there already use cascade
    // 2, and the noise hides the seam. The last cascade has no successor and is kept from this
    // step; it ends through fade instead, which is 0.5 at 95 for a shadow distance of 100.
    // shadowTexel is measured in tile units, since the clamp happens before scaling by
    // cascadeRect.
    return R"GLSL(// Shadow cascades in one atlas.
uniform sampler2D shadowMap;
uniform float shadowEnabled;
uniform float shadowTexel;
uniform mat4 cascadeVP[4];
uniform vec4 cascadeRect[4];
uniform vec4 cascadeSplit;
uniform vec4 cascadeTexel;
uniform vec3 cascadeForward;
uniform int cascadeCount;
uniform float shadowDistance;

// Interleaved gradient noise.
float ShadowNoise(vec2 pixel) {
    return fract(52.9829189 * fract(dot(pixel, vec2(0.06711056, 0.00583715))));
}

// The cascade of p, -1 beyond the shadow distance; fade goes to 0 toward that distance.
int ShadowCascade(vec3 p, vec3 eye, vec2 pixel, out float fade) {
    fade = 1.0;
    if (cascadeCount <= 1) return 0;
    float depth = dot(p - eye, cascadeForward);
    if (depth >= shadowDistance) return -1;
    int c = 0;
    for (int i = 0; i < 3; ++i) {
        if (i < cascadeCount - 1 && depth > cascadeSplit[i]) c = i + 1;
    }
    float nearSplit = c == 0 ? 0.0 : cascadeSplit[c - 1];
    float farSplit = cascadeSplit[c];
    float band = 0.1 * (farSplit - nearSplit);
    // A dithered hand-over in the last tenth of each cascade.
    if (c < cascadeCount - 1 && (depth - (farSplit - band)) / band > ShadowNoise(pixel)) c += 1;
    fade = 1.0 - smoothstep(0.9 * shadowDistance, shadowDistance, depth);
    return c;
}

// Two texels inside the tile, so filtering never reads the next cascade.
vec2 ShadowAtlas(int c, vec2 local) {
    return cascadeRect[c].xy + clamp(local, 2.0 * shadowTexel, 1.0 - 2.0 * shadowTexel) *
                                   cascadeRect[c].zw;
}
)GLSL";
}

// SampleSurface runs first and gathers the material into a SurfaceSample; SurfaceDirect and
// SurfaceIndirect then light it, and their linear results can be added. Text placed ahead of this
// block must define MUL, which applies a matrix to a vector. The UV slots are 0 base colour, 1
// metal and roughness, 2 normal, 3 occlusion and 4 emission, and slot n owns rows 2n and 2n + 1 of
// surfaceTransform. Slots and sampler numbers differ: occlusion is slot 3 but texture4, emission
// slot 4 but texture5.
const char* SurfaceBlock() {
    // The derivatives are taken early because GLSL leaves them undefined inside branches that
    // differ between pixels. A missing tangent is rebuilt from them, and if the UVs are degenerate
    // the geometric normal stays. The roughness floor of 0.03 keeps a2 above zero; at zero, the
    // highlight's centre would be 0/0. The visibility term already includes the division by 4 *
    // NdotL * NdotV, so it must not be applied again. In the smoothed cutout, alpha 0.55 against
    // cutoff 0.5 with a width of 0.2 gives 0.05 / 0.2 + 0.5 = 0.75 coverage.
    return R"GLSL(// Imported glTF-style materials and the physically based light.
uniform sampler2D texture0;
uniform sampler2D texture1;
uniform sampler2D texture2;
uniform sampler2D texture3;
uniform sampler2D texture4;
uniform sampler2D texture5;
uniform int surfaceMaterial;
uniform vec4 surfaceBaseColor;
uniform vec4 surfaceFactors;
uniform vec3 surfaceEmissive;
uniform vec4 surfaceAlpha;
uniform vec4 surfaceFlags;
uniform int surfaceUvSet[5];
uniform vec3 surfaceTransform[10];

const float SurfacePi = 3.14159265;

vec2 SurfaceUv(int slot, vec2 uv0, vec2 uv1) {
    vec3 u = vec3(surfaceUvSet[slot] == 1 ? uv1 : uv0, 1.0);
    return vec2(dot(surfaceTransform[2 * slot], u), dot(surfaceTransform[2 * slot + 1], u));
}

// The sRGB curves, without a ceiling: the scene target stores colour above 1.
vec3 SurfaceDecode(vec3 c) {
    c = max(c, vec3(0.0));
    return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(vec3(0.04045), c));
}

vec3 SurfaceEncode(vec3 c) {
    c = max(c, vec3(0.0));
    return mix(12.92 * c, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), c));
}

struct SurfaceSample {
    vec4 color;  // linear base colour and alpha
    vec3 n;      // the normal the light uses, turned on the back of a double-sided surface
    float metallic;
    float roughness;
    float occlusion;
    vec3 emissive;  // linear
};

SurfaceSample SampleSurface(vec3 geometricNormal, vec4 vertexColor, vec2 uv0, vec2 uv1,
                            vec4 tangent, vec3 position) {
    SurfaceSample s;
    vec3 g = normalize(geometricNormal);
    vec4 base = texture(texture0, SurfaceUv(0, uv0, uv1));
    // Vertex colours arrive as sRGB bytes; colour textures are decoded by the GPU.
    s.color = vec4(base.rgb * SurfaceDecode(vertexColor.rgb) * surfaceBaseColor.rgb,
                   base.a * vertexColor.a * surfaceBaseColor.a);
    vec4 metalRough = texture(texture1, SurfaceUv(1, uv0, uv1));
    s.metallic = clamp(metalRough.b * surfaceFactors.x, 0.0, 1.0);
    s.roughness = clamp(metalRough.g * surfaceFactors.y, 0.03, 1.0);
    s.occlusion = mix(1.0, texture(texture4, SurfaceUv(3, uv0, uv1)).r, surfaceFactors.w);
    vec3 emissiveMap = vec3(1.0);
    if (surfaceFlags.y > 0.5) emissiveMap = texture(texture5, SurfaceUv(4, uv0, uv1)).rgb;
    s.emissive = surfaceEmissive * emissiveMap;
    // Derivatives before any branch.
    vec2 normalUv = SurfaceUv(2, uv0, uv1);
    vec2 uvX = dFdx(normalUv);
    vec2 uvY = dFdy(normalUv);
    vec3 posX = dFdx(position);
    vec3 posY = dFdy(position);
    vec3 n = g;
    if (surfaceFactors.z != 0.0) {
        // Two-channel maps store x and y; z is rebuilt.
        vec2 xy = texture(texture2, normalUv).xy * 2.0 - 1.0;
        vec3 mapped = vec3(xy * surfaceFactors.z, sqrt(max(0.0, 1.0 - dot(xy, xy))));
        if (dot(tangent.xyz, tangent.xyz) > 0.25) {
            vec3 t = normalize(tangent.xyz - g * dot(g, tangent.xyz));
            vec3 b = cross(g, t) * (tangent.w < 0.0 ? -1.0 : 1.0);
            n = normalize(MUL(mat3(t, b, g), mapped));
        } else {
            float det = uvX.x * uvY.y - uvX.y * uvY.x;
            if (abs(det) > 1e-8) {
                vec3 t2 = normalize((posX * uvY.y - posY * uvX.y) / det);
                t2 = normalize(t2 - g * dot(g, t2));
                // The bitangent points toward decreasing V, as imported tangents do.
                vec3 b2 = -normalize(cross(g, t2)) * sign(det);
                n = normalize(MUL(mat3(t2, b2, g), mapped));
            }
        }
    }
    if (surfaceAlpha.w > 0.5 && !gl_FrontFacing) n = -n;
    s.n = n;
    return s;
}

float SurfaceAlphaTest(float alpha) {
    if (surfaceAlpha.x < 0.5) return 1.0;
    if (surfaceAlpha.x < 1.5) {
        if (surfaceAlpha.z > 0.5) {
            return clamp((alpha - surfaceAlpha.y) / max(fwidth(alpha), 1e-4) + 0.5, 0.0, 1.0);
        }
        if (alpha < surfaceAlpha.y) discard;
        return 1.0;
    }
    return alpha;
}

// One directional light, linear.
vec3 SurfaceDirect(SurfaceSample s, vec3 view, vec3 light, vec3 irradiance) {
    vec3 h = normalize(light + view);
    float NdotL = max(dot(s.n, light), 0.0);
    float NdotV = max(dot(s.n, view), 1e-4);
    float NdotH = max(dot(s.n, h), 0.0);
    float VdotH = max(dot(view, h), 0.0);
    if (NdotL <= 0.0) return vec3(0.0);
    float a = s.roughness * s.roughness;
    float a2 = a * a;
    float lobe = NdotH * NdotH * (a2 - 1.0) + 1.0;
    float D = a2 / (SurfacePi * lobe * lobe);
    float visibility = 0.5 / (NdotL * sqrt(NdotV * NdotV * (1.0 - a2) + a2) +
                              NdotV * sqrt(NdotL * NdotL * (1.0 - a2) + a2));
    vec3 f0 = mix(vec3(0.04), s.color.rgb, s.metallic);
    vec3 F = f0 + (1.0 - f0) * pow(1.0 - VdotH, 5.0);
    vec3 diffuse = (1.0 - F) * (1.0 - s.metallic) * s.color.rgb / SurfacePi;
    return (diffuse + F * D * visibility) * irradiance * NdotL;
}

// Karis' analytic fit of the split-sum environment term.
vec3 SurfaceEnvironmentBrdf(vec3 f0, float roughness, float NdotV) {
    vec4 c0 = vec4(-1.0, -0.0275, -0.572, 0.022);
    vec4 c1 = vec4(1.0, 0.0425, 1.04, -0.04);
    vec4 r = roughness * c0 + c1;
    float a004 = min(r.x * r.x, exp2(-9.28 * NdotV)) * r.x + r.y;
    vec2 AB = vec2(-1.04, 1.04) * a004 + r.zw;
    return f0 * AB.x + AB.y;
}

// Occlusion darkens only the ambient light.
vec3 SurfaceIndirect(SurfaceSample s, vec3 view, vec3 diffuseLight, vec3 reflected) {
    vec3 f0 = mix(vec3(0.04), s.color.rgb, s.metallic);
    vec3 specular = SurfaceEnvironmentBrdf(f0, s.roughness, max(dot(s.n, view), 1e-4));
    vec3 diffuse = (1.0 - specular) * (1.0 - s.metallic) * s.color.rgb * diffuseLight;
    return (diffuse + specular * reflected) * s.occlusion;
}
)GLSL";
}

const char* WaterMapBlock() {
    // waterMapArea holds the lower corner and the size: with corner (-100, -100) and size 200,
    // point (0, 50) reads uv (0.5, 0.75). The explicit level 0 needs no derivatives, so the lookup
    // also works in vertex programs and inside branches.
    return R"GLSL(// Water map: level and body index over a point; level -1000 means no water.
uniform sampler2D waterMap;
uniform vec4 waterMapArea;
uniform vec2 waterOutside;
uniform float waterMapReady;

vec2 waterAt(vec2 p) {
    if (waterMapReady < 0.5) return vec2(-1000.0, 0.0);
    if (waterMapReady > 1.5) return waterOutside;
    vec2 uv = (p - waterMapArea.xy) / waterMapArea.zw;
    if (uv.x < 0.0 || uv.x > 1.0 || uv.y < 0.0 || uv.y > 1.0) return waterOutside;
    return textureLod(waterMap, uv, 0.0).rg;
}
)GLSL";
}

// rainSurfaceArea holds the capture's centre, its half width and the height from which the stored
// depth counts down. The second axis is flipped: centred on zero with half width 50, point (25,
// 25) reads uv (0.75, 0.25). Exposure falls to 0 over the outer 12 percent of the capture, so
// places beyond it count as sheltered. A surface less than 0.06 above the point does not shelter
// it, which stops ground from shading itself; at 0.14 exposure is half, and from 0.22 it is none.
const char* RainBlock() {
    // A cell is 1 / 1.7 = 0.59 wide and holds at most one drop per cycle; a new cycle changes the
    // key and so the drop's position. With amount 0.3, about three cells in ten get a drop. A ring
    // grows to 0.025 + 0.62 / 1.35 = 0.48, less than one cell, which is why the 3 by 3
    // neighbourhood is enough; faster or longer-lived rings would be cut at cell borders. The age
    // terms bring a ring in from zero and leave it almost flat before its cycle restarts.
    return R"GLSL(// Rain: the roof capture keeps sheltered places dry; rings on standing water.
uniform sampler2D rainSurfaceMap;
uniform vec4 rainSurfaceArea;
uniform float rainSurfaceRange;
uniform float rainAmount;
uniform float rainWetness;
uniform float rainPuddles;

float rainHash(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }

vec2 rainUV(vec2 p) {
    return (p - rainSurfaceArea.xy) * vec2(1.0, -1.0) / (2.0 * rainSurfaceArea.z) + 0.5;
}

// Height of the highest surface above p.
float rainHeight(vec2 p) {
    return rainSurfaceArea.w -
           textureLod(rainSurfaceMap, clamp(rainUV(p), 0.0, 1.0), 0.0).r * rainSurfaceRange;
}

float rainExposure(vec3 p) {
    vec2 uv = rainUV(p.xz);
    float edge = min(min(uv.x, 1.0 - uv.x), min(uv.y, 1.0 - uv.y));
    return smoothstep(0.0, 0.12, edge) * (1.0 - smoothstep(0.06, 0.22, rainHeight(p.xz) - p.y));
}

// Slope (dh/dx, dh/dz) of the rings that drops leave on standing water.
vec2 rainRippleSlope(vec2 p, float time, float amount) {
    float detail = 1.0 - smoothstep(0.025, 0.14, length(fwidth(p)));
    if (amount < 0.001 || detail < 0.001) return vec2(0.0);
    vec2 q = 1.7 * p;
    vec2 base = floor(q);
    vec2 slope = vec2(0.0);
    for (int z = -1; z <= 1; ++z) {
        for (int x = -1; x <= 1; ++x) {
            vec2 cell = base + vec2(float(x), float(z));
            float seed = rainHash(cell + 3.7);
            float clock = 1.35 * time + 7.0 * seed;
            float cycle = floor(clock);
            float age = fract(clock) / 1.35;
            vec2 key = cell + cycle * vec2(17.3, 9.1);
            if (rainHash(key + 8.3) > amount) continue;
            vec2 centre = (cell + vec2(rainHash(key + 1.1), rainHash(key + 2.9))) / 1.7;
            vec2 delta = p - centre;
            float r = length(delta);
            float front = r - 0.025 - 0.62 * age;
            float pulse = cos(90.0 * front) * exp(-48.0 * abs(front) - 5.5 * age) *
                          smoothstep(0.0, 0.035, age);
            slope += delta / max(r, 0.001) * pulse * 0.042;
        }
    }
    return slope * detail;
}
)GLSL";
}

// Both lookups give zero when the map is not ready or the point lies outside it, so callers can
// add the result without a test. The outer 2 percent fades to zero, which avoids a step where the
// simulated area ends.
const char* FluidBlock() {
    // fluidSlope takes central differences of the height in the red channel and divides by the
    // world distance between the two samples. For 256 texels across 64 units that distance is 0.5,
    // so a height difference of 0.01 is a slope of 0.02. Its early tests and edge fade repeat
    // those of fluidAt and must change with them, or normals and heights would disagree at the
    // border.
    return R"GLSL(// Fluid map: ripple height, current deviation and foam around the camera.
uniform sampler2D fluidMap;
uniform vec4 fluidArea;
uniform float fluidReady;

vec4 fluidAt(vec2 p) {
    if (fluidReady < 0.5) return vec4(0.0);
    vec2 uv = (p - fluidArea.xy) / fluidArea.zw;
    if (uv.x < 0.0 || uv.x > 1.0 || uv.y < 0.0 || uv.y > 1.0) return vec4(0.0);
    float edge = min(min(uv.x, 1.0 - uv.x), min(uv.y, 1.0 - uv.y));
    return textureLod(fluidMap, uv, 0.0) * smoothstep(0.0, 0.02, edge);
}

vec2 fluidSlope(vec2 p) {
    if (fluidReady < 0.5) return vec2(0.0);
    vec2 uv = (p - fluidArea.xy) / fluidArea.zw;
    if (uv.x < 0.0 || uv.x > 1.0 || uv.y < 0.0 || uv.y > 1.0) return vec2(0.0);
    float edge = min(min(uv.x, 1.0 - uv.x), min(uv.y, 1.0 - uv.y));
    vec2 texel = 1.0 / vec2(textureSize(fluidMap, 0));
    float east = textureLod(fluidMap, uv + vec2(texel.x, 0.0), 0.0).r;
    float west = textureLod(fluidMap, uv - vec2(texel.x, 0.0), 0.0).r;
    float north = textureLod(fluidMap, uv + vec2(0.0, texel.y), 0.0).r;
    float south = textureLod(fluidMap, uv - vec2(0.0, texel.y), 0.0).r;
    return vec2(east - west, north - south) / (2.0 * fluidArea.zw * texel) *
           smoothstep(0.0, 0.02, edge);
}
)GLSL";
}

}  // namespace quorin::core
