// The world editor's "editor.settings" reader on arbitrary bytes: whatever it
// reads leaves a scale in 0..4 and the custom frame on, and what the editor
// then writes reads back to the same file, with its scale marked relative.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "studio/map_editor.h"
#include "studio/shell/editor_settings.h"

using namespace quorin::editor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    MapEditor editor;
    editor.customFrameSetting = false;
    const bool legacy = ReadEditorSettings(in, editor);
    const float scale = editor.uiScaleSetting;
    if (!(scale >= 0.0f && scale <= 4.0f)) std::abort();
    if (!editor.customFrameSetting) std::abort();
    if (legacy && !(scale > 0.0f)) std::abort();
    const float relative = RelativeScaleOf(scale, 1.0f);
    if (legacy && relative != 0.0f && !(relative >= 1.0f && relative <= 2.5f)) std::abort();

    const std::string written = EditorSettingsText(editor);
    std::istringstream again(written);
    MapEditor reread;
    if (ReadEditorSettings(again, reread)) std::abort();
    const std::string rewritten = EditorSettingsText(reread);
    std::istringstream third(rewritten);
    MapEditor stable;
    if (ReadEditorSettings(third, stable)) std::abort();
    if (EditorSettingsText(stable) != rewritten) std::abort();
    if (reread.introSetting != editor.introSetting) std::abort();
    return 0;
}
