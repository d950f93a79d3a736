// Levels of detail uploaded on a real window and context (hidden; Mesa's
// software renderer under Xvfb in CI).
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "core/gpu_assets/device_session.h"
#include "core/gpu_assets/mesh_lod.h"
#include "core/platform/window.h"
#include "core/rhi/app_window.h"

namespace quorin::core {
namespace {

// LeakSanitizer looks for a function of this name and reads one suppression per line; these
// patterns cover leaks inside D-Bus and the software driver.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:swrast_dri.so\n";
}

// An indexed flat grid of cells x cells quads.
struct GridMesh {
    std::vector<float> positions;
    std::vector<unsigned short> indices;
    Mesh mesh;
    // Indices have 16 bits, so cells may be at most 255: 256 x 256 points just fill the range.
    explicit GridMesh(int cells) {
        for (int j = 0; j <= cells; ++j)
            for (int i = 0; i <= cells; ++i)
                positions.insert(positions.end(), {float(i), 0.0f, float(j)});
        for (int j = 0; j < cells; ++j) {
            for (int i = 0; i < cells; ++i) {
                // v and w are the same column in this row and the next. With 20 cells, i = 1 and j
                // = 2 give v = 43 and w = 64, hence triangles 43, 64, 65 and 43, 65, 44.
                const auto v = static_cast<unsigned short>(j * (cells + 1) + i);
                const auto w = static_cast<unsigned short>(v + cells + 1);
                indices.insert(indices.end(), {v, w, static_cast<unsigned short>(w + 1), v,
                                               static_cast<unsigned short>(w + 1),
                                               static_cast<unsigned short>(v + 1)});
            }
        }
        mesh.vertexCount = (cells + 1) * (cells + 1);
        mesh.triangleCount = cells * cells * 2;
        // Taken after the last insert, since growing a vector moves its storage. A copied GridMesh
        // would still point into the first one's vectors.
        mesh.vertices = positions.data();
        mesh.indices = indices.data();
    }
};

class MeshLodGpu : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || display[0] == '\0') GTEST_SKIP() << "no display";
        platform::RequestWindowFlags(platform::window_flag::Hidden);
        ASSERT_TRUE(platform::OpenAppWindow(32, 32, "niveis"));
    }
    void TearDown() override {
        // Runs even when SetUp skipped or failed, and then there may be no window to close.
        if (platform::WindowReady()) platform::CloseAppWindow();
    }
};

// The grid has 2,400 corners, and the limits are half and a fifth of that. A non-zero session goes
// with a level that was built.
TEST_F(MeshLodGpu, BuildsTwoLevelsAndDropsThemForSkinnedMeshes) {
    DeviceScope scope(Device::Graphics);
    GridMesh grid(20);  // 800 triangles
    MeshLod lod;
    lod.Build(grid.mesh, true);
    ASSERT_GT(lod.levels[0].mesh.vertexCount, 0);
    EXPECT_LE(lod.levels[0].mesh.vertexCount, 1200);
    ASSERT_GT(lod.levels[1].mesh.vertexCount, 0);
    EXPECT_LE(lod.levels[1].mesh.vertexCount, 480);
    EXPECT_NE(lod.levels[0].session, 0u);
    EXPECT_GE(lod.errors[0], 0.0f);

    // A skinned mesh: the old levels go and none are built.
    std::vector<unsigned char> bones(std::size_t(grid.mesh.vertexCount) * 4, 0);
    grid.mesh.boneIds = bones.data();
    lod.Build(grid.mesh, true);
    EXPECT_EQ(lod.levels[0].mesh.vertexCount, 0);
    EXPECT_EQ(lod.levels[1].mesh.vertexCount, 0);
    EXPECT_EQ(lod.levels[0].session, 0u);
    EXPECT_EQ(lod.errors[0], 0.0f);
    // bones is destroyed before grid, so the mesh must not keep the pointer.
    grid.mesh.boneIds = nullptr;
}

}  // namespace
}  // namespace quorin::core
