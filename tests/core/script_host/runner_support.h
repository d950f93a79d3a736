/*
 * Lets a test build a runner over a throwaway scripts folder and read the outcome from the
 * runner's public members. Project supplies the reader and the runner, TestHost answers the host
 * calls of scripts, and TestWorld is passed to the runner's world and tick calls. The helpers at
 * the end find names in the built program and read records on the machine's heap, and HeapProblem
 * recounts the references there. Write the scripts first, then create the runner and check Built()
 * before using its program or machine.
 */
#pragma once
// Shared fixtures of the script host tests: scripts in a temporary project, a
// world of objects and assets held in memory, and a host whose one world
// function can call back into the runner.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "asset_pipeline/asset_descriptor.h"
#include "core/physics/collision.h"
#include "core/platform/project_paths.h"
#include "core/runtime/door_system.h"
#include "core/runtime/object_dynamics.h"
#include "core/scene/scene_document.h"
#include "core/script/world_api.h"
#include "core/script_host/script_runner.h"
#include "tests/support/test_support.h"

namespace quorin::test::script_host {

namespace qc = quorin::core;
namespace qs = quorin::core::script;

// Answers mapa.altura(x, z) with x + z, after running `during` when set.
class TestHost : public qs::ScriptHost {
public:
    // Scripts compile against the full world API table, although Invoke gives the same answer
    // whichever function is called.
    const qs::Api& Table() const override { return qc::WorldApi(); }
    bool Invoke(qs::HostCall& call) override {
        // Counted before `during` runs, so a callback that looks at `calls` finds the current call
        // included.
        ++calls;
        if (during) during();
        call.result = qs::Value::RealOf(call.Arg(0).real + call.Arg(1).real);
        return true;
    }

    int calls = 0;
    // Stays set after a call. A callback that leads to another host call must clear or guard it,
    // or the recursion has no end.
    std::function<void()> during;
};

class TestWorld : public qc::ScriptWorld {
public:
    TestWorld() : collision(4.0f) {}

    qc::SceneDocument& Document() override { return document; }
    float Height(float, float) const override { return 0.0f; }
    qc::SpatialHit Ground(float, float) const override { return {}; }
    const qc::physics::CollisionWorld& Collision() override { return collision; }
    qc::ObjectDynamics& Dynamics() override { return dynamics; }
    qc::DoorSystem& Doors() override { return doors; }
    std::uint64_t Tick() const override { return 0; }
    // The player index is ignored: one input state stands for all of them.
    const qc::ScriptActionStates& TickInput(int) const override { return input; }
    bool HasAsset(const std::string& id) override { return assets.count(id) != 0; }
    const qc::AssetDescriptor* Asset(const std::string& id) override {
        auto found = assets.find(id);
        // The pointer goes into a std::map node, so it stays valid while other assets are added.
        return found == assets.end() ? nullptr : &found->second;
    }
    std::filesystem::path ProjectRoot() const override { return {}; }

    // An object from an asset whose manifest names `behaviour`.
    void Place(int id, const std::string& asset, const std::string& behaviour,
               std::vector<std::pair<std::string, std::string>> manifest = {}) {
        // Creates the descriptor or reuses it. Placing a second object with the same asset
        // replaces the behaviour for both and adds to the same manifest.
        qc::AssetDescriptor& descriptor = assets[asset];
        descriptor.id = asset;
        descriptor.behaviour = behaviour;
        for (auto& [key, value] : manifest) descriptor.manifest.Set(key, value);
        qc::SceneObject object;
        object.id = id;
        object.asset = asset;
        // Objects keep the order of the Place calls and ids are not compared, so a test can place
        // 7 before 3.
        document.scene.objects.push_back(object);
    }

    qc::SceneDocument document;
    qc::physics::CollisionWorld collision;
    qc::ObjectDynamics dynamics;
    qc::DoorSystem doors;
    qc::ScriptActionStates input;
    std::map<std::string, qc::AssetDescriptor> assets;
};

// A project folder whose scripts folder holds the given files.
class Project {
public:
    void Write(const std::string& name, const std::string& text) {
        std::filesystem::create_directories(dir.Path() / "scripts");
        // A failed ASSERT leaves only this function; the calling test goes on.
        ASSERT_TRUE(WriteFileBytes(dir.Path() / "scripts" / (name + ".qsl"), text));
    }
    qc::ScriptReader Reader() const {
        qc::ProjectPaths paths;
        paths.root = dir.Path();
        return qc::ProjectScripts(paths);
    }
    std::unique_ptr<qc::ScriptRunner> Runner(qs::ScriptHost& host) const {
        // "principal" is the main script, so a test has to write that name. The host is passed by
        // reference and should outlive the runner.
        return std::make_unique<qc::ScriptRunner>(Reader(), "principal", host);
    }

    TempDir dir;
};

inline std::string Diagnostics(const qc::ScriptRunner& runner) {
    return runner.diagnostics.Describe();
}

inline int FunctionNamed(const qs::Program& program, const std::string& name) {
    for (std::size_t i = 0; i < program.functions.size(); ++i) {
        // The first match wins.
        if (program.functions[i].name == name) return static_cast<int>(i);
    }
    return -1;
}

// The index also fits the machine's `globals`. It is -1 for an unknown name, which must not be
// cast to an index.
inline int GlobalNamed(const qs::Program& program, const std::string& name) {
    for (std::size_t i = 0; i < program.globals.size(); ++i) {
        if (program.globals[i].name == name) return static_cast<int>(i);
    }
    return -1;
}

// The field of an instance's record.
inline const qs::Value& Field(const qc::ScriptRunner& runner, std::size_t instance,
                              std::size_t field) {
    // An instance holds a reference to its record, and the fields are that heap object's items.
    // Use the result before a script runs again, since the heap's storage may change.
    const qs::Value& record = runner.instances.at(instance).record;
    return runner.machine->heap.objects.at(static_cast<std::size_t>(record.ref)).items.at(field);
}

// Every heap object is reachable from the globals or the instances and
// carries exactly the references it gets from them.
inline std::string HeapProblem(const qc::ScriptRunner& runner) {
    const qs::Heap& heap = runner.machine->heap;
    std::vector<std::int32_t> counted(heap.objects.size(), 0);
    std::vector<std::uint8_t> seen(heap.objects.size(), 0);
    std::vector<std::int32_t> work;
    auto visit = [&](const qs::Value& value) {
        if (!qs::IsReferenceKind(value.kind)) return;
        auto at = static_cast<std::size_t>(value.ref);
        // Every reference adds one, but an object is queued once, so cycles end. One held by a
        // global and by a record field counts 2 and is walked once.
        ++counted[at];
        if (!seen[at]) {
            seen[at] = 1;
            work.push_back(value.ref);
        }
    };
    for (const qs::Value& g : runner.machine->globals) visit(g);
    for (const qs::Value& t : runner.machine->texts) visit(t);
    for (const qc::ScriptInstance& instance : runner.instances) visit(instance.record);
    while (!work.empty()) {
        const qs::HeapObject& object = heap.objects[static_cast<std::size_t>(work.back())];
        work.pop_back();
        for (const qs::Value& v : object.items) visit(v);
        for (const qs::Value& v : object.keys) visit(v);
    }
    std::uint64_t live = 0;
    for (std::size_t i = 0; i < heap.objects.size(); ++i) {
        // A slot without references may stay in the vector and does not count as live.
        if (heap.objects[i].refs > 0) ++live;
        // Compares reached objects alone: 2 stored references against 1 found is reported here.
        if (seen[i] && heap.objects[i].refs != counted[i]) {
            return "object " + std::to_string(i) + " has " + std::to_string(heap.objects[i].refs) +
                   " references, reached " + std::to_string(counted[i]);
        }
    }
    std::uint64_t reached = 0;
    for (std::uint8_t s : seen) reached += s;
    // Catches what the walk could not reach, such as a cycle nobody holds: 5 live objects but 4
    // reached.
    if (reached != live) {
        return std::to_string(live) + " live objects, " + std::to_string(reached) + " reachable";
    }
    return "";
}

}  // namespace quorin::test::script_host
