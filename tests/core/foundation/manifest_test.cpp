/*
 * Checks the manifest text format from parsing through typed values to files on disk. Parser tests
 * feed strings through Read and look at the raw header and pairs, while value tests go through the
 * setters and typed readers that quote, split and convert those raw strings. File tests store and
 * load in temporary folders and also try what must be refused: pipes, folders, oversized or
 * unreadable files, and manifests whose text would not read back. A rule runs through them: a
 * refused read leaves the caller's manifest as it was, and a refused write leaves the file as it
 * was.
 */
#include "core/foundation/manifest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "tests/support/fifo_files.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using quorin::core::HeaderMatches;
using quorin::core::LegacyHeaderOf;
using quorin::core::LoadManifest;
using quorin::core::Manifest;
using quorin::core::ManifestProblem;
using quorin::core::PeekHeader;
using quorin::core::QuoteWord;
using quorin::core::ReadManifest;
using quorin::core::SaveManifest;
using quorin::core::SplitWords;
using quorin::core::StoreManifest;
using quorin::core::ValidManifestKey;
using quorin::core::WriteManifest;
using quorin::test::ReadFileBytes;
using quorin::test::TempDir;
using quorin::test::WriteFileBytes;

namespace {

// Parses text held in memory, so the syntax tests need no file.
bool Read(const std::string& text, Manifest& m) {
    std::istringstream in(text);
    return ReadManifest(in, m);
}

// Puts the value into pairs directly and not through Set, so it stands exactly as a file would
// hold it, without quoting. The header is valid, so a test that spoils one thing knows what caused
// a refusal.
Manifest WithValue(const std::string& value) {
    Manifest m;
    m.header = "QUORIN_ASSET_1";
    m.pairs.emplace_back("v", value);
    return m;
}

}  // namespace

TEST(ManifestRead, CrLfCommentsAndBlankLines) {
    Manifest m;
    // The header has to be the first line; comments and blank lines are passed over after it. The
    // carriage returns must not end up in the header or the value.
    ASSERT_TRUE(Read("QUORIN_ASSET_1\r\n# comentario\r\n\r\nnome = duas palavras\r\n", m));
    EXPECT_EQ(m.header, "QUORIN_ASSET_1");
    ASSERT_EQ(m.pairs.size(), 1u);
    EXPECT_EQ(m.pairs[0].first, "nome");
    // ReadManifest keeps the text after the equals sign as it is; splitting and unquoting happen
    // later, in Text and Words.
    EXPECT_EQ(m.pairs[0].second, "duas palavras");
}

TEST(ManifestRead, ByteOrderMarkTrimmingAndEqualsInValues) {
    Manifest m;
    // The byte order mark and the blanks around header, key and value are dropped. The first
    // equals sign divides the line, so "a_1 =\tx = y" gives a_1 and "x = y". The last line counts
    // even without a line break.
    ASSERT_TRUE(Read("\xEF\xBB\xBF  QUORIN_ASSET_1 \n\t a_1 =\tx = y  \nb=\nsem_fim = z", m));
    EXPECT_EQ(m.header, "QUORIN_ASSET_1");
    ASSERT_EQ(m.pairs.size(), 3u);
    EXPECT_EQ(m.pairs[0], (std::pair<std::string, std::string>("a_1", "x = y")));
    EXPECT_EQ(m.pairs[1], (std::pair<std::string, std::string>("b", "")));
    EXPECT_EQ(m.pairs[2], (std::pair<std::string, std::string>("sem_fim", "z")));
}

TEST(ManifestRead, RepeatedKeyKeepsFirstPositionAndLastValue) {
    Manifest m;
    // The second a overwrites the value in the slot of the first, so the pairs end as a = 3, b = 2
    // and no key appears twice.
    ASSERT_TRUE(Read("H\na = 1\nb = 2\na = 3\n", m));
    ASSERT_EQ(m.pairs.size(), 2u);
    EXPECT_EQ(m.pairs[0].first, "a");
    EXPECT_EQ(m.pairs[0].second, "3");
    EXPECT_EQ(m.pairs[1].first, "b");
}

TEST(ManifestRead, RefusalsLeaveTheManifestUnchanged) {
    // Each text breaks one rule: no header or a blank first line, a header with lowercase letters,
    // a hyphen or over 32 characters, then lines with a bad key or no equals sign. The long key
    // has 50 characters, two over the limit.
    const std::string bad[] = {
        "",
        "\n",
        "\nQUORIN_ASSET_1\n",
        "quorin_asset_1\n",
        "QUORIN_ASSET_1_ESTE_CABECALHO_E_LONGO\n",  // 37 characters
        "QUORIN-ASSET\n",
        "QUORIN_ASSET_1\nNome = x\n",
        "QUORIN_ASSET_1\nsem igual\n",
        "QUORIN_ASSET_1\n = x\n",
        "QUORIN_ASSET_1\nchave_com_mais_de_quarenta_e_oito_caracteres_aqui_ = x\n",
        "QUORIN_ASSET_1\nch ave = x\n",
        "QUORIN_ASSET_1\nchavé = x\n",
    };
    for (const std::string& text : bad) {
        // Filled beforehand, so a reader that stored the good header before finding the bad line
        // would be caught.
        Manifest m = WithValue("intacto");
        EXPECT_FALSE(Read(text, m)) << text;
        EXPECT_EQ(m.header, "QUORIN_ASSET_1");
        ASSERT_EQ(m.pairs.size(), 1u);
        EXPECT_EQ(m.pairs[0].second, "intacto");
    }
    Manifest m;
    EXPECT_TRUE(Read("ABCDEFGHIJKLMNOPQRSTUVWXYZ_12345\n", m));  // 32 characters
    EXPECT_TRUE(ValidManifestKey(std::string(48, 'k')));
    EXPECT_FALSE(ValidManifestKey(std::string(49, 'k')));
}

TEST(ManifestWords, QuotingAndSplitting) {
    EXPECT_EQ(QuoteWord("simples"), "simples");
    // Without the quotes an empty word would vanish when a list is split again.
    EXPECT_EQ(QuoteWord(""), "\"\"");
    EXPECT_EQ(QuoteWord("a b"), "\"a b\"");
    // Inside quotes both the quote and the backslash take a backslash, so x"y\z becomes "x\"y\\z".
    EXPECT_EQ(QuoteWord("x\"y\\z"), "\"x\\\"y\\\\z\"");
    EXPECT_EQ(QuoteWord("#1"), "\"#1\"");
    EXPECT_EQ(QuoteWord("\tt"), "\"\tt\"");
    EXPECT_EQ(QuoteWord("ação"), "ação");  // bytes from 128 up never quote

    using W = std::vector<std::string>;
    // Quotes may open and close inside a word without ending it: ab, then c d, then e join into
    // one word, blank included.
    EXPECT_EQ(SplitWords("ab\"c d\"e"), (W{"abc de"}));
    EXPECT_EQ(SplitWords("  a\t b  "), (W{"a", "b"}));
    EXPECT_EQ(SplitWords("\"\" x"), (W{"", "x"}));
    EXPECT_EQ(SplitWords("\"a\\\"b\\\\\""), (W{"a\"b\\"}));
    // A missing closing quote is no error: the word runs to the end. A lone backslash at the end
    // is likewise kept as a character.
    EXPECT_EQ(SplitWords("\"aberto fim"), (W{"aberto fim"}));
    EXPECT_EQ(SplitWords("\"barra\\"), (W{"barra\\"}));
    EXPECT_EQ(SplitWords(""), W{});
    EXPECT_EQ(SplitWords("a\\b"), (W{"a\\b"}));  // backslash escapes only inside quotes
}

TEST(ManifestValues, SettersStoreTheWrittenForm) {
    Manifest m;
    m.Set("t", "duas palavras");
    // Set stores an empty text as nothing at all, while SetWords must write "" for an empty word
    // so that it is not lost between its neighbours.
    m.Set("vazio", "");
    m.Set("f1", 0.1f);
    // Numbers are written with six significant digits, so 1234567 becomes 1.23457e+06 and would
    // read back as 1234570.
    m.Set("f2", 1234567.0f);
    m.Set("f3", -2.5f);
    m.Set("i", -42);
    m.Set("b", true);
    m.Set("c", false);
    m.SetWords("w", {"a", "b c", ""});
    m.SetWords("nada", {});
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"t", "\"duas palavras\""},
        {"vazio", ""},
        {"f1", "0.1"},
        {"f2", "1.23457e+06"},
        {"f3", "-2.5"},
        {"i", "-42"},
        {"b", "sim"},
        {"c", "nao"},
        {"w", "a \"b c\" \"\""},
        {"nada", ""},
    };
    EXPECT_EQ(m.pairs, expected);
    EXPECT_EQ(m.Text("t", "x"), "duas palavras");
    // A key that is present but empty gives its empty text; the fallback is for an absent key.
    EXPECT_EQ(m.Text("vazio", "x"), "");
    EXPECT_EQ(m.Text("ausente", "x"), "x");
    EXPECT_EQ(m.Words("w"), (std::vector<std::string>{"a", "b c", ""}));
    EXPECT_TRUE(m.Words("ausente").empty());

    // An existing key keeps its place in pairs, and so its line in the file, even when the type of
    // its value changes.
    m.Set("t", 3);  // replaced in place
    EXPECT_EQ(m.pairs[0], (std::pair<std::string, std::string>("t", "3")));
    m.Remove("t");
    // Removing an absent key does nothing, so the count below drops by one only.
    m.Remove("ausente");
    EXPECT_FALSE(m.Has("t"));
    EXPECT_EQ(m.pairs.size(), expected.size() - 1);
}

// Runs each raw value through both Number and Integer. The whole text must be a number: 1.5x falls
// back, and 7.0 is a number but no integer.
TEST(ManifestValues, TypedReadersFallBack) {
    struct Case {
        const char* value;
        float number;  // with fallback -1
        int integer;   // with fallback -1
    };
    const float inf = std::numeric_limits<float>::infinity();
    // The two readers treat overflow differently. Integer clamps to the int range, so 99999999999
    // gives 2147483647; Number falls back when the text overflows a double, as 1e400 does, but
    // lets 1e-400 become 0. Spelled-out infinities and NaN fall back.
    const Case cases[] = {
        {"1.5", 1.5f, -1},
        {"1.5x", -1.f, -1},
        {"0x10", 16.f, -1},
        {"-0x1p-1", -0.5f, -1},
        {"inf", -1.f, -1},
        {"nan", -1.f, -1},
        {"-infinity", -1.f, -1},
        {"1e400", -1.f, -1},
        {"1e-400", 0.f, -1},
        {"1e39", inf, -1},  // finite as a double, past the float range
        {"+7", 7.f, 7},
        {"7", 7.f, 7},
        {"7.0", 7.f, -1},
        {"-12", -12.f, -12},
        {"99999999999", 99999999999.f, 2147483647},
        {"-99999999999", -99999999999.f, -2147483647 - 1},
        {"", -1.f, -1},
        {"-", -1.f, -1},
        {"+-3", -1.f, -1},
        {"0x", -1.f, -1},
        {"1 2", -1.f, -1},
        {".5", 0.5f, -1},
    };
    for (const Case& c : cases) {
        const Manifest m = WithValue(c.value);
        EXPECT_EQ(m.Number("v", -1.f), c.number) << c.value;
        EXPECT_EQ(m.Integer("v", -1), c.integer) << c.value;
    }
    EXPECT_EQ(Manifest().Number("v", 4.f), 4.f);
    EXPECT_EQ(Manifest().Integer("v", 4), 4);
}

TEST(ManifestValues, Flags) {
    // -1 marks a word that is neither yes nor no. The match is exact, so Sim with a capital is not
    // recognised.
    const std::pair<const char*, int> cases[] = {
        {"sim", 1},   {"true", 1}, {"1", 1},    {"nao", 0}, {"não", 0},
        {"false", 0}, {"0", 0},    {"Sim", -1}, {"", -1},   {"yes", -1},
    };
    for (const auto& [value, expected] : cases) {
        const Manifest m = WithValue(value);
        // Each word is read with both fallbacks: a recognised one must ignore the fallback, an
        // unknown one must return it either way.
        EXPECT_EQ(m.Flag("v", true), expected == -1 ? true : expected == 1) << value;
        EXPECT_EQ(m.Flag("v", false), expected == -1 ? false : expected == 1) << value;
    }
    EXPECT_TRUE(Manifest().Flag("v", true));
}

TEST(ManifestFile, StoreWritesCrLfAndReadsBack) {
    TempDir dir;
    Manifest m;
    m.header = "QUORIN_ASSET_1";
    m.Set("nome", "Pedra Grande");
    m.SetWords("tags", {"a", "b c"});
    m.Set("escala", 2.5f);
    m.pairs.emplace_back("cr", "a\rb");  // a lone carriage return is no line break
    // The folder pacote is not created here, so StoreManifest has to make it.
    const fs::path file = dir / "pacote" / "asset.manifest";
    const auto r = StoreManifest(file, m);
    ASSERT_EQ(r.code, 0) << r.message;
    // Compared byte for byte, since loading accepts both kinds of line ending and would not show
    // which one was written.
    EXPECT_EQ(ReadFileBytes(file),
              "QUORIN_ASSET_1\r\nnome = \"Pedra Grande\"\r\ntags = a \"b c\"\r\nescala = "
              "2.5\r\ncr = a\rb\r\n");
    Manifest back;
    ASSERT_TRUE(LoadManifest(file, back));
    EXPECT_EQ(back.header, m.header);
    EXPECT_EQ(back.pairs, m.pairs);
    EXPECT_EQ(back.Text("nome", ""), "Pedra Grande");

    // back still holds the manifest loaded above, so the next line shows that a missing file does
    // not clear it.
    EXPECT_FALSE(LoadManifest(dir / "ausente", back));
    EXPECT_EQ(back.pairs, m.pairs);
}

// A library listing reads every package's manifest: a FIFO in one's place is
// passed over at once, and a huge file is not read whole.
TEST(ManifestFile, NoRegularFileAndOversizeFilesAreNotManifests) {
    TempDir dir;
    Manifest back;
    back.header = "QUORIN_ASSET_1";
    back.Set("nome", "antes");
    const Manifest before = back;
#ifndef _WIN32
    const fs::path fifo = dir / "canal" / "asset.quorin";
    ASSERT_TRUE(quorin::test::MakeFifo(fifo));
    // Starts true, so the false expected below can only come from LoadManifest having returned.
    bool loaded = true;
    EXPECT_TRUE(quorin::test::ReturnsBesideFifo(
        fifo, [&] { return LoadManifest(fifo, back); }, loaded))
        << "the manifest's read waited for a writer";
    EXPECT_FALSE(loaded);
#endif
    fs::create_directories(dir / "pasta" / "asset.quorin");
    EXPECT_FALSE(LoadManifest(dir / "pasta" / "asset.quorin", back));
    const fs::path big = dir / "grande" / "asset.quorin";
    ASSERT_TRUE(WriteFileBytes(big, "QUORIN_ASSET_1\nnome = Grande\n"));
    // The text is a valid manifest padded to one byte over the limit, so its size is what gets it
    // refused.
    quorin::test::ResizeFile(big, quorin::core::kManifestSizeLimit + 1);
    EXPECT_FALSE(LoadManifest(big, back));
    EXPECT_EQ(back.pairs, before.pairs);
}

#ifndef _WIN32
// A manifest a sudo run left behind (root's, 0600) is intact for all the
// person knows: its refusal says it could not be read and why, where one that
// was read and is no manifest, or that is missing, has nothing to say.
TEST(ManifestFile, OneThePersonMayNotReadIsSaidSoAndWhy) {
    const quorin::test::UserFolder dir;
    const std::string good = "QUORIN_ASSET_1\nnome = Selada\n";
    ASSERT_TRUE(WriteFileBytes(dir / "selada" / "asset.quorin", good));
    ASSERT_TRUE(WriteFileBytes(dir / "torta" / "asset.quorin", "não é manifesto"));
    ASSERT_TRUE(WriteFileBytes(dir / "boa" / "asset.quorin", good));
    fs::create_directories(dir / "pasta" / "asset.quorin");
    quorin::test::HandToOrdinaryUser(dir.Path());
    quorin::test::MakeUnreadableToOrdinaryUser(dir / "selada" / "asset.quorin");
    quorin::test::RunAsOrdinaryUser([&] {
        // A reason is given only when the contents could not be looked at. A file that was read
        // and is no manifest, or is absent, leaves the refusal empty.
        const struct {
            const char* folder;
            bool loaded;
            const char* refusal;
        } cases[] = {
            {"selada", false, "O asset.quorin não pôde ser lido: sem permissão de leitura."},
            {"torta", false, ""},
            {"ausente", false, ""},
            {"pasta", false,
             "O asset.quorin não é um arquivo comum (é uma pasta, um canal ou um dispositivo) e "
             "não foi lido."},
            {"boa", true, ""},
        };
        for (const auto& c : cases) {
            Manifest m;
            // Starts with text in it, so the empty string expected in some cases proves that
            // LoadManifest clears it, on success as well.
            std::string refusal = "antes";
            EXPECT_EQ(LoadManifest(dir / c.folder / "asset.quorin", m, refusal), c.loaded)
                << c.folder;
            EXPECT_EQ(refusal, c.refusal) << c.folder;
        }
    });
    EXPECT_EQ(ReadFileBytes(dir / "selada" / "asset.quorin"), good);
}
#endif

TEST(ManifestFile, ManifestsThatWouldNotReadBackAreRefused) {
    TempDir dir;
    const fs::path file = dir / "m.manifest";
    // A good older file stands at the target, so a store that opened it for writing before
    // checking the manifest would show as lost content.
    ASSERT_TRUE(WriteFileBytes(file, "QUORIN_ASSET_1\r\nv = antigo\r\n"));

    struct Case {
        Manifest manifest;
        std::string message;
    };
    Manifest lineBreak = WithValue("ok");
    lineBreak.Set("nota", "linha um\nlinha dois");
    Manifest wordBreak = WithValue("ok");
    wordBreak.SetWords("tags", {"a", "b\r\nc"});
    Manifest badKey = WithValue("ok");
    // Goes past the setters, as code that edits pairs itself could; the check at writing time must
    // still find it.
    badKey.pairs.emplace_back("Chave", "x");
    Manifest badHeader = WithValue("ok");
    badHeader.header = "quorin";
    const Case cases[] = {
        {lineBreak,
         "O valor da chave \"nota\" do manifesto tem uma quebra de linha, que o formato não "
         "consegue guardar."},
        {wordBreak,
         "O valor da chave \"tags\" do manifesto tem uma quebra de linha, que o formato não "
         "consegue guardar."},
        {badKey,
         "A chave \"Chave\" do manifesto não é válida: use de 1 a 48 letras minúsculas, dígitos "
         "ou sublinhados."},
        {badHeader,
         "O cabeçalho do manifesto \"quorin\" não é válido: use de 1 a 32 letras maiúsculas, "
         "dígitos ou sublinhados."},
    };
    // Every way of writing must refuse alike: ManifestProblem names the cause, StoreManifest
    // returns it with code 5 and SaveManifest returns false.
    for (const Case& c : cases) {
        EXPECT_EQ(ManifestProblem(c.manifest), c.message);
        const auto r = StoreManifest(file, c.manifest);
        EXPECT_EQ(r.code, 5);
        EXPECT_EQ(r.message, c.message);
        EXPECT_FALSE(SaveManifest(file, c.manifest));
        EXPECT_EQ(ReadFileBytes(file), "QUORIN_ASSET_1\r\nv = antigo\r\n");

        std::ostringstream out;
        WriteManifest(out, c.manifest);
        // The stream is marked failed before any byte goes out, so a caller that checks only the
        // stream still notices and no half manifest appears.
        EXPECT_TRUE(out.fail());
        EXPECT_TRUE(out.str().empty());
    }
    // Quotes, equals signs and non-ASCII letters inside a value are allowed, since reading splits
    // at the first equals sign only.
    EXPECT_TRUE(ManifestProblem(WithValue("ação = \"x\"")).empty());
}

TEST(ManifestHeaders, LegacyProductWord) {
    // Only the leading word is exchanged, in the same letter case; the rest is kept. An empty
    // result means there is no older form, as with mixed case or a shortened word.
    EXPECT_EQ(LegacyHeaderOf("QUORIN_BRUSHES_2"), "TESKA_BRUSHES_2");
    EXPECT_EQ(LegacyHeaderOf("QUORIN_SCENE_37"), "TESKA_SCENE_37");
    EXPECT_EQ(LegacyHeaderOf("QUORIN"), "TESKA");
    EXPECT_EQ(LegacyHeaderOf("quorin_x"), "teska_x");
    EXPECT_EQ(LegacyHeaderOf("Quorin_X"), "");
    EXPECT_EQ(LegacyHeaderOf("QUORI"), "");
    EXPECT_EQ(LegacyHeaderOf(""), "");
    EXPECT_EQ(LegacyHeaderOf("OUTRO_1"), "");

    EXPECT_TRUE(HeaderMatches("QUORIN_CONTROLES_1", "QUORIN_CONTROLES_1"));
    EXPECT_TRUE(HeaderMatches("TESKA_CONTROLES_1", "QUORIN_CONTROLES_1"));
    EXPECT_FALSE(HeaderMatches("TESKA_CONTROLES_2", "QUORIN_CONTROLES_1"));
    // OUTRO has no older form, which LegacyHeaderOf reports as an empty string. An empty header
    // must not count as equal to that.
    EXPECT_FALSE(HeaderMatches("", "OUTRO"));
}

TEST(ManifestHeaders, PeekLeavesTheReadPositionAlone) {
    std::istringstream in("  QUORIN_SCENE_37 resto\nlinha");
    EXPECT_EQ(PeekHeader(in), "QUORIN_SCENE_37");
    // Reading on after the peek returns the text from its very start, skipped blanks included.
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all, "  QUORIN_SCENE_37 resto\nlinha");

    std::istringstream empty("");
    EXPECT_EQ(PeekHeader(empty), "");
    // Looking at an empty stream runs into its end; the state flags must be put back as well as
    // the position.
    EXPECT_TRUE(empty.good());

    std::istringstream later("A\nB C");
    std::string first;
    std::getline(later, first);
    // The peek works from the current position, not the start of the stream, and returns the first
    // word of the line; getline still gets all of it afterwards.
    EXPECT_EQ(PeekHeader(later), "B");
    std::getline(later, first);
    EXPECT_EQ(first, "B C");
}
