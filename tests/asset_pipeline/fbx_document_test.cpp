// The FBX node reader on hand-made binary files of both header widths and on
// hostile counts, sizes and nesting in both forms.
#include "asset_pipeline/fbx_document.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "asset_pipeline/fbx_import.h"
#include "core/rhi/image.h"

namespace quorin::core {
namespace {

// Appends the lowest bytes of the value, least significant first, and drops the rest: 7400 in four
// bytes comes out as E8 1C 00 00. The width must not exceed 8, since a shift by 64 is undefined.
void PutLe(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// One binary node: its encoded values and children.
struct BNode {
    explicit BNode(std::string nodeName) : name(std::move(nodeName)) {}

    std::string name;
    // Values already in file form, each a type letter followed by its payload. The count is kept
    // separately, so a test can declare more values than it stores; code that appends here
    // directly must raise count itself.
    std::string values;
    std::uint64_t count = 0;
    std::vector<BNode> children;

    BNode& Int(std::int32_t v) {
        values.push_back('I');
        PutLe(values, static_cast<std::uint32_t>(v), 4);
        ++count;
        return *this;
    }
    BNode& Long(std::int64_t v) {
        values.push_back('L');
        PutLe(values, static_cast<std::uint64_t>(v), 8);
        ++count;
        return *this;
    }
    BNode& Text(const std::string& text) {
        values.push_back('S');
        PutLe(values, text.size(), 4);
        values += text;
        ++count;
        return *this;
    }
    // An array of doubles ('d'), floats ('f'), 64-bit ('l') or 32-bit ('i')
    // integers or booleans ('b'), zlib-compressed when asked.
    BNode& Array(char type, const std::vector<double>& items, bool compress) {
        std::string raw;
        for (const double v : items) {
            if (type == 'd') {
                std::uint64_t bits = 0;
                std::memcpy(&bits, &v, 8);
                PutLe(raw, bits, 8);
            } else if (type == 'f') {
                const auto f = static_cast<float>(v);
                std::uint32_t bits = 0;
                std::memcpy(&bits, &f, 4);
                PutLe(raw, bits, 4);
            } else if (type == 'l') {
                // The detour through the signed type matters for negative items: converting a
                // negative double straight to an unsigned integer is undefined.
                PutLe(raw, static_cast<std::uint64_t>(static_cast<std::int64_t>(v)), 8);
            } else if (type == 'b') {
                PutLe(raw, v != 0 ? 1 : 0, 1);
            } else {
                PutLe(raw, static_cast<std::uint32_t>(static_cast<std::int32_t>(v)), 4);
            }
        }
        std::string stored = raw;
        if (compress) {
            int length = 0;
            unsigned char* deflated =
                DeflateBytes(reinterpret_cast<const unsigned char*>(raw.data()),
                             static_cast<int>(raw.size()), &length);
            // Adler-32 of the uncompressed bytes, which the zlib format wants after the deflate
            // stream. A single byte of value 1 gives a = 2 and b = 2, so 0x00020002; no bytes at
            // all give 1.
            std::uint32_t a = 1, b = 0;
            for (const unsigned char c : raw) {
                a = (a + c) % 65521;
                b = (b + a) % 65521;
            }
            const std::uint32_t adler = (b << 16) | a;
            stored =
                std::string("\x78\x9c", 2) + std::string(reinterpret_cast<const char*>(deflated),
                                                         static_cast<std::size_t>(length));
            // The checksum goes highest byte first, unlike the numbers PutLe writes.
            for (int i = 3; i >= 0; --i)
                stored.push_back(static_cast<char>((adler >> (8 * i)) & 0xFF));
            std::free(deflated);
        }
        // The array header: type letter, element count, whether it is compressed, and the bytes
        // actually stored. Three doubles uncompressed give 3, 0 and 24. The whole array then
        // counts as one value of the node.
        values.push_back(type);
        PutLe(values, items.size(), 4);
        PutLe(values, compress ? 1 : 0, 4);
        PutLe(values, stored.size(), 4);
        values += stored;
        ++count;
        return *this;
    }
};

// Writes the node's header, name and values, then its children by recursion into the same buffer.
// End offsets are counted from the start of out, so the file header must already be there. A node
// N without values or children at offset 27 of a narrow file takes 12 + 1 + 1 bytes and ends at
// 41.
void Encode(const BNode& node, bool wide, std::string& out) {
    const int field = wide ? 8 : 4;
    const std::size_t start = out.size();
    PutLe(out, 0, field);  // end offset, patched below
    PutLe(out, node.count, field);
    PutLe(out, node.values.size(), field);
    out.push_back(static_cast<char>(node.name.size()));
    out += node.name + node.values;
    if (!node.children.empty()) {
        for (const BNode& child : node.children) Encode(child, wide, out);
        // A node with children closes them with a zeroed record header: three fields and the name
        // length, 3 * 4 + 1 = 13 bytes or 3 * 8 + 1 = 25.
        out.append(wide ? 25 : 13, '\0');
    }
    std::string end;
    // Only now, with the children and the closing record written, is the end known. The
    // replacement has the width of the placeholder, so nothing after it moves.
    PutLe(end, out.size(), field);
    out.replace(start, static_cast<std::size_t>(field), end);
}

std::string BinaryFile(std::uint32_t version, const std::vector<BNode>& roots) {
    // The length is given because the signature holds a NUL that would otherwise end the string.
    // Signature and version take 23 + 4 bytes, so the first record starts at offset 27, which a
    // test below relies on when it patches bytes.
    std::string out("Kaydara FBX Binary  \0\x1a\0", 23);
    PutLe(out, version, 4);
    for (const BNode& root : roots) Encode(root, version >= 7500, out);
    out.append(version >= 7500 ? 25 : 13, '\0');
    return out;
}

// One triangle, offset by one metre in x by its node, in a centimetre file.
std::vector<BNode> TriangleScene(bool compress) {
    BNode geometry{"Geometry"};
    geometry.Long(10).Text(std::string("Tri\0\x01Geometry", 12)).Text("Mesh");
    geometry.children.push_back(BNode{"Vertices"});
    geometry.children.back().Array('d', {0, 0, 0, 100, 0, 0, 0, 100, 0}, compress);
    geometry.children.push_back(BNode{"PolygonVertexIndex"});
    // A negative index closes the polygon and stands for its bitwise complement: -3 is corner 2.
    geometry.children.back().Array('i', {0, 1, -3}, compress);
    BNode model{"Model"};
    model.Long(20).Text(std::string("Tri\0\x01Model", 9)).Text("Mesh");
    BNode properties{"Properties70"};
    BNode p{"P"};
    p.Text("Lcl Translation").Text("Lcl Translation").Text("").Text("A");
    // BNode has no method for a single double, so these three are encoded by hand and counted one
    // by one; with the four texts the node declares seven values.
    for (const double v : {100.0, 0.0, 0.0}) {
        p.values.push_back('D');
        std::uint64_t bits = 0;
        std::memcpy(&bits, &v, 8);
        PutLe(p.values, bits, 8);
        ++p.count;
    }
    properties.children.push_back(p);
    model.children.push_back(properties);
    BNode objects{"Objects"};
    objects.children = {geometry, model};
    BNode connections{"Connections"};
    BNode c1{"C"};
    BNode c2{"C"};
    // Each link names the child first and then the parent: geometry 10 hangs on model 20, and
    // model 20 on 0, the root of the scene.
    c1.Text("OO").Long(10).Long(20);
    c2.Text("OO").Long(20).Long(0);
    connections.children = {c1, c2};
    return {objects, connections};
}

TEST(FbxDocument, BothHeaderWidthsAndCompressedArraysReadTheSame) {
    for (const std::uint32_t version : {7400u, 7500u}) {
        for (const bool compress : {false, true}) {
            SCOPED_TRACE(version + (compress ? 1 : 0));
            const std::string file = BinaryFile(version, TriangleScene(compress));
            ImportedModel model;
            std::string error;
            ASSERT_TRUE(
                import_detail::ImportFbx("tri.fbx", {file.begin(), file.end()}, model, error))
                << error;
            ASSERT_EQ(model.meshes.size(), 1u);
            EXPECT_EQ(model.meshes[0].name, "Tri");
            // The node's 100 is added to each x, then centimetres become metres: corner (100, 0,
            // 0) gives (200, 0, 0) and so (2, 0, 0).
            EXPECT_EQ(model.meshes[0].positions, (std::vector<float>{1, 0, 0, 2, 0, 0, 1, 1, 0}));
        }
    }
}

TEST(FbxDocument, ArraysOfEveryWidthWidenToTheirValues) {
    // Long enough that narrow elements inflated into the final storage would
    // overwrite later ones if widening went wrong.
    std::vector<double> items;
    // Whole numbers from -1000 to 1000, which float and 32-bit integers hold exactly, so the
    // results can be compared without tolerance. Item 7 is -(7 * 37) = -259, and items 0, 1001 and
    // 2002 are zero, which gives the booleans both values.
    for (int i = 0; i < 3000; ++i) items.push_back((i % 7 == 0 ? -1 : 1) * (i * 37 % 1001));
    for (const char type : {'d', 'f', 'l', 'i', 'b'}) {
        for (const bool compress : {false, true}) {
            SCOPED_TRACE(std::string(1, type) + (compress ? " comprimida" : ""));
            BNode node{"N"};
            node.Array(type, items, compress).Array(type, {}, compress);
            const std::string file = BinaryFile(7400, {node});
            fbx::Document document;
            std::string error;
            ASSERT_TRUE(fbx::ParseDocument(reinterpret_cast<const std::uint8_t*>(file.data()),
                                           file.size(), document, error))
                << error;
            ASSERT_EQ(document.roots.size(), 1u);
            const std::vector<fbx::Value>& values = document.roots[0].values;
            ASSERT_EQ(values.size(), 2u);
            const bool real = type == 'd' || type == 'f';
            EXPECT_EQ(values[0].kind,
                      real ? fbx::Value::Kind::FloatArray : fbx::Value::Kind::IntArray);
            EXPECT_TRUE(values[1].reals.empty() && values[1].integers.empty());
            const std::size_t size = real ? values[0].reals.size() : values[0].integers.size();
            ASSERT_EQ(size, items.size());
            for (std::size_t i = 0; i < items.size(); ++i) {
                const double expected = type == 'b' ? (items[i] != 0 ? 1.0 : 0.0) : items[i];
                const double got =
                    real ? values[0].reals[i] : static_cast<double>(values[0].integers[i]);
                ASSERT_EQ(got, expected) << i;
            }
        }
    }
}

// An accepted file yields an empty string, which matches none of the expected problems, so a
// missing refusal shows up as a failed comparison.
std::string Problem(const std::string& bytes) {
    fbx::Document document;
    std::string error;
    const bool read = fbx::ParseDocument(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                         bytes.size(), document, error);
    return read ? "" : error;
}

TEST(FbxDocument, HostileCountsSizesAndNestingAreRefused) {
    auto with = [](const std::string& values, std::uint64_t count) {
        BNode node{"N"};
        node.values = values;
        node.count = count;
        return BinaryFile(7400, {node});
    };
    std::string huge = "i";
    PutLe(huge, 0x10000000, 4);  // 2 GiB once widened
    PutLe(huge, 0, 4);
    PutLe(huge, 0, 4);
    std::string shortRaw = "d";
    PutLe(shortRaw, 4, 4);
    PutLe(shortRaw, 0, 4);
    PutLe(shortRaw, 8, 4);
    shortRaw.append(8, '\0');
    BNode shortInflate{"N"};
    shortInflate.Array('d', {1, 2, 3}, true);
    std::string lying = shortInflate.values;
    lying[1] = 4;  // claims four elements, inflates to three
    std::string longText = "S";
    PutLe(longText, 1000, 4);
    longText += "abc";

    BNode deep{"N"};
    BNode* at = &deep;
    for (int i = 0; i < 100; ++i) {
        at->children.push_back(BNode{"N"});
        // The pointer stays good because a children list is not touched again once the walk has
        // moved into it.
        at = &at->children.back();
    }
    std::string deepText;
    for (int i = 0; i < 100; ++i) deepText += "N: {\n";
    for (int i = 0; i < 100; ++i) deepText += "}\n";

    std::string beyond = with("", 0);
    // Offset 27 is the first byte of the record's end offset; the two bytes turn 41 into 65535 in
    // a file of 54 bytes.
    beyond[27] = static_cast<char>(0xFF);  // end offset far past the file
    beyond[28] = static_cast<char>(0xFF);
    // An end offset inside the record's own header, with 268 million values
    // declared: the room for them must not wrap around into a huge reserve.
    std::string inside = with("", 0);
    std::string fields;
    PutLe(fields, 28, 4);
    PutLe(fields, 0x10000000, 4);
    PutLe(fields, 0x10000000, 4);
    inside.replace(27, fields.size(), fields);

    const struct {
        std::string bytes;
        std::string problem;
    } cases[] = {
        {with(huge, 1), "uma lista de números passa do tamanho aceito"},
        {with(shortRaw, 1), "uma lista de números não tem o tamanho declarado"},
        {with(lying, 1), "uma lista de números comprimida está danificada"},
        {with(longText, 1), "um texto sai do seu registro"},
        {with("I", 3), "os valores de um registro saem dele"},
        {with("Z", 1), "um valor tem um tipo desconhecido"},
        {beyond, "um registro sai do arquivo"},
        {inside, "um registro sai do arquivo"},
        {BinaryFile(7400, {deep}), "os nós estão aninhados fundo demais"},
        {"; FBX 7.4.0 project file\n" + deepText,
         "o texto não é um FBX válido: os nós estão aninhados fundo demais (linha 66)"},
        {"; FBX 7.4.0 project file\nA: \"sem fim\n",
         "o texto não é um FBX válido: um texto não "
         "foi fechado (linha 2)"},
        {"\x89PNG\r\n\x1a\n", "o texto não é um FBX válido: esperava um nome e ':' (linha 1)"},
    };
    for (const auto& c : cases) EXPECT_EQ(Problem(c.bytes), c.problem);
}

// Also: a byte order mark before the text is skipped.
TEST(FbxDocument, TextArraysTakeWhatIsThereNotWhatIsDeclared) {
    // A declares four billion numbers and holds two, B's declared three are all there, and C has a
    // comma before its first value, which must not count as a value.
    const std::string text =
        "\xEF\xBB\xBF; FBX 7.4.0 project file\nA: *4000000000 {\n a: 1,2.5\n}\nB: *3 {\n a: "
        "4,5,6\n}\nC: , \"aGk=\"\n";
    fbx::Document document;
    std::string error;
    ASSERT_TRUE(fbx::ParseDocument(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
                                   document, error))
        << error;
    EXPECT_EQ(document.version, 7400u);
    EXPECT_EQ(document.Root("A")->Reals(), (std::vector<double>{1, 2.5}));
    EXPECT_EQ(document.Root("B")->Integers(), (std::vector<std::int64_t>{4, 5, 6}));
    std::string decoded;
    ASSERT_TRUE(fbx::DecodeBase64(document.Root("C")->TextAt(0), decoded));
    EXPECT_EQ(decoded, "hi");
}

// The version in a text file's first comment may hold any digits.
TEST(FbxDocument, HugeVersionInTheCommentIsRefusedNotOverflowed) {
    // 7.4.0 reads as 7400, so the major number counts thousands: 2147483.7 would come to
    // 2147483700, just past the largest signed 32-bit number, 2147483647.
    for (const std::string comment :
         {"; FBX 40000000000.0", "; FBX 2147483.7", "; FBX 9.2147483647"}) {
        const std::string text = comment + " project file\nObjects: {\n}\n";
        fbx::Document document;
        std::string error;
        EXPECT_FALSE(fbx::ParseDocument(reinterpret_cast<const std::uint8_t*>(text.data()),
                                        text.size(), document, error))
            << comment;
        EXPECT_FALSE(error.empty()) << comment;
    }
}

}  // namespace
}  // namespace quorin::core
