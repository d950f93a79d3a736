// The top 94 units of the editor window: the title bar (0 to 30), the menu
// bar (30 to 56) and the tool bar (56 to 94), the open popup menu drawn later
// in the frame, and the probes that tell where the save button and the menu
// openers are.

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/foundation/path_text.h"
#include "core/world/world.h"
#include "studio/map_editor.h"
#include "ui/bars.h"
#include "ui/kit.h"
#include "ui/menus.h"
#include "ui/palette.h"
#include "ui/ui.h"

namespace quorin::editor {

namespace {

// Draws the editor's three top bars and the open popup menu, and turns clicks on them into
// commands. The bars share menus.openMenu: a title or opener calls Menu with a number and an
// anchor, and DrawMenus later builds that menu's rows and runs the chosen one. Numbers 0 to 5 are
// the menu bar's titles, higher ones belong to other openers, and -1 means closed. The tool bar is
// laid out from both ends, its right-hand group giving way to the left. Drawn rectangles are saved
// in barRects, which the probes read.
constexpr float kBarY = 61.0f;
constexpr float kBarH = 28.0f;
// Vertical centre of the tool bar's controls, kBarY + kBarH / 2 = 61 + 14; icons are placed by
// their centre. Change the three together.
constexpr float kMid = 75.0f;
// The search box's least width: its magnifier and "Ctrl+K", the label gone.
constexpr float kNarrowestSearch = 80.0f;
// The least room between the tool bar's left group and the run button, as
// between the bar's own controls.
constexpr float kGroupGap = 4.0f;

// The position of a title is its menu number, so reordering these also changes what openMenu
// values 0 to 5 mean.
const char* const kMenuTitles[6] = {"Arquivo",     "Editar",   "Janela",
                                    "Ferramentas", "Executar", "Ajuda"};

// A tool bar button's width, as tk::ToolbarButton gives it: square without a
// label.
float ToolbarWidth(const UI& ui, int icon, std::string_view label) {
    // Has to agree with the width the button reports when drawn: fits tests this one beforehand,
    // while x advances by the reported one.
    return label.empty() ? kBarH : tk::ButtonWidth(ui, label, icon, 13.0f) - 4.0f;
}

// An empty rectangle stands for a control that was not drawn, and gives (-1, -1) in place of a
// point.
Vector2 Centre(const UI& ui, Rectangle r) {
    if (r.width <= 0.0f) return Vector2{-1.0f, -1.0f};
    return ui.P(r.x + r.width * 0.5f, r.y + r.height * 0.5f);
}

}  // namespace

// Steps under one metre get two decimals and the others none, with a decimal comma: 0.25 gives
// "0,25 m" and 10 gives "10 m".
std::string MapEditor::GridStepText(float step) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", step < 1.0f ? 2 : 0, static_cast<double>(step));
    std::string out(text);
    std::replace(out.begin(), out.end(), '.', ',');
    return out + " m";
}

void MapEditor::DrawTitleBar(EditorContext& ctx, const UI& ui) {
    std::vector<std::string> items;
    // The project's name is the last part of its root path; when that is empty the item is left
    // out, and the title starts with the document.
    const std::string project = core::Utf8Of(ctx.world.paths.root.filename());
    if (!project.empty()) items.push_back(project);
    // A partitioned world is titled by its scene's name instead of the map's file name.
    std::string document = PartitionedWorld() ? ctx.document.scene.name + " (mundo)"
                                              : core::Utf8Of(mapPath.filename());
    if (ctx.document.Dirty()) document += "*";
    items.push_back(document);
    // Keeps the same items as one line of text, such as "Projeto | mapa*" for a document with
    // unsaved changes.
    titleText.clear();
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) titleText += " | ";
        titleText += items[i];
    }
    const float width = tk::CanvasSize(ui).x;
    const tk::TitleBarResult result =
        tk::TitleBar(ui, width, previews.emblem, "Editor de mundos", items,
                     shellRequests.customFrame, windowFullscreen);
    // Minimising is only requested here; full screen and closing go through Execute like the menu
    // commands.
    if (result.minimize) shellRequests.minimize = true;
    if (result.fullscreen) Execute(ctx, Command::ToggleFullscreen, 0);
    if (result.close) Execute(ctx, Command::Quit, 0);
    barRects.windowButtons = result.buttons;
    barRects.dragArea = result.dragArea;
}

void MapEditor::DrawMenuBar(EditorContext& /*ctx*/, const UI& ui) {
    const float width = tk::CanvasSize(ui).x;
    ui.Box(0.0f, 30.0f, width, 26.0f, tk::TitleBg);
    const std::vector<std::string> titles(std::begin(kMenuTitles), std::end(kMenuTitles));
    std::vector<Rectangle> rects;
    // Menus opened from the tool bar or viewport have numbers from 6 up and light no title here.
    const int open = menus.openMenu < 6 ? menus.openMenu : -1;
    const tk::MenuBarResult result = tk::MenuBar(ui, titles, open, 4.0f, 30.0f, 26.0f, &rects);
    menuBarLayout = rects;
    // Slots without a drawn title are emptied, so a probe cannot get a position from an earlier
    // frame.
    for (std::size_t i = 0; i < barRects.menuTitles.size(); ++i) {
        barRects.menuTitles[i] = i < rects.size() ? rects[i] : Rectangle{};
    }
    // Lower left corner of a title, where its menu hangs; an index out of range gives the origin.
    auto anchorOf = [&](int index) {
        const Rectangle r = static_cast<std::size_t>(index) < rects.size()
                                ? rects[static_cast<std::size_t>(index)]
                                : Rectangle{};
        return Vector2{r.x, r.y + r.height};
    };
    // Clicking the title of the open menu closes it; another title replaces it, as there is a
    // single openMenu.
    if (result.clicked >= 0) {
        if (result.clicked == menus.openMenu) {
            menus.openMenu = -1;
        } else {
            const Vector2 at = anchorOf(result.clicked);
            Menu(result.clicked, at.x, at.y, 240.0f);
        }
    } else if (menus.openMenu >= 0 && menus.openMenu < 6 && result.switchTo >= 0 &&
               result.switchTo != menus.openMenu) {
        // Hovering another title while a bar menu is open switches to it.
        const Vector2 at = anchorOf(result.switchTo);
        Menu(result.switchTo, at.x, at.y, 240.0f);
        // The switch came from hovering and not from a press, so MenuPopup must not treat the menu
        // as just opened.
        menuPlace.justOpened = false;
    }
    // One pixel high at whatever scale, and ending exactly at 56 where the tool bar begins.
    ui.Box(0.0f, 56.0f - 1.0f / ui.scale, width, 1.0f / ui.scale, tk::Seam);
}

void MapEditor::DrawToolbar(EditorContext& ctx, const UI& ui) {
    const float W = tk::CanvasSize(ui).x;
    ui.Box(0.0f, 56.0f, W, 38.0f, tk::PanelBg);
    ui.Box(0.0f, 94.0f - 1.0f / ui.scale, W, 1.0f / ui.scale, tk::Seam);
    float x = 8.0f;
    float w = 0.0f;
    // Emptied first because the controls below may be skipped: an empty rectangle is how Centre
    // knows that one is missing. Opener slots 3 to 5 belong to this bar; 0 to 2 are filled by
    // DrawViewportChrome and must be left alone.
    barRects.save = barRects.undo = barRects.redo = barRects.snap = Rectangle{};
    barRects.search = barRects.run = barRects.runOptions = Rectangle{};
    barRects.tools.fill(Rectangle{});
    barRects.openers[3] = barRects.openers[4] = barRects.openers[5] = Rectangle{};

    // On a bar shorter than the left group (a large interface scale in a
    // small window) a control that would pass the bar's end is not drawn, nor
    // any after it, nor the separator before it: what they do stays in the
    // menus, the tool panel and the shortcuts.
    bool full = false;
    float separator = -1.0f;
    // Call it once before each control of the left group, since it also draws the waiting
    // separator. Once full is set it stays set, so a small control cannot slip in after a larger
    // one was refused. With W 300 and x 200, the 148-unit mode selector would end at 348, past
    // 292, and the 28-unit tools after it are refused too.
    auto fits = [&](float width) {
        if (!full && x + width > W - 8.0f) full = true;
        if (!full && separator >= 0.0f) tk::ToolbarSeparator(ui, separator, kBarY, kBarH);
        separator = -1.0f;
        return !full;
    };
    // Only remembers the place and makes room; the line appears when the next control is found to
    // fit, so the bar never ends in a separator.
    auto separate = [&]() {
        separator = x;
        x += 9.0f;
    };

    // Save, undo, redo.
    if (fits(ToolbarWidth(ui, 0, "Salvar"))) {
        // ToolbarButton writes the drawn width to w, which the saved rectangle and the step of x
        // then use.
        if (tk::ToolbarButton(ui, 0, "Salvar", x, kBarY, kBarH, w, false, true,
                              "Salvar · Ctrl + S")) {
            Execute(ctx, Command::Save, 0);
        }
        barRects.save = Rectangle{x, kBarY, w, kBarH};
        x += w + 2.0f + 8.0f;
    }
    if (fits(kBarH)) {
        if (tk::ToolbarButton(ui, 1, "", x, kBarY, kBarH, w, false, true, "Desfazer · Ctrl + Z")) {
            Execute(ctx, Command::Undo, 0);
        }
        barRects.undo = Rectangle{x, kBarY, w, kBarH};
        x += w + 2.0f;
    }
    if (fits(kBarH)) {
        if (tk::ToolbarButton(ui, 2, "", x, kBarY, kBarH, w, false, true, "Refazer · Ctrl + Y")) {
            Execute(ctx, Command::Redo, 0);
        }
        barRects.redo = Rectangle{x, kBarY, w, kBarH};
        x += w + 2.0f;
    }
    separate();

    // The mode selector.
    if (fits(148.0f)) {
        const Mode mode = CurrentMode();
        const bool open = menus.openMenu == 6;
        const bool hovered = ui.Hover(x, kBarY, 148.0f, kBarH);
        if (open) {
            ui.Frame(x, kBarY, 148.0f, kBarH, 2.0f, tk::PressedBg, tk::Focus);
        } else if (hovered) {
            ui.Frame(x, kBarY, 148.0f, kBarH, 2.0f, tk::HoverBg, tk::ControlBorder);
        } else {
            ui.Frame(x, kBarY, 148.0f, kBarH, 2.0f, tk::Raised, tk::ControlBorder);
        }
        ui.Icon(ModeIcon(mode), x + 16.0f, kMid, 16.0f, tk::Text);
        ui.Label(ModeName(mode), x + 30.0f, kBarY, 100.0f, kBarH, 13.0f, tk::Text);
        ui.Icon(16, x + 136.0f, kMid, 10.0f, tk::TextSecondary);
        ui.Tip("Modo de edição: o painel Ferramentas muda com ele", x, kBarY, 148.0f, kBarH);
        barRects.openers[3] = Rectangle{x, kBarY, 148.0f, kBarH};
        if (hovered) {
            tk::SetCursor(tk::kCursorHand);
            // 91 is the bar controls' lower edge, 61 + 28, plus a gap of 2.
            if (ui.LeftPressed()) Menu(6, x, 91.0f, 200.0f);
        }
        x += 156.0f;
    }

    // The transform tools, off while a terrain tool or the environment owns the pointer.
    static const char* const kToolTips[4] = {"Selecionar · 1", "Mover · 2", "Girar · 3",
                                             "Escalar · 4"};
    static constexpr int kToolIcons[4] = {67, 39, 40, 143};
    // In those modes the four tools are still drawn and recorded, but disabled and with none lit,
    // whatever transformTool holds.
    const bool toolsEnabled = !terrainMode && !environmentMode;
    for (int i = 0; i < 4; ++i) {
        // Leaving the loop is enough, since fits would refuse the remaining tools as well.
        if (!fits(kBarH)) break;
        const bool selected = toolsEnabled && transformTool == i;
        if (tk::ToolbarButton(ui, kToolIcons[i], "", x, kBarY, kBarH, w, selected, toolsEnabled,
                              kToolTips[i])) {
            Execute(ctx, Command::SetTransformTool, i);
        }
        barRects.tools[static_cast<std::size_t>(i)] = Rectangle{x, kBarY, w, kBarH};
        x += w + 2.0f;
    }
    separate();

    // Add to the map.
    {
        // The 12 extra units make room for the arrow drawn over the button's right end.
        const float width = tk::ButtonWidth(ui, "Adicionar", 47, 13.0f) + 12.0f;
        if (fits(width)) {
            tk::ButtonStyle style;
            style.kind = 2;
            style.icon = 47;
            style.active = menus.openMenu == 7;
            style.fontSize = 13.0f;
            if (tk::Button(ui, "Adicionar", x, kBarY, width, kBarH, style,
                           "Adicionar ao mapa: assets, personagens, água, traçado e física")) {
                Menu(7, x, 91.0f, 240.0f);
            }
            ui.Icon(16, x + width - 9.0f, kMid, 9.0f, tk::TextMuted);
            barRects.openers[5] = Rectangle{x, kBarY, width, kBarH};
            x += width + 4.0f;
        }
    }
    separate();

    // Snap and its grid step.
    if (fits(kBarH)) {
        if (tk::ToolbarButton(ui, 156, "", x, kBarY, kBarH, w, snapping, true,
                              snapping ? "Encaixe ligado: grade, giro e escala caem nos passos. "
                                         "Ctrl durante um arraste inverte"
                                       : "Encaixe desligado")) {
            Execute(ctx, Command::ToggleSnap, 0);
        }
        barRects.snap = Rectangle{x, kBarY, w, kBarH};
        x += w + 2.0f;
    }
    {
        const std::string text = GridStepText(steps.move);
        // 30 units over the text: 8 before it and the rest for the arrow, so the control's width
        // follows the step shown.
        const float width = ui.Width(text, 13.0f) + 30.0f;
        if (fits(width)) {
            const bool open = menus.openMenu == 8;
            const bool hovered = ui.Hover(x, kBarY, width, kBarH);
            if (open) {
                ui.Box(x, kBarY, width, kBarH, tk::PressedBg);
            } else if (hovered) {
                ui.Box(x, kBarY, width, kBarH, tk::HoverBg);
            }
            ui.Label(text, x + 8.0f, kBarY, width - 20.0f, kBarH, 13.0f,
                     snapping ? tk::Text : tk::TextMuted);
            ui.Icon(16, x + width - 10.0f, kMid, 9.0f, tk::TextMuted);
            ui.Tip("Passo da grade de encaixe", x, kBarY, width, kBarH);
            barRects.openers[4] = Rectangle{x, kBarY, width, kBarH};
            if (hovered) {
                tk::SetCursor(tk::kCursorHand);
                if (ui.LeftPressed()) Menu(8, x, 91.0f, 140.0f);
            }
            x += width;
        }
    }

    // Right-hand group: the search box, the run button and its options,
    // placed from the bar's end. Where that would bring the run button closer
    // than kGroupGap to the left group (a large interface scale in a small
    // window) the group gives way: first the search box narrows, then it is
    // left out, then the run button keeps only its icon, and last the pair is
    // left out. Ctrl + K and the Executar menu reach the same commands.
    const float earliest = x + kGroupGap;
    // Room for the search box before limiting it to between 120 and 240. With W 1280 and x 700 it
    // is 384, so the box gets 240.
    const float available = W - (x + 8.0f) - 188.0f;
    float searchWidth = 0.0f;
    if (!full) {
        searchWidth = available > 120.0f ? std::min(available, 240.0f) : 120.0f;
        // The 160 is the run pair, 118 + 2 + 28 = 148, and a gap of 12 before the search box. With
        // x 700, earliest is 704: at W 980 a box of 120 would put the run button at 692, so it
        // narrows to 108 and the button lands on 704. At W 950 only 78 would be left, under the
        // least width, and the box goes.
        if (W - 8.0f - searchWidth - 160.0f < earliest) {
            searchWidth = W - 8.0f - 160.0f - earliest;
            if (searchWidth < kNarrowestSearch) searchWidth = 0.0f;
        }
    }
    float rx = 0.0f;
    float runWidth = 0.0f;
    if (searchWidth > 0.0f) {
        rx = W - 8.0f - searchWidth - 160.0f;
        runWidth = 118.0f;
    } else if (!full) {
        // Without the search box the pair sits at the bar's end. It needs 148 units with its label
        // and 58 as two squares; below that runWidth stays 0 and neither button is drawn.
        const float room = W - 8.0f - earliest;
        if (room >= 148.0f) {
            runWidth = 118.0f;
        } else if (room >= kBarH + 2.0f + kBarH) {
            runWidth = kBarH;
        }
        rx = W - 8.0f - (runWidth + 2.0f + kBarH);
    }
    if (searchWidth > 0.0f) {
        const float sx = W - 8.0f - searchWidth;
        const bool hovered = ui.Hover(sx, kBarY, searchWidth, kBarH);
        ui.Frame(sx, kBarY, searchWidth, kBarH, 2.0f, tk::Recessed,
                 hovered ? tk::TextDisabled : tk::ControlBorder);
        ui.Icon(8, sx + 14.0f, kMid, 14.0f, tk::TextMuted);
        // 28 units on the left go to the magnifier and 52 on the right to the shortcut, so a box
        // of 80 leaves this label no width.
        ui.Label("Buscar ações", sx + 28.0f, kBarY, searchWidth - 80.0f, kBarH, 13.0f,
                 tk::TextMuted);
        ui.Label("Ctrl+K", sx, kBarY, searchWidth - 8.0f, kBarH, 12.0f, tk::TextDisabled, 2);
        ui.Tip("Busca global: comandos, objetos, assets e mapas · Ctrl + K", sx, kBarY, searchWidth,
               kBarH);
        barRects.search = Rectangle{sx, kBarY, searchWidth, kBarH};
        if (hovered) {
            tk::SetCursor(tk::kCursorText);
            if (ui.LeftPressed()) Execute(ctx, Command::OpenPalette, 0);
        }
    }
    if (runWidth > 0.0f) {
        tk::ButtonStyle style;
        style.kind = playRunning ? 0 : 1;
        style.icon = playRunning ? 6 : 5;
        style.fontSize = 13.0f;
        // A button as wide as it is high has room for the icon only.
        const char* label = runWidth > kBarH ? (playRunning ? "Parar" : "Executar") : "";
        if (tk::Button(
                ui, label, rx, kBarY, runWidth, kBarH, style,
                playRunning ? "Parar teste · F2" : "Executar teste · F2 (salva o mapa antes)")) {
            // Colour, icon, label and command all follow playRunning, so the button does what it
            // shows.
            Execute(ctx, playRunning ? Command::StopTest : Command::StartTest, 0);
        }
        barRects.run = Rectangle{rx, kBarY, runWidth, kBarH};
        const float ox = rx + runWidth + 2.0f;
        tk::ButtonStyle options;
        options.kind = playRunning ? 0 : 1;
        options.icon = 16;
        if (tk::Button(ui, "", ox, kBarY, kBarH, kBarH, options,
                       "Opções de execução: gravar partida, replays, scripts e IA")) {
            // Menu 4 is the bar's Executar menu. Opened from here it also lights that title, and
            // hovering another title switches away from it.
            Menu(4, rx - 52.0f, 91.0f, 200.0f);
        }
        barRects.runOptions = Rectangle{ox, kBarY, kBarH, kBarH};
    }
    // Fixed order, with empty rectangles for controls left out, so positions in the list keep
    // their meaning.
    toolbarLayout = {barRects.save,     barRects.undo,     barRects.redo,      barRects.tools[0],
                     barRects.tools[1], barRects.tools[2], barRects.tools[3],  barRects.snap,
                     barRects.search,   barRects.run,      barRects.runOptions};
}

void MapEditor::DrawMenus(EditorContext& ctx, const UI& ui) {
    if (menus.openMenu < 0) return;
    // entries is built row for row from items, so the index MenuPopup returns is valid for both.
    // Skipping a row in the loop would run the wrong command.
    const std::vector<MenuItem> items = MenuItems(ctx, menus.openMenu);
    std::vector<tk::MenuEntry> entries;
    entries.reserve(items.size());
    for (const MenuItem& item : items) {
        tk::MenuEntry entry;
        entry.label = item.label;
        entry.detail = item.shortcut;
        entry.enabled = item.enabled;
        entry.ticked = item.ticked;
        entry.separator = item.separator;
        // The rows below are recognised by the numeric value of their command, so inserting into
        // the Command enum means updating these numbers.
        const int command = static_cast<int>(item.command);
        // Rows that open a further menu carry its arrow.
        entry.submenu = command == 3 || command == 6 || command == 65 || command == 112;
        if (command == 117)
            entry.icon = ModeIcon(static_cast<Mode>(std::clamp(item.argument, 0, 8)));
        entries.push_back(entry);
    }
    // A menu opened without a width gets 200, and no menu is narrower than 150: the grid step menu
    // asks for 140 and is drawn at 150.
    const float width = menuPlace.width > 0.0f ? std::max(150.0f, menuPlace.width) : 200.0f;
    std::vector<Rectangle> rects;
    const tk::MenuResult result =
        tk::MenuPopup(ui, entries, menuPlace.anchor.x, menuPlace.anchor.y, width, menuPlace.hovered,
                      menuPlace.justOpened, &rects);
    menus.rows = rects;
    if (result.chosen >= 0 && static_cast<std::size_t>(result.chosen) < items.size()) {
        // The menu is closed before the command runs, so a command that opens another menu keeps
        // it open. Closing afterwards would shut the new one.
        const MenuItem item = items[static_cast<std::size_t>(result.chosen)];
        menus.openMenu = -1;
        // Remembers where the chosen row was, as the popup is gone by the time the command runs.
        if (static_cast<std::size_t>(result.chosen) < rects.size()) {
            menuPlace.lastClicked = rects[static_cast<std::size_t>(result.chosen)];
        }
        Execute(ctx, item.command, item.argument);
    } else if (result.dismissed) {
        menus.openMenu = -1;
    }
}

// Gives (-1, -1) when the last tool bar drawn had no room for the button.
Vector2 MapEditor::TestToolbarSave(const UI& ui) const { return Centre(ui, barRects.save); }

// Finds where to click to open a menu: openers first, then the bar's titles, then the content
// panel's button. Menu 4 is answered with its title, not with the run options button.
Vector2 MapEditor::TestMenuTitle(const UI& ui, int menu) const {
    // Menu number for each slot of barRects.openers. The last two are not in rising order: the
    // grid step menu 8 uses slot 4, and the add menu 7 slot 5.
    static constexpr int kOpeners[6] = {10, 22, 23, 6, 8, 7};
    for (int i = 0; i < 6; ++i) {
        if (menu == kOpeners[i]) return Centre(ui, barRects.openers[static_cast<std::size_t>(i)]);
    }
    if (menu >= 0 && menu < 6)
        return Centre(ui, barRects.menuTitles[static_cast<std::size_t>(menu)]);
    if (menu == 25) {
        // The content panel's menu button, in the content panel's copy.
        const UI assets = AssetsUI(ui);
        return Centre(assets, contentMenuButton);
    }
    return Vector2{-1.0f, -1.0f};
}

}  // namespace quorin::editor
