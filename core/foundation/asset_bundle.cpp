/*
 * Checks an asset bundle for consistency and supplies its moves, totals, bounds and material
 * comparison. ValidAssetBundle goes through textures, materials, meshes, bones, animations and the
 * convex hull in that order, and stops at the first failure with a Portuguese sentence in problem.
 * The internal TextureProblem and MeshProblem return true when something is wrong, the opposite of
 * the Valid functions. ValidSurfaceMaterial yields only a sentence fragment, which the bundle
 * check completes with the material's number. Totals and bounds read the meshes directly and do
 * not validate first.
 */
#include "core/foundation/asset_bundle.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

#include "core/foundation/plain_text.h"

namespace quorin::core {

namespace {

// Item numbers in sentences are plain decimal, whatever the locale.
bool Finite(float value) { return std::isfinite(value); }

// Both ends are accepted; NaN and the infinities are not.
bool InUnit(float value) { return Finite(value) && value >= 0.0f && value <= 1.0f; }

// Takes any array length, so poses and the six-float texture transforms share one test.
template <std::size_t N>
bool AllFinite(const std::array<float, N>& values) {
    for (float v : values) {
        if (!Finite(v)) return false;
    }
    return true;
}

// Only finiteness is required: a zero scale or a rotation that is not normalized passes.
bool PoseFinite(const BundlePose& pose) {
    return AllFinite(pose.translation) && AllFinite(pose.rotation) && AllFinite(pose.scale);
}

// 0 is accepted beside the two named filters, here and for minification.
bool ValidMagFilter(std::uint16_t f) { return f == 0 || f == SamplerNearest || f == SamplerLinear; }

bool ValidMinFilter(std::uint16_t f) {
    // The range 9984 to 9987 holds the four mipmapped minification filters of OpenGL and glTF,
    // which magnification does not have.
    return f == 0 || f == SamplerNearest || f == SamplerLinear || (f >= 9984 && f <= 9987);
}

// Unlike the filters, a wrap mode has no accepted 0; it must be one of the three named values.
bool ValidWrap(std::uint16_t w) {
    return w == SamplerRepeat || w == SamplerClampToEdge || w == SamplerMirroredRepeat;
}

// Returns true on a problem and leaves the text untouched otherwise. PNG and JPEG data is
// recognized by its first bytes and not decoded, so the declared size is not compared with the
// compressed image.
bool TextureProblem(const BundleTexture& texture, const std::string& prefix, std::string& problem) {
    if (texture.width < 1 || texture.width > BundleMaxTextureSize || texture.height < 1 ||
        texture.height > BundleMaxTextureSize) {
        problem = prefix + " tem um tamanho fora de 1 a 16384 px.";
        return true;
    }
    const std::vector<std::uint8_t>& bytes = texture.bytes;
    switch (texture.encoding) {
        case TextureEncodingRaw: {
            // Raw pixels take four bytes each with no row padding: a 2 x 2 texture must hold
            // exactly 16 bytes.
            const std::uint64_t expected = static_cast<std::uint64_t>(texture.width) *
                                           static_cast<std::uint64_t>(texture.height) * 4u;
            if (bytes.size() != expected) {
                problem = prefix + " não tem largura x altura x 4 bytes.";
                return true;
            }
            return false;
        }
        case TextureEncodingPng: {
            static const std::uint8_t signature[8] = {0x89, 0x50, 0x4E, 0x47,
                                                      0x0D, 0x0A, 0x1A, 0x0A};
            // The length test comes first, so memcmp does not read past a short buffer.
            if (bytes.size() < 8 || std::memcmp(bytes.data(), signature, 8) != 0) {
                problem = prefix + " diz ser PNG e não é.";
                return true;
            }
            return false;
        }
        case TextureEncodingJpeg:
            // FF D8 is the marker that starts a JPEG stream.
            if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) {
                problem = prefix + " diz ser JPEG e não é.";
                return true;
            }
            return false;
        default:
            problem = prefix + " tem uma codificação desconhecida.";
            return true;
    }
}

// The positions fix the vertex count v, and the other vertex arrays are then measured against it,
// so that check has to stay first. The bundle is needed only for its material and bone counts.
// Returns true on a problem.
bool MeshProblem(const BundleMesh& mesh, const AssetBundle& bundle, const std::string& prefix,
                 std::string& problem) {
    const std::size_t floats = mesh.positions.size();
    if (floats == 0 || floats % 3 != 0) {
        problem = prefix + " não tem 3 coordenadas por vértice.";
        return true;
    }
    // Exact after the check above: 12 floats are 4 vertices.
    const std::size_t v = floats / 3;
    // With 16-bit indices and at most 65535 vertices, the highest index in use is 65534.
    if (v > BundleMaxVertices) {
        problem = prefix + " tem " + DecimalText(v) + " vértices, acima do limite de 65535.";
        return true;
    }
    // An empty optional array means the attribute is absent. When present it must cover each
    // vertex: 4 vertices need 12 normal floats, 8 texture coordinates and 16 colour floats.
    if (!mesh.normals.empty() && mesh.normals.size() != 3 * v) {
        problem = prefix + " tem normais que não batem com os vértices.";
        return true;
    }
    if (!mesh.texcoords.empty() && mesh.texcoords.size() != 2 * v) {
        problem = prefix + " tem coordenadas de textura que não batem com os vértices.";
        return true;
    }
    if (!mesh.colors.empty() && mesh.colors.size() != 4 * v) {
        problem = prefix + " tem cores que não batem com os vértices.";
        return true;
    }
    if (!mesh.tangents.empty() && mesh.tangents.size() != 4 * v) {
        problem = prefix + " tem tangentes que não batem com os vértices.";
        return true;
    }
    if (!mesh.texcoords2.empty() && mesh.texcoords2.size() != 2 * v) {
        problem = prefix + " tem um segundo conjunto de coordenadas que não bate com os vértices.";
        return true;
    }
    // Indices are mandatory, so a mesh given as bare vertices is rejected.
    if (mesh.indices.empty() || mesh.indices.size() % 3 != 0) {
        problem = prefix + " não tem índices em triângulos.";
        return true;
    }
    for (std::uint16_t index : mesh.indices) {
        if (index >= v) {
            problem = prefix + " tem um índice fora dos vértices.";
            return true;
        }
    }
    // -1 means no material. The sign is tested before the cast, which would turn a negative number
    // into a huge one. With 2 materials, -1, 0 and 1 pass.
    if (mesh.material < -1 || (mesh.material >= 0 && static_cast<std::size_t>(mesh.material) >=
                                                         bundle.materials.size())) {
        problem = prefix + " aponta para um material que não existe.";
        return true;
    }
    // Skinning data comes as a pair; this also lets the next test look at the joints alone.
    if (mesh.joints.empty() != mesh.weights.empty()) {
        problem = prefix + " tem ossos sem pesos, ou pesos sem ossos.";
        return true;
    }
    if (!mesh.joints.empty()) {
        if (mesh.joints.size() != 4 * v || mesh.weights.size() != 4 * v) {
            problem = prefix + " tem ossos e pesos que não batem com os vértices.";
            return true;
        }
        for (std::uint8_t joint : mesh.joints) {
            // Without bones any joint number fails here, so a skinned mesh requires a skeleton in
            // the same bundle.
            if (joint >= bundle.bones.size()) {
                problem = prefix + " aponta para um osso que não existe.";
                return true;
            }
        }
        // Weights need only be finite; their sign and their sum per vertex are not examined.
        for (float weight : mesh.weights) {
            if (!Finite(weight)) {
                problem = prefix + " tem um peso inválido.";
                return true;
            }
        }
    }
    return false;
}

}  // namespace

// Compares exactly with the identity, two rows of three values. Writing the test as !(a == b)
// makes a NaN count as transformed.
bool TextureSlot::Transformed() const {
    static constexpr std::array<float, 6> Identity = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f};
    for (std::size_t i = 0; i < 6; ++i) {
        if (!(transform[i] == Identity[i])) return true;
    }
    return false;
}

// Float comparison is exact, so a slot with a NaN in its transform differs even from itself.
bool TextureSlot::operator==(const TextureSlot& other) const {
    if (texture != other.texture || uvSet != other.uvSet || magFilter != other.magFilter ||
        minFilter != other.minFilter || wrapS != other.wrapS || wrapT != other.wrapT) {
        return false;
    }
    for (std::size_t i = 0; i < 6; ++i) {
        if (!(transform[i] == other.transform[i])) return false;
    }
    return true;
}

// A number outside 0 to 3 falls back to the emissive slot instead of failing, so writing through
// an unknown number changes that slot.
TextureSlot& SurfaceMaterial::Slot(int slot) {
    return slots[(slot >= 0 && slot <= 3) ? slot : SlotEmissive];
}

const TextureSlot& SurfaceMaterial::Slot(int slot) const {
    return slots[(slot >= 0 && slot <= 3) ? slot : SlotEmissive];
}

// Exact equality with no tolerance, covering the scalars, the modes and flags, then the texture
// slots.
bool SurfaceMaterial::operator==(const SurfaceMaterial& other) const {
    // Both arrays list the fields in the same order; a new scalar must be added to both, and the
    // length 12 raised here and in the loop.
    const float mine[12] = {baseColor[0], baseColor[1], baseColor[2],      baseColor[3],
                            emissive[0],  emissive[1],  emissive[2],       metallic,
                            roughness,    normalScale,  occlusionStrength, alphaCutoff};
    const float theirs[12] = {other.baseColor[0], other.baseColor[1],      other.baseColor[2],
                              other.baseColor[3], other.emissive[0],       other.emissive[1],
                              other.emissive[2],  other.metallic,          other.roughness,
                              other.normalScale,  other.occlusionStrength, other.alphaCutoff};
    for (int i = 0; i < 12; ++i) {
        if (!(mine[i] == theirs[i])) return false;
    }
    if (alphaMode != other.alphaMode || doubleSided != other.doubleSided || unlit != other.unlit) {
        return false;
    }
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (!(slots[i] == other.slots[i])) return false;
    }
    return true;
}

// Starts from the default member values and swaps them with the source, which is therefore left as
// a default bundle.
AssetBundle::AssetBundle(AssetBundle&& other) noexcept { Swap(other); }

AssetBundle& AssetBundle::operator=(AssetBundle&& other) noexcept {
    if (this != &other) {
        // The temporary takes the source's contents, then trades them for the old ones and frees
        // those on leaving the block. Swapping directly would leave the old contents in the
        // source.
        AssetBundle taken(std::move(other));
        Swap(taken);
    }
    return *this;
}

// Both moves rely on this list, so a member missing from it would silently stay behind in the
// source.
void AssetBundle::Swap(AssetBundle& other) noexcept {
    meshes.swap(other.meshes);
    materials.swap(other.materials);
    textures.swap(other.textures);
    std::swap(bounds, other.bounds);
    hull.swap(other.hull);
    bones.swap(other.bones);
    animations.swap(other.animations);
    source.swap(other.source);
    std::swap(sourceHash, other.sourceHash);
    std::swap(version, other.version);
}

// Counts are shown to people; a sum beyond int saturates instead of wrapping.
static int SaturatedInt(std::uint64_t total) {
    // The largest result is 2147483647.
    return total > 0x7fffffffu ? 0x7fffffff : static_cast<int>(total);
}

// Sums in 64 bits before saturating; a mesh with 36 indices adds 12 triangles.
int AssetBundle::Triangles() const {
    std::uint64_t total = 0;
    for (const BundleMesh& mesh : meshes) total += mesh.indices.size() / 3;
    return SaturatedInt(total);
}

// Counts stored vertices, not index uses: a vertex shared by several triangles counts once.
int AssetBundle::Vertices() const {
    std::uint64_t total = 0;
    for (const BundleMesh& mesh : meshes) total += mesh.positions.size() / 3;
    return SaturatedInt(total);
}

// Recomputes the box from the vertex positions and neither reads nor updates the stored bounds. A
// bundle without vertices yields a default BoundingBox.
BoundingBox BundleBounds(const AssetBundle& bundle) {
    BoundingBox box;
    bool first = true;
    for (const BundleMesh& mesh : bundle.meshes) {
        const std::size_t points = mesh.positions.size() / 3;
        for (std::size_t i = 0; i < points; ++i) {
            const float x = mesh.positions[3 * i];
            const float y = mesh.positions[3 * i + 1];
            const float z = mesh.positions[3 * i + 2];
            // The first vertex seeds both corners, so the origin is not pulled into the box.
            // Vertices (2, 1, 5) and (3, 0, 4) give min (2, 0, 4) and max (3, 1, 5).
            if (first) {
                box.min = {x, y, z};
                box.max = {x, y, z};
                first = false;
                continue;
            }
            if (x < box.min.x) box.min.x = x;
            if (y < box.min.y) box.min.y = y;
            if (z < box.min.z) box.min.z = z;
            if (x > box.max.x) box.max.x = x;
            if (y > box.max.y) box.max.y = y;
            if (z > box.max.z) box.max.z = z;
        }
    }
    return box;
}

// On failure problem receives a fragment with no subject or full stop, for the caller to complete;
// on success it is not written.
bool ValidSurfaceMaterial(const SurfaceMaterial& material, int textureCount, std::string& problem) {
    for (float c : material.baseColor) {
        if (!InUnit(c)) {
            problem = "a cor base sai de 0 a 1";
            return false;
        }
    }
    for (float e : material.emissive) {
        // Emission may go above 1, up to 100000, unlike the base colour.
        if (!Finite(e) || e < 0.0f || e > 100000.0f) {
            problem = "o emissivo não é um número aceito";
            return false;
        }
    }
    if (!InUnit(material.metallic) || !InUnit(material.roughness)) {
        problem = "metal e rugosidade saem de 0 a 1";
        return false;
    }
    // The limit is on the magnitude, so a negative scale down to -100 passes.
    if (!Finite(material.normalScale) || std::fabs(material.normalScale) > 100.0f) {
        problem = "a escala do mapa de normais não é um número aceito";
        return false;
    }
    if (!InUnit(material.occlusionStrength)) {
        problem = "a força da oclusão sai de 0 a 1";
        return false;
    }
    if (!InUnit(material.alphaCutoff)) {
        problem = "o corte do alfa sai de 0 a 1";
        return false;
    }
    // Relies on blend having the highest value of the modes; one numbered above it would be
    // rejected here.
    if (material.alphaMode > AlphaModeBlend) {
        problem = "o modo de alfa é desconhecido";
        return false;
    }
    for (const TextureSlot& slot : material.slots) {
        // -1 marks a slot without a texture and is the only value that passes when textureCount is
        // 0.
        if (slot.texture < -1 || (slot.texture >= 0 && slot.texture >= textureCount)) {
            problem = "aponta para uma textura que não existe";
            return false;
        }
        // 0 and 1 are the two coordinate sets a mesh can carry.
        if (slot.uvSet > 1) {
            problem = "usa um conjunto de UV além do segundo";
            return false;
        }
        if (!AllFinite(slot.transform)) {
            problem = "tem uma transformação de textura inválida";
            return false;
        }
        // Applies to slots without a texture too, so an unused slot still needs valid sampler
        // values.
        if (!ValidMagFilter(slot.magFilter) || !ValidMinFilter(slot.minFilter) ||
            !ValidWrap(slot.wrapS) || !ValidWrap(slot.wrapT)) {
            problem = "tem um sampler com valores fora do glTF";
            return false;
        }
    }
    return true;
}

// Reports only the first problem found, with item numbers counted from 1. On success problem keeps
// whatever the caller had in it.
bool ValidAssetBundle(const AssetBundle& bundle, std::string& problem) {
    for (std::size_t i = 0; i < bundle.textures.size(); ++i) {
        if (TextureProblem(bundle.textures[i], "A textura " + DecimalText(i + 1), problem)) {
            return false;
        }
    }
    // Clamped before the cast, so an enormous list cannot become a negative count.
    const int textureCount = bundle.textures.size() > 0x7fffffffu
                                 ? 0x7fffffff
                                 : static_cast<int>(bundle.textures.size());
    for (std::size_t i = 0; i < bundle.materials.size(); ++i) {
        std::string fragment;
        if (!ValidSurfaceMaterial(bundle.materials[i], textureCount, fragment)) {
            problem = "O material " + DecimalText(i + 1) + " " + fragment + ".";
            return false;
        }
    }
    // Textures alone make a valid bundle; materials, bones or animations without a mesh or texture
    // do not.
    if (bundle.meshes.empty() && bundle.textures.empty()) {
        problem = "O pacote não tem malhas nem texturas.";
        return false;
    }
    for (std::size_t i = 0; i < bundle.meshes.size(); ++i) {
        if (MeshProblem(bundle.meshes[i], bundle, "A malha " + DecimalText(i + 1), problem)) {
            return false;
        }
    }

    const std::size_t boneCount = bundle.bones.size();
    // Mesh joints are 8-bit numbers, so 0 to 255 can address at most 256 bones.
    if (boneCount > BundleMaxBones) {
        problem = "O esqueleto do pacote tem mais de 256 ossos.";
        return false;
    }
    for (std::size_t i = 0; i < boneCount; ++i) {
        const BundleBone& bone = bundle.bones[i];
        const std::string prefix = "O osso " + DecimalText(i + 1);
        if (bone.name.size() > BundleMaxNameBytes) {
            problem = prefix + " tem um nome de mais de 31 bytes.";
            return false;
        }
        // -1 marks a bone without a parent; as with materials, the sign is tested before the cast.
        if (bone.parent < -1 ||
            (bone.parent >= 0 && static_cast<std::size_t>(bone.parent) >= boneCount)) {
            problem = prefix + " aponta para um pai que não existe.";
            return false;
        }
        if (!PoseFinite(bone.rest)) {
            problem = prefix + " tem uma pose de repouso inválida.";
            return false;
        }
    }

    for (std::size_t i = 0; i < bundle.animations.size(); ++i) {
        const BundleAnimation& animation = bundle.animations[i];
        const std::string prefix = "A animação " + DecimalText(i + 1);
        // Sits inside the loop, so a bundle with neither bones nor animations passes.
        if (boneCount == 0) {
            problem = "O pacote tem animações sem esqueleto.";
            return false;
        }
        if (animation.name.size() > BundleMaxNameBytes) {
            problem = prefix + " tem um nome de mais de 31 bytes.";
            return false;
        }
        // Widened before multiplying so the product does not wrap in a narrower type: 30 frames of
        // 20 bones need 600 poses. Zero frames match an empty list.
        if (animation.poses.size() != static_cast<std::uint64_t>(animation.frames) * boneCount) {
            problem = prefix + " não tem uma pose por osso em cada quadro.";
            return false;
        }
        for (const BundlePose& pose : animation.poses) {
            if (!PoseFinite(pose)) {
                problem = prefix + " tem uma pose inválida.";
                return false;
            }
        }
    }

    const std::size_t hullFloats = bundle.hull.size();
    // The hull is optional, and an empty one skips these checks.
    if (hullFloats != 0) {
        const std::size_t vertices = hullFloats / 3;
        // Four vertices are the fewest that enclose a volume. The remainder is tested as well
        // because the division hides it: 13 floats also give 4.
        if (hullFloats % 3 != 0 || vertices < 4 || vertices > BundleMaxHullVertices) {
            problem = "O casco convexo do pacote tem de 4 a 256 vértices.";
            return false;
        }
        for (float coordinate : bundle.hull) {
            if (!Finite(coordinate)) {
                problem = "O casco convexo do pacote tem uma coordenada inválida.";
                return false;
            }
        }
    }
    return true;
}

}  // namespace quorin::core
