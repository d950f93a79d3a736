/*
 * Serialises typed values into one growing byte vector, a field being a tag, a fixed-width value
 * and, for texts and arrays, a payload after a 32-bit count. Field calls send their bytes through
 * PutTagged and, when recordFields is set, a readable entry through Record, which copies the
 * current section and entity. Section and Entity set that context, so they must come before the
 * fields they describe. NaN and over-long input do not stop the writing; the first such problem
 * stays in error. SectionDigests hashes the ranges between section starts.
 */
#include "core/foundation/canonical_writer.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/foundation/fnv.h"

namespace quorin::core {

namespace {

template <typename T>
std::string Decimal(T value) {
    // Enough for any 64-bit integer: 20 characters at most, sign included.
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// "%.<digits>g (%a)" of the C locale, built without printf so that no locale
// setting can change it.
std::string Printed(double value, int digits) {
    char buffer[64];
    char* end = buffer + sizeof buffer;
    char* p = std::to_chars(buffer, end, value, std::chars_format::general, digits).ptr;
    *p++ = ' ';
    *p++ = '(';
    // Infinity minus itself is NaN, so this is false for infinities as well as NaN; those print
    // without a "0x".
    const bool finite = value - value == 0.0;
    if (finite) {
        // to_chars writes no "0x", and the sign must stand before it, so the sign goes out by hand
        // and the value is made positive: -1.0 prints as "-1 (-0x1p+0)". signbit also catches
        // negative zero, which a "< 0" test would miss.
        if (std::signbit(value)) {
            *p++ = '-';
            value = -value;
        }
        *p++ = '0';
        *p++ = 'x';
    }
    p = std::to_chars(p, end, value, std::chars_format::hex).ptr;
    *p++ = ')';
    return std::string(buffer, p);
}

// Copies the pattern instead of converting the value, so 0.0f gives 0 and -0.0f gives 0x80000000:
// equal as floats, different in the digest.
std::uint32_t FloatBits(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

std::uint64_t DoubleBits(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Element names print as "%s[%zu]" in a 96-byte buffer: longer names are cut.
std::string ElementName(const char* name, std::size_t index) {
    std::string text = name ? name : "";
    text += '[';
    text += Decimal(index);
    text += ']';
    // The cut can eat into the index: a 93-character name with index 12 makes 97 characters and
    // ends in "[1".
    if (text.size() > 95) text.resize(95);
    return text;
}

// The length prefixes are 32-bit; anything longer is cut there and reported.
constexpr std::size_t kMaxLength = std::numeric_limits<std::uint32_t>::max();

constexpr const char* kTooLong = "Texto ou lista longa demais no estado deterministico: ";

}  // namespace

void CanonicalWriter::Put(std::uint64_t value, int count) {
    Room(8);
    for (int i = 0; i < count; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void CanonicalWriter::Room(std::size_t count) {
    if (bytes.capacity() - bytes.size() >= count) return;
    const std::size_t doubled = bytes.capacity() * 2;
    const std::size_t needed = bytes.size() + count;
    // Doubling keeps the total copying linear in the final size. An empty vector asked for 9 bytes
    // gets 4096; once those are full, the next request gets 8192.
    bytes.reserve(doubled > needed ? doubled : (needed > 4096 ? needed : 4096));
}

void CanonicalWriter::Record(const char* name, char kind, std::uint64_t value, std::string text) {
    if (!recordFields) return;
    CanonicalField field;
    field.section = sections.empty() ? std::string() : sections.back().name;
    field.entity = entity;
    field.hasEntity = hasEntity;
    field.name = name ? name : "";
    field.kind = kind;
    field.value = value;
    field.text = std::move(text);
    fields.push_back(std::move(field));
}

void CanonicalWriter::NoteNaN(const char* name, const std::size_t* index) {
    NoteProblem("NaN no estado deterministico: ", name, index);
}

// Keeps only the first problem, located as "section/field[index]" with the parts that are known.
void CanonicalWriter::NoteProblem(const char* what, const char* name, const std::size_t* index) {
    if (!error.empty()) return;
    error = what;
    if (!sections.empty()) {
        error += sections.back().name;
        error += '/';
    }
    if (name) error += name;
    if (index) {
        error += '[';
        error += Decimal(*index);
        error += ']';
    }
}

void CanonicalWriter::Section(const std::string& name) {
    const std::uint64_t at = bytes.size();
    if (!sections.empty()) sections.back().end = at;
    // The offset was taken before the tag is written, so the section's range includes its own tag
    // and name. Pushing first also lets a problem with the name's length be reported under this
    // section.
    sections.push_back(CanonicalSection{name, at, at});
    entity = 0;
    hasEntity = false;
    const std::size_t length = name.size() > kMaxLength ? kMaxLength : name.size();
    if (length < name.size()) NoteProblem(kTooLong, nullptr, nullptr);
    PutTagged('S', length, 4);
    bytes.insert(bytes.end(), name.begin(), name.begin() + static_cast<std::ptrdiff_t>(length));
}

void CanonicalWriter::Entity(std::uint64_t id) {
    PutTagged('E', id, 8);
    entity = id;
    hasEntity = true;
}

void CanonicalWriter::U8(const char* name, std::uint8_t value) {
    PutTagged('1', value, 1);
    // Record tests the flag too, but its text argument would already have been built by then.
    if (recordFields) Record(name, 'u', value, Decimal(unsigned(value)));
}

void CanonicalWriter::U32(const char* name, std::uint32_t value) {
    PutTagged('4', value, 4);
    if (recordFields) Record(name, 'u', value, Decimal(value));
}

void CanonicalWriter::U64(const char* name, std::uint64_t value) {
    PutTagged('8', value, 8);
    if (recordFields) Record(name, 'u', value, Decimal(value));
}

void CanonicalWriter::I32(const char* name, std::int32_t value) {
    // Going through the unsigned type of the same width keeps the recorded value zero-extended: -1
    // is recorded as 0xFFFFFFFF, while its text stays "-1".
    const auto bits = static_cast<std::uint32_t>(value);
    PutTagged('i', bits, 4);
    if (recordFields) Record(name, 'i', bits, Decimal(value));
}

void CanonicalWriter::I64(const char* name, std::int64_t value) {
    const auto bits = static_cast<std::uint64_t>(value);
    PutTagged('I', bits, 8);
    if (recordFields) Record(name, 'i', bits, Decimal(value));
}

void CanonicalWriter::Bool(const char* name, bool value) {
    PutTagged('b', value ? 1 : 0, 1);
    if (recordFields) Record(name, 'b', value ? 1 : 0, value ? "true" : "false");
}

void CanonicalWriter::Float(const char* name, float value) {
    // Only NaN differs from itself. It is reported, yet its bits are still written, so the layout
    // stays the same.
    if (value != value) NoteNaN(name, nullptr);
    const std::uint32_t bits = FloatBits(value);
    PutTagged('f', bits, 4);
    // The printed form costs far more than the bytes; build it only when kept.
    if (recordFields) Record(name, 'f', bits, Printed(static_cast<double>(value), 9));
}

void CanonicalWriter::Double(const char* name, double value) {
    if (value != value) NoteNaN(name, nullptr);
    const std::uint64_t bits = DoubleBits(value);
    PutTagged('d', bits, 8);
    // 17 significant digits identify any double uniquely, as 9 do for a float.
    if (recordFields) Record(name, 'd', bits, Printed(value, 17));
}

void CanonicalWriter::Floats(const char* name, const std::vector<float>& values) {
    const std::size_t count = values.size() > kMaxLength ? kMaxLength : values.size();
    if (count < values.size()) NoteProblem(kTooLong, name, nullptr);
    // One tag and count serve the whole array, and elements carry no tags: three floats take 5 +
    // 12 = 17 bytes.
    PutTagged('F', count, 4);
    // Grown once and filled in place: the element loop is the bulk of a large map.
    const std::size_t at = bytes.size();
    bytes.resize(at + 4 * count);
    // Stays valid through the loop because nothing in it grows bytes; Record appends to fields
    // only.
    std::uint8_t* out = bytes.data() + at;
    for (std::size_t i = 0; i < count; ++i, out += 4) {
        const float value = values[i];
        if (value != value) NoteNaN(name, &i);
        const std::uint32_t bits = FloatBits(value);
        // Stored by shifts, so the order is little-endian whatever the machine's own order.
        out[0] = static_cast<std::uint8_t>(bits);
        out[1] = static_cast<std::uint8_t>(bits >> 8);
        out[2] = static_cast<std::uint8_t>(bits >> 16);
        out[3] = static_cast<std::uint8_t>(bits >> 24);
        // Names and printed forms cost more than the bytes; build them only when kept.
        if (recordFields) Record(ElementName(name, i).c_str(), 'f', bits, Printed(value, 9));
    }
}

void CanonicalWriter::Text(const char* name, const std::string& text) {
    const std::size_t length = text.size() > kMaxLength ? kMaxLength : text.size();
    if (length < text.size()) NoteProblem(kTooLong, name, nullptr);
    // The length keeps neighbouring texts apart: "ab" then "c" gives other bytes than "a" then
    // "bc".
    PutTagged('s', length, 4);
    bytes.insert(bytes.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
    if (recordFields) {
        // Hash and recorded text cover just the bytes written, after any cut.
        Record(name, 's', Fnv1a64(text.data(), length, FnvSeed), text.substr(0, length));
    }
}

void CanonicalWriter::Tag(char tag) { bytes.push_back(static_cast<std::uint8_t>(tag)); }

void CanonicalWriter::Raw(std::uint64_t value, int count) {
    // A 64-bit value has only 8 bytes to give.
    if (count > 8) count = 8;
    // Raw(0x1234, 2) appends 0x34, then 0x12. A count of zero or less appends nothing.
    Put(value, count);
}

// Can be called while writing goes on; the last section then covers the bytes so far. Bytes
// written before the first section belong to no digest, and repeated names give separate pairs.
std::vector<std::pair<std::string, Sha256Digest>> CanonicalWriter::SectionDigests() const {
    std::vector<std::pair<std::string, Sha256Digest>> digests;
    digests.reserve(sections.size());
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const std::uint64_t begin = sections[i].begin;
        // Uses the next section's start because the last section's stored end still equals its
        // begin, which would hash an empty range.
        const std::uint64_t end = i + 1 < sections.size() ? sections[i + 1].begin : bytes.size();
        digests.emplace_back(sections[i].name, HashSha256(bytes.data() + begin, end - begin));
    }
    return digests;
}

}  // namespace quorin::core
