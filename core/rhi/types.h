#pragma once
// The values the graphics interface trades: GPU resource records in the
// global namespace (plain ids their creator owns and releases) and the
// enumerations of quorin::core::rhi. Several enumerations carry OpenGL
// constant values on purpose; other backends translate them.

#include <cstdint>
#include <vector>

#include "core/foundation/math_types.h"
#include "core/rhi/image.h"

struct Texture {
    unsigned id = 0;  // 0 = none
    int width = 0;
    int height = 0;
    int mipmaps = 0;
    int format = 0;  // pixel format code of Image
};

// A framebuffer with its colour texture and depth renderbuffer (format 19 on
// the depth record only marks a depth buffer).
struct RenderTexture {
    unsigned id = 0;
    Texture texture;
    Texture depth;
};

// Number of standard locations a shader carries.
inline constexpr int kShaderLocations = 32;

// A program and its 32 standard locations (-1 = absent); the owner frees
// `locs`, except the default program's shared array.
struct Shader {
    unsigned id = 0;
    int* locs = nullptr;
};

struct MaterialMap {
    Texture texture;
    Color color;
    float value = 0.0f;
};

// Number of maps a material holds; maps 7, 8 and 9 are cube maps.
inline constexpr int kMaterialMaps = 12;

struct Material {
    Shader shader;
    MaterialMap* maps = nullptr;  // kMaterialMaps entries
    float params[4] = {0, 0, 0, 0};
};

// Buffer slots of a mesh's vertex-array (the index is part of the contract).
inline constexpr int kMeshBufferSlots = 9;

struct Mesh {
    int vertexCount = 0;
    int triangleCount = 0;
    float* vertices = nullptr;    // 3 a vertex
    float* texcoords = nullptr;   // 2 a vertex
    float* texcoords2 = nullptr;  // 2 a vertex
    float* normals = nullptr;     // 3 a vertex
    float* tangents = nullptr;    // 4 a vertex
    unsigned char* colors = nullptr;
    unsigned short* indices = nullptr;  // 3 a triangle
    float* animVertices = nullptr;
    float* animNormals = nullptr;
    unsigned char* boneIds = nullptr;
    float* boneWeights = nullptr;
    Matrix* boneMatrices = nullptr;
    int boneCount = 0;
    unsigned vaoId = 0;
    unsigned* vboId = nullptr;  // kMeshBufferSlots ids
    int pool = 0;               // 0 = not pooled, else 1-based pool number
    int poolFirstVertex = 0;
    int poolFirstIndex = 0;
};

// A mesh with bones is posed on the GPU by the skinned programs: the
// geometry stream, the transparent pass and the preview's batched draws
// leave it to them.
inline bool MeshSkinned(const Mesh& mesh) {
    return mesh.boneIds != nullptr || mesh.boneWeights != nullptr || mesh.boneCount > 0;
}

struct BoneInfo;
struct Transform;

struct Model {
    Matrix transform;
    int meshCount = 0;
    int materialCount = 0;
    Mesh* meshes = nullptr;
    Material* materials = nullptr;
    int* meshMaterial = nullptr;
    int boneCount = 0;
    BoneInfo* bones = nullptr;
    Transform* bindPose = nullptr;
};

namespace quorin::core::rhi {

enum class GraphicsApi : std::int32_t { OpenGL = 0, DirectX12 = 1 };

enum class Blend : std::int32_t {
    Alpha = 0,
    Additive = 1,
    Multiplied = 2,
    AddColors = 3,
    SubtractColors = 4,
    Premultiplied = 5,
    Custom = 6,
    CustomSeparate = 7,
};

enum class DepthCompare : std::int32_t {
    Never = 0x200,
    Less = 0x201,
    Equal = 0x202,
    LessEqual = 0x203,
    Greater = 0x204,
    NotEqual = 0x205,
    GreaterEqual = 0x206,
    Always = 0x207,
};

enum class Filter : std::int32_t {
    Point = 0,
    Bilinear = 1,
    Trilinear = 2,
    Anisotropic4 = 3,
    Anisotropic8 = 4,
    Anisotropic16 = 5,
};

enum class Wrap : std::int32_t { Repeat = 0, Clamp = 1, MirrorRepeat = 2, MirrorClamp = 3 };

// Filter values are 0x2600..0x2703, wrap values 0x2901, 0x812F, 0x8370, 0x8742;
// MipBias is in hundredths.
enum class SamplerParameter : std::int32_t {
    MagFilter = 0x2800,
    MinFilter = 0x2801,
    WrapS = 0x2802,
    WrapT = 0x2803,
    Anisotropy = 0x3000,
    MipBias = 0x4000,
};

enum class UniformType : std::int32_t {
    Float = 0,
    Vec2 = 1,
    Vec3 = 2,
    Vec4 = 3,
    Int = 4,
    IVec2 = 5,
    IVec3 = 6,
    IVec4 = 7,
    UInt = 8,
    UVec2 = 9,
    UVec3 = 10,
    UVec4 = 11,
    Sampler2D = 12,  // one int: the texture unit
};

enum class Attachment : std::int32_t {
    Color0 = 0,
    Color1,
    Color2,
    Color3,
    Color4,
    Color5,
    Color6,
    Color7,
    Depth = 100,
    Stencil = 200,
};

enum class AttachmentKind : std::int32_t {
    CubePositiveX = 0,
    CubeNegativeX = 1,
    CubePositiveY = 2,
    CubeNegativeY = 3,
    CubePositiveZ = 4,
    CubeNegativeZ = 5,
    Texture2D = 100,
    Renderbuffer = 200,
};

enum class ComponentType : std::int32_t { UnsignedByte = 0x1401, Float = 0x1406 };
enum class Primitive : std::int32_t { Lines = 1, Triangles = 4 };
enum class IndexType : std::int32_t { UnsignedShort = 0x1403, UnsignedInt = 0x1405 };
enum class RenderbufferFormat : std::int32_t { Rgba8 = 0, Rgba16F = 1, Depth24 = 2 };

// Bit set; callers pass both or CopyDepth alone.
enum CopyMask : std::int32_t { CopyDepth = 0x100, CopyColor = 0x4000 };

// One indexed draw of 16-bit triangles; the first index counts 16-bit indices.
struct IndexedDraw {
    std::int32_t indexCount = 0;
    std::int32_t firstIndex = 0;
    std::int32_t baseVertex = 0;
    std::int32_t instanceCount = 0;
    std::int32_t baseInstance = 0;
};

// One draw's world-space box.
struct CullBox {
    float minX = 0, minY = 0, minZ = 0;
    float maxX = 0, maxY = 0, maxZ = 0;
};

// Compressed levels, finest first, one byte vector each.
using TextureLevels = std::vector<std::vector<unsigned char>>;

// Indices of Shader::locs.
enum ShaderLocation : int {
    LocVertexPosition = 0,
    LocVertexTexCoord = 1,
    LocVertexTexCoord2 = 2,
    LocVertexNormal = 3,
    LocVertexTangent = 4,
    LocVertexColor = 5,
    LocMatrixMvp = 6,
    LocMatrixView = 7,
    LocMatrixProjection = 8,
    LocMatrixModel = 9,
    LocMatrixNormal = 10,
    LocColorDiffuse = 12,
    LocColorSpecular = 13,
    LocMapFirst = 15,  // sampler of map i is LocMapFirst + i
    LocVertexBoneIds = 26,
    LocVertexBoneWeights = 27,
    LocBoneMatrices = 28,
};

}  // namespace quorin::core::rhi
