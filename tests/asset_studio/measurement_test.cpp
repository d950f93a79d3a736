/*
 * Feeds hand-made loop iterations and times to the measurement code, so its phases and report can
 * be checked without a window or a real clock. Facts builds one iteration, Measurement::Advance
 * takes them in time order and answers with the next step, and ReportText turns the collected
 * state plus a StudioFigures snapshot into "key value" lines, which Lines and Key take apart. The
 * sample summaries and the capture rule are checked on their own with fixed inputs. Only the
 * process figures come from the running system, so those are checked by bounds instead of exact
 * values.
 */
#include "asset_studio/measurement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asset_studio/process_figures.h"
#include "asset_studio/time_samples.h"

using quorin::editor::CaptureDue;
using quorin::editor::IterationFacts;
using quorin::editor::Measurement;
using quorin::editor::StudioFigures;
using quorin::editor::TimeSamples;

namespace {

// Splits at newlines and drops them. The text has to end in a newline: the last end + 1 then
// equals text.size(), which is what ends the loop.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// A line without a space comes back whole, since find then gives npos and substr takes everything.
std::string Key(const std::string& line) { return line.substr(0, line.find(' ')); }

// One loop iteration at t milliseconds. The work and whole times are fixed because the phase tests
// only count those samples; stageRenders and lastStageMs keep their defaults unless a test sets
// them.
IterationFacts Facts(double t, bool drew, int frames, bool settled, bool loading) {
    IterationFacts f;
    f.t = t;
    f.drew = drew;
    f.framesDrawn = frames;
    f.settledAtStart = settled;
    f.libraryLoading = loading;
    f.workMs = 0.5;
    f.wholeMs = 16.0;
    return f;
}

}  // namespace

TEST(TimeSamples, SummaryOfEmptyOneAndTenSamples) {
    TimeSamples empty;
    // Without samples each figure is a plain zero, so the mean must not divide by the count.
    EXPECT_EQ(empty.Summary(), "n=0 media=0.000 p50=0.000 p95=0.000 max=0.000");
    TimeSamples one;
    one.Add(2.5);
    EXPECT_EQ(one.Summary(), "n=1 media=2.500 p50=2.500 p95=2.500 max=2.500");
    TimeSamples ten;
    // Added out of order on purpose: the percentiles need sorted values, while the check on
    // values.front() below demands that the stored samples stay unsorted.
    for (int v : {7, 3, 10, 1, 5, 9, 2, 8, 4, 6}) ten.Add(v);
    // The position is p * (n - 1) + 0.5 cut to a whole index: 0.5 * 9 + 0.5 = 5, and the sorted
    // value at index 5 is 6. For 0.95 it is 9.05, so index 9, the largest.
    EXPECT_DOUBLE_EQ(ten.Percentile(0.5), 6.0);    // index 4.5 + 0.5
    EXPECT_DOUBLE_EQ(ten.Percentile(0.95), 10.0);  // index 8.55 + 0.5
    EXPECT_DOUBLE_EQ(ten.Total(), 55.0);
    EXPECT_EQ(ten.Summary(), "n=10 media=5.500 p50=6.000 p95=10.000 max=10.000");
    // The samples keep the order they were added in.
    EXPECT_EQ(ten.values.front(), 7.0);
}

TEST(Measurement, ReportLinesComeInOrderWithOrbitLinesOnlyWhenAsked) {
    Measurement m;
    m.seconds = 2.0;
    StudioFigures g;
    // 3 * 2^20 bytes, which the report must print as 3.0 MiB.
    g.workingSet = 3u << 20;
    g.packages = 4;
    const std::vector<std::string> keys = [&] {
        std::vector<std::string> k;
        for (const std::string& line : Lines(m.ReportText(g))) k.push_back(Key(line));
        return k;
    }();
    // The exact keys in their exact order; adding, renaming or moving a report line means changing
    // this list and perhaps the orbit indices 22 and 23 below.
    const std::vector<std::string> expected = {"processo_antes_do_main_ms",
                                               "abertura_janela_ms",
                                               "abertura_init_ms",
                                               "abertura_biblioteca_ms",
                                               "abertura_miniaturas_ms",
                                               "abertura_miniaturas",
                                               "abertura_pasta_soltos_ms",
                                               "primeiro_quadro_ms",
                                               "primeiro_quadro_interativo_ms",
                                               "biblioteca_pronta_ms",
                                               "pacotes",
                                               "miniaturas_desenhadas",
                                               "miniatura_cpu_ms_media",
                                               "miniatura_cpu_ms_max",
                                               "parado_segundos",
                                               "parado_iteracoes",
                                               "parado_quadros_desenhados",
                                               "parado_palco_renderizado",
                                               "parado_laco_ativo_ms_por_s",
                                               "carga_volta_do_laco_ms",
                                               "parado_quadro_trabalho_ms",
                                               "parado_iteracao_ms",
                                               "memoria_privada_pico_mib",
                                               "memoria_privada_mib",
                                               "memoria_conjunto_trabalho_pico_mib",
                                               "memoria_conjunto_trabalho_mib",
                                               "biblioteca_entradas",
                                               "biblioteca_carregados",
                                               "biblioteca_fora_da_memoria",
                                               "biblioteca_pacotes_carregados_mib",
                                               "biblioteca_malhas_cpu_mib",
                                               "biblioteca_malhas_gpu_mib",
                                               "biblioteca_texturas_gpu",
                                               "biblioteca_texturas_gpu_mib",
                                               "fotos_tiradas",
                                               "fotos_lidas",
                                               "fotos_carregadas",
                                               "fotos_falhas"};
    EXPECT_EQ(keys, expected);
    const std::string text = m.ReportText(g);
    // No iteration was fed in, so the ready time still holds -1, the mark for a moment that was
    // not reached.
    EXPECT_NE(text.find("biblioteca_pronta_ms -1.0\n"), std::string::npos);
    EXPECT_NE(text.find("pacotes 4\n"), std::string::npos);
    EXPECT_NE(text.find("memoria_conjunto_trabalho_mib 3.0\n"), std::string::npos);
    EXPECT_NE(text.find("carga_volta_do_laco_ms n=0 media=0.000"), std::string::npos);

    // A nonzero orbitFrames alone brings the two orbit lines, even with no orbit samples taken.
    m.orbitFrames = 3;
    const std::vector<std::string> withOrbit = Lines(m.ReportText(g));
    ASSERT_EQ(withOrbit.size(), expected.size() + 2);
    // The orbit lines go between "parado_iteracao_ms" (index 21) and the memory lines, which move
    // down by two.
    EXPECT_EQ(Key(withOrbit[22]), "orbita_palco_supersampling_ms");
    EXPECT_EQ(Key(withOrbit[23]), "orbita_palco_sem_supersampling_ms");
}

TEST(Measurement, PhasesRunFromReadyThroughIdleAndBothOrbits) {
    Measurement m;
    m.seconds = 1.0;
    m.orbitFrames = 2;
    // Loading: nothing settles for two iterations after the first frame.
    EXPECT_EQ(m.Advance(Facts(100, true, 1, false, true)), Measurement::Step::Continue);
    EXPECT_EQ(m.firstFrameMs, 100.0);
    EXPECT_EQ(m.Advance(Facts(120, true, 2, false, true)), Measurement::Step::Continue);
    EXPECT_EQ(m.firstInteractiveMs, 120.0);
    // One sample for each iteration fed in with the library still loading, at 100 and 120.
    EXPECT_EQ(m.loadingIteration.values.size(), 2u);
    EXPECT_EQ(m.Advance(Facts(150, false, 2, true, false)), Measurement::Step::Continue);
    EXPECT_EQ(m.libraryReadyMs, 150.0);
    // The idle phase starts more than 2 s after the library was ready.
    EXPECT_EQ(m.Advance(Facts(2100, false, 2, true, false)), Measurement::Step::Continue);
    // 2100 - 150 is 1950 ms, still short of the 2 s wait; at 2200 it is 2050 ms and the phase
    // begins.
    EXPECT_FALSE(m.idleStarted);
    IterationFacts idleStart = Facts(2200, false, 2, true, false);
    // The stage count at this moment is the baseline for drawings made while idle.
    idleStart.stageRenders = 5;
    EXPECT_EQ(m.Advance(idleStart), Measurement::Step::Continue);
    EXPECT_TRUE(m.idleStarted);
    EXPECT_EQ(m.stageRendersAtIdleStart, 5);
    EXPECT_EQ(m.Advance(Facts(2700, true, 3, true, false)), Measurement::Step::Continue);
    IterationFacts last = Facts(3300, false, 3, true, false);
    last.stageRenders = 5;
    // 3300 - 2200 is 1100 ms, past the 1 s asked for, so the idle phase ends and the first orbit
    // is requested.
    EXPECT_EQ(m.Advance(last), Measurement::Step::OrbitSupersampled);
    // The requested length is replaced by the one really measured, so later readers of seconds see
    // 1.1 and not 1.0.
    EXPECT_NEAR(m.seconds, 1.1, 1e-9);
    // The iteration that opens the phase is not counted: only those at 2700 and 3300 are, and of
    // these only the first drew.
    EXPECT_EQ(m.idleIterations, 2);
    EXPECT_EQ(m.idleFramesDrawn, 1);
    EXPECT_EQ(m.idleLoopWork.values.size(), 2u);
    // Orbit phases: a stage drawing goes in only when the renderer's count grew.
    IterationFacts orbit = Facts(3400, true, 4, true, false);
    orbit.stageRenders = 6;
    orbit.lastStageMs = 4.0;
    EXPECT_EQ(m.Advance(orbit), Measurement::Step::Continue);
    orbit.lastStageMs = 9.0;  // no new drawing: not counted
    // The second orbit iteration uses up orbitFrames = 2 although it added no sample, so a phase
    // can end with fewer samples than frames.
    EXPECT_EQ(m.Advance(orbit), Measurement::Step::OrbitPlain);
    EXPECT_EQ(m.orbitSupersampled.values, std::vector<double>{4.0});
    orbit.stageRenders = 7;
    orbit.lastStageMs = 2.0;
    EXPECT_EQ(m.Advance(orbit), Measurement::Step::Continue);
    orbit.stageRenders = 8;
    orbit.lastStageMs = 3.0;
    EXPECT_EQ(m.Advance(orbit), Measurement::Step::Report);
    EXPECT_EQ(m.orbitPlain.values, (std::vector<double>{2.0, 3.0}));
    // The orbit's drawings do not count as drawn while idle.
    StudioFigures g;
    // The final count is 8, yet the report must give 0: the count was 5 both when the idle phase
    // began and when it ended.
    g.stageRenders = 8;
    EXPECT_NE(m.ReportText(g).find("parado_palco_renderizado 0\n"), std::string::npos);
}

TEST(Measurement, ALibraryThatNeverBecomesReadyReportsAfterTwoMinutes) {
    Measurement m;
    m.seconds = 2.0;
    // The two minutes run from the start of the loop, not from time zero: 120900 is 119.9 s in and
    // goes on, 121001 is 120.001 s in and gives up.
    m.loopStartMs = 1000.0;
    EXPECT_EQ(m.Advance(Facts(1100, true, 1, false, true)), Measurement::Step::Continue);
    EXPECT_EQ(m.Advance(Facts(120900, false, 1, false, true)), Measurement::Step::Continue);
    EXPECT_EQ(m.Advance(Facts(121001, false, 1, false, true)), Measurement::Step::Report);
    EXPECT_EQ(m.libraryReadyMs, -1.0);
    EXPECT_NE(m.ReportText(StudioFigures{}).find("biblioteca_pronta_ms -1.0\n"), std::string::npos);
}

TEST(Measurement, CaptureWaitsForSettlingOrItsFrame) {
    struct Case {
        int iterations, settled, frame;
        double seconds;
        bool due;
    };
    // With a frame given, only that iteration is due, however settled the loop is (second case).
    // With frame 0 it takes three settled iterations and more than three in total, so 3 and 3 is
    // not enough but 4 and 3 is. Past two minutes the capture is due even if nothing settled.
    const Case cases[] = {
        {1, 0, 1, 0.0, true},     {2, 5, 1, 0.0, false}, {3, 3, 0, 0.0, false},
        {4, 3, 0, 0.0, true},     {4, 2, 0, 0.0, false}, {10, 0, 0, 121.0, true},
        {10, 0, 0, 119.0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CaptureDue(c.iterations, c.settled, c.frame, c.seconds), c.due)
            << c.iterations << " " << c.settled << " " << c.frame << " " << c.seconds;
    }
}

TEST(ProcessFigures, TheRunningProcessHasMemoryAndAnAge) {
    const quorin::core::ProcessMemory m = quorin::core::ProcessMemoryNow();
    EXPECT_GT(m.workingSet, 0u);
    // Both figures come from the same reading, so a peak can't be below its current value.
    EXPECT_GE(m.peakWorkingSet, m.workingSet);
    EXPECT_GE(m.peakPrivateBytes, m.privateBytes);
    EXPECT_GT(m.privateBytes, 0u);
    EXPECT_EQ(quorin::core::ProcessMemoryBytes() > 0, true);
    const double age = quorin::core::ProcessAgeSeconds();
    EXPECT_GE(age, 0.0);
    // A wide upper bound: it doesn't test precision, but an age in milliseconds or counted from a
    // clock's epoch would normally exceed an hour's worth of seconds.
    EXPECT_LT(age, 3600.0);
}
