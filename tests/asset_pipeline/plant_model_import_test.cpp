/*
 * Covers the import of plant meshes from loose files and archives into the terrain folder.
 * Candidates are chosen by name and by size, the kept ones are stored under a hash of their bytes,
 * and each stored file is read back for its triangle count and height. Unusable content mostly
 * gives a successful call with a note and no model, while the cases in HardFailures return false
 * with an error. The tests build their GLBs in memory and reuse one result set, so each call has
 * to replace what the last one left.
 */
#include "asset_pipeline/plant_model_import.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "asset_pipeline/glb_writer.h"
#include "tests/asset_pipeline/import_fixtures.h"
#include "tests/support/test_support.h"

namespace quorin::core {
namespace {

namespace fs = std::filesystem;

// A plant of `triangles` triangles standing from y = 0 to y = `height`; `tag`
// moves one vertex so models of equal size still differ in content.
std::string PlantGlb(int triangles, float height, float tag = 0.0f) {
    // The scene names node 0 and the node names mesh 0 by fixed number. This holds because one
    // node and one mesh are added; a second one placed before them would shift the numbers.
    Glb glb;
    glb.root.Set("scene", Json::Int(0));
    Json scene = Json::Object();
    scene.Set("nodes", Indices({0}));
    Json scenes = Json::Array();
    scenes.Add(std::move(scene));
    glb.root.Set("scenes", std::move(scenes));
    std::vector<float> positions;
    std::vector<std::uint32_t> indices;
    for (int t = 0; t < triangles; ++t) {
        const auto x = static_cast<float>(t);
        // Triangle t has the corners (t, 0, tag), (t + 1, 0, 0) and (t, height, 0), so the
        // triangles stand side by side along x and the height is the same for any number of them.
        for (float v : {x, 0.0f, tag, x + 1.0f, 0.0f, 0.0f, x, height, 0.0f})
            positions.push_back(v);
        // No vertex is shared: triangle 1 uses 3, 4 and 5.
        for (std::uint32_t k = 0; k < 3; ++k)
            indices.push_back(static_cast<std::uint32_t>(t) * 3 + k);
    }
    const int position = glb.Floats(positions, 3, true);
    Json accessor = Json::Object();
    // The view is sized in bytes, 4 for each 32-bit index.
    accessor.Set("bufferView", Json::Int(glb.View(indices.data(), indices.size() * 4)));
    // 5125 is glTF's code for unsigned 32-bit integers and must match the element type of the
    // index vector.
    accessor.Set("componentType", Json::Int(5125));
    accessor.Set("count", Json::Int(static_cast<std::int64_t>(indices.size())));
    accessor.Set("type", Json::Text("SCALAR"));
    glb.accessors.Add(std::move(accessor));
    Json attributes = Json::Object();
    attributes.Set("POSITION", Json::Int(position));
    Json primitive = Json::Object();
    primitive.Set("attributes", std::move(attributes));
    // The index accessor is added right after the one for the positions, so its number is one
    // higher. Another accessor added between the two would make this point at the wrong data.
    primitive.Set("indices", Json::Int(position + 1));
    Json primitives = Json::Array();
    primitives.Add(std::move(primitive));
    Json mesh = Json::Object();
    mesh.Set("primitives", std::move(primitives));
    glb.meshes.Add(std::move(mesh));
    Json node = Json::Object();
    node.Set("mesh", Json::Int(0));
    glb.nodes.Add(std::move(node));
    return glb.Build();
}

// FNV-1a 64 in decimal, worked out here and not taken from the importer, so that a change to the
// stored names fails the tests. Each byte is xored in before the multiplication, and reading it as
// unsigned keeps values above 127 from being sign-extended.
std::string PublishedHash(const std::string& bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char byte : bytes) {
        hash ^= byte;
        hash *= 0x100000001b3ull;
    }
    return std::to_string(hash);
}

// Each test gets a fresh temporary folder, but set and error carry over from call to call within a
// test.
class PlantModelTest : public ::testing::Test {
protected:
    test::TempDir temp;
    // Built from temp, so it must stay declared after it: members are initialised in declaration
    // order.
    fs::path folder = temp / "assets/terrain";
    PlantModelSet set;
    std::string error;

    fs::path Loose(const std::string& name, const std::string& bytes) {
        test::WriteFileBytes(temp / name, bytes);
        return temp / name;
    }
    fs::path Zip(const std::string& name, const std::vector<test::ZipItem>& items) {
        return Loose(name, test::BuildZip(items));
    }
    // Keeps the order of the result, so comparing the list checks the sorting as well as the
    // choice.
    std::vector<std::string> Sources() const {
        std::vector<std::string> names;
        for (const PlantModelImport& model : set.models) names.push_back(model.source);
        return names;
    }
    std::size_t FilesStored() const {
        // The folder does not exist before the first import, and iterating a missing one would
        // throw.
        if (!fs::exists(folder)) return 0;
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), {}));
    }
};

TEST_F(PlantModelTest, ChoosesMainModelsBeforeDetailLevelsBeforeShowcases) {
    const std::string pine = PlantGlb(2, 3.5f);
    // Only pine.glb is a main model, so found is 1 and the showcase loses in spite of its 5
    // triangles against 2. The differing tags give the small models different bytes.
    const fs::path zip = Zip("pine.zip", {{"p/pine_LOD1.glb", PlantGlb(1, 1.0f, 1), 0},
                                          {"p/pine_lod_2.glb", PlantGlb(1, 1.0f, 2), 0},
                                          {"p/pine_showcase.glb", PlantGlb(5, 1.0f, 3), 0},
                                          {"p/pine.glb", pine, 0}});
    ASSERT_TRUE(ImportPlantModels({zip}, folder, 0, set, error)) << error;
    EXPECT_EQ(set.found, 1);
    ASSERT_EQ(set.models.size(), 1u);
    const PlantModelImport& model = set.models[0];
    EXPECT_EQ(model.model, "planta_" + PublishedHash(pine) + ".glb");
    EXPECT_EQ(model.source, "pine.glb");
    EXPECT_EQ(model.triangles, 2);
    EXPECT_FLOAT_EQ(model.height, 3.5f);
    EXPECT_EQ(model.note, "");
    EXPECT_EQ(test::ReadFileBytes(folder / model.model), pine) << "copied unchanged";
    EXPECT_EQ(FilesStored(), 1u);

    ASSERT_TRUE(
        ImportPlantModels({Zip("lod.zip", {{"pine_LOD2.glb", PlantGlb(1, 1.0f, 1), 0},
                                           {"pine_LOD1.glb", PlantGlb(2, 1.0f, 2), 0},
                                           {"pine_lod0_demo.glb", PlantGlb(1, 1.0f, 3), 0}})},
                          folder, 0, set, error));
    // With no main model the detail levels are taken, LOD1 ahead of LOD2 although it was packed
    // after it. The demo stays out even with lod0 in its name.
    EXPECT_EQ(Sources(), (std::vector<std::string>{"pine_LOD1.glb", "pine_LOD2.glb"}));

    ASSERT_TRUE(ImportPlantModels({Zip("l0.zip", {{"pine_lod0.glb", PlantGlb(1, 0.0f), 0},
                                                  {"pine_lod_x_lod-3.glb", PlantGlb(1, 1.0f), 0}})},
                                  folder, 0, set, error));
    // lod0 ranks as a main model and pushes out the other file. A "lod" without a number does not
    // hide the "lod-3" that follows it.
    EXPECT_EQ(Sources(), (std::vector<std::string>{"pine_lod0.glb"}));
    EXPECT_EQ(set.models[0].height, 0.0f) << "a flat model has no height";
}

TEST_F(PlantModelTest, KeepsTheLargestUpToTheLimitInNameOrder) {
    std::vector<test::ZipItem> items;
    const char* names[] = {"e.glb", "b.glb", "d.glb", "a.glb", "c.glb"};
    const int sizes[] = {5, 1, 4, 2, 3};
    // The sizes are e 5, d 4, c 3, a 2 and b 1. A limit of 3 keeps e, d and c, which come back
    // sorted by name; the limit of 0 used in other tests sets no cap.
    for (int i = 0; i < 5; ++i) items.push_back({names[i], PlantGlb(sizes[i], 1.0f), 0});
    const fs::path zip = Zip("cinco.zip", items);
    ASSERT_TRUE(ImportPlantModels({zip}, folder, 3, set, error)) << error;
    EXPECT_EQ(set.found, 5);
    EXPECT_EQ(Sources(), (std::vector<std::string>{"c.glb", "d.glb", "e.glb"}));
    EXPECT_EQ(set.note, "Entraram as 3 maiores do pacote; não havia vaga para as outras 2.");
    EXPECT_EQ(FilesStored(), 3u) << "only the kept sources are written";

    PlantModelImport one;
    ASSERT_TRUE(ImportPlantModel({zip}, folder, one, error)) << error;
    // The single import takes the mesh with the most triangles.
    EXPECT_EQ(one.source, "e.glb");
    EXPECT_EQ(one.triangles, 5);
    EXPECT_EQ(one.note,
              "Escolhi e.glb entre 5 malhas do pacote; \"+ Criar planta\" cria uma para cada.");

    // Identical bytes give one record; the same content again is not rewritten.
    const std::string same = PlantGlb(2, 1.0f, 9);
    const fs::path twins = Zip("gemeos.zip", {{"x.glb", same, 0}, {"y.glb", same, 0}});
    ASSERT_TRUE(ImportPlantModels({twins}, folder, 0, set, error));
    // found counts both files although they share one record, and the merging is not reported as a
    // loss.
    EXPECT_EQ(set.found, 2);
    ASSERT_EQ(set.models.size(), 1u);
    EXPECT_EQ(set.note, "");
    const fs::path stored = folder / set.models[0].model;
    // Moving the time back an hour makes a rewrite visible even where the file system's clock is
    // coarse.
    const auto old = fs::last_write_time(stored) - std::chrono::hours(1);
    fs::last_write_time(stored, old);
    ASSERT_TRUE(ImportPlantModels({twins}, folder, 0, set, error));
    EXPECT_EQ(fs::last_write_time(stored), old);
}

TEST_F(PlantModelTest, NotesForWhatCouldNotBeUsed) {
    // Finding nothing usable is no failure: the call returns true and the reason is in the note.
    ASSERT_TRUE(ImportPlantModels({Zip("fbx.zip", {{"tree.fbx", "x", 0}})}, folder, 0, set, error));
    EXPECT_EQ(set.note, "A malha veio em formato que não é lido (tree.fbx); exporte em .glb.");
    EXPECT_TRUE(set.models.empty());
    ASSERT_TRUE(
        ImportPlantModels({Zip("nada.zip", {{"leia.txt", "x", 0}})}, folder, 0, set, error));
    EXPECT_EQ(set.note, "Nenhuma malha no pacote: procurei um arquivo .glb.");
    ASSERT_TRUE(ImportPlantModels({}, folder, 0, set, error));
    EXPECT_EQ(set.note, "Escolha o .glb da planta.");
    EXPECT_EQ(set.found, 0);

    ASSERT_TRUE(ImportPlantModels({Loose("tree.glb", PlantGlb(1, 1.0f)), Loose("tree.fbx", "x")},
                                  folder, 0, set, error));
    EXPECT_EQ(set.models.size(), 1u);
    EXPECT_EQ(set.note, "Só o .glb entrou; tree.fbx ficou de fora.");

    // An empty entry inside an archive only earns a note, whereas an empty loose file makes the
    // whole call fail, as HardFailures shows.
    ASSERT_TRUE(ImportPlantModels({Zip("vazio.zip", {{"oco.glb", "", 0}})}, folder, 0, set, error));
    EXPECT_EQ(set.note, "O arquivo oco.glb está vazio.");
    EXPECT_TRUE(set.models.empty());

    // Read back without a mesh, or not at all: the file this call wrote goes again.
    Glb empty;
    // Counted after tree.glb was stored, so the two failed read-backs below must bring the number
    // back to this.
    const std::size_t before = FilesStored();
    ASSERT_TRUE(ImportPlantModels({Loose("sem.glb", empty.Build())}, folder, 0, set, error));
    EXPECT_TRUE(set.models.empty());
    // The model reader refuses a GLB without triangle meshes itself.
    EXPECT_EQ(set.note.rfind("A malha de sem.glb não foi lida: ", 0), 0u) << set.note;
    // Opens with the four letters that start a GLB, but what follows does not form one.
    ASSERT_TRUE(ImportPlantModels({Loose("lixo.glb", "glTF mas não")}, folder, 0, set, error));
    // Only the start of the note is pinned; the reader's own reason follows it.
    EXPECT_EQ(set.note.rfind("A malha de lixo.glb não foi lida: ", 0), 0u) << set.note;
    EXPECT_EQ(FilesStored(), before);

    PlantModelImport one;
    ASSERT_TRUE(ImportPlantModel({temp / "lixo.glb"}, folder, one, error));
    // The call succeeded, so a caller must look at model, not just at the return value, to know
    // whether a plant came in.
    EXPECT_EQ(one.model, "");
    EXPECT_EQ(one.note.rfind("A malha de lixo.glb não foi lida: ", 0), 0u);
}

TEST_F(PlantModelTest, AFailedReadBackKeepsAFileThatWasAlreadyStored) {
    // A stored model that species use, unreadable at the moment of the read-back.
    const std::string plant = PlantGlb(1, 2.0f);
    // The name the import will derive from the plant's bytes, so it finds this file already in
    // place.
    const fs::path stored = folder / ("planta_" + PublishedHash(plant) + ".glb");
    test::WriteFileBytes(stored, "ocupado");
    ASSERT_TRUE(ImportPlantModels({Loose("p.glb", plant)}, folder, 0, set, error)) << error;
    EXPECT_TRUE(set.models.empty());
    EXPECT_EQ(set.note.rfind("A malha de p.glb não foi lida: ", 0), 0u) << set.note;
    // A rewrite would have put the plant's bytes here, and clearing up after the failed read-back
    // would have removed the file. That clearing applies only to a file the same call wrote.
    EXPECT_EQ(test::ReadFileBytes(stored), "ocupado");
}

TEST_F(PlantModelTest, HardFailures) {
    EXPECT_FALSE(ImportPlantModels({Loose("oco.glb", "")}, folder, 0, set, error));
    EXPECT_EQ(error, "oco.glb está vazio.");
    EXPECT_FALSE(ImportPlantModels({Loose("ruim.zip", "x")}, folder, 0, set, error));
    EXPECT_FALSE(error.empty());
    // A plain file in the place of a parent folder makes creating the target folder fail.
    test::WriteFileBytes(temp / "bloqueio", "x");
    EXPECT_FALSE(
        ImportPlantModels({Loose("a.glb", PlantGlb(1, 1.0f))}, temp / "bloqueio/t", 0, set, error));
    EXPECT_EQ(error, "Não foi possível criar a pasta assets/terrain.");
    PlantModelImport one;
    // a.glb was written by the call above, so the folder is again the reason for the failure.
    EXPECT_FALSE(ImportPlantModel({temp / "a.glb"}, temp / "bloqueio/t", one, error));
    EXPECT_EQ(one.model, "");
}

}  // namespace
}  // namespace quorin::core
