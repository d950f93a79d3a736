// The Ogg container, the bit reader's packets and the three Vorbis headers,
// up to a stream that is ready to decode audio packets.

#include "core/runtime/sound/vorbis_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/foundation/libm.h"
#include "core/runtime/sound/file_bytes.h"
#include "core/runtime/sound/vorbis_stream.h"

namespace quorin::core {

namespace {

// The whole setup (codebook lengths, trees and vector tables) may claim at
// most this much. Encoders write setups of well under a megabyte; without a
// whole-setup limit a few kilobytes of header could ask for gigabytes.
constexpr std::size_t kSetupBudget = std::size_t{16} << 20;
// Caps dimensions times entries before any byte count is formed. At the cap, a table of 4-byte
// floats takes 16777216 bytes, the whole setup budget.
constexpr std::uint64_t kMaxLookupValues = 4194304;
// An Ogg page takes at most 27 + 255 + 255 * 255 = 65307 bytes, so this tail of the file can hold
// four pages of the largest size. FindLength looks for page starts only inside it, which bounds
// its backward search.
constexpr std::size_t kLengthWindow = 262144;

// Put together byte by byte, so neither the alignment of p nor the byte order of the host matters.
// The bytes 01 02 00 00 give 513.
std::uint32_t Le32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

// Starts from the highest byte, so the last byte read ends up lowest. Eight bytes of FF come out
// as -1, which FindLength skips as a negative granule.
std::int64_t Le64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return static_cast<std::int64_t>(v);
}

// True when a whole page (header, segment table and body) starts at `at`.
bool PageFits(const std::vector<std::uint8_t>& data, std::size_t at, std::size_t& end) {
    const std::size_t size = data.size();
    // The first test keeps size - at from wrapping. The later checks also subtract from what is
    // left instead of adding to `at`, so a huge offset cannot pass by overflow.
    if (at > size || size - at < 27) return false;
    const std::uint8_t* p = data.data() + at;
    if (std::memcmp(p, "OggS", 4) != 0 || p[4] != 0) return false;
    const std::size_t segments = p[26];
    if (size - at - 27 < segments) return false;
    std::size_t body = 0;
    for (std::size_t i = 0; i < segments; ++i) body += p[27 + i];
    if (size - at - 27 - segments < body) return false;
    // Written only when the whole page fits; callers must not use `end` after a false result.
    end = at + 27 + segments + body;
    return true;
}

// Bit 31 is the sign, the next ten bits the exponent and the low 21 bits an integer mantissa. For
// 0x62800001 the exponent is 788 and the mantissa 1, so the result is 1.0; 0xE2800001 gives -1.0.
float Float32Unpack(std::uint32_t x) {
    double mantissa = static_cast<double>(x & 0x1fffff);
    const int exponent = static_cast<int>((x & 0x7fe00000u) >> 21);
    if ((x & 0x80000000u) != 0) mantissa = -mantissa;
    return static_cast<float>(std::ldexp(mantissa, exponent - 788));
}

// r to the power d, saturating above `cap`.
std::uint64_t PowCapped(std::uint64_t r, int d, std::uint64_t cap) {
    std::uint64_t v = 1;
    for (int i = 0; i < d; ++i) {
        // In whole numbers, v > cap / r holds exactly when v * r would exceed cap, so the test
        // comes before the product and v cannot overflow. cap + 1 merely tells the caller the
        // power is too large.
        if (r != 0 && v > cap / r) return cap + 1;
        v *= r;
    }
    return v;
}

// Greatest r with r^dimensions not above entries; -1 when there is none.
long long Lookup1Values(int entries, int dimensions) {
    // The floating-point root is only a first guess, because rounding can land it just below a
    // whole number. If the cube root of 125 came out as 4.999, r would start at 4 and the upward
    // loop would move it to 5, since 125 fits and 6 * 6 * 6 = 216 does not. dimensions must be at
    // least 1: with 0 every power is 1 and the upward loop would find no end. ReadCodebook checks
    // this before the call.
    const double guess =
        quorin_libm_pow(static_cast<double>(entries), 1.0 / static_cast<double>(dimensions));
    long long r = guess > 0 && guess < 1e9 ? static_cast<long long>(std::floor(guess)) : 0;
    const auto cap = static_cast<std::uint64_t>(entries);
    while (r > 0 && PowCapped(static_cast<std::uint64_t>(r), dimensions, cap) > cap) --r;
    while (PowCapped(static_cast<std::uint64_t>(r + 1), dimensions, cap) <= cap) ++r;
    if (PowCapped(static_cast<std::uint64_t>(r), dimensions, cap) > cap) return -1;
    return r;
}

}  // namespace

VorbisDecoder::VorbisDecoder() = default;
VorbisDecoder::VorbisDecoder(VorbisDecoder&& other) noexcept = default;
VorbisDecoder& VorbisDecoder::operator=(VorbisDecoder&& other) noexcept = default;
VorbisDecoder::~VorbisDecoder() = default;

bool VorbisDecoder::Open(std::vector<std::uint8_t> bytes) {
    // The old stream goes first, so every failure below leaves the decoder empty. The new one is
    // built in a local and moved into stream_ only after its headers have been accepted, so a
    // half-read setup is never visible.
    stream_.reset();
    try {
        auto stream = std::make_unique<Stream>();
        stream->data = std::move(bytes);
        if (!stream->Open()) return false;
        stream_ = std::move(stream);
        return true;
    } catch (const std::bad_alloc&) {
        // Vectors sized from header fields can run out of memory during Open. The local stream is
        // released as the exception unwinds, and the caller just sees a refused file.
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}

bool VorbisDecoder::Open(const std::filesystem::path& path) {
    // Dropped before the read, so a file that cannot be read also leaves the decoder empty and not
    // holding the previous sound.
    stream_.reset();
    std::vector<std::uint8_t> bytes;
    if (!ReadFileBytes(path, bytes)) return false;
    return Open(std::move(bytes));
}

int VorbisDecoder::Channels() const { return stream_ ? stream_->channels : 0; }
int VorbisDecoder::SampleRate() const { return stream_ ? stream_->rate : 0; }
std::uint64_t VorbisDecoder::Frames() const { return stream_ ? stream_->totalFrames : 0; }

std::uint64_t VorbisDecoder::Read(short* out, std::uint64_t frames) {
    if (!stream_ || frames == 0) return 0;
    return stream_->ReadFrames(out, frames);
}

std::uint64_t VorbisDecoder::Read(float* out, std::uint64_t frames) {
    if (!stream_ || frames == 0) return 0;
    return stream_->ReadFrames(out, frames);
}

// Goes back by restoring the reader state that Open saved after the setup packet, so no header is
// parsed again. That state includes the segment and byte position inside a page, so it is also
// right when audio starts in the page where the setup ended. The sample buffers are not cleared;
// only the counters return to zero.
void VorbisDecoder::Rewind() {
    if (!stream_) return;
    Stream& s = *stream_;
    s.ogg = s.setupState;
    s.packet.clear();
    s.delivered = 0;
    s.previousOverlap = 0;
    s.readyBegin = 0;
    s.readyEnd = 0;
}

// Takes bytes out of the remaining setup budget, and must be called before the allocation it pays
// for. Comparing before subtracting keeps the unsigned budget from wrapping. Nothing is given
// back, so temporary arrays such as the codeword lengths count for the rest of the setup too.
bool VorbisDecoder::Stream::Charge(std::size_t bytes) {
    if (bytes > budget) return false;
    budget -= bytes;
    return true;
}

// The steps depend on each other: the serial selects the pages NextPacket accepts, the
// identification header gives the channel count ReadSetup needs, and the block sizes set the
// buffer sizes.
bool VorbisDecoder::Stream::Open() {
    budget = kSetupBudget;
    std::size_t firstEnd = 0;
    // The first page must begin at byte 0. Its serial number, at offset 14, picks the one logical
    // stream that is followed from here on.
    if (!PageFits(data, 0, firstEnd)) return false;
    serial = Le32(data.data() + 14);
    ogg = OggReaderState{};

    if (!NextPacket(false) || !ReadIdentification()) return false;
    // Of the comment header only the type byte is checked; its text is skipped.
    if (!NextPacket(false) || packet.empty() || packet[0] != 3) return false;
    if (!NextPacket(false) || !ReadSetup()) return false;
    // Must be saved after the setup packet and before any audio packet is taken, since Rewind
    // returns to exactly this point.
    setupState = ogg;

    // ReadIdentification refuses a long block smaller than the short one, so buffers of this size
    // serve both kinds of block.
    const std::size_t longSize = static_cast<std::size_t>(blockSizes[1]);
    const std::size_t ch = static_cast<std::size_t>(channels);
    // The decode buffers are bounded by the format itself (255 channels of
    // 8192-sample blocks), so they are not charged to the setup.
    transforms[0].Build(blockSizes[0]);
    transforms[1].Build(blockSizes[1]);
    blocks.assign(ch, std::vector<float>(longSize, 0.0f));
    overlap.assign(ch, std::vector<float>(longSize / 2, 0.0f));
    spectrum.assign(ch, std::vector<float>(longSize / 2, 0.0f));
    floorCurve.assign(ch, std::vector<float>(longSize / 2, 0.0f));
    interleaved.assign(ch * longSize / 2, 0.0f);
    floorUnused.assign(ch, 0);
    noResidue.assign(ch, 0);
    // ReadFloor refuses a floor with more than 65 points, so these arrays fit every accepted
    // floor.
    floorY.assign(65, 0);
    floorFinal.assign(65, 0);
    floorStep.assign(65, 0);
    floorSteps.assign(longSize / 2, 0);
    FindLength();
    return true;
}

// Collects the next packet into `packet`, following it across pages when needed. The position
// inside the current page stays in `ogg`, so the next call goes on with the segment after this
// packet. After a false result `packet` may hold part of an unfinished packet and must not be
// decoded.
bool VorbisDecoder::Stream::NextPacket(bool anySerial) {
    packet.clear();
    bool assembling = false;
    for (;;) {
        if (!ogg.havePage) {
            if (ogg.endOfStream) return false;
            const std::size_t size = data.size();
            bool found = false;
            while (ogg.scan < size && size - ogg.scan >= 27) {
                const void* hit = std::memchr(data.data() + ogg.scan, 'O', size - ogg.scan);
                if (hit == nullptr) {
                    ogg.scan = size;
                    break;
                }
                const std::size_t at =
                    static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - data.data());
                std::size_t end = 0;
                if (!PageFits(data, at, end)) {
                    // Moves on by a single byte, because a failed match may sit just in front of a
                    // real page.
                    ogg.scan = at + 1;
                    continue;
                }
                const std::uint32_t pageSerial = Le32(data.data() + at + 14);
                if (!anySerial && pageSerial != serial) {
                    // A page of another stream is jumped over whole, so bytes in its body that
                    // look like a page header are not considered.
                    ogg.scan = end;
                    continue;
                }
                ogg.header = at;
                ogg.segments = data[at + 26];
                ogg.bodyStart = at + 27 + static_cast<std::size_t>(ogg.segments);
                ogg.end = end;
                ogg.flags = data[at + 5];
                ogg.serial = pageSerial;
                ogg.granule = Le64(data.data() + at + 6);
                ogg.nextSegment = 0;
                ogg.readOffset = ogg.bodyStart;
                ogg.havePage = true;
                found = true;
                break;
            }
            if (!found) {
                ogg.endOfStream = true;
                return false;
            }
            const bool continued = (ogg.flags & 1) != 0;
            // A page says whether it opens with the rest of an earlier packet, and that has to
            // agree with what is being assembled. If only the page says so, the tail is skipped; a
            // tail filling the whole page leads on to the next page, where the same test applies.
            // If only the reader expects more, the rest was lost and the partial packet is
            // dropped.
            if (continued && !assembling) {
                // The tail of a packet whose start we never saw.
                while (ogg.nextSegment < ogg.segments) {
                    const std::uint8_t lace = data[ogg.header + 27 + ogg.nextSegment];
                    ++ogg.nextSegment;
                    ogg.readOffset += lace;
                    if (lace < 255) break;
                }
            } else if (!continued && assembling) {
                packet.clear();
                assembling = false;
            }
        }
        while (ogg.nextSegment < ogg.segments) {
            const std::uint8_t lace = data[ogg.header + 27 + ogg.nextSegment];
            ++ogg.nextSegment;
            packet.insert(packet.end(), data.begin() + static_cast<std::ptrdiff_t>(ogg.readOffset),
                          data.begin() + static_cast<std::ptrdiff_t>(ogg.readOffset + lace));
            ogg.readOffset += lace;
            // A segment shorter than 255 bytes ends the packet. A packet of 600 bytes is laced
            // 255, 255, 90, and one of 510 bytes 255, 255, 0, where the last segment adds no bytes
            // but still marks the end.
            if (lace < 255) return true;
            assembling = true;
        }
        // The page is used up.
        ogg.havePage = false;
        // This flag marks the last page of the stream. A packet still open here is given up, and
        // endOfStream makes later calls fail until the reader state is replaced.
        if ((ogg.flags & 4) != 0) {
            ogg.endOfStream = true;
            return false;
        }
        ogg.scan = ogg.end;
    }
}

bool VorbisDecoder::Stream::ReadIdentification() {
    // Thirty bytes are the type byte, the six-letter name and 23 bytes of fields.
    if (packet.size() < 30 || packet[0] != 1 || std::memcmp(packet.data() + 1, "vorbis", 6) != 0)
        return false;
    BitReader reader(packet.data() + 7, packet.size() - 7);
    if (reader.Read(32) != 0) return false;
    const int ch = static_cast<int>(reader.Read(8));
    // The signed cast turns rates of 2 to the power 31 and above negative, so the test below
    // refuses them together with 0.
    const auto sampleRate = static_cast<std::int32_t>(reader.Read(32));
    // The three bitrate fields are read only to move the reader past them.
    reader.Read(32);
    reader.Read(32);
    reader.Read(32);
    const int shortExp = static_cast<int>(reader.Read(4));
    const int longExp = static_cast<int>(reader.Read(4));
    const int framing = reader.Bit();
    if (ch == 0 || sampleRate <= 0 || framing != 1 || reader.overrun) return false;
    // The exponents allow blocks of 64 to 8192 samples. Exponents 8 and 11, for example, give 256
    // and 2048.
    if (shortExp < 6 || longExp > 13 || longExp < shortExp) return false;
    channels = ch;
    rate = sampleRate;
    blockSizes = {1 << shortExp, 1 << longExp};
    return true;
}

bool VorbisDecoder::Stream::ReadCodebook(BitReader& reader, VorbisCodebook& book) {
    if (reader.Read(24) != 0x564342) return false;
    book.dimensions = static_cast<int>(reader.Read(16));
    book.entries = static_cast<int>(reader.Read(24));
    const int entries = book.entries;
    if (reader.overrun) return false;
    // One byte per entry, paid for before the lengths array is allocated, because the entry count
    // comes straight from the header and can reach 16777215.
    if (!Charge(static_cast<std::size_t>(entries))) return false;
    std::vector<std::uint8_t> lengths(static_cast<std::size_t>(entries), 0);
    // In the ordered form, each round gives the number of entries that share the current length,
    // and the length then grows by one. With 4 entries, a first length of 1 and counts 1, 1, 2,
    // the lengths are 1, 2, 3, 3. A count of 0 is allowed, so the limit of 32 is also what ends a
    // run of zeros.
    if (reader.Bit() != 0) {
        int current = 0;
        int length = static_cast<int>(reader.Read(5)) + 1;
        while (current < entries) {
            const int count = static_cast<int>(
                reader.Read(VorbisIlog(static_cast<std::uint32_t>(entries - current))));
            if (reader.overrun || length > 32 || count > entries - current) return false;
            std::fill(lengths.begin() + current, lengths.begin() + current + count,
                      static_cast<std::uint8_t>(length));
            current += count;
            ++length;
        }
    } else {
        const bool sparse = reader.Bit() != 0;
        for (int i = 0; i < entries; ++i) {
            // An entry left out of a sparse book keeps length 0 and gets no codeword below.
            if (sparse && reader.Bit() == 0) continue;
            lengths[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(reader.Read(5) + 1);
            if (reader.overrun) return false;
        }
    }

    // Codewords in entry order, each the lowest free one of its length:
    // marker[l] is the next free codeword of length l.
    std::uint64_t marker[33] = {};
    // Node 0 is the root and is never anyone's child, so 0 in a slot can mean that nothing is
    // there yet.
    book.tree.assign(2, 0);
    // Lengths 1, 2, 3, 3 get the codewords 0, 10, 110 and 111. After the last one marker[3] is 8,
    // which needs four bits, so a fifth entry of length 3 would be refused as over-full.
    for (int entry = 0; entry < entries; ++entry) {
        const int length = lengths[static_cast<std::size_t>(entry)];
        if (length == 0) continue;
        const std::uint64_t word = marker[length];
        if ((word >> length) != 0) return false;  // over-full set of lengths
        // Moves the markers of this length and the shorter ones past the word just used. An odd
        // marker was the second child of its parent, so the next free word lies under the next
        // shorter marker and the walk stops there.
        for (int j = length; j > 0; --j) {
            if ((marker[j] & 1) != 0) {
                marker[j] = j == 1 ? marker[1] + 1 : marker[j - 1] << 1;
                break;
            }
            ++marker[j];
        }
        std::uint64_t taken = word;
        // Longer markers that pointed below the word just used must move to a free branch, or a
        // later codeword would have this one as its prefix. The first marker that lies elsewhere
        // ends the loop.
        for (int j = length + 1; j < 33; ++j) {
            if ((marker[j] >> 1) != taken) break;
            taken = marker[j];
            marker[j] = marker[j - 1] << 1;
        }
        int node = 0;
        for (int b = length - 1; b >= 0; --b) {
            const int bit = static_cast<int>((word >> b) & 1);
            const std::size_t slot = 2 * static_cast<std::size_t>(node) + bit;
            if (b == 0) {
                if (book.tree[slot] != 0) return false;
                // The complement is negative even for entry 0, which keeps leaves apart from child
                // nodes, which are positive, and from empty slots. VorbisCodebook::Decode relies
                // on this.
                book.tree[slot] = ~entry;
            } else {
                int next = book.tree[slot];
                if (next < 0) return false;
                if (next == 0) {
                    if (!Charge(2 * sizeof(int))) return false;
                    next = static_cast<int>(book.tree.size() / 2);
                    book.tree[slot] = next;
                    book.tree.push_back(0);
                    book.tree.push_back(0);
                }
                node = next;
            }
        }
    }

    const int lookup = static_cast<int>(reader.Read(4));
    if (lookup > 2) return false;
    // Without a lookup table `values` stays empty. Such a book can still decode entry numbers, but
    // ReadSetup refuses it as a residue partition book.
    if (lookup == 0) return !reader.overrun;
    if (book.dimensions < 1) return false;
    const std::uint64_t tableSize =
        static_cast<std::uint64_t>(book.dimensions) * static_cast<std::uint64_t>(entries);
    if (tableSize > kMaxLookupValues) return false;
    const float minimum = Float32Unpack(reader.Read(32));
    const float delta = Float32Unpack(reader.Read(32));
    const int valueBits = static_cast<int>(reader.Read(4)) + 1;
    const bool sequence = reader.Bit() != 0;
    std::uint64_t count = 0;
    // Type 1 stores a short list of values that all dimensions share, type 2 one value for each
    // dimension of each entry. With 81 entries of 4 dimensions that is 3 values against 324.
    if (lookup == 1) {
        const long long r = Lookup1Values(entries, book.dimensions);
        if (r < 0) return false;
        count = static_cast<std::uint64_t>(r);
    } else {
        count = tableSize;
    }
    if (!Charge(count * sizeof(std::uint32_t) + tableSize * sizeof(float))) return false;
    std::vector<std::uint32_t> multiplicands(count);
    for (auto& m : multiplicands) m = reader.Read(valueBits);
    if (reader.overrun) return false;
    book.values.assign(tableSize, 0.0f);
    const int dims = book.dimensions;
    for (int e = 0; e < entries; ++e) {
        float last = 0.0f;
        float* out = book.values.data() + static_cast<std::size_t>(e) * dims;
        if (lookup == 1) {
            std::uint64_t divisor = 1;
            for (int i = 0; i < dims; ++i) {
                // The entry number is read as digits in base `count`, lowest first, and each digit
                // picks the value for one dimension. With count 3 and 2 dimensions, entry 5 uses
                // values 2 and 1. count to the power dims does not exceed entries, so divisor
                // cannot overflow; count is 0 only when there are no entries and this loop does
                // not run.
                const std::uint64_t offset = (static_cast<std::uint64_t>(e) / divisor) % count;
                const float v = static_cast<float>(multiplicands[offset]) * delta + minimum + last;
                out[i] = v;
                // In a sequence book each element builds on the one before. With delta 1, minimum
                // 0 and multiplicands 1, 1 the vector is 1, 2.
                if (sequence) last = v;
                divisor *= count;
            }
        } else {
            std::size_t offset = static_cast<std::size_t>(e) * dims;
            for (int i = 0; i < dims; ++i, ++offset) {
                const float v = static_cast<float>(multiplicands[offset]) * delta + minimum + last;
                out[i] = v;
                if (sequence) last = v;
            }
        }
    }
    return true;
}

bool VorbisDecoder::Stream::ReadFloor(BitReader& reader, VorbisFloor& floor) {
    const int books = static_cast<int>(codebooks.size());
    const int partitions = static_cast<int>(reader.Read(5));
    floor.partitionClasses.assign(static_cast<std::size_t>(partitions), 0);
    int maximumClass = -1;
    for (int& c : floor.partitionClasses) {
        c = static_cast<int>(reader.Read(4));
        maximumClass = std::max(maximumClass, c);
    }
    // Only classes up to the highest one used are present in the packet. With no partitions the
    // maximum stays -1 and nothing is read.
    for (int c = 0; c <= maximumClass; ++c) {
        floor.classDimensions[c] = static_cast<int>(reader.Read(3)) + 1;
        floor.classSubclasses[c] = static_cast<int>(reader.Read(2));
        floor.classMasterbooks[c] = -1;
        if (floor.classSubclasses[c] != 0) {
            floor.classMasterbooks[c] = static_cast<int>(reader.Read(8));
            if (floor.classMasterbooks[c] >= books) return false;
        }
        floor.subclassBooks[c].fill(-1);
        for (int j = 0; j < (1 << floor.classSubclasses[c]); ++j) {
            // The stored number is one too high, so that 0 becomes -1, meaning no book for this
            // subclass.
            const int book = static_cast<int>(reader.Read(8)) - 1;
            if (book >= books) return false;
            floor.subclassBooks[c][j] = book;
        }
    }
    floor.multiplier = static_cast<int>(reader.Read(2)) + 1;
    const int rangeBits = static_cast<int>(reader.Read(4));
    // The two end points are implied, not read. Later positions have rangeBits bits, so they lie
    // below the second point, and a repeat of 0 is refused as a duplicate.
    floor.xList = {0, 1 << rangeBits};
    for (const int c : floor.partitionClasses) {
        for (int j = 0; j < floor.classDimensions[c]; ++j) {
            if (floor.xList.size() >= 65) return false;
            floor.xList.push_back(static_cast<int>(reader.Read(rangeBits)));
        }
    }
    if (reader.overrun) return false;
    const int count = static_cast<int>(floor.xList.size());
    floor.sorted.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) floor.sorted[i] = i;
    // Orders indices and leaves xList in packet order, which the neighbour search below depends
    // on. Equal positions end up side by side, so comparing adjacent pairs finds every duplicate.
    std::stable_sort(floor.sorted.begin(), floor.sorted.end(),
                     [&](int a, int b) { return floor.xList[a] < floor.xList[b]; });
    for (int i = 1; i < count; ++i)
        if (floor.xList[floor.sorted[i]] == floor.xList[floor.sorted[i - 1]]) return false;
    floor.lowNeighbour.assign(static_cast<std::size_t>(count), 0);
    floor.highNeighbour.assign(static_cast<std::size_t>(count), 0);
    // Finds, among the points that come earlier in the packet, the nearest on either side. For
    // positions 0, 128, 64, 32 the last point gets neighbours 0 and 2, at 0 and 64. The end points
    // and the duplicate check ensure that both exist.
    for (int i = 2; i < count; ++i) {
        int low = -1, high = -1;
        for (int j = 0; j < i; ++j) {
            const int x = floor.xList[j];
            if (x < floor.xList[i] && (low < 0 || x > floor.xList[low])) low = j;
            if (x > floor.xList[i] && (high < 0 || x < floor.xList[high])) high = j;
        }
        floor.lowNeighbour[i] = low;
        floor.highNeighbour[i] = high;
    }
    return true;
}

// Codebooks, floors, residues, mappings and modes are read in this order, and each refers only to
// sections before it, so every index can be checked as soon as it is read.
bool VorbisDecoder::Stream::ReadSetup() {
    if (packet.size() <= 7 || packet[0] != 5 || std::memcmp(packet.data() + 1, "vorbis", 6) != 0)
        return false;
    BitReader reader(packet.data() + 7, packet.size() - 7);

    const int bookCount = static_cast<int>(reader.Read(8)) + 1;
    codebooks.resize(static_cast<std::size_t>(bookCount));
    for (auto& book : codebooks)
        if (!ReadCodebook(reader, book)) return false;
    const int books = bookCount;

    const int times = static_cast<int>(reader.Read(6)) + 1;
    for (int i = 0; i < times; ++i)
        if (reader.Read(16) != 0) return false;

    const int floorCount = static_cast<int>(reader.Read(6)) + 1;
    floors.resize(static_cast<std::size_t>(floorCount));
    for (auto& floor : floors) {
        // The audio decoder handles floor type 1 only, so any other type refuses the stream here.
        if (reader.Read(16) != 1) return false;
        if (!ReadFloor(reader, floor)) return false;
    }

    const int residueCount = static_cast<int>(reader.Read(6)) + 1;
    residues.resize(static_cast<std::size_t>(residueCount));
    for (auto& residue : residues) {
        residue.type = static_cast<int>(reader.Read(16));
        if (residue.type > 2) return false;
        residue.begin = reader.Read(24);
        residue.end = reader.Read(24);
        residue.partitionSize = static_cast<int>(reader.Read(24)) + 1;
        residue.classifications = static_cast<int>(reader.Read(6)) + 1;
        residue.classbook = static_cast<int>(reader.Read(8));
        if (residue.classbook >= books || codebooks[residue.classbook].dimensions < 1) return false;
        // One bit per pass: three low bits, then five more if a flag is set. Low bits 5 with high
        // bits 1 give 13, so passes 0, 2 and 3 have a book. All cascades come before the first
        // book number, which is why they are gathered first.
        std::vector<int> cascade(static_cast<std::size_t>(residue.classifications));
        for (int& c : cascade) {
            int bits = static_cast<int>(reader.Read(3));
            if (reader.Bit() != 0) bits |= static_cast<int>(reader.Read(5)) << 3;
            c = bits;
        }
        residue.books.assign(cascade.size(), {-1, -1, -1, -1, -1, -1, -1, -1});
        for (std::size_t c = 0; c < cascade.size(); ++c) {
            for (int pass = 0; pass < 8; ++pass) {
                if ((cascade[c] & (1 << pass)) == 0) continue;
                const int book = static_cast<int>(reader.Read(8));
                if (book >= books) return false;
                // A partition book must carry a vector table whose vectors
                // tile the partition exactly, or decoding would index an
                // empty table or write past the partition.
                const VorbisCodebook& b = codebooks[book];
                if (b.values.empty() || b.dimensions < 1 ||
                    residue.partitionSize % b.dimensions != 0)
                    return false;
                residue.books[c][pass] = book;
            }
        }
        if (reader.overrun) return false;
    }

    const int mappingCount = static_cast<int>(reader.Read(6)) + 1;
    mappings.resize(static_cast<std::size_t>(mappingCount));
    for (auto& mapping : mappings) {
        if (reader.Read(16) != 0) return false;
        mapping.submaps = reader.Bit() != 0 ? static_cast<int>(reader.Read(4)) + 1 : 1;
        if (reader.Bit() != 0) {
            const int steps = static_cast<int>(reader.Read(8)) + 1;
            // Just enough bits for the highest channel number: 6 channels need 3. One channel
            // needs 0 bits, so both reads yield 0 and the test below refuses coupling.
            const int bits = VorbisIlog(static_cast<std::uint32_t>(channels - 1));
            for (int s = 0; s < steps; ++s) {
                const int magnitude = static_cast<int>(reader.Read(bits));
                const int angle = static_cast<int>(reader.Read(bits));
                if (channels == 1 || magnitude == angle || magnitude >= channels ||
                    angle >= channels)
                    return false;
                mapping.magnitudes.push_back(magnitude);
                mapping.angles.push_back(angle);
            }
        }
        if (reader.Read(2) != 0) return false;
        // With a single submap no numbers are stored, and every channel keeps submap 0.
        mapping.mux.assign(static_cast<std::size_t>(channels), 0);
        if (mapping.submaps > 1) {
            for (int& m : mapping.mux) {
                m = static_cast<int>(reader.Read(4));
                if (m >= mapping.submaps) return false;
            }
        }
        for (int s = 0; s < mapping.submaps; ++s) {
            reader.Read(8);
            const int floor = static_cast<int>(reader.Read(8));
            const int residue = static_cast<int>(reader.Read(8));
            if (floor >= floorCount || residue >= residueCount) return false;
            mapping.submapFloors.push_back(floor);
            mapping.submapResidues.push_back(residue);
        }
        if (reader.overrun) return false;
    }

    const int modeCount = static_cast<int>(reader.Read(6)) + 1;
    modes.resize(static_cast<std::size_t>(modeCount));
    for (auto& mode : modes) {
        mode.blockFlag = reader.Bit() != 0;
        if (reader.Read(16) != 0 || reader.Read(16) != 0) return false;
        mode.mapping = static_cast<int>(reader.Read(8));
        if (mode.mapping >= mappingCount) return false;
    }
    // The closing framing bit must be set. A read past the end yields 0, so a setup cut short
    // fails here as well.
    return reader.Bit() == 1 && !reader.overrun;
}

// Takes the length from the last complete page of this stream, searching backwards. Finding none
// is not an error: totalFrames stays 0 and Open still succeeds.
void VorbisDecoder::Stream::FindLength() {
    totalFrames = 0;
    const std::size_t size = data.size();
    if (size < 27) return;
    const std::size_t windowStart = size > kLengthWindow ? size - kLengthWindow : 0;
    // The first position tried is size - 27, the last where a page header fits. The test uses the
    // value before the decrement, so the loop includes windowStart and ends correctly even when
    // that is 0.
    for (std::size_t at = size - 27 + 1; at-- > windowStart;) {
        if (data[at] != 'O') continue;
        std::size_t end = 0;
        if (!PageFits(data, at, end)) continue;
        if (Le32(data.data() + at + 14) != serial) continue;
        const std::int64_t granule = Le64(data.data() + at + 6);
        // A granule of -1 marks a page on which no packet ends, so it says nothing about the
        // length and the search goes on to an earlier page.
        if (granule < 0) continue;
        totalFrames = static_cast<std::uint64_t>(granule);
        return;
    }
}

}  // namespace quorin::core
