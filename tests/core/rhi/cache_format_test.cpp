// The Direct3D 12 disk cache files: checksums, keys, the shader file written,
// read back, aged, merged and replaced when damaged, and the pipeline file's
// header checks.

#include "core/rhi/d3d12/cache_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/foundation/durable_write.h"

namespace d3d12 = quorin::core::rhi::d3d12;
namespace fs = std::filesystem;

namespace {

// A minimal bytecode container: "DXBC", its size at offset 24, then a pattern.
std::vector<std::uint8_t> Bytecode(std::uint32_t size, std::uint8_t seed) {
    // Needs a size of at least 28, since the length field ends at byte 27. The pattern starts with
    // the seed and goes up by 13 per byte modulo 256, so two seeds give different bytecode of the
    // same size.
    std::vector<std::uint8_t> b(size);
    for (std::uint32_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 13);
    std::memcpy(b.data(), "DXBC", 4);
    // Little-endian, written byte by byte after the pattern so that it is not overwritten: a size
    // of 96 gives 0x60, 0, 0, 0 at bytes 24 to 27.
    for (int i = 0; i < 4; ++i) b[24 + i] = static_cast<std::uint8_t>(size >> (8 * i));
    return b;
}

// The result of ReadWhole is not looked at, so a failed read shows only in the bytes the caller
// gets. The pipeline limit serves for the shader files too.
std::vector<std::uint8_t> ReadFile(const fs::path& path) {
    std::vector<std::uint8_t> bytes;
    d3d12::ReadWhole(path, bytes, d3d12::kPipelineFileLimit);
    return bytes;
}

void WriteFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    // The stream is a temporary: it is flushed and closed at the end of the statement, so a reader
    // on the next line sees the whole content. An existing file is truncated; a missing folder is
    // not created.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// Gives each test its own folder, named after the test, so that tests running side by side do not
// share a cache file. Only the path is prepared: the "cache" subfolder does not exist yet, and the
// first save has to make it.
class ShaderFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::path(::testing::TempDir()) /
                 ("quorin_shader_cache_" +
                  std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Leftovers of an interrupted run would otherwise be read as a cache from an earlier
        // process.
        fs::remove_all(folder);
        file = folder / "cache" / "shaders.bin";
    }
    void TearDown() override { fs::remove_all(folder); }

    // Parses the file afresh, apart from any open cache, and so shows what a later process would
    // find. EXPECT is needed here: the ASSERT macros return without a value and do not compile in
    // a function that returns a map.
    d3d12::ShaderMap OnDisk() const {
        d3d12::ShaderMap map;
        EXPECT_TRUE(d3d12::ParseShaders(ReadFile(file), map));
        return map;
    }

    fs::path folder;
    fs::path file;
};

}  // namespace

TEST(CacheChecksum, KnownValues) {
    // Fixed results, because the sums are stored in the files: a changed algorithm would make
    // entries already on disk fail their check.
    EXPECT_EQ(d3d12::Checksum("", 0), 0xcbf29ce2dbb6c401ULL);
    EXPECT_EQ(d3d12::Checksum("abc", 3), 0x004315191159cd3aULL);
    EXPECT_EQ(d3d12::Checksum("abcdefghij", 10), 0x2221f1cb1bf82869ULL);
}

TEST(CacheShaderKey, CoversEveryInputInItsLayout) {
    // The explicit lengths keep the zero bytes: the 19 letters of the tag plus its zero make 20.
    // Then come a four-byte 1, target, entry point, flags and source. The flags are little-endian,
    // so 0x10008 becomes 08 00 01 00. Without the zeros, target "c" with entry "ab" and target
    // "ca" with entry "b" would both read "cab".
    std::string bytes("QUORIN d3d12 shader", 20);
    bytes += std::string("\x01\x00\x00\x00", 4) + std::string("ps_5_1\0", 7) +
             std::string("main\0", 5) + std::string("\x08\x00\x01\x00", 4) + "float4 x;";
    EXPECT_EQ(d3d12::ShaderKey("float4 x;", "main", "ps_5_1", 0x10008),
              quorin::core::HashSha256(bytes.data(), bytes.size()));
    // Each call below differs from this one in a single input, down to one trailing space in the
    // source, and must give another key.
    const auto base = d3d12::ShaderKey("s", "main", "vs_5_1", 0);
    EXPECT_NE(base, d3d12::ShaderKey("s ", "main", "vs_5_1", 0));
    EXPECT_NE(base, d3d12::ShaderKey("s", "mai", "vs_5_1", 0));
    EXPECT_NE(base, d3d12::ShaderKey("s", "main", "ps_5_1", 0));
    EXPECT_NE(base, d3d12::ShaderKey("s", "main", "vs_5_1", 1));
    // The zero bytes keep the entry point and target apart.
    EXPECT_NE(d3d12::ShaderKey("s", "ab", "c", 0), d3d12::ShaderKey("s", "b", "ca", 0));
}

TEST_F(ShaderFileTest, StoredBytecodeComesBackInALaterProcess) {
    const auto first = Bytecode(64, 1);
    const auto later = Bytecode(96, 2);
    {
        // The inner scope stands for the first process; the cache opened after it on the same file
        // stands for the later one.
        d3d12::ShaderCache cache(file);
        std::vector<std::uint8_t> out;
        EXPECT_FALSE(cache.Load("vs", "main", "vs_5_1", 0, out));
        EXPECT_EQ(cache.Misses(), 1u);
        cache.Store("vs", "main", "vs_5_1", 0, first);
        cache.Store("vs", "main", "vs_5_1", 0, later);  // the later bytecode wins
        cache.Store("ps", "main", "ps_5_1", 0, first);
        // Three stores are below the save cadence, so nothing is on disk until Close writes it.
        EXPECT_FALSE(fs::exists(file));
        ::testing::internal::CaptureStdout();
        // The summary counts lookups, not stores: one failed Load gives "1 compilados" although
        // Store ran three times.
        cache.Close();
        EXPECT_NE(::testing::internal::GetCapturedStdout().find(
                      "DIRECTX 12: shaders: 0 do cache, 1 compilados"),
                  std::string::npos);
        EXPECT_FALSE(cache.Dirty());
    }
    d3d12::ShaderCache cache(file);
    std::vector<std::uint8_t> out;
    ASSERT_TRUE(cache.Load("vs", "main", "vs_5_1", 0, out));
    EXPECT_EQ(out, later);
    ASSERT_TRUE(cache.Load("ps", "main", "ps_5_1", 0, out));
    EXPECT_EQ(out, first);
    // Same source, entry and target as the hit above, but flags 1 instead of 0, which makes
    // another key and so a miss.
    EXPECT_FALSE(cache.Load("ps", "main", "ps_5_1", 1, out));
    // The counters belong to the cache object and start again at zero: two hits and one miss here,
    // without the miss of the first cache.
    EXPECT_EQ(cache.Hits(), 2u);
    EXPECT_EQ(cache.Misses(), 1u);
    // Three stores leave two entries, since the two for "vs" share a key.
    EXPECT_EQ(OnDisk().size(), 2u);
}

TEST_F(ShaderFileTest, EveryStoreCadenceWritesTheFile) {
    d3d12::ShaderCache cache(file);
    // Stores one entry fewer than the cadence, each under its own key; the store after the loop
    // completes it and triggers the write without Save or Close.
    for (std::uint32_t i = 0; i + 1 < d3d12::kShaderSaveCadence; ++i)
        cache.Store("s" + std::to_string(i), "main", "vs_5_1", 0, Bytecode(40, 3));
    EXPECT_FALSE(fs::exists(file));
    cache.Store("last", "main", "vs_5_1", 0, Bytecode(40, 3));
    EXPECT_EQ(OnDisk().size(), d3d12::kShaderSaveCadence);
}

TEST_F(ShaderFileTest, UnusedEntriesAgeOutAfterSixteenSaves) {
    {
        d3d12::ShaderCache cache(file);
        cache.Store("old", "main", "vs_5_1", 0, Bytecode(48, 4));
        cache.Save();
    }
    const auto oldKey = d3d12::ShaderKey("old", "main", "vs_5_1", 0);
    // Each round is a new process that stores one new shader and never asks for "old". Its age
    // therefore grows by one per save: it is still kept when the age equals kShaderMaxAge and is
    // gone one save later.
    for (std::uint32_t run = 1; run <= d3d12::kShaderMaxAge + 1; ++run) {
        d3d12::ShaderCache cache(file);
        cache.Store("new" + std::to_string(run), "main", "vs_5_1", 0, Bytecode(48, 5));
        cache.Save();
        const d3d12::ShaderMap disk = OnDisk();
        if (run <= d3d12::kShaderMaxAge) {
            // ASSERT rather than EXPECT, because at() on the next line throws when the key is
            // missing.
            ASSERT_EQ(disk.count(oldKey), 1u) << run;
            EXPECT_EQ(disk.at(oldKey).age, run);
        } else {
            EXPECT_EQ(disk.count(oldKey), 0u);
        }
    }
    // Using an entry makes it young again.
    d3d12::ShaderCache cache(file);
    std::vector<std::uint8_t> out;
    // "new2" was first saved in round 2, so it is one save short of the limit here and still on
    // disk. The lookup alone marks it as used, and the save below writes it with age 0.
    ASSERT_TRUE(cache.Load("new2", "main", "vs_5_1", 0, out));
    cache.Store("another", "main", "vs_5_1", 0, Bytecode(48, 6));
    cache.Save();
    EXPECT_EQ(OnDisk().at(d3d12::ShaderKey("new2", "main", "vs_5_1", 0)).age, 0u);
}

TEST_F(ShaderFileTest, SavesKeepWhatOtherProcessesWrote) {
    // Both caches are open before either saves, and b writes first. The save of a must therefore
    // merge with the file as it is now; writing only its own entries would lose "from b".
    d3d12::ShaderCache a(file);
    d3d12::ShaderCache b(file);
    a.Store("from a", "main", "vs_5_1", 0, Bytecode(40, 7));
    b.Store("from b", "main", "vs_5_1", 0, Bytecode(40, 8));
    b.Save();
    a.Save();
    const d3d12::ShaderMap disk = OnDisk();
    EXPECT_EQ(disk.size(), 2u);
    // An entry that a never used but that b has just written must not be aged by a's save.
    EXPECT_EQ(disk.at(d3d12::ShaderKey("from b", "main", "vs_5_1", 0)).age, 0u);
}

TEST_F(ShaderFileTest, DamagedFilesAreIgnoredWholeAndReplaced) {
    {
        d3d12::ShaderCache cache(file);
        cache.Store("a", "main", "vs_5_1", 0, Bytecode(40, 9));
        cache.Store("b", "main", "vs_5_1", 0, Bytecode(56, 10));
        cache.Save();
    }
    const std::vector<std::uint8_t> good = ReadFile(file);
    // A 16-byte file header, then for each entry a 48-byte header and its bytecode: 208 bytes in
    // all. The offsets below rest on this layout.
    ASSERT_EQ(good.size(), 16u + 48 + 40 + 48 + 56);
    // Works on a copy, so each case has exactly one wrong byte.
    auto with = [&](std::size_t at, std::uint8_t value) {
        auto bytes = good;
        bytes[at] = value;
        return bytes;
    };
    // The file header holds the magic at 0, the version at 8 and the count at 12; an entry header
    // holds its bytecode size at 44. Setting the top byte of the count to 0x80 claims over two
    // billion entries, which has to be refused without trying to read them. A count of 1 leaves
    // bytes over after the first entry.
    std::vector<std::vector<std::uint8_t>> damaged = {
        with(0, 'X'),                                                // magic
        with(8, 2),                                                  // version
        with(12, 3),                                                 // count too large
        with(12, 1),                                                 // count too small
        with(12 + 3, 0x80),                                          // absurd count
        with(16 + 44, 0),   with(16 + 44, 41), with(16 + 47, 0xFF),  // sizes
    };
    auto longer = good;
    longer.push_back(0);
    damaged.push_back(longer);
    // The cuts fall inside the magic, one byte before the end of the file header, one before the
    // end of the first entry header, inside the first bytecode and one before the end of the file.
    for (std::size_t cut : {std::size_t{1}, std::size_t{15}, std::size_t{16 + 47},
                            std::size_t{16 + 48 + 39}, good.size() - 1})
        damaged.emplace_back(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
    for (std::size_t i = 0; i < damaged.size(); ++i) {
        d3d12::ShaderMap map;
        EXPECT_FALSE(d3d12::ParseShaders(damaged[i], map)) << i;
        WriteFile(file, damaged[i]);
        d3d12::ShaderCache cache(file);
        std::vector<std::uint8_t> out;
        ::testing::internal::CaptureStdout();
        EXPECT_FALSE(cache.Load("a", "main", "vs_5_1", 0, out)) << i;
        EXPECT_FALSE(cache.Load("b", "main", "vs_5_1", 0, out)) << i;
        const std::string log = ::testing::internal::GetCapturedStdout();
        const std::string line =
            "DIRECTX 12: o cache de shaders e de outra versao ou esta estragado; recomeca vazio";
        ASSERT_NE(log.find(line), std::string::npos) << i;
        // First and last match at the same place means the line was logged once, although two
        // lookups failed.
        EXPECT_EQ(log.find(line), log.rfind(line)) << i;
        cache.Save();  // nothing new, yet the damaged file is replaced
        EXPECT_TRUE(OnDisk().empty()) << i;
    }
}

// Here the file as a whole parses, and the damage lies within single entries. Such an entry is
// found out when it is looked up, counts as a miss and is removed from memory.
TEST_F(ShaderFileTest, EntriesFailingTheirChecksAreDroppedOnLookup) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytecode;
        bool flipChecksum;
    };
    auto wrongSize = Bytecode(64, 11);
    // The length field now says 63 while the entry holds 64 bytes.
    wrongSize[24] = 63;
    auto notDxbc = Bytecode(64, 12);
    notDxbc[0] = 'Y';
    const std::vector<Case> cases = {
        {"short", std::vector<std::uint8_t>(16, 1), false},
        {"size", wrongSize, false},
        {"magic", notDxbc, false},
        {"checksum", Bytecode(64, 13), true},
    };
    d3d12::ShaderMap disk;
    for (const Case& c : cases) {
        d3d12::ShaderEntry e;
        e.bytecode = c.bytecode;
        // Summed over the already altered bytes, so the first three cases fail on their container
        // and not on the sum. Only the last case has its sum changed, by one bit.
        e.checksum =
            d3d12::Checksum(e.bytecode.data(), e.bytecode.size()) ^ (c.flipChecksum ? 1 : 0);
        disk[d3d12::ShaderKey(c.name, "main", "ps_5_1", 0)] = e;
    }
    const std::string content = d3d12::SerializeShaders({}, disk);
    // The output stream does not create folders, and no cache has saved here yet.
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
    d3d12::ShaderCache cache(file);
    for (const Case& c : cases) {
        std::vector<std::uint8_t> out;
        EXPECT_FALSE(cache.Load(c.name, "main", "ps_5_1", 0, out)) << c.name;
        EXPECT_TRUE(out.empty());
    }
    EXPECT_EQ(cache.Misses(), 4u);
    EXPECT_TRUE(cache.Entries().empty());
}

TEST_F(ShaderFileTest, OffCacheCountsNothingAndWritesNothing) {
    // An empty path turns the cache off. The braces matter: with parentheses the line would
    // declare a function instead of an object.
    d3d12::ShaderCache cache{fs::path()};
    std::vector<std::uint8_t> out;
    EXPECT_FALSE(cache.Load("a", "main", "vs_5_1", 0, out));
    cache.Store("a", "main", "vs_5_1", 0, Bytecode(40, 14));
    cache.Save();
    // The failed Load above is not counted while the cache is off.
    EXPECT_EQ(cache.Misses(), 0u);
    EXPECT_TRUE(cache.Entries().empty());
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(ShaderFileTest, FailedWriteStaysPending) {
    d3d12::ShaderCache cache(file);
    cache.Store("a", "main", "vs_5_1", 0, Bytecode(40, 15));
    // The failure hits one write only: the first Save reports it and keeps the entry pending, the
    // second writes it without a new Store.
    quorin::core::InjectWriteFailure(quorin::core::WriteStep::WriteContent);
    ::testing::internal::CaptureStdout();
    cache.Save();
    EXPECT_NE(::testing::internal::GetCapturedStdout().find(
                  "DIRECTX 12: o cache de shaders nao foi gravado: "),
              std::string::npos);
    EXPECT_TRUE(cache.Dirty());
    cache.Save();
    EXPECT_FALSE(cache.Dirty());
    EXPECT_EQ(OnDisk().size(), 1u);
}

TEST(CacheFolder, PerUserAndSwitchable) {
    struct Case {
        bool present;
        const char* value;
        const char* local;
        const char* temp;
        const char* user;
        const char* folder;
    };
    // A switch value starting with the digit 0 turns the cache off, "0ff" included, while "1"
    // leaves it on. The local folder comes first; without it the temporary folder is used with the
    // user name as a subfolder, so the name must be a single plain folder name: ".." and "a/b"
    // give no folder.
    const std::vector<Case> cases = {
        {false, "", "/home/ana/local", "/tmp", "ana", "/home/ana/local/QUORIN/cache/d3d12"},
        {true, "1", "/home/ana/local", "/tmp", "ana", "/home/ana/local/QUORIN/cache/d3d12"},
        {true, "", "/l", "/tmp", "ana", "/l/QUORIN/cache/d3d12"},
        {true, "0", "/home/ana/local", "/tmp", "ana", ""},
        {true, "0ff", "/home/ana/local", "/tmp", "ana", ""},
        {false, "", "", "/tmp", "ana", "/tmp/QUORIN/ana/cache/d3d12"},
        {false, "", "", "/tmp", "", ""},
        {false, "", "", "/tmp", "..", ""},
        {false, "", "", "/tmp", "a/b", ""},
        {false, "", "", "", "ana", ""},
    };
    for (const Case& c : cases) {
        d3d12::CacheEnvironment env;
        env.switchPresent = c.present;
        env.switchValue = c.value;
        env.localAppData = c.local;
        env.tempFolder = c.temp;
        env.userName = c.user;
        EXPECT_EQ(d3d12::CacheFolder(env), fs::path(c.folder)) << c.local << " " << c.user;
    }
}

TEST(CachePipelineFile, HeaderGuardsAdapterDriverAndContent) {
    const d3d12::AdapterIdentity adapter{0x10de, 0x2484, 0x1234, 0xa1, 0x0001000200030004ULL};
    std::vector<std::uint8_t> library(300);
    for (std::size_t i = 0; i < library.size(); ++i) library[i] = static_cast<std::uint8_t>(i * 7);
    const std::vector<std::uint8_t> file = d3d12::BuildPipelineFile(adapter, library);
    // A 64-byte header in front of the unchanged library; it begins with the eight-byte magic and
    // a little-endian version 1.
    ASSERT_EQ(file.size(), 64u + 300);
    EXPECT_EQ(std::memcmp(file.data(), "QRNPSOL\0\x01\0\0\0", 12), 0);
    std::span<const std::uint8_t> view;
    // An empty reason means the file is usable, and view then covers the library without the
    // header.
    EXPECT_EQ(d3d12::PipelineFileProblem(file, adapter, view), "");
    EXPECT_TRUE(std::equal(view.begin(), view.end(), library.begin(), library.end()));

    auto other = [&](auto change) {
        d3d12::AdapterIdentity a = adapter;
        change(a);
        return a;
    };
    // Exclusive-or with 0x40 changes the byte whatever its value was, while the file keeps its
    // size.
    auto flipped = [&](std::size_t at) {
        auto f = file;
        f[at] ^= 0x40;
        return f;
    };
    auto longer = file;
    longer.push_back(0);
    struct Case {
        std::vector<std::uint8_t> bytes;
        d3d12::AdapterIdentity adapter;
        const char* reason;
    };
    // The length must match exactly: a byte too many and an empty library are reported like a cut
    // file. A flip at 48, in the header, gives the same reason as one in the middle of the
    // library.
    const std::vector<Case> cases = {
        {std::vector<std::uint8_t>(file.begin(), file.begin() + 63), adapter, "esta truncado"},
        {std::vector<std::uint8_t>(file.begin(), file.end() - 1), adapter, "esta truncado"},
        {longer, adapter, "esta truncado"},
        {d3d12::BuildPipelineFile(adapter, {}), adapter, "esta truncado"},
        {flipped(2), adapter, "e de outra versao"},
        {flipped(8), adapter, "e de outra versao"},
        {file, other([](auto& a) { a.device = 0x2485; }), "e de outra placa"},
        {file, other([](auto& a) { a.revision = 0; }), "e de outra placa"},
        {file, other([](auto& a) { a.driver += 1; }), "e de outro driver"},
        {flipped(64 + 150), adapter, "nao confere com a soma"},
        {flipped(48), adapter, "nao confere com a soma"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(d3d12::PipelineFileProblem(c.bytes, c.adapter, view), c.reason);
        // view still covered the library from the successful check, so a refusal has to clear it.
        EXPECT_TRUE(view.empty());
    }

    const fs::path path = fs::path(::testing::TempDir()) / d3d12::PipelineFileName(adapter);
    EXPECT_EQ(path.filename(), "pipelines-10de-2484.bin");
    // The numbers are padded to at least four hexadecimal digits and longer ones are not cut: 0x1
    // gives 0001, 0x12345 stays 12345.
    EXPECT_EQ(d3d12::PipelineFileName({0x1, 0x12345, 0, 0, 0}), "pipelines-0001-12345.bin");
    // Damages the first byte of the library, so the header fields still match and only the sum
    // tells.
    WriteFile(path, flipped(64));
    std::vector<std::uint8_t> out;
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(d3d12::LoadPipelineFile(path, adapter, out));
    EXPECT_NE(::testing::internal::GetCapturedStdout().find(
                  "DIRECTX 12: o cache de pipelines nao confere com a soma; recomeca vazio"),
              std::string::npos);
    WriteFile(path, file);
    EXPECT_TRUE(d3d12::LoadPipelineFile(path, adapter, out));
    EXPECT_EQ(out, library);
    fs::remove(path);
    EXPECT_FALSE(d3d12::LoadPipelineFile(path, adapter, out));
}

TEST(CachePipelineFile, WriteCadenceCompactionAndReasons) {
    d3d12::PipelineCadence cadence;
    for (std::uint32_t i = 1; i < d3d12::kPipelineSaveCadence; ++i)
        EXPECT_FALSE(cadence.Created(true, false)) << i;
    EXPECT_TRUE(cadence.Created(true, false));  // the 128th
    // The owner of the cadence clears the mark after writing; a pipeline that stored nothing then
    // asks for no write.
    cadence.dirty = false;
    EXPECT_FALSE(cadence.Created(false, false));
    // One short of the cadence, so the next stored pipeline would normally ask for a write.
    cadence.sinceWrite = d3d12::kPipelineSaveCadence - 1;
    EXPECT_FALSE(cadence.Created(true, true));  // a refused store stops the writes
    // After a refused store even a size of 1 asks for compaction; a fresh cadence asks only above
    // the limit, not at it.
    EXPECT_TRUE(cadence.Compact(1));
    const d3d12::PipelineCadence fresh;
    EXPECT_FALSE(fresh.Compact(d3d12::kLibraryCompactSize));
    EXPECT_TRUE(fresh.Compact(d3d12::kLibraryCompactSize + 1));

    // The first four codes have a text of their own; the last one shows the general answer for
    // other codes.
    EXPECT_STREQ(d3d12::HresultReason(0x887E0001u), "a placa mudou");
    EXPECT_STREQ(d3d12::HresultReason(0x887E0002u), "o driver mudou");
    EXPECT_STREQ(d3d12::HresultReason(0x80070057u), "o conteudo nao confere");
    EXPECT_STREQ(d3d12::HresultReason(0x887A0004u), "sem suporte nesta maquina");
    EXPECT_STREQ(d3d12::HresultReason(0x80004005u), "outro motivo");
}
