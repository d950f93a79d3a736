#pragma once
// The in-memory record of the open document's steps and of who made them. It
// is never notified: Observe looks at the document's revision and reset
// generation and records a single step as a transaction with its delta,
// whoever made it. Marks of the last change per element answer which revision
// changed an element and whether another author changed it after a base
// revision. At most 256 transactions, 0x10000000 bytes of deltas, 8192 marks
// and 64 checkpoints; emptied when the document is reset. Main thread only.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "authoring/service/core/scene_delta.h"
#include "core/scene/scene_document.h"

namespace quorin::authoring {

struct Transaction {
    std::uint64_t id = 0;
    std::uint64_t revision_before = 0;
    std::uint64_t revision_after = 0;  // revision_before + 1
    core::HistoryMeta meta;
    std::uint8_t kind = 1;  // 1 change, 2 undo, 3 redo
    std::string label;
    SceneDelta delta;
    std::uint64_t reverts = 0;      // the transaction this one reverted
    std::uint64_t reverted_by = 0;  // the transaction that reverted this one
};

class AuthoringHistory {
public:
    static constexpr std::size_t MaxTransactions = 256;
    static constexpr std::uint64_t MaxBytes = 0x10000000;
    static constexpr std::size_t MaxMarks = 8192;
    static constexpr std::size_t MaxCheckpoints = 64;

    struct Mark {
        ElementRef ref;
        std::uint64_t transaction = 0;
        std::uint64_t revision = 0;
        core::HistoryMeta meta;
    };
    struct Conflict {
        ElementRef element;  // the caller's element
        std::uint64_t transaction = 0;
        std::uint64_t revision = 0;
        core::HistoryMeta by;
    };
    struct Checkpoint {
        std::string name;
        std::uint64_t revision = 0;
        std::uint64_t next_id = 0;  // transactions from this id on came after it
    };

    std::deque<Transaction> transactions;  // oldest first
    std::vector<Checkpoint> checkpoints;
    std::vector<Mark> marks;  // oldest first
    std::uint64_t next_id = 1;
    std::uint64_t observed_revision = 0;
    std::uint64_t observed_generation = ~std::uint64_t{0};
    std::uint64_t floor_revision = 0;
    std::uint64_t history_bytes = 0;
    // Whom the next observed undo or redo is attributed to.
    std::optional<core::HistoryMeta> pending;

    // Records a single document step since the last look; a jump or a replaced
    // scene only raises the floor; a reset empties the history.
    // `known`, when given, is the delta of the document's latest step as the
    // caller already computed it; it is taken instead of diffing again.
    void Observe(const core::SceneDocument& document, SceneDelta* known = nullptr);
    void Reset(const core::SceneDocument& document);
    // The delta of the document's latest step from `previous`, the scene it left.
    SceneDelta StepDelta(const core::SceneDocument& document, const core::Scene& previous) const;
    void Record(Transaction transaction);
    void Trim();
    // Changes by another author after `base` to the given elements, oldest each.
    std::vector<Conflict> ChangedSince(const std::vector<ElementRef>& elements, std::uint64_t base,
                                       const core::HistoryMeta& asking) const;
    // The newest revision that changed the element; 0 when no mark names it.
    std::uint64_t RevisionOf(const ElementRef& element) const;
    // The oldest base revision the history can vouch for.
    std::uint64_t OldestRevision() const;
    const Transaction* Find(std::uint64_t id) const;
    Transaction* Find(std::uint64_t id);
    void AddCheckpoint(const std::string& name, std::uint64_t revision);
};

// The person is one author; agents are told apart by their client text.
bool SameAuthor(const core::HistoryMeta& a, const core::HistoryMeta& b);
// Author kind 1; every other value is the person.
bool IsAgent(const core::HistoryMeta& meta);

}  // namespace quorin::authoring
