// Frame state, cameras and matrices without a GPU: no context is current, so
// the backend calls these paths make fall on an absent context.
#include "core/rhi/frame_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "core/rhi/api.h"
#include "core/rhi/geometry_pool.h"

using namespace quorin::core::rhi;

namespace {

void ExpectNear(const Matrix& a, const Matrix& b, float tolerance = 1e-5f) {
    // Walks the matrix as 16 consecutive floats from m0, so the element number in a failure is a
    // position in memory.
    const float* x = &a.m0;
    const float* y = &b.m0;
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(x[i], y[i], tolerance) << "element " << i;
}

Matrix Translation(float x, float y, float z) {
    Matrix m = ops::Identity();
    // The offsets sit in the last column: with this numbering x' = m0 * x + m1 * y + m2 * z + m3.
    m.m3 = x;
    m.m7 = y;
    m.m11 = z;
    return m;
}

Camera3D PerspectiveCamera() {
    Camera3D camera;
    // From here to the target is (-3, -3, -10), the direction the ray test below expects once
    // normalised.
    camera.position = {3.0f, 4.0f, 10.0f};
    camera.target = {0.0f, 1.0f, 0.0f};
    camera.up = {0.0f, 1.0f, 0.0f};
    camera.fovy = 60.0f;
    camera.projection = 0;
    return camera;
}

}  // namespace

TEST(MatrixOps, MultiplyAppliesFirstThenSecond) {
    Matrix scale = ops::Identity();
    scale.m0 = 2.0f;
    const Matrix t = Translation(1.0f, 0.0f, 0.0f);
    // Scale then translate: x' = 2x + 1.
    const Matrix st = ops::Multiply(scale, t);
    EXPECT_FLOAT_EQ(st.m0, 2.0f);
    EXPECT_FLOAT_EQ(st.m3, 1.0f);
    // Translate then scale: x' = 2(x + 1).
    const Matrix ts = ops::Multiply(t, scale);
    EXPECT_FLOAT_EQ(ts.m3, 2.0f);
}

TEST(MatrixOps, InvertAndUnprojectRoundTrip) {
    Matrix m = ops::Multiply(Translation(1, 2, 3), ops::Identity());
    // The scale and the shear make the matrix more than a rotation and offset, so an inverse that
    // merely transposes would fail.
    m.m0 = 2.0f;
    m.m6 = 0.5f;
    ExpectNear(ops::Multiply(m, ops::Invert(m)), ops::Identity());
    // The view moves x by +1, so undoing it takes 0.25 to -0.75 and leaves y alone.
    const Vector3 p = ops::Unproject({0.25f, -0.5f, 0.0f}, ops::Identity(), Translation(1, 0, 0));
    EXPECT_NEAR(p.x, -0.75f, 1e-6);
    EXPECT_NEAR(p.y, -0.5f, 1e-6);
}

TEST(FrameState, WindowProjectionAndResize) {
    // The draw state is shared by the whole process, and a resize rebuilds the window's matrices
    // only while no target is active.
    detail::drawState.targetActive = false;
    detail::WindowResized(200, 100);
    const Matrix p = ProjectionMatrix();
    // Pixels map to clip space with y down: 2 / 200 = 0.01 across and -2 / 100 = -0.02 down, so
    // pixel (0, 0) lands at (-1, 1), the top left. Depth is -2z - 1, which takes z from 0 to -1
    // onto -1 to 1.
    EXPECT_FLOAT_EQ(p.m0, 0.01f);
    EXPECT_FLOAT_EQ(p.m5, -0.02f);
    EXPECT_FLOAT_EQ(p.m3, -1.0f);
    EXPECT_FLOAT_EQ(p.m7, 1.0f);
    EXPECT_FLOAT_EQ(p.m10, -2.0f);
    EXPECT_FLOAT_EQ(p.m11, -1.0f);
    // Without a size source the stored window height answers.
    SetSurfaceSizeSource(nullptr);
    EXPECT_EQ(CurrentTargetHeight(), 100);
    SetSurfaceSizeSource([](int& w, int& h) {
        w = 640;
        h = 360;
    });
    EXPECT_EQ(CurrentTargetHeight(), 360);
    EXPECT_EQ(detail::drawState.windowHeight, 100);  // refreshed, not stored
    int w = 0, h = 0;
    detail::CurrentSize(w, h);
    EXPECT_EQ(h, 360);
    EXPECT_EQ(detail::drawState.windowHeight, 360);  // stored again
    // The source is global too, so it is removed before the next checks and tests.
    SetSurfaceSizeSource(nullptr);
    // A resize while a target is active keeps the target's matrices.
    detail::drawState.targetActive = true;
    SetProjectionMatrix(ops::Identity());
    detail::WindowResized(50, 50);
    ExpectNear(ProjectionMatrix(), ops::Identity());
    // Puts the shared state back, or later tests would still see an active target.
    detail::drawState.targetActive = false;
}

TEST(FrameState, WorldToScreenAndRayThroughTheCentre) {
    const Camera3D camera = PerspectiveCamera();
    // The point the camera looks at must land in the middle of the 800 x 600 view.
    const Vector2 centre = WorldToScreen(camera.target, camera, 800, 600);
    EXPECT_NEAR(centre.x, 400.0f, 1e-3);
    EXPECT_NEAR(centre.y, 300.0f, 1e-3);
    const Ray ray = ScreenToWorldRay({400.0f, 300.0f}, camera, 800, 600);
    EXPECT_FLOAT_EQ(ray.position.x, 3.0f);
    EXPECT_FLOAT_EQ(ray.position.z, 10.0f);
    // The length is sqrt(118), about 10.86, so the expected direction is roughly (-0.276, -0.276,
    // -0.921).
    const float len = std::sqrt(3.0f * 3.0f + 3.0f * 3.0f + 10.0f * 10.0f);
    EXPECT_NEAR(ray.direction.x, -3.0f / len, 1e-4);
    EXPECT_NEAR(ray.direction.y, -3.0f / len, 1e-4);
    EXPECT_NEAR(ray.direction.z, -10.0f / len, 1e-4);
    // A point to the right of the target lands right of the centre.
    const Vector2 right = WorldToScreen({1.0f, 1.0f, 0.3f}, camera, 800, 600);
    EXPECT_GT(right.x, 400.0f);

    Camera3D ortho = camera;
    ortho.projection = 1;
    ortho.fovy = 20.0f;
    // At the centre of the view an orthographic ray runs along the same direction as the
    // perspective one.
    const Ray parallel = ScreenToWorldRay({400.0f, 300.0f}, ortho, 800, 600);
    EXPECT_NEAR(parallel.direction.z, -10.0f / len, 1e-4);
    // Projection 2 is neither kind, and the ray does not start at the camera, whose x is 3.
    Camera3D other = camera;
    other.projection = 2;
    const Ray none = ScreenToWorldRay({400.0f, 300.0f}, other, 800, 600);
    EXPECT_FLOAT_EQ(none.position.x, 0.0f);
}

TEST(FrameState, CubeMeshData) {
    // The sizes are full extents, so the corners lie at half of them: 1, 2 and 3. Each of the six
    // faces has four vertices of its own, 24 in all, so that normals need not be shared between
    // faces.
    Mesh mesh = detail::CubeMeshData(2.0f, 4.0f, 6.0f);
    EXPECT_EQ(mesh.vertexCount, 24);
    EXPECT_EQ(mesh.triangleCount, 12);
    for (int i = 0; i < 24; ++i) {
        EXPECT_EQ(std::fabs(mesh.vertices[3 * i]), 1.0f);
        EXPECT_EQ(std::fabs(mesh.vertices[3 * i + 1]), 2.0f);
        EXPECT_EQ(std::fabs(mesh.vertices[3 * i + 2]), 3.0f);
    }
    const unsigned short first[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(mesh.indices[i], first[i]);
    // The last face starts at vertex 20 and repeats the pattern 0, 1, 2, 0, 2, 3, which ends at 20
    // + 3.
    EXPECT_EQ(mesh.indices[35], 23);
    EXPECT_EQ(mesh.normals[3 * 4 + 2], -1.0f);  // first vertex of -Z
    EXPECT_EQ(mesh.texcoords[2 * 4], 1.0f);
    EXPECT_EQ(mesh.colors, nullptr);
    // The data stays on the CPU with nothing uploaded, so the caller frees the four arrays itself.
    EXPECT_EQ(mesh.vaoId, 0u);
    std::free(mesh.vertices);
    std::free(mesh.texcoords);
    std::free(mesh.normals);
    std::free(mesh.indices);
}

TEST(Selection, OptionTextsAndNames) {
    EXPECT_TRUE(SelectGraphicsApi("dx12"));
    EXPECT_EQ(SelectedGraphicsApi(), GraphicsApi::DirectX12);
    // Matching is exact, including case. A refused text, empty or null included, leaves the
    // earlier choice in place, as the check after these shows.
    EXPECT_FALSE(SelectGraphicsApi("DX12"));
    EXPECT_FALSE(SelectGraphicsApi(""));
    EXPECT_FALSE(SelectGraphicsApi(static_cast<const char*>(nullptr)));
    EXPECT_EQ(SelectedGraphicsApi(), GraphicsApi::DirectX12);
    EXPECT_TRUE(SelectGraphicsApi("gl"));
    EXPECT_EQ(SelectedGraphicsApi(), GraphicsApi::OpenGL);
    EXPECT_STREQ(GraphicsApiName(GraphicsApi::DirectX12), "DirectX 12");
    EXPECT_STREQ(GraphicsApiName(GraphicsApi::OpenGL), "OpenGL");
    // A value outside the enumeration is named as OpenGL.
    EXPECT_STREQ(GraphicsApiName(static_cast<GraphicsApi>(7)), "OpenGL");
    EXPECT_FALSE(OpenDirect3D12(nullptr, 640, 480, 1, true));
    // The active interface is kept apart from the selected one, which is still OpenGL here. It is
    // set back below because it outlives the test.
    SetActiveGraphicsApi(GraphicsApi::DirectX12);
    EXPECT_EQ(ActiveGraphicsApi(), GraphicsApi::DirectX12);
    SetActiveGraphicsApi(GraphicsApi::OpenGL);
    EXPECT_EQ(ActiveGraphicsApi(), GraphicsApi::OpenGL);
}

TEST(MeshPoolRanges, BestFitTakesFrontAndGiveMerges) {
    detail::Ranges ranges;
    // All 100 units start as one free range. Takes cut from its front, so 10, 20 and 30 units
    // start at 0, 10 and 30 and leave 60 to 99 free.
    ranges.Reset(100);
    int a = -1, b = -1, c = -1;
    ASSERT_TRUE(ranges.Take(10, a));
    ASSERT_TRUE(ranges.Take(20, b));
    ASSERT_TRUE(ranges.Take(30, c));
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 10);
    EXPECT_EQ(c, 30);
    ranges.Give(0, 10);
    // The smallest adequate range wins over the larger tail.
    int d = -1;
    ASSERT_TRUE(ranges.Take(5, d));
    EXPECT_EQ(d, 0);
    // The returned 5 units join the free 5 to 9, and the next call joins 30 to 59 to the tail. Two
    // ranges remain, 0 to 9 and 30 to 99, with only the middle taken.
    ranges.Give(0, 5);
    ranges.Give(30, 30);
    // Freeing the middle joins both neighbours into one range.
    ranges.Give(10, 20);
    ASSERT_EQ(ranges.ByStart().size(), 1u);
    EXPECT_EQ(ranges.ByStart().begin()->first, 0);
    EXPECT_EQ(ranges.ByStart().begin()->second, 100);
    int e = -1;
    // One unit more than the whole, so even a fully merged range must refuse it.
    EXPECT_FALSE(ranges.Take(101, e));
}

TEST(MeshPool, IneligibleMeshesAreRefusedUnchanged) {
    float v[3] = {0, 0, 0};
    unsigned char col[4] = {0, 0, 0, 0};
    unsigned short idx[3] = {0, 0, 0};
    Mesh mesh;
    mesh.vertexCount = 1;
    mesh.triangleCount = 1;
    // One tiny array serves as several attributes, which works because a refused mesh must not
    // have its vertices read.
    mesh.vertices = mesh.texcoords = mesh.normals = v;
    mesh.colors = col;
    mesh.indices = idx;
    EXPECT_FALSE(CreatePooledMesh(mesh));  // no second texture coordinates
    mesh.texcoords2 = v;
    // With the second texture coordinates now present, the bone weights are the only reason left
    // to refuse.
    mesh.boneWeights = v;
    EXPECT_FALSE(CreatePooledMesh(mesh));
    mesh.boneWeights = nullptr;
    // One vertex more than a pool holds. The count has to be checked before any copying, since the
    // arrays hold a single vertex.
    mesh.vertexCount = detail::kPoolVertices + 1;
    EXPECT_FALSE(CreatePooledMesh(mesh));
    EXPECT_EQ(mesh.pool, 0);
    EXPECT_EQ(mesh.vaoId, 0u);
}
