// The texture cook cache: names and hashes, the default folder, and (with the
// hidden application window, Xvfb in CI) switching the cache on, queueing,
// background and synchronous cooking.
#include "core/gpu_assets/texture_cook_cache.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/foundation/asset_bundle.h"
#include "core/foundation/asset_bundle_storage.h"
#include "core/platform/window.h"
#include "core/rhi/api.h"
#include "core/rhi/app_window.h"
#include "core/rhi/image.h"
#include "tests/support/test_support.h"

// LeakSanitizer looks this function up by its plain C name, hence the extern "C" outside the
// namespaces. Each line of the string names a library whose leaks are not reported, so that leaks
// inside the windowing and driver libraries do not fail the run.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:swrast_dri.so\nleak:libX11.so\n";
}

namespace quorin::core {
namespace {

namespace fs = std::filesystem;
using quorin::test::ScopedEnv;
using quorin::test::TempDir;

// Copies the characters without a terminating zero, so the hashes below cover exactly the visible
// text.
std::vector<std::uint8_t> Bytes(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// The expected values are written out because hash and name together are how a cooked file is
// found again: a change to either would leave the files already in a cache folder unmatched.
TEST(TextureCookCache, ContentHashAndFileNames) {
    EXPECT_EQ(ContentHash(Bytes("abc")), 0xf8147f282ebf2010ull);
    EXPECT_EQ(ContentHash({}), 0x877e2011d918dd23ull);
    // Whole words and a tail both count.
    EXPECT_NE(ContentHash(Bytes("abcdefgh")), ContentHash(Bytes("abcdefgi")));
    // Nine characters are one 8-byte word and a tail of one byte; only the tail differs here.
    EXPECT_NE(ContentHash(Bytes("abcdefghi")), ContentHash(Bytes("abcdefghj")));

    BundleTexture png;
    png.width = 512;
    png.height = 256;
    png.encoding = TextureEncodingPng;
    png.bytes.assign(1000, 7);
    // The name joins the hash, the byte count in hex (1000 is 3e8), the size in pixels, the
    // encoding number and a letter for the usage.
    EXPECT_EQ(CookedPath("pasta", 0xf8147f282ebf2010ull, png, TextureUsage::Normal),
              fs::path("pasta") / "f8147f282ebf2010_3e8_512x256_1_n.qrntex");
    BundleTexture jpeg;
    jpeg.width = 3;
    jpeg.height = 5;
    jpeg.encoding = TextureEncodingJpeg;
    jpeg.bytes.assign(16, 1);
    // A small hash is padded to 16 digits, while the byte count is not padded: 16 bytes give 10.
    EXPECT_EQ(CookedPath("", 0x1ull, jpeg, TextureUsage::Colour).filename(),
              "0000000000000001_10_3x5_2_c.qrntex");
    // A usage value outside the enum still gets a name, with the letter d.
    EXPECT_EQ(CookedPath("", 0xffffffffffffffffull, jpeg, static_cast<TextureUsage>(9)).filename(),
              "ffffffffffffffff_10_3x5_2_d.qrntex");
}

// Each texture's mask gathers the slots of all materials: 1 for colour, 2 for data, 4 for normals.
// Texture 0 is a base colour in one material and occlusion in the other, so 1 | 2 = 3; texture 2
// gets 2 from metallic-roughness and 1 from emissive.
TEST(TextureCookCache, UsageMaskFromTheSlots) {
    AssetBundle bundle;
    bundle.textures.resize(3);
    SurfaceMaterial a, b;
    a.slots[SlotBaseColor].texture = 0;
    a.slots[SlotNormal].texture = 1;
    a.slots[SlotEmissive].texture = 7;  // outside the list: ignored
    b.slots[SlotOcclusion].texture = 0;
    b.slots[SlotMetallicRoughness].texture = 2;
    b.slots[SlotEmissive].texture = 2;
    bundle.materials = {a, b};
    EXPECT_EQ(UsagesOf(bundle), (std::vector<std::uint8_t>{1 | 2, 4, 2 | 1}));
}

// The candidates are tried in order: LOCALAPPDATA, then XDG_CACHE_HOME, then .cache under HOME.
// Each block overrides the earlier variables too, so the machine's own environment cannot decide
// the result.
TEST(TextureCookCache, DefaultFolderIsPerUser) {
    {
        ScopedEnv local("LOCALAPPDATA", "/dados/locais");
        EXPECT_EQ(DefaultTextureCache(), fs::path("/dados/locais/QUORIN/cache/texturas"));
    }
    {
        // An empty variable counts as not set, so the next one is used.
        ScopedEnv local("LOCALAPPDATA", "");
        ScopedEnv xdg("XDG_CACHE_HOME", "/xdg/cache");
        EXPECT_EQ(DefaultTextureCache(), fs::path("/xdg/cache/QUORIN/cache/texturas"));
    }
    {
        ScopedEnv local("LOCALAPPDATA", nullptr);
        // A relative path is passed over, as the folder would otherwise depend on where the
        // program was started.
        ScopedEnv xdg("XDG_CACHE_HOME", "relativa");
        ScopedEnv home("HOME", "/casa/eu");
        EXPECT_EQ(DefaultTextureCache(), fs::path("/casa/eu/.cache/QUORIN/cache/texturas"));
    }
}

TEST(TextureCookCache, ReadCookedFindsTheNamedFile) {
    TempDir dir;
    BundleTexture png;
    png.width = 4;
    png.height = 4;
    png.encoding = TextureEncodingPng;
    // The lookup goes by hash, byte count, size, encoding and usage and never decodes the source,
    // so these bytes need not be a real PNG.
    png.bytes = Bytes("not really a png");
    std::vector<unsigned char> pixels(64, 200);
    CookedTexture cooked;
    ASSERT_TRUE(CookTexture(pixels.data(), 4, 4, TextureUsage::Data, cooked));
    const std::uint64_t hash = ContentHash(png.bytes);
    // Before anything is written the answer is null, so the later hit must come from the file.
    EXPECT_EQ(ReadCooked(dir.Path(), hash, png, TextureUsage::Data), nullptr);
    ASSERT_TRUE(WriteCookedTexture(CookedPath(dir.Path(), hash, png, TextureUsage::Data), cooked));
    const auto read = ReadCooked(dir.Path(), hash, png, TextureUsage::Data);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->levels, cooked.levels);
    // The same file is not offered for another usage.
    EXPECT_EQ(ReadCooked(dir.Path(), hash, png, TextureUsage::Colour), nullptr);
}

// ------------------------------------------------------------ with a window

std::vector<std::uint8_t> PngOf(int w, int h, unsigned char seed) {
    std::vector<unsigned char> rgba(static_cast<std::size_t>(w) * h * 4);
    for (std::size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = static_cast<unsigned char>(i * 7 + seed);
    // Every fourth byte is alpha; it is set opaque after the pattern has filled all channels.
    for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
    Image image{rgba.data(), w, h, 1, 7};
    int size = 0;
    unsigned char* png = EncodeImage(image, ".png", &size);
    // The encoder hands over a buffer that the caller must free, so the bytes are copied out
    // first.
    std::vector<std::uint8_t> bytes(png, png + size);
    std::free(png);
    return bytes;
}

// One PNG used as base colour by one material and as occlusion by another,
// one raw texture, one JPEG-marked texture that does not decode.
AssetBundle SampleBundle() {
    AssetBundle bundle;
    BundleTexture png;
    png.width = 8;
    png.height = 8;
    png.encoding = TextureEncodingPng;
    png.bytes = PngOf(8, 8, 1);
    BundleTexture raw;
    raw.width = 2;
    raw.height = 2;
    raw.encoding = TextureEncodingRaw;
    raw.bytes.assign(16, 90);
    bundle.textures = {png, raw};
    SurfaceMaterial a, b;
    // The PNG serves two usages and therefore yields two cooked files; the raw texture, though
    // used as a normal map, yields none.
    a.slots[SlotBaseColor].texture = 0;
    a.slots[SlotNormal].texture = 1;
    b.slots[SlotOcclusion].texture = 0;
    bundle.materials = {a, b};
    BundleMesh mesh;
    mesh.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    mesh.indices = {0, 1, 2};
    mesh.material = 0;
    bundle.meshes = {mesh};
    return bundle;
}

std::set<std::string> Files(const fs::path& folder) {
    std::set<std::string> names;
    // With the error code a folder that does not exist yet lists as empty instead of throwing.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Needs a display and compressed texture support. The cache setting outlives a single test, so
// TearDown switches it off with an empty path before closing the window.
class TextureCookCacheWindow : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || display[0] == '\0') GTEST_SKIP() << "no display";
        platform::RequestWindowFlags(platform::window_flag::Hidden);
        ASSERT_TRUE(platform::OpenAppWindow(32, 32, "texturas"));
        // Asked only after the window is open, because the answer depends on the graphics context.
        if (!rhi::CompressedTexturesSupported()) GTEST_SKIP() << "no compressed textures";
    }
    void TearDown() override {
        SetTextureCache({});
        if (platform::WindowReady()) platform::CloseAppWindow();
    }
};

TEST_F(TextureCookCacheWindow, QueueingAndCooking) {
    TempDir dir;
    const fs::path cache = dir / "cache" / "texturas";

    // A path naming a file leaves the cache off.
    ASSERT_TRUE(quorin::test::WriteFileBytes(dir / "arquivo", "x"));
    SetTextureCache(dir / "arquivo");
    EXPECT_FALSE(TextureCacheOn());
    EXPECT_TRUE(TextureCacheDirectory().empty());
    // Neither level of this folder exists yet; switching the cache on must cope with that.
    SetTextureCache(cache);
    ASSERT_TRUE(TextureCacheOn());
    EXPECT_EQ(TextureCacheDirectory(), cache);

    const AssetBundle bundle = SampleBundle();
    const fs::path file = dir / "pacote.qrnbundle";
    std::string problem;
    ASSERT_TRUE(SaveAssetBundle(file, bundle, problem)) << problem;
    const std::uint64_t hash = ContentHash(bundle.textures[0].bytes);
    // An empty folder leaves just the file names, in the form Files returns them.
    const std::set<std::string> both = {
        CookedPath({}, hash, bundle.textures[0], TextureUsage::Colour).string(),
        CookedPath({}, hash, bundle.textures[0], TextureUsage::Data).string()};

    // Queued twice unchanged: cooked once. Cooking is not allowed yet, so
    // nothing is written until the synchronous call.
    QueueTextureCook(file);
    QueueTextureCook(file);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(Files(cache).empty());
    // One PNG times two usages. The second call returns 0 because the first emptied the queue.
    EXPECT_EQ(CookPendingTextures(), 2u);
    EXPECT_EQ(Files(cache), both);
    EXPECT_EQ(CookPendingTextures(), 0u);

    // The cooked files are what the cook makes of the decoded pixels.
    Image decoded = DecodeBundleImage(bundle.textures[0], 0);
    ASSERT_NE(decoded.data, nullptr);
    // Brings the pixels to four bytes each, the layout CookTexture reads.
    ConvertImage(&decoded, 7);
    CookedTexture expected;
    ASSERT_TRUE(CookTexture(static_cast<const unsigned char*>(decoded.data), 8, 8,
                            TextureUsage::Colour, expected));
    FreeImage(decoded);
    const auto colour = ReadCooked(cache, hash, bundle.textures[0], TextureUsage::Colour);
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->levels, expected.levels);

    // One file removed and the bundle touched: the background job, once
    // allowed, cooks exactly that one again.
    fs::remove(cache / CookedPath({}, hash, bundle.textures[0], TextureUsage::Data));
    // An unchanged bundle would not be queued again. The time is moved ahead by whole seconds so
    // that the change shows even on a file system with coarse timestamps.
    fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(5));
    QueueTextureCook(file);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Only the colour file is left: queueing alone must not start the job.
    EXPECT_EQ(Files(cache).size(), 1u);
    StartTextureCooking();
    // A second start must do no harm.
    StartTextureCooking();
    // The job writes "<name>.tmp" and renames it: wait for the finished pair.
    for (int i = 0; i < 2000 && Files(cache) != both; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(Files(cache), both);

    // A bundle file that does not load cooks nothing.
    EXPECT_EQ(CookBundleFile(dir / "nao_existe.qrnbundle", false), 0u);
}

}  // namespace
}  // namespace quorin::core
