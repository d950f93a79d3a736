/*
 * Reads an FBX file again from disk and writes its node tree, skinned meshes, materials and
 * sampled animations as one GLB. The scene's "Model" objects are numbered first, in file order,
 * and that number serves as the glTF node index for children, skin joints and animation channels
 * alike. Nodes are therefore written before meshes, which are attached to them afterwards, and
 * before animations, which point at them. Every stage appends to one shared Glb and takes an
 * entry's index as the array size minus one right after adding it. Saving comes last, so a
 * conversion that fails earlier leaves the target path untouched. UniqueGlbPath works apart from
 * this and reserves a fresh file name in a folder.
 */
#include "asset_pipeline/fbx_to_glb.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <unordered_map>

#include "asset_pipeline/fbx_animation.h"
#include "asset_pipeline/fbx_document.h"
#include "asset_pipeline/fbx_geometry.h"
#include "asset_pipeline/fbx_scene.h"
#include "asset_pipeline/glb_writer.h"
#include "core/rhi/image.h"

namespace quorin::core {

namespace {

using fbx::Link;
using fbx::Matrix4;
using fbx::Object;
using fbx::Vec3;

// Every animation stack is sampled at this one rate, and the samples become the glTF keys in place
// of the FBX curves.
constexpr double kSampleRate = 30.0;
// Tied to the four-element joint and weight arrays filled per vertex, and to JOINTS_0 and
// WEIGHTS_0, which hold four values each; a larger number would write past those arrays.
constexpr std::size_t kMostWeights = 4;

// General 4 x 4 inverse by cofactors; the identity for a singular matrix.
Matrix4 Inverse(const Matrix4& m) {
    // Each entry first receives its signed cofactor, already in transposed place; the division by
    // the determinant waits until the end because the determinant is built from these same
    // cofactors.
    Matrix4 inv;
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] +
             m[9] * m[7] * m[14] + m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] -
             m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] +
             m[8] * m[7] * m[13] + m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] -
              m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] -
             m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] +
             m[8] * m[3] * m[14] + m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] -
             m[8] * m[3] * m[13] - m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] +
              m[8] * m[2] * m[13] + m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] -
             m[4] * m[3] * m[14] - m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] +
              m[4] * m[3] * m[13] + m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] -
              m[4] * m[2] * m[13] - m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] -
             m[5] * m[3] * m[10] - m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    // Expansion along m[0] to m[3], reusing four cofactors. For a scaling by 2 on three axes,
    // inv[0] is 2 * 2 * 1 = 4, the determinant 2 * 4 = 8, and the final inv[0] 4 / 8 = 0.5.
    const double det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    // An overflowing or undefined determinant takes the identity as well. The zero test is exact,
    // so a very small determinant, such as that of a tiny scale, is still inverted.
    if (det == 0.0 || !std::isfinite(det)) return fbx::Identity();
    for (double& v : inv) v /= det;
    return inv;
}

// The defaults describe the identity transform. The rotation is a quaternion in x, y, z, w order,
// the order glTF stores.
struct Trs {
    Vec3 translation{0, 0, 0};
    std::array<double, 4> rotation{0, 0, 0, 1};
    Vec3 scale{1, 1, 1};
};

// Translation, rotation and scale of an affine matrix; a mirroring matrix
// puts its flip into the x scale. Shear, which glTF cannot hold, is dropped.
Trs Decompose(const Matrix4& m) {
    Trs out;
    // Matrix4 is column-major, so the fourth column, elements 12 to 14, is the translation.
    out.translation = {m[12], m[13], m[14]};
    Vec3 columns[3];
    for (int c = 0; c < 3; ++c) {
        columns[c] = {m[c * 4], m[c * 4 + 1], m[c * 4 + 2]};
        // In a product of translation, rotation and scale, the scale multiplies whole columns and
        // the rotation keeps their length, so a column's length is its axis scale: the column (0,
        // 0.01, 0) gives 0.01.
        out.scale[static_cast<std::size_t>(c)] =
            std::sqrt(columns[c][0] * columns[c][0] + columns[c][1] * columns[c][1] +
                      columns[c][2] * columns[c][2]);
    }
    // A quaternion cannot hold a reflection, so the sign has to leave the matrix before the
    // rotation is read. For diag(1, 1, -1) the scale becomes (-1, 1, 1) and the remaining matrix
    // is diag(-1, 1, -1), a plain half turn about Y.
    if (fbx::Determinant3(m) < 0) out.scale[0] = -out.scale[0];
    double r[3][3];  // r[row][column]
    for (int c = 0; c < 3; ++c) {
        // Dividing by the signed scale is what turns the flipped x column back into part of a
        // proper rotation. A column of zero length has no direction, so the matching identity axis
        // stands in and no division by zero occurs.
        const double s = out.scale[static_cast<std::size_t>(c)];
        for (int row = 0; row < 3; ++row)
            r[row][c] =
                s != 0.0 ? columns[c][static_cast<std::size_t>(row)] / s : (row == c ? 1.0 : 0.0);
    }
    // The four branches pick a quaternion component that is well away from zero, since the others
    // are divided by it. The identity has trace 3, so s = 4 and w = 1. A half turn about X has
    // trace -1 and r[0][0] as its largest diagonal entry, so the second branch gives s = 4, x = 1
    // and w = 0.
    const double trace = r[0][0] + r[1][1] + r[2][2];
    double x, y, z, w;
    if (trace > 0) {
        const double s = std::sqrt(trace + 1.0) * 2;
        w = 0.25 * s;
        x = (r[2][1] - r[1][2]) / s;
        y = (r[0][2] - r[2][0]) / s;
        z = (r[1][0] - r[0][1]) / s;
    } else if (r[0][0] > r[1][1] && r[0][0] > r[2][2]) {
        const double s = std::sqrt(1.0 + r[0][0] - r[1][1] - r[2][2]) * 2;
        w = (r[2][1] - r[1][2]) / s;
        x = 0.25 * s;
        y = (r[0][1] + r[1][0]) / s;
        z = (r[0][2] + r[2][0]) / s;
    } else if (r[1][1] > r[2][2]) {
        const double s = std::sqrt(1.0 + r[1][1] - r[0][0] - r[2][2]) * 2;
        w = (r[0][2] - r[2][0]) / s;
        x = (r[0][1] + r[1][0]) / s;
        y = 0.25 * s;
        z = (r[1][2] + r[2][1]) / s;
    } else {
        const double s = std::sqrt(1.0 + r[2][2] - r[0][0] - r[1][1]) * 2;
        w = (r[1][0] - r[0][1]) / s;
        x = (r[0][2] + r[2][0]) / s;
        y = (r[1][2] + r[2][1]) / s;
        z = 0.25 * s;
    }
    // Sheared input leaves columns that are not perpendicular, and the formulas above then give a
    // quaternion that is not of unit length, which glTF requires. If the length is zero or not
    // finite, the default identity rotation stays.
    const double length = std::sqrt(x * x + y * y + z * z + w * w);
    if (length > 0 && std::isfinite(length))
        out.rotation = {x / length, y / length, z / length, w / length};
    return out;
}

Json Vector(std::initializer_list<double> values) { return Numbers(std::vector<double>(values)); }

// Reads sixteen numbers straight into a Matrix4, so the file's element order is taken as
// column-major. A missing node or any other count of numbers gives the identity; an element that
// is not finite becomes 0.
Matrix4 ClusterMatrix(const fbx::Node* node) {
    Matrix4 m = fbx::Identity();
    if (node == nullptr) return m;
    const std::vector<double> values = node->Reals();
    if (values.size() != 16) return m;
    for (std::size_t i = 0; i < 16; ++i) m[i] = std::isfinite(values[i]) ? values[i] : 0.0;
    return m;
}

// Largest element difference, relative to the larger matrix's scale.
double Distance(const Matrix4& a, const Matrix4& b) {
    double difference = 0.0;
    // The small starting size keeps two all-zero matrices from dividing zero by zero. A largest
    // difference of 0.5 between matrices whose largest element is 100 gives 0.005.
    double size = 1e-12;
    for (std::size_t i = 0; i < 16; ++i) {
        difference = std::max(difference, std::fabs(a[i] - b[i]));
        size = std::max({size, std::fabs(a[i]), std::fabs(b[i])});
    }
    // A finite result cannot exceed 2, because no difference is more than twice the larger
    // element. The huge value returned for an infinite difference therefore loses to any finite
    // one.
    return std::isfinite(difference) ? difference / size : 1e300;
}

// One bone's influence on the mesh. The bone stays null when no "Model" is linked below the
// cluster object.
struct Cluster {
    const Object* bone = nullptr;
    Matrix4 meshToBone = fbx::Identity();
};

// The first number of each weight pair is a position in `clusters`, and the glTF joint list is
// written in that same order, so the clusters must not be reordered or filtered once weights are
// stored. A control point that no cluster moves keeps an empty list.
struct Skin {
    std::vector<Cluster> clusters;
    // Per control point: (cluster, weight) cleaned and sorted, heaviest first.
    std::vector<std::vector<std::pair<std::uint16_t, float>>> weights;
};

// The geometry's first skin deformer with its clusters; false when there is none.
bool ReadSkin(const fbx::Scene& scene, const Object& geometry, const Matrix4& meshWorld,
              std::size_t points, Skin& skin) {
    // Deformers other than "Skin" are passed over, and the first skin ends the search whether or
    // not it has clusters. `meshWorld` must be in file space, because it is compared with the
    // matrices stored in the clusters.
    for (const Link& link : scene.Sources(geometry, "Deformer")) {
        if (link.object->subclass != "Skin") continue;
        for (const Link& clusterLink : scene.Sources(*link.object, "Deformer")) {
            const Object& clusterObject = *clusterLink.object;
            if (clusterObject.subclass != "Cluster" || clusterObject.node == nullptr) continue;
            Cluster cluster;
            for (const Link& bone : scene.Sources(clusterObject, "Model")) {
                cluster.bone = bone.object;
                break;
            }
            // "TransformLink" is the bone's world matrix when bound. Writers
            // disagree on "Transform": the mesh's world matrix when bound, or
            // already the mesh relative to the bone; the reading that puts the
            // mesh where it stands at rest is the one the file meant.
            const Matrix4 transform = ClusterMatrix(clusterObject.node->Child("Transform"));
            const Matrix4 boneBind = ClusterMatrix(clusterObject.node->Child("TransformLink"));
            // Goes from the mesh to the world and from there into the bone's space. With the mesh
            // bound at x = 2 and the bone at x = 5, the result moves points by -3.
            const Matrix4 meshToBone = fbx::Multiply(Inverse(boneBind), transform);
            // If "Transform" is already relative, bone times transform lands on the mesh's world
            // matrix. With the bone at x = 5, the mesh at x = 2 and a stored -3, the product is at
            // 2 and its distance is 0, while -3 against 2 gives 5 / 3, so the relative reading
            // wins. A tie goes to the world reading; with an identity bone matrix both readings
            // give the same result anyway.
            const bool relative = Distance(fbx::Multiply(boneBind, transform), meshWorld) <
                                  Distance(transform, meshWorld);
            cluster.meshToBone = relative ? transform : meshToBone;
            // Taken before the push, so it is the position this cluster is about to occupy and the
            // number its weights carry.
            const std::size_t index = skin.clusters.size();
            skin.clusters.push_back(cluster);
            // Sized once, at the first cluster, so that whenever this function returns true there
            // is one list per control point. The converter indexes it by point without a further
            // check.
            if (skin.weights.empty()) skin.weights.resize(points);
            std::vector<std::int64_t> indexes;
            std::vector<double> weights;
            if (const fbx::Node* n = clusterObject.node->Child("Indexes")) indexes = n->Integers();
            if (const fbx::Node* n = clusterObject.node->Child("Weights")) weights = n->Reals();
            // The two arrays run in parallel; surplus entries in the longer one have no partner
            // and are ignored.
            const std::size_t count = std::min(indexes.size(), weights.size());
            for (std::size_t i = 0; i < count; ++i) {
                const double weight = weights[i];
                // Negative, zero and undefined weights move nothing.
                if (indexes[i] < 0 || static_cast<std::uint64_t>(indexes[i]) >= points ||
                    !(weight > 0.0) || !std::isfinite(weight))
                    continue;
                skin.weights[static_cast<std::size_t>(indexes[i])].emplace_back(
                    static_cast<std::uint16_t>(std::min<std::size_t>(index, 65535)),
                    static_cast<float>(weight));
            }
        }
        // A skin without clusters counts as no skin, and the mesh is then written as a rigid one.
        if (skin.clusters.empty()) return false;
        for (auto& list : skin.weights) {
            // The converter keeps just the front of each list, so the order decides which
            // influences survive. The stable sort keeps equal weights in cluster order, which
            // makes that choice repeatable.
            std::stable_sort(list.begin(), list.end(),
                             [](const auto& a, const auto& b) { return a.second > b.second; });
        }
        return true;
    }
    return false;
}

// The position in this list is the slot number that the mesh's material layer refers to, so the
// connection order must be kept and nothing may be left out.
std::vector<const Object*> MaterialsOf(const fbx::Scene& scene, const Object& node) {
    std::vector<const Object*> out;
    for (const Link& link : scene.Sources(node, "Material")) out.push_back(link.object);
    return out;
}

// Takes the first mesh geometry linked to the node. The node pointer is checked here because the
// converter dereferences it without asking again.
const Object* GeometryOf(const fbx::Scene& scene, const Object& node) {
    for (const Link& link : scene.Sources(node, "Geometry")) {
        if (link.object->subclass == "Mesh" && link.object->node != nullptr) return link.object;
    }
    return nullptr;
}

// The finite test comes first because std::clamp hands an undefined value back unchanged.
double Clamp01(double value) { return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0; }

int AddMaterial(const fbx::Scene& scene, const Object& material, const ImportedModel& model,
                Glb& glb) {
    Json pbr = Json::Object();
    const ImportedMaterial* known = nullptr;
    // Materials are matched by name, and the first match wins when names repeat. A match takes its
    // surface and texture from the imported model; without one, the colour comes from the FBX
    // properties further down.
    for (const ImportedMaterial& m : model.materials) {
        if (m.name == material.name) {
            known = &m;
            break;
        }
    }
    bool doubleSided = false;
    if (known != nullptr) {
        const SurfaceMaterial& s = known->surface;
        doubleSided = s.doubleSided;
        pbr.Set("baseColorFactor",
                Vector({s.baseColor[0], s.baseColor[1], s.baseColor[2], s.baseColor[3]}));
        pbr.Set("metallicFactor", Json::Number(s.metallic));
        pbr.Set("roughnessFactor", Json::Number(s.roughness));
        // A negative index means that the slot has no texture, hence the signed test before the
        // cast.
        const int t = s.slots[SlotBaseColor].texture;
        if (t >= 0 && static_cast<std::size_t>(t) < model.textures.size()) {
            const ImportedTexture& texture = model.textures[static_cast<std::size_t>(t)];
            // Bytes that are already encoded are embedded as they are, which avoids another
            // encoding pass. Raw pixels are compressed to PNG just when there are no such bytes.
            std::vector<std::uint8_t> bytes = texture.encoded;
            if (bytes.empty() && texture.image.data != nullptr) {
                int size = 0;
                unsigned char* png = EncodeImage(texture.image, ".png", &size);
                if (png != nullptr && size > 0) bytes.assign(png, png + size);
                // Runs on the failure path too, where the pointer may be null; std::free accepts
                // that.
                std::free(png);
            }
            if (!bytes.empty()) {
                // glTF reaches the picture in steps: the material names a texture, the texture
                // names an image, and the image names a buffer view. They are added from the far
                // end so that each index exists before it is referred to.
                Json image = Json::Object();
                image.Set("bufferView", Json::Int(glb.View(bytes.data(), bytes.size())));
                // FF D8 is the marker that opens a JPEG stream; other data is labelled as PNG.
                const bool jpeg = bytes.size() >= 4 && bytes[0] == 0xFF && bytes[1] == 0xD8;
                image.Set("mimeType", Json::Text(jpeg ? "image/jpeg" : "image/png"));
                glb.images.Add(std::move(image));
                Json source = Json::Object();
                source.Set("source",
                           Json::Int(static_cast<std::int64_t>(glb.images.items.size()) - 1));
                glb.textures.Add(std::move(source));
                Json reference = Json::Object();
                reference.Set("index",
                              Json::Int(static_cast<std::int64_t>(glb.textures.items.size()) - 1));
                pbr.Set("baseColorTexture", std::move(reference));
            }
        }
    } else {
        // The light grey applies when neither the object nor its template has the property.
        // Metallic 0 with roughness 1 then gives a plain matte surface, and the alpha is fixed at
        // 1.
        const Vec3 colour = scene.Vector(material, "DiffuseColor", {0.8, 0.8, 0.8});
        pbr.Set("baseColorFactor",
                Vector({Clamp01(colour[0]), Clamp01(colour[1]), Clamp01(colour[2]), 1.0}));
        pbr.Set("metallicFactor", Json::Number(0.0));
        pbr.Set("roughnessFactor", Json::Number(1.0));
    }
    Json out = Json::Object();
    out.Set("name", Json::Text(material.name));
    out.Set("pbrMetallicRoughness", std::move(pbr));
    out.Set("doubleSided", Json::Bool(doubleSided));
    glb.materials.Add(std::move(out));
    return static_cast<int>(glb.materials.items.size()) - 1;
}

// The vertices of one material's share of a mesh, as parallel arrays: three floats per vertex for
// positions and normals, two for UVs, four entries for joints and weights. No index list exists;
// every three vertices in a row form a triangle.
struct Part {
    std::vector<float> positions, normals, uvs, weights;
    std::vector<std::uint16_t> joints;
};

// A track of one node part: a constant one collapses to a single key.
template <std::size_t N>
void AddTrack(Glb& glb, Json& samplers, Json& channels, int node, const char* path,
              const std::vector<double>& times, const std::vector<std::array<float, N>>& values) {
    // Needs at least one value and as many times as values. The comparison is exact, on floats: 31
    // identical keys become one key at the first time, while the slightest change in any of them
    // keeps all 31.
    bool constant = true;
    for (const auto& v : values) constant = constant && v == values.front();
    const std::size_t keys = constant ? 1 : values.size();
    std::vector<float> input(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(keys));
    std::vector<float> output;
    for (std::size_t k = 0; k < keys; ++k)
        output.insert(output.end(), values[k].begin(), values[k].end());
    Json sampler = Json::Object();
    sampler.Set("input", Json::Int(glb.Floats(input, 1, true)));
    sampler.Set("output", Json::Int(glb.Floats(output, static_cast<int>(N), false)));
    sampler.Set("interpolation", Json::Text("LINEAR"));
    samplers.Add(std::move(sampler));
    Json target = Json::Object();
    target.Set("node", Json::Int(node));
    target.Set("path", Json::Text(path));
    Json channel = Json::Object();
    // Sampler indexes count within one animation, and `samplers` starts empty for each stack, so
    // the size minus one is the sampler just added.
    channel.Set("sampler", Json::Int(static_cast<std::int64_t>(samplers.items.size()) - 1));
    channel.Set("target", std::move(target));
    channels.Add(std::move(channel));
}

}  // namespace

std::filesystem::path UniqueGlbPath(const std::filesystem::path& folder, const std::string& id) {
    // The name is claimed by creating the file exclusively, so two processes
    // that draw the same number still end with different files.
    static std::atomic<std::uint64_t> counter{0};
    // Gives an empty path when all 64 attempts fail, which is what happens when the folder does
    // not exist or cannot be written to.
    std::random_device random;
    for (int attempt = 0; attempt < 64; ++attempt) {
        // Two draws fill the upper and lower 32 bits. The counter is shared by all threads of the
        // process and changes the number on each attempt, even if the random source repeats
        // itself.
        const std::uint64_t number =
            (static_cast<std::uint64_t>(random()) << 32) ^ random() ^ counter.fetch_add(1);
        const std::filesystem::path path = folder / (id + "-" + std::to_string(number) + ".glb");
        // The "x" mode makes the open fail when the file already exists, so checking and creating
        // are one step. The empty file stays on disk after closing; it is the claim.
        std::FILE* claimed = std::fopen(path.string().c_str(), "wbx");
        if (claimed != nullptr) {
            std::fclose(claimed);
            return path;
        }
    }
    return {};
}

bool ConvertAnimatedFbx(const ImportedModel& model, const std::filesystem::path& path,
                        std::string& error) {
    // Geometry, nodes and animation come from this second reading of the source file; `model`
    // itself supplies just materials and textures.
    std::ifstream file(model.source, std::ios::binary);
    if (!file) {
        error = "Não foi possível abrir o FBX.";
        return false;
    }
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file),
                                          std::istreambuf_iterator<char>()};
    // Declared ahead of the scene so that it is destroyed after it, because the scene borrows the
    // document.
    fbx::Document document;
    std::string problem;
    if (!fbx::ParseDocument(bytes.data(), bytes.size(), document, problem)) {
        error = "FBX inválido: " + problem;
        return false;
    }
    const fbx::Scene scene(document);

    // These pointers lead into the scene's own object list, which does not change while the scene
    // lives. The position in `nodes` is the glTF node index, and `indexOf` is the way back from an
    // object to it.
    std::vector<const Object*> nodes;
    std::unordered_map<const Object*, int> indexOf;
    for (const Object& object : scene.Objects()) {
        if (object.kind != "Model") continue;
        indexOf[&object] = static_cast<int>(nodes.size());
        nodes.push_back(&object);
    }
    Glb glb;
    // A separate pass, because a parent may come later in the file than its child; the numbering
    // has to be complete before any lookup. A node whose parent is missing from the map becomes a
    // root.
    std::vector<std::vector<int>> children(nodes.size());
    std::vector<int> roots;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const Object* parent = scene.Parent(*nodes[i]);
        const auto found = parent != nullptr ? indexOf.find(parent) : indexOf.end();
        if (found != indexOf.end())
            children[static_cast<std::size_t>(found->second)].push_back(static_cast<int>(i));
        else
            roots.push_back(static_cast<int>(i));
    }
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        // For a top-level node this matrix already holds the turn to Y up and the change to
        // metres, so no extra root node is written and the vertices can stay in the node's own
        // units.
        const Trs local = Decompose(scene.LocalToParent(*nodes[i]));
        Json node = Json::Object();
        node.Set("name", Json::Text(nodes[i]->name));
        node.Set("translation",
                 Vector({local.translation[0], local.translation[1], local.translation[2]}));
        node.Set("rotation", Vector({local.rotation[0], local.rotation[1], local.rotation[2],
                                     local.rotation[3]}));
        node.Set("scale", Vector({local.scale[0], local.scale[1], local.scale[2]}));
        // glTF does not allow an empty children array, so a leaf goes without the member.
        if (!children[i].empty()) node.Set("children", Indices(children[i]));
        glb.nodes.Add(std::move(node));
    }

    for (std::size_t n = 0; n < nodes.size(); ++n) {
        const Object& node = *nodes[n];
        const Object* geometryObject = GeometryOf(scene, node);
        if (geometryObject == nullptr) continue;
        fbx::Geometry mesh = fbx::ReadGeometry(*geometryObject->node);
        if (!mesh.normals.Present()) fbx::SmoothNormals(mesh);
        // This transform is baked into the vertices, because it applies to the geometry alone; in
        // the glTF node it would move the node's children as well.
        const Matrix4 toNode = scene.GeometryToNode(node);
        const Matrix4 normalMatrix = fbx::NormalMatrix(toNode);
        const bool mirrored = fbx::Determinant3(fbx::Multiply(scene.NodeToWorld(node), toNode)) < 0;

        Skin skin;
        // Stays -1 for a rigid mesh and later decides whether joints and weights are gathered and
        // written.
        int skinIndex = -1;
        // The node's world matrix in file space, as the clusters give theirs.
        const Matrix4 meshWorld =
            fbx::Multiply(Inverse(scene.RootTransform()), scene.NodeToWorld(node));
        if (ReadSkin(scene, *geometryObject, meshWorld, mesh.Points(), skin)) {
            std::vector<int> joints;
            std::vector<float> inverse;
            for (const Cluster& cluster : skin.clusters) {
                // A cluster whose bone is not among the nodes still gets an entry, pointing at
                // node 0. Skipping it would shift the later joints away from the cluster numbers
                // held in the weights.
                const auto bone =
                    cluster.bone != nullptr ? indexOf.find(cluster.bone) : indexOf.end();
                joints.push_back(bone != indexOf.end() ? bone->second : 0);
                // Both sides are column-major, so the elements are copied in order without
                // transposing.
                for (double v : cluster.meshToBone) inverse.push_back(static_cast<float>(v));
            }
            Json object = Json::Object();
            object.Set("joints", Indices(joints));
            object.Set("inverseBindMatrices", Json::Int(glb.Floats(inverse, 16, false)));
            skinIndex = static_cast<int>(glb.skins.items.size());
            glb.skins.Add(std::move(object));
        }

        const std::vector<const Object*> materials = MaterialsOf(scene, node);
        // A mesh without materials still needs one part to hold its faces; its primitive is then
        // written without a material.
        const std::size_t partCount = std::max<std::size_t>(materials.size(), 1);
        // Of several UV sets just the first is exported, as TEXCOORD_0.
        const fbx::Layer* uv = mesh.uvSets.empty() ? nullptr : &mesh.uvSets[0];
        Json primitives = Json::Array();
        std::vector<std::size_t> triangles;
        for (std::size_t j = 0; j < partCount; ++j) {
            Part part;
            // Every part goes over all faces and keeps those of its own slot, which yields one
            // primitive per material.
            for (std::size_t f = 0; f < mesh.Faces(); ++f) {
                if (!mesh.Usable(f)) continue;
                if (mesh.materials.Present()) {
                    // Out-of-range numbers are pulled to the nearest slot, so no face is lost:
                    // with three materials 7 becomes 2 and -1 becomes 0. An undefined number fails
                    // the comparison and gives 0. The limit is applied before the cast, as
                    // converting a double that does not fit is undefined.
                    const double number = *mesh.materials.At(f, 0, 0);
                    const std::size_t slot = number > 0
                                                 ? static_cast<std::size_t>(std::min(
                                                       number, static_cast<double>(partCount - 1)))
                                                 : 0;
                    if (slot != j) continue;
                }
                triangles.clear();
                fbx::Triangulate(mesh, f, triangles);
                if (mirrored) {
                    for (std::size_t t = 0; t + 2 < triangles.size(); t += 3)
                        std::swap(triangles[t + 1], triangles[t + 2]);
                }
                // Each triangle corner emits a vertex of its own, even when corners share a
                // control point, because normals and UVs are looked up by face, corner and point
                // and may differ between them.
                for (const std::size_t c : triangles) {
                    const auto point = static_cast<std::size_t>(mesh.corners[c]);
                    const Vec3 p = fbx::TransformPoint(
                        toNode, {mesh.points[point * 3], mesh.points[point * 3 + 1],
                                 mesh.points[point * 3 + 2]});
                    for (double v : p) {
                        // The second test catches doubles that are finite but too large for a
                        // float, such as 1e300. One such vertex ends the whole conversion.
                        if (!std::isfinite(v) || !std::isfinite(static_cast<float>(v))) {
                            error = "FBX contém vértices inválidos.";
                            return false;
                        }
                        part.positions.push_back(static_cast<float>(v));
                    }
                    if (mesh.normals.Present()) {
                        const double* v = mesh.normals.At(f, c, point);
                        Vec3 d = fbx::TransformDirection(normalMatrix, {v[0], v[1], v[2]});
                        const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
                        // The normal matrix carries scale, so the length has to be restored. A
                        // normal that is practically zero is left as it is, since dividing by its
                        // length would produce undefined values.
                        if (length > 1e-12)
                            for (double& e : d) e /= length;
                        for (double e : d) part.normals.push_back(static_cast<float>(e));
                    }
                    if (uv != nullptr) {
                        const double* v = uv->At(f, c, point);
                        part.uvs.push_back(static_cast<float>(v[0]));
                        // FBX counts V from the bottom of the picture and glTF from the top, so
                        // 0.25 becomes 0.75.
                        part.uvs.push_back(static_cast<float>(1.0 - v[1]));
                    }
                    if (skinIndex >= 0) {
                        std::array<std::uint16_t, 4> joint{};
                        // A point that no cluster moves keeps this default and follows joint 0,
                        // the first cluster, with full weight; four zero weights would make the
                        // division below undefined.
                        std::array<float, 4> weight{1.0f, 0.0f, 0.0f, 0.0f};
                        const auto& list = skin.weights[point];
                        if (!list.empty()) {
                            weight = {};
                            const std::size_t k = std::min(list.size(), kMostWeights);
                            for (std::size_t e = 0; e < k; ++e) {
                                joint[e] = list[e].first;
                                weight[e] = list[e].second;
                            }
                        }
                        // Restores a total of 1 after influences beyond the fourth were dropped:
                        // 0.5, 0.3, 0.1, 0.05 and 0.05 keep the first four, sum to 0.95, and 0.5
                        // becomes about 0.526.
                        const float sum = weight[0] + weight[1] + weight[2] + weight[3];
                        for (std::size_t e = 0; e < 4; ++e) {
                            part.joints.push_back(joint[e]);
                            part.weights.push_back(weight[e] / sum);
                        }
                    }
                }
            }
            // No primitive, and no material entry either, is written for a slot that no face uses.
            if (part.positions.empty()) continue;
            Json attributes = Json::Object();
            // All arrays were filled in the same corner loop, so their vertex counts agree, as
            // glTF demands of the attributes of one primitive.
            attributes.Set("POSITION", Json::Int(glb.Floats(part.positions, 3, true)));
            if (!part.normals.empty())
                attributes.Set("NORMAL", Json::Int(glb.Floats(part.normals, 3, false)));
            if (!part.uvs.empty())
                attributes.Set("TEXCOORD_0", Json::Int(glb.Floats(part.uvs, 2, false)));
            if (skinIndex >= 0) {
                attributes.Set("JOINTS_0", Json::Int(glb.Joints(part.joints)));
                attributes.Set("WEIGHTS_0", Json::Int(glb.Floats(part.weights, 4, false)));
            }
            Json primitive = Json::Object();
            primitive.Set("attributes", std::move(attributes));
            if (j < materials.size())
                primitive.Set("material", Json::Int(AddMaterial(scene, *materials[j], model, glb)));
            primitives.Add(std::move(primitive));
        }
        // glTF requires at least one primitive per mesh. The node itself remains in the tree,
        // since children may hang below it.
        if (primitives.items.empty()) continue;
        Json object = Json::Object();
        object.Set("primitives", std::move(primitives));
        glb.meshes.Add(std::move(object));
        // Works because nodes were added in the order of `nodes`, so entry n is this node.
        Json& written = glb.nodes.items[n];
        written.Set("mesh", Json::Int(static_cast<std::int64_t>(glb.meshes.items.size()) - 1));
        if (skinIndex >= 0) written.Set("skin", Json::Int(skinIndex));
    }

    for (const Object& stack : scene.Objects()) {
        if (stack.kind != "AnimationStack") continue;
        const fbx::StackSamples samples = fbx::SampleStack(scene, stack, kSampleRate);
        // One stack that is too long fails the whole conversion rather than being left out.
        if (samples.tooLong) {
            error = "Não foi possível converter a animação " + stack.name + ".";
            return false;
        }
        Json samplers = Json::Array();
        Json channels = Json::Array();
        for (const fbx::NodeSamples& track : samples.nodes) {
            const auto found = indexOf.find(track.node);
            if (found == indexOf.end()) continue;
            std::vector<std::array<float, 3>> translation, scale;
            std::vector<std::array<float, 4>> rotation;
            // Starting from the identity gives the first key a w that is not negative; each later
            // key is compared with the one before it.
            std::array<double, 4> previous{0, 0, 0, 1};
            for (std::size_t k = 0; k < samples.times.size(); ++k) {
                // Each key rebuilds the full local matrix from the sampled values and splits it
                // again, because FBX angles are Euler degrees within a longer transform chain and
                // top-level nodes carry the root turn. The sampled arrays must be as long as
                // `times`.
                const Trs local = Decompose(scene.LocalToParent(
                    *track.node, &track.translation[k], &track.rotation[k], &track.scaling[k]));
                // Neighbouring keys on the same side of the quaternion sphere,
                // so linear blending takes the short way.
                std::array<double, 4> q = local.rotation;
                const double dot = q[0] * previous[0] + q[1] * previous[1] + q[2] * previous[2] +
                                   q[3] * previous[3];
                // A quaternion and its negation are the same rotation. After (0, 0, 0, 1), the key
                // (0, 0, 0.1, -0.995) has dot -0.995 and is written as (0, 0, -0.1, 0.995).
                if (dot < 0)
                    for (double& e : q) e = -e;
                previous = q;
                translation.push_back({static_cast<float>(local.translation[0]),
                                       static_cast<float>(local.translation[1]),
                                       static_cast<float>(local.translation[2])});
                rotation.push_back({static_cast<float>(q[0]), static_cast<float>(q[1]),
                                    static_cast<float>(q[2]), static_cast<float>(q[3])});
                scale.push_back({static_cast<float>(local.scale[0]),
                                 static_cast<float>(local.scale[1]),
                                 static_cast<float>(local.scale[2])});
            }
            // AddTrack reads the first value unconditionally, so a stack without any sample times
            // must not reach it.
            if (samples.times.empty()) continue;
            AddTrack(glb, samplers, channels, found->second, "translation", samples.times,
                     translation);
            AddTrack(glb, samplers, channels, found->second, "rotation", samples.times, rotation);
            AddTrack(glb, samplers, channels, found->second, "scale", samples.times, scale);
        }
        // glTF does not allow an animation without channels, so a stack that moves none of the
        // written nodes is dropped.
        if (channels.items.empty()) continue;
        Json animation = Json::Object();
        animation.Set("name", Json::Text(stack.name));
        animation.Set("samplers", std::move(samplers));
        animation.Set("channels", std::move(channels));
        glb.animations.Add(std::move(animation));
    }

    glb.root.Set("scene", Json::Int(0));
    Json scene0 = Json::Object();
    scene0.Set("nodes", Indices(roots));
    Json scenes = Json::Array();
    scenes.Add(std::move(scene0));
    glb.root.Set("scenes", std::move(scenes));
    // Checked before saving, so a file with nodes or animations but no usable mesh reports an
    // error and writes nothing.
    if (glb.meshes.items.empty()) {
        error = "O FBX não contém malhas utilizáveis.";
        return false;
    }
    std::string saveError;
    if (!glb.Save(path, saveError)) {
        error = saveError;
        return false;
    }
    return true;
}

}  // namespace quorin::core
