#include "studio/editor_state.h"

namespace quorin::editor {

void DocumentStroke::Begin(const core::SceneDocument& document) {
    if (open) return;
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
    const bool changed = document.Apply(std::move(working));
    working = core::Scene{};
    return changed;
}

}  // namespace quorin::editor
