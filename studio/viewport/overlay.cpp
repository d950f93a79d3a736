// The viewport overlay: what the map editor draws inside the 3D view on top
// of the rendered world, in a fixed order and depth state: other tools'
// overlays, the ground grid, cell borders, terrain tool previews, the wander
// circle, selection boxes, the placement preview and the gizmo. Every piece
// of geometry is bounded and finite: counts are clamped and points that are
// not numbers are never handed to the batch.

#include "core/render/overlay.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "asset_pipeline/asset_library.h"
#include "asset_pipeline/asset_tree.h"
#include "authoring/service/inspection/world_session.h"
#include "core/foundation/libm.h"
#include "core/foundation/vec.h"
#include "core/render/debug_draw.h"
#include "core/rhi/api.h"
#include "core/rhi/frame_state.h"
#include "core/rhi/immediate.h"
#include "core/world/world.h"
#include "studio/map_editor.h"
#include "studio/viewport/overlay_grid.h"
#include "ui/palette.h"

namespace quorin::editor {

namespace {

// Ramp and brush lines are drawn twice: first wide in this translucent dark colour, then narrower
// in their own, so they stay readable on bright ground.
const Color kShadow{10, 19, 32, 180};

bool Finite(Vector3 p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// World length of one pixel at a point, as the line drawer measures it.
float PixelSize(const Camera3D& camera, int viewHeight, Vector3 p) {
    // A height of zero counts as one pixel, so the divisions below stay defined.
    const float h = static_cast<float>(std::max(viewHeight, 1));
    // In an orthographic view fovy is the visible height in world units, so a pixel has the same
    // size at every point: 20 units over 1000 pixels give 0.02.
    if (camera.projection == CAMERA_ORTHOGRAPHIC) return camera.fovy / h;
    const Vector3 d{camera.target.x - camera.position.x, camera.target.y - camera.position.y,
                    camera.target.z - camera.position.z};
    const float l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    float depth = 0.01f;
    if (l > 0.0f) {
        // Depth is measured along the view direction, not as the distance to the point, since that
        // is what perspective divides by. If position and target coincide there is no direction,
        // and depth keeps its 0.01.
        depth = ((p.x - camera.position.x) * d.x + (p.y - camera.position.y) * d.y +
                 (p.z - camera.position.z) * d.z) /
                l;
    }
    // The negated test also catches a depth that is not a number, besides points behind or too
    // near the camera.
    if (!(depth >= 0.01f)) depth = 0.01f;
    // The factor 0.017453292 turns degrees into radians. With fovy 90, 1000 pixels and depth 10,
    // this gives 2 * 1 / 1000 * 10 = 0.02 units per pixel.
    return 2.0f * std::tan(camera.fovy * 0.017453292f * 0.5f) / h * depth;
}

// The origin is the centre of the terrain, so a width of 100 at originX 0 covers -50 to 50, edges
// included. A coordinate that is not a number fails the comparison and counts as outside.
bool InsideRectangle(const core::Terrain& t, float x, float z) {
    return std::fabs(x - t.originX) <= 0.5f * t.width && std::fabs(z - t.originZ) <= 0.5f * t.depth;
}

// A bad end, for example from a ground height that is not a number, drops this one piece and
// leaves a gap; the rest of the shape still draws.
void Line(const core::OverlayLines& lines, Vector3 a, Vector3 b, float width, Color ca, Color cb) {
    if (!Finite(a) || !Finite(b)) return;
    lines.Line(a, b, width, ca, cb);
}

}  // namespace

void MapEditor::Overlay(EditorContext& ctx) {
    const Camera3D cam = Camera();
    const int viewHeight = core::rhi::FramebufferHeight();
    const core::Scene& scene = ctx.document.scene;
    const core::Terrain& terrain = scene.terrain;
    // While the maps dialog is open, the grid, cell borders, terrain previews and wander circle
    // are held back. Selection boxes, the placement preview and the gizmos do not test this flag
    // here.
    const bool mapsOpen = mapsDialog.mapsOpen;
    // 1, 2.
    core::rhi::BeginCamera(cam);
    // The ground in false colours first, so the lines stay on top of it.
    DrawTerrainDebug(ctx);
    ShapeOverlays(ctx);  // waterfalls, lakes and rivers, roads and regions
    DrawCollision(ctx);
    DrawJointMarkers(ctx);
    for (const auto& overlay : toolOverlays) {
        if (overlay) overlay(ctx);
    }
    {
        // 3.
        const core::OverlayLines lines(cam, viewHeight);
        // 4. Ground grid.
        if (showGrid && !mapsOpen) {
            // These values are part of the grid cache's key: as long as they and the terrain stay
            // the same, Segments returns the list it built before without sampling the ground
            // again.
            GridParameters grid;
            grid.target = camera.target;
            grid.orbitDistance = camera.distance;
            grid.camera = cam;
            grid.viewHeight = viewHeight;
            // When set, samples that stray from a straight line by no more than a third of a pixel
            // in height and 1 % in opacity are merged into longer segments.
            grid.simplify = thinGrid;
            // The batch draws with these matrices; a transform of its own
            // would move the lines, and then every one goes to the drawer.
            const GridView view(core::rhi::ViewMatrix(), core::rhi::ProjectionMatrix(), cam,
                                viewHeight);
            const bool cull = !core::rhi::Shapes().transformInUse;
            // Beyond the terrain, the ground height consults only the world's terrain rules.
            for (const GridSegment& s :
                 gridCache.Segments(grid, terrain, ctx.world.GetTerrainRules(),
                                    [&ctx](float x, float z) { return ctx.Height(x, z); })) {
                // Shows answers true when in doubt, such as for an end behind the eye, so this
                // drops just the segments plainly outside the view.
                if (cull && !view.Shows(s)) continue;
                Line(lines, s.a, s.b, s.width, s.colorA, s.colorB);
            }
        }
        // 5. Cell borders of a partitioned world.
        if (PartitionedWorld() && !mapsOpen) {
            const core::partition::WindowSpec w = worldSession->window;
            const std::vector<core::partition::CellKey> dirty = worldSession->DirtyCells();
            // The clamp bounds the work whatever the session holds: at 64 there are 4096 cells and
            // 8320 edges, or 266240 line pieces.
            const int n = std::clamp(w.size, 1, 64);
            for (int j = 0; j < n; ++j) {
                for (int i = 0; i < n; ++i) {
                    const core::partition::CellKey key{w.x + i, w.z + j};
                    Color c = WithAlpha(tk::Text, 71);
                    float width = 1.2f;
                    // Failure is tested first, so a cell that is both failed and dirty shows red.
                    if (worldSession->streamer.State(key) ==
                        core::WorldStreamer::CellState::Failed) {
                        c = {230, 70, 60, 230};
                        width = 2.0f;
                    } else if (std::find(dirty.begin(), dirty.end(), key) != dirty.end()) {
                        c = {240, 150, 40, 220};
                        width = 2.0f;
                    }
                    // Cells are 256 units wide and cell 0 is centred on the world origin, from
                    // -128 to 128. Cell 2 therefore starts at 2 * 256 - 128 = 384.
                    const float x0 = static_cast<float>(key.x) * 256.0f - 128.0f;
                    const float z0 = static_cast<float>(key.z) * 256.0f - 128.0f;
                    auto edge = [&](float ax, float az, float bx, float bz) {
                        // Each edge is cut into 32 pieces of 8 units so that it follows the
                        // ground. The end of one piece is computed like the start of the next, so
                        // they join.
                        for (int k = 0; k < 32; ++k) {
                            const float f0 = static_cast<float>(k) / 32.0f;
                            const float f1 = static_cast<float>(k + 1) / 32.0f;
                            const float px = ax + (bx - ax) * f0, pz = az + (bz - az) * f0;
                            const float qx = ax + (bx - ax) * f1, qz = az + (bz - az) * f1;
                            Line(lines, {px, ctx.Height(px, pz) + 0.25f, pz},
                                 {qx, ctx.Height(qx, qz) + 0.25f, qz}, width, c, c);
                        }
                    };
                    // A cell draws its two low edges and leaves the high ones to its neighbours,
                    // so no translucent border is drawn twice. A shared edge takes the colour of
                    // the cell on its higher side.
                    edge(x0, z0, x0 + 256.0f, z0);
                    edge(x0, z0, x0, z0 + 256.0f);
                    // The last column and row have no neighbour in the window to close them, so
                    // they add their far edges. With n = 1 the single cell draws all four.
                    if (i == n - 1) edge(x0 + 256.0f, z0, x0 + 256.0f, z0 + 256.0f);
                    if (j == n - 1) edge(x0, z0 + 256.0f, x0 + 256.0f, z0 + 256.0f);
                }
            }
        }
        // 6. Terrain tool previews.
        if (terrainMode && !mapsOpen) {
            // The local terrain is the scene's and hides the member of the same name, so the tool
            // settings need this->.
            if (this->terrain.rampActive) {
                const Vector3 s = this->terrain.rampStart, e = this->terrain.rampEnd;
                // Height is read at the two ends alone: the lines between them run straight,
                // showing the slope of the ramp and not the ground under it.
                const float hs = ctx.Height(s.x, s.z), he = ctx.Height(e.x, e.z);
                // The floor avoids dividing by zero when start and end coincide; the side offset
                // then comes out as zero.
                const float l = std::max(std::hypot(e.x - s.x, e.z - s.z), 0.001f);
                const float r = this->terrain.radius;
                // This is the ramp's direction turned a quarter turn on the ground and scaled to
                // the radius. A ramp from (0, 0) to (10, 0) with radius 4 gives the offset (0, 4).
                const float qx = -(e.z - s.z) / l * r, qz = (e.x - s.x) / l * r;
                for (float f : {-1.0f, -0.5f, 0.0f, 0.5f, 1.0f}) {
                    const Vector3 a{s.x + f * qx, hs, s.z + f * qz};
                    const Vector3 b{e.x + f * qx, he, e.z + f * qz};
                    const bool half = std::fabs(f) == 0.5f;
                    Line(lines, a, b, half ? 3.0f : 4.0f, kShadow, kShadow);
                    const Color c = half ? WithAlpha(tk::Accent, 140) : tk::Accent;
                    Line(lines, a, b, half ? 1.0f : 2.0f, c, c);
                }
                Line(lines, {s.x - qx, hs, s.z - qz}, {s.x + qx, hs, s.z + qz}, 2.0f, tk::Accent,
                     tk::Accent);
                Line(lines, {e.x - qx, he, e.z - qz}, {e.x + qx, he, e.z + qz}, 2.0f, tk::Accent,
                     tk::Accent);
            }
            if (brushHover && terrainTool >= 0 && terrainTool <= 2) {
                const Vector3 b = brushPoint;
                const Color c = brushes.stroke.open ? tk::Accent : Color{125, 190, 255, 255};
                const float p = PixelSize(cam, viewHeight, b);
                const float radius = this->terrain.radius;
                // The outline's length in pixels over 40. With radius 5 and 0.05 units per pixel
                // that is 31.4 / 0.05 / 40 = 15.7, which rounds up to 16 and gives 128 pieces
                // below.
                float perimeter = 2.0f * 3.14159265f * radius / std::max(p, 0.001f) / 40.0f;
                // This must come before the conversion to int, which is undefined for a value that
                // is not a number; the clamp would let such a value through.
                if (!std::isfinite(perimeter)) perimeter = 32.0f;
                // The count runs from 64 to 256 and is a multiple of 8, so a vertex falls on every
                // 45 degrees and the corners of the square and diamond are not cut off.
                const int count =
                    8 * static_cast<int>(std::clamp(std::ceil(perimeter), 8.0f, 32.0f));
                const int shape = this->terrain.profile.shape;
                auto outline = [&](float r) {
                    auto point = [&](int k) {
                        const float a =
                            6.2831853f * static_cast<float>(k) / static_cast<float>(count);
                        const float sa = std::sin(a), ca = std::cos(a);
                        // Dividing by a norm shapes the ring: the usual length gives a circle, the
                        // larger component a square, the sum a diamond. At 45 degrees with radius
                        // 10 the point lies at (7.07, 7.07), (10, 10) or (5, 5). Other shape
                        // values keep the circle.
                        float norm = quorin_libm_hypotf(sa, ca);
                        if (shape == 1) norm = std::max(std::fabs(sa), std::fabs(ca));
                        if (shape == 2) norm = std::fabs(sa) + std::fabs(ca);
                        const float x = b.x + sa / norm * r, z = b.z + ca / norm * r;
                        // The lift of 0.055 puts the outline just above the ground grid, which is
                        // raised by 0.035.
                        return Vector3{x, ctx.Height(x, z) + 0.055f, z};
                    };
                    for (int k = 0; k < count; ++k) {
                        const Vector3 u = point(k), v = point(k + 1);
                        // A piece with either end off the terrain is left out whole, so the
                        // outline stays open at the border.
                        if (!InsideRectangle(terrain, u.x, u.z) ||
                            !InsideRectangle(terrain, v.x, v.z)) {
                            continue;
                        }
                        Line(lines, u, v, 4.0f, kShadow, kShadow);
                        Line(lines, u, v, 2.0f, c, c);
                    }
                };
                // The water-level tool sets a height by a click: it has no
                // footprint. Only the relief tab uses the relief tool.
                const bool waterLevel =
                    terrainTool == 0 &&
                    this->terrain.tool == static_cast<int>(ReliefTool::PlaceWater);
                if (!waterLevel) {
                    outline(radius);
                    if (shape == 3) outline(0.2f * radius);
                }
                // The centre cross reaches five pixels each way whatever the zoom, because p is
                // the pixel size at the brush point. The water-level tool gets it too.
                const float o = 5.0f * p;
                Line(lines, {b.x - o, ctx.Height(b.x - o, b.z) + 0.055f, b.z},
                     {b.x + o, ctx.Height(b.x + o, b.z) + 0.055f, b.z}, 2.0f, c, c);
                Line(lines, {b.x, ctx.Height(b.x, b.z - o) + 0.055f, b.z - o},
                     {b.x, ctx.Height(b.x, b.z + o) + 0.055f, b.z + o}, 2.0f, c, c);
            }
        }
        // 7. The active character's wander circle.
        if (charactersMode && !mapsOpen && !selection.ids.empty()) {
            // The last id in the selection is the active object; the selection boxes below follow
            // the same rule.
            const core::SceneObject* o = ctx.document.Find(selection.ids.back());
            // The object's own x and z serve directly as the world centre of the circle, which is
            // why an object with a parent is left out.
            if (o != nullptr && o->character && o->roamRadius > 0.0f && o->parent == 0 &&
                o->body == core::SceneObject::BodyNone && std::isfinite(o->roamRadius)) {
                const float r = std::min(o->roamRadius, 100000.0f);
                // The circle has 96 pieces of 3.75 degrees, each end at its own ground height.
                for (int k = 0; k < 96; ++k) {
                    const float a0 = 6.2831853f * static_cast<float>(k) / 96.0f;
                    const float a1 = 6.2831853f * static_cast<float>(k + 1) / 96.0f;
                    const float x0 = o->x + r * std::cos(a0), z0 = o->z + r * std::sin(a0);
                    const float x1 = o->x + r * std::cos(a1), z1 = o->z + r * std::sin(a1);
                    if (!InsideRectangle(terrain, x0, z0) || !InsideRectangle(terrain, x1, z1)) {
                        continue;
                    }
                    Line(lines, {x0, ctx.Height(x0, z0) + 0.08f, z0},
                         {x1, ctx.Height(x1, z1) + 0.08f, z1}, 2.0f, tk::Accent, tk::Accent);
                }
            }
        }
    }
    // 8.
    core::rhi::FlushBatch();
    // These states change after the flush, so the lines batched above are not drawn with them.
    core::rhi::SetDepthWrite(true);
    core::rhi::SetCulling(true);
    // 9. Selection boxes.
    for (std::size_t i = 0; i < selection.ids.size(); ++i) {
        const core::SceneObject* o = ctx.document.Find(selection.ids[i]);
        // A selected id may no longer be in the document; it is skipped without touching the
        // selection.
        if (o == nullptr) continue;
        const BoundingBox box = ctx.ObjectBounds(*o);
        if (!Finite(box.min) || !Finite(box.max)) continue;
        const bool active = i + 1 == selection.ids.size();
        core::debug_draw::Bounds(box, active ? tk::Accent : WithAlpha(tk::Accent, 153));
    }
    // 10. The placement preview.
    if (!gesture.placing.empty() && gesture.placeHit) DrawPlacementPreview(ctx);
    // 11.
    if (GizmoShown(ctx)) DrawGizmo(ctx);
    if (JointGizmoShown(ctx)) DrawJointGizmo(ctx);
    // 12.
    core::rhi::EndCamera();
}

// Poses every object about to be placed, draws its model in a translucent tint and puts a box
// around it. The tint is the accent colour if the placement fits and the error colour if not. An
// object whose asset is absent or not loaded still gets its box.
void MapEditor::DrawPlacementPreview(EditorContext& ctx) {
    const Color tint = gesture.placeFits ? tk::Accent : tk::Error;
    const Color ghost = WithAlpha(tint, 153);
    const std::vector<core::SceneObject> placed = PlacedObjects();
    // Without a running world there is no library to ask, and the preview falls back to boxes.
    core::AssetLibrary* library = ctx.world.runtime != nullptr ? &ctx.Assets() : nullptr;
    for (const core::SceneObject& object : placed) {
        core::ObjectPose pose;
        // The whole list goes in along with the object. If no pose comes back, the object gets
        // neither model nor box.
        if (!PlacedPose(ctx, placed, object, pose)) continue;
        const Matrix m = core::World::PoseMatrix(pose.axes, pose.position);
        const core::SceneAsset* asset = library != nullptr ? library->Find(object.asset) : nullptr;
        if (asset != nullptr && asset->loaded) {
            const Model& model = asset->model;
            long long triangles = 0;
            for (int i = 0; i < model.meshCount; ++i) triangles += model.meshes[i].triangleCount;
            const Matrix at = ctx.PlacementAt(object, m);
            // A model above 200000 triangles goes to ghostDraw if one is set; otherwise it takes
            // the ordinary path, however large.
            if (triangles > 200000 && ghostDraw) {
                ghostDraw(*asset, at, ghost);
            } else {
                for (int i = 0; i < model.meshCount; ++i) {
                    Mesh& mesh = model.meshes[i];
                    // A mesh that has vertices but no vertex array yet gets its buffers here,
                    // before its first draw.
                    if (mesh.vertices != nullptr && mesh.vaoId == 0) {
                        core::rhi::CreateMeshBuffers(mesh, false);
                    }
                    // Without a material table each mesh uses material 0; an index out of range
                    // skips the mesh.
                    const int mi = model.meshMaterial != nullptr ? model.meshMaterial[i] : 0;
                    if (model.materials == nullptr || mi < 0 || mi >= model.materialCount) continue;
                    Material& material = model.materials[mi];
                    if (material.maps == nullptr) continue;
                    // The asset's own colour is put back afterwards: the
                    // material is shared with every placed copy of the asset.
                    const Color own = material.maps[0].color;
                    // Nothing may leave the loop between here and the line that restores the
                    // colour, or the ghost tint would stick to the shared material.
                    material.maps[0].color = ghost;
                    core::rhi::DrawMeshWith(mesh, material, at);
                    material.maps[0].color = own;
                }
                const int tree = asset->treeIndex;
                if (library != nullptr && tree >= 0 &&
                    tree < static_cast<int>(library->trees.size()) &&
                    library->leafMaterial.maps != nullptr) {
                    const core::AssembledTree& assembled =
                        library->trees[static_cast<std::size_t>(tree)];
                    // Multiply applies its left matrix first, so the trunk model's own transform
                    // is taken off before the placement is applied to the leaves.
                    const Matrix undo = core::vec::Invert(assembled.trunkModel.transform);
                    const Matrix leaves = core::rhi::ops::Multiply(undo, at);
                    const float* f = &leaves.m0;
                    bool finite = true;
                    // A trunk transform without an inverse, such as a zero scale, can yield
                    // entries that are not finite. One such entry drops the leaves and keeps the
                    // trunk. The loop relies on the matrix being 16 floats in a row.
                    for (int k = 0; k < 16; ++k) finite = finite && std::isfinite(f[k]);
                    if (finite) {
                        Material& leaf = library->leafMaterial;
                        // The leaf material belongs to the library, not to this tree, so its
                        // colour is saved and put back as well.
                        const Color own = leaf.maps[0].color;
                        leaf.maps[0].color = ghost;
                        core::DrawTreeLeaves(assembled, leaf, leaves);
                        leaf.maps[0].color = own;
                    }
                }
            }
        }
        // The box is built from the plain pose m, not from the model matrix at, and is drawn in
        // the full tint.
        const BoundingBox box = ctx.BoundsAt(object, m);
        if (Finite(box.min) && Finite(box.max)) core::debug_draw::Bounds(box, tint);
    }
}

}  // namespace quorin::editor
