// Direct3D 12 meshes: a mesh's arrays as buffers of one vertex array, the
// material binding of mesh draws, instanced mesh draws and the default
// material. Everything goes through the backend's own buffer, program and
// draw operations.

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/platform/log.h"
#include "core/rhi/d3d12/backend_d3d12.h"
#include "core/rhi/d3d12/context_d3d12.h"
#include "core/rhi/frame_state.h"
#include "core/rhi/immediate.h"

namespace quorin::core::rhi::d3d12 {

using platform::LogLevel;
using platform::LogMessage;

namespace {

// The first pose buffer of a frame has room for 65,536 matrices of 64 bytes; InstancePoses doubles
// from here when that is not enough.
constexpr std::uint64_t kFirstPoseBytes = 0x400000;

// Makes one buffer and points one attribute at it. The attribute call takes no buffer id, so it
// relies on the buffer created just before it being the bound one; nothing may be bound between
// the two. Stride and offset are both 0 because each buffer holds a single attribute from its
// first byte.
unsigned Buffer(const void* data, std::size_t size, bool dynamic, unsigned location, int components,
                ComponentType type, bool normalised) {
    const unsigned id = CreateVertexBuffer(data, static_cast<int>(size), dynamic);
    d3d12::SetVertexAttribute(location, components, type, normalised, 0, 0);
    EnableVertexAttribute(location);
    return id;
}

// Gives an attribute without a buffer one fixed value. Components the caller leaves out come from
// (0, 0, 0, 1): three ones become (1, 1, 1, 1), and two zeros become (0, 0, 0, 1).
void Constant(unsigned location, const float* value, int components) {
    float four[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    for (int i = 0; i < components && i < 4; ++i) four[i] = value[i];
    DisableVertexAttribute(location, four);
}

// A shader without a location table answers -1 for every index. The uniform writers drop negative
// locations, so callers may pass the result on untested.
int Loc(const Material& material, int index) {
    return material.shader.locs != nullptr ? material.shader.locs[index] : -1;
}

// The program has to be made current first, since the uniform writes below go to the current
// program's copies. Colour bytes become fractions of 255, so a channel of 51 is written as 0.2.
void UseMaterial(const Material& material, const Matrix& view, const Matrix& projection) {
    UseProgram(material.shader.id);
    if (material.maps != nullptr) {
        for (int map = 0; map < 2; ++map) {
            // The colour locations of the two maps sit next to each other in the table, so the map
            // number is simply added.
            const int location = Loc(material, LocColorDiffuse + map);
            if (location == -1) continue;
            const Color k = material.maps[map].color;
            const float v[4] = {k.r / 255.0f, k.g / 255.0f, k.b / 255.0f, k.a / 255.0f};
            d3d12::WriteUniform(location, v, UniformType::Vec4, 1);
        }
    }
    if (Loc(material, LocMatrixView) != -1) WriteUniformMatrix(Loc(material, LocMatrixView), view);
    if (Loc(material, LocMatrixProjection) != -1)
        WriteUniformMatrix(Loc(material, LocMatrixProjection), projection);
}

// One index serves three purposes: the map, the texture unit and the offset from LocMapFirst. A
// texture in map 2 is bound at unit 2, and the sampler listed at LocMapFirst + 2 is told to read
// unit 2. Maps whose texture id is 0 leave their unit as it was.
void BindMaps(const Material& material) {
    if (material.maps == nullptr) return;
    for (int i = 0; i < kMaterialMaps; ++i) {
        if (material.maps[i].texture.id == 0) continue;
        BindTexture(i, material.maps[i].texture.id);
        d3d12::WriteUniform(Loc(material, LocMapFirst + i), &i, UniformType::Int, 1);
    }
}

// Undoes BindMaps with the same test on the texture id, so the maps must not change between the
// two calls. After StopProgram no program is current, and uniform writes no longer reach anything.
void Unbind(const Material& material) {
    if (material.maps != nullptr) {
        for (int i = 0; i < kMaterialMaps; ++i) {
            if (material.maps[i].texture.id != 0) UnbindTexture(i);
        }
    }
    UnbindVertexArray();
    UnbindVertexBuffer();
    StopProgram();
}

// The uniform slot limits how many matrices are stored: a skeleton with more bones than the
// shader's array has elements is cut at the end of the array.
void WriteBones(const Mesh& mesh, const Material& material) {
    if (Loc(material, LocBoneMatrices) != -1 && mesh.boneMatrices != nullptr) {
        WriteUniformMatrices(Loc(material, LocBoneMatrices), mesh.boneMatrices, mesh.boneCount);
    }
}

// The pool is tested first, so a pooled mesh that still has its own index array is drawn from the
// pool. Twelve triangles give 36 indices; without a pool or indices the vertex count decides
// instead.
void DrawMesh(const Mesh& mesh, int instances) {
    const int indexCount = mesh.triangleCount * 3;
    if (mesh.pool != 0) {
        DrawElementsBase(mesh.poolFirstIndex, indexCount, mesh.poolFirstVertex, instances, 0);
    } else if (mesh.indices != nullptr) {
        DrawElementsInstanced(0, indexCount, instances);
    } else {
        DrawArraysInstanced(0, mesh.vertexCount, instances);
    }
}

bool PosesThroughCopyList() {
    // Read once: "QUORIN_D3D12_POSES" off only when it starts with '0'.
    static const bool on = [] {
        // An unset or empty variable leaves the switch on. The result is kept for the life of the
        // process, so setting the variable after the first call changes nothing.
        const char* value = std::getenv("QUORIN_D3D12_POSES");
        return value == nullptr || value[0] != '0';
    }();
    return on;
}

// The instance transforms, transposed (one 64-byte row set per instance),
// in this frame's instance-pose buffer through the copy list, or straight
// from upload memory when the switch is off, there is no copy queue or the
// buffer cannot grow. 0 without memory.
std::uint64_t InstancePoses(const Matrix* transforms, int count) {
    Context& c = Ctx();
    // A count of zero or less still asks for 16 bytes, so the size requested is not zero;
    // DrawMeshInstances turns such counts away earlier.
    const std::uint64_t size =
        count > 0 ? std::uint64_t{64} * static_cast<std::uint64_t>(count) : 16;
    const UploadSpan span = Allocate(size, 16);
    if (span.cpu == nullptr) return 0;
    for (int i = 0; i < count; ++i) {
        const Matrix columns = ops::Transpose(transforms[i]);
        std::memcpy(span.cpu + std::size_t{64} * static_cast<std::size_t>(i), &columns.m0, 64);
    }
    // The copy list is asked for only when the switch is on and there is something to copy.
    // Without it the upload address itself is a valid source for the draw.
    ID3D12GraphicsCommandList* copy = PosesThroughCopyList() && count > 0 ? CopyList() : nullptr;
    if (copy == nullptr) return span.gpu;
    Frame& frame = c.frames[c.frameIndex];
    // Only the space reserved is rounded up to 256 bytes, not the copy. Three instances take 192
    // bytes and reserve 256; five take 320 and reserve 512.
    const std::uint64_t rounded = (size + 255) / 256 * 256;
    // posesUsed grows only by amounts that passed this test, so the unsigned subtraction does not
    // wrap.
    if (frame.poses == nullptr || frame.poseCapacity - frame.posesUsed < rounded) {
        // Doubles until the request fits: with a 4 MiB buffer and a request of 20 MiB the capacity
        // goes through 8 and 16 to 32 MiB.
        std::uint64_t capacity = frame.poseCapacity != 0 ? frame.poseCapacity * 2 : kFirstPoseBytes;
        while (capacity < rounded) capacity *= 2;
        // Buffers in the common state are promoted implicitly when a command uses them, which is
        // why no barrier is recorded here for the copy.
        ID3D12Resource* grown =
            CreateBuffer(capacity, D3D12_HEAP_TYPE_DEFAULT, D3D12_RESOURCE_STATE_COMMON);
        if (grown == nullptr) return span.gpu;
        // Draws of this frame may still read the old buffer: it goes with the frame.
        if (frame.poses != nullptr) ReleaseLater(frame.poses);
        frame.poses = grown;
        frame.poseCapacity = capacity;
        // Poses written earlier are not moved over. Draws that were given their addresses go on
        // reading the old buffer, so the new one starts empty.
        frame.posesUsed = 0;
    }
    copy->CopyBufferRegion(frame.poses, frame.posesUsed, span.resource, span.offset, size);
    Copied(size);
    // The address must be taken before posesUsed moves on, or it would point past the matrices
    // just copied.
    const std::uint64_t address = frame.poses->GetGPUVirtualAddress() + frame.posesUsed;
    frame.posesUsed += rounded;
    return address;
}

// A live static buffer record of count x 64 bytes at `address`, owning no
// memory; destroying it frees only the id.
unsigned BorrowedBuffer(std::uint64_t address, int count) {
    Context& c = Ctx();
    std::uint32_t id = 0;
    // Takes ids off the free list until one is usable. Entries that are 0, out of range or live
    // again are thrown away, not put back.
    while (!c.freeBuffers.empty() && id == 0) {
        const std::uint32_t candidate = c.freeBuffers.back();
        c.freeBuffers.pop_back();
        if (candidate != 0 && candidate < c.buffers.size() && !c.buffers[candidate].live)
            id = candidate;
    }
    if (id == 0) {
        c.buffers.emplace_back();
        id = static_cast<std::uint32_t>(c.buffers.size() - 1);
    }
    // The reference is taken only now because emplace_back may have moved the table. The record is
    // then cleared, so a reused id keeps nothing of its former buffer.
    BufferRecord& r = c.buffers[id];
    r = BufferRecord{};
    r.live = true;
    r.borrowed = true;
    r.capacity = std::uint64_t{64} * static_cast<std::uint64_t>(count);
    r.gpu = address;
    return id;
}

}  // namespace

// The vertex array is created and bound before any buffer, so that the attributes set below are
// recorded in it. Buffer slots and attribute locations differ at the end: slot 6 holds the
// indices, so bone ids use slot 7 at location 6 and bone weights slot 8 at location 7.
void CreateMeshBuffers(Mesh& mesh, bool dynamic) {
    if (mesh.vaoId != 0) {
        LogMessage(LogLevel::Warning, "VAO: [ID %i] Trying to re-load an already loaded mesh",
                   static_cast<int>(mesh.vaoId));
        return;
    }
    // Zeroed memory makes 0 mean "no buffer" for each array the mesh lacks. The mesh owns the
    // table and DestroyMesh frees it; if the allocation fails, vaoId is still 0.
    mesh.vboId = static_cast<unsigned*>(std::calloc(kMeshBufferSlots, sizeof(unsigned)));
    if (mesh.vboId == nullptr) return;
    mesh.vaoId = CreateVertexArray();
    BindVertexArray(mesh.vaoId);
    // A negative count becomes 0 before the cast, which would otherwise turn it into a huge size.
    // With 24 vertices the positions take 288 bytes and the colours 96.
    const std::size_t n = static_cast<std::size_t>(mesh.vertexCount > 0 ? mesh.vertexCount : 0);
    const ComponentType f = ComponentType::Float;
    const ComponentType b = ComponentType::UnsignedByte;
    // The animated copy wins over the original positions when there is one, and normals follow the
    // same rule.
    mesh.vboId[0] = Buffer(mesh.animVertices != nullptr ? mesh.animVertices : mesh.vertices, n * 12,
                           dynamic, 0, 3, f, false);
    mesh.vboId[1] = Buffer(mesh.texcoords, n * 8, dynamic, 1, 2, f, false);
    if (mesh.normals != nullptr) {
        mesh.vboId[2] = Buffer(mesh.animNormals != nullptr ? mesh.animNormals : mesh.normals,
                               n * 12, dynamic, 2, 3, f, false);
    } else {
        const float one[3] = {1.0f, 1.0f, 1.0f};
        Constant(2, one, 3);
    }
    if (mesh.colors != nullptr) {
        // Colour bytes are normalised, so 255 reaches the shader as 1.0. The bone ids below are
        // bytes too but are not normalised, since they are indices.
        mesh.vboId[3] = Buffer(mesh.colors, n * 4, dynamic, 3, 4, b, true);
    } else {
        const float one[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        Constant(3, one, 4);
    }
    const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (mesh.tangents != nullptr) {
        mesh.vboId[4] = Buffer(mesh.tangents, n * 16, dynamic, 4, 4, f, false);
    } else {
        Constant(4, zero, 4);
    }
    if (mesh.texcoords2 != nullptr) {
        mesh.vboId[5] = Buffer(mesh.texcoords2, n * 8, dynamic, 5, 2, f, false);
    } else {
        Constant(5, zero, 2);
    }
    if (mesh.boneIds != nullptr) {
        mesh.vboId[7] = Buffer(mesh.boneIds, n * 4, dynamic, 6, 4, b, false);
    } else {
        Constant(6, zero, 4);
    }
    if (mesh.boneWeights != nullptr) {
        mesh.vboId[8] = Buffer(mesh.boneWeights, n * 16, dynamic, 7, 4, f, false);
    } else {
        DisableVertexAttribute(7, nullptr);
    }
    if (mesh.indices != nullptr) {
        // Six bytes per triangle are three 16-bit indices, so 12 triangles take 72 bytes.
        mesh.vboId[6] = CreateIndexBuffer(mesh.indices, static_cast<int>(mesh.triangleCount) * 6);
    }
    if (mesh.vaoId != 0) {
        LogMessage(LogLevel::Info, "VAO: [ID %i] Mesh uploaded successfully to VRAM (GPU)",
                   static_cast<int>(mesh.vaoId));
    } else {
        LogMessage(LogLevel::Info, "VBO: Mesh uploaded successfully to VRAM (GPU)");
    }
    UnbindVertexArray();
}

// The slot is the one used in CreateMeshBuffers, for instance 0 for positions. Size and offset are
// bytes and are passed on unchecked.
void WriteMeshBuffer(const Mesh& mesh, int slot, const void* data, int size, int offset) {
    if (mesh.vboId == nullptr || slot < 0 || slot >= kMeshBufferSlots) return;
    WriteVertexBuffer(mesh.vboId[slot], data, size, offset);
}

// The products apply from left to right: the mesh's transform, the shape batch's transform, the
// view and then the projection. The view and projection are copied at the start and written back
// at the end, so the draw leaves that state as it found it.
void DrawMeshWith(const Mesh& mesh, const Material& material, Matrix transform) {
    const Matrix view = detail::drawState.modelView;
    const Matrix projection = detail::drawState.projection;
    UseMaterial(material, view, projection);
    const Matrix model = ops::Multiply(transform, Shapes().transform);
    if (Loc(material, LocMatrixModel) != -1)
        WriteUniformMatrix(Loc(material, LocMatrixModel), model);
    const Matrix modelView = ops::Multiply(model, view);
    if (Loc(material, LocMatrixNormal) != -1) {
        // The inverse transpose keeps normals perpendicular to the surface under uneven scaling: a
        // scale of 2 along x multiplies the normal's x by 0.5.
        WriteUniformMatrix(Loc(material, LocMatrixNormal), ops::Transpose(ops::Invert(model)));
    }
    WriteBones(mesh, material);
    BindMaps(material);
    BindVertexArray(mesh.vaoId);
    WriteUniformMatrix(Loc(material, LocMatrixMvp), ops::Multiply(modelView, projection));
    DrawMesh(mesh, 1);
    Unbind(material);
    detail::drawState.modelView = view;
    detail::drawState.projection = projection;
}

void DrawMeshInstances(const Mesh& mesh, const Material& material, const Matrix* transforms,
                       int count) {
    if (count <= 0 || transforms == nullptr) return;
    const Matrix view = detail::drawState.modelView;
    const Matrix projection = detail::drawState.projection;
    UseMaterial(material, view, projection);
    BindVertexArray(mesh.vaoId);
    const std::uint64_t address = InstancePoses(transforms, count);
    // A record that only lends the poses' address to the mesh's vertex array
    // for this draw; it owns no memory.
    const unsigned instances = address != 0 ? BorrowedBuffer(address, count) : 0;
    const int base = Loc(material, LocMatrixModel);
    VertexArrayRecord* va = CurrentVertexArray();
    std::vector<VertexAttribute> saved;
    // Without a model-matrix location the shader reads no instance rows; the
    // mesh's own attributes at locations 0 to 2 stay as they are.
    if (instances != 0 && va != nullptr && base >= 0) {
        BindVertexBuffer(instances);
        for (int i = 0; i < 4; ++i) {
            // A matrix fills four consecutive locations: base 8 uses 8 to 11, with its rows at
            // byte offsets 0, 16, 32 and 48 of each 64-byte instance. Locations beyond the limit
            // are skipped without saving anything.
            const auto location = static_cast<unsigned>(base + i);
            if (location >= static_cast<unsigned>(kVertexLocations)) continue;
            saved.push_back(va->attributes[location]);
            d3d12::SetVertexAttribute(location, 4, ComponentType::Float, false, 64, i * 16);
            // A divisor of 1 advances the row once per instance, not once per vertex.
            SetAttributeDivisor(location, 1);
            EnableVertexAttribute(location);
        }
        UnbindVertexBuffer();
    }
    // Each instance brings its own model matrix through the rows, so the uniform holds only the
    // batch transform, view and projection.
    const Matrix modelView = ops::Multiply(Shapes().transform, view);
    if (Loc(material, LocMatrixNormal) != -1)
        WriteUniformMatrix(Loc(material, LocMatrixNormal), ops::Identity());
    WriteBones(mesh, material);
    BindMaps(material);
    BindVertexArray(mesh.vaoId);
    WriteUniformMatrix(Loc(material, LocMatrixMvp), ops::Multiply(modelView, projection));
    DrawMesh(mesh, count);
    if (va != nullptr) {
        // The vertex array keeps no reference to the record that goes now.
        std::size_t k = 0;
        // The skip must match the one used when saving; only then does saved[k] return to the
        // location it came from.
        for (int i = 0; i < 4 && k < saved.size(); ++i) {
            const auto location = static_cast<unsigned>(base + i);
            if (location >= static_cast<unsigned>(kVertexLocations)) continue;
            va->attributes[location] = saved[k++];
        }
        // Draws rebuild what they made from the instance rows.
        if (!saved.empty()) {
            ++va->layoutGeneration;
            ++va->bindingGeneration;
        }
    }
    Unbind(material);
    DestroyVertexBuffer(instances);
}

// The mesh arrives by value, so the caller's copy keeps pointers and ids that are no longer valid
// and must not be used again. The arrays must come from the malloc family; null ones are fine for
// free.
void DestroyMesh(Mesh mesh) {
    UnbindVertexArray();
    DestroyVertexArray(mesh.vaoId);
    LogMessage(LogLevel::Info, "VAO: [ID %i] Unloaded vertex array data from VRAM (GPU)",
               static_cast<int>(mesh.vaoId));
    if (mesh.vboId != nullptr) {
        for (int i = 0; i < kMeshBufferSlots; ++i) DestroyVertexBuffer(mesh.vboId[i]);
    }
    std::free(mesh.vboId);
    std::free(mesh.vertices);
    std::free(mesh.texcoords);
    std::free(mesh.normals);
    std::free(mesh.colors);
    std::free(mesh.tangents);
    std::free(mesh.texcoords2);
    std::free(mesh.indices);
    std::free(mesh.animVertices);
    std::free(mesh.animNormals);
    std::free(mesh.boneWeights);
    std::free(mesh.boneIds);
    std::free(mesh.boneMatrices);
}

// The caller owns the map array, but the shader's location table belongs to the default program
// and must not be freed. Zeroed maps have texture id 0, which BindMaps skips. If the allocation
// fails the maps stay null, which the material functions here accept.
Material DefaultMaterial() {
    Material material;
    material.shader = DefaultProgram();
    material.maps = static_cast<MaterialMap*>(std::calloc(kMaterialMaps, sizeof(MaterialMap)));
    if (material.maps == nullptr) return material;
    material.maps[0].texture = Texture{DefaultTextureId(), 1, 1, 1, 7};
    material.maps[0].color = Color{255, 255, 255, 255};
    material.maps[1].color = Color{255, 255, 255, 255};
    return material;
}

// The returned mesh owns its arrays and buffers, and DestroyMesh lets both go.
Mesh CubeMesh(float width, float height, float length) {
    Mesh mesh = detail::CubeMeshData(width, height, length);
    CreateMeshBuffers(mesh, false);
    return mesh;
}

}  // namespace quorin::core::rhi::d3d12
