// OpenGL textures: the pixel format table, creation from images, files and
// raw or compressed levels, sampling settings, read-back and screenshots.
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "core/platform/log.h"
#include "core/rhi/frame_state.h"
#include "core/rhi/image.h"
#include "core/rhi/immediate.h"
#include "core/rhi/opengl/backend_gl.h"
#include "core/rhi/opengl/gl_loader.h"

namespace quorin::core::rhi::opengl {

using platform::LogLevel;
using platform::LogMessage;

namespace {

// Turns images and raw level data into GL textures and back, using integer format codes: 1 to 13
// are uncompressed and 14 to 24 compressed. FormatFor maps a code to GL constants, consulting the
// driver features that Supported gathers once; CreateTextureStorage, the write calls and
// ReadTexture build on it. The compressed level functions instead take a GL format directly. Most
// helpers bind the texture on the active unit and leave 0 bound there, so a binding made earlier
// on that unit is lost.
struct Support {
    bool s3tc = false;
    bool etc2 = false;
    bool astc = false;
    float maxAnisotropy = 0.0f;
    bool tested = false;
};

// The driver is examined on the first call and the answer kept for the whole process, so a GL
// context must be current by then and a later context reuses the same answer.
const Support& Supported() {
    static const Support support = [] {
        Support s;
        const gl::ObjectTable& o = gl::Objects();
        GLint count = 0;
        // Extensions are listed one by one by index, with the count asked first. If the count
        // cannot be read it stays 0, and the formats count as unsupported.
        if (gl::Core().glGetIntegerv != nullptr) gl::Core().glGetIntegerv(0x821D, &count);
        bool hdr = false, ldr = false;
        for (GLint i = 0; i < count && o.glGetStringi != nullptr; ++i) {
            const auto* name =
                reinterpret_cast<const char*>(o.glGetStringi(0x1F03, static_cast<GLuint>(i)));
            if (name == nullptr) continue;
            if (std::strcmp(name, "GL_EXT_texture_compression_s3tc") == 0) s.s3tc = true;
            if (std::strcmp(name, "GL_ARB_ES3_compatibility") == 0) s.etc2 = true;
            if (std::strcmp(name, "GL_KHR_texture_compression_astc_hdr") == 0) hdr = true;
            if (std::strcmp(name, "GL_KHR_texture_compression_astc_ldr") == 0) ldr = true;
        }
        // ASTC counts as available only when the driver reports both the HDR and the LDR profile.
        s.astc = hdr && ldr;
        // If the driver does not know this query the value stays 0, which Parameter takes to mean
        // no anisotropic filtering.
        o.glGetFloatv(0x84FF, &s.maxAnisotropy);
        s.tested = true;
        return s;
    }();
    return support;
}

// An internal value of 0 means the format cannot be used. Compressed formats fill in only
// internal, since their upload takes no pixel layout or type.
struct GlFormat {
    GLenum internal = 0;
    GLenum format = 0;
    GLenum type = 0;
};

// For example, code 4 gives 8-bit RGB storage fed from unsigned bytes. Codes outside 1 to 24 log a
// warning; a compressed code the driver lacks returns zeros without logging, so callers must test
// internal.
GlFormat FormatFor(int code) {
    switch (code) {
        // Codes 1 and 2 are stored as one and two channels; CreateTextureStorage adds the swizzle
        // that makes them read as grey.
        case 1:
            return {0x8229, 0x1903, 0x1401};
        case 2:
            return {0x822B, 0x8227, 0x1401};
        case 3:
            return {0x8D62, 0x1907, 0x8363};
        case 4:
            return {0x8051, 0x1907, 0x1401};
        case 5:
            return {0x8057, 0x1908, 0x8034};
        case 6:
            return {0x8056, 0x1908, 0x8033};
        case 7:
            return {0x8058, 0x1908, 0x1401};
        case 8:
            return {0x822E, 0x1903, 0x1406};
        case 9:
            return {0x8815, 0x1907, 0x1406};
        case 10:
            return {0x8814, 0x1908, 0x1406};
        case 11:
            return {0x822D, 0x1903, 0x140B};
        case 12:
            return {0x881B, 0x1907, 0x140B};
        case 13:
            return {0x881A, 0x1908, 0x140B};
        default:
            break;
    }
    if (code >= 14 && code <= 24) {
        const Support& s = Supported();
        switch (code) {
            case 14:
                return {s.s3tc ? 0x83F0u : 0u, 0, 0};
            case 15:
                return {s.s3tc ? 0x83F1u : 0u, 0, 0};
            case 16:
                return {s.s3tc ? 0x83F2u : 0u, 0, 0};
            case 17:
                return {s.s3tc ? 0x83F3u : 0u, 0, 0};
            case 19:
                return {s.etc2 ? 0x9274u : 0u, 0, 0};
            case 20:
                return {s.etc2 ? 0x9278u : 0u, 0, 0};
            case 23:
                return {s.astc ? 0x93B0u : 0u, 0, 0};
            case 24:
                return {s.astc ? 0x93B7u : 0u, 0, 0};
            default:
                return {};
        }
    }
    LogMessage(LogLevel::Warning, "TEXTURE: Current format not supported (%i)", code);
    return {};
}

std::atomic<unsigned> defaultTexture{0};
// The context in which defaultTexture was made; texture names mean nothing in an unrelated
// context.
std::uint64_t defaultTextureContext = 0;

// Every sampler setting goes through here.
void Parameter(unsigned id, SamplerParameter parameter, int value) {
    const gl::ObjectTable& o = gl::Objects();
    const gl::Calls& c = gl::Loaded();
    // Works on the texture bound to the active unit, and that unit ends with no 2D texture bound.
    c.glBindTexture(0x0DE1, id);
    switch (parameter) {
        case SamplerParameter::MagFilter:
        case SamplerParameter::MinFilter:
            // Changing a filter resets anisotropy to 1, so anisotropy must be set after the
            // filters, not before.
            o.glTexParameterf(0x0DE1, 0x84FE, 1.0f);
            o.glTexParameteri(0x0DE1, static_cast<GLenum>(parameter), value);
            break;
        case SamplerParameter::WrapS:
        case SamplerParameter::WrapT:
            o.glTexParameteri(0x0DE1, static_cast<GLenum>(parameter), value);
            break;
        case SamplerParameter::Anisotropy: {
            const float largest = Supported().maxAnisotropy;
            if (largest >= static_cast<float>(value)) {
                o.glTexParameterf(0x0DE1, 0x84FE, static_cast<float>(value));
            } else if (largest > 0.0f) {
                LogMessage(LogLevel::Warning,
                           "GL: Maximum anisotropic filter level supported is %iX",
                           static_cast<int>(largest));
                // The request is passed on unreduced: asking for 16 where the driver reports 8
                // logs 8X and still sends 16.
                o.glTexParameterf(0x0DE1, 0x84FE, static_cast<float>(value));
            } else {
                LogMessage(LogLevel::Warning, "GL: Anisotropic filtering not supported");
            }
            break;
        }
        case SamplerParameter::MipBias:
            // The bias arrives as an integer in hundredths, so -50 means -0.5 of a mip level.
            o.glTexParameterf(0x0DE1, 0x8501, static_cast<float>(value) / 100.0f);
            break;
        default:
            break;
    }
    c.glBindTexture(0x0DE1, 0);
}

// Expects the texture to be bound and levels not to be empty; both callers check this first.
void UploadCompressedLevels(unsigned format, int width, int height, const TextureLevels& levels) {
    const gl::ObjectTable& o = gl::Objects();
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const int shift = static_cast<int>(i);
        // Each level halves the sides, never below 1: an 8x2 texture gives 8x2, 4x1 and 2x1.
        const int w = (width >> shift) > 1 ? (width >> shift) : 1;
        const int h = (height >> shift) > 1 ? (height >> shift) : 1;
        o.glCompressedTexImage2D(0x0DE1, shift, format, w, h, 0,
                                 static_cast<GLsizei>(levels[i].size()), levels[i].data());
    }
    // Tells GL where the chain ends, here the last index given. Without it a chain that stops
    // before 1x1 would count as incomplete and could not be sampled with a mipmapped filter.
    o.glTexParameteri(0x0DE1, 0x813D, static_cast<GLint>(levels.size()) - 1);
}

}  // namespace

// Returns 0 for a compressed format that is unsupported. Levels must lie one after another in
// pixels, largest first and without row padding; null pixels only reserve storage.
unsigned CreateTextureStorage(const void* pixels, int width, int height, int format, int levels) {
    const gl::Calls& c = gl::Loaded();
    const gl::ObjectTable& o = gl::Objects();
    // Unbinding comes before the checks, so a refused format also leaves the active unit without a
    // texture.
    c.glBindTexture(0x0DE1, 0);
    const Support& s = Supported();
    const char* refusal = nullptr;
    if (format >= 14 && format <= 17 && !s.s3tc)
        refusal = "GL: DXT compressed texture format not supported";
    if (format == 18) refusal = "GL: ETC1 compressed texture format not supported";
    if ((format == 19 || format == 20) && !s.etc2)
        refusal = "GL: ETC2 compressed texture format not supported";
    if (format == 21 || format == 22) refusal = "GL: PVRT compressed texture format not supported";
    if ((format == 23 || format == 24) && !s.astc)
        refusal = "GL: ASTC compressed texture format not supported";
    if (refusal != nullptr) {
        LogMessage(LogLevel::Warning, "%s", refusal);
        return 0;
    }
    // Rows are tightly packed. With GL's default alignment of 4, a 3 pixel wide RGB row of 9 bytes
    // would be read as 12 and the image would shear.
    o.glPixelStorei(0x0CF5, 1);
    GLuint id = 0;
    o.glGenTextures(1, &id);
    c.glBindTexture(0x0DE1, id);
    if (levels > 0) {
        const GlFormat gf = FormatFor(format);
        const auto* data = static_cast<const unsigned char*>(pixels);
        int w = width, h = height;
        for (int i = 0; i < levels; ++i) {
            // This size is both the byte count given for compressed uploads and the step to the
            // next level's data.
            const int size = PixelDataSize(w, h, format);
            if (gf.internal != 0) {
                if (format < 14) {
                    o.glTexImage2D(0x0DE1, i, static_cast<GLint>(gf.internal), w, h, 0, gf.format,
                                   gf.type, data);
                    if (format == 1) {
                        // Makes a single channel read as opaque grey: red is repeated in green and
                        // blue, and alpha is fixed at one.
                        const GLint swizzle[4] = {0x1903, 0x1903, 0x1903, 1};
                        o.glTexParameteriv(0x0DE1, 0x8E46, swizzle);
                    } else if (format == 2) {
                        // Here the second channel holds alpha, so green is routed to it and red
                        // supplies the grey.
                        const GLint swizzle[4] = {0x1903, 0x1903, 0x1903, 0x1904};
                        o.glTexParameteriv(0x0DE1, 0x8E46, swizzle);
                    }
                } else {
                    o.glCompressedTexImage2D(0x0DE1, i, gf.internal, w, h, 0, size, data);
                }
            }
            // A null pointer must stay null, or later levels would be uploaded from a meaningless
            // address.
            if (data != nullptr) data += size;
            w = w / 2 > 1 ? w / 2 : 1;
            h = h / 2 > 1 ? h / 2 : 1;
        }
    }
    o.glTexParameteri(0x0DE1, 0x2802, 0x2901);
    o.glTexParameteri(0x0DE1, 0x2803, 0x2901);
    // A non-mipmapped filter is required with a single level, because GL's own default expects
    // mipmaps and would leave the texture incomplete.
    o.glTexParameteri(0x0DE1, 0x2800, 0x2600);
    o.glTexParameteri(0x0DE1, 0x2801, 0x2600);
    // With several levels the texture starts out trilinear instead.
    if (levels > 0 && levels != 1) {
        o.glTexParameteri(0x0DE1, 0x2800, 0x2601);
        o.glTexParameteri(0x0DE1, 0x2801, 0x2703);
    }
    c.glBindTexture(0x0DE1, 0);
    if (id != 0) {
        LogMessage(LogLevel::Info,
                   "TEXTURE: [ID %i] Texture loaded successfully (%ix%i | %s | %i mipmaps)",
                   static_cast<int>(id), width, height, PixelFormatName(format), levels);
        return id;
    }
    LogMessage(LogLevel::Warning, "TEXTURE: Failed to load texture");
    return 0;
}

// Size and format are copied even when nothing was created, so success shows only in a nonzero id.
// The image stays with the caller.
Texture CreateTexture(Image image) {
    Texture texture;
    if (image.width == 0 || image.height == 0) {
        LogMessage(LogLevel::Warning, "IMAGE: Data is not valid to load texture");
    } else {
        texture.id = CreateTextureStorage(image.data, image.width, image.height, image.format,
                                          image.mipmaps);
    }
    texture.width = image.width;
    texture.height = image.height;
    texture.mipmaps = image.mipmaps;
    texture.format = image.format;
    return texture;
}

Texture LoadTextureFile(const char* path) {
    Image image = LoadImageFile(path);
    if (image.data == nullptr) return Texture{};
    Texture texture = CreateTexture(image);
    // GL has its own copy of the pixels by now, so the image can go whether or not the texture was
    // created.
    FreeImage(image);
    return texture;
}

Texture LoadTextureMemory(const char* fileType, const unsigned char* bytes, int size) {
    Image image = DecodeImage(fileType, bytes, size);
    if (image.data == nullptr) return Texture{};
    Texture texture = CreateTexture(image);
    FreeImage(image);
    return texture;
}

// Reads the data as 8-bit RGBA whatever image.format says, so the caller must supply that layout.
// Only level 0 is filled and no filter is set, so a filter or mipmaps must follow before sampling.
unsigned CreateSrgbTexture(Image image) {
    const gl::ObjectTable& o = gl::Objects();
    const gl::Calls& c = gl::Loaded();
    GLuint id = 0;
    o.glGenTextures(1, &id);
    c.glBindTexture(0x0DE1, id);
    o.glPixelStorei(0x0CF5, 1);
    o.glTexImage2D(0x0DE1, 0, 0x8C43, image.width, image.height, 0, 0x1908, 0x1401, image.data);
    // Puts back GL's default alignment, whereas CreateTextureStorage leaves it at 1.
    o.glPixelStorei(0x0CF5, 4);
    c.glBindTexture(0x0DE1, 0);
    return id;
}

// The format is a GL internal format, not one of the codes FormatFor takes. Returns 0 when there
// are no levels or no name could be generated.
unsigned CreateCompressedTexture(unsigned format, int width, int height,
                                 const TextureLevels& levels) {
    if (levels.empty()) return 0;
    GLuint id = 0;
    gl::Objects().glGenTextures(1, &id);
    if (id == 0) return 0;
    gl::Loaded().glBindTexture(0x0DE1, id);
    UploadCompressedLevels(format, width, height, levels);
    gl::Loaded().glBindTexture(0x0DE1, 0);
    return id;
}

// Respecifies the levels under the same id, so holders of the id see the new contents, and size
// and format may change.
bool ReplaceCompressedTexture(unsigned id, unsigned format, int width, int height,
                              const TextureLevels& levels) {
    if (id == 0 || levels.empty()) return false;
    gl::Loaded().glBindTexture(0x0DE1, id);
    UploadCompressedLevels(format, width, height, levels);
    gl::Loaded().glBindTexture(0x0DE1, 0);
    return true;
}

namespace {
// Side of a mip level, at least 1: side 20 gives 2 at level 3, and at level 5 the shift gives 0,
// so 1 is returned.
int LevelSide(int side, int level) {
    const int s = side >> level;
    return s > 1 ? s : 1;
}
}  // namespace

// Width and height are those of the full image, while levels starts at firstLevel. A 1024x512
// image from level 2 becomes a 256x128 texture whose own level 0 is the image's level 2.
unsigned CreatePartialTexture(unsigned format, int width, int height, int, int firstLevel,
                              const TextureLevels& levels) {
    if (levels.empty()) return 0;
    return CreateCompressedTexture(format, LevelSide(width, firstLevel),
                                   LevelSide(height, firstLevel), levels);
}

// A partial texture gains detail by calling this with a lower firstLevel and the longer list; the
// lists are uploaded whole, so levels must include the smaller ones again.
bool SetPartialTextureLevels(unsigned id, unsigned format, int width, int height, int,
                             int firstLevel, const TextureLevels& levels) {
    return ReplaceCompressedTexture(id, format, LevelSide(width, firstLevel),
                                    LevelSide(height, firstLevel), levels);
}

// Answers for BPTC compression, which is core from OpenGL 4.2 on. Older or unparsable versions
// depend on the extension list.
bool CompressedTexturesSupported() {
    const std::string version = gl::Text(0x1F02);
    int major = 0, minor = 0;
    const char* end = version.data() + version.size();
    const auto first = std::from_chars(version.data(), end, major);
    // The text starts with major.minor, so 4.6.0 parses as 4 and 6 and passes, while 4.1 goes on
    // to the extension search.
    if (first.ec == std::errc() && first.ptr < end && *first.ptr == '.' &&
        std::from_chars(first.ptr + 1, end, minor).ec == std::errc()) {
        if (major > 4 || (major == 4 && minor > 1)) return true;
    }
    const gl::ObjectTable& o = gl::Objects();
    const gl::Calls& c = gl::Loaded();
    if (o.glGetStringi == nullptr || c.glGetIntegerv == nullptr) return false;
    GLint count = 0;
    c.glGetIntegerv(0x821D, &count);
    for (GLint i = 0; i < count; ++i) {
        const auto* name =
            reinterpret_cast<const char*>(o.glGetStringi(0x1F03, static_cast<GLuint>(i)));
        if (name != nullptr && std::strcmp(name, "GL_ARB_texture_compression_bptc") == 0)
            return true;
    }
    return false;
}

unsigned CreateDepthTexture(int width, int height) {
    const gl::ObjectTable& o = gl::Objects();
    GLuint id = 0;
    o.glGenTextures(1, &id);
    gl::Loaded().glBindTexture(0x0DE1, id);
    // 24 bits, as the depth renderbuffers of the scene targets: a depth copy
    // between framebuffers is refused when the two depth formats differ, and
    // an unsized request with unsigned ints gets 32 bits from some drivers.
    o.glTexImage2D(0x0DE1, 0, 0x81A6, width, height, 0, 0x1902, 0x1405, nullptr);
    // There is one level only, so a non-mipmapped filter is needed; clamping keeps lookups past
    // the border from wrapping to the far side.
    o.glTexParameteri(0x0DE1, 0x2801, 0x2600);
    o.glTexParameteri(0x0DE1, 0x2800, 0x2600);
    o.glTexParameteri(0x0DE1, 0x2802, 0x812F);
    o.glTexParameteri(0x0DE1, 0x2803, 0x812F);
    gl::Loaded().glBindTexture(0x0DE1, 0);
    LogMessage(LogLevel::Info, "TEXTURE: Depth texture loaded successfully");
    return id;
}

unsigned CreateDepthRenderbuffer(int width, int height) {
    const gl::ObjectTable& o = gl::Objects();
    GLuint id = 0;
    o.glGenRenderbuffers(1, &id);
    o.glBindRenderbuffer(0x8D41, id);
    // The depth format is unsized, so the driver chooses the precision.
    o.glRenderbufferStorage(0x8D41, 0x1902, width, height);
    o.glBindRenderbuffer(0x8D41, 0);
    LogMessage(LogLevel::Info, "TEXTURE: [ID %i] Depth renderbuffer loaded successfully (%i bits)",
               static_cast<int>(id), 32);
    return id;
}

// Replaces the whole of level 0 and needs storage that already exists at this size. The texture
// stays bound on return, unlike after WriteTextureLevels.
void WriteTexture(Texture texture, const void* pixels) {
    gl::Loaded().glBindTexture(0x0DE1, texture.id);
    // Codes outside 1 to 13 never reach FormatFor, so the failure is logged once, with the texture
    // id.
    const GlFormat gf =
        texture.format >= 1 && texture.format <= 13 ? FormatFor(texture.format) : GlFormat{};
    if (gf.internal == 0 || texture.format > 13) {
        LogMessage(LogLevel::Warning,
                   "TEXTURE: [ID %i] Failed to update for current texture format (%i)",
                   static_cast<int>(texture.id), texture.format);
        return;
    }
    gl::Objects().glTexSubImage2D(0x0DE1, 0, 0, 0, texture.width, texture.height, gf.format,
                                  gf.type, pixels);
}

// Overwrites existing levels without reallocating them, so the texture must have been created with
// at least this many.
void WriteTextureLevels(Texture texture, const void* pixels, int levels) {
    const GlFormat gf =
        texture.format >= 1 && texture.format <= 13 ? FormatFor(texture.format) : GlFormat{};
    if (gf.internal == 0 || texture.format > 13) {
        LogMessage(LogLevel::Warning,
                   "TEXTURE: [ID %i] Failed to update for current texture format (%i)",
                   static_cast<int>(texture.id), texture.format);
        return;
    }
    if (pixels == nullptr) return;
    const gl::ObjectTable& o = gl::Objects();
    gl::Loaded().glBindTexture(0x0DE1, texture.id);
    // Levels are packed without row padding, as CreateTextureStorage reads them.
    o.glPixelStorei(0x0CF5, 1);
    const auto* data = static_cast<const unsigned char*>(pixels);
    int w = texture.width, h = texture.height;
    for (int i = 0; i < levels; ++i) {
        o.glTexSubImage2D(0x0DE1, i, 0, 0, w, h, gf.format, gf.type, data);
        // For a 4x2 RGBA8 texture the levels take 32, 8 and 4 bytes, so they start at offsets 0,
        // 32 and 40.
        data += PixelDataSize(w, h, texture.format);
        w = w / 2 > 1 ? w / 2 : 1;
        h = h / 2 > 1 ? h / 2 : 1;
    }
    gl::Loaded().glBindTexture(0x0DE1, 0);
}

// Takes the texture by reference to update mipmaps, which SetFilter reads; a copy made earlier
// would still be treated as having no mipmaps.
void GenerateMipmaps(Texture& texture) {
    gl::Loaded().glBindTexture(0x0DE1, texture.id);
    gl::Objects().glGenerateMipmap(0x0DE1);
    int side = texture.width > texture.height ? texture.width : texture.height;
    int levels = 1;
    // Halves the longer side down to 1 to match the chain GL builds: 300 passes through 150, 75,
    // 37, 18, 9, 4, 2 and 1, giving 9 levels.
    while (side > 1) {
        side /= 2;
        ++levels;
    }
    texture.mipmaps = levels;
    LogMessage(LogLevel::Info, "TEXTURE: [ID %i] Mipmaps generated automatically, total: %i",
               static_cast<int>(texture.id), levels);
    gl::Loaded().glBindTexture(0x0DE1, 0);
}

// The anisotropic choices change only the anisotropy and keep the filters in force. Point,
// bilinear and trilinear reset it to 1 through Parameter, so call those first.
void SetFilter(Texture texture, Filter filter) {
    const bool mips = texture.mipmaps > 1;
    switch (filter) {
        case Filter::Point:
            Parameter(texture.id, SamplerParameter::MinFilter, mips ? 0x2700 : 0x2600);
            Parameter(texture.id, SamplerParameter::MagFilter, 0x2600);
            break;
        case Filter::Bilinear:
            Parameter(texture.id, SamplerParameter::MinFilter, mips ? 0x2701 : 0x2601);
            Parameter(texture.id, SamplerParameter::MagFilter, 0x2601);
            break;
        case Filter::Trilinear:
            if (mips) {
                Parameter(texture.id, SamplerParameter::MinFilter, 0x2703);
            } else {
                LogMessage(LogLevel::Warning,
                           "TEXTURE: [ID %i] No mipmaps available for TRILINEAR texture filtering",
                           static_cast<int>(texture.id));
                // Falls back to plain linear, since a mipmapped filter on a texture without
                // mipmaps would make it incomplete.
                Parameter(texture.id, SamplerParameter::MinFilter, 0x2601);
            }
            Parameter(texture.id, SamplerParameter::MagFilter, 0x2601);
            break;
        case Filter::Anisotropic4:
            Parameter(texture.id, SamplerParameter::Anisotropy, 4);
            break;
        case Filter::Anisotropic8:
            Parameter(texture.id, SamplerParameter::Anisotropy, 8);
            break;
        case Filter::Anisotropic16:
            Parameter(texture.id, SamplerParameter::Anisotropy, 16);
            break;
        default:
            break;
    }
}

void SetWrap(Texture texture, Wrap wrap) {
    // Indexed by Wrap: repeat, clamp to edge, mirrored repeat, mirrored clamp. Other values leave
    // the texture unchanged.
    static constexpr int kCodes[4] = {0x2901, 0x812F, 0x8370, 0x8742};
    const int w = static_cast<int>(wrap);
    if (w < 0 || w > 3) return;
    Parameter(texture.id, SamplerParameter::WrapS, kCodes[w]);
    Parameter(texture.id, SamplerParameter::WrapT, kCodes[w]);
}

// Filter and wrap values are GL constants here, not Filter or Wrap values; a mip bias is given in
// hundredths.
void SetSamplerParameter(unsigned id, SamplerParameter parameter, int value) {
    Parameter(id, parameter, value);
}

float SamplerAnisotropy(unsigned id) {
    if (id == 0) return 1.0f;
    // Stays at 1, meaning no anisotropy, if the driver rejects the query.
    float value = 1.0f;
    gl::Loaded().glBindTexture(0x0DE1, id);
    gl::Objects().glGetTexParameterfv(0x0DE1, 0x84FE, &value);
    gl::Loaded().glBindTexture(0x0DE1, 0);
    return value;
}

// Reads level 0 in GL's row order, without flipping. On success the caller owns the pixels and
// releases them with FreeImage; on failure the returned image is empty.
Image ReadTexture(Texture texture) {
    Image image;
    const int id = static_cast<int>(texture.id);
    if (texture.format > 13) {
        LogMessage(LogLevel::Warning, "TEXTURE: [ID %i] Failed to retrieve compressed pixel data",
                   id);
        return image;
    }
    gl::Loaded().glBindTexture(0x0DE1, texture.id);
    // Packs rows without padding, so that what GL writes fits the size computed for the buffer.
    gl::Objects().glPixelStorei(0x0D05, 1);
    const int size = PixelDataSize(texture.width, texture.height, texture.format);
    const GlFormat gf = texture.format >= 1 ? FormatFor(texture.format) : GlFormat{};
    if (gf.internal == 0 || size <= 0) {
        LogMessage(LogLevel::Warning,
                   "TEXTURE: [ID %i] Data retrieval not suported for pixel format (%i)", id,
                   texture.format);
        gl::Loaded().glBindTexture(0x0DE1, 0);
        LogMessage(LogLevel::Warning, "TEXTURE: [ID %i] Failed to retrieve pixel data", id);
        return image;
    }
    void* pixels = std::malloc(static_cast<std::size_t>(size));
    if (pixels != nullptr) gl::Objects().glGetTexImage(0x0DE1, 0, gf.format, gf.type, pixels);
    // Unbinds before the null test so that both outcomes leave the same binding.
    gl::Loaded().glBindTexture(0x0DE1, 0);
    if (pixels == nullptr) {
        LogMessage(LogLevel::Warning, "TEXTURE: [ID %i] Failed to retrieve pixel data", id);
        return image;
    }
    image = Image{pixels, texture.width, texture.height, 1, texture.format};
    LogMessage(LogLevel::Info, "TEXTURE: [ID %i] Pixel data retrieved successfully", id);
    return image;
}

namespace {

// `height` rows of `width` pixels of the bound framebuffer from column x and
// row y (counted from the bottom, as OpenGL counts them), handed back top
// row first with every alpha 255.
Image ReadRowsTopFirst(int x, int y, int width, int height) {
    // Widened before multiplying, so a large image does not overflow int.
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    const std::size_t size = row * static_cast<std::size_t>(height);
    // Zeroed, so a read that GL rejects yields black pixels rather than stray memory.
    auto* bottomUp = static_cast<unsigned char*>(std::calloc(size, 1));
    auto* pixels = static_cast<unsigned char*>(std::malloc(size));
    if (bottomUp == nullptr || pixels == nullptr) {
        std::free(bottomUp);
        std::free(pixels);
        return Image{};
    }
    gl::Objects().glPixelStorei(0x0D05, 1);
    gl::Objects().glReadPixels(x, y, width, height, 0x1908, 0x1401, bottomUp);
    for (int k = 0; k < height; ++k) {
        // With 3 rows, output row 0 comes from row 2, row 1 from itself and row 2 from row 0.
        std::memcpy(pixels + row * static_cast<std::size_t>(k),
                    bottomUp + row * static_cast<std::size_t>(height - 1 - k), row);
    }
    // Alpha left over from blending would make parts of a saved picture transparent. Starting at 3
    // and stepping by 4 touches only the alpha bytes.
    for (std::size_t i = 3; i < size; i += 4) pixels[i] = 255;
    std::free(bottomUp);
    return Image{pixels, width, height, 1, 7};
}

}  // namespace

// Reads the bound framebuffer from its lower left corner and does not flush, so shapes still
// queued are missing unless the caller flushes first.
Image ReadScreen(int width, int height) {
    if (width <= 0 || height <= 0) return Image{};
    return ReadRowsTopFirst(0, 0, width, height);
}

// Here y counts from the top. A rectangle reaching outside the current target gives an empty image
// rather than a clipped one.
Image ReadTargetPixels(int x, int y, int width, int height) {
    Shapes().Flush();
    int targetWidth = 0, targetHeight = 0;
    detail::CurrentSize(targetWidth, targetHeight);
    if (width <= 0 || height <= 0 || x < 0 || y < 0 || x + width > targetWidth ||
        y + height > targetHeight)
        return Image{};
    // Converts to GL's bottom origin: in a target 600 high, y 10 with height 100 starts at row
    // 490.
    return ReadRowsTopFirst(x, targetHeight - y - height, width, height);
}

// The image is released whether or not saving worked; the result is that of SaveImageFile.
bool SaveScreen(int width, int height, const char* path) {
    Image image = ReadScreen(width, height);
    const bool saved = SaveImageFile(image, path);
    FreeImage(image);
    return saved;
}

// Makes a 1x1 white texture on the first call in each new context, which leaves shader colours
// unchanged when multiplied in. The old name is not deleted, since in the new context it could
// belong to another texture. With no current context the last id is returned, or 0 if none was
// made.
unsigned DefaultTextureId() {
    const std::uint64_t context = gl::CurrentContext();
    if (context != 0 && context != defaultTextureContext) {
        defaultTextureContext = context;
        const unsigned char white[4] = {255, 255, 255, 255};
        defaultTexture.store(CreateTextureStorage(white, 1, 1, 7, 1));
    }
    return defaultTexture.load();
}

// The unit stays active afterwards, so later calls that bind and unbind a texture, such as
// SetFilter, disturb this unit's binding.
void BindTexture(int unit, unsigned id) {
    const gl::Calls& c = gl::Loaded();
    c.glActiveTexture(0x84C0 + static_cast<GLenum>(unit));
    c.glBindTexture(0x0DE1, id);
}

void UnbindTexture(int unit) { BindTexture(unit, 0); }
void SelectTextureSlot(int unit) {
    gl::Loaded().glActiveTexture(0x84C0 + static_cast<GLenum>(unit));
}
// Acts on the unit last chosen by SelectTextureSlot or BindTexture.
void BindSelectedTexture(unsigned id) { gl::Loaded().glBindTexture(0x0DE1, id); }
void DestroyTexture(unsigned id) { gl::Objects().glDeleteTextures(1, &id); }

}  // namespace quorin::core::rhi::opengl
