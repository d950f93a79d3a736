/*
 * Checks how ParseAssetStudioOptions turns command line words into an AssetStudioOptions. Two of
 * the tests walk a table of argument lists and name the failing row by its arguments; the other
 * two fix how repeated, option-like and missing values are read. The lists hold no program name,
 * so they start straight with an option.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "asset_studio/studio_options.h"

using quorin::editor::AssetStudioOptions;
using quorin::editor::ParseAssetStudioOptions;

namespace {

AssetStudioOptions Parse(std::vector<std::string> args) { return ParseAssetStudioOptions(args); }

}  // namespace

// A scale out of range moves to the nearest bound: 9 becomes 4 and 0.1 becomes 0.5, while 0 stays
// 0, the value of an absent option. A measure of 0.2 is raised to 0.5. Sizes of 0, -5 or abc fall
// back to 1440 by 900, yet 800x is read as 800.
TEST(AssetStudioOptions, NumbersAreClampedRaisedOrDefaulted) {
    struct Case {
        std::vector<std::string> args;
        float uiScale;
        double measure;
        int width;
        int height;
    };
    const Case cases[] = {
        {{}, 0.0f, 0.0, 1440, 900},
        {{"--ui-scale", "9"}, 4.0f, 0.0, 1440, 900},
        {{"--ui-scale", "0.1"}, 0.5f, 0.0, 1440, 900},
        {{"--ui-scale", "0"}, 0.0f, 0.0, 1440, 900},
        {{"--ui-scale", "1.25"}, 1.25f, 0.0, 1440, 900},
        // Numbers that are not finite count as absent.
        {{"--ui-scale", "nan"}, 0.0f, 0.0, 1440, 900},
        {{"--ui-scale", "inf"}, 0.0f, 0.0, 1440, 900},
        {{"--ui-scale", "1e999"}, 0.0f, 0.0, 1440, 900},
        {{"--medir", "0.2"}, 0.0f, 0.5, 1440, 900},
        {{"--medir", "2"}, 0.0f, 2.0, 1440, 900},
        {{"--medir", "nan"}, 0.0f, 0.0, 1440, 900},
        {{"--width", "0", "--height", "-5"}, 0.0f, 0.0, 1440, 900},
        {{"--width", "800x", "--height", "600"}, 0.0f, 0.0, 800, 600},
        {{"--width", "abc"}, 0.0f, 0.0, 1440, 900},
    };
    for (const Case& c : cases) {
        const AssetStudioOptions o = Parse(c.args);
        // The row without arguments has no args[0] to read; the others hold at least two words.
        const std::string where = c.args.empty() ? "(none)" : c.args[0] + " " + c.args[1];
        EXPECT_FLOAT_EQ(o.uiScale, c.uiScale) << where;
        EXPECT_DOUBLE_EQ(o.measure, c.measure) << where;
        EXPECT_EQ(o.width, c.width) << where;
        EXPECT_EQ(o.height, c.height) << where;
    }
}

TEST(AssetStudioOptions, ACentreThatNoFloatHoldsCountsAsAbsent) {
    struct Case {
        std::vector<std::string> args;
        bool hasCentre;
    };
    const Case cases[] = {
        {{"--centro", "1e39", "0"}, false},  // finite as a double, infinite as a float
        {{"--centro", "0", "-1e39"}, false},
        {{"--centro", "nan", "0"}, false},
        {{"--centro", "inf", "0"}, false},
        {{"--centro", "3e38", "-3e38"}, true},  // the float range still holds these
    };
    for (const Case& c : cases) {
        const AssetStudioOptions o = Parse(c.args);
        const std::string where = c.args[1] + " " + c.args[2];
        EXPECT_EQ(o.hasCentre, c.hasCentre) << where;
        // Checked for refused centres too: one bad number drops the pair, and neither coordinate
        // may keep an infinity or a NaN.
        EXPECT_TRUE(std::isfinite(o.centreX) && std::isfinite(o.centreY)) << where;
    }
}

TEST(AssetStudioOptions, LastValueWinsAndValuesAreExaminedToo) {
    const AssetStudioOptions o =
        Parse({"--output", "a.png", "--output", "b.png", "--asset", "--painel", "fontes"});
    EXPECT_EQ(o.output, "b.png");
    // "--asset" took "--painel" as its value, and "--painel" was then read as an option.
    EXPECT_EQ(o.asset, "--painel");
    EXPECT_EQ(o.panel, "fontes");
}

TEST(AssetStudioOptions, OptionsWithoutTheirValueSetNothing) {
    // Nothing follows "--asset", so it has no value to take; the stray word before it does not
    // stop the reading.
    AssetStudioOptions o = Parse({"--assets-capture", "palavra", "--asset"});
    EXPECT_TRUE(o.capture);
    EXPECT_TRUE(o.asset.empty());
    // One number is not a centre: without the second the option counts as absent.
    o = Parse({"--centro", "100"});
    EXPECT_FALSE(o.hasCentre);
    o = Parse({"--centro", "100", "200.5", "--sem-supersampling", "--capture-frame", "7",
               "--medir-orbita", "10", "--medir-saida", "r.txt", "--source", "casa.glb",
               "--collision", "malha", "--api", "dx12"});
    EXPECT_TRUE(o.hasCentre);
    EXPECT_FLOAT_EQ(o.centreX, 100.0f);
    EXPECT_FLOAT_EQ(o.centreY, 200.5f);
    EXPECT_TRUE(o.noSupersample);
    EXPECT_EQ(o.captureFrame, 7);
    EXPECT_EQ(o.orbitFrames, 10);
    EXPECT_EQ(o.measureOut, "r.txt");
    EXPECT_EQ(o.source, "casa.glb");
    EXPECT_EQ(o.collision, "malha");
    EXPECT_EQ(o.api, "dx12");
    // No "--output" among these arguments, so the default path stands.
    EXPECT_EQ(o.output, "build/quorin-assets.png");
}
