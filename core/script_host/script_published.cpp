// Public script state listed for clients and written back on a receiving
// machine, and the per-frame acknowledgement of the program's events.

#include <map>

#include "core/script_host/script_runner.h"

namespace quorin::core {

namespace qs = quorin::core::script;

namespace {

// Fills the value members of a record from a script value; false for kinds
// that are never published.
bool SetFieldValue(PublishedField& field, const qs::Value& value) {
    // The numbers put in field.kind are the ones FromField tests, so a change here needs the same
    // change there. Only the member belonging to the kind is filled.
    switch (value.kind) {
        case qs::Kind::Inteiro:
            field.kind = 1;
            field.integer = value.integer;
            return true;
        case qs::Kind::Real:
            field.kind = 2;
            field.real = static_cast<double>(value.real);
            return true;
        case qs::Kind::Logico:
            field.kind = 0;
            field.boolean = value.logical != 0 ? 1 : 0;
            return true;
        case qs::Kind::Vetor3:
            field.kind = 4;
            field.vector[0] = value.vec[0];
            field.vector[1] = value.vec[1];
            field.vector[2] = value.vec[2];
            return true;
        default:
            // Texts, lists, records and the other kinds are left out without a report, even when
            // the script marks them as published.
            return false;
    }
}

}  // namespace

// Appends to fields without clearing it: first the published globals, then the published fields of
// each behaviour instance. Only reads the machine, and adds nothing when there is none.
void ScriptRunner::Published(std::vector<PublishedField>& fields,
                             const std::function<PlayerId(std::int64_t)>& ownerOf) const {
    if (!machine) return;
    const qs::Vm& vm = *machine;
    for (std::size_t i = 0; i < program->globals.size() && i < vm.globals.size(); ++i) {
        const qs::GlobalInfo& global = program->globals[i];
        if (!global.published) continue;
        PublishedField field;
        field.name = global.name;
        if (SetFieldValue(field, vm.globals[i])) fields.push_back(std::move(field));
    }
    for (const ScriptInstance& instance : instances) {
        // An instance without a valid behaviour or without a record has no fields to look up, and
        // its record reference must not be used as a heap index.
        if (instance.behaviour < 0 ||
            static_cast<std::size_t>(instance.behaviour) >= program->behaviours.size() ||
            instance.record.kind != qs::Kind::Record) {
            continue;
        }
        const qs::BehaviourInfo& info =
            program->behaviours[static_cast<std::size_t>(instance.behaviour)];
        const qs::HeapObject& record =
            vm.heap.objects[static_cast<std::size_t>(instance.record.ref)];
        PlayerId owner;
        // The owner is worked out once per instance, from the integer in the record slot that
        // info.owner names. A negative index means the behaviour has no owner field. Without that
        // field or without ownerOf, owner keeps its default.
        if (ownerOf && info.owner >= 0 &&
            static_cast<std::size_t>(info.owner) < record.items.size()) {
            owner = ownerOf(record.items[static_cast<std::size_t>(info.owner)].integer);
        }
        // published, fieldNames, private_ and the record's items are parallel: the same index
        // means the same field in each of them.
        for (std::size_t i = 0; i < info.published.size() && i < record.items.size(); ++i) {
            if (info.published[i] == 0) continue;
            PublishedField field;
            field.object = instance.object;
            field.name = i < info.fieldNames.size() ? info.fieldNames[i] : std::string();
            if (i < info.private_.size() && info.private_[i] != 0) {
                // A private field nobody owns is never published.
                if (owner.value == 0) continue;
                field.isPrivate = true;
                field.owner = owner;
            }
            if (SetFieldValue(field, record.items[i])) fields.push_back(std::move(field));
        }
    }
}

// The reverse of SetFieldValue, with kind being the declared type on this machine. Both must agree
// and nothing is converted, so an integer sent for a Real is refused. When it returns false, out
// is unchanged.
bool ScriptRunner::FromField(const PublishedField& field, qs::Kind kind, qs::Value& out) {
    switch (kind) {
        case qs::Kind::Inteiro:
            if (field.kind != 1) return false;
            out = qs::Value::Integer(field.integer);
            return true;
        case qs::Kind::Real:
            if (field.kind != 2) return false;
            // SetFieldValue widened a float to double, so narrowing it again gives back the same
            // value.
            out = qs::Value::RealOf(static_cast<float>(field.real));
            return true;
        case qs::Kind::Logico:
            if (field.kind != 0) return false;
            out = qs::Value::Logical(field.boolean != 0);
            return true;
        case qs::Kind::Vetor3:
            if (field.kind != 4) return false;
            out = qs::Value::Vector(qs::Kind::Vetor3, field.vector[0], field.vector[1],
                                    field.vector[2]);
            return true;
        default:
            return false;
    }
}

// Writes received fields into the matching variables and returns how many were taken. Fields with
// an unknown name, object or kind are passed over. The order of the fields does not matter unless
// two name the same variable, where the later one stays.
std::uint64_t ScriptRunner::ApplyPublished(const std::vector<PublishedField>& fields) {
    if (!machine) return 0;
    qs::Vm& vm = *machine;
    std::uint64_t count = 0;
    std::map<std::int32_t, std::size_t> byObject;
    bool indexed = false;
    for (const PublishedField& field : fields) {
        if (field.object == 0) {
            for (std::size_t i = 0; i < program->globals.size() && i < vm.globals.size(); ++i) {
                const qs::GlobalInfo& global = program->globals[i];
                if (!global.published || global.name != field.name) continue;
                // The slot is overwritten without a drop. FromField accepts only integers, reals,
                // logicals and three-part vectors, and the declared kind is the same, so no heap
                // object is held there. The first variable with the name ends the search even if
                // the value is refused.
                if (FromField(field, program->types.At(global.type).kind, vm.globals[i])) ++count;
                break;
            }
            continue;
        }
        // The index is built at the first field that belongs to an object, so a list of globals
        // alone does not pay for it. It holds positions in instances, which this loop does not
        // change.
        if (!indexed) {
            for (std::size_t i = 0; i < instances.size(); ++i)
                byObject.emplace(instances[i].object, i);
            indexed = true;
        }
        auto found = byObject.find(field.object);
        if (found == byObject.end()) continue;
        const ScriptInstance& instance = instances[found->second];
        if (instance.behaviour < 0 ||
            static_cast<std::size_t>(instance.behaviour) >= program->behaviours.size() ||
            instance.record.kind != qs::Kind::Record) {
            continue;
        }
        const qs::BehaviourInfo& info =
            program->behaviours[static_cast<std::size_t>(instance.behaviour)];
        qs::HeapObject& record = vm.heap.objects[static_cast<std::size_t>(instance.record.ref)];
        for (std::size_t i = 0; i < info.published.size() && i < record.items.size(); ++i) {
            // The published mark is checked on this side too: a field the local program does not
            // publish is not written, whatever was received.
            if (info.published[i] == 0 || i >= info.fieldNames.size() ||
                info.fieldNames[i] != field.name) {
                continue;
            }
            if (FromField(field, program->types.At(info.fieldTypes[i]).kind, record.items[i]))
                ++count;
            break;
        }
    }
    return count;
}

// Brings each event's seen counter level with its emitted counter: with 3 emitted and 1 seen, seen
// becomes 3. Code that compares the two to find new events has to run before this call, as the
// difference is gone afterwards.
void ScriptRunner::AcknowledgeEvents() {
    if (!machine) return;
    qs::Vm& vm = *machine;
    for (const qs::EventInfo& event : program->events) {
        // A negative index means the event lacks one of the two counters, so there is nothing to
        // level.
        if (event.countGlobal < 0 || event.seenGlobal < 0) continue;
        auto emitted = static_cast<std::size_t>(event.countGlobal);
        auto seen = static_cast<std::size_t>(event.seenGlobal);
        if (emitted < vm.globals.size() && seen < vm.globals.size()) {
            vm.globals[seen] = vm.globals[emitted];
        }
    }
}

}  // namespace quorin::core
