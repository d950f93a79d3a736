// Door state captures from outside. A refused capture must say why and leave
// no doors; an accepted one must write back to the same bytes and restore
// onto a synced door system without a leaf angle outside its range.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/runtime/door_system.h"

using namespace quorin::core;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> input(data, data + size);
    std::vector<DoorSystem::Door> decoded(1);
    std::string error;
    if (!DoorSystem::DecodeStates(input, decoded, error)) {
        if (error.empty() || !decoded.empty()) std::abort();
        return 0;
    }
    DoorSystem copy;
    copy.doors = decoded;
    std::vector<std::uint8_t> written;
    copy.CaptureStates(written);
    if (written != input) std::abort();

    static const std::vector<physics::Triangle> panel = {
        {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}},
    };
    Scene scene;
    SceneObject leaf;
    leaf.id = decoded.empty() ? 1 : decoded.front().id;
    leaf.door = SceneDoor{};
    scene.objects.push_back(leaf);
    DoorSystem doors;
    doors.Sync(
        scene, 0, 0, 0,
        [](const SceneObject&) -> const std::vector<physics::Triangle>& { return panel; },
        [](const SceneObject&) { return Matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; });
    for (const DoorSystem::Door& d : decoded) doors.Restore(d);
    doors.Step(1.0f / 60.0f);
    const DoorSystem::Door& door = doors.doors.front();
    if (!std::isfinite(door.angle) || door.angle < 0.0f || door.angle > door.door.open_angle) {
        std::abort();
    }
    if (doors.Overlay().Triangles().size() != 1) std::abort();
    return 0;
}
