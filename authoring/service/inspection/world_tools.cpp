// The operations of a partitioned world: the partition block, cells.list,
// cells.diagnostics and world.focus; world.create and world.convert_legacy;
// quality.get and quality.set.

#include "authoring/service/inspection/world_tools.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "authoring/error_body.h"
#include "authoring/service/edits/edit_values.h"
#include "authoring/service/inspection/world_session.h"
#include "core/foundation/path_text.h"
#include "core/partition/convert.h"
#include "core/partition/world_store.h"
#include "core/render/describe_quality.h"
#include "core/world/world.h"

namespace quorin::authoring {

namespace {

namespace fs = std::filesystem;
using core::Json;
using core::partition::CellKey;

// Opening of the refusals for operations that need an open partitioned world. The caller appends
// its own ending, so the trailing colon and space must stay for the sentence to read on.
constexpr const char* Monolithic = "O aberto e um mapa monolitico: ";

// Reads a cell index leniently: a missing, non-numeric or out-of-range value gives the fallback
// instead of an error. Fractions are cut toward zero, so 2.9 becomes 2 and -2.9 becomes -2.
std::int32_t CellIndex(const Json& value, std::int32_t fallback) {
    if (value.type != Json::TypeNumber) return fallback;
    const float f = static_cast<float>(value.number);
    // Both tests guard the cast below, which is undefined for a float that does not fit in 32
    // bits. NaN needs the finite test because it compares false against 1e9, and the 1e9 limit
    // stays under the 2147483647 maximum.
    if (!std::isfinite(f) || std::fabs(f) > 1e9f) return fallback;
    return static_cast<std::int32_t>(f);
}

// Used for text shown to the user, where std::to_string on a float would print six decimals. The
// callers pass cell edges and differences of edges, which are whole metres, so cutting toward zero
// normally loses nothing.
std::int64_t Truncated(float metres) { return static_cast<std::int64_t>(metres); }

// The window is half open on both axes: x = -1 with size 3 covers cells -1, 0 and 1, and cell 2 is
// already outside.
bool InWindow(const core::partition::WindowSpec& w, CellKey key) {
    return key.x >= w.x && key.x < w.x + w.size && key.z >= w.z && key.z < w.z + w.size;
}

// Maps the state by its numeric value, so reordering the CellState enumerators changes the words
// reported here without a compile error. Zero and unknown values read as "absent".
const char* StateText(core::WorldStreamer::CellState state) {
    switch (static_cast<std::int32_t>(state)) {
        case 1:
            return "loading";
        case 2:
            return "ready";
        case 3:
            return "dirty";
        case 4:
            return "failed";
        default:
            return "absent";
    }
}

// The base of a new world's folder name from its name: ASCII letters and
// digits lowered, every other byte "_", trailing "_" trimmed, "mundo" when
// nothing is left, at most 48 bytes.
std::string Slug(const std::string& name) {
    std::string base;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 'A' && u <= 'Z') {
            base += static_cast<char>(u - 'A' + 'a');
        } else if ((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')) {
            base += c;
        } else {
            // Works on bytes, not characters: a two-byte UTF-8 letter leaves two underscores, so
            // "São" becomes "s__o".
            base += '_';
        }
    }
    while (!base.empty() && base.back() == '_') base.pop_back();
    // Reached for an empty name and for one made wholly of replaced bytes, such as "---", which
    // the trim above reduces to nothing.
    if (base.empty()) base = "mundo";
    // The text is plain ASCII by now, so cutting at a byte count cannot split a character.
    if (base.size() > 48) base.resize(48);
    return base;
}

// The first free "<base>.qrnworld", "<base>_2.qrnworld" ... in the maps folder.
fs::path FreeFolder(const fs::path& maps, const std::string& base) {
    fs::path candidate;
    for (int n = 1; n <= 999; ++n) {
        // The first try carries no number and the second is "_2", so there is never a "_1" folder.
        const std::string name = n == 1 ? base : base + "_" + std::to_string(n);
        candidate = maps / core::PathFromUtf8(name + ".qrnworld");
        std::error_code ec;
        // The error_code overload keeps a failed probe from throwing. A probe that fails also ends
        // the search, and the caller then meets the problem when it tries to write the world
        // there.
        if (!fs::exists(candidate, ec) || ec) return candidate;
    }
    return candidate;
}

// Normalising is purely textual and needs no existing folder. Create and convert build the new
// folder from this path and later take it relative to the same path, which leaves just the
// "<base>.qrnworld" name.
fs::path MapsFolder(const AuthoringHost& host) {
    return (host.ProjectRoot() / "maps").lexically_normal();
}

// Shared by the read and the set operation so both replies have the same shape. "profile" is the
// level stored in the profile while "matches" is what Matching() returns for it, so the two can
// differ.
Json ProfileJson(const core::QualityProfile& profile) {
    Json j = Json::Object();
    j.Set("profile", Json::Text(core::QualityName(profile.level)));
    j.Set("matches", Json::Text(core::QualityName(profile.Matching())));
    Json settings = Json::Array();
    for (const core::QualitySetting& s : core::DescribeQuality(profile)) {
        Json item = Json::Object();
        item.Set("id", Json::Text(s.id));
        item.Set("value", Json::Text(s.value));
        item.Set("effect", Json::Text(s.effect));
        item.Set("cost", Json::Text(s.cost));
        settings.Add(std::move(item));
    }
    j.Set("settings", std::move(settings));
    return j;
}

Json CellNames(const std::vector<CellKey>& keys) {
    Json names = Json::Array();
    for (const CellKey key : keys) names.Add(Json::Text(core::partition::CellName(key)));
    return names;
}

}  // namespace

// Describes the window both in cell indices and in metres. "cells" and "extent" are lengths of one
// side, because the window is square: 3 cells give 768 metres.
Json WindowJson(const core::partition::WindowSpec& window) {
    Json j = Json::Object();
    j.Set("x0", Json::Int(window.x));
    j.Set("z0", Json::Int(window.z));
    j.Set("cells", Json::Int(window.size));
    // A cell is centred on its index times 256, so its low edge lies 128 metres before the centre.
    // A window starting at cell -1 begins at -256 - 128 = -384.
    j.Set("min_x", Json::Number(static_cast<float>(window.x) * 256.0f - 128.0f));
    j.Set("min_z", Json::Number(static_cast<float>(window.z) * 256.0f - 128.0f));
    j.Set("extent", Json::Int(static_cast<std::int64_t>(window.size) * 256));
    return j;
}

// The manifest extent holds inclusive cell indices in the order min x, min z, max x, max z. They
// are reported as indices, and "metres" adds the size of the covered ground as text.
Json ExtentJson(const core::partition::WorldManifest& m) {
    Json j = Json::Object();
    j.Set("min_x", Json::Int(m.extent[0]));
    j.Set("min_z", Json::Int(m.extent[1]));
    j.Set("max_x", Json::Int(m.extent[2]));
    j.Set("max_z", Json::Int(m.extent[3]));
    // Measured from the low edge of the first cell to the high edge of the last: -2 to 2 gives 640
    // - (-640) = 1280. Converting to float before multiplying avoids integer overflow for large
    // indices.
    const float w = (static_cast<float>(m.extent[2]) * 256.0f + 128.0f) -
                    (static_cast<float>(m.extent[0]) * 256.0f - 128.0f);
    const float d = (static_cast<float>(m.extent[3]) * 256.0f + 128.0f) -
                    (static_cast<float>(m.extent[1]) * 256.0f - 128.0f);
    j.Set("metres",
          Json::Text(std::to_string(Truncated(w)) + " x " + std::to_string(Truncated(d))));
    return j;
}

// Connects the service to a session it does not own. The hooks below capture the raw pointer, so
// call this with null before the session is destroyed. Clearing cell_check matters as well, since
// Partitioned() falls back to it when there is no session.
void UseWorldSession(AuthoringService& service, WorldSession* session) {
    service.world_session = session;
    if (session == nullptr) {
        service.cell_check = nullptr;
        service.cell_layout = nullptr;
        return;
    }
    service.cell_check = [session](const core::SceneDocument& document,
                                   const core::Scene& changed) {
        // The hook receives a const document but Check takes a mutable one, hence the cast. The
        // object behind the reference must therefore not itself be declared const.
        return session->Check(const_cast<core::SceneDocument&>(document), changed);
    };
    // The layout is built anew on each call, so a window moved by a later focus is seen without
    // installing the hook again.
    service.cell_layout = [session] {
        AuthoringService::CellLayout layout;
        layout.extent = session->streamer.Store().manifest.extent;
        layout.window = session->window;
        return layout;
    };
}

// Fills the check from the attached session. On false nothing has been written to `check`, so the
// caller must not read it as an empty, healthy window.
bool WindowCellsCheck(const AuthoringService& service, CellsCheck& check) {
    if (!service.Partitioned() || service.world_session == nullptr) return false;
    const WorldSession& session = *service.world_session;
    check.origin = CellKey{session.window.x, session.window.z};
    check.size = session.window.size;
    check.border_mismatches = session.border_mismatches;
    // Cleared first so that a reused check does not keep failures from an earlier window.
    check.failed_cells.clear();
    for (std::int32_t x = session.window.x; x < session.window.x + session.window.size; ++x) {
        for (std::int32_t z = session.window.z; z < session.window.z + session.window.size; ++z) {
            std::string error = session.streamer.CellError(CellKey{x, z});
            // An empty text means the streamer holds no error for that cell, so cells that are
            // merely absent or still loading are not listed unless they carry one.
            if (!error.empty()) check.failed_cells.emplace_back(CellKey{x, z}, std::move(error));
        }
    }
    return true;
}

// A session, when present, decides alone through its attached flag, even if cell_check is set.
// Without one, an installed cell_check is enough to count as partitioned, which is why operations
// that use the session also test the pointer.
bool AuthoringService::Partitioned() const {
    if (world_session != nullptr) return world_session->attached;
    return static_cast<bool>(cell_check);
}

Json AuthoringService::PartitionJson() const {
    // Without a session the block comes from the partition_json hook, or is an empty object when
    // that hook is not set.
    if (world_session == nullptr) return partition_json ? partition_json() : Json::Object();
    const WorldSession& session = *world_session;
    const core::partition::WorldStore& store = session.streamer.Store();
    Json j = Json::Object();
    j.Set("root", Json::Text(core::Utf8Of(store.paths.root)));
    j.Set("cell_size", Json::Int(256));
    // One more than the cell size: 257 samples along a side enclose 256 intervals.
    j.Set("cell_samples", Json::Int(257));
    j.Set("extent", ExtentJson(store.manifest));
    j.Set("window", WindowJson(session.window));
    j.Set("cells_on_disk", Json::Int(static_cast<std::int64_t>(store.manifest.cells.size())));
    j.Set("saved_revision", Json::Int(static_cast<std::int64_t>(store.manifest.revision)));
    j.Set("dirty_cells", CellNames(session.DirtyCells()));
    j.Set("undo_steps", Json::Int(static_cast<std::int64_t>(session.undo.size())));
    j.Set("redo_steps", Json::Int(static_cast<std::int64_t>(session.redo.size())));
    return j;
}

// Lists the cells of the whole extent, saved or not, one page at a time. The cursor is a position
// in the filtered walk, not a cell key, so a caller must keep the same window_only value from page
// to page.
Outcome AuthoringService::CellsList(const Json& arguments) {
    if (!Partitioned() || world_session == nullptr) {
        return Outcome::Failure(
            "unsupported", std::string(Monolithic) + "nao ha celulas.",
            "Abra um mundo .qrnworld (world_open) ou converta o mapa (world_convert_legacy).");
    }
    WorldSession& session = *world_session;
    // Edits are divided into cells when the session observes the document. This must come before
    // DirtyCells(), or a fresh edit would be missing from the dirty flags.
    session.Observe(world.document);
    // Out-of-range limits are pulled in rather than refused: 0 becomes 1 and 1000 becomes 200. A
    // negative cursor likewise becomes 0.
    const std::int64_t limit = std::clamp<std::int64_t>(arguments.At("limit").IntOr(200), 1, 200);
    const std::int64_t cursor = std::max<std::int64_t>(arguments.At("cursor").IntOr(0), 0);
    const bool windowOnly = arguments.At("window_only").BoolOr(false);
    const std::vector<CellKey> dirty = session.DirtyCells();
    const core::partition::WorldManifest& m = session.streamer.Store().manifest;

    Json cells = Json::Array();
    std::int64_t index = 0, written = 0;
    // Stays null unless a cell is left over, so a null next_cursor tells the caller this was the
    // last page.
    Json next;
    // The fixed order, z outside and x inside with both ends included, is what gives a position
    // the same meaning on the next call. Changing the order breaks cursors already handed out.
    for (std::int32_t z = m.extent[1]; z <= m.extent[3]; ++z) {
        for (std::int32_t x = m.extent[0]; x <= m.extent[2]; ++x) {
            const CellKey key{x, z};
            const bool inWindow = InWindow(session.window, key);
            // Must come before the position is counted, so that skipped cells take no number and
            // pages of a filtered list have no gaps.
            if (windowOnly && !inWindow) continue;
            const std::int64_t at = index++;
            if (at < cursor) continue;
            // Just the first leftover position is kept. With 625 cells and a limit of 200, cursor
            // 0 writes positions 0 to 199 and returns 200, and the page from 600 writes the last
            // 25 and returns null.
            if (written >= limit) {
                if (next.type == Json::TypeNull) next = Json::Int(at);
                continue;
            }
            Json cell = Json::Object();
            cell.Set("cell", Json::Text(core::partition::CellName(key)));
            cell.Set("ix", Json::Int(x));
            cell.Set("iz", Json::Int(z));
            cell.Set("center_x", Json::Int(static_cast<std::int64_t>(x) * 256));
            cell.Set("center_z", Json::Int(static_cast<std::int64_t>(z) * 256));
            // Null for a cell that lies inside the extent but has no manifest entry. Such a cell
            // is still listed, without revision and bytes.
            const core::partition::CellEntry* entry = m.Find(key);
            cell.Set("on_disk", Json::Bool(entry != nullptr));
            if (entry != nullptr) {
                cell.Set("revision", Json::Int(static_cast<std::int64_t>(entry->revision)));
                cell.Set("bytes", Json::Int(static_cast<std::int64_t>(entry->bytes)));
            }
            cell.Set("in_window", Json::Bool(inWindow));
            // Dirtiness comes from the session's list and "state" below from the streamer, so the
            // two fields are independent answers.
            cell.Set("dirty",
                     Json::Bool(std::find(dirty.begin(), dirty.end(), key) != dirty.end()));
            cell.Set("state", Json::Text(StateText(session.streamer.State(key))));
            const std::string error = session.streamer.CellError(key);
            if (!error.empty()) cell.Set("error", Json::Text(error));
            cells.Add(std::move(cell));
            ++written;
        }
    }
    Json result = Json::Object();
    result.Set("extent", ExtentJson(m));
    result.Set("window", WindowJson(session.window));
    result.Set("cells", std::move(cells));
    result.Set("next_cursor", std::move(next));
    return Outcome::Success(std::move(result));
}

// Reports limits, current load and running counters of the streamer. It does not observe the
// document first, unlike the cell list, so the dirty count covers the edits already observed.
Outcome AuthoringService::CellsDiagnostics(const Json& arguments) {
    (void)arguments;
    if (!Partitioned() || world_session == nullptr) {
        return Outcome::Failure("unsupported",
                                std::string(Monolithic) + "nao ha streaming de celulas.");
    }
    const WorldSession& session = *world_session;
    const core::WorldStreamer& streamer = session.streamer;
    const core::WorldStreamer::Diagnostics d = streamer.GetDiagnostics();
    const core::WorldStreamer::Settings& s = streamer.settings;
    Json budgets = Json::Object();
    budgets.Set("window_cells", Json::Int(s.windowCells));
    budgets.Set("prefetch_ring", Json::Int(s.prefetchRing));
    budgets.Set("resident_cells", Json::Int(s.residentCells));
    // The shift by 20 turns bytes into whole MiB and drops the rest. The resident figure below is
    // divided as a double instead, so 1572864 bytes show there as 1.5.
    budgets.Set("resident_mib", Json::Int(static_cast<std::int64_t>(s.memoryBudget >> 20)));
    budgets.Set("reads_in_flight", Json::Int(s.readsInFlight));
    budgets.Set("dirty_cells_in_memory", Json::Int(session.dirty_budget));
    Json now = Json::Object();
    now.Set("resident", Json::Int(d.resident));
    now.Set("resident_mib", Json::Number(static_cast<double>(d.residentBytes) / 1048576.0));
    now.Set("loading", Json::Int(d.loading));
    now.Set("failed", Json::Int(d.failed));
    now.Set("reads_in_flight", Json::Int(d.readsInFlight));
    now.Set("dirty", Json::Int(static_cast<std::int64_t>(session.DirtyCells().size())));
    Json totals = Json::Object();
    totals.Set("loads", Json::Int(static_cast<std::int64_t>(d.loads)));
    totals.Set("composes", Json::Int(static_cast<std::int64_t>(d.composes)));
    totals.Set("evictions", Json::Int(static_cast<std::int64_t>(d.evictions)));
    totals.Set("cancelled", Json::Int(static_cast<std::int64_t>(d.cancelled)));
    totals.Set("last_load_ms", Json::Number(d.lastLoadMs));
    totals.Set("last_compose_ms", Json::Number(d.lastComposeMs));
    totals.Set("border_mismatches", Json::Int(d.borderMismatches));
    totals.Set("read_latency_p95_ms", Json::Number(d.readLatencyP95Ms));
    totals.Set("read_latency_worst_ms", Json::Number(d.readLatencyWorstMs));
    totals.Set("stale_reads", Json::Int(static_cast<std::int64_t>(d.staleReads)));
    Json result = Json::Object();
    result.Set("budgets", std::move(budgets));
    result.Set("now", std::move(now));
    result.Set("totals", std::move(totals));
    result.Set("window", WindowJson(session.window));
    return Outcome::Success(std::move(result));
}

// Moves the edit window to a point and waits for the result instead of leaving it to the per-frame
// work. The reply tells whether the window really changed, since a nearby point may give the same
// one.
Outcome AuthoringService::WorldFocus(const Json& arguments) {
    if (!Partitioned() || world_session == nullptr) {
        return Outcome::Failure("unsupported",
                                std::string(Monolithic) + "a janela e o mapa inteiro.");
    }
    WorldSession& session = *world_session;
    const float x = RealOr(arguments.At("x"), 0.0f);
    const float z = RealOr(arguments.At("z"), 0.0f);
    const auto& e = session.streamer.Store().manifest.extent;
    // Outer edges of the world in metres, half a cell beyond the centres of the border cells. An
    // extent of -2 to 2 allows -640 to 640, both edges included.
    const float lowX = static_cast<float>(e[0]) * 256.0f - 128.0f;
    const float highX = static_cast<float>(e[2]) * 256.0f + 128.0f;
    const float lowZ = static_cast<float>(e[1]) * 256.0f - 128.0f;
    const float highZ = static_cast<float>(e[3]) * 256.0f + 128.0f;
    // Written as a negated "inside" test so that NaN is refused: all its comparisons are false,
    // whereas a plain "outside" test would let it through.
    if (!(lowX <= x && x <= highX && lowZ <= z && z <= highZ)) {
        return Outcome::Failure("invalid_argument", "(x, z) fica fora do mundo.",
                                "O mundo vai de x " + std::to_string(Truncated(lowX)) + " a " +
                                    std::to_string(Truncated(highX)) + " e de z " +
                                    std::to_string(Truncated(lowZ)) + " a " +
                                    std::to_string(Truncated(highZ)) + ".");
    }
    // Copied by value because FocusNow can replace session.window, and "moved" needs the old one
    // to compare with.
    const core::partition::WindowSpec before = session.window;
    host.Focus(x, z);
    if (!session.FocusNow(world.document, x, z)) {
        return Outcome::Failure("internal", "A janela nao pode ser composta ali.");
    }
    // The host is notified and the document observed before the reply is built, so the revision
    // returned is read after both steps.
    host.DocumentChanged();
    Observe();
    Json result = Json::Object();
    result.Set("window", WindowJson(session.window));
    result.Set("moved", Json::Bool(!(session.window == before)));
    result.Set("ready", Json::Bool(session.streamer.Ready(x, z)));
    result.Set("revision", Json::Int(static_cast<std::int64_t>(Revision())));
    return Outcome::Success(std::move(result));
}

// Writes a new world to disk and then opens it through OpenNew. It needs a session but not an
// attached one, so it also works while a monolithic map is open.
Outcome AuthoringService::WorldCreate(const Json& arguments) {
    if (world_session == nullptr) {
        return Outcome::Failure("unsupported", "Este editor nao tem sessao de mundo particionado.");
    }
    core::partition::NewWorld spec;
    spec.name = arguments.At("name").TextOr("Mundo");
    const Json& extent = arguments.At("extent");
    // Each bound falls back separately; with none given the world is -2 to 2 on both axes, 25
    // cells over 1280 metres a side. Minimum and maximum are not compared here, and CreateWorld
    // receives them as they are.
    spec.minX = CellIndex(extent.At("min_x"), -2);
    spec.minZ = CellIndex(extent.At("min_z"), -2);
    spec.maxX = CellIndex(extent.At("max_x"), 2);
    spec.maxZ = CellIndex(extent.At("max_z"), 2);
    spec.baseHeight = RealOr(arguments.At("base_height"), 0.0f);
    spec.minHeight = RealOr(arguments.At("min_height"), -62.0f);
    spec.maxHeight = RealOr(arguments.At("max_height"), 250.0f);
    const fs::path maps = MapsFolder(host);
    const fs::path folder = FreeFolder(maps, Slug(spec.name));
    core::partition::WorldStore store;
    const core::Error e = core::partition::CreateWorld(folder, spec, store);
    if (!e.Ok()) {
        return Outcome::Failure("invalid_argument", "O mundo nao foi criado: " + e.message);
    }
    Json result = Json::Object();
    result.Set("created", Json::Bool(true));
    // Relative to the maps folder and with forward slashes on every platform. This is the form
    // OpenNew passes on to Open.
    result.Set("path",
               Json::Text(core::Utf8Of(folder.lexically_relative(maps).generic_u8string())));
    result.Set("extent", ExtentJson(store.manifest));
    result.Set("world_id", Json::Text(store.manifest.id));
    // Reads the path back from the result, so "path" must be set first. A failed opening does not
    // turn the creation into a failure, because the world already exists on disk.
    OpenNew(result.At("path").TextOr(""), arguments, result);
    return Outcome::Success(std::move(result));
}

// Builds a world from the scene in memory, not from the map file, so edits not yet saved are
// carried into the new world.
Outcome AuthoringService::WorldConvert(const Json& arguments) {
    if (world_session == nullptr) {
        return Outcome::Failure("unsupported", "Este editor nao tem sessao de mundo particionado.");
    }
    // While a world is attached the document's scene is one window of it, so converting that scene
    // would take a part for the whole.
    if (Partitioned()) {
        return Outcome::Failure("invalid_argument", "O aberto ja e um mundo particionado.",
                                "Abra um mapa .scene (world_open) para converter.");
    }
    Observe();
    const fs::path maps = MapsFolder(host);
    const fs::path map = host.MapPath();
    const std::string name = arguments.At("name").TextOr(world.document.scene.name);
    // The folder follows the map's file name, not the "name" argument, and does not pass through
    // Slug, so spaces and accents in the file name survive. The argument only names the world
    // itself.
    const fs::path folder = FreeFolder(maps, core::Utf8Of(map.stem()));
    core::partition::WorldStore store;
    core::partition::ConvertReport report;
    const core::Error e =
        core::partition::ConvertLegacy(world.document.scene, folder, name, store, report);
    if (!e.Ok()) {
        return Outcome::Failure("invalid_argument", "O mapa nao virou mundo: " + e.message);
    }
    Json result = Json::Object();
    result.Set("path",
               Json::Text(core::Utf8Of(folder.lexically_relative(maps).generic_u8string())));
    result.Set("cells", Json::Int(report.cells));
    result.Set("objects", Json::Int(report.objects));
    result.Set("source_step", Json::Number(report.sourceStep));
    result.Set("max_height_error", Json::Number(report.maxHeightError));
    result.Set("lossless", Json::Bool(report.lossless));
    Json notes = Json::Array();
    for (const std::string& note : report.notes) notes.Add(Json::Text(note));
    result.Set("notes", std::move(notes));
    result.Set("original", Json::Text(core::Utf8Of(map) + " (intacto)"));
    OpenNew(result.At("path").TextOr(""), arguments, result);
    return Outcome::Success(std::move(result));
}

// Last step of create and convert, adding "opened" and, on failure, "open_error" to their result.
// It returns nothing, so a caller learns of a refused opening from those fields while the
// operation still succeeds.
void AuthoringService::OpenNew(const std::string& path, const Json& arguments, Json& result) {
    if (!arguments.At("open").BoolOr(true)) {
        result.Set("opened", Json::Bool(false));
        return;
    }
    Json asked = Json::Object();
    asked.Set("path", Json::Text(path));
    // Passed explicitly, false when not asked for, so Open is always told whether the current
    // document should be saved first.
    asked.Set("save_first", Json::Bool(arguments.At("save_first").BoolOr(false)));
    Outcome opened = Open(asked);
    result.Set("opened", Json::Bool(opened.ok));
    if (!opened.ok) result.Set("open_error", std::move(opened.error));
}

Outcome AuthoringService::QualityGet(const Json& arguments) {
    (void)arguments;
    const AuthoringHost::QualityState state = host.Quality();
    if (!state.available) {
        return Outcome::Failure(
            "unsupported",
            "Este editor nao tem renderizador: nao ha perfil de qualidade para ler.");
    }
    Json result = ProfileJson(state.profile);
    Json measured = Json::Object();
    measured.Set("frame_ms", Json::Number(state.frame_ms));
    measured.Set("fps", Json::Int(state.fps));
    // Streaming figures exist just for an attached world. For a monolithic map these fields are
    // absent rather than zero.
    if (Partitioned() && world_session != nullptr) {
        const core::WorldStreamer::Diagnostics d = world_session->streamer.GetDiagnostics();
        measured.Set("resident_cells", Json::Int(d.resident));
        measured.Set("resident_mib",
                     Json::Number(static_cast<double>(d.residentBytes) / 1048576.0));
        measured.Set("last_compose_ms", Json::Number(d.lastComposeMs));
        // The side of the window in use now, which can differ from the size the profile asks for.
        measured.Set("window_cells", Json::Int(world_session->window.size));
    }
    result.Set("measured", std::move(measured));
    result.Set("file", Json::Text(state.file));
    result.Set("invariant",
               Json::Text("O perfil muda o desenho e o streaming: documento, celulas, colisao, "
                          "portas, escadas e objetos sao os mesmos nos tres."));
    return Outcome::Success(std::move(result));
}

Outcome AuthoringService::QualitySet(const Json& arguments) {
    core::QualityLevel level = core::QualityLevel::personalizado;
    // "personalizado" is a level of the enum but names no preset to apply, so it is refused even
    // when it parses. An absent profile arrives here as empty text.
    if (!core::ParseQuality(arguments.At("profile").TextOr(""), level) ||
        level == core::QualityLevel::personalizado) {
        return Outcome::Failure("invalid_argument",
                                "profile precisa ser desempenho, equilibrado ou qualidade.");
    }
    // Taken before the change and compared afterwards, so "document_changed" is measured rather
    // than assumed.
    const std::uint64_t before = Revision();
    std::string message;
    if (!host.SetQuality(level, arguments.At("save").BoolOr(true), message)) {
        return Outcome::Failure("unsupported", message);
    }
    // Read back from the host after the change, so the reply shows the profile now in force and
    // not merely the one requested.
    const AuthoringHost::QualityState state = host.Quality();
    Json result = ProfileJson(state.profile);
    result.Set("applied", Json::Bool(true));
    result.Set("file", Json::Text(state.file));
    result.Set("document_changed", Json::Bool(Revision() != before));
    if (Partitioned() && world_session != nullptr) {
        const auto& e = world_session->streamer.Store().manifest.extent;
        const std::int32_t w = state.profile.streaming.windowCells;
        // The extent is inclusive at both ends, hence the extra one: -2 to 2 is 5 cells.
        const std::int32_t width = e[2] - e[0] + 1;
        const std::int32_t depth = e[3] - e[1] + 1;
        // The profile's window is limited by the shorter side of the world but never goes below 3.
        // A profile asking for 7 in a world of 5 by 4 cells gives 4, and a world of a single cell
        // gives 3.
        result.Set("window_cells", Json::Int(std::max(3, std::min({w, depth, width}))));
        result.Set("window_recomposes", Json::Bool(std::max(3, w) != world_session->window.size));
    }
    return Outcome::Success(std::move(result));
}

}  // namespace quorin::authoring
