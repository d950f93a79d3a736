#pragma once
// Helpers for the compiler tests: compile source text, run it on the real
// machine, and check that the heap holds exactly what the machine can reach.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/script/script.h"
#include "core/script/vm.h"

namespace quorin::test::script {

namespace qs = quorin::core::script;

struct Compiled {
    qs::Program program;
    qs::Diagnostics diagnostics;
    bool ok = false;
};

inline Compiled CompileText(const std::string& text, const qs::Api* api = nullptr) {
    Compiled out;
    std::vector<qs::SourceFile> files;
    files.emplace_back("t.qsl", text);
    out.ok = qs::Build(std::move(files), out.diagnostics, out.program, api);
    return out;
}

inline std::vector<std::string> DiagnosticLines(const qs::Diagnostics& list) {
    std::vector<std::string> lines;
    for (const auto& d : list.items) lines.push_back(d.Describe());
    return lines;
}

inline int FunctionNamed(const qs::Program& program, const std::string& name) {
    for (std::size_t i = 0; i < program.functions.size(); ++i) {
        if (program.functions[i].name == name) return static_cast<int>(i);
    }
    return -1;
}

// Every live heap object is reachable from the machine's roots and carries
// exactly as many references as point at it: no leak, no double drop.
inline std::string HeapProblem(const qs::Vm& vm) {
    const qs::Heap& heap = vm.heap;
    std::set<int> freed(heap.free.begin(), heap.free.end());
    std::map<int, int> expected;
    std::vector<int> pending;
    auto point = [&](const qs::Value& v) {
        if (!qs::KindReference(v.kind)) return;
        if (++expected[v.ref] == 1) pending.push_back(v.ref);
    };
    for (const qs::Value& v : vm.globals) point(v);
    for (const qs::Value& v : vm.texts) point(v);
    for (const qs::Value& v : vm.stack) point(v);
    while (!pending.empty()) {
        int index = pending.back();
        pending.pop_back();
        if (index < 0 || static_cast<std::size_t>(index) >= heap.objects.size() ||
            freed.count(index) != 0) {
            return "um valor aponta para o objeto " + std::to_string(index) + ", que nao existe";
        }
        for (const qs::Value& v : heap.objects[static_cast<std::size_t>(index)].items) point(v);
        for (const qs::Value& v : heap.objects[static_cast<std::size_t>(index)].keys) point(v);
    }
    if (heap.live != expected.size()) {
        return "o heap tem " + std::to_string(heap.live) + " objetos vivos e " +
               std::to_string(expected.size()) + " alcancaveis";
    }
    for (const auto& [index, count] : expected) {
        int refs = heap.objects[static_cast<std::size_t>(index)].refs;
        if (refs != count) {
            return "o objeto " + std::to_string(index) + " tem " + std::to_string(refs) +
                   " referencias e " + std::to_string(count) + " apontam para ele";
        }
    }
    return {};
}

struct Ran {
    bool compiled = false;
    bool ok = false;
    std::string output;
    std::string fault;
    std::string diagnostics;
    std::string heap;  // empty when the heap matches what is reachable
    std::uint64_t executed = 0;
};

// Compiles `text`, starts the machine and runs its "ao iniciar" hook.
inline Ran RunText(const std::string& text, const qs::Api* api = nullptr) {
    Ran out;
    Compiled compiled = CompileText(text, api);
    out.compiled = compiled.ok;
    out.diagnostics = compiled.diagnostics.Describe();
    if (!compiled.ok) return out;
    qs::Vm vm(compiled.program);
    vm.output = [&out](const std::string& line) { out.output += line + "\n"; };
    vm.SeedRandom(1, 2);
    out.ok = vm.Start() && vm.RunHook(qs::HookKind::Iniciar, nullptr, 0);
    out.fault = vm.DescribeFault();
    out.executed = vm.executed;
    out.heap = HeapProblem(vm);
    return out;
}

}  // namespace quorin::test::script
