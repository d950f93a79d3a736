/*
 * Checks the parsers for the update manifest and for version notes, using JSON text built in
 * memory. Doc() yields a valid manifest in which a test replaces one value or appends members, so
 * a failure points at that single difference. A refused manifest must give one of four fixed
 * sentences, while a successful parse leaves the caller's error alone. Several tests reuse the
 * same output object to show that a new parse replaces the old notes.
 */
#include "launcher/release_manifest.h"

#include <gtest/gtest.h>

using namespace quorin::editor::launcher;

namespace {

// 64 lower-case hexadecimal digits, the length of a SHA-256 digest. The fault cases drop a digit,
// add one, or use the letter g.
const std::string kDigest = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const std::string kUnreadable = "A resposta do servidor de atualização não pôde ser lida.";
const std::string kBadVersion = "O servidor de atualização publicou uma versão ilegível.";
const std::string kBadName =
    "O servidor de atualização publicou um instalador com nome inesperado.";
const std::string kBadDigest =
    "O servidor de atualização publicou um resumo do instalador ilegível.";

// The extra text goes in raw before the closing brace, so it must bring its own leading comma and
// may be malformed on purpose.
std::string Doc(const std::string& extra, const std::string& version = "0.21.0",
                const std::string& installer = "QuorinSetup-0.21.0.exe",
                const std::string& digest = kDigest) {
    return "{\"versao\": \"" + version + "\", \"instalador\": \"" + installer +
           "\", \"sha256\": \"" + digest + "\"" + extra + "}";
}

// Nested(2) gives "[[]]". The manifest's own object is one more level around it.
std::string Nested(int depth) {
    return std::string(static_cast<std::size_t>(depth), '[') +
           std::string(static_cast<std::size_t>(depth), ']');
}

TEST(ReleaseManifestTest, ReadsAValidManifest) {
    ReleaseManifest m;
    std::string error = "antes";
    std::string upper = kDigest;
    for (char& c : upper)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    // Combines the tolerated variations: a UTF-8 byte order mark, blank lines around the object,
    // leading zeros in the version and a digest in capitals. Version and digest come out
    // normalised, and the empty note is dropped.
    ASSERT_TRUE(ParseReleaseManifest("\xEF\xBB\xBF\n\n" +
                                         Doc(", \"novidades\": [\"a\", \"\", \"b\"]", "00.21.0",
                                             "QuorinSetup-0.21.0.exe", upper) +
                                         "\n\n",
                                     m, error));
    EXPECT_EQ(error, "antes");
    EXPECT_EQ(m.version.Text(), "0.21.0");
    EXPECT_EQ(m.sha256, kDigest);
    EXPECT_EQ(m.notes, (std::vector<std::string>{"a", "b"}));
}

TEST(ReleaseManifestTest, EachFaultGivesItsSentence) {
    struct Case {
        std::string text;
        std::string error;
    };
    // "{}" is well-formed, so it fails on the missing version, whereas text after the object makes
    // the whole answer unreadable. A version of the wrong JSON type is also unreadable, not a bad
    // version. Depth 34 fails here; 33 passes in the next test.
    const Case cases[] = {
        {"", kUnreadable},
        {"{}", kBadVersion},
        {"{}x", kUnreadable},
        {"[]", kUnreadable},
        {Doc(", \"x\": 1,"), kUnreadable},
        {Doc("", "0.21.0", "quorinsetup-0.21.0.exe"), kBadName},
        {Doc("", "0.21.0", "pasta/QuorinSetup-0.21.0.exe"), kBadName},
        {Doc("", "0.21"), kBadVersion},
        {Doc("", "0.21.0", "QuorinSetup-0.21.0.exe", kDigest.substr(1)), kBadDigest},
        {Doc("", "0.21.0", "QuorinSetup-0.21.0.exe", kDigest + "0"), kBadDigest},
        {Doc("", "0.21.0", "QuorinSetup-0.21.0.exe", kDigest.substr(1) + "g"), kBadDigest},
        {Doc(", \"novidades\": [\"a\", 1]"), kUnreadable},
        {Doc(", \"x\": " + Nested(34)), kUnreadable},
        {Doc(", \"x\": }"), kUnreadable},
        {Doc(", \"x\": \"\\uDC00\""), kUnreadable},
        {Doc(", \"x\": \"\\q\""), kUnreadable},
        {Doc(", \"x\": \"a\nb\""), kUnreadable},
        {"{\"versao\": 1, \"instalador\": \"\", \"sha256\": \"\"}", kUnreadable},
    };
    for (const Case& c : cases) {
        ReleaseManifest m;
        std::string error;
        EXPECT_FALSE(ParseReleaseManifest(c.text, m, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST(ReleaseManifestTest, SkipsUnknownValuesAndBoundsTheNotes) {
    std::string many = ", \"novidades\": [";
    for (int i = 0; i < 25; ++i)
        many += std::string(i ? "," : "") + "\"n" + std::to_string(i) + "\"";
    // A second member with the same name adds to the notes instead of replacing them. The first
    // array supplies n0 to n24 but is cut after n19, so 20 plus "extra" makes 21.
    many += "], \"novidades\": \"extra\"";
    ReleaseManifest m;
    std::string error;
    // Values of unknown members are skipped without strict checking, so even tru and 0.20.0 pass.
    ASSERT_TRUE(ParseReleaseManifest(
        Doc(many + ", \"x\": " + Nested(33) + ", \"y\": tru, \"z\": 1e+5, \"w\": 0.20.0"), m,
        error))
        << error;
    ASSERT_EQ(m.notes.size(), 21u);
    EXPECT_EQ(m.notes[19], "n19");
    EXPECT_EQ(m.notes[20], "extra");
    // The same object still holds 21 notes, so this also proves they are cleared; null counts as
    // no notes.
    ASSERT_TRUE(ParseReleaseManifest(Doc(", \"novidades\": null"), m, error));
    EXPECT_TRUE(m.notes.empty());
    // An escaped letter in a member name counts as the plain letter.
    ASSERT_TRUE(
        ParseReleaseManifest("{\"\\u0076ersao\": \"0.21.0\", \"instalador\": "
                             "\"QuorinSetup-0.21.0.exe\", \"sha256\": \"" +
                                 kDigest + "\"}",
                             m, error));
}

TEST(ReleaseManifestTest, DecodesSurrogatePairs) {
    ReleaseManifest m;
    std::string error;
    // The pair D83D DE00 combines as 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600, four bytes in
    // UTF-8. A plain string in place of the array counts as one note.
    ASSERT_TRUE(ParseReleaseManifest(Doc(", \"novidades\": \"\\uD83D\\uDE00 \\u00e9\""), m, error));
    ASSERT_EQ(m.notes.size(), 1u);
    EXPECT_EQ(m.notes[0], "\xF0\x9F\x98\x80 \xC3\xA9");
}

TEST(ReleaseManifestTest, NoteFilesNeedAnArrayOfStrings) {
    std::vector<std::string> notes;
    EXPECT_TRUE(ParseVersionNotes("{\"usuarios\": [\"a\", \"\", \"b\"], \"x\": {}}", notes));
    EXPECT_EQ(notes, (std::vector<std::string>{"a", "b"}));
    // A string here is accepted but yields no notes, unlike in the manifest, and the two from the
    // previous call are cleared.
    EXPECT_TRUE(ParseVersionNotes("{\"usuarios\": \"só texto\"}", notes));
    EXPECT_TRUE(notes.empty());
    EXPECT_TRUE(ParseVersionNotes("{\"usuarios\": [ ]}", notes));
    // One element that is not a string fails the whole file, as do a second top-level value and
    // empty text.
    EXPECT_FALSE(ParseVersionNotes("{\"usuarios\": [\"a\", 2]}", notes));
    EXPECT_FALSE(ParseVersionNotes("{} {}", notes));
    EXPECT_FALSE(ParseVersionNotes("", notes));
}

}  // namespace
