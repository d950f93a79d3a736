#pragma once
// Rain: how wet the world has become under the map's rain (a fixed-step
// state), and the GPU side that draws falling streaks, impact rings, spray
// and drips from roof edges around the camera, with a depth view of the
// scene from above (the roof capture) that keeps sheltered places dry.
// Main thread only.

#include <cstdint>

#include "core/foundation/math_types.h"
#include "core/rhi/types.h"

namespace quorin::core {

// Wetness film, puddles on level ground and runoff from roof edges, each 0 to
// 1, integrated in steps of 1/60 s with at most one hour of catch-up.
struct RainState {
    const void* world = nullptr;  // names the world shown; never dereferenced
    std::uint64_t revision = 0;
    double lastTime = 0.0;
    double accumulator = 0.0;  // seconds not yet simulated
    float wetness = 0.0f;
    float puddles = 0.0f;
    float runoff = 0.0f;

    // Advances to `time` under `amount` (0 to 1). Another world, another
    // revision or a clock that went back dries everything at once.
    void Update(float time, float amount, const void* worldIdentity, std::uint64_t worldRevision);
};

class Rain {
public:
    // Side of the roof capture's depth texture.
    static constexpr int kCaptureSize = 512;
    // Particle quads: five kinds over 32 x 32 cells, twelve lanes for the
    // drops, four for the roof-edge drips.
    static constexpr int kTriangles = 90112;
    static constexpr int kVertices = 270336;

    struct CaptureKey {
        std::uint64_t first = 0;
        std::uint64_t second = 0;
        const void* world = nullptr;
    };

    Shader program;
    Mesh mesh;
    Material material;
    RenderTexture capture;      // depth texture only, in `capture.depth`
    Vector4 captureArea;        // centre x, z, half size, height of the top plane
    float captureRange = 0.0f;  // metres from the top plane to depth 1
    float captureTime = -100.0f;
    bool ready = false;  // the capture target is complete
    CaptureKey captureKey;
    RainState state;
    std::uint64_t session = 0;

    Rain() = default;
    Rain(const Rain&) = delete;
    Rain& operator=(const Rain&) = delete;
    ~Rain();

    // (Re)creates the program, the particle mesh and the capture target. False
    // when the program cannot be built; `ready` stays false when the capture
    // target is incomplete.
    bool Init();
    // Returns every GPU object through the release routing of its session.
    void Release();
    // Hands the rain state and the capture to a program that shades wet
    // surfaces; the amount counts as 0 without the program or the capture.
    void Bind(const Shader& shader, float amount) const;
    // Draws the particles; the triangles drawn, or 0 when nothing was drawn.
    int Draw(const Camera3D& camera, int viewportHeight, float time, float amount,
             float nightAmount, Vector3 sunDirection, float sunStrength, float windX,
             float windZ) const;
};

// Fills a mesh's CPU arrays with the particle quads: for each kind, cells
// z = -16..15 (outer) and x = -16..15, one quad a lane; every vertex of a
// quad holds (x, lane, z), the normal (kind, 0, 0) and one corner.
Mesh BuildRainParticleMesh();

}  // namespace quorin::core
