// Graphics options: presets, the validity table and the options-only file of
// every version, byte for byte where we write it.
#include "core/render/graphics_options.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <string>

#include "tests/support/test_support.h"

using quorin::core::GraphicsOptions;
using quorin::core::LoadGraphicsOptions;
using quorin::core::SaveGraphicsOptions;
using quorin::test::ReadFileBytes;
using quorin::test::TempDir;
using quorin::test::WriteFileBytes;

namespace {

// Compares the members one by one, and the other tests rely on it to tell whether a load or a
// preset changed anything. A member added to GraphicsOptions has to be added here too, or a
// difference in it goes unnoticed. Floats are compared exactly, so a NaN in either operand makes
// the result false, even for an object compared with itself.
bool SameOptions(const GraphicsOptions& a, const GraphicsOptions& b) {
    return a.antialiasing == b.antialiasing && a.viewDistance == b.viewDistance &&
           a.plantDistance == b.plantDistance && a.lodPixels == b.lodPixels &&
           a.shadowSize == b.shadowSize && a.reflectionDivisor == b.reflectionDivisor &&
           a.frameLimit == b.frameLimit && a.shadowCascades == b.shadowCascades &&
           a.shadowDistance == b.shadowDistance && a.highDetail == b.highDetail &&
           a.geometryMemory == b.geometryMemory && a.fog == b.fog &&
           a.frustumCulling == b.frustumCulling && a.lodSelection == b.lodSelection &&
           a.instancedFlush == b.instancedFlush && a.vsync == b.vsync && a.exposure == b.exposure &&
           a.toneOperator == b.toneOperator && a.bloom == b.bloom;
}

// Marks a value so that an untouched one can be told from a loaded one.
GraphicsOptions Sentinel() {
    // Starts from level 0 because its distances, shadow size and memory differ from those in the
    // files loaded below: view distance 120 against 220, for example. Bloom 3 and exposure -2.5
    // then differ from the 0 that older files are expected to leave in those members.
    GraphicsOptions o = GraphicsOptions::Preset(0);
    o.bloom = 3;
    o.exposure = -2.5f;
    return o;
}

}  // namespace

// Level 2 equals a default-constructed object, and a level outside 0 to 2, such as 7 or -1, falls
// back to it. The ten members checked with literals for level 0 are the ones a preset may change;
// the loop at the end compares the rest with level 2 or expects them to be on.
TEST(GraphicsOptionsPresets, LevelsDifferOnlyInTheTenPresetMembers) {
    const GraphicsOptions q = GraphicsOptions::Preset(2);
    EXPECT_TRUE(SameOptions(q, GraphicsOptions{}));
    EXPECT_TRUE(SameOptions(GraphicsOptions::Preset(7), q));
    EXPECT_TRUE(SameOptions(GraphicsOptions::Preset(-1), q));
    const GraphicsOptions d = GraphicsOptions::Preset(0);
    const GraphicsOptions e = GraphicsOptions::Preset(1);
    EXPECT_EQ(d.antialiasing, 1);
    EXPECT_EQ(d.viewDistance, 120.0f);
    EXPECT_EQ(d.plantDistance, 30.0f);
    EXPECT_EQ(d.lodPixels, 3.0f);
    EXPECT_EQ(d.shadowSize, 512);
    EXPECT_EQ(d.reflectionDivisor, 0);
    EXPECT_EQ(d.shadowCascades, 2);
    EXPECT_EQ(d.shadowDistance, 60.0f);
    EXPECT_FALSE(d.highDetail);
    EXPECT_EQ(d.geometryMemory, 128);
    // Other level 1 values are pinned by the saved bytes in SavedBytesAndReadBack, such as plant
    // distance 55 and shadow size 1024, so a change to this preset shows up there as well.
    EXPECT_EQ(e.lodPixels, 1.8f);
    EXPECT_EQ(e.viewDistance, 220.0f);
    EXPECT_EQ(e.reflectionDivisor, 4);
    EXPECT_EQ(e.shadowCascades, 3);
    EXPECT_EQ(e.geometryMemory, 256);
    // These members keep the same value at both lower levels as at level 2, so choosing a preset
    // does not disturb the frame limit, fog, vsync, exposure, tone operator or bloom.
    for (const GraphicsOptions& p : {d, e}) {
        EXPECT_TRUE(p.Valid());
        EXPECT_EQ(p.frameLimit, q.frameLimit);
        EXPECT_EQ(p.fog, q.fog);
        EXPECT_EQ(p.vsync, q.vsync);
        EXPECT_EQ(p.exposure, q.exposure);
        EXPECT_EQ(p.toneOperator, q.toneOperator);
        EXPECT_EQ(p.bloom, q.bloom);
        EXPECT_TRUE(p.frustumCulling && p.lodSelection && p.instancedFlush);
    }
    EXPECT_TRUE(q.Valid());
}

// Each row edits one rule's member on a fresh default object and expects Valid() to accept or
// refuse the result. Rows on both sides of a limit fix it: plants may reach the view distance but
// not pass it, and exposure 2.5 passes while 0.25 and 3.5 fail.
TEST(GraphicsOptionsValidity, RangesOfEveryMember) {
    using Edit = void (*)(GraphicsOptions&);
    struct Case {
        const char* what;
        Edit edit;
        bool valid;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A lambda converts to the plain function pointer Edit only if it captures nothing, so the NaN
    // sits in a static variable, which a lambda can use without capturing it.
    static float nanValue;
    nanValue = nan;
    const Case cases[] = {
        {"antialiasing 3", [](GraphicsOptions& o) { o.antialiasing = 3; }, false},
        {"antialiasing -1", [](GraphicsOptions& o) { o.antialiasing = -1; }, false},
        {"plants at view", [](GraphicsOptions& o) { o.plantDistance = o.viewDistance; }, true},
        {"plants past view", [](GraphicsOptions& o) { o.plantDistance = o.viewDistance + 1; },
         false},
        {"view 59.9",
         [](GraphicsOptions& o) {
             // Plant distance is lowered as well, so that it stays below the view distance and the
             // refusal can only come from 59.9 itself.
             o.viewDistance = 59.9f;
             o.plantDistance = 30.0f;
         },
         false},
        {"view NaN", [](GraphicsOptions& o) { o.viewDistance = nanValue; }, false},
        {"view infinite",
         [](GraphicsOptions& o) { o.viewDistance = std::numeric_limits<float>::infinity(); },
         false},
        {"lod 0.25", [](GraphicsOptions& o) { o.lodPixels = 0.25f; }, true},
        {"lod 8.5", [](GraphicsOptions& o) { o.lodPixels = 8.5f; }, false},
        {"shadow 0", [](GraphicsOptions& o) { o.shadowSize = 0; }, true},
        {"shadow 2048", [](GraphicsOptions& o) { o.shadowSize = 2048; }, true},
        {"shadow 256", [](GraphicsOptions& o) { o.shadowSize = 256; }, false},
        {"reflection 0", [](GraphicsOptions& o) { o.reflectionDivisor = 0; }, true},
        {"reflection 1", [](GraphicsOptions& o) { o.reflectionDivisor = 1; }, false},
        {"reflection 3", [](GraphicsOptions& o) { o.reflectionDivisor = 3; }, false},
        {"frames 90", [](GraphicsOptions& o) { o.frameLimit = 90; }, false},
        {"frames 144", [](GraphicsOptions& o) { o.frameLimit = 144; }, true},
        {"cascades 0", [](GraphicsOptions& o) { o.shadowCascades = 0; }, false},
        {"cascades 5", [](GraphicsOptions& o) { o.shadowCascades = 5; }, false},
        {"shadow distance 39", [](GraphicsOptions& o) { o.shadowDistance = 39.0f; }, false},
        {"shadow distance 400", [](GraphicsOptions& o) { o.shadowDistance = 400.0f; }, true},
        {"memory 15", [](GraphicsOptions& o) { o.geometryMemory = 15; }, false},
        {"memory 2048", [](GraphicsOptions& o) { o.geometryMemory = 2048; }, true},
        {"exposure 2.5", [](GraphicsOptions& o) { o.exposure = 2.5f; }, true},
        {"exposure -3", [](GraphicsOptions& o) { o.exposure = -3.0f; }, true},
        {"exposure 0.25", [](GraphicsOptions& o) { o.exposure = 0.25f; }, false},
        {"exposure 3.5", [](GraphicsOptions& o) { o.exposure = 3.5f; }, false},
        {"exposure NaN", [](GraphicsOptions& o) { o.exposure = nanValue; }, false},
        {"tone 3", [](GraphicsOptions& o) { o.toneOperator = 3; }, false},
        {"bloom 4", [](GraphicsOptions& o) { o.bloom = 4; }, false},
        {"bloom -1", [](GraphicsOptions& o) { o.bloom = -1; }, false},
    };
    // The default object is valid, as the preset test shows, so an unexpected result points to the
    // row's own edit.
    for (const Case& c : cases) {
        GraphicsOptions o;
        c.edit(o);
        EXPECT_EQ(o.Valid(), c.valid) << c.what;
    }
}

TEST(GraphicsOptionsFile, SavedBytesAndReadBack) {
    TempDir dir;
    GraphicsOptions o = GraphicsOptions::Preset(1);
    o.exposure = -1.5f;
    o.vsync = true;
    o.bloom = 2;
    o.frameLimit = 60;
    o.frustumCulling = false;  // a switch: never stored
    ASSERT_TRUE(SaveGraphicsOptions(dir / "g.settings", o));
    // The values run in file order: antialiasing, view distance, plant distance, lod pixels,
    // shadow size, reflection divisor, frame limit, fog, vsync, geometry memory, exposure, tone
    // operator, bloom. Lines end in CRLF and floats are written short, 1.8 and 220, so a change in
    // number formatting breaks this comparison.
    const std::string saved = "QUORIN_GRAPHICS 4\r\n1 220 55 1.8 1024 4 60 1 1 256 -1.5 0 2\r\n";
    EXPECT_EQ(ReadFileBytes(dir / "g.settings"), saved);
    GraphicsOptions back = Sentinel();
    ASSERT_TRUE(LoadGraphicsOptions(dir / "g.settings", back));
    GraphicsOptions expected = o;
    // Version 4 has no place for these members, so they come back as the loader's fill values and
    // not as saved. Level 1 has 3 cascades, for example, yet 1 is read back, and the culling
    // switch returns to on although it was off when saved.
    expected.frustumCulling = true;
    expected.shadowCascades = 1;
    expected.shadowDistance = 91.0f;
    expected.highDetail = false;
    EXPECT_TRUE(SameOptions(back, expected));

    // Invalid options are refused and the old file stays.
    GraphicsOptions bad = o;
    bad.frameLimit = 90;
    EXPECT_FALSE(SaveGraphicsOptions(dir / "g.settings", bad));
    // With no earlier file at the path, a refused save must not leave an empty or partial one
    // behind.
    EXPECT_FALSE(SaveGraphicsOptions(dir / "other.settings", bad));
    EXPECT_FALSE(std::filesystem::exists(dir / "other.settings"));
    EXPECT_EQ(ReadFileBytes(dir / "g.settings"), saved);
}

TEST(GraphicsOptionsFile, EveryVersionFillsWhatItLacks) {
    TempDir dir;
    // The fields after the text are the members whose presence depends on the version, with the
    // value expected whether it was read or filled in.
    struct Case {
        const char* text;
        int geometryMemory;
        float exposure;
        int toneOperator;
        int bloom;
        int cascades;
        float shadowDistance;
        bool highDetail;
    };
    // Version 1 holds nine values. Version 2 adds geometry memory, 3 adds exposure and tone
    // operator, 4 adds bloom, 5 carries the same values as 4, and 6 adds cascades, shadow distance
    // and high detail. Without them the loader gives 512, 0, 0, 0, 1, 91 and false.
    const Case cases[] = {
        {"QUORIN_GRAPHICS 1\n1 220 55 1.8 1024 4 0 1 0\n", 512, 0, 0, 0, 1, 91, false},
        {"QUORIN_GRAPHICS 2\n1 220 55 1.8 1024 4 0 1 0 300\n", 300, 0, 0, 0, 1, 91, false},
        {"TESKA_GRAPHICS 3\n1 220 55 1.8 1024 4 0 1 0 300 1.5 2\n", 300, 1.5f, 2, 0, 1, 91, false},
        {"QUORIN_GRAPHICS 4\n1 220 55 1.8 1024 4 0 1 0 300 1.5 2 3\n", 300, 1.5f, 2, 3, 1, 91,
         false},
        {"QUORIN_GRAPHICS 5\n1 220 55 1.8 1024 4 0 1 0 300 1.5 2 3\n", 300, 1.5f, 2, 3, 1, 91,
         false},
        // Values may spread over lines and take any decimal notation.
        {"QUORIN_GRAPHICS 6\r\n1 2.2e2 +55\n1.8\t1024 4 0 1 0 300 1.5 2 3 3 120.5 1\n", 300, 1.5f,
         2, 3, 3, 120.5f, true},
    };
    for (const Case& c : cases) {
        WriteFileBytes(dir / "v.settings", c.text);
        // Starting from the sentinel proves that absent members are overwritten: a version 1 file
        // must turn bloom 3 into 0 and not leave the caller's value.
        GraphicsOptions o = Sentinel();
        ASSERT_TRUE(LoadGraphicsOptions(dir / "v.settings", o)) << c.text;
        EXPECT_EQ(o.antialiasing, 1);
        EXPECT_EQ(o.viewDistance, 220.0f);
        EXPECT_EQ(o.plantDistance, 55.0f);
        EXPECT_EQ(o.lodPixels, 1.8f);
        EXPECT_TRUE(o.fog);
        EXPECT_FALSE(o.vsync);
        EXPECT_EQ(o.geometryMemory, c.geometryMemory) << c.text;
        EXPECT_EQ(o.exposure, c.exposure) << c.text;
        EXPECT_EQ(o.toneOperator, c.toneOperator) << c.text;
        EXPECT_EQ(o.bloom, c.bloom) << c.text;
        EXPECT_EQ(o.shadowCascades, c.cascades) << c.text;
        EXPECT_EQ(o.shadowDistance, c.shadowDistance) << c.text;
        EXPECT_EQ(o.highDetail, c.highDetail) << c.text;
        EXPECT_TRUE(o.frustumCulling && o.lodSelection && o.instancedFlush);
    }
}

TEST(GraphicsOptionsFile, RefusalsLeaveTheValueUntouched) {
    TempDir dir;
    // Most texts are well formed apart from one flaw, so each isolates a rule. The version 7 text
    // carries a full version 6 set of values and fails on its number alone; 99999999999 does not
    // fit a 32-bit int, whose largest value is 2147483647.
    const char* refused[] = {
        "",
        "QUORIN_GRAPHIC 4\n1 220 55 1.8 1024 4 0 1 0 300 0 0 0\n",
        "quorin_graphics 4\n1 220 55 1.8 1024 4 0 1 0 300 0 0 0\n",
        "QUORIN_GRAPHICS 0\n1 220 55 1.8 1024 4 0 1 0\n",
        "QUORIN_GRAPHICS 7\n1 220 55 1.8 1024 4 0 1 0 300 0 0 0 3 120 1\n",
        "QUORIN_GRAPHICS x\n1 220 55 1.8 1024 4 0 1 0\n",
        "QUORIN_GRAPHICS 4\n1 220 55 1.8 1024 4 0 1 0 300 0 0\n",            // bloom missing
        "QUORIN_GRAPHICS 4\n1 220 55 1.8 1024 4 0 2 0 300 0 0 0\n",          // fog 2
        "QUORIN_GRAPHICS 4\n1 220 55 1.8 1024 4 0 1 -1 300 0 0 0\n",         // vsync -1
        "QUORIN_GRAPHICS 4\n1 220 55 1.8 1024 4 0 1 0 300 0 3 0\n",          // tone 3
        "QUORIN_GRAPHICS 4\n1 220 55 1.8 1024 4 0 1 0 300 0 -1 0\n",         // tone -1
        "QUORIN_GRAPHICS 6\n1 220 55 1.8 1024 4 0 1 0 300 0 0 0 3 120 2\n",  // high 2
        "QUORIN_GRAPHICS 4\n1 220 55 1.8 1024 4 90 1 0 300 0 0 0\n",         // frames 90
        "QUORIN_GRAPHICS 4\n1 220 55,5 1.8 1024 4 0 1 0 300 0 0 0\n",        // comma decimal
        "QUORIN_GRAPHICS 4\n1 nan 55 1.8 1024 4 0 1 0 300 0 0 0\n",
        "QUORIN_GRAPHICS 4\n1.0 220 55 1.8 1024 4 0 1 0 300 0 0 0\n",  // integer as float
        "QUORIN_GRAPHICS 4\n1 220 55 1.8 99999999999 4 0 1 0 300 0 0 0\n",
    };
    for (const char* text : refused) {
        WriteFileBytes(dir / "r.settings", text);
        GraphicsOptions o = Sentinel();
        EXPECT_FALSE(LoadGraphicsOptions(dir / "r.settings", o)) << text;
        // A load is all or nothing. In the version 6 text the bad value comes last, after fifteen
        // good ones, and none of those may have reached the caller's object.
        EXPECT_TRUE(SameOptions(o, Sentinel())) << text;
    }
    GraphicsOptions o = Sentinel();
    // A missing file and a directory in place of a file are refused in the same way, also without
    // touching the object.
    EXPECT_FALSE(LoadGraphicsOptions(dir / "missing.settings", o));
    EXPECT_FALSE(LoadGraphicsOptions(dir.Path(), o));
    EXPECT_TRUE(SameOptions(o, Sentinel()));
}
