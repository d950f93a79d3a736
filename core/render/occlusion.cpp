/*
 * Decides which objects can be skipped by drawing their boxes as GPU occlusion queries and reading
 * the sample counts in later frames. Collect has to open the frame, because it advances the frame
 * number that Candidate stamps on groups; Issue closes it once the scene's depth is drawn. Each
 * key has one group in the map, holding its query object and its current verdict. A program id of
 * zero switches the culler off: no group is recorded, so Hidden answers false.
 */
#include "core/render/occlusion.h"

#include <algorithm>

#include "core/gpu_assets/device_session.h"
#include "core/rhi/api.h"
#include "core/rhi/frame_state.h"

namespace quorin::core {

namespace {

// A query issued in frame 10 is given up in frame 19, the first one above 10 + 8.
constexpr std::uint64_t kLostAfterFrames = 8;
constexpr std::uint64_t kForgetAfterFrames = 240;

Matrix Scaling(float x, float y, float z) {
    Matrix m;
    m.m0 = x;
    m.m5 = y;
    m.m10 = z;
    m.m15 = 1.0f;
    return m;
}

Matrix Translation(float x, float y, float z) {
    Matrix m = Scaling(1.0f, 1.0f, 1.0f);
    m.m3 = x;
    m.m7 = y;
    m.m11 = z;
    return m;
}

}  // namespace

OcclusionCuller::~OcclusionCuller() { Release(); }

// A repeated call returns early. A failure at any step leaves the program id at zero, so a later
// call tries from the start.
void OcclusionCuller::Init() {
    if (program_.id != 0 || !rhi::OcclusionQueriesSupported()) return;
    Shader made = rhi::CreateProgram(kVertexSource, kFragmentSource);
    if (!OwnsShader(made)) return;  // the default program is not ours to keep
    program_ = made;
    mvpLocation_ = rhi::UniformLocation(program_, "mvp");
    cube_ = rhi::CubeMesh(1.0f, 1.0f, 1.0f);
    // The interface's cube may already come with its buffers.
    if (cube_.vaoId == 0) rhi::CreateMeshBuffers(cube_, false);
    if (cube_.vaoId == 0) {
        ReleaseMesh(cube_, 0);
        ReleaseShader(program_, 0);
        program_ = Shader{};
        mvpLocation_ = -1;
    }
}

void OcclusionCuller::Release() {
    for (auto& [key, group] : groups_)
        if (group.query != 0) rhi::DestroyQuery(group.query);
    groups_.clear();
    candidates_.clear();
    if (program_.id != 0) {
        ReleaseShader(program_, 0);
        ReleaseMesh(cube_, 0);
    }
    program_ = Shader{};
    cube_ = Mesh{};
    mvpLocation_ = -1;
}

void OcclusionCuller::Collect() {
    ++frame_;
    queriesIssued = 0;
    groupsRevealed = 0;
    if (program_.id == 0) return;
    for (auto it = groups_.begin(); it != groups_.end();) {
        Group& g = it->second;
        if (g.inFlight && rhi::QueryReady(g.query)) {
            const int samples = rhi::QueryValue(g.query);
            g.inFlight = false;
            // One visible sample reveals the object at once, while hiding takes two zero results:
            // the first raises the streak from 0 to 1, the second finds it at 1 and sets hidden.
            if (samples != 0) {
                if (g.hidden) ++groupsRevealed;
                g.hidden = false;
                g.hiddenStreak = 0;
            } else {
                const bool already = g.hiddenStreak >= 1;
                if (g.hiddenStreak < 255) ++g.hiddenStreak;
                if (already) g.hidden = true;
            }
        } else if (g.inFlight && g.issued + kLostAfterFrames < frame_) {
            g.inFlight = false;  // lost; the query object is reused
            g.hidden = false;
            g.hiddenStreak = 0;
        }
        // A group named in the previous frame passes. One that missed a frame loses its verdict,
        // so an object coming back is drawn until two new results hide it.
        if (g.lastSeen + 1 < frame_) {
            g.hidden = false;
            g.hiddenStreak = 0;
        }
        if (g.lastSeen + kForgetAfterFrames < frame_ && !g.inFlight) {
            if (g.query != 0) rhi::DestroyQuery(g.query);
            it = groups_.erase(it);
        } else {
            ++it;
        }
    }
}

void OcclusionCuller::Candidate(std::uint64_t key, const BoundingBox& box) {
    if (program_.id == 0) return;
    Group& g = groups_[key];
    g.box = box;
    // A second call in the same frame replaces the box but must not queue the key twice.
    if (g.lastSeen == frame_) return;
    g.lastSeen = frame_;
    candidates_.push_back(key);
}

bool OcclusionCuller::Hidden(std::uint64_t key) const {
    const Group* g = Find(key);
    return g != nullptr && g->hidden;
}

const OcclusionCuller::Group* OcclusionCuller::Find(std::uint64_t key) const {
    const auto found = groups_.find(key);
    return found == groups_.end() ? nullptr : &found->second;
}

void OcclusionCuller::Issue(const Matrix& viewProjection, Vector3 camera) {
    if (program_.id == 0) {
        candidates_.clear();
        return;
    }
    if (candidates_.empty()) return;
    // The pointers stay good through the sort and the loop, as std::map does not move its
    // elements.
    std::vector<std::pair<std::uint64_t, Group*>> order;
    order.reserve(candidates_.size());
    for (std::uint64_t key : candidates_) order.emplace_back(key, &groups_[key]);
    // Hidden groups first so reappearing objects are found quickly, then the
    // query that has waited longest.
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
        if (a.second->hidden != b.second->hidden) return a.second->hidden;
        return a.second->issued < b.second->issued;
    });

    rhi::FlushBatch();
    const rhi::DepthCompare previous = rhi::DepthCompareInUse();
    rhi::SetColorWrite(false, false, false, false);
    // Boxes that wrote depth would hide the boxes queried after them.
    rhi::SetDepthWrite(false);
    rhi::SetDepthTest(true);
    rhi::SetDepthCompare(rhi::DepthCompare::LessEqual);
    rhi::SetCulling(false);
    rhi::UseProgram(program_.id);
    rhi::BindVertexArray(cube_.vaoId);

    std::uint32_t issued = 0;
    for (auto& [key, group] : order) {
        // Candidates past the limit are dropped for this frame; when named again, their older
        // issue frame moves them forward in the order.
        if (issued >= static_cast<std::uint32_t>(kMaxQueries)) break;
        Group& g = *group;
        if (g.inFlight) continue;
        const BoundingBox& box = g.box;
        // Within half a unit of the box the near plane may cut its faces away and leave no
        // samples, so the object counts as visible without a query.
        if (box.min.x - 0.5f <= camera.x && camera.x <= box.max.x + 0.5f &&
            box.min.y - 0.5f <= camera.y && camera.y <= box.max.y + 0.5f &&
            box.min.z - 0.5f <= camera.z && camera.z <= box.max.z + 0.5f) {
            g.hidden = false;
            g.hiddenStreak = 0;
            continue;
        }
        if (g.query == 0) g.query = rhi::CreateQuery();
        if (g.query == 0) continue;
        // The unit cube is scaled, then moved to the box centre. The extra 0.02 puts each face
        // 0.01 outside the box, so the object's own depth does not hide it: 2 to 4 becomes 1.99 to
        // 4.01.
        const Matrix model = rhi::ops::Multiply(
            Scaling(box.max.x - box.min.x + 0.02f, box.max.y - box.min.y + 0.02f,
                    box.max.z - box.min.z + 0.02f),
            Translation((box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f,
                        (box.min.z + box.max.z) * 0.5f));
        rhi::WriteUniformMatrix(mvpLocation_, rhi::ops::Multiply(model, viewProjection));
        rhi::BeginOcclusionQuery(g.query);
        rhi::DrawElements(0, cube_.triangleCount * 3);
        rhi::EndOcclusionQuery();
        g.inFlight = true;
        g.issued = frame_;
        ++issued;
    }
    queriesIssued = issued;

    rhi::UnbindVertexArray();
    rhi::StopProgram();
    // Only the depth comparison returns to its earlier value; culling, depth writes and colour
    // writes end switched on, and the depth test stays on.
    rhi::SetCulling(true);
    rhi::SetDepthCompare(previous);
    rhi::SetDepthWrite(true);
    rhi::SetColorWrite(true, true, true, true);
    candidates_.clear();
}

}  // namespace quorin::core
