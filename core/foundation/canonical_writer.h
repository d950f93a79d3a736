#pragma once
// Canonical byte record of a deterministic simulation state. Replays, dedicated
// servers and the outside runtime compare the SHA-256 of these bytes (whole and
// per section), so every tag, width and order here is fixed: changing any of
// them changes every digest. Field names never enter the bytes; they live only
// in the optional readable record used to trace a mismatch.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/foundation/sha256.h"

namespace quorin::core {

// A named part of the record: from its own 'S' tag up to the next section's.
struct CanonicalSection {
    std::string name;
    std::uint64_t begin = 0;  // offset of the section's 'S' tag
    std::uint64_t end = 0;    // set when the next section starts; equals begin while last
};

// One readable entry per typed field (or array element); diagnostics only.
struct CanonicalField {
    std::string section;  // empty before the first section
    std::uint64_t entity = 0;
    bool hasEntity = false;
    std::string name;
    char kind = '?';          // 'u', 'i', 'b', 'f', 'd' or 's'
    std::uint64_t value = 0;  // raw pattern (zero-extended), bool, or FNV-1a of a text
    std::string text;         // the printed value
};

// Appends tagged little-endian fields; floats keep their exact bits (negative
// zero and NaN payloads included). Belongs to one thread; never reset.
struct CanonicalWriter {
    bool recordFields = false;  // set before writing: keep a CanonicalField per field
    std::vector<std::uint8_t> bytes;
    std::vector<CanonicalSection> sections;
    std::vector<CanonicalField> fields;
    // The first problem, named by section and field: a NaN value, or a text, name
    // or array too long for its 32-bit length (cut there).
    std::string error;
    std::uint64_t entity = 0;
    bool hasEntity = false;

    // Starts a section; a repeated name makes a second, separate section.
    void Section(const std::string& name);
    // Marks the entity the following fields belong to, until the next section.
    void Entity(std::uint64_t id);

    void U8(const char* name, std::uint8_t value);
    void U32(const char* name, std::uint32_t value);
    void U64(const char* name, std::uint64_t value);
    void I32(const char* name, std::int32_t value);
    void I64(const char* name, std::int64_t value);
    void Bool(const char* name, bool value);
    void Float(const char* name, float value);
    void Double(const char* name, double value);
    // Count, then every element's bits; one field record per element.
    void Floats(const char* name, const std::vector<float>& values);
    // Length in bytes, then the bytes unchanged.
    void Text(const char* name, const std::string& text);
    // One raw byte, no field record.
    void Tag(char tag);
    // The `count` low bytes of `value`, least significant first; at most 8.
    void Raw(std::uint64_t value, int count);

    // Each section's name and the SHA-256 of its byte range, in starting order.
    std::vector<std::pair<std::string, Sha256Digest>> SectionDigests() const;

private:
    void Record(const char* name, char kind, std::uint64_t value, std::string text);
    void NoteNaN(const char* name, const std::size_t* index);
    void NoteProblem(const char* what, const char* name, const std::size_t* index);
    void Put(std::uint64_t value, int count);
    // The tag byte, then the `count` low bytes of `value`; at most 8. Inline:
    // a map's state is hundreds of thousands of fields, and with the constant
    // count of each call site the insert of a few bytes into the room made
    // first becomes plain stores, with nothing zero-filled before them.
    void PutTagged(char tag, std::uint64_t value, int count) {
        if (bytes.capacity() - bytes.size() < 9) Room(9);
        std::uint8_t field[9];
        field[0] = static_cast<std::uint8_t>(tag);
        for (int i = 0; i < count; ++i) field[1 + i] = static_cast<std::uint8_t>(value >> (8 * i));
        bytes.insert(bytes.end(), field, field + 1 + count);
    }
    // At least `count` bytes of spare capacity, growing geometrically.
    void Room(std::size_t count);
};

}  // namespace quorin::core
