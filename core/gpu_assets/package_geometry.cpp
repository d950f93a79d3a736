// Package geometry is read while an object package loads; the composite
// collision bundle is the one file it opens, and its path comes from the
// manifest, so it is held inside the package folder.
#include "core/gpu_assets/package_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/foundation/asset_bundle_storage.h"
#include "core/gpu_assets/mesh_lod.h"

namespace quorin::core {
namespace {

// Turns a package's manifest, model box and collision data into what placement and colliders use.
// ReadPackageGeometry works out the fit from size and pivot, then carries the box's corners
// through it, so those settings must be read before the bounds are built. The hull and composite
// mesh points it gathers stay untransformed. The footprint functions instead take a placement from
// the caller and narrow a box that is already placed, while the Model overloads extract positions
// and hand over to the versions working on plain lists.
Vector3 PlacePoint(const Matrix& m, float x, float y, float z) {
    return {m.m0 * x + m.m1 * y + m.m2 * z + m.m3, m.m4 * x + m.m5 * y + m.m6 * z + m.m7,
            m.m8 * x + m.m9 * y + m.m10 * z + m.m11};
}

// Decodes each sequence rather than only checking its bit patterns, so overlong forms, surrogates
// and values above 0x10FFFF are refused too. The bytes C0 80 decode to 0, below the two-byte
// minimum of 0x80, and fail. Empty text passes; InsidePackage rejects it separately.
bool ValidUtf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        unsigned cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, cp = c & 0x07;
        } else {
            return false;
        }
        if (i + extra >= text.size()) return false;  // cut short
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        const unsigned minimum[4] = {0, 0x80, 0x800, 0x10000};
        if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

// A relative path of plain names below the package folder: no root, no
// drive, no "..", valid UTF-8 and no NUL.
bool InsidePackage(const std::string& text) {
    if (text.empty() || !ValidUtf8(text) || text.find('\0') != std::string::npos) return false;
    if (text[0] == '/' || text[0] == '\\') return false;
    if (text.size() >= 2 && text[1] == ':') return false;
    std::size_t start = 0;
    // Both separators split on every platform, and whole parts are compared, so "a\..\b" is
    // refused while "a..b" passes. The <= lets a trailing separator yield one last empty part,
    // which is accepted.
    while (start <= text.size()) {
        const std::size_t end = text.find_first_of("/\\", start);
        const std::string part =
            text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part == "..") return false;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return true;
}

// Going through u8string makes the path constructor read the bytes as UTF-8 instead of the
// platform's narrow encoding. The text must have passed ValidUtf8 first.
std::filesystem::path FromUtf8(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// The first point sets both corners. Starting from a zero box instead would stretch every result
// to include the origin. The caller keeps `any` alongside the box and starts it at false.
void Grow(BoundingBox& box, bool& any, const Vector3& p) {
    if (!any) {
        box = {p, p};
        any = true;
        return;
    }
    box.min = {std::min(box.min.x, p.x), std::min(box.min.y, p.y), std::min(box.min.z, p.z)};
    box.max = {std::max(box.max.x, p.x), std::max(box.max.y, p.y), std::max(box.max.z, p.z)};
}

}  // namespace

Matrix FitToMetres(const BoundingBox& box, float metres, bool originalPivot) {
    const float largest =
        std::max({box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z});
    // The floor on the largest side avoids dividing by zero for a box that is a single point; 2
    // metres then gives a scale of 20000.
    const float scale = metres > 0.0f ? metres / std::max(largest, 0.0001f) : 1.0f;
    Matrix fit{scale, 0.0f, 0.0f,  0.0f, 0.0f, scale, 0.0f, 0.0f,
               0.0f,  0.0f, scale, 0.0f, 0.0f, 0.0f,  0.0f, 1.0f};
    // The offsets carry the scale because PlacePoint scales before it adds them. For x from -1 to
    // 3, y from 1 to 3, z from -2 to 2 and 2 metres, the scale is 0.5 and the offsets are -0.5,
    // -0.5 and 0: the base lands on height 0, centred in x and z.
    if (!originalPivot) {
        fit.m3 = -(box.min.x + box.max.x) / 2.0f * scale;
        fit.m7 = -box.min.y * scale;
        fit.m11 = -(box.min.z + box.max.z) / 2.0f * scale;
    }
    return fit;
}

// The box and the hull are in model space. `error` is written only when the composite collision
// fails and is not cleared here, so the caller should pass it in empty. That failure does not stop
// the fit and bounds from being computed.
PackageGeometry ReadPackageGeometry(const Manifest& manifest, const std::filesystem::path& folder,
                                    const BoundingBox& box, const std::vector<float>& hull,
                                    std::string& error) {
    PackageGeometry out;
    const float size = manifest.Number("tamanho", 0.0f);
    // "1e39" reads as infinity; an endless size would scale the model away.
    out.size = (std::isfinite(size) && size > 0.0f) ? size : 0.0f;
    out.originalPivot = manifest.Text("pivo", "") == "original";
    if (hull.size() > 2) {
        // Takes whole triples only: 7 floats give two points and the last float is left out.
        for (std::size_t k = 0; k + 2 < hull.size(); k += 3)
            out.hullPoints.push_back({hull[k], hull[k + 1], hull[k + 2]});
    }
    if (manifest.Has("colisao_malha")) {
        const std::string relative = manifest.Text("colisao_malha", "");
        AssetBundle bundle;
        std::string problem;
        bool loaded = false;
        if (!InsidePackage(relative)) {
            problem = "o caminho de \"colisao_malha\" precisa ficar dentro da pasta do pacote";
        } else {
            // The path is converted and opened only after InsidePackage accepted it, since joining
            // an absolute path would replace the folder altogether.
            loaded = LoadAssetBundle(folder / FromUtf8(relative), bundle, problem);
        }
        if (loaded) {
            for (const BundleMesh& mesh : bundle.meshes) {
                const std::size_t vertices = mesh.positions.size() / 3;
                for (std::uint16_t index : mesh.indices) {
                    // An index beyond the vertex count would read outside the positions array.
                    if (index >= vertices) continue;
                    const float* p = &mesh.positions[std::size_t(index) * 3];
                    out.meshPoints.push_back({p[0], p[1], p[2]});
                }
            }
            out.meshPoints.resize(out.meshPoints.size() / 3 * 3);
        } else {
            error = "a colisao composta nao carregou (" + problem + "); vale a caixa";
        }
    }
    out.fit = FitToMetres(box, out.size, out.originalPivot);
    bool any = false;
    // Each bit of the corner number picks the maximum on one axis: corner 5 (binary 101) is max x,
    // min y, max z.
    for (int corner = 0; corner < 8; ++corner) {
        const float x = (corner & 1) ? box.max.x : box.min.x;
        const float y = (corner & 2) ? box.max.y : box.min.y;
        const float z = (corner & 4) ? box.max.z : box.min.z;
        Grow(out.bounds, any, PlacePoint(out.fit, x, y, z));
    }
    return out;
}

// Joins the meshes into one position list with 32-bit indices, since the sum of the meshes'
// vertices can exceed what their own 16-bit indices reach.
physics::ColliderSource ReadBundlePositions(const AssetBundle& bundle) {
    physics::ColliderSource out;
    for (const BundleMesh& mesh : bundle.meshes) {
        const std::size_t vertices = mesh.positions.size() / 3;
        if (vertices <= 2) continue;
        // The base must be taken before this mesh's positions are appended. After a first mesh of
        // 4 vertices it is 4, so index 2 of the second mesh becomes 6. Meshes skipped above add no
        // positions and so do not shift it.
        const auto base = static_cast<std::uint32_t>(out.positions.size() / 3);
        out.positions.insert(out.positions.end(), mesh.positions.begin(),
                             mesh.positions.begin() + std::ptrdiff_t(vertices * 3));
        if (mesh.indices.size() > 2) {
            const std::size_t whole = mesh.indices.size() / 3 * 3;
            for (std::size_t k = 0; k < whole; ++k) out.indices.push_back(base + mesh.indices[k]);
        }
    }
    return out;
}

BoundingBox ModelBoundsOf(const AssetBundle& bundle) {
    BoundingBox box;
    bool any = false;
    // A mesh without positions has no place; it does not pull the origin in.
    for (const BundleMesh& mesh : bundle.meshes) {
        for (std::size_t k = 0; k + 2 < mesh.positions.size(); k += 3) {
            Grow(box, any,
                 Vector3{mesh.positions[k], mesh.positions[k + 1], mesh.positions[k + 2]});
        }
    }
    return box;
}

// The box must be in the same space as the placed positions, because its lowest y sets the band.
// Starting from a copy of the box keeps the y range while x and z are replaced.
BoundingBox GroundFootprint(const std::vector<float>& positions, const BoundingBox& box,
                            const Matrix& placement) {
    if (positions.size() <= 2) return box;
    // A box 10 high from y 0 has its band up to 1.5; one 2 high uses the 0.4 minimum, as 15 %
    // would be just 0.3.
    const float top = box.min.y + std::max(0.4f, 0.15f * (box.max.y - box.min.y));
    BoundingBox out = box;
    bool any = false;
    for (std::size_t k = 0; k + 2 < positions.size(); k += 3) {
        const Vector3 p = PlacePoint(placement, positions[k], positions[k + 1], positions[k + 2]);
        // Written as a negation so that a NaN height is left out as well. There is no lower limit:
        // points below the box also count.
        if (!(p.y <= top)) continue;
        if (!any) {
            out.min.x = out.max.x = p.x;
            out.min.z = out.max.z = p.z;
            any = true;
        } else {
            out.min.x = std::min(out.min.x, p.x);
            out.max.x = std::max(out.max.x, p.x);
            out.min.z = std::min(out.min.z, p.z);
            out.max.z = std::max(out.max.z, p.z);
        }
    }
    return any ? out : box;
}

BoundingBox GroundFootprint(const Model& model, const BoundingBox& box, const Matrix& placement) {
    return GroundFootprint(ReadModelPositions(model).positions, box, placement);
}

BoundingBox ColliderBounds(AssetCollision kind, const std::vector<float>& positions,
                           const BoundingBox& box, const Matrix& placement) {
    return kind == kCollisionTrunk ? GroundFootprint(positions, box, placement) : box;
}

// The model's positions are read for trunks alone; other kinds return the box without that work.
BoundingBox ColliderBounds(AssetCollision kind, const Model& model, const BoundingBox& box,
                           const Matrix& placement) {
    return kind == kCollisionTrunk ? GroundFootprint(model, box, placement) : box;
}

std::vector<physics::Triangle> SimplifiedModelTriangles(const Model& model, std::uint64_t limit) {
    return physics::SimplifiedTriangles(ReadModelPositions(model), limit);
}

// Kinds other than mesh and trunk get an empty source, which spares reading the model; their shape
// has to come from the bounds or the given points.
std::vector<physics::Triangle> ColliderTriangles(AssetCollision kind, const BoundingBox& bounds,
                                                 const Model& model, const Matrix& placement,
                                                 const std::vector<Float3>& hullPoints,
                                                 const std::vector<Float3>& meshPoints) {
    const physics::ColliderSource source = (kind == kCollisionMesh || kind == kCollisionTrunk)
                                               ? ReadModelPositions(model)
                                               : physics::ColliderSource{};
    return ColliderTriangles(kind, bounds, source, placement, hullPoints, meshPoints);
}

}  // namespace quorin::core
