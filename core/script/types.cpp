/*
 * Builds and queries the table in which a type is the index of its entry. The constructor lays
 * down the built-ins so that their ids equal their Kind numbers. List, Dict, Record, Enum and
 * Space search the entries behind those and append only when nothing matches, so asking for the
 * same type twice gives the same id. The Kind predicates classify table entries and run-time
 * values alike, and Name follows element and key ids to spell out nested containers.
 */
#include "core/script/types.h"

namespace quorin::core::script {

namespace {

// The order must follow Kind, because the constructor uses one index for both: 4 is Kind::Logico
// and "logico".
constexpr const char* kBuiltins[12] = {"?",      "nada",   "inteiro", "real",   "logico", "texto",
                                       "vetor2", "vetor3", "cor",     "objeto", "corpo",  "som"};

}  // namespace

// These are exactly the kinds whose payloads CompareValues orders; for two values of another
// shared kind it returns 0.
bool KindComparable(Kind kind) {
    switch (kind) {
        case Kind::Inteiro:
        case Kind::Real:
        case Kind::Logico:
        case Kind::Texto:
        case Kind::Objeto:
        case Kind::Corpo:
        case Kind::Som:
        case Kind::Enum:
            return true;
        default:
            return false;
    }
}

// Narrower than KindComparable: logico, enumerations and handles can be compared but are not
// ordered.
bool KindOrdered(Kind kind) {
    return kind == Kind::Inteiro || kind == Kind::Real || kind == Kind::Texto;
}

// Heap::Retain and Heap::Drop count only the kinds named here, so a kind that stores a heap index
// in `ref` has to be listed or its objects would never be counted.
bool KindReference(Kind kind) {
    return kind == Kind::Texto || kind == Kind::Lista || kind == Kind::Dicionario ||
           kind == Kind::Record;
}

TypeTable::TypeTable() {
    entries.reserve(24);
    for (int i = 0; i < 12; ++i) {
        TypeInfo info;
        info.kind = static_cast<Kind>(i);
        info.name = kBuiltins[i];
        entries.push_back(std::move(info));
    }
}

// The reference points into `entries`, so a later append may invalidate it; keep the id rather
// than the reference.
const TypeInfo& TypeTable::At(std::int32_t id) const {
    if (id < 0 || static_cast<std::size_t>(id) >= entries.size()) return entries[0];
    return entries[static_cast<std::size_t>(id)];
}

bool TypeTable::Comparable(std::int32_t id) const { return KindComparable(At(id).kind); }
bool TypeTable::Ordered(std::int32_t id) const { return KindOrdered(At(id).kind); }
bool TypeTable::Reference(std::int32_t id) const { return KindReference(At(id).kind); }

namespace {

// Ids are trusted, yet a table handed self-referring ids must still give a
// name: every container level spends one unit of a budget the size of the table.
std::string NameOf(const TypeTable& table, std::int32_t id, std::size_t& budget) {
    // Elements are followed by the loop and only keys recurse. A dictionary from texto to a list
    // of inteiro reads "dicionario de texto para lista de inteiro".
    std::string prefix;
    for (;;) {
        const TypeInfo& info = table.At(id);
        if (info.kind != Kind::Lista && info.kind != Kind::Dicionario) return prefix + info.name;
        // With 13 entries, where entry 12 is a list of itself, "lista de " is written 13 times and
        // then "?" ends the name.
        if (budget == 0) return prefix + "?";
        --budget;
        if (info.kind == Kind::Lista) {
            prefix += "lista de ";
        } else {
            prefix += "dicionario de " + NameOf(table, info.key, budget) + " para ";
        }
        id = info.element;
    }
}

}  // namespace

std::string TypeTable::Name(std::int32_t id) const {
    std::size_t budget = entries.size();
    return NameOf(*this, id, budget);
}

// The scan starts at 12 to skip the built-ins. On a fresh table List(2) appends id 12, and a
// second List(2) finds it again.
std::int32_t TypeTable::List(std::int32_t element) {
    for (std::size_t i = 12; i < entries.size(); ++i) {
        if (entries[i].kind == Kind::Lista && entries[i].element == element) {
            return static_cast<std::int32_t>(i);
        }
    }
    TypeInfo info;
    info.kind = Kind::Lista;
    info.element = element;
    entries.push_back(std::move(info));
    return static_cast<std::int32_t>(entries.size() - 1);
}

std::int32_t TypeTable::Dict(std::int32_t key, std::int32_t value) {
    for (std::size_t i = 12; i < entries.size(); ++i) {
        if (entries[i].kind == Kind::Dicionario && entries[i].key == key &&
            entries[i].element == value) {
            return static_cast<std::int32_t>(i);
        }
    }
    TypeInfo info;
    info.kind = Kind::Dicionario;
    info.element = value;
    info.key = key;
    entries.push_back(std::move(info));
    return static_cast<std::int32_t>(entries.size() - 1);
}

// Only the declaration index identifies a record; when the entry exists, `name` is ignored and the
// first name stays.
std::int32_t TypeTable::Record(std::int32_t index, const std::string& name) {
    for (std::size_t i = 12; i < entries.size(); ++i) {
        if (entries[i].kind == Kind::Record && entries[i].decl == index) {
            return static_cast<std::int32_t>(i);
        }
    }
    TypeInfo info;
    info.kind = Kind::Record;
    info.decl = index;
    info.name = name;
    entries.push_back(std::move(info));
    return static_cast<std::int32_t>(entries.size() - 1);
}

std::int32_t TypeTable::Enum(std::int32_t index, const std::string& name) {
    for (std::size_t i = 12; i < entries.size(); ++i) {
        // The kind test is needed because records and enumerations both use `decl`: record 0 and
        // enumeration 0 are different types.
        if (entries[i].kind == Kind::Enum && entries[i].decl == index) {
            return static_cast<std::int32_t>(i);
        }
    }
    TypeInfo info;
    info.kind = Kind::Enum;
    info.decl = index;
    info.name = name;
    entries.push_back(std::move(info));
    return static_cast<std::int32_t>(entries.size() - 1);
}

std::int32_t TypeTable::Space(std::int32_t number, const std::string& name) {
    for (std::size_t i = 12; i < entries.size(); ++i) {
        if (entries[i].kind == Kind::Space && entries[i].space == number) {
            return static_cast<std::int32_t>(i);
        }
    }
    TypeInfo info;
    info.kind = Kind::Space;
    info.space = number;
    info.name = name;
    entries.push_back(std::move(info));
    return static_cast<std::int32_t>(entries.size() - 1);
}

}  // namespace quorin::core::script
