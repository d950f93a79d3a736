// OpenGL pipeline state and the context defaults.
#include "core/rhi/frame_state.h"
#include "core/rhi/immediate.h"
#include "core/rhi/opengl/backend_gl.h"
#include "core/rhi/opengl/gl_loader.h"

namespace quorin::core::rhi::opengl {

namespace {
// Passes state changes straight to GL and keeps the shared drawState in step for blending and
// window size. The scissor and blend calls flush Shapes before they touch GL, so shapes already
// queued are drawn under the old state; the plain setters do not flush. PrepareContext sets the GL
// defaults, and PrepareDefaults then creates the default objects and fills in the frame state.
void Toggle(GLenum capability, bool on) {
    const gl::Calls& c = gl::Loaded();
    if (on) {
        c.glEnable(capability);
    } else {
        c.glDisable(capability);
    }
}
}  // namespace

void SetCulling(bool enabled) { Toggle(0x0B44, enabled); }
void SetDepthTest(bool enabled) { Toggle(0x0B71, enabled); }
void SetDepthWrite(bool enabled) { gl::Loaded().glDepthMask(enabled ? GL_TRUE : GL_FALSE); }
void SetColorWrite(bool r, bool g, bool b, bool a) { gl::Loaded().glColorMask(r, g, b, a); }
void SetWireframe(bool enabled) { gl::Loaded().glPolygonMode(0x0408, enabled ? 0x1B01 : 0x1B02); }
void SetAlphaToCoverage(bool enabled) { Toggle(0x809E, enabled); }
// The enum values are the GL comparison constants themselves, which is why DepthCompareInUse can
// cast the queried value straight back.
void SetDepthCompare(DepthCompare compare) {
    gl::Loaded().glDepthFunc(static_cast<GLenum>(compare));
}

DepthCompare DepthCompareInUse() {
    GLint value = 0;
    gl::Loaded().glGetIntegerv(0x0B74, &value);
    return static_cast<DepthCompare>(value);
}

void BeginScissor(int x, int y, int width, int height) {
    Shapes().Flush();
    const gl::Calls& c = gl::Loaded();
    c.glEnable(0x0C11);
    c.glScissor(x, y, width, height);
}

void EndScissor() {
    Shapes().Flush();
    gl::Loaded().glDisable(0x0C11);
}

std::uint64_t GraphicsContext() { return gl::CurrentContext(); }
std::string AdapterName() { return gl::Text(0x1F01); }
std::string DriverVersion() { return gl::Text(0x1F02); }
bool VideoMemoryUsage(std::uint64_t&, std::uint64_t&) { return false; }

void ResizeWindowViewport(int width, int height) { gl::Objects().glViewport(0, 0, width, height); }

// Returns before the flush when the mode is already active, so repeated calls do not split the
// batch.
void BeginBlend(Blend mode) {
    const int value = static_cast<int>(mode);
    if (value == detail::drawState.blendMode) return;
    Shapes().Flush();
    const gl::Calls& c = gl::Loaded();
    switch (value) {
        case 0:
            c.glBlendFunc(0x0302, 0x0303);
            c.glBlendEquation(0x8006);
            break;
        // Source is scaled by its alpha, then added: 0.8 at alpha 0.5 over 0.3 gives 0.7. Mode 3
        // ignores alpha, so the same input sums to 1.1, which a normalized target clamps to 1.
        case 1:
            c.glBlendFunc(0x0302, 1);
            c.glBlendEquation(0x8006);
            break;
        case 2:
            c.glBlendFunc(0x0306, 0x0303);
            c.glBlendEquation(0x8006);
            break;
        case 3:
            c.glBlendFunc(1, 1);
            c.glBlendEquation(0x8006);
            break;
        case 4:
            c.glBlendFunc(1, 1);
            c.glBlendEquation(0x800A);
            break;
        // For colours already multiplied by their alpha; scaling by alpha again, as mode 0 does,
        // would darken them.
        case 5:
            c.glBlendFunc(1, 0x0303);
            c.glBlendEquation(0x8006);
            break;
        case 6:
            c.glBlendFunc(0, 0);
            c.glBlendEquation(0);
            break;
        case 7:
            c.glBlendFuncSeparate(0, 0, 0, 0);
            c.glBlendEquationSeparate(0, 0);
            break;
        default:
            break;
    }
    detail::drawState.blendMode = value;
}

void EndBlend() {
    if (detail::drawState.blendMode == 0) return;
    Shapes().Flush();
    const gl::Calls& c = gl::Loaded();
    c.glBlendFunc(0x0302, 0x0303);
    c.glBlendEquation(0x8006);
    detail::drawState.blendMode = 0;
}

void SetBlending(bool enabled) { Toggle(0x0BE2, enabled); }

void PrepareContext(int width, int height) {
    const gl::Calls& c = gl::Loaded();
    const gl::ObjectTable& o = gl::Objects();
    // The comparison is set although the depth test starts disabled, so a later SetDepthTest(true)
    // works with less-or-equal.
    c.glDepthFunc(0x0203);
    c.glDisable(0x0B71);
    c.glBlendFunc(0x0302, 0x0303);
    c.glEnable(0x0BE2);
    o.glCullFace(0x0405);
    o.glFrontFace(0x0901);
    c.glEnable(0x0B44);
    c.glEnable(0x884F);
    o.glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    o.glClearDepth(1.0);
    o.glClear(0x4100);
    o.glViewport(0, 0, width, height);
}

void PrepareDefaults() {
    // Both ids are discarded; DefaultTextureId is called because it creates its texture on first
    // use in a context.
    DefaultProgramId();
    DefaultTextureId();
    Shapes().Flush();
    int width = 0, height = 0;
    if (!detail::SurfaceSize(width, height)) {
        GLint viewport[4] = {0, 0, 0, 0};
        // Without a surface size, the current viewport stands in: its elements are x, y, width,
        // height.
        gl::Loaded().glGetIntegerv(0x0BA2, viewport);
        width = viewport[2];
        height = viewport[3];
    }
    // With no usable size the frame state keeps its previous values.
    if (width <= 0 || height <= 0) return;
    auto& s = detail::drawState;
    s.windowWidth = s.framebufferWidth = width;
    s.windowHeight = s.framebufferHeight = height;
    s.targetActive = false;
    s.projection = detail::WindowProjection(width, height);
    s.modelView = ops::Identity();
}

}  // namespace quorin::core::rhi::opengl
