/*
 * Steers the measuring run one loop iteration at a time and formats what it gathered. Advance is a
 * state machine that waits for the library, lets the studio settle, samples an idle period and
 * then, if orbit frames were asked for, two orbit phases; its answer tells the caller what to
 * switch or when to stop. All progress lives in the Measurement fields, which ReportText later
 * combines with figures collected elsewhere. Iterations must be fed in order, because times and
 * render counts are compared with those of earlier calls.
 */
#include "asset_studio/measurement.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "core/foundation/durable_write.h"
#include "core/platform/paths.h"

namespace quorin::editor {

namespace {

// The buffer bounds the formatted text: vsnprintf cuts a longer line at 255 characters, and the
// line feed is appended afterwards so it survives the cut.
void Line(std::string& out, const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    out += text;
    out += '\n';
}

double Mib(std::uint64_t bytes) { return static_cast<double>(bytes) / 1048576.0; }

}  // namespace

double Measurement::MillisecondsSinceStart() const {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - startTime)
        .count();
}

Measurement::Step Measurement::Advance(const IterationFacts& f) {
    if (!On()) return Step::Continue;
    // The -1 start value marks a time not yet taken, so later iterations leave it alone.
    if (f.drew && f.framesDrawn == 1 && firstFrameMs < 0.0) firstFrameMs = f.t;
    if (firstInteractiveMs < 0.0 && f.framesDrawn > 1) firstInteractiveMs = f.t;
    if (libraryReadyMs < 0.0) {
        // Both ends of the iteration must agree: settled before Update and no loading after it.
        if (f.settledAtStart && !f.libraryLoading) {
            libraryReadyMs = f.t;
        } else {
            if (f.framesDrawn > 0) loadingIteration.Add(f.wholeMs);
            // The limit counts from the start of the loop, while t counts from the start of the
            // program. On timeout libraryReadyMs stays -1 in the report.
            if (f.t - loopStartMs > kReadyTimeoutMs) return Step::Report;
            return Step::Continue;
        }
    }
    if (orbitPhase == 0) {
        if (!idleStarted) {
            // Two seconds of rest after the library is ready keep its last work out of the idle
            // samples.
            if (f.t - libraryReadyMs <= 2000.0) return Step::Continue;
            idleStarted = true;
            idleStartMs = f.t;
            stageRendersAtIdleStart = f.stageRenders;
            if (!outputPath.empty()) {
                std::string error;
                core::WriteFileReplacing(
                    core::PathFromNarrow(outputPath + ".parado"), "parado\n",
                    error);  // nothing reads it back here: a failure is no fault
            }
            // The iteration that opens the idle period is not sampled itself; counting begins with
            // the next one.
            return Step::Continue;
        }
        ++idleIterations;
        if (f.drew) {
            ++idleFramesDrawn;
            idleFrameWork.Add(f.workMs);
        }
        // Iterations without a drawing count here too, unlike idleFrameWork, so the total covers
        // the whole loop.
        idleLoopWork.Add(f.workMs);
        idleIteration.Add(f.wholeMs);
        if (f.t - idleStartMs >= 1000.0 * seconds) {
            // The requested length becomes the measured one: 10 s ended by an iteration at 10016
            // ms is stored as 10.016, and ReportText divides by that.
            seconds = (f.t - idleStartMs) / 1000.0;
            idleStageRenders = f.stageRenders - stageRendersAtIdleStart;
            if (orbitFrames <= 0) return Step::Report;
            orbitPhase = 1;
            orbitCount = 0;
            lastStageRenders_ = f.stageRenders;
            return Step::OrbitSupersampled;
        }
        return Step::Continue;
    }
    // The renderer keeps the time of its last drawing, so without a rise in the count the same
    // drawing would be sampled twice.
    if (f.stageRenders > lastStageRenders_) {
        (orbitPhase == 1 ? orbitSupersampled : orbitPlain).Add(f.lastStageMs);
    }
    lastStageRenders_ = f.stageRenders;
    // This counts iterations, not drawings, so a phase may hold fewer samples than orbitFrames.
    if (++orbitCount < orbitFrames) return Step::Continue;
    if (orbitPhase == 1) {
        orbitPhase = 2;
        orbitCount = 0;
        return Step::OrbitPlain;
    }
    return Step::Report;
}

std::string Measurement::ReportText(const StudioFigures& g) const {
    std::string out;
    Line(out, "processo_antes_do_main_ms %.1f", 1000.0 * processAgeSeconds);
    Line(out, "abertura_janela_ms %.1f", windowOpenMs);
    Line(out, "abertura_init_ms %.1f", initMs);
    Line(out, "abertura_biblioteca_ms %.1f", g.libraryOpenMs);
    Line(out, "abertura_miniaturas_ms %.1f", g.thumbnailsOpenMs);
    Line(out, "abertura_miniaturas %d", g.thumbnailsOpenCount);
    Line(out, "abertura_pasta_soltos_ms %.1f", g.looseScanMs);
    Line(out, "primeiro_quadro_ms %.1f", firstFrameMs);
    Line(out, "primeiro_quadro_interativo_ms %.1f", firstInteractiveMs);
    Line(out, "biblioteca_pronta_ms %.1f", libraryReadyMs);
    Line(out, "pacotes %d", g.packages);
    Line(out, "miniaturas_desenhadas %d", g.thumbnailsMade);
    Line(out, "miniatura_cpu_ms_media %.3f",
         g.thumbnailsMade > 0 ? g.thumbnailMs / g.thumbnailsMade : 0.0);
    Line(out, "miniatura_cpu_ms_max %.3f", g.thumbnailMaxMs);
    Line(out, "parado_segundos %.2f", seconds);
    Line(out, "parado_iteracoes %d", idleIterations);
    Line(out, "parado_quadros_desenhados %d", idleFramesDrawn);
    // If the idle period never ended, the difference is taken now; if it never began, the baseline
    // is 0 and all stage drawings are printed.
    Line(out, "parado_palco_renderizado %d",
         idleStageRenders >= 0 ? idleStageRenders : g.stageRenders - stageRendersAtIdleStart);
    // Busy milliseconds per second of idling: 50 ms of work over 10 s prints 5.00.
    Line(out, "parado_laco_ativo_ms_por_s %.2f",
         seconds > 0.0 ? idleLoopWork.Total() / seconds : 0.0);
    Line(out, "carga_volta_do_laco_ms %s", loadingIteration.Summary().c_str());
    Line(out, "parado_quadro_trabalho_ms %s", idleFrameWork.Summary().c_str());
    Line(out, "parado_iteracao_ms %s", idleIteration.Summary().c_str());
    if (orbitFrames > 0) {
        Line(out, "orbita_palco_supersampling_ms %s", orbitSupersampled.Summary().c_str());
        Line(out, "orbita_palco_sem_supersampling_ms %s", orbitPlain.Summary().c_str());
    }
    Line(out, "memoria_privada_pico_mib %.1f", Mib(g.peakPrivateBytes));
    Line(out, "memoria_privada_mib %.1f", Mib(g.privateBytes));
    Line(out, "memoria_conjunto_trabalho_pico_mib %.1f", Mib(g.peakWorkingSet));
    Line(out, "memoria_conjunto_trabalho_mib %.1f", Mib(g.workingSet));
    Line(out, "biblioteca_entradas %d", g.libraryEntries);
    Line(out, "biblioteca_carregados %d", g.libraryLoaded);
    Line(out, "biblioteca_fora_da_memoria %d", g.libraryListedOnly);
    Line(out, "biblioteca_pacotes_carregados_mib %.1f", Mib(g.residentBytes));
    Line(out, "biblioteca_malhas_cpu_mib %.1f", Mib(g.cpuMeshBytes));
    Line(out, "biblioteca_malhas_gpu_mib %.1f", Mib(g.gpuMeshBytes));
    Line(out, "biblioteca_texturas_gpu %d", g.gpuTextures);
    Line(out, "biblioteca_texturas_gpu_mib %.1f", Mib(g.gpuTextureBytes));
    Line(out, "fotos_tiradas %d", g.photosTaken);
    Line(out, "fotos_lidas %d", g.photosRead);
    Line(out, "fotos_carregadas %d", g.photosLoaded);
    Line(out, "fotos_falhas %d", g.photosFailed);
    return out;
}

bool CaptureDue(int iterations, int settledIterations, int captureFrame, double loopSeconds) {
    // An explicit frame must match exactly. Otherwise the capture waits for more than three
    // iterations and then for more than two settled ones, or for 120 s when the studio does not
    // settle.
    if (captureFrame > 0) return iterations == captureFrame;
    return iterations > 3 && (settledIterations > 2 || loopSeconds > 120.0);
}

}  // namespace quorin::editor
