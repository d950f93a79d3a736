// glTF files written by glTF-Transform and passed by the Khronos validator
// (client/make_fixtures.mjs), read by our reader: baked triangles against
// assimp's pre-transformed import, posed vertices against a double-precision
// evaluation of the animation and skinning rules, damaged copies read within
// bounds. Skips when node or the client's node_modules are missing (installed
// by scripts/setup.sh).
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <assimp/Importer.hpp>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/gpu_assets/device_session.h"
#include "core/gpu_assets/gltf_reader.h"
#include "core/gpu_assets/model.h"
#include "tests/core/gpu_assets/reference_matrix.h"
#include "tests/core/gpu_assets/triangle_compare.h"
#include "tests/support/test_support.h"

using namespace quorin::core;
namespace fs = std::filesystem;

namespace {

// ---- the fixture folder, built once per run --------------------------------

struct Fixtures {
    // Stays null when the fixtures are skipped, so the two strings below must be checked before it
    // is used.
    std::unique_ptr<quorin::test::TempDir> dir;
    std::string skipReason;
    std::string failure;
};

// The static is initialised on the first call only, so the tests in one process share a folder and
// node runs at most once. A missing tool becomes a skip reason, while a tool that is present but
// does not succeed becomes a failure.
const Fixtures& Built() {
    static const Fixtures fixtures = [] {
        Fixtures f;
        const fs::path client = QUORIN_GLTF_CLIENT_DIR;
        const std::string node = QUORIN_NODE_PROGRAM;
        if (node.empty() || !fs::exists(node)) {
            f.skipReason = "node was not found when the build was configured";
            return f;
        }
        if (!fs::exists(client / "node_modules" / "@gltf-transform" / "cli") ||
            !fs::exists(client / "node_modules" / "gltf-validator")) {
            f.skipReason = "run scripts/setup.sh to install " + (client / "node_modules").string();
            return f;
        }
        f.dir = std::make_unique<quorin::test::TempDir>();
        // The quotes keep paths with spaces in one piece, and 2>&1 puts the script's error
        // messages into the output that is reported on failure.
        const std::string command = "'" + node + "' '" + (client / "make_fixtures.mjs").string() +
                                    "' '" + f.dir->Path().string() + "' 2>&1";
        std::FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe == nullptr) {
            f.failure = "could not start " + command;
            return f;
        }
        // The pipe is read to its end before pclose. Otherwise the script could fail on a closed
        // pipe while still writing.
        std::string output;
        char chunk[512];
        std::size_t n;
        while ((n = std::fread(chunk, 1, sizeof(chunk), pipe)) > 0) output.append(chunk, n);
        if (::pclose(pipe) != 0) f.failure = "make_fixtures.mjs failed:\n" + output;
        return f;
    }();
    return fixtures;
}

// This has to be a macro used directly in a test body: GTEST_SKIP and ASSERT_TRUE return from the
// function they stand in, and the names fixtures and folder are left for the test to use. The
// folder comes last because dir may be null until both checks have passed.
#define REQUIRE_FIXTURES()                                                 \
    const Fixtures& fixtures = Built();                                    \
    if (!fixtures.skipReason.empty()) GTEST_SKIP() << fixtures.skipReason; \
    ASSERT_TRUE(fixtures.failure.empty()) << fixtures.failure;             \
    const fs::path& folder = fixtures.dir->Path()

// Ties ReleaseModel to the scope, so a failed ASSERT that leaves the test early still releases the
// model. Copying is deleted because two copies would release the same arrays.
struct LoadedModel {
    Model model;
    explicit LoadedModel(const fs::path& path) : model(ReadGltfModel(path.c_str(), false)) {}
    ~LoadedModel() { ReleaseModel(model, 0); }
    LoadedModel(const LoadedModel&) = delete;
    LoadedModel& operator=(const LoadedModel&) = delete;
};

// Same ownership as LoadedModel. The count must stay as read, since the destructor passes it on
// with the array.
struct LoadedAnimations {
    int count = 0;  // before `animations`: the read fills it
    ModelAnimation* animations = nullptr;
    explicit LoadedAnimations(const fs::path& path)
        : animations(ReadGltfAnimations(path.c_str(), &count)) {}
    ~LoadedAnimations() { UnloadModelFileAnimations(animations, count); }
    LoadedAnimations(const LoadedAnimations&) = delete;
    LoadedAnimations& operator=(const LoadedAnimations&) = delete;
};

// ---- baked triangles against assimp ----------------------------------------

using quorin::test::Triangle;

// Assimp can tell .gltf from .glb by the path, so no format hint is needed. The triangles are
// taken before the importer, which owns the scene, goes out of scope.
std::vector<Triangle> AssimpTriangles(const fs::path& path) {
    Assimp::Importer importer;
    const aiScene* scene =
        importer.ReadFile(path.string(), aiProcess_PreTransformVertices | aiProcess_Triangulate);
    std::vector<Triangle> out;
    if (scene == nullptr) {
        ADD_FAILURE() << path << ": " << importer.GetErrorString();
        return out;
    }
    return quorin::test::SceneTriangles(*scene);
}

// ---- reference: the skin fixture's animation, double precision -------------

using quorin::test::M4;
using quorin::test::Trs;

// The keys written by make_fixtures.mjs.
const double kBind[4][3] = {{1, 2, 0}, {1, 4, 0.5}, {1.5, 3, 0}, {2, 2.5, -1}};
// Weight of hip and knee per vertex; the file lists vertex 3's joints as
// (knee, hip) with weights (0.25, 0.75).
const double kWeights[4][2] = {{1, 0}, {0, 1}, {0.5, 0.5}, {0.75, 0.25}};
// A quad split along the diagonal from vertex 0 to 2. The posing test expects the mesh's indices
// in exactly this order.
const int kTriangles[2][3] = {{0, 1, 2}, {0, 2, 3}};
// Inverse rest matrices of hip (at (1, 2, 0)) and knee (at (1, 4, 0)), both scaled 2.
const double kInverseBindT[2][3] = {{-0.5, -1, 0}, {-0.5, -2, 0}};
// Cubic keys: in-tangent, value, out-tangent.
const double kKneeScaleTimes[2] = {0, 1};
// Indexed by key, then tangent or value, then axis. Tangents are per second, so Cubic multiplies
// them by the length of the interval.
const double kKneeScale[2][3][3] = {{{0, 0, 0}, {1, 1, 1}, {0, 0.5, 0}},
                                    {{0, -0.2, 0}, {1, 1.5, 1}, {0, 0, 0}}};
const double kKneeMoveTimes[3] = {0, 0.4, 1};
const double kKneeMove[3][3][3] = {{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}},
                                   {{0.5, 0, 0}, {0.3, 1.2, 0}, {-1, 0, 0.5}},
                                   {{0, 0, 0}, {0, 1, 0}, {0, 0, 0}}};

// Cubic Hermite interpolation of three components, with the number of keys deduced from the
// arrays. Times must ascend.
template <int Keys>
void Cubic(const double (&times)[Keys], const double (&keys)[Keys][3][3], double t, double out[3]) {
    // At or beyond either end the key's own value is held and its tangents play no part. This also
    // guarantees that the search below stops before the last key.
    if (t <= times[0] || t >= times[Keys - 1]) {
        const int k = t <= times[0] ? 0 : Keys - 1;
        for (int i = 0; i < 3; ++i) out[i] = keys[k][1][i];
        return;
    }
    // Finds the interval with times[k] < t <= times[k + 1]. For knee moves at t = 0.493 that is k
    // = 1, so td = 0.6 and s = 0.155.
    int k = 0;
    while (t > times[k + 1]) ++k;
    const double td = times[k + 1] - times[k], s = (t - times[k]) / td;
    const double s2 = s * s, s3 = s2 * s;
    const double h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s, h01 = 3 * s2 - 2 * s3,
                 h11 = s3 - s2;
    // Uses the left key's out-tangent and the right key's in-tangent. The knee's y scale at t =
    // 0.5 is 0.5 × 1 + 0.125 × 0.5 + 0.5 × 1.5 + 0.125 × 0.2 = 1.3375.
    for (int i = 0; i < 3; ++i)
        out[i] = h00 * keys[k][1][i] + h10 * td * keys[k][2][i] + h01 * keys[k + 1][1][i] +
                 h11 * td * keys[k + 1][0][i];
}

// Joint matrices (world × inverse bind) at `time` seconds.
void JointMatrices(double time, M4 joints[2]) {
    // Holds the pose at the ends of the one-second clip.
    const double t = std::min(std::max(time, 0.0), 1.0);
    const double one[3] = {1, 1, 1}, none[4] = {0, 0, 0, 1}, two[3] = {2, 2, 2};
    const double rootT[3] = {1, 0, 2 * t};
    // A step key: the old value holds until 0.5 s and then jumps, with no blend between.
    const double hipT[3] = {0, time >= 0.5 ? 2.0 : 1.0, 0};
    // Slerp from identity to a quarter turn about z is a rotation by t × 90°.
    const double half = t * 0.78539816339744831;
    // A quaternion holds the sine and cosine of half the angle, hence π/4 and not π/2 at t = 1.
    const double hipR[4] = {0, 0, std::sin(half), std::cos(half)};
    double kneeS[3], kneeT[3];
    Cubic(kKneeScaleTimes, kKneeScale, t, kneeS);
    Cubic(kKneeMoveTimes, kKneeMove, t, kneeT);
    // Parents multiply from the left, so the root's scale of 2 also stretches the joint offsets.
    // At t = 0 the hip's offset (0, 1, 0) lands at (1, 0, 0) + 2 × (0, 1, 0) = (1, 2, 0), its rest
    // position.
    const M4 hip = Trs(rootT, none, two) * Trs(hipT, hipR, one);
    const M4 knee = hip * Trs(kneeT, none, kneeS);
    const double half3[3] = {0.5, 0.5, 0.5};
    // The inverse of "scale by 2, then move" is "scale by 0.5, then move by minus half the
    // offset". The hip point (1, 2, 0) becomes (0.5, 1, 0) and then the origin, so at rest the two
    // matrices cancel.
    joints[0] = hip * Trs(kInverseBindT[0], none, half3);
    joints[1] = knee * Trs(kInverseBindT[1], none, half3);
}

// Compares one posed frame with linear blend skinning worked out in double precision. The ASSERTs
// return from this helper only, so the calling loop goes on to its next frame.
void ExpectPosedLikeReference(const Mesh& mesh, int frame, double tolerance,
                              const std::string& what) {
    ASSERT_EQ(mesh.vertexCount, 4) << what;
    ASSERT_NE(mesh.animVertices, nullptr) << what;
    M4 joints[2];
    // Frames are 17 ms apart: frame 29 is at 0.493 s, frame 58 at 0.986 s.
    JointMatrices(frame * 17.0 / 1000.0, joints);
    for (int v = 0; v < 4; ++v) {
        double expected[3] = {0, 0, 0};
        for (int j = 0; j < 2; ++j)
            for (int r = 0; r < 3; ++r) {
                // Matrices are indexed row then column and applied to column vectors, so column 3
                // is the translation.
                double p = joints[j].m[r][3];
                for (int c = 0; c < 3; ++c) p += joints[j].m[r][c] * kBind[v][c];
                // Each vertex's weights add up to 1, so the sum is a weighted mean of where the
                // two joints would carry it.
                expected[r] += kWeights[v][j] * p;
            }
        for (int r = 0; r < 3; ++r)
            EXPECT_NEAR(mesh.animVertices[3 * v + r], expected[r], tolerance)
                << what << " frame " << frame << " vertex " << v << " axis " << r;
    }
}

}  // namespace

TEST(GltfToolFixtures, BakedTrianglesMatchAssimp) {
    REQUIRE_FIXTURES();
    for (const char* name : {"scene.gltf", "scene.glb", "scene_quantized.glb", "skin.gltf",
                             "skin.glb", "skin_quantized.glb"}) {
        SCOPED_TRACE(name);
        LoadedModel ours(folder / name);
        const std::vector<Triangle> mine = quorin::test::ModelTriangles(ours.model);
        const std::vector<Triangle> peer = AssimpTriangles(folder / name);
        // The scene: a quad (2 triangles) on two nodes and a wedge of 2 + 2 on
        // two nodes; the skin: one quad.
        EXPECT_EQ(mine.size(), std::string(name).rfind("scene", 0) == 0 ? 12u : 2u);
        // The loop below indexes both lists, so a difference in size has to end the test here.
        ASSERT_EQ(mine.size(), peer.size());
        for (std::size_t t = 0; t < mine.size(); ++t)
            for (int i = 0; i < 9; ++i)
                EXPECT_NEAR(mine[t][i], peer[t][i], 1e-4f) << "triangle " << t;
    }
}

TEST(GltfToolFixtures, TextBinaryAndQuantizedCopiesReadAlike) {
    REQUIRE_FIXTURES();
    // The text file is the baseline that both binary copies are held against, mesh by mesh in the
    // same order.
    LoadedModel text(folder / "scene.gltf");
    ASSERT_EQ(text.model.meshCount, 6);  // one mesh per primitive per node
    for (const char* name : {"scene.glb", "scene_quantized.glb"}) {
        SCOPED_TRACE(name);
        LoadedModel other(folder / name);
        ASSERT_EQ(other.model.meshCount, text.model.meshCount);
        for (int m = 0; m < text.model.meshCount; ++m) {
            const Mesh& a = text.model.meshes[m];
            const Mesh& b = other.model.meshes[m];
            ASSERT_EQ(a.vertexCount, b.vertexCount) << "mesh " << m;
            ASSERT_EQ(a.triangleCount, b.triangleCount) << "mesh " << m;
            for (int i = 0; i < 3 * a.vertexCount; ++i)
                EXPECT_FLOAT_EQ(a.vertices[i], b.vertices[i]) << "mesh " << m;
            // Both must have the array or both lack it. The null test in the loop condition then
            // covers the two sides at once.
            ASSERT_EQ(a.texcoords == nullptr, b.texcoords == nullptr) << "mesh " << m;
            // Texture coordinates stored as 12-bit normalised integers.
            for (int i = 0; a.texcoords != nullptr && i < 2 * a.vertexCount; ++i)
                EXPECT_NEAR(a.texcoords[i], b.texcoords[i], 1.0 / 4095) << "mesh " << m;
            ASSERT_EQ(a.normals == nullptr, b.normals == nullptr) << "mesh " << m;
            for (int i = 0; a.normals != nullptr && i < 3 * a.vertexCount; ++i)
                EXPECT_FLOAT_EQ(a.normals[i], b.normals[i]) << "mesh " << m;
        }
    }
    // The quad carries its texture coordinates; the wedge has none.
    ASSERT_NE(text.model.meshes[0].texcoords, nullptr);
    // Index 2 is the u coordinate of the second vertex, as each vertex takes two floats.
    EXPECT_FLOAT_EQ(text.model.meshes[0].texcoords[2], 1.0f);
}

TEST(GltfToolFixtures, PosedVerticesFollowTheReference) {
    REQUIRE_FIXTURES();
    // Weights stored as 16-bit normalised integers move vertices by far less
    // than a thousandth.
    const struct {
        const char* name;
        double tolerance;
    } files[] = {{"skin.gltf", 2e-4}, {"skin.glb", 2e-4}, {"skin_quantized.glb", 1e-3}};
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        LoadedModel loaded(folder / file.name);
        LoadedAnimations clips(folder / file.name);
        ASSERT_EQ(clips.count, 1);
        const ModelAnimation& walk = clips.animations[0];
        EXPECT_STREQ(walk.name, "walk");
        // Frames 0 to 58 at 17 ms cover 0 to 0.986 s; a 60th would fall at 1.003 s, past the last
        // key.
        EXPECT_EQ(walk.frameCount, 59);
        ASSERT_EQ(walk.boneCount, 2);
        EXPECT_STREQ(walk.bones[0].name, "hip");
        // The knee's parent is the hip. The moving, scaled root is not among the two bones, yet
        // its transform must still show in the posed vertices.
        EXPECT_EQ(walk.bones[1].parent, 0);
        ASSERT_EQ(loaded.model.meshCount, 1);
        // A reference into the model, so the positions written by each PoseModel call below are
        // seen without fetching the mesh again.
        const Mesh& mesh = loaded.model.meshes[0];
        ASSERT_EQ(mesh.triangleCount, 2);
        for (int t = 0; t < 2; ++t)
            for (int k = 0; k < 3; ++k) EXPECT_EQ(mesh.indices[3 * t + k], kTriangles[t][k]);
        // Around the step at 0.5 s and the cubic key at 0.4 s, and the ends.
        for (int frame : {0, 11, 23, 24, 29, 30, 41, 58}) {
            // Must come before the comparison, which reads the animVertices of the frame just
            // posed. Frames 23 and 24 are at 0.391 and 0.408 s, either side of the cubic key; 29
            // and 30 are at 0.493 and 0.51 s, either side of the step.
            PoseModel(loaded.model, walk, frame);
            ExpectPosedLikeReference(mesh, frame, file.tolerance, file.name);
        }
    }
}

// The damaged files need not give any particular content. Loading has to return, and what it
// returns has to be consistent with its own counts.
TEST(GltfToolFixtures, DamagedCopiesStayWithinTheirArrays) {
    REQUIRE_FIXTURES();
    int seen = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("hostile_", 0) != 0) continue;
        ++seen;
        SCOPED_TRACE(name);
        LoadedModel loaded(entry.path());
        LoadedAnimations clips(entry.path());
        for (int m = 0; m < loaded.model.meshCount; ++m) {
            const Mesh& mesh = loaded.model.meshes[m];
            // With indices, each one must name an existing vertex. Without them a triangle takes
            // three consecutive vertices, so 3 × triangleCount may not exceed vertexCount.
            if (mesh.indices != nullptr) {
                for (int i = 0; i < 3 * mesh.triangleCount; ++i)
                    ASSERT_LT(mesh.indices[i], mesh.vertexCount) << "mesh " << m;
            } else {
                EXPECT_LE(3 * mesh.triangleCount, mesh.vertexCount) << "mesh " << m;
            }
        }
        // Posing reads only the bones and weights that exist (checked by the
        // address sanitizer).
        for (int a = 0; a < clips.count; ++a)
            for (int frame : {0, clips.animations[a].frameCount / 2, -1})
                PoseModel(loaded.model, clips.animations[a], frame);
    }
    // An exact count, so the test cannot pass by finding no files. It has to change when a
    // hostile_ fixture is added or removed.
    EXPECT_EQ(seen, 10);
}
