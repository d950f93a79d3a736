#pragma once
// The run-time face of models: glTF and GLB files loaded into drawable
// Models, their animations, posing on the CPU or for the GPU, per-instance
// copies of skinned models, and bounds.

#include "core/foundation/math_types.h"
#include "core/gpu_assets/gltf_reader.h"
#include "core/rhi/types.h"

namespace quorin::core {

// The skinned vertex program holds this many bone matrices.
inline constexpr int kGpuSkinningBones = 128;

// ".gltf" or ".glb" (any case) with textures, identity transform, every mesh
// uploaded. Other formats give a model without meshes and the white default
// material. Owner thread of the graphics context.
Model LoadModelFile(const char* path);
// Null (count 0) for other formats or files without animations.
ModelAnimation* LoadModelFileAnimations(const char* path, int* count);
void UnloadModelFileAnimations(ModelAnimation* animations, int count);

// Bone matrices, then CPU skinning into the animated arrays and vertex
// buffers. A frame past either end wraps around the animation.
void PoseModel(Model& model, const ModelAnimation& animation, int frame);
// Bone matrices only, for skinning on the GPU.
void PoseModelBones(Model& model, const ModelAnimation& animation, int frame);
bool SkinsOnGpu(const Model& model);

// An instance sharing the source's meshes but owning fresh identity bone
// matrices; the source must outlive it.
Model ShareSkinnedModel(const Model& model);
void ReleaseSharedModel(Model& model);

BoundingBox MeshBounds(const Mesh& mesh);
// The box of all meshes' positions with its eight corners transformed.
BoundingBox ModelBounds(const Model& model);
Model ModelFromMesh(Mesh mesh);

namespace detail {
bool HasExtension(const char* path, const char* extension);
}  // namespace detail

}  // namespace quorin::core
