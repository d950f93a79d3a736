// Baking a composite plan into a package folder: the visible pieces' meshes,
// materials and textures merged in the composite's space, the convex hull,
// the collision mesh, the recipe and the manifest.

#include "authoring/service/compose/composite.h"

#include <charconv>
#include <cmath>
#include <map>
#include <system_error>
#include <tuple>
#include <utility>

#include "core/foundation/asset_bundle.h"
#include "core/foundation/asset_bundle_storage.h"
#include "core/foundation/durable_write.h"
#include "core/foundation/fnv.h"
#include "core/foundation/manifest.h"
#include "core/foundation/path_text.h"
#include "core/gpu_assets/convex_hull.h"

namespace quorin::authoring {
namespace {

// Merged indices are 16-bit: a full mesh of 65535 vertices has 65534 as its highest index.
constexpr std::size_t MeshVertexLimit = 65535;
constexpr int HullBudget = 64;

std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += ' ';
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

// Nine significant digits are enough to read the same float back, and to_chars ignores the locale,
// so the decimal mark is always a point. 0.1f gives 0.100000001 and 1.0f gives 1.
std::string General9(float value) {
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                       std::chars_format::general, 9);
    return std::string(buffer, written.ptr);
}

// Transforms a point by a column-major matrix, with the translation in m[12] to m[14]. The bottom
// row is not read, so the matrix must be affine. An identity with m[12] = 5 takes (1, 2, 3) to (6,
// 2, 3).
core::Float3 Apply(const std::array<float, 16>& m, float x, float y, float z) {
    return {m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
            m[2] * x + m[6] * y + m[10] * z + m[14]};
}

// Orders textures by all five fields for use as a map key. Equal keys only name candidates;
// BakeComposite still compares the bytes.
struct TextureKey {
    std::int32_t width;
    std::int32_t height;
    std::uint32_t encoding;
    std::uint64_t hash;
    std::uint64_t size;
    bool operator<(const TextureKey& other) const {
        return std::tie(width, height, encoding, hash, size) <
               std::tie(other.width, other.height, other.encoding, other.hash, other.size);
    }
};

// One bit per optional vertex array that is present: normals with texcoords give 1 + 2 = 3. Meshes
// merge only under equal masks, because a merged array must cover all of its mesh's vertices or
// none.
int AttributeMask(const core::BundleMesh& mesh) {
    return (mesh.normals.empty() ? 0 : 1) | (mesh.texcoords.empty() ? 0 : 2) |
           (mesh.colors.empty() ? 0 : 4) | (mesh.tangents.empty() ? 0 : 8) |
           (mesh.texcoords2.empty() ? 0 : 16);
}

// The linear part of a model matrix with what normals and mirrored faces need.
struct Linear {
    // Indexed row first, unlike the matrix it is taken from.
    float l[3][3];
    float c[3][3];  // cofactors: the determinant times the inverse transpose
    // The determinant, negative when the matrix mirrors.
    float d;
    // The sign of d as -1 or 1; a zero determinant counts as 1.
    float s;
};

// Works with cofactors instead of an inverse, so nothing is divided and a flattened matrix still
// gives finite results. A scale of (2, 1, 1) gives the cofactor diagonal (1, 2, 2) with d = 2; a
// mirror (-1, 1, 1) gives (1, -1, -1) with d = -1 and s = -1.
Linear LinearOf(const std::array<float, 16>& m) {
    Linear t{};
    for (int r = 0; r < 3; ++r) {
        for (int col = 0; col < 3; ++col) t.l[r][col] = m[static_cast<std::size_t>(col * 4 + r)];
    }
    const auto& l = t.l;
    t.c[0][0] = l[1][1] * l[2][2] - l[1][2] * l[2][1];
    t.c[0][1] = -(l[1][0] * l[2][2] - l[1][2] * l[2][0]);
    t.c[0][2] = l[1][0] * l[2][1] - l[1][1] * l[2][0];
    t.c[1][0] = -(l[0][1] * l[2][2] - l[0][2] * l[2][1]);
    t.c[1][1] = l[0][0] * l[2][2] - l[0][2] * l[2][0];
    t.c[1][2] = -(l[0][0] * l[2][1] - l[0][1] * l[2][0]);
    t.c[2][0] = l[0][1] * l[1][2] - l[0][2] * l[1][1];
    t.c[2][1] = -(l[0][0] * l[1][2] - l[0][2] * l[1][0]);
    t.c[2][2] = l[0][0] * l[1][1] - l[0][1] * l[1][0];
    // Expands the determinant along the first row, so that row's cofactors must be ready by now.
    t.d = l[0][0] * t.c[0][0] + l[0][1] * t.c[0][1] + l[0][2] * t.c[0][2];
    t.s = t.d < 0.0f ? -1.0f : 1.0f;
    return t;
}

// Leaves a vector of length 1e-12 or less as it is, so a zero normal stays zero instead of
// becoming NaN.
void Normalise(float& x, float& y, float& z) {
    const float length = std::sqrt(x * x + y * y + z * z);
    if (length > 1e-12f) {
        x = x / length;
        y = y / length;
        z = z / length;
    }
}

// Appends one mesh to a merged one, moved into composite space. The caller must pass t as
// LinearOf(m) and mask as the mesh's own AttributeMask, equal to that of the meshes already in
// target: a set bit makes the loop read that source array for every vertex.
void AppendMesh(const core::BundleMesh& mesh, const std::array<float, 16>& m, const Linear& t,
                int mask, core::BundleMesh& target) {
    const std::size_t count = mesh.positions.size() / 3;
    // Taken before positions grow, since afterwards it would count the new vertices too.
    const std::size_t base = target.positions.size() / 3;
    // Grown once per mesh, then written in place.
    const auto grow = [count](auto& values, std::size_t per_vertex) {
        const std::size_t start = values.size();
        values.resize(start + count * per_vertex);
        return values.data() + start;
    };
    // Each array is resized once per call, so these pointers hold for the whole loop. A null
    // pointer stands for an attribute the mask leaves out.
    float* position = grow(target.positions, 3);
    float* normal = (mask & 1) ? grow(target.normals, 3) : nullptr;
    float* uv = (mask & 2) ? grow(target.texcoords, 2) : nullptr;
    std::uint8_t* colour = (mask & 4) ? grow(target.colors, 4) : nullptr;
    float* tangent = (mask & 8) ? grow(target.tangents, 4) : nullptr;
    float* uv2 = (mask & 16) ? grow(target.texcoords2, 2) : nullptr;
    for (std::size_t v = 0; v < count; ++v) {
        const core::Float3 p =
            Apply(m, mesh.positions[3 * v], mesh.positions[3 * v + 1], mesh.positions[3 * v + 2]);
        position[3 * v] = p.x;
        position[3 * v + 1] = p.y;
        position[3 * v + 2] = p.z;
        if (normal) {
            const float* n = &mesh.normals[3 * v];
            // Sign times cofactors is the inverse transpose scaled by the determinant's size,
            // which keeps normals perpendicular under uneven scaling. Normalise then takes the
            // scale out.
            float x = t.s * (t.c[0][0] * n[0] + t.c[0][1] * n[1] + t.c[0][2] * n[2]);
            float y = t.s * (t.c[1][0] * n[0] + t.c[1][1] * n[1] + t.c[1][2] * n[2]);
            float z = t.s * (t.c[2][0] * n[0] + t.c[2][1] * n[1] + t.c[2][2] * n[2]);
            Normalise(x, y, z);
            normal[3 * v] = x;
            normal[3 * v + 1] = y;
            normal[3 * v + 2] = z;
        }
        if (uv) {
            uv[2 * v] = mesh.texcoords[2 * v];
            uv[2 * v + 1] = mesh.texcoords[2 * v + 1];
        }
        if (colour) {
            for (std::size_t k = 0; k < 4; ++k) colour[4 * v + k] = mesh.colors[4 * v + k];
        }
        if (tangent) {
            const float* g = &mesh.tangents[4 * v];
            // A tangent lies along the surface, so it follows the linear part itself and not the
            // cofactors.
            float x = t.l[0][0] * g[0] + t.l[0][1] * g[1] + t.l[0][2] * g[2];
            float y = t.l[1][0] * g[0] + t.l[1][1] * g[1] + t.l[1][2] * g[2];
            float z = t.l[2][0] * g[0] + t.l[2][1] * g[1] + t.l[2][2] * g[2];
            Normalise(x, y, z);
            tangent[4 * v] = x;
            tangent[4 * v + 1] = y;
            tangent[4 * v + 2] = z;
            // The fourth component holds the handedness of the tangent frame, which a mirroring
            // matrix reverses: 1 becomes -1.
            tangent[4 * v + 3] = g[3] * t.s;
        }
        if (uv2) {
            uv2[2 * v] = mesh.texcoords2[2 * v];
            uv2[2 * v + 1] = mesh.texcoords2[2 * v + 1];
        }
    }
    // One or two indices left over after the last whole triangle are dropped, matching the count
    // BakeComposite reserves.
    const std::size_t triangles = mesh.indices.size() / 3;
    const std::size_t first = target.indices.size();
    target.indices.resize(first + triangles * 3);
    std::uint16_t* out = target.indices.data() + first;
    for (std::size_t i = 0; i < triangles; ++i) {
        // Source indices count from the mesh's own first vertex, so with base 100 index 7 becomes
        // 107. The sum fits 16 bits because BakeComposite opens a new target before the vertex
        // limit is passed.
        const auto a = static_cast<std::uint16_t>(mesh.indices[3 * i] + base);
        const auto b = static_cast<std::uint16_t>(mesh.indices[3 * i + 1] + base);
        const auto c = static_cast<std::uint16_t>(mesh.indices[3 * i + 2] + base);
        out[3 * i] = a;
        // Mirroring reverses the winding, so the last two corners swap, (0, 1, 2) becoming (0, 2,
        // 1), and the front faces stay in front.
        out[3 * i + 1] = t.d < 0.0f ? c : b;
        out[3 * i + 2] = t.d < 0.0f ? b : c;
    }
}

std::string SystemText(const std::error_code& error) { return error.message(); }

}  // namespace

// Writes the text from the plan alone, so hidden pieces are listed too, with 0 as their visible
// mark. Pieces and kept objects come out in plan order, which makes the same plan give the same
// text.
std::string CompositeRecipe(const ComposePlan& plan) {
    std::string text = "QUORIN_COMPOSICAO_1\n";
    text +=
        "# Cada peca: asset, objeto de origem, visivel, a matriz em colunas (m0..m15) do modelo "
        "do pacote\n";
    text +=
        "# ao espaco do composto, e o nome. `mantido` e um objeto que ficou objeto, e por que.\n";
    text += "raiz " + std::to_string(plan.root) + " " + Quoted(plan.package_name) + "\n";
    for (const ComposePart& piece : plan.pieces) {
        text += "peca " + piece.asset + " " + std::to_string(piece.object) + " " +
                (piece.visible ? "1" : "0");
        // Sixteen numbers in storage order, column by column, each led by its own space.
        for (float value : piece.model) text += " " + General9(value);
        text += " " + Quoted(piece.name) + "\n";
    }
    for (const ComposeKept& kept : plan.kept) {
        text += "mantido " + std::to_string(kept.object) + " " + Quoted(kept.reason) + "\n";
    }
    return text;
}

// Works in two stages. The first builds and checks the whole model in memory: load the bundles,
// assign meshes to targets, fill them, build the hull, validate. The second empties the folder and
// writes model, collision, recipe and manifest in that order. A failure or a cancel in the first
// stage leaves the folder as it was; one in the second can leave part of the files behind.
bool BakeComposite(const ComposePlan& plan, const std::filesystem::path& folder,
                   ComposeReport& report, std::string& error,
                   const std::function<bool()>& cancelled) {
    // A reused report must not carry counts or notes over from an earlier bake.
    report = ComposeReport();
    core::AssetBundle model;
    model.source = "composicao.txt";
    // Placements point at meshes inside these bundles. Map nodes do not move when others are
    // added, so the pointers last until the map is cleared.
    std::map<std::filesystem::path, core::AssetBundle> loaded;
    // Equal keys are confirmed by the bytes: a 64-bit FNV hash alone is easy
    // to collide on purpose.
    std::map<TextureKey, std::vector<int>> texture_index;
    // Material and attribute mask lead to the merged mesh now being filled for that pair; a mesh
    // that has no room for the next one is replaced here and gets nothing more.
    std::map<std::pair<int, int>, std::size_t> mesh_index;
    std::vector<core::Float3> hull_points;
    std::map<std::filesystem::path, BoundingBox> bounds_of;     // of each loaded bundle
    std::map<std::filesystem::path, std::vector<int>> maps_of;  // its materials' places
    // Which merged mesh each piece's mesh joins, in plan order, and how large
    // each merged mesh grows; the meshes are filled once all are known.
    struct Placement {
        // Points into plan.pieces, which does not change during the bake.
        const ComposePart* piece;
        const core::BundleMesh* mesh;  // in `loaded`, which keeps it in place
        std::size_t target;
        int mask;
    };
    struct TargetSize {
        std::size_t vertices;
        std::size_t indices;
        int mask;
    };
    std::vector<Placement> placements;
    std::vector<TargetSize> sizes;

    for (const ComposePart& piece : plan.pieces) {
        if (cancelled && cancelled()) {
            error = "cancelado";
            return false;
        }
        // A hidden piece adds nothing to the model, the hull or the part count, but stays in the
        // recipe.
        if (!piece.visible) continue;
        // A package placed many times is read from disk once.
        auto found = loaded.find(piece.bundle);
        if (found == loaded.end()) {
            core::AssetBundle bundle;
            std::string problem;
            if (!core::LoadAssetBundle(piece.bundle, bundle, problem)) {
                error = "O pacote de " + piece.asset + " (peca " + std::to_string(piece.object) +
                        ") nao leu: " + problem;
                return false;
            }
            found = loaded.emplace(piece.bundle, std::move(bundle)).first;
        }
        const core::AssetBundle& bundle = found->second;
        ++report.parts;

        // A package's textures and materials find the same places in the
        // composite every time it comes back (the first equal entry, which
        // its first visit found or added), so they are matched once per
        // package rather than hashed and compared again for every piece.
        auto maps = maps_of.find(piece.bundle);
        // Translates the package's own texture and material numbers into the composite's. Textures
        // go first, because materials refer to them by number.
        if (maps == maps_of.end()) {
            std::vector<int> texture_map;
            for (const core::BundleTexture& texture : bundle.textures) {
                const TextureKey key{
                    texture.width, texture.height, texture.encoding,
                    core::Fnv1a64(texture.bytes.data(), texture.bytes.size(), core::FnvSeed),
                    static_cast<std::uint64_t>(texture.bytes.size())};
                // An unseen key gets an empty list here, so the search below finds nothing and the
                // texture is added.
                std::vector<int>& same = texture_index[key];
                int index = -1;
                for (int candidate : same) {
                    if (model.textures[static_cast<std::size_t>(candidate)].bytes ==
                        texture.bytes) {
                        index = candidate;
                        break;
                    }
                }
                if (index < 0) {
                    index = static_cast<int>(model.textures.size());
                    model.textures.push_back(texture);
                    same.push_back(index);
                }
                texture_map.push_back(index);
            }
            std::vector<int> material_map;
            for (const core::SurfaceMaterial& material : bundle.materials) {
                // The slots are renumbered on a copy, leaving the loaded bundle unchanged.
                // Materials can be compared only afterwards: texture 0 of one package and texture
                // 0 of another may be different images.
                core::SurfaceMaterial copy = material;
                for (int slot = 0; slot < 5; ++slot) {
                    core::TextureSlot& s = copy.Slot(slot);
                    if (s.texture < 0) continue;
                    // A number beyond the package's textures becomes -1, the same as no texture.
                    s.texture = static_cast<std::size_t>(s.texture) < texture_map.size()
                                    ? texture_map[static_cast<std::size_t>(s.texture)]
                                    : -1;
                }
                int index = -1;
                for (std::size_t i = 0; i < model.materials.size(); ++i) {
                    if (model.materials[i] == copy) {
                        index = static_cast<int>(i);
                        break;
                    }
                }
                if (index < 0) {
                    index = static_cast<int>(model.materials.size());
                    model.materials.push_back(copy);
                }
                material_map.push_back(index);
            }

            maps = maps_of.emplace(piece.bundle, std::move(material_map)).first;
        }
        const std::vector<int>& material_map = maps->second;

        for (const core::BundleMesh& mesh : bundle.meshes) {
            const std::size_t count = mesh.positions.size() / 3;
            // Skipped before a target is chosen, so an empty mesh opens no merged mesh.
            if (count == 0 || mesh.indices.empty()) continue;
            // A missing or out-of-range material becomes -1, so such meshes merge with one another
            // under that key.
            const int material =
                mesh.material < 0 || static_cast<std::size_t>(mesh.material) >= material_map.size()
                    ? -1
                    : material_map[static_cast<std::size_t>(mesh.material)];
            const int mask = AttributeMask(mesh);
            const auto key = std::make_pair(material, mask);
            auto target = mesh_index.find(key);
            // With 60000 vertices in the target, a mesh of 6000 would reach 66000 and so opens a
            // new one. Later meshes of the same key go to the new target, even if they would still
            // fit the old one.
            if (target == mesh_index.end() ||
                sizes[target->second].vertices + count > MeshVertexLimit) {
                core::BundleMesh fresh;
                fresh.material = material;
                model.meshes.push_back(std::move(fresh));
                // Grows in step with model.meshes, so one index serves both.
                sizes.push_back(TargetSize{0, 0, mask});
                mesh_index[key] = model.meshes.size() - 1;
                target = mesh_index.find(key);
            }
            sizes[target->second].vertices += count;
            // Rounds down to whole triangles as AppendMesh does: 10 indices count as 9.
            sizes[target->second].indices += mesh.indices.size() / 3 * 3;
            placements.push_back(Placement{&piece, &mesh, target->second, mask});
        }

        // Twelve floats are four points, the fewest that can enclose a volume. A package with a
        // smaller hull gives the eight corners of its bounding box instead.
        if (bundle.hull.size() > 11) {
            for (std::size_t i = 0; i + 2 < bundle.hull.size(); i += 3) {
                hull_points.push_back(
                    Apply(piece.model, bundle.hull[i], bundle.hull[i + 1], bundle.hull[i + 2]));
            }
        } else {
            // The box is kept in package space, so one calculation serves every piece of the
            // package, and each piece's matrix is applied to the corners.
            auto bounds = bounds_of.find(piece.bundle);
            if (bounds == bounds_of.end()) {
                bounds = bounds_of.emplace(piece.bundle, core::BundleBounds(bundle)).first;
            }
            const BoundingBox& box = bounds->second;
            // The three bits of k choose max or min per axis: k = 5 is max x, min y, max z.
            for (int k = 0; k < 8; ++k) {
                hull_points.push_back(Apply(piece.model, (k & 1) ? box.max.x : box.min.x,
                                            (k & 2) ? box.max.y : box.min.y,
                                            (k & 4) ? box.max.z : box.min.z));
            }
        }
    }
    // Each merged mesh is sized once from the placements, then filled:
    // grown piece by piece, its arrays were copied again at every doubling.
    for (std::size_t t = 0; t < model.meshes.size(); ++t) {
        core::BundleMesh& target = model.meshes[t];
        const TargetSize& size = sizes[t];
        // Only reserves: AppendMesh takes its base from the current size, so the arrays must still
        // be empty here.
        target.positions.reserve(size.vertices * 3);
        if (size.mask & 1) target.normals.reserve(size.vertices * 3);
        if (size.mask & 2) target.texcoords.reserve(size.vertices * 2);
        if (size.mask & 4) target.colors.reserve(size.vertices * 4);
        if (size.mask & 8) target.tangents.reserve(size.vertices * 4);
        if (size.mask & 16) target.texcoords2.reserve(size.vertices * 2);
        target.indices.reserve(size.indices);
    }
    // Cancelling is asked once per piece, before its work: past the last
    // piece the bake runs to its end.
    for (const Placement& placement : placements) {
        const ComposePart& piece = *placement.piece;
        // Follows placement order, so within a merged mesh the vertices keep the order of the
        // plan.
        AppendMesh(*placement.mesh, piece.model, LinearOf(piece.model), placement.mask,
                   model.meshes[placement.target]);
    }
    // The placements go before the bundles they point into. The model holds its own copies, so the
    // memory can be freed before the hull and the writing.
    placements.clear();
    loaded.clear();

    // Source meshes with one or two indices pass the earlier test but yield no triangle, which can
    // leave a target without indices. Erasing shifts the mesh numbers, so this must come after the
    // placements are used.
    std::erase_if(model.meshes, [](const core::BundleMesh& m) { return m.indices.empty(); });
    // Also reached when no piece is visible.
    if (model.meshes.empty()) {
        error = "As pecas visiveis do grupo nao tem malha.";
        return false;
    }
    core::ConvexHull hull;
    std::string hull_error;
    // A failed hull does not stop the bake: the model is saved without one, the vertex count stays
    // 0 and the report gets a note.
    if (core::BuildConvexHull(hull_points, HullBudget, hull, hull_error)) {
        for (const core::Float3& v : hull.vertices)
            model.hull.insert(model.hull.end(), {v.x, v.y, v.z});
    } else {
        report.notes.push_back("sem casco convexo (" + hull_error +
                               "): um corpo dinamico deste asset usa a caixa");
    }
    report.hull_vertices = static_cast<int>(model.hull.size() / 3);
    std::string problem;
    // The last check before the disk is touched, so a model that fails it does not cost the
    // folder's present contents.
    if (!core::ValidAssetBundle(model, problem)) {
        error = "O composto nao passou na verificacao do formato: " + problem;
        return false;
    }

    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    // An already existing folder is not an error for create_directories, so the error code and the
    // kind of path are tested, not its return value.
    if (made || !std::filesystem::is_directory(folder, ignored)) {
        error = "Nao foi possivel criar o estagio " + core::Utf8Of(folder) + " (" +
                SystemText(made) + ").";
        return false;
    }
    // The manifest stores this bare name, so the package does not depend on where its folder lies.
    const std::string model_file = plan.package_id + ".qrnasset";
    if (!core::SaveAssetBundle(folder / core::PathFromUtf8(model_file), model, problem)) {
        error = "O modelo do composto nao foi gravado: " + problem;
        return false;
    }
    // Counted after the empty meshes were erased, so the numbers match the saved model.
    report.meshes = static_cast<int>(model.meshes.size());
    report.materials = static_cast<int>(model.materials.size());
    report.textures = static_cast<int>(model.textures.size());
    report.triangles = model.Triangles();
    report.vertices = model.Vertices();

    // A copy, because the plan is read-only and the mode may still fall back below. The manifest
    // records this value, not the plan's.
    std::string collision = plan.collision;
    const std::string collision_file = plan.package_id + "_colisao.qrnasset";
    if (collision == "composta" && plan.collision_triangles.size() >= 3) {
        core::AssetBundle mesh_bundle;
        mesh_bundle.source = "colisao";
        const std::size_t usable = plan.collision_triangles.size() / 3 * 3;
        // A multiple of three, so no triangle is split between two meshes: 65535 vertices are
        // 21845 triangles.
        const std::size_t per_mesh = MeshVertexLimit / 3 * 3;
        // For 70002 vertices the first mesh takes 65535 and the second the remaining 4467, or
        // 21845 + 1489 = 23334 triangles.
        for (std::size_t start = 0; start < usable; start += per_mesh) {
            const std::size_t end = std::min(usable, start + per_mesh);
            core::BundleMesh mesh;
            mesh.material = -1;
            for (std::size_t v = start; v < end; ++v) {
                const core::Float3& p = plan.collision_triangles[v];
                mesh.positions.insert(mesh.positions.end(), {p.x, p.y, p.z});
                // Vertices are not shared between triangles, so the index is just the position
                // within this mesh, starting again at 0 for each.
                mesh.indices.push_back(static_cast<std::uint16_t>(v - start));
            }
            mesh_bundle.meshes.push_back(std::move(mesh));
        }
        if (!core::SaveAssetBundle(folder / core::PathFromUtf8(collision_file), mesh_bundle,
                                   problem)) {
            error = "A colisao do composto nao foi gravada: " + problem;
            return false;
        }
        report.collision_triangles = static_cast<int>(usable / 3);
    } else if (collision == "composta") {
        // Without a whole triangle no collision file is written, so the mode changes to keep the
        // manifest from naming one.
        collision = "passagem";
        report.notes.push_back("nenhuma peca solida: o composto nao colide (passagem)");
    }

    // Takes the plan rather than the merged model, which no longer knows its separate pieces.
    const core::WriteResult recipe = core::WriteFileDurably(
        folder / "composicao.txt", CompositeRecipe(plan), core::FileEncoding::Text);
    if (recipe.code != 0) {
        error = "A receita do composto nao foi gravada: " + recipe.message;
        return false;
    }
    // Written last, once the files it names have been saved without error.
    core::Manifest manifest;
    manifest.header = "QUORIN_ASSET_1";
    manifest.Set("tipo", "objeto");
    manifest.Set("id", plan.package_id);
    manifest.Set("nome", plan.package_name);
    manifest.Set("modelo", model_file);
    manifest.Set("colisao", collision);
    // The mode is still this value only when the branch above saved the collision file.
    if (collision == "composta") manifest.Set("colisao_malha", collision_file);
    manifest.Set("pivo", "original");
    manifest.Set("classe", "composto");
    manifest.Set("composicao", "composicao.txt");
    manifest.Set("partes", report.parts);
    manifest.Set("triangulos", report.triangles);
    manifest.Set("vertices", report.vertices);
    manifest.Set("casco_vertices", report.hull_vertices);
    if (!core::SaveManifest(folder / "asset.quorin", manifest)) {
        error = "O manifesto do composto nao foi gravado.";
        return false;
    }
    return true;
}

}  // namespace quorin::authoring
