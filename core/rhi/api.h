#pragma once
// The one flat graphics interface every drawing part of the engine calls.
// Each operation forwards to the active backend (OpenGL 3.3 here; the
// Direct3D 12 backend joins through the same names). Main thread only.

#include <cstdint>
#include <string>

#include "core/rhi/types.h"

namespace quorin::core::rhi {

namespace detail {
// The active backend: true when every call goes to Direct3D 12.
extern bool direct3d12;
}  // namespace detail

// Selection, read by the window when it opens.
// "DirectX 12" for DirectX12, "OpenGL" for any other value.
const char* GraphicsApiName(GraphicsApi api);
void SelectGraphicsApi(GraphicsApi api);
// "gl" or "dx12" exactly; anything else (or null) returns false and keeps the selection.
bool SelectGraphicsApi(const char* option);
GraphicsApi SelectedGraphicsApi();
void SetActiveGraphicsApi(GraphicsApi api);
GraphicsApi ActiveGraphicsApi();

// Operations with logic of their own in the dispatch layer.
// Targets nest: ending the inner one resumes the outer one.
void BeginTarget(RenderTexture target);
void EndTarget();
// Pooled meshes go back to their pool, others to the backend.
void DestroyMesh(Mesh mesh);
// Resizes the backend's surface and the window viewport, then the frame state.
void ResizeWindowViewport(int width, int height);

// Direct3D 12 window operations, not dispatched. On this platform the library
// is absent: OpenDirect3D12 logs it and returns false.
bool OpenDirect3D12(void* nativeWindow, int width, int height, int samples, bool vsync);
void PresentDirect3D12();
void ResizeDirect3D12(int width, int height);
void CloseDirect3D12();

// State
void SetCulling(bool enabled);
void SetDepthWrite(bool enabled);
void SetDepthTest(bool enabled);
void SetColorWrite(bool r, bool g, bool b, bool a);
void SetWireframe(bool enabled);
void BeginBlend(Blend mode);
void EndBlend();
// Blending on or off, keeping the blend mode; the context starts with it on.
// Direct3D 12 keeps blending.
void SetBlending(bool enabled);
void SetDepthCompare(DepthCompare compare);
DepthCompare DepthCompareInUse();
void SetAlphaToCoverage(bool enabled);
void BeginScissor(int x, int y, int width, int height);
void EndScissor();
std::uint64_t GraphicsContext();
std::string AdapterName();
std::string DriverVersion();
bool VideoMemoryUsage(std::uint64_t& current, std::uint64_t& peak);
void PrepareContext(int width, int height);
void PrepareDefaults();

// Programs and uniforms
Shader CreateProgram(const char* vertexText, const char* fragmentText);
unsigned DefaultProgramId();
Shader DefaultProgram();
int UniformLocation(Shader shader, const char* name);
int AttributeLocation(Shader shader, const char* name);
void SetUniform(Shader shader, int location, const void* data, UniformType type, int count);
void SetUniformMatrix(Shader shader, int location, Matrix matrix);
void UseProgram(unsigned id);
void StopProgram();
void WriteUniform(int location, const void* data, UniformType type, int count);
void WriteUniformMatrix(int location, Matrix matrix);
void WriteUniformMatrices(int location, const Matrix* matrices, int count);
void CopyUniforms(Shader from, Shader to);
void BeginBatchProgram(Shader shader);
void EndBatchProgram();
void DestroyProgram(unsigned id);

// Textures
Texture CreateTexture(Image image);
Texture LoadTextureFile(const char* path);
Texture LoadTextureMemory(const char* fileType, const unsigned char* bytes, int size);
unsigned CreateSrgbTexture(Image image);
unsigned CreateCompressedTexture(unsigned format, int width, int height,
                                 const TextureLevels& levels);
bool ReplaceCompressedTexture(unsigned id, unsigned format, int width, int height,
                              const TextureLevels& levels);
unsigned CreatePartialTexture(unsigned format, int width, int height, int levelCount,
                              int firstLevel, const TextureLevels& levels);
bool SetPartialTextureLevels(unsigned id, unsigned format, int width, int height, int levelCount,
                             int firstLevel, const TextureLevels& levels);
bool CompressedTexturesSupported();
unsigned CreateTextureStorage(const void* pixels, int width, int height, int format, int levels);
unsigned CreateDepthTexture(int width, int height);
unsigned CreateDepthRenderbuffer(int width, int height);
void WriteTexture(Texture texture, const void* pixels);
// Replaces the pixels of the texture's first `levels` mip levels from one block
// holding them finest first (the layout CreateTexture takes an image's levels
// in); the texture must already hold that many levels.
void WriteTextureLevels(Texture texture, const void* pixels, int levels);
void GenerateMipmaps(Texture& texture);
void SetFilter(Texture texture, Filter filter);
void SetWrap(Texture texture, Wrap wrap);
void SetSamplerParameter(unsigned id, SamplerParameter parameter, int value);
float SamplerAnisotropy(unsigned id);
Image ReadTexture(Texture texture);
Image ReadScreen(int width, int height);
// The pixels of a box of the current target (top-left origin, y down), rows
// top first, alpha 255; the batch is drawn first. Nothing when the box is not
// inside the target, and on Direct3D 12.
Image ReadTargetPixels(int x, int y, int width, int height);
bool SaveScreen(int width, int height, const char* path);
unsigned DefaultTextureId();
void BindTexture(int unit, unsigned id);
void UnbindTexture(int unit);
void SelectTextureSlot(int unit);
void BindSelectedTexture(unsigned id);
void DestroyTexture(unsigned id);

// Render targets and framebuffers
RenderTexture CreateRenderTarget(int width, int height);
void ClearTarget(Color color);
unsigned CreateFramebuffer();
void BindFramebuffer(unsigned id);
void UnbindFramebuffer();
void AttachTexture(unsigned framebuffer, unsigned object, Attachment attachment,
                   AttachmentKind kind, int mipLevel);
bool FramebufferComplete(unsigned framebuffer);
void DestroyFramebuffer(unsigned framebuffer);
bool TargetsSupported();
int MaxSamples();
unsigned CreateMultisampleRenderbuffer(int width, int height, int samples,
                                       RenderbufferFormat format);
void DetachRenderbuffers(unsigned framebuffer);
void DestroyRenderbuffer(unsigned id);
void CopyTarget(unsigned from, unsigned to, int srcX0, int srcY0, int srcX1, int srcY1, int dstX0,
                int dstY0, int dstX1, int dstY1, CopyMask mask);

// Buffers, vertex arrays and draws
void CreateMeshBuffers(Mesh& mesh, bool dynamic);
void WriteMeshBuffer(const Mesh& mesh, int slot, const void* data, int size, int offset);
void DrawMeshWith(const Mesh& mesh, const Material& material, Matrix transform);
void DrawMeshInstances(const Mesh& mesh, const Material& material, const Matrix* transforms,
                       int count);
Material DefaultMaterial();
Mesh CubeMesh(float width, float height, float length);
unsigned CreateVertexBuffer(const void* data, int size, bool dynamic);
void WriteVertexBuffer(unsigned id, const void* data, int size, int offset);
void RenewVertexBuffer(unsigned id, int size);
void DestroyVertexBuffer(unsigned id);
void BindVertexBuffer(unsigned id);
void UnbindVertexBuffer();
unsigned CreateVertexArray();
void DestroyVertexArray(unsigned id);
bool BindVertexArray(unsigned id);
void UnbindVertexArray();
void EnableVertexAttribute(unsigned location);
void SetVertexAttribute(unsigned location, int components, ComponentType type, bool normalised,
                        int stride, int offset);
void SetAttributeDivisor(unsigned location, int divisor);
void DisableVertexAttribute(unsigned location, const float* constant);
unsigned CreateIndexBuffer(const void* data, int size);
void DrawArrays(int first, int count);
void DrawElements(int first, int count);
void DrawArraysInstanced(int first, int count, int instances);
void DrawElementsInstanced(int first, int count, int instances);
void DrawElementsBase(int first, int count, int baseVertex, int instances, int baseInstance);
bool BaseInstanceSupported();
void MultiDrawElementsBase(const IndexedDraw* draws, int count);
void Draw(Primitive primitive, int first, int count);
void DrawIndexed(Primitive primitive, int count, IndexType type, std::uint64_t offset);
// Hands the device the commands given so far without waiting for them.
void SubmitQueued();
void WriteFreshBuffer(unsigned id, const void* data, int size, int offset);

// GPU culling
bool GpuCullingSupported();
bool BuildDepthPyramid();
bool CullRuns(const IndexedDraw* draws, const CullBox* boxes, const int* runStarts, int runCount,
              const float* viewProjection);
void DrawCulledRun(int run);

// Frames and devices
std::uint64_t FrameMark();
bool FrameRetired(std::uint64_t mark);
std::uint64_t DeviceGeneration();

// Queries
bool TimersSupported();
bool OcclusionQueriesSupported();
unsigned CreateQuery();
void DestroyQuery(unsigned id);
void WriteTimestamp(unsigned id);
void BeginOcclusionQuery(unsigned id);
void EndOcclusionQuery();
bool QueryReady(unsigned id);
std::uint64_t QueryTime(unsigned id);
int QueryValue(unsigned id);

}  // namespace quorin::core::rhi
