// The camera's water simulation. Every pass reads the previous values and
// writes a scratch array that then takes the field's place, so the order in
// which cells are visited never changes a result; sums are grouped as written
// (x-1, x+1, z-1, z+1) so every build gives the same bits.

#include "core/render/water_fluid.h"

#include <algorithm>
#include <cmath>

#include "core/foundation/libm.h"

namespace quorin::core {
namespace {

// Side of the square grid. Rows run along z and columns along x, so cell (r, c) has index r * N +
// c.
constexpr int N = WaterFluid::kSize;
// In a link byte the low four bits mark neighbours holding water of the same body, and the high
// four mark neighbours inside the grid. With all eight set, the cells at i - 1, i + 1, i - N and i
// + N can be read without any test.
constexpr std::uint8_t kFullyLinked = 0xFF;

// The one test for water that every pass uses: a body number that isn't negative and a finite
// depth above the threshold. Cells that fail it are kept out of all averages.
bool Wet(const WaterFluid::CellData& c) {
    return c.body >= 0 && std::isfinite(c.depth) && c.depth > 0.015f;
}

// Requiring the same body keeps neighbouring waters from exchanging height, current or pressure.
bool WetIn(const WaterFluid::CellData& c, std::int32_t body) { return c.body == body && Wet(c); }

// Cell data may hold any float. A component that isn't finite counts as still water, and the
// others are held within 10 either way.
float BaseFlow(float f) { return std::isfinite(f) ? std::clamp(f, -10.0f, 10.0f) : 0.0f; }

float HeightLimit(const WaterFluid::CellData& c) { return std::min(0.3f * c.depth, 0.18f); }

// Eases from 0 to 1 with flat ends. It expects k within 0 to 1, and callers clamp it first.
float Smooth(float k) { return k * k * (3.0f - 2.0f * k); }

// Holds a current at 10 m/s; an infinite speed leaves no direction to keep.
void LimitSpeed(float& x, float& z) {
    // Comparing squares spares the root for ordinary speeds. A current of (12, 16) has the square
    // 400, so the scale is 0.5 and the result (6, 8).
    const float sq = x * x + z * z;
    if (!(sq > 100.0f)) return;
    if (std::isinf(sq)) {
        x = 0.0f;
        z = 0.0f;
        return;
    }
    const float scale = 10.0f / std::sqrt(sq);
    x *= scale;
    z *= scale;
}

// Neighbour offsets in bit order: x-1, x+1, z-1, z+1.
constexpr int kOffset[4] = {-1, 1, -N, N};

// A neighbour's value where linked, the cell's own value otherwise.
inline float OrOwn(const float* a, int i, std::uint8_t links, int bit, float own) {
    // Using the own value makes the difference across an unlinked side zero, so that side exerts
    // no pull.
    return (links & (1 << bit)) ? a[i + kOffset[bit]] : own;
}

// Linked: the neighbour's value; a wall: the cell's own; outside the grid: 0.
inline float OrWall(const float* a, int i, std::uint8_t links, int bit, float own) {
    if (links & (1 << bit)) return a[i + kOffset[bit]];
    // The high bit separates the two unlinked cases. Equal pressure at a wall means no push
    // through it, while 0 outside the grid lets water leave at the border.
    return (links & (16 << bit)) ? own : 0.0f;
}

// Linked: the neighbour's component; a wall reflects it; outside the grid
// lets it through unchanged.
inline float Mirror(const float* a, int i, std::uint8_t links, int bit, float own) {
    if (links & (1 << bit)) return a[i + kOffset[bit]];
    // At a wall the two opposite components average to zero, as if no water crossed it.
    return (links & (16 << bit)) ? -own : own;
}

}  // namespace

// Resets the whole simulated state. The scratch arrays get the same length as the fields, which is
// what lets the passes swap them freely.
void WaterFluid::Allocate() {
    const auto n = static_cast<std::size_t>(kCells);
    for (std::vector<float>* a :
         {&wallX, &wallZ, &height, &heightSpeed, &velocityX, &velocityZ, &foam, &pressure, &curl,
          &scratch[0], &scratch[1], &scratch[2], &scratch[3], &scratch[4]}) {
        a->assign(n, 0.0f);
    }
    links.assign(n, 0);
}

// Starts over at a new origin, losing all ripples, foam and pressure. A list of the wrong length
// leaves every cell at its defaults. Velocities are filled in after Allocate, which zeroes them,
// and Link comes after the cells it reads.
void WaterFluid::Configure(float x, float z, const std::vector<CellData>& list) {
    origin = {x, z};
    if (list.size() == static_cast<std::size_t>(kCells)) {
        cells = list;
    } else {
        cells.assign(static_cast<std::size_t>(kCells), CellData{});
    }
    Allocate();
    for (int i = 0; i < kCells; ++i) {
        if (!Wet(cells[i])) continue;
        velocityX[i] = BaseFlow(cells[i].flowX);
        velocityZ[i] = BaseFlow(cells[i].flowZ);
    }
    Link();
    changed = true;
}

// Derives link bits, shore directions and runs from the cells alone. It must run after each change
// to the cells, or the passes would read across walls that have moved.
void WaterFluid::Link() {
    std::fill(links.begin(), links.end(), std::uint8_t{0});
    std::fill(wallX.begin(), wallX.end(), 0.0f);
    std::fill(wallZ.begin(), wallZ.end(), 0.0f);
    runs_.clear();
    rowRuns_.assign(static_cast<std::size_t>(N) + 1, 0);
    for (int r = 0; r < N; ++r) {
        for (int c = 0; c < N; ++c) {
            const int i = r * N + c;
            const CellData& cell = cells[i];
            if (!Wet(cell)) continue;
            // The order of these neighbours must match kOffset, because d becomes the bit number.
            const int cols[4] = {c - 1, c + 1, c, c};
            const int rows[4] = {r, r, r - 1, r + 1};
            std::uint8_t bits = 0;
            for (int d = 0; d < 4; ++d) {
                if (cols[d] < 0 || cols[d] >= N || rows[d] < 0 || rows[d] >= N) continue;
                // The inside bit is set before the neighbour's water is checked, so inside without
                // a link means a wall. A cell in column 0 whose other three neighbours are linked
                // gets 0xEE.
                bits = static_cast<std::uint8_t>(bits | (16 << d));
                if (WetIn(cells[rows[d] * N + cols[d]], cell.body)) {
                    bits = static_cast<std::uint8_t>(bits | (1 << d));
                }
            }
            links[i] = bits;
            // Adds up the directions to all eight neighbours that aren't water of this body, with
            // diagonals scaled to unit length. Places outside the grid are not counted as shore. A
            // dry column at x+1 gives sx = 1 + 2 * 0.707 and sz = 0, hence a direction of (1, 0)
            // pointing at the shore.
            float sx = 0.0f;
            float sz = 0.0f;
            for (int dz = -1; dz <= 1; ++dz) {
                for (int dx = -1; dx <= 1; ++dx) {
                    if (dx == 0 && dz == 0) continue;
                    const int nc = c + dx;
                    const int nr = r + dz;
                    if (nc < 0 || nc >= N || nr < 0 || nr >= N) continue;
                    if (WetIn(cells[nr * N + nc], cell.body)) continue;
                    const float w = (dx != 0 && dz != 0) ? 0.70710677f : 1.0f;
                    sx += static_cast<float>(dx) * w;
                    sz += static_cast<float>(dz) * w;
                }
            }
            const float length = std::sqrt(sx * sx + sz * sz);
            // Walls on opposite sides cancel out. The direction then stays zero, and the cell
            // makes no shore foam.
            if (length > 0.0001f) {
                wallX[i] = sx / length;
                wallZ[i] = sz / length;
            }
        }
        // Runs of fully linked cells for the passes' quick path.
        for (int c = 0; c < N;) {
            // Collects half-open column ranges [c, end). Entries rowRuns_[r] up to but excluding
            // rowRuns_[r + 1] belong to row r; a row without runs has two equal entries.
            if (links[r * N + c] != kFullyLinked) {
                ++c;
                continue;
            }
            int end = c;
            while (end < N && links[r * N + end] == kFullyLinked) ++end;
            runs_.emplace_back(static_cast<std::int16_t>(c), static_cast<std::int16_t>(end));
            c = end;
        }
        rowRuns_[r + 1] = static_cast<std::int32_t>(runs_.size());
    }
}

// Shifts the grid to a new origin and carries over the state of cells that are still covered. It
// moves by whole cells without interpolating, so repeated moves don't blur the waves.
void WaterFluid::Move(float x, float z, const std::vector<CellData>& list) {
    if (!Valid() || list.size() != static_cast<std::size_t>(kCells)) {
        Configure(x, z, list);
        return;
    }
    const float fx = (x - origin.x) / kCell;
    const float fz = (z - origin.y) / kCell;
    // Written as negated comparisons so that NaN also ends in a restart. It has to come before
    // lround, whose result is unspecified for values a long can't hold.
    if (!(std::fabs(fx) < 127.5f) || !(std::fabs(fz) < 127.5f)) {
        Configure(x, z, list);
        return;
    }
    const long sx = std::lround(fx);
    const long sz = std::lround(fz);
    if (sx > 127 || sx < -127 || sz > 127 || sz < -127) {
        Configure(x, z, list);
        return;
    }
    const auto n = static_cast<std::size_t>(kCells);
    // Fresh arrays are needed because the shift reads old cells that an in-place copy could
    // already have overwritten.
    std::vector<float> h(n, 0.0f), hs(n, 0.0f), fo(n, 0.0f), p(n, 0.0f), vx(n, 0.0f), vz(n, 0.0f);
    for (int r = 0; r < N; ++r) {
        for (int c = 0; c < N; ++c) {
            const int i = r * N + c;
            if (!Wet(list[i])) continue;
            // Water that comes into view starts at its base flow. This is replaced below if the
            // old grid held the same body at that place.
            vx[i] = BaseFlow(list[i].flowX);
            vz[i] = BaseFlow(list[i].flowZ);
            // With sx = 2, new column 0 takes its state from old column 2.
            const long oc = c + sx;
            const long orow = r + sz;
            if (oc < 0 || oc >= N || orow < 0 || orow >= N) continue;
            const auto o = static_cast<std::size_t>(orow * N + oc);
            if (!WetIn(cells[o], list[i].body)) continue;
            h[i] = height[o];
            hs[i] = heightSpeed[o];
            fo[i] = foam[o];
            p[i] = pressure[o];
            vx[i] = velocityX[o];
            vz[i] = velocityZ[o];
        }
    }
    origin = {x, z};
    // The old cells are replaced only now, since the loop compares the bodies of both lists.
    cells = list;
    height = std::move(h);
    heightSpeed = std::move(hs);
    foam = std::move(fo);
    pressure = std::move(p);
    velocityX = std::move(vx);
    velocityZ = std::move(vz);
    Link();
    changed = true;
}

// Takes new cell data at the same origin. Water that stays in the same body keeps its state,
// removed water is cleared, and cells that are newly wet or changed body start again from their
// base flow.
void WaterFluid::Refresh(const std::vector<CellData>& list) {
    if (!Valid() || list.size() != static_cast<std::size_t>(kCells)) {
        Configure(origin.x, origin.y, list);
        return;
    }
    for (int i = 0; i < kCells; ++i) {
        const CellData& next = list[i];
        if (next.body < 0) {
            height[i] = heightSpeed[i] = foam[i] = pressure[i] = 0.0f;
            velocityX[i] = velocityZ[i] = 0.0f;
            continue;
        }
        if (Wet(next) && WetIn(cells[i], next.body)) {
            // The new depth may be smaller, so the old ripple is fitted to its limit.
            const float limit = HeightLimit(next);
            height[i] = std::clamp(height[i], -limit, limit);
            continue;
        }
        // Also reached by a cell that still names a body but is now too shallow, which ends with
        // zero velocity.
        height[i] = heightSpeed[i] = foam[i] = pressure[i] = 0.0f;
        const bool wet = Wet(next);
        velocityX[i] = wet ? BaseFlow(next.flowX) : 0.0f;
        velocityZ[i] = wet ? BaseFlow(next.flowZ) : 0.0f;
    }
    cells = list;
    Link();
    changed = true;
}

// Time that is zero, negative or not finite changes nothing. Longer steps are cut to 0.1, so a
// slow frame slows the water down instead of stretching the integration. Flow carries heights
// along the current first, and Ripples then spreads them as waves.
void WaterFluid::Step(float seconds) {
    if (!Valid() || !std::isfinite(seconds) || !(seconds > 0.0f)) return;
    const float t = std::min(seconds, 0.1f);
    Flow(t);
    Ripples(t);
    changed = true;
}

// Splits the time into substeps of about 1/120 s at most: t = 0.016 gives 1.92, rounded up to 2
// steps of 0.008. The damping factors are exponentials of the substep, so their product depends on
// the total time and not on the number of substeps.
void WaterFluid::Ripples(float t) {
    const auto n = static_cast<std::int32_t>(std::ceil(t / 0.008333334f));
    const std::int32_t count = std::max<std::int32_t>(1, n);
    const float b = t / static_cast<float>(count);
    const float speedDamping = quorin_libm_expf(-3.0f * b);
    const float heightDamping = quorin_libm_expf(-0.65f * b);
    std::vector<float>& nextHeight = scratch[0];
    std::vector<float>& nextSpeed = scratch[1];
    for (std::int32_t step = 0; step < count; ++step) {
        // Fetched anew in every substep, because the swap at its end exchanges the buffers.
        const float* h = height.data();
        const float* v = heightSpeed.data();
        float* outH = nextHeight.data();
        float* outV = nextSpeed.data();
        // The four neighbours' sum minus four times the own height, over the cell area 0.375 *
        // 0.375, measures how far the cell lies below its surroundings. That is turned into
        // acceleration by a factor growing with depth up to 2, so it never exceeds 2 * 9.81 * 0.45
        // = 8.829. The speed is updated first, and the new speed moves the height.
        const auto cell = [&](int i, float sum) {
            const float depth = cells[i].depth;
            const float acceleration =
                (sum - 4.0f * h[i]) / 0.140625f * (std::min(depth, 2.0f) * 9.81f * 0.45f);
            const float speed = (v[i] + acceleration * b) * speedDamping;
            const float limit = std::min(0.3f * depth, 0.18f);
            outV[i] = speed;
            outH[i] = std::clamp((h[i] + speed * b) * heightDamping, -limit, limit);
        };
        for (int r = 0; r < N; ++r) {
            int c = 0;
            // Alternates between cells before a run and the run itself. The loop goes one step
            // past the row's last run, with first set to N, to finish the cells behind it; a row
            // without runs is handled entirely by that step.
            for (std::int32_t k = rowRuns_[r]; k <= rowRuns_[r + 1]; ++k) {
                const int first = k < rowRuns_[r + 1] ? runs_[k].first : N;
                for (; c < first; ++c) {
                    const int i = r * N + c;
                    const std::uint8_t l = links[i];
                    // The buffer still holds older values, so dry cells must be written as well.
                    if (!Wet(cells[i])) {
                        outH[i] = 0.0f;
                        outV[i] = 0.0f;
                        continue;
                    }
                    const float own = h[i];
                    cell(i, ((OrOwn(h, i, l, 0, own) + OrOwn(h, i, l, 1, own)) +
                             OrOwn(h, i, l, 2, own)) +
                                OrOwn(h, i, l, 3, own));
                }
                if (k == rowRuns_[r + 1]) break;
                for (const int last = runs_[k].second; c < last; ++c) {
                    const int i = r * N + c;
                    // All four neighbours are linked here, so no bit is tested. The additions are
                    // grouped as in the slower branch, which keeps both results identical.
                    cell(i, ((h[i - 1] + h[i + 1]) + h[i - N]) + h[i + N]);
                }
            }
        }
        height.swap(nextHeight);
        heightSpeed.swap(nextSpeed);
    }
}

// Moves the water along its current and then corrects that current so that it hardly piles up or
// thins out. The steps depend on their order: the curl and divergence need the advected velocity,
// and the projection needs the solved pressure. Scratch arrays are reused between steps, so check
// which are still in use before adding another.
void WaterFluid::Flow(float t) {
    if (!Valid()) return;
    const float* vx = velocityX.data();
    const float* vz = velocityZ.data();

    // 1. Advection: carry the state back along the current, from the cells
    // of the same body only.
    {
        float* outVx = scratch[0].data();
        float* outVz = scratch[1].data();
        float* outH = scratch[2].data();
        float* outHs = scratch[3].data();
        float* outFoam = scratch[4].data();
        for (int r = 0; r < N; ++r) {
            for (int c = 0; c < N; ++c) {
                const int i = r * N + c;
                const CellData& cell = cells[i];
                if (!Wet(cell)) {
                    outVx[i] = outVz[i] = outH[i] = outHs[i] = outFoam[i] = 0.0f;
                    continue;
                }
                // Traces back to where the water was a time t ago, in cell units. A current of
                // exactly one cell per step reads from column c - 1.
                const float px = static_cast<float>(c) - t * vx[i] / kCell;
                const float pz = static_cast<float>(r) - t * vz[i] / kCell;
                const float floorX = std::floor(px);
                const float floorZ = std::floor(pz);
                const float fx = px - floorX;
                const float fz = pz - floorZ;
                // Far outside the grid nothing is counted; keep the integers sane.
                const auto c0 = static_cast<std::int32_t>(std::clamp(floorX, -2.0f, 130.0f));
                const auto r0 = static_cast<std::int32_t>(std::clamp(floorZ, -2.0f, 130.0f));
                const std::int32_t sc[4] = {c0, c0 + 1, c0, c0 + 1};
                const std::int32_t sr[4] = {r0, r0, r0 + 1, r0 + 1};
                // Shares of the four cells around that point, adding up to 1. With fx = 0.25 and
                // fz = 0 they are 0.75, 0.25, 0 and 0.
                const float sw[4] = {(1.0f - fx) * (1.0f - fz), fx * (1.0f - fz), (1.0f - fx) * fz,
                                     fx * fz};
                float weight = 0.0f;
                float sums[5] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
                for (int k = 0; k < 4; ++k) {
                    if (sc[k] < 0 || sc[k] >= N || sr[k] < 0 || sr[k] >= N) continue;
                    const int j = sr[k] * N + sc[k];
                    if (!WetIn(cells[j], cell.body)) continue;
                    const float w = sw[k];
                    // Only water of the same body is counted, and the sums are divided by the
                    // weight that was found. If just the 0.75 corner counts, dividing by 0.75
                    // gives back its full value, so the shore doesn't drain the waves.
                    weight += w;
                    sums[0] += w * vx[j];
                    sums[1] += w * vz[j];
                    sums[2] += w * height[j];
                    sums[3] += w * heightSpeed[j];
                    sums[4] += w * foam[j];
                }
                // No usable source: the cell keeps its state, which also avoids dividing by nearly
                // zero.
                if (weight <= 0.000001f) {
                    outVx[i] = vx[i];
                    outVz[i] = vz[i];
                    outH[i] = height[i];
                    outHs[i] = heightSpeed[i];
                    outFoam[i] = foam[i];
                    continue;
                }
                outVx[i] = sums[0] / weight;
                outVz[i] = sums[1] / weight;
                outH[i] = sums[2] / weight;
                outHs[i] = sums[3] / weight;
                outFoam[i] = sums[4] / weight;
            }
        }
        // Swapped together once every cell is done, because all five sums read the old fields.
        velocityX.swap(scratch[0]);
        velocityZ.swap(scratch[1]);
        height.swap(scratch[2]);
        heightSpeed.swap(scratch[3]);
        foam.swap(scratch[4]);
    }

    // 2. Relaxation towards the base flow, and foam where the current runs
    // into the shore.
    {
        const float relax = quorin_libm_expf(-0.9f * t);
        const float fade = quorin_libm_expf(-0.85f * t);
        for (int i = 0; i < kCells; ++i) {
            const CellData& cell = cells[i];
            if (!Wet(cell)) continue;
            const float fx = BaseFlow(cell.flowX);
            const float fz = BaseFlow(cell.flowZ);
            // Only the difference from the base flow decays, so undisturbed water keeps flowing at
            // that speed.
            velocityX[i] = (velocityX[i] - fx) * relax + fx;
            velocityZ[i] = (velocityZ[i] - fz) * relax + fz;
            // The dot product is the speed towards the shore. Taking the larger of base flow and
            // current keeps foam at a shore the river runs against, even where the walls have
            // already slowed the water.
            const float p = std::max(fx * wallX[i] + fz * wallZ[i],
                                     velocityX[i] * wallX[i] + velocityZ[i] * wallZ[i]);
            // Foam starts above a speed of 0.35 and grows fastest from 1.5 on. At 0.925, k is 0.5
            // and foam gains 0.7 per second. It may pass 1 here; the confinement step clamps it.
            const float k = std::clamp((p - 0.35f) / 1.15f, 0.0f, 1.0f);
            foam[i] = Smooth(k) * 1.4f * t + foam[i] * fade;
        }
    }

    // After the swaps the earlier pointers refer to scratch memory, so they are taken again.
    vx = velocityX.data();
    vz = velocityZ.data();
    const std::uint8_t* lk = links.data();

    // 3. Curl.
    for (int i = 0; i < kCells; ++i) {
        if (!Wet(cells[i])) {
            curl[i] = 0.0f;
            continue;
        }
        const std::uint8_t l = lk[i];
        // Despite the names, dz is the change of the z velocity along x, and dx the change of the
        // x velocity along z. Both span two cells, 0.75 in total.
        const float dz = OrOwn(vz, i, l, 1, vz[i]) - OrOwn(vz, i, l, 0, vz[i]);
        const float dx = OrOwn(vx, i, l, 3, vx[i]) - OrOwn(vx, i, l, 2, vx[i]);
        curl[i] = (dz - dx) / 0.75f;
    }

    // 4. Vorticity confinement keeps small eddies alive; strong ones foam.
    {
        float* magnitude = scratch[0].data();
        for (int i = 0; i < kCells; ++i) magnitude[i] = std::fabs(curl[i]);
        const float u = 0.6f * t * 0.375f;
        for (int i = 0; i < kCells; ++i) {
            if (!Wet(cells[i])) continue;
            const std::uint8_t l = lk[i];
            const float own = magnitude[i];
            const float gx = OrOwn(magnitude, i, l, 1, own) - OrOwn(magnitude, i, l, 0, own);
            const float gz = OrOwn(magnitude, i, l, 3, own) - OrOwn(magnitude, i, l, 2, own);
            // The small addend keeps the division defined where the curl is uniform.
            const float s = std::sqrt(gx * gx + gz * gz) + 0.00001f;
            // Pushes at right angles to the slope of the curl's strength, which spins the eddy up.
            // Writing in place does no harm because neighbours are read only from magnitude and
            // curl.
            velocityX[i] += (gz / s) * u * curl[i];
            velocityZ[i] -= (gx / s) * u * curl[i];
            // Eddies foam above a strength of 1 and reach the full rate at 3; a strength of 2
            // gives k = 0.5.
            const float k = std::clamp((own - 1.0f) * 0.5f, 0.0f, 1.0f);
            foam[i] = std::clamp(foam[i] + Smooth(k) * 0.9f * t, 0.0f, 1.0f);
        }
    }

    // 5. Divergence; the old pressure, damped, starts the solve.
    float* divergence = scratch[0].data();
    // Reuses the array that held the magnitudes. The divergence must then stay untouched through
    // all pressure iterations, which swap only scratch[1].
    for (int i = 0; i < kCells; ++i) {
        if (!Wet(cells[i])) {
            divergence[i] = 0.0f;
            pressure[i] = 0.0f;
            continue;
        }
        const std::uint8_t l = lk[i];
        const float dx = Mirror(vx, i, l, 1, vx[i]) - Mirror(vx, i, l, 0, vx[i]);
        const float dz = Mirror(vz, i, l, 3, vz[i]) - Mirror(vz, i, l, 2, vz[i]);
        // Divided by the two-cell distance and multiplied by the cell area, so each iteration can
        // simply subtract it from the neighbours' sum.
        divergence[i] = (dx + dz) / 0.75f * 0.375f * 0.375f;
        pressure[i] *= 0.95f;
    }

    // 6. Pressure by Jacobi iterations.
    for (int iteration = 0; iteration < 20; ++iteration) {
        // Taken again in each round because of the swap. All twenty rounds run, without a test for
        // convergence.
        const float* p = pressure.data();
        float* out = scratch[1].data();
        for (int r = 0; r < N; ++r) {
            int c = 0;
            for (std::int32_t k = rowRuns_[r]; k <= rowRuns_[r + 1]; ++k) {
                const int first = k < rowRuns_[r + 1] ? runs_[k].first : N;
                for (; c < first; ++c) {
                    const int i = r * N + c;
                    if (!Wet(cells[i])) {
                        out[i] = 0.0f;
                        continue;
                    }
                    const std::uint8_t l = lk[i];
                    const float own = p[i];
                    out[i] = (((OrWall(p, i, l, 0, own) + OrWall(p, i, l, 1, own)) +
                               OrWall(p, i, l, 2, own)) +
                              OrWall(p, i, l, 3, own) - divergence[i]) *
                             0.25f;
                }
                if (k == rowRuns_[r + 1]) break;
                for (const int last = runs_[k].second; c < last; ++c) {
                    const int i = r * N + c;
                    // Must keep the grouping of the general branch above, or a cell's result would
                    // depend on which branch handled it.
                    out[i] =
                        ((((p[i - 1] + p[i + 1]) + p[i - N]) + p[i + N]) - divergence[i]) * 0.25f;
                }
            }
        }
        pressure.swap(scratch[1]);
    }

    // 7. Projection: what the pressure says the current may not carry.
    {
        const float* p = pressure.data();
        float* reset = scratch[2].data();
        bool anyReset = false;
        for (int i = 0; i < kCells; ++i) {
            reset[i] = 0.0f;
            const CellData& cell = cells[i];
            if (!Wet(cell)) {
                velocityX[i] = 0.0f;
                velocityZ[i] = 0.0f;
                continue;
            }
            const std::uint8_t l = lk[i];
            const float own = p[i];
            // Subtracting the pressure slope removes the part of the current that would pile water
            // up. At a wall the own pressure is used, so that side adds no push.
            float x = velocityX[i] - (OrWall(p, i, l, 1, own) - OrWall(p, i, l, 0, own)) / 0.75f;
            float z = velocityZ[i] - (OrWall(p, i, l, 3, own) - OrWall(p, i, l, 2, own)) / 0.75f;
            // One bad value would spread to neighbours through advection and pressure. The cell
            // returns to its base flow, and its pressure is marked for clearing because the next
            // step starts from it.
            if (!std::isfinite(x) || !std::isfinite(z)) {
                x = BaseFlow(cell.flowX);
                z = BaseFlow(cell.flowZ);
                reset[i] = 1.0f;
                anyReset = true;
            }
            LimitSpeed(x, z);
            velocityX[i] = x;
            velocityZ[i] = z;
        }
        // Pressure is cleared only after every cell has read its neighbours.
        if (anyReset) {
            for (int i = 0; i < kCells; ++i) {
                if (reset[i] != 0.0f) pressure[i] = 0.0f;
            }
        }
    }
}

// Disturbs the water in a soft disc with height, foam and current. A negative body affects every
// body; otherwise only the named one. The lift changes the height alone, and later steps turn it
// into spreading waves. A position or radius that isn't finite, or a radius of 0 or less, does
// nothing.
void WaterFluid::Impulse(float x, float z, float radius, float lift, float amount,
                         std::int32_t body, float pushX, float pushZ) {
    if (!Valid() || !std::isfinite(x) || !std::isfinite(z) || !std::isfinite(radius) ||
        radius <= 0.0f) {
        return;
    }
    // One bad component drops the whole push, since the other alone would point in a wrong
    // direction.
    if (!std::isfinite(pushX) || !std::isfinite(pushZ)) {
        pushX = 0.0f;
        pushZ = 0.0f;
    }
    // A lift or foam that is not a number would stay in the water for good.
    if (!std::isfinite(lift)) lift = 0.0f;
    if (!std::isfinite(amount)) amount = 0.0f;
    const float r = std::clamp(radius, 0.1875f, 6.0f);
    const auto index = [](float v) {
        // Clamped as a float first, because converting a huge float to an integer is undefined.
        // Limits of -1 and N are enough to make the range empty for a disc beside the grid: on the
        // left c1 becomes -1 while c0 is 0.
        return static_cast<std::int32_t>(std::clamp(v, -1.0f, static_cast<float>(N)));
    };
    const std::int32_t c0 = std::max(0, index(std::floor((x - 2.0f * r - origin.x) / kCell)));
    const std::int32_t c1 = std::min(N - 1, index(std::ceil((x + 2.0f * r - origin.x) / kCell)));
    const std::int32_t r0 = std::max(0, index(std::floor((z - 2.0f * r - origin.y) / kCell)));
    const std::int32_t r1 = std::min(N - 1, index(std::ceil((z + 2.0f * r - origin.y) / kCell)));
    lift = std::clamp(lift, -0.18f, 0.18f);
    amount = std::clamp(amount, 0.0f, 1.0f);
    const float rr = r * r;
    for (std::int32_t row = r0; row <= r1; ++row) {
        for (std::int32_t col = c0; col <= c1; ++col) {
            const int i = row * N + col;
            const CellData& cell = cells[i];
            if (!Wet(cell) || (body >= 0 && cell.body != body)) continue;
            // Distances are measured from cell centres, hence the half cell.
            const float cx = origin.x + (static_cast<float>(col) + 0.5f) * kCell;
            const float cz = origin.y + (static_cast<float>(row) + 0.5f) * kCell;
            const float q = ((cx - x) * (cx - x) + (cz - z) * (cz - z)) / rr;
            // q is the squared distance in radii, so 4 is twice the radius, the same reach as the
            // box above.
            if (!(q <= 4.0f)) continue;
            // The weight is 1 at the centre, about 0.135 at one radius and about 0.0003 at the
            // cut-off, so the edge leaves no visible step.
            const float w = quorin_libm_expf(-2.0f * q);
            const float limit = HeightLimit(cell);
            height[i] = std::clamp(height[i] + lift * w, -limit, limit);
            foam[i] = std::clamp(foam[i] + amount * w, 0.0f, 1.0f);
            velocityX[i] += pushX * w;
            velocityZ[i] += pushZ * w;
            // Repeated pushes add up, so the sum is limited after each one.
            LimitSpeed(velocityX[i], velocityZ[i]);
        }
    }
    changed = true;
}

// Builds four floats per cell, height, the two velocity differences and foam, and only when
// something has changed since the last call. The returned reference is to the cached map, whose
// contents a later call may replace. A grid that isn't valid gives zeros at full size.
const std::vector<float>& WaterFluid::Data() const {
    if (!changed) return map;
    map.assign(static_cast<std::size_t>(kCells) * 4, 0.0f);
    if (Valid()) {
        for (int r = 0; r < N; ++r) {
            for (int c = 0; c < N; ++c) {
                const int i = r * N + c;
                const CellData& cell = cells[i];
                float* texel = map.data() + static_cast<std::size_t>(i) * 4;
                if (Wet(cell)) {
                    texel[0] = height[i];
                    // Stores how far the current departs from the cell's base flow, so undisturbed
                    // water gives 0.
                    texel[1] = std::isfinite(cell.flowX) ? velocityX[i] - BaseFlow(cell.flowX)
                                                         : velocityX[i];
                    texel[2] = std::isfinite(cell.flowZ) ? velocityZ[i] - BaseFlow(cell.flowZ)
                                                         : velocityZ[i];
                    texel[3] = foam[i];
                    continue;
                }
                // A dry cell takes its wet neighbours' mean height, so the
                // shore adds no false slope where the shaders look one cell over.
                const int cols[4] = {c - 1, c + 1, c, c};
                const int rows[4] = {r, r, r - 1, r + 1};
                // Water of any body counts here. Wet neighbours at 0.1 and 0.04 give 0.07; without
                // any, the height stays 0. The other three values of a dry cell stay 0 too.
                float sum = 0.0f;
                int count = 0;
                for (int d = 0; d < 4; ++d) {
                    if (cols[d] < 0 || cols[d] >= N || rows[d] < 0 || rows[d] >= N) continue;
                    const int j = rows[d] * N + cols[d];
                    if (!Wet(cells[j])) continue;
                    sum += height[j];
                    ++count;
                }
                if (count > 0) texel[0] = sum / static_cast<float>(count);
            }
        }
    }
    changed = false;
    return map;
}

}  // namespace quorin::core
