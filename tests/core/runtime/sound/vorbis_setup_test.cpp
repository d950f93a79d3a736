// Vorbis headers written bit by bit: a minimal stream the decoder accepts and
// the variants it must refuse, among them setups that ask for more memory
// than any encoder writes and residue books that cannot fill a partition.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "core/runtime/sound/vorbis_decoder.h"
#include "tests/support/test_support.h"

namespace {

using quorin::core::VorbisDecoder;

// Packs values lowest bit first, the order in which Vorbis reads its packets. Fields follow one
// another without padding, so one wrong width shifts everything after it.
class BitWriter {
public:
    // Takes up to 64 bits and drops those of value above that width. Put(0x564342, 24) on a byte
    // boundary gives the bytes 42 43 56, while a 4-bit 8 followed by a 4-bit 11 gives the single
    // byte B8.
    void Put(std::uint64_t value, int bits) {
        for (int i = 0; i < bits; ++i) {
            if (used_ == 0) bytes_.push_back(0);
            if ((value >> i) & 1) bytes_.back() |= static_cast<std::uint8_t>(1 << used_);
            used_ = (used_ + 1) & 7;
        }
    }
    void Text(const std::string& s) {
        for (const char c : s) Put(static_cast<std::uint8_t>(c), 8);
    }
    std::vector<std::uint8_t> bytes_;

private:
    // Bits taken in the last byte, 0 to 7. At 0 the next bit opens a new byte, which also covers
    // the empty writer.
    int used_ = 0;
};

struct Header {  // what the setup header declares
    int floorType = 1;
    int mappingType = 0;
    int windowType = 0;
    int lookupType = 1;
    int bookDimensions = 1;
    bool residueBookHasTable = true;
    int partitionSize = 8;
    int floorPartitions = 0;  // of one class with 8 X values each
    bool duplicateX = false;
    int bigBooks = 0;  // extra lookup-free books of 2^20 codewords
};

// Bits needed to write v: 0 for 0, 1 for 1 and 21 for 2^20.
int Ilog(std::uint32_t v) {
    int n = 0;
    for (; v != 0; v >>= 1) ++n;
    return n;
}

// Each field must keep its place and width, because the decoder finds a field only by having read
// those before it. Several counts are stored minus one, so a written 0 can stand for one item.
std::vector<std::uint8_t> SetupPacket(const Header& s) {
    BitWriter w;
    w.Put(5, 8);
    w.Text("vorbis");
    const int books = 2 + s.bigBooks;
    w.Put(books - 1, 8);
    // Book 0: two one-bit codewords, entry e stands for the value e.
    // Book 1: the same without a vector table.
    for (int b = 0; b < 2; ++b) {
        w.Put(0x564342, 24);
        w.Put(b == 0 ? s.bookDimensions : 1, 16);
        w.Put(2, 24);
        w.Put(0, 1);  // not ordered
        w.Put(0, 1);  // not sparse
        w.Put(0, 5);  // length 1
        w.Put(0, 5);
        const int lookup = b == 0 ? s.lookupType : 0;
        w.Put(lookup, 4);
        if (lookup == 1 || lookup == 2) {
            w.Put(0, 32);                  // minimum 0
            // Vorbis packs a float as a 21-bit mantissa and an exponent biased by 788, so this is
            // 1 * 2^(788 - 788) = 1.
            w.Put((788u << 21) | 1u, 32);  // delta 1
            w.Put(0, 4);                   // one bit per value
            w.Put(0, 1);
            // Type 1 stores one list shared by all dimensions, which for one dimension and two
            // entries has 2 values. Type 2 stores a value for each entry and dimension, so 8 for
            // four dimensions.
            const int count = lookup == 1 ? 2 : 2 * s.bookDimensions;
            for (int i = 0; i < count; ++i) w.Put(i & 1, 1);
        }
    }
    for (int b = 0; b < s.bigBooks; ++b) {
        const std::uint32_t entries = 1u << 20;
        w.Put(0x564342, 24);
        w.Put(1, 16);
        w.Put(entries, 24);
        w.Put(1, 1);   // ordered
        w.Put(19, 5);  // every codeword 20 bits long
        // The number of codewords of this length, in as many bits as the remaining entries need,
        // here 21. All 2^20 codewords of 20 bits fill the code tree in one run, so a few bytes
        // declare a million entries.
        w.Put(entries, Ilog(entries));
        w.Put(0, 4);
    }
    w.Put(0, 6);  // one time-domain slot
    w.Put(0, 16);
    w.Put(0, 6);  // one floor
    w.Put(s.floorType, 16);
    const int partitions = s.duplicateX ? 1 : s.floorPartitions;
    w.Put(partitions, 5);
    for (int p = 0; p < partitions; ++p) w.Put(0, 4);
    if (partitions > 0) {
        w.Put(s.duplicateX ? 1 : 7, 3);  // class 0: 2 or 8 values
        w.Put(0, 2);
        w.Put(0, 8);  // no subclass book
    }
    w.Put(0, 2);  // multiplier 1
    w.Put(8, 4);  // range 256
    // Each X takes 8 bits, as the range above sets. The normal case counts up from 2, so even 64
    // values stay distinct and clear of the implied ends 0 and 256; duplicateX writes 5 twice.
    int x = 1;
    for (int p = 0; p < partitions; ++p)
        for (int j = 0; j < (s.duplicateX ? 2 : 8); ++j) w.Put(s.duplicateX ? 5 : x++ % 255 + 1, 8);
    w.Put(0, 6);  // one residue
    w.Put(1, 16);
    w.Put(0, 24);
    w.Put(64, 24);
    w.Put(s.partitionSize - 1, 24);
    w.Put(0, 6);  // one classification
    w.Put(0, 8);  // classbook 0
    w.Put(1, 3);  // pass 0 only
    w.Put(0, 1);
    // Book 1 has valid codewords but no values to add to the residue.
    w.Put(s.residueBookHasTable ? 0 : 1, 8);
    w.Put(0, 6);  // one mapping
    w.Put(s.mappingType, 16);
    w.Put(0, 1);
    w.Put(0, 1);
    w.Put(0, 2);
    w.Put(0, 8);
    w.Put(0, 8);
    w.Put(0, 8);
    w.Put(0, 6);  // one mode
    // With the block flag clear the only mode uses short blocks, so the audio packets need no
    // window flags.
    w.Put(0, 1);
    w.Put(s.windowType, 16);
    w.Put(0, 16);
    w.Put(0, 8);
    w.Put(1, 1);
    return w.bytes_;
}

// One channel at 8000 Hz with the bitrates left at 0. Block sizes are powers of two: the default
// exponents 8 and 11 mean 256 and 2048 samples.
std::vector<std::uint8_t> Identification(int shortExp, int longExp) {
    BitWriter w;
    w.Put(1, 8);
    w.Text("vorbis");
    w.Put(0, 32);
    w.Put(1, 8);
    w.Put(8000, 32);
    w.Put(0, 32);
    w.Put(0, 32);
    w.Put(0, 32);
    w.Put(shortExp, 4);
    w.Put(longExp, 4);
    w.Put(1, 1);
    return w.bytes_;
}

// Appends one Ogg page of whole packets. The segment count is a single byte, so the packets
// together may need at most 255 lacing values. Sequence number and checksum are written as 0 on
// every page.
void Page(std::vector<std::uint8_t>& out, const std::vector<std::vector<std::uint8_t>>& packets,
          std::uint8_t flags, std::uint64_t granule) {
    std::vector<std::uint8_t> lacing, body;
    for (const auto& p : packets) {
        std::size_t left = p.size();
        while (left >= 255) {
            lacing.push_back(255);
            left -= 255;
        }
        // A value below 255 ends the packet, so one of 255 bytes needs 255 and then 0. Without
        // that 0 it would run on into the next packet.
        lacing.push_back(static_cast<std::uint8_t>(left));
        body.insert(body.end(), p.begin(), p.end());
    }
    const std::uint8_t header[27] = {'O',
                                     'g',
                                     'g',
                                     'S',
                                     0,
                                     flags,
                                     std::uint8_t(granule),
                                     std::uint8_t(granule >> 8),
                                     std::uint8_t(granule >> 16),
                                     std::uint8_t(granule >> 24),
                                     std::uint8_t(granule >> 32),
                                     std::uint8_t(granule >> 40),
                                     std::uint8_t(granule >> 48),
                                     std::uint8_t(granule >> 56),
                                     0x21,
                                     0x43,
                                     0x65,
                                     0x07,
                                     0,
                                     0,
                                     0,
                                     0,
                                     0,
                                     0,
                                     0,
                                     0,
                                     std::uint8_t(lacing.size())};
    out.insert(out.end(), header, header + 27);
    out.insert(out.end(), lacing.begin(), lacing.end());
    out.insert(out.end(), body.begin(), body.end());
}

std::vector<std::uint8_t> Stream(const Header& setup, int shortExp = 8, int longExp = 11,
                                 std::uint64_t granule = 300, int audioPackets = 4) {
    std::vector<std::uint8_t> out;
    Page(out, {Identification(shortExp, longExp)}, 2, 0);
    BitWriter comment;
    comment.Put(3, 8);
    comment.Text("vorbis");
    comment.Put(0, 32);
    comment.Put(0, 32);
    comment.Put(1, 1);
    Page(out, {comment.bytes_, SetupPacket(setup)}, 0, 0);
    // Audio packets: mode 0 (no bits), floor unused: silent short blocks.
    const std::vector<std::uint8_t> audio = {0};
    // In each packet the first bit 0 marks audio and the next 0 the unused floor. Of the three
    // pages only this one carries a granule position other than 0, and it sets the length of the
    // stream.
    Page(out, std::vector<std::vector<std::uint8_t>>(static_cast<std::size_t>(audioPackets), audio),
         4, granule);
    return out;
}

TEST(VorbisSetup, AMinimalStreamOpensAndPlaysItsSilenceToTheLastGranule) {
    VorbisDecoder decoder;
    ASSERT_TRUE(decoder.Open(Stream(Header{})));
    EXPECT_EQ(decoder.Channels(), 1);
    EXPECT_EQ(decoder.SampleRate(), 8000);
    EXPECT_EQ(decoder.Frames(), 300u);
    // Four short blocks of 256: the first gives nothing, each later one 128,
    // so 384 frames, cut at the granule position 300.
    std::vector<float> pcm(2000, 1.0f);
    // The buffer starts at 1.0, so the zeros checked next must have been written by Read.
    EXPECT_EQ(decoder.Read(pcm.data(), 1000), 300u);
    for (int i = 0; i < 300; ++i) ASSERT_EQ(pcm[i], 0.0f);
    decoder.Rewind();
    std::vector<short> pcm16(1000, 5);
    EXPECT_EQ(decoder.Read(pcm16.data(), 1000), 300u);
    EXPECT_EQ(pcm16[299], 0);

    // One audio packet gives nothing; a stream cut at granule 1000 gives
    // exactly 1000 frames; without a length every packet plays.
    struct Case {
        int packets;
        std::uint64_t granule;
        std::uint64_t frames;
    };
    // Ten packets give 9 * 128 = 1152 frames, cut at 1000. Twelve give 1408, cut at 1200, so a
    // second read returns the last 200.
    for (const Case c :
         {Case{1, 300, 0}, Case{10, 1000, 1000}, Case{12, 1200, 1200}, Case{4, 0, 384}}) {
        VorbisDecoder d;
        ASSERT_TRUE(d.Open(Stream(Header{}, 8, 11, c.granule, c.packets)));
        EXPECT_EQ(d.Read(pcm.data(), 1000), std::min<std::uint64_t>(c.frames, 1000)) << c.packets;
        if (c.frames > 1000) {
            EXPECT_EQ(d.Read(pcm.data(), 1000), c.frames - 1000);
        }
    }
}

struct Refusal {
    const char* name;
    Header setup;
    int shortExp = 8;
    int longExp = 11;
};

TEST(VorbisSetup, RefusesWhatItCannotDecodeSafely) {
    // Starts from the accepted defaults, so the single case under test is what causes the refusal.
    auto with = [](auto change) {
        Header s;
        change(s);
        return s;
    };
    const Refusal cases[] = {
        {"floor type 0", with([](Header& s) { s.floorType = 0; })},
        {"mapping type 1", with([](Header& s) { s.mappingType = 1; })},
        {"window type 1", with([](Header& s) { s.windowType = 1; })},
        {"lookup type 3", with([](Header& s) { s.lookupType = 3; })},
        {"66 floor X values", with([](Header& s) { s.floorPartitions = 8; })},
        {"repeated floor X", with([](Header& s) { s.duplicateX = true; })},
        {"residue book without a vector table",
         with([](Header& s) { s.residueBookHasTable = false; })},
        {"residue book of 3 dimensions for partitions of 8", with([](Header& s) {
             // 8 is no multiple of 3, so whole vectors cannot fill a partition exactly; the 4
             // dimensions accepted below fit twice.
             s.bookDimensions = 3;
             s.lookupType = 2;
         })},
        {"two codebooks of a million codewords", with([](Header& s) { s.bigBooks = 2; })},
        {"long block exponent 14", Header{}, 8, 14},
        {"short block exponent 5", Header{}, 5, 11},
        {"short block longer than the long", Header{}, 11, 8},
    };
    for (const Refusal& c : cases) {
        VorbisDecoder decoder;
        const double start = quorin::test::ThreadCpuSeconds();
        EXPECT_FALSE(decoder.Open(Stream(c.setup, c.shortExp, c.longExp))) << c.name;
        EXPECT_EQ(decoder.Channels(), 0) << c.name;
        // A refusal must come before the decoder builds tables it will not use.
        EXPECT_LT(quorin::test::ThreadCpuSeconds() - start, 5.0) << c.name;
    }
    // The neighbours of those limits are accepted.
    const Header accepted[] = {with([](Header& s) { s.floorPartitions = 7; }),  // 58 X values
                               with([](Header& s) { s.bigBooks = 1; }), with([](Header& s) {
                                   s.bookDimensions = 4;
                                   s.lookupType = 2;
                               })};
    // Seven partitions make 7 * 8 + 2 = 58 X values where eight make 66, and one big book passes
    // where two do not.
    for (const Header& s : accepted) {
        VorbisDecoder decoder;
        EXPECT_TRUE(decoder.Open(Stream(s)));
    }
}

}  // namespace
