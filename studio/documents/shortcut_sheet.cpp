// The shortcut sheet: the fixed table of the editor's keys and gestures and
// the modal overlay "Atalhos do teclado" that shows it with a filter, laid out
// in one to three columns.

#include "studio/documents/shortcut_sheet.h"

#include <algorithm>
#include <array>

#include "core/platform/application_input.h"
#include "studio/map_editor.h"
#include "ui/dialogs.h"
#include "ui/kit.h"
#include "ui/palette.h"
#include "ui/scroll.h"
#include "ui/small_controls.h"
#include "ui/text_field.h"
#include "ui/ui.h"

namespace quorin::editor {

namespace {

constexpr int kKeyEscape = 256;
constexpr int kKeyF1 = 290;

// The order here is the order shown, and a group's or row's position is the index that
// ShortcutLayout stores. A "1-9" in the keys is more than text: ShortcutListed reads it as any one
// digit of that range.
std::vector<ShortcutGroup> BuildSheet() {
    return {
        {"Arquivo e janela",
         {{"Ctrl S", "Salvar"},
          {"Ctrl Shift S", "Salvar como"},
          {"Ctrl K", "Buscar em tudo"},
          {"F1", "Esta folha de atalhos"},
          {"F2", "Executar ou parar o teste"},
          {"F11", "Tela cheia"},
          {"F8", "Renderização"},
          {"F3", "Desempenho"},
          {"F6", "Passe de profundidade (medição)"},
          {"F7", "Caminho de desenho enxuto (medição)"}}},
        {"Edição",
         {{"Ctrl Z", "Desfazer"},
          {"Ctrl Y", "Refazer"},
          {"Ctrl C", "Copiar"},
          {"Ctrl V", "Colar"},
          {"Ctrl Shift V", "Colar no lugar"},
          {"Ctrl D", "Duplicar"},
          {"Delete", "Excluir"},
          {"Ctrl A", "Selecionar tudo"},
          {"Tab", "Limpar seleção"},
          {"Ctrl F", "Buscar na hierarquia"},
          {"Esc", "Cancelar o que está em curso"}}},
        {"Objetos",
         {{"1 2 3 4", "Selecionar, mover, girar, escalar"},
          {"G", "Pegar e mover"},
          {"E", "Girar um passo"},
          {"R", "Girar um passo (como E)"},
          {"Q", "Girar um passo para o outro lado"},
          {"+ -", "Aumentar e diminuir"},
          {"Page Up", "Subir um passo da grade"},
          {"Page Down", "Descer um passo da grade"},
          {"H", "Ocultar ou mostrar"},
          {"V", "Ver em 3D"},
          {"F", "Enquadrar a seleção"},
          {"Shift clique", "Somar à seleção"},
          {"Ctrl clique", "Tirar da seleção"},
          {"Ctrl arrastar", "Inverter o encaixe"}}},
        {"Hierarquia (com o foco nela)",
         {{"↑ ↓", "Linha anterior e seguinte"},
          {"Shift ↑ ↓", "Estender a seleção"},
          {"←", "Recolher, ou subir ao pai"},
          {"→", "Expandir, ou descer ao primeiro filho"}}},
        {"Câmera",
         {{"Botão direito", "Orbitar; voando, olhar"},
          {"Botão do meio", "Arrastar a vista"},
          {"W A S D", "Mover; voando, voar"},
          {"Roda", "Aproximar; voando, avançar"},
          {"Shift F", "Câmera livre (voo)"},
          {"F4", "Andar no mapa com a colisão do jogo"},
          {"Q E + direito", "Descer e subir voando"},
          {"Direito + roda", "Velocidade, voando"},
          {"Num 7", "Vista de topo"},
          {"Num 1", "Vista frontal"},
          {"Num 3", "Vista lateral"},
          {"Num 5", "Projeção ortográfica"},
          {"Ctrl 1-9", "Guardar a vista"},
          {"Shift 1-9", "Voltar à vista guardada"},
          {"E andando", "Abrir ou fechar a porta à frente"},
          {"Shift andando", "Correr"}}},
        {"Terreno",
         {{"T", "Entrar e sair do Terreno"},
          {"1-9", "Pincel, camada ou planta"},
          {"0", "Colocar água na altura apontada"},
          {"[ ]", "Tamanho do pincel"},
          {"Ctrl roda", "Tamanho do pincel"},
          {"Shift arrastar", "Inverter o pincel"}}},
        {"Visualizador de asset",
         {{"← →", "Asset anterior e próximo"},
          {"M", "Malha em arame"},
          {"R", "Reiniciar a câmera"},
          {"Arrastar", "Girar o modelo"},
          {"Roda", "Aproximar"},
          {"Esc", "Fechar"}}},
        {"Laboratório de física",
         {{"Espaço", "Rodar ou pausar"}, {"R", "Reiniciar o experimento"}, {"Esc", "Fechar"}}},
        {"Perguntas e diálogos",
         {{"Enter", "Primeira resposta (Salvar, Recuperar)"},
          {"Esc", "Cancelar a pergunta de sair; a de recuperar espera um botão"},
          {"Tab", "Próximo campo no diálogo Mapas"}}},
    };
}

// A given input replaces the live keyboard entirely; the application's own state is asked only
// when the pointer is null.
bool KeyPressedIn(const EditorInput* input, int key) {
    if (input)
        return std::find(input->pressed.begin(), input->pressed.end(), key) != input->pressed.end();
    return core::platform::ApplicationInput().KeyPressed(key);
}

}  // namespace

const std::vector<ShortcutGroup>& ShortcutSheet() {
    // A function-local static: the first call is serialised by the language.
    static const std::vector<ShortcutGroup> sheet = BuildSheet();
    return sheet;
}

// "Ctrl 4" is listed through the row "Ctrl 1-9": the range starts at p = 5, the text has 6 bytes,
// the first five are equal and '4' is in range. "Ctrl 0" fails on the digit and "Ctrl 45" on the
// length.
bool ShortcutListed(std::string_view keys) {
    for (const ShortcutGroup& group : ShortcutSheet()) {
        for (const ShortcutRow& row : group.rows) {
            if (row.keys == keys) return true;
            const std::size_t p = row.keys.find("1-9");
            // The length test comes first because it is what makes keys[p] a valid read, and it
            // also makes the digit the text's last byte.
            if (p == std::string::npos || keys.size() != p + 1) continue;
            const char last = keys[p];
            if (keys.substr(0, p) == std::string_view(row.keys).substr(0, p) && last >= '1' &&
                last <= '9') {
                return true;
            }
        }
    }
    return false;
}

// Going byte by byte is sound for UTF-8, since no byte of a multi-byte character falls between 'A'
// and 'Z'. The length never changes.
std::string ShortcutFolded(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Depends only on its arguments and the fixed table. Groups are taken in table order, reduced to
// their matching rows, and each is put in the column that is shortest at that moment.
ShortcutLayout LayoutShortcuts(float canvasWidth, std::string_view filter) {
    ShortcutLayout layout;
    // A canvas of 1280 gives a width of 1080, three columns and (1080 - 32 - 48) / 3 = 333.3 for
    // each. One of 800 gives 768, two columns of 356; one of 600 gives 568 and a single column of
    // 536.
    layout.width = std::min(canvasWidth - 32.0f, 1080.0f);
    layout.columns = layout.width >= 880.0f ? 3 : layout.width >= 600.0f ? 2 : 1;
    layout.columnWidth = (layout.width - 32.0f - 24.0f * static_cast<float>(layout.columns - 1)) /
                         static_cast<float>(layout.columns);
    const std::string folded = ShortcutFolded(filter);
    std::array<float, 3> heights{};
    const std::vector<ShortcutGroup>& sheet = ShortcutSheet();
    for (std::size_t g = 0; g < sheet.size(); ++g) {
        const ShortcutGroup& group = sheet[g];
        ShortcutLayout::Placed placed;
        placed.group = static_cast<int>(g);
        // A filter found in the title keeps all of the group's rows, including those that do not
        // contain it themselves.
        const bool titleMatches =
            !folded.empty() && ShortcutFolded(group.title).find(folded) != std::string::npos;
        for (std::size_t r = 0; r < group.rows.size(); ++r) {
            const ShortcutRow& row = group.rows[r];
            if (folded.empty() || titleMatches ||
                ShortcutFolded(row.keys).find(folded) != std::string::npos ||
                ShortcutFolded(row.description).find(folded) != std::string::npos) {
                placed.rows.push_back(static_cast<int>(r));
            }
        }
        // A group without a matching row takes no column space, so the ones after it close up.
        // When this happens to every group the list stays empty, which DrawShortcuts answers with
        // a message.
        if (placed.rows.empty()) continue;
        int column = 0;
        for (int c = 1; c < layout.columns; ++c) {
            // Strictly less, so a tie goes to the column further left. Unfiltered in three
            // columns, the first three groups reach 284, 308 and 380; the fourth, 140 high, goes
            // under the first (424), the fifth, 428 high, under the second (736), which ends as
            // the tallest.
            if (heights[static_cast<std::size_t>(c)] < heights[static_cast<std::size_t>(column)]) {
                column = c;
            }
        }
        placed.column = column;
        placed.top = heights[static_cast<std::size_t>(column)];
        // 28 for the title and its line, 24 for each row and 16 of space before the next group.
        // DrawShortcuts steps by the same 28 and 24, so these change together or groups overlap.
        heights[static_cast<std::size_t>(column)] +=
            static_cast<float>(placed.rows.size()) * 24.0f + 28.0f + 16.0f;
        layout.groups.push_back(std::move(placed));
    }
    const float tallest = *std::max_element(heights.begin(), heights.end());
    // The floor keeps room for the "no match" line, which ends 30 units down, when there are no
    // groups at all.
    layout.contentHeight = std::max(tallest, 40.0f);
    return layout;
}

// The keys are tested before the mouse and end the call. As F1 closes the sheet here, a press of
// F1 that opens it must not also reach this method, or it would close again at once.
void MapEditor::UpdateShortcuts(const EditorInput* input) {
    if (KeyPressedIn(input, kKeyEscape) || KeyPressedIn(input, kKeyF1)) {
        shortcuts.shortcutsOpen = false;
        return;
    }
    bool pressed;
    Vector2 at;
    if (input) {
        pressed = input->leftPressed != 0;
        at = input->mouse;
    } else {
        pressed = core::platform::ApplicationInput().MouseButtonPressed(0);
        at = core::platform::ApplicationInput().MousePosition();
    }
    // The rectangle is the one DrawShortcuts stored when it last ran, so the click is judged
    // against the sheet as it was shown.
    const Rectangle& r = shortcuts.sheet;
    const bool inside = at.x >= r.x && at.x < r.x + r.width && at.y >= r.y && at.y < r.y + r.height;
    if (pressed && !inside) shortcuts.shortcutsOpen = false;
}

// The layout is made from the filter as it stands before the search field runs, so text typed in
// this draw regroups the rows in the next one.
void MapEditor::DrawShortcuts(const UI& ui) {
    const Vector2 canvas = tk::CanvasSize(ui);
    const ShortcutLayout layout = LayoutShortcuts(canvas.x, shortcuts.filter);
    // 156 covers what surrounds the list, the filter's 40 and the footer's 48 among it. The full
    // three-column list needs 736 + 156 = 892: a canvas 1080 high shows it whole, while one of 720
    // limits the sheet to 688 and the list scrolls.
    const float height = std::min(layout.contentHeight + 156.0f, canvas.y - 32.0f);
    tk::Dialog dialog = tk::BeginDialog(ui, "Atalhos do teclado", layout.width, height, 48.0f);
    const UI& d = dialog.ui;
    // Stored through d.R because UpdateShortcuts compares it with the mouse position as it comes,
    // and before the close button's early return so that it is set on every draw.
    shortcuts.sheet = d.R(dialog.frame.x, dialog.frame.y, dialog.frame.width, dialog.frame.height);
    const Rectangle& f = dialog.frame;
    if (tk::IconButton(d, 29, f.x + f.width - 36.0f, f.y + 8.0f, 28.0f, 28.0f,
                       "Fechar · Esc ou F1")) {
        shortcuts.shortcutsOpen = false;
        // This early way out must end the dialog itself; the scroll area has not been begun yet,
        // so there is nothing else to end.
        tk::EndDialog(dialog, true);
        return;
    }
    const Rectangle& c = dialog.content;
    tk::SearchField(d, HashId("atalhos-filtro", d.idScope), shortcuts.filter, c.x, c.y,
                    std::min(0.45f * c.width, 300.0f), 24.0f, "Filtrar atalhos...");
    d.Label("Ctrl K busca qualquer comando pelo nome", c.x, c.y, c.width, 24.0f, 12.0f,
            tk::TextMuted, 2);
    tk::Separator(d, c.x, c.y + 32.0f, c.width);
    const float scrollTop = c.y + 40.0f;
    const float scrollHeight = std::max(20.0f, c.height - 40.0f);
    UI inner = tk::BeginScroll(d, shortcuts.scroll, c.x, scrollTop, c.width, scrollHeight);
    const std::vector<ShortcutGroup>& sheet = ShortcutSheet();
    for (const ShortcutLayout::Placed& placed : layout.groups) {
        const ShortcutGroup& group = sheet[static_cast<std::size_t>(placed.group)];
        const float gx = c.x + static_cast<float>(placed.column) * (layout.columnWidth + 24.0f);
        const float gy = scrollTop + placed.top;
        inner.Label(group.title, gx, gy, layout.columnWidth, 22.0f, 13.0f, tk::Text, 0, true);
        // Dividing by the scale keeps the line one pixel thick however large the interface is
        // drawn.
        inner.Box(gx, gy + 22.0f, layout.columnWidth, 1.0f / inner.scale, tk::Seam);
        float y = gy + 28.0f;
        for (const int r : placed.rows) {
            const ShortcutRow& row = group.rows[static_cast<std::size_t>(r)];
            const float textWidth = inner.Width(row.keys, 12.0f);
            // The keys' width plus 7 of padding on each side, at least 28 and at most 46% of the
            // column: 153.3 in a column of 333.3. The inner max keeps the upper bound from falling
            // below 28, since std::clamp is undefined when its bounds cross.
            const float chip =
                std::clamp(textWidth + 14.0f, 28.0f, std::max(28.0f, 0.46f * layout.columnWidth));
            inner.Frame(gx, y + 2.0f, chip, 18.0f, 2.0f, tk::Raised, tk::ControlBorder);
            // False once the 46% limit has cut the chip below its text; the label then changes
            // alignment, and the tip below still gives the keys in full.
            const bool fits = textWidth <= chip - 14.0f;
            inner.Label(row.keys, gx + 7.0f, y + 2.0f, chip - 14.0f, 18.0f, 12.0f, tk::Text,
                        fits ? 1 : 0);
            inner.Label(row.description, gx + chip + 8.0f, y, layout.columnWidth - chip - 8.0f,
                        22.0f, 13.0f, tk::TextSecondary);
            inner.Tip(row.keys + ": " + row.description, gx, y, layout.columnWidth, 24.0f);
            y += 24.0f;
        }
    }
    if (!shortcuts.filter.empty() && layout.groups.empty()) {
        inner.Label("Nenhum atalho com \"" + shortcuts.filter + "\".", c.x, scrollTop + 8.0f,
                    c.width, 22.0f, 13.0f, tk::TextMuted);
    }
    // Gets the whole height of the list, not the visible part, so that the scroll range covers the
    // tallest column.
    tk::EndScroll(inner, d, shortcuts.scroll, c.x, scrollTop, c.width, scrollHeight,
                  layout.contentHeight);
    d.Label("F1 ou Esc fecham  ·  um clique fora também", dialog.footer.x + 16.0f, dialog.footer.y,
            f.width - 32.0f, 48.0f, 12.0f, tk::TextMuted);
    const bool closed = tk::Button(d, "Fechar", f.x + f.width - 16.0f - 96.0f,
                                   dialog.footer.y + (48.0f - 28.0f) / 2.0f, 96.0f, 28.0f);
    // The flag is cleared before EndDialog is told of the closing, the same order as for the
    // button in the title bar.
    if (closed) shortcuts.shortcutsOpen = false;
    tk::EndDialog(dialog, closed);
}

}  // namespace quorin::editor
