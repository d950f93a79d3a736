#include "core/rhi/api.h"

#include <cstring>
#include <vector>

#include "core/platform/log.h"
#include "core/rhi/frame_state.h"
#include "core/rhi/geometry_pool.h"
#include "core/rhi/opengl/backend_gl.h"

namespace quorin::core::rhi {

namespace detail {
bool direct3d12 = false;
}  // namespace detail

namespace {

GraphicsApi selected = GraphicsApi::OpenGL;

std::vector<RenderTexture>& OpenTargets() {
    static std::vector<RenderTexture> targets;
    return targets;
}

// What a call answers while the active backend is one this build lacks: the
// empty value of its result. Only Direct3D 12 can be missing, and it never
// becomes active here because OpenDirect3D12 fails first.
template <typename T>
T Missing() {
    return T{};
}
template <>
void Missing<void>() {}

}  // namespace

#define QUORIN_RHI_FORWARD(call)                                          \
    do {                                                                  \
        if (detail::direct3d12) return Missing<decltype(opengl::call)>(); \
        return opengl::call;                                              \
    } while (0)

const char* GraphicsApiName(GraphicsApi api) {
    return api == GraphicsApi::DirectX12 ? "DirectX 12" : "OpenGL";
}

void SelectGraphicsApi(GraphicsApi api) { selected = api; }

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

void SetActiveGraphicsApi(GraphicsApi api) { detail::direct3d12 = (api == GraphicsApi::DirectX12); }

GraphicsApi ActiveGraphicsApi() {
    return detail::direct3d12 ? GraphicsApi::DirectX12 : GraphicsApi::OpenGL;
}

void BeginTarget(RenderTexture target) {
    OpenTargets().push_back(target);
    QUORIN_RHI_FORWARD(BeginTarget(target));
}

void EndTarget() {
    auto& targets = OpenTargets();
    if (!targets.empty()) targets.pop_back();
    if (!detail::direct3d12) opengl::EndTarget();
    if (!targets.empty() && !detail::direct3d12) opengl::BeginTarget(targets.back());
}

void DestroyMesh(Mesh mesh) {
    if (mesh.pool != 0) {
        ReleasePooledMesh(mesh);
        return;
    }
    QUORIN_RHI_FORWARD(DestroyMesh(mesh));
}

void ResizeWindowViewport(int width, int height) {
    if (!detail::direct3d12) opengl::ResizeWindowViewport(width, height);
    detail::WindowResized(width, height);
}

bool OpenDirect3D12(void*, int, int, int, bool) {
    platform::LogMessage(platform::LogLevel::Warning,
                         "DIRECTX 12: o Windows nao tem o d3d12.dll ou o dxgi.dll");
    return false;
}

void PresentDirect3D12() {}
void ResizeDirect3D12(int, int) {}
void CloseDirect3D12() {}

// State
void SetCulling(bool enabled) { QUORIN_RHI_FORWARD(SetCulling(enabled)); }
void SetDepthWrite(bool enabled) { QUORIN_RHI_FORWARD(SetDepthWrite(enabled)); }
void SetDepthTest(bool enabled) { QUORIN_RHI_FORWARD(SetDepthTest(enabled)); }
void SetColorWrite(bool r, bool g, bool b, bool a) {
    QUORIN_RHI_FORWARD(SetColorWrite(r, g, b, a));
}
void SetWireframe(bool enabled) { QUORIN_RHI_FORWARD(SetWireframe(enabled)); }
void BeginBlend(Blend mode) { QUORIN_RHI_FORWARD(BeginBlend(mode)); }
void EndBlend() { QUORIN_RHI_FORWARD(EndBlend()); }
void SetDepthCompare(DepthCompare compare) { QUORIN_RHI_FORWARD(SetDepthCompare(compare)); }
DepthCompare DepthCompareInUse() { QUORIN_RHI_FORWARD(DepthCompareInUse()); }
void SetAlphaToCoverage(bool enabled) { QUORIN_RHI_FORWARD(SetAlphaToCoverage(enabled)); }
void BeginScissor(int x, int y, int width, int height) {
    QUORIN_RHI_FORWARD(BeginScissor(x, y, width, height));
}
void EndScissor() { QUORIN_RHI_FORWARD(EndScissor()); }
std::uint64_t GraphicsContext() { QUORIN_RHI_FORWARD(GraphicsContext()); }
std::string AdapterName() { QUORIN_RHI_FORWARD(AdapterName()); }
std::string DriverVersion() { QUORIN_RHI_FORWARD(DriverVersion()); }
bool VideoMemoryUsage(std::uint64_t& current, std::uint64_t& peak) {
    QUORIN_RHI_FORWARD(VideoMemoryUsage(current, peak));
}
void PrepareContext(int width, int height) { QUORIN_RHI_FORWARD(PrepareContext(width, height)); }
void PrepareDefaults() { QUORIN_RHI_FORWARD(PrepareDefaults()); }

// Programs and uniforms
Shader CreateProgram(const char* vertexText, const char* fragmentText) {
    QUORIN_RHI_FORWARD(CreateProgram(vertexText, fragmentText));
}
unsigned DefaultProgramId() { QUORIN_RHI_FORWARD(DefaultProgramId()); }
Shader DefaultProgram() { QUORIN_RHI_FORWARD(DefaultProgram()); }
int UniformLocation(Shader shader, const char* name) {
    QUORIN_RHI_FORWARD(UniformLocation(shader, name));
}
int AttributeLocation(Shader shader, const char* name) {
    QUORIN_RHI_FORWARD(AttributeLocation(shader, name));
}
void SetUniform(Shader shader, int location, const void* data, UniformType type, int count) {
    QUORIN_RHI_FORWARD(SetUniform(shader, location, data, type, count));
}
void SetUniformMatrix(Shader shader, int location, Matrix matrix) {
    QUORIN_RHI_FORWARD(SetUniformMatrix(shader, location, matrix));
}
void UseProgram(unsigned id) { QUORIN_RHI_FORWARD(UseProgram(id)); }
void StopProgram() { QUORIN_RHI_FORWARD(StopProgram()); }
void WriteUniform(int location, const void* data, UniformType type, int count) {
    QUORIN_RHI_FORWARD(WriteUniform(location, data, type, count));
}
void WriteUniformMatrix(int location, Matrix matrix) {
    QUORIN_RHI_FORWARD(WriteUniformMatrix(location, matrix));
}
void WriteUniformMatrices(int location, const Matrix* matrices, int count) {
    QUORIN_RHI_FORWARD(WriteUniformMatrices(location, matrices, count));
}
void CopyUniforms(Shader from, Shader to) { QUORIN_RHI_FORWARD(CopyUniforms(from, to)); }
void BeginBatchProgram(Shader shader) { QUORIN_RHI_FORWARD(BeginBatchProgram(shader)); }
void EndBatchProgram() { QUORIN_RHI_FORWARD(EndBatchProgram()); }
void DestroyProgram(unsigned id) { QUORIN_RHI_FORWARD(DestroyProgram(id)); }

// Textures
Texture CreateTexture(Image image) { QUORIN_RHI_FORWARD(CreateTexture(image)); }
Texture LoadTextureFile(const char* path) { QUORIN_RHI_FORWARD(LoadTextureFile(path)); }
Texture LoadTextureMemory(const char* fileType, const unsigned char* bytes, int size) {
    QUORIN_RHI_FORWARD(LoadTextureMemory(fileType, bytes, size));
}
unsigned CreateSrgbTexture(Image image) { QUORIN_RHI_FORWARD(CreateSrgbTexture(image)); }
unsigned CreateCompressedTexture(unsigned format, int width, int height,
                                 const TextureLevels& levels) {
    QUORIN_RHI_FORWARD(CreateCompressedTexture(format, width, height, levels));
}
bool ReplaceCompressedTexture(unsigned id, unsigned format, int width, int height,
                              const TextureLevels& levels) {
    QUORIN_RHI_FORWARD(ReplaceCompressedTexture(id, format, width, height, levels));
}
unsigned CreatePartialTexture(unsigned format, int width, int height, int levelCount,
                              int firstLevel, const TextureLevels& levels) {
    QUORIN_RHI_FORWARD(CreatePartialTexture(format, width, height, levelCount, firstLevel, levels));
}
bool SetPartialTextureLevels(unsigned id, unsigned format, int width, int height, int levelCount,
                             int firstLevel, const TextureLevels& levels) {
    QUORIN_RHI_FORWARD(
        SetPartialTextureLevels(id, format, width, height, levelCount, firstLevel, levels));
}
bool CompressedTexturesSupported() { QUORIN_RHI_FORWARD(CompressedTexturesSupported()); }
unsigned CreateTextureStorage(const void* pixels, int width, int height, int format, int levels) {
    QUORIN_RHI_FORWARD(CreateTextureStorage(pixels, width, height, format, levels));
}
unsigned CreateDepthTexture(int width, int height) {
    QUORIN_RHI_FORWARD(CreateDepthTexture(width, height));
}
unsigned CreateDepthRenderbuffer(int width, int height) {
    QUORIN_RHI_FORWARD(CreateDepthRenderbuffer(width, height));
}
void WriteTexture(Texture texture, const void* pixels) {
    QUORIN_RHI_FORWARD(WriteTexture(texture, pixels));
}
void GenerateMipmaps(Texture& texture) { QUORIN_RHI_FORWARD(GenerateMipmaps(texture)); }
void SetFilter(Texture texture, Filter filter) { QUORIN_RHI_FORWARD(SetFilter(texture, filter)); }
void SetWrap(Texture texture, Wrap wrap) { QUORIN_RHI_FORWARD(SetWrap(texture, wrap)); }
void SetSamplerParameter(unsigned id, SamplerParameter parameter, int value) {
    QUORIN_RHI_FORWARD(SetSamplerParameter(id, parameter, value));
}
float SamplerAnisotropy(unsigned id) { QUORIN_RHI_FORWARD(SamplerAnisotropy(id)); }
Image ReadTexture(Texture texture) { QUORIN_RHI_FORWARD(ReadTexture(texture)); }
Image ReadScreen(int width, int height) { QUORIN_RHI_FORWARD(ReadScreen(width, height)); }
bool SaveScreen(int width, int height, const char* path) {
    QUORIN_RHI_FORWARD(SaveScreen(width, height, path));
}
unsigned DefaultTextureId() { QUORIN_RHI_FORWARD(DefaultTextureId()); }
void BindTexture(int unit, unsigned id) { QUORIN_RHI_FORWARD(BindTexture(unit, id)); }
void UnbindTexture(int unit) { QUORIN_RHI_FORWARD(UnbindTexture(unit)); }
void SelectTextureSlot(int unit) { QUORIN_RHI_FORWARD(SelectTextureSlot(unit)); }
void BindSelectedTexture(unsigned id) { QUORIN_RHI_FORWARD(BindSelectedTexture(id)); }
void DestroyTexture(unsigned id) { QUORIN_RHI_FORWARD(DestroyTexture(id)); }

// Render targets and framebuffers
RenderTexture CreateRenderTarget(int width, int height) {
    QUORIN_RHI_FORWARD(CreateRenderTarget(width, height));
}
void ClearTarget(Color color) { QUORIN_RHI_FORWARD(ClearTarget(color)); }
unsigned CreateFramebuffer() { QUORIN_RHI_FORWARD(CreateFramebuffer()); }
void BindFramebuffer(unsigned id) { QUORIN_RHI_FORWARD(BindFramebuffer(id)); }
void UnbindFramebuffer() { QUORIN_RHI_FORWARD(UnbindFramebuffer()); }
void AttachTexture(unsigned framebuffer, unsigned object, Attachment attachment,
                   AttachmentKind kind, int mipLevel) {
    QUORIN_RHI_FORWARD(AttachTexture(framebuffer, object, attachment, kind, mipLevel));
}
bool FramebufferComplete(unsigned framebuffer) {
    QUORIN_RHI_FORWARD(FramebufferComplete(framebuffer));
}
void DestroyFramebuffer(unsigned framebuffer) {
    QUORIN_RHI_FORWARD(DestroyFramebuffer(framebuffer));
}
bool TargetsSupported() { QUORIN_RHI_FORWARD(TargetsSupported()); }
int MaxSamples() { QUORIN_RHI_FORWARD(MaxSamples()); }
unsigned CreateMultisampleRenderbuffer(int width, int height, int samples,
                                       RenderbufferFormat format) {
    QUORIN_RHI_FORWARD(CreateMultisampleRenderbuffer(width, height, samples, format));
}
void DetachRenderbuffers(unsigned framebuffer) {
    QUORIN_RHI_FORWARD(DetachRenderbuffers(framebuffer));
}
void DestroyRenderbuffer(unsigned id) { QUORIN_RHI_FORWARD(DestroyRenderbuffer(id)); }
void CopyTarget(unsigned from, unsigned to, int srcX0, int srcY0, int srcX1, int srcY1, int dstX0,
                int dstY0, int dstX1, int dstY1, CopyMask mask) {
    QUORIN_RHI_FORWARD(
        CopyTarget(from, to, srcX0, srcY0, srcX1, srcY1, dstX0, dstY0, dstX1, dstY1, mask));
}

// Buffers, vertex arrays and draws
void CreateMeshBuffers(Mesh& mesh, bool dynamic) {
    QUORIN_RHI_FORWARD(CreateMeshBuffers(mesh, dynamic));
}
void WriteMeshBuffer(const Mesh& mesh, int slot, const void* data, int size, int offset) {
    QUORIN_RHI_FORWARD(WriteMeshBuffer(mesh, slot, data, size, offset));
}
void DrawMeshWith(const Mesh& mesh, const Material& material, Matrix transform) {
    QUORIN_RHI_FORWARD(DrawMeshWith(mesh, material, transform));
}
void DrawMeshInstances(const Mesh& mesh, const Material& material, const Matrix* transforms,
                       int count) {
    QUORIN_RHI_FORWARD(DrawMeshInstances(mesh, material, transforms, count));
}
Material DefaultMaterial() { QUORIN_RHI_FORWARD(DefaultMaterial()); }
Mesh CubeMesh(float width, float height, float length) {
    QUORIN_RHI_FORWARD(CubeMesh(width, height, length));
}
unsigned CreateVertexBuffer(const void* data, int size, bool dynamic) {
    QUORIN_RHI_FORWARD(CreateVertexBuffer(data, size, dynamic));
}
void WriteVertexBuffer(unsigned id, const void* data, int size, int offset) {
    QUORIN_RHI_FORWARD(WriteVertexBuffer(id, data, size, offset));
}
void RenewVertexBuffer(unsigned id, int size) { QUORIN_RHI_FORWARD(RenewVertexBuffer(id, size)); }
void DestroyVertexBuffer(unsigned id) { QUORIN_RHI_FORWARD(DestroyVertexBuffer(id)); }
void BindVertexBuffer(unsigned id) { QUORIN_RHI_FORWARD(BindVertexBuffer(id)); }
void UnbindVertexBuffer() { QUORIN_RHI_FORWARD(UnbindVertexBuffer()); }
unsigned CreateVertexArray() { QUORIN_RHI_FORWARD(CreateVertexArray()); }
void DestroyVertexArray(unsigned id) { QUORIN_RHI_FORWARD(DestroyVertexArray(id)); }
bool BindVertexArray(unsigned id) { QUORIN_RHI_FORWARD(BindVertexArray(id)); }
void UnbindVertexArray() { QUORIN_RHI_FORWARD(UnbindVertexArray()); }
void EnableVertexAttribute(unsigned location) {
    QUORIN_RHI_FORWARD(EnableVertexAttribute(location));
}
void SetVertexAttribute(unsigned location, int components, ComponentType type, bool normalised,
                        int stride, int offset) {
    QUORIN_RHI_FORWARD(SetVertexAttribute(location, components, type, normalised, stride, offset));
}
void SetAttributeDivisor(unsigned location, int divisor) {
    QUORIN_RHI_FORWARD(SetAttributeDivisor(location, divisor));
}
void DisableVertexAttribute(unsigned location, const float* constant) {
    QUORIN_RHI_FORWARD(DisableVertexAttribute(location, constant));
}
unsigned CreateIndexBuffer(const void* data, int size) {
    QUORIN_RHI_FORWARD(CreateIndexBuffer(data, size));
}
void DrawArrays(int first, int count) { QUORIN_RHI_FORWARD(DrawArrays(first, count)); }
void DrawElements(int first, int count) { QUORIN_RHI_FORWARD(DrawElements(first, count)); }
void DrawArraysInstanced(int first, int count, int instances) {
    QUORIN_RHI_FORWARD(DrawArraysInstanced(first, count, instances));
}
void DrawElementsInstanced(int first, int count, int instances) {
    QUORIN_RHI_FORWARD(DrawElementsInstanced(first, count, instances));
}
void DrawElementsBase(int first, int count, int baseVertex, int instances, int baseInstance) {
    QUORIN_RHI_FORWARD(DrawElementsBase(first, count, baseVertex, instances, baseInstance));
}
bool BaseInstanceSupported() { QUORIN_RHI_FORWARD(BaseInstanceSupported()); }
void MultiDrawElementsBase(const IndexedDraw* draws, int count) {
    QUORIN_RHI_FORWARD(MultiDrawElementsBase(draws, count));
}
void Draw(Primitive primitive, int first, int count) {
    QUORIN_RHI_FORWARD(Draw(primitive, first, count));
}
void DrawIndexed(Primitive primitive, int count, IndexType type, std::uint64_t offset) {
    QUORIN_RHI_FORWARD(DrawIndexed(primitive, count, type, offset));
}
void WriteFreshBuffer(unsigned id, const void* data, int size, int offset) {
    QUORIN_RHI_FORWARD(WriteFreshBuffer(id, data, size, offset));
}

// GPU culling
bool GpuCullingSupported() { QUORIN_RHI_FORWARD(GpuCullingSupported()); }
bool BuildDepthPyramid() { QUORIN_RHI_FORWARD(BuildDepthPyramid()); }
bool CullRuns(const IndexedDraw* draws, const CullBox* boxes, const int* runStarts, int runCount,
              const float* viewProjection) {
    QUORIN_RHI_FORWARD(CullRuns(draws, boxes, runStarts, runCount, viewProjection));
}
void DrawCulledRun(int run) { QUORIN_RHI_FORWARD(DrawCulledRun(run)); }

// Frames and devices
std::uint64_t FrameMark() { QUORIN_RHI_FORWARD(FrameMark()); }
bool FrameRetired(std::uint64_t mark) { QUORIN_RHI_FORWARD(FrameRetired(mark)); }
std::uint64_t DeviceGeneration() { QUORIN_RHI_FORWARD(DeviceGeneration()); }

// Queries
bool TimersSupported() { QUORIN_RHI_FORWARD(TimersSupported()); }
bool OcclusionQueriesSupported() { QUORIN_RHI_FORWARD(OcclusionQueriesSupported()); }
unsigned CreateQuery() { QUORIN_RHI_FORWARD(CreateQuery()); }
void DestroyQuery(unsigned id) { QUORIN_RHI_FORWARD(DestroyQuery(id)); }
void WriteTimestamp(unsigned id) { QUORIN_RHI_FORWARD(WriteTimestamp(id)); }
void BeginOcclusionQuery(unsigned id) { QUORIN_RHI_FORWARD(BeginOcclusionQuery(id)); }
void EndOcclusionQuery() { QUORIN_RHI_FORWARD(EndOcclusionQuery()); }
bool QueryReady(unsigned id) { QUORIN_RHI_FORWARD(QueryReady(id)); }
std::uint64_t QueryTime(unsigned id) { QUORIN_RHI_FORWARD(QueryTime(id)); }
int QueryValue(unsigned id) { QUORIN_RHI_FORWARD(QueryValue(id)); }

#undef QUORIN_RHI_FORWARD

}  // namespace quorin::core::rhi
