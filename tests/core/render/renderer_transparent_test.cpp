// Headless checks of occluder selection: which objects of a world view feed
// the CPU occlusion buffer, nearest first, within the per-frame and per-mesh
// triangle budgets. The buffer is software, so nothing here needs a context.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/render/renderer.h"
#include "core/render/surface_registry.h"
#include "core/render/world_view.h"
#include "core/rhi/types.h"
#include "core/scene/scene.h"

namespace qc = quorin::core;

namespace {

// The unnamed namespace keeps this helper local to the file, so another test file can define one
// of the same name without a clash at link time.
Matrix Translation(float x, float y, float z) {
    Matrix m;
    m.m0 = m.m5 = m.m10 = m.m15 = 1.0f;
    m.m3 = x;
    m.m7 = y;
    m.m11 = z;
    return m;
}

// A model of one flat mesh: `quads` x `quads` squares of 1 m, two triangles
// each (0.5 m² apiece), not indexed.
struct Slab {
    // The model points at the mesh, material and index stored beside it, so a Slab must not be
    // copied or moved once built.
    std::vector<float> positions;
    Mesh mesh;
    MaterialMap maps[kMaterialMaps] = {};
    Material material;
    int materialIndex = 0;
    Model model;

    // A slab has 2 * quads * quads triangles: 32 for 4, 288 for 12 and 512 for 16.
    explicit Slab(int quads) {
        for (int r = 0; r < quads; ++r) {
            for (int c = 0; c < quads; ++c) {
                const float x = static_cast<float>(c), y = static_cast<float>(r);
                // Both triangles of a square run the same way round, so the whole slab faces one
                // side.
                const float corners[6][2] = {{x, y}, {x + 1, y},     {x + 1, y + 1},
                                             {x, y}, {x + 1, y + 1}, {x, y + 1}};
                for (const auto& p : corners) positions.insert(positions.end(), {p[0], p[1], 0.0f});
            }
        }
        mesh.vertexCount = static_cast<int>(positions.size() / 3);
        mesh.triangleCount = mesh.vertexCount / 3;
        // Taken only after the last insertion, because the vector moves its buffer as it grows.
        mesh.vertices = positions.data();
        material.maps = maps;  // map 0 holds no texture: the default one here
        model.meshCount = 1;
        model.materialCount = 1;
        model.meshes = &mesh;
        model.materials = &material;
        model.meshMaterial = &materialIndex;
    }
};

// One scene object per slab, at its own place with a 10 m box.
struct World {
    // Held by pointer so that growing the vector never moves a Slab, which would break the
    // pointers inside its model.
    std::vector<std::unique_ptr<Slab>> slabs;
    std::vector<qc::SceneObject> objects;
    std::vector<Vector3> places;

    void Add(int quads, Vector3 place, float half = 5.0f) {
        slabs.push_back(std::make_unique<Slab>(quads));
        qc::SceneObject object;
        // The id is the object's index, and the callbacks in View use it to look up places and
        // halves. The four vectors therefore have to grow together, as they do here.
        object.id = static_cast<int>(objects.size());
        objects.push_back(object);
        places.push_back(place);
        halves.push_back(half);
    }

    // The callbacks capture this World by pointer, so it has to outlive the view. They read its
    // vectors when called, not when the view is made.
    qc::RenderWorldView View() {
        qc::RenderWorldView view;
        view.eachObjectModel = [this](const qc::RenderWorldView::ObjectModelVisit& visit) {
            // Identities start at 1 << 32 because an upper half of zero would mark a mesh as known
            // only by its address.
            for (std::size_t i = 0; i < objects.size(); ++i)
                visit(&slabs[i]->model, objects[i], (static_cast<std::uint64_t>(i) + 1) << 32,
                      nullptr);
        };
        view.boundsOf = [this](const qc::SceneObject& object) {
            const Vector3 p = places[static_cast<std::size_t>(object.id)];
            const float h = halves[static_cast<std::size_t>(object.id)];
            return BoundingBox{{p.x - h, p.y - h, p.z - h}, {p.x + h, p.y + h, p.z + h}};
        };
        view.placementOf = [this](const qc::SceneObject& object) {
            const Vector3 p = places[static_cast<std::size_t>(object.id)];
            return Translation(p.x, p.y, p.z);
        };
        return view;
    }

    std::vector<float> halves;
};

// A renderer whose view takes in everything, 1000 pixels per metre at 1 m.
void OpenView(qc::Renderer& renderer) {
    // A plane with no normal and an offset of 1 gives +1 for every point, so nothing is ever
    // outside.
    for (Vector4& plane : renderer.visibility.planes) plane = {0.0f, 0.0f, 0.0f, 1.0f};
    renderer.visibility.eye = {0.0f, 0.0f, 0.0f};
    renderer.visibility.pixelScale = 1000.0f;
    renderer.viewPosition = {0.0f, 0.0f, 0.0f};
}

}  // namespace

TEST(RasterizeOccluders, TheFrameBudgetTakesTheNearestMeshesWhole) {
    World world;
    // 70 slabs of 512 qualifying triangles, added farthest first.
    for (int i = 0; i < 70; ++i) world.Add(16, {0.0f, 0.0f, 100.0f - static_cast<float>(i)});
    qc::Renderer renderer;
    OpenView(renderer);
    renderer.RasterizeOccluders(world.View());
    // Each slab offers 512 triangles but at most 256 are taken from one mesh, so 64 slabs fill the
    // frame budget: 64 * 256 = 16,384. The 6 farthest stay in the candidate list without being
    // rasterised.
    EXPECT_EQ(renderer.cpuOcclusion.meshesRasterized, 64);
    EXPECT_EQ(renderer.cpuOcclusion.trianglesRasterized, 16384);
    ASSERT_EQ(renderer.occluderCandidates.size(), 70u);
    for (std::size_t i = 1; i < renderer.occluderCandidates.size(); ++i)
        EXPECT_LE(renderer.occluderCandidates[i - 1].distance,
                  renderer.occluderCandidates[i].distance);
    // The last slab added is the nearest, at 100 - 69 = 31 m.
    EXPECT_FLOAT_EQ(renderer.occluderCandidates[0].distance, 31.0f);
}

TEST(RasterizeOccluders, OnlyLargeTrianglesOfNearBigStaticOpaqueObjectsOcclude) {
    struct Case {
        const char* name;
        Vector3 place;
        float half;
        int quads;
        bool character;
        qc::SceneObject::Body body;
        bool textured;
        int surfaceAlpha;  // -1 none
        int triangles;     // rasterised
    };
    // The distance limit includes 200 m itself. At 1000 pixels per metre a 10 m box there spans
    // about 89 pixels along its diagonal, while the 4 m box at 150 m spans about 47 and is
    // rejected. The last case has 12 * 12 * 2 = 288 triangles, 32 more than one mesh may give.
    const Case cases[] = {
        {"200 m away", {0, 0, 200.0f}, 5.0f, 4, false, 0, false, -1, 32},
        {"200.5 m away", {0, 0, 200.5f}, 5.0f, 4, false, 0, false, -1, 0},
        {"small on screen", {0, 0, 150.0f}, 2.0f, 4, false, 0, false, -1, 0},
        {"a character", {0, 0, 20.0f}, 5.0f, 4, true, 0, false, -1, 0},
        {"a dynamic body",
         {0, 0, 20.0f},
         5.0f,
         4,
         false,
         qc::SceneObject::BodyDynamic,
         false,
         -1,
         0},
        {"a kinematic body",
         {0, 0, 20.0f},
         5.0f,
         4,
         false,
         qc::SceneObject::BodyKinematic,
         false,
         -1,
         0},
        {"textured without a surface", {0, 0, 20.0f}, 5.0f, 4, false, 0, true, -1, 0},
        {"textured with an opaque surface", {0, 0, 20.0f}, 5.0f, 4, false, 0, true, 0, 32},
        {"a blended surface", {0, 0, 20.0f}, 5.0f, 4, false, 0, false, 2, 0},
        {"at most 256 from one mesh", {0, 0, 20.0f}, 5.0f, 12, false, 0, false, -1, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        world.Add(c.quads, c.place, c.half);
        world.objects[0].character = c.character;
        world.objects[0].body = c.body;
        Slab& slab = *world.slabs[0];
        // Any non-zero id makes the material count as textured. With no surface to say that it is
        // opaque, the texture might have holes, so the mesh cannot be used to hide others.
        if (c.textured) slab.maps[0].texture.id = 4242;
        qc::SurfaceDraw draw;
        if (c.surfaceAlpha >= 0) {
            draw.material.alphaMode = static_cast<std::uint8_t>(c.surfaceAlpha);
            qc::AttachSurface(slab.material, draw);
        }
        // A new renderer for each case keeps cached occluders and counts from carrying over.
        qc::Renderer renderer;
        OpenView(renderer);
        renderer.RasterizeOccluders(world.View());
        EXPECT_EQ(renderer.cpuOcclusion.trianglesRasterized, c.triangles);
        if (c.surfaceAlpha >= 0) qc::DetachSurface(slab.material);
    }
}

// Area grows with the product of two scales: 0.5 * 0.6 * 0.6 = 0.18. The limit therefore applies
// to each object as placed, not to the mesh, whose cached triangles are the same in both halves of
// this test.
TEST(RasterizeOccluders, ScaledObjectsCountTrianglesByTheirWorldArea) {
    World world;
    world.Add(4, {0.0f, 0.0f, 20.0f});
    qc::Renderer renderer;
    OpenView(renderer);
    qc::RenderWorldView view = world.View();
    // Scaled to 0.6 on every axis a 0.5 m² triangle covers 0.18 m²: too small.
    view.placementOf = [](const qc::SceneObject&) {
        Matrix m = Translation(0.0f, 0.0f, 20.0f);
        m.m0 = m.m5 = m.m10 = 0.6f;
        return m;
    };
    renderer.RasterizeOccluders(view);
    EXPECT_EQ(renderer.cpuOcclusion.trianglesRasterized, 0);
    // Stretched to 2 along one axis only, the two larger scales give 1 m².
    view.placementOf = [](const qc::SceneObject&) {
        Matrix m = Translation(0.0f, 0.0f, 20.0f);
        m.m0 = 2.0f;
        m.m5 = 0.5f;
        m.m10 = 0.2f;
        return m;
    };
    // The two larger scales multiply to 2 * 0.5 = 1, so each triangle still counts as 0.5 m² and
    // all 32 pass. The 0.2 lies along z, where the slab is flat, and changes nothing.
    renderer.RasterizeOccluders(view);
    EXPECT_EQ(renderer.cpuOcclusion.trianglesRasterized, 32);
}

TEST(RasterizeOccluders, AViewWithoutTheObjectCallbacksStartsAnEmptyBuffer) {
    World world;
    world.Add(4, {0.0f, 0.0f, 20.0f});
    qc::Renderer renderer;
    OpenView(renderer);
    qc::RenderWorldView view = world.View();
    // One missing callback is enough to select nothing, even though the others could still list
    // the object.
    view.boundsOf = nullptr;
    renderer.RasterizeOccluders(view);
    // The buffer exists even with no occluders, so the frame starts from an empty one and not from
    // none.
    EXPECT_NE(renderer.cpuOcclusion.Buffer(), nullptr);
    EXPECT_EQ(renderer.cpuOcclusion.meshesRasterized, 0);
    EXPECT_TRUE(renderer.occluderCandidates.empty());
}
