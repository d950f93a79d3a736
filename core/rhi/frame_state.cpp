/*
 * Holds the single drawState from which projection, model-view and target sizes are read, together
 * with the matrix arithmetic behind it. Beginning a camera flushes queued shapes, stacks the
 * current projection, builds a new one from the surface size and the near and far planes, and
 * takes the model-view from LookAt; ending it flushes again and unstacks the projection.
 * WorldToScreen and ScreenToWorldRay build their matrices from the camera and size they are given,
 * so they need no active camera. Matrices are addressed by row and multiply points as columns on
 * their right.
 */
#include "core/rhi/frame_state.h"

#include <cmath>
#include <cstdlib>

#include "core/foundation/libm.h"
#include "core/foundation/vector_ops.h"
#include "core/platform/log.h"
#include "core/rhi/api.h"
#include "core/rhi/immediate.h"

namespace quorin::core::rhi {

namespace ops {

// Relies on a new Matrix being all zeros, as do the projection builders and LookAt, which also set
// just some elements.
Matrix Identity() {
    Matrix m;
    m.m0 = m.m5 = m.m10 = m.m15 = 1.0f;
    return m;
}

namespace {
// Views a Matrix as sixteen consecutive floats, so that [4 * row + column] addresses an element.
// This holds as long as m0 to m15 are laid out in that order.
const float* F(const Matrix& m) { return &m.m0; }
float* F(Matrix& m) { return &m.m0; }
}  // namespace

// Combines the rows of b with the columns of a. The sums go into a fresh matrix, so the result may
// be assigned over either argument.
Matrix Multiply(const Matrix& a, const Matrix& b) {
    Matrix c;
    const float* A = F(a);
    const float* B = F(b);
    float* C = F(c);
    for (int r = 0; r < 4; ++r) {
        for (int col = 0; col < 4; ++col) {
            C[4 * r + col] = B[4 * r + 0] * A[0 + col] + B[4 * r + 1] * A[4 + col] +
                             B[4 * r + 2] * A[8 + col] + B[4 * r + 3] * A[12 + col];
        }
    }
    return c;
}

Matrix Transpose(const Matrix& m) {
    Matrix t;
    const float* M = F(m);
    float* T = F(t);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) T[4 * c + r] = M[4 * r + c];
    return t;
}

Matrix Invert(const Matrix& mat) {
    const float* m = F(mat);
    const float a00 = m[0], a01 = m[1], a02 = m[2], a03 = m[3];
    const float a10 = m[4], a11 = m[5], a12 = m[6], a13 = m[7];
    const float a20 = m[8], a21 = m[9], a22 = m[10], a23 = m[11];
    const float a30 = m[12], a31 = m[13], a32 = m[14], a33 = m[15];
    // b00 to b05 are the 2x2 determinants of the first two rows, b06 to b11 those of the last two.
    // The full determinant and all sixteen cofactors below are sums over these twelve, so a wrong
    // sign here spreads through the whole result.
    const float b00 = a00 * a11 - a01 * a10, b01 = a00 * a12 - a02 * a10;
    const float b02 = a00 * a13 - a03 * a10, b03 = a01 * a12 - a02 * a11;
    const float b04 = a01 * a13 - a03 * a11, b05 = a02 * a13 - a03 * a12;
    const float b06 = a20 * a31 - a21 * a30, b07 = a20 * a32 - a22 * a30;
    const float b08 = a20 * a33 - a23 * a30, b09 = a21 * a32 - a22 * a31;
    const float b10 = a21 * a33 - a23 * a31, b11 = a22 * a33 - a23 * a32;
    const float inv =
        1.0f / (b00 * b11 - b01 * b10 + b02 * b09 + b03 * b08 - b04 * b07 + b05 * b06);
    Matrix r;
    float* o = F(r);
    o[0] = (a11 * b11 - a12 * b10 + a13 * b09) * inv;
    o[1] = (-a01 * b11 + a02 * b10 - a03 * b09) * inv;
    o[2] = (a31 * b05 - a32 * b04 + a33 * b03) * inv;
    o[3] = (-a21 * b05 + a22 * b04 - a23 * b03) * inv;
    o[4] = (-a10 * b11 + a12 * b08 - a13 * b07) * inv;
    o[5] = (a00 * b11 - a02 * b08 + a03 * b07) * inv;
    o[6] = (-a30 * b05 + a32 * b02 - a33 * b01) * inv;
    o[7] = (a20 * b05 - a22 * b02 + a23 * b01) * inv;
    o[8] = (a10 * b10 - a11 * b08 + a13 * b06) * inv;
    o[9] = (-a00 * b10 + a01 * b08 - a03 * b06) * inv;
    o[10] = (a30 * b04 - a31 * b02 + a33 * b00) * inv;
    o[11] = (-a20 * b04 + a21 * b02 - a23 * b00) * inv;
    o[12] = (-a10 * b09 + a11 * b07 - a12 * b06) * inv;
    o[13] = (a00 * b09 - a01 * b07 + a02 * b06) * inv;
    o[14] = (-a30 * b03 + a31 * b01 - a32 * b00) * inv;
    o[15] = (a20 * b03 - a21 * b01 + a22 * b00) * inv;
    return r;
}

Vector3 Unproject(Vector3 source, const Matrix& projection, const Matrix& view) {
    // Multiply applies its first argument first, so this inverts projection·view. Swapped
    // arguments would undo the two steps in the wrong order.
    const Matrix m = Invert(Multiply(view, projection));
    const float* M = &m.m0;
    const float v[4] = {source.x, source.y, source.z, 1.0f};
    float q[4];
    for (int r = 0; r < 4; ++r)
        q[r] = M[4 * r] * v[0] + M[4 * r + 1] * v[1] + M[4 * r + 2] * v[2] + M[4 * r + 3] * v[3];
    // The inverse of a perspective projection generally leaves w different from 1; dividing by it
    // turns the homogeneous result back into a point.
    return Vector3{q[0] / q[3], q[1] / q[3], q[2] / q[3]};
}

}  // namespace ops

namespace detail {

DrawState drawState = [] {
    DrawState s;
    s.projection = ops::Identity();
    s.modelView = ops::Identity();
    return s;
}();

SurfaceSizeFunction surfaceSource = nullptr;

bool SurfaceSize(int& width, int& height) {
    if (surfaceSource == nullptr) return false;
    surfaceSource(width, height);
    return true;
}

// Without an installed source the stored window size stays as it was, so the last size given to
// WindowResized is what comes back.
void CurrentSize(int& width, int& height) {
    if (drawState.targetActive) {
        width = drawState.targetWidth;
        height = drawState.targetHeight;
        return;
    }
    SurfaceSize(drawState.windowWidth, drawState.windowHeight);
    width = drawState.windowWidth;
    height = drawState.windowHeight;
}

// Maps x from 0..width to -1..1, y from 0..height to 1..-1, and z from 0..-1 to -1..1. With a
// width of 800, x = 600 gives 600 * 2 / 800 - 1 = 0.5. Both sizes must be nonzero.
Matrix WindowProjection(int width, int height) {
    Matrix m;
    m.m0 = 2.0f / static_cast<float>(width);
    m.m3 = -1.0f;
    m.m5 = -2.0f / static_cast<float>(height);
    m.m7 = 1.0f;
    m.m10 = -2.0f;
    m.m11 = -1.0f;
    m.m15 = 1.0f;
    return m;
}

void WindowResized(int width, int height) {
    drawState.windowWidth = width;
    drawState.windowHeight = height;
    // While a target is active its matrices stay in force, and the new window size is merely
    // stored.
    if (!drawState.targetActive) {
        drawState.projection = WindowProjection(width, height);
        drawState.modelView = ops::Identity();
    }
}

// Each face gets four vertices of its own, because a corner shared by three faces would need three
// normals. The arrays come from std::malloc and belong to the returned mesh, so they must be
// released with std::free.
Mesh CubeMeshData(float width, float height, float length) {
    const float w = width / 2.0f, h = height / 2.0f, l = length / 2.0f;
    // The corners of each face run counter-clockwise seen from outside. Their order must stay in
    // step with the texture coordinates, the normals and the index pattern below.
    const float positions[72] = {
        -w, -h, l,  w,  -h, l,  w,  h,  l,  -w, h,  l,   // +Z
        -w, -h, -l, -w, h,  -l, w,  h,  -l, w,  -h, -l,  // -Z
        -w, h,  -l, -w, h,  l,  w,  h,  l,  w,  h,  -l,  // +Y
        -w, -h, -l, w,  -h, -l, w,  -h, l,  -w, -h, l,   // -Y
        w,  -h, -l, w,  h,  -l, w,  h,  l,  w,  -h, l,   // +X
        -w, -h, -l, -w, -h, l,  -w, h,  l,  -w, h,  -l,  // -X
    };
    const float uvs[48] = {
        0, 0, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 0, 0, 0, 1, 0, 0, 1, 0, 1, 1,
        1, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 1, 0, 1, 0, 0, 0, 0, 1, 0, 1, 1, 0, 1,
    };
    const float faceNormals[18] = {0, 0, 1, 0, 0, -1, 0, 1, 0, 0, -1, 0, 1, 0, 0, -1, 0, 0};
    Mesh mesh;
    mesh.vertexCount = 24;
    mesh.triangleCount = 12;
    mesh.vertices = static_cast<float*>(std::malloc(sizeof positions));
    mesh.texcoords = static_cast<float*>(std::malloc(sizeof uvs));
    mesh.normals = static_cast<float*>(std::malloc(sizeof positions));
    mesh.indices = static_cast<unsigned short*>(std::malloc(36 * sizeof(unsigned short)));
    for (int i = 0; i < 72; ++i) mesh.vertices[i] = positions[i];
    for (int i = 0; i < 48; ++i) mesh.texcoords[i] = uvs[i];
    // v / 4 is the face number: vertices 4 to 7 belong to face 1 and take the normal 0, 0, -1.
    for (int v = 0; v < 24; ++v)
        for (int k = 0; k < 3; ++k) mesh.normals[3 * v + k] = faceNormals[3 * (v / 4) + k];
    // Cuts each quad along the diagonal from its first to its third corner, keeping the winding.
    // Face 1 starts at vertex 4 and gives 4, 5, 6 and 4, 6, 7.
    for (int f = 0; f < 6; ++f) {
        const unsigned short first = static_cast<unsigned short>(4 * f);
        const unsigned short tri[6] = {
            first, static_cast<unsigned short>(first + 1), static_cast<unsigned short>(first + 2),
            first, static_cast<unsigned short>(first + 2), static_cast<unsigned short>(first + 3)};
        for (int k = 0; k < 6; ++k) mesh.indices[6 * f + k] = tri[k];
    }
    return mesh;
}

}  // namespace detail

namespace {

using detail::drawState;

using vector_ops::Cross;
using vector_ops::Dot;
using vector_ops::Sub;
// A zero vector comes back unchanged instead of being divided by zero, which is how LookAt ends up
// with zero axes rather than NaNs.
Vector3 Normalise(Vector3 v) {
    const float length = std::sqrt(Dot(v, v));
    if (length == 0.0f) return v;
    const float inv = 1.0f / length;
    return {v.x * inv, v.y * inv, v.z * inv};
}

// right and top are half extents on the near plane, and the volume is symmetric, so the off-centre
// terms stay zero. The -1 in m14 makes w equal to -z, which gives the perspective divide; z =
// -nearPlane then lands on depth -1 and z = -farPlane on 1.
Matrix Frustum(double right, double top, double nearPlane, double farPlane) {
    Matrix m;
    m.m0 = static_cast<float>(nearPlane * 2.0 / (2.0 * right));
    m.m5 = static_cast<float>(nearPlane * 2.0 / (2.0 * top));
    m.m10 = static_cast<float>(-(farPlane + nearPlane) / (farPlane - nearPlane));
    m.m11 = static_cast<float>(-(farPlane * nearPlane * 2.0) / (farPlane - nearPlane));
    m.m14 = -1.0f;
    return m;
}

// Takes half extents as Frustum does, but w stays 1, so size does not change with distance. Depth
// again runs from -1 at the near plane to 1 at the far plane.
Matrix Ortho(double right, double top, double nearPlane, double farPlane) {
    Matrix m;
    m.m0 = static_cast<float>(2.0 / (2.0 * right));
    m.m5 = static_cast<float>(2.0 / (2.0 * top));
    m.m10 = static_cast<float>(-2.0 / (farPlane - nearPlane));
    m.m11 = static_cast<float>(-(farPlane + nearPlane) / (farPlane - nearPlane));
    m.m15 = 1.0f;
    return m;
}

// The camera's projection for an aspect ratio; identity for unknown kinds.
Matrix CameraProjection(const Camera3D& camera, float aspect, double nearPlane, double farPlane) {
    if (camera.projection == 0) {
        // fovy is the full vertical angle in degrees, halved and converted to radians. At 90 the
        // half angle is 45 degrees, its tangent 1, and top equals nearPlane.
        const double top =
            nearPlane * quorin_libm_tan(static_cast<double>(camera.fovy * 0.5f * 0.017453292f));
        return Frustum(top * aspect, top, nearPlane, farPlane);
    }
    if (camera.projection == 1) {
        // Here fovy is the visible height in world units: 10 gives top = 5, and an aspect of 2
        // gives right = 10.
        const double top = camera.fovy / 2.0;
        return Ortho(top * aspect, top, nearPlane, farPlane);
    }
    return ops::Identity();
}

}  // namespace

namespace ops {

Matrix LookAt(const Camera3D& camera) {
    // Points from the target back to the camera, so the camera looks along its own negative z, as
    // Frustum and Ortho expect.
    const Vector3 z = Normalise(Sub(camera.position, camera.target));
    const Vector3 x = Normalise(Cross(camera.up, z));
    // Already of unit length, since z and x are perpendicular unit vectors, so no further
    // normalising is needed.
    const Vector3 y = Cross(z, x);
    Matrix m;
    m.m0 = x.x;
    m.m1 = x.y;
    m.m2 = x.z;
    m.m3 = -Dot(x, camera.position);
    m.m4 = y.x;
    m.m5 = y.y;
    m.m6 = y.z;
    m.m7 = -Dot(y, camera.position);
    m.m8 = z.x;
    m.m9 = z.y;
    m.m10 = z.z;
    m.m11 = -Dot(z, camera.position);
    m.m15 = 1.0f;
    return m;
}

}  // namespace ops

void SetSurfaceSizeSource(SurfaceSizeFunction source) { detail::surfaceSource = source; }

// Asks for the current window size through local copies, so unlike CurrentSize it leaves drawState
// untouched.
int CurrentTargetHeight() {
    if (drawState.targetActive) return drawState.targetHeight;
    int width = drawState.windowWidth;
    int height = drawState.windowHeight;
    detail::SurfaceSize(width, height);
    return height;
}

int FramebufferHeight() { return drawState.framebufferHeight; }

void BeginWindowFrame() { drawState.modelView = ops::Identity(); }

void FlushBatch() { Shapes().Flush(); }

// Takes effect when a projection is next built; one already in drawState keeps its old planes.
void SetDepthRange(double nearPlane, double farPlane) {
    drawState.nearPlane = nearPlane;
    drawState.farPlane = farPlane;
}

void BeginCamera(const Camera3D& camera) {
    // Shapes queued so far belong to the old matrices and must be drawn before these change.
    Shapes().Flush();
    if (drawState.stackDepth >= detail::kProjectionStackSize) {
        platform::LogMessage(platform::LogLevel::Error,
                             "RLGL: Matrix stack overflow (RL_MAX_MATRIX_STACK_SIZE)");
    } else {
        drawState.projectionStack[drawState.stackDepth++] = drawState.projection;
    }
    drawState.projection = ops::Identity();
    int width = 0, height = 0;
    detail::CurrentSize(width, height);
    // For other kinds the projection stays identity, and the division by height is skipped.
    if (camera.projection == 0 || camera.projection == 1) {
        const float aspect = static_cast<float>(width) / static_cast<float>(height);
        drawState.projection = ops::Multiply(
            drawState.projection,
            CameraProjection(camera, aspect, drawState.nearPlane, drawState.farPlane));
    }
    drawState.modelView = ops::Multiply(ops::LookAt(camera), ops::Identity());
    SetDepthTest(true);
}

void EndCamera() {
    Shapes().Flush();
    // Brings back the projection alone; the model-view is not stacked and goes to identity. The
    // depth check keeps an unmatched call from reading below the stack.
    if (drawState.stackDepth > 0)
        drawState.projection = drawState.projectionStack[--drawState.stackDepth];
    drawState.modelView = ops::Identity();
    SetDepthTest(false);
}

Matrix ViewMatrix() { return drawState.modelView; }
Matrix ProjectionMatrix() { return drawState.projection; }
void SetProjectionMatrix(const Matrix& projection) { drawState.projection = projection; }
Matrix TransformMatrix() { return Shapes().transform; }

Vector2 WorldToScreen(Vector3 point, const Camera3D& camera, int width, int height) {
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    const Matrix projection =
        CameraProjection(camera, aspect, drawState.nearPlane, drawState.farPlane);
    const Matrix m = ops::Multiply(ops::LookAt(camera), projection);
    const float* M = &m.m0;
    float clip[4];
    for (int r = 0; r < 4; ++r)
        clip[r] =
            M[4 * r] * point.x + M[4 * r + 1] * point.y + M[4 * r + 2] * point.z + M[4 * r + 3];
    // The divide by w gives -1..1 coordinates with y up, so y is flipped for a top-left origin. In
    // an 800 by 600 view, 0 and 0.5 become pixel 400, 150.
    const float nx = clip[0] / clip[3];
    const float ny = clip[1] / clip[3];
    return Vector2{(nx + 1.0f) * 0.5f * static_cast<float>(width),
                   (1.0f - ny) * 0.5f * static_cast<float>(height)};
}

Ray ScreenToWorldRay(Vector2 pixel, const Camera3D& camera, int width, int height) {
    // Reverses the pixel mapping of WorldToScreen: in an 800 by 600 view, pixel 400, 150 becomes 0
    // and 0.5.
    const float nx = 2.0f * pixel.x / static_cast<float>(width) - 1.0f;
    const float ny = 1.0f - 2.0f * pixel.y / static_cast<float>(height);
    const Matrix view = ops::LookAt(camera);
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    Matrix projection = ops::Identity();
    if (camera.projection == 0) {
        projection = CameraProjection(camera, aspect, drawState.nearPlane, drawState.farPlane);
    } else if (camera.projection == 1) {
        // Orthographic rays use these fixed planes, whatever SetDepthRange has stored.
        projection = CameraProjection(camera, aspect, 0.01, 1000.0);
    }
    // All three points lie on the line through the pixel. Depths 0 and 1 suffice for the
    // direction, while depth -1 lies on the near plane and is used as the orthographic origin.
    const Vector3 nearPoint = ops::Unproject({nx, ny, 0.0f}, projection, view);
    const Vector3 farPoint = ops::Unproject({nx, ny, 1.0f}, projection, view);
    const Vector3 backPoint = ops::Unproject({nx, ny, -1.0f}, projection, view);
    Ray ray;
    ray.direction = Normalise(Sub(farPoint, nearPoint));
    // Perspective rays all start at the camera. Orthographic rays are parallel, so each needs its
    // own start on the near plane.
    if (camera.projection == 0) {
        ray.position = camera.position;
    } else if (camera.projection == 1) {
        ray.position = backPoint;
    }
    return ray;
}

}  // namespace quorin::core::rhi
