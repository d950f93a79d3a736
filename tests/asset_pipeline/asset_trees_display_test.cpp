// Trees, tree packages, model files and photos with a real OpenGL window
// (Mesa under Xvfb in CI). The GLB parts are written by glTF-Transform
// (tests/asset_pipeline/data/library/make_library_fixtures.mjs); the tests
// skip without a display or without node and the npm client.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "asset_pipeline/asset_edits.h"
#include "asset_pipeline/asset_library.h"
#include "asset_pipeline/asset_photos.h"
#include "asset_pipeline/asset_record.h"
#include "asset_pipeline/asset_tree.h"
#include "core/foundation/manifest.h"
#include "core/foundation/vec.h"
#include "core/gpu_assets/device_session.h"
#include "core/gpu_assets/model.h"
#include "core/platform/window.h"
#include "core/rhi/app_window.h"
#include "core/rhi/image.h"
#include "core/scene/tree_leaves.h"
#include "tests/support/test_support.h"

namespace {

using namespace quorin::core;
namespace fs = std::filesystem;
using quorin::test::WriteFileBytes;

// The GLB parts, made once for the whole program.
struct Parts {
    // Stays null when node or its package is missing. Of dereferences it, so call Of only after
    // skipReason was found empty, as SetUp does.
    std::unique_ptr<quorin::test::TempDir> dir;
    // Empty means the parts are ready.
    std::string skipReason;
    fs::path Of(const std::string& name) const { return dir->Path() / "partes" / name; }
};

// The static is filled on the first call and kept until the program ends, so the script runs at
// most once and a failure is not tried again. Every later test then skips with the same reason.
const Parts& MadeParts() {
    static Parts parts = [] {
        Parts p;
        const fs::path client = QUORIN_GLTF_CLIENT_DIR;
        const std::string node = QUORIN_NODE_PROGRAM;
        if (node.empty() || !fs::exists(node)) {
            p.skipReason = "node was not found when the build was configured";
            return p;
        }
        if (!fs::exists(client / "node_modules" / "@gltf-transform" / "core")) {
            p.skipReason = "run scripts/setup.sh to install " + (client / "node_modules").string();
            return p;
        }
        p.dir = std::make_unique<quorin::test::TempDir>();
        // Single quotes keep paths with spaces whole in the shell. The script's errors are joined
        // to its normal output, so both land in the test log.
        const std::string command = "'" + node + "' '" + std::string(QUORIN_TEST_DATA_DIR) +
                                    "/library/make_library_fixtures.mjs' '" + client.string() +
                                    "' '" + (p.dir->Path() / "partes").string() + "' 2>&1";
        // A non-zero status covers a script that failed as well as a command that could not start.
        if (std::system(command.c_str()) != 0) p.skipReason = "make_library_fixtures.mjs failed";
        return p;
    }();
    return parts;
}

// A leaf sheet: green, opaque, `w` x `h` pixels, as PNG.
void WriteSheet(const fs::path& file, int w, int h) {
    std::vector<unsigned char> pixels(static_cast<std::size_t>(w) * h * 4);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = 30;
        pixels[i + 1] = 200;
        pixels[i + 2] = 40;
        pixels[i + 3] = 255;
    }
    // The image borrows the vector's memory and must not be freed as an image; the encoded PNG is
    // a separate block that this function frees.
    Image image{pixels.data(), w, h, 1, 7};
    int size = 0;
    unsigned char* png = EncodeImage(image, ".png", &size);
    // A failed ASSERT leaves this helper alone; the test that called it goes on and fails later on
    // the missing sheet.
    ASSERT_NE(png, nullptr);
    ASSERT_TRUE(WriteFileBytes(file, std::string(reinterpret_cast<char*>(png), size)));
    std::free(png);
}

// The sheets start visible and there is no stump. The trunk name is the file that TreeFile copies,
// and the height of 9 is the number behind the expected scales in the tests below.
TreeRecipe Recipe(const std::string& id, const std::vector<std::string>& sheets) {
    TreeRecipe recipe;
    recipe.id = id;
    recipe.name = "Árvore " + id;
    recipe.trunk = "tronco.glb";
    recipe.height = 9.0f;
    for (const std::string& file : sheets) recipe.sheets.push_back({file, true});
    return recipe;
}

// Records the handles the library resolves entries with.
struct HandleLog : AssetInterpreter {
    // Kept in call order and never emptied here, so a test clears it before the call it wants to
    // watch.
    std::vector<std::pair<std::string, AssetHandle>> seen;
    void Interpret(AssetDescriptor& descriptor, AssetHandle handle) override {
        seen.emplace_back(descriptor.id, handle);
    }
};

// Gives each test its own hidden window, project folder and empty library. The temporary folder is
// declared before the library and so outlives it.
class TreeDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        // The display is checked before MadeParts, so a machine without one does not run the
        // generator. GTEST_SKIP returns from SetUp, but TearDown still runs.
        if (display == nullptr || display[0] == '\0') GTEST_SKIP() << "no display";
        if (!MadeParts().skipReason.empty()) GTEST_SKIP() << MadeParts().skipReason;
        // Must come before the window is opened, as the flags apply to its creation.
        platform::RequestWindowFlags(platform::window_flag::Hidden);
        ASSERT_TRUE(platform::OpenAppWindow(64, 64, "arvores"));
        opened_ = true;
        root_ = dir_.Path() / "projeto";
        library_.SetFolders(root_ / "biblioteca", root_ / "arvores", root_);
    }
    void TearDown() override {
        // The library goes first: its meshes and textures belong to the GL context that closing
        // the window destroys.
        library_.Release();
        if (opened_) platform::CloseAppWindow();
    }

    // An empty `as` keeps the part's own name. Overwriting is allowed because some tests fill the
    // same parts folder more than once.
    void CopyPart(const std::string& name, const fs::path& folder, const std::string& as = "") {
        fs::create_directories(folder);
        fs::copy_file(MadeParts().Of(name), folder / (as.empty() ? name : as),
                      fs::copy_options::overwrite_existing);
    }

    // A recipe file in the trees folder with its parts folder beside it.
    fs::path TreeFile(const std::string& file, const TreeRecipe& recipe) {
        const fs::path path = root_ / "arvores" / file;
        const fs::path parts = root_ / "arvores" / recipe.id;
        // Every recipe made here gets a trunk; a test that needs it missing removes it afterwards
        // or names another file.
        CopyPart("tronco.glb", parts);
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(SaveTreeRecipe(path, recipe));
        return path;
    }

    // Stays false when SetUp skips or the window fails to open, so TearDown does not close a
    // window that was never there.
    bool opened_ = false;
    quorin::test::TempDir dir_;
    fs::path root_;
    AssetLibrary library_;
};

TEST_F(TreeDisplay, TrunkIsFittedAndVisibleSheetsTakeTheAnchorsInOrder) {
    TreeRecipe recipe = Recipe("ipe_roxo", {"a.png", "b.png", "c.png"});
    // With the first sheet hidden, the index of a sheet in the recipe and its number among the
    // visible ones differ. The checks on leafMeshes below depend on that difference.
    recipe.sheets[0].visible = false;
    recipe.spacing = 0.15f;  // many cards on the small trunk
    recipe.crownStart = 0.0f;
    const fs::path file = TreeFile("ipe.arvore", recipe);
    for (const char* sheet : {"a.png", "c.png"})
        WriteSheet(root_ / "arvores" / "ipe_roxo" / sheet, 8, 8);
    // Half as wide as it is high, for the aspect of 0.5 checked below.
    WriteSheet(root_ / "arvores" / "ipe_roxo" / "b.png", 8, 16);

    AssembledTree tree;
    std::string error;
    ASSERT_TRUE(LoadAssembledTree(file, tree, error)) << error;
    EXPECT_TRUE(tree.message.empty()) << tree.message;
    EXPECT_EQ(tree.partsFolder, root_ / "arvores" / "ipe_roxo");
    // The trunk box runs from y = 2 to y = 5: height 9 scales it by 3 and sets its foot on 0.
    // The fit is read as every placement is (translation in m3, m7, m11, last row 0 0 0 1),
    // so the centre of the box's bottom face lands on the origin.
    EXPECT_FLOAT_EQ(tree.trunkFit.m5, 3.0f);
    EXPECT_FLOAT_EQ(tree.trunkFit.m7, -6.0f);
    EXPECT_EQ((std::vector<float>{tree.trunkFit.m12, tree.trunkFit.m13, tree.trunkFit.m14,
                                  tree.trunkFit.m15}),
              (std::vector<float>{0.0f, 0.0f, 0.0f, 1.0f}));
    const BoundingBox trunkBox = ModelBounds(tree.trunkModel);
    Vector3 shift;
    Vector4 turn;
    Vector3 scale;
    vec::Decompose(tree.trunkFit, &shift, &turn, &scale);
    // The box is measured before the fit. Its centre is (min + max) / 2, and times the scale of 3
    // that is 1.5 x (min + max), which the shift must cancel.
    EXPECT_NEAR(shift.x + 1.5f * (trunkBox.min.x + trunkBox.max.x), 0.0f, 1e-5f);
    EXPECT_NEAR(shift.y, -6.0f, 1e-5f);
    EXPECT_NEAR(shift.z + 1.5f * (trunkBox.min.z + trunkBox.max.z), 0.0f, 1e-5f);
    EXPECT_NEAR(scale.x, 3.0f, 1e-5f);
    ASSERT_EQ(tree.branchPoints.size(), 56u);
    // The branch points are already fitted: the trunk's foot lies at y = 2 in the file and at 0
    // here.
    float lowest = 1e9f;
    for (const Vector3& p : tree.branchPoints) lowest = std::min(lowest, p.y);
    EXPECT_NEAR(lowest, 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(tree.sheetAspects[1], 0.5f);
    ASSERT_EQ(tree.leafMeshes.size(), 3u);
    EXPECT_GT(tree.leafCount, 0);
    // A hidden sheet keeps its place in leafMeshes with an empty mesh, so sheet and mesh indexes
    // stay equal.
    EXPECT_EQ(tree.leafMeshes[0].mesh.vertexCount, 0);  // hidden
    // Two crossed double-sided quads a card: the cards of both visible sheets add up.
    EXPECT_EQ(tree.leafMeshes[1].mesh.vertexCount + tree.leafMeshes[2].mesh.vertexCount,
              24 * tree.leafCount);
    // B (the first visible sheet) takes the anchors numbered 0, C those numbered 1.
    const std::vector<LeafAnchor> anchors = PlanLeaves(tree.branchPoints, tree.recipe, 2);
    // PlanLeaves is run again with the same points, recipe and number of visible sheets. The
    // comparison holds only while equal input gives equal anchors.
    const auto first = std::count_if(anchors.begin(), anchors.end(),
                                     [](const LeafAnchor& a) { return a.variant == 0; });
    EXPECT_GT(first, 0);
    // Some anchors must be left for the other sheet; otherwise the count below would prove nothing
    // about sharing.
    EXPECT_LT(first, tree.leafCount);
    // 24 vertices a card: 2 quads x 2 sides x 6 vertices, two triangles for each side.
    EXPECT_EQ(tree.leafMeshes[1].mesh.vertexCount, 24 * first);

    // Every sheet hidden: no cards, and the bounds are the fitted trunk box.
    for (TreeRecipe::Sheet& sheet : tree.recipe.sheets) sheet.visible = false;
    // Takes up the changed recipe with the parts that are already loaded, without reading the
    // files again.
    RebuildTree(tree);
    EXPECT_EQ(tree.leafCount, 0);
    for (const GpuMesh& mesh : tree.leafMeshes) EXPECT_EQ(mesh.mesh.vertexCount, 0);
    EXPECT_NEAR(tree.bounds.min.y, 0.0f, 1e-5f);
    EXPECT_NEAR(tree.bounds.max.y, 9.0f, 1e-5f);
    // The trunk is 0.8 m wide in its file and 2.4 m after the scale of 3.
    EXPECT_NEAR(tree.bounds.max.x - tree.bounds.min.x, 2.4f, 1e-4f);

    // Must run while the window is open. Afterwards the parts are empty.
    ReleaseAssembledTree(tree);
    EXPECT_EQ(tree.trunkModel.meshCount, 0);
    EXPECT_TRUE(tree.sheetTextures.empty());
    EXPECT_TRUE(tree.leafMeshes.empty());
    EXPECT_EQ(tree.recipe.id, "ipe_roxo");  // the recipe stays
}

TEST_F(TreeDisplay, StumpFitsTheTrunkBaseOrFallsBackOnItsSize) {
    const struct {
        const char* stump;
        float scale;
    } cases[] = {
        // Trunk foot 2.4 m wide; the box stump's top ring has radius sqrt(2).
        {"toco.glb", 2.4f / (2.0f * 1.41421356f)},
        // Every top point on one line: stumpWidth x height x 0.1 over the widest side (1 m).
        {"coluna.glb", 0.9f},
    };
    for (const auto& c : cases) {
        TreeRecipe recipe = Recipe("toco_teste", {});
        recipe.stump = "toco_parte.glb";
        const fs::path file = TreeFile("toco.arvore", recipe);
        // Both shapes are stored under one name, the second over the first, so the recipe stays
        // the same and the geometry alone decides the scale.
        CopyPart(c.stump, root_ / "arvores" / "toco_teste", "toco_parte.glb");
        AssembledTree tree;
        std::string error;
        ASSERT_TRUE(LoadAssembledTree(file, tree, error)) << error;
        // For the box, 2.4 / 2.828 gives about 0.849. For the column, a stump width of 1 x height
        // 9 x 0.1 / 1 gives 0.9.
        EXPECT_NEAR(tree.stumpFit.m0, c.scale, 1e-4f) << c.stump;
        // The centre of the stump's bottom face goes to the origin as the trunk's does, in
        // the same layout (the column's foot is centred on z = 0.25).
        const BoundingBox box = ModelBounds(tree.stumpModel);
        const Matrix& fit = tree.stumpFit;
        // m0 is used for all three axes, so these checks also require one uniform scale: the shift
        // is the scaled foot centre with its sign turned.
        EXPECT_NEAR(fit.m3, -(box.min.x + box.max.x) / 2.0f * fit.m0, 1e-5f) << c.stump;
        EXPECT_NEAR(fit.m7, -box.min.y * fit.m0, 1e-5f) << c.stump;
        EXPECT_NEAR(fit.m11, -(box.min.z + box.max.z) / 2.0f * fit.m0, 1e-5f) << c.stump;
        EXPECT_EQ((std::vector<float>{fit.m12, fit.m13, fit.m14, fit.m15}),
                  (std::vector<float>{0.0f, 0.0f, 0.0f, 1.0f}))
            << c.stump;
        EXPECT_TRUE(tree.message.empty());
        ReleaseAssembledTree(tree);
    }
}

TEST_F(TreeDisplay, PartsThatDoNotLoadSaySoAndOnlyTheTrunkIsFatal) {
    // The stump and both sheets are missing, so three parts fail in one load, which still returns
    // true.
    TreeRecipe recipe = Recipe("falhas", {"x.png", "y.png"});
    recipe.stump = "sem_toco.glb";
    AssembledTree tree;
    std::string error;
    ASSERT_TRUE(LoadAssembledTree(TreeFile("falhas.arvore", recipe), tree, error)) << error;
    // There is room for one message. That of the last sheet is left, so the stump must have been
    // tried before the sheets.
    EXPECT_EQ(tree.message, "A folha y.png não carregou.");  // the later failure wins
    EXPECT_EQ(tree.leafCount, 0);
    ReleaseAssembledTree(tree);

    // Without sheets nothing overwrites the stump's message.
    recipe.sheets.clear();
    AssembledTree stumpless;
    ASSERT_TRUE(LoadAssembledTree(TreeFile("falhas.arvore", recipe), stumpless, error));
    EXPECT_EQ(stumpless.message, "O toco não carregou; o toco procedural é usado.");
    ReleaseAssembledTree(stumpless);

    recipe.trunk = "chato.glb";  // a trunk without height is scaled by height / 0.001
    CopyPart("chato.glb", root_ / "arvores" / "falhas");
    AssembledTree flat;
    ASSERT_TRUE(LoadAssembledTree(TreeFile("falhas.arvore", recipe), flat, error));
    // 9 / 0.001 = 9000. The least height of 0.001 keeps a flat trunk from dividing by zero.
    EXPECT_FLOAT_EQ(flat.trunkFit.m5, 9000.0f);
    ReleaseAssembledTree(flat);

    recipe.trunk = "nenhum.glb";
    AssembledTree trunkless;
    EXPECT_FALSE(LoadAssembledTree(TreeFile("falhas.arvore", recipe), trunkless, error));
    // The path is compared as UTF-8 bytes. They are copied one by one because u8string may use a
    // character type that does not convert to std::string.
    const std::u8string where = (root_ / "arvores" / "falhas" / "nenhum.glb").u8string();
    EXPECT_EQ(error, "O tronco de falhas não carregou: " + std::string(where.begin(), where.end()));
    // Releasing a tree whose load failed is allowed, so callers need no separate path for it.
    ReleaseAssembledTree(trunkless);

    ASSERT_TRUE(
        WriteFileBytes(root_ / "arvores" / "lixo.arvore", "QUORIN_ASSET_1\ntipo = arvore\n"));
    AssembledTree invalid;
    // Without id and trunk the recipe is refused while it is being read; the message names the
    // file without its folder.
    EXPECT_FALSE(LoadAssembledTree(root_ / "arvores" / "lixo.arvore", invalid, error));
    EXPECT_EQ(error, "Receita de árvore inválida: lixo.arvore");
}

TEST_F(TreeDisplay, TreesFolderRegistersEachIdOnceAndRefreshFollowsARebuild) {
    // The recipe that should win: its sheet f.png later shows in the entry's dependencies, which
    // the repeated id in z_repetida.arvore would lack.
    TreeFile("ipe.arvore", Recipe("ipe_roxo", {"f.png"}));
    WriteSheet(root_ / "arvores" / "ipe_roxo" / "f.png", 8, 8);
    TreeFile("z_repetida.arvore", Recipe("ipe_roxo", {}));
    // These three must be passed over: the extension is matched with its case, it must be the last
    // one, and subfolders are not searched.
    TreeFile("a.ARVORE", Recipe("maiusculo", {}));
    TreeFile("b.arvore.txt", Recipe("texto", {}));
    TreeFile("c.arvore/d.arvore", Recipe("sub", {}));  // a subfolder named c.arvore
    TreeFile("sem_tronco.arvore", Recipe("sem_tronco", {}));
    // TreeFile always supplies a trunk, so it is taken away again to make this recipe fail to
    // load.
    fs::remove(root_ / "arvores" / "sem_tronco" / "tronco.glb");

    // The library reports left-out trees on standard output. The text is fetched before the first
    // check, so a failure cannot leave the capture open.
    testing::internal::CaptureStdout();
    library_.LoadTrees();
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("SCENE: ipe_roxo: id já está no catálogo; a receita ficou de fora"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("SCENE: O tronco de sem_tronco não carregou"), std::string::npos) << log;
    // Of six recipe files one becomes an entry, and the refused ones leave nothing behind in trees
    // either.
    ASSERT_EQ(library_.entries.size(), 1u);
    ASSERT_EQ(library_.trees.size(), 1u);
    const SceneAsset& entry = library_.entries[0];
    EXPECT_EQ(entry.id, "ipe_roxo");
    EXPECT_EQ(entry.category, "Natureza");
    EXPECT_EQ(entry.kind, 1);
    // A tree of the trees folder is not a package, so it has no manifest path.
    EXPECT_TRUE(entry.manifestPath.empty());
    EXPECT_EQ(entry.dependencies, (std::vector<std::string>{"tronco.glb", "f.png"}));
    EXPECT_EQ(entry.treeIndex, 0);
    EXPECT_TRUE(entry.loaded);
    // The parts are held by library_.trees, so the entry must not free them as well.
    EXPECT_FALSE(entry.ownsModel);
    EXPECT_FALSE(entry.solid);
    EXPECT_NE(library_.leafMaterial.maps, nullptr);

    AssembledTree& tree = library_.trees[0];
    tree.recipe.name = "Ipê roxo";
    tree.recipe.height = 12.0f;
    RebuildTree(tree);
    const std::uint64_t revision = library_.revision;
    // There is no tree 3: an index out of range changes nothing and leaves the revision alone.
    library_.RefreshTree(3);
    EXPECT_EQ(library_.revision, revision);
    // The entry holds copies of the tree's name, placement and bounds. RebuildTree changes the
    // tree alone, so this call must follow it to bring the entry up to date.
    library_.RefreshTree(0);
    EXPECT_EQ(library_.revision, revision + 1);
    EXPECT_EQ(library_.entries[0].name, "Ipê roxo");
    // The trunk is 3 m high in its file, so the new height gives 12 / 3 = 4.
    EXPECT_FLOAT_EQ(library_.entries[0].transform.m5, 4.0f);
    EXPECT_NEAR(library_.entries[0].bounds.max.y, tree.bounds.max.y, 1e-5f);

    // A tree photo shows trunk and leaves; a tree of the trees folder has no stored photo.
    AssetPhotos photos;
    EXPECT_EQ(photos.Key(library_, 0), 0u);
    Image shot = photos.Shoot(library_, 0);
    ASSERT_NE(shot.data, nullptr);
    EXPECT_EQ(shot.width, 192);
    EXPECT_EQ(shot.height, 144);
    // Counts pixels that are clearly greener than red. The limits are loose because light changes
    // the sheet's colour of 30, 200, 40, and 50 pixels are enough to show that leaves were drawn.
    int green = 0;
    const auto* px = static_cast<const unsigned char*>(shot.data);
    for (int i = 0; i < 192 * 144; ++i) {
        if (px[4 * i + 1] > 120 && px[4 * i] < 100) ++green;
    }
    EXPECT_GT(green, 50);
    FreeImage(shot);
}

TEST_F(TreeDisplay, TreePackagesTakeTheirManifestAndFillTheirListedSlot) {
    const fs::path folder = root_ / "biblioteca" / "natureza" / "mangueira";
    CopyPart("tronco.glb", folder);
    TreeRecipe recipe = Recipe("mangueira", {});
    ASSERT_TRUE(SaveTreeRecipe(folder / "asset.quorin", recipe));
    Manifest manifest;
    ASSERT_TRUE(LoadManifest(folder / "asset.quorin", manifest));
    // Added to the file after the recipe was saved. The entry must show this category and not the
    // "Natureza" that trees of the trees folder get.
    manifest.pairs.emplace_back("categoria", "Frutiferas");
    ASSERT_TRUE(SaveManifest(folder / "asset.quorin", manifest));
    CopyPart("caixa.glb", root_ / "biblioteca" / "objetos" / "caixa");
    ASSERT_TRUE(WriteFileBytes(root_ / "biblioteca" / "objetos" / "caixa" / "asset.quorin",
                               "QUORIN_ASSET_1\ntipo = objeto\nid = caixa\nmodelo = caixa.glb\n"
                               "tamanho = 2\n"));

    // With these two set, Refresh lists the packages without loading them, which gives the slots
    // that LoadPackages fills.
    library_.onDemand = true;
    library_.listFromIndex = true;
    library_.indexFile = dir_.Path() / "cache" / "indice.txt";
    // Shared with the library, so the test can still read the log after handing it over.
    auto log = std::make_shared<HandleLog>();
    library_.interpreter = log;
    library_.Refresh();
    ASSERT_EQ(library_.entries.size(), 2u);
    // Taken while the entry is merely listed. It must still resolve after the load, which works
    // only if the load reuses the slot.
    const AssetHandle handle = library_.Handle("mangueira");
    ASSERT_EQ(library_.LoadPackages({"mangueira", "caixa"}), 2);
    ASSERT_EQ(library_.entries.size(), 2u);  // filled in place
    const SceneAsset* tree = library_.Get(handle);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->id, "mangueira");
    EXPECT_EQ(tree->treeIndex, 0);
    EXPECT_TRUE(tree->loaded);
    EXPECT_FALSE(tree->listedOnly);
    EXPECT_EQ(tree->category, "Frutiferas");
    EXPECT_EQ(tree->manifestPath, folder / "asset.quorin");
    EXPECT_EQ(tree->dependencies, PackageDependencies(tree->manifest));
    EXPECT_NE(std::find(tree->dependencies.begin(), tree->dependencies.end(), "tronco.glb"),
              tree->dependencies.end());

    // A model file package: no bundle, fitted to its "tamanho".
    const SceneAsset* box = library_.Find("caixa");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->loaded);
    EXPECT_EQ(box->bundleVersion, 0u);
    // The package asks for a size of 2, and its bounds are measured after that fit.
    EXPECT_NEAR(box->bounds.max.y - box->bounds.min.y, 2.0f, 1e-4f);

    // A registration into slot 4 resolves with index half 5, whatever the size.
    log->seen.clear();
    const int at = library_.RegisterTree(0, "x", nullptr, 4);
    ASSERT_EQ(log->seen.size(), 1u);
    // The upper 32 bits hold the slot plus one and the lower ones the library's generation. With
    // the added one, the handle of slot 0 is not zero.
    EXPECT_EQ(log->seen[0].second, (AssetHandle{5} << 32) | library_.generation);
    // Takes the made-up entry out again before the checks below.
    library_.RetirePackage(at);

    // Refused: an id already in the catalogue.
    std::string error;
    EXPECT_EQ(library_.LoadTreePackage(folder / "asset.quorin", error, -1), -1);
    // The path is given relative to the project folder, with forward slashes.
    EXPECT_EQ(error,
              "O id mangueira já está no catálogo; biblioteca/natureza/mangueira/"
              "asset.quorin ficou de fora.");
    // A refused package must not leave a tree behind.
    EXPECT_EQ(library_.trees.size(), 1u);
}

TEST_F(TreeDisplay, ModelEntriesStayTheCallersAndArePlacedByTheirMatrix) {
    const std::string path = MadeParts().Of("caixa.glb").string();
    Model model = LoadModelFile(path.c_str());
    ASSERT_GT(model.meshCount, 0);
    Matrix place{};
    // A scale of 2 along x and a shift of 10. The remaining fields start at zero, so the other
    // diagonal fields must be set to 1 by hand.
    place.m0 = 2.0f;
    place.m5 = place.m10 = place.m15 = 1.0f;
    place.m3 = 10.0f;  // moved 10 m along x
    SceneAsset* entry = library_.AddModel("caixa", "Caixa", "Teste", model, place);
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->loaded);
    EXPECT_FALSE(entry->ownsModel);
    // The box spans 0 to 1, so x runs from 2 x 0 + 10 = 10 to 2 x 1 + 10 = 12, while y keeps its
    // top at 1.
    EXPECT_FLOAT_EQ(entry->bounds.min.x, 10.0f);
    EXPECT_FLOAT_EQ(entry->bounds.max.x, 12.0f);
    EXPECT_FLOAT_EQ(entry->bounds.max.y, 1.0f);
    library_.Release();  // leaves the model alone
    EXPECT_NE(model.meshes[0].vertices, nullptr);
    // The library never owned the model, so the test frees it, while the window is still open.
    ReleaseModel(model, 0);
}

// Photos of a package entry: shot from the model, stored as a PNG that
// pngcheck accepts, and taken in the background for a listed entry.
TEST_F(TreeDisplay, PhotosAreShotStoredAndTakenForListedPackages) {
    CopyPart("caixa.glb", root_ / "biblioteca" / "objetos" / "caixa");
    ASSERT_TRUE(WriteFileBytes(root_ / "biblioteca" / "objetos" / "caixa" / "asset.quorin",
                               "QUORIN_ASSET_1\ntipo = objeto\nid = caixa\nmodelo = caixa.glb\n"));
    library_.onDemand = true;
    library_.listFromIndex = true;
    library_.indexFile = dir_.Path() / "cache" / "indice.txt";
    library_.Refresh();
    ASSERT_EQ(library_.LoadPackages({"caixa"}), 1);

    AssetPhotos photos;
    photos.folder = dir_.Path() / "fotos";
    Image shot = photos.Shoot(library_, 0);
    ASSERT_NE(shot.data, nullptr);
    ASSERT_EQ(shot.width, 192);
    const auto* px = static_cast<const unsigned char*>(shot.data);
    // Byte offset of the middle pixel of a 192 x 144 picture: row 72, column 96, four bytes a
    // pixel.
    const int centre = 4 * (72 * 192 + 96);
    EXPECT_GT(px[centre], 60);  // the red box, lit
    // Compares channels rather than exact values, so the check holds for other lighting as long as
    // the box is plainly red.
    EXPECT_LT(px[centre + 1], px[centre] / 2);
    EXPECT_EQ(px[0], 38);  // a corner keeps the background
    const std::uint64_t key = photos.Key(library_, 0);
    ASSERT_TRUE(photos.Write(key, shot));
    FreeImage(shot);
    const std::string check = "pngcheck -q '" + photos.File(key).string() + "'";
    // Needs pngcheck on the path. An outside program reads the file, so a mistake shared by the
    // library's own writer and reader would still show.
    EXPECT_EQ(std::system(check.c_str()), 0);
    EXPECT_NE(library_.entries[0].model.meshes[0].vertices, nullptr);  // left as it was

    // In the background: unloaded, wanted, loaded for the photo, unloaded again.
    photos.onDisk.clear();
    // Both the list of stored photos and the file are cleared; otherwise the photo would count as
    // present and nothing would be loaded for it.
    fs::remove(photos.File(key));
    library_.UnloadPackage(0);
    photos.Want(library_, 0);
    std::vector<long long> taken;
    auto photo = [&](long long index, Image&) { taken.push_back(index); };
    // The first step finds the package unloaded, starts its load and returns -1 because no photo
    // is finished yet.
    EXPECT_EQ(photos.Step(library_, nullptr, photo), -1);
    EXPECT_EQ(photos.pending, "caixa");
    EXPECT_EQ(photos.packageLoads, 1);
    // Withdrawing the wish does not cancel a load that has begun; the photo is still taken below.
    photos.Drop("caixa");  // the load goes on
    long long done = -1;
    // A limit on the wait, so that a load that never ends fails the test and does not hang it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (done < 0 && std::chrono::steady_clock::now() < end) {
        // Pump brings the load forward and Step takes the photo once the package is there, so both
        // must be called in every round.
        library_.Pump(6.0);
        done = photos.Step(library_, nullptr, photo);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(done, 0);
    // The callback ran once, for the entry at index 0.
    EXPECT_EQ(taken, (std::vector<long long>{0}));
    EXPECT_TRUE(library_.entries[0].listedOnly);  // unloaded after its photo
    const std::uint64_t again = photos.Key(library_, 0);
    EXPECT_EQ(again, key);  // same folder, id and background
    EXPECT_TRUE(photos.Has(again));
    Image read = photos.Read(again);
    EXPECT_EQ(read.width, 192);
    FreeImage(read);
    // Only the explicit Read above counts; taking and storing the photo read nothing back.
    EXPECT_EQ(photos.reads, 1);
}

}  // namespace
