// Object dynamics captures from outside. A refused capture must say why; an
// accepted one must adopt into a dynamics whose placements and canonical
// state can be read, and whose own capture decodes again to the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/foundation/canonical_writer.h"
#include "core/runtime/object_dynamics.h"

using namespace quorin::core;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> input(data, data + size);
    ObjectDynamics::Captured captured;
    std::string error;
    if (!ObjectDynamics::Decode(input, captured, error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    for (std::size_t i = 1; i < captured.entries.size(); ++i) {
        if (captured.entries[i].object <= captured.entries[i - 1].object) std::abort();
    }
    ObjectDynamics dynamics;
    dynamics.Adopt(std::move(captured), {1, 2, 3});
    for (const ObjectDynamics::Entry& e : dynamics.entries) {
        Matrix m;
        if (!dynamics.Placement(e.object, 0.5f, m)) std::abort();
    }
    CanonicalWriter writer;
    dynamics.WriteDeterministicState(writer);

    std::vector<std::uint8_t> first;
    dynamics.Capture(first);
    ObjectDynamics::Captured again;
    if (!ObjectDynamics::Decode(first, again, error)) std::abort();
    ObjectDynamics other;
    other.Adopt(std::move(again), {1, 2, 3});
    std::vector<std::uint8_t> second;
    other.Capture(second);
    if (second != first) std::abort();
    return 0;
}
