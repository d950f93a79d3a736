#pragma once
// The editor's previews: the asset thumbnail queue, the asset photos made on
// demand and their counters. The content panel fills the queues; the shell
// pumps them in slices between frames. Main thread only.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>

#include "core/platform/paths.h"

namespace quorin::editor {

class EditorContext;

class EditorPreviews {
public:
    // Renders one thumbnail of a library asset index; set by the content panel.
    using ThumbnailRenderer = std::function<void(EditorContext&, int assetIndex)>;
    // Takes one photo of an asset id; true when a photo was made or read.
    using PhotoTaker = std::function<bool(EditorContext&, const std::string& assetId)>;

    std::filesystem::path photoFolder;
    bool photosOnDemand = false;
    std::deque<int> thumbnailQueue;
    std::deque<std::string> photoRequests;
    bool photoRunActive = false;
    bool photoInProgress = false;
    int photosTaken = 0, photosRead = 0, photosLoaded = 0, photosFailed = 0, photosSkipped = 0;
    ThumbnailRenderer renderThumbnail;
    PhotoTaker takePhoto;
    core::FileLocator locator;
    bool initialised = false;

    void Init(const core::FileLocator& files);
    // Renders queued thumbnails, one at a time, stopping after the first that
    // ends past the budget; true when one was made.
    bool Pump(EditorContext& context, double budgetMilliseconds);
    // Takes the requested photos whose asset `wanted` accepts; true when one was made.
    bool PumpPhotos(EditorContext& context, const std::function<bool(const std::string&)>& wanted);
    void RenderThumbnail(EditorContext& context, int assetIndex);
    // Frees the GPU objects; a second call finds nothing to free.
    void Release();
};

}  // namespace quorin::editor
