// Thumbnails by catalogue index, the request cycle and its drop pass, the
// photos through the photo service, the viewer's stage and the emblem.

#include "studio/assets/editor_previews.h"

#include <algorithm>
#include <cmath>

#include "asset_pipeline/asset_library.h"
#include "asset_pipeline/asset_tree.h"
#include "core/foundation/vec.h"
#include "core/gpu_assets/device_session.h"
#include "core/platform/wall_clock.h"
#include "core/platform/window.h"
#include "core/render/debug_draw.h"
#include "core/render/draw_state.h"
#include "core/rhi/api.h"
#include "core/rhi/frame_state.h"
#include "studio/assets/library.h"
#include "studio/shell/editor_options.h"
#include "ui/palette.h"

namespace quorin::editor {
namespace {

// Keeps a picture for each catalogue entry asked for and draws one entry on the viewer's stage.
// Thumbnail stamps a request with the current cycle and queues it; Pump drops requests not
// repeated in that cycle and renders the rest within a time budget. An entry with no picture to
// read or shoot yet is handed to photos, and PumpPhotos stores the result when it arrives. The
// thumbs list shares its indices with library.entries, and each thumb records what its picture was
// made from, so a stale one can be told apart. Init sets the photo background, which is part of
// the photo keys, so it belongs before the first request.
constexpr const char* kEmblemFile = "assets/marca/quorin-emblema-neutro-64.png";
constexpr int kViewerWidth = 880;
constexpr int kViewerHeight = 640;
// Longest side allowed for a doubled stage.
constexpr int kStageLimit = 4096;

// The sign is tested first, because a negative index cast to size_t would become a huge number.
bool InCatalogue(const core::AssetLibrary& library, int index) {
    return index >= 0 && static_cast<std::size_t>(index) < library.entries.size();
}

std::int32_t RevisionOf(const core::SceneAsset& entry) {
    return static_cast<std::int32_t>(entry.loadGeneration);
}

// Only a target on the window's device can be drawn later; without a window
// there is none to make.
RenderTexture MakeTarget(int width, int height) {
    if (!core::platform::WindowReady()) return RenderTexture{};
    RenderTexture target = core::rhi::CreateRenderTarget(width, height);
    if (target.id != 0) core::rhi::SetFilter(target.texture, core::rhi::Filter::Bilinear);
    return target;
}

}  // namespace

// Release skips a viewerSurface that was not set up, while this line releases it regardless. On
// this path it can be released twice, so its Release has to accept a repeated call.
EditorPreviews::~EditorPreviews() {
    Release();
    viewerSurface.Release();
}

// Can run again: each resource is released before it is made anew. Without a window no emblem,
// stage or wire material is created.
void EditorPreviews::Init(const core::FileLocator& files) {
    core::ReleaseTexture(emblem, 0);
    if (core::platform::WindowReady()) {
        const std::string path = core::FindFilePath(files, kEmblemFile);
        if (core::PathExists(path)) emblem = core::rhi::LoadTextureFile(path.c_str());
        if (emblem.id != 0) {
            // The mip levels come first because the trilinear filter blends between them.
            core::rhi::GenerateMipmaps(emblem);
            core::rhi::SetFilter(emblem, core::rhi::Filter::Trilinear);
        }
    }
    core::ReleaseRenderTexture(viewerTarget, 0);
    viewerTarget = MakeTarget(kViewerWidth, kViewerHeight);
    // The shader is reached through the material's own field, so it is released while wireMaterial
    // still holds it.
    core::ReleaseShader(wireMaterial.shader, 0);
    core::ReleaseMaterial(wireMaterial, 0);
    if (core::platform::WindowReady()) {
        wireMaterial = core::rhi::DefaultMaterial();
        if (wireMaterial.maps != nullptr) wireMaterial.maps[0].color = tk::Focus;
    }
    // The colour is part of every photo key: photos taken on another stay unused.
    photos.background = tk::Raised;
}

// Index 9 on a list of 4 grows it to 10. Growing can move the list, so a Thumb reference taken
// before the call must not be used after it.
EditorPreviews::Thumb& EditorPreviews::Grow(int index) {
    if (thumbs.size() <= static_cast<std::size_t>(index)) {
        thumbs.resize(static_cast<std::size_t>(index) + 1);
    }
    return thumbs[static_cast<std::size_t>(index)];
}

// With a photo key, the key alone decides. Without one (key 0), the picture is matched by mesh
// pointer, mesh count and revision, and only if it was itself stored without a key. A thumb that
// was never stored is not current.
bool EditorPreviews::CurrentFor(const Thumb& thumb, const core::SceneAsset& entry,
                                std::uint64_t key) const {
    if (!thumb.stored) return false;
    if (key != 0) return thumb.key == key;
    return thumb.key == 0 && thumb.meshes == entry.model.meshes &&
           thumb.meshCount == entry.model.meshCount && thumb.revision == RevisionOf(entry);
}

// Unlike Thumbnail, this neither grows the list nor counts as a request.
bool EditorPreviews::Current(const core::AssetLibrary& library, int index) {
    if (!InCatalogue(library, index) || static_cast<std::size_t>(index) >= thumbs.size()) {
        return false;
    }
    const std::uint64_t key = photos.Key(library, index);
    return CurrentFor(thumbs[static_cast<std::size_t>(index)],
                      library.entries[static_cast<std::size_t>(index)], key);
}

// Renders nothing itself: it records the request and returns whatever texture there is, or
// nothing. It has to be called again in each cycle for as long as the entry is in view, or
// DropUnasked removes the request.
std::optional<Texture> EditorPreviews::Thumbnail(const core::AssetLibrary& library, int index) {
    if (!InCatalogue(library, index)) return std::nullopt;
    Thumb& thumb = Grow(index);
    thumb.askedCycle = cycle;
    asked = true;
    const std::uint64_t key = photos.Key(library, index);
    const bool current = CurrentFor(thumb, library.entries[static_cast<std::size_t>(index)], key);
    // A photo already requested under the same key is not queued twice, but a changed key is
    // queued again. The test against zero is needed because an entry with no key and nothing
    // pending would otherwise match, 0 against 0.
    const bool onItsWay = thumb.pendingKey != 0 && thumb.pendingKey == key;
    if (!thumb.queued && !current && !onItsWay) {
        thumb.queued = true;
        queue.push_back(index);
    }
    // A stale picture stays in view until its replacement is stored.
    if (thumb.texture.id == 0) return std::nullopt;
    return thumb.texture;
}

void EditorPreviews::DropUnasked(const core::AssetLibrary& library) {
    // With no request since the last pass the cycle does not advance, so the queue is kept and not
    // emptied.
    if (!asked) return;
    const auto unasked = [&](std::int32_t index) {
        return index < 0 || static_cast<std::size_t>(index) >= thumbs.size() ||
               thumbs[static_cast<std::size_t>(index)].askedCycle != cycle;
    };
    // The flags are cleared before the entries leave the queue. A thumb left marked as queued
    // would be refused by Thumbnail from then on and would not be rendered.
    for (const std::int32_t index : queue) {
        if (index >= 0 && static_cast<std::size_t>(index) < thumbs.size() &&
            thumbs[static_cast<std::size_t>(index)].askedCycle != cycle) {
            thumbs[static_cast<std::size_t>(index)].queued = false;
        }
    }
    queue.erase(std::remove_if(queue.begin(), queue.end(), unasked), queue.end());
    // Photos nobody looks at any more would keep packages loading for nothing.
    if (!photos.wanted.empty() || !photos.pending.empty()) {
        // The two lists can differ in length, as thumbs grows only as far as the highest index
        // used.
        const std::size_t end = std::min(thumbs.size(), library.entries.size());
        for (std::size_t i = 0; i < end; ++i) {
            Thumb& thumb = thumbs[i];
            if (thumb.pendingKey == 0 || thumb.askedCycle == cycle) continue;
            photos.Drop(library.entries[i].id);
            // With the mark gone, Thumbnail can queue the entry again, and PumpPhotos ignores a
            // late photo when a folder is set.
            thumb.pendingKey = 0;
        }
    }
    // Every stamp made so far now counts as old: a thumb asked for in cycle 7 must be asked for
    // again in cycle 8 to survive the next pass.
    ++cycle;
    asked = false;
}

// The budget is checked after each render, so even a budget of 0 renders one waiting entry, and a
// slow one can overrun it. What is left stays queued for the next call.
bool EditorPreviews::Pump(core::AssetLibrary& library, double budgetMilliseconds) {
    if (asked) DropUnasked(library);
    const double start = core::platform::WallSeconds();
    bool storedAny = false;
    while (!queue.empty()) {
        const std::int32_t index = queue.front();
        queue.pop_front();
        if (!InCatalogue(library, index) || static_cast<std::size_t>(index) >= thumbs.size()) {
            continue;
        }
        thumbs[static_cast<std::size_t>(index)].queued = false;
        // The picture may have become current while it waited, for instance through PumpPhotos.
        if (Current(library, index)) continue;
        RenderThumbnail(library, index);
        // The vector may have grown: look the thumb up again.
        storedAny = thumbs[static_cast<std::size_t>(index)].stored || storedAny;
        if ((core::platform::WallSeconds() - start) * 1000.0 >= budgetMilliseconds) break;
    }
    return storedAny;
}

// Tries the cheapest source first: a stored photo, then a new shot if the entry is loaded, then a
// request to the photo service. Only the last leaves the thumb pending.
void EditorPreviews::RenderThumbnail(core::AssetLibrary& library, int index) {
    if (!InCatalogue(library, index)) return;
    Grow(index);
    const core::SceneAsset& entry = library.entries[static_cast<std::size_t>(index)];
    const std::uint64_t key = photos.Key(library, index);
    // Without a key there is nothing to read or write on disk. An entry not loaded yet is stored
    // with an empty image, which stays current until its meshes or revision change.
    if (key == 0) {
        Image image = entry.loaded ? photos.Shoot(library, index) : Image{};
        Store(thumbs[static_cast<std::size_t>(index)], entry, 0, image);
        return;
    }
    Image image = photos.Read(key);
    if (image.data == nullptr && entry.loaded) {
        image = photos.Shoot(library, index);
        // Written before Store, which frees the pixels and empties the image.
        photos.Write(key, image);
    }
    Thumb& thumb = thumbs[static_cast<std::size_t>(index)];
    if (image.data != nullptr) {
        Store(thumb, entry, key, image);
    } else if (!AssetLoadable(entry)) {
        Store(thumb, entry, key, image);  // nothing more can be had
    } else {
        photos.Want(library, index);
        // Store is not called here, so an older picture stays in view, and the pending key keeps
        // Thumbnail from queueing the entry again.
        thumb.pendingKey = key;
    }
}

// Takes over the image: its pixels are freed and the caller's copy is emptied. An image with no
// data removes the texture but still counts as stored.
void EditorPreviews::Store(Thumb& thumb, const core::SceneAsset& entry, std::uint64_t key,
                           Image& image) {
    if (image.data != nullptr) {
        Texture& t = thumb.texture;
        // A texture of the same size and format is overwritten in place; anything else needs a new
        // one.
        if (t.id != 0 && t.width == image.width && t.height == image.height &&
            t.format == image.format) {
            core::rhi::WriteTexture(t, image.data);
        } else {
            core::ReleaseTexture(t, 0);
            if (core::platform::WindowReady()) {
                t = core::rhi::CreateTexture(image);
                if (t.id != 0) core::rhi::SetFilter(t, core::rhi::Filter::Bilinear);
            }
        }
        core::FreeImage(image);
        image = Image{};
    } else {
        core::ReleaseTexture(thumb.texture, 0);
    }
    // The identity is recorded even when no texture was made, and CurrentFor compares against
    // exactly these fields.
    thumb.stored = true;
    thumb.key = key;
    thumb.pendingKey = 0;
    thumb.meshes = entry.model.meshes;
    thumb.meshCount = entry.model.meshCount;
    thumb.revision = RevisionOf(entry);
}

bool EditorPreviews::PumpPhotos(core::AssetLibrary& library, const Needed& needed) {
    bool storedAny = false;
    photos.Step(library, needed, [&](long long index, Image& image) {
        // The index comes back from an earlier request, and the catalogue may have changed since.
        if (index < 0 || static_cast<unsigned long long>(index) >= library.entries.size()) return;
        Thumb& thumb = Grow(static_cast<int>(index));
        // Without a folder the photo is not kept on disk, so it is used even unasked.
        if (thumb.pendingKey == 0 && !photos.folder.empty()) return;
        const core::SceneAsset& entry = library.entries[static_cast<std::size_t>(index)];
        Store(thumb, entry, photos.Key(library, index), image);
        storedAny = true;
    });
    return storedAny;
}

// Drops the outstanding requests but keeps the stored pictures, which CurrentFor judges at the
// next request. Both steps belong together: a mark left on a forgotten photo would make Thumbnail
// wait for something that no longer comes.
void EditorPreviews::SyncThumbnails(const core::AssetLibrary&) {
    photos.Forget();
    for (Thumb& thumb : thumbs) thumb.pendingKey = 0;
}

void EditorPreviews::RenderViewer(core::AssetLibrary& library, core::SceneAsset& entry,
                                  const ViewerPose& pose, int width, int height) {
    if (!core::platform::WindowReady()) return;
    // A panel squeezed to nothing still gets a stage of one pixel.
    width = std::max(1, width);
    height = std::max(1, height);
    // Both sides are doubled or neither, which keeps the proportions: 880 by 640 becomes 1760 by
    // 1280, but a width of 2100 would reach 4200, over the limit, and stays as it is.
    if (stageSupersample && 2 * width <= kStageLimit && 2 * height <= kStageLimit) {
        width *= 2;
        height *= 2;
    }
    // The stage is remade only when its size changes. If that fails nothing is drawn, and the next
    // call tries again.
    if (viewerTarget.id == 0 || viewerTarget.texture.width != width ||
        viewerTarget.texture.height != height) {
        core::ReleaseRenderTexture(viewerTarget, 0);
        viewerTarget = MakeTarget(width, height);
        if (viewerTarget.id == 0) return;
    }

    const BoundingBox& box = entry.bounds;
    // The longest side of the box, held to at least 0.2 so that an empty or tiny one does not put
    // the camera on its own target.
    const float extent = std::max({box.max.x - box.min.x, box.max.y - box.min.y,
                                   box.max.z - box.min.z, 0.2f});
    const Vector3 centre{(box.min.x + box.max.x) / 2.0f, (box.min.y + box.max.y) / 2.0f,
                         (box.min.z + box.max.z) / 2.0f};
    // A box of 1 by 2 by 1 with pose.distance 1 gives 3.8. With yaw and pitch at 0 the camera
    // stands that far from the centre along +z.
    const float distance = 1.9f * extent * pose.distance;
    Camera3D camera;
    camera.position = {centre.x + distance * std::sin(pose.yaw) * std::cos(pose.pitch),
                       centre.y + distance * std::sin(pose.pitch),
                       centre.z + distance * std::cos(pose.yaw) * std::cos(pose.pitch)};
    camera.target = centre;
    camera.up = {0.0f, 1.0f, 0.0f};
    camera.fovy = 40.0f;
    camera.projection = CAMERA_PERSPECTIVE;

    core::rhi::BeginTarget(viewerTarget);
    core::rhi::ClearTarget(tk::Recessed);
    core::rhi::BeginCamera(camera);

    // The half-metre grid under the box, its centre lines in the accent colour.
    const float half = std::ceil(1.8f * extent) / 2.0f;
    const float ground = box.min.y;
    const Color centreLine = WithAlpha(tk::Accent, 165);
    const Color line = WithAlpha(tk::Text, 30);
    for (float k = -half; k <= half + 0.001f; k += 0.5f) {
        const Color c = std::fabs(k) < 0.001f ? centreLine : line;
        core::debug_draw::Line({centre.x + k, ground, centre.z - half},
                               {centre.x + k, ground, centre.z + half}, c);
        core::debug_draw::Line({centre.x - half, ground, centre.z + k},
                               {centre.x + half, ground, centre.z + k}, c);
    }
    // Sends the batched grid lines out before the meshes are drawn.
    core::rhi::FlushBatch();

    if (entry.loaded) {
        for (int m = 0; m < entry.model.meshCount && entry.model.meshes != nullptr; ++m) {
            Mesh& mesh = entry.model.meshes[m];
            // Meshes that so far have only their vertices in memory get their GPU buffers at the
            // first viewing; later calls find vaoId set and skip them.
            if (mesh.vertices != nullptr && mesh.vaoId == 0) core::rhi::CreateMeshBuffers(mesh, false);
        }
        // This mode draws the meshes alone, in the single wire material; leaves belong to the
        // shaded branch.
        if (pose.wireframe) {
            core::BeginWireframe();
            for (int m = 0; m < entry.model.meshCount && entry.model.meshes != nullptr; ++m) {
                core::rhi::DrawMeshWith(entry.model.meshes[m], wireMaterial, entry.transform);
            }
            core::EndWireframe();
        } else {
            // Set up only when first needed. Release clears the flag, so a later view sets it up
            // again.
            if (!viewerSurfaceReady) {
                viewerSurface.Init();
                viewerSurfaceReady = true;
            }
            viewerSurface.Draw(entry.model, entry.transform, camera.position);
            const bool tree =
                entry.treeIndex >= 0 && static_cast<std::size_t>(entry.treeIndex) < library.trees.size();
            // Without a leaf texture the trunk is drawn bare.
            if (tree && library.leafMaterial.maps != nullptr &&
                library.leafMaterial.maps[0].texture.id != 0) {
                const core::AssembledTree& t = library.trees[static_cast<std::size_t>(entry.treeIndex)];
                // Leaves live in tree space: undo the trunk fit, then follow the entry.
                const Matrix leaves =
                    core::rhi::ops::Multiply(core::vec::Invert(t.trunkFit), entry.transform);
                core::DrawTreeLeaves(t, library.leafMaterial, leaves);
            }
        }
    }
    // Drawn even for an entry that is not loaded, so the stage still shows its size.
    core::debug_draw::Bounds(box, WithAlpha(tk::Focus, 114));
    // The lines must go out while the camera is active, since ending it changes the view they are
    // drawn with.
    core::rhi::FlushBatch();
    core::rhi::EndCamera();
    core::rhi::EndTarget();
}

// The thumbs and the queue are cleared together, because the queued flags live in the thumbs.
// Afterwards RenderViewer can remake the stage by itself, but the emblem and the wire material
// come back only through Init.
void EditorPreviews::Release() {
    core::ReleaseTexture(emblem, 0);
    for (Thumb& thumb : thumbs) core::ReleaseTexture(thumb.texture, 0);
    thumbs.clear();
    queue.clear();
    photos.Release();
    core::ReleaseRenderTexture(viewerTarget, 0);
    if (viewerSurfaceReady) viewerSurface.Release();
    viewerSurfaceReady = false;
    core::ReleaseShader(wireMaterial.shader, 0);
    core::ReleaseMaterial(wireMaterial, 0);
}

}  // namespace quorin::editor
