/*
 * Looks up OpenGL functions by name through the platform layer and keeps the pointers in three
 * tables. LoadCalls fills the global one for drawing and state, and refills it whenever it is
 * called; Core and Objects build theirs on first use and keep them until the process ends. The
 * lookups depend on a current context, so one has to exist before LoadCalls or the first use of
 * the other two. A function that is not found is stored as whatever the lookup returned, without
 * an error.
 */
#include "core/rhi/opengl/gl_loader.h"

#include <cstring>

#include "core/platform/gl_context.h"

namespace quorin::core::gl {

// LoadCalls replaces this table as a whole and without a lock, so no other thread may be reading
// it during a load.
Calls calls;

// The result has no type, and each caller casts it to the signature it expects. The compiler
// cannot check that the name and the type belong together; a mismatch shows only as a broken call.
// The names include OpenGL 1.1 functions such as glEnable, which wglGetProcAddress does not
// supply, so the platform lookup has to cover those too.
void* Address(const char* name) { return win32::GlProcAddress(name); }

// A plain number, so a holder of GL objects can store it and later compare it without touching
// platform types.
std::uint64_t CurrentContext() { return win32::CurrentGlContext(); }

// Needs the target context current. Windows ties the pointers to the context they were fetched
// under, so a new context calls for another load. The table is built aside and published at the
// end.
void LoadCalls() {
    Calls table;
    // Every entry follows this pattern, and the name stands in it three times: the field, the type
    // and the string. A new entry must agree in all three.
    table.glUseProgram = reinterpret_cast<PFNGLUSEPROGRAMPROC>(Address("glUseProgram"));
    table.glGetUniformLocation =
        reinterpret_cast<PFNGLGETUNIFORMLOCATIONPROC>(Address("glGetUniformLocation"));
    // The setters ending in v take a count and a pointer, so one function serves a single value
    // and an array alike.
    table.glUniform1fv = reinterpret_cast<PFNGLUNIFORM1FVPROC>(Address("glUniform1fv"));
    table.glUniform2fv = reinterpret_cast<PFNGLUNIFORM2FVPROC>(Address("glUniform2fv"));
    table.glUniform3fv = reinterpret_cast<PFNGLUNIFORM3FVPROC>(Address("glUniform3fv"));
    table.glUniform4fv = reinterpret_cast<PFNGLUNIFORM4FVPROC>(Address("glUniform4fv"));
    table.glUniform1iv = reinterpret_cast<PFNGLUNIFORM1IVPROC>(Address("glUniform1iv"));
    table.glUniform2iv = reinterpret_cast<PFNGLUNIFORM2IVPROC>(Address("glUniform2iv"));
    table.glUniform3iv = reinterpret_cast<PFNGLUNIFORM3IVPROC>(Address("glUniform3iv"));
    table.glUniform4iv = reinterpret_cast<PFNGLUNIFORM4IVPROC>(Address("glUniform4iv"));
    // The unsigned setters are not interchangeable with the signed ones: OpenGL rejects a setter
    // whose type differs from the uniform's.
    table.glUniform1uiv = reinterpret_cast<PFNGLUNIFORM1UIVPROC>(Address("glUniform1uiv"));
    table.glUniform2uiv = reinterpret_cast<PFNGLUNIFORM2UIVPROC>(Address("glUniform2uiv"));
    table.glUniform3uiv = reinterpret_cast<PFNGLUNIFORM3UIVPROC>(Address("glUniform3uiv"));
    table.glUniform4uiv = reinterpret_cast<PFNGLUNIFORM4UIVPROC>(Address("glUniform4uiv"));
    table.glUniformMatrix4fv =
        reinterpret_cast<PFNGLUNIFORMMATRIX4FVPROC>(Address("glUniformMatrix4fv"));
    table.glActiveTexture = reinterpret_cast<PFNGLACTIVETEXTUREPROC>(Address("glActiveTexture"));
    table.glBindTexture = reinterpret_cast<PFNGLBINDTEXTUREPROC>(Address("glBindTexture"));
    table.glEnable = reinterpret_cast<PFNGLENABLEPROC>(Address("glEnable"));
    table.glDisable = reinterpret_cast<PFNGLDISABLEPROC>(Address("glDisable"));
    table.glDepthMask = reinterpret_cast<PFNGLDEPTHMASKPROC>(Address("glDepthMask"));
    table.glColorMask = reinterpret_cast<PFNGLCOLORMASKPROC>(Address("glColorMask"));
    table.glPolygonMode = reinterpret_cast<PFNGLPOLYGONMODEPROC>(Address("glPolygonMode"));
    table.glGenBuffers = reinterpret_cast<PFNGLGENBUFFERSPROC>(Address("glGenBuffers"));
    table.glDeleteBuffers = reinterpret_cast<PFNGLDELETEBUFFERSPROC>(Address("glDeleteBuffers"));
    table.glBindBuffer = reinterpret_cast<PFNGLBINDBUFFERPROC>(Address("glBindBuffer"));
    table.glBufferData = reinterpret_cast<PFNGLBUFFERDATAPROC>(Address("glBufferData"));
    table.glBufferSubData = reinterpret_cast<PFNGLBUFFERSUBDATAPROC>(Address("glBufferSubData"));
    // A bound vertex array records the attribute setup and the index buffer, so it has to be bound
    // before the attribute calls below are made.
    table.glBindVertexArray =
        reinterpret_cast<PFNGLBINDVERTEXARRAYPROC>(Address("glBindVertexArray"));
    table.glEnableVertexAttribArray =
        reinterpret_cast<PFNGLENABLEVERTEXATTRIBARRAYPROC>(Address("glEnableVertexAttribArray"));
    table.glVertexAttribPointer =
        reinterpret_cast<PFNGLVERTEXATTRIBPOINTERPROC>(Address("glVertexAttribPointer"));
    // A divisor of 1 moves an attribute on once per instance instead of once per vertex; 0
    // restores the per-vertex step.
    table.glVertexAttribDivisor =
        reinterpret_cast<PFNGLVERTEXATTRIBDIVISORPROC>(Address("glVertexAttribDivisor"));
    table.glDrawArrays = reinterpret_cast<PFNGLDRAWARRAYSPROC>(Address("glDrawArrays"));
    // Hands the queued commands over without waiting for them to finish.
    table.glFlush = reinterpret_cast<PFNGLFLUSHPROC>(Address("glFlush"));
    table.glDrawElements = reinterpret_cast<PFNGLDRAWELEMENTSPROC>(Address("glDrawElements"));
    table.glDrawArraysInstanced =
        reinterpret_cast<PFNGLDRAWARRAYSINSTANCEDPROC>(Address("glDrawArraysInstanced"));
    table.glDrawElementsInstanced =
        reinterpret_cast<PFNGLDRAWELEMENTSINSTANCEDPROC>(Address("glDrawElementsInstanced"));
    table.glGetAttribLocation =
        reinterpret_cast<PFNGLGETATTRIBLOCATIONPROC>(Address("glGetAttribLocation"));
    table.glGenVertexArrays =
        reinterpret_cast<PFNGLGENVERTEXARRAYSPROC>(Address("glGenVertexArrays"));
    table.glDeleteVertexArrays =
        reinterpret_cast<PFNGLDELETEVERTEXARRAYSPROC>(Address("glDeleteVertexArrays"));
    table.glScissor = reinterpret_cast<PFNGLSCISSORPROC>(Address("glScissor"));
    // With its array disabled, an attribute takes one constant value for the whole draw, which the
    // glVertexAttrib setters below provide.
    table.glDisableVertexAttribArray =
        reinterpret_cast<PFNGLDISABLEVERTEXATTRIBARRAYPROC>(Address("glDisableVertexAttribArray"));
    table.glVertexAttrib2fv =
        reinterpret_cast<PFNGLVERTEXATTRIB2FVPROC>(Address("glVertexAttrib2fv"));
    table.glVertexAttrib3fv =
        reinterpret_cast<PFNGLVERTEXATTRIB3FVPROC>(Address("glVertexAttrib3fv"));
    table.glVertexAttrib4fv =
        reinterpret_cast<PFNGLVERTEXATTRIB4FVPROC>(Address("glVertexAttrib4fv"));
    table.glBlendFunc = reinterpret_cast<PFNGLBLENDFUNCPROC>(Address("glBlendFunc"));
    table.glBlendEquation = reinterpret_cast<PFNGLBLENDEQUATIONPROC>(Address("glBlendEquation"));
    // The separate forms give alpha its own factors and equation, for targets whose alpha must not
    // be blended as their colour is.
    table.glBlendFuncSeparate =
        reinterpret_cast<PFNGLBLENDFUNCSEPARATEPROC>(Address("glBlendFuncSeparate"));
    table.glBlendEquationSeparate =
        reinterpret_cast<PFNGLBLENDEQUATIONSEPARATEPROC>(Address("glBlendEquationSeparate"));
    // The query objects these two work on are generated and read through Core(), which holds the
    // rest of the query calls.
    table.glBeginQuery = reinterpret_cast<PFNGLBEGINQUERYPROC>(Address("glBeginQuery"));
    table.glEndQuery = reinterpret_cast<PFNGLENDQUERYPROC>(Address("glEndQuery"));
    table.glDepthFunc = reinterpret_cast<PFNGLDEPTHFUNCPROC>(Address("glDepthFunc"));
    // Also used further down in this function, to learn how many extensions the context lists.
    table.glGetIntegerv = reinterpret_cast<PFNGLGETINTEGERVPROC>(Address("glGetIntegerv"));
    // The base vertex is added to each index before the fetch: index 5 with a base of 100 reads
    // vertex 105. Several meshes can so share one vertex buffer without having their indices
    // rewritten.
    table.glDrawElementsBaseVertex =
        reinterpret_cast<PFNGLDRAWELEMENTSBASEVERTEXPROC>(Address("glDrawElementsBaseVertex"));
    table.glDrawElementsInstancedBaseVertex =
        reinterpret_cast<PFNGLDRAWELEMENTSINSTANCEDBASEVERTEXPROC>(
            Address("glDrawElementsInstancedBaseVertex"));
    // Copies between buffers on the GPU's side, without a trip through the program's memory.
    table.glCopyBufferSubData =
        reinterpret_cast<PFNGLCOPYBUFFERSUBDATAPROC>(Address("glCopyBufferSubData"));
    // Base-instance draws count only when the context lists the extension,
    // whatever version it reports.
    auto getStringi = reinterpret_cast<PFNGLGETSTRINGIPROC>(Address("glGetStringi"));
    // Stays 0 when either query function is absent; the loop then does not run and the
    // base-instance entry is left unset.
    GLint count = 0;
    if (table.glGetIntegerv != nullptr && getStringi != nullptr)
        table.glGetIntegerv(0x821D, &count);
    // Names are asked for one by one, since a core profile no longer offers the whole list as one
    // string.
    for (GLint i = 0; i < count; ++i) {
        const auto* name =
            reinterpret_cast<const char*>(getStringi(0x1F03, static_cast<GLuint>(i)));
        // The whole name is compared, so a longer extension name that begins the same way does not
        // count. A null entry is passed over, as strcmp cannot take one.
        if (name != nullptr && std::strcmp(name, "GL_ARB_base_instance") == 0) {
            // Fetched only once the name is found, because drivers may return an address for a
            // function the context does not support.
            table.glDrawElementsInstancedBaseVertexBaseInstance =
                reinterpret_cast<PFNGLDRAWELEMENTSINSTANCEDBASEVERTEXBASEINSTANCEPROC>(
                    Address("glDrawElementsInstancedBaseVertexBaseInstance"));
            break;
        }
    }
    // Says that the lookup has run, not that every function was found; the entries are not checked
    // here.
    table.loaded = true;
    // Assigning the whole table drops what an earlier load left. If the new context lacks base
    // instances, the old context's pointer does not linger.
    calls = table;
}

// The lambda runs once, on the first call, and the language makes other threads wait for it.
// Unlike LoadCalls it is not repeated, so a context must be current at that first call: what is
// found then stays for good.
const CoreTable& Core() {
    static const CoreTable table = [] {
        CoreTable t;
        t.glGenRenderbuffers =
            reinterpret_cast<PFNGLGENRENDERBUFFERSPROC>(Address("glGenRenderbuffers"));
        t.glDeleteRenderbuffers =
            reinterpret_cast<PFNGLDELETERENDERBUFFERSPROC>(Address("glDeleteRenderbuffers"));
        t.glBindRenderbuffer =
            reinterpret_cast<PFNGLBINDRENDERBUFFERPROC>(Address("glBindRenderbuffer"));
        t.glBindFramebuffer =
            reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(Address("glBindFramebuffer"));
        // The multisample renderbuffers set up here cannot be sampled like a texture;
        // glBlitFramebuffer below resolves them into a single-sample target.
        t.glRenderbufferStorageMultisample =
            reinterpret_cast<PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC>(
                Address("glRenderbufferStorageMultisample"));
        t.glFramebufferRenderbuffer = reinterpret_cast<PFNGLFRAMEBUFFERRENDERBUFFERPROC>(
            Address("glFramebufferRenderbuffer"));
        t.glCheckFramebufferStatus =
            reinterpret_cast<PFNGLCHECKFRAMEBUFFERSTATUSPROC>(Address("glCheckFramebufferStatus"));
        t.glBlitFramebuffer =
            reinterpret_cast<PFNGLBLITFRAMEBUFFERPROC>(Address("glBlitFramebuffer"));
        // Fetched again although LoadCalls has it too, so this table works without the global one
        // being loaded.
        t.glGetIntegerv = reinterpret_cast<PFNGLGETINTEGERVPROC>(Address("glGetIntegerv"));
        t.glGenQueries = reinterpret_cast<PFNGLGENQUERIESPROC>(Address("glGenQueries"));
        t.glDeleteQueries = reinterpret_cast<PFNGLDELETEQUERIESPROC>(Address("glDeleteQueries"));
        // Records the GPU's time at the point where the commands before it have completed; the
        // difference between two such queries is the time spent between them.
        t.glQueryCounter = reinterpret_cast<PFNGLQUERYCOUNTERPROC>(Address("glQueryCounter"));
        // Can ask whether a result is ready, so a caller need not stall on one that is still
        // pending.
        t.glGetQueryObjectiv =
            reinterpret_cast<PFNGLGETQUERYOBJECTIVPROC>(Address("glGetQueryObjectiv"));
        // Times come in nanoseconds, and 32 bits would wrap after about 4.3 seconds, hence the
        // 64-bit getter.
        t.glGetQueryObjectui64v =
            reinterpret_cast<PFNGLGETQUERYOBJECTUI64VPROC>(Address("glGetQueryObjectui64v"));
        // One missing function turns the whole group off, so a caller tests this flag instead of
        // nine pointers. Generating framebuffer objects is not part of the group; that call lives
        // in Objects().
        t.framebuffers = t.glGenRenderbuffers && t.glDeleteRenderbuffers && t.glBindRenderbuffer &&
                         t.glBindFramebuffer && t.glRenderbufferStorageMultisample &&
                         t.glFramebufferRenderbuffer && t.glCheckFramebufferStatus &&
                         t.glBlitFramebuffer && t.glGetIntegerv;
        // Kept apart from the flag above, so a driver without timer queries can still use the
        // framebuffer calls.
        t.timers = t.glGenQueries && t.glDeleteQueries && t.glQueryCounter &&
                   t.glGetQueryObjectiv && t.glGetQueryObjectui64v;
        return t;
    }();
    return table;
}

// Built once like Core(), with the same need for a current context at the first call. It sets no
// availability flags, so a caller that cannot take an entry for granted has to test the pointer
// itself.
const ObjectTable& Objects() {
    static const ObjectTable table = [] {
        ObjectTable t{};
        t.glCreateShader = reinterpret_cast<PFNGLCREATESHADERPROC>(Address("glCreateShader"));
        t.glShaderSource = reinterpret_cast<PFNGLSHADERSOURCEPROC>(Address("glShaderSource"));
        t.glCompileShader = reinterpret_cast<PFNGLCOMPILESHADERPROC>(Address("glCompileShader"));
        // Compiling reports no failure by itself: the status is asked for here, and the log that
        // follows holds the reason.
        t.glGetShaderiv = reinterpret_cast<PFNGLGETSHADERIVPROC>(Address("glGetShaderiv"));
        t.glGetShaderInfoLog =
            reinterpret_cast<PFNGLGETSHADERINFOLOGPROC>(Address("glGetShaderInfoLog"));
        t.glDeleteShader = reinterpret_cast<PFNGLDELETESHADERPROC>(Address("glDeleteShader"));
        t.glCreateProgram = reinterpret_cast<PFNGLCREATEPROGRAMPROC>(Address("glCreateProgram"));
        t.glAttachShader = reinterpret_cast<PFNGLATTACHSHADERPROC>(Address("glAttachShader"));
        // A deleted shader lives on while it is attached to a program, so detaching after the link
        // is what lets its memory go.
        t.glDetachShader = reinterpret_cast<PFNGLDETACHSHADERPROC>(Address("glDetachShader"));
        // Takes effect at the next link, so it has to be called before glLinkProgram.
        t.glBindAttribLocation =
            reinterpret_cast<PFNGLBINDATTRIBLOCATIONPROC>(Address("glBindAttribLocation"));
        t.glLinkProgram = reinterpret_cast<PFNGLLINKPROGRAMPROC>(Address("glLinkProgram"));
        t.glGetProgramiv = reinterpret_cast<PFNGLGETPROGRAMIVPROC>(Address("glGetProgramiv"));
        t.glGetProgramInfoLog =
            reinterpret_cast<PFNGLGETPROGRAMINFOLOGPROC>(Address("glGetProgramInfoLog"));
        t.glDeleteProgram = reinterpret_cast<PFNGLDELETEPROGRAMPROC>(Address("glDeleteProgram"));
        // Lists the uniforms that survived linking; those the shader never uses may be missing
        // from it.
        t.glGetActiveUniform =
            reinterpret_cast<PFNGLGETACTIVEUNIFORMPROC>(Address("glGetActiveUniform"));
        t.glGetUniformfv = reinterpret_cast<PFNGLGETUNIFORMFVPROC>(Address("glGetUniformfv"));
        t.glGetUniformiv = reinterpret_cast<PFNGLGETUNIFORMIVPROC>(Address("glGetUniformiv"));
        t.glUniformMatrix3fv =
            reinterpret_cast<PFNGLUNIFORMMATRIX3FVPROC>(Address("glUniformMatrix3fv"));
        t.glUniformMatrix2fv =
            reinterpret_cast<PFNGLUNIFORMMATRIX2FVPROC>(Address("glUniformMatrix2fv"));
        t.glGenTextures = reinterpret_cast<PFNGLGENTEXTURESPROC>(Address("glGenTextures"));
        t.glDeleteTextures = reinterpret_cast<PFNGLDELETETEXTURESPROC>(Address("glDeleteTextures"));
        t.glTexImage2D = reinterpret_cast<PFNGLTEXIMAGE2DPROC>(Address("glTexImage2D"));
        t.glCompressedTexImage2D =
            reinterpret_cast<PFNGLCOMPRESSEDTEXIMAGE2DPROC>(Address("glCompressedTexImage2D"));
        // Rewrites part of a texture in its existing storage, whereas glTexImage2D allocates it
        // anew.
        t.glTexSubImage2D = reinterpret_cast<PFNGLTEXSUBIMAGE2DPROC>(Address("glTexSubImage2D"));
        t.glTexParameteri = reinterpret_cast<PFNGLTEXPARAMETERIPROC>(Address("glTexParameteri"));
        t.glTexParameteriv = reinterpret_cast<PFNGLTEXPARAMETERIVPROC>(Address("glTexParameteriv"));
        t.glTexParameterf = reinterpret_cast<PFNGLTEXPARAMETERFPROC>(Address("glTexParameterf"));
        t.glGetTexParameterfv =
            reinterpret_cast<PFNGLGETTEXPARAMETERFVPROC>(Address("glGetTexParameterfv"));
        // Rows are taken as aligned to 4 bytes by default: a row of three RGB8 texels has 9 bytes
        // but is stepped over as 12 unless the alignment is set to 1.
        t.glPixelStorei = reinterpret_cast<PFNGLPIXELSTOREIPROC>(Address("glPixelStorei"));
        t.glGenerateMipmap = reinterpret_cast<PFNGLGENERATEMIPMAPPROC>(Address("glGenerateMipmap"));
        // Reading texels back into program memory makes the caller wait until the GPU has finished
        // with the texture.
        t.glGetTexImage = reinterpret_cast<PFNGLGETTEXIMAGEPROC>(Address("glGetTexImage"));
        t.glReadPixels = reinterpret_cast<PFNGLREADPIXELSPROC>(Address("glReadPixels"));
        // The renderbuffer calls that Core() also holds are fetched again here, so neither table
        // depends on the other having been built.
        t.glGenRenderbuffers =
            reinterpret_cast<PFNGLGENRENDERBUFFERSPROC>(Address("glGenRenderbuffers"));
        t.glBindRenderbuffer =
            reinterpret_cast<PFNGLBINDRENDERBUFFERPROC>(Address("glBindRenderbuffer"));
        t.glRenderbufferStorage =
            reinterpret_cast<PFNGLRENDERBUFFERSTORAGEPROC>(Address("glRenderbufferStorage"));
        // LoadCalls keeps its own pointer to this function local, so code that lists extensions
        // gets it from here.
        t.glGetStringi = reinterpret_cast<PFNGLGETSTRINGIPROC>(Address("glGetStringi"));
        t.glGetFloatv = reinterpret_cast<PFNGLGETFLOATVPROC>(Address("glGetFloatv"));
        t.glGenFramebuffers =
            reinterpret_cast<PFNGLGENFRAMEBUFFERSPROC>(Address("glGenFramebuffers"));
        t.glDeleteFramebuffers =
            reinterpret_cast<PFNGLDELETEFRAMEBUFFERSPROC>(Address("glDeleteFramebuffers"));
        t.glFramebufferTexture2D =
            reinterpret_cast<PFNGLFRAMEBUFFERTEXTURE2DPROC>(Address("glFramebufferTexture2D"));
        t.glFramebufferRenderbuffer = reinterpret_cast<PFNGLFRAMEBUFFERRENDERBUFFERPROC>(
            Address("glFramebufferRenderbuffer"));
        t.glGetFramebufferAttachmentParameteriv =
            reinterpret_cast<PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVPROC>(
                Address("glGetFramebufferAttachmentParameteriv"));
        t.glDeleteRenderbuffers =
            reinterpret_cast<PFNGLDELETERENDERBUFFERSPROC>(Address("glDeleteRenderbuffers"));
        t.glViewport = reinterpret_cast<PFNGLVIEWPORTPROC>(Address("glViewport"));
        t.glClearColor = reinterpret_cast<PFNGLCLEARCOLORPROC>(Address("glClearColor"));
        t.glClear = reinterpret_cast<PFNGLCLEARPROC>(Address("glClear"));
        t.glCullFace = reinterpret_cast<PFNGLCULLFACEPROC>(Address("glCullFace"));
        t.glFrontFace = reinterpret_cast<PFNGLFRONTFACEPROC>(Address("glFrontFace"));
        // The desktop form, which takes a double; OpenGL ES has a float version under another
        // name.
        t.glClearDepth = reinterpret_cast<PFNGLCLEARDEPTHPROC>(Address("glClearDepth"));
        return t;
    }();
    return table;
}

// Returns a copy, so the caller holds no pointer into the driver. Empty when the function cannot
// be found and also when the driver answers null, as it does for a code it does not know.
std::string Text(unsigned code) {
    // Looked up until found: a call before any context exists must not
    // leave the text query empty for the rest of the process.
    static PFNGLGETSTRINGPROC get = nullptr;
    if (get == nullptr) get = reinterpret_cast<PFNGLGETSTRINGPROC>(Address("glGetString"));
    if (get == nullptr) return std::string();
    const GLubyte* text = get(code);
    // Building a std::string from a null pointer is undefined, so the driver's null answer becomes
    // an empty string here.
    if (text == nullptr) return std::string();
    return std::string(reinterpret_cast<const char*>(text));
}

}  // namespace quorin::core::gl
