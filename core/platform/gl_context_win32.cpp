// OpenGL over WGL: "opengl32.dll" is loaded at run time, the WGL extensions
// are read through a throw-away context on the helper window, and the 3.3
// core context is made on the pixel format closest to the wish.

#include <windows.h>

#include <vector>

#include "core/platform/gl_context.h"
#include "core/platform/log.h"
#include "core/platform/window_win32.h"

namespace quorin::core::platform {

namespace {

// These numbers go to the driver as they are, either as attributes to ask for or as values to
// compare with its answers, so they must keep the values the WGL extensions define.
constexpr int kNumberPixelFormats = 0x2000;
constexpr int kDrawToWindow = 0x2001;
constexpr int kAcceleration = 0x2003;
constexpr int kSupportOpenGl = 0x2010;
constexpr int kDoubleBuffer = 0x2011;
constexpr int kPixelType = 0x2013;
constexpr int kRedBits = 0x2015;
constexpr int kGreenBits = 0x2017;
constexpr int kBlueBits = 0x2019;
constexpr int kAlphaBits = 0x201B;
constexpr int kAccumRedBits = 0x201E;
constexpr int kAccumGreenBits = 0x201F;
constexpr int kAccumBlueBits = 0x2020;
constexpr int kAccumAlphaBits = 0x2021;
constexpr int kDepthBits = 0x2022;
constexpr int kStencilBits = 0x2023;
constexpr int kAuxBuffers = 0x2024;
constexpr int kNoAcceleration = 0x2025;
constexpr int kTypeRgba = 0x202B;
constexpr int kSamples = 0x2042;
constexpr int kContextMajorVersion = 0x2091;
constexpr int kContextMinorVersion = 0x2092;
constexpr int kContextProfileMask = 0x9126;
constexpr int kContextCoreProfile = 0x1;

using CreateContextCall = HGLRC(WINAPI*)(HDC);
using DeleteContextCall = BOOL(WINAPI*)(HGLRC);
using GetProcAddressCall = PROC(WINAPI*)(LPCSTR);
using GetCurrentDcCall = HDC(WINAPI*)();
using GetCurrentContextCall = HGLRC(WINAPI*)();
using MakeCurrentCall = BOOL(WINAPI*)(HDC, HGLRC);
using ExtensionsStringExtCall = const char*(WINAPI*)();
using ExtensionsStringArbCall = const char*(WINAPI*)(HDC);
using CreateContextAttribsCall = HGLRC(WINAPI*)(HDC, HGLRC, const int*);
using SwapIntervalCall = BOOL(WINAPI*)(int);
using PixelFormatAttribsCall = BOOL(WINAPI*)(HDC, int, int, UINT, const int*, int*);

// The OpenGL fields of the window; reset on every release.
struct Wgl {
    // Device context of the real window, not of the helper; the buffer swap goes through it.
    HDC deviceContext = nullptr;
    HGLRC renderContext = nullptr;
    // Also tells GlProcAddress whether OpenGL is loaded at all.
    HMODULE openGlModule = nullptr;
    // From here to makeCurrent the entry points are exported by the library itself. LoadModule
    // fails unless it finds all six, so code that runs after it calls them unchecked.
    CreateContextCall createContext = nullptr;
    DeleteContextCall deleteContext = nullptr;
    GetProcAddressCall getProcAddress = nullptr;
    GetCurrentDcCall getCurrentDc = nullptr;
    GetCurrentContextCall getCurrentContext = nullptr;
    MakeCurrentCall makeCurrent = nullptr;
    // From here to pixelFormatAttribs the entry points come from the driver. Any of them can stay
    // null, so check before calling.
    ExtensionsStringExtCall extensionsStringExt = nullptr;
    ExtensionsStringArbCall extensionsStringArb = nullptr;
    CreateContextAttribsCall createContextAttribs = nullptr;
    SwapIntervalCall swapInterval = nullptr;
    PixelFormatAttribsCall pixelFormatAttribs = nullptr;
    // The flags record what the driver's extension list names. An entry point can be found without
    // its extension being listed, so the callers look at both.
    bool hasMultisample = false;
    bool hasCreateContext = false;
    bool hasCreateContextProfile = false;
    bool hasSwapControl = false;
    bool hasPixelFormat = false;
};

// The single WGL state of the process. CreateGlContext fills it step by step and ReleaseGlContext
// puts it back to empty.
Wgl g;

// An extension entry point through wglGetProcAddress, which answers some
// small numbers instead of null for a name it does not know.
template <class Function>
Function ExtensionProc(const char* name) {
    // The pointer is null before the library is loaded and after release; the result is then null
    // as well.
    PROC address = g.getProcAddress != nullptr ? g.getProcAddress(name) : nullptr;
    const auto value = reinterpret_cast<INT_PTR>(address);
    if (value == 0 || value == 1 || value == 2 || value == 3 || value == -1) return nullptr;
    Function function = nullptr;
    static_assert(sizeof(function) == sizeof(address));
    // Copies the address bit by bit, which works for function pointers and for the void* that
    // GlProcAddress asks for; the assertion above guarantees equal sizes.
    __builtin_memcpy(&function, &address, sizeof(function));
    return function;
}

// Gives a useful answer only while a context is current, since the ARB form needs the current
// device context. With neither list function found, every extension counts as unsupported.
bool ExtensionSupported(const char* name) {
    const char* list = nullptr;
    if (g.extensionsStringArb != nullptr) {
        list = g.extensionsStringArb(g.getCurrentDc());
    } else if (g.extensionsStringExt != nullptr) {
        list = g.extensionsStringExt();
    }
    return list != nullptr && ExtensionListed(list, name);
}

// Returns false so that a caller can log and give up in one statement. ChoosePixelFormatFor
// ignores the result and returns its own 0.
bool Fail(const char* message) {
    LogMessage(LogLevel::Warning, "%s", message);
    return false;
}

bool LoadModule() {
    g.openGlModule = ::LoadLibraryA("opengl32.dll");
    if (g.openGlModule == nullptr) return Fail("WGL: Failed to load opengl32.dll");
    // These come from the library's export table, because wglGetProcAddress is itself one of them
    // and knows only extension functions.
    g.createContext = win::ModuleProc<CreateContextCall>(g.openGlModule, "wglCreateContext");
    g.deleteContext = win::ModuleProc<DeleteContextCall>(g.openGlModule, "wglDeleteContext");
    g.getProcAddress = win::ModuleProc<GetProcAddressCall>(g.openGlModule, "wglGetProcAddress");
    g.getCurrentDc = win::ModuleProc<GetCurrentDcCall>(g.openGlModule, "wglGetCurrentDC");
    g.getCurrentContext =
        win::ModuleProc<GetCurrentContextCall>(g.openGlModule, "wglGetCurrentContext");
    g.makeCurrent = win::ModuleProc<MakeCurrentCall>(g.openGlModule, "wglMakeCurrent");
    if (g.createContext == nullptr || g.deleteContext == nullptr || g.getProcAddress == nullptr ||
        g.getCurrentDc == nullptr || g.getCurrentContext == nullptr || g.makeCurrent == nullptr)
        return Fail("WGL: Failed to load the WGL entry points");
    return true;
}

// A plain request used for the helper window alone. The real window gets the descriptor of the
// format that was chosen for it.
PIXELFORMATDESCRIPTOR BasicDescriptor() {
    PIXELFORMATDESCRIPTOR descriptor{};
    descriptor.nSize = sizeof(descriptor);
    descriptor.nVersion = 1;
    descriptor.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    descriptor.iPixelType = PFD_TYPE_RGBA;
    descriptor.cColorBits = 24;
    return descriptor;
}

// Reads the WGL extensions through a context that never stays current.
bool ReadExtensions(HWND helper) {
    // The helper takes the trial format because Windows lets a window's pixel format be set only
    // once; trying on the real window would fix its format before the extensions are known.
    HDC helperDc = ::GetDC(helper);
    const PIXELFORMATDESCRIPTOR descriptor = BasicDescriptor();
    // A missing device context becomes format 0 and so shares the failure branch below.
    const int format = helperDc != nullptr ? ::ChoosePixelFormat(helperDc, &descriptor) : 0;
    if (format == 0 || ::SetPixelFormat(helperDc, format, &descriptor) == 0)
        return Fail("WGL: Failed to set pixel format for dummy context");
    HGLRC dummy = g.createContext(helperDc);
    if (dummy == nullptr) return Fail("WGL: Failed to create dummy context");
    // Remembers what was current on this thread, so that every way out from here can restore it.
    HDC previousDc = g.getCurrentDc();
    HGLRC previousContext = g.getCurrentContext();
    if (g.makeCurrent(helperDc, dummy) == 0) {
        g.makeCurrent(previousDc, previousContext);
        g.deleteContext(dummy);
        return Fail("WGL: Failed to make dummy context current");
    }
    // The driver hands out these addresses only while a context is current, hence between the two
    // makeCurrent calls. The two string functions come first because ExtensionSupported reads the
    // list through them.
    g.extensionsStringExt = ExtensionProc<ExtensionsStringExtCall>("wglGetExtensionsStringEXT");
    g.extensionsStringArb = ExtensionProc<ExtensionsStringArbCall>("wglGetExtensionsStringARB");
    g.createContextAttribs = ExtensionProc<CreateContextAttribsCall>("wglCreateContextAttribsARB");
    g.swapInterval = ExtensionProc<SwapIntervalCall>("wglSwapIntervalEXT");
    g.pixelFormatAttribs = ExtensionProc<PixelFormatAttribsCall>("wglGetPixelFormatAttribivARB");
    g.hasMultisample = ExtensionSupported("WGL_ARB_multisample");
    g.hasCreateContext = ExtensionSupported("WGL_ARB_create_context");
    g.hasCreateContextProfile = ExtensionSupported("WGL_ARB_create_context_profile");
    g.hasSwapControl = ExtensionSupported("WGL_EXT_swap_control");
    // Folds the entry point into the flag, so ChoosePixelFormatFor can test the flag and call
    // without a null check.
    g.hasPixelFormat =
        ExtensionSupported("WGL_ARB_pixel_format") && g.pixelFormatAttribs != nullptr;
    // Switches back before deleting, so the dummy is no longer current when it goes.
    g.makeCurrent(previousDc, previousContext);
    g.deleteContext(dummy);
    return true;
}

// The number of the pixel format closest to the wish; 0 after a logged failure.
int ChoosePixelFormatFor(HDC dc, int samples) {
    // With no descriptor to fill, the call just returns the highest format number.
    int count = ::DescribePixelFormat(dc, 1, sizeof(PIXELFORMATDESCRIPTOR), nullptr);
    // The order matters: the answers come back in the same positions and are read below by index,
    // kSupportOpenGl as value(0) up to kDoubleBuffer as value(15). A new attribute in the middle
    // would shift all that follow.
    std::vector<int> attributes = {kSupportOpenGl, kDrawToWindow,   kPixelType,    kAcceleration,
                                   kRedBits,       kGreenBits,      kBlueBits,     kAlphaBits,
                                   kDepthBits,     kStencilBits,    kAccumRedBits, kAccumGreenBits,
                                   kAccumBlueBits, kAccumAlphaBits, kAuxBuffers,   kDoubleBuffer};
    // Comes last, as index 16. It is asked for only when supported, since one unknown attribute
    // makes the whole query fail.
    if (g.hasMultisample) attributes.push_back(kSamples);
    if (g.hasPixelFormat) {
        const int query = kNumberPixelFormats;
        int extensionCount = 0;
        if (g.pixelFormatAttribs(dc, 1, 0, 1, &query, &extensionCount) == 0) {
            Fail("WGL: Failed to retrieve pixel format attribute");
            return 0;
        }
        // Takes the smaller count: with 200 formats from the system and 120 from the extension, 1
        // to 120 are examined. The chosen number must later be valid for DescribePixelFormat too.
        if (extensionCount < count) count = extensionCount;
    }
    if (count < 1) {
        Fail("WGL: The driver does not appear to support OpenGL");
        return 0;
    }
    std::vector<PixelFormatCandidate> candidates;
    // One buffer, sized after the optional kSamples was added and reused for every format.
    std::vector<int> values(attributes.size());
    // Format numbers start at 1; 0 is free to mean failure.
    for (int format = 1; format <= count; ++format) {
        PixelFormatCandidate c;
        c.format = format;
        if (g.hasPixelFormat) {
            if (g.pixelFormatAttribs(dc, format, 0, static_cast<UINT>(attributes.size()),
                                     attributes.data(), values.data()) == 0) {
                Fail("WGL: Failed to retrieve pixel format attributes");
                return 0;
            }
            auto value = [&](std::size_t i) { return values[i]; };
            // These are hard requirements, not wishes: a format without OpenGL, window drawing,
            // RGBA pixels, acceleration or double buffering never reaches the scoring.
            if (value(0) == 0 || value(1) == 0 || value(2) != kTypeRgba ||
                value(3) == kNoAcceleration || value(15) == 0)
                continue;
            c.redBits = value(4);
            c.greenBits = value(5);
            c.blueBits = value(6);
            c.alphaBits = value(7);
            c.depthBits = value(8);
            c.stencilBits = value(9);
            c.accumRedBits = value(10);
            c.accumGreenBits = value(11);
            c.accumBlueBits = value(12);
            c.accumAlphaBits = value(13);
            c.auxBuffers = value(14);
            // values has no index 16 unless kSamples was requested.
            c.samples = g.hasMultisample ? value(16) : 0;
        } else {
            PIXELFORMATDESCRIPTOR d{};
            if (::DescribePixelFormat(dc, format, sizeof(d), &d) == 0) {
                Fail("WGL: Failed to describe pixel format");
                return 0;
            }
            if ((d.dwFlags & PFD_DRAW_TO_WINDOW) == 0 || (d.dwFlags & PFD_SUPPORT_OPENGL) == 0)
                continue;
            // Generic without the accelerated flag is the system's software renderer; this matches
            // the acceleration test of the other branch.
            if ((d.dwFlags & PFD_GENERIC_FORMAT) != 0 && (d.dwFlags & PFD_GENERIC_ACCELERATED) == 0)
                continue;
            if (d.iPixelType != PFD_TYPE_RGBA || (d.dwFlags & PFD_DOUBLEBUFFER) == 0) continue;
            // This descriptor carries no sample count, so samples stays 0. A wish for
            // multisampling then counts as missing for every candidate alike and does not change
            // which one wins.
            c.redBits = d.cRedBits;
            c.greenBits = d.cGreenBits;
            c.blueBits = d.cBlueBits;
            c.alphaBits = d.cAlphaBits;
            c.depthBits = d.cDepthBits;
            c.stencilBits = d.cStencilBits;
            c.accumRedBits = d.cAccumRedBits;
            c.accumGreenBits = d.cAccumGreenBits;
            c.accumBlueBits = d.cAccumBlueBits;
            c.accumAlphaBits = d.cAccumAlphaBits;
            c.auxBuffers = d.cAuxBuffers;
        }
        candidates.push_back(c);
    }
    if (candidates.empty()) {
        Fail("WGL: The driver does not appear to support OpenGL");
        return 0;
    }
    const int best = BestPixelFormat(candidates, samples);
    if (best < 0) {
        Fail("WGL: Failed to find a suitable pixel format");
        return 0;
    }
    // Translates the list position back to the driver's number. The two differ once a format was
    // skipped: if 1 and 2 were dropped, position 0 holds format 3.
    return candidates[static_cast<std::size_t>(best)].format;
}

}  // namespace

void* GlProcAddress(const char* name) {
    if (name == nullptr || g.openGlModule == nullptr) return nullptr;
    // The driver is asked first; its null or small-number answers lead on to the library's
    // exports.
    if (void* extension = ExtensionProc<void*>(name); extension != nullptr) return extension;
    // OpenGL 1.1 functions are exported by the library, not by the driver.
    return win::ModuleProc<void*>(g.openGlModule, name);
}

std::uint64_t CurrentGlContext() {
    // Null until the library is loaded and again after release, when no context of ours can exist.
    if (g.getCurrentContext == nullptr) return 0;
    return GlContextIdentity(g.getCurrentContext());
}

namespace win {

// Order matters: the extensions decide how formats are read, the format must be set before the
// context is made, and the context must be current before anything is drawn. A failure leaves in g
// what was obtained so far; ReleaseGlContext copes with such a partly filled state.
bool CreateGlContext(HWND helper, HWND window, int samples) {
    if (!LoadModule() || !ReadExtensions(helper)) return false;
    g.deviceContext = ::GetDC(window);
    if (g.deviceContext == nullptr) return Fail("WGL: Failed to retrieve DC for window");
    const int format = ChoosePixelFormatFor(g.deviceContext, samples);
    if (format == 0) return false;
    PIXELFORMATDESCRIPTOR descriptor{};
    // SetPixelFormat wants a descriptor along with the number, so the system's own description of
    // the chosen format is passed.
    if (::DescribePixelFormat(g.deviceContext, format, sizeof(descriptor), &descriptor) == 0)
        return Fail("WGL: Failed to retrieve PFD for selected pixel format");
    if (::SetPixelFormat(g.deviceContext, format, &descriptor) == 0)
        return Fail("WGL: Failed to set selected pixel format");
    // There is no fall-back to a context from wglCreateContext, because that call cannot ask for
    // version 3.3 or the core profile.
    if (!g.hasCreateContext || !g.hasCreateContextProfile || g.createContextAttribs == nullptr)
        return Fail(
            "WGL: OpenGL profile requested but WGL_ARB_create_context_profile is unavailable");
    // Pairs of attribute and value; the single 0 ends the list. The null in the call below means
    // that no objects are shared with another context.
    const int attributes[] = {kContextMajorVersion, 3, kContextMinorVersion, 3, kContextProfileMask,
                              kContextCoreProfile,  0};
    g.renderContext = g.createContextAttribs(g.deviceContext, nullptr, attributes);
    if (g.renderContext == nullptr) return Fail("WGL: Failed to create OpenGL context");
    if (g.makeCurrent(g.deviceContext, g.renderContext) == 0)
        return Fail("WGL: Failed to make context current");
    // The first frame the person sees is cleared, not whatever the driver left.
    using ClearFunction = void(WINAPI*)(unsigned int);
    // glClear belongs to OpenGL 1.1, so it is taken straight from the library. If it is missing,
    // only the clearing is skipped and the swap still happens.
    if (auto clear = ModuleProc<ClearFunction>(g.openGlModule, "glClear"); clear != nullptr)
        clear(0x4000);
    ::SwapBuffers(g.deviceContext);
    return true;
}

// Can be called after a failed CreateGlContext or twice in a row, as each step checks that its
// handle exists. The context goes before the library, whose code is needed to delete it.
void ReleaseGlContext() {
    if (g.renderContext != nullptr) {
        // Unbinds only our own context; another one current on this thread is left as it is.
        if (g.getCurrentContext != nullptr && g.getCurrentContext() == g.renderContext)
            g.makeCurrent(nullptr, nullptr);
        g.deleteContext(g.renderContext);
        g.renderContext = nullptr;
        // Counted only when a context really was deleted, so a release after an early failure
        // changes no identity.
        RetireGlContext();
    }
    if (g.openGlModule != nullptr) ::FreeLibrary(g.openGlModule);
    // The stored entry points lead into the library just freed. Clearing them makes GlProcAddress
    // answer null and CurrentGlContext answer 0 from now on.
    g = Wgl();
}

void SwapGlWindow() {
    // Does nothing before the context exists and after release, so a caller need not know whether
    // the window uses OpenGL.
    if (g.deviceContext != nullptr && g.renderContext != nullptr) ::SwapBuffers(g.deviceContext);
}

void SetGlSwapInterval(int interval) {
    // Acts on the context current on this thread, so call it after CreateGlContext; without the
    // extension the driver's own setting stays.
    if (g.hasSwapControl && g.swapInterval != nullptr) g.swapInterval(interval);
}

}  // namespace win

}  // namespace quorin::core::platform
