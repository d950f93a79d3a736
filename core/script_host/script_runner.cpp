// The runner's build, its calls into the two machines and the world cycle.

#include "core/script_host/script_runner.h"

#include <utility>

#include "core/foundation/path_text.h"
#include "core/platform/project_paths.h"
#include "core/runtime/sound/file_bytes.h"
#include "core/script/script.h"
#include "core/script/world_api.h"

namespace quorin::core {

namespace qs = quorin::core::script;

namespace {

// Generic form joins the parts with forward slashes, so a source file gets the same style of name
// on Windows as elsewhere. u8string yields char8_t, which has no implicit conversion to
// std::string, hence the copy by iterators.
std::string GenericUtf8Of(const std::filesystem::path& path) {
    std::u8string text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

// An index outside the list reads as a clear bit, so a function with no entry counts as not
// switched off instead of reading past the end.
bool Bit(const std::vector<std::uint8_t>& bits, int index) {
    return index >= 0 && static_cast<std::size_t>(index) < bits.size() &&
           bits[static_cast<std::size_t>(index)] != 0;
}

}  // namespace

ScriptReader ProjectScripts(const ProjectPaths& paths) {
    // The lambda keeps its own copy of the folder, so the reader stays usable after the
    // ProjectPaths object is gone.
    std::filesystem::path folder = paths.Scripts();
    return [folder](const std::string& name, qs::SourceFile& out) -> bool {
        // The path would end at a NUL byte and open another file than the
        // one every check saw.
        if (name.empty() || name.find('/') != std::string::npos ||
            name.find('\\') != std::string::npos || name.find(':') != std::string::npos ||
            name.find("..") != std::string::npos || name.find('\0') != std::string::npos) {
            return false;
        }
        std::filesystem::path file = folder / PathFromUtf8(name + ".qsl");
        std::vector<std::uint8_t> bytes;
        // out is assigned after the read succeeds, so a failed lookup leaves the caller's source
        // file as it was.
        if (!ReadFileBytes(file, bytes)) return false;
        out = qs::SourceFile(GenericUtf8Of(file), std::string(bytes.begin(), bytes.end()));
        return true;
    };
}

// --- Bytes ---

void ByteWriter::U32(std::uint32_t v) {
    // The shift puts the lowest byte first whatever the machine's own byte order: 0x01020304 is
    // written as 04 03 02 01.
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void ByteWriter::U64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void ByteWriter::Append(const std::vector<std::uint8_t>& more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
}

bool ByteReader::U8(std::uint8_t& v) {
    // Failure is sticky. With three bytes left a U32 read fails without moving the offset, and a
    // later U8 read fails too although bytes remain, so a decoder may run several reads and still
    // find the error at the end.
    if (failed || Remaining() < 1) {
        failed = true;
        return false;
    }
    v = bytes[offset++];
    return true;
}

bool ByteReader::U32(std::uint32_t& v) {
    if (failed || Remaining() < 4) {
        failed = true;
        return false;
    }
    // v is cleared because the loop ORs each byte into place. This happens after the length check,
    // so a failed read leaves the caller's value untouched.
    v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(bytes[offset + i]) << (8 * i);
    offset += 4;
    return true;
}

bool ByteReader::U64(std::uint64_t& v) {
    if (failed || Remaining() < 8) {
        failed = true;
        return false;
    }
    v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(bytes[offset + i]) << (8 * i);
    offset += 8;
    return true;
}

// --- Construction ---

ScriptRunner::ScriptRunner(ScriptReader readerIn, std::string mainScriptIn, qs::ScriptHost& hostIn)
    : reader(std::move(readerIn)),
      mainScript(std::move(mainScriptIn)),
      host(hostIn),
      program(std::make_unique<qs::Program>()) {
    Build();
}

// Instance records hold references into the main machine's heap, so they are dropped while that
// machine exists. Both machines were constructed over *program, so the program goes last.
ScriptRunner::~ScriptRunner() {
    DropInstances();
    terrainMachine.reset();
    machine.reset();
    program.reset();
}

// Ends in one of three states: main script missing (mainMissing and a notice), compilation failed
// (diagnostics filled), or compiled and started. A program that compiles but whose machine fails
// to start also ends with built false and no machine, with the reason kept among the faults.
void ScriptRunner::Build() {
    qs::SourceFile file;
    if (!reader || !reader(mainScript, file)) {
        mainMissing = true;
        notices.push_back("nao achei o script principal \"" + mainScript +
                          ".qsl\" na pasta de scripts");
        return;
    }
    built = qs::BuildWithImports(std::move(file), reader, diagnostics, *program, &WorldApi());
    if (!built) return;
    name = program->module.empty() ? "Script" : program->module;
    machine = NewMachine(*program);
    // Sized before Start, one entry per program function, so that Note has a slot to mark for any
    // function that faults later.
    disabled_.assign(program->functions.size(), 0);
    if (machine->Start()) {
        StartTerrain(true);
        return;
    }
    Fault(machine->DescribeFault());
    built = false;
    name = "Script";
    machine.reset();
}

// The output callback captures this, so the machine must not outlive the runner. Nothing is stored
// here; the caller takes ownership.
std::unique_ptr<qs::Vm> ScriptRunner::NewMachine(const qs::Program& forProgram) {
    auto vm = std::make_unique<qs::Vm>(forProgram);
    vm->output = [this](const std::string& line) {
        if (consoleLines.size() >= MaxConsoleLines) {
            // Makes room for one more line before the push: at 200 lines it erases 1, at 250 it
            // would erase 51, and both end at exactly 200 after the push.
            consoleLines.erase(
                consoleLines.begin(),
                consoleLines.begin() +
                    static_cast<std::ptrdiff_t>(consoleLines.size() - MaxConsoleLines + 1));
        }
        consoleLines.push_back(line);
    };
    vm->host = &host;
    return vm;
}

// Compiles the sources as they are now into out, with its own diagnostics, so the running program
// and the runner's recorded diagnostics stay unchanged. On failure error gets the first
// diagnostic, or a general text when there is none.
bool ScriptRunner::Rebuild(qs::Program& out, std::string& error) const {
    qs::SourceFile file;
    if (!reader || !reader(mainScript, file)) {
        error = "nao achei mais o script principal \"" + mainScript + ".qsl\"";
        return false;
    }
    qs::Diagnostics fresh;
    if (!qs::BuildWithImports(std::move(file), reader, fresh, out, &WorldApi())) {
        error = fresh.items.empty() ? std::string("o script nao compila")
                                    : fresh.items.front().Describe();
        return false;
    }
    return true;
}

std::vector<std::string> ScriptRunner::Sources() const {
    std::vector<std::string> names;
    for (const qs::SourceFile& file : program->files) names.push_back(file.name);
    return names;
}

// Returns a copy made under the lock, since terrain jobs on other threads may append while the
// caller reads.
std::vector<std::string> ScriptRunner::Faults() const {
    std::lock_guard<std::mutex> hold(faultsLock_);
    return faults_;
}

void ScriptRunner::Fault(std::string text) const {
    std::lock_guard<std::mutex> hold(faultsLock_);
    faults_.push_back(std::move(text));
}

bool ScriptRunner::HasTerrainRules() const {
    return program->reserved[static_cast<std::size_t>(qs::ReservedFunction::RelevoBase)] >= 0 ||
           program->reserved[static_cast<std::size_t>(qs::ReservedFunction::AjustarMaterial)] >= 0;
}

// --- Calls ---

bool ScriptRunner::Call(qs::Vm* vm, int function, const qs::Value* args, int count,
                        qs::Value& result) const {
    // On true the result belongs to the caller, who must drop it from the heap once done, as Hook
    // and UpgradeMap do. A missing function, a missing machine, a switched-off function and a
    // nested call all return false without recording a fault.
    if (function < 0 || vm == nullptr) return false;
    if (Bit(disabled_, function)) return false;
    // A world function that calls back into the runner finds the machine busy.
    if (callDepth_ > 0) return false;
    // The depth must be back to its old value before Note or any return; left above 0, it would
    // make each later call look nested and be refused.
    ++callDepth_;
    bool ok = vm->RunFunction(function, args, count, result);
    --callDepth_;
    if (ok) return true;
    Note(*vm, function);
    return false;
}

void ScriptRunner::Note(const qs::Vm& vm, int function) const {
    Fault(vm.DescribeFault());
    if (function >= 0 && static_cast<std::size_t>(function) < disabled_.size()) {
        // This mark limits a faulty per-tick hook to one report: the next Call sees the bit and
        // returns before running the function.
        disabled_[static_cast<std::size_t>(function)] = 1;
    }
}

// True means the hook exists and ran without a fault. Its return value is dropped at once, because
// it may hold a reference in the main machine's heap.
bool ScriptRunner::Hook(qs::HookKind kind, const qs::Value* args, int count) {
    if (!built) return false;
    std::int32_t function = program->hooks[static_cast<std::size_t>(kind)];
    if (function < 0) return false;
    qs::Value result;
    if (!Call(machine.get(), function, args, count, result)) return false;
    machine->heap.Drop(result);
    return true;
}

bool ScriptRunner::Reserved(qs::ReservedFunction which, const qs::Value* args, int count,
                            qs::Value& result) const {
    std::int32_t function = program->reserved[static_cast<std::size_t>(which)];
    if (function < 0) return false;
    return Call(machine.get(), function, args, count, result);
}

bool ScriptRunner::UpgradeMap() {
    qs::Value result;
    if (!Reserved(qs::ReservedFunction::AtualizarMapa, nullptr, 0, result)) return false;
    // Anything but a true Logico counts as "not changed", including a script function that returns
    // another kind. The result is dropped in both cases.
    bool changed = result.kind == qs::Kind::Logico && result.logical != 0;
    machine->heap.Drop(result);
    return changed;
}

void ScriptRunner::StartTerrain(bool report) {
    terrainDisabled_.assign(program->functions.size(), 0);
    if (!HasTerrainRules()) return;
    // Built directly and not through NewMachine, so this machine gets no console callback and no
    // host. Terrain rules run from background jobs, and consoleLines has no lock.
    auto vm = std::make_unique<qs::Vm>(*program);
    terrainMachine = std::move(vm);
    if (terrainMachine->Start()) return;
    if (report) Fault(terrainMachine->DescribeFault());
    // Without a machine the terrain calls fail quietly: BaselineHeight gives 0 and AdjustMaterial
    // leaves the weights alone.
    terrainMachine.reset();
}

// The caller must already hold terrainLock_. The lock is not recursive, so BaselineHeight and
// AdjustMaterial, which hold it themselves, come here and not through CallTerrain. A fault
// switches the function off in terrainDisabled_, apart from the main machine's flags.
bool ScriptRunner::CallTerrainLocked(int function, const qs::Value* args, int count,
                                     qs::Value& result) const {
    if (!terrainMachine || function < 0) return false;
    if (Bit(terrainDisabled_, function)) return false;
    if (terrainMachine->RunFunction(function, args, count, result)) return true;
    Fault(terrainMachine->DescribeFault());
    if (static_cast<std::size_t>(function) < terrainDisabled_.size()) {
        terrainDisabled_[static_cast<std::size_t>(function)] = 1;
    }
    return false;
}

bool ScriptRunner::CallTerrain(int function, const qs::Value* args, int count,
                               qs::Value& result) const {
    std::lock_guard<std::mutex> hold(terrainLock_);
    return CallTerrainLocked(function, args, count, result);
}

float ScriptRunner::BaselineHeight(float x, float z) const {
    std::lock_guard<std::mutex> hold(terrainLock_);
    std::int32_t function =
        program->reserved[static_cast<std::size_t>(qs::ReservedFunction::RelevoBase)];
    if (function < 0) return 0.0f;
    qs::Value args[2] = {qs::Value::RealOf(x), qs::Value::RealOf(z)};
    qs::Value result;
    if (!CallTerrainLocked(function, args, 2, result)) return 0.0f;
    // A rule that returns a non-Real value is treated like a missing one, giving a flat height of
    // 0.
    return result.kind == qs::Kind::Real ? result.real : 0.0f;
}

// The script edits the list it is given in place, and the weights are read back from that list,
// not from the return value. The lock is held from creating the list to dropping it, because all
// of it touches the terrain machine's heap.
void ScriptRunner::AdjustMaterial(float x, float z, float (&weights)[4]) const {
    std::lock_guard<std::mutex> hold(terrainLock_);
    std::int32_t function =
        program->reserved[static_cast<std::size_t>(qs::ReservedFunction::AjustarMaterial)];
    if (function < 0 || !terrainMachine) return;
    qs::Vm& vm = *terrainMachine;
    qs::Value items[4] = {qs::Value::RealOf(weights[0]), qs::Value::RealOf(weights[1]),
                          qs::Value::RealOf(weights[2]), qs::Value::RealOf(weights[3])};
    qs::Value list = vm.NewList(items, 4);
    qs::Value args[3] = {qs::Value::RealOf(x), qs::Value::RealOf(z), list};
    qs::Value result;
    if (CallTerrainLocked(function, args, 3, result)) {
        if (list.kind == qs::Kind::Lista) {
            const qs::HeapObject& object = vm.heap.objects[static_cast<std::size_t>(list.ref)];
            // The script may have resized the list. With two items left, weights 2 and 3 keep
            // their old values; items beyond the fourth are ignored, and an item that is not Real
            // leaves its weight as it was.
            std::size_t n = object.items.size() < 4 ? object.items.size() : 4;
            for (std::size_t i = 0; i < n; ++i) {
                if (object.items[i].kind == qs::Kind::Real) weights[i] = object.items[i].real;
            }
        }
        vm.heap.Drop(result);
    }
    // Dropped whether or not the call succeeded; otherwise each faulting sample would leave a list
    // behind in the heap.
    vm.heap.Drop(list);
}

// --- World cycle ---

void ScriptRunner::Seed(std::uint64_t seed) {
    if (machine) machine->SeedRandom(seed, 0);
}

void ScriptRunner::Start(std::uint64_t seed) {
    // Seeding comes before the Iniciar hook, so random numbers drawn in that hook already follow
    // the given seed.
    Seed(seed);
    if (built) Hook(qs::HookKind::Iniciar, nullptr, 0);
}

// Clears the off switches of both machines, but keeps the recorded fault texts. The terrain flags
// need the lock because jobs read them.
void ScriptRunner::ForgiveFaults() {
    disabled_.assign(program->functions.size(), 0);
    std::lock_guard<std::mutex> hold(terrainLock_);
    terrainDisabled_.assign(program->functions.size(), 0);
}

// The program's own hook runs before the instances exist; they are then spawned and get the same
// hook, in list order.
void ScriptRunner::WorldLoaded(ScriptWorld& world) {
    ForgiveFaults();
    Hook(qs::HookKind::CarregarMapa, nullptr, 0);
    SpawnInstances(world);
    for (std::size_t i = 0; i < instances.size(); ++i) {
        BehaviourHook(instances[i], qs::HookKind::CarregarMapa, nullptr, 0);
    }
}

// Instances hear of the reset before the program does, the reverse of loading, and are dropped
// last so that their records are still valid in both steps. New ones come with the next
// WorldLoaded.
void ScriptRunner::WorldReset(std::uint64_t seed) {
    ForgiveFaults();
    Seed(seed);
    for (std::size_t i = 0; i < instances.size(); ++i) {
        BehaviourHook(instances[i], qs::HookKind::ReiniciarMapa, nullptr, 0);
    }
    Hook(qs::HookKind::ReiniciarMapa, nullptr, 0);
    DropInstances();
}

void ScriptRunner::Interrupt() {
    if (built) Hook(qs::HookKind::Interromper, nullptr, 0);
}

void ScriptRunner::Tick(ScriptWorld& world, float step) {
    if (!built) return;
    qs::Value arg = qs::Value::RealOf(step);
    // Within a tick the program's hook goes first, then each instance in list order, then
    // contacts. Changing this order changes what scripts see and so the simulation's result.
    Hook(qs::HookKind::CadaTick, &arg, 1);
    for (std::size_t i = 0; i < instances.size(); ++i) {
        BehaviourHook(instances[i], qs::HookKind::CadaTick, &arg, 1);
    }
    DispatchContacts(world);
}

// Records are released after the final hooks, while the main machine still holds their heap.
void ScriptRunner::Shutdown() {
    for (std::size_t i = 0; i < instances.size(); ++i) {
        BehaviourHook(instances[i], qs::HookKind::Encerrar, nullptr, 0);
    }
    Hook(qs::HookKind::Encerrar, nullptr, 0);
    DropInstances();
}

}  // namespace quorin::core
