// Water surface refinement: the subdivision, its compute job, and the
// hand-over of finished meshes from the job to the drawn surface.

#include "core/render/water_surface.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "core/gpu_assets/geometry_stream.h"

namespace quorin::core {
namespace {

// No edge further than this spacing is ever split: the single-precision 155/36.
constexpr float kHorizon = 4.3055553f;
// Room on top of the input's own vertex count, 200000 more triangles than came in. When it runs
// out the pass fails and RunRefine starts over with a coarser scale.
constexpr std::size_t kExtraVertices = 600000;
constexpr float kMoveAgain = 4.0f;  // metres the eye must move before a new refinement
// The renderer's smallest sector side; stands in for a size that cannot cut sectors.
constexpr float kFallbackSector = 8.0f;

using Known = std::set<std::pair<SectorKey, std::uint64_t>>;

float Distance(Vector3 a, Vector3 b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const float dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

float SpacingAt(float d, float scale) {
    return std::max(0.32f, 0.025f * d) * scale * std::max(1.0f, d / 60.0f);
}

// Position and texture coordinates halfway; the rest from the edge's first end.
Vertex Midpoint(const Vertex& a, const Vertex& b) {
    Vertex m = a;
    m.position = {(a.position.x + b.position.x) * 0.5f, (a.position.y + b.position.y) * 0.5f,
                  (a.position.z + b.position.z) * 0.5f};
    m.texcoord = {(a.texcoord.x + b.texcoord.x) * 0.5f, (a.texcoord.y + b.texcoord.y) * 0.5f};
    return m;
}

struct Refiner {
    Geometry& out;
    Vector3 eye;
    float scale;
    const std::atomic<bool>* cancel;
    // Cap on the output's total vertices. It must be at least 3, because Step subtracts 3 from
    // this unsigned value.
    std::size_t budget;
    std::uint32_t calls = 0;

    // Uses nothing but the edge's two ends and its midpoint, and gives the same answer in either
    // direction, so two triangles sharing an edge agree on it and no gap opens between them. The
    // range test takes d - length so that a long edge with a far midpoint but a near end still
    // splits: 100 m long with its midpoint 150 m away is tested at 50 m, where the spacing is 1.25
    // m.
    bool Split(const Vertex& a, const Vertex& b, const Vertex& mid) const {
        const float length = Distance(a.position, b.position);
        const float d = Distance(eye, mid.position);
        const bool inRange = SpacingAt(std::max(d - length, 0.0f), scale) < kHorizon;
        return inRange && length > SpacingAt(d, scale);
    }

    void Emit(const Vertex& a, const Vertex& b, const Vertex& c) {
        out.vertices.push_back(a);
        out.vertices.push_back(b);
        out.vertices.push_back(c);
    }

    // The last sub-triangle of a split continues in this loop, one call more.
    bool Step(Vertex p0, Vertex p1, Vertex p2, int depth) {
        for (;;) {
            ++calls;
            // The flag is read once in 256 calls to keep the test cheap. False means cancelled or
            // out of budget alike; the caller looks at the flag again to tell them apart.
            if ((calls & 0xFFu) == 0 && cancel && cancel->load(std::memory_order_relaxed)) {
                return false;
            }
            if (out.vertices.size() > budget - 3) return false;
            // Sixteen levels of halving at most, which bounds the recursion whatever the edge
            // lengths are.
            if (depth > 15) {
                Emit(p0, p1, p2);
                return true;
            }
            const Vertex m01 = Midpoint(p0, p1);
            const Vertex m12 = Midpoint(p1, p2);
            const Vertex m20 = Midpoint(p2, p0);
            // One bit per edge to halve: 1 for p0-p1, 2 for p1-p2, 4 for p2-p0. Each case below
            // covers the triangle exactly and keeps its winding.
            const int split = (Split(p0, p1, m01) ? 1 : 0) | (Split(p1, p2, m12) ? 2 : 0) |
                              (Split(p2, p0, m20) ? 4 : 0);
            const int next = depth + 1;
            Vertex a, b, c;
            switch (split) {
                case 0:
                    Emit(p0, p1, p2);
                    return true;
                case 1:
                    if (!Step(p0, m01, p2, next)) return false;
                    a = m01, b = p1, c = p2;
                    break;
                case 2:
                    if (!Step(p1, m12, p0, next)) return false;
                    a = m12, b = p2, c = p0;
                    break;
                case 4:
                    if (!Step(p2, m20, p1, next)) return false;
                    a = m20, b = p0, c = p1;
                    break;
                // With two edges halved, the corner between them is cut off and the remaining
                // quadrilateral is divided along a diagonal, here m01 to p2. Cases 6 and 5 are the
                // same cut, rotated.
                case 3:
                    if (!Step(p1, m12, m01, next) || !Step(p0, m01, p2, next)) return false;
                    a = m01, b = m12, c = p2;
                    break;
                case 6:
                    if (!Step(p2, m20, m12, next) || !Step(p1, m12, p0, next)) return false;
                    a = m12, b = m20, c = p0;
                    break;
                case 5:
                    if (!Step(p0, m01, m20, next) || !Step(p2, m20, p1, next)) return false;
                    a = m20, b = m01, c = p1;
                    break;
                default:
                    if (!Step(p0, m01, m20, next) || !Step(m01, p1, m12, next) ||
                        !Step(m20, m12, p2, next)) {
                        return false;
                    }
                    a = m01, b = m12, c = m20;
                    break;
            }
            // The copies are needed because a case may reuse an old corner: in case 2, c is p0,
            // which writing m12 straight into p0 would lose.
            p0 = a;
            p1 = b;
            p2 = c;
            depth = next;
        }
    }
};

bool Cancelled(const jobs::JobContext& context) { return context.cancel && context.cancel->load(); }

void RunRefine(WaterSurface::Cook& cook, const Geometry& water, Vector3 eye, float sectorSize,
               const Known& known, const jobs::JobContext& context) {
    cook.result.eye = eye;
    Geometry output;
    bool refined = false;
    while (!refined) {
        refined = WaterSurface::Refine(water, output, eye, cook.result.scale, context.cancel.get());
        if (refined) break;
        if (Cancelled(context)) {
            cook.done.exchange(true);
            return;
        }
        // Not cancelled, so the budget ran out. Doubling ends the loop: once 0.32 * scale reaches
        // kHorizon, at 16 when counting from 1, no edge splits and the input fits its budget
        // unchanged.
        cook.result.scale *= 2.0f;
    }
    if (Cancelled(context)) {
        cook.done.exchange(true);
        return;
    }
    cook.result.mesh.Update(output, sectorSize, false, 3);
    output = Geometry{};
    for (auto& [key, sector] : cook.result.mesh.sectors) {
        if (sector.pending.vertices.empty()) continue;
        // A stream with the same content already exists, so preparing another is wasted work. The
        // geometry stays in pending in case Stage no longer finds that stream.
        if (known.count({key, sector.fingerprint})) continue;
        if (Cancelled(context)) break;
        sector.prepared = GeometryStream::PrepareResident(sector.pending, &context);
        if (sector.prepared) sector.pending = Geometry{};
    }
    cook.ok = !Cancelled(context);
    // Must come last: Update reads result and ok as soon as it sees done.
    cook.done.exchange(true);
}

bool Committed(const MeshSector& s) { return s.pending.vertices.empty() && !s.prepared; }

}  // namespace

WaterSurface::WaterSurface(jobs::Scheduler& shared) : scheduler(&shared) {}

WaterSurface::~WaterSurface() { Release(); }

float WaterSurface::Spacing(Vector3 a, Vector3 b, float scale) {
    return SpacingAt(Distance(a, b), scale);
}

bool WaterSurface::Refine(const Geometry& input, Geometry& output, Vector3 eye, float scale,
                          const std::atomic<bool>* cancel) {
    output.vertices.clear();
    const std::size_t n = input.vertices.size();
    // Less than one triangle counts as success with an empty output. Input and output must be
    // different objects, since the output is cleared before the input is read.
    if (n < 3) return true;
    Refiner refiner{output, eye, scale, cancel, n + kExtraVertices};
    for (std::size_t i = 0; i + 3 <= n; i += 3) {
        if (!refiner.Step(input.vertices[i], input.vertices[i + 1], input.vertices[i + 2], 0)) {
            output.vertices.clear();
            return false;
        }
    }
    return true;
}

BoundingBox WaterSurface::Bounds(BoundingBox box, int style, float waves, float lift,
                                 float margin) {
    float amplitude = 0.073f;
    if (style == 1) amplitude = 0.063f;
    if (style == 2) amplitude = 0.071f;
    if (style == 3) amplitude = 0.077f;
    // Waves count up to 2, and fmax turns a negative or NaN lift into 0. Style 3 with waves 1.5
    // and lift 0.2 gives 0.2 + 1.5 * 0.077 = 0.3155 m, added both above and below.
    const float rise = std::fmax(lift, 0.0f) + std::fmin(std::fmax(waves, 0.0f), 2.0f) * amplitude;
    box.min.y -= rise;
    box.max.y += rise;
    if (margin > 0.0f) {
        box.min.x -= margin;
        box.min.z -= margin;
        box.max.x += margin;
        box.max.z += margin;
    }
    return box;
}

void WaterSurface::Update(const Geometry& water, const void* from, std::uint64_t waterRevision,
                          Vector3 camera, float sectorSize, std::uint64_t identity) {
    // Release resets source, epoch and revision, so the new values are stored after it, and the
    // revision test below then marks the water dirty.
    if (from != source || identity != epoch) {
        Release();
        source = from;
        epoch = identity;
    }
    if (waterRevision != revision) {
        revision = waterRevision;
        dirty = true;
    }
    if (job) {
        // One job at a time; a change noted meanwhile stays in dirty until this one is collected.
        if (!job->done.load()) return;
        Cooked result = std::move(job->result);
        const bool ok = job->ok;
        job.reset();
        if (ok) {
            Stage(std::move(result));
        } else {
            result.mesh.Release();
            dirty = true;
        }
    }
    if (water.vertices.empty()) {
        if (dirty) {
            current.mesh.Release();
            staged.mesh.Release();
            ready = false;
            dirty = false;
        }
        return;
    }

    Vector3 eye = camera;
    if (!ready) {
        if (!current.mesh.sectors.empty() && Distance(camera, current.eye) < kMoveAgain) {
            if (!dirty) return;
            // Changed water under a nearly still camera is refined from the old eye, so sectors
            // the change did not touch can match their fingerprints and keep their streams.
            eye = current.eye;
        }
    } else {
        // A staged mesh is replaced only for changed water near its own eye. Once the camera has
        // moved on, it waits to be swapped in first, and dirty stays set.
        if (!(Distance(camera, staged.eye) < kMoveAgain && dirty)) return;
        eye = staged.eye;
    }

    Known known;
    for (const Cooked* mesh : {&current, &staged}) {
        for (const auto& [key, sector] : mesh->mesh.sectors) {
            if (sector.stream) known.insert({key, sector.fingerprint});
        }
    }
    const float side =
        std::isfinite(sectorSize) && sectorSize > 0.0f ? sectorSize : kFallbackSector;
    auto cook = std::make_shared<Cook>();
    // The job owns copies of the water and the known set and shares only the cook, so later
    // changes to this object's meshes cannot reach it.
    const bool accepted = scheduler->Submit(
        jobs::Queue::Compute, jobOwner, 0,
        [cook, water, eye, side, known = std::move(known)](const jobs::JobContext& context) {
            RunRefine(*cook, water, eye, side, known, context);
        });
    // With dirty untouched and no job stored, the next Update tries again.
    if (!accepted) return;
    job = std::move(cook);
    dirty = false;
}

void WaterSurface::Stage(Cooked&& result) {
    // Looks the streams up afresh, as the meshes may have changed since the job was given its
    // known set. This has to precede the release of the old staged mesh, which is one of the two
    // lenders.
    for (auto& [key, sector] : result.mesh.sectors) {
        for (const Cooked* held : {&current, &staged}) {
            const auto found = held->mesh.sectors.find(key);
            if (found == held->mesh.sectors.end()) continue;
            const MeshSector& old = found->second;
            if (old.fingerprint != sector.fingerprint || !old.stream) continue;
            sector.stream = old.stream;
            sector.pending = Geometry{};
            sector.prepared.reset();
            break;
        }
    }
    staged.mesh.Release();
    staged = std::move(result);
    ready = true;
}

bool WaterSurface::Swap() {
    if (!ready) return false;
    // One uncommitted sector holds back the whole swap, so current never becomes a partly finished
    // mesh.
    for (const auto& [key, sector] : staged.mesh.sectors) {
        if (!Committed(sector)) return false;
    }
    current.mesh.Release();
    current = std::move(staged);
    staged = Cooked{};
    ready = false;
    return true;
}

void WaterSurface::Release() {
    // Waits for this owner's jobs before any state is dropped.
    scheduler->Drain(jobOwner);
    job.reset();
    current.mesh.Release();
    staged.mesh.Release();
    source = nullptr;
    ready = false;
    dirty = false;
    // A value no ordinary revision is expected to equal, so the next Update sees a change.
    revision = ~std::uint64_t{0};
    epoch = 0;
}

}  // namespace quorin::core
