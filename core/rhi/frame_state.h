#pragma once
// The transform state both backends draw with: projection and model-view
// matrices, the projection stack of 3D cameras, the near and far planes and
// the sizes of the window and of the current render target; plus the matrix
// operations the whole interface uses. Main thread only.

#include "core/rhi/types.h"

namespace quorin::core::rhi {

// Fills the window's drawable size in pixels; installed by the window layer.
using SurfaceSizeFunction = void (*)(int& width, int& height);

namespace detail {

// Projections saved by nested cameras.
inline constexpr int kProjectionStackSize = 32;

struct DrawState {
    Matrix projection;
    Matrix modelView;
    Matrix projectionStack[kProjectionStackSize];
    int stackDepth = 0;
    double nearPlane = 0.01;
    double farPlane = 1000.0;
    int framebufferWidth = 0;  // as recorded by the last PrepareDefaults or BeginTarget
    int framebufferHeight = 0;
    int targetWidth = 0;
    int targetHeight = 0;
    bool targetActive = false;
    int windowWidth = 0;
    int windowHeight = 0;
    int blendMode = 0;  // Blend of the backends
    // The scissor box while one is on, as BeginScissor takes it (bottom-left
    // origin).
    bool scissorActive = false;
    int scissorX = 0;
    int scissorY = 0;
    int scissorWidth = 0;
    int scissorHeight = 0;
};

extern DrawState drawState;
extern SurfaceSizeFunction surfaceSource;

// False (outputs untouched) when no source is installed.
bool SurfaceSize(int& width, int& height);
// The target size while a target is active, else the window size refreshed
// from the source (and stored).
void CurrentSize(int& width, int& height);
// Stores the window size; without an active target also resets the matrices.
void WindowResized(int width, int height);
// Top-left origin, y down, depth 0..1 for a surface of that size.
Matrix WindowProjection(int width, int height);
// CPU data of a box centred on the origin: 24 vertices, 36 indices.
Mesh CubeMeshData(float width, float height, float length);

}  // namespace detail

namespace ops {
Matrix Identity();
// The transform that applies a first, then b (the product b·a).
Matrix Multiply(const Matrix& a, const Matrix& b);
// General inverse by cofactors; a singular matrix gives infinities or NaNs.
Matrix Invert(const Matrix& m);
Matrix Transpose(const Matrix& m);
// The world point whose projection through view then projection is source.
Vector3 Unproject(Vector3 source, const Matrix& projection, const Matrix& view);
// Right-handed view matrix of a camera, rows stored in order with the
// translation in the last column; a degenerate camera keeps zero axes.
Matrix LookAt(const Camera3D& camera);
}  // namespace ops

void SetSurfaceSizeSource(SurfaceSizeFunction source);
int CurrentTargetHeight();
int FramebufferHeight();
// Model-view back to identity; the window layer calls it at every frame start.
void BeginWindowFrame();
void FlushBatch();
void SetDepthRange(double nearPlane, double farPlane);
// Cameras nest up to 32 deep through the projection stack.
void BeginCamera(const Camera3D& camera);
void EndCamera();
Matrix ViewMatrix();
Matrix ProjectionMatrix();
void SetProjectionMatrix(const Matrix& projection);
// The immediate batch's current transform, applied after every mesh transform.
Matrix TransformMatrix();
Vector2 WorldToScreen(Vector3 point, const Camera3D& camera, int width, int height);
Ray ScreenToWorldRay(Vector2 pixel, const Camera3D& camera, int width, int height);

}  // namespace quorin::core::rhi
