/*
 * Checks the writing of secret files that only their owner may read, and the check that tells
 * whether a file is still so. A write goes through a staging file, named like the target plus
 * ".novo", which then takes the target's place; the tests look for that file afterwards to see
 * that none is left. Access is widened by hand, through access lists on Windows and mode bits
 * elsewhere, to prove that IsOwnerOnly notices. Messages are compared with the path in UTF-8, so
 * the helper Text builds the expected ones.
 */
#include "core/platform/owner_only_file.h"

#include <gtest/gtest.h>

#ifdef _WIN32
// clang-format off
#include <windows.h>
#include <aclapi.h>
// clang-format on
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <string>

#include "tests/support/test_support.h"

using quorin::core::platform::IsOwnerOnly;
using quorin::core::platform::WriteOwnerOnlyFile;
using quorin::test::ReadFileBytes;
using quorin::test::TempDir;
using quorin::test::WriteFileBytes;

namespace {

std::string Text(const std::filesystem::path& p) {
    // Goes through u8string because on Windows string() would use the local code page, and a path
    // with accents would then not match the message.
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

#ifdef _WIN32
// Replaces the file's access list with one that also lets everyone read.
bool GrantEveryoneRead(const std::filesystem::path& path) {
    // This list points into the descriptor's memory, so freeing the descriptor releases both and
    // the list must not be freed by itself.
    PACL old = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                nullptr, &old, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    ::AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone);
    EXPLICIT_ACCESSW grant{};
    grant.grfAccessPermissions = GENERIC_READ;
    grant.grfAccessMode = GRANT_ACCESS;
    grant.grfInheritance = NO_INHERITANCE;
    grant.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    grant.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    grant.Trustee.ptstrName = static_cast<LPWSTR>(everyone);
    PACL wider = nullptr;
    // The second call must run only if the first succeeded. Otherwise "wider" would still be null,
    // and setting a null list gives everyone full access instead of adding read access.
    bool ok = ::SetEntriesInAclW(1, &grant, old, &wider) == ERROR_SUCCESS &&
              ::SetNamedSecurityInfoW(const_cast<wchar_t*>(path.c_str()), SE_FILE_OBJECT,
                                      DACL_SECURITY_INFORMATION, nullptr, nullptr, wider,
                                      nullptr) == ERROR_SUCCESS;
    ::LocalFree(wider);
    ::FreeSid(everyone);
    ::LocalFree(descriptor);
    return ok;
}

// Lets everyone read the file, as a crash could leave a staging file.
bool WidenAccess(const std::filesystem::path& path) { return GrantEveryoneRead(path); }
#else
unsigned ModeOf(const std::filesystem::path& p) {
    struct stat st {};
    // If stat fails, the zeroed struct makes the mode read as 0, which looks like a closed file.
    // This expectation still makes the test fail.
    EXPECT_EQ(::stat(p.c_str(), &st), 0);
    return st.st_mode & 0777;
}

// chmod sets the exact mode, whereas a mode given at creation would be narrowed by the umask.
bool WidenAccess(const std::filesystem::path& path) { return ::chmod(path.c_str(), 0666) == 0; }
#endif

void ExpectOwnerOnly(const std::filesystem::path& path) {
    std::string error;
    EXPECT_TRUE(IsOwnerOnly(path, error)) << error;
#ifndef _WIN32
    // Reads the mode bits directly, so the result does not rest on IsOwnerOnly alone, which is
    // itself under test. 077 covers the group and everyone else.
    EXPECT_EQ(ModeOf(path) & 077, 0u);
#endif
}

}  // namespace

TEST(OwnerOnlyFile, WritesTheExactBytesOwnerOnlyIntoNewFolders) {
    TempDir dir;
    // The sizes 9, 0 and 3 also name the folders, so each case gets a new path and the write
    // without replacement is allowed. The last text gives its length because it holds a zero byte,
    // where a plain C string would end.
    for (const std::string& bytes :
         {std::string("0123abcd\n"), std::string(), std::string("a\0b", 3)}) {
        const auto path =
            dir / ("novas" + std::to_string(bytes.size())) / "pasta" / "admin.credencial";
        std::string error;
        ASSERT_TRUE(WriteOwnerOnlyFile(path, bytes, false, error)) << error;
        EXPECT_EQ(ReadFileBytes(path), bytes);
        ExpectOwnerOnly(path);
        EXPECT_FALSE(std::filesystem::exists(path.string() + ".novo"));
    }
}

TEST(OwnerOnlyFile, ReplacesOnlyWhenAskedAndNeverReusesAStagingFile) {
    TempDir dir;
    const auto path = dir / "segredo.txt";
    ASSERT_TRUE(WriteFileBytes(path, "antigo"));
    std::string error;
    // With replacement off, an existing file is refused and keeps its content, so a secret in use
    // cannot be lost by accident.
    EXPECT_FALSE(WriteOwnerOnlyFile(path, "novo", false, error));
    EXPECT_EQ(error, Text(path) +
                         ": ja existe um segredo aqui; para trocar, use a troca, que invalida o "
                         "antigo");
    EXPECT_EQ(ReadFileBytes(path), "antigo");

    // A staging file left by a crash, readable by everyone, is not reused.
    ASSERT_TRUE(WriteFileBytes(dir / "segredo.txt.novo", "resto"));
    ASSERT_TRUE(WidenAccess(dir / "segredo.txt.novo"));
    // The old target and the leftover are both in the way. The result must hold "novo" and not
    // "resto", and must be closed to others: had the leftover been reused, its wide access would
    // have moved to the target with it.
    ASSERT_TRUE(WriteOwnerOnlyFile(path, "novo", true, error)) << error;
    EXPECT_EQ(ReadFileBytes(path), "novo");
    ExpectOwnerOnly(path);
    EXPECT_FALSE(std::filesystem::exists(dir / "segredo.txt.novo"));
}

TEST(OwnerOnlyFile, FailuresNameTheStepAndKeepTheOldFile) {
    TempDir dir;
    std::string error;
    // The staging name is taken by a folder: nothing can be created there.
    const auto blocked = dir / "a.txt";
    // The folder has a child so that it cannot be removed like a leftover file or an empty folder.
    // The error names the staging path, not the target, since that is where the step failed.
    std::filesystem::create_directories(dir / "a.txt.novo" / "dentro");
    EXPECT_FALSE(WriteOwnerOnlyFile(blocked, "x", false, error));
    EXPECT_EQ(error, Text(dir / "a.txt.novo") + ": o arquivo do segredo nao pode ser criado");
    EXPECT_FALSE(std::filesystem::exists(blocked));

    // The target is a folder that a file cannot replace.
    const auto folder = dir / "b";
    std::filesystem::create_directories(folder / "dentro");
    // Replacement is allowed here, so the write gets as far as the last step and fails there,
    // because a file cannot take the place of a folder with content. The staging file must then be
    // removed, or a copy of the secret would stay on disk.
    EXPECT_FALSE(WriteOwnerOnlyFile(folder, "x", true, error));
    EXPECT_EQ(error, Text(folder) + ": o segredo novo nao tomou o lugar do antigo");
    EXPECT_TRUE(std::filesystem::is_directory(folder / "dentro"));
    EXPECT_FALSE(std::filesystem::exists(dir / "b.novo"));
}

TEST(OwnerOnlyFile, CheckNamesWhoElseHasAccess) {
    TempDir dir;
    const auto path = dir / "c.txt";
    std::string error;
    // A missing file is an error and does not count as closed to others.
    EXPECT_FALSE(IsOwnerOnly(path, error));
    EXPECT_EQ(error, "a lista de acesso do arquivo nao pode ser lida");

#ifdef _WIN32
    std::string ignored;
    ASSERT_TRUE(WriteOwnerOnlyFile(path, "segredo", false, ignored)) << ignored;
    // Confirms the closed state first, so the failure after the grant can only come from the added
    // entry.
    ASSERT_TRUE(IsOwnerOnly(path, ignored)) << ignored;
    ASSERT_TRUE(GrantEveryoneRead(path));
    EXPECT_FALSE(IsOwnerOnly(path, error));
    EXPECT_NE(error.find(" tambem tem acesso"), std::string::npos) << error;

    // A null list lets anyone in (Wine shows it as a list granting everyone).
    ASSERT_EQ(
        ::SetNamedSecurityInfoW(const_cast<wchar_t*>(path.c_str()), SE_FILE_OBJECT,
                                DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr, nullptr),
        static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_FALSE(IsOwnerOnly(path, error));
    EXPECT_TRUE(error == "o arquivo nao tem lista de acesso: qualquer um o le" ||
                error.ends_with(" tambem tem acesso"))
        << error;
#else
    ASSERT_TRUE(WriteFileBytes(path, "segredo"));
    // Mode 0644 opens the file to the group as well, but access for everyone is the wider problem
    // and its message comes first. With 0640 below, only the group is left to name.
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    EXPECT_FALSE(IsOwnerOnly(path, error));
    EXPECT_EQ(error, "o arquivo nao tem lista de acesso: qualquer um o le");

    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    EXPECT_FALSE(IsOwnerOnly(path, error));
    EXPECT_EQ(error.rfind("grupo ", 0), 0u) << error;
    EXPECT_NE(error.find(" tambem tem acesso"), std::string::npos) << error;

    // The owner's own rights do not matter to the check: read-only passes as well as read and
    // write would. The error is cleared first, so that the text of the failure above cannot be
    // taken for a new one.
    ASSERT_EQ(::chmod(path.c_str(), 0400), 0);
    error.clear();
    EXPECT_TRUE(IsOwnerOnly(path, error));
    EXPECT_EQ(error, "");

    if (::geteuid() == 0) {
        // Only root can hand a file to another account.
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
        // The mode is still 0400, with nothing for the group or others, so the refusal can only
        // come from the owner being another account.
        EXPECT_FALSE(IsOwnerOnly(path, error));
        EXPECT_NE(error.find(" tambem tem acesso"), std::string::npos) << error;
    }
#endif
}
