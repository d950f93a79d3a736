// world.configure: the map's name, the terrain's height range, the
// environment and the physics settings. Only the members given change; the
// edit clamps nothing but the height range (and the samples into it), and
// leaves every other range to the scene validity check.

#include <algorithm>

#include "authoring/service/edits/brush_strokes.h"
#include "authoring/service/edits/edit_values.h"
#include "authoring/service/edits/world_edits.h"

namespace quorin::authoring {

namespace {

using core::Json;

constexpr float LowestHeight = -4000.0f;
constexpr float HighestHeight = 8000.0f;
// Used twice: a narrower range is refused, and the clamp keeps this much room between the two
// bounds.
constexpr float MinimumSpan = 4.0f;

// A number given replaces the field; anything else keeps it.
void Real(const Json& object, const char* key, float& field) {
    // {"hour": null} therefore keeps the hour. The members read through Has behave differently:
    // there a value of the wrong type stores the fallback, so {"thunder": null} switches thunder
    // off.
    const Json& value = object.At(key);
    if (value.type == Json::TypeNumber) field = static_cast<float>(value.number);
}

void ApplyEnvironment(core::Environment& e, const Json& given) {
    Real(given, "hour", e.hour);
    Real(given, "sun_intensity", e.sunIntensity);
    Real(given, "sun_direction", e.sunDirection);
    Real(given, "atmosphere", e.atmosphere);
    Real(given, "fog", e.fog);
    Real(given, "fog_height", e.fogHeight);
    Real(given, "rain", e.rain);
    Real(given, "moon_phase", e.moonPhase);
    Real(given, "wind_strength", e.windStrength);
    Real(given, "wind_direction", e.windDirection);
    Real(given, "sun_temperature", e.sunTemperature);
    Real(given, "ambient_light", e.ambientLight);
    Real(given, "skybox_rotation", e.skyboxRotation);
    Real(given, "skybox_exposure", e.skyboxExposure);
    if (given.Has("thunder")) e.thunder = given.At("thunder").BoolOr(false);
    if (given.Has("skybox")) e.skybox = given.At("skybox").TextOr("");
    if (given.Has("lighting_model")) {
        // Any text but "fisico" selects 0, so an unknown model is not refused.
        e.lighting_model = given.At("lighting_model").TextOr("") == "fisico" ? 1 : 0;
    }
    Real(given, "exposure_ev", e.exposure_ev);
    Real(given, "ao_strength", e.ao_strength);
    Real(given, "ao_radius", e.ao_radius);
    if (given.Has("tone")) {
        const std::string tone = given.At("tone").TextOr("");
        // Text other than the two names, including an empty one, ends as 2.
        e.tone = tone == "neutro" ? 0 : tone == "aces" ? 1 : 2;
    }
    if (const Json& bounce = given.At("ground_bounce"); bounce.type == Json::TypeArray) {
        // Stays true for an empty array, which therefore stores 0, 0, 0 and not the automatic
        // marker. [0.2, 0.3] stores 0.2, 0.3, 0.
        bool plain = true;
        for (const Json& v : bounce.items) {
            // Written as a negated comparison so that NaN fails as well as negative numbers.
            // Elements past the third are tested too, so a bad fourth one turns all three channels
            // to -1.
            if (v.type != Json::TypeNumber || !(v.number >= 0.0)) plain = false;
        }
        for (std::size_t c = 0; c < 3; ++c) {
            // Any element that is not a colour channel makes the bounce
            // automatic: the average colour of the surface layers.
            e.ground_bounce[c] =
                plain
                    ? (c < bounce.items.size() ? static_cast<float>(bounce.items[c].number) : 0.0f)
                    : -1.0f;
        }
    }
    if (const Json& haze = given.At("haze"); haze.type == Json::TypeObject) {
        e.haze.legacy = haze.At("legacy").BoolOr(false);
        Real(haze, "density", e.haze.density);
        Real(haze, "aerial", e.haze.aerial);
        Real(haze, "sun_scatter", e.haze.sun_scatter);
        if (const Json& fixed = haze.At("fixed_color"); fixed.type == Json::TypeArray) {
            // A short array changes just the leading channels: [0.5] sets the first and keeps the
            // other two, yet the fixed colour is still switched on below.
            for (std::size_t c = 0; c < 3 && c < fixed.items.size(); ++c) {
                e.haze.fixed_color[c] = RealOr(fixed.items[c], 0.0f);
            }
            e.haze.colorSource = 1;
        }
        // Read after fixed_color, so a true sky_color wins when both are given. A false one
        // changes nothing.
        if (haze.At("sky_color").BoolOr(false)) e.haze.colorSource = 0;
    }
}

void ApplyPhysics(core::PhysicsSettings& p, const Json& given) {
    if (given.Has("gravity")) p.gravity = RealOr(given.At("gravity"), 0.0f);
    if (given.Has("velocity_iterations")) {
        p.velocityIterations = static_cast<int>(given.At("velocity_iterations").IntOr(0));
    }
    if (given.Has("position_iterations")) {
        // The signed value is reinterpreted, not clamped: -1 is stored as 4294967295.
        p.positionIterations = static_cast<std::uint32_t>(
            static_cast<std::int32_t>(given.At("position_iterations").IntOr(0)));
    }
    if (given.Has("sleep_speed")) p.sleepSpeed = RealOr(given.At("sleep_speed"), 0.0f);
}

}  // namespace

Outcome ConfigureEdit(EditContext& context, const Json& arguments) {
    // There is no path here that merely adds something, so the base revision is demanded whatever
    // members are given.
    if (Outcome base = NeedBase(context, "configurar o mundo"); !base.ok) return base;
    core::Scene& draft = context.draft;
    if (arguments.Has("name")) draft.name = arguments.At("name").TextOr(draft.name);
    if (const Json& range = arguments.At("height_range"); range.type == Json::TypeObject) {
        // A bound left out counts as 0: {"max": 100} means 0 to 100, while {"min": 10} gives a
        // span of -10 and is refused.
        const float low = RealOr(range.At("min"), 0.0f);
        const float high = RealOr(range.At("max"), 0.0f);
        if (high - low < MinimumSpan) {
            return Invalid("height_range",
                           "A faixa precisa de pelo menos " + FixedSix(MinimumSpan) + " m.", "");
        }
        core::Terrain& terrain = draft.terrain;
        // The lower bound is clamped first and stops at 7996, which leaves room for the span below
        // 8000; the upper bound is then built on the clamped one. A request for -10000 to -9000
        // becomes -4000 to -3996, and 7999 to 8010 becomes 7996 to 8000.
        terrain.minHeight = std::min(std::max(low, LowestHeight), HighestHeight - MinimumSpan);
        terrain.maxHeight =
            std::min(std::max(terrain.minHeight + MinimumSpan, high), HighestHeight);
        if (!terrain.heights.empty()) {
            // Samples outside the new range are cut to its nearest bound, so with 0 to 50 a height
            // of 80 becomes 50 and -3 becomes 0. Widening the range again later does not bring the
            // old heights back.
            for (float& h : terrain.heights.Edit()) {
                h = std::min(std::max(h, terrain.minHeight), terrain.maxHeight);
            }
        }
        // Whatever caches the ground must see the heights as changed, also
        // when no sample moved.
        terrain.AdvanceRevision();
    }
    if (const Json& environment = arguments.At("environment");
        environment.type == Json::TypeObject) {
        ApplyEnvironment(draft.environment, environment);
    }
    if (const Json& physics = arguments.At("physics"); physics.type == Json::TypeObject) {
        ApplyPhysics(draft.physics, physics);
    }
    return Outcome::Success();
}

}  // namespace quorin::authoring
