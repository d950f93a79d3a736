// The waterfall program: the curtain ring becomes a thick, bending, turbulent
// sheet along a ballistic centre line, and the particle quads become mist,
// splash droplets and threads; the fragment side gives the sheet its look in
// three water styles, refracts the captured scene and softens intersections.
#include "core/render/engine_shaders.h"
#include "core/render/shader_blocks.h"

namespace quorin::core {

namespace {

// Two GLSL sources are held as raw strings and returned by the two functions at the end of the
// file. One program draws both kinds of geometry: particlePass selects the sheet path or the
// billboard path, and both stages must see the same value. The vertex stage places each point and
// passes on position, normal, uv, opacity and fog; the fragment stage turns these into colour and
// alpha. Both stages unpack fallSize as width, height, forward reach and speed, and fallSettings
// as heading, foam, mist and seed, so a change of packing must be made in both strings.
const char* kWaterfallVertex = R"GLSL(in vec3 vertexPosition;
in vec3 vertexNormal;
in vec2 vertexTexCoord;
uniform mat4 mvp;
uniform vec3 outlet;
uniform vec4 fallSize;
uniform vec4 fallSettings;
uniform vec3 cameraRight;
uniform vec3 cameraUp;
uniform float clockTime;
uniform float particlePass;
uniform vec3 viewPos;
uniform float fogDensity;
uniform float fogHeight;
uniform float viewDistance;
out vec3 worldPos;
out float fogAmount;
out vec3 normal;
out vec2 uv;
out float opacity;
out float particleKind;

float rnd(float p) { return fract(sin(127.1 * p + 17.7 * fallSettings.w) * 43758.5453); }

vec3 fallRight() { return vec3(cos(fallSettings.x), 0.0, -sin(fallSettings.x)); }
vec3 fallForward() { return vec3(sin(fallSettings.x), 0.0, cos(fallSettings.x)); }

// The inner skin must not fold at a tight lip: at most 0.45 of the curvature radius.
float fallThickness(float v) {
    float W = fallSize.x;
    float H = fallSize.y;
    float R = fallSize.z;
    float S = fallSize.w;
    float L = length(vec2(R, 2.0 * H * v));
    return min(clamp(0.06 + 0.035 * W + 0.025 * S, 0.08, 0.45) * (1.0 - 0.3 * v),
               0.45 * L * L * L / max(0.001, 2.0 * H * R));
}

vec3 streamPoint(vec2 section, float v, float t) {
    float W = fallSize.x;
    float H = fallSize.y;
    float R = fallSize.z;
    float a = section.x;
    float b = section.y;
    vec3 forward = fallForward();
    float turbulence = smoothstep(0.08, 0.85, v);
    float ruffle = (sin(10.5 * a + 17.0 * v - 5.0 * t) * sin(28.0 * v - 7.0 * t) * 0.045 +
                    sin(9.0 * b + 39.0 * v - 8.0 * t) * 0.032) * min(W, 2.0) * turbulence;
    vec3 bend = normalize(vec3(0.0, R, 0.0) + forward * max(0.001, 2.0 * H * v));
    float ribs = 1.0 + turbulence * (0.12 * sin(23.0 * v - 4.0 * t + 7.0 * b) + 0.10 * sin(46.0 * v - 8.0 * t + 9.0 * a));
    float sway = sin(17.0 * v - 3.5 * t) * 0.045 * W * turbulence;
    return outlet + fallRight() * (a * 0.5 * W * (1.0 + 0.1 * v) * ribs + sway) + forward * (R * v + ruffle) -
           vec3(0.0, H * v * v, 0.0) + bend * (b * fallThickness(v) * ribs);
}

void main() {
    uv = vertexTexCoord;
    opacity = 1.0;
    particleKind = 0.0;
    float W = fallSize.x;
    float H = fallSize.y;
    float R = fallSize.z;
    float S = fallSize.w;
    float foam = fallSettings.y;
    float mist = fallSettings.z;
    float t = clockTime * S;
    vec3 right = fallRight();
    vec3 forward = fallForward();
    if (particlePass < 0.5) {
        float v = uv.y;
        vec2 section = vec2(vertexPosition.x, vertexPosition.z);
        worldPos = streamPoint(section, v, t);
        vec2 turn = 0.005 * vec2(-section.y, section.x);
        vec3 around = streamPoint(section + turn, v, t) - streamPoint(section - turn, v, t);
        vec3 along = streamPoint(section, v + 0.001, t) - streamPoint(section, v - 0.001, t);
        normal = normalize(cross(around, along));
    } else {
        float sigma = vertexPosition.z;
        float k = vertexNormal.x;
        particleKind = k;
        float life = k < 1.5 ? 2.6 : k < 2.5 ? 0.9 : clamp(sqrt(max(H, 0.1) / 4.9), 0.35, 2.1);
        float age = fract(t / life + rnd(sigma + 3.0));
        vec3 impact = outlet + forward * R - vec3(0.0, H, 0.0);
        vec3 centre = impact + right * (rnd(sigma + 7.0) - 0.5) * W;
        float size;
        if (k < 1.5) {
            centre += right * (rnd(sigma + 11.0) - 0.5) * age * 2.2 + forward * (rnd(sigma + 13.0) - 0.3) * age * 2.4;
            centre.y += 0.12 + age * (0.8 + 1.2 * rnd(sigma + 5.0));
            size = (0.3 + 0.75 * age) * clamp(0.65 * sqrt(W), 0.5, 1.8);
            opacity = sin(3.14159265 * age) * 0.15 * mist;
            // Mist never fills the view near the lens.
            float e = length(centre - viewPos);
            size = min(size, 0.35 * e);
            opacity *= smoothstep(0.6, 2.2, e);
        } else if (k < 2.5) {
            float s = age * life;
            centre += right * (rnd(sigma + 11.0) - 0.5) * (1.1 + 0.6 * W) * s +
                      forward * (rnd(sigma + 13.0) - 0.35) * (1.4 + 0.4 * S) * s;
            float rise = 0.08 + (1.6 + 2.2 * rnd(sigma + 5.0)) * s - 4.905 * s * s;
            centre.y += rise;
            size = 0.045 + 0.065 * rnd(sigma + 17.0);
            opacity = (1.0 - 0.15 * smoothstep(0.0, 0.14, abs(rise))) * smoothstep(0.0, 0.08, rise) * (0.35 + 0.5 * foam);
        } else {
            centre = streamPoint(vec2((rnd(sigma + 7.0) - 0.5) * 1.6, (rnd(sigma + 9.0) - 0.5) * 1.3), age, t) +
                     right * (rnd(sigma + 11.0) - 0.5) * age * 0.45 + forward * (rnd(sigma + 13.0) - 0.5) * age * 0.5;
            size = 0.035 + 0.055 * rnd(sigma + 17.0);
            opacity = sin(3.14159265 * age) * (0.4 + 0.5 * foam);
        }
        float stretch = k < 1.5 ? 1.0 : mix(1.0, 2.0, age);
        worldPos = centre + (cameraRight * vertexPosition.x + cameraUp * vertexPosition.y * stretch) * size;
        normal = vec3(0.0, 1.0, 0.0);
    }
    float d = length(viewPos - worldPos);
    float density = fogDensity * exp(-max((worldPos.y + viewPos.y) * 0.5, 0.0) / max(fogHeight, 1e-4));
    fogAmount = fogDensity > 0.0
                    ? max(1.0 - exp(-(d * density) * (d * density)), smoothstep(0.65 * viewDistance, 0.95 * viewDistance, d))
                    : 0.0;
    gl_Position = MUL(mvp, vec4(worldPos, 1.0));
}
)GLSL";

// The sheet and particle branches each set colour and alpha, then share the depth fade, sun
// dimming and fog. Particle uv must span -1 to 1, because anything outside the unit circle is
// discarded to make the quad round. Fog is mixed in after the sun dimming so that its own colour
// stays undimmed. Colour is not multiplied by alpha on output, so blending has to apply the alpha.
const char* kWaterfallFragment = R"GLSL(in vec3 worldPos;
in float fogAmount;
in vec3 normal;
in vec2 uv;
in float opacity;
in float particleKind;
uniform vec4 fallSize;
uniform vec4 fallSettings;
uniform vec3 cameraRight;
uniform vec3 cameraUp;
uniform float clockTime;
uniform float particlePass;
uniform vec3 viewPos;
uniform vec3 sunDir;
uniform float nightAmount;
uniform float sunStrength;
uniform int waterStyle;
uniform sampler2D sceneDepth;
uniform sampler2D sceneColor;
uniform mat4 sceneInverseVP;
uniform vec2 sceneSize;
uniform float sceneReady;
uniform float colorReady;
out vec4 finalColor;

float hashAt(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }

float N(vec2 p) {
    vec2 i = floor(p);
    vec2 f = fract(p);
    vec2 u = f * f * (3.0 - 2.0 * f);
    return mix(mix(hashAt(i), hashAt(i + vec2(1.0, 0.0)), u.x),
               mix(hashAt(i + vec2(0.0, 1.0)), hashAt(i + vec2(1.0, 1.0)), u.x), u.y);
}

float fallThickness(float v) {
    float W = fallSize.x;
    float H = fallSize.y;
    float R = fallSize.z;
    float S = fallSize.w;
    float L = length(vec2(R, 2.0 * H * v));
    return min(clamp(0.06 + 0.035 * W + 0.025 * S, 0.08, 0.45) * (1.0 - 0.3 * v),
               0.45 * L * L * L / max(0.001, 2.0 * H * R));
}

// The captured scene behind the fall, unless something stands in front of it.
vec3 behindAt(vec2 screen, vec2 offset) {
    vec2 halfPixel = 0.5 / sceneSize;
    vec2 bent = clamp(screen + offset, halfPixel, 1.0 - halfPixel);
    if (textureLod(sceneDepth, bent, 0.0).r <= gl_FragCoord.z) bent = screen;
    return textureLod(sceneColor, bent, 0.0).rgb;
}

void main() {
    float W = fallSize.x;
    float H = fallSize.y;
    float t = clockTime * fallSize.w;
    float foam = fallSettings.y;
    float seed = fallSettings.w;
    float night = nightAmount;
    float alpha = opacity;
    vec3 F = mix(vec3(0.87, 0.95, 0.91), vec3(0.13, 0.19, 0.28), night);
    vec3 colour;
    bool particle = particlePass > 0.5;
    vec2 screen = gl_FragCoord.xy / sceneSize;
    if (particle) {
        float r2 = dot(uv, uv);
        if (r2 >= 1.0) discard;
        if (waterStyle == 3) {
            float c = 1.0 - r2;
            if (particleKind < 1.5) {
                alpha *= pow(c, 1.6) * mix(0.45, 0.9, N(2.4 * uv + vec2(0.13 * t, 0.0)));
                colour = mix(vec3(0.43, 0.70, 0.75), F, 0.55);
            } else if (particleKind < 2.5) {
                alpha *= pow(c, 0.65);
                colour = mix(vec3(0.53, 0.83, 0.88), F, 0.72);
            } else {
                alpha *= pow(c, 0.9);
                colour = mix(vec3(0.34, 0.69, 0.76), F, 0.55);
            }
            colour *= mix(vec3(1.0), vec3(0.19, 0.25, 0.35), night);
            if (alpha < 0.003) discard;
        } else {
            alpha *= pow(1.0 - r2, particleKind < 1.5 ? 1.8 : 0.45);
            if (alpha < 0.003) discard;
            if (particleKind < 1.5) alpha *= mix(0.6, 1.0, N(3.0 * uv + vec2(0.1 * t, 0.0)));
            colour = F;
        }
    } else {
        vec3 n = normalize(normal);
        vec3 view = normalize(viewPos - worldPos);
        float facing = abs(dot(n, view));
        vec3 halfway = (sunDir + view) / max(length(sunDir + view), 0.001);
        float u = 2.0 * uv.x - 1.0;
        if (waterStyle == 3) {
            // Clear water with a body colour; the pattern stretches as the water accelerates.
            float fall = clamp(uv.y, 0.0, 1.0);
            float across = (uv.x - 0.5) * W;
            float travel = log(1.0 + fall * max(H, 0.5) * 0.8) * 2.5 - 2.8 * t;
            float stream = N(vec2(4.8 * across, 0.55 * travel) + vec2(0.013 * seed, 0.0));
            float strands = smoothstep(0.43, 0.77, stream);
            float droplets = N(vec2(11.0 * across, 2.3 * travel) + vec2(7.1, 0.037 * seed));
            float turbulence = smoothstep(0.22, 0.94, fall);
            float gaps = N(vec2(7.2 * across, 0.9 * travel) + vec2(19.3, -0.32 * t));
            float breakup = mix(1.0, mix(0.30, 1.0, smoothstep(0.2, 0.78, gaps)), 0.6 * turbulence);
            float aeration = clamp((0.10 + 0.43 * strands + 0.19 * droplets) * foam + turbulence * (0.12 + 0.25 * strands), 0.0, 0.9);
            float fresnel = pow(1.0 - facing, 5.0);
            float chord = 2.0 * fallThickness(fall) * sqrt(max(0.0, 1.0 - u * u));
            float path = chord / max(facing, 0.28);
            // Red is absorbed first.
            vec3 transmit = exp(-path * vec3(1.55, 0.58, 0.32));
            float volume = 1.0 - dot(transmit, vec3(0.2126, 0.7152, 0.0722));
            float light = 0.52 + 0.48 * max(0.0, dot(n, sunDir));
            vec3 tint = vec3(0.075, 0.39, 0.46) * mix(vec3(1.0), vec3(0.17, 0.25, 0.38), night);
            vec3 body = mix(tint, F, clamp(0.9 * aeration + 0.3 * fresnel, 0.0, 1.0)) * light;
            colour = body;
            if (colorReady > 0.5) {
                vec2 offset = (vec2(dot(n, cameraRight), dot(n, cameraUp)) + vec2(stream - 0.5, droplets - 0.5) * 0.24) *
                              (1.8 + 3.2 * volume) * (1.0 - 0.5 * aeration) / sceneSize;
                vec3 behind = behindAt(screen, offset);
                vec3 through = behind * transmit + tint * (1.0 - transmit) * 0.42;
                colour = mix(through, body, clamp(0.12 + 0.72 * aeration + 0.42 * fresnel, 0.0, 1.0));
            }
            colour += F * pow(max(0.0, dot(n, halfway)), 76.0) * (0.10 + 0.16 * strands) * (1.0 - night) * min(sunStrength, 1.0);
            alpha = clamp(0.07 + 0.65 * volume + 0.48 * aeration + 0.16 * fresnel, 0.04, 0.88) * breakup *
                    (1.0 - smoothstep(0.965, 1.0, fall));
        } else {
            float across = uv.x * W;
            float travel = uv.y * sqrt(max(H, 0.0));
            vec2 p = vec2(across * (waterStyle == 2 ? 2.0 : 3.8), 1.2 * travel - 2.6 * t);
            float broad = N(p);
            float detail = N(p * vec2(2.7, 0.65) + vec2(13.7, -t));
            float stripes = smoothstep(0.36, 0.76, 0.72 * broad + 0.28 * detail);
            float breakup = smoothstep(0.35, 0.94, uv.y);
            float threads = smoothstep(0.32, 0.71, N(p * vec2(1.7, 1.4) + vec2(0.3 * t, -0.6 * t)));
            alpha = (0.38 + 0.34 * stripes) * mix(1.0, 0.5 + 0.5 * threads, breakup) * (1.0 - smoothstep(0.97, 1.0, uv.y));
            float aeration = clamp((0.52 * smoothstep(0.30, 1.0, uv.y) + 0.38 * stripes + 0.25 * breakup * threads) * (0.45 + 0.8 * foam), 0.0, 1.0);
            vec3 tint = (waterStyle == 2 ? vec3(0.18, 0.65, 0.64) : vec3(0.20, 0.43, 0.44)) * mix(vec3(1.0), vec3(0.16, 0.23, 0.36), night);
            float light = 0.55 + 0.45 * max(0.0, dot(n, sunDir));
            float fresnel = pow(1.0 - facing, 4.0);
            float sheen = 0.3 * fresnel;
            float chord = 2.0 * fallThickness(clamp(uv.y, 0.0, 1.0)) * sqrt(max(0.0, 1.0 - u * u));
            float volume = 1.0 - exp(-chord * (1.1 + 0.8 * stripes) / max(facing, 0.28));
            alpha = max(alpha, 0.72 * volume) * (1.0 - smoothstep(0.97, 1.0, uv.y));
            colour = mix(tint, F, clamp(aeration + sheen, 0.0, 1.0)) * light;
            if (colorReady > 0.5) {
                vec2 offset = vec2(dot(n, cameraRight), dot(n, cameraUp)) * 3.0 / sceneSize;
                vec3 behind = behindAt(screen, offset);
                vec3 through = mix(behind, behind * tint * 0.75, volume);
                colour = mix(through, colour, clamp(0.35 * volume + 0.6 * aeration + 0.3 * fresnel, 0.0, 1.0));
            }
            colour += F * pow(max(0.0, dot(n, halfway)), 48.0) * 0.22 * (1.0 - night) * min(sunStrength, 1.0);
            alpha += 0.12 * fresnel;
        }
    }
    // Soft intersections, read only from the separate capture.
    if (sceneReady > 0.5) {
        float captured = textureLod(sceneDepth, screen, 0.0).r;
        if (captured > gl_FragCoord.z) {
            vec4 q = MUL(sceneInverseVP, vec4(screen * 2.0 - 1.0, captured * 2.0 - 1.0, 1.0));
            vec3 opaque = q.xyz / q.w;
            alpha *= smoothstep(0.0, particle ? 0.3 : 0.08, length(opaque - worldPos));
        } else {
            alpha = 0.0;
        }
    }
    if (alpha < 0.003) discard;
    colour *= mix(0.65, 1.0, min(sunStrength, 1.0));
    colour = mix(colour, mix(vec3(0.66, 0.76, 0.73), vec3(0.035, 0.055, 0.10), night), fogAmount);
    finalColor = vec4(colour, alpha);
}
)GLSL";

}  // namespace

// The raw text has no version line and uses MUL without defining it, so it is not a complete
// shader until Versioned has processed it.
std::string WaterfallVertexSource() { return Versioned(kWaterfallVertex); }

// Pair this with the vertex source above: the fragment inputs match that stage's outputs by name
// and type, so renaming one means changing both strings.
std::string WaterfallFragmentSource() { return Versioned(kWaterfallFragment); }

}  // namespace quorin::core
