#include "authoring/service/core/authoring_history.h"

#include <algorithm>
#include <set>
#include <utility>

namespace quorin::authoring {

using Author = core::HistoryMeta::Author;

bool IsAgent(const core::HistoryMeta& meta) { return meta.author == Author::Agent; }

bool SameAuthor(const core::HistoryMeta& a, const core::HistoryMeta& b) {
    if (IsAgent(a) != IsAgent(b)) return false;
    if (!IsAgent(a)) return true;
    return a.client == b.client;
}

void AuthoringHistory::Observe(const core::SceneDocument& document, SceneDelta* known) {
    if (document.resetGeneration != observed_generation) {
        Reset(document);
        return;
    }
    if (document.revision == observed_revision) return;
    const core::Scene* previous = document.PreviousScene();
    if (document.revision == observed_revision + 1 && previous != nullptr) {
        Transaction t;
        t.id = next_id++;
        t.revision_before = observed_revision;
        t.revision_after = document.revision;
        t.meta = document.meta;
        t.kind = static_cast<std::uint8_t>(document.lastChange);
        t.delta = known != nullptr ? std::move(*known) : Diff(*previous, document.scene);
        const std::string base = t.meta.label.empty() ? t.delta.Describe() : t.meta.label;
        if (t.kind == 2) {
            t.label = "Desfazer: " + base;
        } else if (t.kind == 3) {
            t.label = "Refazer: " + base;
        } else {
            t.label = base;
        }
        if (t.kind == 2 || t.kind == 3) {
            t.meta.author = Author::User;
            t.meta.client.clear();
            if (pending) {
                t.meta = *pending;
                t.meta.label = t.label;
            }
        }
        pending.reset();
        observed_revision = document.revision;
        Record(std::move(t));
        return;
    }
    floor_revision = document.revision;
    observed_revision = document.revision;
}

void AuthoringHistory::Reset(const core::SceneDocument& document) {
    transactions.clear();
    marks.clear();
    checkpoints.clear();
    history_bytes = 0;
    observed_generation = document.resetGeneration;
    observed_revision = document.revision;
    floor_revision = document.revision;
}

void AuthoringHistory::Record(Transaction transaction) {
    // One pass drops every older mark of an element the step touched; terrain
    // rectangles accumulate instead.
    const std::vector<ElementRef> touched = transaction.delta.Touched();
    std::set<std::pair<std::uint8_t, std::int32_t>> replaced;
    for (const ElementRef& ref : touched) {
        if (ref.kind != ElementKind::TerrainSamples) {
            replaced.insert({static_cast<std::uint8_t>(ref.kind), ref.id});
        }
    }
    if (!replaced.empty()) {
        std::erase_if(marks, [&](const Mark& m) {
            return m.ref.kind != ElementKind::TerrainSamples &&
                   replaced.count({static_cast<std::uint8_t>(m.ref.kind), m.ref.id}) != 0;
        });
    }
    for (const ElementRef& ref : touched) {
        marks.push_back(Mark{ref, transaction.id, transaction.revision_after, transaction.meta});
    }
    if (marks.size() > MaxMarks) {
        marks.erase(marks.begin(),
                    marks.begin() + static_cast<std::ptrdiff_t>(marks.size() - MaxMarks));
    }
    history_bytes += transaction.delta.Bytes();
    transactions.push_back(std::move(transaction));
    Trim();
}

void AuthoringHistory::Trim() {
    while (!transactions.empty() &&
           (transactions.size() > MaxTransactions || history_bytes > MaxBytes)) {
        const std::uint64_t bytes = transactions.front().delta.Bytes();
        history_bytes = bytes > history_bytes ? 0 : history_bytes - bytes;
        transactions.pop_front();
    }
}

std::vector<AuthoringHistory::Conflict> AuthoringHistory::ChangedSince(
    const std::vector<ElementRef>& elements, std::uint64_t base,
    const core::HistoryMeta& asking) const {
    std::vector<Conflict> conflicts;
    for (const ElementRef& element : elements) {
        for (const Mark& m : marks) {
            if (m.revision <= base || SameAuthor(m.meta, asking)) continue;
            if (m.ref.Overlaps(element)) {
                conflicts.push_back(Conflict{element, m.transaction, m.revision, m.meta});
                break;
            }
        }
    }
    return conflicts;
}

std::uint64_t AuthoringHistory::RevisionOf(const ElementRef& element) const {
    std::uint64_t revision = 0;
    for (const Mark& m : marks) {
        if (m.ref.Overlaps(element)) revision = std::max(revision, m.revision);
    }
    return revision;
}

std::uint64_t AuthoringHistory::OldestRevision() const {
    if (transactions.empty()) return floor_revision;
    return std::max(floor_revision, transactions.front().revision_before);
}

const Transaction* AuthoringHistory::Find(std::uint64_t id) const {
    for (const Transaction& t : transactions) {
        if (t.id == id) return &t;
    }
    return nullptr;
}

Transaction* AuthoringHistory::Find(std::uint64_t id) {
    for (Transaction& t : transactions) {
        if (t.id == id) return &t;
    }
    return nullptr;
}

void AuthoringHistory::AddCheckpoint(const std::string& name, std::uint64_t revision) {
    std::erase_if(checkpoints, [&](const Checkpoint& c) { return c.name == name; });
    checkpoints.push_back(Checkpoint{name, revision, next_id});
    if (checkpoints.size() > MaxCheckpoints) checkpoints.erase(checkpoints.begin());
}

}  // namespace quorin::authoring
