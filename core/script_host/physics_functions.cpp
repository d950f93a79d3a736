// The fisica and portas world functions and the fields of corpo values: rigid
// bodies, rays, contacts, walking characters and doors of the host's world.

#include <string>

#include "core/physics/dynamic_world.h"
#include "core/physics/part_contacts.h"
#include "core/physics/queries.h"
#include "core/physics/walker.h"
#include "core/runtime/door_system.h"
#include "core/runtime/object_dynamics.h"
#include "core/script_host/host_call_helpers.h"
#include "core/script_host/world_functions.h"

namespace quorin::core {

namespace {

using host_call::Fail;

using script::HostCall;
using script::Kind;
using script::Value;

// Positions in the records list of the world table, counted from 0, so Acerto is its third entry.
// They must move together with that list.
constexpr std::int32_t RecordAcerto = 2;
constexpr std::int32_t RecordContato = 3;
constexpr std::int32_t RecordAndarilho = 4;
constexpr std::int32_t EnumTipoContato = 0;
// The number of fields in Andarilho: pes, queda, no_chao, raio, altura, degrau and salto. A field
// added to the record needs this count and both field lists in Walk changed too.
constexpr std::size_t WalkerFields = 7;

// Does not look at the kind of the value, so the caller has to know that the argument is a vector.
physics::Vec3 VecOf(const Value& value) { return {value.vec[0], value.vec[1], value.vec[2]}; }

Value Vetor3(physics::Vec3 v) { return Value::Vector(Kind::Vetor3, v.x, v.y, v.z); }

// A negative id becomes handle 0, the number ObjectOfBody also gives for "no object". A plain cast
// would turn -1 into 4294967295.
Value ObjectValue(int id) {
    return Value::Handle(Kind::Objeto, id < 0 ? 0u : static_cast<std::uint32_t>(id));
}

Value BodyValue(physics::DynamicBodyId id) { return Value::Handle(Kind::Corpo, id); }

}  // namespace

// Searches the entries one by one and gives 0 when there is no world, no body or no match.
// fisica.raio calls it for each hit, so its cost grows with hits times entries.
int ScriptWorldHost::ObjectOfBody(physics::DynamicBodyId body) const {
    if (world == nullptr || body == 0) return 0;
    for (const ObjectDynamics::Entry& entry : world->Dynamics().entries) {
        if (entry.body == body) return entry.object;
    }
    return 0;
}

// Runs the function whose id is in the call. `handled` separates the two meanings of a false
// return: true with false is a call that failed, false with false is an id that does not belong
// here. The order matters: walking and doors come first, then the ids that need no live body, and
// the rest only after the body has been checked.
bool ScriptWorldHost::Physics(HostCall& call, bool& handled) {
    handled = true;
    script::Vm& vm = *call.vm;
    const std::uint32_t f = call.function;
    if (f == 216) return Walk(call);
    if (f >= 800 && f <= 803) {
        DoorSystem& doors = world->Doors();
        std::string message;
        // Meaningful for 801 to 803 only; 800 has a position as its first argument and does not
        // use it.
        auto door = static_cast<int>(call.Arg(0).handle);
        if (f == 800) {
            call.result = Value::Logical(
                doors.Interact(VecOf(call.Arg(0)), VecOf(call.Arg(1)), message, nullptr));
        } else if (f == 803) {
            // A handle that belongs to no door reads as closed instead of failing the call.
            const DoorSystem::Door* found = doors.Find(door);
            call.result = Value::Logical(found != nullptr && found->open);
        } else {
            // Only 801 and 802 get here, so the comparison gives true for abrir and false for
            // fechar.
            call.result = Value::Logical(doors.SetOpen(door, f == 801, message));
        }
        return true;
    }
    if (f < 200 || f > 215) {
        handled = false;
        return false;
    }
    ObjectDynamics& dynamics = world->Dynamics();
    physics::DynamicWorld& bodies = dynamics.world;
    // Taken as a body before the function is known. For 200 the same argument is an object and for
    // 214 a vector, so those cases read it again in their own way.
    const physics::DynamicBodyId id = call.Arg(0).handle;
    switch (f) {
        case 200:
            call.result = BodyValue(dynamics.BodyOf(static_cast<int>(call.Arg(0).handle)));
            return true;
        // Has to be answered before the validity check below: for a body that is gone the answer
        // is falso, not a failed call.
        case 205:
            call.result = Value::Logical(bodies.Valid(id));
            return true;
        case 213:
            bodies.WakeAll();
            return true;
        case 214: {
            physics::QueryFilter filter;
            // Every mask bit is set and the static world takes part, while sensors are left out.
            // Body 0 means no body, so nothing is ignored.
            filter.mask = 0xFFFFFFFFu;
            filter.sensors = false;
            filter.staticWorld = true;
            filter.ignore = 0;
            std::vector<physics::QueryHit> hits;
            bodies.Raycast(world->Collision(), VecOf(call.Arg(0)), VecOf(call.Arg(1)),
                           call.Arg(2).real, filter, hits);
            // `scratch` is shared with fisica.eventos and must be emptied first, or records of an
            // earlier call would join this list.
            scratch.clear();
            for (const physics::QueryHit& hit : hits) {
                // Same order as the fields of Acerto. acertou is true in each record, because a
                // ray that meets nothing gives an empty list rather than a record with falso.
                Value fields[6] = {Value::Logical(true), Value::RealOf(hit.distance),
                                   Vetor3(hit.point),    Vetor3(hit.normal),
                                   BodyValue(hit.body),  ObjectValue(ObjectOfBody(hit.body))};
                scratch.push_back(vm.NewRecord(RecordAcerto, fields, 6));
            }
            call.result = ListOfScratch(vm);
            return true;
        }
        case 215: {
            scratch.clear();
            for (const physics::DynamicWorld::ContactEvent& event : bodies.events) {
                // Same order as the fields of Contato; the event's kind is used directly as the
                // index into TipoContato.
                Value fields[5] = {Value::EnumOf(EnumTipoContato, event.kind),
                                   BodyValue(event.touch.first), BodyValue(event.touch.second),
                                   Vetor3(event.touch.point), Vetor3(event.touch.normal)};
                scratch.push_back(vm.NewRecord(RecordContato, fields, 5));
            }
            call.result = ListOfScratch(vm);
            return true;
        }
        default:
            break;
    }
    // One check for both the field reads and the calls that act on a body. It must come before
    // Get, which is given the id without any further test.
    if (!bodies.Valid(id)) return Fail(call, "este corpo ja nao existe na fisica");
    const physics::DynamicBody& body = bodies.Get(id);
    // Cases 206 to 211 overwrite this with the answer of the physics, so one test after the switch
    // reports a refusal for all six.
    bool applied = true;
    switch (f) {
        case 201:
            call.result = Vetor3(body.position);
            return true;
        case 202:
            call.result = Vetor3(body.velocity);
            return true;
        case 203: {
            const physics::Vec3& w = body.angularVelocity;
            // A NaN component compares unequal to 0, so it counts as turning.
            call.result = Value::Logical(!(w.x == 0.0f) || !(w.y == 0.0f) || !(w.z == 0.0f));
            return true;
        }
        case 204:
            call.result = Value::Logical(body.asleep);
            return true;
        case 206:
            applied = bodies.ApplyImpulse(id, VecOf(call.Arg(1)));
            break;
        case 207:
            applied = bodies.ApplyImpulseAt(id, VecOf(call.Arg(1)), VecOf(call.Arg(2)));
            break;
        case 208:
            applied = bodies.ApplyForce(id, VecOf(call.Arg(1)));
            break;
        case 209:
            applied = bodies.ApplyTorque(id, VecOf(call.Arg(1)));
            break;
        case 210:
            applied = bodies.SetVelocity(id, VecOf(call.Arg(1)));
            break;
        case 211:
            applied = bodies.Teleport(id, VecOf(call.Arg(1)));
            break;
        case 212:
            bodies.Wake(id);
            return true;
        default:
            handled = false;
            return false;
    }
    if (!applied) return Fail(call, "a fisica recusou este valor (um numero que nao e numero?)");
    return true;
}

// Moves a walker by one tick and returns the outcome as a new Andarilho; the record passed in is
// not changed. Each call advances by tickLength, so feeding the result back within the same tick
// would move the walker a second step.
bool ScriptWorldHost::Walk(HostCall& call) {
    script::Vm& vm = *call.vm;
    const Value& who = call.Arg(0);
    const script::HeapObject* record = nullptr;
    // The reference is tested for a negative value before the cast, which would otherwise turn it
    // into a huge index.
    if (who.kind == Kind::Record && who.ref >= 0 &&
        static_cast<std::size_t>(who.ref) < vm.heap.objects.size()) {
        record = &vm.heap.objects[static_cast<std::size_t>(who.ref)];
    }
    // Fields are read by fixed index below, so a shorter record has to be turned away here.
    if (record == nullptr || record->items.size() < WalkerFields) {
        return Fail(call, "este \"Andarilho\" nao tem os campos que \"fisica.andar\" precisa");
    }
    // Copied before any allocation: new records may move the heap's storage.
    Value kept[WalkerFields];
    for (std::size_t i = 0; i < WalkerFields; ++i) kept[i] = record->items[i];
    // Indices 3 to 6 are raio, altura, degrau and salto; with the record's defaults this is 0.3,
    // 1.8, 0.35 and 6.5.
    physics::Body body{kept[3].real, kept[4].real, kept[5].real, kept[6].real};
    physics::Walker walker;
    walker.position = VecOf(kept[0]);
    walker.fallSpeed = kept[1].real;
    walker.grounded = kept[2].logical != 0;
    physics::Point direction{call.Arg(1).vec[0], call.Arg(1).vec[1]};
    DoorSystem& doors = world->Doors();
    physics::Walker moved =
        physics::MoveWalkerLayered(world->Collision(), doors.Overlay(), body, walker, direction,
                                   call.Arg(2).real, tickLength, call.Arg(3).logical != 0);
    // The doors are told the position after the move, not the one the script passed in.
    doors.NoteWalker(moved.position, body);
    // The first three fields come from the move; the four measurements pass through unchanged, so
    // the result can be used as the next call's input.
    Value fields[WalkerFields] = {Vetor3(moved.position),
                                  Value::RealOf(moved.fallSpeed),
                                  Value::Logical(moved.grounded),
                                  kept[3],
                                  kept[4],
                                  kept[5],
                                  kept[6]};
    call.result = vm.NewRecord(RecordAndarilho, fields, static_cast<int>(WalkerFields));
    return true;
}

}  // namespace quorin::core
