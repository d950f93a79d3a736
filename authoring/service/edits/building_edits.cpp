// Buildings and doors: buildings.create and buildings.update run the building
// generator on the draft every time (every piece is made anew), buildings.delete
// removes the pieces and, unless asked otherwise, the root; doors.configure
// gives any object a door part, changes it or takes it away.

#include "authoring/service/edits/building_edits.h"

#include <set>
#include <string>

#include "authoring/generators/buildings.h"
#include "authoring/service/edits/edit_values.h"
#include "authoring/service/edits/world_edits.h"
#include "core/scene/features.h"
#include "core/scene/scene_validation.h"
#include "core/world/world.h"
#include "core/world/world_runtime.h"

namespace quorin::authoring {

using core::Json;

namespace {

// CreateBuilding turns degrees into radians with this value and BuildingJson turns them back with
// the same one, so a yaw of 90 is stored as about 1.5708 and reported as about 90.
constexpr float Pi = 3.1415927f;
constexpr const char* KitHint = "Instale o kit com buildings_kit_install.";

// A float key of the building request: a number replaces the field, anything
// else leaves it.
void ReadReal(const Json& spec, const char* key, float& field) {
    const Json& value = spec.At(key);
    if (value.type == Json::TypeNumber) field = static_cast<float>(value.number);
}

// The index of `name` in Walls, -1 for none.
int WallIndex(const Json& name) {
    if (name.type != Json::TypeText) return -1;
    // The position in Walls is what openings and stairs store, so reordering that table would turn
    // the walls of buildings already saved. The comparison is exact, including case.
    for (int i = 0; i < 4; ++i) {
        if (name.text == Walls[i]) return i;
    }
    return -1;
}

// Clamps the index, so a stored value outside 0 to 3 still names a wall instead of reading past
// the table: -1 gives the first name and 7 the last.
const char* WallName(int index) { return Walls[index < 0 ? 0 : index > 3 ? 3 : index]; }

// The pointer leads into scene.buildings, so it must not be used after a building is added or
// erased. Callers that go on to such a step keep the id instead.
core::SceneBuilding* FindBuilding(core::Scene& scene, int id) {
    for (core::SceneBuilding& building : scene.buildings) {
        if (building.id == id) return &building;
    }
    return nullptr;
}

// The hint is the caller's choice: an update points to the list of buildings, a delete passes
// none.
Outcome NoBuilding(int id, const char* hint) {
    Json details = Json::Object();
    details.Set("id", Json::Int(id));
    return Outcome::Failure("not_found", "Nenhuma construcao com id " + std::to_string(id) + ".",
                            hint, std::move(details));
}

// Rebuilds every piece of building `id` in the draft and reports it.
Outcome Regenerate(EditContext& context, int id, bool created) {
    // The generator takes the asset table by reference, so a context without one has to be turned
    // away before the call.
    if (context.assets == nullptr) {
        return Outcome::Failure("internal", "O catalogo de assets nao chegou ao gerador.");
    }
    const generators::Report report = generators::BuildBuilding(context.draft, id, *context.assets);
    // A failure here does not undo the draft: on create, the root object and the building record
    // have already been added. Whoever ran the edit must drop the draft when the outcome is not
    // ok.
    if (!report.ok) {
        return Outcome::Failure(report.code, report.message,
                                report.code == "not_found" ? KitHint : "");
    }
    Json result = Json::Object();
    // The record is looked up again after the generator has run, so the view lists the pieces just
    // made and no pointer from before the rebuild is relied on.
    const core::SceneBuilding* building = FindBuilding(context.draft, id);
    result.Set("building", building != nullptr ? BuildingJson(context.draft, *building) : Json());
    result.Set("created", Json::Bool(created));
    result.Set("generator", Json::Text("buildings-1"));
    // The generator's counts appear under other names: its created is "pieces" and its removed is
    // "replaced", while "created" in the result only tells a create from an update.
    result.Set("pieces", Json::Int(report.created));
    result.Set("replaced", Json::Int(report.removed));
    result.Set("foundation_samples", Json::Int(report.samples));
    result.Set("details", Json::Text(report.details));
    return Outcome::Success(std::move(result));
}

// Works in a fixed order: the limit, then the spec, then the kit, and only then the root object
// and the record. ReadSpec must come before the kit check because the request may name another
// kit, and the root must exist before Regenerate runs on the building.
Outcome CreateBuilding(EditContext& context, const Json& arguments) {
    core::Scene& scene = context.draft;
    if (scene.buildings.size() >= static_cast<std::size_t>(MaxBuildings)) {
        return Outcome::Failure("limit_exceeded",
                                "O mapa ja tem " + std::to_string(MaxBuildings) + " construcoes.");
    }
    core::SceneBuilding building;
    // Buildings and objects draw from the same counter. With nextId at 50 the building gets 50 and
    // its root 51, so the two can't share a number.
    building.id = scene.nextId++;
    // A default that ReadSpec replaces when the request has a name. It comes from the count, so
    // with three buildings the next is "Casa 4"; after deletions a name can come up again, and the
    // id is what identifies a building.
    building.name = "Casa " + std::to_string(scene.buildings.size() + 1);
    Outcome spec = ReadSpec(arguments, building);
    if (!spec.ok) return spec;
    // The kit's "marco" asset doubles as the root object's asset. Looking it up first reports a
    // missing kit before an object is added.
    const std::string frame = generators::KitAsset(building, "marco");
    if (context.world.FindAsset(frame) == nullptr) {
        return Outcome::Failure(
            "not_found",
            "O kit '" + building.kit + "' nao esta na biblioteca (falta " + frame + ").", KitHint);
    }
    const float z = RealOr(arguments.At("z"), 0.0f);
    const float x = RealOr(arguments.At("x"), 0.0f);
    const float yaw = RealOr(arguments.At("yaw"), 0.0f) * Pi / 180.0f;
    core::SceneObject root;
    root.id = scene.nextId++;
    root.asset = frame;
    root.name = building.name;
    root.x = x;
    root.z = z;
    root.yaw = yaw;
    scene.objects.push_back(std::move(root));
    building.root = scene.objects.back().id;
    // The id is copied out because the record is moved into the list on the next line, and
    // Regenerate finds it there by id.
    const int id = building.id;
    scene.buildings.push_back(std::move(building));
    return Regenerate(context, id, true);
}

// Changes the record in place and rebuilds from it. Keys left out of the request keep their
// present value. The root's x, z and yaw are not read here, so an update resizes or refits a
// building but does not move it.
Outcome UpdateBuilding(EditContext& context, const Json& arguments) {
    Outcome base = NeedBase(context, "alterar uma construcao");
    if (!base.ok) return base;
    const int id = IdOr0(arguments.At("id"));
    core::SceneBuilding* building = FindBuilding(context.draft, id);
    if (building == nullptr) return NoBuilding(id, "Veja buildings_list.");
    Outcome spec = ReadSpec(arguments, *building);
    if (!spec.ok) return spec;
    // From here on the building is passed by id, because the rebuild works on the whole scene and
    // the pointer above is not meant to outlast it.
    return Regenerate(context, id, false);
}

// Handles the ids one after another on the draft and stops at the first that fails, with the
// earlier ones already removed from that draft. A repeated id fails as well: for 5, 5 the second
// lookup finds no building.
Outcome DeleteBuildings(EditContext& context, const Json& arguments) {
    Outcome base = NeedBase(context, "excluir construcoes");
    if (!base.ok) return base;
    core::Scene& scene = context.draft;
    const bool removePieces = arguments.At("remove_pieces").BoolOr(true);
    Json deleted = Json::Array();
    for (const Json& item : arguments.At("ids").items) {
        const int id = IdOr0(item);
        const core::SceneBuilding* found = FindBuilding(scene, id);
        if (found == nullptr) return NoBuilding(id, "");
        const core::SceneBuilding building = *found;
        std::set<int> removal(building.pieces.begin(), building.pieces.end());
        // The flag decides only about the root. The pieces are in the set either way, so with
        // false the building's record and pieces go and the root stays behind as a plain object.
        if (removePieces) removal.insert(building.root);
        // Refuses when an object that stays has a parent that goes. If piece 62 is to be removed,
        // a lamp parented to it is a conflict, while piece 63 parented to it is not, since it
        // leaves too. Children of the root matter only when the root itself is removed.
        for (const core::SceneObject& object : scene.objects) {
            if (removal.count(object.parent) == 0 || removal.count(object.id) != 0) continue;
            Json details = Json::Object();
            details.Set("object_id", Json::Int(object.id));
            return Outcome::Failure("conflict",
                                    "O objeto " + std::to_string(object.id) +
                                        " esta preso a construcao; solte-o antes.",
                                    "", std::move(details));
        }
        std::erase_if(scene.objects, [&](const core::SceneObject& object) {
            return removal.count(object.id) != 0;
        });
        core::RemoveDanglingJoints(scene);
        // The copy's id: the first record with it, as the lookup found.
        for (auto it = scene.buildings.begin(); it != scene.buildings.end(); ++it) {
            if (it->id == id) {
                scene.buildings.erase(it);
                break;
            }
        }
        deleted.Add(Json::Int(id));
    }
    // Runs once, after the last building, when the objects and the building records are both gone.
    core::RemoveDanglingFeatures(scene);
    Json result = Json::Object();
    result.Set("deleted", std::move(deleted));
    return Outcome::Success(std::move(result));
}

// Adds, changes or removes the door part of one object. The object need not belong to a building.
Outcome ConfigureDoor(EditContext& context, const Json& arguments) {
    Outcome base = NeedBase(context, "configurar uma porta");
    if (!base.ok) return base;
    const int id = IdOr0(arguments.At("object_id"));
    core::SceneObject* object = nullptr;
    for (core::SceneObject& candidate : context.draft.objects) {
        if (candidate.id == id) object = &candidate;
    }
    if (object == nullptr) {
        Json details = Json::Object();
        details.Set("id", Json::Int(id));
        return Outcome::Failure("not_found", "O objeto " + std::to_string(id) + " nao existe.", "",
                                std::move(details));
    }
    // This is the lock on the object itself, which blocks the edit. The door's own "locked"
    // further down is just another setting of the door part and can be changed freely.
    if (object->locked) {
        return Outcome::Failure("locked", "O objeto " + std::to_string(id) + " esta travado.",
                                "So a pessoa destrava um objeto.");
    }
    const Json& given = arguments.At("door");
    Json result = Json::Object();
    // Only a JSON true removes the door; 1 or the text "true" does not. The other keys are then
    // ignored, and an object that had no door succeeds as well, with a null door in the result.
    if (given.At("remove").type == Json::TypeBool && given.At("remove").boolean) {
        object->door.reset();
        result.Set("door", Json());
        return Outcome::Success(std::move(result));
    }
    // Starts from the present door, or from the defaults if there is none, so a request carries
    // only what changes. A door with open_angle 90 and speed 2 that receives speed 3 ends up with
    // 90 and 3.
    core::SceneDoor door = object->door.value_or(core::SceneDoor{});
    // The table points into the local copy, which is written back to the object once all the keys
    // have been read.
    const struct {
        const char* key;
        float* field;
    } reals[] = {{"pivot_x", &door.pivot_x},       {"pivot_z", &door.pivot_z},
                 {"open_angle", &door.open_angle}, {"speed", &door.speed},
                 {"radius", &door.radius},         {"auto_close", &door.auto_close}};
    for (const auto& r : reals) *r.field = RealOr(given.At(r.key), *r.field);
    // Unlike the numbers above, a flag that is present but not a boolean becomes false instead of
    // keeping its value.
    if (given.Has("start_open")) door.start_open = given.At("start_open").BoolOr(false);
    if (given.Has("locked")) door.locked = given.At("locked").BoolOr(false);
    object->door = door;
    // The object belongs to the draft, so no running door is passed and the view has no "runtime".
    result.Set("door", DoorJson(*object, nullptr));
    return Outcome::Success(std::move(result));
}

}  // namespace

// Null means the operation is not one of the four handled here.
Edit FindBuildingEdit(const std::string& operation) {
    // The three building operations are all 16 characters long, and what follows the first 8 is
    // "s.create", "s.update" or "s.delete". Another operation with a name of a different length
    // needs its own test outside this branch.
    if (operation.size() == 16 && operation.compare(0, 8, "building") == 0) {
        const std::string tail = operation.substr(8);
        if (tail == "s.create") return CreateBuilding;
        if (tail == "s.update") return UpdateBuilding;
        if (tail == "s.delete") return DeleteBuildings;
        return nullptr;
    }
    if (operation == "doors.configure") return ConfigureDoor;
    return nullptr;
}

// Shared by create and update: an absent key leaves what the building already holds, which is the
// defaults on create and the current values on update. Fields are written as they are read, so a
// failure leaves the building partly changed. Sizes are not checked for range here.
Outcome ReadSpec(const Json& spec, core::SceneBuilding& building) {
    if (spec.Has("name")) building.name = spec.At("name").TextOr("");
    ReadReal(spec, "width", building.width);
    ReadReal(spec, "depth", building.depth);
    ReadReal(spec, "floor_height", building.floor_height);
    ReadReal(spec, "wall", building.wall);
    ReadReal(spec, "roof_height", building.roof_height);
    if (spec.Has("floors")) {
        const Json& floors = spec.At("floors");
        // A present value of the wrong type does not keep the old one here, as it does for the
        // sizes above: floors falls back to 1, and kit to its default name. A fraction is cut, so
        // 2.7 floors become 2.
        building.floors = floors.type == Json::TypeNumber ? IdOr0(floors) : 1;
    }
    // Only "flat" gives 0; other values, including those that are not text, give the gable roof.
    if (spec.Has("roof")) building.roof = spec.At("roof").TextOr("") == "flat" ? 0 : 1;
    if (spec.Has("kit")) {
        const Json& kit = spec.At("kit");
        building.kit = kit.type == Json::TypeText ? kit.text : "quorin_kit";
    }
    if (spec.Has("openings")) {
        // The list is replaced as a whole, so an empty array removes all the openings, and adding
        // one means sending the existing ones again.
        building.openings.clear();
        for (const Json& item : spec.At("openings").items) {
            core::BuildingOpening opening;
            opening.floor = IdOr0(item.At("floor"));
            opening.wall = WallIndex(item.At("wall"));
            // An unknown wall fails the whole request rather than falling back, since a guessed
            // side would put the opening in the wrong place.
            if (opening.wall < 0) {
                return Invalid("openings.wall", "wall e north, east, south ou west.", "");
            }
            opening.offset = RealOr(item.At("offset"), 0.0f);
            // A kind other than "window" is read as a door. The kind also picks the missing sizes:
            // a window is 1.2 wide and 1.0 high from a sill of 1.0, so its top is at 2.0, and a
            // door is 1.0 by 2.1 from the floor.
            const bool window = item.At("kind").TextOr("") == "window";
            opening.kind = window ? 1 : 0;
            opening.width = RealOr(item.At("width"), window ? 1.2f : 1.0f);
            opening.height = RealOr(item.At("height"), window ? 1.0f : 2.1f);
            opening.sill = RealOr(item.At("sill"), window ? 1.0f : 0.0f);
            building.openings.push_back(opening);
        }
    }
    if (spec.Has("partitions")) {
        // Replaced as a whole like the openings. An axis other than "z" is stored as 0, which is
        // x, and missing numbers become 0.
        building.partitions.clear();
        for (const Json& item : spec.At("partitions").items) {
            core::BuildingPartition partition;
            partition.floor = IdOr0(item.At("floor"));
            partition.axis = item.At("axis").TextOr("") == "z" ? 1 : 0;
            partition.at = RealOr(item.At("at"), 0.0f);
            partition.from = RealOr(item.At("from"), 0.0f);
            partition.to = RealOr(item.At("to"), 0.0f);
            partition.door_at = RealOr(item.At("door_at"), 0.0f);
            partition.door_width = RealOr(item.At("door_width"), 0.0f);
            building.partitions.push_back(partition);
        }
    }
    // Stairs are merged, not replaced. An object without "enabled" switches them on, so sending
    // just x both moves and enables them. Null leaves them as they were; removing them takes
    // "enabled" set to false.
    if (const Json& stairs = spec.At("stairs"); stairs.type == Json::TypeObject) {
        building.stairs.enabled = stairs.At("enabled").BoolOr(true);
        ReadReal(stairs, "x", building.stairs.x);
        ReadReal(stairs, "z", building.stairs.z);
        if (stairs.Has("direction")) {
            const int direction = WallIndex(stairs.At("direction"));
            if (direction < 0) {
                return Invalid("stairs.direction", "direction e north, east, south ou west.", "");
            }
            building.stairs.direction = direction;
        }
        ReadReal(stairs, "width", building.stairs.width);
    }
    return Outcome::Success();
}

// Uses the key names and wall words that ReadSpec reads, so a caller can take the openings or
// partitions from this view, change one entry and send the list back in an update.
Json BuildingJson(const core::Scene& scene, const core::SceneBuilding& building) {
    Json view = Json::Object();
    view.Set("id", Json::Int(building.id));
    view.Set("name", Json::Text(building.name));
    view.Set("root", Json::Int(building.root));
    const core::SceneObject* root = nullptr;
    for (const core::SceneObject& object : scene.objects) {
        if (object.id == building.root) {
            root = &object;
            break;
        }
    }
    // If the root object is gone, the position, yaw and floor levels are left out and the rest of
    // the record is still reported.
    if (root != nullptr) {
        view.Set("x", Json::Number(root->x));
        view.Set("z", Json::Number(root->z));
        const float degrees = 180.0f * root->yaw / Pi;
        view.Set("yaw", Json::Number(degrees));
        // Without a parent, the root's y is an offset from the terrain, so y 0.5 on ground at 12
        // is reported as 12.5. With a parent, the stored y is given as it is.
        const float y =
            root->parent == 0 ? root->y + scene.terrain.Height(root->x, root->z) : root->y;
        view.Set("y", Json::Number(y));
        Json levels = Json::Array();
        for (int i = 0; i < building.floors; ++i) {
            // With y 12 and a floor height of 3, two floors are listed at 12.1 and 15.1.
            const float level = static_cast<float>(i) * building.floor_height + y + 0.1f;
            levels.Add(Json::Number(level));
        }
        view.Set("floor_levels", std::move(levels));
    }
    view.Set("width", Json::Number(building.width));
    view.Set("depth", Json::Number(building.depth));
    view.Set("floors", Json::Int(building.floors));
    view.Set("floor_height", Json::Number(building.floor_height));
    view.Set("wall", Json::Number(building.wall));
    Json openings = Json::Array();
    for (const core::BuildingOpening& o : building.openings) {
        Json opening = Json::Object();
        opening.Set("floor", Json::Int(o.floor));
        opening.Set("wall", Json::Text(WallName(o.wall)));
        opening.Set("offset", Json::Number(o.offset));
        opening.Set("width", Json::Number(o.width));
        opening.Set("height", Json::Number(o.height));
        opening.Set("sill", Json::Number(o.sill));
        opening.Set("kind", Json::Text(o.kind != 0 ? "window" : "door"));
        openings.Add(std::move(opening));
    }
    view.Set("openings", std::move(openings));
    Json partitions = Json::Array();
    for (const core::BuildingPartition& p : building.partitions) {
        Json partition = Json::Object();
        partition.Set("floor", Json::Int(p.floor));
        partition.Set("axis", Json::Text(p.axis == 1 ? "z" : "x"));
        partition.Set("at", Json::Number(p.at));
        partition.Set("from", Json::Number(p.from));
        partition.Set("to", Json::Number(p.to));
        partition.Set("door_at", Json::Number(p.door_at));
        partition.Set("door_width", Json::Number(p.door_width));
        partitions.Add(std::move(partition));
    }
    view.Set("partitions", std::move(partitions));
    if (building.stairs.enabled) {
        Json stairs = Json::Object();
        stairs.Set("x", Json::Number(building.stairs.x));
        stairs.Set("z", Json::Number(building.stairs.z));
        stairs.Set("direction", Json::Text(WallName(building.stairs.direction)));
        stairs.Set("width", Json::Number(building.stairs.width));
        view.Set("stairs", std::move(stairs));
    } else {
        // Null stands for disabled stairs. The record still keeps their place and width, so
        // enabling them again without coordinates restores the former ones.
        view.Set("stairs", Json());
    }
    view.Set("roof", Json::Text(building.roof != 0 ? "gable" : "flat"));
    view.Set("roof_height", Json::Number(building.roof_height));
    view.Set("kit", Json::Text(building.kit));
    // This is the number kept in the record, not the text that Regenerate returns under the same
    // key beside the building.
    view.Set("generator", Json::Int(building.generator));
    Json pieces = Json::Array();
    for (int id : building.pieces) pieces.Add(Json::Int(id));
    view.Set("pieces", std::move(pieces));
    return view;
}

Outcome ListBuildings(const core::Scene& scene) {
    Json buildings = Json::Array();
    for (const core::SceneBuilding& building : scene.buildings) {
        buildings.Add(BuildingJson(scene, building));
    }
    Json result = Json::Object();
    result.Set("buildings", std::move(buildings));
    // The limit CreateBuilding enforces, given with the list so a caller can tell how much room is
    // left.
    result.Set("max", Json::Int(MaxBuildings));
    return Outcome::Success(std::move(result));
}

// Describes the door part stored in the scene and, when a live door is passed, its present state
// under "runtime". An object without a door yields just its id, name and asset.
Json DoorJson(const core::SceneObject& object, const core::DoorSystem::Door* live) {
    Json view = Json::Object();
    view.Set("object_id", Json::Int(object.id));
    view.Set("name", Json::Text(object.name));
    view.Set("asset", Json::Text(object.asset));
    if (!object.door) return view;
    const core::SceneDoor& door = *object.door;
    view.Set("pivot_x", Json::Number(door.pivot_x));
    view.Set("pivot_z", Json::Number(door.pivot_z));
    view.Set("open_angle", Json::Number(door.open_angle));
    view.Set("speed", Json::Number(door.speed));
    view.Set("start_open", Json::Bool(door.start_open));
    view.Set("radius", Json::Number(door.radius));
    view.Set("auto_close", Json::Number(door.auto_close));
    view.Set("locked", Json::Bool(door.locked));
    // Kept apart from the stored settings because the two can differ: a door with start_open false
    // may be open at the moment.
    if (live != nullptr) {
        Json runtime = Json::Object();
        runtime.Set("angle", Json::Number(live->angle));
        runtime.Set("open", Json::Bool(live->open));
        runtime.Set("locked", Json::Bool(live->locked));
        view.Set("runtime", std::move(runtime));
    }
    return view;
}

// Reads the live document rather than a draft. Without a runtime, or when the simulation has no
// door for the object, the stored settings are listed alone.
Outcome ListDoors(const core::World& world) {
    core::WorldRuntime* runtime = world.runtime;
    Json doors = Json::Array();
    for (const core::SceneObject& object : world.document.scene.objects) {
        if (!object.door) continue;
        const core::DoorSystem::Door* live =
            runtime != nullptr ? runtime->Simulation().Doors().Find(object.id) : nullptr;
        doors.Add(DoorJson(object, live));
    }
    Json result = Json::Object();
    result.Set("doors", std::move(doors));
    return Outcome::Success(std::move(result));
}

}  // namespace quorin::authoring
