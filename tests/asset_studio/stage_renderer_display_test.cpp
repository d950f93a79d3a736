// The stage on a real device: a package's collider drawn as wires over its
// bounds for each collision kind, rebuilt only when the stage key changes; a
// model without normals or materials lit face by face, read and compiled; and
// the horizontal brand mark loaded and drawn at the head of the about box.
// Pictures go to the gallery ("palco_colisao_<kind>.png",
// "palco_sem_normais_<fonte|pacote>.png", "sobre_com_marca.png").
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "asset_pipeline/asset_record.h"
#include "asset_studio/asset_editor.h"
#include "core/render/render2d.h"
#include "core/rhi/frame_state.h"
#include "core/rhi/image.h"
#include "core/rhi/image_draw.h"
#include "core/scene/tree_recipe.h"
#include "tests/asset_studio/hidden_window.h"
#include "tests/asset_studio/studio_fixtures.h"
#include "tests/support/test_support.h"

namespace quorin::editor {
namespace {

[[maybe_unused]] const bool kOwnDisplay = quorin::test::UsePrivateDisplay();

namespace fs = std::filesystem;
namespace rhi = core::rhi;

test::HiddenWindow* const window = test::AddHiddenWindow(320, 240, "quorin-palco");

fs::path Gallery() {
    const fs::path g = QUORIN_ASSET_STUDIO_PICTURES;
    fs::create_directories(g);
    return g;
}

// Pixels where green clearly leads, as the leaf sheets below are painted.
int LeafPixels(const Image& image) {
    const auto* p = static_cast<const unsigned char*>(image.data);
    const int channels = image.format == core::PIXELFORMAT_UNCOMPRESSED_R8G8B8 ? 3 : 4;
    int count = 0;
    for (int i = 0; i < image.width * image.height; ++i) {
        const unsigned char* px = p + static_cast<std::size_t>(i) * channels;
        if (px[1] > px[0] + 40 && px[1] > px[2] + 40) ++count;
    }
    return count;
}

// Pixels of the collider's amber (tk::Warning, 230 184 92) in a picture.
int AmberPixels(const Image& image) {
    const auto* p = static_cast<const unsigned char*>(image.data);
    const int channels = image.format == core::PIXELFORMAT_UNCOMPRESSED_R8G8B8 ? 3 : 4;
    int count = 0;
    for (int i = 0; i < image.width * image.height; ++i) {
        const unsigned char* px = p + static_cast<std::size_t>(i) * channels;
        if (px[0] > 170 && px[1] > 140 && px[2] < 130 && px[1] < px[0]) ++count;
    }
    return count;
}

class Stage : public ::testing::Test {
protected:
    test::TempDir dir;
    fs::path project;
    std::unique_ptr<AssetEditor> editor;
    UI ui;

    void SetUp() override {
        if (!window->opened) GTEST_SKIP() << "no display";
        project = test::MakeProject(dir.Path() / "Projeto");
        ui.scale = 1.0f;
    }
    void TearDown() override {
        if (editor) editor->Release();
    }
    void Open() {
        editor = std::make_unique<AssetEditor>();
        editor->paths.root = project;
        editor->Init({});
    }
};

TEST_F(Stage, ColliderWiresFollowTheCollisionKind) {
    core::CompileRequest r;
    r.sources = {test::WriteBox(dir.Path() / "f", "torre", 1.0f, 3.0f, 1.0f)};
    r.name = "Torre";
    r.libraryFolder = project / "assets" / "biblioteca";
    core::CompileResult result;
    std::string error;
    ASSERT_TRUE(core::CompileAsset(r, result, error)) << error;
    Open();
    ASSERT_NE(editor->SelectedEntry(), nullptr);
    editor->renderer.supersample = false;
    editor->dock.viewRect = Rectangle{0.0f, 0.0f, 400.0f, 300.0f};

    struct Case {
        core::AssetCollision kind;
        bool wires;
    };
    const Case cases[] = {{core::kCollisionBox, true},      {core::kCollisionCircle, true},
                          {core::kCollisionPassage, false}, {core::kCollisionMesh, true},
                          {core::kCollisionConvex, true},   {core::kCollisionTrunk, true}};
    std::size_t boxTriangles = 0;
    for (const Case& c : cases) {
        editor->formCollision = c.kind;
        const AssetPreviewRenderer::Stage stage = editor->StageState(ui);
        editor->renderer.RenderStage(editor->library, stage);
        const std::size_t triangles = editor->renderer.colliderWires.size();
        Image picture = rhi::ReadTexture(editor->renderer.stageTarget.texture);
        core::FlipImageVertically(&picture);
        const std::string id = core::AssetCollisionId(c.kind);
        EXPECT_TRUE(core::SaveImageFile(
            picture, (Gallery() / ("palco_colisao_" + id + ".png")).string().c_str()));
        EXPECT_EQ(triangles > 0, c.wires) << id;
        EXPECT_EQ(AmberPixels(picture) > 20, c.wires) << id << ": " << AmberPixels(picture);
        core::FreeImage(picture);
        if (c.kind == core::kCollisionBox) boxTriangles = triangles;
        if (c.kind == core::kCollisionCircle) EXPECT_GT(triangles, boxTriangles);
    }
    EXPECT_EQ(boxTriangles, 12u);

    // Turning the stage draws again without building the collider again.
    editor->formCollision = core::kCollisionCircle;
    AssetPreviewRenderer::Stage stage = editor->StageState(ui);
    editor->renderer.RenderStage(editor->library, stage);
    const auto* built = editor->renderer.colliderWires.data();
    const int renders = editor->renderer.stageRenders;
    stage.yaw += 0.5f;
    ASSERT_FALSE(editor->renderer.StageCurrent(stage));
    editor->renderer.RenderStage(editor->library, stage);
    EXPECT_EQ(editor->renderer.stageRenders, renders + 1);
    EXPECT_EQ(editor->renderer.colliderWires.data(), built);
    // Hidden collider: the bounds stay, the wires go from the picture.
    editor->showCollider = false;
    editor->renderer.RenderStage(editor->library, editor->StageState(ui));
    Image picture = rhi::ReadTexture(editor->renderer.stageTarget.texture);
    EXPECT_LE(AmberPixels(picture), 20);
    core::FreeImage(picture);
}

// A unit cube as OBJ text with neither normals nor a material library.
std::string BareCubeObj() {
    std::string text;
    for (int i = 0; i < 8; ++i) {
        text += std::string("v ") + ((i & 1) ? "1" : "0") + " " + ((i & 2) ? "1" : "0") + " " +
                ((i & 4) ? "1" : "0") + "\n";
    }
    const int faces[6][4] = {{1, 3, 4, 2}, {5, 6, 8, 7}, {1, 2, 6, 5},
                             {3, 7, 8, 4}, {1, 5, 7, 3}, {2, 4, 8, 6}};
    for (const auto& f : faces) {
        text += "f " + std::to_string(f[0]) + " " + std::to_string(f[1]) + " " +
                std::to_string(f[2]) + " " + std::to_string(f[3]) + "\n";
    }
    return text;
}

// Mean colour of a 5 x 5 block around (x, y).
std::array<int, 3> Around(const Image& image, int x, int y) {
    std::array<int, 3> sum{0, 0, 0};
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            const Color c = core::ImagePixel(image, x + dx, y + dy);
            sum[0] += c.r;
            sum[1] += c.g;
            sum[2] += c.b;
        }
    }
    for (int& v : sum) v /= 25;
    return sum;
}

TEST_F(Stage, AModelWithoutNormalsIsLitFaceByFace) {
    const fs::path cube = dir.Path() / "fontes" / "cubo.obj";
    test::WriteFileBytes(cube, BareCubeObj());
    Open();
    editor->renderer.supersample = false;
    editor->showCollider = false;
    editor->dock.viewRect = Rectangle{0.0f, 0.0f, 400.0f, 300.0f};
    AssetEditor::Input none;
    editor->DropFiles({cube});
    ASSERT_TRUE(test::WaitFor([&] {
        editor->Update(ui, &none);
        return editor->CanCompile() && editor->renderer.previewLoaded;
    })) << editor->status;

    for (const char* stage : {"fonte", "pacote"}) {
        SCOPED_TRACE(stage);
        if (std::string(stage) == "pacote") {
            editor->Run(AssetEditor::CompilePackage);
            ASSERT_TRUE(test::WaitFor([&] {
                editor->Update(ui, &none);
                const core::SceneAsset* e = editor->SelectedEntry();
                return !editor->sourceOpen && e != nullptr && e->loaded;
            })) << editor->status;
        }
        editor->renderer.RenderStage(editor->library, editor->StageState(ui));
        Image picture = rhi::ReadTexture(editor->renderer.stageTarget.texture);
        core::FlipImageVertically(&picture);
        const fs::path file = Gallery() / (std::string("palco_sem_normais_") + stage + ".png");
        EXPECT_TRUE(core::SaveImageFile(picture, file.string().c_str()));
        // From the default orbit the top lies above the centre, the front face
        // to its lower left, the right face to its lower right.
        const std::array<int, 3> top = Around(picture, 190, 80);
        const std::array<int, 3> front = Around(picture, 150, 180);
        const std::array<int, 3> side = Around(picture, 262, 165);
        const auto apart = [](const std::array<int, 3>& a, const std::array<int, 3>& b) {
            return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
        };
        EXPECT_GT(apart(top, front), 12) << top[0] << " " << front[0];
        EXPECT_GT(apart(front, side), 6) << front[0] << " " << side[0];
        // Neither the flat white nor the black of an unlit silhouette.
        EXPECT_LT(front[0], 250);
        EXPECT_GT(front[0], 60);
        core::FreeImage(picture);
    }
}

TEST_F(Stage, AnAssembledTreeStandsWithItsLeafCards) {
    // A plain white trunk and two green leaf sheets, in the trees folder.
    const fs::path trees = project / "assets" / "models" / "arvores";
    fs::create_directories(trees / "ipe");
    test::WriteFileBytes(trees / "ipe" / "tronco.gltf", test::BoxGltf());
    core::TreeRecipe recipe;
    recipe.id = "ipe";
    recipe.name = "Ipê";
    recipe.trunk = "tronco.gltf";
    for (const char* sheet : {"a.png", "b.png"}) {
        recipe.sheets.push_back({sheet, true});
        test::WriteFileBytes(trees / "ipe" / sheet, test::SolidPng(8, 8, 40, 160, 60, 255));
    }
    ASSERT_TRUE(core::SaveTreeRecipe(trees / "ipe.arvore", recipe));
    Open();
    ASSERT_TRUE(editor->SelectAsset("ipe"));
    const core::SceneAsset* entry = editor->SelectedEntry();
    ASSERT_NE(entry, nullptr);
    ASSERT_GE(entry->treeIndex, 0);
    ASSERT_TRUE(entry->loaded);
    ASSERT_GT(editor->library.trees[static_cast<std::size_t>(entry->treeIndex)].leafCount, 0);
    editor->renderer.supersample = false;
    editor->showCollider = false;
    editor->dock.viewRect = Rectangle{0.0f, 0.0f, 400.0f, 300.0f};
    editor->renderer.RenderStage(editor->library, editor->StageState(ui));
    Image picture = rhi::ReadTexture(editor->renderer.stageTarget.texture);
    core::FlipImageVertically(&picture);
    EXPECT_TRUE(core::SaveImageFile(picture, (Gallery() / "palco_arvore.png").string().c_str()));
    // The cards stand at the branch points around the white trunk.
    const int leaves = LeafPixels(picture);
    EXPECT_GT(leaves, 400) << leaves;
    core::FreeImage(picture);

    // Without the shared leaf material only the trunk stands: no green at all.
    Material material = editor->library.leafMaterial;
    editor->library.leafMaterial.maps = nullptr;
    AssetPreviewRenderer::Stage turned = editor->StageState(ui);
    turned.yaw += 0.01f;
    editor->renderer.RenderStage(editor->library, turned);
    editor->library.leafMaterial = material;
    Image bare = rhi::ReadTexture(editor->renderer.stageTarget.texture);
    EXPECT_LT(LeafPixels(bare), 20);
    core::FreeImage(bare);
}

// The stage's depth buffer is a renderbuffer: freed as a texture it took the
// texture of the same number with it, often the default one that plain
// materials and the 2D batch draw with.
TEST_F(Stage, ResizingAndReleasingTheStageKeepTheDefaultTexture) {
    Open();
    editor->dock.viewRect = Rectangle{0.0f, 0.0f, 400.0f, 300.0f};
    editor->renderer.RenderStage(editor->library, editor->StageState(ui));
    editor->dock.viewRect = Rectangle{0.0f, 0.0f, 300.0f, 200.0f};
    editor->renderer.RenderStage(editor->library, editor->StageState(ui));
    editor->Release();
    editor.reset();
    const Texture fallback{rhi::DefaultTextureId(), 1, 1, 1, 7};
    Image pixel = rhi::ReadTexture(fallback);
    const Color c = core::ImagePixel(pixel, 0, 0);
    EXPECT_EQ(c.r, 255);
    EXPECT_EQ(c.g, 255);
    EXPECT_EQ(c.b, 255);
    EXPECT_EQ(c.a, 255);
    core::FreeImage(pixel);
}

TEST_F(Stage, TheAboutBoxShowsTheBrandLockupWhenItsFileIsThere) {
    Open();
    EXPECT_EQ(editor->renderer.lockup.id, 0u);
    editor->Release();
    test::WriteFileBytes(project / "assets" / "marca" / "quorin-horizontal-lockup-512w.png",
                         test::SolidPng(256, 64, 250, 20, 30, 255));
    Open();
    ASSERT_NE(editor->renderer.lockup.id, 0u);
    EXPECT_GT(editor->renderer.lockup.mipmaps, 1);

    editor->layoutSizeOverride = Vector2{1000.0f, 700.0f};
    ui.Init(true);
    editor->Resize(ui);
    editor->dialog = 3;
    RenderTexture target = rhi::CreateRenderTarget(1000, 700);
    rhi::BeginTarget(target);
    core::render2d::ClearScreen(tk::Canvas);
    editor->Draw(ui);
    rhi::FlushBatch();
    rhi::EndTarget();
    Image picture = rhi::ReadTexture(target.texture);
    core::FlipImageVertically(&picture);
    EXPECT_TRUE(core::SaveImageFile(picture, (Gallery() / "sobre_com_marca.png").string().c_str()));
    // The mark, 48 high: a band of its red inside the dialog.
    const auto* p = static_cast<const unsigned char*>(picture.data);
    const int channels = picture.format == core::PIXELFORMAT_UNCOMPRESSED_R8G8B8 ? 3 : 4;
    int red = 0;
    for (int i = 0; i < picture.width * picture.height; ++i) {
        const unsigned char* px = p + static_cast<std::size_t>(i) * channels;
        if (px[0] > 230 && px[1] < 40 && px[2] < 50) ++red;
    }
    EXPECT_GE(red, 150 * 40);
    core::FreeImage(picture);
    rhi::DestroyFramebuffer(target.id);
    rhi::DestroyTexture(target.texture.id);
    if (target.depth.id != 0) rhi::DestroyRenderbuffer(target.depth.id);
    ui.Release();
}

}  // namespace
}  // namespace quorin::editor
