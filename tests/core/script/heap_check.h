#pragma once
// The exact heap check shared by the script tests and the compile-and-run
// fuzz target; it needs no test framework.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/script/vm.h"

namespace quorin::test::script {

namespace qs = quorin::core::script;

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

}  // namespace quorin::test::script
