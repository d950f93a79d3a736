/*
 * Fills an in-memory catalogue from a library folder and answers collision queries by asset id.
 * Load scans the manifests, drops those the rules or the manifest itself exclude, and stores each
 * loaded package twice: the full asset and a lighter shape, at the same position in two parallel
 * vectors. The index maps an id to that position, and the lookups all go through it. Packages that
 * fail are recorded as problems without stopping the scan.
 */
#include "core/runtime/collision_catalog.h"

#include <system_error>
#include <utility>

#include "core/foundation/manifest.h"
#include "core/foundation/path_text.h"
#include "core/gpu_assets/library_scan.h"

namespace quorin::core {
// Takes the same ColliderTriangles path as loaded assets, with only the box and an identity
// placement supplied.
std::vector<physics::Triangle> UnitBoxCollider() {
    const BoundingBox box{{-0.5f, 0.0f, -0.5f}, {0.5f, 1.0f, 0.5f}};
    const Matrix identity{1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,
                          0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    return ColliderTriangles(kCollisionBox, box, physics::ColliderSource{}, identity, {}, {});
}

const AssetShape* CollisionCatalog::Find(const std::string& id) const {
    const auto it = index.find(id);
    return it == index.end() ? nullptr : &shapes[it->second];
}

const CollisionAsset* CollisionCatalog::Asset(const std::string& id) const {
    const auto it = index.find(id);
    return it == index.end() ? nullptr : &assets[it->second];
}

const AssetDescriptor* CollisionCatalog::Descriptor(const std::string& id) const {
    const CollisionAsset* asset = Asset(id);
    return asset ? &asset->descriptor : nullptr;
}

// Only the shape's id is used; the triangles come from the stored asset, so edits to a caller's
// copy of the shape have no effect.
std::vector<physics::Triangle> CollisionCatalog::BuildCollider(const AssetShape& shape) const {
    const CollisionAsset* asset = Asset(shape.id);
    return asset ? asset->Collider() : UnitBoxCollider();
}

void CollisionCatalog::Load(const std::filesystem::path& library,
                            const std::vector<AssetBehaviour>& behaviours,
                            const std::filesystem::path& rulesPath) {
    assets.clear();
    shapes.clear();
    index.clear();
    problems.clear();
    // Rises even if the reload finds the same content, since earlier pointers are stale either
    // way.
    ++revision;
    skipped = 0;

    LibraryRules rules;
    const std::filesystem::path rulesFile =
        rulesPath.empty() ? library / kLibraryRulesFileName : rulesPath;
    std::error_code ec;
    if (std::filesystem::is_regular_file(rulesFile, ec)) {
        std::string error;
        if (!rules.Load(rulesFile, error)) {
            problems.push_back(
                {5, Utf8Of(rulesFile), error + "; as regras da biblioteca ficaram de fora"});
            // A failed load may have filled part of the lists, so both are emptied and the scan
            // goes on as if there were no rules.
            rules.ignored.clear();
            rules.editorOnly.clear();
        }
    }

    for (const std::filesystem::path& manifestPath : ScanLibrary(library).manifests) {
        const std::string relative = LibraryRules::Folder(manifestPath, library);
        if (rules.Ignored(relative) || rules.EditorOnly(relative)) {
            ++skipped;
            continue;
        }
        Manifest manifest;
        // An unreadable manifest or a wrong header is not skipped here: it falls through to
        // LoadCollisionAsset, which reports the reason.
        if (LoadManifest(manifestPath, manifest) &&
            SameFileHeader(manifest.header, "QUORIN_ASSET_1") &&
            manifest.Text("publicar", "") == "nao") {
            ++skipped;
            continue;
        }
        CollisionAssetResult loaded = LoadCollisionAsset(manifestPath, behaviours);
        if (!loaded.asset) {
            problems.push_back(std::move(loaded.error));
            continue;
        }
        CollisionAsset& asset = *loaded.asset;
        const std::string& id = asset.descriptor.id;
        // The first package met with an id keeps it; later ones are only reported.
        if (index.count(id) != 0) {
            const std::string pathText = Utf8Of(manifestPath);
            problems.push_back(
                {5, pathText,
                 "O id " + id + " já está no catálogo; " + pathText + " ficou de fora."});
            continue;
        }
        // Taken before the push_backs, so the size is the position both new entries will get. `id`
        // refers into the asset, which is why the asset is moved last.
        index[id] = assets.size();
        AssetShape shape;
        shape.id = id;
        shape.collision = asset.descriptor.collision;
        shape.gameControlled = asset.descriptor.gameControlled;
        shape.bounds = asset.bounds;
        shape.placement = asset.placement;
        shape.hullPoints = asset.hullPoints;
        shapes.push_back(std::move(shape));
        assets.push_back(std::move(asset));
    }
}

}  // namespace quorin::core
