#pragma once
// A rectangle on the ground plane as the reads take it from their arguments.

#include "core/foundation/json.h"

namespace quorin::authoring {

struct PlanRect {
    float min_x = 0.0f, min_z = 0.0f, max_x = 0.0f, max_z = 0.0f;
};

// From {"min_x", "min_z", "max_x", "max_z"} (a member that is not a number is
// 0): false for a value that is not an object (the rectangle untouched) or a
// minimum above its maximum (a NaN included).
inline bool ReadRect(const core::Json& value, PlanRect& rect) {
    if (value.type != core::Json::TypeObject) return false;
    auto number = [&](const char* key) {
        const core::Json& v = value.At(key);
        return v.type == core::Json::TypeNumber ? static_cast<float>(v.number) : 0.0f;
    };
    rect.min_x = number("min_x");
    rect.min_z = number("min_z");
    rect.max_x = number("max_x");
    rect.max_z = number("max_z");
    return rect.max_x >= rect.min_x && rect.max_z >= rect.min_z;
}

}  // namespace quorin::authoring
