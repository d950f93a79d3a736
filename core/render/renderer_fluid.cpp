// The interactive water around the camera: a 128 x 128 grid of 0.375 m cells
// that follows the camera in steps of 4 m, described cell by cell to the
// fluid as water depth, river current and owning body, advanced with the
// frame time, stirred by a wading character and by every waterfall that lands
// on water, and uploaded each frame into the float texture the water program
// samples as "fluidMap".

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/foundation/libm.h"
#include "core/render/renderer.h"
#include "core/render/world_render_state.h"
#include "core/render/world_view.h"
#include "core/rhi/api.h"
#include "core/rhi/image.h"
#include "core/scene/water_bodies.h"

namespace quorin::core {

namespace {

constexpr float kCell = WaterFluid::kCell;
constexpr int kSize = WaterFluid::kSize;
constexpr float kHalfSide = 0.5f * kSize * kCell;  // 24 m
// Origins sit on whole cells, so the first shift that reaches this is 11 cells, or 4.125 m.
constexpr float kMoveStep = 4.0f;
// Caps one fluid step in seconds; after a longer frame the water falls behind instead of taking a
// single large step.
constexpr float kLongestStep = 0.1f;

// Even-odd rule; a point on an edge counts as inside.
bool InsideOutline(const std::vector<WaterPoint>& outline, float x, float z) {
    const std::size_t n = outline.size();
    bool inside = false;
    for (std::size_t k = 0; k < n; ++k) {
        const WaterPoint& p = outline[k == 0 ? n - 1 : k - 1];
        const WaterPoint& q = outline[k];
        // Twice the signed area of the triangle formed by the edge and the point. It grows with
        // edge length, so the tolerance grows too, and the bounds test below confines the match to
        // the segment instead of its whole line.
        const float cross = (z - q.z) * (p.x - q.x) - (x - q.x) * (p.z - q.z);
        const float tolerance = 1e-5f * std::max(1.0f, std::fabs(p.x - q.x) + std::fabs(p.z - q.z));
        if (std::fabs(cross) <= tolerance && x >= std::min(p.x, q.x) - 1e-5f &&
            x <= std::max(p.x, q.x) + 1e-5f && z >= std::min(p.z, q.z) - 1e-5f &&
            z <= std::max(p.z, q.z) + 1e-5f)
            return true;
        // Comparing both ends with the same strict test counts a shared vertex once and skips
        // horizontal edges, so p.z - q.z cannot be zero in the division.
        if ((q.z > z) != (p.z > z) && x < q.x + (z - q.z) * (p.x - q.x) / (p.z - q.z))
            inside = !inside;
    }
    return inside;
}

// The river's water at a point through its cached spans: level, priority and
// current of the first covering triangle of highest priority.
bool RiverCell(const RiverCache& cache, float x, float z, float& level, float& priority,
               float& flowX, float& flowZ) {
    bool hit = false;
    for (std::size_t s = 0; s < cache.spanBoxes.size(); ++s) {
        const SpanRect& box = cache.spanBoxes[s];
        if (!(x >= box[0] && z >= box[1] && x <= box[2] && z <= box[3])) continue;
        for (const RiverTriangle& t : cache.strips[s]) {
            // Twice the signed area, the divisor of the barycentric weights. Dividing by the
            // signed value makes the test work for either winding, and slivers near zero are
            // skipped.
            const float g = (t.z1 - t.z2) * (t.x0 - t.x2) + (t.x2 - t.x1) * (t.z0 - t.z2);
            if (std::fabs(g) < 1e-12f) continue;
            const float l0 = ((t.z1 - t.z2) * (x - t.x2) + (t.x2 - t.x1) * (z - t.z2)) / g;
            const float l1 = ((t.z2 - t.z0) * (x - t.x2) + (t.x0 - t.x2) * (z - t.z2)) / g;
            const float l2 = 1.0f - l0 - l1;
            // The small negative allowance keeps a point on an edge shared by two triangles from
            // slipping between them through rounding.
            if (l0 < -1e-5f || l1 < -1e-5f || l2 < -1e-5f) continue;
            // Equal levels keep the earlier triangle. Priority is the triangle's mean level, while
            // the level handed back is interpolated at the point, so the two usually differ on a
            // sloping stretch.
            if (hit && !(t.meanLevel > priority)) continue;
            hit = true;
            priority = t.meanLevel;
            level = l0 * t.level0 + l1 * t.level1 + l2 * t.level2;
            flowX = t.flowX;
            flowZ = t.flowZ;
        }
    }
    return hit;
}

// Compares in list order and with exact floats, so reordering the list or the slightest edit
// counts as a change and makes UpdateFluid reconfigure the fluid.
bool SameWaterfalls(const std::vector<Waterfall>& a, const std::vector<Waterfall>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const Waterfall& p = a[i];
        const Waterfall& q = b[i];
        if (p.id != q.id || p.enabled != q.enabled || p.from != q.from || p.to != q.to ||
            p.x != q.x || p.y != q.y || p.z != q.z || p.yaw != q.yaw || p.width != q.width ||
            p.flow != q.flow || p.foam != q.foam || p.mist != q.mist)
            return false;
    }
    return true;
}

// Samples every cell the old grid cannot supply.
void SampleCells(const Terrain& terrain, Vector2 origin, std::vector<WaterFluid::CellData>& cells,
                 const std::vector<bool>& copied) {
    const std::vector<WaterBody>& bodies = terrain.bodies;
    std::vector<RiverCache> rivers;
    // Maps a body's index to its entry in rivers, or -1 for other kinds. The caches are built once
    // here so that the loop over up to 16384 cells only reads them.
    std::vector<int> riverOf(bodies.size(), -1);
    for (std::size_t b = 0; b < bodies.size(); ++b) {
        if (bodies[b].kind != WaterBody::River) continue;
        riverOf[b] = static_cast<int>(rivers.size());
        rivers.emplace_back(bodies[b]);
    }
    for (int r = 0; r < kSize; ++r) {
        // Samples at the cell centre; origin is the grid's minimum corner and its y holds world z.
        // With an origin of -24, row 0 is sampled at -23.8125.
        const float z = origin.y + (static_cast<float>(r) + 0.5f) * kCell;
        for (int c = 0; c < kSize; ++c) {
            const std::size_t index = static_cast<std::size_t>(r) * kSize + c;
            if (copied[index]) continue;
            const float x = origin.x + (static_cast<float>(c) + 0.5f) * kCell;
            int winner = -1;
            // These zeros are never compared, because the first covering body wins through winner
            // < 0; bodies with levels below zero therefore work too.
            float bestPriority = 0.0f, bestLevel = 0.0f, bestFlowX = 0.0f, bestFlowZ = 0.0f;
            for (std::size_t b = 0; b < bodies.size(); ++b) {
                const WaterBody& body = bodies[b];
                if (!body.enabled) continue;
                float level = body.level, priority = body.level, flowX = 0.0f, flowZ = 0.0f;
                bool covers = false;
                if (body.kind == WaterBody::River)
                    covers = RiverCell(rivers[static_cast<std::size_t>(riverOf[b])], x, z, level,
                                       priority, flowX, flowZ);
                else
                    covers = body.outline.empty() || InsideOutline(body.outline, x, z);
                if (!covers) continue;
                // The highest priority wins, and equal priorities go to the lower id, so the
                // result does not depend on the order of the bodies.
                const bool better = winner < 0 || priority > bestPriority ||
                                    (priority == bestPriority &&
                                     body.id < bodies[static_cast<std::size_t>(winner)].id);
                if (!better) continue;
                winner = static_cast<int>(b);
                bestPriority = priority;
                bestLevel = level;
                bestFlowX = body.kind == WaterBody::River ? flowX : 0.0f;
                bestFlowZ = body.kind == WaterBody::River ? flowZ : 0.0f;
            }
            // A cell that no body covers keeps its default CellData.
            if (winner < 0) continue;
            WaterFluid::CellData& cell = cells[index];
            // Ground above the water gives depth 0, yet the cell still records its body: level 2.0
            // over terrain at 2.5 is dry but owned.
            cell.depth = std::max(0.0f, bestLevel - terrain.Height(x, z));
            cell.flowX = bestFlowX;
            cell.flowZ = bestFlowZ;
            // An index into terrain.bodies, not a body id. It holds only while that list is
            // unchanged, which is why cells are reused only under the same water generation.
            cell.body = winner;
        }
    }
}

}  // namespace

// Works in a fixed order: choose the origin, rebuild the cell description if anything changed,
// step the fluid, add the wader's and waterfalls' impulses, then upload. Impulses added after the
// step show in this frame's texture and are advanced by the next step. The Vector2 arguments carry
// world z in y.
void Renderer::UpdateFluid(const RenderWorldView& view, Camera3D camera, float time, bool wading,
                           Vector2 waderPosition, float strength, Vector2 waderVelocity) {
    const Scene* scene = view.scene;
    static const std::vector<Waterfall> kNoWaterfalls;
    const std::vector<Waterfall>& waterfallList =
        scene != nullptr ? scene->waterfalls : kNoWaterfalls;
    const std::uint64_t waterKey =
        view.renderState != nullptr ? view.renderState->waterGeneration : 0;
    const void* world = view.world;

    // Snapping the corner to whole cells lets a move shift old cells without resampling them. A
    // camera at x = 10 gives floor(-14 / 0.375) = -38 cells, or -14.25 m.
    const Vector2 snapped{std::floor((camera.position.x - kHalfSide) / kCell) * kCell,
                          std::floor((camera.position.z - kHalfSide) / kCell) * kCell};
    // Otherwise the old origin stays, so the camera drifts off centre by up to the move step
    // before the grid follows.
    const bool recentre = world != fluidWorld || fluidCells.cells.empty() ||
                          std::fabs(snapped.x - fluid.origin.x) >= kMoveStep ||
                          std::fabs(snapped.y - fluid.origin.y) >= kMoveStep;
    const Vector2 origin = recentre ? snapped : fluid.origin;
    // Time running backwards counts as a restart, just like another world or an edited waterfall
    // list.
    const bool reconfigure =
        world != fluidWorld || time < fluidTime || !SameWaterfalls(waterfallList, fluidWaterfalls);
    const bool moved = origin.x != fluid.origin.x || origin.y != fluid.origin.y;

    // Must be read before fluidTime is overwritten below; a clock that runs backwards gives 0.
    float dt = std::min(kLongestStep, std::max(0.0f, time - fluidTime));
    if (moved || waterKey != fluidWaterRevision || reconfigure) {
        std::vector<WaterFluid::CellData> cells(WaterFluid::kCells);
        std::vector<bool> copied(WaterFluid::kCells, false);
        // Old cells are reusable only if nothing but the origin changed; a new water generation
        // has every cell sampled again, even during a move.
        if (!reconfigure && moved && waterKey == fluidWaterRevision &&
            fluidCells.cells.size() == static_cast<std::size_t>(WaterFluid::kCells)) {
            // Rounding matters because the quotient may land just under a whole number and a plain
            // cast would lose a cell. A shift of 4.125 m gives dx = 11: new column 0 takes old
            // column 11, and columns 117 to 127 are left for sampling.
            const int dx = static_cast<int>(std::round((origin.x - fluidCells.origin.x) / kCell));
            const int dz = static_cast<int>(std::round((origin.y - fluidCells.origin.y) / kCell));
            for (int r = 0; r < kSize; ++r) {
                const int sr = r + dz;
                if (sr < 0 || sr >= kSize) continue;
                for (int c = 0; c < kSize; ++c) {
                    const int sc = c + dx;
                    if (sc < 0 || sc >= kSize) continue;
                    const std::size_t to = static_cast<std::size_t>(r) * kSize + c;
                    cells[to] = fluidCells.cells[static_cast<std::size_t>(sr) * kSize + sc];
                    copied[to] = true;
                }
            }
        }
        if (scene != nullptr) SampleCells(scene->terrain, origin, cells, copied);

        // Reconfiguring takes precedence over moving, since a new world usually brings a new
        // origin as well.
        if (reconfigure)
            fluid.Configure(origin.x, origin.y, cells);
        else if (moved)
            fluid.Move(origin.x, origin.y, cells);
        else
            fluid.Refresh(cells);
        // Record what the grid was built from, for the next call's comparisons. The cells are
        // moved out only after the fluid has read them.
        fluidCells.origin = origin;
        fluidCells.cells = std::move(cells);
        fluidWorld = world;
        fluidWaterRevision = waterKey;
        fluidWaterfalls = waterfallList;
        // A freshly configured fluid starts without advancing, and the zero also holds back the
        // waterfalls' impulses for this frame.
        if (reconfigure) dt = 0.0f;
    }
    fluidTime = time;
    fluid.Step(dt);

    if (wading) {
        const float speed =
            std::sqrt(waderVelocity.x * waderVelocity.x + waderVelocity.y * waderVelocity.y);
        // Scales the velocity so that the push has length min(0.6, 0.45 * speed), times twice the
        // strength capped at 1. At speed 2 and strength 0.5 or more, k is 0.3 and the push 0.6.
        // The floor on the divisor covers a wader standing still.
        const float k = std::min(0.6f, 0.45f * speed) *
                        std::min(1.0f, std::max(0.0f, 2.0f * strength)) / std::max(0.001f, speed);
        fluid.Impulse(waderPosition.x, waderPosition.y, 0.7f,
                      std::min(0.09f, std::max(0.0f, 0.075f * strength)),
                      std::min(0.8f, std::max(0.0f, 0.5f * strength)), -1, waderVelocity.x * k,
                      waderVelocity.y * k);
    }

    if (scene != nullptr) {
        const std::vector<WaterBody>& bodies = scene->terrain.bodies;
        // Taken by value, because the position is rewritten below while the scene, and the list
        // compared by SameWaterfalls, must stay untouched.
        for (Waterfall fall : scene->waterfalls) {
            // A fall without a source, or whose source id is not found, keeps its own placement.
            if (fall.from != 0) {
                const auto source =
                    std::find_if(bodies.begin(), bodies.end(),
                                 [&](const WaterBody& b) { return b.id == fall.from; });
                if (source != bodies.end()) {
                    if (source->kind == WaterBody::River && source->nodes.size() >= 2) {
                        const std::vector<RiverSample> samples = SampleRiver(*source);
                        // The last sample is the river's outlet; the fall takes its position,
                        // level, direction and width from there.
                        const RiverSample& outlet = samples.back();
                        fall.x = outlet.x;
                        fall.z = outlet.z;
                        fall.y = outlet.level;
                        // Yaw 0 points along +z, hence x before z here and sine for x, cosine for
                        // z below.
                        fall.yaw = quorin_libm_atan2f(outlet.directionX, outlet.directionZ);
                        fall.width = std::clamp(outlet.width, 0.25f, 24.0f);
                    } else {
                        fall.y = source->level;
                    }
                }
            }
            const FallTarget target = Waterfalls::Receiving(*scene, fall);
            // The null test has to come first, as the later ones read the target. The negated
            // comparisons also reject NaN, and a dt of zero adds nothing while time stands still.
            if (target.target == nullptr || target.submerged || !fall.enabled ||
                !(fall.y > target.level + 0.1f) || !(fall.flow > 0.0f) || !(dt > 0.0f))
                continue;
            // Time of free fall in seconds: sqrt(2h / 9.81) is about 0.45 * sqrt(h).
            const float drop = 0.45f * std::sqrt(std::max(0.0f, fall.y - target.level));
            // Horizontal speed times fall time plus a fixed offset, capped at 4 m. A 4 m drop with
            // flow 1 takes 0.9 s and lands 1.25 m out.
            const float reach = std::min(4.0f, (0.5f * fall.flow + 0.5f) * drop + 0.35f);
            const float ix = fall.x + quorin_libm_sinf(fall.yaw) * reach;
            const float iz = fall.z + quorin_libm_cosf(fall.yaw) * reach;
            float dirX = ix - fall.x, dirZ = iz - fall.z;
            const float length = std::sqrt(dirX * dirX + dirZ * dirZ);
            if (length > 0.001f) {
                dirX /= length;
                dirZ /= length;
            } else {
                dirX = dirZ = 0.0f;
            }
            // Scaled by dt so that the push per second does not depend on the frame rate.
            const float push = std::min(1.8f, 0.45f * fall.flow) * dt;
            // The factor dt * 60 is 1 at 60 frames per second, so the coefficients read as amounts
            // per such frame: flow 1 adds 0.025 there and 0.05 at 30, before the caps.
            fluid.Impulse(ix, iz, std::max(0.5f, 0.65f * fall.width),
                          std::min(0.12f, fall.flow * 0.025f * dt * 60.0f),
                          std::min(0.8f, fall.foam * 0.09f * dt * 60.0f),
                          static_cast<std::int32_t>(target.target - bodies.data()), dirX * push,
                          dirZ * push);
        }
    }

    const std::vector<float>& texels = fluid.Data();
    // Four floats per cell, 65536 in all; both upload paths read that many from the pointer.
    if (texels.size() != static_cast<std::size_t>(WaterFluid::kCells) * 4) return;
    // If creation fails the id stays 0 and the next frame tries again.
    if (fluidTexture.id == 0) {
        Image image;
        // The image only borrows the fluid's buffer for the upload; the cast is there because the
        // data pointer is not const.
        image.data = const_cast<float*>(texels.data());
        image.width = kSize;
        image.height = kSize;
        image.mipmaps = 1;
        image.format = PIXELFORMAT_UNCOMPRESSED_R32G32B32A32;
        fluidTexture = rhi::CreateTexture(image);
        fluidSession = session;
        if (fluidTexture.id != 0) {
            rhi::SetFilter(fluidTexture, rhi::Filter::Bilinear);
            // Clamping keeps bilinear samples at the border from blending in the opposite side of
            // the grid.
            rhi::SetWrap(fluidTexture, rhi::Wrap::Clamp);
        }
    } else {
        // The grid size is fixed, so the existing texture is overwritten in place.
        rhi::WriteTexture(fluidTexture, texels.data());
    }
}

}  // namespace quorin::core
