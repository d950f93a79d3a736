// water.upsert and water.delete: lakes, rivers, seas, map-wide water and
// waterfalls, created, changed and removed. Only the members given change a
// body or waterfall; whether the result is a valid map is the scene validity
// check's to say.

#include <algorithm>

#include "authoring/service/edits/edit_values.h"
#include "authoring/service/edits/element_views.h"
#include "authoring/service/edits/world_edits.h"
#include "core/scene/scene_validation.h"

namespace quorin::authoring {

namespace {

using core::Json;

// The cap is tested only when a body is created: a map that already holds 16 refuses a call
// without an id, while changes to those 16 still go through.
constexpr std::size_t MaxBodies = 16;
constexpr std::size_t MaxWaterfalls = 16;

// The kind is settled first because the clearing of outline and nodes, the flow and the swell
// further down all test the kind the body has now, not the one it had before. Fields are written
// straight into the body without a range check.
void ApplyBody(core::WaterBody& body, const Json& given) {
    if (given.Has("kind")) {
        // "map" is not a kind of its own: like "lake" and unknown text it ends as Lake, and the
        // cleared outline is what makes it cover the whole map.
        const std::string kind = given.At("kind").TextOr("");
        body.kind = kind == "river" ? core::WaterBody::River
                    : kind == "sea" ? core::WaterBody::Sea
                                    : core::WaterBody::Lake;
        // Water over the whole map has no outline; one given below still counts.
        if (kind == "map") body.outline.clear();
    }
    if (given.Has("name")) body.name = given.At("name").TextOr(body.name);
    // A value that is not a boolean counts as true, whereas a name that is not text leaves the old
    // name in place.
    if (given.Has("enabled")) body.enabled = given.At("enabled").BoolOr(true);
    if (given.Has("level")) body.level = RealOr(given.At("level"), 0.0f);
    // An array replaces the outline as a whole and points are not merged, so a caller that moves
    // one point must send the others again. A value of another type leaves the outline alone.
    if (const Json& outline = given.At("outline"); outline.type == Json::TypeArray) {
        body.outline.clear();
        for (const Json& p : outline.items) {
            body.outline.push_back({RealOr(p.At("x"), 0.0f), RealOr(p.At("z"), 0.0f)});
        }
    }
    // Nodes are replaced as a whole too. A node without a width gets 4, and one without a level
    // gets 0 rather than the level of the body.
    if (const Json& nodes = given.At("nodes"); nodes.type == Json::TypeArray) {
        body.nodes.clear();
        for (const Json& n : nodes.items) {
            body.nodes.push_back({RealOr(n.At("x"), 0.0f), RealOr(n.At("z"), 0.0f),
                                  RealOr(n.At("width"), 4.0f), RealOr(n.At("level"), 0.0f)});
        }
    }
    // Runs also when no kind was given, so a body keeps just the geometry of its kind. Turning a
    // river into a lake drops its nodes and flow; an outline sent along with "river" is read above
    // and cleared here.
    const bool river = body.kind == core::WaterBody::River;
    if (river) {
        body.outline.clear();
    } else {
        body.nodes.clear();
        body.flow = 0.0f;
    }
    // A flow sent for anything but a river is stored as 0 without an error: {"kind": "lake",
    // "flow": 2} gives 0.
    if (given.Has("flow")) body.flow = river ? RealOr(given.At("flow"), 0.0f) : 0.0f;
    if (const Json& material = given.At("material"); material.type == Json::TypeObject) {
        if (material.Has("style")) body.style = IdOr0(material.At("style"));
        // The rows point into this body, so another plain number needs just one more row. Has
        // keeps absent members as they are.
        const struct {
            const char* key;
            float* field;
        } reals[] = {{"clarity", &body.clarity},
                     {"waves", &body.waves},
                     {"speed", &body.speed},
                     {"foam", &body.foam},
                     {"texture_scale", &body.textureScale}};
        for (const auto& r : reals) {
            if (material.Has(r.key)) *r.field = RealOr(material.At(r.key), 0.0f);
        }
    }
    const bool sea = body.kind == core::WaterBody::Sea;
    // For a lake or river the swell object is ignored, not refused.
    if (const Json& swell = given.At("swell"); sea && swell.type == Json::TypeObject) {
        if (swell.Has("height")) body.swellHeight = RealOr(swell.At("height"), 0.0f);
        if (swell.Has("period")) body.swellPeriod = RealOr(swell.At("period"), 0.0f);
        if (swell.Has("direction")) body.swellDirection = RealOr(swell.At("direction"), 0.0f);
    }
    // Resets the swell of a body that is not a sea. A sea turned into a lake and later back
    // therefore starts again at 0.8, 8 and 0, not at its former swell.
    if (!sea) {
        body.swellHeight = 0.8f;
        body.swellPeriod = 8.0f;
        body.swellDirection = 0.0f;
    }
}

void ApplyWaterfall(core::Waterfall& fall, const Json& given) {
    const struct {
        const char* key;
        float* field;
    } before[] = {{"x", &fall.x}, {"y", &fall.y}, {"z", &fall.z}};
    for (const auto& r : before) {
        if (given.Has(r.key)) *r.field = RealOr(given.At(r.key), 0.0f);
    }
    // The request speaks in degrees and the scene stores radians: 90 becomes AnglePi / 2, about
    // 1.571.
    if (given.Has("yaw")) fall.yaw = RealOr(given.At("yaw"), 0.0f) * AnglePi / 180.0f;
    const struct {
        const char* key;
        float* field;
    } after[] = {
        {"width", &fall.width}, {"flow", &fall.flow}, {"foam", &fall.foam}, {"mist", &fall.mist}};
    for (const auto& r : after) {
        if (given.Has(r.key)) *r.field = RealOr(given.At(r.key), 0.0f);
    }
    if (given.Has("from")) fall.from = IdOr0(given.At("from"));
    if (given.Has("to")) fall.to = IdOr0(given.At("to"));
    if (given.Has("enabled")) fall.enabled = given.At("enabled").BoolOr(true);
}

// With an id the body is changed in place inside the draft, which needs the base revision. Without
// one a body is built aside and joins the list once it has been filled in.
Outcome UpsertBody(EditContext& context, const Json& given) {
    auto& bodies = context.draft.terrain.bodies;
    if (given.Has("id")) {
        if (Outcome base = NeedBase(context, "alterar um corpo d'agua"); !base.ok) return base;
        const std::int32_t id = IdOr0(given.At("id"));
        auto found = std::find_if(bodies.begin(), bodies.end(),
                                  [id](const core::WaterBody& b) { return b.id == id; });
        if (found == bodies.end()) {
            return Outcome::Failure("not_found",
                                    "O corpo d'agua " + std::to_string(id) + " nao existe.",
                                    "Veja water_list.");
        }
        ApplyBody(*found, given);
        Json result = Json::Object();
        result.Set("body", WaterJson(*found));
        return Outcome::Success(std::move(result));
    }
    if (bodies.size() >= MaxBodies) {
        return Outcome::Failure("limit_exceeded",
                                "O mapa ja tem " + std::to_string(MaxBodies) + " corpos d'agua.");
    }
    core::WaterBody body;
    body.id = context.draft.nextId++;
    // ApplyBody leaves the kind alone when none is given, so a new body without this test would
    // silently keep the one a fresh core::WaterBody starts with.
    if (!given.Has("kind")) {
        return Invalid("body.kind", "Um corpo novo precisa de kind (lake, river, sea ou map).", "");
    }
    ApplyBody(body, given);
    Json result = Json::Object();
    // The view must be made before the next line moves the body away.
    result.Set("body", WaterJson(body));
    bodies.push_back(std::move(body));
    return Outcome::Success(std::move(result));
}

Outcome UpsertWaterfall(EditContext& context, const Json& given) {
    auto& falls = context.draft.waterfalls;
    core::Waterfall* fall = nullptr;
    if (given.Has("id")) {
        if (Outcome base = NeedBase(context, "alterar uma cachoeira"); !base.ok) return base;
        const std::int32_t id = IdOr0(given.At("id"));
        auto found = std::find_if(falls.begin(), falls.end(),
                                  [id](const core::Waterfall& f) { return f.id == id; });
        if (found == falls.end()) {
            return Outcome::Failure("not_found",
                                    "A cachoeira " + std::to_string(id) + " nao existe.",
                                    "Veja water_list.");
        }
        fall = &*found;
    } else {
        if (falls.size() >= MaxWaterfalls) {
            return Outcome::Failure(
                "limit_exceeded",
                "O mapa ja tem " + std::to_string(MaxWaterfalls) + " cachoeiras.");
        }
        core::Waterfall fresh;
        fresh.id = context.draft.nextId++;
        // The pointer comes from emplace_back itself, after the vector may have grown; a pointer
        // into the list taken earlier could dangle.
        fall = &falls.emplace_back(fresh);
    }
    ApplyWaterfall(*fall, given);
    Json result = Json::Object();
    result.Set("waterfall", WaterfallJson(*fall));
    return Outcome::Success(std::move(result));
}

}  // namespace

Outcome UpsertWaterEdit(EditContext& context, const Json& arguments) {
    const bool body = arguments.At("body").type == Json::TypeObject;
    const bool fall = arguments.At("waterfall").type == Json::TypeObject;
    // One comparison catches both bad calls: the flags are equal when neither object was given and
    // when both were.
    if (body == fall) return Invalid("body", "Passe body ou waterfall (um dos dois).", "");
    return body ? UpsertBody(context, arguments.At("body"))
                : UpsertWaterfall(context, arguments.At("waterfall"));
}

// Ids are worked off in the given order against the shrinking lists, so [3, 3] erases 3 and then
// answers not_found for the second one.
Outcome DeleteWaterEdit(EditContext& context, const Json& arguments) {
    if (Outcome base = NeedBase(context, "excluir agua"); !base.ok) return base;
    auto& bodies = context.draft.terrain.bodies;
    auto& falls = context.draft.waterfalls;
    Json deleted = Json::Array();
    for (const Json& element : arguments.At("ids").items) {
        const std::int32_t id = IdOr0(element);
        // Both searches are repeated for each id, because an erase invalidates iterators into the
        // list it shortens.
        auto body = std::find_if(bodies.begin(), bodies.end(),
                                 [id](const core::WaterBody& b) { return b.id == id; });
        auto fall = std::find_if(falls.begin(), falls.end(),
                                 [id](const core::Waterfall& f) { return f.id == id; });
        if (body != bodies.end()) {
            bodies.erase(body);
        } else if (fall != falls.end()) {
            falls.erase(fall);
        } else {
            return Outcome::Failure(
                "not_found", "Nenhum corpo d'agua nem cachoeira com id " + std::to_string(id) + ".",
                "Veja water_list.");
        }
        deleted.Add(Json::Int(id));
    }
    // Waits until the last erase, so one pass deals with links to any of the deleted ids.
    core::RemoveDanglingWaterLinks(context.draft);
    Json result = Json::Object();
    result.Set("deleted", std::move(deleted));
    return Outcome::Success(std::move(result));
}

}  // namespace quorin::authoring
