/*
 * Checks how a package folder, made of a manifest and a compiled model bundle, becomes a collision
 * asset, and how a library of such folders becomes a catalogue. The helpers write real files below
 * a temporary folder, the loader or the catalogue reads them back, and the tests compare error
 * codes, exact Portuguese messages, bounds and triangles. Catalogue tests load the same object
 * several times, so their later expectations depend on the earlier loads and on the files written
 * in between.
 */
#include "core/runtime/collision_assets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/foundation/asset_bundle.h"
#include "core/foundation/asset_bundle_storage.h"
#include "core/runtime/collision_catalog.h"
#include "tests/support/test_support.h"

namespace quorin::core {
namespace {

namespace fs = std::filesystem;
using quorin::test::WriteFileBytes;

// Gives the path as UTF-8 whatever the platform's narrow encoding is. u8string yields char8_t,
// which does not convert to std::string, hence the copy by iterators.
std::string Text(const fs::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

// A 2 x 1 x 1 block from the origin, as a compiled bundle.
void SaveBlock(const fs::path& path) {
    AssetBundle bundle;
    BundleMesh mesh;
    // Only two triangles sharing the edge 0-2, not a closed block. The corners (0,0,0), (2,0,0),
    // (2,1,0) and (0,1,1) are enough to span the 2 x 1 x 1 bounds that the tests rely on.
    mesh.positions = {0, 0, 0, 2, 0, 0, 2, 1, 0, 0, 1, 1};
    mesh.indices = {0, 1, 2, 0, 2, 3};
    bundle.meshes.push_back(mesh);
    std::string problem;
    // A fatal assertion leaves only this helper; the calling test runs on and fails again at its
    // own checks.
    ASSERT_TRUE(SaveAssetBundle(path, bundle, problem)) << problem;
}

// Writes the header line and then the body as the manifest. Callers pass folders they have not
// made, so they depend on the write creating them.
void WritePackage(const fs::path& folder, const std::string& body,
                  const std::string& header = "QUORIN_ASSET_1") {
    ASSERT_TRUE(WriteFileBytes(folder / "asset.quorin", header + "\n" + body));
}

// GoogleTest builds a new fixture for each test, so each one has its own root_ and folder names
// may repeat between tests.
class CollisionAssets : public testing::Test {
protected:
    quorin::test::TempDir root_;
};

// The old word TESKA is accepted where QUORIN is expected, but only in the same letter case and
// with the rest of the text equal. A different version number or another expected word still
// fails.
TEST(SameFileHeaderTest, LegacyWordOnly) {
    const struct {
        const char* actual;
        const char* expected;
        bool same;
    } cases[] = {
        {"QUORIN_ASSET_1", "QUORIN_ASSET_1", true},
        {"TESKA_ASSET_1", "QUORIN_ASSET_1", true},
        {"teska_asset_1", "QUORIN_ASSET_1", false},
        {"quorin_x", "quorin_x", true},
        {"teska_x", "quorin_x", true},
        {"", "", true},
        {"X", "", false},
        {"TESKA", "OUTRO", false},
        {"QUORIN_ASSET_2", "QUORIN_ASSET_1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SameFileHeader(c.actual, c.expected), c.same) << c.actual << " " << c.expected;
}

TEST_F(CollisionAssets, RefusalsCarryCodePathAndExactMessage) {
    struct Case {
        const char* folder;
        std::string header;
        std::string body;
        int code;
        std::string message;  // the path text and id are filled in below
    };
    // Several rows turn on what the manifest leaves out. Row c has no type, which is reported as
    // "". "Pedra X" has no id, so the folder name is used and fails on its capital and space. Row
    // d names no model, and the message shows modelo.glb in its place. In row e the whole file
    // name is ".qrnasset", which std::filesystem treats as a name without an extension.
    const std::vector<Case> cases = {
        {"a", "quorin_asset_1", "tipo = objeto\n", 5, "Manifesto inválido: @"},
        {"b", "QUORIN_ASSET_1", "tipo = arvore\n", 6,
         "Só pacotes de objeto têm colisão de CPU; @ é do tipo \"arvore\"."},
        {"c", "QUORIN_ASSET_1", "id = c\n", 6,
         "Só pacotes de objeto têm colisão de CPU; @ é do tipo \"\"."},
        {"Pedra X", "QUORIN_ASSET_1", "tipo = objeto\n", 5,
         "Id inválido em @: use só a-z, 0-9 e _."},
        {"d", "QUORIN_ASSET_1", "tipo = objeto\n", 6,
         "O asset d aponta modelo.glb, que só o cliente lê; o servidor lê o pacote compilado "
         "(.qrnasset). Recompile o asset no editor de assets."},
        {"e", "QUORIN_ASSET_1", "tipo = objeto\nmodelo = .qrnasset\n", 6,
         "O asset e aponta .qrnasset, que só o cliente lê; o servidor lê o pacote compilado "
         "(.qrnasset). Recompile o asset no editor de assets."},
        {"f", "QUORIN_ASSET_1", "tipo = objeto\nmodelo = ../g/m.qrnasset\n", 5,
         "O asset compilado de f não carregou: o caminho de \"modelo\" precisa ficar dentro da "
         "pasta do pacote"},
        {"i", "QUORIN_ASSET_1", "tipo = objeto\nmodelo = m\xff.qrnasset\n", 5,
         "O asset compilado de i não carregou: o caminho de \"modelo\" não é texto UTF-8 "
         "válido"},
    };
    for (const Case& c : cases) {
        const fs::path folder = root_ / c.folder;
        WritePackage(folder, c.body, c.header);
        const fs::path manifest = folder / "asset.quorin";
        const CollisionAssetResult r = LoadCollisionAsset(manifest, {});
        std::string message = c.message;
        // Only the messages that quote the manifest path hold an '@'; the others are compared as
        // they stand.
        if (const auto at = message.find('@'); at != std::string::npos)
            message.replace(at, 1, Text(manifest));
        EXPECT_FALSE(r.asset.has_value()) << c.folder;
        EXPECT_EQ(r.error.code, c.code) << c.folder;
        EXPECT_EQ(r.error.subject, Text(manifest));
        EXPECT_EQ(r.error.message, message);
    }
}

TEST_F(CollisionAssets, MissingBundleNamesTheLoadError) {
    const fs::path folder = root_ / "h";
    WritePackage(folder, "tipo = objeto\nmodelo = falta.qrnasset\n");
    const CollisionAssetResult r = LoadCollisionAsset(folder / "asset.quorin", {});
    ASSERT_FALSE(r.asset);
    EXPECT_EQ(r.error.code, 5);
    // rfind with position 0 tests only the start of the string. The loader's own reason follows
    // this prefix and is not pinned; the next check only asks that there is one.
    EXPECT_EQ(r.error.message.rfind("O asset compilado de h não carregou: ", 0), 0u)
        << r.error.message;
    EXPECT_GT(r.error.message.size(), std::string("O asset compilado de h não carregou: ").size());
}

TEST_F(CollisionAssets, LoadsLegacyHeaderCapitalExtensionAndNotes) {
    const fs::path folder = root_ / "bloco";
    // The capital extension must count as a compiled bundle, unlike the other model names refused
    // with code 6.
    SaveBlock(folder / "MODELO.QRNASSET");
    WritePackage(folder,
                 "tipo = objeto\nmodelo = MODELO.QRNASSET\ntamanho = -3\ncolisao = malha\n"
                 "comportamento = porta\ncolisao_malha = sem.qrnasset\n",
                 "TESKA_ASSET_1");
    CollisionAssetResult r = LoadCollisionAsset(folder / "asset.quorin", {});
    ASSERT_TRUE(r.asset) << r.error.message;
    // Neither the missing composite mesh nor the unknown behaviour is an error: the asset loads
    // with code 0 and both end up in its warning.
    EXPECT_EQ(r.error.code, 0);
    EXPECT_TRUE(r.error.message.empty());
    const CollisionAsset& a = *r.asset;
    EXPECT_EQ(a.descriptor.id, "bloco");
    EXPECT_EQ(a.descriptor.name, "bloco");
    // The manifest asks for -3; a negative size reads as 0.
    EXPECT_EQ(a.descriptor.size, 0.0f);
    EXPECT_EQ(a.size, 0.0f);
    EXPECT_EQ(a.descriptor.collision, kCollisionMesh);
    EXPECT_EQ(a.descriptor.behaviour, "");
    EXPECT_EQ(a.descriptor.sourceLabel, Text(folder / "asset.quorin"));
    // The header is kept as it was written, not changed to the current word.
    EXPECT_EQ(a.descriptor.manifest.header, "TESKA_ASSET_1");
    EXPECT_EQ(a.descriptor.category, "");
    // Size 0 keeps the model's scale; the base centre moves to the origin.
    EXPECT_FLOAT_EQ(a.bounds.min.x, -1.0f);
    // The model spans 0 to 2 in x, so its centre 1 is subtracted and the result runs from -1 to 1.
    // In y the base is already at 0 and nothing moves.
    EXPECT_FLOAT_EQ(a.bounds.max.x, 1.0f);
    EXPECT_FLOAT_EQ(a.bounds.min.y, 0.0f);
    EXPECT_FLOAT_EQ(a.bounds.max.y, 1.0f);
    EXPECT_EQ(a.source.indices.size(), 6u);
    // The composite note, then the behaviour note.
    const auto semi = a.warning.find("; bloco: comportamento desconhecido \"porta\"");
    EXPECT_EQ(a.warning.rfind("a colisao composta nao carregou (", 0), 0u) << a.warning;
    EXPECT_NE(semi, std::string::npos) << a.warning;
    // The mesh kind places the model's own two triangles.
    const std::vector<physics::Triangle> tris = a.Collider();
    ASSERT_EQ(tris.size(), 2u);
    // The first triangle uses corners 0, 1 and 2: x = 0 lands at -1 and x = 2 at 1, so the
    // collider is placed like the bounds.
    EXPECT_FLOAT_EQ(tris[0].a.x, -1.0f);
    EXPECT_FLOAT_EQ(tris[0].b.x, 1.0f);
}

TEST_F(CollisionAssets, CatalogueSkipsRefusesDuplicatesAndKeepsOrder) {
    const fs::path lib = root_ / "biblioteca";
    SaveBlock(lib / "a_pedra" / "m.qrnasset");
    WritePackage(lib / "a_pedra", "tipo = objeto\nid = pedra\nmodelo = m.qrnasset\n");
    SaveBlock(lib / "b_pedra" / "m.qrnasset");
    WritePackage(lib / "b_pedra", "tipo = objeto\nid = pedra\nmodelo = m.qrnasset\n");
    WritePackage(lib / "c_som", "tipo = som\n");
    SaveBlock(lib / "d_oculto" / "m.qrnasset");
    WritePackage(lib / "d_oculto", "tipo = objeto\npublicar = nao\nmodelo = m.qrnasset\n");
    SaveBlock(lib / "e_acento" / "m.qrnasset");
    WritePackage(lib / "e_acento", "tipo = objeto\npublicar = não\nmodelo = m.qrnasset\n");
    SaveBlock(lib / "f_editor" / "m.qrnasset");
    WritePackage(lib / "f_editor", "tipo = som\n");

    CollisionCatalog catalog;
    std::vector<AssetBehaviour> none;
    // A missing rules file is no problem.
    catalog.Load(lib, none, {});
    EXPECT_EQ(catalog.revision, 1u);
    // Of the six packages, b_pedra repeats an id, and c_som and f_editor are not objects: three
    // problems. Only d_oculto is skipped, since "nao" hides a package while the accented "não"
    // does not. That leaves a_pedra and e_acento, in folder order.
    ASSERT_EQ(catalog.problems.size(), 3u);
    EXPECT_EQ(catalog.problems[0].message, "O id pedra já está no catálogo; " +
                                               Text(lib / "b_pedra" / "asset.quorin") +
                                               " ficou de fora.");
    EXPECT_EQ(catalog.problems[0].code, 5);
    EXPECT_EQ(catalog.problems[1].code, 6);
    EXPECT_EQ(catalog.problems[1].subject, Text(lib / "c_som" / "asset.quorin"));
    EXPECT_EQ(catalog.skipped, 1u);
    ASSERT_EQ(catalog.assets.size(), 2u);
    EXPECT_EQ(catalog.assets[0].descriptor.manifestPath, lib / "a_pedra" / "asset.quorin");
    // The index gives the position in assets, and shapes follows the same order, so one number
    // serves for both.
    EXPECT_EQ(catalog.index.at("e_acento"), 1u);
    EXPECT_EQ(catalog.shapes[1].id, "e_acento");
    ASSERT_NE(catalog.Find("pedra"), nullptr);
    EXPECT_FLOAT_EQ(catalog.Find("pedra")->bounds.max.x, 1.0f);
    // The addresses are compared: the descriptor must be the one inside the stored asset and not a
    // copy.
    EXPECT_EQ(catalog.Descriptor("pedra"), &catalog.Asset("pedra")->descriptor);
    EXPECT_EQ(catalog.Find("nada"), nullptr);
    EXPECT_EQ(catalog.Asset("nada"), nullptr);
    EXPECT_EQ(catalog.Descriptor("nada"), nullptr);

    // Rules leave packages out before anything is read of them.
    ASSERT_TRUE(WriteFileBytes(lib / "biblioteca.settings",
                               "QUORIN_BIBLIOTECA_1\nignorar c_som\nso_editor f_editor\n"));
    // The rules path is still empty, yet the file just written in the library folder applies.
    // c_som and f_editor move from problems to skipped, making three with d_oculto, and only the
    // duplicate id remains a problem.
    catalog.Load(lib, none, {});
    EXPECT_EQ(catalog.revision, 2u);
    EXPECT_EQ(catalog.skipped, 3u);
    EXPECT_EQ(catalog.problems.size(), 1u);

    // A rules file that does not read: one problem, then no rule applies.
    const fs::path bad = root_ / "ruins.settings";
    ASSERT_TRUE(WriteFileBytes(bad, "OUTRA_COISA\n"));
    // A path given here takes the place of the library's own rules file. As it cannot be read, the
    // counts return to those of the first load, with the rules problem added in front: 1 + 3 = 4.
    catalog.Load(lib, none, bad);
    ASSERT_EQ(catalog.problems.size(), 4u);
    EXPECT_EQ(catalog.problems[0].subject, Text(bad));
    const std::string tail = "; as regras da biblioteca ficaram de fora";
    // Guards the subtraction below, which would wrap around for a shorter message and make substr
    // throw. It also requires some reason before the tail.
    ASSERT_GT(catalog.problems[0].message.size(), tail.size());
    EXPECT_EQ(catalog.problems[0].message.substr(catalog.problems[0].message.size() - tail.size()),
              tail);
    EXPECT_EQ(catalog.skipped, 1u);
}

TEST_F(CollisionAssets, SinglePackageFolderEmptyFolderAndUnitBox) {
    const fs::path one = root_ / "so";
    SaveBlock(one / "m.qrnasset");
    WritePackage(one, "tipo = objeto\nmodelo = m.qrnasset\ncolisao = passagem\n");
    SaveBlock(one / "dentro" / "m.qrnasset");
    WritePackage(one / "dentro", "tipo = objeto\nmodelo = m.qrnasset\n");
    CollisionCatalog catalog;
    catalog.Load(one, {}, {});
    // The folder holds a manifest itself, so it is the one package and the package nested in
    // "dentro" is not loaded.
    ASSERT_EQ(catalog.assets.size(), 1u);
    EXPECT_EQ(catalog.assets[0].descriptor.id, "so");
    // With "passagem" the model still loads, but nothing of it collides.
    EXPECT_TRUE(catalog.BuildCollider(*catalog.Find("so")).empty());

    // This folder is never created. Loading it still clears the earlier assets and counts as a
    // revision.
    catalog.Load(root_ / "vazia", {}, {});
    EXPECT_TRUE(catalog.assets.empty());
    EXPECT_EQ(catalog.revision, 2u);

    AssetShape unknown;
    unknown.id = "so";  // no longer in the catalogue
    const std::vector<physics::Triangle> box = catalog.BuildCollider(unknown);
    // Two triangles for each of the six faces: an id the catalogue does not know gets a box
    // instead of an empty collider.
    ASSERT_EQ(box.size(), 12u);
    // The limits start inverted, so the first corner replaces them all.
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    for (const physics::Triangle& t : box) {
        for (const physics::Vec3& v : {t.a, t.b, t.c}) {
            const float c[3] = {v.x, v.y, v.z};
            for (int k = 0; k < 3; ++k)
                lo[k] = std::min(lo[k], c[k]), hi[k] = std::max(hi[k], c[k]);
        }
    }
    // The box is one unit wide, centred in x and z and standing on y = 0, the same placing of the
    // base centre as for loaded models.
    EXPECT_EQ(lo[0], -0.5f);
    EXPECT_EQ(hi[0], 0.5f);
    EXPECT_EQ(lo[1], 0.0f);
    EXPECT_EQ(hi[1], 1.0f);
    EXPECT_EQ(lo[2], -0.5f);
    EXPECT_EQ(hi[2], 0.5f);
}

}  // namespace
}  // namespace quorin::core
