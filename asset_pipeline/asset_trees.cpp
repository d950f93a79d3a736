// Trees in the catalogue: tree packages and the recipes of the trees folder
// become assembled trees, each shown by an entry that shares the trunk model;
// the leaf material draws every tree's leaves. Also entries around a model the
// caller owns. Main thread only.
#include <algorithm>
#include <system_error>
#include <utility>
#include <vector>

#include "asset_pipeline/asset_edits.h"
#include "asset_pipeline/asset_library.h"
#include "core/foundation/manifest.h"
#include "core/gpu_assets/model.h"
#include "core/gpu_assets/pose_math.h"
#include "core/platform/log.h"
#include "core/render/leaf_programs.h"
#include "core/rhi/api.h"

namespace quorin::core {
namespace {

// Compares ids alone, so a retired entry still holds its id.
bool TakenBy(const std::deque<SceneAsset>& entries, const std::string& id) {
    return std::any_of(entries.begin(), entries.end(),
                       [&](const SceneAsset& entry) { return entry.id == id; });
}

}  // namespace

// The maps pointer tells whether the material exists. AssetLibrary::Release resets it, so the next
// registered tree builds the material again.
void AssetLibrary::EnsureLeafMaterial() {
    if (leafMaterial.maps != nullptr) return;
    leafMaterial = rhi::DefaultMaterial();
    const std::string vertex = LeafVertexSource();
    const std::string fragment = LeafFragmentSource();
    leafMaterial.shader = rhi::CreateProgram(vertex.c_str(), fragment.c_str());
}

// The tree must already be in `trees`, because the entry refers to it by index. Returns the index
// of the new entry.
int AssetLibrary::RegisterTree(int treeIndex, const std::string& category, const Manifest* manifest,
                               long long slot) {
    EnsureLeafMaterial();
    const AssembledTree& tree = trees[static_cast<std::size_t>(treeIndex)];
    SceneAsset entry;
    entry.id = tree.recipe.id;
    entry.name = tree.recipe.name;
    entry.category = category;
    entry.kind = 1;
    entry.sourceLabel = SourceLabel(tree.recipeFile);
    // Only a recipe with the package file name gets a manifest path; one from the trees folder
    // leaves it empty.
    if (tree.recipeFile.filename() == "asset.quorin") entry.manifestPath = tree.recipeFile;
    if (manifest != nullptr) {
        entry.manifest.header = manifest->header;
        entry.manifest.pairs = manifest->pairs;
        entry.dependencies = PackageDependencies(*manifest);
    } else {
        // Without a manifest the dependencies are the files the recipe itself names.
        entry.dependencies.push_back(tree.recipe.trunk);
        if (!tree.recipe.stump.empty()) entry.dependencies.push_back(tree.recipe.stump);
        for (const TreeRecipe::Sheet& sheet : tree.recipe.sheets) {
            entry.dependencies.push_back(sheet.file);
        }
    }
    entry.size = 0.0f;
    entry.solid = false;
    // This copy shares the trunk's arrays and GPU objects with the tree. With ownsModel false,
    // ReleaseAssetModel leaves them for ReleaseAssembledTree to free.
    entry.model = tree.trunkModel;
    entry.ownsModel = false;
    entry.transform = tree.trunkFit;
    entry.bounds = tree.bounds;
    // An index of 0 or more also keeps the entry out of Trim and UnloadPackage.
    entry.treeIndex = treeIndex;
    entry.loaded = tree.trunkModel.meshCount > 0;
    entry.loadGeneration = NextLoadGeneration();
    // Position counted from 1 goes in the high 32 bits and the generation below it. Slot 4 gives
    // 5, as does an entry without a slot when four are already listed.
    const std::uint64_t position =
        slot >= 0 ? static_cast<std::uint64_t>(slot) + 1 : entries.size() + 1;
    Resolve(entry, (position << 32) | generation);
    entries.push_back(std::move(entry));
    return static_cast<int>(entries.size() - 1);
}

// Returns the entry's index, or -1 with a sentence in `error`. Each failing path releases the
// local tree, whose destructor would free just the leaf meshes.
int AssetLibrary::LoadTreePackage(const std::filesystem::path& recipeFile, std::string& error,
                                  long long slot) {
    AssembledTree tree;
    if (!LoadAssembledTree(recipeFile, tree, error)) {
        ReleaseAssembledTree(tree);
        return -1;
    }
    if (!tree.message.empty()) {
        platform::LogMessage(platform::LogLevel::Warning, "SCENE: %s: %s", tree.recipe.id.c_str(),
                             tree.message.c_str());
    }
    // The id is known only once the recipe has been read, hence the check after loading.
    if (TakenBy(entries, tree.recipe.id)) {
        error = "O id " + tree.recipe.id + " já está no catálogo; " + SourceLabel(recipeFile) +
                " ficou de fora.";
        ReleaseAssembledTree(tree);
        return -1;
    }
    // From here the library owns the tree and its Release frees it.
    trees.push_back(std::move(tree));
    Manifest manifest;
    const bool read = LoadManifest(recipeFile, manifest);
    const std::string category =
        read && manifest.Has("categoria") ? manifest.Text("categoria", "") : CategoryOf(recipeFile);
    // Drops whatever a failed read may have left, so the entry gets an empty manifest instead of
    // part of one.
    if (!read) manifest = Manifest{};
    return RegisterTree(static_cast<int>(trees.size() - 1), category, &manifest, slot);
}

// A recipe that fails or repeats an id is logged and left out, and the others still load.
void AssetLibrary::LoadTrees() {
    const std::filesystem::path folder = TreesFolder();
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) return;
    std::vector<std::filesystem::path> files;
    // The error_code forms end the walk on a folder error instead of throwing; files found until
    // then are still used.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code kindError;
        if (it->path().extension() == ".arvore" && it->is_regular_file(kindError)) {
            files.push_back(it->path());
        }
    }
    // Directory order is unspecified. Sorting fixes the order of the entries and which recipe wins
    // when two share an id.
    std::sort(files.begin(), files.end());
    for (const std::filesystem::path& file : files) {
        AssembledTree tree;
        std::string error;
        if (!LoadAssembledTree(file, tree, error)) {
            platform::LogMessage(platform::LogLevel::Warning, "SCENE: %s", error.c_str());
            ReleaseAssembledTree(tree);
            continue;
        }
        if (!tree.message.empty()) {
            platform::LogMessage(platform::LogLevel::Warning, "SCENE: %s: %s",
                                 tree.recipe.id.c_str(), tree.message.c_str());
        }
        if (TakenBy(entries, tree.recipe.id)) {
            platform::LogMessage(platform::LogLevel::Warning,
                                 "SCENE: %s: id já está no catálogo; a receita ficou de fora",
                                 tree.recipe.id.c_str());
            ReleaseAssembledTree(tree);
            continue;
        }
        trees.push_back(std::move(tree));
        RegisterTree(static_cast<int>(trees.size() - 1), "Natureza", nullptr, -1);
    }
}

// Call it after RebuildTree to carry the new name, fit and bounds into the entry. The model needs
// no copy, since a rebuild keeps the same trunk.
void AssetLibrary::RefreshTree(int treeIndex) {
    if (treeIndex < 0 || static_cast<std::size_t>(treeIndex) >= trees.size()) return;
    ++revision;
    const AssembledTree& tree = trees[static_cast<std::size_t>(treeIndex)];
    for (SceneAsset& entry : entries) {
        if (entry.treeIndex != treeIndex) continue;
        entry.name = tree.recipe.name;
        entry.transform = tree.trunkFit;
        entry.bounds = tree.bounds;
    }
}

// The caller keeps ownership, so the model has to outlive the entry. The id is not checked against
// those already listed.
SceneAsset* AssetLibrary::AddModel(const std::string& id, const std::string& name,
                                   const std::string& category, const Model& model,
                                   Matrix transform) {
    SceneAsset entry;
    entry.id = id;
    entry.name = name;
    entry.category = category;
    entry.model = model;
    entry.ownsModel = false;
    entry.loaded = model.meshCount > 0;
    entry.transform = transform;
    const BoundingBox box = ModelBounds(model);
    // All eight corners are transformed because a rotation moves the extremes: a 2 by 2 footprint
    // turned 45 degrees spans about 2.83.
    entry.bounds = BoundingBox{{1e8f, 1e8f, 1e8f}, {-1e8f, -1e8f, -1e8f}};
    for (int corner = 0; corner < 8; ++corner) {
        const Vector3 p =
            pose::Point(transform, Vector3{(corner & 1) != 0 ? box.max.x : box.min.x,
                                           (corner & 2) != 0 ? box.max.y : box.min.y,
                                           (corner & 4) != 0 ? box.max.z : box.min.z});
        entry.bounds.min =
            Vector3{std::min(entry.bounds.min.x, p.x), std::min(entry.bounds.min.y, p.y),
                    std::min(entry.bounds.min.z, p.z)};
        entry.bounds.max =
            Vector3{std::max(entry.bounds.max.x, p.x), std::max(entry.bounds.max.y, p.y),
                    std::max(entry.bounds.max.z, p.z)};
    }
    entry.loadGeneration = NextLoadGeneration();
    entries.push_back(std::move(entry));
    // The entries sit in a deque, so appending more leaves this pointer valid; clearing the list
    // in Release does not.
    return &entries.back();
}

}  // namespace quorin::core
