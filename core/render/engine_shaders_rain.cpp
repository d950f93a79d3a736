// The rain particles: one static mesh of quads that the vertex program places
// around the camera as falling streaks, impact rings, spray beads and drips
// from roof edges. Absent particles are collapsed outside the clip volume, so
// the whole rain is one draw.
#include "core/render/engine_shaders.h"
#include "core/render/shader_blocks.h"

namespace quorin::core {

namespace {

// The rounded normal x picks the particle: 0 streak, 1 ring, 2 spray, 3 roof drip, above 3 the
// drip's splash. The corners of a quad must share that number, the cell and the lane, so that an
// early return hides all of them. The hashes leave the kind out, so a ring with its streak's cell
// and lane has the same seed and speed, and its age is 0 just as the streak reaches floorY. A drop
// 4.905 m high falls for 1 s; its splash ends by 1.26 s, before the shortest cycle of 1.35 s
// restarts.
const char* kRainVertex = R"GLSL(in vec3 vertexPosition;
in vec3 vertexNormal;
in vec2 vertexTexCoord;
uniform mat4 mvp;
uniform sampler2D rainSurfaceMap;
uniform vec4 rainSurfaceArea;
uniform float rainSurfaceRange;
uniform float rainAmount;
uniform float rainRunoff;
uniform vec3 viewPos;
uniform vec3 camForward;
uniform vec3 camRight;
uniform vec2 wind;
uniform float clockTime;
uniform float nightAmount;
uniform vec3 sunDir;
uniform float sunStrength;
uniform float pixelScale;
uniform float orthographic;
out vec2 uv;
out vec3 worldPos;
out vec3 tint;
out float opacity;
out float kind;

float hash(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }

// Height of the highest captured surface over a point.
float surfaceHeight(vec2 p) {
    vec2 at = vec2((p.x - rainSurfaceArea.x) / (2.0 * rainSurfaceArea.z) + 0.5,
                   -(p.y - rainSurfaceArea.y) / (2.0 * rainSurfaceArea.z) + 0.5);
    return rainSurfaceArea.w - textureLod(rainSurfaceMap, at, 0.0).r * rainSurfaceRange;
}

void main() {
    // Every vertex starts hidden.
    gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
    uv = vertexTexCoord;
    worldPos = vec3(0.0);
    tint = vec3(0.0);
    opacity = 0.0;
    kind = 0.0;
    int k = int(floor(vertexNormal.x + 0.5));
    float lane = vertexPosition.y;
    float u = vertexTexCoord.x;
    float v = vertexTexCoord.y;
    // 2 m cells around the camera, 64 m across.
    vec2 cell = floor(viewPos.xz / 2.0) + vertexPosition.xz;
    vec2 key = cell + lane * vec2(71.17, 19.83);
    float seed = hash(key + 5.9);
    float size = hash(key + 31.3);
    float forcing = k <= 2 ? rainAmount : rainRunoff;
    // Density follows the forcing without a whole lane popping in at once.
    float presence = clamp((forcing - hash(key + 17.1)) * 24.0, 0.0, 1.0);
    if (presence <= 0.0) return;
    vec2 hit = (cell + vec2(hash(key + 1.3), hash(key + 2.7))) * 2.0;
    float radial = length(hit - viewPos.xz);
    float fade = (1.0 - smoothstep(24.0, 32.0, radial)) * presence;
    if (fade <= 0.0) return;
    float floorY = surfaceHeight(hit);
    vec3 p;
    vec3 colour;
    float alpha;
    float shadeKind;
    if (k >= 3) {
        if (radial > 24.0) return;
        // The probe toward the largest drop over 1.2 m, the first on a tie.
        vec2 probe = vec2(0.0);
        float best = 1.2;
        bool found = false;
        float drop = floorY - surfaceHeight(hit + vec2(0.48, 0.0));
        if (drop > best) { best = drop; probe = vec2(0.48, 0.0); found = true; }
        drop = floorY - surfaceHeight(hit + vec2(-0.48, 0.0));
        if (drop > best) { best = drop; probe = vec2(-0.48, 0.0); found = true; }
        drop = floorY - surfaceHeight(hit + vec2(0.0, 0.48));
        if (drop > best) { best = drop; probe = vec2(0.0, 0.48); found = true; }
        drop = floorY - surfaceHeight(hit + vec2(0.0, -0.48));
        if (drop > best) { best = drop; probe = vec2(0.0, -0.48); found = true; }
        if (!found) return;
        float inside = 0.0;
        float outside = 1.0;
        for (int i = 0; i < 5; ++i) {
            float middle = 0.5 * (inside + outside);
            if (surfaceHeight(hit + probe * middle) > floorY - 0.6) {
                inside = middle;
            } else {
                outside = middle;
            }
        }
        vec2 edge = hit + probe * outside + normalize(probe) * 0.045;
        float ground = surfaceHeight(edge);
        float height = floorY - ground;
        if (height < 1.0 || height > 30.0) return;
        float fall = sqrt(2.0 * height / 9.81);
        float cycle = fall + 0.35 + 0.8 * seed;
        float age = mod(clockTime + 19.0 * seed, cycle);
        p = vec3(edge.x, floorY, edge.y);
        if (k == 3) {
            if (age > fall) return;
            float speed = max(0.4, 9.81 * age);
            p.y -= 4.905 * age * age;
            vec3 side = cross(vec3(0.0, -1.0, 0.0), normalize(viewPos - p));
            side = length(side) < 0.01 ? camRight : normalize(side);
            float depth = orthographic > 0.5 ? 1.0 : max(dot(p - viewPos, camForward), 0.1);
            float physical = mix(0.006, 0.012, size);
            float width = max(physical, pixelScale * depth * 0.7);
            p += side * u * width;
            p.y += (1.0 - v) * 0.5 * speed * 0.025;
            alpha = fade * physical / width * 0.75;
            shadeKind = 0.0;
        } else {
            float a = age - fall;
            if (a < 0.0 || a > 0.26) return;
            p.y = ground + 0.028 + 1.2 * a - 4.9 * a * a + 0.035 * v;
            p += camRight * u * (0.04 + 0.48 * a);
            alpha = fade * (1.0 - a / 0.26) * 0.65;
            shadeKind = 2.0;
        }
        alpha *= smoothstep(0.6, 1.6, length(p - viewPos)) * (1.0 - smoothstep(17.0, 24.0, abs(p.y - viewPos.y)));
        colour = mix(vec3(0.70, 0.76, 0.78), vec3(0.12, 0.17, 0.24), nightAmount);
    } else {
        float speed = mix(5.5, 9.0, size);
        float cycle = 48.0 / speed;
        // The modulo runs in world height, so moving up or down keeps nearby drops in place.
        float y = viewPos.y + 24.0 - mod(viewPos.y + 24.0 + clockTime * speed + 48.0 * seed, 48.0);
        float age = mod(clockTime + seed * cycle + floorY / speed, cycle);
        bool onWater = abs(floorY - waterAt(hit).x) < 0.06;
        p = vec3(hit.x, floorY + 0.025, hit.y);
        float backlight = pow(max(dot(-normalize(viewPos - p), sunDir), 0.0), 6.0) * min(sunStrength, 1.5);
        colour = mix(vec3(0.65, 0.72, 0.76), vec3(0.12, 0.17, 0.24), nightAmount) + vec3(0.24, 0.23, 0.20) * backlight;
        if (k == 0) {
            vec3 velocity = vec3(wind.x, -speed, wind.y);
            float trail = speed * mix(0.018, 0.032, seed);
            if (y + trail < floorY || abs(y - viewPos.y) > 23.9) return;
            // Drifted with the wind so that the drop lands on its spot.
            p = vec3(hit.x, y, hit.y) - vec3(wind.x, 0.0, wind.y) * (y - floorY) / speed;
            vec3 side = cross(normalize(velocity), normalize(viewPos - p));
            side = length(side) < 0.01 ? camRight : normalize(side);
            float depth = orthographic > 0.5 ? 1.0 : max(dot(p - viewPos, camForward), 0.1);
            float physical = mix(0.003, 0.008, size);
            float width = max(physical, pixelScale * depth * 0.65);
            p -= velocity / speed * ((1.0 - v) * 0.5 * trail);
            p += side * u * width;
            fade *= smoothstep(0.65, 1.8, length(p - viewPos)) * (1.0 - smoothstep(17.0, 24.0, abs(y - viewPos.y)));
            alpha = fade * physical / width * mix(0.35, 0.65, size);
            shadeKind = 0.0;
        } else {
            float life = k == 1 ? (onWater ? 0.62 : 0.28) : 0.22;
            if (age > life || abs(floorY - viewPos.y) > 24.0 || radial > 24.0) return;
            fade *= 1.0 - smoothstep(15.0, 24.0, radial);
            float w = age / life;
            if (k == 1) {
                float texel = 2.0 * rainSurfaceArea.z / 512.0;
                float dx = (surfaceHeight(hit + vec2(texel, 0.0)) - surfaceHeight(hit - vec2(texel, 0.0))) / (2.0 * texel);
                float dz = (surfaceHeight(hit + vec2(0.0, texel)) - surfaceHeight(hit - vec2(0.0, texel))) / (2.0 * texel);
                // A silhouette edge is no surface.
                if (abs(dx) + abs(dz) > 2.5) return;
                float radius = 0.018 + age * (onWater ? 0.65 : 0.32);
                p += vec3(u, dx * u + dz * v, v) * radius;
                alpha = fade * (1.0 - w) * (1.0 - w) * (onWater ? 0.34 : 0.10);
                shadeKind = 1.0;
            } else {
                float lift = 1.15 * age - 4.9 * age * age;
                p += camRight * u * (0.035 + 0.42 * age) + vec3(0.0, lift + 0.026 * v + 0.028, 0.0);
                alpha = fade * (1.0 - w) * 0.45;
                shadeKind = 2.0;
            }
        }
    }
    uv = vec2(u, v);
    worldPos = p;
    tint = colour;
    opacity = alpha;
    kind = shadeKind;
    gl_Position = MUL(mvp, vec4(p, 1.0));
}
)GLSL";

// Straight alpha for the blending in force.
const char* kRainFragment = R"GLSL(in vec2 uv;
in vec3 worldPos;
in vec3 tint;
in float opacity;
in float kind;
uniform sampler2D rainSurfaceMap;
uniform vec4 rainSurfaceArea;
uniform float rainSurfaceRange;
out vec4 finalColor;

void main() {
    vec2 at = vec2((worldPos.x - rainSurfaceArea.x) / (2.0 * rainSurfaceArea.z) + 0.5,
                   -(worldPos.z - rainSurfaceArea.y) / (2.0 * rainSurfaceArea.z) + 0.5);
    float floorY = rainSurfaceArea.w - texture(rainSurfaceMap, at).r * rainSurfaceRange;
    // Under a roof or in the ground.
    if (worldPos.y < floorY - 0.035) discard;
    float alpha = opacity;
    if (kind < 0.5) {
        alpha *= exp(-4.5 * uv.x * uv.x) * (1.0 - smoothstep(0.55, 1.0, abs(uv.y))) *
                 smoothstep(-0.015, 0.10, worldPos.y - floorY);
    } else if (kind < 1.5) {
        float r = length(uv);
        float aa = max(fwidth(r), 0.025);
        alpha *= (1.0 - smoothstep(0.075, 0.075 + aa, abs(r - 0.76))) * smoothstep(0.0, 0.12, worldPos.y - floorY + 0.06);
    } else {
        vec2 b = vec2(fract((uv.x + 1.0) * 1.5) * 2.0 - 1.0, uv.y);
        alpha *= 1.0 - smoothstep(0.16, 0.48, length(vec2(b.x, 1.4 * b.y)));
    }
    if (alpha < 0.001) discard;
    finalColor = vec4(tint, alpha);
}
)GLSL";

}  // namespace

// The body calls waterAt without defining it, to tell rings on water from rings on ground, so this
// program takes the water block and the fragment program does not. Versioned has to run first:
// AfterFirstLine inserts behind the first newline, which in the bare body follows the first
// attribute. Streaks and falling drips are widened to a share of a pixel when far away, and their
// alpha drops by the same ratio: a 0.003 m streak drawn 0.006 m wide gets half its alpha, so
// distance does not make the rain look denser.
std::string RainVertexSource() { return AfterFirstLine(Versioned(kRainVertex), WaterMapBlock()); }

// The surface lookup repeats the one in the vertex program, so both must see the same map, area
// and range uniforms; otherwise drops are cut at a height other than the one they land on. The
// kind arrives as a float and is compared at 0.5 and 1.5, halfway between the values 0, 1 and 2
// written by the vertex program. Kind 0 is a soft streak, kind 1 a ring of radius 0.76 in quad
// units, and kind 2 splits uv.x from -1 to 1 into three beads by taking the fraction of a value
// running from 0 to 3.
std::string RainFragmentSource() { return Versioned(kRainFragment); }

}  // namespace quorin::core
