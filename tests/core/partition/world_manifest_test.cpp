/*
 * Checks the text form of a manifest in both directions and the rules its values must keep. Sample
 * builds a valid manifest, ManifestText writes it, and ReadManifestText or ReadManifest reads it
 * back. Faults come in two ways: one test changes the struct and expects Problem and the reader to
 * complain, the other edits the written text with Replace to reach the reader's own refusals.
 * Sample has to stay valid, because both start from it and expect the one fault they add to be
 * reported.
 */
#include "core/partition/world_manifest.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace quorin::core::partition;

namespace {

// The values sit where mistakes would show: quotes and a backslash that need escaping, the largest
// 64-bit revision, a generator at version 0, and a cell of 67108864 bytes, one byte below the
// first size refused.
WorldManifest Sample() {
    WorldManifest m;
    m.id = "mundo \"um\" \\ ok";
    m.name = "Ilha Grande";
    // Minimum x, minimum z, maximum x, maximum z, all inclusive: the cell {3, 4} below is inside
    // and {4, 4} is not.
    m.extent = {-2, -1, 3, 4};
    m.baseHeight = 1234.5f;
    m.minHeight = -12.0f;
    m.maxHeight = 8000.0f;
    m.nextId = 77;
    m.revision = 18446744073709551615ull;
    m.generators = {{"relevo", 3}, {"rios", 0}};
    // Sorted by z, then x, which is why {0, -1} comes before {-2, 0}. Find and Problem depend on
    // this order.
    m.cells = {{{0, -1}, 5, std::string(64, 'a'), 100},
               {{-2, 0}, 6, std::string(64, '0'), 67108864},
               {{3, 4}, 7, "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef", 1}};
    return m;
}

// Returns the refusal and also checks that the output manifest was left alone. It uses EXPECT
// because the ASSERT macros need a function that returns void.
std::string ReadError(const std::string& text) {
    WorldManifest m;
    m.name = "intocado";
    std::string error;
    EXPECT_FALSE(ReadManifestText(text, m, error)) << text;
    EXPECT_EQ(m.name, "intocado");
    return error;
}

// Changes the first match only. If from is missing, the check reports it and replace then throws
// std::out_of_range, so a stale pattern cannot pass unnoticed.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

}  // namespace

TEST(WorldManifest, WritesTheExactText) {
    // Fields not set here appear in the expected text with their defaults, such as HEIGHT limits
    // -12 and 30 and NEXTID 1, so changing a default changes this test.
    WorldManifest m;
    m.id = "a\"b\\c";
    m.name = "N";
    // Nine significant digits write 0.1f as 0.100000001, enough for any float to read back
    // exactly.
    m.baseHeight = 0.1f;
    m.cells = {{{0, 0}, 2, std::string(64, 'f'), 10}};
    m.generators = {{"g", 1}};
    std::ostringstream out;
    WriteManifest(out, m);
    EXPECT_EQ(out.str(),
              "QUORIN_WORLD_1\nID \"a\\\"b\\\\c\"\nNAME \"N\"\nCELL 256 257\nEXTENT 0 0 0 0\n"
              "HEIGHT 0.100000001 -12 30\nNEXTID 1\nREVISION 0\nGENERATORS 1\n\"g\" 1\n"
              "CELLS 1\n0 0 2 " +
                  std::string(64, 'f') + " 10\nEND\n");
    // The writer sets the precision on the caller's stream and leaves it set.
    EXPECT_EQ(out.precision(), 9);
    EXPECT_EQ(ManifestText(m), out.str());
}

TEST(WorldManifest, RoundTripsEveryField) {
    const WorldManifest m = Sample();
    ASSERT_EQ(m.Problem(), "");
    WorldManifest back;
    std::string error = "antes";
    std::istringstream in(ManifestText(m));
    ASSERT_TRUE(ReadManifest(in, back, error)) << error;
    EXPECT_EQ(back, m);
    EXPECT_EQ(error, "antes");
    // CR LF line ends and trailing blank lines read the same.
    std::string crlf;
    for (char c : ManifestText(m)) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    WorldManifest again;
    ASSERT_TRUE(ReadManifestText(crlf + "\n  \n", again, error)) << error;
    EXPECT_EQ(again, m);
}

TEST(WorldManifest, FindsEntriesByBinarySearch) {
    WorldManifest m = Sample();
    ASSERT_NE(m.Find({-2, 0}), nullptr);
    EXPECT_EQ(m.Find({-2, 0})->revision, 6u);
    // {0, 0} would fall between {-2, 0} and {3, 4}, and {3, 5} after the last entry, so both kinds
    // of miss are covered.
    EXPECT_EQ(m.Find({0, 0}), nullptr);
    EXPECT_EQ(m.Find({3, 5}), nullptr);
    // The pointer leads into the manifest itself, so the change shows through the const overload.
    m.Find({3, 4})->revision = 42;
    EXPECT_EQ(static_cast<const WorldManifest&>(m).Find({3, 4})->revision, 42u);
}

TEST(WorldManifest, ProblemsComeInOrder) {
    struct Case {
        void (*change)(WorldManifest&);
        const char* want;
        const char* readWant = nullptr;  // when the reader stops before validating
    };
    // A 129-character ID or one with a control character stops the reader early, while an empty
    // one is read and then refused by the rules.
    const Case cases[] = {
        {[](WorldManifest& m) { m.id = std::string(129, 'x'); }, "id vazio ou invalido", "sem ID"},
        {[](WorldManifest& m) { m.id = "a\x7f"; }, "id vazio ou invalido", "sem ID"},
        {[](WorldManifest& m) { m.id = ""; }, "id vazio ou invalido"},
        {[](WorldManifest& m) { m.name = ""; }, "nome vazio ou invalido"},
        {[](WorldManifest& m) { m.extent[2] = 32; }, "extensao fora de -32 a 31 celulas"},
        {[](WorldManifest& m) {
             // Minimum x 1 is above maximum x 0. The sample's cells now lie outside too, but the
             // extent is reported first.
             m.extent = {1, 0, 0, 0};
         },
         "extensao vazia"},
        {[](WorldManifest& m) { m.maxHeight = 1.0f / 0.0f; }, "altura nao finita"},
        {[](WorldManifest& m) {
             // The limits are in order and the base lies between them, so the range itself is what
             // is refused.
             m.minHeight = 0;
             m.maxHeight = 3.5f;
             m.baseHeight = 1;
         },
         "faixa de altura invalida"},
        {[](WorldManifest& m) {
             m.minHeight = -12;
             m.maxHeight = 30;
             m.baseHeight = 40;
         },
         "altura base fora da faixa"},
        {[](WorldManifest& m) { m.nextId = 0; }, "proximo id fora da faixa"},
        {[](WorldManifest& m) {
             // Keeps the sample's two generators and adds 31 copies, making 33. The reader refuses
             // the count before it reads the list, hence its own message.
             m.generators.resize(33, {"g", 1});
         },
         "geradores demais", "GENERATORS invalido"},
        {[](WorldManifest& m) { m.generators[1].second = -1; }, "gerador invalido"},
        {[](WorldManifest& m) {
             m.cells[2].key = {4, 4};
         },
         "celula 4_4 fora da extensao"},
        {[](WorldManifest& m) {
             m.cells[1].key = {0, -1};
         },
         "indice de celulas fora de ordem ou repetido"},
        {[](WorldManifest& m) {
             // The repeated {1, 0} entries are not neighbours, yet the step from {0, 1} back to
             // {1, 0} breaks the order, so the repeat is still caught.
             m.cells = {{{1, 0}, 0, std::string(64, 'a'), 1},
                        {{0, 1}, 0, std::string(64, 'a'), 1},
                        {{1, 0}, 0, std::string(64, 'a'), 1}};
         },
         "indice de celulas fora de ordem ou repetido"},
        {[](WorldManifest& m) { m.cells[0].sha256 = std::string(64, 'A'); },
         "celula 0_-1 sem SHA-256 valido"},
        {[](WorldManifest& m) { m.cells[0].bytes = 0; }, "celula 0_-1 com tamanho invalido"},
        {[](WorldManifest& m) { m.cells[0].bytes = 67108865; }, "celula 0_-1 com tamanho invalido"},
    };
    for (const Case& c : cases) {
        WorldManifest m = Sample();
        c.change(m);
        EXPECT_EQ(m.Problem(), c.want);
        std::string error;
        WorldManifest out;
        // ManifestText writes a broken manifest without complaint, which lets the same fault reach
        // the reader.
        EXPECT_FALSE(ReadManifestText(ManifestText(m), out, error));
        EXPECT_EQ(error, std::string("manifesto invalido: ") + (c.readWant ? c.readWant : c.want));
    }
}

TEST(WorldManifest, ReaderRefusalsNameTheirCause) {
    const std::string good = ManifestText(Sample());
    const std::string p = "manifesto invalido: ";
    EXPECT_EQ(ReadError(""), p + "vazio");
    EXPECT_EQ(ReadError(" \n\t"), p + "vazio");
    EXPECT_EQ(ReadError(Replace(good, "QUORIN_WORLD_1", "QUORIN_WORLD_2")),
              p + "versao 2 desconhecida (este editor le a 1)");
    // With no number after the prefix the version is empty, which leaves two spaces in the
    // message.
    EXPECT_EQ(ReadError(Replace(good, "QUORIN_WORLD_1", "QUORIN_WORLD_")),
              p + "versao  desconhecida (este editor le a 1)");
    EXPECT_EQ(ReadError(Replace(good, "QUORIN_WORLD_1", "TESKA_WORLD_1")),
              p + "nao e um manifesto de mundo");
    EXPECT_EQ(ReadError(Replace(good, "ID \"", "ID\"")), p + "sem ID");
    EXPECT_EQ(ReadError(Replace(good, "ID \"mundo", "ID \"" + std::string(129, 'x'))),
              p + "sem ID");
    EXPECT_EQ(ReadError(Replace(good, "NAME", "name")), p + "sem NAME");
    EXPECT_EQ(ReadError(Replace(good, "CELL 256 257", "CELL 128 129")),
              p + "celula de 128 m e 129 amostras (este editor usa 256 e 257)");
    EXPECT_EQ(ReadError(Replace(good, "CELL 256 257", "CELL 256")), p + "sem CELL");
    EXPECT_EQ(ReadError(Replace(good, "EXTENT -2", "EXTENT x")), p + "sem EXTENT");
    EXPECT_EQ(ReadError(Replace(good, "HEIGHT 1234.5", "HEIGHT z")), p + "sem HEIGHT");
    EXPECT_EQ(ReadError(Replace(good, "NEXTID 77", "NEXTID")), p + "sem NEXTID");
    // Plain stream extraction into an unsigned type would accept -1 and wrap it to
    // 18446744073709551615, so the reader has to refuse the sign.
    EXPECT_EQ(ReadError(Replace(good, "REVISION 18446744073709551615", "REVISION -1")),
              p + "sem REVISION");
    EXPECT_EQ(ReadError(Replace(good, "GENERATORS 2", "GENERATORS 33")), p + "GENERATORS invalido");
    EXPECT_EQ(ReadError(Replace(good, "GENERATORS 2", "GENERATORS -1")), p + "GENERATORS invalido");
    EXPECT_EQ(ReadError(Replace(good, "\"rios\" 0", "rios 0")), p + "gerador ilegivel");
    // An extent from -32 to 31 holds at most 64 * 64 = 4096 cells, and this is one more.
    EXPECT_EQ(ReadError(Replace(good, "CELLS 3", "CELLS 4097")), p + "CELLS invalido");
    EXPECT_EQ(ReadError(Replace(good, "100\n", "cem\n")), p + "celula ilegivel");
    EXPECT_EQ(ReadError(Replace(good, "END\n", "FIM\n")), p + "sem END");
    EXPECT_EQ(ReadError(good + "x"), p + "texto depois de END");
    // An over-long digest is cut at 65 characters; what follows cannot be a size.
    EXPECT_EQ(ReadError(Replace(good, std::string(64, 'a'), std::string(66, 'a'))),
              p + "celula ilegivel");
}

TEST(WorldManifest, ZeroCellsIsValid) {
    WorldManifest m = Sample();
    // The extent stays as it was: cells inside it need no entry.
    m.cells.clear();
    WorldManifest back;
    std::string error;
    ASSERT_TRUE(ReadManifestText(ManifestText(m), back, error)) << error;
    EXPECT_TRUE(back.cells.empty());
}

TEST(WorldManifest, Sha256HexIsLowerCase) {
    // The capital form would be refused as a cell hash by Problem.
    EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}
