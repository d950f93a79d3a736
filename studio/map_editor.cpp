#include "studio/map_editor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "asset_pipeline/asset_library.h"
#include "asset_pipeline/asset_photos.h"
#include "authoring/service/inspection/world_session.h"
#include "core/foundation/path_text.h"
#include "core/world/world.h"
#include "studio/lab/physics_lab.h"
#include "studio/viewport/object_tools.h"
#include "ui/ui.h"

namespace quorin::editor {

namespace {

struct TerrainBox {
    float minX, maxX, minY, maxY, minZ, maxZ;
};

TerrainBox BoxOf(const core::Terrain& terrain) {
    float low = 0.0f, high = 0.0f;
    const auto& heights = terrain.heights;
    if (!heights.empty()) {
        const auto [lo, hi] = std::minmax_element(heights.begin(), heights.end());
        low = *lo;
        high = *hi;
    }
    return {terrain.originX - 0.5f * terrain.width,
            terrain.originX + 0.5f * terrain.width,
            low - 1.0f,
            high + 1.0f,
            terrain.originZ - 0.5f * terrain.depth,
            terrain.originZ + 0.5f * terrain.depth};
}

// Narrows [enter, leave] to the distances at which the ray lies in the slab.
bool ClipSlab(float origin, float direction, float low, float high, float& enter, float& leave) {
    if (!(std::fabs(direction) >= 1e-8f)) return origin >= low && origin <= high;
    float a = (low - origin) / direction;
    float b = (high - origin) / direction;
    if (a > b) std::swap(a, b);
    enter = std::max(enter, a);
    leave = std::min(leave, b);
    return enter <= leave;
}

// The play area objects may stand in: the old round field or the terrain rectangle.
bool InsidePlayArea(const core::Terrain& terrain, float x, float z) {
    return InsideMap(terrain, x, z);
}

}  // namespace

MapEditor::MapEditor() {
    walkerBody.radius = 0.3f;
    walkerBody.height = 1.8f;
    walkerBody.step = 0.35f;
    walkerBody.jumpSpeed = 6.5f;
}

MapEditor::~MapEditor() {
    session.ReleaseMap();
    Release();
    lab.reset();
    context.reset();
}

EditorContext& MapEditor::Context(const core::World& world) {
    files.workingFolder = workingFolder;
    files.programFolder = programFolder;
    files.terrainFolder = world.paths.Terrain();
    if (context && &context->world == &world) return *context;
    // The context only forwards; the world stays the caller's, constant or not.
    auto& writable = const_cast<core::World&>(world);
    context = std::make_unique<EditorContext>(writable, files, previews);
    return *context;
}

void MapEditor::Init(EditorContext& ctx, const std::function<void(int, int)>&) {
    previews.photos.folder = core::AssetPhotos::DefaultFolder();
    previews.Init(core::FileLocator{workingFolder, programFolder});
    // The library lists its packages from the index only when refreshed, so
    // the catalogue held just what the world had loaded until the first
    // focus, and that first listing said every package of an unchanged
    // project was new. Listed here, the whole library is the catalogue as
    // first loaded, and a refresh counts only what came after it.
    if (interactive && ctx.world.runtime != nullptr) ctx.Assets().Refresh();
    QuietScriptChecks(ctx);
}

void MapEditor::Enter(EditorContext& ctx) {
    Cancel();
    playRequested = false;
    ctx.InterruptGame();
    syncedRevision = ctx.document.revision;
    if (session.checkpointPath != mapPath) session.DropCheckpoint();
    session.timer = 0.0f;
    if (bookmarksPath != mapPath) LoadBookmarks();
    RememberRecentMap();
    if (!mapWritable) SayFirst(SaveBlockedNotice());
    // What was just read is what a later save compares the file with.
    session.RememberDisk(mapPath);
    // Only a person's editor marks the map it holds: an automated run and
    // the editor objects of tests leave the folders as they found them.
    mapHeldElsewhere = interactive && !session.HoldMap(mapPath);
    OfferRecovery();
    // First, so that a status line too narrow for the whole still shows it;
    // an open recovery question speaks alone, and the notice follows its answer.
    if (mapHeldElsewhere && !session.recoveryOpen) {
        status = HeldNotice().substr(1) + (status.empty() ? "" : " " + status);
    }
}

std::string MapEditor::HeldNotice() const {
    if (!mapHeldElsewhere) return {};
    return " Outro editor em execução também está com " + core::Utf8Of(mapPath.filename()) +
           " aberto: se os dois salvarem, cada um pergunta antes de substituir o que o outro "
           "gravou.";
}

std::string MapEditor::SaveBlockedNotice() const {
    if (mapUnreadable.empty())
        return "Mapa inválido: salvamento bloqueado para preservar o arquivo.";
    if (mapFolderUnreadable) {
        return mapUnreadable +
               " Nada será gravado nela nesta sessão; o editor mostra um mapa vazio.";
    }
    return mapUnreadable +
           " O arquivo ficou como estava e nada será gravado nele nesta sessão; o editor mostra um "
           "mapa vazio em seu lugar.";
}

std::string MapEditor::UnreadableMapRefusal() const {
    if (mapFolderUnreadable) return mapUnreadable + " Nada foi gravado nela.";
    return mapUnreadable +
           " Nada foi gravado sobre ele; abra outro mapa por Projeto > Abrir mapas.";
}

void MapEditor::SayFirst(const std::string& sentence) {
    const std::string greeting = kGreeting;
    if (status.rfind(greeting, 0) == 0) {
        status = sentence + status.substr(greeting.size());
    } else if (status.empty()) {
        status = sentence;
    } else {
        status = sentence + " " + status;
    }
}

// Focus regained or the library changed: re-read the library, then check the
// scripts and read the script console.
void MapEditor::Activated(core::World& world) {
    EditorContext& ctx = Context(world);
    RefreshLibrary(ctx, false);
    QuietScriptChecks(ctx);
}

void MapEditor::RefreshLibrary(EditorContext& ctx, bool byUser) {
    // No stroke or gesture may hold a catalogue entry while it grows.
    FinishStroke(ctx);
    core::AssetLibrary& assets = ctx.Assets();
    // Packages the service registered since the last update count as new too.
    const std::size_t before = std::min(assets.entries.size(), libraryEntriesSeen);
    assets.Refresh();
    // A package that went away keeps its retired slot: the list only grows.
    const std::size_t added = assets.entries.size() - std::min(before, assets.entries.size());
    libraryEntriesSeen = assets.entries.size();
    // Renamed or rebuilt packages get new photo keys; the pictures stay until replaced.
    previews.SyncThumbnails(assets);
    if (added == 0) {
        if (byUser) {
            status = "Biblioteca relida: nenhum pacote novo. Pacotes com problema aparecem no log.";
        }
        return;
    }
    ctx.Synchronize();
    status =
        std::string(byUser ? "Biblioteca relida: " : "Biblioteca atualizada automaticamente: ") +
        std::to_string(added) + (added == 1 ? " pacote novo." : " pacotes novos.");
}

void MapEditor::Cancel() {
    gesture.placement.clear();
    gesture.placementJoints.clear();
    gesture.placing.clear();
    gesture.placingJoints.clear();
    gesture.placeHit = false;
    gesture.placeFits = false;
    if (gesture.kind == Gesture::Box || gesture.kind == Gesture::Press) {
        gesture.kind = Gesture::None;
        gesture.boxDragged = false;
    }
    orbiting = false;
    gesture.placementPending = false;
    gesture.placementPendingDrop = false;
    waterfallPanel.placingWaterfall = false;
    library.awaitedAsset.clear();
    library.awaitingAsset = false;
    pendingCharacter = false;
}

void MapEditor::FinishStroke(EditorContext& ctx) {
    if (brushes.stroke.open) EndStroke(ctx);
    if (terrain.rampActive) EndRamp(ctx);
    if (gesture.kind != Gesture::None) CommitGesture(ctx);
    // The lake and feature handle drags end with their step too.
    if (waterStroke.open) waterStroke.Finish(ctx.document);
    terrain.waterDragged = -1;
    if (features.stroke.open) features.stroke.Finish(ctx.document);
    features.dragged = -1;
}

void MapEditor::Release() {
    previews.Release();
    ReleaseTerrainDebug();
}

void MapEditor::Init(core::World& world, const std::function<void(int, int)>& progress) {
    Init(Context(world), progress);
}
void MapEditor::Enter(core::World& world) { Enter(Context(world)); }
void MapEditor::MapLoaded(core::World& world) { MapLoaded(Context(world)); }

// Everything held about the previous map goes: gestures, selection, the
// hierarchy's rows, the viewer and the maps dialog; the tools and the camera
// start over on the new terrain.
void MapEditor::MapLoaded(EditorContext& ctx) {
    // 1. No gesture survives into another document.
    gesture.kind = Gesture::None;
    gesture.gestureKind = 0;
    gesture.active = GizmoHandle::None;
    gesture.boxSelecting = false;
    gesture.boxDragged = false;
    gesture.renameTarget = 0;
    gesture.jointDrag = -1;
    gesture.stroke.Drop();
    gesture.moves = MoveSet{};
    gesture.moveSet = MoveSet{};

    // 2. Selection, hierarchy and viewer.
    selection.ids.clear();
    outliner = OutlinerState{};
    outlinerTree = OutlinerTree{};
    outlinerRows.clear();
    rowClickId = 0;
    viewer.viewerIndex = -1;

    // 3. The maps dialog that asked for this map has done its work.
    mapsDialog.mapsOpen = false;
    mapsDialog.mapsFocus = -1;
    textField = -1;

    // 4. Modes: the relief tool, except on a legacy map, whose automatic
    // scenery the relief tools would throw away.
    const core::Terrain& t = ctx.document.scene.terrain;
    physicsMode = false;
    physicsPanel.simulating = false;
    physicsPanel.accumulator = 0.0f;
    environmentMode = false;
    charactersMode = false;
    terrainMode = !t.legacyField;
    terrainTool = 0;

    // 5. The camera frames the whole terrain from its centre.
    const float side = std::max(t.width, t.depth);
    camera.flying = false;
    camera.target = {t.originX, ctx.Height(t.originX, t.originZ) + 1.0f, t.originZ};
    camera.yaw = 0.45f;
    camera.pitch = 0.78f;
    camera.distance = std::max(12.0f, 0.95f * side);
    camera.view = 0;

    // 6. A brush about a sixteenth of the map across, within the radius bounds.
    const float spacing = side / static_cast<float>(std::max(1, t.samples - 1));
    terrain.radius = std::min(std::max(14.0f, side / 2.0f),
                              std::max({1.0f, 1.5f * spacing, 4.0f, side / 32.0f}));

    // 7, 8. Say so, then enter the map.
    status = "Mapa aberto: " + ctx.document.scene.name + ".";
    Enter(ctx);
    // The copies listed are this map's, with any checkpoint entering it set aside.
    RefreshBackups();
}

void MapEditor::FinishStroke(core::World& world) { FinishStroke(Context(world)); }

void MapEditor::SetMode(core::World& world, Mode mode) { SetMode(Context(world), mode); }

bool MapEditor::Viewport(const UI& ui, Vector2 point) const {
    const Rectangle r =
        ui.R(viewportRect.x, viewportRect.y, viewportRect.width, viewportRect.height);
    if (r.height <= 0.0f) return false;
    if (point.x < r.x || point.y < r.y || point.x >= r.x + r.width || point.y >= r.y + r.height) {
        return false;
    }
    if (ui.shared && ui.shared->router.Blocked(point, 0)) return false;
    const Rectangle g = GizmoArea();
    if (g.width > 0.0f) {
        const Rectangle gp = ui.R(g.x, g.y, g.width, g.height);
        if (point.x >= gp.x && point.y >= gp.y && point.x < gp.x + gp.width &&
            point.y < gp.y + gp.height) {
            return false;
        }
    }
    return true;
}

Rectangle MapEditor::GizmoArea() const {
    const Rectangle& v = viewportRect;
    if (v.height <= 220.0f || v.width <= 420.0f) return Rectangle{};
    return Rectangle{v.x + v.width - 82.0f, v.y + 40.0f, 76.0f, 76.0f};
}

bool MapEditor::GroundRay(Ray ray, Vector3& hit, const EditorContext& ctx) const {
    const core::Terrain& t = ctx.document.scene.terrain;
    const TerrainBox box = BoxOf(t);
    float enter = 0.0f;
    float leave = std::numeric_limits<float>::max();
    if (!ClipSlab(ray.position.x, ray.direction.x, box.minX, box.maxX, enter, leave) ||
        !ClipSlab(ray.position.y, ray.direction.y, box.minY, box.maxY, enter, leave) ||
        !ClipSlab(ray.position.z, ray.direction.z, box.minZ, box.maxZ, enter, leave)) {
        return false;
    }
    if (!(leave > enter) || !std::isfinite(enter) || !std::isfinite(leave)) return false;
    // Below two samples a side there is no spacing to step by; a fixed step
    // keeps the march finite.
    float step = 0.2f;
    if (t.samples >= 2) {
        const float n = static_cast<float>(t.samples - 1);
        step = std::min(0.4f * std::min(t.width / n, t.depth / n), 0.2f);
    }
    if (!(step > 0.0f)) step = 0.2f;
    auto above = [&](float distance) {
        const float x = ray.position.x + ray.direction.x * distance;
        const float y = ray.position.y + ray.direction.y * distance;
        const float z = ray.position.z + ray.direction.z * distance;
        return y - ctx.Height(x, z);
    };
    float previous = above(enter);
    float distance = enter;
    bool crossed = false;
    // The box is finite, so the march is too; the cap only guards against a
    // ray that is not a number in some component.
    for (long samples = 0; distance < leave && samples < 50'000'000L; ++samples) {
        distance += step;
        const float a = above(distance);
        if (a <= 0.0f && previous > 0.0f) {
            crossed = true;
            break;
        }
        previous = a;
    }
    if (!crossed) return false;
    float low = distance - step, high = distance;
    for (int i = 0; i < 12; ++i) {
        const float middle = 0.5f * (low + high);
        if (above(middle) > 0.0f) {
            low = middle;
        } else {
            high = middle;
        }
    }
    const float at = 0.5f * (low + high);
    hit = Vector3{ray.position.x + ray.direction.x * at, ray.position.y + ray.direction.y * at,
                  ray.position.z + ray.direction.z * at};
    return InsidePlayArea(t, hit.x, hit.z);
}

std::string MapEditor::Number(float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(value));
    return text;
}

void MapEditor::FocusView(core::World& world, float x, float z) {
    EditorContext& ctx = Context(world);
    if (PartitionedWorld()) worldSession->FocusNow(ctx.document, x, z);
    const core::Terrain& t = ctx.document.scene.terrain;
    x = std::clamp(x, t.originX - 0.5f * t.width, t.originX + 0.5f * t.width);
    z = std::clamp(z, t.originZ - 0.5f * t.depth, t.originZ + 0.5f * t.depth);
    camera.target = {x, ctx.Height(x, z) + 1.0f, z};
}

bool MapEditor::PartitionedWorld() const {
    return worldSession != nullptr && worldSession->attached;
}

void MapEditor::RenderThumbnail(EditorContext& ctx, int assetIndex) {
    previews.RenderThumbnail(ctx.Assets(), assetIndex);
}

bool MapEditor::OwnsKeyboard() const {
    return session.QuestionOpen() || labOpen || palette.paletteOpen || shortcuts.shortcutsOpen ||
           aboutOpen || mapsDialog.mapsOpen || gesture.renameTarget != 0 ||
           outliner.outlinerSearchTyping || terrain.namingPreset || library.librarySearchTyping ||
           library.folderNameOpen || textField >= 0 || viewer.viewerIndex >= 0 ||
           widgets.typingId >= 0 || menus.openMenu >= 0 || uiTextFocus;
}

bool MapEditor::DocumentGestureOpen() const {
    return brushes.stroke.open || fieldStroke.open || waterStroke.open || features.stroke.open ||
           (widgets.draggedId >= 0 && fieldDrag) || !gesture.placement.empty() ||
           !gesture.placing.empty() || gesture.kind != Gesture::None || gesture.placementPending ||
           gesture.gestureKind != 0 || gesture.renameTarget != 0 || session.QuestionOpen();
}

bool MapEditor::Busy() const {
    return !importJobs.empty() || !composeJobs.empty() || physicsPanel.simulating;
}

}  // namespace quorin::editor
