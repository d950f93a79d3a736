// The maps dialog drawn as a modal box: the list of the project's maps on the
// left, the form on the right, the footer with the status and the two
// buttons; each control acts on this frame's clicks as it is drawn.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/foundation/path_text.h"
#include "studio/map_editor.h"
#include "ui/dialogs.h"
#include "ui/input_router.h"
#include "ui/kit.h"
#include "ui/palette.h"
#include "ui/small_controls.h"
#include "ui/ui.h"

namespace quorin::editor {

namespace {

// Both values are tied to LayoutMaps: its form ends 56 above the dialog's bottom, and its content
// grows by one 36 row for a new map. Change them together.
constexpr float kFooter = 56.0f, kFormRow = 36.0f;
constexpr int kIconClose = 29, kIconOpenMap = 66, kIconWorld = 114, kIconMap = 4;
constexpr int kIconImage = 14, kIconCreate = 105, kIconApply = 24;

bool Hovered(const UI& ui, float x, float y, float w, float h) { return ui.Hover(x, y, w, h); }

}  // namespace

// Draws and handles clicks in one pass. An action that rebuilds or leaves the dialog undoes its
// clip, ends the dialog and returns at once, because the layout and the list references taken
// earlier may no longer hold. A new early exit must do the same.
void MapEditor::DrawMaps(EditorContext& ctx, const UI& ui) {
    MapsDialogState& m = mapsDialog;
    const MapsLayout L = LayoutMaps(&ui);
    const Rectangle& list = L.list;
    const Rectangle& form = L.form;

    // 1. The dialog takes the focus only from nobody.
    const bool focusHeld = ui.shared && ui.shared->router.focusId != 0;
    tk::Dialog dialog = tk::BeginDialog(ui, "Mapas", L.dialog.width, L.dialog.height, kFooter);
    if (!focusHeld && ui.shared) ui.shared->router.focusId = 0;
    UI& d = dialog.ui;
    const Rectangle& box = dialog.frame;
    const auto close = [&] {
        m.mapsOpen = false;
        m.mapsFocus = -1;
    };

    // 2.
    const float cx = box.x + box.width - 8.0f - 28.0f, cy = box.y + 8.0f;
    NoteControl(d, "Mapas/Fechar X", cx, cy, 28.0f, 28.0f);
    // Closing here skips the rest of the dialog for this frame, so no other control can act on the
    // same click.
    if (tk::IconButton(d, kIconClose, cx, cy, 28.0f, 28.0f, "Fechar · Esc")) {
        close();
        tk::EndDialog(dialog, true);
        return;
    }

    // 3. and 4.
    d.Label("Mapas do projeto", list.x, list.y - 26.0f, list.width, 22.0f, 13.0f, tk::Text, 0,
            true);
    d.Frame(list.x, list.y, list.width, list.height, 2.0f, tk::Recessed, tk::ControlBorder);
    const int rows = static_cast<int>(mapsList.size());
    // The scroll counts rows, so it is the index of the first row drawn. Holding it to the row
    // count makes the loop below run zero times for an empty list.
    const int first = std::clamp(static_cast<int>(m.mapsScroll), 0, std::max(0, rows));
    // 5. Rows.
    {
        UI r = d;
        // The clip is one unit smaller on each side, so rows do not paint over the list's border.
        r.PushClip(list.x + 1.0f, list.y + 1.0f, list.width - 2.0f, list.height - 2.0f);
        // Row ids come from the map's path and not from its position, so a row keeps its identity
        // while the list scrolls under the pointer.
        const std::uint64_t seed = HashId("mapa", kDefaultIdScope);
        const int end = std::min(rows, first + L.visibleRows);
        for (int i = first; i < end; ++i) {
            const MapEntry& entry = mapsList[static_cast<std::size_t>(i)];
            const float y = list.y + MapsLayout::kRowHeight * static_cast<float>(i - first);
            const float x = list.x + 1.0f, w = list.width - 2.0f;
            const bool open = entry.path == mapPath;
            const std::string& label = entry.label.empty() ? entry.name : entry.label;
            const std::uint32_t bits = tk::Row(r, HashId(core::Utf8Of(entry.path), seed), x, y, w,
                                               MapsLayout::kRowHeight, open, false);
            const bool hover = (bits & tk::kRowHovered) != 0;
            int icon = kIconMap;
            if (open) {
                icon = kIconOpenMap;
            } else if (entry.path.extension() == ".qrnworld") {
                icon = kIconWorld;
            }
            r.Icon(icon, list.x + 20.0f, y + MapsLayout::kRowHeight / 2.0f, 15.0f,
                   open ? tk::Text : tk::TextSecondary);
            // The open map's name gives up 54 more units, which leaves the right end of the row
            // free for "aberto".
            r.Label(label, list.x + 36.0f, y, list.width - (open ? 96.0f : 42.0f),
                    MapsLayout::kRowHeight, 13.0f, hover || open ? tk::Text : tk::TextSecondary);
            if (open) {
                r.Label("aberto", x, y, w - 12.0f, MapsLayout::kRowHeight, 12.0f, tk::Text, 2);
                r.Tip(label + ": o mapa aberto · clique para ver as configurações dele", x, y, w,
                      MapsLayout::kRowHeight);
            } else {
                r.Tip("Abrir " + label + " (pergunta antes se há alterações)", x, y, w,
                      MapsLayout::kRowHeight);
            }
            if (hover) tk::SetCursor(tk::kCursorHand);
            // OpenMaps clears and refills mapsList, which leaves `entry` and `label` dangling, so
            // the function must return without touching them. Clicking the open map's row reloads
            // its settings into the form; another row asks to open that map. mapsOpen is read
            // after the call, since the call decides whether the dialog stays.
            if ((bits & tk::kRowClicked) != 0) {
                r.PopClip();
                if (open) {
                    OpenMaps(ctx, false);
                } else {
                    RequestOpenMap(ctx, entry.path);
                }
                tk::EndDialog(dialog, !m.mapsOpen);
                return;
            }
        }
        r.PopClip();
    }
    // 6.
    if (rows == 0) {
        d.Text("Nenhum mapa salvo ainda.", list.x + 12.0f, list.y + 8.0f, 13.0f, tk::TextMuted);
    }
    // 7.
    const bool more = rows > L.visibleRows;
    if (more) {
        const float track = list.height - 4.0f;
        // The thumb's share of the track is the visible share of the rows, but at least 20 so it
        // stays easy to see. With 10 of 40 rows visible and a track of 350 it is 87.5 high; at
        // first row 15 it sits halfway, 131.25 down. `more` keeps the divisor above zero.
        const float thumb =
            std::max(20.0f, static_cast<float>(L.visibleRows) * track / static_cast<float>(rows));
        const float top =
            list.y + 2.0f +
            (track - thumb) * static_cast<float>(first) / static_cast<float>(rows - L.visibleRows);
        d.RBox(list.x + list.width - 5.0f - 3.0f, top, 3.0f, thumb, 1.5f, tk::TextDisabled);
    }
    // 8.
    std::string count = std::to_string(rows) + (rows == 1 ? " mapa" : " mapas");
    if (more) count += "  ·  role para ver todos";
    d.Label(count, list.x, list.y + list.height + 2.0f, list.width, 22.0f, 12.0f, tk::TextMuted);
    // 9.
    d.Box(form.x - 12.0f, form.y, 1.0f / d.scale, form.height, tk::Seam);

    // 10. The form, clipped and scrolled.
    UI f = d;
    f.PushClip(form.x - 4.0f, form.y, form.width + 8.0f, form.height);
    f.offset.y -= std::round(m.mapsFormScroll * f.scale);
    // Labels take 34% of the form within 120 to 170: a form 400 wide gives 136, one 596 wide would
    // give about 203 and is held to 170.
    const float labelWidth = std::round(std::min(170.0f, std::max(120.0f, 0.34f * form.width)));
    const float cx0 = form.x + labelWidth, cw = form.width - labelWidth;
    float y = form.y;

    // 11.
    std::vector<Rectangle> tabRects;
    const tk::TabsResult tabs =
        tk::Tabs(f, {"Mapa atual", "Novo mapa"}, m.mapsNewMap ? 1 : 0, form.x, y, form.width, 30.0f,
                 tk::TabLook::Underline, &tabRects);
    for (std::size_t i = 0; i < tabRects.size(); ++i) {
        const Rectangle& t = tabRects[i];
        NoteControl(f, "Mapas/Aba", t.x, t.y, t.width, t.height, static_cast<int>(i));
    }
    f.Box(form.x, y + 30.0f - 1.0f / f.scale, form.width, 1.0f / f.scale, tk::Seam);
    // Clicking the tab already shown does nothing, so typed values survive. The other tab refills
    // the form and changes its height, which makes `L` out of date; hence the return.
    if (tabs.clicked >= 0 && tabs.clicked != (m.mapsNewMap ? 1 : 0)) {
        OpenMaps(ctx, tabs.clicked == 1);
        f.PopClip();
        tk::EndDialog(dialog, false);
        return;
    }
    y = form.y + 46.0f;

    // Draws one text field at the current `y` without moving it, so two fields can share a row;
    // the caller advances `y`. Typing itself is handled in UpdateMaps, and this lambda only shows
    // the text and sets the focus.
    const auto field = [&](int index, float x, float w, const char* unit) {
        std::string& text = m.mapsFields[static_cast<std::size_t>(index)];
        const float top = y + 4.0f, h = 28.0f;
        const bool focused = m.mapsFocus == index;
        const bool hover = Hovered(f, x, top, w, h);
        f.RBox(x, top, w, h, 2.0f, tk::Recessed);
        f.RBorder(x, top, w, h, 2.0f,
                  focused ? tk::Focus : (hover ? tk::TextDisabled : tk::ControlBorder));
        float unitShare = 0.0f;
        if (unit != nullptr) {
            unitShare = f.Width(unit, 12.0f) + 8.0f;
            f.Label(unit, x, top, w - 6.0f, h, 12.0f, tk::TextMuted, 2);
        }
        const float room = std::max(0.0f, w - 12.0f - unitShare);
        const std::string shown = f.Fit(text, room, 13.0f);
        const float textWidth = f.Width(shown, 13.0f);
        // Text without a unit starts at the left; a number is set against its unit on the right.
        // With a width of 200, 20 for the unit and a text of 40, it starts at 138.
        const float tx = unit == nullptr ? x + 6.0f : x + w - unitShare - textWidth - 2.0f;
        const float ty = top + (h - 18.0f) / 2.0f;
        // The highlight tells the user that the next character replaces the whole text. Otherwise,
        // or when the field is empty, a caret stands after the text.
        if (focused && m.mapsReplaceOnType && !text.empty()) {
            f.Box(tx - 1.0f, top + (h - 20.0f) / 2.0f, textWidth + 2.0f, 20.0f, tk::Primary);
        } else if (focused) {
            f.Box(tx + textWidth + 1.0f, ty, 1.0f / f.scale, 18.0f, tk::Text);
        }
        f.Label(shown, tx, top, textWidth + 2.0f, h, 13.0f, tk::Text);
        NoteControl(f, "Mapas/Campo", x, top, w, h, index);
        if (hover) tk::SetCursor(tk::kCursorText);
        // A click selects the whole value, as Tab does in UpdateMaps; there is no placing of the
        // caret inside the text.
        if (f.Clicked(x, top, w, h)) {
            m.mapsFocus = index;
            m.mapsReplaceOnType = true;
        }
    };
    const auto label = [&](const char* text, const char* hint) {
        tk::PropertyLabel(f, text, form.x, y, labelWidth, kFormRow, hint);
    };
    // A row with two options, the left one standing for false. The selection is written straight
    // back to the dialog state, and unlike `field` it advances `y` itself.
    const auto choice = [&](const char* text, const char* hint, const char* off, const char* on,
                            bool& value) {
        label(text, hint);
        int selected = value ? 1 : 0;
        const std::vector<std::string> options{off, on};
        tk::Segmented(f, options, selected, cx0, y + 4.0f, cw, 28.0f);
        const float part = cw / 2.0f;
        for (int i = 0; i < 2; ++i) {
            NoteControl(f, std::string("Mapas/") + text, cx0 + part * static_cast<float>(i),
                        y + 4.0f, part, 28.0f, i);
        }
        value = selected == 1;
        y += kFormRow;
    };

    // 12.
    label("Nome do mapa", "Até 24 caracteres");
    field(0, cx0, cw, nullptr);
    y += kFormRow;
    // 13.
    const float half = (cw - 8.0f) / 2.0f;
    label("Tamanho (X × Z)", "Largura e comprimento, de 8 a 2048 m por lado");
    field(1, cx0, half, "m");
    field(2, cx0 + half + 8.0f, half, "m");
    y += kFormRow;
    f.Label("De 8 a 2048 m por lado  ·  o heightmap define a resolução do relevo", cx0, y, cw,
            20.0f, 12.0f, tk::TextMuted);
    y += 22.0f;
    // 14.
    choice("Iluminação", "O ambiente do mapa; Ambiente ajusta a hora depois", "Dia", "Noite",
           m.mapsNight);
    choice("Água do mapa", "Desligar guarda o nível e o material da água", "Desligada", "Ligada",
           m.mapsWater);
    // ApplyMapForm reads this choice just for a new map, so the row appears there alone. It is the
    // extra row that LayoutMaps counts.
    if (m.mapsNewMap) {
        choice("Camadas de material", "Só ao criar: as quatro camadas de material de sempre",
               "Nenhuma", "As 4 clássicas", m.mapsClassicLayers);
    }
    // 15.
    f.Label("Relevo", form.x, y + 6.0f, form.width, 22.0f, 13.0f, tk::Text, 0, true);
    f.Box(form.x, y + 28.0f, form.width, 1.0f / f.scale, tk::Seam);
    y += 32.0f;
    // 16.
    label("Heightmap", "Opcional: importa o relevo de uma imagem ao aplicar");
    {
        tk::ButtonStyle pick;
        pick.icon = kIconImage;
        // Taken before the buttons run, so an image picked in this frame changes the caption and
        // enables the clear button from the next one.
        const bool none = m.mapsHeightmap.empty();
        const std::string name =
            none ? "Escolher imagem..." : core::Utf8Of(m.mapsHeightmap.filename());
        const std::string tip =
            none ? "PNG de 8 ou 16 bits, JPG, BMP ou TGA" : core::Utf8Of(m.mapsHeightmap);
        // Leaves 96 on the right: 88 for the clear button and a gap of 8.
        const float bw = cw - 96.0f;
        NoteControl(f, "Mapas/Heightmap", cx0, y + 4.0f, bw, 28.0f);
        if (tk::Button(f, f.Fit(name, std::max(0.0f, bw - 40.0f), 13.0f), cx0, y + 4.0f, bw, 28.0f,
                       pick, tip)) {
            std::string error;
            // An error goes to the status line, and an empty path without an error keeps the
            // earlier choice. The image is only remembered here; ApplyMapForm imports it.
            const std::filesystem::path chosen = ctx.files.PickHeightmap(error);
            if (!error.empty()) {
                status = error;
            } else if (!chosen.empty()) {
                m.mapsHeightmap = chosen;
            }
        }
        tk::ButtonStyle clear;
        clear.kind = 2;
        clear.enabled = !none;
        NoteControl(f, "Mapas/Limpar", cx0 + cw - 88.0f, y + 4.0f, 88.0f, 28.0f);
        if (tk::Button(f, "Limpar", cx0 + cw - 88.0f, y + 4.0f, 88.0f, 28.0f, clear,
                       "Não importar heightmap")) {
            m.mapsHeightmap.clear();
        }
    }
    y += kFormRow;
    tk::Hint(f,
             "PNG de 8 ou 16 bits, JPG, BMP ou TGA  ·  também dá para soltar a imagem neste "
             "diálogo",
             cx0, y, cw, tk::TextMuted);
    // 17.
    y += kFormRow;
    label("Faixa de altura", "Preto vira a mínima e branco a máxima; o pincel não passa dela");
    field(3, cx0, half, "m");
    field(4, cx0 + half + 8.0f, half, "m");
    y += kFormRow;
    f.Label("preto: mínima", cx0, y - 6.0f, half, 16.0f, 12.0f, tk::TextMuted);
    f.Label("branco: máxima", cx0 + half + 8.0f, y - 6.0f, half, 16.0f, 12.0f, tk::TextMuted);
    // 18.
    y += 12.0f;
    const char* note = "Redimensionar estica o relevo; os objetos mantêm as posições.";
    // A new map has its own note, so the legacy warning is considered only for the open one. It
    // matches ApplyMapForm, which clears legacyField when the size changes.
    if (m.mapsNewMap) {
        note = "Sem heightmap, o chão nasce plano a 0 m, pronto para esculpir.";
    } else if (ctx.document.scene.terrain.legacyField) {
        note = "Redimensionar remove o cenário automático do mapa legado.";
    }
    tk::Hint(f, note, form.x, y, form.width, tk::TextMuted);
    f.PopClip();

    // 19.
    if (L.contentHeight > form.height) {
        const float track = form.height - 8.0f;
        const float thumb = std::max(24.0f, form.height * track / L.contentHeight);
        const float top =
            form.y + 4.0f + m.mapsFormScroll / (L.contentHeight - form.height) * (track - thumb);
        d.RBox(box.x + box.width - 6.0f - 3.0f, top, 3.0f, thumb, 1.5f, tk::TextDisabled);
    }

    // 20. to 22. The footer.
    const Rectangle& a = L.apply;
    const float closeX = a.x - 8.0f - 96.0f;
    const float sx = box.x + 16.0f;
    // The status gets what lies between the left margin and the close button: in a dialog 900 wide
    // that button starts at 580, which leaves 580 - 12 - 16 = 552. A longer message is shortened,
    // and the tip carries it in full.
    const float sw = std::max(0.0f, closeX - 12.0f - sx);
    d.Label(d.Fit(status, sw, 12.0f), sx, dialog.footer.y, sw, kFooter, 12.0f, tk::TextSecondary);
    d.Tip(status, sx, dialog.footer.y, sw, kFooter);
    bool closed = false;
    NoteControl(d, "Mapas/Fechar", closeX, a.y, 96.0f, a.height);
    // The apply button is handled only when this one was not clicked, so one frame cannot both
    // close and apply.
    if (tk::Button(d, "Fechar", closeX, a.y, 96.0f, a.height, tk::ButtonStyle{},
                   "Fechar sem aplicar · Esc")) {
        close();
        closed = true;
    } else {
        tk::ButtonStyle apply;
        apply.kind = 1;
        apply.icon = m.mapsNewMap ? kIconCreate : kIconApply;
        const char* text = m.mapsNewMap ? "Criar e abrir mapa" : "Aplicar configurações";
        const char* tip = m.mapsNewMap ? "Cria o mapa ao lado deste e o abre (pergunta antes se há "
                                         "alterações)"
                                       : "Aplica ao mapa aberto; Ctrl Z desfaz";
        if (tk::Button(d, text, a.x, a.y, a.width, a.height, apply, tip)) {
            ApplyMapForm(ctx);
            // ApplyMapForm clears mapsOpen when it has finished with the open map. After a refusal
            // the flag is still set, so the dialog stays with the reason in its footer.
            closed = !m.mapsOpen;
        }
    }
    // 23.
    tk::EndDialog(dialog, closed);
}

}  // namespace quorin::editor
