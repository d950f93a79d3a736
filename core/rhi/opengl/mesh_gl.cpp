// OpenGL meshes, buffers, vertex arrays and draws, the material binding of
// mesh draws, and the frame and culling operations only other backends need.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/platform/log.h"
#include "core/rhi/frame_state.h"
#include "core/rhi/immediate.h"
#include "core/rhi/opengl/backend_gl.h"
#include "core/rhi/opengl/gl_loader.h"

namespace quorin::core::rhi::opengl {

using platform::LogLevel;
using platform::LogMessage;

namespace {

// Mesh uploads create one vertex array and up to one buffer per slot, and record the attribute
// layout in that array, so a draw only has to bind it. A mesh draw selects the material's program
// first, because uniform writes go to the program in use, then writes matrices and bones, binds
// textures and the vertex array, draws, and unbinds all of it again. View and projection come from
// the shared draw state and an extra transform from Shapes(). The remaining functions are thin
// wrappers that work on whatever the caller has bound, so binding order is the caller's duty.
const void* Offset(std::uint64_t bytes) {
    return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(bytes));
}

// Leaves the new buffer bound to `target`. Callers depend on this: EnableAttribute describes
// whichever vertex buffer is bound at that moment, and an index buffer is recorded in the vertex
// array that is bound. A null `data` only reserves `size` bytes with undefined contents.
GLuint MakeBuffer(GLenum target, const void* data, std::size_t size, GLenum usage) {
    const gl::Calls& c = gl::Loaded();
    GLuint id = 0;
    c.glGenBuffers(1, &id);
    c.glBindBuffer(target, id);
    c.glBufferData(target, static_cast<GLsizeiptr>(size), data, usage);
    return id;
}

// Must directly follow the MakeBuffer call for the same data, since glVertexAttribPointer captures
// the currently bound vertex buffer. The stride of 0 means tightly packed, so each attribute needs
// a buffer of its own.
void EnableAttribute(GLuint location, int components, GLenum type, bool normalised) {
    const gl::Calls& c = gl::Loaded();
    c.glVertexAttribPointer(location, components, type, normalised ? GL_TRUE : GL_FALSE, 0,
                            nullptr);
    c.glEnableVertexAttribArray(location);
}

// Supplies one value for every vertex when the mesh lacks the array. The shader reads that value
// only while the attribute array is disabled, hence the last call. The disabled flag is stored in
// the bound vertex array, the value itself in the context.
void Constant(GLuint location, const float* value, int components) {
    const gl::Calls& c = gl::Loaded();
    if (components == 2) c.glVertexAttrib2fv(location, value);
    if (components == 3) c.glVertexAttrib3fv(location, value);
    if (components == 4) c.glVertexAttrib4fv(location, value);
    c.glDisableVertexAttribArray(location);
}

// Leaves the material's program in use, which the later uniform writes of both mesh draws need.
// Without a location table the program is still selected, but no uniform is written.
void UseMaterial(const Material& material, const Matrix& view, const Matrix& projection) {
    const gl::Calls& c = gl::Loaded();
    c.glUseProgram(material.shader.id);
    const int* m = material.shader.locs;
    if (m == nullptr) return;
    for (int map = 0; map < 2; ++map) {
        // Relies on the second colour location directly following LocColorDiffuse in the table.
        if (m[LocColorDiffuse + map] == -1 || material.maps == nullptr) continue;
        const Color k = material.maps[map].color;
        // Bytes become the 0 to 1 range shaders expect: 255 gives 1.0 and 51 gives 0.2.
        const float v[4] = {k.r / 255.0f, k.g / 255.0f, k.b / 255.0f, k.a / 255.0f};
        c.glUniform4fv(m[LocColorDiffuse + map], 1, v);
    }
    if (m[LocMatrixView] != -1) WriteUniformMatrix(m[LocMatrixView], view);
    if (m[LocMatrixProjection] != -1) WriteUniformMatrix(m[LocMatrixProjection], projection);
}

// Maps 7, 8 and 9 are cube maps and the others are 2D textures. BindMaps and UnbindMaterial both
// ask here, so the target that was bound is also the one cleared.
GLenum MapTarget(int map) { return (map >= 7 && map <= 9) ? 0x8513 : 0x0DE1; }

// The map index doubles as the texture unit. Map 2 is bound on unit 2, and the sampler at
// locs[LocMapFirst + 2] receives the value 2. Maps with texture id 0 are skipped. The program must
// already be in use, because the sampler write goes to it.
void BindMaps(const Material& material) {
    if (material.maps == nullptr) return;
    const gl::Calls& c = gl::Loaded();
    for (int i = 0; i < kMaterialMaps; ++i) {
        if (material.maps[i].texture.id == 0) continue;
        c.glActiveTexture(0x84C0 + static_cast<GLenum>(i));
        c.glBindTexture(MapTarget(i), material.maps[i].texture.id);
        if (material.shader.locs != nullptr)
            c.glUniform1iv(material.shader.locs[LocMapFirst + i], 1, &i);
    }
}

void UnbindMaterial(const Material& material) {
    const gl::Calls& c = gl::Loaded();
    if (material.maps != nullptr) {
        for (int i = 0; i < kMaterialMaps; ++i) {
            if (material.maps[i].texture.id == 0) continue;
            c.glActiveTexture(0x84C0 + static_cast<GLenum>(i));
            c.glBindTexture(MapTarget(i), 0);
        }
    }
    // The vertex array has to go first. The index buffer binding is part of the bound vertex
    // array, so clearing it while the mesh's array was still bound would erase the mesh's own
    // index buffer.
    c.glBindVertexArray(0);
    c.glBindBuffer(0x8892, 0);
    c.glBindBuffer(0x8893, 0);
    c.glUseProgram(0);
}

// Reports -1 for a missing table, so callers treat "no table" and "uniform not in this program"
// alike.
int Loc(const Material& material, int index) {
    return material.shader.locs != nullptr ? material.shader.locs[index] : -1;
}

void WriteBones(const Mesh& mesh, const Material& material) {
    if (Loc(material, LocBoneMatrices) != -1 && mesh.boneMatrices != nullptr) {
        WriteUniformMatrices(Loc(material, LocBoneMatrices), mesh.boneMatrices, mesh.boneCount);
    }
}

}  // namespace

// Fills attribute locations 0 to 7, the same numbers that program linking binds to the standard
// names. Buffer slots and attribute locations agree only up to 5: slot 6 holds the indices, so
// bone ids are slot 7 at location 6 and bone weights slot 8 at location 7. Positions and texture
// coordinates get a buffer even when their pointer is null; the other arrays are optional.
void CreateMeshBuffers(Mesh& mesh, bool dynamic) {
    // A second upload would overwrite the ids of the first, so a mesh that already has a vertex
    // array is left as it is.
    if (mesh.vaoId != 0) {
        LogMessage(LogLevel::Warning, "VAO: [ID %i] Trying to re-load an already loaded mesh",
                   static_cast<int>(mesh.vaoId));
        return;
    }
    const gl::Calls& c = gl::Loaded();
    // Zeroed, so slots without data keep id 0, which glDeleteBuffers ignores when DestroyMesh
    // walks all the slots.
    mesh.vboId = static_cast<unsigned*>(std::calloc(kMeshBufferSlots, sizeof(unsigned)));
    c.glGenVertexArrays(1, &mesh.vaoId);
    c.glBindVertexArray(mesh.vaoId);
    const GLenum usage = dynamic ? 0x88E8 : 0x88E4;
    // A negative count becomes 0, since converting it to an unsigned size would ask for an
    // enormous buffer.
    const std::size_t n = static_cast<std::size_t>(mesh.vertexCount > 0 ? mesh.vertexCount : 0);
    // Animated positions win over the rest pose when both exist. Three floats take 12 bytes, so 24
    // vertices need 288.
    mesh.vboId[0] = MakeBuffer(
        0x8892, mesh.animVertices != nullptr ? mesh.animVertices : mesh.vertices, n * 12, usage);
    EnableAttribute(0, 3, 0x1406, false);
    mesh.vboId[1] = MakeBuffer(0x8892, mesh.texcoords, n * 8, usage);
    EnableAttribute(1, 2, 0x1406, false);
    if (mesh.normals != nullptr) {
        mesh.vboId[2] = MakeBuffer(
            0x8892, mesh.animNormals != nullptr ? mesh.animNormals : mesh.normals, n * 12, usage);
        EnableAttribute(2, 3, 0x1406, false);
    } else {
        const float one[3] = {1.0f, 1.0f, 1.0f};
        Constant(2, one, 3);
    }
    if (mesh.colors != nullptr) {
        mesh.vboId[3] = MakeBuffer(0x8892, mesh.colors, n * 4, usage);
        // Colours are four bytes per vertex and are normalised, so 255 reaches the shader as 1.0.
        EnableAttribute(3, 4, 0x1401, true);
    } else {
        const float one[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        Constant(3, one, 4);
    }
    const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (mesh.tangents != nullptr) {
        mesh.vboId[4] = MakeBuffer(0x8892, mesh.tangents, n * 16, usage);
        EnableAttribute(4, 4, 0x1406, false);
    } else {
        Constant(4, zero, 4);
    }
    if (mesh.texcoords2 != nullptr) {
        mesh.vboId[5] = MakeBuffer(0x8892, mesh.texcoords2, n * 8, usage);
        EnableAttribute(5, 2, 0x1406, false);
    } else {
        Constant(5, zero, 2);
    }
    if (mesh.boneIds != nullptr) {
        mesh.vboId[7] = MakeBuffer(0x8892, mesh.boneIds, n * 4, usage);
        // Bone ids are bytes too, but not normalised: id 5 must arrive as 5.0 to serve as an
        // index.
        EnableAttribute(6, 4, 0x1401, false);
    } else {
        Constant(6, zero, 4);
    }
    if (mesh.boneWeights != nullptr) {
        mesh.vboId[8] = MakeBuffer(0x8892, mesh.boneWeights, n * 16, usage);
        EnableAttribute(7, 4, 0x1406, false);
    } else {
        c.glDisableVertexAttribArray(7);
    }
    if (mesh.indices != nullptr) {
        // Three indices of two bytes make 6 bytes per triangle, so 12 triangles take 72. This must
        // happen while the mesh's vertex array is bound, because that is where the index binding
        // is remembered for later draws.
        mesh.vboId[6] = MakeBuffer(0x8893, mesh.indices,
                                   static_cast<std::size_t>(mesh.triangleCount) * 6, usage);
    }
    if (mesh.vaoId != 0) {
        LogMessage(LogLevel::Info, "VAO: [ID %i] Mesh uploaded successfully to VRAM (GPU)",
                   static_cast<int>(mesh.vaoId));
    } else {
        LogMessage(LogLevel::Info, "VBO: Mesh uploaded successfully to VRAM (GPU)");
    }
    c.glBindVertexArray(0);
}

// `size` and `offset` are bytes and must lie within the storage made at upload, since
// glBufferSubData cannot grow a buffer. The index slot can be written this way as well: a buffer
// is not tied to one target, and using the vertex target leaves the index binding of any bound
// vertex array alone.
void WriteMeshBuffer(const Mesh& mesh, int slot, const void* data, int size, int offset) {
    if (mesh.vboId == nullptr || slot < 0 || slot >= kMeshBufferSlots) return;
    const gl::Calls& c = gl::Loaded();
    c.glBindBuffer(0x8892, mesh.vboId[slot]);
    c.glBufferSubData(0x8892, offset, size, data);
}

void DrawMeshWith(const Mesh& mesh, const Material& material, Matrix transform) {
    const gl::Calls& c = gl::Loaded();
    const Matrix view = detail::drawState.modelView;
    const Matrix projection = detail::drawState.projection;
    UseMaterial(material, view, projection);
    // Products run from object space outwards: the left factor is applied first, then the Shapes()
    // transform, the view and finally the projection.
    const Matrix model = ops::Multiply(transform, Shapes().transform);
    if (Loc(material, LocMatrixModel) != -1)
        WriteUniformMatrix(Loc(material, LocMatrixModel), model);
    const Matrix modelView = ops::Multiply(model, view);
    if (Loc(material, LocMatrixNormal) != -1) {
        // The inverse transpose keeps normals perpendicular under uneven scaling. A model scaled
        // by (2, 1, 1) scales its normals by (0.5, 1, 1).
        WriteUniformMatrix(Loc(material, LocMatrixNormal), ops::Transpose(ops::Invert(model)));
    }
    WriteBones(mesh, material);
    BindMaps(material);
    c.glBindVertexArray(mesh.vaoId);
    // Needs no test for -1, because OpenGL silently ignores writes to that location.
    WriteUniformMatrix(Loc(material, LocMatrixMvp), ops::Multiply(modelView, projection));
    const int indexCount = mesh.triangleCount * 3;
    if (mesh.pool != 0) {
        // A pooled mesh shares its buffers with others, so its first index and first vertex select
        // its part; the base vertex is added to each index, which lets the mesh's indices count
        // from its own first vertex.
        DrawElementsBase(mesh.poolFirstIndex, indexCount, mesh.poolFirstVertex, 1, 0);
    } else if (mesh.indices != nullptr) {
        c.glDrawElements(GL_TRIANGLES, indexCount, 0x1403, nullptr);
    } else {
        c.glDrawArrays(GL_TRIANGLES, 0, mesh.vertexCount);
    }
    UnbindMaterial(material);
    detail::drawState.modelView = view;
    detail::drawState.projection = projection;
}

// Draws `count` copies in one call, with the per-copy matrix read as a vertex attribute rather
// than a uniform. The matrices go into a temporary buffer that lives for this call only.
void DrawMeshInstances(const Mesh& mesh, const Material& material, const Matrix* transforms,
                       int count) {
    if (count <= 0 || transforms == nullptr) return;
    const gl::Calls& c = gl::Loaded();
    const Matrix view = detail::drawState.modelView;
    const Matrix projection = detail::drawState.projection;
    UseMaterial(material, view, projection);
    std::vector<Matrix> columns(static_cast<std::size_t>(count));
    // Matrix keeps its values row by row in memory, while a shader matrix attribute is read column
    // by column, so each one is transposed before upload.
    for (int i = 0; i < count; ++i)
        columns[static_cast<std::size_t>(i)] = ops::Transpose(transforms[i]);
    // The attribute setup below is stored in the bound vertex array, so the mesh's array must be
    // bound before it.
    c.glBindVertexArray(mesh.vaoId);
    const GLuint instances =
        MakeBuffer(0x8892, columns.data(), columns.size() * sizeof(Matrix), 0x88E4);
    // Here the model entry of the table is used as an attribute location, whereas DrawMeshWith
    // uses it as a uniform location. A shader meant for instancing needs its table filled
    // accordingly.
    const int base = Loc(material, LocMatrixModel);
    if (base >= 0) {
        // A matrix attribute occupies four consecutive locations, one per column. With base 8
        // these are 8 to 11, reading at byte offsets 0, 16, 32 and 48 of each 64-byte matrix.
        for (int i = 0; i < 4; ++i) {
            const GLuint location = static_cast<GLuint>(base + i);
            c.glEnableVertexAttribArray(location);
            c.glVertexAttribPointer(location, 4, 0x1406, GL_FALSE, 64,
                                    Offset(static_cast<std::uint64_t>(i) * 16));
            // Divisor 1 advances the matrix once per instance instead of once per vertex.
            c.glVertexAttribDivisor(location, 1);
        }
    }
    c.glBindBuffer(0x8892, 0);
    c.glBindVertexArray(0);
    // The instance transforms are absent from this product; the shader has to apply its matrix
    // attribute itself.
    const Matrix modelView = ops::Multiply(Shapes().transform, view);
    // A single uniform is shared by all instances, so it cannot carry a normal matrix for each of
    // them.
    if (Loc(material, LocMatrixNormal) != -1)
        WriteUniformMatrix(Loc(material, LocMatrixNormal), ops::Identity());
    WriteBones(mesh, material);
    BindMaps(material);
    c.glBindVertexArray(mesh.vaoId);
    WriteUniformMatrix(Loc(material, LocMatrixMvp), ops::Multiply(modelView, projection));
    const int indexCount = mesh.triangleCount * 3;
    if (mesh.pool != 0) {
        DrawElementsBase(mesh.poolFirstIndex, indexCount, mesh.poolFirstVertex, count, 0);
    } else if (mesh.indices != nullptr) {
        c.glDrawElementsInstanced(GL_TRIANGLES, indexCount, 0x1403, nullptr, count);
    } else {
        c.glDrawArraysInstanced(GL_TRIANGLES, 0, mesh.vertexCount, count);
    }
    UnbindMaterial(material);
    c.glDeleteBuffers(1, &instances);
}

// Frees the CPU arrays along with the GPU objects, so every array must come from the malloc family
// or be null. The mesh is passed by value: the caller's copy keeps its old pointers and ids and
// must not be used afterwards.
void DestroyMesh(Mesh mesh) {
    const gl::Calls& c = gl::Loaded();
    c.glBindVertexArray(0);
    c.glDeleteVertexArrays(1, &mesh.vaoId);
    LogMessage(LogLevel::Info, "VAO: [ID %i] Unloaded vertex array data from VRAM (GPU)",
               static_cast<int>(mesh.vaoId));
    if (mesh.vboId != nullptr) {
        for (int i = 0; i < kMeshBufferSlots; ++i) c.glDeleteBuffers(1, &mesh.vboId[i]);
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

// The caller owns `maps`, which comes from calloc. The shader's location table, however, is the
// shared one of the default program and must not be freed. Maps left zeroed have texture id 0, so
// BindMaps passes over them.
Material DefaultMaterial() {
    Material material;
    material.shader = DefaultProgram();
    material.maps = static_cast<MaterialMap*>(std::calloc(kMaterialMaps, sizeof(MaterialMap)));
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

unsigned CreateVertexBuffer(const void* data, int size, bool dynamic) {
    return MakeBuffer(0x8892, data, static_cast<std::size_t>(size), dynamic ? 0x88E8 : 0x88E4);
}

void WriteVertexBuffer(unsigned id, const void* data, int size, int offset) {
    const gl::Calls& c = gl::Loaded();
    c.glBindBuffer(0x8892, id);
    c.glBufferSubData(0x8892, offset, size, data);
}

// Replaces the storage instead of clearing it: earlier draws can finish with the old contents
// while new data is written. Contents are undefined until then, and any previous size is
// forgotten.
void RenewVertexBuffer(unsigned id, int size) {
    const gl::Calls& c = gl::Loaded();
    c.glBindBuffer(0x8892, id);
    c.glBufferData(0x8892, size, nullptr, 0x88E0);
}

void DestroyVertexBuffer(unsigned id) { gl::Loaded().glDeleteBuffers(1, &id); }
void BindVertexBuffer(unsigned id) { gl::Loaded().glBindBuffer(0x8892, id); }
void UnbindVertexBuffer() { gl::Loaded().glBindBuffer(0x8892, 0); }

unsigned CreateVertexArray() {
    GLuint id = 0;
    gl::Loaded().glGenVertexArrays(1, &id);
    return id;
}

void DestroyVertexArray(unsigned id) { gl::Loaded().glDeleteVertexArrays(1, &id); }

bool BindVertexArray(unsigned id) {
    gl::Loaded().glBindVertexArray(id);
    return true;
}

void UnbindVertexArray() { gl::Loaded().glBindVertexArray(0); }
void EnableVertexAttribute(unsigned location) { gl::Loaded().glEnableVertexAttribArray(location); }

// The enumerator is passed to OpenGL unchanged, so ComponentType values must equal OpenGL's own
// type codes. The offset counts bytes from the start of the vertex buffer bound now, not at draw
// time.
void SetVertexAttribute(unsigned location, int components, ComponentType type, bool normalised,
                        int stride, int offset) {
    gl::Loaded().glVertexAttribPointer(location, components, static_cast<GLenum>(type),
                                       normalised ? GL_TRUE : GL_FALSE, stride,
                                       Offset(static_cast<std::uint64_t>(offset)));
}

void SetAttributeDivisor(unsigned location, int divisor) {
    gl::Loaded().glVertexAttribDivisor(location, static_cast<GLuint>(divisor));
}

// With a null `constant` the attribute keeps the value last set for it in the context.
void DisableVertexAttribute(unsigned location, const float* constant) {
    const gl::Calls& c = gl::Loaded();
    if (constant != nullptr) c.glVertexAttrib4fv(location, constant);
    c.glDisableVertexAttribArray(location);
}

// Bind the intended vertex array first; creating the buffer also attaches it to whichever one is
// bound.
unsigned CreateIndexBuffer(const void* data, int size) {
    return MakeBuffer(0x8893, data, static_cast<std::size_t>(size), 0x88E4);
}

void DrawArrays(int first, int count) { gl::Loaded().glDrawArrays(GL_TRIANGLES, first, count); }

// `first` counts indices, and each takes two bytes, so first = 6 starts at byte 12.
void DrawElements(int first, int count) {
    gl::Loaded().glDrawElements(GL_TRIANGLES, count, 0x1403,
                                Offset(static_cast<std::uint64_t>(first) * 2));
}

void DrawArraysInstanced(int, int count, int instances) {
    gl::Loaded().glDrawArraysInstanced(GL_TRIANGLES, 0, count, instances);
}

void DrawElementsInstanced(int first, int count, int instances) {
    gl::Loaded().glDrawElementsInstanced(GL_TRIANGLES, count, 0x1403,
                                         Offset(static_cast<std::uint64_t>(first) * 2), instances);
}

// `first` counts two-byte indices and `baseVertex` is added to each index read: with baseVertex
// 100, index 3 fetches vertex 103. The plain call is chosen for a single instance and the
// instanced one for more.
void DrawElementsBase(int first, int count, int baseVertex, int instances, int baseInstance) {
    const gl::Calls& c = gl::Loaded();
    const void* offset = Offset(static_cast<std::uint64_t>(first) * 2);
    if (baseInstance > 0) {
        // This pointer stays null in contexts without the extension; the draw then goes out with
        // instance data starting at 0.
        if (c.glDrawElementsInstancedBaseVertexBaseInstance != nullptr) {
            c.glDrawElementsInstancedBaseVertexBaseInstance(GL_TRIANGLES, count, 0x1403, offset,
                                                            instances, baseVertex,
                                                            static_cast<GLuint>(baseInstance));
        } else {
            c.glDrawElementsInstancedBaseVertex(GL_TRIANGLES, count, 0x1403, offset, instances,
                                                baseVertex);
        }
    } else if (instances <= 1) {
        c.glDrawElementsBaseVertex(GL_TRIANGLES, count, 0x1403, offset, baseVertex);
    } else {
        c.glDrawElementsInstancedBaseVertex(GL_TRIANGLES, count, 0x1403, offset, instances,
                                            baseVertex);
    }
}

bool BaseInstanceSupported() {
    return gl::Loaded().glDrawElementsInstancedBaseVertexBaseInstance != nullptr;
}

// Issues one draw per record, in array order, so overlapping draws keep their sequence. A count of
// zero or less draws nothing.
void MultiDrawElementsBase(const IndexedDraw* draws, int count) {
    for (int i = 0; i < count; ++i) {
        const IndexedDraw& d = draws[i];
        DrawElementsBase(d.firstIndex, d.indexCount, d.baseVertex, d.instanceCount, d.baseInstance);
    }
}

void Draw(Primitive primitive, int first, int count) {
    gl::Loaded().glDrawArrays(static_cast<GLenum>(primitive), first, count);
}

void SubmitQueued() { gl::Loaded().glFlush(); }

void DrawIndexed(Primitive primitive, int count, IndexType type, std::uint64_t offset) {
    gl::Loaded().glDrawElements(static_cast<GLenum>(primitive), count, static_cast<GLenum>(type),
                                Offset(offset));
}

// Stages the data in a scratch buffer and lets the GPU copy it over. Only the two copy targets are
// used, so the caller's vertex and index bindings survive; the fallback below does change the
// vertex buffer binding.
void WriteFreshBuffer(unsigned id, const void* data, int size, int offset) {
    const gl::Calls& c = gl::Loaded();
    if (c.glCopyBufferSubData != nullptr) {
        GLuint scratch = 0;
        c.glGenBuffers(1, &scratch);
        c.glBindBuffer(0x8F36, scratch);
        c.glBufferData(0x8F36, size, data, 0x88E0);
        c.glBindBuffer(0x8F37, id);
        c.glCopyBufferSubData(0x8F36, 0x8F37, 0, offset, size);
        c.glBindBuffer(0x8F36, 0);
        c.glBindBuffer(0x8F37, 0);
        // Deleting right after issuing the copy is fine, as OpenGL keeps the storage until pending
        // commands are done with it.
        c.glDeleteBuffers(1, &scratch);
        return;
    }
    c.glBindBuffer(0x8892, id);
    c.glBufferSubData(0x8892, offset, size, data);
}

// GPU culling is not offered here: this and the next two functions answer false, and the culled
// draw does nothing.
bool GpuCullingSupported() { return false; }
bool BuildDepthPyramid() { return false; }
bool CullRuns(const IndexedDraw*, const CullBox*, const int*, int, const float*) { return false; }
void DrawCulledRun(int) {}
// There is no frame tracking in this backend. Each mark is 0 and counts as retired at once, so
// code that waits for a mark never stalls.
std::uint64_t FrameMark() { return 0; }
bool FrameRetired(std::uint64_t) { return true; }
// The context identity serves as the generation, so the value changes when another context becomes
// current and is 0 when there is none.
std::uint64_t DeviceGeneration() { return gl::CurrentContext(); }

}  // namespace quorin::core::rhi::opengl
