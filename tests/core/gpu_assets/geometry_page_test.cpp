// Geometry pages on disk: the four layouts, every check of the reader, the
// mixing hash that names cook-cache files, pack deletion and pruning.
#include "core/gpu_assets/geometry_page.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/test_support.h"

using namespace quorin::core;
namespace fs = std::filesystem;

namespace {

// Each vertex gets values derived from its index, so a reader that mixes up vertices or fields
// gives different bytes. The triangles slide along the vertices by one: 7 vertices give 5
// triangles, 15 indices, and fewer than 3 vertices give none. Indices are cast to 16 bits, so the
// count has to stay within that range.
IndexedGeometry SamplePage(std::size_t vertices, bool tangents, bool texcoords2) {
    IndexedGeometry page;
    for (std::size_t i = 0; i < vertices; ++i) {
        Vertex v;
        const float f = static_cast<float>(i);
        v.position = {f, 2.0f * f, -f};
        v.normal = {0.0f, 1.0f, 0.0f};
        v.color = {static_cast<unsigned char>(i), 20, 30, 255};
        v.texcoord = {0.5f * f, 0.25f};
        v.sway = 0.125f * f;
        page.vertices.push_back(v);
        if (tangents) page.tangents.push_back({1.0f, 0.0f, f, -1.0f});
        if (texcoords2) page.texcoords2.push_back({f, 1.0f - f});
    }
    // Adding to i instead of subtracting from the unsigned count keeps 0 or 1 vertices from
    // wrapping round to a huge limit.
    for (std::size_t i = 0; i + 2 < vertices; ++i) {
        page.indices.push_back(static_cast<std::uint16_t>(i));
        page.indices.push_back(static_cast<std::uint16_t>(i + 1));
        page.indices.push_back(static_cast<std::uint16_t>(i + 2));
    }
    return page;
}

// The size test comes first because an empty vector may return a null pointer, which memcmp must
// not be given even for zero bytes.
bool SameBytes(const void* a, const void* b, std::size_t size) {
    return size == 0 || std::memcmp(a, b, size) == 0;
}

// The three counts are asserted before any bytes are compared, so memcmp cannot run past the
// shorter list. A failed ASSERT leaves only this helper; the calling test goes on. The factors 40,
// 16 and 8 are the bytes per vertex that each list takes in a page.
void ExpectSamePage(const IndexedGeometry& a, const IndexedGeometry& b) {
    ASSERT_EQ(a.vertices.size(), b.vertices.size());
    ASSERT_EQ(a.tangents.size(), b.tangents.size());
    ASSERT_EQ(a.texcoords2.size(), b.texcoords2.size());
    EXPECT_EQ(a.indices, b.indices);
    EXPECT_TRUE(SameBytes(a.vertices.data(), b.vertices.data(), a.vertices.size() * 40));
    EXPECT_TRUE(SameBytes(a.tangents.data(), b.tangents.data(), a.tangents.size() * 16));
    EXPECT_TRUE(SameBytes(a.texcoords2.data(), b.texcoords2.data(), a.texcoords2.size() * 8));
}

// Writes one page at an offset into a file and returns the file's bytes.
std::string WriteOne(const fs::path& path, const IndexedGeometry& page,
                     std::shared_ptr<GeometryPageStorage>& storage) {
    {
        // The inner block closes the stream, so everything is on disk before the file is opened
        // again for reading.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write("lead", 4);  // pages need not start the file
        storage = WritePage(out, nullptr, page);
    }
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The layout word is bytes 4 to 7 of the page header, after the magic. It is copied out with
// memcpy because a page may start at any offset, aligned or not.
std::uint32_t LayoutOf(const std::string& bytes, std::uint64_t offset) {
    std::uint32_t layout;
    std::memcpy(&layout, bytes.data() + offset + 4, 4);
    return layout;
}

// Each call reads through a new stream, so the position and error bits of a refused read cannot
// affect the next one.
bool ReadBytes(const std::string& bytes, const GeometryPageStorage& storage,
               IndexedGeometry& page) {
    std::istringstream in(bytes);
    return ReadPage(in, storage, page);
}

void StoreU32(std::string& bytes, std::size_t at, std::uint32_t v) {
    std::memcpy(&bytes[at], &v, 4);
}

// Rewrites the header checksum after a deliberate payload change.
void Reseal(std::string& bytes, const GeometryPageStorage& storage) {
    // This is 64-bit FNV-1a over everything after the 24-byte header, stored in header bytes 16 to
    // 23. The header itself is not covered.
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::uint64_t i = storage.offset + 24; i < storage.offset + storage.size; ++i) {
        // Without the cast, a byte of 0x80 or more could be sign-extended and flip the upper bits
        // of the hash as well.
        h ^= static_cast<unsigned char>(bytes[i]);
        h *= 0x100000001b3ull;
    }
    std::memcpy(&bytes[storage.offset + 16], &h, 8);
}

}  // namespace

TEST(GeometryPage, EveryLayoutRoundTrips) {
    quorin::test::TempDir dir;
    struct Case {
        bool tangents, texcoords2;
        std::uint32_t layout;
        std::uint64_t stride;
    };
    // The low half of the layout is the version, 1 for plain pages and 2 for pages with extras.
    // Bit 16 adds tangents (16 bytes a vertex) and bit 17 the second texture coordinates (8
    // bytes), so 0x30002 has a stride of 40 + 16 + 8 = 64.
    const Case cases[] = {{false, false, 1, 40},
                          {true, false, 0x10002, 56},
                          {false, true, 0x20002, 48},
                          {true, true, 0x30002, 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        const IndexedGeometry page = SamplePage(7, c.tangents, c.texcoords2);
        std::shared_ptr<GeometryPageStorage> storage;
        const std::string bytes = WriteOne(dir / "page.qrngeo", page, storage);
        ASSERT_TRUE(storage);
        EXPECT_EQ(storage->offset, 4u);
        // For the plain case this is 24 + 7 * 40 + 2 * 15 = 334 bytes, and the file has 338 with
        // its four leading bytes.
        EXPECT_EQ(storage->size, 24 + 7 * c.stride + 2 * page.indices.size());
        EXPECT_EQ(storage->indexCount, page.indices.size());
        EXPECT_TRUE(storage->live.load());
        EXPECT_EQ(bytes.size(), 4 + storage->size);
        EXPECT_EQ(bytes.substr(4, 4), "TGEO");
        EXPECT_EQ(LayoutOf(bytes, 4), c.layout);
        IndexedGeometry back;
        ASSERT_TRUE(ReadBytes(bytes, *storage, back));
        ExpectSamePage(page, back);
    }
}

// An extra list is stored only if it has exactly one entry per vertex. Here 6 vertices come with 5
// tangents and 7 second coordinates, so both lists are dropped and the page is still written, in
// the plain layout.
TEST(GeometryPage, PartialExtraListsAreLeftOut) {
    quorin::test::TempDir dir;
    IndexedGeometry page = SamplePage(6, true, true);
    page.tangents.pop_back();
    page.texcoords2.push_back({});
    std::shared_ptr<GeometryPageStorage> storage;
    const std::string bytes = WriteOne(dir / "page.qrngeo", page, storage);
    ASSERT_TRUE(storage);
    EXPECT_EQ(LayoutOf(bytes, 4), 1u);
    IndexedGeometry back;
    ASSERT_TRUE(ReadBytes(bytes, *storage, back));
    EXPECT_TRUE(back.tangents.empty());
    EXPECT_TRUE(back.texcoords2.empty());
}

// The two cases differ: a stream that was never opened still reports a good state, while the
// second one is open but has its fail bit set. Both must give a null record.
TEST(GeometryPage, WriteRefusesAClosedOrFailedStream) {
    const IndexedGeometry page = SamplePage(3, false, false);
    std::ofstream closed;
    EXPECT_FALSE(WritePage(closed, nullptr, page));
    quorin::test::TempDir dir;
    std::ofstream failed(dir / "x", std::ios::binary);
    failed.setstate(std::ios::failbit);
    EXPECT_FALSE(WritePage(failed, nullptr, page));
}

TEST(GeometryPage, AnyDamagedPayloadByteOrSizeIsRefused) {
    quorin::test::TempDir dir;
    const IndexedGeometry page = SamplePage(5, true, false);
    std::shared_ptr<GeometryPageStorage> storage;
    const std::string bytes = WriteOne(dir / "page.qrngeo", page, storage);
    ASSERT_TRUE(storage);
    // The payload is 5 * 56 + 9 * 2 = 298 bytes. FNV-1a turns a change in any single byte into a
    // different hash, so every one of these flips must be caught.
    for (std::uint64_t i = storage->offset + 24; i < bytes.size(); ++i) {
        std::string damaged = bytes;
        damaged[i] = static_cast<char>(damaged[i] ^ 0x01);
        IndexedGeometry back;
        EXPECT_FALSE(ReadBytes(damaged, *storage, back)) << "byte " << i;
    }
    // The bytes are intact here and only the record's size is wrong. The cast turns -1 into the
    // largest 64-bit value, and the unsigned addition wraps round to size - 1.
    for (int delta : {-1, 1}) {
        GeometryPageStorage other;
        other.offset = storage->offset;
        other.size = storage->size + static_cast<std::uint64_t>(delta);
        other.indexCount = storage->indexCount;
        IndexedGeometry back;
        EXPECT_FALSE(ReadBytes(bytes, other, back));
    }
    // A truncated file and a record pointing past the end are refused too.
    IndexedGeometry back;
    EXPECT_FALSE(ReadBytes(bytes.substr(0, bytes.size() - 1), *storage, back));
    GeometryPageStorage far;
    // The offset is 1,048,576 in a file of only 326 bytes.
    far.offset = 1u << 20;
    far.size = storage->size;
    far.indexCount = storage->indexCount;
    EXPECT_FALSE(ReadBytes(bytes, far, back));
}

// The checksum covers only the payload, so a changed header field still comes with a matching
// checksum. The header has to be refused on its own contents.
TEST(GeometryPage, HeaderChecksRefuseHostileCounts) {
    quorin::test::TempDir dir;
    const IndexedGeometry page = SamplePage(6, false, false);
    std::shared_ptr<GeometryPageStorage> storage;
    const std::string bytes = WriteOne(dir / "page.qrngeo", page, storage);
    ASSERT_TRUE(storage);
    const std::size_t at = std::size_t(storage->offset);
    struct Case {
        const char* name;
        std::size_t field;  // byte within the header
        std::uint32_t value;
        bool matchStorage;  // also set the record's index count to the value
    };
    // The page has 6 vertices and 12 indices. Where matchStorage is set, the record repeats the
    // bad count, so the refusal cannot come from the two disagreeing; the last case is the
    // reverse, with 9 a whole number of triangles but not the 12 of the record. 49153 is one more
    // than the indices of 16384 triangles.
    const Case cases[] = {
        {"magic", 0, 0x58585858u, false},  // "XXXX"
        {"version 1 with tangent bit", 4, 0x10001u, false},
        {"version 3", 4, 3u, false},
        {"no vertices", 8, 0u, false},
        {"65536 vertices", 8, 65536u, false},
        {"49153 indices", 12, 49153u, true},
        {"indices not in threes", 12, 13u, true},
        {"index count unlike the record", 12, 9u, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string damaged = bytes;
        StoreU32(damaged, at + c.field, c.value);
        GeometryPageStorage other;
        other.offset = storage->offset;
        other.size = storage->size;
        other.indexCount = c.matchStorage ? c.value : storage->indexCount;
        IndexedGeometry back;
        EXPECT_FALSE(ReadBytes(damaged, other, back));
    }
    // An index past the vertices fails even with a correct checksum.
    std::string outOfRange = bytes;
    // The indices follow the header and six 40-byte vertices: 4 + 24 + 240 = byte 268. Valid
    // indices are 0 to 5, so 6 is the smallest bad one.
    const std::size_t firstIndex = at + 24 + 6 * 40;
    outOfRange[firstIndex] = 6;
    // Without a new checksum the page would be refused for its damaged payload and the index check
    // would not be what is tested.
    Reseal(outOfRange, *storage);
    IndexedGeometry back;
    EXPECT_FALSE(ReadBytes(outOfRange, *storage, back));
    // Version 2 without flag bits reads as the plain 40-byte layout.
    std::string plainTwo = bytes;
    // No new checksum is needed, because the layout word lies in the header.
    StoreU32(plainTwo, at + 4, 2u);
    ASSERT_TRUE(ReadBytes(plainTwo, *storage, back));
    ExpectSamePage(page, back);
}

// The expected values are fixed because the hash names files that outlive the program. If it
// changed, the same cook would get another name and files already in the cache would not be found.
// The lengths lie below, at and above eight bytes.
TEST(GeometryPage, HashBytesKnownValues) {
    EXPECT_EQ(HashBytes(0, "", 0), 0u);
    EXPECT_EQ(HashBytes(0, "abc", 3), 0xb4bb5c016e82c6f4ull);
    EXPECT_EQ(HashBytes(0, "abcdefgh", 8), 0x8f8b35a83317e399ull);
    // Seeds chain: a different seed or one more byte changes the value.
    EXPECT_NE(HashBytes(1, "abc", 3), HashBytes(0, "abc", 3));
    EXPECT_NE(HashBytes(0, "abcdefghi", 9), HashBytes(0, "abcdefgh", 8));
}

TEST(GeometryPage, PacksAreDeletedAtOnceOrByAFlushJob) {
    quorin::test::TempDir dir;
    jobs::Scheduler scheduler({1, 1});
    auto directory = std::make_shared<CacheDirectory>();
    directory->folder = dir / "packs";
    fs::create_directory(directory->folder);
    // The returned pointer is the pack's only owner, so a reset() in the test destroys the pack at
    // that line, and its end decides what happens to the file.
    auto make = [&](const char* name, bool keep) {
        auto pack = std::make_shared<CachePack>();
        pack->directory = directory;
        pack->path = directory->folder / name;
        pack->keep = keep;
        std::ofstream(pack->path) << "x";
        return pack;
    };
    auto deferred = make("1.qrngeo", false);
    auto kept = make("2.qrngeo", true);
    deferred.reset();
    kept.reset();
    EXPECT_TRUE(fs::exists(directory->folder / "1.qrngeo"));  // waits for a flush
    EXPECT_TRUE(fs::exists(directory->folder / "2.qrngeo"));
    Flush(directory, scheduler);
    // The flush deletes on a scheduler job, so the test polls for about a second at least before
    // the check below decides.
    for (int i = 0; i < 500 && fs::exists(directory->folder / "1.qrngeo"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_FALSE(fs::exists(directory->folder / "1.qrngeo"));
    EXPECT_TRUE(fs::exists(directory->folder / "2.qrngeo"));

    directory->removeAtOnce = true;
    auto atOnce = make("3.qrngeo", false);
    atOnce.reset();
    EXPECT_FALSE(fs::exists(directory->folder / "3.qrngeo"));

    // A pack with nothing written deletes nothing.
    auto empty = std::make_shared<CachePack>();
    // The path stays empty, so the end of this pack has no file to remove and must pass quietly.
    empty->directory = directory;
    empty.reset();

    // The folder goes with the directory once it is empty.
    fs::remove(directory->folder / "2.qrngeo");
    directory->removeAtOnce = false;
    auto last = make("4.qrngeo", false);
    // No Flush follows this one, so 4.qrngeo is still waiting when the directory ends, which must
    // then clear the file along with the folder.
    last.reset();
    scheduler.Drain(directory->owner);
    // The path is copied out because directory is null after the reset.
    const fs::path folder = directory->folder;
    directory.reset();
    EXPECT_FALSE(fs::exists(folder));
}

TEST(GeometryPage, PruningKeepsTheCacheAtFourGibibytes) {
    quorin::test::TempDir dir;
    const auto now = fs::file_time_type::clock::now();
    // The write time is set last, since creating and resizing the file would change it. All ages
    // count back from the one now above.
    auto file = [&](const char* name, std::uintmax_t size, std::chrono::seconds age) {
        const fs::path path = dir / name;
        std::ofstream(path).close();
        quorin::test::ResizeFile(path, size);  // sparse: no disk is used
        fs::last_write_time(path, now - age);
        return path;
    };
    // Half is 2 GiB, so a.qrnlod and b.qrnlod together are exactly 4,294,967,296 bytes.
    const std::uintmax_t half = 2147483648ull;
    const fs::path older = file("a.qrnlod", half, std::chrono::seconds(500));
    const fs::path newer = file("b.qrnlod", half, std::chrono::seconds(100));
    // The two .tmp files lie on either side of an hour: 59 minutes stays, 61 goes. The one that
    // stays does not count towards the limit, or its 10 bytes would push out a.qrnlod.
    const fs::path young = file("c.tmp", 10, std::chrono::seconds(59 * 60));
    const fs::path stale = file("d.tmp", 10, std::chrono::seconds(61 * 60));
    // Another extension is neither counted nor deleted: with these 2 GiB the total would be 6 GiB,
    // and this is the oldest file of all.
    const fs::path other = file("e.bin", half, std::chrono::seconds(9000));
    PruneCookCache(dir.Path());
    EXPECT_TRUE(fs::exists(older));  // exactly 4 GiB is allowed
    EXPECT_TRUE(fs::exists(newer));
    EXPECT_TRUE(fs::exists(young));
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(other));

    // One more byte takes the total over the limit. Removing a.qrnlod leaves 2 GiB and one byte,
    // so pruning stops there.
    const fs::path newest = file("f.qrnlod", 1, std::chrono::seconds(10));
    PruneCookCache(dir.Path());
    EXPECT_FALSE(fs::exists(older));  // the oldest goes first
    EXPECT_TRUE(fs::exists(newer));
    EXPECT_TRUE(fs::exists(newest));
    PruneCookCache(dir / "missing");  // no folder: nothing happens
}
