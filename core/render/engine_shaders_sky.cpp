// The sky program: the classic painted sky or the map's panorama, and under
// the physical light the same sky in linear radiance, encoded at the end.
#include "core/render/engine_shaders.h"
#include "core/render/shader_blocks.h"

namespace quorin::core {

namespace {

// main turns the pixel's position into a world ray and carries two results side by side: sky in
// display colour and linear in radiance. Stars, sun and moon go into both and the last line picks
// one, so an element added to one needs a counterpart in the other. dFdx, dFdy and fwidth run
// outside the branches because GLSL leaves derivatives undefined in non-uniform control flow.
// sunDir and moonDir must be unit vectors, since their dot products are compared with cosines: the
// sun's disc fades in from 0.9989 to 0.9995, about 2.7 to 1.8 degrees from its centre.
const char* kSkyFragment = R"GLSL(in vec2 fragTexCoord;
in vec4 fragColor;
uniform vec3 camPos;
uniform vec3 camForward;
uniform vec3 camRight;
uniform vec3 camUp;
uniform vec2 viewScale;
uniform vec3 sunDir;
uniform vec3 sunColor;
uniform vec3 moonDir;
uniform vec4 sunSettings;
uniform float fogDensity;
uniform float clockTime;
uniform sampler2D texture0;
uniform vec4 skyboxSettings;
out vec4 finalColor;

// The switches that hold for a whole draw follow the uniforms unless a
// variant's define lines fix them (SKY_FIXED), so that a rasteriser that runs
// both sides of every branch under a mask runs only the side the draw takes.
#ifndef SKY_FIXED
#define PHYSICAL_LIGHT (lightingModel == 1)
#define PANORAMA (skyboxSettings.x > 0.5)
#define NIGHT_STARS (sunSettings.y > 0.01)
#define SKY_FOG (fogDensity > 0.0)
#endif

float hash(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }

float noise(vec2 p) {
    vec2 i = floor(p);
    vec2 f = fract(p);
    vec2 u = f * f * (3.0 - 2.0 * f);
    return mix(mix(hash(i), hash(i + vec2(1.0, 0.0)), u.x),
               mix(hash(i + vec2(0.0, 1.0)), hash(i + vec2(1.0, 1.0)), u.x), u.y);
}

vec3 SkyDecode(vec3 c) {
    c = max(c, vec3(0.0));
    return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(vec3(0.04045), c));
}

vec3 SkyEncode(vec3 c) {
    c = max(c, vec3(0.0));
    return mix(12.92 * c, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), c));
}

// The linear radiance of the procedural clear-day sky, as the CPU computes it.
vec3 ProceduralSkyRadiance(vec3 d, vec3 S, float n, float k, float a, float s) {
    float sunset = k * (1.0 - n);
    float sunSide = 0.0;
    if (length(d.xz) > 1e-5 && length(S.xz) > 1e-5) {
        float c = max(dot(normalize(d.xz), normalize(S.xz)), 0.0);
        sunSide = c * c;
    }
    vec3 Z = mix(mix(vec3(0.36, 0.56, 0.86), vec3(0.62, 0.70, 0.80), 0.35 * a),
                 vec3(0.020, 0.043, 0.098), n);
    Z = mix(Z, vec3(0.30, 0.36, 0.52), 0.5 * sunset);
    vec3 H = mix(mix(vec3(0.80, 0.85, 0.92), vec3(0.90, 0.91, 0.93), 0.55 * a),
                 mix(vec3(0.114, 0.176, 0.278), vec3(0.17, 0.23, 0.33), 0.5 * a), n);
    H = mix(H, vec3(1.0, 0.62, 0.35), sunset * (0.25 + 0.75 * sunSide));
    vec3 day = mix(H, Z, smoothstep(0.0, 0.35 + 0.4 * a, max(d.y, 0.0))) * (0.75 + 0.25 * min(s, 1.0));
    float glow = pow(max(dot(d, S), 0.0), 48.0 - 41.0 * a) * (0.12 + 0.38 * a) * min(s, 1.5) * (1.0 - n);
    vec3 tint = mix(vec3(1.0, 0.95, 0.85), vec3(1.0, 0.55, 0.25), k);
    return 0.5 * SkyDecode(clamp(day + tint * glow, 0.0, 1.0));
}

void main() {
    vec2 ndc = vec2(2.0 * fragTexCoord.x - 1.0, 1.0 - 2.0 * fragTexCoord.y);
    vec3 dir = normalize(camForward + camRight * ndc.x * viewScale.x + camUp * ndc.y * viewScale.y);
    float h = dir.y;
    float s = sunSettings.x;
    float n = sunSettings.y;
    float k = sunSettings.z;
    float a = sunSettings.w;
    float mu = dot(dir, sunDir);
    float toSun = max(mu, 0.0);
    float sunset = k * (1.0 - n);
    // Derivatives before any branch.
    vec3 dirX = dFdx(dir);
    vec3 dirY = dFdy(dir);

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
    vec3 fogColour = mix(vec3(0.66, 0.76, 0.73), vec3(0.035, 0.055, 0.10), n);
    vec3 hazeColour = mix(mix(fogColour, horizon, 0.45), ember, 0.5 * sunset * sunSide);

    bool panorama = PANORAMA;
    vec3 sky;
    vec3 linear;
    if (panorama) {
        vec2 uv = vec2((atan(dir.z, dir.x) + skyboxSettings.z) / 6.28318531 + 0.5,
                       0.5 - asin(clamp(h, -1.0, 1.0)) / 3.14159265);
        // The level follows how fast the ray turns per pixel, so the seam never blurs.
        float turn = max(max(length(dirX), length(dirY)), 1e-6);
        float level = max(log2(turn * float(textureSize(texture0, 0).x) / 6.28318531), 0.0);
        vec3 image = textureLod(texture0, uv, level).rgb;
        vec3 dim = mix(vec3(1.0), vec3(0.11, 0.16, 0.27), n) * mix(0.75, 1.0, min(s, 1.0));
        bool hdr = skyboxSettings.y > 0.5;
        linear = (hdr ? image : SkyDecode(image)) * skyboxSettings.w * dim;
        sky = (hdr ? pow(1.0 - exp(-image * skyboxSettings.w), vec3(1.0 / 2.2)) : image * skyboxSettings.w) * dim;
    } else {
        sky = mix(horizon, zenith, smoothstep(0.0, mix(0.35, 0.75, a), h)) * mix(0.75, 1.0, min(s, 1.0));
        linear = ProceduralSkyRadiance(dir, sunDir, n, k, a, s);
    }

    // Below the horizon both fade to the air.
    sky = mix(sky, 0.92 * hazeColour, smoothstep(0.0, 0.25, -h));
    linear = mix(linear, HazeSky(vec3(dir.x, 0.01, dir.z)), smoothstep(0.0, 0.25, -h));

    if (NIGHT_STARS && h > 0.0) {
        vec2 sc = 38.0 * vec2(atan(dir.z, dir.x), asin(clamp(h, -1.0, 1.0)));
        vec2 cell = floor(sc);
        vec2 f = fract(sc) - 0.5;
        float seed = hash(cell);
        vec2 offset = (vec2(hash(cell + 7.1), hash(cell + 3.3)) - 0.5) * 0.6;
        float star = smoothstep(0.985, 1.0, seed) * (1.0 - smoothstep(0.0, 0.11, length(f - offset))) *
                     (0.6 + 0.4 * sin(2.0 * clockTime + 60.0 * seed));
        vec3 starLight = vec3(0.9, 0.93, 1.0) * star * n * smoothstep(0.0, 0.15, h);
        sky += starLight;
        linear += 0.5 * SkyDecode(starLight);
    }

    // A layer about 20 m thick, crossed much longer by a grazing ray.
    if (SKY_FOG) {
        sky = mix(sky, hazeColour, 1.0 - exp(-20.0 / max(abs(h), 0.012) * fogDensity));
    }

    float aboveHorizon = smoothstep(-0.02, 0.02, h);
    float disc = 2.5 * smoothstep(0.9989, 0.9995, mu);
    float halo = pow(toSun, 110.0);
    // Over a panorama the image has its own glow.
    float glow = panorama ? 0.0 : pow(toSun, mix(48.0, 7.0, a)) * mix(0.12, 0.5, a) * min(s, 1.5);
    sky += (mix(vec3(1.0, 0.95, 0.85), warm, k) * glow + mix(vec3(1.0, 0.97, 0.9), warm, k) * (disc + halo)) *
           sunColor * (1.0 - n) * aboveHorizon;
    linear += sunIrradiance * (16.0 * disc + 0.2 * halo) * (1.0 - n) * aboveHorizon;

    // The moon: a small sphere lit by the sun.
    vec3 ref = abs(moonDir.y) >= 0.98 ? vec3(1.0, 0.0, 0.0) : vec3(0.0, 1.0, 0.0);
    vec3 E = normalize(cross(ref, moonDir));
    vec3 N = cross(moonDir, E);
    vec2 m = vec2(dot(dir, E), dot(dir, N)) / 0.03;
    float r2 = dot(m, m);
    float aa = 1.5 * fwidth(r2);
    float moonCos = dot(dir, moonDir);
    if (moonCos > 0.0 && r2 < 1.3) {
        vec3 moonNormal = normalize(E * m.x + N * m.y - moonDir * sqrt(1.0 - min(r2, 1.0)));
        float lit = smoothstep(-0.08, 0.3, dot(moonNormal, sunDir));
        float pits = mix(0.72, 1.0, noise(6.0 * m + 2.0)) * mix(0.85, 1.0, noise(14.0 * m + 9.0));
        vec3 face = vec3(0.86, 0.87, 0.9) * pits * (0.07 + 0.93 * lit);
        // By day only the lit side shows; at night the dark side glows faintly.
        float moonBody = (1.0 - smoothstep(1.0 - aa, 1.0 + aa, r2)) * mix(0.7 * lit, 1.0, n) * aboveHorizon;
        sky = mix(sky, face, moonBody);
        linear = mix(linear, 0.5 * SkyDecode(face), moonBody);
    }
    vec3 moonGlow = vec3(0.8, 0.85, 0.95) * pow(max(moonCos, 0.0), 150.0) * 0.35 * n * aboveHorizon;
    sky += moonGlow;
    linear += 0.5 * SkyDecode(moonGlow);

    finalColor = vec4(PHYSICAL_LIGHT ? SkyEncode(linear) : sky, 1.0);
}
)GLSL";

}  // namespace

// Versioned comes first because the shader text opens with an input declaration, while GLSL wants
// #version ahead of any other code. The lighting text then goes under that first line. main uses
// lightingModel, sunIrradiance and HazeSky without declaring them, so they have to stand above it.
// In this form the four switches follow the uniforms.
std::string SkyFragmentSource() { return AfterFirstLine(Versioned(kSkyFragment), LightingBlock()); }

// Builds on the plain source, so both forms share one shader body. The define lines are inserted
// last and so stand above the #ifndef SKY_FIXED test, which sees only what precedes it. The flags
// replace the uniform tests, so the variant has to agree with the uniforms set for the draw.
std::string SkyFragmentSource(const SkyVariant& variant) {
    // SKY_FIXED turns off the fallback definitions of all four switches together, so each one must
    // be defined below; a missing one leaves main with an undeclared name and the shader does not
    // compile.
    std::string lines = "#define SKY_FIXED\n";
    // Decides only the last step: true encodes linear for the screen, false writes sky unchanged.
    // The value has to expand to a GLSL boolean, because main uses it as the condition of a ?:
    // expression.
    lines += DefineFlag("PHYSICAL_LIGHT", variant.physicalLight);
    // When true, the image replaces the painted gradient and the wide glow round the sun is
    // dropped. The mip level comes from the ray's turn per pixel: a 4096-wide image and a turn of
    // 0.00614 radians give 4096 * 0.00614 / 6.283 = 4 texels, so log2 selects level 2.
    lines += DefineFlag("PANORAMA", variant.panorama);
    // Star light is multiplied by the night amount, so at the uniform test's threshold of 0.01
    // leaving the stars out costs at most 1 percent of full brightness. A star is shifted by up to
    // 0.3 on each axis and has a radius of 0.11, which keeps it inside the 0.5 half width of its
    // cell.
    lines += DefineFlag("NIGHT_STARS", variant.nightStars);
    // Fog blends into sky but not into linear, so it does not change the physical output. With a
    // density of 0.01 a ray straight up gets 1 - exp(-0.2), about 18 percent haze, while a level
    // ray is held to 20 / 0.012 = 1667 m and becomes all haze. That floor also prevents a division
    // by zero at the horizon.
    lines += DefineFlag("SKY_FOG", variant.fog);
    return AfterFirstLine(SkyFragmentSource(), lines.c_str());
}

// Gives each combination of the four flags its own number from 0 to 15, one bit per flag.
int SkyVariant::Index() const {
    // physicalLight with fog gives 1 | 8 = 9, and no flags give 0. A further flag would need the
    // bit 16 and would double the range.
    return (physicalLight ? 1 : 0) | (panorama ? 2 : 0) | (nightStars ? 4 : 0) | (fog ? 8 : 0);
}

}  // namespace quorin::core
