// Compiling sources into library packages: the folder and its manifest, id
// choice, replacement with its swap, failures that leave the previous package
// as it was, image packages, and compiles of one id running at once.
#include "asset_pipeline/compile_asset.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "asset_pipeline/asset_descriptor.h"
#include "asset_pipeline/glb_writer.h"
#include "asset_pipeline/import_model.h"
#include "core/foundation/asset_bundle_storage.h"
#include "core/foundation/durable_write.h"
#include "core/foundation/fnv.h"
#include "core/platform/local_date.h"
#include "core/rhi/image.h"
#include "core/rhi/image_draw.h"
#include "tests/support/test_support.h"

namespace quorin::core {
namespace {

namespace fs = std::filesystem;

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before a test reads it. Binary mode keeps the line ends as given.
void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A failed ASSERT_TRUE returns from this helper and not from the test that called it, which is
// also why the helper has to return void.
void WriteImage(const fs::path& path, int w, int h) {
    Image image = SolidImage(w, h, Color{90, 140, 30, 255});
    ASSERT_TRUE(SaveImageFile(image, path.string().c_str()));
    FreeImage(image);
}

// Every file below the folder with its bytes.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    // Keys are paths relative to the folder, with forward slashes, so snapshots of two different
    // roots can be compared directly. The map sorts them, which gives the tests a fixed order of
    // names; empty folders leave no entry.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files[fs::relative(entry.path(), folder).generic_string()] =
                test::ReadFileBytes(entry.path());
        }
    }
    return files;
}

// The buffer takes 16 digits and the terminator. Leading zeros are kept, so 255 becomes
// 00000000000000ff.
std::string Hex16(std::uint64_t v) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
    return text;
}

// A one-triangle GLB with one animation: on a skinned joint, or (without a
// skin) on the mesh's own node.
void WriteAnimatedGlb(const fs::path& path, bool skinned) {
    // Node 0 is the mesh in both forms, and the joint is node 1 if there is a skin. The children,
    // joints and target numbers below rely on this order of adding nodes.
    Glb glb;
    glb.root.Set("scene", Json::Int(0));
    Json scene = Json::Object();
    scene.Set("nodes", Indices({0}));
    Json scenes = Json::Array();
    scenes.Add(std::move(scene));
    glb.root.Set("scenes", std::move(scenes));
    Json attributes = Json::Object();
    // The primitive has no indices, so its three vertices are read in order as the one triangle.
    attributes.Set("POSITION", Json::Int(glb.Floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, 3, true)));
    attributes.Set("NORMAL", Json::Int(glb.Floats({0, 0, 1, 0, 0, 1, 0, 0, 1}, 3, false)));
    if (skinned) {
        // Four joint slots for each of three vertices make the 12 zeros: everything hangs on joint
        // 0, the skin's single joint, and the weights below put 1 on the first slot.
        attributes.Set("JOINTS_0", Json::Int(glb.Joints(std::vector<std::uint16_t>(12, 0))));
        attributes.Set("WEIGHTS_0",
                       Json::Int(glb.Floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, 4, false)));
    }
    Json primitive = Json::Object();
    primitive.Set("attributes", std::move(attributes));
    Json primitives = Json::Array();
    primitives.Add(std::move(primitive));
    Json mesh = Json::Object();
    mesh.Set("primitives", std::move(primitives));
    glb.meshes.Add(std::move(mesh));
    Json body = Json::Object();
    body.Set("name", Json::Text("corpo"));
    body.Set("mesh", Json::Int(0));
    if (skinned) {
        body.Set("skin", Json::Int(0));
        body.Set("children", Indices({1}));
    }
    glb.nodes.Add(std::move(body));
    if (skinned) {
        Json bone = Json::Object();
        bone.Set("name", Json::Text("osso"));
        glb.nodes.Add(std::move(bone));
        Json skin = Json::Object();
        // The bone has no translation of its own, so its bind pose is the identity and so is the
        // inverse.
        skin.Set(
            "inverseBindMatrices",
            Json::Int(glb.Floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 16, false)));
        skin.Set("joints", Indices({1}));
        glb.skins.Add(std::move(skin));
    }
    Json sampler = Json::Object();
    // Two keys one thirtieth of a second apart, between which the node moves from the origin to y
    // = 1.
    sampler.Set("input", Json::Int(glb.Floats({0.0f, 1.0f / 30.0f}, 1, true)));
    sampler.Set("interpolation", Json::Text("LINEAR"));
    sampler.Set("output", Json::Int(glb.Floats({0, 0, 0, 0, 1, 0}, 3, false)));
    Json samplers = Json::Array();
    samplers.Add(std::move(sampler));
    Json target = Json::Object();
    // The moving node is the joint if there is a skin and the mesh's own node if there is none.
    // This is the difference between the two kinds of character the compile has to tell apart.
    target.Set("node", Json::Int(skinned ? 1 : 0));
    target.Set("path", Json::Text("translation"));
    Json channel = Json::Object();
    channel.Set("sampler", Json::Int(0));
    channel.Set("target", std::move(target));
    Json channels = Json::Array();
    channels.Add(std::move(channel));
    Json animation = Json::Object();
    animation.Set("name", Json::Text("sobe"));
    animation.Set("channels", std::move(channels));
    animation.Set("samplers", std::move(samplers));
    glb.animations.Add(std::move(animation));
    std::string error;
    ASSERT_TRUE(glb.Save(path, error)) << error;
}

// Gives each test a temporary folder with a textured tetrahedron to compile. The library folder is
// named but not created, so tests can check that a refused request leaves none behind and that a
// good one makes it.
class CompileAssetTest : public ::testing::Test {
protected:
    // Members are initialised in the order they are declared, so dir has to stay above the two
    // paths built from it.
    test::TempDir dir;
    fs::path sources = dir / "fontes";
    fs::path library = dir / "biblioteca";
    fs::path obj;

    void SetUp() override {
        fs::create_directories(sources);
        obj = sources / "tetra.obj";
        // Four positions, three texture coordinates and four faces whose corners are
        // position/texture pairs. The OBJ names its material file and that file names the picture,
        // so one source path leads to all three files.
        WriteText(obj,
                  "mtllib tetra.mtl\n"
                  "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\n"
                  "vt 0 0\nvt 1 0\nvt 0 1\n"
                  "usemtl pele\n"
                  "f 1/1 3/3 2/2\nf 1/1 2/2 4/3\nf 1/1 4/2 3/3\nf 2/1 3/2 4/3\n");
        WriteText(sources / "tetra.mtl", "newmtl pele\nKd 1 1 1\nmap_Kd pele.png\n");
        WriteImage(sources / "pele.png", 4, 4);
    }

    // The id is left unset, so it is made from the name: "Tetra Grande" becomes tetra_grande.
    // Tests that need a certain id set it afterwards.
    CompileRequest Request(const std::string& name) const {
        CompileRequest r;
        r.sources = {obj};
        r.name = name;
        r.libraryFolder = library;
        return r;
    }
};

TEST_F(CompileAssetTest, RefusesAnEmptyRequestAndTouchesNothing) {
    CompileResult result;
    std::vector<std::string> labels;
    auto progress = [&labels](const std::string& label, float) { labels.push_back(label); };
    std::string error;
    CompileRequest r = Request("x");
    // A missing library folder and an empty source list are each refused with their own message
    // before the first progress step.
    r.libraryFolder.clear();
    EXPECT_FALSE(CompileAsset(r, result, error, progress));
    EXPECT_EQ(error, "Escolha a pasta da biblioteca onde o asset vai ficar.");
    r = Request("x");
    r.sources.clear();
    EXPECT_FALSE(CompileAsset(r, result, error, progress));
    EXPECT_EQ(error, "Nenhum arquivo foi escolhido para compilar.");
    r = Request("x");
    // This request is complete but its file does not exist, so the failure comes from the import
    // itself.
    r.sources = {sources / "sumiu.obj"};
    EXPECT_FALSE(CompileAsset(r, result, error, progress));
    EXPECT_FALSE(error.empty());
    // Three compiles give just one label: the first two stop before any step is announced, and the
    // third stops during the import.
    EXPECT_EQ(labels, (std::vector<std::string>{"Importando"}));
    EXPECT_TRUE(result.id.empty());
    EXPECT_FALSE(fs::exists(library));
}

TEST_F(CompileAssetTest, NewPackageHoldsBundleManifestAndSources) {
    CompileRequest r = Request("Tetra Grande");
    // Extra keys end up in the manifest after the compiler's own keys, as the full text compared
    // below shows.
    r.extraKeys = {{"comportamento", "porta"}};
    CompileResult result;
    std::vector<std::pair<std::string, float>> steps;
    // The text set beforehand has to survive, since a successful compile leaves the error string
    // as it was.
    std::string error = "antes";
    ASSERT_TRUE(CompileAsset(r, result, error, [&steps](const std::string& l, float f) {
        steps.emplace_back(l, f);
    })) << error;
    EXPECT_EQ(error, "antes");
    // Labels, fractions and their order are compared exactly, so a new or renamed step has to be
    // entered here too.
    EXPECT_EQ(
        steps,
        (std::vector<std::pair<std::string, float>>{
            {"Importando", 0.1f}, {"Processando", 0.4f}, {"Gravando", 0.8f}, {"Pronto", 1.0f}}));
    EXPECT_EQ(result.id, "tetra_grande");
    const fs::path folder = library / "tetra_grande";
    EXPECT_EQ(result.manifestPath, folder / "asset.quorin");
    EXPECT_EQ(result.modelPath, folder / "tetra_grande.qrnasset");
    ASSERT_EQ(result.textureFiles.size(), 1u);
    EXPECT_EQ(result.textureFiles[0].filename(), "pele.png");

    AssetBundle bundle;
    ASSERT_TRUE(LoadAssetBundle(result.modelPath, bundle, error)) << error;
    EXPECT_EQ(bundle.Triangles(), 4);
    // Corners such as 4/3 and 4/2 share a position but not a texture coordinate, so there can be
    // more vertices than the four positions. The count is compared with the report for that reason
    // and not with a fixed number.
    EXPECT_EQ(bundle.Vertices(), result.report.vertices);
    // The hull is a flat list of floats: 4 corners times 3 coordinates. The manifest below gives
    // the same hull as casco_vertices = 4.
    EXPECT_EQ(bundle.hull.size(), 12u);
    EXPECT_EQ(bundle.textures.size(), 1u);
    EXPECT_EQ(bundle.source, "tetra.obj");

    const std::string objBytes = test::ReadFileBytes(obj);
    // The hash covers the bytes of the OBJ alone, without its material or texture, and the
    // manifest writes it as 16 hex digits.
    const std::uint64_t hash = Fnv1a64(objBytes.data(), objBytes.size(), FnvSeed);
    // The whole manifest is compared as bytes, which fixes the order of the keys, the CRLF line
    // ends and the quotes around the name. The parts that vary, which are the hash, date and
    // vertex count, are worked out here in the same way.
    EXPECT_EQ(test::ReadFileBytes(result.manifestPath),
              "QUORIN_ASSET_1\r\n"
              "tipo = objeto\r\n"
              "id = tetra_grande\r\n"
              "nome = \"Tetra Grande\"\r\n"
              "modelo = tetra_grande.qrnasset\r\n"
              "colisao = caixa\r\n"
              "classe = objeto\r\n"
              "fonte = tetra.obj\r\n"
              "fonte_hash = " +
                  Hex16(hash) +
                  "\r\n"
                  "compilado = " +
                  platform::LocalDateText() +
                  "\r\n"
                  "triangulos = 4\r\n"
                  "vertices = " +
                  std::to_string(result.report.vertices) +
                  "\r\n"
                  "casco_vertices = 4\r\n"
                  "orcamento_triangulos = 0\r\n"
                  "orcamento_textura = 0\r\n"
                  "comportamento = porta\r\n");
    Manifest manifest;
    ASSERT_TRUE(LoadManifest(result.manifestPath, manifest));
    EXPECT_TRUE(IsCompiledPackage(manifest, result.manifestPath));

    // The texture beside the model is kept once although the sources list it too.
    EXPECT_EQ(test::ReadFileBytes(folder / "fonte" / "tetra.obj"), objBytes);
    EXPECT_TRUE(fs::exists(folder / "fonte" / "pele.png"));
    r.sources.push_back(sources / "pele.png");
    // The name is the same and replace is not set, so the second compile takes the next free id
    // and leaves the first package alone. Without kept sources there is no "fonte" folder at all.
    r.keepSources = false;
    ASSERT_TRUE(CompileAsset(r, result, error)) << error;
    EXPECT_EQ(result.id, "tetra_grande_2");
    EXPECT_FALSE(fs::exists(library / "tetra_grande_2" / "fonte"));
}

// A caller that already read the sources hands the model on: the package is
// the one a compile that reads them itself writes, file for file and byte
// for byte, with the same result and steps, and the model stays whole.
TEST_F(CompileAssetTest, AModelReadBeforeCompilesIntoTheSamePackage) {
    WriteAnimatedGlb(sources / "heroi.glb", true);
    WriteAnimatedGlb(sources / "anda.glb", false);
    WriteImage(sources / "chao.png", 8, 4);
    const fs::path fbx = fs::path(QUORIN_TEST_DATA_DIR) / "fbx_character" / "personagem.fbx";
    // Each case takes another way through the compile: a model that finds its texture, the same
    // model with its side files listed, a plain image, a skinned and an unskinned animated GLB,
    // and an FBX character.
    struct Case {
        const char* name;
        std::vector<fs::path> files;
    } cases[] = {
        {"obj com textura", {obj}},
        {"obj com as fontes ao lado", {obj, sources / "pele.png", sources / "tetra.mtl"}},
        {"imagem", {sources / "chao.png"}},
        {"glb com esqueleto", {sources / "heroi.glb"}},
        {"glb animado sem pele", {sources / "anda.glb"}},
        {"fbx personagem", {fbx}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompileRequest r = Request("Peca");
        r.sources = c.files;
        // Each case gets its own id, peca1 to peca6, so they can share the two libraries without
        // one taking a numbered suffix because of another.
        r.id = "peca" + std::to_string(++n);
        // Returns a progress callback that appends to the given vector. It holds a reference to
        // the caller's vector, which therefore has to outlive the compile.
        auto Steps = [](std::vector<std::string>& into) {
            return [&into](const std::string& label, float) { into.push_back(label); };
        };

        // The two ways write to separate libraries under the same id. In a shared one the second
        // would get another id, and its file names and manifest would differ.
        r.libraryFolder = dir / "lido_na_compilacao";
        CompileResult read;
        std::vector<std::string> readSteps;
        std::string error;
        ASSERT_TRUE(CompileAsset(r, read, error, Steps(readSteps))) << error;

        ImportedModel model;
        ASSERT_TRUE(ImportModel(c.files, model, error)) << error;
        // Counted before the compile so that the checks at the end can show that the caller's
        // model kept its meshes and textures.
        const std::size_t meshes = model.meshes.size(), textures = model.textures.size();
        r.libraryFolder = dir / "lido_antes";
        CompileResult handed;
        std::vector<std::string> handedSteps;
        ASSERT_TRUE(CompileImported(r, model, handed, error, Steps(handedSteps))) << error;

        EXPECT_EQ(handed.id, read.id);
        EXPECT_EQ(Snapshot(dir / "lido_antes" / handed.id),
                  Snapshot(dir / "lido_na_compilacao" / read.id));
        // The library folders differ, so these two paths are compared by file name only.
        EXPECT_EQ(handed.manifestPath.filename(), read.manifestPath.filename());
        EXPECT_EQ(handed.modelPath.filename(), read.modelPath.filename());
        EXPECT_EQ(handed.notes, read.notes);
        // Compared as whole paths, so these may not contain the library folder, which differs
        // between the two compiles.
        EXPECT_EQ(handed.textureFiles, read.textureFiles);
        EXPECT_EQ(handed.report.triangles, read.report.triangles);
        EXPECT_EQ(handed.report.vertices, read.report.vertices);
        EXPECT_EQ(handed.report.notes, read.report.notes);
        EXPECT_EQ(handedSteps, readSteps);
        EXPECT_EQ(model.meshes.size(), meshes);
        EXPECT_EQ(model.textures.size(), textures);
        for (const ImportedTexture& texture : model.textures) {
            // The model still belongs to the caller after the compile, so its pixels may be
            // neither freed nor moved out.
            EXPECT_NE(texture.image.data, nullptr) << texture.name;
        }
    }

    // The request is checked as CompileAsset checks it, before anything is written.
    ImportedModel model;
    std::string error;
    // The model is a good one, so it is the request alone that the two calls below can fail on.
    ASSERT_TRUE(ImportModel({obj}, model, error)) << error;
    CompileResult result;
    CompileRequest r = Request("x");
    r.libraryFolder.clear();
    EXPECT_FALSE(CompileImported(r, model, result, error));
    EXPECT_EQ(error, "Escolha a pasta da biblioteca onde o asset vai ficar.");
    r = Request("x");
    r.sources.clear();
    EXPECT_FALSE(CompileImported(r, model, result, error));
    EXPECT_EQ(error, "Nenhum arquivo foi escolhido para compilar.");
    // The loop above wrote to folders of its own, so this one would exist only if a refused
    // request had created it.
    EXPECT_FALSE(fs::exists(library));
}

TEST_F(CompileAssetTest, FreeIdsAreChosenFromTheAskedIdOrTheName) {
    // An empty folder is enough to take an id: these hold no manifest, yet pedra leads to pedra_3
    // because pedra and pedra_2 are both there.
    fs::create_directories(library / "pedra");
    fs::create_directories(library / "pedra_2");
    fs::create_directories(library / "objeto");
    const std::string longest(48, 'l');
    fs::create_directories(library / longest);
    struct Case {
        const char* id;
        const char* name;
        const char* chosen;
    };
    // The cases run in order and each package stays, so later ones depend on earlier ones. A name
    // with no usable character falls back to objeto, which is taken and gives objeto_2. Numbers
    // are added to the whole asked id: pedra_2 becomes pedra_2_2 and, asked again, pedra_2_3.
    const Case cases[] = {
        {"pedra", "", "pedra_3"},     {"Pedra Grande", "Pedra Grande", "pedra_grande"},
        {"", "!!!", "objeto_2"},      {"arvore", "", "objeto_3"},
        {"pedra_2", "", "pedra_2_2"}, {"pedra_2", "", "pedra_2_3"},
    };
    for (const Case& c : cases) {
        CompileRequest r = Request(c.name);
        r.id = c.id;
        r.keepSources = false;
        CompileResult result;
        std::string error;
        ASSERT_TRUE(CompileAsset(r, result, error)) << error;
        EXPECT_EQ(result.id, c.chosen) << c.id << " / " << c.name;
        EXPECT_TRUE(ValidAssetId(result.id)) << result.id;
        EXPECT_TRUE(fs::exists(library / c.chosen / "asset.quorin"));
    }
}

TEST_F(CompileAssetTest, ReplacementSwapsTheWholeFolder) {
    CompileRequest r = Request("Tetra");
    // Asking to replace a package that does not exist yet simply makes a new one.
    r.replace = true;
    CompileResult result;
    std::string error;
    ASSERT_TRUE(CompileAsset(r, result, error)) << error;
    EXPECT_EQ(result.id, "tetra");
    // The folders ending in .tmp and .old belong to the swap and have to be gone once it has
    // succeeded.
    EXPECT_FALSE(fs::exists(library / "tetra.tmp"));
    EXPECT_FALSE(fs::exists(library / "tetra.old"));
    // A stray file inside the package shows whether the folder is exchanged as a whole. If new
    // files were written over the old ones, this one would survive.
    WriteText(library / "tetra" / "resto.txt", "velho");

    r.name = "Tetra Nova";
    // With the id given, the new name changes the nome key but not the folder.
    r.id = "tetra";
    // Kept keys are written into the new manifest, as the check of autor at the end shows.
    r.keptKeys = {{"autor", "ana"}};
    ASSERT_TRUE(CompileAsset(r, result, error)) << error;
    EXPECT_EQ(result.id, "tetra");
    EXPECT_FALSE(fs::exists(library / "tetra" / "resto.txt"));
    EXPECT_FALSE(fs::exists(library / "tetra.tmp"));
    EXPECT_FALSE(fs::exists(library / "tetra.old"));
    Manifest manifest;
    ASSERT_TRUE(LoadManifest(library / "tetra" / "asset.quorin", manifest));
    EXPECT_EQ(manifest.Text("nome", ""), "Tetra Nova");
    EXPECT_EQ(manifest.Text("autor", ""), "ana");
}

TEST_F(CompileAssetTest, FailedReplacementsLeaveThePreviousPackageByteForByte) {
    CompileRequest r = Request("Tetra");
    r.replace = true;
    CompileResult result;
    std::string error;
    ASSERT_TRUE(CompileAsset(r, result, error)) << error;
    // Taken before any failure is injected and used for every comparison below, so damage done by
    // one failed compile would also show in the later ones.
    const auto before = Snapshot(library / "tetra");
    ASSERT_FALSE(before.empty());

    // Goes through the stages of a durable write, from making the folder to putting the finished
    // file in place, and lets the compile fail at each.
    for (WriteStep step :
         {WriteStep::CreateFolder, WriteStep::OpenTemporary, WriteStep::WriteContent,
          WriteStep::SyncContent, WriteStep::ReplaceTarget}) {
        InjectWriteFailure(step);
        r.name = "Outro";
        EXPECT_FALSE(CompileAsset(r, result, error)) << static_cast<int>(step);
        EXPECT_FALSE(error.empty());
        // The result still held the id of the successful compile above, so an empty id shows that
        // a failure clears what an earlier call left.
        EXPECT_TRUE(result.id.empty());
        EXPECT_EQ(Snapshot(library / "tetra"), before) << static_cast<int>(step);
        EXPECT_FALSE(fs::exists(library / "tetra.tmp"));
    }
    // The injected failure lies outside the fixture. Clearing it makes sure that the manifest
    // failure below has its own cause and that later tests can write.
    InjectWriteFailure(WriteStep::None);

    // A manifest that cannot be written (a value with a line break) fails the same way.
    r.keptKeys = {{"nota", "duas\nlinhas"}};
    EXPECT_FALSE(CompileAsset(r, result, error));
    // The earlier failures are checked for some message, while this one has a fixed text that
    // names the manifest.
    EXPECT_EQ(error, "Não foi possível gravar o manifesto do asset.");
    EXPECT_EQ(Snapshot(library / "tetra"), before);
    EXPECT_FALSE(fs::exists(library / "tetra.tmp"));

    // A new package that fails is removed again.
    r = Request("Novo");
    r.keptKeys = {{"nota", "duas\nlinhas"}};
    EXPECT_FALSE(CompileAsset(r, result, error));
    // This package had no earlier version, so its whole folder has to go and not just the
    // manifest.
    EXPECT_FALSE(fs::exists(library / "novo"));
}

// A one-triangle glTF whose buffer and texture lie in files of their own.
std::string TriangleGltf(const std::string& bufferUri, const std::string& imageUri,
                         std::string& bin) {
    // 9 + 9 + 6 = 24 floats take 96 bytes, the length of the first buffer view. Normals start at 9
    // * 4 = 36 and texture coordinates at 18 * 4 = 72, the offsets written in the JSON; a change
    // here has to be made there too.
    const float floats[] = {0, 0, 0, 1, 0, 0, 0, 1, 0,  // positions
                            0, 0, 1, 0, 0, 1, 0, 0, 1,  // normals
                            0, 0, 1, 0, 0, 1};          // texture coordinates
    const std::uint16_t indices[] = {0, 1, 2, 0};       // the last pads to 4 bytes
    // The buffer is filled before the JSON is put together because its size, 96 + 8 = 104 bytes,
    // goes into byteLength. The index view covers 6 of the last 8 bytes and so leaves out the
    // padding.
    bin.assign(reinterpret_cast<const char*>(floats), sizeof floats);
    bin.append(reinterpret_cast<const char*>(indices), sizeof indices);
    return "{\"asset\":{\"version\":\"2.0\"},"
           "\"buffers\":[{\"byteLength\":" +
           std::to_string(bin.size()) + ",\"uri\":\"" + bufferUri +
           "\"}],"
           "\"bufferViews\":[{\"buffer\":0,\"byteLength\":96},"
           "{\"buffer\":0,\"byteOffset\":96,\"byteLength\":6}],"
           "\"accessors\":["
           "{\"bufferView\":0,\"componentType\":5126,\"count\":3,\"type\":\"VEC3\","
           "\"min\":[0,0,0],\"max\":[1,1,0]},"
           "{\"bufferView\":0,\"byteOffset\":36,\"componentType\":5126,\"count\":3,"
           "\"type\":\"VEC3\"},"
           "{\"bufferView\":0,\"byteOffset\":72,\"componentType\":5126,\"count\":3,"
           "\"type\":\"VEC2\"},"
           "{\"bufferView\":1,\"componentType\":5123,\"count\":3,\"type\":\"SCALAR\"}],"
           "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0,\"NORMAL\":1,"
           "\"TEXCOORD_0\":2},\"indices\":3,\"material\":0}]}],"
           "\"materials\":[{\"pbrMetallicRoughness\":{\"baseColorTexture\":{\"index\":0}}}],"
           "\"textures\":[{\"source\":0}],\"images\":[{\"uri\":\"" +
           imageUri +
           "\"}],"
           "\"nodes\":[{\"mesh\":0}],\"scenes\":[{\"nodes\":[0]}],\"scene\":0}";
}

// The regular files directly inside a package's "fonte", as a recompile picks them.
std::vector<fs::path> KeptSourceFiles(const fs::path& package) {
    // Subfolders are not entered, so for the glTF this gives casa.gltf alone. The files in dados
    // and tex have to be found again through the paths the model names.
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(package / "fonte"))
        if (entry.is_regular_file()) files.push_back(entry.path());
    return files;
}

TEST_F(CompileAssetTest, KeptSourcesRecompileIntoTheSamePackage) {
    const fs::path models = dir / "modelos";
    std::string bin;
    fs::create_directories(models);
    // This call also fills bin, so it has to come before the buffer file is written.
    WriteText(models / "casa.gltf", TriangleGltf("dados/casa.bin", "tex/cor.png", bin));
    ASSERT_TRUE(test::WriteFileBytes(models / "dados" / "casa.bin", bin));
    fs::create_directories(models / "tex");
    WriteImage(models / "tex" / "cor.png", 4, 4);
    WriteText(models / "tetra.obj",
              "mtllib mat/tetra.mtl\n"
              "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nvt 0 0\nvt 1 0\nvt 0 1\nusemtl pele\n"
              "f 1/1 3/3 2/2\nf 1/1 2/2 4/3\nf 1/1 4/2 3/3\nf 2/1 3/2 4/3\nusemtl osso\n"
              "f 1/1 2/2 3/3\n");
    fs::create_directories(models / "mat");
    // A texture from outside the model's folder is kept under its own name,
    // where the OBJ reader's search beside the model finds it again.
    WriteText(models / "mat" / "tetra.mtl",
              "newmtl pele\nKd 1 1 1\nmap_Kd tex/pele.png\n"
              "newmtl osso\nKd 1 1 1\nmap_Kd ../fora.png\n");
    // Texture paths in the material file are resolved from the model's folder and not from mat:
    // tex/pele.png is modelos/tex/pele.png, and ../fora.png is the file beside modelos.
    WriteImage(models / "tex" / "pele.png", 4, 4);
    WriteImage(dir / "fora.png", 2, 2);

    struct Case {
        const char* model;
        const char* id;
        // Listed in sorted order, because the names are compared with the keys of a Snapshot.
        std::vector<std::string> kept;
    };
    const Case cases[] = {
        {"casa.gltf", "casa", {"casa.gltf", "dados/casa.bin", "tex/cor.png"}},
        {"tetra.obj", "tetra", {"fora.png", "mat/tetra.mtl", "tetra.obj", "tex/pele.png"}},
    };
    // The second round goes into a library of its own, where the ids are still free. In the first
    // one casa would become casa_2 and the bundle would change its file name.
    const fs::path again = dir / "de_novo";
    for (const Case& c : cases) {
        CompileRequest r;
        r.sources = {models / c.model};
        r.name = c.id;
        r.libraryFolder = library;
        CompileResult first;
        std::string error;
        ASSERT_TRUE(CompileAsset(r, first, error)) << c.model << ": " << error;
        // The loops below look up the packages by this id, so the test stops here if another one
        // was chosen.
        ASSERT_EQ(first.id, c.id);
        const auto kept = Snapshot(library / c.id / "fonte");
        std::vector<std::string> names;
        for (const auto& [name, bytes] : kept) names.push_back(name);
        ASSERT_EQ(names, c.kept) << c.model;
        // In both cases the last name is a texture that kept its place relative to the model, so
        // the same relative path finds the original. That would not work for fora.png, which came
        // from another folder.
        EXPECT_EQ(kept.at(c.kept.back()), test::ReadFileBytes(models / c.kept.back()));
    }
    // Nothing but the two packages was written into the library.
    std::set<std::string> top;
    for (const auto& entry : fs::directory_iterator(library))
        top.insert(entry.path().filename().string());
    EXPECT_EQ(top, (std::set<std::string>{"casa", "tetra"}));

    // The original files are gone: each package compiles again from what it kept.
    fs::remove_all(models);
    // This picture lies beside modelos, so removing that folder does not remove it. Left in place,
    // it could hide a package that failed to keep its own copy.
    fs::remove(dir / "fora.png");
    for (const Case& c : cases) {
        CompileRequest r;
        // A directory iterator gives no fixed order, so for tetra the compile may see fora.png
        // before tetra.obj and still has to pick the model.
        r.sources = KeptSourceFiles(library / c.id);
        r.name = c.id;
        r.libraryFolder = again;
        CompileResult result;
        std::string error;
        ASSERT_TRUE(CompileAsset(r, result, error)) << c.model << ": " << error;
        EXPECT_EQ(result.id, c.id);
        // A texture that cannot be found does not have to fail the compile, so the notes are
        // searched for the message as well.
        EXPECT_EQ(result.notes.find("não puderam ser lidas"), std::string::npos) << result.notes;
        const std::string bundle = std::string(c.id) + ".qrnasset";
        // Equal bundle bytes show that every file the model needs was kept, and that neither the
        // library folder nor the place of the sources gets into the bundle.
        EXPECT_EQ(test::ReadFileBytes(again / c.id / bundle),
                  test::ReadFileBytes(library / c.id / bundle))
            << c.model;
        // The kept files match too, names included, so the new package can be compiled again in
        // the same way.
        EXPECT_EQ(Snapshot(again / c.id / "fonte"), Snapshot(library / c.id / "fonte"));
    }
}

TEST_F(CompileAssetTest, KeptFilesNeverLandOutsideTheSourceFolder) {
    // A glTF naming files above its folder: both are kept inside "fonte", under
    // their own names.
    const fs::path models = dir / "modelos" / "casa";
    std::string bin;
    fs::create_directories(models);
    // From modelos/casa, ../casa.bin is modelos/casa.bin and ../../cor.png is the picture in the
    // test's top folder, which is where the next lines put them.
    WriteText(models / "casa.gltf", TriangleGltf("../casa.bin", "../../cor.png", bin));
    ASSERT_TRUE(test::WriteFileBytes(dir / "modelos" / "casa.bin", bin));
    WriteImage(dir / "cor.png", 4, 4);
    CompileRequest r;
    r.sources = {models / "casa.gltf"};
    r.name = "casa";
    // The library lies one level deeper so that escaped files could be seen. Followed from
    // "fonte", ../casa.bin would end in sub/casa and ../../cor.png in sub, and the listing of the
    // whole library below covers both.
    r.libraryFolder = library / "sub";
    CompileResult result;
    std::string error;
    ASSERT_TRUE(CompileAsset(r, result, error)) << error;
    ASSERT_EQ(result.textureFiles.size(), 1u);
    EXPECT_EQ(result.textureFiles[0].filename(), "cor.png");
    const auto kept = Snapshot(library / "sub" / "casa" / "fonte");
    std::vector<std::string> names;
    for (const auto& [name, bytes] : kept) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"casa.bin", "casa.gltf", "cor.png"}));
    EXPECT_EQ(kept.at("casa.bin"), bin);
    std::vector<std::string> everything;
    for (const auto& [name, bytes] : Snapshot(library)) everything.push_back(name);
    EXPECT_EQ(everything,
              (std::vector<std::string>{"sub/casa/asset.quorin", "sub/casa/casa.qrnasset",
                                        "sub/casa/fonte/casa.bin", "sub/casa/fonte/casa.gltf",
                                        "sub/casa/fonte/cor.png"}));
}

TEST_F(CompileAssetTest, ImagesBecomeTexturePackages) {
    WriteImage(sources / "chao.png", 8, 8);
    WriteImage(sources / "foto.jpg", 8, 8);
    WriteImage(sources / "velha.bmp", 8, 8);
    struct Case {
        const char* file;
        const char* payload;
        bool sameBytes;
    };
    // PNG and JPEG files go into the package byte for byte, while the BMP is encoded again as PNG
    // and changes its extension to match.
    for (const Case& c : {Case{"chao.png", "chao.png", true}, Case{"foto.jpg", "foto.jpg", true},
                          Case{"velha.bmp", "velha.png", false}}) {
        CompileRequest r;
        r.sources = {sources / c.file};
        r.name = fs::path(c.file).stem().string();
        r.libraryFolder = library;
        // The class and the triangle budget are meant for models. The manifest checks below show
        // that an image overrides both, with textura and 0, while the size of 2 is kept.
        r.assetClass = "objeto";
        r.options.triangleBudget = 500;
        r.size = 2.0f;
        CompileResult result;
        std::string error;
        ASSERT_TRUE(CompileAsset(r, result, error)) << c.file << ": " << error;
        const fs::path folder = library / result.id;
        ASSERT_TRUE(fs::exists(folder / c.payload)) << c.file;
        if (c.sameBytes) {
            EXPECT_EQ(test::ReadFileBytes(folder / c.payload),
                      test::ReadFileBytes(sources / c.file));
        } else {
            const std::string bytes = test::ReadFileBytes(folder / c.payload);
            // A PNG file starts with one non-text byte followed by these three letters, so the
            // content is checked and not just the file name.
            EXPECT_EQ(bytes.substr(1, 3), "PNG");
        }
        EXPECT_TRUE(result.modelPath.empty());
        Manifest manifest;
        ASSERT_TRUE(LoadManifest(result.manifestPath, manifest));
        EXPECT_EQ(manifest.Text("tipo", ""), "textura");
        EXPECT_EQ(manifest.Text("classe", ""), "textura");
        EXPECT_EQ(manifest.Text("imagem", ""), c.payload);
        EXPECT_EQ(manifest.Text("orcamento_triangulos", ""), "0");
        EXPECT_EQ(manifest.Text("tamanho", ""), "2");
        EXPECT_FALSE(manifest.Has("modelo"));
        // The manifest is complete, but it has no modelo key, and a texture package does not count
        // as a compiled one.
        EXPECT_FALSE(IsCompiledPackage(manifest, result.manifestPath));
    }
}

TEST_F(CompileAssetTest, CompilesOfOneIdAtOnceEndWithWholePackages) {
    constexpr int Compiles = 4;
    std::vector<std::thread> threads;
    // The vectors get their full size before any thread starts, and each thread writes just its
    // own elements. No lock is needed as long as nothing is added to them while the threads run.
    std::vector<CompileResult> results(Compiles);
    std::vector<std::string> errors(Compiles);
    // Not a vector of bool, which packs several flags into one byte, so that threads setting
    // neighbouring flags would race.
    std::vector<char> ok(Compiles, 0);
    for (int i = 0; i < Compiles; ++i) {
        // The index is captured by value because the loop goes on changing i while the thread
        // runs.
        threads.emplace_back([&, i] {
            // The names differ although the id is shared, so the checks can tell whether a package
            // holds its own request or a mix of two.
            CompileRequest r = Request("Tetra " + std::to_string(i));
            r.id = "tetra";
            ok[static_cast<std::size_t>(i)] = CompileAsset(r, results[static_cast<std::size_t>(i)],
                                                           errors[static_cast<std::size_t>(i)]);
        });
    }
    for (std::thread& t : threads) t.join();
    std::set<std::string> ids;
    for (int i = 0; i < Compiles; ++i) {
        const auto n = static_cast<std::size_t>(i);
        ASSERT_TRUE(ok[n]) << errors[n];
        ids.insert(results[n].id);
        Manifest manifest;
        ASSERT_TRUE(LoadManifest(results[n].manifestPath, manifest));
        EXPECT_EQ(manifest.Text("id", ""), results[n].id);
        EXPECT_EQ(manifest.Text("nome", ""), "Tetra " + std::to_string(i));
        AssetBundle bundle;
        std::string error;
        EXPECT_TRUE(LoadAssetBundle(results[n].modelPath, bundle, error)) << error;
    }
    // Which thread gets which id depends on timing, so the ids are compared as a set: four
    // different ones with no gap.
    EXPECT_EQ(ids, (std::set<std::string>{"tetra", "tetra_2", "tetra_3", "tetra_4"}));

    // Replacements of one package at once take turns: one whole package stays.
    threads.clear();
    for (int i = 0; i < Compiles; ++i) {
        threads.emplace_back([&, i] {
            CompileRequest r = Request("Troca " + std::to_string(i));
            r.id = "tetra";
            r.replace = true;
            ok[static_cast<std::size_t>(i)] = CompileAsset(r, results[static_cast<std::size_t>(i)],
                                                           errors[static_cast<std::size_t>(i)]);
        });
    }
    for (std::thread& t : threads) t.join();
    // Each replacement has to succeed, including those whose package another thread replaces a
    // moment later.
    for (int i = 0; i < Compiles; ++i) {
        EXPECT_TRUE(ok[static_cast<std::size_t>(i)]) << errors[static_cast<std::size_t>(i)];
    }
    Manifest manifest;
    ASSERT_TRUE(LoadManifest(library / "tetra" / "asset.quorin", manifest));
    // Any of the four may have been the last, so just the start of the name is checked; rfind from
    // position 0 tests for a prefix.
    EXPECT_EQ(manifest.Text("nome", "").rfind("Troca ", 0), 0u);
    AssetBundle bundle;
    std::string error;
    EXPECT_TRUE(LoadAssetBundle(library / "tetra" / "tetra.qrnasset", bundle, error)) << error;
    EXPECT_FALSE(fs::exists(library / "tetra.tmp"));
    EXPECT_FALSE(fs::exists(library / "tetra.old"));
}

TEST_F(CompileAssetTest, GlbCharactersBecomeSkinnedBundlesOrShipTheirGlb) {
    WriteAnimatedGlb(sources / "heroi.glb", true);
    WriteAnimatedGlb(sources / "anda.glb", false);
    CompileRequest r;
    r.sources = {sources / "heroi.glb"};
    r.name = "Heroi";
    r.libraryFolder = library;
    CompileResult result;
    std::string error;
    ASSERT_TRUE(CompileAsset(r, result, error)) << error;
    EXPECT_EQ(result.modelPath, library / "heroi" / "heroi.qrnasset");
    AssetBundle bundle;
    ASSERT_TRUE(LoadAssetBundle(result.modelPath, bundle, error)) << error;
    // The bone and the animation are those WriteAnimatedGlb put in, so the bundle carries the
    // skeleton and not just the mesh.
    EXPECT_EQ(bundle.bones.size(), 1u);
    EXPECT_EQ(bundle.animations.size(), 1u);
    EXPECT_EQ(bundle.source, "heroi.glb");
    Manifest manifest;
    ASSERT_TRUE(LoadManifest(result.manifestPath, manifest));
    EXPECT_EQ(manifest.Text("personagem", ""), "1");
    EXPECT_EQ(manifest.Text("modelo", ""), "heroi.qrnasset");

    // Without a skeleton a bundle can hold, the GLB itself is the payload.
    r.sources = {sources / "anda.glb"};
    // The request is used again with its id still unset, so the new name gives the new package its
    // id, anda.
    r.name = "Anda";
    ASSERT_TRUE(CompileAsset(r, result, error)) << error;
    EXPECT_EQ(result.modelPath, library / "anda" / "anda.glb");
    EXPECT_EQ(test::ReadFileBytes(result.modelPath), test::ReadFileBytes(sources / "anda.glb"));
    // The counts are filled in although no bundle was made. Shipping the GLB is a normal result,
    // so it leaves no note either.
    EXPECT_EQ(result.report.triangles, 1);
    EXPECT_EQ(result.report.vertices, 3);
    EXPECT_TRUE(result.report.notes.empty());
    EXPECT_TRUE(result.notes.empty());
    ASSERT_TRUE(LoadManifest(result.manifestPath, manifest));
    EXPECT_EQ(manifest.Text("modelo", ""), "anda.glb");
    EXPECT_EQ(manifest.Text("personagem", ""), "1");
    // A shipped GLB comes without a collision hull, yet the package still counts as a compiled
    // one, as the last check shows.
    EXPECT_EQ(manifest.Text("casco_vertices", ""), "0");
    EXPECT_TRUE(IsCompiledPackage(manifest, result.manifestPath));
}

TEST_F(CompileAssetTest, FbxCharactersGoThroughTheirOwnTemporaryGlb) {
    const fs::path fbx = fs::path(QUORIN_TEST_DATA_DIR) / "fbx_character" / "personagem.fbx";
    constexpr int Compiles = 2;
    // Both compiles use the same source and the same id at the same time, so a temporary GLB named
    // after the asked id alone would be shared and overwritten.
    std::vector<std::thread> threads;
    std::vector<CompileResult> results(Compiles);
    std::vector<std::string> errors(Compiles);
    std::vector<char> ok(Compiles, 0);
    for (int i = 0; i < Compiles; ++i) {
        threads.emplace_back([&, i] {
            CompileRequest r;
            r.sources = {fbx};
            r.id = "figura_c1";
            r.libraryFolder = library;
            r.keepSources = false;
            const auto n = static_cast<std::size_t>(i);
            ok[n] = CompileAsset(r, results[n], errors[n]);
        });
    }
    for (std::thread& t : threads) t.join();
    std::set<std::string> ids;
    for (std::size_t n = 0; n < Compiles; ++n) {
        ASSERT_TRUE(ok[n]) << errors[n];
        ids.insert(results[n].id);
        Manifest manifest;
        ASSERT_TRUE(LoadManifest(results[n].manifestPath, manifest));
        EXPECT_EQ(manifest.Text("personagem", ""), "1");
        EXPECT_EQ(manifest.Text("fonte", ""), "personagem.fbx");
        EXPECT_TRUE(IsCompiledPackage(manifest, results[n].manifestPath));
        // The test accepts either payload, a skinned bundle or the GLB itself, but the file has to
        // be named after the id that was chosen and not the one that was asked for.
        const std::string model = manifest.Text("modelo", "");
        if (model == results[n].id + ".qrnasset") {
            AssetBundle bundle;
            std::string error;
            ASSERT_TRUE(LoadAssetBundle(results[n].modelPath, bundle, error)) << error;
            EXPECT_FALSE(bundle.bones.empty());
            EXPECT_EQ(bundle.source, "personagem.fbx");
        } else {
            EXPECT_EQ(model, results[n].id + ".glb");
        }
    }
    EXPECT_EQ(ids, (std::set<std::string>{"figura_c1", "figura_c1_2"}));
    // No temporary GLB of this id is left behind.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // An empty variable is treated like an unset one. The fallback folder has the user's number in
    // its name, and both choices then lead to the same subfolder.
    const fs::path folder = (runtime != nullptr && runtime[0] != '\0'
                                 ? fs::path(runtime) / "quorin"
                                 : fs::path("/tmp") / ("quorin-" + std::to_string(::getuid()))) /
                            "quorin-personagem";
    // With an error code, a folder that does not exist gives an empty loop instead of an
    // exception, which is right here since no folder means no leftovers.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        // The folder lies outside the test's own temporary one and may hold files of other runs,
        // so only names that start with this id count. The prefix covers figura_c1_2 as well.
        EXPECT_NE(entry.path().filename().string().rfind("figura_c1", 0), 0u) << entry.path();
    }
}

}  // namespace
}  // namespace quorin::core
