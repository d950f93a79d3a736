#pragma once
// glTF 2.0 (".gltf" with external or embedded buffers, binary ".glb") into a
// CPU-side Model and sampled ModelAnimations. Every accessor read is bounded
// by its buffer view and buffer; a file can only name files beside or below
// itself. Meshes come back with CPU arrays only: the caller uploads them.

#include <cstddef>
#include <string>

#include "core/rhi/types.h"

// The records Model points at (declared in core/rhi/types.h).
struct BoneInfo {
    char name[32] = {};  // at most 31 characters of the joint node's name
    int parent = -1;     // index of the parent joint, -1 when the parent is no joint
};

// A joint's pose in model space: v goes to translation + rotation(scale ⊙ v).
struct Transform {
    Vector3 translation;
    Vector4 rotation;  // quaternion x, y, z, w
    Vector3 scale;
};

namespace quorin::core {

using SkeletonBone = ::BoneInfo;
using BoneTransform = ::Transform;

// Frames are sampled every 17 ms; frame f is the pose at f × 17 / 1000 s.
struct ModelAnimation {
    int boneCount = 0;
    int frameCount = 0;
    BoneInfo* bones = nullptr;
    Transform** framePoses = nullptr;  // frameCount arrays of boneCount poses
    char name[32] = {};
};

// An all-zero Model when the file cannot be read or parsed; the transform is
// left zero for the caller to set.
Model ReadGltfModel(const char* path, bool loadTextures);
// Null with *count 0 when the file has no skin or no animation.
ModelAnimation* ReadGltfAnimations(const char* path, int* count);

// The model's folder as the texture paths are formed from it: "./" before a
// relative path, "" or "./" when there is no separator.
std::string DirectoryPath(const char* path);

namespace detail {
// The same readers over bytes already in memory; `path` only names the file
// in messages and gives the folder external buffers are read from.
Model ReadGltfModelBytes(const unsigned char* bytes, std::size_t size, const char* path,
                         bool loadTextures);
ModelAnimation* ReadGltfAnimationsBytes(const unsigned char* bytes, std::size_t size,
                                        const char* path, int* count);
// Percent-decodes a URI and refuses what could leave the folder: absolute
// paths, drive letters, ".." segments, NUL bytes and text that is not UTF-8.
bool RelativeUriPath(const std::string& uri, std::string& out);
}  // namespace detail

}  // namespace quorin::core
