// Physics snapshots from outside. Whatever Load accepts must be a world that
// saves to a record that loads again into the same bytes, and that every
// reader and body operation can walk without reading out of bounds; whatever
// it refuses must say why and leave the world as it was.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/foundation/canonical_writer.h"
#include "core/physics/debug_lines.h"
#include "core/physics/dynamic_world.h"

namespace physics = quorin::core::physics;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> input(data, data + size);
    physics::DynamicWorld world;
    std::string error;
    const physics::DynamicBodyId before = world.Add(physics::DynamicBody{}, error);
    if (!world.Load(input, error)) {
        if (error.empty() || !world.Valid(before) || world.liveBodies != 1) std::abort();
        return 0;
    }

    std::vector<std::uint8_t> first;
    world.Save(first);
    physics::DynamicWorld again;
    if (!again.Load(first, error)) std::abort();
    std::vector<std::uint8_t> second;
    again.Save(second);
    if (second != first) std::abort();

    quorin::core::CanonicalWriter writer;
    world.WriteDeterministicState(writer);
    std::vector<physics::DebugLine> lines;
    world.DebugLines(lines, 0.1f);
    for (physics::JointId id : world.JointIds()) (void)world.JointPosition(id);
    world.WakeAll();
    world.ShiftOrigin({1.0f, 0.0f, -1.0f});
    const std::vector<physics::DynamicBodyId> ids = world.Ids();
    if (ids.size() != world.liveBodies) std::abort();
    for (physics::DynamicBodyId id : ids) {
        world.ApplyImpulseAt(id, {0.0f, 1.0f, 0.0f}, {0.5f, 0.0f, 0.0f});
        if (!world.Remove(id)) std::abort();
    }
    if (world.liveBodies != 0 || world.liveJoints != 0 || !world.contacts.empty()) std::abort();
    if (world.Add(physics::DynamicBody{}, error) == 0) std::abort();
    return 0;
}
