#pragma once
// Engine version numbers: the running launcher's own, the one the update site
// offers and the ones that name the local release-note files. Pure values,
// usable from any thread.

#include <cstdint>
#include <string>
#include <string_view>

namespace quorin::core {

struct EngineVersion {
    std::int32_t major = 0;
    std::int32_t minor = 0;
    std::int32_t patch = 0;

    // "major.minor.patch" in decimal, without leading zeros.
    std::string Text() const;
};

// How an offered release relates to the running one. Small and Intermediate
// are mandatory updates; Large is optional.
enum class UpdateKind : std::int32_t { None = 0, Small = 1, Intermediate = 2, Large = 3 };

// Exactly three components of 1 to 5 ASCII digits joined by single full stops.
// On failure `out` keeps what it held.
bool ParseEngineVersion(std::string_view text, EngineVersion& out);

UpdateKind ClassifyUpdate(const EngineVersion& current, const EngineVersion& offered);

// The version this launcher was built as.
inline constexpr EngineVersion kLauncherVersion{0, 20, 0};

}  // namespace quorin::core
