// The GPU occlusion culler with Mesa's real occlusion queries: a wall drawn
// into the depth of a small target hides boxes behind it after two results in
// a row, boxes in front or around the camera stay visible, and the per-frame
// limit, re-test order and expiry hold. The tests wait for query results
// between frames; the culler itself never does.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/render/occlusion.h"
#include "core/rhi/api.h"
#include "core/rhi/frame_state.h"
#include "core/rhi/immediate.h"
#include "tests/core/render/gl_support.h"

namespace {

const auto* const environment = ::testing::AddGlobalTestEnvironment(new render_test::GlEnvironment);

using quorin::core::OcclusionCuller;
namespace rhi = quorin::core::rhi;

const Camera3D kCamera{{0, 0, 0}, {0, 0, -1}, {0, 1, 0}, 60.0f, CAMERA_PERSPECTIVE};
const BoundingBox kBehind{{-1, -1, -21}, {1, 1, -19}};
const BoundingBox kInFront{{-1, -1, -3}, {1, 1, -2}};
const BoundingBox kAroundCamera{{-0.2f, -0.2f, -0.2f}, {0.3f, 0.3f, 0.3f}};

class OcclusionCullerTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_CONTEXT();
        if (!rhi::OcclusionQueriesSupported()) GTEST_SKIP() << "no occlusion queries";
        culler.Init();
        ASSERT_TRUE(culler.On());
    }
    void TearDown() override {
        if (render_test::context != nullptr) culler.Release();
    }

    // One frame into a fresh target: a wall 5 in front of the camera fills the
    // depth, then the candidates' queries are drawn.
    void Frame(const std::vector<std::pair<std::uint64_t, BoundingBox>>& candidates) {
        culler.Collect();
        for (const auto& [key, box] : candidates) culler.Candidate(key, box);
        render_test::Canvas canvas(32, 32);
        rhi::BeginCamera(kCamera);
        rhi::SetDepthTest(true);
        rhi::Immediate& b = rhi::Shapes();
        b.Begin(rhi::Immediate::kQuads);
        b.Vertex(-50, -50, -5);
        b.Vertex(50, -50, -5);
        b.Vertex(50, 50, -5);
        b.Vertex(-50, 50, -5);
        rhi::FlushBatch();
        const Matrix viewProjection =
            rhi::ops::Multiply(rhi::ViewMatrix(), rhi::ProjectionMatrix());
        culler.Issue(viewProjection, kCamera.position);
        rhi::EndCamera();
        canvas.Read();
        WaitForResults();
    }

    void WaitForResults() {
        for (int spin = 0; spin < 2000; ++spin) {
            bool pending = false;
            for (std::uint64_t key = 0; key < 2000 && !pending; ++key) {
                const OcclusionCuller::Group* g = culler.Find(key);
                pending = g != nullptr && g->inFlight && !rhi::QueryReady(g->query);
            }
            if (!pending) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    OcclusionCuller culler;
};

TEST_F(OcclusionCullerTest, HiddenOnlyAfterTwoEmptyResultsInARow) {
    const std::vector<std::pair<std::uint64_t, BoundingBox>> scene = {
        {1, kBehind}, {2, kInFront}, {3, kAroundCamera}};
    Frame(scene);
    EXPECT_EQ(culler.queriesIssued, 2u);  // none for the box around the camera
    EXPECT_FALSE(culler.Hidden(1));
    Frame(scene);  // first empty result read
    EXPECT_FALSE(culler.Hidden(1));
    EXPECT_EQ(culler.Find(1)->hiddenStreak, 1);
    Frame(scene);  // second in a row
    EXPECT_TRUE(culler.Hidden(1));
    EXPECT_FALSE(culler.Hidden(2));
    EXPECT_FALSE(culler.Hidden(3));
    EXPECT_EQ(culler.Find(3)->query, 0u);
    EXPECT_FALSE(culler.Hidden(99));  // never named

    // Away for one whole frame: visible at once when it returns.
    Frame({{2, kInFront}});
    Frame({{2, kInFront}});
    EXPECT_FALSE(culler.Hidden(1));
}

TEST_F(OcclusionCullerTest, AtMostTheLimitPerFrameAndTheLongestWaitingNext) {
    std::vector<std::pair<std::uint64_t, BoundingBox>> many;
    for (std::uint64_t k = 0; k < 1500; ++k) {
        const float x = static_cast<float>(k % 50) - 25.0f;
        const float y = static_cast<float>(k / 50) * 0.1f - 1.5f;
        many.push_back({k, {{x, y, -30}, {x + 0.5f, y + 0.05f, -29}}});
    }
    Frame(many);
    EXPECT_EQ(culler.queriesIssued, 1024u);
    Frame(many);
    EXPECT_EQ(culler.queriesIssued, 1024u);
    // The 476 left out first had never been issued, so they went first now.
    int leftOutNowIssued = 0;
    for (std::uint64_t k = 0; k < 1500; ++k) {
        const OcclusionCuller::Group* g = culler.Find(k);
        ASSERT_NE(g, nullptr);
        if (g->issued == 2) ++leftOutNowIssued;
    }
    EXPECT_EQ(leftOutNowIssued, 1024);
    for (std::uint64_t k = 1024; k < 1500; ++k) EXPECT_EQ(culler.Find(k)->issued, 2u) << k;
}

TEST_F(OcclusionCullerTest, HiddenGroupsAreRetestedBeforeOlderQueries) {
    // 100 groups behind the wall become hidden with queries of frame 3 ...
    std::vector<std::pair<std::uint64_t, BoundingBox>> behind;
    for (std::uint64_t k = 1500; k < 1600; ++k) behind.push_back({k, kBehind});
    Frame(behind);
    Frame(behind);
    Frame(behind);
    for (const auto& [key, box] : behind) ASSERT_TRUE(culler.Hidden(key)) << key;
    // ... then come with 1500 never-queried visible groups named first: the
    // hidden ones still go first, though their last query is the newest.
    std::vector<std::pair<std::uint64_t, BoundingBox>> all;
    for (std::uint64_t k = 0; k < 1500; ++k) all.push_back({k, kInFront});
    all.insert(all.end(), behind.begin(), behind.end());
    Frame(all);
    EXPECT_EQ(culler.queriesIssued, 1024u);
    for (const auto& [key, box] : behind) EXPECT_EQ(culler.Find(key)->issued, 4u) << key;
}

TEST_F(OcclusionCullerTest, GroupsUnseenFor241FramesAreForgotten) {
    Frame({{7, kBehind}});
    for (int f = 0; f < 240; ++f) culler.Collect();
    EXPECT_NE(culler.Find(7), nullptr);
    culler.Collect();
    EXPECT_EQ(culler.Find(7), nullptr);
}

TEST(OcclusionCullerOff, WithoutInitNothingIsHiddenOrKept) {
    OcclusionCuller culler;
    culler.Collect();
    culler.Candidate(5, kBehind);
    EXPECT_FALSE(culler.Hidden(5));
    EXPECT_EQ(culler.GroupCount(), 0u);
    EXPECT_STREQ(OcclusionCuller::kVertexSource,
                 "#version 330\nin vec3 vertexPosition;\nuniform mat4 mvp;\nvoid main() "
                 "{gl_Position=MUL(mvp,vec4(vertexPosition,1.0));}\n");
}

}  // namespace
