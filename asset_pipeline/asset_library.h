#pragma once
// The world runtime's package catalogue, as far as the game side reads it:
// entries by id and by generation-checked handle, the packages listed but not
// loaded yet, the ids kept resident, the behaviour profiles, and loading
// packages synchronously. Reading a package is the reader's business: the
// owner installs one (processes without a graphics device read collision
// only). Main thread only.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "asset_pipeline/asset_descriptor.h"
#include "asset_pipeline/asset_index.h"
#include "asset_pipeline/asset_tree.h"
#include "core/foundation/asset_bundle.h"
#include "core/foundation/geometry.h"
#include "core/foundation/math_types.h"
#include "core/gpu_assets/float3.h"
#include "core/gpu_assets/gltf_reader.h"
#include "core/physics/shapes/collider_build.h"
#include "core/render/bundle_upload.h"
#include "core/rhi/types.h"
#include "core/scene/scene.h"

namespace quorin::core {

// One catalogue entry.
struct SceneAsset : AssetDescriptor {
    Model model{};  // no meshes until a graphics process loads it
    // Fit of the model into the asset's space; applied before an object's own transform.
    Matrix transform{1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,
                     0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    BoundingBox bounds{};                   // of the fitted model, metres
    std::vector<Float3> hullPoints;         // points of the convex collider
    std::vector<Float3> compoundTriangles;  // three points a triangle
    // The model's triangles where no model is loaded (processes without a
    // graphics device); the "malha" collider reads them then.
    physics::ColliderSource meshSource;
    bool pivotOriginal = false;            // "pivo" = "original": the model keeps its own origin
    std::uint32_t bundleVersion = 0;       // format version of the loaded bundle; 0 for none
    bool character = false;                // an animated character
    std::filesystem::path characterModel;  // its GLB model
    std::vector<std::string> clipNames;
    ModelAnimation* animations = nullptr;  // clips of a bundle model; C-heap array
    int animationCount = 0;
    int treeIndex = -1;     // into the library's trees; -1 when not a tree
    bool loaded = false;    // the model is resident
    bool unloaded = false;  // the package was unloaded; set together with clearing loaded
    bool ownsModel = true;  // the library releases the model when it unloads the entry
    bool retired = false;   // the slot of a package that left the catalogue
    bool hidden = false;    // editor-only folder, or "publicar" = "nao"
    std::uint32_t loadGeneration = 0;  // fresh whenever the content is listed, loaded or dropped
    bool listedOnly = false;           // listed from its manifest; content not loaded
    std::uint64_t residentBytes = 0;   // bytes of the compiled bundle it loaded
    double lastUse = 0.0;              // library clock when last listed, loaded or used
};

// A fresh value of the process-wide counter libraries take their generation from.
std::uint32_t NextLibraryGeneration();

// A fresh stamp of the process-wide load-generation counter (starts at 1).
std::uint32_t NextLoadGeneration();

// What a worker read of one package for its registration on the main thread.
struct PreparedPackage {
    Manifest manifest;
    bool manifestRead = false;  // read with an accepted header; the rest means nothing otherwise
    AssetBundle bundle;
    bool isBundle = false;      // the model is a compiled bundle
    bool bundleLoaded = false;  // ... which loaded and passed its checks
    std::string bundleError;
    DecodedTextures textures;       // decoded here when a window was ready
    std::uint64_t bundleBytes = 0;  // size of the bundle file
    bool unpublished = false;       // published-only library, unpublished package
};
using PreparedFuture = std::future<std::shared_ptr<PreparedPackage>>;

// Reads a package's manifest and, for a compiled bundle, loads and checks it
// and decodes its textures. Any thread; never null.
std::shared_ptr<PreparedPackage> PreparePackage(const std::filesystem::path& manifestPath,
                                                bool publishedOnly);
// The same as a job of the shared scheduler (run at once when it refuses).
PreparedFuture PreparePackageAsync(const std::filesystem::path& manifestPath, bool publishedOnly);

// Reads the package whose manifest is given into `entry` (already holding the
// defaults); false with a Portuguese sentence in `error`.
using AssetPackageReader = std::function<bool(const std::filesystem::path& manifest,
                                              const std::vector<AssetBehaviour>& behaviours,
                                              SceneAsset& entry, std::string& error)>;

// Releases one entry's model (and its bundle clips); textures in `released`
// are not released again in the same pass. The model value is cleared.
void ReleaseAssetModel(SceneAsset& entry, std::set<unsigned>& released);

// Mip levels and trilinear filtering for the first map of each material.
void SharpenModelTextures(Model& model);

// An index holds a few lines per package: room for hundreds of thousands.
// Past it, or when no regular file stands there, the index is not read.
inline constexpr std::uint64_t kAssetIndexSizeLimit = 64 * 1024 * 1024;
// The behaviour profiles are a few dozen lines; past this they are not read.
inline constexpr std::uint64_t kBehavioursFileSizeLimit = 4 * 1024 * 1024;

class AssetLibrary;
// Ids the scene's objects name that have no loaded entry, ascending.
std::vector<std::string> MissingIds(const AssetLibrary& library, const Scene& scene);

class AssetLibrary {
public:
    AssetLibrary();
    // Releases everything it loaded.
    ~AssetLibrary();
    AssetLibrary(const AssetLibrary&) = delete;
    AssetLibrary& operator=(const AssetLibrary&) = delete;

    // What is loaded, as `MeasureResidency` counts it.
    struct Residency {
        std::uint32_t entries = 0;  // not retired
        std::uint32_t loaded = 0;
        std::uint32_t listedOnly = 0;
        std::uint64_t residentBytes = 0;
        std::uint64_t cpuMeshBytes = 0;
        std::uint64_t gpuMeshBytes = 0;
    };

    std::deque<SceneAsset> entries;  // catalogue order; pointers stay valid as it grows
    // +1 whenever what an entry says about collision may have changed.
    std::uint64_t revision = 0;
    std::vector<AssetBehaviour> behaviours;  // in the order first registered; names unique
    std::string behavioursText;              // last text written to the behaviour-profiles file
    bool onDemand = false;       // LoadLibrary lists new packages instead of loading them
    bool publishedOnly = false;  // leave out editor-only folders and unpublished packages
    bool listFromIndex = false;  // on demand, Refresh also lists each new package as an entry
    bool uploadMeshes = true;
    std::filesystem::path rulesFile;  // empty: "biblioteca.settings" in the library folder
    std::shared_ptr<AssetInterpreter> interpreter;
    std::vector<std::string> folders;  // relative to the library folder, "/"-joined, sorted
    double clock = 0.0;                // seconds; stamped into entries as their last use
    std::uint32_t generation;
    std::filesystem::path libraryPath;
    std::filesystem::path treesPath;
    std::filesystem::path projectRoot;
    // Listed packages not loaded yet, by id; loading one removes it.
    std::map<std::string, std::filesystem::path> deferred;
    // Requested packages waiting for the background loader, in request order.
    std::deque<std::pair<std::string, std::filesystem::path>> requests;
    // Preparations started and not registered yet, by id.
    std::map<std::string, std::pair<std::filesystem::path, PreparedFuture>> inFlight;
    // Ids the drawing functions keep; trimming never unloads them.
    std::set<std::string> keepResident;
    AssetPackageReader reader;
    // Assembled trees in the order added; a tree entry names its tree by index.
    std::vector<AssembledTree> trees;
    // Shared by every tree's leaves; not made while its maps are absent.
    Material leafMaterial{};
    // The per-user index cache; empty keeps none.
    std::filesystem::path indexFile;
    using IndexRecord = AssetIndexRecord;
    using KnownBounds = AssetKnownBounds;
    AssetIndexMap index;                            // by the generic form of a manifest path
    AssetBoundsMap knownBounds;                     // by asset id
    bool indexRead = false;                         // the index file was read into the maps
    bool indexDirty = false;                        // the maps changed since the file was written
    std::map<std::string, std::string> placeCache;  // path text -> place key
    std::vector<std::string> problems;  // of the last LoadLibrary or LoadPackages, in order met

    void SetFolders(const std::filesystem::path& library, const std::filesystem::path& trees,
                    const std::filesystem::path& root);
    // The set folders, or "assets/biblioteca" and "assets/models/arvores".
    std::filesystem::path LibraryFolder() const;
    std::filesystem::path TreesFolder() const;
    // Scans the library folder and brings new packages in. On demand, packages
    // are made known from the index cache (and listed as entries with
    // `listFromIndex`) and 0 is answered; otherwise they load now and the
    // number loaded is answered.
    int Refresh();
    // Rebuilds `folders` without looking at packages.
    void ScanFolders();
    // Appends a listed-only entry for a package from its index record; its
    // index, or -1 for an invalid record, another kind or an invalid id.
    int ListPackage(const std::filesystem::path& manifestPath, const IndexRecord& record,
                    bool editorOnly);
    // 0 for an index outside the catalogue.
    AssetHandle HandleAt(long long index) const;
    // True for a live package entry whose manifest lies inside the library folder.
    bool InLibrary(long long index) const;
    // Live package entries whose category is the folder or below it.
    int PackagesInFolder(const std::string& folder) const;
    // The path relative to the project root with "/", or the whole path when outside it.
    std::string SourceLabel(const std::filesystem::path& path) const;
    // Folders between the library folder and the package folder, "/"-joined,
    // or "Biblioteca" for a package directly in it.
    std::string CategoryOf(const std::filesystem::path& manifestPath) const;
    static std::string CategoryOf(const std::filesystem::path& manifestPath,
                                  const std::filesystem::path& folder);
    // Derives the entry's descriptor from its manifest, warns about an unknown
    // behaviour and shows the entry to the interpreter.
    void Resolve(SceneAsset& entry, AssetHandle handle);
    void Resolve(SceneAsset& entry);
    // Tells the interpreter the catalogue changed.
    void Changed();
    // True when `header` is `expected` written under the earlier product word
    // ("TESKA..." for "QUORIN...", "teska..." for "quorin..."); never `expected` itself.
    static bool SameFileHeader(std::string_view header, std::string_view expected);
    Residency MeasureResidency() const;

    // Package edits: the disk changes first, then the entry follows in its slot.
    // False when the package cannot be edited or its manifest not written.
    bool SetObjectCollision(long long index, AssetCollision kind);
    // A size that is negative or not finite is 0 (the model's own size).
    bool SetObjectSize(long long index, float size);
    // Replaces the entry's manifest pairs from a text (no file written) and resolves it again.
    void Describe(SceneAsset& entry, const std::string& text);
    // Each false with a Portuguese sentence in `error`, nothing changed.
    bool RenamePackage(long long index, const std::string& name, std::string& error);
    bool MovePackage(long long index, const std::filesystem::path& target, std::string& error);
    // `folder` is relative to the library folder, "/"-joined.
    bool RenameFolder(const std::string& folder, const std::string& name, std::string& error);
    // Brings an entry in line after its package folder moved; an explicit
    // category is dropped so it takes its new folder's.
    void Relocate(SceneAsset& entry, const std::filesystem::path& manifestPath);
    // Empties the slot of a package that left the library; the slot stays.
    void RetirePackage(long long index);
    // Unloads idle object packages (not in `inUse`, unused for `minAge`
    // seconds), least recently used first, while the resident bytes exceed
    // `budget`; the number unloaded.
    int Trim(const std::set<std::string>& inUse, double now, std::uint64_t budget, double minAge);
    // Turns a loaded object package back into a listed one that can be requested again.
    void UnloadPackage(long long index);
    // Releases every model, writes a changed index, forgets everything and
    // takes a new generation so that no earlier handle resolves.
    void Release();
    // Rescans the library folder; entries already loaded stay loaded. New
    // packages load now, or are only listed when `onDemand` is set.
    void LoadLibrary();
    // Loads the packages of those ids (listed, queued or in flight) before
    // returning; the number registered.
    int LoadPackages(const std::vector<std::string>& ids);
    // Queues every listed package, in id order.
    void RequestAll();
    // Starts preparations (at most 8 in flight) and registers finished ones in
    // id order until `budgetMs` milliseconds have passed; the number registered.
    int Pump(double budgetMs);
    // Prepares (3 at a time) and registers the packages in order; those whose
    // generic path is in `editorOnly` are hidden. The number registered.
    int LoadPrepared(const std::vector<std::filesystem::path>& manifestPaths,
                     const std::set<std::string>& editorOnly);
    // Packages a scene names that have no loaded entry, loaded now.
    int LoadScenePackages(const Scene& scene);
    // True when nothing the scene names is still to come; queues what can be.
    bool ScenePackagesReady(const Scene& scene);
    // Turns a prepared package into a filled or new entry; failures are warned.
    bool Register(const std::filesystem::path& manifestPath, PreparedPackage& package,
                  bool editorOnly);
    // The new entry's index, or -1 with a sentence in `error`.
    int AddPackage(const std::filesystem::path& manifestPath, std::string& error,
                   PreparedPackage* package);
    bool LoadInto(long long index, const std::filesystem::path& manifestPath,
                  PreparedPackage& package, std::string& error);
    // Builds an object package's entry and appends it; `slot` is the index it
    // will finally take (-1 for the end). The index, or -1 with `error`.
    int LoadObjectPackage(const std::filesystem::path& manifestPath, std::string& error,
                          long long slot, PreparedPackage* package);
    // Reloads the object package of an entry in its place.
    bool ReloadPackage(long long index, std::string& error, PreparedPackage* package, bool filling);
    // An entry built in code: bounds and compound triangles from the geometry's
    // vertices (three a triangle, in its transform's space).
    void AddNative(const std::string& id, const std::string& name, const std::string& category,
                   const Geometry& geometry);
    // An entry around a model the caller keeps owning, placed by `transform`;
    // valid until the catalogue grows again. No descriptor is resolved.
    SceneAsset* AddModel(const std::string& id, const std::string& name,
                         const std::string& category, const Model& model, Matrix transform);
    // Trees: the shared leaf material, the entry showing a tree (`slot` as in
    // LoadObjectPackage), tree packages and the recipes of the trees folder.
    void EnsureLeafMaterial();
    int RegisterTree(int treeIndex, const std::string& category, const Manifest* manifest,
                     long long slot);
    // The new entry's index, or -1 with a sentence in `error`.
    int LoadTreePackage(const std::filesystem::path& recipeFile, std::string& error,
                        long long slot);
    // Every ".arvore" file directly in the trees folder, in path order;
    // failures and repeated ids are warned and left out.
    void LoadTrees();
    // Copies a rebuilt tree's name, fit and bounds into the entries showing it.
    void RefreshTree(int treeIndex);
    // 0 for an empty id or one without an entry.
    AssetHandle Handle(const std::string& id) const;
    // Replaces the profile of the same name in its place, or appends it.
    void RegisterBehaviour(const AssetBehaviour& behaviour);
    static std::filesystem::path DefaultIndexFile(const std::filesystem::path& libraryFolder) {
        return DefaultAssetIndexFile(libraryFolder);
    }
    // Merges `indexFile` into `index` and `knownBounds`; a FIFO there is
    // never waited on.
    void ReadIndex();
    // Writes both maps to `indexFile`; false (with the reason logged) when the write failed.
    bool WriteIndex();
    // Writes the cache when it changed and was read; true only when the write
    // succeeded. A failed write keeps `indexDirty`, so the next call tries again.
    bool SaveIndex();
    // Remembers a loaded entry's bounds against its manifest's size and time.
    void RememberBounds(const SceneAsset& entry);
    // The place key of a path, computed once per path text.
    const std::string& PlaceOf(const std::filesystem::path& path);
    // The profile of that name, or null.
    AssetBehaviour* Behaviour(const std::string& name);
    const AssetBehaviour* Behaviour(const std::string& name) const;
    // The profiles file beside an index file ("indice_X.txt" gives
    // "comportamentos_X.txt"); empty for an empty index file.
    static std::filesystem::path BehavioursFileFor(const std::filesystem::path& indexFile);
    // Writes the profiles when their text changed since the last write; true
    // for an empty path. A failed write is warned and tried again next time.
    bool SaveBehaviours(const std::filesystem::path& file);
    // Registers the profiles of the file in file order; the number of profile
    // lines read (0 for a missing file or another first line).
    int LoadBehaviours(const std::filesystem::path& file);
    // The first entry with that id, or null.
    SceneAsset* Find(const std::string& id);
    const SceneAsset* Find(const std::string& id) const;
    // Registered, listed or queued.
    bool Known(const std::string& id) const;
    // Null for a handle naming no entry, made under another generation or past the end.
    SceneAsset* Get(AssetHandle handle);
    // True when the package is queued (a listed one is queued now) or its entry
    // is present and not unloaded.
    bool Request(const std::string& id);

private:
    // Reads listed packages through the installed reader (load-at-once scans).
    void ReadPackages(const std::vector<std::string>& ids);

    // Every package the last scan found, by id (the first of a repeated id).
    std::map<std::string, std::filesystem::path> listed_;
};

}  // namespace quorin::core
