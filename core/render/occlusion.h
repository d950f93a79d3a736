#pragma once
// GPU occlusion culling across frames. Each frame the renderer names the
// objects it is about to draw by a stable 64-bit key with their world box and
// skips the ones found hidden; after the scene's depth is in place the boxes
// are drawn invisibly as occlusion queries, and the next frames read whichever
// results are ready. Nothing ever waits for the GPU, so decisions are at least
// a frame old, and an object is skipped only after two hidden results in a
// row. Without occlusion queries the culler stays off and hides nothing.
// Main thread only.

#include <cstdint>
#include <map>
#include <vector>

#include "core/foundation/math_types.h"
#include "core/rhi/types.h"

namespace quorin::core {

class OcclusionCuller {
public:
    struct Group {
        unsigned query = 0;  // 0: none yet
        bool inFlight = false;
        bool hidden = false;
        std::uint8_t hiddenStreak = 0;  // saturates at 255
        std::uint64_t lastSeen = 0;
        std::uint64_t issued = 0;
        BoundingBox box;
    };

    // The query boxes drawn by the two programs below.
    static constexpr const char* kVertexSource =
        "#version 330\nin vec3 vertexPosition;\nuniform mat4 mvp;\nvoid main() "
        "{gl_Position=MUL(mvp,vec4(vertexPosition,1.0));}\n";
    static constexpr const char* kFragmentSource =
        "#version 330\nout vec4 finalColor;\nvoid main() {finalColor=vec4(1.0);}\n";
    // Queries drawn per frame at most.
    static constexpr int kMaxQueries = 1024;

    OcclusionCuller() = default;
    ~OcclusionCuller();
    OcclusionCuller(const OcclusionCuller&) = delete;
    OcclusionCuller& operator=(const OcclusionCuller&) = delete;

    // Makes the query program and the unit cube when the device has occlusion queries.
    void Init();
    void Release();
    // Starts a frame: reads the results that are ready, ages and expires groups.
    void Collect();
    // Names an object for this frame's queries.
    void Candidate(std::uint64_t key, const BoundingBox& box);
    // Whether the object is hidden; false for a key never named.
    bool Hidden(std::uint64_t key) const;
    // Draws this frame's queries against the depth in place.
    void Issue(const Matrix& viewProjection, Vector3 camera);

    bool On() const { return program_.id != 0; }
    const Group* Find(std::uint64_t key) const;
    std::size_t GroupCount() const { return groups_.size(); }

    // Statistics of the frame.
    std::uint32_t queriesIssued = 0;
    std::uint32_t groupsRevealed = 0;

private:
    std::map<std::uint64_t, Group> groups_;
    std::vector<std::uint64_t> candidates_;
    Shader program_;
    int mvpLocation_ = -1;
    Mesh cube_;
    std::uint64_t frame_ = 0;
};

}  // namespace quorin::core
