#include "core/rhi/d3d12/device_plan.h"

#include <charconv>
#include <cstring>

namespace quorin::core::rhi::d3d12 {

namespace {

// An empty value reads as no variable at all, as the system's own variable
// lookup reports it with length 0.
bool Set(const char* value) { return value != nullptr && value[0] != '\0'; }
bool Zero(const char* value) { return value != nullptr && value[0] == '0'; }

}  // namespace

std::int32_t BatchLimitFrom(const char* text) {
    if (text == nullptr) return kDefaultBatchLimit;
    // The device reads the variable into a 16-byte buffer: longer texts are cut.
    char buffer[16] = {};
    std::strncpy(buffer, text, sizeof buffer - 1);
    const char* begin = buffer;
    const char* end = buffer + std::strlen(buffer);
    while (begin < end && (*begin == ' ' || *begin == '\t')) ++begin;
    std::int64_t value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    (void)stop;
    if (error != std::errc() || value < 1) return kNoBatchLimit;
    return value > kNoBatchLimit ? kNoBatchLimit : static_cast<std::int32_t>(value);
}

DeviceSwitches ReadSwitches(SwitchLookup lookup) {
    DeviceSwitches s;
    if (lookup == nullptr) return s;
    const char* debug = lookup("QUORIN_D3D12_DEBUG");
    const char* dred = lookup("QUORIN_D3D12_DRED");
    const char* reversed = lookup("QUORIN_D3D12_REVERSO");
    const char* copy = lookup("QUORIN_D3D12_COPIA");
    const char* batch = lookup("QUORIN_D3D12_LOTE");
    s.debugLayer = Set(debug) && !Zero(debug);
    s.breadcrumbs = Set(dred) && !Zero(dred);
    s.reversedDepth = !Zero(reversed);
    s.copyQueue = !Zero(copy);
    if (Set(batch)) s.batchLimit = BatchLimitFrom(batch);
    return s;
}

std::vector<IndexedDraw> DrawsWithWork(const IndexedDraw* draws, int count) {
    std::vector<IndexedDraw> kept;
    if (draws == nullptr || count <= 0) return kept;
    kept.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        if (draws[i].indexCount > 0 && draws[i].instanceCount > 0) kept.push_back(draws[i]);
    }
    return kept;
}

}  // namespace quorin::core::rhi::d3d12
