/*
 * Computes SHA-256 incrementally with one of two interchangeable block compressors. The
 * constructor loads the initial state and settles which compressor the object uses, asking a
 * processor check that runs once per process. Update gathers loose bytes in a 64-byte block and
 * passes full blocks to Compress, which folds them into the eight state words. Finish pads by
 * calling Update itself, so it has to come last, and then writes the state out as big-endian
 * bytes.
 */
#include "core/foundation/sha256.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#define QUORIN_SHA256_X86 1
#include <cpuid.h>
#include <immintrin.h>
#else
// Defined as 0 rather than left undefined, so the tests below use #if, not #ifdef.
#define QUORIN_SHA256_X86 0
#endif

namespace quorin::core {

namespace {

constexpr std::uint32_t kInitial[8] = {
    0x6a09e667u, 0xbb67ae85u, 0x3c6ef372u, 0xa54ff53au,
    0x510e527fu, 0x9b05688cu, 0x1f83d9abu, 0x5be0cd19u,
};

// The alignment is required: CompressShaNi loads four constants at a time with the aligned load,
// at byte offsets 0, 16, 32 and so on.
alignas(16) constexpr std::uint32_t kRound[64] = {
    0x428a2f98u, 0x71374491u, 0xb5c0fbcfu, 0xe9b5dba5u, 0x3956c25bu, 0x59f111f1u, 0x923f82a4u,
    0xab1c5ed5u, 0xd807aa98u, 0x12835b01u, 0x243185beu, 0x550c7dc3u, 0x72be5d74u, 0x80deb1feu,
    0x9bdc06a7u, 0xc19bf174u, 0xe49b69c1u, 0xefbe4786u, 0x0fc19dc6u, 0x240ca1ccu, 0x2de92c6fu,
    0x4a7484aau, 0x5cb0a9dcu, 0x76f988dau, 0x983e5152u, 0xa831c66du, 0xb00327c8u, 0xbf597fc7u,
    0xc6e00bf3u, 0xd5a79147u, 0x06ca6351u, 0x14292967u, 0x27b70a85u, 0x2e1b2138u, 0x4d2c6dfcu,
    0x53380d13u, 0x650a7354u, 0x766a0abbu, 0x81c2c92eu, 0x92722c85u, 0xa2bfe8a1u, 0xa81a664bu,
    0xc24b8b70u, 0xc76c51a3u, 0xd192e819u, 0xd6990624u, 0xf40e3585u, 0x106aa070u, 0x19a4c116u,
    0x1e376c08u, 0x2748774cu, 0x34b0bcb5u, 0x391c0cb3u, 0x4ed8aa4au, 0x5b9cca4fu, 0x682e6ff3u,
    0x748f82eeu, 0x78a5636fu, 0x84c87814u, 0x8cc70208u, 0x90befffau, 0xa4506cebu, 0xbef9a3f7u,
    0xc67178f2u,
};

// n must be 1 to 31; with 0 the left shift would be by 32, which is undefined for a 32-bit value.
inline std::uint32_t Rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Builds the word from single bytes, so host byte order and alignment do not matter: 01 02 03 04
// gives 0x01020304.
inline std::uint32_t LoadBig(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           std::uint32_t(p[3]);
}

// Plain integer arithmetic; the schedule lives in a 16-word ring so the working
// set stays in registers.
void CompressPortable(std::uint32_t state[8], const std::uint8_t* data, std::uint64_t blocks) {
    std::uint32_t w[16];
    for (; blocks > 0; --blocks, data += 64) {
        std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        for (int i = 0; i < 16; ++i) w[i] = LoadBig(data + 4 * i);
        // Majority as b ^ ((a ^ b) & (b ^ c)): this round's a ^ b is the next
        // round's b ^ c, which saves one operation per round.
        std::uint32_t bc = b ^ c;

// Writes only d and h; instead of moving eight variables down one place, the next use passes the
// names rotated. On entry bc must equal b ^ c of the names passed, which is why it is set before
// the first round and replaced by ab in each one.
#define QUORIN_SHA_ROUND(a, b, c, d, e, f, g, h, i, wi)                                            \
    do {                                                                                           \
        std::uint32_t t1 =                                                                         \
            h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + (g ^ (e & (f ^ g))) + kRound[i] + (wi); \
        std::uint32_t ab = a ^ b;                                                                  \
        std::uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + (b ^ (ab & bc));             \
        bc = ab;                                                                                   \
        d += t1;                                                                                   \
        h = t1 + t2;                                                                               \
    } while (0)
// Makes word i in place over word i - 16, which shares its slot. Modulo 16, i + 14 is i - 2, i + 9
// is i - 7 and i + 1 is i - 15; for i = 16, slot 0 gains terms from slots 14, 9 and 1. Because it
// modifies the ring, it must be evaluated once per round, in rising order.
#define QUORIN_SHA_SCHEDULE(i)                                                                    \
    (w[(i)&15] +=                                                                                 \
     (Rotr(w[((i) + 14) & 15], 17) ^ Rotr(w[((i) + 14) & 15], 19) ^ (w[((i) + 14) & 15] >> 10)) + \
     w[((i) + 9) & 15] +                                                                          \
     (Rotr(w[((i) + 1) & 15], 7) ^ Rotr(w[((i) + 1) & 15], 18) ^ (w[((i) + 1) & 15] >> 3)))
// Eight rotations bring the names back to where they began, so groups can follow one another with
// the same argument order.
#define QUORIN_SHA_EIGHT(j, W)                                     \
    QUORIN_SHA_ROUND(a, b, c, d, e, f, g, h, (j) + 0, W((j) + 0)); \
    QUORIN_SHA_ROUND(h, a, b, c, d, e, f, g, (j) + 1, W((j) + 1)); \
    QUORIN_SHA_ROUND(g, h, a, b, c, d, e, f, (j) + 2, W((j) + 2)); \
    QUORIN_SHA_ROUND(f, g, h, a, b, c, d, e, (j) + 3, W((j) + 3)); \
    QUORIN_SHA_ROUND(e, f, g, h, a, b, c, d, (j) + 4, W((j) + 4)); \
    QUORIN_SHA_ROUND(d, e, f, g, h, a, b, c, (j) + 5, W((j) + 5)); \
    QUORIN_SHA_ROUND(c, d, e, f, g, h, a, b, (j) + 6, W((j) + 6)); \
    QUORIN_SHA_ROUND(b, c, d, e, f, g, h, a, (j) + 7, W((j) + 7))
#define QUORIN_SHA_DIRECT(i) w[(i)&15]

        QUORIN_SHA_EIGHT(0, QUORIN_SHA_DIRECT);
        QUORIN_SHA_EIGHT(8, QUORIN_SHA_DIRECT);
        // The first 16 rounds use the message words as loaded; from here each round first derives
        // its word from the ring.
        QUORIN_SHA_EIGHT(16, QUORIN_SHA_SCHEDULE);
        QUORIN_SHA_EIGHT(24, QUORIN_SHA_SCHEDULE);
        QUORIN_SHA_EIGHT(32, QUORIN_SHA_SCHEDULE);
        QUORIN_SHA_EIGHT(40, QUORIN_SHA_SCHEDULE);
        QUORIN_SHA_EIGHT(48, QUORIN_SHA_SCHEDULE);
        QUORIN_SHA_EIGHT(56, QUORIN_SHA_SCHEDULE);

#undef QUORIN_SHA_DIRECT
#undef QUORIN_SHA_EIGHT
#undef QUORIN_SHA_SCHEDULE
#undef QUORIN_SHA_ROUND

        // Adding the old state to the result ends the block; the sum is the starting state of the
        // next one.
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
}

#if QUORIN_SHA256_X86

// The SHA extensions keep the state as the lane pairs ABEF and CDGH; each
// sha256rnds2 does two rounds, and msg1/msg2 extend the schedule four words at a
// time. Compiled for these instructions only here, so the rest of the tree needs
// no machine flags; it only runs after the processor check.
__attribute__((target("sha,sse4.1"))) void CompressShaNi(std::uint32_t state[8],
                                                         const std::uint8_t* data,
                                                         std::uint64_t blocks) {
    // Reverses the bytes inside each 32-bit lane, the vector counterpart of LoadBig.
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bll, 0x0405060700010203ll);
    __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0]));
    __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4]));
    // Vector names list lanes from highest to lowest. These four steps regroup a..d and e..h into
    // the two pairs that sha256rnds2 expects.
    __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
    __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);

    for (; blocks > 0; --blocks, data += 64) {
        const __m128i abefSaved = abef;
        const __m128i cdghSaved = cdgh;
        __m128i w[4];
#pragma GCC unroll 16
        for (int g = 0; g < 16; ++g) {
            __m128i& cur = w[g & 3];
            if (g < 4) {
                cur = _mm_shuffle_epi8(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * g)), byteSwap);
            }
            __m128i msg = _mm_add_epi32(
                cur, _mm_load_si128(reinterpret_cast<const __m128i*>(&kRound[4 * g])));
            // Two rounds use the low two lanes of msg and return the new ABEF, while the previous
            // ABEF becomes CDGH. The second call therefore swaps the roles, and after four rounds
            // both variables again hold what their names say.
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, msg);
            msg = _mm_shuffle_epi32(msg, 0x0E);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, msg);
            // Completes words 4g + 4 to 4g + 7: the slot already went through msg1 two passes
            // earlier, alignr supplies the words seven places back, and msg2 adds the terms from
            // two places back. It must precede the msg1 step below, which overwrites the group
            // that alignr reads.
            if (g >= 3 && g <= 14) {
                __m128i& next = w[(g + 1) & 3];
                next = _mm_add_epi32(next, _mm_alignr_epi8(cur, w[(g + 3) & 3], 4));
                next = _mm_sha256msg2_epu32(next, cur);
            }
            // Starts the group that will replace prev three passes later. The last useful pass is
            // g = 12, which prepares group 11 to become group 15.
            if (g >= 1 && g <= 12) {
                __m128i& prev = w[(g + 3) & 3];
                prev = _mm_sha256msg1_epu32(prev, cur);
            }
        }
        abef = _mm_add_epi32(abef, abefSaved);
        cdgh = _mm_add_epi32(cdgh, cdghSaved);
    }

    // Undoes the regrouping, so state is again a to h in memory order and either compressor could
    // continue from it.
    __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    dcba = _mm_blend_epi16(feba, dchg, 0xF0);
    hgfe = _mm_alignr_epi8(dchg, feba, 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), dcba);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), hgfe);
}

bool DetectShaInstructions() {
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    __cpuid(0, eax, ebx, ecx, edx);
    const unsigned int highest = eax;
    // Leaf 0 reports the highest basic leaf. Leaves 1 and 7 are queried only within that range,
    // since the answer to an unsupported leaf says nothing about its feature bits.
    if (highest == 0) return false;
    __cpuid(1, eax, ebx, ecx, edx);
    const bool ssse3 = (ecx >> 9) & 1u;
    const bool sse41 = (ecx >> 19) & 1u;
    if (!ssse3 || !sse41) return false;
    if (highest < 7) return false;
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    return (ebx >> 29) & 1u;
}

#endif

}  // namespace

bool Sha256Accelerated() {
#if QUORIN_SHA256_X86
    // A function-local static is initialised once even when threads arrive together.
    static const bool accelerated = DetectShaInstructions();
    return accelerated;
#else
    return false;
#endif
}

Sha256::Sha256(bool portableOnly)
    : block{}, buffered(0), total(0), portable(portableOnly || !Sha256Accelerated()) {
    std::memcpy(state, kInitial, sizeof state);
}

void Sha256::Compress(const void* blocks, std::uint64_t blockCount) {
    const auto* data = static_cast<const std::uint8_t*>(blocks);
#if QUORIN_SHA256_X86
    if (!portable) {
        CompressShaNi(state, data, blockCount);
        return;
    }
#endif
    CompressPortable(state, data, blockCount);
}

void Sha256::Update(const void* data, std::uint64_t length) {
    // Returning here also keeps a null pointer with length 0 away from memcpy.
    if (length == 0) return;
    const auto* in = static_cast<const std::uint8_t*>(data);
    total += length;
    // Between calls buffered stays below 64. With 50 bytes held and 100 arriving, 14 complete the
    // block, one whole block is compressed from the input directly, and 22 remain buffered.
    if (buffered > 0) {
        const std::uint64_t room = 64 - buffered;
        const std::uint64_t take = length < room ? length : room;
        std::memcpy(block + buffered, in, static_cast<std::size_t>(take));
        buffered += take;
        in += take;
        length -= take;
        if (buffered < 64) return;
        Compress(block, 1);
        buffered = 0;
    }
    const std::uint64_t whole = length / 64;
    if (whole > 0) {
        Compress(in, whole);
        in += whole * 64;
        length -= whole * 64;
    }
    if (length > 0) {
        std::memcpy(block, in, static_cast<std::size_t>(length));
        buffered = length;
    }
}

Sha256Digest Sha256::Finish() {
    // Taken before padding, because the Update calls below also add to total.
    const std::uint64_t bits = total * 8;
    const std::uint8_t marker = 0x80;
    Update(&marker, 1);
    // Zeros run until 8 bytes are left for the length. A 3-byte message goes to 4 with the marker
    // and then takes 52 zeros; a tail of 60 bytes goes to 61, fills its block with 3 zeros and
    // needs 56 more in another block.
    const std::uint8_t zero = 0;
    while (buffered != 56) Update(&zero, 1);
    std::uint8_t length[8];
    for (int i = 0; i < 8; ++i) length[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    // These 8 bytes fill the block to 64, so this call compresses the last block.
    Update(length, 8);

    Sha256Digest digest;
    for (int i = 0; i < 8; ++i) {
        digest[4 * i + 0] = static_cast<std::uint8_t>(state[i] >> 24);
        digest[4 * i + 1] = static_cast<std::uint8_t>(state[i] >> 16);
        digest[4 * i + 2] = static_cast<std::uint8_t>(state[i] >> 8);
        digest[4 * i + 3] = static_cast<std::uint8_t>(state[i]);
    }
    return digest;
}

Sha256Digest HashSha256(const void* data, std::uint64_t length) {
    Sha256 hash(false);
    hash.Update(data, length);
    return hash.Finish();
}

std::string ToHex(const Sha256Digest& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(64);
    for (std::uint8_t byte : digest) {
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 15]);
    }
    return text;
}

}  // namespace quorin::core
