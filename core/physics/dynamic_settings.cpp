/*
 * Checks a world's settings against fixed ranges and converts them to and from a 54-byte
 * little-endian record. Digest hashes the bytes SettingsToBytes writes, so settings with the same
 * bits in every field have the same digest. Reading a record checks no ranges; Validate is a
 * separate call that the caller makes on the result. The byte helpers work by shifts, so the
 * record does not depend on the host's byte order.
 */
#include "core/physics/dynamic_settings.h"

#include <charconv>
#include <cstring>

#include "core/foundation/fnv.h"
#include "core/physics/physics_math.h"

namespace quorin::core::physics {

namespace {

// Six decimals, as the range messages have always printed their bounds.
std::string Fixed6(float value) {
    // The largest float has 39 digits before the point; with a sign, the point and six decimals
    // that is 47 characters, so 64 always suffices and the result code needs no test.
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                std::chars_format::fixed, 6);
    return std::string(buffer, result.ptr);
}

// NaN fails because both comparisons fail.
bool InRange(float value, float low, float high, const char* name, std::string& error) {
    if (low <= value && value <= high) return true;
    // Both bounds are inclusive. A gravity of 120 gives "A gravidade fora do dominio (de 0.000000
    // a 100.000000)".
    error = std::string(name) + " fora do dominio (de " + Fixed6(low) + " a " + Fixed6(high) + ")";
    return false;
}

void PutU32(std::uint8_t* out, std::uint32_t value) {
    out[0] = static_cast<std::uint8_t>(value);
    out[1] = static_cast<std::uint8_t>(value >> 8);
    out[2] = static_cast<std::uint8_t>(value >> 16);
    out[3] = static_cast<std::uint8_t>(value >> 24);
}

void PutF32(std::uint8_t* out, float value) {
    std::uint32_t bits;
    // Copies the bit pattern, not the number, so 0.0 and -0.0 give different bytes and therefore
    // different digests. 1.0f is 0x3F800000 and is written as 00 00 80 3F.
    std::memcpy(&bits, &value, 4);
    PutU32(out, bits);
}

std::uint32_t GetU32(const std::uint8_t* in) {
    // Each byte is widened to unsigned before its shift; left as a promoted int, a top byte of
    // 0x80 or more would be shifted into the sign bit.
    return static_cast<std::uint32_t>(in[0]) | (static_cast<std::uint32_t>(in[1]) << 8) |
           (static_cast<std::uint32_t>(in[2]) << 16) | (static_cast<std::uint32_t>(in[3]) << 24);
}

float GetF32(const std::uint8_t* in) {
    std::uint32_t bits = GetU32(in);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

}  // namespace

bool DynamicSettings::Validate(std::string& error) const {
    error.clear();
    if (!InRange(gravity, 0.0f, 100.0f, "A gravidade", error)) return false;
    if (velocityIterations < 1 || velocityIterations > 64) {
        error = "As iteracoes de velocidade vao de 1 a 64";
        return false;
    }
    // The field is unsigned and zero is allowed, so only the upper bound needs a test.
    if (positionIterations > 16) {
        error = "As iteracoes de posicao vao de 0 a 16";
        return false;
    }
    // The || chain stops at the first failure, so a later check cannot overwrite its text.
    if (!InRange(penetrationSlack, 0.0f, 0.1f, "A folga de penetracao", error) ||
        !InRange(positionCorrection, 0.0f, 1.0f, "A correcao de posicao", error) ||
        !InRange(speculativeMargin, 0.0f, 1.0f, "A margem especulativa", error) ||
        !InRange(restVelocity, 0.0f, 10.0f, "A velocidade de repouso", error) ||
        !InRange(angularRestVelocity, 0.0f, 100.0f, "A velocidade angular de repouso", error))
        return false;
    if (stepsUntilSleep < 1 || stepsUntilSleep > 100000) {
        error = "Os passos ate dormir vao de 1 a 100000";
        return false;
    }
    if (!InRange(maxVelocity, 1.0f, 1000.0f, "A velocidade maxima", error) ||
        !InRange(maxAngularVelocity, 1.0f, 1000.0f, "A velocidade angular maxima", error) ||
        !InRange(contactBreakDistance, 0.001f, 1.0f, "A distancia de quebra de contato", error))
        return false;
    if (shockPropagationPasses < 1 || shockPropagationPasses > 16) {
        error = "As passadas de propagacao de choque vao de 1 a 16";
        return false;
    }
    // 4 is MixRule::Product, the last rule. The fields are raw bytes, so a record can carry a
    // value that names no rule.
    if (frictionMix > 4 || bounceMix > 4) {
        error = "A regra de combinacao de materiais nao existe";
        return false;
    }
    return true;
}

void SettingsToBytes(const DynamicSettings& s, std::uint8_t out[SettingsBytes]) {
    PutF32(out + 0, s.gravity);
    PutU32(out + 4, s.velocityIterations);
    PutU32(out + 8, s.positionIterations);
    PutF32(out + 12, s.penetrationSlack);
    PutF32(out + 16, s.positionCorrection);
    PutF32(out + 20, s.speculativeMargin);
    PutF32(out + 24, s.restVelocity);
    PutF32(out + 28, s.angularRestVelocity);
    PutU32(out + 32, s.stepsUntilSleep);
    PutF32(out + 36, s.maxVelocity);
    PutF32(out + 40, s.maxAngularVelocity);
    PutF32(out + 44, s.contactBreakDistance);
    PutU32(out + 48, s.shockPropagationPasses);
    // Thirteen 4-byte fields end at offset 52, so the mix bytes take 52 and 53 and fill the record
    // exactly.
    out[52] = s.frictionMix;
    out[53] = s.bounceMix;
}

// The offsets must mirror SettingsToBytes; a field moved in one and not the other would be read
// from the wrong bytes.
DynamicSettings SettingsFromBytes(const std::uint8_t in[SettingsBytes]) {
    DynamicSettings s;
    s.gravity = GetF32(in + 0);
    s.velocityIterations = GetU32(in + 4);
    s.positionIterations = GetU32(in + 8);
    s.penetrationSlack = GetF32(in + 12);
    s.positionCorrection = GetF32(in + 16);
    s.speculativeMargin = GetF32(in + 20);
    s.restVelocity = GetF32(in + 24);
    s.angularRestVelocity = GetF32(in + 28);
    s.stepsUntilSleep = GetU32(in + 32);
    s.maxVelocity = GetF32(in + 36);
    s.maxAngularVelocity = GetF32(in + 40);
    s.contactBreakDistance = GetF32(in + 44);
    s.shockPropagationPasses = GetU32(in + 48);
    s.frictionMix = in[52];
    s.bounceMix = in[53];
    return s;
}

std::uint64_t DynamicSettings::Digest() const {
    // Hashes the packed record and not the struct's memory, whose padding bytes have no defined
    // value.
    std::uint8_t bytes[SettingsBytes];
    SettingsToBytes(*this, bytes);
    return quorin::core::Fnv1a64(bytes, SettingsBytes, quorin::core::FnvSeed);
}

// Takes the running hash and returns the next one, so calls chain: AddConvexHull folds a whole
// vertex list this way, and the order of the vertices affects the result.
std::uint64_t FnvVec(std::uint64_t hash, const Vec3& v) {
    std::uint8_t bytes[12];
    PutF32(bytes + 0, v.x);
    PutF32(bytes + 4, v.y);
    PutF32(bytes + 8, v.z);
    return quorin::core::Fnv1a64(bytes, 12, hash);
}

}  // namespace quorin::core::physics
