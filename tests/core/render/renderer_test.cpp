// Headless checks of the renderer's CPU side: construction state, sort keys,
// material interning, queue records, submission routing, the mesh cache and
// the surface records freed at the end of a frame. Nothing here draws.
#include "core/render/renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/gpu_assets/device_session.h"
#include "core/render/graphics_options.h"
#include "core/render/render_submission.h"
#include "core/render/surface_registry.h"
#include "core/rhi/types.h"

namespace qc = quorin::core;

namespace {

// The offset sits in m3, m7 and m11 and the diagonal is one, so a mesh keeps its size and axes.
// Enqueue takes those three values as the place of an item without bounds: an offset of (3, 0, 4)
// measures 5 from an eye at the origin.
Matrix Translation(float x, float y, float z) {
    Matrix m;
    m.m0 = m.m5 = m.m10 = m.m15 = 1.0f;
    m.m3 = x;
    m.m7 = y;
    m.m11 = z;
    return m;
}

// A material over its own 12 maps; colour 0 and texture 0 are settable.
struct TestMaterial {
    MaterialMap maps[kMaterialMaps] = {};
    Material material;
    TestMaterial(unsigned program, unsigned texture0, Color color0) {
        material.shader.id = program;
        // The material points into this object's own array, so a TestMaterial has to stay where it
        // was built: the material of a copy would still read the maps of the original.
        material.maps = maps;
        maps[0].texture.id = texture0;
        maps[0].color = color0;
        // Map 1 supplies the second colour of the interning key; white makes that step of the hash
        // 0xFFFFFFFF.
        maps[1].color = Color{255, 255, 255, 255};
    }
};

// In these tests alpha mode 0 is opaque, 1 is cut-out and 2 is blended. The draw only takes effect
// once AttachSurface ties it to a material, and each test detaches what it attached.
qc::SurfaceDraw SurfaceWithAlpha(std::uint8_t alphaMode, bool doubleSided) {
    qc::SurfaceDraw draw;
    draw.material.alphaMode = alphaMode;
    draw.material.doubleSided = doubleSided;
    return draw;
}

}  // namespace

TEST(RendererConstruction, StartsWithoutGpuStateAndWithTheQualityPreset) {
    qc::Renderer renderer;
    for (const qc::PassMetrics& metrics : renderer.passMetrics) {
        // Times start at -1, which no real duration can be, while the draw count starts at a plain
        // 0.
        EXPECT_EQ(metrics.cpuMs, -1.0);
        EXPECT_EQ(metrics.gpuMs, -1.0);
        EXPECT_EQ(metrics.draws, 0);
    }
    // Fields compared with the preset follow it when it is retuned; those compared with literals
    // pin the number itself. Changing the preset's view distance from 320 fails here, while
    // changing its shadow size passes, because both sides move together.
    const qc::GraphicsOptions preset = qc::GraphicsOptions::Preset(2);
    const qc::GraphicsOptions& o = renderer.options;
    EXPECT_EQ(o.antialiasing, preset.antialiasing);
    EXPECT_EQ(o.viewDistance, 320.0f);
    EXPECT_EQ(o.plantDistance, 80.0f);
    EXPECT_EQ(o.shadowSize, preset.shadowSize);
    EXPECT_EQ(o.shadowCascades, preset.shadowCascades);
    EXPECT_EQ(o.shadowDistance, 250.0f);
    EXPECT_EQ(o.geometryMemory, 512);
    EXPECT_TRUE(o.instancedFlush);
    EXPECT_TRUE(o.frustumCulling);
    EXPECT_FALSE(renderer.ready);
    EXPECT_TRUE(renderer.showPlayer);
    EXPECT_FALSE(renderer.editing);
    EXPECT_EQ(renderer.uploadAllowance, 4);
    EXPECT_EQ(renderer.minPixelSize, 3.0f);
    EXPECT_EQ(renderer.objectClusterTriangles, 8192);
    EXPECT_TRUE(renderer.leanPath);
    EXPECT_TRUE(renderer.asyncCook);
    EXPECT_EQ(renderer.currentPass, qc::RenderPass::Scene);
    EXPECT_EQ(renderer.session, 0u);
    EXPECT_EQ(renderer.sceneProgram.id, 0u);
    EXPECT_TRUE(renderer.geometryCacheFolder.empty());

    // Releasing what was never made, twice, leaves the constructed state.
    renderer.Release();
    renderer.Release();
    EXPECT_FALSE(renderer.ready);
    EXPECT_EQ(renderer.session, 0u);
}

TEST(RendererConstruction, FirstInitGateStopsBeforeAnyGraphicsCall) {
    qc::Renderer renderer;
    // The injected failure is set through a free function, not on the renderer, so it would reach
    // later Init calls in the same process. It is put back to -1 straight after Init, before
    // anything is checked.
    qc::InjectInitFailure(0);
    renderer.Init();
    qc::InjectInitFailure(-1);
    EXPECT_FALSE(renderer.ready);
    EXPECT_EQ(renderer.finalProgram.id, 0u);
}

// From the top, the key holds 3 bits of distance bucket, 2 of program class, one each for coverage
// and two-sidedness, then 16 bits each of material, transform and vertex array, the last starting
// at bit 9. Sorting by the number therefore groups items by bucket first and by vertex array last.
TEST(RendererQueue, SortKeyPacksItsFieldsFromTheTopBit) {
    qc::Renderer renderer;
    renderer.sceneProgram.id = 11;
    renderer.shadowProgram.id = 12;
    renderer.waterProgram.id = 13;
    renderer.depthProgram.id = 14;
    renderer.terrainProgram.id = 15;
    // Pushes straight into the queue's table instead of going through MaterialOf, so indices
    // follow call order: scene is 0, shadow 1, water 2 and other 3. The expected keys below rely
    // on that order in their material bits.
    auto material = [&](unsigned program, bool coverage, bool twoSided) {
        qc::Renderer::DrawMaterial d;
        d.shader.id = program;
        d.alphaToCoverage = coverage;
        d.doubleSided = twoSided;
        renderer.queue.materials.push_back(d);
        return static_cast<unsigned>(renderer.queue.materials.size() - 1);
    };
    const unsigned scene = material(11, false, false);
    const unsigned shadow = material(12, true, true);
    const unsigned water = material(13, false, true);
    const unsigned other = material(99, true, false);

    struct Case {
        unsigned material;
        float distance;
        unsigned transform;
        unsigned count;
        unsigned vao;
        bool prepassDone;
        std::uint64_t key;
    };
    // Fields wider than 16 bits are cut to their low bits so they cannot spill into a neighbour:
    // vertex array 0x1FFFF becomes 0xFFFF and transform 0x12345 becomes 0x2345. The shadow item's
    // transform 5 disappears altogether, since its count of 4 makes it a batch and all 16 bits are
    // set.
    const Case cases[] = {
        // Nearer than 2 m: bucket 0; scene class 0.
        {scene, 1.5f, 3, 0, 7, false, (0ull << 41) | (3ull << 25) | (7ull << 9)},
        // 100 m: log2(100) / 1.5 = 4.43 -> bucket 4.
        {scene, 100.0f, 1, 0, 2, false, (4ull << 61) | (1ull << 25) | (2ull << 9)},
        // After the depth pre-pass the scene pass drops the distance bucket...
        {scene, 100.0f, 1, 0, 2, true, (1ull << 25) | (2ull << 9)},
        // ...but the shadow program keeps it, clamped to 7; a batch fills its transform bits.
        {shadow, 1e9f, 5, 4, 0x1FFFF, true,
         (7ull << 61) | (1ull << 59) | (1ull << 58) | (1ull << 57) | (1ull << 41) |
             (0xFFFFull << 25) | (0xFFFFull << 9)},
        {water, 0.0f, 0x12345, 0, 1, true,
         (2ull << 59) | (1ull << 57) | (2ull << 41) | (0x2345ull << 25) | (1ull << 9)},
        {other, 0.0f, 0, 0, 0, true, (3ull << 59) | (1ull << 58) | (3ull << 41)},
    };
    for (const Case& c : cases) {
        // SortKey reads the pre-pass flag from the renderer and not from the item, so it has to be
        // set before each call.
        renderer.depthPrepassDone = c.prepassDone;
        qc::Renderer::DrawItem item;
        item.material = c.material;
        item.distance = c.distance;
        item.transform = c.transform;
        item.count = c.count;
        item.mesh.vaoId = c.vao;
        EXPECT_EQ(renderer.SortKey(item), c.key) << "material " << c.material;
    }
}

TEST(RendererMaterials, InterningKeysOnProgramTexturesColoursAndFlags) {
    qc::Renderer renderer;
    TestMaterial a(21, 5, Color{10, 20, 30, 255});
    TestMaterial b(21, 5, Color{10, 20, 30, 255});
    b.maps[0].value = 0.75f;  // values and parameters are not part of the key
    b.material.params[2] = 4.0f;
    // One step of blue is enough for a separate entry, and so is another texture id in the next
    // material. Four lookups thus leave three entries, with the first two materials sharing one.
    TestMaterial c(21, 5, Color{10, 20, 31, 255});
    TestMaterial d(21, 6, Color{10, 20, 30, 255});

    const unsigned ia = renderer.MaterialOf(a.material);
    EXPECT_EQ(renderer.MaterialOf(b.material), ia);
    EXPECT_NE(renderer.MaterialOf(c.material), ia);
    EXPECT_NE(renderer.MaterialOf(d.material), ia);
    EXPECT_EQ(renderer.queue.materials.size(), 3u);

    // The key is an FNV-style walk: program, six texture ids, both colours
    // with their bytes reversed, the surface pointer and the flags.
    const std::uint64_t p = 0x100000001b3ull;
    // Each step xors a value in and then multiplies, so the order of the fields matters as much as
    // their values. The products overflow on purpose: unsigned arithmetic wraps modulo 2^64.
    std::uint64_t h = (21ull ^ 0x14650fb0739d0383ull) * p;
    h = (h ^ 5u) * p;
    // Only texture 0 was given an id; the other five slots still take part, as zeros.
    for (int i = 0; i < 5; ++i) h = (h ^ 0u) * p;
    // Colour {10, 20, 30, 255} becomes 0x0A141EFF, with red in the highest byte.
    h = (h ^ 0x0A141EFFull) * p;
    h = (h ^ 0xFFFFFFFFull) * p;
    // No surface is attached and no flag is set, so the last two steps fold in zero. They still
    // multiply, so leaving them out would change the result.
    h = (h ^ 0u) * p;
    h = (h ^ 0u) * p;
    EXPECT_EQ(renderer.queue.materials[ia].key, h);
}

TEST(RendererMaterials, CutOutSurfacesGetCoverageOnlyInTheSceneWithMsaa) {
    qc::Renderer renderer;
    TestMaterial cut(21, 5, Color{255, 255, 255, 255});
    qc::AttachSurface(cut.material, SurfaceWithAlpha(1, true));

    // Coverage needs all three conditions: a cut-out surface, the scene pass and more than one
    // sample. The steps below take away first the pass and then the samples.
    renderer.options.antialiasing = 2;
    renderer.currentPass = qc::RenderPass::Scene;
    const unsigned scene = renderer.MaterialOf(cut.material);
    EXPECT_TRUE(renderer.queue.materials[scene].alphaToCoverage);
    EXPECT_TRUE(renderer.queue.materials[scene].doubleSided);

    renderer.currentPass = qc::RenderPass::Reflection;
    const unsigned reflected = renderer.MaterialOf(cut.material);
    // Coverage is one of the flags in the key, so the same material interned in another pass gets
    // its own entry. An index obtained in one pass must not be reused in another.
    EXPECT_NE(reflected, scene);
    EXPECT_FALSE(renderer.queue.materials[reflected].alphaToCoverage);

    renderer.currentPass = qc::RenderPass::Scene;
    renderer.options.antialiasing = 1;
    EXPECT_FALSE(renderer.queue.materials[renderer.MaterialOf(cut.material)].alphaToCoverage);
    // The material lives on this test's stack, so its surface is detached before it goes out of
    // scope.
    qc::DetachSurface(cut.material);
}

TEST(RendererMaterials, SkinnedVariantsOnlyForOwnedPrograms) {
    qc::Renderer renderer;
    renderer.sceneProgram.id = 31;
    renderer.shadowProgram.id = 32;
    renderer.depthProgram.id = 33;
    renderer.skinnedSceneProgram.id = 41;
    // The skinned shadow and depth variants were not made.
    EXPECT_EQ(renderer.SkinnedOf(renderer.sceneProgram).id, 41u);
    // When the skinned variant has id 0, SkinnedOf hands back the plain program it was given, so
    // callers still get a usable id. A program the renderer does not own comes back the same way.
    EXPECT_EQ(renderer.SkinnedOf(renderer.shadowProgram).id, 32u);
    Shader other;
    other.id = 77;
    EXPECT_EQ(renderer.SkinnedOf(other).id, 77u);
    // SkinSource is the reverse lookup, from a skinned variant to its plain program. It returns
    // null for everything else, including the plain scene program itself, so the result has to be
    // tested before it is read.
    ASSERT_NE(renderer.SkinSource(renderer.skinnedSceneProgram), nullptr);
    EXPECT_EQ(renderer.SkinSource(renderer.skinnedSceneProgram)->id, 31u);
    EXPECT_EQ(renderer.SkinSource(other), nullptr);
    EXPECT_EQ(renderer.SkinSource(renderer.sceneProgram), nullptr);
}

TEST(RendererQueue, EnqueueSharesEqualTransformsAndMeasuresItsItems) {
    qc::Renderer renderer;
    TestMaterial m(21, 0, Color{255, 255, 255, 255});
    const unsigned material = renderer.MaterialOf(m.material);
    Mesh mesh;
    mesh.triangleCount = 12;
    mesh.vaoId = 3;
    renderer.viewPosition = {0.0f, 0.0f, 0.0f};

    const Matrix at = Translation(3.0f, 0.0f, 4.0f);
    renderer.Enqueue(mesh, material, at, nullptr);
    renderer.Enqueue(mesh, material, at, nullptr);
    // A transform record is shared when both matrix and tint match the earlier one. The two equal
    // items use one record, and changing only the tint below makes a second.
    EXPECT_EQ(renderer.queue.transforms.size(), 1u);
    renderer.tint = {0.5f, 1.0f, 1.0f};
    renderer.Enqueue(mesh, material, at, nullptr);
    ASSERT_EQ(renderer.queue.transforms.size(), 2u);
    // The tint's x is stored negated, 0.5 as -0.5, so code reading the record has to allow for the
    // sign.
    EXPECT_EQ(renderer.queue.transforms[1].tint.x, -0.5f);
    EXPECT_EQ(renderer.queue.items[2].transform, 1u);
    // An item without bounds is measured to its transform's offset: sqrt(9 + 16) = 5.
    EXPECT_FLOAT_EQ(renderer.queue.items[0].distance, 5.0f);
    // Without bounds the material is wanted at full resolution.
    EXPECT_EQ(renderer.queue.materials[material].screenSize, 1e30f);

    // Enqueue counts into the metrics of the current pass, which is Scene on a new renderer. Three
    // items of 12 triangles make 36, shared transforms or not.
    const qc::PassMetrics& metrics = renderer.passMetrics[static_cast<int>(qc::RenderPass::Scene)];
    EXPECT_EQ(metrics.queued, 3);
    EXPECT_EQ(metrics.triangles, 36u);

    // With GPU culling a bounded item gets a grown box, and its distance is to the box centre.
    renderer.gpuCulling = true;
    const BoundingBox box{{0.0f, 0.0f, 10.0f}, {2.0f, 2.0f, 12.0f}};
    renderer.Enqueue(mesh, material, at, &box);
    const qc::Renderer::DrawItem& item = renderer.queue.items.back();
    // The box index counts only items that have a box. Three unbounded items came before this one,
    // yet its box is the first in the list.
    ASSERT_EQ(item.cullBox, 0);
    const auto& grown = renderer.queue.cullBoxes[0];
    EXPECT_FLOAT_EQ(grown.minX, -0.07f);
    EXPECT_FLOAT_EQ(grown.maxZ, 12.07f);
    // The box centre is (1, 1, 11), so the distance is sqrt(123), about 11.09, and not the 5 that
    // the transform's offset would give.
    EXPECT_FLOAT_EQ(item.distance, std::sqrt(1.0f + 1.0f + 121.0f));
}

TEST(RendererQueue, SceneScreenSizeIsTheLargestProjectedDiagonal) {
    qc::Renderer renderer;
    TestMaterial m(21, 0, Color{255, 255, 255, 255});
    const unsigned material = renderer.MaterialOf(m.material);
    Mesh mesh;
    renderer.visibility.eye = {0.0f, 0.0f, 0.0f};
    renderer.visibility.pixelScale = 100.0f;
    // Diagonal sqrt(12) = 3.46 at a nearest distance of 10: 34.6 pixels.
    const BoundingBox far{{-1.0f, -1.0f, 10.0f}, {1.0f, 1.0f, 12.0f}};
    renderer.Enqueue(mesh, material, Translation(0, 0, 11), &far);
    EXPECT_NEAR(renderer.queue.materials[material].screenSize, 34.641f, 0.01f);
    // A smaller one keeps the maximum; a box around the eye divides by 0.01.
    const BoundingBox tiny{{-0.1f, -0.1f, 50.0f}, {0.1f, 0.1f, 50.2f}};
    renderer.Enqueue(mesh, material, Translation(0, 0, 50), &tiny);
    EXPECT_NEAR(renderer.queue.materials[material].screenSize, 34.641f, 0.01f);
    // The eye is inside this box, so its nearest distance is zero and the floor of 0.01 prevents a
    // division by zero. The result is about 17,320 pixels, hence the wider tolerance.
    const BoundingBox around{{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}};
    renderer.Enqueue(mesh, material, Translation(0, 0, 0), &around);
    EXPECT_NEAR(renderer.queue.materials[material].screenSize, std::sqrt(3.0f) * 100.0f / 0.01f,
                1.0f);
    // Orthographic views do not divide by distance; other passes leave the size alone.
    qc::Renderer ortho;
    // Material indices belong to one renderer's queue, so the same material has to be interned
    // again for this one.
    const unsigned other = ortho.MaterialOf(m.material);
    ortho.visibility.orthographic = true;
    ortho.visibility.pixelScale = 10.0f;
    ortho.currentPass = qc::RenderPass::Shadow;
    ortho.Enqueue(mesh, other, Translation(0, 0, 11), &far);
    EXPECT_EQ(ortho.queue.materials[other].screenSize, 0.0f);
    ortho.currentPass = qc::RenderPass::Scene;
    ortho.Enqueue(mesh, other, Translation(0, 0, 11), &far);
    // 3.464 m at 10 pixels per metre is 34.64, with the 10 m distance playing no part. It matches
    // the perspective result above only because of the scales chosen.
    EXPECT_NEAR(ortho.queue.materials[other].screenSize, 34.641f, 0.01f);
}

TEST(RendererQueue, SubmitDefersBlendedSurfacesExceptInTheShadowPass) {
    qc::Renderer renderer;
    Mesh mesh;
    mesh.triangleCount = 2;
    TestMaterial blended(21, 0, Color{255, 255, 255, 255});
    qc::AttachSurface(blended.material, SurfaceWithAlpha(2, false));
    TestMaterial cut(21, 0, Color{255, 255, 255, 255});
    qc::AttachSurface(cut.material, SurfaceWithAlpha(1, false));
    TestMaterial plain(21, 0, Color{9, 9, 9, 255});

    renderer.currentPass = qc::RenderPass::Scene;
    // What a blended surface looks like depends on the order of drawing, so Submit sets it aside
    // in transparents with its squared distance, here 2 * 2 = 4. The cut-out and the plain
    // material go straight into the queue.
    renderer.Submit(mesh, blended.material, Translation(0, 0, 2));
    renderer.Submit(mesh, cut.material, Translation(0, 0, 2));
    renderer.Submit(mesh, plain.material, Translation(0, 0, 2));
    EXPECT_EQ(renderer.transparents.size(), 1u);
    EXPECT_EQ(renderer.transparents[0].distanceSquared, 4.0f);
    EXPECT_EQ(renderer.queue.items.size(), 2u);

    // In the shadow pass the blended surface is queued like the others: the queue grows from 2 to
    // 3 and the deferred list stays at 1.
    renderer.currentPass = qc::RenderPass::Shadow;
    renderer.Submit(mesh, blended.material, Translation(0, 0, 2));
    EXPECT_EQ(renderer.transparents.size(), 1u);
    EXPECT_EQ(renderer.queue.items.size(), 3u);
    qc::DetachSurface(blended.material);
    qc::DetachSurface(cut.material);
}

TEST(RendererQueue, PlainDrawCountsItsLocationsAndMaps) {
    int locations[kShaderLocations];
    // -1 is what OpenGL returns for a uniform the program lacks, so only the two locations set
    // below count as present.
    for (int& l : locations) l = -1;
    locations[12] = 3;  // colDiffuse
    locations[9] = 4;   // matModel
    MaterialMap maps[kMaterialMaps] = {};
    maps[0].texture.id = 8;
    maps[4].texture.id = 9;
    qc::PassMetrics metrics;
    qc::CountPlainDraw(metrics, locations, maps);
    EXPECT_EQ(metrics.programChanges, 2u);
    EXPECT_EQ(metrics.vertexArrayBinds, 2u);
    EXPECT_EQ(metrics.queueDraws, 1u);
    // Only map slots with a non-zero texture id count, here slots 0 and 4; the empty ones between
    // them add nothing.
    EXPECT_EQ(metrics.textureBinds, 2u);
    EXPECT_EQ(metrics.stateChanges, 1u + 2u + 2u);
}

// ---- mesh cache

namespace {

// A mesh of CPU positions only (no GPU buffers).
struct CpuMesh {
    std::vector<float> positions;
    std::vector<unsigned short> indices;
    Mesh mesh;
    // Call this after the last change to the vectors. The mesh keeps raw pointers into them, and
    // an insertion that reallocates would leave those dangling.
    void Finish() {
        mesh.vertices = positions.data();
        mesh.vertexCount = static_cast<int>(positions.size() / 3);
        if (!indices.empty()) {
            mesh.indices = indices.data();
            mesh.triangleCount = static_cast<int>(indices.size() / 3);
        } else {
            // Without indices every three vertices form a triangle, rounded down: a mesh of two
            // vertices has none.
            mesh.triangleCount = mesh.vertexCount / 3;
        }
    }
};

CpuMesh Triangle(float size) {
    CpuMesh m;
    m.positions = {0, 0, 0, size, 0, 0, 0, size, 0};
    m.Finish();
    return m;
}

// Only the byte count is filled in, which is what the trimming budget adds up; no geometry is
// cooked or allocated. Shifting by 20 turns MiB into bytes.
std::shared_ptr<qc::StreamGeometry> GeometryOfMiB(std::uint64_t mib) {
    auto geometry = std::make_shared<qc::StreamGeometry>();
    geometry->pinnedBytes = mib << 20;
    return geometry;
}

}  // namespace

TEST(RendererMeshCache, KeysVersionsAndRefresh) {
    qc::Renderer renderer;
    // While editing, the cache leaves a mesh's source buffers in place after cooking. The vertex
    // array changes below would otherwise mix with that release.
    renderer.editing = true;
    CpuMesh a = Triangle(1.0f);
    Mesh alias = a.mesh;  // same vertex array address
    qc::Renderer::CachedMesh* first = renderer.Cache(a.mesh, 0, 0);
    // With identity 0 the vertex array address is the key, so the copied mesh finds the same entry
    // and the third argument, 5, makes no difference.
    EXPECT_EQ(renderer.Cache(alias, 0, 5), first);
    EXPECT_EQ(first->bounds.max.x, 1.0f);

    // An identity holds the source in its upper 32 bits and the version in the lower 32, so v1 and
    // v2 are versions 1 and 2 of source 7.
    const std::uint64_t v1 = (7ull << 32) | 1u;
    const std::uint64_t v2 = (7ull << 32) | 2u;
    renderer.Cache(a.mesh, v1, 0);
    renderer.Cache(a.mesh, v1, 1);
    renderer.Cache(a.mesh, (8ull << 32) | 1u, 0);
    // These are the address-keyed entry, parts 0 and 1 of source 7, and source 8. The new version
    // then removes two and adds one, 4 - 2 + 1 = 3, without touching source 8.
    EXPECT_EQ(renderer.meshCache.size(), 4u);
    // A new version of source 7 retires both entries of the old one.
    renderer.Cache(a.mesh, v2, 3);
    EXPECT_EQ(renderer.meshCache.size(), 3u);
    EXPECT_EQ(renderer.meshCache.count({v1, 0}), 0u);

    // A re-uploaded mesh (new vertex array) drops its cooked geometry.
    qc::Renderer::CachedMesh* entry = renderer.Cache(a.mesh, v2, 3);
    entry->geometry = GeometryOfMiB(1);
    entry->cookFailed = true;
    // The entry remembers the vertex array it was made from. The next Cache call sees 99 where it
    // had 0, drops the geometry and clears the failure mark so the new data can be cooked.
    a.mesh.vaoId = 99;
    entry = renderer.Cache(a.mesh, v2, 3);
    EXPECT_FALSE(entry->geometry);
    EXPECT_FALSE(entry->cookFailed);
    EXPECT_EQ(entry->sourceVertexArray, 99u);

    renderer.ClearCache();
    EXPECT_TRUE(renderer.meshCache.empty());
}

TEST(RendererMeshCache, CookedGeometryReplacesOwnBuffersButNeverThePool) {
    qc::Renderer renderer;  // not editing: source buffers go once cooked
    CpuMesh own = Triangle(1.0f);
    own.mesh.vaoId = 40;
    // Planting geometry in the entry stands for a finished cook. The release happens on the next
    // Cache call, which finds the geometry and frees the mesh's own buffers.
    renderer.Cache(own.mesh, 0, 0)->geometry = GeometryOfMiB(1);
    qc::Renderer::CachedMesh* entry = renderer.Cache(own.mesh, 0, 0);
    EXPECT_EQ(own.mesh.vaoId, 0u);
    // The remembered vertex array goes to zero together with the mesh's own. If it stayed at 40,
    // the next lookup would take the mesh for a re-uploaded one and drop the geometry it now
    // depends on.
    EXPECT_EQ(entry->sourceVertexArray, 0u);
    EXPECT_TRUE(entry->geometry);

    // A pooled mesh shares its vertex array with the whole pool.
    CpuMesh pooled = Triangle(2.0f);
    pooled.mesh.vaoId = 41;
    pooled.mesh.pool = 1;
    renderer.Cache(pooled.mesh, 0, 0)->geometry = GeometryOfMiB(1);
    renderer.Cache(pooled.mesh, 0, 0);
    // Releasing it would take the buffers from every other mesh in the pool, so a pooled mesh
    // keeps its vertex array even when cooked.
    EXPECT_EQ(pooled.mesh.vaoId, 41u);
    EXPECT_EQ(pooled.mesh.pool, 1);
}

TEST(RendererMeshCache, AFailedCookIsNotRetriedUntilTheMeshChanges) {
    qc::Renderer renderer;
    renderer.editing = true;
    // Cooking on the calling thread means the outcome is already in the entry when Cook returns,
    // with nothing left pending.
    renderer.asyncCook = false;
    CpuMesh skinned = Triangle(1.0f);
    // Four bone ids for each of the three vertices.
    unsigned char bones[12] = {};
    skinned.mesh.boneIds = bones;  // the geometry stream does not cook skinned meshes
    qc::Renderer::CachedMesh* entry = renderer.Cache(skinned.mesh, 0, 0);
    const qc::StreamBuild build{};
    renderer.Cook(*entry, skinned.mesh, build, entry->bounds);
    EXPECT_TRUE(entry->cookFailed);
    EXPECT_FALSE(entry->geometry);
    EXPECT_FALSE(entry->pending);
    // A changed vertex count refreshes the entry, which may cook again.
    skinned.mesh.vertexCount = 2;
    entry = renderer.Cache(skinned.mesh, 0, 0);
    EXPECT_FALSE(entry->cookFailed);
}

TEST(RendererMeshCache, TrimKeepsRecentEntriesAndDropsTheOldestOverBudget) {
    qc::Renderer renderer;
    renderer.options.geometryMemory = 128;  // the budget stays at 512 MiB
    // Writes entries straight into the cache with chosen times of last use. TrimCache gets the
    // current time as an argument, so ages are exact and no test has to wait.
    auto add = [&](std::uint64_t identity, double lastUse, std::uint64_t mib) {
        qc::Renderer::CachedMesh& entry = renderer.meshCache[{identity, 0}];
        entry.lastUse = lastUse;
        entry.geometry = GeometryOfMiB(mib);
    };
    add(0, 90.0, 1);              // memory-only and stale: removed at once
    add(1ull << 32, 90.0, 200);   // stale, oldest
    add(2ull << 32, 95.0, 200);   // stale
    add(3ull << 32, 100.0, 200);  // exactly 10 s old: still recent
    add(4ull << 32, 110.0, 100);  // recent
    // At time 110 the ages are 20, 20, 15, 10 and 0 seconds. An entry is stale only when older
    // than 10, so the fourth is protected although the cache is over budget.
    renderer.TrimCache(110.0);
    // 700 MiB > 512: the oldest stale entry goes (500 MiB left), then trimming stops.
    EXPECT_EQ(renderer.meshCache.count({0, 0}), 0u);
    EXPECT_EQ(renderer.meshCache.count({1ull << 32, 0}), 0u);
    EXPECT_EQ(renderer.meshCache.count({2ull << 32, 0}), 1u);
    EXPECT_EQ(renderer.meshCache.count({3ull << 32, 0}), 1u);
    EXPECT_EQ(renderer.meshCache.size(), 3u);

    // 10.001 s after its last use an entry is stale; under budget it stays.
    renderer.TrimCache(110.001);
    EXPECT_EQ(renderer.meshCache.size(), 3u);
}

TEST(RendererMeshCache, OccluderKeepsTheLargestTrianglesOnce) {
    qc::Renderer renderer;
    qc::Renderer::CachedMesh entry;
    CpuMesh two;
    // Two vertices make no triangle. The entry is still marked as built, so an empty result can be
    // told from one not attempted yet.
    two.positions = {0, 0, 0, 1, 0, 0};
    two.Finish();
    renderer.BuildOccluder(entry, two.mesh);
    EXPECT_TRUE(entry.occluderBuilt);
    EXPECT_TRUE(entry.occluderIndices.empty());

    // 1,000 triangles of growing size over a shared corner, one degenerate.
    CpuMesh many;
    // Vertices 0 and 1 both lie on the shared corner, so triangle t uses vertices 2t and 2t + 1.
    // The highest index is 2001, well within an unsigned short.
    many.positions = {0, 0, 0, 0, 0, 0};
    for (int t = 1; t <= 1000; ++t) {
        const float s = static_cast<float>(t);
        many.positions.insert(many.positions.end(), {s, 0, 0, 0, s, 0});
        const auto base = static_cast<unsigned short>(2 * t);
        many.indices.insert(many.indices.end(), {0, base, static_cast<unsigned short>(base + 1)});
    }
    many.indices.insert(many.indices.end(), {0, 0, 1});  // zero area
    many.Finish();
    renderer.BuildOccluder(entry, many.mesh);
    ASSERT_EQ(entry.occluderAreas.size(), 256u);
    EXPECT_EQ(entry.occluderIndices.size(), 768u);
    EXPECT_FLOAT_EQ(entry.occluderAreas.front(), 0.5f * 1000.0f * 1000.0f);
    // The areas are sorted from largest to smallest and cut at 256 triangles, so sizes 1000 down
    // to 745 remain. The degenerate triangle has no area and falls out.
    EXPECT_FLOAT_EQ(entry.occluderAreas.back(), 0.5f * 745.0f * 745.0f);
    // The shared corner is stored once: 1 + 2 per triangle.
    EXPECT_EQ(entry.occluderVertices.size(), 1u + 2u * 256u);
    // Indices 0 and 3 are the first corners of the two largest triangles; both naming vertex 0
    // shows that the corner is really shared.
    EXPECT_EQ(entry.occluderIndices[0], 0u);
    EXPECT_EQ(entry.occluderIndices[3], 0u);
}

TEST(RendererMeshCache, DefaultFolderIsPerUserNeverSharedTemp) {
    const char* keep = std::getenv("LOCALAPPDATA");
    // The text is copied before the variable changes, because setenv and unsetenv may invalidate
    // the pointer getenv returned. Afterwards that pointer is only compared with null.
    const std::string saved = keep != nullptr ? keep : "";
    setenv("LOCALAPPDATA", "/home/alguem/local", 1);
    EXPECT_EQ(qc::Renderer::DefaultGeometryCache(),
              std::filesystem::path("/home/alguem/local/QUORIN/cache/geometria"));
    unsetenv("LOCALAPPDATA");
    const std::filesystem::path fallback = qc::Renderer::DefaultGeometryCache();
    // rfind with position 0 can match only at the start, so this asks whether the path begins with
    // /tmp.
    EXPECT_NE(fallback.string().rfind("/tmp", 0), 0u) << fallback;
    EXPECT_EQ(fallback.filename(), "geometria");
    if (keep != nullptr) setenv("LOCALAPPDATA", saved.c_str(), 1);
}

TEST(RendererFrame, EndFrameFreesSurfacesDetachedOnOtherThreads) {
    // Marks this thread as the one that draws. A surface detached on another thread is not freed
    // there but waits until EndFrame runs here.
    qc::SetSurfaceDrawingThread();
    qc::Renderer renderer;
    TestMaterial m(21, 0, Color{255, 255, 255, 255});
    qc::AttachSurface(m.material, SurfaceWithAlpha(0, false));
    std::thread other([&] { qc::DetachSurface(m.material); });
    // Joining first guarantees that the detach has finished before the pending count is read.
    other.join();
    EXPECT_EQ(qc::DetachedSurfacesPending(), 1);
    renderer.EndFrame();
    EXPECT_EQ(qc::DetachedSurfacesPending(), 0);
}

TEST(RenderSubmissionInterface, ModelDrawOnlyImplementationsStillBuild) {
    // Overrides ModelDraw alone, so the build is part of the test: another pure virtual function
    // in RenderSubmission would stop this type from compiling. Flush and ShowPlayer below run
    // their inherited versions.
    struct Counting final : qc::RenderSubmission {
        int models = 0;
        void ModelDraw(Model&, Matrix, bool) override { ++models; }
    } counting;
    qc::RenderSubmission& submission = counting;
    Model model;
    submission.ModelDraw(model, Translation(0, 0, 0), false);
    submission.Flush();
    EXPECT_EQ(counting.models, 1);
    EXPECT_TRUE(submission.ShowPlayer());
}
