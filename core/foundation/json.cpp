#include "core/foundation/json.h"

#include <cmath>

namespace quorin::core {

// Where the compiler can, no constructor runs for it at load time, so other
// static initialisers may already use it; clang 14 cannot evaluate
// std::string's constructor at compile time. The accessors read only `type`
// of it, which is null even before its constructor has run.
#if defined(__clang__)
const Json Nothing{};
#else
constinit const Json Nothing{};
#endif

Json Json::Bool(bool value) {
    Json result;
    result.type = TypeBool;
    result.boolean = value;
    return result;
}

Json Json::Number(double value) {
    Json result;
    result.type = TypeNumber;
    result.number = value;
    return result;
}

Json Json::Int(std::int64_t value) {
    return Number(static_cast<double>(value));
}

Json Json::Text(std::string value) {
    Json result;
    result.type = TypeText;
    result.text = std::move(value);
    return result;
}

Json Json::Array() {
    Json result;
    result.type = TypeArray;
    return result;
}

Json Json::Object() {
    Json result;
    result.type = TypeObject;
    return result;
}

const Json& Json::At(std::string_view key) const {
    if (type != TypeObject) return Nothing;
    for (const auto& member : members) {
        if (member.first == key) return member.second;
    }
    return Nothing;
}

const Json& Json::operator[](std::uint64_t index) const {
    if (type != TypeArray || index >= items.size()) return Nothing;
    return items[static_cast<std::size_t>(index)];
}

bool Json::Has(std::string_view key) const {
    if (type != TypeObject) return false;
    for (const auto& member : members) {
        if (member.first == key) return true;
    }
    return false;
}

std::string Json::TextOr(std::string_view fallback) const {
    if (type == TypeText) return text;
    return std::string(fallback);
}

std::int64_t Json::IntOr(std::int64_t fallback) const {
    if (type != TypeNumber) return fallback;
    // Converting an out-of-range double is undefined in C++; give the value the
    // hardware conversion would give, the same on every machine.
    if (!(number >= -9223372036854775808.0 && number < 9223372036854775808.0)) {
        return INT64_MIN;
    }
    return static_cast<std::int64_t>(number);
}

bool Json::BoolOr(bool fallback) const {
    return type == TypeBool ? boolean : fallback;
}

bool Json::IsInteger() const {
    if (type != TypeNumber || !std::isfinite(number)) return false;
    if (std::fabs(number) > 9007199254740992.0) return false;
    return number == std::trunc(number);
}

Json& Json::Set(std::string key, Json value) {
    if (type != TypeObject) *this = Object();
    for (auto& member : members) {
        if (member.first == key) {
            member.second = std::move(value);
            return member.second;
        }
    }
    members.emplace_back(std::move(key), std::move(value));
    return members.back().second;
}

Json& Json::Add(Json value) {
    if (type != TypeArray) *this = Array();
    items.push_back(std::move(value));
    return items.back();
}

}  // namespace quorin::core
