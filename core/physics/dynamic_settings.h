#pragma once
// The fixed numbers of a rigid-body world. They are chosen before the first
// body and never change afterwards, so the digest of their bytes names the
// dynamics a saved world or a replay was made with.

#include <cstddef>
#include <cstdint>
#include <string>

namespace quorin::core::physics {

struct Vec3;

// How the values of two touching bodies become one.
enum class MixRule : std::uint8_t {
    GeometricMean = 0,
    Average = 1,
    Minimum = 2,
    Maximum = 3,
    Product = 4,
};

struct DynamicSettings {
    float gravity = 20.0f;  // magnitude; the step pulls along -y
    std::uint32_t velocityIterations = 8;
    std::uint32_t positionIterations = 3;
    float penetrationSlack = 0.00025f;
    float positionCorrection = 0.4f;
    float speculativeMargin = 0.02f;
    float restVelocity = 0.08f;
    float angularRestVelocity = 0.3f;
    std::uint32_t stepsUntilSleep = 30;
    float maxVelocity = 200.0f;
    float maxAngularVelocity = 100.0f;
    float contactBreakDistance = 0.03f;
    std::uint32_t shockPropagationPasses = 8;
    std::uint8_t frictionMix = 0;  // a MixRule value
    std::uint8_t bounceMix = 3;    // a MixRule value

    // True when every field is in range; `error` is emptied and then holds the first failure.
    bool Validate(std::string& error) const;
    // FNV-1a of the 54 data bytes in field order, little-endian.
    std::uint64_t Digest() const;
};

// Bytes of settings data: thirteen 4-byte fields and the two mix bytes.
inline constexpr std::size_t SettingsBytes = 54;

// The settings' data bytes in field order, little-endian; the digest and the
// snapshot both use this form.
void SettingsToBytes(const DynamicSettings& settings, std::uint8_t out[SettingsBytes]);
DynamicSettings SettingsFromBytes(const std::uint8_t bytes[SettingsBytes]);

// Folds the 12 little-endian bytes of x, y and z into `hash` as FNV-1a does.
std::uint64_t FnvVec(std::uint64_t hash, const Vec3& v);

}  // namespace quorin::core::physics
