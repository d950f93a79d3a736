// The sea shore field: distance to the shore, swell phase bent around the
// coast, exposure behind land and the wave factor, on a grid over the terrain.

#include "core/scene/sea_shore.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <queue>
#include <utility>

#include "core/scene/scene_math.h"

namespace quorin::core {

namespace {

// Uses tanh x = 1 - 2 / (e^(2x) + 1); above 9 the dropped term is only about 3e-8, so the result
// is taken as 1.
float TanhApprox(float x) {
    return x > 9.0f ? 1.0f : 1.0f - 2.0f / (quorin_libm_expf(2.0f * x) + 1.0f);
}

using Entry = std::pair<double, std::int32_t>;
using Queue = std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>>;

// Order matters: the first four entries are the side neighbours, the first eight add the
// diagonals, and all sixteen add the knight's moves. Loops below take a prefix of 4 or 8, so a
// reordering would change their neighbourhoods.
constexpr int kOffsets[16][2] = {{1, 0},  {-1, 0}, {0, 1},  {0, -1}, {1, 1},  {1, -1},
                                 {-1, 1}, {-1, -1}, {1, 2}, {1, -2}, {-1, 2}, {-1, -2},
                                 {2, 1},  {2, -1}, {-2, 1}, {-2, -1}};

bool Cancelled(const std::atomic<bool>* cancel) {
    return cancel != nullptr && cancel->load(std::memory_order_relaxed);
}

}  // namespace

// Solves omega^2 = g k tanh(k h) for k: an explicit estimate from the deep-water number k0, then
// one Newton step. For omega 1 at 1 m the estimate is about 0.322 and the step brings it to 0.325.
float SeaWave::Number(float omega, float depth) {
    const float h = std::max(0.02f, depth);
    const float k0 = omega * omega / 9.81f;
    const float x = quorin_libm_powf(k0 * h, 0.75f);
    const float t = x > 9.0f ? 1.0f : 1.0f - 2.0f / (quorin_libm_expf(2.0f * x) + 1.0f);
    float k = k0 / quorin_libm_powf(t, 0.6666667f);
    const float r = TanhApprox(k * h);
    // The derivative of g k tanh(k h) by k, the divisor of the Newton step; the step is skipped
    // unless it is positive.
    const float fp = 9.81f * k * h * (1.0f - r * r) + 9.81f * r;
    if (fp > 0.0f) k = k - (9.81f * k * r - omega * omega) / fp;
    return k;
}

// The square root of deep-water group speed over local group speed. In deep water n is 0.5 and k
// is omega^2 / g, so cg equals cg0 and the result is 1.
float SeaWave::Shoaling(float omega, float depth) {
    const float k = Number(omega, depth);
    const float x = 2.0f * k * std::max(0.02f, depth);
    // n is the ratio of group to phase speed, 0.5 (1 + x / sinh x) with x = 2 k h. Past 20 the
    // fraction is below 1e-7, so the deep-water limit stands in for it.
    const float n = x > 20.0f
                        ? 0.5f
                        : 0.5f * (1.0f + x / (0.5f * (quorin_libm_expf(x) - quorin_libm_expf(-x))));
    const float cg = omega * n / k;
    const float cg0 = 4.905f / omega;
    return std::sqrt(cg0 / cg);
}

// Combines a wave-setup-like slope term with a swash term, both scaled by the root of height times
// deep-water wave length. Height 1, period 8 and slope 0.1 give a length of 99.9 and a run-up of
// about 0.92 m; the 0.004 keeps it above zero on a flat beach.
float SeaWave::RunUp(float height, float period, float slope) {
    const float beta = std::clamp(slope, 0.0f, 0.2f);
    const float l0 = (9.81f * period) * period / 6.2831855f;
    const float p = height * l0;
    return 1.1f * (0.5f * std::sqrt((0.563f * beta * beta + 0.004f) * p) +
                   0.35f * beta * std::sqrt(p));
}

// The longer side rounded up to whole cells, so 300.2 m gives 301. The negated comparison also
// sends a NaN side to 64.
std::int32_t ShoreFieldSize(const Terrain& terrain) {
    const float side = std::ceil(std::max(terrain.width, terrain.depth));
    if (!(side >= 64.0f)) return 64;
    if (side >= 512.0f) return 512;
    return static_cast<std::int32_t>(side);
}

// Runs in stages that each need the one before: sort cells into sea and other, spread shore
// distance, spread phase over the sea, sweep exposure downwind, extend phase over land, then pack
// the values and difference them into slopes. The grid is square in cells even when the terrain is
// not, so a cell's width and depth are kept apart throughout.
ShoreField BuildShoreField(const Terrain& terrain, const WaterBody& sea, std::int32_t size,
                           const std::atomic<bool>* cancel) {
    const int n = std::clamp(size, 2, 4096);
    const std::size_t cells = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
    const float theta = 3.1415927f * sea.swellDirection / 180.0f;
    const float cs = quorin_libm_cosf(theta), sn = quorin_libm_sinf(theta);
    const float omega = 6.2831855f / sea.swellPeriod;
    const float cw = terrain.width / static_cast<float>(n);
    const float cd = terrain.depth / static_cast<float>(n);
    const float ox = terrain.originX - 0.5f * terrain.width;
    const float oz = terrain.originZ - 0.5f * terrain.depth;
    const bool hasSamples = !terrain.heights.empty();
    auto cx = [&](int i) { return (static_cast<float>(i) + 0.5f) * cw + ox; };
    auto cz = [&](int j) { return (static_cast<float>(j) + 0.5f) * cd + oz; };
    auto idx = [n](int i, int j) {
        return static_cast<std::size_t>(j) * static_cast<std::size_t>(n) +
               static_cast<std::size_t>(i);
    };
    auto inside = [n](int i, int j) { return i >= 0 && j >= 0 && i < n && j < n; };
    auto stepLength = [&](int dx, int dz) {
        const float a = static_cast<float>(dx) * cw, b = static_cast<float>(dz) * cd;
        return std::sqrt(static_cast<double>(a) * a + static_cast<double>(b) * b);
    };

    std::vector<float> depth(cells), wave(cells, 0.0f);
    std::vector<std::uint8_t> isSea(cells, 0);
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            const std::size_t c = idx(i, j);
            // Positive under water and negative above it; a terrain without height samples counts
            // as ground at height 0.
            depth[c] = hasSamples ? sea.level - terrain.Height(cx(i), cz(j)) : sea.level;
            const WaterHit hit = terrain.WaterAt(cx(i), cz(j));
            // The body is compared by address, so `sea` must be the very object WaterAt points to;
            // an equal copy would match no cell.
            if (hit.body == &sea && depth[c] > 0.0f) {
                isSea[c] = 1;
                // Half the swell height is added to the depth so that the wave number does not
                // shoot up in the last shallow cells: 0.1 m of water under a 1 m swell counts as
                // 0.6 m.
                wave[c] = SeaWave::Number(omega, depth[c] + 0.5f * sea.swellHeight);
            }
        }
    }
    if (Cancelled(cancel)) return {};

    // Shore distance through cells of the same side.
    std::vector<double> dist(cells, 1e9);
    // Holds the index of a sea cell for cells of either side; -1 means no shore was reached.
    std::vector<std::int32_t> nearest(cells, -1);
    Queue queue;
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            const std::size_t c = idx(i, j);
            for (int k = 0; k < 4; ++k) {
                const int ni = i + kOffsets[k][0], nj = j + kOffsets[k][1];
                if (!inside(ni, nj) || isSea[idx(ni, nj)] == isSea[c]) continue;
                // Whichever side c is on, s is the sea cell of the pair and d the other one.
                const std::size_t s = isSea[c] ? c : idx(ni, nj);
                const std::size_t d = isSea[c] ? idx(ni, nj) : c;
                float t = 0.5f;
                if (depth[d] < 0.0f) {
                    // The waterline's place between the two centres by linear depth: 1 m of water
                    // beside ground 3 m above it gives t = 0.25, so the sea cell is a quarter step
                    // from the shore and the land cell three quarters. A neighbour that is not
                    // above the level keeps the halfway guess.
                    t = std::clamp(depth[s] / (depth[s] - depth[d]), 0.0f, 1.0f);
                }
                const double step = stepLength(kOffsets[k][0], kOffsets[k][1]);
                const double cand = isSea[c] ? step * t : step * (1.0f - t);
                if (cand < dist[c]) {
                    dist[c] = cand;
                    nearest[c] = static_cast<std::int32_t>(s);
                    queue.push({cand, static_cast<std::int32_t>(c)});
                }
            }
        }
    }
    while (!queue.empty()) {
        const auto [e, ci] = queue.top();
        queue.pop();
        const std::size_t c = static_cast<std::size_t>(ci);
        // An improved cell is pushed again rather than updated in the queue, so entries longer
        // than the recorded distance are stale and dropped.
        if (e > dist[c]) continue;
        const int i = ci % n, j = ci / n;
        for (const auto& o : kOffsets) {
            const int ni = i + o[0], nj = j + o[1];
            if (!inside(ni, nj)) continue;
            const std::size_t m = idx(ni, nj);
            // Paths stay on their own side, so distance at sea goes around a headland instead of
            // across it.
            if (isSea[m] != isSea[c]) continue;
            const double cand = e + stepLength(o[0], o[1]);
            if (cand < dist[m]) {
                dist[m] = cand;
                nearest[m] = nearest[c];
                queue.push({cand, static_cast<std::int32_t>(m)});
            }
        }
    }
    if (Cancelled(cancel)) return {};

    // Swell phase accumulated from open water along the shortest path.
    std::vector<double> phase(cells, 1e18);
    // Half the deep-water wave length, about 50 m for a period of 8 s; cells at least this deep
    // seed the phase as open water.
    const double halfLength = 3.1415927f / (omega * omega / 9.81f);
    float edgeDepth = 0.0f;
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            if ((i == 0 || j == 0 || i == n - 1 || j == n - 1) && isSea[idx(i, j)]) {
                edgeDepth = std::max(edgeDepth, depth[idx(i, j)]);
            }
        }
    }
    std::int32_t deepest = -1;
    bool seeded = false;
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            const std::size_t c = idx(i, j);
            if (!isSea[c]) continue;
            if (deepest < 0 || depth[c] > depth[static_cast<std::size_t>(deepest)]) {
                deepest = static_cast<std::int32_t>(c);
            }
            const bool edge = i == 0 || j == 0 || i == n - 1 || j == n - 1;
            // Only the deeper part of the grid's edge seeds: with 20 m as the deepest edge cell,
            // those from 10 m on. Shallower edge cells get their phase from the spreading below.
            if ((edge && depth[c] >= 0.5f * edgeDepth) || depth[c] >= halfLength) {
                // Phase of a plane wave: the position projected on the swell direction, times the
                // cell's wave number.
                phase[c] = (static_cast<double>(cx(i)) * cs + static_cast<double>(cz(j)) * sn) *
                           static_cast<double>(wave[c]);
                queue.push({phase[c], static_cast<std::int32_t>(c)});
                seeded = true;
            }
        }
    }
    // A sea with no seed of either kind starts from its deepest cell, so it still gets a phase.
    if (!seeded && deepest >= 0) {
        const std::size_t c = static_cast<std::size_t>(deepest);
        const int i = deepest % n, j = deepest / n;
        phase[c] = (static_cast<double>(cx(i)) * cs + static_cast<double>(cz(j)) * sn) *
                   static_cast<double>(wave[c]);
        queue.push({phase[c], deepest});
    }
    auto seaAt = [&](int i, int j) { return inside(i, j) && isSea[idx(i, j)] != 0; };
    while (!queue.empty()) {
        const auto [p, ci] = queue.top();
        queue.pop();
        const std::size_t c = static_cast<std::size_t>(ci);
        // Seed phases may be negative, but each step adds a positive amount, so the smallest entry
        // is final when popped and larger leftovers are stale.
        if (p > phase[c]) continue;
        const int i = ci % n, j = ci / n;
        for (const auto& o : kOffsets) {
            const int dx = o[0], dz = o[1];
            const int ni = i + dx, nj = j + dz;
            if (!seaAt(ni, nj)) continue;
            const int sx = dx > 0 ? 1 : -1, sz = dz > 0 ? 1 : -1;
            const int adx = std::abs(dx), adz = std::abs(dz);
            // Keeps the phase from leaking through land: a diagonal needs one of its two side
            // cells to be sea, a knight's move both cells it passes between. The move (1, 2) needs
            // (0, 1) and (1, 1).
            bool allowed = true;
            if (adx == 1 && adz == 1) {
                allowed = seaAt(i + dx, j) || seaAt(i, j + dz);
            } else if (adx == 1 && adz == 2) {
                allowed = seaAt(i, j + sz) && seaAt(i + dx, j + sz);
            } else if (adx == 2 && adz == 1) {
                allowed = seaAt(i + sx, j) && seaAt(i + sx, j + dz);
            }
            if (!allowed) continue;
            const std::size_t m = idx(ni, nj);
            // Mean wave number of the two cells times the step's length. Shallow water has larger
            // numbers, so phase grows faster there and the crests bend towards the shore.
            const double cand = p + 0.5 * (static_cast<double>(wave[m]) + wave[c]) *
                                        stepLength(dx, dz);
            if (cand < phase[m]) {
                phase[m] = cand;
                queue.push({cand, static_cast<std::int32_t>(m)});
            }
        }
    }

    // Exposure: land casts a softened shadow along the direction of travel.
    std::vector<float> exposure(cells, 1.0f);
    // Sweeps along the axis on which the swell crosses more cells, which holds the sideways shift
    // per line to at most one cell.
    const bool byColumns = std::fabs(cs) / cw >= std::fabs(sn) / cd;
    {
        const int lines = n;
        const bool forward = byColumns ? cs >= 0.0f : sn >= 0.0f;
        const int sgn = forward ? 1 : -1;
        float shift = 0.0f;
        if (byColumns && std::fabs(cs) > 0.000001f) shift = (sn / cs) * (cw / cd);
        if (!byColumns && std::fabs(sn) > 0.000001f) shift = (cs / sn) * (cd / cw);
        auto cell = [&](int line, int along) { return byColumns ? idx(line, along) : idx(along, line); };
        for (int step = 0; step < lines; ++step) {
            // Lines are taken in the direction of travel, so the upstream line `prev` is finished
            // before it is read.
            const int line = forward ? step : n - 1 - step;
            const int prev = line - sgn;
            // Exposure of the upstream line at a fractional row, blended linearly between its two
            // neighbours.
            auto V = [&](float y) {
                const float fy = std::floor(y);
                auto read = [&](float r) {
                    // Rows far outside the grid read as open water.
                    if (!(r >= 0.0f) || r > static_cast<float>(n - 1)) return 1.0f;
                    return exposure[cell(prev, static_cast<int>(r))];
                };
                const float t = y - fy;
                return read(fy) * (1.0f - t) + read(fy + 1.0f) * t;
            };
            for (int r = 0; r < n; ++r) {
                const std::size_t c = cell(line, r);
                if (!isSea[c]) {
                    exposure[c] = 0.0f;
                } else if (prev < 0 || prev >= n) {
                    exposure[c] = 1.0f;
                } else {
                    // With a shift of 0.5, row 10 looks back to 9.5, the mean of rows 9 and 10.
                    // The weights sum to 1, so open water stays at 1, while the side samples let a
                    // shadow fill in with distance.
                    const float y = static_cast<float>(r) - shift;
                    exposure[c] = 0.8f * V(y) + 0.1f * (V(y + 1.0f) + V(y - 1.0f));
                }
            }
        }
    }

    // Phase on land, carried in from the nearest sea cell and smoothed.
    auto landPhased = [&](std::size_t c) {
        return !isSea[c] && nearest[c] >= 0 && phase[static_cast<std::size_t>(nearest[c])] < 1e17;
    };
    std::vector<double> land(cells, 0.0);
    for (std::size_t c = 0; c < cells; ++c) {
        if (landPhased(c)) land[c] = phase[static_cast<std::size_t>(nearest[c])];
    }
    std::vector<double> next = land;
    for (int pass = 0; pass < 6; ++pass) {
        for (int j = 0; j < n; ++j) {
            for (int i = 0; i < n; ++i) {
                const std::size_t c = idx(i, j);
                // Copied first because the buffers are swapped after the pass: cells that are
                // skipped must hold their value in both.
                next[c] = land[c];
                if (!landPhased(c)) continue;
                double sum = 0.0;
                int count = 0;
                for (int k = 0; k < 8; ++k) {
                    const int ni = i + kOffsets[k][0], nj = j + kOffsets[k][1];
                    if (!inside(ni, nj)) continue;
                    const std::size_t m = idx(ni, nj);
                    // Sea phases feed the average but are not changed, so the land phase stays
                    // tied to the water at the shore.
                    if (isSea[m] && phase[m] < 1e17) {
                        sum += phase[m];
                        ++count;
                    } else if (landPhased(m)) {
                        sum += land[m];
                        ++count;
                    }
                }
                // Halfway to the neighbours' mean: 10 among neighbours averaging 14 becomes 12.
                if (count != 0) next[c] = (0.5 * sum) / count + 0.5 * land[c];
            }
        }
        land.swap(next);
        if (Cancelled(cancel)) return {};
    }
    if (Cancelled(cancel)) return {};

    ShoreField out;
    out.size = n;
    out.originX = ox;
    out.originZ = oz;
    out.width = terrain.width;
    out.depth = terrain.depth;
    out.values.resize(4 * cells);
    out.slopes.resize(4 * cells);
    for (std::size_t c = 0; c < cells; ++c) {
        float* v = &out.values[4 * c];
        v[1] = depth[c];
        if (isSea[c]) {
            v[0] = static_cast<float>(dist[c]);
            if (phase[c] < 1e17) {
                v[2] = static_cast<float>(phase[c]);
                // Full shadow still leaves 0.12 of the swell, before shoaling scales it by depth.
                v[3] = (0.88f * exposure[c] + 0.12f) * SeaWave::Shoaling(omega, depth[c]);
            } else {
                v[2] = 0.0f;
                // A negative factor marks sea that no phase path reached, since real factors are
                // positive.
                v[3] = -1.0f;
            }
        } else {
            // Negative on land; without any sea cell on the grid it stays at -1e9.
            v[0] = -static_cast<float>(dist[c]);
            if (nearest[c] >= 0 && phase[static_cast<std::size_t>(nearest[c])] < 1e17) {
                v[2] = static_cast<float>(land[c]);
                // Land takes the exposure of its nearest sea cell, without shoaling.
                v[3] = 0.88f * exposure[static_cast<std::size_t>(nearest[c])] + 0.12f;
            } else {
                v[2] = 0.0f;
                // -1 when the nearest sea cell has no phase, 0 when there is no such cell.
                v[3] = nearest[c] >= 0 ? -1.0f : 0.0f;
            }
        }
    }
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            // Central differences inside, one-sided at the border: the divisor uses the real span
            // of two cells or one, and n of at least 2 keeps it from being zero.
            const int i0 = std::max(i - 1, 0), i1 = std::min(i + 1, n - 1);
            const int j0 = std::max(j - 1, 0), j1 = std::min(j + 1, n - 1);
            float* s = &out.slopes[4 * idx(i, j)];
            for (int k = 0; k < 2; ++k) {
                // Channel 2 is phase and channel 1 depth, which gives the slope order phase x,
                // phase z, depth x, depth z.
                const std::size_t ch = k == 0 ? 2 : 1;
                s[2 * k] = (out.values[4 * idx(i1, j) + ch] - out.values[4 * idx(i0, j) + ch]) /
                           (static_cast<float>(i1 - i0) * cw);
                s[2 * k + 1] = (out.values[4 * idx(i, j1) + ch] - out.values[4 * idx(i, j0) + ch]) /
                               (static_cast<float>(j1 - j0) * cd);
            }
        }
    }
    return out;
}

}  // namespace quorin::core
