// Pass names, the measurement object and the "gpu_ms" member.
#include "core/render/render_pass.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>

using quorin::core::GpuMsText;
using quorin::core::kRenderPassCount;
using quorin::core::PassMeasurementText;
using quorin::core::PassMetrics;
using quorin::core::RenderPass;
using quorin::core::RenderPassNames;

// The name table is indexed by the enum's integer value, so reordering RenderPass without the
// table would give passes each other's names. A fresh PassMetrics starts at -1.0 ms, not 0,
// because GpuMsText treats zero as a real measurement.
TEST(RenderPasses, NamesFollowTheValues) {
    EXPECT_STREQ(RenderPassNames[static_cast<int>(RenderPass::Shadow)], "sombra");
    EXPECT_STREQ(RenderPassNames[static_cast<int>(RenderPass::Resolve)], "final");
    EXPECT_STREQ(RenderPassNames[static_cast<int>(RenderPass::Sky)], "ceu");
    EXPECT_STREQ(RenderPassNames[static_cast<int>(RenderPass::SceneWater)], "cena_agua");
    EXPECT_STREQ(RenderPassNames[static_cast<int>(RenderPass::PrepassObjects)],
                 "profundidade_objetos");
    const PassMetrics fresh;
    EXPECT_EQ(fresh.gpuMs, -1.0);
    EXPECT_EQ(fresh.draws, 0);
    EXPECT_EQ(fresh.programChanges, 0u);
}

TEST(RenderPasses, MeasurementObjectMatchesPrintfUnderTheCLocale) {
    double ms[kRenderPassCount];
    // Seven decimals force rounding in the three-decimal output, and index 5 also gets a
    // four-digit integer part: 0.1234567 * 6 + 1000 = 1000.7407402, printed as 1000.741.
    for (int i = 0; i < kRenderPassCount; ++i) ms[i] = 0.1234567 * (i + 1) + (i == 5 ? 1000 : 0);
    const std::string text = PassMeasurementText(ms, 1234.6);

    // The reference: the printf formats themselves, with the "C" locale.
    std::setlocale(LC_NUMERIC, "C");
    // The order must follow the RenderPass values, since keys[i] is paired with ms[i]. These keys
    // differ from the strings in RenderPassNames, which GpuMsText writes.
    const char* keys[kRenderPassCount] = {
        "Shadow",      "Reflection", "Scene",          "Resolve",        "Prepare",
        "Sky",         "Overlay",    "Prepass",        "SceneTerrain",   "SceneObjects",
        "ScenePlants", "SceneWater", "PrepassTerrain", "PrepassObjects",
    };
    std::string expected;
    char buffer[128];
    for (int i = 0; i < kRenderPassCount; ++i) {
        std::snprintf(buffer, sizeof buffer, "%s\"%s\":%.3f", i == 0 ? "{" : ",", keys[i], ms[i]);
        expected += buffer;
    }
    std::snprintf(buffer, sizeof buffer, ",\"overlay_segmentos\":%.0f}", 1234.6);
    expected += buffer;
    EXPECT_EQ(text, expected);
    EXPECT_NE(text.find("\"Sky\":1000.741,"), std::string::npos);
    // The tail is 26 characters long, and 1234.6 is rounded to 1235, not truncated.
    EXPECT_EQ(text.substr(text.size() - 26), ",\"overlay_segmentos\":1235}");
}

// Passes come out in index order, and the sign alone decides: 0.0 is listed as 0, while -0.0001 is
// left out like the default -1. Skipped passes must not leave stray commas.
TEST(RenderPasses, GpuMsListsOnlyMeasuredPasses) {
    PassMetrics passes[kRenderPassCount];
    EXPECT_EQ(GpuMsText(passes), "{}");
    passes[0].gpuMs = 1.25;
    passes[3].gpuMs = 0.0;
    passes[13].gpuMs = 0.5;
    passes[7].gpuMs = -0.0001;
    EXPECT_EQ(GpuMsText(passes), "{\"sombra\":1.25,\"final\":0,\"profundidade_objetos\":0.5}");
}
