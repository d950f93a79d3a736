// Bundle upload: models built without a window, and (with the hidden
// application window, Mesa under Xvfb in CI) shared textures with their use
// counts, keys by usage, sampler settings and cooked textures.
#include "core/render/bundle_upload.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/gpu_assets/model.h"
#include "core/gpu_assets/texture_cook_cache.h"
#include "core/platform/window.h"
#include "core/render/surface_registry.h"
#include "core/rhi/api.h"
#include "core/rhi/app_window.h"
#include "tests/support/test_support.h"

// LeakSanitizer looks this hook up by its plain C name, hence the extern "C" outside any
// namespace. It reads one pattern per line and drops leak reports whose stack passes through a
// matching library, so leaks elsewhere still fail the run.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:swrast_dri.so\nleak:libX11.so\n";
}

namespace quorin::core {
namespace {

// Fills an opaque RGBA pattern from the seed and returns it encoded as PNG. The same seed repeats
// the same pixels, while the tests use different seeds so that their textures differ. The bytes
// wrap at 256: with seed 9, index 50 holds 259 - 256 = 3.
std::vector<std::uint8_t> PngOf(int w, int h, unsigned char seed) {
    std::vector<unsigned char> rgba(static_cast<std::size_t>(w) * h * 4);
    for (std::size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = static_cast<unsigned char>(i * 5 + seed);
    for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
    // The Image borrows the vector's pixels, so rgba must stay alive until EncodeImage has
    // returned.
    Image image{rgba.data(), w, h, 1, 7};
    int size = 0;
    unsigned char* png = EncodeImage(image, ".png", &size);
    std::vector<std::uint8_t> bytes(png, png + size);
    // The encoder hands back a C heap buffer. It is freed once its bytes are in the vector, and
    // with free rather than delete.
    std::free(png);
    return bytes;
}

BundleTexture Png(unsigned char seed) {
    BundleTexture t;
    // The declared size has to agree with the size PngOf encodes.
    t.width = 8;
    t.height = 8;
    t.encoding = TextureEncodingPng;
    t.bytes = PngOf(8, 8, seed);
    return t;
}

// A right triangle in the plane y = 0. Its winding gives (2, 0, 0) x (0, 0, -2) = (0, 4, 0), so a
// computed normal points along +y. The stored normals point along +z instead, which lets a test
// tell kept normals from computed ones.
BundleMesh Triangle(int material, bool withNormals) {
    BundleMesh mesh;
    mesh.material = material;
    mesh.positions = {0, 0, 0, 2, 0, 0, 0, 0, -2};
    if (withNormals) mesh.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    mesh.indices = {0, 1, 2};
    return mesh;
}

TEST(BundleUploadNoWindow, ModelIsBuiltWithFallbacks) {
    // The checks below expect fallback textures and meshes without a vertex array, which hold just
    // while no window is open.
    if (platform::WindowReady()) GTEST_SKIP() << "a window is open";
    AssetBundle bundle;
    bundle.textures = {Png(1)};
    SurfaceMaterial surface;
    // Two channels lie outside 0..1 to exercise the clamp: 0.5 becomes 127.5 and rounds to 128, -1
    // becomes 0 and 2 becomes 255.
    surface.baseColor = {1.0f, 0.5f, -1.0f, 2.0f};
    surface.metallic = 0.25f;
    surface.normalScale = 2.0f;
    surface.slots[SlotBaseColor].texture = 0;
    surface.slots[SlotNormal].texture = 0;
    bundle.materials = {surface};
    BundleMesh degenerate = Triangle(5, false);  // material out of range
    // Three equal corners give a zero cross product, so there is no winding to take a normal from.
    degenerate.positions = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    bundle.meshes = {Triangle(0, false), degenerate, Triangle(-1, true)};

    Model model = UploadAssetBundle(bundle, nullptr, true);
    ASSERT_EQ(model.materialCount, 2);  // a default material for the mesh without one
    ASSERT_EQ(model.meshCount, 3);
    EXPECT_EQ(model.meshMaterial[0], 0);
    // Index 5 and index -1 both lead to the one default material added after the bundle's own.
    EXPECT_EQ(model.meshMaterial[1], 1);
    EXPECT_EQ(model.meshMaterial[2], 1);
    const Material& m = model.materials[0];
    EXPECT_EQ(m.maps[0].texture.id, m.maps[2].texture.id);  // the fallback everywhere
    EXPECT_EQ(m.maps[0].color.r, 255);
    EXPECT_EQ(m.maps[0].color.g, 128);
    EXPECT_EQ(m.maps[0].color.b, 0);
    EXPECT_EQ(m.maps[0].color.a, 255);
    // Metallic goes into the red channel: 0.25 * 255 = 63.75, rounded to 64.
    EXPECT_EQ(m.maps[1].color.r, 64);
    EXPECT_EQ(m.maps[1].color.b, 0);  // no normal texture: no normal scale
    const SurfaceDraw* draw = SurfaceOf(m);
    ASSERT_NE(draw, nullptr);
    for (bool has : draw->hasTexture) EXPECT_FALSE(has);
    // The added default material has no surface record, so callers of SurfaceOf must handle null.
    EXPECT_EQ(SurfaceOf(model.materials[1]), nullptr);
    // Normals from the triangle's winding; (0, 1, 0) where it has no area.
    EXPECT_FLOAT_EQ(model.meshes[0].normals[1], 1.0f);
    EXPECT_FLOAT_EQ(model.meshes[1].normals[1], 1.0f);
    EXPECT_FLOAT_EQ(model.meshes[1].normals[0], 0.0f);
    EXPECT_FLOAT_EQ(model.meshes[2].normals[2], 1.0f);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(model.meshes[i].vaoId, 0u);

    // Kept by value so that the lookup can be repeated after the release has cleared the model.
    Material copy = model.materials[0];
    ReleaseBundleModel(model);
    EXPECT_EQ(model.meshes, nullptr);
    EXPECT_EQ(SurfaceOf(copy), nullptr);  // detached with the model

    Texture foreign{12345, 1, 1, 1, 7};
    // An id that no bundle upload registered is refused and left as it was; a successful release
    // sets the id to 0.
    EXPECT_FALSE(ReleaseBundleTexture(foreign));
    EXPECT_EQ(foreign.id, 12345u);
}

TEST(BundleUploadNoWindow, AnimationsAndPreparation) {
    AssetBundle bundle;
    bundle.bones = {BundleBone{"raiz", -1, {}}, BundleBone{std::string(40, 'o'), 0, {}}};
    BundleAnimation walk;
    walk.name = "andar";
    walk.frames = 2;
    // Poses lie frame after frame: 2 frames of 2 bones make 4, and index 3 is frame 1, bone 1,
    // read back below as framePoses[1][1].
    walk.poses.resize(4);
    walk.poses[3].translation = {1, 2, 3};
    bundle.animations = {walk};
    // Starts at a value no result can have, so the check proves that the call wrote the count.
    int count = -1;
    ModelAnimation* animations = BundleAnimations(bundle, &count);
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(animations[0].name, "andar");
    EXPECT_EQ(animations[0].frameCount, 2);
    // The 40-letter name is cut to 31 characters, with the terminator still in place.
    EXPECT_EQ(std::string(animations[0].bones[1].name), std::string(31, 'o'));
    EXPECT_FLOAT_EQ(animations[0].framePoses[1][1].translation.y, 2.0f);
    UnloadModelFileAnimations(animations, count);
    // Without bones there is nothing to pose, so the result is null and the count is written as 0,
    // not left at 1.
    bundle.bones.clear();
    EXPECT_EQ(BundleAnimations(bundle, &count), nullptr);
    EXPECT_EQ(count, 0);

    AssetBundle textured;
    BundleTexture raw;
    raw.width = 1;
    raw.height = 1;
    raw.bytes = {1, 2, 3, 4};
    textured.textures = {Png(3), raw};
    DecodedTextures decoded = DecodeBundleTextures(textured);
    // The results keep the bundle's indices: a texture that needs no decoding still has its entry,
    // with null pixels and a valid hash.
    ASSERT_EQ(decoded.images.size(), 2u);
    EXPECT_NE(decoded.images[0].data, nullptr);
    EXPECT_EQ(decoded.images[1].data, nullptr);  // raw pixels are used as they are
    EXPECT_EQ(decoded.hashes[1], ContentHash(raw.bytes));
    // The pixels must follow the move, because the moved-to object is the one read afterwards.
    DecodedTextures moved = std::move(decoded);
    EXPECT_NE(moved.images[0].data, nullptr);
}

// Gives each test its own hidden window and graphics context, and clears the texture cache setting
// between tests. Without a display the tests are skipped, not failed.
class BundleUploadWindow : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || display[0] == '\0') GTEST_SKIP() << "no display";
        // Flags apply to the window opened next, so they have to be requested before the open
        // call.
        platform::RequestWindowFlags(platform::window_flag::Hidden);
        ASSERT_TRUE(platform::OpenAppWindow(32, 32, "pacotes"));
    }
    void TearDown() override {
        SetTextureCache({});
        // GoogleTest runs TearDown even after SetUp has skipped or failed, so there may be no
        // window to close.
        if (platform::WindowReady()) platform::CloseAppWindow();
    }
    // Releases the model's shared textures once per distinct id, then the model.
    static void Release(Model& model) {
        // A model holds one use per distinct texture, however many maps show it. Occlusion and
        // metallic-roughness can share an id, and releasing it for both maps would give back one
        // use too many.
        std::vector<unsigned> seen;
        for (int m = 0; m < model.materialCount; ++m) {
            for (int k : {0, 1, 2, 4, 5}) {
                Texture t = model.materials[m].maps[k].texture;
                if (t.id == 0 || std::find(seen.begin(), seen.end(), t.id) != seen.end()) continue;
                // The id is noted before the release, since a successful release zeroes it in t.
                seen.push_back(t.id);
                ReleaseBundleTexture(t);
            }
        }
        // Comes last because the loop above still reads the model's materials. Releasing the model
        // does not give back texture uses.
        ReleaseBundleModel(model);
    }
};

TEST_F(BundleUploadWindow, EqualTexturesAreSharedAndCounted) {
    AssetBundle bundle;
    bundle.textures = {Png(9)};
    SurfaceMaterial surface;
    surface.slots[SlotBaseColor].texture = 0;
    bundle.materials = {surface};
    bundle.meshes = {Triangle(0, true)};
    // The counts are shared by the whole process, so the tests compare differences and not
    // absolute numbers.
    const SharedTextureCounts before = SharedTextures();
    Model first = UploadAssetBundle(bundle, nullptr, true);
    Model second = UploadAssetBundle(bundle, nullptr, true);
    EXPECT_NE(first.meshes[0].vaoId, 0u);
    const unsigned id = first.materials[0].maps[0].texture.id;
    EXPECT_EQ(second.materials[0].maps[0].texture.id, id);
    // Two uploads of equal content add one texture with two uses.
    EXPECT_EQ(SharedTextures().count, before.count + 1);
    Texture use = first.materials[0].maps[0].texture;
    EXPECT_TRUE(ReleaseBundleTexture(use));
    EXPECT_EQ(use.id, 0u);
    ReleaseBundleModel(first);
    EXPECT_EQ(SharedTextures().count, before.count + 1);  // the second model still uses it
    Release(second);
    EXPECT_EQ(SharedTextures().count, before.count);
}

TEST_F(BundleUploadWindow, UsagesAndSamplersMakeTheirOwnTextures) {
    AssetBundle bundle;
    bundle.textures = {Png(21)};
    SurfaceMaterial surface;
    surface.normalScale = 2.0f;
    surface.slots[SlotBaseColor].texture = 0;          // colour, default filters
    surface.slots[SlotOcclusion].texture = 0;          // data
    surface.slots[SlotMetallicRoughness].texture = 0;  // data, same as occlusion
    surface.slots[SlotNormal].texture = 0;             // normal map: not shared with data
    surface.slots[SlotEmissive].texture = 0;           // colour, linear filter: its own sampler
    surface.slots[SlotEmissive].minFilter = 9729;
    bundle.materials = {surface};
    const SharedTextureCounts before = SharedTextures();
    Model model = UploadAssetBundle(bundle, nullptr, false);
    const MaterialMap* maps = model.materials[0].maps;
    // Five slots show one image but make four textures: colour with default filters, data shared
    // by two slots, the normal map, and colour with the linear filter.
    EXPECT_EQ(SharedTextures().count, before.count + 4);
    EXPECT_EQ(maps[1].texture.id, maps[4].texture.id);
    EXPECT_NE(maps[1].texture.id, maps[2].texture.id);
    EXPECT_NE(maps[0].texture.id, maps[1].texture.id);
    EXPECT_NE(maps[0].texture.id, maps[5].texture.id);
    EXPECT_EQ(model.meshCount, 0);
    // Default filters: a mip chain and anisotropy 8; linear: neither.
    EXPECT_GT(maps[0].texture.mipmaps, 1);
    EXPECT_FLOAT_EQ(rhi::SamplerAnisotropy(maps[0].texture.id), 8.0f);
    EXPECT_EQ(maps[5].texture.mipmaps, 1);
    EXPECT_LT(rhi::SamplerAnisotropy(maps[5].texture.id), 8.0f);
    EXPECT_EQ(maps[1].color.b, 254);  // half of a normal scale of 2, kept below 255
    const SurfaceDraw* draw = SurfaceOf(model.materials[0]);
    ASSERT_NE(draw, nullptr);
    for (bool has : draw->hasTexture) EXPECT_TRUE(has);
    Release(model);
    EXPECT_EQ(SharedTextures().count, before.count);
}

TEST_F(BundleUploadWindow, CookedTexturesAreUploadedCompressed) {
    if (!rhi::CompressedTexturesSupported()) GTEST_SKIP() << "no compressed textures";
    quorin::test::TempDir dir;
    // The cache must be set before decoding, which looks there for cooked files. TearDown switches
    // it off again for the next test.
    SetTextureCache(dir / "texturas");
    ASSERT_TRUE(TextureCacheOn());
    AssetBundle bundle;
    bundle.textures = {Png(33)};
    SurfaceMaterial surface;
    surface.slots[SlotNormal].texture = 0;
    bundle.materials = {surface};
    // The cooked file the cook job would write.
    Image image = DecodeBundleImage(bundle.textures[0], 0);
    // CookTexture receives bare bytes with no format beside them, so the image is first brought to
    // the same format PngOf starts from.
    ConvertImage(&image, 7);
    CookedTexture cooked;
    ASSERT_TRUE(CookTexture(static_cast<const unsigned char*>(image.data), 8, 8,
                            TextureUsage::Normal, cooked));
    FreeImage(image);
    // The file is named after the hash of the encoded bytes, not of the decoded pixels, so a
    // cooked file can be found without decoding the PNG.
    const std::uint64_t hash = ContentHash(bundle.textures[0].bytes);
    ASSERT_TRUE(WriteCookedTexture(
        CookedPath(TextureCacheDirectory(), hash, bundle.textures[0], TextureUsage::Normal),
        cooked));

    DecodedTextures decoded = DecodeBundleTextures(bundle);
    EXPECT_FALSE(decoded.missingCook);
    EXPECT_NE(decoded.cooked[0][2], nullptr);
    EXPECT_EQ(decoded.images[0].data, nullptr);  // nothing decoded: the cooked file serves
    const SharedTextureCounts before = SharedTextures();
    Model model = UploadAssetBundle(bundle, &decoded, false);
    const Texture t = model.materials[0].maps[2].texture;
    EXPECT_EQ(t.format, 17);
    // A full chain for 8 x 8 has the levels 8, 4, 2 and 1.
    EXPECT_EQ(t.mipmaps, 4);
    EXPECT_EQ(SharedTextures().compressed, before.compressed + 1);
    Release(model);
}

}  // namespace
}  // namespace quorin::core
