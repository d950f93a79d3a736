#pragma once
// The OpenGL side of the window: entry-point look-up and context identity for
// the graphics interface's loader, and the shared rules by which a window
// picks its pixel format and reads extension lists. The context itself is
// made by the window when it opens with OpenGL (3.3 core, 8-bit RGBA, 24-bit
// depth, 8-bit stencil, 4 samples when the window asked for them).

#include <cstdint>
#include <span>
#include <string_view>

namespace quorin::core::platform {

// Address of an OpenGL entry point, or null when it is unknown or no OpenGL
// library could be loaded. The address is only meaningful while a context is
// current on the calling thread.
void* GlProcAddress(const char* name);
// Identity of the calling thread's current context; 0 when there is none. A
// context created after another was deleted never shares its identity, even
// when the driver reuses the handle, so per-context caches can tell them apart.
std::uint64_t CurrentGlContext();
// Records that a context was deleted; the window calls it right after deleting
// its own. Main thread.
void RetireGlContext();
// Contexts deleted so far in this process.
std::uint64_t RetiredGlContexts();
// The identity of a driver handle under the current retirement count.
std::uint64_t GlContextIdentity(const void* handle);

// One pixel format a driver offers, as judged by BestPixelFormat.
struct PixelFormatCandidate {
    int redBits = 0;
    int greenBits = 0;
    int blueBits = 0;
    int alphaBits = 0;
    int depthBits = 0;
    int stencilBits = 0;
    int accumRedBits = 0;
    int accumGreenBits = 0;
    int accumBlueBits = 0;
    int accumAlphaBits = 0;
    int auxBuffers = 0;
    int samples = 0;
    int format = 0;  // the driver's number for it
};

// Index of the candidate closest to 8-bit RGBA, 24-bit depth, 8-bit stencil,
// no accumulation and `wishedSamples` (4 or 0), or -1 for an empty list. A
// missing alpha, depth, stencil or wished multisampling weighs more than any
// colour difference, and colour more than everything else; on a full tie the
// earlier candidate stays.
int BestPixelFormat(std::span<const PixelFormatCandidate> candidates, int wishedSamples);

// Whether the blank-separated extension list names `name` as a whole word.
bool ExtensionListed(std::string_view list, std::string_view name);

}  // namespace quorin::core::platform

// The names under which the graphics interface's loader looks the OpenGL
// functions up on every platform.
namespace quorin::core::win32 {
using platform::CurrentGlContext;
using platform::GlProcAddress;
using platform::RetireGlContext;
}  // namespace quorin::core::win32
