#pragma once
// The window a windowed program draws into, and the frame bracket around each
// drawn frame. Opens Direct3D 12 when the program selected it and falls back
// to OpenGL when it cannot start; presenting and resizing follow the active
// backend. Main thread only, the thread that owns the window and its context.
//
// A program requests its window flags, calls OpenAppWindow, installs
// WindowInputDevice() as the application input, and then, while
// CloseRequested() is false, draws between BeginFrame and EndFrame (or calls
// PollFrameInput when idle). At exit it installs null and calls CloseAppWindow.

namespace quorin::core::platform {

// Opens the window and its graphics backend; false when no window could be
// opened (the reasons were logged).
bool OpenAppWindow(int width, int height, const char* title);
// Closes the graphics backend, then the window; OpenGL is active afterwards.
void CloseAppWindow();
// Starts a frame: timing point and a fresh transform.
void BeginFrame();
// Ends a frame: flushes the 2D batch, presents, paces, reads the next frame's
// input, saves a screenshot when F12 (without left Control) went down, and
// counts the frame.
void EndFrame();

}  // namespace quorin::core::platform
