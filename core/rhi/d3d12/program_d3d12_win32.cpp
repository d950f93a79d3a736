// Direct3D 12 programs: the engine's GLSL pair goes through the HLSL
// translator, each stage is compiled with D3DCompile (d3dcompiler_47) and
// reflected, and the OpenGL-style uniform interface maps onto CPU copies of
// each stage's "$Globals" constant buffer. Uniform writes change only those
// copies; the next draw uploads what changed.

#include <d3d12shader.h>
#include <d3dcompiler.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>

#include "core/platform/log.h"
#include "core/rhi/d3d12/backend_d3d12.h"
#include "core/rhi/d3d12/cache_d3d12.h"
#include "core/rhi/d3d12/context_d3d12.h"
#include "core/rhi/d3d12/device_plan.h"
#include "core/rhi/d3d12/hlsl_translate.h"
#include "core/rhi/frame_state.h"
#include "core/rhi/immediate.h"

namespace quorin::core::rhi::d3d12 {

using platform::LogLevel;
using platform::LogMessage;

namespace {

// CompileFor removes the unbounded-table bit again when it falls back to 5.0. The flags also go to
// the disk cache with each text.
constexpr UINT kCompileFlags = 0x108008;  // row-major matrices, level 3, unbounded tables

using CompileFn = HRESULT(WINAPI*)(LPCVOID, SIZE_T, LPCSTR, const D3D_SHADER_MACRO*, ID3DInclude*,
                                   LPCSTR, LPCSTR, UINT, UINT, ID3DBlob**, ID3DBlob**);
using ReflectFn = HRESULT(WINAPI*)(LPCVOID, SIZE_T, REFIID, void**);

// The reflection interface's id, written out so that no import library of
// interface ids is linked for this one value.
constexpr GUID kShaderReflection = {
    0x5a58797d, 0xa72c, 0x478d, {0x8b, 0xa2, 0xef, 0xc6, 0xb0, 0xef, 0xe8, 0x8e}};

// A failed load is remembered as well, so a system without the library is not searched again. The
// module is not unloaded here.
HMODULE CompilerLibrary() {
    static const HMODULE module = ::LoadLibraryA("d3dcompiler_47.dll");
    return module;
}

template <typename T>
T CompilerEntry(const char* name) {
    // Gives null when the library or the entry is missing, so each caller has to test the result
    // before calling it.
    HMODULE module = CompilerLibrary();
    if (module == nullptr) return nullptr;
    return reinterpret_cast<T>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

// Keys are the target, a newline and the translated text. Each entry holds its own reference and
// is not removed here, so making the same program again needs no compiler, even after the program
// was destroyed.
std::map<std::string, ID3DBlob*>& Compiled() {
    static std::map<std::string, ID3DBlob*> compiled;
    return compiled;
}

// One member of a stage's constant buffer. Offsets and sizes are bytes. The size is what one
// element stores and the stride is the distance to the next element; zero elements means the
// member is not an array.
struct Variable {
    std::string name;
    std::uint32_t start = 0;
    std::int32_t elements = 0;
    std::int32_t size = 0;
    std::int32_t stride = 0;
};

// The size is 0 when the stage has no such buffer or could not be reflected. The inputs are filled
// for the vertex stage alone.
struct Reflection {
    std::int32_t size = 0;
    std::vector<Variable> variables;
    std::vector<std::string> inputs;
};

// The program used when no other is given. Its location table lives here and is lent out by
// DefaultProgram, and the generation ties it to one device.
struct Defaults {
    std::uint64_t generation = 0;
    std::uint32_t id = 0;
    int locations[kShaderLocations];
};

Defaults defaults = [] {
    Defaults d;
    // Zero is a valid location, so the table starts at -1 to read as "not found" before the
    // program exists.
    std::fill(std::begin(d.locations), std::end(d.locations), -1);
    return d;
}();

// The index of a name is its attribute location. CreateMeshBuffers fills the same locations, from
// positions at 0 to bone weights at 7, so the two must change together.
constexpr const char* kFixedAttributes[8] = {
    "vertexPosition", "vertexTexCoord",  "vertexNormal",  "vertexColor",
    "vertexTangent",  "vertexTexCoord2", "vertexBoneIds", "vertexBoneWeights"};

constexpr UINT kUnboundedTables = 0x100000;

// Set once a compiler refused shader model 5.1: later texts go to 5.0 at
// once when they can.
bool noShaderModel51 = false;

// One compile of `text`; null on failure with the compiler's text in `errors`.
ID3DBlob* CompileOnce(std::string_view text, const char* sourceName, const char* entry,
                      const char* target, UINT flags, std::string& errors) {
    // An empty text together with a null result lets callers tell a compiler that gave no message,
    // or none at all, from one that explained its refusal.
    errors.clear();
    const auto compile = CompilerEntry<CompileFn>("D3DCompile");
    if (compile == nullptr) return nullptr;
    ID3DBlob* code = nullptr;
    ID3DBlob* messages = nullptr;
    const HRESULT hr = compile(text.data(), text.size(), sourceName, nullptr, nullptr, entry,
                               target, flags, 0, &code, &messages);
    if (messages != nullptr) {
        // Messages of a successful compile are dropped; they would only be warnings.
        if (FAILED(hr) || code == nullptr) {
            errors.assign(static_cast<const char*>(messages->GetBufferPointer()),
                          messages->GetBufferSize());
        }
        messages->Release();
    }
    if (FAILED(hr) || code == nullptr) {
        if (code != nullptr) code->Release();
        return nullptr;
    }
    return code;
}

// The compiled text: the disk cache first, then the compiler, for shader
// model 5.1 and, when the compiler has no 5.1 and the text needs none of it,
// for 5.0. `used` gets the target that compiled; `errors` the compiler's text
// of the last attempt. The caller owns the returned reference.
ID3DBlob* CompileFor(std::string_view text, const char* sourceName, const char* entry,
                     const char* target, UINT flags, std::string& used, std::string& errors) {
    const std::string fallback = ShaderModel50Target(target);
    // Falling back needs both a 5.0 target for this stage and a text that uses nothing from 5.1.
    const bool canFall = !fallback.empty() && !UsesShaderModel51(text);
    errors.clear();
    ID3DBlob* code = nullptr;
    // Bytecode for 5.1 from the cache serves any compiler.
    if (LoadCachedShader(text, entry, target, flags, &code)) {
        used = target;
        return code;
    }
    // Once 5.1 has been refused, texts that can fall back skip this attempt. A text that needs 5.1
    // is still tried, since it has no other way.
    if (!noShaderModel51 || !canFall) {
        code = CompileOnce(text, sourceName, entry, target, flags, errors);
        if (code != nullptr) {
            StoreCachedShader(text, entry, target, flags, code);
            used = target;
            return code;
        }
        // Only a refusal of the target itself leads on to 5.0. An ordinary error in the text would
        // fail there too, so it returns here with its messages intact.
        if (!canFall || CompilerEntry<CompileFn>("D3DCompile") == nullptr ||
            !RefusedProfile(errors, target)) {
            return nullptr;
        }
        noShaderModel51 = true;
    }
    // Clears the one bit that belongs to 5.1, turning 0x108008 into 0x8008.
    const UINT fallbackFlags = flags & ~kUnboundedTables;
    if (LoadCachedShader(text, entry, fallback, fallbackFlags, &code)) {
        used = fallback;
        return code;
    }
    code = CompileOnce(text, sourceName, entry, fallback.c_str(), fallbackFlags, errors);
    if (code == nullptr) return nullptr;
    // Stored under the target that really compiled it, so that 5.0 bytecode is not later served as
    // 5.1.
    StoreCachedShader(text, entry, fallback, fallbackFlags, code);
    used = fallback;
    return code;
}

// A program stage: the process-wide map first, then `CompileFor`. `used`
// gets the target that compiled.
ID3DBlob* Compile(const std::string& text, const char* target, std::string& used) {
    auto& compiled = Compiled();
    // An earlier compile of the same text may have fallen back and been stored under the 5.0
    // target, so both keys are tried.
    for (const std::string& candidate : {std::string(target), ShaderModel50Target(target)}) {
        if (candidate.empty()) continue;
        const auto found = compiled.find(candidate + "\n" + text);
        if (found != compiled.end()) {
            // The map keeps its own reference; this one is for the caller, who must release it.
            found->second->AddRef();
            used = candidate;
            return found->second;
        }
    }
    std::string errors;
    ID3DBlob* code = CompileFor(text, "quorin", "main", target, kCompileFlags, used, errors);
    if (code == nullptr) {
        LogMessage(LogLevel::Warning, "SHADER: Failed to compile %s shader code",
                   target[0] == 'v' ? "vertex" : "fragment");
        if (!errors.empty()) {
            LogMessage(LogLevel::Warning, "SHADER: Compile error: %.*s",
                       static_cast<int>(errors.size()), errors.data());
        }
        return nullptr;
    }
    // The compiler's reference goes to the caller and this added one to the map.
    code->AddRef();
    compiled.emplace(used + "\n" + text, code);
    return code;
}

// Reads the layout of the uniforms and the vertex inputs that survived compilation. If reflection
// fails the result is empty, and the program then has no constants to write.
Reflection Reflect(ID3DBlob* code, bool vertexStage) {
    Reflection out;
    const auto reflect = CompilerEntry<ReflectFn>("D3DReflect");
    ID3D12ShaderReflection* r = nullptr;
    if (reflect == nullptr || FAILED(reflect(code->GetBufferPointer(), code->GetBufferSize(),
                                             kShaderReflection, reinterpret_cast<void**>(&r)))) {
        return out;
    }
    D3D12_SHADER_DESC desc{};
    r->GetDesc(&desc);
    ID3D12ShaderReflectionConstantBuffer* globals = r->GetConstantBufferByName("$Globals");
    D3D12_SHADER_BUFFER_DESC buffer{};
    if (globals != nullptr && SUCCEEDED(globals->GetDesc(&buffer))) {
        out.size = static_cast<std::int32_t>(buffer.Size);
        for (UINT i = 0; i < buffer.Variables; ++i) {
            ID3D12ShaderReflectionVariable* variable = globals->GetVariableByIndex(i);
            D3D12_SHADER_VARIABLE_DESC vd{};
            D3D12_SHADER_TYPE_DESC td{};
            if (FAILED(variable->GetDesc(&vd)) || FAILED(variable->GetType()->GetDesc(&td))) {
                continue;
            }
            Variable v;
            v.name = vd.Name != nullptr ? vd.Name : "";
            v.start = vd.StartOffset;
            v.elements = static_cast<std::int32_t>(td.Elements);
            // A lone 4x4 matrix has size and stride 64. In an array each row starts on a 16-byte
            // boundary, so 3x3 matrices store 36 bytes but lie 48 apart.
            if (td.Class == D3D_SVC_MATRIX_ROWS || td.Class == D3D_SVC_MATRIX_COLUMNS) {
                v.size = static_cast<std::int32_t>(td.Rows * td.Columns * 4);
                v.stride = td.Elements == 0
                               ? v.size
                               : (td.Rows <= 1 ? 16 : static_cast<std::int32_t>(td.Rows) * 16);
            } else {
                // HLSL starts each array element on a 16-byte boundary: a float array stores 4
                // bytes per element with a stride of 16.
                v.size = static_cast<std::int32_t>(td.Columns * 4);
                v.stride = td.Elements > 0 ? 16 : v.size;
            }
            out.variables.push_back(v);
        }
    }
    if (vertexStage) {
        for (UINT i = 0; i < desc.InputParameters; ++i) {
            D3D12_SIGNATURE_PARAMETER_DESC p{};
            if (SUCCEEDED(r->GetInputParameterDesc(i, &p)) && p.SemanticName != nullptr) {
                out.inputs.emplace_back(p.SemanticName);
            }
        }
    }
    r->Release();
    return out;
}

// Translates and compiles both stages, takes a free record and fills it from the reflection: first
// the constants, then the samplers, then the attributes. The index of a slot in p.uniforms is the
// location callers use, so the order of these steps decides the numbers. Returns 0 on failure,
// before any record is taken. Ensure passes null for both texts to get the default program.
std::uint32_t Link(const char* vertexText, const char* fragmentText) {
    Context& c = Ctx();
    const hlsl::Program program = hlsl::Translate(vertexText, fragmentText);
    if (!program.errorText.empty()) {
        LogMessage(LogLevel::Warning, "SHADER: %s", program.errorText.c_str());
        return 0;
    }
    std::string vertexTarget;
    std::string pixelTarget;
    ID3DBlob* vertex = Compile(program.vertexText, "vs_5_1", vertexTarget);
    ID3DBlob* pixel = Compile(program.pixelText, "ps_5_1", pixelTarget);
    if (vertex == nullptr || pixel == nullptr) {
        // One stage may have compiled while the other failed, and its reference has to be
        // returned.
        if (vertex != nullptr) vertex->Release();
        if (pixel != nullptr) pixel->Release();
        return 0;
    }
    // Ids start at 1 because 0 means no program. The lowest record without a vertex blob is free
    // and is used again.
    std::uint32_t id = 1;
    while (id < c.programs.size() && c.programs[id].vertex != nullptr) ++id;
    if (id == c.programs.size()) c.programs.emplace_back();
    ProgramRecord& p = c.programs[id];
    p = ProgramRecord{};
    // Ids are reused but serials are not, so a new program can be told from the one that had its
    // id before.
    p.serial = ++c.programSerial;
    p.vertex = vertex;
    p.pixel = pixel;
    p.vertexTarget = vertexTarget;
    p.pixelTarget = pixelTarget;
    const Reflection vr = Reflect(vertex, true);
    const Reflection pr = Reflect(pixel, false);
    // All constants start as zero bytes until something writes them.
    p.vertexConstants.assign(static_cast<std::size_t>(vr.size), 0);
    p.pixelConstants.assign(static_cast<std::size_t>(pr.size), 0);
    // Joins the stages by name, so a uniform used by both gets one location with two offsets. The
    // map points into the two reflections, which must stay alive and unchanged until the loop
    // ends.
    std::map<std::string, std::pair<const Variable*, const Variable*>> merged;
    for (const Variable& v : vr.variables) merged[v.name].first = &v;
    for (const Variable& v : pr.variables) merged[v.name].second = &v;
    for (const auto& [name, pair] : merged) {
        const Variable& v = pair.first != nullptr ? *pair.first : *pair.second;
        // Each array element gets a slot of its own. For four vec4 values starting at byte 32,
        // element 2 has offset 32 + 2 * 16 = 64 and count 2, so a write that begins there cannot
        // run past the array.
        const int n = std::max(1, v.elements);
        for (int j = 0; j < n; ++j) {
            UniformSlot s;
            s.name = v.elements == 0 ? name : name + "[" + std::to_string(j) + "]";
            s.vertexOffset = pair.first != nullptr ? static_cast<std::int32_t>(pair.first->start) +
                                                         j * pair.first->stride
                                                   : -1;
            s.pixelOffset = pair.second != nullptr ? static_cast<std::int32_t>(pair.second->start) +
                                                         j * pair.second->stride
                                                   : -1;
            s.size = v.size;
            s.stride = v.stride;
            s.count = n - j;
            s.element = j;
            p.uniforms.push_back(s);
        }
    }
    // Samplers take the locations after the constants. The slot and the texture entry refer to
    // each other by index, and the unit starts at 0.
    for (const std::string& name : program.samplers) {
        const auto texture = static_cast<std::int32_t>(p.textures.size());
        p.textures.push_back(ProgramTexture{name, static_cast<std::int32_t>(p.uniforms.size()), 0});
        UniformSlot s;
        s.name = name;
        s.size = 4;
        s.stride = 0;
        s.sampler = true;
        s.texture = texture;
        p.uniforms.push_back(s);
    }
    std::uint32_t taken = 0;
    std::vector<ProgramAttribute> aside;
    for (const hlsl::Attribute& a : program.attributes) {
        // An attribute the compiler removed is left out, so asking for its location gives -1.
        if (std::find(vr.inputs.begin(), vr.inputs.end(), a.semantic) == vr.inputs.end()) continue;
        ProgramAttribute pa{
            a.name,   a.semantic, a.type, -1, a.type == "mat4" ? 4 : a.type == "mat3" ? 3 : 1,
            a.integer};
        // A location written in the shader wins over the fixed name table. Attributes with neither
        // wait until the others have marked the locations they occupy.
        if (a.location >= 0) {
            pa.location = a.location;
        } else {
            for (int i = 0; i < 8; ++i) {
                if (a.name == kFixedAttributes[i]) pa.location = i;
            }
        }
        if (pa.location < 0) {
            aside.push_back(pa);
            continue;
        }
        // Each bit marks one occupied location. A mat4 at 8 sets bits 8 to 11; the limit of 32
        // keeps the shift within the word.
        for (int l = pa.location; l < pa.location + pa.slots && l < 32; ++l) taken |= 1u << l;
        p.attributes.push_back(pa);
    }
    for (ProgramAttribute& pa : aside) {
        // The search starts at 8 to leave 0 to 7 to the fixed names. With location 10 taken, a
        // mat4 cannot start at 8, 9 or 10 and goes to 11 to 14. If no gap is wide enough the
        // location stays -1.
        for (int l = 8; l + pa.slots - 1 < 32; ++l) {
            bool free = true;
            for (int k = l; k < l + pa.slots; ++k) free = free && (taken & (1u << k)) == 0;
            if (free) {
                pa.location = l;
                for (int k = l; k < l + pa.slots; ++k) taken |= 1u << k;
                break;
            }
        }
        p.attributes.push_back(pa);
    }
    LogMessage(LogLevel::Info, "SHADER: [ID %i] Program shader loaded successfully",
               static_cast<int>(id));
    if (vertexTarget != "vs_5_1" || pixelTarget != "ps_5_1") {
        LogMessage(LogLevel::Info,
                   "SHADER: [ID %i] compilado com %s e %s: o compilador nao tem o shader model 5.1",
                   static_cast<int>(id), vertexTarget.c_str(), pixelTarget.c_str());
    }
    return id;
}

// Builds the default program on first use and again when the device generation changes. While the
// backend is not ready, the stored values are returned as they are.
const Defaults& Ensure() {
    Context& c = Ctx();
    if (!Ready()) return defaults;
    if (defaults.generation != c.generation) {
        // Recorded before linking, so a failed link is not repeated on every call with the same
        // device.
        defaults.generation = c.generation;
        std::fill(std::begin(defaults.locations), std::end(defaults.locations), -1);
        defaults.id = Link(nullptr, nullptr);
        c.defaultProgram = defaults.id;
        if (defaults.id == 0) {
            LogMessage(LogLevel::Warning, "SHADER: Failed to load default shader");
        } else {
            LogMessage(LogLevel::Info, "SHADER: [ID %i] Default shader loaded successfully",
                       static_cast<int>(defaults.id));
            // The lookups need only the id, so the temporary shader carries no location table.
            const Shader s{defaults.id, nullptr};
            defaults.locations[LocVertexPosition] = AttributeLocation(s, "vertexPosition");
            defaults.locations[LocVertexTexCoord] = AttributeLocation(s, "vertexTexCoord");
            defaults.locations[LocVertexColor] = AttributeLocation(s, "vertexColor");
            defaults.locations[LocMatrixMvp] = UniformLocation(s, "mvp");
            defaults.locations[LocColorDiffuse] = UniformLocation(s, "colDiffuse");
            defaults.locations[LocMapFirst] = UniformLocation(s, "texture0");
        }
    }
    return defaults;
}

// All uniform writes end here. A bad location or null data is ignored, and values go to the copies
// of both stages that use the uniform.
void Write(ProgramRecord& p, int location, const void* data, int elementSize, int count) {
    if (location < 0 || static_cast<std::size_t>(location) >= p.uniforms.size() ||
        data == nullptr) {
        return;
    }
    const UniformSlot& s = p.uniforms[static_cast<std::size_t>(location)];
    if (s.sampler && s.texture >= 0 && count > 0) {
        std::int32_t unit = 0;
        std::memcpy(&unit, data, 4);
        ProgramTexture& t = p.textures[static_cast<std::size_t>(s.texture)];
        // A sampler's value is its texture unit. The generation moves only when the unit really
        // changes, so writing the same unit for each draw causes no extra work.
        if (t.unit != unit) {
            t.unit = unit;
            ++Ctx().textureGeneration;
        }
    }
    // The slot's count is what remains of the array from this element on: writing 100 matrices
    // where 64 remain stores 64.
    const int n = std::min(s.count, count);
    // Takes the smaller of the two sizes, so vec4 data written to a vec3 stores 12 bytes and does
    // not reach the neighbouring constant.
    const int bytes = (elementSize < s.size || s.size == 0) ? elementSize : s.size;
    const auto* source = static_cast<const std::uint8_t*>(data);
    for (int k = 0; k < n; ++k) {
        auto put = [&](std::vector<std::uint8_t>& constants, std::int32_t offset, bool& changed) {
            if (offset < 0) return;
            const std::size_t at = static_cast<std::size_t>(offset) +
                                   static_cast<std::size_t>(k) * static_cast<std::size_t>(s.stride);
            // An element that would pass the end of the stage's buffer is dropped whole.
            if (at + static_cast<std::size_t>(bytes) > constants.size()) return;
            // Comparing first avoids marking the stage for upload when the value is the same as
            // before.
            if (std::memcmp(constants.data() + at, source, static_cast<std::size_t>(bytes)) != 0) {
                std::memcpy(constants.data() + at, source, static_cast<std::size_t>(bytes));
                changed = true;
            }
        };
        put(p.vertexConstants, s.vertexOffset, p.vertexChanged);
        put(p.pixelConstants, s.pixelOffset, p.pixelChanged);
        // The source advances by the caller's element size while the target advances by the
        // stride. Floats are read 4 bytes apart and stored 16 apart.
        source += elementSize;
    }
}

// Bytes per element in the caller's data. A value outside the listed types gives 0, which
// WriteUniform takes as a refusal.
int ElementSize(UniformType type) {
    switch (type) {
        case UniformType::Float:
        case UniformType::Int:
        case UniformType::UInt:
        case UniformType::Sampler2D:
            return 4;
        case UniformType::Vec2:
        case UniformType::IVec2:
        case UniformType::UVec2:
            return 8;
        case UniformType::Vec3:
        case UniformType::IVec3:
        case UniformType::UVec3:
            return 12;
        case UniformType::Vec4:
        case UniformType::IVec4:
        case UniformType::UVec4:
            return 16;
    }
    return 0;
}

// Transposes the matrix and copies its 64 bytes from m0 on, the same arrangement InstancePoses
// gives the instance rows.
void Columns(const Matrix& m, float out[16]) {
    const Matrix columns = ops::Transpose(m);
    std::memcpy(out, &columns.m0, 64);
}

}  // namespace

// A null vertex blob marks a free record. The pointer goes stale when a new program grows the
// table, so it should not be kept across Link.
ProgramRecord* ProgramAt(std::uint32_t id) {
    Context& c = Ctx();
    if (id == 0 || id >= c.programs.size() || c.programs[id].vertex == nullptr) return nullptr;
    return &c.programs[id];
}

// For the backend's own shaders, such as the mipmap pass. It uses the disk cache but not the
// process-wide map, so the caller holds the reference and must release it.
ID3DBlob* CompileText(const char* text, const char* entry, const char* target,
                      const char* sourceName) {
    std::string used;
    std::string errors;
    ID3DBlob* code = CompileFor(text, sourceName, entry, target, kFixedShaderFlags, used, errors);
    if (code == nullptr) {
        if (!errors.empty()) {
            LogMessage(LogLevel::Warning, "DIRECTX 12: %.*s", static_cast<int>(errors.size()),
                       errors.data());
        }
        return nullptr;
    }
    if (used != target) {
        LogMessage(LogLevel::Info,
                   "DIRECTX 12: %s (%s) compilado com %s: o compilador nao tem o shader model 5.1",
                   sourceName, entry, used.c_str());
    }
    return code;
}

// Makes the next Ensure link the default program again, provided the context's generation is not
// 0. The old id and locations stay in place until then.
void ForgetPrograms() { defaults.generation = 0; }

// When the texts are missing or fail to link, the shader gets the default program's id, but still
// a location table of its own. That table comes from malloc and belongs to the caller. If it
// cannot be allocated the shader is returned without one, which the mesh code reads as no
// locations.
Shader CreateProgram(const char* vertexText, const char* fragmentText) {
    Ensure();
    std::uint32_t id = 0;
    if (vertexText != nullptr || fragmentText != nullptr) {
        id = Link(vertexText, fragmentText);
        if (id == 0) {
            LogMessage(LogLevel::Warning,
                       "SHADER: Failed to load custom shader code, using default shader");
        }
    }
    if (id == 0) id = defaults.id;
    if (id == 0) return Shader{};
    Shader s{id, static_cast<int*>(std::malloc(sizeof(int) * kShaderLocations))};
    if (s.locs == nullptr) return Shader{id, nullptr};
    std::fill(s.locs, s.locs + kShaderLocations, -1);
    s.locs[LocVertexPosition] = AttributeLocation(s, "vertexPosition");
    s.locs[LocVertexTexCoord] = AttributeLocation(s, "vertexTexCoord");
    s.locs[LocVertexTexCoord2] = AttributeLocation(s, "vertexTexCoord2");
    s.locs[LocVertexNormal] = AttributeLocation(s, "vertexNormal");
    s.locs[LocVertexTangent] = AttributeLocation(s, "vertexTangent");
    s.locs[LocVertexColor] = AttributeLocation(s, "vertexColor");
    s.locs[LocVertexBoneIds] = AttributeLocation(s, "vertexBoneIds");
    s.locs[LocVertexBoneWeights] = AttributeLocation(s, "vertexBoneWeights");
    s.locs[LocMatrixMvp] = UniformLocation(s, "mvp");
    s.locs[LocMatrixView] = UniformLocation(s, "matView");
    s.locs[LocMatrixProjection] = UniformLocation(s, "matProjection");
    s.locs[LocMatrixModel] = UniformLocation(s, "matModel");
    s.locs[LocMatrixNormal] = UniformLocation(s, "matNormal");
    s.locs[LocBoneMatrices] = UniformLocation(s, "boneMatrices");
    s.locs[LocColorDiffuse] = UniformLocation(s, "colDiffuse");
    s.locs[LocMapFirst] = UniformLocation(s, "texture0");
    s.locs[LocMapFirst + 1] = UniformLocation(s, "texture1");
    s.locs[LocMapFirst + 2] = UniformLocation(s, "texture2");
    return s;
}

unsigned DefaultProgramId() { return Ensure().id; }

Shader DefaultProgram() {
    Ensure();
    // The table is the shared one, so the caller must not free it. A later rebuild changes its
    // contents in place.
    return Shader{defaults.id, defaults.locations};
}

int UniformLocation(Shader shader, const char* name) {
    const ProgramRecord* p = ProgramAt(shader.id);
    if (p == nullptr || name == nullptr) return -1;
    const std::size_t length = std::strlen(name);
    for (std::size_t i = 0; i < p->uniforms.size(); ++i) {
        const std::string& slot = p->uniforms[i].name;
        if (slot == name) return static_cast<int>(i);
        // The bare name of an array finds its first element: "boneMatrices" matches
        // "boneMatrices[0]". Other elements need their index in the name.
        if (p->uniforms[i].element == 0 && slot.size() == length + 3 &&
            slot.compare(0, length, name) == 0 && slot.compare(length, 3, "[0]") == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int AttributeLocation(Shader shader, const char* name) {
    const ProgramRecord* p = ProgramAt(shader.id);
    if (p == nullptr || name == nullptr) return -1;
    for (const ProgramAttribute& a : p->attributes) {
        if (a.name == name) return a.location;
    }
    return -1;
}

// Only the id is stored, unchecked; ProgramAt looks at it when a uniform is written.
void UseProgram(unsigned id) { Ctx().draw.program = id; }
void StopProgram() { Ctx().draw.program = 0; }

void WriteUniform(int location, const void* data, UniformType type, int count) {
    const int size = ElementSize(type);
    if (size == 0) {
        LogMessage(LogLevel::Warning,
                   "SHADER: Failed to set uniform value, data type not recognized");
        return;
    }
    ProgramRecord* p = ProgramAt(Ctx().draw.program);
    if (p != nullptr) Write(*p, location, data, size, count);
}

void WriteUniformMatrix(int location, Matrix matrix) {
    float columns[16];
    Columns(matrix, columns);
    ProgramRecord* p = ProgramAt(Ctx().draw.program);
    if (p != nullptr) Write(*p, location, columns, 64, 1);
}

void WriteUniformMatrices(int location, const Matrix* matrices, int count) {
    if (location < 0 || count <= 0 || matrices == nullptr) return;
    // Converts all matrices into one block first, so that a single Write can step through them 64
    // bytes at a time and apply the array limit.
    std::vector<float> columns(static_cast<std::size_t>(count) * 16);
    for (int i = 0; i < count; ++i) Columns(matrices[i], columns.data() + std::size_t(i) * 16);
    ProgramRecord* p = ProgramAt(Ctx().draw.program);
    if (p != nullptr) Write(*p, location, columns.data(), 64, count);
}

// The shader remains the current program afterwards. A negative location returns before that
// switch and leaves the current program alone.
void SetUniform(Shader shader, int location, const void* data, UniformType type, int count) {
    if (location < 0) return;
    Ctx().draw.program = shader.id;
    d3d12::WriteUniform(location, data, type, count);
}

void SetUniformMatrix(Shader shader, int location, Matrix matrix) {
    if (location < 0) return;
    Ctx().draw.program = shader.id;
    WriteUniformMatrix(location, matrix);
}

// Matches slots by name, so the two programs may number their uniforms differently. Array elements
// are slots themselves and are copied one by one; names the target lacks are skipped.
void CopyUniforms(Shader from, Shader to) {
    ProgramRecord* source = ProgramAt(from.id);
    ProgramRecord* target = ProgramAt(to.id);
    if (source == nullptr || target == nullptr || source == target) return;
    for (const UniformSlot& s : source->uniforms) {
        int i = -1;
        for (std::size_t k = 0; k < target->uniforms.size(); ++k) {
            if (target->uniforms[k].name == s.name) {
                i = static_cast<int>(k);
                break;
            }
        }
        if (i < 0) continue;
        const UniformSlot& d = target->uniforms[static_cast<std::size_t>(i)];
        if (s.sampler && d.sampler && s.texture >= 0) {
            const std::int32_t unit = source->textures[static_cast<std::size_t>(s.texture)].unit;
            // Going through Write raises the texture generation if the target's unit changes.
            Write(*target, i, &unit, 4, 1);
            continue;
        }
        const std::vector<std::uint8_t>* constants = nullptr;
        std::int32_t offset = -1;
        // Write stores a value in both stages, so either copy would do; the vertex one is taken
        // when it exists.
        if (s.vertexOffset >= 0) {
            constants = &source->vertexConstants;
            offset = s.vertexOffset;
        } else if (s.pixelOffset >= 0) {
            constants = &source->pixelConstants;
            offset = s.pixelOffset;
        }
        if (constants == nullptr) continue;
        // The shorter size wins, so neither the source is read nor the target written beyond its
        // element.
        const int length = std::min(s.size, d.size);
        if (static_cast<std::size_t>(offset) + static_cast<std::size_t>(length) <=
            constants->size()) {
            std::vector<std::uint8_t> bytes(constants->begin() + offset,
                                            constants->begin() + offset + length);
            Write(*target, i, bytes.data(), length, 1);
        }
    }
}

void BeginBatchProgram(Shader shader) { Shapes().SetProgram(shader); }
void EndBatchProgram() { Shapes().ResetProgram(); }

void DestroyProgram(unsigned id) {
    Context& c = Ctx();
    ProgramRecord* p = ProgramAt(id);
    if (p == nullptr) return;
    // Gives up the record's references only; the process-wide map still holds its own.
    p->vertex->Release();
    p->pixel->Release();
    for (auto it = c.draw.pipelines.begin(); it != c.draw.pipelines.end();) {
        std::uint32_t owner = 0;
        // A pipeline key begins with the four bytes of the program's id, which is how the
        // program's pipelines are found. They are released later because recorded draws may still
        // use them.
        if (it->first.size() >= 4) std::memcpy(&owner, it->first.data(), 4);
        if (it->first.size() >= 4 && owner == id) {
            ReleaseLater(it->second);
            it = c.draw.pipelines.erase(it);
        } else {
            ++it;
        }
    }
    // The current pipeline may be one of those just erased, so the pointer is dropped without
    // checking which it was.
    c.draw.currentPipeline = nullptr;
    *p = ProgramRecord{};
    // The id can be given to a new program, and uniform writes must not reach that one by
    // accident.
    if (c.draw.program == id) c.draw.program = 0;
    LogMessage(LogLevel::Info, "SHADER: [ID %i] Unloaded shader program data from VRAM (GPU)",
               static_cast<int>(id));
}

}  // namespace quorin::core::rhi::d3d12
