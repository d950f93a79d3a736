// The partitioned-world session: opening with the recovery of an earlier
// session's unsaved work, attaching to the document, dividing edits into
// cells, the window history, saving, recovery copies and the per-frame step.

#include "authoring/service/inspection/world_session.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "core/foundation/fnv.h"
#include "core/foundation/path_text.h"
#include "core/foundation/regular_file.h"
#include "core/partition/cell_window.h"
#include "core/partition/edge_patch.h"
#include "core/partition/shell_files.h"
#include "core/scene/scene_validation.h"

namespace quorin::authoring {

namespace {

namespace fs = std::filesystem;
using core::partition::CellData;
using core::partition::CellName;

// RestoreFeatures only looks at whether the two loose copies exist. The texts it restores come out
// of the stamp file.
constexpr const char* ShellCopy = "world.scene";
constexpr const char* FeaturesCopy = "world.features";
// Written after both copies, in one durable write: the manifest revision the
// pair was made from, the digest and length of each text and the two texts.
// A checkpoint cut off while it rewrites the loose copies keeps the previous
// pair here, and a pair that a later save superseded is told by its revision.
constexpr const char* FeaturesStamp = "world.base";

// An empty file counts as read and gives empty bytes, which ParseStamp then refuses for want of
// its lines.
bool ReadWhole(const fs::path& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// To be used only after ParseStamp returned true: a failed parse can leave some of the fields
// filled.
struct FeaturesStampData {
    std::uint64_t revision = 0;
    std::string shell;
    std::string features;
};

// The whole text must be one unsigned decimal number. "12" reads, while "", "+12", "12 " and a
// value beyond 64 bits all fail.
bool ReadNumber(std::string_view text, std::uint64_t& value) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return !text.empty() && ec == std::errc() && ptr == end;
}

// False unless every field reads and both digests match their texts.
bool ParseStamp(const std::string& text, FeaturesStampData& stamp) {
    // Four header lines come first (revision, two digests, two lengths), then both texts with
    // nothing between them. A last line of "120 45" asks for exactly 165 bytes after it.
    std::string_view rest = text;
    std::string_view lines[4];
    for (std::string_view& line : lines) {
        const std::size_t end = rest.find('\n');
        if (end == std::string_view::npos) return false;
        line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
    }
    const std::size_t blank = lines[3].find(' ');
    std::uint64_t shellBytes = 0, featuresBytes = 0;
    // The shell's length is checked against what is left before the subtraction, which would
    // otherwise wrap around. The sum must match exactly, so a cut or a lengthened file is refused
    // too.
    if (blank == std::string_view::npos || !ReadNumber(lines[0], stamp.revision) ||
        !ReadNumber(lines[3].substr(0, blank), shellBytes) ||
        !ReadNumber(lines[3].substr(blank + 1), featuresBytes) || shellBytes > rest.size() ||
        rest.size() - shellBytes != featuresBytes) {
        return false;
    }
    // The texts are told apart by length, since they may hold line breaks of their own.
    stamp.shell.assign(rest.substr(0, shellBytes));
    stamp.features.assign(rest.substr(shellBytes));
    return lines[1] == core::partition::Sha256Hex(stamp.shell) &&
           lines[2] == core::partition::Sha256Hex(stamp.features);
}

// Gives the low corner of a span from its centre: centre 64 and size 384 give -128. Rounding to
// the nearest whole number absorbs float noise that plain truncation would turn into an error of
// one.
std::int32_t RoundedCorner(float centre, float size) {
    return static_cast<std::int32_t>(std::lround(centre - 0.5f * size));
}

// The extent is ordered low x, low z, high x, high z, and both ends belong to the world.
bool InExtent(const core::partition::WorldManifest& m, core::partition::CellKey key) {
    return key.x >= m.extent[0] && key.x <= m.extent[2] && key.z >= m.extent[1] &&
           key.z <= m.extent[3];
}

// The samples an accepted division can have changed: the bounding box of its
// changed window cells' blocks, shared borders included. The split marks a
// cell whenever a height, a weight or a density of its block differs in its
// bits, so every sample outside that box holds the same bits in both scenes,
// and the history's difference needs to read only the box rather than every
// grid of the window twice (a stroke touches one cell of nine). That is what
// the difference's written box promises; two things would break it, and then
// there is no box: a NaN outside the box, which the difference counts as a
// change, and species sharing a name, which the split pairs by name and the
// difference by position, on either side of the change. `finite` tells that
// the edited scene's samples all pass, hence base's too outside the box.
std::optional<core::SampleBox> ChangedSamples(const WorldSession::Division& division,
                                              const core::partition::WindowSpec& window,
                                              const core::Terrain& base,
                                              const core::Terrain& edited, bool finite) {
    if (!finite || core::partition::FirstSharedName(base.species) ||
        core::partition::FirstSharedName(edited.species)) {
        return std::nullopt;
    }
    core::SampleBox box;  // empty: no cell changed, so no sample did
    // Lets the first cell set the box outright instead of growing it from the default values.
    bool any = false;
    for (const CellData& cell : division.cells) {
        // Sample indexes are counted from the window's corner and both ends are inclusive. The
        // cell next to the corner one covers CellSteps to 2 * CellSteps, and the sample at
        // CellSteps belongs to both.
        const std::int32_t x0 = (cell.key.x - window.x) * core::partition::CellSteps;
        const std::int32_t z0 = (cell.key.z - window.z) * core::partition::CellSteps;
        const std::int32_t x1 = x0 + core::partition::CellSteps;
        const std::int32_t z1 = z0 + core::partition::CellSteps;
        box.x0 = any ? std::min(box.x0, x0) : x0;
        box.z0 = any ? std::min(box.z0, z0) : z0;
        box.x1 = any ? std::max(box.x1, x1) : x1;
        box.z1 = any ? std::max(box.z1, z1) : z1;
        any = true;
    }
    return box;
}

// Carries a cell write's error into the result type that Checkpoint returns.
core::WriteResult AsWrite(const core::Error& e) {
    core::WriteResult w;
    w.code = e.code;
    w.path = e.subject;
    w.message = e.message;
    return w;
}

}  // namespace

// The terrain's origin is its centre, while sample indexes count from its low corner. History
// entries keep this corner so that their samples can be moved into a later window.
std::int32_t WindowOriginX(const core::Scene& scene) {
    return RoundedCorner(scene.terrain.originX, scene.terrain.width);
}

std::int32_t WindowOriginZ(const core::Scene& scene) {
    return RoundedCorner(scene.terrain.originZ, scene.terrain.depth);
}

// Through this callback the streamer gets the session's edited version of a cell, or null when the
// cell has no edit. An edit puts a new object into `edited` rather than changing the old one, so a
// pointer handed out earlier keeps its content.
WorldSession::WorldSession(core::jobs::Scheduler& scheduler) : streamer(scheduler) {
    streamer.provider = [this](CellKey key) -> CellPtr {
        const auto found = edited.find(key);
        return found == edited.end() ? nullptr : found->second;
    };
}

// Detaching comes first, because the document's hooks hold a pointer to this session.
WorldSession::~WorldSession() {
    if (document != nullptr) Detach(*document);
    streamer.Close();
    // The streamer outlives nothing it calls back into: its provider reads
    // `edited`, which goes before it.
    streamer.provider = nullptr;
}

// ---------------------------------------------------------------------------
// Opening and attaching

core::Error WorldSession::Open(const fs::path& folder, std::string& notes) {
    // The state of the earlier world is dropped before the new one is opened, and it stays dropped
    // if opening fails. Edits worth keeping must have been saved or checkpointed by then.
    if (document != nullptr) Detach(*document);
    attached = false;
    edited.clear();
    in_recovery.clear();
    features_dirty = false;
    undo.clear();
    redo.clear();
    history_bytes = 0;
    pending_step = 0;
    message.clear();

    core::partition::RecoveryReport report;
    core::Error e = streamer.Open(folder, report);
    if (!e.Ok()) return e;

    notes.clear();
    for (const std::string& note : report.notices) notes += note + "\n";
    const core::FileRead manifest =
        core::ReadRegularFile(streamer.Store().paths.Manifest(), core::partition::MaxWorldFile);
    // Until the manifest's bytes are remembered, no comparison with the disk reports a change.
    manifest_known_ = false;
    if (manifest.Ok()) RememberManifest(manifest.bytes);
    ScanRecovery();
    if (!in_recovery.empty()) {
        notes += std::to_string(in_recovery.size()) +
                 " celulas nao salvas de uma sessao anterior (recovery/) continuam sujas ate "
                 "salvar.\n";
    }
    RestoreFeatures(notes);
    return {};
}

// Lists the cells whose unsaved copy lies in the recovery folder. A copy that
// a later save superseded (its stamp is older than the saved cell, left
// behind by a stop between a save's commit and the removal of its copies) is
// no unsaved work: it goes with its stamp, as do stamps without a copy.
void WorldSession::ScanRecovery() {
    const core::partition::WorldStore& store = streamer.Store();
    const fs::path dir = store.paths.RecoveryDir();
    std::error_code ec;
    // The names are gathered before anything is removed, since whether a running directory
    // iteration notices removals is unspecified.
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        entries.push_back(it->path());
    }
    for (const fs::path& path : entries) {
        const std::string stem = core::Utf8Of(path.stem());
        const std::string extension = core::Utf8Of(path.extension());
        CellKey key;
        if (!core::partition::ParseCellName(stem, key)) continue;
        std::error_code gone;
        // A stamp goes only when its copy is known to be missing; an error while asking leaves it
        // in place.
        if (extension == ".base") {
            fs::path copy = path;
            copy.replace_extension(".scene");
            if (!fs::exists(copy, gone) && !gone) fs::remove(path, gone);
            continue;
        }
        // Copies of cells outside the world's extent are left on disk and not listed.
        if (extension != ".scene" || !InExtent(store.manifest, key)) continue;
        CellData cell;
        // LoadCell does the judging. A clean load that did not come from the recovery copy means
        // the saved cell won. Any other result keeps the key listed, even a failed read, so that
        // Save can name the cell instead of losing it silently.
        const core::partition::CellLoad load = core::partition::LoadCell(store, key, cell);
        if (load.status == core::partition::CellRead::Loaded && !load.fromRecovery &&
            load.message.empty()) {
            fs::path stamp = path;
            stamp.replace_extension(".base");
            fs::remove(path, gone);
            fs::remove(stamp, gone);
            continue;
        }
        // Only the key is kept; Save reads the content again.
        in_recovery.insert(key);
    }
}

// Everything is read into locals and checked first. On each path that gives up, the features
// opened with the world stay in force.
void WorldSession::RestoreFeatures(std::string& notes) {
    core::partition::WorldStore& store = streamer.MutableStore();
    const fs::path dir = store.paths.RecoveryDir();
    std::string stampText;
    FeaturesStampData stamp;
    // The notice is given only when both loose copies lie there without a usable stamp, the trace
    // of an interrupted checkpoint. With no copies there is nothing to report.
    if (!ReadWhole(dir / FeaturesStamp, stampText) || !ParseStamp(stampText, stamp)) {
        std::error_code ec;
        if (fs::exists(dir / ShellCopy, ec) && fs::exists(dir / FeaturesCopy, ec)) {
            notes +=
                "As features de recovery/ ficaram incompletas (a copia foi interrompida); valem "
                "as gravadas.\n";
        }
        return;
    }
    // A pair stamped at revision 7 is dropped once the manifest stands at 8, and restored while it
    // still stands at 7.
    if (stamp.revision < store.manifest.revision) {
        notes +=
            "As features de recovery/ sao de antes da ultima gravacao do mundo e foram "
            "descartadas; valem as gravadas.\n";
        RemoveFeatureCopies();
        return;
    }
    core::partition::WorldFeatures features;
    std::string reason;
    bool ok = core::partition::ReadShell(stamp.shell, features.shell, reason) &&
              core::partition::ReadFeaturesText(stamp.features, features, reason);
    if (ok) {
        // Texts that read well can still disagree with this world's manifest, so they are checked
        // against it before they replace anything.
        reason = core::partition::FeaturesProblem(features, store.manifest);
        ok = reason.empty();
    }
    if (!ok) {
        notes +=
            "As features de recovery/ nao puderam ser lidas (" + reason + "); valem as gravadas.\n";
        return;
    }
    store.features = std::move(features);
    // Restored features count as unsaved, so the next save writes them.
    features_dirty = true;
    notes += "As features do mundo nao salvas de uma sessao anterior voltaram (recovery/).\n";
}

// Writes the layout that ParseStamp reads; the two must change together. The lengths are in bytes,
// and the revision is the one that RestoreFeatures compares with the manifest.
std::string FeaturesStampText(std::uint64_t revision, const std::string& shell,
                              const std::string& features) {
    return std::to_string(revision) + "\n" + core::partition::Sha256Hex(shell) + "\n" +
           core::partition::Sha256Hex(features) + "\n" + std::to_string(shell.size()) + " " +
           std::to_string(features.size()) + "\n" + shell + features;
}

// Removal is best effort: errors are dropped, and a file that is not there is not an error.
void WorldSession::RemoveFeatureCopies() const {
    const fs::path dir = streamer.Store().paths.RecoveryDir();
    std::error_code ec;
    // The stamp goes first: copies without it are never restored.
    fs::remove(dir / FeaturesStamp, ec);
    fs::remove(dir / ShellCopy, ec);
    fs::remove(dir / FeaturesCopy, ec);
}

// The store built here is thrown away and the world is read back through Open, so a new world
// starts in the same state as an existing one. The notes of that opening are dropped.
core::Error WorldSession::Create(const fs::path& folder, const core::partition::NewWorld& spec) {
    core::partition::WorldStore made;
    core::Error e = core::partition::CreateWorld(folder, spec, made);
    if (!e.Ok()) return e;
    std::string notes;
    return Open(folder, notes);
}

// As in Create, the session's state comes from opening the result, not from `made`. The source map
// is only read.
core::Error WorldSession::Convert(const core::Scene& map, const fs::path& folder,
                                  const std::string& name, core::partition::ConvertReport& report) {
    core::partition::WorldStore made;
    core::Error e = core::partition::ConvertLegacy(map, folder, name, made, report);
    if (!e.Ok()) return e;
    std::string notes;
    return Open(folder, notes);
}

// Composes the window around x, z on the spot and makes it the document. Both failures return
// before the document is touched. On success the session takes over undo and the unsaved state
// through hooks, until Detach.
bool WorldSession::Attach(core::SceneDocument& doc, float x, float z, std::string& error) {
    if (!streamer.IsOpen()) {
        error = "nenhum mundo aberto";
        return false;
    }
    streamer.Focus(x, z);
    core::WorldStreamer::Published composed;
    if (!streamer.ComposeNow(composed)) {
        error = "a janela nao pode ser composta";
        return false;
    }
    if (prepare_window) prepare_window(composed.scene);
    // Undo is served from this session's own entries, so the document need not keep a deep
    // history. Detach sets the limit to 64.
    doc.historyLimit = 1;
    Publish(doc, std::move(composed), true);
    core::SceneDocument* target = &doc;
    core::DocumentHooks hooks;
    // The hooks hold raw pointers to the session and the document. Detach must run before either
    // goes away.
    hooks.undoRedo = [this, target](bool isUndo) { return Step(*target, isUndo); };
    hooks.stepMeta = [this](bool isUndo) { return StepMeta(isUndo); };
    hooks.unsaved = [this] { return Unsaved(); };
    doc.hooks = std::move(hooks);
    attached = true;
    document = &doc;
    return true;
}

// Hands undo back to the document. Edited cells and the window history stay in the session, so
// unsaved work is still there to be saved.
void WorldSession::Detach(core::SceneDocument& doc) {
    doc.hooks.reset();
    doc.historyLimit = 64;
    attached = false;
    if (document == &doc) document = nullptr;
}

// Makes a composed window the document's scene. A reset starts the document afresh, while a
// replacement serves a window that moved under the same attachment.
void WorldSession::Publish(core::SceneDocument& doc, core::WorldStreamer::Published published,
                           bool reset) {
    if (reset) {
        doc.Reset(std::move(published.scene));
    } else {
        doc.Replace(std::move(published.scene));
    }
    window = published.window;
    // `base` is the scene that the next edit is compared with. Setting it together with the
    // revision keeps Observe from taking the new window for an edit by the user.
    base = doc.scene;
    observed_revision = doc.revision;
    reset_generation = doc.resetGeneration;
    streamer.SetShownWindow(window);
    border_mismatches = published.report.mismatches;
    // A window without mismatches leaves an earlier message standing.
    if (border_mismatches != 0) {
        message = published.report.notes.empty() ? std::string() : published.report.notes.front();
    }
}

// ---------------------------------------------------------------------------
// Edits and the window history

bool WorldSession::Unsaved() const {
    if (!edited.empty() || !in_recovery.empty() || features_dirty) return true;
    // An edit that Observe has not yet divided into cells counts as well.
    return document != nullptr && document->revision != observed_revision;
}

// Turns what changed in the document since the last call into edited cells, features and one
// history entry. The result is empty unless the world refused the change; then the document is
// back at `base` and the text says why.
std::string WorldSession::Observe(core::SceneDocument& doc) {
    // A document that was reset elsewhere no longer shows this window, so its content must not be
    // divided into the world's cells.
    if (!attached || doc.resetGeneration != reset_generation || doc.revision == observed_revision) {
        return {};
    }
    // A replaced scene is taken as the new starting point: no cell becomes dirty and nothing
    // enters the history.
    if (doc.lastChange == core::DocumentChange::Replace) {
        base = doc.scene;
        observed_revision = doc.revision;
        return {};
    }
    // Asked before dividing: the new cells' own checks push the document's
    // grids out of what this thread remembers having checked.
    const bool finite = core::SamplesPass(doc.scene.terrain);
    Division division = Divide(doc.scene);
    if (!division.error.empty()) {
        message = "A mudanca foi desfeita: " + division.error + ".";
        pending_step = 0;
        core::HistoryMeta refusal;
        refusal.label = "Recusado pelo mundo: " + division.error;
        // The rollback is itself an applied change and can raise the revision. Recording that
        // revision below keeps the next call from dividing it.
        doc.Apply(base, refusal);
        observed_revision = doc.revision;
        base = doc.scene;
        return message;
    }
    // Worked out here because the loop below moves the cells away, and the end of the method
    // overwrites `base`.
    const std::optional<core::SampleBox> changed =
        ChangedSamples(division, window, base.terrain, doc.scene.terrain, finite);
    for (CellData& cell : division.cells) {
        // Copied first, since the cell is moved from on the next line.
        const CellKey key = cell.key;
        edited[key] = std::make_shared<const CellData>(std::move(cell));
        // A key sits in `edited` or in `in_recovery`, not in both; the newer edit replaces the
        // copy on disk.
        in_recovery.erase(key);
    }
    for (auto& [key, cell] : division.neighbours) {
        edited[key] = std::make_shared<const CellData>(std::move(cell));
        in_recovery.erase(key);
    }
    core::partition::WorldStore& store = streamer.MutableStore();
    if (division.features_changed) {
        store.features = std::move(division.features);
        features_dirty = true;
    }
    // Only ever raised, so that an id already given out is not given again.
    store.manifest.nextId = std::max(store.manifest.nextId, division.next_id);
    if (!division.cells.empty() || !division.transfers.empty() || !division.edges.empty() ||
        division.features_changed) {
        // Windows composed before this edit lack it. With the streamer at tick 41 this becomes 42,
        // and Frame then drops a window of tick 41 and takes one of 42.
        stale_before = streamer.Tick() + 1;
    }
    Entry entry;
    bool exact = true;
    entry.delta = Diff(base, doc.scene, changed ? &*changed : nullptr, exact);
    ToSampleWindow(entry.delta);
    // The delta's sample indexes count from the window of this moment. Step needs this corner to
    // find them again once the window has moved.
    entry.origin_x = WindowOriginX(base);
    entry.origin_z = WindowOriginZ(base);
    entry.meta = doc.meta;
    // The change came from Step: 1 is an undo, 2 a redo. The existing entry changes sides and the
    // new delta is dropped, otherwise an undo would be recorded as a fresh edit and clear the redo
    // list.
    if (pending_step == 1 && !undo.empty()) {
        redo.push_back(std::move(undo.back()));
        undo.pop_back();
    } else if (pending_step == 2 && !redo.empty()) {
        undo.push_back(std::move(redo.back()));
        // A change that leaves no difference makes no undo step.
        redo.pop_back();
    } else if (!entry.delta.Empty()) {
        Record(std::move(entry));
    }
    pending_step = 0;
    base = doc.scene;
    observed_revision = doc.revision;
    return {};
}

// Reads the current content of a cell outside the window: the session's own
// edited copy, else the streamer's copy or file, else a new flat cell.
bool WorldSession::FindCell(CellKey key, CellData& cell, std::int32_t next_id,
                            const std::string& prefix, const std::string& suffix,
                            std::string& error) {
    // The session's own copy is newer than anything the streamer could load.
    if (const auto found = edited.find(key); found != edited.end()) {
        cell = *found->second;
        return true;
    }
    std::string failure;
    if (CellPtr loaded = streamer.LoadNow(key, &failure)) {
        cell = *loaded;
        return true;
    }
    // No cell and no failure text means that the cell does not exist yet, and a flat one may stand
    // in. With a failure text the edit is refused, since a flat cell would replace content that is
    // there but could not be read.
    if (!failure.empty()) {
        error = prefix + CellName(key) + suffix + " nao pode ser lida (" + failure + ")";
        return false;
    }
    const core::partition::WorldStore& store = streamer.Store();
    cell = core::partition::FlatCell(key, store.features.shell, store.manifest.baseHeight,
                                     store.manifest.minHeight, store.manifest.maxHeight, next_id);
    return true;
}

// Splits the candidate against `base` and completes the cells outside the window that the change
// reaches. Nothing of the session's edits is altered, so Check can use it as a trial and Observe
// can commit the same result. Once `error` is set the rest is incomplete and must not be used.
WorldSession::Division WorldSession::Divide(const core::Scene& candidate) {
    const core::partition::WorldStore& store = streamer.Store();
    core::partition::SplitResult split =
        core::partition::SplitWindow(base, candidate, window, store.manifest, store.features);
    Division d;
    d.error = std::move(split.error);
    d.cells = std::move(split.newCells);
    d.transfers = std::move(split.transfers);
    d.edges = std::move(split.edges);
    d.features_changed = split.featuresChanged;
    d.features = std::move(split.features);
    d.next_id = split.nextId;
    if (!d.error.empty()) return d;

    for (const core::partition::CellTransfer& transfer : d.transfers) {
        CellData cell;
        if (!FindCell(transfer.key, cell, d.next_id, "a celula ", " de destino", d.error)) {
            return d;
        }
        cell.key = transfer.key;
        // Root objects go from world to cell coordinates: for a cell with x 2, two cell widths
        // come off. Children keep their values, as only objects without a parent are shifted.
        for (core::SceneObject object : transfer.objects) {
            if (object.parent == 0) {
                object.x -= static_cast<float>(core::partition::CellMetres * transfer.key.x);
                object.z -= static_cast<float>(core::partition::CellMetres * transfer.key.z);
            }
            cell.scene.objects.push_back(std::move(object));
        }
        cell.scene.buildings.insert(cell.scene.buildings.end(), transfer.buildings.begin(),
                                    transfer.buildings.end());
        cell.scene.joints.insert(cell.scene.joints.end(), transfer.joints.begin(),
                                 transfer.joints.end());
        // Keeps the cell's next id from falling behind the ids just moved into it.
        cell.scene.nextId = std::max(cell.scene.nextId, d.next_id);
        // Exactly CellObjectLimit objects still pass.
        if (cell.scene.objects.size() > static_cast<std::size_t>(CellObjectLimit)) {
            d.error = "a celula " + CellName(transfer.key) + " passaria de " +
                      std::to_string(CellObjectLimit) + " objetos";
            return d;
        }
        d.neighbours[transfer.key] = std::move(cell);
    }
    for (const core::partition::EdgePatch& patch : d.edges) {
        auto found = d.neighbours.find(patch.key);
        // The transfers ran first, so a neighbour that also received objects is patched on that
        // copy. Reading it again here would give a version without them.
        if (found == d.neighbours.end()) {
            CellData cell;
            if (!FindCell(patch.key, cell, d.next_id, "a celula vizinha ", "", d.error)) {
                return d;
            }
            cell.key = patch.key;
            found = d.neighbours.emplace(patch.key, std::move(cell)).first;
        }
        std::string failure;
        if (!core::partition::ApplyEdge(found->second, patch, candidate.terrain, failure)) {
            d.error = failure;
            return d;
        }
    }
    return d;
}

// Tells whether the world would accept a scene, without changing the document to it. An empty text
// means yes, or that this session is not in charge of the document.
std::string WorldSession::Check(core::SceneDocument& doc, const core::Scene& candidate) {
    if (!attached || doc.resetGeneration != reset_generation) return {};
    // Changes still waiting in the document are divided first, so that the candidate is compared
    // with an up to date `base`. If they are refused the document is rolled back, and the
    // candidate was built on a scene that is gone.
    if (doc.revision != observed_revision) {
        const std::string refused = Observe(doc);
        if (!refused.empty()) return "o documento mudou antes desta alteracao (" + refused + ")";
    }
    return Divide(candidate).error;
}

void WorldSession::Forget(std::uint64_t bytes) {
    // Stops at zero, since the unsigned count would wrap around.
    history_bytes = history_bytes > bytes ? history_bytes - bytes : 0;
}

// Adds a new edit. The redo entries led on from the state before it, so they go, and their bytes
// leave the count first.
void WorldSession::Record(Entry entry) {
    entry.bytes = entry.delta.Bytes();
    history_bytes += entry.bytes;
    undo.push_back(std::move(entry));
    for (const Entry& e : redo) Forget(e.bytes);
    redo.clear();
    // The oldest entries go first. A single entry larger than MaxHistoryBytes removes itself as
    // well, leaving nothing to undo.
    while (!undo.empty() && (undo.size() > MaxEntries || history_bytes > MaxHistoryBytes)) {
        Forget(undo.front().bytes);
        undo.pop_front();
    }
}

// Undoes or redoes one entry, even if the window has moved since it was made. Each refusal returns
// false with the entry still in its queue, so it can be tried again from another place.
bool WorldSession::Step(core::SceneDocument& doc, bool isUndo) {
    if (!attached) return false;
    // Takes in edits not yet observed, so that an undo starts from the latest one. A new edit also
    // empties the redo list at this point.
    Observe(doc);
    std::deque<Entry>& from = isUndo ? undo : redo;
    std::deque<Entry>& to = isUndo ? redo : undo;
    if (from.empty()) return false;
    // A reference into the queue: the Observe after Apply moves this entry away, so label and meta
    // are copied out before that.
    const Entry& entry = from.back();

    const std::int32_t ox = WindowOriginX(doc.scene);
    const std::int32_t oz = WindowOriginZ(doc.scene);
    // With the entry's corner at 0 and the window now at 128, the shift is -128 and sample 200
    // becomes 72.
    const SceneDelta moved =
        TranslatedDelta(entry.delta, entry.origin_x - ox, entry.origin_z - oz, doc.scene.terrain);
    const std::string label = entry.meta.label.empty() ? entry.delta.Describe() : entry.meta.label;
    const std::string participle = isUndo ? "desfeito" : "refeito";
    const std::string infinitive = isUndo ? "desfazer" : "refazer";
    const std::string quoted = "\"" + label + "\"";

    if (moved.terrain_replaced) {
        message = quoted + " trocou o relevo inteiro de outra janela e nao pode ser " + participle +
                  " daqui.";
        return false;
    }
    const SampleWindow& s = moved.samples;
    // The box's ends are inclusive and the grid is square: with 385 samples the last valid index
    // is 384 on either axis.
    if (!s.Empty() && (s.x0 < 0 || s.z0 < 0 || std::max(s.x1, s.z1) >= doc.scene.terrain.samples)) {
        const SampleWindow& own = entry.delta.samples;
        // The middle of the edit in world coordinates, for the message: samples 100 to 140 with
        // the corner at 256 give 376.
        const std::int32_t cx = (own.x0 + own.x1) / 2 + entry.origin_x;
        const std::int32_t cz = (own.z0 + own.z1) / 2 + entry.origin_z;
        message = quoted + " mexeu no relevo em outra parte do mundo (perto de x " +
                  std::to_string(cx) + ", z " + std::to_string(cz) +
                  "): leve a camera ate la para " + infinitive + ".";
        return false;
    }
    // Works on a copy, so that a refusal below leaves the document as it was.
    core::Scene copy = doc.scene;
    PrepareForDelta(copy.terrain, moved);
    // What the entry touched must still be in the state it expects. Otherwise the step would
    // overwrite later work or miss elements that are not in this window.
    const std::vector<ElementRef> mismatches = Mismatches(copy, moved, isUndo);
    if (!mismatches.empty()) {
        message = quoted + " nao pode ser " + participle + ": " + mismatches.front().Text() +
                  " mudou depois ou esta fora da janela.";
        return false;
    }
    ApplyDelta(copy, moved, !isUndo);
    core::HistoryMeta meta = entry.meta;
    meta.label = (isUndo ? "Desfazer: " : "Refazer: ") + label;
    // Must be set before Apply, because the Observe that follows reads it to move the entry to the
    // other queue.
    pending_step = isUndo ? 1 : 2;
    if (doc.Apply(std::move(copy), std::move(meta))) {
        Observe(doc);
        message.clear();
    } else {
        // Apply reported no change, so there is nothing for Observe to act on and the entry
        // changes sides here.
        to.push_back(std::move(from.back()));
        from.pop_back();
        pending_step = 0;
    }
    return true;
}

// The pointer leads into the queue and holds only until the history changes.
const core::HistoryMeta* WorldSession::StepMeta(bool isUndo) const {
    const std::deque<Entry>& queue = isUndo ? undo : redo;
    return queue.empty() ? nullptr : &queue.back().meta;
}

// The cells that still wait for a save, whether held in memory or in the recovery folder.
std::vector<WorldSession::CellKey> WorldSession::DirtyCells() const {
    std::set<CellKey, KeyOrder> all(in_recovery.begin(), in_recovery.end());
    for (const auto& [key, cell] : edited) all.insert(key);
    return {all.begin(), all.end()};
}

// ---------------------------------------------------------------------------
// Saving, recovery copies and per-frame work

void WorldSession::RememberManifest(const std::string& text) {
    manifest_known_ = true;
    manifest_size_ = text.size();
    manifest_hash_ = core::Fnv1a64(text, core::FnvSeed);
}

bool WorldSession::DiffersFromRemembered(const core::FileRead& read) const {
    // A manifest that is gone or cannot be read is the commit's own error to give.
    if (!manifest_known_ || !read.Ok()) return false;
    // The cheap size test comes first; the hash is worked out only when the sizes agree.
    return read.bytes.size() != manifest_size_ ||
           core::Fnv1a64(read.bytes, core::FnvSeed) != manifest_hash_;
}

bool WorldSession::ManifestChangedOnDisk() const {
    if (!streamer.IsOpen()) return false;
    return DiffersFromRemembered(
        core::ReadRegularFile(streamer.Store().paths.Manifest(), core::partition::MaxWorldFile));
}

// Commits edited cells, recovery copies and changed features as one new revision. On an error
// return the sets of unsaved work are not cleared, so the save can be tried again.
core::Error WorldSession::Save(core::SceneDocument& doc, bool replace_changed) {
    // Raised again only for the refusal that `replace_changed` can override, which lets the caller
    // tell it from other errors.
    changed_on_disk = false;
    if (!streamer.IsOpen()) return core::Error{8, "mundo", "nenhum mundo aberto"};
    // Brings the document's latest edits into `edited` before the cells are gathered.
    Observe(doc);
    core::partition::WorldStore& store = streamer.MutableStore();
    const core::FileRead onDisk =
        core::ReadRegularFile(store.paths.Manifest(), core::partition::MaxWorldFile);
    if (DiffersFromRemembered(onDisk)) {
        const std::string subject = core::Utf8Of(store.paths.Manifest());
        if (!replace_changed) {
            changed_on_disk = true;
            return core::Error{8, subject,
                               "o mundo mudou no disco depois que este editor o abriu ou salvou "
                               "(outro editor ou programa o salvou); nada foi gravado"};
        }
        // The other editor's cells stay as it saved them: the commit starts from its
        // manifest, and only the cells changed here are written over theirs.
        core::partition::WorldManifest disk;
        std::string problem;
        if (!core::partition::ReadManifestText(onDisk.bytes, disk, problem)) {
            return core::Error{5, subject,
                               "o manifesto que o outro editor ou programa gravou nao pode ser "
                               "lido" +
                                   (problem.empty() ? std::string() : ": " + problem) +
                                   "; nada foi gravado"};
        }
        // Both sides may have handed out ids and revisions, so the higher of each is kept. With 12
        // on disk and 10 here, this save writes revision 13.
        disk.nextId = std::max(disk.nextId, store.manifest.nextId);
        disk.revision = std::max(disk.revision, store.manifest.revision);
        store.manifest = std::move(disk);
    }
    // Filled completely before pointers to its elements are taken below, as growing the vector
    // would move them.
    std::vector<CellData> fromRecovery;
    std::vector<CellKey> unreadable;
    for (const CellKey key : in_recovery) {
        if (edited.count(key) != 0) continue;
        CellData cell;
        const core::partition::CellLoad load = core::partition::LoadCell(store, key, cell);
        if (load.status == core::partition::CellRead::Loaded && load.fromRecovery) {
            fromRecovery.push_back(std::move(cell));
        } else {
            // The copy is gone or no longer the one that loads. The save goes on without the cell
            // and names it at the end.
            unreadable.push_back(key);
        }
    }
    std::vector<const CellData*> cells;
    cells.reserve(edited.size() + fromRecovery.size());
    for (const auto& [key, cell] : edited) cells.push_back(cell.get());
    for (const CellData& cell : fromRecovery) cells.push_back(&cell);

    core::Error e = core::partition::SaveWorld(store, cells, features_dirty, store.manifest.nextId,
                                               store.manifest.revision + 1);
    if (!e.Ok()) return e;
    // Its own commit is what the next save compares with.
    RememberManifest(core::partition::ManifestText(store.manifest));
    // The streamer gets the saved cells before `edited` is emptied, as from then on the provider
    // has nothing to offer for them.
    for (const auto& [key, cell] : edited) streamer.Replace(cell);
    // These cells were not held in memory, so the streamer drops what it has instead of being
    // given a new version.
    for (const CellKey key : in_recovery) streamer.Forget(key);
    edited.clear();
    in_recovery.clear();
    features_dirty = false;
    RemoveFeatureCopies();
    doc.MarkSaved();
    if (!unreadable.empty()) {
        std::string names;
        for (const CellKey key : unreadable) {
            names += (names.empty() ? "" : ", ") + CellName(key);
        }
        message = "O mundo foi salvo sem as celulas " + names +
                  ": as copias delas em recovery/ sumiram ou nao puderam ser lidas.";
    }
    return {};
}

// Copies unsaved work to the recovery folder and leaves the saved world alone. Nothing is marked
// as saved: the edited cells stay in memory and each call writes them all again. The first error
// ends it, and the copies written before that stay.
core::WriteResult WorldSession::Checkpoint(core::SceneDocument& doc) {
    if (!streamer.IsOpen()) return {};
    Observe(doc);
    const core::partition::WorldStore& store = streamer.Store();
    for (const auto& [key, cell] : edited) {
        const core::Error e = core::partition::EvictToRecovery(store, *cell);
        if (!e.Ok()) return AsWrite(e);
    }
    if (features_dirty) {
        const fs::path dir = store.paths.RecoveryDir();
        const std::string shell = core::partition::ShellText(store.features.shell);
        const std::string features = core::partition::FeaturesText(store.features);
        core::WriteResult w =
            core::WriteFileDurably(dir / ShellCopy, shell, core::FileEncoding::Binary);
        if (w.code == 0) {
            w = core::WriteFileDurably(dir / FeaturesCopy, features, core::FileEncoding::Binary);
        }
        if (w.code == 0) {
            // Reached only after both loose copies were written.
            w = core::WriteFileDurably(dir / FeaturesStamp,
                                       FeaturesStampText(store.manifest.revision, shell, features),
                                       core::FileEncoding::Binary);
        }
        if (w.code != 0) return w;
    }
    return {};
}

// Drops the unsaved cells, their recovery copies and the mark on the features. The document, the
// undo history and the features held in memory are left as they are.
void WorldSession::DiscardUnsaved() {
    if (streamer.IsOpen()) core::partition::DiscardRecovery(streamer.Store());
    for (const auto& [key, cell] : edited) streamer.Forget(key);
    edited.clear();
    in_recovery.clear();
    features_dirty = false;
}

// Moves edited cells from memory to the recovery folder until their number fits `dirty_budget`; a
// negative budget counts as zero.
void WorldSession::RelieveMemory() {
    if (edited.size() <= static_cast<std::size_t>(std::max(dirty_budget, 0))) return;
    // Held in 64 bits so that the squared distances below have room. A window of 3 cells starting
    // at x 10 has its centre cell at 11.
    const std::int64_t x0 = window.x, z0 = window.z, n = window.size;
    const std::int64_t cx = x0 + n / 2, cz = z0 + n / 2;
    struct Candidate {
        std::int64_t distance;
        CellKey key;
    };
    std::vector<Candidate> candidates;
    for (const auto& [key, cell] : edited) {
        // Cells of the window stay in memory, so the count can remain above the budget.
        if (key.x >= x0 && key.x < x0 + n && key.z >= z0 && key.z < z0 + n) continue;
        const std::int64_t dx = key.x - cx, dz = key.z - cz;
        candidates.push_back({dx * dx + dz * dz, key});
    }
    // The farthest cells go first: with the centre at 11 on the same row, a cell at 15 (distance
    // 16) goes before one at 9 (distance 4). Ties keep the order of `edited`.
    std::stable_sort(
        candidates.begin(), candidates.end(),
        [](const Candidate& a, const Candidate& b) { return a.distance > b.distance; });
    for (const Candidate& c : candidates) {
        if (edited.size() <= static_cast<std::size_t>(std::max(dirty_budget, 0))) break;
        const auto found = edited.find(c.key);
        // The copy must be on disk before the cell leaves memory. If the write fails the cell
        // stays in `edited` and the rest wait for a later call.
        const core::Error e = core::partition::EvictToRecovery(streamer.Store(), *found->second);
        if (!e.Ok()) {
            message = "Uma celula suja nao pode ir para recovery/: " + e.message;
            return;
        }
        edited.erase(found);
        in_recovery.insert(c.key);
        streamer.Forget(c.key);
    }
}

// The per-frame step; true only when a new window became the document. While the user is busy the
// streamer keeps working, but the document is neither divided nor replaced.
bool WorldSession::Frame(core::SceneDocument& doc, float x, float z, bool busy) {
    if (!attached) return false;
    if (busy) {
        streamer.Focus(x, z);
        streamer.Update();
        RelieveMemory();
        return false;
    }
    // Must come before a window is published: publishing overwrites the document's scene, and
    // edits not yet divided would be lost with it.
    Observe(doc);
    streamer.Focus(x, z);
    streamer.Update();
    const core::WorldStreamer::Published* waiting = streamer.PendingWindow();
    // A window that is not ready stays pending and is asked about again on the next idle frame.
    if (waiting == nullptr || (window_ready && !window_ready(waiting->scene))) {
        RelieveMemory();
        return false;
    }
    core::WorldStreamer::Published taken;
    streamer.TakeWindow(taken);
    bool published = false;
    // Composed before the latest edit, so showing it would bring back the old content. It is
    // dropped and a new one asked for.
    if (taken.tick < stale_before) {
        streamer.RequestRecompose();
    } else {
        Publish(doc, std::move(taken), false);
        published = true;
    }
    RelieveMemory();
    return published;
}

// Moves the window at once instead of waiting for the streamer. False means that the session is
// not attached or the window could not be composed; the old window then stays.
bool WorldSession::FocusNow(core::SceneDocument& doc, float x, float z) {
    if (!attached) return false;
    // As in Frame, pending edits are divided before the scene is replaced.
    Observe(doc);
    streamer.Focus(x, z);
    const core::partition::WindowSpec target = core::partition::FollowFocus(
        streamer.Store().manifest, window, x, z, streamer.settings.windowCells, FocusMargin);
    // The point is still served by the window on show, so nothing has to be composed.
    if (target == window) return true;
    core::WorldStreamer::Published composed;
    if (!streamer.ComposeNow(composed)) return false;
    if (prepare_window) prepare_window(composed.scene);
    Publish(doc, std::move(composed), false);
    return true;
}

}  // namespace quorin::authoring
