#include "studio/editor_state.h"

namespace quorin::editor {

void DocumentStroke::Begin(const core::SceneDocument& document) {
    if (open) return;
    // Pinning before the first in-place change makes the document's test for
    // an unchanged scene compare against the scene before the stroke.
    document.Pin();
    working = document.scene;
    open = true;
    inPlace = true;
}

void DocumentStroke::BeginInPlace(const core::SceneDocument& document) { Begin(document); }

bool DocumentStroke::Finish(core::SceneDocument& document) {
    if (!open) return false;
    open = false;
    inPlace = false;
    core::Scene edited = std::move(document.scene);
    document.scene = std::move(working);
    working = core::Scene{};
    // The document pushes its current scene, now the starting one, so one
    // undo returns to before the stroke; a refusal keeps the starting scene.
    document.Apply(std::move(edited));
    return true;
}

void DocumentStroke::Drop() {
    working = core::Scene{};
    open = false;
    inPlace = false;
}

}  // namespace quorin::editor
