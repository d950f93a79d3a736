#pragma once
// Fifteen short Portuguese explanations of a quality profile, one per setting
// a preset changes, for clients that explain a quality choice to the person.

#include <string>
#include <vector>

#include "core/render/quality_profile.h"

namespace quorin::core {

struct QualitySetting {
    std::string id;      // stable snake_case identifier
    std::string value;   // current value with its unit
    std::string effect;  // what it changes on screen or in the world
    std::string cost;    // what raising it costs
};

// Always the same fifteen identifiers in the same order, whatever the level.
std::vector<QualitySetting> DescribeQuality(const QualityProfile& profile);

}  // namespace quorin::core
