// What the system's HLSL compiler (d3dcompiler_47's D3DCompile) takes, asked
// with small texts. The forms the translator writes for every program and
// the backend's own passes write must compile for shader model 5.0 wherever
// the backend runs, Wine's d3dcompiler_47 (vkd3d's HLSL compiler) among
// them; the other forms (those of the engine's larger programs among them)
// are asked too and printed, refused or taken, so that a run under Wine
// shows exactly what that compiler leaves out.

#include <d3dcompiler.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using CompileFn = HRESULT(WINAPI*)(LPCVOID, SIZE_T, LPCSTR, const D3D_SHADER_MACRO*, ID3DInclude*,
                                   LPCSTR, LPCSTR, UINT, UINT, ID3DBlob**, ID3DBlob**);

// The library is loaded once, on the first call, and its handle is kept until the process ends. A
// missing library and a missing export both come back as nullptr. Refusal calls the result
// unchecked, so each test asserts on it before compiling anything.
CompileFn Compiler() {
    static const HMODULE module = ::LoadLibraryA("d3dcompiler_47.dll");
    // GetProcAddress returns a generic function pointer; passing it through void* avoids the
    // warning some compilers give for a direct cast between unlike function types.
    return module == nullptr ? nullptr
                             : reinterpret_cast<CompileFn>(
                                   reinterpret_cast<void*>(::GetProcAddress(module, "D3DCompile")));
}

// Empty when the text compiled, else the compiler's first line (or the
// result code when it said nothing).
std::string Refusal(const char* text, const char* target, const char* entry = "main") {
    ID3DBlob* code = nullptr;
    ID3DBlob* errors = nullptr;
    // No macros and no include handler are passed, so a text has to be complete in itself. "probe"
    // only stands in for the source file name in the compiler's messages.
    const HRESULT hr = Compiler()(text, std::strlen(text), "probe", nullptr, nullptr, entry, target,
                                  0x8008, 0, &code, &errors);
    std::string said;
    // The compiler may fill this blob with warnings even when it succeeds, so it is released
    // whatever the result. The text is copied first, since the buffer goes with the blob.
    if (errors != nullptr) {
        said.assign(static_cast<const char*>(errors->GetBufferPointer()), errors->GetBufferSize());
        errors->Release();
    }
    if (code != nullptr) code->Release();
    // Success takes both a good result and a code blob. The pointer is only compared with null
    // here, as the blob has already been released. Any warnings in said are dropped.
    if (SUCCEEDED(hr) && code != nullptr) return {};
    // Without a line break find gives npos and substr keeps the whole text. A message that starts
    // with a line break becomes empty and falls to the result code below.
    said = said.substr(0, said.find('\n'));
    // A refusal must never come back empty, because callers read the empty string as "compiled".
    // E_FAIL with no message, for example, becomes "HRESULT 0x80004005": 18 characters, well
    // within the buffer.
    if (said.empty()) {
        char number[32];
        std::snprintf(number, sizeof number, "HRESULT 0x%08lx", static_cast<unsigned long>(hr));
        said = number;
    }
    return said;
}

// One text that has to compile, with the profile it is compiled for and a label for the failure
// output. The pointers refer to string literals, so nothing is owned. The entry point has to be
// called main, as the loop relies on Refusal's default.
struct Form {
    const char* what;
    const char* target;
    const char* text;
};

// The function body is left open: whatever is appended must end with the closing brace. Resources
// and helper functions have to be put in front of it, not after.
constexpr const char* kPixel = "float4 main(float4 p : SV_Position) : SV_Target { ";

}  // namespace

TEST(HlslCompiler, TheFormsTheBackendWritesCompileForShaderModel50) {
    ASSERT_NE(Compiler(), nullptr) << "d3dcompiler_47.dll has no D3DCompile here";
    // In the screen triangle, indices 0, 1 and 2 give p = (0,0), (2,0) and (0,2), hence clip
    // positions (-1,-1), (3,-1) and (-1,3), which cover the whole screen without a vertex buffer.
    // In the first form MUL swaps its arguments, so the vector is multiplied as a row.
    const Form forms[] = {
        {"row-major uniform matrices and MUL", "vs_5_0",
         "#pragma pack_matrix(row_major)\n#define MUL(a,b) mul(b,a)\nuniform float4x4 mvp;\n"
         "float4 main(float3 p : vertexPosition_) : SV_Position "
         "{ return MUL(mvp, float4(p, 1.0)); }\n"},
        {"a unit's texture and sampler objects, read by name", "ps_5_0",
         "Texture2D quorin_image_t : register(t0);\n"
         "SamplerState quorin_sampler_t : register(s0);\n"
         "float4 main(float4 p : SV_Position, float2 uv : uv_) : SV_Target "
         "{ return quorin_image_t.Sample(quorin_sampler_t, uv) + quorin_image_t.Load(int3(0, 0, "
         "0)); }\n"},
        {"draw constants at b1 and stage structures", "vs_5_0",
         "cbuffer QuorinDraw : register(b1) { float4 quorin_depth; };\n"
         "struct QuorinVertexInput { float3 vertexPosition : vertexPosition_; uint4 bones : "
         "vertexBoneIds_; };\n"
         "struct QuorinVaryings { float4 quorin_position : SV_Position; nointerpolation int2 "
         "cell : cell_; };\n"
         "static float4 gl_Position;\n"
         "QuorinVaryings main(QuorinVertexInput quorin_input) {\n"
         "    { gl_Position = float4(quorin_input.vertexPosition + (float4)quorin_input.bones, "
         "1.0); }\n"
         "    QuorinVaryings quorin_output;\n"
         "    quorin_output.quorin_position = gl_Position;\n"
         "    if (quorin_depth.x == 2.0) quorin_output.quorin_position.z = quorin_depth.y;\n"
         "    else quorin_output.quorin_position.z = 0.5;\n"
         "    quorin_output.cell = int2(1, 2);\n"
         "    return quorin_output;\n}\n"},
        {"a screen triangle from the vertex index", "vs_5_0",
         "float4 main(uint id : SV_VertexID) : SV_Position "
         "{ float2 p = float2((id << 1) & 2, id & 2); return float4(p * 2.0 - 1.0, 0.0, 1.0); }\n"},
        {"a written depth", "ps_5_0",
         "Texture2D<float> depthTexture : register(t0);\n"
         "float main(float4 p : SV_Position) : SV_Depth "
         "{ return depthTexture.Load(int3(p.xy, 0)); }\n"},
    };
    for (const Form& f : forms) {
        // Comparing with the empty string puts the compiler's own message into the failure, and
        // EXPECT lets the loop go on, so one run reports every refused form.
        EXPECT_EQ(Refusal(f.text, f.target), "") << f.what << "\n" << f.text;
    }
}

// A refusal here is a result to print and not in itself a failure; only the check at the end can
// turn refusals into one.
TEST(HlslCompiler, WhatTheCompilerLeavesOutIsPrinted) {
    ASSERT_NE(Compiler(), nullptr) << "d3dcompiler_47.dll has no D3DCompile here";
    const std::string pixel = kPixel;
    // The declarations come before the opened function, so forms built on tex can use t and s in
    // the body.
    const std::string tex = "Texture2D t : register(t0);\nSamplerState s : register(s0);\n" + pixel;
    // Unlike Form, this type owns its text, because the texts are joined at run time and a pointer
    // to the temporary would dangle.
    const struct {
        const char* what;
        const char* target;
        std::string text;
    } forms[] = {
        {"shader model 5.1", "ps_5_1", pixel + "return p; }\n"},
        {"a register space", "ps_5_1",
         "Texture2D t : register(t0, space1);\n" + pixel + "return t.Load(int3(0, 0, 0)); }\n"},
        {"an unbounded array of textures", "ps_5_1",
         "Texture2D t[] : register(t0);\n" + pixel + "return t[0].Load(int3(0, 0, 0)); }\n"},
        {"a call to a function of the text", "ps_5_0",
         "float4 f(float4 x) { return x * 2.0; }\n" + pixel + "return f(p); }\n"},
        {"the ternary operator", "ps_5_0", pixel + "return p.x > 1.0 ? p : -p; }\n"},
        {"discard", "ps_5_0", pixel + "if (p.x > 1.0) discard; return p; }\n"},
        {"clip", "ps_5_0", pixel + "clip(p.x - 1.0); return p; }\n"},
        {"break in a loop", "ps_5_0",
         pixel + "float4 c = 0; for (int i = 0; i < 4; ++i) { if (c.x > p.x) break; c += 0.25; } "
                 "return c; }\n"},
        {"an array indexed by a variable", "ps_5_0",
         "uniform float4 w[4];\n" + pixel + "return w[int(p.x) & 3]; }\n"},
        {"ddx", "ps_5_0", pixel + "return ddx(p); }\n"},
        {"fwidth", "ps_5_0", pixel + "return fwidth(p); }\n"},
        {"SampleLevel", "ps_5_0", tex + "return t.SampleLevel(s, p.xy, 0.0); }\n"},
        {"SampleGrad", "ps_5_0", tex + "return t.SampleGrad(s, p.xy, p.xy, p.xy); }\n"},
        {"SampleBias", "ps_5_0", tex + "return t.SampleBias(s, p.xy, 1.0); }\n"},
        {"GetDimensions", "ps_5_0",
         tex + "uint w, h, n; t.GetDimensions(0, w, h, n); return float4(w, h, n, 1); }\n"},
        {"Texture2DMS", "ps_5_0",
         "Texture2DMS<float4> t : register(t0);\n" + pixel + "return t.Load(int2(p.xy), 0); }\n"},
        {"sin", "ps_5_0", pixel + "return sin(p); }\n"},
        {"frac", "ps_5_0", pixel + "return frac(p); }\n"},
        {"step", "ps_5_0", pixel + "return step(0.5, p); }\n"},
        {"sqrt", "ps_5_0", pixel + "return sqrt(p); }\n"},
        {"transpose", "ps_5_0", pixel + "return mul(transpose(float4x4(p, p, p, p)), p); }\n"},
        {"the front face", "ps_5_0",
         "float4 main(float4 p : SV_Position, bool front : SV_IsFrontFace) : SV_Target "
         "{ float4 c = float4(0, 0, 0, 1); if (front) c.x = 1.0; return c; }\n"},
        {"a compute entry", "cs_5_0",
         "RWTexture2D<float> o : register(u0);\n"
         "[numthreads(8, 8, 1)] void main(uint3 id : SV_DispatchThreadID) { o[id.xy] = 1.0; }\n"},
        {"StructuredBuffer", "cs_5_0",
         "StructuredBuffer<float4> b : register(t0);\nRWTexture2D<float> o : register(u0);\n"
         "[numthreads(8, 8, 1)] void main(uint3 id : SV_DispatchThreadID) { o[id.xy] = "
         "b[id.x].x; }\n"},
    };
    std::string table;
    int refused = 0;
    for (const auto& f : forms) {
        const std::string said = Refusal(f.text.c_str(), f.target);
        refused += said.empty() ? 0 : 1;
        // Each form adds one line, such as "sin (ps_5_0): compila", or "recusado: " with the
        // compiler's first line.
        table += std::string(f.what) + " (" + f.target +
                 "): " + (said.empty() ? std::string("compila") : "recusado: " + said) + "\n";
    }
    // The table goes through "%s" because compiler messages may contain percent signs.
    std::printf("%s", table.c_str());
    // A compiler with shader model 5.1 takes every one of them.
    if (Refusal((pixel + "return p; }\n").c_str(), "ps_5_1").empty()) {
        // The condition compiles the table's first text again. If it is taken, a single refusal
        // anywhere in the table fails the test; if not, the test passes whatever the count.
        EXPECT_EQ(refused, 0) << table;
    }
}
