#pragma once
// The whole life of the quorin_asset_studio process: options, the project,
// the window with its splash, the editor, the event-driven loop that draws
// only when something changed (with the measuring and capture modes riding
// on it) and the shut-down in a fixed order, the job scheduler last.

#include <functional>

namespace quorin::editor {

class UI;

// What a test build of the program adds to its run.
struct StudioHooks {
    std::function<void(UI&)> frame_drawn;  // after each frame drawn
};

// 0 on a normal end; 2 when no window opens; in capture mode 3 when the image
// was not saved.
int RunAssetEditor(int argc, char** argv, const StudioHooks& hooks = {});

}  // namespace quorin::editor
