/*
 * Pins how a secret is referred to and how its bytes are fetched. A reference is env: with a
 * variable name or arquivo: with a path; SecretReference judges only the text, while ReadSecret
 * looks in the environment map it is given or opens a real file. Variables come from maps built in
 * each test, not from the process, but files are real and carry real permission bits. On failure
 * ReadSecret returns false, sets the error and leaves the caller's secret as it was.
 */
#include "servers/secret_reference.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/fifo_files.h"
#include "tests/support/test_support.h"

namespace {

using quorin::server::ReadSecret;
using quorin::server::SecretReference;
using Environment = std::map<std::string, std::string>;
using Bytes = std::vector<unsigned char>;

Bytes B(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A secret file as the servers tool leaves it: readable by its owner only.
std::string OwnerOnlyFile(const quorin::test::TempDir& dir, const std::string& name,
                          const std::string& content, unsigned mode = 0600) {
    const std::filesystem::path path = dir / name;
    EXPECT_TRUE(quorin::test::WriteFileBytes(path, content));
    // The mode is set explicitly because that of a new file depends on the umask, and set after
    // writing because a mode such as 0400 would bar the owner from writing.
    EXPECT_EQ(::chmod(path.c_str(), mode), 0);
    return path.string();
}

// Only the form is judged; no variable or file is looked up. Prefixes are case-sensitive, a
// variable name cannot hold a hyphen or a space, and a path only has to be non-empty, so it may
// hold spaces.
TEST(SecretReference, SyntaxRuleOfConfigurationKeys) {
    const struct {
        const char* text;
        bool reference;
    } cases[] = {
        {"env:ADMIN_CRED", true},
        {"env:a1_B", true},
        {"env:", false},
        {"env:ADMIN-CRED", false},
        {"env:A B", false},
        {"ENV:X", false},
        {"arquivo:x", true},
        {"arquivo:/a b/c", true},
        {"arquivo:", false},
        {"Arquivo:x", false},
        {"", false},
        {"s3nha", false},
    };
    for (const auto& c : cases) EXPECT_EQ(SecretReference(c.text), c.reference) << c.text;
}

// The exact spelling wins: with both variables set, admin_cred gives "low", and ADMIN_CRED is used
// only when the name as written is absent.
TEST(SecretReference, EnvironmentNameAsWrittenFirstThenUpperCase) {
    Bytes secret;
    std::string error;
    EXPECT_TRUE(ReadSecret("env:admin_cred", {{"ADMIN_CRED", "UP"}}, secret, error));
    EXPECT_EQ(secret, B("UP"));
    EXPECT_TRUE(
        ReadSecret("env:admin_cred", {{"ADMIN_CRED", "UP"}, {"admin_cred", "low"}}, secret, error));
    EXPECT_EQ(secret, B("low"));
    // The syntax rule refuses the hyphen, but reading takes any name.
    EXPECT_TRUE(ReadSecret("env:ADMIN-CRED", {{"ADMIN-CRED", " v \r\n"}}, secret, error));
    // An environment value is taken byte for byte, so its spaces and final line break stay, unlike
    // the trailing breaks of a secret file.
    EXPECT_EQ(secret, B(" v \r\n"));
    EXPECT_TRUE(error.empty());
}

// The variable the lookup of ReadSecret does not find, as written; nothing
// for a variable it finds or for another kind of reference.
TEST(SecretReference, AMissingVariableIsNamedAsWritten) {
    // env:nada finds NADA through the upper-case fallback, and VAZIA exists although it is empty,
    // so neither is missing. A bare env: is missing under an empty name.
    const struct {
        const char* reference;
        Environment environment;
        bool missing;
        const char* name;
    } cases[] = {
        {"env:NADA", {{"OUTRA", "x"}}, true, "NADA"},
        {"env:nada", {{"OUTRA", "x"}}, true, "nada"},
        {"env:nada", {{"NADA", "x"}}, false, ""},
        {"env:VAZIA", {{"VAZIA", ""}}, false, ""},
        {"env:", {{"X", "x"}}, true, ""},
        {"arquivo:/nao/existe", {}, false, ""},
        {"ENV:X", {}, false, ""},
    };
    for (const auto& c : cases) {
        // Filled beforehand to show that the name is written only when a variable is missing.
        std::string name = "antes";
        EXPECT_EQ(quorin::server::MissingSecretVariable(c.reference, c.environment, name),
                  c.missing)
            << c.reference;
        EXPECT_EQ(name, c.missing ? std::string(c.name) : std::string("antes")) << c.reference;
    }
}

TEST(SecretReference, FailuresKeepTheSecretAndNeverShowIt) {
    // A bare env: is looked up like any other name, so its message has two spaces where the name
    // would stand, and a bare arquivo: ends right after the colon. A path that is not valid UTF-8
    // comes back in the message byte for byte.
    const struct {
        const char* reference;
        Environment environment;
        const char* message;
    } cases[] = {
        {"env:NADA", {{"OUTRA", "x"}}, "a variavel NADA nao existe no ambiente do servidor"},
        {"env:", {{"X", "x"}}, "a variavel  nao existe no ambiente do servidor"},
        {"env:VAZIA", {{"VAZIA", ""}}, "o segredo de env:VAZIA esta vazio"},
        {"ENV:X", {{"X", "x"}}, "o segredo vai por referencia, env:NOME ou arquivo:caminho"},
        {"Arquivo:x", {}, "o segredo vai por referencia, env:NOME ou arquivo:caminho"},
        {"hunter2", {}, "o segredo vai por referencia, env:NOME ou arquivo:caminho"},
        {"arquivo:", {}, "o arquivo do segredo nao abre: "},
        {"arquivo:/nao/existe/segredo", {}, "o arquivo do segredo nao abre: /nao/existe/segredo"},
        {"arquivo:\xff\xfe", {}, "o arquivo do segredo nao abre: \xff\xfe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reference);
        // Starts with a value, so a failure that cleared or partly filled the secret would show.
        Bytes secret = B("antes");
        std::string error;
        EXPECT_FALSE(ReadSecret(c.reference, c.environment, secret, error));
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(secret, B("antes"));
    }
    // The plain-text case above is the one a person who typed the secret
    // itself would hit: the message must not echo it.
    Bytes secret;
    std::string error;
    ReadSecret("hunter2", {}, secret, error);
    EXPECT_EQ(error.find("hunter2"), std::string::npos);
}

// The cut removes CR and LF from the end in any mix and stops at the first other character:
// "abc\n\r\n\r" gives "abc", but "abc \n" keeps its space. Breaks at the start or in the middle
// belong to the secret.
TEST(SecretReference, FileLosesOnlyTrailingLineBreaks) {
    quorin::test::TempDir dir;
    const struct {
        const char* content;
        const char* secret;
    } cases[] = {
        {"abc\r\n", "abc"},     {"abc\n\r\n\r", "abc"}, {"abc \n", "abc "},
        {"\r\nabc", "\r\nabc"}, {"a\nb\n", "a\nb"},
    };
    int index = 0;
    for (const auto& c : cases) {
        const std::string path = OwnerOnlyFile(dir, "s" + std::to_string(index++), c.content);
        Bytes secret;
        std::string error;
        EXPECT_TRUE(ReadSecret("arquivo:" + path, {}, secret, error)) << error;
        EXPECT_EQ(secret, B(c.secret)) << c.content;
    }
}

TEST(SecretReference, EmptyFileNamesTheWholeReference) {
    quorin::test::TempDir dir;
    // A file holding nothing but line breaks is empty once they are cut, so it fails just like one
    // of zero bytes.
    for (const char* content : {"", "\r\n\n"}) {
        const std::string reference = "arquivo:" + OwnerOnlyFile(dir, "vazio", content);
        Bytes secret = B("antes");
        std::string error;
        EXPECT_FALSE(ReadSecret(reference, {}, secret, error));
        EXPECT_EQ(error, "o segredo de " + reference + " esta vazio");
        EXPECT_EQ(secret, B("antes"));
    }
}

TEST(SecretReference, FileOpenToGroupOrOthersIsRefused) {
    quorin::test::TempDir dir;
    // The first four modes each add one right, read or write, for the group or for others, which
    // shows that any single one is enough to refuse the file.
    for (unsigned mode : {0640u, 0604u, 0620u, 0602u, 0644u}) {
        const std::string path = OwnerOnlyFile(dir, "aberto", "s3gredo\n", mode);
        Bytes secret;
        std::string error;
        EXPECT_FALSE(ReadSecret("arquivo:" + path, {}, secret, error)) << std::oct << mode;
        EXPECT_EQ(
            error,
            "o arquivo do segredo tem de ser so do dono (sem acesso de grupo ou outros): " + path);
        EXPECT_TRUE(secret.empty());
    }
    // Read access for the owner is sufficient; the file need not be writable.
    const std::string path = OwnerOnlyFile(dir, "fechado", "s3gredo\n", 0400);
    Bytes secret;
    std::string error;
    EXPECT_TRUE(ReadSecret("arquivo:" + path, {}, secret, error)) << error;
    EXPECT_EQ(secret, B("s3gredo"));
}

TEST(SecretReference, RelativeFileIsTakenFromTheWorkingFolderAndFoldersDoNotOpen) {
    quorin::test::TempDir dir;
    OwnerOnlyFile(dir, "rel", "x");
    // Moves the process into the temporary folder, so that the relative path finds the file just
    // written there.
    quorin::test::WorkingFolder here(dir.Path());
    Bytes secret;
    std::string error;
    EXPECT_TRUE(ReadSecret("arquivo:rel", {}, secret, error)) << error;
    EXPECT_EQ(secret, B("x"));
    // The folder gets mode 0700 below so that the permission rule cannot be what refuses it. The
    // message repeats the path as given, not made absolute.
    std::filesystem::create_directory(dir / "pasta");
    ::chmod((dir / "pasta").c_str(), 0700);
    EXPECT_FALSE(ReadSecret("arquivo:pasta", {}, secret, error));
    EXPECT_EQ(error, "o arquivo do segredo nao abre: pasta");
}

// A secret is a line: a FIFO, a device or a huge file in the secret's place
// is refused without waiting on it, opening it or reading it whole.
TEST(SecretReference, OnlyASmallRegularFileIsASecret) {
    quorin::test::TempDir dir;
    const std::filesystem::path fifo = dir / "canal";
    ASSERT_TRUE(quorin::test::MakeFifo(fifo));
    // One byte over the limit is refused, while the file of exactly kSecretFileSizeLimit bytes is
    // read at the end of the test, so the limit itself is allowed.
    const std::string big =
        OwnerOnlyFile(dir, "grande", std::string(quorin::server::kSecretFileSizeLimit, 's') + "x");
    const std::string exact =
        OwnerOnlyFile(dir, "exato", std::string(quorin::server::kSecretFileSizeLimit, 's'));
    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {fifo.string(), "o arquivo do segredo nao abre: " + fifo.string()},
        {"/dev/zero", "o arquivo do segredo nao abre: /dev/zero"},
        {big, "o arquivo do segredo passa de 64 KiB e nao e um segredo: " + big},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Bytes secret = B("antes");
        std::string error;
        // Starts true, so the false expected below can only come from ReadSecret.
        bool read = true;
        // The helper gets the same FIFO in all three cases, even when the path being read is the
        // device or the large file.
        EXPECT_TRUE(quorin::test::ReturnsBesideFifo(
            fifo, [&] { return ReadSecret("arquivo:" + c.path, {}, secret, error); }, read))
            << "the read waited on the FIFO";
        EXPECT_FALSE(read);
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(secret, B("antes"));
    }
    Bytes secret;
    std::string error;
    EXPECT_TRUE(ReadSecret("arquivo:" + exact, {}, secret, error)) << error;
    EXPECT_EQ(secret.size(), quorin::server::kSecretFileSizeLimit);
}

}  // namespace
