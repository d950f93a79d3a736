// The scene walk's per-object tint and the occlusion culler's cluster keys,
// checked against values worked out independently of the renderer.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/render/asset_look.h"
#include "core/render/renderer.h"
#include "core/scene/scene.h"

namespace qc = quorin::core;

namespace {

// Fills a bare scene object with a name, an id, a tint and a colour variation, the inputs the tint
// tests vary. Each tint test passes such an object and an optional look to the static ObjectTint
// and compares the vector that comes back, while the last test calls the static CandidateKey on
// plain integers. No Renderer is built, so the tests share no state and can run in any order.
qc::SceneObject Object(const std::string& name, int id, std::array<float, 3> tint, float cv) {
    qc::SceneObject object;
    object.name = name;
    object.id = id;
    object.tint = tint;
    object.color_variation = cv;
    return object;
}

TEST(RendererSceneTint, WithoutVariationTheObjectTintIsKeptExactly) {
    const qc::AssetLook none{0.0f, 0.0f};
    const qc::AssetLook varied{0.3f, 0.2f};
    struct Case {
        const char* what;
        float cv;
        const qc::AssetLook* look;
    };
    // A variation of -1 leaves the choice to the look, so a null look or one with zeros must mean
    // no variation. A 0 on the object wins over the look, even one with 0.3 and 0.2.
    const Case cases[] = {
        {"asset's variation asked, no look", -1.0f, nullptr},
        {"variation 0 with a varied look", 0.0f, &varied},
        {"variation 0 without look", 0.0f, nullptr},
        {"asset's variation asked, look without variation", -1.0f, &none},
    };
    for (const Case& c : cases) {
        const qc::SceneObject object = Object("Casa", 9, {0.7f, 0.8f, 0.9f}, c.cv);
        const Vector3 t = qc::Renderer::ObjectTint(object, c.look);
        // Compared exactly: a tint that is off by one rounding step already fails.
        EXPECT_EQ(t.x, 0.7f) << c.what;
        EXPECT_EQ(t.y, 0.8f) << c.what;
        EXPECT_EQ(t.z, 0.9f) << c.what;
    }
}

TEST(RendererSceneTint, VariedTintsFollowTheNameAndIdHash) {
    struct Case {
        const char* name;
        int id;
        std::array<float, 3> tint;
        float cv;
        // When false, a null look is passed and the empty look in that row is not used. The first
        // row thus shows that the object's own 0.2 is enough to vary the tint.
        bool hasLook;
        qc::AssetLook look;
        float expected[3];
    };
    // Worked out in single precision from the hash and mixing steps.
    const Case cases[] = {
        {"Rocha 7",
         42,
         {1.0f, 0.9f, 0.8f},
         0.2f,
         false,
         {},
         {1.16445971f, 1.08312023f, 0.83282119f}},
        {"Pinheiro",
         3,
         {1.0f, 1.0f, 1.0f},
         -1.0f,
         true,
         {0.25f, 0.1f},
         {1.0434171f, 0.980824947f, 1.13883841f}},
        {"Pinheiro",
         -5,
         {0.5f, 1.0f, 1.0f},
         0.4f,
         true,
         {0.2f, 0.05f},
         {0.470488816f, 0.760503054f, 0.819841027f}},
    };
    for (const Case& c : cases) {
        const qc::SceneObject object = Object(c.name, c.id, c.tint, c.cv);
        const Vector3 t = qc::Renderer::ObjectTint(object, c.hasLook ? &c.look : nullptr);
        EXPECT_FLOAT_EQ(t.x, c.expected[0]) << c.name << " " << c.id;
        EXPECT_FLOAT_EQ(t.y, c.expected[1]) << c.name << " " << c.id;
        EXPECT_FLOAT_EQ(t.z, c.expected[2]) << c.name << " " << c.id;
    }
}

TEST(RendererSceneTint, CopiesOfOneAssetDifferButEachStaysTheSame) {
    const qc::AssetLook look{0.3f, 0.2f};
    // Holds red and green pairs. Two ids merge only when both channels are equal, so a size of 20
    // means that no two copies share a pair.
    std::set<std::pair<float, float>> seen;
    for (int id = 1; id <= 20; ++id) {
        const qc::SceneObject object = Object("Arvore", id, {1.0f, 1.0f, 1.0f}, -1.0f);
        const Vector3 first = qc::Renderer::ObjectTint(object, &look);
        const Vector3 again = qc::Renderer::ObjectTint(object, &look);
        EXPECT_EQ(first.x, again.x);
        EXPECT_EQ(first.y, again.y);
        EXPECT_EQ(first.z, again.z);
        seen.insert({first.x, first.y});
        // Brightness stays within the value variation, hue moves the channels apart.
        const float mean = (first.x + first.y + first.z) / 3.0f;
        EXPECT_GT(mean, 0.6f);
        EXPECT_LT(mean, 1.4f);
    }
    EXPECT_EQ(seen.size(), 20u);
    // The id stays 1 and only the name changes, so a different red can come only from the name.
    const Vector3 renamed =
        qc::Renderer::ObjectTint(Object("Arvore 2", 1, {1.0f, 1.0f, 1.0f}, -1.0f), &look);
    const Vector3 original =
        qc::Renderer::ObjectTint(Object("Arvore", 1, {1.0f, 1.0f, 1.0f}, -1.0f), &look);
    EXPECT_NE(renamed.x, original.x);
}

TEST(RendererSceneOcclusion, CandidateKeysMixObjectGeometryAndCluster) {
    // The first two keys differ only in the cluster, 0 and 1. The other two pin the ends of the
    // input range, where all zeros still give a key other than zero.
    EXPECT_EQ(qc::Renderer::CandidateKey(8, 0x1234, 0), 0x0d97879f19629e27ULL);
    EXPECT_EQ(qc::Renderer::CandidateKey(8, 0x1234, 1), 0x78c73de31e9204e9ULL);
    EXPECT_EQ(qc::Renderer::CandidateKey(0, 0, 0), 0x22b0ae4d205499c8ULL);
    EXPECT_EQ(qc::Renderer::CandidateKey(~0ULL, ~0ULL, 7), 0xe3c0ebd494caa6c7ULL);
}

}  // namespace
