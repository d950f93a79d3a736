/*
 * Checks the name and id rules of asset records, and how a tree recipe is read and written, with
 * strings in memory and one temporary folder. Most cases go through Parse, which hands a string to
 * ReadTreeRecipe. They start from kBase, the key = value form, or kLine, the line form, and change
 * one fragment, so a refusal points at that fragment. Round trips write with WriteTreeRecipe and
 * read the result with the same Parse, which accepts both forms. The shared texts are const and
 * each test builds its own recipes, so the order of the tests does not matter.
 */
#include "asset_pipeline/asset_record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using namespace quorin::core;
namespace fs = std::filesystem;

// The smallest manifest the tests accept; leaving out id or tronco makes the read fail. It ends in
// a newline so that a case can append whole "key = value" lines to it.
const std::string kBase = "QUORIN_ASSET_1\ntipo = arvore\nid = ipe\ntronco = tronco.glb\n";

bool Parse(const std::string& text, TreeRecipe& out) {
    std::istringstream in(text);
    return ReadTreeRecipe(in, out);
}

TEST(AssetRecordTest, PlainNamesAndIdsStayInsideTheirFolder) {
    EXPECT_TRUE(PlainName("folha.png"));
    EXPECT_TRUE(PlainName("\xC3\xA1rvore.png"));
    EXPECT_TRUE(PlainName(std::string(128, 'a')));
    // "folha..png" has no separator and still fails: two dots in a row are enough, wherever they
    // stand. The last entry is one character over the limit of 128 accepted above.
    for (const std::string& bad :
         std::vector<std::string>{"", "../folha.png", "a/b.png", "a\\b.png", "folha..png", "a\"b",
                                  "a\x7f", "a\tb", std::string(129, 'a')}) {
        EXPECT_FALSE(PlainName(bad)) << bad;
    }
    EXPECT_TRUE(ValidAssetId("ipe_roxo2"));
    EXPECT_TRUE(ValidAssetId(std::string(48, 'a')));
    // The same pattern for ids: 48 characters pass and 49 fail, and capitals, hyphens, dots and
    // spaces are refused, not folded. Folding belongs to TreeIdFromName.
    for (const std::string& bad : std::vector<std::string>{"", "Ipe", "ipe-roxo", "ipe.roxo",
                                                           "ipe roxo", std::string(49, 'a')}) {
        EXPECT_FALSE(ValidAssetId(bad)) << bad;
    }
}

TEST(AssetRecordTest, IdsFromNamesFoldLatinLetters) {
    EXPECT_EQ(TreeIdFromName("Ip\xC3\xAA Amarelo"), "ipe_amarelo");
    // The dash is three bytes but gives one underscore, and the "!" at the end leaves no
    // underscore behind.
    EXPECT_EQ(TreeIdFromName("\xC3\x81rvore\xE2\x80\x94Grande!"), "arvore_grande");
    // With no letter or digit to keep, the id falls back on "arvore", so the result is not empty.
    EXPECT_EQ(TreeIdFromName("  ***  "), "arvore");
    // Derived ids are cut at 40 characters, which stays within the 48 that ValidAssetId accepts.
    EXPECT_EQ(TreeIdFromName(std::string(60, 'Q')), std::string(40, 'q'));
    // A letter without a fold is dropped. The literal is split because "b" is a hex digit and
    // would otherwise be read as part of the \x86 escape; the splits in the next test are there
    // for the same reason.
    EXPECT_EQ(TreeIdFromName("\xC3\x86"
                             "ble"),
              "ble");
}

// Bytes that are not well-formed UTF-8: a lone 0xC3 (at the end or before a
// non-continuation byte) is the Latin-1 letter itself, other lone Latin-1
// bytes fold by their code, and stray continuation bytes add nothing.
TEST(AssetRecordTest, IdsFromBrokenUtf8FoldAsLatin1) {
    // In "p\xC3\xC3\xA9" the first 0xC3 is followed by another lead byte, so it stands alone and
    // gives "a"; the second pairs with 0xA9 and gives "e". The last row is well-formed: a
    // three-byte character without a Latin fold adds nothing, not even an underscore.
    const std::pair<const char*, const char*> cases[] = {
        {"Ip\xC3", "ipa"},
        {"\xC3", "a"},
        {"p\xC3 x", "pa_x"},
        {"p\xC3\xC3\xA9", "pae"},
        {"Ip\xEA Roxo", "ipe_roxo"},
        {"a\xD7"
         "b",
         "a_b"},
        {"a\x80\xBF"
         "b",
         "ab"},
        {"\xE6\x97\xA5x", "x"},
    };
    for (const auto& [name, id] : cases) EXPECT_EQ(TreeIdFromName(name), id) << name;
}

TEST(AssetRecordTest, ManifestDefaultsAndRefusedValues) {
    TreeRecipe r;
    ASSERT_TRUE(Parse(kBase, r));
    EXPECT_EQ(r.name, "ipe");  // the name defaults to the id
    // This default and the seed's come back as 9 and 7 in the table below, where a value is
    // unreadable.
    EXPECT_EQ(r.height, 9.0f);
    EXPECT_EQ(r.seed, 7u);

    // height and seed are compared for accepted rows alone; refused rows carry zeros as filler.
    struct Case {
        std::string extra;
        bool accepted;
        float height;
        std::uint32_t seed;
    };
    // A number outside the range refuses the whole recipe, while text that is not a finite number
    // leaves the default. So 1e39, too large for a float, is refused and not treated like "inf",
    // and "2x" gives seed 7, not 2. 4294967295 is the largest 32-bit unsigned value; one more is
    // refused.
    const Case cases[] = {
        {"altura = 0.4\n", false, 0, 0},
        {"altura = 61\n", false, 0, 0},
        {"altura = 1e39\n", false, 0, 0},
        {"altura = abc\n", true, 9, 7},
        {"altura = nan\n", true, 9, 7},
        {"altura = inf\n", true, 9, 7},
        {"altura =\n", true, 9, 7},
        {"altura = 12.5\n", true, 12.5f, 7},
        {"semente = -1\n", false, 0, 0},
        {"semente = 2x\n", true, 9, 7},
        {"semente = 4294967295\n", true, 9, 4294967295u},
        {"semente = 4294967296\n", false, 0, 0},
    };
    for (const Case& c : cases) {
        TreeRecipe out;
        // Set before the read so that a partial write shows: a reader that filled the recipe
        // before checking the numbers would leave "ipe" here.
        out.id = "sentinela";
        EXPECT_EQ(Parse(kBase + c.extra, out), c.accepted) << c.extra;
        if (c.accepted) {
            EXPECT_EQ(out.height, c.height) << c.extra;
            EXPECT_EQ(out.seed, c.seed) << c.extra;
        } else {
            EXPECT_EQ(out.id, "sentinela") << "a refused read changed the recipe";
        }
    }
    // These break the required keys, the type and the sheet list: nine sheets are one too many,
    // and each sheet name must pass the same kind of check as PlainName makes.
    for (const std::string& bad : std::vector<std::string>{
             "QUORIN_ASSET_1\ntipo = arvore\ntronco = t.glb\n",
             "QUORIN_ASSET_1\ntipo = arvore\nid = ipe\n",
             "QUORIN_ASSET_1\ntipo = objeto\nid = ipe\ntronco = t.glb\n",
             kBase + "folhas = a b c d e f g h i\n", kBase + "folhas = ../folha.png\n",
             kBase + "folhas = folha..png\n", kBase + "folhas = \"a\\\\b.png\"\n"}) {
        TreeRecipe out;
        EXPECT_FALSE(Parse(bad, out)) << bad;
    }
    EXPECT_TRUE(Parse(kBase + "folhas = a b c d e f g h\n", r));
    EXPECT_EQ(r.sheets.size(), 8u);
    // The other header word is accepted with the same keys.
    EXPECT_TRUE(Parse("TESKA_ASSET_1\ntipo = arvore\nid = ipe\ntronco = t.glb\n", r));
}

TEST(AssetRecordTest, HiddenSheetsRoundTripAndStumpKeyFollowsTheRecipe) {
    TreeRecipe r;
    ASSERT_TRUE(
        Parse(kBase + "toco = toco.glb\nfolhas = a.png b.png\nfolhas_ocultas = b.png c.png\n", r));
    // b.png stands in both lists, so it is a hidden sheet. c.png stands only among the hidden
    // names and adds no sheet, which keeps the count at 2.
    ASSERT_EQ(r.sheets.size(), 2u);
    EXPECT_TRUE(r.sheets[0].visible);
    EXPECT_FALSE(r.sheets[1].visible);

    Manifest m;
    // The manifest starts with an old stump so that the test can tell a removed key from one that
    // was never written: an empty stump must erase "toco".
    std::istringstream seeded(kBase + "toco = velho.glb\n");
    ASSERT_TRUE(ReadManifest(seeded, m));
    r.stump.clear();
    r.seed = 3000000000u;  // above the signed range: must still read back
    r.spacing = 0.7f;
    TreeRecipeToManifest(r, m);
    EXPECT_FALSE(m.Has("toco"));
    EXPECT_EQ(m.Text("folhas_ocultas", ""), "b.png");
    // Numbers are written in short form: 0.7f gives "0.7" without the digits of its float error,
    // and 9.0f gives "9" without a decimal point.
    EXPECT_EQ(m.Text("espaco", ""), "0.7");
    EXPECT_EQ(m.Text("altura", ""), "9");

    std::ostringstream out;
    WriteTreeRecipe(out, r);
    // rfind with position 0 can match only at the start, so this is a prefix test that also fixes
    // the order of the first keys.
    EXPECT_EQ(out.str().rfind("QUORIN_ASSET_1\ntipo = arvore\nid = ipe\n", 0), 0u) << out.str();
    TreeRecipe back;
    ASSERT_TRUE(Parse(out.str(), back));
    EXPECT_EQ(back.seed, 3000000000u);
    EXPECT_EQ(back.sheets.size(), 2u);
    EXPECT_FALSE(back.sheets[1].visible);
    EXPECT_EQ(back.stump, "");
}

// The second PARTS string is the stump and may be empty, FIT starts with the height, and LEAVES
// ends with the tilt and the seed. SHEETS gives the number of lines that follow, each a quoted
// file name and a 0 or 1 for visible.
const std::string kLine =
    "QUORIN_ARVORE_1\nTREE ipe \"Ip\xC3\xAA \\\"Roxo\\\"\"\nPARTS \"t.glb\" \"\"\nFIT 10 1.5\n"
    "LEAVES 0.8 1.2 0.4 0.9 0.25 4000000000\nSHEETS 2\n\"a.png\" 1\n\"b b.png\" 0\n";

TEST(AssetRecordTest, LineFormatReadsEveryGroupAndRefusesTrailingText) {
    TreeRecipe r;
    ASSERT_TRUE(Parse(kLine, r));
    EXPECT_EQ(r.name, "Ip\xC3\xAA \"Roxo\"");
    EXPECT_EQ(r.stump, "");
    EXPECT_EQ(r.height, 10.0f);
    EXPECT_EQ(r.tilt, 0.25f);
    EXPECT_EQ(r.seed, 4000000000u);
    ASSERT_EQ(r.sheets.size(), 2u);
    EXPECT_EQ(r.sheets[1].file, "b b.png");
    EXPECT_FALSE(r.sheets[1].visible);

    // A line-format seed above the signed range survives the manifest form.
    std::ostringstream out;
    WriteTreeRecipe(out, r);
    TreeRecipe back;
    ASSERT_TRUE(Parse(out.str(), back));
    EXPECT_EQ(back.seed, 4000000000u);
    EXPECT_EQ(back.name, r.name);

    // Takes the text by value, so kLine stays as it is. The fragment must occur in it: replace
    // throws std::out_of_range when find returns npos.
    auto replaced = [](std::string from, const std::string& a, const std::string& b) {
        from.replace(from.find(a), a.size(), b);
        return from;
    };
    for (const std::string& bad : std::vector<std::string>{
             kLine + "x", replaced(kLine, "SHEETS 2", "SHEETS 9"), replaced(kLine, "FIT", "FITS"),
             replaced(kLine, "1.5", "1.5x"), replaced(kLine, "\"b b.png\" 0\n", ""),
             replaced(kLine, "\"a.png\" 1", "\"a.png\" 2"), replaced(kLine, "FIT 10", "FIT 70"),
             replaced(kLine, "TREE ipe", "TREE Ipe"), replaced(kLine, "\"t.glb\"", "t.glb")}) {
        TreeRecipe out;
        EXPECT_FALSE(Parse(bad, out)) << bad;
    }
    // White space after the last sheet is allowed, unlike the "x" in the refused list.
    EXPECT_TRUE(Parse(replaced(kLine, "QUORIN_ARVORE_1", "TESKA_ARVORE_1") + "  \n", r));
}

TEST(AssetRecordTest, PartsFolderAndSavingKeepsOtherKeys) {
    TreeRecipe r;
    r.id = "ipe_roxo";
    // The parts folder is named after the recipe's id, not after the file: ipe.arvore leads to
    // ipe_roxo. A file called asset.quorin lies among its own parts, so there the id plays no
    // role.
    EXPECT_EQ(TreePartsFolder(fs::path("arvores") / "ipe.arvore", r),
              fs::path("arvores") / "ipe_roxo");
    EXPECT_EQ(TreePartsFolder(fs::path("biblioteca") / "ipe" / "asset.quorin", r),
              fs::path("biblioteca") / "ipe");

    quorin::test::TempDir dir;
    const fs::path file = dir / "asset.quorin";
    ASSERT_TRUE(quorin::test::WriteFileBytes(
        file, "QUORIN_ASSET_1\ncategoria = arvores\nid = velho\ntoco = t.glb\nextra = 1\n"));
    r.name = "Ipê";
    r.trunk = "tronco.glb";
    EXPECT_FALSE(SaveTreeRecipe(file, TreeRecipe{}));  // invalid: nothing written
    ASSERT_TRUE(SaveTreeRecipe(file, r));
    Manifest m;
    ASSERT_TRUE(LoadManifest(file, m));
    // Stops the test before the indexing below can run past the end of a short list.
    ASSERT_GE(m.pairs.size(), 3u);
    EXPECT_EQ(m.pairs[0].first, "categoria");
    EXPECT_EQ(m.pairs[1].first, "id");
    EXPECT_EQ(m.pairs[1].second, "ipe_roxo");
    // "id" was overwritten in its place, and removing "toco" moved "extra" from position 3 to 2.
    // Keys new to the file must therefore come after the ones it already had.
    EXPECT_EQ(m.pairs[2].first, "extra");
    EXPECT_FALSE(m.Has("toco"));
    TreeRecipe back;
    ASSERT_TRUE(LoadTreeRecipe(file, back));
    EXPECT_EQ(back.name, "Ipê");
    EXPECT_FALSE(LoadTreeRecipe(dir / "nada.arvore", back));
}

}  // namespace
