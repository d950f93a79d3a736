#pragma once
// Photos of catalogue entries: the entry's model (and a tree's leaves) drawn
// into an off-screen target, read back at 192 x 144 and kept as PNG files in
// the per-user cache under a key that changes with the package's files, its
// id and the background. `Step` does the background work: one wanted or swept
// entry a step, loading its package through the library and unloading it
// afterwards. Main thread only.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/render/surface_preview.h"
#include "core/rhi/image.h"
#include "core/rhi/types.h"

namespace quorin::core {

class AssetLibrary;

// Format version of stored photos; raising it retires every photo.
inline constexpr std::uint64_t PhotoVersion = 1;

class AssetPhotos {
public:
    static constexpr int kWidth = 192;
    static constexpr int kHeight = 144;

    struct Memo {
        bool valid = false;
        std::filesystem::path packagePath;
        std::uint32_t loadGeneration = 0;
        std::uint64_t key = 0;
        std::uint64_t folderBytes = 0;
    };
    // Takes the catalogue index and the image; may move the pixels out.
    using PhotoCallback = std::function<void(long long index, Image& image)>;
    // True when the package of that id must stay loaded.
    using KeepCallback = std::function<bool(const std::string& id)>;

    AssetPhotos() = default;
    ~AssetPhotos();
    AssetPhotos(const AssetPhotos&) = delete;
    AssetPhotos& operator=(const AssetPhotos&) = delete;

    std::filesystem::path folder;  // empty keeps no files
    Color background{38, 38, 42, 255};
    bool sweep = false;
    std::uint64_t sizeLimit = 268435456;
    std::vector<Memo> memos;  // by catalogue index
    std::set<std::uint64_t> onDisk;
    std::deque<std::string> wanted;
    std::set<std::string> wantedSet;
    std::set<std::string> skipped;
    std::string pending;
    bool pendingUnload = false;
    bool pendingWanted = false;
    std::uint64_t sweepCursor = 0;
    bool sweepDone = false;
    RenderTexture target{};
    SurfacePreview preview;
    bool previewReady = false;
    int shots = 0;
    int reads = 0;
    int packageLoads = 0;
    int failures = 0;
    int oversizedSkips = 0;

    // "fotos" in the per-user cache folder; empty when there is none.
    static std::filesystem::path DefaultFolder();
    std::filesystem::path File(std::uint64_t key) const;
    // 0 when the entry cannot have a stored photo.
    std::uint64_t Key(const AssetLibrary& library, long long index);
    bool Has(std::uint64_t key);
    // Empty when there is no usable photo; a stored file that is not a PNG of
    // 192 x 144 is removed and its key forgotten, so the entry is photographed again.
    Image Read(std::uint64_t key);
    bool Write(std::uint64_t key, const Image& image);
    // 192 x 144, or empty when the entry cannot be drawn.
    Image Shoot(AssetLibrary& library, long long index);
    void Take(AssetLibrary& library, long long index, const PhotoCallback& photo);
    void Want(const AssetLibrary& library, long long index);
    void Drop(const std::string& id);
    // The catalogue index photographed, or -1.
    long long Step(AssetLibrary& library, const KeepCallback& keep, const PhotoCallback& photo);
    void Forget();
    void Release();

private:
    bool Candidate(const AssetLibrary& library, long long index);
};

}  // namespace quorin::core
