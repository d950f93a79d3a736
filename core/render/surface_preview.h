#pragma once
// Draws a model whose materials carry imported surfaces (the asset viewer,
// the asset library's photos) without the full renderer: one program built on
// the surface block, opaque and cut-out meshes first, blended ones after.
// Main thread only.

#include "core/foundation/math_types.h"
#include "core/render/surface_registry.h"
#include "core/rhi/types.h"

namespace quorin::core {

class SurfacePreview {
public:
    SurfacePreview() = default;
    ~SurfacePreview();
    SurfacePreview(const SurfacePreview&) = delete;
    SurfacePreview& operator=(const SurfacePreview&) = delete;

    // The preview's vertex program text (GLSL 330 with MUL).
    static const char* VertexSource();

    // Builds the program; false when it did not compile, and every mesh is
    // then drawn with its own material.
    bool Init();
    // Nothing for a model without meshes.
    void Draw(const Model& model, Matrix transform, Vector3 viewPos);
    void Release();

    Shader program;
    SurfaceLocations locations;
    int viewPosLocation = -1;
};

}  // namespace quorin::core
