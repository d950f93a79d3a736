/*
 * Turns an asset bundle held in memory into a drawable model and gives its textures out from a
 * process-wide store, so that equal images with equal sampling and usage exist once on the GPU.
 * DecodeBundleTextures can do the hashing, cache reads and decoding beforehand; UploadAssetBundle
 * then uses that result, or does the same work itself when given none. Textures are counted per
 * upload, and ReleaseBundleTexture destroys one when its last user lets go. The store is guarded
 * by a single mutex, while the arrays of a model come from the C heap and belong to that model.
 */
#include "core/render/bundle_upload.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <tuple>

#include "core/gpu_assets/device_session.h"
#include "core/gpu_assets/texture_cook_cache.h"
#include "core/gpu_assets/texture_stream.h"
#include "core/platform/window.h"
#include "core/render/surface_registry.h"
#include "core/rhi/api.h"
#include "core/rhi/image_edit.h"

namespace quorin::core {

namespace fs = std::filesystem;

namespace {

// Material map that receives each surface slot's texture.
constexpr int kSurfaceSlotMap[5] = {0, 1, 2, 4, 5};
// Pixel format code recorded for a texture of 16-byte compressed blocks.
constexpr int kCompressedFormatCode = 17;
// Four bytes a pixel; the raw-size check and the byte totals below rely on that.
constexpr int kPixelFormatRgba8 = 7;

// OpenGL filter values. Linear and trilinear stand in where a slot leaves its filter at 0.
constexpr int kFilterLinear = 9729;
constexpr int kFilterTrilinear = 9987;
// Minifying filters from here up read mipmaps: 9987 does, 9729 does not.
constexpr int kFirstMipmapFilter = 9984;
constexpr int kAnisotropy = 8;

// Content, size, encoding, sampler settings and usage. The usage, not just
// colour or not, is part of the key: a normal map cooked to BC5 has no blue
// and must not serve a metal-roughness slot that reads blue.
using SharedKey = std::tuple<std::uint64_t, std::uint64_t, std::int32_t, std::int32_t, std::int32_t,
                             std::uint64_t, std::uint8_t>;

// One entry of the store. It starts with no users; Resolve adds one for each upload that takes it
// and ReleaseBundleTexture subtracts one. `session` tells which GPU device made the texture, since
// an id means nothing on a later device.
struct SharedTexture {
    Texture texture;
    std::int32_t users = 0;
    std::uint64_t session = 0;
    // Estimated GPU size with all mip levels, used only for the totals of SharedTextures.
    std::uint64_t bytes = 0;
    bool compressed = false;
};

// Guards both maps below. It is not recursive and Create takes it, so Resolve must let go of it
// before calling Create.
std::mutex sharedLock;
std::map<SharedKey, SharedTexture> sharedTextures;
// The way back from a texture id to its key, because a release knows only the texture. An entry is
// added to or removed from both maps under the same lock, so that neither points at something the
// other lacks.
std::map<unsigned, SharedKey> sharedIds;

// Decides the encoding on the GPU: Colour is uploaded as sRGB, the other two as plain values. One
// image used both as base colour and as roughness therefore becomes two textures.
TextureUsage SlotUsage(int slot) {
    if (slot == SlotBaseColor || slot == SlotEmissive) return TextureUsage::Colour;
    if (slot == SlotNormal) return TextureUsage::Normal;
    return TextureUsage::Data;
}

// Packs four settings into 16 bits each, so each value must stay below 65536 or it would spill
// into its neighbour. With magnifying filter 9729 and minifying filter 9987 the low half is 9987 *
// 65536 + 9729 = 654517761.
std::uint64_t SamplerBits(const TextureSlot& slot) {
    return static_cast<std::uint64_t>(slot.magFilter) |
           (static_cast<std::uint64_t>(slot.minFilter) << 16) |
           (static_cast<std::uint64_t>(slot.wrapS) << 32) |
           (static_cast<std::uint64_t>(slot.wrapT) << 48);
}

// Maps 0..1 to 0..255 with rounding: 0.5 gives 127.5 + 0.5 = 128. NaN is turned into 0 first,
// because clamp would let it through and converting it to an integer is undefined.
unsigned char FactorByte(float value) {
    const float clamped = std::clamp(std::isnan(value) ? 0.0f : value, 0.0f, 1.0f);
    return static_cast<unsigned char>(clamped * 255.0f + 0.5f);
}

// Zero-filled C memory, which callers build on: normals are summed into it and absent texture
// coordinates read as 0. A count of 0 still asks for one element, since calloc may answer a zero
// size with null.
template <typename T>
T* HeapArray(std::size_t count) {
    return static_cast<T*>(std::calloc(std::max<std::size_t>(count, 1), sizeof(T)));
}

template <typename T>
T* HeapCopy(const std::vector<T>& values) {
    T* out = HeapArray<T>(values.size());
    // The data pointer of an empty vector may be null, which memcpy does not allow even for zero
    // bytes.
    if (!values.empty()) std::memcpy(out, values.data(), values.size() * sizeof(T));
    return out;
}

// Normals weighted by triangle area; (0, 1, 0) where they cancel or are absent.
void ComputeNormals(const BundleMesh& mesh, float* normals, int vertexCount) {
    const std::vector<float>& p = mesh.positions;
    // Left-over indices that make no full triangle are ignored: 7 indices give two triangles.
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        const int i[3] = {mesh.indices[t], mesh.indices[t + 1], mesh.indices[t + 2]};
        // A triangle naming a vertex past the end is dropped whole, before its positions are read.
        if (i[0] >= vertexCount || i[1] >= vertexCount || i[2] >= vertexCount) continue;
        const float* a = &p[static_cast<std::size_t>(i[0]) * 3];
        const float* b = &p[static_cast<std::size_t>(i[1]) * 3];
        const float* c = &p[static_cast<std::size_t>(i[2]) * 3];
        const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const float v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        // The cross product is left unnormalised because its length is twice the area, which
        // provides the weighting. Edges (2,0,0) and (0,3,0) give (0,0,6) for an area of 3.
        const float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                            u[0] * v[1] - u[1] * v[0]};
        // Adds to what is there, so the caller must pass a zeroed array.
        for (int k : i) {
            for (int d = 0; d < 3; ++d) normals[k * 3 + d] += n[d];
        }
    }
    for (int k = 0; k < vertexCount; ++k) {
        float* n = normals + k * 3;
        // Summed in double, as the square of a large component such as 1e20 does not fit a float.
        const double length =
            std::sqrt(static_cast<double>(n[0]) * n[0] + static_cast<double>(n[1]) * n[1] +
                      static_cast<double>(n[2]) * n[2]);
        // A NaN length fails this test as well and ends in the upward default.
        if (length > 1e-12) {
            for (int d = 0; d < 3; ++d) n[d] = static_cast<float>(n[d] / length);
        } else {
            n[0] = 0.0f;
            n[1] = 1.0f;
            n[2] = 0.0f;
        }
    }
}

// The state of one upload call.
class Upload {
public:
    Upload(const AssetBundle& bundle, DecodedTextures* decoded)
        : bundle_(bundle),
          decoded_(decoded),
          images_(bundle.textures.size()),
          attempted_(bundle.textures.size(), false),
          owned_(bundle.textures.size(), false),
          hashes_(bundle.textures.size(), 0),
          known_(bundle.textures.size(), false) {
        // Prepared hashes are taken only when there is one for each texture; otherwise Resolve
        // hashes each texture when it is first needed.
        if (decoded_ != nullptr && decoded_->hashes.size() == bundle.textures.size()) {
            hashes_ = decoded_->hashes;
            known_.assign(bundle.textures.size(), true);
        }
        // An empty folder means the cook cache is off, and Create tests for that.
        if (TextureCacheOn()) folder_ = TextureCacheDirectory();
    }

    // Frees only pixels this upload owns. Images of raw textures are views into the bundle and
    // must outlive this object.
    ~Upload() {
        for (std::size_t t = 0; t < images_.size(); ++t) {
            if (owned_[t]) FreeImage(images_[t]);
        }
    }

    // The texture of slot s naming bundle texture t; all zero when none.
    Texture Resolve(int t, int s, const TextureSlot& slot) {
        // Looks first in this call's own results, then in the shared store, and creates the
        // texture only when both miss. The caller has already checked that t is a valid index.
        const TextureUsage usage = SlotUsage(s);
        const std::uint64_t sampler = SamplerBits(slot);
        const auto callKey = std::make_tuple(t, sampler, static_cast<std::uint8_t>(usage));
        // Failures are remembered too: an all-zero texture found here is returned as it is, so a
        // broken image is not tried again for each material that names it.
        const auto already = perCall_.find(callKey);
        if (already != perCall_.end()) return already->second;

        const BundleTexture& source = bundle_.textures[static_cast<std::size_t>(t)];
        if (!known_[t]) {
            hashes_[t] = ContentHash(source.bytes);
            known_[t] = true;
        }
        const SharedKey key{hashes_[t],
                            static_cast<std::uint64_t>(source.bytes.size()),
                            source.width,
                            source.height,
                            static_cast<std::int32_t>(source.encoding),
                            sampler,
                            static_cast<std::uint8_t>(usage)};
        const std::uint64_t session = GpuSession();
        Texture texture;
        bool found = false;
        {
            std::lock_guard<std::mutex> lock(sharedLock);
            const auto entry = sharedTextures.find(key);
            if (entry != sharedTextures.end()) {
                // An entry from an earlier GPU session cannot be used, so the texture is made anew
                // under the same key.
                if (entry->second.session == session) {
                    texture = entry->second.texture;
                    found = true;
                } else {
                    // Its device is gone: forget it without releasing anything.
                    sharedIds.erase(entry->second.texture.id);
                    sharedTextures.erase(entry);
                }
            }
        }
        // Runs with the lock released, as decoding and uploading are slow and Create locks for
        // itself.
        if (!found) texture = Create(t, source, slot, usage, key);
        // One upload counts as one user however many slots share the texture: three materials with
        // the same image add 1, not 3. The id is looked up again because the entry may have just
        // been made by Create.
        if (texture.id != 0 && counted_.insert(texture.id).second) {
            std::lock_guard<std::mutex> lock(sharedLock);
            const auto id = sharedIds.find(texture.id);
            if (id != sharedIds.end()) ++sharedTextures[id->second].users;
        }
        perCall_[callKey] = texture;
        return texture;
    }

private:
    // Tries the cooked blocks first and falls back to decoded pixels, then sets the sampler and
    // registers the result. A failure returns a zero texture and registers nothing.
    Texture Create(int t, const BundleTexture& source, const TextureSlot& slot, TextureUsage usage,
                   const SharedKey& key) {
        Texture texture;
        bool compressed = false;
        std::uint64_t bytes = 0;

        std::shared_ptr<CookedTexture> cooked;
        const auto index = static_cast<std::size_t>(t);
        // With prepared data only its own cooked entries count; the cache folder is not read again
        // here, even when an entry is empty.
        if (decoded_ != nullptr) {
            if (index < decoded_->cooked.size())
                cooked = decoded_->cooked[index][static_cast<int>(usage)];
        } else if (!folder_.empty()) {
            cooked = ReadCooked(folder_, hashes_[t], source, usage);
        }
        if (cooked && !cooked->levels.empty()) {
            // The path is empty when the cache is off now but the cooked data was prepared
            // earlier.
            const fs::path file =
                folder_.empty() ? fs::path() : CookedPath(folder_, hashes_[t], source, usage);
            // Streaming is tried first; if it yields no texture, all levels are uploaded at once.
            unsigned id = CreateStreamedTexture(*cooked, file);
            if (id == 0) {
                id = rhi::CreateCompressedTexture(cooked->format, cooked->width, cooked->height,
                                                  cooked->levels);
            }
            if (id != 0) {
                texture = Texture{id, cooked->width, cooked->height,
                                  static_cast<int>(cooked->levels.size()), kCompressedFormatCode};
                compressed = true;
                // Sums every level of the cooked data, so no mipmap allowance is added later.
                for (const auto& level : cooked->levels) bytes += level.size();
            }
        }
        // Lets go of this reference before pixels may be decoded, so both need not stay in memory
        // on its account.
        cooked.reset();

        // Reached with id 0 when there was no cooked data or the GPU refused it.
        if (texture.id == 0) {
            const Image& image = ImageOf(t, source);
            if (image.data != nullptr) {
                if (usage == TextureUsage::Colour) {
                    // Converted on a copy: the source may be a view of the bundle's pixels, or be
                    // needed unchanged for another usage of the same texture.
                    Image copy = CopyImage(image);
                    if (copy.data != nullptr && copy.format != kPixelFormatRgba8) {
                        ConvertImage(&copy, kPixelFormatRgba8);
                    }
                    const unsigned id = copy.data != nullptr ? rhi::CreateSrgbTexture(copy) : 0;
                    FreeImage(copy);
                    if (id != 0)
                        texture = Texture{id, image.width, image.height, 1, kPixelFormatRgba8};
                } else {
                    texture = rhi::CreateTexture(image);
                }
                // Base level at four bytes a pixel, whatever the source format: 1024 x 1024 counts
                // as 4194304.
                bytes = static_cast<std::uint64_t>(image.width) * image.height * 4;
            }
        }
        if (texture.id == 0) return Texture{};

        const int minFilter = slot.minFilter != 0 ? slot.minFilter : kFilterTrilinear;
        const int magFilter = slot.magFilter != 0 ? slot.magFilter : kFilterLinear;
        // Only a texture with a single level needs this; cooked data that brings its own levels
        // keeps them.
        if (minFilter >= kFirstMipmapFilter && texture.mipmaps <= 1) rhi::GenerateMipmaps(texture);
        rhi::SetSamplerParameter(texture.id, rhi::SamplerParameter::MinFilter, minFilter);
        rhi::SetSamplerParameter(texture.id, rhi::SamplerParameter::MagFilter, magFilter);
        if (minFilter == kFilterTrilinear) {
            rhi::SetSamplerParameter(texture.id, rhi::SamplerParameter::Anisotropy, kAnisotropy);
        }
        rhi::SetSamplerParameter(texture.id, rhi::SamplerParameter::WrapS, slot.wrapS);
        rhi::SetSamplerParameter(texture.id, rhi::SamplerParameter::WrapT, slot.wrapT);
        // Each level has a quarter of the pixels of the one before, so a full chain comes to 4/3
        // of the base: 4194304 becomes 5592405.
        if (!compressed && texture.mipmaps > 1) bytes = bytes * 4 / 3;
        std::lock_guard<std::mutex> lock(sharedLock);
        // Registered with 0 users; Resolve counts the current upload right after.
        sharedTextures[key] = SharedTexture{texture, 0, GpuSession(), bytes, compressed};
        sharedIds[texture.id] = key;
        return texture;
    }

    // The decoded pixels of texture t, prepared at most once per call.
    const Image& ImageOf(int t, const BundleTexture& source) {
        const auto index = static_cast<std::size_t>(t);
        if (attempted_[index]) return images_[index];
        // Marked before the attempt, so a failed decode leaves an empty image that later calls
        // return without trying again.
        attempted_[index] = true;
        if (source.encoding != TextureEncodingRaw) {
            if (decoded_ != nullptr && index < decoded_->images.size() &&
                decoded_->images[index].data != nullptr) {
                // Ownership moves here. The source entry is emptied, or the destructors of both
                // objects would free the same pixels.
                images_[index] = decoded_->images[index];
                decoded_->images[index] = Image{};
            } else {
                // Also covers images that DecodeBundleTextures skipped because a shared or cooked
                // texture seemed enough, when that one turns out not to serve.
                images_[index] = DecodeBundleImage(source, t);
            }
            owned_[index] = images_[index].data != nullptr;
        } else if (source.width > 0 && source.height > 0 &&
                   source.bytes.size() >=
                       static_cast<std::size_t>(source.width) * source.height * 4) {
            // A view of the bundle's own pixels; a short pixel block is not read past.
            images_[index] = Image{const_cast<std::uint8_t*>(source.bytes.data()), source.width,
                                   source.height, 1, kPixelFormatRgba8};
        }
        // Still empty, with null data, when decoding failed or a raw block is too short for its
        // size.
        return images_[index];
    }

    const AssetBundle& bundle_;
    // May be null. Not const, because ImageOf takes images out of it.
    DecodedTextures* decoded_;
    std::vector<Image> images_;
    std::vector<bool> attempted_, owned_;
    std::vector<std::uint64_t> hashes_;
    std::vector<bool> known_;
    fs::path folder_;
    std::map<std::tuple<int, std::uint64_t, std::uint8_t>, Texture> perCall_;
    // Ids this upload has already been counted for.
    std::set<unsigned> counted_;
};

Matrix Identity() { return Matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

// `out` must hold at least 32 bytes: up to 31 from the name and the terminator. A 40-byte name
// keeps its first 31, cut by bytes and not by characters.
void CopyName(char* out, const std::string& name) {
    const std::size_t n = std::min<std::size_t>(name.size(), 31);
    std::memcpy(out, name.data(), n);
    out[n] = '\0';
}

Transform PoseOf(const BundlePose& pose) {
    Transform t;
    t.translation = Vector3{pose.translation[0], pose.translation[1], pose.translation[2]};
    t.rotation = Vector4{pose.rotation[0], pose.rotation[1], pose.rotation[2], pose.rotation[3]};
    t.scale = Vector3{pose.scale[0], pose.scale[1], pose.scale[2]};
    return t;
}

}  // namespace

// Frees the images no upload has claimed; claimed ones were left with null data.
DecodedTextures::~DecodedTextures() {
    for (Image& image : images) {
        if (image.data != nullptr) FreeImage(image);
    }
}

DecodedTextures::DecodedTextures(DecodedTextures&& other) noexcept
    : images(std::move(other.images)),
      hashes(std::move(other.hashes)),
      cooked(std::move(other.cooked)),
      missingCook(other.missingCook) {
    // Leaves the source without images, so its destructor frees nothing that now belongs here.
    other.images.clear();
}

DecodedTextures& DecodedTextures::operator=(DecodedTextures&& other) noexcept {
    // Without this test, assigning an object to itself would free the images it is about to keep.
    if (this == &other) return *this;
    // The old images go first, as replacing the vector would lose their pointers without freeing
    // the pixels.
    for (Image& image : images) {
        if (image.data != nullptr) FreeImage(image);
    }
    images = std::move(other.images);
    other.images.clear();
    hashes = std::move(other.hashes);
    cooked = std::move(other.cooked);
    missingCook = other.missingCook;
    return *this;
}

// Without a window the model still gets its materials, vertex arrays and bones in memory, but no
// bundle textures or GPU buffers. Pass the result to ReleaseBundleModel when done.
Model UploadAssetBundle(const AssetBundle& bundle, DecodedTextures* decoded, bool meshBuffers) {
    const bool window = platform::WindowReady();
    Model model;
    model.transform = Identity();
    // One object for the whole call, so that its caches and its user counting span all materials.
    Upload upload(bundle, decoded);

    const int surfaceCount = static_cast<int>(bundle.materials.size());
    // A default material is appended when a mesh names none or the bundle has none. Three surfaces
    // and a mesh with material -1 give four materials, the default at index 3.
    bool needsDefault = surfaceCount == 0;
    for (const BundleMesh& mesh : bundle.meshes) {
        if (mesh.material < 0) needsDefault = true;
    }
    const int materialCount = surfaceCount + (needsDefault ? 1 : 0);
    model.materialCount = materialCount;
    model.materials = HeapArray<Material>(static_cast<std::size_t>(materialCount));
    const int textureCount = static_cast<int>(bundle.textures.size());

    for (int m = 0; m < surfaceCount; ++m) {
        const SurfaceMaterial& surface = bundle.materials[static_cast<std::size_t>(m)];
        Material material = rhi::DefaultMaterial();
        // Slots without a texture of their own get the default material's first texture, while
        // hasTexture records which slots were really filled.
        const Texture fallback = material.maps != nullptr ? material.maps[0].texture : Texture{};
        SurfaceDraw draw;
        draw.material = surface;
        if (material.maps != nullptr) {
            material.maps[0].color =
                Color{FactorByte(surface.baseColor[0]), FactorByte(surface.baseColor[1]),
                      FactorByte(surface.baseColor[2]), FactorByte(surface.baseColor[3])};
            for (int s = 0; s < 5; ++s) {
                const TextureSlot& slot = surface.slots[static_cast<std::size_t>(s)];
                Texture texture;
                if (window && slot.texture >= 0 && slot.texture < textureCount) {
                    texture = upload.Resolve(slot.texture, s, slot);
                }
                material.maps[kSurfaceSlotMap[s]].texture = texture.id != 0 ? texture : fallback;
                draw.hasTexture[static_cast<std::size_t>(s)] = texture.id != 0;
            }
            // The blue byte carries half the normal scale, so scales up to 2 fit: 1.0 becomes 0.5
            // and is stored as 128. Without a normal map it is 0.
            float halfScale = draw.hasTexture[SlotNormal] ? surface.normalScale * 0.5f : 0.0f;
            // Written as a negation so that NaN becomes 0 along with negative scales.
            if (!(halfScale > 0.0f)) halfScale = 0.0f;
            unsigned char blue = FactorByte(halfScale);
            // 255 is never stored here; a scale of 2 or more ends as 254.
            if (blue == 255) blue = 254;
            material.maps[1].color =
                Color{FactorByte(surface.metallic), FactorByte(surface.roughness), blue,
                      FactorByte(surface.occlusionStrength)};
        }
        // Attached before the material is copied into the model, so the copy includes whatever
        // this sets. ReleaseBundleModel detaches it again.
        AttachSurface(material, draw);
        model.materials[m] = material;
    }
    if (needsDefault) model.materials[materialCount - 1] = rhi::DefaultMaterial();

    model.meshCount = static_cast<int>(bundle.meshes.size());
    model.meshes = HeapArray<Mesh>(bundle.meshes.size());
    model.meshMaterial = HeapArray<int>(bundle.meshes.size());
    for (std::size_t i = 0; i < bundle.meshes.size(); ++i) {
        const BundleMesh& source = bundle.meshes[i];
        Mesh& mesh = model.meshes[i];
        const int vertices = static_cast<int>(source.positions.size() / 3);
        mesh.vertexCount = vertices;
        mesh.triangleCount = static_cast<int>(source.indices.size() / 3);
        const auto v = static_cast<std::size_t>(vertices);
        mesh.vertices = HeapCopy(source.positions);
        mesh.texcoords = HeapArray<float>(v * 2);
        // Coordinates are used only when there are exactly two per vertex; otherwise they stay 0,
        // which avoids reading past a short list.
        if (source.texcoords.size() == v * 2) {
            std::memcpy(mesh.texcoords, source.texcoords.data(), v * 2 * sizeof(float));
        }
        mesh.normals = HeapArray<float>(v * 3);
        // Normals of any other length are discarded and worked out from the triangles.
        if (source.normals.size() == v * 3) {
            std::memcpy(mesh.normals, source.normals.data(), v * 3 * sizeof(float));
        } else {
            ComputeNormals(source, mesh.normals, vertices);
        }
        if (!source.texcoords2.empty()) mesh.texcoords2 = HeapCopy(source.texcoords2);
        if (!source.tangents.empty()) mesh.tangents = HeapCopy(source.tangents);
        if (!source.colors.empty()) mesh.colors = HeapCopy(source.colors);
        mesh.indices = HeapCopy(source.indices);
        // Joints without bones in the bundle are ignored, and the mesh is then treated as rigid.
        const bool skinned = !source.joints.empty() && !bundle.bones.empty();
        if (skinned) {
            mesh.boneIds = HeapCopy(source.joints);
            mesh.boneWeights = HeapCopy(source.weights);
            mesh.boneCount = static_cast<int>(bundle.bones.size());
            mesh.boneMatrices = HeapArray<Matrix>(bundle.bones.size());
            // Identity leaves the vertices where they are until a pose is applied.
            for (std::size_t b = 0; b < bundle.bones.size(); ++b) mesh.boneMatrices[b] = Identity();
        }
        // Skinned meshes get their buffers even when the caller asked for none.
        if (window && (skinned || meshBuffers)) rhi::CreateMeshBuffers(mesh, false);
        // A material index outside the surfaces goes to the last material, which is the default if
        // one was added.
        model.meshMaterial[i] = source.material >= 0 && source.material < surfaceCount
                                    ? source.material
                                    : materialCount - 1;
    }

    if (!bundle.bones.empty()) {
        model.boneCount = static_cast<int>(bundle.bones.size());
        model.bones = HeapArray<BoneInfo>(bundle.bones.size());
        model.bindPose = HeapArray<Transform>(bundle.bones.size());
        for (std::size_t b = 0; b < bundle.bones.size(); ++b) {
            CopyName(model.bones[b].name, bundle.bones[b].name);
            model.bones[b].parent = bundle.bones[b].parent;
            model.bindPose[b] = PoseOf(bundle.bones[b].rest);
        }
    }
    return model;
}

// Does the part of an upload that needs no graphics calls. Each texture ends as a cooked set, as
// decoded pixels, or as a hash alone when nothing more has to be prepared.
DecodedTextures DecodeBundleTextures(const AssetBundle& bundle) {
    DecodedTextures out;
    const std::size_t count = bundle.textures.size();
    out.images.assign(count, Image{});
    out.hashes.assign(count, 0);
    out.cooked.assign(count, {});
    const fs::path folder = TextureCacheOn() ? TextureCacheDirectory() : fs::path();
    // One bit for each TextureUsage a texture is needed for: a value of 5 means usages 0 and 2.
    // With the cache off all are 0, and every texture that is not skipped gets decoded.
    const std::vector<std::uint8_t> usages =
        folder.empty() ? std::vector<std::uint8_t>(count, 0) : UsagesOf(bundle);
    for (std::size_t j = 0; j < count; ++j) {
        const BundleTexture& texture = bundle.textures[j];
        out.hashes[j] = ContentHash(texture.bytes);
        // Raw pixels need no decoding; the upload views them in the bundle.
        if (texture.encoding == TextureEncodingRaw) continue;
        bool shared = false;
        {
            std::lock_guard<std::mutex> lock(sharedLock);
            // Compares content, size and encoding but not sampler or usage. If the match turns out
            // not to serve the upload, ImageOf decodes the image then.
            for (const auto& [key, entry] : sharedTextures) {
                if (std::get<0>(key) == out.hashes[j] && std::get<1>(key) == texture.bytes.size() &&
                    std::get<2>(key) == texture.width && std::get<3>(key) == texture.height &&
                    std::get<4>(key) == static_cast<std::int32_t>(texture.encoding)) {
                    shared = true;
                    break;
                }
            }
        }
        if (shared) continue;
        if (!folder.empty() && usages[j] != 0) {
            // Decoding is skipped only if every needed usage is cooked. One miss means the pixels
            // are required, though the cooked sets already found are kept for their usages.
            bool all = true;
            for (int k = 0; k < 3; ++k) {
                if ((usages[j] & (1 << k)) == 0) continue;
                out.cooked[j][k] =
                    ReadCooked(folder, out.hashes[j], texture, static_cast<TextureUsage>(k));
                if (!out.cooked[j][k]) all = false;
            }
            if (all) continue;
            out.missingCook = true;
        }
        out.images[j] = DecodeBundleImage(texture, static_cast<int>(j));
    }
    return out;
}

ModelAnimation* BundleAnimations(const AssetBundle& bundle, int* count) {
    *count = 0;
    // Poses mean nothing without bones, so either lack returns null with a count of 0.
    if (bundle.animations.empty() || bundle.bones.empty()) return nullptr;
    const std::size_t bones = bundle.bones.size();
    auto* animations = HeapArray<ModelAnimation>(bundle.animations.size());
    for (std::size_t a = 0; a < bundle.animations.size(); ++a) {
        const BundleAnimation& source = bundle.animations[a];
        ModelAnimation& out = animations[a];
        CopyName(out.name, source.name);
        out.boneCount = static_cast<int>(bones);
        out.frameCount = static_cast<int>(source.frames);
        // Each animation has its own copy of the bone list and does not depend on the model's.
        out.bones = HeapArray<BoneInfo>(bones);
        for (std::size_t b = 0; b < bones; ++b) {
            CopyName(out.bones[b].name, bundle.bones[b].name);
            out.bones[b].parent = bundle.bones[b].parent;
        }
        out.framePoses = HeapArray<Transform*>(source.frames);
        for (std::size_t f = 0; f < source.frames; ++f) {
            out.framePoses[f] = HeapArray<Transform>(bones);
            for (std::size_t b = 0; b < bones; ++b) {
                // Poses are stored frame by frame: with 10 bones, bone 3 of frame 2 is at 2 * 10 +
                // 3 = 23.
                const std::size_t at = f * bones + b;
                // Where the pose list is too short, the remaining transforms stay zero-filled.
                if (at < source.poses.size()) out.framePoses[f][b] = PoseOf(source.poses[at]);
            }
        }
    }
    *count = static_cast<int>(bundle.animations.size());
    return animations;
}

void ReleaseBundleModel(Model& model) {
    if (model.materials != nullptr) {
        // Must come before ReleaseModel, while the material array can still be read.
        for (int m = 0; m < model.materialCount; ++m) DetachSurface(model.materials[m]);
    }
    if (model.meshCount != 0 || model.materialCount != 0) ReleaseModel(model, 0);
    // Clears pointers and counts, so a second call finds nothing to release.
    model = Model{};
}

// Gives up one user of a shared texture. False means the texture is not from the store and is left
// untouched for the caller to deal with; true means it was taken care of and is now zeroed, even
// if others still use it.
bool ReleaseBundleTexture(Texture& texture) {
    Texture taken;
    std::uint64_t session = 0;
    {
        std::lock_guard<std::mutex> lock(sharedLock);
        const auto id = texture.id == 0 ? sharedIds.end() : sharedIds.find(texture.id);
        if (id == sharedIds.end()) return false;
        const auto entry = sharedTextures.find(id->second);
        // With two users the first release only lowers the count to 1; the second reaches 0 and
        // removes both map entries.
        if (entry != sharedTextures.end() && --entry->second.users <= 0) {
            taken = entry->second.texture;
            session = entry->second.session;
            sharedTextures.erase(entry);
            sharedIds.erase(id);
        }
    }
    texture = Texture{};
    // Done outside the lock. The id left the maps first, because OpenGL may give a deleted id to
    // the next texture.
    if (taken.id != 0) {
        ForgetStreamedTexture(taken.id);
        ReleaseTexture(taken, session);
    }
    return true;
}

// Takes its totals under the lock, so they describe a single moment. The bytes are the estimates
// made in Create.
SharedTextureCounts SharedTextures() {
    std::lock_guard<std::mutex> lock(sharedLock);
    SharedTextureCounts counts;
    for (const auto& [key, entry] : sharedTextures) {
        ++counts.count;
        if (entry.compressed) ++counts.compressed;
        counts.bytes += entry.bytes;
    }
    return counts;
}

}  // namespace quorin::core
