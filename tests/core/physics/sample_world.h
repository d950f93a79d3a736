/*
 * Fills a caller's world with a fixed set of bodies, joints and contact records and returns the
 * ids that name them. Settings, the hull, bodies and joints go in through the world's own calls;
 * contacts and touches are then written straight into its lists, since no step is run. The world
 * must start without bodies, because the contacts name them by slot number, which follows from the
 * order of the Add calls, while joints and touches use the returned ids.
 */
#pragma once
// A small world with one of everything a saved world can hold: every shape,
// every motion kind, a sensor, reused and dead slots, joints of every kind (one
// removed), remembered contacts against bodies and the static world, touches
// and ended touches.

#include <gtest/gtest.h>

#include <string>

#include "core/physics/dynamic_world.h"

namespace sample {

namespace physics = quorin::core::physics;

// The ids named removed and removedJoint are already dead when the struct is returned; the others
// are live.
struct SampleIds {
    physics::DynamicBodyId ball, box, capsule, hull, compound, removed;
    physics::JointId hinge, slider, removedJoint;
};

// s and c are the sine and cosine of half the angle, so s = 0.38268343 with c = 0.92387953 turns
// 45 degrees about y.
inline physics::Quat TurnY(float s, float c) { return {0.0f, s, 0.0f, c}; }

// The checks are EXPECT, not ASSERT, which cannot be used in a function that returns a value; a
// failed one is reported and the build carries on.
inline SampleIds BuildSampleWorld(physics::DynamicWorld& world) {
    SampleIds ids{};
    std::string error;
    physics::DynamicSettings settings;
    settings.gravity = 9.81f;
    settings.frictionMix = 2;
    EXPECT_TRUE(world.Configure(settings, error)) << error;
    // The fifth point lies inside the tetrahedron of the other four, as its coordinates sum to
    // 0.75, below 1. The number returned, 1, is what the hull body refers to below.
    EXPECT_EQ(world.AddConvexHull(
                  {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.25f, 0.25f, 0.25f}}, error),
              1u)
        << error;

    physics::DynamicBody ball;
    ball.position = {0.0f, 1.0f, 0.0f};
    ball.velocity = {0.5f, -1.0f, 0.25f};
    ids.ball = world.Add(ball, error);

    physics::DynamicBody box;
    box.shape = physics::DynamicShape::Box;
    box.half = {0.5f, 0.25f, 1.0f};
    box.motion = 1;
    box.position = {3.0f, 0.5f, -2.0f};
    box.rotation = TurnY(0.38268343f, 0.92387953f);
    box.angularVelocity = {0.0f, 0.75f, 0.0f};
    box.layer = 6;
    box.collidesWith = 0xF0u;
    ids.box = world.Add(box, error);

    physics::DynamicBody doomed;  // removed below so its slot is reused
    // Holds the doomed body's id only until the capsule is added and overwrites it.
    ids.capsule = world.Add(doomed, error);
    world.Remove(ids.capsule);
    physics::DynamicBody capsule;
    capsule.shape = physics::DynamicShape::Capsule;
    capsule.half = {0.3f, 0.6f, 0.0f};
    capsule.motion = 2;
    capsule.position = {-4.0f, 0.9f, 1.0f};
    capsule.friction = 0.9f;
    capsule.collidesWithWorld = false;
    ids.capsule = world.Add(capsule, error);

    physics::DynamicBody hull;
    hull.shape = physics::DynamicShape::ConvexHull;
    hull.hull = 1;
    hull.position = {1.0f, 2.0f, 3.0f};
    hull.mass = 4.0f;
    hull.bounce = 0.7f;
    hull.force = {0.0f, 10.0f, 0.0f};
    hull.torque = {1.0f, 0.0f, 0.0f};
    ids.hull = world.Add(hull, error);

    physics::DynamicBody compound;
    compound.shape = physics::DynamicShape::Compound;
    compound.noRotation = true;
    compound.position = {-1.0f, 4.0f, 0.0f};
    physics::ShapePart part;
    part.shape = physics::DynamicShape::Box;
    part.half = {0.5f, 0.1f, 0.5f};
    compound.parts.push_back(part);
    // The same part is changed and pushed again; push_back copied the box, which keeps its default
    // position and rotation.
    part.shape = physics::DynamicShape::Sphere;
    part.half = {0.2f, 0.0f, 0.0f};
    part.position = {0.0f, 0.3f, 0.0f};
    part.rotation = TurnY(0.5f, 0.8660254f);
    compound.parts.push_back(part);
    ids.compound = world.Add(compound, error);

    physics::DynamicBody sensor;
    sensor.sensor = true;
    sensor.position = {8.0f, 0.0f, 8.0f};
    ids.removed = world.Add(sensor, error);
    // Ball, box, capsule, hull, compound and sensor; the doomed body is already out.
    EXPECT_EQ(world.liveBodies, 6u) << error;

    physics::Joint joint;
    EXPECT_TRUE(world.MakeJoint(physics::JointType::Hinge, ids.ball, ids.hull, {0.5f, 1.5f, 1.5f},
                                {0, 0, 1}, joint, error))
        << error;
    // Set after MakeJoint has filled the joint and before AddJoint takes it.
    joint.limited = true;
    joint.lower = -1.0f;
    joint.upper = 0.5f;
    joint.motor = true;
    joint.motorSpeed = 2.0f;
    joint.motorMaxForce = 30.0f;
    joint.linearImpulse = {0.1f, 0.2f, 0.3f};
    ids.hinge = world.AddJoint(joint, error);
    EXPECT_TRUE(world.MakeJoint(physics::JointType::Fixed, ids.ball, ids.compound, {0, 2, 0},
                                {0, 0, 0}, joint, error));
    ids.removedJoint = world.AddJoint(joint, error);
    EXPECT_TRUE(world.MakeJoint(physics::JointType::Slider, ids.compound, 0, {-1, 4, 0}, {1, 0, 0},
                                joint, error));
    joint.bodiesCollide = true;
    ids.slider = world.AddJoint(joint, error);
    // Removed once the slider is in, so no later AddJoint here can take its place.
    EXPECT_TRUE(world.RemoveJoint(ids.removedJoint));
    EXPECT_EQ(world.liveJoints, 2u) << error;

    physics::DynamicWorld::Cached pair;
    // Slot numbers, not ids: 0 is the ball and 3 the hull, as the capsule took over slot 2.
    pair.a = 0;
    pair.b = 3;
    pair.normal = {0.0f, 1.0f, 0.0f};
    pair.count = 2;
    pair.points[0] = {{0.1f, -0.5f, 0.0f}, {0.1f, 0.0f, 0.0f}, 1.5f, 0.25f, -0.25f, 7};
    pair.points[1] = {{-0.1f, -0.5f, 0.0f}, {-0.1f, 0.0f, 0.0f}, 0.0f, 0.0f, 0.0f, 9};
    world.contacts.push_back(pair);
    physics::DynamicWorld::Cached ground;
    ground.a = 0;
    ground.b = physics::StaticWorldSlot;
    ground.feature = 2;
    ground.normal = {0.0f, -1.0f, 0.0f};
    ground.count = 1;
    ground.points[0] = {{0.0f, -0.25f, 0.0f}, {0.0f, 0.75f, 0.0f}, 2.0f, 0.0f, 0.0f, 1};
    world.contacts.push_back(ground);
    // The rest of the ground record carries over, now for the compound in slot 4.
    ground.a = 4;
    ground.partA = 1;
    ground.points[0].normalImpulse = -1.0f;
    world.contacts.push_back(ground);

    world.touches = {{ids.ball, ids.hull, {0.0f, 0.5f, 0.0f}, {0.0f, 1.0f, 0.0f}},
                     {ids.ball, 0, {0.0f, 0.75f, 0.0f}, {0.0f, -1.0f, 0.0f}}};
    // Comes after the last Add, so the sensor's slot stays dead, leaving five live bodies.
    world.Remove(ids.removed);
    world.endedTouches.push_back({ids.removed, 0, {8.0f, 0.0f, 8.0f}, {0.0f, 1.0f, 0.0f}});
    return ids;
}

}  // namespace sample
