/*
 * Checks the bundle reader and writer from both sides: bundles built in memory are written, read
 * back and compared, and byte strings made by hand reach the older versions and the broken layouts
 * that the writer does not produce. Bytes builds a body, File puts the tag and version before it
 * and the checksum after it, and Read passes the result to both the stream reader and the
 * in-memory reader. A hand-made body therefore carries a correct checksum, and a failure comes
 * from the body itself. Refusals are mostly compared by their exact sentence, so the order of the
 * reader's checks is tested too.
 */
#include "core/foundation/asset_bundle_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

using namespace quorin::core;

namespace {

// Little-endian byte builder for hand-made files of every version.
struct Bytes {
    std::string s;

    // Each builder call returns the object itself, so a record can be written as one chain in file
    // order.
    Bytes& U8(std::uint8_t v) {
        s.push_back(static_cast<char>(v));
        return *this;
    }
    Bytes& U16(std::uint16_t v) { return Raw(&v, 2); }
    Bytes& U32(std::uint32_t v) { return Raw(&v, 4); }
    Bytes& I32(std::int32_t v) { return Raw(&v, 4); }
    Bytes& U64(std::uint64_t v) { return Raw(&v, 8); }
    Bytes& F32(float v) { return Raw(&v, 4); }
    // Length first as four bytes, then the characters with no terminator: "abc" takes 7 bytes.
    Bytes& Text(const std::string& t) {
        U32(static_cast<std::uint32_t>(t.size()));
        s += t;
        return *this;
    }
    Bytes& Floats(std::initializer_list<float> values) {
        for (float v : values) F32(v);
        return *this;
    }
    Bytes& Zeros(std::size_t n) {
        s.append(n, '\0');
        return *this;
    }
    Bytes& Raw(const void* p, std::size_t n) {
        // The tests run on little-endian machines, as the format itself is.
        s.append(static_cast<const char*>(p), n);
        return *this;
    }
    // Mesh, material and texture counts, reserved word, box, source hash and name.
    Bytes& Header(std::uint32_t meshes, std::uint32_t materials, std::uint32_t textures,
                  const std::string& source = "") {
        // With an empty source the header takes 16 + 24 + 8 + 4 = 52 bytes, a number the
        // truncation cases below count on. The reserved word is filled with a value other than 0
        // because the reader must not care about it, while the writer puts 0 there.
        U32(meshes).U32(materials).U32(textures).U32(0xdeadbeef);
        Floats({0, 0, 0, 1, 1, 0}).U64(99).Text(source);
        return *this;
    }
    // Width, height, kind, byte count and one pixel: 20 bytes. From version 4 on the kind is the
    // encoding, where 0 means raw. In versions 1 to 3 the same word is the channel count, so those
    // files must pass 4.
    Bytes& RawTexture1x1(std::uint32_t kind = 0) {
        return U32(1).U32(1).U32(kind).U32(4).U8(10).U8(20).U8(30).U8(40);
    }
    // A full material record with the given alpha mode and default slots.
    Bytes& MaterialV4(std::uint8_t alphaMode = 0, std::uint32_t uvSet = 0) {
        // Twelve floats, four bytes and five slots of 40 bytes make a record of 48 + 4 + 200 = 252
        // bytes.
        Floats({1, 1, 1, 1, 0, 0, 0, 1, 1, 1, 1, 0.5f});
        U8(alphaMode).U8(0).U8(0).U8(0);
        for (int i = 0; i < 5; ++i) {
            // No texture, the chosen UV set and a transform that changes nothing. All five slots
            // get the same set, so a bad one is already met in slot 0.
            I32(-1).U32(uvSet).Floats({1, 0, 0, 0, 1, 0});
            U16(0).U16(0).U16(10497).U16(10497);
        }
        return *this;
    }
    // A triangle mesh record with positions and indices only.
    Bytes& Triangle(std::int32_t material = -1) {
        // Material, vertex count, index count and attribute flags. The flags are 0, so the nine
        // position floats are followed directly by the indices: 16 + 36 + 6 = 58 bytes.
        I32(material).U32(3).U32(3).U32(0);
        Floats({0, 0, 0, 1, 0, 0, 0, 1, 0});
        return U16(0).U16(1).U16(2);
    }
};

// The checksum covers the body alone. The tag and the version stand outside it, so a test can
// change those first 8 bytes without having to compute the sum again.
std::string File(std::uint32_t version, const std::string& body, const char* tag = "QRNA") {
    Bytes f;
    f.s.append(tag, 4);
    f.U32(version);
    f.s += body;
    // The sum is taken after the body is complete, so even a damaged body passes verification and
    // gets as far as the structural checks.
    f.U64(Fnv1a64(body.data(), body.size(), FnvSeed));
    return f.s;
}

struct ReadOutcome {
    bool ok = false;
    std::string problem;
    // Kept after a failed read as well, since one test looks at what the reader had stored before
    // it refused the file.
    AssetBundle bundle;
};

ReadOutcome Read(const std::string& bytes, bool verify = true) {
    ReadOutcome r;
    std::istringstream in(bytes);
    r.ok = ReadAssetBundle(in, r.bundle, r.problem, verify);
    // The in-memory reader must agree with the stream reader on every input.
    AssetBundle other;
    std::string otherProblem;
    // Only the verdict is compared when both succeed. The content of the second bundle is not
    // looked at.
    EXPECT_EQ(ReadAssetBundleBytes(bytes.data(), bytes.size(), other, otherProblem, verify), r.ok);
    if (!r.ok) {
        // A sentence only has meaning after a failure, so it is compared only then.
        EXPECT_EQ(otherProblem, r.problem);
    }
    return r;
}

// EXPECT_TRUE does not stop the test, so after a failed write the caller gets whatever reached the
// stream, with the reason in the test output.
std::string Write(const AssetBundle& b) {
    std::ostringstream out;
    std::string problem;
    EXPECT_TRUE(WriteAssetBundle(out, b, problem)) << problem;
    return out.str();
}

// The base moves the translation only, which lets a pose that lands in the wrong place be noticed:
// Pose(2) sits at 2, 3, 4. The rotation has length 1, as 0.36 + 0.64 = 1.
BundlePose Pose(float base) {
    BundlePose p;
    p.translation = {base, base + 1, base + 2};
    p.rotation = {0, 0, 0.6f, 0.8f};
    p.scale = {1, 2, 3};
    return p;
}

// A bundle that uses every field of version 4.
AssetBundle RichBundle() {
    AssetBundle b;
    b.source = "casa_de_pedra.glb";
    b.sourceHash = 0x0123456789abcdefull;
    BundleTexture raw;
    raw.width = 2;
    raw.height = 1;
    // Raw pixels must match the size exactly: 2 x 1 pixels of 4 bytes are 8 bytes.
    raw.bytes = {1, 2, 3, 4, 5, 6, 7, 8};
    BundleTexture png;
    png.width = 640;
    png.height = 480;
    png.encoding = TextureEncodingPng;
    // Far too few bytes for a picture of 640 by 480, and the bundle is still accepted: compressed
    // textures are stored as they are, with the size taken from the record.
    png.bytes = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 1, 2};
    BundleTexture jpeg;
    // The largest side that passes. A height of 16385 is refused in StructuralSentences.
    jpeg.width = 16384;
    jpeg.height = 3;
    jpeg.encoding = TextureEncodingJpeg;
    jpeg.bytes = {0xFF, 0xD8, 0xFF, 0xE0, 9};
    // This order fixes the texture indices used by the slots below: raw is 0, png is 1 and jpeg is
    // 2.
    b.textures = {raw, png, jpeg};

    SurfaceMaterial m;
    m.baseColor = {0.5f, 0.25f, 1.0f, 0.75f};
    // Values above 1 here, and the negative normal scale below, must come back unchanged, so
    // nothing may clamp them on the way.
    m.emissive = {3.0f, 0.0f, 99999.0f};
    m.metallic = 0.1f;
    m.roughness = 0.9f;
    m.normalScale = -2.5f;
    m.occlusionStrength = 0.3f;
    m.alphaCutoff = 0.33f;
    m.alphaMode = AlphaModeBlend;
    m.doubleSided = true;
    m.unlit = true;
    m.Slot(SlotBaseColor).texture = 1;
    // The fields in order are texture, UV set, the six transform numbers, two filters and two
    // wraps. Every one differs from the slot defaults, so a field that is skipped or swapped shows
    // up in the comparison.
    m.Slot(SlotNormal) = {2, 1, {0.5f, 0.0f, 0.25f, 0.0f, 2.0f, -1.0f}, 9729, 9987, 33071, 33648};
    // The second material is left at its defaults, which checks that these survive the file too.
    b.materials = {m, SurfaceMaterial()};

    BundleMesh a;
    a.material = 1;
    // Twelve floats are 4 vertices, and every other per-vertex array must fit that count: 12
    // normals, 8 for each UV set, 16 color bytes and 16 tangent floats.
    a.positions = {-1, -2, -3, 4, 5, 6, 0.5f, 0.25f, 7, 1, 1, 1};
    a.normals = {0, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0};
    a.texcoords = {0, 0, 1, 0, 0, 1, 1, 1};
    a.colors = {255, 0, 0, 255, 0, 255, 0, 128, 1, 2, 3, 4, 9, 9, 9, 9};
    a.tangents.assign(16, 0.5f);
    a.texcoords2 = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f};
    a.indices = {0, 1, 2, 2, 1, 3};
    BundleMesh c;
    // -1 means no material. This mesh also leaves out every optional attribute, so the full and
    // the bare layout follow each other in one file, and a wrong size for the first would spoil
    // the second.
    c.material = -1;
    c.positions = {10, 10, 10, 11, 10, 10, 10, 12, 10};
    c.indices = {2, 1, 0};
    b.meshes = {a, c};
    // Five vertices of three floats. A hull that is present needs 4 to 256 vertices.
    b.hull = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1};
    b.bounds.min.x = 555.0f;  // ignored by the writer
    return b;
}

// Takes the version 4 bundle and adds bones, animations and skin data, any of which needs version
// 5. The second mesh stays without skin, so both kinds are read from one file.
AssetBundle SkinnedBundle() {
    AssetBundle b = RichBundle();
    b.bones.resize(2);
    b.bones[0].name = "quadril";
    b.bones[0].rest = Pose(1);
    // 31 characters is the longest name that passes. 32 is refused in StructuralSentences.
    b.bones[1].name = std::string(31, 'p');
    b.bones[1].parent = 0;
    b.bones[1].rest = Pose(2);
    BundleAnimation walk;
    walk.name = "andar";
    walk.frames = 3;
    // Poses are stored for every frame and bone: 3 frames x 2 bones = 6.
    for (int i = 0; i < 6; ++i) walk.poses.push_back(Pose(float(i)));
    BundleAnimation still;
    still.name = "";
    // An animation with no name, no frames and no poses is valid and must not be dropped.
    still.frames = 0;
    b.animations = {walk, still};
    // Four joints per vertex, 16 for the 4 vertices, each 0 or 1 because there are two bones. The
    // weights below give every vertex 4 x 0.25 = 1.
    b.meshes[0].joints = {0, 1, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 1, 0, 1, 0};
    b.meshes[0].weights.assign(16, 0.25f);
    return b;
}

// Leaves the version out, so the tests check it themselves. A failed ASSERT returns from this
// helper only, and the calling test goes on.
void ExpectSameContent(const AssetBundle& read, const AssetBundle& written) {
    // The sizes must match before the loop, which uses one index for both lists. The same guard
    // stands before each later loop.
    ASSERT_EQ(read.meshes.size(), written.meshes.size());
    for (std::size_t i = 0; i < read.meshes.size(); ++i) {
        const BundleMesh& x = read.meshes[i];
        const BundleMesh& y = written.meshes[i];
        EXPECT_EQ(x.material, y.material);
        EXPECT_EQ(x.positions, y.positions);
        EXPECT_EQ(x.normals, y.normals);
        EXPECT_EQ(x.texcoords, y.texcoords);
        EXPECT_EQ(x.colors, y.colors);
        EXPECT_EQ(x.tangents, y.tangents);
        EXPECT_EQ(x.texcoords2, y.texcoords2);
        EXPECT_EQ(x.indices, y.indices);
        EXPECT_EQ(x.joints, y.joints);
        EXPECT_EQ(x.weights, y.weights);
    }
    ASSERT_EQ(read.materials.size(), written.materials.size());
    for (std::size_t i = 0; i < read.materials.size(); ++i) {
        EXPECT_TRUE(read.materials[i] == written.materials[i]) << "material " << i;
    }
    ASSERT_EQ(read.textures.size(), written.textures.size());
    for (std::size_t i = 0; i < read.textures.size(); ++i) {
        EXPECT_EQ(read.textures[i].width, written.textures[i].width);
        EXPECT_EQ(read.textures[i].height, written.textures[i].height);
        EXPECT_EQ(read.textures[i].encoding, written.textures[i].encoding);
        EXPECT_EQ(read.textures[i].bytes, written.textures[i].bytes);
    }
    EXPECT_EQ(read.hull, written.hull);
    ASSERT_EQ(read.bones.size(), written.bones.size());
    for (std::size_t i = 0; i < read.bones.size(); ++i) {
        EXPECT_EQ(read.bones[i].name, written.bones[i].name);
        EXPECT_EQ(read.bones[i].parent, written.bones[i].parent);
        EXPECT_EQ(read.bones[i].rest.rotation, written.bones[i].rest.rotation);
        EXPECT_EQ(read.bones[i].rest.scale, written.bones[i].rest.scale);
    }
    ASSERT_EQ(read.animations.size(), written.animations.size());
    for (std::size_t i = 0; i < read.animations.size(); ++i) {
        EXPECT_EQ(read.animations[i].name, written.animations[i].name);
        EXPECT_EQ(read.animations[i].frames, written.animations[i].frames);
        ASSERT_EQ(read.animations[i].poses.size(), written.animations[i].poses.size());
        for (std::size_t p = 0; p < read.animations[i].poses.size(); ++p) {
            EXPECT_EQ(read.animations[i].poses[p].translation,
                      written.animations[i].poses[p].translation);
        }
    }
    EXPECT_EQ(read.source, written.source);
    EXPECT_EQ(read.sourceHash, written.sourceHash);
    // The expected box is computed from the written meshes. The bounds field of the written bundle
    // cannot be used, since RichBundle puts 555 there on purpose.
    const BoundingBox box = BundleBounds(written);
    EXPECT_EQ(read.bounds.min.x, box.min.x);
    EXPECT_EQ(read.bounds.min.y, box.min.y);
    EXPECT_EQ(read.bounds.min.z, box.min.z);
    EXPECT_EQ(read.bounds.max.x, box.max.x);
    EXPECT_EQ(read.bounds.max.y, box.max.y);
    EXPECT_EQ(read.bounds.max.z, box.max.z);
}

// A stream that cannot tell its position, like a pipe.
class PipeBuffer : public std::streambuf {
public:
    // The read area points into the object's own copy of the bytes, so that copy must not change
    // afterwards. No seek function is overridden, and the base class answers every position
    // request with failure, which is what makes tellg fail.
    explicit PipeBuffer(const std::string& bytes) : bytes_(bytes) {
        char* p = bytes_.data();
        setg(p, p, p + bytes_.size());
    }

private:
    std::string bytes_;
};

}  // namespace

// The size adds up as 8 for tag and version, 52 for the header with an empty source, 20 for the
// texture, 4 for the hull count of 0 and 8 for the checksum: 92.
TEST(AssetBundleFile, SmallestTextureBundleIsNinetyTwoBytes) {
    AssetBundle b;
    BundleTexture t;
    t.width = 1;
    t.height = 1;
    t.bytes = {1, 2, 3, 4};
    b.textures.push_back(t);
    const std::string bytes = Write(b);
    ASSERT_EQ(bytes.size(), 92u);
    EXPECT_EQ(bytes.substr(0, 4), "QRNA");
    // The version is little-endian, so its low byte at offset 4 is enough to tell small versions
    // apart.
    EXPECT_EQ(bytes[4], 4);
    std::uint64_t checksum = 0;
    // The checksum takes the last 8 bytes, from 84 on, and covers the 76 bytes between offsets 8
    // and 84. It is copied out because a string gives no alignment for a 64-bit read.
    std::memcpy(&checksum, bytes.data() + 84, 8);
    EXPECT_EQ(checksum, Fnv1a64(bytes.data() + 8, 76, FnvSeed));
    // The reserved word is written 0.
    EXPECT_EQ(bytes.substr(20, 4), std::string(4, '\0'));

    ReadOutcome r = Read(bytes);
    ASSERT_TRUE(r.ok) << r.problem;
    EXPECT_EQ(r.bundle.version, 4u);
    ExpectSameContent(r.bundle, b);
}

TEST(AssetBundleFile, VersionFourRoundTrip) {
    const AssetBundle b = RichBundle();
    const std::string bytes = Write(b);
    EXPECT_EQ(bytes[4], 4);
    ReadOutcome r = Read(bytes);
    ASSERT_TRUE(r.ok) << r.problem;
    EXPECT_EQ(r.bundle.version, 4u);
    ExpectSameContent(r.bundle, b);
    // Writing what was read gives the same bytes.
    EXPECT_EQ(Write(r.bundle), bytes);
}

TEST(AssetBundleFile, VersionFiveRoundTrip) {
    const AssetBundle b = SkinnedBundle();
    const std::string bytes = Write(b);
    // Nobody asks for a version: the writer chooses 5 because the content needs it, and stays at 4
    // for RichBundle.
    EXPECT_EQ(bytes[4], 5);
    ReadOutcome r = Read(bytes);
    ASSERT_TRUE(r.ok) << r.problem;
    EXPECT_EQ(r.bundle.version, 5u);
    ExpectSameContent(r.bundle, b);

    // Bones alone, without any skinned mesh, also need version 5.
    AssetBundle bonesOnly = RichBundle();
    // A single bone with default values, while no mesh has joints or weights.
    bonesOnly.bones.resize(1);
    const std::string second = Write(bonesOnly);
    EXPECT_EQ(second[4], 5);
    r = Read(second);
    ASSERT_TRUE(r.ok) << r.problem;
    ExpectSameContent(r.bundle, bonesOnly);
}

TEST(AssetBundleFile, WriterRefusesWhatDoesNotValidate) {
    AssetBundle b = RichBundle();
    // Joint 0 would be the first bone, but this bundle has none. Sentences count from 1, so mesh 0
    // is called "malha 1".
    b.meshes[0].joints.assign(16, 0);
    b.meshes[0].weights.assign(16, 1.0f);
    std::ostringstream out;
    std::string problem;
    EXPECT_FALSE(WriteAssetBundle(out, b, problem));
    EXPECT_EQ(problem, "A malha 1 aponta para um osso que não existe.");
    // Validation comes before the first byte, so a refused bundle leaves the stream untouched.
    EXPECT_TRUE(out.str().empty());

    std::ostringstream broken;
    // The bundle itself is valid here, so the only thing that can fail is the stream, and that has
    // its own sentence.
    broken.setstate(std::ios::badbit);
    EXPECT_FALSE(WriteAssetBundle(broken, RichBundle(), problem));
    EXPECT_EQ(problem, "Não deu para gravar os bytes do pacote.");
}

// Covers what is checked before the body is looked at: length, tag, version and checksum, each
// with its own sentence.
TEST(AssetBundleFile, PrefixSentences) {
    const std::string good = Write(RichBundle());
    struct Case {
        std::string bytes;
        const char* sentence;
    };
    std::string version0 = good;
    // Changing the tag or the version leaves the checksum correct, so these copies can only fail
    // for the byte that was changed.
    version0[4] = 0;
    std::string version6 = good;
    version6[4] = 6;
    std::string wrongTag = good;
    wrongTag[3] = 'B';
    // The lengths stand on the borders: under 8 bytes there is no full tag and version, and from 8
    // to 15 there is no room for the checksum. With just the last byte missing, the final 8 bytes
    // are still taken as the sum, but shifted by one, so they do not match.
    const std::vector<Case> cases = {
        {"", "O arquivo é curto demais para ser um pacote .qrnasset."},
        {good.substr(0, 7), "O arquivo é curto demais para ser um pacote .qrnasset."},
        {good.substr(0, 8), "O pacote está truncado: falta a soma de verificação."},
        {good.substr(0, 15), "O pacote está truncado: falta a soma de verificação."},
        {wrongTag, "O arquivo não é um pacote .qrnasset."},
        {version0, "O pacote é da versão 0; este QUORIN lê as versões 1 a 5."},
        {version6, "O pacote é da versão 6; este QUORIN lê as versões 1 a 5."},
        {good.substr(0, good.size() - 1),
         "A soma de verificação do pacote não bate; o arquivo está corrompido."},
    };
    for (const Case& c : cases) {
        ReadOutcome r = Read(c.bytes);
        EXPECT_FALSE(r.ok) << c.sentence;
        EXPECT_EQ(r.problem, c.sentence) << c.bytes.size() << " bytes";
    }
}

TEST(AssetBundleFile, EarlierTagReadsTheSame) {
    const std::string good = Write(SkinnedBundle());
    std::string earlier = good;
    // The reader accepts this tag as well as QRNA. It has the same length and lies outside the
    // checksum, so nothing else in the file needs to change.
    earlier.replace(0, 4, "TSKA");
    ReadOutcome r = Read(earlier);
    ASSERT_TRUE(r.ok) << r.problem;
    ExpectSameContent(r.bundle, SkinnedBundle());
}

TEST(AssetBundleFile, EveryFlippedByteBreaksTheChecksum) {
    const std::string good = Write(SkinnedBundle());
    const std::string sentence =
        "A soma de verificação do pacote não bate; o arquivo está corrompido.";
    // Starts at 8 because the tag and the version are not covered by the sum and have their own
    // sentences.
    for (std::size_t i = 8; i < good.size(); ++i) {
        std::string bad = good;
        // XOR with a value other than 0 changes the byte every time. One changed byte also always
        // changes an FNV-1a sum of the same length, so no position can slip through by chance.
        bad[i] = static_cast<char>(bad[i] ^ 0x5a);
        EXPECT_EQ(Read(bad).problem, sentence) << "byte " << i;
        // Unverified, a flip only fails when it breaks the structure or the validation.
        ReadOutcome unverified = Read(bad, false);
        EXPECT_NE(unverified.problem, sentence);
        // The last 8 bytes are the checksum itself. With verification off they are not compared,
        // and the body before them is whole, so the read must succeed.
        if (i >= good.size() - 8) {
            EXPECT_TRUE(unverified.ok) << "checksum byte " << i;
        }
    }
}

TEST(AssetBundleFile, EveryTruncationFailsCleanly) {
    const std::string good = Write(SkinnedBundle());
    for (std::size_t n = 0; n < good.size(); ++n) {
        // Verification is off so that the structural checks have to find the cut themselves. With
        // it on, the checksum would refuse most of these prefixes first.
        ReadOutcome r = Read(good.substr(0, n), false);
        EXPECT_FALSE(r.ok) << n;
        EXPECT_FALSE(r.problem.empty()) << n;
    }
}

TEST(AssetBundleFile, ReadsFromTheCurrentPositionAndFromPipes) {
    const std::string good = Write(RichBundle());
    // Four bytes of junk stand before the bundle. The reader must start where the stream is, not
    // at its beginning, and must not count the junk in the size.
    std::istringstream in("lixo" + good);
    in.seekg(4);
    AssetBundle b;
    std::string problem;
    ASSERT_TRUE(ReadAssetBundle(in, b, problem)) << problem;
    ExpectSameContent(b, RichBundle());

    PipeBuffer pipe(good);
    std::istream piped(&pipe);
    // The same bundle object is filled a second time. The comparison after it holds only if the
    // old content is replaced and not added to.
    ASSERT_TRUE(ReadAssetBundle(piped, b, problem)) << problem;
    ExpectSameContent(b, RichBundle());

    // 12 bytes hold the tag and version but not the 8 bytes of the checksum, so the sentence is
    // the same one that a seekable stream gives.
    PipeBuffer shortPipe(good.substr(0, 12));
    std::istream shortPiped(&shortPipe);
    EXPECT_FALSE(ReadAssetBundle(shortPiped, b, problem));
    EXPECT_EQ(problem, "O pacote está truncado: falta a soma de verificação.");
}

// A version 1 material stores only a color, one texture and the two-sided flag. Everything else
// checked here is filled in by the reader, so these numbers are fixed behavior for old files.
TEST(AssetBundleFile, VersionOneMaterialsTakeTheOldLook) {
    Bytes body;
    body.Header(1, 1, 1, "velho.obj").RawTexture1x1(4);
    // Twelve bytes: the color as four bytes, the texture index, the two-sided flag and three bytes
    // that must have no effect. The flag is 7 to show that any value other than 0 counts as true.
    body.U8(255).U8(0).U8(51).U8(255).I32(0).U8(7).U8(1).U8(2).U8(3);
    // The flags announce normals, UVs and colors, and the data follows the positions in that
    // order.
    body.I32(0).U32(3).U32(3).U32(1 | 2 | 4);
    body.Floats({0, 0, 0, 1, 0, 0, 0, 1, 0});
    body.Floats({0, 0, 1, 0, 0, 1, 0, 0, 1});
    body.Floats({0, 0, 1, 0, 0, 1});
    // Stored little-endian, so 0xff0000ff becomes the bytes ff 00 00 ff, and colors[3] is the last
    // of them.
    body.U32(0xff0000ff).U32(0xff00ff00).U32(0xffff0000);
    // The body ends with the indices. Version 1 has no hull count, so the hull comes back empty.
    body.U16(0).U16(1).U16(2);
    ReadOutcome r = Read(File(1, body.s));
    ASSERT_TRUE(r.ok) << r.problem;
    const AssetBundle& b = r.bundle;
    EXPECT_EQ(b.version, 1u);
    EXPECT_EQ(b.source, "velho.obj");
    EXPECT_EQ(b.sourceHash, 99u);
    EXPECT_EQ(b.bounds.max.y, 1.0f);
    EXPECT_EQ(b.textures[0].encoding, 0u);
    EXPECT_EQ(b.textures[0].bytes, (std::vector<std::uint8_t>{10, 20, 30, 40}));
    const SurfaceMaterial& m = b.materials[0];
    EXPECT_EQ(m.baseColor[0], 1.0f);
    EXPECT_EQ(m.baseColor[1], 0.0f);
    // A color byte is divided by 255, so 51 becomes 0.2. The test does the same division to get
    // exactly the same float.
    EXPECT_EQ(m.baseColor[2], 51.0f / 255.0f);
    EXPECT_TRUE(m.doubleSided);
    EXPECT_EQ(m.alphaMode, AlphaModeMask);
    EXPECT_EQ(m.alphaCutoff, 0.4f);
    EXPECT_EQ(m.metallic, 0.0f);
    EXPECT_EQ(m.roughness, 0.85f);
    EXPECT_EQ(m.normalScale, 0.0f);
    EXPECT_EQ(m.occlusionStrength, 1.0f);
    EXPECT_FALSE(m.unlit);
    EXPECT_EQ(m.Slot(SlotBaseColor).texture, 0);
    // Only the base color slot can have a texture in this version. The other four must look like
    // untouched slots.
    for (int s = 1; s < 5; ++s) {
        EXPECT_EQ(m.Slot(s).texture, -1);
        EXPECT_EQ(m.Slot(s).wrapS, 10497);
        EXPECT_FALSE(m.Slot(s).Transformed());
    }
    ASSERT_EQ(b.meshes.size(), 1u);
    EXPECT_EQ(b.meshes[0].normals.size(), 9u);
    EXPECT_EQ(b.meshes[0].texcoords.size(), 6u);
    EXPECT_EQ(b.meshes[0].colors[3], 0xff);
    EXPECT_TRUE(b.hull.empty());
}

TEST(AssetBundleFile, VersionsTwoAndThreeMapTheirTextureIndices) {
    for (std::uint32_t version : {2u, 3u}) {
        Bytes body;
        body.Header(1, 1, 3).RawTexture1x1(4).RawTexture1x1(4).RawTexture1x1(4);
        // The color as four bytes, then four texture indices in the order base color, normal,
        // metallic-roughness and occlusion. The three textures have different indices, so a
        // swapped pair is noticed, and -1 leaves occlusion empty.
        body.U8(0).U8(0).U8(0).U8(255).I32(0).I32(1).I32(2).I32(-1);
        // Metallic, roughness, normal scale and occlusion strength, then the two-sided flag and
        // three padding bytes, for a record of 40 bytes.
        body.Floats({0.5f, 0.25f, 2.0f, 0.75f}).U8(0).Zeros(3);
        body.Triangle(0);
        // The hull begins with version 3: a vertex count of 4 and twelve floats. In version 2 the
        // same bytes would be left over at the end.
        if (version == 3) body.U32(4).Floats({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1});
        ReadOutcome r = Read(File(version, body.s));
        ASSERT_TRUE(r.ok) << r.problem;
        const SurfaceMaterial& m = r.bundle.materials[0];
        EXPECT_EQ(m.Slot(SlotBaseColor).texture, 0);
        EXPECT_EQ(m.Slot(SlotNormal).texture, 1);
        EXPECT_EQ(m.Slot(SlotMetallicRoughness).texture, 2);
        EXPECT_EQ(m.Slot(SlotOcclusion).texture, -1);
        EXPECT_EQ(m.metallic, 0.5f);
        EXPECT_EQ(m.roughness, 0.25f);
        EXPECT_EQ(m.normalScale, 2.0f);
        EXPECT_EQ(m.occlusionStrength, 0.75f);
        EXPECT_EQ(m.alphaMode, AlphaModeMask);
        EXPECT_EQ(m.alphaCutoff, 0.4f);
        EXPECT_FALSE(m.doubleSided);
        EXPECT_EQ(r.bundle.hull.size(), version == 3 ? 12u : 0u);
    }
}

TEST(AssetBundleFile, StructuralSentences) {
    struct Case {
        // Names the case in the failure message, since several cases expect the same sentence.
        const char* what;
        std::uint32_t version;
        std::string body;
        const char* sentence;
    };
    auto body = [] { return Bytes(); };
    // The 65536 x 12 bytes of positions are really there. With fewer, the mesh could be refused
    // for lack of data, and the limit of 65535 vertices would not be what is tested.
    const std::string hugeMesh = [] {
        Bytes b;
        b.Header(1, 0, 0)
            .I32(-1)
            .U32(65536)
            .U32(3)
            .U32(0)
            .Zeros(65536 * 12)
            .U16(0)
            .U16(1)
            .U16(2)
            .U32(0);
        return b.s;
    }();
    // Each body is right up to the one point its name tells, because the reader reports the first
    // problem it meets. Limits are tested with enough bytes present, as with 257 hull vertices
    // followed by 257 x 12 bytes, so that only the count is wrong. Short data misses by little: a
    // hull of 4 vertices needs 48 bytes and gets 40, and a source of 3 characters ends at 55 but
    // is cut at 54. In the material cut, 52 + 20 + 240 leaves 240 of the 252 bytes.
    const std::vector<Case> cases = {
        {"cabeçalho curto", 4, body().U32(1).U32(0).U32(0).Zeros(20).s,
         "O cabeçalho do pacote está truncado."},
        {"fonte curta", 4, body().Header(0, 0, 1, "abc").s.substr(0, 54),
         "O cabeçalho do pacote está truncado."},
        {"texturas demais", 4, body().Header(0, 0, 3).RawTexture1x1().U32(0).s,
         "O pacote declara mais itens do que os bytes que tem."},
        {"materiais demais", 4, body().Header(0, 2, 0).MaterialV4().U32(0).s,
         "O pacote declara mais itens do que os bytes que tem."},
        {"malhas demais", 4, body().Header(1000, 0, 0).Triangle().U32(0).s,
         "O pacote declara mais itens do que os bytes que tem."},
        {"textura truncada", 4, body().Header(0, 0, 2).RawTexture1x1().U32(1).U32(1).U32(0).s,
         "A textura 2 está truncada."},
        {"largura zero", 4, body().Header(0, 0, 1).U32(0).U32(1).U32(0).U32(0).U32(0).s,
         "A textura 1 tem um tamanho ou uma codificação que o pacote não aceita."},
        {"altura grande", 4, body().Header(0, 0, 1).U32(1).U32(16385).U32(1).U32(0).U32(0).s,
         "A textura 1 tem um tamanho ou uma codificação que o pacote não aceita."},
        {"codificação 3", 4, body().Header(0, 0, 1).RawTexture1x1(3).U32(0).s,
         "A textura 1 tem um tamanho ou uma codificação que o pacote não aceita."},
        {"três canais", 1, body().Header(0, 0, 1).RawTexture1x1(3).s,
         "A textura 1 tem um tamanho ou uma codificação que o pacote não aceita."},
        {"canal 0 antigo", 3, body().Header(0, 0, 1).RawTexture1x1(0).U32(0).s,
         "A textura 1 tem um tamanho ou uma codificação que o pacote não aceita."},
        {"bytes crus errados", 4,
         body().Header(0, 0, 1).U32(1).U32(1).U32(0).U32(3).Zeros(3).U32(0).s,
         "A textura 1 não tem os bytes que declara."},
        {"png maior que o arquivo", 4,
         body().Header(0, 0, 1).U32(1).U32(1).U32(1).U32(4000).Zeros(8).U32(0).s,
         "A textura 1 não tem os bytes que declara."},
        {"material truncado", 4,
         body().Header(0, 1, 1).RawTexture1x1().MaterialV4().s.substr(0, 52 + 20 + 240),
         "O material 1 está truncado."},
        {"material antigo truncado", 2, body().Header(0, 2, 1).RawTexture1x1(4).Zeros(60).s,
         "O material 2 está truncado."},
        {"modo de alfa", 4,
         body().Header(0, 1, 1).RawTexture1x1().MaterialV4(3).s.substr(0, 52 + 20 + 240),
         "O material 1 tem um modo de alfa desconhecido."},
        {"uv acima de 2", 4, body().Header(0, 1, 1).RawTexture1x1().MaterialV4(0, 7).U32(0).s,
         "O material 1 usa um conjunto de UV além do segundo."},
        {"malha truncada", 4, body().Header(2, 0, 0).Triangle().Zeros(8).s,
         "A malha 2 está truncada."},
        {"zero vértices", 4, body().Header(1, 0, 0).I32(-1).U32(0).U32(0).U32(0).U32(0).s,
         "A malha 1 declara 0 vértices, fora de 1 a 65535."},
        {"65536 vértices", 4, hugeMesh, "A malha 1 declara 65536 vértices, fora de 1 a 65535."},
        {"tangentes na versão 3", 3,
         body().Header(1, 0, 0).I32(-1).U32(3).U32(3).U32(8).Zeros(36 + 48 + 6).U32(0).s,
         "A malha 1 tem atributos que esta versão não conhece."},
        {"pele na versão 4", 4,
         body().Header(1, 0, 0).I32(-1).U32(3).U32(3).U32(32).Zeros(36 + 60 + 6).U32(0).s,
         "A malha 1 tem atributos que esta versão não conhece."},
        {"bit 64 na versão 5", 5, body().Header(1, 0, 0).I32(-1).U32(3).U32(3).U32(64).Zeros(60).s,
         "A malha 1 tem atributos que esta versão não conhece."},
        {"dados de menos", 4,
         body().Header(1, 0, 0).I32(-1).U32(3).U32(3).U32(1).Zeros(36 + 6 + 4).s,
         "A malha 1 declara mais dados do que o arquivo tem."},
        {"índices demais", 4,
         body().Header(1, 0, 0).I32(-1).U32(3).U32(0xffffffff).U32(0).Zeros(40).s,
         "A malha 1 declara mais dados do que o arquivo tem."},
        {"casco ausente", 3, body().Header(1, 0, 0).Triangle().s,
         "O casco convexo do pacote está truncado ou grande demais."},
        {"casco de 257", 4, body().Header(1, 0, 0).Triangle().U32(257).Zeros(257 * 12).s,
         "O casco convexo do pacote está truncado ou grande demais."},
        {"casco curto", 4, body().Header(1, 0, 0).Triangle().U32(4).Zeros(40).s,
         "O casco convexo do pacote está truncado ou grande demais."},
        {"casco de 2 vértices", 4, body().Header(1, 0, 0).Triangle().U32(2).Zeros(24).s,
         "O casco convexo do pacote tem de 4 a 256 vértices."},
        {"índice fora", 4,
         body()
             .Header(1, 0, 0)
             .I32(-1)
             .U32(3)
             .U32(3)
             .U32(0)
             .Zeros(36)
             .U16(0)
             .U16(1)
             .U16(3)
             .U32(0)
             .s,
         "A malha 1 tem um índice fora dos vértices."},
        {"esqueleto ausente", 5, body().Header(1, 0, 0).Triangle().U32(0).s,
         "O esqueleto do pacote está truncado ou grande demais."},
        {"257 ossos", 5, body().Header(1, 0, 0).Triangle().U32(0).U32(257).Zeros(257 * 48 + 4).s,
         "O esqueleto do pacote está truncado ou grande demais."},
        {"ossos curtos", 5, body().Header(1, 0, 0).Triangle().U32(0).U32(2).Zeros(95).s,
         "O esqueleto do pacote está truncado ou grande demais."},
        {"nome de osso 32", 5,
         body().Header(1, 0, 0).Triangle().U32(0).U32(1).Text(std::string(32, 'n')).Zeros(60).s,
         "O esqueleto do pacote está truncado."},
        {"pose de osso curta", 5,
         body().Header(1, 0, 0).Triangle().U32(0).U32(1).Text("ombro_esq").Zeros(35).s,
         "As animações do pacote estão truncadas."},
        {"animações ausentes", 5,
         body().Header(1, 0, 0).Triangle().U32(0).U32(1).Text("a").I32(-1).Zeros(40).s,
         "As animações do pacote estão truncadas."},
        {"animações demais", 5,
         body()
             .Header(1, 0, 0)
             .Triangle()
             .U32(0)
             .U32(1)
             .Text("a")
             .I32(-1)
             .Zeros(40)
             .U32(3)
             .Zeros(20)
             .s,
         "As animações do pacote estão truncadas."},
        {"nome de animação 32", 5,
         body()
             .Header(1, 0, 0)
             .Triangle()
             .U32(0)
             .U32(1)
             .Text("a")
             .I32(-1)
             .Zeros(40)
             .U32(1)
             .Text(std::string(32, 'x'))
             .U32(0)
             .s,
         "As animações do pacote estão truncadas."},
        {"quadros demais", 5,
         body()
             .Header(1, 0, 0)
             .Triangle()
             .U32(0)
             .U32(1)
             .Text("a")
             .I32(-1)
             .Zeros(40)
             .U32(1)
             .Text("b")
             .U32(0xffffffff)
             .Zeros(80)
             .s,
         "As animações do pacote estão truncadas."},
        {"animação sem ossos", 5,
         body().Header(1, 0, 0).Triangle().U32(0).U32(0).U32(1).Text("b").U32(7).s,
         "O pacote tem animações sem esqueleto."},
        {"bytes sobrando", 4, body().Header(1, 0, 0).Triangle().U32(0).U32(0).s,
         "O pacote tem bytes sobrando depois da última malha."},
        {"bytes sobrando v5", 5, body().Header(1, 0, 0).Triangle().U32(0).U32(0).U32(0).U8(1).s,
         "O pacote tem bytes sobrando depois da última malha."},
    };
    for (const Case& c : cases) {
        // File adds a correct checksum to each broken body, and verification stays on.
        ReadOutcome r = Read(File(c.version, c.body));
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_EQ(r.problem, c.sentence) << c.what;
    }
    // The fixtures differ from a good file only where the case says.
    Bytes good;
    // The three zeros are the counts of hull vertices, bones and animations. This is the "bytes
    // sobrando v5" body without its extra byte, which proves that the common parts are valid and
    // that one byte more is enough to be refused.
    good.Header(1, 0, 0).Triangle().U32(0).U32(0).U32(0);
    ReadOutcome r = Read(File(5, good.s));
    EXPECT_TRUE(r.ok) << r.problem;
}

TEST(AssetBundleFile, UvSetAboveTwoIsStoredAsTwo) {
    Bytes body;
    // The sets that can be used are 0 and 1, so 7 is out of range in all five slots.
    body.Header(0, 1, 1).RawTexture1x1().MaterialV4(0, 7).U32(0);
    ReadOutcome r = Read(File(4, body.s));
    EXPECT_FALSE(r.ok);
    // The read fails, yet the material is already in the bundle. Its set has been cut down to 2,
    // which is still outside the valid range, so the later check refuses it.
    ASSERT_EQ(r.bundle.materials.size(), 1u);
    EXPECT_EQ(r.bundle.materials[0].slots[0].uvSet, 2u);
}
