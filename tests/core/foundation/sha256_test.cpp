/*
 * Pins SHA-256 to known digests and checks that the portable compressor and the one built on the
 * processor's SHA instructions agree. Several tests loop over the list from Compressors and pass
 * its value to the Sha256 constructor, where true forces the portable code. Hashing runs as a
 * series of Update calls closed by Finish, and results are compared as digests or as lower-case
 * hex. Random inputs come from fixed seeds, so a failing case comes back on the next run.
 */
#include "core/foundation/sha256.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

using quorin::core::HashSha256;
using quorin::core::Sha256;
using quorin::core::Sha256Accelerated;
using quorin::core::Sha256Digest;
using quorin::core::ToHex;

namespace {

std::string HexOf(const std::string& message, bool portableOnly) {
    Sha256 hash(portableOnly);
    hash.Update(message.data(), message.size());
    return ToHex(hash.Finish());
}

std::vector<std::uint8_t> RandomBytes(std::size_t count, std::uint32_t seed) {
    std::mt19937 engine(seed);
    std::vector<std::uint8_t> bytes(count);
    // The standard fixes the output sequence of mt19937, so one seed gives the same bytes on every
    // platform. The cast keeps the low eight bits of each 32-bit draw.
    for (auto& b : bytes) b = static_cast<std::uint8_t>(engine());
    return bytes;
}

// Both compressors when the processor has the SHA instructions, else the portable one.
std::vector<bool> Compressors() {
    std::vector<bool> modes{true};
    // Without this guard a processor lacking the instructions would be asked for the accelerated
    // compressor; with it the tests still run there, on the portable one alone.
    if (Sha256Accelerated()) modes.push_back(false);
    return modes;
}

}  // namespace

TEST(Sha256, StandardExampleMessagesWithEveryCompressor) {
    struct Case {
        std::string message;
        const char* hex;
    };
    // The lengths reach different paths: no data, a partial block, 56 bytes whose padding needs a
    // second block, 112 bytes, and 1,000,000 bytes. The last is exactly 15,625 blocks of 64, so
    // its padding forms a block of its own.
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrl"
         "mnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (bool portableOnly : Compressors()) {
        for (const Case& c : cases) {
            EXPECT_EQ(HexOf(c.message, portableOnly), c.hex)
                << "length " << c.message.size() << (portableOnly ? " portable" : " SHA");
        }
    }
    EXPECT_EQ(ToHex(HashSha256("abc", 3)),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Sha256, PaddingBoundaryLengthsMatchKnownDigests) {
    // Digests of runs of 'a', checked against an independent implementation.
    struct Case {
        std::size_t length;
        const char* hex;
    };
    // Padding adds one marker byte and an eight-byte length. At 55 bytes that makes 55 + 1 + 8 =
    // 64, a single block; at 56 it spills into a second. The lengths 63, 64 and 65 straddle the
    // point where the data itself fills a block.
    const Case cases[] = {
        {55, "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {56, "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {63, "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
        {64, "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {65, "635361c48bb9eab14198e76ea8ab7f1a41685d6ad62aa9146d301d4f17eb0ae0"},
    };
    for (bool portableOnly : Compressors()) {
        for (const Case& c : cases) {
            EXPECT_EQ(HexOf(std::string(c.length, 'a'), portableOnly), c.hex) << c.length;
        }
    }
}

TEST(Sha256, EverySplitOfAMessageGivesTheOneShotDigest) {
    // 300 bytes make four full blocks and 44 left over, so the cuts below fall inside blocks, on
    // block edges and in the tail.
    const auto message = RandomBytes(300, 7);
    for (bool portableOnly : Compressors()) {
        Sha256 whole(portableOnly);
        whole.Update(message.data(), message.size());
        const Sha256Digest expected = whole.Finish();

        // One cut at every position, with an empty update in between.
        for (std::size_t cut = 0; cut <= message.size(); ++cut) {
            Sha256 split(portableOnly);
            split.Update(message.data(), cut);
            // A null pointer with zero length must be accepted and change nothing, even while
            // bytes of a partial block are waiting.
            split.Update(nullptr, 0);
            split.Update(message.data() + cut, message.size() - cut);
            ASSERT_EQ(split.Finish(), expected) << "cut " << cut;
        }
        // Fixed piece sizes, including one byte at a time.
        for (std::size_t piece : {1, 63, 64, 65, 127}) {
            Sha256 pieces(portableOnly);
            for (std::size_t at = 0; at < message.size(); at += piece) {
                // The last piece is shortened to what remains: with pieces of 127 the calls take
                // 127, 127 and 46 bytes.
                pieces.Update(message.data() + at, std::min(piece, message.size() - at));
            }
            EXPECT_EQ(pieces.Finish(), expected) << "piece " << piece;
        }
    }
}

TEST(Sha256, CopyCarriesTheRunningComputation) {
    Sha256 first;
    first.Update("ab", 2);
    // The copy is taken with two bytes pending. If the copies shared state, the second "c" would
    // land on top of the first and the digests would differ.
    Sha256 second = first;
    first.Update("c", 1);
    second.Update("c", 1);
    EXPECT_EQ(first.Finish(), second.Finish());
}

TEST(Sha256, CompressLeavesBufferedBytesAndLengthAlone) {
    const auto blocks = RandomBytes(128, 11);
    for (bool portableOnly : Compressors()) {
        // Zero blocks: still the digest of the empty message.
        Sha256 none(portableOnly);
        none.Compress(blocks.data(), 0);
        EXPECT_EQ(ToHex(none.Finish()),
                  "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

        // Bytes buffered before Compress survive it, and the length counts only
        // what went through Update: one call of two blocks equals two calls of one.
        Sha256 once(portableOnly);
        once.Update("xyz", 3);
        once.Compress(blocks.data(), 2);
        Sha256 twice(portableOnly);
        twice.Update("xyz", 3);
        twice.Compress(blocks.data(), 1);
        twice.Compress(blocks.data() + 64, 1);
        const Sha256Digest digest = once.Finish();
        EXPECT_EQ(digest, twice.Finish());
        // Guards the comparison above: if Compress did nothing, one call and two calls would still
        // agree, but the digest would then equal that of plain "xyz".
        Sha256 plain(portableOnly);
        plain.Update("xyz", 3);
        EXPECT_NE(digest, plain.Finish());
    }
    if (Sha256Accelerated()) {
        Sha256 portable(true);
        Sha256 accelerated(false);
        // No Update precedes Compress here, so the two compressors are compared on the raw block
        // function, two blocks in one call.
        portable.Compress(blocks.data(), 2);
        accelerated.Compress(blocks.data(), 2);
        EXPECT_EQ(portable.Finish(), accelerated.Finish());
    }
}

TEST(Sha256, ShaInstructionsAndPortableAgreeOnRandomData) {
    if (!Sha256Accelerated()) GTEST_SKIP() << "processador sem instruções SHA";
    EXPECT_TRUE(Sha256(true).Portable());
    EXPECT_FALSE(Sha256(false).Portable());
    std::mt19937 lengths(3);
    for (int round = 0; round < 200; ++round) {
        // Lengths run from 0 to 4999, covering the empty message, partial blocks and runs of many
        // blocks. The round number seeds the content, so the rounds differ in bytes as well as in
        // length.
        const std::size_t length = lengths() % 5000;
        const auto message = RandomBytes(length, static_cast<std::uint32_t>(round));
        Sha256 portable(true);
        Sha256 accelerated(false);
        portable.Update(message.data(), message.size());
        accelerated.Update(message.data(), message.size());
        ASSERT_EQ(portable.Finish(), accelerated.Finish()) << "length " << length;
    }
}

TEST(Sha256, ToHexKeepsLeadingZeroOfEachByte) {
    Sha256Digest digest;
    // 0x0F must print as "0f"; a conversion that dropped the leading zero would give "f" and
    // shorten the text below 64 digits.
    digest.fill(0x0F);
    std::string expected;
    for (int i = 0; i < 32; ++i) expected += "0f";
    EXPECT_EQ(ToHex(digest), expected);
    digest.fill(0xA0);
    EXPECT_EQ(ToHex(digest).substr(0, 4), "a0a0");
    EXPECT_EQ(ToHex(digest).size(), 64u);
}
