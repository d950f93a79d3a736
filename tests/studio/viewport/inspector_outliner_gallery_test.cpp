// The "detalhes" and "hierarquia" panels drawn by the real renderer as the
// editor lays them out, saved into the gallery (build tree,
// tests/studio/gallery): the inspector with one object (its transform rows,
// its asset's groups), with a door leaf's group open, with several objects
// and with nothing selected; the hierarchy with a tree of parents and
// children, one row selected and one parent collapsed, and with a search
// that filters it; and the content panel's tiles before and after their
// thumbnails arrive. Each picture is checked where the panel says it drew:
// the group headers and controls it noted, and the rows it recorded.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "asset_pipeline/asset_library.h"
#include "authoring/generators/building_kit.h"
#include "core/foundation/jobs.h"
#include "core/gpu_assets/device_session.h"
#include "core/platform/window.h"
#include "core/render/render2d.h"
#include "core/rhi/api.h"
#include "core/rhi/app_window.h"
#include "core/rhi/frame_state.h"
#include "core/rhi/image.h"
#include "core/rhi/image_draw.h"
#include "core/scene/scene_file.h"
#include "core/world/world.h"
#include "core/world/world_runtime.h"
#include "studio/assets/library.h"
#include "studio/map_editor.h"
#include "studio/viewport/inspector.h"
#include "tests/support/test_support.h"
#include "ui/palette.h"
#include "ui/ui.h"

namespace quorin::editor {
namespace {

[[maybe_unused]] const bool kOwnDisplay = test::UsePrivateDisplay();
namespace qc = quorin::core;
namespace fs = std::filesystem;

Color PixelAt(const Image& image, float x, float y) {
    const int px = std::clamp(static_cast<int>(x), 0, image.width - 1);
    const int py = std::clamp(static_cast<int>(y), 0, image.height - 1);
    const auto* p = static_cast<const unsigned char*>(image.data) +
                    (static_cast<std::size_t>(py) * image.width + px) * 4;
    return Color{p[0], p[1], p[2], p[3]};
}

bool Near(Color a, Color b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

// The share of the rectangle's pixels near the colour.
double Share(const Image& image, Rectangle r, Color colour, int tolerance) {
    int total = 0, near = 0;
    for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.height); ++y) {
        for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.width); ++x) {
            ++total;
            if (Near(PixelAt(image, static_cast<float>(x), static_cast<float>(y)), colour,
                     tolerance)) {
                ++near;
            }
        }
    }
    return total > 0 ? static_cast<double>(near) / total : 0.0;
}

// The share of the rectangle's pixels that differ between two pictures.
double Changed(const Image& a, const Image& b, Rectangle r) {
    int total = 0, changed = 0;
    for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.height); ++y) {
        for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.width); ++x) {
            ++total;
            const float fx = static_cast<float>(x), fy = static_cast<float>(y);
            if (!Near(PixelAt(a, fx, fy), PixelAt(b, fx, fy), 2)) ++changed;
        }
    }
    return total > 0 ? static_cast<double>(changed) / total : 0.0;
}

bool Inside(Rectangle outer, Rectangle inner) {
    return inner.width > 0.0f && inner.x >= outer.x && inner.y >= outer.y &&
           inner.x + inner.width <= outer.x + outer.width + 0.5f &&
           inner.y + inner.height <= outer.y + outer.height + 0.5f;
}

class PanelsGallery {
public:
    PanelsGallery()
        : scheduler_(qc::jobs::SchedulerLimits{1, 1, 64, 64}),
          world_(Paths()),
          runtime_(world_, scheduler_) {
        world_.Assets().SetFolders(dir_ / "biblioteca", dir_ / "arvores", dir_.Path());
        ui_.locator = qc::LocatorBesideExecutable();
        ui_.Init(true);
        ui_.shared->canvasSize = {1440.0f, 900.0f};
        editor_.mapPath = "maps/vale.scene";
        ctx_ = &editor_.Context(world_);
        target_ = qc::rhi::CreateRenderTarget(1440, 900);
    }
    ~PanelsGallery() {
        qc::rhi::DestroyFramebuffer(target_.id);
        qc::rhi::DestroyTexture(target_.texture.id);
        ui_.shared->controlNotes = nullptr;
        ui_.Release();
        runtime_.Release();
    }
    PanelsGallery(const PanelsGallery&) = delete;
    PanelsGallery& operator=(const PanelsGallery&) = delete;

    bool Ready() const { return target_.id != 0; }
    fs::path Folder() const { return dir_.Path(); }
    MapEditor& editor() { return editor_; }
    qc::World& world() { return world_; }
    void Entry(const std::string& id, const std::string& name, float w, float h, float d) {
        qc::SceneAsset entry;
        entry.id = id;
        entry.name = name;
        entry.category = "importados";
        entry.loaded = true;
        entry.manifestPath = dir_ / "biblioteca" / "importados" / id / "asset.quorin";
        entry.bounds.min = {-w / 2.0f, 0.0f, -d / 2.0f};
        entry.bounds.max = {w / 2.0f, h, d / 2.0f};
        world_.Assets().entries.push_back(std::move(entry));
    }

    // Draws the whole editor twice (the second frame sees the first's
    // layout) and saves the last; `notes` gets the last frame's controls.
    Image Shoot(const std::string& name) {
        for (int frame = 0; frame < 2; ++frame) {
            notes.clear();
            qc::rhi::BeginTarget(target_);
            qc::render2d::ClearScreen(tk::Canvas);
            UI ui = ui_;
            ui.shared->controlNotes = &notes;
            ui.shared->router.Feed(nullptr);
            editor_.Resize(ui);
            editor_.Draw(*ctx_, ui);
            ui.shared->controlNotes = nullptr;
            EXPECT_TRUE(ui.shared->clips.empty()) << name;
            qc::rhi::FlushBatch();
            qc::rhi::EndTarget();
        }
        Image image = qc::rhi::ReadTexture(target_.texture);
        qc::FlipImageVertically(&image);
        const fs::path gallery = fs::path(QUORIN_STUDIO_PICTURES);
        fs::create_directories(gallery);
        EXPECT_TRUE(qc::SaveImageFile(image, (gallery / (name + ".png")).string().c_str())) << name;
        return image;
    }
    // The rectangle of the first control of that name noted inside the
    // panel's area, or the zero rectangle: other panels note their own.
    Rectangle Note(const std::string& name, Rectangle within) const {
        for (const UIShared::ControlNote& n : notes) {
            if (n.name == name && Inside(within, n.rect)) return n.rect;
        }
        return Rectangle{};
    }

    std::vector<UIShared::ControlNote> notes;

private:
    qc::ProjectPaths Paths() {
        qc::ProjectPaths paths;
        paths.root = dir_.Path() / "vale";
        return paths;
    }
    test::TempDir dir_;
    qc::jobs::Scheduler scheduler_;
    qc::World world_;
    qc::WorldRuntime runtime_;
    UI ui_;
    MapEditor editor_;
    EditorContext* ctx_ = nullptr;
    RenderTexture target_{};
};

class StudioInspectorOutlinerGallery : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0') GTEST_SKIP() << "no display";
        qc::platform::RequestWindowFlags(qc::platform::window_flag::Hidden);
        ASSERT_TRUE(qc::platform::OpenAppWindow(1440, 900, "galeria"));
        scope_ = std::make_unique<qc::DeviceScope>(qc::Device::Graphics);
    }
    void TearDown() override {
        if (scope_) {
            scope_->Close();
            scope_.reset();
            qc::platform::CloseAppWindow();
        }
    }
    std::unique_ptr<qc::DeviceScope> scope_;
};

qc::SceneObject Thing(int id, const std::string& asset, const std::string& name, float x, float z,
                      int parent = 0) {
    qc::SceneObject o;
    o.id = id;
    o.asset = asset;
    o.name = name;
    o.x = x;
    o.z = z;
    o.parent = parent;
    return o;
}

// A house with its door and window, a garden with two stones, a lamp post
// and a stone by the river.
qc::Scene Village() {
    qc::Scene scene = qc::BlankScene("Vila do rio", 128.0f, 128.0f, false);
    qc::SceneObject door = Thing(2, "porta", "Porta da casa", 0.5f, 0.0f, 1);
    door.door = NewDoorLeaf(1.2f);
    door.body = qc::SceneObject::BodyKinematic;
    qc::SceneObject lamp = Thing(7, "poste", "Poste", 6.0f, 1.0f);
    lamp.locked = true;
    scene.objects = {Thing(1, "casa", "Casa", 2.0f, 3.0f),
                     door,
                     Thing(3, "janela", "Janela", -1.0f, 0.0f, 1),
                     Thing(4, "canteiro", "Jardim", -8.0f, 4.0f),
                     Thing(5, "pedra", "Pedra grande", 1.0f, 0.5f, 4),
                     Thing(6, "pedra", "Pedra pequena", -1.0f, 0.7f, 4),
                     lamp,
                     Thing(8, "pedra", "Pedra do rio", 12.0f, -6.0f)};
    scene.objects[0].yaw = 0.3f;
    scene.objects[0].scaleX = scene.objects[0].scaleY = scene.objects[0].scaleZ = 1.5f;
    scene.nextId = 9;
    return scene;
}

TEST_F(StudioInspectorOutlinerGallery, TheDetailsAndTheHierarchy) {
    PanelsGallery g;
    ASSERT_TRUE(g.Ready());
    MapEditor& e = g.editor();
    g.Entry("casa", "Casa de taipa", 6.0f, 4.0f, 5.0f);
    g.Entry("porta", "Porta de madeira", 1.2f, 2.1f, 0.1f);
    g.Entry("janela", "Janela de duas folhas", 1.0f, 1.2f, 0.1f);
    g.Entry("canteiro", "Canteiro", 3.0f, 0.3f, 3.0f);
    g.Entry("pedra", "Pedra", 0.8f, 0.6f, 0.8f);
    g.Entry("poste", "Poste de luz", 0.3f, 3.0f, 0.3f);
    g.world().document.Reset(Village());
    e.inspector.mapOpen = true;

    // ---- The inspector. ----
    // One object: the house, with its transform rows and its asset's groups.
    e.selection.ids = {1};
    Image one = g.Shoot("detalhes-um-objeto");
    const Rectangle details = e.PanelArea("detalhes");
    ASSERT_GT(details.width, 0.0f);
    ASSERT_GT(details.height, 200.0f);
    const InspectorGrid grid = InspectorGridFor(details.width);
    {
        const Rectangle transform = g.Note("grupo:Transformação", details);
        ASSERT_TRUE(Inside(details, transform)) << "the transform group is in the panel";
        EXPECT_TRUE(Inside(details, g.Note("grupo:Geral", details)));
        EXPECT_LT(g.Note("grupo:Geral", details).y, transform.y);
        // The three vector rows start with their X, Y and Z tabs, stacked in
        // that order in the field column below the group's header.
        const float tabX = details.x + grid.fieldX + 3.0f;
        std::vector<float> xs, ys, zs;
        for (float y = transform.y + 26.0f; y < details.y + details.height; y += 1.0f) {
            const Color c = PixelAt(one, tabX, y);
            if (Near(c, tk::AxisX, 6)) xs.push_back(y);
            if (Near(c, tk::AxisY, 6)) ys.push_back(y);
            if (Near(c, tk::AxisZ, 6)) zs.push_back(y);
        }
        ASSERT_FALSE(xs.empty()) << "no X tab under Transformação";
        ASSERT_FALSE(ys.empty()) << "no Y tab under Transformação";
        ASSERT_FALSE(zs.empty()) << "no Z tab under Transformação";
        EXPECT_LT(xs.front(), ys.front());
        EXPECT_LT(ys.front(), zs.front());
        // A tab is one 24-unit row tall, and the next axis follows 26 below.
        EXPECT_NEAR(ys.front() - xs.front(), 26.0f, 1.5f);
        EXPECT_NEAR(zs.front() - ys.front(), 26.0f, 1.5f);
        // The number fields hold their values as text in the value column.
        const Rectangle values{details.x + grid.fieldX + 18.0f, xs.front(), grid.fieldW - 18.0f,
                               24.0f * 3.0f};
        EXPECT_GT(Share(one, values, tk::Text, 70), 0.01) << "no numbers in the value column";
        // The header names the house over the panel's background.
        const Rectangle header{details.x + 40.0f, details.y + 4.0f, details.width - 52.0f, 36.0f};
        EXPECT_GT(Share(one, header, tk::Text, 60), 0.01);
        // The asset's own collision group follows for an object of the library.
        const Rectangle collision = g.Note("grupo:Colisão do asset", details);
        if (collision.width > 0.0f) EXPECT_GT(collision.y, transform.y);
    }

    // The door leaf: the other groups closed, the door's rows in view.
    e.selection.ids = {2};
    e.inspector.generalOpen = e.inspector.transformOpen = e.inspector.lookOpen = false;
    e.inspector.collisionOpen = e.inspector.physicsOpen = false;
    e.inspector.doorOpen = true;
    Image door = g.Shoot("detalhes-porta");
    {
        const Rectangle group = g.Note("grupo:Porta", details);
        ASSERT_TRUE(Inside(details, group)) << "the door group is in the panel";
        const Rectangle leaf = g.Note("Este objeto é a folha de uma porta", details);
        ASSERT_TRUE(Inside(details, leaf));
        EXPECT_GT(leaf.y, group.y);
        // The leaf is checked: its box is filled with the selection colour.
        const Rectangle box{leaf.x, leaf.y + 2.0f, 16.0f, 16.0f};
        EXPECT_GT(Share(door, box, tk::Primary, 8), 0.4) << "the door leaf's box is not checked";
        // The hinge's two sides follow in the field column.
        const Rectangle left = g.Note("Esquerda", details), right = g.Note("Direita", details);
        ASSERT_TRUE(Inside(details, left));
        ASSERT_TRUE(Inside(details, right));
        EXPECT_GT(left.y, leaf.y);
        EXPECT_LT(left.x, right.x);
        EXPECT_GE(left.x, details.x + grid.fieldX - 1.0f);
        // A new leaf hinges on the left: that segment is the chosen one.
        EXPECT_GT(Share(door, left, tk::Primary, 8), 0.5);
        EXPECT_LT(Share(door, right, tk::Primary, 8), 0.1);
        EXPECT_GT(Changed(one, door, details), 0.02);
    }
    e.inspector = InspectorState{};
    e.inspector.mapOpen = true;

    // Several objects: the group's summary rows and its four buttons.
    e.selection.ids = {5, 6, 8};
    Image several = g.Shoot("detalhes-varios-objetos");
    {
        const Rectangle group = g.Note("grupo:Seleção", details);
        ASSERT_TRUE(Inside(details, group)) << "the selection group is in the panel";
        const Rectangle rows{details.x + grid.fieldX, group.y + 30.0f, grid.fieldW, 26.0f * 4.0f};
        EXPECT_GT(Share(several, rows, tk::Text, 60), 0.01) << "no values in the summary rows";
        const Rectangle frame = g.Note("Enquadrar", details), erase = g.Note("Excluir", details);
        ASSERT_TRUE(Inside(details, frame));
        ASSERT_TRUE(Inside(details, erase));
        EXPECT_GT(frame.y, rows.y);
        EXPECT_GT(erase.y, frame.y);
        EXPECT_GT(Changed(door, several, details), 0.02);
    }

    // Nothing selected: the empty state's header and hint, then the map.
    e.selection.ids.clear();
    Image nothing = g.Shoot("detalhes-nada-selecionado");
    {
        const Rectangle map = g.Note("grupo:Mapa", details);
        ASSERT_TRUE(Inside(details, map)) << "the map summary is in the panel";
        const Rectangle header{details.x + 40.0f, details.y + 4.0f, details.width - 52.0f, 36.0f};
        EXPECT_GT(Share(nothing, header, tk::Text, 60), 0.01) << "no header text";
        // The hint's muted lines fill the space between the header and the map group.
        const Rectangle hint{details.x + 12.0f, details.y + 48.0f, details.width - 24.0f,
                             map.y - details.y - 48.0f};
        ASSERT_GT(hint.height, 20.0f);
        EXPECT_GT(Share(nothing, hint, tk::TextMuted, 40), 0.01) << "no hint under the header";
        // No transform tabs remain from the object views.
        const Rectangle column{details.x + grid.fieldX, details.y, 16.0f, details.height};
        EXPECT_LT(Share(nothing, column, tk::AxisX, 6), 0.001);
        EXPECT_GT(Changed(several, nothing, details), 0.02);
    }

    // ---- The hierarchy. ----
    // The lamp post selected, the garden collapsed.
    e.selection.ids = {7};
    e.outliner.collapsed = {4};
    Image tree = g.Shoot("hierarquia-arvore");
    const Rectangle outliner = e.PanelArea("hierarquia");
    ASSERT_GT(outliner.width, 0.0f);
    auto rowOf = [&](int id) {
        for (const auto& [row, r] : e.outliner.rowRects) {
            if (row == id) return r;
        }
        return Rectangle{};
    };
    // Below the row's text: its left end, past the active mark, before the name.
    auto plain = [](Rectangle r) { return Rectangle{r.x + 4.0f, r.y + 2.0f, 12.0f, 20.0f}; };
    // Where the name starts, past the indent of a child and its icon.
    auto nameBox = [&](int id) {
        const Rectangle r = rowOf(id);
        return Rectangle{r.x + 40.0f, r.y + 4.0f, 110.0f, 16.0f};
    };
    {
        for (int id : {1, 2, 3, 4, 7, 8}) {
            EXPECT_TRUE(Inside(outliner, rowOf(id))) << "row " << id;
        }
        EXPECT_EQ(rowOf(5).width, 0.0f) << "a child of the collapsed garden is listed";
        EXPECT_EQ(rowOf(6).width, 0.0f) << "a child of the collapsed garden is listed";
        // Children sit under their parent, one indent in.
        EXPECT_NEAR(rowOf(2).y - rowOf(1).y, kOutlinerRowHeight, 1.0f);
        EXPECT_NEAR(e.TestHierarchyRow(2).x - e.TestHierarchyRow(1).x, kOutlinerIndent / 2.0f,
                    1.0f);  // the name rect's centre moves by half the indent
        // The selected row is filled with the selection colour and marked as
        // the active one; the others are not.
        const Rectangle lamp = rowOf(7);
        EXPECT_GT(Share(tree, plain(lamp), tk::Primary, 8), 0.9) << "the selected row is not lit";
        EXPECT_TRUE(Near(PixelAt(tree, lamp.x + 1.0f, lamp.y + 12.0f), tk::Focus, 8));
        for (int id : {1, 4, 8}) {
            EXPECT_LT(Share(tree, plain(rowOf(id)), tk::Primary, 8), 0.05) << "row " << id;
        }
        // Every row's name is drawn in it.
        for (int id : {1, 2, 3, 4, 7, 8}) {
            const Rectangle r = nameBox(id);
            EXPECT_GT(Share(tree, r, tk::TextSecondary, 50) + Share(tree, r, tk::Text, 50), 0.02)
                << "row " << id << " holds no name";
        }
    }

    // A search for the stones: their rows and the garden that holds two of
    // them; the garden's collapse gives way to the search.
    e.outliner.search = "pedra";
    e.selection.ids = {5};
    Image search = g.Shoot("hierarquia-busca");
    {
        for (int id : {4, 5, 6, 8}) {
            EXPECT_TRUE(Inside(outliner, rowOf(id))) << "row " << id;
        }
        for (int id : {1, 2, 3, 7}) {
            EXPECT_EQ(rowOf(id).width, 0.0f) << "row " << id << " does not match";
        }
        EXPECT_LT(rowOf(4).y, rowOf(5).y);
        EXPECT_LT(rowOf(6).y, rowOf(8).y);
        // The garden holds no match: its name is drawn disabled; a match that
        // is not selected in the plain secondary text.
        EXPECT_GT(Share(search, nameBox(4), tk::TextDisabled, 20), 0.02);
        EXPECT_LT(Share(search, nameBox(4), tk::TextSecondary, 20), 0.005);
        EXPECT_GT(Share(search, nameBox(6), tk::TextSecondary, 20), 0.02);
        EXPECT_GT(Share(search, plain(rowOf(5)), tk::Primary, 8), 0.9);
        EXPECT_GT(Changed(tree, search, outliner), 0.01);
    }
    for (Image* image : {&one, &door, &several, &nothing, &tree, &search}) qc::FreeImage(*image);
}

// The content panel over the building kit's real models: first the
// placeholders while nothing is rendered, then the thumbnails made from the
// photos, in the same tiles.
TEST_F(StudioInspectorOutlinerGallery, TheContentPanelWithThumbnails) {
    PanelsGallery g;
    ASSERT_TRUE(g.Ready());
    MapEditor& e = g.editor();
    std::vector<std::string> kit;
    std::string error;
    ASSERT_TRUE(authoring::InstallBuildingKit(g.Folder() / "biblioteca", "quorin_kit",
                                              g.Folder() / "kit-fontes", kit, error))
        << error;
    qc::AssetLibrary& library = g.world().Assets();
    library.reader = nullptr;  // the models themselves, as the editor loads them
    library.Refresh();
    ASSERT_GE(library.entries.size(), kit.size());
    for (const qc::SceneAsset& entry : library.entries) ASSERT_TRUE(entry.loaded) << entry.id;
    e.previews.photos.folder = g.Folder() / "fotos";
    e.previews.Init(qc::FileLocator{g.Folder(), {}});
    e.library.tileSize = 128.0f;
    e.ShowPanel("conteudo");

    Image before = g.Shoot("conteudo-sem-miniaturas");
    // Every tile drawn asked for its picture; none is there yet.
    EXPECT_GT(e.library.contentViewRect.width, 0.0f) << "the content panel is not drawn";
    EXPECT_FALSE(e.previews.queue.empty());
    for (const EditorPreviews::Thumb& thumb : e.previews.thumbs) EXPECT_EQ(thumb.texture.id, 0u);

    for (int pump = 0; pump < 64 && !e.previews.queue.empty(); ++pump) {
        e.PumpThumbnails(g.world(), 1.0e9);
    }
    Image after = g.Shoot("conteudo-com-miniaturas");
    int pictures = 0;
    for (int k = 0; k < static_cast<int>(kit.size()); ++k) {
        const Rectangle tile = DrawnTile(e.library, k);
        if (!(tile.width > 0.0f)) continue;
        // The picture area: the placeholder gave way to the model's photo.
        // The panel draws in its own units, placed at its area (scale 1 here).
        const Rectangle panel = e.PanelArea("conteudo");
        const Rectangle area{panel.x + tile.x + 2.0f, panel.y + tile.y + 2.0f, tile.width - 4.0f,
                             std::round(0.75f * tile.width) - 2.0f};
        EXPECT_GT(Changed(before, after, area), 0.3) << "tile " << k;
        // Not one flat colour: a lit model over the photo's background.
        EXPECT_LT(Share(after, area, tk::Recessed, 4), 0.5) << "tile " << k;
        ++pictures;
    }
    EXPECT_GE(pictures, 2);
    EXPECT_EQ(e.previews.photos.shots, static_cast<int>(library.entries.size()));
    qc::FreeImage(before);
    qc::FreeImage(after);
}

}  // namespace
}  // namespace quorin::editor
