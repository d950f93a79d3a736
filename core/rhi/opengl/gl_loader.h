#pragma once
// The OpenGL entry points the backend calls, looked up by name at run time
// through the window layer (no OpenGL library is linked). Three tables, each
// filled once per process and used for every later context. Main thread,
// except that Core and Objects fill themselves safely on a first call.

#include <GL/glcorearb.h>

#include <cstdint>
#include <string>

namespace quorin::core::gl {

// Drawing, state and uniform entry points; callers test `loaded` and call
// LoadCalls first. The base-instance draw is there only when the context
// announces "GL_ARB_base_instance".
struct Calls {
    PFNGLUSEPROGRAMPROC glUseProgram = nullptr;
    PFNGLGETUNIFORMLOCATIONPROC glGetUniformLocation = nullptr;
    PFNGLUNIFORM1FVPROC glUniform1fv = nullptr;
    PFNGLUNIFORM2FVPROC glUniform2fv = nullptr;
    PFNGLUNIFORM3FVPROC glUniform3fv = nullptr;
    PFNGLUNIFORM4FVPROC glUniform4fv = nullptr;
    PFNGLUNIFORM1IVPROC glUniform1iv = nullptr;
    PFNGLUNIFORM2IVPROC glUniform2iv = nullptr;
    PFNGLUNIFORM3IVPROC glUniform3iv = nullptr;
    PFNGLUNIFORM4IVPROC glUniform4iv = nullptr;
    PFNGLUNIFORM1UIVPROC glUniform1uiv = nullptr;
    PFNGLUNIFORM2UIVPROC glUniform2uiv = nullptr;
    PFNGLUNIFORM3UIVPROC glUniform3uiv = nullptr;
    PFNGLUNIFORM4UIVPROC glUniform4uiv = nullptr;
    PFNGLUNIFORMMATRIX4FVPROC glUniformMatrix4fv = nullptr;
    PFNGLACTIVETEXTUREPROC glActiveTexture = nullptr;
    PFNGLBINDTEXTUREPROC glBindTexture = nullptr;
    PFNGLENABLEPROC glEnable = nullptr;
    PFNGLDISABLEPROC glDisable = nullptr;
    PFNGLDEPTHMASKPROC glDepthMask = nullptr;
    PFNGLCOLORMASKPROC glColorMask = nullptr;
    PFNGLPOLYGONMODEPROC glPolygonMode = nullptr;
    PFNGLGENBUFFERSPROC glGenBuffers = nullptr;
    PFNGLDELETEBUFFERSPROC glDeleteBuffers = nullptr;
    PFNGLBINDBUFFERPROC glBindBuffer = nullptr;
    PFNGLBUFFERDATAPROC glBufferData = nullptr;
    PFNGLBUFFERSUBDATAPROC glBufferSubData = nullptr;
    PFNGLBINDVERTEXARRAYPROC glBindVertexArray = nullptr;
    PFNGLENABLEVERTEXATTRIBARRAYPROC glEnableVertexAttribArray = nullptr;
    PFNGLVERTEXATTRIBPOINTERPROC glVertexAttribPointer = nullptr;
    PFNGLVERTEXATTRIBDIVISORPROC glVertexAttribDivisor = nullptr;
    PFNGLDRAWARRAYSPROC glDrawArrays = nullptr;
    PFNGLFLUSHPROC glFlush = nullptr;
    PFNGLDRAWELEMENTSPROC glDrawElements = nullptr;
    PFNGLDRAWARRAYSINSTANCEDPROC glDrawArraysInstanced = nullptr;
    PFNGLDRAWELEMENTSINSTANCEDPROC glDrawElementsInstanced = nullptr;
    PFNGLGETATTRIBLOCATIONPROC glGetAttribLocation = nullptr;
    PFNGLGENVERTEXARRAYSPROC glGenVertexArrays = nullptr;
    PFNGLDELETEVERTEXARRAYSPROC glDeleteVertexArrays = nullptr;
    PFNGLSCISSORPROC glScissor = nullptr;
    PFNGLDISABLEVERTEXATTRIBARRAYPROC glDisableVertexAttribArray = nullptr;
    PFNGLVERTEXATTRIB2FVPROC glVertexAttrib2fv = nullptr;
    PFNGLVERTEXATTRIB3FVPROC glVertexAttrib3fv = nullptr;
    PFNGLVERTEXATTRIB4FVPROC glVertexAttrib4fv = nullptr;
    PFNGLBLENDFUNCPROC glBlendFunc = nullptr;
    PFNGLBLENDEQUATIONPROC glBlendEquation = nullptr;
    PFNGLBLENDFUNCSEPARATEPROC glBlendFuncSeparate = nullptr;
    PFNGLBLENDEQUATIONSEPARATEPROC glBlendEquationSeparate = nullptr;
    PFNGLBEGINQUERYPROC glBeginQuery = nullptr;
    PFNGLENDQUERYPROC glEndQuery = nullptr;
    PFNGLDEPTHFUNCPROC glDepthFunc = nullptr;
    PFNGLGETINTEGERVPROC glGetIntegerv = nullptr;
    PFNGLDRAWELEMENTSBASEVERTEXPROC glDrawElementsBaseVertex = nullptr;
    PFNGLDRAWELEMENTSINSTANCEDBASEVERTEXPROC glDrawElementsInstancedBaseVertex = nullptr;
    PFNGLCOPYBUFFERSUBDATAPROC glCopyBufferSubData = nullptr;
    PFNGLDRAWELEMENTSINSTANCEDBASEVERTEXBASEINSTANCEPROC
        glDrawElementsInstancedBaseVertexBaseInstance = nullptr;
    bool loaded = false;
};

extern Calls calls;

// Framebuffer and query entry points with the two capability flags.
struct CoreTable {
    PFNGLGENRENDERBUFFERSPROC glGenRenderbuffers = nullptr;
    PFNGLDELETERENDERBUFFERSPROC glDeleteRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC glBindRenderbuffer = nullptr;
    PFNGLBINDFRAMEBUFFERPROC glBindFramebuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC glRenderbufferStorageMultisample = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC glFramebufferRenderbuffer = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC glCheckFramebufferStatus = nullptr;
    PFNGLBLITFRAMEBUFFERPROC glBlitFramebuffer = nullptr;
    PFNGLGETINTEGERVPROC glGetIntegerv = nullptr;
    PFNGLGENQUERIESPROC glGenQueries = nullptr;
    PFNGLDELETEQUERIESPROC glDeleteQueries = nullptr;
    PFNGLQUERYCOUNTERPROC glQueryCounter = nullptr;
    PFNGLGETQUERYOBJECTIVPROC glGetQueryObjectiv = nullptr;
    PFNGLGETQUERYOBJECTUI64VPROC glGetQueryObjectui64v = nullptr;
    bool framebuffers = false;  // the first nine were all found
    bool timers = false;        // every query entry point was found
};

// Shader, program, texture, framebuffer object and clearing entry points.
struct ObjectTable {
    PFNGLCREATESHADERPROC glCreateShader = nullptr;
    PFNGLSHADERSOURCEPROC glShaderSource = nullptr;
    PFNGLCOMPILESHADERPROC glCompileShader = nullptr;
    PFNGLGETSHADERIVPROC glGetShaderiv = nullptr;
    PFNGLGETSHADERINFOLOGPROC glGetShaderInfoLog = nullptr;
    PFNGLDELETESHADERPROC glDeleteShader = nullptr;
    PFNGLCREATEPROGRAMPROC glCreateProgram = nullptr;
    PFNGLATTACHSHADERPROC glAttachShader = nullptr;
    PFNGLDETACHSHADERPROC glDetachShader = nullptr;
    PFNGLBINDATTRIBLOCATIONPROC glBindAttribLocation = nullptr;
    PFNGLLINKPROGRAMPROC glLinkProgram = nullptr;
    PFNGLGETPROGRAMIVPROC glGetProgramiv = nullptr;
    PFNGLGETPROGRAMINFOLOGPROC glGetProgramInfoLog = nullptr;
    PFNGLDELETEPROGRAMPROC glDeleteProgram = nullptr;
    PFNGLGETACTIVEUNIFORMPROC glGetActiveUniform = nullptr;
    PFNGLGETUNIFORMFVPROC glGetUniformfv = nullptr;
    PFNGLGETUNIFORMIVPROC glGetUniformiv = nullptr;
    PFNGLUNIFORMMATRIX3FVPROC glUniformMatrix3fv = nullptr;
    PFNGLUNIFORMMATRIX2FVPROC glUniformMatrix2fv = nullptr;
    PFNGLGENTEXTURESPROC glGenTextures = nullptr;
    PFNGLDELETETEXTURESPROC glDeleteTextures = nullptr;
    PFNGLTEXIMAGE2DPROC glTexImage2D = nullptr;
    PFNGLCOMPRESSEDTEXIMAGE2DPROC glCompressedTexImage2D = nullptr;
    PFNGLTEXSUBIMAGE2DPROC glTexSubImage2D = nullptr;
    PFNGLTEXPARAMETERIPROC glTexParameteri = nullptr;
    PFNGLTEXPARAMETERIVPROC glTexParameteriv = nullptr;
    PFNGLTEXPARAMETERFPROC glTexParameterf = nullptr;
    PFNGLGETTEXPARAMETERFVPROC glGetTexParameterfv = nullptr;
    PFNGLPIXELSTOREIPROC glPixelStorei = nullptr;
    PFNGLGENERATEMIPMAPPROC glGenerateMipmap = nullptr;
    PFNGLGETTEXIMAGEPROC glGetTexImage = nullptr;
    PFNGLREADPIXELSPROC glReadPixels = nullptr;
    PFNGLGENRENDERBUFFERSPROC glGenRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC glBindRenderbuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEPROC glRenderbufferStorage = nullptr;
    PFNGLGETSTRINGIPROC glGetStringi = nullptr;
    PFNGLGETFLOATVPROC glGetFloatv = nullptr;
    PFNGLGENFRAMEBUFFERSPROC glGenFramebuffers = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC glDeleteFramebuffers = nullptr;
    PFNGLFRAMEBUFFERTEXTURE2DPROC glFramebufferTexture2D = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC glFramebufferRenderbuffer = nullptr;
    PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVPROC glGetFramebufferAttachmentParameteriv = nullptr;
    PFNGLDELETERENDERBUFFERSPROC glDeleteRenderbuffers = nullptr;
    PFNGLVIEWPORTPROC glViewport = nullptr;
    PFNGLCLEARCOLORPROC glClearColor = nullptr;
    PFNGLCLEARPROC glClear = nullptr;
    PFNGLCULLFACEPROC glCullFace = nullptr;
    PFNGLFRONTFACEPROC glFrontFace = nullptr;
    PFNGLCLEARDEPTHPROC glClearDepth = nullptr;
};

// The window layer's entry-point lookup; null when unknown.
void* Address(const char* name);
// The window layer's current context identity, 0 when none.
std::uint64_t CurrentContext();
// Filled on the first call of the process.
const CoreTable& Core();
void LoadCalls();
// Filled on the first call of the process.
const ObjectTable& Objects();
// The OpenGL string of the code (0x1F01 renderer, 0x1F02 version); empty
// when glGetString is missing or answers null.
std::string Text(unsigned code);

// The drawing table, loaded first when needed.
inline const Calls& Loaded() {
    if (!calls.loaded) LoadCalls();
    return calls;
}

}  // namespace quorin::core::gl
