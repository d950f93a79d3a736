#pragma once
// Small worlds built by hand for whole frames of the renderer: flat ground in
// terrain sectors, box objects of one colour, a lake or a sea over part of the
// ground, and model plants in one cell. Shared by the frame display tests and
// the gallery; every GPU object is made on the current context.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/foundation/geometry.h"
#include "core/gpu_assets/gpu_mesh.h"
#include "core/gpu_assets/model.h"
#include "core/render/world_render_state.h"
#include "core/render/world_view.h"
#include "core/rhi/api.h"
#include "core/scene/scene.h"

namespace world_frames {

namespace qc = quorin::core;
namespace rhi = quorin::core::rhi;

inline Matrix At(float x, float y, float z) {
    Matrix m;
    m.m0 = m.m5 = m.m10 = m.m15 = 1.0f;
    m.m3 = x;
    m.m7 = y;
    m.m11 = z;
    return m;
}

// Squares of 4 m from -half to +half in x and z at height `y`, facing up, all
// of one colour (on terrain: the weights of the four layers, one a channel).
inline qc::Geometry Ground(float half, float y = 0.0f, Color colour = Color{255, 255, 255, 255}) {
    qc::Geometry g;
    auto at = [&](float x, float z) {
        qc::Vertex v;
        v.position = {x, y, z};
        v.normal = {0.0f, 1.0f, 0.0f};
        v.color = colour;
        return v;
    };
    for (float x = -half; x < half; x += 4.0f)
        for (float z = -half; z < half; z += 4.0f)
            for (const qc::Vertex& v : {at(x, z), at(x, z + 4), at(x + 4, z + 4), at(x, z),
                                        at(x + 4, z + 4), at(x + 4, z)})
                g.vertices.push_back(v);
    return g;
}

// The water of body `body` at `level` over the same squares, as the world
// builds it: the body's index in the colour's red (255 minus the index), the
// depth in the first texture coordinate.
inline qc::Geometry WaterSheet(float half, float level, float depth, int body) {
    qc::Geometry g = Ground(half, level);
    for (qc::Vertex& v : g.vertices) {
        v.color = Color{static_cast<unsigned char>(255 - body), 0, 0, 255};
        v.texcoord = {depth, 0.0f};
    }
    return g;
}

// One cube model of the default program in one colour.
struct BoxAsset {
    Mesh mesh;
    Material material = rhi::DefaultMaterial();
    int meshMaterial = 0;
    Model model;

    explicit BoxAsset(float size, Color colour = Color{255, 255, 255, 255})
        : mesh(rhi::CubeMesh(size, size, size)) {
        material.maps[0].color = colour;
        model.meshCount = 1;
        model.materialCount = 1;
        model.meshes = &mesh;
        model.materials = &material;
        model.meshMaterial = &meshMaterial;
    }
    ~BoxAsset() {
        rhi::DestroyMesh(mesh);
        std::free(material.maps);
    }
    BoxAsset(const BoxAsset&) = delete;
    BoxAsset& operator=(const BoxAsset&) = delete;
};

// A world of flat ground `half` metres each way from the origin, drawn in
// sectors of 16 m, with box objects and optional water and plants. The
// ground's colour is its layer weights: the terrain program paints the
// terrain's layer colours in those shares.
struct TestWorld {
    struct Placed {
        qc::SceneObject object;
        BoxAsset* asset = nullptr;
        float size = 0.0f;
    };

    qc::Scene scene;
    qc::WorldRenderState state;
    qc::RenderWorldView view;
    std::vector<std::unique_ptr<BoxAsset>> assets;
    std::vector<Placed> boxes;
    bool plantTexture = false;  // the plants use the default texture, not the state's

    explicit TestWorld(float half, Color layers = Color{255, 255, 255, 255}) {
        scene.terrain.width = 2.0f * half;
        scene.terrain.depth = 2.0f * half;
        scene.terrain.samples = static_cast<int>(2.0f * half) + 1;
        scene.terrain.legacyField = false;
        state.groundMesh.Update(Ground(half, 0.0f, layers), 16.0f, true, 3);
        view.scene = &scene;
        view.world = reinterpret_cast<const qc::World*>(this);
        view.revision = 1;
        view.renderState = &state;
        view.eachObjectModel = [this](const qc::RenderWorldView::ObjectModelVisit& visit) {
            for (const Placed& box : boxes)
                visit(&box.asset->model, box.object,
                      (static_cast<std::uint64_t>(box.object.id) << 32) | 1u, nullptr);
        };
        view.placementOf = [](const qc::SceneObject& object) {
            return At(object.x, object.y, object.z);
        };
        view.boundsOf = [this](const qc::SceneObject& object) {
            float h = 0.5f;
            for (const Placed& box : boxes)
                if (box.object.id == object.id) h = box.size / 2.0f;
            return BoundingBox{{object.x - h, object.y - h, object.z - h},
                               {object.x + h, object.y + h, object.z + h}};
        };
    }
    ~TestWorld() {
        // The default texture belongs to the graphics layer, not to the state.
        if (plantTexture) state.plantTextures[0] = Texture{};
        state.Release();
    }
    TestWorld(const TestWorld&) = delete;
    TestWorld& operator=(const TestWorld&) = delete;

    // A cube of that size standing on the ground (or at `bottom`) at (x, z).
    void AddBox(float x, float z, float size, Color colour, float bottom = 0.0f) {
        assets.push_back(std::make_unique<BoxAsset>(size, colour));
        Placed placed;
        placed.object.id = static_cast<int>(boxes.size()) + 1;
        placed.object.name = "Caixa";
        placed.object.x = x;
        placed.object.y = bottom + size / 2.0f;
        placed.object.z = z;
        placed.asset = assets.back().get();
        placed.size = size;
        boxes.push_back(placed);
        scene.objects.push_back(placed.object);
    }

    // A lake over the square |x|, |z| <= half at `level`, `depth` deep.
    void AddLake(float half, float level, float depth) {
        qc::WaterBody lake;
        lake.id = 100;
        lake.level = level;
        lake.waves = 0.0f;
        lake.outline = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
        scene.terrain.bodies.push_back(lake);
        AddWaterMesh(half, level, depth);
    }

    // A calm sea covering the whole map at `level`, shown over |x|, |z| <= half.
    void AddSea(float half, float level, float depth) {
        qc::WaterBody sea;
        sea.id = 101;
        sea.kind = qc::WaterBody::Sea;
        sea.level = level;
        sea.waves = 0.0f;
        sea.swellHeight = 0.0f;
        scene.terrain.bodies.push_back(sea);
        AddWaterMesh(half, level, depth);
    }

    // `count` model plants (small cubes) of one species in a row along x at z.
    void AddPlants(int count, float z) {
        const qc::Geometry shape = [] {
            qc::Geometry g;
            BoxAsset unit(1.0f);
            const Mesh& m = unit.mesh;
            for (int v = 0; v < m.vertexCount; ++v) {
                qc::Vertex vertex;
                vertex.position = {m.vertices[3 * v], m.vertices[3 * v + 1] + 0.5f,
                                   m.vertices[3 * v + 2]};
                vertex.normal = {m.normals[3 * v], m.normals[3 * v + 1], m.normals[3 * v + 2]};
                vertex.color = Color{60, 150, 60, 255};
                g.vertices.push_back(vertex);
            }
            if (m.indices != nullptr) {
                qc::Geometry expanded;
                for (int t = 0; t < m.triangleCount * 3; ++t)
                    expanded.vertices.push_back(g.vertices[m.indices[t]]);
                return expanded;
            }
            return g;
        }();
        state.plantMeshes.resize(1);
        state.plantTextures.resize(1);
        state.plantTextures[0] = Texture{rhi::DefaultTextureId(), 1, 1, 1, 7};
        plantTexture = true;
        state.plantModels.resize(1);
        state.plantPrototypes.resize(1);
        state.instancedPlants.resize(1);
        state.plantModels[0].geometry = shape;
        state.plantModels[0].height = 1.0f;
        state.plantPrototypes[0].Update(shape, false);
        std::vector<qc::PlantInstance> plants;
        for (int i = 0; i < count; ++i) {
            qc::PlantInstance plant;
            plant.position = {-0.5f * static_cast<float>(count) + static_cast<float>(i), 0.0f, z};
            plant.scale = 0.8f;
            plants.push_back(plant);
        }
        state.instancedPlants[0].Update(plants, 16.0f, 1.0f);
        state.plantCount = 1;
    }

private:
    void AddWaterMesh(float half, float level, float depth) {
        state.waterMesh.Update(
            WaterSheet(half, level, depth, static_cast<int>(scene.terrain.bodies.size()) - 1),
            16.0f, false, 3);
        state.waterSets.resize(1);
        state.waterSetOf = {};
    }
};

}  // namespace world_frames
