// OpenGL programs: compiling and linking GLSL 330 with the fixed attribute
// bindings, the default program of each context, the standard locations,
// uniform writes and copying uniform values between programs.
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/platform/log.h"
#include "core/rhi/default_program.h"
#include "core/rhi/frame_state.h"
#include "core/rhi/immediate.h"
#include "core/rhi/opengl/backend_gl.h"
#include "core/rhi/opengl/gl_loader.h"

namespace quorin::core::rhi::opengl {

using platform::LogLevel;
using platform::LogMessage;

namespace {

// Shader text is compiled stage by stage, linked with fixed attribute locations, and returned with
// a table of standard locations in which -1 means absent. One default program is kept for the
// current context and rebuilt when a different context appears; it stands in for omitted stages
// and for programs that fail to link. Uniform writes go to the program in use, so the raw writers
// need it selected beforehand, while the Set functions select it themselves. Copying uniforms
// between two programs caches the matched locations per pair, and destroying a program drops its
// pairs.
constexpr const char* kMulLine = "#define MUL(a,b) ((a)*(b))\n";

struct NamedAttribute {
    GLuint location;
    const char* name;
};
// These locations match the attribute numbers that CreateMeshBuffers sets up, so one vertex array
// works with every program linked here. Changing a number means changing both places.
constexpr NamedAttribute kAttributes[8] = {
    {0, "vertexPosition"}, {1, "vertexTexCoord"},  {2, "vertexNormal"},  {3, "vertexColor"},
    {4, "vertexTangent"},  {5, "vertexTexCoord2"}, {6, "vertexBoneIds"}, {7, "vertexBoneWeights"},
};

// Holds a single set for the whole process, tagged with the context it was built in. The two stage
// objects are kept after linking because CreateProgram combines them with custom stages.
struct Defaults {
    std::uint64_t context = 0;
    GLuint vertex = 0;
    GLuint fragment = 0;
    GLuint program = 0;
    int locs[kShaderLocations];
};
// Locations start at -1 because 0 is a valid location and would make an unset entry look usable.
Defaults defaults = [] {
    Defaults d;
    for (int& l : d.locs) l = -1;
    return d;
}();

// One matched uniform or array element: its location in each program, and its type as reported by
// the source program.
struct CopyEntry {
    GLint from;
    GLint to;
    GLenum type;
};
// Keyed by (source, target), so copying in the opposite direction has an entry of its own.
std::map<std::pair<unsigned, unsigned>, std::vector<CopyEntry>>& CopyTable() {
    static std::map<std::pair<unsigned, unsigned>, std::vector<CopyEntry>> table;
    return table;
}

// Returns 0 on failure, with the log written and the object already deleted, so callers only clean
// up what is not 0.
GLuint Compile(const char* text, GLenum stage) {
    const gl::ObjectTable& o = gl::Objects();
    const GLuint id = o.glCreateShader(stage);
    std::string source(text);
    // GLSL wants #version ahead of other code, so the macro goes on the line after it. For text
    // starting with "#version 330\n" the newline is at index 12 and the macro is inserted at 13.
    // Text without a version line gets it at the very front.
    std::size_t insert = 0;
    const std::size_t version = source.find("#version");
    if (version != std::string::npos) {
        const std::size_t end = source.find('\n', version);
        insert = end == std::string::npos ? source.size() : end + 1;
    }
    source.insert(insert, kMulLine);
    const char* pointer = source.c_str();
    // The null length array tells OpenGL that the text ends at its terminating zero. It copies the
    // text, so the local string may go away afterwards.
    o.glShaderSource(id, 1, &pointer, nullptr);
    o.glCompileShader(id);
    GLint ok = 0;
    o.glGetShaderiv(id, 0x8B81, &ok);
    const bool vertex = stage == 0x8B31;
    if (ok) {
        LogMessage(LogLevel::Info,
                   vertex ? "SHADER: [ID %i] Vertex shader compiled successfully"
                          : "SHADER: [ID %i] Fragment shader compiled successfully",
                   static_cast<int>(id));
        return id;
    }
    LogMessage(LogLevel::Warning,
               vertex ? "SHADER: [ID %i] Failed to compile vertex shader code"
                      : "SHADER: [ID %i] Failed to compile fragment shader code",
               static_cast<int>(id));
    GLint length = 0;
    o.glGetShaderiv(id, 0x8B84, &length);
    // The reported length includes the terminating zero and is 0 when the driver has no log to
    // give.
    if (length > 0) {
        std::string log(static_cast<std::size_t>(length), '\0');
        o.glGetShaderInfoLog(id, length, nullptr, log.data());
        LogMessage(LogLevel::Warning, "SHADER: [ID %i] Compile error: %s", static_cast<int>(id),
                   log.c_str());
    }
    // The failed object is of no further use to anyone.
    o.glDeleteShader(id);
    return 0;
}

// Does not delete the stages, since either may be a shared default; the caller decides. On failure
// the program is deleted and 0 returned.
GLuint Link(GLuint vertex, GLuint fragment) {
    const gl::ObjectTable& o = gl::Objects();
    GLuint program = o.glCreateProgram();
    o.glAttachShader(program, vertex);
    o.glAttachShader(program, fragment);
    // Must precede glLinkProgram, because attribute bindings only take effect at the next link.
    // Names the shader does not use are harmless.
    for (const NamedAttribute& a : kAttributes) o.glBindAttribLocation(program, a.location, a.name);
    o.glLinkProgram(program);
    GLint ok = 0;
    o.glGetProgramiv(program, 0x8B82, &ok);
    if (ok) {
        LogMessage(LogLevel::Info, "SHADER: [ID %i] Program shader loaded successfully",
                   static_cast<int>(program));
        return program;
    }
    LogMessage(LogLevel::Warning, "SHADER: [ID %i] Failed to link shader program",
               static_cast<int>(program));
    GLint length = 0;
    o.glGetProgramiv(program, 0x8B84, &length);
    if (length > 0) {
        std::string log(static_cast<std::size_t>(length), '\0');
        o.glGetProgramInfoLog(program, length, nullptr, log.data());
        LogMessage(LogLevel::Warning, "SHADER: [ID %i] Link error: %s", static_cast<int>(program),
                   log.c_str());
    }
    o.glDeleteProgram(program);
    return 0;
}

void Ensure() {
    // Cleared before building, so a failed build cannot leave locations that belonged to an
    // earlier program.
    for (int& l : defaults.locs) l = -1;
    defaults.vertex = Compile(kDefaultVertexText, 0x8B31);
    defaults.fragment = Compile(kDefaultFragmentText, 0x8B30);
    // A stage that did compile is kept even if the other failed, so it remains available to
    // CreateProgram.
    defaults.program = (defaults.vertex != 0 && defaults.fragment != 0)
                           ? Link(defaults.vertex, defaults.fragment)
                           : 0;
    if (defaults.program == 0) {
        LogMessage(LogLevel::Warning, "SHADER: [ID %i] Failed to load default shader", 0);
        return;
    }
    LogMessage(LogLevel::Info, "SHADER: [ID %i] Default shader loaded successfully",
               static_cast<int>(defaults.program));
    const gl::Calls& c = gl::Loaded();
    // Just these six entries are looked up. The others stay -1, which makes mesh draws skip
    // uniforms such as the model matrix for this program.
    defaults.locs[LocVertexPosition] = c.glGetAttribLocation(defaults.program, "vertexPosition");
    defaults.locs[LocVertexTexCoord] = c.glGetAttribLocation(defaults.program, "vertexTexCoord");
    defaults.locs[LocVertexColor] = c.glGetAttribLocation(defaults.program, "vertexColor");
    defaults.locs[LocMatrixMvp] = c.glGetUniformLocation(defaults.program, "mvp");
    defaults.locs[LocColorDiffuse] = c.glGetUniformLocation(defaults.program, "colDiffuse");
    defaults.locs[LocMapFirst] = c.glGetUniformLocation(defaults.program, "texture0");
}

// Builds the defaults when the current context is new to them.
void EnsureForContext() {
    const std::uint64_t context = gl::CurrentContext();
    // Nothing happens while the same context stays current and its program exists. A different
    // context causes a rebuild, and so does a missing program, so a failed build is retried on the
    // next call. With no current context the stored set is left untouched, as there is nothing to
    // build in.
    if ((context != 0 && context != defaults.context) || defaults.program == 0) {
        if (context == 0) return;
        defaults.context = context;
        Ensure();
    }
}

}  // namespace

// A null text selects the default stage. If a given stage fails to compile the result is an empty
// Shader, but if linking fails the result is the default program. On success the caller owns
// `locs`, which comes from malloc; it is a separate table even when the id is the default
// program's.
Shader CreateProgram(const char* vertexText, const char* fragmentText) {
    EnsureForContext();
    const gl::ObjectTable& o = gl::Objects();
    const gl::Calls& c = gl::Loaded();
    GLuint vertex = vertexText == nullptr ? defaults.vertex : Compile(vertexText, 0x8B31);
    GLuint fragment = fragmentText == nullptr ? defaults.fragment : Compile(fragmentText, 0x8B30);
    GLuint program = 0;
    // With both texts null the default program is reused and nothing is linked.
    const bool bothDefault = vertex == defaults.vertex && fragment == defaults.fragment;
    if (!bothDefault) {
        if (vertex == 0 || fragment == 0) {
            // Only stages compiled for this call are deleted. The defaults are shared by later
            // programs and must survive.
            if (vertex != 0 && vertex != defaults.vertex) o.glDeleteShader(vertex);
            if (fragment != 0 && fragment != defaults.fragment) o.glDeleteShader(fragment);
            return Shader{};
        }
        program = Link(vertex, fragment);
        if (vertex != defaults.vertex) {
            // A shader that is still attached is merely marked for deletion, so it is detached to
            // release it now. When linking failed, Link has already deleted the program and there
            // is nothing to detach from.
            if (program != 0) o.glDetachShader(program, vertex);
            o.glDeleteShader(vertex);
        }
        if (fragment != defaults.fragment) {
            if (program != 0) o.glDetachShader(program, fragment);
            o.glDeleteShader(fragment);
        }
        if (program == 0)
            LogMessage(LogLevel::Warning,
                       "SHADER: Failed to load custom shader code, using default shader");
    }
    if (program == 0) {
        program = defaults.program;
        if (program == 0) return Shader{};
    }
    Shader shader;
    shader.id = program;
    shader.locs = static_cast<int*>(std::malloc(sizeof(int) * kShaderLocations));
    for (int i = 0; i < kShaderLocations; ++i) shader.locs[i] = -1;
    // The numbers are positions in `locs`, not attribute locations, and the two differ:
    // vertexColor is stored at position 5 but bound to location 3, while vertexTexCoord2 is at
    // position 2 and bound to location 5.
    static constexpr std::pair<int, const char*> kAttributeLocs[] = {
        {0, "vertexPosition"}, {1, "vertexTexCoord"},    {2, "vertexTexCoord2"},
        {3, "vertexNormal"},   {4, "vertexTangent"},     {5, "vertexColor"},
        {26, "vertexBoneIds"}, {27, "vertexBoneWeights"}};
    // Uniforms that the program lacks, or that the driver removed as unused, give -1 and are then
    // skipped or ignored on write.
    static constexpr std::pair<int, const char*> kUniformLocs[] = {
        {6, "mvp"},        {7, "matView"},       {8, "matProjection"}, {9, "matModel"},
        {10, "matNormal"}, {28, "boneMatrices"}, {12, "colDiffuse"},   {15, "texture0"},
        {16, "texture1"},  {17, "texture2"}};
    for (const auto& [index, name] : kAttributeLocs)
        shader.locs[index] = c.glGetAttribLocation(program, name);
    for (const auto& [index, name] : kUniformLocs)
        shader.locs[index] = c.glGetUniformLocation(program, name);
    return shader;
}

unsigned DefaultProgramId() {
    EnsureForContext();
    return defaults.program;
}

// `locs` points into the shared defaults, unlike the table from CreateProgram, so it must never be
// freed. Its contents change when the defaults are rebuilt for another context.
Shader DefaultProgram() {
    EnsureForContext();
    return Shader{defaults.program, defaults.locs};
}

int UniformLocation(Shader shader, const char* name) {
    return gl::Loaded().glGetUniformLocation(shader.id, name);
}
int AttributeLocation(Shader shader, const char* name) {
    return gl::Loaded().glGetAttribLocation(shader.id, name);
}
void UseProgram(unsigned id) { gl::Loaded().glUseProgram(id); }
void StopProgram() { gl::Loaded().glUseProgram(0); }

// Writes to the program in use. `count` is the number of elements, not of components: Vec3 with
// count 2 reads six floats from `data`.
void WriteUniform(int location, const void* data, UniformType type, int count) {
    const gl::Calls& c = gl::Loaded();
    // The three views share one address; `type` decides which is read, so it must match what the
    // caller really stored.
    const auto* f = static_cast<const GLfloat*>(data);
    const auto* i = static_cast<const GLint*>(data);
    const auto* u = static_cast<const GLuint*>(data);
    switch (type) {
        case UniformType::Float:
            c.glUniform1fv(location, count, f);
            break;
        case UniformType::Vec2:
            c.glUniform2fv(location, count, f);
            break;
        case UniformType::Vec3:
            c.glUniform3fv(location, count, f);
            break;
        case UniformType::Vec4:
            c.glUniform4fv(location, count, f);
            break;
        case UniformType::Int:
        // A sampler's value is its texture unit number, written as an integer.
        case UniformType::Sampler2D:
            c.glUniform1iv(location, count, i);
            break;
        case UniformType::IVec2:
            c.glUniform2iv(location, count, i);
            break;
        case UniformType::IVec3:
            c.glUniform3iv(location, count, i);
            break;
        case UniformType::IVec4:
            c.glUniform4iv(location, count, i);
            break;
        case UniformType::UInt:
            c.glUniform1uiv(location, count, u);
            break;
        case UniformType::UVec2:
            c.glUniform2uiv(location, count, u);
            break;
        case UniformType::UVec3:
            c.glUniform3uiv(location, count, u);
            break;
        case UniformType::UVec4:
            c.glUniform4uiv(location, count, u);
            break;
        default:
            LogMessage(LogLevel::Warning,
                       "SHADER: Failed to set uniform value, data type not recognized");
            break;
    }
}

// Transposes on the CPU because Matrix is laid out by rows and OpenGL expects columns here. Like
// WriteUniform, it needs the right program in use.
void WriteUniformMatrix(int location, Matrix matrix) {
    const Matrix columns = ops::Transpose(matrix);
    gl::Loaded().glUniformMatrix4fv(location, 1, GL_FALSE, &columns.m0);
}

// Gives the same result as WriteUniformMatrix for a whole array, but leaves the transposing to
// OpenGL through GL_TRUE. The matrices must lie back to back, 16 floats each. An empty array
// returns before the pointer is touched.
void WriteUniformMatrices(int location, const Matrix* matrices, int count) {
    if (location < 0 || count <= 0) return;
    gl::Loaded().glUniformMatrix4fv(location, count, GL_TRUE, &matrices[0].m0);
}

// Leaves `shader` as the program in use. A negative location returns before that switch, so the
// current program then stays as it was.
void SetUniform(Shader shader, int location, const void* data, UniformType type, int count) {
    if (location < 0) return;
    gl::Loaded().glUseProgram(shader.id);
    opengl::WriteUniform(location, data, type, count);
}

void SetUniformMatrix(Shader shader, int location, Matrix matrix) {
    if (location < 0) return;
    gl::Loaded().glUseProgram(shader.id);
    WriteUniformMatrix(location, matrix);
}

// Carries over values of uniforms that both programs have under the same name. The name matching
// is done once per pair; later calls only read and write values.
void CopyUniforms(Shader from, Shader to) {
    if (from.id == 0 || to.id == 0 || from.id == to.id) return;
    const gl::ObjectTable& o = gl::Objects();
    const gl::Calls& c = gl::Loaded();
    auto& table = CopyTable();
    const auto key = std::make_pair(from.id, to.id);
    auto found = table.find(key);
    if (found == table.end()) {
        std::vector<CopyEntry> entries;
        GLint count = 0, longest = 0;
        o.glGetProgramiv(from.id, 0x8B86, &count);
        o.glGetProgramiv(from.id, 0x8B87, &longest);
        // The driver reports the longest name, and the spare room keeps the buffer from being
        // tight; it is never empty, even when there are no uniforms.
        std::vector<char> name(static_cast<std::size_t>(longest > 1 ? longest : 1) + 16);
        for (GLint u = 0; u < count; ++u) {
            GLsizei length = 0;
            GLint size = 0;
            GLenum type = 0;
            o.glGetActiveUniform(from.id, static_cast<GLuint>(u), static_cast<GLsizei>(name.size()),
                                 &length, &size, &type, name.data());
            std::string base(name.data(), static_cast<std::size_t>(length > 0 ? length : 0));
            // Arrays are reported by their first element. "weights[0]" with size 3 is cut to
            // "weights" and then expanded to weights[0], weights[1] and weights[2], because each
            // element is read and written by its own location. An array of size 1 is looked up by
            // its bare name, which also finds element 0.
            if (base.size() >= 3 && base.compare(base.size() - 3, 3, "[0]") == 0)
                base.resize(base.size() - 3);
            std::vector<std::string> names;
            if (size < 2) {
                names.push_back(base);
            } else {
                for (GLint e = 0; e < size; ++e)
                    names.push_back(base + "[" + std::to_string(e) + "]");
            }
            for (const std::string& n : names) {
                const GLint a = c.glGetUniformLocation(from.id, n.c_str());
                const GLint b = c.glGetUniformLocation(to.id, n.c_str());
                // Names missing from either program are dropped here, as are members of uniform
                // blocks, which have no location.
                if (a >= 0 && b >= 0) entries.push_back({a, b, type});
            }
        }
        found = table.emplace(key, std::move(entries)).first;
    }
    GLint saved = 0;
    // Writes need the target to be in use, while reads name their program explicitly. The caller's
    // program is therefore saved, and restored at the end.
    c.glGetIntegerv(0x8B8D, &saved);
    c.glUseProgram(to.id);
    for (const CopyEntry& e : found->second) {
        // Sixteen floats hold the largest case, a 4x4 matrix.
        GLfloat f[16] = {};
        GLint i[4] = {};
        switch (e.type) {
            case 0x1406:
                o.glGetUniformfv(from.id, e.from, f);
                c.glUniform1fv(e.to, 1, f);
                break;
            case 0x8B50:
                o.glGetUniformfv(from.id, e.from, f);
                c.glUniform2fv(e.to, 1, f);
                break;
            case 0x8B51:
                o.glGetUniformfv(from.id, e.from, f);
                c.glUniform3fv(e.to, 1, f);
                break;
            case 0x8B52:
                o.glGetUniformfv(from.id, e.from, f);
                c.glUniform4fv(e.to, 1, f);
                break;
            // Integer and boolean vectors share a case, since OpenGL reads and writes both as
            // integers.
            case 0x8B53:
            case 0x8B57:
                o.glGetUniformiv(from.id, e.from, i);
                c.glUniform2iv(e.to, 1, i);
                break;
            case 0x8B54:
            case 0x8B58:
                o.glGetUniformiv(from.id, e.from, i);
                c.glUniform3iv(e.to, 1, i);
                break;
            case 0x8B55:
            case 0x8B59:
                o.glGetUniformiv(from.id, e.from, i);
                c.glUniform4iv(e.to, 1, i);
                break;
            // Matrices come back in the same column order that the upload expects, so none of the
            // three sizes is transposed.
            case 0x8B5A:
                o.glGetUniformfv(from.id, e.from, f);
                o.glUniformMatrix2fv(e.to, 1, GL_FALSE, f);
                break;
            case 0x8B5B:
                o.glGetUniformfv(from.id, e.from, f);
                o.glUniformMatrix3fv(e.to, 1, GL_FALSE, f);
                break;
            case 0x8B5C:
                o.glGetUniformfv(from.id, e.from, f);
                c.glUniformMatrix4fv(e.to, 1, GL_FALSE, f);
                break;
            // Single integers, booleans and samplers end up here, so the target also takes over
            // the source's texture units.
            default:
                o.glGetUniformiv(from.id, e.from, i);
                c.glUniform1iv(e.to, 1, i);
                break;
        }
    }
    c.glUseProgram(static_cast<GLuint>(saved));
}

void BeginBatchProgram(Shader shader) { Shapes().SetProgram(shader); }
void EndBatchProgram() { Shapes().ResetProgram(); }

// Frees the GPU program only; a location table from CreateProgram remains the caller's to release.
void DestroyProgram(unsigned id) {
    auto& table = CopyTable();
    for (auto it = table.begin(); it != table.end();) {
        // OpenGL may hand the same id to a later program, whose locations would not fit the cached
        // ones, so each pair with this id on either side is removed.
        if (it->first.first == id || it->first.second == id) {
            // erase returns the following entry, so the iterator is advanced by hand only when
            // nothing was removed.
            it = table.erase(it);
        } else {
            ++it;
        }
    }
    gl::Objects().glDeleteProgram(id);
    LogMessage(LogLevel::Info, "SHADER: [ID %i] Unloaded shader program data from VRAM (GPU)",
               static_cast<int>(id));
}

}  // namespace quorin::core::rhi::opengl
