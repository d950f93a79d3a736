#pragma once
// The scene's physics objects as rigid bodies: one body per object with a
// body kind, the scene's joints between them, one step at a time, the poses
// of the last two steps for interpolated drawing, and the whole state as
// bytes. Owner's thread only; the step's parallel phases go through the hook.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/foundation/math_types.h"
#include "core/physics/dynamic_settings.h"
#include "core/physics/dynamic_world.h"
#include "core/physics/physics_math.h"
#include "core/scene/object_pose.h"
#include "core/scene/scene.h"

namespace quorin::core {

struct CanonicalWriter;
class SceneDocument;
class AssetShapes;

namespace physics {
class CollisionWorld;
}

class ObjectDynamics {
public:
    // Also the layout of one entry of the capture: 22 words of 4 bytes.
    struct Entry {
        std::int32_t object = 0;
        physics::DynamicBodyId body = 0;  // never 0 in an entry
        physics::Vec3 centre{};           // of the collision bounds, asset placed space
        physics::Vec3 scale{};            // axis lengths of the object's world pose
        physics::Vec3 previousPosition{};
        physics::Vec3 currentPosition{};
        physics::Quat previousOrientation{};
        physics::Quat currentOrientation{};
    };

    // What a build was made from.
    struct Source {
        std::uint64_t resetGeneration = 0;
        std::uint64_t revision = 0;
        std::uint64_t shapesRevision = 0;
    };

    // A decoded capture, not yet adopted.
    struct Captured {
        std::vector<Entry> entries;
        std::uint64_t steps = 0;
        std::uint64_t rejected = 0;
        physics::DynamicWorld world;
    };

    static constexpr std::size_t kEntryBytes = 88;
    static constexpr std::uint32_t kMaxEntries = 0x400000;

    // Replaces everything with the bodies and joints of the document's scene.
    void Build(const SceneDocument& document, const AssetShapes& shapes,
               const GroundHeight& height);
    // The rejected-joint count stays.
    void Clear();
    void Step(const physics::CollisionWorld& collision, float dt,
              const physics::ParallelForHook* parallelFor);

    const Entry* Find(int object) const;
    // 0 when the object has no body.
    physics::DynamicBodyId BodyOf(int object) const;
    bool Carry(int object, physics::Vec3 position, physics::Quat orientation,
               physics::Vec3 velocity, physics::Vec3 angularVelocity);
    // The model matrix between the last two steps; false (out untouched)
    // without a body.
    bool Placement(int object, float alpha, Matrix& out) const;

    void WriteDeterministicState(CanonicalWriter& writer) const;
    void Capture(std::vector<std::uint8_t>& out) const;
    static bool Decode(const std::vector<std::uint8_t>& bytes, Captured& out, std::string& error);
    void Adopt(Captured&& captured, Source source);

    physics::DynamicWorld world;
    std::vector<Entry> entries;  // ascending object id
    Source source;
    bool built = false;
    std::uint64_t steps = 0;
    std::uint64_t rejectedJoints = 0;

private:
    void AddJoints(const Scene& scene, const std::vector<std::pair<int, ObjectPose>>& poses);
};

physics::DynamicSettings DynamicSettingsOf(const PhysicsSettings& settings);
// The rotation whose columns are the normalised axes.
physics::Quat OrientationOfAxes(const std::array<Vector3, 3>& axes);
// A model point v goes to R(scale * (v - centre)) + position.
Matrix BodyPlacement(physics::Vec3 centre, physics::Vec3 scale, physics::Vec3 position,
                     physics::Quat orientation);

}  // namespace quorin::core
