// Machine snapshots from outside: whatever Decode accepts must restore into a
// machine that can print, copy and free every value without reading out of
// bounds. The fuzzed bytes follow a valid header, so the fuzzer spends its
// time on the heap and the values rather than on the digest.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/script/natives.h"
#include "core/script/snapshot.h"

namespace qs = quorin::core::script;

namespace {

const qs::Program& FuzzProgram() {
    static const qs::Program program = [] {
        qs::Program p;
        p.records.push_back({"ponto", {"x", "rotulo"}, {2, 5}, -1});
        std::int32_t ponto = p.types.Record(0, "ponto");
        std::int32_t lista = p.types.List(ponto);
        std::int32_t dict = p.types.Dict(5, p.types.List(2));
        p.globals.push_back({"n", 2, qs::GlobalCategory::Estado, false});
        p.globals.push_back({"nome", 5, qs::GlobalCategory::Estado, false});
        p.globals.push_back({"pontos", lista, qs::GlobalCategory::Estado, false});
        p.globals.push_back({"tabela", dict, qs::GlobalCategory::Estado, false});
        p.texts = {"ola"};
        p.digest = qs::DigestOf(p);
        return p;
    }();
    return program;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const qs::Program& program = FuzzProgram();
    qs::Vm vm(program);
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!qs::VmSnapshot::Capture(vm, {}, bytes, error)) return 0;
    bytes.resize(44);  // magic, version and digest
    bytes.insert(bytes.end(), data, data + size);

    std::vector<qs::Value> instances;
    if (!qs::VmSnapshot::Restore(vm, bytes, instances, error)) return 0;
    for (const qs::Value& value : vm.globals) (void)qs::ValueToText(vm.heap, value);
    for (const qs::Value& value : instances) {
        (void)qs::ValueToText(vm.heap, value);
        if (value.kind == qs::Kind::Record || value.kind == qs::Kind::Lista ||
            value.kind == qs::Kind::Dicionario) {
            vm.heap.Retain(value);
            vm.stack.push_back(value);
            qs::Native copy = value.kind == qs::Kind::Record  ? qs::Native::CopiarRegistro
                              : value.kind == qs::Kind::Lista ? qs::Native::CopiarLista
                                                              : qs::Native::CopiarDicionario;
            if (vm.CallNativeAt(copy, 1)) vm.ClearStackTo(0);
        }
        vm.heap.Drop(value);
    }
    return 0;
}
