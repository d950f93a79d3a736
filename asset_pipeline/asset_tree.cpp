// Tree assembly: parts loaded from the recipe's folder, fitted in tree space
// (ground at y = 0, trunk on the origin, metres) and dressed with leaf cards.
#include "asset_pipeline/asset_tree.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <system_error>

#include "asset_pipeline/asset_record.h"
#include "core/foundation/libm.h"
#include "core/foundation/path_text.h"
#include "core/gpu_assets/device_session.h"
#include "core/gpu_assets/model.h"
#include "core/gpu_assets/pose_math.h"
#include "core/platform/paths.h"
#include "core/rhi/api.h"
#include "core/rhi/image.h"
#include "core/rhi/material_maps.h"
#include "core/scene/tree_leaves.h"

namespace quorin::core {
namespace {

constexpr int kSheetSide = 2048;

// Going through char8_t makes the path read the bytes as UTF-8 on every platform; a plain narrow
// string would be taken in the native encoding on Windows.
std::filesystem::path FromUtf8(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// Uniform scale by s with the centre of the box's bottom face at the origin.
// The translation goes where every reader of a placement takes it (m3, m7, m11).
Matrix GroundFit(const BoundingBox& box, float s) {
    Matrix m = pose::Identity();
    m.m0 = m.m5 = m.m10 = s;
    // The offset is scaled too, because it applies after the scale. For x from 2 to 6 and s = 0.5
    // it is -2, and the centre 4 lands on 4 * 0.5 - 2 = 0.
    m.m3 = -(box.min.x + box.max.x) / 2.0f * s;
    m.m7 = -box.min.y * s;
    m.m11 = -(box.min.z + box.max.z) / 2.0f * s;
    return m;
}

// Expects a box that starts inverted, with min above max, so that the first point sets both
// corners.
void Grow(BoundingBox& box, Vector3 p) {
    box.min.x = std::min(box.min.x, p.x);
    box.min.y = std::min(box.min.y, p.y);
    box.min.z = std::min(box.min.z, p.z);
    box.max.x = std::max(box.max.x, p.x);
    box.max.y = std::max(box.max.y, p.y);
    box.max.z = std::max(box.max.z, p.z);
}

// The model loader takes narrow paths; a missing file or a path without a
// narrow form leaves the model without meshes.
Model LoadPart(const std::filesystem::path& path) {
    const std::string narrow = platform::NarrowPath(path);
    std::error_code ec;
    if (narrow.empty() || !std::filesystem::is_regular_file(path, ec)) return Model{};
    Model model = LoadModelFile(narrow.c_str());
    // Materials without meshes are freed here, because ReleasePart returns early for a model
    // without meshes and would leave them behind.
    if (model.meshCount <= 0 && model.materialCount > 0) {
        ReleaseModel(model, 0);
        model = Model{};
    }
    return model;
}

// Touches the first map of each material only. Textures one pixel wide have no smaller levels
// worth making, and a model that did not load passes through unchanged.
void SharpenFirstMaps(Model& model) {
    for (int m = 0; m < model.materialCount && model.materials != nullptr; ++m) {
        if (model.materials[m].maps == nullptr) continue;
        Texture& texture = model.materials[m].maps[0].texture;
        if (texture.id == 0 || texture.width <= 1) continue;
        rhi::GenerateMipmaps(texture);
        rhi::SetFilter(texture, rhi::Filter::Trilinear);
    }
}

// Textures are freed while the material arrays that lead to them still exist. The reset at the end
// makes a second call return at once.
void ReleasePart(Model& model) {
    if (model.meshCount <= 0) return;
    std::set<unsigned> met;
    for (int m = 0; m < model.materialCount && model.materials != nullptr; ++m) {
        Material& material = model.materials[m];
        for (int k = 0; k < kMaterialMaps && material.maps != nullptr; ++k) {
            Texture& texture = material.maps[k].texture;
            // Maps share the default white texture and sometimes one another.
            if (!OwnsTexture(texture) || !met.insert(texture.id).second) continue;
            ReleaseTexture(texture, 0);
        }
    }
    ReleaseModel(model, 0);
    model = Model{};
}

void EmptyMesh(GpuMesh& mesh) { mesh.Update(Geometry{}, false); }

// Meshes past the new sheet count are emptied before resize drops them; added sheets get fresh,
// empty slots.
void ResizeLeafMeshes(AssembledTree& tree) {
    const std::size_t count = tree.recipe.sheets.size();
    for (std::size_t i = count; i < tree.leafMeshes.size(); ++i) EmptyMesh(tree.leafMeshes[i]);
    tree.leafMeshes.resize(count);
}

}  // namespace

// The recipe and trunk are required; a stump or sheet that fails only leaves a sentence in
// tree.message, where a later failure replaces an earlier one. A false return can leave the tree
// partly filled.
bool LoadAssembledTree(const std::filesystem::path& recipeFile, AssembledTree& tree,
                       std::string& error) {
    error.clear();
    if (!LoadTreeRecipe(recipeFile, tree.recipe)) {
        error = "Receita de árvore inválida: " + Utf8Of(recipeFile.filename());
        return false;
    }
    tree.recipeFile = recipeFile;
    tree.partsFolder = TreePartsFolder(recipeFile, tree.recipe);
    const std::filesystem::path trunkPath = tree.partsFolder / FromUtf8(tree.recipe.trunk);
    tree.trunkModel = LoadPart(trunkPath);
    if (tree.trunkModel.meshCount <= 0) {
        error = "O tronco de " + tree.recipe.id + " não carregou: " + Utf8Of(trunkPath);
        return false;
    }
    SharpenFirstMaps(tree.trunkModel);
    if (!tree.recipe.stump.empty()) {
        tree.stumpModel = LoadPart(tree.partsFolder / FromUtf8(tree.recipe.stump));
        if (tree.stumpModel.meshCount <= 0) {
            tree.message = "O toco não carregou; o toco procedural é usado.";
        }
        SharpenFirstMaps(tree.stumpModel);
    }
    const std::size_t sheets = tree.recipe.sheets.size();
    // Frees the sheets of an earlier load first, since the assign below overwrites their ids.
    for (Texture& texture : tree.sheetTextures) {
        if (texture.id != 0) ReleaseTexture(texture, 0);
    }
    // Defaults go in for every sheet, so one whose image fails keeps id 0 and aspect 1 and the
    // lists stay aligned with recipe.sheets.
    tree.sheetTextures.assign(sheets, Texture{});
    tree.sheetAspects.assign(sheets, 1.0f);
    ResizeLeafMeshes(tree);
    for (std::size_t i = 0; i < sheets; ++i) {
        const std::string& file = tree.recipe.sheets[i].file;
        std::string ignored;
        Image image = ReadMaterialImage(tree.partsFolder / FromUtf8(file), ignored, kSheetSide);
        if (image.data == nullptr) {
            tree.message = "A folha " + file + " não carregou.";
            continue;
        }
        // An image of 1024 by 512 gives 2. The floor of 1 avoids a division by zero height.
        tree.sheetAspects[i] =
            static_cast<float>(image.width) / static_cast<float>(std::max(1, image.height));
        Texture texture = rhi::CreateTexture(image);
        FreeImage(image);
        if (texture.id != 0) {
            rhi::GenerateMipmaps(texture);
            rhi::SetFilter(texture, rhi::Filter::Anisotropic4);
            // Clamping keeps the filter from blending in texels of the opposite edge at a card's
            // border.
            rhi::SetWrap(texture, rhi::Wrap::Clamp);
        }
        tree.sheetTextures[i] = texture;
    }
    // Comes last because it chooses sheets by their texture ids and sizes cards by their aspects.
    RebuildTree(tree);
    return true;
}

// Works from data already in memory, so a changed recipe needs no file read. The order matters:
// the trunk fit gives the branch points, and these give both the stump's width and the leaf
// anchors. Without a trunk the previous results stay as they are.
void RebuildTree(AssembledTree& tree) {
    if (tree.trunkModel.meshCount <= 0 || tree.trunkModel.meshes == nullptr) return;
    const TreeRecipe& recipe = tree.recipe;
    const BoundingBox trunkBox = ModelBounds(tree.trunkModel);
    // A trunk 4 units tall in a recipe of height 10 gets s = 2.5. The floor keeps a flat model
    // from dividing by zero.
    const float s = recipe.height / std::max(0.001f, trunkBox.max.y - trunkBox.min.y);
    tree.trunkFit = GroundFit(trunkBox, s);

    tree.branchPoints.clear();
    for (int m = 0; m < tree.trunkModel.meshCount; ++m) {
        const Mesh& mesh = tree.trunkModel.meshes[m];
        if (mesh.vertices == nullptr) continue;
        for (int v = 0; v < mesh.vertexCount; ++v) {
            const Vector3 p{mesh.vertices[3 * v], mesh.vertices[3 * v + 1],
                            mesh.vertices[3 * v + 2]};
            tree.branchPoints.push_back(pose::Point(tree.trunkFit, p));
        }
    }

    if (tree.stumpModel.meshCount > 0 && tree.stumpModel.meshes != nullptr) {
        // Base of the trunk: mean centre of the lowest band and twice the mean
        // distance from it.
        double sumX = 0.0;
        double sumZ = 0.0;
        std::size_t inBand = 0;
        // The fit puts the lowest trunk vertex at y = 0, so for a height of 10 the band reaches up
        // to 0.6.
        const float band = 0.06f * recipe.height;
        for (const Vector3& p : tree.branchPoints) {
            if (p.y < 0.0f || p.y > band) continue;
            sumX += p.x;
            sumZ += p.z;
            ++inBand;
        }
        float baseWidth = 0.0f;
        if (inBand > 0) {
            const float cx = static_cast<float>(sumX / static_cast<double>(inBand));
            const float cz = static_cast<float>(sumZ / static_cast<double>(inBand));
            double distance = 0.0;
            for (const Vector3& p : tree.branchPoints) {
                if (p.y < 0.0f || p.y > band) continue;
                distance += quorin_libm_hypotf(p.x - cx, p.z - cz);
            }
            // Vertices on a ring of radius 0.3 give a width of 0.6. With no vertex in the band the
            // width stays 0 and the stump takes the fallback scale below.
            baseWidth = 2.0f * static_cast<float>(distance / static_cast<double>(inBand));
        }
        // Top ring of the stump, in its own model space.
        const BoundingBox stumpBox = ModelBounds(tree.stumpModel);
        // Keeps the upper 4 percent of the stump: for y from 0 to 0.5 the ring starts at 0.48.
        const float from = stumpBox.max.y - (stumpBox.max.y - stumpBox.min.y) * 0.04f;
        double topX = 0.0;
        double topZ = 0.0;
        std::size_t onTop = 0;
        // The same walk runs twice, first to average the centre and then to measure distances from
        // it, so both passes see the same vertices.
        auto eachTopPoint = [&](auto&& visit) {
            for (int m = 0; m < tree.stumpModel.meshCount; ++m) {
                const Mesh& mesh = tree.stumpModel.meshes[m];
                if (mesh.vertices == nullptr) continue;
                for (int v = 0; v < mesh.vertexCount; ++v) {
                    const float y = mesh.vertices[3 * v + 1];
                    if (y < from || y > stumpBox.max.y) continue;
                    visit(mesh.vertices[3 * v], mesh.vertices[3 * v + 2]);
                }
            }
        };
        eachTopPoint([&](float x, float z) {
            topX += x;
            topZ += z;
            ++onTop;
        });
        float topRadius = 0.0f;
        if (onTop > 0) {
            const float cx = static_cast<float>(topX / static_cast<double>(onTop));
            const float cz = static_cast<float>(topZ / static_cast<double>(onTop));
            eachTopPoint([&](float x, float z) {
                // The farthest point counts here, whereas the trunk's base uses the mean distance.
                topRadius = std::max(topRadius, quorin_libm_hypotf(x - cx, z - cz));
            });
        }
        float t = 0.0f;
        if (baseWidth > 0.001f && 2.0f * topRadius > 0.001f) {
            // Makes the stump's top stumpWidth times as wide as the trunk's base. A base of 0.6,
            // stumpWidth 1.2 and top radius 0.4 give 0.72 / 0.8 = 0.9.
            t = baseWidth * recipe.stumpWidth / (2.0f * topRadius);
        } else {
            // Without a usable base or top ring the trunk is taken to be a tenth of the tree's
            // height. Height 10, stumpWidth 1.2 and an extent of 2 give t = 0.6.
            const float extent =
                std::max(stumpBox.max.x - stumpBox.min.x, stumpBox.max.z - stumpBox.min.z);
            t = recipe.stumpWidth * recipe.height * 0.1f / std::max(0.001f, extent);
        }
        tree.stumpFit = GroundFit(stumpBox, t);
    }

    std::vector<std::size_t> visible;
    for (std::size_t i = 0; i < recipe.sheets.size(); ++i) {
        // A sheet takes part when it is switched on and its texture loaded. The size check covers
        // a recipe that has gained sheets since the textures were read.
        if (recipe.sheets[i].visible && i < tree.sheetTextures.size() &&
            tree.sheetTextures[i].id != 0) {
            visible.push_back(i);
        }
    }
    // Anchors are planned for the number of visible sheets, so their variants count through
    // `visible`, not through recipe.sheets.
    const std::vector<LeafAnchor> anchors =
        PlanLeaves(tree.branchPoints, recipe, static_cast<int>(visible.size()));
    tree.leafCount = static_cast<int>(anchors.size());

    tree.bounds = BoundingBox{{1e8f, 1e8f, 1e8f}, {-1e8f, -1e8f, -1e8f}};
    // The three low bits of `corner` choose max or min per axis: corner 5 is max x, min y, max z.
    for (int corner = 0; corner < 8; ++corner) {
        const Vector3 p{(corner & 1) != 0 ? trunkBox.max.x : trunkBox.min.x,
                        (corner & 2) != 0 ? trunkBox.max.y : trunkBox.min.y,
                        (corner & 4) != 0 ? trunkBox.max.z : trunkBox.min.z};
        Grow(tree.bounds, pose::Point(tree.trunkFit, p));
    }

    ResizeLeafMeshes(tree);
    for (std::size_t i = 0; i < recipe.sheets.size(); ++i) {
        const auto at = std::find(visible.begin(), visible.end(), i);
        if (at == visible.end()) {
            // Clears cards left from an earlier build, so a sheet that was switched off stops
            // being drawn.
            EmptyMesh(tree.leafMeshes[i]);
            continue;
        }
        // With sheets 0 and 2 visible, sheet 2 is variant 1. This has to match the numbering
        // PlanLeaves was given.
        const int variant = static_cast<int>(at - visible.begin());
        Geometry geometry;
        const float aspect = i < tree.sheetAspects.size() ? tree.sheetAspects[i] : 1.0f;
        LeafCards(geometry, anchors, variant, aspect, recipe);
        for (const Vertex& v : geometry.vertices) Grow(tree.bounds, v.position);
        tree.leafMeshes[i].Update(geometry, false);
    }
}

void DrawTreeLeaves(const AssembledTree& tree, Material material, Matrix transform) {
    if (material.maps == nullptr) return;
    const Texture kept = material.maps[0].texture;
    const std::size_t count = std::min(tree.sheetTextures.size(), tree.leafMeshes.size());
    for (std::size_t i = 0; i < count; ++i) {
        const Mesh& mesh = tree.leafMeshes[i].mesh;
        // Skips sheets without a texture and meshes without cards.
        if (tree.sheetTextures[i].id == 0 || mesh.vaoId == 0) continue;
        material.maps[0].texture = tree.sheetTextures[i];
        rhi::DrawMeshWith(mesh, material, transform);
    }
    // The copy shares its maps with the caller's material.
    material.maps[0].texture = kept;
}

// Also takes a tree whose load stopped halfway: missing models and textures are passed over. Any
// catalogue entry that copied the trunk model must not draw it after this.
void ReleaseAssembledTree(AssembledTree& tree) {
    ReleasePart(tree.trunkModel);
    ReleasePart(tree.stumpModel);
    for (Texture& texture : tree.sheetTextures) {
        if (texture.id != 0) ReleaseTexture(texture, 0);
    }
    tree.sheetTextures.clear();
    for (GpuMesh& mesh : tree.leafMeshes) EmptyMesh(mesh);
    tree.leafMeshes.clear();
    tree.branchPoints.clear();
    tree.leafCount = 0;
}

}  // namespace quorin::core
