// The asset viewer: opening and stepping through the catalogue, the pose and
// its limits, the details of the side panel and the digit grouping of counts
// (the most negative count a manifest can hold included).

#include "studio/viewer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "tests/studio/library_fixture.h"

namespace quorin::editor {
namespace {

using test_library::LibraryWorld;

// Checks the viewer on two levels: tables run the text and number helpers, while the pose and
// details tests drive a ViewerState, alone or through an editor in a LibraryWorld. Opening an
// entry by its catalogue index sets viewerIndex and fills info, so the details tests add their
// assets first, open one and then read info. Yaw, pitch, zoom, index and scroll share one state
// that drags, wheel steps and openings change, so the order of calls in the pose tests matters.
TEST(ViewerTexts, ThousandsGroupsTheMagnitudeOfAnyThirtyTwoBitValue) {
    struct Case {
        std::int32_t value;
        const char* text;
    };
    // With -123 the sign must not count as a fourth digit, or the text would become "-.123". The
    // minimum has no positive twin in 32 bits: its magnitude, 2147483648, is one above the
    // maximum, so plain negation would overflow.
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

TEST(ViewerTexts, ManifestCountsAndSizes) {
    struct Case {
        const char* text;
        std::int32_t value;
    };
    // Numbers beyond 32 bits stop at the nearest limit instead of wrapping. Text that is not a
    // number as a whole counts as 0, so "12x" does not pass for 12.
    const Case cases[] = {{"1234", 1234},
                          {"-2147483648", std::numeric_limits<std::int32_t>::min()},
                          {"99999999999", std::numeric_limits<std::int32_t>::max()},
                          {"-99999999999", std::numeric_limits<std::int32_t>::min()},
                          {"12x", 0},
                          {"", 0}};
    for (const Case& c : cases) EXPECT_EQ(ManifestCount(c.text), c.value) << c.text;
    BoundingBox box;
    // With min at the origin the extents equal max, so the expected text can be read straight from
    // it: 0.5 is padded to "0,50", with a decimal comma.
    box.min = {0.0f, 0.0f, 0.0f};
    box.max = {1.0f, 0.5f, 2.25f};
    EXPECT_EQ(ViewerSizeText(box), "1,00 × 0,50 × 2,25 m");
    box.max = {1.2f, 0.85f, 2.0f};
    EXPECT_EQ(ViewerSizeText(box), "1,20 × 0,85 × 2,00 m");
}

TEST(ViewerPose, DragAndWheelStopAtTheirLimits) {
    ViewerState v;
    ResetViewerPose(v);
    // A horizontal drag of 100 turns the yaw by -0.8, or 0.008 per unit, taking it from 0.6
    // through zero to -0.2.
    OrbitViewer(v, {100.0f, 0.0f});
    EXPECT_FLOAT_EQ(v.viewerYaw, 0.6f - 0.8f);
    OrbitViewer(v, {0.0f, 10000.0f});
    EXPECT_FLOAT_EQ(v.viewerPitch, 1.5f);
    OrbitViewer(v, {0.0f, -10000.0f});
    EXPECT_FLOAT_EQ(v.viewerPitch, -0.6f);
    // A positive wheel step lowers the zoom value, so the large positive step ends at the lower
    // limit, 0.35, and the negative one at the upper, 4.
    ZoomViewer(v, 100.0f);
    EXPECT_FLOAT_EQ(v.viewerZoom, 0.35f);
    ZoomViewer(v, -100.0f);
    EXPECT_FLOAT_EQ(v.viewerZoom, 4.0f);
    // Comparisons with NaN are false, so a plain clamp could let it through and spoil the stored
    // zoom for good; the value has to stay at 4.
    ZoomViewer(v, std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(v.viewerZoom, 4.0f);
    struct Width {
        float area, panel;
    };
    // The panel vanishes below an area of 560. The 288 for 900 is 32 % of the area; the same share
    // would give 179.2 for 560 and 640 for 2000, where the panel is held at 240 and 320.
    for (const Width& w : {Width{559.0f, 0.0f}, Width{560.0f, 240.0f}, Width{900.0f, 288.0f},
                           Width{2000.0f, 320.0f}}) {
        EXPECT_FLOAT_EQ(ViewerPanelWidth(w.area), w.panel) << w.area;
    }
}

TEST(ViewerOpening, PoseResetsOnOpenButNotWhenSteppingAndScrollAlways) {
    LibraryWorld w;
    w.Add({.id = "um"});
    w.Add({.id = "dois"});
    w.editor.OpenViewer(w.context(), 5);  // outside the catalogue
    // An index past the two entries opens nothing, which viewerIndex shows as -1.
    EXPECT_EQ(w.editor.viewer.viewerIndex, -1);
    w.editor.OpenViewer(w.context(), 1);
    EXPECT_EQ(w.editor.viewer.viewerIndex, 1);
    EXPECT_EQ(w.editor.status,
              "Visualizador: arraste para girar, a roda aproxima, as setas trocam o asset, M "
              "mostra a malha, R reinicia a câmera.");
    OrbitViewer(w.editor.viewer, {50.0f, 50.0f});
    w.editor.viewer.panelScroll = 80.0f;
    // The drag has moved the yaw away from its reset value of 0.6, so a kept pose can be told from
    // a reset one after the next opening.
    const float yaw = w.editor.viewer.viewerYaw;
    w.editor.OpenViewer(w.context(), 0);
    EXPECT_FLOAT_EQ(w.editor.viewer.viewerYaw, yaw);
    EXPECT_EQ(w.editor.viewer.panelScroll, 0.0f);
    // Back at -1 the viewer counts as closed, so the same call that kept the pose a moment ago now
    // resets it: the index before the call decides, not the entry asked for.
    w.editor.viewer.viewerIndex = -1;
    w.editor.OpenViewer(w.context(), 0);
    EXPECT_FLOAT_EQ(w.editor.viewer.viewerYaw, 0.6f);
    EXPECT_FLOAT_EQ(w.editor.viewer.viewerPitch, 0.35f);
    EXPECT_FLOAT_EQ(w.editor.viewer.viewerZoom, 1.0f);
}

TEST(ViewerDetails, KindFileCountsAndTextures) {
    LibraryWorld w;
    // Listed but not loaded, so there is no model to measure: the counts come from the manifest's
    // text, and the textures can only be announced as arriving with the model.
    core::SceneAsset& listed = w.Add({.id = "caixa", .loaded = false, .listed = true});
    listed.manifest.Set("triangulos", "-2147483648");
    listed.manifest.Set("vertices", "1234567");
    w.Add({.id = "cenario", .package = false});
    w.assets().deferred["caixa"] = listed.manifestPath;
    w.editor.OpenViewer(w.context(), 0);
    const ViewerState::Info& info = w.editor.viewer.info;
    EXPECT_EQ(info.kind, "Objeto da biblioteca");
    EXPECT_EQ(info.file, "modelo.glb");
    EXPECT_EQ(info.triangles, std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(Thousands(info.vertices), "1.234.567");
    EXPECT_EQ(info.colourTextures, "chegam com o modelo");
    // Opening a listed entry asks the library for it.
    ASSERT_EQ(w.assets().requests.size(), 1u);
    // The first half of a request is the asset's id, the same key under which the entry was
    // deferred.
    EXPECT_EQ(w.assets().requests.front().first, "caixa");

    w.editor.OpenViewer(w.context(), 1);
    EXPECT_EQ(w.editor.viewer.info.kind, "Objeto do cenário");
    EXPECT_EQ(w.editor.viewer.info.file, "gerado por código, sem arquivo");
    EXPECT_EQ(w.editor.viewer.info.colourTextures, "nenhuma, cor por vértice");
}

TEST(ViewerDetails, SharedTexturesCountOnce) {
    LibraryWorld w;
    core::SceneAsset& entry = w.Add({.id = "mesa"});
    MaterialMap maps[3][kMaterialMaps] = {};
    // Materials 0 and 1 carry the same texture id, 7, and so give a single "512×512"; counting by
    // material would list it twice.
    maps[0][0].texture = Texture{7, 512, 512, 1, 0};
    maps[1][0].texture = Texture{7, 512, 512, 1, 0};
    maps[2][0].texture = Texture{9, 1, 1, 1, 0};  // a 1-pixel colour is no texture
    Material materials[3];
    for (int i = 0; i < 3; ++i) materials[i].maps = maps[i];
    entry.model.materials = materials;
    entry.model.materialCount = 3;
    w.editor.OpenViewer(w.context(), 0);
    EXPECT_EQ(w.editor.viewer.info.colourTextures, "512×512");
    // The arrays live on this function's stack and are gone before w, declared first, is
    // destroyed. The model must let go of them here, or the teardown would find pointers to dead
    // memory.
    entry.model.materials = nullptr;
    entry.model.materialCount = 0;
}

}  // namespace
}  // namespace quorin::editor
