/*
 * Checks that a project folder maps to one thumbnail path, built from a cache base found in the
 * environment and a file name hashed from the folder's path. The path is first brought to one
 * spelling, so different ways of writing the same folder must agree on the name. Tests that
 * compare names go through FileName, which drops the cache base, while the others compare whole
 * paths. Every test that expects a name sets the environment variables it depends on before the
 * call.
 */
#include "core/platform/project_thumbnail.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using namespace quorin::core;
using quorin::test::TempDir;
using quorin::test::ScopedEnv;

namespace {

std::string FileName(const fs::path& folder) {
    return ProjectThumbnailFile(folder).filename().string();
}

}  // namespace

// The length of 28 is "projeto_" (8) plus 16 hash digits plus ".png" (4).
TEST(ProjectThumbnail, NameIsTheFoldedHashOfTheGenericPath) {
    ScopedEnv local("LOCALAPPDATA", "/dados/locais");
    EXPECT_EQ(FileName("/abc"), FileName("/ABC"));
    EXPECT_EQ(FileName("/abc").size(), 28u);
    EXPECT_EQ(ProjectThumbnailFile("/nao/existe/vale"),
              fs::path("/dados/locais/QUORIN/cache/projetos") / FileName("/nao/existe/vale"));
    // A bare root keeps its slash; trailing slashes go.
    EXPECT_EQ(FileName("/"), ProjectThumbnailName("/"));
    EXPECT_EQ(FileName("//"), ProjectThumbnailName("/"));
    EXPECT_EQ(FileName("/nao/existe/vale//"), ProjectThumbnailName("/nao/existe/vale"));
}

TEST(ProjectThumbnail, NameFromText) {
    EXPECT_EQ(ProjectThumbnailName("abc"), "projeto_e16801510db89efd.png");
    EXPECT_EQ(ProjectThumbnailName("ABC"), "projeto_e16801510db89efd.png");
    EXPECT_EQ(ProjectThumbnailName(""), "projeto_14650fb0739d0383.png");
    // Leading zeros are written: some text hashes below 2^60.
    bool sawLeadingZero = false;
    // Index 8 is the first hash digit, right after "projeto_". About one name in sixteen should
    // start with 0 there, so 4000 tries are ample and the loop stops at the first hit.
    for (int i = 0; i < 4000 && !sawLeadingZero; ++i)
        sawLeadingZero = ProjectThumbnailName("/p" + std::to_string(i))[8] == '0';
    EXPECT_TRUE(sawLeadingZero);
}

TEST(ProjectThumbnail, SameFolderWrittenDifferentlyGivesOneName) {
    ScopedEnv local("LOCALAPPDATA", "/cache");
    TempDir dir;
    fs::create_directories(dir / "Vale" / "maps");
    const fs::path base = dir / "Vale";
    const std::string name = FileName(base);
    // The "maps/.." case relies on the folder created above, and normalising it as text leaves a
    // trailing slash that must also go.
    for (const fs::path& other : {fs::path(base.string() + "/"), fs::path(base.string() + "///"),
                                  base / "maps" / "..", dir / "." / "Vale"})
        EXPECT_EQ(FileName(other), name) << other;
    // A relative spelling of the same folder.
    {
        // The working folder belongs to the whole process, so it is put back before later checks.
        // An ASSERT in between would return early and skip that.
        const fs::path before = fs::current_path();
        fs::current_path(dir.Path());
        EXPECT_EQ(FileName("Vale"), name);
        fs::current_path(before);
    }
    // ASCII case folds, accented letters do not.
    EXPECT_EQ(FileName("/projetos/VALE"), FileName("/projetos/vale"));
    // The plain letters fold, but in UTF-8 "ç" is C3 A7 and "Ç" is C3 87, so the hashed bytes
    // still differ.
    EXPECT_NE(FileName("/projetos/ação"), FileName("/projetos/AÇÃO"));
}

TEST(ProjectThumbnail, CacheBaseAndEmptyCases) {
    EXPECT_TRUE(ProjectThumbnailFile(fs::path()).empty());
    const fs::path folder = "/jogos/vale";
    const std::string name = [&] {
        ScopedEnv local("LOCALAPPDATA", "/x");
        return FileName(folder);
    }();
    {
        ScopedEnv local("LOCALAPPDATA", "");
        ScopedEnv xdg("XDG_CACHE_HOME", "/var/cache/ana");
        EXPECT_EQ(ProjectThumbnailFile(folder),
                  fs::path("/var/cache/ana/QUORIN/cache/projetos") / name);
    }
    {
        ScopedEnv local("LOCALAPPDATA", nullptr);
        // A relative XDG_CACHE_HOME is passed over, and HOME with ".cache" added serves as the
        // base.
        ScopedEnv xdg("XDG_CACHE_HOME", "relativo");
        ScopedEnv home("HOME", "/home/ana");
        EXPECT_EQ(ProjectThumbnailFile(folder),
                  fs::path("/home/ana/.cache/QUORIN/cache/projetos") / name);
    }
    {
        ScopedEnv local("LOCALAPPDATA", nullptr);
        ScopedEnv xdg("XDG_CACHE_HOME", nullptr);
        ScopedEnv home("HOME", nullptr);
        // With no base left the result is an empty path, not one relative to the working folder.
        EXPECT_TRUE(ProjectThumbnailFile(folder).empty());
    }
    // Naming the file creates nothing.
    TempDir dir;
    ScopedEnv local("LOCALAPPDATA", dir.Path().c_str());
    ProjectThumbnailFile(folder);
    EXPECT_FALSE(fs::exists(dir / "QUORIN"));
}
