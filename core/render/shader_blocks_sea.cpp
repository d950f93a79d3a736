// The sea and wave blocks. Both are evaluated from the clock alone, the same
// way in the vertex and the fragment programs, so every frame, machine,
// vertex and pixel sees the same sea.
#include "core/render/shader_blocks.h"

namespace quorin::core {

// seaAt reads two halves of one texture: distance, depth, phase and exposure on the left, the
// phase gradient and the slope of the bed on the right. A negative fourth value on the left means
// calm instead of exposure. Beyond the field the edge texel is kept and the gradient carries the
// phase on. Swell is capped at 0.78 of the depth: a height of 1 over depth 1 becomes 0.78, and the
// ratio 1.28 marks it as fully breaking. Wind trains are then added, weighted by 1 - calm.
const char* SeaBlock() {
    // The spacing s decides what a mesh or pixel can show. A train fades out between k * s of 1.6
    // and 3.1, about two samples per wave, and its lost slope goes into variance. variance and
    // fold accumulate, so callers start them at zero. The squeeze floors keep steep crests from
    // dividing by zero. Swash rises for 0.34 of a period and is back at 0.97: 3.4 and 9.7 seconds
    // out of 10. Uninitialised GLSL locals are undefined, so a field added to SeaPoint must be set
    // in both seaAt and seaSwashFrom.
    return R"GLSL(// Sea: swell refracted by the coast, shoaling, breaking, wind sea, chop, swash.
uniform sampler2D seaShore;
uniform vec4 seaArea;
uniform vec4 seaSwell;
uniform vec4 seaTexel;
uniform int seaSlot;
uniform vec3 seaOutside;

struct SeaPoint {
    float height;
    vec2 offset;
    vec2 slope;
    float breaking;
    float phase;
    vec2 direction;
    float k;
    float depth;
    float distance;
    float amplitude;
    float beach;
    vec2 fall;
    float shorePhase;
    float blur;
    float shallow;
    float variance;
    float steepness;
    float exposure;
    float calm;
    float fold;
    vec4 field;
};

struct SeaSwash {
    float front;
    float covered;
    float reach;
    float full;
    float since;
    float cycle;
};

// Half a texel from the edges, so filtering never mixes the two halves.
vec2 seaUV(vec2 p) {
    float n = seaTexel.w;
    return clamp((p - seaArea.xy) / seaArea.zw, vec2(0.5 / n), vec2(1.0 - 0.5 / n));
}

vec4 seaField(vec2 p) {
    vec2 uv = seaUV(p);
    return textureLod(seaShore, vec2(uv.x * 0.5, uv.y), 0.0);
}

vec4 seaSlopes(vec2 p) {
    vec2 uv = seaUV(p);
    return textureLod(seaShore, vec2(0.5 + uv.x * 0.5, uv.y), 0.0);
}

vec2 seaInside(vec2 p) {
    vec2 m = seaArea.zw * 0.5 / seaTexel.w;
    return clamp(p, seaArea.xy + m, seaArea.xy + seaArea.zw - m);
}

float seaExposure(vec4 texel) { return clamp(texel.w, 0.0, 1.0); }
float seaCalm(vec4 texel) { return clamp(-texel.w, 0.0, 1.0); }

// Resolution limits of wave number k sampled every s metres.
float seaDetail(float k, float s) { return 1.0 - smoothstep(0.55, 1.15, k * s); }
float seaLost(float k, float s) { return smoothstep(0.45, 1.8, k * s); }
float seaCarry(float k, float s) { return 1.0 - smoothstep(1.6, 3.1, k * s); }

// One Gerstner train: (height, slope x, slope z, swing).
vec4 seaBand(vec2 p, float t, vec2 d, float k, float a, float depth, float s,
             inout float variance, inout float fold) {
    // A train dies in water shallower than about an eighth of its length.
    a *= smoothstep(0.06, 0.22, max(depth, 0.0) * k / 6.28318531);
    variance += 0.5 * (a * k) * (a * k) * seaLost(k, s);
    a *= seaCarry(k, s);
    if (a < 1e-5) return vec4(0.0);
    float theta = dot(p, d) * k - sqrt(9.81 * k) * t;
    float c = cos(theta);
    float sn = sin(theta);
    float squeeze = max(1.0 - a * k * c, 0.35);
    fold += a * k * c;
    return vec4(a * c, -d * sn * k * a / squeeze, -a * sn);
}

vec2 seaTurn(vec2 d, float turn) {
    float c = cos(turn);
    float s = sin(turn);
    return vec2(d.x * c - d.y * s, d.x * s + d.y * c);
}

// The offshore wind sea: six trains, each shorter and lower than the last.
void seaWind(vec2 p, float t, float depth, float s, inout float height, inout vec2 slope,
             inout vec2 offset, inout float variance, inout float fold) {
    float H = seaSwell.x;
    if (H <= 0.0) return;
    float lambda = 6.28318531 * 9.81 / max(seaSwell.y * seaSwell.y, 1e-4);
    float a = 0.15 * H;
    for (int i = 0; i < 6; ++i) {
        float fi = float(i);
        lambda *= 0.55;
        if (i != 0) a *= 0.62;
        float ratio = fi / 5.0;
        float side = (i % 2 == 0) ? 1.0 : -1.0;
        float turn = 1.25 * (0.25 + 0.75 * fract(0.618034 * fi + 0.37)) * (0.45 + 0.55 * ratio) * side;
        vec2 d = seaTurn(seaSwell.zw, turn);
        // Shifted so that the phases never coincide at the origin.
        vec2 q = p + d * (13.7 * fi + 41.0 * fract(0.7548 * fi));
        vec4 band = seaBand(q, t, d, 6.28318531 / lambda, a, depth, s, variance, fold);
        height += band.x;
        slope += band.yz;
        offset += d * band.w;
    }
}

// The open sea of the ultrarealistic style: 14 trains of equal steepness.
void seaSpectrum(vec2 p, float t, float depth, float s, inout float height, inout vec2 slope,
                 inout vec2 offset, inout float variance, inout float fold) {
    float H = seaSwell.x;
    if (H <= 0.0) return;
    float peak = clamp(0.12 * 6.28318531 * 9.81 / max(seaSwell.y * seaSwell.y, 1e-4), 1.5, 40.0);
    float steep = min(0.5 * 0.7 * H / peak, 0.45 / 14.0);
    for (int i = 0; i < 14; ++i) {
        float fi = float(i);
        float ratio = fi / 13.0;
        float h1 = fract(0.7548777 * fi + 0.31);
        float h2 = fract(0.5698403 * fi + 0.73);
        float lambda = peak * exp2(1.0 - 2.0 * ratio) * (0.94 + 0.12 * h2);
        float k = 6.28318531 / lambda;
        float turn = (2.0 * h1 - 1.0) * 0.7853982 * (0.55 + 0.45 * ratio);
        vec2 d = seaTurn(seaSwell.zw, turn);
        vec2 q = p + d * fract(3.7 * h1 + h2) * lambda;
        vec4 band = seaBand(q, t, d, k, steep / k, depth, s, variance, fold);
        height += band.x;
        slope += band.yz;
        offset += d * band.w;
    }
}

// The sea at p, time t, sample spacing s; spectrum selects the open sea of style 3.
SeaPoint seaAt(vec2 p, float t, float s, bool spectrum) {
    SeaPoint sp;
    float H = seaSwell.x;
    float omega = seaSwell.y;
    vec2 D = seaSwell.zw;
    vec4 here = seaField(p);
    vec4 slopes = seaSlopes(p);
    sp.field = here;
    vec2 gradient = slopes.xy;
    vec2 deeper = slopes.zw;
    float beach = length(deeper);
    sp.fall = beach > 1e-5 ? deeper / beach : D;
    sp.shorePhase = here.z;
    float k = length(gradient);
    sp.direction = k > 1e-5 ? gradient / k : D;
    // Past the field the depth follows the ground and the edge's phase runs on.
    vec2 beyond = p - seaInside(p);
    float away = length(beyond);
    float open = seaOutside.y > 0.0 ? smoothstep(0.0, seaOutside.y, away) : 0.0;
    if (seaOutside.z > 0.5) {
        here.y = mix(here.y, max(here.y, seaOutside.x), open);
    } else {
        here.y += 0.25 * away;
    }
    here.w = mix(here.w, 1.0, open);
    beach *= 1.0 - open;
    sp.beach = beach;
    sp.k = k;
    sp.distance = here.x + away;
    sp.depth = here.y;
    float phase = here.z + dot(gradient, beyond) - omega * t;
    sp.phase = phase;
    sp.exposure = seaExposure(here);
    sp.calm = seaCalm(here);
    float variance = 0.0;
    float fold = 0.0;
    sp.blur = smoothstep(0.02, 0.14, k * s / 6.28318531);
    // Wave groups of about seven waves, never above 1.
    float group = 0.78 + 0.22 * sin(0.137 * phase + 0.021 * dot(p, vec2(-D.y, D.x)));
    float dp = max(sp.depth, 0.0);
    float grown = H * max(here.w, 0.0) * group;
    float kept = 0.78 * dp;
    float ratio = dp > 0.0 ? grown / max(kept, 0.001) : 1000.0;
    sp.breaking = smoothstep(0.85, 1.05, ratio);
    sp.shallow = clamp(ratio, 0.0, 1.0);
    float wave = min(grown, kept);
    sp.amplitude = 0.5 * wave * seaCarry(k, s);
    sp.steepness = 0.5 * wave * k;
    variance += 0.5 * sp.steepness * sp.steepness * seaLost(k, s);
    // The crest narrows and rises, the trough widens, the front face steepens.
    float peak = 1.0 + 2.2 * sp.shallow * (1.0 - 0.55 * sp.breaking) * (1.0 - sp.blur);
    float m = peak - 1.0;
    float lean = clamp(0.25 * sp.shallow + 0.80 * sp.breaking, 0.0, 0.92) * (1.0 - sp.blur);
    float warped = phase + lean * sin(phase);
    float rate = 1.0 + lean * cos(phase);
    float hump = max(0.5 + 0.5 * cos(warped), 1e-4);
    float shape = pow(hump, m);
    // The last term keeps the mean level at zero.
    float height = sp.amplitude * (2.0 * shape * hump - 1.0 + m * (0.3125 - 0.0625 * m));
    float along = -sp.amplitude * peak * shape * sin(warped) * rate;
    float swing = sp.amplitude / max(tanh(k * max(dp, 0.02)), 0.10);
    swing *= smoothstep(0.05, 0.55, dp) * (1.0 - sp.blur);
    swing = min(swing, min(0.70 / max(k * (1.0 + lean), 0.001), H + 0.25));
    vec2 offset = -sp.direction * swing * sin(warped);
    float squeeze = max(1.0 - swing * k * cos(warped) * rate, 0.25);
    vec2 slope = along * gradient / squeeze;
    if (sp.calm < 1.0) {
        float o = 1.0 - sp.calm;
        float windHeight = 0.0;
        vec2 windSlope = vec2(0.0);
        vec2 windOffset = vec2(0.0);
        float windVariance = 0.0;
        float windFold = 0.0;
        if (spectrum) {
            o *= 1.0 - sp.breaking;
            if (o >= 0.01) {
                seaSpectrum(p, t, sp.depth, s, windHeight, windSlope, windOffset, windVariance,
                            windFold);
            }
        } else {
            seaWind(p, t, sp.depth, s, windHeight, windSlope, windOffset, windVariance, windFold);
        }
        height += windHeight * o;
        slope += windSlope * o;
        offset += windOffset * o;
        variance += windVariance * o * o;
        fold = windFold * o;
    }
    sp.height = height;
    sp.offset = offset;
    sp.slope = slope;
    sp.variance = variance;
    sp.fold = fold;
    return sp;
}

// Two short trains on the normal only.
vec2 seaChop(vec2 p, float t, vec2 along, float footprint, float strength, inout float variance) {
    vec2 across = vec2(-along.y, along.x);
    vec2 d1 = normalize(0.82 * along + 0.57 * across);
    vec2 d2 = normalize(0.66 * along - 0.75 * across);
    float k1 = 4.3;
    float k2 = 11.0;
    float f1 = seaDetail(k1, footprint);
    float f2 = seaDetail(k2, footprint);
    float s1 = k1 * strength;
    float s2 = 0.34 * k2 * strength;
    variance += 0.5 * (s1 * s1 * (1.0 - f1 * f1) + s2 * s2 * (1.0 - f2 * f2));
    vec2 slope = vec2(0.0);
    if (f1 > 0.0) slope -= d1 * sin(k1 * dot(p, d1) - 4.63 * t) * s1 * f1;
    if (f2 > 0.0) slope -= d2 * sin(k2 * dot(p, d2) + 7.41 * t) * s2 * f2;
    return slope;
}

// How far the sheet runs up a beach over the still level (2 % run-up).
float seaRunUp(float beach) {
    float lambda = 6.28318531 * 9.81 / max(seaSwell.y * seaSwell.y, 1e-8);
    float hl = max(seaSwell.x, 0.0) * lambda;
    float b = clamp(beach, 0.0, 0.2);
    return 1.1 * (0.35 * b * sqrt(hl) + 0.5 * sqrt(hl * (0.563 * b * b + 0.004)));
}

// The swash sheet over a point whose ground stands rise metres over the still level.
SeaSwash seaSwash(SeaPoint point, float t, float rise) {
    SeaSwash w;
    float period = 6.28318531 / max(seaSwell.y, 1e-4);
    float cycle = -point.phase / 6.28318531;
    float f = fract(cycle);
    float series = 0.84 + 0.16 * sin(0.86 * cycle + 1.3);
    w.full = seaRunUp(point.beach) * sqrt(point.exposure);
    w.reach = w.full * series;
    float up = 0.34;
    float down = 0.97;
    // The sheet rises fast, slides back more slowly, and the next wave arrives as it leaves.
    if (f < up) {
        w.front = w.reach * sin(1.5707963 * f / up);
    } else if (f < down) {
        w.front = w.reach * cos(1.5707963 * (f - up) / (down - up));
    } else {
        w.front = 0.0;
    }
    w.cycle = f;
    float feather = 0.012 + 0.025 * w.reach;
    w.covered = w.reach > 0.0 ? 1.0 - smoothstep(w.front - feather, w.front + feather, rise) : 0.0;
    float r = clamp(rise / max(w.reach, 0.001), 0.0, 1.0);
    float left = up + (down - up) * acos(r) / 1.5707963;
    // Sand that a bigger wave of the group wetted earlier.
    float beyond = rise > w.reach ? 12.0 * smoothstep(w.reach, max(1.05 * w.full, w.reach + 0.05), rise)
                                  : 0.0;
    float gone = f >= up ? max(f - left, 0.0) : f + 1.0 - left;
    w.since = (1.0 - w.covered) * (gone + beyond) * period;
    return w;
}

SeaSwash seaSwashFrom(vec4 here, vec4 slopes, float t, float rise) {
    SeaPoint point;
    point.height = 0.0;
    point.offset = vec2(0.0);
    point.slope = vec2(0.0);
    point.breaking = 0.0;
    point.phase = here.z - seaSwell.y * t;
    point.direction = seaSwell.zw;
    point.k = 0.0;
    point.depth = here.y;
    point.distance = here.x;
    point.amplitude = 0.0;
    point.beach = length(slopes.zw);
    point.fall = seaSwell.zw;
    point.shorePhase = here.z;
    point.blur = 0.0;
    point.shallow = 0.0;
    point.variance = 0.0;
    point.steepness = 0.0;
    point.exposure = seaExposure(here);
    point.calm = seaCalm(here);
    point.fold = 0.0;
    point.field = here;
    return seaSwash(point, t, rise);
}

SeaSwash seaSwashAt(vec2 p, float t, float rise) {
    return seaSwashFrom(seaField(p), seaSlopes(p), t, rise);
}
)GLSL";
}

// SeaBlock must come earlier in the program, since waterFetch and waterSeaFetch use seaSlot,
// seaField and seaCalm. The WATER_ macros count only if defined ahead of this text. Fixing one to
// false lets its branch be dropped, but a body of that style would then get the default two trains
// at the end. Fetch sizes style 3: 500 metres gives height sqrt(0.25) = 0.5 and length 0.63 of the
// full trains, and at 15 metres or less the water is flat. Slots are clamped to 0 to 15, the
// bounds of bodyFetch.
const char* WaveBlock() {
    // In waterWave a negative speed moves the train along d, a positive one against it. The
    // spacing grows with distance: 100 from the anchor at density 1 gives 2.5, where the 0.78
    // train keeps 86 percent; a detail distance of 50 doubles it to 5 and the train is gone.
    // waterUltraVariance repeats the four wave numbers and amplitudes of style 3, so change them
    // together or the slope moved into variance no longer matches the waves removed. Flow of 0.02
    // or less takes a fixed direction, because normalising a zero vector is undefined.
    return R"GLSL(// Waves of lakes and rivers, and wind trains sized by the body's fetch.
uniform float bodyFetch[16];
// A water variant fixes false the styles no body of its frame has: 3
// (WATER_ULTRA), 1 (WATER_REALISTIC) and 2 (WATER_FANTASY).
#ifndef WATER_ULTRA
#define WATER_ULTRA true
#endif
#ifndef WATER_REALISTIC
#define WATER_REALISTIC true
#endif
#ifndef WATER_FANTASY
#define WATER_FANTASY true
#endif

vec3 waterWave(vec2 p, float t, vec2 d, float k, float speed, float a, float s) {
    float kept = a * (1.0 - smoothstep(1.6, 3.1, k * s));
    float phi = dot(p, d) * k + speed * t;
    return vec3(sin(phi), d * cos(phi) * k) * kept;
}

vec3 waterUltraWave(vec2 p, float t, vec2 d, float k, float a, float offset, float s) {
    float kept = a * (1.0 - smoothstep(1.6, 3.1, k * s));
    float phi = dot(p, d) * k - sqrt(9.81 * k) * t + offset;
    return vec3(cos(phi), -d * sin(phi) * k) * kept;
}

// A 2 km fetch raises the full trains; shorter ones lower and shorten them.
float waterUltraHeight(float fetch) {
    return clamp(sqrt(max(fetch, 0.0) / 2000.0), 0.0, 1.0) * smoothstep(15.0, 60.0, fetch);
}

float waterUltraLength(float fetch) {
    return clamp(pow(max(fetch, 1.0) / 2000.0, 0.33), 0.35, 1.0);
}

// A closed lagoon uses its own size, twice the distance to its shore.
float waterSeaFetch(vec4 here) {
    return mix(bodyFetch[clamp(seaSlot, 0, 15)], max(2.0 * here.x, 1.0), seaCalm(here));
}

float waterFetch(int slot, vec2 p) {
    if (slot == seaSlot) return waterSeaFetch(seaField(p));
    return bodyFetch[clamp(slot, 0, 15)];
}

float waterUltraVariance(float s, float fetch) {
    float scale = waterUltraLength(fetch);
    vec4 k = vec4(0.78, 1.55, 3.0, 5.8) / scale;
    vec4 a = vec4(0.041, 0.021, 0.010, 0.005) * waterUltraHeight(fetch);
    vec4 ka = k * a;
    return 0.5 * dot(ka * ka, smoothstep(vec4(0.45), vec4(1.8), k * s));
}

// (height, slope x, slope z) of the waves of a water style at p.
vec3 waterWaves(vec3 p, vec2 drift, float t, int style, vec3 anchor, float density, float detail,
                vec2 flow, float fetch) {
    float dist = length(p - anchor);
    float s = max(0.32, 0.025 * dist) * density;
    // The mesh thins faster beyond the detail distance.
    if (detail > 0.0) s *= max(1.0, dist / detail);
    vec2 q = p.xz - drift;
    if (WATER_ULTRA && style == 3) {
        float h = waterUltraHeight(fetch);
        float sc = waterUltraLength(fetch);
        if (h <= 0.0) return vec3(0.0);
        bool river = length(flow) > 0.02;
        vec2 along = river ? normalize(flow) : normalize(vec2(0.91, 0.38));
        vec2 across = vec2(-along.y, along.x);
        float bank = (river ? 0.65 : 1.0) * h;
        vec3 sum = waterUltraWave(q, t, normalize(0.94 * along + 0.34 * across), 0.78 / sc, 0.041, 0.31, s);
        sum += waterUltraWave(q, t, normalize(0.86 * along - 0.50 * across), 1.55 / sc, 0.021, 2.17, s);
        sum += waterUltraWave(q, t, normalize(0.72 * along + 0.69 * across), 3.0 / sc, 0.010, 4.43, s);
        sum += waterUltraWave(q, t, normalize(0.78 * along - 0.63 * across), 5.8 / sc, 0.005, 1.64, s);
        return sum * bank;
    }
    if (WATER_REALISTIC && style == 1) {
        return waterWave(q, t, vec2(0.91, 0.38), 1.15, -0.72, 0.038, s) +
               waterWave(q, t, vec2(-0.43, 0.90), 2.35, 1.08, 0.018, s) +
               waterWave(q, t, vec2(0.24, 0.97), 4.8, -1.55, 0.007, s);
    }
    if (WATER_FANTASY && style == 2) {
        return waterWave(q, t, vec2(0.88, 0.47), 0.72, -0.54, 0.050, s) +
               waterWave(q, t, vec2(-0.36, 0.93), 1.42, 0.73, 0.021, s);
    }
    vec2 downstream = length(flow) > 0.02 ? normalize(flow) : vec2(0.91, 0.38);
    vec2 across = vec2(-downstream.y, downstream.x);
    return waterWave(q, t, downstream, 1.9, -0.82, 0.052, s) +
           waterWave(q, t, normalize(0.7 * downstream + 0.3 * across), 3.7, -1.17, 0.021, s);
}
)GLSL";
}

}  // namespace quorin::core
