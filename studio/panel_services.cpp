// What the object panels ask of the rest of the editor: opening the maps
// dialog on the open map's settings.

#include "studio/map_editor.h"

namespace quorin::editor {

void MapEditor::OpenMaps(EditorContext& /*context*/, bool newMap) {
    mapsDialog.mapsOpen = true;
    mapsDialog.mapsNewMap = newMap;
    mapsDialog.mapsScroll = 0.0f;
}

}  // namespace quorin::editor
