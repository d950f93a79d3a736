#pragma once
// The measuring mode of quorin_asset_studio ("--medir"): start-up figures, the
// wait for the library, an idle period of the running studio, two optional
// orbit phases of the stage (with and without supersampling) and the report
// of timings, memory and library figures. The loop feeds one IterationFacts a
// turn to Advance and does what the answer says; ReportText formats figures
// gathered from the editor, so the report can be checked without a window.

#include <chrono>
#include <cstdint>
#include <string>

#include "asset_studio/time_samples.h"

namespace quorin::editor {

class AssetEditor;

// What one loop iteration did, as the measuring mode needs it.
struct IterationFacts {
    double t = 0.0;               // ms since the program's start
    bool drew = false;            // this iteration drew a frame
    int framesDrawn = 0;          // frames drawn since the loop began, this one included
    bool settledAtStart = false;  // AssetEditor::Settled before Update
    bool libraryLoading = false;  // AssetEditor::LibraryLoading after the iteration
    double workMs = 0.0;          // up to the end of Draw or of PollFrameInput
    double wholeMs = 0.0;         // waiting included
    int stageRenders = 0;         // the renderer's count after this iteration
    double lastStageMs = 0.0;     // the renderer's last stage drawing
};

// The editor and process figures the report prints besides the measurement's own.
struct StudioFigures {
    double libraryOpenMs = 0.0, thumbnailsOpenMs = 0.0, looseScanMs = 0.0;
    int thumbnailsOpenCount = 0;
    int packages = 0;
    int thumbnailsMade = 0;
    double thumbnailMs = 0.0, thumbnailMaxMs = 0.0;
    int stageRenders = 0;
    std::uint64_t peakPrivateBytes = 0, privateBytes = 0, peakWorkingSet = 0, workingSet = 0;
    int libraryEntries = 0, libraryLoaded = 0, libraryListedOnly = 0;
    std::uint64_t residentBytes = 0, cpuMeshBytes = 0, gpuMeshBytes = 0;
    int gpuTextures = 0;
    std::uint64_t gpuTextureBytes = 0;
    int photosTaken = 0, photosRead = 0, photosLoaded = 0, photosFailed = 0;
};

struct Measurement {
    enum class Step { Continue, OrbitSupersampled, OrbitPlain, Report };

    // A library that never becomes ready would keep the mode waiting for
    // ever: after this long in the loop it reports with the library unready.
    static constexpr double kReadyTimeoutMs = 120000.0;

    double seconds = 0.0;
    int orbitFrames = 0;
    std::string outputPath;
    std::chrono::steady_clock::time_point startTime;
    double windowOpenMs = 0.0;
    double initMs = 0.0;
    double firstFrameMs = -1.0;
    double firstInteractiveMs = -1.0;
    double libraryReadyMs = -1.0;
    double processAgeSeconds = 0.0;
    bool idleStarted = false;
    double idleStartMs = 0.0;
    int idleIterations = 0;
    int idleFramesDrawn = 0;
    int stageRendersAtIdleStart = 0;
    TimeSamples idleFrameWork;
    TimeSamples idleIteration;
    TimeSamples idleLoopWork;
    TimeSamples loadingIteration;
    int orbitPhase = 0;
    int orbitCount = 0;
    TimeSamples orbitSupersampled;
    TimeSamples orbitPlain;
    double loopStartMs = 0.0;  // when the loop began, for the ready timeout
    // Stage drawings of the idle phase, fixed when it ends so that the orbit
    // phases after it do not count as idle; -1 while it runs.
    int idleStageRenders = -1;

    bool On() const { return seconds > 0.0; }
    double MillisecondsSinceStart() const;
    // One iteration of the mode; the caller switches supersampling and ends
    // the loop as the answer says.
    Step Advance(const IterationFacts& facts);
    // The report's lines, each ended by a line feed.
    std::string ReportText(const StudioFigures& figures) const;
    // Gathers the figures, prints the report to standard output and writes it
    // to `outputPath` when one was given.
    void Report(const AssetEditor& editor) const;

private:
    int lastStageRenders_ = 0;  // the renderer's count after the previous orbit iteration
};

// Whether the capture mode saves its image after this iteration.
bool CaptureDue(int iterations, int settledIterations, int captureFrame, double loopSeconds);

}  // namespace quorin::editor
