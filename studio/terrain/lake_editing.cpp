// The selected lake or river in the viewport: its handles, the drag that
// moves, inserts and removes points, the overlay and the probe.

#include <algorithm>
#include <cmath>

#include "core/render/debug_draw.h"
#include "core/render/draw_state.h"
#include "core/render/overlay.h"
#include "core/rhi/api.h"
#include "core/rhi/frame_state.h"
#include "core/scene/water_bodies.h"
#include "studio/map_editor.h"
#include "studio/terrain/lakes.h"
#include "studio/terrain/viewport_handles.h"
#include "ui/palette.h"
#include "ui/ui.h"

namespace quorin::editor {

namespace {

// A river counts as editable whatever its node count. Any other kind needs an outline, so a body
// without one has no handles and SelectedLake never returns it.
bool Listable(const core::WaterBody& b) {
    return b.kind == core::WaterBody::River || !b.outline.empty();
}

bool IsRiver(const core::WaterBody& b) { return b.kind == core::WaterBody::River; }

// The control points of a body: its vertices or nodes, or the middles of its
// edges or spans.
std::vector<Vector3> LakeControls(const core::WaterBody& body, bool middles) {
    std::vector<Vector3> out;
    if (IsRiver(body)) {
        const auto& n = body.nodes;
        if (!middles) {
            for (const auto& node : n) out.push_back({node.x, node.level, node.z});
        } else {
            // The line of nodes is open, so n nodes give n - 1 middles. Writing the bound as i + 1
            // < n.size() also keeps an empty river from wrapping the unsigned size.
            for (std::size_t i = 0; i + 1 < n.size(); ++i) {
                out.push_back({0.5f * (n[i].x + n[i + 1].x), 0.5f * (n[i].level + n[i + 1].level),
                               0.5f * (n[i].z + n[i + 1].z)});
            }
        }
        return out;
    }
    const auto& o = body.outline;
    for (std::size_t i = 0; i < o.size(); ++i) {
        if (!middles) {
            out.push_back({o[i].x, body.level, o[i].z});
        } else {
            // The outline is closed: with four vertices, middle 3 lies between vertices 3 and 0.
            // Middle i always belongs to the edge that starts at point i, which is the index
            // InsertVertex and InsertNode expect.
            const core::WaterPoint& b = o[(i + 1) % o.size()];
            out.push_back({0.5f * (o[i].x + b.x), body.level, 0.5f * (o[i].z + b.z)});
        }
    }
    return out;
}

}  // namespace

// Looks the body up by id on each call, with 0 meaning that nothing is selected. The pointer leads
// into scene.terrain.bodies, so it must be fetched again after the list changes or when working on
// another copy of the scene.
core::WaterBody* MapEditor::SelectedLake(core::Scene& scene) const {
    if (terrain.selectedWater == 0) return nullptr;
    for (core::WaterBody& b : scene.terrain.bodies) {
        if (b.id == terrain.selectedWater) return Listable(b) ? &b : nullptr;
    }
    return nullptr;
}

const core::WaterBody* MapEditor::SelectedLake(const core::Scene& scene) const {
    // The lookup writes nothing and the result goes back to const, so both overloads can share one
    // search.
    return SelectedLake(const_cast<core::Scene&>(scene));
}

// Handles one gesture per call, in a fixed order: a running drag, then deletion, then grabbing a
// point, then inserting at a middle. Each branch returns before the next can see the same press. A
// waterDragged of 0 or more means that a drag is running and that waterStroke was opened for it.
void MapEditor::UpdateLakeEditing(EditorContext& ctx, const UI& ui, Vector2 pointer, bool over,
                                  bool pressed, bool held, bool deletePressed) {
    // Both hover marks are cleared first, so none of the early returns below leaves an old
    // highlight for LakeOverlay.
    terrain.waterHovered = -1;
    terrain.waterHoveredMidpoint = -1;
    core::Scene& scene = ctx.document.scene;
    core::WaterBody* body = SelectedLake(scene);
    if (!body) {
        // The selection can vanish in the middle of a drag. The stroke is closed here because the
        // release branch below is not reached without a body.
        if (waterStroke.open) waterStroke.Finish(ctx.document);
        terrain.waterDragged = -1;
        return;
    }
    const bool river = IsRiver(*body);
    // The drag comes before the test of over, so it survives the pointer leaving the view and
    // still ends when the button is released out there.
    if (terrain.waterDragged >= 0) {
        const std::size_t index = static_cast<std::size_t>(terrain.waterDragged);
        if (held) {
            if (over) {
                const Ray ray = PointerRayAt(ui, pointer);
                // The point slides on a horizontal plane at its own water level: one level for a
                // whole lake, one per node for a river. From a ray origin at y = 10 with direction
                // y = -0.5, a plane at 2 is met at t = (2 - 10) / -0.5 = 16.
                float plane = body->level;
                if (river && index < body->nodes.size()) plane = body->nodes[index].level;
                const Vector3 d = ray.direction, o = ray.position;
                // A ray almost parallel to the plane would divide by nearly zero and throw the
                // point far away.
                if (std::fabs(d.y) > 0.0001f) {
                    const float t = (plane - o.y) / d.y;
                    if (t > 0.0f && std::isfinite(t)) {
                        const float x = o.x + t * d.x, z = o.z + t * d.z;
                        // The move is tried directly in the live scene. When the terrain refuses
                        // it, the point stays at the last accepted place while the pointer moves
                        // on, and no sync is requested.
                        const bool moved =
                            river ? lakes::MoveNode(scene.terrain, *body, index, x, z)
                                  : lakes::MoveVertex(scene.terrain, *body, index, x, z);
                        if (moved) {
                            scene.terrain.AdvanceRevision();
                            syncRequested = true;
                        }
                    }
                }
            }
            terrain.waterHovered = terrain.waterDragged;
            return;
        }
        terrain.waterDragged = -1;
        // Only a drag that became an undo step is announced: a click that
        // moved nothing leaves Ctrl Z with the change before it.
        const std::uint64_t revision = ctx.document.revision;
        // Finish stands first in the condition, so the stroke is closed on every release, whatever
        // the revision says.
        if (waterStroke.Finish(ctx.document) && ctx.document.revision != revision) {
            status = river ? "Curso do rio alterado. Ctrl Z desfaz."
                           : "Contorno do lago alterado. Ctrl Z desfaz.";
        }
        return;
    }
    if (!over) return;
    const Camera3D cam = Camera();
    const Rectangle view =
        ui.R(viewportRect.x, viewportRect.y, viewportRect.width, viewportRect.height);
    // Points are picked before middles, so a point wins where the two overlap on screen.
    terrain.waterHovered =
        handles::Pick(handles::Project(LakeControls(*body, false), cam, view), pointer);
    if (terrain.waterHovered >= 0 && deletePressed) {
        core::Scene copy = scene;
        // The body has to be found again in the copy, because body still points into the live
        // scene. Working on the copy leaves the document untouched until Commit receives a
        // finished result.
        core::WaterBody* target = SelectedLake(copy);
        const std::size_t index = static_cast<std::size_t>(terrain.waterHovered);
        const bool removed = target && (river ? lakes::RemoveNode(copy.terrain, *target, index)
                                              : lakes::RemoveVertex(copy.terrain, *target, index));
        if (removed) {
            copy.terrain.AdvanceRevision();
            Commit(ctx, std::move(copy), true);
            // Removal shifts the later indexes down. Index 0 is still valid, since at least two
            // nodes or three vertices remain.
            terrain.selectedNode = 0;
            status = river ? "Nó apagado. Ctrl Z desfaz." : "Vértice apagado. Ctrl Z desfaz.";
        } else {
            status = river ? "O rio precisa de pelo menos dois nós."
                           : "O lago precisa de pelo menos três vértices, sem cruzar o próprio "
                             "contorno.";
        }
        terrain.waterHovered = -1;
        return;
    }
    if (terrain.waterHovered >= 0 && pressed) {
        // Grabbing changes no coordinates. The stroke opens before the first move, and the
        // following calls with held set do the moving.
        waterStroke.BeginInPlace(ctx.document);
        terrain.waterDragged = terrain.waterHovered;
        terrain.selectedNode = terrain.waterHovered;
        return;
    }
    if (terrain.waterHovered >= 0) return;
    terrain.waterHoveredMidpoint =
        handles::Pick(handles::Project(LakeControls(*body, true), cam, view), pointer);
    if (terrain.waterHoveredMidpoint < 0 || !pressed) return;
    // The stroke opens before the insertion, so the new point and the drag that follows belong to
    // the same stroke.
    waterStroke.BeginInPlace(ctx.document);
    // The stroke keeps the document's scene; the body is found again in it.
    body = SelectedLake(ctx.document.scene);
    std::size_t inserted = 0;
    const std::size_t at = static_cast<std::size_t>(terrain.waterHoveredMidpoint);
    const bool ok =
        body && (river ? lakes::InsertNode(ctx.document.scene.terrain, *body, at, inserted)
                       : lakes::InsertVertex(ctx.document.scene.terrain, *body, at, inserted));
    if (ok) {
        ctx.document.scene.terrain.AdvanceRevision();
        syncRequested = true;
        // The new point is dragged at once: pressing on middle 2 inserts at index 3, and the next
        // call with the button held moves point 3.
        terrain.waterDragged = static_cast<int>(inserted);
        terrain.selectedNode = static_cast<int>(inserted);
        return;
    }
    // No drag follows a refused insertion, so the stroke opened above has to be closed here.
    waterStroke.Finish(ctx.document);
    status =
        river ? "Esse rio já tem o máximo de 64 nós." : "Esse lago já tem o máximo de 64 vértices.";
}

// Gives the screen position of a handle from the same controls, camera and view rectangle that
// picking uses. The result is (-1, -1) without a selection, for an index past the end or for a
// handle that is not shown.
Vector2 MapEditor::TestLakeHandle(const EditorContext& ctx, const UI& ui, std::size_t index,
                                  bool midpoints) const {
    const core::WaterBody* body = SelectedLake(ctx.document.scene);
    if (!body) return {-1.0f, -1.0f};
    const Rectangle view =
        ui.R(viewportRect.x, viewportRect.y, viewportRect.width, viewportRect.height);
    const auto list = handles::Project(LakeControls(*body, midpoints), Camera(), view);
    if (index >= list.size() || !list[index].shown) return {-1.0f, -1.0f};
    return list[index].at;
}

void MapEditor::LakeOverlay(EditorContext& ctx) {
    if (!terrainMode || terrainTool != 3 || mapsDialog.mapsOpen) return;
    const core::WaterBody* body = SelectedLake(ctx.document.scene);
    if (!body) return;
    const Camera3D cam = Camera();
    const float pixel = handles::PixelSize(cam, core::FramebufferHeight());
    const core::OverlayLines lines(cam, core::FramebufferHeight());
    // Raises the lines slightly above the water level so that they do not lie in the same plane as
    // the surface.
    const float lift = 0.02f;
    if (IsRiver(*body)) {
        // The line follows the river's samples rather than straight spans between nodes, so the
        // handles of the middles need not lie on it.
        const std::vector<core::RiverSample> s = core::SampleRiver(*body);
        for (std::size_t i = 1; i < s.size(); ++i) {
            lines.Line({s[i - 1].x, s[i - 1].level + lift, s[i - 1].z},
                       {s[i].x, s[i].level + lift, s[i].z}, 2.0f, tk::Accent, tk::Accent);
        }
        const Color bank = WithAlpha(tk::Accent, 153);
        for (float side : {-1.0f, 1.0f}) {
            for (std::size_t i = 1; i < s.size(); ++i) {
                auto edge = [&](const core::RiverSample& q) {
                    // Steps half the width sideways, at right angles to the flow. With direction
                    // (1, 0), width 8 and side 1, h is 4 and the bank lies at z + 4; side -1 puts
                    // the other bank at z - 4.
                    const float h = side * 0.5f * q.width;
                    return Vector3{q.x - q.directionZ * h, q.level + lift, q.z + q.directionX * h};
                };
                lines.Line(edge(s[i - 1]), edge(s[i]), 1.0f, bank, bank);
            }
        }
    } else {
        const auto& o = body->outline;
        for (std::size_t i = 0; i < o.size(); ++i) {
            const core::WaterPoint& b = o[(i + 1) % o.size()];
            lines.Line({o[i].x, body->level + lift, o[i].z}, {b.x, body->level + lift, b.z}, 2.0f,
                       tk::Accent, tk::Accent);
        }
    }
    auto sphere = [&](Vector3 at, float pixels, Color color) {
        // Points behind the camera or not finite are left out: their
        // spheres would be sized from a negative or endless depth.
        if (!handles::InFront(cam, at)) return;
        // Sizes are given in pixels and turned into a world radius for each point, so near and far
        // handles look alike in size.
        const float r = handles::Radius(cam, pixel, at, pixels);
        if (std::isfinite(r) && r > 0.0f) core::debug_draw::Sphere(at, r, color);
    };
    const std::vector<Vector3> middles = LakeControls(*body, true);
    for (std::size_t i = 0; i < middles.size(); ++i) {
        if (static_cast<int>(i) == terrain.waterHoveredMidpoint)
            sphere(middles[i], 5.0f, tk::Focus);
        else
            sphere(middles[i], 3.5f, WithAlpha(tk::Accent, 153));
    }
    const std::vector<Vector3> points = LakeControls(*body, false);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const int k = static_cast<int>(i);
        // A river keeps its selected node lit without the pointer, because the panel edits that
        // node's width. Lake vertices have no such field.
        const bool lit = k == terrain.waterHovered || k == terrain.waterDragged ||
                         (IsRiver(*body) && k == terrain.selectedNode);
        sphere(points[i], lit ? 7.0f : 5.0f, lit ? tk::Focus : tk::Accent);
    }
    // The batch is flushed before the state calls, so that depth writing and culling are switched
    // on for later drawing and not for what is already queued.
    core::rhi::FlushBatch();
    core::rhi::SetDepthWrite(true);
    core::rhi::SetCulling(true);
}

}  // namespace quorin::editor
