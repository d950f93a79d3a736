/*
 * Builds an ImportedModel from the bytes of an FBX file, with each mesh placed in world space and
 * split by material. ImportFbx first parses the tree, reads each shared geometry once and adds up
 * the triangles of all nodes, so failures come before the model is touched. TakeNode then writes
 * the triangles of one node and asks FbxMaterial for the materials its parts use, which in turn
 * loads textures through FbxSlot and LoadTexture. FbxContext carries the caches that keep
 * materials and textures single, and the names that end up in warnings. Geometries borrow from the
 * document, which therefore lives until the end.
 */
#include "asset_pipeline/fbx_import.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <system_error>

#include "asset_pipeline/fbx_document.h"
#include "asset_pipeline/fbx_geometry.h"
#include "asset_pipeline/fbx_memory.h"
#include "asset_pipeline/fbx_scene.h"
#include "asset_pipeline/import_helpers.h"

namespace quorin::core::import_detail {
namespace {

using fbx::Geometry;
using fbx::Layer;
using fbx::Link;
using fbx::Matrix4;
using fbx::Object;
using fbx::Scene;
using fbx::Vec3;

// A file whose nodes repeat one mesh many times can name far more triangles
// than its size suggests; past this the import is refused before building.
constexpr std::uint64_t kMaxTriangles = 50'000'000;

// The wrap values that glTF samplers use.
constexpr std::uint16_t kRepeat = 10497;
constexpr std::uint16_t kClamp = 33071;

// Property names a material's values and maps are read from, first found wins:
// the classic FBX surface first, then the physical surfaces of Maya and 3ds Max.
constexpr const char* kBaseMaps[] = {"DiffuseColor", "Maya|baseColor", "Maya|TEX_color_map",
                                     "3dsMax|Parameters|base_color_map"};
constexpr const char* kRoughnessMaps[] = {"Maya|specularRoughness", "Maya|TEX_roughness_map",
                                          "3dsMax|Parameters|roughness_map"};
constexpr const char* kMetalnessMaps[] = {"Maya|metalness", "Maya|TEX_metallic_map",
                                          "3dsMax|Parameters|metalness_map"};
constexpr const char* kNormalMaps[] = {"NormalMap", "Bump", "Maya|normalCamera",
                                       "Maya|TEX_normal_map", "3dsMax|Parameters|bump_map"};
constexpr const char* kOcclusionMaps[] = {"Maya|TEX_ao_map", "3dsMax|Parameters|ao_map"};
constexpr const char* kEmissionMaps[] = {"EmissiveColor", "Maya|emissionColor",
                                         "Maya|TEX_emissive_map",
                                         "3dsMax|Parameters|emit_color_map"};
constexpr const char* kOpacityMaps[] = {"TransparentColor", "TransparencyFactor", "Opacity"};

// State of one import. The maps are keyed by object address, so the scene must stay in place while
// the context is in use.
struct FbxContext {
    ImportedModel& model;
    const Scene& scene;
    std::filesystem::path folder;
    // Holds -1 for a texture that could not be read, so it is tried and reported just once.
    std::map<const Object*, std::int32_t> textureIndices;
    std::map<const Object*, std::int32_t> materialIndices;
    std::vector<std::string> unreadableTextures;
    std::vector<std::string> combinedMaterials;
    bool thirdUvSet = false;
};

// Stands for "no map": callers tell it from a real slot by testing whether texture is negative.
TextureSlot EmptySlot() { return TextureSlot(); }

// The test is written as "not at least low" because any comparison with NaN is false. Infinity
// ends at high, and 1.7 in the range 0 to 1 becomes 1.
float Clamp(double value, double low, double high) {
    if (!(value >= low)) return static_cast<float>(low);  // NaN too
    return static_cast<float>(std::min(value, high));
}

// FBX files written on Windows use backslashes, which other systems treat as ordinary characters
// of a name. Without this, "tex\wood.png" would be one file name there, with no folder part.
std::string Slashes(std::string_view text) {
    std::string out(text);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

// A texture file name the model gives, as text of the node or of its video.
std::string_view ChildText(const Object* object, const char* a, const char* b) {
    if (object == nullptr) return {};
    for (const char* name : {a, b}) {
        if (const fbx::Node* child = object->node->Child(name)) {
            // An empty text does not count as found, so the second spelling is still tried. The
            // returned view points into the document.
            if (!child->TextAt(0).empty()) return child->TextAt(0);
        }
    }
    return {};
}

const Object* VideoOf(const Scene& scene, const Object& texture) {
    const std::vector<Link> videos = scene.Sources(texture, "Video");
    return videos.empty() ? nullptr : videos.front().object;
}

// Embedded bytes: raw in binary files, base64 texts in text files.
bool EmbeddedContent(const Object* video, std::string& out) {
    if (video == nullptr) return false;
    const fbx::Node* content = video->node->Child("Content");
    if (content == nullptr) return false;
    std::string text;
    for (const fbx::Value& value : content->values) {
        if (value.kind == fbx::Value::Kind::Raw) {
            // A raw value is the complete content, so the first one ends the search.
            out = value.text;
            return !out.empty();
        }
        // Long base64 content may be spread over several texts. They are joined before decoding
        // because a piece need not end on a group of four characters.
        if (value.kind == fbx::Value::Kind::Text) text += value.text;
    }
    return !text.empty() && fbx::DecodeBase64(text, out) && !out.empty();
}

bool IsRegularFile(const std::filesystem::path& path) {
    // The overload with an error code returns false for a missing or unreadable path instead of
    // throwing, so a bad texture path cannot abort the import.
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// Returns the position of the texture in model.textures, or -1. Content embedded in the video
// object comes first; without it the named files are tried, and then a search near the FBX.
std::int32_t LoadTexture(FbxContext& ctx, const Object& texture) {
    const auto cached = ctx.textureIndices.find(&texture);
    if (cached != ctx.textureIndices.end()) return cached->second;

    const Object* video = VideoOf(ctx.scene, texture);
    std::string_view absolute = ChildText(&texture, "FileName", "Filename");
    // The texture's own file names come first, and those of its video fill in what is missing.
    if (absolute.empty()) absolute = ChildText(video, "FileName", "Filename");
    std::string_view relative = ChildText(&texture, "RelativeFilename", "RelativeFileName");
    if (relative.empty()) relative = ChildText(video, "RelativeFilename", "RelativeFileName");

    // Used as it stands when no file turns up; the readers receive it so that they can put a more
    // exact reason in its place.
    std::string reason = "o arquivo não está ao lado do FBX";
    Image image;
    std::vector<std::uint8_t> kept;
    std::string name;
    std::filesystem::path file;
    std::string content;
    if (EmbeddedContent(video, content)) {
        name = FileName(PathFromUtf8(Slashes(absolute)));
        // A label for embedded images that carry no file name.
        if (name.empty()) name = "embutida.png";
        image = DecodeKeeping(name, reinterpret_cast<const std::uint8_t*>(content.data()),
                              content.size(), reason, kept);
    } else {
        // A model unpacked from a ZIP may only name files of that archive.
        auto allowed = [&](const std::filesystem::path& candidate) {
            return ctx.model.unpacked.empty() || InsideFolder(candidate, ctx.model.unpacked);
        };
        // A NUL inside a name would end it early at the system call, after
        // every check had looked at the whole name: such a name names nothing.
        auto nameable = [](std::string_view text) {
            return text.find('\0') == std::string_view::npos ? text : std::string_view();
        };
        const std::string_view fullName = nameable(absolute);
        const std::string_view relativeName = nameable(relative);
        std::vector<std::filesystem::path> candidates;
        // From the most to the least specific place. With relative name "..\tex\wood.png", full
        // name "C:\art\wood.png" and the FBX in /job, the order is /job/../tex/wood.png, then
        // C:/art/wood.png, then /job/wood.png.
        if (!relativeName.empty()) {
            candidates.push_back(ctx.folder / PathFromUtf8(Slashes(relativeName)));
        }
        if (!fullName.empty()) candidates.push_back(PathFromUtf8(Slashes(fullName)));
        const std::string last =
            FileName(PathFromUtf8(Slashes(fullName.empty() ? relativeName : fullName)));
        if (!last.empty()) candidates.push_back(ctx.folder / PathFromUtf8(last));
        bool existed = false;
        for (const std::filesystem::path& candidate : candidates) {
            // The folder rule is tested first, so a path outside it is not even looked up on disk.
            if (!allowed(candidate) || !IsRegularFile(candidate)) continue;
            existed = true;
            // Bytes go to a local buffer and move to kept only on success, so what a failed
            // candidate read cannot end up with another image.
            std::vector<std::uint8_t> bytes;
            image = ReadKeeping(candidate, reason, bytes);
            if (image.data != nullptr) {
                kept = std::move(bytes);
                file = candidate;
                break;
            }
        }
        // The wider search is for missing files only. When a named file exists but cannot be
        // decoded, its reason is kept for the warning and no similar file takes its place.
        if (!existed) {
            const std::string wanted(fullName.empty() ? relativeName : fullName);
            if (!wanted.empty()) {
                const std::filesystem::path found = FindNearbyTexture(ctx.folder, wanted);
                if (!found.empty() && allowed(found)) {
                    image = ReadKeeping(found, reason, kept);
                    if (image.data != nullptr) file = found;
                }
            }
        }
        if (image.data != nullptr) name = FileName(file);
    }

    std::int32_t index = -1;
    if (image.data != nullptr) {
        ImportedTexture imported;
        imported.name = name;
        imported.image = image;
        imported.encoded = std::move(kept);
        imported.file = file;
        // Embedded images have no path, so only textures that came from disk are noted as read.
        if (!file.empty()) ctx.model.NoteRead(file);
        index = static_cast<std::int32_t>(ctx.model.textures.size());
        ctx.model.textures.push_back(std::move(imported));
    } else {
        const std::string label(absolute.empty() ? std::string_view(texture.name) : absolute);
        ctx.unreadableTextures.push_back(label + " (" + reason + ")");
    }
    // Stored on failure too; the lookup at the top then returns -1 without a second warning.
    ctx.textureIndices[&texture] = index;
    return index;
}

// The slot of one material map: images from the texture (or a layered
// texture's first layer), UV set, transform and wraps from the map's own texture.
TextureSlot FbxSlot(FbxContext& ctx, const Object* map, const Geometry* mesh) {
    // Without a map, or when its image cannot be read, the result is an empty slot and the
    // material keeps its plain values.
    if (map == nullptr) return EmptySlot();
    const Object* source = map;
    if (map->kind == "LayeredTexture") {
        const std::vector<Link> layers = ctx.scene.Sources(*map, "Texture");
        if (layers.empty()) return EmptySlot();
        // Only the image comes from the first layer. The UV set, transform and wraps below are
        // still read from the map itself.
        source = layers.front().object;
    }
    const std::int32_t index = LoadTexture(ctx, *source);
    if (index < 0) return EmptySlot();

    TextureSlot slot;
    slot.texture = index;
    const std::string_view set = ctx.scene.Text(*map, "UVSet");
    if (!set.empty() && mesh != nullptr && !mesh->uvSets.empty()) {
        // The map names its UV set by text, which is matched against the sets the mesh kept. Parts
        // store two sets, so a match at position 2 or later leaves the slot at its default and
        // raises the warning flag. A name that matches nothing also leaves the default.
        for (std::size_t k = 0; k < mesh->uvSets.size(); ++k) {
            if (mesh->uvSets[k].name != set) continue;
            if (k >= 2) {
                ctx.thirdUvSet = true;
            } else {
                slot.uvSet = static_cast<std::uint32_t>(k);
            }
            break;
        }
    }
    const Vec3 translation = ctx.scene.Vector(*map, "Translation", {0, 0, 0});
    const Vec3 rotation = ctx.scene.Vector(*map, "Rotation", {0, 0, 0});
    const Vec3 scaling = ctx.scene.Vector(*map, "Scaling", {1, 1, 1});
    // With identity values the slot keeps its default transform.
    if (translation != Vec3{0, 0, 0} || rotation != Vec3{0, 0, 0} || scaling != Vec3{1, 1, 1}) {
        // u' = M00 u + M01 v + M03, v' = M10 u + M11 v + M13: scale, then turn, then move.
        const Matrix4 m = fbx::Multiply(
            fbx::EulerRotation({0, 0, rotation[2]}, 0),
            Matrix4{scaling[0], 0, 0, 0, 0, scaling[1], 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
        // Matrices are stored by columns, so row 0, column 1 is element 4.
        const double m00 = m[0], m01 = m[4], m10 = m[1], m11 = m[5];
        const double m03 = translation[0], m13 = translation[1];
        // The transform is rewritten for flipped v, since TakeNode stores 1 - v. Putting v = 1 - w
        // into both formulas gives u' = m00 u - m01 w + m01 + m03 and w' = -m10 u + m11 w + 1 -
        // m11 - m13. With scale 2 and a move of 0.1 in v, the last term is 1 - 2 - 0.1 = -1.1: w =
        // 0.5 gives -0.1, which is 1 minus the unflipped result 1.1.
        slot.transform = {static_cast<float>(m00),       static_cast<float>(-m01),
                          static_cast<float>(m01 + m03), static_cast<float>(-m10),
                          static_cast<float>(m11),       static_cast<float>(1.0 - m11 - m13)};
    }
    // Mode 1 clamps; a missing property or another number repeats.
    slot.wrapS = ctx.scene.Real(*map, "WrapModeU", 0) == 1 ? kClamp : kRepeat;
    slot.wrapT = ctx.scene.Real(*map, "WrapModeV", 0) == 1 ? kClamp : kRepeat;
    return slot;
}

// The texture (or layered texture) linked to the material under one of `names`.
template <std::size_t N>
const Object* MapOf(const Scene& scene, const Object& material, const char* const (&names)[N]) {
    const std::vector<Link> links = scene.Sources(material, "");
    // Names are the outer loop, so the order of the list decides which map wins and not the order
    // of the links in the file.
    for (const char* name : names) {
        for (const Link& link : links) {
            if (link.property == name &&
                (link.object->kind == "Texture" || link.object->kind == "LayeredTexture")) {
                return link.object;
            }
        }
    }
    return nullptr;
}

// Returns one of the pointers it was given, so the caller can tell which of the names matched and
// treat that one in its own way.
const char* FirstOwn(const Scene& scene, const Object& object,
                     std::initializer_list<const char*> names) {
    for (const char* name : names) {
        if (scene.HasOwnProperty(object, name)) return name;
    }
    return nullptr;
}

// Converts a material on first use and returns its position in model.materials, or -1 for none.
// The textures it needs are loaded or packed on the way, and the finished material is added last.
std::int32_t FbxMaterial(FbxContext& ctx, const Object* material, const Geometry* mesh) {
    if (material == nullptr) return -1;
    const auto cached = ctx.materialIndices.find(material);
    if (cached != ctx.materialIndices.end()) return cached->second;
    const Scene& scene = ctx.scene;
    ImportedMaterial out;
    out.name = material->name.empty() ? "material " + std::to_string(ctx.model.materials.size() + 1)
                                      : material->name;
    SurfaceMaterial& s = out.surface;

    // Base colour: a physical surface's colour and weight, else the diffuse ones.
    Vec3 base{1, 1, 1};
    double baseFactor = 1.0;
    if (scene.HasOwnProperty(*material, "Maya|baseColor")) {
        base = scene.Vector(*material, "Maya|baseColor", base);
        baseFactor = scene.Real(*material, "Maya|base", 1.0);
    } else if (scene.HasOwnProperty(*material, "3dsMax|Parameters|base_color")) {
        base = scene.Vector(*material, "3dsMax|Parameters|base_color", base);
        baseFactor = scene.Real(*material, "3dsMax|Parameters|base_weight", 1.0);
    } else if (scene.Property(*material, "DiffuseColor") != nullptr) {
        base = scene.Vector(*material, "DiffuseColor", base);
        baseFactor = scene.Real(*material, "DiffuseFactor", 1.0);
    } else if (scene.Property(*material, "Diffuse") != nullptr) {
        base = scene.Vector(*material, "Diffuse", base);
        baseFactor = scene.Real(*material, "DiffuseFactor", 1.0);
    }
    // The product is clamped, not its parts: a colour of 0.8 with factor 0.5 gives 0.4, and 0.8
    // with factor 2 gives 1.
    for (int k = 0; k < 3; ++k) s.baseColor[k] = Clamp(base[k] * baseFactor, 0.0, 1.0);
    s.slots[SlotBaseColor] = FbxSlot(ctx, MapOf(scene, *material, kBaseMaps), mesh);

    // Metalness and roughness: physical values when the surface has them; a
    // classic surface is a dielectric whose roughness follows its shininess.
    if (const char* metal =
            FirstOwn(scene, *material, {"Maya|metalness", "3dsMax|Parameters|metalness"})) {
        s.metallic = Clamp(scene.Real(*material, metal, 0.0), 0.0, 1.0);
    } else {
        s.metallic = 0.0f;
    }
    if (const char* rough =
            FirstOwn(scene, *material, {"Maya|specularRoughness", "3dsMax|Parameters|roughness"})) {
        double r = scene.Real(*material, rough, 1.0);
        // This surface can store smoothness in the roughness property, marked by a second one: 0.3
        // then means a roughness of 0.7. The flag has no effect on the Maya value.
        if (std::string_view(rough) == "3dsMax|Parameters|roughness" &&
            scene.Real(*material, "3dsMax|Parameters|roughness_inv", 0) != 0) {
            r = 1.0 - r;
        }
        s.roughness = Clamp(r, 0.0, 1.0);
    } else {
        const fbx::Node* shine = scene.Property(*material, "ShininessExponent");
        if (shine == nullptr) shine = scene.Property(*material, "Shininess");
        // A property node holds name, type, label and flags before its value, so the number is at
        // index 4. The fallback of -1 marks a missing shininess and leads to full roughness.
        const double shininess = shine != nullptr ? shine->RealAt(4, -1.0) : -1.0;
        // Higher shininess gives lower roughness through a square root: 0 gives 1, 250 gives 1 -
        // 0.5 = 0.5, and 1000 or more gives 0.
        s.roughness = shininess >= 0.0
                          ? Clamp(1.0 - std::sqrt(std::min(shininess, 1000.0) / 1000.0), 0.0, 1.0)
                          : 1.0f;
    }
    const TextureSlot roughness = FbxSlot(ctx, MapOf(scene, *material, kRoughnessMaps), mesh);
    const TextureSlot metalness = FbxSlot(ctx, MapOf(scene, *material, kMetalnessMaps), mesh);
    if (roughness.texture >= 0 || metalness.texture >= 0) {
        // glTF reads roughness from green and metalness from blue of one image, while FBX links
        // two separate maps. Each is taken from the first channel of its own image.
        const PackChannel channels[4] = {
            {-1, 0, 255}, {roughness.texture, 0, 255}, {metalness.texture, 0, 255}, {-1, 0, 255}};
        const std::int32_t packed =
            PackTexture(ctx.model, out.name + " (metal e rugosidade)", channels);
        // A slot has room for one UV set, transform and pair of wraps. Those of the roughness map
        // are used when it exists, otherwise those of the metalness map.
        s.slots[SlotMetallicRoughness] = roughness.texture >= 0 ? roughness : metalness;
        s.slots[SlotMetallicRoughness].texture = packed;
        // glTF multiplies the texel by the plain value, so that value becomes 1 where a map
        // supplies the number. A side without a map keeps the value worked out above.
        if (roughness.texture >= 0) s.roughness = 1.0f;
        if (metalness.texture >= 0) s.metallic = 1.0f;
        ctx.combinedMaterials.push_back(out.name);
    }
    s.slots[SlotNormal] = FbxSlot(ctx, MapOf(scene, *material, kNormalMaps), mesh);
    s.slots[SlotOcclusion] = FbxSlot(ctx, MapOf(scene, *material, kOcclusionMaps), mesh);

    Vec3 emission{0, 0, 0};
    double emissionFactor = 1.0;
    if (scene.HasOwnProperty(*material, "Maya|emissionColor")) {
        emission = scene.Vector(*material, "Maya|emissionColor", emission);
        emissionFactor = scene.Real(*material, "Maya|emission", 1.0);
    } else if (scene.HasOwnProperty(*material, "3dsMax|Parameters|emit_color")) {
        emission = scene.Vector(*material, "3dsMax|Parameters|emit_color", emission);
        emissionFactor = scene.Real(*material, "3dsMax|Parameters|emission", 1.0);
    } else if (scene.Property(*material, "EmissiveColor") != nullptr) {
        emission = scene.Vector(*material, "EmissiveColor", emission);
        emissionFactor = scene.Real(*material, "EmissiveFactor", 1.0);
    } else if (scene.Property(*material, "Emissive") != nullptr) {
        emission = scene.Vector(*material, "Emissive", emission);
        emissionFactor = scene.Real(*material, "EmissiveFactor", 1.0);
    }
    // Emission may go above 1, unlike base colour: colour 1 with factor 500 stays 500. The high
    // limit still makes infinite values finite.
    for (int k = 0; k < 3; ++k) s.emissive[k] = Clamp(emission[k] * emissionFactor, 0.0, 100000.0);
    s.slots[SlotEmissive] = FbxSlot(ctx, MapOf(scene, *material, kEmissionMaps), mesh);

    const TextureSlot opacityMap = FbxSlot(ctx, MapOf(scene, *material, kOpacityMaps), mesh);
    if (opacityMap.texture >= 0) {
        TextureSlot& color = s.slots[SlotBaseColor];
        // When one texture is linked as both colour and opacity, the slot already has the right
        // image and nothing is packed.
        if (opacityMap.texture != color.texture) {
            if (color.texture < 0) color = opacityMap;
            const PackChannel channels[4] = {{color.texture, 0, 255},
                                             {color.texture, 1, 255},
                                             {color.texture, 2, 255},
                                             {opacityMap.texture, 0, 255}};
            color.texture = PackTexture(ctx.model, out.name + " (cor e opacidade)", channels);
            ctx.combinedMaterials.push_back(out.name);
        }
        // An opacity map selects cut-out rendering, and the plain opacity values below are then
        // not read.
        s.alphaMode = AlphaModeMask;
    } else {
        // "Opacity" when the file states it, else what transparency leaves.
        double opacity = 1.0;
        if (scene.HasOwnProperty(*material, "Opacity")) {
            opacity = scene.Real(*material, "Opacity", 1.0);
        } else {
            // Transparency is the factor times the mean of the tint. A factor of 0.4 with a white
            // tint leaves 1 - 0.4 = 0.6; a missing factor counts as 0 and leaves the surface
            // opaque.
            const Vec3 tint = scene.Vector(*material, "TransparentColor", {1, 1, 1});
            opacity = 1.0 - scene.Real(*material, "TransparencyFactor", 0.0) *
                                ((tint[0] + tint[1] + tint[2]) / 3.0);
        }
        // The small margin keeps rounding in the file from turning an opaque material into a
        // blended one.
        if (opacity < 0.999) {
            s.alphaMode = AlphaModeBlend;
            s.baseColor[3] = Clamp(opacity, 0.0, 1.0);
        }
    }

    // Taken before the push, so it is the position the new material is about to get.
    const auto index = static_cast<std::int32_t>(ctx.model.materials.size());
    ctx.model.materials.push_back(std::move(out));
    ctx.materialIndices[material] = index;
    return index;
}

Vec3 Normalised(const Vec3& v) {
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // Vectors too short to divide by, and those whose length is NaN, come back unchanged. A zero
    // vector therefore stays zero instead of turning into NaN.
    if (!(length > 1e-12)) return v;
    return {v[0] / length, v[1] / length, v[2] / length};
}

const Object* GeometryOf(const Scene& scene, const Object& node) {
    for (const Link& link : scene.Sources(node, "Geometry")) {
        // Links to a named property and geometry of other subclasses are passed over; the first
        // mesh linked directly is the shape of the node.
        if (link.property.empty() && link.object->subclass == "Mesh") return link.object;
    }
    return nullptr;
}

// The order of the links is kept because the material numbers of a mesh are positions in this
// list.
std::vector<const Object*> MaterialsOf(const Scene& scene, const Object& node) {
    std::vector<const Object*> out;
    for (const Link& link : scene.Sources(node, "Material")) {
        if (link.property.empty()) out.push_back(link.object);
    }
    return out;
}

bool HasSkin(const Scene& scene, const Object& geometry) {
    for (const Link& link : scene.Sources(geometry, "Deformer")) {
        if (link.object->subclass == "Skin") return true;
    }
    return false;
}

// Adds the triangles of one node to the model as one mesh per material in use. It counts the
// corners of each part, sizes the arrays, fills them face by face, and then names the parts and
// adds indices and tangents. The same geometry may come through here for several nodes, so it is
// only read.
void TakeNode(FbxContext& ctx, const Object& node, const Object& geometryObject,
              const Geometry& mesh) {
    const Scene& scene = ctx.scene;
    // The offset of the geometry is applied first and the node's own placement after it. Normals
    // need a matrix of their own, since uneven scaling would tilt them off the surface. The sign
    // of the determinant tells whether the placement mirrors the mesh.
    const Matrix4 g = fbx::Multiply(scene.NodeToWorld(node), scene.GeometryToNode(node));
    const Matrix4 n = fbx::NormalMatrix(g);
    const double d = fbx::Determinant3(g);
    const std::vector<const Object*> materials = MaterialsOf(scene, node);
    // A node without materials still gets one part, so its triangles are not lost.
    const std::size_t partCount = std::max<std::size_t>(1, materials.size());
    std::vector<ImportedMesh> parts(partCount);

    const Layer* uv0 = mesh.uvSets.size() >= 1 ? &mesh.uvSets[0] : nullptr;
    const Layer* uv1 = mesh.uvSets.size() >= 2 ? &mesh.uvSets[1] : nullptr;
    // Both layers are needed: the binormal decides the sign stored with each tangent.
    const bool tangents = mesh.tangents.Present() && mesh.binormals.Present();
    const bool skinned = HasSkin(scene, geometryObject);

    auto partOf = [&](std::size_t face) -> std::size_t {
        if (!mesh.materials.Present()) return 0;
        const double number = *mesh.materials.At(face, 0, 0);
        // Negative numbers and NaN go to the first part. The upper limit is applied while the
        // number is still a double, so a huge one cannot overflow the cast: with 3 materials, 7
        // becomes 2. Passing 0 as corner and point is enough because this layer is mapped by face
        // or for the whole mesh.
        if (!(number > 0)) return 0;
        return static_cast<std::size_t>(std::min(number, static_cast<double>(partCount - 1)));
    };
    // Every array is sized once: a million-triangle mesh must not regrow them.
    std::vector<std::size_t> cornersOf(partCount, 0);
    // Must agree with what Triangulate appends, since the loop below writes by position without a
    // bounds check. A quad adds 3 * (4 - 2) = 6 corners. Faces that are not usable are skipped in
    // both loops.
    for (std::size_t f = 0; f < mesh.Faces(); ++f) {
        if (mesh.Usable(f))
            cornersOf[partOf(f)] += 3 * (mesh.faceStart[f + 1] - mesh.faceStart[f] - 2);
    }
    for (std::size_t j = 0; j < partCount; ++j) {
        const std::size_t c = cornersOf[j];
        fbx::ResizeLarge(parts[j].positions, c * 3);
        // An attribute the mesh lacks keeps an empty array, which the last loop tests to decide
        // what has to be generated.
        if (mesh.normals.Present()) fbx::ResizeLarge(parts[j].normals, c * 3);
        if (uv0 != nullptr) fbx::ResizeLarge(parts[j].uv0, c * 2);
        if (uv1 != nullptr) fbx::ResizeLarge(parts[j].uv1, c * 2);
        if (mesh.colors.Present()) fbx::ResizeLarge(parts[j].colors, c * 4);
        if (tangents) fbx::ResizeLarge(parts[j].tangents, c * 4);
    }

    // Each control point and each normal is transformed once rather than at
    // every triangle corner using it; the arithmetic is the same, and so are
    // the floats. Tangents need the normal in full precision: with them,
    // normals stay per corner.
    std::vector<float> worldPoints;
    fbx::ResizeLarge(worldPoints, mesh.Points() * 3);
    for (std::size_t point = 0; point < mesh.Points(); ++point) {
        const Vec3 p = fbx::TransformPoint(
            g, {mesh.points[point * 3], mesh.points[point * 3 + 1], mesh.points[point * 3 + 2]});
        for (int e = 0; e < 3; ++e) worldPoints[point * 3 + e] = static_cast<float>(p[e]);
    }
    const bool normalTable = mesh.normals.Present() && !tangents;
    std::vector<float> worldNormals;
    if (normalTable) {
        fbx::ResizeLarge(worldNormals, mesh.normals.Elements() * 3);
        // One entry per element of the layer, not per corner, so lookups have to go through
        // Element, which resolves the mapping and the index.
        for (std::size_t e = 0; e < mesh.normals.Elements(); ++e) {
            const double* v = mesh.normals.data.data + e * 3;
            const Vec3 normal = Normalised(fbx::TransformDirection(n, {v[0], v[1], v[2]}));
            for (int k = 0; k < 3; ++k) worldNormals[e * 3 + k] = static_cast<float>(normal[k]);
        }
    }

    // Faces of different materials are mixed in the file, so each part needs its own write
    // position.
    std::vector<std::size_t> written(partCount, 0);  // corners stored so far, per part
    std::vector<std::size_t> triangles;
    for (std::size_t f = 0; f < mesh.Faces(); ++f) {
        if (!mesh.Usable(f)) continue;
        const std::size_t part = partOf(f);
        ImportedMesh& out = parts[part];
        triangles.clear();
        fbx::Triangulate(mesh, f, triangles);
        for (const std::size_t c : triangles) {
            const std::size_t k = written[part]++;
            // The cast is valid because Usable has ruled out corners that hold -1.
            const auto point = static_cast<std::size_t>(mesh.corners[c]);
            const float* world = worldPoints.data() + point * 3;
            float* position = out.positions.data() + k * 3;
            position[0] = world[0];
            position[1] = world[1];
            position[2] = world[2];
            Vec3 normal{0, 1, 0};
            if (normalTable) {
                const float* v = worldNormals.data() + mesh.normals.Element(f, c, point) * 3;
                float* stored = out.normals.data() + k * 3;
                stored[0] = v[0];
                stored[1] = v[1];
                stored[2] = v[2];
            } else if (mesh.normals.Present()) {
                const double* v = mesh.normals.At(f, c, point);
                normal = Normalised(fbx::TransformDirection(n, {v[0], v[1], v[2]}));
                float* stored = out.normals.data() + k * 3;
                stored[0] = static_cast<float>(normal[0]);
                stored[1] = static_cast<float>(normal[1]);
                stored[2] = static_cast<float>(normal[2]);
            }
            if (uv0 != nullptr) {
                const double* v = uv0->At(f, c, point);
                out.uv0[k * 2] = static_cast<float>(v[0]);
                // FBX measures v from the bottom of the image and glTF from the top. FbxSlot
                // rewrites texture transforms for the same flip, so the two must change together.
                out.uv0[k * 2 + 1] = static_cast<float>(1.0 - v[1]);
            }
            if (uv1 != nullptr) {
                const double* v = uv1->At(f, c, point);
                out.uv1[k * 2] = static_cast<float>(v[0]);
                out.uv1[k * 2 + 1] = static_cast<float>(1.0 - v[1]);
            }
            if (mesh.colors.Present()) {
                const double* v = mesh.colors.At(f, c, point);
                for (int e = 0; e < 4; ++e) out.colors[k * 4 + e] = Byte(static_cast<float>(v[e]));
            }
            if (tangents) {
                const double* tv = mesh.tangents.At(f, c, point);
                const double* bv = mesh.binormals.At(f, c, point);
                // Tangents lie in the surface and so follow the placement matrix itself, not the
                // one for normals.
                const Vec3 t = Normalised(fbx::TransformDirection(g, {tv[0], tv[1], tv[2]}));
                const Vec3 b = fbx::TransformDirection(g, {bv[0], bv[1], bv[2]});
                const Vec3 cross{normal[1] * t[2] - normal[2] * t[1],
                                 normal[2] * t[0] - normal[0] * t[2],
                                 normal[0] * t[1] - normal[1] * t[0]};
                // Shows whether the binormal lies on the side of normal x tangent or on the
                // opposite one, as with mirrored UVs. Only the sign is used, so b needs no unit
                // length.
                const double side = cross[0] * b[0] + cross[1] * b[1] + cross[2] * b[2];
                float* stored = out.tangents.data() + k * 4;
                stored[0] = static_cast<float>(t[0]);
                stored[1] = static_cast<float>(t[1]);
                stored[2] = static_cast<float>(t[2]);
                stored[3] = side < 0 ? -1.0f : 1.0f;
            }
        }
    }

    const std::string base = node.name.empty() ? geometryObject.name : node.name;
    for (std::size_t j = 0; j < partCount; ++j) {
        ImportedMesh& part = parts[j];
        // A material that no face uses gives no mesh and is not converted. Numbering follows the
        // material list, so names may read "Chair (1 de 3)" and "Chair (3 de 3)" with no second
        // one.
        if (part.positions.empty()) continue;
        part.name = partCount == 1 ? base
                                   : base + " (" + std::to_string(j + 1) + " de " +
                                         std::to_string(partCount) + ")";
        part.material = materials.empty() ? -1 : FbxMaterial(ctx, materials[j], &mesh);
        part.skinned = skinned;
        const auto vertices = static_cast<std::uint32_t>(part.positions.size() / 3);
        fbx::ResizeLarge(part.indices, vertices);
        // Vertices are not shared: each triangle corner has its own, so the indices simply count
        // up.
        for (std::uint32_t i = 0; i < vertices; ++i) part.indices[i] = i;
        if (d < 0) {
            for (std::size_t t = 0; t + 2 < part.indices.size(); t += 3) {
                // Mirroring turns triangles inside out. Swapping two corners, 0 1 2 into 0 2 1,
                // makes them face outwards again, before normals or tangents are generated from
                // them.
                std::swap(part.indices[t + 1], part.indices[t + 2]);
            }
        }
        if (part.normals.empty()) FlatNormals(part);
        if (part.material >= 0 && part.tangents.empty()) {
            // The reference is taken after FbxMaterial has returned, because adding a material may
            // move the array.
            const TextureSlot& normalSlot =
                ctx.model.materials[static_cast<std::size_t>(part.material)]
                    .surface.slots[SlotNormal];
            if (normalSlot.texture >= 0) {
                // Tangents are made for the UV set the normal map is read with, and only when
                // there is such a map.
                GenerateTangents(part, static_cast<std::int32_t>(normalSlot.uvSet));
            }
        }
        ctx.model.meshes.push_back(std::move(part));
    }
}

}  // namespace

// Fills the model and returns true, or sets a message and returns false before the model has been
// changed. Textures that cannot be read do not fail the import; they become a warning.
bool ImportFbx(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes,
               ImportedModel& model, std::string& error) {
    const std::string fileName = FileName(path);
    auto fail = [&](const std::string& description) {
        // The parser's descriptions come without a final period, so it is added here.
        error = "Não foi possível ler " + fileName + " como FBX: " + description + ".";
        return false;
    };
    // The document is large for big files; keep it off the stack of job threads.
    auto document = std::make_unique<fbx::Document>();
    std::string problem;
    if (!fbx::ParseDocument(bytes.data(), bytes.size(), *document, problem)) return fail(problem);
    const Scene scene(*document);

    // Geometry read once, however many nodes share it.
    struct Taken {
        const Object* node;
        const Object* geometry;
    };
    std::vector<Taken> taken;
    std::map<const Object*, Geometry> geometries;
    std::uint64_t triangles = 0;
    for (const Object& object : scene.Objects()) {
        if (object.kind != "Model") continue;
        const Object* geometry = GeometryOf(scene, object);
        if (geometry == nullptr) continue;
        // The entry is created empty and filled only if it is new. Later nodes with the same
        // geometry reuse it but still add its triangles: a mesh of one million used by 60 nodes
        // counts as 60 million and is refused.
        auto [it, added] = geometries.try_emplace(geometry);
        if (added) it->second = fbx::ReadGeometry(*geometry->node);
        triangles += it->second.Triangles();
        if (triangles > kMaxTriangles) {
            return fail("as malhas passam de 50 milhões de triângulos");
        }
        taken.push_back({&object, geometry});
    }

    FbxContext ctx{model, scene, path.parent_path(), {}, {}, {}, {}, false};
    for (const Taken& t : taken) {
        Geometry& mesh = geometries[t.geometry];
        // Happens once per geometry, since the next node that shares it finds normals present. It
        // comes before TakeNode, which takes the mesh as constant.
        if (!mesh.normals.Present()) fbx::SmoothNormals(mesh);
        TakeNode(ctx, *t.node, *t.geometry, mesh);
    }

    // Skins and animation stacks are only counted for the model's report; the meshes keep the pose
    // of their nodes.
    std::int32_t skins = 0, stacks = 0;
    for (const Object& object : scene.Objects()) {
        if (object.kind == "Deformer" && object.subclass == "Skin") ++skins;
        if (object.kind == "AnimationStack") ++stacks;
    }
    model.skeletons = skins;
    model.animations = stacks;

    // A material enters the list twice when both its metal maps and its opacity were packed.
    // Sorting puts equal names side by side, the only place where unique removes them.
    std::sort(ctx.combinedMaterials.begin(), ctx.combinedMaterials.end());
    ctx.combinedMaterials.erase(
        std::unique(ctx.combinedMaterials.begin(), ctx.combinedMaterials.end()),
        ctx.combinedMaterials.end());
    if (!ctx.combinedMaterials.empty()) {
        model.warnings.push_back(
            "Mapas que o FBX guarda separados foram juntados como o glTF lê: " +
            Join(ctx.combinedMaterials) + ".");
    }
    if (ctx.thirdUvSet) {
        model.warnings.push_back(
            "Texturas que pediam um terceiro conjunto de coordenadas ficaram no primeiro.");
    }
    if (!ctx.unreadableTextures.empty()) {
        model.warnings.push_back(
            "Texturas que não puderam ser lidas: " + Join(ctx.unreadableTextures) + ".");
    }
    return true;
}

}  // namespace quorin::core::import_detail
