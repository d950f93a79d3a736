// OpenGL render targets, framebuffers and renderbuffers; the target
// operations keep the shared frame state in step with the bound framebuffer.
#include "core/platform/log.h"
#include "core/rhi/frame_state.h"
#include "core/rhi/immediate.h"
#include "core/rhi/opengl/backend_gl.h"
#include "core/rhi/opengl/gl_loader.h"

namespace quorin::core::rhi::opengl {

using platform::LogLevel;
using platform::LogMessage;

// Keeps one rule through most of its helpers: they bind the framebuffer they work on and leave the
// window's framebuffer 0 bound on return. BindFramebuffer, CopyTarget and BeginTarget are the ones
// that leave another binding behind. CreateRenderTarget builds a colour texture plus depth
// renderbuffer from the smaller helpers, and BeginTarget and EndTarget switch drawing to it and
// back while updating drawState.
unsigned CreateFramebuffer() {
    GLuint id = 0;
    const gl::ObjectTable& o = gl::Objects();
    o.glGenFramebuffers(1, &id);
    gl::Core().glBindFramebuffer(0x8D40, 0);
    return id;
}

void BindFramebuffer(unsigned id) { gl::Core().glBindFramebuffer(0x8D40, id); }
void UnbindFramebuffer() { gl::Core().glBindFramebuffer(0x8D40, 0); }

void AttachTexture(unsigned framebuffer, unsigned object, Attachment attachment,
                   AttachmentKind kind, int mipLevel) {
    const gl::ObjectTable& o = gl::Objects();
    gl::Core().glBindFramebuffer(0x8D40, framebuffer);
    const int a = static_cast<int>(attachment);
    const int k = static_cast<int>(kind);
    // Values 0 to 7 are colour slots added to the first colour attachment point, so 2 becomes
    // 0x8CE2.
    if (a >= 0 && a <= 7) {
        const GLenum point = 0x8CE0 + static_cast<GLenum>(a);
        if (kind == AttachmentKind::Texture2D) {
            o.glFramebufferTexture2D(0x8D40, point, 0x0DE1, object, mipLevel);
        } else if (kind == AttachmentKind::Renderbuffer) {
            // Renderbuffers have no mip levels, so mipLevel is ignored here.
            o.glFramebufferRenderbuffer(0x8D40, point, 0x8D41, object);
        } else if (k >= 0 && k <= 5) {
            // The six cube map faces have consecutive GL targets, so kind 3 selects 0x8518, the
            // negative Y face.
            o.glFramebufferTexture2D(0x8D40, point, 0x8515 + static_cast<GLenum>(k), object,
                                     mipLevel);
        }
    } else if (attachment == Attachment::Depth || attachment == Attachment::Stencil) {
        const GLenum point = attachment == Attachment::Depth ? 0x8D00 : 0x8D20;
        if (kind == AttachmentKind::Texture2D) {
            o.glFramebufferTexture2D(0x8D40, point, 0x0DE1, object, mipLevel);
        } else if (kind == AttachmentKind::Renderbuffer) {
            o.glFramebufferRenderbuffer(0x8D40, point, 0x8D41, object);
        }
    }
    gl::Core().glBindFramebuffer(0x8D40, 0);
}

// Three failure causes are named in the log; for other statuses the false result is the only sign.
bool FramebufferComplete(unsigned framebuffer) {
    const gl::CoreTable& t = gl::Core();
    t.glBindFramebuffer(0x8D40, framebuffer);
    const GLenum status = t.glCheckFramebufferStatus(0x8D40);
    t.glBindFramebuffer(0x8D40, 0);
    const int id = static_cast<int>(framebuffer);
    if (status == 0x8CD6)
        LogMessage(LogLevel::Warning, "FBO: [ID %i] Framebuffer has incomplete attachment", id);
    if (status == 0x8CD7)
        LogMessage(LogLevel::Warning, "FBO: [ID %i] Framebuffer has a missing attachment", id);
    if (status == 0x8CDD)
        LogMessage(LogLevel::Warning, "FBO: [ID %i] Framebuffer is unsupported", id);
    return status == 0x8CD5;
}

// Also deletes whatever is attached at the depth point, so a depth buffer shared with another
// framebuffer must be detached first. Colour attachments are left to the caller.
void DestroyFramebuffer(unsigned framebuffer) {
    const gl::ObjectTable& o = gl::Objects();
    gl::Core().glBindFramebuffer(0x8D40, framebuffer);
    GLint type = 0, name = 0;
    // The attachment has to be looked up while the framebuffer still exists and is bound. The
    // first query tells what kind of object it is, the second its name; with nothing attached
    // neither delete runs.
    o.glGetFramebufferAttachmentParameteriv(0x8D40, 0x8D00, 0x8CD0, &type);
    o.glGetFramebufferAttachmentParameteriv(0x8D40, 0x8D00, 0x8CD1, &name);
    GLuint object = static_cast<GLuint>(name);
    if (type == 0x8D41) {
        o.glDeleteRenderbuffers(1, &object);
    } else if (type == 0x1702) {
        o.glDeleteTextures(1, &object);
    }
    gl::Core().glBindFramebuffer(0x8D40, 0);
    o.glDeleteFramebuffers(1, &framebuffer);
    LogMessage(LogLevel::Info, "FBO: [ID %i] Unloaded framebuffer from VRAM (GPU)",
               static_cast<int>(framebuffer));
}

bool TargetsSupported() { return gl::Core().framebuffers; }

// Upper bound for the samples argument of CreateMultisampleRenderbuffer.
int MaxSamples() {
    GLint samples = 0;
    gl::Loaded().glGetIntegerv(0x8D57, &samples);
    return samples;
}

unsigned CreateMultisampleRenderbuffer(int width, int height, int samples,
                                       RenderbufferFormat format) {
    const gl::CoreTable& t = gl::Core();
    GLuint id = 0;
    t.glGenRenderbuffers(1, &id);
    t.glBindRenderbuffer(0x8D41, id);
    // Formats other than Depth24 and Rgba16F get 8-bit RGBA storage.
    const GLenum internal = format == RenderbufferFormat::Depth24   ? 0x81A6
                            : format == RenderbufferFormat::Rgba16F ? 0x881A
                                                                    : 0x8058;
    t.glRenderbufferStorageMultisample(0x8D41, samples, internal, width, height);
    t.glBindRenderbuffer(0x8D41, 0);
    return id;
}

// Clears the depth and first colour points without deleting the renderbuffers. After this
// DestroyFramebuffer finds no depth object, so the caller must free them with DestroyRenderbuffer.
void DetachRenderbuffers(unsigned framebuffer) {
    const gl::CoreTable& t = gl::Core();
    t.glBindFramebuffer(0x8D40, framebuffer);
    t.glFramebufferRenderbuffer(0x8D40, 0x8D00, 0x8D41, 0);
    t.glFramebufferRenderbuffer(0x8D40, 0x8CE0, 0x8D41, 0);
    t.glBindFramebuffer(0x8D40, 0);
}

void DestroyRenderbuffer(unsigned id) { gl::Core().glDeleteRenderbuffers(1, &id); }

// Leaves from bound for reading and to bound for drawing, so the caller must bind the framebuffer
// it wants next. The mask is cast directly to GL buffer bits.
void CopyTarget(unsigned from, unsigned to, int srcX0, int srcY0, int srcX1, int srcY1, int dstX0,
                int dstY0, int dstX1, int dstY1, CopyMask mask) {
    const gl::CoreTable& t = gl::Core();
    t.glBindFramebuffer(0x8CA8, from);
    t.glBindFramebuffer(0x8CA9, to);
    // GL accepts only nearest filtering when depth or stencil is copied, so nearest serves all
    // masks.
    t.glBlitFramebuffer(srcX0, srcY0, srcX1, srcY1, dstX0, dstY0, dstX1, dstY1,
                        static_cast<GLbitfield>(mask), 0x2600);
}

// Clears colour and depth of the bound framebuffer. GL applies the scissor box and write masks to
// clears, so with depth writes off the old depth stays.
void ClearTarget(Color color) {
    const gl::ObjectTable& o = gl::Objects();
    // Channels go from 0..255 to 0..1, so 128 becomes about 0.502.
    o.glClearColor(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f);
    o.glClear(0x4100);
}

RenderTexture CreateRenderTarget(int width, int height) {
    RenderTexture target;
    target.id = CreateFramebuffer();
    if (target.id == 0) {
        LogMessage(LogLevel::Warning, "FBO: Framebuffer object can not be created");
        return target;
    }
    gl::Core().glBindFramebuffer(0x8D40, target.id);
    // Null pixels reserve storage without filling it, so the contents are undefined until the
    // target is cleared or drawn.
    target.texture.id = CreateTextureStorage(nullptr, width, height, 7, 1);
    target.texture.width = width;
    target.texture.height = height;
    target.texture.mipmaps = 1;
    target.texture.format = 7;
    // This id names a renderbuffer, not a texture: it cannot be sampled or passed to
    // DestroyTexture. DestroyFramebuffer frees it through the depth attachment.
    target.depth.id = CreateDepthRenderbuffer(width, height);
    target.depth.width = width;
    target.depth.height = height;
    target.depth.mipmaps = 1;
    target.depth.format = 19;
    AttachTexture(target.id, target.texture.id, Attachment::Color0, AttachmentKind::Texture2D, 0);
    AttachTexture(target.id, target.depth.id, Attachment::Depth, AttachmentKind::Renderbuffer, 0);
    // Completeness only decides the log line; the target is returned with its ids either way.
    if (FramebufferComplete(target.id)) {
        LogMessage(LogLevel::Info, "FBO: [ID %i] Framebuffer object created successfully",
                   static_cast<int>(target.id));
    }
    gl::Core().glBindFramebuffer(0x8D40, 0);
    return target;
}

// Pending shapes belong to the previous framebuffer and are flushed before the switch. Targets do
// not nest, because EndTarget goes back to the window rather than to an outer target.
void BeginTarget(RenderTexture target) {
    Shapes().Flush();
    gl::Core().glBindFramebuffer(0x8D40, target.id);
    gl::Objects().glViewport(0, 0, target.texture.width, target.texture.height);
    auto& s = detail::drawState;
    s.targetActive = true;
    s.projection = detail::WindowProjection(target.texture.width, target.texture.height);
    s.modelView = ops::Identity();
    s.framebufferWidth = s.targetWidth = target.texture.width;
    s.framebufferHeight = s.targetHeight = target.texture.height;
}

void EndTarget() {
    // Must precede the bind, or shapes queued for the target would land in the window.
    Shapes().Flush();
    gl::Core().glBindFramebuffer(0x8D40, 0);
    auto& s = detail::drawState;
    // The surface size is read again, so a window resize that happened while the target was bound
    // reaches the viewport and projection here.
    detail::SurfaceSize(s.windowWidth, s.windowHeight);
    gl::Objects().glViewport(0, 0, s.windowWidth, s.windowHeight);
    s.targetActive = false;
    s.projection = detail::WindowProjection(s.windowWidth, s.windowHeight);
    s.modelView = ops::Identity();
}

}  // namespace quorin::core::rhi::opengl
