#pragma once
// The Direct3D 12 backend's query bookkeeping, apart from the Direct3D
// calls: query records by id, the heap slots of each kind (recycled last in
// first out), where each result lies in the read-back buffer and the tick to
// nanosecond conversion. Main thread only.

#include <cstdint>
#include <vector>

namespace quorin::core::rhi::d3d12 {

inline constexpr std::uint32_t kQuerySlots = 4096;           // per kind
inline constexpr std::uint64_t kQueryReadbackBytes = 65536;  // both kinds, 8 bytes each
inline constexpr std::uint64_t kQueryNeverPlaced = ~std::uint64_t{0};

enum class QueryKind : std::uint8_t { Timestamp = 0, Occlusion = 1 };

struct QueryRecord {
    bool live = false;
    QueryKind kind = QueryKind::Timestamp;
    std::uint32_t slot = 0;
    // Frame-fence value from which the result is there; kQueryNeverPlaced
    // before the first placing, 0 while placed but not recorded.
    std::uint64_t ready = kQueryNeverPlaced;
};

class QueryBook {
public:
    // Reuses the lowest free row from 1 or appends one.
    std::uint32_t Create();
    // A placed record gives its slot back; the row is cleared.
    void Destroy(std::uint32_t id);
    // The live record of the id, else null (0, past the end, destroyed).
    QueryRecord* At(std::uint32_t id);
    // Gives the record a slot of the kind (keeping it when the kind is the
    // same; the old kind's slot goes back otherwise) and sets ready to 0.
    // False, with the record unchanged, when all slots of the kind are taken.
    bool Place(std::uint32_t id, QueryKind kind);
    // Index of the record's result in the read-back buffer seen as u64s.
    static std::uint32_t ResultIndex(const QueryRecord& record) {
        return static_cast<std::uint32_t>(record.kind) * kQuerySlots + record.slot;
    }

private:
    struct Slots {
        std::vector<std::uint32_t> free;
        std::uint32_t next = 0;
    };
    Slots& SlotsOf(QueryKind kind) { return slots_[static_cast<int>(kind)]; }
    void GiveBack(const QueryRecord& record);

    std::vector<QueryRecord> records_ = std::vector<QueryRecord>(1);
    Slots slots_[2];
};

// ticks / frequency in nanoseconds, exact and without overflow for large
// tick counts; a frequency of 0 counts as 1.
std::uint64_t TicksToNanoseconds(std::uint64_t ticks, std::uint64_t frequency);

}  // namespace quorin::core::rhi::d3d12
