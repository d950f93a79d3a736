// The asset viewer's drawing: the toolbar that steps through the catalogue,
// the orbit stage (or the loading card while the model arrives) with its
// overlay buttons and hint, and the side panel of details with its scroll
// thumb. Clicks are answered here; the keys, the orbit drag and the wheel
// belong to the editor's update and layout pass.

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "asset_pipeline/asset_library.h"
#include "core/world/world.h"
#include "studio/assets/library.h"
#include "studio/assets/viewer.h"
#include "studio/map_editor.h"
#include "ui/kit.h"
#include "ui/palette.h"
#include "ui/scroll.h"
#include "ui/small_controls.h"
#include "ui/ui.h"

namespace quorin::editor {
namespace {

// Draws the whole asset viewer in one immediate pass and answers clicks where each control is
// drawn. DrawViewer checks that the entry still exists, asks for its model and refreshes
// viewer.info, then paints toolbar, title, stage, overlay and panel in that order, so the overlay
// lands on top of the picture. Index, pose and open groups live in the shared viewer state, while
// the stage and panel rectangles and the content height are left in the editor. A click that steps
// to another entry, closes the viewer or places the asset returns at once, since the locals still
// describe the old entry.
constexpr float kBar = 36.0f;
constexpr float kHeader = 26.0f;
constexpr float kTabStrip = 26.0f;  // the document tabs above the viewport area
constexpr float kRow = 26.0f;
constexpr int kInfoIcon = 35;
constexpr int kLoadingIcon = 162;

// The entry's icon: a tree, a leafy or a round behaviour, or any object.
int EntryIcon(const core::AssetLibrary& assets, const core::SceneAsset& entry) {
    // An entry without a behaviour, or with one the library does not find, leaves the word empty
    // and ends at the general icon unless its kind is 1.
    const core::AssetBehaviour* profile =
        entry.behaviour.empty() ? nullptr : assets.Behaviour(entry.behaviour);
    const std::string word = profile != nullptr ? profile->icon : std::string();
    if (entry.kind == 1 || word == "folha") return 118;
    if (word == "esfera") return 62;
    return 61;
}

// The side panel's rows over a scrolled copy of the UI, from a running y.
struct DetailRows {
    // Held by reference, so the UI passed in must outlive the rows. Scrolling and clipping come
    // from that UI, and the rows themselves work in unscrolled coordinates.
    const UI& ui;
    float x, width, label;
    // Each method moves this down by the height it used. The next row therefore needs no position,
    // and the final value measures the whole content.
    float y;

    void Line(const std::string& name, const std::string& value) {
        tk::PropertyLabel(ui, name, x, y, label, kRow);
        const float vx = x + label, vw = std::max(0.0f, width - label);
        // The value is shortened to its column; the tooltip carries it in full.
        ui.Label(ui.Fit(value, vw, 13.0f), vx, y, vw, kRow, 13.0f, tk::Text, 2);
        ui.Tip(value, vx, y, vw, kRow);
        y += kRow;
    }
    // For values too long for one line: the label takes a row of its own and the text wraps below
    // at full width. Two lines advance y by 22 + 32 + 6 = 60.
    void Wrapped(const std::string& name, const std::string& value) {
        tk::PropertyLabel(ui, name, x, y, width, 22.0f);
        y += 22.0f;
        const std::vector<std::string> lines = ui.Wrap(value, width, 12.0f);
        for (const std::string& line : lines) {
            ui.Text(line, x, y, 12.0f, tk::TextSecondary);
            y += 16.0f;
        }
        y += 6.0f;
    }
    void Hint(const std::string& text, Color colour) {
        // The height depends on how the text wraps, so it is taken from what tk::Hint returns.
        y += tk::Hint(ui, text, x, y, width, colour);
    }
};

}  // namespace

void MapEditor::DrawViewer(EditorContext& ctx, const UI& ui) {
    core::AssetLibrary& assets = ctx.Assets();
    const int n = static_cast<int>(assets.entries.size());
    if (viewer.viewerIndex < 0) return;
    if (viewer.viewerIndex >= n) {
        // The catalogue was emptied and read again under the viewer.
        viewer.viewerIndex = -1;
        return;
    }
    const int index = viewer.viewerIndex;
    core::SceneAsset& entry = assets.entries[static_cast<std::size_t>(index)];

    // 1. A listed model is asked for every frame until it is in memory; the
    // details follow the entry whenever its content changed.
    const bool loading = AssetLoadable(entry);
    // Both states are read once, before the request, so the toolbar, the stage and the panel agree
    // with each other within this pass.
    const bool loaded = AssetLoaded(entry);
    if (loading) assets.Request(entry.id);
    // FillViewerInfo stores the generation through the same cast, so the two stay comparable even
    // when the number does not fit in 32 bits.
    if (static_cast<std::int32_t>(entry.loadGeneration) != viewer.info.revision) {
        FillViewerInfo(ctx);
    }

    const Rectangle centre = dock.viewRect;
    const Rectangle area{centre.x, centre.y + kTabStrip, centre.width,
                         std::max(0.0f, centre.height - kTabStrip)};
    const Rectangle stage = ViewerStage();
    const Rectangle panel = ViewerPanel();
    viewerStage = stage;
    viewerPanelRect = panel;
    // One screen pixel in UI units, 0.5 at scale 2, for hairlines that stay thin at any scale. The
    // lower bound prevents a division by zero.
    const float px = 1.0f / std::max(ui.scale, 0.01f);
    const float x = area.x, y = area.y, w = area.width;
    const std::string& name = entry.name;
    const bool inLibrary = assets.InLibrary(index);

    // 2. The toolbar.
    ui.Box(x, y, w, kBar, tk::PanelBg);
    ui.Box(x, y + kBar - px, w, px, tk::Seam);
    NoteControl(ui, "Visualizador/Anterior", x + 8.0f, y + 4.0f, 28.0f, 28.0f);
    if (tk::IconButton(ui, 19, x + 8.0f, y + 4.0f, 28.0f, 28.0f, "Asset anterior · ←")) {
        // Adding n keeps the remainder from going negative: from entry 0 of 5 this leads to 4.
        OpenViewer(ctx, (index - 1 + n) % n);
        return;
    }
    NoteControl(ui, "Visualizador/Próximo", x + 36.0f, y + 4.0f, 28.0f, 28.0f);
    if (tk::IconButton(ui, 18, x + 36.0f, y + 4.0f, 28.0f, 28.0f, "Próximo asset · →")) {
        // The remainder wraps the last entry round to the first.
        OpenViewer(ctx, (index + 1) % n);
        return;
    }
    ui.Box(x + 72.0f, y + 8.0f, px, 20.0f, tk::ControlBorder);
    const float closeX = x + w - 36.0f;
    NoteControl(ui, "Visualizador/Fechar", closeX, y + 4.0f, 28.0f, 28.0f);
    if (tk::IconButton(ui, 29, closeX, y + 4.0f, 28.0f, 28.0f, "Fechar o visualizador · Esc")) {
        // -1 is the closed state; the next DrawViewer returns at its first test, and the next
        // OpenViewer resets the pose.
        viewer.viewerIndex = -1;
        return;
    }
    // Buttons are laid from right to left. `right` is where the next one ends, and `buttonsLeft`
    // is the edge of the leftmost one drawn, which later limits the title.
    float buttonsLeft = closeX;
    float right = closeX - 8.0f;
    if (AssetReady(entry)) {
        tk::ButtonStyle primary;
        primary.kind = 1;
        primary.icon = 168;
        const char* label = "Colocar no mapa";
        const float bw = tk::ButtonWidth(ui, label, 168, 13.0f);
        const float bx = right - bw;
        NoteControl(ui, "Visualizador/Colocar no mapa", bx, y + 6.0f, bw, 24.0f);
        if (tk::Button(ui, label, bx, y + 6.0f, bw, 24.0f, primary,
                       "Fecha o visualizador; depois clique no terreno para colocar")) {
            PickAsset(ctx, index);
            return;
        }
        buttonsLeft = bx;
        right = bx - 8.0f;
    }
    // Below 760 units the button is dropped to leave room for the title; for a library package the
    // panel, when shown, offers the same action.
    if (inLibrary && w >= 760.0f) {
        tk::ButtonStyle plain;
        plain.icon = 159;
        const char* label = "Abrir no editor de assets";
        const float bw = tk::ButtonWidth(ui, label, 159, 13.0f);
        const float bx = right - bw;
        NoteControl(ui, "Visualizador/Abrir no editor de assets", bx, y + 6.0f, bw, 24.0f);
        if (tk::Button(ui, label, bx, y + 6.0f, bw, 24.0f, plain,
                       "Tamanho, colisão, comportamento e reimportação: Ferramentas > Editor de "
                       "assets")) {
            // The command receives no asset, just 0, so the entry's id has to be in
            // libraryContextAsset before Execute runs.
            libraryContextAsset = entry.id;
            Execute(ctx, Command::EditAsset, 0);
        }
        buttonsLeft = bx;
    }

    // 3. The title: icon, name, state and where the entry sits.
    const int icon = EntryIcon(assets, entry);
    const float middle = y + kBar / 2.0f;
    ui.Icon(icon, x + 92.0f, middle, 16.0f, tk::TextSecondary);
    const float nameX = x + 106.0f;
    const float room = buttonsLeft - 12.0f - nameX;
    // The name takes its natural width up to 60% of the room, and that cap never drops below 60: a
    // room of 500 allows 300, a room of 80 allows 60. The outer bound keeps the width from going
    // negative.
    const float nameW =
        std::max(0.0f, std::min(ui.Width(name, 13.0f, true) + 4.0f, std::max(60.0f, 0.6f * room)));
    ui.Label(ui.Fit(name, nameW, 13.0f, true), nameX, y, nameW, kBar, 13.0f, tk::Text, 0, true);
    float tx = nameX + nameW + 8.0f;
    // Three states share this spot: loading, unavailable when the entry is neither loading nor
    // loaded, and nothing at all once it is loaded.
    if (loading || !loaded) {
        const Color colour = loading ? tk::TextSecondary : tk::Error;
        ui.Icon(loading ? kLoadingIcon : 91, tx + 6.0f, middle, 13.0f,
                loading ? tk::Focus : tk::Error);
        ui.Label(loading ? "carregando" : "indisponível", tx + 16.0f, y, 80.0f, kBar, 12.0f,
                 colour);
        tx += 100.0f;
    }
    const float left = buttonsLeft - 12.0f - tx;
    // Folder and position come last and get what is left; at 40 units or less they are omitted.
    // The position counts from 1.
    if (left > 40.0f) {
        const std::string where =
            (entry.category.empty() ? std::string("sem pasta") : entry.category) + " · " +
            std::to_string(index + 1) + " de " + std::to_string(n);
        ui.Label(ui.Fit(where, left, 12.0f), tx, y, left, kBar, 12.0f, tk::TextMuted);
    }

    // 4. The stage: the loading card while the model arrives, else the orbit picture.
    const float sx = stage.x, sy = stage.y, sw = stage.width, sh = stage.height;
    if (loading) {
        ui.Box(sx, sy, sw, sh, tk::Recessed);
        // The card keeps a 4:3 shape, at most 384 × 288, and leaves 120 units of stage height for
        // the pill and bar. When the height is cut, the width is worked out again: a stage of 1000
        // × 300 allows 180, so the card is 240 × 180.
        float tw = std::min(0.6f * sw, 384.0f);
        float th = 0.75f * tw;
        const float tallest = std::max(40.0f, sh - 120.0f);
        if (th > tallest) {
            th = tallest;
            tw = th / 0.75f;
        }
        const float cx = sx + sw / 2.0f;
        // Raised 12 units above the centre to balance the pill below it.
        const float top = sy + sh / 2.0f - 12.0f - th / 2.0f;
        const std::optional<Texture> thumb = previews.Thumbnail(assets, index);
        // Until a thumbnail exists, the entry's icon takes its place at the same centre.
        if (thumb && thumb->id != 0) {
            ui.Image(*thumb,
                     Rectangle{0.0f, 0.0f, static_cast<float>(thumb->width),
                               static_cast<float>(thumb->height)},
                     cx - tw / 2.0f, top, tw, th, Color{200, 200, 200, 255});
        } else {
            ui.Icon(icon, cx, top + th / 2.0f, 40.0f, tk::TextDisabled);
        }
        const std::string text = "Carregando o modelo de " + name + "…";
        const float pw = ui.Width(text, 13.0f) + 40.0f;
        const float pillX = cx - pw / 2.0f, pillY = top + th + 8.0f;
        ui.Frame(pillX, pillY, pw, 26.0f, 13.0f, WithAlpha(tk::TitleBg, 229), tk::ControlBorder);
        ui.Icon(kLoadingIcon, pillX + 18.0f, pillY + 13.0f, 13.0f, tk::Focus);
        ui.Label(text, pillX + 30.0f, pillY, pw - 30.0f, 26.0f, 13.0f, tk::Text);
        // An indeterminate bar keeps the frames coming every 0.1 s.
        tk::Progress(ui, pillX, pillY + 30.0f, pw, 3.0f, -1.0f);
    } else {
        // The picture is rendered at the stage's size in screen pixels, not UI units, so it is not
        // stretched when the scale differs from 1. Each side is at least 1, so no empty target is
        // asked for.
        const Rectangle pixels = ui.R(sx, sy, sw, sh);
        EditorPreviews::ViewerPose pose;
        pose.yaw = viewer.viewerYaw;
        pose.pitch = viewer.viewerPitch;
        pose.distance = viewer.viewerZoom;
        pose.wireframe = viewer.viewerWireframe;
        previews.RenderViewer(assets, entry, pose,
                              std::max(1, static_cast<int>(std::lround(pixels.width))),
                              std::max(1, static_cast<int>(std::lround(pixels.height))));
        const Texture& picture = previews.viewerTarget.texture;
        // Without a render target nothing is drawn here, and the overlay below still appears.
        if (previews.viewerTarget.id != 0) {
            // Render targets are stored bottom row first.
            ui.Image(picture,
                     Rectangle{0.0f, 0.0f, static_cast<float>(picture.width),
                               -static_cast<float>(picture.height)},
                     sx, sy, sw, sh, Color{255, 255, 255, 255});
        }
    }

    // 5. The stage overlay: wireframe and camera, then the hint.
    {
        // 60 units hold two buttons of 28 with a margin of 2 at each end, set 8 in from the
        // stage's corner.
        const float fx = sx + sw - 8.0f - 60.0f, fy = sy + 8.0f;
        ui.Frame(fx, fy, 60.0f, 28.0f, 2.0f, WithAlpha(tk::TitleBg, 219),
                 WithAlpha(tk::ControlBorder, 229));
        const bool wire = viewer.viewerWireframe;
        NoteControl(ui, "Visualizador/Malha", fx + 2.0f, fy, 28.0f, 28.0f);
        if (tk::IconButton(ui, 144, fx + 2.0f, fy, 28.0f, 28.0f,
                           wire ? "Ocultar a malha · M" : "Mostrar a malha em arame · M", wire)) {
            // The stage was already rendered in this pass, so the picture follows on the next
            // draw, while the hint below changes at once.
            viewer.viewerWireframe = !viewer.viewerWireframe;
        }
        NoteControl(ui, "Visualizador/Câmera", fx + 30.0f, fy, 28.0f, 28.0f);
        if (tk::IconButton(ui, 34, fx + 30.0f, fy, 28.0f, 28.0f, "Reiniciar a câmera · R")) {
            ResetViewerPose(viewer);
        }
        const std::string hint =
            viewer.viewerWireframe
                ? "Malha em arame  ·  grade de 0,5 m  ·  M volta ao modelo"
                : "Arraste para girar  ·  roda aproxima  ·  ← → trocam o asset  ·  M malha  ·  R "
                  "câmera";
        // The hint shrinks with the stage, keeping 8 units free on each side, and disappears when
        // 80 or fewer remain.
        const float hw = std::min(ui.Width(hint, 12.0f) + 36.0f, sw - 16.0f);
        if (hw > 80.0f) {
            const float hx = sx + 8.0f, hy = sy + sh - 30.0f;
            ui.Frame(hx, hy, hw, 22.0f, 2.0f, WithAlpha(tk::TitleBg, 209),
                     WithAlpha(tk::ControlBorder, 204));
            ui.Icon(kInfoIcon, hx + 14.0f, hy + 11.0f, 12.0f, tk::TextSecondary);
            ui.Label(ui.Fit(hint, hw - 30.0f, 12.0f), hx + 26.0f, hy, hw - 30.0f, 22.0f, 12.0f,
                     tk::TextSecondary);
        }
    }

    // 6. The side panel of details.
    if (!(panel.width > 0.0f)) {
        viewerContentHeight = 0.0f;
        return;
    }
    const float lx = panel.x, ly = panel.y, lw = panel.width, lh = panel.height;
    // The unit between the stage and the panel would let the viewport show through.
    ui.Box(sx + sw, ly, std::max(0.0f, lx - (sx + sw)), lh, tk::Seam);
    ui.Box(lx, ly, lw, lh, tk::PanelBg);
    ui.Box(lx, ly, px, lh, tk::Seam);
    tk::PanelHeader(ui, "Detalhes do asset", lx + px, ly, lw - px, kInfoIcon);
    const float visible = std::max(0.0f, lh - kHeader);
    const float contentTop = ly + kHeader;
    // The offset the layout pass clamped; a stale one cannot show past the end.
    const float scroll =
        std::isfinite(viewer.panelScroll) ? std::max(0.0f, viewer.panelScroll) : 0.0f;
    // The clip and the scroll offset go on a copy; `ui` keeps its own offset, which the scroll
    // thumb at the end relies on to stay put.
    UI body = ui;
    body.PushClip(lx, contentTop, lw, visible);
    // Scroll is in UI units and the offset in pixels, rounded to a whole one so that text does not
    // land between pixels: 10.3 at scale 1.5 moves by 15.
    body.offset.y -= std::round(scroll * ui.scale);
    // 42% of the panel within 96 to 140: a panel of 240 gives 101, one of 320 gives 134.
    const float labelW = std::round(std::clamp(0.42f * lw, 96.0f, 140.0f));
    DetailRows rows{body, lx + 12.0f, lw - 24.0f, labelW, contentTop};

    const core::AssetBehaviour* profile =
        entry.behaviour.empty() ? nullptr : assets.Behaviour(entry.behaviour);
    const bool package = LibraryPackage(entry);
    const bool tree = entry.treeIndex >= 0;
    // A tree index may point past the loaded list. `tree` alone is enough for choosing a text, but
    // indexing assets.trees needs this test.
    const bool knownTree = tree && static_cast<std::size_t>(entry.treeIndex) < assets.trees.size();
    const ViewerState::Info& info = viewer.info;

    // An open group is followed by its rows, a closed one adds just the header's height. The
    // groups below follow the same pattern, so y is right in both cases.
    if (tk::Group(body, "Dados", lx + px, rows.y, lw - px, viewer.dataOpen)) {
        rows.y += 30.0f;
        rows.Line("Tipo", info.kind);
        rows.Wrapped("Arquivo", info.file);
        rows.Line("Tamanho (L × A × P)", info.size);
        // For a known tree the triangle count is shown as the trunk's, and the leaves come from
        // the tree's own record as a number of tufts.
        if (knownTree) {
            rows.Line("Tronco", Thousands(info.triangles) + " triângulos");
            rows.Line(
                "Folhas",
                std::to_string(assets.trees[static_cast<std::size_t>(entry.treeIndex)].leafCount) +
                    " tufos");
        } else {
            rows.Line("Malhas", std::to_string(info.meshCount));
            rows.Line("Triângulos", Thousands(info.triangles));
            rows.Line("Vértices", Thousands(info.vertices));
            rows.Line("Texturas de cor", info.colourTextures);
        }
        rows.Line("Estado", loaded    ? "pronto para colocar"
                            : loading ? "carregando o modelo"
                                      : "indisponível: o modelo não carregou");
        rows.y += 8.0f;
    } else {
        rows.y += kHeader;
    }

    // An entry without a behaviour has no such group, not even a closed header.
    if (!entry.behaviour.empty()) {
        if (tk::Group(body, "Comportamento", lx + px, rows.y, lw - px, viewer.behaviourOpen,
                      "somente leitura")) {
            rows.y += 30.0f;
            // An unknown profile, or one with an empty label, shows the behaviour's key instead.
            rows.Line("Perfil", profile != nullptr && !profile->label.empty() ? profile->label
                                                                              : entry.behaviour);
            if (profile != nullptr) {
                for (const auto& [key, fallback] : profile->parameters) {
                    std::string value;
                    // A key present in the manifest wins even when its text is empty, which shows
                    // as "-". An absent key shows the profile's fallback marked as the default, or
                    // "-" when there is none.
                    if (entry.manifest.Has(key)) {
                        value = entry.manifest.Text(key, "");
                        if (value.empty()) value = "-";
                    } else {
                        value = fallback.empty() ? "-" : fallback + "  (padrão)";
                    }
                    rows.Line(key, value);
                }
            }
            rows.Hint(package ? "Chaves em asset.quorin: comportamento e as acima."
                              : "Definido pelo jogo.",
                      tk::TextMuted);
            rows.y += 12.0f;
        } else {
            rows.y += kHeader;
        }
    }

    if (tk::Group(body, "Como avaliar", lx + px, rows.y, lw - px, viewer.reviewOpen)) {
        rows.y += 34.0f;
        rows.Hint(
            "M mostra a malha: buracos e faces soltas aparecem na topologia. Modelo sem textura "
            "fica branco. A base deve tocar a grade de 0,5 m e o tamanho em metros fazer "
            "sentido. Olhe por baixo: arraste para cima.",
            tk::TextSecondary);
        rows.y += 12.0f;
    } else {
        rows.y += kHeader;
    }

    if (package) {
        rows.y += 8.0f;
        rows.Hint(tree ? "Copa e folhas: Ferramentas > Editor de assets."
                       : "Tamanho e comportamento: Ferramentas > Editor de assets.",
                  tk::TextMuted);
        rows.y += 8.0f;
        if (inLibrary) {
            const char* label = "Abrir no editor de assets";
            // Registered and drawn through `body`, so the button scrolls and is clipped along with
            // the rows.
            NoteControl(body, "Visualizador/Abrir (Detalhes)", rows.x, rows.y, rows.width, 24.0f);
            tk::ButtonStyle plain;
            plain.icon = 159;
            if (tk::Button(body, label, rows.x, rows.y, rows.width, 24.0f, plain,
                           "Abre o Editor de assets mostrando este pacote")) {
                libraryContextAsset = entry.id;
                Execute(ctx, Command::EditAsset, 0);
            }
            rows.y += 32.0f;
        }
    }
    // Pairs with the PushClip above; no return may be added between the two.
    body.PopClip();

    // Measured in unscrolled coordinates, so it does not change while scrolling; 12 units are
    // added as a bottom margin.
    const float content = rows.y - contentTop + 12.0f;
    viewerContentHeight = content;
    if (content > visible && visible > 0.0f) {
        // The thumb takes the same share of the track as the visible part of the content, and at
        // least 24 units. With 400 visible of 800 it is 198 long, and a scroll of 200 puts it 101
        // below the content's top.
        const float thumb = std::max(24.0f, visible * (visible - 4.0f) / content);
        // Greater than 0 because of the test above, so the division below is defined. Limiting
        // scroll to it keeps the thumb on its track when the stored offset exceeds the content.
        const float travel = content - visible;
        const float at =
            contentTop + 2.0f + std::min(scroll, travel) / travel * (visible - 4.0f - thumb);
        ui.RBox(lx + lw - 5.0f, at, 3.0f, thumb, 1.5f, tk::TextDisabled);
    }
}

}  // namespace quorin::editor
