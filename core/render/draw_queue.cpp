// The opaque draw queue: items enqueued during a pass are sorted by a 64-bit
// key, runs of one mesh and material become instanced batches, pooled meshes
// get per-instance records, and everything is drawn either through the GL
// state cache with multi-draws (lean path) or one graphics-layer draw per
// item (plain path). Every flush ends with the queue empty.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/gpu_assets/texture_stream.h"
#include "core/render/renderer.h"
#include "core/rhi/api.h"
#include "core/rhi/frame_state.h"

namespace quorin::core {

namespace {

constexpr const char* kInstancePass = "instancePass";
// Counts draws (queue items), not instances, in a pooled run. A shorter run is issued as an
// ordinary multi-draw without GPU culling.
constexpr int kCulledRunMinimum = 32;

// Compares bits, not values: 0.0 and -0.0 count as different. In Enqueue a missed match merely
// adds another transform record.
bool SameBits(const Matrix& a, const Matrix& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

float Length(float x, float y, float z) { return std::sqrt(x * x + y * y + z * z); }

// The fourth row of a pose carries the instance tint minus 1 (element 15 kept).
Matrix WithTint(Matrix m, const Vector3& tint) {
    m.m12 = tint.x;
    m.m13 = tint.y;
    m.m14 = tint.z;
    return m;
}

// Fills in the matrices of a record once and marks it derived. PreparePool and DrawLean both call
// it, and several items can share one record, so the flag saves repeated inversions. The result
// depends on the view, projection and current matrices, so a record must not outlive the flush it
// was derived in; Clear drops them all. The tint stays out of record.model and is added at upload
// with WithTint.
void DeriveRecord(Renderer::TransformRecord& record, const Matrix& view, const Matrix& projection,
                  const Matrix& current) {
    if (record.derived) return;
    record.model = rhi::ops::Multiply(record.transform, current);
    record.mvp = rhi::ops::Multiply(rhi::ops::Multiply(record.model, view), projection);
    record.normal = rhi::ops::Transpose(rhi::ops::Invert(record.model));
    record.derived = true;
}

void WriteFloat(int location, float value) {
    rhi::WriteUniform(location, &value, rhi::UniformType::Float, 1);
}

void WriteColor(int location, Color c) {
    const float v[4] = {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
    rhi::WriteUniform(location, v, rhi::UniformType::Vec4, 1);
}

// Pooled meshes can share a vertex array, so the VAO id cannot tell them apart; they match on pool
// and first index instead. A pooled mesh never matches an unpooled one.
bool SameMesh(const Mesh& a, const Mesh& b) {
    if (a.pool != 0 || b.pool != 0)
        return a.pool == b.pool && a.poolFirstIndex == b.poolFirstIndex && a.pool != 0 &&
               b.pool != 0;
    return a.vaoId == b.vaoId;
}

// Gives equal values to meshes that SameMesh treats as equal, so they end up adjacent after
// sorting. For a pooled mesh the pool fills the high 32 bits and the first index the low 32: pool
// 2 with first index 300 gives 2 * 2^32 + 300. The casts to 32 bits unsigned keep a sign from
// spreading into the other half.
std::uint64_t MeshOrder(const Mesh& mesh) {
    if (mesh.pool == 0) return mesh.vaoId;
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(mesh.pool)) << 32) |
           static_cast<std::uint32_t>(mesh.poolFirstIndex);
}

}  // namespace

// Items refer to materials, transforms, matrices and cull boxes by index, so the lists have to be
// emptied together; clearing one alone would leave indices that point at the wrong entries.
void Renderer::DrawQueue::Clear() {
    items.clear();
    materials.clear();
    transforms.clear();
    matrices.clear();
    materialIndex.clear();
    order.clear();
    batches.clear();
    instances.clear();
    cullBoxes.clear();
    skinned = false;
}

// Plain draws do not pass through the state cache, which does the counting for the lean path, so
// their cost is estimated here from the uniform locations and maps in use. A location of -1 adds
// nothing. It counts queueDraws but not draws, which DrawPlain adds itself.
void CountPlainDraw(PassMetrics& metrics, const int* locations, const MaterialMap* maps) {
    metrics.programChanges += 2;
    metrics.vertexArrayBinds += 2;
    metrics.queueDraws += 1;
    metrics.stateChanges += 1;
    if (locations != nullptr) {
        for (int slot : {rhi::LocColorDiffuse, rhi::LocColorSpecular, rhi::LocMatrixView,
                         rhi::LocMatrixProjection, rhi::LocMatrixModel, rhi::LocMatrixNormal})
            if (locations[slot] != -1) ++metrics.stateChanges;
    }
    if (maps != nullptr) {
        for (int i = 0; i < kMaterialMaps; ++i) {
            if (maps[i].texture.id == 0) continue;
            ++metrics.textureBinds;
            ++metrics.stateChanges;
        }
    }
}

void Renderer::Enqueue(const Mesh& mesh, unsigned material, Matrix transform,
                       const BoundingBox* bounds) {
    PassMetrics& metrics = Metrics();
    ++metrics.queued;
    metrics.triangles += static_cast<std::uint64_t>(std::max(mesh.triangleCount, 0));

    // Stored as an offset from 1, so an untinted item (1, 1, 1) yields (0, 0, 0) and leaves the
    // fourth row of an affine pose unchanged.
    const Vector3 tintOffset{tint.x - 1.0f, tint.y - 1.0f, tint.z - 1.0f};
    // Looks at the last record alone, which catches the parts of one object enqueued in a row
    // without a search. Sharing a record means its matrices are derived once, and DrawLean can
    // skip the uniform writes between such items.
    const bool reuse = !queue.transforms.empty() &&
                       SameBits(queue.transforms.back().transform, transform) &&
                       queue.transforms.back().tint.x == tintOffset.x &&
                       queue.transforms.back().tint.y == tintOffset.y &&
                       queue.transforms.back().tint.z == tintOffset.z;
    if (!reuse) {
        TransformRecord record;
        record.transform = transform;
        record.tint = tintOffset;
        queue.transforms.push_back(record);
    }

    DrawItem item;
    item.material = material;
    item.transform = static_cast<unsigned>(queue.transforms.size() - 1);
    item.skinned = skinnedDraw;
    queue.skinned = queue.skinned || skinnedDraw;
    item.mesh = mesh;

    // Without bounds the translation of the pose stands in for the centre.
    Vector3 centre{transform.m3, transform.m7, transform.m11};
    if (bounds != nullptr)
        centre = {(bounds->min.x + bounds->max.x) * 0.5f, (bounds->min.y + bounds->max.y) * 0.5f,
                  (bounds->min.z + bounds->max.z) * 0.5f};

    if (currentPass == RenderPass::Scene && material < queue.materials.size()) {
        // With no bounds there is nothing to measure, so the size starts at a huge value and the
        // textures are requested at full demand.
        float size = 1e30f;
        if (bounds != nullptr) {
            const float diagonal =
                Length(bounds->max.x - bounds->min.x, bounds->max.y - bounds->min.y,
                       bounds->max.z - bounds->min.z);
            size = diagonal * visibility.pixelScale;
            // Divides by the distance to the nearest point of the box, not its centre, so a large
            // object close by is not underrated. A diagonal of 2 with a pixelScale of 1000 at
            // distance 10 gives 200 pixels. With the eye inside the box the clamps return the eye
            // itself, the distance is 0, and the 0.01 floor prevents a division by zero. An
            // orthographic view has no falloff with distance, so it skips this.
            if (!visibility.orthographic) {
                const Vector3& eye = visibility.eye;
                const float nx = std::clamp(eye.x, bounds->min.x, bounds->max.x);
                const float ny = std::clamp(eye.y, bounds->min.y, bounds->max.y);
                const float nz = std::clamp(eye.z, bounds->min.z, bounds->max.z);
                size /= std::max(0.01f, Length(eye.x - nx, eye.y - ny, eye.z - nz));
            }
        }
        float& screen = queue.materials[material].screenSize;
        // Keeps the largest size among the items that use this material; Flush then makes its
        // texture requests once per material.
        screen = std::max(screen, size);
    }

    if (bounds != nullptr && gpuCulling) {
        // Pads each side by 1% of the extent plus 0.05, so flat boxes still get some thickness. An
        // extent from 0 to 10 becomes -0.15 to 10.15.
        const float gx = (bounds->max.x - bounds->min.x) * 0.01f + 0.05f;
        const float gy = (bounds->max.y - bounds->min.y) * 0.01f + 0.05f;
        const float gz = (bounds->max.z - bounds->min.z) * 0.01f + 0.05f;
        item.cullBox = static_cast<int>(queue.cullBoxes.size());
        queue.cullBoxes.push_back({bounds->min.x - gx, bounds->min.y - gy, bounds->min.z - gz,
                                   bounds->max.x + gx, bounds->max.y + gy, bounds->max.z + gz});
    }

    // Feeds the depth bucket in SortKey; GroupItems later keeps the smallest distance of a batch.
    item.distance =
        Length(viewPosition.x - centre.x, viewPosition.y - centre.y, viewPosition.z - centre.z);
    queue.items.push_back(item);
}

// Puts the mesh in the separate transparents list, which Flush neither draws nor clears. Textures
// are requested at once at full demand, since there are no bounds to estimate a size from. The
// params are copied, but the maps and shader locations are kept as pointers, so those arrays must
// outlive the entry.
void Renderer::Defer(const Mesh& mesh, const Material& material, Matrix transform) {
    if (currentPass == RenderPass::Scene) RequestTextures(material, 1e30f);
    PassMetrics& metrics = Metrics();
    ++metrics.queued;
    metrics.triangles += static_cast<std::uint64_t>(std::max(mesh.triangleCount, 0));
    Transparent entry;
    entry.mesh = mesh;
    entry.program = material.shader.id;
    entry.locations = material.shader.locs;
    entry.maps = material.maps;
    std::memcpy(entry.params, material.params, sizeof entry.params);
    entry.transform = transform;
    const float dx = viewPosition.x - transform.m3;
    const float dy = viewPosition.y - transform.m7;
    const float dz = viewPosition.z - transform.m11;
    // The squared distance orders entries just as the distance would, without a square root.
    entry.distanceSquared = dx * dx + dy * dy + dz * dz;
    entry.skinned = skinnedDraw;
    transparents.push_back(entry);
}

// Builds the key so that the costliest changes sit in the highest bits. It reads item.count, so it
// must run after GroupItems and PreparePool have settled that field.
std::uint64_t Renderer::SortKey(const DrawItem& item) const {
    const DrawMaterial& material = queue.materials[item.material];
    const unsigned program = material.shader.id;
    // The test against 0 keeps a program id of 0 from matching a member that is itself 0.
    const bool depthOnly =
        (program == shadowProgram.id || program == depthProgram.id) && program != 0;
    std::uint64_t bucket = 0;
    // Near-to-far order outranks state grouping while depth is still being laid down, so near
    // surfaces can hide far ones early. Once the prepass is done the other programs keep bucket 0
    // and sort by state alone. Buckets widen with distance: 8 gives log2 = 3, divided by 1.5 is
    // bucket 2; 100 gives 4.43, so bucket 4; anything below 2.83 lands in 0.
    if (depthOnly || !depthPrepassDone) {
        const double level = std::log2(std::max(1.0, static_cast<double>(item.distance))) / 1.5;
        bucket = static_cast<std::uint64_t>(std::clamp(static_cast<int>(level), 0, 7));
    }
    std::uint64_t programClass = 3;
    if (program != 0 && (program == sceneProgram.id || program == terrainProgram.id ||
                         program == groundProgramId || program == depthProgram.id))
        programClass = 0;
    else if (program != 0 && program == shadowProgram.id)
        programClass = 1;
    else if (program != 0 && program == waterProgram.id)
        programClass = 2;
    // Batches and pooled items ignore the transform and share 0xFFFF. That lets pooled items of
    // one material and bucket fall through to the VAO bits and end up side by side, which is what
    // DrawLean needs to merge them.
    const std::uint64_t transformBits = item.count == 0 ? (item.transform & 0xFFFFu) : 0xFFFFu;
    // From the top: 3 bits of depth bucket, 2 of program class, 1 for coverage, 1 for
    // double-sided, then 16 each for material, transform and VAO, with the low 9 bits zero. The
    // 16-bit fields are truncated, so two materials can share a value; this affects grouping but
    // not correctness, because DrawLean compares the full indices.
    return (bucket << 61) | (programClass << 59) |
           (static_cast<std::uint64_t>(material.alphaToCoverage) << 58) |
           (static_cast<std::uint64_t>(material.doubleSided) << 57) |
           (static_cast<std::uint64_t>(item.material & 0xFFFFu) << 41) | (transformBits << 25) |
           (static_cast<std::uint64_t>(item.mesh.vaoId & 0xFFFFu) << 9);
}

// Replaces runs of unskinned items that share material and mesh by one batch item, and writes
// their poses side by side into queue.matrices. Singles pass through with their transform index
// and a count of 0, which later steps read as "not a batch".
void Renderer::GroupItems() {
    // Sorted on compact copies of the fields (the items are large): material,
    // unpooled before pooled, the mesh, then the item index for a total order.
    const std::size_t n = queue.items.size();
    groupKeys_.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const DrawItem& item = queue.items[i];
        groupKeys_[i] = {
            (static_cast<std::uint64_t>(item.material) << 1) | (item.mesh.pool != 0 ? 1u : 0u),
            MeshOrder(item.mesh), static_cast<std::uint64_t>(i)};
    }
    std::sort(groupKeys_.begin(), groupKeys_.end());
    queue.order.resize(n);
    for (std::size_t i = 0; i < n; ++i) queue.order[i] = static_cast<unsigned>(groupKeys_[i][2]);

    // A program without the per-instance pose would draw only the first
    // instance of a batch: its items stay single.
    std::vector<signed char> batchable(queue.materials.size(), -1);
    // Looks up the attribute once per material: -1 means not asked yet, 0 no, 1 yes.
    auto canBatch = [&](unsigned material) {
        signed char& known = batchable[material];
        if (known < 0)
            known =
                LocationAttrib(queue.materials[material].shader, "instanceTransform") >= 0 ? 1 : 0;
        return known == 1;
    };

    queue.batches.clear();
    std::size_t at = 0;
    while (at < n) {
        const DrawItem& head = queue.items[queue.order[at]];
        std::size_t end = at + 1;
        if (!head.skinned && canBatch(head.material)) {
            while (end < n) {
                const DrawItem& next = queue.items[queue.order[end]];
                if (next.skinned || next.material != head.material ||
                    !SameMesh(next.mesh, head.mesh))
                    break;
                ++end;
            }
        }
        if (end - at == 1) {
            queue.batches.push_back(head);
            at = end;
            continue;
        }
        DrawItem batch = head;
        // The batch addresses its poses as a range in queue.matrices. With 5 matrices already
        // there and a run of 3, first is 5 and count is 3.
        batch.first = static_cast<unsigned>(queue.matrices.size());
        batch.count = static_cast<unsigned>(end - at);
        bool allBoxes = true;
        // Starts inverted, so the first member's box replaces both corners.
        BoundingBox box{{1e30f, 1e30f, 1e30f}, {-1e30f, -1e30f, -1e30f}};
        for (std::size_t k = at; k < end; ++k) {
            const DrawItem& item = queue.items[queue.order[k]];
            batch.distance = std::min(batch.distance, item.distance);
            // One member without a box makes the union incomplete, and culling by it could hide
            // that member, so the whole batch then goes without a box.
            if (item.cullBox < 0) {
                allBoxes = false;
            } else {
                const rhi::CullBox& c = queue.cullBoxes[static_cast<std::size_t>(item.cullBox)];
                box.min = {std::min(box.min.x, c.minX), std::min(box.min.y, c.minY),
                           std::min(box.min.z, c.minZ)};
                box.max = {std::max(box.max.x, c.maxX), std::max(box.max.y, c.maxY),
                           std::max(box.max.z, c.maxZ)};
            }
            const TransformRecord& record = queue.transforms[item.transform];
            // The tint travels in the pose itself, so members of a batch may differ in tint.
            queue.matrices.push_back(WithTint(record.transform, record.tint));
        }
        batch.cullBox = -1;
        if (allBoxes) {
            batch.cullBox = static_cast<int>(queue.cullBoxes.size());
            queue.cullBoxes.push_back(
                {box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z});
        }
        queue.batches.push_back(batch);
        at = end;
    }
    queue.items.swap(queue.batches);
}

// Turns eligible pooled items, single or batched, into ranges of queue.instances, each record
// holding a tinted pose and a finished mvp. Items whose program lacks either instance attribute or
// the pass uniform are left as they are and take the other modes in DrawLean. It must run before
// DrawLean, which transposes queue.matrices in place.
void Renderer::PreparePool() {
    const Matrix view = rhi::ViewMatrix();
    const Matrix projection = rhi::ProjectionMatrix();
    const Matrix current = rhi::TransformMatrix();
    const Matrix viewProjection = rhi::ops::Multiply(rhi::ops::Multiply(current, view), projection);
    for (DrawItem& item : queue.items) {
        if (item.mesh.pool == 0 || item.skinned) continue;
        const ProgramSlots& slots = SlotsOf(queue.materials[item.material].shader);
        if (slots.instanceTransform < 0 || slots.instanceMvp < 0 || slots.instancePass < 0)
            continue;
        const auto first = static_cast<unsigned>(queue.instances.size());
        if (item.count == 0) {
            TransformRecord& record = queue.transforms[item.transform];
            DeriveRecord(record, view, projection, current);
            queue.instances.push_back({WithTint(record.model, record.tint), record.mvp});
        } else {
            for (unsigned k = 0; k < item.count; ++k) {
                const Matrix& pose = queue.matrices[item.first + k];
                // The tint in the fourth row would distort the projected position, so it is zeroed
                // before the product is formed; the stored pose keeps it.
                Matrix clean = pose;
                clean.m12 = 0.0f;
                clean.m13 = 0.0f;
                clean.m14 = 0.0f;
                queue.instances.push_back({pose, rhi::ops::Multiply(clean, viewProjection)});
            }
        }
        // From here first indexes queue.instances, no longer queue.matrices, so it may change only
        // after the loop above has read the old range. Singles go from count 0 to 1, because
        // DrawLean passes count on as the instance count.
        item.first = first;
        item.pooled = true;
        item.count = std::max(item.count, 1u);
    }
}

// Runs the stages in a fixed order: grouping, pool records, keys, sort, draw. The keys come after
// both rewriting stages because those change count and distance.
void Renderer::Flush() {
    skinnedPrograms.clear();
    if (queue.items.empty()) {
        queue.Clear();
        return;
    }
    if (currentPass == RenderPass::Scene) {
        for (const DrawMaterial& material : queue.materials) {
            if (material.screenSize <= 0.0f) continue;
            for (const MaterialMap& map : material.maps)
                if (map.texture.id != 0) RequestTexturePixels(map.texture.id, material.screenSize);
        }
    }
    rhi::FlushBatch();
    if (queue.skinned)
        for (const DrawMaterial& material : queue.materials) SkinUniforms(material.shader);

    if (objectPass && options.instancedFlush && queue.items.size() > 1) GroupItems();
    if (leanPath && objectPass && options.instancedFlush && rhi::BaseInstanceSupported())
        PreparePool();

    for (DrawItem& item : queue.items) item.key = SortKey(item);
    // Items with equal keys keep the order GroupItems gave them, so the draw order does not vary
    // between runs on the same input.
    std::stable_sort(queue.items.begin(), queue.items.end(),
                     [](const DrawItem& a, const DrawItem& b) { return a.key < b.key; });

    if (leanPath)
        DrawLean(Metrics());
    else
        DrawPlain(Metrics());
    queue.Clear();
}

// Replaces the content of a buffer whose capacity never shrinks. With a first capacity of 4096, an
// upload of 6400 bytes creates 6400, and a later one of 64 bytes still keeps 6400. Storage is
// renewed before the write, since after growth the data would not fit the old one. With no data
// nothing happens, and the buffer may not exist yet.
void Renderer::UploadGrowing(GrowingBuffer& buffer, int firstCapacity, const void* data,
                             int bytes) {
    if (bytes <= 0) return;
    if (buffer.id == 0) {
        buffer.capacity = std::max(firstCapacity, bytes);
        buffer.id = rhi::CreateVertexBuffer(nullptr, buffer.capacity, true);
    } else {
        buffer.capacity = std::max(buffer.capacity, bytes);
    }
    rhi::RenewVertexBuffer(buffer.id, buffer.capacity);
    rhi::WriteVertexBuffer(buffer.id, data, bytes, 0);
}

// Uploads the per-instance data, optionally culls pooled runs on the GPU, then walks the sorted
// items and writes just the state that differs from the previous item. Pooled items are collected
// and issued together; the rest are drawn at once.
void Renderer::DrawLean(PassMetrics& metrics) {
    const Matrix view = rhi::ViewMatrix();
    const Matrix projection = rhi::ProjectionMatrix();
    const Matrix current = rhi::TransformMatrix();
    const Matrix viewProjection = rhi::ops::Multiply(rhi::ops::Multiply(current, view), projection);

    // Vertex attributes read a matrix as four vectors of 16 bytes, so it is transposed to match.
    // This happens in place: after it the matrices are no longer usable for calculations here.
    for (Matrix& m : queue.matrices) m = rhi::ops::Transpose(m);
    UploadGrowing(matrixBuffer, 4096, queue.matrices.data(),
                  static_cast<int>(queue.matrices.size() * sizeof(Matrix)));
    for (InstanceRecord& r : queue.instances) {
        r.pose = rhi::ops::Transpose(r.pose);
        r.mvp = rhi::ops::Transpose(r.mvp);
    }
    UploadGrowing(instanceBuffer, 8192, queue.instances.data(),
                  static_cast<int>(queue.instances.size() * sizeof(InstanceRecord)));

    stateCache.Begin(metrics, !cullingOff);
    const bool baseInstance = rhi::BaseInstanceSupported();
    pendingDraws.clear();

    // GPU-culled runs over the groups that become one multi-draw each.
    runTags.clear();
    if (gpuCulling) {
        culledDraws.clear();
        culledBoxes.clear();
        runStarts.clear();
        const std::size_t n = queue.items.size();
        std::size_t at = 0;
        while (at < n) {
            const DrawItem& head = queue.items[at];
            if (!head.pooled) {
                ++at;
                continue;
            }
            std::size_t end = at + 1;
            // These conditions must split items exactly where the draw loop calls issuePending,
            // because runTags is matched to the groups by position alone.
            while (end < n && queue.items[end].pooled &&
                   queue.items[end].material == head.material &&
                   queue.items[end].mesh.vaoId == head.mesh.vaoId)
                ++end;
            bool boxes = true;
            for (std::size_t k = at; k < end; ++k) boxes = boxes && queue.items[k].cullBox >= 0;
            // A run of 40, a group of 10 and a run of 50 give runTags 0, -1, 1 and runStarts 0,
            // 40. The closing entry added below is 90, so each run ends where the next entry
            // begins.
            if (end - at >= kCulledRunMinimum && boxes) {
                runTags.push_back(static_cast<int>(runStarts.size()));
                runStarts.push_back(static_cast<int>(culledDraws.size()));
                for (std::size_t k = at; k < end; ++k) {
                    const DrawItem& item = queue.items[k];
                    culledDraws.push_back({item.mesh.triangleCount * 3, item.mesh.poolFirstIndex,
                                           item.mesh.poolFirstVertex,
                                           static_cast<std::int32_t>(item.count),
                                           static_cast<std::int32_t>(item.first)});
                    culledBoxes.push_back(queue.cullBoxes[static_cast<std::size_t>(item.cullBox)]);
                }
            } else {
                runTags.push_back(-1);
            }
            at = end;
        }
        const int runs = static_cast<int>(runStarts.size());
        if (runs > 0) {
            runStarts.push_back(static_cast<int>(culledDraws.size()));
            const Matrix t = rhi::ops::Transpose(viewProjection);
            float vp[16];
            std::memcpy(vp, &t, sizeof vp);
            // If culling fails, the empty tag list makes every group fall back to the ordinary
            // multi-draw.
            if (!rhi::CullRuns(culledDraws.data(), culledBoxes.data(), runStarts.data(), runs, vp))
                runTags.clear();
        }
    }

    std::size_t group = 0;
    unsigned pendingMaterial = 0;
    unsigned pendingVao = 0;
    // Draws the collected group, culled if it has a tag. Returning early on an empty list matters:
    // counting a group that never existed would shift all later tags.
    auto issuePending = [&] {
        if (pendingDraws.empty()) return;
        if (group < runTags.size() && runTags[group] >= 0)
            rhi::DrawCulledRun(runTags[group]);
        else
            rhi::MultiDrawElementsBase(pendingDraws.data(), static_cast<int>(pendingDraws.size()));
        pendingDraws.clear();
        ++group;
    };

    ProgramSlots* slots = nullptr;
    bool firstItem = true;
    unsigned lastMaterial = 0;
    bool haveMaterial = false;
    int lastMode = -1;
    unsigned lastTransform = 0;
    bool haveTransform = false;
    // Instance attribute setup, so that it is skipped while nothing changed.
    unsigned attribVao = 0;
    int attribLocation = -1;
    int attribMode = -1;
    bool attribValid = false;

    for (const DrawItem& item : queue.items) {
        const DrawMaterial& material = queue.materials[item.material];
        const Mesh& mesh = item.mesh;
        // Must come before any state change for this item, because the waiting draws rely on the
        // program, textures and vertex array that are still bound.
        if (!pendingDraws.empty() &&
            (!item.pooled || item.material != pendingMaterial || mesh.vaoId != pendingVao))
            issuePending();

        const bool programChanged = stateCache.Program(material.shader.id);
        // Uniform values belong to a program, so what was remembered about material, mode and
        // transform no longer holds after a switch. The first item also enters here, since the
        // camera may have changed since the last flush even if the program has not.
        if (programChanged || firstItem || slots == nullptr ||
            slots->program != material.shader.id) {
            slots = &SlotsOf(material.shader);
            if (slots->view >= 0) {
                rhi::WriteUniformMatrix(slots->view, view);
                ++metrics.stateChanges;
            }
            if (slots->projection >= 0) {
                rhi::WriteUniformMatrix(slots->projection, projection);
                ++metrics.stateChanges;
            }
            haveMaterial = false;
            lastMode = -1;
            haveTransform = false;
            attribValid = false;
        }
        firstItem = false;

        if (!haveMaterial || item.material != lastMaterial) {
            for (int unit = 0; unit < 6; ++unit) {
                const unsigned id = material.textureIds[unit];
                stateCache.Texture(unit, id);
                // A sampler uniform keeps its unit, so it is written once per program and noted in
                // samplerMask: unit 2 sets bit value 4. Empty textures are skipped and leave their
                // bit unset.
                if (id != 0 && (slots->samplerMask & (1u << unit)) == 0 &&
                    material.shader.locs != nullptr &&
                    material.shader.locs[rhi::LocMapFirst + unit] >= 0) {
                    rhi::WriteUniform(material.shader.locs[rhi::LocMapFirst + unit], &unit,
                                      rhi::UniformType::Int, 1);
                    slots->samplerMask |= 1u << unit;
                    ++metrics.stateChanges;
                }
            }
            if (slots->diffuse >= 0) {
                WriteColor(slots->diffuse, material.color0);
                ++metrics.stateChanges;
            }
            if (slots->materialParams >= 0) {
                WriteColor(slots->materialParams, material.color1);
                ++metrics.stateChanges;
            }
            if (material.surface != nullptr) {
                metrics.stateChanges += static_cast<std::uint64_t>(UploadSurfaceUniforms(
                    slots->surface, *material.surface, material.alphaToCoverage));
                // The surface uniforms persist in the program. When a material without a surface
                // follows one that had it, the material uniform is set back to 0 so the old
                // surface does not carry over.
                slots->surfaceSet = true;
            } else if (slots->surfaceSet) {
                if (slots->surface.material >= 0) {
                    const int zero = 0;
                    rhi::WriteUniform(slots->surface.material, &zero, rhi::UniformType::Int, 1);
                    ++metrics.stateChanges;
                }
                slots->surfaceSet = false;
            }
            stateCache.Cull(!material.doubleSided && !cullingOff);
            stateCache.Coverage(material.alphaToCoverage);
            lastMaterial = item.material;
            haveMaterial = true;
        }

        // Mode 2 reads pose and mvp from instance records, 1 reads poses from the matrix buffer, 0
        // uses uniforms. The pooled flag is tested first because pooled items also have a count
        // above 0.
        const int mode = item.pooled ? 2 : (item.count > 0 ? 1 : 0);
        if (slots->instancePass >= 0 && slots->instanceMode != mode) {
            WriteFloat(slots->instancePass, static_cast<float>(mode));
            ++metrics.stateChanges;
        }
        slots->instanceMode = mode;

        if (mode == 1) {
            // Consecutive batches share these values, since each pose comes from the attribute;
            // they are written just on entering the mode.
            if (lastMode != 1) {
                if (slots->mvp >= 0) {
                    rhi::WriteUniformMatrix(slots->mvp, viewProjection);
                    ++metrics.stateChanges;
                }
                if (slots->normal >= 0) {
                    rhi::WriteUniformMatrix(slots->normal, rhi::ops::Identity());
                    ++metrics.stateChanges;
                }
            }
        } else if (mode == 0) {
            if (!haveTransform || lastTransform != item.transform || lastMode != 0) {
                TransformRecord& record = queue.transforms[item.transform];
                DeriveRecord(record, view, projection, current);
                if (slots->mvp >= 0) {
                    rhi::WriteUniformMatrix(slots->mvp, record.mvp);
                    ++metrics.stateChanges;
                }
                if (slots->model >= 0) {
                    // The tint goes into the model matrix alone; mvp is derived from the untinted
                    // pose, so positions are unaffected.
                    rhi::WriteUniformMatrix(slots->model, WithTint(record.model, record.tint));
                    ++metrics.stateChanges;
                }
                if (slots->normal >= 0) {
                    rhi::WriteUniformMatrix(slots->normal, record.normal);
                    ++metrics.stateChanges;
                }
                lastTransform = item.transform;
                haveTransform = true;
            }
        }
        // Batches overwrite the mvp and normal uniforms, so the next single item has to write its
        // own again, even if its transform is the last one used.
        if (mode != 0) haveTransform = false;
        lastMode = mode;

        if (item.skinned && slots->boneMatrices >= 0 && mesh.boneMatrices != nullptr) {
            rhi::WriteUniformMatrices(slots->boneMatrices, mesh.boneMatrices, mesh.boneCount);
            ++metrics.stateChanges;
        }

        stateCache.Vao(mesh.vaoId);
        const int indexCount = mesh.triangleCount * 3;
        const bool indexed = mesh.indices != nullptr || mesh.pool != 0;

        if (mode == 2) {
            // Attribute pointers belong to the vertex array, so another VAO or location needs a
            // new setup. A record is 128 bytes: pose at 0, mvp at 64. The pointers stay at the
            // buffer start because each draw passes its own first instance.
            if (!attribValid || attribVao != mesh.vaoId ||
                attribLocation != slots->instanceTransform || attribMode != 2) {
                rhi::BindVertexBuffer(instanceBuffer.id);
                for (int column = 0; column < 4; ++column) {
                    const auto t = static_cast<unsigned>(slots->instanceTransform + column);
                    const auto m = static_cast<unsigned>(slots->instanceMvp + column);
                    rhi::EnableVertexAttribute(t);
                    rhi::SetVertexAttribute(t, 4, rhi::ComponentType::Float, false, 128,
                                            16 * column);
                    rhi::SetAttributeDivisor(t, 1);
                    rhi::EnableVertexAttribute(m);
                    rhi::SetVertexAttribute(m, 4, rhi::ComponentType::Float, false, 128,
                                            64 + 16 * column);
                    rhi::SetAttributeDivisor(m, 1);
                }
                attribVao = mesh.vaoId;
                attribLocation = slots->instanceTransform;
                attribMode = 2;
                attribValid = true;
            }
            pendingDraws.push_back({indexCount, mesh.poolFirstIndex, mesh.poolFirstVertex,
                                    static_cast<std::int32_t>(item.count),
                                    static_cast<std::int32_t>(item.first)});
            pendingMaterial = item.material;
            pendingVao = mesh.vaoId;
        } else if (mode == 1 && slots->instanceTransform >= 0) {
            const bool poolBase = mesh.pool != 0 && baseInstance;
            // Without base-instance support, or for an unpooled mesh, the pointers themselves move
            // to the first pose: first 5 means byte 320. With it they stay at 0 and the draw call
            // passes first instead.
            const int offset = poolBase ? 0 : static_cast<int>(item.first) * 64;
            if (!poolBase || !attribValid || attribVao != mesh.vaoId ||
                attribLocation != slots->instanceTransform || attribMode != 1) {
                rhi::BindVertexBuffer(matrixBuffer.id);
                for (int column = 0; column < 4; ++column) {
                    const auto t = static_cast<unsigned>(slots->instanceTransform + column);
                    rhi::EnableVertexAttribute(t);
                    rhi::SetVertexAttribute(t, 4, rhi::ComponentType::Float, false, 64,
                                            offset + 16 * column);
                    rhi::SetAttributeDivisor(t, 1);
                }
                attribVao = mesh.vaoId;
                attribLocation = slots->instanceTransform;
                attribMode = 1;
                // Pointers with an offset fit this batch alone, so they are marked invalid and the
                // next batch sets its own.
                attribValid = poolBase;
            }
            const auto count = static_cast<int>(item.count);
            if (mesh.pool != 0) {
                rhi::DrawElementsBase(mesh.poolFirstIndex, indexCount, mesh.poolFirstVertex, count,
                                      poolBase ? static_cast<int>(item.first) : 0);
            } else if (mesh.indices != nullptr) {
                rhi::DrawElementsInstanced(0, indexCount, count);
            } else {
                rhi::DrawArraysInstanced(0, mesh.vertexCount, count);
            }
        } else {
            if (mesh.pool != 0)
                rhi::DrawElementsBase(mesh.poolFirstIndex, indexCount, mesh.poolFirstVertex, 1, 0);
            else if (indexed)
                rhi::DrawElements(0, indexCount);
            else
                rhi::DrawArrays(0, mesh.vertexCount);
        }
        // Counted per item, so a multi-draw of 40 pooled items adds 40.
        ++metrics.draws;
        ++metrics.queueDraws;
    }
    // Issues the last group, which no following item has triggered.
    issuePending();

    // Returns the programs touched here to instance mode 0 and no surface, so a later draw that
    // sets neither does not inherit them. It has to run before stateCache.End, as it switches
    // programs through the cache.
    for (ProgramSlots& s : programSlots) {
        if (!s.surfaceSet && s.instanceMode == 0) continue;
        stateCache.Program(s.program);
        if (s.surfaceSet) {
            if (s.surface.material >= 0) {
                const int zero = 0;
                rhi::WriteUniform(s.surface.material, &zero, rhi::UniformType::Int, 1);
            }
            s.surfaceSet = false;
        }
        if (s.instanceMode != 0) {
            if (s.instancePass >= 0) WriteFloat(s.instancePass, 0.0f);
            s.instanceMode = 0;
        }
    }
    stateCache.End();
}

// Draws each item with its own graphics-layer call, between BeginSurface and EndSurface. Batches
// work by temporarily patching the shader's location table, which must be restored before the next
// item.
void Renderer::DrawPlain(PassMetrics& metrics) {
    for (const DrawItem& item : queue.items) {
        DrawMaterial& drawMaterial = queue.materials[item.material];
        Material material;
        material.shader = drawMaterial.shader;
        material.maps = drawMaterial.maps.data();
        std::memcpy(material.params, drawMaterial.params, sizeof material.params);
        const SurfaceState state = BeginSurface(material);
        int* locs = material.shader.locs;
        if (item.count > 0) {
            const int paramsSlot = locs != nullptr ? locs[rhi::LocColorSpecular] : -1;
            const int modelSlot = locs != nullptr ? locs[rhi::LocMatrixModel] : -1;
            if (paramsSlot >= 0) {
                const Color c = drawMaterial.color1;
                const float v[4] = {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
                rhi::SetUniform(material.shader, paramsSlot, v, rhi::UniformType::Vec4, 1);
                ++metrics.programChanges;
                ++metrics.stateChanges;
                // The value has just been written, so its location is hidden for the draw;
                // CountPlainDraw then does not count it a second time.
                locs[rhi::LocColorSpecular] = -1;
            }
            const int instanceTransform = LocationAttrib(material.shader, "instanceTransform");
            const int instancePass = Location(material.shader, kInstancePass);
            // The model-matrix slot carries the attribute location of the pose during the
            // instanced draw.
            if (locs != nullptr) locs[rhi::LocMatrixModel] = instanceTransform;
            const float one = 1.0f, zero = 0.0f;
            if (instancePass >= 0)
                rhi::SetUniform(material.shader, instancePass, &one, rhi::UniformType::Float, 1);
            rhi::DrawMeshInstances(item.mesh, material, queue.matrices.data() + item.first,
                                   static_cast<int>(item.count));
            // Must precede the restore below, since it counts from the patched locations.
            CountPlainDraw(metrics, locs, material.maps);
            if (instancePass >= 0) {
                rhi::SetUniform(material.shader, instancePass, &zero, rhi::UniformType::Float, 1);
                // Covers both writes of the pass uniform, the 1 before the draw and this 0.
                metrics.programChanges += 2;
                metrics.stateChanges += 2;
            }
            // The table is reached through a pointer and shared with later items of the same
            // shader; a single item drawn next needs the real model location back.
            if (locs != nullptr) {
                locs[rhi::LocColorSpecular] = paramsSlot;
                locs[rhi::LocMatrixModel] = modelSlot;
            }
        } else {
            rhi::DrawMeshWith(item.mesh, material, queue.transforms[item.transform].transform);
            CountPlainDraw(metrics, locs, material.maps);
        }
        EndSurface(state, material);
        ++metrics.draws;
    }
}

}  // namespace quorin::core
