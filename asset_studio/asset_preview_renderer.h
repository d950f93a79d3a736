#pragma once
// The asset studio's 3D stage: the open source's preview model or the
// selected library package drawn on a grid with its bounds, into an
// off-screen target (twice the size when supersampled) that the stage panel
// shows. It draws again only when the request's key, size or orbit changed.
// Main thread only (GPU work).

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "asset_pipeline/asset_library.h"
#include "asset_pipeline/asset_photos.h"
#include "asset_studio/thumbnail_cache.h"
#include "core/foundation/asset_bundle.h"
#include "core/physics/physics_math.h"
#include "core/platform/paths.h"
#include "core/render/surface_preview.h"
#include "core/rhi/types.h"

namespace quorin::editor {

class AssetPreviewRenderer {
public:
    // What the stage must show (AssetEditor::StageState fills it).
    struct Stage {
        bool source = false;                         // the open source, not a package
        const core::AssetBundle* preview = nullptr;  // the source's processed preview
        float size = 0.0f;                           // metres; 0 keeps the model's own size
        const core::SceneAsset* entry = nullptr;     // the selected package
        int index = -1;
        bool showCollider = true;
        int collision = 0;
        std::string key;
        float yaw = 0.6f, pitch = 0.35f, zoom = 1.0f;
        int width = 0, height = 0;  // pixels
        std::uint64_t revision = 0;
    };

    AssetPreviewRenderer() = default;
    ~AssetPreviewRenderer();
    AssetPreviewRenderer(const AssetPreviewRenderer&) = delete;
    AssetPreviewRenderer& operator=(const AssetPreviewRenderer&) = delete;

    // Builds the surface program and loads the brand emblem and lockup.
    void Init(const core::FileLocator& locator);
    void Release();
    // Uploads the source's preview bundle as the stage model (a new generation).
    void SetPreview(const core::AssetBundle& bundle);
    void ReleasePreview();
    bool StageCurrent(const Stage& stage) const;
    void RenderStage(const core::AssetLibrary& library, const Stage& stage);

    // Library pictures: made from photos within `budgetMs` (at least one a
    // call when one can be made); the number uploaded.
    int PumpThumbnails(core::AssetLibrary& library,
                       const std::function<bool(const ThumbnailKey&)>& accept, double budgetMs);
    // One step of photo work; true when a photo arrived.
    bool PumpPhotos(core::AssetLibrary& library,
                    const std::function<bool(const std::string&)>& keep);
    // The entry's photo: kept in memory, read from its file, or shot now.
    Image TakePhoto(core::AssetLibrary& library, int index);
    // Puts the image into the slot's texture and frees it.
    void Upload(int slot, Image& image);
    // Empty for a slot without a texture.
    Texture ThumbnailTexture(int slot) const;
    void ForgetPhotos();
    // A package loads for a photo, photos are wanted, or the sweep runs.
    bool PhotoWork() const;

    bool supersample = true;
    bool stageValid = false;
    int stageRenders = 0;
    double lastStageMs = 0.0;
    std::uint64_t previewGeneration = 0;
    int thumbnailsMade = 0;
    double thumbnailMs = 0.0;
    double thumbnailMaxMs = 0.0;
    Texture emblem;
    Texture lockup;  // the horizontal brand mark; id 0 when its file is missing
    RenderTexture stageTarget;
    int stageScale = 1;  // target pixels per stage pixel
    bool previewLoaded = false;
    std::vector<Texture> thumbnailTextures;  // one per cache slot
    ThumbnailCache thumbnails;
    std::set<int> waitingPhotos;       // entries whose picture waits for a photo
    std::map<int, Image> photoImages;  // photos in memory when there is no photo folder
    core::AssetPhotos photos;
    // The collider of the stage as triangles, built for the stage key it holds.
    std::vector<core::physics::Triangle> colliderWires;
    std::string colliderKey;

private:
    Model previewModel_{};
    core::SurfacePreview surface_;
    bool surfaceReady_ = false;
    std::string drawnKey_;
    int drawnWidth_ = 0, drawnHeight_ = 0, drawnScale_ = 0;
    float drawnYaw_ = 0.0f, drawnPitch_ = 0.0f, drawnZoom_ = 0.0f;
    bool drawnCollider_ = false;
};

// Appends the whole mip chain to a single-level image of 8-bit channels (grey,
// grey and alpha, RGB or RGBA): each level halves the one above (each side at
// least 1) by averaging 2 x 2 texels, the last row or column repeated where a
// side is odd. True once `mipmaps` counts the levels; false, and the image
// untouched, for another format, an image that already has levels, or no
// memory.
bool AppendMipChain(Image& image);

}  // namespace quorin::editor
