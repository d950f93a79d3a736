#include "core/rhi/d3d12/query_book.h"

#include "core/platform/log.h"

namespace quorin::core::rhi::d3d12 {

std::uint32_t QueryBook::Create() {
    std::uint32_t id = 1;
    while (id < records_.size() && records_[id].live) ++id;
    if (id == records_.size()) records_.emplace_back();
    records_[id] = QueryRecord{};
    records_[id].live = true;
    return id;
}

QueryRecord* QueryBook::At(std::uint32_t id) {
    if (id == 0 || id >= records_.size() || !records_[id].live) return nullptr;
    return &records_[id];
}

void QueryBook::GiveBack(const QueryRecord& record) {
    if (record.ready == kQueryNeverPlaced) return;
    SlotsOf(record.kind).free.push_back(record.slot);
}

void QueryBook::Destroy(std::uint32_t id) {
    QueryRecord* record = At(id);
    if (record == nullptr) return;
    GiveBack(*record);
    *record = QueryRecord{};
}

bool QueryBook::Place(std::uint32_t id, QueryKind kind) {
    QueryRecord* record = At(id);
    if (record == nullptr) return false;
    if (record->ready != kQueryNeverPlaced && record->kind == kind) {
        record->ready = 0;
        return true;
    }
    Slots& slots = SlotsOf(kind);
    std::uint32_t slot = 0;
    if (!slots.free.empty()) {
        slot = slots.free.back();
        slots.free.pop_back();
    } else if (slots.next < kQuerySlots) {
        slot = slots.next++;
    } else {
        platform::LogMessage(platform::LogLevel::Warning, "DIRECTX 12: as consultas acabaram");
        return false;
    }
    GiveBack(*record);
    record->kind = kind;
    record->slot = slot;
    record->ready = 0;
    return true;
}

std::uint64_t TicksToNanoseconds(std::uint64_t ticks, std::uint64_t frequency) {
    if (frequency == 0) frequency = 1;
    constexpr std::uint64_t kBillion = 1000000000;
    const std::uint64_t whole = ticks / frequency;
    const std::uint64_t rest = ticks % frequency;
    // The remainder is scaled in 128 bits, so no frequency overflows it.
    const unsigned __int128 part = static_cast<unsigned __int128>(rest) * kBillion / frequency;
    return whole * kBillion + static_cast<std::uint64_t>(part);
}

}  // namespace quorin::core::rhi::d3d12
