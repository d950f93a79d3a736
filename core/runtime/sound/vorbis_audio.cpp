// Audio packets of an opened Vorbis stream: floors, residues, coupling, the
// inverse transform, overlap, and frames handed out trimmed to the stream's
// length.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/foundation/libm.h"
#include "core/runtime/sound/vorbis_stream.h"

namespace quorin::core {

namespace {

// Turns Vorbis audio packets into samples. ReadFrames fetches packets and passes them to
// DecodeAudio, which decodes a floor curve per channel, adds up the residues, undoes the coupling,
// multiplies by the floor and runs VorbisTransform::Inverse. Neighbouring blocks overlap, so the
// right part of a block is saved and mixed into the next one. The frames that are finished lie
// between readyBegin and readyEnd in the blocks, and ReadFrames empties that range before it
// decodes again, because the next packet overwrites it.
constexpr double kPi = 3.14159265358979323846;

// Amplitudes of the 256 floor steps: 7 / 256 of a decade apart, step 255 at 1.
struct InverseDbTable {
    float values[256];
    // Step 0 comes out as 10^(-1785/256), about 1.065e-7, so even the lowest step is not quite
    // zero.
    InverseDbTable() {
        for (int i = 0; i < 256; ++i)
            values[i] = static_cast<float>(quorin_libm_pow(10.0, (i - 255) * 7.0 / 256.0));
    }
};

// The static is built on the first call, and the language makes that first use safe across
// threads.
const float* InverseDb() {
    static const InverseDbTable table;
    return table.values;
}

// Floor values are 64-bit: a hostile floor can push them far beyond the
// 0..255 of a real stream, and the steps kept are cut to just outside it.
using FloorValue = std::int64_t;

// Cutting to -1 and 256 rather than 0 and 255 still marks a value as out of range; DecodeFloor
// clamps once more before the table lookup.
int StepOf(FloorValue y) { return static_cast<int>(std::clamp<FloorValue>(y, -1, 256)); }

// The height at x of the line between two points, in whole numbers. Dividing the absolute
// difference rounds towards y0 for rising and falling lines alike: from (0, 10) to (8, 5), x = 3
// gives 15 / 8 = 1 and so 9.
FloorValue RenderPoint(FloorValue x0, FloorValue y0, FloorValue x1, FloorValue y1, FloorValue x) {
    const FloorValue dy = y1 - y0;
    const FloorValue adx = x1 - x0;
    const FloorValue ady = dy < 0 ? -dy : dy;
    const FloorValue err = ady * (x - x0);
    const FloorValue off = adx != 0 ? err / adx : 0;
    return dy < 0 ? y0 - off : y0 + off;
}

// Draws the floor line into `curve` (n values); positions beyond n are cut.
void RenderLine(int x0, FloorValue y0, int x1, FloorValue y1, int* curve, int n) {
    const FloorValue dy = y1 - y0;
    const FloorValue adx = x1 - x0;
    if (adx <= 0) return;
    FloorValue ady = dy < 0 ? -dy : dy;
    // Each step adds base, or sy once the collected remainder reaches adx. From (0, 0) to (4, 6),
    // base is 1, sy is 2 and the remainder 2, so the values are 0, 1, 3, 4.
    const FloorValue base = dy / adx;
    const FloorValue sy = dy < 0 ? base - 1 : base + 1;
    ady -= (base < 0 ? -base : base) * adx;
    FloorValue y = y0;
    FloorValue err = 0;
    if (x0 < n && x0 >= 0) curve[x0] = StepOf(y);
    // x1 itself is left out, because the next segment starts by drawing it.
    const int last = std::min(x1, n);
    for (int x = x0 + 1; x < last; ++x) {
        err += ady;
        if (err >= adx) {
            err -= adx;
            y += sy;
        } else {
            y += base;
        }
        curve[x] = StepOf(y);
    }
}

void Store(float* out, float value) { *out = value; }

void Store(short* out, float value) {
    // Full scale 1.0 becomes 32768, one more than a short holds, hence the limits. They come
    // before lrintf so that the rounded value fits, and a NaN fails both comparisons and reaches
    // its own test.
    const float x = value * 32768.0f;
    if (x >= 32767.0f) {
        *out = 32767;
    } else if (x <= -32768.0f) {
        *out = -32768;
    } else if (std::isnan(x)) {
        *out = 0;
    } else {
        *out = static_cast<short>(std::lrintf(x));
    }
}

}  // namespace

// Prepares the tables for one block size. n must be a power of two, since the transform halves a
// quarter-length FFT down to pairs.
void VorbisTransform::Build(int n) {
    size = n;
    const int half = n / 2, quarter = n / 4, eighth = n / 8;
    // Just the rising half is kept; the falling half is the same table read backwards.
    window.resize(static_cast<std::size_t>(half));
    for (int j = 0; j < half; ++j) {
        const double s = quorin_libm_sin(((j + 0.5) / half) * 0.5 * kPi);
        float f = static_cast<float>(s);
        f = f * f;
        // The sine of a squared sine makes mirrored entries power-complementary: the squares of
        // window[j] and window[half - 1 - j] add up to 1, as overlapping blocks require.
        window[j] = static_cast<float>(quorin_libm_sin(static_cast<double>(f) * kPi / 2));
    }
    preCos.resize(static_cast<std::size_t>(quarter));
    preSin.resize(static_cast<std::size_t>(quarter));
    postCos.resize(static_cast<std::size_t>(quarter));
    postSin.resize(static_cast<std::size_t>(quarter));
    for (int j = 0; j < quarter; ++j) {
        const double a = -2.0 * kPi * j / n;
        const double b = -2.0 * kPi * (j + 0.25) / n;
        preCos[j] = static_cast<float>(quorin_libm_cos(a));
        preSin[j] = static_cast<float>(quorin_libm_sin(a));
        postCos[j] = static_cast<float>(quorin_libm_cos(b));
        postSin[j] = static_cast<float>(quorin_libm_sin(b));
    }
    twiddleCos.resize(static_cast<std::size_t>(std::max(eighth, 1)));
    twiddleSin.resize(static_cast<std::size_t>(std::max(eighth, 1)));
    for (int j = 0; j < eighth; ++j) {
        const double a = -2.0 * kPi * j / quarter;
        twiddleCos[j] = static_cast<float>(quorin_libm_cos(a));
        twiddleSin[j] = static_cast<float>(quorin_libm_sin(a));
    }
    // For n = 64 the FFT has 16 points and bits is 4, so index 1 (0001) maps to 8 (1000) and 3 to
    // 12.
    int bits = 0;
    while ((1 << bits) < quarter) ++bits;
    bitReverse.resize(static_cast<std::size_t>(quarter));
    for (int j = 0; j < quarter; ++j) {
        int r = 0;
        for (int b = 0; b < bits; ++b)
            if ((j >> b) & 1) r |= 1 << (bits - 1 - b);
        bitReverse[j] = r;
    }
    // Scratch space for Inverse, kept here to avoid allocating per block. One transform can
    // therefore not run two calls at the same time.
    workRe.assign(static_cast<std::size_t>(quarter), 0.0f);
    workIm.assign(static_cast<std::size_t>(quarter), 0.0f);
}

// Takes n/2 spectrum values and writes n samples, by way of a complex FFT of n/4 points between
// two rotations. No window is applied here; DecodeAudio does that while overlapping.
void VorbisTransform::Inverse(const float* x, float* y) {
    const int n = size, half = n / 2, quarter = n / 4;
    float* re = workRe.data();
    float* im = workIm.data();
    for (int j = 0; j < quarter; ++j) {
        // Pairs odd positions from the top with even ones from the bottom: for n = 64, j = 0 takes
        // x[31] and x[0], and j = 15 takes x[1] and x[30]. Storing in bit-reversed order lets the
        // FFT below work in place.
        const float a = x[half - 1 - 2 * j];
        const float b = -x[2 * j];
        const float c = preCos[j], s = preSin[j];
        const int r = bitReverse[j];
        re[r] = a * c - b * s;
        im[r] = a * s + b * c;
    }
    for (int span = 2; span <= quarter; span <<= 1) {
        // One table serves all the spans by skipping entries: with 16 points, span 4 uses entries
        // 0 and 4, while span 16 uses 0 to 7.
        const int step = quarter / span;
        const int halfSpan = span / 2;
        for (int start = 0; start < quarter; start += span) {
            for (int k = 0; k < halfSpan; ++k) {
                const float c = twiddleCos[k * step], s = twiddleSin[k * step];
                const int i0 = start + k, i1 = i0 + halfSpan;
                const float br = re[i1] * c - im[i1] * s;
                const float bi = re[i1] * s + im[i1] * c;
                const float ar = re[i0], ai = im[i0];
                re[i0] = ar + br;
                im[i0] = ai + bi;
                re[i1] = ar - br;
                im[i1] = ai - bi;
            }
        }
    }
    for (int k = 0; k < quarter; ++k) {
        const float c = postCos[k], s = postSin[k];
        const float yr = re[k] * c - im[k] * s;
        const float yi = re[k] * s + im[k] * c;
        // Fills the middle half from both ends. For n = 64, k = 0 writes y[16] and y[47], and k =
        // 15 writes y[46] and y[17].
        y[quarter + 2 * k] = yr;
        y[3 * quarter - 1 - 2 * k] = yi;
    }
    // The outer quarters follow from the middle by symmetry, so they come last. The first is the
    // second mirrored and negated (y[0] = -y[31] for n = 64), the last is the third mirrored
    // (y[48] = y[47]).
    for (int l = 0; l < quarter; ++l) y[l] = -y[half - 1 - l];
    for (int i = 3 * quarter; i < n; ++i) y[i] = y[3 * half - 1 - i];
}

// Returns false when the channel has no floor in this packet, by its first bit or because the data
// ran out. The curve then keeps its old contents, and the caller must not use it.
bool VorbisDecoder::Stream::DecodeFloor(const VorbisFloor& floor, BitReader& reader, int channel,
                                        float* curve) {
    (void)channel;
    if (reader.Bit() == 0 || reader.overrun) return false;
    static const int kRanges[4] = {256, 128, 86, 64};
    // The multiplier, 1 to 4, trades resolution for bits. The highest values scaled back are 255,
    // 127 * 2 = 254, 85 * 3 = 255 and 63 * 4 = 252, so they fit the 256 steps.
    const int range = kRanges[floor.multiplier - 1];
    const int yBits = VorbisIlog(static_cast<std::uint32_t>(range - 1));
    int* y = floorY.data();
    y[0] = static_cast<int>(reader.Read(yBits));
    y[1] = static_cast<int>(reader.Read(yBits));
    int offset = 2;
    for (const int cls : floor.partitionClasses) {
        const int dims = floor.classDimensions[cls];
        const int bits = floor.classSubclasses[cls];
        const int mask = (1 << bits) - 1;
        int value = 0;
        if (bits > 0) {
            // One code word carries the subclass of each value in the partition, lowest bits
            // first. With 2 bits and 3 values, 27 splits into 3, 2 and 1.
            value = codebooks[floor.classMasterbooks[cls]].Decode(reader);
            if (value < 0) return false;
        }
        for (int j = 0; j < dims; ++j) {
            const int book = floor.subclassBooks[cls][value & mask];
            value >>= bits;
            // A negative book number means that the value takes no bits from the packet and is 0.
            if (book >= 0) {
                const int entry = codebooks[book].Decode(reader);
                if (entry < 0) return false;
                y[offset + j] = entry;
            } else {
                y[offset + j] = 0;
            }
        }
        offset += dims;
    }
    if (reader.overrun) return false;

    const int count = static_cast<int>(floor.xList.size());
    FloorValue* finalY = floorFinal.data();
    std::uint8_t* step2 = floorStep.data();
    // The first two points are stored outright and count as drawn from the start.
    step2[0] = step2[1] = 1;
    finalY[0] = y[0];
    finalY[1] = y[1];
    // Further points are coded as a distance from the line between their two neighbours, whose
    // final heights must already be known when point i is reached.
    for (int i = 2; i < count; ++i) {
        const int low = floor.lowNeighbour[i], high = floor.highNeighbour[i];
        const FloorValue predicted = RenderPoint(floor.xList[low], finalY[low], floor.xList[high],
                                                 finalY[high], floor.xList[i]);
        const FloorValue value = y[i];
        const FloorValue highRoom = range - predicted;
        const FloorValue lowRoom = predicted;
        // Within room, odd values go down and even ones up; beyond it, they run on towards the
        // roomier side. With range 256 and a prediction of 100, room is 200: 7 gives 96, 8 gives
        // 104, 199 gives 0 and 200 gives 200.
        const FloorValue room = (highRoom < lowRoom ? highRoom : lowRoom) * 2;
        if (value != 0) {
            // A point that leaves the predicted line bends it at both neighbours too, so they must
            // be drawn even if their own value was 0.
            step2[low] = step2[high] = 1;
            step2[i] = 1;
            if (value >= room) {
                finalY[i] = highRoom > lowRoom ? value - lowRoom + predicted
                                               : predicted - value + highRoom - 1;
            } else if ((value & 1) != 0) {
                finalY[i] = predicted - (value + 1) / 2;
            } else {
                finalY[i] = predicted + value / 2;
            }
        } else {
            step2[i] = 0;
            finalY[i] = predicted;
        }
    }

    // The line is drawn in integer steps, then turned into amplitudes.
    const int half = currentHalf;
    int* steps = floorSteps.data();
    for (int i = 0; i < half; ++i) steps[i] = 0;
    int hx = 0, lx = 0;
    FloorValue hy = 0;
    FloorValue ly = finalY[floor.sorted[0]] * floor.multiplier;
    for (int i = 1; i < count; ++i) {
        const int idx = floor.sorted[i];
        // An unmarked point lies on its predicted line and is left out. Drawing through it could
        // round differently from one longer segment.
        if (step2[idx] == 0) continue;
        hy = finalY[idx] * floor.multiplier;
        hx = floor.xList[idx];
        RenderLine(lx, ly, hx, hy, steps, half);
        lx = hx;
        ly = hy;
    }
    // Beyond the last drawn point the curve stays level up to the end of the spectrum.
    if (hx < half) RenderLine(hx, hy, half, hy, steps, half);
    const float* table = InverseDb();
    for (int i = 0; i < half; ++i) {
        const int v = std::clamp(steps[i], 0, 255);
        curve[i] = table[v];
    }
    return true;
}

// Adds the residue onto the vectors, so callers clear them first. When the packet ends early it
// just returns, and what was added up to then stands.
void VorbisDecoder::Stream::DecodePartitions(const VorbisResidue& residue, BitReader& reader,
                                             float* const* vectors, const bool* doNotDecode,
                                             int vectorCount, int vectorLength, int type) {
    const std::uint32_t length = static_cast<std::uint32_t>(vectorLength);
    const std::uint32_t begin = std::min(residue.begin, length);
    const std::uint32_t end = std::min(residue.end, length);
    if (end <= begin) return;
    const int size = residue.partitionSize;
    // A remainder shorter than a partition is not coded: 100 values in partitions of 32 give 3,
    // and the last 4 stay as they are.
    const int partitions = static_cast<int>((end - begin) / static_cast<std::uint32_t>(size));
    if (partitions == 0) return;
    const VorbisCodebook& classbook = codebooks[residue.classbook];
    const int perWord = classbook.dimensions;
    // The extra room is for the last class word, which may reach past the end: 10 partitions at 4
    // per word start words at 0, 4 and 8, and the last fills slots 8 to 11.
    const int stride = partitions + perWord;
    const std::size_t need = static_cast<std::size_t>(stride) * vectorCount;
    if (classes.size() < need) classes.resize(need);

    // Up to eight passes refine the same values. Class words come in the first pass, mixed in with
    // its data, and later passes reuse the stored classes.
    for (int pass = 0; pass < 8; ++pass) {
        int partition = 0;
        while (partition < partitions) {
            if (pass == 0) {
                for (int j = 0; j < vectorCount; ++j) {
                    if (doNotDecode[j]) continue;
                    int word = classbook.Decode(reader);
                    if (word < 0) return;
                    int* slots = classes.data() + static_cast<std::size_t>(j) * stride;
                    // The word is a number in base classifications with the first partition as its
                    // highest digit, hence the backward loop: with base 10 and two per word, 37
                    // gives classes 3 and 7.
                    for (int i = perWord - 1; i >= 0; --i) {
                        slots[i + partition] = word % residue.classifications;
                        word /= residue.classifications;
                    }
                }
            }
            for (int i = 0; i < perWord && partition < partitions; ++i, ++partition) {
                for (int j = 0; j < vectorCount; ++j) {
                    if (doNotDecode[j]) continue;
                    const int cls = classes[static_cast<std::size_t>(j) * stride + partition];
                    const int bookIndex = residue.books[cls][pass];
                    // This class has nothing to add in this pass.
                    if (bookIndex < 0) continue;
                    const VorbisCodebook& book = codebooks[bookIndex];
                    const int dims = book.dimensions;
                    float* v = vectors[j] + begin + static_cast<std::size_t>(partition) * size;
                    if (type == 0) {
                        // Type 0 spreads an entry over the partition: with size 32 and 4
                        // dimensions, the first entry lands on 0, 8, 16 and 24.
                        const int step = size / dims;
                        for (int k = 0; k < step; ++k) {
                            const int entry = book.Decode(reader);
                            if (entry < 0) return;
                            const float* values =
                                book.values.data() + static_cast<std::size_t>(entry) * dims;
                            for (int d = 0; d < dims; ++d) v[k + d * step] += values[d];
                        }
                    } else {
                        // Other types lay entries end to end. The inner loop moves k without
                        // testing it, so dims must divide size.
                        for (int k = 0; k < size;) {
                            const int entry = book.Decode(reader);
                            if (entry < 0) return;
                            const float* values =
                                book.values.data() + static_cast<std::size_t>(entry) * dims;
                            for (int d = 0; d < dims; ++d) v[k++] += values[d];
                        }
                    }
                }
            }
        }
    }
}

// False means the packet was not usable as audio; the overlap and the ready range are then as
// before. Once the mode is known, a packet cut short still yields a block from what could be read.
bool VorbisDecoder::Stream::DecodeAudio() {
    if (packet.empty()) return false;
    BitReader reader(packet.data(), packet.size());
    if (reader.Bit() != 0) return false;
    const int modeNumber =
        static_cast<int>(reader.Read(VorbisIlog(static_cast<std::uint32_t>(modes.size() - 1))));
    if (reader.overrun || modeNumber >= static_cast<int>(modes.size())) return false;
    const VorbisMode& mode = modes[static_cast<std::size_t>(modeNumber)];
    const int n = blockSizes[mode.blockFlag ? 1 : 0];
    const int shortSize = blockSizes[0];
    // A short block uses its whole halves. A long one reads two flags and narrows its slope beside
    // a short neighbour: with sizes 2048 and 256, leftStart becomes 448 and the right slope runs
    // from 1472 to 1600, 128 samples in both cases.
    int leftStart = 0, rightStart = n / 2, rightEnd = n;
    if (mode.blockFlag) {
        const int previous = reader.Bit();
        const int next = reader.Bit();
        if (reader.overrun) return false;
        if (previous == 0) leftStart = n / 4 - shortSize / 4;
        if (next == 0) {
            rightStart = 3 * n / 4 - shortSize / 4;
            rightEnd = 3 * n / 4 + shortSize / 4;
        }
    }
    const VorbisMapping& mapping = mappings[static_cast<std::size_t>(mode.mapping)];
    const int half = n / 2;
    // DecodeFloor reads this for the length of its curve, so it is set before the first call.
    currentHalf = half;

    for (int c = 0; c < channels; ++c) {
        const int submap = mapping.mux[static_cast<std::size_t>(c)];
        const VorbisFloor& floor = floors[static_cast<std::size_t>(mapping.submapFloors[submap])];
        floorUnused[c] = DecodeFloor(floor, reader, c, floorCurve[c].data()) ? 0 : 1;
        // Kept apart from floorUnused because coupling may switch the residue back on for a
        // channel that still has no floor.
        noResidue[c] = floorUnused[c];
    }
    // Coupled channels are rebuilt from one another, so if either is heard, both residues are
    // decoded.
    for (std::size_t s = 0; s < mapping.magnitudes.size(); ++s) {
        const int m = mapping.magnitudes[s], a = mapping.angles[s];
        if (noResidue[m] == 0 || noResidue[a] == 0) noResidue[m] = noResidue[a] = 0;
    }

    for (int c = 0; c < channels; ++c)
        std::fill(spectrum[c].begin(), spectrum[c].begin() + half, 0.0f);
    float* vectors[256];
    bool doNotDecode[256];
    for (int submap = 0; submap < mapping.submaps; ++submap) {
        int count = 0;
        bool anyAudible = false;
        for (int c = 0; c < channels; ++c) {
            if (mapping.mux[static_cast<std::size_t>(c)] != submap) continue;
            vectors[count] = spectrum[c].data();
            doNotDecode[count] = noResidue[c] != 0;
            anyAudible = anyAudible || noResidue[c] == 0;
            ++count;
        }
        const VorbisResidue& residue =
            residues[static_cast<std::size_t>(mapping.submapResidues[submap])];
        // Type 2 codes the channels of a submap as one interleaved vector, decoded like type 1 and
        // then dealt out: with 3 channels, value 5 of channel 1 sits at 16. If none is heard, no
        // bits are read for it.
        if (residue.type == 2) {
            if (!anyAudible) continue;
            const std::size_t total = static_cast<std::size_t>(count) * half;
            std::fill(interleaved.begin(), interleaved.begin() + static_cast<std::ptrdiff_t>(total),
                      0.0f);
            float* one[1] = {interleaved.data()};
            const bool decodeAll[1] = {false};
            DecodePartitions(residue, reader, one, decodeAll, 1, count * half, 1);
            for (int c = 0; c < count; ++c)
                for (int i = 0; i < half; ++i)
                    vectors[c][i] = interleaved[static_cast<std::size_t>(i) * count + c];
        } else {
            DecodePartitions(residue, reader, vectors, doNotDecode, count, half, residue.type);
        }
    }

    // Undoes the coupling steps last to first, as a channel may take part in several. Magnitude 5
    // with angle 2 gives 5 and 3; with angle -2 it gives 3 and 5.
    for (std::size_t s = mapping.magnitudes.size(); s-- > 0;) {
        float* mag = spectrum[mapping.magnitudes[s]].data();
        float* ang = spectrum[mapping.angles[s]].data();
        for (int i = 0; i < half; ++i) {
            const float m = mag[i], a = ang[i];
            if (m > 0) {
                if (a > 0) {
                    ang[i] = m - a;
                } else {
                    ang[i] = m;
                    mag[i] = m + a;
                }
            } else {
                if (a > 0) {
                    ang[i] = m + a;
                } else {
                    ang[i] = m;
                    mag[i] = m - a;
                }
            }
        }
    }

    VorbisTransform& transform = transforms[mode.blockFlag ? 1 : 0];
    for (int c = 0; c < channels; ++c) {
        float* spec = spectrum[c].data();
        // The residue decoded for a channel without a floor served only its
        // partner's coupling; its curve is one left from an earlier packet.
        if (floorUnused[c] != 0) {
            std::fill(spec, spec + half, 0.0f);
        } else {
            const float* curve = floorCurve[c].data();
            for (int i = 0; i < half; ++i) spec[i] *= curve[i];
        }
        transform.Inverse(spec, blocks[c].data());
    }

    const int p = previousOverlap;
    if (p != 0) {
        // The window follows the length of the overlap, not the current block, since a long block
        // next to a short one uses the short slope.
        const float* w =
            p == shortSize / 2 ? transforms[0].window.data() : transforms[1].window.data();
        for (int c = 0; c < channels; ++c) {
            float* block = blocks[c].data() + leftStart;
            const float* saved = overlap[c].data();
            // The new block fades in while the saved one fades out over the same table read
            // backwards. Saved samples carry no window yet, so each side is weighted once.
            for (int j = 0; j < p; ++j) block[j] = block[j] * w[j] + saved[j] * w[p - 1 - j];
        }
    }
    for (int c = 0; c < channels; ++c)
        std::copy(blocks[c].begin() + rightStart, blocks[c].begin() + rightEnd, overlap[c].begin());
    const bool first = p == 0;
    previousOverlap = rightEnd - rightStart;
    // The first block has nothing to overlap with, so it yields no frames and just fills the saved
    // part.
    if (first) {
        readyBegin = readyEnd = 0;
        return true;
    }
    // Samples from rightStart on are unfinished until the next block is mixed in.
    readyBegin = leftStart;
    readyEnd = rightStart;
    if (totalFrames != 0) {
        // Trims the last block: with 10,000 frames in total and 9,600 delivered, a block of 1,024
        // gives 400. A total of 0 means no trimming.
        const std::uint64_t remaining = delivered < totalFrames ? totalFrames - delivered : 0;
        if (remaining < static_cast<std::uint64_t>(rightStart - leftStart))
            readyEnd = leftStart + static_cast<int>(remaining);
    }
    // Counts frames made ready, which may be ahead of those the caller has taken.
    delivered += static_cast<std::uint64_t>(readyEnd - readyBegin);
    return true;
}

template <typename Sample>
std::uint64_t VorbisDecoder::Stream::ReadFrames(Sample* out, std::uint64_t frames) {
    std::uint64_t got = 0;
    while (got < frames) {
        // Ready frames are used up before the length is tested, because delivered already includes
        // them.
        if (readyBegin >= readyEnd) {
            if (totalFrames != 0 && delivered >= totalFrames) break;
            if (!NextPacket(false)) break;
            // The result can be ignored: a rejected packet leaves the ready range empty, and the
            // loop goes on to the next one.
            DecodeAudio();
            continue;
        }
        const std::uint64_t available = static_cast<std::uint64_t>(readyEnd - readyBegin);
        const int k = static_cast<int>(std::min(frames - got, available));
        const int ch = channels;
        for (int c = 0; c < ch; ++c) {
            const float* src = blocks[c].data() + readyBegin;
            Sample* dst = out + got * ch + c;
            // Blocks are kept per channel; the stride of ch interleaves them in the output.
            for (int i = 0; i < k; ++i) Store(dst + static_cast<std::size_t>(i) * ch, src[i]);
        }
        readyBegin += k;
        got += static_cast<std::uint64_t>(k);
    }
    return got;
}

// The template body lives in this source file, so the two sample types used elsewhere are
// instantiated here for the linker to find.
template std::uint64_t VorbisDecoder::Stream::ReadFrames<short>(short*, std::uint64_t);
template std::uint64_t VorbisDecoder::Stream::ReadFrames<float>(float*, std::uint64_t);

}  // namespace quorin::core
