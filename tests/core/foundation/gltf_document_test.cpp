// The glTF parts both readers share: container and version refusals, the
// reference checks of the tables, and accessor decoding (normalised
// integers, strides, sparse substitutions, accessors without a view) within
// views and buffers.
#include "core/foundation/gltf_document.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace gltf = quorin::core::gltf;
using quorin::core::Json;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends each value's bytes as they lie in memory, with no padding between them, so the offsets
// passed to View are running sums of the sizes written before.
template <typename T>
void Put(Bytes& out, std::initializer_list<T> values) {
    for (T v : values) {
        std::uint8_t raw[sizeof(T)];
        std::memcpy(raw, &v, sizeof(T));
        out.insert(out.end(), raw, raw + sizeof(T));
    }
}

// Builds a GLB in memory: a 12-byte header, the JSON chunk, and a binary chunk if bin has bytes.
// The JSON is padded with spaces, which a parser skips, to a multiple of four; bin is taken as
// given, so callers pass a length that already is one.
Bytes Glb(std::string json, const Bytes& bin, std::uint32_t version = 2) {
    while (json.size() % 4 != 0) json.push_back(' ');
    Bytes out;
    out.insert(out.end(), {'g', 'l', 'T', 'F'});
    // The zero holds the place of the total length, which is unknown until the chunks are in and
    // is then written at byte 8. The chunk length follows at byte 12 and its type at byte 16.
    Put<std::uint32_t>(out, {version, 0, static_cast<std::uint32_t>(json.size()), 0x4E4F534Au});
    out.insert(out.end(), json.begin(), json.end());
    if (!bin.empty()) {
        Put<std::uint32_t>(out, {static_cast<std::uint32_t>(bin.size()), 0x004E4942u});
        out.insert(out.end(), bin.begin(), bin.end());
    }
    const auto total = static_cast<std::uint32_t>(out.size());
    std::memcpy(out.data() + 8, &total, 4);
    return out;
}

// Both overloads drop the parsed JSON, the container flag and the binary chunk and keep the result
// number, so lists of inputs can be checked by one value.
int Parse(const std::string& text) {
    Json json;
    bool glb = true;
    gltf::BinaryChunk bin;
    return gltf::ParseFile(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), json,
                           glb, bin);
}

int Parse(const Bytes& bytes) {
    Json json;
    bool glb = false;
    gltf::BinaryChunk bin;
    return gltf::ParseFile(bytes.data(), bytes.size(), json, glb, bin);
}

// A document over one buffer of `data`; `accessors` and `views` are JSON
// array contents.
struct Doc {
    // buffers is made from this vector's pointer and size, so data must not be resized or
    // reassigned after construction.
    Bytes data;
    gltf::Tables tables;
    std::vector<gltf::Bytes> buffers;
    int result = -1;

    Doc(Bytes bytes, const std::string& views, const std::string& accessors)
        : data(std::move(bytes)) {
        // root is gone when the constructor ends, while the tests go on using tables, so
        // ReadTables has to leave in tables whatever decoding needs.
        Json root;
        std::string error;
        const std::string text = "{\"buffers\":[{\"byteLength\":" + std::to_string(data.size()) +
                                 "}],\"bufferViews\":[" + views + "],\"accessors\":[" + accessors +
                                 "]}";
        // The ASSERT macros return from the function, which a constructor does not allow, so a
        // failure is recorded here and result is kept for the test to assert on.
        EXPECT_TRUE(quorin::core::ParseJson(text, root, error)) << error;
        result = gltf::ReadTables(root, tables);
        buffers = {gltf::Bytes{data.data(), data.size()}};
    }
    std::vector<float> Floats(std::size_t accessor,
                              gltf::Normalise normalise = gltf::Normalise::AsDeclared) const {
        std::vector<float> out;
        EXPECT_TRUE(gltf::UnpackFloats(tables, buffers, accessor, out, normalise))
            << "accessor " << accessor;
        return out;
    }
    bool Readable(std::size_t accessor) const { return gltf::Readable(tables, buffers, accessor); }
};

// Describes a range of buffer 0. Stride 0 leaves byteStride out, which means tightly packed
// elements, rather than writing a zero.
std::string View(std::size_t offset, std::size_t length, int stride = 0) {
    return "{\"buffer\":0,\"byteOffset\":" + std::to_string(offset) +
           ",\"byteLength\":" + std::to_string(length) +
           (stride != 0 ? ",\"byteStride\":" + std::to_string(stride) : "") + "}";
}

// A negative view leaves bufferView out. extra lands just before the closing brace, so it has to
// begin with its own comma.
std::string Accessor(int view, int type, std::size_t count, const char* shape,
                     const std::string& extra = "") {
    return std::string("{") +
           (view >= 0 ? "\"bufferView\":" + std::to_string(view) + "," : std::string()) +
           "\"componentType\":" + std::to_string(type) + ",\"count\":" + std::to_string(count) +
           ",\"type\":\"" + shape + "\"" + extra + "}";
}

}  // namespace

TEST(GltfFile, ContainersAndVersionsGiveTheirResultNumbers) {
    const Bytes good = Glb("{\"asset\":{\"version\":\"2.0\"}}", {1, 2, 3, 4});
    Bytes cut = good;
    // The JSON is 27 characters, padded to 28, so the file has 12 + 8 + 28 + 8 + 4 = 60 bytes; the
    // header still says 60 when 58 are left.
    cut.resize(cut.size() - 2);
    Bytes binaryFirst = good;
    binaryFirst[16] = 'B';
    // The files of version 1 and 3 carry JSON that says 2.0, so their results show that the number
    // in the binary header decides.
    const struct {
        const char* what;
        Bytes bytes;
        int result;
    } files[] = {
        {"GLB version 2", good, gltf::Success},
        {"GLB version 1", Glb("{\"asset\":{\"version\":\"2.0\"}}", {}, 1), gltf::Legacy},
        {"GLB version 3", Glb("{\"asset\":{\"version\":\"2.0\"}}", {}, 3), gltf::UnknownFormat},
        {"GLB shorter than its header says", cut, gltf::DataTooShort},
        {"GLB whose first chunk is not JSON", binaryFirst, gltf::InvalidGltf},
    };
    for (const auto& f : files) EXPECT_EQ(Parse(f.bytes), f.result) << f.what;

    // Plain JSON goes by its asset version: 2.1 is accepted like 2.0, while 1.0, 1 and .5 are
    // legacy. A missing asset is accepted, but a root that is an array is refused although it
    // parses.
    const struct {
        const char* text;
        int result;
    } texts[] = {
        {"{\"asset\":{\"version\":\"2.0\"}}", gltf::Success},
        {"{\"asset\":{\"version\":\"2.1\"}}", gltf::Success},
        {"{}", gltf::Success},
        {"{\"asset\":{\"version\":\"1.0\"}}", gltf::Legacy},
        {"{\"asset\":{\"version\":\"1\"}}", gltf::Legacy},
        {"{\"asset\":{\"version\":\".5\"}}", gltf::Legacy},
        {"{nada", gltf::InvalidJson},
        {"[1,2]", gltf::InvalidGltf},
    };
    for (const auto& t : texts) EXPECT_EQ(Parse(std::string(t.text)), t.result) << t.text;

    // The binary chunk is read in place.
    Json json;
    bool glb = false;
    gltf::BinaryChunk bin;
    ASSERT_EQ(gltf::ParseFile(good.data(), good.size(), json, glb, bin), gltf::Success);
    EXPECT_TRUE(glb);
    ASSERT_TRUE(bin.present);
    EXPECT_EQ(bin.size, 4u);
    // The payload is the last four bytes, so the pointer must be offset 56 of good, and bin is
    // usable only while good is alive.
    EXPECT_EQ(bin.data, good.data() + good.size() - 4);
}

TEST(GltfTables, ReferencesThatLeadNowhereAreRefused) {
    const std::string buffer = "\"buffers\":[{\"byteLength\":12}]";
    const std::string view = "\"bufferViews\":[{\"buffer\":0,\"byteLength\":12}]";
    const std::string accessor =
        "\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":1,\"type\":\"VEC3\"}]";
    // A valid base without the outer braces, which the loop adds: one float VEC3 of 12 bytes that
    // exactly fills its view and buffer. It ends in a brace and a bracket, the two characters the
    // sparse case cuts off to add a member inside the accessor.
    const std::string tables = buffer + "," + view + "," + accessor;
    // Each text is well-formed JSON, so a refusal comes from ReadTables. A table that is left out
    // counts as empty, which makes index 0 into it a missing entry already.
    const struct {
        const char* what;
        std::string text;
        int result;
    } cases[] = {
        {"whole", tables + ",\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0}}]}]",
         gltf::Success},
        {"accessor naming a missing view",
         buffer + "," + view +
             ",\"accessors\":[{\"bufferView\":1,\"componentType\":5126,\"count\":1,\"type\":"
             "\"VEC3\"}]",
         gltf::InvalidGltf},
        {"view naming a missing buffer",
         buffer + ",\"bufferViews\":[{\"buffer\":1,\"byteLength\":4}]", gltf::InvalidGltf},
        {"buffer without a length", "\"buffers\":[{}]", gltf::InvalidGltf},
        {"unknown component type",
         buffer + "," + view +
             ",\"accessors\":[{\"bufferView\":0,\"componentType\":5130,\"count\":1,\"type\":"
             "\"VEC3\"}]",
         gltf::InvalidGltf},
        {"sparse indices of floats",
         tables.substr(0, tables.size() - 2) +
             ",\"sparse\":{\"count\":1,\"indices\":{\"bufferView\":0,\"componentType\":5126},"
             "\"values\":{\"bufferView\":0}}}]",
         gltf::InvalidGltf},
        {"attribute naming a missing accessor",
         tables + ",\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":1}}]}]",
         gltf::InvalidGltf},
        {"mesh without primitives", tables + ",\"meshes\":[{}]", gltf::InvalidGltf},
        {"child naming a missing node", "\"nodes\":[{\"children\":[1]}]", gltf::InvalidGltf},
        {"scene naming a missing node", "\"nodes\":[{}],\"scenes\":[{\"nodes\":[1]}]",
         gltf::InvalidGltf},
        {"texture naming a missing image", "\"textures\":[{\"source\":0}]", gltf::InvalidGltf},
        {"material naming a missing texture", "\"materials\":[{\"normalTexture\":{\"index\":0}}]",
         gltf::InvalidGltf},
        {"a node that is no object", "\"nodes\":[3]", gltf::InvalidGltf},
    };
    for (const auto& c : cases) {
        Json root;
        std::string error;
        ASSERT_TRUE(quorin::core::ParseJson("{" + c.text + "}", root, error)) << c.what;
        gltf::Tables read;
        EXPECT_EQ(gltf::ReadTables(root, read), c.result) << c.what;
    }
}

TEST(GltfAccessors, IntegersNormaliseAsDeclaredOrWhenAsked) {
    Bytes data;
    // Signed values are divided by the largest positive one and clamped: -128 / 127 is about
    // -1.008 and becomes -1, the same as -127. The 16-bit -32768 does likewise with 32767.
    Put<std::int8_t>(data, {-128, -127, 0, 127});
    Put<std::uint8_t>(data, {0, 255, 51, 7});
    Put<std::int16_t>(data, {-32768, 32767});
    Put<std::uint16_t>(data, {65535, 13107});
    Put<std::uint32_t>(data, {70000});
    const std::string views =
        View(0, 4) + "," + View(4, 4) + "," + View(8, 4) + "," + View(12, 4) + "," + View(16, 4);
    const std::string normalised = ",\"normalized\":true";
    // Accessors 0 to 3 read views 0 to 3. Accessor 4 reads view 1 again without the normalized
    // flag, and accessor 5 reads the 32-bit number in view 4.
    const Doc doc(data, views,
                  Accessor(0, gltf::Byte, 4, "SCALAR", normalised) + "," +
                      Accessor(1, gltf::UnsignedByte, 4, "SCALAR", normalised) + "," +
                      Accessor(2, gltf::Short, 2, "SCALAR", normalised) + "," +
                      Accessor(3, gltf::UnsignedShort, 2, "SCALAR", normalised) + "," +
                      Accessor(1, gltf::UnsignedByte, 4, "SCALAR") + "," +
                      Accessor(4, gltf::UnsignedInt, 1, "SCALAR"));
    ASSERT_EQ(doc.result, gltf::Success);
    EXPECT_EQ(doc.Floats(0), (std::vector<float>{-1.0f, -1.0f, 0.0f, 1.0f}));
    EXPECT_EQ(doc.Floats(1), (std::vector<float>{0.0f, 1.0f, 0.2f, 7 / 255.0f}));
    EXPECT_EQ(doc.Floats(2), (std::vector<float>{-1.0f, 1.0f}));
    EXPECT_EQ(doc.Floats(3), (std::vector<float>{1.0f, 0.2f}));
    // Not normalised: the stored numbers, unless every integer is asked for
    // as a fraction; 32-bit integers never are.
    EXPECT_EQ(doc.Floats(4), (std::vector<float>{0.0f, 255.0f, 51.0f, 7.0f}));
    EXPECT_EQ(doc.Floats(4, gltf::Normalise::Integers),
              (std::vector<float>{0.0f, 1.0f, 0.2f, 7 / 255.0f}));
    EXPECT_EQ(doc.Floats(5, gltf::Normalise::Integers), (std::vector<float>{70000.0f}));

    std::vector<std::uint32_t> values;
    EXPECT_TRUE(gltf::UnpackUnsigned(doc.tables, doc.buffers, 4, values));
    EXPECT_EQ(values, (std::vector<std::uint32_t>{0, 255, 51, 7}));
    EXPECT_FALSE(gltf::UnpackUnsigned(doc.tables, doc.buffers, 0, values)) << "signed bytes";
    // values still held four numbers from the call before, so this shows that a refusal empties
    // the output.
    EXPECT_TRUE(values.empty());
}

TEST(GltfAccessors, StridesSparseValuesAndViewlessZeros) {
    // Interleaved position (3 floats) and a float pad: stride 16.
    Bytes data;
    // The pads are -1, so a reader that ignored the stride would show it: element 1 would come out
    // as -1, 4, 5.
    Put<float>(data, {1, 2, 3, -1, 4, 5, 6, -1, 7, 8, 9, -1});
    // The indices run downwards: decoding must not rely on ascending order.
    Put<std::uint16_t>(data, {2, 0});            // sparse indices at 48
    Put<float>(data, {70, 80, 90, 10, 20, 30});  // sparse values at 52
    Put<std::uint8_t>(data, {1, 0, 0, 0});       // sparse index 1 at 76
    const std::string views =
        View(0, 48, 16) + "," + View(48, 4) + "," + View(52, 24) + "," + View(76, 4);
    const std::string sparse =
        ",\"sparse\":{\"count\":2,\"indices\":{\"bufferView\":1,\"componentType\":5123},"
        "\"values\":{\"bufferView\":2}}";
    // Accessors 0, 1 and 4 share view 0; accessors 2 and 3 have no view. The last element of
    // accessor 4 would end at 8 + 2 * 16 + 12 = 52 in a view of 48 bytes.
    const Doc doc(data, views,
                  Accessor(0, gltf::Float, 3, "VEC3") + "," +
                      Accessor(0, gltf::Float, 3, "VEC3", sparse) + "," +
                      Accessor(-1, gltf::Float, 3, "VEC3",
                               ",\"sparse\":{\"count\":1,\"indices\":{\"bufferView\":3,"
                               "\"componentType\":5121},\"values\":{\"bufferView\":2}}") +
                      "," + Accessor(-1, gltf::Float, 2, "SCALAR") + "," +
                      Accessor(0, gltf::Float, 3, "VEC3", ",\"byteOffset\":8"));
    ASSERT_EQ(doc.result, gltf::Success);
    EXPECT_EQ(doc.Floats(0), (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // Element 2 becomes (70, 80, 90), element 0 (10, 20, 30).
    EXPECT_EQ(doc.Floats(1), (std::vector<float>{10, 20, 30, 4, 5, 6, 70, 80, 90}));
    // Without a view: zeros, then the substitutions.
    EXPECT_EQ(doc.Floats(2), (std::vector<float>{0, 0, 0, 70, 80, 90, 0, 0, 0}));
    EXPECT_EQ(doc.Floats(3), (std::vector<float>{0, 0}));
    // Shifted by two floats, the last element would reach past the view.
    EXPECT_FALSE(doc.Readable(4));

    // Only the elements asked for are written; substitutions past them are
    // checked but not stored.
    std::vector<float> first(3, -5.0f);
    // Three floats are room for one VEC3, so element 0 is decoded and replaced by 10, 20, 30,
    // while the triple for element 2 has nowhere to go.
    EXPECT_TRUE(gltf::DecodeFloats(doc.tables, doc.buffers, 1, first));
    EXPECT_EQ(first, (std::vector<float>{10, 20, 30}));
}

TEST(GltfAccessors, NothingIsReadOutsideViewsAndBuffers) {
    Bytes data(32, 0);
    // The bytes needed are offset + (count - 1) * stride + element size: with stride 20, 20 + 12 =
    // 32 just fits, while offset 4 with two packed elements needs 28 of 24. A count of zero reads
    // nothing, so even an offset past the view fits. The view as a whole must lie in the buffer:
    // 16 + 24 = 40 exceeds 32, although its one element would end at 28.
    const struct {
        const char* what;
        std::string views;
        std::string accessor;
        bool fits;
    } cases[] = {
        {"exactly the view", View(0, 24), Accessor(0, gltf::Float, 2, "VEC3"), true},
        {"one element too many", View(0, 24), Accessor(0, gltf::Float, 3, "VEC3"), false},
        {"offset into the last element", View(0, 24),
         Accessor(0, gltf::Float, 2, "VEC3", ",\"byteOffset\":4"), false},
        {"offset past the view", View(0, 24),
         Accessor(0, gltf::Float, 0, "VEC3", ",\"byteOffset\":28"), true},
        {"view past the buffer", View(16, 24), Accessor(0, gltf::Float, 1, "VEC3"), false},
        {"stride smaller than an element", View(0, 32, 8), Accessor(0, gltf::Float, 2, "VEC3"),
         false},
        {"stride with room for the last element only", View(0, 32, 20),
         Accessor(0, gltf::Float, 2, "VEC3"), true},
        {"huge count", View(0, 32), Accessor(0, gltf::UnsignedByte, 1ull << 62, "SCALAR"), false},
        {"huge stride", View(0, 32, 1 << 30), Accessor(0, gltf::Float, 2, "SCALAR"), false},
        {"viewless within the cap", View(0, 4), Accessor(-1, gltf::Float, 1 << 22, "VEC4"), true},
        {"viewless past the cap", View(0, 4), Accessor(-1, gltf::Float, (1 << 22) + 1, "VEC4"),
         false},
        {"sparse longer than the accessor", View(0, 32),
         Accessor(-1, gltf::Float, 1, "SCALAR",
                  ",\"sparse\":{\"count\":2,\"indices\":{\"bufferView\":0,\"componentType\":5121},"
                  "\"values\":{\"bufferView\":0}}"),
         false},
        {"sparse values past their view", View(0, 32) + "," + View(0, 4),
         Accessor(-1, gltf::Float, 4, "SCALAR",
                  ",\"sparse\":{\"count\":2,\"indices\":{\"bufferView\":0,\"componentType\":5121},"
                  "\"values\":{\"bufferView\":1}}"),
         false},
    };
    // Without a view a cap bounds the count: 4,194,304 VEC4 elements pass and one more is refused.
    // Two sparse floats need 8 bytes, more than the 4 in their view.
    for (const auto& c : cases) {
        const Doc doc(data, c.views, c.accessor);
        // ReadTables does not judge ranges: even the cases that do not fit pass it, and the
        // refusal is left to the three calls below, which have to agree.
        ASSERT_EQ(doc.result, gltf::Success) << c.what;
        // AccessorFits works from the buffer lengths, one entry per buffer, so it can be asked
        // without the bytes.
        const std::uint64_t lengths[] = {data.size()};
        EXPECT_EQ(gltf::AccessorFits(doc.tables, 0, lengths), c.fits) << c.what;
        EXPECT_EQ(doc.Readable(0), c.fits) << c.what;
        std::vector<float> values;
        EXPECT_EQ(gltf::UnpackFloats(doc.tables, doc.buffers, 0, values), c.fits) << c.what;
    }

    // A buffer that did not load holds nothing; an index past the accessor's
    // count spoils the decoding.
    Bytes sparse;
    Put<std::uint8_t>(sparse, {5, 0, 0, 0});
    Put<float>(sparse, {1});
    const Doc past(sparse, View(0, 4) + "," + View(4, 4),
                   Accessor(-1, gltf::Float, 2, "SCALAR",
                            ",\"sparse\":{\"count\":1,\"indices\":{\"bufferView\":0,"
                            "\"componentType\":5121},\"values\":{\"bufferView\":1}}"));
    // Readable looks at the ranges, which fit; that index 5 is past a count of 2 comes to light
    // when decoding reads it.
    EXPECT_TRUE(past.Readable(0));
    std::vector<float> values;
    EXPECT_FALSE(gltf::UnpackFloats(past.tables, past.buffers, 0, values));
    EXPECT_TRUE(values.empty());
    // One default entry: buffer 0 has its slot but no bytes.
    const std::vector<gltf::Bytes> unloaded(1);
    EXPECT_FALSE(gltf::Readable(past.tables, unloaded, 0));
    EXPECT_FALSE(gltf::Readable(past.tables, past.buffers, 1)) << "no such accessor";
}
