#pragma once
// A flat map with boxes placed as walls, ledges and door leaves, for the walk
// check and the inspection tests.

#include <gtest/gtest.h>

#include <string>

#include "authoring/service/edits/world_edits.h"
#include "core/scene/scene_validation.h"
#include "tests/authoring/service/service_fixture.h"

namespace quorin::authoring::test {

class PlacingTest : public ServiceTest {
protected:
    // A 1 m box ("caixa") stretched to sx x sy x sz, standing at (x, y above ground, z).
    int Place(float x, float z, float sx, float sy, float sz, float y = 0.0f,
              const std::string& asset = "caixa") {
        core::Scene copy = world.document.scene;
        core::SceneObject o;
        o.asset = asset;
        o.id = copy.nextId++;
        o.x = x;
        o.y = y;
        o.z = z;
        o.scaleX = sx;
        o.scaleY = sy;
        o.scaleZ = sz;
        copy.objects.push_back(o);
        const std::string why = core::Valid(copy) ? std::string() : Explain(copy);
        EXPECT_TRUE(world.document.Apply(copy)) << why;
        return o.id;
    }
    // A wall across x = 3 from z -4.6 to 4.6 with a 1 m door leaf at z -0.5 .. 0.5.
    int Doorway(bool locked) {
        Place(3, -2.6f, 0.1f, 3, 4);
        Place(3, 2.6f, 0.1f, 3, 4);
        const int leaf = Place(3, 0, 0.1f, 2.2f, 1.0f);
        core::Scene copy = world.document.scene;
        core::SceneDoor door;
        door.pivot_z = -0.5f;
        door.locked = locked;
        for (core::SceneObject& o : copy.objects) {
            if (o.id == leaf) o.door = door;
        }
        EXPECT_TRUE(world.document.Apply(copy));
        return leaf;
    }
};

}  // namespace quorin::authoring::test
