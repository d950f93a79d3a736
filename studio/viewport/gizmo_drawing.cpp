// The object gizmo as drawn: exactly the segments, rings and frame that the
// hit tests measure, at the same pixel sizes, with the hovered or dragged
// handle highlighted and the world never hiding it.

#include <cmath>

#include "core/render/debug_draw.h"
#include "core/render/draw_state.h"
#include "core/render/overlay.h"
#include "core/rhi/api.h"
#include "core/rhi/frame_state.h"
#include "studio/map_editor.h"
#include "ui/palette.h"

namespace quorin::editor {

namespace {

// Draws the handles for the active transform tool around the selection's pivot: 1 gives arrows and
// a square, 2 rings, 3 a frame with stretch handles. DrawGizmo reads the view, pivot, axes and
// gesture once, then makes two passes inside one on-top section, first the lines and then the
// solid tips and boxes. Handle numbers tie shapes to highlights: 1 to 3 are the arrows, 4 the
// square, 5 to 7 the rings, 8 the frame and 9 to 11 the stretch handles.
const Color kPlain{230, 235, 242, 255};
// The same colour at 153 of 255, which is 60% opacity.
const Color kStartLine{230, 235, 242, 153};

// Whatever is not listed as X or Y gets the Z colour, so it suits only the per-axis handles; the
// square (4) and the frame (8) use kPlain instead.
Color AxisColour(int handle) {
    if (handle == 1 || handle == 5 || handle == 9) return tk::AxisX;
    if (handle == 2 || handle == 6 || handle == 10) return tk::AxisY;
    return tk::AxisZ;
}

bool Finite(Vector3 p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

}  // namespace

void MapEditor::DrawGizmo(EditorContext& ctx) {
    const GizmoView view = ViewNow();
    const Vector3 c = SelectionPivot(ctx);
    // A centre behind the eye would project mirrored; nothing is drawn there.
    if (!Finite(c) || !view.InFront(c)) return;
    // Only the stretch handles follow these axes; arrows and rings take their direction from the
    // handle number.
    Vector3 axes[3];
    SelectionAxes(ctx, axes);
    const bool open = gesture.kind != Gesture::None;
    // While a handle is held it stays lit even if the pointer slides onto another one. With no
    // gesture, or one without a handle, the hovered handle is lit.
    const int lit = static_cast<int>(open && gesture.active != GizmoHandle::None ? gesture.active
                                                                                 : gesture.hovered);
    const int mode = transformTool;
    // Must be matched by EndOnTop, so a new early return belongs above this line.
    core::BeginOnTop();
    {
        const core::OverlayLines lines(view.camera, core::rhi::FramebufferHeight());
        // Drops a segment when either end is not finite, instead of passing broken coordinates to
        // the renderer.
        auto line = [&](Vector3 a, Vector3 b, float width, Color colour) {
            if (Finite(a) && Finite(b)) lines.Line(a, b, width, colour, colour);
        };
        if (mode == 1) {
            for (int h = 1; h <= 3; ++h) {
                Vector3 from, to;
                AxisSegment(view, c, static_cast<GizmoHandle>(h), from, to);
                const bool on = lit == h;
                line(from, to, on ? 4.5f : 3.0f, on ? tk::Warning : AxisColour(h));
            }
            // Half the side: the square measures 17.6 pixels at the pivot's depth and lies flat in
            // the XZ plane.
            const float r = view.WorldLength(c, 8.8f);
            const Vector3 q[4] = {{c.x - r, c.y, c.z - r},
                                  {c.x + r, c.y, c.z - r},
                                  {c.x + r, c.y, c.z + r},
                                  {c.x - r, c.y, c.z + r}};
            for (int i = 0; i < 4; ++i) {
                line(q[i], q[(i + 1) % 4], lit == 4 ? 3.0f : 2.0f, lit == 4 ? tk::Warning : kPlain);
            }
        } else if (mode == 2) {
            const bool turning = gesture.kind == Gesture::Turn;
            // One 64th of a full turn, about 0.098 radians. The ring closes only if RingSegments
            // is 64, so the two must change together.
            const float step = 6.2831855f * 0.015625f;
            for (int h = 5; h <= 7; ++h) {
                // During a turn the other two rings are hidden.
                if (turning && static_cast<int>(gesture.active) != h) continue;
                const Vector3 n = AxisDirection(static_cast<GizmoHandle>(h));
                const bool on = lit == h;
                Vector3 previous = RingPoint(view, c, n, 0.0f);
                for (int k = 1; k <= gizmo_px::RingSegments; ++k) {
                    const Vector3 next = RingPoint(view, c, n, static_cast<float>(k) * step);
                    line(previous, next, on ? 4.5f : 2.5f, on ? tk::Warning : AxisColour(h));
                    previous = next;
                }
                // Two spokes bound the turn: a faint one at the starting angle and a highlighted
                // one at the angle last recorded.
                if (turning) {
                    line(c, RingPoint(view, c, n, gesture.startAngle), 2.0f, kStartLine);
                    line(c, RingPoint(view, c, n, gesture.previousAngle), 2.5f, tk::Warning);
                }
            }
        } else if (mode == 3) {
            Vector3 corners[4];
            FrameCorners(view, c, corners);
            for (int i = 0; i < 4; ++i) {
                line(corners[i], corners[(i + 1) % 4], lit == 8 ? 4.0f : 2.5f,
                     lit == 8 ? tk::Warning : kPlain);
            }
            for (int j = 0; j < 3; ++j) {
                Vector3 from, to;
                StretchSegment(view, c, axes[j], from, to);
                const bool on = lit == 9 + j;
                line(from, to, on ? 4.5f : 3.0f, on ? tk::Warning : AxisColour(9 + j));
            }
        }
    }
    // The queued lines go out before the state changes, so they are not drawn with the depth and
    // culling settings meant for the solids.
    core::rhi::FlushBatch();
    core::rhi::SetDepthWrite(true);
    core::rhi::SetCulling(true);
    if (mode == 1) {
        for (int h = 1; h <= 3; ++h) {
            Vector3 from, to;
            AxisSegment(view, c, static_cast<GizmoHandle>(h), from, to);
            const Vector3 d = AxisDirection(static_cast<GizmoHandle>(h));
            const float tip = view.WorldLength(c, 14.0f);
            // The tip starts where the line ends and runs 14 pixels further along the axis; its
            // radius shrinks from 5.5 pixels to zero, which makes the cylinder a cone.
            const Vector3 end{to.x + d.x * tip, to.y + d.y * tip, to.z + d.z * tip};
            if (!Finite(to) || !Finite(end)) continue;
            core::debug_draw::Cylinder(to, end, view.WorldLength(c, 5.5f), 0.0f, 12,
                                       lit == h ? tk::Warning : AxisColour(h));
        }
    } else if (mode == 3) {
        const float size = view.WorldLength(c, 8.0f);
        Vector3 corners[4];
        FrameCorners(view, c, corners);
        for (const Vector3& corner : corners) {
            if (Finite(corner)) {
                core::debug_draw::Box(corner, size, size, size, lit == 8 ? tk::Warning : kPlain);
            }
        }
        for (int j = 0; j < 3; ++j) {
            Vector3 from, to;
            StretchSegment(view, c, axes[j], from, to);
            if (Finite(to)) {
                core::debug_draw::Box(to, size, size, size,
                                      lit == 9 + j ? tk::Warning : AxisColour(9 + j));
            }
        }
    }
    core::EndOnTop();
}

}  // namespace quorin::editor
