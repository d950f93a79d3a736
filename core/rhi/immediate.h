#pragma once
// The immediate-mode vertex batch behind all 2D drawing, text and debug
// lines: runs of lines, triangles or quads with a texture each, gathered on
// the CPU and drawn in as few draws as possible at the next flush. Written
// only against the graphics interface, so it works on every backend. Main
// thread only; the one shared instance is Shapes().

#include <cstdint>
#include <vector>

#include "core/rhi/types.h"

namespace quorin::core::rhi {

class Immediate {
public:
    // Limits of one batch; a full batch flushes and carries on.
    static constexpr int kMaxVertices = 32768;
    static constexpr int kMaxRuns = 256;  // slots; at most 255 are used
    static constexpr int kMaxTransforms = 32;
    // Run modes: the Primitive values plus 7 for quads.
    static constexpr int kLines = 1;
    static constexpr int kTriangles = 4;
    static constexpr int kQuads = 7;
    // Vertices drawn after which a flush hands the device what it was given
    // (SubmitQueued) instead of leaving it all to the frame's end. A frame's
    // first flush that draws hands it over at once: it holds the frame's
    // large fills in few vertices, work the device can start on while the
    // rest is built.
    static constexpr int kSubmitEvery = 2000;

    struct Run {
        int mode = kQuads;
        int vertexCount = 0;
        int alignment = 0;  // vertices skipped after the run
        unsigned texture = 0;
        // Every fragment of the run comes out with alpha 1 (an opaque colour on
        // the white area of the shapes texture): with the default program and
        // alpha blending, blending it changes nothing, so the flush draws it
        // without, and a software rasteriser neither reads the target under it
        // nor keeps what the target's tiles it covers had queued before.
        bool opaque = false;
        // Every vertex of the run is white and the texels are laid as they
        // are: under the default program the flush draws it through the
        // copy program, which leaves out the multiplies by one the default
        // program's tint and vertex colour make at every pixel.
        bool copy = false;
    };

    Immediate();

    void Init();
    // Makes the GPU objects for the current context when missing or stale.
    void Prepare();
    void Begin(int mode);
    // Callers call Begin after SetTexture: the run keeps the slot's mode.
    void SetTexture(unsigned id);
    void Vertex(float x, float y, float z);
    // Flushes when `vertices` more would not fit; true when it did.
    bool CheckLimit(int vertices);
    void Flush();
    // Joins runs of the same mode, texture and opacity across the runs drawn
    // between them when those cover none of their pixels, rewriting the
    // batch's arrays and runs in the new order; false when nothing joined.
    // Flush calls it before drawing, with the matrix it draws through.
    bool Regroup(const Matrix& mvp);
    // The frame was presented, which hands over all it drew: the count
    // towards the next hand-over starts again, and the next frame's first
    // drawn work goes at once.
    void FrameEnded() {
        drawnSinceSubmit = 0;
        frameHandedOver = false;
    }
    void SetProgram(Shader shader);
    void ResetProgram();
    // At most 32 saved transforms; deeper pushes log an error.
    void PushMatrix();
    void PopMatrix();
    void Translate(float x, float y, float z);
    // Angle in degrees about the axis (normalised when needed).
    void Rotate(float angle, float x, float y, float z);
    void Scale(float x, float y, float z);

    Run& CurrentRun() { return runs[runCounter - 1]; }

    // Whether the vertices from here on are of opaque primitives (see
    // Run::opaque). Only whole quads may be declared so; the run splits at the
    // next vertex when the wish differs from the run's. Whoever sets it resets
    // it after its shape, so every other writer of the batch draws blended.
    bool opaqueWanted = false;
    // Whether the vertices from here on are white and their texels are laid
    // as they are (see Run::copy); set and reset as opaqueWanted is.
    bool copyWanted = false;

    std::vector<float> positions;
    std::vector<float> texcoords;
    std::vector<unsigned char> colors;
    Run runs[kMaxRuns];
    int runCounter = 1;
    int vertexCounter = 0;
    float texcoord[2] = {0.0f, 0.0f};
    unsigned char color[4] = {255, 255, 255, 255};
    Matrix transform;
    bool transformInUse = false;
    int stackDepth = 0;
    Matrix stack[kMaxTransforms];
    unsigned programId = 0;
    const int* programLocations = nullptr;
    // The copy program of the batch's context, made at the first flush that
    // needs it (0: not made, or it failed and copy runs use the default);
    // Prepare forgets it with the context.
    Shader copyProgram;
    bool copyProgramMade = false;
    bool initialised = false;
    unsigned vertexArray = 0;
    unsigned positionBuffer = 0;
    unsigned texcoordBuffer = 0;
    unsigned colorBuffer = 0;
    unsigned indexBuffer = 0;
    unsigned defaultTexture = 0;
    std::uint64_t context = 0;
    // Vertices drawn since the device was last handed its work, and the
    // hand-overs so far.
    int drawnSinceSubmit = 0;
    bool frameHandedOver = false;  // since the last FrameEnded
    std::uint64_t submissions = 0;
    // The arrays a regrouped batch is written into (swapped with the above).
    std::vector<float> regroupedPositions;
    std::vector<float> regroupedTexcoords;
    std::vector<unsigned char> regroupedColors;

private:
    void CloseRun();
    void RestartWith(int mode, unsigned texture);
    void SplitForWish();
    unsigned CopyProgramId();
};

// The shared batch, made on first use and destroyed at process exit.
Immediate& Shapes();

}  // namespace quorin::core::rhi
