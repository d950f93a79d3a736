#pragma once
// The node tree of an FBX 7 file, binary or ASCII, read into one shape: every
// node has a name, a list of values and child nodes. Reading never trusts the
// file: every count is checked against the bytes left, compressed arrays
// inflate to their declared size only and within a cap, and nesting is
// bounded. No state; any thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorin::core::fbx {

// One value of a node: a number, a text (or raw bytes) or a number array.
struct Value {
    enum class Kind : std::uint8_t { Int, Float, Text, Raw, IntArray, FloatArray };
    Kind kind = Kind::Int;
    std::int64_t integer = 0;
    double real = 0.0;
    std::string text;  // Text and Raw
    std::vector<std::int64_t> integers;
    std::vector<double> reals;

    bool IsNumber() const { return kind == Kind::Int || kind == Kind::Float; }
    bool IsText() const { return kind == Kind::Text || kind == Kind::Raw; }
    // The number as a double (0 for anything else).
    double Real() const;
    // The number as an integer (truncated; 0 for anything else or out of range).
    std::int64_t Integer() const;
};

struct Node {
    std::string name;
    std::vector<Value> values;
    std::vector<Node> children;

    // The first child of that name, or null.
    const Node* Child(std::string_view childName) const;
    // The value at `index` when it is a number, else `fallback`.
    double RealAt(std::size_t index, double fallback) const;
    std::int64_t IntegerAt(std::size_t index, std::int64_t fallback) const;
    // The value at `index` when it is a text, else empty.
    std::string_view TextAt(std::size_t index) const;
    // The first value as reals (a number array, or the number values in order).
    std::vector<double> Reals() const;
    // The first value as integers (a number array, or the number values in order).
    std::vector<std::int64_t> Integers() const;
};

struct Document {
    bool binary = false;
    std::uint32_t version = 0;  // 7400 for FBX 7.4
    std::vector<Node> roots;

    const Node* Root(std::string_view name) const;
};

// Caps that keep a hostile file from using unbounded memory or stack.
inline constexpr int kMaxDepth = 64;
inline constexpr std::uint64_t kMaxArrayBytes = 256ull << 20;     // one decoded array
inline constexpr std::uint64_t kMaxTotalArrayBytes = 1ull << 30;  // all arrays of a file

// Reads the file. False with a Portuguese description (no final period) when
// it is not an FBX 7 file or is damaged.
bool ParseDocument(const std::uint8_t* bytes, std::size_t size, Document& out, std::string& error);

// Standard base64 (whitespace skipped); false on any other character.
bool DecodeBase64(std::string_view text, std::string& out);

}  // namespace quorin::core::fbx
