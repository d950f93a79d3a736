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
#include "tests/core/script/heap_check.h"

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
