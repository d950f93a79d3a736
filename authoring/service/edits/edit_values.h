#pragma once
// How the draft edits read argument values that the schema has already typed:
// a member of another JSON type, or none, takes the caller's fallback.

#include <cstdint>
#include <string>
#include <vector>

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

// The layer or species named by `text`: a name first, then decimal digits as
// an index below the number of names; -1 for none. A digit text too long for
// any index is none.
inline int ChooseIndex(const std::string& text, const std::vector<std::string>& names) {
    for (std::size_t k = 0; k < names.size(); ++k) {
        if (names[k] == text) return static_cast<int>(k);
    }
    if (text.empty()) return -1;
    std::size_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + static_cast<std::size_t>(c - '0');
        // Digits only add, so once past the list it stays past it.
        if (value >= names.size()) return -1;
    }
    return static_cast<int>(value);
}

}  // namespace quorin::authoring
