#pragma once
// The update dialog the window shows over every page while a release is
// offered, and the text of an update kind. The update block of the settings
// page is LauncherApp::UpdateSection. Main thread, inside a frame.

#include <string>

#include "launcher/engine_version.h"
#include "launcher/update_service.h"
#include "ui/ui.h"

namespace quorin::editor::launcher {

std::string UpdateKindText(core::UpdateKind kind);

// Action codes: 0 nothing, 1 update now, 2 not now, 3 skip this version,
// 4 leave without updating, 5 cancel the download, 6 retry. A key pressed in
// the same frame decides over a button.
int DrawUpdateDialog(const UI& ui, const UpdateStatus& status, const std::string& runningVersion);

}  // namespace quorin::editor::launcher
