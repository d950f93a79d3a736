/*
 * Sends each graphics call to the OpenGL or the Direct3D 12 backend, chosen at call time by one
 * flag. The API asked for and the API in use are kept apart: selecting one only records a wish,
 * and calls change direction when the active one is set. Nearly all functions are a single
 * forwarding macro that returns the backend's answer, or an empty value where the active backend
 * lacks the operation. A few do work around that step: render targets are kept on a stack so that
 * they nest, the scissor is recorded in the shared draw state, and pooled meshes go back to their
 * pool.
 */
#include "core/rhi/api.h"

#include <cstring>
#include <vector>

#include "core/platform/log.h"
#include "core/rhi/frame_state.h"
#include "core/rhi/geometry_pool.h"
#include "core/rhi/opengl/backend_gl.h"

#ifdef _WIN32
#include "core/rhi/d3d12/backend_d3d12.h"
#endif

namespace quorin::core::rhi {

namespace detail {
// The flag the forwarders test on each call. It starts false, so calls go to OpenGL until
// SetActiveGraphicsApi says otherwise.
bool direct3d12 = false;
}  // namespace detail

namespace {

// The wish only. Changing it redirects no call; that takes SetActiveGraphicsApi.
GraphicsApi selected = GraphicsApi::OpenGL;

// The targets begun and not yet ended, innermost last. Both backends share this one stack, and
// EndTarget reads it to find the target to resume. As a function's static it is built on first
// use, whatever the order in which other globals start.
std::vector<RenderTexture>& OpenTargets() {
    static std::vector<RenderTexture> targets;
    return targets;
}

// What a call answers while the active backend lacks it: the empty value of
// its result. Off Windows Direct3D 12 never becomes active (OpenDirect3D12
// fails first); on Windows it answers so for the operations it has not yet.
template <typename T>
T Missing() {
    // Value initialisation gives false for a bool, 0 for a number or an id and an empty
    // std::string, so callers have to read these as "not available".
    return T{};
}
// For operations without a result that Direct3D 12 has no use for.
template <>
[[maybe_unused]] void Missing<void>() {}

}  // namespace

// The argument is the whole call, parentheses included, and the namespace is put in front of it.
// Without that prefix the name would find the wrapper itself and recurse. decltype only takes the
// call's result type and runs nothing, so no OpenGL function is entered while Direct3D 12 is
// active. Both branches return, also in void functions, so a wrapper's own work must stand before
// the macro. The do/while makes it one statement that ends with the caller's semicolon.
#define QUORIN_RHI_FORWARD(call)                                          \
    do {                                                                  \
        if (detail::direct3d12) return Missing<decltype(opengl::call)>(); \
        return opengl::call;                                              \
    } while (0)

// Operations the Direct3D 12 backend has: on Windows they go to it while it
// is active; elsewhere they forward like the others.
#ifdef _WIN32
#define QUORIN_RHI_FORWARD_BOTH(call)               \
    do {                                            \
        if (detail::direct3d12) return d3d12::call; \
        return opengl::call;                        \
    } while (0)
#else
// The d3d12 namespace is not declared off Windows, so its calls could not compile there. This
// macro expands the other one at each use, so it works only above the #undef at the end.
#define QUORIN_RHI_FORWARD_BOTH(call) QUORIN_RHI_FORWARD(call)
#endif

// Any value other than DirectX12 is named OpenGL.
const char* GraphicsApiName(GraphicsApi api) {
    return api == GraphicsApi::DirectX12 ? "DirectX 12" : "OpenGL";
}

void SelectGraphicsApi(GraphicsApi api) { selected = api; }

// Matches the option exactly, case included: "dx12" is taken, while "DX12" or "opengl" returns
// false and leaves the earlier choice in place. Null is answered first because strcmp may not be
// given it.
bool SelectGraphicsApi(const char* option) {
    if (option == nullptr) return false;
    if (std::strcmp(option, "gl") == 0) {
        selected = GraphicsApi::OpenGL;
        return true;
    }
    if (std::strcmp(option, "dx12") == 0) {
        selected = GraphicsApi::DirectX12;
        return true;
    }
    return false;
}

GraphicsApi SelectedGraphicsApi() { return selected; }

// Only the flag changes; the stack of open targets stays as it is. Switch while no target is open,
// since EndTarget would otherwise hand a target begun on one backend to the other.
void SetActiveGraphicsApi(GraphicsApi api) { detail::direct3d12 = (api == GraphicsApi::DirectX12); }

// Answers from the flag, not from the selection. After SelectGraphicsApi("dx12") and before
// activation this still says OpenGL, while SelectedGraphicsApi says DirectX12.
GraphicsApi ActiveGraphicsApi() {
    return detail::direct3d12 ? GraphicsApi::DirectX12 : GraphicsApi::OpenGL;
}

void BeginTarget(RenderTexture target) {
    // Pushed before the forward, because the macro returns and nothing after it would run.
    OpenTargets().push_back(target);
    QUORIN_RHI_FORWARD_BOTH(BeginTarget(target));
}

// Ends the innermost target and resumes the one around it. Begin A, begin B, end: B is popped, the
// backend ends its target and then begins A again. A second end empties the stack and nothing is
// resumed. The backend's BeginTarget is called directly, since the wrapper above would push A a
// second time.
void EndTarget() {
    auto& targets = OpenTargets();
    // An end without a begin must not pop an empty vector, which is undefined; the backend is
    // still told to end.
    if (!targets.empty()) targets.pop_back();
#ifdef _WIN32
    if (detail::direct3d12) {
        d3d12::EndTarget();
        if (!targets.empty()) d3d12::BeginTarget(targets.back());
        return;
    }
#endif
    // The flag is tested here too, so off Windows with Direct3D 12 marked active the call only
    // pops the stack and OpenGL is left alone, as with the forwarding macro.
    if (!detail::direct3d12) opengl::EndTarget();
    if (!targets.empty() && !detail::direct3d12) opengl::BeginTarget(targets.back());
}

void DestroyMesh(Mesh mesh) {
    // A nonzero pool sends the mesh back to the geometry pool, and the backend's DestroyMesh is
    // not called for it. Pool 0 goes to the backend.
    if (mesh.pool != 0) {
        ReleasePooledMesh(mesh);
        return;
    }
    QUORIN_RHI_FORWARD_BOTH(DestroyMesh(mesh));
}

// Written out instead of using the macro, whose return would skip the notice to the frame state.
// That notice comes last, after the backend has its new size, and is given whichever backend is
// active.
void ResizeWindowViewport(int width, int height) {
#ifdef _WIN32
    if (detail::direct3d12) d3d12::ResizeWindowViewport(width, height);
#endif
    if (!detail::direct3d12) opengl::ResizeWindowViewport(width, height);
    detail::WindowResized(width, height);
}

// On Windows the Direct3D 12 device (d3d12/device_d3d12_win32.cpp) has them.
#ifndef _WIN32
bool OpenDirect3D12(void*, int, int, int, bool) {
    // Opening fails here whatever the arguments, which are left unnamed because none is used. The
    // warning is logged before the caller gets its false.
    platform::LogMessage(platform::LogLevel::Warning,
                         "DIRECTX 12: o Windows nao tem o d3d12.dll ou o dxgi.dll");
    return false;
}

// These three are empty so that callers can link and call them on each platform without a check of
// their own.
void PresentDirect3D12() {}
void ResizeDirect3D12(int, int) {}
void CloseDirect3D12() {}
#endif

// State
void SetCulling(bool enabled) { QUORIN_RHI_FORWARD_BOTH(SetCulling(enabled)); }
void SetDepthWrite(bool enabled) { QUORIN_RHI_FORWARD_BOTH(SetDepthWrite(enabled)); }
void SetDepthTest(bool enabled) { QUORIN_RHI_FORWARD_BOTH(SetDepthTest(enabled)); }
void SetColorWrite(bool r, bool g, bool b, bool a) {
    QUORIN_RHI_FORWARD_BOTH(SetColorWrite(r, g, b, a));
}
void SetWireframe(bool enabled) { QUORIN_RHI_FORWARD_BOTH(SetWireframe(enabled)); }
void BeginBlend(Blend mode) { QUORIN_RHI_FORWARD_BOTH(BeginBlend(mode)); }
void EndBlend() { QUORIN_RHI_FORWARD_BOTH(EndBlend()); }
// Direct3D 12 has no counterpart, so while it is active this does nothing.
void SetBlending(bool enabled) { QUORIN_RHI_FORWARD(SetBlending(enabled)); }
void SetDepthCompare(DepthCompare compare) { QUORIN_RHI_FORWARD_BOTH(SetDepthCompare(compare)); }
DepthCompare DepthCompareInUse() { QUORIN_RHI_FORWARD_BOTH(DepthCompareInUse()); }
void SetAlphaToCoverage(bool enabled) { QUORIN_RHI_FORWARD_BOTH(SetAlphaToCoverage(enabled)); }
// The rectangle is recorded for the shared draw state as well as sent to the backend. Scissors do
// not nest as targets do: a second begin overwrites the first, and the next end switches clipping
// off without bringing the outer rectangle back.
void BeginScissor(int x, int y, int width, int height) {
    detail::drawState.scissorActive = true;
    detail::drawState.scissorX = x;
    detail::drawState.scissorY = y;
    detail::drawState.scissorWidth = width;
    detail::drawState.scissorHeight = height;
    QUORIN_RHI_FORWARD_BOTH(BeginScissor(x, y, width, height));
}
void EndScissor() {
    // Only the flag is cleared. The last rectangle stays in the draw state, so a reader must test
    // scissorActive before using it.
    detail::drawState.scissorActive = false;
    QUORIN_RHI_FORWARD_BOTH(EndScissor());
}
std::uint64_t GraphicsContext() { QUORIN_RHI_FORWARD_BOTH(GraphicsContext()); }
std::string AdapterName() { QUORIN_RHI_FORWARD_BOTH(AdapterName()); }
std::string DriverVersion() { QUORIN_RHI_FORWARD_BOTH(DriverVersion()); }
// When the empty answer is given, the result is false and current and peak keep whatever the
// caller had in them, so test the result first.
bool VideoMemoryUsage(std::uint64_t& current, std::uint64_t& peak) {
    QUORIN_RHI_FORWARD_BOTH(VideoMemoryUsage(current, peak));
}
void PrepareContext(int width, int height) {
    QUORIN_RHI_FORWARD_BOTH(PrepareContext(width, height));
}
void PrepareDefaults() { QUORIN_RHI_FORWARD_BOTH(PrepareDefaults()); }

// Programs and uniforms
Shader CreateProgram(const char* vertexText, const char* fragmentText) {
    QUORIN_RHI_FORWARD_BOTH(CreateProgram(vertexText, fragmentText));
}
unsigned DefaultProgramId() { QUORIN_RHI_FORWARD_BOTH(DefaultProgramId()); }
Shader DefaultProgram() { QUORIN_RHI_FORWARD_BOTH(DefaultProgram()); }
int UniformLocation(Shader shader, const char* name) {
    QUORIN_RHI_FORWARD_BOTH(UniformLocation(shader, name));
}
int AttributeLocation(Shader shader, const char* name) {
    QUORIN_RHI_FORWARD_BOTH(AttributeLocation(shader, name));
}
// Names its shader, unlike WriteUniform below.
void SetUniform(Shader shader, int location, const void* data, UniformType type, int count) {
    QUORIN_RHI_FORWARD_BOTH(SetUniform(shader, location, data, type, count));
}
void SetUniformMatrix(Shader shader, int location, Matrix matrix) {
    QUORIN_RHI_FORWARD_BOTH(SetUniformMatrix(shader, location, matrix));
}
void UseProgram(unsigned id) { QUORIN_RHI_FORWARD_BOTH(UseProgram(id)); }
void StopProgram() { QUORIN_RHI_FORWARD_BOTH(StopProgram()); }
// Takes no shader, so the location is meant for the program put in use with UseProgram; call that
// first.
void WriteUniform(int location, const void* data, UniformType type, int count) {
    QUORIN_RHI_FORWARD_BOTH(WriteUniform(location, data, type, count));
}
void WriteUniformMatrix(int location, Matrix matrix) {
    QUORIN_RHI_FORWARD_BOTH(WriteUniformMatrix(location, matrix));
}
void WriteUniformMatrices(int location, const Matrix* matrices, int count) {
    QUORIN_RHI_FORWARD_BOTH(WriteUniformMatrices(location, matrices, count));
}
void CopyUniforms(Shader from, Shader to) { QUORIN_RHI_FORWARD_BOTH(CopyUniforms(from, to)); }
void BeginBatchProgram(Shader shader) { QUORIN_RHI_FORWARD_BOTH(BeginBatchProgram(shader)); }
void EndBatchProgram() { QUORIN_RHI_FORWARD_BOTH(EndBatchProgram()); }
void DestroyProgram(unsigned id) { QUORIN_RHI_FORWARD_BOTH(DestroyProgram(id)); }

// Textures
Texture CreateTexture(Image image) { QUORIN_RHI_FORWARD_BOTH(CreateTexture(image)); }
Texture LoadTextureFile(const char* path) { QUORIN_RHI_FORWARD_BOTH(LoadTextureFile(path)); }
Texture LoadTextureMemory(const char* fileType, const unsigned char* bytes, int size) {
    QUORIN_RHI_FORWARD_BOTH(LoadTextureMemory(fileType, bytes, size));
}
// Returns a bare id, not a Texture, so the caller has to remember the size and format itself.
unsigned CreateSrgbTexture(Image image) { QUORIN_RHI_FORWARD_BOTH(CreateSrgbTexture(image)); }
unsigned CreateCompressedTexture(unsigned format, int width, int height,
                                 const TextureLevels& levels) {
    QUORIN_RHI_FORWARD_BOTH(CreateCompressedTexture(format, width, height, levels));
}
// The id goes in by value and only a bool comes back, so the texture goes on under the same id and
// whoever holds it needs no update.
bool ReplaceCompressedTexture(unsigned id, unsigned format, int width, int height,
                              const TextureLevels& levels) {
    QUORIN_RHI_FORWARD_BOTH(ReplaceCompressedTexture(id, format, width, height, levels));
}
unsigned CreatePartialTexture(unsigned format, int width, int height, int levelCount,
                              int firstLevel, const TextureLevels& levels) {
    QUORIN_RHI_FORWARD_BOTH(
        CreatePartialTexture(format, width, height, levelCount, firstLevel, levels));
}
bool SetPartialTextureLevels(unsigned id, unsigned format, int width, int height, int levelCount,
                             int firstLevel, const TextureLevels& levels) {
    QUORIN_RHI_FORWARD_BOTH(
        SetPartialTextureLevels(id, format, width, height, levelCount, firstLevel, levels));
}
// The empty answer to a capability question is false, so a caller that asks first takes its path
// without the feature.
bool CompressedTexturesSupported() { QUORIN_RHI_FORWARD_BOTH(CompressedTexturesSupported()); }
unsigned CreateTextureStorage(const void* pixels, int width, int height, int format, int levels) {
    QUORIN_RHI_FORWARD_BOTH(CreateTextureStorage(pixels, width, height, format, levels));
}
unsigned CreateDepthTexture(int width, int height) {
    QUORIN_RHI_FORWARD_BOTH(CreateDepthTexture(width, height));
}
unsigned CreateDepthRenderbuffer(int width, int height) {
    QUORIN_RHI_FORWARD_BOTH(CreateDepthRenderbuffer(width, height));
}
// No size is passed, so the amount read from pixels has to follow from the texture's own fields. A
// buffer that is too short cannot be noticed here.
void WriteTexture(Texture texture, const void* pixels) {
    QUORIN_RHI_FORWARD_BOTH(WriteTexture(texture, pixels));
}
void WriteTextureLevels(Texture texture, const void* pixels, int levels) {
    QUORIN_RHI_FORWARD_BOTH(WriteTextureLevels(texture, pixels, levels));
}
// Takes the texture by reference, unlike its neighbours, so the backend can update the caller's
// struct. Pass the one that is kept, not a copy.
void GenerateMipmaps(Texture& texture) { QUORIN_RHI_FORWARD_BOTH(GenerateMipmaps(texture)); }
void SetFilter(Texture texture, Filter filter) {
    QUORIN_RHI_FORWARD_BOTH(SetFilter(texture, filter));
}
void SetWrap(Texture texture, Wrap wrap) { QUORIN_RHI_FORWARD_BOTH(SetWrap(texture, wrap)); }
void SetSamplerParameter(unsigned id, SamplerParameter parameter, int value) {
    QUORIN_RHI_FORWARD_BOTH(SetSamplerParameter(id, parameter, value));
}
float SamplerAnisotropy(unsigned id) { QUORIN_RHI_FORWARD_BOTH(SamplerAnisotropy(id)); }
Image ReadTexture(Texture texture) { QUORIN_RHI_FORWARD_BOTH(ReadTexture(texture)); }
// OpenGL only. While Direct3D 12 is active the Image comes back empty, so check it before touching
// its pixels; ReadScreen goes to both backends.
Image ReadTargetPixels(int x, int y, int width, int height) {
    QUORIN_RHI_FORWARD(ReadTargetPixels(x, y, width, height));
}
Image ReadScreen(int width, int height) { QUORIN_RHI_FORWARD_BOTH(ReadScreen(width, height)); }
bool SaveScreen(int width, int height, const char* path) {
    QUORIN_RHI_FORWARD_BOTH(SaveScreen(width, height, path));
}
unsigned DefaultTextureId() { QUORIN_RHI_FORWARD_BOTH(DefaultTextureId()); }
void BindTexture(int unit, unsigned id) { QUORIN_RHI_FORWARD_BOTH(BindTexture(unit, id)); }
void UnbindTexture(int unit) { QUORIN_RHI_FORWARD_BOTH(UnbindTexture(unit)); }
// Half of a two-step bind: the unit chosen here is the one BindSelectedTexture then fills.
// BindTexture names the unit and the id in one call.
void SelectTextureSlot(int unit) { QUORIN_RHI_FORWARD_BOTH(SelectTextureSlot(unit)); }
void BindSelectedTexture(unsigned id) { QUORIN_RHI_FORWARD_BOTH(BindSelectedTexture(id)); }
void DestroyTexture(unsigned id) { QUORIN_RHI_FORWARD_BOTH(DestroyTexture(id)); }

// Render targets and framebuffers
RenderTexture CreateRenderTarget(int width, int height) {
    QUORIN_RHI_FORWARD_BOTH(CreateRenderTarget(width, height));
}
void ClearTarget(Color color) { QUORIN_RHI_FORWARD_BOTH(ClearTarget(color)); }
unsigned CreateFramebuffer() { QUORIN_RHI_FORWARD_BOTH(CreateFramebuffer()); }
void BindFramebuffer(unsigned id) { QUORIN_RHI_FORWARD_BOTH(BindFramebuffer(id)); }
void UnbindFramebuffer() { QUORIN_RHI_FORWARD_BOTH(UnbindFramebuffer()); }
// The object is a plain number, which does not tell whether it came from CreateDepthTexture or
// CreateDepthRenderbuffer, so its kind has to be passed along.
void AttachTexture(unsigned framebuffer, unsigned object, Attachment attachment,
                   AttachmentKind kind, int mipLevel) {
    QUORIN_RHI_FORWARD_BOTH(AttachTexture(framebuffer, object, attachment, kind, mipLevel));
}
bool FramebufferComplete(unsigned framebuffer) {
    QUORIN_RHI_FORWARD_BOTH(FramebufferComplete(framebuffer));
}
void DestroyFramebuffer(unsigned framebuffer) {
    QUORIN_RHI_FORWARD_BOTH(DestroyFramebuffer(framebuffer));
}
bool TargetsSupported() { QUORIN_RHI_FORWARD_BOTH(TargetsSupported()); }
int MaxSamples() { QUORIN_RHI_FORWARD_BOTH(MaxSamples()); }
unsigned CreateMultisampleRenderbuffer(int width, int height, int samples,
                                       RenderbufferFormat format) {
    QUORIN_RHI_FORWARD_BOTH(CreateMultisampleRenderbuffer(width, height, samples, format));
}
void DetachRenderbuffers(unsigned framebuffer) {
    QUORIN_RHI_FORWARD_BOTH(DetachRenderbuffers(framebuffer));
}
void DestroyRenderbuffer(unsigned id) { QUORIN_RHI_FORWARD_BOTH(DestroyRenderbuffer(id)); }
// Both rectangles are given as corners, not as origin and size: a region 100 wide that starts at x
// = 10 is passed as 10 and 110. BeginScissor takes a width and height instead.
void CopyTarget(unsigned from, unsigned to, int srcX0, int srcY0, int srcX1, int srcY1, int dstX0,
                int dstY0, int dstX1, int dstY1, CopyMask mask) {
    QUORIN_RHI_FORWARD_BOTH(
        CopyTarget(from, to, srcX0, srcY0, srcX1, srcY1, dstX0, dstY0, dstX1, dstY1, mask));
}

// Buffers, vertex arrays and draws
void CreateMeshBuffers(Mesh& mesh, bool dynamic) {
    // The mesh is a reference so that the backend can store what it creates in the caller's own
    // Mesh.
    QUORIN_RHI_FORWARD_BOTH(CreateMeshBuffers(mesh, dynamic));
}
void WriteMeshBuffer(const Mesh& mesh, int slot, const void* data, int size, int offset) {
    QUORIN_RHI_FORWARD_BOTH(WriteMeshBuffer(mesh, slot, data, size, offset));
}
void DrawMeshWith(const Mesh& mesh, const Material& material, Matrix transform) {
    QUORIN_RHI_FORWARD_BOTH(DrawMeshWith(mesh, material, transform));
}
void DrawMeshInstances(const Mesh& mesh, const Material& material, const Matrix* transforms,
                       int count) {
    QUORIN_RHI_FORWARD_BOTH(DrawMeshInstances(mesh, material, transforms, count));
}
Material DefaultMaterial() { QUORIN_RHI_FORWARD_BOTH(DefaultMaterial()); }
Mesh CubeMesh(float width, float height, float length) {
    QUORIN_RHI_FORWARD_BOTH(CubeMesh(width, height, length));
}
unsigned CreateVertexBuffer(const void* data, int size, bool dynamic) {
    QUORIN_RHI_FORWARD_BOTH(CreateVertexBuffer(data, size, dynamic));
}
void WriteVertexBuffer(unsigned id, const void* data, int size, int offset) {
    QUORIN_RHI_FORWARD_BOTH(WriteVertexBuffer(id, data, size, offset));
}
void RenewVertexBuffer(unsigned id, int size) {
    QUORIN_RHI_FORWARD_BOTH(RenewVertexBuffer(id, size));
}
void DestroyVertexBuffer(unsigned id) { QUORIN_RHI_FORWARD_BOTH(DestroyVertexBuffer(id)); }
void BindVertexBuffer(unsigned id) { QUORIN_RHI_FORWARD_BOTH(BindVertexBuffer(id)); }
void UnbindVertexBuffer() { QUORIN_RHI_FORWARD_BOTH(UnbindVertexBuffer()); }
unsigned CreateVertexArray() { QUORIN_RHI_FORWARD_BOTH(CreateVertexArray()); }
void DestroyVertexArray(unsigned id) { QUORIN_RHI_FORWARD_BOTH(DestroyVertexArray(id)); }
bool BindVertexArray(unsigned id) { QUORIN_RHI_FORWARD_BOTH(BindVertexArray(id)); }
void UnbindVertexArray() { QUORIN_RHI_FORWARD_BOTH(UnbindVertexArray()); }
void EnableVertexAttribute(unsigned location) {
    QUORIN_RHI_FORWARD_BOTH(EnableVertexAttribute(location));
}
// Names no buffer: as in OpenGL, it describes the vertex buffer bound at that moment, so
// BindVertexBuffer comes first. Stride and offset are in bytes there. For three position floats
// followed by two more, the stride is 20 and the second attribute starts at offset 12.
void SetVertexAttribute(unsigned location, int components, ComponentType type, bool normalised,
                        int stride, int offset) {
    QUORIN_RHI_FORWARD_BOTH(
        SetVertexAttribute(location, components, type, normalised, stride, offset));
}
// In OpenGL's terms, divisor 0 steps the attribute per vertex and 1 steps it once per instance.
void SetAttributeDivisor(unsigned location, int divisor) {
    QUORIN_RHI_FORWARD_BOTH(SetAttributeDivisor(location, divisor));
}
void DisableVertexAttribute(unsigned location, const float* constant) {
    QUORIN_RHI_FORWARD_BOTH(DisableVertexAttribute(location, constant));
}
unsigned CreateIndexBuffer(const void* data, int size) {
    QUORIN_RHI_FORWARD_BOTH(CreateIndexBuffer(data, size));
}
void DrawArrays(int first, int count) { QUORIN_RHI_FORWARD_BOTH(DrawArrays(first, count)); }
void DrawElements(int first, int count) { QUORIN_RHI_FORWARD_BOTH(DrawElements(first, count)); }
void DrawArraysInstanced(int first, int count, int instances) {
    QUORIN_RHI_FORWARD_BOTH(DrawArraysInstanced(first, count, instances));
}
void DrawElementsInstanced(int first, int count, int instances) {
    QUORIN_RHI_FORWARD_BOTH(DrawElementsInstanced(first, count, instances));
}
// The base vertex is added to each index, so index 5 with base 100 reads vertex 105. That lets
// meshes share one buffer and keep indices that start at 0.
void DrawElementsBase(int first, int count, int baseVertex, int instances, int baseInstance) {
    QUORIN_RHI_FORWARD_BOTH(DrawElementsBase(first, count, baseVertex, instances, baseInstance));
}
bool BaseInstanceSupported() { QUORIN_RHI_FORWARD_BOTH(BaseInstanceSupported()); }
void MultiDrawElementsBase(const IndexedDraw* draws, int count) {
    QUORIN_RHI_FORWARD_BOTH(MultiDrawElementsBase(draws, count));
}
void Draw(Primitive primitive, int first, int count) {
    QUORIN_RHI_FORWARD_BOTH(Draw(primitive, first, count));
}
void DrawIndexed(Primitive primitive, int count, IndexType type, std::uint64_t offset) {
    QUORIN_RHI_FORWARD_BOTH(DrawIndexed(primitive, count, type, offset));
}
void WriteFreshBuffer(unsigned id, const void* data, int size, int offset) {
    QUORIN_RHI_FORWARD_BOTH(WriteFreshBuffer(id, data, size, offset));
}
// Direct3D 12 executes its frame's command list at present.
void SubmitQueued() { QUORIN_RHI_FORWARD(SubmitQueued()); }

// GPU culling
bool GpuCullingSupported() { QUORIN_RHI_FORWARD_BOTH(GpuCullingSupported()); }
bool BuildDepthPyramid() { QUORIN_RHI_FORWARD_BOTH(BuildDepthPyramid()); }
// The number of draws is not passed, so it has to follow from runStarts and runCount; the arrays
// must agree with each other.
bool CullRuns(const IndexedDraw* draws, const CullBox* boxes, const int* runStarts, int runCount,
              const float* viewProjection) {
    QUORIN_RHI_FORWARD_BOTH(CullRuns(draws, boxes, runStarts, runCount, viewProjection));
}
// Takes only a run's number, so it depends on the runs given to CullRuns before it.
void DrawCulledRun(int run) { QUORIN_RHI_FORWARD_BOTH(DrawCulledRun(run)); }

// Frames and devices
std::uint64_t FrameMark() { QUORIN_RHI_FORWARD_BOTH(FrameMark()); }
// The mark must come from FrameMark on the same backend; it means nothing to the other one.
bool FrameRetired(std::uint64_t mark) { QUORIN_RHI_FORWARD_BOTH(FrameRetired(mark)); }
std::uint64_t DeviceGeneration() { QUORIN_RHI_FORWARD_BOTH(DeviceGeneration()); }

// Queries
bool TimersSupported() { QUORIN_RHI_FORWARD_BOTH(TimersSupported()); }
bool OcclusionQueriesSupported() { QUORIN_RHI_FORWARD_BOTH(OcclusionQueriesSupported()); }
unsigned CreateQuery() { QUORIN_RHI_FORWARD_BOTH(CreateQuery()); }
void DestroyQuery(unsigned id) { QUORIN_RHI_FORWARD_BOTH(DestroyQuery(id)); }
// The result arrives later: write, wait until QueryReady says true, then read QueryTime. In
// OpenGL, reading sooner makes the CPU wait for the GPU.
void WriteTimestamp(unsigned id) { QUORIN_RHI_FORWARD_BOTH(WriteTimestamp(id)); }
void BeginOcclusionQuery(unsigned id) { QUORIN_RHI_FORWARD_BOTH(BeginOcclusionQuery(id)); }
// Takes no id and ends the query that is open, so finish one before beginning the next.
void EndOcclusionQuery() { QUORIN_RHI_FORWARD_BOTH(EndOcclusionQuery()); }
bool QueryReady(unsigned id) { QUORIN_RHI_FORWARD_BOTH(QueryReady(id)); }
// 64 bits wide, unlike QueryValue: OpenGL timestamps count nanoseconds, and a 32-bit int would
// overflow after about 2.1 seconds.
std::uint64_t QueryTime(unsigned id) { QUORIN_RHI_FORWARD_BOTH(QueryTime(id)); }
int QueryValue(unsigned id) { QUORIN_RHI_FORWARD_BOTH(QueryValue(id)); }

#undef QUORIN_RHI_FORWARD

}  // namespace quorin::core::rhi
