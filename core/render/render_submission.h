#pragma once
// The narrow drawing interface that the scene pass hands to game modules and
// to the world's script host while a frame is drawn: they queue meshes and
// models without seeing the renderer. A submission is valid only during the
// call that hands it over; nothing outside that call keeps or frees it.

#include "core/foundation/math_types.h"
#include "core/gpu_assets/gpu_mesh.h"
#include "core/rhi/types.h"

namespace quorin::core {

class SectorMesh;

struct RenderSubmission {
    virtual ~RenderSubmission() = default;
    // Queues a GPU mesh with that transform; `stream` cooks it into the
    // geometry stream first, with primitive groups of `group`.
    virtual void MeshDraw(GpuMesh& mesh, Matrix transform, bool stream, int group) {
        (void)mesh, (void)transform, (void)stream, (void)group;
    }
    // Queues every sector of a sector mesh.
    virtual void MeshDraw(SectorMesh& sectors) { (void)sectors; }
    // Queues every mesh of the model with that transform in the frame being
    // drawn; `character` asks for the model's skinned pose.
    virtual void ModelDraw(Model& model, Matrix transform, bool character) = 0;
    // As MeshDraw, with the texture in place of the mesh's own colour map.
    virtual void TexturedMeshDraw(GpuMesh& mesh, Texture texture, Matrix transform, bool stream,
                                  int group) {
        (void)mesh, (void)texture, (void)transform, (void)stream, (void)group;
    }
    // Draws what was queued so far.
    virtual void Flush() {}
    // Whether the player is to be drawn in this view.
    virtual bool ShowPlayer() const { return true; }
};

}  // namespace quorin::core
