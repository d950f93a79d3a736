// The stage with what is laid over it (the bar, the enlarge button, the
// gesture hint, a card when there is nothing to preview or something to
// explain, the compile panel), the tasks panel with the last compile, and the
// log panel.
#include "asset_studio/stage_panel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "asset_studio/asset_editor.h"
#include "asset_studio/properties_panel.h"
#include "core/foundation/path_text.h"
#include "core/platform/clipboard.h"
#include "ui/kit.h"
#include "ui/scroll.h"
#include "ui/small_controls.h"

namespace quorin::editor {

namespace fs = std::filesystem;

// Draws three panels of the studio window afresh each frame, reading the editor's shared state:
// the session, the library, the renderer, the last compile report and the log. DrawStage first
// settles which situation the stage is in, and that choice drives the bar's title, the card and
// its buttons. Clicks that act on the editor mostly go through Run, while the copy buttons and the
// log's clear button act on the spot. DrawTasks and DrawLog lay out inside a scroll area opened by
// BeginScroll and closed by EndScroll with the height of the content; each keeps its own slot of
// `scroll`. LogFollow decides where the log rests when lines arrive.
float LogFollow(float offset, float previousContent, float view, int lines) {
    // A reader more than 40 units, two rows, above the old bottom is left in place. With 30 lines
    // (608 high) in a view of 200 the old bottom is 408 and the limit 368, so an offset of 367
    // stays and 368 follows.
    if (offset < previousContent - view - 40.0f) return offset;
    // The same 20 per row plus 8 that DrawLog uses for its content; the two must change together
    // or following stops short of the last line or runs past it.
    const float content = 20.0f * static_cast<float>(lines) + 8.0f;
    // With fewer lines than fill the view the bottom would be negative, so the offset rests at 0.
    // For 31 lines in a view of 200 it is 628 - 200 = 428.
    return std::max(content - view, 0.0f);
}

namespace {

// The last value is the alpha: the bar is nearly opaque (236 of 255), the hint lets more of the
// model show through (200 of 255).
constexpr Color kBarFill{0x22, 0x22, 0x22, 0xEC};
constexpr Color kHintFill{0x14, 0x14, 0x14, 0xC8};

// A message card centred in `area`; `top` takes its top. Returns the y just
// below its text.
float Card(const UI& ui, Rectangle area, float width, float height, int icon, Color colour,
           const std::string& title, const std::string& text, float& top) {
    // At least 16 units stay free on either side, so a narrow stage shrinks the card: 420 asked in
    // an area 400 wide gives 368. The height is taken as given and does not grow with the text, so
    // a longer message needs a larger `height` from the caller.
    const float c = std::min(area.width - 32.0f, width);
    // Rounded to whole units; whoever places something under the text must repeat this sum,
    // rounding included, to stay in line with it.
    const float cx = std::round((area.width - c) * 0.5f + area.x);
    const float cy = std::round((area.height - height) * 0.5f + area.y);
    top = cy;
    ui.Frame(cx, cy, c, height, 2.0f, tk::PanelBg, tk::ControlBorder);
    // Keeps the area under the card from the layers below, so a drag begun on the card does not
    // turn the model.
    ui.Block(cx, cy, c, height);
    ui.Icon(icon, cx + 26.0f, cy + 26.0f, 20.0f, colour);
    ui.Label(title, cx + 46.0f, cy + 12.0f, c - 58.0f, 22.0f, 13.0f, tk::Text, 0, true);
    // Hint gives back the height its text took, so what callers place below moves down when a
    // narrow card wraps the text into more lines. The 58 is the 46 before the text plus 12 after
    // it.
    return cy + 36.0f + tk::Hint(ui, text, cx + 46.0f, cy + 36.0f, c - 58.0f, tk::TextSecondary);
}

}  // namespace

// Paints from back to front: the stage image, the bar, the enlarge button, the hint, the card of
// the situation, and last the compile panel. The situation is settled once, before the bar, so the
// title and the card cannot disagree within a frame.
void AssetEditor::DrawStage(const UI& ui, Rectangle rect) {
    if (rect.width <= 0.0f || rect.height <= 0.0f) return;
    const Texture stage = renderer.stageTarget.texture;
    // A texture can exist without holding a valid picture, so both are asked; otherwise the plain
    // recessed fill stands in.
    if (stage.id != 0 && renderer.stageValid) {
        // The target is drawn upside down: flip it with a negative source height.
        ui.Image(stage,
                 Rectangle{0.0f, 0.0f, static_cast<float>(stage.width),
                           -static_cast<float>(stage.height)},
                 rect.x, rect.y, rect.width, rect.height, Color{255, 255, 255, 255});
    } else {
        ui.Box(rect.x, rect.y, rect.width, rect.height, tk::Recessed);
    }
    // Everything laid over the stage blocks its areas from the orbit below.
    UI over(ui);
    // Set on a copy, so the caller's `ui` keeps its own layer and the stage image stays beneath.
    over.layer = 10;

    // What the stage is about, in order of precedence: an open source hides a selected entry, and
    // an entry hides a package outside the catalogue.
    enum class Situation { Source, Package, Loose, Nothing };
    const core::SceneAsset* entry = nullptr;
    Situation which = Situation::Nothing;
    if (sourceOpen) {
        // The assignment inside the condition is meant: `entry` is non-null exactly when the
        // situation is Package, which is what lets the later branches dereference it unchecked.
        which = Situation::Source;
    } else if ((entry = SelectedEntry()) != nullptr) {
        // The index is checked against the present size of the list before it counts as a
        // selection; the Loose card further down indexes the list relying on this test.
        which = Situation::Package;
    } else if (looseSelected >= 0 &&
               static_cast<std::size_t>(looseSelected) < controller.loose_packages.size()) {
        which = Situation::Loose;
    }
    const bool image = which == Situation::Source && SourceIsImage();
    // The values for an empty stage; Nothing leaves them all as they are, and Loose keeps the
    // muted colour.
    int icon = 35;
    Color colour = tk::TextMuted;
    std::string title = "Nada no palco";
    switch (which) {
        case Situation::Source:
            icon = 105;
            colour = tk::Warning;
            title = image ? "Imagem: sem prévia 3D" : "Prévia da fonte · não salva";
            break;
        case Situation::Package:
            icon = 123;
            colour = tk::TextSecondary;
            title = entry->treeIndex >= 0 ? "Árvore montada da biblioteca" : "Pacote da biblioteca";
            break;
        case Situation::Loose:
            icon = 124;
            title = "Pacote fora do catálogo";
            break;
        case Situation::Nothing:
            break;
    }

    // The bar at the top left: camera, collider switch, what is on the stage.
    const float x = rect.x + 8.0f, y = rect.y + 8.0f;
    // Room for the checkbox with its label. The divider, the icon and the title are all placed
    // after it, so a longer label pushes them along.
    const float s = over.Width("Colisão", 13.0f) + 24.0f + 12.0f;
    // The cap of 52 leaves the bar ending 6 units before the enlarge button's frame. Uncapped, the
    // title gets 6 units to spare: with s = 90 and a title 150 wide the bar is 319, and the
    // label's room `t` below is 319 - 139 - 24 = 156.
    const float b = std::min(rect.width - 52.0f, 79.0f + s + over.Width(title, 12.0f));
    over.Frame(x, y, b, 32.0f, 2.0f, kBarFill, tk::Seam);
    over.Block(x, y, b, 32.0f);
    if (tk::IconButton(over, 58, x + 4.0f, y + 2.0f, 30.0f, 30.0f, "Reiniciar a câmera · R", false,
                       true, 16.0f)) {
        Run(ResetCamera);
    }
    // The checkbox works on a copy that is not read back; the change itself goes through
    // Run(ToggleCollider), the one path to the real switch from here.
    bool collider = showCollider;
    if (tk::Checkbox(over, "Colisão", collider, x + 40.0f, y + 6.0f, s - 4.0f, true,
                     showCollider ? "Esconder o colisor do palco"
                                  : "Mostrar o colisor que o mundo vai montar")) {
        Run(ToggleCollider);
    }
    // One screen pixel wide at whatever scale: at scale 2 it is 0.5 units. The floor of 0.01
    // avoids a division by zero.
    over.Box(x + 40.0f + s, y + 8.0f, 1.0f / std::max(over.scale, 0.01f), 16.0f,
             tk::ControlBorder);
    const float d = x + 49.0f + s;
    over.Icon(icon, d + 8.0f, y + 16.0f, 14.0f, colour);
    // On a very narrow stage the bar may end before the title starts; the floor keeps the width
    // given to Fit and Label from going negative.
    const float t = std::max(x + b - d - 24.0f, 0.0f);
    over.Label(over.Fit(title, t, 12.0f), d + 20.0f, y + 2.0f, t, 28.0f, 12.0f, colour);
    std::string sampling = "O palco é desenhado no tamanho da tela.";
    // Below 2 there is no reduction to explain, so the plain sentence stays.
    if (renderer.stageScale >= 2) {
        char text[128];
        std::snprintf(text, sizeof(text),
                      "O palco é desenhado com %dx os pixels em cada eixo e reduzido "
                      "(antisserrilhado).",
                      renderer.stageScale);
        sampling = text;
    }
    // Covers only the icon and title part of the bar, from `d` to its end, so it does not compete
    // with the tips of the camera button and the checkbox.
    over.Tip(sampling, d, y, std::max(x + b - d, 0.0f), 30.0f);

    // The enlarge button at the top right.
    const bool enlarged = dock.focusMode;
    const float e = rect.x + rect.width - 36.0f;
    over.Frame(e - 2.0f, rect.y + 8.0f, 32.0f, 32.0f, 2.0f, kBarFill, tk::Seam);
    over.Block(e - 2.0f, rect.y + 8.0f, 32.0f, 32.0f);
    if (tk::IconButton(over, enlarged ? 131 : 130, e, rect.y + 10.0f, 30.0f, 30.0f,
                       enlarged ? "Sair do palco ampliado" : "Ampliar o palco", enlarged, true,
                       16.0f)) {
        Run(EnlargeStage);
    }

    // The gesture hint at the bottom left; it takes no input.
    const std::string gestures = "Arraste para girar · Roda: aproximar · R: reiniciar";
    // 28 units before the text and 8 after it, cut to leave 8 free on each side of the stage.
    const float g = std::min(36.0f + over.Width(gestures, 12.0f), rect.width - 16.0f);
    const float yb = rect.y + rect.height - 32.0f;
    // On a small stage the hint is left out altogether rather than squeezed or laid over the
    // model.
    if (g > 80.0f && rect.height > 140.0f) {
        over.Frame(rect.x + 8.0f, yb, g, 24.0f, 2.0f, kHintFill, Color{0, 0, 0, 0});
        over.Icon(37, rect.x + 22.0f, yb + 12.0f, 13.0f, tk::TextSecondary);
        over.Label(over.Fit(gestures, g - 34.0f, 12.0f), rect.x + 36.0f, yb, g - 34.0f, 24.0f,
                   12.0f, tk::TextSecondary);
    }

    // The card of the situation, when there is one.
    float top = 0.0f;
    // A bar of unknown progress under a card's text. It repeats Card's width and centring sums for
    // a width of 420, so it lines up only with cards asked at that width; a card of another width
    // would need its own sums.
    const auto movingBar = [&](float bottom) {
        const float k = std::min(rect.width - 32.0f, 420.0f);
        tk::Progress(over, 46.0f + std::round((rect.width - k) * 0.5f + rect.x), bottom + 8.0f,
                     k - 58.0f, 4.0f, -1.0f);
    };
    // Order matters: a reading in progress comes first, then the image notice, then the error. A
    // source read with a working preview gets no card, leaving the model in view.
    if (which == Situation::Source) {
        const bool reading = session.SourceStage() != ImportSession::Stage::Idle;
        if (reading) {
            // The list of sources may be empty, and front() on an empty list is undefined, so an
            // empty name is used then.
            const std::string file = session.sources.empty()
                                         ? std::string()
                                         : core::Utf8Of(session.sources.front().filename());
            // Card runs first, as the argument, and the text bottom it returns places the bar.
            movingBar(Card(over, rect, 420.0f, 100.0f, 162, tk::Focus, session.SourceLabel() + "…",
                           file + " — a janela continua livre; Esc cancela a leitura.", top));
        } else if (image) {
            Card(over, rect, 440.0f, 96.0f, 14, tk::Focus, "Imagem: " + session.model->name,
                 "Sem prévia 3D. Compile para guardá-la como textura na biblioteca; ela não vai "
                 "para o mapa.",
                 top);
        } else if (!sourceError.empty() && !renderer.previewLoaded) {
            // The card is picked by a word in the message text. Rewording that error without
            // "esqueleto" would lose the advice on characters and show the raw message in the
            // general card instead.
            if (sourceError.find("esqueleto") != std::string::npos) {
                Card(over, rect, 480.0f, 132.0f, 152, tk::Warning, "Personagem com esqueleto",
                     "A prévia recusa modelos todo esqueletados, e sem prévia não há compilação "
                     "aqui. Importe e anime personagens no modo Personagens do Editor de mundos.",
                     top);
            } else {
                Card(over, rect, 480.0f, 100.0f, 91, tk::Error, "A fonte não foi lida", sourceError,
                     top);
            }
        }
    } else if (which == Situation::Package && !entry->loaded) {
        if (EntryArriving(library, *entry)) {
            movingBar(Card(over, rect, 420.0f, 100.0f, 162, tk::Focus,
                           "Carregando " + entry->name + "…",
                           "O modelo é lido em outro thread; a foto da Biblioteca mostra o pacote "
                           "até ele chegar.",
                           top));
        } else {
            Card(over, rect, 440.0f, 96.0f, 91, tk::Error, "Pacote indisponível",
                 "O modelo de " + entry->name +
                     " não carregou. Recompile da fonte (se houver fonte/) ou apague o pacote.",
                 top);
        }
    } else if (which == Situation::Loose) {
        // A non-empty refusal means the manifest itself could not be read, which gets its own
        // wording; the reason is left to the properties panel.
        const bool unread = !controller.loose_packages[looseSelected].manifest_refusal.empty();
        Card(over, rect, 420.0f, 96.0f, 124, tk::TextSecondary, "Fora do catálogo",
             unread ? "O manifesto deste pacote não pôde ser lido; o motivo está em Propriedades."
                    : "Texturas e pacotes com defeito não têm prévia 3D; dá para conferir e "
                      "apagar em Propriedades.",
             top);
    } else if (which == Situation::Nothing) {
        const float bottom =
            Card(over, rect, 440.0f, 124.0f, 54, tk::Focus, "Nada no palco",
                 "Escolha um pacote na Biblioteca, um arquivo em Fontes ou arraste um modelo, uma "
                 "imagem ou um ZIP sobre a janela.",
                 top);
        // The same width and centring as the 440 card above, so the buttons start in line with its
        // text; a change to the card's width must be made here too.
        const float m = std::min(rect.width - 32.0f, 440.0f);
        float bx = 46.0f + std::round((rect.width - m) * 0.5f + rect.x);
        tk::ButtonStyle primary;
        primary.kind = 1;
        primary.icon = 54;
        primary.fontSize = 13.0f;
        const float w1 = tk::ButtonWidth(over, "Importar modelo…", 54, 13.0f);
        if (tk::Button(over, "Importar modelo…", bx, bottom + 8.0f, w1, 24.0f, primary, "Ctrl+O")) {
            Run(ImportModel);
        }
        // Placed from the measured width of the first button, so a new label there does not make
        // the two overlap.
        bx += w1 + 8.0f;
        tk::ButtonStyle plain;
        plain.icon = 10;
        plain.fontSize = 13.0f;
        const float w2 = tk::ButtonWidth(over, "Pasta de trabalho…", 10, 13.0f);
        if (tk::Button(over, "Pasta de trabalho…", bx, bottom + 8.0f, w2, 24.0f, plain,
                       "Ctrl+Shift+O")) {
            Run(ChooseFolder);
        }
    }

    // The compile panel, over everything, while a compilation runs.
    if (session.Busy() == ImportSession::Stage::Compiling) {
        const float p = std::min(rect.width - 32.0f, 460.0f);
        const float px = std::round((rect.width - p) * 0.5f + rect.x);
        // 70 high and starting 110 above the bottom, it ends 40 above it, 8 units clear of the
        // gesture hint.
        const float py = rect.y + rect.height - 110.0f;
        over.Frame(px, py, p, 70.0f, 2.0f, tk::PanelBg, tk::ControlBorder);
        over.Block(px, py, p, 70.0f);
        over.Icon(162, px + 22.0f, py + 22.0f, 16.0f, tk::Focus);
        over.Label("Compilando " + compileName + ": " + session.Label() + "…", px + 38.0f,
                   py + 8.0f, p - 50.0f, 22.0f, 13.0f, tk::Text, 0, true);
        tk::Progress(over, px + 38.0f, py + 34.0f, p - 50.0f, 4.0f, session.CompileFraction());
        over.Label("A compilação não pode ser cancelada; ela termina e grava o pacote.",
                   px + 38.0f, py + 44.0f, p - 50.0f, 20.0f, 12.0f, tk::TextMuted);
    }
}

// Lists the running work from top to bottom, then the report of the last compile. `y` is the
// running cursor: each block moves it past what it drew, and its final value gives the scroll area
// its content height.
void AssetEditor::DrawTasks(const UI& ui, Rectangle rect) {
    if (rect.width <= 0.0f || rect.height <= 0.0f) return;
    const float x0 = rect.x + 12.0f;
    // 12 units on the left and 18 on the right stay free. The floor of 120 keeps the widths
    // derived from it workable on a narrow panel, except the property values, which lose 128 to
    // the label column.
    const float w = std::max(rect.width - 30.0f, 120.0f);
    tk::ScrollState& state = scroll[4];
    UI in = tk::BeginScroll(ui, state, rect.x, rect.y, rect.width, rect.height);
    float y = rect.y + 8.0f;
    // Set by `task` alone; a new kind of work drawn without that helper would leave the idle line
    // showing beside it.
    bool listed = false;

    // Draws one entry and moves the cursor: 24 for the title, 10 for the bar, the hint's height
    // plus 2 if there is one, and 8 of gap, so 42 without a hint. A fraction of -1 is passed where
    // no measure of progress is at hand.
    const auto task = [&](int icon, const std::string& title, float fraction,
                          const std::string& hint) {
        listed = true;
        in.Icon(icon, x0 + 8.0f, y + 11.0f, 16.0f, tk::Focus);
        in.Label(in.Fit(title, w - 24.0f, 13.0f), x0 + 24.0f, y, w - 24.0f, 22.0f, 13.0f, tk::Text);
        y += 24.0f;
        tk::Progress(in, x0 + 24.0f, y, std::min(w - 24.0f, 360.0f), 4.0f, fraction);
        y += 10.0f;
        if (!hint.empty()) y += tk::Hint(in, hint, x0 + 24.0f, y, w - 24.0f, tk::TextMuted) + 2.0f;
        y += 8.0f;
    };
    // A label column of 120 and a gap of 8, then the value. A value that had to be cut carries its
    // full text in a tip, which matters most for long paths.
    const auto property = [&](const std::string& label, const std::string& value) {
        tk::PropertyLabel(in, label, x0, y, 120.0f, 22.0f);
        const std::string shown = in.Fit(value, w - 128.0f, 13.0f);
        in.Label(shown, x0 + 128.0f, y, w - 128.0f, 22.0f, 13.0f, tk::Text);
        if (shown != value) in.Tip(value, x0 + 128.0f, y, w - 128.0f, 22.0f);
        y += 22.0f;
    };

    if (session.SourceStage() != ImportSession::Stage::Idle) {
        const std::string file = session.sources.empty()
                                     ? std::string()
                                     : core::Utf8Of(session.sources.front().filename());
        task(162, session.SourceLabel() + ": " + file, -1.0f, "");
        const char* cancel = "Cancelar a leitura · Esc";
        tk::ButtonStyle plain;
        plain.fontSize = 13.0f;
        // Raised 4 units into the gap `task` left, to sit closer to the entry it cancels.
        if (tk::Button(in, cancel, x0 + 24.0f, y - 4.0f, tk::ButtonWidth(in, cancel, -1, 13.0f),
                       24.0f, plain, "Abandona a leitura; nada é gravado.")) {
            Run(CancelRead);
        }
        y += 32.0f;
    }
    // A separate test, not an else: a source can be read while another compiles, and then both are
    // listed.
    if (session.Busy() == ImportSession::Stage::Compiling) {
        task(123, "Compilando " + compileName + ": " + session.Label(), session.CompileFraction(),
             "Não pode ser cancelada: vai até gravar o pacote. Ler outra fonte enquanto isso não "
             "a interrompe, e o resultado não troca a seleção de quem já foi para outra coisa.");
    }
    // Waiting requests and those already being read count together: 2 waiting and 1 in flight give
    // "3 modelos".
    const int loads = static_cast<int>(library.requests.size() + library.inFlight.size());
    if (controller.background_loading && loads > 0) {
        task(42, "Carregando " + std::to_string(loads) + (loads == 1 ? " modelo" : " modelos"),
             -1.0f,
             "O pacote no palco ou o que ainda não tem foto: lidos em outros threads, a janela "
             "segue livre.");
    }
    const core::AssetPhotos& photos = renderer.photos;
    // Photo work counts as running while any is pending or wanted, or while a sweep has been asked
    // for and is not done; the last keeps the entry from flickering out between two packages.
    if (!photos.pending.empty() || !photos.wanted.empty() || (photos.sweep && !photos.sweepDone)) {
        task(14, "Fotos da biblioteca: " + std::to_string(photos.shots) + " tiradas", -1.0f,
             "Cada pacote sem foto é carregado, fotografado e descarregado, um de cada vez; nas "
             "próximas aberturas as fotos saem do disco.");
    }
    if (controller.scanning) task(124, "Procurando pacotes fora do catálogo", -1.0f, "");
    if (!renderer.thumbnails.pending.empty()) {
        task(14, "Miniaturas: " + std::to_string(renderer.thumbnails.pending.size()) + " na fila",
             -1.0f, "Só as linhas visíveis da Biblioteca pedem miniatura.");
    }
    if (!listed) {
        in.Icon(92, x0 + 8.0f, y + 11.0f, 16.0f, tk::Success);
        in.Label("Sem tarefas em andamento.", x0 + 24.0f, y, w - 24.0f, 22.0f, 13.0f,
                 tk::TextSecondary);
        y += 30.0f;
    }

    // The report follows whatever is listed above, the idle line included, and stays until
    // `reportReady` is cleared.
    if (reportReady) {
        tk::Separator(in, rect.x, y, rect.width);
        y += 8.0f;
        tk::ButtonStyle copy;
        copy.icon = 22;
        copy.fontSize = 13.0f;
        if (reportSucceeded) {
            // Stored without an entry is tested first, so a texture reads as stored even when it
            // was recompiled.
            const char* prefix = reportStoredWithoutEntry ? "Textura guardada: "
                                 : reportRecompiled      ? "Recompilado: "
                                                         : "Compilado: ";
            // Falls back to the name the compile was started with when the report brings none.
            const std::string name = reportPackageName.empty() ? compileName : reportPackageName;
            y += tk::Notice(in, tk::Tone::Success, prefix + name + " às " + reportTime, x0, y, w) +
                 8.0f;
            const std::string destination = core::Utf8Of(reportPackagePath.parent_path());
            property("Destino", destination);
            property("Manifesto", core::Utf8Of(reportPackagePath.filename()));
            if (!reportModelPath.empty())
                property("Pacote", core::Utf8Of(reportModelPath.filename()));
            const std::size_t kept = reportKeptSources.size();
            property("Fontes guardadas", std::to_string(kept) + (kept == 1 ? " arquivo em fonte/"
                                                                           : " arquivos em fonte/"));
            // What is stored without a catalogue entry is a texture, so the geometry counts are
            // left out.
            if (!reportStoredWithoutEntry) {
                property("Triângulos",
                         Dots(reportCounts.triangles) + " de " + Dots(reportCounts.sourceTriangles));
                property("Vértices", Dots(reportCounts.vertices));
                property("Malhas", std::to_string(reportCounts.meshes));
                property("Texturas", std::to_string(reportCounts.textures));
            }
            for (const std::string& note : reportNotes) {
                y += tk::Hint(in, note, x0, y + 2.0f, w, tk::TextMuted) + 4.0f;
            }
            y += 4.0f;
            const char* label = "Copiar o destino";
            if (tk::Button(in, label, x0, y, tk::ButtonWidth(in, label, 22, 13.0f), 24.0f, copy)) {
                // Copies the full path, even where the row above shows it cut.
                core::platform::SetClipboardText(destination);
                Say("Copiado: " + destination);
            }
        } else {
            y += tk::Notice(in, tk::Tone::Error,
                            "Não compilou " + compileName + " às " + reportTime + ": " +
                                reportCatalogueError,
                            x0, y, w) +
                 8.0f;
            const char* label = "Copiar o erro";
            if (tk::Button(in, label, x0, y, tk::ButtonWidth(in, label, 22, 13.0f), 24.0f, copy)) {
                core::platform::SetClipboardText(reportCatalogueError);
                Say("Erro copiado.");
            }
        }
        // Room for the copy button that closes either branch: 24 of height and 8 of gap.
        y += 32.0f;
    }
    // Called after everything is laid out, since only then is the height known; the 8 added
    // matches the margin at the top.
    tk::EndScroll(in, ui, state, rect.x, rect.y, rect.width, rect.height, y - rect.y + 8.0f);
}

// A fixed strip of 32 with the buttons and the count, and below it the scrolled lines. Rows have
// one height, so a line's place follows from its index and only the visible ones are drawn.
void AssetEditor::DrawLog(const UI& ui, Rectangle rect) {
    if (rect.width <= 0.0f || rect.height <= 0.0f) return;
    tk::ButtonStyle subtle;
    subtle.kind = 2;
    subtle.icon = 22;
    subtle.fontSize = 13.0f;
    const float w1 = tk::ButtonWidth(ui, "Copiar tudo", 22, 13.0f);
    if (tk::Button(ui, "Copiar tudo", rect.x + 8.0f, rect.y + 4.0f, w1, 24.0f, subtle,
                   "Copia o Log para a área de transferência")) {
        std::string text;
        // Built from the stored lines, so it holds the whole text of each, including rows cut or
        // scrolled out of view.
        for (const LogLine& line : log) text += "[" + line.time + "] " + line.text + "\n";
        core::platform::SetClipboardText(text);
    }
    subtle.icon = 155;
    const float w2 = tk::ButtonWidth(ui, "Limpar", 155, 13.0f);
    if (tk::Button(ui, "Limpar", rect.x + 8.0f + w1 + 4.0f, rect.y + 4.0f, w2, 24.0f, subtle,
                   "Limpa o Log (as mensagens não são gravadas em disco)")) {
        // Done before the lines are counted, so the count and the rows below are already empty in
        // this frame; another frame is asked for as well.
        log.clear();
        needsFrame = true;
    }
    const int n = static_cast<int>(log.size());
    ui.Label(std::to_string(n) + (n == 1 ? " mensagem" : " mensagens"), rect.x, rect.y,
             rect.width - 12.0f, 32.0f, 12.0f, tk::TextMuted, 2);

    const float y0 = rect.y + 32.0f;
    const float h = std::max(rect.height - 32.0f, 0.0f);
    const float content = 20.0f * static_cast<float>(n) + 8.0f;
    tk::ScrollState& state = scroll[3];
    // Must run before `contentHeight` is overwritten: LogFollow needs the previous height to tell
    // whether the reader was at the bottom. Given the new one, a burst of three lines (60 units)
    // would look like a reader who had scrolled away.
    state.scrollTop = LogFollow(state.scrollTop, state.contentHeight, h, n);
    // This frame's height bounds the offset at once, so a followed new line
    // shows in the frame that logged it rather than one frame later.
    state.contentHeight = content;
    UI in = tk::BeginScroll(ui, state, rect.x, y0, rect.width, h);
    // Both ends are included, and the loop indexes the log with them unchecked, so they must stay
    // within the `n` lines.
    const auto [first, last] = tk::VisibleRows(state.scrollTop, h, 20.0f, n);
    const float x = rect.x + 12.0f;
    // 12 of margin, 84 for the icon and time, and 18 free on the right.
    const float t = std::max(rect.width - 114.0f, 0.0f);
    for (int i = first; i <= last; ++i) {
        const LogLine& line = log[static_cast<std::size_t>(i)];
        // The place within the whole content, with no scroll offset taken off here.
        const float y = y0 + 20.0f * static_cast<float>(i);
        // An unknown kind takes the nearest valid tone, 7 becoming 3 and -1 becoming 0, so the
        // cast does not produce a value outside the range.
        const auto tone = static_cast<tk::Tone>(std::clamp(line.kind, 0, 3));
        in.Icon(tk::ToneIcon(tone), x + 6.0f, y + 10.0f, 12.0f, tk::ToneColor(tone));
        in.Label("[" + line.time + "]", x + 18.0f, y, 70.0f, 20.0f, 12.0f, tk::TextMuted);
        const std::string shown = in.Fit(line.text, t, 12.0f);
        in.Label(shown, x + 84.0f, y, t, 20.0f, 12.0f,
                 tone == tk::Tone::Error ? tk::Text : tk::TextSecondary);
        if (shown != line.text) in.Tip(line.text, x + 84.0f, y, t, 20.0f);
    }
    if (n == 0) {
        in.Label("Sem mensagens.", x, y0 + 4.0f, rect.width - 24.0f, 20.0f, 13.0f, tk::TextMuted);
    }
    tk::EndScroll(in, ui, state, rect.x, y0, rect.width, h, content);
}

}  // namespace quorin::editor
