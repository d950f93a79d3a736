#pragma once
// How the draft edits read argument values that the schema has already typed:
// a member of another JSON type, or none, takes the caller's fallback.

#include <cstdint>

#include "core/foundation/json.h"

namespace quorin::authoring {

// The number narrowed to single precision, else `fallback`.
inline float RealOr(const core::Json& value, float fallback) {
    return value.type == core::Json::TypeNumber ? static_cast<float>(value.number) : fallback;
}

// The number truncated toward zero and kept in its low 32 bits, else 0.
inline std::int32_t IdOr0(const core::Json& value) {
    return static_cast<std::int32_t>(value.IntOr(0));
}

}  // namespace quorin::authoring
