// Release routing without a graphics context: routes, queue, counters and the
// CPU memory freed on dropped routes (the leak checker sees any array left).
#include "core/gpu_assets/device_session.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

using namespace quorin::core;

namespace {

DeviceReleaseCounts Delta(const DeviceReleaseCounts& before, const DeviceReleaseCounts& after) {
    return {after.immediate - before.immediate, after.queued - before.queued,
            after.deferred - before.deferred, after.dropped - before.dropped, after.pending};
}

// Runs f on another thread and waits for it.
template <typename F>
void OnOtherThread(F f) {
    std::thread worker(f);
    worker.join();
}

Mesh MeshWithArrays(bool gpuIds) {
    Mesh mesh;
    mesh.vertexCount = 3;
    mesh.triangleCount = 1;
    mesh.vertices = static_cast<float*>(std::calloc(9, sizeof(float)));
    mesh.normals = static_cast<float*>(std::calloc(9, sizeof(float)));
    mesh.indices = static_cast<unsigned short*>(std::calloc(3, sizeof(unsigned short)));
    if (gpuIds) {
        mesh.vaoId = 77;
        mesh.vboId = static_cast<unsigned*>(std::calloc(kMeshBufferSlots, sizeof(unsigned)));
    }
    return mesh;
}

}  // namespace

TEST(DeviceSession, RoutesFollowSessionAndThread) {
    const Device d = Device::Audio;
    // No session: a recorded id is stale, id 0 runs at once.
    ASSERT_EQ(DeviceSession(d), 0u);
    EXPECT_EQ(RouteRelease(d, 5), 2);
    EXPECT_EQ(RouteRelease(d, 0), 0);
    int ran = 0;
    DeviceReleaseCounts before = DeviceMetrics(d);
    EXPECT_EQ(ReleaseOnDevice(d, 5, [&] { ++ran; }), 2);
    EXPECT_EQ(ReleaseOnDevice(d, 0, [&] { ++ran; }), 0);
    EXPECT_EQ(ran, 1);
    DeviceReleaseCounts delta = Delta(before, DeviceMetrics(d));
    EXPECT_EQ(delta.dropped, 1u);
    EXPECT_EQ(delta.immediate, 1u);

    DeviceScope scope(d);
    const std::uint64_t session = scope.session();
    ASSERT_NE(session, 0u);
    EXPECT_EQ(DeviceSession(d), session);
    EXPECT_TRUE(OnDeviceThread(d));
    EXPECT_EQ(RouteRelease(d, session), 0);
    EXPECT_EQ(RouteRelease(d, session + 1), 2);

    // From another thread: queued (also with id 0), not run, and running the
    // queue there does nothing.
    before = DeviceMetrics(d);
    int order[3] = {0, 0, 0};
    int next = 0;
    OnOtherThread([&] {
        EXPECT_FALSE(OnDeviceThread(d));
        EXPECT_EQ(RouteRelease(d, 0), 1);
        EXPECT_EQ(ReleaseOnDevice(d, 0, [&] { order[0] = ++next; }), 1);
        EXPECT_EQ(ReleaseOnDevice(d, session, [&] { order[1] = ++next; }), 1);
        EXPECT_EQ(ReleaseOnDevice(d, session, ReleaseFunction()), 1);
        EXPECT_EQ(ReleaseOnDevice(d, session + 1000, [&] { order[2] = ++next; }), 2);
        EXPECT_EQ(RunDeferredReleases(d), 0u);
    });
    EXPECT_EQ(next, 0);
    delta = Delta(before, DeviceMetrics(d));
    EXPECT_EQ(delta.queued, 3u);
    EXPECT_EQ(delta.dropped, 1u);
    EXPECT_EQ(delta.pending, 3u);

    // The owner runs them in order; the empty one counts but does not run.
    EXPECT_EQ(RunDeferredReleases(d), 3u);
    EXPECT_EQ(order[0], 1);
    EXPECT_EQ(order[1], 2);
    EXPECT_EQ(order[2], 0);
    delta = Delta(before, DeviceMetrics(d));
    EXPECT_EQ(delta.deferred, 3u);
    EXPECT_EQ(delta.pending, 0u);

    scope.Close();
    EXPECT_EQ(scope.session(), 0u);
    EXPECT_EQ(DeviceSession(d), 0u);
    scope.Close();  // a second close does nothing
}

TEST(DeviceSession, NewerScopeDropsQueueAndOutlivesOlderClose) {
    const Device d = Device::Audio;
    DeviceScope first(d);
    const std::uint64_t firstSession = first.session();
    int ran = 0;
    OnOtherThread([&] {
        ReleaseOnDevice(d, 0, [&] { ++ran; });
        ReleaseOnDevice(d, 0, [&] { ++ran; });
    });
    const DeviceReleaseCounts before = DeviceMetrics(d);
    {
        DeviceScope second(d);
        EXPECT_GT(second.session(), firstSession);
        const DeviceReleaseCounts delta = Delta(before, DeviceMetrics(d));
        EXPECT_EQ(delta.dropped, 2u);
        EXPECT_EQ(delta.pending, 0u);
        first.Close();
        EXPECT_EQ(DeviceSession(d), second.session());
        // The older session's id is stale now.
        EXPECT_EQ(RouteRelease(d, firstSession), 2);
    }
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(DeviceSession(d), 0u);
}

TEST(DeviceSession, ClosingRunsOwnQueueAndDropsNothingElse) {
    const Device d = Device::Audio;
    int ran = 0;
    {
        DeviceScope scope(d);
        OnOtherThread([&] { ReleaseOnDevice(d, 0, [&] { ++ran; }); });
    }
    EXPECT_EQ(ran, 1);
}

TEST(DeviceSession, MeshReleasesFreeCpuArraysOnEveryRoute) {
    // Without GPU objects: freed at once.
    Mesh plain = MeshWithArrays(false);
    ReleaseMesh(plain, 0);
    EXPECT_EQ(plain.vertices, nullptr);
    EXPECT_EQ(plain.vertexCount, 0);

    // With GPU objects but no session, no recorded session and no window: the
    // GPU objects are abandoned, the arrays freed.
    Mesh orphan = MeshWithArrays(true);
    ReleaseMesh(orphan, 0);
    EXPECT_EQ(orphan.vaoId, 0u);

    DeviceScope scope(Device::Graphics);
    // A stale session: dropped, arrays freed on the calling thread.
    const DeviceReleaseCounts before = DeviceMetrics(Device::Graphics);
    Mesh stale = MeshWithArrays(true);
    ReleaseMesh(stale, scope.session() + 1);
    EXPECT_EQ(stale.vboId, nullptr);
    EXPECT_EQ(Delta(before, DeviceMetrics(Device::Graphics)).dropped, 1u);

    // Queued from a worker, then discarded by a newer session: never run, the
    // arrays are still freed.
    OnOtherThread([&] {
        Mesh queued = MeshWithArrays(true);
        ReleaseMesh(queued, 0);
        EXPECT_EQ(queued.vertices, nullptr);
    });
    EXPECT_EQ(DeviceMetrics(Device::Graphics).pending, 1u);
    DeviceScope newer(Device::Graphics);
    EXPECT_EQ(DeviceMetrics(Device::Graphics).pending, 0u);

    // Releasing an already released value does nothing.
    ReleaseMesh(plain, newer.session());
    EXPECT_EQ(Delta(before, DeviceMetrics(Device::Graphics)).dropped, 2u);
}

TEST(DeviceSession, ValueReleasesClearCallerAndSkipDefaults) {
    DeviceScope scope(Device::Graphics);
    const std::uint64_t stale = scope.session() + 1;
    const DeviceReleaseCounts before = DeviceMetrics(Device::Graphics);

    Texture texture{42, 8, 8, 1, 7};
    ReleaseTexture(texture, stale);
    EXPECT_EQ(texture.id, 0u);
    EXPECT_EQ(texture.width, 0);
    ReleaseTexture(texture, stale);  // all zero: nothing routed

    Shader shader{9, static_cast<int*>(std::calloc(kShaderLocations, sizeof(int)))};
    ReleaseShader(shader, stale);  // the location array is freed before routing
    EXPECT_EQ(shader.locs, nullptr);

    RenderTexture target{5, Texture{6, 4, 4, 1, 7}, Texture{7, 4, 4, 1, 19}};
    ReleaseRenderTexture(target, stale);
    EXPECT_EQ(target.id, 0u);
    EXPECT_EQ(target.depth.id, 0u);
    RenderTexture fb{5, Texture{6, 4, 4, 1, 7}, Texture{}};
    ReleaseFramebuffer(fb, stale);
    EXPECT_EQ(fb.texture.id, 0u);

    // Each of the four owned objects was routed once and dropped.
    EXPECT_EQ(Delta(before, DeviceMetrics(Device::Graphics)).dropped, 4u);

    // Materials release the textures of their maps; models free their maps
    // but leave the textures to their creators.
    Material material;
    material.maps = static_cast<MaterialMap*>(std::calloc(kMaterialMaps, sizeof(MaterialMap)));
    material.maps[0].texture = Texture{50, 1, 1, 1, 7};
    material.maps[4].texture = Texture{51, 1, 1, 1, 7};
    material.maps[kMaterialMaps - 1].texture = Texture{52, 1, 1, 1, 7};  // the last map too
    ReleaseMaterial(material, stale);
    EXPECT_EQ(material.maps, nullptr);
    EXPECT_EQ(Delta(before, DeviceMetrics(Device::Graphics)).dropped, 7u);

    Model model;
    model.meshCount = 2;
    model.meshes = static_cast<Mesh*>(std::calloc(2, sizeof(Mesh)));
    model.meshes[0] = MeshWithArrays(true);
    model.meshes[1] = MeshWithArrays(false);
    model.materialCount = 1;
    model.materials = static_cast<Material*>(std::calloc(1, sizeof(Material)));
    model.materials[0].maps =
        static_cast<MaterialMap*>(std::calloc(kMaterialMaps, sizeof(MaterialMap)));
    model.materials[0].maps[0].texture = Texture{60, 1, 1, 1, 7};
    model.meshMaterial = static_cast<int*>(std::calloc(2, sizeof(int)));
    ReleaseModel(model, stale);
    EXPECT_EQ(model.meshes, nullptr);
    EXPECT_EQ(model.meshCount, 0);
    // One mesh with GPU objects routed; the texture in the map was not.
    EXPECT_EQ(Delta(before, DeviceMetrics(Device::Graphics)).dropped, 8u);
}

TEST(DeviceSession, InitStepFailsOnceWhenDue) {
    struct Case {
        int inject;
        int failingCall;  // 1-based, 0 = none
    };
    const Case cases[] = {{0, 1}, {2, 3}, {-1, 0}};
    for (const Case& c : cases) {
        InjectInitFailure(c.inject);
        for (int call = 1; call <= 5; ++call) {
            EXPECT_EQ(InitStep(), call != c.failingCall) << c.inject << " call " << call;
        }
    }
    InjectInitFailure(-1);
}
