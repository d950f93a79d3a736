#pragma once
// Switches the editor's 3D overlays put around their drawing. The pairs
// (wireframe, on top, surface overlay) must each be closed before another
// pass changes the same state; they do not nest. Main thread only.

namespace quorin::core {

// Draws and empties the shared immediate batch.
void FlushDrawBatch();
// Height in pixels of the current framebuffer.
int FramebufferHeight();
void BeginWireframe();
void EndWireframe();
// Gizmos drawn over everything: depth testing off until EndOnTop.
void BeginOnTop();
void EndOnTop();
// Lines and shapes lying on terrain win the depth test against the surface
// under them without showing through hills: the projection's depth scale is
// pulled in by 2^-17, depth writes and culling are off until the End.
void BeginSurfaceOverlay();
void EndSurfaceOverlay();

}  // namespace quorin::core
