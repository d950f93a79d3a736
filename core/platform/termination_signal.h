#pragma once
// A desktop ends programs at logout or shutdown with SIGTERM, and kills them
// a few seconds later. A program with unsaved work watches for it so that it
// can put that work somewhere safe before it asks anything: nobody may be
// there to answer.

namespace quorin::core::platform {

// Starts noting SIGTERM. The handler installed before (the window layer's,
// which turns the signal into a close request) still runs after the note.
// Called once, after the window has opened. Nothing to do where the system
// ends programs otherwise (Windows).
void WatchForTermination();

// True when SIGTERM arrived since the last call.
bool TakeTermination();

}  // namespace quorin::core::platform
