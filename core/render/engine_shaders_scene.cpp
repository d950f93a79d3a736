// Assembly of the engine's programs, the scene and terrain fragment program
// and the material preview fragment program.
#include <string>

#include "core/render/engine_shaders.h"
#include "core/render/shader_blocks.h"

namespace quorin::core {

namespace {

// The text must already carry its version line, because the sea's declarations go in directly
// below it. Whatever earlier calls inserted moves down, so code in those pieces can use the sea
// block's names, while the sea block cannot count on theirs.
std::string WithSea(std::string text) { return AfterFirstLine(std::move(text), SeaBlock()); }

// One body for everything solid. With TERRAIN_PASS it is the ground (four
// blended layers, wet shore, swash on the sand, puddles); without, objects,
// plants and characters. Each program compiles only its half, so the objects'
// program keeps the ground's four data units free. The result is
// display-encoded colour that may exceed 1.
const char* kSceneFragment = R"GLSL(in vec3 worldPos;
in vec3 normal;
in vec4 color;
in vec2 texCoord;
in vec2 texCoord1;
in vec4 tangent;
flat in vec3 instanceTint;
out vec4 finalColor;
#ifdef TERRAIN_PASS
uniform sampler2D data0;
uniform sampler2D data1;
uniform sampler2D data2;
uniform sampler2D data3;
uniform vec3 layerColor[4];
uniform float layerScale[4];
uniform vec4 customTextures;
#endif
uniform float reflectionClip;
uniform float plantDistance;
uniform float waterLevel;
uniform vec4 bodySettings[16];
uniform int bodyStyle[16];
uniform vec4 colDiffuse;
uniform vec4 materialParams;
uniform vec3 viewPos;
uniform float nightAmount;
uniform float duskAmount;
uniform float fogDensity;
uniform float fogHeight;
uniform float viewDistance;
uniform vec3 sunDir;
uniform float sunStrength;
uniform vec3 sunColor;
uniform float ambientLight;
uniform sampler2D causticsMap;
uniform sampler2D rainSkyMap;
uniform vec4 rainSkySettings;
uniform float clockTime;
uniform int shadingView;
uniform int shoreChannel;

// The switches that hold for a whole draw follow the uniforms unless a
// variant's define lines fix them (SCENE_FIXED), so that a rasteriser that
// runs both sides of every branch under a mask runs only the side the draw
// takes.
#ifndef SCENE_FIXED
#define CUSTOM_LAYER_0 (customTextures.x > 0.5)
#define CUSTOM_LAYER_1 (customTextures.y > 0.5)
#define CUSTOM_LAYER_2 (customTextures.z > 0.5)
#define CUSTOM_LAYER_3 (customTextures.w > 0.5)
#define SEA_SHORE (seaSlot >= 0)
#define RAIN_WETS (max(rainWetness, rainPuddles) > 0.001)
#define PHYSICAL_LIGHT (lightingModel == 1)
#define HAZE (hazeSettings.w > 0.5)
#define SUN_SHADOWS (shadowEnabled > 0.5)
#define SHADING_VIEW shadingView
#define IMPORTED_SURFACE (surfaceMaterial == 1)
#define REFLECTION_CLIP (reflectionClip > 0.5)
#define CAUSTIC_FRAMES true
#define CAUSTIC_LINES true
#endif

// Keeps its quality far from the origin, unlike a sine hash.
float hash(vec2 p) {
    vec3 q = fract(vec3(p.x, p.y, p.x) * vec3(0.1031, 0.1030, 0.0973));
    q += dot(q, q.yzx + 33.33);
    return fract((q.x + q.y) * q.z);
}

// Value noise stretched back to the full range.
float noise(vec2 p) {
    vec2 i = floor(p);
    vec2 f = fract(p);
    vec2 u = f * f * (3.0 - 2.0 * f);
    float v = mix(mix(hash(i), hash(i + vec2(1.0, 0.0)), u.x),
                  mix(hash(i + vec2(0.0, 1.0)), hash(i + vec2(1.0, 1.0)), u.x), u.y);
    return clamp((v - 0.5) * 1.346 + 0.5, 0.0, 1.0);
}

vec3 Hemisphere(vec3 d) {
    float t = 0.5 * d.y + 0.5;
    return mix(mix(vec3(0.28, 0.34, 0.29), vec3(0.53, 0.61, 0.58), t),
               mix(vec3(0.06, 0.08, 0.14), vec3(0.18, 0.23, 0.34), t), nightAmount) *
           mix(0.6, 1.0, min(sunStrength, 1.0)) * ambientLight;
}

vec2 PanoramaUv(vec3 r) {
    return vec2((atan(r.z, r.x) + rainSkySettings.z) / 6.28318531 + 0.5,
                0.5 - asin(clamp(r.y, -1.0, 1.0)) / 3.14159265);
}

vec3 SkyAlong(vec3 r, float lod) {
    vec3 sky;
    if (rainSkySettings.x > 0.5) {
        vec3 value = textureLod(rainSkyMap, PanoramaUv(r), lod).rgb;
        sky = rainSkySettings.y > 0.5 ? pow(1.0 - exp(-value * rainSkySettings.w), vec3(1.0 / 2.2))
                                      : value * rainSkySettings.w;
    } else {
        sky = mix(vec3(0.66, 0.76, 0.73), vec3(0.40, 0.61, 0.68), smoothstep(0.0, 0.8, r.y));
    }
    return sky * mix(vec3(1.0), vec3(0.11, 0.16, 0.27), nightAmount) *
           mix(0.65, 1.0, min(sunStrength, 1.0));
}

vec3 ClassicFog(vec3 lit, float dist) {
    float fog = 0.0;
    if (fogDensity > 0.0) {
        float density =
            fogDensity * exp(-max((worldPos.y + viewPos.y) / 2.0, 0.0) / max(fogHeight, 1e-4));
        fog = max(1.0 - exp(-(dist * density) * (dist * density)),
                  smoothstep(0.65 * viewDistance, 0.95 * viewDistance, dist));
    }
    return mix(lit, mix(vec3(0.66, 0.76, 0.73), vec3(0.035, 0.055, 0.10), nightAmount), fog);
}

#ifdef TERRAIN_PASS
vec3 TriColor(vec4 x, vec4 y, vec4 z, vec3 proj) {
    return x.rgb * proj.x + y.rgb * proj.y + z.rgb * proj.z;
}

// Each projection's red and green tilt the normal along that projection's two world axes.
vec3 TriTilt(vec4 x, vec4 y, vec4 z, vec3 proj) {
    vec2 tx = x.rg * 2.0 - 1.0;
    vec2 ty = y.rg * 2.0 - 1.0;
    vec2 tz = z.rg * 2.0 - 1.0;
    return vec3(0.0, tx.x, tx.y) * proj.x + vec3(ty.x, 0.0, ty.y) * proj.y +
           vec3(tz.x, tz.y, 0.0) * proj.z;
}

vec2 TriRoughAo(vec4 x, vec4 y, vec4 z, vec3 proj) {
    return x.ba * proj.x + y.ba * proj.y + z.ba * proj.z;
}
#endif

void main() {
    // Screen derivatives before any branch.
    vec3 posX = dFdx(worldPos);
    vec3 posY = dFdy(worldPos);
    vec2 uvX = dFdx(texCoord);
    vec2 uvY = dFdy(texCoord);
    vec2 groundX = dFdx(worldPos.xz);
    vec2 groundY = dFdy(worldPos.xz);
    float laceFootprint = length(fwidth(worldPos.xz));

    // Only a program that may discard loses the early depth test, which
    // spares a hidden pixel its shading: the ground's variants of the main
    // view hold no discard at all.
    if (REFLECTION_CLIP && worldPos.y < waterLevel + 0.015) discard;
    vec2 water = waterAt(worldPos.xz);
    float level = water.x;
    int body = clamp(int(floor(water.y + 0.5)), 0, 15);

#ifndef TERRAIN_PASS
    // Plants dissolve through a screen door: no sorting, no extra pass. The
    // ground is drawn before the plants set their distance and after they
    // clear it.
    if (plantDistance > 0.0) {
        float fade = smoothstep(0.75 * plantDistance, plantDistance, length(viewPos - worldPos));
        float door = fract(52.9829189 * fract(dot(floor(gl_FragCoord.xy), vec2(0.06711056, 0.00583715))));
        if (fade > door) discard;
    }
#endif

    vec4 surface = texture(texture0, texCoord) * color * colDiffuse;
    surface.rgb *= instanceTint;
    vec3 n = normalize(normal);
    float rough = 0.85;
    float ao = 1.0;
    float metallic = 0.0;
    bool plain = materialParams.b >= 0.999;
    bool imported = false;
    SurfaceSample s;
    s.color = vec4(0.0);
    s.n = n;
    s.metallic = 0.0;
    s.roughness = rough;
    s.occlusion = 1.0;
    s.emissive = vec3(0.0);

    float wet = 0.0;
    float film = 0.0;
    float swashFilm = 0.0;
    float swashLace = 0.0;
    vec2 swashCarry = vec2(0.0);

#ifndef TERRAIN_PASS
    imported = IMPORTED_SURFACE;
    if (!plain && !imported) {
        vec4 metalRough = texture(texture1, texCoord);
        metallic = clamp(metalRough.b * materialParams.r, 0.0, 1.0);
        rough = clamp(metalRough.g * materialParams.g, 0.025, 1.0);
        ao = mix(1.0, texture(texture4, texCoord).r, materialParams.a);
        float det = uvX.x * uvY.y - uvX.y * uvY.x;
        if (materialParams.b > 0.0 && abs(det) > 1e-8) {
            vec3 t = (posX * uvY.y - posY * uvX.y) / det;
            t = normalize(t - n * dot(n, t));
            vec3 b = normalize(cross(n, t)) * sign(det);
            vec3 mapped = texture(texture2, texCoord).xyz * 2.0 - 1.0;
            mapped.xy *= 2.0 * materialParams.b;
            n = normalize(MUL(mat3(t, b, n), mapped));
        }
    }
    if (imported) {
        s = SampleSurface(normal, color, texCoord, texCoord1, tangent, worldPos);
        // The instance tint is linear, so it applies in linear light.
        s.color.rgb *= instanceTint;
        float alpha = SurfaceAlphaTest(s.color.a);
        surface = vec4(SurfaceEncode(s.color.rgb), alpha);
        n = s.n;
        metallic = s.metallic;
        rough = s.roughness;
        ao = s.occlusion;
    }
#else
    vec3 p0 = worldPos / layerScale[0];
    vec3 p1 = worldPos / layerScale[1];
    vec3 p2 = worldPos / layerScale[2];
    vec3 p3 = worldPos / layerScale[3];
    vec3 an = abs(n);
    vec3 w4 = an * an * an * an;
    vec3 proj = w4 / max(w4.x + w4.y + w4.z, 0.001);
    // Grain and variation follow the first layer's scale.
    float footprint = length(fwidth(p0.xz));
    float broad = noise(0.32 * p0.xz);
    float grain = mix(noise(35.0 * p0.xz), 0.5, smoothstep(0.008, 0.06, footprint));
    float detail = mix(noise(7.0 * p0.xz), 0.5, smoothstep(0.05, 0.22, footprint));
    float tone = mix(0.72, 1.18, detail) * (0.88 + 0.22 * grain);
    vec3 c0 = layerColor[0] * tone;
    vec3 c1 = layerColor[1] * tone;
    vec3 c2 = layerColor[2] * tone;
    vec3 c3 = layerColor[3] * tone;
    if (CUSTOM_LAYER_0) {
        c0 = TriColor(texture(texture0, p0.yz), texture(texture0, p0.xz), texture(texture0, p0.xy), proj);
    }
    if (CUSTOM_LAYER_1) {
        c1 = TriColor(texture(texture1, p1.yz), texture(texture1, p1.xz), texture(texture1, p1.xy), proj);
    }
    if (CUSTOM_LAYER_2) {
        c2 = TriColor(texture(texture2, p2.yz), texture(texture2, p2.xz), texture(texture2, p2.xy), proj);
    }
    if (CUSTOM_LAYER_3) {
        c3 = TriColor(texture(texture3, p3.yz), texture(texture3, p3.xz), texture(texture3, p3.xy), proj);
    }
    vec4 weights = max(color, vec4(0.0));
    float painted = clamp(weights.x + weights.y + weights.z + weights.w, 0.0, 1.0);
    weights /= max(painted, 0.001);
    surface = vec4((c0 * weights.x + c1 * weights.y + c2 * weights.z + c3 * weights.w) *
                       (0.88 + 0.2 * broad),
                   1.0);
    vec4 d0x = texture(data0, p0.yz);
    vec4 d0y = texture(data0, p0.xz);
    vec4 d0z = texture(data0, p0.xy);
    vec4 d1x = texture(data1, p1.yz);
    vec4 d1y = texture(data1, p1.xz);
    vec4 d1z = texture(data1, p1.xy);
    vec4 d2x = texture(data2, p2.yz);
    vec4 d2y = texture(data2, p2.xz);
    vec4 d2z = texture(data2, p2.xy);
    vec4 d3x = texture(data3, p3.yz);
    vec4 d3y = texture(data3, p3.xz);
    vec4 d3z = texture(data3, p3.xy);
    vec3 tilt = TriTilt(d0x, d0y, d0z, proj) * weights.x + TriTilt(d1x, d1y, d1z, proj) * weights.y +
                TriTilt(d2x, d2y, d2z, proj) * weights.z + TriTilt(d3x, d3y, d3z, proj) * weights.w;
    vec2 roughAo = TriRoughAo(d0x, d0y, d0z, proj) * weights.x +
                   TriRoughAo(d1x, d1y, d1z, proj) * weights.y +
                   TriRoughAo(d2x, d2y, d2z, proj) * weights.z +
                   TriRoughAo(d3x, d3y, d3z, proj) * weights.w;
    rough = roughAo.x;
    ao = roughAo.y;

    wet = 1.0 - smoothstep(level - 0.1, level + 0.32, worldPos.y);
    if (SEA_SHORE && body == seaSlot && level > -999.0) {
        float rise = worldPos.y - level;
        float bank = wet;
        vec4 texel = seaField(worldPos.xz);
        vec4 slopes = seaSlopes(worldPos.xz);
        // Below the line the sand is soaked and filmed whatever the wave does.
        wet = rise < 0.0 ? 1.0 : 0.0;
        film = wet;
        if (rise >= -0.25 && rise < 2.2 * seaSwell.x + 0.5) {
            float under = 1.0 - smoothstep(-0.25, 0.0, rise);
            SeaSwash swash = seaSwashFrom(texel, slopes, clockTime, rise);
            // Only sand whose nearest water is the open sea.
            float open = 1.0 - smoothstep(0.1, 0.6, -texel.w);
            float period = 6.28318531 / max(seaSwell.y, 1e-4);
            float reach = max(swash.full, 0.05);
            float ragged = max(reach, 0.35) * (0.85 + 0.35 * noise(0.9 * worldPos.xz));
            float soaked = max(max(1.0 - smoothstep(swash.front - 0.30 * reach - 0.02, swash.front + 0.03, rise),
                                   (1.0 - swash.covered) * exp(-swash.since / (2.5 * period)) * 0.85),
                               1.0 - smoothstep(0.0, 0.05 + 0.1 * reach, rise));
            float damp = 1.0 - smoothstep(0.0, ragged, rise);
            wet = mix(max(soaked, 0.8 * damp * damp) * open, 1.0, under);
            film = mix(mix(exp(-swash.since / (0.3 * period)), 1.0, swash.covered) * open, 1.0, under);
            swashFilm = swash.covered * open * (1.0 - under);
            // Lace of foam behind the front.
            float e = 0.04 * swash.reach + 0.02;
            float band = 0.30 * swash.reach + 0.03;
            float frontTerm = 1.0 - smoothstep(swash.front - e, swash.front + 0.5 * e, rise);
            float behind = 1.0 - smoothstep(0.0, band, swash.front - rise);
            float fresh = swash.cycle < 0.34 ? 1.0 : exp(-(swash.cycle - 0.34) * period / 1.6);
            float left = (1.0 - swash.covered) * exp(-swash.since / 1.2) *
                         (1.0 - smoothstep(0.85 * reach, reach, rise));
            swashLace = clamp(frontTerm * (0.25 + 0.75 * behind) * fresh + 0.35 * left, 0.0, 1.0) *
                        open * smoothstep(0.04, 0.15, swash.reach) * (1.0 - under);
            // The foam travels with the water.
            float beachSlope = max(length(slopes.zw), 0.02);
            swashCarry = slopes.zw / beachSlope * min(swash.front / beachSlope, 8.0) * 0.6;
        }
        // A closed lagoon's rim is wet only near the level.
        wet = max(wet, bank * seaCalm(texel));
    }
    surface.rgb *= 1.0 - 0.42 * wet;
    rough = mix(mix(rough, 0.35 * rough, wet), 0.32, 0.7 * film);
    float grit = (detail - 0.5) * 0.1;
    n = normalize(n + vec3(grit, 0.0, 0.6 * grit) + tilt);
    n = normalize(mix(n, normalize(normal), film));
    // Bare ground where the weights sum to less than one.
    surface = mix(vec4(0.56, 0.58, 0.60, 1.0), surface, painted);
    rough = mix(0.85, rough, painted);
    ao = mix(1.0, ao, painted);
    n = normalize(mix(normalize(normal), n, painted));
#endif

    float rainWet = 0.0;
    float puddle = 0.0;
    if (RAIN_WETS) {
        float exposed = rainExposure(worldPos);
        float up = normalize(normal).y;
        rainWet = max(rainWetness, rainPuddles) * exposed * smoothstep(0.15, 0.85, up) *
                  mix(0.55, 1.0, noise(0.7 * worldPos.xz));
        surface.rgb *= 1.0 - 0.23 * rainWet;
        rough = mix(rough, min(rough, 0.24), rainWet);
#ifdef TERRAIN_PASS
        if (rainPuddles > 0.02 && up > 0.985 && exposed > 0.01) {
            vec2 p = worldPos.xz;
            float drain = min(min(rainHeight(p + vec2(0.6, 0.0)), rainHeight(p - vec2(0.6, 0.0))),
                              min(rainHeight(p + vec2(0.0, 0.6)), rainHeight(p - vec2(0.0, 0.6))));
            float basin = clamp(5.0 * (drain - worldPos.y), -0.4, 0.2);
            float pocket = 0.72 * noise(0.73 * p) + 0.28 * noise(2.3 * p) + basin;
            float threshold = mix(0.88, 0.36, rainPuddles);
            puddle = smoothstep(threshold - 0.035, threshold + 0.035, pocket) *
                     smoothstep(0.985, 0.9995, up) * rainPuddles * exposed;
            vec2 ripple = rainRippleSlope(p, clockTime, rainAmount * exposed);
            n = normalize(mix(n, normalize(vec3(-ripple.x, 1.0, -ripple.y)), puddle));
            rough = mix(rough, 0.065, puddle);
            surface.rgb *= 1.0 - 0.24 * puddle;
        }
#endif
    }

#ifndef TERRAIN_PASS
    if (!imported && surface.a < 0.4) discard;
#endif

    if (SHADING_VIEW == 1) {
        finalColor = vec4(surface.rgb, 1.0);
        return;
    }
    if (SHADING_VIEW == 2) {
        finalColor = vec4(mix(surface.rgb, vec3(1.0), 0.45), 1.0);
        return;
    }
    if (SHADING_VIEW == 3) {
        finalColor = vec4(0.5 * n + 0.5, 1.0);
        return;
    }
    if (SHADING_VIEW == 6) {
        vec3 c = 0.06 + 0.10 * surface.rgb;
#ifdef TERRAIN_PASS
        if (SEA_SHORE) {
            vec4 texel = seaField(worldPos.xz);
            vec4 slopes = seaSlopes(worldPos.xz);
            float beach = length(slopes.zw);
            if (shoreChannel == 0) c = vec3(wet);
            else if (shoreChannel == 1) c = vec3(film);
            else if (shoreChannel == 2) c = vec3(swashLace);
            else if (shoreChannel == 3) c = vec3(seaRunUp(beach) * sqrt(seaExposure(texel)) * 0.5);
            else if (shoreChannel == 4) c = vec3(fract((texel.z - seaSwell.y * clockTime) / 6.28318531));
            else if (shoreChannel == 5) c = vec3(10.0 * beach);
            else if (shoreChannel == 6) {
                c = texel.w < 0.0 ? vec3(min(-texel.w, 1.0), 0.0, 0.0) : vec3(0.0, min(texel.w, 1.0), 0.0);
            } else {
                vec2 t = seaUV(worldPos.xz) * seaTexel.w;
                vec2 g = abs(fract(t - 0.5) - 0.5) / max(fwidth(t), vec2(1e-5));
                c = mix(vec3(0.1 + 0.5 * wet), vec3(1.0, 0.85, 0.0), 1.0 - min(min(g.x, g.y), 1.0));
            }
        }
#endif
        finalColor = vec4(c, 1.0);
        return;
    }
    if (SHADING_VIEW == 4) {
        surface.rgb = vec3(0.5);
        metallic = 0.0;
        s.metallic = 0.0;
        s.emissive = vec3(0.0);
    }

    float dist = length(worldPos - viewPos);
    if (imported && surfaceFlags.x > 0.5) {
        finalColor = vec4(ClassicFog(surface.rgb, dist), surface.a);
        return;
    }

    vec3 light = sunDir;
    float diffuse = max(dot(n, light), 0.0);

    float shade = 0.0;
    if (SUN_SHADOWS) {
        float fade;
        int cascade = ShadowCascade(worldPos, viewPos, gl_FragCoord.xy, fade);
        if (cascade >= 0) {
            vec3 planeNormal = normalize(normal);
            // One and a half texels off the surface along the geometric normal.
            vec4 lightPos = MUL(cascadeVP[cascade],
                                vec4(worldPos + planeNormal * cascadeTexel[cascade] * 1.5, 1.0));
            vec3 uv = lightPos.xyz / lightPos.w * 0.5 + 0.5;
            // The light is orthographic: the receiver's plane in shadow UV.
            mat3 M = 0.5 * mat3(cascadeVP[cascade]);
            vec3 du = MUL(M, posX);
            vec3 dv = MUL(M, posY);
            float det = du.x * dv.y - du.y * dv.x;
            vec2 depthGradient = vec2(0.0);
            if (abs(det) > 1e-12) {
                depthGradient = vec2(du.z * dv.y - dv.z * du.y, dv.z * du.x - du.z * dv.x) / det;
            }
            vec3 alongPlane = normalize(cross(planeNormal, abs(planeNormal.y) < 0.99 ? vec3(0.0, 1.0, 0.0)
                                                                                   : vec3(1.0, 0.0, 0.0)));
            vec3 nu = MUL(M, alongPlane);
            vec3 nv = MUL(M, cross(planeNormal, alongPlane));
            float planeDet = nu.x * nv.y - nu.y * nv.x;
            vec2 normalGradient = depthGradient;
            if (abs(planeDet) > 1e-12) {
                normalGradient = clamp(vec2(nu.z * nv.y - nv.z * nu.y, nv.z * nu.x - nu.z * nv.x) / planeDet,
                                       -8.0, 8.0);
            }
            if (uv.x > 0.005 && uv.x < 0.995 && uv.y > 0.005 && uv.y < 0.995 && uv.z > 0.0 && uv.z < 1.0) {
                float bias = 0.00002 + 0.1 * shadowTexel * (abs(depthGradient.x) + abs(depthGradient.y));
                vec2 pixel = uv.xy / shadowTexel - 0.5;
                vec2 base = floor(pixel);
                vec2 f = fract(pixel);
                float covered = 0.0;
                float total = 0.0;
                for (int y = -1; y <= 2; ++y) {
                    for (int x = -1; x <= 2; ++x) {
                        vec2 o = vec2(float(x), float(y));
                        vec2 tent = max(vec2(0.0), 1.5 - abs(o - f));
                        float weight = tent.x * tent.y;
                        vec2 tap = (base + o + 0.5) * shadowTexel;
                        vec2 delta = tap - uv.xy;
                        // Each tap takes the plane nearer the light.
                        float receiver = uv.z + min(dot(depthGradient, delta), dot(normalGradient, delta)) - bias;
                        if (receiver > textureLod(shadowMap, ShadowAtlas(cascade, tap), 0.0).r) covered += weight;
                        total += weight;
                    }
                }
                shade = covered * fade / max(total, 0.001);
            }
        }
    }

    vec3 ambient = Hemisphere(n) * ao;
    vec3 sunTint = mix(mix(vec3(0.61, 0.56, 0.43), vec3(0.14, 0.20, 0.34), nightAmount),
                       vec3(0.80, 0.44, 0.22), duskAmount * (1.0 - nightAmount)) *
                   sunStrength * sunColor;
    // A shadow leaves 13 % of the sun in the classic light.
    vec3 sun = sunTint * diffuse * (1.0 - 0.87 * shade);
    vec3 lit = surface.rgb * (ambient + sun) * (1.0 - metallic);
    vec3 ambientOnly = surface.rgb * ambient * (1.0 - metallic);
    vec3 view = normalize(viewPos - worldPos);

    if (imported && !PHYSICAL_LIGHT) {
        s.color.rgb = SurfaceDecode(surface.rgb);
        s.roughness = rough;
        s.n = n;
        vec3 r = reflect(-view, n);
        vec3 environment = mix(Hemisphere(r), SkyAlong(r, 6.0 * rough), smoothstep(-0.1, 0.15, r.y));
        vec3 indirect = SurfaceIndirect(s, view, SurfaceDecode(Hemisphere(n)), SurfaceDecode(environment));
        vec3 linear = SurfaceDirect(s, view, light, SurfaceDecode(sunTint) * 3.14159265 * (1.0 - 0.87 * shade)) +
                      indirect + s.emissive;
        lit = SurfaceEncode(linear);
        ambientOnly = SurfaceEncode(indirect);
    }

    if (PHYSICAL_LIGHT) {
        if (!imported) {
            s.metallic = metallic;
            s.occlusion = ao;
            s.emissive = vec3(0.0);
        }
        s.color = vec4(SurfaceDecode(surface.rgb), surface.a);
        s.n = n;
        s.roughness = rough;
        vec3 r = reflect(-view, n);
        vec3 environment = SkyIrradiance(r);
        if (envSpecularReady > 0.5) {
            environment = EnvSpecular(r, rough);
        } else if (rainSkySettings.x > 0.5) {
            vec3 value = textureLod(rainSkyMap, PanoramaUv(r), 6.0 * rough).rgb;
            vec3 pano = rainSkySettings.y > 0.5 ? value * rainSkySettings.w
                                                : SurfaceDecode(value) * rainSkySettings.w;
            // The sun's disc keeps its analytic brightness.
            pano = min(pano, vec3(16.0));
            environment = mix(environment, pano, smoothstep(-0.1, 0.15, r.y));
        }
        float horizon = clamp(1.0 + dot(r, normalize(normal)), 0.0, 1.0);
        environment *= horizon * horizon;
        vec3 indirect = SurfaceIndirect(s, view, SkyIrradiance(n), environment);
        // The shadow removes the whole sun here.
        vec3 linear = SurfaceDirect(s, view, light, sunIrradiance * (1.0 - shade)) + indirect + s.emissive;
        lit = SurfaceEncode(linear);
        ambientOnly = SurfaceEncode(indirect);
    }

    if (SHADING_VIEW == 5) {
        finalColor = vec4(ambientOnly, 1.0);
        return;
    }

    if ((CAUSTIC_FRAMES || CAUSTIC_LINES) && reflectionClip <= 0.5 && worldPos.y < level) {
        vec4 settings = bodySettings[body];
        int style = bodyStyle[body];
        float depth = level - worldPos.y;
        float clarity = settings.x;
        float waves = settings.y;
        float t = clockTime * settings.z;
        float facing = max(dot(normalize(normal), sunDir), 0.0);
        if (CAUSTIC_FRAMES && style == 3) {
            // Projected along the sun from the surface.
            vec2 q = (worldPos.xz + sunDir.xz * depth / max(sunDir.y, 0.26)) / 2.4;
            float frame = 9.0 * t;
            float f0 = mod(floor(frame), 16.0);
            float f1 = mod(f0 + 1.0, 16.0);
            vec2 cell = fract(q) * 0.2461 + 0.00195;
            vec2 gx = groundX * 0.25 / 2.4;
            vec2 gy = groundY * 0.25 / 2.4;
            vec2 at0 = vec2(mod(f0, 4.0), floor(f0 / 4.0)) * 0.25 + cell;
            vec2 at1 = vec2(mod(f1, 4.0), floor(f1 / 4.0)) * 0.25 + cell;
            float caustic = mix(textureGrad(causticsMap, at0, gx, gy).r,
                                textureGrad(causticsMap, at1, gx, gy).r, fract(frame));
            float texels = max(length(groundX), length(groundY)) / 2.4 * 256.0;
            float strength = 1.25 * exp(-0.35 * depth / max(clarity, 0.05)) * smoothstep(0.03, 0.35, depth) *
                             (1.0 - smoothstep(2.0, 8.0, texels)) * facing * (1.0 - shade) *
                             (1.0 - nightAmount) * sunStrength * mix(0.55, 1.0, min(waves, 1.0));
            lit += surface.rgb * sunTint * caustic * strength;
        } else if (CAUSTIC_LINES && (style == 1 || style == 2)) {
            vec2 p = worldPos.xz + sunDir.xz * depth / max(sunDir.y, 0.26);
            p += vec2(sin(1.7 * p.y + 0.65 * t), sin(1.4 * p.x - 0.73 * t)) * 0.22;
            float a = sin(3.1 * p.x + 1.7 * p.y - 1.1 * t);
            float b = sin(2.7 * p.y - 1.9 * p.x + 0.95 * t);
            float ridge = abs(a + 0.65 * b);
            float width = style == 2 ? 0.16 : 0.08;
            float focus = 1.0 - smoothstep(width, width + max(fwidth(ridge), 0.015), ridge);
            float strength = exp(-depth / max(clarity, 0.01)) * smoothstep(0.0, 0.18, depth) * facing *
                             (1.0 - shade) * (1.0 - nightAmount) * sunStrength * min(waves, 1.0) *
                             (style == 2 ? 0.27 : 0.20);
            lit += surface.rgb * vec3(0.72, 0.95, 0.82) * focus * strength;
        }
    }

    bool classic = !imported && !PHYSICAL_LIGHT;
    if (classic) {
        float gloss = 1.0 - rough;
        float spec = pow(max(dot(n, normalize(light + view)), 0.0), mix(4.0, 64.0, gloss * gloss)) *
                     gloss * gloss * 0.45;
        vec3 specColor = plain ? vec3(1.0) : mix(vec3(0.04), surface.rgb, metallic);
        lit += sunTint * specColor * spec * diffuse * (1.0 - 0.87 * shade);
    }

    if (swashFilm + swashLace > 0.001) {
        vec3 gn = normalize(normal);
        float fresnel = 0.0204 + 0.9796 * pow(1.0 - max(dot(gn, view), 0.0), 5.0);
        float glint = pow(max(dot(gn, normalize(light + view)), 0.0), 40.0) * (1.0 - 0.87 * shade);
        lit += sunTint * glint * swashFilm * 0.12 * (1.0 - 0.5 * fresnel);
        if (swashLace > 0.002) {
            vec2 at = (worldPos.xz + swashCarry) / 3.2;
            float mask = 0.8 * textureGrad(causticsMap, at, groundX / 3.2, groundY / 3.2).a +
                         0.2 * mix(noise(1.7 * worldPos.xz + vec2(0.21, -0.17) * clockTime), 0.5,
                                   smoothstep(0.2, 0.8, laceFootprint));
            float lace = smoothstep(1.0 - swashLace, 1.18 - swashLace, mask);
            float foam = mix(lace, 0.35 * swashLace * swashLace,
                             smoothstep(1.5, 6.0, laceFootprint / 3.2 * 1024.0)) * 0.75;
            vec3 foamLit = mix(vec3(0.85), vec3(0.17, 0.23, 0.31), nightAmount) *
                           (Hemisphere(gn) + sunTint * max(dot(gn, light), 0.0) * (1.0 - 0.87 * shade));
            lit = mix(lit, foamLit, foam);
        }
    }

    if (rainWet > 0.0 || puddle > 0.0) {
        float fresnel = 0.0204 + 0.9796 * pow(1.0 - max(dot(n, view), 0.0), 5.0);
        lit += mix(vec3(0.21, 0.26, 0.28), vec3(0.025, 0.040, 0.065), nightAmount) * fresnel * rainWet;
        lit = mix(lit, SkyAlong(reflect(-view, n), 1.0), puddle * (0.10 + 0.85 * fresnel));
    }

    if (classic) {
        float rim = pow(1.0 - max(dot(n, view), 0.0), 4.0);
        lit += vec3(0.065, 0.07, 0.035) * rim * diffuse;
    }

    if (HAZE) {
        vec3 dir = (worldPos - viewPos) / max(dist, 1e-4);
        lit = SurfaceEncode(mix(ApplyAtmosphere(SurfaceDecode(lit), worldPos, viewPos, sunDir),
                                HazeInscatter(dir, sunDir),
                                smoothstep(0.65 * viewDistance, 0.95 * viewDistance, dist)));
    } else {
        lit = ClassicFog(lit, dist);
    }
    finalColor = vec4(lit, surface.a);
}
)GLSL";

// Imported materials under a fixed studio light.
const char* kPreviewFragment = R"GLSL(in vec3 worldPos;
in vec3 normal;
in vec4 color;
in vec2 texCoord;
in vec2 texCoord1;
in vec4 tangent;
uniform vec3 viewPos;
out vec4 finalColor;

void main() {
    SurfaceSample s = SampleSurface(normal, color, texCoord, texCoord1, tangent, worldPos);
    float alpha = SurfaceAlphaTest(s.color.a);
    vec3 lit = s.color.rgb;
    if (surfaceFlags.x < 0.5) {
        vec3 view = normalize(viewPos - worldPos);
        vec3 sky = vec3(0.55, 0.62, 0.72);
        vec3 ground = vec3(0.20, 0.19, 0.17);
        vec3 reflected = reflect(-view, s.n);
        lit = SurfaceDirect(s, view, normalize(vec3(0.45, 0.8, 0.4)), vec3(2.8)) +
              SurfaceIndirect(s, view, mix(ground, sky, 0.5 * s.n.y + 0.5),
                              mix(ground, 1.3 * sky, smoothstep(-0.25, 0.35, reflected.y))) +
              s.emissive;
    }
    // A soft shoulder: no channel passes 1.
    float peak = max(lit.r, max(lit.g, lit.b));
    if (peak > 0.9) {
        float over = peak - 0.9;
        lit *= (0.9 + over / (1.0 + over / 0.1)) / peak;
    }
    finalColor = vec4(SurfaceEncode(lit), alpha);
}
)GLSL";

// The define lines of the switches the ground's and plants' variants share,
// in the normal shading view.
std::string LightingSwitchLines(bool rain, bool physicalLight, bool haze, bool sunShadows,
                                bool causticFrames, bool causticLines) {
    // The six switches arrive as neighbouring bool parameters, so the compiler cannot catch a
    // swapped pair; both callers pass them in the declared order. RAIN_WETS may be true on a dry
    // draw: with both rain uniforms at zero the block works out a wetness of 0 and changes
    // nothing. False on a wet draw loses the darkening, the lower roughness and the puddles.
    std::string lines = DefineFlag("RAIN_WETS", rain);
    // Covers bodies of style 3, whose pattern is read from the sixteen frames in causticsMap. The
    // style is still tested per fragment, so true over other water costs time but adds no light,
    // whereas false over a style 3 body drops its pattern; the line branch does not step in for
    // it.
    lines += DefineFlag("CAUSTIC_FRAMES", causticFrames);
    // Covers styles 1 and 2, whose lines are computed from sines. With this and CAUSTIC_FRAMES
    // both false the condition around the caustic code is constant false and the whole block can
    // fall away. The ground's foam lace still samples causticsMap, so the texture stays needed
    // there.
    lines += DefineFlag("CAUSTIC_LINES", causticLines);
    // Neither value is a harmless default, since the two sides give different pictures. True
    // replaces the lit colour with SurfaceDirect plus SurfaceIndirect; false keeps the simple
    // diffuse sum and later adds the gloss highlight and the rim. The flag has to agree with the
    // lighting model the frame is drawn in, or the ground and plants will not match the objects.
    lines += DefineFlag("PHYSICAL_LIGHT", physicalLight);
    // Picks one of two exclusive distance effects. True blends the atmosphere into HazeInscatter
    // between 65 % and 95 % of viewDistance: at 1000 the blend starts at 650, is half done at 800
    // and complete at 950. False calls ClassicFog, which uses the same band but does nothing at
    // all while fogDensity is 0.
    lines += DefineFlag("HAZE", haze);
    // False leaves shade at 0, so the sun arrives in full and the sixteen shadow taps per fragment
    // are never taken. True does not promise a shadow: shade also stays 0 where ShadowCascade
    // returns a negative cascade or the point falls outside the map's margins.
    lines += DefineFlag("SUN_SHADOWS", sunShadows);
    // The fragment compares SHADING_VIEW with 1 to 6, so 0 matches none of them and each
    // diagnostic branch is constant false. A program built with these lines therefore ignores the
    // shadingView uniform, and the diagnostic views have to be drawn with a program that leaves
    // SCENE_FIXED undefined.
    lines += "#define SHADING_VIEW 0\n";
    // Seven define lines, each closed by a newline, so a caller can append them to its own and
    // insert the sum as it stands.
    return lines;
}

}  // namespace

// GLSL wants the version directive ahead of everything but comments and white space, so nothing
// may simply be put in front of a finished shader. This places the piece right below the first
// line instead, which also means that repeated calls stack upwards. The piece has to be a
// terminated string and should end in a newline, otherwise its last line runs into the line that
// follows.
std::string AfterFirstLine(std::string text, const char* piece) {
    // Only the first newline counts, so the version directive has to be the very first line; a
    // comment or blank line above it would make the piece land before the directive.
    const std::size_t newline = text.find('\n');
    // For "A\nB" the newline is at 1 and the piece goes in at 2, giving "A\n", the piece, then
    // "B". Without any newline, as in an empty text, the position is 0 and the piece comes first.
    // A text that ends with its only newline gives a position equal to its length, which insert
    // accepts as an append.
    const std::size_t at = newline == std::string::npos ? 0 : newline + 1;
    // The characters are copied into the string, so the piece need not outlive the call. That is
    // what lets callers pass the c_str of a local string.
    text.insert(at, piece);
    // Returning the by-value parameter moves it out, so a chain of calls hands one buffer along
    // and does not copy the whole shader at each step.
    return text;
}

// Builds one line such as "#define HAZE true". The name is defined in both cases, so shader code
// has to test it with an ordinary if, as the scene fragment does; an #ifdef would succeed for
// false as well. A constant condition lets the shader compiler drop the side that is not taken.
std::string DefineFlag(const char* name, bool on) {
    // The first literal is wrapped in a std::string because two character pointers cannot be
    // added. The parentheses around the choice are needed too: + binds tighter than ?:, so without
    // them the joined string would become the condition.
    return std::string("#define ") + name + (on ? " true\n" : " false\n");
}

// Takes a complete source with its version line in place and returns it with SKINNED defined.
// Since the define stands above all the rest, each #ifdef SKINNED further down sees it. The
// argument is taken by value, so the caller's own unskinned text stays usable unless it was moved
// in.
std::string SkinnedSource(std::string text) {
    // The trailing newline in the literal matters: without it the next line of the shader would
    // become part of the macro's body.
    return AfterFirstLine(std::move(text), "#define SKINNED\n");
}

// Builds the general program for objects, which also serves as the base of the ground's and
// plants' sources. With no defines added, TERRAIN_PASS and SCENE_FIXED are both absent, so the
// object half is compiled and most switches read their uniforms at draw time. GLSL needs a name
// declared before its use, so the order of the inserts below is the dependency order of the
// blocks, reversed.
std::string SceneFragmentSource() {
    // Each block goes right after the version line, so the last one inserted stands first.
    std::string text = Versioned(kSceneFragment);
    // First in, so it ends up lowest, directly above the fragment itself, and may use names from
    // any block inserted after it. Each step moves text into the call and assigns the result back,
    // so the moved-from string is never read in between.
    text = AfterFirstLine(std::move(text), RainBlock());
    // Lands above the rain block. Swapping these two steps would take the water map's names away
    // from the rain code, because they would then be declared below it.
    text = AfterFirstLine(std::move(text), WaterMapBlock());
    // At this point the order from the top is version line, surface, water map, rain, fragment.
    // The preview program inserts the same block alone, so it must not come to rely on names from
    // the blocks that are stacked above it here.
    text = AfterFirstLine(std::move(text), SurfaceBlock());
    // Goes above the surface block. The sea's names are needed by the ground's half of the
    // fragment, yet the block is added for objects too, because the one assembled text is the base
    // of both.
    text = WithSea(std::move(text));
    // Inserted late so that it stands above the sea, surface, water map and rain blocks, and all
    // of these can refer to its declarations.
    text = AfterFirstLine(std::move(text), LightingBlock());
    // Last in and so first below the version line. Nothing but the version line and the defines
    // that the functions below add stands above it, so this block has to declare whatever it uses.
    text = AfterFirstLine(std::move(text), ShadowBlock());
    // From top to bottom the text now reads version line, shadow, lighting, sea, surface, water
    // map, rain, fragment. A new block belongs in this chain before the blocks it depends on are
    // inserted.
    return text;
}

// The ground's general program: the half with four blended layers, with its switches still read
// from uniforms. It can therefore draw what the fixed variants cannot, such as the diagnostic
// shading views.
std::string TerrainFragmentSource() {
    // The define is inserted last, so it stands above all the blocks and above the first #ifdef
    // TERRAIN_PASS in the fragment. Further down it would come too late for the uniforms of the
    // ground's data textures.
    return AfterFirstLine(SceneFragmentSource(), "#define TERRAIN_PASS\n");
}

// Writes the ground's program for one combination of switches. It reads the same fields as
// GroundVariant::Index, so two variants with equal indices give the same text and one compiled
// program can serve both. A new field needs a define line here and a bit there; with the line
// alone, two different programs would share a number.
std::string TerrainFragmentSource(const GroundVariant& variant) {
    // The two defines do separate jobs. TERRAIN_PASS selects the ground's half, and SCENE_FIXED
    // skips the fallback definitions of the switches. Without SCENE_FIXED the fragment would
    // define HAZE and the others a second time with a different body, which the GLSL preprocessor
    // rejects. With it, each switch that the ground's half uses must get a line below.
    std::string lines = "#define TERRAIN_PASS\n#define SCENE_FIXED\n";
    // One switch for each of the four layers, with bit 0 for layer 0. The shift binds tighter than
    // the mask, so customLayers of 5 (binary 0101) turns on layers 0 and 2 and leaves 1 and 3 on
    // their plain layerColor. Higher bits are ignored here, as they are in Index. The temporary
    // name lives until the full statement ends, long enough for DefineFlag to copy it.
    for (int layer = 0; layer < 4; ++layer)
        lines += DefineFlag(("CUSTOM_LAYER_" + std::to_string(layer)).c_str(),
                            (variant.customLayers >> layer & 1) != 0);
    // True still leaves the per-fragment test that the nearest body is seaSlot, so the bank of
    // another body keeps the plain wet edge in the same draw. False gives that edge everywhere:
    // wetness falls from 1 at 0.1 below the level to 0 at 0.32 above it, and is one half at 0.11
    // above.
    lines += DefineFlag("SEA_SHORE", variant.seaShore);
    // False removes the discard at the top of main, which keeps the early depth test for the
    // ordinary view; true is for draws that must cut away what lies under the water. The caustic
    // code still reads the reflectionClip uniform itself, so the uniform has to be set to match
    // the flag.
    lines += DefineFlag("REFLECTION_CLIP", variant.reflectionClip);
    // Adds the seven lines shared with the plants. IMPORTED_SURFACE stays undefined for the
    // ground, which works because that name is used only in the half compiled without
    // TERRAIN_PASS.
    lines += LightingSwitchLines(variant.rain, variant.physicalLight, variant.haze,
                                 variant.sunShadows, variant.causticFrames, variant.causticLines);
    // The defines go in after the blocks are assembled and so stand above them, where they take
    // effect for the blocks as well as for the fragment. The pointer stays valid because lines
    // outlives the call.
    return AfterFirstLine(SceneFragmentSource(), lines.c_str());
}

// Writes the plants' program for one combination of switches. TERRAIN_PASS is left out, so this is
// the objects' half, with the screen-door fade and the cut-out discard. The fields read here are
// the ones PlantVariant::Index packs, and the two have to be extended together.
std::string PlantFragmentSource(const PlantVariant& variant) {
    // With the fallbacks skipped, the switches of this half must all be defined below.
    // CUSTOM_LAYER_0 to 3 and SEA_SHORE may stay undefined, since they occur only in code under
    // TERRAIN_PASS; using one of them in shared code would break this program while the ground's
    // still compiled.
    std::string lines = "#define SCENE_FIXED\n";
    // Fixes the path that reads the metal-rough, normal and occlusion textures directly instead of
    // calling SampleSurface. A plant whose material is an imported surface therefore cannot use
    // these variants and needs the general program, which follows surfaceMaterial.
    lines += DefineFlag("IMPORTED_SURFACE", false);
    // Plants discard anyway (their cut-outs), so the clip follows the uniform.
    lines += "#define REFLECTION_CLIP (reflectionClip > 0.5)\n";
    // The argument order has to match the parameter order of LightingSwitchLines, since all six
    // are bools. These six fields are also the whole of the plant variant, so nothing else varies
    // between two plant programs.
    lines += LightingSwitchLines(variant.rain, variant.physicalLight, variant.haze,
                                 variant.sunShadows, variant.causticFrames, variant.causticLines);
    // Starts from the same assembled source as the ground, so an edit to the shared fragment
    // reaches objects, plants and ground together and has to compile under each set of defines.
    return AfterFirstLine(SceneFragmentSource(), lines.c_str());
}

// Packs the six switches into one bit each, so the result runs from 0 to 63 and no two
// combinations collide. Rain, haze and sunShadows together give 1 + 4 + 8 = 13. A table indexed by
// this needs 64 entries.
int PlantVariant::Index() const {
    // The parentheses around each choice are required, because | binds tighter than ?: and would
    // otherwise pull the next term into the condition. The bits differ from the ground's: 1 means
    // rain here but custom layer 0 there, so the two kinds of index must not share one table.
    return (rain ? 1 : 0) | (physicalLight ? 2 : 0) | (haze ? 4 : 0) | (sunShadows ? 8 : 0) |
           (causticFrames ? 16 : 0) | (causticLines ? 32 : 0);
}

// Packs the four layer bits and eight switches into twelve bits, so the result runs from 0 to
// 4095. With customLayers 5, seaShore and haze on and the rest off it is 5 + 16 + 128 = 149.
// Moving a bit changes the number of existing combinations, which matters to any code that writes
// such a number out by hand.
int GroundVariant::Index() const {
    // The mask keeps stray high bits of customLayers from posing as other switches: 21 would
    // otherwise set the bit worth 16 and read as seaShore, but masked it counts as 5. The source
    // builder looks at the same four bits, so index and program text agree.
    return (customLayers & 15) | (seaShore ? 16 : 0) | (rain ? 32 : 0) | (physicalLight ? 64 : 0) |
           (haze ? 128 : 0) | (sunShadows ? 256 : 0) | (reflectionClip ? 512 : 0) |
           (causticFrames ? 1024 : 0) | (causticLines ? 2048 : 0);
}

// Builds the material preview program, which lights the surface with constants from its own text
// and needs none of the scene's sun, shadow or water. Materials with surfaceFlags.x at 0.5 or more
// skip the light and show their own colour. The shoulder then scales all channels by one factor,
// so the hue holds: a peak of 1.9 becomes 0.9 + 1 / 11, about 0.991.
std::string PreviewFragmentSource() {
    // The preview text uses SurfaceSample, SampleSurface and the other surface functions without
    // declaring them, so the block has to stand above it. As it is the one block inserted here, a
    // name it borrowed from the lighting or sea block would break the preview while the scene
    // program still compiled.
    return AfterFirstLine(Versioned(kPreviewFragment), SurfaceBlock());
}

}  // namespace quorin::core
