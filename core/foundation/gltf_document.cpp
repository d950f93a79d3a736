/*
 * Turns glTF bytes into a checked description and then into numbers. ParseFile separates the JSON
 * from the binary chunk, ReadTables copies buffers, views and accessors into Tables and refuses
 * bad references, and the decoders read elements through those tables. ReadTables does not compare
 * ranges with buffer sizes; ViewFits and AccessorFits do so against lengths the caller passes,
 * Readable against loaded bytes. The pointer arithmetic in Decode relies on that, so each public
 * decoder calls Readable first. Tables must come from a successful ReadTables, since the helpers
 * index and divide by its values unchecked.
 */
#include "core/foundation/gltf_document.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

namespace quorin::core::gltf {

namespace {

// Accessors without a buffer view read as zeros of any count; this caps their
// values so a few bytes cannot ask for gigabytes.
constexpr std::uint64_t ViewlessValueLimit = 1u << 24;

constexpr std::uint32_t JsonChunk = 0x4E4F534Au, BinaryChunkType = 0x004E4942u;

// Builds the value byte by byte, lowest first, so neither the host's byte order nor the alignment
// of p matters; the bytes 14 00 00 00 give 20.
std::uint32_t ReadU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::size_t Count(const Json& root, std::string_view key) {
    const Json& array = root.At(key);
    return array.type == Json::TypeArray ? array.items.size() : 0;
}

// A document older than glTF 2: "asset" "version" reads as a number below 2.
bool LegacyVersion(const Json& root) {
    const Json& version = root.At("asset").At("version");
    if (version.type != Json::TypeText) return false;
    const std::string& text = version.text;
    std::size_t digits = 0;
    while (digits < text.size() &&
           ((text[digits] >= '0' && text[digits] <= '9') || text[digits] == '.'))
        ++digits;
    if (digits == 0) return false;
    double number = 0.0;
    // Stops at a second dot: "1.0.1" gives 1.0 and is legacy, "2.0" is not. from_chars ignores the
    // locale, so the decimal point is always a dot.
    std::from_chars(text.data(), text.data() + digits, number);
    return number < 2.0;
}

// `count` elements of `element` bytes, `stride` apart, starting `offset` bytes
// into the view, all inside it.
bool ElementsInView(const BufferView& view, std::uint64_t offset, std::uint64_t count,
                    std::uint64_t element, std::uint64_t stride) {
    // Must come first: with a count of 0, count - 1 below would wrap to the largest 64-bit value.
    if (count == 0) return true;
    if (offset > view.length) return false;
    const std::uint64_t room = view.length - offset;
    if (element > room) return false;
    // The last element needs only its own bytes, not a full stride. With a view of 100 bytes,
    // offset 4, element 12 and stride 16, room is 96 and (96 - 12) / 16 = 5, so 6 elements fit.
    // Dividing keeps a huge count from overflowing a product; stride must not be 0.
    return count - 1 <= (room - element) / stride;
}

std::uint64_t ElementBytes(const Accessor& a) {
    return static_cast<std::uint64_t>(ComponentBytes(a.componentType)) *
           static_cast<std::uint64_t>(a.components);
}

template <typename LengthOf>
bool ViewInBuffer(const Tables& tables, std::int64_t view, LengthOf lengthOf) {
    const BufferView& v = tables.views[static_cast<std::size_t>(view)];
    const std::uint64_t size = lengthOf(static_cast<std::size_t>(v.buffer));
    return v.offset <= size && v.length <= size - v.offset;
}

template <typename LengthOf>
bool Fits(const Tables& tables, const Accessor& a, LengthOf lengthOf) {
    const std::uint64_t element = ElementBytes(a);
    if (a.view >= 0) {
        if (!ViewInBuffer(tables, a.view, lengthOf)) return false;
        const BufferView& view = tables.views[static_cast<std::size_t>(a.view)];
        // Overlapping elements are refused: a VEC3 of floats takes 12 bytes, so a stride of 8
        // fails, while 0 becomes 12 below.
        if (view.stride != 0 && view.stride < element) return false;
        const std::uint64_t stride = view.stride != 0 ? view.stride : element;
        if (!ElementsInView(view, a.offset, a.count, element, stride)) return false;
    } else if (a.count > ViewlessValueLimit / static_cast<std::uint64_t>(a.components)) {
        // Dividing the limit avoids an overflowing product; a VEC3 accessor may have up to
        // 16777216 / 3 = 5592405 elements.
        return false;
    }
    if (!a.sparse) return true;
    const Sparse& s = a.sparseData;
    if (s.count > a.count) return false;
    if (!ViewInBuffer(tables, s.indexView, lengthOf) ||
        !ViewInBuffer(tables, s.valueView, lengthOf))
        return false;
    const auto indexBytes = static_cast<std::uint64_t>(ComponentBytes(s.indexType));
    // Sparse indices and values are taken as packed: the element size is passed as the stride and
    // the views' own stride is not consulted, just as Decode steps through them.
    return ElementsInView(tables.views[static_cast<std::size_t>(s.indexView)], s.indexOffset,
                          s.count, indexBytes, indexBytes) &&
           ElementsInView(tables.views[static_cast<std::size_t>(s.valueView)], s.valueOffset,
                          s.count, element, element);
}

// p may be unaligned, since offsets and strides are not checked for alignment, so wider types are
// copied out with memcpy instead of being read through a cast pointer.
float Component(const std::uint8_t* p, int type, bool normalized) {
    switch (type) {
        case Byte: {
            const float v = static_cast<float>(static_cast<std::int8_t>(p[0]));
            // Dividing by 127 takes -128 to about -1.008, so the clamp makes -127 and -128 both
            // give -1. Short does the same with 32767.
            return normalized ? std::max(v / 127.0f, -1.0f) : v;
        }
        case UnsignedByte:
            return normalized ? p[0] / 255.0f : static_cast<float>(p[0]);
        case Short: {
            std::int16_t v;
            std::memcpy(&v, p, 2);
            return normalized ? std::max(static_cast<float>(v) / 32767.0f, -1.0f)
                              : static_cast<float>(v);
        }
        case UnsignedShort: {
            std::uint16_t v;
            std::memcpy(&v, p, 2);
            return normalized ? static_cast<float>(v) / 65535.0f : static_cast<float>(v);
        }
        case UnsignedInt: {
            std::uint32_t v;
            std::memcpy(&v, p, 4);
            return static_cast<float>(v);
        }
        case Float: {
            float v;
            std::memcpy(&v, p, 4);
            return v;
        }
        default:
            return 0.0f;
    }
}

std::uint32_t Unsigned(const std::uint8_t* p, int type) {
    switch (type) {
        case UnsignedByte:
            return p[0];
        case UnsignedShort: {
            std::uint16_t v;
            std::memcpy(&v, p, 2);
            return v;
        }
        case UnsignedInt: {
            std::uint32_t v;
            std::memcpy(&v, p, 4);
            return v;
        }
        default:
            return 0;
    }
}

// No checks here: view and buffer are used as indices and the sum as an address, so Readable must
// have accepted the accessor with these same buffers.
const std::uint8_t* ViewStart(const Tables& tables, std::span<const Bytes> buffers,
                              std::int64_t view, std::uint64_t offset) {
    const BufferView& v = tables.views[static_cast<std::size_t>(view)];
    return buffers[static_cast<std::size_t>(v.buffer)].data + v.offset + offset;
}

// The elements of a Readable accessor through `read` (one component at a
// pointer), then its sparse substitutions; `out` holds the first elements.
// `asStored`: each component's bytes already are the T wanted.
template <typename T, typename Read>
bool Decode(const Tables& tables, std::span<const Bytes> buffers, const Accessor& a,
            std::span<T> out, bool asStored, Read read) {
    const std::size_t components = static_cast<std::size_t>(a.components);
    // Rounds down to whole elements: room for 10 floats and VEC3 data gives 3 elements, and the
    // tenth float is left untouched.
    const std::size_t elements =
        static_cast<std::size_t>(std::min<std::uint64_t>(a.count, out.size() / components));
    const std::size_t bytes = static_cast<std::size_t>(ComponentBytes(a.componentType));
    const std::size_t element = bytes * components;
    // With sparse data the function goes on even when no element fits in `out`, so that a bad
    // sparse index is still reported.
    if (elements == 0 && !a.sparse) return true;
    if (a.view >= 0 && elements > 0) {
        const std::uint64_t viewStride = tables.views[static_cast<std::size_t>(a.view)].stride;
        const std::size_t stride = viewStride != 0 ? static_cast<std::size_t>(viewStride) : element;
        const std::uint8_t* base = ViewStart(tables, buffers, a.view, a.offset);
        if (asStored && stride == element) {
            // Stored exactly as wanted: one copy.
            std::memcpy(out.data(), base, elements * element);
        } else {
            for (std::size_t e = 0; e < elements; ++e) {
                const std::uint8_t* p = base + e * stride;
                T* to = out.data() + e * components;
                for (std::size_t c = 0; c < components; ++c) to[c] = read(p + c * bytes);
            }
        }
    } else {
        std::fill(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(elements * components),
                  T{});
    }
    if (!a.sparse) return true;
    const Sparse& s = a.sparseData;
    const std::uint8_t* indices = ViewStart(tables, buffers, s.indexView, s.indexOffset);
    const std::uint8_t* values = ViewStart(tables, buffers, s.valueView, s.valueOffset);
    const std::size_t indexBytes = static_cast<std::size_t>(ComponentBytes(s.indexType));
    for (std::size_t k = 0; k < s.count; ++k) {
        const std::uint32_t target = Unsigned(indices + k * indexBytes, s.indexType);
        // Readable does not look at index values, so they are checked here, against the full count
        // and before the skip below. With count 100 and room for 10 elements, index 50 is skipped
        // but index 100 fails the call.
        if (target >= a.count) return false;
        if (target >= elements) continue;
        const std::uint8_t* p = values + k * element;
        // Substitutions apply in stored order, so if an index repeats, the last one stands.
        T* to = out.data() + static_cast<std::size_t>(target) * components;
        for (std::size_t c = 0; c < components; ++c) to[c] = read(p + c * bytes);
    }
    return true;
}

const Accessor* Find(const Tables& tables, std::size_t accessor) {
    return accessor < tables.accessors.size() ? &tables.accessors[accessor] : nullptr;
}

bool UnsignedType(int type) {
    return type == UnsignedByte || type == UnsignedShort || type == UnsignedInt;
}

}  // namespace

// ReadTables refuses an accessor whose type gives 0 here, which keeps element sizes, and so the
// packed stride that ElementsInView divides by, above 0.
int ComponentBytes(int componentType) {
    switch (componentType) {
        case Byte:
        case UnsignedByte:
            return 1;
        case Short:
        case UnsignedShort:
            return 2;
        case UnsignedInt:
        case Float:
            return 4;
        default:
            return 0;
    }
}

// The match is exact and case-sensitive. ReadTables turns a 0 into InvalidGltf, because Fits and
// Decode divide by the component count.
int ComponentCount(std::string_view type) {
    if (type == "SCALAR") return 1;
    if (type == "VEC2") return 2;
    if (type == "VEC3") return 3;
    if (type == "VEC4") return 4;
    if (type == "MAT2") return 4;
    if (type == "MAT3") return 9;
    if (type == "MAT4") return 16;
    return 0;
}

// Callers test the result in two ways: < 0 where the reference is required, == -2 where it may be
// left out.
std::int64_t Reference(const Json& value, std::size_t size) {
    if (value.type == Json::TypeNull) return -1;
    if (value.type != Json::TypeNumber || !value.IsInteger()) return -2;
    const std::int64_t index = value.IntOr(-1);
    // A written -1 ends as -2 here, so it is never taken for an absent reference. With size 0
    // every index is refused.
    if (index < 0 || static_cast<std::uint64_t>(index) >= size) return -2;
    return index;
}

int ParseFile(const std::uint8_t* bytes, std::size_t size, Json& json, bool& glb,
              BinaryChunk& bin) {
    std::string_view jsonText;
    glb = false;
    bin = BinaryChunk{};
    // A GLB starts with 12 bytes of magic, version and total length; then come the JSON chunk's
    // length at 12, its type at 16 and its text at 20. Input without the magic, or shorter than 12
    // bytes, is tried as JSON text.
    if (size >= 12 && std::memcmp(bytes, "glTF", 4) == 0) {
        glb = true;
        const std::uint32_t version = ReadU32(bytes + 4);
        // The version is judged before any length, so a version 1 file reports Legacy even if it
        // is shorter than the 20 bytes required below.
        if (version != 2) return version < 2 ? Legacy : UnknownFormat;
        const std::uint32_t length = ReadU32(bytes + 8);
        if (length > size || length < 20) return DataTooShort;
        const std::uint64_t jsonLength = ReadU32(bytes + 12);
        // jsonLength is 64 bits wide, so adding 20 to a value near 2^32 cannot wrap and slip past
        // the test.
        if (20 + jsonLength > length) return DataTooShort;
        if (ReadU32(bytes + 16) != JsonChunk) return InvalidGltf;
        jsonText = std::string_view(reinterpret_cast<const char*>(bytes) + 20,
                                    static_cast<std::size_t>(jsonLength));
        const std::uint64_t binAt = 20 + jsonLength;
        // The second chunk is optional: with a JSON length of 100, its header is at 120 and its
        // data at 128. Fewer than 8 bytes left over cannot hold a header and are ignored.
        if (binAt + 8 <= length) {
            const std::uint64_t binLength = ReadU32(bytes + binAt);
            if (binAt + 8 + binLength > length) return DataTooShort;
            // A second chunk of another type is no error; bin.present stays false and later chunks
            // are not looked at.
            if (ReadU32(bytes + binAt + 4) == BinaryChunkType) {
                bin.data = bytes + binAt + 8;
                bin.size = static_cast<std::size_t>(binLength);
                bin.present = true;
            }
        }
    } else {
        jsonText = std::string_view(reinterpret_cast<const char*>(bytes), size);
    }
    std::string ignored;
    if (!ParseJson(jsonText, json, ignored)) return InvalidJson;
    if (json.type != Json::TypeObject) return InvalidGltf;
    // Applies to both containers: a version 2 GLB whose JSON declares asset version "1.0" is
    // refused too.
    if (LegacyVersion(json)) return Legacy;
    return Success;
}

int ReadTables(const Json& root, Tables& tables) {
    tables = Tables{};
    static constexpr const char* Arrays[] = {"buffers", "bufferViews", "accessors", "meshes",
                                             "nodes",   "scenes",      "materials", "textures",
                                             "images",  "samplers",    "skins",     "animations"};
    // Checking shapes first lets the code below index these arrays and ask their items for keys
    // without testing those types again.
    for (const char* key : Arrays) {
        const Json& value = root.At(key);
        if (value.type != Json::TypeNull && value.type != Json::TypeArray) return InvalidGltf;
        if (value.type == Json::TypeArray)
            for (const Json& item : value.items)
                if (item.type != Json::TypeObject) return InvalidGltf;
    }
    // These counts are taken before any entry is read, because references may point forward: a
    // node may name a child that comes later in the array.
    const std::size_t buffers = Count(root, "buffers");
    const std::size_t views = Count(root, "bufferViews");
    const std::size_t accessors = Count(root, "accessors");
    const std::size_t meshes = Count(root, "meshes");
    const std::size_t nodes = Count(root, "nodes");
    const std::size_t materials = Count(root, "materials");
    const std::size_t textures = Count(root, "textures");
    const std::size_t images = Count(root, "images");
    const std::size_t samplers = Count(root, "samplers");
    const std::size_t skins = Count(root, "skins");

    for (std::size_t i = 0; i < buffers; ++i) {
        const Json& length = root.At("buffers")[i].At("byteLength");
        if (length.type != Json::TypeNumber || !length.IsInteger() || length.number < 0)
            return InvalidGltf;
        tables.bufferLengths.push_back(static_cast<std::uint64_t>(length.number));
    }
    for (std::size_t i = 0; i < views; ++i) {
        const Json& item = root.At("bufferViews")[i];
        BufferView view;
        view.buffer = Reference(item.At("buffer"), buffers);
        if (view.buffer < 0) return InvalidGltf;
        const std::int64_t offset = item.At("byteOffset").IntOr(0);
        // The default of -1 makes a missing length fail the test below, while a missing offset or
        // stride falls back to 0.
        const std::int64_t length = item.At("byteLength").IntOr(-1);
        const std::int64_t stride = item.At("byteStride").IntOr(0);
        if (offset < 0 || length < 0 || stride < 0) return InvalidGltf;
        view.offset = static_cast<std::uint64_t>(offset);
        view.length = static_cast<std::uint64_t>(length);
        view.stride = static_cast<std::uint64_t>(stride);
        tables.views.push_back(view);
    }
    for (std::size_t i = 0; i < accessors; ++i) {
        const Json& item = root.At("accessors")[i];
        Accessor accessor;
        accessor.view = Reference(item.At("bufferView"), views);
        // Only -2 is refused, since an accessor may have no view and then starts out as zeros.
        if (accessor.view == -2) return InvalidGltf;
        const std::int64_t offset = item.At("byteOffset").IntOr(0);
        const std::int64_t count = item.At("count").IntOr(-1);
        if (offset < 0 || count < 0) return InvalidGltf;
        accessor.offset = static_cast<std::uint64_t>(offset);
        accessor.count = static_cast<std::uint64_t>(count);
        // 0 is no known component type, so a missing one fails the ComponentBytes test below, as
        // an unknown type name does through a component count of 0.
        accessor.componentType = static_cast<int>(item.At("componentType").IntOr(0));
        accessor.normalized = item.At("normalized").BoolOr(false);
        accessor.components = ComponentCount(item.At("type").TextOr(""));
        if (ComponentBytes(accessor.componentType) == 0 || accessor.components == 0)
            return InvalidGltf;
        const Json& sparse = item.At("sparse");
        if (sparse.type == Json::TypeObject) {
            accessor.sparse = true;
            Sparse& s = accessor.sparseData;
            const std::int64_t sparseCount = sparse.At("count").IntOr(-1);
            if (sparseCount < 0) return InvalidGltf;
            s.count = static_cast<std::uint64_t>(sparseCount);
            s.indexView = Reference(sparse.At("indices").At("bufferView"), views);
            s.valueView = Reference(sparse.At("values").At("bufferView"), views);
            // Both sparse views are required, unlike the accessor's own, so absent and
            // out-of-range are refused alike.
            if (s.indexView < 0 || s.valueView < 0) return InvalidGltf;
            const std::int64_t indexOffset = sparse.At("indices").At("byteOffset").IntOr(0);
            const std::int64_t valueOffset = sparse.At("values").At("byteOffset").IntOr(0);
            if (indexOffset < 0 || valueOffset < 0) return InvalidGltf;
            s.indexOffset = static_cast<std::uint64_t>(indexOffset);
            s.valueOffset = static_cast<std::uint64_t>(valueOffset);
            s.indexType = static_cast<int>(sparse.At("indices").At("componentType").IntOr(0));
            // Unsigned returns 0 for other types, which would send every substitution to element
            // 0, so they are refused here.
            if (!UnsignedType(s.indexType)) return InvalidGltf;
        }
        tables.accessors.push_back(accessor);
    }
    for (std::size_t m = 0; m < meshes; ++m) {
        const Json& primitives = root.At("meshes")[m].At("primitives");
        if (primitives.type != Json::TypeArray) return InvalidGltf;
        for (const Json& primitive : primitives.items) {
            if (primitive.type != Json::TypeObject) return InvalidGltf;
            const Json& attributes = primitive.At("attributes");
            if (attributes.type != Json::TypeObject && attributes.type != Json::TypeNull)
                return InvalidGltf;
            // An attribute that is listed must name an accessor, so even null is refused; indices
            // and material may be absent.
            for (const auto& member : attributes.members)
                if (Reference(member.second, accessors) < 0) return InvalidGltf;
            if (Reference(primitive.At("indices"), accessors) == -2) return InvalidGltf;
            if (Reference(primitive.At("material"), materials) == -2) return InvalidGltf;
            for (const Json& target : primitive.At("targets").items)
                for (const auto& member : target.members)
                    if (Reference(member.second, accessors) < 0) return InvalidGltf;
        }
    }
    for (std::size_t n = 0; n < nodes; ++n) {
        const Json& node = root.At("nodes")[n];
        if (Reference(node.At("mesh"), meshes) == -2) return InvalidGltf;
        if (Reference(node.At("skin"), skins) == -2) return InvalidGltf;
        for (const Json& child : node.At("children").items)
            if (Reference(child, nodes) < 0) return InvalidGltf;
        const Json& instancing =
            node.At("extensions").At("EXT_mesh_gpu_instancing").At("attributes");
        for (const auto& member : instancing.members)
            if (Reference(member.second, accessors) < 0) return InvalidGltf;
    }
    for (const Json& scene : root.At("scenes").items)
        for (const Json& node : scene.At("nodes").items)
            if (Reference(node, nodes) < 0) return InvalidGltf;
    if (Reference(root.At("scene"), Count(root, "scenes")) == -2) return InvalidGltf;
    for (const Json& texture : root.At("textures").items) {
        if (Reference(texture.At("source"), images) == -2) return InvalidGltf;
        if (Reference(texture.At("sampler"), samplers) == -2) return InvalidGltf;
    }
    for (const Json& image : root.At("images").items)
        if (Reference(image.At("bufferView"), views) == -2) return InvalidGltf;
    // A texture slot may be absent, but one that is present needs a valid index: the -1 of a
    // missing index fails here as well as -2.
    auto textureInfo = [&](const Json& info) {
        return info.type == Json::TypeNull || Reference(info.At("index"), textures) >= 0;
    };
    for (const Json& material : root.At("materials").items) {
        const Json& pbr = material.At("pbrMetallicRoughness");
        const Json& sg = material.At("extensions").At("KHR_materials_pbrSpecularGlossiness");
        if (!textureInfo(pbr.At("baseColorTexture")) ||
            !textureInfo(pbr.At("metallicRoughnessTexture")) ||
            !textureInfo(material.At("normalTexture")) ||
            !textureInfo(material.At("occlusionTexture")) ||
            !textureInfo(material.At("emissiveTexture")) || !textureInfo(sg.At("diffuseTexture")) ||
            !textureInfo(sg.At("specularGlossinessTexture")))
            return InvalidGltf;
    }
    return Success;
}

bool ViewFits(const Tables& tables, std::size_t view,
              std::span<const std::uint64_t> bufferLengths) {
    return view < tables.views.size() &&
           ViewInBuffer(tables, static_cast<std::int64_t>(view), [&](std::size_t buffer) {
               // A buffer without a length counts as empty, so only a zero-length view at offset 0
               // fits in it.
               return buffer < bufferLengths.size() ? bufferLengths[buffer] : 0;
           });
}

bool AccessorFits(const Tables& tables, std::size_t accessor,
                  std::span<const std::uint64_t> bufferLengths) {
    const Accessor* a = Find(tables, accessor);
    return a != nullptr && Fits(tables, *a, [&](std::size_t buffer) {
               return buffer < bufferLengths.size() ? bufferLengths[buffer] : 0;
           });
}

bool Readable(const Tables& tables, std::span<const Bytes> buffers, std::size_t accessor) {
    const Accessor* a = Find(tables, accessor);
    return a != nullptr && Fits(tables, *a, [&](std::size_t buffer) -> std::uint64_t {
               if (buffer >= buffers.size() || buffers[buffer].data == nullptr) return 0;
               return buffers[buffer].size;
           });
}

bool DecodeFloats(const Tables& tables, std::span<const Bytes> buffers, std::size_t accessor,
                  std::span<float> out, Normalise normalise) {
    if (!Readable(tables, buffers, accessor)) return false;
    const Accessor& a = tables.accessors[accessor];
    const int type = a.componentType;
    // Integers forces the scaling for bytes and shorts only: an UnsignedByte of 255 then gives 1.0
    // even if the accessor does not declare it normalized, where AsDeclared would give 255.0.
    const bool normalized =
        a.normalized || (normalise == Normalise::Integers && type != Float && type != UnsignedInt);
    return Decode<float>(
        tables, buffers, a, out, type == Float,
        [type, normalized](const std::uint8_t* p) { return Component(p, type, normalized); });
}

bool UnpackFloats(const Tables& tables, std::span<const Bytes> buffers, std::size_t accessor,
                  std::vector<float>& out, Normalise normalise) {
    out.clear();
    if (!Readable(tables, buffers, accessor)) return false;
    const Accessor& a = tables.accessors[accessor];
    // Sizing only after Readable keeps a false count from driving the allocation: each element
    // needs at least one byte in a view, or the accessor falls under the viewless limit.
    out.resize(static_cast<std::size_t>(a.count) * static_cast<std::size_t>(a.components));
    if (DecodeFloats(tables, buffers, accessor, out, normalise)) return true;
    out.clear();
    return false;
}

bool DecodeUnsigned(const Tables& tables, std::span<const Bytes> buffers, std::size_t accessor,
                    std::span<std::uint32_t> out) {
    if (!Readable(tables, buffers, accessor)) return false;
    const Accessor& a = tables.accessors[accessor];
    const int type = a.componentType;
    // Signed and float accessors are refused rather than converted, for Unsigned would read them
    // as 0. The normalized flag is not consulted; 255 stays 255.
    if (!UnsignedType(type)) return false;
    return Decode<std::uint32_t>(tables, buffers, a, out, type == UnsignedInt,
                                 [type](const std::uint8_t* p) { return Unsigned(p, type); });
}

bool UnpackUnsigned(const Tables& tables, std::span<const Bytes> buffers, std::size_t accessor,
                    std::vector<std::uint32_t>& out) {
    out.clear();
    if (!Readable(tables, buffers, accessor)) return false;
    const Accessor& a = tables.accessors[accessor];
    out.resize(static_cast<std::size_t>(a.count) * static_cast<std::size_t>(a.components));
    // This can fail on the component type as well as on a sparse index, and `out` has been sized
    // by then, so it is emptied again below.
    if (DecodeUnsigned(tables, buffers, accessor, out)) return true;
    out.clear();
    return false;
}

}  // namespace quorin::core::gltf
