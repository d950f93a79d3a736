/*
 * Builds the sea's shore field in a background job and turns the finished arrays into one texture.
 * Each Update first takes a finished result, then compares the key of the current terrain and sea
 * with the key of the texture, and submits a new job when they differ for long enough. One result
 * object is shared by the job and the main thread, with its done flag as the handover. Without a
 * texture a build starts at once; with one, the old texture serves until the change has settled.
 */
#include "core/render/sea_shore.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/foundation/fnv.h"
#include "core/gpu_assets/device_session.h"
#include "core/platform/window.h"
#include "core/rhi/api.h"
#include "core/scene/sea_shore.h"

namespace quorin::core {

namespace {

Texture UploadTexture(const Image& image) {
    Texture made = rhi::CreateTexture(image);
    if (made.id != 0) {
        rhi::SetFilter(made, rhi::Filter::Bilinear);
        rhi::SetWrap(made, rhi::Wrap::Clamp);
    }
    return made;
}

template <class T>
std::uint64_t Mix(std::uint64_t hash, const T& value) {
    return Fnv1a64(&value, sizeof(value), hash);
}

std::int32_t FindSea(const Terrain& terrain) {
    for (std::size_t i = 0; i < terrain.bodies.size(); ++i) {
        const WaterBody& body = terrain.bodies[i];
        if (body.kind == WaterBody::Sea && body.enabled) return static_cast<std::int32_t>(i);
    }
    return -1;
}

}  // namespace

// Empty members of platform are filled with the real window and texture calls, so a caller may
// replace just one of them.
SeaShore::SeaShore(jobs::Scheduler* jobScheduler, Platform platform)
    : scheduler(jobScheduler), platform_(std::move(platform)) {
    if (!platform_.windowReady) platform_.windowReady = platform::WindowReady;
    if (!platform_.upload) platform_.upload = UploadTexture;
}

// Release drains the scheduler, which therefore has to outlive this object.
SeaShore::~SeaShore() { Release(); }

// The heights are not hashed: terrainRevision stands for them, so an edit that leaves the revision
// alone triggers no rebuild. seaIndex must be a valid index, as FindSea returns when it is not -1.
std::uint64_t SeaShore::FieldKey(const Terrain& terrain, std::uint64_t terrainRevision,
                                 std::int32_t seaIndex) {
    const WaterBody& sea = terrain.bodies[static_cast<std::size_t>(seaIndex)];
    std::uint64_t key = Mix(FnvSeed, terrainRevision);
    key = Mix(key, terrain.width);
    key = Mix(key, terrain.depth);
    key = Mix(key, seaIndex);
    key = Mix(key, sea.level);
    key = Mix(key, sea.swellPeriod);
    key = Mix(key, sea.swellDirection);
    return key | 1u;
}

void SeaShore::Release() {
    if (scheduler != nullptr) scheduler->Drain(owner);
    pending.reset();
    ReleaseTexture(texture, session);
    uploadedKey = 0;
    seaSlot = -1;
    seenKey = 0;
    waiting = false;
}

void SeaShore::Upload(Result& result) {
    const std::int32_t n = result.size;
    // Floats in one row of one half. For n = 256 that is 1024, so the image is 512 x 256 texels
    // and takes 1024 * 2 * 256 * 4 = 2097152 bytes.
    const std::size_t row = static_cast<std::size_t>(n) * 4;
    if (result.field.size() < row * static_cast<std::size_t>(n) ||
        result.slopes.size() < row * static_cast<std::size_t>(n))
        return;
    ReleaseTexture(texture, session);
    Image image;
    image.width = 2 * n;
    image.height = n;
    image.mipmaps = 1;
    image.format = PIXELFORMAT_UNCOMPRESSED_R32G32B32A32;
    image.data = std::malloc(row * 2 * static_cast<std::size_t>(n) * sizeof(float));
    if (image.data == nullptr) return;
    auto* out = static_cast<float*>(image.data);
    for (std::int32_t r = 0; r < n; ++r) {
        // Rows of the two halves alternate in memory: with n = 256, row 1 starts at float 2048 and
        // its slopes at 3072.
        float* line = out + static_cast<std::size_t>(r) * row * 2;
        std::memcpy(line, result.field.data() + static_cast<std::size_t>(r) * row,
                    row * sizeof(float));
        std::memcpy(line + row, result.slopes.data() + static_cast<std::size_t>(r) * row,
                    row * sizeof(float));
    }
    session = GpuSession();
    texture = platform_.upload(image);
    FreeImage(image);
    if (texture.id == 0) {
        // No field: the next update builds again without waiting.
        texture = Texture{};
        seaSlot = -1;
        uploadedKey = 0;
        return;
    }
    ++uploads;
    area = result.area;
    // Slot and key come from the moment of submission, not from the present terrain, so Update can
    // tell that a field arrived out of date.
    seaSlot = pendingSlot;
    uploadedKey = pendingKey;
}

void SeaShore::Update(const Terrain& terrain, std::uint64_t terrainRevision, bool settled,
                      double time) {
    const std::int32_t sea = FindSea(terrain);
    if (sea < 0 || !platform_.windowReady()) {
        if (texture.id != 0 || pending) Release();
        return;
    }

    // The acquire load pairs with the job's release store: once done reads true, the sizes and
    // arrays written before it are visible here.
    if (pending && pending->done.load(std::memory_order_acquire)) {
        if (pending->size != 0) Upload(*pending);
        pending.reset();
    }

    waiting = false;
    const std::uint64_t key = FieldKey(terrain, terrainRevision, sea);
    if (texture.id != 0) {
        if (uploadedKey == key) {
            seaSlot = sea;
            return;
        }
        if (pending) return;
        // A key that keeps changing restarts the clock. If the last change comes at 10.0 s, the
        // rebuild may start at 10.35 s when settled, or at 13.0 s when not.
        if (key != seenKey) {
            seenKey = key;
            seenTime = time;
        }
        const double age = time - seenTime;
        if (age < kSettle || (!settled && age < kSettleUnbaked)) {
            waiting = true;
            return;
        }
    } else if (pending) {
        return;
    }

    // The job works on its own copy of the height field and water bodies.
    auto snapshot = std::make_shared<Terrain>();
    // Only the height field part and the bodies are copied; the other members of the snapshot keep
    // their defaults, so the job must not depend on them.
    static_cast<TerrainHeightfield&>(*snapshot) = static_cast<const TerrainHeightfield&>(terrain);
    snapshot->bodies = terrain.bodies;
    auto result = std::make_shared<Result>();
    if (scheduler == nullptr) return;
    const bool accepted = scheduler->Submit(
        jobs::Queue::Compute, owner, 0, [result, snapshot, sea](const jobs::JobContext& context) {
            const std::int32_t n = ShoreFieldSize(*snapshot);
            ShoreField field =
                BuildShoreField(*snapshot, snapshot->bodies[static_cast<std::size_t>(sea)], n,
                                context.cancel.get());
            result->size = field.size;
            result->area = Vector4{field.originX, field.originZ, field.width, field.depth};
            result->field = std::move(field.values);
            result->slopes = std::move(field.slopes);
            result->done.store(true, std::memory_order_release);
        });
    // A refused job leaves the pending members alone, and a later Update tries again.
    if (accepted) {
        pending = std::move(result);
        pendingKey = key;
        pendingSlot = sea;
    }
}

}  // namespace quorin::core
