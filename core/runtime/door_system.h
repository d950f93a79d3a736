#pragma once
// The doors of a scene: one runtime record per door leaf, swung toward its
// target each step, stopped (and reopened when closing) by walkers in the
// way, toggled by players and scripts, and published as a small collision
// world of the current leaves that walkers meet on top of the static world.
// Owner's thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/foundation/math_types.h"
#include "core/physics/collision.h"
#include "core/physics/physics_math.h"
#include "core/scene/scene.h"

namespace quorin::core {

struct CanonicalWriter;

class DoorSystem {
public:
    struct Door {
        std::int32_t id = 0;  // the leaf's scene object
        SceneDoor door;
        float angle = 0.0f;  // degrees, between 0 and the opening angle
        bool open = false;   // the target
        float openFor = 0.0f;
        bool locked = false;
        bool blocked = false;          // a walker stopped it in the last step
        std::array<float, 16> base{};  // leaf placement, column form
        std::array<float, 3> scale{1.0f, 1.0f, 1.0f};
        std::vector<physics::Triangle> leaf;  // asset placed space
    };

    struct WalkerNote {
        physics::Vec3 position;        // feet
        float body[4] = {0, 0, 0, 0};  // radius, height, step, jump speed
    };

    using LeafTrianglesOf =
        std::function<const std::vector<physics::Triangle>&(const SceneObject&)>;
    using PlacementOf = std::function<Matrix(const SceneObject&)>;

    static constexpr std::size_t kStateBytes = 14;
    static constexpr std::uint32_t kMaxStates = 1048576;

    DoorSystem();

    // The rotation about the vertical axis through (pivot x, 0, pivot z).
    static std::array<float, 16> Hinge(const SceneDoor& door, float degrees);
    // base x S^-1 x Hinge x S: the pivot is in metres whatever the scale.
    static std::array<float, 16> LeafPose(const Door& door, float degrees);
    static void LeafTriangles(const Door& door, float degrees, std::vector<physics::Triangle>& out);

    // Rebuilds the doors when any of the three numbers changed.
    void Sync(const Scene& scene, std::uint64_t resetGeneration, std::uint64_t revision,
              std::uint64_t shapesRevision, const LeafTrianglesOf& leafTriangles,
              const PlacementOf& placement);
    void NoteWalker(physics::Vec3 position, const physics::Body& body);
    bool Touches(const Door& door, float degrees) const;
    void Step(float dt);
    bool Interact(physics::Vec3 origin, physics::Vec3 forward, std::string& message, int* door);
    Door* Mutable(int id);
    const Door* Find(int id) const;
    bool SetOpen(int id, bool open, std::string& error);
    // Ignores the lock and jumps to the end state.
    bool Force(int id, bool open);
    bool Restore(const Door& saved);
    const physics::CollisionWorld& Overlay();
    bool Placement(int id, Matrix& out) const;

    void WriteDeterministicState(CanonicalWriter& writer) const;
    void CaptureStates(std::vector<std::uint8_t>& out) const;
    // The decoded doors carry state only, for Restore on a synced system.
    static bool DecodeStates(const std::vector<std::uint8_t>& bytes, std::vector<Door>& out,
                             std::string& error);

    std::vector<Door> doors;  // ascending id
    std::vector<WalkerNote> walkers;
    physics::CollisionWorld overlay;
    bool overlayDirty = true;
    std::uint64_t syncedResetGeneration = ~std::uint64_t{0};
    std::uint64_t syncedRevision = ~std::uint64_t{0};
    std::uint64_t syncedShapesRevision = ~std::uint64_t{0};
};

}  // namespace quorin::core
