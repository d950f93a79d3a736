/*
 * Unpacks BC7 blocks of modes 0 to 7 and packs 4x4 RGBA pixels into mode 1, 5, 6 or 7. Decoding
 * walks the 128 bits once, with field widths taken from a table by mode. Encoding tries mode 6
 * first and then others, depending on whether the block is opaque; a mode overwrites the shared
 * candidate only when its error is lower. Within a mode, endpoints start on the main axis of the
 * pixels, are quantised, receive indices and may be refitted to those indices. Errors of all modes
 * are measured with the same weights, so they compare directly.
 */
#include "core/gpu_assets/bc7.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/gpu_assets/bc7_tables.h"

namespace quorin::core {

using namespace bc7_tables;

namespace {

// ---------------------------------------------------------------- bits

class BitReader {
public:
    explicit BitReader(const std::uint8_t* bytes) : bytes_(bytes) {}
    // Reads a field lowest bit first and moves on by its width. A width of 0 returns 0 and
    // consumes nothing, so the decoder can read a field the mode lacks without a branch.
    int Read(int count) {
        int value = 0;
        for (int i = 0; i < count; ++i, ++position_) {
            value |= ((bytes_[position_ >> 3] >> (position_ & 7)) & 1) << i;
        }
        return value;
    }

private:
    const std::uint8_t* bytes_;
    int position_ = 0;
};

class BitWriter {
public:
    // Write only sets bits and never clears them, so the 16 bytes must start at zero. Constructing
    // a writer therefore wipes the block it is given.
    explicit BitWriter(std::uint8_t* bytes) : bytes_(bytes) { std::memset(bytes_, 0, 16); }
    void Write(int value, int count) {
        for (int i = 0; i < count; ++i, ++position_) {
            if ((value >> i) & 1)
                bytes_[position_ >> 3] |= static_cast<std::uint8_t>(1 << (position_ & 7));
        }
    }

private:
    std::uint8_t* bytes_;
    int position_ = 0;
};

// An endpoint of `bits` bits (p-bit included) widened to 8 bits.
int Expand(int value, int bits) {
    // Repeats the top bits below the value so that both ends of the range are reached: with 7
    // bits, 127 becomes 254 | 1 = 255 and 64 becomes 128 | 1 = 129. One repeat fills the gap for
    // widths of 4 bits and more.
    value <<= 8 - bits;
    return value | (value >> bits);
}

}  // namespace

// ---------------------------------------------------------------- decoder

int Bc7BlockMode(const std::uint8_t* block) {
    // The mode is the number of zero bits below the lowest set bit: a first byte of 64 means mode
    // 6. A first byte of 0 names no mode and gives -1.
    for (int mode = 0; mode < 8; ++mode) {
        if ((block[0] >> mode) & 1) return mode;
    }
    return -1;
}

void Bc7DecodeBlock(const std::uint8_t* block, std::uint8_t* pixels) {
    const int mode = Bc7BlockMode(block);
    if (mode < 0) {
        // A block without a mode decodes to transparent black, so the 64 output bytes are written
        // in this case too.
        std::memset(pixels, 0, 64);
        return;
    }
    const ModeInfo& m = kModes[mode];
    BitReader in(block);
    // Skips the mode marker. From here on the order of the reads is the block layout, so moving
    // one read would shift every field after it.
    in.Read(mode + 1);
    const int partition = in.Read(m.partitionBits);
    const int rotation = in.Read(m.rotationBits);
    const int selection = in.Read(m.selectionBits);

    int ends[3][2][4] = {};
    for (int c = 0; c < 3; ++c) {
        for (int s = 0; s < m.subsets; ++s) {
            for (int e = 0; e < 2; ++e) ends[s][e][c] = in.Read(m.colourBits);
        }
    }
    for (int s = 0; s < m.subsets; ++s) {
        // A mode without alpha gets 255 here, already 8 bits wide; the p-bit and widening steps
        // below leave it alone.
        for (int e = 0; e < 2; ++e) ends[s][e][3] = m.alphaBits ? in.Read(m.alphaBits) : 255;
    }
    const bool hasPBit = m.endpointPBits || m.sharedPBits;
    if (hasPBit) {
        int pbits[3][2] = {};
        for (int s = 0; s < m.subsets; ++s) {
            if (m.endpointPBits) {
                pbits[s][0] = in.Read(1);
                pbits[s][1] = in.Read(1);
            } else {
                pbits[s][0] = pbits[s][1] = in.Read(1);
            }
        }
        // The p-bit becomes the lowest bit of each stored channel: 100 with p-bit 1 becomes 201.
        // This has to happen before Expand, whose widths count the extra bit.
        for (int s = 0; s < m.subsets; ++s) {
            for (int e = 0; e < 2; ++e) {
                for (int c = 0; c < (m.alphaBits ? 4 : 3); ++c) {
                    ends[s][e][c] = (ends[s][e][c] << 1) | pbits[s][e];
                }
            }
        }
    }
    const int colourWidth = m.colourBits + (hasPBit ? 1 : 0);
    const int alphaWidth = m.alphaBits + (hasPBit ? 1 : 0);
    for (int s = 0; s < m.subsets; ++s) {
        for (int e = 0; e < 2; ++e) {
            for (int c = 0; c < 3; ++c) ends[s][e][c] = Expand(ends[s][e][c], colourWidth);
            if (m.alphaBits) ends[s][e][3] = Expand(ends[s][e][3], alphaWidth);
        }
    }

    int primary[16], secondary[16] = {};
    for (int i = 0; i < 16; ++i) {
        // The top bit of an anchor pixel's index is implied to be 0, so that index takes one bit
        // less. Reading it at full width would misplace all later indices.
        primary[i] = in.Read(m.indexBits - (IsAnchor(m.subsets, partition, i) ? 1 : 0));
    }
    if (m.secondIndexBits) {
        for (int i = 0; i < 16; ++i) secondary[i] = in.Read(m.secondIndexBits - (i == 0 ? 1 : 0));
    }

    for (int i = 0; i < 16; ++i) {
        const int s = SubsetOf(m.subsets, partition, i);
        int colourIndex = primary[i], colourBits = m.indexBits;
        int alphaIndex = primary[i], alphaBits = m.indexBits;
        if (m.secondIndexBits) {
            alphaIndex = secondary[i];
            alphaBits = m.secondIndexBits;
            // The selection bit exchanges the two index sets. The widths have to move with the
            // indices because they choose the weight table.
            if (selection) {
                std::swap(colourIndex, alphaIndex);
                std::swap(colourBits, alphaBits);
            }
        }
        std::uint8_t* out = pixels + i * 4;
        for (int c = 0; c < 3; ++c) {
            out[c] = static_cast<std::uint8_t>(
                Interpolate(ends[s][0][c], ends[s][1][c], WeightsFor(colourBits)[colourIndex]));
        }
        out[3] = static_cast<std::uint8_t>(
            Interpolate(ends[s][0][3], ends[s][1][3], WeightsFor(alphaBits)[alphaIndex]));
        // Rotation 1, 2 or 3 swaps alpha with red, green or blue. It comes last because the
        // channels were interpolated in their swapped places.
        if (rotation) std::swap(out[3], out[rotation - 1]);
    }
}

// ---------------------------------------------------------------- encoder

namespace {

// The space in which candidates are compared. Coords is linear, so the squared distance between
// two converted colours is the weighted error between them; pixels can be converted once per block
// and a palette once per candidate.
struct Metric {
    bool perceptual;
    float w[4];
    float root[4];  // square roots of the weights: distances become plain sums

    // A colour in the space the error is measured in, scaled so that the
    // error is the squared distance: luma and two colour differences for
    // perceptual error, the channels themselves otherwise.
    void Coords(const float* rgba, float* out) const {
        if (perceptual) {
            // The three factors add up to 1, so a grey has zero in both differences. Green needs
            // no term of its own: luma and the two differences already determine it.
            const float l = 0.2126f * rgba[0] + 0.7152f * rgba[1] + 0.0722f * rgba[2];
            out[0] = root[0] * l;
            out[1] = root[1] * (rgba[0] - l);
            out[2] = root[2] * (rgba[2] - l);
        } else {
            out[0] = root[0] * rgba[0];
            out[1] = root[1] * rgba[1];
            out[2] = root[2] * rgba[2];
        }
        out[3] = root[3] * rgba[3];
    }
    float Error(const float* a, const int* b, int channels) const {
        const float bf[4] = {static_cast<float>(b[0]), static_cast<float>(b[1]),
                             static_cast<float>(b[2]),
                             channels == 4 ? static_cast<float>(b[3]) : a[3]};
        float ca[4], cb[4];
        Coords(a, ca);
        Coords(bf, cb);
        float e = 0.0f;
        for (int c = 0; c < 4; ++c) e += (ca[c] - cb[c]) * (ca[c] - cb[c]);
        return e;
    }
    // Equals the alpha term that Coords leads to, since w is root squared. Alpha scored on its own
    // can therefore be added to a colour error.
    float AlphaError(float a, int b) const {
        const float d = a - static_cast<float>(b);
        return w[3] * d * d;
    }
};

// How one subset's endpoints are stored.
struct Storage {
    int channels;           // 3 (alpha fixed at 255 or kept apart) or 4
    int bits;               // bits per channel before the p-bit
    int alphaBits;          // for 4 channels, bits of the alpha channel before the p-bit
    int pbits;              // 0 none, 1 one per endpoint, 2 one shared by both endpoints
    int indexBits;          // 2, 3 or 4
    bool forceOpaquePBits;  // p-bits fixed at 1 so an alpha of 255 stays exact
};

// One candidate for a subset. The index array is addressed by pixel number in the block, not by
// position in the member list, and only the members' slots mean anything. Error starts at the
// largest float, so any smaller score replaces it.
struct SubsetFit {
    int raw[2][4] = {};  // stored endpoint values, without p-bits
    int pbit[2] = {};
    int value[2][4] = {};  // endpoints widened to 8 bits
    std::uint8_t index[16] = {};
    float error = std::numeric_limits<float>::max();
};

// Endpoints are fitted in p, the plain 0 to 255 channels that get stored; indices and partitions
// are chosen in m.
struct Pixels {
    float p[16][4];
    float m[16][4];  // the same pixels in the metric's space
};

int ClampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Nearest whole number, halves away from zero, without a library call.
int RoundToInt(float x) {
    return x >= 0.0f ? static_cast<int>(x + 0.5f) : -static_cast<int>(-x + 0.5f);
}

// Nearest stored value (and its widened form) for a target in 0..255.
void QuantiseChannel(float target, int bits, int pbit, bool withPBit, int& raw, int& widened) {
    if (!withPBit) {
        const int top = (1 << bits) - 1;
        // For a target of 100 at 5 bits, 100 * 31 / 255 = 12.2 gives 12, which widens to 99.
        raw = ClampInt(RoundToInt(target * top / 255.0f), 0, top);
        // The widened value may sit a step away from the nearest; look at both neighbours.
        int best = raw;
        float bestD = std::fabs(static_cast<float>(Expand(raw, bits)) - target);
        for (int d = -1; d <= 1; d += 2) {
            const int q = raw + d;
            if (q < 0 || q > top) continue;
            const float dist = std::fabs(static_cast<float>(Expand(q, bits)) - target);
            if (dist < bestD) {
                bestD = dist;
                best = q;
            }
        }
        raw = best;
        widened = Expand(raw, bits);
        return;
    }
    const int top = (1 << bits) - 1;
    const int fullTop = (1 << (bits + 1)) - 1;
    // The full value is raw * 2 + pbit, so the p-bit is taken off before halving. For a target of
    // 100 with 7 bits and p-bit 1, 99 / 2 = 49.5 rounds to 50, which widens to 101; 49 would give
    // 99, which is no closer, so 50 stays. A target of 0 with p-bit 1 rounds to -1, hence the
    // clamp.
    raw = ClampInt(RoundToInt((target * fullTop / 255.0f - pbit) * 0.5f), 0, top);
    int best = raw;
    float bestD = std::fabs(static_cast<float>(Expand((raw << 1) | pbit, bits + 1)) - target);
    for (int d = -1; d <= 1; d += 2) {
        const int q = raw + d;
        if (q < 0 || q > top) continue;
        const float dist =
            std::fabs(static_cast<float>(Expand((q << 1) | pbit, bits + 1)) - target);
        if (dist < bestD) {
            bestD = dist;
            best = q;
        }
    }
    raw = best;
    widened = Expand((raw << 1) | pbit, bits + 1);
}

int ChannelBits(const Storage& st, int c) { return c == 3 ? st.alphaBits : st.bits; }

// Quantises one endpoint with a given p-bit; returns its own squared error.
float QuantiseEndpoint(const float* target, const Storage& st, int pbit, int* raw, int* value) {
    // This is plain channel distance without the metric's weights. It only serves to choose
    // p-bits; candidates are ranked by the sum from AssignIndices.
    float err = 0.0f;
    for (int c = 0; c < st.channels; ++c) {
        QuantiseChannel(target[c], ChannelBits(st, c), pbit, st.pbits != 0, raw[c], value[c]);
        const float d = target[c] - static_cast<float>(value[c]);
        err += d * d;
    }
    return err;
}

// Assigns every member the nearest palette entry; returns the summed error.
// The entries lie (up to rounding) on one line, so each pixel's projection on
// it picks a candidate and only its two neighbours are compared with it.
float AssignIndices(const Pixels& px, const int* members, int count, const Storage& st,
                    const Metric& metric, SubsetFit& fit) {
    const int entries = 1 << st.indexBits;
    const std::uint8_t* weights = WeightsFor(st.indexBits);
    const int used = st.channels == 4 ? 4 : 3;
    float palette[16][4];
    // Entries are converted to the metric's space once, before the pixel loop. With three channels
    // alpha is left out of the sums, and the caller has to account for it.
    for (int k = 0; k < entries; ++k) {
        float rgba[4] = {0.0f, 0.0f, 0.0f, 255.0f};
        for (int c = 0; c < st.channels; ++c) {
            rgba[c] = static_cast<float>(Interpolate(fit.value[0][c], fit.value[1][c], weights[k]));
        }
        metric.Coords(rgba, palette[k]);
    }
    float dir[4] = {}, length2 = 0.0f;
    for (int c = 0; c < used; ++c) {
        dir[c] = palette[entries - 1][c] - palette[0][c];
        length2 += dir[c] * dir[c];
    }
    // Turns a projection into a palette position. A pixel halfway along four entries gives 1.5,
    // which rounds to 2, so entries 1 to 3 are compared. Coinciding endpoints give scale 0 and
    // guess 0 instead of a division by zero.
    const float scale = length2 > 1e-12f ? static_cast<float>(entries - 1) / length2 : 0.0f;
    float total = 0.0f;
    for (int n = 0; n < count; ++n) {
        const int i = members[n];
        const float* q = px.m[i];
        float t = 0.0f;
        for (int c = 0; c < used; ++c) t += (q[c] - palette[0][c]) * dir[c];
        const int guess = ClampInt(RoundToInt(t * scale), 0, entries - 1);
        float best = std::numeric_limits<float>::max();
        int bestK = guess;
        for (int k = std::max(0, guess - 1); k <= std::min(entries - 1, guess + 1); ++k) {
            float e = 0.0f;
            for (int c = 0; c < used; ++c) e += (q[c] - palette[k][c]) * (q[c] - palette[k][c]);
            if (e < best) {
                best = e;
                bestK = k;
            }
        }
        fit.index[i] = static_cast<std::uint8_t>(bestK);
        total += best;
    }
    return total;
}

// Quantises float endpoints under the storage's p-bit rules and evaluates them.
void QuantiseAndEvaluate(const Pixels& px, const int* members, int count, const Storage& st,
                         const Metric& metric, const float lo[4], const float hi[4],
                         SubsetFit& best) {
    const float* target[2] = {lo, hi};
    // Quantises and scores one pair of p-bits from scratch. It replaces best only on a strict
    // gain, so best can carry a result over from an earlier call with other endpoints.
    auto tryPBits = [&](int p0, int p1) {
        SubsetFit fit;
        fit.pbit[0] = p0;
        fit.pbit[1] = p1;
        for (int e = 0; e < 2; ++e) {
            QuantiseEndpoint(target[e], st, fit.pbit[e], fit.raw[e], fit.value[e]);
        }
        fit.error = AssignIndices(px, members, count, st, metric, fit);
        if (fit.error < best.error) best = fit;
    };
    // With 7 bits and a p-bit of 0, the closest value to 255 is 254. Opaque blocks therefore fix
    // both p-bits at 1 and skip the search.
    if (st.pbits == 0 || st.forceOpaquePBits) {
        tryPBits(st.forceOpaquePBits ? 1 : 0, st.forceOpaquePBits ? 1 : 0);
    } else if (st.pbits == 2) {
        // One bit serves both endpoints, which may disagree about it, so both settings get a full
        // scoring.
        tryPBits(0, 0);
        tryPBits(1, 1);
    } else {
        // Each endpoint takes the p-bit that stores it more closely.
        int p[2];
        for (int e = 0; e < 2; ++e) {
            int raw[4], value[4];
            const float e0 = QuantiseEndpoint(target[e], st, 0, raw, value);
            const float e1 = QuantiseEndpoint(target[e], st, 1, raw, value);
            p[e] = e1 < e0 ? 1 : 0;
        }
        tryPBits(p[0], p[1]);
    }
}

// Endpoints that minimise the squared error for fixed indices, per channel.
bool LeastSquares(const Pixels& px, const int* members, int count, const Storage& st,
                  const SubsetFit& fit, float lo[4], float hi[4]) {
    const std::uint8_t* weights = WeightsFor(st.indexBits);
    float aa = 0, ab = 0, bb = 0, ax[4] = {}, bx[4] = {};
    for (int n = 0; n < count; ++n) {
        const int i = members[n];
        // Each member contributes the equation a * lo + t * hi = pixel, with t its index weight as
        // a share of 64. The sums aa, ab and bb serve all channels because the indices do. Solving
        // in plain channels also suits the metric, whose Coords is a linear map of them.
        const float t = weights[fit.index[i]] / 64.0f;
        const float a = 1.0f - t;
        aa += a * a;
        ab += a * t;
        bb += t * t;
        for (int c = 0; c < st.channels; ++c) {
            ax[c] += a * px.p[i][c];
            bx[c] += t * px.p[i][c];
        }
    }
    const float det = aa * bb - ab * ab;
    // If all members use one index, the two endpoints cannot be told apart and det is near 0. The
    // caller's lo and hi are then left as they were.
    if (std::fabs(det) < 1e-6f) return false;
    const float inv = 1.0f / det;
    for (int c = 0; c < st.channels; ++c) {
        lo[c] = std::clamp((ax[c] * bb - bx[c] * ab) * inv, 0.0f, 255.0f);
        hi[c] = std::clamp((bx[c] * aa - ax[c] * ab) * inv, 0.0f, 255.0f);
    }
    return true;
}

// Mean and principal axis of the members, then the extreme projections.
void PrincipalEnds(const Pixels& px, const int* members, int count, int channels, float lo[4],
                   float hi[4]) {
    float mean[4] = {};
    for (int n = 0; n < count; ++n) {
        for (int c = 0; c < channels; ++c) mean[c] += px.p[members[n]][c];
    }
    // The division needs at least one member.
    for (int c = 0; c < channels; ++c) mean[c] /= static_cast<float>(count);
    float cov[4][4] = {};
    for (int n = 0; n < count; ++n) {
        float d[4];
        for (int c = 0; c < channels; ++c) d[c] = px.p[members[n]][c] - mean[c];
        for (int a = 0; a < channels; ++a) {
            for (int b = a; b < channels; ++b) cov[a][b] += d[a] * d[b];
        }
    }
    for (int a = 0; a < channels; ++a) {
        for (int b = 0; b < a; ++b) cov[a][b] = cov[b][a];
    }
    // Power iteration from the row of largest variance.
    float axis[4] = {};
    int start = 0;
    for (int c = 1; c < channels; ++c) {
        if (cov[c][c] > cov[start][start]) start = c;
    }
    // This row is the matrix applied to a unit vector, so it already counts as one step of the
    // iteration. It holds the largest variance, so it is zero only when no channel varies.
    for (int c = 0; c < channels; ++c) axis[c] = cov[start][c];
    for (int iteration = 0; iteration < 4; ++iteration) {
        float next[4] = {};
        float length = 0.0f;
        for (int a = 0; a < channels; ++a) {
            for (int b = 0; b < channels; ++b) next[a] += cov[a][b] * axis[b];
            length = std::max(length, std::fabs(next[a]));
        }
        // Identical members give a zero matrix; the axis then stays zero and both ends become the
        // mean below.
        if (length < 1e-9f) break;
        for (int c = 0; c < channels; ++c) axis[c] = next[c] / length;
    }
    float norm = 0.0f;
    for (int c = 0; c < channels; ++c) norm += axis[c] * axis[c];
    if (norm < 1e-12f) {
        for (int c = 0; c < channels; ++c) lo[c] = hi[c] = mean[c];
        return;
    }
    // The axis is scaled by its largest component, not to unit length, so projections are divided
    // by its squared length. With axis (1, 1, 1), an offset of 10 in each channel gives t = 30,
    // and 30 / 3 restores 10.
    const float invNorm = 1.0f / norm;
    float tMin = std::numeric_limits<float>::max(), tMax = -tMin;
    for (int n = 0; n < count; ++n) {
        float t = 0.0f;
        for (int c = 0; c < channels; ++c) t += (px.p[members[n]][c] - mean[c]) * axis[c];
        tMin = std::min(tMin, t);
        tMax = std::max(tMax, t);
    }
    for (int c = 0; c < channels; ++c) {
        lo[c] = std::clamp(mean[c] + tMin * axis[c] * invNorm, 0.0f, 255.0f);
        hi[c] = std::clamp(mean[c] + tMax * axis[c] * invNorm, 0.0f, 255.0f);
    }
}

// Starts from the principal ends, then refits up to twice, each time to the indices of the best
// fit so far. A worse refit does no harm because best is kept unless beaten. The loop ends at
// error 0, at an unsolvable refit or when a pass brings no gain.
SubsetFit FitSubset(const Pixels& px, const int* members, int count, const Storage& st,
                    const Metric& metric, bool leastSquares) {
    SubsetFit best;
    float lo[4], hi[4];
    PrincipalEnds(px, members, count, st.channels, lo, hi);
    QuantiseAndEvaluate(px, members, count, st, metric, lo, hi, best);
    if (leastSquares) {
        for (int pass = 0; pass < 2 && best.error > 0.0f; ++pass) {
            const float before = best.error;
            if (!LeastSquares(px, members, count, st, best, lo, hi)) break;
            QuantiseAndEvaluate(px, members, count, st, metric, lo, hi, best);
            if (!(best.error < before)) break;
        }
    }
    return best;
}

// Swaps a subset's endpoints when its anchor pixel's index has its top bit
// set, since the format stores anchor indices one bit short.
void FixAnchor(SubsetFit& fit, const int* members, int count, int anchor, int indexBits,
               int channels) {
    const int top = (1 << indexBits) - 1;
    // With 4-bit indices top / 2 is 7, so an anchor index of 9 is flipped to 15 - 9 = 6. The
    // weights are symmetric, so swapped endpoints with mirrored indices decode to the same colours
    // and the error stays valid.
    if (fit.index[anchor] <= top / 2) return;
    for (int c = 0; c < channels; ++c) {
        std::swap(fit.raw[0][c], fit.raw[1][c]);
        std::swap(fit.value[0][c], fit.value[1][c]);
    }
    // A p-bit is part of its endpoint's value and has to move with it.
    std::swap(fit.pbit[0], fit.pbit[1]);
    for (int n = 0; n < count; ++n) {
        fit.index[members[n]] = static_cast<std::uint8_t>(top - fit.index[members[n]]);
    }
}

// The best encoding so far across all modes tried. The block has no defined content until a mode
// wins, so error and block are updated together.
struct Candidate {
    float error = std::numeric_limits<float>::max();
    std::uint8_t block[16];
};

// Modes 1, 3, 6 and 7 share this layout (no rotation, one index set).
void WriteBlock(int mode, int partition, SubsetFit* fits, std::uint8_t* out) {
    const ModeInfo& m = kModes[mode];
    BitWriter w(out);
    // Writes as many zeros as the mode number, then a one. The remaining fields must follow in the
    // order in which Bc7DecodeBlock reads them.
    w.Write(1 << mode, mode + 1);
    w.Write(partition, m.partitionBits);
    for (int c = 0; c < 3; ++c) {
        for (int s = 0; s < m.subsets; ++s) {
            w.Write(fits[s].raw[0][c], m.colourBits);
            w.Write(fits[s].raw[1][c], m.colourBits);
        }
    }
    if (m.alphaBits) {
        for (int s = 0; s < m.subsets; ++s) {
            w.Write(fits[s].raw[0][3], m.alphaBits);
            w.Write(fits[s].raw[1][3], m.alphaBits);
        }
    }
    for (int s = 0; s < m.subsets; ++s) {
        if (m.endpointPBits) {
            w.Write(fits[s].pbit[0], 1);
            w.Write(fits[s].pbit[1], 1);
        } else if (m.sharedPBits) {
            // QuantiseAndEvaluate gives both endpoints the same value when the bit is shared, so
            // writing the first one is enough.
            w.Write(fits[s].pbit[0], 1);
        }
    }
    for (int i = 0; i < 16; ++i) {
        const int s = SubsetOf(m.subsets, partition, i);
        // Write drops bits above the given width. FixAnchor must have run on each subset before
        // this, or an anchor index would lose a set top bit.
        w.Write(fits[s].index[i], m.indexBits - (IsAnchor(m.subsets, partition, i) ? 1 : 0));
    }
}

// Moments of a set of pixels in the metric's space: count, sums and sums of
// products (upper triangle), enough to estimate how well one line fits them.
// Laid out flat so that adding a pixel is one run of additions.
template <int Channels>
struct Moments {
    // Three channels need 6 products and 10 floats in all; four need 10 and 15.
    static constexpr int kProducts = Channels * (Channels + 1) / 2;
    static constexpr int kSize = 1 + Channels + kProducts;
    float v[kSize] = {};  // count, sums, products

    static void Of(const float* q, float* out) {
        out[0] = 1.0f;
        int k = 1 + Channels;
        for (int a = 0; a < Channels; ++a) {
            out[1 + a] = q[a];
            for (int b = a; b < Channels; ++b) out[k++] = q[a] * q[b];
        }
    }
    void Add(const float* pixel) {
        for (int i = 0; i < kSize; ++i) v[i] += pixel[i];
    }
    Moments Minus(const Moments& other) const {
        Moments m;
        for (int i = 0; i < kSize; ++i) m.v[i] = v[i] - other.v[i];
        return m;
    }
    // The squared distance of the pixels to their best line, plus the
    // rounding to `levels` evenly spread steps along it (taking the spread
    // along the line as uniform).
    float LineError(int levels) const {
        const float count = v[0];
        if (count < 1.0f) return 0.0f;
        float cov[Channels][Channels];
        float trace = 0.0f;
        int k = 1 + Channels;
        for (int a = 0; a < Channels; ++a) {
            for (int b = a; b < Channels; ++b) {
                // The sum of products less the product of sums over the count. It is not divided
                // by the count again, so errors of subsets with different sizes can simply be
                // added.
                cov[a][b] = cov[b][a] = v[k++] - v[1 + a] * v[1 + b] / count;
            }
            trace += cov[a][a];
        }
        // Power iteration from the row of the widest channel, which is never
        // orthogonal to the main axis (a fixed start vector can be).
        int widest = 0;
        for (int a = 1; a < Channels; ++a) {
            if (cov[a][a] > cov[widest][widest]) widest = a;
        }
        float axis[Channels];
        for (int a = 0; a < Channels; ++a) axis[a] = cov[widest][a];
        for (int iteration = 0; iteration < 3; ++iteration) {
            float next[Channels] = {}, norm = 0.0f;
            for (int a = 0; a < Channels; ++a) {
                for (int b = 0; b < Channels; ++b) next[a] += cov[a][b] * axis[b];
                norm += next[a] * next[a];
            }
            // Without any spread there is no axis to find, and the remaining scatter is the whole
            // error.
            if (norm <= 1e-12f) return std::max(0.0f, trace);
            const float inv = 1.0f / std::sqrt(norm);
            for (int a = 0; a < Channels; ++a) axis[a] = next[a] * inv;
        }
        float lambda = 0.0f;
        for (int a = 0; a < Channels; ++a) {
            float row = 0.0f;
            for (int b = 0; b < Channels; ++b) row += cov[a][b] * axis[b];
            lambda += axis[a] * row;
        }
        const float steps = static_cast<float>(levels - 1);
        // The trace is the total scatter and lambda the part along the axis, so their difference
        // lies off the line. For a uniform spread, rounding to even steps leaves 1 / steps² of the
        // variance: with 8 levels, a lambda of 490 adds 490 / 49 = 10. The max absorbs small
        // negative results of float rounding.
        return std::max(0.0f, trace - lambda) + lambda / (steps * steps);
    }
};

template <int Channels>
int BestPartitionOf(const Pixels& px, int levels, int count) {
    using M = Moments<Channels>;
    float pixels[16][M::kSize];
    M all;
    for (int i = 0; i < 16; ++i) {
        M::Of(px.m[i], pixels[i]);
        all.Add(pixels[i]);
    }
    int best = 0;
    float bestError = std::numeric_limits<float>::max();
    for (int p = 0; p < count; ++p) {
        M second;
        // The set bits of the mask are the pixels of the second subset; each turn clears the
        // lowest one.
        for (unsigned bits = kPartition2[p]; bits != 0; bits &= bits - 1) {
            second.Add(pixels[std::countr_zero(bits)]);
        }
        // The first subset is the whole block minus the second, so only one of the two has to be
        // summed for each partition.
        const float e = second.LineError(levels) + all.Minus(second).LineError(levels);
        if (e < bestError) {
            bestError = e;
            best = p;
        }
    }
    return best;
}

int BestPartition(const Pixels& px, int channels, int levels, const Bc7Params& params) {
    // With the estimation off, partition 0 is used, for mode 7 as well as for mode 1.
    if (!params.mode1PartitionEstimation) return 0;
    // Keeps at least one partition in the running and the table index below 64.
    const int count = std::clamp(params.maxPartitions, 1, 64);
    return channels == 4 ? BestPartitionOf<4>(px, levels, count)
                         : BestPartitionOf<3>(px, levels, count);
}

// Two-subset modes 1 (opaque) and 7 (with alpha).
void TryTwoSubsets(int mode, const Pixels& px, const Bc7Params& params, const Metric& metric,
                   Candidate& best) {
    const ModeInfo& m = kModes[mode];
    const int channels = m.alphaBits ? 4 : 3;
    // Only the partition with the lowest estimate gets a real fit; the others are never quantised.
    const int partition = BestPartition(px, channels, 1 << m.indexBits, params);
    Storage st{channels, m.colourBits, m.alphaBits, m.endpointPBits ? 1 : 2, m.indexBits, false};
    SubsetFit fits[2];
    float error = 0.0f;
    for (int s = 0; s < 2; ++s) {
        int members[16], count = 0;
        for (int i = 0; i < 16; ++i) {
            if (SubsetOf(2, partition, i) == s) members[count++] = i;
        }
        fits[s] = FitSubset(px, members, count, st, metric, params.tryLeastSquares);
        // The first subset is anchored at pixel 0, the second at a pixel that depends on the
        // partition.
        FixAnchor(fits[s], members, count, s == 0 ? 0 : kAnchor2[partition], m.indexBits, channels);
        error += fits[s].error;
    }
    if (channels == 3) {
        // Mode 1 stores no alpha: every pixel decodes opaque.
        for (int i = 0; i < 16; ++i) error += metric.AlphaError(px.p[i][3], 255);
    }
    // WriteBlock runs only on a strict gain, so a losing mode leaves the earlier block untouched.
    if (error < best.error) {
        best.error = error;
        WriteBlock(mode, partition, fits, best.block);
    }
}

void TryMode6(const Pixels& px, bool opaque, const Bc7Params& params, const Metric& metric,
              Candidate& best) {
    int members[16];
    for (int i = 0; i < 16; ++i) members[i] = i;
    // Four channels of 7 bits, a p-bit per endpoint and 4-bit indices: 7 + 56 + 2 + 63 = 128 bits
    // with the marker and the short anchor index.
    Storage st{4, 7, 7, 1, 4, opaque};
    SubsetFit fit = FitSubset(px, members, 16, st, metric, params.tryLeastSquares);
    FixAnchor(fit, members, 16, 0, 4, 4);
    if (fit.error < best.error) {
        best.error = fit.error;
        WriteBlock(6, 0, &fit, best.block);
    }
}

// Mode 5: colour and alpha with their own endpoints and indices (no rotation).
void TryMode5(const Pixels& px, const Bc7Params& params, const Metric& metric, Candidate& best) {
    int members[16];
    for (int i = 0; i < 16; ++i) members[i] = i;
    // Three channels keep alpha out of this error; the separate alpha fit below supplies its
    // share.
    Storage colour{3, 7, 0, 0, 2, false};
    SubsetFit c = FitSubset(px, members, 16, colour, metric, params.tryLeastSquares);
    FixAnchor(c, members, 16, 0, 2, 3);

    // Alpha as a one-channel fit: the extremes, then least squares.
    auto alphaFit = [&](float lo, float hi, SubsetFit& fit) {
        // Alpha endpoints are stored with all 8 bits, so rounding is the whole quantisation and no
        // widening is needed. They sit in channel 0 of raw.
        fit.raw[0][0] = ClampInt(RoundToInt(lo), 0, 255);
        fit.raw[1][0] = ClampInt(RoundToInt(hi), 0, 255);
        float total = 0.0f;
        for (int i = 0; i < 16; ++i) {
            float bestE = std::numeric_limits<float>::max();
            for (int k = 0; k < 4; ++k) {
                const int v = Interpolate(fit.raw[0][0], fit.raw[1][0], kWeights2[k]);
                const float e = metric.AlphaError(px.p[i][3], v);
                if (e < bestE) {
                    bestE = e;
                    fit.index[i] = static_cast<std::uint8_t>(k);
                }
            }
            total += bestE;
        }
        fit.error = total;
    };
    float aMin = 255.0f, aMax = 0.0f;
    for (int i = 0; i < 16; ++i) {
        aMin = std::min(aMin, px.p[i][3]);
        aMax = std::max(aMax, px.p[i][3]);
    }
    SubsetFit a;
    alphaFit(aMin, aMax, a);
    // A single refit with the equations of LeastSquares on one channel, kept only if it lowers the
    // error.
    if (params.tryLeastSquares && a.error > 0.0f) {
        float aa = 0, ab = 0, bb = 0, ax = 0, bx = 0;
        for (int i = 0; i < 16; ++i) {
            const float t = kWeights2[a.index[i]] / 64.0f, u = 1.0f - t;
            aa += u * u;
            ab += u * t;
            bb += t * t;
            ax += u * px.p[i][3];
            bx += t * px.p[i][3];
        }
        const float det = aa * bb - ab * ab;
        if (std::fabs(det) > 1e-6f) {
            SubsetFit refit;
            alphaFit(std::clamp((ax * bb - bx * ab) / det, 0.0f, 255.0f),
                     std::clamp((bx * aa - ax * ab) / det, 0.0f, 255.0f), refit);
            if (refit.error < a.error) a = refit;
        }
    }
    // The same flip as in FixAnchor, for alpha's own index set: an index of 2 becomes 1. Colour
    // was flipped independently, since each set has its own endpoints.
    if (a.index[0] > 1) {
        std::swap(a.raw[0][0], a.raw[1][0]);
        for (int i = 0; i < 16; ++i) a.index[i] = static_cast<std::uint8_t>(3 - a.index[i]);
    }
    const float error = c.error + a.error;
    if (error >= best.error) return;
    best.error = error;
    BitWriter w(best.block);
    w.Write(1 << 5, 6);
    w.Write(0, 2);  // no rotation
    for (int ch = 0; ch < 3; ++ch) {
        w.Write(c.raw[0][ch], 7);
        w.Write(c.raw[1][ch], 7);
    }
    w.Write(a.raw[0][0], 8);
    w.Write(a.raw[1][0], 8);
    // Pixel 0 is the anchor of both sets. The block comes to 6 + 2 + 42 + 16 + 31 + 31 = 128 bits.
    for (int i = 0; i < 16; ++i) w.Write(c.index[i], i == 0 ? 1 : 2);
    for (int i = 0; i < 16; ++i) w.Write(a.index[i], i == 0 ? 1 : 2);
}

}  // namespace

Bc7Params Bc7ParamsFor(bool colour) {
    Bc7Params params;
    // With perceptual error the weights apply to luma, red minus luma, blue minus luma and alpha,
    // in that order, not to the four channels. Without colour the defaults of Bc7Params stay in
    // place.
    if (colour) {
        params.perceptual = true;
        params.weights = {128, 64, 16, 32};
    }
    return params;
}

void Bc7EncodeBlock(const std::uint8_t* pixels, std::uint8_t* block, const Bc7Params& params) {
    Pixels px;
    bool opaque = true;
    for (int i = 0; i < 16; ++i) {
        for (int c = 0; c < 4; ++c) px.p[i][c] = pixels[i * 4 + c];
        opaque = opaque && pixels[i * 4 + 3] == 255;
    }
    Metric metric{params.perceptual, {}, {}};
    for (int c = 0; c < 4; ++c) {
        metric.w[c] = static_cast<float>(params.weights[c]);
        metric.root[c] = std::sqrt(metric.w[c]);
    }
    // Coords uses the roots, so this has to come after the weights are set.
    for (int i = 0; i < 16; ++i) metric.Coords(px.p[i], px.m[i]);
    Candidate best;
    // Mode 6 can hold opaque and transparent pixels alike, so it goes first and sets the error to
    // beat. An exact fit ends the search.
    TryMode6(px, opaque, params, metric, best);
    if (best.error > 0.0f) {
        // Mode 1 cannot store alpha and is tried for opaque blocks only; modes 5 and 7 are left to
        // blocks with alpha, each behind its own switch.
        if (opaque) {
            TryTwoSubsets(1, px, params, metric, best);
        } else {
            if (params.useMode5ForAlpha) TryMode5(px, params, metric, best);
            if (params.useMode7ForAlpha && best.error > 0.0f)
                TryTwoSubsets(7, px, params, metric, best);
        }
    }
    std::memcpy(block, best.block, 16);
}

}  // namespace quorin::core
