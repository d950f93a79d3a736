// The 24-unit status bar at the bottom of the editor window: save state, map
// or world name, object count, mode and the ground under the pointer on the
// left; version, frame rate, AI and background tasks on the right; the latest
// status message between them. Rebuilt every frame from current values.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "authoring/service/inspection/world_session.h"
#include "core/platform/frame_pacing.h"
#include "core/platform/wall_clock.h"
#include "core/world/world.h"
#include "studio/assets/terrain_debug.h"
#include "studio/map_editor.h"
#include "ui/bars.h"
#include "ui/kit.h"
#include "ui/palette.h"
#include "ui/ui.h"

namespace quorin::editor {

namespace {

constexpr float kMessageFresh = 1.2f;

std::string OneDecimal(float value) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", 1, static_cast<double>(value));
    std::string out(text);
    std::replace(out.begin(), out.end(), '.', ',');
    return out;
}

// The width tk::StatusItem takes for the item.
float ItemWidth(const UI& ui, int icon, const std::string& text) {
    return (icon >= 0 ? 18.0f : 0.0f) + ui.Width(text, 12.0f);
}

}  // namespace

std::string MapEditor::StatusNameText(const EditorContext& ctx) const {
    const std::string& name = ctx.document.scene.name;
    if (!PartitionedWorld()) return name;
    const core::partition::WindowSpec& window = worldSession->window;
    std::string text = "Mundo " + name + " · janela " + std::to_string(window.x) + "_" +
                       std::to_string(window.z) + " (" + std::to_string(window.size) + "×" +
                       std::to_string(window.size) + ")";
    const std::size_t dirty = worldSession->DirtyCells().size();
    if (dirty == 1) {
        text += " · 1 célula suja";
    } else if (dirty > 1) {
        text += " · " + std::to_string(dirty) + " células sujas";
    }
    return text;
}

std::string MapEditor::PointerText(const EditorContext& ctx) const {
    if (!pointerOnGround) return "X –  Y –  Z –";
    std::string text = "X " + OneDecimal(pointerGround.x) + "  Y " + OneDecimal(pointerGround.y) +
                       "  Z " + OneDecimal(pointerGround.z);
    // The slope debug view reads the slope under the pointer, at the nearest sample.
    const core::Terrain& t = ctx.document.scene.terrain;
    if (terrainMode && terrainColoring == 2 && !t.heights.empty() && t.samples >= 2) {
        const int last = t.samples - 1;
        const auto sample = [last](float offset, float extent) {
            const long index = std::lround(offset / (extent / static_cast<float>(last)));
            return static_cast<int>(std::clamp<long>(index, 0, last));
        };
        const int column = sample(pointerGround.x - t.originX + t.width / 2.0f, t.width);
        const int row = sample(pointerGround.z - t.originZ + t.depth / 2.0f, t.depth);
        text += "  Inclinação " +
                std::to_string(std::lroundf(TerrainSlopeDegrees(t, column, row))) + "°";
    }
    return text;
}

void MapEditor::DrawStatusBar(EditorContext& ctx, const UI& ui) {
    const Vector2 canvas = tk::CanvasSize(ui);
    const float W = canvas.x, H = canvas.y;
    const float top = H - 24.0f;
    ui.Box(0.0f, top, W, 24.0f, tk::TitleBg);
    ui.Box(0.0f, top, W, 1.0f / ui.scale, tk::Seam);
    for (std::string& text : statusTexts) text.clear();
    statusRects.fill(Rectangle{});
    statusMessagePixels = Rectangle{};
    auto item = [&](int slot, float x, int icon, const std::string& text, Color colour,
                    const std::string& tooltip) {
        const float width = tk::StatusItem(ui, x, top, 24.0f, icon, text, colour, tooltip);
        statusTexts[static_cast<std::size_t>(slot)] = text;
        statusRects[static_cast<std::size_t>(slot)] = Rectangle{x, top, width, 24.0f};
        return width;
    };

    // Left group, x starting at 8. An item that would pass the bar's end (a
    // large interface scale in a small window) is not drawn, nor any after
    // it, nor the divider before it.
    float x = 8.0f;
    float leftEnd = x;  // the right edge of the last item drawn
    bool full = false;
    bool divided = false;
    auto left = [&](int slot, int icon, const std::string& text, Color colour,
                    const std::string& tooltip) {
        const float width = ItemWidth(ui, icon, text);
        if (full || x + width > W - 8.0f) {
            full = true;
            return;
        }
        if (divided) tk::StatusDivider(ui, x - 12.0f, top, 24.0f);
        divided = false;
        item(slot, x, icon, text, colour, tooltip);
        leftEnd = x + width;
        x += width + 12.0f;
    };
    auto divider = [&]() {
        divided = true;
        x += 12.0f;
    };
    if (!mapWritable && !mapUnreadable.empty()) {
        left(0, 91,
             mapFolderUnreadable ? "Pasta de mapas não lida: salvamento bloqueado"
                                 : "Mapa não lido: salvamento bloqueado",
             tk::Error, mapUnreadable);
    } else if (!mapWritable) {
        left(0, 91, "Mapa inválido: salvamento bloqueado", tk::Error,
             "O arquivo do mapa não pôde ser lido; salvar foi bloqueado para preservá-lo");
    } else if (ctx.document.Dirty()) {
        left(0, 74, "Alterações não salvas", tk::Warning,
             "Ctrl + S salva; o autosave guarda uma recuperação a cada minuto");
    } else {
        left(0, 92, "Todas as alterações salvas", tk::Success, "");
    }
    divider();
    const std::string name = StatusNameText(ctx);
    left(1, 66, ui.Fit(name, std::max(60.0f, 0.18f * W), 12.0f), tk::TextSecondary, name);
    left(2, 61, std::to_string(ctx.document.scene.objects.size()) + " objetos", tk::TextSecondary,
         "");
    if (W > 1100.0f) {
        divider();
        const Mode mode = CurrentMode();
        std::string text = ModeName(mode);
        if (mode == Mode::Physics && physicsPanel.simulating) text += " · simulando";
        left(3, ModeIcon(mode), text, tk::TextSecondary, "");
    }
    divider();
    left(4, 32, PointerText(ctx), tk::TextMuted, "O chão sob o ponteiro");
    const float leftLimit = leftEnd + 24.0f;

    // Right group, from the right edge leftwards: each item at r minus its
    // width, then a divider 12 further left and the next item 12 beyond it.
    // Measured first: where the bar has no room for all of it beside the left
    // group, items give way one by one, the version first, then the tasks,
    // the frame rate and the AI item, and the "Parar IA" button last, the
    // others closing up to the right edge. The frame rate, the AI switch and
    // "Parar IA" are in the Janela and Executar menus too.
    enum RightItem { kVersion, kFrameRate, kStopAi, kAi, kTasks, kRightItems };
    const std::string version = "V0.20.0";
    const int fps = core::platform::FramesPerSecond();
    const std::string fpsText = std::to_string(fps) + " fps";
    const std::string aiFull = "IA: " + aiActivity;
    std::string aiText;
    if (!aiActivity.empty()) {
        const float limit = std::min(0.2f * W, ui.Width(aiFull, 12.0f) + 18.0f);
        aiText = ui.Fit(aiFull, limit - 18.0f, 12.0f);
    } else {
        aiText = aiMayEdit ? "IA: permitida" : "IA: bloqueada";
    }
    const std::size_t tasks =
        importJobs.size() + composeJobs.size() + (replays.pending.empty() ? 0u : 1u);
    const std::string tasksText = tasks == 0   ? std::string("Sem tarefas")
                                  : tasks == 1 ? std::string("1 tarefa")
                                               : std::to_string(tasks) + " tarefas";
    float widths[kRightItems] = {};
    widths[kVersion] = ui.Width(version, 12.0f);
    widths[kFrameRate] = ItemWidth(ui, 110, fpsText);
    widths[kStopAi] = aiActivity.empty() ? 0.0f : ui.Width("Parar IA", 12.0f) + 16.0f;
    widths[kAi] = ItemWidth(ui, 102, aiText);
    widths[kTasks] = ItemWidth(ui, tasks == 0 ? 24 : 162, tasksText);
    bool shown[kRightItems] = {true, true, !aiActivity.empty(), true, true};
    auto span = [&]() {
        float total = 0.0f;
        for (int i = 0; i < kRightItems; ++i)
            if (shown[i]) total += widths[i] + 24.0f;
        return total;
    };
    for (RightItem giving : {kVersion, kTasks, kFrameRate, kAi, kStopAi}) {
        if (W - 8.0f - span() >= leftEnd) break;
        shown[giving] = false;
    }

    float r = W - 8.0f;
    auto step = [&]() {
        r -= 12.0f;
        tk::StatusDivider(ui, r, top, 24.0f);
        r -= 12.0f;
    };
    if (shown[kVersion]) {
        const float width = widths[kVersion];
        const float y = top + (24.0f - ui.FontSize(12.0f)) * 0.5f;
        ui.Text(version, r - width, y, 12.0f, tk::TextDisabled);
        statusTexts[5] = version;
        statusRects[5] = Rectangle{r - width, top, width, 24.0f};
        r -= width;
        step();
    }
    if (shown[kFrameRate]) {
        const float width = widths[kFrameRate];
        item(6, r - width, 110, fpsText, fps <= 29 ? tk::Warning : tk::TextSecondary,
             "Quadros por segundo da vista · F3 abre o painel Desempenho");
        if (ui.Clicked(r - width, top, width, 24.0f)) {
            Execute(ctx, Command::TogglePerformance, 0);
        }
        r -= width;
        step();
    }
    statusStopAi = Rectangle{};
    if (shown[kStopAi]) {
        const float bw = widths[kStopAi];
        tk::ButtonStyle style;
        style.kind = 3;
        style.fontSize = 12.0f;
        statusStopAi = Rectangle{r - bw, top + 3.0f, bw, 18.0f};
        if (tk::Button(ui, "Parar IA", r - bw, top + 3.0f, bw, 18.0f, style,
                       "Parar a IA: o que estiver na fila é recusado e nada mais é alterado até "
                       "Executar > Permitir IA")) {
            Execute(ctx, Command::StopAi, 0);
        }
        r -= bw;
        step();
    }
    if (shown[kAi]) {
        const float width = widths[kAi];
        if (!aiActivity.empty()) {
            item(7, r - width, 102, aiText, tk::Focus, aiFull);
        } else {
            item(7, r - width, 102, aiText, aiMayEdit ? tk::TextSecondary : tk::Warning,
                 aiMayEdit ? "A IA pode alterar o mapa pela ponte MCP · clique para bloquear"
                           : "A IA só lê o mapa · clique para permitir alterações");
            if (ui.Clicked(r - width, top, width, 24.0f)) Execute(ctx, Command::ToggleAiEdits, 0);
        }
        r -= width;
        step();
    }
    if (shown[kTasks]) {
        const float width = widths[kTasks];
        item(8, r - width, tasks == 0 ? 24 : 162, tasksText, tasks == 0 ? tk::TextMuted : tk::Focus,
             tasks == 0 ? "Nenhuma tarefa em segundo plano"
                        : "Importações, junções e verificações em andamento");
        r -= width;
        step();
    }
    const float rightLimit = r;

    // The message between the groups.
    const float space = rightLimit - leftLimit;
    if (space > 80.0f && !status.empty()) {
        const std::string shown = ui.Fit(status, space, 12.0f);
        const float width = ui.Width(shown, 12.0f);
        const float tx = rightLimit - width;
        const double now = core::platform::WallSeconds();
        const bool fresh = now - lastMessageTime < kMessageFresh;
        ui.Text(shown, tx, top + (24.0f - ui.FontSize(12.0f)) * 0.5f, 12.0f,
                fresh ? tk::Text : tk::TextSecondary);
        if (fresh && ui.shared) {
            // An idle editor repaints when the message settles into its quieter colour.
            const double wake = lastMessageTime + kMessageFresh;
            double& pending = ui.shared->router.wakeAt;
            if (pending <= 0.0 || wake < pending) pending = wake;
        }
        const Rectangle area{tx - 6.0f, top, width + 12.0f, 24.0f};
        statusTexts[9] = shown;
        statusRects[9] = area;
        statusMessagePixels = ui.R(area.x, area.y, area.width, area.height);
        ui.Tip("Abrir o Log com o histórico de mensagens", area.x, area.y, area.width, area.height);
        if (ui.Clicked(area.x, area.y, area.width, area.height)) {
            Execute(ctx, Command::ToggleMessageLog, 0);
        }
    }
}

}  // namespace quorin::editor
