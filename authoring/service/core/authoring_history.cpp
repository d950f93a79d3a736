/*
 * Follows a scene document and records each revision it advances as a transaction, with its delta,
 * author and label. Observe is the entry: it starts over after a document reset, records a single
 * step through StepDelta and Record, or raises a floor when it can't tell what changed. Record
 * also leaves marks, which tell who last touched an element and at which revision; ChangedSince
 * and RevisionOf answer from them, while Trim bounds only the transactions. Observe has to run
 * after every document change, since two unseen revisions can't be split into steps.
 */
#include "authoring/service/core/authoring_history.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>

namespace quorin::authoring {

namespace {

// Compares bytes, not values: a NaN equals the same NaN, and 0.0 differs from -0.0. Empty
// containers skip memcmp, because their data pointer may be null.
template <class Values>
bool SameBits(const Values& a, const Values& b) {
    return a.size() == b.size() &&
           (a.empty() ||
            std::memcmp(a.data(), b.data(), a.size() * sizeof(typename Values::value_type)) == 0);
}

// Whether `found` is the window `step` recorded, its sides swapped for an undo.
bool SameWindow(const SampleWindow& found, const SampleWindow& step, bool swapped) {
    if (found.Empty() || step.Empty()) return found.Empty() && step.Empty();
    // The density counts are compared here because the loop at the end indexes both sides by the
    // step's count.
    if (found.x0 != step.x0 || found.z0 != step.z0 || found.x1 != step.x1 || found.z1 != step.z1 ||
        found.density_before.size() != step.density_before.size() ||
        found.density_after.size() != step.density_after.size()) {
        return false;
    }
    const SampleWindow& s = step;
    // An undo runs the step backwards. If the step raised a height from 2 to 5, the window found
    // on its undo has 5 before and 2 after, so it is matched against the step's after and before.
    const auto& hb = swapped ? s.heights_after : s.heights_before;
    const auto& ha = swapped ? s.heights_before : s.heights_after;
    const auto& wb = swapped ? s.weights_after : s.weights_before;
    const auto& wa = swapped ? s.weights_before : s.weights_after;
    const auto& db = swapped ? s.density_after : s.density_before;
    const auto& da = swapped ? s.density_before : s.density_after;
    if (!SameBits(found.heights_before, hb) || !SameBits(found.heights_after, ha) ||
        !SameBits(found.weights_before, wb) || !SameBits(found.weights_after, wa)) {
        return false;
    }
    for (std::size_t k = 0; k < db.size(); ++k) {
        if (!SameBits(found.density_before[k], db[k]) || !SameBits(found.density_after[k], da[k])) {
            return false;
        }
    }
    return true;
}

}  // namespace

// An undo or a redo moves the document between the two scenes of a step the
// history recorded (the document's step carries its transaction), whose
// samples differ only inside that step's window. Comparing the whole grids
// instead read tens of megabytes on the main thread for every undo of a
// large terrain edit; the window is read, and its answer is taken only when
// it is the step's own window with the sides as the move makes them, else
// the whole comparison runs.
SceneDelta AuthoringHistory::StepDelta(const core::SceneDocument& document,
                                       const core::Scene& previous) const {
    // lastChange and meta both describe the document's latest move, so this must run while that
    // move is the one being recorded.
    const bool undo = document.lastChange == core::DocumentChange::Undo;
    const bool redo = document.lastChange == core::DocumentChange::Redo;
    if ((undo || redo) && !document.hooks && document.meta.transaction != 0) {
        // Null once the step has been trimmed from the history; the full comparison below then
        // takes over.
        const Transaction* step = Find(document.meta.transaction);
        // Samples of one side all finite: the window then decides (no NaN
        // outside it counts as changed).
        if (step != nullptr && step->kind == 1 && !step->delta.terrain_replaced &&
            (core::SamplesPass(document.scene.terrain) || core::SamplesPass(previous.terrain))) {
            const SampleWindow& w = step->delta.samples;
            const core::SampleBox box{w.x0, w.z0, w.x1, w.z1};
            bool exact = false;
            SceneDelta delta = Diff(previous, document.scene, &box, exact);
            if (SameWindow(delta.samples, w, undo)) return delta;
        }
    }
    // The general answer, for ordinary edits and for any undo or redo whose window couldn't be
    // confirmed.
    return Diff(previous, document.scene);
}

using Author = core::HistoryMeta::Author;

bool IsAgent(const core::HistoryMeta& meta) { return meta.author == Author::Agent; }

// Everyone who isn't an agent counts as one author, whatever the client. Agents are told apart by
// client, so agents "a" and "b" can conflict with each other while two editor windows can't.
bool SameAuthor(const core::HistoryMeta& a, const core::HistoryMeta& b) {
    if (IsAgent(a) != IsAgent(b)) return false;
    if (!IsAgent(a)) return true;
    return a.client == b.client;
}

void AuthoringHistory::Observe(const core::SceneDocument& document, SceneDelta* known) {
    // Tested before the revision, since after a reset the revision number may happen to equal the
    // one last seen.
    if (document.resetGeneration != observed_generation) {
        Reset(document);
        return;
    }
    if (document.revision == observed_revision) return;
    const core::Scene* previous = document.PreviousScene();
    // Exactly one new revision with its previous scene at hand is the only case in which a delta
    // belongs to a single step.
    if (document.revision == observed_revision + 1 && previous != nullptr) {
        Transaction t;
        // Ids only grow, and Reset doesn't rewind them, so an old id never comes to mean another
        // step.
        t.id = next_id++;
        t.revision_before = observed_revision;
        t.revision_after = document.revision;
        t.meta = document.meta;
        t.kind = static_cast<std::uint8_t>(document.lastChange);
        // A delta supplied by the caller is moved from, which leaves the caller's object spent.
        t.delta = known != nullptr ? std::move(*known) : StepDelta(document, *previous);
        const std::string base = t.meta.label.empty() ? t.delta.Describe() : t.meta.label;
        if (t.kind == 2) {
            t.label = "Desfazer: " + base;
        } else if (t.kind == 3) {
            t.label = "Refazer: " + base;
        } else {
            t.label = base;
        }
        // After an undo or a redo the document's meta is that of the original step. Left alone, a
        // person undoing an agent's edit would be recorded as that agent, and ChangedSince would
        // hide the change from it. The person is assumed unless pending names who asked.
        if (t.kind == 2 || t.kind == 3) {
            t.meta.author = Author::User;
            t.meta.client.clear();
            if (pending) {
                t.meta = *pending;
                t.meta.label = t.label;
            }
        }
        // Holds for one step only, and is dropped after an ordinary edit as well, so it can't be
        // credited to a later undo.
        pending.reset();
        observed_revision = document.revision;
        Record(std::move(t));
        return;
    }
    // Several revisions went by, or the previous scene is gone. What changed is unknown, so the
    // floor moves up and OldestRevision turns away any older base.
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
        // Only the latest mark of an element is needed, so an object edited ten times holds one
        // mark. Terrain marks cover areas that may overlap only in part, so a newer one can't
        // stand in for an older.
        std::erase_if(marks, [&](const Mark& m) {
            return m.ref.kind != ElementKind::TerrainSamples &&
                   replaced.count({static_cast<std::uint8_t>(m.ref.kind), m.ref.id}) != 0;
        });
    }
    for (const ElementRef& ref : touched) {
        marks.push_back(Mark{ref, transaction.id, transaction.revision_after, transaction.meta});
    }
    if (marks.size() > MaxMarks) {
        // Marks are appended in order, so the front holds the oldest ones.
        marks.erase(marks.begin(),
                    marks.begin() + static_cast<std::ptrdiff_t>(marks.size() - MaxMarks));
    }
    // The size has to be added before the move on the next line empties the delta.
    history_bytes += transaction.delta.Bytes();
    transactions.push_back(std::move(transaction));
    Trim();
}

void AuthoringHistory::Trim() {
    // Either limit drops steps from the oldest end. A single delta larger than MaxBytes is dropped
    // too, even when it has just been recorded.
    while (!transactions.empty() &&
           (transactions.size() > MaxTransactions || history_bytes > MaxBytes)) {
        const std::uint64_t bytes = transactions.front().delta.Bytes();
        // Stops at zero, since an unsigned subtraction would otherwise wrap to a huge total and
        // empty the history.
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
            // With base 40, a mark of revision 40 is something the caller has already seen and 41
            // is not. Each requested element yields at most one conflict, from the first mark that
            // matches.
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
    // Stays 0 when no mark overlaps the element. Overlapping terrain marks can be several, hence
    // the maximum.
    std::uint64_t revision = 0;
    for (const Mark& m : marks) {
        if (m.ref.Overlaps(element)) revision = std::max(revision, m.revision);
    }
    return revision;
}

std::uint64_t AuthoringHistory::OldestRevision() const {
    if (transactions.empty()) return floor_revision;
    // With a floor of 10 and a first remaining step that began at revision 25, the answer is 25:
    // changes before it can no longer be checked step by step.
    return std::max(floor_revision, transactions.front().revision_before);
}

// Null for an id that was never recorded or has been trimmed. The pointer must not be held across
// a later Observe, which may drop the step.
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
    // Saving under a used name moves that checkpoint to the newest place, so it will be the last
    // to be dropped.
    std::erase_if(checkpoints, [&](const Checkpoint& c) { return c.name == name; });
    // next_id is the number the next step will get, so steps with that id or a higher one came
    // after the checkpoint.
    checkpoints.push_back(Checkpoint{name, revision, next_id});
    if (checkpoints.size() > MaxCheckpoints) checkpoints.erase(checkpoints.begin());
}

}  // namespace quorin::authoring
