#pragma once
// Reading back what the drawing calls left in the shared shape batch, for the
// tests that check vertices without flushing them to a GPU.
#include <cstddef>
#include <vector>

#include "core/rhi/immediate.h"

namespace render_test {

struct Recorded {
    int mode = 0;
    Vector3 p;
    Color c;
};

// Takes every vertex the batch holds, run by run, and empties it again.
inline std::vector<Recorded> Take() {
    using quorin::core::rhi::Immediate;
    Immediate& b = quorin::core::rhi::Shapes();
    std::vector<Recorded> out;
    int first = 0;
    for (int r = 0; r < b.runCounter; ++r) {
        const Immediate::Run& run = b.runs[r];
        for (int k = 0; k < run.vertexCount; ++k) {
            const std::size_t i = static_cast<std::size_t>(first + k);
            out.push_back(
                {run.mode,
                 {b.positions[3 * i], b.positions[3 * i + 1], b.positions[3 * i + 2]},
                 {b.colors[4 * i], b.colors[4 * i + 1], b.colors[4 * i + 2], b.colors[4 * i + 3]}});
        }
        first += run.vertexCount + run.alignment;
    }
    b.vertexCounter = 0;
    b.runCounter = 1;
    for (Immediate::Run& run : b.runs) run = Immediate::Run{};
    return out;
}

}  // namespace render_test
