/*
 * Builds schema documents through chained setters on a JSON object, and tests a value against such
 * a document by walking both together. The setters write keywords into the JSON and the recursive
 * Check looks them up by the same spelling, so a new keyword has no effect on validation until
 * Check reads it too. Type comes first, then enum, then the limits that fit the value's own type,
 * then list items and object members. One path string serves the whole descent: it grows on the
 * way in, is cut back after a success and is left standing on a failure, so it names the failing
 * value.
 */
#include "authoring/tool_schema.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace quorin::authoring {

using core::Json;

namespace {

// The member's value, appending a null member when there is none, so that the
// keyword takes its place at the end as a first Set would.
Json& MemberSlot(Json& object, std::string_view key) {
    for (auto& member : object.members) {
        if (member.first == key) return member.second;
    }
    return object.Set(std::string(key), Json());
}

// Bounds in messages: whole numbers below 10^15 as integers, the rest in the
// fixed form with six decimals. Never locale-dependent.
std::string Number(double value) {
    // Large enough for the longest finite double in fixed form: a sign, 309 digits, the point and
    // six decimals.
    char buffer[512];
    std::to_chars_result written;
    // The size test comes before the cast because a double outside the int64 range must not be
    // converted. 200 prints as "200", 0.01 as "0.010000".
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15) {
        written = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(value));
    } else {
        written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    }
    if (written.ec != std::errc()) return "0";
    return std::string(buffer, written.ptr);
}

// A length bound as an unsigned count; negative bounds mean no bound below,
// bounds past the range of the count mean no bound above.
std::uint64_t CountBound(double bound) {
    // Written as a negated comparison so that NaN also gives 0.
    if (!(bound > 0)) return 0;
    // The literal rounds to 2^64 as a double, the first value the cast below could not represent.
    // Smaller fractions are cut: 2.9 becomes 2.
    if (bound >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(bound);
}

// Counts the UTF-8 bytes that start a character and skips continuation bytes, whose top bits are
// 10: "é" is the bytes C3 A9 and counts as 1.
std::uint64_t CodePoints(const std::string& text) {
    std::uint64_t count = 0;
    for (unsigned char byte : text) {
        if ((byte & 0xC0) != 0x80) ++count;
    }
    return count;
}

// The word of the type test; null when the value matches.
const char* TypeMismatch(const std::string& type, const Json& value) {
    if (type == "object") return value.type == Json::TypeObject ? nullptr : "um objeto";
    if (type == "array") return value.type == Json::TypeArray ? nullptr : "uma lista";
    if (type == "string") return value.type == Json::TypeText ? nullptr : "um texto";
    if (type == "number") {
        // NaN and infinities are refused here, so a member declared "number" never reaches the
        // limits with one of them.
        bool finite = value.type == Json::TypeNumber && std::isfinite(value.number);
        return finite ? nullptr : "um numero";
    }
    if (type == "integer") return value.IsInteger() ? nullptr : "um inteiro";
    if (type == "boolean") return value.type == Json::TypeBool ? nullptr : "verdadeiro ou falso";
    // "null", and every type this checker does not know, which nothing matches.
    if (type == "null" && value.type == Json::TypeNull) return nullptr;
    return "nulo";
}

// Compares texts byte for byte and numbers exactly. Entries of other types can be listed in the
// message but match nothing.
bool MatchesEnum(const Json& entries, const Json& value) {
    for (const Json& entry : entries.items) {
        if (entry.type == Json::TypeText && value.type == Json::TypeText &&
            entry.text == value.text) {
            return true;
        }
        if (entry.type == Json::TypeNumber && value.type == Json::TypeNumber &&
            entry.number == value.number) {
            return true;
        }
    }
    return false;
}

// The dot is left out at the root: "strokes" stays bare, while "strokes[2]" plus "radius" gives
// "strokes[2].radius".
void AppendMember(std::string& path, const std::string& name) {
    if (!path.empty()) path += '.';
    path += name;
}

// On entry `path` already names `value`. A true result leaves it as it was; a false one leaves the
// deeper path and the reason for the caller to report. Keywords whose JSON type is not the
// expected one are ignored.
bool Check(const Json& schema, const Json& value, std::string& path, std::string& reason) {
    const Json& type = schema.At("type");
    if (type.type == Json::TypeText) {
        if (const char* word = TypeMismatch(type.text, value)) {
            reason = "deveria ser ";
            reason += word;
            return false;
        }
    }

    const Json& entries = schema.At("enum");
    if (entries.type == Json::TypeArray && !MatchesEnum(entries, value)) {
        reason = "deveria ser um de:";
        for (const Json& entry : entries.items) {
            reason += ' ';
            if (entry.type == Json::TypeText) {
                reason += entry.text;
            } else if (entry.type == Json::TypeNumber) {
                reason += Number(entry.number);
            } else {
                reason += core::WriteJson(entry);
            }
        }
        return false;
    }

    // Chosen by the type the value has, not the one the schema declares, so limits still apply
    // when "type" is absent and a minLength says nothing about a number.
    switch (value.type) {
        case Json::TypeNumber: {
            const Json& minimum = schema.At("minimum");
            const Json& maximum = schema.At("maximum");
            // The negated form makes NaN fail the limit when no "type" has stopped it earlier;
            // `value < minimum` would let it through.
            if (minimum.type == Json::TypeNumber && !(minimum.number <= value.number)) {
                reason = "deveria ser no minimo " + Number(minimum.number);
                return false;
            }
            if (maximum.type == Json::TypeNumber && !(value.number <= maximum.number)) {
                reason = "deveria ser no maximo " + Number(maximum.number);
                return false;
            }
            return true;
        }
        case Json::TypeText: {
            const std::uint64_t length = CodePoints(value.text);
            const Json& shortest = schema.At("minLength");
            const Json& longest = schema.At("maxLength");
            if (shortest.type == Json::TypeNumber && length < CountBound(shortest.number)) {
                reason = "deveria ter pelo menos " + Number(shortest.number) + " caracteres";
                return false;
            }
            if (longest.type == Json::TypeNumber && length > CountBound(longest.number)) {
                reason = "deveria ter no maximo " + Number(longest.number) + " caracteres";
                return false;
            }
            return true;
        }
        case Json::TypeArray: {
            const double count = static_cast<double>(value.items.size());
            const Json& fewest = schema.At("minItems");
            const Json& most = schema.At("maxItems");
            if (fewest.type == Json::TypeNumber && count < fewest.number) {
                reason = "deveria ter pelo menos " + Number(fewest.number) + " itens";
                return false;
            }
            if (most.type == Json::TypeNumber && count > most.number) {
                reason = "deveria ter no maximo " + Number(most.number) + " itens";
                return false;
            }
            const Json& item = schema.At("items");
            if (item.type != Json::TypeObject) return true;
            // The length to return to after each item, so that "[0]" is gone before "[1]" is
            // appended.
            const std::size_t mark = path.size();
            for (std::size_t index = 0; index < value.items.size(); ++index) {
                char digits[24];
                auto written = std::to_chars(digits, digits + sizeof digits, index);
                path += '[';
                path.append(digits, written.ptr);
                path += ']';
                if (!Check(item, value.items[index], path, reason)) return false;
                path.resize(mark);
            }
            return true;
        }
        case Json::TypeObject: {
            const std::size_t mark = path.size();
            // Missing names are reported before any present member is looked at, in the order of
            // the "required" list. A name listed twice does no harm.
            for (const Json& name : schema.At("required").items) {
                if (name.type != Json::TypeText || value.Has(name.text)) continue;
                AppendMember(path, name.text);
                reason = "e obrigatorio";
                return false;
            }
            const Json& extra = schema.At("additionalProperties");
            // Only an explicit false closes the object; an absent keyword or true lets unlisted
            // members pass.
            const bool closed = extra.type == Json::TypeBool && !extra.boolean;
            const Json& properties = schema.At("properties");
            // Members are visited in the order the value holds them, so of two bad members the one
            // sent first is reported.
            for (const auto& [name, member] : value.members) {
                AppendMember(path, name);
                const Json& field = properties.At(name);
                if (field.type == Json::TypeObject) {
                    if (!Check(field, member, path, reason)) return false;
                } else if (closed) {
                    reason = "nao e um campo desta ferramenta";
                    return false;
                }
                path.resize(mark);
            }
            return true;
        }
        // Booleans and null have no limits beyond type and enum.
        default:
            return true;
    }
}

}  // namespace

Schema Schema::Typed(const char* type, std::string_view description) {
    Schema schema;
    schema.json.Set("type", Json::Text(type));
    if (!description.empty()) schema.json.Set("description", Json::Text(std::string(description)));
    return schema;
}

Schema Schema::Object(std::string_view description) {
    Schema schema = Typed("object", description);
    // Set at once, so "properties" keeps its place ahead of the keywords chained later and an
    // object without fields still shows it.
    schema.json.Set("properties", Json::Object());
    return schema;
}

Schema Schema::Number(std::string_view description) { return Typed("number", description); }

Schema Schema::Integer(std::string_view description) { return Typed("integer", description); }

Schema Schema::String(std::string_view description) { return Typed("string", description); }

Schema Schema::Boolean(std::string_view description) { return Typed("boolean", description); }

Schema Schema::Array(const Schema& item, std::string_view description) {
    Schema schema = Typed("array", description);
    schema.json.Set("items", item.json);
    return schema;
}

Schema& Schema::Min(double value) {
    json.Set("minimum", Json::Number(value));
    return *this;
}

Schema& Schema::Max(double value) {
    json.Set("maximum", Json::Number(value));
    return *this;
}

Schema& Schema::MinItems(int count) {
    json.Set("minItems", Json::Int(count));
    return *this;
}

Schema& Schema::MaxItems(int count) {
    json.Set("maxItems", Json::Int(count));
    return *this;
}

Schema& Schema::MinLength(int count) {
    json.Set("minLength", Json::Int(count));
    return *this;
}

Schema& Schema::MaxLength(int count) {
    json.Set("maxLength", Json::Int(count));
    return *this;
}

Schema& Schema::Enum(std::initializer_list<const char*> values) {
    Json list = Json::Array();
    // The list is built anew, so a second call replaces the earlier choices instead of adding to
    // them.
    for (const char* value : values) list.Add(Json::Text(value));
    json.Set("enum", std::move(list));
    return *this;
}

Schema& Schema::Closed() {
    json.Set("additionalProperties", Json::Bool(false));
    return *this;
}

Schema& Schema::Open() {
    json.Set("additionalProperties", Json::Bool(true));
    return *this;
}

Schema& Schema::Field(std::string_view name, const Schema& field, bool required) {
    // Set turns a non-object into an empty object, as a copy of an absent or
    // malformed "properties" would become.
    MemberSlot(json, "properties").Set(std::string(name), field.json);
    // Declaring a field again with `required` false does not take its name off the list.
    if (required) {
        Json& list = MemberSlot(json, "required");
        if (list.type != Json::TypeArray) list = Json::Array();
        list.Add(Json::Text(std::string(name)));
    }
    return *this;
}

bool Validate(const Json& schema, const Json& value, std::string& path, std::string& reason) {
    // Check treats `path` as a prefix, so text left from an earlier call would end up in front of
    // the reported name.
    path.clear();
    reason.clear();
    return Check(schema, value, path, reason);
}

}  // namespace quorin::authoring
