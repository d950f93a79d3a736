#pragma once
// The water around the camera as a small visual simulation: a current pulled
// towards the rivers' base flow and kept free of divergence, ripples that
// travel as shallow-water waves, and foam, on a 128 x 128 grid of 0.375 m
// cells (48 m square). The result is a map of four floats per cell that the
// water shaders sample: ripple height, the current's deviation from the base
// flow in x and z, foam. Main thread only; nothing else reads it.

#include <cstdint>
#include <utility>
#include <vector>

#include "core/foundation/math_types.h"

namespace quorin::core {

class WaterFluid {
public:
    static constexpr int kSize = 128;
    static constexpr int kCells = kSize * kSize;
    static constexpr float kCell = 0.375f;

    // What the world says about one cell centre.
    struct CellData {
        float depth = 0.0f;  // metres of water
        float flowX = 0.0f;  // base current, m/s
        float flowZ = 0.0f;
        std::int32_t body = -1;  // index in the scene's body list, negative for none
    };

    // New origin (lower-left corner) and cells; the state starts from rest.
    // A list of any size but kCells gives an all-dry grid.
    void Configure(float x, float z, const std::vector<CellData>& cells);
    // Shifts the grid by whole cells, keeping the state where the same body
    // stays wet; shifts of 128 cells or more start from rest.
    void Move(float x, float z, const std::vector<CellData>& cells);
    // New cell data at the same origin; cells that stay wet in the same body
    // keep their state.
    void Refresh(const std::vector<CellData>& cells);
    // Advances by at most 0.1 s; ignored before the first Configure or for a
    // time that is not finite and positive.
    void Step(float seconds);
    // A round disturbance reaching 2 radii (radius 0.1875 to 6 m), limited to
    // one body unless `body` is negative.
    void Impulse(float x, float z, float radius, float lift, float foam, std::int32_t body,
                 float pushX, float pushZ);
    // kCells x 4 floats, rows of kSize cells along x, row 0 at the origin's z.
    const std::vector<float>& Data() const;

    // Internal passes, public for tests: links and walls from the cells, and
    // the current's update for a time step.
    void Link();
    void Flow(float seconds);

    bool Valid() const { return cells.size() == static_cast<std::size_t>(kCells); }

    Vector2 origin{0.0f, 0.0f};
    std::vector<CellData> cells;
    // Bits 0-3: linked to the wet same-body neighbour at x-1, x+1, z-1, z+1;
    // bits 4-7: that neighbour lies inside the grid.
    std::vector<std::uint8_t> links;
    std::vector<float> wallX, wallZ;
    std::vector<float> height;
    std::vector<float> heightSpeed;
    std::vector<float> velocityX, velocityZ;
    std::vector<float> foam;
    std::vector<float> pressure;
    std::vector<float> curl;
    std::vector<float> scratch[5];
    mutable std::vector<float> map;
    mutable bool changed = true;

private:
    // Per row, the [first, last) runs of cells linked on all four sides; the
    // passes take those without per-neighbour tests.
    std::vector<std::pair<std::int16_t, std::int16_t>> runs_;
    std::vector<std::int32_t> rowRuns_;  // kSize + 1 offsets into runs_

    void Allocate();
    void Ripples(float seconds);
};

}  // namespace quorin::core
