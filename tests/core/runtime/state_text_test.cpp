/*
 * Checks the canonical byte form of a scene, on which its digests rest: the exact bytes, the order
 * of sections and keys, and what may or may not change a digest. A sample scene with its ids
 * deliberately out of order goes through the writer functions when raw bytes matter, or through
 * SerializeDeterministicScene when digests, field records or the NaN report matter. Expected bytes
 * are put together by hand, independently of the writer, so a change of format or of a written
 * default shows up here as a mismatch.
 */
#include "core/runtime/state_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/scene/scene.h"

namespace quorin::core {
namespace {

// Builds the expected canonical bytes by hand, tag by tag.
struct Bytes {
    std::vector<std::uint8_t> b;
    // Appends the n low bytes of v, least significant first, whatever the byte order of the
    // machine: Le(0x0102, 2) gives 02 01. n may be at most 8.
    Bytes& Le(std::uint64_t v, int n) {
        for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }
    Bytes& Raw(const std::string& s) {
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    // A tag, a length of four bytes and the characters without a terminator. Section("mapa") gives
    // 53 04 00 00 00 6D 61 70 61. Text has the same layout under a lower-case tag, so the two
    // cannot be confused.
    Bytes& Section(const std::string& s) { return Tag('S').Le(s.size(), 4).Raw(s); }
    Bytes& Entity(std::uint64_t id) { return Tag('E').Le(id, 8); }
    Bytes& Text(const std::string& s) { return Tag('s').Le(s.size(), 4).Raw(s); }
    Bytes& U8(std::uint8_t v) { return Tag('1').Le(v, 1); }
    Bytes& U32(std::uint32_t v) { return Tag('4').Le(v, 4); }
    Bytes& U64(std::uint64_t v) { return Tag('8').Le(v, 8); }
    // Negative values keep their two's complement form: -3 becomes FD FF FF FF after the tag.
    Bytes& I32(std::int32_t v) { return Tag('i').Le(static_cast<std::uint32_t>(v), 4); }
    Bytes& Bool(bool v) { return Tag('b').Le(v ? 1 : 0, 1); }
    // Writes the bit pattern, not a rounded number, so 1.0f becomes 00 00 80 3F after the tag, and
    // 0.0f and -0.0f give different bytes.
    Bytes& Float(float v) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return Tag('f').Le(bits, 4);
    }
    Bytes& Tag(char c) {
        b.push_back(static_cast<std::uint8_t>(c));
        return *this;
    }
};

// The bytes of one named section, from its tag to the next section's.
std::vector<std::uint8_t> SectionBytes(const CanonicalWriter& w, const std::string& name) {
    for (const CanonicalSection& s : w.sections) {
        if (s.name != name) continue;
        // Equal offsets mark a section that was never closed, as the last one may be; it then runs
        // to the end of the buffer.
        const std::uint64_t end = s.end == s.begin ? w.bytes.size() : s.end;
        return {w.bytes.begin() + static_cast<std::ptrdiff_t>(s.begin),
                w.bytes.begin() + static_cast<std::ptrdiff_t>(end)};
    }
    // An absent section gives no bytes, which cannot equal an expectation that starts with a
    // section tag.
    return {};
}

std::vector<std::string> SectionNames(const DeterministicState& state) {
    std::vector<std::string> names;
    for (const DeterministicSectionDigest& s : state.sections) names.push_back(s.name);
    return names;
}

// Keeps the order of writing and any repeated names. It finds something only if the state was
// serialised with true as its last argument, which keeps the field records.
std::vector<std::string> FieldNames(const DeterministicState& state, const std::string& section) {
    std::vector<std::string> names;
    for (const CanonicalField& f : state.fields) {
        if (f.section == section) names.push_back(f.name);
    }
    return names;
}

SceneObject Object(int id, float mass) {
    SceneObject o;
    o.id = id;
    o.asset = "pedra";
    o.name = "Pedra " + std::to_string(id);
    o.x = static_cast<float>(id);
    o.mass = mass;
    return o;
}

// Objects, water bodies and waterfalls are listed out of id order, so that sorting by id has a
// visible effect. Several tests below rely on the positions and counts used here.
Scene Sample() {
    Scene scene;
    scene.name = "Vale";
    scene.nextId = 40;
    // Four heights and two cells of four weights; the field record test counts them as 4 and 8
    // entries.
    scene.terrain.heights = SharedGrid<float>{1.0f, 2.0f, 3.0f, 4.0f};
    scene.terrain.weights = SharedGrid<std::array<float, 4>>{{1, 0, 0, 0}, {0, 1, 0, 0}};
    // The negative id makes sure that ids are handled as signed numbers.
    scene.objects = {Object(12, 2.0f), Object(-3, 1.0f), Object(7, 5.0f)};
    WaterBody lake;
    lake.id = 20;
    lake.outline = {{0, 0}, {4, 0}, {4, 4}};
    WaterBody river;
    river.id = 9;
    river.kind = WaterBody::River;
    river.nodes = {{0, 0, 2, 1}, {5, 5, 2, 1}};
    scene.terrain.bodies = {lake, river};
    Waterfall a;
    a.id = 31;
    Waterfall b;
    b.id = 30;
    b.from = 9;
    b.to = 20;
    scene.waterfalls = {a, b};
    TerrainVegetation::PlantSpecies grass;
    grass.name = "capim";
    grass.coverage = SharedGrid<float>{0.5f, 0.25f};
    TerrainVegetation::PlantSpecies fern;
    fern.name = "samambaia";
    scene.terrain.species = {grass, fern};
    return scene;
}

TEST(StateText, HeaderBytes) {
    CanonicalWriter w;
    // Every byte of the tick differs, so a wrong byte order would show. It is written as 08 07 06
    // 05 04 03 02 01.
    WriteDeterministicHeader(w, 0x0102030405060708ull);
    const std::vector<std::uint8_t> expected = Bytes{}
                                                   .Section("cabecalho")
                                                   .Text("QUORIN_DETSTATE_1")
                                                   .U32(4)
                                                   .U32(1)
                                                   .U64(0x0102030405060708ull)
                                                   .b;
    EXPECT_EQ(w.bytes, expected);
}

// Only the night flag, gravity and position iterations are changed from the sample. The other
// physics numbers are defaults, so changing a default also breaks this test.
TEST(StateText, MapAndPhysicsSectionBytes) {
    Scene scene = Sample();
    scene.night = true;
    scene.physics.gravity = 9.5f;
    scene.physics.positionIterations = 6;
    CanonicalWriter w;
    WriteDeterministicScene(w, scene);
    EXPECT_EQ(SectionBytes(w, "mapa"), Bytes{}.Section("mapa").Text("Vale").I32(40).Bool(true).b);
    EXPECT_EQ(SectionBytes(w, "fisica.mapa"), Bytes{}
                                                  .Section("fisica.mapa")
                                                  .Float(9.5f)
                                                  .I32(8)
                                                  .I32(6)
                                                  .Float(0.08f)
                                                  .Float(0.3f)
                                                  .I32(30)
                                                  .I32(8)
                                                  .I32(0)
                                                  .I32(3)
                                                  .b);
    // Waterfalls in ascending id order whatever the document's order.
    Bytes falls;
    falls.Section("cachoeiras").U32(2);
    // The second waterfall has id 30 and the first 31, so reading them in this order gives the
    // expected ascending ids.
    for (const Waterfall* f : {&scene.waterfalls[1], &scene.waterfalls[0]}) {
        falls.Entity(static_cast<std::uint64_t>(f->id)).Bool(true).Float(0).Float(4).Float(0);
        falls.Float(0).Float(2).Float(1).Float(0.8f).Float(0.5f).I32(f->from).I32(f->to);
    }
    EXPECT_EQ(SectionBytes(w, "cachoeiras"), falls.b);
}

TEST(StateText, SectionsInOrderAndJointsOnlyWhenPresent) {
    Scene scene = Sample();
    // Without joints the section is left out altogether instead of being written with a count of
    // 0.
    const DeterministicState without = SerializeDeterministicScene(scene, 3, false);
    const std::vector<std::string> base = {"cabecalho",  "mapa",     "terreno",
                                           "vegetacao",  "agua",     "objetos",
                                           "cachoeiras", "ambiente", "fisica.mapa"};
    EXPECT_EQ(SectionNames(without), base);

    SceneJoint joint;
    joint.id = -2;
    joint.a = 7;
    joint.limited = true;
    joint.lower = -1.0f;
    joint.upper = 1.5f;
    scene.joints = {joint};
    CanonicalWriter w;
    WriteDeterministicScene(w, scene);
    EXPECT_EQ(w.sections.back().name, "juntas.mapa");
    // The joint id -2 is widened with its sign to 64 bits, hence FF FF FF FF FF FF FF FE as a
    // number. Values not set above appear as their defaults.
    EXPECT_EQ(SectionBytes(w, "juntas.mapa"), Bytes{}
                                                  .Section("juntas.mapa")
                                                  .U32(1)
                                                  .Entity(0xFFFFFFFFFFFFFFFEull)
                                                  .U32(1)
                                                  .I32(7)
                                                  .I32(0)
                                                  .Float(0)
                                                  .Float(0)
                                                  .Float(0)
                                                  .Float(0)
                                                  .Float(1)
                                                  .Float(0)
                                                  .Bool(true)
                                                  .Float(-1.0f)
                                                  .Float(1.5f)
                                                  .Bool(false)
                                                  .Float(0)
                                                  .Float(0)
                                                  .Bool(false)
                                                  .b);
}

TEST(StateText, OriginKeysOnlyOffCentre) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float x, z;
        // The two keys are written together as soon as either coordinate differs from 0, so {0, 5}
        // writes originX as well. NaN compares unequal to 0 and counts as off centre, while -0.0f
        // compares equal and does not.
        bool written;
    } table[] = {{0, 0, false}, {0, 5, true}, {-2, 0, true}, {nan, 0, true}, {-0.0f, 0, false}};
    for (const auto& row : table) {
        SCOPED_TRACE(std::to_string(row.x) + " " + std::to_string(row.z));
        Scene scene = Sample();
        scene.terrain.originX = row.x;
        scene.terrain.originZ = row.z;
        const std::vector<std::string> names =
            FieldNames(SerializeDeterministicScene(scene, 0, true), "terreno");
        const bool hasX = std::find(names.begin(), names.end(), "originX") != names.end();
        const bool hasZ = std::find(names.begin(), names.end(), "originZ") != names.end();
        EXPECT_EQ(hasX, row.written);
        EXPECT_EQ(hasZ, row.written);
    }
}

TEST(StateText, FieldRecordsFollowTheValuesWritten) {
    Scene scene = Sample();
    const DeterministicState kept = SerializeDeterministicScene(scene, 5, true);
    EXPECT_EQ(FieldNames(kept, "cabecalho"),
              (std::vector<std::string>{"formato", "DeterminismVersion", "RandomAlgorithmVersion",
                                        "tick"}));
    const std::vector<std::string> terrain = FieldNames(kept, "terreno");
    // rfind with position 0 matches only at the start of the name, so this counts the keys that
    // begin with the prefix.
    EXPECT_EQ(std::count_if(terrain.begin(), terrain.end(),
                            [](const std::string& n) { return n.rfind("alturas[", 0) == 0; }),
              4);
    EXPECT_EQ(std::count_if(terrain.begin(), terrain.end(),
                            [](const std::string& n) { return n.rfind("materiais[", 0) == 0; }),
              8);
    EXPECT_TRUE(SerializeDeterministicScene(scene, 5, false).fields.empty());

    // A sea carries three swell keys more than a river.
    const std::vector<std::string> water = FieldNames(kept, "agua");
    // This is the river of the sample. Only its kind changes, so the difference in the number of
    // keys comes from the kind alone.
    scene.terrain.bodies[1].kind = WaterBody::Sea;
    const std::vector<std::string> withSea =
        FieldNames(SerializeDeterministicScene(scene, 5, true), "agua");
    EXPECT_EQ(withSea.size(), water.size() + 3);
    EXPECT_NE(std::find(withSea.begin(), withSea.end(), "direcaoOnda"), withSea.end());
}

TEST(StateText, IdOrderHidesDocumentOrderButListsKeepTheirs) {
    const Scene scene = Sample();
    SceneJoint j1, j2;
    j1.id = 50;
    j2.id = 51;
    Scene a = scene;
    a.joints = {j1, j2};
    const DeterministicState base = SerializeDeterministicScene(a, 9, false);
    // The overall digest covers the complete byte buffer, header included.
    EXPECT_EQ(base.digest, HashSha256(base.bytes.data(), base.bytes.size()));

    Scene shuffled = a;
    // The ids go from 12, -3, 7 to 7, -3, 12. Sorting must bring both back to -3, 7, 12.
    std::swap(shuffled.objects[0], shuffled.objects[2]);
    std::swap(shuffled.terrain.bodies[0], shuffled.terrain.bodies[1]);
    std::swap(shuffled.waterfalls[0], shuffled.waterfalls[1]);
    std::swap(shuffled.joints[0], shuffled.joints[1]);
    const DeterministicState same = SerializeDeterministicScene(shuffled, 9, false);
    EXPECT_EQ(same.bytes, base.bytes);
    EXPECT_EQ(same.digest, base.digest);
    ASSERT_EQ(same.sections.size(), base.sections.size());
    for (std::size_t i = 0; i < same.sections.size(); ++i) {
        EXPECT_EQ(same.sections[i].digest, base.sections[i].digest);
    }

    // Demands that the overall digest changes and that, of the sections, exactly the named one
    // does: for each section, having an equal digest must coincide with having another name.
    // Sections are paired by index, so a change passed in must not add or remove one. The scene is
    // taken by value and base stays as it was.
    const auto differsIn = [&](Scene changed, const std::string& section) {
        const DeterministicState other = SerializeDeterministicScene(changed, 9, false);
        EXPECT_NE(other.digest, base.digest);
        for (std::size_t i = 0; i < other.sections.size(); ++i) {
            EXPECT_EQ(other.sections[i].digest == base.sections[i].digest,
                      other.sections[i].name != section)
                << other.sections[i].name;
        }
    };
    // Layers and species have no id to sort by; their position is part of the state, so swapping
    // two of them must show.
    Scene layers = a;
    std::swap(layers.terrain.layers[0], layers.terrain.layers[1]);
    differsIn(layers, "terreno");
    Scene species = a;
    std::swap(species.terrain.species[0], species.terrain.species[1]);
    differsIn(species, "vegetacao");
    // The tick lives in the header alone.
    const DeterministicState later = SerializeDeterministicScene(a, 10, false);
    // Index 0 is the header and index 1 the map section, as in the order checked above.
    EXPECT_NE(later.sections[0].digest, base.sections[0].digest);
    EXPECT_EQ(later.sections[1].digest, base.sections[1].digest);
}

TEST(StateText, FirstNaNNamesItsSectionAndKey) {
    Scene scene = Sample();
    scene.objects[1].mass = std::numeric_limits<float>::quiet_NaN();
    // A second NaN in a later section. Objects are written before the environment, so the report
    // must still name the mass.
    scene.environment.fog = std::numeric_limits<float>::quiet_NaN();
    const DeterministicState state = SerializeDeterministicScene(scene, 1, false);
    EXPECT_EQ(state.problem, "NaN no estado deterministico: objetos/massa");
    EXPECT_TRUE(SerializeDeterministicScene(Sample(), 1, false).problem.empty());
}

}  // namespace
}  // namespace quorin::core
