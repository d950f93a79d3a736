#pragma once
// The scene's waterfalls: where each one lands (a water body and its level,
// the ground, or nowhere because the outlet is under water), their boxes, the
// impacts on water that the water shaders and the water fluid take, and the
// drawing of curtains and particles from two static meshes in three levels of
// detail, shaped entirely by the waterfall program from a few uniforms.

#include <cstdint>
#include <functional>
#include <vector>

#include "core/foundation/geometry.h"
#include "core/foundation/math_types.h"
#include "core/gpu_assets/gpu_mesh.h"
#include "core/rhi/types.h"
#include "core/scene/scene.h"

namespace quorin::core {

struct FallTarget {
    const WaterBody* target = nullptr;  // points into the scene's body list
    float level = 0.0f;
    bool ground = false;     // lands on the terrain
    bool submerged = false;  // the outlet is under a body's surface
};

// Ground height under (x, z).
using FallGround = std::function<float(float x, float z)>;

// Where the waterfall as given lands. `cover`, when given, is the real ground
// where there is one (NaN elsewhere): water whose surface lies under it where
// the fall would reach it cannot receive the fall, which meets the ground first.
FallTarget ResolveFall(const Scene& scene, const Waterfall& waterfall, const FallGround& ground,
                       const FallGround& cover = {});

class Waterfalls {
public:
    // What the renderer knows of the frame; read by Draw only.
    struct View {
        Vector3 position{0.0f, 0.0f, 0.0f};
        Vector3 target{0.0f, 0.0f, 1.0f};
        Vector3 up{0.0f, 1.0f, 0.0f};
        Vector4 planes[6] = {};  // normal x, y, z and d; inside when normal . p + d >= 0
        Vector3 cullOrigin{0.0f, 0.0f, 0.0f};
        float maxDistance = 0.0f;  // 0: no limit
        float detailScale = 1.0f;
        bool fixedSize = false;  // sizes are not divided by the distance
        Vector3 sunDirection{0.0f, 1.0f, 0.0f};
        float clockTime = 0.0f;
        float nightAmount = 0.0f;
        float sunStrength = 1.0f;
        float fogDensity = 0.0f;
        float fogHeight = 1.0f;
        float viewDistance = 1000.0f;
        bool cull = false;
        bool detail = false;
        unsigned sceneDepth = 0;  // 0: no captured scene
        int sceneWidth = 0;
        int sceneHeight = 0;
        unsigned sceneColor = 0;  // 0: none
        Matrix sceneInverseViewProjection{};
    };

    // Where one waterfall lands on water, as the water shaders take it.
    struct ImpactSource {
        float x = 0.0f;
        float z = 0.0f;
        float radius = 0.0f;
        float foam = 0.0f;
        float flow = 0.0f;
        std::int32_t body = 0;  // index in the scene's body list
        float level = 0.0f;
    };

    struct DrawStats {
        int drawCalls = 0;
        int triangles = 0;
        int culled = 0;
    };

    static constexpr int kMaxImpacts = 16;

    Waterfalls() = default;
    ~Waterfalls() = default;
    Waterfalls(const Waterfalls&) = delete;
    Waterfalls& operator=(const Waterfalls&) = delete;

    // Builds the program and the six meshes once; not retried after a failure.
    bool Init();
    // Returns the GPU objects through the release routing.
    void Release();

    // Level 0 to 2 (clamped): 18,432, 4,608 or 1,152 vertices of a unit ring.
    static Geometry CurtainGeometry(int level);
    // Level 0 to 2 (clamped): 144, 72 or 36 quads of mist, splash and threads.
    static Geometry ParticleGeometry(int level);
    // The room a waterfall takes when it lands at `level`.
    static BoundingBox Bounds(const Waterfall& waterfall, float level);
    // How far forward the water lands for a landing level: at most 4 m.
    static float Reach(const Waterfall& waterfall, float level);
    // The landing point (x, z) for a landing level.
    static Vector2 Landing(const Waterfall& waterfall, float level);
    // The waterfall with its outlet taken from its source body.
    static Waterfall Effective(const Scene& scene, const Waterfall& waterfall);
    // The landing of the waterfall as given, over the scene's terrain.
    static FallTarget Receiving(const Scene& scene, const Waterfall& waterfall);
    // Whether the effective waterfall falls visibly onto its target.
    static bool Falling(const Waterfall& effective, const FallTarget& target);

    DrawStats Draw(const Scene& scene, const View& view);
    // Boxes of every falling waterfall, ground landings included.
    static std::vector<BoundingBox> ActiveBounds(const Scene& scene);
    // Landings on water, the first 16 in scene order.
    static std::vector<ImpactSource> ImpactSources(const Scene& scene);
    // Sets the impact arrays on the water program.
    static void BindImpacts(const Shader& water, const Scene& scene);

    Shader shader{};
    Material material{};
    GpuMesh curtains[3];
    GpuMesh particles[3];
    bool initialised = false;
    std::uint64_t session = 0;
};

static_assert(sizeof(Waterfalls::ImpactSource) == 28, "an impact source is seven 4-byte values");

}  // namespace quorin::core
