#include "core/rhi/immediate.h"

#include <cmath>
#include <vector>

#include "core/foundation/libm.h"
#include "core/platform/log.h"
#include "core/rhi/api.h"
#include "core/rhi/frame_state.h"

namespace quorin::core::rhi {

namespace {
constexpr int kQuadIndexCount = 8192;  // quads whose indices the index buffer holds
}  // namespace

Immediate::Immediate() : transform(ops::Identity()) {}

Immediate& Shapes() {
    static Immediate batch;
    return batch;
}

void Immediate::Init() {
    positions.assign(static_cast<std::size_t>(kMaxVertices) * 3, 0.0f);
    texcoords.assign(static_cast<std::size_t>(kMaxVertices) * 2, 0.0f);
    colors.assign(static_cast<std::size_t>(kMaxVertices) * 4, 0);
    defaultTexture = DefaultTextureId();
    for (Run& run : runs) {
        run.mode = kQuads;
        run.texture = defaultTexture;
    }
    runCounter = 1;
    const Shader shader = DefaultProgram();
    programId = shader.id;
    programLocations = shader.locs;
    initialised = true;
}

void Immediate::Prepare() {
    if (!initialised) Init();
    const std::uint64_t current = GraphicsContext();
    if (vertexArray != 0 && current == context) return;
    context = current;
    std::vector<unsigned> quadIndices(static_cast<std::size_t>(kQuadIndexCount) * 6);
    for (unsigned k = 0; k < static_cast<unsigned>(kQuadIndexCount); ++k) {
        unsigned* q = &quadIndices[k * 6];
        q[0] = 4 * k;
        q[1] = 4 * k + 1;
        q[2] = 4 * k + 2;
        q[3] = 4 * k;
        q[4] = 4 * k + 2;
        q[5] = 4 * k + 3;
    }
    vertexArray = CreateVertexArray();
    BindVertexArray(vertexArray);
    positionBuffer = CreateVertexBuffer(positions.data(),
                                        static_cast<int>(positions.size() * sizeof(float)), true);
    SetVertexAttribute(0, 3, ComponentType::Float, false, 0, 0);
    EnableVertexAttribute(0);
    texcoordBuffer = CreateVertexBuffer(texcoords.data(),
                                        static_cast<int>(texcoords.size() * sizeof(float)), true);
    SetVertexAttribute(1, 2, ComponentType::Float, false, 0, 0);
    EnableVertexAttribute(1);
    colorBuffer = CreateVertexBuffer(colors.data(), static_cast<int>(colors.size()), true);
    SetVertexAttribute(3, 4, ComponentType::UnsignedByte, true, 0, 0);
    EnableVertexAttribute(3);
    indexBuffer = CreateIndexBuffer(quadIndices.data(),
                                    static_cast<int>(quadIndices.size() * sizeof(unsigned)));
    UnbindVertexArray();
    // Runs still naming the old context's default texture take the new one.
    const unsigned fresh = DefaultTextureId();
    for (Run& run : runs) {
        if (run.texture == defaultTexture) run.texture = fresh;
    }
    defaultTexture = fresh;
    const Shader shader = DefaultProgram();
    programId = shader.id;
    programLocations = shader.locs;
}

void Immediate::CloseRun() {
    Run& run = CurrentRun();
    const int c = run.vertexCount;
    if (run.mode == kLines) {
        run.alignment = c < 4 ? c : c % 4;
    } else if (run.mode == kTriangles) {
        run.alignment = c < 4 ? 1 : 4 - (c % 4);
    } else {
        run.alignment = 0;
    }
    if (vertexCounter + run.alignment < kMaxVertices) {
        vertexCounter += run.alignment;
        ++runCounter;
    } else {
        RestartWith(run.mode, run.texture);
    }
}

void Immediate::RestartWith(int mode, unsigned texture) {
    const bool opaque = CurrentRun().opaque;
    Flush();
    runs[0].mode = mode;
    runs[0].texture = texture;
    runs[0].vertexCount = 0;
    runs[0].opaque = opaque;
}

// A run of the other opacity from this vertex on, with the same mode and
// texture; only ever at a quad's first vertex, where a run may end.
void Immediate::SplitForOpacity() {
    const Run current = CurrentRun();
    if (current.vertexCount > 0) {
        CloseRun();
        if (runCounter > kMaxRuns - 1) Flush();
        Run& run = CurrentRun();
        run.mode = current.mode;
        run.texture = current.texture;
        run.vertexCount = 0;
    }
    CurrentRun().opaque = opaqueWanted;
}

void Immediate::Begin(int mode) {
    if (!initialised) Init();
    if (mode == CurrentRun().mode) return;
    if (CurrentRun().vertexCount > 0) {
        CloseRun();
        if (runCounter > kMaxRuns - 1) Flush();
    }
    Run& run = CurrentRun();
    run.mode = mode;
    run.vertexCount = 0;
    run.texture = defaultTexture;
    run.opaque = false;
}

void Immediate::SetTexture(unsigned id) {
    if (!initialised) Init();
    if (id == 0) {
        if (vertexCounter >= kMaxVertices) Flush();
        return;
    }
    if (id == CurrentRun().texture) return;
    if (CurrentRun().vertexCount > 0) {
        CloseRun();
        if (runCounter > kMaxRuns - 1) Flush();
    }
    Run& run = CurrentRun();
    run.texture = id;
    run.vertexCount = 0;
}

void Immediate::Vertex(float x, float y, float z) {
    if (transformInUse) {
        const Matrix& m = transform;
        const float tx = m.m0 * x + m.m1 * y + m.m2 * z + m.m3;
        const float ty = m.m4 * x + m.m5 * y + m.m6 * z + m.m7;
        const float tz = m.m8 * x + m.m9 * y + m.m10 * z + m.m11;
        x = tx;
        y = ty;
        z = tz;
    }
    if (vertexCounter > kMaxVertices - 4) {
        const Run& run = CurrentRun();
        if (run.mode == kLines && run.vertexCount % 2 == 0) {
            CheckLimit(3);
        } else if (run.mode == kTriangles && run.vertexCount % 3 == 0) {
            CheckLimit(4);
        } else if (run.mode == kQuads && run.vertexCount % 4 == 0) {
            CheckLimit(5);
        }
    }
    // A run left open mid-primitive at the very end cannot grow further:
    // flush rather than write past the arrays.
    if (vertexCounter >= kMaxVertices) RestartWith(CurrentRun().mode, CurrentRun().texture);
    if (CurrentRun().opaque != opaqueWanted) SplitForOpacity();
    if (positions.empty()) Init();
    const std::size_t i = static_cast<std::size_t>(vertexCounter);
    positions[3 * i] = x;
    positions[3 * i + 1] = y;
    positions[3 * i + 2] = z;
    texcoords[2 * i] = texcoord[0];
    texcoords[2 * i + 1] = texcoord[1];
    for (int k = 0; k < 4; ++k) colors[4 * i + k] = color[k];
    ++vertexCounter;
    ++CurrentRun().vertexCount;
}

bool Immediate::CheckLimit(int vertices) {
    if (vertexCounter + vertices < kMaxVertices) return false;
    RestartWith(CurrentRun().mode, CurrentRun().texture);
    return true;
}

void Immediate::Flush() {
    Prepare();
    if (vertexCounter > 0) {
        BindVertexArray(vertexArray);
        // Fresh storage first: the draws of the previous flush may still read
        // the old contents, and writing over them would wait for those draws.
        // Only as large as what this flush writes: a software driver
        // allocates and clears the whole of it at every flush (the full
        // batch was 786 KB over the three buffers, for a flush of a clip's
        // few quads).
        RenewVertexBuffer(positionBuffer, vertexCounter * 12);
        RenewVertexBuffer(texcoordBuffer, vertexCounter * 8);
        RenewVertexBuffer(colorBuffer, vertexCounter * 4);
        WriteVertexBuffer(positionBuffer, positions.data(), vertexCounter * 12, 0);
        WriteVertexBuffer(texcoordBuffer, texcoords.data(), vertexCounter * 8, 0);
        WriteVertexBuffer(colorBuffer, colors.data(), vertexCounter * 4, 0);
        UnbindVertexArray();

        const Matrix projection = detail::drawState.projection;
        const Matrix view = detail::drawState.modelView;
        UseProgram(programId);
        const int* loc = programLocations;
        WriteUniformMatrix(loc != nullptr ? loc[LocMatrixMvp] : -1,
                           ops::Multiply(view, projection));
        if (loc != nullptr) {
            if (loc[LocMatrixProjection] != -1)
                WriteUniformMatrix(loc[LocMatrixProjection], projection);
            if (loc[LocMatrixView] != -1) WriteUniformMatrix(loc[LocMatrixView], view);
            if (loc[LocMatrixModel] != -1) WriteUniformMatrix(loc[LocMatrixModel], transform);
            if (loc[LocMatrixNormal] != -1) {
                WriteUniformMatrix(loc[LocMatrixNormal], ops::Transpose(ops::Invert(transform)));
            }
        }
        BindVertexArray(vertexArray);
        const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        const int unit = 0;
        if (loc != nullptr) {
            WriteUniform(loc[LocColorDiffuse], white, UniformType::Vec4, 1);
            WriteUniform(loc[LocMapFirst], &unit, UniformType::Int, 1);
        }
        SelectTextureSlot(0);
        // Opaque runs leave blending only where it is the plain alpha blend of
        // the default program, which gives their own colour exactly.
        const bool opaqueAllowed = detail::drawState.blendMode == static_cast<int>(Blend::Alpha) &&
                                   programId == DefaultProgramId();
        bool blending = true;
        int first = 0;
        for (int r = 0; r < runCounter; ++r) {
            const Run& run = runs[r];
            const bool blend = !(opaqueAllowed && run.opaque);
            if (blend != blending) {
                SetBlending(blend);
                blending = blend;
            }
            BindSelectedTexture(run.texture);
            if (run.mode == kLines || run.mode == kTriangles) {
                Draw(static_cast<Primitive>(run.mode), first, run.vertexCount);
            } else if (run.vertexCount >= 4) {
                DrawIndexed(Primitive::Triangles, run.vertexCount / 4 * 6, IndexType::UnsignedInt,
                            static_cast<std::uint64_t>(first / 4 * 6) * 4);
            }
            first += run.alignment + run.vertexCount;
        }
        if (!blending) SetBlending(true);
        BindSelectedTexture(0);
    }
    UnbindVertexArray();
    StopProgram();
    vertexCounter = 0;
    for (Run& run : runs) {
        run.mode = kQuads;
        run.vertexCount = 0;
        run.texture = defaultTexture;
        run.opaque = false;
    }
    runCounter = 1;
}

void Immediate::SetProgram(Shader shader) {
    if (!initialised) Init();
    if (shader.id == programId) return;
    Flush();
    programId = shader.id;
    programLocations = shader.locs;
}

void Immediate::ResetProgram() {
    if (!initialised) Init();
    const Shader shader = DefaultProgram();
    if (shader.id == programId) return;
    Flush();
    programId = shader.id;
    programLocations = shader.locs;
}

void Immediate::PushMatrix() {
    if (stackDepth >= kMaxTransforms) {
        platform::LogMessage(platform::LogLevel::Error,
                             "RLGL: Matrix stack overflow (RL_MAX_MATRIX_STACK_SIZE)");
        return;
    }
    transformInUse = true;
    stack[stackDepth++] = transform;
}

void Immediate::PopMatrix() {
    if (stackDepth <= 0) return;
    transform = stack[--stackDepth];
    if (stackDepth == 0) transformInUse = false;
}

void Immediate::Translate(float x, float y, float z) {
    Matrix t = ops::Identity();
    t.m3 = x;
    t.m7 = y;
    t.m11 = z;
    transform = ops::Multiply(t, transform);
}

void Immediate::Rotate(float angle, float x, float y, float z) {
    const float lengthSquared = x * x + y * y + z * z;
    if (lengthSquared != 1.0f && lengthSquared != 0.0f) {
        const float inv = 1.0f / std::sqrt(lengthSquared);
        x *= inv;
        y *= inv;
        z *= inv;
    }
    const float a = angle * 0.017453292f;
    const float s = quorin_libm_sinf(a);
    const float c = quorin_libm_cosf(a);
    const float t = 1.0f - c;
    Matrix r;
    r.m0 = x * x * t + c;
    r.m1 = x * y * t - z * s;
    r.m2 = x * z * t + y * s;
    r.m4 = x * y * t + z * s;
    r.m5 = y * y * t + c;
    r.m6 = y * z * t - x * s;
    r.m8 = x * z * t - y * s;
    r.m9 = y * z * t + x * s;
    r.m10 = z * z * t + c;
    r.m15 = 1.0f;
    transform = ops::Multiply(r, transform);
}

void Immediate::Scale(float x, float y, float z) {
    Matrix s = ops::Identity();
    s.m0 = x;
    s.m5 = y;
    s.m10 = z;
    transform = ops::Multiply(s, transform);
}

}  // namespace quorin::core::rhi
