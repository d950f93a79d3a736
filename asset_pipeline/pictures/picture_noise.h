#pragma once
// Seeded noise that tiles: every function repeats after its integer periods,
// so a picture made of it wraps without a seam on a repeating texture. Pure
// integer hashing and single-precision arithmetic in a fixed order: the same
// seed gives the same bits on every machine. Any thread.

#include <cstdint>
#include <vector>

namespace quorin::core::picture_noise {

// A well-mixed 32-bit value of a lattice point and a seed.
std::uint32_t Hash(std::int32_t x, std::int32_t y, std::uint32_t seed);
// The hash as a float in [0, 1).
float Unit(std::int32_t x, std::int32_t y, std::uint32_t seed);

// Gradient noise in about [-1, 1] at (x, y) in lattice units, repeating after
// `periodX` and `periodY` lattice cells (each at least 1).
float Gradient(float x, float y, int periodX, int periodY, std::uint32_t seed);

// Octaves of gradient noise over the unit square (u, v in [0, 1)): the first
// has `periodX` x `periodY` cells, each next one twice as many and `gain`
// times as strong. The sum is divided by the total weight, so it stays in
// about [-1, 1].
float Fractal(float u, float v, int periodX, int periodY, int octaves, float gain,
              std::uint32_t seed);

// Jittered feature points, one per cell of a `cells` x `cells` grid over the
// unit square that wraps. `phase` (turns) moves each point round a small
// circle of radius `wander` (cell units), so whole turns give back the same
// points. The points are placed once; `Distances` only measures.
struct CellDistances {
    float nearest = 0.0f;  // cell units
    float second = 0.0f;
};
class CellField {
public:
    CellField(int cells, std::uint32_t seed, float phase = 0.0f, float wander = 0.0f);
    // The two nearest point distances from (u, v) in the unit square.
    CellDistances Distances(float u, float v) const;

private:
    int cells_;
    std::vector<float> points_;  // x, y per cell, in cell units within the cell's square
};

}  // namespace quorin::core::picture_noise
