#pragma once
// Where the host sets a file-size limit (ulimit -f, as some sandboxes and
// servers do), a write that passes it raises SIGXFSZ, whose default action
// ends the process with the unsaved work in it. Every program that writes
// files calls this first thing in main: the write then fails with its own
// error, the durable write reports it and keeps the previous file.

namespace quorin::core::platform {

// Makes writes past the file-size limit fail instead of ending the program.
// Nothing to do where the system has no such signal (Windows).
void KeepRunningPastTheFileSizeLimit();

}  // namespace quorin::core::platform
