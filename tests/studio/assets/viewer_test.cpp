// The asset viewer: opening and stepping through the catalogue, the pose and
// its limits, the details of the side panel and the digit grouping of counts
// (the most negative count a manifest can hold included); then the viewer
// drawn headless with real glyph metrics: the toolbar's buttons by what the
// entry and the area allow, the loading card, the side panel's rows, groups,
// content height, wheel scroll and thumb.

#include "studio/assets/viewer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/studio/library_fixture.h"
#include "tests/ui/ui_test_support.h"
#include "ui/palette.h"

namespace quorin::editor {
namespace {

using test_library::LibraryWorld;

// The lowest value is the hard one: its magnitude, 2147483648, does not fit a signed 32-bit
// integer, so negating it in that type would overflow. -123 checks that the sign is not counted as
// a digit, which would put a dot before the 1.
TEST(ViewerTexts, ThousandsGroupsTheMagnitudeOfAnyThirtyTwoBitValue) {
    struct Case {
        std::int32_t value;
        const char* text;
    };
    const Case cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1.000"},
        {1234567, "1.234.567"},
        {-123, "-123"},
        {-1234, "-1.234"},
        {std::numeric_limits<std::int32_t>::max(), "2.147.483.647"},
        {std::numeric_limits<std::int32_t>::min(), "-2.147.483.648"},
    };
    for (const Case& c : cases) EXPECT_EQ(Thousands(c.value), c.text) << c.value;
}

// Counts come from manifest text. Numbers beyond 32 bits stop at the nearest limit, while text
// that is not wholly a number, such as 12x, or is empty gives 0 rather than the digits read so
// far.
TEST(ViewerTexts, ManifestCountsAndSizes) {
    struct Case {
        const char* text;
        std::int32_t value;
    };
    const Case cases[] = {{"1234", 1234},
                          {"-2147483648", std::numeric_limits<std::int32_t>::min()},
                          {"99999999999", std::numeric_limits<std::int32_t>::max()},
                          {"-99999999999", std::numeric_limits<std::int32_t>::min()},
                          {"12x", 0},
                          {"", 0}};
    for (const Case& c : cases) EXPECT_EQ(ManifestCount(c.text), c.value) << c.text;
    // The size is max minus min on the three axes, with two decimals and a decimal comma.
    BoundingBox box;
    box.min = {0.0f, 0.0f, 0.0f};
    box.max = {1.0f, 0.5f, 2.25f};
    EXPECT_EQ(ViewerSizeText(box), "1,00 × 0,50 × 2,25 m");
    box.max = {1.2f, 0.85f, 2.0f};
    EXPECT_EQ(ViewerSizeText(box), "1,20 × 0,85 × 2,00 m");
}

TEST(ViewerPose, DragAndWheelStopAtTheirLimits) {
    ViewerState v;
    ResetViewerPose(v);
    // The yaw turns by 0.008 radians per unit of drag and against its direction: 100 units take
    // 0.8 from the starting 0.6.
    OrbitViewer(v, {100.0f, 0.0f});
    EXPECT_FLOAT_EQ(v.viewerYaw, 0.6f - 0.8f);
    // Drags far larger than the range show that the pitch is held between -0.6 and 1.5.
    OrbitViewer(v, {0.0f, 10000.0f});
    EXPECT_FLOAT_EQ(v.viewerPitch, 1.5f);
    OrbitViewer(v, {0.0f, -10000.0f});
    EXPECT_FLOAT_EQ(v.viewerPitch, -0.6f);
    // A positive wheel value lowers the zoom figure, down to 0.35, and a negative one raises it,
    // up to 4.
    ZoomViewer(v, 100.0f);
    EXPECT_FLOAT_EQ(v.viewerZoom, 0.35f);
    ZoomViewer(v, -100.0f);
    EXPECT_FLOAT_EQ(v.viewerZoom, 4.0f);
    // A NaN passes through ordinary comparisons as false, so it could slip past a limit check; the
    // zoom must keep its last value.
    ZoomViewer(v, std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(v.viewerZoom, 4.0f);
    struct Width {
        float area, panel;
    };
    // One unit below 560 the panel disappears. At 560 it has its smallest width, 240; at 900 it
    // takes 32 percent, 288; at 2000 that share would be 640, so it is held at 320.
    for (const Width& w : {Width{559.0f, 0.0f}, Width{560.0f, 240.0f}, Width{900.0f, 288.0f},
                           Width{2000.0f, 320.0f}}) {
        EXPECT_FLOAT_EQ(ViewerPanelWidth(w.area), w.panel) << w.area;
    }
}

TEST(ViewerOpening, PoseResetsOnOpenButNotWhenSteppingAndScrollAlways) {
    LibraryWorld w;
    w.Add({.id = "um"});
    w.Add({.id = "dois"});
    // Only indices 0 and 1 exist, so the call must leave the viewer closed, which is index -1.
    w.editor.OpenViewer(w.context(), 5);  // outside the catalogue
    EXPECT_EQ(w.editor.viewer.viewerIndex, -1);
    w.editor.OpenViewer(w.context(), 1);
    EXPECT_EQ(w.editor.viewer.viewerIndex, 1);
    EXPECT_EQ(w.editor.status,
              "Visualizador: arraste para girar, a roda aproxima, as setas trocam o asset, M "
              "mostra a malha, R reinicia a câmera.");
    // The drag moves the pose off its defaults; otherwise a kept pose and a reset one would look
    // the same below.
    OrbitViewer(w.editor.viewer, {50.0f, 50.0f});
    w.editor.viewer.panelScroll = 80.0f;
    const float yaw = w.editor.viewer.viewerYaw;
    // Going from entry 1 to 0 with the viewer open counts as a step: the pose stays, but the
    // scroll goes back to the top because the panel now holds other details.
    w.editor.OpenViewer(w.context(), 0);
    EXPECT_FLOAT_EQ(w.editor.viewer.viewerYaw, yaw);
    EXPECT_EQ(w.editor.viewer.panelScroll, 0.0f);
    // Index -1 marks the viewer as closed, so the next call is a fresh opening and restores the
    // default yaw, pitch and zoom.
    w.editor.viewer.viewerIndex = -1;
    w.editor.OpenViewer(w.context(), 0);
    EXPECT_FLOAT_EQ(w.editor.viewer.viewerYaw, 0.6f);
    EXPECT_FLOAT_EQ(w.editor.viewer.viewerPitch, 0.35f);
    EXPECT_FLOAT_EQ(w.editor.viewer.viewerZoom, 1.0f);
}

TEST(ViewerDetails, KindFileCountsAndTextures) {
    LibraryWorld w;
    core::SceneAsset& listed = w.Add({.id = "caixa", .loaded = false, .listed = true});
    // The lowest 32-bit count must travel from manifest text into the details without changing.
    listed.manifest.Set("triangulos", "-2147483648");
    listed.manifest.Set("vertices", "1234567");
    w.Add({.id = "cenario", .package = false});
    // The library has a model to fetch for this id only through this entry; the request checked
    // below carries the same id.
    w.assets().deferred["caixa"] = listed.manifestPath;
    w.editor.OpenViewer(w.context(), 0);
    const ViewerState::Info& info = w.editor.viewer.info;
    EXPECT_EQ(info.kind, "Objeto da biblioteca");
    EXPECT_EQ(info.file, "modelo.glb");
    EXPECT_EQ(info.triangles, std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(Thousands(info.vertices), "1.234.567");
    // An entry that is only listed has no materials to inspect yet, so the texture row says they
    // come with the model.
    EXPECT_EQ(info.colourTextures, "chegam com o modelo");
    // Opening a listed entry asks the library for it.
    ASSERT_EQ(w.assets().requests.size(), 1u);
    EXPECT_EQ(w.assets().requests.front().first, "caixa");

    w.editor.OpenViewer(w.context(), 1);
    // An entry outside a package is described as part of the scene, made by code, with no file
    // name and no textures.
    EXPECT_EQ(w.editor.viewer.info.kind, "Objeto do cenário");
    EXPECT_EQ(w.editor.viewer.info.file, "gerado por código, sem arquivo");
    EXPECT_EQ(w.editor.viewer.info.colourTextures, "nenhuma, cor por vértice");
}

TEST(ViewerDetails, SharedTexturesCountOnce) {
    LibraryWorld w;
    core::SceneAsset& entry = w.Add({.id = "mesa"});
    // Slot 0 of a material's maps holds its colour texture. The other slots stay zeroed, so only
    // the three set below can count.
    MaterialMap maps[3][kMaterialMaps] = {};
    // The first figure in a Texture is its id. Materials 0 and 1 share id 7, so the details must
    // list 512×512 once.
    maps[0][0].texture = Texture{7, 512, 512, 1, 0};
    maps[1][0].texture = Texture{7, 512, 512, 1, 0};
    maps[2][0].texture = Texture{9, 1, 1, 1, 0};  // a 1-pixel colour is no texture
    Material materials[3];
    for (int i = 0; i < 3; ++i) materials[i].maps = maps[i];
    entry.model.materials = materials;
    entry.model.materialCount = 3;
    w.editor.OpenViewer(w.context(), 0);
    EXPECT_EQ(w.editor.viewer.info.colourTextures, "512×512");
    // The model points at arrays on this function's stack. The library world was declared before
    // them and is destroyed after them, so the pointers are cleared while the arrays still exist.
    entry.model.materials = nullptr;
    entry.model.materialCount = 0;
}

// The viewer drawn over a viewport area of the given size (the area begins
// below the 26-unit document tabs), with anchors recorded as the probes see them.
class ViewerDrawing : public ::testing::Test {
protected:
    // Without measuring, no anchors would be recorded and the lookups by name would find nothing.
    ViewerDrawing() {
        h.ui.shared->canvasSize = {1400.0f, 900.0f};
        w.editor.measuring = true;
        Area(1000.0f, 700.0f);
    }
    void Area(float width, float height) {
        // The height passed in is the usable area; the tab strip's 26 units are added because
        // viewRect includes them.
        w.editor.dock.viewRect = Rectangle{0.0f, 0.0f, width, height + 26.0f};
    }
    void Frame() {
        // Cleared before drawing, so that a control left out this time cannot be found through an
        // anchor of the frame before.
        w.editor.anchors.clear();
        h.Frame([&](UI& ui) { w.editor.DrawViewer(w.context(), ui); });
    }
    // The layout pass (wheel over the side panel) and then the drawing, as
    // the editor's frame runs them; the dock keeps the area set by hand.
    void LaidOutFrame() {
        w.editor.anchors.clear();
        h.Frame([&](UI& ui) {
            const Rectangle area = w.editor.dock.viewRect;
            // Resize runs before the drawing so that a wheel turn is already scrolled and clamped
            // in the frame that shows it. It also lays out the dock, hence the saved rectangle is
            // put back in between.
            w.editor.Resize(ui);
            w.editor.dock.viewRect = area;
            w.editor.DrawViewer(w.context(), ui);
        });
    }
    // The pointer leads into the anchor list and is good only until the next Frame or LaidOutFrame
    // clears it.
    const ControlAnchor* Anchor(const std::string& name) const {
        for (const ControlAnchor& a : w.editor.anchors) {
            if (a.name == name) return &a;
        }
        return nullptr;
    }
    void Click(const std::string& name) {
        // A first frame places the controls for the current state, so a click works right after
        // the test has changed the viewer.
        Frame();
        const ControlAnchor* a = Anchor(name);
        // A failed assertion here leaves Click only; the calling test goes on.
        ASSERT_NE(a, nullptr) << name;
        const Vector2 centre{a->rect.x + a->rect.width / 2.0f, a->rect.y + a->rect.height / 2.0f};
        h.InjectedClick(centre, [&] { Frame(); });
        // The clock moves on a second so that two clicks on the same button, as in the stepping
        // test, do not fall at the same moment.
        h.clock.now += 1.0;
    }
    // Joins the frame's texts with spaces, so Says also finds a phrase that is part of a longer
    // text. Where a text must stand alone, the tests search h.texts instead.
    std::string Shown() const {
        std::string all;
        for (const std::string& t : h.texts) all += t + " ";
        return all;
    }
    bool Says(const std::string& text) const { return Shown().find(text) != std::string::npos; }

    editor::test::UiHarness h;
    LibraryWorld w;
};

TEST_F(ViewerDrawing, TheArrowButtonsWrapAroundKeepThePoseAndCloseEndsIt) {
    for (const char* id : {"a", "b", "c"}) w.Add({.id = id});
    w.editor.OpenViewer(w.context(), 0);
    // A pose away from the defaults, so that the checks after the steps can tell kept from reset.
    OrbitViewer(w.editor.viewer, {40.0f, 30.0f});
    const float yaw = w.editor.viewer.viewerYaw, pitch = w.editor.viewer.viewerPitch;
    struct Step {
        const char* button;
        int index;
    };
    // From index 0 the steps go back to 2, forward to 0, on to 1 and back to 0, crossing the end
    // of the catalogue in both directions.
    for (const Step step : {Step{"Visualizador/Anterior", 2}, Step{"Visualizador/Próximo", 0},
                            Step{"Visualizador/Próximo", 1}, Step{"Visualizador/Anterior", 0}}) {
        // Set anew before each click, because the step before has already brought it to 0.
        w.editor.viewer.panelScroll = 50.0f;
        Click(step.button);
        EXPECT_EQ(w.editor.viewer.viewerIndex, step.index) << step.button;
        EXPECT_EQ(w.editor.viewer.panelScroll, 0.0f) << step.button;
        EXPECT_FLOAT_EQ(w.editor.viewer.viewerYaw, yaw);
        EXPECT_FLOAT_EQ(w.editor.viewer.viewerPitch, pitch);
    }
    EXPECT_TRUE(Says("1 de 3")) << Shown();
    Click("Visualizador/Fechar");
    EXPECT_EQ(w.editor.viewer.viewerIndex, -1);
    // A closed viewer must add neither texts nor anchors, or hidden buttons could still be
    // reported.
    Frame();
    EXPECT_TRUE(h.texts.empty());
    EXPECT_TRUE(w.editor.anchors.empty());

    // One entry: both arrows reopen it.
    LibraryWorld one;
    one.Add({.id = "so"});
    one.editor.OpenViewer(one.context(), 0);
    // The index cannot show that anything happened, since next and previous both lead back to 0.
    // The scroll falling from 30 to 0 does, while the yaw of 1.25 shows that this was a step and
    // not a fresh opening.
    one.editor.viewer.panelScroll = 30.0f;
    one.editor.viewer.viewerYaw = 1.25f;
    one.editor.measuring = true;
    one.editor.dock.viewRect = w.editor.dock.viewRect;
    const auto frame = [&] {
        one.editor.anchors.clear();
        h.Frame([&](UI& ui) { one.editor.DrawViewer(one.context(), ui); });
    };
    frame();
    const ControlAnchor* next = nullptr;
    for (const ControlAnchor& a : one.editor.anchors) {
        if (a.name == "Visualizador/Próximo") next = &a;
    }
    ASSERT_NE(next, nullptr);
    // The point lies 14 units in from the button's corner, which is enough to hit it.
    h.InjectedClick({next->rect.x + 14.0f, next->rect.y + 14.0f}, frame);
    EXPECT_EQ(one.editor.viewer.viewerIndex, 0);
    EXPECT_EQ(one.editor.viewer.panelScroll, 0.0f);
    EXPECT_FLOAT_EQ(one.editor.viewer.viewerYaw, 1.25f);
}

TEST_F(ViewerDrawing, ButtonsFollowTheEntryAndTheAreaWidth) {
    w.Add({.id = "caixa", .name = "Caixa", .folder = "Objetos"});
    w.Add({.id = "jogo", .name = "Pedra do jogo", .package = false});
    w.Add({.id = "perdido", .name = "Perdido", .loaded = false});
    w.Add({.id = "lista", .name = "Listado", .listed = true});
    struct Case {
        int index;
        float width;
        bool place, editToolbar, editPanel, panel;
        const char* says;
    };
    // At 759 the toolbar drops its asset editor button, but the panel keeps its own; at 559 the
    // panel goes and takes that button with it. The scene object has no package to edit. The entry
    // neither loaded nor listed cannot be placed, while the listed one can, although its model is
    // still loading.
    const Case cases[] = {
        {0, 1000.0f, true, true, true, true, "Objetos · 1 de 4"},
        {0, 759.0f, true, false, true, true, "Tamanho e comportamento: Ferramentas"},
        {0, 559.0f, true, false, false, false, "Caixa"},
        {1, 1000.0f, true, false, false, true, "Objeto do cenário"},
        {2, 1000.0f, false, true, true, true, "indisponível: o modelo"},
        {3, 1000.0f, true, true, true, true, "carregando o modelo"},
    };
    for (const Case& c : cases) {
        Area(c.width, 700.0f);
        w.editor.OpenViewer(w.context(), c.index);
        Frame();
        const std::string at = std::to_string(c.index) + " " + std::to_string(c.width);
        EXPECT_EQ(Anchor("Visualizador/Colocar no mapa") != nullptr, c.place) << at;
        EXPECT_EQ(Anchor("Visualizador/Abrir no editor de assets") != nullptr, c.editToolbar) << at;
        EXPECT_EQ(Anchor("Visualizador/Abrir (Detalhes)") != nullptr, c.editPanel) << at;
        EXPECT_EQ(Says("Detalhes do asset"), c.panel) << at;
        EXPECT_TRUE(Says(c.says)) << at << ": " << Shown();
        for (const char* always :
             {"Visualizador/Anterior", "Visualizador/Próximo", "Visualizador/Fechar",
              "Visualizador/Malha", "Visualizador/Câmera"}) {
            EXPECT_NE(Anchor(always), nullptr) << at << " " << always;
        }
        // Without a panel the stage takes the whole width.
        const Rectangle stage = w.editor.ViewerStage();
        // Panel and stage share the width with a one-unit line between them, which is the 1 taken
        // off.
        EXPECT_FLOAT_EQ(stage.width,
                        c.panel ? c.width - w.editor.ViewerPanel().width - 1.0f : c.width)
            << at;
        // The rectangle stored while drawing must match the computed one, or other users of
        // viewerStage would work with a different area.
        EXPECT_EQ(w.editor.viewerStage.x, stage.x);
        EXPECT_EQ(w.editor.viewerStage.width, stage.width);
    }
    // The game asset has no asset studio hint; the unavailable one says so in its title.
    w.editor.OpenViewer(w.context(), 1);
    Frame();
    EXPECT_FALSE(Says("Ferramentas > Editor de assets")) << Shown();
    w.editor.OpenViewer(w.context(), 2);
    Frame();
    // Searched as a text of its own: Says would already be satisfied by the panel's longer
    // sentence that begins with the same word.
    EXPECT_NE(std::find(h.texts.begin(), h.texts.end(), "indisponível"), h.texts.end());
}

TEST_F(ViewerDrawing, PlacingAndTheAssetStudioButtons) {
    w.Add({.id = "mesa", .name = "Mesa"});
    for (const char* button :
         {"Visualizador/Abrir no editor de assets", "Visualizador/Abrir (Detalhes)"}) {
        // Cleared in each round, so that the request left by the first button cannot pass for the
        // second one's.
        w.editor.assetStudioRequest = false;
        w.editor.assetStudioAsset.clear();
        w.editor.OpenViewer(w.context(), 0);
        Click(button);
        EXPECT_TRUE(w.editor.assetStudioRequest) << button;
        EXPECT_EQ(w.editor.assetStudioAsset, "mesa") << button;
        EXPECT_EQ(w.editor.viewer.viewerIndex, 0) << button;  // the viewer stays
    }
    // Placing differs from editing: it closes the viewer and hands the map gesture one item
    // carrying the asset's id.
    Click("Visualizador/Colocar no mapa");
    EXPECT_EQ(w.editor.viewer.viewerIndex, -1);
    ASSERT_EQ(w.editor.gesture.placing.size(), 1u);
    EXPECT_EQ(w.editor.gesture.placing[0].asset, "mesa");
}

TEST_F(ViewerDrawing, TheOverlayTogglesTheMeshAndResetsTheCamera) {
    w.Add({.id = "mesa"});
    w.editor.OpenViewer(w.context(), 0);
    Frame();
    EXPECT_TRUE(Says("Arraste para girar  ·  roda aproxima  ·  ← → trocam o asset  ·  M malha"))
        << Shown();
    Click("Visualizador/Malha");
    EXPECT_TRUE(w.editor.viewer.viewerWireframe);
    EXPECT_TRUE(Says("Malha em arame  ·  grade de 0,5 m  ·  M volta ao modelo")) << Shown();
    // Yaw, pitch and zoom are all moved first, so each check after the click proves a reset.
    OrbitViewer(w.editor.viewer, {100.0f, 100.0f});
    ZoomViewer(w.editor.viewer, 3.0f);
    Click("Visualizador/Câmera");
    EXPECT_FLOAT_EQ(w.editor.viewer.viewerYaw, 0.6f);
    EXPECT_FLOAT_EQ(w.editor.viewer.viewerPitch, 0.35f);
    EXPECT_FLOAT_EQ(w.editor.viewer.viewerZoom, 1.0f);
    // Resetting the camera changes the pose only; the wireframe turned on above stays.
    EXPECT_TRUE(w.editor.viewer.viewerWireframe);
    // The overlay frame sits 8 units inside the stage's top-right corner.
    const Rectangle stage = w.editor.ViewerStage();
    const ControlAnchor* camera = Anchor("Visualizador/Câmera");
    ASSERT_NE(camera, nullptr);
    // The overlay frame is 60 wide and ends 8 from the stage's right edge; the camera button
    // starts 30 into it, after the mesh button.
    EXPECT_FLOAT_EQ(camera->rect.x, stage.x + stage.width - 8.0f - 60.0f + 30.0f);
    EXPECT_FLOAT_EQ(camera->rect.y, stage.y + 8.0f);
}

TEST_F(ViewerDrawing, ALoadingEntryIsAskedForEveryFrameAndRefreshesWhenItArrives) {
    core::SceneAsset& entry = w.Add({.id = "caixa", .name = "Caixa", .listed = true});
    // The details are tied to this number: they are rebuilt when it changes, which the end of the
    // test brings about by moving from 5 to 6.
    entry.loadGeneration = 5;
    w.assets().deferred["caixa"] = entry.manifestPath;
    w.editor.OpenViewer(w.context(), 0);
    ASSERT_EQ(w.assets().requests.size(), 1u);
    // Taken by the loader and listed again: the next frame asks once more.
    w.assets().requests.clear();
    // The entry is put back by hand, so the new request must come from drawing, not from the
    // opening above.
    w.assets().deferred["caixa"] = entry.manifestPath;
    Frame();
    ASSERT_EQ(w.assets().requests.size(), 1u);
    EXPECT_EQ(w.assets().requests.front().first, "caixa");
    EXPECT_TRUE(Says("Carregando o modelo de Caixa…")) << Shown();
    // The title's state word is matched as a whole text, apart from the card's longer sentence.
    EXPECT_NE(std::find(h.texts.begin(), h.texts.end(), "carregando"), h.texts.end());
    // The indeterminate bar asks for the next frame within 0.1 s.
    EXPECT_GT(h.router().wakeAt, 0.0);
    EXPECT_LE(h.router().wakeAt, h.clock.now + 0.1 + 1e-9);
    // The stage is the recessed card, not the orbit picture.
    const Rectangle stage = w.editor.ViewerStage();
    bool card = false;
    // The card is told from other fills of the same colour by its corner and width, which must be
    // those of the stage.
    for (const Rectangle& r : h.painter.Fills(tk::Recessed)) {
        card = card || (r.x == stage.x && r.y == stage.y && r.width == stage.width);
    }
    EXPECT_TRUE(card);
    EXPECT_EQ(w.editor.viewer.info.colourTextures, "chegam com o modelo");

    // Details are not rebuilt while the revision stands...
    w.editor.viewer.info.kind = "marca";
    Frame();
    EXPECT_EQ(w.editor.viewer.info.kind, "marca");
    // ...and follow the model when it arrives.
    entry.listedOnly = false;
    entry.loaded = true;
    // The arrival is three changes together: no longer just listed, loaded, and a new generation.
    // The next frame alone must pick them up, without opening the viewer again.
    entry.loadGeneration = 6;
    Frame();
    EXPECT_EQ(w.editor.viewer.info.kind, "Objeto da biblioteca");
    EXPECT_EQ(w.editor.viewer.info.colourTextures, "nenhuma, cor por vértice");
    EXPECT_TRUE(Says("pronto para colocar")) << Shown();
    EXPECT_FALSE(Says("Carregando o modelo de")) << Shown();
}

TEST_F(ViewerDrawing, BehaviourRowsReadTheManifestOrTheDefaults) {
    core::AssetBehaviour door;
    door.name = "porta";
    door.label = "Porta que abre";
    // The four parameters cover the four outcomes. The angle is absent from the manifest and shows
    // its default, marked as such; the latch is overridden by sim and carries no mark; the other
    // two end up as dashes.
    door.parameters = {{"angulo", "90"}, {"som", ""}, {"trava", "nao"}, {"peso", "10"}};
    w.assets().behaviours.push_back(door);
    core::SceneAsset& a = w.Add({.id = "portao", .name = "Portão"});
    a.behaviour = "porta";
    a.manifest.Set("trava", "sim");
    // An empty value in the manifest still counts as set, so the default of 10 must not show
    // through.
    a.manifest.Set("peso", "");
    core::SceneAsset& b = w.Add({.id = "alavanca", .package = false});
    b.behaviour = "alavanca";  // a profile the library does not know
    w.editor.OpenViewer(w.context(), 0);
    Frame();
    for (const char* text : {"Comportamento", "somente leitura", "Porta que abre", "90  (padrão)",
                             "sim", "Chaves em asset.quorin"}) {
        EXPECT_TRUE(Says(text)) << text << ": " << Shown();
    }
    // "som" has no default and "peso" an empty value: both read as a dash.
    EXPECT_EQ(std::count(h.texts.begin(), h.texts.end(), "-"), 2) << Shown();
    EXPECT_FALSE(Says("(padrão)  (padrão)"));
    w.editor.OpenViewer(w.context(), 1);
    Frame();
    // With no profile to take a label from, the row shows the behaviour's own name, and no
    // parameters or manifest hint follow.
    EXPECT_TRUE(Says("alavanca")) << Shown();
    EXPECT_TRUE(Says("Definido pelo jogo.")) << Shown();
    EXPECT_FALSE(Says("(padrão)")) << Shown();
    EXPECT_FALSE(Says("Chaves em asset.quorin")) << Shown();
}

TEST_F(ViewerDrawing, AnAssembledTreeShowsTrunkAndTufts) {
    core::SceneAsset& tree = w.Add({.id = "ipe", .name = "Ipê", .listed = true});
    // The kind and the index together tie the entry to the tree added below, which supplies the
    // tuft count of 37.
    tree.kind = 1;
    tree.treeIndex = 0;
    // The entry is only listed, so the trunk's triangle count comes from this manifest text,
    // grouped by thousands.
    tree.manifest.Set("triangulos", "1234567");
    w.assets().trees.emplace_back();
    w.assets().trees.back().leafCount = 37;
    w.editor.OpenViewer(w.context(), 0);
    Frame();
    for (const char* text : {"Árvore montada · ", "Tronco", "1.234.567 triângulos", "37 tufos",
                             "Copa e folhas: Ferramentas"}) {
        EXPECT_TRUE(Says(text)) << text << ": " << Shown();
    }
    // The colour texture row belongs to single models and is left out for an assembled tree.
    EXPECT_FALSE(Says("Texturas de cor")) << Shown();
}

TEST_F(ViewerDrawing, GroupsCloseToTheirHeaderAndTheWheelScrollsWithinTheContent) {
    w.Add({.id = "pedra", .package = false});
    w.editor.OpenViewer(w.context(), 0);
    Frame();
    // The height with both groups open, kept to compare with the height after closing and
    // reopening them.
    const float open = w.editor.viewerContentHeight;
    w.editor.viewer.dataOpen = false;
    w.editor.viewer.reviewOpen = false;
    Frame();
    // Two closed headers and the 12 below the content; nothing of the package part.
    EXPECT_FLOAT_EQ(w.editor.viewerContentHeight, 2.0f * 26.0f + 12.0f);
    w.editor.viewer.dataOpen = true;
    Frame();
    // "Dados": 30, then Tipo, Arquivo (one wrapped line: 22 + 16 + 6), Tamanho,
    // the four counts and Estado, and 8.
    EXPECT_FLOAT_EQ(w.editor.viewerContentHeight,
                    64.0f + 4.0f + 26.0f + 44.0f + 26.0f + 4.0f * 26.0f + 26.0f + 8.0f);
    w.editor.viewer.reviewOpen = true;
    Frame();
    EXPECT_FLOAT_EQ(w.editor.viewerContentHeight, open);

    // A short area: the content overflows, the thumb shows and the wheel
    // scrolls 42 a notch up to the end of the content.
    Area(1000.0f, 300.0f);
    Frame();
    const Rectangle panel = w.editor.ViewerPanel();
    // The panel's own 26-unit header does not scroll, so only the rest counts as visible.
    const float visible = panel.height - 26.0f;
    const float content = w.editor.viewerContentHeight;
    ASSERT_GT(content, visible);
    const auto thumb = [&]() -> Rectangle {
        // The thumb is recognised by its colour, its width of 3 and its place 5 from the panel's
        // right edge. If none was drawn, the empty rectangle makes the checks below fail.
        for (const Rectangle& r : h.painter.Fills(tk::TextDisabled)) {
            if (r.width == 3.0f && r.x == panel.x + panel.width - 5.0f) return r;
        }
        return {};
    };
    // Drawn on whole pixels.
    EXPECT_FLOAT_EQ(thumb().y, panel.y + 26.0f + 2.0f);
    // The track is the visible height less 2 at both ends, and the thumb takes the share of it
    // that the visible part has of the content, but at least 24.
    EXPECT_NEAR(thumb().height, std::max(24.0f, visible * (visible - 4.0f) / content), 1.0f);
    h.MoveTo(panel.x + 40.0f, panel.y + 100.0f);
    h.input.ScrollWheel(-1.0f);
    LaidOutFrame();
    EXPECT_FLOAT_EQ(w.editor.viewer.panelScroll, 42.0f);
    // Fifty notches ask for 2100 units, more than there is to scroll, so the offset stops where
    // the content's end meets the panel's bottom.
    h.input.ScrollWheel(-50.0f);
    LaidOutFrame();
    EXPECT_FLOAT_EQ(w.editor.viewer.panelScroll, content - visible);
    const Rectangle end = thumb();
    // At the end of the scroll the thumb's lower edge rests 2 above the bottom, mirroring the gap
    // at the top.
    EXPECT_NEAR(end.y + end.height, panel.y + 26.0f + visible - 2.0f, 1.0f);
    // Eighty notches back go far past the start and must stop at 0, not below it.
    h.input.ScrollWheel(80.0f);
    LaidOutFrame();
    EXPECT_FLOAT_EQ(w.editor.viewer.panelScroll, 0.0f);
    // Over the stage the wheel leaves the panel alone.
    const Rectangle stage = w.editor.ViewerStage();
    h.MoveTo(stage.x + 50.0f, stage.y + 50.0f);
    // This turn is downward, because at offset 0 an upward one would change nothing even if the
    // panel took it.
    h.input.ScrollWheel(-2.0f);
    LaidOutFrame();
    EXPECT_FLOAT_EQ(w.editor.viewer.panelScroll, 0.0f);
}

TEST_F(ViewerDrawing, AnchorsOfTheScrolledPanelStayInsideItsClip) {
    w.Add({.id = "mesa"});
    Area(1000.0f, 300.0f);
    w.editor.OpenViewer(w.context(), 0);
    w.editor.viewer.panelScroll = 0.0f;
    Frame();
    // The panel button lies below the short panel's visible part: not reported.
    EXPECT_EQ(Anchor("Visualizador/Abrir (Detalhes)"), nullptr);
    // The content height is past the largest offset, which is content less visible part.
    // LaidOutFrame is needed because the plain Frame does not run the clamping pass.
    w.editor.viewer.panelScroll = w.editor.viewerContentHeight;  // clamped by the layout pass
    LaidOutFrame();
    const ControlAnchor* button = Anchor("Visualizador/Abrir (Detalhes)");
    ASSERT_NE(button, nullptr);
    const Rectangle panel = w.editor.ViewerPanel();
    // The button must lie wholly between the fixed header and the panel's lower edge, so that a
    // click at its reported centre reaches it.
    EXPECT_GE(button->rect.y, panel.y + 26.0f);
    EXPECT_LE(button->rect.y + button->rect.height, panel.y + panel.height);
    EXPECT_FLOAT_EQ(button->rect.x, panel.x + 12.0f);
    // A margin of 12 on both sides makes the button 24 narrower than the panel.
    EXPECT_FLOAT_EQ(button->rect.width, panel.width - 24.0f);
}

TEST_F(ViewerDrawing, EachControlExplainsItselfUnderThePointer) {
    w.Add({.id = "mesa", .name = "Mesa"});
    w.editor.OpenViewer(w.context(), 0);
    struct Case {
        const char* anchor;
        bool wireframe;
        const char* tip;
    };
    const Case cases[] = {
        {"Visualizador/Anterior", false, "Asset anterior · ←"},
        {"Visualizador/Próximo", false, "Próximo asset · →"},
        {"Visualizador/Fechar", false, "Fechar o visualizador · Esc"},
        {"Visualizador/Colocar no mapa", false,
         "Fecha o visualizador; depois clique no terreno para colocar"},
        {"Visualizador/Abrir no editor de assets", false,
         "Tamanho, colisão, comportamento e reimportação: Ferramentas > Editor de assets"},
        {"Visualizador/Malha", false, "Mostrar a malha em arame · M"},
        {"Visualizador/Malha", true, "Ocultar a malha · M"},
        {"Visualizador/Câmera", false, "Reiniciar a câmera · R"},
        {"Visualizador/Abrir (Detalhes)", false, "Abre o Editor de assets mostrando este pacote"},
    };
    // The mesh button has two rows because its tip depends on the wireframe state, which is set
    // directly rather than by a click. The area stays at its full 700 height, so the panel's
    // button is in view too.
    for (const Case& c : cases) {
        w.editor.viewer.viewerWireframe = c.wireframe;
        // Two frames are needed: this one gives the control's place, and the next one, with the
        // pointer moved there, sets the tip.
        Frame();
        const ControlAnchor* a = Anchor(c.anchor);
        ASSERT_NE(a, nullptr) << c.anchor;
        h.input.MoveMouse({a->rect.x + a->rect.width / 2.0f, a->rect.y + a->rect.height / 2.0f});
        Frame();
        EXPECT_EQ(h.router().tipText, c.tip) << c.anchor;
    }
}

}  // namespace
}  // namespace quorin::editor
