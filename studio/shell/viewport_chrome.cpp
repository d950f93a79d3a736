// The thin layer of 2D controls over the 3D viewport: the box selection's
// band, the camera, visualisation and saved-view dropdowns, the action strip,
// the view-axis gizmo, the hint of what the pointer can do and the shading
// badge; and the geometry joining the viewport with the pointer and probes.

#include <algorithm>
#include <cmath>
#include <string>

#include "core/rhi/frame_state.h"
#include "studio/map_editor.h"
#include "ui/kit.h"
#include "ui/palette.h"
#include "ui/ui.h"

namespace quorin::editor {

// Draws the 2D overlay of the 3D viewport each time DrawViewportChrome is called, and converts
// between window pixels and the world. The drawing runs left to right along the top edge, sharing
// one x that the dropdowns advance and the action strip must stay clear of, then goes on to the
// gizmo, the hint and the badge. Controls act by opening a menu, running a command or setting a
// request flag. Opener rectangles and the shown texts are kept in members, so probes report what
// was drawn. Gizmo drawing and its probe share GizmoArea and GizmoAxisTip, which keeps them in
// agreement.
const char* const ShadingNames[7] = {"Iluminado", "Sem luz",       "Arame",       "Normais",
                                     "Só a luz",  "Só o indireto", "Beira do mar"};

namespace {

// Cursor shape for hovering a gizmo handle and for the gesture kinds DragGesture accepts.
constexpr int kCursorMove = 9;

// The kinds are plain numbers cast from gesture.kind, so reordering that enum breaks this list.
// Kinds 3 and 8 are left out because ViewportHint gives them texts of their own.
bool DragGesture(int kind) {
    return kind == 2 || kind == 4 || kind == 5 || kind == 6 || kind == 7 || kind == 9;
}

}  // namespace

// The first matching state wins, so the order is the priority: terrain mode, then a gesture under
// way, then the hovered gizmo handle, then how the camera moves. A new state must go above those
// it should hide.
std::string MapEditor::ViewportHint() const {
    if (terrainMode) {
        if (terrainTool == 3) return "Ajuste a água no painel Ferramentas.";
        if (terrainTool == 4) {
            return "Arraste um ponto  ·  clique no meio de um trecho para criar  ·  Delete apaga";
        }
        // terrain.tool matters only while terrainTool is 0; the other terrain tools fall to the
        // general painting hint without looking at it.
        if (terrainTool == 0 && terrain.tool == static_cast<int>(ReliefTool::Ramp)) {
            return "Arraste do começo ao fim da rampa  ·  Esc cancela  ·  [ ] largura";
        }
        if (terrainTool == 0 && terrain.tool == static_cast<int>(ReliefTool::PlaceWater)) {
            return "Clique no terreno para colocar a água nessa altura";
        }
        return "Arraste para pintar  ·  Shift inverte  ·  [ ] raio";
    }
    const int kind = static_cast<int>(gesture.kind);
    if (kind == 3) return "Clique para confirmar  ·  botão direito ou Esc cancela";
    if (!gesture.placing.empty()) return "Clique para colocar  ·  Q/E giram  ·  Esc cancela";
    // Until boxDragged is set, kind 8 passes this test and DragGesture too, so a press that has
    // not moved yet still shows the handle or camera hint.
    if (kind == 8 && gesture.boxDragged) {
        return "Solte para selecionar  ·  Shift soma  ·  Ctrl tira  ·  Esc cancela";
    }
    if (DragGesture(kind)) return "Solte para confirmar  ·  Ctrl inverte o encaixe  ·  Esc cancela";
    // Zero means no handle and goes on to the camera hints. Values without a case, such as 1, 2 or
    // 3, get the single-axis move text, so a new kind of handle needs its own case here.
    switch (gizmoHover) {
        case 0:
            break;
        case 4:
            return "Arraste para mover pelo chão";
        case 6:
            return "Arraste em volta do anel para girar";
        case 5:
        case 7:
            return "Arraste em volta do anel para inclinar cada objeto no lugar";
        case 8:
            return "Arraste para fora ou para dentro para mudar o tamanho";
        case 9:
        case 10:
        case 11:
            return "Arraste ao longo da alça para esticar esse eixo";
        default:
            return "Arraste para mover neste eixo";
    }
    if (walking) return "WASD andam  ·  Shift corre  ·  botão direito gira  ·  Esc sai";
    if (camera.flying) {
        return "Botão direito olha  ·  WASD voam  ·  Q/E descem e sobem  ·  meio arrasta  ·  "
               "Shift F órbita";
    }
    return "Botão direito orbita  ·  meio arrasta  ·  WASD movem  ·  roda aproxima";
}

void MapEditor::DrawViewportChrome(EditorContext& ctx, const UI& given) {
    // A copy, so that raising the layer affects what is drawn here and not the caller's UI.
    UI ui = given;
    ui.layer = 10;
    const Rectangle V = viewportRect;
    const float k = ui.scale;

    // 1. The box selection's band.
    if (gesture.kind == Gesture::Box && gesture.boxDragged) {
        // The box corners are in window pixels while ui.Box takes units, hence the offset and the
        // division by the scale. With offset 0 and scale 2, a drag from x 300 back to 100 gives bx
        // 50 and bw 100. The size needs no offset because it cancels in the difference.
        const Vector2 a = gesture.boxStart, b = gesture.boxEnd;
        const float bx = (std::min(a.x, b.x) - ui.offset.x) / k;
        const float by = (std::min(a.y, b.y) - ui.offset.y) / k;
        const float bw = std::fabs(b.x - a.x) / k, bh = std::fabs(b.y - a.y) / k;
        // Skips the band when a corner or the scale gives an infinite or undefined number.
        if (std::isfinite(bx) && std::isfinite(by) && std::isfinite(bw) && std::isfinite(bh)) {
            const Color colour = gesture.boxMode == 2 ? tk::Error : tk::Focus;
            ui.Box(bx, by, bw, bh, WithAlpha(colour, 30));
            ui.Border(bx, by, bw, bh, colour, 1);
        }
    }

    // 2. The dropdowns.
    const bool narrow = V.width < 620.0f;
    // Left edge of the next dropdown; after the loop it bounds the action strip.
    float x = V.x + 8.0f;
    const float y = V.y + 4.0f;
    struct Dropdown {
        int icon;
        std::string label;
        // Least width in units. The narrow form sets it to 44 and empties the label, leaving the
        // icon and the arrow.
        float minimum;
        int menu;
        const char* tooltip;
        // Slot in barRects.openers. TestMenuTitle maps menus 10, 22 and 23 to slots 0, 1 and 2, so
        // both tables must change together.
        std::size_t opener;
    };
    // The clamp keeps the index inside the seven ShadingNames, for the dropdown here and the badge
    // below.
    const int shading = std::clamp(static_cast<int>(shadingView), 0, 6);
    const Dropdown dropdowns[3] = {
        {13, narrow ? "" : (camera.orthographic ? "Ortográfica" : "Perspectiva"),
         narrow ? 44.0f : 0.0f, 10, "Câmera: vista, projeção e velocidade", 0},
        {30, narrow ? "" : ShadingNames[shading], narrow ? 44.0f : 0.0f, 22,
         "Visualização: sombreamento, colisão e cores de depuração", 1},
        {78, "", 44.0f, 23, "Vistas guardadas · Ctrl 1-9 guarda, Shift 1-9 volta", 2},
    };
    for (const Dropdown& d : dropdowns) {
        // The 52 extra units hold the icon before the label and the arrow after it. A label 60
        // wide gives w 112: the text starts at 26 with 68 units of room, ending at 94, and the
        // arrow is centred at 101.
        const float w =
            std::max(d.minimum, d.label.empty() ? 44.0f : ui.Width(d.label, 13.0f) + 52.0f);
        ui.Frame(x, y, w, 24.0f, 2.0f, WithAlpha(tk::TitleBg, 219),
                 WithAlpha(tk::ControlBorder, 229));
        ui.Block(x, y, w, 24.0f);
        const bool hovered = ui.Hover(x, y, w, 24.0f);
        if (menus.openMenu == d.menu) {
            ui.Box(x + 1.0f, y + 1.0f, w - 2.0f, 22.0f, tk::PressedBg);
        } else if (hovered) {
            ui.Box(x + 1.0f, y + 1.0f, w - 2.0f, 22.0f, tk::HoverBg);
        }
        ui.Icon(d.icon, x + 14.0f, y + 12.0f, 14.0f, tk::TextSecondary);
        if (!d.label.empty()) ui.Label(d.label, x + 26.0f, y, w - 44.0f, 24.0f, 13.0f, tk::Text);
        ui.Icon(16, x + w - 11.0f, y + 12.0f, 9.0f, tk::TextMuted);
        ui.Tip(d.tooltip, x, y, w, 24.0f);
        barRects.openers[d.opener] = Rectangle{x, y, w, 24.0f};
        if (hovered) {
            tk::SetCursor(tk::kCursorHand);
            // The menu hangs 2 units under the 24-unit button.
            if (ui.LeftPressed()) Menu(d.menu, x, y + 26.0f, 220.0f);
        }
        x += w + 4.0f;
    }

    // 3. The action strip.
    {
        // Placed 8 units from the right edge unless the dropdowns reach too far. With V.x 0 and
        // width 800 it can start at 632; at width 300 three 44-unit dropdowns leave x at 152, so
        // it starts at 160 and not at 132.
        const float sx = std::max(V.x + V.width - 8.0f - 160.0f, x + 8.0f);
        ui.Frame(sx, y, 160.0f, 24.0f, 2.0f, WithAlpha(tk::TitleBg, 219),
                 WithAlpha(tk::ControlBorder, 229));
        ui.Block(sx, y, 160.0f, 24.0f);
        const std::size_t selected = selection.ids.size();
        const char* frameTip = selected == 0   ? "Enquadrar mapa · F"
                               : selected == 1 ? "Enquadrar objeto · F"
                                               : "Enquadrar seleção · F";
        // Slot i is 26 units wide; six slots and 2 units at each end make up the strip's 160. A
        // seventh button needs a wider strip.
        auto button = [&](int i, int icon, const char* tip, bool on) {
            return tk::IconButton(ui, icon, sx + 2.0f + 26.0f * static_cast<float>(i), y + 1.0f,
                                  26.0f, 22.0f, tip, on, true, 14.0f);
        };
        if (button(0, 65, showGrid ? "Ocultar grade" : "Mostrar grade", showGrid)) {
            showGrid = !showGrid;
        }
        if (button(1, 58, frameTip, false)) Execute(ctx, Command::FrameSelection, 0);
        if (button(2, 38,
                   shellRequests.wholeMap
                       ? "Desenhando o mapa inteiro; clique para só a distância do jogo"
                       : "Ver o mapa inteiro (sem o corte da distância do jogo)",
                   shellRequests.wholeMap)) {
            Execute(ctx, Command::ToggleWholeMap, 0);
        }
        if (button(3, 13, "Salvar captura da janela", false)) {
            // Only raises a flag: the capture is not taken in the middle of drawing the interface.
            shellRequests.screenshotRequest = true;
        }
        if (button(4, 14, "Salvar imagem do mapa · só a vista, sem guias", false)) {
            shellRequests.mapImageRequest = true;
        }
        if (button(5, dock.focusMode ? 131 : 130,
                   dock.focusMode ? "Sair do modo foco"
                                  : "Modo foco: a vista ocupa a área dos painéis",
                   dock.focusMode)) {
            Execute(ctx, Command::ToggleFocusMode, 0);
        }
    }

    // 4. The view-axis gizmo, drawn X, Y, Z without depth sorting.
    const Rectangle A = GizmoArea();
    // A zero width means the gizmo is not shown; TestViewAxis makes the same test.
    if (A.width > 0.0f) {
        const Vector2 c{A.x + A.width * 0.5f, A.y + A.height * 0.5f};
        ui.Circle(c.x, c.y, 34.0f, WithAlpha(tk::TitleBg, 140));
        static const char* const kLetters[3] = {"X", "Y", "Z"};
        static const char* const kTips[3] = {"Olhar ao longo de X (vista lateral)",
                                             "Olhar de cima (vista de topo)",
                                             "Olhar ao longo de Z (vista frontal)"};
        // View numbers for ChooseCameraView, in the same X, Y, Z order as the letters, tips and
        // colours.
        static constexpr int kViews[3] = {4, 1, 3};
        const Color colours[3] = {tk::AxisX, tk::AxisY, tk::AxisZ};
        for (int axis = 0; axis < 3; ++axis) {
            const Vector2 t = GizmoAxisTip(axis);
            const bool hovered = ui.Hover(t.x - 10.0f, t.y - 10.0f, 20.0f, 20.0f);
            ui.Line(c.x, c.y, t.x, t.y, colours[axis], 2.0f);
            // Drawn before the coloured disc, which covers all but a ring 1.5 units wide.
            if (hovered) ui.Circle(t.x, t.y, 10.5f, Color{255, 255, 255, 216});
            ui.Circle(t.x, t.y, 9.0f, colours[axis]);
            const float f = ui.FontSize(12.0f);
            ui.Center(kLetters[axis], t.x, t.y - f / 2.0f - 0.5f, 12.0f, tk::Canvas, true);
            ui.Tip(kTips[axis], t.x - 10.0f, t.y - 10.0f, 20.0f, 20.0f);
            if (hovered) {
                tk::SetCursor(tk::kCursorHand);
                if (ui.LeftPressed()) ChooseCameraView(kViews[axis]);
            }
        }
        ui.Block(A.x, A.y, A.width, A.height);
    }

    // 5. The hint, and the move pointer over handles and drags.
    const std::string hint = ViewportHint();
    if (gizmoHover != 0 || DragGesture(static_cast<int>(gesture.kind))) tk::SetCursor(kCursorMove);
    // The cap leaves 8 units free on both sides of the viewport.
    const float hw = std::min(ui.Width(hint, 12.0f) + 36.0f, V.width - 16.0f);
    // Too little room drops the hint and clears its text, so viewportHintText is empty when
    // nothing is shown. A viewport 70 units wide allows 54 and shows none.
    if (hw > 60.0f) {
        ui.Frame(V.x + 8.0f, V.y + V.height - 30.0f, hw, 22.0f, 2.0f, WithAlpha(tk::TitleBg, 209),
                 WithAlpha(tk::ControlBorder, 204));
        ui.Icon(37, V.x + 20.0f, V.y + V.height - 19.0f, 12.0f, tk::TextSecondary);
        ui.Label(hint, V.x + 32.0f, V.y + V.height - 30.0f, hw - 30.0f, 22.0f, 12.0f,
                 tk::TextSecondary);
        viewportHintText = hint;
    } else {
        viewportHintText.clear();
    }

    // 6. The shading badge, whatever the viewport's width.
    viewportBadgeText.clear();
    if (shading != 0) {
        std::string text = std::string("Sombreamento: ") + ShadingNames[shading];
        // Shading 6 also names the shore channel, clamped to the nine indices 0 to 8.
        if (shading == 6) {
            text += " — ";
            text += ShoreChannelNames[std::clamp(shoreChannel, 0, 8)];
        }
        const float tw = ui.Width(text, 12.0f);
        // Sits above the hint: the badge spans 58 to 36 units from the bottom and the hint 30 to
        // 8, so they never overlap.
        ui.Frame(V.x + 8.0f, V.y + V.height - 58.0f, tw + 20.0f, 22.0f, 2.0f,
                 WithAlpha(tk::TitleBg, 209), WithAlpha(tk::ControlBorder, 204));
        ui.Label(text, V.x + 18.0f, V.y + V.height - 58.0f, tw, 22.0f, 12.0f, tk::Text);
        viewportBadgeText = text;
    }
    // 7. The terrain debug legend and the import progress cards.
    DrawTerrainDebugLegend(ctx, ui, V);
    DrawImportProgress(ctx, ui, V);
}

// Takes a window pixel. The viewport rectangle is turned into pixels and its corner subtracted,
// because the ray is computed as if the viewport were the whole screen.
Ray MapEditor::PointerRay(const UI& ui, Vector2 pixel) const {
    const Rectangle r =
        ui.R(viewportRect.x, viewportRect.y, viewportRect.width, viewportRect.height);
    const Vector2 local{pixel.x - r.x, pixel.y - r.y};
    return core::rhi::ScreenToWorldRay(local, Camera(), static_cast<int>(r.width),
                                       static_cast<int>(r.height));
}

// The opposite way to PointerRay: the projected point is relative to the viewport, so the corner
// is added back to give a window pixel. Both must use the same rectangle and whole-number size, or
// picking and drawn positions drift apart.
Vector2 MapEditor::Project(const UI& ui, Vector3 point) const {
    const Rectangle r =
        ui.R(viewportRect.x, viewportRect.y, viewportRect.width, viewportRect.height);
    const Vector2 p = core::rhi::WorldToScreen(point, Camera(), static_cast<int>(r.width),
                                               static_cast<int>(r.height));
    return Vector2{p.x + r.x, p.y + r.y};
}

// An axis's components along the camera's right and up vectors give its direction on screen, 26
// units long when it lies flat to the view. With right (1,0,0) and up (0,1,0), X ends 26 to the
// right, Y 26 above and Z at the centre. Up is subtracted because screen y grows downwards. The
// result is in units, not pixels.
Vector2 MapEditor::GizmoAxisTip(int axis) const {
    const Rectangle A = GizmoArea();
    const int a = std::clamp(axis, 0, 2);
    const Vector3 R = camera.Right(), U = camera.Up();
    const float re = a == 0 ? R.x : a == 1 ? R.y : R.z;
    const float ue = a == 0 ? U.x : a == 1 ? U.y : U.z;
    return Vector2{A.x + A.width * 0.5f + 26.0f * re, A.y + A.height * 0.5f - 26.0f * ue};
}

// Returns the tip in window pixels, or (-1, -1) while the gizmo is hidden.
Vector2 MapEditor::TestViewAxis(const UI& ui, int axis) const {
    if (GizmoArea().width <= 0.0f) return Vector2{-1.0f, -1.0f};
    const Vector2 t = GizmoAxisTip(axis);
    return ui.P(t.x, t.y);
}

}  // namespace quorin::editor
