/*
 * Checks the FBX to GLB conversion by reading the written file back and comparing it with
 * independent results. Small helpers parse the GLB, rebuild the node matrices and skin the
 * vertices on the CPU, so that the rest pose can be held against the static import of the same
 * FBX. The suite with the animated character imports and converts it once and shares the result
 * between its tests, while the other tests work in their own temporary folders. Beyond geometry,
 * the tests cover the external validator, materials and images, key times, the engine's own
 * readers, character processing and failed conversions.
 */
#include "asset_pipeline/fbx_to_glb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>

#include "asset_pipeline/character_process.h"
#include "asset_pipeline/fbx_animation.h"
#include "asset_pipeline/import_model.h"
#include "core/foundation/json.h"
#include "core/gpu_assets/gltf_reader.h"
#include "core/gpu_assets/model.h"
#include "tests/asset_pipeline/glb_validator.h"
#include "tests/support/test_support.h"

namespace quorin::core {
namespace {

namespace fs = std::filesystem;

const fs::path kCharacter = fs::path(QUORIN_TEST_DATA_DIR) / "fbx_character" / "personagem.fbx";

// The JSON and binary chunks of a GLB, with typed reads of its accessors.
struct GlbFile {
    Json json;
    std::string bin;

    // A GLB has a 12-byte header, then the JSON chunk: its length at byte 12, its type at 16 and
    // its text from 20.
    explicit GlbFile(const std::string& file) {
        std::uint32_t jsonLength = 0;
        std::memcpy(&jsonLength, file.data() + 12, 4);
        std::string error;
        EXPECT_TRUE(ParseJson(file.substr(20, jsonLength), json, error)) << error;
        // The binary chunk's own 8-byte header is skipped: with 100 bytes of JSON the data starts
        // at 128. A file without that chunk leaves bin empty.
        const std::size_t binStart = 20 + jsonLength + 8;
        if (binStart <= file.size()) bin = file.substr(binStart);
    }
    // The caller must give the T and component count that the accessor really has, since neither
    // is checked. Data is taken as tightly packed from the start of the buffer view, without
    // looking at a stride or an offset inside the view.
    template <typename T>
    std::vector<T> Read(std::int64_t accessor, int components) const {
        const Json& a = json.At("accessors")[static_cast<std::uint64_t>(accessor)];
        const Json& view =
            json.At("bufferViews")[static_cast<std::uint64_t>(a.At("bufferView").IntOr(0))];
        const auto offset = static_cast<std::size_t>(view.At("byteOffset").IntOr(0));
        const auto count = static_cast<std::size_t>(a.At("count").IntOr(0)) * components;
        std::vector<T> out(count);
        std::memcpy(out.data(), bin.data() + offset, count * sizeof(T));
        return out;
    }
};

using M4 = std::array<double, 16>;

M4 Mul(const M4& a, const M4& b) {
    // Matrices are column-major, as in glTF: element (row, c) is at c * 4 + row. The product
    // applies b first and then a.
    M4 r{};
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row)
            for (int k = 0; k < 4; ++k) r[c * 4 + row] += a[k * 4 + row] * b[c * 4 + k];
    return r;
}

// Builds translation * rotation * scale from a node. A component that its array does not hold
// takes the identity value, so a node without any of the three gives the identity matrix.
M4 FromTrs(const Json& node) {
    auto number = [&](const char* key, std::uint64_t i, double fallback) {
        const Json& v = node.At(key);
        return v.items.size() > i ? v[i].number : fallback;
    };
    const double x = number("rotation", 0, 0), y = number("rotation", 1, 0),
                 z = number("rotation", 2, 0), w = number("rotation", 3, 1);
    const double sx = number("scale", 0, 1), sy = number("scale", 1, 1), sz = number("scale", 2, 1);
    // Each line of the initializer is one column. A quarter turn about z has z = w = 0.7071, which
    // makes the first column (0, 1, 0): x turns into y.
    M4 m{1 - 2 * (y * y + z * z),     2 * (x * y + z * w),         2 * (x * z - y * w),         0,
         2 * (x * y - z * w),         1 - 2 * (x * x + z * z),     2 * (y * z + x * w),         0,
         2 * (x * z + y * w),         2 * (y * z - x * w),         1 - 2 * (x * x + y * y),     0,
         number("translation", 0, 0), number("translation", 1, 0), number("translation", 2, 0), 1};
    // Scaling whole columns multiplies the scale on the right, so it acts before the rotation.
    for (int r = 0; r < 3; ++r) {
        m[0 + r] *= sx;
        m[4 + r] *= sy;
        m[8 + r] *= sz;
    }
    return m;
}

// World matrices of every node of the GLB at its rest pose.
std::vector<M4> Worlds(const Json& json) {
    const std::size_t count = json.At("nodes").items.size();
    std::vector<M4> local(count), world(count);
    // glTF nodes list their children, so the links are inverted first; -1 marks a root.
    std::vector<int> parent(count, -1);
    for (std::size_t i = 0; i < count; ++i) {
        local[i] = FromTrs(json.At("nodes")[i]);
        for (const Json& c : json.At("nodes")[i].At("children").items)
            parent[static_cast<std::size_t>(c.number)] = static_cast<int>(i);
    }
    // Climbs from each node to its root, multiplying each ancestor on the left. For a chain 0, 1,
    // 2 the last world matrix is local[0] * local[1] * local[2]. Parents may come after their
    // children in the array, but the links must not form a cycle.
    for (std::size_t i = 0; i < count; ++i) {
        M4 m = local[i];
        for (int p = parent[i]; p >= 0; p = parent[static_cast<std::size_t>(p)])
            m = Mul(local[static_cast<std::size_t>(p)], m);
        world[i] = m;
    }
    return world;
}

// Every vertex of the GLB, skinned or placed by its node at the rest pose,
// lies on a position of the static import; returns the skinned node count.
std::size_t ExpectRestMatchesStatic(const fs::path& glb, const ImportedModel& model) {
    const GlbFile file(test::ReadFileBytes(glb));
    const Json& json = file.json;
    const std::vector<M4> world = Worlds(json);
    std::vector<std::array<float, 3>> statics;
    for (const ImportedMesh& mesh : model.meshes)
        for (std::size_t i = 0; i + 2 < mesh.positions.size(); i += 3)
            statics.push_back({mesh.positions[i], mesh.positions[i + 1], mesh.positions[i + 2]});
    // With no static positions and no GLB vertices, the checks below would pass without comparing
    // anything.
    EXPECT_FALSE(statics.empty());

    std::size_t skinnedNodes = 0;
    std::size_t vertices = 0;
    for (std::size_t n = 0; n < json.At("nodes").items.size(); ++n) {
        const Json& node = json.At("nodes")[n];
        if (!node.Has("mesh")) continue;
        // Skinned: each joint's world matrix after its inverse bind matrix;
        // unskinned: the node's own world matrix as joint 0 with all weight.
        std::vector<M4> joints;
        const bool skinned = node.Has("skin");
        if (skinned) {
            ++skinnedNodes;
            const Json& skin =
                json.At("skins")[static_cast<std::uint64_t>(node.At("skin").IntOr(0))];
            const std::vector<float> inverse =
                file.Read<float>(skin.At("inverseBindMatrices").IntOr(0), 16);
            for (std::size_t j = 0; j < skin.At("joints").items.size(); ++j) {
                M4 ibm;
                for (std::size_t k = 0; k < 16; ++k) ibm[k] = inverse[j * 16 + k];
                // The list keeps the order of the skin's joints, because JOINTS_0 indexes that
                // list and not the nodes. The mesh node's own transform is left out, as glTF
                // prescribes for skinned meshes.
                joints.push_back(
                    Mul(world[static_cast<std::size_t>(skin.At("joints")[j].number)], ibm));
            }
        } else {
            joints.push_back(world[n]);
        }
        const Json& mesh = json.At("meshes")[static_cast<std::uint64_t>(node.At("mesh").IntOr(0))];
        for (const Json& primitive : mesh.At("primitives").items) {
            const Json& at = primitive.At("attributes");
            const auto positions = file.Read<float>(at.At("POSITION").IntOr(0), 3);
            const std::size_t count = positions.size() / 3;
            // The defaults put full weight on joint 0, so unskinned vertices go through the same
            // blend loop as skinned ones.
            std::vector<std::uint16_t> ids(count * 4, 0);
            std::vector<float> weights(count * 4, 0.0f);
            for (std::size_t v = 0; v < count; ++v) weights[v * 4] = 1.0f;
            if (skinned) {
                ids = file.Read<std::uint16_t>(at.At("JOINTS_0").IntOr(0), 4);
                weights = file.Read<float>(at.At("WEIGHTS_0").IntOr(0), 4);
            }
            for (std::size_t v = 0; v < count; ++v) {
                float sum = 0;
                double p[3] = {0, 0, 0};
                for (std::size_t k = 0; k < 4; ++k) {
                    const float w = weights[v * 4 + k];
                    sum += w;
                    // Leaves at once, since the index would read past the joint list. This applies
                    // to influences of zero weight as well.
                    if (ids[v * 4 + k] >= joints.size()) {
                        ADD_FAILURE() << "joint " << ids[v * 4 + k] << " outside the skin";
                        return skinnedNodes;
                    }
                    const M4& m = joints[ids[v * 4 + k]];
                    // The position counts as a point with w = 1, so the translation in elements 12
                    // to 14 is added in full before weighting.
                    for (std::size_t r = 0; r < 3; ++r)
                        p[r] += w * (m[r] * positions[v * 3] + m[4 + r] * positions[v * 3 + 1] +
                                     m[8 + r] * positions[v * 3 + 2] + m[12 + r]);
                }
                EXPECT_NEAR(sum, 1.0f, 1e-6f);
                // Searches for the nearest static position by the sum of the axis differences.
                // Order is not compared, so the converter is free to reorder vertices.
                double best = 1e30;
                for (const auto& s : statics) {
                    const double d =
                        std::fabs(s[0] - p[0]) + std::fabs(s[1] - p[1]) + std::fabs(s[2] - p[2]);
                    best = std::min(best, d);
                }
                EXPECT_LT(best, 1e-4)
                    << "vertex " << v << " at " << p[0] << ", " << p[1] << ", " << p[2];
                ++vertices;
            }
        }
    }
    // The nearest-point search would miss dropped geometry, as several vertices may match one
    // position; the total catches that. A mesh used by two nodes counts twice.
    EXPECT_EQ(vertices, static_cast<std::size_t>(model.Vertices()));
    return skinnedNodes;
}

// Import and conversion run once for the suite, and the tests only read the results. The output
// path is set only after the import has succeeded.
class FbxToGlbTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        ASSERT_TRUE(ImportModel({kCharacter}, *model_, error)) << error;
        glb_ = new fs::path(temp_->Path() / "personagem.glb");
        ASSERT_TRUE(ConvertAnimatedFbx(*model_, *glb_, error)) << error;
    }
    static void TearDownTestSuite() {
        delete glb_;
        delete model_;
        delete temp_;
    }
    static inline test::TempDir* temp_ = new test::TempDir();
    static inline ImportedModel* model_ = new ImportedModel();
    static inline fs::path* glb_ = nullptr;
};

TEST_F(FbxToGlbTest, PassesTheValidator) {
    const test::ValidatorRun run = test::ValidateGltfFile(*glb_);
    // A run with a skip reason has no verdict, so the test is reported as skipped and not as
    // passed.
    if (!run.skipReason.empty()) GTEST_SKIP() << run.skipReason;
    EXPECT_TRUE(run.passed) << run.output;
}

TEST_F(FbxToGlbTest, SkinnedAtRestGivesTheStaticImportsPositions) {
    // Exactly one mesh node must carry a skin; a conversion that baked the pose into plain meshes
    // would match the positions but return 0.
    EXPECT_EQ(ExpectRestMatchesStatic(*glb_, *model_), 1u);
}

TEST(FbxToGlb, StaticScenesKeepMaterialsPicturesAndMirrors) {
    // Textured, mirrored and eight-cornered meshes of the import fixtures.
    test::TempDir temp;
    ImportedModel model;
    std::string error;
    ASSERT_TRUE(ImportModel({fs::path(QUORIN_TEST_DATA_DIR) / "fbx" / "cubos.fbx"}, model, error))
        << error;
    const fs::path out = temp / "cubos.glb";
    ASSERT_TRUE(ConvertAnimatedFbx(model, out, error)) << error;
    // Zero means that no node has a skin, so the positions were compared through the node
    // transforms alone.
    EXPECT_EQ(ExpectRestMatchesStatic(out, model), 0u);
    const test::ValidatorRun run = test::ValidateGltfFile(out);
    // A plain condition stands here in place of GTEST_SKIP, so that the checks below still run
    // without the validator.
    if (run.skipReason.empty()) {
        EXPECT_TRUE(run.passed) << run.output;
    }
    const GlbFile file(test::ReadFileBytes(out));
    // A set shows which names exist, not how often each one occurs.
    std::set<std::string> names;
    for (const Json& material : file.json.At("materials").items)
        names.insert(material.At("name").TextOr(""));
    EXPECT_EQ(names, (std::set<std::string>{"Tijolo", "Liso"}));
    ASSERT_EQ(file.json.At("images").items.size(), 1u) << "the brick picture, embedded";
    EXPECT_EQ(file.json.At("images")[0].At("mimeType").TextOr(""), "image/png");
    // The key itself must be absent, as glTF does not allow an empty animations array.
    EXPECT_FALSE(file.json.Has("animations"));
}

TEST_F(FbxToGlbTest, AnimationsAreSampledOnTheThirtiethGrid) {
    const GlbFile file(test::ReadFileBytes(*glb_));
    std::set<std::string> names;
    for (const Json& animation : file.json.At("animations").items) {
        names.insert(animation.At("name").TextOr(""));
        // Single-key samplers are allowed, but each clip needs at least one sampler with more than
        // one key.
        bool moving = false;
        for (const Json& sampler : animation.At("samplers").items) {
            EXPECT_EQ(sampler.At("interpolation").TextOr(""), "LINEAR");
            const auto times = file.Read<float>(sampler.At("input").IntOr(0), 1);
            ASSERT_FALSE(times.empty());
            moving = moving || times.size() > 1;
            // Key k must lie at k / 30 seconds counted from zero, so key 15 is at 0.5. A clip that
            // kept a start offset or the source frame rate would fail.
            for (std::size_t k = 0; k < times.size(); ++k)
                EXPECT_NEAR(times[k], static_cast<float>(k) / 30.0f, 1e-6f);
        }
        EXPECT_TRUE(moving) << animation.At("name").TextOr("");
    }
    // The clip name may or may not carry the object name in front, which is why the search below
    // looks for a substring.
    EXPECT_TRUE(names.count("Braco|Acenar") == 1 || names.count("Acenar") == 1) << names.size();

    // "Acenar" bends one bone by 0.8 rad over half a second (12 frames at 24
    // fps): 16 keys at 30 Hz, ending at that angle; what does not move is one key.
    for (const Json& animation : file.json.At("animations").items) {
        if (animation.At("name").TextOr("").find("Acenar") == std::string::npos) continue;
        std::size_t oneKey = 0;
        bool bent = false;
        for (const Json& channel : animation.At("channels").items) {
            const Json& sampler = animation.At(
                "samplers")[static_cast<std::uint64_t>(channel.At("sampler").IntOr(0))];
            const auto times = file.Read<float>(sampler.At("input").IntOr(0), 1);
            // Still tracks are counted and passed over, as the key count and angle checks below
            // apply only to moving ones.
            if (times.size() == 1) {
                ++oneKey;
                continue;
            }
            EXPECT_EQ(times.size(), 16u);
            if (channel.At("target").At("path").TextOr("") != "rotation") continue;
            // Four floats per key in the order x, y, z, w, so the last key starts at size - 4.
            const auto q = file.Read<float>(sampler.At("output").IntOr(0), 4);
            const float first = std::fabs(q[3]);
            const float last = std::fabs(q[q.size() - 1]);
            // The angle between the first and last key, whatever the bone's axes.
            const float dot = std::fabs(q[0] * q[q.size() - 4] + q[1] * q[q.size() - 3] +
                                        q[2] * q[q.size() - 2] + q[3] * q[q.size() - 1]);
            // The dot product of two unit quaternions is the cosine of half the angle between
            // them: 0.8 / 2 = 0.4, about 0.921. The absolute value is needed because q and -q are
            // the same rotation.
            EXPECT_NEAR(dot, std::cos(0.4f), 1e-3f) << first << " " << last;
            bent = true;
        }
        // Without this, a clip whose rotations had all collapsed to one key would skip the angle
        // check unnoticed.
        EXPECT_TRUE(bent);
        EXPECT_GE(oneKey, 3u) << "the still tracks collapse to one key";
    }

    // The engine's reader takes the same file: joints, weights and sampled clips.
    Model read = ReadGltfModel(glb_->string().c_str(), false);
    EXPECT_EQ(read.boneCount, 2);
    int count = 0;
    ModelAnimation* clips = ReadGltfAnimations(glb_->string().c_str(), &count);
    EXPECT_EQ(count, 2);
    // The clips are released with the count that the reader returned, and separately from the
    // model.
    UnloadModelFileAnimations(clips, count);
    FreeReadModel(read);

    // And the character processing makes a bundle of it.
    AssetBundle bundle;
    ProcessReport report;
    // Starts as true so that the check below proves the call cleared it.
    bool raw = true;
    std::string error;
    ASSERT_TRUE(ProcessCharacter(*glb_, *model_, ProcessOptions{}, bundle, report, raw, error))
        << error;
    EXPECT_FALSE(raw);
    EXPECT_EQ(bundle.bones.size(), 2u);
    EXPECT_EQ(bundle.animations.size(), 2u);
    // With default options the reported triangle count must equal that of the static import.
    EXPECT_EQ(report.triangles, model_->Triangles());
}

TEST(FbxToGlb, FailuresLeaveTheTargetAlone) {
    test::TempDir temp;
    ImportedModel model;
    // Holds a dummy text, so the comparison below shows that the failing call replaced it.
    std::string error = "antes";
    // Only the source path is filled in: the conversion opens the FBX again through it and does
    // not rely on the imported meshes alone.
    model.source = temp / "falta.fbx";
    const fs::path out = temp / "saida.glb";
    EXPECT_FALSE(ConvertAnimatedFbx(model, out, error));
    EXPECT_EQ(error, "Não foi possível abrir o FBX.");
    // An empty file exists and can be opened, so this reaches the parsing failure rather than the
    // opening one.
    test::WriteFileBytes(temp / "vazio.fbx", "");
    model.source = temp / "vazio.fbx";
    EXPECT_FALSE(ConvertAnimatedFbx(model, out, error));
    // Searching backwards from position 0 is a prefix test; the detail after the prefix is left
    // open.
    EXPECT_EQ(error.rfind("FBX inválido: ", 0), 0u) << error;
    // Both failed calls were given the same target, so one check covers them.
    EXPECT_FALSE(fs::exists(out));

    // The same stem is asked for twice with nothing written in between. The names can differ only
    // if the first call already reserved its own.
    const fs::path a = UniqueGlbPath(temp.Path(), "pacote");
    const fs::path b = UniqueGlbPath(temp.Path(), "pacote");
    EXPECT_NE(a, b);
    EXPECT_TRUE(fs::exists(a) && fs::exists(b)) << "each name is claimed on disk";
}

}  // namespace
}  // namespace quorin::core
