/*
 * Keeps a folder of cooked textures named after their content and fills it from asset bundles.
 * QueueTextureCook collects bundle files; a self-resubmitting background job, or
 * CookPendingTextures on the calling thread, passes them to CookBundleFile, which cooks whatever
 * the folder lacks. ReadCooked looks a texture up by the same name. SetTextureCache has to succeed
 * before files are accepted, and StartTextureCooking before the background job runs. One lock
 * guards the folder and another the queue, and neither is held while a bundle is loaded or cooked.
 */
#include "core/gpu_assets/texture_cook_cache.h"

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>

#include "core/foundation/asset_bundle.h"
#include "core/foundation/asset_bundle_storage.h"
#include "core/foundation/environment.h"
#include "core/foundation/jobs.h"
#include "core/foundation/path_text.h"
#include "core/platform/log.h"
#include "core/platform/window.h"
#include "core/rhi/api.h"
#include "core/rhi/material_maps.h"

namespace quorin::core {

namespace fs = std::filesystem;

namespace {

// Priority of the cook job: below every other job of the system.
constexpr std::int32_t kCookPriority = -2000;
// Largest side a bundle texture is decoded at for cooking.
constexpr int kDecodeMaximumSide = 16384;

// Guards textureCache; compressedReady mirrors whether a folder is set, so the frequent check
// needs no lock.
std::mutex cacheLock;
fs::path textureCache;  // empty: the cache is off
std::atomic<bool> compressedReady{false};

// Guards the queue, the map of known files and the two flags below.
std::mutex cookLock;
std::deque<fs::path> cookQueue;
// The write time each bundle had when it was last queued.
std::map<fs::path, fs::file_time_type> cookKnown;
bool cookAllowed = false;
// True from the moment a caller claims the job until the job finds the queue empty or a submission
// is refused, which keeps a second job from starting.
bool cookRunning = false;

// The per-user cache folder: LOCALAPPDATA when set and not empty, else the
// XDG cache folder (an absolute one), else ~/.cache.
fs::path CacheBase() {
    const std::string local = EnvironmentVariable("LOCALAPPDATA");
    if (!local.empty()) return PathFromUtf8(local);
    const std::string xdg = EnvironmentVariable("XDG_CACHE_HOME");
    if (!xdg.empty() && PathFromUtf8(xdg).is_absolute()) return PathFromUtf8(xdg);
    const std::string home = EnvironmentVariable("HOME");
    if (!home.empty()) return PathFromUtf8(home) / ".cache";
    return {};
}

char UsageLetter(TextureUsage usage) {
    switch (usage) {
        case TextureUsage::Colour:
            return 'c';
        case TextureUsage::Normal:
            return 'n';
        default:
            return 'd';
    }
}

// Pads with leading zeros up to the minimum; longer values are not cut. Sixteen characters hold
// any 64-bit value in hex.
void AppendHex(std::string& out, std::uint64_t value, int minimumDigits) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, value, 16).ptr;
    const auto length = static_cast<int>(end - digits);
    for (int i = length; i < minimumDigits; ++i) out.push_back('0');
    out.append(digits, end);
}

void AppendDecimal(std::string& out, long long value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

void SubmitCook();

void CookJob(const jobs::JobContext&) {
    fs::path next;
    {
        std::lock_guard<std::mutex> lock(cookLock);
        if (cookQueue.empty()) {
            // Cleared under the same lock that saw the empty queue. A file queued at that moment
            // is therefore either found here or meets a false flag and submits a new job.
            cookRunning = false;
            return;
        }
        next = std::move(cookQueue.front());
        cookQueue.pop_front();
    }
    // Runs without the lock, so queueing never waits for a cook. The textures go one after
    // another, which keeps the background work to a single job.
    CookBundleFile(next, false);
    SubmitCook();
}

// One cook job at a time: it cooks one bundle file and submits itself again
// until the queue is empty. A refused submission lets the next queueing retry.
void SubmitCook() {
    static jobs::JobOwner owner;
    if (!jobs::SharedScheduler().Submit(jobs::Queue::Compute, owner, kCookPriority, CookJob)) {
        std::lock_guard<std::mutex> lock(cookLock);
        cookRunning = false;
    }
}

struct CookTask {
    std::size_t texture;
    TextureUsage usage;
    fs::path path;
};

}  // namespace

fs::path DefaultTextureCache() {
    const fs::path base = CacheBase();
    if (base.empty()) return {};
    return base / "QUORIN" / "cache" / "texturas";
}

// Turns the cache off for an empty folder, before the window is ready, or without compressed
// texture support. A failed creation is not checked by itself: what counts is whether a directory
// exists afterwards.
void SetTextureCache(const fs::path& folder) {
    bool usable = false;
    if (!folder.empty() && platform::WindowReady() && rhi::CompressedTexturesSupported()) {
        std::error_code ec;
        fs::create_directories(folder, ec);
        usable = fs::is_directory(fs::status(folder, ec));
    }
    {
        std::lock_guard<std::mutex> lock(cacheLock);
        textureCache = usable ? folder : fs::path();
    }
    // Set after the folder, so when the cache is switched on, a true flag means the path is
    // already in place. While it is switched off a caller may still see true with an empty folder,
    // which CookBundleFile answers by returning 0.
    compressedReady.exchange(usable);
}

bool TextureCacheOn() { return compressedReady.load(); }

void StartTextureCooking() {
    std::unique_lock<std::mutex> lock(cookLock);
    cookAllowed = true;
    if (cookQueue.empty() || cookRunning) return;
    cookRunning = true;
    // SubmitCook takes cookLock itself when a submission is refused, and the mutex is not
    // recursive, so holding it here would deadlock.
    lock.unlock();
    SubmitCook();
}

void QueueTextureCook(const fs::path& bundleFile) {
    // Nothing is recorded while the cache is off, so the same file can be queued once it is on.
    if (!compressedReady.load() || bundleFile.empty()) return;
    std::error_code ec;
    fs::file_time_type stamp = fs::last_write_time(bundleFile, ec);
    // A file whose time cannot be read gets a fixed stamp, so repeated calls queue it once rather
    // than each time.
    if (ec) stamp = fs::file_time_type::min();
    std::unique_lock<std::mutex> lock(cookLock);
    const auto known = cookKnown.find(bundleFile);
    // An unchanged file is dropped even after its cook has finished; a new write time queues it
    // again.
    if (known != cookKnown.end() && known->second == stamp) return;
    cookKnown[bundleFile] = stamp;
    cookQueue.push_back(bundleFile);
    if (!cookAllowed || cookRunning) return;
    cookRunning = true;
    lock.unlock();
    SubmitCook();
}

// Takes the whole queue in one swap and cooks it here, spreading each file's textures over the
// scheduler. A bundle the background job has already taken is not waited for or counted.
std::uint64_t CookPendingTextures() {
    std::deque<fs::path> taken;
    {
        std::lock_guard<std::mutex> lock(cookLock);
        taken.swap(cookQueue);
    }
    std::uint64_t written = 0;
    for (const fs::path& file : taken) written += CookBundleFile(file, true);
    return written;
}

fs::path TextureCacheDirectory() {
    std::lock_guard<std::mutex> lock(cacheLock);
    return textureCache;
}

// Mixes in the length first, then whole 8-byte words, then the leftover bytes singly: 19 bytes
// make two words and three single steps. Words are assembled byte by byte, so the result does not
// depend on the host. It is part of the file name, so changing any step orphans every file already
// cached.
std::uint64_t ContentHash(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t x = static_cast<std::uint64_t>(bytes.size()) ^ 0x9e3779b97f4a7c15ull;
    const std::size_t words = bytes.size() / 8;
    for (std::size_t i = 0; i < words; ++i) {
        std::uint64_t w = 0;
        for (int b = 0; b < 8; ++b) w |= static_cast<std::uint64_t>(bytes[i * 8 + b]) << (8 * b);
        x ^= w;
        x *= 0xff51afd7ed558ccdull;
        x ^= x >> 32;
    }
    for (std::size_t i = words * 8; i < bytes.size(); ++i) {
        x ^= bytes[i];
        x *= 0x100000001b3ull;
    }
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ull;
    x ^= x >> 33;
    return x;
}

std::vector<std::uint8_t> UsagesOf(const AssetBundle& bundle) {
    std::vector<std::uint8_t> usages(bundle.textures.size(), 0);
    // Each bit is 1 << TextureUsage, the form CookBundleFile tests: slots 0 and 4 mean colour, 1
    // and 3 data, 2 normal. A texture used in slots 0 and 2 gets 1 | 4 = 5 and is cooked twice.
    static constexpr std::uint8_t kSlotBits[5] = {1, 2, 4, 2, 1};
    for (const SurfaceMaterial& material : bundle.materials) {
        for (int slot = 0; slot < 5; ++slot) {
            const std::int32_t t = material.slots[slot].texture;
            // Skips empty slots and indices past the texture list; a texture no material refers to
            // stays 0.
            if (t >= 0 && static_cast<std::size_t>(t) < usages.size()) usages[t] |= kSlotBits[slot];
        }
    }
    return usages;
}

// Hash 0x2a, 4096 bytes, 512 x 256, encoding value 1 and colour give
// 000000000000002a_1000_512x256_1_c.qrntex. Writer and reader both build names here, so they
// cannot drift apart.
fs::path CookedPath(const fs::path& folder, std::uint64_t hash, const BundleTexture& texture,
                    TextureUsage usage) {
    std::string name;
    name.reserve(96);
    AppendHex(name, hash, 16);
    name.push_back('_');
    AppendHex(name, static_cast<std::uint64_t>(texture.bytes.size()), 1);
    name.push_back('_');
    AppendDecimal(name, texture.width);
    name.push_back('x');
    AppendDecimal(name, texture.height);
    name.push_back('_');
    AppendDecimal(name, static_cast<std::int32_t>(texture.encoding));
    name.push_back('_');
    name.push_back(UsageLetter(usage));
    name += ".qrntex";
    return folder / name;
}

// Null for a missing file as well as for one ReadCookedTexture refuses; the caller then has to
// fall back to the source texture.
std::shared_ptr<CookedTexture> ReadCooked(const fs::path& folder, std::uint64_t hash,
                                          const BundleTexture& texture, TextureUsage usage) {
    auto cooked = std::make_shared<CookedTexture>();
    if (!ReadCookedTexture(CookedPath(folder, hash, texture, usage), CookedFormat(usage),
                           *cooked)) {
        return nullptr;
    }
    return cooked;
}

// Any encoding other than PNG is given a .jpg name. On success the caller owns the image and must
// free it.
Image DecodeBundleImage(const BundleTexture& texture, int index) {
    std::string error;
    const char* name = texture.encoding == TextureEncodingPng ? "textura.png" : "textura.jpg";
    Image image =
        DecodeMaterialImage(name, texture.bytes.data(), static_cast<int>(texture.bytes.size()),
                            error, kDecodeMaximumSide);
    if (image.data == nullptr) {
        platform::LogMessage(platform::LogLevel::Warning,
                             "ASSET: textura %d do pacote não decodificou: %s", index,
                             error.c_str());
    }
    return image;
}

std::uint64_t CookBundleFile(const fs::path& bundleFile, bool parallel) {
    const fs::path folder = TextureCacheDirectory();
    if (folder.empty()) return 0;
    AssetBundle bundle;
    std::string problem;
    if (!LoadAssetBundle(bundleFile, bundle, problem)) return 0;
    const std::vector<std::uint8_t> usages = UsagesOf(bundle);
    std::vector<CookTask> tasks;
    for (std::size_t t = 0; t < bundle.textures.size(); ++t) {
        const BundleTexture& texture = bundle.textures[t];
        if (texture.encoding == TextureEncodingRaw || usages[t] == 0) continue;
        const std::uint64_t hash = ContentHash(texture.bytes);
        for (int k = 0; k < 3; ++k) {
            if ((usages[t] & (1 << k)) == 0) continue;
            const auto usage = static_cast<TextureUsage>(k);
            fs::path path = CookedPath(folder, hash, texture, usage);
            std::error_code ec;
            // Files already present are skipped, so cooking an unchanged bundle again only costs
            // the load and the hashing.
            if (fs::exists(fs::status(path, ec))) continue;
            tasks.push_back({t, usage, std::move(path)});
        }
    }
    // Atomic because run may execute on several threads at once.
    std::atomic<std::uint64_t> written{0};
    const auto run = [&](std::uint64_t i) {
        const CookTask& task = tasks[static_cast<std::size_t>(i)];
        Image image =
            DecodeBundleImage(bundle.textures[task.texture], static_cast<int>(task.texture));
        if (image.data == nullptr) return;
        if (image.format != 7) ConvertImage(&image, 7);
        CookedTexture cooked;
        // The format is checked again after the conversion, because CookTexture takes the buffer
        // as four bytes per pixel.
        if (image.data != nullptr && image.format == 7 &&
            CookTexture(static_cast<const unsigned char*>(image.data), image.width, image.height,
                        task.usage, cooked) &&
            WriteCookedTexture(task.path, cooked)) {
            written.fetch_add(1);
        }
        FreeImage(image);
    };
    if (parallel) {
        // The lambda refers to locals of this function, so ParallelFor must not return before the
        // last call has ended.
        jobs::SharedScheduler().ParallelFor(tasks.size(), run);
    } else {
        for (std::uint64_t i = 0; i < tasks.size(); ++i) run(i);
    }
    return written.load();
}

}  // namespace quorin::core
