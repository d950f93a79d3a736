#pragma once
// The asset studio's 3D stage: the open source's preview model or the
// selected library package drawn on a grid with its bounds, into an
// off-screen target (twice the size when supersampled) that the stage panel
// shows. It draws again only when the request's key, size or orbit changed.
// Main thread only (GPU work).

#include <cstdint>
#include <string>

#include "asset_pipeline/asset_library.h"
#include "core/foundation/asset_bundle.h"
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

    // Builds the surface program and loads the brand emblem.
    void Init(const core::FileLocator& locator);
    void Release();
    // Uploads the source's preview bundle as the stage model (a new generation).
    void SetPreview(const core::AssetBundle& bundle);
    void ReleasePreview();
    bool StageCurrent(const Stage& stage) const;
    void RenderStage(const core::AssetLibrary& library, const Stage& stage);

    bool supersample = true;
    bool stageValid = false;
    int stageRenders = 0;
    double lastStageMs = 0.0;
    std::uint64_t previewGeneration = 0;
    int thumbnailsMade = 0;
    double thumbnailMs = 0.0;
    double thumbnailMaxMs = 0.0;
    Texture emblem;
    RenderTexture stageTarget;
    int stageScale = 1;  // target pixels per stage pixel
    bool previewLoaded = false;

private:
    Model previewModel_{};
    core::SurfacePreview surface_;
    bool surfaceReady_ = false;
    std::string drawnKey_;
    int drawnWidth_ = 0, drawnHeight_ = 0, drawnScale_ = 0;
    float drawnYaw_ = 0.0f, drawnPitch_ = 0.0f, drawnZoom_ = 0.0f;
    bool drawnCollider_ = false;
};

}  // namespace quorin::editor
