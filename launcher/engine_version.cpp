/*
 * Turns version numbers into text and back, and ranks an offered version against the running one.
 */
#include "launcher/engine_version.h"

namespace quorin::core {

std::string EngineVersion::Text() const {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

bool ParseEngineVersion(std::string_view text, EngineVersion& out) {
    std::int32_t fields[3] = {0, 0, 0};
    std::size_t pos = 0;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (pos >= text.size() || text[pos] != '.') return false;
            ++pos;
        }
        std::size_t digits = 0;
        std::int32_t value = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            // Five digits cap a field at 99999, so the multiplication cannot overflow; leading
            // zeros count towards the five.
            if (++digits > 5) return false;
            value = value * 10 + (text[pos] - '0');
            ++pos;
        }
        if (digits == 0) return false;
        fields[i] = value;
    }
    if (pos != text.size()) return false;
    out.major = fields[0];
    out.minor = fields[1];
    out.patch = fields[2];
    return true;
}

UpdateKind ClassifyUpdate(const EngineVersion& current, const EngineVersion& offered) {
    // The first differing component decides alone: from 0.20.0, 1.0.0 is Large, 0.21.0
    // Intermediate and 0.19.9 None.
    if (offered.major != current.major)
        return offered.major > current.major ? UpdateKind::Large : UpdateKind::None;
    if (offered.minor != current.minor)
        return offered.minor > current.minor ? UpdateKind::Intermediate : UpdateKind::None;
    return offered.patch > current.patch ? UpdateKind::Small : UpdateKind::None;
}

}  // namespace quorin::core
