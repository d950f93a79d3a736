#include "core/platform/owner_only_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/test_support.h"

using quorin::core::platform::IsOwnerOnly;
using quorin::core::platform::WriteOwnerOnlyFile;
using quorin::test::ReadFileBytes;
using quorin::test::TempDir;
using quorin::test::WriteFileBytes;

namespace {

unsigned ModeOf(const std::filesystem::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0);
    return st.st_mode & 0777;
}

}  // namespace

TEST(OwnerOnlyFile, WritesTheExactBytesOwnerOnlyIntoNewFolders) {
    TempDir dir;
    for (const std::string& bytes :
         {std::string("0123abcd\n"), std::string(), std::string("a\0b", 3)}) {
        const auto path =
            dir / ("novas" + std::to_string(bytes.size())) / "pasta" / "admin.credencial";
        std::string error;
        ASSERT_TRUE(WriteOwnerOnlyFile(path, bytes, false, error)) << error;
        EXPECT_EQ(ReadFileBytes(path), bytes);
        EXPECT_EQ(ModeOf(path) & 077, 0u);
        EXPECT_TRUE(IsOwnerOnly(path, error)) << error;
        EXPECT_FALSE(std::filesystem::exists(path.string() + ".novo"));
    }
}

TEST(OwnerOnlyFile, ReplacesOnlyWhenAskedAndSweepsAnOldStagingFile) {
    TempDir dir;
    const auto path = dir / "segredo.txt";
    ASSERT_TRUE(WriteFileBytes(path, "antigo"));
    std::string error;
    EXPECT_FALSE(WriteOwnerOnlyFile(path, "novo", false, error));
    EXPECT_EQ(error, path.string() +
                         ": ja existe um segredo aqui; para trocar, use a troca, que invalida o "
                         "antigo");
    EXPECT_EQ(ReadFileBytes(path), "antigo");

    // A staging file left by a crash, even with wide rights, is not reused.
    ASSERT_TRUE(WriteFileBytes(dir / "segredo.txt.novo", "resto"));
    ::chmod((dir / "segredo.txt.novo").c_str(), 0666);
    ASSERT_TRUE(WriteOwnerOnlyFile(path, "novo", true, error)) << error;
    EXPECT_EQ(ReadFileBytes(path), "novo");
    EXPECT_EQ(ModeOf(path) & 077, 0u);
    EXPECT_FALSE(std::filesystem::exists(dir / "segredo.txt.novo"));
}

TEST(OwnerOnlyFile, FailuresNameTheStepAndKeepTheOldFile) {
    TempDir dir;
    std::string error;
    // The staging name is taken by a folder: nothing can be created there.
    const auto blocked = dir / "a.txt";
    std::filesystem::create_directories(dir / "a.txt.novo" / "dentro");
    EXPECT_FALSE(WriteOwnerOnlyFile(blocked, "x", false, error));
    EXPECT_EQ(error, (dir / "a.txt.novo").string() + ": o arquivo do segredo nao pode ser criado");
    EXPECT_FALSE(std::filesystem::exists(blocked));

    // The target is a folder that a file cannot replace.
    const auto folder = dir / "b";
    std::filesystem::create_directories(folder / "dentro");
    EXPECT_FALSE(WriteOwnerOnlyFile(folder, "x", true, error));
    EXPECT_EQ(error, folder.string() + ": o segredo novo nao tomou o lugar do antigo");
    EXPECT_TRUE(std::filesystem::is_directory(folder / "dentro"));
    EXPECT_FALSE(std::filesystem::exists(dir / "b.novo"));
}

TEST(OwnerOnlyFile, CheckNamesWhoElseHasAccess) {
    TempDir dir;
    const auto path = dir / "c.txt";
    std::string error;
    EXPECT_FALSE(IsOwnerOnly(path, error));
    EXPECT_EQ(error, "a lista de acesso do arquivo nao pode ser lida");

    ASSERT_TRUE(WriteFileBytes(path, "segredo"));
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    EXPECT_FALSE(IsOwnerOnly(path, error));
    EXPECT_EQ(error, "o arquivo nao tem lista de acesso: qualquer um o le");

    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    EXPECT_FALSE(IsOwnerOnly(path, error));
    EXPECT_EQ(error.rfind("grupo ", 0), 0u) << error;
    EXPECT_NE(error.find(" tambem tem acesso"), std::string::npos) << error;

    ASSERT_EQ(::chmod(path.c_str(), 0400), 0);
    error.clear();
    EXPECT_TRUE(IsOwnerOnly(path, error));
    EXPECT_EQ(error, "");

    if (::geteuid() == 0) {
        // Only root can hand a file to another account.
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
        EXPECT_FALSE(IsOwnerOnly(path, error));
        EXPECT_NE(error.find(" tambem tem acesso"), std::string::npos) << error;
    }
}
