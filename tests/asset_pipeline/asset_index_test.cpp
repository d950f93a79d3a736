/*
 * Covers the text cache that spares a library from reading each manifest again, together with the
 * keys and stamps used around it. AssetIndexText turns a map of records and a map of bounds into
 * lines, and ReadAssetIndex merges such lines back into maps, passing over those it can't read. On
 * top of that, AssetLibrary decides when the file is read, when it is dirty and when it may be
 * written. The library tests point the user cache at a temporary directory, so the real one is not
 * touched.
 */
#include "asset_pipeline/asset_index.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include "asset_pipeline/asset_library.h"
#include "tests/support/fifo_files.h"
#include "tests/support/test_support.h"

namespace {

using namespace quorin::core;
namespace fs = std::filesystem;
using quorin::test::ReadFileBytes;
using quorin::test::WriteFileBytes;

// Builds a record with no pairs. The manifest header is filled in for invalid records too;
// validity is carried by its own flag.
AssetIndexRecord Record(std::uint64_t size, std::int64_t time, bool published, std::string id,
                        bool valid) {
    AssetIndexRecord r;
    r.manifestSize = size;
    r.manifestTime = time;
    r.published = published;
    r.id = std::move(id);
    r.manifest.header = "QUORIN_ASSET_1";
    r.manifestValid = valid;
    return r;
}

TEST(AssetIndexFile, WritesRecordsPairsAndBoundsAndReadsThemBack) {
    AssetIndexMap index;
    AssetBoundsMap bounds;
    // A negative time and a value with a line feed are the awkward parts of this record: the time
    // must survive, the value can't.
    AssetIndexRecord mesa = Record(120, -5, true, "mesa", true);
    mesa.manifest.pairs = {
        {"tipo", "objeto"}, {"nota", "linha\nquebrada"}, {"nome", "Mesa grande"}};
    index["/bib/mesa/asset.quorin"] = mesa;
    // An invalid manifest keeps its record line but loses its pairs, so "tipo" is missing from the
    // text below and from the record read back.
    AssetIndexRecord pedra = Record(7, 9, false, "pedra", false);
    pedra.manifest.pairs = {{"tipo", "objeto"}};
    index["/bib/com espaço/asset.quorin"] = pedra;
    bounds["mesa"] = {120, -5, {{-0.5f, 0.0f, -1.0f / 3.0f}, {0.5f, 2.0f, 1e-7f}}};

    // Records come out in key order, which puts "/bib/com" before "/bib/mesa" although mesa was
    // added first. The path ends its line, so it may contain spaces. The "nota" pair is left out
    // because its line feed would split the line in two.
    const std::string text = AssetIndexText(index, bounds);
    EXPECT_EQ(text,
              "QUORIN_INDICE_2\n7 9 0 pedra /bib/com espaço/asset.quorin\n"
              "120 -5 1 mesa /bib/mesa/asset.quorin\n= tipo objeto\n= nome Mesa grande\n"
              "limites mesa 120 -5 -0.5 0 -0.333333343 0.5 2 1.00000001e-07\n");

    AssetIndexMap readIndex;
    AssetBoundsMap readBounds;
    std::istringstream in(text);
    ReadAssetIndex(in, readIndex, readBounds);
    ASSERT_EQ(readIndex.size(), 2u);
    const AssetIndexRecord& m = readIndex.at("/bib/mesa/asset.quorin");
    EXPECT_TRUE(m.manifestValid);
    EXPECT_EQ(m.manifest.Text("nome", ""), "Mesa grande");
    EXPECT_FALSE(m.manifest.Has("nota"));
    EXPECT_EQ(m.manifestTime, -5);
    const AssetIndexRecord& p = readIndex.at("/bib/com espaço/asset.quorin");
    EXPECT_FALSE(p.published);
    EXPECT_TRUE(p.manifest.pairs.empty());
    ASSERT_EQ(readBounds.count("mesa"), 1u);
    EXPECT_EQ(readBounds["mesa"].bounds.min.z, -1.0f / 3.0f);  // 9 digits round-trip a float
    EXPECT_EQ(readBounds["mesa"].bounds.max.z, 1e-7f);
}

TEST(AssetIndexFile, ReaderSkipsWhatDoesNotRead) {
    // A pair belongs to the record line right before it. The first one has no record yet, and
    // those after the two broken records are dropped, not added to "a". Bounds need six finite
    // numbers: "a" has a nan, "b" an inf and "c" only five, which leaves "d". The carriage returns
    // must not end up in the values.
    const std::string text =
        "= orfao 1\r\n10 20 1 a /x/a/asset.quorin\r\n= tipo objeto\r\nlixo 20 1 b /x/b\r\n"
        "= tipo perdido\r\n1 2 1 c\r\n= tipo perdido\r\n"
        "limites a 1 2 nan 0 0 1 1 1\r\nlimites b 1 2 0 0 0 1 1 inf\r\nlimites c 1 2 0 0 0 1 1\r\n"
        "limites d 1 2 0 0 0 1 1 1\r\n3 4 0 e /x/e/asset.quorin\r\n= solto\r\n";
    // Without the header the records are still read, but their manifests do not count as valid.
    for (const bool withHeader : {true, false}) {
        AssetIndexMap index;
        AssetBoundsMap bounds;
        std::istringstream in((withHeader ? "QUORIN_INDICE_2\r\n" : "") + text);
        ReadAssetIndex(in, index, bounds);
        ASSERT_EQ(index.size(), 2u);
        const AssetIndexRecord& a = index.at("/x/a/asset.quorin");
        EXPECT_EQ(a.manifestValid, withHeader);
        ASSERT_EQ(a.manifest.pairs.size(), 1u);
        EXPECT_EQ(a.manifest.pairs[0].second, "objeto");
        ASSERT_EQ(index.at("/x/e/asset.quorin").manifest.pairs.size(), 1u);
        EXPECT_EQ(index.at("/x/e/asset.quorin").manifest.pairs[0].first, "solto");
        ASSERT_EQ(bounds.size(), 1u);
        EXPECT_EQ(bounds.count("d"), 1u);
    }
}

// Records usually come in key order; any other order, a repeated key, maps
// that already hold entries and a last line without its line feed read as well.
TEST(AssetIndexFile, ReaderMergesRecordsInAnyOrder) {
    AssetIndexMap index;
    AssetBoundsMap bounds;
    // Entries present beforehand test the merge: "m" and "z" are replaced by what the text says,
    // "antigo" and "fica" disappear.
    index["/x/m/asset.quorin"] = Record(1, 1, true, "antigo", true);
    index["/x/z/asset.quorin"] = Record(1, 1, true, "fica", true);
    bounds["m"] = {1, 1, {}};
    std::istringstream in(
        "QUORIN_INDICE_2\n5 6 1 z /x/z/asset.quorin\n= nome Z\n1 2 1 a /x/a/asset.quorin\n"
        "= nome A\n3 4 0 m /x/m/asset.quorin\n7 8 1 z2 /x/z/asset.quorin\n= nome Z2\n"
        "limites z 1 2 0 0 0 1 1 1\nlimites b 3 4 0 0 0 1 1 1\nlimites m 5 6 0 0 0 2 2 2");
    ReadAssetIndex(in, index, bounds);
    ASSERT_EQ(index.size(), 3u);
    EXPECT_EQ(index.at("/x/a/asset.quorin").manifest.Text("nome", ""), "A");
    const AssetIndexRecord& m = index.at("/x/m/asset.quorin");
    EXPECT_EQ(m.id, "m");
    EXPECT_FALSE(m.published);
    EXPECT_TRUE(m.manifest.pairs.empty());
    // The last record for a key wins as a whole. Size 7 and id "z2" replace 5 and "z", and the
    // pairs start over, so just "Z2" is left.
    const AssetIndexRecord& z = index.at("/x/z/asset.quorin");
    EXPECT_EQ(z.id, "z2");
    EXPECT_EQ(z.manifestSize, 7u);
    ASSERT_EQ(z.manifest.pairs.size(), 1u);
    EXPECT_EQ(z.manifest.pairs[0].second, "Z2");
    // "z" and "b" are new and "m" is replaced: its size goes from 1 to 5. Its line is the last one
    // and has no line feed.
    ASSERT_EQ(bounds.size(), 3u);
    EXPECT_EQ(bounds.at("b").manifestSize, 3u);
    EXPECT_EQ(bounds.at("m").manifestSize, 5u);
    EXPECT_EQ(bounds.at("m").bounds.max.y, 2.0f);
}

class AssetIndexLibrary : public ::testing::Test {
protected:
    // Must be declared before the variable override below, whose initialiser uses it: members are
    // built in declaration order.
    quorin::test::TempDir dir_;
    quorin::test::ScopedEnv cache_{"LOCALAPPDATA", (dir_ / "cache").string()};
};

TEST_F(AssetIndexLibrary, DefaultFileLivesInTheUserCacheAndKeepsLetterCase) {
    const fs::path file = AssetLibrary::DefaultIndexFile(dir_ / "biblioteca");
    EXPECT_EQ(file.parent_path(), dir_ / "cache" / "QUORIN" / "cache" / "bibliotecas");
    const std::string name = file.filename().string();
    // A fixed length: 7 characters of "indice_" and 20 for the rest, whatever the length of the
    // library's path.
    ASSERT_EQ(name.size(), 27u);
    EXPECT_EQ(name.rfind("indice_", 0), 0u);
    EXPECT_EQ(file, AssetLibrary::DefaultIndexFile(dir_ / "biblioteca"));
    // Folders that differ only in letter case get separate files, since they can be two libraries
    // on a case-sensitive file system.
    EXPECT_NE(file, AssetLibrary::DefaultIndexFile(dir_ / "Biblioteca"));
    // With LOCALAPPDATA unset, XDG_CACHE_HOME decides where the cache goes; the folders below it
    // stay the same.
    quorin::test::ScopedEnv noLocal("LOCALAPPDATA", nullptr);
    quorin::test::ScopedEnv xdg("XDG_CACHE_HOME", (dir_ / "xdg").string());
    EXPECT_EQ(AssetLibrary::DefaultIndexFile(dir_ / "biblioteca").parent_path(),
              dir_ / "xdg" / "QUORIN" / "cache" / "bibliotecas");
}

TEST_F(AssetIndexLibrary, SaveWritesOnlyAReadChangedCacheAndKeepsItDirtyWhenTheWriteFails) {
    const fs::path manifest = dir_ / "bib" / "mesa" / "asset.quorin";
    ASSERT_TRUE(WriteFileBytes(manifest, "QUORIN_ASSET_1\nid = mesa\n"));
    AssetLibrary library;
    library.indexFile = dir_ / "cache" / "indice_x.txt";
    // Filled by hand and marked dirty, so that the missing read is what holds the first save back.
    library.index["/bib/mesa/asset.quorin"] = Record(1, 2, true, "mesa", true);
    library.indexDirty = true;
    EXPECT_FALSE(library.SaveIndex());  // never read: a cache is not overwritten blindly
    EXPECT_FALSE(fs::exists(library.indexFile));
    // There is no file yet, so this read adds nothing and the record put in by hand survives it.
    // The flag is then set by hand, and the save goes through.
    library.ReadIndex();
    library.indexRead = true;
    EXPECT_TRUE(library.SaveIndex());
    EXPECT_FALSE(library.indexDirty);
    EXPECT_FALSE(library.SaveIndex());  // nothing changed since

    SceneAsset entry;
    entry.id = "mesa";
    entry.manifestPath = manifest;
    entry.loaded = true;
    entry.bounds = {{-1, 0, -1}, {1, 2, 1}};
    library.RememberBounds(entry);
    EXPECT_TRUE(library.indexDirty);
    EXPECT_TRUE(library.SaveIndex());
    // The same bounds again are no change, so the index stays clean and no write is due.
    library.RememberBounds(entry);
    EXPECT_FALSE(library.indexDirty);
    // A NaN is noticed as a change to the remembered bounds. The finite value is put back right
    // after.
    entry.bounds.max.y = std::numeric_limits<float>::quiet_NaN();
    library.RememberBounds(entry);
    EXPECT_TRUE(library.indexDirty);
    entry.bounds.max.y = 2;
    library.RememberBounds(entry);
    // An entry that isn't loaded has no measured bounds to offer. Even with nothing remembered for
    // it, the call must leave the index clean.
    entry.loaded = false;
    library.knownBounds.clear();
    library.indexDirty = false;
    library.RememberBounds(entry);
    EXPECT_FALSE(library.indexDirty);
    library.knownBounds["mesa"] = {1, 2, {{-1, 0, -1}, {1, 2, 1}}};
    library.indexDirty = true;

    // The cache folder is a file: the write fails and the change is kept.
    const fs::path good = library.indexFile;
    // A regular file stands where the parent folder should be, so the folder can't be created. The
    // dirty flag has to outlast the failure, or the later save to the good path would skip the
    // change.
    ASSERT_TRUE(WriteFileBytes(dir_ / "bloqueio", "x"));
    library.indexFile = dir_ / "bloqueio" / "indice_x.txt";
    EXPECT_FALSE(library.SaveIndex());
    EXPECT_TRUE(library.indexDirty);
    library.indexFile = good;
    EXPECT_TRUE(library.SaveIndex());

    // A fresh library sees just what reached the disk: both the record and the bounds must be
    // there.
    AssetLibrary second;
    second.indexFile = good;
    second.ReadIndex();
    ASSERT_EQ(second.index.count("/bib/mesa/asset.quorin"), 1u);
    EXPECT_TRUE(second.index["/bib/mesa/asset.quorin"].manifestValid);
    ASSERT_EQ(second.knownBounds.count("mesa"), 1u);
    EXPECT_EQ(second.knownBounds["mesa"].bounds.max.y, 2.0f);
}

// The studio reads the index and the behaviour profiles as it opens the
// library: a FIFO in their place is never waited on, and a file over its
// limit is not read whole.
TEST_F(AssetIndexLibrary, IndexAndProfilesThatAreNoRegularFileOrTooLargeAreNotRead) {
    const fs::path index = dir_ / "cache" / "indice_x.txt";
    // The profiles file has its place derived from the index path, so both live under the
    // temporary directory.
    const fs::path profiles = AssetLibrary::BehavioursFileFor(index);
#ifndef _WIN32
    ASSERT_TRUE(quorin::test::MakeFifo(index));
    ASSERT_TRUE(quorin::test::MakeFifo(profiles));
    AssetLibrary waiting;
    waiting.indexFile = index;
    bool done = false;
    EXPECT_TRUE(quorin::test::ReturnsBesideFifo(
        index,
        [&] {
            waiting.ReadIndex();
            return true;
        },
        done))
        << "the index's read waited on the FIFO";
    EXPECT_TRUE(waiting.index.empty());
    // Starts at -1, so the 0 checked below has to come from LoadBehaviours itself.
    int read = -1;
    EXPECT_TRUE(quorin::test::ReturnsBesideFifo(
        profiles, [&] { return waiting.LoadBehaviours(profiles); }, read))
        << "the profiles' read waited on the FIFO";
    EXPECT_EQ(read, 0);
    fs::remove(index);
    fs::remove(profiles);
#endif
    // Valid first lines, then a sparse run of zeros: read whole, each would count.
    ASSERT_TRUE(WriteFileBytes(index, "QUORIN_INDICE_2\n1 2 1 a /x/a/asset.quorin\n"));
    ASSERT_TRUE(WriteFileBytes(profiles, "QUORIN_COMPORTAMENTOS_1\nperfil porta A 1 x\n"));
    AssetLibrary library;
    library.indexFile = index;
    // Reading the small files first proves their lines are good. When the enlarged files give
    // nothing, the size is the reason and not the content.
    library.ReadIndex();
    ASSERT_EQ(library.index.size(), 1u);
    EXPECT_EQ(library.LoadBehaviours(profiles), 1);
    // One byte over each limit is the smallest size that has to be refused.
    quorin::test::ResizeFile(index, kAssetIndexSizeLimit + 1);
    quorin::test::ResizeFile(profiles, kBehavioursFileSizeLimit + 1);
    AssetLibrary large;
    large.indexFile = index;
    large.ReadIndex();
    EXPECT_TRUE(large.index.empty());
    EXPECT_EQ(large.LoadBehaviours(profiles), 0);
    EXPECT_TRUE(large.behaviours.empty());
}

TEST_F(AssetIndexLibrary, PlaceKeysJoinSpellingsButKeepLetterCaseHere) {
    ASSERT_TRUE(WriteFileBytes(dir_ / "bib" / "a" / "asset.quorin", "x"));
    AssetLibrary library;
    const std::string& key = library.PlaceOf(dir_ / "bib" / "a" / "asset.quorin");
    // Comparing addresses, not text, shows that a repeated question gets the stored key back and
    // not a new string.
    EXPECT_EQ(&key, &library.PlaceOf(dir_ / "bib" / "a" / "asset.quorin"));
    // The folder "x" doesn't exist, yet "x/.." still cancels out, so both spellings share one key.
    EXPECT_EQ(key, library.PlaceOf(dir_ / "bib" / "x" / ".." / "a" / "asset.quorin"));
#if !defined(_WIN32)
    EXPECT_NE(key, library.PlaceOf(dir_ / "bib" / "A" / "asset.quorin"));
#endif
    EXPECT_EQ(Canonical(dir_ / "bib" / "." / "a"), fs::weakly_canonical(dir_ / "bib" / "a"));
}

TEST_F(AssetIndexLibrary, FolderStampFollowsDirectFilesOnly) {
    const fs::path folder = dir_ / "pacote";
    // Zero means there is nothing to stamp: the folder is missing, or it holds no direct files, as
    // with just "sub" inside.
    EXPECT_EQ(PackageFolderStamp(folder), 0u);
    fs::create_directories(folder / "sub");
    EXPECT_EQ(PackageFolderStamp(folder), 0u);
    ASSERT_TRUE(WriteFileBytes(folder / "asset.quorin", "abc"));
    ASSERT_TRUE(WriteFileBytes(folder / "modelo.glb", "12345"));
    // Starts at a wrong value to show that it is overwritten, not added to: 3 bytes plus 5 give 8.
    std::uint64_t total = 99;
    const std::uint64_t stamp = PackageFolderStamp(folder, &total);
    EXPECT_NE(stamp, 0u);
    EXPECT_EQ(total, 8u);
    // A file one level down does not count, so the stamp must stay equal.
    ASSERT_TRUE(WriteFileBytes(folder / "sub" / "x.png", "1"));
    EXPECT_EQ(PackageFolderStamp(folder), stamp);
    // One byte more changes the stamp. The rename after it keeps the size at 6, so the file's name
    // must take part in the stamp as well.
    ASSERT_TRUE(WriteFileBytes(folder / "modelo.glb", "123456"));
    const std::uint64_t grown = PackageFolderStamp(folder);
    EXPECT_NE(grown, stamp);
    fs::rename(folder / "modelo.glb", folder / "modelo2.glb");
    EXPECT_NE(PackageFolderStamp(folder), grown);
}

}  // namespace
