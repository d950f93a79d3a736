#pragma once
// The editor's previews: one thumbnail per catalogue entry, filled lazily
// from the photo cache within a per-frame budget, the asset viewer's orbit
// stage and the emblem of the title bar and About box. The content panel
// asks for thumbnails while it draws; the shell pumps them between frames.
// Main thread only.

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "asset_pipeline/asset_photos.h"
#include "core/platform/paths.h"
#include "core/render/surface_preview.h"
#include "core/rhi/image.h"
#include "core/rhi/types.h"

namespace quorin::core {
class AssetLibrary;
struct SceneAsset;
}  // namespace quorin::core

namespace quorin::editor {

class EditorPreviews {
public:
    struct Thumb {
        Texture texture{};              // id 0 while there is no picture
        bool stored = false;            // a result is kept, maybe the absence of a picture
        bool queued = false;            // the index waits in the queue
        std::uint64_t key = 0;          // photo key the result was made for; 0 without one
        std::uint64_t pendingKey = 0;   // photo key awaited from the photo service
        std::uint64_t askedCycle = 0;   // cycle of the last request
        const Mesh* meshes = nullptr;   // the entry's model when the result was kept
        std::int32_t meshCount = 0;
        std::int32_t revision = 0;
    };
    struct ViewerPose {
        float yaw = 0.6f;
        float pitch = 0.35f;
        float distance = 1.0f;  // 1 frames the whole box
        bool wireframe = false;
    };
    // True when the package of that asset id must stay loaded.
    using Needed = std::function<bool(const std::string& id)>;

    EditorPreviews() = default;
    ~EditorPreviews();
    EditorPreviews(const EditorPreviews&) = delete;
    EditorPreviews& operator=(const EditorPreviews&) = delete;

    core::AssetPhotos photos;
    std::vector<Thumb> thumbs;  // by catalogue index
    std::deque<std::int32_t> queue;
    std::uint64_t cycle = 1;
    bool asked = false;
    RenderTexture viewerTarget{};
    core::SurfacePreview viewerSurface;
    bool viewerSurfaceReady = false;
    Material wireMaterial{};
    Texture emblem{};

    void Init(const core::FileLocator& files);
    // The picture of that entry when there is one (maybe an older one while
    // its replacement is made); asks for a new one when it is not current.
    std::optional<Texture> Thumbnail(const core::AssetLibrary& library, int index);
    bool Current(const core::AssetLibrary& library, int index);
    // True when a thumbnail it worked on holds a stored result.
    bool Pump(core::AssetLibrary& library, double budgetMilliseconds);
    // True when a photo the service delivered became a thumbnail.
    bool PumpPhotos(core::AssetLibrary& library, const Needed& needed);
    void RenderThumbnail(core::AssetLibrary& library, int index);
    // Takes the image's pixels (the image is freed); an image without pixels
    // leaves the thumb without a picture.
    void Store(Thumb& thumb, const core::SceneAsset& entry, std::uint64_t key, Image& image);
    void SyncThumbnails(const core::AssetLibrary& library);
    void DropUnasked(const core::AssetLibrary& library);
    void RenderViewer(core::AssetLibrary& library, core::SceneAsset& entry,
                      const ViewerPose& pose, int width, int height);
    // Frees every GPU object; a second call finds nothing to free.
    void Release();

private:
    Thumb& Grow(int index);
    bool CurrentFor(const Thumb& thumb, const core::SceneAsset& entry, std::uint64_t key) const;
};

}  // namespace quorin::editor
