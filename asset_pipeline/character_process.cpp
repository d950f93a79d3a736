/*
 * Packs an animated GLB into an asset bundle, taking materials, name and source hash from the
 * imported model and reading meshes, skeleton and animations from the file itself. Materials are
 * packed first because the mesh loop checks its indices against them; the skeleton then decides
 * which animations fit, and the points gathered from the meshes feed the hull. There are three
 * outcomes: false with a sentence in `error`, true with useRawGlb set and nothing packed, or true
 * with a bundle that passed validation. Arrays the reader allocated are freed on every way out.
 */
#include "asset_pipeline/character_process.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "asset_pipeline/import_helpers.h"
#include "asset_pipeline/pack_materials.h"
#include "core/gpu_assets/gltf_reader.h"
#include "core/gpu_assets/model.h"
#include "core/platform/paths.h"

namespace quorin::core {

namespace {

// Skeletons outside 1 to 128 bones are not an error: the caller is told to use the GLB as it is.
constexpr std::int32_t kMostBones = 128;
// Indices are 16-bit, and this count keeps the highest one at 65534.
constexpr int kMostVertices = 65535;

// The reader frees nothing itself: whatever leaves ProcessCharacter after the
// read goes through here.
struct ReadModel {
    Model model{};
    ~ReadModel() { FreeReadModel(model); }
};

// strnlen stops at the field's size, so a name that fills it without a terminator is still read
// correctly. The field must hold at least BundleMaxNameBytes.
std::string FixedName(const char* field) {
    return std::string(field, strnlen(field, BundleMaxNameBytes));
}

BundlePose Pose(const Transform& t) {
    BundlePose pose;
    pose.translation = {t.translation.x, t.translation.y, t.translation.z};
    pose.rotation = {t.rotation.x, t.rotation.y, t.rotation.z, t.rotation.w};
    pose.scale = {t.scale.x, t.scale.y, t.scale.z};
    return pose;
}

// A null source leaves `to` untouched, so an attribute the mesh lacks stays an empty vector in the
// bundle.
template <typename T>
void CopyArray(const T* from, std::size_t count, std::vector<T>& to) {
    if (from != nullptr) to.assign(from, from + count);
}

}  // namespace

// Inner arrays go before the arrays that point to them. Absent attributes need no test, since
// freeing null does nothing, and the final reset leaves a second call nothing to free. Only CPU
// memory is released here.
void FreeReadModel(Model& model) {
    for (int m = 0; m < model.meshCount && model.meshes != nullptr; ++m) {
        Mesh& mesh = model.meshes[m];
        std::free(mesh.vertices);
        std::free(mesh.texcoords);
        std::free(mesh.texcoords2);
        std::free(mesh.normals);
        std::free(mesh.tangents);
        std::free(mesh.colors);
        std::free(mesh.indices);
        std::free(mesh.animVertices);
        std::free(mesh.animNormals);
        std::free(mesh.boneIds);
        std::free(mesh.boneWeights);
        std::free(mesh.boneMatrices);
        std::free(mesh.vboId);
    }
    for (int m = 0; m < model.materialCount && model.materials != nullptr; ++m)
        std::free(model.materials[m].maps);
    std::free(model.meshes);
    std::free(model.materials);
    std::free(model.meshMaterial);
    std::free(model.bones);
    std::free(model.bindPose);
    model = Model{};
}

// The bundle, report and flag are reset before anything can fail, so results of an earlier call do
// not survive.
bool ProcessCharacter(const std::filesystem::path& glb, const ImportedModel& model,
                      const ProcessOptions& options, AssetBundle& bundle, ProcessReport& report,
                      bool& useRawGlb, std::string& error) {
    bundle = AssetBundle{};
    report = ProcessReport{};
    useRawGlb = false;
    const std::string narrow = platform::NarrowPath(glb);
    // The reader opens narrow paths only, so a path without such a form falls back to the raw GLB.
    if (narrow.empty()) {
        useRawGlb = true;
        return true;
    }
    ReadModel read;
    read.model = ReadGltfModel(narrow.c_str(), false);
    const Model& source = read.model;
    if (source.meshCount <= 0 || source.meshes == nullptr) {
        error = "O GLB animado não tem malhas que a engine leia.";
        return false;
    }
    if (source.boneCount < 1 || source.boneCount > kMostBones || source.bones == nullptr ||
        source.bindPose == nullptr) {
        useRawGlb = true;
        return true;
    }
    // Has to precede the mesh loop, which accepts a material index only if it lies within
    // bundle.materials.
    const std::int32_t reducedSide = PackMaterials(model, options, bundle, report);

    std::vector<Float3> hullPoints;
    for (int m = 0; m < source.meshCount; ++m) {
        const Mesh& mesh = source.meshes[m];
        if (mesh.vertexCount <= 0 || mesh.vertices == nullptr) continue;
        if (mesh.vertexCount > kMostVertices) {
            error = "Uma malha do personagem passa de " + Thousands(kMostVertices) +
                    " vértices; divida-a no programa de origem.";
            return false;
        }
        const auto count = static_cast<std::size_t>(mesh.vertexCount);
        BundleMesh out;
        if (mesh.indices != nullptr) {
            if (mesh.triangleCount <= 0) continue;
            CopyArray(mesh.indices, static_cast<std::size_t>(mesh.triangleCount) * 3, out.indices);
        } else {
            // Unindexed: the vertices three by three, a remainder gets no triangle.
            const std::size_t corners = count / 3 * 3;
            // Eight vertices give six corners and two triangles; a mesh of one or two vertices is
            // left out.
            if (corners == 0) continue;
            out.indices.resize(corners);
            for (std::size_t i = 0; i < corners; ++i)
                out.indices[i] = static_cast<std::uint16_t>(i);
        }
        CopyArray(mesh.vertices, count * 3, out.positions);
        CopyArray(mesh.normals, count * 3, out.normals);
        CopyArray(mesh.texcoords, count * 2, out.texcoords);
        CopyArray(mesh.texcoords2, count * 2, out.texcoords2);
        CopyArray(mesh.tangents, count * 4, out.tangents);
        if (mesh.colors != nullptr && options.keepColors) {
            // The reader gives linear bytes; bundles hold sRGB.
            out.colors.resize(count * 4);
            for (std::size_t i = 0; i < count * 4; ++i) {
                const std::uint8_t value = mesh.colors[i];
                // Every fourth byte is alpha, which is not gamma encoded and is copied unchanged.
                out.colors[i] = (i % 4 == 3)
                                    ? value
                                    : import_detail::SrgbByte(static_cast<float>(value) / 255.0f);
            }
        }
        // Joints and weights are useful only as a pair, four of each per vertex, so a mesh with
        // just one of them gets neither.
        if (mesh.boneIds != nullptr && mesh.boneWeights != nullptr) {
            CopyArray(mesh.boneIds, count * 4, out.joints);
            CopyArray(mesh.boneWeights, count * 4, out.weights);
        }
        // The reader's material numbers are shifted down by one: 1 becomes bundle material 0,
        // while 0 becomes -1, meaning none. Numbers past the packed list also end as -1.
        const int material = source.meshMaterial != nullptr ? source.meshMaterial[m] - 1 : -1;
        out.material =
            material >= 0 && material < static_cast<int>(bundle.materials.size()) ? material : -1;
        // Must read the positions before the move below empties `out`.
        for (std::size_t i = 0; i < count; ++i)
            hullPoints.push_back(
                Float3{out.positions[i * 3], out.positions[i * 3 + 1], out.positions[i * 3 + 2]});
        bundle.meshes.push_back(std::move(out));
    }
    if (bundle.meshes.empty()) {
        error = "O GLB animado não tem triângulos que a engine leia.";
        return false;
    }

    // Bones keep the reader's order, because parents, vertex joints and animation poses refer to
    // them by index.
    bundle.bones.resize(static_cast<std::size_t>(source.boneCount));
    for (int b = 0; b < source.boneCount; ++b) {
        BundleBone& bone = bundle.bones[static_cast<std::size_t>(b)];
        bone.name = FixedName(source.bones[b].name);
        bone.parent = source.bones[b].parent;
        bone.rest = Pose(source.bindPose[b]);
    }

    int animationCount = 0;
    ModelAnimation* animations = ReadGltfAnimations(narrow.c_str(), &animationCount);
    for (int a = 0; a < animationCount && animations != nullptr; ++a) {
        const ModelAnimation& animation = animations[a];
        const std::string name = FixedName(animation.name);
        // Poses are matched to bones by position, so a different bone count cannot be used. The
        // animation is noted and skipped without failing the character.
        if (animation.boneCount != source.boneCount || animation.frameCount <= 0 ||
            animation.framePoses == nullptr) {
            report.notes.push_back("A animação " + name +
                                   " não bate com o esqueleto e ficou de fora.");
            continue;
        }
        BundleAnimation out;
        out.name = name;
        out.frames = static_cast<std::uint32_t>(animation.frameCount);
        // Poses lie frame after frame: with 50 bones, bone 3 of frame 2 is at 2 * 50 + 3 = 103.
        out.poses.reserve(static_cast<std::size_t>(animation.frameCount) *
                          static_cast<std::size_t>(source.boneCount));
        bool complete = true;
        for (int f = 0; f < animation.frameCount && complete; ++f) {
            const Transform* frame = animation.framePoses[f];
            if (frame == nullptr) {
                complete = false;
                break;
            }
            for (int b = 0; b < source.boneCount; ++b) out.poses.push_back(Pose(frame[b]));
        }
        // One missing frame discards the whole animation, including the poses already copied into
        // `out`.
        if (!complete) {
            report.notes.push_back("A animação " + name +
                                   " não bate com o esqueleto e ficou de fora.");
            continue;
        }
        bundle.animations.push_back(std::move(out));
    }
    // ReadModel covers just the model, so the animations are freed here. The loop above leaves no
    // other way out of the function.
    UnloadModelFileAnimations(animations, animationCount);

    bundle.bounds = BundleBounds(bundle);
    bundle.source = model.name;
    bundle.sourceHash = model.sourceHash;
    PackHull(hullPoints, options.hullBudget, bundle, report);

    report.triangles = bundle.Triangles();
    // Triangles are copied without reduction, so both counts are equal.
    report.sourceTriangles = report.triangles;
    report.vertices = bundle.Vertices();
    report.meshes = static_cast<std::int32_t>(bundle.meshes.size());
    report.textures = static_cast<std::int32_t>(bundle.textures.size());
    if (report.reducedTextures == 1) {
        report.notes.push_back("Uma textura reduzida a " + std::to_string(reducedSide) + " px.");
    } else if (report.reducedTextures > 1) {
        report.notes.push_back(std::to_string(report.reducedTextures) + " texturas reduzidas a " +
                               std::to_string(reducedSide) + " px.");
    }
    // A filled bundle can still be refused here, with the reason in `error`.
    return ValidAssetBundle(bundle, error);
}

}  // namespace quorin::core
