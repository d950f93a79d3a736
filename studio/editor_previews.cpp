/*
 * Drains two request queues through callbacks installed from outside: thumbnails within a time
 * budget, photos in one full pass filtered by the caller. Both loops take an entry off its queue
 * before calling out, so a callback can append to that queue while it runs. Leftover thumbnails
 * simply stay queued, while refused photo ids are set aside and put back in order.
 */
#include "studio/editor_previews.h"

#include <chrono>

namespace quorin::editor {

void EditorPreviews::Init(const core::FileLocator& files) {
    locator = files;
    initialised = true;
}

bool EditorPreviews::Pump(EditorContext& context, double budgetMilliseconds) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    bool made = false;
    while (!thumbnailQueue.empty()) {
        const int index = thumbnailQueue.front();
        thumbnailQueue.pop_front();
        RenderThumbnail(context, index);
        made = true;
        const double spent =
            std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        // With a budget of 4 ms and thumbnails of 3 ms, the checks see 3, then 6, so two are
        // rendered. Checking after the work lets a zero budget still advance the queue.
        if (spent > budgetMilliseconds) break;
    }
    return made;
}

bool EditorPreviews::PumpPhotos(EditorContext& context,
                                const std::function<bool(const std::string&)>& wanted) {
    bool made = false;
    std::deque<std::string> kept;
    while (!photoRequests.empty()) {
        std::string id = std::move(photoRequests.front());
        photoRequests.pop_front();
        if (!wanted(id)) {
            // Pushing a refused id back onto photoRequests here would keep the loop from ending
            // while `wanted` refuses it.
            kept.push_back(std::move(id));
            continue;
        }
        photoInProgress = true;
        // Without a taker the request counts as failed, and failed ids are not requeued.
        const bool ok = takePhoto ? takePhoto(context, id) : false;
        photoInProgress = false;
        if (ok) {
            ++photosTaken;
            made = true;
        } else {
            ++photosFailed;
        }
    }
    photoRequests = std::move(kept);
    // Refused ids keep the run active for a later call.
    if (photoRequests.empty()) photoRunActive = false;
    return made;
}

void EditorPreviews::RenderThumbnail(EditorContext& context, int assetIndex) {
    if (renderThumbnail) renderThumbnail(context, assetIndex);
}

void EditorPreviews::Release() {}

}  // namespace quorin::editor
