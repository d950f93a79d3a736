// The selected road, region or scatter area in the viewport: the point
// gesture, the draped outlines of every feature and the handle probe.

#include <algorithm>
#include <cmath>

#include "core/render/debug_draw.h"
#include "core/render/draw_state.h"
#include "core/render/overlay.h"
#include "core/rhi/api.h"
#include "core/rhi/frame_state.h"
#include "core/world/world.h"
#include "studio/map_editor.h"
#include "studio/terrain/feature_points.h"
#include "studio/terrain/viewport_handles.h"
#include "ui/palette.h"
#include "ui/ui.h"

namespace quorin::editor {

namespace {

using Kind = FeaturesPanelState::Kind;
using Change = FeaturesPanelState::Change;

// One segment laid over the ground in pieces of about 2 m.
void Drape(const core::OverlayLines& lines, const core::Terrain& t, core::FeaturePoint a,
           core::FeaturePoint b, float width, Color color) {
    const float length = std::hypot(b.x - a.x, b.z - a.z);
    // An infinite or NaN length has no defined conversion to int, so it is turned away before the
    // piece count is worked out.
    if (!std::isfinite(length)) return;
    // A segment inside the map never needs more pieces than this.
    const int n = std::clamp(static_cast<int>(length / 2.0f), 1, 4096);
    // Gives piece end j, with the ground height sampled at that spot instead of blended from the
    // two ends. A 7 m segment gets 3 pieces, and one shorter than 2 m gets a single piece.
    auto at = [&](int j) {
        const float f = static_cast<float>(j) / static_cast<float>(n);
        const float x = a.x + (b.x - a.x) * f, z = a.z + (b.z - a.z) * f;
        return Vector3{x, feature_points::Ground(t, x, z) + feature_points::Lift, z};
    };
    Vector3 from = at(0);
    for (int j = 1; j <= n; ++j) {
        const Vector3 to = at(j);
        lines.Line(from, to, width, color, color);
        from = to;
    }
}

}  // namespace

// Runs one step of the point gesture. A drag in progress is handled first, then hovering, deletion
// and a new press, each stage returning when it has used the input. A drag edits the document's
// scene directly between BeginInPlace and Finish, while a deletion goes through Commit.
void MapEditor::UpdateFeatureEditing(EditorContext& ctx, const UI& ui, Vector2 pointer, bool over,
                                     bool pressed, bool held, bool deletePressed) {
    FeaturesPanelState& f = features;
    f.hoveredPoint = -1;
    f.hoveredMidpoint = -1;
    // Used when the selection is cleared or its feature can no longer be found, so that a stroke
    // begun earlier isn't left open.
    auto endDrag = [&] {
        if (f.stroke.open) f.stroke.Finish(ctx.document);
        f.dragged = -1;
    };
    if (f.selected == 0) {
        endDrag();
        return;
    }
    core::Scene& scene = ctx.document.scene;
    std::vector<core::FeaturePoint> points;
    bool closed = false;
    if (!feature_points::Points(scene, f.kind, f.selected, points, closed)) {
        endDrag();
        return;
    }
    std::uint64_t inserted = 0;
    // This comes before the test of `over`, so letting go of the button outside the viewport still
    // ends the drag.
    if (f.dragged >= 0) {
        if (held) {
            const Ray ray = PointerRayAt(ui, pointer);
            // The pointer ray is met with the horizontal plane at dragHeight. A nearly level ray
            // would divide by almost zero, so the point stays put for that call.
            if (over && std::fabs(ray.direction.y) > 0.0001f) {
                // With the ray starting at height 10, the plane at 2 and a downward slope of -0.5,
                // t is 16. A negative t means that the plane lies behind the ray.
                const float t = (f.dragHeight - ray.position.y) / ray.direction.y;
                if (t > 0.0f && std::isfinite(t)) {
                    // The result can be ignored: a refused move puts the feature back as it was,
                    // so the point waits at its last accepted place while the drag goes on.
                    feature_points::Edit(scene, f.kind, f.selected, Change::Move,
                                         static_cast<std::uint64_t>(f.dragged),
                                         ray.position.x + t * ray.direction.x,
                                         ray.position.z + t * ray.direction.z, inserted);
                }
            }
            f.hoveredPoint = f.dragged;
            return;
        }
        f.dragged = -1;
        // Only a drag that became an undo step is announced.
        const std::uint64_t revision = ctx.document.revision;
        if (f.stroke.Finish(ctx.document) && ctx.document.revision != revision) {
            status = f.kind == Kind::Road
                         ? "Traçado da estrada alterado; Assar aplica ao relevo. Ctrl Z desfaz."
                         : "Área alterada. Ctrl Z desfaz.";
        }
        return;
    }
    if (!over) return;
    const Camera3D cam = Camera();
    const Rectangle view =
        ui.R(viewportRect.x, viewportRect.y, viewportRect.width, viewportRect.height);
    // Kept in a variable because a press below takes the drag height from the same handles that
    // were picked.
    const std::vector<Vector3> controls =
        feature_points::Controls(scene, f.kind, f.selected, false);
    f.hoveredPoint = handles::Pick(handles::Project(controls, cam, view), pointer);
    // Points win over midpoints. Midpoints are tried when no point is under the pointer, so the
    // two hover numbers are not both set.
    if (f.hoveredPoint < 0) {
        f.hoveredMidpoint = handles::Pick(
            handles::Project(feature_points::Controls(scene, f.kind, f.selected, true), cam, view),
            pointer);
    }
    if (deletePressed && f.hoveredPoint >= 0) {
        // The removal is tried on a copy, so a refusal leaves the document alone and no stroke is
        // needed. The two zeros are a position that Remove doesn't read.
        core::Scene copy = scene;
        if (feature_points::Edit(copy, f.kind, f.selected, Change::Remove,
                                 static_cast<std::uint64_t>(f.hoveredPoint), 0.0f, 0.0f,
                                 inserted)) {
            Commit(ctx, std::move(copy), false);
            // The old number may lie past the end of the shorter list, so the picked point goes
            // back to the first.
            f.pickedPoint = 0;
            status = f.kind == Kind::Road ? "Nó apagado. Ctrl Z desfaz."
                                          : "Vértice apagado. Ctrl Z desfaz.";
        } else {
            status = f.kind == Kind::Road
                         ? "A estrada precisa de pelo menos dois nós."
                         : "A área precisa de pelo menos três vértices, com área dentro do mapa.";
        }
        // The number was found before the removal and could now mean another point, which
        // FeatureOverlay would light up.
        f.hoveredPoint = -1;
        return;
    }
    if (!pressed) return;
    if (f.hoveredPoint >= 0) {
        f.stroke.BeginInPlace(ctx.document);
        f.dragged = f.pickedPoint = f.hoveredPoint;
        // The height is fixed at the press and includes the lift, so the drag plane passes through
        // the handle itself. Ground that rises or falls under the moving point doesn't shift the
        // plane.
        f.dragHeight = controls[static_cast<std::size_t>(f.hoveredPoint)].y;
        return;
    }
    if (f.hoveredMidpoint < 0) return;
    // The stroke opens before the insertion, so the new point and the drag that follows it are
    // closed by the same Finish.
    f.stroke.BeginInPlace(ctx.document);
    core::Scene& live = ctx.document.scene;
    if (feature_points::Edit(live, f.kind, f.selected, Change::Insert,
                             static_cast<std::uint64_t>(f.hoveredMidpoint), 0.0f, 0.0f, inserted)) {
        f.dragged = f.pickedPoint = static_cast<int>(inserted);
        // The handles are worked out again because the earlier list lacks the new point. The drag
        // carries on from its height as if the point had been pressed.
        const std::vector<Vector3> now = feature_points::Controls(live, f.kind, f.selected, false);
        f.dragHeight = inserted < now.size() ? now[inserted].y : 0.0f;
        return;
    }
    // Edit has already restored the scene, but the stroke was opened before the attempt and still
    // has to be closed.
    f.stroke.Finish(ctx.document);
    status = "Esse traçado já tem o máximo de pontos.";
}

// Projects the handles with the same camera and view rectangle as UpdateFeatureEditing, so the
// result is where that handle can be picked. An index past the end, or a handle that isn't shown,
// gives (-1, -1).
Vector2 MapEditor::TestFeatureHandle(const EditorContext& ctx, const UI& ui, std::uint64_t index,
                                     bool midpoint) const {
    const std::vector<Vector3> controls =
        feature_points::Controls(ctx.document.scene, features.kind, features.selected, midpoint);
    const Rectangle view =
        ui.R(viewportRect.x, viewportRect.y, viewportRect.width, viewportRect.height);
    const auto list = handles::Project(controls, Camera(), view);
    if (index >= list.size() || !list[index].shown) return {-1.0f, -1.0f};
    return list[index].at;
}

Vector2 MapEditor::TestFeatureHandle(const core::World& world, const UI& ui, std::uint64_t index,
                                     bool midpoint) {
    return TestFeatureHandle(Context(world), ui, index, midpoint);
}

void MapEditor::FeatureOverlay(EditorContext& ctx) {
    if (!terrainMode || terrainTool != 4 || mapsDialog.mapsOpen) return;
    const core::Scene& scene = ctx.document.scene;
    const core::Terrain& t = scene.terrain;
    if (t.heights.empty()) return;
    const Camera3D cam = Camera();
    const float pixel = handles::PixelSize(cam, core::FramebufferHeight());
    const core::OverlayLines lines(cam, core::FramebufferHeight());
    const FeaturesPanelState& f = features;
    // Returns the colour and sets the width for one feature. The kind is compared along with the
    // id, because the selection is the pair of them.
    auto style = [&](Kind kind, int id, Color base, float& width) {
        const bool lit = f.kind == kind && f.selected == id;
        width = lit ? 2.5f : 1.5f;
        return WithAlpha(base, lit ? 255 : 89);
    };
    float width = 1.5f;
    for (const core::SceneRoad& road : scene.roads) {
        const Color c = style(Kind::Road, road.id, tk::Focus, width);
        // A road is open, so its last node isn't joined to its first, and a road with one node
        // draws nothing.
        for (std::size_t i = 1; i < road.nodes.size(); ++i) {
            Drape(lines, t, {road.nodes[i - 1].x, road.nodes[i - 1].z},
                  {road.nodes[i].x, road.nodes[i].z}, width, c);
        }
    }
    // Reads `width` by reference, so style must be called for the feature before its outline is
    // drawn.
    auto outline = [&](const std::vector<core::FeaturePoint>& p, Color c) {
        for (std::size_t i = 0; i < p.size(); ++i)
            Drape(lines, t, p[i], p[(i + 1) % p.size()], width, c);
    };
    for (const core::SceneRegion& region : scene.regions) {
        const Color c = style(Kind::Region, region.id, tk::Success, width);
        outline(region.polygon, c);
    }
    for (const core::SceneScatter& rule : scene.scatters) {
        if (rule.region != 0) continue;
        const Color c = style(Kind::Scatter, rule.id, tk::Warning, width);
        outline(rule.polygon, c);
    }
    if (f.selected != 0) {
        // The size is given in pixels and turned into a world radius for the handle's position.
        // Points not in front of the camera, and radii that are not finite and positive, are
        // skipped.
        auto sphere = [&](Vector3 at, float pixels, Color color) {
            if (!handles::InFront(cam, at)) return;
            const float r = handles::Radius(cam, pixel, at, pixels);
            if (std::isfinite(r) && r > 0.0f) core::debug_draw::Sphere(at, r, color);
        };
        const auto middles = feature_points::Controls(scene, f.kind, f.selected, true);
        for (std::size_t i = 0; i < middles.size(); ++i) {
            if (static_cast<int>(i) == f.hoveredMidpoint)
                sphere(middles[i], 5.0f, tk::Text);
            else
                sphere(middles[i], 3.5f, WithAlpha(tk::Focus, 153));
        }
        const auto points = feature_points::Controls(scene, f.kind, f.selected, false);
        for (std::size_t i = 0; i < points.size(); ++i) {
            const int k = static_cast<int>(i);
            // The picked point stays lit after the drag ends, but for roads only; in an area, just
            // the hovered or dragged point is lit.
            const bool lit = k == f.hoveredPoint || k == f.dragged ||
                             (f.kind == Kind::Road && k == f.pickedPoint);
            sphere(points[i], lit ? 7.0f : 5.0f, lit ? tk::Text : tk::Focus);
        }
    }
    // The batch is flushed before the two states change, and depth writing and culling are left on
    // for what is drawn next.
    core::rhi::FlushBatch();
    core::rhi::SetDepthWrite(true);
    core::rhi::SetCulling(true);
}

}  // namespace quorin::editor
