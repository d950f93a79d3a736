#pragma once
// BC7 blocks: our encoder for cooked textures and a full decoder of all eight
// modes, which the cooking tests and benchmarks use to measure the error.
//
// The encoder emits modes 1 and 6 for opaque blocks and modes 5, 6 and 7 for
// blocks with alpha (when allowed). Mode 1's partition is chosen by a quick
// estimate over all candidate partitions before the full fit; endpoints are
// refined by least squares over the chosen indices.

#include <array>
#include <cstdint>

namespace quorin::core {

struct Bc7Params {
    int maxPartitions = 64;       // mode 1 partitions considered, 1 to 64
    bool tryLeastSquares = true;  // refit endpoints to the chosen indices
    bool mode1PartitionEstimation = true;
    bool useMode5ForAlpha = true;
    bool useMode7ForAlpha = true;
    // With perceptual error the distance is taken in luma and two colour
    // differences, weighted by the first three weights; alpha by the fourth.
    bool perceptual = false;
    std::array<std::uint32_t, 4> weights{1, 1, 1, 1};
};

// The parameters a texture cook uses: perceptual 128, 64, 16, 32 for colour,
// plain channel error otherwise.
Bc7Params Bc7ParamsFor(bool colour);

// Encodes 16 RGBA pixels (row by row, 64 bytes) into one 16-byte block.
void Bc7EncodeBlock(const std::uint8_t* pixels, std::uint8_t* block, const Bc7Params& params);

// Decodes one block into 16 RGBA pixels. A block with no valid mode decodes
// to transparent black, as GPUs do.
void Bc7DecodeBlock(const std::uint8_t* block, std::uint8_t* pixels);

// The mode of a block (0 to 7), -1 for a block without a valid mode.
int Bc7BlockMode(const std::uint8_t* block);

}  // namespace quorin::core
