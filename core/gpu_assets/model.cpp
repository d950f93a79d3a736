/*
 * Turns glTF and GLB files into models with GPU buffers, poses their skeletons and measures their
 * boxes. Posing has two stages: a frame of an animation first becomes one matrix per bone in each
 * mesh, then either a shader uses those matrices or PoseModel blends the vertices on the CPU and
 * uploads them. Both routes share the mesh's boneMatrices, so whichever pose was written last is
 * the one drawn. Instances that need different poses at once take a shared copy with its own
 * matrices. Arrays are plain C allocations, released with std::free.
 */
#include "core/gpu_assets/model.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/foundation/vec.h"
#include "core/gpu_assets/pose_math.h"
#include "core/platform/log.h"
#include "core/rhi/api.h"

namespace quorin::core {

using platform::LogLevel;
using platform::LogMessage;

namespace {

// Entries are zeroed bytes and no constructor runs, so T must be valid when all zero. A count of 0
// still allocates one entry, because calloc(0) may return null and null means "absent" to the code
// here.
template <typename T>
T* AllocArray(std::size_t count) {
    return static_cast<T*>(std::calloc(count == 0 ? 1 : count, sizeof(T)));
}

bool IsGltf(const char* path) {
    return detail::HasExtension(path, ".gltf") || detail::HasExtension(path, ".glb");
}

// Bone matrices for the frame: each takes a bind-pose vertex (model space)
// to where the posed joint carries it, pose · bind⁻¹.
void PoseBones(Model& model, const ModelAnimation& animation, int frame) {
    if (animation.frameCount <= 0 || animation.boneCount <= 0 || animation.framePoses == nullptr)
        return;
    if (model.meshCount <= 0 || model.meshes == nullptr || model.bindPose == nullptr) return;
    // Frames wrap in both directions. The remainder keeps the sign of the dividend, so with 30
    // frames -1 stays -1 and needs the addition to become 29, while 31 becomes 1.
    frame %= animation.frameCount;
    if (frame < 0) frame += animation.frameCount;
    const Transform* poses = animation.framePoses[frame];
    if (poses == nullptr) return;
    for (int m = 0; m < model.meshCount; ++m) {
        Mesh& mesh = model.meshes[m];
        // A mesh whose skeleton is longer than the bind pose cannot be posed.
        if (mesh.boneMatrices == nullptr || mesh.boneCount <= 0 ||
            mesh.boneCount != animation.boneCount || mesh.boneCount > model.boneCount)
            continue;
        // The count checks above keep b inside both the bind pose and the frame's poses. The
        // inverse bind matrix applies first: with a joint bound at height 2 and posed at height 3,
        // a vertex at 2.5 becomes 0.5 relative to the joint, then 3.5.
        for (int b = 0; b < mesh.boneCount; ++b) {
            const Transform& bind = model.bindPose[b];
            const Transform& pose = poses[b];
            const Matrix bindMatrix = pose::FromTrs(bind.translation, bind.rotation, bind.scale);
            const Matrix poseMatrix = pose::FromTrs(pose.translation, pose.rotation, pose.scale);
            mesh.boneMatrices[b] = pose::Mul(poseMatrix, vec::Invert(bindMatrix));
        }
    }
}

// The first point replaces the box instead of widening it, so the box's initial values never count
// as a point.
void Grow(BoundingBox& box, Vector3 p, bool first) {
    if (first) {
        box.min = box.max = p;
        return;
    }
    box.min = {std::min(box.min.x, p.x), std::min(box.min.y, p.y), std::min(box.min.z, p.z)};
    box.max = {std::max(box.max.x, p.x), std::max(box.max.y, p.y), std::max(box.max.z, p.z)};
}

}  // namespace

namespace detail {

// Compares from the last dot, ignoring ASCII case in the path only, so `extension` must be lower
// case and include the dot: "Hero.GLB" matches ".glb". A path whose only dot is its first
// character has no extension.
bool HasExtension(const char* path, const char* extension) {
    if (path == nullptr || extension == nullptr) return false;
    const char* dot = std::strrchr(path, '.');
    if (dot == nullptr || dot == path) return false;
    char lower[17] = {};
    for (int i = 0; i < 16 && dot[i] != '\0'; ++i) {
        const char c = dot[i];
        lower[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    // The copy above stops at 16 characters, so a longer ending is refused rather than compared in
    // its cut form.
    if (std::strlen(dot) > 16) return false;
    return std::strcmp(lower, extension) == 0;
}

}  // namespace detail

// Always returns a model with at least one material, even when reading fails; callers detect
// failure by the missing meshes. A null path fails the extension test and takes the same fallback
// as an unsupported format.
Model LoadModelFile(const char* path) {
    Model model;
    const char* name = path != nullptr ? path : "";
    if (IsGltf(path)) {
        model = ReadGltfModel(path, true);
        model.transform = pose::Identity();
        if (model.meshCount == 0 || model.meshes == nullptr) {
            LogMessage(LogLevel::Warning, "MESH: [%s] Failed to load model mesh(es) data", name);
        } else {
            for (int i = 0; i < model.meshCount; ++i)
                rhi::CreateMeshBuffers(model.meshes[i], false);
        }
        if (model.materialCount > 0 && model.materials != nullptr) return model;
    } else {
        LogMessage(LogLevel::Warning,
                   "MODEL: [%s] Formato de modelo nao lido em tempo de execucao: so glTF e GLB (os "
                   "outros entram pelo pipeline de assets)",
                   name);
        model.transform = pose::Identity();
        LogMessage(LogLevel::Warning, "MESH: [%s] Failed to load model mesh(es) data", name);
    }
    LogMessage(LogLevel::Warning,
               "MATERIAL: [%s] Failed to load model material data, default to white material",
               name);
    // Reached by unsupported formats and by glTF files without materials. Freeing null is
    // harmless, so both cases can share this path.
    std::free(model.materials);
    model.materialCount = 1;
    model.materials = AllocArray<Material>(1);
    model.materials[0] = rhi::DefaultMaterial();
    // The zeroed list points each mesh at material 0, the default one just made. A list supplied
    // by the reader is kept.
    if (model.meshMaterial == nullptr)
        model.meshMaterial =
            AllocArray<int>(static_cast<std::size_t>(std::max(model.meshCount, 0)));
    return model;
}

// The count is cleared before the format check, so a refused path gives null together with 0.
// `count` itself must not be null.
ModelAnimation* LoadModelFileAnimations(const char* path, int* count) {
    *count = 0;
    if (!IsGltf(path)) return nullptr;
    return ReadGltfAnimations(path, count);
}

// Frees from the inside out, since the pose pointers live in the arrays released after them.
// `count` must be the one returned by the load, or frames are missed or read past the end.
void UnloadModelFileAnimations(ModelAnimation* animations, int count) {
    for (int a = 0; a < count && animations != nullptr; ++a) {
        ModelAnimation& anim = animations[a];
        for (int f = 0; f < anim.frameCount && anim.framePoses != nullptr; ++f)
            std::free(anim.framePoses[f]);
        std::free(anim.bones);
        std::free(anim.framePoses);
    }
    std::free(animations);
}

// Updates only the matrices; vertices and GPU buffers stay in the bind pose for a shader to skin.
void PoseModelBones(Model& model, const ModelAnimation& animation, int frame) {
    PoseBones(model, animation, frame);
}

// Skins on the CPU, always starting from the bind-pose vertices, so repeated calls do not
// accumulate. If the animation does not fit a mesh, its matrices keep their earlier values and are
// blended again.
void PoseModel(Model& model, const ModelAnimation& animation, int frame) {
    PoseBones(model, animation, frame);
    if (model.meshes == nullptr) return;
    for (int m = 0; m < model.meshCount; ++m) {
        Mesh& mesh = model.meshes[m];
        if (mesh.boneWeights == nullptr || mesh.boneIds == nullptr ||
            mesh.animVertices == nullptr || mesh.vertices == nullptr ||
            mesh.boneMatrices == nullptr)
            continue;
        const bool normals = mesh.normals != nullptr && mesh.animNormals != nullptr;
        bool skinned = false;
        for (int v = 0; v < mesh.vertexCount; ++v) {
            Vector3 position{}, normal{};
            const Vector3 bindPosition{mesh.vertices[3 * v], mesh.vertices[3 * v + 1],
                                       mesh.vertices[3 * v + 2]};
            const Vector3 bindNormal =
                normals
                    ? Vector3{mesh.normals[3 * v], mesh.normals[3 * v + 1], mesh.normals[3 * v + 2]}
                    : Vector3{};
            // Up to four bones pull on each vertex: weights 0.75 and 0.25 give three quarters of
            // the first bone's result plus a quarter of the second's.
            for (int k = 0; k < 4; ++k) {
                const float w = mesh.boneWeights[4 * v + k];
                const int bone = mesh.boneIds[4 * v + k];
                // An influence naming a bone the mesh does not have counts as 0.
                if (w == 0.0f || bone >= mesh.boneCount) continue;
                const Matrix& matrix = mesh.boneMatrices[bone];
                const Vector3 p = pose::Point(matrix, bindPosition);
                position = {position.x + w * p.x, position.y + w * p.y, position.z + w * p.z};
                if (normals) {
                    const Vector3 n = pose::Direction(matrix, bindNormal);
                    normal = {normal.x + w * n.x, normal.y + w * n.y, normal.z + w * n.z};
                }
                skinned = true;
            }
            mesh.animVertices[3 * v] = position.x;
            mesh.animVertices[3 * v + 1] = position.y;
            mesh.animVertices[3 * v + 2] = position.z;
            if (mesh.animNormals != nullptr) {
                mesh.animNormals[3 * v] = normal.x;
                mesh.animNormals[3 * v + 1] = normal.y;
                mesh.animNormals[3 * v + 2] = normal.z;
            }
        }
        // Without a single usable influence the blended positions are all zero, so the buffer
        // keeps its previous contents. Each vertex takes 12 bytes, three floats; buffer 0 holds
        // positions and buffer 2 normals.
        if (mesh.vboId != nullptr && skinned) {
            const int bytes = mesh.vertexCount * 12;
            rhi::WriteVertexBuffer(mesh.vboId[0], mesh.animVertices, bytes, 0);
            if (mesh.animNormals != nullptr)
                rhi::WriteVertexBuffer(mesh.vboId[2], mesh.animNormals, bytes, 0);
        }
    }
}

// One skinned mesh with no matrices or too many bones rules out the whole model. Unskinned meshes
// are ignored, but a model made only of them gives false.
bool SkinsOnGpu(const Model& model) {
    if (model.meshCount <= 0 || model.meshes == nullptr) return false;
    bool any = false;
    for (int m = 0; m < model.meshCount; ++m) {
        const Mesh& mesh = model.meshes[m];
        if (mesh.boneWeights == nullptr || mesh.boneIds == nullptr) continue;
        if (mesh.boneMatrices == nullptr || mesh.boneCount < 1 ||
            mesh.boneCount > kGpuSkinningBones)
            return false;
        any = true;
    }
    return any;
}

// Only the mesh array and bone matrices are new; vertex data, materials and GPU buffers still
// belong to the source, which must outlive the copy. Pose the copy with PoseModelBones: PoseModel
// would also write the shared animated vertices.
Model ShareSkinnedModel(const Model& model) {
    Model shared = model;
    const std::size_t count = static_cast<std::size_t>(std::max(model.meshCount, 0));
    shared.meshes = AllocArray<Mesh>(std::max<std::size_t>(count, 1));
    for (std::size_t m = 0; m < count && model.meshes != nullptr; ++m) {
        shared.meshes[m] = model.meshes[m];
        if (model.meshes[m].boneMatrices != nullptr) {
            const int bones = std::max(model.meshes[m].boneCount, 1);
            shared.meshes[m].boneMatrices = AllocArray<Matrix>(static_cast<std::size_t>(bones));
            // Identity matrices show the bind pose until the copy is first posed.
            for (int b = 0; b < bones; ++b) shared.meshes[m].boneMatrices[b] = pose::Identity();
        }
    }
    return shared;
}

// Frees just what ShareSkinnedModel allocated, matrices before the array that holds their
// pointers. Calling it on an ordinary model would lose the pointers to everything else it owns.
void ReleaseSharedModel(Model& model) {
    for (int m = 0; m < model.meshCount && model.meshes != nullptr; ++m)
        std::free(model.meshes[m].boneMatrices);
    std::free(model.meshes);
    model = Model{};
}

// Measures the bind-pose positions, so CPU skinning does not change the result. A mesh without
// vertices gives a default box.
BoundingBox MeshBounds(const Mesh& mesh) {
    BoundingBox box;
    if (mesh.vertices == nullptr || mesh.vertexCount <= 0) return box;
    for (int v = 0; v < mesh.vertexCount; ++v)
        Grow(box, {mesh.vertices[3 * v], mesh.vertices[3 * v + 1], mesh.vertices[3 * v + 2]},
             v == 0);
    return box;
}

BoundingBox ModelBounds(const Model& model) {
    BoundingBox box;
    bool first = true;
    for (int m = 0; m < model.meshCount && model.meshes != nullptr; ++m) {
        const Mesh& mesh = model.meshes[m];
        // A mesh without positions has no box to add.
        if (mesh.vertices == nullptr || mesh.vertexCount <= 0) continue;
        const BoundingBox b = MeshBounds(mesh);
        Grow(box, b.min, first);
        Grow(box, b.max, false);
        first = false;
    }
    // All eight corners: a rotation or a mirror still gives an enclosing box.
    BoundingBox out;
    // Each bit of c picks max or min on one axis: c = 5 sets bits 1 and 4, giving max x, min y,
    // max z.
    for (int c = 0; c < 8; ++c) {
        const Vector3 corner{(c & 1) ? box.max.x : box.min.x, (c & 2) ? box.max.y : box.min.y,
                             (c & 4) ? box.max.z : box.min.z};
        Grow(out, pose::Point(model.transform, corner), c == 0);
    }
    return out;
}

// Takes over the mesh's pointers without copying their data or creating GPU buffers. The zeroed
// meshMaterial entry selects the single default material.
Model ModelFromMesh(Mesh mesh) {
    Model model;
    model.transform = pose::Identity();
    model.meshCount = 1;
    model.meshes = AllocArray<Mesh>(1);
    model.meshes[0] = mesh;
    model.materialCount = 1;
    model.materials = AllocArray<Material>(1);
    model.materials[0] = rhi::DefaultMaterial();
    model.meshMaterial = AllocArray<int>(1);
    return model;
}

}  // namespace quorin::core
