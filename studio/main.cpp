// quorin_studio: the world editor.

#include "core/platform/file_size_limit.h"
#include "core/scene/scene_file.h"
#include "studio/shell/editor_main.h"

// Builds a blank scene in memory and passes it with a relative map path to RunEditor, whose return
// value becomes the process exit code.
int main(int argc, char** argv) {
    quorin::core::platform::KeepRunningPastTheFileSizeLimit();
    const quorin::core::Scene blank = quorin::core::BlankScene("Novo mundo", 128.0f, 128.0f, false);
    return quorin::editor::RunEditor(argc, argv, quorin::editor::InstallScriptGame,
                                     "maps/mundo.scene", blank);
}
