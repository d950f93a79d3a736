// The performance readout: when it shows, how high it is with and without the
// scene's part rows, the time outside the passes, the status line's order,
// and the panel drawn headless with its texts.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "studio/assets/graphics_panel.h"
#include "tests/ui/ui_test_support.h"

namespace quorin::editor {
namespace {

PerformanceReadout WithParts(int parts) {
    PerformanceReadout r;
    for (int p = 8; p < 8 + parts; ++p) r.passes[p].cpuMs = 0.5;
    return r;
}

TEST(PerformanceReadout, ShowsOnlyInALargeEnoughView) {
    const PerformanceReadout r;
    EXPECT_FALSE(LayOutReadout(r, {0, 0, 215, 800}, 1.0f).shown);
    EXPECT_TRUE(LayOutReadout(r, {0, 0, 216, 800}, 1.0f).shown);
    EXPECT_FALSE(LayOutReadout(r, {0, 0, 800, 193}, 1.0f).shown);
    EXPECT_TRUE(LayOutReadout(r, {0, 0, 800, 194}, 1.0f).shown);
    // The same view at scale 2 is half as large in units.
    EXPECT_FALSE(LayOutReadout(r, {0, 0, 400, 800}, 2.0f).shown);
    const ReadoutLayout wide = LayOutReadout(r, {100, 50, 1200, 800}, 1.0f);
    EXPECT_FLOAT_EQ(wide.width, 360.0f);
    EXPECT_FLOAT_EQ(wide.x, 108.0f);
    EXPECT_FLOAT_EQ(wide.y, 86.0f);
}

TEST(PerformanceReadout, HeightsFollowTheAvailableRoomAndTheParts) {
    struct Case {
        int parts;
        float available;
        float height;
        bool details;
    };
    const Case cases[] = {
        {0, 300.0f, 300.0f, false},  // 324 cut to the room
        {5, 460.0f, 450.0f, true},  {5, 446.0f, 360.0f, false},
        {0, 360.0f, 360.0f, true},  {2, 340.0f, 324.0f, false},
    };
    for (const Case& c : cases) {
        const ReadoutLayout l =
            LayOutReadout(WithParts(c.parts), {0, 0, 800, c.available + 74.0f}, 1.0f);
        ASSERT_TRUE(l.shown);
        EXPECT_EQ(l.parts, c.parts);
        EXPECT_FLOAT_EQ(l.height, c.height) << c.parts << " " << c.available;
        EXPECT_EQ(l.details, c.details) << c.parts << " " << c.available;
    }
    // A part measured only on the GPU has data too.
    PerformanceReadout gpu;
    gpu.passes[12].gpuMs = 0.0;
    EXPECT_EQ(LayOutReadout(gpu, {0, 0, 800, 800}, 1.0f).parts, 1);
}

TEST(PerformanceReadout, OutsideThePassesAndTheStatusLine) {
    PerformanceReadout r;
    r.renderCpuMs = 6.0;
    for (int p : {0, 2, 4}) r.passes[p].cpuMs = 1.5;
    r.passes[9].cpuMs = 3.0;  // a part: never counted again
    EXPECT_DOUBLE_EQ(OutsidePassesMs(r), 1.5);
    r.renderCpuMs = 5.2;
    EXPECT_NEAR(OutsidePassesMs(r), 0.7, 1e-9);

    bool warning = false;
    r.cache = 3 * 1048576 / 2;
    r.provisionalLod = 4;
    EXPECT_EQ(ReadoutStatusLine(r, warning), "Cache 1,5 MiB  ·  LOD provisório 4");
    EXPECT_FALSE(warning);
    r.cataloguePreview = true;
    EXPECT_EQ(ReadoutStatusLine(r, warning), "A prévia do catálogo mantém os modelos originais");
    r.failures = 3;
    EXPECT_EQ(ReadoutStatusLine(r, warning), "Falhas de leitura ou gravação: 3");
    EXPECT_TRUE(warning);
    r.detailBudgetFull = 1;
    r.geometryBudget = 512ull * 1048576;
    r.geometryBase = 128ull * 1048576;
    EXPECT_EQ(ReadoutStatusLine(r, warning),
              "Orçamento de detalhe cheio: 384 MiB acima da base, e o detalhe perto da câmera "
              "fica provisório");
    EXPECT_EQ(ReadoutFigure(12.345, 1), "12,3");
}

TEST(PerformanceReadout, DrawnWithItsRowsAndKeys) {
    test::UiHarness h;
    h.ui.shared->canvasSize = {1200.0f, 900.0f};
    PerformanceReadout r = WithParts(2);
    r.renderCpuMs = 6.0;
    r.passes[2].cpuMs = 4.5;
    r.passes[2].draws = 12;
    r.passes[2].triangles = 3456;
    r.passes[2].culled = 7;
    r.passes[2].reducedDetail = 2;
    r.passes[0].gpuMs = -1.0;
    h.Frame([&](UI& ui) { PerformancePanel(ui, r, {0, 0, 1200, 900}); });
    const auto drawn = [&](const std::string& text) {
        return std::find(h.texts.begin(), h.texts.end(), text) != h.texts.end();
    };
    for (const char* text :
         {"Passagem", "Preparo", "Sombras", "Cena", "relevo", "objetos", "Resolver", "—", "4,50",
          "3456", "1,50", "Cena: 7 descartes  ·  2 malhas com LOD", "Geometria na GPU",
          "0,0 / 0 MiB", "CPU do render 6,00 ms  ·  imagem LDR (8 bits)"}) {
        EXPECT_TRUE(drawn(text)) << text;
    }
    EXPECT_FALSE(drawn("plantas"));  // a part without data
    // The outside row's long name is cut before its figure, and the key line
    // at the panel's edge.
    for (const char* start : {"Fora das passagens", "F3 oculta · F8 renderização"}) {
        EXPECT_TRUE(std::any_of(h.texts.begin(), h.texts.end(), [&](const std::string& t) {
            return t.rfind(start, 0) == 0;
        })) << start;
    }
    h.Frame([&](UI& ui) { PerformancePanel(ui, r, {0, 0, 200, 900}); });
    EXPECT_TRUE(h.texts.empty());
}

}  // namespace
}  // namespace quorin::editor
