/*
 * Tests raw DEFLATE decoding on streams that libdeflate packs from repeatable sample data.
 * Compress makes the input and Decode passes whole vectors to Inflate, with the output vector's
 * size as the capacity. Good streams must return the exact byte count, while damaged input or bad
 * arguments must not return the expected one.
 */
#include "core/foundation/inflate.h"

#include <gtest/gtest.h>
#include <libdeflate.h>

#include <cstdint>
#include <random>
#include <vector>

using quorin::core::Inflate;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Compress(const Bytes& data, bool zlib = false) {
    libdeflate_compressor* c = libdeflate_alloc_compressor(6);
    // The zlib bound serves both formats, since a zlib stream is a raw one plus a header and
    // checksum.
    Bytes out(libdeflate_zlib_compress_bound(c, data.size()));
    out.resize(
        zlib ? libdeflate_zlib_compress(c, data.data(), data.size(), out.data(), out.size())
             : libdeflate_deflate_compress(c, data.data(), data.size(), out.data(), out.size()));
    libdeflate_free_compressor(c);
    return out;
}

Bytes Sample() {
    Bytes data(100000);
    std::mt19937 engine(5);
    // Compressible but not trivial: short runs of a few symbols.
    for (auto& b : data) b = static_cast<std::uint8_t>("abcde"[engine() % 5]);
    return data;
}

int Decode(Bytes& out, const Bytes& in) {
    return Inflate(out.data(), static_cast<int>(out.size()), in.data(),
                   static_cast<int>(in.size()));
}

}  // namespace

TEST(Inflate, DecodesARawStreamExactly) {
    const Bytes data = Sample();
    const Bytes packed = Compress(data);
    Bytes out(data.size());
    EXPECT_EQ(Decode(out, packed), static_cast<int>(data.size()));
    EXPECT_EQ(out, data);

    // A larger buffer: the count tells how much the stream held.
    Bytes roomy(data.size() + 100);
    EXPECT_EQ(Decode(roomy, packed), static_cast<int>(data.size()));
}

TEST(Inflate, DamageNeverMatchesTheExpectedSize) {
    const Bytes data = Sample();
    const Bytes packed = Compress(data);
    const int expected = static_cast<int>(data.size());

    // Output larger than the capacity: nothing is written past it.
    Bytes small(1000 + 16, 0xEE);
    // The capacity given is 1000 although the buffer has 1016 bytes; the last 16 keep their 0xEE
    // fill unless the decoder writes too far.
    EXPECT_EQ(Inflate(small.data(), 1000, packed.data(), static_cast<int>(packed.size())), 0);
    for (std::size_t i = 1000; i < small.size(); ++i) ASSERT_EQ(small[i], 0xEE);

    Bytes out(data.size());
    const Bytes truncated(packed.begin(), packed.begin() + packed.size() / 2);
    // Only a count other than 100000 is required, so the decoder may report either zero or a
    // partial length for a cut stream.
    EXPECT_NE(Decode(out, truncated), expected);
    EXPECT_NE(Decode(out, Compress(data, true)), expected) << "zlib wrapper is not raw DEFLATE";
    // The low three bits of 0xFF announce a final block of the reserved type 3, which no valid
    // stream uses.
    EXPECT_NE(Decode(out, Bytes{0xFF, 0xFF, 0xFF}), expected);
    EXPECT_EQ(Decode(out, Bytes{}), 0);
    EXPECT_EQ(Inflate(out.data(), -1, packed.data(), static_cast<int>(packed.size())), 0);
    EXPECT_EQ(Inflate(out.data(), expected, packed.data(), -5), 0);
    EXPECT_EQ(Inflate(nullptr, expected, packed.data(), static_cast<int>(packed.size())), 0);
}
