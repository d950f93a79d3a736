/*
 * Checks how geometry and plant instances are split into square sectors and how later updates
 * touch only the sectors that changed. Group sends each primitive whole to one sector; Update
 * compares the fingerprint of each group with the one held and leaves equal sectors, with their
 * uploads, alone. Replace does the same for a listed set of sectors only, and Prepare does the
 * grouping ahead so that Update can take the result over. InstancedPlants follows the same pattern
 * with lists of instances, and both keep a running total that must agree with the sectors held.
 */
#include "core/render/sector_mesh.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace quorin::core {
namespace {

// One triangle per x with corners at x, x and x + 1, so its mean is x + 1/3. With side 16 the
// values 1, 20 and 40 land in columns 0, 1 and 2.
Geometry Triangles(std::initializer_list<float> xs) {
    Geometry g;
    for (float x : xs) g.Tri({x, 0, 1}, {x, 0, 2}, {x + 1, 0, 1}, {255, 255, 255, 255});
    return g;
}

TEST(SectorMesh, FingerprintsOfEmptyContent) {
    // The literal pins the result for empty content, and the empty plant list below must give the
    // same one.
    EXPECT_EQ(GeometryFingerprint(Geometry{}), 0xe220a8397b1dcdafULL);
    EXPECT_EQ(PlantInstanceFingerprint({}), 0xe220a8397b1dcdafULL);
    Geometry a = Triangles({1});
    Geometry b = a;
    b.tangents.assign(3, Vector4{1, 1, 1, 1});
    b.transform.m3 = 9;
    EXPECT_EQ(GeometryFingerprint(a), GeometryFingerprint(b)) << "only the vertices count";
    // Sway is not a position, yet it must change the fingerprint, or a sector would keep drawing
    // its old vertices.
    b.vertices[2].sway = 0.5f;
    EXPECT_NE(GeometryFingerprint(a), GeometryFingerprint(b));
}

TEST(SectorMesh, PrimitivesGoWholeToTheSectorOfTheirMeanPoint) {
    Geometry g;
    // Mean x = -0.0001: column -1 with side 16.
    g.Tri({-10.0f, 0, 1}, {5.0f, 0, 1}, {4.9997f, 0, 2}, {});
    // The corners lie on both sides of x = 0, but the triangle is not split. The index is rounded
    // down; cutting towards zero would give column 0 instead of -1.
    const auto groups = SectorMesh::Group(g, 16.0f, 3);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups.begin()->first, (SectorKey{-1, 0}));
    EXPECT_EQ(groups.begin()->second.vertices.size(), 3u);

    Geometry cards;
    // Fifty vertices in primitives of 24 make two whole ones and a rest of 2, which is kept as a
    // group of its own and not dropped.
    cards.vertices.resize(50);
    for (std::size_t i = 0; i < 50; ++i)
        cards.vertices[i].position.x = i < 24 ? 1.0f : i < 48 ? 20.0f : 40.0f;
    const auto chunks = SectorMesh::Group(cards, 16.0f, 24);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks.at({0, 0}).vertices.size(), 24u);
    EXPECT_EQ(chunks.at({1, 0}).vertices.size(), 24u);
    EXPECT_EQ(chunks.at({2, 0}).vertices.size(), 2u);
    EXPECT_TRUE(SectorMesh::Group(Geometry{}, 16.0f, 3).empty());
}

// A broken or far coordinate must not make the integer conversion undefined:
// it lands on the nearest end of the key range, NaN on the lowest.
TEST(SectorMesh, KeysOfFarAndBrokenPointsStayInRange) {
    constexpr std::int32_t kLow = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t kHigh = std::numeric_limits<std::int32_t>::max();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // At 3e38 the sum of a card's 24 vertices already overflows.
    const struct {
        float x, z;
        SectorKey key;
    } cases[] = {
        {1e30f, -1e30f, {kHigh, kLow}}, {-1e30f, 1e30f, {kLow, kHigh}}, {nan, 5.0f, {kLow, 0}},
        {inf, -inf, {kHigh, kLow}},     {3e38f, -3e38f, {kHigh, kLow}}, {-17.0f, 33.0f, {-2, 2}},
        {-16.0f, 31.99f, {-1, 1}},
    };
    // Rounding down gives -17 / 16 = -1.06 -> -2 and 33 / 16 = 2.06 -> 2, while -16 lies exactly
    // on an edge and belongs to the sector above it, -1.
    for (const auto& c : cases) {
        std::vector<Vertex> card(24);
        for (Vertex& v : card) v.position = {c.x, 0.0f, c.z};
        EXPECT_EQ(SectorMesh::KeyOf(card.data(), card.size(), 16.0f), c.key) << c.x << " " << c.z;
        PlantInstance plant;
        plant.position = {c.x, 0.0f, c.z};
        // Plant instances must get the same key as a card at the same point, so both kinds of
        // content agree on the sector.
        const auto cells = GroupPlantInstances({plant}, 16.0f);
        ASSERT_EQ(cells.size(), 1u);
        EXPECT_EQ(cells.begin()->first, c.key) << c.x << " " << c.z;
    }
    EXPECT_EQ(SectorIndex(2147483520.0f), 2147483520);  // the largest float below 2^31
    EXPECT_EQ(SectorIndex(-2147483648.0f), kLow);
}

TEST(SectorMesh, UpdatesPlaceOnlyChangedSectors) {
    SectorMesh mesh;
    const Geometry g = Triangles({1, 20, 40});
    mesh.Update(g, 16.0f, true, 3);
    ASSERT_EQ(mesh.sectors.size(), 3u);
    EXPECT_EQ(mesh.vertexCount, 9);
    // Pretend the renderer uploaded sector (1, 0).
    MeshSector& uploaded = mesh.sectors.at({1, 0});
    uploaded.pending.vertices.clear();
    // The pointer really leads to an int, so it is good only for null checks; the deleter casts it
    // back so that it is freed as the type it was allocated as.
    uploaded.stream = std::shared_ptr<StreamGeometry>(
        reinterpret_cast<StreamGeometry*>(new int(1)),
        [](StreamGeometry* p) { delete reinterpret_cast<int*>(p); });

    Geometry changed = Triangles({1, 20, 40});
    // Vertex 8 is the last corner of the third triangle, so only sector (2, 0) gets a new
    // fingerprint.
    changed.vertices[8].position.y = 3.0f;  // the third triangle moves
    mesh.Update(changed, 16.0f, true, 3);
    EXPECT_TRUE(mesh.sectors.at({1, 0}).pending.vertices.empty()) << "unchanged: keeps its upload";
    EXPECT_TRUE(mesh.sectors.at({1, 0}).stream);
    EXPECT_EQ(mesh.sectors.at({2, 0}).pending.vertices[2].position.y, 3.0f);
    EXPECT_EQ(mesh.sectors.at({2, 0}).bounds.max.y, 3.0f);

    // Same fingerprint, other build flag: placed again.
    mesh.Update(changed, 16.0f, false, 3);
    // The build flag counts besides the fingerprint: the vertices emptied above are filled in
    // again for another upload.
    EXPECT_EQ(mesh.sectors.at({1, 0}).pending.vertices.size(), 3u);
    EXPECT_FALSE(mesh.sectors.at({1, 0}).buildFlag);
    EXPECT_TRUE(mesh.sectors.at({1, 0}).stream) << "the old upload draws until replaced";

    // Replace: an empty group erases its sector, unlisted sectors stay.
    std::map<SectorKey, Geometry> groups;
    groups[{0, 0}] = Geometry{};
    groups[{5, 0}] = Triangles({85});
    mesh.Replace(std::move(groups), {{0, 0}, {5, 0}}, false, 3, nullptr);
    EXPECT_EQ(mesh.sectors.count({0, 0}), 0u);
    EXPECT_EQ(mesh.sectors.count({2, 0}), 1u);
    EXPECT_EQ(mesh.sectors.count({5, 0}), 1u);
    // Sector (0, 0) gave up three vertices and (5, 0), where 85 / 16 = 5.3, brought three, so the
    // total stays 9.
    EXPECT_EQ(mesh.vertexCount, 9);

    SectorMesh::Prepared prepared = SectorMesh::Prepare(Triangles({20}), 16.0f, 3, true);
    EXPECT_TRUE(prepared.ready);
    EXPECT_EQ(prepared.bounds.at({1, 0}).min.x, 20.0f);
    // Unlike Replace, this takes the prepared content as the whole mesh: sectors (2, 0) and (5, 0)
    // are not in it and go.
    mesh.Update(std::move(prepared), false, 3);
    EXPECT_EQ(mesh.sectors.size(), 1u);
    EXPECT_EQ(mesh.vertexCount, 3);

    mesh.Update(Geometry{}, 16.0f, false, 3);
    EXPECT_TRUE(mesh.sectors.empty());
    EXPECT_EQ(mesh.vertexCount, 0);
}

PlantInstance Plant(float x, float z, float scale) {
    PlantInstance p;
    p.position = {x, 2.0f, z};
    p.scale = scale;
    return p;
}

// The box of a cell reaches 2 m times the scale sideways and upward from each plant. For the cell
// right of x = 0 that gives 0.1 - 2 = -1.9 at the low end, and 2 + 2 = 4 at the top.
TEST(InstancedPlants, CellsBoxesAndCounts) {
    InstancedPlants plants;
    const std::vector<PlantInstance> all{Plant(-0.1f, 1, 1), Plant(0.1f, 1, 1), Plant(3, 2, 0)};
    plants.Update(all, 16.0f, 2.0f);
    ASSERT_EQ(plants.sectors.size(), 2u);
    EXPECT_EQ(plants.instanceCount, 3);
    const PlantInstanceSector& right = plants.sectors.at({0, 0});
    EXPECT_EQ(right.bounds.min.x, -1.9f);
    EXPECT_EQ(right.bounds.max.x, 3.0f) << "scale 0 widens only to its own position";
    EXPECT_EQ(right.bounds.max.y, 4.0f);
    EXPECT_EQ(right.bounds.min.y, 2.0f) << "the box does not reach downward";
    // The address of the list is remembered: if it is the same after an equal update, the list was
    // neither rebuilt nor copied.
    const PlantInstance* kept = right.instances.data();
    plants.Update(all, 16.0f, 2.0f);
    EXPECT_EQ(plants.sectors.at({0, 0}).instances.data(), kept)
        << "unchanged cells keep their list";

    std::vector<PlantInstance> grown = all;
    // The new plant falls in cell (0, 0) and widens its box to 10 + 2 * 1 = 12.
    grown.push_back(Plant(10, 10, 1));
    plants.Update(grown, 16.0f, 2.0f);
    EXPECT_EQ(plants.sectors.at({0, 0}).bounds.max.x, 12.0f);
    EXPECT_EQ(plants.instanceCount, 4);

    std::map<SectorKey, std::vector<PlantInstance>> groups;
    groups[{0, 0}] = {};
    // Cell (7, 7) is listed but has neither a group nor a sector, which must do no harm. Erasing
    // (0, 0) removes three of the four plants and leaves the one at x = -0.1.
    plants.Replace(std::move(groups), {{0, 0}, {7, 7}}, 2.0f);
    EXPECT_EQ(plants.sectors.count({0, 0}), 0u);
    EXPECT_EQ(plants.instanceCount, 1);
    plants.Update({}, 16.0f, 2.0f);
    EXPECT_TRUE(plants.sectors.empty());
    EXPECT_EQ(plants.instanceCount, 0);
}

}  // namespace
}  // namespace quorin::core
