// OpenGL over SDL: SDL loads the system's OpenGL library and chooses the
// visual from the attributes we set; no GL library is linked directly.

#include "core/platform/gl_context.h"
#include "core/platform/log.h"
#include "core/platform/window_sdl.h"

namespace quorin::core::platform {

namespace {

// The one context of the process, owned here from CreateGlContext until DeleteGlContext.
SDL_GLContext renderContext = nullptr;

}  // namespace

void* GlProcAddress(const char* name) {
    // Asks SDL only while its video part is running; before that and after shutdown the answer is
    // null.
    if (name == nullptr || SDL_WasInit(SDL_INIT_VIDEO) == 0) return nullptr;
    return SDL_GL_GetProcAddress(name);
}

std::uint64_t CurrentGlContext() {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return 0;
    return GlContextIdentity(SDL_GL_GetCurrentContext());
}

namespace sdl {

// Sets what SDL reads when it creates the window and the context, so it must run before both. Each
// step of `relax` gives up more: 1 drops multisampling, 2 also drops the alpha wish. `colourOnly`
// separately drops depth and stencil.
void SetGlAttributes(int samples, int relax, bool colourOnly) {
    // Clears what an earlier attempt set, so each attempt starts from SDL's defaults.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, relax >= 2 ? 0 : 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, colourOnly ? 0 : 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, colourOnly ? 0 : 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // Only a wish for exactly 4 samples counts; any other number means none.
    const bool multisample = samples == 4 && relax == 0;
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, multisample ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, multisample ? 4 : 0);
}

// Needs a window made after SetGlAttributes. When only making the context current fails,
// renderContext stays set, so HasGlContext answers true and DeleteGlContext still has something to
// free.
bool CreateGlContext(SDL_Window* window) {
    if (window == nullptr) return false;
    renderContext = SDL_GL_CreateContext(window);
    if (renderContext == nullptr) {
        LogMessage(LogLevel::Warning, "GL: Failed to create OpenGL context (%s)", SDL_GetError());
        return false;
    }
    if (SDL_GL_MakeCurrent(window, renderContext) != 0) {
        LogMessage(LogLevel::Warning, "GL: Failed to make context current (%s)", SDL_GetError());
        return false;
    }
    // The first frame the person sees is cleared, not whatever the driver left.
    using ClearFunction = void (*)(unsigned int);
    // Looked up only now, with the context current, as the address has no meaning before.
    if (void* clear = GlProcAddress("glClear"); clear != nullptr) {
        reinterpret_cast<ClearFunction>(clear)(0x4000);
    }
    SDL_GL_SwapWindow(window);
    return true;
}

void DeleteGlContext(SDL_Window* window) {
    if (renderContext == nullptr) return;
    // Unbinds the context first, but leaves another one alone if that is current on this thread.
    if (SDL_GL_GetCurrentContext() == renderContext) SDL_GL_MakeCurrent(window, nullptr);
    SDL_GL_DeleteContext(renderContext);
    renderContext = nullptr;
    // Counted after the deletion, so a new context that gets the same handle still has a new
    // identity.
    RetireGlContext();
}

bool HasGlContext() { return renderContext != nullptr; }

void SwapGlWindow(SDL_Window* window) {
    if (window != nullptr && renderContext != nullptr) SDL_GL_SwapWindow(window);
}

void SetGlSwapInterval(int interval) {
    // The interval belongs to the current context, so without one there is nothing to set.
    if (renderContext != nullptr) SDL_GL_SetSwapInterval(interval);
}

}  // namespace sdl

}  // namespace quorin::core::platform
