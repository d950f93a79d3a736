#pragma once
// Imported surfaces: the glTF-style material of a bundle kept beside the GPU
// `Material` that draws it. A process-wide registry holds one record per
// marked material; the mark is written into the material's first two
// parameters (-7777 and the record's index), so any draw path can find the
// record and upload it as the surface uniforms the engine's shaders declare.

#include <array>

#include "core/foundation/asset_bundle.h"
#include "core/rhi/types.h"

namespace quorin::core {

// The record registered for a material: the bundle's surface material and,
// per texture slot, whether the slot received a texture.
struct SurfaceDraw {
    SurfaceMaterial material;
    std::array<bool, 5> hasTexture{};  // base colour, metal-roughness, normal, occlusion, emissive
};

// First material parameter of a material that has a registered surface.
inline constexpr float kSurfaceMark = -7777.0f;

// Stores a copy of the record and marks the material with its index. Any thread.
void AttachSurface(Material& material, const SurfaceDraw& draw);
// The material's record, or null for an unmarked or stale mark. The pointer
// stays valid until the record is detached. Any thread.
const SurfaceDraw* SurfaceOf(const Material& material);
// Clears the material's registry entry and its mark (both parameters 0); an
// unmarked material is left as it is. Any thread. The drawing thread reads
// records without the lock, so a record detached on another thread is freed
// only by CollectDetachedSurfaces; on the drawing thread it is freed at once.
void DetachSurface(Material& material);

// The calling thread becomes the drawing thread (at start, the thread that
// started the program).
void SetSurfaceDrawingThread();
// Frees the records detached by other threads; called by the drawing thread
// after each frame, when no record pointer is in use. Other threads: nothing.
void CollectDetachedSurfaces();
// Records detached by other threads and not yet freed.
int DetachedSurfacesPending();

// Locations of the eight surface uniforms in one program, -1 where missing.
struct SurfaceLocations {
    int material = -1;   // "surfaceMaterial", int
    int baseColor = -1;  // "surfaceBaseColor", vec4
    int factors = -1;    // "surfaceFactors", vec4
    int emissive = -1;   // "surfaceEmissive", vec3
    int alpha = -1;      // "surfaceAlpha", vec4
    int flags = -1;      // "surfaceFlags", vec4
    int uvSet = -1;      // "surfaceUvSet", int[5]
    int transform = -1;  // "surfaceTransform", vec3[10]

    static SurfaceLocations Of(Shader program);
};

// Sets the surface uniforms on the program (main thread).
void SetSurfaceUniforms(Shader program, const SurfaceLocations& locations, const SurfaceDraw& draw,
                        bool alphaToCoverage);
// Writes the same values into the program in use, skipping missing
// locations; returns how many were written (0 to 8).
int UploadSurfaceUniforms(const SurfaceLocations& locations, const SurfaceDraw& draw,
                          bool alphaToCoverage);
// "surfaceMaterial" = 0: the shaders fall back to their ordinary material path.
void ClearSurfaceUniforms(Shader program, const SurfaceLocations& locations);

}  // namespace quorin::core
