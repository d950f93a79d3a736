#pragma once
// The symbol index of the language server: the named declarations of one
// parsed file, the spelling of its types and of world functions, and the word
// under the cursor. Pure functions: every request rebuilds what it needs.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/foundation/json.h"
#include "core/script/ast.h"
#include "core/script/source.h"
#include "core/script/world_api.h"

namespace quorin::script_lsp {

// Completion item kinds of the protocol that declarations use.
inline constexpr std::int32_t KindFunction = 3;
inline constexpr std::int32_t KindVariable = 6;
inline constexpr std::int32_t KindEnum = 13;
inline constexpr std::int32_t KindEnumMember = 20;
inline constexpr std::int32_t KindStruct = 22;

struct Symbol {
    std::string name;
    // One line; the text after its last ": " is the declared type.
    std::string detail;
    std::int32_t kind = KindVariable;
    core::script::Span span;  // where the definition request jumps
};

// The identifier around a byte offset and the dotted names written before it.
struct Word {
    std::string word;
    std::string qualifier;  // "a.b" for the cursor on c in a.b.c
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    bool dotted = false;  // a "." stands right before the word
};

// Every named declaration of the unit, in a fixed order (a name declared twice
// gives two symbols; lookups take the first).
std::vector<Symbol> Symbols(const core::script::Unit& unit);
// The variables and functions of one section, each detail led by `prefix`.
void Collect(const core::script::Unit& unit, const core::script::Section& section,
             const std::string& prefix, std::vector<Symbol>& out);
// A type as a script writes it ("lista de Ponto"); "" for -1.
std::string TypeText(const core::script::Unit& unit, std::int32_t type);
// `offset` is at most the text's length.
Word WordAt(std::string_view text, std::uint32_t offset);
// "space.name(p: tipo = padrao, ...): resultado", texts as the table stores them.
std::string ApiSignature(const core::script::ApiFunction& function);
// The range of a byte span of `source` in editor coordinates.
core::Json RangeOf(const core::script::SourceFile& source, core::script::Span span);

}  // namespace quorin::script_lsp
