// objects.create and objects.update: one routine reads the fields of one
// object from its arguments and writes them into a draft object, in a fixed
// order; only the keys present change anything.

#include <cmath>

#include "authoring/service/core/authoring_history.h"
#include "authoring/service/edits/element_views.h"
#include "authoring/service/edits/world_edits.h"
#include "core/foundation/libm.h"
#include "core/scene/scene_validation.h"
#include "core/world/terrain_ground.h"
#include "core/world/world.h"

namespace quorin::authoring {

namespace {

using core::Json;

// One full turn in radians, rounded to float. Wrapped uses it both as the divisor of its remainder
// and as the step of its loops.
constexpr float TwoPi = 6.2831855f;
// Beyond this many radians a turn is removed by a remainder instead of one at a
// time: the loop would take too long, and from 2^27 on it would never end.
constexpr float LoopLimit = 65536.0f;

// Gives the fallback for anything that is not a number. ApplyFields mostly tests only that a key
// is present, so a text value under "x" would set x to 0 rather than leave it alone.
float FloatOr(const Json& value, float fallback) {
    return value.type == Json::TypeNumber ? static_cast<float>(value.number) : fallback;
}

// Takes degrees, so 90 becomes about 1.5708. A value that is not a number gives 0, which under
// rotate_by means no turn on that axis.
float Radians(const Json& value) {
    return value.type == Json::TypeNumber ? static_cast<float>(value.number) * AnglePi / 180.0f
                                          : 0.0f;
}

// Brings an angle into the range above -AnglePi up to and including AnglePi: 270 degrees (4.712)
// loses one turn and becomes -1.571.
float Wrapped(float angle) {
    // Infinity must not reach the loops, since subtracting a turn from it changes nothing. The
    // remainder turns it into NaN, which fails every comparison below and is returned as it is.
    // For large finite angles the remainder is smaller than one turn, so little is left for the
    // loops to do.
    if (!std::isfinite(angle) || std::fabs(angle) > LoopLimit) angle = std::fmod(angle, TwoPi);
    if (angle > AnglePi) {
        while (angle > AnglePi) angle -= TwoPi;
    } else {
        while (angle <= -AnglePi) angle += TwoPi;
    }
    return angle;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes one sRGB byte to linear light with the standard two-part curve. Values up to 10 take the
// straight part; 128 is 0.502 as a fraction and comes out near 0.216.
float FromSrgb(int value) {
    const float c = static_cast<float>(value) / 255.0f;
    return c <= 0.04045f ? c / 12.92f : quorin_libm_powf((c + 0.055f) / 1.055f, 2.4f);
}

// Accepts exactly "#" and six hex digits in either case. A bad digit in a later pair returns false
// after earlier channels were already written, so callers must not use `out` on failure.
bool ParseHex(const std::string& text, std::array<float, 3>& out) {
    if (text.size() != 7 || text[0] != '#') return false;
    for (int i = 0; i < 3; ++i) {
        // Pair i starts at character 1 + 2 * i: in "#ff8000" the green pair is at 3 and 4, giving
        // 8 * 16 + 0 = 128.
        const int hi = HexDigit(text[1 + 2 * i]);
        const int lo = HexDigit(text[2 + 2 * i]);
        if (hi < 0 || lo < 0) return false;
        out[static_cast<std::size_t>(i)] = FromSrgb(hi * 16 + lo);
    }
    return true;
}

bool HasObject(const core::Scene& scene, std::int32_t id) {
    for (const core::SceneObject& o : scene.objects) {
        if (o.id == id) return true;
    }
    return false;
}

// Writes straight into `object` with no rollback, so a failure can leave it half changed and the
// caller must pass that failure on. `path` prefixes the field names in errors, and `creating`
// matters only for a missing y.
Outcome ApplyFields(EditContext& context, core::SceneObject& object, const Json& fields,
                    const std::string& path, bool creating) {
    if (fields.Has("asset")) {
        const std::string asset = fields.At("asset").TextOr("");
        if (context.world.FindAsset(asset) == nullptr) {
            Json details = Json::Object();
            details.Set("field", Json::Text(path + ".asset"));
            details.Set("asset", Json::Text(asset));
            return Outcome::Failure("not_found", "O asset " + asset + " nao esta na biblioteca.",
                                    "Veja assets_list; um arquivo externo precisa ser importado "
                                    "antes.",
                                    std::move(details));
        }
        object.asset = asset;
    }
    if (fields.Has("name")) object.name = fields.At("name").TextOr("");
    if (fields.Has("parent"))
        object.parent = static_cast<std::int32_t>(fields.At("parent").IntOr(0));
    // Refs are recorded by CreateObjectsEdit once an item is finished, so this finds only objects
    // created earlier. It runs after "parent" and wins when both keys are given.
    if (fields.Has("parent_ref")) {
        const std::string name = fields.At("parent_ref").TextOr("");
        auto it = context.refs.find(name);
        if (it == context.refs.end()) {
            return Invalid(
                path + ".parent_ref",
                "parent_ref " + name + " nao e o ref de nenhum objeto criado antes neste pedido.",
                "");
        }
        object.parent = it->second;
    }
    // Tests the parent the object ends up with, even when this call did not set one; 0 means no
    // parent. It also catches a ref whose object is no longer in the draft.
    if (object.parent != 0 && !HasObject(context.draft, object.parent)) {
        return Outcome::Failure("not_found",
                                "O pai " + std::to_string(object.parent) + " nao existe.");
    }
    if (fields.Has("x")) object.x = FloatOr(fields.At("x"), 0.0f);
    if (fields.Has("z")) object.z = FloatOr(fields.At("z"), 0.0f);
    // A new object without y gets 0 explicitly, while an update without y keeps the height it had.
    if (fields.Has("y")) {
        object.y = FloatOr(fields.At("y"), 0.0f);
    } else if (creating) {
        object.y = 0.0f;
    }
    // Added after the plain coordinates, so both can be used together: x 10 with move_by x 2 ends
    // at 12. An axis that is not a number adds 0.
    if (const Json& by = fields.At("move_by"); by.type == Json::TypeObject) {
        object.x += FloatOr(by.At("x"), 0.0f);
        object.y += FloatOr(by.At("y"), 0.0f);
        object.z += FloatOr(by.At("z"), 0.0f);
    }
    // Turns a world height into one counted from the terrain: y 15 over ground at 12 is stored as
    // 3. It has to follow every change to x, z and parent, because the ground is sampled at the
    // final position and an object with a parent is refused.
    if (fields.Has("y_mode") && fields.At("y_mode").TextOr("") == "absolute") {
        if (object.parent != 0) {
            return Invalid(path + ".y_mode", "y_mode absolute so vale para objetos sem pai.", "");
        }
        object.y -= core::TerrainHeightOf(context.world, context.draft.terrain, object.x, object.z);
    }
    if (fields.Has("pitch")) object.pitch = Radians(fields.At("pitch"));
    if (fields.Has("yaw")) object.yaw = Radians(fields.At("yaw"));
    if (fields.Has("roll")) object.roll = Radians(fields.At("roll"));
    if (const Json& by = fields.At("rotate_by"); by.type == Json::TypeObject) {
        object.pitch += Radians(by.At("pitch"));
        object.yaw += Radians(by.At("yaw"));
        object.roll += Radians(by.At("roll"));
    }
    // Runs on every call, with or without rotation keys, so the stored angles are always
    // normalised. Yaw 170 with rotate_by 20 makes 190 degrees, which is stored as -170.
    object.pitch = Wrapped(object.pitch);
    object.yaw = Wrapped(object.yaw);
    object.roll = Wrapped(object.roll);
    if (fields.Has("scale")) {
        const float s = FloatOr(fields.At("scale"), 1.0f);
        object.scaleX = object.scaleY = object.scaleZ = s;
    }
    // Comes after the uniform scale, so it can override single axes: scale 2 with a scale_xyz y of
    // 3 gives 2, 3, 2. The type tests keep an axis that was not given; FloatOr alone would reset
    // it to 1.
    if (const Json& xyz = fields.At("scale_xyz"); xyz.type == Json::TypeObject) {
        if (xyz.At("x").type == Json::TypeNumber) object.scaleX = FloatOr(xyz.At("x"), 1.0f);
        if (xyz.At("y").type == Json::TypeNumber) object.scaleY = FloatOr(xyz.At("y"), 1.0f);
        if (xyz.At("z").type == Json::TypeNumber) object.scaleZ = FloatOr(xyz.At("z"), 1.0f);
    }
    if (fields.Has("visible")) object.visible = fields.At("visible").BoolOr(true);
    if (fields.Has("locked")) object.locked = fields.At("locked").BoolOr(false);
    if (fields.Has("solid")) object.solid = fields.At("solid").BoolOr(true);
    if (fields.Has("draw_distance"))
        object.draw_distance = FloatOr(fields.At("draw_distance"), 0.0f);
    if (fields.Has("cast_shadow")) object.cast_shadow = fields.At("cast_shadow").BoolOr(true);
    // A short array changes only its leading channels and items past the third are ignored.
    // Numbers are stored as given, without the sRGB decoding that tint_hex goes through.
    if (const Json& tint = fields.At("tint"); tint.type == Json::TypeArray) {
        for (std::size_t i = 0; i < 3 && i < tint.items.size(); ++i) {
            object.tint[i] = FloatOr(tint.items[i], 1.0f);
        }
    }
    if (fields.Has("tint_hex")) {
        // Parsed into a scratch array because ParseHex can fail after writing some channels. When
        // both keys are given, this colour replaces "tint".
        std::array<float, 3> rgb{};
        if (!ParseHex(fields.At("tint_hex").TextOr(""), rgb)) {
            return Invalid(path + ".tint_hex", "tint_hex e uma cor \"#rrggbb\".", "");
        }
        object.tint = rgb;
    }
    if (fields.Has("color_variation")) {
        object.color_variation = FloatOr(fields.At("color_variation"), -1.0f);
    }
    if (fields.Has("body")) {
        const std::string body = fields.At("body").TextOr("");
        // Any text other than the two named here selects BodyNone, without an error.
        object.body = body == "dynamic"     ? core::SceneObject::BodyDynamic
                      : body == "kinematic" ? core::SceneObject::BodyKinematic
                                            : core::SceneObject::BodyNone;
    }
    if (fields.Has("mass")) object.mass = FloatOr(fields.At("mass"), 1.0f);
    if (fields.Has("friction")) object.friction = FloatOr(fields.At("friction"), 0.5f);
    if (fields.Has("restitution")) object.restitution = FloatOr(fields.At("restitution"), 0.2f);
    // Checked last, on the finished object, because fields that came from different keys, or that
    // were there before, must be valid together. The error therefore names the whole object, not
    // one field.
    if (const char* problem = core::ObjectShapeProblem(object)) {
        return Invalid(path, std::string("O objeto ficaria invalido: ") + problem + ".", "");
    }
    return Outcome::Success();
}

}  // namespace

Outcome CreateObjectsEdit(EditContext& context, const Json& arguments) {
    const Json& items = arguments.At("objects");
    core::Scene& draft = context.draft;
    const std::size_t count = items.items.size();
    // The whole batch is counted before any id is taken, so it is refused as a unit. Reaching the
    // limit exactly is allowed: with a limit of 100 and 98 objects, two more pass and three fail.
    if (static_cast<std::int64_t>(draft.objectLimit) <
        static_cast<std::int64_t>(draft.objects.size() + count)) {
        Json details = Json::Object();
        details.Set("objects", Json::Int(static_cast<std::int64_t>(draft.objects.size())));
        details.Set("max", Json::Int(draft.objectLimit));
        return Outcome::Failure(
            "limit_exceeded",
            "O mapa passaria de " + std::to_string(draft.objectLimit) + " objetos.",
            "Exclua objetos ou use um mundo particionado.", std::move(details));
    }
    Json created = Json::Array();
    for (std::size_t i = 0; i < count; ++i) {
        core::SceneObject object;
        object.id = draft.nextId++;
        const std::string path = "objects[" + std::to_string(i) + "]";
        const Json& item = items.items[i];
        Outcome applied = ApplyFields(context, object, item, path, true);
        if (!applied.ok) return applied;
        // Recorded only after ApplyFields, so an item cannot name its own ref as its parent. A
        // repeated ref is refused, as it would silently redirect later parent_ref lookups.
        const std::string ref = item.At("ref").TextOr("");
        if (!ref.empty()) {
            if (context.refs.count(ref) != 0) {
                return Invalid(path + ".ref", "O ref " + ref + " ja foi usado neste pedido.", "");
            }
            context.refs[ref] = object.id;
        }
        Json entry = Json::Object();
        entry.Set("id", Json::Int(object.id));
        if (!ref.empty()) entry.Set("ref", Json::Text(ref));
        // Must happen before the next item is read: HasObject searches this list, and a later item
        // may name this object as its parent.
        draft.objects.push_back(std::move(object));
        created.Add(std::move(entry));
    }
    Json result = Json::Object();
    result.Set("created", std::move(created));
    return Outcome::Success(std::move(result));
}

Outcome UpdateObjectsEdit(EditContext& context, const Json& arguments) {
    const Json& items = arguments.At("updates");
    // Without a base revision for the whole edit, each item has to carry its own if_rev. One item
    // without it refuses the batch before anything changes.
    if (!context.has_base) {
        for (const Json& item : items.items) {
            if (!item.Has("if_rev"))
                return NeedBase(context, "alterar objetos (ou if_rev em cada um)");
        }
    }
    Json updated = Json::Array();
    for (std::size_t i = 0; i < items.items.size(); ++i) {
        const Json& item = items.items[i];
        const auto id = static_cast<std::int32_t>(item.At("id").IntOr(0));
        const std::string path = "updates[" + std::to_string(i) + "]";
        // Points into the draft's own list, so the fields are edited in place. This holds because
        // ApplyFields never adds or removes objects.
        core::SceneObject* object = nullptr;
        for (core::SceneObject& o : context.draft.objects) {
            if (o.id == id) {
                object = &o;
                break;
            }
        }
        if (object == nullptr) {
            Json details = Json::Object();
            details.Set("field", Json::Text(path + ".id"));
            details.Set("id", Json::Int(id));
            return Outcome::Failure("not_found", "O objeto " + std::to_string(id) + " nao existe.",
                                    "Releia com objects_query.", std::move(details));
        }
        // Tested before any field is applied, so an update cannot unlock an object with "locked"
        // false. An item that locks an object also makes a later item for the same id in this list
        // fail.
        if (object->locked) {
            Json details = Json::Object();
            details.Set("id", Json::Int(id));
            return Outcome::Failure("locked", "O objeto " + std::to_string(id) + " esta travado.",
                                    "So a pessoa destrava um objeto; peca a ela ou escolha outro.",
                                    std::move(details));
        }
        if (item.Has("if_rev")) {
            ElementRef ref;
            ref.kind = ElementKind::Object;
            ref.id = id;
            const std::uint64_t revision = context.history.RevisionOf(ref);
            const std::int64_t read = item.At("if_rev").IntOr(0);
            // With the object at revision 7, an if_rev of 7 or 9 passes and 6 is stale. Negative
            // values are rejected before the cast, which would turn -1 into a huge number that
            // passes.
            if (read < 0 || static_cast<std::uint64_t>(read) < revision) {
                Json details = Json::Object();
                details.Set("id", Json::Int(id));
                details.Set("rev", Json::Int(static_cast<std::int64_t>(revision)));
                return Outcome::Failure(
                    "stale_revision",
                    "O objeto " + std::to_string(id) + " mudou depois do rev que voce leu.",
                    "Releia com objects_get.", std::move(details));
            }
        }
        Outcome applied = ApplyFields(context, *object, item, path, false);
        if (!applied.ok) return applied;
        updated.Add(Json::Int(id));
    }
    core::RemoveDanglingJoints(context.draft);
    Json result = Json::Object();
    result.Set("updated", std::move(updated));
    return Outcome::Success(std::move(result));
}

}  // namespace quorin::authoring
