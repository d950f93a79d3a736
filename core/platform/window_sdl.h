#pragma once
// Internal to the SDL side of the window layer (the `*_sdl.cpp` files): the
// one SDL window and its OpenGL context. Nothing outside core/platform
// includes this header.

#include <SDL2/SDL.h>

namespace quorin::core::platform::sdl {

// Key code of an SDL scancode (the USB usage numbering), -1 for a key the
// input numbering does not have. The one table from that numbering to ours.
int KeyFromScancode(int scancode);

// The open window, or null.
SDL_Window* Window();

// Sets the context attributes for the next window made with SDL_WINDOW_OPENGL:
// 3.3 core, 8-bit RGBA, 24-bit depth, 8-bit stencil (neither when
// `colourOnly`), double buffered, and 4 samples when `samples` is 4. `relax`
// 1 drops the samples, 2 also the alpha bits: the closest format the driver
// has wins, as on other systems.
void SetGlAttributes(int samples, int relax, bool colourOnly);
// Creates the context on `window` and makes it current; logs and returns false
// on failure. Clears the first frame and presents it once.
bool CreateGlContext(SDL_Window* window);
// Deletes the context (making none current first when it is current) and
// retires its identity. Safe without a context.
void DeleteGlContext(SDL_Window* window);
bool HasGlContext();
// Presents the back buffer of the window's context.
void SwapGlWindow(SDL_Window* window);
// 1 waits for vertical sync, 0 does not; ignored without a context.
void SetGlSwapInterval(int interval);

}  // namespace quorin::core::platform::sdl
