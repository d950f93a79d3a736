// Behaviour instances: scene objects whose asset names a behaviour of the
// program, their parameters, hooks and contacts, and the behaviour profiles
// offered to the asset library.

#include <algorithm>

#include "asset_pipeline/asset_descriptor.h"
#include "core/runtime/object_dynamics.h"
#include "core/scene/scene_document.h"
#include "core/script_host/script_runner.h"

namespace quorin::core {

namespace qs = quorin::core::script;

namespace {

// Gives scene objects their script behaviour: it builds a heap record for an object, fills it from
// the asset's manifest and calls the behaviour's hooks with that record as first argument.
// SpawnInstances drops the old list, creates records, runs initialisers, applies parameters and
// then runs the Nascer hooks; DispatchContacts turns physics events into hook calls. An entry in
// instances owns one reference to its record, which DropInstances gives back. Records are looked
// up again by index after calls that may grow the heap, since a C++ reference into the object list
// may not survive that.
qs::HeapObject& ObjectOf(qs::Vm& vm, const qs::Value& value) {
    return vm.heap.objects[static_cast<std::size_t>(value.ref)];
}

qs::Kind KindOfType(const qs::Program& program, std::int32_t type) {
    return program.types.At(type).kind;
}

}  // namespace

// Must run while the machine that made the records is still the current one, since the references
// are given back to that machine's heap.
void ScriptRunner::DropInstances() {
    if (machine) {
        for (const ScriptInstance& instance : instances) machine->heap.Drop(instance.record);
    }
    instances.clear();
}

void ScriptRunner::ClearInstances() { DropInstances(); }

// On success the caller owns one reference: SpawnInstances hands it to the list, Behaviours drops
// it. The machine must exist and behaviour must be in range; neither is checked here.
bool ScriptRunner::CreateRecord(std::int32_t behaviour, qs::Value& record) {
    const qs::BehaviourInfo& info = program->behaviours[static_cast<std::size_t>(behaviour)];
    if (!machine->NewRecordValue(info.record, record)) return false;
    return true;
}

void ScriptRunner::SpawnInstances(ScriptWorld& world) {
    DropInstances();
    if (!built || program->behaviours.empty()) return;
    std::vector<const SceneObject*> objects;
    for (const SceneObject& object : world.Document().scene.objects) objects.push_back(&object);
    // Birth order follows the ids, not the document: objects 7, 3, 5 are spawned as 3, 5, 7. The
    // stable sort keeps document order for equal ids.
    std::stable_sort(objects.begin(), objects.end(),
                     [](const SceneObject* a, const SceneObject* b) { return a->id < b->id; });
    for (const SceneObject* object : objects) {
        const AssetDescriptor* asset = world.Asset(object->asset);
        if (asset == nullptr || asset->behaviour.empty()) continue;
        std::int32_t behaviour = -1;
        for (std::size_t b = 0; b < program->behaviours.size(); ++b) {
            if (program->behaviours[b].name == asset->behaviour) {
                behaviour = static_cast<std::int32_t>(b);
                break;
            }
        }
        if (behaviour < 0) continue;
        ScriptInstance instance{object->id, behaviour, qs::Value()};
        if (!CreateRecord(behaviour, instance.record)) continue;
        qs::HeapObject& record = ObjectOf(*machine, instance.record);
        // The first two fields hold the object and its body, which is why the parameters start at
        // index 2 in ReadParameters and Behaviours.
        if (record.items.size() >= 2) {
            record.items[0] =
                qs::Value::Handle(qs::Kind::Objeto, static_cast<std::uint32_t>(object->id));
            record.items[1] =
                qs::Value::Handle(qs::Kind::Corpo, world.Dynamics().BodyOf(object->id));
        }
        const qs::BehaviourInfo& info = program->behaviours[static_cast<std::size_t>(behaviour)];
        // The initialiser runs after the handles are set, so it can read them, and before
        // ReadParameters, so manifest values replace the defaults it wrote. An instance whose
        // initialiser fails is still kept.
        if (info.initialiser >= 0) {
            qs::Value result;
            if (Call(machine.get(), info.initialiser, &instance.record, 1, result)) {
                machine->heap.Drop(result);
            }
        }
        ReadParameters(instance, asset->manifest);
        instances.push_back(instance);
    }
    // A second pass, so that the first Nascer hook already runs with the whole list built and its
    // parameters read.
    for (std::size_t i = 0; i < instances.size(); ++i) {
        BehaviourHook(instances[i], qs::HookKind::Nascer, nullptr, 0);
    }
}

// A parameter whose key is missing from the manifest keeps the value the initialiser gave it, as
// does one of a kind the switch does not handle.
void ScriptRunner::ReadParameters(const ScriptInstance& instance, const Manifest& manifest) {
    if (!machine || instance.behaviour < 0 ||
        static_cast<std::size_t>(instance.behaviour) >= program->behaviours.size() ||
        instance.record.kind != qs::Kind::Record) {
        return;
    }
    const qs::BehaviourInfo& info =
        program->behaviours[static_cast<std::size_t>(instance.behaviour)];
    // With paramCount 2 the loop visits fields 2 and 3. The name list is a second limit, because
    // it is indexed in the body.
    for (std::size_t i = 2;
         static_cast<std::int64_t>(i) - 2 < info.paramCount && i < info.fieldNames.size(); ++i) {
        std::string key = qs::FoldLower(info.fieldNames[i]);
        if (!manifest.Has(key)) continue;
        qs::HeapObject& record = ObjectOf(*machine, instance.record);
        if (i >= record.items.size()) break;
        qs::Value& field = record.items[i];
        switch (KindOfType(*program, info.fieldTypes[i])) {
            case qs::Kind::Inteiro: {
                int current = static_cast<int>(static_cast<std::int32_t>(field.integer));
                field =
                    qs::Value::Integer(static_cast<std::int64_t>(manifest.Integer(key, current)));
                break;
            }
            case qs::Kind::Real:
                field = qs::Value::RealOf(manifest.Number(key, field.real));
                break;
            case qs::Kind::Logico:
                field = qs::Value::Logical(manifest.Flag(key, field.logical != 0));
                break;
            case qs::Kind::Texto: {
                int text = machine->heap.NewText(manifest.Text(key, ""));
                // NewText may grow the object list: look the record up again.
                qs::Value& slot = ObjectOf(*machine, instance.record).items[i];
                // The slot gets the new text before the old one is dropped, so the record does not
                // point at a released object. The reference field was taken before NewText and
                // must not be used here.
                qs::Value old = slot;
                slot = qs::Value::Ref(qs::Kind::Texto, text);
                machine->heap.Drop(old);
                break;
            }
            default:
                break;
        }
    }
}

// Returns false when the runner is not built, the index is out of range, the behaviour lacks the
// hook or the call fails, so false alone does not mean an error.
bool ScriptRunner::BehaviourHook(const ScriptInstance& instance, qs::HookKind kind,
                                 const qs::Value* args, int count) {
    if (!built || instance.behaviour < 0 ||
        static_cast<std::size_t>(instance.behaviour) >= program->behaviours.size()) {
        return false;
    }
    const qs::BehaviourInfo& info =
        program->behaviours[static_cast<std::size_t>(instance.behaviour)];
    std::int32_t function = info.hooks[static_cast<std::size_t>(kind)];
    if (function < 0) return false;
    // Hooks take at most one argument besides the record: no allocation for
    // the common case, which runs once per instance and tick.
    qs::Value small[4];
    std::vector<qs::Value> large;
    qs::Value* all = small;
    // The record takes one place: 3 arguments make 4 values and fit in small, while 4 arguments
    // make 5 and need the vector.
    if (count + 1 > 4) {
        large.resize(static_cast<std::size_t>(count) + 1);
        all = large.data();
    }
    all[0] = instance.record;
    for (int i = 0; i < count; ++i) all[i + 1] = args[i];
    qs::Value result;
    if (!Call(machine.get(), function, all, count + 1, result)) return false;
    machine->heap.Drop(result);
    return true;
}

void ScriptRunner::DispatchContacts(ScriptWorld& world) {
    if (instances.empty()) return;
    bool wanted = false;
    for (const ScriptInstance& instance : instances) {
        if (instance.behaviour < 0 ||
            static_cast<std::size_t>(instance.behaviour) >= program->behaviours.size()) {
            continue;
        }
        const auto& hooks = program->behaviours[static_cast<std::size_t>(instance.behaviour)].hooks;
        if (hooks[static_cast<std::size_t>(qs::HookKind::Tocar)] >= 0 ||
            hooks[static_cast<std::size_t>(qs::HookKind::Soltar)] >= 0) {
            wanted = true;
            break;
        }
    }
    if (!wanted) return;
    ObjectDynamics& dynamics = world.Dynamics();
    // 0 stands for no object, both for body 0 and for a body without an entry; events with such a
    // side are skipped below.
    auto objectOfBody = [&dynamics](physics::DynamicBodyId body) -> std::int32_t {
        if (body == 0) return 0;
        for (const ObjectDynamics::Entry& entry : dynamics.entries) {
            if (entry.body == body) return entry.object;
        }
        return 0;
    };
    // A hook may not change the dynamic world, but copy the events so that
    // nothing a hook does can move the list under this loop.
    std::vector<physics::DynamicWorld::ContactEvent> events = dynamics.world.events;
    for (const auto& event : events) {
        if (event.kind == 1) continue;
        qs::HookKind hook = event.kind == 0 ? qs::HookKind::Tocar : qs::HookKind::Soltar;
        std::int32_t objectA = objectOfBody(event.touch.first);
        std::int32_t objectB = objectOfBody(event.touch.second);
        if (objectA == 0 || objectB == 0) continue;
        // Both sides are told, the first body's object before the second's: for a contact of
        // objects 3 and 8, the hook of 3 gets a handle to 8, then the hook of 8 gets one to 3. The
        // break stops at the first instance with the id.
        for (std::size_t i = 0; i < instances.size(); ++i) {
            if (instances[i].object == objectA) {
                qs::Value other =
                    qs::Value::Handle(qs::Kind::Objeto, static_cast<std::uint32_t>(objectB));
                BehaviourHook(instances[i], hook, &other, 1);
                break;
            }
        }
        for (std::size_t i = 0; i < instances.size(); ++i) {
            if (instances[i].object == objectB) {
                qs::Value other =
                    qs::Value::Handle(qs::Kind::Objeto, static_cast<std::uint32_t>(objectA));
                BehaviourHook(instances[i], hook, &other, 1);
                break;
            }
        }
    }
}

// Finds the default parameters by running the initialiser on a temporary record and turning its
// fields into text. Without a machine, or when the record cannot be made, a profile has its name
// and label but no parameters. Unlike SpawnInstances, it does not set the object and body fields
// before the initialiser runs.
std::vector<AssetBehaviour> ScriptRunner::Behaviours() {
    std::vector<AssetBehaviour> profiles;
    for (std::size_t b = 0; b < program->behaviours.size(); ++b) {
        const qs::BehaviourInfo& info = program->behaviours[b];
        AssetBehaviour profile;
        profile.name = info.name;
        profile.label = info.name;
        qs::Value record;
        if (machine && CreateRecord(static_cast<std::int32_t>(b), record)) {
            if (info.initialiser >= 0) {
                qs::Value result;
                if (Call(machine.get(), info.initialiser, &record, 1, result)) {
                    machine->heap.Drop(result);
                }
            }
            for (std::size_t i = 2;
                 static_cast<std::int64_t>(i) - 2 < info.paramCount &&
                 i < ObjectOf(*machine, record).items.size() && i < info.fieldNames.size();
                 ++i) {
                profile.parameters.emplace_back(
                    qs::FoldLower(info.fieldNames[i]),
                    qs::ValueToText(machine->heap, ObjectOf(*machine, record).items[i]));
            }
            machine->heap.Drop(record);
        }
        profiles.push_back(std::move(profile));
    }
    return profiles;
}

}  // namespace quorin::core
