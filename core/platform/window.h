#pragma once
// The one top-level window of a windowed program: its flags, size, position,
// show state and icon, the close request, and the per-frame input read that
// feeds the window's own input device. Everything here belongs to the main
// thread (the thread that opened the window and owns its OpenGL context).
// Programs open the window through OpenAppWindow (core/rhi/app_window.h), the
// only caller of native::Open and native::Close.

#include <functional>
#include <string>
#include <vector>

#include "core/foundation/math_types.h"
#include "core/platform/input_device.h"

namespace quorin::core::platform {

// Bits of the window flag word. Programs request them before opening; after
// opening Minimized, Maximized and Unfocused report the window's state.
namespace window_flag {
constexpr unsigned Resizable = 0x004;
constexpr unsigned Undecorated = 0x008;
constexpr unsigned Multisample4x = 0x020;  // before opening only
constexpr unsigned VSync = 0x040;
constexpr unsigned Hidden = 0x080;
constexpr unsigned RunMinimized = 0x100;  // the frame read does not block while minimised
constexpr unsigned Minimized = 0x200;
constexpr unsigned Maximized = 0x400;
constexpr unsigned Unfocused = 0x800;  // requested: do not take the focus at opening
}  // namespace window_flag

namespace native {

// Opens the window, with an OpenGL 3.3 context current on this thread when
// `withOpenGl`. A width and height of 0 fit the window to its display. Logs
// the reason and leaves nothing behind on failure.
bool Open(int width, int height, const char* title, bool withOpenGl);
// Closes the window and everything it owns; nothing when it is not open.
// The flag word is kept.
void Close();
// Called with the new client size whenever it changes; empty removes it.
void SetResizeHook(std::function<void(int width, int height)> hook);
// Called instead of presenting the OpenGL back buffer, with whether vertical
// sync is on; empty removes it.
void SetPresentHook(std::function<void(bool vsync)> hook);

}  // namespace native

// ORs the bits into the flag word; call before opening.
void RequestWindowFlags(unsigned bits);
// Applies the bits to the open window; nothing without a window.
void AddWindowFlags(unsigned bits);
void RemoveWindowFlags(unsigned bits);
// Whether any of the bits is set in the flag word.
bool WindowFlagSet(unsigned bits);
// Before opening only: whether the next OpenGL windows get colour buffers
// alone, without the 24-bit depth and 8-bit stencil buffers every window has
// by default. For a program that draws only flat 2D with neither test: a
// software rasteriser then drops the commands a tile had queued when an
// opaque primitive covers it whole, which it cannot do while a depth buffer
// might still be read. Kept, like the flag word, when the window opens again.
// The Windows pixel format choice does not read it yet: there the window
// keeps its depth and stencil.
void RequestColourOnlyBuffers(bool colourOnly);
bool ColourOnlyBuffersRequested();

bool WindowReady();
// The platform's window handle (an SDL_Window here), null without a window.
void* NativeHandle();

// Client size in window coordinates: first the size asked for, then the size
// the system last reported.
int ScreenWidth();
int ScreenHeight();
// Size of the render surface.
int RenderWidth();
int RenderHeight();

// Screen position of the client area's top-left corner; (0, 0) without a window.
Vector2 WindowPosition();
// Moves the window so that its client area's top-left corner is at (x, y).
void PlaceWindow(int x, int y);
// Sets the client size (also stored when no window is open).
void ResizeWindow(int width, int height);
// Minimum client size of a resizable window; 0 means no limit for that side,
// a negative side ignores the call.
void SetMinimumWindowSize(int width, int height);

bool WindowFocused();
bool WindowMaximized();
bool WindowMinimized();
// Only for a resizable window.
void Maximize();
void Minimize();
// Only for a resizable window.
void Restore();
// 8-bit RGBA pixels in rows from the top; null keeps the system's icon.
void SetIcon(const unsigned char* rgba, int width, int height);

// The window's own input device; it answers for the frame last read.
InputDevice* WindowInputDevice();
// True in the one frame read after a close box, a quit request or the exit
// key; always true while no window is ready.
bool CloseRequested();
// True when any frame read since the last call brought a close request; always
// true while no window is ready. For a loop that other work (a splash frame,
// a progress frame) may poll behind its back: the request waits for it.
bool TakeCloseRequest();
// No key closes the window from now until it is opened again.
void DisableExitKey();
// Reads the next frame's input without presenting or timing, for idle loops.
void PollFrameInput();
// The client size changed during the frame last read.
bool WindowResized();
// Makes the frame read wait for an event first, so an idle program sleeps.
void SetEventWaiting(bool wait);
// UTF-8 paths of the last drop not yet taken; the list is empty afterwards.
std::vector<std::string> TakeDroppedFiles();
bool FilesDropped();

}  // namespace quorin::core::platform
