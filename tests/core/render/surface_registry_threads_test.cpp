// The surface registry across threads: a record the drawing thread reads
// without the lock survives a detach from another thread until the drawing
// thread collects it after its frame, while the entry itself is free at once.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/render/surface_registry.h"

namespace {

using namespace quorin::core;

SurfaceDraw Record(float red) {
    SurfaceDraw draw;
    draw.material.baseColor[0] = red;
    draw.material.roughness = 0.25f;
    return draw;
}

TEST(SurfaceRegistryThreads, DetachOnTheDrawingThreadFreesAtOnce) {
    CollectDetachedSurfaces();
    Material material;
    AttachSurface(material, Record(0.5f));
    ASSERT_NE(SurfaceOf(material), nullptr);
    DetachSurface(material);
    EXPECT_EQ(DetachedSurfacesPending(), 0);
    EXPECT_EQ(material.params[0], 0.0f);
    EXPECT_EQ(material.params[1], 0.0f);
}

TEST(SurfaceRegistryThreads, DetachElsewhereKeepsTheRecordUntilTheFrameEnds) {
    CollectDetachedSurfaces();
    Material material;
    AttachSurface(material, Record(0.75f));
    const float index = material.params[1];
    const SurfaceDraw* inUse = SurfaceOf(material);
    ASSERT_NE(inUse, nullptr);

    Material detached = material;
    std::thread([&detached] { DetachSurface(detached); }).join();
    // The entry is free for reuse at once ...
    EXPECT_EQ(SurfaceOf(material), nullptr);
    Material next;
    AttachSurface(next, Record(0.1f));
    EXPECT_EQ(next.params[1], index);
    // ... while the record being drawn is still whole.
    EXPECT_EQ(DetachedSurfacesPending(), 1);
    EXPECT_EQ(inUse->material.baseColor[0], 0.75f);
    EXPECT_EQ(inUse->material.roughness, 0.25f);

    // Only the drawing thread frees it.
    std::thread([] { CollectDetachedSurfaces(); }).join();
    EXPECT_EQ(DetachedSurfacesPending(), 1);
    CollectDetachedSurfaces();
    EXPECT_EQ(DetachedSurfacesPending(), 0);
    DetachSurface(next);
}

TEST(SurfaceRegistryThreads, DrawingWhileAnotherThreadDetachesReadsWholeRecords) {
    CollectDetachedSurfaces();
    constexpr int kMaterials = 8;
    std::vector<Material> materials(kMaterials);
    for (int i = 0; i < kMaterials; ++i)
        AttachSurface(materials[i], Record(static_cast<float>(i + 1)));
    // The worker detaches and attaches again on copies; the drawing thread
    // keeps reading through its own marks, as a renderer does mid-frame.
    std::vector<Material> marks = materials;
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        for (int round = 0; round < 200 && !stop.load(); ++round) {
            for (int i = 0; i < kMaterials; ++i) {
                Material copy = marks[i];
                DetachSurface(copy);
                AttachSurface(copy, Record(static_cast<float>(i + 1)));
            }
        }
    });
    int seen = 0;
    for (int frame = 0; frame < 200; ++frame) {
        for (int i = 0; i < kMaterials; ++i) {
            const SurfaceDraw* draw = SurfaceOf(materials[i]);
            if (draw == nullptr) continue;
            // Whatever record sits at the index now, it is whole and alive.
            EXPECT_GT(draw->material.baseColor[0], 0.0f);
            EXPECT_EQ(draw->material.roughness, 0.25f);
            ++seen;
        }
        CollectDetachedSurfaces();
    }
    stop = true;
    worker.join();
    CollectDetachedSurfaces();
    EXPECT_EQ(DetachedSurfacesPending(), 0);
    EXPECT_GT(seen, 0);
    // Free what the worker's last round attached.
    for (int i = 0; i < kMaterials; ++i) {
        Material copy = marks[i];
        DetachSurface(copy);
    }
}

}  // namespace
