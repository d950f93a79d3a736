/*
 * Draws one subject, the open source's preview or a library package, into an off-screen stage
 * target, and fills the thumbnail textures from photos. RenderStage notes the request it drew, and
 * StageCurrent compares a new request with those notes. PumpThumbnails takes queued keys, gets a
 * picture from memory, a file or a fresh shot, and hands it to Upload, which owns it from then on.
 * An entry that must load first goes into waitingPhotos, where its keys are passed over until
 * PumpPhotos takes it out. Release gives back the GPU objects, so it has to run while the device
 * still exists.
 */
#include "asset_studio/asset_preview_renderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "asset_pipeline/asset_tree.h"
#include "core/foundation/vec.h"
#include "core/gpu_assets/model.h"
#include "core/gpu_assets/package_geometry.h"
#include "core/platform/window.h"
#include "core/render/bundle_upload.h"
#include "core/render/debug_draw.h"
#include "core/render/surface_registry.h"
#include "core/rhi/api.h"
#include "core/rhi/frame_state.h"

namespace quorin::editor {

namespace {

// A mesh that came without a material of its own (an OBJ without a library,
// an FBX without materials) holds the upload's plain default material, which
// the surface preview draws with its own unlit program: every face the same
// flat white, the shape lost. On the stage such a material is lit as a matte
// surface of its own colour instead, through copies, so that the model and
// its materials stay as the library and the world editor know them.
void DrawLit(core::SurfacePreview& preview, const Model& model, Matrix transform, Vector3 eye) {
    // Material maps may be null, so that test comes first: the code below reads maps[0] of
    // whatever passes here. A material that already has a surface record keeps it.
    const auto plain = [](const Material& m) {
        return m.maps != nullptr && m.shader.id == core::rhi::DefaultProgramId() &&
               core::SurfaceOf(m) == nullptr;
    };
    if (model.materials == nullptr ||
        std::none_of(model.materials, model.materials + model.materialCount, plain)) {
        preview.Draw(model, transform, eye);
        return;
    }
    // Copying the materials copies their maps pointers, not the maps themselves. The inner vectors
    // of `maps` give each changed material its own array, and they must live until Draw returns
    // because the copies point into them.
    std::vector<Material> materials(model.materials, model.materials + model.materialCount);
    std::vector<std::vector<MaterialMap>> maps(materials.size());
    std::vector<bool> lit(materials.size(), false);
    for (std::size_t m = 0; m < materials.size(); ++m) {
        if (!plain(materials[m])) continue;
        // The surface program samples the metal-roughness, normal, occlusion and
        // emissive maps too; a plain material leaves them empty, so they take
        // its base texture as an uploaded surface does.
        maps[m].assign(materials[m].maps, materials[m].maps + kMaterialMaps);
        for (int slot : {1, 2, 4, 5}) maps[m][slot].texture = maps[m][0].texture;
        materials[m].maps = maps[m].data();
        // Bytes become fractions of one for the surface: a red of 51 turns into 0.2, and 255 into
        // 1.0. The alpha is carried over the same way.
        const Color c = maps[m][0].color;
        core::SurfaceDraw matte;
        matte.material.baseColor = {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
        matte.material.metallic = 0.0f;
        core::AttachSurface(materials[m], matte);
        lit[m] = true;
    }
    // A shallow copy: `shown` shares its meshes with the model and differs just in the materials
    // pointer, so it must not be unloaded as a model of its own.
    Model shown = model;
    shown.materials = materials.data();
    preview.Draw(shown, transform, eye);
    // Only the records made here: the other copies share their marks with the model's own.
    for (std::size_t m = 0; m < materials.size(); ++m) {
        if (lit[m]) core::DetachSurface(materials[m]);
    }
}

}  // namespace

// The levels are written behind the base level in one grown block, each made from the one before
// it. The caller keeps ownership of the image whatever the result.
bool AppendMipChain(Image& image) {
    int channels = 0;
    switch (image.format) {
        case core::PIXELFORMAT_UNCOMPRESSED_GRAYSCALE:
            channels = 1;
            break;
        case core::PIXELFORMAT_UNCOMPRESSED_GRAY_ALPHA:
            channels = 2;
            break;
        case core::PIXELFORMAT_UNCOMPRESSED_R8G8B8:
            channels = 3;
            break;
        case core::PIXELFORMAT_UNCOMPRESSED_R8G8B8A8:
            channels = 4;
            break;
        default:
            return false;
    }
    // The base level must be alone in the block, since the first new level is written straight
    // after it.
    if (image.data == nullptr || image.width <= 0 || image.height <= 0 || image.mipmaps != 1) {
        return false;
    }
    // Counts the bytes and levels before growing. A 4 x 2 RGBA image goes 4 x 2, 2 x 1, 1 x 1: 8 +
    // 2 + 1 = 11 texels, so 44 bytes in 3 levels.
    std::size_t total = 0;
    int levels = 0;
    for (int w = image.width, h = image.height;; w = std::max(1, w / 2), h = std::max(1, h / 2)) {
        total += static_cast<std::size_t>(w) * h * channels;
        ++levels;
        if (w == 1 && h == 1) break;
    }
    // A failed realloc leaves the old block valid, and image.data still points at it. After a
    // success the old pointer may be stale, so everything below works through `block`.
    auto* block = static_cast<unsigned char*>(std::realloc(image.data, total));
    if (block == nullptr) return false;
    const unsigned char* in = block;
    unsigned char* out = block + static_cast<std::size_t>(image.width) * image.height * channels;
    int w = image.width, h = image.height;
    for (int level = 1; level < levels; ++level) {
        const int ow = std::max(1, w / 2), oh = std::max(1, h / 2);
        const std::size_t row = static_cast<std::size_t>(w) * channels;
        for (int y = 0; y < oh; ++y) {
            // The clamps matter once a side has shrunk to 1: the second row or column is then the
            // first again. On longer sides they change nothing; with h = 5 two rows come out and
            // the highest one read is 3.
            const unsigned char* top = in + static_cast<std::size_t>(std::min(2 * y, h - 1)) * row;
            const unsigned char* bottom =
                in + static_cast<std::size_t>(std::min(2 * y + 1, h - 1)) * row;
            unsigned char* dst = out + static_cast<std::size_t>(y) * ow * channels;
            for (int x = 0; x < ow; ++x) {
                const std::size_t a = static_cast<std::size_t>(std::min(2 * x, w - 1)) * channels;
                const std::size_t b =
                    static_cast<std::size_t>(std::min(2 * x + 1, w - 1)) * channels;
                for (int c = 0; c < channels; ++c) {
                    // Adding 2 before the shift rounds to nearest: 0, 0, 1, 1 sum to 2 and give 1
                    // instead of 0. Four times 255 gives (1020 + 2) >> 2 = 255, so the byte cannot
                    // overflow.
                    dst[c] = static_cast<unsigned char>(
                        (top[a + c] + top[b + c] + bottom[a + c] + bottom[b + c] + 2) >> 2);
                }
                dst += channels;
            }
        }
        in = out;
        // `in` now marks the level just written, and `out` moves past it to where the next one
        // begins.
        out += static_cast<std::size_t>(ow) * oh * channels;
        w = ow;
        h = oh;
    }
    // The image takes the new block and level count together, after the last level is written.
    image.data = block;
    image.mipmaps = levels;
    return true;
}

namespace {

const Color kStageBackground{28, 30, 36, 255};
// The bounds in the accent blue, the collider in the warning amber (tk::Accent
// and tk::Warning); lines drawn into the supersampled target come out thinner,
// so they are drawn more opaque there.
Color BoundsColour(int factor) {
    // Alpha is 102 for factor 1 and 204 for factor 2. There is no clamp, so a factor above 2 would
    // not fit the byte.
    return Color{0, 120, 215, static_cast<unsigned char>(255.0f * 0.4f * factor)};
}
Color ColliderColour(int factor) {
    // Factor 1 gives an alpha of 216; factor 2 would pass 255, so it is held at fully opaque.
    return Color{230, 184, 92, static_cast<unsigned char>(255.0f * std::min(1.0f, 0.85f * factor))};
}

// Uniform scale s and translation t (m3, m7, m11 hold the translation).
Matrix ScaleMove(float s, Vector3 t) {
    Matrix m = core::rhi::ops::Identity();
    m.m0 = s;
    m.m5 = s;
    m.m10 = s;
    m.m3 = t.x;
    m.m7 = t.y;
    m.m11 = t.z;
    return m;
}

// The comparisons are negated so that a NaN corner also counts as empty. A box shrunk to one point
// is empty too, but a flat one, such as a ground plane with no height, is not.
bool EmptyBox(const BoundingBox& b) {
    return !(b.max.x >= b.min.x && b.max.y >= b.min.y && b.max.z >= b.min.z) ||
           (b.max.x == b.min.x && b.max.y == b.min.y && b.max.z == b.min.z);
}

}  // namespace

// Release clears the handles it destroys, so after an explicit Release there is no texture or
// target left here to destroy. Otherwise the device must still be alive at this point.
AssetPreviewRenderer::~AssetPreviewRenderer() { Release(); }

void AssetPreviewRenderer::Init(const core::FileLocator& locator) {
    // Without a window there is no device to build for: the stage stays empty.
    if (!core::platform::WindowReady()) return;
    // surfaceReady_ decides whether RenderStage draws the model; without it the stage still shows
    // the grid and the bounds.
    surfaceReady_ = surface_.Init();
    const std::string emblemPath = core::FindFilePath(locator, "assets/marca/quorin-icon-256.png");
    if (core::PathExists(emblemPath)) emblem = core::rhi::LoadTextureFile(emblemPath.c_str());
    // The horizontal brand mark of the about box; without the file it stays empty.
    if (lockup.id != 0) core::rhi::DestroyTexture(lockup.id);
    lockup = Texture{};
    const std::string lockupPath =
        core::FindFilePath(locator, "assets/marca/quorin-horizontal-lockup-512w.png");
    if (core::PathExists(lockupPath)) {
        lockup = core::rhi::LoadTextureFile(lockupPath.c_str());
        if (lockup.id != 0) {
            // The smaller levels have to exist before the trilinear filter is set, because it
            // blends between them.
            core::rhi::GenerateMipmaps(lockup);
            core::rhi::SetFilter(lockup, core::rhi::Filter::Trilinear);
        }
    }
}

// Can be called with nothing loaded: each handle is tested for id 0 before it is destroyed, then
// reset.
void AssetPreviewRenderer::Release() {
    ReleasePreview();
    for (Texture& t : thumbnailTextures) {
        if (t.id != 0) core::rhi::DestroyTexture(t.id);
    }
    thumbnailTextures.clear();
    // Cache slots are indices into thumbnailTextures, so both are emptied together; a slot kept
    // here would point at a texture that is gone.
    thumbnails.Clear();
    // Comes before photos.Release because it still calls into photos, and it frees the pictures
    // held in memory.
    ForgetPhotos();
    photos.Release();
    if (stageTarget.id != 0) {
        core::rhi::DestroyFramebuffer(stageTarget.id);
        core::rhi::DestroyTexture(stageTarget.texture.id);
        if (stageTarget.depth.id != 0) core::rhi::DestroyRenderbuffer(stageTarget.depth.id);
        stageTarget = RenderTexture{};
    }
    if (emblem.id != 0) {
        core::rhi::DestroyTexture(emblem.id);
        emblem = Texture{};
    }
    if (lockup.id != 0) {
        core::rhi::DestroyTexture(lockup.id);
        lockup = Texture{};
    }
    if (surfaceReady_) surface_.Release();
    surfaceReady_ = false;
    stageValid = false;
}

// The old model goes first, as its handle is about to be overwritten. Clearing stageValid makes
// the next check fail even if the request's key has not changed.
void AssetPreviewRenderer::SetPreview(const core::AssetBundle& bundle) {
    ReleasePreview();
    previewModel_ = core::UploadAssetBundle(bundle, nullptr, true);
    previewLoaded = true;
    ++previewGeneration;
    stageValid = false;
}

void AssetPreviewRenderer::ReleasePreview() {
    if (previewLoaded) core::ReleaseBundleModel(previewModel_);
    previewModel_ = Model{};
    previewLoaded = false;
    stageValid = false;
    // The wires were built from the model just released. Without clearing the key, a new preview
    // under the same key would keep showing the old collider.
    colliderKey.clear();
    colliderWires.clear();
}

// Exact float comparison works because RenderStage stores the very values it was given. The form
// size, collision kind and revision are not compared, so a change in them has to show in the key
// or clear stageValid.
bool AssetPreviewRenderer::StageCurrent(const Stage& s) const {
    return stageValid && s.key == drawnKey_ && s.width == drawnWidth_ && s.height == drawnHeight_ &&
           (supersample ? 2 : 1) == drawnScale_ && s.yaw == drawnYaw_ && s.pitch == drawnPitch_ &&
           s.zoom == drawnZoom_ && s.showCollider == drawnCollider_;
}

// Picks the subject, places it on the grid, aims the camera by the orbit, draws, and then records
// the request for StageCurrent. With no subject it still clears the target and draws the grid.
void AssetPreviewRenderer::RenderStage(const core::AssetLibrary& library, const Stage& s) {
    const auto started = std::chrono::steady_clock::now();
    const int scale = supersample ? 2 : 1;
    // A panel squeezed to zero still gets a target of at least 1 x 1.
    const int w = std::max(1, s.width * scale);
    const int h = std::max(1, s.height * scale);
    if (stageTarget.id == 0 || stageTarget.texture.width != w || stageTarget.texture.height != h) {
        if (stageTarget.id != 0) {
            core::rhi::DestroyFramebuffer(stageTarget.id);
            core::rhi::DestroyTexture(stageTarget.texture.id);
            if (stageTarget.depth.id != 0) core::rhi::DestroyRenderbuffer(stageTarget.depth.id);
        }
        stageTarget = core::rhi::CreateRenderTarget(w, h);
        // The supersampled target is shown at half size: filter it down.
        core::rhi::SetFilter(stageTarget.texture, core::rhi::Filter::Bilinear);
    }
    stageScale = scale;

    // The subject: the source's preview model, or the selected package's.
    const Model* model = nullptr;
    // `fit` is the package's own transform; a source keeps the identity. The box gets just `place`
    // applied below, so it has to be given in the space after `fit`.
    Matrix fit = core::rhi::ops::Identity();
    BoundingBox box{};
    if (s.source && previewLoaded) {
        model = &previewModel_;
        box = core::ModelBounds(previewModel_);
    } else if (!s.source && s.entry != nullptr && s.entry->loaded) {
        model = &s.entry->model;
        fit = s.entry->transform;
        box = s.entry->bounds;
    }
    // These stand for an empty stage or an empty box: the camera looks half a unit above the grid
    // as if at a subject one unit large.
    float extent = 1.0f;
    Vector3 centre{0.0f, 0.5f, 0.0f};
    Matrix place = core::rhi::ops::Identity();
    if (model != nullptr && !EmptyBox(box)) {
        const Vector3 size{box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z};
        float largest = std::max({size.x, size.y, size.z});
        // A source shows at its form size when one is set, standing on the grid.
        const float wanted = s.source && s.size > 0.0f ? s.size : largest;
        // The largest side is brought to the wanted size. A source 2 high, from y = 1 to 3, with a
        // form size of 4 gets k = 2 and move.y = -2, so it stands from 0 to 4 and the camera aims
        // at y = 2.
        const float k = largest > 0.0f ? wanted / largest : 1.0f;
        // Centres the box on the origin in x and z and puts its lowest point at y = 0.
        const Vector3 move{-(box.min.x + box.max.x) * 0.5f * k, -box.min.y * k,
                           -(box.min.z + box.max.z) * 0.5f * k};
        place = ScaleMove(k, move);
        box = BoundingBox{{box.min.x * k + move.x, box.min.y * k + move.y, box.min.z * k + move.z},
                          {box.max.x * k + move.x, box.max.y * k + move.y, box.max.z * k + move.z}};
        // The lower limit keeps the camera from closing in on a tiny subject and keeps the
        // logarithm for the grid spacing finite.
        extent = std::max(0.25f, wanted);
        centre = {0.0f, (box.max.y - box.min.y) * 0.5f, 0.0f};
    }
    // At zoom 1 an extent of 2 gives 2 * 2.4 + 0.5 = 5.3. The added 0.5 keeps some distance even
    // for a small zoom.
    const float distance = extent * 2.4f * s.zoom + 0.5f;
    Camera3D camera;
    camera.target = centre;
    // Yaw and pitch are radians around the centre. With both at 0 the camera sits on the +z side
    // at the centre's height; yaw turns it towards +x and a positive pitch lifts it.
    camera.position = {centre.x + distance * std::cos(s.pitch) * std::sin(s.yaw),
                       centre.y + distance * std::sin(s.pitch),
                       centre.z + distance * std::cos(s.pitch) * std::cos(s.yaw)};
    camera.up = {0.0f, 1.0f, 0.0f};
    camera.fovy = 40.0f;

    core::rhi::BeginTarget(stageTarget);
    core::rhi::ClearTarget(kStageBackground);
    core::rhi::BeginCamera(camera);
    core::rhi::SetDepthTest(true);
    // A quarter of the power of ten at or below the extent, so the grid follows the subject's
    // scale: extent 3 gives 0.25, 30 gives 2.5, and 0.25 gives 0.025.
    const float spacing = std::pow(10.0f, std::floor(std::log10(extent))) * 0.25f;
    core::debug_draw::Grid(20, spacing);
    core::rhi::FlushBatch();
    if (model != nullptr && surfaceReady_) {
        // The left matrix acts first: the package's own fit, then the stage placement that the box
        // has already had.
        const Matrix transform = core::rhi::ops::Multiply(fit, place);
        DrawLit(surface_, *model, transform, camera.position);
        const core::SceneAsset* entry = s.source ? nullptr : s.entry;
        // The index is checked against the library at hand, and a leaf material without maps is
        // not drawn; the trunk then stands alone. Sources have no entry and so get no leaves.
        if (entry != nullptr && entry->treeIndex >= 0 &&
            static_cast<std::size_t>(entry->treeIndex) < library.trees.size() &&
            library.leafMaterial.maps != nullptr) {
            const core::AssembledTree& tree =
                library.trees[static_cast<std::size_t>(entry->treeIndex)];
            // Leaf cards live in tree space: undo the trunk's own fit, then follow the stage's.
            const Matrix leaves =
                core::rhi::ops::Multiply(core::vec::Invert(tree.trunkFit), transform);
            core::DrawTreeLeaves(tree, library.leafMaterial, leaves);
        }
    }
    if (model != nullptr && !EmptyBox(box)) {
        core::debug_draw::Bounds(box, BoundsColour(scale));
        if (s.showCollider) {
            if (s.key != colliderKey) {
                // Rebuilt only when what it is made of changed, not on every orbit.
                colliderKey = s.key;
                std::vector<core::Float3> hull;
                if (!s.source && s.entry != nullptr) {
                    hull = s.entry->hullPoints;
                } else if (s.source && s.preview != nullptr) {
                    // The hull is a flat list of x, y, z. The bound leaves out an incomplete last
                    // point: 7 numbers give two points and the seventh is not read.
                    for (std::size_t k = 0; k + 2 < s.preview->hull.size(); k += 3) {
                        hull.push_back(core::Float3{s.preview->hull[k], s.preview->hull[k + 1],
                                                    s.preview->hull[k + 2]});
                    }
                }
                // The box is already in stage space, while the model comes with the same transform
                // it was drawn with, so the two agree.
                colliderWires =
                    core::ColliderTriangles(static_cast<core::AssetCollision>(s.collision), box,
                                            *model, core::rhi::ops::Multiply(fit, place), hull, {});
            }
            // Seen through the model: the collider's faces lie on its surface.
            core::rhi::FlushBatch();
            // The flush above has to come before this switch, so that the bounds lines already
            // queued are still drawn with the depth test on.
            core::rhi::SetDepthTest(false);
            const Color colour = ColliderColour(scale);
            const auto v = [](const core::physics::Vec3& p) { return Vector3{p.x, p.y, p.z}; };
            for (const core::physics::Triangle& t : colliderWires) {
                core::debug_draw::Line(v(t.a), v(t.b), colour);
                core::debug_draw::Line(v(t.b), v(t.c), colour);
                core::debug_draw::Line(v(t.c), v(t.a), colour);
            }
        }
    }
    // Queued lines must go out while this camera and target are still bound.
    core::rhi::FlushBatch();
    core::rhi::EndCamera();
    core::rhi::SetDepthTest(false);
    core::rhi::EndTarget();

    // Width and height are kept as requested, not as target pixels, because StageCurrent compares
    // them with another request; the supersampling is held separately as the scale.
    drawnKey_ = s.key;
    drawnWidth_ = s.width;
    drawnHeight_ = s.height;
    drawnScale_ = scale;
    drawnYaw_ = s.yaw;
    drawnPitch_ = s.pitch;
    drawnZoom_ = s.zoom;
    drawnCollider_ = s.showCollider;
    stageValid = true;
    // The count and the time of the last render are read by the measurement in the editor's main
    // loop.
    ++stageRenders;
    lastStageMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count();
}

// Works through the queue until it is empty, the budget is spent or the cache has no slot. Keys
// that cannot be served now are passed over without a picture.
int AssetPreviewRenderer::PumpThumbnails(core::AssetLibrary& library,
                                         const std::function<bool(const ThumbnailKey&)>& accept,
                                         double budgetMs) {
    const auto start = std::chrono::steady_clock::now();
    int made = 0;
    ThumbnailKey key;
    while (thumbnails.Next(key)) {
        // The range test comes first, so `accept` is never asked about an entry outside the
        // library. An empty `accept` refuses every key.
        if (key.entry < 0 || static_cast<std::size_t>(key.entry) >= library.entries.size() ||
            !accept || !accept(key) || waitingPhotos.count(key.entry) != 0) {
            continue;
        }
        const auto t0 = std::chrono::steady_clock::now();
        const core::SceneAsset& entry = library.entries[static_cast<std::size_t>(key.entry)];
        // A key with a generation, for a loaded entry, is shot afresh; going through TakePhoto
        // could return the older picture from memory or file.
        Image picture = key.generation != 0 && entry.loaded ? photos.Shoot(library, key.entry)
                                                            : TakePhoto(library, key.entry);
        if (picture.data != nullptr) {
            const int slot = thumbnails.Place(key);
            // The picture still belongs to this method here, so it is freed before the call ends;
            // after Upload there is nothing left to free.
            if (slot < 0) {
                core::FreeImage(picture);
                break;
            }
            Upload(slot, picture);
            ++thumbnailsMade;
            ++made;
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                    .count();
            thumbnailMs += ms;
            thumbnailMaxMs = std::max(thumbnailMaxMs, ms);
            // The budget is checked after an upload, so one slow picture still gets through. With
            // a budget of 3 ms and pictures of 2 ms each, two are made: 2 is below 3, 4 is not.
            const double spent =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
            if (spent >= budgetMs) break;
        } else if (!entry.loaded && !entry.manifestPath.empty() && !entry.retired) {
            // There is no picture yet and the entry must be loaded to take one. Marking it as
            // waiting stops later keys for it from asking again until PumpPhotos lifts the mark.
            photos.Want(library, key.entry);
            waitingPhotos.insert(key.entry);
        }
    }
    return made;
}

// Advances the photo work by a step, lifts the waiting mark of entries whose photo arrived, and
// then clears marks that no arrival would lift.
bool AssetPreviewRenderer::PumpPhotos(core::AssetLibrary& library,
                                      const std::function<bool(const std::string&)>& keep) {
    bool arrived = false;
    photos.Step(library, keep, [&](long long index, Image& image) {
        waitingPhotos.erase(static_cast<int>(index));
        // Without a photo folder the picture has no file to be read from later, so it is kept
        // here. An older one is freed first, and blanking `image` hands over ownership so that the
        // pixels have one owner.
        if (photos.folder.empty()) {
            Image& kept = photoImages[static_cast<int>(index)];
            if (kept.data != nullptr) core::FreeImage(kept);
            kept = image;
            image = Image{};
        }
        arrived = true;
    });
    // While work remains, just the entries that can no longer get a photo are dropped: out of
    // range, retired or skipped. Their keys may then pass through PumpThumbnails again.
    if (PhotoWork()) {
        for (auto it = waitingPhotos.begin(); it != waitingPhotos.end();) {
            const bool valid = *it >= 0 && static_cast<std::size_t>(*it) < library.entries.size();
            const core::SceneAsset* e =
                valid ? &library.entries[static_cast<std::size_t>(*it)] : nullptr;
            const bool gone = e == nullptr || e->retired || photos.skipped.count(e->id) != 0;
            it = gone ? waitingPhotos.erase(it) : std::next(it);
        }
    } else {
        // With no work left nothing will arrive, and a mark left behind would keep that entry's
        // thumbnail from being made.
        waitingPhotos.clear();
    }
    return arrived;
}

bool AssetPreviewRenderer::PhotoWork() const {
    return !photos.pending.empty() || !photos.wanted.empty() || (photos.sweep && !photos.sweepDone);
}

// Looks in memory first, then in the photo file, and shoots last. The result is empty if neither
// holds it and the entry is not loaded. The index must be valid, and the caller owns the returned
// picture.
Image AssetPreviewRenderer::TakePhoto(core::AssetLibrary& library, int index) {
    if (const auto kept = photoImages.find(index);
        kept != photoImages.end() && kept->second.data != nullptr) {
        // Copying the struct copies the pixel pointer too, so the copy gets a block of its own;
        // the caller will free it while the kept picture stays.
        Image copy = kept->second;
        const std::size_t bytes =
            static_cast<std::size_t>(core::PixelDataSize(copy.width, copy.height, copy.format));
        copy.data = std::malloc(bytes);
        std::memcpy(copy.data, kept->second.data, bytes);
        return copy;
    }
    // A key of 0 means there is no file to read, and a new shot is then not written either.
    const std::uint64_t key = photos.Key(library, index);
    Image picture = key != 0 ? photos.Read(key) : Image{};
    if (picture.data == nullptr && library.entries[static_cast<std::size_t>(index)].loaded) {
        picture = photos.Shoot(library, index);
        if (picture.data != nullptr && key != 0) photos.Write(key, picture);
    }
    return picture;
}

// Takes ownership of the pixels on every path and leaves `image` empty, including for a negative
// slot, where they are just freed.
void AssetPreviewRenderer::Upload(int slot, Image& image) {
    if (slot < 0) {
        core::FreeImage(image);
        image = Image{};
        return;
    }
    // The vector grows to reach the slot; the places added in between hold empty textures with id
    // 0.
    if (thumbnailTextures.size() <= static_cast<std::size_t>(slot)) {
        thumbnailTextures.resize(static_cast<std::size_t>(slot) + 1);
    }
    Texture& t = thumbnailTextures[static_cast<std::size_t>(slot)];
    // The chain is averaged here rather than by the GPU: a picture is small
    // (a few microseconds of CPU), while a GPU generation is one render pass
    // per level, and under Mesa's software rasteriser every pass wakes and
    // waits for all of its threads, which on a loaded machine cost more than
    // drawing the picture did.
    const bool chained = AppendMipChain(image);
    // The same size and format let the texture be rewritten in place. The level count must match
    // too when the chain was built here, since every level is then written from the block.
    if (t.id != 0 && t.width == image.width && t.height == image.height &&
        t.format == image.format && (!chained || t.mipmaps == image.mipmaps)) {
        if (chained) {
            core::rhi::WriteTextureLevels(t, image.data, image.mipmaps);
        } else {
            core::rhi::WriteTexture(t, image.data);
        }
    } else {
        if (t.id != 0) core::rhi::DestroyTexture(t.id);
        t = core::rhi::CreateTexture(image);
    }
    if (t.id != 0) {
        // Formats that AppendMipChain refuses get their levels from the GPU, as the trilinear
        // filter needs them either way.
        if (!chained) core::rhi::GenerateMipmaps(t);
        core::rhi::SetFilter(t, core::rhi::Filter::Trilinear);
    }
    core::FreeImage(image);
    image = Image{};
}

// Returns a copy of the handle. A later Upload to the same slot may destroy that texture, so fetch
// it again instead of keeping it.
Texture AssetPreviewRenderer::ThumbnailTexture(int slot) const {
    if (slot < 0 || static_cast<std::size_t>(slot) >= thumbnailTextures.size()) return Texture{};
    return thumbnailTextures[static_cast<std::size_t>(slot)];
}

// Drops pending waits together with the pictures in memory, so entries are free to ask for new
// photos afterwards.
void AssetPreviewRenderer::ForgetPhotos() {
    photos.Forget();
    waitingPhotos.clear();
    for (auto& [index, image] : photoImages) {
        if (image.data != nullptr) core::FreeImage(image);
    }
    photoImages.clear();
}

}  // namespace quorin::editor
