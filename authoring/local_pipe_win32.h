#pragma once
// Helpers shared by the Windows server and client of the local pipe. Private
// to the channel code; nothing outside authoring/ includes this.

#include <windows.h>

#include <string>

namespace quorin::core::pipe_win32 {

// The current user's security identifier in its text form ("S-1-5-21-…");
// empty when the process token cannot be read.
std::wstring CurrentUserSidText();

// True when the process serving `pipe` runs as the current user or as the
// system itself: a pipe served by anyone else is somebody posing as the
// editor under its name.
bool PipeOwnerTrusted(HANDLE pipe);

}  // namespace quorin::core::pipe_win32
