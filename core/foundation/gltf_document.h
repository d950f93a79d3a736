#pragma once
// What the two glTF readers (the engine's model reader and the importer)
// share, so that what one refuses the other refuses too and an accessor
// decodes to the same numbers in both: the container (GLB chunks or JSON
// text) with its version checks, the top-level tables with every reference
// checked, and accessor decoding bounded by views and buffers (strides,
// normalised integers, sparse substitutions, accessors without a view).
// Pure functions over the caller's bytes; any thread.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/foundation/json.h"

namespace quorin::core::gltf {

// Result numbers shared with the usual glTF tool chain, so a person can look
// them up.
enum Result : int {
    Success = 0,
    DataTooShort = 1,
    UnknownFormat = 2,
    InvalidJson = 3,
    InvalidGltf = 4,
    NotFound = 6,
    IoError = 7,
    Legacy = 9,
};

inline constexpr int Byte = 5120, UnsignedByte = 5121, Short = 5122, UnsignedShort = 5123,
                     UnsignedInt = 5125, Float = 5126;

// Bytes of one component of `componentType` (5120 byte … 5126 float); 0 when unknown.
int ComponentBytes(int componentType);
// Components per element of the accessor `type` ("SCALAR" … "MAT4"); 0 when unknown.
int ComponentCount(std::string_view type);

// A reference to an element of a top-level array of `size` entries: its
// index, -1 when absent, -2 when it is not an index of that array.
std::int64_t Reference(const Json& value, std::size_t size);

// A GLB's binary chunk, borrowed from the bytes the file was parsed from.
struct BinaryChunk {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    bool present = false;
};

// Splits the file into its JSON document and, in a GLB, its binary chunk, and
// refuses GLB versions other than 2 and documents whose "asset" "version" is
// below 2; 0 or a result number. `glb` tells which container was found.
int ParseFile(const std::uint8_t* bytes, std::size_t size, Json& json, bool& glb, BinaryChunk& bin);

struct BufferView {
    std::int64_t buffer = 0;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    std::uint64_t stride = 0;  // 0: elements are packed
};

struct Sparse {
    std::uint64_t count = 0;
    std::int64_t indexView = 0;
    std::uint64_t indexOffset = 0;
    int indexType = 0;
    std::int64_t valueView = 0;
    std::uint64_t valueOffset = 0;
};

struct Accessor {
    std::int64_t view = -1;  // -1: no view, the elements are zeros
    std::uint64_t offset = 0;
    int componentType = 0;
    bool normalized = false;
    std::uint64_t count = 0;
    int components = 0;
    bool sparse = false;
    Sparse sparseData;
};

struct Tables {
    std::vector<std::uint64_t> bufferLengths;  // as declared
    std::vector<BufferView> views;
    std::vector<Accessor> accessors;
};

// Reads buffers, views and accessors and checks every reference the document
// makes to buffers, views, accessors, meshes, nodes, scenes, materials,
// textures, images, samplers and skins; 0 or InvalidGltf. Top-level arrays
// must hold objects only.
int ReadTables(const Json& root, Tables& tables);

// A buffer's bytes as loaded; data null when it was not loaded.
struct Bytes {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

// True when the view lies inside its buffer of `bufferLengths` bytes.
bool ViewFits(const Tables& tables, std::size_t view, std::span<const std::uint64_t> bufferLengths);
// True when every element of the accessor (at its offset and stride, a
// stride no smaller than an element), and its sparse indices and values,
// lie inside their views, and those views inside their buffers of
// `bufferLengths` bytes; an accessor without a view holds at most 2^24 values.
bool AccessorFits(const Tables& tables, std::size_t accessor,
                  std::span<const std::uint64_t> bufferLengths);
// The same against loaded bytes: a buffer that was not loaded holds nothing.
bool Readable(const Tables& tables, std::span<const Bytes> buffers, std::size_t accessor);

// How integer components become floats: as the accessor declares
// ("normalized"), or every byte and short as a normalised value.
enum class Normalise { AsDeclared, Integers };

// Decodes the first out.size() / components elements of the accessor (at
// most its count) into `out`: components as floats (normalised integers to
// 0..1, signed ones to -1..1), then the sparse substitutions. False when the
// accessor is not Readable or a sparse index is past its count; `out` may
// then hold part of the values.
bool DecodeFloats(const Tables& tables, std::span<const Bytes> buffers, std::size_t accessor,
                  std::span<float> out, Normalise normalise = Normalise::AsDeclared);
// Every value of the accessor; false (and `out` empty) as above.
bool UnpackFloats(const Tables& tables, std::span<const Bytes> buffers, std::size_t accessor,
                  std::vector<float>& out, Normalise normalise = Normalise::AsDeclared);
// The same for unsigned integer accessors (5121, 5123, 5125), values as
// stored; false for any other component type.
bool DecodeUnsigned(const Tables& tables, std::span<const Bytes> buffers, std::size_t accessor,
                    std::span<std::uint32_t> out);
bool UnpackUnsigned(const Tables& tables, std::span<const Bytes> buffers, std::size_t accessor,
                    std::vector<std::uint32_t>& out);

}  // namespace quorin::core::gltf
