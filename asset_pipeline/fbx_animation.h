#pragma once
// The animation of an FBX scene, sampled: each stack's layers combined by
// their weight and blend mode, every curve evaluated as its keys say
// (constant, linear or cubic with the stored slopes), and every animated
// node's translation, rotation and scaling values read at a fixed rate over
// the stack's time span. Borrows the scene. No state; any thread.

#include <cstdint>
#include <string>
#include <vector>

#include "asset_pipeline/fbx_scene.h"

namespace quorin::core::fbx {

// FBX time unit: ticks in one second.
inline constexpr std::int64_t kTicksPerSecond = 46186158000;

// One curve's keys; `mode` per key: 0 constant, 1 constant taking the next
// key's value, 2 linear, 3 cubic.
struct Curve {
    std::vector<std::int64_t> times;
    std::vector<double> values;
    std::vector<std::uint8_t> mode;
    std::vector<double> rightSlope;     // per second, leaving the key
    std::vector<double> nextLeftSlope;  // per second, arriving at the next key
};

// An "AnimationCurve" node; keys past a short array are dropped, so every
// per-key list has the length of `times`.
Curve ReadCurve(const Node& node);
// The value at `tick`: the first key's before it, the last key's after it;
// `fallback` for a curve without keys.
double Evaluate(const Curve& curve, std::int64_t tick, double fallback);

// One animated node's local values per sample (rotation in degrees).
struct NodeSamples {
    const Object* node = nullptr;
    std::vector<Vec3> translation;
    std::vector<Vec3> rotation;
    std::vector<Vec3> scaling;
};

// Most samples of one stack: an hour at 30 Hz. A longer span is a damaged
// file or none a game can play.
inline constexpr double kMostSamples = 30.0 * 3600.0;

struct StackSamples {
    std::string name;
    bool tooLong = false;            // the span passes kMostSamples: nothing sampled
    std::vector<double> times;       // seconds from the stack's start: k / rate
    std::vector<NodeSamples> nodes;  // in the scene's object order
};

// Samples an "AnimationStack" object at `rate` per second over its span (its
// "LocalStart" to "LocalStop", else its keys' span). A stack with no curve
// gives no node.
StackSamples SampleStack(const Scene& scene, const Object& stack, double rate);

}  // namespace quorin::core::fbx
