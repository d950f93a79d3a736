#pragma once
// One project's world-script program: its build, the main machine that runs
// hooks and reserved functions, a second machine for the terrain rules that
// background jobs call, the behaviour instances, published fields, and the
// runner's state as canonical text, as bytes and across a program swap.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/foundation/canonical_writer.h"
#include "core/foundation/error.h"
#include "core/foundation/manifest.h"
#include "core/runtime/simulation_host.h"
#include "core/script/bytecode.h"
#include "core/script/diagnostics.h"
#include "core/script/migrate.h"
#include "core/script/source.h"
#include "core/script/vm.h"
#include "core/script_host/script_world.h"

namespace quorin::core {

struct ProjectPaths;
struct AssetBehaviour;

// Given a script name without extension, fills the source file; false when
// there is no such script.
using ScriptReader = std::function<bool(const std::string& name, script::SourceFile& out)>;

// A reader over the project's "scripts" folder. Names that could leave the
// folder (separators, ":", "..") or that hold a NUL byte name no script.
ScriptReader ProjectScripts(const ProjectPaths& paths);

// One behaviour instance: a scene object whose asset names a behaviour.
struct ScriptInstance {
    std::int32_t object = 0;
    std::int32_t behaviour = -1;
    script::Value record;  // registro in the main machine's heap; the list holds one reference
};

// Little-endian integers over a byte list.
class ByteWriter {
public:
    void U8(std::uint8_t v) { bytes.push_back(v); }
    void U32(std::uint32_t v);
    void U64(std::uint64_t v);
    void Append(const std::vector<std::uint8_t>& more);

    std::vector<std::uint8_t> bytes;
};

class ByteReader {
public:
    explicit ByteReader(const std::vector<std::uint8_t>& data) : bytes(data) {}
    std::size_t Remaining() const { return bytes.size() - offset; }
    bool U8(std::uint8_t& v);
    bool U32(std::uint32_t& v);
    bool U64(std::uint64_t& v);

    const std::vector<std::uint8_t>& bytes;
    std::size_t offset = 0;
    bool failed = false;
};

// The decoded binary runner state.
struct RunnerState {
    struct Entry {
        std::int32_t object = 0;
        std::int32_t behaviour = 0;
    };
    std::vector<Entry> instances;
    std::vector<std::uint8_t> mainFlags;     // one 0/1 per program function
    std::vector<std::uint8_t> terrainFlags;  // one 0/1 per program function
    std::vector<std::uint8_t> snapshot;
};

void PutFlags(ByteWriter& writer, const std::vector<std::uint8_t>& bits);
bool GetFlags(ByteReader& reader, std::vector<std::uint8_t>& bits);
bool DecodeRunnerState(const std::vector<std::uint8_t>& bytes, RunnerState& state);

struct CapturedState {
    std::vector<std::uint8_t> bytes;  // empty after a failure
    Error error;
};

class ScriptRunner {
public:
    static constexpr std::size_t MaxConsoleLines = 200;

    // Builds the program at once; see Built() and the notices, diagnostics
    // and faults for how that went.
    ScriptRunner(ScriptReader reader, std::string mainScript, script::ScriptHost& host);
    ~ScriptRunner();
    ScriptRunner(const ScriptRunner&) = delete;
    ScriptRunner& operator=(const ScriptRunner&) = delete;

    // --- Construction and queries ---
    std::unique_ptr<script::Vm> NewMachine(const script::Program& program);
    bool Rebuild(script::Program& out, std::string& error) const;
    std::vector<std::string> Sources() const;
    std::vector<std::string> Faults() const;
    void Fault(std::string text) const;  // safe from any thread
    bool HasTerrainRules() const;
    bool Built() const { return built; }

    // --- Calling script functions ---
    // Runs a function on the main machine unless it is switched off or
    // another runner call is in progress; a fault is reported once and
    // switches the function off until ForgiveFaults.
    bool Call(script::Vm* vm, int function, const script::Value* args, int count,
              script::Value& result) const;
    void Note(const script::Vm& vm, int function) const;
    bool Hook(script::HookKind kind, const script::Value* args, int count);
    bool BehaviourHook(const ScriptInstance& instance, script::HookKind kind,
                       const script::Value* args, int count);
    bool Reserved(script::ReservedFunction which, const script::Value* args, int count,
                  script::Value& result) const;
    bool UpgradeMap();
    // Takes the terrain lock itself; runs on the terrain machine.
    bool CallTerrain(int function, const script::Value* args, int count,
                     script::Value& result) const;
    float BaselineHeight(float x, float z) const;
    void AdjustMaterial(float x, float z, float (&weights)[4]) const;

    // --- World lifecycle, on the driving thread ---
    void Start(std::uint64_t seed);
    void Seed(std::uint64_t seed);
    void WorldLoaded(ScriptWorld& world);
    void WorldReset(std::uint64_t seed);
    void Interrupt();
    void Tick(ScriptWorld& world, float step);
    void Shutdown();
    void ForgiveFaults();
    void StartTerrain(bool report);

    // --- Behaviour instances ---
    void SpawnInstances(ScriptWorld& world);
    void ReadParameters(const ScriptInstance& instance, const Manifest& manifest);
    void DispatchContacts(ScriptWorld& world);
    void ClearInstances();
    std::vector<AssetBehaviour> Behaviours();

    // --- Published fields ---
    void Published(std::vector<PublishedField>& fields,
                   const std::function<PlayerId(std::int64_t)>& ownerOf) const;
    std::uint64_t ApplyPublished(const std::vector<PublishedField>& fields);
    static bool FromField(const PublishedField& field, script::Kind kind, script::Value& out);
    void AcknowledgeEvents();

    // --- Runner state and program swap ---
    void WriteDeterministicState(CanonicalWriter& writer) const;
    CapturedState CaptureState() const;
    Error ValidateState(const std::vector<std::uint8_t>& bytes) const;
    Error RestoreState(const std::vector<std::uint8_t>& bytes);
    bool Swap(script::Program newProgram, script::Migration& migration, std::string& error);

    // --- State, read by the owners on the driving thread ---
    ScriptReader reader;
    std::string mainScript;
    std::string name = "Script";
    script::ScriptHost& host;
    script::Diagnostics diagnostics;
    std::unique_ptr<script::Program> program;
    bool built = false;
    bool mainMissing = false;
    std::unique_ptr<script::Vm> machine;
    std::unique_ptr<script::Vm> terrainMachine;  // guarded by terrainLock
    std::vector<ScriptInstance> instances;
    std::vector<std::string> notices;
    std::vector<std::string> consoleLines;  // the last MaxConsoleLines, oldest first

private:
    void Build();
    bool CallTerrainLocked(int function, const script::Value* args, int count,
                           script::Value& result) const;
    void DropInstances();
    bool CreateRecord(std::int32_t behaviour, script::Value& record);
    Error ValidateDecoded(const RunnerState& state, bool haveState) const;

    mutable std::vector<std::string> faults_;  // guarded by faultsLock_
    mutable std::mutex faultsLock_;
    mutable std::vector<std::uint8_t> disabled_;         // main machine, one per function
    mutable std::vector<std::uint8_t> terrainDisabled_;  // guarded by terrainLock_
    // Taken before faultsLock_, never after it.
    mutable std::mutex terrainLock_;
    mutable std::int32_t callDepth_ = 0;

public:
    // Read access for owners and tests.
    const std::vector<std::uint8_t>& Disabled() const { return disabled_; }
    // Above 0 while a script call runs.
    std::int32_t CallDepth() const { return callDepth_; }
};

}  // namespace quorin::core
