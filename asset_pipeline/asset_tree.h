#pragma once
// Drawable trees assembled from a recipe: the trunk (and stump) model fitted
// to the recipe's height, one texture per leaf sheet and one leaf-card mesh
// per sheet planted over the trunk's own vertices. A tree owns its GPU
// resources and must pass through ReleaseAssembledTree before it is dropped
// (the destructor frees only the leaf meshes). Main thread only.

#include <filesystem>
#include <string>
#include <vector>

#include "core/foundation/math_types.h"
#include "core/gpu_assets/gpu_mesh.h"
#include "core/rhi/types.h"
#include "core/scene/tree_recipe.h"

namespace quorin::core {

struct AssembledTree {
    TreeRecipe recipe;
    std::filesystem::path recipeFile;
    std::filesystem::path partsFolder;
    Model trunkModel{};  // no meshes when it did not load
    Model stumpModel{};  // no meshes when there is none
    Matrix trunkFit{1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,
                    0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    Matrix stumpFit{1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,
                    0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    std::vector<Vector3> branchPoints;   // every trunk vertex in tree space
    std::vector<Texture> sheetTextures;  // per sheet; id 0 when its image did not load
    std::vector<float> sheetAspects;     // width over height; 1 when it did not load
    std::vector<GpuMesh> leafMeshes;     // per sheet; empty for a sheet without cards
    BoundingBox bounds{};                // fitted trunk and every leaf card, tree space
    int leafCount = 0;
    std::string message;  // what did not load (stump, a sheet); empty when all did
};

// Reads the recipe, loads trunk, stump and sheets and builds the leaves. False
// with a Portuguese sentence in `error` when the recipe is invalid or the trunk
// did not load; the caller then releases the tree.
bool LoadAssembledTree(const std::filesystem::path& recipeFile, AssembledTree& tree,
                       std::string& error);
// Fits, branch points, leaf meshes and bounds again from the current recipe,
// models, textures and aspects. Nothing without a trunk mesh.
void RebuildTree(AssembledTree& tree);
// Draws each loaded sheet's leaf mesh with the material's first map set to
// that sheet; the caller's map is put back afterwards.
void DrawTreeLeaves(const AssembledTree& tree, Material material, Matrix transform);
// Frees models, textures and leaf meshes and empties the derived lists; the
// recipe, paths, fits, aspects, bounds and message stay.
void ReleaseAssembledTree(AssembledTree& tree);

}  // namespace quorin::core
