// Photo keys, files and the want and sweep queues, without a window: loaded
// entries are "photographed" without a picture, which is all the queues need.
#include "asset_pipeline/asset_photos.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "asset_pipeline/asset_library.h"
#include "core/foundation/asset_bundle_storage.h"
#include "tests/support/test_support.h"

namespace {

using namespace quorin::core;
namespace fs = std::filesystem;
using quorin::test::WriteFileBytes;

AssetBundle Triangle() {
    AssetBundle bundle;
    BundleMesh mesh;
    mesh.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    mesh.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    mesh.indices = {0, 1, 2};
    bundle.meshes.push_back(mesh);
    return bundle;
}

// A PNG of that size, grey.
std::string Png(int w, int h) {
    std::vector<unsigned char> pixels(static_cast<std::size_t>(w) * h * 4, 90);
    Image image{pixels.data(), w, h, 1, 7};
    int size = 0;
    unsigned char* bytes = EncodeImage(image, ".png", &size);
    std::string text(reinterpret_cast<char*>(bytes), static_cast<std::size_t>(size));
    std::free(bytes);
    return text;
}

Image Picture() {
    Image image;
    image.width = AssetPhotos::kWidth;
    image.height = AssetPhotos::kHeight;
    image.mipmaps = 1;
    image.format = 7;
    image.data = std::calloc(static_cast<std::size_t>(image.width) * image.height, 4);
    return image;
}

class Photos : public ::testing::Test {
protected:
    void SetUp() override {
        lib_ = dir_ / "projeto" / "biblioteca";
        library_.SetFolders(lib_, dir_ / "projeto" / "arvores", dir_ / "projeto");
        library_.onDemand = true;
        library_.listFromIndex = true;
        library_.indexFile = dir_ / "cache" / "indice.txt";
        photos_.folder = dir_ / "fotos";
    }

    void Package(const std::string& id, const std::string& extra = "") {
        const fs::path folder = lib_ / "objetos" / id;
        std::string problem;
        ASSERT_TRUE(SaveAssetBundle(folder / "modelo.qrnasset", Triangle(), problem)) << problem;
        ASSERT_TRUE(WriteFileBytes(
            folder / "asset.quorin",
            "QUORIN_ASSET_1\ntipo = objeto\nid = " + id + "\nmodelo = modelo.qrnasset\n" + extra));
    }

    // Steps like the editor's frames until a photo is taken (10 s at most).
    long long StepUntilTaken(const AssetPhotos::KeepCallback& keep) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            library_.Pump(6.0);
            const long long index = photos_.Step(library_, keep, photo_);
            if (index >= 0) return index;
            if (photos_.pending.empty() && photos_.wanted.empty()) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return -1;
    }

    quorin::test::TempDir dir_;
    fs::path lib_;
    AssetLibrary library_;
    AssetPhotos photos_;
    std::vector<long long> taken_;
    AssetPhotos::PhotoCallback photo_ = [this](long long index, Image&) {
        taken_.push_back(index);
    };
};

TEST_F(Photos, KeysFollowThePackageFilesTheIdAndTheBackground) {
    Package("mesa");
    Package("banco");
    library_.Refresh();
    ASSERT_EQ(library_.entries.size(), 2u);
    ASSERT_EQ(library_.entries[0].id, "banco");  // listed in path order
    const std::uint64_t banco = photos_.Key(library_, 0);
    EXPECT_NE(banco, 0u);
    EXPECT_NE(photos_.Key(library_, 1), banco);
    EXPECT_EQ(photos_.Key(library_, 0), banco);
    EXPECT_EQ(photos_.Key(library_, 7), 0u);
    EXPECT_EQ(photos_.Key(library_, -1), 0u);

    // A new file in the package folder counts once the entry's load changes.
    ASSERT_TRUE(WriteFileBytes(lib_ / "objetos" / "banco" / "nota.txt", "x"));
    EXPECT_EQ(photos_.Key(library_, 0), banco);  // memo
    library_.entries[0].loadGeneration = NextLoadGeneration();
    const std::uint64_t changed = photos_.Key(library_, 0);
    EXPECT_NE(changed, banco);
    EXPECT_GT(photos_.memos[0].folderBytes, 0u);

    AssetPhotos other;
    other.background = Color{38, 38, 43, 255};
    EXPECT_NE(other.Key(library_, 0), changed);
    EXPECT_EQ(AssetPhotos().Key(library_, 0), changed);  // a restart finds it again

    // No manifest (code-built entries, trees of the trees folder), or retired: no key.
    library_.AddNative("nativo", "Nativo", "x", Geometry{});
    EXPECT_EQ(photos_.Key(library_, 2), 0u);
    library_.RetirePackage(1);
    EXPECT_EQ(photos_.Key(library_, 1), 0u);
}

TEST_F(Photos, FilesAreKeptByKeyAndAFileOfAnotherSizeIsDropped) {
    {
        quorin::test::ScopedEnv local("LOCALAPPDATA", (dir_ / "local").string());
        EXPECT_EQ(AssetPhotos::DefaultFolder(), dir_ / "local" / "QUORIN" / "cache" / "fotos");
    }
    {
        quorin::test::ScopedEnv local("LOCALAPPDATA", "");
        quorin::test::ScopedEnv xdg("XDG_CACHE_HOME", (dir_ / "xdg").string());
        EXPECT_EQ(AssetPhotos::DefaultFolder(), dir_ / "xdg" / "QUORIN" / "cache" / "fotos");
    }
    EXPECT_EQ(photos_.File(0xABCull), dir_ / "fotos" / "0000000000000abc.png");

    Image picture = Picture();
    EXPECT_FALSE(photos_.Write(0, picture));
    ASSERT_TRUE(photos_.Write(5, picture));
    EXPECT_TRUE(photos_.Has(5));
    Image back = photos_.Read(5);
    EXPECT_EQ(back.width, 192);
    EXPECT_EQ(back.height, 144);
    EXPECT_EQ(photos_.reads, 1);
    FreeImage(back);

    AssetPhotos fileless;
    EXPECT_FALSE(fileless.Write(5, picture));
    EXPECT_FALSE(fileless.Has(5));
    EXPECT_EQ(fileless.Read(5).data, nullptr);
    FreeImage(picture);

    // A stored file that is not a 192 x 144 PNG would keep its entry from ever
    // being photographed: reading it removes it and forgets the key.
    const std::pair<std::uint64_t, std::string> damaged[] = {
        {6, Png(256, 192)}, {7, "não é png"}, {8, ""}};
    for (const auto& [key, bytes] : damaged) {
        ASSERT_TRUE(WriteFileBytes(photos_.File(key), bytes));
        EXPECT_TRUE(photos_.Has(key)) << key;
        EXPECT_EQ(photos_.Read(key).data, nullptr) << key;
        EXPECT_FALSE(fs::exists(photos_.File(key))) << key;
        EXPECT_FALSE(photos_.Has(key)) << key;
    }
    EXPECT_EQ(photos_.reads, 1);
}

TEST_F(Photos, WantedListedPackagesAreLoadedForTheirPhotoAndUnloadedUnlessKept) {
    for (const char* id : {"mesa", "banco", "vaso"}) Package(id);
    Package("quebrado");
    ASSERT_TRUE(WriteFileBytes(lib_ / "objetos" / "quebrado" / "modelo.qrnasset", "lixo"));
    library_.Refresh();
    ASSERT_EQ(library_.entries.size(), 4u);
    const long long mesa = 2;  // listed in path order: banco, mesa, quebrado, vaso
    ASSERT_EQ(library_.entries[mesa - 1].id, "mesa");

    photos_.Want(library_, mesa - 1);
    photos_.Want(library_, mesa - 1);
    EXPECT_EQ(photos_.wanted.size(), 1u);
    EXPECT_EQ(StepUntilTaken(nullptr), mesa - 1);
    EXPECT_EQ(photos_.packageLoads, 1);
    EXPECT_TRUE(library_.entries[mesa - 1].listedOnly);  // unloaded after the photo

    photos_.Want(library_, 3);  // vaso, kept by the caller
    EXPECT_EQ(StepUntilTaken([](const std::string& id) { return id == "vaso"; }), 3);
    EXPECT_TRUE(library_.entries[3].loaded);
    photos_.Want(library_, 3);  // loaded now: taken at once, no load of its own
    EXPECT_EQ(photos_.Step(library_, nullptr, photo_), 3);
    EXPECT_EQ(photos_.packageLoads, 2);

    // A package that does not load is given up on for good, until Forget.
    photos_.Want(library_, 2);
    EXPECT_EQ(StepUntilTaken(nullptr), -1);
    EXPECT_EQ(photos_.failures, 1);
    EXPECT_EQ(photos_.skipped.count("quebrado"), 1u);
    photos_.Want(library_, 2);
    EXPECT_TRUE(photos_.wanted.empty());
    photos_.Forget();
    EXPECT_TRUE(photos_.skipped.empty());
    EXPECT_TRUE(taken_.empty());  // nothing to draw with: no picture reaches the callback

    // An entry without a manifest is queued but dropped by the step.
    library_.AddNative("nativo", "Nativo", "x", Geometry{});
    photos_.Want(library_, 4);
    EXPECT_EQ(photos_.wanted.size(), 1u);
    EXPECT_EQ(photos_.Step(library_, nullptr, photo_), -1);
    EXPECT_TRUE(photos_.wanted.empty());
    EXPECT_TRUE(photos_.pending.empty());
}

TEST_F(Photos, TheSweepLooksAtSixteenEntriesAStepAndPassesOverLargeFolders) {
    for (int i = 0; i < 40; ++i) Package("pacote_" + std::to_string(100 + i));
    library_.Refresh();
    ASSERT_EQ(library_.entries.size(), 40u);
    Image picture = Picture();
    for (long long i = 0; i < 40; ++i)
        ASSERT_TRUE(photos_.Write(photos_.Key(library_, i), picture));
    FreeImage(picture);

    photos_.sweep = true;
    int steps = 0;
    while (!photos_.sweepDone && steps < 10) {
        EXPECT_EQ(photos_.Step(library_, nullptr, photo_), -1);
        ++steps;
    }
    EXPECT_EQ(steps, 3);  // 16 + 16 + 8
    EXPECT_EQ(photos_.Step(library_, nullptr, photo_), -1);

    // Without photos and with every folder over the limit: passed over and counted.
    photos_.onDisk.clear();
    fs::remove_all(photos_.folder);
    photos_.Forget();
    photos_.sizeLimit = 10;
    for (int i = 0; i < 3; ++i) photos_.Step(library_, nullptr, photo_);
    EXPECT_TRUE(photos_.sweepDone);
    EXPECT_EQ(photos_.oversizedSkips, 40);
    EXPECT_TRUE(photos_.pending.empty());
    // ... but a wish for one is served.
    photos_.Want(library_, 5);
    EXPECT_EQ(StepUntilTaken(nullptr), 5);
}

}  // namespace
