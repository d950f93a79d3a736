// The performance readout (F3): a read-only panel over the 3D view.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/platform/frame_pacing.h"
#include "studio/assets/graphics_panel.h"
#include "ui/kit.h"
#include "ui/palette.h"
#include "ui/ui.h"

namespace quorin::editor {
namespace {

// Draws the performance panel from figures gathered elsewhere and changes none of them.
// LayOutReadout first decides from the view's size whether the panel fits and how much detail it
// has, then PerformancePanel draws downwards with a running y. The two must agree on the row
// heights and on which parts have data, or the content will not fit the frame. The sum outside the
// passes and the status line are computed apart from the drawing.
constexpr double kMiB = 1048576.0;

// A negative GPU time means not measured and is drawn as a dash; a measured 0 still counts as
// data.
bool PartHasData(const core::PassMetrics& p) { return p.gpuMs >= 0.0 || p.cpuMs > 0.0; }

// 1572864 bytes with one decimal gives 1,5.
std::string MiB(std::uint64_t bytes, int decimals) {
    return ReadoutFigure(static_cast<double>(bytes) / kMiB, decimals);
}

}  // namespace

// Infinite values and values that are not numbers are shown as 0, so a bad measurement still gives
// a readable figure.
std::string ReadoutFigure(double value, int decimals) {
    if (!std::isfinite(value)) value = 0.0;
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string out = text;
    // The editor's numbers read with a decimal comma.
    std::replace(out.begin(), out.end(), '.', ',');
    return out;
}

// Turns the view's pixels into layout units and picks one of three heights. With 526 available and
// six parts, 360 + 108 = 468 fits and the details show; with 400 they do not and the height is
// 360; with 340 it is 324.
ReadoutLayout LayOutReadout(const PerformanceReadout& readout, Rectangle pixels, float scale) {
    ReadoutLayout l;
    // Falls back to 1, since the next line divides by it.
    const float k = scale > 0.0f && std::isfinite(scale) ? scale : 1.0f;
    const Rectangle r{pixels.x / k, pixels.y / k, pixels.width / k, pixels.height / k};
    l.width = std::min(r.width - 16.0f, 360.0f);
    l.x = r.x + 8.0f;
    l.y = r.y + 36.0f;
    l.available = r.height - 74.0f;
    // The negated tests also catch sizes that are not numbers. Returning before shown is set makes
    // PerformancePanel draw nothing.
    if (!(l.width >= 200.0f) || !(l.available >= 120.0f)) return l;
    for (int p = 8; p <= 13; ++p) l.parts += PartHasData(readout.passes[p]) ? 1 : 0;
    l.details = l.available >= 360.0f + 18.0f * static_cast<float>(l.parts);
    // The 36 units between the two heights are the two geometry lines of 18 that PerformancePanel
    // leaves out under the same 360 limit.
    l.height = l.available >= 360.0f ? 360.0f : 324.0f;
    if (l.details) l.height += 18.0f * static_cast<float>(l.parts);
    // Between 120 and 324 available the panel is shorter than its content, and the clip cuts off
    // the lower lines.
    l.height = std::min(l.height, l.available);
    l.shown = true;
    return l;
}

double OutsidePassesMs(const PerformanceReadout& readout) {
    double passes = 0.0;
    // Stops at 7 because entries 8 to 13 are parts of passes 2 and 7; adding them would count
    // their time twice. The difference can be negative when the passes add up to more than the
    // render time.
    for (int p = 0; p <= 7; ++p) passes += readout.passes[p].cpuMs;
    return readout.renderCpuMs - passes;
}

// The first condition that holds wins: full budget, failures, catalogue preview, then the plain
// figures. The caller's flag is set on each path, true only for the first two.
std::string ReadoutStatusLine(const PerformanceReadout& readout, bool& warning) {
    warning = true;
    if (readout.detailBudgetFull != 0) {
        // The sizes are unsigned, so subtracting a larger base would wrap to a huge number. A
        // budget of 320 MiB over a base of 64 reports 256.
        const std::uint64_t above = readout.geometryBudget > readout.geometryBase
                                        ? readout.geometryBudget - readout.geometryBase
                                        : 0;
        return "Orçamento de detalhe cheio: " + MiB(above, 0) +
               " MiB acima da base, e o detalhe perto da câmera fica provisório";
    }
    if (readout.failures > 0) {
        return "Falhas de leitura ou gravação: " + std::to_string(readout.failures);
    }
    warning = false;
    if (readout.cataloguePreview) return "A prévia do catálogo mantém os modelos originais";
    return "Cache " + MiB(readout.cache, 1) + " MiB  ·  LOD provisório " +
           std::to_string(readout.provisionalLod);
}

void PerformancePanel(const UI& frame, const PerformanceReadout& readout, Rectangle pixels) {
    const ReadoutLayout l = LayOutReadout(readout, pixels, frame.scale);
    if (!l.shown) return;
    // A copy, so that the layer can change while the caller's UI stays as it was.
    UI ui = frame;
    ui.layer = 10;
    const float X = l.x, Y = l.y, W = l.width, H = l.height;
    ui.Box(X + 1.0f, Y + 2.0f, W, H, Color{0, 0, 0, 70});
    ui.Frame(X, Y, W, H, 2.0f, WithAlpha(tk::TitleBg, 234), tk::ControlBorder);
    ui.Block(X, Y, W, H);
    ui.PushClip(X, Y, W, H);
    // One pixel in layout units, with a floor on the scale against dividing by zero.
    const float px = 1.0f / std::max(ui.scale, 0.01f);

    ui.Icon(110, X + 19.0f, Y + 16.0f, 14.0f, tk::TextSecondary);
    ui.Label(std::to_string(core::platform::FramesPerSecond()) + " FPS", X + 32.0f, Y + 6.0f,
             120.0f, 20.0f, 13.0f, tk::Text, 0, true);
    ui.Label("Quadro " + ReadoutFigure(core::platform::FrameSeconds() * 1000.0, 1) + " ms", X,
             Y + 6.0f, W - 12.0f, 20.0f, 12.0f, tk::TextSecondary, 2);
    ui.Label("CPU do render " + ReadoutFigure(readout.renderCpuMs, 2) + " ms  ·  imagem " +
                 (readout.hdr ? "HDR (16 bits)" : "LDR (8 bits)"),
             X + 12.0f, Y + 24.0f, W - 24.0f, 18.0f, 12.0f, tk::TextMuted, 0);

    // The pass table.
    float y = Y + 44.0f;
    // Captures y by reference and moves it 18 down, so the order of the calls is the order on
    // screen.
    const auto row = [&](const std::string& name, float indent, Color ink, const std::string& cpu,
                         const std::string& gpu, const std::string& draws,
                         const std::string& triangles) {
        // The name runs up to the CPU figure; the panel's clip takes the rest.
        const float room = 0.52f * W - ui.Width(cpu, 12.0f) - 8.0f - (12.0f + indent);
        ui.Label(ui.Fit(name, std::max(0.0f, room), 12.0f), X + 12.0f + indent, y,
                 std::max(0.0f, room), 18.0f, 12.0f, ink, 0);
        ui.Right(cpu, X + 0.52f * W, y + 2.0f, 12.0f, ink);
        ui.Right(gpu, X + 0.66f * W, y + 2.0f, 12.0f, ink);
        ui.Right(draws, X + 0.79f * W, y + 2.0f, 12.0f, ink);
        ui.Right(triangles, X + W - 12.0f, y + 2.0f, 12.0f, ink);
        y += 18.0f;
    };
    row("Passagem", 0.0f, tk::TextMuted, "CPU ms", "GPU ms", "Draws", "Triângulos");
    ui.Box(X + 12.0f, y, W - 24.0f, px, tk::Seam);
    const auto pass = [&](int index, const char* label, bool part) {
        const core::PassMetrics& p = readout.passes[index];
        row(label, part ? 12.0f : 0.0f, part ? tk::TextMuted : tk::TextSecondary,
            ReadoutFigure(p.cpuMs, 2), p.gpuMs < 0.0 ? std::string("—") : ReadoutFigure(p.gpuMs, 2),
            std::to_string(p.draws), std::to_string(p.triangles));
    };
    const auto parts = [&](std::initializer_list<std::pair<int, const char*>> list) {
        if (!l.details) return;
        for (const auto& [index, label] : list) {
            // The same test that LayOutReadout counts with. The two lists below must cover entries
            // 8 to 13 once each, or the height will not match the rows drawn.
            if (PartHasData(readout.passes[index])) pass(index, label, true);
        }
    };
    pass(4, "Preparo", false);
    pass(0, "Sombras", false);
    pass(1, "Reflexo", false);
    pass(5, "Céu", false);
    pass(7, "Profundidade", false);
    parts({{12, "relevo"}, {13, "objetos"}});
    pass(2, "Cena", false);
    parts({{8, "relevo"}, {9, "objetos"}, {10, "plantas"}, {11, "água"}});
    pass(6, "Overlay", false);
    pass(3, "Resolver", false);
    ui.Box(X + 12.0f, y, W - 24.0f, px, tk::Seam);
    const double outside = OutsidePassesMs(readout);
    // More than 1 ms of render time that no pass accounts for turns the row into a warning.
    const bool hidden = outside > 1.0;
    row(hidden ? "Fora das passagens (trabalho escondido)" : "Fora das passagens", 0.0f,
        hidden ? tk::Warning : tk::TextMuted, ReadoutFigure(outside, 2), "", "", "");

    // Culling.
    const core::PassMetrics& scene = readout.passes[2];
    std::string culling = "Cena: " + std::to_string(scene.culled) + " descartes  ·  " +
                          std::to_string(scene.reducedDetail) + " malhas com LOD";
    if (readout.overlaySegments > 0) {
        culling += "  ·  overlay: " + std::to_string(readout.overlaySegments) + " segmentos";
    }
    ui.Label(ui.Fit(culling, W - 24.0f, 12.0f), X + 12.0f, y, W - 24.0f, 18.0f, 12.0f,
             tk::TextMuted, 0);
    y += 18.0f + 8.0f;

    // Geometry memory.
    ui.Label("Geometria na GPU", X + 12.0f, y, W / 2.0f, 18.0f, 12.0f, tk::TextSecondary, 0);
    ui.Right(MiB(readout.geometryInUse, 1) + " / " + MiB(readout.geometryBudget, 0) + " MiB",
             X + W - 12.0f, y + 2.0f, 12.0f, tk::Text);
    y += 18.0f;
    // A budget of 0 gives an empty bar instead of a division by zero, and use beyond the budget
    // stops at a full bar.
    const double fraction = readout.geometryBudget == 0
                                ? 0.0
                                : std::min(1.0, static_cast<double>(readout.geometryInUse) /
                                                    static_cast<double>(readout.geometryBudget));
    ui.RBox(X + 12.0f, y, W - 24.0f, 4.0f, 2.0f, tk::Recessed);
    if (fraction > 0.0) {
        ui.RBox(X + 12.0f, y, static_cast<float>(fraction) * (W - 24.0f), 4.0f, 2.0f,
                fraction > 0.9 ? tk::Warning : tk::Accent);
    }
    y += 4.0f + 8.0f;
    // Must stay the limit used in LayOutReadout, whose lower height has no room for these two
    // lines.
    if (l.available >= 360.0f) {
        ui.Label("Base " + MiB(readout.geometryBase, 1) + " MiB  ·  páginas " +
                     std::to_string(readout.pages[0]) + "/" + std::to_string(readout.pages[1]) +
                     "  ·  fila " + std::to_string(readout.queue),
                 X + 12.0f, y, W - 24.0f, 18.0f, 12.0f, tk::TextMuted, 0);
        y += 18.0f;
        ui.Label("Envio " + MiB(readout.upload, 2) + " MiB  ·  descarregadas " +
                     std::to_string(readout.unloaded) + "  ·  setores esperando " +
                     std::to_string(readout.sectorsWaiting),
                 X + 12.0f, y, W - 24.0f, 18.0f, 12.0f, tk::TextMuted, 0);
        y += 18.0f;
    }

    // The status line.
    bool warning = false;
    const std::string status = ReadoutStatusLine(readout, warning);
    // A warning moves the text from 12 to 28 to make room for the icon.
    const float textX = warning ? 28.0f : 12.0f;
    if (warning) ui.Icon(90, X + 18.0f, y + 9.0f, 12.0f, tk::Warning);
    ui.Label(ui.Fit(status, W - textX - 12.0f, 12.0f), X + textX, y, W - textX - 12.0f, 18.0f,
             12.0f, warning ? tk::Warning : tk::TextMuted, 0);
    // Gives the whole text, which the label may have had to shorten to the panel's width.
    ui.Tip(status, X, y, W, 18.0f);
    y += 22.0f;

    // The keys.
    ui.Box(X + 12.0f, y - 2.0f, W - 24.0f, px, tk::Seam);
    ui.Text(std::string("F3 oculta · F8 renderização · F6 profundidade: ") +
                (readout.passes[7].draws > 0 ? "ligado" : "desligado") +
                " · F7 enxuto: " + (readout.lean ? "ligado" : "desligado"),
            X + 12.0f, y + 2.0f, 12.0f, tk::TextDisabled);
    // Closes the clip pushed above; the early return comes before the push, so the two stay
    // paired.
    ui.PopClip();
}

}  // namespace quorin::editor
