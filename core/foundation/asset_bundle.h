#pragma once
// A compiled asset held in memory: the meshes, surface materials, textures,
// convex hull, skeleton and animations of one library package. The limits the
// validators enforce are the limits of the ".qrnasset" file: the writer refuses
// a bundle that does not validate and the reader accepts only one that does.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/foundation/fnv.h"
#include "core/foundation/math_types.h"

namespace quorin::core {

// How a texture's bytes are stored.
enum TextureEncoding : std::uint32_t {
    TextureEncodingRaw = 0,   // width x height x 4 bytes of RGBA8
    TextureEncodingPng = 1,   // a whole PNG file
    TextureEncodingJpeg = 2,  // a whole JPEG file
};

// How a material's alpha is used.
enum AlphaMode : std::uint8_t {
    AlphaModeOpaque = 0,
    AlphaModeMask = 1,  // cut out at alphaCutoff
    AlphaModeBlend = 2,
};

// Sampler numbers are the glTF (OpenGL) enumerations.
inline constexpr std::uint16_t SamplerNearest = 9728;
inline constexpr std::uint16_t SamplerLinear = 9729;
inline constexpr std::uint16_t SamplerRepeat = 10497;
inline constexpr std::uint16_t SamplerClampToEdge = 33071;
inline constexpr std::uint16_t SamplerMirroredRepeat = 33648;

// Most vertices one mesh may hold (indices are 16-bit).
inline constexpr std::uint32_t BundleMaxVertices = 65535;
// Largest texture side in pixels.
inline constexpr std::int32_t BundleMaxTextureSize = 16384;
// Most bones of a skeleton and most hull vertices.
inline constexpr std::uint32_t BundleMaxBones = 256;
inline constexpr std::uint32_t BundleMaxHullVertices = 256;
// Longest bone or animation name in bytes.
inline constexpr std::size_t BundleMaxNameBytes = 31;

struct BundleMesh {
    std::int32_t material = -1;        // index into the bundle's materials, -1 for none
    std::vector<float> positions;      // x, y, z per vertex
    std::vector<float> normals;        // 3 per vertex, or empty
    std::vector<float> texcoords;      // 2 per vertex (first UV set), or empty
    std::vector<std::uint8_t> colors;  // r, g, b, a per vertex (sRGB bytes), or empty
    std::vector<float> tangents;       // x, y, z, w per vertex (w's sign: bitangent side), or empty
    std::vector<float> texcoords2;     // 2 per vertex (second UV set), or empty
    std::vector<std::uint16_t> indices;  // three per triangle
    std::vector<std::uint8_t> joints;    // four bone indices per vertex, or empty
    std::vector<float> weights;          // four per vertex; present exactly when joints is
};

struct BundleTexture {
    std::int32_t width = 0;   // 1 to 16384
    std::int32_t height = 0;  // 1 to 16384
    std::uint32_t encoding = TextureEncodingRaw;
    std::vector<std::uint8_t> bytes;
};

// One texture reference of a material with its UV set, transform and sampler.
struct TextureSlot {
    std::int32_t texture = -1;  // index into the bundle's textures, -1 for none
    std::uint32_t uvSet = 0;    // 0 first UV set, 1 second
    // Two rows of a 2 x 3 affine map on (u, v, 1): u' = t0 u + t1 v + t2, v' = t3 u + t4 v + t5.
    std::array<float, 6> transform = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f};
    std::uint16_t magFilter = 0;  // 0 unset, 9728 or 9729
    std::uint16_t minFilter = 0;  // 0, 9728, 9729 or 9984 to 9987
    std::uint16_t wrapS = SamplerRepeat;
    std::uint16_t wrapT = SamplerRepeat;

    // True when any transform value differs from the identity (a NaN always differs).
    bool Transformed() const;
    // Float comparison of the transform, so a NaN makes two slots unequal.
    bool operator==(const TextureSlot& other) const;
};

// Slot numbers of SurfaceMaterial::slots.
enum MaterialSlot : int {
    SlotBaseColor = 0,
    SlotMetallicRoughness = 1,
    SlotNormal = 2,
    SlotOcclusion = 3,
    SlotEmissive = 4,
};

// The glTF metallic-roughness material.
struct SurfaceMaterial {
    std::array<float, 4> baseColor = {1.0f, 1.0f, 1.0f, 1.0f};  // each 0 to 1
    std::array<float, 3> emissive = {0.0f, 0.0f, 0.0f};         // each 0 to 100000
    float metallic = 1.0f;                                      // 0 to 1
    float roughness = 1.0f;                                     // 0 to 1
    float normalScale = 1.0f;                                   // magnitude at most 100
    float occlusionStrength = 1.0f;                             // 0 to 1
    float alphaCutoff = 0.5f;                                   // 0 to 1
    std::uint8_t alphaMode = AlphaModeOpaque;
    bool doubleSided = false;
    bool unlit = false;
    // Base colour, metallic-roughness, normal, occlusion, emissive (see MaterialSlot).
    std::array<TextureSlot, 5> slots;

    // 0 to 3 select those slots; every other number selects the emissive slot.
    TextureSlot& Slot(int slot);
    const TextureSlot& Slot(int slot) const;
    // Float comparison of the factors, so a NaN makes a material unequal even to itself.
    bool operator==(const SurfaceMaterial& other) const;
};

// Translation, rotation quaternion (x, y, z, w) and scale: ten floats in this order.
struct BundlePose {
    std::array<float, 3> translation = {0.0f, 0.0f, 0.0f};
    std::array<float, 4> rotation = {0.0f, 0.0f, 0.0f, 1.0f};
    std::array<float, 3> scale = {1.0f, 1.0f, 1.0f};
};

struct BundleBone {
    std::string name;          // at most 31 bytes
    std::int32_t parent = -1;  // -1 for a root, else another bone's index
    BundlePose rest;
};

struct BundleAnimation {
    std::string name;  // at most 31 bytes
    std::uint32_t frames = 0;
    // frames x bone count entries; bone b of frame f is entry f x bone count + b.
    std::vector<BundlePose> poses;
};

struct AssetBundle {
    std::vector<BundleMesh> meshes;
    std::vector<SurfaceMaterial> materials;
    std::vector<BundleTexture> textures;
    // As stored in the file when read; the writer ignores it and stores BundleBounds.
    BoundingBox bounds;
    std::vector<float> hull;  // x, y, z per hull vertex; empty, or 4 to 256 vertices
    std::vector<BundleBone> bones;
    std::vector<BundleAnimation> animations;
    std::string source;            // file name of the source the bundle was compiled from
    std::uint64_t sourceHash = 0;  // Fnv1a64 with FnvSeed over that source file's bytes
    std::uint32_t version = 4;     // the file format version the bundle was read from

    AssetBundle() = default;
    AssetBundle(const AssetBundle&) = default;
    AssetBundle& operator=(const AssetBundle&) = default;
    // Moving leaves the source as a default-constructed bundle.
    AssetBundle(AssetBundle&& other) noexcept;
    AssetBundle& operator=(AssetBundle&& other) noexcept;
    ~AssetBundle() = default;

    // Sum over meshes of index count / 3.
    int Triangles() const;
    // Sum over meshes of position float count / 3.
    int Vertices() const;

private:
    void Swap(AssetBundle& other) noexcept;
};

// Box of every complete position triple of every mesh; the zero box when there is none.
BoundingBox BundleBounds(const AssetBundle& bundle);

// False with a lower-case fragment without a final period, for the caller's sentence.
bool ValidSurfaceMaterial(const SurfaceMaterial& material, int textureCount, std::string& problem);

// False with one complete sentence naming the first problem; true leaves `problem` untouched.
bool ValidAssetBundle(const AssetBundle& bundle, std::string& problem);

}  // namespace quorin::core
