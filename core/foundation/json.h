#pragma once
// The one JSON value of the suite: a plain tagged value with value semantics,
// a size-bounded reader that answers in Portuguese and a compact writer.
// Tools, servers, the launcher and the editor all exchange JSON through it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace quorin::core {

struct Json;

// Storage of the arrays and objects inside Json values. Every block carries
// a word in front saying where it came from, so a block may be freed from any
// thread and by any value it was moved to. Blocks come from the C++ heap,
// except while ParseJson builds a large document: then they are cut from
// chunks the reader obtains in large pages and that go back when their last
// block does, so neither building nor freeing such a value touches the heap
// once per array and the system maps it in a few large pages. A part of such
// a document kept after the rest is freed (moved out of it; a copy is made
// anew from the heap) keeps the chunks its arrays were cut from, 2 MiB each.
void* AllocateJsonStorage(std::size_t bytes);
void ReleaseJsonStorage(void* storage) noexcept;

}  // namespace quorin::core

// The storage of `Json::items` and `Json::members` comes from the functions
// above. The containers keep their standard types, so code that reads or
// moves them is unchanged; the specialisations keep std::allocator's
// interface and are stateless, so any two of them are interchangeable.
namespace std {

template <>
class allocator<quorin::core::Json> {
public:
    using value_type = quorin::core::Json;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using propagate_on_container_move_assignment = std::true_type;
    using is_always_equal = std::true_type;

    constexpr allocator() noexcept = default;
    constexpr allocator(const allocator&) noexcept = default;
    template <typename Other>
    constexpr allocator(const allocator<Other>&) noexcept {}
    constexpr allocator& operator=(const allocator&) noexcept = default;

    value_type* allocate(std::size_t count);
    void deallocate(value_type* storage, std::size_t count) noexcept;

    friend constexpr bool operator==(const allocator&, const allocator&) noexcept { return true; }
};

template <>
class allocator<std::pair<std::string, quorin::core::Json>> {
public:
    using value_type = std::pair<std::string, quorin::core::Json>;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using propagate_on_container_move_assignment = std::true_type;
    using is_always_equal = std::true_type;

    constexpr allocator() noexcept = default;
    constexpr allocator(const allocator&) noexcept = default;
    template <typename Other>
    constexpr allocator(const allocator<Other>&) noexcept {}
    constexpr allocator& operator=(const allocator&) noexcept = default;

    value_type* allocate(std::size_t count);
    void deallocate(value_type* storage, std::size_t count) noexcept;

    friend constexpr bool operator==(const allocator&, const allocator&) noexcept { return true; }
};

}  // namespace std

namespace quorin::core {

struct Json {
    // Values of `type`.
    static constexpr std::uint8_t TypeNull = 0;
    static constexpr std::uint8_t TypeBool = 1;
    static constexpr std::uint8_t TypeNumber = 2;
    static constexpr std::uint8_t TypeText = 3;
    static constexpr std::uint8_t TypeArray = 4;
    static constexpr std::uint8_t TypeObject = 5;

    // Only the member that `type` names carries content; the others stay cleared.
    std::uint8_t type = TypeNull;
    bool boolean = false;
    // Integers are stored as doubles too.
    double number = 0.0;
    // UTF-8 bytes, stored unchanged and never validated.
    std::string text;
    std::vector<Json> items;
    // In insertion order; keys are unique when built with Set or ParseJson.
    std::vector<std::pair<std::string, Json>> members;

    // Declared here and defaulted below the class, where Json is complete:
    // clang instantiates the containers' constexpr destructors eagerly and
    // would otherwise see the member pair of an incomplete type.
    constexpr Json() noexcept;
    ~Json();
    Json(const Json& other);
    Json(Json&& other) noexcept;
    Json& operator=(const Json& other);
    Json& operator=(Json&& other) noexcept;

    static Json Bool(bool value);
    static Json Number(double value);
    // Stored converted to a double.
    static Json Int(std::int64_t value);
    static Json Text(std::string value);
    static Json Array();
    static Json Object();

    // First member with exactly this key when this is an object, else Nothing.
    const Json& At(std::string_view key) const;
    // The element when this is an array and the index is in range, else Nothing.
    const Json& operator[](std::uint64_t index) const;
    bool Has(std::string_view key) const;

    std::string TextOr(std::string_view fallback) const;
    // A number truncated toward zero; outside the signed 64-bit range (or NaN) it
    // gives the smallest signed 64-bit integer. Non-numbers give the fallback.
    std::int64_t IntOr(std::int64_t fallback) const;
    // Only a bool answers; numbers and texts are not converted.
    bool BoolOr(bool fallback) const;
    // A finite integral number of magnitude at most 2^53.
    bool IsInteger() const;

    // Turns a non-object into an empty object first. An existing key keeps its
    // position and takes the new value; a new key is appended.
    Json& Set(std::string key, Json value);
    // Turns a non-array into an empty array first, then appends.
    Json& Add(Json value);
};

constexpr Json::Json() noexcept = default;
inline Json::~Json() = default;
inline Json::Json(const Json& other) = default;
inline Json::Json(Json&& other) noexcept = default;
inline Json& Json::operator=(const Json& other) = default;
inline Json& Json::operator=(Json&& other) noexcept = default;

}  // namespace quorin::core

namespace std {

inline quorin::core::Json* allocator<quorin::core::Json>::allocate(std::size_t count) {
    if (count > static_cast<std::size_t>(PTRDIFF_MAX) / sizeof(value_type)) {
        throw std::bad_array_new_length();
    }
    return static_cast<value_type*>(quorin::core::AllocateJsonStorage(count * sizeof(value_type)));
}

inline void allocator<quorin::core::Json>::deallocate(value_type* storage, std::size_t) noexcept {
    quorin::core::ReleaseJsonStorage(storage);
}

inline std::pair<std::string, quorin::core::Json>*
allocator<std::pair<std::string, quorin::core::Json>>::allocate(std::size_t count) {
    if (count > static_cast<std::size_t>(PTRDIFF_MAX) / sizeof(value_type)) {
        throw std::bad_array_new_length();
    }
    return static_cast<value_type*>(quorin::core::AllocateJsonStorage(count * sizeof(value_type)));
}

inline void allocator<std::pair<std::string, quorin::core::Json>>::deallocate(
    value_type* storage, std::size_t) noexcept {
    quorin::core::ReleaseJsonStorage(storage);
}

}  // namespace std

namespace quorin::core {

// The shared null value the read accessors return when there is nothing to
// return. Never changed, so references to it are safe from any thread.
extern const Json Nothing;

// Reader limits: whole document, nesting below the root, elements, members.
inline constexpr std::size_t JsonMaxDocumentBytes = 16777216;
inline constexpr int JsonMaxDepth = 64;
inline constexpr std::size_t JsonMaxArrayItems = 8388608;
inline constexpr std::size_t JsonMaxObjectMembers = 65536;

// Reads one document (an optional leading UTF-8 byte order mark is skipped).
// On failure returns false with one Portuguese sentence in `error`, the first
// problem found; `out` then holds a partial value that is not to be used.
bool ParseJson(std::string_view text, Json& out, std::string& error);

// Compact text with no whitespace. Non-finite numbers write 0.
std::string WriteJson(const Json& value);

}  // namespace quorin::core
