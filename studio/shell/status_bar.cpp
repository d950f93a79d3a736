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

    // Left group.
    float x = 8.0f;
    if (!mapWritable) {
        x += item(0, x, 91, "Mapa inválido: salvamento bloqueado", tk::Error,
                  "O arquivo do mapa não pôde ser lido; salvar foi bloqueado para preservá-lo");
    } else if (ctx.document.Dirty()) {
        x += item(0, x, 74, "Alterações não salvas", tk::Warning,
                  "Ctrl + S salva; o autosave guarda uma recuperação a cada minuto");
    } else {
        x += item(0, x, 92, "Todas as alterações salvas", tk::Success, "");
    }
    x += 12.0f;
    tk::StatusDivider(ui, x, top, 24.0f);
    x += 12.0f;
    const std::string name = StatusNameText(ctx);
    x += item(1, x, 66, ui.Fit(name, std::max(60.0f, 0.18f * W), 12.0f), tk::TextSecondary, name) +
         12.0f;
    x += item(2, x, 61, std::to_string(ctx.document.scene.objects.size()) + " objetos",
              tk::TextSecondary, "") +
         12.0f;
    if (W > 1100.0f) {
        tk::StatusDivider(ui, x, top, 24.0f);
        x += 12.0f;
        const Mode mode = CurrentMode();
        std::string text = ModeName(mode);
        if (mode == Mode::Physics && physicsPanel.simulating) text += " · simulando";
        x += item(3, x, ModeIcon(mode), text, tk::TextSecondary, "") + 12.0f;
    }
    tk::StatusDivider(ui, x, top, 24.0f);
    x += 12.0f;
    x += item(4, x, 32, PointerText(ctx), tk::TextMuted, "O chão sob o ponteiro");
    const float leftLimit = x + 24.0f;

    // Right group, from the right edge leftwards.
    float r = W - 8.0f;
    auto step = [&]() {
        r -= 12.0f;
        tk::StatusDivider(ui, r, top, 24.0f);
        r -= 12.0f;
    };
    {
        const std::string version = "V0.20.0";
        const float width = ui.Width(version, 12.0f);
        const float y = top + (24.0f - ui.FontSize(12.0f)) * 0.5f;
        ui.Text(version, r - width, y, 12.0f, tk::TextDisabled);
        statusTexts[5] = version;
        statusRects[5] = Rectangle{r - width, top, width, 24.0f};
        r -= width;
        step();
    }
    {
        const int fps = core::platform::FramesPerSecond();
        const std::string text = std::to_string(fps) + " fps";
        const float width = 18.0f + ui.Width(text, 12.0f);
        item(6, r - width, 110, text, fps <= 29 ? tk::Warning : tk::TextSecondary,
             "Quadros por segundo da vista · F3 abre o painel Desempenho");
        if (ui.Clicked(r - width, top, width, 24.0f)) {
            Execute(ctx, Command::TogglePerformance, 0);
        }
        r -= width;
        step();
    }
    if (!aiActivity.empty()) {
        const float bw = ui.Width("Parar IA", 12.0f) + 16.0f;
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
        const std::string full = "IA: " + aiActivity;
        const float limit = std::min(0.2f * W, ui.Width(full, 12.0f) + 18.0f);
        const std::string shown = ui.Fit(full, limit - 18.0f, 12.0f);
        const float width = 18.0f + ui.Width(shown, 12.0f);
        item(7, r - width, 102, shown, tk::Focus, full);
        r -= width;
        step();
    } else {
        statusStopAi = Rectangle{};
        const std::string text = aiMayEdit ? "IA: permitida" : "IA: bloqueada";
        const float width = 18.0f + ui.Width(text, 12.0f);
        item(7, r - width, 102, text, aiMayEdit ? tk::TextSecondary : tk::Warning,
             aiMayEdit ? "A IA pode alterar o mapa pela ponte MCP · clique para bloquear"
                       : "A IA só lê o mapa · clique para permitir alterações");
        if (ui.Clicked(r - width, top, width, 24.0f)) Execute(ctx, Command::ToggleAiEdits, 0);
        r -= width;
        step();
    }
    float rightLimit = r;
    {
        const std::size_t tasks =
            importJobs.size() + composeJobs.size() + (replays.pending.empty() ? 0u : 1u);
        const std::string text = tasks == 0   ? std::string("Sem tarefas")
                                 : tasks == 1 ? std::string("1 tarefa")
                                              : std::to_string(tasks) + " tarefas";
        const float width = 18.0f + ui.Width(text, 12.0f);
        item(8, r - width, tasks == 0 ? 24 : 162, text, tasks == 0 ? tk::TextMuted : tk::Focus,
             tasks == 0 ? "Nenhuma tarefa em segundo plano"
                        : "Importações, junções e verificações em andamento");
        r -= width;
        r -= 12.0f;
        tk::StatusDivider(ui, r, top, 24.0f);
        rightLimit = r - 12.0f;
    }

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
