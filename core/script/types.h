#pragma once
// The program's type table: a type is the index of its entry (type id 0 means
// no type). Entries are only appended, so an id never changes meaning.

#include <cstdint>
#include <string>
#include <vector>

namespace quorin::core::script {

// Kind of a type entry and of a run-time value.
enum class Kind : std::uint8_t {
    None = 0,  // no type: a failed resolution
    Nada = 1,
    Inteiro = 2,
    Real = 3,
    Logico = 4,
    Texto = 5,
    Vetor2 = 6,
    Vetor3 = 7,
    Cor = 8,
    Objeto = 9,
    Corpo = 10,
    Som = 11,
    Lista = 12,
    Dicionario = 13,
    Record = 14,
    Enum = 15,
    Space = 16,  // a name space of world functions; compile time only
};

struct TypeInfo {
    Kind kind = Kind::None;
    std::int32_t element = 0;  // list: element type; dictionary: value type
    std::int32_t key = 0;      // dictionary: key type
    std::int32_t decl = -1;    // record or enumeration index in the program
    std::int32_t space = -1;   // name-space number
    std::string name;          // empty for lists and dictionaries
};

class TypeTable {
public:
    // The 12 built-ins, ids 0 ("?") to 11 ("som").
    TypeTable();

    // Out-of-range ids read as entry 0 ("?", kind 0).
    const TypeInfo& At(std::int32_t id) const;
    bool Comparable(std::int32_t id) const;
    bool Ordered(std::int32_t id) const;
    bool Reference(std::int32_t id) const;
    // Readable name, composed for lists and dictionaries.
    std::string Name(std::int32_t id) const;

    // Lookup-or-append; arguments are trusted.
    std::int32_t List(std::int32_t element);
    std::int32_t Dict(std::int32_t key, std::int32_t value);
    std::int32_t Record(std::int32_t index, const std::string& name);
    std::int32_t Enum(std::int32_t index, const std::string& name);
    std::int32_t Space(std::int32_t number, const std::string& name);

    std::vector<TypeInfo> entries;
};

bool KindComparable(Kind kind);
bool KindOrdered(Kind kind);
bool KindReference(Kind kind);

}  // namespace quorin::core::script
