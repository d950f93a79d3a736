/*
 * Saves and loads bundles on disk, and exercises the list of verified packages that lets a load
 * skip the checksum. Cases write a small valid triangle, damage or touch the file, then compare
 * the outcome and the exact Portuguese sentence. The list is state shared by the whole process:
 * UseVerifiedPackages picks its file, successful loads add entries, and SaveVerifiedPackages
 * writes them out. An entry holds size, last-write time and path, and a changed time brings the
 * full check back, so the helpers control the time on purpose.
 */
#include "core/foundation/asset_bundle_storage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/foundation/asset_bundle_file.h"
#include "tests/support/test_support.h"

using namespace quorin::core;
namespace fs = std::filesystem;
using quorin::test::ReadFileBytes;
using quorin::test::ScopedEnv;
using quorin::test::TempDir;
using quorin::test::WriteFileBytes;

namespace {

const char* const ChecksumSentence =
    "A soma de verificação do pacote não bate; o arquivo está corrompido.";

// Only the first vertex moves with x, so files saved with different values differ in content but
// not in length. Bounds are left unset here.
AssetBundle Triangle(float x = 0.0f) {
    AssetBundle b;
    BundleMesh mesh;
    mesh.positions = {x, 0, 0, 1, 0, 0, 0, 1, 0};
    mesh.indices = {0, 1, 2};
    b.meshes.push_back(mesh);
    b.source = "tri.obj";
    b.sourceHash = 1234;
    return b;
}

// u8string() yields char8_t in C++20, which does not convert to std::string, hence the copy unit
// by unit.
std::string Utf8(const fs::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

// The key is the absolute path with forward slashes. The generic string passes through fs::path
// once more on its way into Utf8, which keeps the slashes as they are.
std::string KeyOf(const fs::path& p) { return Utf8(fs::absolute(p).generic_u8string()); }

// Raw clock ticks, without rounding to seconds: the list must match them exactly.
std::int64_t TicksOf(const fs::path& p) {
    return static_cast<std::int64_t>(fs::last_write_time(p).time_since_epoch().count());
}

// Builds the line expected in the list: size, ticks and key parted by single spaces, such as "180
// 5000 /tmp/a.qrnasset" and then CR LF. It reads the file's current state, so call it after the
// last change to the file.
std::string LineOf(const fs::path& p) {
    return std::to_string(fs::file_size(p)) + " " + std::to_string(TicksOf(p)) + " " + KeyOf(p) +
           "\r\n";
}

// Rewrites bytes of a file in place and puts its last-write time back, as a
// silent disk or a careless tool would.
void PatchKeepingTime(const fs::path& p, std::size_t offset, const std::string& bytes) {
    // The time must be read before the write and restored after it, since the write itself changes
    // it. The replacement covers as many bytes as it brings, so the size stays the same too,
    // provided offset plus length lies inside the file.
    const fs::file_time_type before = fs::last_write_time(p);
    std::string content = ReadFileBytes(p);
    content.replace(offset, bytes.size(), bytes);
    ASSERT_TRUE(WriteFileBytes(p, content));
    fs::last_write_time(p, before);
}

// For cases that care about the verdict and the sentence, not about the loaded content.
bool Load(const fs::path& p, std::string& problem) {
    AssetBundle b;
    return LoadAssetBundle(p, b, problem);
}

class AssetBundleStorage : public ::testing::Test {
protected:
    // An empty path switches the list off. Doing so before and after each case keeps entries from
    // leaking into the next one, because the list outlives the fixture.
    void SetUp() override { UseVerifiedPackages({}); }
    void TearDown() override { UseVerifiedPackages({}); }

    fs::path SaveGood(const std::string& name, float x = 0.0f) {
        const fs::path p = dir / name;
        std::string problem;
        // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function returning void.
        EXPECT_TRUE(SaveAssetBundle(p, Triangle(x), problem)) << problem;
        return p;
    }

    // Destroyed after TearDown, when the list no longer points into this folder.
    TempDir dir;
};

}  // namespace

TEST_F(AssetBundleStorage, SaveThenLoadGivesTheBundleBack) {
    // The folder "pasta nova" does not exist yet, so the save has to create it.
    const fs::path p = SaveGood("pasta nova/casa.qrnasset", 2.5f);
    AssetBundle b;
    std::string problem;
    ASSERT_TRUE(LoadAssetBundle(p, b, problem)) << problem;
    EXPECT_EQ(b.meshes[0].positions, Triangle(2.5f).meshes[0].positions);
    EXPECT_EQ(b.source, "tri.obj");
    EXPECT_EQ(b.sourceHash, 1234u);
    // Triangle never fills the bounds, so these values were computed from the positions: the x
    // values are 2.5, 1 and 0, giving 0 to 2.5.
    EXPECT_EQ(b.bounds.min.x, 0.0f);
    EXPECT_EQ(b.bounds.max.x, 2.5f);
    EXPECT_EQ(quorin::test::TemporariesBeside(p), std::vector<std::string>{});
}

TEST_F(AssetBundleStorage, RefusedSaveKeepsThePreviousFile) {
    const fs::path p = SaveGood("casa.qrnasset");
    const std::string before = ReadFileBytes(p);
    AssetBundle bad = Triangle();
    // Three vertices allow indices 0 to 2, so 7 is refused. The sentence counts meshes from 1.
    bad.meshes[0].indices[1] = 7;
    std::string problem;
    EXPECT_FALSE(SaveAssetBundle(p, bad, problem));
    EXPECT_EQ(problem, "A malha 1 tem um índice fora dos vértices.");
    EXPECT_EQ(ReadFileBytes(p), before);
    EXPECT_EQ(StoreAssetBundle(p, bad).code, 5);
    // Checked after both refused attempts, so neither may leave a temporary file behind.
    EXPECT_EQ(quorin::test::TemporariesBeside(p), std::vector<std::string>{});
}

TEST_F(AssetBundleStorage, SaveFailureSentencesNameThePlace) {
    const fs::path p = dir / "sub" / "casa.qrnasset";
    struct Case {
        WriteStep step;
        std::string sentence;
    };
    // A folder failure names the parent folder, the others name the target file. Writing and
    // syncing share one sentence.
    const std::vector<Case> cases = {
        {WriteStep::CreateFolder, "Não deu para criar a pasta " + Utf8(p.parent_path()) + "."},
        {WriteStep::ReplaceTarget, "Não deu para renomear o pacote para " + Utf8(p) + "."},
        {WriteStep::WriteContent, "Não deu para gravar " + Utf8(p) + "."},
        {WriteStep::SyncContent, "Não deu para gravar " + Utf8(p) + "."},
    };
    for (const Case& c : cases) {
        InjectWriteFailure(c.step);
        std::string problem;
        EXPECT_FALSE(SaveAssetBundle(p, Triangle(), problem));
        EXPECT_EQ(problem, c.sentence);
    }
}

TEST_F(AssetBundleStorage, LoadFailuresNameTheFile) {
    std::string problem;
    const fs::path missing = dir / "não_existe.qrnasset";
    EXPECT_FALSE(Load(missing, problem));
    // A file that cannot be opened is named by its full path, while a format problem further down
    // carries just the file name as a prefix.
    EXPECT_EQ(problem, "Não deu para abrir " + Utf8(missing) + ".");

    // Four spare bytes before the checksum, with the checksum made to match.
    const fs::path p = SaveGood("sobra.qrnasset");
    std::string bytes = ReadFileBytes(p);
    // The checksum covers what lies between the first 8 bytes and the last 8. Taking size - 16
    // bytes from offset 8 yields that range, and the four zeros go at its end.
    std::string body = bytes.substr(8, bytes.size() - 16) + std::string(4, '\0');
    // Without a matching sum the load would stop at the checksum and not reach the complaint about
    // spare bytes.
    const std::uint64_t sum = Fnv1a64(body.data(), body.size(), FnvSeed);
    bytes = bytes.substr(0, 8) + body + std::string(reinterpret_cast<const char*>(&sum), 8);
    ASSERT_TRUE(WriteFileBytes(p, bytes));
    EXPECT_FALSE(Load(p, problem));
    EXPECT_EQ(problem, "sobra.qrnasset: O pacote tem bytes sobrando depois da última malha.");
}

TEST_F(AssetBundleStorage, ListOffVerifiesEveryLoadAndSavesNothing) {
    // Not handed to UseVerifiedPackages: the list stays off, as SetUp left it.
    const fs::path list = dir / "cache" / "pacotes_conferidos.txt";
    const fs::path p = SaveGood("casa.qrnasset");
    std::string problem;
    // This good load must not be remembered. The patch below keeps size and time, so a remembered
    // entry would let the damaged file through.
    EXPECT_TRUE(Load(p, problem)) << problem;
    SaveVerifiedPackages();
    EXPECT_FALSE(fs::exists(list));

    PatchKeepingTime(p, 48, "XXXXXXXX");  // the source hash: structure intact
    EXPECT_FALSE(Load(p, problem));
    EXPECT_EQ(problem, std::string("casa.qrnasset: ") + ChecksumSentence);
}

TEST_F(AssetBundleStorage, ListedFilesSkipOnlyTheChecksum) {
    const fs::path list = dir / "cache" / "pacotes_conferidos.txt";
    const fs::path p = SaveGood("casa.qrnasset");
    // The list file does not exist yet, so this starts empty and the first load runs the full
    // check.
    UseVerifiedPackages(list);
    std::string problem;
    ASSERT_TRUE(Load(p, problem)) << problem;
    SaveVerifiedPackages();
    EXPECT_EQ(ReadFileBytes(list), LineOf(p));

    // As in a new process: the list is read back and vouches for the file.
    UseVerifiedPackages(list);
    PatchKeepingTime(p, 48, "XXXXXXXX");
    // The source hash is damaged and the stored sum no longer matches, yet the load succeeds
    // because the entry still agrees with size and time.
    EXPECT_TRUE(Load(p, problem)) << problem;

    // Structural damage is still found, and the entry stays.
    PatchKeepingTime(p, 16, "\xff\xff\xff\xff");  // texture count
    EXPECT_FALSE(Load(p, problem));
    EXPECT_EQ(problem, "casa.qrnasset: O pacote declara mais itens do que os bytes que tem.");
    // The triangle has no textures, so four zeros restore the original count. The source hash
    // stays damaged, so the load below can succeed only through the entry.
    PatchKeepingTime(p, 16, std::string(4, '\0'));
    EXPECT_TRUE(Load(p, problem)) << problem;

    // A load that found nothing new leaves nothing to save.
    fs::remove(list);
    SaveVerifiedPackages();
    EXPECT_FALSE(fs::exists(list));
}

TEST_F(AssetBundleStorage, TouchedFileIsCheckedAgainAndRefreshed) {
    const fs::path list = dir / "pacotes_conferidos.txt";
    const fs::path p = SaveGood("casa.qrnasset");
    UseVerifiedPackages(list);
    std::string problem;
    ASSERT_TRUE(Load(p, problem));
    SaveVerifiedPackages();

    // Same bytes damaged, but a new last-write time: the full check runs.
    PatchKeepingTime(p, 48, "XXXXXXXX");
    // Five seconds is a change that even a coarse file system clock can store.
    fs::last_write_time(p, fs::last_write_time(p) + std::chrono::seconds(5));
    EXPECT_FALSE(Load(p, problem));
    EXPECT_EQ(problem, std::string("casa.qrnasset: ") + ChecksumSentence);

    // A good file with a new time passes the full check and its entry is refreshed.
    SaveGood("casa.qrnasset");
    // The new save writes the same bytes as the first, so the size cannot tell them apart. Pushing
    // the time ahead makes sure the old entry does not match.
    fs::last_write_time(p, fs::last_write_time(p) + std::chrono::seconds(9));
    ASSERT_TRUE(Load(p, problem)) << problem;
    SaveVerifiedPackages();
    // One line with the new time: the refreshed entry replaces the old one under the same key.
    EXPECT_EQ(ReadFileBytes(list), LineOf(p));
}

TEST_F(AssetBundleStorage, SavedListIsSortedCrLfAndDropsDeletedFiles) {
    const fs::path list = dir / "lista" / "pacotes_conferidos.txt";
    const fs::path a = SaveGood("a.qrnasset");
    const fs::path b = SaveGood("b.qrnasset", 3.0f);
    const fs::path c = SaveGood("c.qrnasset", 4.0f);
    UseVerifiedPackages(list);
    std::string problem;
    // Loaded as c, a, b so that the a, b, c order in the file can come only from sorting.
    for (const fs::path& p : {c, a, b}) ASSERT_TRUE(Load(p, problem)) << problem;
    SaveVerifiedPackages();
    EXPECT_EQ(ReadFileBytes(list), LineOf(a) + LineOf(b) + LineOf(c));

    fs::remove(b);
    // A fresh entry is needed here, because a save with nothing new writes nothing and b's line
    // would stay.
    SaveGood("d.qrnasset");
    ASSERT_TRUE(Load(dir / "d.qrnasset", problem));
    SaveVerifiedPackages();
    EXPECT_EQ(ReadFileBytes(list), LineOf(a) + LineOf(c) + LineOf(dir / "d.qrnasset"));
}

// Windows file names cannot hold line breaks at all.
#ifndef _WIN32
TEST_F(AssetBundleStorage, FileNamesWithLineBreaksAreNeverListed) {
    const fs::path list = dir / "pacotes_conferidos.txt";
    const fs::path good = SaveGood("casa.qrnasset");
    // Listed as it stands, this name would add a second line vouching for `good`.
    const fs::path odd = SaveGood("x\n1 2 " + KeyOf(good));
    // The slashes inside that odd name make nested folders, which the save creates.
    UseVerifiedPackages(list);
    std::string problem;
    // The file itself loads normally; it is just kept off the list.
    ASSERT_TRUE(Load(odd, problem)) << problem;
    SaveVerifiedPackages();
    EXPECT_FALSE(fs::exists(list));

    UseVerifiedPackages(list);
    PatchKeepingTime(good, 48, "XXXXXXXX");
    EXPECT_FALSE(Load(good, problem));
    EXPECT_EQ(problem, std::string("casa.qrnasset: ") + ChecksumSentence);
}
#endif

TEST_F(AssetBundleStorage, ParallelLoadsShareTheList) {
    const fs::path list = dir / "pacotes_conferidos.txt";
    std::vector<fs::path> files;
    for (int i = 0; i < 6; ++i)
        files.push_back(SaveGood("p" + std::to_string(i) + ".qrnasset", float(i)));
    UseVerifiedPackages(list);
    std::vector<std::thread> threads;
    // Each thread writes its own element, so the counters need no lock. They are read after the
    // joins.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        // t is captured by value, since the loop changes it while the threads run.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round) {
                for (const fs::path& p : files) {
                    std::string problem;
                    if (!Load(p, problem)) ++failures[t];
                }
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
    SaveVerifiedPackages();
    std::string expected;
    for (const fs::path& p : files) expected += LineOf(p);
    // Each file was loaded 20 times, 4 threads by 5 rounds, and still has one line. The names p0
    // to p5 are already in sorted order.
    EXPECT_EQ(ReadFileBytes(list), expected);
}

TEST(VerifiedPackagesList, MalformedLinesAreSkipped) {
    const std::string text =
        "10 20 /jogo/a.qrnasset\r\n"
        "11 palavra /jogo/b.qrnasset\n"
        "12 -30   \n"
        "13 -40   /jogo/com espaço.qrnasset  \r\n"
        "\n"
        "lixo\n"
        "-1 5 /jogo/negativo.qrnasset\n"
        "14 50 /jogo/a.qrnasset\n"
        "  15\t60\t/jogo/tab.qrnasset";
    const std::map<std::string, Verified> list = ParseVerifiedPackages(text);
    // Three keys survive. The later line for a.qrnasset wins, giving 14 and 50. A word in place of
    // a number, a missing path and a negative size drop the line, while a negative time is
    // accepted.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list.at("/jogo/a.qrnasset").size, 14u);
    EXPECT_EQ(list.at("/jogo/a.qrnasset").time, 50);
    // The carriage return is cut but the trailing spaces stay, as they may belong to the file
    // name.
    EXPECT_EQ(list.at("/jogo/com espaço.qrnasset  ").time, -40);
    // Leading blanks and tabs are accepted, and so is a last line without a line break.
    EXPECT_EQ(list.at("/jogo/tab.qrnasset").size, 15u);
    EXPECT_TRUE(ParseVerifiedPackages("").empty());
}

TEST(VerifiedPackagesList, MissingOrDamagedListStartsEmpty) {
    TempDir dir;
    const fs::path p = dir / "casa.qrnasset";
    std::string problem;
    ASSERT_TRUE(SaveAssetBundle(p, Triangle(), problem)) << problem;

    const fs::path list = dir / "pacotes_conferidos.txt";
    // Neither line parses: the first has no numbers and the second has no path.
    ASSERT_TRUE(WriteFileBytes(list, std::string("\x01\x02 lixo\n99 99\n")));
    UseVerifiedPackages(list);
    ASSERT_TRUE(Load(p, problem)) << problem;
    SaveVerifiedPackages();
    EXPECT_EQ(ReadFileBytes(list), LineOf(p));

    // Neither the folder nor the file exists. The list starts empty again, and saving creates
    // both.
    UseVerifiedPackages(dir / "nunca" / "pacotes_conferidos.txt");
    ASSERT_TRUE(Load(p, problem)) << problem;
    SaveVerifiedPackages();
    EXPECT_EQ(ReadFileBytes(dir / "nunca" / "pacotes_conferidos.txt"), LineOf(p));
    // There is no fixture here to switch the list off, so it is done by hand before dir is
    // destroyed.
    UseVerifiedPackages({});
}

TEST(VerifiedPackagesList, DefaultPlaceFollowsTheCacheFolder) {
    ScopedEnv home("HOME", "/home/ana");
    {
        ScopedEnv local("LOCALAPPDATA", "/dados/locais");
        ScopedEnv xdg("XDG_CACHE_HOME", "/outro");
        // With all three variables set, LOCALAPPDATA wins.
        EXPECT_EQ(DefaultVerifiedPackagesFile(),
                  fs::path("/dados/locais/QUORIN/cache/pacotes_conferidos.txt"));
    }
    // The Linux fallbacks: the paths below are not absolute on Windows.
#ifndef _WIN32
    {
        // An empty value counts as unset, so the next variable decides.
        ScopedEnv local("LOCALAPPDATA", "");
        ScopedEnv xdg("XDG_CACHE_HOME", "/var/cache/ana");
        EXPECT_EQ(DefaultVerifiedPackagesFile(),
                  fs::path("/var/cache/ana/QUORIN/cache/pacotes_conferidos.txt"));
    }
    {
        ScopedEnv local("LOCALAPPDATA", nullptr);
        // A relative cache folder is ignored, and the place falls back to .cache under the HOME
        // set at the top.
        ScopedEnv xdg("XDG_CACHE_HOME", "relativo");
        EXPECT_EQ(DefaultVerifiedPackagesFile(),
                  fs::path("/home/ana/.cache/QUORIN/cache/pacotes_conferidos.txt"));
    }
#endif
    {
        ScopedEnv local("LOCALAPPDATA", nullptr);
        ScopedEnv xdg("XDG_CACHE_HOME", nullptr);
        ScopedEnv noHome("HOME", nullptr);
        // With no variable to go by, the result is the empty path, the same value that switches
        // the list off.
        EXPECT_TRUE(DefaultVerifiedPackagesFile().empty());
    }
    // Naming the place creates nothing.
    TempDir dir;
    ScopedEnv local("LOCALAPPDATA", Utf8(dir.Path()).c_str());
    EXPECT_EQ(DefaultVerifiedPackagesFile(),
              dir.Path() / "QUORIN" / "cache" / "pacotes_conferidos.txt");
    EXPECT_FALSE(fs::exists(dir.Path() / "QUORIN"));
}
