/*
 * Checks what a CanonicalWriter appends to its bytes and what it keeps beside them. Typed calls
 * append a tag byte and a little-endian payload to one growing vector, while Section marks ranges
 * in it that SectionDigests later hashes one by one. With recordFields set, the same calls also
 * leave readable records holding the current section and entity, and these must not alter a byte.
 * The tests compare against literal bytes and digests, so a change in tags, widths or order shows
 * here before two machines disagree about a state.
 */
#include "core/foundation/canonical_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/foundation/fnv.h"

using quorin::core::CanonicalField;
using quorin::core::CanonicalWriter;
using quorin::core::HashSha256;
using quorin::core::ToHex;

namespace {

// Two lowercase digits per byte, high half first and without separators, so 0x5A becomes "5a" and
// a failed comparison can be read against the pinned literals.
std::string Hex(const std::vector<std::uint8_t>& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

// Takes ints so the tables can mix tag codes and small numbers in one braced list; the cast keeps
// the low eight bits of each.
std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<std::uint8_t> bytes;
    for (int v : values) bytes.push_back(static_cast<std::uint8_t>(v));
    return bytes;
}

// A record that touches every field kind; its bytes and digests are pinned below
// because replays and servers compare them across machines and versions.
void WriteSample(CanonicalWriter& w) {
    // A section header is itself part of the stream: 0x53, the length 9 as four little-endian
    // bytes, then the letters of the name.
    w.Section("cabecalho");
    w.Text("formato", "QRN");
    w.U32("versao", 37);
    w.U64("tick", 1000);
    w.Section("mundo");
    w.Entity(7);
    w.Float("x", 1.5f);
    // Negative zero equals zero in a comparison but not in its bits: the payload is seven zero
    // bytes and then 0x80, so the sign must survive.
    w.Double("y", -0.0);
    w.I32("n", -1);
    w.Bool("b", true);
    // An array is one tag and a count followed by the bare floats, with no tag per element: 46
    // 02000000 0000803e 000000c0.
    w.Floats("h", {0.25f, -2.0f});
    w.I64("grande", std::numeric_limits<std::int64_t>::min());
    w.U8("u", 255);
    // Tag adds just this character, 0x5a, with no length or payload behind it.
    w.Tag('Z');
    // Raw writes no tag of its own and takes the low bytes first, so three bytes of this value
    // come out as 08 07 06.
    w.Raw(0x0102030405060708ull, 3);
}

// The flag has to be set before the first write, because records are made as the calls happen and
// are not rebuilt from the bytes afterwards.
CanonicalWriter Recording() {
    CanonicalWriter w;
    w.recordFields = true;
    return w;
}

}  // namespace

TEST(CanonicalWriter, EmptyWriterHasNothing) {
    CanonicalWriter w;
    EXPECT_TRUE(w.bytes.empty());
    EXPECT_TRUE(w.SectionDigests().empty());
    EXPECT_TRUE(w.error.empty());
    EXPECT_FALSE(w.hasEntity);
    EXPECT_EQ(CanonicalField{}.kind, '?');
}

// The literals are the contract: any change to WriteSample or to the encoding moves them. The
// digests per section are pinned beside the whole one, so a mismatch can be narrowed down to a
// section.
TEST(CanonicalWriter, SampleRecordBytesAndDigestsArePinned) {
    CanonicalWriter w;
    WriteSample(w);
    EXPECT_EQ(Hex(w.bytes),
              "53090000006361626563616c686f730300000051524e342500000038e80300000000000053050000"
              "006d756e646f450700000000000000660000c03f64000000000000008069ffffffff620146020000"
              "000000803e000000c049000000000000008031ff5a080706");
    EXPECT_EQ(ToHex(HashSha256(w.bytes.data(), w.bytes.size())),
              "596af8f561e8a1ceed76669ca341097adbc4d4ba008c23645f7f0d52e06f7ce0");

    const auto digests = w.SectionDigests();
    ASSERT_EQ(digests.size(), 2u);
    EXPECT_EQ(digests[0].first, "cabecalho");
    EXPECT_EQ(ToHex(digests[0].second),
              "ad65490a4d67fc555b160b5580f632312ce33c85a5cde961649f9043c9ef1c43");
    EXPECT_EQ(digests[1].first, "mundo");
    EXPECT_EQ(ToHex(digests[1].second),
              "4e87de62e8b9b013e4f0643afd68118887deb55659b69a4575ff5381f5e6c252");

    ASSERT_EQ(w.sections.size(), 2u);
    EXPECT_EQ(w.sections[0].begin, 0u);
    EXPECT_EQ(w.sections[0].end, w.sections[1].begin);
    // Only the next Section call closes a range, so the last one still has its end equal to its
    // begin. Code reading sections directly must take such a range as running to the end of the
    // bytes, as its digest does.
    EXPECT_EQ(w.sections[1].end, w.sections[1].begin);
}

TEST(CanonicalWriter, RecordingDoesNotChangeTheBytes) {
    CanonicalWriter plain;
    WriteSample(plain);
    CanonicalWriter recorded = Recording();
    WriteSample(recorded);
    EXPECT_EQ(plain.bytes, recorded.bytes);
    EXPECT_TRUE(plain.fields.empty());
    // Every typed field plus one per array element; Section, Entity, Tag and Raw
    // leave no record.
    EXPECT_EQ(recorded.fields.size(), 11u);
}

// A record holds the raw bits in value and a readable form in text. The bits of a 32-bit number
// are not sign-extended: I32 -1 gives 0xFFFFFFFF, while I64 -5 fills all 64 bits. Floats show
// decimal and hexadecimal forms, and a text field's value is the FNV-1a hash of its characters.
TEST(CanonicalWriter, FieldRecordsCarryKindValueAndText) {
    CanonicalWriter w = Recording();
    w.U32("um", 1);
    w.I32("menos", -1);
    w.I32("minimo", std::numeric_limits<std::int32_t>::min());
    w.I64("menos64", -5);
    w.U64("maximo", std::numeric_limits<std::uint64_t>::max());
    w.U8("zero", 0);
    w.Bool("falso", false);
    w.Float("meio", 1.5f);
    w.Double("decimo", 0.1);
    w.Float("negzero", -0.0f);
    w.Text("vazio", "");
    w.Text("abc", "abc");

    struct Expected {
        const char* name;
        char kind;
        std::uint64_t value;
        const char* text;
    };
    const Expected expected[] = {
        {"um", 'u', 1, "1"},
        {"menos", 'i', 0xFFFFFFFFull, "-1"},
        {"minimo", 'i', 0x80000000ull, "-2147483648"},
        {"menos64", 'i', 0xFFFFFFFFFFFFFFFBull, "-5"},
        {"maximo", 'u', 0xFFFFFFFFFFFFFFFFull, "18446744073709551615"},
        {"zero", 'u', 0, "0"},
        {"falso", 'b', 0, "false"},
        {"meio", 'f', 0x3FC00000ull, "1.5 (0x1.8p+0)"},
        {"decimo", 'd', 0x3FB999999999999Aull, "0.10000000000000001 (0x1.999999999999ap-4)"},
        {"negzero", 'f', 0x80000000ull, "-0 (-0x0p+0)"},
        {"vazio", 's', 0x14650fb0739d0383ull, ""},
        {"abc", 's', quorin::core::Fnv1a64("abc", 3, quorin::core::FnvSeed), "abc"},
    };
    // Stops the test on a wrong count, since the loop below indexes both lists with the same i.
    ASSERT_EQ(w.fields.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const CanonicalField& f = w.fields[i];
        EXPECT_EQ(f.name, expected[i].name);
        EXPECT_EQ(f.kind, expected[i].kind) << f.name;
        EXPECT_EQ(f.value, expected[i].value) << f.name;
        EXPECT_EQ(f.text, expected[i].text) << f.name;
        EXPECT_EQ(f.section, "") << f.name;
        EXPECT_FALSE(f.hasEntity);
    }
}

TEST(CanonicalWriter, SmallFieldsAppendExactBytes) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*write)(CanonicalWriter&);
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {"U32 1", [](CanonicalWriter& w) { w.U32("a", 1); }, Bytes({0x34, 1, 0, 0, 0})},
        {"I32 -1", [](CanonicalWriter& w) { w.I32("a", -1); },
         Bytes({0x69, 0xFF, 0xFF, 0xFF, 0xFF})},
        {"Float -0", [](CanonicalWriter& w) { w.Float("a", -0.0f); }, Bytes({0x66, 0, 0, 0, 0x80})},
        {"Float +0", [](CanonicalWriter& w) { w.Float("a", 0.0f); }, Bytes({0x66, 0, 0, 0, 0})},
        {"Text empty", [](CanonicalWriter& w) { w.Text("a", ""); }, Bytes({0x73, 0, 0, 0, 0})},
        {"Floats empty", [](CanonicalWriter& w) { w.Floats("a", {}); }, Bytes({0x46, 0, 0, 0, 0})},
        {"Bool false", [](CanonicalWriter& w) { w.Bool("a", false); }, Bytes({0x62, 0})},
        {"Entity", [](CanonicalWriter& w) { w.Entity(0x0102); },
         Bytes({0x45, 2, 1, 0, 0, 0, 0, 0, 0})},
        {"Raw 0 and -3",
         [](CanonicalWriter& w) {
             // A count of zero or below appends nothing, and one above eight is cut to the eight
             // bytes the value has, as the "Raw above 8" row shows.
             w.Raw(5, 0);
             w.Raw(5, -3);
         },
         Bytes({})},
        {"Raw 8", [](CanonicalWriter& w) { w.Raw(0x0807060504030201ull, 8); },
         Bytes({1, 2, 3, 4, 5, 6, 7, 8})},
        {"Raw above 8", [](CanonicalWriter& w) { w.Raw(0x0807060504030201ull, 20); },
         Bytes({1, 2, 3, 4, 5, 6, 7, 8})},
    };
    for (const Case& c : cases) {
        CanonicalWriter w = Recording();
        c.write(w);
        EXPECT_EQ(w.bytes, c.bytes) << c.what;
    }
    // An empty array still costs five bytes, its tag and a zero count, but has no element to
    // record.
    CanonicalWriter emptyArray = Recording();
    emptyArray.Floats("a", {});
    EXPECT_TRUE(emptyArray.fields.empty());
}

// Renaming a field in the code must not break the comparison of states. Section names are
// different: they are written into the stream and so count in the digests.
TEST(CanonicalWriter, FieldNamesStayOutOfTheBytes) {
    CanonicalWriter a = Recording();
    CanonicalWriter b = Recording();
    a.Section("s");
    b.Section("s");
    a.Float("posicao", 2.0f);
    b.Float("outro_nome", 2.0f);
    a.Text("t", "x");
    b.Text("u", "x");
    EXPECT_EQ(a.bytes, b.bytes);
    EXPECT_EQ(a.SectionDigests(), b.SectionDigests());
    // Shows that the names really differed, without which the equal bytes above would prove
    // little.
    EXPECT_NE(a.fields[0].name, b.fields[0].name);
}

// Sections are told apart by position and not by name. Both ranges have the same name and length
// and differ just in the number written, so merging them or looking them up by name would lose
// one.
TEST(CanonicalWriter, RepeatedSectionNameMakesSeparateSections) {
    CanonicalWriter w;
    w.U32("antes", 9);  // belongs to no section
    w.Section("corpo");
    w.U32("a", 1);
    w.Section("corpo");
    w.U32("a", 2);
    const auto digests = w.SectionDigests();
    ASSERT_EQ(digests.size(), 2u);
    EXPECT_EQ(digests[0].first, "corpo");
    EXPECT_EQ(digests[1].first, "corpo");
    // Each range starts at its own 'S' tag: tag, length, name, then the field.
    const std::size_t first = 5, length = 1 + 4 + 5 + 5;
    ASSERT_EQ(w.bytes.size(), first + 2 * length);
    EXPECT_EQ(w.bytes[first], 'S');
    EXPECT_EQ(w.bytes[first + length], 'S');
    EXPECT_EQ(digests[0].second, HashSha256(w.bytes.data() + first, length));
    EXPECT_EQ(digests[1].second, HashSha256(w.bytes.data() + first + length, length));
    EXPECT_NE(digests[0].second, digests[1].second);
}

// Opening a section drops the entity, setting both the flag and the number back, so "aberta" is
// not blamed on entity 42 from the section before.
TEST(CanonicalWriter, SectionClearsTheEntityAndNamesTheRecords) {
    CanonicalWriter w = Recording();
    w.Section("fisica");
    w.Entity(42);
    w.U32("massa", 3);
    w.Section("portas");
    w.U32("aberta", 1);
    ASSERT_EQ(w.fields.size(), 2u);
    EXPECT_EQ(w.fields[0].section, "fisica");
    EXPECT_TRUE(w.fields[0].hasEntity);
    EXPECT_EQ(w.fields[0].entity, 42u);
    EXPECT_EQ(w.fields[1].section, "portas");
    EXPECT_FALSE(w.fields[1].hasEntity);
    EXPECT_EQ(w.fields[1].entity, 0u);
    EXPECT_FALSE(w.hasEntity);
}

// A NaN is reported but still written. The error keeps the first one found, since later ones often
// just follow from it, and names it as section/field, or as the field alone when no section is
// open.
TEST(CanonicalWriter, FirstNaNIsNamedAndItsBitsAreKept) {
    const float quietNaN = std::numeric_limits<float>::quiet_NaN();
    CanonicalWriter w = Recording();
    w.Section("fisica");
    w.Float("velocidade", quietNaN);
    w.Section("terreno");
    w.Float("altura", quietNaN);
    w.Double("d", std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(w.error, "NaN no estado deterministico: fisica/velocidade");
    std::uint32_t bits;
    std::memcpy(&bits, &quietNaN, 4);
    EXPECT_EQ(w.fields[0].value, bits);
    // The float is the last thing in its section, so its four bytes end where the section does,
    // and end - 4 is the lowest of them.
    EXPECT_EQ(w.bytes[w.sections[0].end - 4], static_cast<std::uint8_t>(bits));

    CanonicalWriter before;
    before.Double("raiz", std::nan(""));
    EXPECT_EQ(before.error, "NaN no estado deterministico: raiz");

    // A NaN with a payload keeps it in the bytes.
    std::uint32_t payload = 0x7FC01234u;
    // The bits are copied in with memcpy, as a numeric conversion would give the value of the
    // integer and not this NaN.
    float odd;
    std::memcpy(&odd, &payload, 4);
    CanonicalWriter arrays;
    arrays.Section("terreno");
    arrays.Floats("alturas", {1.0f, 2.0f, odd, odd});
    EXPECT_EQ(arrays.error, "NaN no estado deterministico: terreno/alturas[2]");
    // The array ends in two copies of the NaN, so the third element starts eight bytes from the
    // end. 0x7FC01234 is stored low byte first: 34 12 C0 7F.
    const std::size_t third = arrays.bytes.size() - 8;
    EXPECT_EQ(arrays.bytes[third], 0x34);
    EXPECT_EQ(arrays.bytes[third + 1], 0x12);
    EXPECT_EQ(arrays.bytes[third + 2], 0xC0);
    EXPECT_EQ(arrays.bytes[third + 3], 0x7F);
}

TEST(CanonicalWriter, FloatArrayRecordsOneEntryPerElement) {
    CanonicalWriter w = Recording();
    w.Floats("pesos", {0.5f, -1.0f});
    ASSERT_EQ(w.fields.size(), 2u);
    EXPECT_EQ(w.fields[0].name, "pesos[0]");
    EXPECT_EQ(w.fields[0].text, "0.5 (0x1p-1)");
    EXPECT_EQ(w.fields[1].name, "pesos[1]");
    EXPECT_EQ(w.fields[1].kind, 'f');
    EXPECT_EQ(w.fields[1].value, 0xBF800000u);

    // Element names are cut at 95 characters.
    const std::string longName(120, 'n');
    CanonicalWriter cut = Recording();
    // The cut applies to the name with its index, so here 95 letters remain and "[0]" is lost.
    cut.Floats(longName.c_str(), {1.0f});
    EXPECT_EQ(cut.fields[0].name, std::string(95, 'n'));
}
