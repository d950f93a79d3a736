#pragma once
// A 64-bit session id kept apart by its tag so a player id cannot be passed
// where another kind of session is meant; 0 names nobody.

#include <compare>
#include <cstdint>

namespace quorin::core {

template <class Tag>
struct SessionId {
    std::uint64_t value = 0;

    constexpr SessionId() = default;
    constexpr explicit SessionId(std::uint64_t v) : value(v) {}
    constexpr bool Valid() const { return value != 0; }
    auto operator<=>(const SessionId&) const = default;
};

struct PlayerIdTag {};
using PlayerId = SessionId<PlayerIdTag>;

}  // namespace quorin::core
