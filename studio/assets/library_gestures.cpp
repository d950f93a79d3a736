// What a click on a tile of the content panel does: a plain click picks the
// asset for placement (a second one on the same tile within 0.4 s opens the
// viewer instead), Ctrl toggles it in a set for organising, Shift takes the
// range from the current asset.

#include <algorithm>

#include "asset_pipeline/asset_library.h"
#include "studio/map_editor.h"

namespace quorin::editor {

void MapEditor::ClickAssetTile(EditorContext& ctx, const std::vector<int>& filtered, int position,
                               bool ctrl, bool shift, bool injected, double now) {
    if (position < 0 || static_cast<std::size_t>(position) >= filtered.size()) return;
    const core::AssetLibrary& assets = ctx.Assets();
    const auto idAt = [&](int i) {
        const int index = filtered[static_cast<std::size_t>(i)];
        return index >= 0 && static_cast<std::size_t>(index) < assets.entries.size()
                   ? assets.entries[static_cast<std::size_t>(index)].id
                   : std::string();
    };
    const std::string id = idAt(position);
    if (id.empty()) return;
    std::vector<std::string>& chosen = library.selected;
    if (ctrl) {
        if (!librarySelecting) chosen.clear();
        const auto found = std::find(chosen.begin(), chosen.end(), id);
        if (found != chosen.end()) {
            chosen.erase(found);
        } else {
            chosen.push_back(id);
        }
        library.currentAsset = id;
        librarySelecting = true;
        return;
    }
    if (shift) {
        int anchor = position;
        for (std::size_t i = 0; i < filtered.size(); ++i) {
            if (idAt(static_cast<int>(i)) == library.currentAsset) {
                anchor = static_cast<int>(i);
                break;
            }
        }
        chosen.clear();
        for (int i = std::min(anchor, position); i <= std::max(anchor, position); ++i) {
            chosen.push_back(idAt(i));
        }
        librarySelecting = true;
        return;
    }
    chosen = {id};
    library.currentAsset = id;
    librarySelecting = false;
    if (!injected && library.lastClickId == id && now - library.lastClickTime < 0.4) {
        library.lastClickId.clear();
        OpenViewer(ctx, filtered[static_cast<std::size_t>(position)]);
        return;
    }
    library.lastClickId = id;
    library.lastClickTime = now;
    PickAsset(ctx, filtered[static_cast<std::size_t>(position)]);
}

}  // namespace quorin::editor
