// Package preparation on workers and registration on the main thread: the
// slow reading, checking and decoding of a package runs on the shared
// scheduler; GPU uploads and catalogue changes stay on the main thread.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <exception>
#include <future>
#include <memory>
#include <set>
#include <system_error>
#include <utility>

#include "asset_pipeline/asset_edits.h"
#include "asset_pipeline/asset_library.h"
#include "core/foundation/asset_bundle_storage.h"
#include "core/foundation/jobs.h"
#include "core/foundation/path_text.h"
#include "core/gpu_assets/device_session.h"
#include "core/gpu_assets/model.h"
#include "core/gpu_assets/package_geometry.h"
#include "core/gpu_assets/texture_cook_cache.h"
#include "core/platform/log.h"
#include "core/platform/window.h"
#include "core/rhi/api.h"

namespace quorin::core {
namespace {

// Going through u8string makes the path read the bytes as UTF-8. Built from a plain std::string,
// it would use the platform's narrow encoding, and on Windows an accented file name could come out
// wrong.
std::filesystem::path FromUtf8(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

bool AcceptedHeader(const std::string& header) {
    return header == "QUORIN_ASSET_1" || AssetLibrary::SameFileHeader(header, "QUORIN_ASSET_1");
}

// Longer than the extension and ending in it, A-Z ignored.
bool NamesBundle(const std::string& model) {
    std::string lowered = model;
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    const std::string suffix = ".qrnasset";
    // The length test runs first so that the subtraction cannot wrap below zero. The suffix has 9
    // characters, so "a.QRNASSET" with 10 passes, while the bare ".qrnasset" with 9 does not.
    return lowered.size() > suffix.size() &&
           lowered.compare(lowered.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string OutsideMessage(const std::string& id) {
    return "O modelo de " + id + " não é um arquivo dentro da pasta do pacote.";
}

// A preparation that threw: the id still leaves the flight and its entry
// stays without a model, as after a failed registration.
std::shared_ptr<PreparedPackage> Collect(PreparedFuture& future,
                                         const std::filesystem::path& path) {
    try {
        // Blocks until the preparation ends and rethrows what it threw. It also uses up the
        // future, so a future can be collected once and its owner has to drop it afterwards.
        return future.get();
    } catch (const std::exception& e) {
        platform::LogMessage(platform::LogLevel::Warning,
                             "SCENE: O pacote %s não pôde ser preparado: %s", Utf8Of(path).c_str(),
                             e.what());
    } catch (...) {
        platform::LogMessage(platform::LogLevel::Warning,
                             "SCENE: O pacote %s não pôde ser preparado.", Utf8Of(path).c_str());
    }
    return nullptr;
}

// One owner for every preparation of the process, never advanced: a
// preparation is never cancelled.
const jobs::JobOwner& PreparationOwner() {
    static const jobs::JobOwner owner;
    return owner;
}

// A preparation of LoadPrepared: a job of the shared scheduler, as
// PreparePackageAsync starts one, that the waiting caller may also run itself
// while no worker has begun it. Whoever claims it first runs it; the other
// finds it claimed and does nothing, so it runs exactly once either way.
class ClaimablePreparation {
public:
    ClaimablePreparation(std::filesystem::path manifestPath, bool publishedOnly)
        : manifestPath_(std::move(manifestPath)), publishedOnly_(publishedOnly) {}

    // A promise gives out its future a single time and throws on a second request, so
    // StartClaimable takes it once and stores it beside the preparation.
    PreparedFuture Future() { return promise_.get_future(); }

    // True when this call ran the preparation.
    bool RunUnlessClaimed() {
        // The exchange returns the previous value, so of two threads arriving together exactly one
        // reads false and goes on to prepare.
        if (claimed_.exchange(true, std::memory_order_acq_rel)) return false;
        try {
            promise_.set_value(PreparePackage(manifestPath_, publishedOnly_));
        } catch (...) {
            // Rethrown where the future is read, as a packaged task would.
            promise_.set_exception(std::current_exception());
        }
        return true;
    }

private:
    std::filesystem::path manifestPath_;
    bool publishedOnly_;
    std::atomic<bool> claimed_{false};
    std::promise<std::shared_ptr<PreparedPackage>> promise_;
};

// Keeps the path next to the result because registration needs it after the preparation is over.
// The preparation itself is shared with the scheduler's job, so either side may let go first.
struct Outstanding {
    std::filesystem::path path;
    std::shared_ptr<ClaimablePreparation> preparation;
    PreparedFuture future;
};

// By the time this returns, the preparation is either queued or already finished, so the future in
// the result will be fulfilled without further calls.
Outstanding StartClaimable(const std::filesystem::path& manifestPath, bool publishedOnly) {
    Outstanding started{
        manifestPath, std::make_shared<ClaimablePreparation>(manifestPath, publishedOnly), {}};
    started.future = started.preparation->Future();
    if (!jobs::SharedScheduler().Submit(
            jobs::Queue::Compute, PreparationOwner(), 0,
            [preparation = started.preparation](const jobs::JobContext&) {
                preparation->RunUnlessClaimed();
            })) {
        // The scheduler refused the job, so the work is done on this thread before returning;
        // otherwise the future could stay unfulfilled.
        started.preparation->RunUnlessClaimed();
    }
    return started;
}

}  // namespace

// Runs on a worker, so it touches no AssetLibrary state and makes no GPU upload. The result is
// never null: an early return hands back the package with the flags reached so far, and
// registration decides from them. manifestRead false makes AddPackage read the manifest again and
// report the error, and isBundle false leaves the model file for LoadObjectPackage to load.
std::shared_ptr<PreparedPackage> PreparePackage(const std::filesystem::path& manifestPath,
                                                bool publishedOnly) {
    auto package = std::make_shared<PreparedPackage>();
    if (!LoadManifest(manifestPath, package->manifest)) return package;
    if (!AcceptedHeader(package->manifest.header)) return package;
    package->manifestRead = true;
    // Tested before the bundle is opened, so a withheld package costs one manifest read. Register
    // sees unpublished and returns false without logging anything.
    if (publishedOnly && package->manifest.Text("publicar", "") == "nao") {
        package->unpublished = true;
        return package;
    }
    if (package->manifest.Text("tipo", "") != "objeto") return package;
    // With no "modelo" key the name is modelo.glb, which NamesBundle rejects, so the preparation
    // ends here and the main thread loads that model itself.
    const std::string model = package->manifest.Text("modelo", "modelo.glb");
    if (!NamesBundle(model)) return package;
    package->isBundle = true;
    // A refused name never reaches file_size or LoadAssetBundle. isBundle is already set at this
    // point, with bundleLoaded left unset and the reason in bundleError.
    if (!SafePackageFile(model)) {
        package->bundleError = "o nome do arquivo leva para fora da pasta do pacote.";
        return package;
    }
    const std::filesystem::path path = manifestPath.parent_path() / FromUtf8(model);
    std::error_code ec;
    // On failure this overload returns the largest uintmax_t instead of throwing, so ec has to be
    // tested or that huge number would end up as the entry's residentBytes.
    const std::uintmax_t bytes = std::filesystem::file_size(path, ec);
    package->bundleBytes = ec ? 0 : bytes;
    package->bundleLoaded = LoadAssetBundle(path, package->bundle, package->bundleError);
    // Textures are decoded only when there is a window. Without one the package still carries its
    // bundle, just with no decoded textures.
    if (package->bundleLoaded && platform::WindowReady()) {
        package->textures = DecodeBundleTextures(package->bundle);
    }
    return package;
}

PreparedFuture PreparePackageAsync(const std::filesystem::path& manifestPath, bool publishedOnly) {
    // Shared so that the job and the fallback below can run the same task. An exception is stored
    // in the future, and dropping such a future does not block, unlike one from std::async.
    auto task = std::make_shared<std::packaged_task<std::shared_ptr<PreparedPackage>()>>(
        [manifestPath, publishedOnly] { return PreparePackage(manifestPath, publishedOnly); });
    PreparedFuture future = task->get_future();
    if (!jobs::SharedScheduler().Submit(jobs::Queue::Compute, PreparationOwner(), 0,
                                        [task](const jobs::JobContext&) { (*task)(); })) {
        (*task)();
    }
    return future;
}

// Only moves the ids into the request queue. Nothing is read until Pump takes them from there or
// LoadPackages asks for one of them by id.
void AssetLibrary::RequestAll() {
    for (const auto& [id, path] : deferred) requests.emplace_back(id, path);
    deferred.clear();
}

// Meant to be called repeatedly: it starts queued preparations, registers the finished ones and
// never waits for a running one. The budget is tested after a package is handled, so even a budget
// of 0 lets one finished package through, and one slow registration can exceed it. The result
// counts successful registrations, not failures.
int AssetLibrary::Pump(double budgetMs) {
    // The size is tested before one is added, so 7 in flight still admits another and the ceiling
    // is 8.
    while (!requests.empty() && inFlight.size() <= 7) {
        auto [id, path] = std::move(requests.front());
        requests.pop_front();
        PreparedFuture future = PreparePackageAsync(path, publishedOnly);
        // An id already in flight keeps its first preparation; try_emplace then inserts nothing
        // and the second future is dropped with its result unread.
        inFlight.try_emplace(std::move(id), path, std::move(future));
    }
    const auto start = std::chrono::steady_clock::now();
    int registered = 0;
    for (auto it = inFlight.begin(); it != inFlight.end();) {
        // A wait of zero seconds is a poll, so an unfinished package stays in the map for a later
        // call.
        if (it->second.second.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            ++it;
            continue;
        }
        // Path and id are copied because the erase below destroys the map entry that holds them,
        // and both are still needed for registration.
        const std::filesystem::path path = it->second.first;
        const std::string id = it->first;
        std::shared_ptr<PreparedPackage> package = Collect(it->second.second, path);
        it = inFlight.erase(it);
        if (package && Register(path, *package, false)) {
            ++registered;
        } else if (!package) {
            // Once listedOnly is cleared, MissingIds counts the entry as present, so
            // ScenePackagesReady does not request a package that threw again and again.
            if (SceneAsset* entry = Find(id); entry != nullptr) entry->listedOnly = false;
        }
        const double elapsed =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        if (elapsed >= budgetMs) break;
    }
    if (registered > 0) Changed();
    return registered;
}

// Blocks until the whole list is handled. Preparations overlap, but registration takes the front
// of the queue, so packages enter the catalogue in the order of manifestPaths whichever finishes
// first. It neither saves nor signals the batch; LoadPackages does that afterwards.
int AssetLibrary::LoadPrepared(const std::vector<std::filesystem::path>& manifestPaths,
                               const std::set<std::string>& editorOnly) {
    std::deque<Outstanding> outstanding;
    std::size_t next = 0;
    int registered = 0;
    while (next < manifestPaths.size() || !outstanding.empty()) {
        // A window of three bounds how many decoded packages wait in memory. With five paths, 0, 1
        // and 2 start together, and 3 starts once 0 has been collected and registered.
        while (next < manifestPaths.size() && outstanding.size() < 3) {
            outstanding.push_back(StartClaimable(manifestPaths[next], publishedOnly));
            ++next;
        }
        // Rather than sleep until a worker finishes the oldest, this thread
        // prepares any outstanding package no worker has begun (the oldest
        // first): a worker woken for a job can take longer to start than the
        // job takes, and the count outstanding stays the same.
        while (outstanding.front().future.wait_for(std::chrono::seconds(0)) !=
               std::future_status::ready) {
            bool ran = false;
            for (Outstanding& waiting : outstanding) {
                if (waiting.preparation->RunUnlessClaimed()) {
                    ran = true;
                    // One preparation at a time, so that the oldest is tested again before this
                    // thread takes on more work.
                    break;
                }
            }
            // Everything outstanding is claimed already, so there is nothing to help with. Collect
            // then blocks until the worker on the oldest one is done.
            if (!ran) break;
        }
        Outstanding oldest = std::move(outstanding.front());
        outstanding.pop_front();
        const std::filesystem::path& path = oldest.path;
        std::shared_ptr<PreparedPackage> package = Collect(oldest.future, path);
        if (!package) continue;
        // The generic form separates folders with forward slashes, so editorOnly must hold UTF-8
        // paths written the same way or the lookup misses and the entry is not marked as hidden.
        const std::u8string generic = path.generic_u8string();
        const bool hidden = !editorOnly.empty() &&
                            editorOnly.count(std::string(generic.begin(), generic.end())) != 0;
        if (Register(path, *package, hidden)) ++registered;
    }
    return registered;
}

// The blocking counterpart of Pump. An id may be in flight, queued in requests or listed in
// deferred, and it is taken out of where it is found so that Pump does not prepare it again. An id
// found in none of them is passed over without an error and adds nothing to the total.
int AssetLibrary::LoadPackages(const std::vector<std::string>& ids) {
    if (reader) {
        // A process without a graphics device reads what its reader reads.
        const std::size_t before = entries.size();
        ReadPackages(ids);
        // Counted by the growth of the catalogue, so an entry that was merely refreshed in place
        // would not add to the result.
        return static_cast<int>(entries.size() - before);
    }
    std::set<std::string> seen;
    std::vector<std::filesystem::path> paths;
    int total = 0;
    for (const std::string& id : ids) {
        if (!seen.insert(id).second) continue;
        // The work has begun already, so waiting for it beats preparing the package twice. These
        // register at once, ahead of the paths gathered for LoadPrepared.
        if (const auto flying = inFlight.find(id); flying != inFlight.end()) {
            const std::filesystem::path path = flying->second.first;
            std::shared_ptr<PreparedPackage> package = Collect(flying->second.second, path);
            inFlight.erase(flying);
            if (package && Register(path, *package, false)) ++total;
            continue;
        }
        for (auto it = requests.begin(); it != requests.end(); ++it) {
            if (it->first == id) {
                paths.push_back(it->second);
                requests.erase(it);
                break;
            }
        }
        if (const auto listed = deferred.find(id); listed != deferred.end()) {
            paths.push_back(listed->second);
            deferred.erase(listed);
        }
    }
    total += LoadPrepared(paths, {});
    // Saving and signalling come once, after the whole batch, and are skipped when nothing was
    // registered.
    if (total > 0) {
        SaveVerifiedPackages();
        Changed();
    }
    return total;
}

// An entry that is merely listed counts as missing, while one whose load failed counts as present
// because its listedOnly was cleared. With "a" loaded and "b" listed, a scene using b, c, b and an
// empty id gives b and c, sorted and without repeats.
std::vector<std::string> MissingIds(const AssetLibrary& library, const Scene& scene) {
    std::set<std::string> present;
    for (const SceneAsset& entry : library.entries) {
        if (!entry.id.empty() && !entry.listedOnly) present.insert(entry.id);
    }
    std::set<std::string> missing;
    for (const SceneObject& object : scene.objects) {
        if (!object.asset.empty() && present.count(object.asset) == 0) missing.insert(object.asset);
    }
    return {missing.begin(), missing.end()};
}

int AssetLibrary::LoadScenePackages(const Scene& scene) {
    const std::vector<std::string> missing = MissingIds(*this, scene);
    return missing.empty() ? 0 : LoadPackages(missing);
}

// Never waits, so the caller repeats it between calls to Pump until it returns true. The loop goes
// on after the first missing id so that one call requests them all. An id that Request turns down
// does not hold the scene back.
bool AssetLibrary::ScenePackagesReady(const Scene& scene) {
    bool ready = true;
    for (const std::string& id : MissingIds(*this, scene)) {
        if (inFlight.count(id) != 0) {
            ready = false;
        } else if (Request(id)) {
            ready = false;
        }
    }
    return ready;
}

// Main thread only, since it uploads and changes entries. A listed entry with this id is filled in
// place and keeps its index; otherwise a new entry is appended. Failures are logged here, so
// callers just look at the result.
bool AssetLibrary::Register(const std::filesystem::path& manifestPath, PreparedPackage& package,
                            bool editorOnly) {
    if (package.unpublished) return false;
    // Without an "id" key the folder name serves, the same fallback LoadObjectPackage uses, so
    // both agree on the id: a manifest in a folder named pinho becomes "pinho".
    const std::string id =
        package.manifest.Text("id", Utf8Of(manifestPath.parent_path().filename()));
    std::string error;
    long long index = -1;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // An entry that is no longer listedOnly does not match. The package then goes to
        // AddPackage, where a duplicate id is refused.
        if (entries[i].listedOnly && entries[i].id == id) {
            index = static_cast<long long>(i);
            break;
        }
    }
    if (index >= 0) {
        const bool filled = LoadInto(index, manifestPath, package, error);
        // This reference must be taken after LoadInto, which appends to entries and may reallocate
        // it.
        SceneAsset& entry = entries[static_cast<std::size_t>(index)];
        // Cleared on failure too, so that MissingIds stops reporting an id whose package could not
        // be loaded.
        entry.listedOnly = false;
        if (!filled) {
            entry.loaded = false;
            platform::LogMessage(platform::LogLevel::Warning, "SCENE: %s", error.c_str());
            return false;
        }
    } else {
        index = AddPackage(manifestPath, error, &package);
        if (index < 0) {
            platform::LogMessage(platform::LogLevel::Warning, "SCENE: %s", error.c_str());
            return false;
        }
    }
    SceneAsset& entry = entries[static_cast<std::size_t>(index)];
    // Replaces the hidden flag LoadInto carried over from the listed entry: the caller's choice
    // and the manifest just read decide it now.
    entry.hidden = editorOnly || package.manifest.Text("publicar", "") == "nao";
    entry.residentBytes = package.bundleBytes;
    entry.lastUse = clock;
    return true;
}

// Returns the index of the appended entry, or -1 with the reason in error. The package is
// optional: without one, or when its manifest was not read, the manifest is loaded here.
int AssetLibrary::AddPackage(const std::filesystem::path& manifestPath, std::string& error,
                             PreparedPackage* package) {
    error.clear();
    Manifest manifest;
    if (package != nullptr && package->manifestRead) {
        manifest = package->manifest;
    } else if (!LoadManifest(manifestPath, manifest) || !AcceptedHeader(manifest.header)) {
        error = "Manifesto inválido: " + SourceLabel(manifestPath);
        return -1;
    }
    const std::string kind = manifest.Text("tipo", "");
    int index = -1;
    if (kind == "objeto") {
        index = LoadObjectPackage(manifestPath, error, -1, package);
    } else if (kind == "arvore") {
        index = LoadTreePackage(manifestPath, error, -1);
    } else if (kind == "textura") {
        error =
            "Pacote de textura (" + SourceLabel(manifestPath) + "); não entra no catálogo do mapa.";
        return -1;
    } else {
        error = "Tipo desconhecido em " + SourceLabel(manifestPath) + ": " + kind +
                " (use arvore ou objeto).";
        return -1;
    }
    if (index >= 0 && listFromIndex) RememberBounds(entries[static_cast<std::size_t>(index)]);
    return index;
}

// Fills an existing slot without changing its index. Trees are handled here because ReloadPackage
// accepts only object packages; the rest goes there with filling set.
bool AssetLibrary::LoadInto(long long index, const std::filesystem::path& manifestPath,
                            PreparedPackage& package, std::string& error) {
    if (package.manifestRead && package.manifest.Text("tipo", "") == "arvore") {
        if (index < 0 || static_cast<unsigned long long>(index) >= entries.size()) {
            error = "Entrada inválida.";
            return false;
        }
        const std::size_t at = static_cast<std::size_t>(index);
        // The tree loader refuses an id the catalogue already holds.
        const std::string id = entries[at].id;
        const bool hidden = entries[at].hidden;
        entries[at].id.clear();
        if (LoadTreePackage(manifestPath, error, index) < 0) {
            // The id was blanked for the loader's duplicate check, so a failure has to put it back
            // or the entry could no longer be found by id.
            entries[at].id = id;
            return false;
        }
        // The loader appended the new entry at the end. Filling slot 4 of 10 puts it at index 10,
        // moves it to 4 and pops the end, leaving 10 entries with their indexes unchanged.
        entries[at] = std::move(entries.back());
        entries.pop_back();
        entries[at].hidden = hidden;
        if (listFromIndex) RememberBounds(entries[at]);
        Changed();
        return true;
    }
    return ReloadPackage(index, error, &package, true);
}

// Appends the finished entry even when slot is given; the caller then moves it into the slot.
// Every failure returns before the push, so entries is unchanged by a failed call. A worker's
// manifest, bundle and textures are used when present, otherwise the files are read on this
// thread.
int AssetLibrary::LoadObjectPackage(const std::filesystem::path& manifestPath, std::string& error,
                                    long long slot, PreparedPackage* package) {
    const std::string label = SourceLabel(manifestPath);
    Manifest manifest;
    if (package != nullptr && package->manifestRead) {
        manifest = package->manifest;
    } else if (!LoadManifest(manifestPath, manifest) || !AcceptedHeader(manifest.header)) {
        error = "Manifesto inválido: " + label;
        return -1;
    }
    SceneAsset entry;
    entry.id = manifest.Text("id", Utf8Of(manifestPath.parent_path().filename()));
    if (!ValidAssetId(entry.id)) {
        error = "Id inválido em " + label + ": use só a-z, 0-9 e _.";
        return -1;
    }
    // When reloading, the caller has blanked the id of the old entry first, or the package would
    // be refused as a duplicate of itself.
    if (Find(entry.id) != nullptr) {
        error = "O id " + entry.id + " já está no catálogo; " + label + " ficou de fora.";
        return -1;
    }
    entry.name = manifest.Text("nome", entry.id);
    entry.category =
        manifest.Has("categoria") ? manifest.Text("categoria", "") : CategoryOf(manifestPath);
    const float size = manifest.Number("tamanho", 0.0f);
    // Zero stands for no usable size: a missing key, a negative number, infinity and NaN all end
    // up there.
    entry.size = std::isfinite(size) && size > 0.0f ? size : 0.0f;
    entry.manifestPath = manifestPath;
    entry.sourceLabel = label;
    const std::string modelName = manifest.Text("modelo", "modelo.glb");
    if (!SafePackageFile(modelName)) {
        error = OutsideMessage(entry.id);
        return -1;
    }
    const std::filesystem::path modelPath = manifestPath.parent_path() / FromUtf8(modelName);
    std::vector<float> hull;
    if (NamesBundle(modelName)) {
        // Declared outside the branches because bundle may point at it until the hull and
        // animations have been taken further down.
        AssetBundle loadedHere;
        AssetBundle* bundle = nullptr;
        DecodedTextures* textures = nullptr;
        if (package != nullptr && package->isBundle) {
            if (!package->bundleLoaded) {
                error =
                    "O asset compilado de " + entry.id + " não carregou: " + package->bundleError;
                return -1;
            }
            bundle = &package->bundle;
            textures = &package->textures;
        } else {
            std::string problem;
            if (!LoadAssetBundle(modelPath, loadedHere, problem)) {
                error = "O asset compilado de " + entry.id + " não carregou: " + problem;
                return -1;
            }
            bundle = &loadedHere;
            if (package != nullptr) textures = &package->textures;
        }
        if (bundle->meshes.empty()) {
            error = "O asset compilado de " + entry.id + " não tem malhas.";
            return -1;
        }
        entry.model = UploadAssetBundle(*bundle, textures, uploadMeshes);
        entry.bundleVersion = bundle->version;
        entry.loaded = entry.model.meshCount > 0;
        if (textures != nullptr && textures->missingCook) QueueTextureCook(modelPath);
        hull = bundle->hull;
        if (entry.model.meshCount == 0) {
            // A model without meshes may still own materials or textures, so it is released before
            // the local entry is discarded.
            ReleaseBundleModel(entry.model);
            error = "O asset compilado de " + entry.id + " não montou o modelo.";
            return -1;
        }
        if (!bundle->animations.empty()) {
            entry.character = true;
            int count = 0;
            // Clip names are copied into clipNames, while the animations themselves stay with the
            // entry; the null test covers a result without clips.
            entry.animations = BundleAnimations(*bundle, &count);
            entry.animationCount = count;
            for (int i = 0; i < count && entry.animations != nullptr; ++i) {
                entry.clipNames.emplace_back(entry.animations[i].name);
            }
        }
    } else {
        std::error_code ec;
        if (!std::filesystem::exists(modelPath, ec)) {
            error = "O modelo " + modelName + " de " + entry.id + " não existe.";
            return -1;
        }
        const std::string narrow = modelPath.string();
        entry.model = LoadModelFile(narrow.c_str());
        entry.loaded = entry.model.meshCount > 0;
        if (entry.model.meshCount == 0) {
            if (entry.model.materialCount > 0) ReleaseModel(entry.model, 0);
            entry.model = Model{};
            error = "O modelo " + modelName + " de " + entry.id + " não carregou.";
            return -1;
        }
        if (manifest.Number("personagem", 0.0f) > 0.0f) {
            entry.character = true;
            entry.characterModel = modelPath;
            int count = 0;
            ModelAnimation* clips = LoadModelFileAnimations(narrow.c_str(), &count);
            for (int i = 0; i < count && clips != nullptr; ++i)
                entry.clipNames.emplace_back(clips[i].name);
            // For a plain model file the clips are loaded just for their names and unloaded here,
            // while characterModel keeps the path of the file.
            if (clips != nullptr) UnloadModelFileAnimations(clips, count);
        }
    }
    std::string warning;
    PackageGeometry geometry = ReadPackageGeometry(manifest, manifestPath.parent_path(),
                                                   ModelBounds(entry.model), hull, warning);
    if (!warning.empty()) {
        platform::LogMessage(platform::LogLevel::Warning, "SCENE: %s: %s", entry.id.c_str(),
                             warning.c_str());
    }
    entry.pivotOriginal = geometry.originalPivot;
    entry.hullPoints = std::move(geometry.hullPoints);
    entry.compoundTriangles = std::move(geometry.meshPoints);
    entry.transform = geometry.fit;
    entry.bounds = geometry.bounds;
    SharpenModelTextures(entry.model);
    entry.loadGeneration = NextLoadGeneration();
    entry.dependencies = PackageDependencies(manifest);
    // Moved last, since the geometry and the dependencies above are still read from the manifest.
    entry.manifest = std::move(manifest);
    // Positions start at 1 and use the final slot, not the temporary place at the end. Slot 4
    // gives 5, and appending to 10 entries gives 11. With generation 7, slot 4 passes (5 << 32) |
    // 7 = 21474836487 to Resolve.
    const std::uint64_t position =
        slot >= 0 ? static_cast<std::uint64_t>(slot) + 1 : entries.size() + 1;
    Resolve(entry, (position << 32) | generation);
    entries.push_back(std::move(entry));
    return static_cast<int>(entries.size() - 1);
}

// Replaces the entry's model with what its package holds now, keeping index, hidden and lastUse. A
// failure after the first two checks leaves the entry in place without a model.
bool AssetLibrary::ReloadPackage(long long index, std::string& error, PreparedPackage* package,
                                 bool filling) {
    if (index < 0 || static_cast<unsigned long long>(index) >= entries.size()) {
        error = "Entrada inválida.";
        return false;
    }
    const std::size_t at = static_cast<std::size_t>(index);
    if (entries[at].manifestPath.empty() || entries[at].treeIndex >= 0) {
        error = "Só pacotes de objeto da biblioteca podem ser recarregados.";
        return false;
    }
    const std::filesystem::path manifestPath = entries[at].manifestPath;
    const std::string id = entries[at].id;
    const double lastUse = entries[at].lastUse;
    const bool hidden = entries[at].hidden;
    std::set<unsigned> released;
    // The old model goes before the new one is loaded, so the two do not occupy GPU memory
    // together. The price is that a failed reload cannot fall back on it.
    ReleaseAssetModel(entries[at], released);
    entries[at].loaded = false;
    entries[at].loadGeneration = NextLoadGeneration();
    entries[at].id.clear();
    if (LoadObjectPackage(manifestPath, error, index, package) < 0) {
        entries[at].id = id;
        // The model is gone even though the reload failed, so revision moves here whether or not
        // this was a first fill.
        ++revision;
        return false;
    }
    entries[at] = std::move(entries.back());
    entries.pop_back();
    entries[at].hidden = hidden;
    entries[at].lastUse = lastUse;
    // Uses the id from the manifest just read. Without this, RequestAll or LoadPackages would take
    // up a package that is already loaded.
    deferred.erase(entries[at].id);
    // Filling a listed entry for the first time leaves revision alone; replacing one that was
    // already loaded raises it.
    if (!filling) ++revision;
    if (listFromIndex) RememberBounds(entries[at]);
    Changed();
    return true;
}

void SharpenModelTextures(Model& model) {
    for (int m = 0; m < model.materialCount && model.materials != nullptr; ++m) {
        if (model.materials[m].maps == nullptr) continue;
        Texture& texture = model.materials[m].maps[0].texture;
        // Skips materials without a texture and textures one pixel wide, where mip levels would
        // change nothing across the width.
        if (texture.id == 0 || texture.width <= 1) continue;
        // Trilinear filtering blends between mip levels, so a missing chain is built before the
        // filter is set. A texture that already brings two or more levels keeps them.
        if (texture.mipmaps < 2) rhi::GenerateMipmaps(texture);
        rhi::SetFilter(texture, rhi::Filter::Trilinear);
    }
}

}  // namespace quorin::core
