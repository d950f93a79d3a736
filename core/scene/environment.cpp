// Sun, moon and sky light of the environment. Single precision in the written
// order of operations, through the deterministic math functions, so the
// renderer and the simulation agree bit for bit on every machine.

#include <algorithm>

#include "core/scene/scene.h"
#include "core/scene/scene_math.h"

namespace quorin::core {

namespace {

constexpr float kPi = 3.1415927f;

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Red, green and blue from 0 to 255 for a temperature, fitted in hundreds of kelvin. At 6500 K t
// is 65, giving about (255, 254.1, 250.0).
Vector3 BlackBody(float kelvin) {
    const float k = Clamp(kelvin, 1000.0f, 40000.0f);
    const float t = k / 100.0f;
    float r, g, b;
    if (t <= 66.0f) {
        r = 255.0f;
        g = 99.4708023f * quorin_libm_logf(t) - 161.119568f;
        if (t == 66.0f) {
            // The clamp lets t go down to 10, where the logarithm below would be taken of 0; this
            // branch keeps it away from there.
            b = 255.0f;
        } else if (t <= 19.0f) {
            b = 0.0f;
        } else {
            b = 138.517731f * quorin_libm_logf(t - 10.0f) - 305.0448f;
        }
    } else {
        r = 329.69873f * quorin_libm_powf(t - 60.0f, -0.133204758f);
        g = 288.122162f * quorin_libm_powf(t - 60.0f, -0.0755148456f);
        b = 255.0f;
    }
    // The fits overshoot near their joins: just above t = 66 red comes to nearly 260.
    return Vector3{Clamp(r, 0.0f, 255.0f), Clamp(g, 0.0f, 255.0f), Clamp(b, 0.0f, 255.0f)};
}

float SrgbDecode(float c) {
    return c <= 0.04045f ? c / 12.92f : quorin_libm_powf((c + 0.055f) / 1.055f, 2.4f);
}

}  // namespace

Vector3 Environment::TemperatureTint(float kelvin) const {
    // Dividing by the 6500 K colour makes that temperature neutral, exactly (1, 1, 1).
    const Vector3 c = BlackBody(kelvin);
    const Vector3 w = BlackBody(6500.0f);
    return Vector3{std::min(c.x / w.x, 2.0f), std::min(c.y / w.y, 2.0f), std::min(c.z / w.z, 2.0f)};
}

Vector3 Environment::SunColorLinear(float kelvin) const {
    const Vector3 bb = BlackBody(kelvin);
    const float r = SrgbDecode(bb.x / 255.0f);
    const float g = SrgbDecode(bb.y / 255.0f);
    const float b = SrgbDecode(bb.z / 255.0f);
    float y = (0.2126f * r + 0.7152f * g) + 0.0722f * b;
    // Dividing by luminance leaves pure colour, so brightness comes from the intensity alone; the
    // floor avoids dividing by zero.
    y = std::max(y, 0.0001f);
    return Vector3{r / y, g / y, b / y};
}

Vector3 Environment::SunDirection() const {
    // Hour 6 gives angle 0, noon a half pi and 18 pi. The result has unit length, with y about
    // 0.819 at noon and negative at night.
    const float a = ((hour - 6.0f) / 12.0f) * kPi;
    const float b = (kPi * sunDirection) / 180.0f - 1.021f;
    const float e = 0.959931076f;
    const float sa = quorin_libm_sinf(a), ca = quorin_libm_cosf(a);
    const float sb = quorin_libm_sinf(b), cb = quorin_libm_cosf(b);
    const float se = quorin_libm_sinf(e), ce = quorin_libm_cosf(e);
    const float h = sa * ce;
    return Vector3{sb * h + cb * ca, sa * se, h * cb + (-ca) * sb};
}

Vector3 Environment::MoonDirection() const {
    Environment moon = *this;
    // The moon follows the sun's path with a shifted hour: phase 0 coincides with the sun, 0.5
    // lies opposite. Hours past 24 need no wrapping, as sine and cosine repeat.
    moon.hour = 24.0f * moonPhase + hour;
    return moon.SunDirection();
}

Vector3 Environment::PhysicalSunIrradiance() const {
    const Vector3 s = SunDirection();
    const float y = s.y;
    const float mu = Clamp(y, 0.0f, 1.0f);
    const float zenith = 90.0f - quorin_libm_asinf(mu) * 180.0f / kPi;
    // Relative air mass: about 1 overhead, about 38 at the horizon.
    const float m =
        1.0f / (0.50572f * quorin_libm_powf(std::max(0.5f, 96.07995f - zenith), -1.6364f) + mu);
    const float f = (atmosphere + 0.5f) * 0.1f;
    const float tau[3] = {f + 0.058f, f + 0.135f, f + 0.331f};
    const Vector3 c3 = SunColorLinear(sunTemperature);
    const float c[3] = {c3.x, c3.y, c3.z};
    const float l = Clamp((y + 0.1f) / 0.22f, 0.0f, 1.0f);
    // Smooth blend from the dim fixed tint at y = -0.1 to full sun at 0.12; y = 0.01 gives w =
    // 0.5.
    const float w = (3.0f - 2.0f * l) * (l * l);
    const float k[3] = {quorin_libm_powf(0.18483412f, 2.4f), quorin_libm_powf(0.24170616f, 2.4f),
                        quorin_libm_powf(0.37440762f, 2.4f)};
    const float I = sunIntensity;
    float out[3];
    for (int i = 0; i < 3; ++i) {
        // Using m - 1 leaves an overhead sun practically undimmed.
        out[i] = ((1.0f - w) * I * kPi * k[i]) * 0.5f +
                 (I * kPi * c[i]) * quorin_libm_expf(-tau[i] * (m - 1.0f)) * w;
    }
    return Vector3{out[0], out[1], out[2]};
}

Vector2 Environment::PlantSway() const {
    const float a = (kPi * windDirection) / 180.0f;
    const float s = 0.131590277f * windStrength;
    return Vector2{quorin_libm_cosf(a) * s, s * quorin_libm_sinf(a)};
}

Vector2 Environment::RainDrift(float t) const {
    // The gusts swing at different rates, g1 within 0.53 to 1.17 and g2 within 0.14 to 0.50,
    // before being turned to the wind.
    const float g1 = quorin_libm_sinf(0.37f * t) * 0.32f + 0.85f;
    const float g2 = quorin_libm_sinf(t * 0.23f) * 0.18f + 0.32f;
    const float d = ((windDirection - 24.2277451f) * kPi) / 180.0f;
    const float c = quorin_libm_cosf(d);
    const float s = quorin_libm_sinf(d);
    return Vector2{(c * g1 - s * g2) * windStrength, (s * g1 + c * g2) * windStrength};
}

}  // namespace quorin::core
