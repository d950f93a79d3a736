/*
 * Collects the figures of the editor, its renderer, its library and the process into one
 * StudioFigures, has ReportText format them together with the measurement's own samples, and sends
 * the text to standard output and, if a path was given, to a file. It changes neither the editor
 * nor the measurement, so it belongs after the last Advance, when the samples are complete.
 */
#include <cstdio>

#include "asset_studio/asset_editor.h"
#include "asset_studio/measurement.h"
#include "asset_studio/process_figures.h"
#include "core/foundation/durable_write.h"
#include "core/platform/paths.h"
#include "core/render/bundle_upload.h"

namespace quorin::editor {

void Measurement::Report(const AssetEditor& editor) const {
    StudioFigures g;
    g.libraryOpenMs = editor.libraryOpenMs;
    g.thumbnailsOpenMs = editor.thumbnailsOpenMs;
    g.thumbnailsOpenCount = editor.thumbnailsOpenCount;
    g.looseScanMs = editor.looseScanMs;
    g.packages = static_cast<int>(editor.library.entries.size());
    g.thumbnailsMade = editor.renderer.thumbnailsMade;
    g.thumbnailMs = editor.renderer.thumbnailMs;
    g.thumbnailMaxMs = editor.renderer.thumbnailMaxMs;
    g.stageRenders = editor.renderer.stageRenders;
    // One reading supplies all four memory figures, and it is taken before the residency walk and
    // the report text add their own allocations.
    const core::ProcessMemory memory = core::ProcessMemoryNow();
    g.peakPrivateBytes = memory.peakPrivateBytes;
    g.privateBytes = memory.privateBytes;
    g.peakWorkingSet = memory.peakWorkingSet;
    g.workingSet = memory.workingSet;
    const core::AssetLibrary::Residency residency = editor.library.MeasureResidency();
    g.libraryEntries = static_cast<int>(residency.entries);
    g.libraryLoaded = static_cast<int>(residency.loaded);
    g.libraryListedOnly = static_cast<int>(residency.listedOnly);
    g.residentBytes = residency.residentBytes;
    g.cpuMeshBytes = residency.cpuMeshBytes;
    g.gpuMeshBytes = residency.gpuMeshBytes;
    const core::SharedTextureCounts textures = core::SharedTextures();
    g.gpuTextures = static_cast<int>(textures.count);
    g.gpuTextureBytes = textures.bytes;
    g.photosTaken = editor.renderer.photos.shots;
    g.photosRead = editor.renderer.photos.reads;
    g.photosLoaded = editor.renderer.photos.packageLoads;
    g.photosFailed = editor.renderer.photos.failures;
    const std::string text = ReportText(g);
    std::printf("%s", text.c_str());
    // Flushed at once so that a program reading through a pipe gets the report before the file is
    // written.
    std::fflush(stdout);
    if (!outputPath.empty()) {
        std::string error;
        // A failed write loses nothing already printed; it just adds a line with the reason.
        if (!core::WriteFileReplacing(core::PathFromNarrow(outputPath), text, error)) {
            std::printf("relatorio nao gravado: %s\n", error.c_str());
            std::fflush(stdout);
        }
    }
}

}  // namespace quorin::editor
