/*
 * Checks how paths turn into UTF-8 text and back, where the running program finds itself, how a
 * file is looked up through a FileLocator, and how the per-user temporary folder is made or
 * refused. A conversion that has no valid result is expected to come back empty. The lookup tests
 * depend on the process's working folder, so they switch it with WorkingFolder before calling
 * FindFilePath. The last group differs by platform: the POSIX test steers the folder through
 * XDG_RUNTIME_DIR and checks permissions, while the Windows one checks where the folder lies.
 */
#include "core/platform/paths.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using namespace quorin::core;
using quorin::test::TempDir;
using quorin::test::WorkingFolder;
using quorin::test::WriteFileBytes;

TEST(NarrowPaths, OnlyValidUtf8HasANarrowForm) {
    const std::string good[] = {"a/b.txt", "ação/日本/😀", "/abs/x y"};
    for (const std::string& s : good) {
        // Going through char8_t makes fs::path read the bytes as UTF-8 on each platform; built
        // from a plain std::string, Windows would read them in its own narrow encoding.
        const fs::path native(std::u8string(s.begin(), s.end()));
        EXPECT_EQ(platform::NarrowPath(native), s);
        EXPECT_EQ(platform::WidePath(s), native);
        EXPECT_EQ(NarrowFilePath(PathFromNarrow(s)), s);
    }
    const std::string bad[] = {
        "\xFF",              // never a UTF-8 byte
        "a\xC3",             // cut sequence
        "\xC3\x28",          // bad continuation
        "\xC0\xAF",          // overlong slash
        "\xED\xA0\x80",      // surrogate
        "\xF4\x90\x80\x80",  // past U+10FFFF
        std::string("a\0b", 3),
    };
    for (const std::string& s : bad) {
#ifndef _WIN32
        // A POSIX path holds raw bytes, so here the invalid name can be built and handed to
        // NarrowPath unchanged.
        EXPECT_EQ(platform::NarrowPath(fs::path(s)), "");
#endif
        EXPECT_TRUE(platform::WidePath(s).empty());
    }
#ifdef _WIN32
    // Windows names are UTF-16: a lone surrogate has no UTF-8 form.
    EXPECT_EQ(platform::NarrowPath(fs::path(std::wstring(L"a\xD800"
                                                         L"b"))),
              "");
    EXPECT_EQ(platform::NarrowPath(fs::path(std::wstring(L"\xDC00"))), "");
#endif
    // An empty result is also the right answer for an empty path, so a caller who must tell the
    // two apart has to look at the input.
    EXPECT_EQ(platform::NarrowPath(fs::path()), "");
    EXPECT_TRUE(platform::WidePath("").empty());
}

TEST(ProgramLocation, ExecutableAndItsFolder) {
    const fs::path exe = platform::ExecutablePath();
    ASSERT_FALSE(exe.empty());
    EXPECT_TRUE(exe.is_absolute());
    // This ties the test to the name of its build target: renaming the program breaks the check.
    // Using stem() leaves out a possible ".exe".
    EXPECT_EQ(exe.stem(), "core_platform_paths_test");
    EXPECT_EQ(ApplicationDirectory(), exe.parent_path());
    const FileLocator beside = LocatorBesideExecutable();
    EXPECT_TRUE(beside.primary.empty());
    EXPECT_EQ(beside.secondary, exe.parent_path());
}

TEST(PathExistsTest, FilesAndFoldersExist) {
    TempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir / "f.txt", "x"));
    EXPECT_TRUE(PathExists(NarrowFilePath(dir / "f.txt")));
    EXPECT_TRUE(PathExists(NarrowFilePath(dir.Path())));
    EXPECT_FALSE(PathExists(NarrowFilePath(dir / "nada")));
    EXPECT_FALSE(PathExists(""));
}

// The narrow form of a found file, with the system's own separator throughout.
std::string Found(fs::path p) { return NarrowFilePath(p.make_preferred()); }

TEST(FindFilePathTest, TriesPrimaryThenSecondaryThenTheName) {
    TempDir work;
    TempDir other;
    ASSERT_TRUE(WriteFileBytes(work / "shaders" / "base.vs", "w"));
    ASSERT_TRUE(WriteFileBytes(other / "shaders" / "base.vs", "o"));
    ASSERT_TRUE(WriteFileBytes(other / "fontes" / fs::path(u8"só_aqui.ttf"), "o"));
    fs::create_directories(other / "pasta");
    // From here on, relative names resolve in work, which is what an empty primary folder stands
    // for in the first locator.
    WorkingFolder cd(work.Path());

    const FileLocator both{fs::path(), other.Path()};
    // Both folders hold base.vs. The copy in the working folder wins, and its name comes back
    // without a folder in front.
    EXPECT_EQ(FindFilePath(both, "shaders/base.vs"), "shaders/base.vs");
    EXPECT_EQ(FindFilePath(both, "fontes/só_aqui.ttf"),
              Found(other / "fontes" / fs::path(u8"só_aqui.ttf")));
    EXPECT_EQ(FindFilePath(both, "pasta"), Found(other / "pasta"));  // folders count
    // A name found nowhere is returned as it was given, so the result alone does not prove that
    // the file exists.
    EXPECT_EQ(FindFilePath(both, "em/lugar/nenhum.png"), "em/lugar/nenhum.png");

    const FileLocator onlyPrimary{other.Path(), fs::path()};
    EXPECT_EQ(FindFilePath(onlyPrimary, "shaders/base.vs"), Found(other / "shaders" / "base.vs"));
    // An empty secondary is never tried, not even as the working folder.
    const FileLocator elsewhere{other / "vazio", fs::path()};
    EXPECT_EQ(FindFilePath(elsewhere, "shaders/base.vs"), "shaders/base.vs");

    const std::string absolute = NarrowFilePath(other / "pasta");
    // An absolute name also comes back unchanged, although it does not lie under the locator's
    // primary folder.
    EXPECT_EQ(FindFilePath(elsewhere, absolute), absolute);
}

TEST(FindFilePathTest, BesideTheExecutable) {
    // A name that exists only beside the test program.
    const fs::path folder = ApplicationDirectory();
    // The program's folder is shared between runs, so the process id keeps two runs at the same
    // time from using one file.
    const std::string name = "paths_test_beside_" + std::to_string(::getpid()) + ".txt";
    ASSERT_TRUE(WriteFileBytes(folder / name, "x"));
    TempDir work;
    std::string found;
    {
        // The working folder is an empty one during the lookup; the name can then be found only
        // through the locator's secondary folder.
        WorkingFolder cd(work.Path());
        found = FindFilePath(LocatorBesideExecutable(), name);
    }
    std::error_code ignored;
    // The file goes before the result is compared, and the error_code overload keeps a failed
    // removal from throwing.
    fs::remove(folder / name, ignored);
    EXPECT_EQ(found, NarrowFilePath(folder / name));
}

#ifndef _WIN32
TEST(PrivateTempFolder, MadeOwnerOnlyAndRefusedWhenOthersMayEnter) {
    TempDir dir;
    quorin::test::ScopedEnv runtime("XDG_RUNTIME_DIR", dir.Path().string());
    fs::path folder;
    std::string error;
    ASSERT_TRUE(platform::PrivateTempFolder(folder, error)) << error;
    EXPECT_EQ(folder, dir.Path() / "quorin");
    // The mask leaves just the nine read, write and execute bits, which must equal 0700.
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    ASSERT_TRUE(platform::PrivateTempFolder(folder, error)) << error;  // found again

    // Adding group read and execute turns 0700 into 0750, enough for the existing folder to be
    // refused.
    fs::permissions(folder, fs::perms::group_read | fs::perms::group_exec, fs::perm_options::add);
    EXPECT_FALSE(platform::PrivateTempFolder(folder, error));
    EXPECT_EQ(error, "A pasta temporária " + folder.string() +
                         " não é só deste usuário; por segurança ela não é usada.");

    // A link planted under the name is refused, not followed.
    fs::remove(folder);
    fs::create_directory(dir / "alvo");
    // The link's target gets the accepted 0700 mode, so its permissions cannot be the cause of the
    // refusal.
    fs::permissions(dir / "alvo", fs::perms::owner_all, fs::perm_options::replace);
    fs::create_directory_symlink(dir / "alvo", folder);
    EXPECT_FALSE(platform::PrivateTempFolder(folder, error));

    // Something that is not a folder where the parent should be.
    WriteFileBytes(dir / "arquivo", "x");
    quorin::test::ScopedEnv blocked("XDG_RUNTIME_DIR", (dir / "arquivo").string());
    EXPECT_FALSE(platform::PrivateTempFolder(folder, error));
    EXPECT_EQ(error, "Não foi possível criar a pasta temporária " +
                         (dir / "arquivo" / "quorin").string() + ".");

    // A relative value would depend on the working folder: the shared fallback is used.
    quorin::test::ScopedEnv relative("XDG_RUNTIME_DIR", "relativo");
    // The outcome is not checked because /tmp is shared with the rest of the system; the test
    // compares just the path that was chosen.
    platform::PrivateTempFolder(folder, error);
    EXPECT_EQ(folder, fs::path("/tmp") / ("quorin-" + std::to_string(::getuid())));
}
#else
TEST(PrivateTempFolder, LivesInTheUsersOwnTemporaryFolder) {
    fs::path folder;
    std::string error;
    ASSERT_TRUE(platform::PrivateTempFolder(folder, error)) << error;
    EXPECT_EQ(folder, fs::temp_directory_path() / "quorin");
    EXPECT_TRUE(fs::is_directory(folder));
}
#endif
