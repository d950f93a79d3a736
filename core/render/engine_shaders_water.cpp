// The water program: the vertex program displaces the mesh with lake waves,
// the camera's ripples and the sea swell; the fragment program builds the
// normal from many wave layers, turns the slope a pixel cannot resolve into
// roughness, reflects the sky or a planar capture, shows the bed through the
// water and adds foam.
#include "core/render/engine_shaders.h"
#include "core/render/shader_blocks.h"

namespace quorin::core {

namespace {

// Puts the sea text under the first line of a program. The vertex and the fragment source both go
// through here, so they share one set of sea functions: the vertex program moves the mesh by
// seaAt, and the fragment program shades with the slope that seaAt returns for the same rest
// position. With two different texts the shading would no longer fit the shape. The text must
// already start with its version line. It is taken by value so that callers can move their string
// in.
std::string WaterWithSea(std::string text) { return AfterFirstLine(std::move(text), SeaBlock()); }

const char* kWaterVertex = R"GLSL(in vec3 vertexPosition;
in vec2 vertexTexCoord;
in vec3 vertexNormal;
in vec4 vertexColor;
uniform mat4 mvp;
uniform mat4 matModel;
uniform float clockTime;
uniform vec4 bodySettings[16];
uniform int bodyStyle[16];
uniform int bodyGroup[16];
uniform int drawGroup;
uniform vec3 waterMeshAnchor;
uniform float waterMeshDensity;
uniform float waterMeshDetail;
out vec3 worldPos;
out vec3 waterRestPos;
out vec2 texCoord;
flat out int waterSlot;
out vec2 waterFlow;

void main() {
    // The body index travels in the colour's red as 255 minus the index.
    int slot = clamp(int(floor((1.0 - vertexColor.r) * 255.0 + 0.5)), 0, 15);
    if (bodyGroup[slot] != drawGroup) {
        worldPos = vec3(0.0);
        waterRestPos = vec3(0.0);
        texCoord = vec2(0.0);
        waterSlot = 0;
        waterFlow = vec2(0.0);
        gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
        return;
    }
    vec4 settings = bodySettings[slot];
    int style = bodyStyle[slot];
    vec2 flow = vertexNormal.xz;
    float shore = smoothstep(0.03, 0.65, vertexTexCoord.x);
    float strength = settings.y * shore;
    float t = clockTime * settings.z;
    vec3 rest = MUL(matModel, vec4(vertexPosition, 1.0)).xyz;
    bool sea = slot == seaSlot;
    float fetch;
    SeaPoint swell;
    if (sea) {
        float distance = length(rest - waterMeshAnchor);
        float spacing = max(0.32, 0.025 * distance) * waterMeshDensity;
        if (waterMeshDetail > 0.0) spacing *= max(1.0, distance / waterMeshDetail);
        // Beyond this spacing the mesh is the terrain grid itself; the ocean
        // ring outside the map grows with its distance.
        if (spacing > 4.3056) {
            spacing = max(max(spacing, seaTexel.z), length(rest.xz - seaInside(rest.xz)) + 2.0 * seaTexel.z);
        }
        swell = seaAt(rest.xz, clockTime, spacing, style == 3);
        fetch = waterSeaFetch(swell.field);
    } else {
        fetch = waterFetch(slot, rest.xz);
    }
    vec3 position = vertexPosition;
    position.y += waterWaves(rest, flow * t, t, style, waterMeshAnchor, waterMeshDensity, waterMeshDetail,
                             flow, fetch).x * strength;
    position.y += fluidAt(rest.xz).r * shore;
    if (sea) {
        // A vertex at or under the ground stays exactly at the level, so no
        // water rises above land.
        float f = smoothstep(0.0, 0.35, vertexTexCoord.x);
        position.xz += swell.offset * f;
        position.y += swell.height * f;
    }
    worldPos = MUL(matModel, vec4(position, 1.0)).xyz;
    waterRestPos = rest;
    texCoord = vertexTexCoord;
    waterSlot = slot;
    waterFlow = flow;
    gl_Position = MUL(mvp, vec4(position, 1.0));
}
)GLSL";

// main sums one slope and one variance over ripples, waves, swell, rain, wakes and waterfalls. The
// slope gives the normal and the variance widens the roughness; then reflection, water body, bed
// and foam are blended. Screen derivatives are taken before the first branch or discard, because
// GLSL leaves them undefined in non-uniform control flow, and the ultra lookups reuse them through
// textureGrad. swell starts at neutral values because its slope is added for lakes too.
// bodySettings holds clarity, wave strength, speed and foam in x to w; bodyStyle 1, 2 and 3 mean
// realistic, fantasy and ultra.
const char* kWaterFragment = R"GLSL(in vec3 worldPos;
in vec3 waterRestPos;
in vec2 texCoord;
flat in int waterSlot;
in vec2 waterFlow;
out vec4 finalColor;
uniform vec4 bodySettings[16];
uniform int bodyStyle[16];
uniform vec3 waterMeshAnchor;
uniform float waterMeshDensity;
uniform float clockTime;
uniform sampler2D texture0;
uniform sampler2D waterData;
uniform vec4 customWater;
uniform sampler2D reflectionMap;
uniform mat4 reflectionVP;
uniform float reflectionReady;
uniform float reflectionMips;
uniform sampler2D reflectionMap2;
uniform mat4 reflectionVP2;
uniform float reflectionReady2;
uniform float reflectionMips2;
uniform float reflectionLevel;
uniform float reflectionLevel2;
uniform sampler2D sceneColor;
uniform sampler2D sceneDepth;
uniform mat4 sceneInverseVP;
uniform vec2 sceneSize;
uniform float sceneReady;
uniform vec2 waterDetail;
uniform sampler2D rainSkyMap;
uniform vec4 rainSkySettings;
uniform vec3 viewPos;
uniform vec3 sunDir;
uniform vec3 sunColor;
uniform float sunStrength;
uniform float nightAmount;
uniform float duskAmount;
uniform float skyAtmosphere;
uniform float fogDensity;
uniform float fogHeight;
uniform float viewDistance;
uniform int bodyKind[16];
uniform float bodyTextureScale[16];
uniform float bodyReflected[16];
uniform vec4 rippleSources[12];
uniform int waterfallCount;
uniform vec4 waterfallSources[16];
uniform float waterfallSpeeds[16];
uniform int waterfallBodies[16];
uniform float waterfallLevels[16];
uniform int shadingView;
uniform int shoreChannel;
uniform sampler2D waterNormalWind;
uniform sampler2D waterNormalChop;
uniform sampler2D waterNormalRipple;
uniform sampler2D waterNoise;
uniform sampler2D waterFoamMask;

// The switches that hold for a whole water draw follow the uniforms unless a
// variant's define lines fix them (WATER_FIXED): a rasteriser that runs both
// sides of every branch under a mask then skips the paths of a style or a
// sea that no body of the frame has.
#ifndef WATER_FIXED
#define WATER_SEA true
#endif

float hash(vec2 p) {
    vec3 q = fract(vec3(p.x, p.y, p.x) * vec3(0.1031, 0.1030, 0.0973));
    q += dot(q, q.yzx + 33.33);
    return fract((q.x + q.y) * q.z);
}

float noise(vec2 p) {
    vec2 i = floor(p);
    vec2 f = fract(p);
    vec2 u = f * f * (3.0 - 2.0 * f);
    float v = mix(mix(hash(i), hash(i + vec2(1.0, 0.0)), u.x),
                  mix(hash(i + vec2(0.0, 1.0)), hash(i + vec2(1.0, 1.0)), u.x), u.y);
    return clamp((v - 0.5) * 1.346 + 0.5, 0.0, 1.0);
}

// A pixel covering several cells shows their mean.
float noise(vec2 p, float footprint) {
    float blur = smoothstep(0.40, 1.05, footprint);
    if (blur >= 1.0) return 0.5;
    return mix(noise(p), 0.5, blur);
}

vec3 waterDecode(vec3 c) {
    c = max(c, vec3(0.0));
    return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(vec3(0.04045), c));
}

vec3 waterEncode(vec3 c) {
    c = max(c, vec3(0.0));
    return mix(12.92 * c, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), c));
}

vec3 scenePosition(vec2 uv, float depth) {
    vec4 p = MUL(sceneInverseVP, vec4(2.0 * uv - 1.0, 2.0 * depth - 1.0, 1.0));
    return p.xyz / p.w;
}

vec3 fogColour() { return mix(vec3(0.66, 0.76, 0.73), vec3(0.035, 0.055, 0.10), nightAmount); }

float fogDensityAt(vec3 at) {
    return fogDensity * exp(-max((at.y + viewPos.y) / 2.0, 0.0) / max(fogHeight, 1e-4));
}

// The classic sky of the sky program without the sun's disc.
vec3 waterSky(vec3 dir) {
    float h = dir.y;
    float n = nightAmount;
    float k = duskAmount;
    float a = skyAtmosphere;
    float s = sunStrength;
    float sunset = k * (1.0 - n);
    float toSun = max(dot(dir, sunDir), 0.0);
    vec2 across = normalize(dir.xz + vec2(1e-5, 0.0));
    vec2 sunAcross = normalize(sunDir.xz + vec2(1e-5, 0.0));
    float sunSide = max(dot(across, sunAcross), 0.0);
    sunSide *= sunSide;
    vec3 zenith = mix(mix(vec3(0.482, 0.651, 0.667), vec3(0.62, 0.72, 0.72), 0.35 * a),
                      vec3(0.020, 0.043, 0.098), n);
    vec3 horizon = mix(mix(vec3(0.831, 0.847, 0.718), vec3(0.93, 0.93, 0.89), 0.55 * a),
                       mix(vec3(0.114, 0.176, 0.278), vec3(0.17, 0.23, 0.33), 0.5 * a), n);
    vec3 warm = vec3(1.0, 0.55, 0.25);
    vec3 ember = vec3(1.0, 0.62, 0.35);
    horizon = mix(horizon, ember, sunset * (0.25 + 0.75 * sunSide));
    zenith = mix(zenith, vec3(0.30, 0.36, 0.52), 0.5 * sunset);
    vec3 haze = mix(mix(fogColour(), horizon, 0.45), ember, 0.5 * sunset * sunSide);
    vec3 sky = mix(horizon, zenith, smoothstep(0.0, mix(0.35, 0.75, a), h)) * mix(0.75, 1.0, min(s, 1.0));
    sky = mix(sky, 0.92 * haze, smoothstep(0.0, 0.25, -h));
    if (fogDensity > 0.0) sky = mix(sky, haze, 1.0 - exp(-20.0 / max(abs(h), 0.012) * fogDensity));
    sky += mix(vec3(1.0, 0.95, 0.85), warm, k) * sunColor * pow(toSun, mix(48.0, 7.0, a)) *
           mix(0.12, 0.5, a) * min(s, 1.5) * (1.0 - n) * smoothstep(-0.02, 0.02, h);
    return sky;
}

// The map's panorama along r, mapped and dimmed at night.
vec3 panoramaAt(vec3 r, float lod) {
    vec2 uv = vec2((atan(r.z, r.x) + rainSkySettings.z) / 6.28318531 + 0.5,
                   0.5 - asin(clamp(r.y, -1.0, 1.0)) / 3.14159265);
    vec3 value = textureLod(rainSkyMap, uv, lod).rgb;
    vec3 mapped = rainSkySettings.y > 0.5 ? pow(1.0 - exp(-value * rainSkySettings.w), vec3(1.0 / 2.2))
                                          : value * rainSkySettings.w;
    return mapped * mix(vec3(1.0), vec3(0.11, 0.16, 0.27), nightAmount);
}

// An OpenGL-convention normal map texel as a slope.
vec2 normalSlope(vec4 texel) {
    vec3 n = 2.0 * texel.xyz - 1.0;
    return vec2(-n.x, n.y) / max(n.z, 0.25);
}

vec4 detailRead(int map, vec2 uv, vec2 gx, vec2 gy) {
    if (map == 0) return textureGrad(waterNormalWind, uv, gx, gy);
    if (map == 1) return textureGrad(waterNormalChop, uv, gx, gy);
    return textureGrad(waterNormalRipple, uv, gx, gy);
}

// Every generated map has an RMS slope of 0.20.
vec2 detailLayer(int map, vec2 w, vec2 gx, vec2 gy, float footprint, float heading, float tile, vec2 drift,
                 float crests, float strength, inout float variance) {
    float cycles = footprint * crests / tile;
    float carry = 1.0 - smoothstep(0.3, 0.6, cycles);
    variance += 0.02 * strength * strength * smoothstep(0.07, 0.45, cycles);
    if (carry <= 0.0 || strength <= 0.0) return vec2(0.0);
    vec2 along = vec2(cos(heading), sin(heading));
    vec2 side = vec2(-along.y, along.x);
    vec2 uv = vec2(dot(w, along), dot(w, side)) / tile - drift;
    vec2 ux = vec2(dot(gx, along), dot(gx, side)) / tile;
    vec2 uy = vec2(dot(gy, along), dot(gy, side)) / tile;
    vec2 slope = normalSlope(detailRead(map, uv, ux, uy));
    return (along * slope.x + side * slope.y) * strength * carry;
}

vec2 ultraDetail(vec2 w, vec2 gx, vec2 gy, float footprint, float t, vec2 wind, float fetch, inout float variance) {
    float open = smoothstep(25.0, 600.0, fetch);
    float size = mix(0.45, 1.0, open);
    float heading = atan(wind.y, wind.x);
    vec2 slope = detailLayer(0, w, gx, gy, footprint, heading, 11.0 * size, vec2(0.070, 0.010) * t, 6.0,
                             mix(0.10, 0.42, open), variance);
    slope += detailLayer(0, w, gx, gy, footprint, heading + 2.1, 7.3 * size, vec2(0.055, -0.018) * t, 6.0,
                         mix(0.06, 0.30, open), variance);
    slope += detailLayer(1, w, gx, gy, footprint, heading - 0.9, 2.7 * size, vec2(0.12, 0.035) * t, 8.0,
                         mix(0.16, 0.32, open), variance);
    slope += detailLayer(2, w, gx, gy, footprint, heading + 1.3, 1.15 * size, vec2(0.10, -0.06) * t, 10.0,
                         mix(0.30, 0.20, open), variance);
    return slope;
}

// Two phases half a cycle apart each move the texture at most half a tile, so
// a varying current never stretches it.
vec2 flowUV(vec2 w, vec2 flow, float tile, float progress, vec2 jump) {
    vec2 d = flow * 1.25 / tile;
    float len = length(d);
    if (len > 0.5) d *= 0.5 / len;
    return w / tile - d * (progress - 0.5) + jump;
}

// The same 13 % of sun as the ground keeps.
float waterShadow(vec3 at) {
    if (shadowEnabled < 0.5) return 1.0;
    float fade;
    int c = ShadowCascade(at, viewPos, gl_FragCoord.xy, fade);
    if (c < 0) return 1.0;
    vec4 lightPos = MUL(cascadeVP[c], vec4(at, 1.0));
    vec3 uv = lightPos.xyz / lightPos.w * 0.5 + 0.5;
    if (uv.x < 0.0 || uv.x > 1.0 || uv.y < 0.0 || uv.y > 1.0 || uv.z < 0.0 || uv.z > 1.0) return 1.0;
    vec2 pixel = uv.xy / shadowTexel - 0.5;
    vec2 base = floor(pixel);
    vec2 f = fract(pixel);
    float z = uv.z - 0.0002;
    float s00 = textureLod(shadowMap, ShadowAtlas(c, (base + vec2(0.5, 0.5)) * shadowTexel), 0.0).r <= z ? 1.0 : 0.0;
    float s10 = textureLod(shadowMap, ShadowAtlas(c, (base + vec2(1.5, 0.5)) * shadowTexel), 0.0).r <= z ? 1.0 : 0.0;
    float s01 = textureLod(shadowMap, ShadowAtlas(c, (base + vec2(0.5, 1.5)) * shadowTexel), 0.0).r <= z ? 1.0 : 0.0;
    float s11 = textureLod(shadowMap, ShadowAtlas(c, (base + vec2(1.5, 1.5)) * shadowTexel), 0.0).r <= z ? 1.0 : 0.0;
    float blend = mix(mix(s00, s10, f.x), mix(s01, s11, f.x), f.y);
    return 1.0 - blend * 0.87 * fade;
}

void main() {
    int slot = clamp(waterSlot, 0, 15);
    vec4 settings = bodySettings[slot];
    float clarity = settings.x;
    float waves = settings.y;
    float foamSetting = settings.w;
    int style = bodyStyle[slot];
    float scale = max(bodyTextureScale[slot], 1e-3);
    bool river = bodyKind[slot] == 1;
    bool ultra = WATER_ULTRA && style == 3;
    bool realistic = WATER_REALISTIC && style == 1;
    bool fantasy = WATER_FANTASY && style == 2;
    bool sea = WATER_SEA && slot == seaSlot;
    float depth = max(texCoord.x, 0.0);
    float t = clockTime * settings.z;
    float near = 1.0 - smoothstep(waterDetail.x, waterDetail.y, length(viewPos - worldPos));
    vec2 world = worldPos.xz;
    vec2 flow = waterFlow;
    vec2 drift = flow * t;
    vec2 p = world - drift;
    vec3 rest = waterRestPos;

    // Every screen derivative before any branch; foam lives on the water at rest.
    float seaSpacing = max(length(fwidth(rest.xz)), 0.02);
    vec2 worldX = dFdx(world);
    vec2 worldY = dFdy(world);
    float footprint = sqrt(length(worldX) * length(worldY));
    vec2 restX = dFdx(rest.xz);
    vec2 restY = dFdy(rest.xz);
    vec2 pX = dFdx(p);
    vec2 pY = dFdy(p);
    float depthX = dFdx(texCoord.x);
    float depthY = dFdy(texCoord.x);
    float pWidth = length(fwidth(p));

    SeaPoint swell;
    swell.height = 0.0;
    swell.offset = vec2(0.0);
    swell.slope = vec2(0.0);
    swell.breaking = 0.0;
    swell.phase = 0.0;
    swell.direction = vec2(1.0, 0.0);
    swell.k = 0.0;
    swell.depth = 0.0;
    swell.distance = 0.0;
    swell.amplitude = 0.0;
    swell.beach = 0.0;
    swell.fall = vec2(0.0);
    swell.shorePhase = 0.0;
    swell.blur = 1.0;
    swell.shallow = 0.0;
    swell.variance = 0.0;
    swell.steepness = 0.0;
    swell.exposure = 0.0;
    swell.calm = 0.0;
    swell.fold = 0.0;
    swell.field = vec4(0.0);
    if (sea) {
        swell = seaAt(rest.xz, clockTime, seaSpacing, ultra);
        depth = max(texCoord.x + swell.height * smoothstep(0.0, 0.35, texCoord.x), 0.0);
    }

    bool transmission = sceneReady > 0.5 && near > 0.0;
    vec2 sceneUV = gl_FragCoord.xy / sceneSize;
    bool hasBed = false;
    vec3 bed = vec3(0.0);
    if (transmission) {
        float bedDepth = textureLod(sceneDepth, sceneUV, 0.0).r;
        if (bedDepth < 0.999999) {
            hasBed = true;
            bed = scenePosition(sceneUV, bedDepth);
        }
    }
    float column = hasBed ? mix(depth, min(depth, max(worldPos.y - bed.y, 0.0)), near) : depth;
    float contact = hasBed ? length(worldPos - bed) : depth;

    // The ground's diagnostics show without water.
    if (shadingView == 5 || (shadingView == 6 && shoreChannel != 8)) discard;
    if (shadingView == 6) {
        float off = depth - max(worldPos.y - bed.y, 0.0);
        finalColor = hasBed ? vec4(vec3(max(off, 0.0), max(-off, 0.0), 0.0) * 2.0, 1.0) : vec4(0.0, 0.0, 0.5, 1.0);
        return;
    }

    float shore = smoothstep(0.0, 0.20, column);
    float fine = 1.0 - smoothstep(0.04, 0.28, pWidth);
    float fetch = sea ? waterSeaFetch(swell.field) : waterFetch(slot, rest.xz);
    vec4 fluid = fluidAt(rest.xz);
    vec2 current = flow + fluid.gb;
    float stir = river ? 1.0 : smoothstep(0.05, 0.35, length(fluid.gb));

    vec2 slope = vec2(0.0);
    float variance = 0.0;
    float flowA = 0.0;
    float flowB = 0.5;
    float weight = 1.0;
    vec2 jumpA = vec2(0.0);
    vec2 jumpB = vec2(0.5);
    if (ultra) {
        variance += waterUltraVariance(max(0.32, 0.025 * length(rest - waterMeshAnchor)) * waterMeshDensity, fetch) *
                    (river ? 0.65 * 0.65 : 1.0);
        if (stir > 0.0) {
            float offset = textureGrad(waterNoise, world / 19.0, worldX / 19.0, worldY / 19.0).a;
            float phaseA = 0.8 * t + offset;
            float phaseB = phaseA + 0.5;
            flowA = fract(phaseA);
            flowB = fract(phaseB);
            weight = 1.0 - abs(1.0 - 2.0 * flowA);
            jumpA = floor(phaseA) * vec2(0.23, 0.21);
            jumpB = floor(phaseB) * vec2(0.23, 0.21) + 0.5;
        }
        float cycles = footprint * 8.0 / 3.0;
        float carry = 1.0 - smoothstep(0.3, 0.6, cycles);
        float chop = river ? 0.75 * mix(0.45, 1.0, smoothstep(0.1, 2.5, length(current)))
                           : 0.35 * smoothstep(0.05, 1.0, length(current)) * stir;
        if (!river) slope += ultraDetail(world, worldX, worldY, footprint, t, sea ? seaSwell.zw : normalize(vec2(0.91, 0.38)), fetch, variance);
        variance += 0.02 * chop * chop * smoothstep(0.07, 0.45, cycles);
        if (carry > 0.0 && chop > 0.0) {
            vec2 a = normalSlope(textureGrad(waterNormalChop, flowUV(world, current, 3.0, flowA, jumpA), worldX / 3.0, worldY / 3.0));
            vec2 b = normalSlope(textureGrad(waterNormalChop, flowUV(world, current, 3.0, flowB, jumpB), worldX / 3.0, worldY / 3.0));
            slope += (a * weight + b * (1.0 - weight)) * chop * carry;
        }
        if (river) {
            float heading = length(current) >= 0.02 ? atan(current.y, current.x) : 0.0;
            slope += detailLayer(2, world, worldX, worldY, footprint, heading, 1.2, vec2(0.05, 0.0) * t, 10.0, 0.18, variance);
        }
        variance *= waves * waves * shore * shore;
    } else if (realistic) {
        if (river && length(flow) > 0.02) {
            vec2 along = normalize(flow);
            vec2 across = vec2(-along.y, along.x);
            float u = dot(p, along);
            float v = dot(p, across);
            slope += (along * cos(8.4 * u + 2.1 * v - 2.6 * t) + across * sin(10.7 * v - 1.8 * u + 1.9 * t)) * 0.008 * fine;
            variance += 0.008 * 0.008 * (1.0 - fine * fine);
        } else {
            slope += vec2(cos(17.1 * p.x + 7.4 * p.y - 2.7 * t), sin(16.3 * p.y - 8.2 * p.x + 2.4 * t)) * 0.013 * fine;
            variance += 0.013 * 0.013 * (1.0 - fine * fine);
        }
    } else if (fantasy) {
        slope += vec2(cos(6.2 * p.x + 3.7 * p.y - 1.5 * t), sin(5.8 * p.y - 3.1 * p.x + 1.3 * t)) * 0.006 * fine;
        variance += 0.006 * 0.006 * (1.0 - fine * fine);
    } else {
        slope += vec2(0.93, 0.36) * cos(1.8 * dot(p, vec2(0.93, 0.36)) - 1.1 * t) * 0.060 +
                 vec2(-0.47, 0.88) * cos(3.7 * dot(p, vec2(-0.47, 0.88)) + 1.7 * t) * 0.038 +
                 vec2(0.28, 0.96) * cos(7.1 * dot(p, vec2(0.28, 0.96)) - 2.4 * t) * 0.018 +
                 vec2(cos(14.3 * p.x + 8.1 * p.y - 3.2 * t), sin(13.7 * p.y - 6.9 * p.x + 2.7 * t)) * 0.010 * fine;
    }

    vec2 uv0 = p / scale + vec2(0.024, -0.016) * t;
    vec2 uv1 = 0.79 * p / scale + vec2(-0.018, 0.027) * t + vec2(0.37, 0.61);
    vec4 data = vec4(0.5, 0.5, 0.5, 1.0);
    if (customWater.y > 0.5 || customWater.z > 0.5 || customWater.w > 0.5) {
        data = 0.5 * (texture(waterData, uv0) + texture(waterData, uv1));
    }
    vec3 importedColour = vec3(0.0);
    if (customWater.x > 0.5) importedColour = 0.5 * (texture(texture0, uv0).rgb + texture(texture0, uv1).rgb);
    if (customWater.y > 0.5) {
        slope += (data.rg * 2.0 - 1.0) * (ultra ? 0.27 : realistic ? 0.42 : fantasy ? 0.18 : 0.32);
    }
    slope *= waves * shore;

    float det = pX.x * pY.y - pX.y * pY.x;
    vec2 depthSlope = vec2(0.0);
    if (abs(det) > 1e-10) depthSlope = vec2(depthX * pY.y - depthY * pX.y, pX.x * depthY - pY.x * depthX) / det;

    vec3 wave = waterWaves(rest, drift, t, style, waterMeshAnchor, waterMeshDensity, 0.0, flow, fetch);
    slope += wave.yz * waves * smoothstep(0.03, 0.65, depth);
    if (!sea && abs(det) > 1e-10) {
        // The derivative of the shore envelope.
        float e = clamp((depth - 0.03) / 0.62, 0.0, 1.0);
        slope += depthSlope * (6.0 * e * (1.0 - e) / 0.62) * wave.x * waves;
    }

    slope += fluidSlope(rest.xz) * shore + swell.slope;
    if (sea) {
        variance += swell.variance;
        if (!ultra) {
            slope += seaChop(world, clockTime, swell.direction, seaSpacing,
                             (0.006 + 0.006 * seaSwell.x) * mix(0.35, 1.0, waves), variance) *
                     shore * (1.0 - swell.calm);
        }
    }
    if (rainAmount > 0.001) {
        slope += rainRippleSlope(world, clockTime, rainAmount * rainExposure(worldPos)) * shore;
    }

    float wake = 0.0;
    for (int i = 0; i < 12; ++i) {
        vec4 source = rippleSources[i];
        float age = clockTime - source.z;
        if (source.w <= 0.0 || age < 0.0 || age > 2.4) continue;
        vec2 offset = world - source.xy;
        float r = length(offset);
        float front = r - 0.22 - 0.85 * age;
        float envelope = exp(-20.0 * front * front) * (1.0 - age / 2.4) * (1.0 - age / 2.4) * source.w * shore;
        slope += offset / max(r, 0.01) * cos(19.0 * front) * envelope * 0.10;
        float ring = 0.5 + 0.5 * sin(19.0 * front);
        wake += envelope * ring * ring * ring * ring * 0.20;
    }

    float impactFoam = 0.0;
    for (int i = 0; i < 16; ++i) {
        if (i >= waterfallCount) break;
        if (waterfallBodies[i] != slot) continue;
        vec4 source = waterfallSources[i];
        float radius = source.z;
        if (abs(waterfallLevels[i] - rest.y) > max(0.35, 0.24 * radius)) continue;
        vec2 offset = world - source.xy;
        float r = length(offset);
        float d = r / max(radius, 1e-4);
        if (d > 3.0) continue;
        float phase = clockTime * waterfallSpeeds[i];
        float envelope = exp(-0.85 * d * d) * shore;
        slope += offset / max(r, 0.02) * cos(11.0 * r - 7.0 * phase) * envelope * 0.065 * source.w;
        float churn = noise(5.0 * offset + vec2(0.8, -0.65) * phase);
        float ring = 0.5 + 0.5 * sin(9.0 * r - 5.0 * phase + 2.0 * churn);
        impactFoam += envelope * (0.48 + 0.34 * churn + 0.18 * ring) * source.w;
    }

    vec3 n = normalize(vec3(-slope.x, 1.0, -slope.y));
    if (shadingView == 3) {
        finalColor = vec4(0.5 * n + 0.5, 1.0);
        return;
    }
    if (shadingView == 2) {
        finalColor = vec4(0.45, 0.78, 1.0, 1.0);
        return;
    }
    vec3 view = normalize(viewPos - worldPos);
    vec3 light = sunDir;

    float defaultRough = ultra ? (river ? 0.105 : sea ? 0.060 : 0.070)
                               : realistic ? (river ? 0.125 : 0.075) : fantasy ? 0.22 : 0.12;
    float rough = customWater.z > 0.5 ? clamp(data.b, 0.025, 0.95) : defaultRough;
    if (style != 0) {
        // Slope a pixel cannot resolve becomes roughness.
        float alphaRough = rough * rough;
        rough = clamp(pow(alphaRough * alphaRough + min(2.0 * variance, 1.0), 0.25), 0.025, 0.98);
    }

    float facing = clamp(dot(n, view), 0.0, 1.0);
    float f90 = style == 0 ? 1.0 : clamp(1.0 - 0.85 * rough, 0.35, 1.0);
    float fresnel = fantasy ? 0.045 + (f90 - 0.045) * pow(1.0 - facing, 3.6)
                            : 0.0204 + (f90 - 0.0204) * pow(1.0 - facing, 5.0);

    vec3 r = reflect(-view, n);
    vec3 nightDim = mix(vec3(1.0), vec3(0.11, 0.16, 0.27), nightAmount);
    vec3 sky;
    if (rainSkySettings.x > 0.5) {
        sky = panoramaAt(r, min(5.0 * rough, 3.0));
    } else if (fantasy) {
        sky = mix(vec3(0.71, 0.82, 0.80), vec3(0.43, 0.68, 0.76), smoothstep(-0.1, 0.75, r.y)) * nightDim;
    } else {
        sky = waterSky(r);
    }

    // The capture was taken at the still level, so it is projected from the rest position.
    bool second = bodyReflected[slot] > 1.5;
    vec4 projected = second ? MUL(reflectionVP2, vec4(rest, 1.0)) : MUL(reflectionVP, vec4(rest, 1.0));
    float distortion = ultra ? 0.014 : realistic ? 0.018 : fantasy ? 0.031 : 0.026;
    vec2 ruv = projected.xy / max(projected.w, 0.001) * 0.5 + 0.5 + clamp(slope, -0.4, 0.4) * distortion * shore;
    float border = min(min(ruv.x, 1.0 - ruv.x), min(ruv.y, 1.0 - ruv.y));
    float ready = second ? reflectionReady2 : reflectionReady;
    float capture = smoothstep(0.0, 0.055, border) * ready * step(0.5, bodyReflected[slot]) * step(0.001, projected.w);
    if (river) capture *= 1.0 - smoothstep(0.25, 2.0, abs(rest.y - (second ? reflectionLevel2 : reflectionLevel)));
    // Near the shore the sea reflects the sky.
    if (sea) capture *= mix(smoothstep(0.05, 0.9, texCoord.x), 1.0, swell.calm);
    float mips = second ? reflectionMips2 : reflectionMips;
    float lod = style == 0 ? 0.0 : clamp(rough * mips, 0.0, mips);
    vec2 cuv = clamp(ruv, 0.002, 0.998);
    vec3 image = second ? textureLod(reflectionMap2, cuv, lod).rgb : textureLod(reflectionMap, cuv, lod).rgb;
    vec3 reflected = mix(sky, image, capture);

    vec3 transmitted = vec3(0.0);
    float path = 0.0;
    if (transmission) {
        if (hasBed) {
            path = min(length(worldPos - bed), 12.0 * clarity);
        } else {
            // A flat synthetic bed under the mesh depth.
            path = min(max(texCoord.x, 0.5) / max(view.y, 0.05), 12.0 * clarity);
        }
        vec2 tuv = sceneUV;
        if (hasBed) {
            vec2 bend = slope * 0.026 * min(path, 1.5) * shore * near;
            if (length(bend * sceneSize) > 0.5) {
                vec2 px = 1.0 / sceneSize;
                vec2 bentUv = clamp(sceneUV + bend, 1.5 * px, 1.0 - 1.5 * px);
                float d0 = textureLod(sceneDepth, bentUv, 0.0).r;
                float nearest = min(min(d0, textureLod(sceneDepth, bentUv + vec2(px.x, 0.0), 0.0).r),
                                    min(textureLod(sceneDepth, bentUv - vec2(px.x, 0.0), 0.0).r,
                                        min(textureLod(sceneDepth, bentUv + vec2(0.0, px.y), 0.0).r,
                                            textureLod(sceneDepth, bentUv - vec2(0.0, px.y), 0.0).r)));
                vec3 bentBed = scenePosition(bentUv, d0);
                float surfaceLevel = sea ? worldPos.y : rest.y;
                // A refraction that would sample a foreground object keeps the straight sample.
                if (nearest > gl_FragCoord.z + 1e-6 && bentBed.y <= surfaceLevel + 0.15) {
                    tuv = bentUv;
                    bed = bentBed;
                    path = min(length(worldPos - bed), 12.0 * clarity);
                }
            }
            transmitted = textureLod(sceneColor, tuv, 0.0).rgb;
        } else {
            // Sand in the dark.
            transmitted = mix(vec3(0.30, 0.29, 0.23), vec3(0.03, 0.04, 0.06), nightAmount) *
                          mix(0.6, 1.0, min(sunStrength, 1.0));
        }
        // The copy already holds the fog in front of the bed.
        float amount = 0.0;
        if (hasBed && fogDensity > 0.0) {
            float bedDistance = length(bed - viewPos);
            float density = fogDensityAt(bed);
            amount = max(1.0 - exp(-(bedDistance * density) * (bedDistance * density)),
                         smoothstep(0.65 * viewDistance, 0.95 * viewDistance, bedDistance));
        }
        transmitted = clamp((transmitted - fogColour() * amount) / max(1.0 - amount, 0.02), 0.0, 1.0);
    }

    float crest = 0.0;
    float surf = 0.0;
    if (sea) {
        float theta = 3.14159265 - mod(3.14159265 - swell.phase, 6.28318531);
        float behind = fract(-swell.phase / 6.28318531);
        // Only where real waves arrive.
        float bore = smoothstep(0.03, 0.25, column) * smoothstep(0.05, 0.30, seaSwell.x * swell.exposure);
        float wide = 0.55 + 0.9 * swell.blur;
        float x = (theta - 0.45) / wide;
        crest = swell.breaking * mix(exp(-x * x) * 0.55 / wide, 0.155, swell.blur) * bore;
        surf = swell.breaking * swell.breaking * mix(exp(-4.6 * behind), 0.21, swell.blur) * bore;
    }

    vec3 sunTint = mix(mix(vec3(0.61, 0.56, 0.43), vec3(0.14, 0.20, 0.34), nightAmount),
                       vec3(0.80, 0.44, 0.22), duskAmount * (1.0 - nightAmount)) * sunStrength * sunColor;
    float H = seaSwell.x;
    float height = swell.height;
    float lift = clamp(height / max(0.35 * H, 0.05), 0.0, 1.0);
    vec3 lit;
    float alpha;
    float foam = 0.0;
    if (ultra) {
        // A participating medium in linear light.
        float murk = clamp(1.5 / max(clarity, 0.05), 0.2, 8.0);
        vec3 absorption = vec3(0.45, 0.065, 0.045);
        vec3 scattering = vec3(0.03, 0.045, 0.05);
        if (river) {
            absorption = vec3(0.55, 0.22, 0.45);
            scattering = vec3(0.10, 0.13, 0.09);
        } else if (sea) {
            absorption = mix(vec3(0.40, 0.06, 0.035), absorption, swell.calm);
            scattering = mix(vec3(0.012, 0.028, 0.035), scattering, swell.calm);
        }
        absorption *= 0.6 + 0.4 * murk;
        scattering *= murk * murk;
        vec3 extinction = absorption + scattering;
        vec3 albedo = scattering / extinction;
        // The refracted ray's cosine, index 1.333.
        float u = max(abs(view.y), 0.05);
        float bent = sqrt(1.0 - (1.0 - u * u) * 0.5625);
        float bedColumn = transmission ? column : depth;
        vec3 viewFar = exp(-extinction * depth / bent);
        vec3 viewNear = exp(-extinction * bedColumn / bent);
        vec3 bedFar = viewFar * exp(-extinction * depth);
        vec3 bedNear = viewNear * exp(-extinction * bedColumn);
        float sunShadow = waterShadow(worldPos);
        vec3 refracted = refract(-view, n, 0.75);
        if (length(refracted) < 0.1) refracted = -view;
        float kk = 0.706;
        float phaseTerm = max(1.0 - kk * dot(sunDir, refracted), 0.001);
        float phase = (1.0 - kk * kk) / (phaseTerm * phaseTerm);
        vec3 inLight = (waterDecode(sunTint) * phase * sunShadow * max(sunDir.y, 0.0) + waterDecode(waterSky(vec3(0.0, 1.0, 0.0)))) * 0.5;
        vec3 glow = albedo * inLight;
        if (customWater.x > 0.5) glow = mix(glow, waterDecode(importedColour) * inLight, 0.36);
        if (customWater.w > 0.5) glow *= mix(0.65, 1.0, data.a);
        vec4 driftedA = textureGrad(waterNoise, flowUV(world, current, 6.0, flowA, jumpA), worldX / 6.0, worldY / 6.0);
        vec4 driftedB = textureGrad(waterNoise, flowUV(world, current, 6.0, flowB, jumpB), worldX / 6.0, worldY / 6.0);
        vec4 drifted = driftedA * weight + driftedB * (1.0 - weight);
        if (river) glow *= mix(1.0, 0.65 + 0.7 * drifted.r, smoothstep(0.1, 1.2, length(current)));
        vec3 sand = waterDecode(vec3(0.30, 0.29, 0.23));
        if (shadingView == 1) {
            finalColor = vec4(waterEncode(glow * (1.0 - viewFar) + bedFar * sand),
                              max(1.0 - bedFar.g, 0.35) * smoothstep(0.0, 0.028, depth));
            return;
        }
        vec3 reflection = mix(waterDecode(sky), waterDecode(image), capture);
        alpha = 1.0 - (1.0 - fresnel) * bedFar.g;
        vec3 linearLit = max(reflection * fresnel + (1.0 - fresnel) * (glow * (1.0 - viewFar) + (bedFar - bedFar.g) * sand),
                             0.0) / max(alpha, 0.001);
        if (transmission) {
            linearLit = mix(linearLit, reflection * fresnel + (glow * (1.0 - viewNear) + waterDecode(transmitted) * bedNear) * (1.0 - fresnel), near);
            alpha = mix(alpha, 1.0, near);
        }
        // The sun's disc widens the lobe.
        vec3 h = normalize(view + light);
        float a2 = max(rough * rough, 0.002) * max(rough * rough, 0.002) + 0.00015;
        float ndh = max(dot(n, h), 0.0);
        float ndl = max(dot(n, light), 0.0);
        float ndv = max(dot(n, view), 1e-4);
        float vdh = max(dot(view, h), 0.0);
        float lobe = ndh * ndh * (a2 - 1.0) + 1.0;
        float D = a2 / (3.14159265 * lobe * lobe);
        float visibility = 0.5 / max(ndl * sqrt(ndv * ndv * (1.0 - a2) + a2) + ndv * sqrt(ndl * ndl * (1.0 - a2) + a2), 1e-5);
        float F = 0.0204 + 0.9796 * pow(1.0 - vdh, 5.0);
        vec3 radiance = mix(mix(vec3(1.0), vec3(1.0, 0.62, 0.35), duskAmount) * sunColor, 0.25 * vec3(0.18, 0.24, 0.36), nightAmount) *
                        sunStrength * 3.14159265;
        linearLit += min(radiance * D * visibility * F * ndl * sunShadow, vec3(40.0)) / max(alpha, 0.1);
        if (sea && H > 0.0) {
            linearLit += albedo * waterDecode(sunTint) * pow(clamp(dot(view, -light), 0.0, 1.0), 3.0) * lift *
                         clamp(max(2.4 * swell.steepness, 3.2 * swell.fold), 0.0, 1.0) *
                         (0.55 + 0.45 * (1.0 - max(dot(n, light), 0.0))) * (1.0 - fresnel) * sunShadow * 2.5;
        }
        float amount = 0.45 + foamSetting;
        float onTop = mix(0.35, 1.0, smoothstep(-0.1, 0.45, height / max(H, 0.05)));
        float coverage = 0.0;
        if (sea) {
            coverage += (1.15 * crest * onTop + 0.85 * surf) * amount +
                        smoothstep(0.12, 0.30, swell.fold) * (1.0 - swell.calm) * 0.8 * amount * onTop;
        }
        if (river) {
            float speed = length(current);
            float against = 0.0;
            if (speed > 0.05 && dot(depthSlope, depthSlope) > 1e-6) {
                against = clamp(dot(current, -normalize(depthSlope)) / speed, 0.0, 1.0);
            }
            coverage += (smoothstep(1.2, 3.0, speed) * (1.0 - smoothstep(0.1, 0.6, column)) +
                         smoothstep(0.3, 1.5, speed) * (1.0 - smoothstep(0.0, 0.35, column)) * (0.35 + 0.65 * against) * 0.8 +
                         smoothstep(0.4, 2.0, speed) * (0.15 + 0.35 * smoothstep(0.35, 0.75, drifted.a))) * amount;
        }
        coverage = clamp(coverage + 0.85 * wake + impactFoam + fluid.a * (0.55 + 0.35 * foamSetting), 0.0, 1.0);
        if (coverage > 0.002) {
            vec2 maskAt = sea ? rest.xz - seaSwell.zw * clockTime * 0.35 : rest.xz;
            float still = textureGrad(waterFoamMask, maskAt / 3.2, restX / 3.2, restY / 3.2).r;
            float flowedA = textureGrad(waterFoamMask, flowUV(world, current, 3.2, flowA, jumpA), worldX / 3.2, worldY / 3.2).r;
            float flowedB = textureGrad(waterFoamMask, flowUV(world, current, 3.2, flowB, jumpB), worldX / 3.2, worldY / 3.2).r;
            float mask = still * (1.0 - stir) + (flowedA * weight + flowedB * (1.0 - weight)) * stir;
            mask = 0.8 * mask + 0.2 * textureGrad(waterNoise, world / 7.0, worldX / 7.0, worldY / 7.0).g;
            float lace = smoothstep(1.0 - coverage, 1.18 - coverage, mask);
            foam = mix(lace, 0.8 * coverage, smoothstep(1.5, 6.0, footprint / 3.2 * 1024.0)) * 0.96;
            vec3 foamLit = waterDecode(0.85 * (0.75 * waterSky(vec3(0.0, 1.0, 0.0)) + sunTint * max(dot(n, light), 0.0) * sunShadow));
            linearLit = mix(linearLit, foamLit, foam);
            alpha = mix(alpha, transmission ? 1.0 : 0.94, foam);
        }
        lit = waterEncode(linearLit);
    } else {
        float absorption = 1.0 - exp(-depth / max(clarity, 0.01));
        vec3 tint;
        if (realistic) {
            tint = mix(vec3(0.008, 0.060, 0.100), vec3(0.18, 0.43, 0.40), exp(-vec3(0.78, 0.28, 0.10) * depth / max(clarity, 0.01)));
        } else if (fantasy) {
            tint = mix(vec3(0.18, 0.72, 0.68), vec3(0.025, 0.25, 0.39), smoothstep(0.06, 0.88, absorption));
            tint = mix(tint, vec3(0.018, 0.13, 0.25), smoothstep(0.72, 1.0, absorption));
        } else {
            tint = mix(vec3(0.16, 0.41, 0.35), vec3(0.022, 0.12, 0.16), absorption);
        }
        if (customWater.x > 0.5) tint = mix(tint, importedColour, realistic ? 0.42 : fantasy ? 0.35 : 0.55);
        if (customWater.w > 0.5) tint *= mix(0.65, 1.0, data.a);
        if (shadingView == 1) {
            finalColor = vec4(tint, max(absorption, 0.35) * smoothstep(0.0, 0.028, depth));
            return;
        }
        tint *= mix(vec3(1.0), vec3(0.18, 0.27, 0.43), nightAmount);
        float bodyAlpha = absorption * (realistic ? 0.92 : fantasy ? 0.80 : 0.87);
        alpha = fresnel + (1.0 - fresnel) * bodyAlpha;
        lit = (reflected * fresnel + tint * (1.0 - fresnel) * bodyAlpha) / max(alpha, 0.001);
        if (transmission) {
            vec3 extinction = realistic ? vec3(0.78, 0.28, 0.10) : vec3(0.65, 0.25, 0.18);
            vec3 through = exp(-extinction * path / max(clarity, 0.01));
            float sediment = 0.0;
            if (path > 0.18) {
                vec3 bottom = hasBed ? bed : worldPos - view * path;
                vec3 q1 = mix(bottom, worldPos, 1.0 / 6.0);
                vec3 q2 = mix(bottom, worldPos, 0.5);
                vec3 q3 = mix(bottom, worldPos, 5.0 / 6.0);
                sediment = (noise(1.7 * q1.xz + vec2(1.3 * q1.y, -0.9 * q1.y)) +
                            noise(1.7 * q2.xz + vec2(1.3 * q2.y, -0.9 * q2.y)) +
                            noise(1.7 * q3.xz + vec2(1.3 * q3.y, -0.9 * q3.y))) / 3.0;
            }
            vec3 body = transmitted * through + tint * (1.0 - through) +
                        mix(vec3(0.05, 0.17, 0.14), vec3(0.02, 0.06, 0.11), nightAmount) * (1.0 - exp(-path / max(clarity, 0.1))) *
                            (0.04 + 0.055 * sediment) * max(0.7 * light.y + 0.3, 0.0) * sunStrength;
            lit = mix(lit, mix(body, reflected, fresnel), near);
            alpha = mix(alpha, 1.0, near);
        }
        float ndh = max(dot(n, normalize(view + light)), 0.0);
        float sheet = sea ? (1.0 - smoothstep(0.0, 0.55, texCoord.x)) * (1.0 - swell.calm) : 0.0;
        float gloss;
        if (style == 0) {
            gloss = pow(ndh, mix(mix(240.0, 14.0, rough * rough), 24.0, sheet)) * (1.0 - rough);
        } else {
            // The GGX lobe normalised to 1 at its peak, losing height only with
            // the square root of the widening.
            float a = max(rough * rough, 0.004) + 0.0045;
            float a2 = a * a;
            float sharp = max(defaultRough * defaultRough, 0.004) + 0.0045;
            float g = a2 / max(ndh * ndh * (a2 - 1.0) + 1.0, 1e-6);
            gloss = g * g * min(sharp / a, 1.0) * smoothstep(0.0, 0.06, dot(n, light));
            gloss = mix(gloss, 0.5 * pow(ndh, 24.0), sheet);
        }
        float strength = (realistic ? 0.92 : fantasy ? 0.46 : 0.70) * mix(1.0, 0.55, sheet);
        if (fantasy) {
            gloss = smoothstep(0.12, 0.72, gloss) *
                    (0.72 + 0.28 * smoothstep(0.45, 0.85, 0.5 + 0.5 * sin(2.1 * dot(p, vec2(1.3, 0.7)) - t)));
        }
        lit += mix(vec3(1.0, 0.86, 0.60) * sunColor, vec3(0.18, 0.24, 0.36), nightAmount) * gloss * strength * sunStrength;
        if (sea && H > 0.0) {
            lit += mix(vec3(0.10, 0.50, 0.40) * sunColor, vec3(0.05, 0.15, 0.23), nightAmount) *
                   pow(clamp(dot(view, -light), 0.0, 1.0), 3.0) * lift * clamp(2.4 * swell.steepness, 0.0, 1.0) *
                   (1.0 - fresnel) * sunStrength * 1.3;
        }
        float grain = near > 0.0 ? mix(0.5, noise(9.0 * p + vec2(0.13, -0.09) * t), near) : 0.5;
        float breaker = 0.5 + 0.5 * sin(30.0 * column - 1.6 * t + (near > 0.0 ? 5.0 * near * noise(2.7 * p) : 0.0));
        if (realistic) {
            foam = (1.0 - smoothstep(0.018, river ? 0.36 : 0.16, column)) * smoothstep(0.48, 0.86, breaker + 0.23 * grain) * foamSetting;
            foam = clamp(foam * (river ? 0.76 : 0.56) + 0.72 * wake, 0.0, 0.78);
        } else if (fantasy) {
            float ribbon = 0.68 + 0.32 * sin(21.0 * column - 0.72 * t + 3.0 * noise(1.6 * p));
            foam = (1.0 - smoothstep(0.018, 0.34, column)) * smoothstep(0.50, 0.76, ribbon) * foamSetting;
            foam = clamp(0.82 * foam + 1.15 * wake, 0.0, 0.90);
        } else {
            foam = (1.0 - smoothstep(0.025, river ? 0.36 : 0.23, depth)) * smoothstep(0.42, 0.8, breaker + 0.2 * grain) * foamSetting;
            foam = clamp(0.68 * foam + wake, 0.0, 0.8);
        }
        if (sea) {
            // Streaks along the crest, in the fixed frame of the open sea.
            vec2 along = seaSwell.zw;
            vec2 q = vec2(dot(world, along), dot(world, vec2(-along.y, along.x)));
            float seaFoam = 0.0;
            if (crest + surf > 0.001) {
                float cells = 0.5 * noise(q * vec2(2.2, 0.7) + vec2(-0.6 * clockTime, 0.0), 2.2 * seaSpacing) +
                              0.3 * noise(q * vec2(5.1, 2.3) + vec2(0.2, 0.11) * clockTime, 5.1 * seaSpacing) +
                              0.2 * noise(q * vec2(11.0, 6.0) - vec2(0.6 * clockTime, 0.0), 11.0 * seaSpacing);
                seaFoam = crest * (0.55 + 0.75 * smoothstep(0.22, 0.78, cells)) * 1.25 + surf * smoothstep(0.30, 0.92, cells);
            }
            foam = clamp(seaFoam * (0.35 + foamSetting) + wake, 0.0, 0.95);
        }
        foam = clamp(foam + impactFoam + fluid.a * (0.55 + 0.35 * foamSetting), 0.0, 0.96);
        vec3 foamColour = realistic ? vec3(0.84, 0.89, 0.84) : fantasy ? vec3(0.82, 0.96, 0.91) : vec3(0.79, 0.87, 0.80);
        lit = mix(lit, mix(foamColour, vec3(0.17, 0.23, 0.31), nightAmount), foam);
        alpha = mix(alpha, transmission ? 1.0 : 0.94, foam);
    }

    float dist = length(worldPos - viewPos);
    if (fogDensity > 0.0) {
        float density = fogDensityAt(worldPos);
        lit = mix(lit, fogColour(), 1.0 - exp(-(dist * density) * (dist * density)));
    }

    // The ocean ring ends in a square 1 km out, and nothing behind it may show.
    float fade = smoothstep(0.65 * viewDistance, 0.95 * viewDistance, dist);
    if (fade > 0.0) {
        vec3 toward = normalize(vec3(-view.x, max(-view.y, 0.015), -view.z));
        vec3 horizon = rainSkySettings.x > 0.5 ? panoramaAt(toward, 1.0) : waterSky(toward);
        lit = mix(lit, horizon, fade);
        alpha = mix(alpha, 1.0, fade);
    }

    // Contact foam stays opaque to the last centimetre of column.
    float fringe = mix(smoothstep(0.0, 0.085, depth),
                       smoothstep(0.0, 0.12, contact) * (sea ? smoothstep(0.0, 0.20, column) : 1.0),
                       hasBed ? near : 0.0);
    float outAlpha = mix(alpha * fringe, alpha, clamp(foam, 0.0, 1.0) * smoothstep(0.0, sea ? 0.10 : 0.012, column));
    finalColor = vec4(lit, outAlpha);
}
)GLSL";

}  // namespace

// Stacks the text blocks in front of kWaterVertex. Each insertion goes directly under the first
// line, so the block inserted last ends up highest: version line, fluid, sea, waves, then the
// body. GLSL needs a name declared before its use, so a block can rely only on blocks inserted
// after it, and swapping these calls may stop the shader from compiling. The WaterVariant flags
// are not applied here; the vertex program decides per vertex from the body's slot and style.
std::string WaterVertexSource() {
    // Versioned has to run before the first insertion. kWaterVertex opens with its vertexPosition
    // input, so without a version line in front, the first block would land below that declaration
    // instead of above the whole body. The body also uses MUL for its matrix products without
    // declaring it, so that name too has to be in place above the body by the time the text is
    // finished.
    std::string text = Versioned(kWaterVertex);
    // The body calls waterWaves and waterFetch without declaring them. Here only the x of
    // waterWaves is used, as a height scaled by the wave setting and a shore factor that is 0 up
    // to a depth of 0.03 and 1 from 0.65. At a depth of 0.34, halfway between, the factor is 0.5
    // and the waves stand at half height. The fragment program repeats this factor for the slope
    // and also uses its derivative, so a change to the two limits has to be made in all three
    // places.
    text = AfterFirstLine(std::move(text), WaveBlock());
    // seaAt is told how coarse the mesh is at the vertex. With a density of 1 and no detail limit,
    // a vertex 100 m from the anchor gets max(0.32, 0.025 * 100) = 2.5, and one 5 m away gets the
    // floor of 0.32. Above 4.3056 the spacing is raised to at least twice seaTexel.z and grows
    // with the distance from seaInside. Offset and height are then scaled by a factor that falls
    // from 1 at a depth of 0.35 to 0 at the shoreline, which pins the water's edge in place.
    text = WaterWithSea(std::move(text));
    // The red value of fluidAt is added to the height. It is scaled by the shore factor but not by
    // the wave setting, so a body whose wave strength is 0 still shows it. The fragment program
    // calls the same function and takes green and blue as an extra current and alpha as foam. This
    // is the last insertion, so the fluid text stands directly under the version line, above the
    // sea and the waves, and cannot use anything those two declare.
    text = AfterFirstLine(std::move(text), FluidBlock());
    // The outputs of this program must match the inputs of kWaterFragment in name and type:
    // worldPos, waterRestPos, texCoord, waterSlot and waterFlow. waterSlot is an integer and
    // therefore flat, so a triangle takes it from a single vertex, and the three vertices of a
    // triangle have to belong to the same body. A new output also needs a value in the early
    // return for other draw groups, as the existing ones have, or it is left undefined there.
    return text;
}

// Stacks the blocks as for the vertex program, which gives from top to bottom: version line,
// shadows, fluid, sea, waves, rain, body. The body defines hash(vec2), noise(vec2) and noise(vec2,
// float) itself, so an inserted block that defined one of these with the same parameters would
// break the compile. Without a variant the body sets only WATER_SEA, to true. main also reads
// WATER_ULTRA, WATER_REALISTIC and WATER_FANTASY, so in this form the text placed in front has to
// define those three.
std::string WaterFragmentSource() {
    // The version line must exist before any block goes in under it. The body wrapped here keeps a
    // balance between slope and variance: as a ripple layer gets too fine for the pixel, its slope
    // fades and its variance grows. Roughness is then the fourth root of rough to the fourth plus
    // twice the variance. A roughness of 0.07 with a variance of 0.005 gives the fourth root of
    // 0.000024 + 0.01, about 0.32. Fading a layer without adding its variance would leave distant
    // water too much like a mirror.
    std::string text = Versioned(kWaterFragment);
    // main uses rainAmount, rainExposure and rainRippleSlope without declaring them. The ripples
    // are added as a slope, like every other layer, so their place in the sum is free as long as
    // it comes before the normal is built. They are scaled by shore, which reaches 0 where the
    // water column does. The wake rings that follow work the same way: a ring's front stands at
    // 0.22 + 0.85 * age, so 1.07 m after one second, and it has faded out by 2.4 seconds.
    text = AfterFirstLine(std::move(text), RainBlock());
    // waterWaves runs again for each pixel, at the rest position and with the same drift and time
    // as in the vertex program, so the normal follows the displaced mesh. Passing worldPos would
    // shift the slopes, because the sea also moves its vertices sideways. Outside the sea, the
    // shore factor's own derivative is added, since a height that fades with depth is a slope too:
    // with e = (depth - 0.03) / 0.62 it is 6e(1 - e) / 0.62, about 2.4 at e = 0.5. It is skipped
    // where det is near 0, as depthSlope divides by det.
    text = AfterFirstLine(std::move(text), WaveBlock());
    // Here seaAt gets the pixel's own spacing, at least 0.02, instead of the mesh's. Foam is
    // placed by the wave's phase. A phase of 7 wraps to 7 - 6.283 = 0.717, near the crest foam's
    // centre at 0.45, while the surf trail sees behind = fract(-7 / 6.283) = 0.886 and has decayed
    // to exp(-4.6 * 0.886), about 0.02. As swell.blur rises, both turn into the constants 0.155
    // and 0.21. These are close to the averages of the two curves over one wave, so the amount of
    // foam holds when single crests blur.
    text = WaterWithSea(std::move(text));
    // Green and blue of fluidAt are added to the mesh's flow to form current, which moves the
    // ultra textures in two phases half a cycle apart. The first layer's weight is 1 - abs(1 - 2 *
    // flowA). At flowA = 0, where that layer jumps back, it weighs 0; at flowA = 0.5 it weighs 1,
    // just as the second layer jumps. Each reset is therefore hidden by the other layer. Changing
    // the half-cycle offset or the weight on its own would make the jumps visible.
    text = AfterFirstLine(std::move(text), FluidBlock());
    // waterShadow depends on names the body does not declare, among them shadowEnabled,
    // ShadowCascade, cascadeVP and shadowMap. It compares four neighbouring depths first and
    // blends the results afterwards, because a blend of the depths themselves would give false
    // shadow edges. With a fade of 1, a fully blocked point keeps 1 - 0.87 = 0.13 of the sun and a
    // half blocked one 1 - 0.435 = 0.565. A point outside the cascades or the map counts as lit.
    // In the body only the ultra style calls it.
    text = AfterFirstLine(std::move(text), ShadowBlock());
    // In the finished program, alpha rises to 1 close to the camera when a scene copy is
    // available, because the bed's colour is then already mixed into the water and a lower alpha
    // would let the scene count twice. The fringe afterwards lowers it again where water meets
    // ground, within 0.12 of contact. Far away the colour moves to the sky at the horizon: with a
    // viewDistance of 1000 this starts at 650 and is complete at 950, where alpha is 1 as well.
    return text;
}

// Fixes what a draw may contain, not what a pixel is: main still tests style and slot next to each
// flag. A draw with an ultra sea and a realistic lake needs ultra, sea and realistic all set. A
// flag set without need only costs time, while one left out changes how the bodies that need it
// look. The defines are inserted last, so they stand above all the blocks, and any block that
// tests these names sees them too.
std::string WaterFragmentSource(const WaterVariant& variant) {
    // Must precede the body's #ifndef WATER_FIXED, which would otherwise define WATER_SEA as true.
    // A second definition with a different value is an error in GLSL, so the marker and the fixed
    // WATER_SEA belong together. The newline is needed because a directive takes up the rest of
    // its line.
    std::string lines = "#define WATER_FIXED\n";
    // When false, a body of style 3 falls through to the last else branches and gets the classic
    // ripples and tint. When true, its colour is worked out in linear light, with extinction along
    // the refracted path. The ray's cosine in water is sqrt(1 - (1 - u * u) * 0.5625), where
    // 0.5625 is the square of 0.75, about 1 / 1.333. At u = 0.5 that is 0.76, so the view crosses
    // a depth of 2 over 2 / 0.76 = 2.6. u is held at 0.05 or more.
    lines += DefineFlag("WATER_ULTRA", variant.ultra);
    // Not a style: main combines it with slot == seaSlot, and the sea can have any style. When
    // false, swell keeps its neutral values, depth comes from the mesh alone and fetch from
    // waterFetch. The vertex program does not read this flag and moves the sea's vertices by its
    // own slot test. A sea body drawn with the flag off would therefore still heave, but its
    // normals and foam would know nothing of the swell.
    lines += DefineFlag("WATER_SEA", variant.sea);
    // Covers bodies of style 1. Their tint fades from a shallow to a deep colour at a different
    // rate per channel: at depth 2 and clarity 1 the shallow colour keeps exp(-1.56) = 0.21 of its
    // share in red, 0.57 in green and 0.82 in blue, so red goes first. River ripples line up with
    // the flow only when its length is above 0.02, because normalising a zero vector is undefined;
    // slower rivers use the still-water pattern.
    lines += DefineFlag("WATER_REALISTIC", variant.realistic);
    // Covers bodies of style 2. They reflect more when seen from above, as their Fresnel term
    // starts at 0.045 with an exponent of 3.6, against 0.0204 and 5 for the others. Without a
    // panorama they reflect a plain two-colour gradient instead of waterSky. Absorption is 1 -
    // exp(-depth / clarity), so at a depth equal to the clarity it is 0.63, and the body's share
    // of alpha is 0.63 * 0.80 = 0.51.
    lines += DefineFlag("WATER_FANTASY", variant.fantasy);
    // The plain source is complete before the defines go in, so its version line stays first;
    // writing the defines in front of the text would push #version down, which GLSL rejects. lines
    // lives until this function returns, so the pointer from c_str() stays valid for the whole
    // call.
    return AfterFirstLine(WaterFragmentSource(), lines.c_str());
}

// Gives each combination of the four flags its own number from 0 to 15. The classic style has no
// bit because it is the fall-through branch and is present in each variant.
int WaterVariant::Index() const {
    // An ultra sea together with a realistic lake gives 1 | 2 | 4 = 7, and classic lakes alone
    // give 0. The bits must stay distinct, or two different programs would share one number.
    return (ultra ? 1 : 0) | (sea ? 2 : 0) | (realistic ? 4 : 0) | (fantasy ? 8 : 0);
}

}  // namespace quorin::core
