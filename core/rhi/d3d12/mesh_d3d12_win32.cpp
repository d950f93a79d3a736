// Direct3D 12 meshes: a mesh's arrays as buffers of one vertex array, the
// material binding of mesh draws, instanced mesh draws and the default
// material. Everything goes through the backend's own buffer, program and
// draw operations.

#include <cstdlib>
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

unsigned Buffer(const void* data, std::size_t size, bool dynamic, unsigned location, int components,
                ComponentType type, bool normalised) {
    const unsigned id = CreateVertexBuffer(data, static_cast<int>(size), dynamic);
    SetVertexAttribute(location, components, type, normalised, 0, 0);
    EnableVertexAttribute(location);
    return id;
}

void Constant(unsigned location, const float* value, int components) {
    float four[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    for (int i = 0; i < components && i < 4; ++i) four[i] = value[i];
    DisableVertexAttribute(location, four);
}

int Loc(const Material& material, int index) {
    return material.shader.locs != nullptr ? material.shader.locs[index] : -1;
}

void UseMaterial(const Material& material, const Matrix& view, const Matrix& projection) {
    UseProgram(material.shader.id);
    if (material.maps != nullptr) {
        for (int map = 0; map < 2; ++map) {
            const int location = Loc(material, LocColorDiffuse + map);
            if (location == -1) continue;
            const Color k = material.maps[map].color;
            const float v[4] = {k.r / 255.0f, k.g / 255.0f, k.b / 255.0f, k.a / 255.0f};
            WriteUniform(location, v, UniformType::Vec4, 1);
        }
    }
    if (Loc(material, LocMatrixView) != -1) WriteUniformMatrix(Loc(material, LocMatrixView), view);
    if (Loc(material, LocMatrixProjection) != -1)
        WriteUniformMatrix(Loc(material, LocMatrixProjection), projection);
}

void BindMaps(const Material& material) {
    if (material.maps == nullptr) return;
    for (int i = 0; i < kMaterialMaps; ++i) {
        if (material.maps[i].texture.id == 0) continue;
        BindTexture(i, material.maps[i].texture.id);
        WriteUniform(Loc(material, LocMapFirst + i), &i, UniformType::Int, 1);
    }
}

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

void WriteBones(const Mesh& mesh, const Material& material) {
    if (Loc(material, LocBoneMatrices) != -1 && mesh.boneMatrices != nullptr) {
        WriteUniformMatrices(Loc(material, LocBoneMatrices), mesh.boneMatrices, mesh.boneCount);
    }
}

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

}  // namespace

void CreateMeshBuffers(Mesh& mesh, bool dynamic) {
    if (mesh.vaoId != 0) {
        LogMessage(LogLevel::Warning, "VAO: [ID %i] Trying to re-load an already loaded mesh",
                   static_cast<int>(mesh.vaoId));
        return;
    }
    mesh.vboId = static_cast<unsigned*>(std::calloc(kMeshBufferSlots, sizeof(unsigned)));
    if (mesh.vboId == nullptr) return;
    mesh.vaoId = CreateVertexArray();
    BindVertexArray(mesh.vaoId);
    const std::size_t n = static_cast<std::size_t>(mesh.vertexCount > 0 ? mesh.vertexCount : 0);
    const ComponentType f = ComponentType::Float;
    const ComponentType b = ComponentType::UnsignedByte;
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

void WriteMeshBuffer(const Mesh& mesh, int slot, const void* data, int size, int offset) {
    if (mesh.vboId == nullptr || slot < 0 || slot >= kMeshBufferSlots) return;
    WriteVertexBuffer(mesh.vboId[slot], data, size, offset);
}

void DrawMeshWith(const Mesh& mesh, const Material& material, Matrix transform) {
    const Matrix view = detail::drawState.modelView;
    const Matrix projection = detail::drawState.projection;
    UseMaterial(material, view, projection);
    const Matrix model = ops::Multiply(transform, Shapes().transform);
    if (Loc(material, LocMatrixModel) != -1)
        WriteUniformMatrix(Loc(material, LocMatrixModel), model);
    const Matrix modelView = ops::Multiply(model, view);
    if (Loc(material, LocMatrixNormal) != -1) {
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
    std::vector<Matrix> columns(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        columns[static_cast<std::size_t>(i)] = ops::Transpose(transforms[i]);
    }
    // The transforms live in a dynamic buffer: its bytes go to this frame's
    // upload memory at the draw, so the buffer can go right after it.
    BindVertexArray(mesh.vaoId);
    const unsigned instances =
        CreateVertexBuffer(columns.data(), static_cast<int>(columns.size() * sizeof(Matrix)), true);
    const int base = Loc(material, LocMatrixModel);
    VertexArrayRecord* va = CurrentVertexArray();
    std::vector<VertexAttribute> saved;
    if (base >= 0 && va != nullptr) {
        for (int i = 0; i < 4 && base + i < kVertexLocations; ++i) {
            const auto location = static_cast<unsigned>(base + i);
            saved.push_back(va->attributes[location]);
            SetVertexAttribute(location, 4, ComponentType::Float, false, 64, i * 16);
            SetAttributeDivisor(location, 1);
            EnableVertexAttribute(location);
        }
    }
    const Matrix modelView = ops::Multiply(Shapes().transform, view);
    if (Loc(material, LocMatrixNormal) != -1)
        WriteUniformMatrix(Loc(material, LocMatrixNormal), ops::Identity());
    WriteBones(mesh, material);
    BindMaps(material);
    WriteUniformMatrix(Loc(material, LocMatrixMvp), ops::Multiply(modelView, projection));
    DrawMesh(mesh, count);
    if (va != nullptr) {
        // The vertex array keeps no reference to the buffer that goes now.
        for (std::size_t i = 0; i < saved.size(); ++i) {
            va->attributes[static_cast<std::size_t>(base) + i] = saved[i];
        }
    }
    Unbind(material);
    DestroyVertexBuffer(instances);
}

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

Mesh CubeMesh(float width, float height, float length) {
    Mesh mesh = detail::CubeMeshData(width, height, length);
    CreateMeshBuffers(mesh, false);
    return mesh;
}

}  // namespace quorin::core::rhi::d3d12
