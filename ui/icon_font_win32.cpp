// The icon font of Windows systems: Segoe MDL2 Assets.

#include "core/platform/system_fonts.h"
#include "ui/icons.h"

namespace quorin::editor::icon {

std::string SystemIconFontPath() { return core::SystemFontPath(core::SystemFont::UiIcons); }

const int* SystemIconTable() { return Mdl2; }

}  // namespace quorin::editor::icon
