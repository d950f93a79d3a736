#pragma once
// The script parser: a whole ".qsl" file into a Unit, and single types written
// as text (the world function table's types).

#include <cstdint>
#include <string_view>

#include "core/script/ast.h"
#include "core/script/diagnostics.h"
#include "core/script/source.h"

namespace quorin::core::script {

// Deepest nesting of parentheses, brackets, signs, "nao", types and blocks the
// parser follows; deeper input is reported instead of exhausting the stack.
// Later walks over the tree may rely on the same bound.
inline constexpr std::int32_t MaxNesting = 256;

// Parses `file` (moved into `unit.file`) into a fresh, empty `unit`. True when
// `diagnostics` holds no error afterwards (earlier errors count too).
bool Parse(SourceFile file, Diagnostics& diagnostics, Unit& unit);

// Parses one type written as text into `unit.types`; `type` is the outer node.
// True when the text is exactly one valid type. Errors name the file "<api>".
bool ParseTypeText(std::string_view text, Unit& unit, Diagnostics& diagnostics, std::int32_t& type);

}  // namespace quorin::core::script
