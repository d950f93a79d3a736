/*
 * Packs 16 single-channel values into a BC4 block of two endpoints and sixteen 3-bit indices, and
 * unpacks it again; BC5 does this twice, for red and for green. Encoding is a search: a candidate
 * endpoint pair is clamped, turned into a palette and scored by summed squared error, and the best
 * pair so far is kept together with its indices. The order of the two endpoints is itself data,
 * since encoder and decoder both read the palette kind from it.
 */
#include "core/gpu_assets/bc5.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace quorin::core {

namespace {

void Palette(int a0, int a1, int out[8]) {
    out[0] = a0;
    out[1] = a1;
    if (a0 > a1) {
        // Rounded sevenths from a0 towards a1: the pair 70, 0 gives 60, 50, 40, 30, 20, 10 for
        // indices 2 to 7.
        for (int k = 2; k < 8; ++k) out[k] = ((8 - k) * a0 + (k - 1) * a1 + 3) / 7;
    } else {
        // Rounded fifths: the pair 50, 100 gives 60, 70, 80, 90. Equal endpoints take this branch
        // too.
        for (int k = 2; k < 6; ++k) out[k] = ((6 - k) * a0 + (k - 1) * a1 + 2) / 5;
        out[6] = 0;
        out[7] = 255;
    }
}

// Weight of the second endpoint for each index, for the least-squares refit;
// negative for the fixed 0 and 255 entries.
float SecondWeight(bool eightLevels, int index) {
    if (index == 0) return 0.0f;
    if (index == 1) return 1.0f;
    if (eightLevels) return static_cast<float>(index - 1) / 7.0f;
    return index < 6 ? static_cast<float>(index - 1) / 5.0f : -1.0f;
}

struct Fit {
    int a0 = 0, a1 = 0;
    std::uint8_t index[16] = {};
    int error = std::numeric_limits<int>::max();
};

int Evaluate(const int* v, int a0, int a1, std::uint8_t* index) {
    int palette[8];
    Palette(a0, a1, palette);
    int total = 0;
    for (int i = 0; i < 16; ++i) {
        int best = std::numeric_limits<int>::max(), bestK = 0;
        for (int k = 0; k < 8; ++k) {
            const int d = v[i] - palette[k];
            // The strict comparison keeps the lowest index on a tie.
            if (d * d < best) {
                best = d * d;
                bestK = k;
            }
        }
        index[i] = static_cast<std::uint8_t>(bestK);
        total += best;
    }
    return total;
}

// Scores the clamped pair, so indices and error describe what gets stored, even where clamping a
// neighbour such as 256 makes both endpoints equal.
void Consider(const int* v, int a0, int a1, Fit& best) {
    a0 = std::clamp(a0, 0, 255);
    a1 = std::clamp(a1, 0, 255);
    Fit fit;
    fit.a0 = a0;
    fit.a1 = a1;
    fit.error = Evaluate(v, a0, a1, fit.index);
    if (fit.error < best.error) best = fit;
}

// Refits the endpoints of an order to the indices it chose, then tries the
// neighbouring endpoint pairs.
void Refine(const int* v, bool eightLevels, Fit& best) {
    Fit start = best;
    float aa = 0, ab = 0, bb = 0, ax = 0, bx = 0;
    for (int i = 0; i < 16; ++i) {
        const float t = SecondWeight(eightLevels, start.index[i]);
        // The fixed 0 and 255 entries do not move with the endpoints, so their pixels must not
        // pull on the refit.
        if (t < 0.0f) continue;
        const float u = 1.0f - t;
        aa += u * u;
        ab += u * t;
        bb += t * t;
        ax += u * static_cast<float>(v[i]);
        bx += t * static_cast<float>(v[i]);
    }
    const float det = aa * bb - ab * ab;
    // When all counted pixels share one weight the endpoints are undetermined and det is near 0;
    // only the neighbour search runs then.
    if (std::fabs(det) > 1e-6f) {
        int e0 = static_cast<int>(std::lround(std::clamp((ax * bb - bx * ab) / det, 0.0f, 255.0f)));
        int e1 = static_cast<int>(std::lround(std::clamp((bx * aa - ax * ab) / det, 0.0f, 255.0f)));
        // Keep the order that selects this palette kind.
        if (eightLevels ? e0 > e1 : e0 <= e1) Consider(v, e0, e1, best);
    }
    // Consider may replace best inside the loop; the copy keeps all eight neighbours around one
    // centre.
    const Fit centre = best;
    for (int d0 = -1; d0 <= 1; ++d0) {
        for (int d1 = -1; d1 <= 1; ++d1) {
            const int e0 = centre.a0 + d0, e1 = centre.a1 + d1;
            if ((d0 || d1) && (eightLevels ? e0 > e1 : e0 <= e1)) Consider(v, e0, e1, best);
        }
    }
}

}  // namespace

void Bc4EncodeBlock(const std::uint8_t* values, int stride, std::uint8_t* block) {
    int v[16];
    int lo = 255, hi = 0, innerLo = 255, innerHi = 0;
    for (int i = 0; i < 16; ++i) {
        v[i] = values[i * stride];
        lo = std::min(lo, v[i]);
        hi = std::max(hi, v[i]);
        // The six-level palette supplies 0 and 255 by itself, so its endpoints only have to span
        // the values in between.
        if (v[i] != 0 && v[i] != 255) {
            innerLo = std::min(innerLo, v[i]);
            innerHi = std::max(innerHi, v[i]);
        }
    }
    Fit best;
    if (lo == hi) {
        Consider(v, lo, lo, best);
    } else {
        Fit eight;
        Consider(v, hi, lo, eight);
        if (eight.error > 0) Refine(v, true, eight);
        best = eight;
        if (best.error > 0) {
            Fit six;
            if (innerLo > innerHi) innerLo = innerHi = lo;  // only 0 and 255: any pair will do
            Consider(v, innerLo, innerHi, six);
            if (six.error > 0) Refine(v, false, six);
            if (six.error < best.error) best = six;
        }
    }
    block[0] = static_cast<std::uint8_t>(best.a0);
    block[1] = static_cast<std::uint8_t>(best.a1);
    std::uint64_t bits = 0;
    // Pixel 0 takes the lowest three bits; the 48 bits are then stored low byte first, whatever
    // the byte order of the machine.
    for (int i = 0; i < 16; ++i) bits |= static_cast<std::uint64_t>(best.index[i]) << (3 * i);
    for (int b = 0; b < 6; ++b) block[2 + b] = static_cast<std::uint8_t>(bits >> (8 * b));
}

void Bc4DecodeBlock(const std::uint8_t* block, std::uint8_t* values, int stride) {
    int palette[8];
    Palette(block[0], block[1], palette);
    std::uint64_t bits = 0;
    for (int b = 0; b < 6; ++b) bits |= static_cast<std::uint64_t>(block[2 + b]) << (8 * b);
    for (int i = 0; i < 16; ++i) {
        values[i * stride] = static_cast<std::uint8_t>(palette[(bits >> (3 * i)) & 7]);
    }
}

void Bc5EncodeBlock(const std::uint8_t* pixels, std::uint8_t* block) {
    Bc4EncodeBlock(pixels, 4, block);
    Bc4EncodeBlock(pixels + 1, 4, block + 8);
}

void Bc5DecodeBlock(const std::uint8_t* block, std::uint8_t* pixels) {
    for (int i = 0; i < 16; ++i) {
        pixels[i * 4 + 2] = 0;
        pixels[i * 4 + 3] = 255;
    }
    Bc4DecodeBlock(block, pixels, 4);
    Bc4DecodeBlock(block + 8, pixels + 1, 4);
}

}  // namespace quorin::core
