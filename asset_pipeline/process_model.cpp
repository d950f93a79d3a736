/*
 * Builds the bundle in one pass over the meshes, after the materials are packed. Each static mesh
 * loses its broken triangles, gets normals if it has none, is welded, gives its points to the
 * hull, is simplified and is then stored whole or cut into 16-bit parts. Source borrows the
 * imported arrays, while Work owns the welded copy that later steps change. The order matters:
 * material numbers are checked against the packed count, and bounds, hull and totals need the
 * finished meshes.
 */
#include "asset_pipeline/process_model.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "asset_pipeline/pack_materials.h"
#include "core/gpu_assets/index_bands.h"
#include "core/gpu_assets/mesh_simplify.h"

namespace quorin::core {
namespace {

constexpr const char* NothingToCompile = "O modelo não tem triângulos nem texturas para compilar.";

// The per-mesh working copy: every attribute array is empty or holds exactly
// one entry per vertex; the positions say how many vertices there are.
struct Work {
    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<float> uv0;
    std::vector<float> uv1;
    std::vector<float> tangents;
    std::vector<std::uint8_t> colors;
    std::vector<std::uint32_t> indices;

    std::size_t Vertices() const { return positions.size() / 3; }
};

// The arrays a mesh is welded from, read where they lie: a big import is
// not copied whole only to be merged down. Attributes that do not hold
// exactly one entry per vertex are left out.
struct Source {
    // Borrowed pointers: the imported arrays, or the normals made for them, must live until the
    // weld is done. A null attribute is absent.
    std::size_t vertices = 0;
    const float* positions = nullptr;
    const float* normals = nullptr;
    const float* uv0 = nullptr;
    const float* uv1 = nullptr;
    const float* tangents = nullptr;
    const std::uint8_t* colors = nullptr;
};

// A wrong length makes the attribute absent instead of letting it be read past its end: 10
// vertices at 2 values each need exactly 20, and 18 give null. Without vertices the answer is null
// as well, since an empty array would otherwise match.
template <typename T>
const T* IfPerVertex(const std::vector<T>& values, std::size_t vertices, std::size_t per) {
    return vertices > 0 && values.size() == vertices * per ? values.data() : nullptr;
}

// A view into `work`, good only until its arrays are changed or moved.
Source SourceOf(const Work& work) {
    const std::size_t vertices = work.Vertices();
    return {vertices,
            work.positions.data(),
            IfPerVertex(work.normals, vertices, 3),
            IfPerVertex(work.uv0, vertices, 2),
            IfPerVertex(work.uv1, vertices, 2),
            IfPerVertex(work.tangents, vertices, 4),
            IfPerVertex(work.colors, vertices, 4)};
}

// The triangles whose three corners name existing vertices.
std::vector<std::uint32_t> SanitisedIndices(const std::vector<std::uint32_t>& indices,
                                            std::size_t vertices) {
    // A trailing rest of one or two indices is dropped: 8 indices give at most 2 triangles, so 6
    // are reserved. Triangles that name one vertex twice are kept.
    std::vector<std::uint32_t> kept;
    kept.reserve(indices.size() - indices.size() % 3);
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
        const std::uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
        if (a >= vertices || b >= vertices || c >= vertices) continue;
        kept.push_back(a);
        kept.push_back(b);
        kept.push_back(c);
    }
    return kept;
}

// Adds each triangle's cross product to its three corners. That product is as long as twice the
// triangle's area, so large triangles pull harder on the shared normal. Corners (0,0,0), (1,0,0),
// (0,0,-1) give (0,1,0), so the front is the counter-clockwise side. Indices are not checked here
// and must already be sanitised.
std::vector<float> MakeNormals(const Source& source, const std::vector<std::uint32_t>& indices) {
    const std::size_t vertices = source.vertices;
    std::vector<float> normals(vertices * 3, 0.0f);
    const float* p = source.positions;
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
        const std::size_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
        const float e1x = p[b * 3] - p[a * 3], e1y = p[b * 3 + 1] - p[a * 3 + 1],
                    e1z = p[b * 3 + 2] - p[a * 3 + 2];
        const float e2x = p[c * 3] - p[a * 3], e2y = p[c * 3 + 1] - p[a * 3 + 1],
                    e2z = p[c * 3 + 2] - p[a * 3 + 2];
        const float nx = e1y * e2z - e1z * e2y;
        const float ny = e1z * e2x - e1x * e2z;
        const float nz = e1x * e2y - e1y * e2x;
        for (std::size_t v : {a, b, c}) {
            normals[v * 3] += nx;
            normals[v * 3 + 1] += ny;
            normals[v * 3 + 2] += nz;
        }
    }
    for (std::size_t v = 0; v < vertices; ++v) {
        float* n = &normals[v * 3];
        const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // A vertex without triangles, or whose sums cancel out, gets straight up instead of a
        // division by almost zero.
        if (length > 1e-12f) {
            n[0] /= length;
            n[1] /= length;
            n[2] /= length;
        } else {
            n[0] = 0.0f;
            n[1] = 1.0f;
            n[2] = 0.0f;
        }
    }
    return normals;
}

// An absent attribute adds no stream and so has no say in whether two vertices are equal.
template <typename T>
void AddStream(std::vector<meshopt_Stream>& streams, const T* values, std::size_t elementBytes) {
    if (values == nullptr) return;
    streams.push_back({values, elementBytes, elementBytes});
}

// An absent attribute leaves `out` empty, which keeps the rule that a Work array is empty or
// complete.
template <typename T>
void Remap(const T* values, std::size_t per, std::size_t oldVertices, std::size_t newVertices,
           const std::vector<unsigned>& remap, std::vector<T>& out) {
    out.clear();
    if (values == nullptr) return;
    out.resize(newVertices * per);
    meshopt_remapVertexBuffer(out.data(), values, oldVertices, sizeof(T) * per, remap.data());
}

// Merges vertices equal bit for bit in every present attribute, drops unused
// ones and renumbers in order of first use; `indices` are renamed in place
// and move into `out`. `source` must not point into `out`.
void Weld(const Source& source, std::vector<std::uint32_t>& indices, Work& out) {
    const std::size_t vertices = source.vertices;
    std::vector<meshopt_Stream> streams;
    AddStream(streams, source.positions, 12);
    AddStream(streams, source.normals, 12);
    AddStream(streams, source.uv0, 8);
    AddStream(streams, source.colors, 4);
    AddStream(streams, source.uv1, 8);
    AddStream(streams, source.tangents, 16);
    std::vector<unsigned> remap(vertices);
    // Vertices that no index reaches get no new number and are skipped when the arrays are copied.
    // With indices 2, 0, 3 and vertices 0 and 3 equal, vertex 2 becomes 0, the other two become 1,
    // and `unique` is 2. The triangle stays in the list, now as 0, 1, 1.
    const std::size_t unique = meshopt_generateVertexRemapMulti(
        remap.data(), indices.data(), indices.size(), vertices, streams.data(), streams.size());
    Remap(source.positions, 3, vertices, unique, remap, out.positions);
    Remap(source.normals, 3, vertices, unique, remap, out.normals);
    Remap(source.uv0, 2, vertices, unique, remap, out.uv0);
    Remap(source.colors, 4, vertices, unique, remap, out.colors);
    Remap(source.uv1, 2, vertices, unique, remap, out.uv1);
    Remap(source.tangents, 4, vertices, unique, remap, out.tangents);
    meshopt_remapIndexBuffer(indices.data(), indices.data(), indices.size(), remap.data());
    out.indices = std::move(indices);
}

// Builds a second Work because the source may not point into the output. After simplification this
// drops the vertices that lost their last triangle. Without vertices or indices the mesh stays as
// it is.
void Weld(Work& work) {
    if (work.Vertices() == 0 || work.indices.empty()) return;
    Work welded;
    Weld(SourceOf(work), work.indices, welded);
    work = std::move(welded);
}

// Entry k of `list` becomes vertex k of `out`: with 3 values per vertex, the list 7, 2 copies
// values 21 to 23 and then 6 to 8. An absent attribute stays absent in the bundle.
template <typename T>
void Gather(const std::vector<T>& values, std::size_t per, const std::vector<std::uint32_t>& list,
            std::vector<T>& out) {
    if (values.empty()) return;
    out.resize(list.size() * per);
    for (std::size_t i = 0; i < list.size(); ++i) {
        std::memcpy(&out[i * per], &values[static_cast<std::size_t>(list[i]) * per],
                    sizeof(T) * per);
    }
}

// `indices` count within `list`, not within `work`: index k means the work vertex list[k]. Both
// the whole mesh and the parts of a cut one are built this way.
BundleMesh Extract(const Work& work, const std::vector<std::uint32_t>& list,
                   std::vector<std::uint16_t> indices, std::int32_t material) {
    BundleMesh mesh;
    mesh.material = material;
    Gather(work.positions, 3, list, mesh.positions);
    Gather(work.normals, 3, list, mesh.normals);
    Gather(work.uv0, 2, list, mesh.texcoords);
    Gather(work.colors, 4, list, mesh.colors);
    Gather(work.tangents, 4, list, mesh.tangents);
    Gather(work.uv1, 2, list, mesh.texcoords2);
    mesh.indices = std::move(indices);
    return mesh;
}

// Greedy cut in triangle order at the 16-bit limit; parts share no vertices.
std::int32_t Cut(const Work& work, std::int32_t material, AssetBundle& bundle) {
    // A vertex used on both sides of a cut is copied into each part, so the parts together can
    // hold more vertices than the mesh did.
    std::vector<IndexBand> bands = CutIntoBands(work.indices, work.Vertices(), BundleMaxVertices);
    for (IndexBand& band : bands)
        bundle.meshes.push_back(Extract(work, band.vertices, std::move(band.indices), material));
    return static_cast<std::int32_t>(bands.size());
}

// Triangles of the meshes handed to the simplifier; those that Simplify returns from early count
// in neither number.
struct Counters {
    std::int64_t before = 0;
    std::int64_t after = 0;
};

void Simplify(Work& work, const ProcessOptions& options, std::int32_t sourceTriangles,
              ProcessReport& report, Counters& counters) {
    // Meshes below 32 triangles are left whole, one reason why the total can end above the budget.
    if (work.indices.size() < 96) return;
    const std::size_t meshTriangles = work.indices.size() / 3;
    // Each mesh gets a share of the budget in proportion to its size: 3000 of 12000 source
    // triangles under a budget of 5000 give 1250. Doubles keep the product from overflowing, and
    // the 0.5 rounds to the nearest count.
    std::size_t target = static_cast<std::size_t>(static_cast<double>(meshTriangles) *
                                                      static_cast<double>(options.triangleBudget) /
                                                      static_cast<double>(sourceTriangles) +
                                                  0.5);
    if (target < 4) target = 4;
    if (target >= meshTriangles) return;
    const std::size_t vertices = work.Vertices();
    // The mesh's largest extent, which turns the simplifier's relative error into model units for
    // the report. It is measured before the weld below replaces the positions.
    const float scale = meshopt_simplifyScale(work.positions.data(), vertices, 12);

    // Attributes are interleaved per vertex. With both present there are 5 floats, the normal at 0
    // to 2 and the texture coordinates at 3 and 4; with one missing, the other starts at 0.
    std::size_t attributeCount = 0;
    if (!work.normals.empty()) attributeCount += 3;
    if (!work.uv0.empty()) attributeCount += 2;
    std::vector<float> attributes;
    std::vector<float> weights;
    if (attributeCount > 0) {
        attributes.resize(vertices * attributeCount);
        for (std::size_t v = 0; v < vertices; ++v) {
            float* out = &attributes[v * attributeCount];
            if (!work.normals.empty()) {
                std::memcpy(out, &work.normals[v * 3], 12);
                out += 3;
            }
            if (!work.uv0.empty()) std::memcpy(out, &work.uv0[v * 2], 8);
        }
        // Weights must follow the same order as the floats above, or normals would be judged with
        // the weight of texture coordinates.
        if (!work.normals.empty()) weights.insert(weights.end(), {0.15f, 0.15f, 0.15f});
        if (!work.uv0.empty()) weights.insert(weights.end(), {0.1f, 0.1f});
    }

    // Room for the case that nothing can be removed; it is cut to the real count afterwards.
    std::vector<std::uint32_t> result(work.indices.size());
    SimplifyRequest request;
    request.indices = work.indices.data();
    request.indexCount = work.indices.size();
    request.positions = work.positions.data();
    request.vertexCount = vertices;
    request.positionStride = 12;
    request.attributes = attributeCount > 0 ? attributes.data() : nullptr;
    request.attributeCount = attributeCount;
    request.weights = attributeCount > 0 ? weights.data() : nullptr;
    request.targetIndexCount = target * 3;
    request.targetError = options.maxError;
    // Open edges stay where they are, so meshes that meet along an edge do not drift apart. It can
    // also keep the result above the target.
    request.lockBorder = true;
    float resultError = 0.0f;
    const std::size_t count = SimplifyWithAttributes(result.data(), request, &resultError);
    // An empty or unreduced result is thrown away and the mesh keeps its old triangles.
    if (count > 0 && count < work.indices.size()) {
        result.resize(count);
        work.indices = std::move(result);
        report.simplifyError = std::max(report.simplifyError, scale * resultError);
        Weld(work);
    }
    counters.before += static_cast<std::int64_t>(meshTriangles);
    counters.after += static_cast<std::int64_t>(work.indices.size() / 3);
}

}  // namespace

ProcessOptions OptionsForClass(std::string_view assetClass) {
    ProcessOptions options;
    options.maxError = assetClass == "textura" ? 0.0f : 0.012f;
    return options;
}

std::string Thousands(std::int64_t value) {
    const std::string digits = std::to_string(value);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        out.push_back(digits[i]);
        const std::size_t rest = digits.size() - i - 1;
        // `rest` is how many digits still follow: in 1234567 a blank comes after the 1 (6 left)
        // and after the 4 (3 left). The sign test keeps -123456 from starting with "- ".
        if (rest > 0 && rest % 3 == 0 && digits[i] != '-') out.push_back(' ');
    }
    return out;
}

bool ProcessModel(const ImportedModel& model, const ProcessOptions& options, AssetBundle& bundle,
                  ProcessReport& report, std::string& error) {
    bundle = AssetBundle();
    report = ProcessReport();

    // Summed in 64 bits and clamped only for the report. Triangles with bad indices still count
    // here, those of skinned meshes do not.
    std::int64_t sourceTriangles = 0;
    std::size_t skinned = 0;
    for (const ImportedMesh& mesh : model.meshes) {
        if (mesh.skinned) {
            ++skinned;
        } else {
            sourceTriangles += static_cast<std::int64_t>(mesh.indices.size() / 3);
        }
    }
    report.sourceTriangles =
        static_cast<std::int32_t>(std::min<std::int64_t>(sourceTriangles, INT32_MAX));
    if (model.meshes.empty() && model.textures.empty()) {
        error = NothingToCompile;
        return false;
    }
    // A model with textures alone has 0 skinned meshes out of 0, so the test for an empty list
    // keeps it from being refused here. One static mesh is enough to go on, the skinned ones then
    // being left out with a note.
    if (!model.meshes.empty() && skinned == model.meshes.size()) {
        error =
            "Modelos com esqueleto ainda não são compilados; use o GLB cru em "
            "assets/models/personagens.";
        return false;
    }
    if (sourceTriangles == 0 && model.textures.empty()) {
        error = NothingToCompile;
        return false;
    }
    if (skinned == 1) {
        report.notes.push_back("Uma malha com esqueleto ficou de fora.");
    } else if (skinned > 1) {
        report.notes.push_back(std::to_string(skinned) + " malhas com esqueleto ficaram de fora.");
    }

    // Must run before the mesh loop, which checks material numbers against bundle.materials. The
    // returned side is used only in the notes about reduced textures.
    const std::int32_t reducedSide = PackMaterials(model, options, bundle, report);
    const bool simplify = options.triangleBudget > 0 && options.triangleBudget < sourceTriangles;
    Counters counters;
    std::vector<Float3> hullPoints;
    const auto materialCount = static_cast<std::int32_t>(bundle.materials.size());

    for (const ImportedMesh& mesh : model.meshes) {
        if (mesh.skinned || mesh.indices.size() < 3 || mesh.positions.size() < 3) continue;
        Source source;
        source.vertices = mesh.positions.size() / 3;
        const std::size_t vertices = source.vertices;
        source.positions = mesh.positions.data();
        source.normals = IfPerVertex(mesh.normals, vertices, 3);
        source.uv0 = IfPerVertex(mesh.uv0, vertices, 2);
        source.uv1 = IfPerVertex(mesh.uv1, vertices, 2);
        source.tangents = IfPerVertex(mesh.tangents, vertices, 4);
        // Left out before the weld, so that vertices differing only in colour can merge.
        if (options.keepColors) source.colors = IfPerVertex(mesh.colors, vertices, 4);
        std::vector<std::uint32_t> indices = SanitisedIndices(mesh.indices, vertices);
        // A mesh whose triangles were all broken does not reach the bundle.
        if (indices.empty()) continue;
        // Declared outside the branch because source.normals points into it until the weld has
        // copied the values.
        std::vector<float> madeNormals;
        if (source.normals == nullptr && options.makeNormals) {
            // Made before the weld: vertices that the model keeps apart at a hard edge get
            // different normals here and so are not merged.
            madeNormals = MakeNormals(source, indices);
            source.normals = madeNormals.data();
        }
        Work work;
        Weld(source, indices, work);
        // Taken after the weld, so unused points stay out, but before simplification, so the hull
        // follows the full shape.
        if (options.hullBudget > 0) {
            const std::size_t welded = work.Vertices();
            hullPoints.reserve(hullPoints.size() + welded);
            for (std::size_t v = 0; v < welded; ++v) {
                hullPoints.push_back(
                    {work.positions[v * 3], work.positions[v * 3 + 1], work.positions[v * 3 + 2]});
            }
        }
        if (simplify) {
            Simplify(work, options, static_cast<std::int32_t>(sourceTriangles), report, counters);
        }
        // A number outside the packed list becomes -1: with 3 materials, 0 to 2 pass and 3 does
        // not.
        const std::int32_t material =
            mesh.material >= 0 && mesh.material < materialCount ? mesh.material : -1;
        // The mesh fits whole: the list names each vertex in its own place, and the indices narrow
        // to 16 bits without loss.
        if (work.Vertices() <= BundleMaxVertices) {
            std::vector<std::uint32_t> list(work.Vertices());
            for (std::size_t v = 0; v < list.size(); ++v) list[v] = static_cast<std::uint32_t>(v);
            std::vector<std::uint16_t> narrow(work.indices.begin(), work.indices.end());
            bundle.meshes.push_back(Extract(work, list, std::move(narrow), material));
        } else {
            const std::int32_t parts = Cut(work, material, bundle);
            // Counts parts, not meshes: one mesh cut into 3 adds 3.
            if (parts > 1) report.splitMeshes += parts;
        }
    }

    bundle.bounds = BundleBounds(bundle);
    bundle.source = model.name;
    bundle.sourceHash = model.sourceHash;
    PackHull(hullPoints, options.hullBudget, bundle, report);

    // Read from the finished bundle, so vertices copied by a cut are included.
    report.triangles = bundle.Triangles();
    report.vertices = bundle.Vertices();
    report.meshes = static_cast<std::int32_t>(bundle.meshes.size());
    report.textures = static_cast<std::int32_t>(bundle.textures.size());

    // The counters only decide whether the sentence appears. Its numbers are totals over the
    // static meshes, including those too small to simplify.
    if (counters.after < counters.before) {
        report.notes.push_back("Simplificado de " + Thousands(report.sourceTriangles) + " para " +
                               Thousands(report.triangles) + " triângulos.");
    }
    if (report.splitMeshes > 0) {
        report.notes.push_back("Dividido em " + std::to_string(report.splitMeshes) +
                               " malhas por passar de " + Thousands(BundleMaxVertices) +
                               " vértices.");
    }
    if (report.reducedTextures == 1) {
        report.notes.push_back("Uma textura reduzida a " + std::to_string(reducedSide) + " px.");
    } else if (report.reducedTextures > 1) {
        report.notes.push_back(std::to_string(report.reducedTextures) + " texturas reduzidas a " +
                               std::to_string(reducedSide) + " px.");
    }

    // Reached when cleaning dropped each mesh of a model without textures, which the early tests
    // on raw counts cannot foresee.
    if (bundle.meshes.empty() && bundle.textures.empty()) {
        error = NothingToCompile;
        return false;
    }
    return ValidAssetBundle(bundle, error);
}

}  // namespace quorin::core
