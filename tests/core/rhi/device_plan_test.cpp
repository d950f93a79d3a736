// The Direct3D 12 device's decisions that need no device: the environment
// switches read at open and the draws of a multi-draw that reach the GPU.

#include "core/rhi/d3d12/device_plan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

namespace d3d12 = quorin::core::rhi::d3d12;

namespace {

// Stands in for the process environment, so the tests neither depend on nor change real variables.
std::map<std::string, std::string> environment;

// The returned pointer belongs to the map's string and is valid only until the map is cleared or
// reassigned. An unset name gives null, as getenv does.
const char* Lookup(const char* name) {
    const auto found = environment.find(name);
    return found == environment.end() ? nullptr : found->second.c_str();
}

}  // namespace

TEST(DeviceSwitches, FirstCharacterDecidesAndBatchLimitReadsANumber) {
    environment.clear();
    d3d12::DeviceSwitches s = d3d12::ReadSwitches(Lookup);
    EXPECT_FALSE(s.debugLayer);
    EXPECT_FALSE(s.breadcrumbs);
    EXPECT_TRUE(s.reversedDepth);
    EXPECT_TRUE(s.copyQueue);
    EXPECT_EQ(s.batchLimit, 32);

    struct Case {
        const char* value;
        bool on;  // for the debug layer (off unless set); "0..." turns it off
    };
    // One value goes to all four switches, because they differ only in their default: the debug
    // layer and breadcrumbs are off when unset, the copy queue and reversed depth are on. An empty
    // value leaves each at its default.
    for (const Case& c : {Case{"0", false}, Case{"0ff", false}, Case{"1", true}, Case{"yes", true},
                          Case{"", false}}) {
        environment = {{"QUORIN_D3D12_DEBUG", c.value},
                       {"QUORIN_D3D12_DRED", c.value},
                       {"QUORIN_D3D12_COPIA", c.value},
                       {"QUORIN_D3D12_REVERSO", c.value}};
        s = d3d12::ReadSwitches(Lookup);
        EXPECT_EQ(s.debugLayer, c.on) << c.value;
        EXPECT_EQ(s.breadcrumbs, c.on) << c.value;
        // On unless the value begins with "0": an empty value counts as unset.
        const bool zero = c.value[0] == '0';
        EXPECT_EQ(s.copyQueue, !zero) << c.value;
        EXPECT_EQ(s.reversedDepth, !zero) << c.value;
    }

    // Leading blanks are skipped and reading stops at the first character that is not a digit, so
    // "64x" is 64. Zero, negative numbers, plain words and numbers too large for the range all
    // mean no limit, not the default of 32.
    for (const auto& [text, limit] :
         std::map<std::string, int>{{"8", 8},
                                    {"0", d3d12::kNoBatchLimit},
                                    {"-3", d3d12::kNoBatchLimit},
                                    {"lote", d3d12::kNoBatchLimit},
                                    {" 12", 12},
                                    {"64x", 64},
                                    {"99999999999999", d3d12::kNoBatchLimit}}) {
        environment = {{"QUORIN_D3D12_LOTE", text}};
        EXPECT_EQ(d3d12::ReadSwitches(Lookup).batchLimit, limit) << text;
    }
    // Without a lookup function the defaults apply.
    EXPECT_EQ(d3d12::ReadSwitches(nullptr).batchLimit, 32);
}

TEST(MultiDraw, EmptyDrawsAreSkippedWhereverTheyStand) {
    using quorin::core::rhi::IndexedDraw;
    // An empty first draw used to cost the whole batch; only empty draws go.
    const IndexedDraw draws[] = {
        {6, 0, 0, 0, 0}, {6, 6, 4, 1, 0}, {0, 12, 0, 3, 0}, {3, 18, 8, 2, 5}, {6, 0, 0, -1, 0}};
    // A draw has work only when its index count and instance count are both above zero. Draws 0, 2
    // and 4 fail with 0 instances, 0 indices and -1 instances; draws 1 and 3 remain in their
    // order.
    const auto kept = d3d12::DrawsWithWork(draws, 5);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].firstIndex, 6);
    EXPECT_EQ(kept[0].baseVertex, 4);
    EXPECT_EQ(kept[1].indexCount, 3);
    EXPECT_EQ(kept[1].baseInstance, 5);
    EXPECT_TRUE(d3d12::DrawsWithWork(draws, 0).empty());
    EXPECT_TRUE(d3d12::DrawsWithWork(nullptr, 3).empty());
    EXPECT_TRUE(d3d12::DrawsWithWork(draws, 1).empty());
}

TEST(ShaderProfiles, AFiveOneTextFallsToFiveZeroOnlyWhenItNeedsNothingOfFiveOne) {
    // Only an exact 5.1 target has a 5.0 counterpart; the empty string means there is none, as for
    // "ps_5_1x" with its extra letter.
    EXPECT_EQ(d3d12::ShaderModel50Target("vs_5_1"), "vs_5_0");
    EXPECT_EQ(d3d12::ShaderModel50Target("ps_5_1"), "ps_5_0");
    EXPECT_EQ(d3d12::ShaderModel50Target("cs_5_1"), "cs_5_0");
    for (const char* other : {"ps_5_0", "vs_6_0", "ps_5_1x", "", "vs_4_1"})
        EXPECT_EQ(d3d12::ShaderModel50Target(other), "") << other;

    const struct {
        const char* text;
        bool fiveOne;
    } texts[] = {
        {"Texture2D t : register(t0);", false},
        {"Texture2D t : register(t0, space1);", true},
        {"cbuffer C : register (b0,space2) { float4 x; };", true},
        {"Texture2D textures[] : register(t0);", true},
        {"SamplerState s [] ;", true},
        {"Texture2D t[4] : register(t0);", false},
        {"float4 main() : SV_Target { return float4(space, 0, 0, 1); }", false},
        {"float w[2]; w[0] = w[1];", false},
        {"int registered; float x = a[ ];", false},
    };
    // A register space or an unsized resource array needs 5.1, however the blanks fall. A sized
    // array, a variable called space or empty brackets in an expression do not.
    for (const auto& t : texts) EXPECT_EQ(d3d12::UsesShaderModel51(t.text), t.fiveOne) << t.text;

    // Wine's compiler refuses the 5.1 target without a word; a refused text
    // always says why.
    EXPECT_TRUE(d3d12::RefusedProfile("", "vs_5_1"));
    // Blanks and line ends alone count as silence. A message naming the target as unknown is also
    // a refusal, while an error about the shader's own code is not.
    EXPECT_TRUE(d3d12::RefusedProfile(" \r\n", "vs_5_1"));
    EXPECT_TRUE(d3d12::RefusedProfile("error X3501: 'ps_5_1': unknown target", "ps_5_1"));
    EXPECT_FALSE(
        d3d12::RefusedProfile("quorin:3:5: E5005: Function \"sin\" is not defined.", "ps_5_1"));
}
