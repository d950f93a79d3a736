// Models: posing checked against an independent evaluation of the glTF
// animation rules (written out below in double precision), shared
// instances, GPU skinning limits, bounds and file-kind checks.
#include "core/gpu_assets/model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/gpu_assets/device_session.h"
#include "tests/core/gpu_assets/gltf_fixture.h"
#include "tests/core/gpu_assets/reference_matrix.h"

using namespace quorin::core;
using quorin::test::GltfFixture;

namespace {

// glTF component type codes for unsigned bytes and 32-bit floats, passed to the fixture along with
// each accessor.
constexpr int kU8 = 5121, kF32 = 5126;

// ---- reference: glTF animation and skinning, double precision --------------

using quorin::test::M4;
using quorin::test::Trs;

// Inverse of an affine matrix.
M4 Inverse(const M4& a) {
    const auto& m = a.m;
    // Expanded along the first row of the 3x3 part. Everything below divides by it, so it must not
    // be zero. The rest matrices inverted here carry the root's scale of 2, which gives 2 * 2 * 2
    // = 8.
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    M4 r;
    r.m[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
    r.m[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    r.m[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    r.m[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
    r.m[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    r.m[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    r.m[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
    r.m[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    r.m[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    // The inverse translation is minus the inverted 3x3 part times the old translation, so the
    // nine entries above must be filled first. At rest the hip has scale 2 and sits at (1, 2, 0),
    // which gives (-0.5, -1, 0).
    for (int i = 0; i < 3; ++i)
        r.m[i][3] = -(r.m[i][0] * m[0][3] + r.m[i][1] * m[1][3] + r.m[i][2] * m[2][3]);
    return r;
}

// The animation of the fixture, as data.
const double kRootT[2][3] = {{1, 0, 0}, {1, 0, 2}};  // linear, keys 0 and 1 s
// Quaternions in glTF order, x y z w: from no rotation to a quarter turn about z.
const double kHipR[2][4] = {{0, 0, 0, 1}, {0, 0, 0.70710678, 0.70710678}};  // linear
const double kHipT[2][3] = {{0, 1, 0}, {0, 2, 0}};  // step, keys 0 and 0.5 s
// Cubic: (in-tangent, value, out-tangent) per key, keys 0 and 1 s.
const double kKneeS[6][3] = {{0, 0, 0},    {1, 1, 1},   {0, 0.5, 0},
                             {0, -0.2, 0}, {1, 1.5, 1}, {0, 0, 0}};

// Interpolates unit quaternions along the shorter arc at constant angular speed, which is what
// glTF asks of LINEAR rotation samplers.
void Slerp(const double a[4], const double b[4], double t, double out[4]) {
    double d = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    double bb[4] = {b[0], b[1], b[2], b[3]};
    // A quaternion and its negative are the same rotation, so flipping one end picks the shorter
    // way round.
    if (d < 0) {
        d = -d;
        for (double& v : bb) v = -v;
    }
    // Rounding can push the dot product of two equal rotations just above 1, where acos returns
    // NaN.
    const double theta = std::acos(std::min(d, 1.0));
    const double s = std::sin(theta);
    // For nearly equal ends the sine approaches zero and the division would blow up, so the first
    // key is returned instead.
    for (int i = 0; i < 4; ++i)
        out[i] =
            s < 1e-12 ? a[i] : (std::sin((1 - t) * theta) * a[i] + std::sin(t * theta) * bb[i]) / s;
}

// Joint world matrices at time t for the chain root -> hip -> knee.
void Worlds(double time, bool rest, M4& hip, M4& knee) {
    const double one[3] = {1, 1, 1}, none[4] = {0, 0, 0, 1};
    // Outside the key range glTF holds the first or last value, which clamping to the 0 to 1 s
    // range reproduces.
    const double t = std::min(std::max(time, 0.0), 1.0);
    // The rest values repeat the node transforms written in SkinnedFile, and the two must be
    // changed together.
    double rootT[3] = {1, 0, 0}, hipT[3] = {0, 1, 0}, hipR[4] = {0, 0, 0, 1}, kneeS[3] = {1, 1, 1};
    if (!rest) {
        for (int i = 0; i < 3; ++i) rootT[i] = kRootT[0][i] + t * (kRootT[1][i] - kRootT[0][i]);
        Slerp(kHipR[0], kHipR[1], t, hipR);
        // A step sampler holds the earlier value until the next key is reached: frame 29 (0.493 s)
        // still reads y = 1, frame 30 (0.510 s) reads y = 2.
        for (int i = 0; i < 3; ++i) hipT[i] = time >= 0.5 ? kHipT[1][i] : kHipT[0][i];
        const double t2 = t * t, t3 = t2 * t;
        // Cubic Hermite weights. glTF scales the tangents by the time between keys, which is 1 s
        // here, so no factor appears.
        const double h00 = 2 * t3 - 3 * t2 + 1, h10 = t3 - 2 * t2 + t, h01 = 3 * t2 - 2 * t3,
                     h11 = t3 - t2;
        // Between the keys only the first key's out-tangent (row 2) and the second key's
        // in-tangent (row 3) count. At t = 0.5 the y scale is 0.5 * 1 + 0.125 * 0.5 + 0.5 * 1.5 +
        // 0.125 * 0.2 = 1.3375.
        for (int i = 0; i < 3; ++i)
            kneeS[i] =
                h00 * kKneeS[1][i] + h10 * kKneeS[2][i] + h01 * kKneeS[4][i] + h11 * kKneeS[3][i];
    }
    // No channel targets the root's scale or the knee's translation, so they are the same at rest
    // and in motion.
    const double rootS[3] = {2, 2, 2}, kneeT[3] = {0, 1, 0};
    // The parent goes on the left, so the root's scale of 2 also doubles the hip and knee offsets.
    const M4 root = Trs(rootT, none, rootS);
    hip = root * Trs(hipT, hipR, one);
    knee = hip * Trs(kneeT, none, kneeS);
}

// ---- the fixture file ------------------------------------------------------

const std::vector<float> kBindPositions = {1, 2, 0, 1, 4, 0.5f, 1.5f, 3, 0};
// Columns are hip and knee. The values must agree with the weights accessor in SkinnedFile, and
// each row sums to 1.
const float kWeights[3][2] = {{1, 0}, {0, 1}, {0.5f, 0.5f}};

// Builds the glTF text for a three-node chain and one skinned triangle. Each Data call returns the
// index that the JSON then refers to, so all the accessors are added before the text is put
// together.
std::string SkinnedFile(GltfFixture& f) {
    const int pos = f.Data(kBindPositions, kF32, 3, "VEC3");
    // These index the skin's joint list, not the nodes: 0 is node 1 (hip) and 1 is node 2 (knee).
    // The third vertex uses both.
    const int joints =
        f.Data(std::vector<std::uint8_t>{0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0}, kU8, 3, "VEC4");
    const int weights =
        f.Data(std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 0.5f, 0.5f, 0, 0}, kF32, 3, "VEC4");
    auto flat = [](const auto& rows) {
        std::vector<float> out;
        for (const auto& row : rows)
            for (double v : row) out.push_back(static_cast<float>(v));
        return out;
    };
    const int t01 = f.Data(std::vector<float>{0, 1}, kF32, 2, "SCALAR");
    const int t05 = f.Data(std::vector<float>{0, 0.5f}, kF32, 2, "SCALAR");
    const int rootT = f.Data(flat(kRootT), kF32, 2, "VEC3");
    const int hipR = f.Data(flat(kHipR), kF32, 2, "VEC4");
    const int hipT = f.Data(flat(kHipT), kF32, 2, "VEC3");
    // A cubic sampler stores three values per key, so two keys need six elements.
    const int kneeS = f.Data(flat(kKneeS), kF32, 6, "VEC3");
    auto s = [](int v) { return std::to_string(v); };
    // The first sampler names no interpolation and so relies on glTF's default, LINEAR. The root
    // is animated but is not listed as a joint, so its motion has to reach the bones through the
    // node hierarchy.
    return f.Text(
        "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" + s(pos) +
        ",\"JOINTS_0\":" + s(joints) + ",\"WEIGHTS_0\":" + s(weights) +
        "}}]}],"
        "\"nodes\":[{\"name\":\"root\",\"translation\":[1,0,0],\"scale\":[2,2,2],\"children\":[1]},"
        "{\"name\":\"hip\",\"translation\":[0,1,0],\"children\":[2]},"
        "{\"name\":\"knee\",\"translation\":[0,1,0]},{\"mesh\":0,\"skin\":0}],"
        "\"skins\":[{\"joints\":[1,2]}],"
        "\"animations\":[{\"name\":\"walk\",\"samplers\":["
        "{\"input\":" +
        s(t01) + ",\"output\":" + s(rootT) +
        "},"
        "{\"input\":" +
        s(t01) + ",\"output\":" + s(hipR) +
        ",\"interpolation\":\"LINEAR\"},"
        "{\"input\":" +
        s(t05) + ",\"output\":" + s(hipT) +
        ",\"interpolation\":\"STEP\"},"
        "{\"input\":" +
        s(t01) + ",\"output\":" + s(kneeS) +
        ",\"interpolation\":\"CUBICSPLINE\"}],"
        "\"channels\":[{\"sampler\":0,\"target\":{\"node\":0,\"path\":\"translation\"}},"
        "{\"sampler\":1,\"target\":{\"node\":1,\"path\":\"rotation\"}},"
        "{\"sampler\":2,\"target\":{\"node\":1,\"path\":\"translation\"}},"
        "{\"sampler\":3,\"target\":{\"node\":2,\"path\":\"scale\"}}]}]");
}

// Owns a model and its animations, both read from the same bytes, and releases them when the test
// ends, even after a failed ASSERT.
struct Skinned {
    Model model;
    ModelAnimation* animations = nullptr;
    int count = 0;
    Skinned() {
        GltfFixture f;
        const std::string text = SkinnedFile(f);
        const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
        model = detail::ReadGltfModelBytes(bytes, text.size(), "skin.gltf", false);
        animations = detail::ReadGltfAnimationsBytes(bytes, text.size(), "skin.gltf", &count);
    }
    ~Skinned() {
        UnloadModelFileAnimations(animations, count);
        ReleaseModel(model, 0);
    }
};

// Skins the bind positions on the reference side and compares them with the mesh's posed vertices.
// Each joint matrix is the animated world matrix times the inverse of the rest world matrix, so a
// joint at rest gives the identity.
void ExpectMatchesReference(const Mesh& mesh, int frame, const char* what) {
    // Frames are 17 ms apart, so the last one, 58, falls at 0.986 s.
    const double time = frame * 17.0 / 1000.0;
    M4 hip, knee, hip0, knee0;
    Worlds(time, false, hip, knee);
    Worlds(0, true, hip0, knee0);
    const M4 joint[2] = {hip * Inverse(hip0), knee * Inverse(knee0)};
    for (int v = 0; v < 3; ++v) {
        double out[3] = {0, 0, 0};
        for (int j = 0; j < 2; ++j) {
            for (int r = 0; r < 3; ++r) {
                // Starts from the translation, then adds the rotated and scaled position. The
                // joints' results are blended by weight afterwards.
                double p = joint[j].m[r][3];
                for (int c = 0; c < 3; ++c) p += joint[j].m[r][c] * kBindPositions[3 * v + c];
                out[r] += kWeights[v][j] * p;
            }
        }
        for (int r = 0; r < 3; ++r)
            EXPECT_NEAR(mesh.animVertices[3 * v + r], out[r], 2e-4)
                << what << " frame " << frame << " vertex " << v << " axis " << r;
    }
}

}  // namespace

TEST(ModelPosing, PosedVerticesFollowTheGltfDefinition) {
    Skinned s;
    ASSERT_EQ(s.count, 1);
    const ModelAnimation& walk = s.animations[0];
    EXPECT_STREQ(walk.name, "walk");
    EXPECT_EQ(walk.frameCount, 59);  // whole part of 1000 / 17, plus 1
    EXPECT_EQ(walk.boneCount, 2);
    EXPECT_STREQ(walk.bones[1].name, "knee");
    EXPECT_EQ(walk.bones[1].parent, 0);
    ASSERT_EQ(s.model.meshCount, 1);
    ASSERT_EQ(s.model.boneCount, 2);

    // Covers both ends of the animation and the two frames on either side of the step key at 0.5
    // s.
    for (int frame : {0, 7, 29, 30, 44, 58}) {
        PoseModel(s.model, walk, frame);
        ExpectMatchesReference(s.model.meshes[0], frame, "forward");
    }
    // Past either end the frame wraps around the animation.
    PoseModel(s.model, walk, -1);
    ExpectMatchesReference(s.model.meshes[0], 58, "negative");
    // 66 is one whole run of 59 frames plus 7.
    PoseModel(s.model, walk, 59 + 7);
    ExpectMatchesReference(s.model.meshes[0], 7, "past the end");
}

TEST(ModelPosing, InstancesPoseApartAndMismatchedMeshesStayPut) {
    Skinned s;
    ASSERT_EQ(s.count, 1);
    EXPECT_TRUE(SkinsOnGpu(s.model));
    Model a = ShareSkinnedModel(s.model);
    Model b = ShareSkinnedModel(s.model);
    // Both instances are posed before either is checked. If they shared matrices, the second call
    // would overwrite the first and the check on a would fail.
    PoseModelBones(a, s.animations[0], 58);
    PoseModelBones(b, s.animations[0], 0);
    // Frame 0 is the bind pose: identity bone matrices.
    EXPECT_NEAR(b.meshes[0].boneMatrices[0].m0, 1.0f, 1e-5f);
    EXPECT_NEAR(b.meshes[0].boneMatrices[0].m3, 0.0f, 1e-5f);
    // By frame 58 the hip has turned almost 90 degrees about z, so m0 is near 0.02 rather than 1.
    EXPECT_GT(std::fabs(a.meshes[0].boneMatrices[0].m0 - 1.0f), 0.5f);
    // The source's own matrices are untouched.
    EXPECT_FLOAT_EQ(s.model.meshes[0].boneMatrices[0].m0, 1.0f);
    // The source model is still used below, so releasing an instance must leave the source's
    // meshes alive.
    ReleaseSharedModel(a);
    EXPECT_EQ(a.meshes, nullptr);
    ReleaseSharedModel(b);

    // A mesh claiming more bones than the bind pose holds is left unposed.
    Mesh& mesh = s.model.meshes[0];
    // Zeroed memory makes any write visible: a posed hip at frame 30 would have an m0 of about
    // 0.7.
    Matrix* wider = static_cast<Matrix*>(std::calloc(3, sizeof(Matrix)));
    std::free(mesh.boneMatrices);
    mesh.boneMatrices = wider;
    mesh.boneCount = 3;
    // The animation copy claims three bones as well, so the only count left that disagrees is the
    // bind pose's two.
    ModelAnimation three = s.animations[0];
    three.boneCount = 3;
    PoseModelBones(s.model, three, 30);
    EXPECT_EQ(mesh.boneMatrices[0].m0, 0.0f);

    // 200 bones cannot skin on the GPU.
    mesh.boneCount = 200;
    EXPECT_FALSE(SkinsOnGpu(s.model));
    EXPECT_FALSE(SkinsOnGpu(Model{}));
}

TEST(ModelBounds, EightCornersAndOnlyMeshesWithPositions) {
    float positions[] = {-1, 0, -2, 3, 1, 2};
    Mesh withPositions;
    withPositions.vertexCount = 2;
    withPositions.vertices = positions;
    const BoundingBox mesh = MeshBounds(withPositions);
    EXPECT_FLOAT_EQ(mesh.min.x, -1);
    EXPECT_FLOAT_EQ(mesh.max.z, 2);

    Mesh meshes[2];
    meshes[0].vertexCount = 5;  // no positions: adds no box
    meshes[1] = withPositions;
    Model model;
    model.meshCount = 2;
    model.meshes = meshes;
    // Scale 2 and moved by (10, 0, 0).
    model.transform = Matrix{2, 0, 0, 10, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    BoundingBox box = ModelBounds(model);
    // x runs from -1 * 2 + 10 = 8 to 3 * 2 + 10 = 16. The matrix is listed row by row, so the 10
    // is the x translation.
    EXPECT_FLOAT_EQ(box.min.x, 8);
    EXPECT_FLOAT_EQ(box.max.x, 16);
    EXPECT_FLOAT_EQ(box.min.y, 0);
    EXPECT_FLOAT_EQ(box.max.z, 4);

    // A quarter turn about y: x' = z, z' = -x. Two corners alone would give
    // min above max; all eight enclose the turned mesh.
    model.transform = Matrix{0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1};
    box = ModelBounds(model);
    EXPECT_FLOAT_EQ(box.min.x, -2);
    EXPECT_FLOAT_EQ(box.max.x, 2);
    EXPECT_FLOAT_EQ(box.min.z, -3);
    EXPECT_FLOAT_EQ(box.max.z, 1);

    // No meshes: the zero point moved by the translation.
    Model empty;
    empty.transform = Matrix{1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7, 0, 0, 0, 1};
    box = ModelBounds(empty);
    EXPECT_FLOAT_EQ(box.min.x, 5);
    EXPECT_FLOAT_EQ(box.max.z, 7);
}

TEST(ModelFiles, ExtensionsAndOtherFormats) {
    struct Case {
        const char* path;
        bool gltf;
    };
    // Case does not matter, but the extension must end the path and follow a file name: a bare
    // ".gltf" and a folder named "dir.glb" do not count.
    const Case cases[] = {{"a/b.GLTF", true},    {"x.GlB", true},     {"x.glb", true},
                          {"x.obj", false},      {".gltf", false},    {"gltf", false},
                          {"x.gltf.bak", false}, {"dir.glb/x", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(detail::HasExtension(c.path, ".gltf") || detail::HasExtension(c.path, ".glb"),
                  c.gltf)
            << c.path;
    }
    // An unsupported format still yields a usable model: no meshes, one material and an identity
    // transform.
    Model other = LoadModelFile("tree.obj");
    EXPECT_EQ(other.meshCount, 0);
    EXPECT_EQ(other.materialCount, 1);
    EXPECT_FLOAT_EQ(other.transform.m0, 1.0f);
    // Starts at a nonzero value so the check below proves that the call resets it.
    int count = 7;
    EXPECT_EQ(LoadModelFileAnimations("tree.obj", &count), nullptr);
    EXPECT_EQ(count, 0);
    ReleaseModel(other, 0);

    float positions[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    Mesh mesh;
    mesh.vertexCount = 3;
    mesh.triangleCount = 1;
    // Heap memory rather than the stack array, because the model keeps this very pointer and is
    // later handed to ReleaseModel.
    mesh.vertices = static_cast<float*>(std::malloc(sizeof(positions)));
    std::memcpy(mesh.vertices, positions, sizeof(positions));
    Model single = ModelFromMesh(mesh);
    EXPECT_EQ(single.meshCount, 1);
    EXPECT_EQ(single.meshMaterial[0], 0);
    EXPECT_EQ(single.meshes[0].vertices, mesh.vertices);
    ReleaseModel(single, 0);
}
