#pragma once
// Machine snapshots ("QRNVMSNP"): the whole state of a script machine between
// two host calls (heap, globals, interned texts, random generator, started
// flag and the host's behaviour instances), bound to one program by its digest.
// A snapshot may come from outside (captures on disk, rollback peers), so
// decoding checks every reference, count, shape and declared type before a
// machine is touched.

#include <cstdint>
#include <string>
#include <vector>

#include "core/script/value.h"
#include "core/script/vm.h"

namespace quorin::core::script {

class VmSnapshot {
public:
    struct Decoded {
        std::vector<HeapObject> objects;
        std::vector<std::int32_t> free;
        std::uint64_t live = 0;
        std::uint64_t taken = 0;
        std::vector<Value> globals;
        std::vector<Value> texts;
        std::vector<Value> instances;
        std::uint64_t randomState = 0;
        std::uint64_t randomIncrement = 1;
        bool started = false;
    };

    // Only between runs (no frames, empty stack); `out` is replaced.
    static bool Capture(const Vm& vm, const std::vector<Value>& instances,
                        std::vector<std::uint8_t>& out, std::string& error);
    // The machine gives only its program digest and its global and text counts.
    static bool Decode(const Vm& vm, const std::vector<std::uint8_t>& bytes, Decoded& out,
                       std::string& error);
    // Leaves the machine unchanged; `instances` (may be null) refer to the
    // snapshot's own heap, which is discarded.
    static bool Validate(const Vm& vm, const std::vector<std::uint8_t>& bytes,
                         std::vector<Value>* instances, std::string& error);
    // Replaces the machine's state only when the whole snapshot is sound.
    static bool Restore(Vm& vm, const std::vector<std::uint8_t>& bytes,
                        std::vector<Value>& instances, std::string& error);
};

}  // namespace quorin::core::script
