/*
 * Turns scenes into text and back and checks both directions: exact lines for the writer, accepted
 * and refused texts for the reader. Refusal tests mostly start from a text the writer produced and
 * swap one fragment, so a refusal can be traced to that fragment. A scene with each section filled
 * goes through write, read and write again, and the two texts must match. Further tests pin down
 * number formats, the version chosen from the content, and sameness of samples judged by their
 * written form.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/scene/scene_format.h"
#include "core/scene/scene_validation.h"

namespace quorin::core {
namespace {

// Changes only the first match. A fragment that is not found fails the test at once, because
// returning the text untouched would let a refusal case run on a valid scene and mislead whoever
// reads the result.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// rfind with position 0 can match only at column 0, so a keyword inside a quoted name does not
// count. A missing line gives an empty string, which is how a test shows that a section was not
// written.
std::string LineStartingWith(const std::string& text, const std::string& start) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(start, 0) == 0) return line;
    }
    return {};
}

// Splits on white space only, so a quoted name with a space in it would count as two tokens. The
// tests use it on rows made of numbers.
int Tokens(const std::string& line) {
    std::istringstream in(line);
    std::string token;
    int n = 0;
    while (in >> token) ++n;
    return n;
}

// The legacy field has a fixed size, so it must be switched off before 128 by 96 is allowed. The
// two sides differ so that a swapped width and depth would show in the text.
Scene OpenScene() {
    Scene s;
    s.terrain.legacyField = false;
    s.terrain.width = 128.0f;
    s.terrain.depth = 96.0f;
    return s;
}

// Takes the id from the scene and moves nextId on, which keeps ids unique and below nextId. The
// object is only returned; the caller still has to push it into the scene.
SceneObject Box(Scene& s, float x = 0, float z = 0) {
    SceneObject o;
    o.id = s.nextId++;
    o.asset = "caixa";
    o.x = x;
    o.z = z;
    return o;
}

// A scene that uses every section: samples, layers, species, water of each
// kind, waterfalls, joints, world features and render values.
Scene RichScene() {
    Scene s = OpenScene();
    // The quotes and backslashes make the name depend on the escaping in both the writer and the
    // reader.
    s.name = "Vale \"do\" \\Norte\\";
    Terrain& t = s.terrain;
    t.samples = 9;
    std::vector<float> heights(81);
    // Each row of nine runs from -1.0 to 1.0 in steps of 0.25. Such values survive the three
    // decimals of a written sample exactly, so the round trip can compare grids with ==. The
    // weights and coverage below are picked to survive in the same way.
    for (int i = 0; i < 81; ++i) heights[i] = static_cast<float>(i % 9) * 0.25f - 1.0f;
    t.heights.assign(heights);
    t.weights.assign(std::vector<std::array<float, 4>>(81, {0.5f, 0.25f, 0.125f, 0.0f}));
    TerrainVegetation::PlantSpecies plant;
    plant.name = "Capim alto";
    plant.sheet = "capim.png";
    plant.choice = 3;
    plant.size = 1.25f;
    plant.margin = true;
    plant.model = "capim.qrnasset";
    plant.coverage.assign(std::vector<float>(81, 0.75f));
    t.species.push_back(plant);
    t.plantSlope = 1.5f;

    // The base must stay the first object and the child the second, since the round trip and the
    // door test look them up by index.
    SceneObject base = Box(s, 10, -5);
    base.name = "Base";
    base.body = 1;
    base.yaw = 0.3f;
    base.initialAnimation = "parado";
    base.door = SceneDoor();
    base.door->open_angle = -90.0f;
    s.objects.push_back(base);
    SceneObject child = Box(s, 1, 2);
    // From here the child's x and z are offsets in the base's space, so the base's yaw moves it as
    // well.
    child.parent = base.id;
    child.body = 2;
    child.draw_distance = 50.0f;
    // A tint other than the default is enough on its own to raise the written version to 37.
    child.tint = {0.5f, 1.0f, 1.0f};
    s.objects.push_back(child);

    WaterBody lake;
    lake.id = s.nextId++;
    lake.outline = {{-30, -30}, {-10, -30}, {-10, -10}};
    lake.maps[1] = "agua_normal.png";
    t.bodies.push_back(lake);
    WaterBody sea;
    sea.id = s.nextId++;
    sea.kind = WaterBody::Sea;
    // A swell this high is accepted for a sea but not for a lake, so the kind has to be set too.
    sea.swellHeight = 1.5f;
    t.bodies.push_back(sea);
    WaterBody river;
    river.id = s.nextId++;
    river.kind = WaterBody::River;
    river.flow = 2.0f;
    river.nodes = {{-40, 20, 4, 0.5f}, {0, 25, 5, 0.25f}, {40, 20, 6, 0.0f}};
    t.bodies.push_back(river);
    Waterfall fall;
    fall.id = s.nextId++;
    // The two ends must be different bodies that exist in the scene. The river and the lake were
    // pushed above, so their ids are already known.
    fall.from = river.id;
    fall.to = lake.id;
    s.waterfalls.push_back(fall);
    SceneJoint joint;
    joint.id = s.nextId++;
    // Both ends need a body: the base has body 1 and the child body 2. With body 0 on the base the
    // joint would dangle and the scene would not be valid.
    joint.a = base.id;
    joint.b = child.id;
    joint.limited = true;
    joint.lower = -45.0f;
    joint.upper = 30.0f;
    s.joints.push_back(joint);

    SceneRoad road;
    road.id = s.nextId++;
    road.name = "Estrada \"velha\"";
    road.nodes = {RoadNode{-50, 0, 6, false, 0}, RoadNode{50, 0, 6, true, 1.5f}};
    road.bridges.push_back(RoadBridge{0, 1, "ponte", 3.0f});
    // The largest value of 32 unsigned bits, so a reader that went through a signed or floating
    // type would lose it.
    road.seed = 4294967295u;
    s.roads.push_back(road);
    SceneRegion region;
    region.id = s.nextId++;
    region.polygon = {{-20, -20}, {20, -20}, {0, 20}};
    region.materials.push_back(RegionMaterial{1, 0.5f});
    region.plants.push_back(RegionPlant{0, 0.25f});
    s.regions.push_back(region);
    SceneScatter scatter;
    scatter.id = s.nextId++;
    scatter.region = region.id;
    scatter.assets.push_back(ScatterAsset{"pedra", 2.0f});
    scatter.exclusions.push_back({{-5, -5}, {5, -5}, {0, 5}});
    s.scatters.push_back(scatter);
    SceneScattered instance;
    instance.rule = scatter.id;
    // The largest value of 64 unsigned bits. A double cannot hold it exactly, so it has to be
    // parsed as an integer.
    instance.candidate = 18446744073709551615ull;
    // The instance ties a rule to an object by id; both the scatter and the child already exist at
    // this point.
    instance.object = child.id;
    instance.asset = "pedra";
    s.scattered.push_back(instance);
    SceneBuilding house;
    house.id = s.nextId++;
    house.root = base.id;
    house.floors = 2;
    house.stairs.enabled = true;
    house.openings.push_back(BuildingOpening());
    house.partitions.push_back(BuildingPartition{0, 0, 0.0f, -2.0f, 2.0f, 0.0f, 0.9f});
    house.pieces.push_back(child.id);
    s.buildings.push_back(house);

    // Leaving the legacy haze makes the writer add a HAZE line, which belongs to version 37.
    s.environment.haze.legacy = false;
    s.environment.haze.density = 2.0f;
    return s;
}

// The writer picks the lowest version that can carry the content: 35 for a plain scene, 36 once an
// object has a render value, 37 for a tint or a lighting model.
TEST(SceneText, VersionFollowsContent) {
    Scene s = OpenScene();
    s.objects.push_back(Box(s));
    std::string text = SceneText(s);
    EXPECT_EQ(text.rfind("QUORIN_SCENE_35\n", 0), 0u);
    EXPECT_EQ(text.find("RENDER"), std::string::npos);

    s.objects[0].draw_distance = 50.0f;
    text = SceneText(s);
    EXPECT_EQ(text.rfind("QUORIN_SCENE_36\n", 0), 0u);
    EXPECT_EQ(LineStartingWith(text, "RENDER"), "RENDER 1");
    // A version 36 row holds the id, the draw distance and the shadow flag. The prefix with " 50 "
    // singles it out from the object's other line, which starts with the same id.
    EXPECT_EQ(Tokens(LineStartingWith(text, std::to_string(s.objects[0].id) + " 50 ")), 3);

    s.objects[0].tint[0] = 0.5f;
    text = SceneText(s);
    EXPECT_EQ(text.rfind("QUORIN_SCENE_37\n", 0), 0u);
    // The same row grows from 3 to 10 tokens in version 37, although a single tint channel was
    // changed.
    EXPECT_EQ(Tokens(LineStartingWith(text, std::to_string(s.objects[0].id) + " 50 ")), 10);

    Scene physical = OpenScene();
    // Lighting alone raises the version, even with no objects in the scene. The haze keeps its
    // legacy form here, so its line must be absent.
    physical.environment.lighting_model = 1;
    text = SceneText(physical);
    EXPECT_EQ(text.rfind("QUORIN_SCENE_37\n", 0), 0u);
    EXPECT_EQ(LineStartingWith(text, "LIGHTING"), "LIGHTING 1 0 2 1 1 -1 -1 -1");
    EXPECT_EQ(LineStartingWith(text, "HAZE"), "");
}

// Three number forms live side by side. SURFACE uses three fixed decimals, SKY keeps nine
// significant digits so that a float comes back exactly, and MAP drops needless decimals.
TEST(SceneText, NumberForms) {
    Scene s = OpenScene();
    s.terrain.plantDensity = 0.12345f;
    s.environment.hour = 0.3f;
    const std::string text = SceneText(s);
    EXPECT_EQ(LineStartingWith(text, "SURFACE"), "SURFACE 0.123 1.000 0.900 4217");
    // The space after the keyword keeps a longer keyword that begins with the same letters from
    // matching.
    EXPECT_EQ(LineStartingWith(text, "SKY "), "SKY 0.300000012 1 0 0.5 1 200 0 0.5");
    EXPECT_EQ(LineStartingWith(text, "MAP"), "MAP \"Mapa\" 128 96 0 0");
    Scene back;
    ASSERT_TRUE(ReadScene(text, back));
    // The plant density comes back as written, not as set: 0.12345 has become 0.123, so this field
    // loses digits on the first save.
    EXPECT_EQ(back.terrain.plantDensity, 0.123f);
}

// 177 by 177 gives 31329 samples. The outline keeps the count and the height bounds but leaves out
// the values, so SURFACE follows the TERRAIN line directly.
TEST(SceneText, SampleBlocksAndOutline) {
    Scene s = OpenScene();
    s.terrain.heights.assign(std::vector<float>(177 * 177, -0.25f));
    const std::string full = SceneText(s);
    const std::string outline = SceneOutlineText(s);
    EXPECT_EQ(LineStartingWith(outline, "TERRAIN"), "TERRAIN 31329 -12 30");
    const auto at = outline.find("TERRAIN 31329 -12 30\n");
    // 21 is the length of the searched TERRAIN line with its newline, so the comparison starts at
    // the next line.
    EXPECT_EQ(outline.compare(at + 21, 8, "SURFACE "), 0);
    // 31329 values: 1958 full lines of 16 and one line holding one value.
    const auto start = full.find("TERRAIN 31329 -12 30\n") + 21;
    const auto end = full.find("SURFACE");
    const std::string block = full.substr(start, end - start);
    EXPECT_EQ(std::count(block.begin(), block.end(), '\n'), 1959);
    EXPECT_EQ(block.substr(0, 14), "-0.250 -0.250 ");
    // The last line holds a single value with no space after it, and the newline before it proves
    // that the previous line was closed at 16.
    EXPECT_EQ(block.substr(block.size() - 8), "\n-0.250\n");
    Scene outlineScene;
    // The outline announces 31329 samples and then gives none, so it cannot be loaded as a scene.
    EXPECT_FALSE(ReadScene(outline, outlineScene));
}

TEST(SceneText, RichSceneRoundTripsExactly) {
    const Scene s = RichScene();
    // Checked before writing so that a mistake in RichScene stops here with a message, rather than
    // showing up later as a reader failure.
    ASSERT_EQ(FeatureProblem(s), "");
    ASSERT_TRUE(Valid(s));
    const std::string text = SceneText(s);
    EXPECT_EQ(text.rfind("QUORIN_SCENE_37\n", 0), 0u);
    Scene back;
    ASSERT_TRUE(ReadScene(text, back)) << text;
    // Comparing the second text with the first covers every written field at once. The checks
    // after it look at memory, where a value dropped by both the writer and the reader would still
    // show.
    EXPECT_EQ(SceneText(back), text);
    EXPECT_EQ(back.name, s.name);
    EXPECT_EQ(back.terrain.samples, 9);
    EXPECT_TRUE(back.terrain.heights == s.terrain.heights);
    EXPECT_TRUE(back.terrain.weights == s.terrain.weights);
    EXPECT_TRUE(back.terrain.species[0].coverage == s.terrain.species[0].coverage);
    // This scene has height samples, and reading such a scene leaves the limit at 600 rather than
    // raising it.
    EXPECT_EQ(back.objectLimit, 600);
    EXPECT_GT(back.terrain.revision, 0u);
    ASSERT_EQ(back.roads.size(), 1u);
    EXPECT_TRUE(back.roads[0] == s.roads[0]);
    EXPECT_TRUE(back.regions[0] == s.regions[0]);
    EXPECT_TRUE(back.scatters[0] == s.scatters[0]);
    EXPECT_TRUE(back.scattered[0] == s.scattered[0]);
    EXPECT_TRUE(back.buildings[0] == s.buildings[0]);
    ASSERT_TRUE(back.objects[0].door.has_value());
    EXPECT_TRUE(*back.objects[0].door == *s.objects[0].door);
    EXPECT_TRUE(IdenticalObjects(back.objects[1], s.objects[1]));
    EXPECT_TRUE(back.joints[0] == s.joints[0]);
    EXPECT_EQ(back.terrain.bodies[1].swellHeight, 1.5f);
    EXPECT_FALSE(back.environment.haze.legacy);
    EXPECT_EQ(back.determinismLevel, 4);
    EXPECT_TRUE(SameSamples(back, s));

    // The stream forms must agree with the string forms byte for byte, and the reader then takes
    // the scene from that same stream.
    std::stringstream stream;
    WriteScene(stream, s);
    EXPECT_EQ(stream.str(), text);
    Scene viaStream;
    EXPECT_TRUE(ReadScene(stream, viaStream));
}

// Each row is one whole text and whether it must read. Refused rows also prove that a failed read
// leaves the caller's scene alone.
TEST(SceneText, ReaderAcceptsAndRefusesWholeTexts) {
    const std::string base = SceneText(OpenScene());
    // This text carries both a LIGHTING and a HAZE line, which lets the table remove one and keep
    // the other: version 37 accepts either alone.
    const std::string v37 = SceneText([] {
        Scene s = OpenScene();
        s.environment.lighting_model = 1;
        s.environment.haze.legacy = false;
        return s;
    }());
    struct Case {
        const char* what;
        std::string text;
        bool reads;
    };
    // Puts a carriage return before each newline, to show that both kinds of line end read the
    // same.
    std::string crlf;
    for (char c : base) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    // Some numbers are chosen to isolate a rule. 4198401 is 2049 squared, so it fails for its size
    // and not for its shape, while 33 is small but no square. 4294967296 is one more than 32
    // unsigned bits can hold.
    const Case cases[] = {
        {"as written", base, true},
        {"legacy product word", Replace(v37, "QUORIN_SCENE_37", "TESKA_SCENE_37"), true},
        {"version 38", Replace(base, "QUORIN_SCENE_35", "QUORIN_SCENE_38"), false},
        {"leading zero", Replace(base, "QUORIN_SCENE_35", "QUORIN_SCENE_035"), false},
        {"version 0", Replace(base, "QUORIN_SCENE_35", "QUORIN_SCENE_0"), false},
        {"byte-order mark", "\xEF\xBB\xBF" + base, false},
        {"blank lines after the end", base + "\n\n  \n", true},
        {"token after the end", base + "x\n", false},
        {"CR LF line ends", crlf, true},
        {"determinism 0", Replace(base, "DETERMINISM 4", "DETERMINISM 0"), false},
        {"determinism too large", Replace(base, "DETERMINISM 4", "DETERMINISM 4294967296"), false},
        {"haze before lighting",
         Replace(Replace(v37, "LIGHTING", "TMP"), "HAZE", "LIGHTING 1 0 2 1 1 -1 -1 -1\nHAZE"),
         false},
        {"only haze", Replace(v37, "LIGHTING 1 0 2 1 1 -1 -1 -1\n", ""), true},
        {"only lighting", Replace(v37, LineStartingWith(v37, "HAZE") + "\n", ""), true},
        {"terrain count not square", Replace(base, "TERRAIN 0", "TERRAIN 33"), false},
        {"terrain too large", Replace(base, "TERRAIN 0", "TERRAIN 4198401"), false},
        {"height bounds too close", Replace(base, "TERRAIN 0 -12 30", "TERRAIN 0 -12 -8.5"), false},
        {"height bound beyond 8000", Replace(base, "TERRAIN 0 -12 30", "TERRAIN 0 -12 8001"),
         false},
        {"layer count 5", Replace(base, "LAYERS 4", "LAYERS 5"), false},
        {"species count 33", Replace(base, "SPECIES 0", "SPECIES 33"), false},
        {"materials without a grid", Replace(base, "MATERIALS 0", "MATERIALS 100"), false},
        {"lower-case keyword", Replace(base, "ROADS 0", "roads 0"), false},
        {"negative feature count", Replace(base, "ROADS 0", "ROADS -1"), false},
        {"missing section", Replace(base, "REGIONS 0\n", ""), false},
        {"colour above 255", Replace(base, "116 145 77", "116 256 77"), false},
        {"flag 2", Replace(base, "MAP \"Mapa\" 128 96 0 0", "MAP \"Mapa\" 128 96 0 2"), false},
        {"physics out of range", Replace(base, "PHYSICS 20 8", "PHYSICS 20 0"), false},
        {"unterminated string", Replace(base, "MAP \"Mapa\"", "MAP \"Mapa"), false},
        {"water count 17", Replace(base, "WATER 0", "WATER 17"), false},
        {"waterfall count 17", Replace(base, "WATERFALLS 0", "WATERFALLS 17"), false},
        {"joint count 257", Replace(base, "JOINTS 0", "JOINTS 257"), false},
        {"render count above objects", Replace(v37, "DETERMINISM", "RENDER 1\nDETERMINISM"), false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        Scene target;
        // A marker name. A reader that filled the target piece by piece would have overwritten it
        // before meeting the bad part.
        target.name = "intocado";
        EXPECT_EQ(ReadScene(c.text, target), c.reads) << c.what;
        if (!c.reads) {
            EXPECT_EQ(target.name, "intocado") << c.what;
        }
    }
}

// Reading keeps the number found in the text, but writing does not repeat it. A text with level 7
// therefore does not come back byte for byte.
TEST(SceneText, DeterminismValueIsStoredButWrittenAsFour) {
    const std::string text = Replace(SceneText(OpenScene()), "DETERMINISM 4", "DETERMINISM 7");
    Scene s;
    ASSERT_TRUE(ReadScene(text, s));
    EXPECT_EQ(s.determinismLevel, 7);
    EXPECT_EQ(LineStartingWith(SceneText(s), "DETERMINISM"), "DETERMINISM 4");
}

TEST(SceneText, SampleTokens) {
    Scene s = OpenScene();
    s.terrain.samples = 2;
    s.terrain.heights.assign({0.0f, 0.0f, 0.0f, 0.0f});
    const std::string text = SceneText(s);
    // Two samples per side make four values, which fit on one line, so the whole block can be
    // swapped with a single replacement.
    const std::string block = "0.000 0.000 0.000 0.000\n";
    ASSERT_NE(text.find(block), std::string::npos);
    struct Case {
        std::string token;
        bool reads;
        float value;
    };
    // The last two rows mark the longest token accepted. 62 zeros followed by "11" are 64
    // characters and read as 11, while 65 zeros are refused even though their value would be 0.
    // 1e39 is refused because it is beyond the range of a float.
    const Case cases[] = {
        {"+1.500", true, 1.5f},
        {"1.5x", false, 0},
        {"1e39", false, 0},
        {"-2", true, -2.0f},
        {"nan", false, 0},
        {"inf", false, 0},
        {"1e1", true, 10.0f},
        {"0x10", false, 0},
        {std::string(64, '1').replace(0, 62, 62, '0'), true, 11.0f},
        {std::string(65, '0'), false, 0},
    };
    for (const Case& c : cases) {
        Scene back;
        const bool reads = ReadScene(Replace(text, block, c.token + " 0.000 0.000 0.000\n"), back);
        EXPECT_EQ(reads, c.reads) << c.token;
        // The height is looked at only after a successful read, since a refused text leaves the
        // grid empty and index 0 would not exist.
        if (reads && c.reads) {
            EXPECT_EQ(back.terrain.heights[0], c.value) << c.token;
        }
    }
    // A sample block cut short at the end of the text fails.
    Scene back;
    // Six characters are one value and its space, so the text ends after the first of four
    // samples.
    EXPECT_FALSE(ReadScene(text.substr(0, text.find(block) + 6), back));
}

TEST(SceneText, ManyObjectsReadBackWhenTheSceneAllowsThem) {
    Scene s = OpenScene();
    s.objectLimit = MaxRegionObjects;
    // The modulo keeps x between 0 and 59, inside the 64 m from the centre to the edge. 700 is
    // above the default limit of 600, which is why the limit is raised first.
    for (int i = 0; i < 700; ++i) s.objects.push_back(Box(s, static_cast<float>(i % 60), 0));
    ASSERT_TRUE(Valid(s));
    Scene back;
    ASSERT_TRUE(ReadScene(SceneText(s), back));
    EXPECT_EQ(back.objects.size(), 700u);
    EXPECT_EQ(back.objectLimit, MaxRegionObjects);

    // With height samples the scene's limit stays 600, so the same text is refused.
    Scene sampled = s;
    sampled.terrain.heights.assign(std::vector<float>(177 * 177, 0.0f));
    sampled.objectLimit = 4800;
    EXPECT_FALSE(ReadScene(SceneText(sampled), back));
    // The count is still that of the earlier successful read, so the refused text did not touch
    // the scene.
    EXPECT_EQ(back.objects.size(), 700u);
}

// 1.0001 and 1.0002 both write as 1.000 and count as the same, while 1.0004 and 1.0006 write as
// 1.000 and 1.001 and do not.
TEST(SceneText, SameSamplesComparesWrittenText) {
    Scene a = OpenScene();
    a.terrain.samples = 2;
    a.terrain.heights.assign({1.0001f, 0, 0, 0});
    Scene b = a;
    b.terrain.heights.Set(0, 1.0002f);
    EXPECT_TRUE(SameSamples(a, b));
    a.terrain.heights.Set(0, 1.0004f);
    b.terrain.heights.Set(0, 1.0006f);
    EXPECT_FALSE(SameSamples(a, b));
    EXPECT_TRUE(SameSampleText(0.0004f, 0.0f));
    // The zeros are equal as numbers, but one is written with a minus sign.
    EXPECT_FALSE(SameSampleText(0.0f, -0.0f));
}

// On grids longer than one compared run, sameness still follows the written
// text wherever the samples sit: a difference only in bits (0.0004 against 0
// writes "0.000" both) is passed over, one the text shows is found after it,
// in the last, partial run too.
TEST(SceneText, SameSamplesFollowsTextAcrossLongGrids) {
    constexpr std::int32_t Side = 65;  // 4225 samples: several runs and a partial one
    const std::size_t n = static_cast<std::size_t>(Side) * Side;
    struct Case {
        const char* name;
        // Pairs of sample index and new height, applied to one of two equal terrains.
        std::vector<std::pair<std::size_t, float>> heights;
        std::vector<std::pair<std::size_t, float>> weights;  // channel 0
        bool same;
    };
    const std::vector<Case> cases = {
        {"iguais", {}, {}, true},
        {"so bits no fim", {{n - 1, 0.0004f}}, {}, true},
        {"bits e depois texto", {{3, 0.0004f}, {2500, 0.25f}}, {}, false},
        {"texto na ultima", {{10, 0.0004f}, {n - 1, 1.0f}}, {}, false},
        {"pesos so bits", {}, {{4000, 0.0004f}}, true},
        {"pesos bits e texto", {}, {{1, 0.0004f}, {n - 2, 0.5f}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene a = OpenScene();
        a.terrain.samples = Side;
        a.terrain.heights.assign(std::vector<float>(n, 0.0f));
        a.terrain.weights.assign(
            std::vector<std::array<float, 4>>(n, std::array<float, 4>{0.0f, 1.0f, 0.0f, 0.0f}));
        Scene b = a;
        for (const auto& [i, v] : c.heights) b.terrain.heights.Set(i, v);
        for (const auto& [i, v] : c.weights) {
            // Set replaces a whole weight, so the other three channels are read first and put back
            // unchanged.
            std::array<float, 4> w = b.terrain.weights[i];
            w[0] = v;
            b.terrain.weights.Set(i, w);
        }
        EXPECT_EQ(SameSamples(a, b), c.same);
        // Asked both ways round, because the answer must not depend on which scene was edited.
        EXPECT_EQ(SameSamples(b, a), c.same);
    }
}

TEST(SceneText, FeatureNamesAndLimits) {
    Scene s = RichScene();
    const std::string text = SceneText(s);
    // The id alone starts other lines too, so the opening of the quoted name is part of the
    // prefix.
    const std::string roadLine =
        LineStartingWith(text, std::to_string(s.roads[0].id) + " \"Estrada");
    ASSERT_FALSE(roadLine.empty());
    EXPECT_NE(roadLine.find("\"Estrada \\\"velha\\\"\""), std::string::npos);
    EXPECT_NE(roadLine.find(" 4294967295 "), std::string::npos);
    Scene back;
    // One more than the largest seed must be refused rather than wrap round to 0.
    EXPECT_FALSE(ReadScene(Replace(text, " 4294967295 ", " 4294967296 "), back));

    // A second door line for the same object fails.
    const std::string doors = LineStartingWith(text, "DOORS");
    const std::string doorLine =
        LineStartingWith(text, std::to_string(s.objects[0].id) + " 0 0 0 -90");
    ASSERT_FALSE(doorLine.empty());
    // The count is raised to 2 along with the second line, so the section is well formed and only
    // the repeated id can cause the refusal.
    EXPECT_FALSE(ReadScene(Replace(text, doors + "\n" + doorLine + "\n",
                                   "DOORS 2\n" + doorLine + "\n" + doorLine + "\n"),
                           back));
}

// Each section writes its header even with nothing in it, and the reader expects the six in this
// order. Reaching the end afterwards shows that it consumed them all.
TEST(SceneText, FeaturesOfAnEmptySceneAreSixEmptySections) {
    std::ostringstream out;
    WriteFeatures(out, Scene());
    EXPECT_EQ(out.str(), "ROADS 0\nREGIONS 0\nSCATTERS 0\nSCATTERED 0\nDOORS 0\nBUILDINGS 0\n");
    Scene s;
    const std::string text = out.str();
    SceneTextIn in(text);
    EXPECT_TRUE(ReadFeatures(in, s));
    EXPECT_TRUE(in.AtEnd());
}

// ReadFeatures does not check that ids are unique, so a scene with two objects numbered 5 gets
// this far, and the door lands on the later one. The input also shows that sections may be
// separated by spaces alone.
TEST(SceneText, DoorGoesToTheLastObjectWithTheId) {
    Scene s;
    SceneObject a;
    a.id = 5;
    s.objects = {a, a};
    SceneTextIn in(
        "ROADS 0 REGIONS 0 SCATTERS 0 SCATTERED 0 DOORS 1 5 0 0 0 90 120 0 1.5 0 0 BUILDINGS 0");
    ASSERT_TRUE(ReadFeatures(in, s));
    EXPECT_FALSE(s.objects[0].door.has_value());
    EXPECT_TRUE(s.objects[1].door.has_value());
}

}  // namespace
}  // namespace quorin::core

namespace quorin::core {
namespace {

TEST(SceneText, VersionThirtySixCarriesItsRenderSection) {
    Scene s;
    s.terrain.legacyField = false;
    s.terrain.width = s.terrain.depth = 64.0f;
    SceneObject o;
    o.id = s.nextId++;
    o.asset = "poste";
    // Turning the shadow off is a render value, so it alone lifts the version from 35 to 36.
    o.cast_shadow = false;
    s.objects.push_back(o);
    const std::string text = SceneText(s);
    ASSERT_EQ(text.rfind("QUORIN_SCENE_36\n", 0), 0u);
    Scene back;
    ASSERT_TRUE(ReadScene(text, back));
    EXPECT_FALSE(back.objects[0].cast_shadow);
    EXPECT_EQ(SceneText(back), text);

    // Version 36 requires the section even when it lists nothing.
    const auto at = text.find("RENDER 1\n");
    ASSERT_NE(at, std::string::npos);
    std::string withoutRender = text;
    // Cuts from the section header up to the next keyword, which takes the header and its one row
    // together.
    withoutRender.erase(at, text.find("DETERMINISM") - at);
    EXPECT_FALSE(ReadScene(withoutRender, back));
    std::string emptyRender = withoutRender;
    emptyRender.insert(at, "RENDER 0\n");
    EXPECT_TRUE(ReadScene(emptyRender, back));
    // An object that no row names falls back to casting a shadow.
    EXPECT_TRUE(back.objects[0].cast_shadow);
    // Naming one id twice fails, even when the count fits the objects.
    Scene pair = s;
    SceneObject second = o;
    second.id = pair.nextId++;
    second.x = 5.0f;
    pair.objects.push_back(second);
    std::string twice = SceneText(pair);
    const std::string secondLine = std::to_string(second.id) + " 0 0\n";
    // The search starts at the section header so that a similar piece of an earlier line cannot be
    // taken for the row.
    const auto lineAt = twice.find(secondLine, twice.find("RENDER 2\n"));
    ASSERT_NE(lineAt, std::string::npos);
    twice.replace(lineAt, secondLine.size(), std::to_string(o.id) + " 0 0\n");
    // The unedited text must read first; only then does the refusal below point to the repeated
    // id.
    ASSERT_TRUE(ReadScene(SceneText(pair), back));
    EXPECT_FALSE(ReadScene(twice, back));
}

}  // namespace
}  // namespace quorin::core
