#include "studio/editor_state.h"

namespace quorin::editor {

void DocumentStroke::Begin(const core::SceneDocument& document) {
    if (open) return;
    // The snapshot the undo step restores: live edits may replace the
    // document's current scene while the stroke is open.
    document.Pin();
    working = document.scene;
    open = true;
}

void DocumentStroke::BeginInPlace(const core::SceneDocument& document) {
    if (open) return;
    document.Pin();
    working = document.scene;
    open = true;
    inPlace = true;
}

bool DocumentStroke::Finish(core::SceneDocument& document) {
    if (!open) return false;
    open = false;
    if (inPlace) {
        inPlace = false;
        core::Scene edited = std::move(document.scene);
        document.scene = std::move(working);
        working = core::Scene{};
        return document.Apply(std::move(edited));
    }
    document.Pin();
    document.scene = document.pinned;
    const bool changed = document.Apply(std::move(working));
    working = core::Scene{};
    return changed;
}

}  // namespace quorin::editor
