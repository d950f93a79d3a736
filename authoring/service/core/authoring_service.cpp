// The service object, the dispatch of every request and the object and asset
// queries.

#include "authoring/service/core/authoring_service.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "asset_pipeline/asset_library.h"
#include "authoring/generators/building_kit.h"
#include "authoring/service/core/plan_rect.h"
#include "authoring/service/edits/building_edits.h"
#include "authoring/service/edits/element_views.h"
#include "authoring/service/edits/feature_edits.h"
#include "authoring/service/inspection/walk_check.h"
#include "authoring/service/inspection/world_tools.h"
#include "authoring/tool_schema.h"
#include "core/scene/object_pose.h"
#include "core/world/world.h"

namespace quorin::authoring {

namespace {

using core::Json;

// Gives the page size for both listings: 50 by default, 1 for zero or a negative number, 200 for
// anything above that. Because it is at least 1, a page that overflows has listed an item, so the
// id written into next_cursor is a real one.
std::int64_t PageLimit(const Json& arguments) {
    const std::int64_t limit = arguments.At("limit").IntOr(50);
    if (limit <= 0) return 1;
    return std::min<std::int64_t>(limit, 200);
}

// Takes the "a:" prefix off a cursor, so "a:120" gives "120". Text without that prefix gives an
// empty string, which both callers treat as a request for the first page.
std::string AfterCursor(const Json& arguments) {
    const std::string cursor = arguments.At("cursor").TextOr("");
    return cursor.rfind("a:", 0) == 0 ? cursor.substr(2) : std::string();
}

// Only the ASCII letters A to Z change. Bytes of accented UTF-8 letters pass through untouched, so
// "É" and "é" still differ in a search.
std::string Lowered(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// Substring search that ignores ASCII case. An empty needle is found in any text, though the
// callers test for an empty filter before they get here.
bool Contains(const std::string& haystack, const std::string& needle) {
    return Lowered(haystack).find(Lowered(needle)) != std::string::npos;
}

// Leading blanks, an optional sign and decimal digits, as strtol reads them;
// no digits give 0.
std::int64_t LeadingInteger(const std::string& text) {
    // Reading stops at the first character that is not a digit, so "12x" gives 12. A number too
    // large is clamped to the limits of long long, not wrapped.
    return std::strtoll(text.c_str(), nullptr, 10);
}

}  // namespace

// Answer for an operation that the catalogue lists but Execute has no branch for. It shares the
// "unsupported" code with an unknown operation, and only the message tells the two apart.
Outcome NotRunHere(const std::string& operation) {
    return Outcome::Failure(
        "unsupported", "A operacao " + operation + " esta no catalogo mas o editor nao a executa.",
        "Reporte: catalogo e servico divergiram.");
}

AuthoringService::AuthoringService(core::World& world_, AuthoringHost& host_)
    : world(world_),
      host(host_),
      kit_installer(InstallBuildingKit),
      jobs(core::jobs::SharedScheduler()) {
    // A replacement cut short by a crash left the previous package aside.
    recovered_swaps = RecoverSwaps(IngestPathsFor(host.ProjectRoot()).library);
}

// History looks at the document before the jobs get their turn, so changes already made are
// recorded ahead of whatever the jobs do in this frame.
void AuthoringService::Frame() {
    history.Observe(world.document);
    jobs.Frame();
    if (!ingests.empty()) SweepIngests();
}

void AuthoringService::Observe() { history.Observe(world.document); }

std::uint64_t AuthoringService::Revision() const { return world.document.revision; }

// Revision of one object, as opposed to Revision(), which is that of the whole document. The
// answer comes from history, so it is only as fresh as the last Observe.
std::uint64_t AuthoringService::ObjectRevision(std::int32_t id) const {
    ElementRef ref;
    ref.kind = ElementKind::Object;
    ref.id = id;
    return history.RevisionOf(ref);
}

// An empty string means the change is accepted, which is also the answer when no cell_check is
// set. The check receives the current document and the proposed scene side by side, so it can run
// before anything is applied.
std::string AuthoringService::CellRefusal(const core::Scene& changed) const {
    if (!cell_check) return {};
    return cell_check(world.document, changed);
}

// Turns a non-empty refusal from CellRefusal into a failure. The reason goes alone into the
// details as well as into the sentence, so a caller can read it without parsing the message. The
// text says nothing was applied, so use it only before the document is changed.
Outcome CellFailure(const std::string& refusal) {
    Json details = Json::Object();
    details.Set("reason", Json::Text(refusal));
    return Outcome::Failure(
        "invalid_argument",
        "A alteracao nao cabe nas celulas do mundo: " + refusal + ". Nada foi aplicado.",
        "Num mundo particionado cada objeto vai para a celula da sua raiz (256 m): os filhos "
        "precisam cair dentro dela, e cada celula aceita ate 600 objetos. Veja cells_list.",
        std::move(details));
}

// Looks the operation up, validates its arguments, then sends it on: cancel first, then mutations
// and jobs through Mutate, and last the reads, matched by name. A new read operation needs both a
// catalogue entry and a branch here.
Outcome AuthoringService::Execute(const std::string& operation, const Json& arguments,
                                  const CallContext& context) {
    const ToolSpec* tool = FindOperation(operation);
    if (tool == nullptr || tool->answered_by_server) {
        return Outcome::Failure("unsupported", "O editor nao conhece a operacao " + operation + ".",
                                "Atualize quorin_mcp e o editor juntos.");
    }
    // Anything but an object is replaced by an empty one, so the schema check and the handlers
    // below always work on an object.
    const Json args = arguments.type == Json::TypeObject ? arguments : Json::Object();
    std::string field, reason;
    if (!Validate(tool->input_schema, args, field, reason)) {
        Json details = Json::Object();
        details.Set("field", Json::Text(field));
        details.Set("reason", Json::Text(reason));
        // The field name can be empty, in which case the " em " part is dropped from the message.
        return Outcome::Failure(
            "invalid_argument",
            "Argumento invalido" + (field.empty() ? std::string() : " em " + field) + ": " + reason,
            "Confira o inputSchema de " + tool->name + ".", std::move(details));
    }
    // A cancel goes ahead of the gate: it must reach a job while the person
    // holds a gesture or has stopped the AI.
    if (operation == "jobs.cancel") return CancelJob(args);
    // Both kinds leave through Mutate, the one path here that receives the call context. The
    // branches below are for the remaining kinds.
    if (tool->kind == ToolKind::Mutation || tool->kind == ToolKind::Job) {
        return Mutate(*tool, args, context);
    }
    // Edits made since the last Frame are taken into history now, so the object revisions in the
    // replies below match the document being read.
    Observe();
    if (operation == "history.list") return ListHistory(args);
    if (operation == "objects.query") return QueryObjects(args);
    if (operation == "objects.get") return GetObjects(args);
    if (operation == "assets.list") return ListAssets(args);
    if (operation == "jobs.list") return ListJobs(args);
    if (operation == "jobs.get") return GetJob(args);
    if (operation == "world.capabilities") return Capabilities(args);
    if (operation == "world.info") return Info(args);
    if (operation == "world.summary") return Summary(args);
    if (operation == "terrain.sample") return SampleTerrain(args);
    if (operation == "water.list") return ListWater(args);
    if (operation == "inspect.capture") return Capture(args);
    if (operation == "cells.list") return CellsList(args);
    if (operation == "cells.diagnostics") return CellsDiagnostics(args);
    if (operation == "quality.get") return QualityGet(args);
    if (operation == "inspect.walk") return WalkCheck(world, args);
    if (operation == "inspect.probe") return Probe(world, args);
    if (operation == "inspect.validate") {
        // The cell result is handed over only when WindowCellsCheck returns true. Otherwise
        // ValidateWorld gets a null pointer.
        CellsCheck cells;
        const bool partitioned = WindowCellsCheck(*this, cells);
        return ValidateWorld(world, args, partitioned ? &cells : nullptr);
    }
    if (operation == "assets.inspect") return AssetsInspect(args);
    if (operation == "roads.list") return ListRoads(world.document.scene);
    if (operation == "regions.list") return ListRegions(world.document.scene);
    if (operation == "scatter.list") return ListScatter(world.document.scene);
    if (operation == "buildings.list") return ListBuildings(world.document.scene);
    if (operation == "doors.list") return ListDoors(world);
    return NotRunHere(operation);
}

// Filters run from cheap to costly: asset, name and parent first, then visibility and position,
// which need the index. Paging comes last, so total counts the matches of all pages.
Outcome AuthoringService::QueryObjects(const Json& arguments) {
    PlanRect bounds;
    const bool hasBounds = arguments.Has("bounds");
    // ReadRect gives no rectangle both when bounds is absent and when it is refused. Has tells the
    // two apart, so a bad rectangle fails instead of quietly listing the whole world.
    const bool boundsOn = ReadRect(arguments.At("bounds"), bounds);
    if (hasBounds && !boundsOn) {
        return Outcome::Failure("invalid_argument", "bounds com minimo maior que maximo.",
                                "min_x <= max_x e min_z <= max_z.");
    }
    const Json& near = arguments.At("near");
    const bool circleOn = near.type == Json::TypeObject;
    const std::string asset = arguments.At("asset").TextOr("");
    const std::string name = arguments.At("name").TextOr("");
    // Only a trailing asterisk is special: "tree_*" matches every asset that starts with "tree_",
    // and "*" alone matches everything. Without it the whole name must be equal.
    const bool prefix = !asset.empty() && asset.back() == '*';
    const std::string stem = prefix ? asset.substr(0, asset.size() - 1) : asset;
    // Presence is kept apart from the value, so asking for parent 0 differs from giving no parent
    // at all.
    const bool parentOn = arguments.Has("parent");
    const auto parent = static_cast<std::int32_t>(arguments.At("parent").IntOr(0));
    const bool includeHidden = arguments.At("include_hidden").BoolOr(true);
    const std::string cursor = AfterCursor(arguments);
    const std::int64_t after = cursor.empty() ? 0 : LeadingInteger(cursor);
    const std::int64_t limit = PageLimit(arguments);
    auto number = [](const Json& v) { return v.type == Json::TypeNumber ? v.number : 0.0; };
    const double nx = number(near.At("x")), nz = number(near.At("z")),
                 radius = number(near.At("radius"));

    const core::Scene& scene = world.document.scene;
    // Pointers are sorted, leaving the scene's own order alone. Ascending id is what lets a cursor
    // be just the last id listed. The scene's object list must not grow or shrink while these
    // pointers are in use.
    std::vector<const core::SceneObject*> sorted;
    sorted.reserve(scene.objects.size());
    for (const core::SceneObject& o : scene.objects) sorted.push_back(&o);
    std::sort(sorted.begin(), sorted.end(),
              [](const core::SceneObject* a, const core::SceneObject* b) { return a->id < b->id; });
    std::unique_ptr<core::ObjectIndex> index;
    Json page = Json::Array();
    std::int64_t total = 0, listed = 0;
    std::int32_t last = 0;
    bool more = false;
    for (const core::SceneObject* o : sorted) {
        if (prefix ? o->asset.compare(0, stem.size(), stem) != 0 || o->asset.size() < stem.size()
                   : !asset.empty() && o->asset != asset) {
            continue;
        }
        if (!name.empty() && !Contains(o->name, name)) continue;
        if (parentOn && o->parent != parent) continue;
        // Built at most once, when the first object passes the cheap filters and only if
        // visibility or position matters. A plain search by name never pays for it.
        if (!index && (!includeHidden || boundsOn || circleOn)) {
            index = std::make_unique<core::ObjectIndex>(scene);
        }
        if (!includeHidden && !core::ShownInWorld(scene, *o, index.get())) continue;
        if (boundsOn || circleOn) {
            // Position comes from the world pose, and only its x and z count. An object is judged
            // by that single point, so one that merely reaches into the area is left out, and
            // height plays no part.
            const Matrix pose = world.ObjectPose(*o, index.get());
            const float x = pose.m3, z = pose.m11;
            if (boundsOn && !(bounds.min_x <= x && x <= bounds.max_x && bounds.min_z <= z &&
                              z <= bounds.max_z)) {
                continue;
            }
            if (circleOn) {
                // Squared distances avoid a root, and the rim counts as inside: with radius 5, an
                // object 3 and 4 away gives 9 + 16 = 25 and stays.
                const double dx = static_cast<double>(x) - nx;
                const double dz = static_cast<double>(z) - nz;
                if (!(dx * dx + dz * dz <= radius * radius)) continue;
            }
        }
        // Counted before the cursor test, so with 120 matches and a limit of 50 each of the three
        // pages reports 120.
        ++total;
        if (o->id <= after) continue;
        if (listed < limit) {
            page.Add(ObjectJson(world, *o, false, ObjectRevision(o->id)));
            last = o->id;
            ++listed;
        } else {
            // The loop goes on after the page is full, because total still needs the remaining
            // matches.
            more = true;
        }
    }
    Json result = Json::Object();
    result.Set("objects", std::move(page));
    result.Set("total", Json::Int(total));
    if (more) result.Set("next_cursor", Json::Text("a:" + std::to_string(last)));
    return Outcome::Success(std::move(result));
}

// Answers in the order of the request, and an id given twice is returned twice. Ids not found do
// not fail the call; they come back in missing exactly as they were sent.
Outcome AuthoringService::GetObjects(const Json& arguments) {
    Json objects = Json::Array();
    Json missing = Json::Array();
    const Json& ids = arguments.At("ids");
    if (ids.type == Json::TypeArray) {
        for (const Json& element : ids.items) {
            const auto id = static_cast<std::int32_t>(element.IntOr(0));
            if (const core::SceneObject* o = world.document.Find(id)) {
                objects.Add(ObjectJson(world, *o, true, ObjectRevision(id)));
            } else {
                missing.Add(element);
            }
        }
    }
    Json result = Json::Object();
    result.Set("objects", std::move(objects));
    result.Set("missing", std::move(missing));
    return Outcome::Success(std::move(result));
}

// Pages like QueryObjects, but by text id. The category must match exactly, while query may be
// found in the id, the name or the category, ignoring case.
Outcome AuthoringService::ListAssets(const Json& arguments) {
    const std::string query = arguments.At("query").TextOr("");
    const std::string category = arguments.At("category").TextOr("");
    const std::string cursor = AfterCursor(arguments);
    const std::int64_t limit = PageLimit(arguments);
    std::vector<const core::SceneAsset*> sorted;
    // A world without a runtime has no library to list: it answers as an
    // empty one instead of letting World::Assets throw into the frame loop.
    if (world.runtime != nullptr) {
        for (const core::SceneAsset& entry : world.Assets().entries) {
            // Retired assets are dropped before counting, so they are missing from total too.
            if (!entry.retired) sorted.push_back(&entry);
        }
    }
    // This order and the cursor comparison below must stay the same string comparison, or pages
    // would skip or repeat assets.
    std::sort(sorted.begin(), sorted.end(),
              [](const core::SceneAsset* a, const core::SceneAsset* b) { return a->id < b->id; });
    Json page = Json::Array();
    std::int64_t total = 0, listed = 0;
    std::string last;
    bool more = false;
    for (const core::SceneAsset* a : sorted) {
        if (!category.empty() && a->category != category) continue;
        if (!query.empty() && !Contains(a->id, query) && !Contains(a->name, query) &&
            !Contains(a->category, query)) {
            continue;
        }
        ++total;
        // The cursor's asset need not exist any more: after "a:lamp" the page starts at the first
        // id greater than "lamp".
        if (!cursor.empty() && !(a->id > cursor)) continue;
        if (listed < limit) {
            page.Add(AssetJson(*a));
            last = a->id;
            ++listed;
        } else {
            more = true;
        }
    }
    Json result = Json::Object();
    result.Set("assets", std::move(page));
    result.Set("total", Json::Int(total));
    if (more) result.Set("next_cursor", Json::Text("a:" + last));
    return Outcome::Success(std::move(result));
}

}  // namespace quorin::authoring
