// The left tool panel: the panel of the current mode, and in the objects
// mode the object tools (the four gizmo tools, duplicate, delete, viewer,
// framing), the snapping switch with its three step menus and the guide to
// placing library assets. Every button goes through the command dispatcher.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "studio/map_editor.h"
#include "ui/kit.h"
#include "ui/palette.h"
#include "ui/small_controls.h"

namespace quorin::editor {

namespace {

// A step as the panel shows it: two decimals when one is not enough.
std::string StepText(float v) {
    // Ten times the value is compared with its nearest whole number, with 0.01 of tolerance for
    // float error. So 0.25 gives 2.5 and shows as "0,25", while 0.5 gives 5 and shows as "0,5".
    const int decimals = std::fabs(10.0f * v - std::round(10.0f * v)) > 0.01f ? 2 : 1;
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, static_cast<double>(v));
    std::string out = buffer;
    std::replace(out.begin(), out.end(), '.', ',');
    return out;
}

// Radians to whole degrees: 0.2618 shows as 15°. Fractions of a degree are rounded away in the
// text only.
std::string TurnText(float radians) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.0f", static_cast<double>(57.295776f * radians));
    return std::string(buffer) + "°";
}

}  // namespace

// The first mode flag that is set wins, in the order tested here, and the object tools are what
// remains when none is. Changing the order changes which panel shows if two flags are ever on
// together.
void MapEditor::DrawLeftPanel(EditorContext& ctx, const UI& ui) {
    if (environmentMode) {
        DrawEnvironmentPanel(ctx, ui);
        return;
    }
    if (physicsMode) {
        DrawPhysicsPanel(ctx, ui);
        return;
    }
    if (terrainMode) {
        // The water and layout tabs, then the relief, materials and plants tabs.
        DrawShapeTabs(ctx, ui);
        if (terrainTool <= 2) DrawTerrainPanel(ctx, ui);
        return;
    }
    if (charactersMode) {
        DrawCharacterPanel(ctx, ui);
        return;
    }
    DrawObjectTools(ctx, ui);
}

// `y` runs down the panel: each group adds its header and, when open, its contents, so a new row
// must advance `y` by its own height or the next one is drawn over it. The final value gives the
// content height.
void MapEditor::DrawObjectTools(EditorContext& ctx, const UI& ui) {
    const float W = ToolWidth();
    const float I = W - 24.0f;
    // The label column takes 40% of the width within 96 to 140, so a panel 300 wide gives it 120.
    const float label = std::round(std::clamp(0.4f * W, 96.0f, 140.0f));
    // Four buttons share the inner width with three gaps of 4, and the next line fits two buttons
    // with one gap. At width 300 the inner width is 276, the small buttons are 66 wide and the
    // large ones 136. Rounding down keeps a row from running past the margin.
    const float B = std::floor((I - 12.0f) / 4.0f);
    const float H = std::floor((I - 4.0f) / 2.0f);
    const bool anySelected = !selection.ids.empty();
    const bool previewOpen = !gesture.placing.empty();
    float y = 0.0f;
    // The commands run after the panel is drawn, so a click sees this frame's state.
    Command command = Command::None;
    int argument = 0;
    // Holds a single command: a second send in the same frame would replace the first, so at most
    // one runs per draw.
    auto send = [&](Command c, int a) {
        command = c;
        argument = a;
    };

    // "Ferramentas".
    NoteControl(ui, "grupo:Ferramentas", 0.0f, y, W, 26.0f, -1);
    if (tk::Group(ui, "Ferramentas", 0.0f, y, W, objectTools.toolsOpen, std::string(), -1)) {
        y += 34.0f;
        static const char* const kLabels[4] = {"Selecionar", "Mover", "Girar", "Escalar"};
        static const char* const kTips[4] = {"Selecionar · 1", "Mover · 2", "Girar · 3",
                                             "Escalar · 4"};
        static constexpr int kIcons[4] = {67, 39, 40, 143};
        // The index is at once the position in the three tables, the value compared with
        // transformTool and the command's argument, so the tables must keep the order of the tool
        // numbers.
        for (int i = 0; i < 4; ++i) {
            const float x = 12.0f + static_cast<float>(i) * (B + 4.0f);
            const bool chosen = transformTool == i;
            if (tk::IconButton(ui, kIcons[i], x, y, B, 32.0f, kTips[i], chosen, true, 20.0f)) {
                send(Command::SetTransformTool, i);
            }
            ui.Label(kLabels[i], x, y + 34.0f, B, 16.0f, 12.0f, chosen ? tk::Text : tk::TextMuted,
                     1);
        }
        // The button takes 32 and its label ends at 50, which leaves a gap of 6 before the next
        // row.
        y += 56.0f;
        tk::ButtonStyle duplicate;
        duplicate.icon = 22;
        duplicate.enabled = anySelected;
        if (tk::Button(ui, "Duplicar", 12.0f, y, H, 24.0f, duplicate,
                       "Duplicar a seleção · Ctrl D (clique confirma onde ficam)")) {
            send(Command::Duplicate, 0);
        }
        tk::ButtonStyle remove;
        remove.kind = 3;
        remove.icon = 21;
        remove.enabled = anySelected;
        if (tk::Button(ui, "Excluir", 12.0f + H + 4.0f, y, H, 24.0f, remove,
                       "Excluir a seleção · Delete (Ctrl Z desfaz)")) {
            send(Command::Delete, 0);
        }
        y += 28.0f;
        tk::ButtonStyle viewer;
        viewer.icon = 61;
        // The viewer needs one definite subject: exactly one selected object, or an open placement
        // preview even when nothing is selected.
        viewer.enabled = selection.ids.size() == 1 || previewOpen;
        NoteControl(ui, "Ver em 3D", 12.0f, y, H, 24.0f);
        if (tk::Button(ui, "Ver em 3D", 12.0f, y, H, 24.0f, viewer,
                       "O visualizador do asset, numa aba ao lado do mapa · V")) {
            send(Command::ViewIn3D, 0);
        }
        tk::ButtonStyle frame;
        frame.icon = 58;
        // Stays enabled without a selection, because FrameSelection then frames the whole map; the
        // label changes to say so.
        if (tk::Button(ui, anySelected ? "Enquadrar" : "Enquadrar mapa", 12.0f + H + 4.0f, y, H,
                       24.0f, frame, "Enquadrar · F")) {
            send(Command::FrameSelection, 0);
        }
        y += 36.0f;
    } else {
        // A closed group takes only its header's height of 26.
        y += 26.0f;
    }

    // "Encaixe".
    const std::string moveText = StepText(steps.move) + " m";
    const std::string turnText = TurnText(steps.turn);
    const std::string sizeText = StepText(steps.scale);
    if (tk::Group(ui, "Encaixe", 0.0f, y, W, objectTools.snapOpen,
                  snapping ? "ligado" : "desligado", -1)) {
        y += 30.0f;
        // The checkbox gets a copy, so the setting itself changes only through the command after
        // drawing.
        bool snap = snapping;
        if (tk::Checkbox(ui, "Encaixar", snap, 12.0f, y + 3.0f, I, true,
                         "Liga e desliga o encaixe das três ferramentas")) {
            send(Command::ToggleSnap, 0);
        }
        y += 26.0f;
        struct StepRow {
            const char* label;
            const std::string* value;
            int menu;
            const char* tip;
        };
        // The number in each row is the menu its value box opens; comparing it with the open menu
        // also keeps that box drawn as pressed.
        const StepRow rows[3] = {
            {"Grade", &moveText, 8,
             "Passo de posição ao mover; Page Up/Down sobem e descem por ele"},
            {"Giro", &turnText, 15, "Passo de ângulo ao girar; Q e E giram por ele"},
            {"Escala", &sizeText, 16, "Passo de tamanho ao escalar; + e − mudam por ele"}};
        for (const StepRow& row : rows) {
            tk::PropertyLabel(ui, row.label, 12.0f, y, label, 26.0f, row.tip, true);
            // The value box fills what the label leaves: at width 300 it starts at 132, is 156
            // wide and ends at 288, the right margin.
            const float bx = 12.0f + label, bw = I - label;
            const bool open = menus.openMenu == row.menu;
            const bool hovered = ui.Hover(bx, y + 1.0f, bw, 24.0f);
            const Color fill = open ? tk::PressedBg : hovered ? tk::HoverBg : tk::Raised;
            ui.Frame(bx, y + 1.0f, bw, 24.0f, 2.0f, fill, open ? tk::Focus : tk::ControlBorder);
            ui.Label(*row.value, bx + 8.0f, y + 1.0f, bw - 24.0f, 24.0f, 13.0f, tk::Text, 0);
            ui.Icon(16, bx + bw - 11.0f, y + 13.0f, 10.0f, tk::TextSecondary);
            if (hovered) {
                tk::SetCursor(tk::kCursorHand);
                // Opening a step menu happens right here, unlike the buttons, whose actions wait
                // for the end of the draw.
                if (ui.LeftPressed()) {
                    // The point is the bottom edge of the box, 1 + 24 below the row's top. It is
                    // divided by the scale because Menu takes unscaled coordinates, and the menu
                    // opens 2 units lower with the same width as the box.
                    const Vector2 p = ui.P(bx, y + 25.0f);
                    const float s = ui.scale > 0.0f ? ui.scale : 1.0f;
                    Menu(row.menu, p.x / s, p.y / s + 2.0f, bw);
                }
            }
            y += 26.0f;
        }
        y += 4.0f;
        // The value returned by the hint moves `y`, so the next group starts below the text
        // however tall it comes out. The text repeats the current steps and changes with them.
        y += tk::Hint(ui,
                      "Ctrl durante um arraste inverte o encaixe. Q/E giram " + turnText +
                          ", +/− mudam " + sizeText + ", Page Up/Down " + moveText + ".",
                      12.0f, y, I, tk::TextMuted) +
             12.0f;
    } else {
        y += 26.0f;
    }

    // "Colocação".
    if (tk::Group(ui, "Colocação", 0.0f, y, W, objectTools.placeOpen, std::string(), -1)) {
        y += 30.0f;
        y += tk::Hint(ui,
                      "Escolha um asset no painel Conteúdo (Adicionar > Asset da biblioteca) e "
                      "clique no terreno. A prévia acompanha o ponteiro; Q/E giram, Esc cancela.",
                      12.0f, y, I, tk::TextMuted) +
             8.0f;
        tk::ButtonStyle content;
        content.icon = 42;
        if (tk::Button(ui, "Abrir o Conteúdo", 12.0f, y, I, 24.0f, content,
                       "A biblioteca de assets, na gaveta embaixo da vista")) {
            // The argument picks the panel to show and must stay in step with the numbering that
            // ShowPanel uses.
            send(Command::ShowPanel, 3);  // "conteudo"
        }
        y += 36.0f;
    } else {
        y += 26.0f;
    }
    // Stored for both open and closed groups, with a margin of 12 at the bottom, and before the
    // command runs, so it describes the panel as drawn.
    toolContentHeight = y + 12.0f;
    if (command != Command::None) Execute(ctx, command, argument);
}

}  // namespace quorin::editor
