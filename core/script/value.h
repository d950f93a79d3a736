#pragma once
// Run-time script values and the reference-counted heap that holds texts,
// lists, dictionaries and records. Whoever stores a reference value holds one
// reference and gives it back with Heap::Drop.

#include <cstdint>
#include <string>
#include <vector>

#include "core/script/types.h"

namespace quorin::core::script {

// A small fixed-size value; copying it neither adds nor removes a reference.
struct Value {
    Kind kind = Kind::Nada;
    union {
        std::int64_t integer;  // inteiro, enumeration (index << 32 | position)
        float real;
        std::uint8_t logical;
        std::int32_t ref;      // heap index of texto, lista, dicionario, record
        float vec[4];          // vetor2, vetor3, cor (0 to 255)
        std::uint32_t handle;  // objeto, corpo, som; 0 is the empty handle
    };

    Value() : vec{0, 0, 0, 0} {}

    static Value Integer(std::int64_t v) {
        Value out;
        out.kind = Kind::Inteiro;
        out.integer = v;
        return out;
    }
    static Value RealOf(float v) {
        Value out;
        out.kind = Kind::Real;
        out.real = v;
        return out;
    }
    static Value Logical(bool v) {
        Value out;
        out.kind = Kind::Logico;
        out.logical = v ? 1 : 0;
        return out;
    }
    static Value Ref(Kind kind, std::int32_t index) {
        Value out;
        out.kind = kind;
        out.ref = index;
        return out;
    }
    static Value Handle(Kind kind, std::uint32_t id) {
        Value out;
        out.kind = kind;
        out.handle = id;
        return out;
    }
    static Value Vector(Kind kind, float x, float y, float z = 0, float w = 0) {
        Value out;
        out.kind = kind;
        out.vec[0] = x;
        out.vec[1] = y;
        out.vec[2] = z;
        out.vec[3] = w;
        return out;
    }
    static Value EnumOf(std::int32_t enumeration, std::int32_t position) {
        Value out;
        out.kind = Kind::Enum;
        out.integer = static_cast<std::int64_t>(
            (static_cast<std::uint64_t>(static_cast<std::uint32_t>(enumeration)) << 32) |
            static_cast<std::uint32_t>(position));
        return out;
    }
};

struct HeapObject {
    Kind kind = Kind::Texto;  // texto, lista, dicionario or record
    std::int32_t refs = 1;
    std::int32_t record = -1;   // record index in the program; -1 otherwise
    std::uint32_t version = 0;  // bumped by the natives that change a list or dictionary
    std::string text;
    std::vector<Value> items;  // elements, record fields, dictionary values
    std::vector<Value> keys;   // dictionary keys, ascending, parallel to items

    // What the machine last learned of the keys' order (vm_keys.cpp): when
    // `checkedKeys` equals the number of keys, `orderedKeys` tells whether
    // they are strictly ascending, so that a binary search finds what a walk
    // from the first key finds. Any other count (never checked, or keys
    // changed by code that does not keep this record) makes the machine
    // check again before it relies on the order.
    static constexpr std::size_t NotChecked = static_cast<std::size_t>(-1);
    std::size_t checkedKeys = NotChecked;
    bool orderedKeys = false;
    // Where the last key found sits; only a hint, checked before it is used.
    std::size_t keyHint = 0;
    // Where text keys were last found, by a hash of their bytes, for a
    // dictionary with many of them; each entry is checked before it is used.
    std::vector<std::uint32_t> keySlots;
    // A text's hash once something asked for it (0: not yet); texts never
    // change their bytes while they live.
    mutable std::uint64_t textHash = 0;
};

class Heap {
public:
    // A fresh object with one reference; freed slots are reused last-in first-out.
    int Take(Kind kind);
    int NewText(std::string text);
    int NewList();
    int NewDict();
    // A record with `fieldCount` fields, each nada.
    int NewRecord(std::int32_t record, std::uint64_t fieldCount);
    void Retain(const Value& value);
    // Releases one reference; frees what reaches zero without recursion.
    void Drop(const Value& value);
    // Destroys every object.
    void Clear();

    std::vector<HeapObject> objects;
    std::vector<std::int32_t> free;
    std::uint64_t live = 0;
    std::uint64_t taken = 0;  // ever taken; survives Clear

    // Storage that freed objects keep for the next Take, in bytes, and its
    // ceiling: a script that builds and drops lists every tick then reuses
    // its buffers instead of asking the allocator each time, while a burst of
    // large containers is still handed back whole.
    std::size_t keptBytes = 0;
    static constexpr std::size_t MaxKeptBytes = std::size_t{4} << 20;

private:
    std::vector<std::int32_t> dropWork_;  // reused by Drop, which never nests
};

// Equality by the values' kind: NaN is never equal, containers never, values
// of two kinds never.
bool SameValue(const Heap& heap, const Value& a, const Value& b);
// -1, 0 or 1 by the values' kind; NaN compares 0. Values of two kinds order by
// kind number (nada first), whatever their payloads.
int CompareValues(const Heap& heap, const Value& a, const Value& b);

// A container that reaches itself, or lies deeper than MaxTextDepth, is written
// as ValueTooDeep, and a text that passes MaxTextBytes is cut there with the
// same marker, so that every structure gives a finite text.
inline constexpr int MaxTextDepth = 64;
inline constexpr std::size_t MaxTextBytes = std::size_t{1} << 24;
inline constexpr const char* ValueTooDeep = "...";

// The value's text form ("verdadeiro", "vetor2(1.5, -2)", "[a, b]", "{1, x}").
std::string ValueToText(const Heap& heap, const Value& value);

}  // namespace quorin::core::script
