#include "core/rhi/immediate.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/foundation/libm.h"
#include "core/platform/log.h"
#include "core/rhi/api.h"
#include "core/rhi/default_program.h"
#include "core/rhi/frame_state.h"

namespace quorin::core::rhi {

namespace {
constexpr int kQuadIndexCount = 8192;  // quads whose indices the index buffer holds

// How far back a run looks for an earlier run to join, in runs of the new
// order: enough for the repeating pattern of a list of cards, short enough
// that a full table stays cheap.
constexpr int kRegroupReach = 48;
// Boxes closer than this, in the batch's own units, count as touching:
// their shared edges come from different vertices, and rounding could let
// both cover a sample that lies on them.
constexpr float kRegroupGap = 0.5f;

struct Box {
    float x0, y0, x1, y1;
};

// Vertices skipped after a run of `count` vertices so that the next run,
// when it is of quads, starts on a multiple of four.
int AlignmentAfter(int mode, int count) {
    if (mode == Immediate::kLines) return count < 4 ? count : count % 4;
    if (mode == Immediate::kTriangles) return count < 4 ? 1 : 4 - (count % 4);
    return 0;
}

bool Near(const Box& a, const Box& b) {
    return a.x0 < b.x1 + kRegroupGap && b.x0 < a.x1 + kRegroupGap && a.y0 < b.y1 + kRegroupGap &&
           b.y0 < a.y1 + kRegroupGap;
}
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
    // The old context's copy program went with it.
    copyProgram = Shader{};
    copyProgramMade = false;
}

void Immediate::CloseRun() {
    Run& run = CurrentRun();
    run.alignment = AlignmentAfter(run.mode, run.vertexCount);
    if (vertexCounter + run.alignment < kMaxVertices) {
        vertexCounter += run.alignment;
        ++runCounter;
    } else {
        RestartWith(run.mode, run.texture);
    }
}

void Immediate::RestartWith(int mode, unsigned texture) {
    const bool opaque = CurrentRun().opaque;
    const bool copy = CurrentRun().copy;
    Flush();
    runs[0].mode = mode;
    runs[0].texture = texture;
    runs[0].vertexCount = 0;
    runs[0].opaque = opaque;
    runs[0].copy = copy;
}

// A run with the opacity and copying now wanted (opaqueWanted, copyWanted)
// from this vertex on, with the same mode and texture; only ever at a quad's
// first vertex, where a run may end.
void Immediate::SplitForWish() {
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
    CurrentRun().copy = copyWanted;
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
    run.copy = false;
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
    if (CurrentRun().opaque != opaqueWanted || CurrentRun().copy != copyWanted) SplitForWish();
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

// Drawing order matters only where two runs cover the same samples. The
// whole batch is drawn through one matrix. When that matrix leaves z out of
// the screen position (the 2D layer's orthographic view, where each shape's
// z only orders depth), or when every vertex lies in one plane (which the
// matrix maps one to one onto the screen, or flattens to a line where
// nothing is drawn), runs whose boxes in x and y are apart share no sample,
// and a run may be drawn together with an earlier run of the same texture,
// mode and opacity as long as it is apart from every run drawn between them.
// Only quads move; lines (drawn with a width around their points) and
// triangles keep their place and stop the search. A software rasteriser pays
// a fixed cost for every draw, and a page of cards changes texture a hundred
// times a frame.
bool Immediate::Regroup(const Matrix& mvp) {
    if (runCounter < 3) return false;
    // Rows of the matrix as the vertex stage applies it: z feeds neither the
    // screen's x and y nor w.
    const bool flat = mvp.m2 == 0.0f && mvp.m6 == 0.0f && mvp.m14 == 0.0f;
    const int count = runCounter;
    Box boxes[kMaxRuns];
    int firsts[kMaxRuns];
    bool movable[kMaxRuns];
    // Only the last run can be empty, so vertex 0 is the first run's first.
    const float plane = positions[2];
    int first = 0;
    for (int r = 0; r < count; ++r) {
        const Run& run = runs[r];
        firsts[r] = first;
        movable[r] = run.mode == kQuads && run.vertexCount > 0 && run.vertexCount % 4 == 0;
        Box box{0.0f, 0.0f, 0.0f, 0.0f};
        if (run.vertexCount > 0) {
            const float* p = &positions[static_cast<std::size_t>(first) * 3];
            box = Box{p[0], p[1], p[0], p[1]};
        }
        for (int v = first; v < first + run.vertexCount; ++v) {
            const float* p = &positions[static_cast<std::size_t>(v) * 3];
            if (!flat && p[2] != plane) return false;
            box.x0 = std::min(box.x0, p[0]);
            box.y0 = std::min(box.y0, p[1]);
            box.x1 = std::max(box.x1, p[0]);
            box.y1 = std::max(box.y1, p[1]);
            // A NaN or infinite coordinate (x - x is then NaN) places the
            // run nowhere: it keeps its place.
            if (!(p[0] - p[0] == 0.0f && p[1] - p[1] == 0.0f)) movable[r] = false;
        }
        boxes[r] = box;
        first += run.alignment + run.vertexCount;
    }

    // Groups in drawing order; each holds its runs as a chain in batch order.
    int groupRun[kMaxRuns];   // the run that opened the group
    int groupLast[kMaxRuns];  // its last run so far
    Box groupBox[kMaxRuns];
    int nextInGroup[kMaxRuns];
    int groups = 0;
    bool joined = false;
    for (int r = 0; r < count; ++r) {
        if (runs[r].vertexCount == 0) continue;
        nextInGroup[r] = -1;
        int target = -1;
        if (movable[r]) {
            for (int g = groups - 1; g >= 0 && g >= groups - kRegroupReach; --g) {
                const Run& open = runs[groupRun[g]];
                if (!movable[groupRun[g]]) break;
                if (open.mode == runs[r].mode && open.texture == runs[r].texture &&
                    open.opaque == runs[r].opaque && open.copy == runs[r].copy) {
                    target = g;
                    break;
                }
                if (Near(groupBox[g], boxes[r])) break;
            }
        }
        if (target >= 0) {
            nextInGroup[groupLast[target]] = r;
            groupLast[target] = r;
            Box& box = groupBox[target];
            box.x0 = std::min(box.x0, boxes[r].x0);
            box.y0 = std::min(box.y0, boxes[r].y0);
            box.x1 = std::max(box.x1, boxes[r].x1);
            box.y1 = std::max(box.y1, boxes[r].y1);
            joined = true;
        } else {
            groupRun[groups] = r;
            groupLast[groups] = r;
            groupBox[groups] = boxes[r];
            ++groups;
        }
    }
    if (!joined) return false;

    // The new layout, with the alignment each mode needs after it.
    Run regrouped[kMaxRuns];
    int total = 0;
    for (int g = 0; g < groups; ++g) {
        Run run = runs[groupRun[g]];
        run.vertexCount = 0;
        for (int r = groupRun[g]; r >= 0; r = nextInGroup[r])
            run.vertexCount += runs[r].vertexCount;
        run.alignment = AlignmentAfter(run.mode, run.vertexCount);
        regrouped[g] = run;
        total += run.alignment + run.vertexCount;
    }
    if (total > kMaxVertices) return false;
    if (regroupedPositions.size() != positions.size()) {
        regroupedPositions.assign(positions.size(), 0.0f);
        regroupedTexcoords.assign(texcoords.size(), 0.0f);
        regroupedColors.assign(colors.size(), 0);
    }
    int at = 0;
    for (int g = 0; g < groups; ++g) {
        for (int r = groupRun[g]; r >= 0; r = nextInGroup[r]) {
            const std::size_t from = static_cast<std::size_t>(firsts[r]);
            const std::size_t n = static_cast<std::size_t>(runs[r].vertexCount);
            const std::size_t to = static_cast<std::size_t>(at);
            std::copy_n(&positions[from * 3], n * 3, &regroupedPositions[to * 3]);
            std::copy_n(&texcoords[from * 2], n * 2, &regroupedTexcoords[to * 2]);
            std::copy_n(&colors[from * 4], n * 4, &regroupedColors[to * 4]);
            at += static_cast<int>(n);
        }
        at += regrouped[g].alignment;
    }
    positions.swap(regroupedPositions);
    texcoords.swap(regroupedTexcoords);
    colors.swap(regroupedColors);
    for (int g = 0; g < groups; ++g) runs[g] = regrouped[g];
    runCounter = groups;
    vertexCounter = total;
    return true;
}

void Immediate::Flush() {
    Prepare();
    if (vertexCounter > 0) {
        const Matrix projection = detail::drawState.projection;
        const Matrix view = detail::drawState.modelView;
        const Matrix mvp = ops::Multiply(view, projection);
        Regroup(mvp);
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

        UseProgram(programId);
        const int* loc = programLocations;
        WriteUniformMatrix(loc != nullptr ? loc[LocMatrixMvp] : -1, mvp);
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
        // Copy runs go through the copy program only in place of the default
        // one too: another program's own look stays on every run.
        const bool defaultProgram = programId == DefaultProgramId();
        const bool opaqueAllowed =
            detail::drawState.blendMode == static_cast<int>(Blend::Alpha) && defaultProgram;
        bool blending = true;
        bool copying = false;
        int first = 0;
        for (int r = 0; r < runCounter; ++r) {
            const Run& run = runs[r];
            const bool blend = !(opaqueAllowed && run.opaque);
            if (blend != blending) {
                SetBlending(blend);
                blending = blend;
            }
            const bool copy =
                defaultProgram && run.copy && run.vertexCount > 0 && CopyProgramId() != 0;
            if (copy != copying) {
                UseProgram(copy ? copyProgram.id : programId);
                if (copy && copyProgram.locs != nullptr) {
                    WriteUniformMatrix(copyProgram.locs[LocMatrixMvp], mvp);
                    WriteUniform(copyProgram.locs[LocMapFirst], &unit, UniformType::Int, 1);
                }
                copying = copy;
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
        if (copying) UseProgram(programId);
        BindSelectedTexture(0);
        // A device that works beside the program (a GPU, a software
        // rasteriser's threads) starts nothing until it is handed the work:
        // left to the frame's end, it would sit idle while the rest of the
        // frame is built, then shade all of it while the program waits.
        drawnSinceSubmit += vertexCounter;
        if (!frameHandedOver || drawnSinceSubmit >= kSubmitEvery) {
            SubmitQueued();
            drawnSinceSubmit = 0;
            frameHandedOver = true;
            ++submissions;
        }
    }
    UnbindVertexArray();
    StopProgram();
    vertexCounter = 0;
    for (Run& run : runs) {
        run.mode = kQuads;
        run.vertexCount = 0;
        run.texture = defaultTexture;
        run.opaque = false;
        run.copy = false;
    }
    runCounter = 1;
}

unsigned Immediate::CopyProgramId() {
    if (!copyProgramMade) {
        copyProgramMade = true;
        copyProgram = CreateProgram(nullptr, kCopyFragmentText);
        // A failed build hands back the default program: copy runs then
        // draw as any other.
        if (copyProgram.id == DefaultProgramId()) copyProgram = Shader{};
    }
    return copyProgram.id;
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
