// The asset viewer's state: opening it on an entry, the details of the side
// panel, the stage and panel rectangles, the orbit pose and its limits.

#include "studio/assets/viewer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>

#include "asset_pipeline/asset_library.h"
#include "core/foundation/path_text.h"
#include "core/world/world.h"
#include "studio/assets/library.h"
#include "studio/map_editor.h"

namespace quorin::editor {

// Keeps the asset viewer's state and rules: how counts and sizes read, how far the camera may turn
// and zoom, and where stage and panel lie. OpenViewer selects an entry, requests its model and has
// FillViewerInfo gather a snapshot into viewer.info, stamped with the load generation so that the
// drawing can tell when it is out of date. A viewerIndex below 0 means the viewer is closed.
// ViewerStage and ViewerPanel start from the same dock rectangle and panel width, which keeps them
// side by side.
std::string Thousands(std::int32_t value) {
    // Negating INT32_MIN in 32 bits overflows; the magnitude fits in 64.
    const std::int64_t wide = value;
    const std::uint64_t magnitude =
        wide < 0 ? static_cast<std::uint64_t>(-wide) : static_cast<std::uint64_t>(wide);
    std::string digits = std::to_string(magnitude);
    std::string grouped;
    const std::size_t n = digits.size();
    for (std::size_t i = 0; i < n; ++i) {
        // A dot goes in wherever a multiple of three digits remains: with seven digits, before i =
        // 1 and i = 4.
        if (i > 0 && (n - i) % 3 == 0) grouped += '.';
        grouped += digits[i];
    }
    return value < 0 ? "-" + grouped : grouped;
}

std::string ViewerSizeText(const BoundingBox& box) {
    const auto fixed = [](float v) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.2f", static_cast<double>(v));
        std::string text = buffer;
        std::replace(text.begin(), text.end(), '.', ',');
        return text;
    };
    return fixed(box.max.x - box.min.x) + " × " + fixed(box.max.y - box.min.y) + " × " +
           fixed(box.max.z - box.min.z) + " m";
}

std::int32_t ManifestCount(const std::string& text) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // Text too large even for 64 bits leaves value unset, so the sign alone picks the limit.
    if (ec == std::errc::result_out_of_range) {
        return text.starts_with("-") ? std::numeric_limits<std::int32_t>::min()
                                     : std::numeric_limits<std::int32_t>::max();
    }
    // Empty text and trailing characters, as in "12 k", both give 0. A number such as 3000000000
    // parses and is then clamped to 2147483647.
    if (ec != std::errc() || ptr != end) return 0;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

void ResetViewerPose(ViewerState& viewer) {
    viewer.viewerYaw = 0.6f;
    viewer.viewerPitch = 0.35f;
    viewer.viewerZoom = 1.0f;
}

void OrbitViewer(ViewerState& viewer, Vector2 movement) {
    // A single NaN would stay in the pose for good, since each later step adds to it.
    if (!std::isfinite(movement.x) || !std::isfinite(movement.y)) return;
    viewer.viewerYaw -= 0.008f * movement.x;
    // Yaw turns without limit. Pitch stops at 1.5, just short of a right angle in radians.
    viewer.viewerPitch = std::clamp(viewer.viewerPitch + 0.006f * movement.y, -0.6f, 1.5f);
}

void ZoomViewer(ViewerState& viewer, float notches) {
    if (!std::isfinite(notches)) return;
    // Each notch multiplies the distance by 0.88, so two give about 0.77 and two back undo them,
    // unless a limit cut in.
    viewer.viewerZoom = std::clamp(viewer.viewerZoom * std::pow(0.88f, notches), 0.35f, 4.0f);
}

float ViewerPanelWidth(float areaWidth) {
    if (areaWidth < 560.0f) return 0.0f;
    // 32% of the area within limits: 560 gives 240, 900 gives 288, and from 1000 on it stays at
    // 320.
    return std::round(std::clamp(0.32f * areaWidth, 240.0f, 320.0f));
}

void MapEditor::OpenViewer(EditorContext& ctx, int index) {
    core::AssetLibrary& assets = ctx.Assets();
    if (index < 0 || static_cast<std::size_t>(index) >= assets.entries.size()) return;
    // Must run before the index is set: the pose resets when the viewer was closed, while stepping
    // between assets keeps the camera.
    if (viewer.viewerIndex < 0) ResetViewerPose(viewer);
    Cancel();
    viewer.viewerIndex = index;
    viewer.viewerOrbiting = false;
    viewer.panelScroll = 0.0f;
    const core::SceneAsset& entry = assets.entries[static_cast<std::size_t>(index)];
    if (AssetLoadable(entry)) assets.Request(entry.id);
    FillViewerInfo(ctx);
    status =
        "Visualizador: arraste para girar, a roda aproxima, as setas trocam o asset, M "
        "mostra a malha, R reinicia a câmera.";
}

void MapEditor::FillViewerInfo(EditorContext& ctx) {
    if (viewer.viewerIndex < 0) return;
    const core::AssetLibrary& assets = ctx.Assets();
    if (static_cast<std::size_t>(viewer.viewerIndex) >= assets.entries.size()) return;
    const core::SceneAsset& entry = assets.entries[static_cast<std::size_t>(viewer.viewerIndex)];
    ViewerState::Info info;
    info.kind = AssetTypeLabel(assets, entry);
    if (!entry.manifestPath.empty()) {
        // The manifest key depends on the kind; an empty value falls back to the manifest's own
        // file name.
        info.file = entry.kind == 1 ? entry.manifest.Text("tronco", "")
                                    : entry.manifest.Text("modelo", "modelo.glb");
        if (info.file.empty()) info.file = core::Utf8Of(entry.manifestPath.filename());
    } else {
        info.file = "gerado por código, sem arquivo";
    }
    info.size = ViewerSizeText(entry.bounds);
    info.meshCount = entry.model.meshCount;
    // A loaded model is counted mesh by mesh in 64 bits; before that the manifest's figures stand
    // in.
    if (entry.loaded) {
        std::int64_t triangles = 0, vertices = 0;
        for (int i = 0; i < entry.model.meshCount && entry.model.meshes; ++i) {
            triangles += entry.model.meshes[i].triangleCount;
            vertices += entry.model.meshes[i].vertexCount;
        }
        const auto narrow = [](std::int64_t v) {
            return static_cast<std::int32_t>(
                std::min<std::int64_t>(v, std::numeric_limits<std::int32_t>::max()));
        };
        info.triangles = narrow(triangles);
        info.vertices = narrow(vertices);
    } else {
        info.triangles = ManifestCount(entry.manifest.Text("triangulos", "0"));
        info.vertices = ManifestCount(entry.manifest.Text("vertices", "0"));
    }
    std::set<unsigned> seen;
    std::string textures;
    for (int i = 0; i < entry.model.materialCount && entry.model.materials; ++i) {
        const Material& material = entry.model.materials[i];
        if (!material.maps) continue;
        const Texture& t = material.maps[0].texture;
        // Skips unset textures, those at most one pixel wide and those already listed, so a
        // texture shared by several materials appears once.
        if (t.id == 0 || t.width <= 1 || !seen.insert(t.id).second) continue;
        if (!textures.empty()) textures += ", ";
        textures += std::to_string(t.width) + "×" + std::to_string(t.height);
    }
    if (textures.empty())
        textures = entry.loaded ? "nenhuma, cor por vértice" : "chegam com o modelo";
    info.colourTextures = textures;
    // DrawViewer compares this with the entry and refills the details when they differ.
    info.revision = static_cast<std::int32_t>(entry.loadGeneration);
    viewer.info = std::move(info);
}

namespace {

// The viewport area: the dock's centre below its 26-unit strip.
Rectangle ViewerArea(const Rectangle& centre) {
    return {centre.x, centre.y + 26.0f, centre.width, std::max(0.0f, centre.height - 26.0f)};
}

}  // namespace

Rectangle MapEditor::ViewerStage() const {
    const Rectangle a = ViewerArea(dock.viewRect);
    const float panel = ViewerPanelWidth(a.width);
    // One unit stays free between stage and panel: an area of 1000 leaves 679 beside a panel of
    // 320. Without a panel the stage takes the full width.
    const float width = panel > 0.0f ? a.width - panel - 1.0f : a.width;
    return {a.x, a.y + 36.0f, std::max(40.0f, width), std::max(40.0f, a.height - 36.0f)};
}

Rectangle MapEditor::ViewerPanel() const {
    const Rectangle a = ViewerArea(dock.viewRect);
    const float panel = ViewerPanelWidth(a.width);
    return {a.x + a.width - panel, a.y + 36.0f, panel, std::max(40.0f, a.height - 36.0f)};
}

}  // namespace quorin::editor
