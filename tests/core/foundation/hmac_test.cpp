/*
 * Checks the HMAC-SHA256 code in three ways: against fixed digests, against the openssl program on
 * pseudo-random input, and against the rule that an overlong key is replaced by its own hash.
 * Comparisons are made on hex text, so a mismatch prints readably and openssl's answer can be used
 * as it comes. The digest comparison is tested apart, on digests one bit away from each other. The
 * tests share no state and need no order.
 */
#include "core/foundation/hmac.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

using quorin::core::HmacSha256;
using quorin::core::SameDigest;
using quorin::core::Sha256Digest;
using quorin::core::ToHex;

namespace {

std::string Hmac(const std::string& key, const std::string& message) {
    return ToHex(HmacSha256(key.data(), key.size(), message.data(), message.size()));
}

// The key goes to openssl as hex because raw bytes may include zeros, quotes or newlines, which a
// shell command cannot carry unharmed.
std::string HexText(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // Reading each byte as unsigned keeps b >> 4 within 0 to 15. Where char is signed, 0xaa would
    // be negative and index before the table; here it gives 10 and 10, so "aa".
    for (unsigned char b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

std::string RandomBytes(std::mt19937& engine, std::size_t count) {
    std::string bytes(count, '\0');
    // The cast keeps the low eight bits of each draw, so zero bytes occur too, and lengths must be
    // passed along rather than found by a terminator.
    for (char& c : bytes) c = static_cast<char>(engine());
    return bytes;
}

// The HMAC that the openssl command line computes for the message file, or an
// empty text when the program did not run.
std::string OpensslHmac(const std::string& key, const std::filesystem::path& messageFile) {
    const std::string command = "openssl dgst -sha256 -mac HMAC -macopt hexkey:" + HexText(key) +
                                " '" + messageFile.string() + "' 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    ::pclose(pipe);
    // The digest follows the last "= " on the line. Searching from the end means a message path
    // that itself holds "= " does not shift the cut.
    const std::size_t mark = output.rfind("= ");
    if (mark == std::string::npos) return {};
    std::string digest = output.substr(mark + 2);
    while (!digest.empty() && (digest.back() == '\n' || digest.back() == '\r')) digest.pop_back();
    return digest;
}

}  // namespace

TEST(HmacSha256, PublishedTestVectors) {
    // 131 bytes is more than SHA-256's 64-byte block, so the two cases with this key take the path
    // that hashes the key first.
    const std::string aa131(131, '\xaa');
    std::string counting;
    for (int i = 1; i <= 25; ++i) counting.push_back(static_cast<char>(i));
    struct Case {
        std::string key, message, digest;
    };
    const Case cases[] = {
        {std::string(20, '\x0b'), "Hi There",
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"Jefe", "what do ya want for nothing?",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {std::string(20, '\xaa'), std::string(50, '\xdd'),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {counting, std::string(50, '\xcd'),
         "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {aa131, "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {aa131,
         "This is a test using a larger than block-size key and a larger than block-size data. "
         "The key needs to be hashed before being used by the HMAC algorithm.",
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
        {"", "", "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"},
    };
    for (const Case& c : cases) EXPECT_EQ(Hmac(c.key, c.message), c.digest) << c.message;
    // The truncated vector publishes only the first 128 bits.
    EXPECT_EQ(Hmac(std::string(20, '\x0c'), "Test With Truncation").substr(0, 32),
              "a3b6167473100ee06e0c796c2955552b");
    // Null pointers with zero lengths must give the same digest as empty strings, whose data
    // pointers are not null.
    EXPECT_EQ(ToHex(HmacSha256(nullptr, 0, nullptr, 0)), Hmac("", ""));
}

TEST(HmacSha256, MatchesOpensslOnRandomKeysAndMessages) {
#ifdef _WIN32
    GTEST_SKIP() << "the openssl command line is a Linux program, out of reach under Wine";
#endif
    quorin::test::TempDir dir;
    // The fixed seed makes the engine repeat the same keys and messages, so a failure can be
    // reproduced.
    std::mt19937 engine(20261217);
    // Key lengths around the block size, where the key is either padded or hashed.
    const std::size_t keyLengths[] = {1, 13, 32, 63, 64, 65, 100, 200};
    for (std::size_t keyLength : keyLengths) {
        const std::string key = RandomBytes(engine, keyLength);
        const std::string message = RandomBytes(engine, engine() % 3000);
        const auto file = dir / ("m" + std::to_string(keyLength));
        ASSERT_TRUE(quorin::test::WriteFileBytes(file, message));
        const std::string theirs = OpensslHmac(key, file);
        // 32 digest bytes make 64 hex digits. Stopping here keeps a missing or failing openssl
        // from showing up as a wrong HMAC.
        ASSERT_EQ(theirs.size(), 64u) << "the openssl command did not answer";
        EXPECT_EQ(Hmac(key, message), theirs) << "key length " << keyLength;
    }
}

TEST(HmacSha256, KeyJustOverTheBlockIsHashedFirst) {
    const std::string key64(64, 'k');
    const std::string key65 = key64 + "k";
    EXPECT_NE(Hmac(key64, "mensagem"), Hmac(key65, "mensagem"));
    // A hashed long key acts exactly like its digest given as the key.
    const Sha256Digest digest = quorin::core::HashSha256(key65.data(), key65.size());
    // The digest is 32 bytes, shorter than a block, so it is padded and not hashed again; both
    // calls therefore start from the same key block.
    EXPECT_EQ(Hmac(key65, "mensagem"), Hmac(std::string(digest.begin(), digest.end()), "mensagem"));
}

TEST(SameDigest, EqualOnlyWhenEveryByteMatches) {
    const Sha256Digest base = quorin::core::HashSha256("abc", 3);
    EXPECT_TRUE(SameDigest(base, base));
    // First, middle and last byte: a comparison that skipped either end of the digest would fail
    // here.
    for (std::size_t at : {std::size_t{0}, std::size_t{15}, std::size_t{31}}) {
        Sha256Digest other = base;
        other[at] ^= 0x01;
        EXPECT_FALSE(SameDigest(base, other)) << at;
        EXPECT_FALSE(SameDigest(other, base)) << at;
    }
}
