#pragma once
// Argument and result schemas of the authoring tools: a small subset of JSON
// Schema built in code, handed unchanged to MCP clients, and the checker that
// both the editor and the MCP server run against a call's arguments.

#include <initializer_list>
#include <string>
#include <string_view>

#include "core/foundation/json.h"

namespace quorin::authoring {

// A chaining builder over one schema document. Keywords appear in the order
// they are first set ("type", "description", "properties" or "items", then
// the rest in call order); setting one again replaces it in place.
struct Schema {
    core::Json json;

    // An empty description writes no "description" key. `type` must not be null.
    static Schema Typed(const char* type, std::string_view description);
    // Also starts an empty "properties".
    static Schema Object(std::string_view description = {});
    static Schema Number(std::string_view description = {});
    static Schema Integer(std::string_view description = {});
    static Schema String(std::string_view description = {});
    static Schema Boolean(std::string_view description = {});
    // "items" holds a copy of the item's document.
    static Schema Array(const Schema& item, std::string_view description = {});

    // Inclusive bounds of a number.
    Schema& Min(double value);
    Schema& Max(double value);
    Schema& MinItems(int count);
    Schema& MaxItems(int count);
    // Lengths count Unicode code points.
    Schema& MinLength(int count);
    Schema& MaxLength(int count);
    Schema& Enum(std::initializer_list<const char*> values);
    // Members not listed in "properties" are refused.
    Schema& Closed();
    // Members not listed in "properties" are accepted unchecked.
    Schema& Open();
    // Adds (or replaces, keeping its position) a member schema; a required
    // name is appended to "required" each time it is declared so.
    Schema& Field(std::string_view name, const Schema& field, bool required = false);
};

// Checks `value` against `schema` and reports the first failure: `path` names
// the failing value (strokes[2].radius; empty for the root) and `reason` says
// why in ASCII Portuguese. Both are emptied first and stay empty on success.
// Only reads its inputs, so any number of threads may share one schema.
bool Validate(const core::Json& schema, const core::Json& value, std::string& path,
              std::string& reason);

}  // namespace quorin::authoring
