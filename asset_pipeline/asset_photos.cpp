// Asset photos: keys from the package folder's stamp, files in the per-user
// cache, the off-screen shot and the want and sweep queues.
#include "asset_pipeline/asset_photos.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

#include "asset_pipeline/asset_index.h"
#include "asset_pipeline/asset_library.h"
#include "core/foundation/durable_write.h"
#include "core/foundation/fnv.h"
#include "core/foundation/vec.h"
#include "core/gpu_assets/device_session.h"
#include "core/platform/window.h"
#include "core/rhi/api.h"
#include "core/rhi/frame_state.h"
#include "core/rhi/image_draw.h"
#include "core/rhi/image_edit.h"

namespace quorin::core {
namespace {

// The shot is drawn at twice the stored 192 x 144 in both directions, so the resize at the end of
// Shoot averages out jagged edges.
constexpr int kTargetWidth = 384;
constexpr int kTargetHeight = 288;
// Upper limit on the entries one Step examines in the sweep, since each look may have to stamp a
// package folder and ask the disk for a file.
constexpr int kSweepLook = 16;

// Appends the low byte first whatever the host's byte order, so the same inputs hash to the same
// key: 0x0102 becomes 02 01 and six zero bytes.
void PutLittle(std::string& bytes, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFFu));
}

// Also turns away the -1 that IndexOf returns for an unknown id, so callers can pass its result on
// without a check of their own.
bool Inside(const AssetLibrary& library, long long index) {
    return index >= 0 && static_cast<unsigned long long>(index) < library.entries.size();
}

long long IndexOf(const AssetLibrary& library, const std::string& id) {
    for (std::size_t i = 0; i < library.entries.size(); ++i) {
        if (library.entries[i].id == id) return static_cast<long long>(i);
    }
    return -1;
}

// Step starts no load of its own while this is true, which keeps its packages from competing with
// loads requested elsewhere.
bool Busy(const AssetLibrary& library) {
    return !library.requests.empty() || !library.inFlight.empty();
}

}  // namespace

AssetPhotos::~AssetPhotos() { Release(); }

std::filesystem::path AssetPhotos::DefaultFolder() {
    const std::filesystem::path cache = UserCacheFolder();
    if (cache.empty()) return {};
    return cache / "fotos";
}

// The key is padded to 16 hex digits, so key 1 gives "0000000000000001.png". That is 20 characters
// and a terminator, well inside the buffer.
std::filesystem::path AssetPhotos::File(std::uint64_t key) const {
    char name[32];
    std::snprintf(name, sizeof name, "%016llx.png", static_cast<unsigned long long>(key));
    return folder / name;
}

// Computes the key once per catalogue index and then answers from the memo while the load
// generation and manifest path stay the same. The background is hashed but not compared here, so
// after a colour change the memos must be cleared, as Forget does, before new keys appear.
std::uint64_t AssetPhotos::Key(const AssetLibrary& library, long long index) {
    if (!Inside(library, index)) return 0;
    const SceneAsset& entry = library.entries[static_cast<std::size_t>(index)];
    if (entry.manifestPath.empty() || entry.retired || entry.id.empty()) return 0;
    const auto at = static_cast<std::size_t>(index);
    if (memos.size() <= at) memos.resize(at + 1);
    Memo& memo = memos[at];
    if (memo.valid && memo.loadGeneration == entry.loadGeneration &&
        memo.packagePath == entry.manifestPath) {
        return memo.key;
    }
    // The memo is marked valid before the folder is stamped, so a stamp of 0 is remembered too, as
    // key 0, and the folder is not scanned again on each call.
    memo = Memo{};
    memo.valid = true;
    memo.loadGeneration = entry.loadGeneration;
    memo.packagePath = entry.manifestPath;
    // The same scan fills in folderBytes, which Step later compares with sizeLimit.
    const std::uint64_t stamp =
        PackageFolderStamp(entry.manifestPath.parent_path(), &memo.folderBytes);
    if (stamp == 0) return 0;
    std::string bytes;
    // The layout is 8 bytes of version, the id, 4 of colour and 8 of stamp. Since the id is the
    // one part of variable length, two different sets of inputs cannot give the same bytes. Any
    // change of order or width changes the keys and so orphans the stored photos.
    PutLittle(bytes, PhotoVersion);
    bytes += entry.id;
    bytes.push_back(static_cast<char>(background.r));
    bytes.push_back(static_cast<char>(background.g));
    bytes.push_back(static_cast<char>(background.b));
    bytes.push_back(static_cast<char>(background.a));
    PutLittle(bytes, stamp);
    std::uint64_t key = Fnv1a64(bytes, FnvSeed);
    // 0 means "no photo possible" throughout the class, so a hash that happens to be 0 is moved to
    // 1.
    if (key == 0) key = 1;
    memo.key = key;
    return key;
}

// Remembers hits only. A known key is answered without touching the disk, while a miss is looked
// up again each time, so a file that appears later is still found.
bool AssetPhotos::Has(std::uint64_t key) {
    if (key == 0 || folder.empty()) return false;
    if (onDisk.count(key) != 0) return true;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(File(key), ec)) return false;
    onDisk.insert(key);
    return true;
}

Image AssetPhotos::Read(std::uint64_t key) {
    if (key == 0 || folder.empty()) return Image{};
    const std::filesystem::path file = File(key);
    std::ifstream in(file, std::ios::binary);
    if (!in) return Image{};
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Closed before the checks below, because some platforms refuse to remove a file that is still
    // open.
    in.close();
    Image image;
    // The decoder takes its length as an int, so larger files are not handed over and count as
    // unusable.
    if (!bytes.empty() && bytes.size() <= 0x7FFFFFFF) {
        image = DecodeImage(".png", reinterpret_cast<const unsigned char*>(bytes.data()),
                            static_cast<int>(bytes.size()));
    }
    if (image.data == nullptr || image.width != kWidth || image.height != kHeight) {
        // A damaged or foreign file would keep the entry from ever being
        // photographed again: drop it so the next step takes a new photo.
        FreeImage(image);
        std::error_code ec;
        std::filesystem::remove(file, ec);
        onDisk.erase(key);
        return Image{};
    }
    onDisk.insert(key);
    ++reads;
    return image;
}

// Encodes in memory first, so a failed encode leaves any stored file alone. The key joins onDisk
// only after the write succeeds; otherwise Has would report a photo that does not exist and the
// entry would not be chosen again.
bool AssetPhotos::Write(std::uint64_t key, const Image& image) {
    if (key == 0 || folder.empty() || image.data == nullptr) return false;
    int size = 0;
    unsigned char* png = EncodeImage(image, ".png", &size);
    if (png == nullptr || size <= 0) {
        std::free(png);
        return false;
    }
    const std::string bytes(reinterpret_cast<const char*>(png), static_cast<std::size_t>(size));
    std::free(png);
    std::error_code ec;
    // An error here is ignored on purpose of flow: if the folder is really missing, the write
    // below fails and reports it.
    std::filesystem::create_directories(folder, ec);
    if (WriteFileDurably(File(key), bytes, FileEncoding::Binary).code != 0) return false;
    onDisk.insert(key);
    return true;
}

// Draws the entry and returns pixels the caller must free. It needs a ready window and a loaded
// entry. The target and the preview renderer are created on first use and reused until Release.
Image AssetPhotos::Shoot(AssetLibrary& library, long long index) {
    if (!Inside(library, index) || !platform::WindowReady()) return Image{};
    SceneAsset& entry = library.entries[static_cast<std::size_t>(index)];
    if (!entry.loaded) return Image{};
    if (target.id == 0) {
        target = rhi::CreateRenderTarget(kTargetWidth, kTargetHeight);
        if (target.id == 0) return Image{};
        rhi::SetFilter(target.texture, rhi::Filter::Bilinear);
    }
    if (!previewReady) {
        preview.Init();
        previewReady = true;
    }
    // Meshes kept on the CPU only get buffers for this photo.
    struct Made {
        Mesh* mesh;
        unsigned* ids;
    };
    std::vector<Made> made;
    for (int m = 0; m < entry.model.meshCount && entry.model.meshes != nullptr; ++m) {
        Mesh& mesh = entry.model.meshes[m];
        if (mesh.vertices == nullptr || mesh.vaoId != 0) continue;
        // The old vboId pointer is saved before the call below can replace it; the clean-up
        // compares against it to tell a newly allocated array from the model's own.
        made.push_back({&mesh, mesh.vboId});
        rhi::CreateMeshBuffers(mesh, false);
    }

    const BoundingBox& box = entry.bounds;
    const float cx = (box.min.x + box.max.x) / 2.0f;
    const float cz = (box.min.z + box.max.z) / 2.0f;
    // The camera aims slightly below mid-height and backs off in proportion to the longest side e.
    // For a box 1 x 2 x 1 standing at y = 0, e is 2, the target height 0.96 and the offset (2.1,
    // 1.36, 2.56). The floor of 0.05 keeps the camera apart from its target when the box is flat
    // or empty.
    const float ty = box.min.y + 0.48f * (box.max.y - box.min.y);
    const float e =
        std::max({0.05f, box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z});
    Camera3D camera;
    camera.position = Vector3{cx + 1.05f * e, ty + 0.68f * e, cz + 1.28f * e};
    camera.target = Vector3{cx, ty, cz};
    camera.up = Vector3{0.0f, 1.0f, 0.0f};
    camera.fovy = 42.0f;
    camera.projection = CAMERA_PERSPECTIVE;

    rhi::BeginTarget(target);
    rhi::ClearTarget(background);
    rhi::BeginCamera(camera);
    preview.Draw(entry.model, entry.transform, camera.position);
    if (entry.treeIndex >= 0 && static_cast<std::size_t>(entry.treeIndex) < library.trees.size() &&
        library.leafMaterial.maps != nullptr) {
        const AssembledTree& tree = library.trees[static_cast<std::size_t>(entry.treeIndex)];
        // Leaves live in tree space: undo the trunk fit, then follow the entry.
        const Matrix leaves = rhi::ops::Multiply(vec::Invert(tree.trunkFit), entry.transform);
        DrawTreeLeaves(tree, library.leafMaterial, leaves);
    }
    rhi::EndCamera();
    // Flushed while the target is still bound, so that batched geometry ends up in the photo and
    // not in whatever is drawn to next.
    rhi::FlushBatch();
    rhi::EndTarget();
    Image image = rhi::ReadTexture(target.texture);

    // Only the buffers made above go; the model's vertex arrays stay.
    for (const Made& m : made) {
        Mesh& mesh = *m.mesh;
        if (mesh.vboId != nullptr) {
            for (int slot = 0; slot < kMeshBufferSlots; ++slot) {
                if (mesh.vboId[slot] != 0) rhi::DestroyVertexBuffer(mesh.vboId[slot]);
            }
            if (mesh.vboId != m.ids) std::free(mesh.vboId);
        }
        if (mesh.vaoId != 0) rhi::DestroyVertexArray(mesh.vaoId);
        // Puts the mesh back as it was found. With vaoId at 0, a later shot again sees it as held
        // on the CPU only and makes fresh buffers.
        mesh.vboId = m.ids;
        mesh.vaoId = 0;
    }

    if (image.data == nullptr) return Image{};
    FlipImageVertically(&image);
    // Read rejects and deletes files of any other size, so this must happen before the image
    // reaches Write.
    ResizeImage(&image, kWidth, kHeight);
    ++shots;
    return image;
}

// The file is written before the callback runs, because the callback may move the pixels out;
// FreeImage then releases whatever is left. When the key is 0 Write refuses, but the callback
// still gets the image.
void AssetPhotos::Take(AssetLibrary& library, long long index, const PhotoCallback& photo) {
    Image image = Shoot(library, index);
    if (image.data == nullptr) return;
    Write(Key(library, index), image);
    if (photo) photo(index, image);
    FreeImage(image);
}

// Queues an id once, in order of arrival, with wantedSet mirroring the deque to catch repeats.
// Whether a photo already exists is not checked here; Candidate sorts that out when Step takes the
// id.
void AssetPhotos::Want(const AssetLibrary& library, long long index) {
    if (!Inside(library, index)) return;
    const SceneAsset& entry = library.entries[static_cast<std::size_t>(index)];
    if (entry.id.empty() || entry.retired || skipped.count(entry.id) != 0) return;
    if (wantedSet.insert(entry.id).second) wanted.push_back(entry.id);
}

// A load already under way is not cancelled: only its wanted mark is cleared, and Step still
// finishes the photo.
void AssetPhotos::Drop(const std::string& id) {
    if (id == pending) pendingWanted = false;
    if (wantedSet.erase(id) != 0) {
        wanted.erase(std::remove(wanted.begin(), wanted.end(), id), wanted.end());
    }
}

// Calling Key here has a side effect Step relies on: when this returns true, memos has a slot for
// the index with folderBytes filled in.
bool AssetPhotos::Candidate(const AssetLibrary& library, long long index) {
    if (!Inside(library, index)) return false;
    const SceneAsset& entry = library.entries[static_cast<std::size_t>(index)];
    if (entry.retired || !(entry.loaded || entry.listedOnly) || entry.manifestPath.empty() ||
        skipped.count(entry.id) != 0) {
        return false;
    }
    const std::uint64_t key = Key(library, index);
    return key != 0 && !Has(key);
}

// Advances by one small move per call. A package that is not loaded needs at least two: one call
// requests it and records it in pending, and a later one photographs it. Hence -1 can also mean
// that a load was started or is still awaited.
long long AssetPhotos::Step(AssetLibrary& library, const KeepCallback& keep,
                            const PhotoCallback& photo) {
    // Skipped ids are refused by Want and Candidate until Forget or Release, so a failing package
    // is not requested over and over.
    auto giveUp = [&](const std::string& id) {
        skipped.insert(id);
        ++failures;
        pending.clear();
    };
    if (!pending.empty()) {
        const long long index = IndexOf(library, pending);
        if (index < 0 || library.entries[static_cast<std::size_t>(index)].retired) {
            pending.clear();
            return -1;
        }
        const SceneAsset& entry = library.entries[static_cast<std::size_t>(index)];
        // Still listed only, so the load has not arrived. While the library is busy this waits;
        // once it is idle the request is gone without a result and is made again.
        if (entry.listedOnly) {
            if (Busy(library)) return -1;
            if (!library.Request(pending)) giveUp(entry.id);
            return -1;
        }
        const std::string id = pending;
        pending.clear();
        // No longer listed only, yet not loaded: the load ended without a model, which counts as a
        // failure.
        if (!entry.loaded) {
            skipped.insert(id);
            ++failures;
            return -1;
        }
        Take(library, index, photo);
        // Reached only for packages Step requested itself. Without a keep callback the package is
        // unloaded.
        if (pendingUnload && (!keep || !keep(id))) library.UnloadPackage(index);
        return index;
    }
    if (Busy(library)) return -1;

    long long chosen = -1;
    bool fromWanted = false;
    // Wanted ids go before the sweep. Ids that have vanished, been retired or already have a photo
    // fall out here, and the loop goes on to the next.
    while (!wanted.empty() && chosen < 0) {
        const std::string id = wanted.front();
        wanted.pop_front();
        wantedSet.erase(id);
        const long long index = IndexOf(library, id);
        if (Candidate(library, index)) {
            chosen = index;
            fromWanted = true;
        }
    }
    if (chosen < 0) {
        if (!sweep || sweepDone) return -1;
        for (int looked = 0; looked < kSweepLook && chosen < 0; ++looked) {
            if (sweepCursor >= library.entries.size()) break;
            // The cursor moves on even when the entry is rejected, so a pass looks at each index
            // once. With 40 entries and no candidate, three calls look at 16, 16 and 8.
            const auto index = static_cast<long long>(sweepCursor++);
            if (!Candidate(library, index)) continue;
            // The size limit holds for swept entries only; a wanted one is loaded whatever its
            // size.
            if (memos[static_cast<std::size_t>(index)].folderBytes > sizeLimit) {
                ++oversizedSkips;
                continue;
            }
            chosen = index;
        }
        if (sweepCursor >= library.entries.size()) sweepDone = true;
        if (chosen < 0) return -1;
    }

    SceneAsset& entry = library.entries[static_cast<std::size_t>(chosen)];
    // Already loaded by someone else, so it is photographed at once and left loaded.
    if (entry.loaded) {
        Take(library, chosen, photo);
        return chosen;
    }
    pending = entry.id;
    pendingUnload = true;
    pendingWanted = fromWanted;
    if (library.Request(entry.id)) {
        ++packageLoads;
    } else {
        giveUp(entry.id);
    }
    return -1;
}

// Makes keys be computed anew, gives skipped entries another chance and restarts the sweep. onDisk
// can stay because it is indexed by key, and the wanted queue and a pending load carry on.
void AssetPhotos::Forget() {
    memos.clear();
    skipped.clear();
    sweepCursor = 0;
    sweepDone = false;
}

// Frees the graphics objects and clears the queues and caches, leaving the settings and counters.
// Resetting target and previewReady makes a second call harmless and lets Shoot build both again.
void AssetPhotos::Release() {
    if (target.id != 0) ReleaseRenderTexture(target, 0);
    target = RenderTexture{};
    if (previewReady) preview.Release();
    previewReady = false;
    memos.clear();
    onDisk.clear();
    wanted.clear();
    wantedSet.clear();
    skipped.clear();
    pending.clear();
    sweepCursor = 0;
    sweepDone = false;
}

}  // namespace quorin::core
