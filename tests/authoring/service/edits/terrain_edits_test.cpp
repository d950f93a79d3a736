// Brush strokes, sculpting, painting, material layers and plant species.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "authoring/service/edits/brush_strokes.h"
#include "core/foundation/libm.h"
#include "core/scene/terrain_brushes.h"
#include "tests/authoring/service/edits_fixture.h"
#include "tests/support/test_support.h"

namespace quorin::authoring {
namespace {

using core::Json;
using test::EditsTest;
using test::Parse;
using Stamps = std::vector<std::pair<float, float>>;

// The stamps of a path as the plain loop makes them: every k of every segment.
Stamps EveryStamp(float x, float z, float radius, const Stamps& path) {
    // The start (x, z) gets no stamp of its own here, since k begins at 1; a caller that wants one
    // there adds it, as the noise comparison further down does with its first NoiseBrush.
    Stamps stamps;
    // A quarter of the radius, but at least 0.25 m: radius 8 gives 2 m and radius 1 gives 0.25 m.
    // Below radius 1 the floor holds, which keeps the step count down for tiny brushes.
    const float spacing = std::max(0.25f, radius * 0.25f);
    float qx = x, qz = z;
    for (const auto& [px, pz] : path) {
        const float dx = px - qx, dz = pz - qz;
        // Rounding up keeps the stamps no further apart than the spacing: 5 m at 2 m is 2.5, so 3
        // steps of 5/3 m. The lower limit of 1 covers a point equal to the one before, where the
        // distance is 0 and the division by steps below would otherwise be 0/0.
        const float steps = std::max(1.0f, std::ceil(quorin_libm_hypotf(dx, dz) / spacing));
        // k counts in floats, which is exact up to 2^24; a segment with more steps than that would
        // stop advancing k. The longest segments used here take about half a million steps.
        for (float k = 1.0f; k <= steps; k += 1.0f) {
            // The tests compare these positions with ==, so the order of the arithmetic matters:
            // multiplying by k first and dividing by steps afterwards can round differently from
            // adding a precomputed step.
            stamps.emplace_back(qx + k * dx / steps, qz + k * dz / steps);
        }
        // The next segment starts at the path point itself rather than at the last stamp computed,
        // so rounding in one segment does not carry into the next.
        qx = px;
        qz = pz;
    }
    return stamps;
}

// Builds the "path" array in the form the strokes carry it, one object with x and z for each
// point. The comparisons with EveryStamp are exact, so a coordinate has to come back out of the
// Json as the same float.
Json PathJson(const Stamps& path) {
    Json points = Json::Array();
    for (const auto& [x, z] : path) {
        Json p = Json::Object();
        p.Set("x", Json::Number(x));
        p.Set("z", Json::Number(z));
        points.Add(std::move(p));
    }
    return points;
}

// Records the positions StampPath hands to its callback, in the order it hands them over, without
// brushing anything. Comparing this list with EveryStamp shows which stamps were left out.
Stamps Visited(const core::Terrain& terrain, float x, float z, float radius, const Json& path) {
    Stamps stamps;
    StampPath(terrain, x, z, radius, path,
              [&](float sx, float sz) { stamps.emplace_back(sx, sz); });
    return stamps;
}

// Index of the sample nearest (x, z).
std::size_t At(const core::Terrain& t, float x, float z) {
    // The samples include both ends, so there is one interval fewer than there are samples: 177
    // samples over 88 m lie 88 / 176 = 0.5 m apart.
    const float step = t.width / static_cast<float>(t.samples - 1);
    // The origin is the centre of the terrain, so half the width is added to count from the low
    // edge: x = 5 on that 88 m terrain is 49 / 0.5 = column 98. The point has to lie on the
    // terrain, as a negative column would wrap to a huge unsigned index.
    const auto column = static_cast<std::size_t>(std::lround((x - t.originX + t.width / 2) / step));
    // The step taken from the width serves for z as well, which holds for terrains as deep as they
    // are wide.
    const auto row = static_cast<std::size_t>(std::lround((z - t.originZ + t.depth / 2) / step));
    // Heights, weights and coverage share this layout: rows follow z, and x runs within a row. One
    // index therefore reads all of them.
    return row * static_cast<std::size_t>(t.samples) + column;
}

TEST(BrushStrokes, StampsFallEveryQuarterRadiusAndEndOnEachPoint) {
    // A default terrain has no grid until Fill makes one, and StampPath yields nothing without it,
    // as the last Visited check of this test shows. Without the Fill the expectations in between
    // would fail.
    core::Terrain terrain;
    terrain.Fill([](float, float) { return 0.0f; });
    // Radius 8 (spacing 2), a point 5 m away: thirds of the segment.
    EXPECT_EQ(Visited(terrain, 0, 0, 8, PathJson({{5, 0}})),
              (Stamps{{5.0f / 3.0f, 0}, {10.0f / 3.0f, 0}, {5, 0}}));
    // A point equal to the one before gives one stamp there.
    EXPECT_EQ(Visited(terrain, 1, 1, 8, PathJson({{1, 1}})), (Stamps{{1, 1}}));
    // A coordinate that is not a number counts as 0.
    EXPECT_EQ(Visited(terrain, 0, 0, 1, Parse(R"([{"x":0.5,"z":"a"}])")),
              (Stamps{{0.25f, 0}, {0.5f, 0}}));
    // Infinite in single precision: that segment and the next stamp nothing.
    EXPECT_TRUE(Visited(terrain, 0, 0, 4, PathJson({{INFINITY, 0}, {3, 0}})).empty());
    // 1e39 is a valid double but exceeds the largest float, about 3.4e38, so it turns infinite.
    // The segment to it and the one leaving it have no finite length; the third runs from (3, 0)
    // to (4, 0), 1 m at a spacing of 1 m, and gives its single stamp.
    EXPECT_EQ(Visited(terrain, 0, 0, 4, Parse(R"([{"x":1e39,"z":0},{"x":3,"z":0},{"x":4,"z":0}])")),
              (Stamps{{4, 0}}));
    // No grid, no stamps.
    EXPECT_TRUE(Visited(core::Terrain(), 0, 0, 8, PathJson({{5, 0}})).empty());

    // Six digits after the point, the form the limits take in the sculpt messages, such as
    // "-12.000000 a 30.000000 m".
    EXPECT_EQ(FixedSix(1.5), "1.500000");
    EXPECT_EQ(FixedSix(-12.0), "-12.000000");
    // Names map to the numbers the brushes switch on. A missing key, a name in the wrong case and
    // a value that is not text all end as 0 instead of raising an error.
    const struct {
        const char* stroke;
        std::int32_t falloff, shape;
    } profiles[] = {{"{}", 0, 0},
                    {R"({"falloff":"linear","shape":"square"})", 1, 1},
                    {R"({"falloff":"firm","shape":"diamond"})", 2, 2},
                    {R"({"falloff":"constant","shape":"ring"})", 3, 3},
                    {R"({"falloff":"Linear","shape":7})", 0, 0}};
    for (const auto& p : profiles) {
        const core::BrushProfile profile = Profile(Parse(p.stroke));
        EXPECT_EQ(profile.falloff, p.falloff) << p.stroke;
        EXPECT_EQ(profile.shape, p.shape) << p.stroke;
    }
}

// Skipping the stamps that cannot reach the grid leaves out only stamps whose
// footprint misses every sample, so the heights cannot differ from stamping
// every one.
TEST(BrushStrokes, OnlyStampsThatCannotReachTheGridAreSkipped) {
    // The fixed seed makes the engine give the same sequence on each run, so a failing round can
    // be repeated. The distributions may turn that sequence into different floats under another
    // standard library.
    std::mt19937 random(20240611);
    // The near range reaches well past the terrain on both sides, so paths cross its border; the
    // far range adds segments kilometres long. The radii span the 1 to 44 m that sculpting accepts
    // in the test below.
    std::uniform_real_distribution<float> near(-120.0f, 120.0f);
    std::uniform_real_distribution<float> far(-5e3f, 5e3f);
    std::uniform_real_distribution<float> radii(1.0f, 44.0f);
    // The settings repeat every 12 rounds (the conditions use 2, 3 and 4), so 60 rounds go through
    // each combination five times, with new paths each time.
    for (int round = 0; round < 60; ++round) {
        core::Terrain terrain;
        // The grid settings are set before Fill, because Fill makes the heights for the grid as it
        // is at that moment.
        terrain.legacyField = round % 2 == 0;
        terrain.originX = round % 3 == 0 ? 0.0f : 37.5f;
        terrain.samples = round % 4 == 0 ? 177 : 33;
        terrain.Fill([](float, float) { return 0.0f; });
        const float radius = radii(random);
        Stamps path;
        for (int i = 0; i < 6; ++i) {
            // Point 2 is far away in x and point 4 far away in z, while the points around them are
            // near. The path thus leaves the terrain and comes back twice, once along each axis,
            // which is where skipping saves work and could drop a stamp by mistake.
            path.emplace_back(i == 2 ? far(random) : near(random),
                              i == 4 ? far(random) : near(random));
        }
        const float x = near(random), z = near(random);
        const Stamps every = EveryStamp(x, z, radius, path);
        const Stamps visited = Visited(terrain, x, z, radius, PathJson(path));
        // Walks both lists together. next is the first visited stamp not yet matched; a stamp of
        // the full list either equals it and advances it, or counts as skipped and must prove that
        // it could not touch the grid.
        std::size_t next = 0;
        for (const auto& stamp : every) {
            if (next < visited.size() && visited[next] == stamp) {
                ++next;
                continue;
            }
            // BrushRect fills rect with the samples under the footprint and returns false when
            // there are none. The return value is what matters here; the rectangle itself is not
            // looked at.
            core::brush_detail::Rect rect;
            EXPECT_FALSE(
                core::brush_detail::BrushRect(terrain, stamp.first, stamp.second, radius, rect))
                << "round " << round << " skipped a stamp at " << stamp.first << ", "
                << stamp.second;
        }
        // All visited stamps were matched, in order. A stamp that the full list does not have, or
        // one out of place, would leave next stuck before the end. Visiting a stamp that touches
        // nothing is still allowed; the test limits what may be skipped, not what must be.
        EXPECT_EQ(next, visited.size()) << "round " << round;
    }
}

// Walks the checks from the outside in: base revision, then relief, then the strokes one at a
// time. The order shows in which refusal comes back when several would apply.
TEST_F(EditsTest, SculptChecksEachStrokeBeforeItsStamps) {
    // The map has no relief yet either, as the next call shows, but the missing base_revision is
    // reported first. Direct takes the edit past that check and applies it to a draft.
    const Outcome unbased =
        Run("terrain.sculpt", R"({"strokes":[{"x":0,"z":0,"radius":2,"mode":"raise"}]})");
    EXPECT_EQ(Message(unbased), "base_revision e obrigatoria para esculpir o relevo.");
    core::Scene draft;
    const Outcome empty = Direct("terrain.sculpt", R"({"strokes":[]})", draft);
    // The strokes list is empty, so this refusal depends on the map and not on a stroke. Comparing
    // the whole JSON also pins the order of the keys and the absence of details.
    EXPECT_EQ(
        core::WriteJson(empty.error),
        R"({"code":"unsupported","message":"Este mapa ainda nao tem relevo preenchido.",)"
        R"("hint":"Abra o mapa no editor uma vez ou use terrain_generate com mode replace."})");

    UseScene(FlatScene());
    EXPECT_TRUE(Direct("terrain.sculpt", R"({"strokes":[]})", draft).ok);
    // The limits are tried at the value and just past it: radius 1 and 0.99, 44 and 44.01,
    // strength 1 and 1.01, target -12 and -12.001. The limit of 1 on strength holds for flatten
    // and smooth, while raise takes 300. A target is required by set alone: flatten accepts one
    // that is not even a number.
    const struct {
        const char* stroke;
        const char* field;  // null: accepted
        const char* message;
    } cases[] = {
        {R"({"radius":1,"mode":"raise"})", nullptr, nullptr},
        {R"({"radius":44,"mode":"raise"})", nullptr, nullptr},
        {R"({"radius":0.99,"mode":"raise"})", "strokes[1].radius",
         "Raio fora do que este mapa permite (1.000000 a 44.000000 m)."},
        {R"({"radius":44.01,"mode":"raise"})", "strokes[1].radius",
         "Raio fora do que este mapa permite (1.000000 a 44.000000 m)."},
        {R"({"radius":2,"mode":"flatten","strength":1,"target":0})", nullptr, nullptr},
        {R"({"radius":2,"mode":"flatten","strength":1.01,"target":0})", "strokes[1].strength",
         "flatten e smooth usam strength de 0 a 1."},
        {R"({"radius":2,"mode":"smooth","strength":1.01})", "strokes[1].strength",
         "flatten e smooth usam strength de 0 a 1."},
        {R"({"radius":2,"mode":"raise","strength":300})", nullptr, nullptr},
        {R"({"radius":2,"mode":"set"})", "strokes[1].target",
         "set precisa de target (altura alvo em metros)."},
        {R"({"radius":2,"mode":"set","target":-12})", nullptr, nullptr},
        {R"({"radius":2,"mode":"set","target":-12.001})", "strokes[1].target",
         "target fora da faixa de altura do mapa (-12.000000 a 30.000000 m)."},
        {R"({"radius":2,"mode":"flatten","target":"alto"})", nullptr, nullptr},
    };
    // insert(1, ...) puts x and z right after the opening brace, so {"radius":1,...} becomes
    // {"x":0,"z":0,"radius":1,...}. The inserted text ends in a comma, so a stroke in the table
    // needs at least one member of its own.
    for (const auto& c : cases) {
        // A good first stroke, then the case: the index names the second.
        const std::string args = R"({"strokes":[{"x":0,"z":0,"radius":2,"mode":"raise"},)" +
                                 std::string(c.stroke).insert(1, R"("x":0,"z":0,)") + "]}";
        const Outcome o = Direct("terrain.sculpt", args, draft);
        if (c.field == nullptr) {
            EXPECT_TRUE(o.ok) << c.stroke << core::WriteJson(o.error);
            continue;
        }
        EXPECT_EQ(Field(o), c.field) << c.stroke;
        EXPECT_EQ(Message(o), c.message) << c.stroke;
    }
    // A single bad stroke is index 0, so the index follows the position in the list. The details
    // carry the limits as plain numbers, for a client to use without parsing the six-decimal text
    // of the message.
    const Outcome radius = Direct(
        "terrain.sculpt", R"({"strokes":[{"x":0,"z":0,"radius":0.5,"mode":"raise"}]})", draft);
    EXPECT_EQ(core::WriteJson(radius.error.At("details")),
              R"({"field":"strokes[0].radius","min":1,"max":44})");
    // 31 lies above the map's upper limit of 30. The hint names the tool that moves the range,
    // since no other value of target would give the wanted height.
    EXPECT_EQ(
        Hint(Direct("terrain.sculpt",
                    R"({"strokes":[{"x":0,"z":0,"radius":2,"mode":"set","target":31}]})", draft)),
        "world_configure muda a faixa.");
}

// Takes each result at one or two samples where the height can be worked out by hand, and falls
// back on a full comparison with directly applied brushes for noise, where it cannot.
TEST_F(EditsTest, SculptBrushesMoveTheHeightsTheEditorsBrushesWould) {
    UseScene(FlatScene());
    const core::Terrain& t = Scene().terrain;
    const std::size_t centre = At(t, 0, 0);
    core::Scene draft;
    // flatten without strength pulls half way; set ignores its strength.
    ASSERT_TRUE(Direct("terrain.sculpt",
                       R"({"strokes":[{"x":0,"z":0,"radius":4,"mode":"flatten","target":10}]})",
                       draft)
                    .ok);
    // The flat scene is at 0 here, so half of the way to 10 is 5.
    EXPECT_EQ(draft.terrain.heights[centre], 5.0f);
    ASSERT_TRUE(
        Direct("terrain.sculpt",
               R"({"strokes":[{"x":0,"z":0,"radius":4,"mode":"set","target":10,"strength":0.2}]})",
               draft)
            .ok);
    // Direct starts the draft again from the open scene, so this set works from 0 and not from the
    // 5 left by the call before. A strength of 0.2 that counted would have given 2.
    EXPECT_EQ(draft.terrain.heights[centre], 10.0f);
    // Heights never leave the range.
    ASSERT_TRUE(Direct("terrain.sculpt",
                       R"({"strokes":[{"x":0,"z":0,"radius":10,"mode":"raise","strength":500},)"
                       R"({"x":20,"z":20,"radius":10,"mode":"lower","strength":500}]})",
                       draft)
                    .ok);
    // 500 m up and 500 m down both run far past the range, so the result is its two ends. The
    // centres are about 28 m apart with radii of 10 m, so neither brush touches the other's centre
    // sample.
    for (float h : draft.terrain.heights) {
        ASSERT_GE(h, -12.0f);
        ASSERT_LE(h, 30.0f);
    }
    EXPECT_EQ(draft.terrain.heights[centre], 30.0f);
    EXPECT_EQ(draft.terrain.heights[At(t, 20, 20)], -12.0f);

    // A path point far away: the heights are those of stamping every step.
    core::Terrain every = t;
    // 3 is the number that Profile gives for "ring", and the falloff stays at its default just as
    // the stroke sent below names none. The two sides would differ if either setting did.
    core::BrushProfile ring;
    ring.shape = 3;
    // The stamp at the stroke's own position, which EveryStamp leaves out. The copy of the terrain
    // is brushed before the service changes the scene, so both sides start from the same heights.
    every.NoiseBrush(3, -2, 8, 2, ring);
    // About half a million steps of 2 m lead out to x = 1e6 and as many lead back, nearly all of
    // them off the terrain. The stroke has to give the same heights without brushing at each of
    // them.
    for (const auto& [x, z] : EveryStamp(3, -2, 8, {{1e6f, 40.0f}, {-3, 9}})) {
        every.NoiseBrush(x, z, 8, 2, ring);
    }
    // Based supplies the base revision and commits the edit, so the result is read from the scene
    // and not from a draft.
    const Outcome far =
        Based("terrain.sculpt",
              R"({"strokes":[{"x":3,"z":-2,"radius":8,"mode":"noise",)"
              R"("strength":2,"shape":"ring","path":[{"x":1e6,"z":40},{"x":-3,"z":9}]}]})");
    ASSERT_TRUE(far.ok) << core::WriteJson(far.error);
    // Exact equality, with no tolerance: a stamp missing, added or moved by one rounding would
    // show. Sculpting keeps the number of samples, so both ranges have the same length.
    EXPECT_TRUE(
        std::equal(every.heights.begin(), every.heights.end(), Scene().terrain.heights.begin()));
    // Points at the edge of single precision end at once.
    const Outcome farther = Based(
        "terrain.sculpt", R"({"strokes":[{"x":0,"z":0,"radius":8,"mode":"raise",)"
                          R"("path":[{"x":3e38,"z":-3e38},{"x":-3e38,"z":1e39},{"x":0,"z":0}]}]})");
    // 3e38 still fits in a float, but the first segment is about 4.2e38 long and does not, so its
    // length is infinite. A loop over its steps would not end; the check is that the call returns
    // and succeeds.
    EXPECT_TRUE(farther.ok) << core::WriteJson(farther.error);
}

// The text for a layer or species is looked up as a name first and read as an index if no name
// matches. Both tools follow the same rule, and the layer table below covers its edges.
TEST_F(EditsTest, PaintChoosesLayersAndSpeciesByNameThenByDigits) {
    core::Scene scene = FlatScene();
    scene.terrain.layers.resize(3);
    scene.terrain.layers[0].name = "grama";
    // A layer named "0" at index 1 tells the two rules apart: "0" must find this name and give 1,
    // while "00" matches no name and is read as index 0.
    scene.terrain.layers[1].name = "0";
    scene.terrain.layers[2].name = "areia";
    scene.terrain.species.resize(2);
    scene.terrain.species[0].name = "capim";
    scene.terrain.species[1].name = "flor";
    UseScene(scene);
    const std::size_t centre = At(Scene().terrain, 0, 0);
    // Names are compared with their case, so "Grama" is refused. An index has to be digits alone
    // and below the number of layers: "3" is one too many, and a sign, a point, a leading space or
    // a number too long to hold are refused as well.
    const struct {
        const char* text;
        int channel;  // -1: refused
    } cases[] = {
        {"grama", 0}, {"0", 1},    {"00", 0},  {"2", 2},      {"3", -1},
        {"-1", -1},   {"1.0", -1}, {" 1", -1}, {"Grama", -1}, {"99999999999999999999999", -1},
        {"", -1}};
    core::Scene draft;
    // A 6 m square around the origin without feather, so the sample at the centre is well inside
    // and takes the full strength.
    const std::string square =
        R"("polygon":{"points":[{"x":-3,"z":-3},{"x":3,"z":-3},{"x":3,"z":3},{"x":-3,"z":3}]})";
    for (const auto& c : cases) {
        const Outcome o = Direct(
            "surface.paint", std::string(R"({"layer":")") + c.text + "\"," + square + "}", draft);
        // The message repeats the text as it was sent, even when it is empty, and comes before any
        // change to the map.
        if (c.channel < 0) {
            EXPECT_EQ(core::WriteJson(o.error),
                      std::string(R"({"code":"invalid_argument","message":"Camada )") + c.text +
                          R"( nao existe.","hint":"Crie com surface_layers.",)"
                          R"("details":{"field":"layer"}})");
            continue;
        }
        ASSERT_TRUE(o.ok) << c.text;
        // Full strength gives the chosen channel the whole weight. The channel is the layer's
        // index, whichever of the two rules found it.
        EXPECT_EQ(draft.terrain.weights[centre][static_cast<std::size_t>(c.channel)], 1.0f)
            << c.text;
    }
    // No species is named "1", so the digits pick index 1, which is "flor".
    EXPECT_TRUE(Direct("vegetation.paint", R"({"species":"1",)" + square + "}", draft).ok);
    EXPECT_EQ(draft.terrain.species[1].coverage[centre], 1.0f);
    // Coverage is made for the species being painted; the others keep an empty vector, which
    // stands for no plants without storing a zero per sample.
    EXPECT_TRUE(draft.terrain.species[0].coverage.empty());
    EXPECT_EQ(core::WriteJson(
                  Direct("vegetation.paint", R"({"species":"Capim",)" + square + "}", draft).error),
              R"({"code":"invalid_argument","message":"Especie Capim nao existe.",)"
              R"("hint":"Crie com vegetation_species.","details":{"field":"species"}})");
    // With neither way of painting given, the error names strokes as the field, although a polygon
    // would do as well.
    const Outcome neither = Direct("surface.paint", R"({"layer":"grama"})", draft);
    EXPECT_EQ(Message(neither), "Passe strokes ou polygon.");
    EXPECT_EQ(Field(neither), "strokes");
    // Painting over the current map needs to know which revision it was meant for. Run sends the
    // arguments as written, so both tools refuse here.
    EXPECT_EQ(Message(Run("surface.paint", R"({"layer":"grama",)" + square + "}")),
              "base_revision e obrigatoria para pintar material.");
    EXPECT_EQ(Message(Run("vegetation.paint",
                          R"({"species":"capim","strokes":[{"x":0,"z":0,"radius":2}]})")),
              "base_revision e obrigatoria para pintar vegetacao.");
    // No strokes at all (which the schema refuses) paints nothing.
    ASSERT_TRUE(Direct("surface.paint", R"({"layer":"grama","strokes":[]})", draft).ok);
    // The draft held weights from the calls above; it is empty again because Direct starts from
    // the scene. An empty list therefore stops short of filling in the automatic material, which
    // the first real stroke does.
    EXPECT_TRUE(draft.terrain.weights.empty());
}

// Follows painting from an empty state: filling on first use, erasing, strength, feather, the
// order of strokes and polygon, and finally commit and undo through the service.
TEST_F(EditsTest, PaintStrokesAndFeatheredPolygons) {
    core::Scene scene = FlatScene();
    core::TerrainVegetation::PlantSpecies capim;
    capim.name = "capim";
    scene.terrain.species.push_back(capim);
    UseScene(scene);
    const core::Terrain& t = Scene().terrain;
    const std::size_t centre = At(t, 0, 0);
    // Sample 0 is the corner at (-44, -44), far from the strokes, so it shows what a sample holds
    // that was filled but not painted.
    const std::size_t corner = 0;
    core::Scene draft;

    // The first paint fills every sample with the automatic material first.
    ASSERT_TRUE(
        Direct("surface.paint", R"({"layer":"2","strokes":[{"x":0,"z":0,"radius":2}]})", draft).ok);
    // One set of four weights for each height sample. The sizes have to agree, because both are
    // read with the same index.
    ASSERT_EQ(draft.terrain.weights.size(), t.heights.size());
    EXPECT_EQ(draft.terrain.weights[corner], t.AutoMaterial(-44.0f, -44.0f));
    for (std::size_t c = 0; c < 4; ++c) {
        // At full strength the painted channel, index 2, takes everything and the other three drop
        // to 0, so the four still add up to 1.
        EXPECT_NEAR(draft.terrain.weights[centre][c], c == 2 ? 1.0f : 0.0f, 1e-6f);
    }
    // Painting then erasing in one call goes back to the automatic material.
    ASSERT_TRUE(Direct("surface.paint",
                       R"({"layer":"2","strokes":[{"x":0,"z":0,"radius":2},)"
                       R"({"x":0,"z":0,"radius":2,"erase":true}]})",
                       draft)
                    .ok);
    // Erasing blends towards what the automatic material gives at that position, not towards zero
    // weights, which would leave the sample without any material.
    const auto automatic = t.AutoMaterial(0, 0);
    for (std::size_t c = 0; c < 4; ++c)
        EXPECT_NEAR(draft.terrain.weights[centre][c], automatic[c], 1e-6f);

    // A strength of 0 changes nothing but creates the coverage.
    ASSERT_TRUE(Direct("vegetation.paint",
                       R"({"species":"capim","strokes":[{"x":0,"z":0,"radius":2,"strength":0}]})",
                       draft)
                    .ok);
    // A zero strength still counts as a first paint: the coverage goes from empty to one zero per
    // sample. This is the difference from an empty list of strokes.
    ASSERT_EQ(draft.terrain.species[0].coverage.size(), t.heights.size());
    EXPECT_EQ(draft.terrain.species[0].coverage[centre], 0.0f);

    // Feather 2: a sample 1 m outside gets half, one on the edge all, one 2.5 m
    // outside nothing; without feather only the inside is painted.
    const std::string square =
        R"("points":[{"x":-5,"z":-5},{"x":5,"z":-5},{"x":5,"z":5},{"x":-5,"z":5}])";
    ASSERT_TRUE(Direct("vegetation.paint",
                       R"({"species":"capim","polygon":{)" + square + R"(,"feather":2}})", draft)
                    .ok);
    // This refers into the draft, so its values have to be read before the next Direct call, which
    // writes the draft anew.
    const auto& feathered = draft.terrain.species[0].coverage;
    EXPECT_EQ(feathered[At(t, 0, 0)], 1.0f);
    // The strength falls in a straight line over the feather: 1 m outside with feather 2 leaves 1
    // - 1/2 = 0.5. The same holds along z, and at 7.5 the distance of 2.5 m is past the feather.
    EXPECT_EQ(feathered[At(t, 6, 0)], 0.5f);
    EXPECT_EQ(feathered[At(t, 0, -6)], 0.5f);
    EXPECT_EQ(feathered[At(t, 5, 0)], 1.0f);
    EXPECT_EQ(feathered[At(t, 7.5f, 0)], 0.0f);
    ASSERT_TRUE(Direct("vegetation.paint",
                       R"({"species":"capim","polygon":{)" + square + R"(,"strength":0.5}})", draft)
                    .ok);
    // Painting at strength 0.5 moves the coverage half way from 0 to 1. The sample 1 m outside,
    // which had half with the feather, now stays at 0.
    EXPECT_EQ(draft.terrain.species[0].coverage[At(t, 0, 0)], 0.5f);
    EXPECT_EQ(draft.terrain.species[0].coverage[At(t, 6, 0)], 0.0f);
    // Strokes first, then the polygon over them.
    ASSERT_TRUE(Direct("vegetation.paint",
                       R"({"species":"capim","strokes":[{"x":0,"z":0,"radius":3}],)"
                       R"("polygon":{)" +
                           square + R"(,"erase":true}})",
                       draft)
                    .ok);
    // The stroke covers the centre and the polygon then erases it. In the other order the stroke
    // would come last and leave plants there.
    EXPECT_EQ(draft.terrain.species[0].coverage[centre], 0.0f);
    // A painted terrain gets a different revision number, so whoever keeps data derived from the
    // old one can tell that it changed.
    EXPECT_NE(draft.terrain.revision, t.revision);

    // Through the service: paint, then undo leaves the map as it was.
    const Outcome painted =
        Based("vegetation.paint", R"({"species":"capim","polygon":{)" + square + "}}");
    ASSERT_TRUE(painted.ok) << core::WriteJson(painted.error);
    EXPECT_EQ(Scene().terrain.species[0].coverage[centre], 1.0f);
    // Undo brings back the empty vector that was there before, not a vector of zeros, so the map
    // returns to its exact earlier state.
    ASSERT_TRUE(Run("history.undo", "{}").ok);
    EXPECT_TRUE(Scene().terrain.species[0].coverage.empty());
}

// A sample has four weights, so a terrain has at most four layers. The limit is checked for the
// whole call before anything is created.
TEST_F(EditsTest, LayersAreCreatedAndChangedUpToFour) {
    core::Scene scene = FlatScene();
    scene.terrain.layers.resize(3);
    UseScene(scene);
    // Creating a layer changes nothing that exists, so Run passes without a base_revision; an
    // empty update list does not call for one either. Changing a layer does, as the second call
    // shows.
    const Outcome created =
        Run("surface.layers", R"({"create":[{"name":"neve","role":"painted"}],"update":[]})");
    ASSERT_TRUE(created.ok) << core::WriteJson(created.error);
    EXPECT_EQ(created.result.At("layers").items.size(), 4u);
    // The new layer takes index 3. "painted" is stored as role 0, and a scale that was not given
    // becomes 1.5.
    EXPECT_EQ(core::WriteJson(created.result.At("layers")[3]),
              R"({"name":"neve","role":0,"scale":1.5})");
    EXPECT_EQ(Message(Run("surface.layers", R"({"update":[{"index":0,"scale":2}]})")),
              "base_revision e obrigatoria para alterar camadas.");
    EXPECT_EQ(
        core::WriteJson(Based("surface.layers", R"({"create":[{"name":"x"}]})").error),
        R"({"code":"limit_exceeded","message":"O relevo ja tem as 4 camadas que os pesos por )"
        R"(vertice comportam."})");
    core::Scene draft;
    // Index 3 exists and 4 is the first that does not: with four layers the indexes run from 0 to
    // 3. The first update is good, yet the bad second one fails the call.
    const Outcome past =
        Direct("surface.layers", R"({"update":[{"index":3,"name":"gelo"},{"index":4}]})", draft);
    EXPECT_EQ(Message(past), "A camada 4 nao existe (o mapa tem 4).");
    EXPECT_EQ(Field(past), "update.index");
    EXPECT_TRUE(Based("surface.layers", R"({"update":[{"index":3,"name":"gelo"}]})").ok);
    EXPECT_EQ(Scene().terrain.layers[3].name, "gelo");

    // A fresh scene with three layers, so that one place is free again for the next check.
    UseScene([&] {
        core::Scene three = FlatScene();
        three.terrain.layers.resize(3);
        return three;
    }());
    // One place is free and two layers are asked for. The call is refused as a whole, and the
    // count stays at 3 instead of taking the first and dropping the second.
    EXPECT_EQ(Code(Run("surface.layers", R"({"create":[{"name":"a"},{"name":"b"}]})")),
              "limit_exceeded");
    EXPECT_EQ(Scene().terrain.layers.size(), 3u);

    // Values the schema refuses, on the edit alone.
    ASSERT_TRUE(
        Direct(
            "surface.layers",
            R"({"update":[{"index":2,"role":"Base"},{"index":0,"color":[300,-1],"scale":"x","role":"slope",)"
            R"("maps":{"normal":"n.png"}},{"index":1,"maps":["a"],"name":7}]})",
            draft)
            .ok);
    // The colour is cut to bytes: 300 becomes 300 - 256 = 44, -1 becomes 255, and the missing blue
    // becomes 0. The text given as scale leaves 1.5, and "slope" is stored as role 2.
    const auto& layer = draft.terrain.layers[0];
    EXPECT_EQ(layer.r, 44);
    EXPECT_EQ(layer.g, 255);
    EXPECT_EQ(layer.b, 0);
    EXPECT_EQ(layer.scale, 1.5f);
    EXPECT_EQ(layer.role, 2);
    // maps is merged by key: "normal" is slot 1 and the other three slots keep their files.
    // Replacing the whole array would lose them.
    EXPECT_EQ(layer.maps, (std::array<std::string, 4>{Scene().terrain.layers[0].maps[0], "n.png",
                                                      Scene().terrain.layers[0].maps[2],
                                                      Scene().terrain.layers[0].maps[3]}));
    // A maps value that is not an object and a name that is not text are passed over, so layer 1
    // keeps both of its own. The unknown role "Base", with a capital, leaves layer 2 with 0.
    EXPECT_EQ(draft.terrain.layers[1].maps, Scene().terrain.layers[1].maps);
    EXPECT_EQ(draft.terrain.layers[1].name, Scene().terrain.layers[1].name);
    EXPECT_EQ(draft.terrain.layers[2].role, 0);
}

// Points the project root at a temporary folder, so that assets/terrain holds just the files a
// test puts there and the lists in the hints can be predicted.
class SpeciesTest : public EditsTest {
protected:
    SpeciesTest() { world.paths.root = folder.Path(); }
    void Files(const std::vector<std::string>& names) {
        for (const std::string& name : names) {
            // The content is one letter, since the checks tested here go by the name and not by
            // what is inside. ASSERT_TRUE returns from this helper alone; the test that called it
            // goes on.
            ASSERT_TRUE(quorin::test::WriteFileBytes(folder / "assets" / "terrain" / name, "x"));
        }
    }
    quorin::test::TempDir folder;
};

// Follows the file check from an empty folder to a crowded one, because the hint depends on what
// the folder holds.
TEST_F(SpeciesTest, SpeciesFilesMustBeInTheTerrainFolder) {
    UseScene(FlatScene());
    const Outcome none = Run("vegetation.species", R"({"create":[{"name":"a","model":"x.glb"}]})");
    EXPECT_EQ(
        core::WriteJson(none.error),
        R"({"code":"invalid_argument","message":"O modelo \"x.glb\" nao e um arquivo .glb ou )"
        R"(.gltf em assets/terrain do projeto: a especie nao desenharia nada.","hint":)"
        R"("assets/terrain do projeto nao tem nenhum; importe a planta no editor ou copie o )"
        R"(arquivo para la.","details":{"field":"create[0].model"}})");

    // A mix for both kinds of file: an extension in capitals, a 3D format that is not accepted, a
    // file that is neither model nor image, and names starting with upper and lower case for the
    // order of the lists.
    Files({"Arvore.GLB", "arvore.fbx", "notas.txt", "capim.png", "Grama.png", "pinho.gltf"});
    std::filesystem::create_directories(folder / "assets" / "terrain" / "plantas");
    Files({"plantas/capim.png"});
    // A model needs the right extension in any case; a sheet needs just to be there, so notas.txt
    // passes. An empty text means no file. Names with a folder in them are refused even where the
    // path would lead to an existing file, and if both are missing the sheet is the one reported.
    const struct {
        const char* element;
        const char* field;  // null: accepted
    } cases[] = {
        {R"({"name":"a","model":"Arvore.GLB"})", nullptr},
        {R"({"name":"a","sheet":"notas.txt"})", nullptr},
        {R"({"name":"a","sheet":"","model":""})", nullptr},
        {R"({"name":"a","model":"arvore.fbx"})", "create[0].model"},
        {R"({"name":"a","sheet":"plantas/capim.png"})", "create[0].sheet"},
        {R"({"name":"a","sheet":"./capim.png"})", "create[0].sheet"},
        {R"({"name":"a","sheet":"falta.png","model":"falta.glb"})", "create[0].sheet"},
        // Cut short by its NUL byte the name would be the folder's "capim.png".
        {"{\"name\":\"a\",\"sheet\":\"capim.png\\u0000.x\"}", "create[0].sheet"},
    };
    core::Scene draft;
    for (const auto& c : cases) {
        const Outcome o =
            Direct("vegetation.species", std::string(R"({"create":[)") + c.element + "]}", draft);
        if (c.field == nullptr) {
            EXPECT_TRUE(o.ok) << c.element << core::WriteJson(o.error);
        } else {
            EXPECT_EQ(Field(o), c.field) << c.element;
        }
    }
    const Outcome model =
        Direct("vegetation.species", R"({"create":[{"name":"a","model":"arvore.fbx"}]})", draft);
    // The list holds the models alone, without arvore.fbx, so whatever it offers would be
    // accepted. Capitals come before small letters.
    EXPECT_EQ(
        Hint(model),
        "Em assets/terrain: Arvore.GLB, pinho.gltf. Um id de asset da biblioteca nao serve: a "
        "especie le o arquivo de assets/terrain.");
    const Outcome sheet =
        Direct("vegetation.species", R"({"create":[{"name":"a","sheet":"x.png"}]})", draft);
    EXPECT_EQ(Message(sheet),
              "A folha \"x.png\" nao e um arquivo em assets/terrain do projeto: a especie nao "
              "desenharia nada.");
    // The first 39 characters end right after "capim.png". They show the sorted order, and the
    // rest of the list is left unchecked.
    EXPECT_EQ(Hint(sheet).substr(0, 39), "Em assets/terrain: Grama.png, capim.png");

    std::vector<std::string> many;
    // Numbering from 100 gives all names three digits, so sorting as text matches the order of the
    // numbers: m100 to m129.
    for (int i = 0; i < 30; ++i) many.push_back("m" + std::to_string(100 + i) + ".glb");
    Files(many);
    const std::string hint =
        Hint(Direct("vegetation.species", R"({"create":[{"name":"a","model":"z.glb"}]})", draft));
    EXPECT_EQ(hint.substr(0, 41), "Em assets/terrain: Arvore.GLB, m100.glb, ");
    // There are 32 models by now: Arvore.GLB, the 30 new ones and pinho.gltf. The hint names 24,
    // ending with m122.glb as the 23rd of the new ones, and counts the other 8.
    EXPECT_NE(hint.find("m122.glb e mais 8. Um id"), std::string::npos) << hint;

    // A sheet that passes the file check can still fail validity (capital letter).
    const Outcome capital =
        Run("vegetation.species", R"({"create":[{"name":"a","sheet":"Grama.png"}]})");
    EXPECT_EQ(Code(capital), "invalid_argument");
    // Finding the text at position 0 means that the message begins with it. What follows comes
    // from the validity check and is left open.
    EXPECT_EQ(Message(capital).rfind("A alteracao deixaria o mapa invalido: ", 0), 0u);
}

// Starts with 31 species so that one place is left, then goes through the limit, unknown indexes,
// the defaults of a new species and the reading of odd values.
TEST_F(SpeciesTest, SpeciesAreCreatedAndChangedUpToThirtyTwo) {
    core::Scene scene = FlatScene();
    scene.terrain.species.resize(31);
    for (std::size_t i = 0; i < 31; ++i) scene.terrain.species[i].name = "s" + std::to_string(i);
    UseScene(scene);
    const Outcome listed = Run("vegetation.species", "{}");
    ASSERT_TRUE(listed.ok);
    EXPECT_EQ(listed.result.At("species").items.size(), 31u);
    // An unset sheet or model is listed as an empty text instead of being left out.
    EXPECT_EQ(core::WriteJson(listed.result.At("species")[0]),
              R"({"name":"s0","sheet":"","model":""})");
    // Two species for one free place: the call fails and neither is added, as the count below
    // confirms.
    EXPECT_EQ(
        core::WriteJson(
            Run("vegetation.species", R"({"create":[{"name":"a"},{"name":"b"}]})").error),
        R"({"code":"limit_exceeded","message":"O relevo ja tem as 32 especies permitidas."})");
    EXPECT_EQ(Scene().terrain.species.size(), 31u);
    // The new species would get index 31, but an update in the same call cannot refer to it: the
    // index is checked against the 31 that were there before.
    const Outcome unknown =
        Based("vegetation.species", R"({"update":[{"index":31}],"create":[{"name":"a"}]})");
    EXPECT_EQ(Message(unknown), "A especie 31 nao existe.");
    EXPECT_EQ(Field(unknown), "update.index");
    EXPECT_EQ(Message(Run("vegetation.species", R"({"update":[{"index":0,"size":2}]})")),
              "base_revision e obrigatoria para alterar especies.");

    const Outcome made = Run("vegetation.species", R"({"create":[{"name":"nova","density":0.5}]})");
    ASSERT_TRUE(made.ok) << core::WriteJson(made.error);
    const auto& fresh = Scene().terrain.species.back();
    // Compared bit by bit, so the default has to be this exact float and not just a close one.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(fresh.sizeVariation), 0x3ef7bdf0u);
    EXPECT_EQ(fresh.brightnessVariation, 0.15f);
    EXPECT_EQ(fresh.spin, 360.0f);
    EXPECT_EQ(fresh.density, 0.5f);
    // A new species covers nothing; its coverage appears with the first paint.
    EXPECT_TRUE(fresh.coverage.empty());
    // With 32, a creation fails on the limit before its files are looked at.
    EXPECT_EQ(Code(Run("vegetation.species", R"({"create":[{"name":"c","model":"falta.glb"}]})")),
              "limit_exceeded");

    core::Scene draft;
    ASSERT_TRUE(
        Direct("vegetation.species",
               R"({"update":[{"index":0,"size_variation":"x","spin":"x","choice":3.9,"margin":1},)"
               R"({"index":0,"size":2},{"index":0,"size":3}]})",
               draft)
            .ok);
    const auto& changed = draft.terrain.species[0];
    // Values of the wrong type fall back in different ways: a text gives a size variation of 0 but
    // a spin of 360, 3.9 is cut to 3, and the number 1 does not count as true for margin.
    EXPECT_EQ(changed.sizeVariation, 0.0f);
    EXPECT_EQ(changed.spin, 360.0f);
    EXPECT_EQ(changed.choice, 3);
    EXPECT_FALSE(changed.margin);
    // The same index may appear several times in one call. The updates are applied in order, so
    // the size of 3 replaces the 2 before it.
    EXPECT_EQ(changed.size, 3.0f);
}

}  // namespace
}  // namespace quorin::authoring
