// The import cards in the lower right corner of the view: one per running
// import of this editor, newest at the bottom, with its stage, its progress
// and a Cancelar button until publishing starts (publishing cannot stop).

#include <algorithm>
#include <cmath>

#include "authoring/service/core/authoring_service.h"
#include "studio/assets/library_jobs.h"
#include "studio/map_editor.h"
#include "ui/kit.h"
#include "ui/palette.h"
#include "ui/scroll.h"
#include "ui/ui.h"

namespace quorin::editor {

// Stacks places upward from 38 units above the view's foot, 94 apart: a card of 86 and a gap of 8.
// A view 400 high at y = 0 gives tops at 276, 182 and 88; the next would be -6, above the limit of
// 40, so three places come back however large the count.
std::vector<Rectangle> ImportCardPlaces(Rectangle view, int count) {
    std::vector<Rectangle> places;
    // 336 is the card's 320 plus a margin of 8 on both sides.
    if (view.width < 336.0f) return places;
    for (int i = 0; i < count; ++i) {
        const float top = view.y + view.height - 38.0f - 86.0f - 94.0f * static_cast<float>(i);
        if (top < view.y + 40.0f) break;
        places.push_back({view.x + view.width - 8.0f - 320.0f, top, 320.0f, 86.0f});
    }
    return places;
}

// Cuts the view only when the drawer has an area, overlaps it sideways and has its top edge
// strictly inside it. A view at y = 40 with height 600 and a drawer at y = 440 leaves a height of
// 400.
Rectangle ImportCardView(Rectangle view, Rectangle drawer) {
    const bool over = drawer.width > 0.0f && drawer.height > 0.0f &&
                      drawer.x < view.x + view.width && drawer.x + drawer.width > view.x &&
                      drawer.y > view.y && drawer.y < view.y + view.height;
    if (over) view.height = drawer.y - view.y;
    return view;
}

// Truncates rather than rounds, so 0.998 reads 99% and never 100%. The value must not be NaN,
// which would pass both tests and reach the cast; DrawImportProgress replaces it beforehand.
std::string ImportCardFigure(float progress) {
    if (progress >= 0.999f) return "Publicando";
    if (progress <= 0.0f) return "Na fila";
    const int percent = std::clamp(static_cast<int>(100.0f * progress), 0, 99);
    return std::to_string(percent) + "%";
}

// Collects the jobs that still report progress, asks for as many places as there are cards, then
// draws them. Nothing is kept between frames except the job list and the status text.
void MapEditor::DrawImportProgress(EditorContext&, const UI& ui, Rectangle view) {
    if (!authoring || importJobs.empty()) return;
    struct Card {
        std::uint64_t job;
        float progress;
        std::string stage;
    };
    std::vector<Card> cards;
    // Walks from the back of the list, so its last job gets the first and lowest place.
    for (auto it = importJobs.rbegin(); it != importJobs.rend(); ++it) {
        Card card{*it, 0.0f, {}};
        // A job without progress to report takes no card and leaves no gap in the stack.
        if (!authoring->JobProgress(card.job, card.progress, card.stage)) continue;
        if (!std::isfinite(card.progress)) card.progress = 0.0f;
        cards.push_back(std::move(card));
    }
    // The content drawer opens over the view's foot, where the first card
    // stands: under it the person would see no progress and reach no Cancelar.
    const std::vector<Rectangle> places =
        ImportCardPlaces(ImportCardView(view, dock.drawerRect), static_cast<int>(cards.size()));
    // Bounded by the places, not the cards: when the view is too short, the jobs nearest the front
    // of the list are not shown.
    for (std::size_t i = 0; i < places.size(); ++i) {
        const Card& card = cards[i];
        const float x = places[i].x, y = places[i].y, w = places[i].width, h = places[i].height;
        const float p = card.progress;
        ui.Box(x + 1.0f, y + 2.0f, w, h, Color{0, 0, 0, 90});
        ui.Frame(x, y, w, h, 2.0f, tk::PanelBg, tk::ControlBorder);
        ui.Block(x, y, w, h);
        ui.Icon(54, x + 20.0f, y + 20.0f, 16.0f, tk::TextSecondary);
        ui.Text("Importando assets", x + 36.0f, y + 8.0f, 13.0f, tk::Text, true);
        ui.Right(ImportCardFigure(p), x + 308.0f, y + 8.0f, 13.0f, tk::TextSecondary);
        std::string stage = card.stage;
        if (stage.empty()) stage = p <= 0.0f ? "Esperando a vez entre as tarefas" : "Processando";
        ui.Text(ui.Fit(stage, 296.0f, 12.0f), x + 12.0f, y + 32.0f, 12.0f, tk::TextMuted);
        // Waiting and publishing have no measurable fraction, so the bar gets -1 instead of a
        // value.
        const bool moving = p >= 0.999f || p <= 0.0f;
        tk::Progress(ui, x + 12.0f, y + 54.0f, 296.0f, 4.0f, moving ? -1.0f : p);
        // Same threshold as ImportCardFigure, so the button disappears exactly when the figure
        // turns to "Publicando".
        if (p >= 0.999f) {
            ui.Text("A publicação não pode ser interrompida.", x + 12.0f, y + 60.0f, 12.0f,
                    tk::TextMuted);
            continue;
        }
        tk::ButtonStyle style;
        style.icon = 93;
        style.fontSize = 12.0f;
        const float bw = tk::ButtonWidth(ui, "Cancelar", 93, 12.0f);
        const float bx = x + w - 8.0f - bw, by = y + 62.0f;
        tk::NoteControl(ui, "Importação/Cancelar", bx, by, bw, 20.0f, true);
        if (tk::Button(ui, "Cancelar", bx, by, bw, 20.0f, style,
                       "Cancelar a importação: nada entra na biblioteca")) {
            // Asks for the cancellation and goes on; the card stays as long as JobProgress answers
            // for this job.
            authoring->jobs.Cancel(card.job);
            status = "Cancelando a importação...";
        }
    }
}

}  // namespace quorin::editor
