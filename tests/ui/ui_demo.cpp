// Draws the toolkit into PNG pictures a person can open: every widget in each
// of its states, menus with a combo list and a tooltip, a dialog, scroll
// areas and splitters, the icon sheet with names, the shapes as glyphs and as
// vectors, the bars and the dock with its open drawer and a dragged tab, and
// the splash at DPI 1 and 1.5 (with generated brand pictures).
//
//   quorin_ui_demo <folder>          writes the pictures into <folder>
//   quorin_ui_demo --drive           opens a visible window and drives it with
//                                    xdotool (clicks, a drag, typing, clipboard
//                                    keys), then checks what the widgets did
//
// Exits 0 on success, 2 without a display, 1 on any failure.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/platform/application_input.h"
#include "core/platform/program_launch.h"
#include "core/platform/virtual_input_device.h"
#include "core/platform/window.h"
#include "core/render/render2d.h"
#include "core/rhi/api.h"
#include "core/rhi/app_window.h"
#include "core/rhi/frame_state.h"
#include "core/rhi/image.h"
#include "ui/bars.h"
#include "ui/dialogs.h"
#include "ui/dock_chrome.h"
#include "ui/dock_layout.h"
#include "ui/icons.h"
#include "ui/kit.h"
#include "ui/menus.h"
#include "ui/number_field.h"
#include "ui/scroll.h"
#include "ui/shapes.h"
#include "ui/small_controls.h"
#include "ui/splash.h"
#include "ui/text_field.h"
#include "ui/ui.h"

// Renders the toolkit's widgets for two purposes: still pictures made with simulated input, and a
// live window operated by real input events. In the picture mode main opens one hidden window and
// calls Picture per file; Picture copies the UI, binds an off-screen target, lets a sheet function
// run as many UI frames as it needs, then reads the pixels back. The UI copies have their shared
// state in common (router, canvas size, open combo list), so focus, popups and canvas size are
// reset between uses. In the drive mode DriveWindow alternates xdotool calls with real frames of
// DrawDrivePanel, and compares the Drive struct with the expected values at the end.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer looks this hook up by its unmangled name and reads one "leak:" pattern per
    // line, matched against the frames of a leak's stack. Leaks that pass through these system
    // libraries are then not reported and don't change the exit code, which callers read as the
    // demo's own result.
    return "leak:libdbus-1.so\nleak:swrast_dri.so\nleak:libfontconfig.so\nleak:libX11.so\n"
           "leak:libSDL2\n";
}

namespace {

using namespace quorin::editor;
namespace platform = quorin::core::platform;
namespace rhi = quorin::core::rhi;

// ---------------------------------------------------------------------------
// Pictures

struct Demo {
    std::string folder;
    // The initialised UI that Picture copies for each file. The scale is set on the copy, so this
    // one keeps its own.
    UI ui;
    platform::VirtualInputDevice input;
    // State of the widgets that are told apart by a plain number: 11 and 12 in WidgetSheet, 30 in
    // DecorSheet, 41 and 42 in the dock panels. A new widget that takes this object needs a number
    // of its own, or it shares state with another.
    Widgets widgets;
    // Starts true and is cleared by Picture on a failure. It isn't set back, so one bad picture
    // decides main's exit code while the others are still written.
    bool ok = true;
};

// One UI frame with the virtual pointer at `mouse` (pixels); `held` keeps the
// left button down without a new press, so widgets show their pressed look.
void UiFrame(Demo& d, const UI& ui, Vector2 mouse, bool held, const std::function<void()>& draw) {
    // The device is brought up to date before Feed, so the widgets drawn further down already meet
    // this frame's pointer and button. Tooltips and popup lists aren't drawn by this function;
    // MenuSheet and DockSheet build frames of their own for them.
    d.input.NextFrame();
    d.input.MoveMouse(mouse);
    // The press is followed by another NextFrame, so by the time the widgets run the button is
    // down but the press itself belongs to the frame before. A press in the same frame would count
    // as a click beginning and could change the value being pictured.
    if (held && !d.input.MouseButtonDown(0)) {
        d.input.PressMouseButton(0);
        d.input.NextFrame();
        d.input.MoveMouse(mouse);
    }
    // The button may still be down from an earlier call: a Pressed cell and the last frame of
    // ScrollSheet both leave it held. The extra NextFrame puts the release in the past too, so the
    // widgets drawn now don't take it for the end of a click on them.
    if (!held && d.input.MouseButtonDown(0)) {
        d.input.ReleaseMouseButton(0);
        d.input.NextFrame();
        d.input.MoveMouse(mouse);
    }
    ui.shared->router.Feed(nullptr);
    // The two pairs nest: the frame is opened first and closed last, with the widgets' frame
    // inside it. A sheet that uses Demo::widgets in a frame of its own has to keep this order, as
    // DockSheet does.
    tk::BeginFrame(ui);
    tk::WidgetsFrameStart(ui, d.widgets);
    draw();
    tk::WidgetsFrameEnd(ui, d.widgets);
    tk::EndFrame(ui);
}

// Draws into a fresh target, saves it as <folder>/<name> and says whether it
// is not blank.
bool Picture(Demo& d, const char* name, int w, int h, float scale,
             const std::function<void(UI&)>& draw) {
    UI ui(d.ui);
    ui.scale = scale;
    // The canvas is measured in layout units, not pixels. The splash at scale 1.5 is 840 pixels
    // wide, which gives 840 / 1.5 = 560 units, the same width as at scale 1. The value sits in the
    // shared state, so it is cleared again once the picture is done.
    ui.shared->canvasSize = Vector2{static_cast<float>(w) / scale, static_cast<float>(h) / scale};
    // An empty frame first: what the previous picture blocked or focused is gone.
    UiFrame(d, ui, Vector2{1.0f, 1.0f}, false, [] {});
    // Focus and the open combo list would otherwise carry over from the previous picture, since
    // its UI copy used the same shared state.
    ui.shared->router.focusId = 0;
    ui.shared->comboList.comboOpenId = 0;
    RenderTexture target = rhi::CreateRenderTarget(w, h);
    rhi::BeginTarget(target);
    quorin::core::render2d::ClearScreen(tk::Canvas);
    draw(ui);
    // Drawing is batched, so what the sheet drew last may still be waiting. It has to reach the
    // target before EndTarget unbinds it and the texture is read.
    rhi::FlushBatch();
    rhi::EndTarget();
    Image pixels = rhi::ReadTexture(target.texture);
    const auto* src = static_cast<const unsigned char*>(pixels.data);
    // Copies size and format from the pixels read back, then gets a buffer of its own. Until the
    // next line replaces the data pointer both images refer to the same memory; afterwards each
    // buffer is freed once.
    Image flipped = pixels;
    flipped.data = std::malloc(static_cast<std::size_t>(w) * h * 4);
    auto* dst = static_cast<unsigned char*>(flipped.data);
    // The target is read back bottom row first, while the image file wants the top row first. With
    // h = 200, output row 0 takes source row 199 and output row 199 takes source row 0.
    for (int y = 0; y < h; ++y) {
        std::memcpy(dst + static_cast<std::size_t>(y) * w * 4,
                    src + static_cast<std::size_t>(h - 1 - y) * w * 4,
                    static_cast<std::size_t>(w) * 4);
    }
    // Counts the pixels whose red, green or blue differs from the canvas colour the target was
    // cleared to; alpha is ignored. One differing pixel is enough for the picture to count as not
    // blank, so this catches a sheet that drew nothing, not one that drew something wrong.
    int differing = 0;
    for (int k = 0; k < w * h; ++k) {
        if (dst[4 * k] != tk::Canvas.r || dst[4 * k + 1] != tk::Canvas.g ||
            dst[4 * k + 2] != tk::Canvas.b) {
            ++differing;
        }
    }
    const std::string path = d.folder + "/" + name;
    // The file is written before the blank test is applied, so a blank picture is still there to
    // look at.
    const bool saved = quorin::core::SaveImageFile(flipped, path.c_str());
    quorin::core::FreeImage(flipped);
    quorin::core::FreeImage(pixels);
    rhi::DestroyFramebuffer(target.id);
    rhi::DestroyTexture(target.texture.id);
    ui.shared->canvasSize = Vector2{};
    // A failed save is reported first: if the picture is also blank, the message is still "not
    // saved".
    if (!saved || differing == 0) {
        std::printf("%s: %s\n", name, saved ? "picture is blank" : "not saved");
        d.ok = false;
        return false;
    }
    std::printf("wrote %s\n", path.c_str());
    return true;
}

// Pointer states of the widget sheet's columns.
enum class State { Idle, Hovered, Pressed, Focused, Disabled };
// The column order of the widget sheet. kStateNames is read with the same index, and WidgetSheet
// loops to a fixed 5, so a new state has to be added in all three places.
constexpr State kStates[] = {State::Idle, State::Hovered, State::Pressed, State::Focused,
                             State::Disabled};
constexpr const char* kStateNames[] = {"normal", "sob o ponteiro", "pressionado", "com foco",
                                       "desativado"};

// Draws one widget cell in a state: its own UI frame with the pointer over
// `hot` (layout units) for the hovered and pressed looks, or away from it.
void Cell(Demo& d, const UI& ui, State state, Rectangle hot,
          const std::function<void(bool enabled)>& draw) {
    const Vector2 away{2.0f, 2.0f};
    // The middle of the hot rectangle, turned from layout units into the pixels that UiFrame
    // expects.
    const Vector2 over = ui.P(hot.x + hot.width / 2.0f, hot.y + hot.height / 2.0f);
    const bool pointed = state == State::Hovered || state == State::Pressed;
    const bool enabled = state != State::Disabled;
    // These preparing frames draw the widget at its final place in the same target, and the last
    // frame of this function draws over them.
    if (state == State::Focused) {
        // Keyboard traversal: the widget registers in one frame, Tab moves the
        // focus onto it at that frame's end, and the next frame shows the ring.
        UiFrame(d, ui, away, false, [&] { draw(enabled); });
        ui.shared->router.focusId = 0;
        // Stops as soon as a frame ends with something focused. The limit of four lets the sheet
        // go on when a row's widget doesn't take the focus at all.
        for (int tries = 0; tries < 4 && ui.shared->router.focusId == 0; ++tries) {
            UiFrame(d, ui, away, false, [&] {
                // Tab is put straight into the router and not through the virtual device. It is
                // added inside the draw callback because UiFrame calls Feed before it, so the key
                // belongs to this frame.
                ui.shared->router.keys.pressed.push_back(key::Tab);
                ui.shared->router.focusId = 1;  // Tab moves only an existing focus
                draw(enabled);
            });
        }
    }
    UiFrame(d, ui, pointed ? over : away, state == State::Pressed, [&] { draw(enabled); });
    // Without this reset the focus and its ring would carry over into the next cell, whose widget
    // often has the same id.
    ui.shared->router.focusId = 0;
    ui.shared->router.focusVisible = false;
}

void Caption(const UI& ui, const char* text, float x, float y) {
    ui.Text(text, x, y, 12.0f, tk::TextMuted, false);
}

// Every widget (rows) in each pointer and focus state (columns).
void WidgetSheet(Demo& d, UI& ui) {
    // The fifth column starts at 150 + 4 * 190 = 910 and ends at 1100, inside the 1120 pixels main
    // gives this picture. The rows start at 40 and need 596 units with their gaps, so they end at
    // 636 of 670; a few more rows need a taller picture.
    const float col0 = 150.0f;
    const float colW = 190.0f;
    float y = 12.0f;
    for (int c = 0; c < 5; ++c) {
        ui.Text(kStateNames[c], col0 + colW * static_cast<float>(c), y, 13.0f, tk::Text, true);
    }
    y += 28.0f;
    // One row of the sheet. Both callbacks get the cell's top left corner, so the same row can be
    // drawn in each column, and height sets only the distance to the next row.
    struct RowSpec {
        const char* name;
        float height;
        std::function<Rectangle(float x, float y)> hot;  // the part the pointer goes to
        std::function<void(const UI& u, float x, float y, bool enabled)> draw;
    };
    // Static variables can be used in the lambdas below without a capture, and they outlive each
    // call. All five columns of a row work on the same value, so a widget that changed it in one
    // column would show the change in the next ones.
    static bool check = true;
    static bool toggleOn = true;
    static int segment = 1;
    static int combo = 0;
    static bool groupOpen = true;
    static std::string text = "Mapa do vale";
    static float number = 2.5f;
    static float slider = 0.4f;
    const std::vector<std::string> segments = {"Mover", "Girar", "Escala"};
    const std::vector<std::string> comboItems = {"Alta", "Média", "Baixa"};
    std::vector<RowSpec> rows = {
        {"Botão", 28.0f,
         [](float x, float y) {
             return Rectangle{x, y, 110.0f, 26.0f};
         },
         [](const UI& u, float x, float y, bool en) {
             tk::ButtonStyle s;
             s.enabled = en;
             s.icon = 7;
             s.fontSize = 13.0f;
             tk::Button(u, "Salvar", x, y, 110.0f, 26.0f, s, "Salva o mundo");
         }},
        {"Primário", 28.0f,
         [](float x, float y) {
             return Rectangle{x, y, 110.0f, 26.0f};
         },
         [](const UI& u, float x, float y, bool en) {
             tk::ButtonStyle s;
             s.kind = 1;
             s.enabled = en;
             s.fontSize = 13.0f;
             tk::Button(u, "Publicar", x, y, 110.0f, 26.0f, s, "");
         }},
        {"Plano", 28.0f,
         [](float x, float y) {
             return Rectangle{x, y, 110.0f, 26.0f};
         },
         [](const UI& u, float x, float y, bool en) {
             tk::ButtonStyle s;
             s.kind = 2;
             s.enabled = en;
             s.fontSize = 13.0f;
             tk::Button(u, "Cancelar", x, y, 110.0f, 26.0f, s, "");
         }},
        {"Perigo", 28.0f,
         [](float x, float y) {
             return Rectangle{x, y, 110.0f, 26.0f};
         },
         [](const UI& u, float x, float y, bool en) {
             tk::ButtonStyle s;
             s.kind = 3;
             s.enabled = en;
             s.fontSize = 13.0f;
             tk::Button(u, "Excluir", x, y, 110.0f, 26.0f, s, "");
         }},
        {"Destaque", 34.0f,
         [](float x, float y) {
             return Rectangle{x, y, 130.0f, 32.0f};
         },
         [](const UI& u, float x, float y, bool en) {
             tk::ButtonStyle s;
             s.kind = 4;
             s.enabled = en;
             s.fontSize = 14.0f;
             tk::Button(u, "Jogar agora", x, y, 130.0f, 32.0f, s, "");
         }},
        {"Ícone", 28.0f,
         [](float x, float y) {
             return Rectangle{x, y, 26.0f, 26.0f};
         },
         [](const UI& u, float x, float y, bool en) {
             tk::IconButton(u, 5, x, y, 26.0f, 26.0f, "Configurações", false, en, 16.0f);
             tk::IconButton(u, 6, x + 30.0f, y, 26.0f, 26.0f, "Grade", true, en, 16.0f);
         }},
        {"Caixa", 24.0f,
         [](float x, float y) {
             return Rectangle{x, y, 150.0f, 20.0f};
         },
         [](const UI& u, float x, float y, bool en) {
             // This widget is drawn once per column under the same label and with the same value.
             // That works because Cell gives each column a UI frame of its own, so no two of them
             // are registered in one frame.
             tk::Checkbox(u, "Mostrar grade", check, x, y, 150.0f, en, "");
         }},
        {"Chave", 24.0f,
         [](float x, float y) {
             return Rectangle{x, y, 30.0f, 16.0f};
         },
         [](const UI& u, float x, float y, bool en) {
             // The second switch shows the off position next to the first. It needs a different id
             // because both are in the same frame, and its value is a local, so it starts off in
             // every cell. The pointer goes only to the first switch.
             tk::Toggle(u, HashId("chave", u.idScope), toggleOn, x, y, en);
             bool off = false;
             tk::Toggle(u, HashId("chave2", u.idScope), off, x + 40.0f, y, en);
         }},
        {"Segmentos", 28.0f,
         [](float x, float y) {
             // Covers one of three segments: 170 / 3 is about 56.7. The pointer therefore rests on
             // the first segment while the second one, index 1, is the selected one, so the hover
             // look isn't hidden by the selection.
             return Rectangle{x, y, 56.0f, 24.0f};
         },
         [segments](const UI& u, float x, float y, bool en) {
             tk::Segmented(u, segments, segment, x, y, 170.0f, 24.0f, en);
         }},
        {"Lista", 28.0f,
         [](float x, float y) {
             return Rectangle{x, y, 150.0f, 24.0f};
         },
         [comboItems](const UI& u, float x, float y, bool en) {
             tk::ComboBox(u, HashId("qualidade", u.idScope), comboItems, combo, x, y, 150.0f, 24.0f,
                          5, en, "Qualidade");
         }},
        {"Campo", 28.0f,
         [](float x, float y) {
             return Rectangle{x, y, 170.0f, 24.0f};
         },
         [](const UI& u, float x, float y, bool en) {
             tk::TextFieldOptions o;
             o.placeholder = "Nome do mapa";
             o.enabled = en;
             o.clearButton = true;
             tk::TextField(u, HashId("campo", u.idScope), text, x, y, 170.0f, 24.0f, o);
         }},
        {"Número", 28.0f,
         [](float x, float y) {
             return Rectangle{x + 30.0f, y, 60.0f, 24.0f};
         },
         [&d](const UI& u, float x, float y, bool en) {
             tk::NumberField(u, d.widgets, 11, number, 0.5f, 0.0f, 10.0f, x, y, 120.0f, 24.0f, "m",
                             2, en);
         }},
        {"Deslizante", 24.0f,
         [](float x, float y) {
             // A value of 0.4 on a track of 150 units lies 60 units in, at x + 64. The middle of
             // this rectangle, x + 70, puts the pointer close to that point.
             return Rectangle{x + 60.0f, y, 20.0f, 20.0f};
         },
         [&d](const UI& u, float x, float y, bool en) {
             tk::Slider(u, d.widgets, 12, slider, 0.0f, 1.0f, x + 4.0f, y, 150.0f, 20.0f, 0.0f, en);
         }},
        {"Grupo", 30.0f,
         [](float x, float y) {
             return Rectangle{x, y, 170.0f, 26.0f};
         },
         [](const UI& u, float x, float y, bool) {
             // Works on a copy, so that folding the group in one cell can't change the others. The
             // enabled flag is ignored here, so the last column shows the group as it normally
             // looks.
             bool open = groupOpen;
             tk::Group(u, "Transformação", x, y, 170.0f, open, "3", 12);
         }},
        {"Linha", 26.0f,
         [](float x, float y) {
             return Rectangle{x, y, 170.0f, 22.0f};
         },
         [](const UI& u, float x, float y, bool en) {
             // The selected flag is the reverse of enabled: a row is shown selected in the last
             // column, in place of a disabled look.
             tk::Row(u, HashId("linha", u.idScope), x, y, 170.0f, 22.0f, !en, true);
             u.Text("Pedra_grande.glb", x + 8.0f, y + 4.0f, 13.0f, tk::Text, false);
         }},
        {"Abas", 30.0f,
         [](float x, float y) {
             return Rectangle{x + 70.0f, y, 50.0f, 26.0f};
         },
         [](const UI& u, float x, float y, bool) {
             tk::Tabs(u, {"Cena", "Ativos"}, 0, x, y, 175.0f, 26.0f, tk::TabLook::Recessed, nullptr,
                      nullptr, true);
         }},
        {"Progresso", 16.0f,
         [](float x, float y) {
             return Rectangle{x, y, 150.0f, 8.0f};
         },
         [](const UI& u, float x, float y, bool en) {
             // The last column uses its cell for a range test in place of a disabled look: 1.4
             // lies past 1, the fraction of a full bar.
             tk::Progress(u, x, y, 150.0f, 8.0f, en ? 0.62f : 1.4f);
         }},
    };
    for (const RowSpec& row : rows) {
        ui.Text(row.name, 12.0f, y + 4.0f, 13.0f, tk::TextSecondary, false);
        for (int c = 0; c < 5; ++c) {
            const float x = col0 + colW * static_cast<float>(c);
            // The lambda captures the row and its position by reference, which holds because Cell
            // runs it before returning.
            Cell(d, ui, kStates[c], row.hot(x, y),
                 [&](bool enabled) { row.draw(ui, x, y, enabled); });
        }
        y += row.height + 8.0f;
    }
}

// Decorations, notices and text helpers that have no pointer states.
void DecorSheet(Demo& d, UI& ui) {
    UiFrame(d, ui, Vector2{1.0f, 1.0f}, false, [&] {
        tk::PanelHeader(ui, "Propriedades", 12.0f, 12.0f, 300.0f, 12, "F1 ajuda");
        tk::PropertyLabel(ui, "Posição", 12.0f, 46.0f, 100.0f, 24.0f, "", true);
        tk::PropertyLabel(ui, "Rotação (desativada)", 12.0f, 70.0f, 200.0f, 24.0f, "", false);
        tk::Separator(ui, 12.0f, 100.0f, 300.0f);
        const float h = tk::Hint(ui,
                                 "Arraste um modelo da biblioteca para a cena. Segure Shift para "
                                 "encaixar na grade.",
                                 12.0f, 110.0f, 300.0f, tk::TextMuted);
        // Hint returns the height its wrapped text took. The hint starts at 110, so the first
        // notice begins 10 units below its end, however many lines the text needs.
        float y = 120.0f + h;
        const char* texts[4] = {
            "Projeto salvo.", "Tudo certo: 12 ativos compilados sem avisos.",
            "A textura tem 8192 px de lado; ela será reduzida para 4096 px ao compilar o pacote.",
            "Não foi possível abrir o arquivo."};
        // The index is cast to the tone, so the texts have to stay in the order of the Tone
        // values. Each Notice returns its height, and 8 units are left between them.
        for (int t = 0; t < 4; ++t) {
            y += tk::Notice(ui, static_cast<tk::Tone>(t), texts[t], 12.0f, y, 300.0f) + 8.0f;
        }
        const std::vector<std::string> tabs = {"Cena", "Ativos", "Terreno", "Scripts"};
        // One entry per tab, in the same order as the names; -1 stands for a tab without an icon.
        const std::vector<int> icons = {61, 15, 60, -1};
        float ty = 12.0f;
        // Runs through the tab looks by number. Each strip takes 36 units, so the narrow strip
        // after the loop starts at 12 + 3 * 36 = 120, and the groups start at 176.
        for (int look = 0; look < 3; ++look) {
            tk::Tabs(ui, tabs, 1, 340.0f, ty, 360.0f, 28.0f, static_cast<tk::TabLook>(look),
                     nullptr, &icons, look == 0);
            ty += 36.0f;
        }
        tk::Tabs(ui, tabs, 0, 340.0f, ty, 170.0f, 28.0f, tk::TabLook::Recessed, nullptr, nullptr,
                 false);
        Caption(ui, "faixa estreita de 170: as abas param na borda", 340.0f, ty + 32.0f);
        ty += 56.0f;
        bool closed = false;
        tk::Group(ui, "Iluminação (fechado)", 340.0f, ty, 360.0f, closed, "", -1);
        bool open = true;
        tk::Group(ui, "Física", 340.0f, ty + 30.0f, 360.0f, open, "2 corpos", 40);
        tk::Row(ui, 501, 340.0f, ty + 62.0f, 360.0f, 22.0f, true, false);
        ui.Text("Linha selecionada", 348.0f, ty + 66.0f, 13.0f, tk::Text, false);
        tk::Row(ui, 502, 340.0f, ty + 84.0f, 360.0f, 22.0f, false, false);
        ui.Text("Linha comum", 348.0f, ty + 88.0f, 13.0f, tk::TextSecondary, false);
        static Color colour{200, 120, 40, 255};
        static float hue = 0.0f;
        tk::ColorPicker(ui, d.widgets, 30, colour, hue, 340.0f, ty + 120.0f, 220.0f, 170.0f);
        // A swatch in the colour just edited. It comes after the picker, so it shows the value the
        // picker left in this same frame.
        ui.Frame(580.0f, ty + 120.0f, 60.0f, 40.0f, 2.0f, colour, tk::ControlBorder);
    });
}

// One entry of each kind: heading, plain, separator, ticked, submenu and disabled. MenuSheet
// highlights index 2, so adding or moving entries before "Abrir…" moves the highlight to another
// one.
std::vector<tk::MenuEntry> SampleMenu() {
    std::vector<tk::MenuEntry> m(9);
    m[0].label = "Arquivo";
    m[0].heading = true;
    m[1].label = "Novo mundo";
    m[1].detail = "Ctrl+N";
    m[1].icon = 0;
    m[2].label = "Abrir…";
    m[2].detail = "Ctrl+O";
    m[2].icon = 1;
    m[3].separator = true;
    m[4].label = "Mostrar grade";
    m[4].ticked = true;
    m[5].label = "Recentes";
    m[5].submenu = true;
    m[6].label = "Exportar (indisponível)";
    m[6].enabled = false;
    m[7].separator = true;
    m[8].label = "Sair";
    m[8].detail = "Alt+F4";
    return m;
}

// A popup menu with every entry kind, an open combo list and a tooltip.
void MenuSheet(Demo& d, UI& ui) {
    const std::vector<tk::MenuEntry> menu = SampleMenu();
    int highlighted = 2;
    static int quality = 1;
    const std::vector<std::string> items = {"Alta", "Média", "Baixa", "Personalizada"};
    // The same id is needed twice: for drawing the combo box and for asking ComboItemPoint where
    // an entry of its list is.
    const std::uint64_t comboId = HashId("qualidade-menu", ui.idScope);
    const Rectangle box{330.0f, 20.0f, 170.0f, 24.0f};
    // One frame: the panels through `panels`, the combo list through `list`.
    auto frame = [&](const UI& panels, const UI& list) {
        // Takes two UI copies so that the list can see another pointer than the panels. The list
        // and the tooltip come after the panels so that they lie on top, and before EndFrame so
        // that they belong to this frame. No widget here uses Demo::widgets, so its start and end
        // calls are left out.
        panels.shared->router.Feed(nullptr);
        tk::BeginFrame(panels);
        tk::ButtonStyle s;
        tk::Button(panels, "Com dica", 560.0f, 20.0f, 110.0f, 26.0f, s, "Uma dica curta");
        tk::Button(panels, "Dica longa", 560.0f, 200.0f, 110.0f, 26.0f, s,
                   "Esta dica é longa o bastante para ser quebrada em várias linhas, pois "
                   "passa de trezentas e sessenta unidades de largura no tamanho doze.");
        tk::ComboBox(panels, comboId, items, quality, box.x, box.y, box.width, box.height, -1, true,
                     "Qualidade");
        tk::MenuPopup(panels, menu, 20.0f, 20.0f, 180.0f, highlighted, false);
        tk::DrawPopups(list);
        tk::DrawTooltip(panels);
        tk::EndFrame(panels);
    };
    // A click opens the combo list; the next frame draws it with an entry under the pointer.
    d.input.NextFrame();
    d.input.MoveMouse(ui.P(box.x + 20.0f, box.y + 10.0f));
    // Here the press does fall in the frame that is drawn, unlike in UiFrame: the combo box has to
    // see a new click to open.
    d.input.PressMouseButton(0);
    frame(ui, ui);
    d.input.ReleaseMouseButton(0);
    d.input.NextFrame();
    // Asked for only after the first frame, which is the one that opens the list. Entry 2 is
    // "Baixa", and the same point is used again for the last frame.
    const Vector2 entry = tk::ComboItemPoint(ui, comboId, 2);
    d.input.MoveMouse(entry);
    frame(ui, ui);
    // A last frame over a clean target: the tooltip shows at once while an
    // injected pointer is in force, here over the long tip's button.
    quorin::core::render2d::ClearScreen(tk::Canvas);
    d.input.NextFrame();
    UI tipUi(ui);
    tipUi.injectedMouseSet = true;
    // The point (600, 210) lies in the "Dica longa" button, which covers 560 to 670 across and 200
    // to 226 down. The second copy keeps its pointer on the list entry, so one picture shows both
    // a tooltip and a hovered entry.
    tipUi.injectedMouse = ui.P(600.0f, 210.0f);
    UI listUi(ui);
    listUi.injectedMouseSet = true;
    listUi.injectedMouse = entry;
    frame(tipUi, listUi);
}

// A dialog over a panel, with its footer buttons.
void DialogSheet(Demo& d, UI& ui) {
    UiFrame(d, ui, Vector2{1.0f, 1.0f}, false, [&] {
        tk::PanelHeader(ui, "Cena", 0.0f, 0.0f, 640.0f, 61, "");
        for (int i = 0; i < 8; ++i) {
            ui.Text("Objeto " + std::to_string(i + 1), 12.0f, 34.0f + 22.0f * i, 13.0f,
                    tk::TextSecondary, false);
        }
        // The panel is drawn first, so that the dialog has something to cover. What belongs to the
        // dialog is drawn through dlg.ui and placed from its content and footer rectangles, not
        // through the outer ui.
        tk::Dialog dlg = tk::BeginDialog(ui, "Excluir objeto?", 420.0f, 220.0f, 56.0f);
        tk::Hint(dlg.ui,
                 "O objeto \"Pedra grande\" e seus 3 filhos serão removidos da cena. Você pode "
                 "desfazer com Ctrl+Z.",
                 dlg.content.x, dlg.content.y, dlg.content.width, tk::TextSecondary);
        tk::ButtonStyle cancel;
        cancel.fontSize = 13.0f;
        tk::ButtonStyle danger;
        danger.kind = 3;
        danger.fontSize = 13.0f;
        // The footer is 56 high and the buttons 28, so 14 units above them centre them. Across the
        // width of 420, Cancelar covers 204 to 300 and Excluir 308 to 404, which leaves a gap of 8
        // and a right margin of 16.
        const float fy = dlg.footer.y + 14.0f;
        tk::Button(dlg.ui, "Cancelar", dlg.footer.x + dlg.width - 216.0f, fy, 96.0f, 28.0f, cancel,
                   "");
        tk::Button(dlg.ui, "Excluir", dlg.footer.x + dlg.width - 112.0f, fy, 96.0f, 28.0f, danger,
                   "");
        tk::EndDialog(dlg, false);
    });
}

// Scroll areas (one nested), progress bars and splitter handles.
void ScrollSheet(Demo& d, UI& ui) {
    // The offsets have to last from one frame to the next, and the code below sets them between
    // two frames.
    static tk::ScrollState outer;
    static tk::ScrollState inner;
    auto draw = [&] {
        UI area = tk::BeginScroll(ui, outer, 12.0f, 12.0f, 260.0f, 300.0f);
        float y = 12.0f;
        for (int i = 0; i < 10; ++i) {
            tk::Row(area, 700 + i, 12.0f, y, 248.0f, 22.0f, i == 3, false);
            area.Text("Ativo " + std::to_string(i + 1), 20.0f, y + 4.0f, 13.0f, tk::Text, false);
            y += 22.0f;
        }
        // The nested area is opened from the outer area's UI, not from the sheet's, so that it
        // scrolls and is clipped with it. It must be closed before the outer one, and with the
        // same rectangle it was opened with.
        UI nested = tk::BeginScroll(area, inner, 20.0f, y + 8.0f, 230.0f, 120.0f);
        for (int i = 0; i < 12; ++i) {
            nested.Text("Camada " + std::to_string(i + 1), 28.0f, y + 12.0f + 20.0f * i, 13.0f,
                        tk::TextSecondary, false);
        }
        tk::EndScroll(nested, area, inner, 20.0f, y + 8.0f, 230.0f, 120.0f, 12 * 20.0f + 8.0f);
        // The nested box starts 8 units down and is 120 high, so 140 leaves 12 units below it.
        y += 140.0f;
        for (int i = 0; i < 8; ++i) {
            area.Text("Mais " + std::to_string(i + 1), 20.0f, y, 13.0f, tk::TextMuted, false);
            y += 22.0f;
        }
        // The content height is what y has advanced since the top: 10 rows, 140 for the nested
        // area and 8 lines give 220 + 140 + 176 = 536. The visible part is 300, so the offset of
        // 40 set below is well within reach.
        tk::EndScroll(area, ui, outer, 12.0f, 12.0f, 260.0f, 300.0f, y - 12.0f);
        // Drawn on the sheet's own UI after the area is closed, so the frame neither scrolls nor
        // gets clipped with the content.
        ui.Border(12.0f, 12.0f, 260.0f, 300.0f, tk::Seam, 1);

        Caption(ui, "Progresso 0, 35%, 100%, indeterminado", 300.0f, 12.0f);
        const float fractions[4] = {0.0f, 0.35f, 1.0f, -1.0f};
        for (int i = 0; i < 4; ++i) {
            tk::Progress(ui, 300.0f, 34.0f + 18.0f * i, 240.0f, 8.0f, fractions[i]);
        }
        Caption(ui, "Divisórias: sob o ponteiro e arrastada", 300.0f, 120.0f);
        ui.Box(300.0f, 140.0f, 240.0f, 160.0f, tk::PanelBg);
        // The pointer of the first two frames, (400, 213), lies on this handle, which covers 210
        // to 216 down, so it shows its hover look.
        tk::SplitterHandle(ui, 901, 300.0f, 210.0f, 240.0f, 6.0f, true);
    };
    // The first frame learns the content heights; the second shows the offsets.
    UiFrame(d, ui, ui.P(400.0f, 213.0f), false, draw);
    outer.scrollTop = 40.0f;
    inner.scrollTop = 30.0f;
    quorin::core::render2d::ClearScreen(tk::Canvas);
    UiFrame(d, ui, ui.P(400.0f, 213.0f), false, draw);
    // The vertical handle is drawn while dragged, in its own frame over the same target.
    UiFrame(d, ui, ui.P(420.0f, 180.0f), true, [&] {
        // The drag is set by hand: UiFrame holds the button without a new press, so the handle
        // wouldn't see a drag begin. The id has to match the handle drawn on the next line.
        ui.shared->router.dragId = 902;
        tk::SplitterHandle(ui, 902, 417.0f, 140.0f, 6.0f, 70.0f, false);
    });
}

// All icons with their index and name.
void IconSheet(Demo& d, UI& ui) {
    UiFrame(d, ui, Vector2{1.0f, 1.0f}, false, [&] {
        const int perRow = 8;
        // Eight icons per row: icon 9 goes to column 1, row 1, at (158, 38). The picture is 700
        // high, which is room for 23 rows or 184 icons; a larger set needs a taller picture in
        // main.
        for (int i = 0; i < icon::kIconCount; ++i) {
            const float x = 8.0f + static_cast<float>(i % perRow) * 150.0f;
            const float y = 8.0f + static_cast<float>(i / perRow) * 30.0f;
            // A missing icon is drawn in the error colour, with its name too. That shows only in
            // the picture; it doesn't make the run fail.
            const bool has = ui.HasIcon(i);
            ui.Icon(i, x + 12.0f, y + 12.0f, 18.0f, has ? tk::Text : tk::Error, false);
            ui.Text(std::to_string(i), x + 28.0f, y + 1.0f, 11.0f, tk::TextMuted, false);
            ui.Text(ui.Fit(icon::Names[i], 118.0f, 11.0f), x + 28.0f, y + 13.0f, 11.0f,
                    has ? tk::TextSecondary : tk::Error, false);
        }
    });
}

// Shapes 1 to 25 as glyphs (top row) and as vector pictures (bottom row).
void ShapeSheet(Demo& d, UI& ui) {
    UiFrame(d, ui, Vector2{1.0f, 1.0f}, false, [&] {
        UI bare;  // without shared state no icon font is there: vector pictures
        bare.scale = ui.scale;
        for (int s = 1; s <= 25; ++s) {
            // Shape 1 is centred at 24 and shape 25 at 888, inside the 920 pixels of this picture.
            const float x = 24.0f + static_cast<float>(s - 1) * 36.0f;
            ui.Text(std::to_string(s), x - 6.0f, 6.0f, 11.0f, tk::TextMuted, false);
            DrawShape(ui, static_cast<Shape>(s), x, 40.0f, 24.0f, tk::Text, false);
            DrawShape(bare, static_cast<Shape>(s), x, 84.0f, 24.0f, tk::Text, false);
            DrawShape(bare, static_cast<Shape>(s), x, 124.0f, 11.0f, tk::Focus, false);
        }
        Caption(ui, "glifos (quando a fonte de ícones tem o glifo)", 12.0f, 148.0f);
        Caption(ui, "vetores 24 e 11 unidades", 400.0f, 148.0f);
    });
}

// A generated RGBA texture: `shade` gives each pixel's colour.
template <typename Shade>
Texture MakeTexture(int w, int h, Shade shade) {
    // Four bytes per pixel, row after row from the top, with no padding. The shade function gets u
    // and v from 0 up to just below 1, as x / w and y / h, so the same picture can be made at any
    // size.
    std::vector<unsigned char> px(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const Color c = shade(static_cast<float>(x) / w, static_cast<float>(y) / h);
            unsigned char* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = c.a;
        }
    }
    Image image;
    // The image only borrows the vector's memory. The vector goes away when this function returns,
    // so the image must not be passed to FreeImage or kept.
    image.data = px.data();
    image.width = w;
    image.height = h;
    image.mipmaps = 1;
    image.format = quorin::core::PIXELFORMAT_UNCOMPRESSED_R8G8B8A8;
    return rhi::CreateTexture(image);
}

// A sky over two ranges of hills, and a round product mark.
Texture BrandBackground() {
    return MakeTexture(320, 180, [](float u, float v) {
        const float far = 0.55f + 0.08f * std::sin(u * 9.0f) + 0.05f * std::sin(u * 23.0f);
        const float near = 0.72f + 0.06f * std::sin(u * 5.0f + 1.0f);
        // The front hills are tested first, so they cover the far ones where the two curves cross;
        // v grows downwards, so a larger v is lower in the picture.
        if (v > near) return Color{22, 48, 40, 255};
        if (v > far) return Color{38, 76, 92, 255};
        // The sky gets lighter towards the horizon. At the top v = 0 gives k = 40 and the colour
        // (20, 40, 100). Even v = 1 would give only k = 130 and blue 190, so no channel overflows
        // its byte.
        const auto k = static_cast<unsigned char>(40 + 90 * v);
        return Color{static_cast<unsigned char>(k / 2), k, static_cast<unsigned char>(k + 60), 255};
    });
}

// Picks the colour by the distance from the middle: fully transparent beyond 0.48, a ring in the
// accent colour down to 0.30, and a dark disc inside. At 64 pixels the radii are about 31 and 19.
Texture BrandIcon() {
    return MakeTexture(64, 64, [](float u, float v) {
        const float dx = u - 0.5f;
        const float dy = v - 0.5f;
        const float r = std::sqrt(dx * dx + dy * dy);
        if (r > 0.48f) return Color{0, 0, 0, 0};
        if (r > 0.30f) return tk::LauncherAccent;
        return Color{16, 16, 20, 255};
    });
}

// What has to last across the frames of one dock picture: where the panels are, and the tabs and
// drag the chrome keeps track of. The icon is made and destroyed by DockSheet, not by this struct.
struct Workspace {
    tk::DockLayout layout;
    tk::DockChrome chrome;
    Texture icon;
};

// The panels' contents, by name.
void DrawPanel(Demo& d, const UI& ui, const tk::DockView& view) {
    const Rectangle r = view.content;
    // The names must match the ones given to Add in SetUpWorkspace. A name without a branch here,
    // such as "ativos" or "saida", gets the log lines of the last branch.
    if (view.name == "cena") {
        const char* names[] = {"Terreno", "Sol", "Lago", "Pedra grande", "Pinheiro (12)"};
        for (int i = 0; i < 5; ++i) {
            const float y = r.y + 4.0f + 22.0f * i;
            tk::Row(ui, 800 + i, r.x, y, r.width, 22.0f, i == 3, false);
            DrawShape(ui, static_cast<Shape>(i == 0 ? 1 : (i == 2 ? 5 : (i == 4 ? 4 : 2))),
                      r.x + 14.0f, y + 11.0f, 14.0f, tk::TextSecondary, false);
            ui.Text(names[i], r.x + 28.0f, y + 4.0f, 13.0f, tk::Text);
        }
    } else if (view.name == "propriedades") {
        // Static, because the panel is drawn anew in each frame while the edited values have to
        // stay.
        static float px = 12.5f;
        static float py = 3.0f;
        static bool cast = true;
        tk::PropertyLabel(ui, "Posição X", r.x + 8.0f, r.y + 8.0f, 90.0f, 24.0f);
        tk::NumberField(ui, d.widgets, 41, px, 0.5f, -100.0f, 100.0f, r.x + 100.0f, r.y + 8.0f,
                        r.width - 110.0f, 24.0f, "m", 2, true);
        tk::PropertyLabel(ui, "Altura", r.x + 8.0f, r.y + 36.0f, 90.0f, 24.0f);
        tk::Slider(ui, d.widgets, 42, py, 0.0f, 10.0f, r.x + 104.0f, r.y + 38.0f, r.width - 118.0f,
                   20.0f, 0.5f, true);
        tk::Checkbox(ui, "Projeta sombra", cast, r.x + 8.0f, r.y + 68.0f, r.width - 16.0f);
    } else if (view.name == "camadas") {
        tk::Notice(ui, tk::Tone::Warning, "Duas camadas usam a mesma textura.", r.x + 8.0f,
                   r.y + 8.0f, r.width - 16.0f);
    } else {
        tk::Hint(ui,
                 "[12:01:07] Mundo carregado em 1,2 s.\n[12:01:09] 3 avisos de importação.\n"
                 "[12:01:12] Salvo.",
                 r.x + 10.0f, r.y + 8.0f, r.width - 20.0f, tk::TextSecondary);
    }
}

// The bars, the dock and its panels for one frame; the drawer slides over
// the view when it is not pinned.
void WorkspaceFrame(Demo& d, const UI& ui, Workspace& w) {
    // The bars are stacked by fixed heights: the title from 0 to 30, the menu to 56, the toolbar
    // to 94, and the status bar in the last 24 units. A change to one height has to be carried on
    // to the positions after it.
    const Vector2 canvas = tk::CanvasSize(ui);
    tk::TitleBar(ui, canvas.x, w.icon, "Quorin", {"Editor de mundo", "Vale.quorin"}, true, false);
    tk::MenuBar(ui, {"Arquivo", "Editar", "Exibir", "Terreno", "Ajuda"}, -1, 0.0f, 30.0f, 26.0f);
    ui.Box(0.0f, 56.0f, canvas.x, 38.0f, tk::TitleBg);
    float x = 8.0f;
    const int tools[] = {67, 7, 12, -1, 60, 62, 63};
    const char* labels[] = {"", "", "", "", "Terreno", "", ""};
    for (int i = 0; i < 7; ++i) {
        // A -1 in the tool list marks a separator, which has no button; its entry in labels is
        // unused but keeps the two arrays in step.
        if (tools[i] < 0) {
            x += tk::ToolbarSeparator(ui, x, 60.0f, 30.0f);
            continue;
        }
        float width = 0.0f;
        tk::ToolbarButton(ui, tools[i], labels[i], x, 60.0f, 30.0f, width, i == 0, true,
                          "Ferramenta");
        x += width + 2.0f;
    }
    // Compute comes before the drawing, because Draw, the view's caption and the drawer all work
    // from the rectangles it sets.
    w.layout.Compute(canvas.x, canvas.y);
    for (const tk::DockView& view : w.chrome.Draw(ui, w.layout)) DrawPanel(d, ui, view);
    ui.Text("vista 3D", w.layout.viewRect.x + 12.0f, w.layout.viewRect.y + 10.0f, 12.0f,
            tk::TextMuted);
    tk::DockView drawer;
    if (w.chrome.DrawDrawer(ui, w.layout, drawer)) {
        // The drawer lies over other content, so its panel is drawn later and through a copy on
        // the drawer's layer. The caller's UI keeps its own layer for the status bar below.
        UI top(ui);
        top.layer = kLayerDrawer;
        DrawPanel(d, top, drawer);
    }
    const float sy = canvas.y - 24.0f;
    ui.Box(0.0f, sy, canvas.x, 24.0f, tk::TitleBg);
    float sx = 8.0f;
    sx += tk::StatusItem(ui, sx, sy, 24.0f, 92, "Pronto", tk::Success, "");
    tk::StatusDivider(ui, sx + 4.0f, sy, 24.0f);
    tk::StatusItem(ui, sx + 12.0f, sy, 24.0f, -1, "60 qps", tk::TextSecondary, "");
    // Comes last so that the drop targets of a dragged tab lie over the panels, the drawer and the
    // status bar.
    w.chrome.DrawOverlays(ui, w.layout);
}

// The left region and the drawer get two panels each, so Show names the one to bring to the front.
// The ids here are the ones DrawPanel branches on and DockSheet asks TabBox for.
void SetUpWorkspace(Workspace& w) {
    w.layout.Add("cena", "Cena", 61, tk::Region::Left, true);
    w.layout.Add("ativos", "Ativos", 15, tk::Region::Left, true);
    w.layout.Add("propriedades", "Propriedades", 108, tk::Region::RightTop, true);
    w.layout.Add("camadas", "Camadas", 56, tk::Region::RightBottom, true);
    w.layout.Add("console", "Console", 94, tk::Region::Drawer, true);
    w.layout.Add("saida", "Saída", 84, tk::Region::Drawer, true);
    w.layout.Show("cena");
    w.layout.Show("console");
}

// The workspace with its bars and the unpinned drawer open; then a tab of the
// drawer's strip dragged up over the view, with the drop targets shown.
void DockSheet(Demo& d, UI& ui, bool drag) {
    Workspace w;
    w.icon = BrandIcon();
    SetUpWorkspace(w);
    w.layout.drawerPinned = false;
    w.layout.drawerOpen = true;
    // Unlike UiFrame this can deliver a new press, which starting a drag needs. A later call with
    // press false doesn't release the button, so the drag goes on until ReleaseMouseButton.
    auto frame = [&](Vector2 mouse, bool press) {
        d.input.NextFrame();
        d.input.MoveMouse(mouse);
        if (press) d.input.PressMouseButton(0);
        ui.shared->router.Feed(nullptr);
        tk::BeginFrame(ui);
        tk::WidgetsFrameStart(ui, d.widgets);
        WorkspaceFrame(d, ui, w);
        tk::WidgetsFrameEnd(ui, d.widgets);
        tk::DrawPopups(ui);
        tk::DrawTooltip(ui);
        tk::EndFrame(ui);
    };
    frame(ui.P(600.0f, 300.0f), false);
    if (drag) {
        // Can be asked only after the first frame, which has laid out and drawn the tabs.
        const Rectangle tab = w.chrome.TabBox("saida");
        const Vector2 grab = ui.P(tab.x + tab.width / 2.0f, tab.y + tab.height / 2.0f);
        // The drag is spread over frames: the press on the tab, a first move of 80 pixels up, then
        // the final place 260 pixels up. The target is cleared before the last one, so the earlier
        // positions leave no trace in the picture.
        frame(grab, true);
        frame(Vector2{grab.x + 20.0f, grab.y - 80.0f}, false);
        quorin::core::render2d::ClearScreen(tk::Canvas);
        frame(Vector2{grab.x + 60.0f, grab.y - 260.0f}, false);
        // No frame of this workspace follows, so the tab isn't dropped; the release only keeps the
        // button from being down in the next picture.
        d.input.ReleaseMouseButton(0);
    } else {
        quorin::core::render2d::ClearScreen(tk::Canvas);
        frame(ui.P(600.0f, 300.0f), false);
    }
    rhi::FlushBatch();  // the batch still refers to the icon
    rhi::DestroyTexture(w.icon.id);
}

// The splash's content with generated brand pictures.
void SplashSheet(UI& ui, float w, float h) {
    // Both splash pictures are drawn at 560 by 315 units. At scale 1.5 the height is 472.5 pixels,
    // which is why main asks for 473.
    Splash splash;
    splash.background = BrandBackground();
    splash.icon = BrandIcon();
    splash.Draw(ui, w, h, "Carregando terreno…", 0.62f, 0.0f);
    rhi::FlushBatch();  // the batch still refers to the textures
    rhi::DestroyTexture(splash.background.id);
    rhi::DestroyTexture(splash.icon.id);
}

// ---------------------------------------------------------------------------
// Driving a visible window with xdotool

struct Drive {
    // The fields are changed by the widgets in DrawDrivePanel and read by DriveWindow once all
    // steps are done. Their starting values matter: each check expects a result that differs from
    // them.
    int clicks = 0;
    bool check = false;
    std::string first = "Quorin";
    std::string second;
    // The left edge of the splitter handle, which is 6 units wide.
    float split = 200.0f;
    // Filled in by DriveWindow, because the ids depend on the UI's id scope.
    std::uint64_t firstId = 0;
    std::uint64_t secondId = 0;
};

// The positions here are repeated as window coordinates in DriveWindow's steps, so moving a widget
// means changing the matching step as well.
void DrawDrivePanel(const UI& ui, Drive& s) {
    tk::PanelHeader(ui, "Demonstração", 0.0f, 0.0f, 600.0f, -1, "");
    tk::ButtonStyle style;
    style.fontSize = 13.0f;
    if (tk::Button(ui, "Contar", 20.0f, 40.0f, 100.0f, 28.0f, style, "")) ++s.clicks;
    tk::Checkbox(ui, "Marcar", s.check, 140.0f, 44.0f, 120.0f, true, "");
    tk::TextFieldOptions o;
    o.placeholder = "Primeiro";
    tk::TextField(ui, s.firstId, s.first, 20.0f, 90.0f, 200.0f, 26.0f, o);
    o.placeholder = "Segundo";
    tk::TextField(ui, s.secondId, s.second, 240.0f, 90.0f, 200.0f, 26.0f, o);
    ui.Box(20.0f, 140.0f, s.split - 20.0f, 200.0f, tk::Raised);
    // The right box takes what the left one leaves and always ends at 586: it starts at split + 6
    // and is 580 - split wide.
    ui.Box(s.split + 6.0f, 140.0f, 580.0f - s.split, 200.0f, tk::Recessed);
    if (tk::SplitterHandle(ui, 77, s.split, 140.0f, 6.0f, 200.0f, false)) {
        // Taking off 3, half the handle's width, keeps its middle under the pointer: a pointer at
        // 283 gives a split of 280. The limits of 60 and 500 keep both boxes from vanishing.
        s.split = std::max(60.0f, std::min(500.0f, ui.LocalMouse().x - 3.0f));
    }
    ui.Text("cliques: " + std::to_string(s.clicks), 20.0f, 350.0f, 13.0f, tk::Text, false);
}

bool Xdotool(const std::vector<std::string>& args, std::string* out = nullptr) {
    const quorin::core::ProgramRun run = quorin::core::RunProgram("xdotool", args, 4096);
    // The output is handed over even when the program failed, so the caller has to look at the
    // result or at whether the text is empty.
    if (out != nullptr) *out = run.output;
    return run.started && run.exitCode == 0;
}

int DriveWindow() {
    platform::RequestWindowFlags(0);
    if (!platform::OpenAppWindow(600, 380, "Quorin UI demo")) return 1;
    platform::InstallApplicationInput(platform::WindowInputDevice());
    UI ui;
    ui.locator = quorin::core::LocatorBesideExecutable();
    ui.Init(true);
    Drive s;
    s.firstId = HashId("primeiro", ui.idScope);
    s.secondId = HashId("segundo", ui.idScope);
    // Runs whole frames of the real window. While xdotool runs this program draws nothing, so the
    // events it caused are taken in by the frames that follow each step.
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            platform::BeginFrame();
            quorin::core::render2d::ClearScreen(tk::Canvas);
            ui.shared->router.Feed(nullptr);
            tk::BeginFrame(ui);
            DrawDrivePanel(ui, s);
            tk::EndFrame(ui);
            platform::EndFrame();
        }
    };
    frames(10);
    std::string window;
    for (int tries = 0; tries < 50 && window.empty(); ++tries) {
        // The pattern is anchored at both ends, so a window with a longer title, such as the one
        // main opens for the pictures, doesn't match.
        Xdotool({"search", "--onlyvisible", "--name", "^Quorin UI demo$"}, &window);
        // xdotool ends its output with a line break, which must not become part of the id passed
        // to later commands. If several windows match, the first id is used.
        while (!window.empty() && (window.back() == '\n' || window.back() == ' '))
            window.pop_back();
        if (window.find('\n') != std::string::npos) window = window.substr(0, window.find('\n'));
        frames(2);
    }
    if (window.empty()) {
        std::printf("xdotool: window not found\n");
        return 1;
    }
    bool ok = Xdotool({"windowfocus", "--sync", window});
    frames(4);
    // Positions count from the window's own corner, so it doesn't matter where the window manager
    // placed it. Fractions of a pixel are cut off.
    auto at = [&](float x, float y) {
        return std::vector<std::string>{"mousemove", "--window", window,
                                        std::to_string(static_cast<int>(x)),
                                        std::to_string(static_cast<int>(y))};
    };
    auto step = [&](std::vector<std::string> args) {
        // The call stands before "&& ok" so that it runs even after an earlier failure; the other
        // way round, one failed step would skip all later ones.
        ok = Xdotool(args) && ok;
        frames(4);
    };
    // Every press and release gets frames of its own, as a person's click
    // spans frames: a press released within one frame is no press at all.
    auto click = [&] {
        step({"mousedown", "1"});
        step({"mouseup", "1"});
    };
    // Keys go to the focused window: take the focus back first, in case a
    // window of another program took it meanwhile.
    auto refocus = [&] { ok = Xdotool({"windowfocus", "--sync", window}) && ok; };
    auto keys = [&](const char* chord) {
        refocus();
        step({"keydown", chord});
        step({"keyup", chord});
    };
    auto type = [&](const char* text) {
        refocus();
        step({"type", "--delay", "30", text});
    };
    // Two clicks on the button, one on the check box.
    step(at(60, 54));
    click();
    click();
    // The point (150, 54) lies in the check box, which starts at (140, 44).
    step(at(150, 54));
    click();
    // Typing into the first field after selecting all of it, then copying it
    // with Ctrl+C and pasting it into the second field with Ctrl+V.
    step(at(100, 103));
    click();
    // Replaces the initial "Quorin", as the text is selected at this point. End then clears the
    // way for adding the "2" behind it, which makes "mapa2".
    type("mapa");
    keys("End");
    type("2");
    keys("ctrl+a");
    keys("ctrl+c");
    step(at(330, 103));
    click();
    // The second field starts empty, so after the paste it must hold exactly the text copied from
    // the first.
    keys("ctrl+v");
    keys("Return");
    // Dragging the splitter 80 pixels to the right.
    step(at(203, 240));
    step({"mousedown", "1"});
    // The pointer goes from 203, the middle of the handle, to 283 in two moves, so the drag is
    // seen in progress and not only at its end. The split should arrive at 283 - 3 = 280.
    step(at(243, 240));
    step(at(283, 240));
    step({"mouseup", "1"});
    frames(4);

    // Gathers all differences before giving up, so one run shows everything that went wrong. The
    // split may be off by 10 either way, while the other values have to match exactly.
    std::string problems;
    if (s.clicks != 2) problems += " clicks=" + std::to_string(s.clicks);
    if (!s.check) problems += " check box not ticked";
    if (s.first != "mapa2") problems += " first=\"" + s.first + "\"";
    if (s.second != "mapa2") problems += " second=\"" + s.second + "\"";
    if (s.split < 270.0f || s.split > 290.0f) problems += " split=" + std::to_string(s.split);
    if (!ok) problems += " an xdotool step failed";
    // The input is uninstalled and the UI released while the window is still open, since the UI's
    // graphics resources belong to the window's context.
    platform::InstallApplicationInput(nullptr);
    ui.Release();
    platform::CloseAppWindow();
    if (!problems.empty()) {
        std::printf("drive:%s\n", problems.c_str());
        return 1;
    }
    std::printf("drive: clicks, check box, typing, clipboard and splitter drag all arrived\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // An unset and an empty DISPLAY are treated alike, and the test stands before anything opens a
    // window. The separate exit code lets a caller tell a skipped run from a failed one.
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0') {
        std::printf("no display: demo skipped\n");
        return 2;
    }
    // Only the exact first argument "--drive" chooses the live window; anything else is taken as
    // the folder, with the current one as the default.
    if (argc > 1 && std::strcmp(argv[1], "--drive") == 0) return DriveWindow();
    const std::string folder = argc > 1 ? argv[1] : ".";

    // The window is needed only for its graphics context. The pictures are drawn into targets of
    // their own, so its size of 320 by 200 doesn't limit them.
    platform::RequestWindowFlags(platform::window_flag::Hidden);
    if (!platform::OpenAppWindow(320, 200, "Quorin UI demo pictures")) return 1;
    Demo d;
    d.folder = folder;
    // Only a pointer is handed over, so the Demo must stay alive until the input is uninstalled at
    // the end of main.
    platform::InstallApplicationInput(&d.input);
    d.ui.locator = quorin::core::LocatorBesideExecutable();
    d.ui.Init(true);

    // The results aren't looked at here: a failed picture clears d.ok, and the remaining ones are
    // still made.
    Picture(d, "widgets.png", 1120, 670, 1.0f, [&](UI& ui) { WidgetSheet(d, ui); });
    Picture(d, "decor.png", 720, 600, 1.0f, [&](UI& ui) { DecorSheet(d, ui); });
    Picture(d, "menus.png", 720, 320, 1.0f, [&](UI& ui) { MenuSheet(d, ui); });
    Picture(d, "dialog.png", 640, 320, 1.0f, [&](UI& ui) { DialogSheet(d, ui); });
    Picture(d, "scroll.png", 560, 330, 1.0f, [&](UI& ui) { ScrollSheet(d, ui); });
    Picture(d, "icons.png", 1216, 700, 1.0f, [&](UI& ui) { IconSheet(d, ui); });
    Picture(d, "shapes.png", 920, 170, 1.0f, [&](UI& ui) { ShapeSheet(d, ui); });
    Picture(d, "dock.png", 1200, 720, 1.0f, [&](UI& ui) { DockSheet(d, ui, false); });
    Picture(d, "dock_drag.png", 1200, 720, 1.0f, [&](UI& ui) { DockSheet(d, ui, true); });
    Picture(d, "splash_1.png", 560, 315, 1.0f, [&](UI& ui) { SplashSheet(ui, 560.0f, 315.0f); });
    Picture(d, "splash_1_5.png", 840, 473, 1.5f, [&](UI& ui) { SplashSheet(ui, 560.0f, 315.0f); });

    // Same order as in DriveWindow: the input first, as it points into d, then the UI, and the
    // window last.
    platform::InstallApplicationInput(nullptr);
    d.ui.Release();
    platform::CloseAppWindow();
    return d.ok ? 0 : 1;
}
