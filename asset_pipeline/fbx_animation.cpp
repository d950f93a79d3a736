/*
 * Samples one FBX animation stack at a fixed rate into translation, rotation and scaling tracks
 * for each animated node. ReadCurve decodes a curve's keys, tangents and modes, and Evaluate gives
 * its value at a tick. SampleStack gathers the curves of each layer, settles the time range, then
 * evaluates and blends the layers in link order for every node and time. Input may be damaged, so
 * counts, times and weights are checked or clamped before use.
 */
#include "asset_pipeline/fbx_animation.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "core/foundation/libm.h"

namespace quorin::core::fbx {

namespace {

// Key attribute flag bits of the FBX SDK.
constexpr std::int64_t kInterpolationConstant = 0x2;
// ModeOf tests these bits in the order constant, cubic, linear, so a key with several bits set
// takes the first match.
constexpr std::int64_t kInterpolationLinear = 0x4;
constexpr std::int64_t kInterpolationCubic = 0x8;
constexpr std::int64_t kConstantNext = 0x100;

enum class Part : int { Translation = 0, Rotation = 1, Scaling = 2 };

// The three curves of one property in one layer, with the curve node's own
// values for components without a curve.
struct PropertyCurves {
    // Null where a component has no curve. The pointers refer to SampleStack's local curve list,
    // so they must not outlive that call.
    std::array<const Curve*, 3> curves{};
    Vec3 defaults{0, 0, 0};
};

struct LayerInfo {
    double weight = 1.0;     // the file gives percent
    std::int64_t blend = 0;  // 0 additive, 1 override, 2 override passthrough
    // Per node and part.
    std::unordered_map<const Object*, std::array<PropertyCurves, 3>> properties;
    // Which parts the layer really animates. The properties entry creates all three parts at once,
    // so without this flag an unanimated scaling would be read as its zero defaults.
    std::unordered_map<const Object*, std::array<bool, 3>> present;
};

// Codes used by Evaluate: 0 holds this key's value, 1 takes the next key's, 2 is linear, 3 cubic.
// Flags 0x102 give 1, 0x2 gives 0, and 0x100 without the constant bit gives 3.
std::uint8_t ModeOf(std::int64_t flags) {
    if ((flags & kInterpolationConstant) != 0) return (flags & kConstantNext) != 0 ? 1 : 0;
    if ((flags & kInterpolationCubic) != 0) return 3;
    if ((flags & kInterpolationLinear) != 0) return 2;
    return 3;  // the SDK's default for keys without a mode is cubic
}

}  // namespace

// Returns an empty curve when times or values are missing; Evaluate answers that with its
// fallback. Otherwise the five arrays end up equally long, which Evaluate relies on when it
// indexes them together.
Curve ReadCurve(const Node& node) {
    Curve curve;
    const Node* times = node.Child("KeyTime");
    const Node* values = node.Child("KeyValueFloat");
    if (times == nullptr || values == nullptr) return curve;
    curve.times = times->Integers();
    curve.values = values->Reals();
    const std::size_t count = std::min(curve.times.size(), curve.values.size());
    curve.times.resize(count);
    curve.values.resize(count);
    // Keys must run forward in time; a damaged file stops at the first step back.
    for (std::size_t i = 1; i < count; ++i) {
        // Equal neighbouring times are allowed and make a jump. Times 0, 10, 5, 20 keep only the
        // first two keys, because the search in Evaluate needs sorted times.
        if (curve.times[i] < curve.times[i - 1]) {
            curve.times.resize(i);
            curve.values.resize(i);
            break;
        }
    }
    const std::size_t keys = curve.times.size();
    // Keys that no attribute group covers stay linear with zero slopes; the cubic default applies
    // only to a group whose flags name no mode.
    curve.mode.assign(keys, 2);
    curve.rightSlope.assign(keys, 0.0);
    curve.nextLeftSlope.assign(keys, 0.0);
    std::vector<std::int64_t> flags;
    std::vector<double> data;
    std::vector<std::int64_t> counts;
    if (const Node* n = node.Child("KeyAttrFlags")) flags = n->Integers();
    if (const Node* n = node.Child("KeyAttrDataFloat")) data = n->Reals();
    if (const Node* n = node.Child("KeyAttrRefCount")) counts = n->Integers();
    // Attribute groups each cover the next `count` keys.
    std::size_t key = 0;
    // With counts 2 and 1, keys 0 and 1 take group 0 and key 2 takes group 1. Counts reaching past
    // the last key are cut off, and a zero or negative count covers nothing.
    for (std::size_t group = 0; group < flags.size() && group < counts.size() && key < keys;
         ++group) {
        const std::uint8_t mode = ModeOf(flags[group]);
        // Each group owns four values, of which the first two are used: this key's outgoing slope
        // and the next key's incoming one. Group 1 therefore reads entries 4 and 5; missing or
        // non-finite values become flat tangents.
        const double right = group * 4 + 1 < data.size() ? data[group * 4] : 0.0;
        const double left = group * 4 + 1 < data.size() ? data[group * 4 + 1] : 0.0;
        for (std::int64_t k = 0; k < counts[group] && key < keys; ++k, ++key) {
            curve.mode[key] = mode;
            curve.rightSlope[key] = std::isfinite(right) ? right : 0.0;
            curve.nextLeftSlope[key] = std::isfinite(left) ? left : 0.0;
        }
    }
    return curve;
}

double Evaluate(const Curve& curve, std::int64_t tick, double fallback) {
    const std::size_t keys = curve.times.size();
    if (keys == 0) return fallback;
    // Outside the keys the end values hold. These two returns also guarantee that a key exists on
    // both sides of the tick below, so i + 1 is in range.
    if (tick <= curve.times.front()) return curve.values.front();
    if (tick >= curve.times.back()) return curve.values.back();
    // upper_bound skips every key at the tick itself. With times 0, 10, 10, 20 and tick 10, i
    // becomes 2, the last of the equal keys, so the segment runs from 10 to 20 and has length.
    const auto after = std::upper_bound(curve.times.begin(), curve.times.end(), tick);
    const auto i = static_cast<std::size_t>(after - curve.times.begin()) - 1;
    const double v0 = curve.values[i];
    const double v1 = curve.values[i + 1];
    // In doubles: keys of a damaged file may lie further apart than int64 holds.
    const double span =
        static_cast<double>(curve.times[i + 1]) - static_cast<double>(curve.times[i]);
    const double t = (static_cast<double>(tick) - static_cast<double>(curve.times[i])) / span;
    switch (curve.mode[i]) {
        case 0:
            return v0;
        case 1:
            return v1;
        case 2:
            return v0 + (v1 - v0) * t;
        default: {
            // Hermite with the stored slopes, which are per second.
            const double seconds = span / static_cast<double>(kTicksPerSecond);
            // The slopes are scaled to the segment's length. From 0 to 10 over one second with
            // flat tangents, the midpoint is 5; an outgoing slope of 4 adds 0.125 * 4 and gives
            // 5.5. Over half a second that slope would add only 0.25.
            const double m0 = curve.rightSlope[i] * seconds;
            const double m1 = curve.nextLeftSlope[i] * seconds;
            const double t2 = t * t;
            const double t3 = t2 * t;
            return (2 * t3 - 3 * t2 + 1) * v0 + (t3 - 2 * t2 + t) * m0 + (-2 * t3 + 3 * t2) * v1 +
                   (t3 - t2) * m1;
        }
    }
}

// An animated stack yields one NodeSamples per node, its tracks as long as times. Without animated
// nodes only the name is filled, and a range beyond kMostSamples returns with tooLong set and no
// samples.
StackSamples SampleStack(const Scene& scene, const Object& stack, double rate) {
    StackSamples out;
    out.name = stack.name;
    std::vector<LayerInfo> layers;
    std::vector<const Object*> animated;
    std::unordered_map<const Object*, bool> seen;
    std::vector<Curve> curveStore;
    std::int64_t firstKey = INT64_MAX;
    std::int64_t lastKey = INT64_MIN;
    // Curves are read first and kept in one list so the pointers stay put.
    std::size_t curveCount = 0;
    const std::vector<Link> layerLinks = scene.Sources(stack, "AnimationLayer");
    for (const Link& layerLink : layerLinks) {
        for (const Link& nodeLink : scene.Sources(*layerLink.object, "AnimationCurveNode"))
            curveCount += scene.Sources(*nodeLink.object, "AnimationCurve").size();
    }
    curveStore.reserve(curveCount);
    for (const Link& layerLink : layerLinks) {
        const Object& layerObject = *layerLink.object;
        LayerInfo layer;
        layer.weight = scene.Real(layerObject, "Weight", 100.0) / 100.0;
        if (!std::isfinite(layer.weight)) layer.weight = 1.0;
        const double blend = scene.Real(layerObject, "BlendMode", 0.0);
        // Values other than 1 and 2 count as additive. Both override modes are kept but blended
        // alike below, where only zero is singled out.
        layer.blend = blend == 1.0 || blend == 2.0 ? static_cast<std::int64_t>(blend) : 0;
        for (const Link& nodeLink : scene.Sources(layerObject, "AnimationCurveNode")) {
            const Object& curveNode = *nodeLink.object;
            for (const Link& target : scene.Targets(curveNode, "Model")) {
                int part = -1;
                if (target.property == "Lcl Translation") part = 0;
                if (target.property == "Lcl Rotation") part = 1;
                if (target.property == "Lcl Scaling") part = 2;
                // Curve nodes driving other properties of a model are ignored.
                if (part < 0) continue;
                PropertyCurves curves;
                // The value for a component without a curve comes from the curve node's own
                // property, then from the model's local transform, then from the neutral one: 1
                // for scaling, 0 otherwise.
                const Vec3 fallback =
                    part == 2
                        ? scene.Vector(*target.object, "Lcl Scaling", {1, 1, 1})
                        : scene.Vector(*target.object,
                                       part == 0 ? "Lcl Translation" : "Lcl Rotation", {0, 0, 0});
                static const char* const kComponents[] = {"d|X", "d|Y", "d|Z"};
                for (int c = 0; c < 3; ++c)
                    curves.defaults[static_cast<std::size_t>(c)] = scene.Real(
                        curveNode, kComponents[c], fallback[static_cast<std::size_t>(c)]);
                for (const Link& curveLink : scene.Sources(curveNode, "AnimationCurve")) {
                    int c = -1;
                    for (int k = 0; k < 3; ++k)
                        if (curveLink.property == kComponents[k]) c = k;
                    if (c < 0 || curveLink.object->node == nullptr) continue;
                    curveStore.push_back(ReadCurve(*curveLink.object->node));
                    const Curve& curve = curveStore.back();
                    if (!curve.times.empty()) {
                        // The key range spans all layers and is used only when the stack gives no
                        // usable start and stop.
                        firstKey = std::min(firstKey, curve.times.front());
                        lastKey = std::max(lastKey, curve.times.back());
                    }
                    curves.curves[static_cast<std::size_t>(c)] = &curve;
                }
                // If a layer holds two curve nodes for the same part of a node, the later link
                // wins.
                layer.properties[target.object][static_cast<std::size_t>(part)] = curves;
                layer.present[target.object][static_cast<std::size_t>(part)] = true;
                if (!seen[target.object]) {
                    seen[target.object] = true;
                    animated.push_back(target.object);
                }
            }
        }
        layers.push_back(std::move(layer));
    }
    if (animated.empty()) return out;
    // Nodes in the scene's object order, so output does not depend on link order.
    std::unordered_map<const Object*, std::size_t> order;
    for (std::size_t i = 0; i < scene.Objects().size(); ++i) order[&scene.Objects()[i]] = i;
    std::stable_sort(animated.begin(), animated.end(),
                     [&](const Object* a, const Object* b) { return order[a] < order[b]; });

    // Times in doubles and clamped: a damaged file may give any number.
    double start = scene.Real(stack, "LocalStart", 0.0);
    double stop = scene.Real(stack, "LocalStop", 0.0);
    // A stop that is absent, not finite or not after the start makes the stack's range unusable,
    // and the first and last key take over. With no keys at all both become 0, which leaves a
    // single sample.
    if (!scene.HasOwnProperty(stack, "LocalStop") || !std::isfinite(start) ||
        !std::isfinite(stop) || !(stop > start)) {
        start = firstKey == INT64_MAX ? 0.0 : static_cast<double>(firstKey);
        stop = lastKey == INT64_MIN ? start : static_cast<double>(lastKey);
    }
    // The small subtraction keeps rounding noise from adding a step: one second at rate 30 gives
    // 30 steps and so 31 samples, even if the product lands slightly above 30.
    const double steps =
        std::ceil((stop - start) / static_cast<double>(kTicksPerSecond) * rate - 1e-6);
    // Written as a negation so that a NaN step count is rejected too.
    if (!(steps <= kMostSamples)) {
        out.tooLong = true;
        return out;
    }
    // Whole steps, the last one reaching the stop (curves hold their end value after it).
    const std::int64_t samples = std::max<std::int64_t>(static_cast<std::int64_t>(steps), 0) + 1;
    // Each time is computed from its index, so rounding errors do not add up. Times count from 0
    // at the start of the range; tickAt adds the start back.
    for (std::int64_t k = 0; k < samples; ++k) out.times.push_back(static_cast<double>(k) / rate);
    const auto tickAt = [&](double seconds) {
        const double tick = start + seconds * static_cast<double>(kTicksPerSecond);
        // Clamped just inside the int64 range, because converting a larger double to an integer is
        // undefined.
        return static_cast<std::int64_t>(std::clamp(std::round(tick), -9.2e18, 9.2e18));
    };

    for (const Object* node : animated) {
        NodeSamples tracks;
        tracks.node = node;
        const std::array<Vec3, 3> rest = {scene.Vector(*node, "Lcl Translation", {0, 0, 0}),
                                          scene.Vector(*node, "Lcl Rotation", {0, 0, 0}),
                                          scene.Vector(*node, "Lcl Scaling", {1, 1, 1})};
        for (std::int64_t k = 0; k < samples; ++k) {
            const std::int64_t tick = tickAt(out.times[static_cast<std::size_t>(k)]);
            // Blending begins again from the rest pose at every sample, so parts no layer animates
            // keep their rest value.
            std::array<Vec3, 3> value = rest;
            std::array<bool, 3> started{};
            for (const LayerInfo& layer : layers) {
                const auto found = layer.properties.find(node);
                if (found == layer.properties.end()) continue;
                const auto& present = layer.present.at(node);
                for (std::size_t part = 0; part < 3; ++part) {
                    if (!present[part]) continue;
                    const PropertyCurves& curves = found->second[part];
                    Vec3 v;
                    for (std::size_t c = 0; c < 3; ++c)
                        v[c] = curves.curves[c] != nullptr
                                   ? Evaluate(*curves.curves[c], tick, curves.defaults[c])
                                   : curves.defaults[c];
                    const double w = layer.weight;
                    // The first layer that animates a value sets it; later
                    // layers add to it or blend over it by their weight.
                    const bool additive = started[part] && layer.blend == 0;
                    for (std::size_t c = 0; c < 3; ++c) {
                        double& r = value[part][c];
                        if (!additive)
                            r = r + (v[c] - r) * w;
                        else if (part == 2)
                            r = r * quorin_libm_pow(std::fabs(v[c]), w);
                        else
                            r = r + v[c] * w;
                    }
                    started[part] = true;
                }
            }
            // All three tracks get an entry per time, including unanimated parts, so one index
            // serves times and each track.
            tracks.translation.push_back(value[0]);
            tracks.rotation.push_back(value[1]);
            tracks.scaling.push_back(value[2]);
        }
        out.nodes.push_back(std::move(tracks));
    }
    return out;
}

}  // namespace quorin::core::fbx
