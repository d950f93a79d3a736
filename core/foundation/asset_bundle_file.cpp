// Reading and writing ".qrnasset" files. The reader trusts nothing in the
// file: every count and length is checked against the bytes that remain before
// anything is reserved or copied, so a damaged or hostile file can neither read
// outside the body nor make it allocate more than the file's own size.

#include "core/foundation/asset_bundle_file.h"

#include <bit>
#include <charconv>
#include <cstring>
#include <istream>
#include <ostream>
#include <vector>

#include "core/foundation/plain_text.h"

namespace quorin::core {

namespace {

// Converts an AssetBundle to and from one little-endian byte layout: an 8-byte tag and version, a
// body, and an 8-byte checksum of that body. Reading runs from ReadAssetBundle or
// ReadAssetBundleBytes through ReadPrefix, which puts the version in the bundle, to
// ReadBodyAndChecksum, which passes one Reader through the section functions in file order. The
// version decides the record sizes, the permitted mesh attributes and which sections exist.
// WriteAssetBundle builds the same layout in a Writer, so a change to any field must be made on
// both sides and in the size constants.
constexpr char TagCurrent[4] = {'Q', 'R', 'N', 'A'};
// ReadPrefix accepts this tag as well, with any supported version; the writer emits TagCurrent.
constexpr char TagEarlier[4] = {'T', 'S', 'K', 'A'};

// Sizes of the fixed parts of the records.
constexpr std::uint64_t TextureHeaderBytes = 16;
// Four 32-bit fields: material index, vertex count, index count and attribute bits.
constexpr std::uint64_t MeshHeaderBytes = 16;
// Ten 32-bit floats: three of translation, four of rotation and three of scale.
constexpr std::uint64_t PoseBytes = 40;
// A bone with an empty name: length field, parent index and pose, 48 bytes together.
constexpr std::uint64_t SmallestBoneBytes = 4 + 4 + PoseBytes;
// An animation with an empty name and no poses: the name length and the frame count.
constexpr std::uint64_t SmallestAnimationBytes = 4 + 4;

// Attribute bits of a mesh record.
constexpr std::uint32_t HasNormals = 1;
constexpr std::uint32_t HasTexcoords = 2;
constexpr std::uint32_t HasColors = 4;
constexpr std::uint32_t HasTangents = 8;
constexpr std::uint32_t HasTexcoords2 = 16;
// Covers two arrays, joints and weights, which are stored after the indices and not beside the
// other vertex attributes.
constexpr std::uint32_t HasSkin = 32;

const char* const ShortFile = "O arquivo é curto demais para ser um pacote .qrnasset.";
const char* const NoChecksum = "O pacote está truncado: falta a soma de verificação.";
const char* const UnreadableBytes = "Não deu para ler os bytes do pacote.";

// Sizes must match what ReadMaterials consumes. Version 1 is 4 colour bytes, a texture index, a
// flag and 3 padding bytes: 12. Versions 2 and 3 add three texture indices and four floats: 12 +
// 12 + 16 = 40. From version 4 on, twelve floats, 4 bytes of flags and padding and five 40-byte
// slots make 48 + 4 + 200 = 252.
std::uint64_t MaterialRecordBytes(std::uint32_t version) {
    if (version == 1) return 12;
    if (version <= 3) return 40;
    return 252;
}

// Masks grow with the version: 7 for versions 1 to 3, 31 for version 4 and 63 for version 5. A new
// attribute needs its bit here, its size in the sum in ReadMeshes, and its array at the same place
// in reader and writer.
std::uint32_t AllowedAttributes(std::uint32_t version) {
    std::uint32_t allowed = HasNormals | HasTexcoords | HasColors;
    if (version >= 4) allowed |= HasTangents | HasTexcoords2;
    if (version >= 5) allowed |= HasSkin;
    return allowed;
}

// Cursor over the body bytes. A read past the end yields zero and sets the
// sticky `failed` flag, so a run of reads can be checked once at its end.
struct Reader {
    // Borrowed, not owned: the bytes must outlive the Reader.
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    // Stays at or below size, which keeps the subtraction in Remaining from wrapping. Code that
    // moves it directly, such as ReadName, must check Remaining first.
    std::size_t position = 0;
    bool failed = false;

    std::uint64_t Remaining() const { return size - position; }

    bool Take(void* out, std::size_t n) {
        // Compares with what is left instead of testing position + n, a sum that could wrap for a
        // huge n.
        if (failed || n > Remaining()) {
            failed = true;
            // The zero fill gives callers defined values even after a failure, so Little does not
            // build a number from uninitialised bytes.
            std::memset(out, 0, n);
            return false;
        }
        std::memcpy(out, data + position, n);
        position += n;
        return true;
    }

    template <typename T>
    T Little() {
        unsigned char raw[sizeof(T)];
        Take(raw, sizeof(T));
        std::uint64_t bits = 0;
        // Builds the value by shifting, so the result does not depend on the host's byte order:
        // the bytes 2C 01 00 00 give 0x2C + (0x01 << 8) = 300.
        for (std::size_t i = 0; i < sizeof(T); ++i) bits |= std::uint64_t(raw[i]) << (8 * i);
        if constexpr (sizeof(T) == 8) {
            // Converts by value, which is exact for the uint64_t used here; an 8-byte floating
            // type would need a bit_cast like the smaller types.
            return static_cast<T>(bits);
        } else {
            using Unsigned =
                std::conditional_t<sizeof(T) == 4, std::uint32_t,
                                   std::conditional_t<sizeof(T) == 2, std::uint16_t, std::uint8_t>>;
            // Narrows to an unsigned type of the same size first, then reinterprets the bits, so
            // floats and negative integers come back exactly as stored.
            return std::bit_cast<T>(static_cast<Unsigned>(bits));
        }
    }

    std::uint8_t U8() { return Little<std::uint8_t>(); }
    std::uint16_t U16() { return Little<std::uint16_t>(); }
    std::uint32_t U32() { return Little<std::uint32_t>(); }
    std::int32_t I32() { return Little<std::int32_t>(); }
    std::uint64_t U64() { return Little<std::uint64_t>(); }
    float F32() { return Little<float>(); }

    void Skip(std::size_t n) {
        if (failed || n > Remaining()) {
            failed = true;
            return;
        }
        position += n;
    }

    // Copies `count` little-endian elements; the caller has checked the length.
    template <typename T>
    void Array(std::vector<T>& out, std::size_t count) {
        out.resize(count);
        // An empty vector's data() may be null, and memcpy and memset must not be given a null
        // pointer even for zero bytes.
        if (count == 0) return;
        if constexpr (std::endian::native == std::endian::little || sizeof(T) == 1) {
            Take(out.data(), count * sizeof(T));
        } else {
            for (std::size_t i = 0; i < count; ++i) out[i] = Little<T>();
        }
    }
};

// A bone or animation name: fails without reading further when the cursor has
// already failed or the length is 32 or more; missing bytes set the flag.
bool ReadName(Reader& r, std::string& name) {
    if (r.failed) return false;
    const std::uint32_t length = r.U32();
    // An overlong name returns false without setting `failed`, so callers must test the return
    // value and not the flag alone.
    if (r.failed || length > BundleMaxNameBytes) return false;
    if (length > r.Remaining()) {
        r.failed = true;
        return false;
    }
    name.assign(reinterpret_cast<const char*>(r.data + r.position), length);
    r.position += length;
    return true;
}

// Does no check of its own; after a short read the remaining values are zero and the caller finds
// out from the Reader's flag.
void ReadPose(Reader& r, BundlePose& pose) {
    for (float& v : pose.translation) v = r.F32();
    for (float& v : pose.rotation) v = r.F32();
    for (float& v : pose.scale) v = r.F32();
}

// The growable byte buffer the whole file is assembled in.
struct Writer {
    std::string bytes;

    template <typename T>
    void Little(T value) {
        std::uint64_t bits = 0;
        if constexpr (sizeof(T) == 8) {
            bits = static_cast<std::uint64_t>(value);
        } else {
            using Unsigned =
                std::conditional_t<sizeof(T) == 4, std::uint32_t,
                                   std::conditional_t<sizeof(T) == 2, std::uint16_t, std::uint8_t>>;
            // Taking the bits through an unsigned type of equal size keeps a negative int32 from
            // being sign-extended into the upper half of `bits`, and keeps a float's exact
            // pattern.
            bits = std::bit_cast<Unsigned>(value);
        }
        char raw[sizeof(T)];
        for (std::size_t i = 0; i < sizeof(T); ++i) raw[i] = static_cast<char>(bits >> (8 * i));
        bytes.append(raw, sizeof(T));
    }

    void U8(std::uint8_t v) { Little(v); }
    void U16(std::uint16_t v) { Little(v); }
    void U32(std::uint32_t v) { Little(v); }
    void I32(std::int32_t v) { Little(v); }
    void U64(std::uint64_t v) { Little(v); }
    void F32(float v) { Little(v); }

    // Writes a 32-bit length and then the bytes without a terminator. The cast would cut off a
    // longer size, which is why WriteAssetBundle checks the source name beforehand.
    void Text(const std::string& text) {
        U32(static_cast<std::uint32_t>(text.size()));
        bytes.append(text);
    }

    template <typename T>
    void Array(const std::vector<T>& values) {
        // Writes nothing, not even a count: the reader learns that an array is absent from the
        // attribute bits or from a count stored elsewhere.
        if (values.empty()) return;
        if constexpr (std::endian::native == std::endian::little || sizeof(T) == 1) {
            bytes.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
        } else {
            for (const T& v : values) Little(v);
        }
    }
};

void WritePose(Writer& w, const BundlePose& pose) {
    for (float v : pose.translation) w.F32(v);
    for (float v : pose.rotation) w.F32(v);
    for (float v : pose.scale) w.F32(v);
}

// Returns false in every case, so a caller can set the message and leave in one statement.
bool Fail(std::string& problem, std::string sentence) {
    problem = std::move(sentence);
    return false;
}

// The tag and version of the first eight bytes.
bool ReadPrefix(const unsigned char* prefix, AssetBundle& bundle, std::string& problem) {
    if (std::memcmp(prefix, TagCurrent, 4) != 0 && std::memcmp(prefix, TagEarlier, 4) != 0) {
        return Fail(problem, "O arquivo não é um pacote .qrnasset.");
    }
    // Each byte is widened before its shift, so a top byte of 128 or more does not shift into the
    // sign bit of an int.
    const std::uint32_t version = std::uint32_t(prefix[4]) | std::uint32_t(prefix[5]) << 8 |
                                  std::uint32_t(prefix[6]) << 16 | std::uint32_t(prefix[7]) << 24;
    if (version < AssetBundleOldestVersion || version > AssetBundleNewestVersion) {
        return Fail(problem, "O pacote é da versão " + DecimalText(version) +
                                 "; este QUORIN lê as versões 1 a 5.");
    }
    // Stored here because ReadBodyAndChecksum takes the version from the bundle to choose its
    // layout.
    bundle.version = version;
    return true;
}

bool ReadTextures(Reader& r, std::uint32_t count, std::uint32_t version, AssetBundle& bundle,
                  std::string& problem) {
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::string prefix = "A textura " + DecimalText(std::uint64_t(i) + 1);
        const std::uint32_t width = r.U32();
        const std::uint32_t height = r.U32();
        const std::uint32_t kind = r.U32();
        const std::uint32_t byteCount = r.U32();
        if (r.failed) return Fail(problem, prefix + " está truncada.");
        // Up to version 3 this field must hold 4 and the texture is taken as raw; from version 4
        // on it is a TextureEncoding from 0 to 2.
        const bool badKind = version <= 3 ? kind != 4 : kind > TextureEncodingJpeg;
        // The sides are checked before they are used: the limit keeps the later casts to int32
        // lossless.
        if (width == 0 || width > BundleMaxTextureSize || height == 0 ||
            height > BundleMaxTextureSize || badKind) {
            return Fail(problem,
                        prefix + " tem um tamanho ou uma codificação que o pacote não aceita.");
        }
        const std::uint32_t encoding = version <= 3 ? TextureEncodingRaw : kind;
        // Raw data has an exact size, worked out in 64 bits: 2 x 2 pixels need 2 * 2 * 4 = 16
        // bytes, so a count of 15 or 17 is refused. PNG and JPEG sizes do not follow from the
        // sides, so for them only the remaining bytes set a limit.
        const bool rawMismatch = encoding == TextureEncodingRaw &&
                                 std::uint64_t(byteCount) != std::uint64_t(width) * height * 4u;
        if (rawMismatch || byteCount > r.Remaining()) {
            return Fail(problem, prefix + " não tem os bytes que declara.");
        }
        BundleTexture& texture = bundle.textures.emplace_back();
        texture.width = static_cast<std::int32_t>(width);
        texture.height = static_cast<std::int32_t>(height);
        texture.encoding = encoding;
        r.Array(texture.bytes, byteCount);
    }
    return true;
}

void ReadSlot(Reader& r, TextureSlot& slot) {
    slot.texture = r.I32();
    const std::uint32_t uvSet = r.U32();
    // Larger numbers collapse to 2, one past the two documented sets: 1 stays 1, while 7 becomes
    // 2.
    slot.uvSet = uvSet > 2 ? 2 : uvSet;
    for (float& v : slot.transform) v = r.F32();
    slot.magFilter = r.U16();
    slot.minFilter = r.U16();
    slot.wrapS = r.U16();
    slot.wrapT = r.U16();
}

bool ReadMaterials(Reader& r, std::uint32_t count, std::uint32_t version, AssetBundle& bundle,
                   std::string& problem) {
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::string prefix = "O material " + DecimalText(std::uint64_t(i) + 1);
        // Appended before its fields are read, so a failed read leaves a partly filled material in
        // the bundle.
        SurfaceMaterial& m = bundle.materials.emplace_back();
        if (version >= 4) {
            for (float& v : m.baseColor) v = r.F32();
            for (float& v : m.emissive) v = r.F32();
            m.metallic = r.F32();
            m.roughness = r.F32();
            m.normalScale = r.F32();
            m.occlusionStrength = r.F32();
            m.alphaCutoff = r.F32();
            m.alphaMode = r.U8();
            m.doubleSided = r.U8() != 0;
            m.unlit = r.U8() != 0;
            // Padding that brings the three one-byte fields to four; the writer stores zero and
            // the value is ignored here.
            r.Skip(1);
            // Tested only while the cursor is good, so a record that ends just before the padding
            // byte is reported as truncated, whatever its alpha mode.
            if (!r.failed && m.alphaMode > AlphaModeBlend) {
                return Fail(problem, prefix + " tem um modo de alfa desconhecido.");
            }
            for (TextureSlot& slot : m.slots) ReadSlot(r, slot);
        } else {
            // The older records carry only part of the material; what they omit
            // takes the look those versions had: cut-out alpha, no metal.
            m.metallic = 0.0f;
            m.roughness = 0.85f;
            m.normalScale = 0.0f;
            m.alphaMode = AlphaModeMask;
            m.alphaCutoff = 0.4f;
            // Maps a byte to the range 0 to 1: 255 gives 1.0 and 51 gives 0.2.
            for (float& v : m.baseColor) v = static_cast<float>(r.U8()) / 255.0f;
            m.slots[SlotBaseColor].texture = r.I32();
            // Version 1 has none of these fields and keeps the defaults set above, with -1 in the
            // other slots. The stored order is normal, metallic-roughness, occlusion, which is not
            // the order of the slot numbers, so this cannot become a loop over `slots`.
            if (version >= 2) {
                m.slots[SlotNormal].texture = r.I32();
                m.slots[SlotMetallicRoughness].texture = r.I32();
                m.slots[SlotOcclusion].texture = r.I32();
                m.metallic = r.F32();
                m.roughness = r.F32();
                m.normalScale = r.F32();
                m.occlusionStrength = r.F32();
            }
            m.doubleSided = r.U8() != 0;
            r.Skip(3);
        }
        // One check per material is enough, since reads after a failure yield zero and do not move
        // the cursor. The count check in ReadBodyAndChecksum does not replace it, because the
        // textures have used up bytes since then.
        if (r.failed) return Fail(problem, prefix + " está truncado.");
    }
    return true;
}

bool ReadMeshes(Reader& r, std::uint32_t count, std::uint32_t version, AssetBundle& bundle,
                std::string& problem) {
    const std::uint32_t allowed = AllowedAttributes(version);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::string prefix = "A malha " + DecimalText(std::uint64_t(i) + 1);
        const std::int32_t material = r.I32();
        const std::uint32_t v = r.U32();
        const std::uint32_t indexCount = r.U32();
        const std::uint32_t bits = r.U32();
        if (r.failed) return Fail(problem, prefix + " está truncada.");
        if (v == 0 || v > BundleMaxVertices) {
            return Fail(problem,
                        prefix + " declara " + DecimalText(v) + " vértices, fora de 1 a 65535.");
        }
        // An unknown bit would announce an array of unknown size, and everything after it would be
        // read from the wrong place.
        if ((bits & ~allowed) != 0) {
            return Fail(problem, prefix + " tem atributos que esta versão não conhece.");
        }
        const std::uint64_t vertices = v;
        // Adds up every array of the mesh before one is allocated. Three vertices with normals and
        // three indices need 2 * 3 + 12 * 3 + 12 * 3 = 78 bytes. The 64-bit sum cannot wrap, even
        // with the largest index count.
        std::uint64_t needed = 2 * std::uint64_t(indexCount) + 12 * vertices;
        if (bits & HasNormals) needed += 12 * vertices;
        if (bits & HasTexcoords) needed += 8 * vertices;
        if (bits & HasColors) needed += 4 * vertices;
        if (bits & HasTangents) needed += 16 * vertices;
        if (bits & HasTexcoords2) needed += 8 * vertices;
        // Four joint bytes and four floats of weight per vertex: 4 + 16 = 20.
        if (bits & HasSkin) needed += 20 * vertices;
        if (needed > r.Remaining()) {
            return Fail(problem, prefix + " declara mais dados do que o arquivo tem.");
        }
        BundleMesh& mesh = bundle.meshes.emplace_back();
        mesh.material = material;
        // From here on the order is the file's order and must match WriteAssetBundle. The sum
        // above covers all of these reads, so they need no check afterwards. Index values and the
        // material number are taken over unexamined at this stage.
        r.Array(mesh.positions, 3 * vertices);
        if (bits & HasNormals) r.Array(mesh.normals, 3 * vertices);
        if (bits & HasTexcoords) r.Array(mesh.texcoords, 2 * vertices);
        if (bits & HasColors) r.Array(mesh.colors, 4 * vertices);
        if (bits & HasTangents) r.Array(mesh.tangents, 4 * vertices);
        if (bits & HasTexcoords2) r.Array(mesh.texcoords2, 2 * vertices);
        r.Array(mesh.indices, indexCount);
        if (bits & HasSkin) {
            r.Array(mesh.joints, 4 * vertices);
            r.Array(mesh.weights, 4 * vertices);
        }
    }
    return true;
}

bool ReadHull(Reader& r, AssetBundle& bundle, std::string& problem) {
    const std::uint32_t count = r.U32();
    // A count of zero passes and leaves the hull empty. The factor 12 is three floats per vertex.
    if (r.failed || count > BundleMaxHullVertices || 12 * std::uint64_t(count) > r.Remaining()) {
        return Fail(problem, "O casco convexo do pacote está truncado ou grande demais.");
    }
    r.Array(bundle.hull, 3 * std::size_t(count));
    return true;
}

bool ReadSkeleton(Reader& r, AssetBundle& bundle, std::string& problem) {
    const char* const skeletonShort = "O esqueleto do pacote está truncado.";
    const char* const animationsShort = "As animações do pacote estão truncadas.";

    const std::uint32_t boneCount = r.U32();
    // Checks the smallest possible size before reserving: 20 bones need at least 20 * 48 = 960
    // bytes. Names make the real size larger, so the loop still has to watch for the end.
    if (r.failed || boneCount > BundleMaxBones || SmallestBoneBytes * boneCount > r.Remaining()) {
        return Fail(problem, "O esqueleto do pacote está truncado ou grande demais.");
    }
    bundle.bones.reserve(boneCount);
    for (std::uint32_t i = 0; i < boneCount; ++i) {
        BundleBone& bone = bundle.bones.emplace_back();
        if (!ReadName(r, bone.name)) return Fail(problem, skeletonShort);
        bone.parent = r.I32();
        // A failure here or in the parent index shows up in the next ReadName, or after the last
        // bone in the check that follows the animation count.
        ReadPose(r, bone.rest);
    }

    const std::uint32_t animationCount = r.U32();
    // The animation count has no fixed maximum; the bytes left, at 8 or more per animation, are
    // its limit.
    if (r.failed || SmallestAnimationBytes * animationCount > r.Remaining()) {
        return Fail(problem, animationsShort);
    }
    bundle.animations.reserve(animationCount);
    for (std::uint32_t i = 0; i < animationCount; ++i) {
        BundleAnimation& animation = bundle.animations.emplace_back();
        if (!ReadName(r, animation.name)) return Fail(problem, animationsShort);
        animation.frames = r.U32();
        // The file stores no pose count; it follows from frames and bones. 30 frames of 20 bones
        // are 600 poses, or 600 * 40 = 24000 bytes, checked before the resize. With no bones the
        // product is zero for any frame count.
        const std::uint64_t poses = std::uint64_t(animation.frames) * boneCount;
        if (r.failed || poses * PoseBytes > r.Remaining()) return Fail(problem, animationsShort);
        animation.poses.resize(poses);
        for (BundlePose& pose : animation.poses) ReadPose(r, pose);
    }
    if (r.failed) return Fail(problem, skeletonShort);
    return true;
}

// Everything after the prefix: the body and its checksum.
bool ReadBodyAndChecksum(const std::uint8_t* data, std::size_t size, AssetBundle& bundle,
                         std::string& problem, bool verifyChecksum) {
    if (size < 8) return Fail(problem, NoChecksum);
    // The last 8 bytes are the checksum. `size` excludes the prefix, so the hash covers neither
    // the tag and version nor the checksum itself.
    const std::size_t bodySize = size - 8;
    std::uint64_t stored = 0;
    for (int i = 0; i < 8; ++i) stored |= std::uint64_t(data[bodySize + i]) << (8 * i);
    if (verifyChecksum && stored != Fnv1a64(data, bodySize, FnvSeed)) {
        return Fail(problem,
                    "A soma de verificação do pacote não bate; o arquivo está corrompido.");
    }

    Reader r;
    r.data = data;
    // Ends the cursor before the checksum, so no section can read into it and the final test for
    // leftover bytes works.
    r.size = bodySize;
    const std::uint32_t version = bundle.version;

    const std::uint32_t meshCount = r.U32();
    const std::uint32_t materialCount = r.U32();
    const std::uint32_t textureCount = r.U32();
    // A spare 32-bit word that the writer fills with zero.
    r.Skip(4);
    bundle.bounds.min.x = r.F32();
    bundle.bounds.min.y = r.F32();
    bundle.bounds.min.z = r.F32();
    bundle.bounds.max.x = r.F32();
    bundle.bounds.max.y = r.F32();
    bundle.bounds.max.z = r.F32();
    bundle.sourceHash = r.U64();
    const std::uint32_t sourceLength = r.U32();
    // This one check covers the whole header, from the mesh count to the source length, because
    // the failure flag stays set.
    if (r.failed || sourceLength > r.Remaining()) {
        return Fail(problem, "O cabeçalho do pacote está truncado.");
    }
    bundle.source.assign(reinterpret_cast<const char*>(r.data + r.position), sourceLength);
    r.position += sourceLength;

    const std::uint64_t left = r.Remaining();
    // Each count is tested alone against the same remainder, so this is a coarse limit that
    // precedes the reserves, not proof that all records fit together. With version 4, 1000
    // materials need at least 252000 bytes. Both factors fit in 64 bits without wrapping.
    if (TextureHeaderBytes * textureCount > left ||
        MaterialRecordBytes(version) * materialCount > left || MeshHeaderBytes * meshCount > left) {
        return Fail(problem, "O pacote declara mais itens do que os bytes que tem.");
    }
    bundle.textures.reserve(textureCount);
    bundle.materials.reserve(materialCount);
    bundle.meshes.reserve(meshCount);

    // The sections are stored as textures, materials, meshes, the reverse of the order of their
    // counts in the header. Each call starts where the one before it left the cursor.
    if (!ReadTextures(r, textureCount, version, bundle, problem)) return false;
    if (!ReadMaterials(r, materialCount, version, bundle, problem)) return false;
    if (!ReadMeshes(r, meshCount, version, bundle, problem)) return false;
    // Files older than version 3 end after the meshes and keep an empty hull; the skeleton and
    // animations begin with version 5.
    if (version >= 3 && !ReadHull(r, bundle, problem)) return false;
    if (version >= 5 && !ReadSkeleton(r, bundle, problem)) return false;
    if (r.Remaining() != 0) {
        return Fail(problem, "O pacote tem bytes sobrando depois da última malha.");
    }
    // The checks up to here concern the layout; the contents are judged once the whole bundle is
    // filled.
    return ValidAssetBundle(bundle, problem);
}

// The rest of a stream, measured first where the stream allows it.
bool ReadRest(std::istream& in, std::vector<std::uint8_t>& rest, std::string& problem) {
    // A result of -1 means that the stream cannot report a position, and the reading in pieces
    // below is used.
    const std::streampos start = in.tellg();
    if (start != std::streampos(-1) && in.seekg(0, std::ios::end)) {
        const std::streampos end = in.tellg();
        if (end == std::streampos(-1) || end < start) {
            // Puts the stream back where it was, so the failed measurement does not leave it at
            // the end.
            in.clear();
            in.seekg(start);
            return Fail(problem, NoChecksum);
        }
        if (!in.seekg(start)) return Fail(problem, UnreadableBytes);
        const std::streamoff length = end - start;
        if (length == 0) return Fail(problem, in.fail() ? UnreadableBytes : NoChecksum);
        if (static_cast<std::uint64_t>(length) > rest.max_size()) {
            return Fail(problem, UnreadableBytes);
        }
        rest.resize(static_cast<std::size_t>(length));
        in.read(reinterpret_cast<char*>(rest.data()), length);
        // Fewer bytes than measured count as a read error, so the zeros left by the resize are not
        // parsed as data.
        if (in.gcount() != length) return Fail(problem, UnreadableBytes);
        return true;
    }
    // Not seekable (a pipe, for one): read to the end in pieces, so what is
    // held never exceeds what actually arrived.
    in.clear();
    // Reached with a known position when seeking to the end failed. The second clear drops the
    // error this seek may set in turn, since a failed stream would deliver nothing.
    if (start != std::streampos(-1)) in.seekg(start);
    in.clear();
    char piece[65536];
    for (;;) {
        in.read(piece, sizeof(piece));
        // The last piece is usually short and sets the stream's fail flag, yet gcount still gives
        // its size. It is appended, and the next read returns zero and ends the loop. An empty
        // result is reported later by ReadBodyAndChecksum.
        const std::streamsize got = in.gcount();
        if (got <= 0) break;
        rest.insert(rest.end(), piece, piece + got);
    }
    return true;
}

}  // namespace

// Assembles the whole file in memory and hands it over in one write, so a bundle refused by the
// checks leaves `out` untouched.
bool WriteAssetBundle(std::ostream& out, const AssetBundle& bundle, std::string& problem) {
    if (!ValidAssetBundle(bundle, problem)) return false;
    if (bundle.source.size() > 0xffffffffu) {
        return Fail(problem, "O nome da fonte é grande demais para o pacote.");
    }
    // Either bones or a mesh with joints calls for version 5; everything else is stored as version
    // 4, which has no skeleton section.
    bool skinned = !bundle.bones.empty();
    for (const BundleMesh& mesh : bundle.meshes) skinned = skinned || !mesh.joints.empty();
    const std::uint32_t version = skinned ? 5 : 4;

    Writer w;
    w.bytes.append(TagCurrent, 4);
    w.U32(version);
    w.U32(static_cast<std::uint32_t>(bundle.meshes.size()));
    w.U32(static_cast<std::uint32_t>(bundle.materials.size()));
    w.U32(static_cast<std::uint32_t>(bundle.textures.size()));
    w.U32(0);
    const BoundingBox box = BundleBounds(bundle);
    w.F32(box.min.x);
    w.F32(box.min.y);
    w.F32(box.min.z);
    w.F32(box.max.x);
    w.F32(box.max.y);
    w.F32(box.max.z);
    w.U64(bundle.sourceHash);
    w.Text(bundle.source);

    for (const BundleTexture& t : bundle.textures) {
        w.U32(static_cast<std::uint32_t>(t.width));
        w.U32(static_cast<std::uint32_t>(t.height));
        w.U32(t.encoding);
        w.U32(static_cast<std::uint32_t>(t.bytes.size()));
        w.Array(t.bytes);
    }
    for (const SurfaceMaterial& m : bundle.materials) {
        for (float v : m.baseColor) w.F32(v);
        for (float v : m.emissive) w.F32(v);
        w.F32(m.metallic);
        w.F32(m.roughness);
        w.F32(m.normalScale);
        w.F32(m.occlusionStrength);
        w.F32(m.alphaCutoff);
        w.U8(m.alphaMode);
        w.U8(m.doubleSided ? 1 : 0);
        w.U8(m.unlit ? 1 : 0);
        // Padding matched by the Skip(1) in ReadMaterials.
        w.U8(0);
        for (const TextureSlot& slot : m.slots) {
            w.I32(slot.texture);
            w.U32(slot.uvSet);
            for (float v : slot.transform) w.F32(v);
            w.U16(slot.magFilter);
            w.U16(slot.minFilter);
            w.U16(slot.wrapS);
            w.U16(slot.wrapT);
        }
    }
    for (const BundleMesh& mesh : bundle.meshes) {
        // The bits come from which arrays are filled, and an empty array writes no bytes, so bits
        // and data agree. Joints alone set HasSkin, which relies on weights being present exactly
        // when joints are.
        std::uint32_t bits = 0;
        if (!mesh.normals.empty()) bits |= HasNormals;
        if (!mesh.texcoords.empty()) bits |= HasTexcoords;
        if (!mesh.colors.empty()) bits |= HasColors;
        if (!mesh.tangents.empty()) bits |= HasTangents;
        if (!mesh.texcoords2.empty()) bits |= HasTexcoords2;
        if (!mesh.joints.empty()) bits |= HasSkin;
        w.I32(mesh.material);
        w.U32(static_cast<std::uint32_t>(mesh.positions.size() / 3));
        w.U32(static_cast<std::uint32_t>(mesh.indices.size()));
        w.U32(bits);
        w.Array(mesh.positions);
        w.Array(mesh.normals);
        w.Array(mesh.texcoords);
        w.Array(mesh.colors);
        w.Array(mesh.tangents);
        w.Array(mesh.texcoords2);
        w.Array(mesh.indices);
        w.Array(mesh.joints);
        w.Array(mesh.weights);
    }
    // Written even when it is zero, because the reader expects a hull count from version 3 on.
    w.U32(static_cast<std::uint32_t>(bundle.hull.size() / 3));
    w.Array(bundle.hull);
    if (version == 5) {
        w.U32(static_cast<std::uint32_t>(bundle.bones.size()));
        for (const BundleBone& bone : bundle.bones) {
            w.Text(bone.name);
            w.I32(bone.parent);
            WritePose(w, bone.rest);
        }
        w.U32(static_cast<std::uint32_t>(bundle.animations.size()));
        for (const BundleAnimation& animation : bundle.animations) {
            w.Text(animation.name);
            // No pose count is stored: the reader expects exactly frames x bone count poses, so
            // any other number would shift all that follows.
            w.U32(animation.frames);
            for (const BundlePose& pose : animation.poses) WritePose(w, pose);
        }
    }
    // Starts after the 8 bytes of tag and version, as the reader does. The hash is computed before
    // U64 appends it, so it does not include itself.
    w.U64(Fnv1a64(w.bytes.data() + 8, w.bytes.size() - 8, FnvSeed));

    out.write(w.bytes.data(), static_cast<std::streamsize>(w.bytes.size()));
    if (out.fail() || out.bad()) return Fail(problem, "Não deu para gravar os bytes do pacote.");
    return true;
}

bool ReadAssetBundle(std::istream& in, AssetBundle& bundle, std::string& problem,
                     bool verifyChecksum) {
    // Discards earlier contents first. When a later step fails, the bundle may hold whatever was
    // read up to then, so use it only when the result is true.
    bundle = AssetBundle();
    unsigned char prefix[8];
    if (!in.read(reinterpret_cast<char*>(prefix), 8)) return Fail(problem, ShortFile);
    if (!ReadPrefix(prefix, bundle, problem)) return false;
    std::vector<std::uint8_t> rest;
    // Takes everything up to the end of the stream, so nothing may follow the package: the last 8
    // bytes are taken as its checksum.
    if (!ReadRest(in, rest, problem)) return false;
    return ReadBodyAndChecksum(rest.data(), rest.size(), bundle, problem, verifyChecksum);
}

// Shorthand with the checksum verified.
bool ReadAssetBundle(std::istream& in, AssetBundle& bundle, std::string& problem) {
    return ReadAssetBundle(in, bundle, problem, true);
}

// Parses a package already in memory along the same path as the stream version. The contents are
// copied into the bundle's own vectors and strings, so the buffer is needed only during the call.
bool ReadAssetBundleBytes(const void* data, std::size_t size, AssetBundle& bundle,
                          std::string& problem, bool verifyChecksum) {
    bundle = AssetBundle();
    // Comes before `data` is touched, so a null pointer with size zero ends here with the message
    // for a short file.
    if (size < 8) return Fail(problem, ShortFile);
    const std::uint8_t* bytes = static_cast<const std::uint8_t*>(data);
    if (!ReadPrefix(bytes, bundle, problem)) return false;
    return ReadBodyAndChecksum(bytes + 8, size - 8, bundle, problem, verifyChecksum);
}

}  // namespace quorin::core
