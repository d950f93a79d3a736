// The runner's state as canonical text and as bytes, and the swap to a
// rebuilt program with the module variables carried over.

#include <string>

#include "core/script/canonical.h"
#include "core/script/number.h"
#include "core/script/snapshot.h"
#include "core/script_host/script_runner.h"

namespace quorin::core {

namespace qs = quorin::core::script;

namespace {

// Saves a runner as one byte block, checks and loads such a block, writes the state through a
// CanonicalWriter, and replaces a running program with a new one. CaptureState writes the
// instances, the two lists of flags and the machine snapshot in the order DecodeRunnerState reads
// them, so a change to one needs the same change in the other. RestoreState decodes and validates
// before it touches the runner. The terrain flags are read and written under terrainLock_, and
// Swap holds that lock while it exchanges machines and program.
Error Refused(std::string message) { return Error{5, "script", std::move(message)}; }

std::string Decimal(std::int64_t value) { return script::IntegerToText(value); }

}  // namespace

// Nonzero flags are stored as 1, because GetFlags refuses a byte above 1. The list {0, 5, 1}
// becomes the count 3 and the bytes 0, 1, 1.
void PutFlags(ByteWriter& writer, const std::vector<std::uint8_t>& bits) {
    writer.U32(static_cast<std::uint32_t>(bits.size()));
    for (std::uint8_t bit : bits) writer.U8(bit != 0 ? 1 : 0);
}

bool GetFlags(ByteReader& reader, std::vector<std::uint8_t>& bits) {
    if (reader.failed || reader.Remaining() < 4) {
        reader.failed = true;
        return false;
    }
    std::uint32_t count = 0;
    reader.U32(count);
    // A flag takes one byte, so a count above the bytes left must be wrong. Testing it before
    // assign keeps a damaged count from asking for gigabytes of memory.
    if (count > reader.Remaining()) {
        reader.failed = true;
        return false;
    }
    bits.assign(count, 0);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t byte = 0;
        if (!reader.U8(byte) || byte > 1) {
            reader.failed = true;
            for (std::uint32_t j = i; j < count; ++j) bits[j] = 0;
            return false;
        }
        bits[i] = byte;
    }
    return true;
}

bool DecodeRunnerState(const std::vector<std::uint8_t>& bytes, RunnerState& state) {
    if (bytes.size() < 4) return false;
    ByteReader reader(bytes);
    std::uint32_t count = 0;
    reader.U32(count);
    // An entry is two 32-bit numbers, 8 bytes, after the 4-byte count. A 20-byte block has room
    // for (20 - 4) / 8 = 2 entries, so a count of 3 is refused before memory is taken and the
    // reads below cannot run out of bytes.
    if (count > (bytes.size() - 4) / 8) return false;
    state.instances.assign(count, RunnerState::Entry{});
    for (RunnerState::Entry& entry : state.instances) {
        std::uint32_t object = 0;
        std::uint32_t behaviour = 0;
        reader.U32(object);
        reader.U32(behaviour);
        entry.object = static_cast<std::int32_t>(object);
        entry.behaviour = static_cast<std::int32_t>(behaviour);
    }
    if (!GetFlags(reader, state.mainFlags) || !GetFlags(reader, state.terrainFlags)) return false;
    std::uint64_t length = 0;
    if (!reader.U64(length)) return false;
    // Compared as 64-bit numbers before the cast to ptrdiff_t, so a huge length cannot wrap to a
    // position inside the block.
    if (length > bytes.size() || length > reader.Remaining()) return false;
    auto from = bytes.begin() + static_cast<std::ptrdiff_t>(reader.offset);
    state.snapshot.assign(from, from + static_cast<std::ptrdiff_t>(length));
    reader.offset += static_cast<std::size_t>(length);
    return reader.Remaining() == 0;
}

// Instances are written in list order, which SpawnInstances makes ascending by object id. Without
// a machine nothing is written.
void ScriptRunner::WriteDeterministicState(CanonicalWriter& writer) const {
    if (!machine) return;
    const qs::Vm& vm = *machine;
    qs::WriteScriptState(vm, writer, nullptr);
    for (const ScriptInstance& instance : instances) {
        if (instance.behaviour < 0 ||
            static_cast<std::size_t>(instance.behaviour) >= program->behaviours.size()) {
            continue;
        }
        const qs::BehaviourInfo& info =
            program->behaviours[static_cast<std::size_t>(instance.behaviour)];
        // Going through uint32_t first avoids sign extension: object -1 is written as 4294967295,
        // not with the upper 32 bits set.
        writer.Entity(static_cast<std::uint64_t>(static_cast<std::uint32_t>(instance.object)));
        writer.Text("comportamento", info.name);
        if (instance.record.kind != qs::Kind::Record) continue;
        const qs::HeapObject& record =
            vm.heap.objects[static_cast<std::size_t>(instance.record.ref)];
        for (std::int32_t i = 0; i < info.stateCount; ++i) {
            auto index = static_cast<std::size_t>(info.firstState + i);
            if (index >= record.items.size() || index >= info.fieldNames.size()) break;
            qs::WriteScriptValue(writer, *program, vm.heap, info.fieldNames[index],
                                 record.items[index]);
        }
    }
}

// A failed snapshot gives error 8 and no bytes, so a half-written block is not handed out. Without
// a machine the snapshot length is 0, and a runner that has no machine accepts such a block if it
// lists no instances.
CapturedState ScriptRunner::CaptureState() const {
    ByteWriter writer;
    writer.U32(static_cast<std::uint32_t>(instances.size()));
    for (const ScriptInstance& instance : instances) {
        writer.U32(static_cast<std::uint32_t>(instance.object));
        writer.U32(static_cast<std::uint32_t>(instance.behaviour));
    }
    PutFlags(writer, disabled_);
    {
        std::lock_guard<std::mutex> hold(terrainLock_);
        PutFlags(writer, terrainDisabled_);
    }
    if (machine) {
        // The instance list holds one reference to each record; handing the
        // records as the snapshot's value list counts exactly those.
        std::vector<qs::Value> records;
        records.reserve(instances.size());
        for (const ScriptInstance& instance : instances) records.push_back(instance.record);
        std::vector<std::uint8_t> snapshot;
        std::string error;
        if (!qs::VmSnapshot::Capture(*machine, records, snapshot, error)) {
            return CapturedState{{}, Error{8, "script", error}};
        }
        writer.U64(snapshot.size());
        writer.Append(snapshot);
    } else {
        writer.U64(0);
    }
    return CapturedState{std::move(writer.bytes), Error{0, "", ""}};
}

Error ScriptRunner::ValidateState(const std::vector<std::uint8_t>& bytes) const {
    RunnerState state;
    return ValidateDecoded(state, DecodeRunnerState(bytes, state));
}

// The order of the checks matters: behaviour indices are tested before the last loop uses them on
// program->behaviours, and the two instance lists are compared in length before they are walked in
// step.
Error ScriptRunner::ValidateDecoded(const RunnerState& state, bool haveState) const {
    if (!haveState) return Refused("o estado do script esta truncado ou traz bytes a mais");
    const std::size_t functions = program->functions.size();
    if (state.mainFlags.size() != functions || state.terrainFlags.size() != functions) {
        return Refused("o estado do script nao tem as funcoes deste programa");
    }
    for (const RunnerState::Entry& entry : state.instances) {
        if (entry.behaviour < 0 ||
            static_cast<std::size_t>(entry.behaviour) >= program->behaviours.size()) {
            return Refused("o exemplar do objeto " + Decimal(entry.object) +
                           " e de um comportamento que este programa nao tem");
        }
    }
    if (!machine) {
        if (state.instances.empty() && state.snapshot.empty()) return Error{0, "", ""};
        return Refused("o snapshot tem um programa que nao compilou aqui");
    }
    qs::VmSnapshot::Decoded decoded;
    std::string error;
    if (!qs::VmSnapshot::Decode(*machine, state.snapshot, decoded, error)) return Refused(error);
    if (decoded.instances.size() != state.instances.size()) {
        return Refused("o snapshot da maquina nao tem um registro por exemplar");
    }
    for (const qs::Value& value : decoded.instances) {
        if (value.kind != qs::Kind::Record)
            return Refused("um exemplar do snapshot nao e um registro");
    }
    // A behaviour hook reaches its record's fields by compiled index, so a
    // record of another type would be read outside its object.
    for (std::size_t i = 0; i < state.instances.size(); ++i) {
        const qs::BehaviourInfo& info =
            program->behaviours[static_cast<std::size_t>(state.instances[i].behaviour)];
        const qs::Value& value = decoded.instances[i];
        bool fits = value.ref >= 0 &&
                    static_cast<std::size_t>(value.ref) < decoded.objects.size() &&
                    decoded.objects[static_cast<std::size_t>(value.ref)].kind == qs::Kind::Record &&
                    decoded.objects[static_cast<std::size_t>(value.ref)].record == info.record;
        if (!fits) {
            return Refused("o exemplar do objeto " + Decimal(state.instances[i].object) +
                           " traz um registro que nao e do seu comportamento");
        }
    }
    return Error{0, "", ""};
}

// A refused block leaves the instances and flags as they were, since they are assigned after
// validation and after the machine's own restore. Records come back in the order CaptureState
// passed them, so records[i] belongs to state.instances[i].
Error ScriptRunner::RestoreState(const std::vector<std::uint8_t>& bytes) {
    RunnerState state;
    bool decoded = DecodeRunnerState(bytes, state);
    Error error = ValidateDecoded(state, decoded);
    if (!error.Ok()) return error;
    if (machine) {
        std::vector<qs::Value> records;
        std::string message;
        if (!qs::VmSnapshot::Restore(*machine, state.snapshot, records, message)) {
            return Refused(message);
        }
        // The machine's heap was replaced: the old records are gone with it.
        instances.clear();
        for (std::size_t i = 0; i < state.instances.size(); ++i) {
            instances.push_back(ScriptInstance{state.instances[i].object,
                                               state.instances[i].behaviour, records[i]});
        }
    }
    disabled_ = state.mainFlags;
    std::lock_guard<std::mutex> hold(terrainLock_);
    terrainDisabled_ = state.terrainFlags;
    return Error{0, "", ""};
}

// The new machine is started beside the old one. If its initial values fail, the old machine,
// program and instances stay in place. After success the instance list is empty, so the instances
// have to be spawned again before behaviours run.
bool ScriptRunner::Swap(qs::Program newProgram, qs::Migration& migration, std::string& error) {
    if (!machine) {
        // Only a built runner swaps: there is no state to carry the new
        // program's variables from.
        migration = qs::Migration{};
        migration.message = "o script nao esta rodando, e nao ha programa para trocar";
        error = migration.message;
        return false;
    }
    auto next = std::make_unique<qs::Program>(std::move(newProgram));
    std::unique_ptr<qs::Vm> vm = NewMachine(*next);
    if (!vm->Start()) {
        error = "os valores iniciais do script novo falharam: " + vm->DescribeFault();
        Fault(error);
        return false;
    }
    // Migration reads the old machine and DropInstances releases records in its heap, so both must
    // come before machine is replaced.
    migration = qs::MigrateState(*machine, *vm);
    DropInstances();
    // The old machines are released before the old program, so the program they were built from is
    // still alive while they are destroyed. std::mutex is not recursive, so StartTerrain must not
    // take terrainLock_ itself.
    std::lock_guard<std::mutex> hold(terrainLock_);
    terrainMachine.reset();
    machine = std::move(vm);
    program = std::move(next);
    StartTerrain(false);
    name = program->module.empty() ? "Script" : program->module;
    // Flags go by function index, and the new program may number its functions differently, so the
    // old flags are not carried over.
    disabled_.assign(program->functions.size(), 0);
    return true;
}

}  // namespace quorin::core
