// The package manifest as written byte for byte, the caller's extra and kept
// entries, the payload test, and ids made from display names.
#include "asset_pipeline/asset_manifest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "asset_pipeline/asset_descriptor.h"
#include "asset_pipeline/tree_id.h"
#include "tests/support/test_support.h"

namespace quorin::core {
namespace {

// Facts of a plain object package; the manifest tests start from them and change a few fields.
// sourceHash begins with zeros, so the written file shows it padded to 16 lower-case hex digits.
PackageFacts ObjectFacts() {
    PackageFacts f;
    f.id = "cadeira";
    f.name = "Cadeira de praia";
    f.modelFile = "cadeira.qrnasset";
    f.size = 1.5f;
    f.collision = "convexo";
    f.pivot = "original";
    f.assetClass = "objeto";
    f.source = "cadeira.glb";
    f.sourceHash = 0x00ab00000000cd01ull;
    f.date = "2026-12-17";
    f.triangles = 1200;
    f.vertices = 900;
    f.hullVertices = 40;
    f.triangleBudget = 2000;
    f.textureBudget = 1024;
    return f;
}

TEST(AssetManifest, ObjectPackageFileIsWrittenByteForByte) {
    test::TempDir dir;
    PackageFacts f = ObjectFacts();
    // An extra key replaces the built value in place: tipo becomes arvore and stays the first key.
    // Mau is dropped because a capital makes it no valid key, and comportamento, new and valid, is
    // appended.
    f.extraKeys = {{"comportamento", "porta"}, {"Mau", "x"}, {"tipo", "arvore"}};
    // Kept keys rank lowest. nome is already written, so velho is ignored; the first autor wins
    // over the second; "a b" is dropped for its space. The quoted value goes through as it is,
    // without a second pair of quotes.
    f.keptKeys = {{"nome", "velho"}, {"autor", "\"Ana Luz\""}, {"autor", "outro"}, {"a b", "1"}};
    const auto path = dir / "asset.quorin";
    ASSERT_TRUE(SaveManifest(path, BuildPackageManifest(f)));
    // Compared as raw bytes, so CRLF line ends and key order count too.
    EXPECT_EQ(test::ReadFileBytes(path),
              "QUORIN_ASSET_1\r\n"
              "tipo = arvore\r\n"
              "id = cadeira\r\n"
              "nome = \"Cadeira de praia\"\r\n"
              "modelo = cadeira.qrnasset\r\n"
              "tamanho = 1.5\r\n"
              "colisao = convexo\r\n"
              "pivo = original\r\n"
              "classe = objeto\r\n"
              "fonte = cadeira.glb\r\n"
              "fonte_hash = 00ab00000000cd01\r\n"
              "compilado = 2026-12-17\r\n"
              "triangulos = 1200\r\n"
              "vertices = 900\r\n"
              "casco_vertices = 40\r\n"
              "orcamento_triangulos = 2000\r\n"
              "orcamento_textura = 1024\r\n"
              "comportamento = porta\r\n"
              "autor = \"Ana Luz\"\r\n");
    Manifest back;
    ASSERT_TRUE(LoadManifest(path, back));
    EXPECT_EQ(back.Text("autor", ""), "Ana Luz");
}

TEST(AssetManifest, CharacterAndImagePackagesCarryTheirOwnKeys) {
    PackageFacts character = ObjectFacts();
    character.character = true;
    // Emptied fields are not treated alike: no name falls back to the id, size 0 leaves tamanho
    // out, and no date still writes compilado, with an empty value.
    character.name.clear();
    character.size = 0.0f;
    character.pivot = "base";
    character.date.clear();
    const Manifest c = BuildPackageManifest(character);
    EXPECT_EQ(c.Text("nome", "?"), "cadeira");
    EXPECT_EQ(c.Text("personagem", ""), "1");
    EXPECT_FALSE(c.Has("tamanho"));
    EXPECT_FALSE(c.Has("pivo"));
    ASSERT_TRUE(c.Has("compilado"));
    // The fallback "?" would come back for a missing key, so an empty result means the key is
    // there without a value.
    EXPECT_EQ(c.Text("compilado", "?"), "");
    EXPECT_EQ(c.pairs[3].first, "modelo");
    EXPECT_EQ(c.pairs[4].first, "personagem");

    PackageFacts image = ObjectFacts();
    image.image = true;
    image.imageFile = "cadeira.jpg";
    image.assetClass = "objeto";
    const Manifest i = BuildPackageManifest(image);
    EXPECT_EQ(i.Text("tipo", ""), "textura");
    EXPECT_EQ(i.Text("classe", ""), "textura");
    EXPECT_EQ(i.Text("imagem", ""), "cadeira.jpg");
    EXPECT_EQ(i.Text("tamanho", ""), "1.5");
    for (const char* absent : {"modelo", "colisao", "pivo", "casco_vertices", "personagem"}) {
        EXPECT_FALSE(i.Has(absent)) << absent;
    }
    // The object manifest has 16 keys; modelo, colisao, pivo and casco_vertices go and imagem
    // comes in: 16 - 4 + 1 = 13.
    EXPECT_EQ(i.pairs.size(), 13u);
}

TEST(AssetManifest, UnknownCollisionWordsBecomeABox) {
    // Matching is exact, so Convexo with a capital is as unknown as an empty word.
    for (const char* word : {"composta", "Convexo", "", "caixa"}) {
        PackageFacts f = ObjectFacts();
        f.collision = word;
        EXPECT_EQ(BuildPackageManifest(f).Text("colisao", ""), "caixa") << word;
    }
    for (const char* word : {"circulo", "tronco", "malha", "convexo", "passagem"}) {
        PackageFacts f = ObjectFacts();
        f.collision = word;
        EXPECT_EQ(BuildPackageManifest(f).Text("colisao", ""), word);
    }
}

TEST(AssetManifest, CompiledPackageNeedsItsPayloadAsARegularFile) {
    test::TempDir dir;
    const auto manifestPath = dir / "asset.quorin";
    std::ofstream(dir / "pedra.qrnasset") << "x";
    std::ofstream(dir / ".qrnasset") << "x";
    std::ofstream(dir / "heroi.glb") << "x";
    std::filesystem::create_directory(dir / "pasta.qrnasset");
    struct Case {
        const char* personagem;
        const char* modelo;
        bool compiled;
    };
    // A null value leaves the key out, which differs from an empty one. ".qrnasset" exists on disk
    // but has no name before the suffix, pasta.qrnasset is a directory, and heroi.glb counts only
    // when personagem is 1, not talvez.
    const Case cases[] = {
        {nullptr, "pedra.qrnasset", true},  {nullptr, "\"pedra.qrnasset\"", true},
        {nullptr, ".qrnasset", false},      {nullptr, "heroi.glb", false},
        {"1", "heroi.glb", true},           {"1", "", false},
        {nullptr, "sumiu.qrnasset", false}, {nullptr, "pasta.qrnasset", false},
        {"talvez", "heroi.glb", false},     {nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        Manifest m;
        m.header = PackageManifestHeader;
        if (c.personagem != nullptr) m.pairs.emplace_back("personagem", c.personagem);
        if (c.modelo != nullptr) m.pairs.emplace_back("modelo", c.modelo);
        EXPECT_EQ(IsCompiledPackage(m, manifestPath), c.compiled)
            << (c.personagem ? c.personagem : "-") << " " << (c.modelo ? c.modelo : "-");
    }
}

TEST(TreeId, NamesBecomeValidIds) {
    // Runs of other characters become one underscore, with none at the ends, and accented letters
    // fold to plain ones. ø is dropped instead of folded, a name with nothing usable gives arvore,
    // and long names are cut at 40 characters: three groups of 11 with their underscore, plus 7.
    const std::pair<const char*, const char*> cases[] = {
        {"Cadeira de Praia", "cadeira_de_praia"},
        {"  Árvore -- Ipê!! ", "arvore_ipe"},
        {"Coração ÑÜÇ 42", "coracao_nuc_42"},
        {"!!!", "arvore"},
        {"", "arvore"},
        {"日本 casa", "casa"},
        {"øx", "x"},
        {"a\xC3", "aa"},
        {"abcdefghij abcdefghij abcdefghij abcdefgh ij",
         "abcdefghij_abcdefghij_abcdefghij_abcdefg"},
        {"abcdefghij abcdefghij abcdefghij abcdefg hij",
         "abcdefghij_abcdefghij_abcdefghij_abcdefg"},
    };
    for (const auto& [name, id] : cases) {
        const std::string made = TreeIdFromName(name);
        EXPECT_EQ(made, id) << name;
        EXPECT_TRUE(ValidAssetId(made)) << name;
    }
}

}  // namespace
}  // namespace quorin::core
