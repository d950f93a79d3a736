#include "studio/editor_state.h"

namespace quorin::editor {

void DocumentStroke::Begin(const core::SceneDocument& document) {
    if (open) return;
    working = document.scene;
    open = true;
}

bool DocumentStroke::Finish(core::SceneDocument& document) {
    if (!open) return false;
    open = false;
    const bool changed = document.Apply(std::move(working));
    working = core::Scene{};
    return changed;
}

}  // namespace quorin::editor
