// The projects page: the recent projects as rows or picture cards, the
// search, order and view controls, the details panel of the selection and
// the bottom bar that opens a project.

#include <algorithm>
#include <cmath>

#include "core/platform/window.h"
#include "launcher/chrome.h"
#include "launcher/desktop_texts.h"
#include "launcher/launcher_app.h"
#include "launcher/page_parts.h"
#include "ui/kit.h"
#include "ui/menus.h"
#include "ui/painter.h"
#include "ui/palette.h"
#include "ui/scroll.h"
#include "ui/small_controls.h"
#include "ui/text_field.h"

namespace fs = std::filesystem;

namespace quorin::editor::launcher {
namespace {

// Every look of a card covers its box but the corners with opaque colours.
bool CardsOpaque() {
    // These are the fill and edge colours handed to OpaqueFrame for a selected, a hovered and a
    // plain card. A colour added to those calls has to be added here as well, or the canvas would
    // be left out under a card that lets it show through.
    for (const Color colour : {tk::Primary, tk::Focus, tk::Raised, tk::ControlBorder, tk::PanelBg})
        if (colour.a != 255) return false;
    return true;
}

}  // namespace

// Draws the page and acts on its input in one pass. The controls at the top run first, so this
// frame's filter text, order and list are in place when VisibleProjects is called. The list
// follows and may change selectedProject; the details panel and the bottom bar then read that
// selection in the same frame. The indices in selectedProject and in visible point into
// projects.settings.projects, not at places on the screen. A change of view or order only raises
// requests.saveSettings.
void LauncherApp::PageProjects(UI& ui, Rectangle r, FrameRequests& requests) {
    ProjectService& projects = *env.projects;
    const float x = r.x;
    const float y = r.y;
    const float w = r.width;
    const float h = r.height;
    // The details panel takes three tenths of the width, held between 260 and 340 units, and the
    // list gets the rest. With w = 1000, d is 300, L is 700 and t, the list without its 24-unit
    // margins, is 652; with w = 1280 the 384 units asked for are cut to 340.
    const float d = std::clamp(std::round(0.3f * w), 260.0f, 340.0f);
    const float L = w - d;
    const float g = x + 24.0f;
    const float t = L - 48.0f;
    const float T = y + 110.0f;
    const std::size_t count = projects.settings.projects.size();
    // The details panel and the bottom bar are opaque boxes drawn later over
    // the rest of the page, so the canvas colour goes under the list alone
    // (one unit into both, against rounding of the shared edges). Inside the
    // scroll area it is laid once the cards' places are known, around them.
    const float areaY = y + 102.0f;
    // The 166 units are the 102 above the scroll area and the 64 of the bottom bar, so the area
    // ends exactly where the bar starts. A change to the bar's height has to be made here, in
    // canvasPixels, in barY and in the height given to ProjectDetails.
    const float areaH = h - 166.0f;
    const Rectangle canvasPixels = ui.R(x, y, L + 1.0f, h - 63.0f);
    const Rectangle areaPixels = ui.R(x, areaY, L, areaH);
    FillAround(canvasPixels, {areaPixels}, tk::Canvas);

    ui.Text("Meus projetos", x + 24.0f, y + 18.0f, 18.0f, tk::Text, true);
    std::string countLine = "Nenhum projeto na lista";
    if (count > 0)
        countLine = std::to_string(count) + (count == 1 ? " projeto" : " projetos") +
                    " · a lista guarda os 8 abertos por último";
    ui.Text(countLine, x + 24.0f + ui.Width("Meus projetos", 18.0f, true) + 12.0f, y + 23.0f, 12.0f,
            tk::TextMuted, false);

    const float ty = y + 54.0f;
    // The controls are placed from the right edge inwards, each from the one before. With x = 0
    // and L = 700, refreshX is 644, listX 604, gridX 572 and orderX 404, which leaves the search
    // field 372 units from g = 24.
    const float refreshX = x + L - 56.0f;
    if (tk::IconButton(ui, 34, refreshX, ty, 32.0f, 32.0f,
                       "Atualizar a lista (F5): confere de novo cada pasta", false, true, 16.0f)) {
        projects.Refresh();
        RefreshTools();
        ForgetThumbnails();
        Say("Lista de projetos conferida de novo.", false);
    }
    LauncherSettings& settings = projects.settings;
    const float listX = refreshX - 40.0f;
    // The test on list_view keeps a click on the view already in use from asking for another save.
    if (tk::IconButton(ui, 11, listX, ty, 32.0f, 32.0f, "Lista", settings.list_view, true, 16.0f) &&
        !settings.list_view) {
        settings.list_view = true;
        requests.saveSettings = true;
    }
    const float gridX = listX - 32.0f;
    if (tk::IconButton(ui, 12, gridX, ty, 32.0f, 32.0f, "Grade", !settings.list_view, true,
                       16.0f) &&
        settings.list_view) {
        settings.list_view = false;
        requests.saveSettings = true;
    }
    const float orderX = gridX - 168.0f;
    static const std::vector<std::string> kOrders = {"Último uso", "Nome"};
    // The combo works with positions in kOrders while the settings hold a flag, so position 1 has
    // to stay the name order. Reordering the texts alone would swap what the two choices do.
    int order = settings.order_by_name ? 1 : 0;
    if (tk::ComboBox(ui, HashId("ordem", ui.idScope), kOrders, order, orderX, ty, 160.0f, 32.0f,
                     147, true, "Ordem da lista")) {
        settings.order_by_name = order == 1;
        requests.saveSettings = true;
    }
    tk::TextFieldOptions search;
    search.placeholder = "Buscar por nome ou pasta";
    search.maxChars = 96;
    search.icon = 8;
    search.clearButton = true;
    search.selectAllOnFocus = false;
    // The field stops shrinking at 120 units, a limit it reaches once L falls below 448.
    tk::TextField(ui, HashId("busca-projetos", ui.idScope), projectFilter, g, ty,
                  std::max(120.0f, orderX - 8.0f - g), 32.0f, search);
    ui.Box(x, y + 94.0f, L, 1.0f / ui.scale, tk::Seam);

    const std::vector<int> visible = VisibleProjects();
    // A selection past the end falls back to the first project, or to -1 when the list is empty: 7
    // with five projects becomes 0. Being an index into the stored list, it is kept here when the
    // search hides the project, which then remains the target of the details panel and of Abrir.
    if (selectedProject >= static_cast<int>(count)) selectedProject = count == 0 ? -1 : 0;

    UI list = tk::BeginScroll(ui, projectsScroll, x, areaY, L, areaH);
    // The canvas of the scroll area: under the scissor of the area, as the
    // whole box was, and not where an opaque card will be.
    std::vector<Rectangle> cards;
    const bool grid = count > 0 && !visible.empty() && !settings.list_view;
    const float cardRadius = 6.0f;
    // A column needs at least 196 units plus a gap of 16, and the last column has no gap, hence
    // the 16 added to t. For t = 652 that is 668 / 212, so 3 columns, and W is (652 - 32) / 3
    // rounded down to 206. A single column of 400 units is cut to the limit of 260. The lower
    // bound of 1 also keeps the divisions by columns below valid on a narrow page.
    const int columns = std::max(1, static_cast<int>(std::floor((t + 16.0f) / 212.0f)));
    const float W = std::min(
        std::floor((t - 16.0f * static_cast<float>(columns - 1)) / static_cast<float>(columns)),
        260.0f);
    // The picture sits 8 units inside the card and has a 16:9 shape. W = 206 gives P = 190 and H =
    // 107, and the 86 units added for texts and margins make C = 193.
    const float P = W - 16.0f;
    const float H = std::round(9.0f * P / 16.0f);
    const float C = H + 86.0f;
    // The gaps left in the canvas and the cards themselves both take their places from these two
    // functions, so they cannot drift apart. With 3 columns, W = 206 and C = 193, k = 4 falls in
    // column 1 of row 1 (both counted from 0), at g + 222 and T + 209.
    const auto cardX = [&](std::size_t k) {
        return g + (W + 16.0f) * static_cast<float>(static_cast<int>(k) % columns);
    };
    const auto cardY = [&](std::size_t k) {
        return T + (C + 16.0f) * static_cast<float>(static_cast<int>(k) / columns);
    };
    // This runs before the cards are drawn, as the canvas has to lie beneath them. When cards
    // stays empty, as in the list view, after a search without results or with a see-through card
    // colour, the canvas goes under the whole scroll area.
    if (grid && CardsOpaque())
        for (std::size_t k = 0; k < visible.size(); ++k)
            FrameCross(list, cardX(k), cardY(k), W, C, cardRadius, list.clip, cards);
    FillAround(Intersection(canvasPixels, areaPixels), cards, tk::Canvas);
    const std::int64_t now = NowSeconds();
    // Each branch below leaves in end the y where its content stops, and EndScroll gets the
    // distance from areaY plus a margin of 16. Ten rows end at T + 560, and as T is 8 units below
    // areaY the content is 584 units high.
    float end = T;
    if (count == 0) {
        list.Icon(10, g + 16.0f, T + 24.0f, 28.0f, tk::TextMuted, false);
        list.Text("Nenhum projeto ainda.", g + 44.0f, T + 12.0f, 15.0f, tk::Text, true);
        const float ph = Paragraph(list,
                                   "Abra a pasta de um projeto existente com Navegar, ou crie um "
                                   "novo. Uma pasta é projeto quando tem projeto.quorin, ou "
                                   "assets/ e maps/.",
                                   g, T + 44.0f, std::min(t, 560.0f), 14.0f, tk::TextSecondary);
        // The paragraph's returned height decides where the button goes, so a text that wraps to
        // more lines in a narrow list pushes it down.
        const float by = T + 44.0f + ph + 16.0f;
        if (tk::Button(list, "Novo projeto", g, by, 150.0f, 32.0f, LauncherButton(4, 47)))
            Go(Page::NewProject);
        end = by + 48.0f;
    } else if (visible.empty()) {
        list.Text("Nenhum projeto corresponde a “" + projectFilter + "”.", g, T + 12.0f, 14.0f,
                  tk::TextSecondary, false);
        end = T + 44.0f;
    } else if (settings.list_view) {
        projectColumns = 1;
        const std::uint64_t listId = list.idScope;
        for (std::size_t i = 0; i < visible.size(); ++i) {
            const int index = visible[i];
            const std::size_t ii = static_cast<std::size_t>(index);
            UI row = list;
            // Each row draws through its own copy of list, with a scope made from the project's
            // index, so that ids made inside one row are kept apart from those of the others.
            row.idScope = HashId(index, listId);
            const RecentEntry entry = EntryOf(projects, ii);
            const fs::path& folder = entry.folder;
            const std::string& name = entry.name;
            const bool present = entry.present;
            const bool selected = index == selectedProject;
            // Rows are 52 units high and start every 56, leaving 4 between them. The sum for end
            // after the loop has to use the same 56.
            const float v = T + 56.0f * static_cast<float>(i);
            const std::uint32_t bits =
                tk::Row(row, HashId(Utf8Of(folder), row.idScope), g, v, t, 52.0f, selected, false);
            tk::NoteControl(row, "projeto:", name, g, v, t, 52.0f, true);
            ProjectTile(row, ProjectThumbnail(folder), env.brandIcon, g + 8.0f, v + 8.0f, 36.0f,
                        36.0f, 26.0f, OpaqueCopies(folder));
            // The texts start 60 units in and the column with the last use starts 192 units from
            // the right edge, so a limit of t - 260 stops them 8 units short of it.
            row.Text(row.Fit(name, t - 260.0f, 14.0f, true), g + 60.0f, v + 8.0f, 14.0f, tk::Text,
                     true);
            row.Text(row.Fit(ShownPath(folder), t - 260.0f, 12.0f), g + 60.0f, v + 29.0f, 12.0f,
                     selected ? tk::Text : tk::TextMuted, false);
            const Color useColour = selected ? tk::Text : tk::TextSecondary;
            const std::int64_t last = entry.last;
            row.Text(LastUseText(last, now), g + t - 192.0f, v + 8.0f, 12.0f, useColour, false);
            if (present)
                StateLine(row, kIconAvailable, tk::Success, "Disponível", g + t - 192.0f, v + 26.0f,
                          18.0f, 12.0f, useColour);
            else
                StateLine(row, kIconAbsent, selected ? tk::Text : tk::Error, "Ausente",
                          g + t - 192.0f, v + 26.0f, 18.0f, 12.0f, tk::Text);
            if (bits & tk::kRowHovered) row.Tip(ShownPath(folder), g, v, t, 52.0f);
            // The row has already been drawn with the earlier selection, so its highlight moves in
            // the next frame, while the details panel drawn later in this frame shows the new
            // project.
            if (bits & tk::kRowClicked) selectedProject = index;
            if (bits & tk::kRowDoubleClicked) OpenRecent(index, requests);
        }
        end = T + 56.0f * static_cast<float>(visible.size());
    } else {
        const int c = columns;
        projectColumns = c;
        const std::uint64_t listId = list.idScope;
        int open = -1;
        for (std::size_t k = 0; k < visible.size(); ++k) {
            const int index = visible[k];
            const std::size_t ii = static_cast<std::size_t>(index);
            UI card = list;
            card.idScope = HashId(index, listId);
            const RecentEntry entry = EntryOf(projects, ii);
            const fs::path& folder = entry.folder;
            const std::string& name = entry.name;
            const bool present = entry.present;
            const bool selected = index == selectedProject;
            const float cx = cardX(k);
            const float cy = cardY(k);
            const std::uint64_t id = HashId(Utf8Of(folder), card.idScope);
            const bool hovered = card.Hover(cx, cy, W, C);
            // Cards detect a double click here instead of through tk::Row. The first press stores
            // the card's id and the time; a second press on the same card less than 0.4 seconds
            // later marks it for opening. Clearing lastRowId then makes a third quick press count
            // as a first one. Two quick presses on different cards only move the selection, as
            // their ids differ.
            if (hovered && card.LeftPressed()) {
                selectedProject = index;
                UIShared& shared = *card.shared;
                const double nowWall = UiSeconds();
                if (shared.lastRowId == id && nowWall - shared.lastRowTime < 0.4) {
                    shared.lastRowId = 0;
                    open = index;
                } else {
                    shared.lastRowId = id;
                    shared.lastRowTime = nowWall;
                }
            }
            tk::NoteControl(card, "projeto:", name, cx, cy, W, C, true);
            const Texture* picture = ProjectThumbnail(folder);
            // The tile hides the card under it when it is the emblem's box or
            // a picture without see-through pixels.
            const bool emblem = picture == nullptr || picture->id == 0;
            const bool hides =
                emblem ? tk::Recessed.a == 255
                       : picture->width > 0 && picture->height > 0 && ThumbnailOpaque(folder);
            // This has to be the same box that ProjectTile gets below, here in pixels. It is left
            // empty when the tile may let the card show through, since the card's colour is then
            // needed there too.
            const Rectangle under = hides && P > 0.0f && H > 0.0f
                                        ? card.R(cx + 8.0f, cy + 8.0f, P, H)
                                        : Rectangle{0.0f, 0.0f, 0.0f, 0.0f};
            if (selected)
                OpaqueFrame(card, cx, cy, W, C, cardRadius, tk::Primary, tk::Focus, under);
            else if (hovered)
                OpaqueFrame(card, cx, cy, W, C, cardRadius, tk::Raised, tk::ControlBorder, under);
            else
                OpaqueFrame(card, cx, cy, W, C, cardRadius, tk::PanelBg, tk::Raised, under);
            ProjectTile(card, picture, env.brandIcon, cx + 8.0f, cy + 8.0f, P, H, 48.0f,
                        OpaqueCopies(folder));
            const float B = cy + 8.0f + H + 8.0f;
            card.Text(card.Fit(name, W - 24.0f, 14.0f, true), cx + 12.0f, B + 2.0f, 14.0f, tk::Text,
                      true);
            const std::int64_t last = entry.last;
            card.Text(LastUseText(last, now), cx + 12.0f, B + 22.0f, 12.0f,
                      selected ? tk::Text : tk::TextMuted, false);
            if (present)
                StateLine(card, kIconAvailable, selected ? tk::Text : tk::Success, "Disponível",
                          cx + 12.0f, B + 40.0f, 20.0f, 12.0f,
                          selected ? tk::Text : tk::TextSecondary);
            else
                StateLine(card, kIconAbsent, selected ? tk::Text : tk::Error, "Ausente", cx + 12.0f,
                          B + 40.0f, 20.0f, 12.0f, tk::Text);
            if (hovered) {
                card.Tip(ShownPath(folder), cx, cy, W, C);
                tk::SetCursor(tk::kCursorHand);
            }
        }
        // The division rounds up: 7 cards in 3 columns give (7 + 2) / 3 = 3 rows. Three rows have
        // two gaps between them, so end counts rows - 1 gaps.
        const int rows = (static_cast<int>(visible.size()) + c - 1) / c;
        end = T + 8.0f + C * static_cast<float>(rows) +
              16.0f * static_cast<float>(std::max(0, rows - 1));
        // The call waits until the loop is over, so the cards after the clicked one are still
        // drawn from the list that visible was made for.
        if (open >= 0) OpenRecent(open, requests);
    }
    tk::EndScroll(list, ui, projectsScroll, x, areaY, L, areaH, end + 16.0f - areaY);

    // The panel comes after the list because it covers the unit of canvas that reaches past L, and
    // because a click on a row or card has by now set selectedProject.
    ProjectDetails(ui, selectedProject, x + L, y, d, h - 64.0f, requests);

    const float barY = y + h - 64.0f;
    ui.Box(x, barY, w, 64.0f, tk::PanelBg);
    ui.Box(x, barY, w, 1.0f / ui.scale, tk::Seam);
    const float by = y + h - 48.0f;
    const float cancelX = x + w - 24.0f - 120.0f;
    // When backPage is this same page, going back to it would leave the user where they are, so
    // Home takes its place.
    if (tk::Button(ui, "Cancelar", cancelX, by, 120.0f, 32.0f, LauncherButton(0, -1),
                   "Voltar sem trocar de projeto · Esc"))
        Go(backPage == Page::Projects ? Page::Home : backPage);
    const bool valid = selectedProject >= 0 && selectedProject < static_cast<int>(count);
    const float openX = cancelX - 8.0f - 120.0f;
    if (tk::Button(ui, "Abrir", openX, by, 120.0f, 32.0f, LauncherButton(1, -1, valid),
                   valid ? "Abre o projeto selecionado · Enter ou duplo clique"
                         : "Escolha um projeto na lista")) {
        if (valid)
            OpenRecent(selectedProject, requests);
        else
            Say("Nenhum projeto escolhido.", true);
    }
    const float browseX = openX - 8.0f - 130.0f;
    if (tk::Button(ui, "Navegar…", browseX, by, 130.0f, 32.0f, LauncherButton(0, 10),
                   "Abrir a pasta de um projeto: com projeto.quorin, ou com assets/ e maps/"))
        Browse(requests);
    // The buttons are placed from the right, and the text gets what is left up to 16 units before
    // Navegar. With x = 0 and w = 1000, browseX is 590 and room is 550; on a narrow page room
    // stops at 0 instead of going negative.
    const float room = std::max(0.0f, browseX - 16.0f - g);
    // The size is read again instead of using count, because buttons handled earlier in this
    // frame, such as Remover da lista or Navegar, act on the projects. An index tested only
    // against the old count might no longer fit the list.
    const bool stillValid =
        selectedProject >= 0 && selectedProject < static_cast<int>(settings.projects.size());
    if (stillValid) {
        ui.Text("Local do projeto", g, y + h - 50.0f, 12.0f, tk::TextMuted, false);
        ui.Text(ui.Fit(ShownPath(settings.projects[static_cast<std::size_t>(selectedProject)]),
                       room, 13.0f),
                g, y + h - 32.0f, 13.0f, tk::Text, false);
    } else {
        ui.Text(ui.Fit("Uma pasta com projeto.quorin, ou com assets/ e maps/.", room, 13.0f), g,
                y + h - 41.0f, 13.0f, tk::TextMuted, false);
    }
}

// Draws the panel for one entry of the stored list, or a hint when the index lies outside it. The
// content is laid out downwards with c as the running y: PathField, Field and Paragraph return the
// height they used, which is added before the next piece is placed, so a text of several lines
// moves the rest down.
void LauncherApp::ProjectDetails(UI& ui, int index, float x, float y, float w, float h,
                                 FrameRequests& requests) {
    ProjectService& projects = *env.projects;
    const float P = w - 32.0f;
    if (index < 0 || index >= static_cast<int>(projects.settings.projects.size())) {
        ui.Box(x, y, w, h, tk::PanelBg);
        ui.Box(x, y, 1.0f / ui.scale, h, tk::Seam);
        ui.Text("Projeto selecionado", x + 16.0f, y + 16.0f, 13.0f, tk::Text, true);
        Paragraph(ui,
                  "Escolha um projeto na lista para ver onde ele está, o descritor e quando foi "
                  "usado.",
                  x + 16.0f, y + 44.0f, P, 13.0f, tk::TextMuted);
        return;
    }
    const std::size_t ii = static_cast<std::size_t>(index);
    const fs::path folder = projects.settings.projects[ii];
    // The descriptor's file name is looked up when the selection moves to another folder and kept
    // while the folder stays the same, which avoids a lookup in each frame. An empty
    // detailsProject also forces a lookup.
    if (folder.compare(detailsProject) != 0 || detailsProject.empty()) {
        detailsDescriptor = DescriptorFileOf(folder);
        detailsProject = folder;
    }
    const core::ProjectContext empty;
    // The list of checked projects may be shorter than the stored list, and an index beyond it
    // gets the empty context. Since context is a reference, empty has to live as long as it does.
    const core::ProjectContext& context = ii < projects.recent.size() ? projects.recent[ii] : empty;
    const bool present = context.isProject;
    UI panel = tk::BeginScroll(ui, detailsScroll, x, y, w, h);
    const float cx = x + 16.0f;
    // The picture keeps the 16:9 shape of the cards: a panel of w = 300 gives P = 268 and ph =
    // 151, so the name below it starts at y + 205.
    const float ph = std::round(9.0f * P / 16.0f);
    // The panel's colour goes around the tile when the tile hides it (an
    // opaque picture, or the emblem's box): the scroll area clips to the
    // panel's own box, so the pixels laid are those of the whole box less
    // the tile's part in view.
    const Texture* picture = ProjectThumbnail(folder);
    const bool emblem = picture == nullptr || picture->id == 0;
    const bool hides = emblem
                           ? tk::Recessed.a == 255
                           : picture->width > 0 && picture->height > 0 && ThumbnailOpaque(folder);
    std::vector<Rectangle> tile;
    // Only the part of the tile inside the clip is left out of the background. A tile scrolled out
    // of view, or one that may let the panel show through, adds nothing to the vector, and the
    // colour then covers the whole box.
    if (hides && P > 0.0f && ph > 0.0f && panel.clipping) {
        const Rectangle inView = Intersection(panel.R(cx, y + 42.0f, P, ph), panel.clip);
        if (inView.width > 0.0f && inView.height > 0.0f) tile.push_back(inView);
    }
    // The background and the seam go through ui and not panel, so they stay in place while the
    // content scrolls over them.
    FillAround(ui.R(x, y, w, h), tile, tk::PanelBg);
    ui.Box(x, y, 1.0f / ui.scale, h, tk::Seam);
    panel.Text("Projeto selecionado", cx, y + 16.0f, 13.0f, tk::Text, true);
    ProjectTile(panel, picture, env.brandIcon, cx, y + 42.0f, P, ph, 64.0f, OpaqueCopies(folder));
    float c = y + 42.0f + ph + 12.0f;
    c += Paragraph(panel, NameOf(context), cx, c, P, 18.0f, tk::Text) + 8.0f;
    if (present)
        StateLine(panel, kIconAvailable, tk::Success, "Disponível", cx, c, 18.0f, 12.0f,
                  tk::TextSecondary);
    else
        StateLine(panel, kIconAbsent, tk::Error, "Ausente", cx, c, 18.0f, 12.0f, tk::Text);
    c += 18.0f + 30.0f;
    c += PathField(panel, "Local do projeto", ShownPath(folder), cx, c, P, tk::Text);
    std::string descriptor = "—";
    if (present) {
        // The dash remains for a folder that is not present. For a present one, a name other than
        // these two is shown as a project that has its folders but no descriptor.
        if (detailsDescriptor == "projeto.quorin")
            descriptor = "projeto.quorin";
        else if (detailsDescriptor == "projeto.teska")
            descriptor = "projeto.teska (nome antigo, aceito)";
        else
            descriptor = "Sem descritor: pasta com assets/ e maps/";
    }
    c += Field(panel, "Descritor", descriptor, cx, c, P, tk::Text, true);
    if (present) {
        const std::string& maps = MapsRefusalOf(folder);
        if (!maps.empty()) c += Paragraph(panel, maps, cx, c, P, 12.0f, tk::Text) + 8.0f;
    }
    if (present) {
        // A descriptor read from the folder, or none at all: the default editor.
        const std::string editor = context.hasDescriptor ? context.descriptor.editor : "";
        c += Field(panel, "Editor",
                   editor.empty() ? ProgramFileName("quorin_studio.exe") + " (padrão)" : editor, cx,
                   c, P, tk::Text, true);
        c += Field(panel, "Runtime",
                   context.descriptor.runtime.empty()
                       ? std::string("Nenhum: Executar projeto fica indisponível")
                       : context.descriptor.runtime,
                   cx, c, P, tk::Text, true);
    }
    // last_use may also be shorter than the list of projects; a position without an entry counts
    // as 0, the value for no stored use.
    const std::int64_t last =
        ii < projects.settings.last_use.size() ? projects.settings.last_use[ii] : 0;
    c += Field(panel, "Último uso", LastUseText(last, NowSeconds()), cx, c, P, tk::Text, true);
    c += 8.0f;
    // Both branches leave c at the top of a button 32 units high, so the shared step of 40 after
    // them puts Remover da lista 8 units below either one.
    if (present) {
        if (tk::Button(panel, Desktop().reveal, cx, c, P, 32.0f, LauncherButton(0, 159),
                       Desktop().revealHint)) {
            std::string error;
            if (!RevealInFolder(folder, error)) Say(error, true);
        }
    } else {
        c += Paragraph(panel,
                       "A pasta não existe mais ou deixou de ser um projeto. Localize a pasta "
                       "nova ou tire o item da lista.",
                       cx, c, P, 13.0f, tk::TextSecondary) +
             8.0f;
        if (tk::Button(panel, "Localizar…", cx, c, P, 32.0f, LauncherButton(1, 10),
                       "Apontar a pasta nova deste projeto"))
            Locate(index, requests);
    }
    c += 40.0f;
    if (tk::Button(panel, "Remover da lista", cx, c, P, 32.0f, LauncherButton(2, 48),
                   "Só tira o projeto desta lista: a pasta e os arquivos ficam onde estão."))
        Forget(index, requests);
    c += 36.0f;
    c += Paragraph(panel, "Remover da lista não apaga a pasta nem os arquivos.", cx, c, P, 12.0f,
                   tk::TextMuted);
    // The height is measured from the panel's top to the last line plus a margin of 16; anything
    // added below has to advance c first, or the scroll would end before it.
    tk::EndScroll(panel, ui, detailsScroll, x, y, w, h, c + 16.0f - y);
}

}  // namespace quorin::editor::launcher
