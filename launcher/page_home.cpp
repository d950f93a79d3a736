// The home page (the current project, the tool cards and the other recent
// projects) and the tools page (one row per tool).

#include <algorithm>
#include <cmath>

#include "core/platform/application_input.h"
#include "launcher/chrome.h"
#include "launcher/launcher_app.h"
#include "launcher/page_parts.h"
#include "ui/kit.h"
#include "ui/palette.h"
#include "ui/scroll.h"

namespace fs = std::filesystem;

namespace quorin::editor::launcher {
namespace {

// Goes through u8string so the name is UTF-8 on Windows too, where path::string would use the
// system code page.
std::string FileName(const fs::path& path) {
    const std::u8string text = path.filename().u8string();
    return std::string(text.begin(), text.end());
}

// Absent is a root that is set but does not count as a project; None means there is no root at
// all.
enum class ProjectState { Current, Absent, None };

ProjectState StateOf(const core::ProjectContext& current) {
    if (current.isProject) return ProjectState::Current;
    return current.paths.root.empty() ? ProjectState::None : ProjectState::Absent;
}

}  // namespace

// Blocks are stacked from the top, each placed from the one above, and the heights returned by
// ToolCards and RecentRow settle where the next block starts and how far the page scrolls. With
// r.y at 0 the panel starts at 110, the tools heading at 324 and the cards at 358.
void LauncherApp::PageHome(UI& ui, Rectangle r, FrameRequests& requests) {
    UI page = tk::BeginScroll(ui, homeScroll, r.x, r.y, r.width, r.height);
    const float x = r.x + 32.0f;
    const float w = r.width - 64.0f;
    const bool current = env.projects->current.isProject;
    page.Text(current ? "Continue criando" : "Comece por um projeto", x, r.y + 28.0f, 30.0f,
              tk::Text, true);
    const float subtitle = r.y + 28.0f + 44.0f;
    page.Text("Seus projetos e as ferramentas da QUORIN em um só lugar.", x, subtitle, 15.0f,
              tk::TextSecondary, false);
    const float panel = subtitle + 38.0f;
    ProjectPanel(page, x, panel, w, requests);
    // The panel is 184 high with 30 below it. Its returned height is not used here, so a new panel
    // height must be carried into this number as well.
    const float heading = panel + 214.0f;
    page.Text("Ferramentas do projeto", x, heading, 18.0f, tk::Text, true);
    const std::string note = current ? "Abrem em " + NameOf(env.projects->current)
                                     : std::string("Escolha um projeto para abrir as ferramentas");
    page.Right(page.Fit(note, w / 2.0f, 12.0f), x + w, heading + 5.0f, 12.0f, tk::TextMuted, false);
    const float cards = heading + 34.0f;
    const float cardsHeight = ToolCards(page, x, cards, w, requests);
    const float recent = cards + cardsHeight + 28.0f;
    const float recentHeight = RecentRow(page, x, recent, w, requests);
    tk::EndScroll(page, ui, homeScroll, r.x, r.y, r.width, r.height, recent + recentHeight - r.y);
}

// Draws one of three panels: for an open project, for one whose folder is gone, or for none at
// all. Each ends with its own row of buttons and returns the same 184, so the blocks below do not
// move when the state changes.
float LauncherApp::ProjectPanel(UI& ui, float x, float y, float width, FrameRequests& requests) {
    const core::ProjectContext& current = env.projects->current;
    const ProjectState state = StateOf(current);
    ui.Frame(x, y, width, 184.0f, 6.0f, tk::PanelBg, tk::Raised);
    float tx = x + 20.0f;
    // Only a wide panel has room for the picture. It ends 286 from the left, 16 plus 270, and the
    // text starts 24 further on, at 310.
    if (width >= 900.0f) {
        const Texture* picture =
            state == ProjectState::None ? nullptr : ProjectThumbnail(current.paths.root);
        ProjectTile(ui, picture, env.brandIcon, x + 16.0f, y + 16.0f, 270.0f, 152.0f, 72.0f,
                    OpaqueCopies(current.paths.root));
        tx = x + 310.0f;
    }
    // Width left for text, ending 16 before the panel's right edge: 574 for a panel 900 wide.
    const float column = x + width - 16.0f - tx;
    float bx = tx;
    const float by = y + 136.0f;
    // Each call moves bx past the button it drew, so the order of the calls is the order on
    // screen.
    auto button = [&](const std::string& label, const tk::ButtonStyle& style,
                      const std::string& tip) {
        const float bw = tk::ButtonWidth(ui, label, style) + 8.0f;
        const bool clicked = tk::Button(ui, label, bx, by, bw, 32.0f, style, tip);
        bx += bw + 8.0f;
        return clicked;
    };
    if (state == ProjectState::None) {
        ui.Text("Nenhum projeto ainda", tx, y + 20.0f, 24.0f, tk::Text, true);
        Paragraph(ui,
                  "Crie um projeto novo ou abra a pasta de um projeto existente: uma pasta com "
                  "projeto.quorin, ou com assets/ e maps/.",
                  tx, y + 56.0f, column, 15.0f, tk::TextSecondary);
        if (button("Novo projeto", LauncherButton(4, 47),
                   "Cria projeto.quorin, as pastas de assets, um mapa plano e o script inicial"))
            Go(Page::NewProject);
        if (button("Navegar…", LauncherButton(0, 10), "Abrir a pasta de um projeto existente"))
            Browse(requests);
        return 184.0f;
    }
    ui.Text(state == ProjectState::Current ? "Projeto atual" : "Projeto mais recente", tx,
            y + 18.0f, 12.0f, tk::TextMuted, false);
    ui.Text(ui.Fit(NameOf(current), column, 24.0f, true), tx, y + 34.0f, 24.0f, tk::Text, true);
    ui.Text(ui.Fit(ShownPath(current.paths.root), column, 13.0f), tx, y + 68.0f, 13.0f,
            tk::TextSecondary, false);
    if (state == ProjectState::Current) {
        const float used = StateLine(ui, kIconAvailable, tk::Success, "Disponível", tx, y + 90.0f,
                                     20.0f, 12.0f, tk::TextSecondary);
        const ProjectService& projects = *env.projects;
        // last_use[0] belongs to the first project in the list, so it is used only when that is
        // the current one; otherwise 0 stands for an unknown time.
        std::int64_t last = 0;
        if (!projects.settings.projects.empty() &&
            SameProjectPath(projects.settings.projects[0], current.paths.root) &&
            !projects.settings.last_use.empty())
            last = projects.settings.last_use[0];
        ui.Text(ui.Fit("Último uso: " + LastUseText(last, NowSeconds()),
                       std::max(0.0f, column - used - 12.0f), 12.0f),
                tx + used + 12.0f, y + 94.0f, 12.0f, tk::TextMuted, false);
        // The line is cut to the column and the tip holds the whole text. It takes y + 110 to y +
        // 130, between the state line and the buttons at y + 136, so nothing has to move for it.
        const std::string& maps = MapsRefusalOf(current.paths.root);
        if (!maps.empty()) {
            StateLine(ui, kIconWarning, tk::Warning,
                      ui.Fit(maps, std::max(0.0f, column - 24.0f), 12.0f), tx, y + 110.0f, 20.0f,
                      12.0f, tk::Text);
            ui.Tip(maps, tx, y + 110.0f, column, 20.0f);
        }
        // The module opened last, found by its key; an empty or unknown key leaves row 0, so the
        // button still names a tool.
        int row = 0;
        for (std::size_t i = 0; i < kModuleCount; ++i)
            if (projects.settings.module == Modules[i].key) row = static_cast<int>(i);
        const ToolState& tool = tools[static_cast<std::size_t>(row)];
        const std::string label = Modules[row].label;
        const std::string tip = tool.available
                                    ? "Abre " + NameOf(current) + " em " + label + " · Enter"
                                    : tool.reason + " " + tool.hint;
        if (button("Continuar no " + label, LauncherButton(1, 5, tool.available), tip))
            StartTool(row, requests);
        if (button("Meus projetos", LauncherButton(0, 9), "Escolher outro projeto da lista"))
            Go(Page::Projects);
        if (button("Navegar…", LauncherButton(0, 10),
                   "Abrir a pasta de um projeto: com projeto.quorin, ou com assets/ e maps/"))
            Browse(requests);
        return 184.0f;
    }
    StateLine(ui, kIconAbsent, tk::Error, "Ausente: esse projeto não existe mais nessa pasta.", tx,
              y + 90.0f, 20.0f, 12.0f, tk::Text);
    // The heading calls this the most recent project, and 0 is that project's place in the
    // most-recent-first list.
    if (button("Localizar…", LauncherButton(1, 10), "Apontar a pasta nova deste projeto"))
        Locate(0, requests);
    if (button("Meus projetos", LauncherButton(0, 9), "Escolher outro projeto da lista"))
        Go(Page::Projects);
    if (button("Navegar…", LauncherButton(0, -1), "Abrir a pasta de outro projeto"))
        Browse(requests);
    return 184.0f;
}

// Lays the tools out as a grid and returns its height. The whole card is the click target, and a
// press calls StartTool whether or not the tool is available.
float LauncherApp::ToolCards(UI& ui, float x, float y, float width, FrameRequests& requests) {
    // A card takes at least 164 plus a gap of 12; adding 12 to the width makes up for the gap the
    // last card lacks. A width of 1000 gives floor(5.75) = 5 columns of 190. The lower bound of 1
    // also keeps the divisions by c from dividing by zero.
    const int c = std::clamp(static_cast<int>(std::floor((width + 12.0f) / 176.0f)), 1, 6);
    const float cw =
        std::floor((width - static_cast<float>(c - 1) * 12.0f) / static_cast<float>(c));
    // The picture is about half as high as the card is wide, 95 for a card of 190. The 94 added
    // holds the text rows, the last of which ends at ph + 82, and a margin of 12.
    const float ph = std::clamp(std::round(cw / 2.0f), 72.0f, 124.0f);
    const float ch = ph + 94.0f;
    const std::string project = NameOf(env.projects->current);
    for (int i = 0; i < static_cast<int>(kModuleCount); ++i) {
        const Module& m = Modules[i];
        const ToolState& tool = tools[static_cast<std::size_t>(i)];
        const float left = x + static_cast<float>(i % c) * (cw + 12.0f);
        const float top = y + static_cast<float>(i / c) * (ch + 12.0f);
        const bool hovered = ui.Hover(left, top, cw, ch);
        CardFrame(ui, left, top, cw, ch, hovered, i == selectedTool, !tool.available);
        ToolArt(ui, i, left + 8.0f, top + 8.0f, cw - 16.0f, ph, tool.available);
        ui.Label(m.label, left + 12.0f, top + ph + 20.0f, cw - 24.0f, 20.0f, 14.0f,
                 tool.available ? tk::Text : tk::TextSecondary, 0, true);
        ui.Text(ui.Fit(m.description, cw - 24.0f, 12.0f), left + 12.0f, top + ph + 44.0f, 12.0f,
                tk::TextMuted, false);
        if (tool.available)
            StateLine(ui, kIconAvailable, tk::Success, "Pronto", left + 12.0f, top + ph + 62.0f,
                      20.0f, 12.0f, tk::TextSecondary);
        else
            StateLine(ui, kIconWarning, tk::Warning, ui.Fit(tool.label, cw - 44.0f, 12.0f),
                      left + 12.0f, top + ph + 62.0f, 20.0f, 12.0f, tk::TextSecondary);
        std::string tip;
        if (tool.available) {
            tip = "Abre " + project + " em " + m.label;
            if (m.extra_argument[0] != '\0')
                tip += " (" + FileName(tool.executable) + " " + m.extra_argument + ")";
        } else {
            tip = tool.reason + " " + tool.hint;
        }
        ui.Tip(tip, left, top, cw, ch);
        tk::NoteControl(ui, "ferramenta:", m.label, left, top, cw, ch, tool.available);
        if (hovered) {
            tk::SetCursor(tk::kCursorHand);
            if (ui.LeftPressed()) StartTool(i, requests);
        }
    }
    // Six cards rounded up to whole rows: 5 columns give 10 / 5 = 2 rows, 6 give 1. The 6 must
    // match kModuleCount, or the height returned is not that of the grid drawn.
    const int rows = (6 + c - 1) / c;
    return static_cast<float>(rows) * ch + static_cast<float>(rows - 1) * 12.0f;
}

float LauncherApp::RecentRow(UI& ui, float x, float y, float width, FrameRequests& requests) {
    const ProjectService& projects = *env.projects;
    // Holds places in settings.projects, not positions in the row: with the current project first
    // of three, it becomes 1 and 2. EntryOf, OpenRecent and selectedProject are given those
    // places.
    std::vector<int> candidates;
    for (std::size_t i = 0; i < projects.settings.projects.size(); ++i)
        if (!SameProjectPath(projects.settings.projects[i], projects.current.paths.root))
            candidates.push_back(static_cast<int>(i));
    if (candidates.empty()) return 0.0f;
    ui.Text("Projetos recentes", x, y, 18.0f, tk::Text, true);
    const float vw = tk::ButtonWidth(ui, "Ver todos", -1, 14.0f);
    if (tk::Button(ui, "Ver todos", x + width - vw, y - 4.0f, vw, 28.0f, LauncherButton(2, -1),
                   "Meus projetos"))
        Go(Page::Projects);
    // Same sum as in ToolCards, with cards of at least 240: a width of 1000 gives 4 columns of
    // 241, and 700 gives 2 of 344.
    const int c = std::clamp(static_cast<int>(std::floor((width + 12.0f) / 252.0f)), 1, 4);
    const float cw =
        std::floor((width - static_cast<float>(c - 1) * 12.0f) / static_cast<float>(c));
    const std::int64_t now = NowSeconds();
    const std::size_t shown = std::min(candidates.size(), static_cast<std::size_t>(c));
    // The click is only noted inside the loop and acted on after it, so opening a project cannot
    // change the list while cards are still being drawn from it.
    int open = -1;
    for (std::size_t k = 0; k < shown; ++k) {
        const int o = candidates[k];
        const std::size_t oi = static_cast<std::size_t>(o);
        const RecentEntry entry = EntryOf(projects, oi);
        const fs::path& folder = entry.folder;
        const bool present = entry.present;
        const std::string& name = entry.name;
        const float left = x + static_cast<float>(k) * (cw + 12.0f);
        const float top = y + 34.0f;
        const bool hovered = ui.Hover(left, top, cw, 64.0f);
        CardFrame(ui, left, top, cw, 64.0f, hovered, false, false);
        ProjectTile(ui, ProjectThumbnail(folder), env.brandIcon, left + 8.0f, top + 8.0f, 48.0f,
                    48.0f, 30.0f, OpaqueCopies(folder));
        ui.Text(ui.Fit(name, cw - 80.0f, 14.0f, true), left + 68.0f, top + 10.0f, 14.0f, tk::Text,
                true);
        if (present) {
            StateLine(ui, kIconAvailable, tk::Success,
                      ui.Fit(LastUseText(entry.last, now), cw - 100.0f, 12.0f), left + 68.0f,
                      top + 32.0f, 20.0f, 12.0f, tk::TextSecondary);
        } else {
            StateLine(ui, kIconAbsent, tk::Error, "Ausente", left + 68.0f, top + 32.0f, 20.0f,
                      12.0f, tk::Text);
        }
        std::string tip = ShownPath(folder);
        if (!present) tip += " — a pasta não existe mais; localize em Meus projetos";
        ui.Tip(tip, left, top, cw, 64.0f);
        tk::NoteControl(ui, "recente:", name, left, top, cw, 64.0f, present);
        if (hovered) {
            tk::SetCursor(tk::kCursorHand);
            if (ui.LeftPressed()) open = o;
        }
    }
    if (open >= 0) {
        // The length of `recent` is checked before it is indexed with a place from the settings
        // list. A folder that is not a project is selected on the projects page instead of being
        // opened.
        if (static_cast<std::size_t>(open) < projects.recent.size() &&
            projects.recent[static_cast<std::size_t>(open)].isProject) {
            OpenRecent(open, requests);
        } else {
            selectedProject = open;
            Go(Page::Projects);
        }
    }
    // 34 down to the cards, 64 for the cards and 28 of margin below.
    return 126.0f;
}

// Draws a piece of the tool's picture with its icon on top, or a plain box under the icon when
// there is no usable picture.
void LauncherApp::ToolArt(const UI& ui, int row, float x, float y, float w, float h,
                          bool enabled) const {
    const Texture& picture = env.modulePictures[static_cast<std::size_t>(row)];
    if (picture.id != 0 && picture.width > 0 && picture.height > 0) {
        // The piece is cut from the top left corner in the shape of the target, so it is not
        // stretched. For a 1280 by 720 picture on a 128 by 80 target, the height is min(122.4,
        // 120) = 120 and the width 1.6 * 120 = 192. If that were wider than the picture, the width
        // would be held to it and the height reduced to keep the shape.
        const float a = w / std::max(h, 1.0f);
        float sh = std::min(0.17f * static_cast<float>(picture.height), 120.0f);
        float sw = a * sh;
        if (sw > static_cast<float>(picture.width)) {
            sw = static_cast<float>(picture.width);
            sh = sw / a;
        }
        // A disabled tool's picture is drawn with alpha 140 of 255, about 55 percent.
        ui.Image(picture, Rectangle{0.0f, 0.0f, sw, sh}, x, y, w, h,
                 enabled ? Color{255, 255, 255, 255} : Color{255, 255, 255, 0x8c});
    } else {
        ui.Box(x, y, w, h, tk::Recessed);
    }
    const float size = std::clamp(std::round(0.42f * h), 24.0f, 48.0f);
    ui.Icon(Modules[row].icon, x + w / 2.0f, y + h / 2.0f, size,
            enabled ? tk::TextSecondary : tk::TextDisabled, false);
}

// One row per tool. A press on a row only selects it and the button starts the tool, unlike the
// home page's cards, where a press starts it at once.
void LauncherApp::PageTools(UI& ui, Rectangle r, FrameRequests& requests) {
    UI page = tk::BeginScroll(ui, toolsScroll, r.x, r.y, r.width, r.height);
    const float x0 = r.x + 32.0f;
    const float W = r.width - 64.0f;
    const bool current = env.projects->current.isProject;
    page.Text("Ferramentas", x0, r.y + 28.0f, 30.0f, tk::Text, true);
    const std::string line =
        current ? "Cada ferramenta abre o projeto " + NameOf(env.projects->current) + "."
                : std::string("Escolha ou crie um projeto: as ferramentas abrem nele.");
    page.Text(page.Fit(line, W - 160.0f, 15.0f), x0, r.y + 72.0f, 15.0f, tk::TextSecondary, false);
    if (tk::Button(page, "Trocar projeto", x0 + W - 150.0f, r.y + 66.0f, 150.0f, 32.0f,
                   LauncherButton(0, 9), "Meus projetos · Esc"))
        Go(Page::Projects);
    float ry = r.y + 112.0f;
    for (int i = 0; i < static_cast<int>(kModuleCount); ++i, ry += 112.0f) {
        const Module& m = Modules[i];
        const ToolState& tool = tools[static_cast<std::size_t>(i)];
        const bool hovered = page.Hover(x0, ry, W, 104.0f);
        CardFrame(page, x0, ry, W, 104.0f, hovered, i == selectedTool, !tool.available);
        float tx = x0 + 16.0f;
        if (W >= 720.0f) {
            ToolArt(page, i, x0 + 12.0f, ry + 12.0f, 128.0f, 80.0f, tool.available);
            tx = x0 + 156.0f;
        }
        page.Icon(m.icon, tx + 10.0f, ry + 23.0f, 20.0f, tool.available ? tk::Text : tk::TextMuted,
                  false);
        page.Text(m.label, tx + 28.0f, ry + 13.0f, 16.0f,
                  tool.available ? tk::Text : tk::TextSecondary, true);
        // 152 on the right is kept for the button: 120 wide, with 16 on either side. With W at 800
        // and the picture shown, 492 remain for the text.
        const float dw = x0 + W - 152.0f - tx;
        page.Text(page.Fit(m.description, dw, 14.0f), tx, ry + 40.0f, 14.0f, tk::TextSecondary,
                  false);
        if (tool.available) {
            const float used = StateLine(page, kIconAvailable, tk::Success, "Pronto", tx,
                                         ry + 62.0f, 18.0f, 12.0f, tk::TextSecondary);
            std::string where = ShownPath(tool.executable);
            if (m.extra_argument[0] != '\0') where += std::string("  ") + m.extra_argument;
            page.Text(page.Fit(where, std::max(0.0f, dw - used - 12.0f), 12.0f), tx + used + 12.0f,
                      ry + 65.0f, 12.0f, tk::TextMuted, false);
        } else {
            StateLine(page, kIconWarning, tk::Warning, page.Fit(tool.reason, dw - 20.0f, 12.0f), tx,
                      ry + 62.0f, 18.0f, 12.0f, tk::Text);
            page.Text(page.Fit(tool.hint, dw, 12.0f), tx, ry + 82.0f, 12.0f, tk::TextMuted, false);
        }
        const float bx = x0 + W - 136.0f;
        const bool clicked =
            tk::Button(page, tool.available ? "Abrir" : "Indisponível", bx, ry + 36.0f, 120.0f,
                       32.0f, LauncherButton(1, -1, tool.available),
                       tool.available ? "Abre " + std::string(m.label) + " · Enter" : tool.reason);
        tk::NoteControl(page, "abrir:", m.label, bx, ry + 36.0f, 120.0f, 32.0f, tool.available);
        tk::NoteControl(page, "linha:", m.label, x0, ry, W - 152.0f, 104.0f, tool.available);
        // The button is left out of the row's own target, so a press on it does not select the
        // row, even when the tool is unavailable.
        if (clicked)
            StartTool(i, requests);
        else if (hovered && page.LeftPressed() && !page.Hover(bx, ry + 36.0f, 120.0f, 32.0f))
            selectedTool = i;
        if (!tool.available) page.Tip(tool.reason + " " + tool.hint, x0, ry, W - 152.0f, 104.0f);
    }
    // The loop leaves ry one step past the last row, so a step is taken back to find that row's
    // bottom. With six rows and r.y at 0, ry is 784, the bottom 776 and this line of text at 792.
    const float end = ry - 112.0f + 104.0f + 16.0f;
    page.Text("Setas escolhem a ferramenta, Enter abre e Esc volta a Meus projetos.", x0, end,
              12.0f, tk::TextMuted, false);
    tk::EndScroll(page, ui, toolsScroll, r.x, r.y, r.width, r.height, end + 40.0f - r.y);
}

}  // namespace quorin::editor::launcher
