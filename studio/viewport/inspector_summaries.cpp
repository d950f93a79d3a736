// The inspector's views that edit no object: nothing selected, the terrain,
// the environment, several objects, and the map summary three of them hold.

#include <algorithm>
#include <limits>
#include <set>

#include "asset_pipeline/asset_library.h"
#include "studio/assets/environment.h"
#include "studio/map_editor.h"
#include "studio/viewport/inspector_panel.h"
#include "studio/viewport/objects.h"
#include "ui/kit.h"
#include "ui/palette.h"
#include "ui/small_controls.h"
#include "ui/text_field.h"

namespace quorin::editor {

// The open flag passed to MapSummary lives in the editor's inspector state, so folding survives
// this one-draw panel. EnvironmentView passes the same mapOpen, so folding the map here folds it
// there too.
void InspectorPanel::NothingView() {
    Header(67, 0, "Nada selecionado", "clique num objeto na vista ou na Hierarquia");
    Hint(
        "Clique numa casa, árvore ou objeto para editar. Para colocar, escolha um asset no "
        "painel Conteúdo: a prévia acompanha o ponteiro e Esc cancela.",
        tk::TextMuted, 8.0f);
    MapSummary("Mapa", editor_.inspector.mapOpen);
}

void InspectorPanel::TerrainView() {
    Header(60, 0, "Terreno", "a superfície do mapa");
    // The terrain view keeps its own flag, terrainOpen, so folding its summary leaves the map
    // group of the other views as it was.
    MapSummary("Terreno", editor_.inspector.terrainOpen);
    Hint(
        "Relevo, materiais, plantas e água têm as ferramentas no painel Ferramentas; o modo "
        "escolhe qual.",
        tk::TextMuted, 8.0f);
}

void InspectorPanel::EnvironmentView() {
    const core::Scene& scene = ctx_.document.scene;
    const core::Environment& env = scene.environment;
    Header(scene.night ? 31 : 30, 0, "Ambiente", "o céu do mapa, no editor e no jogo");
    // The panel's own Group moves the cursor whether it opens or not, so a closed group needs no
    // else branch here.
    if (Group("Céu do mapa", editor_.inspector.skyOpen, "somente leitura")) {
        // The name table is read only for an index from 0 to 3; any other result, -1 for example,
        // shows "Personalizado" instead of reading outside it.
        const int preset = editor_.EnvironmentPreset(env);
        ValueRow("Predefinição",
                 preset >= 0 && preset < 4 ? SkyPresetNames[preset] : "Personalizado", tk::Text);
        ValueRow("Céu", env.skybox.empty() ? "desenhado" : "panorama importado", tk::Text);
        ValueRow("Sol", Fmt(env.hour, 1) + " h · " + Fmt(env.sunIntensity, 2) + " ×", tk::Text);
        ValueRow("Lua", MoonText(env.moonPhase), tk::Text);
        ValueRow("Névoa", FogText(env.fog), tk::Text);
        ValueRow("Chuva", RainText(env.rain), tk::Text);
        Hint(
            "Os controles estão no painel Ferramentas. Cada ajuste entra no desfazer (Ctrl Z); "
            "Esc volta aos objetos.",
            tk::TextMuted, 8.0f);
    }
    MapSummary("Mapa", editor_.inspector.mapOpen);
}

// Calls tk::Group directly instead of the panel's Group, so it has to advance y_ itself: 26 when
// closed, 30 when open. A missing step would draw the next rows over this header.
void InspectorPanel::MapSummary(const std::string& title, bool& open) {
    if (!tk::Group(ui_, title, 0.0f, y_, grid_.width, open, "mapa", -1)) {
        y_ += 26.0f;
        return;
    }
    y_ += 30.0f;
    const core::Scene& scene = ctx_.document.scene;
    const core::Terrain& terrain = scene.terrain;
    const float fx = grid_.fieldX, fw = grid_.fieldW;
    tk::PropertyLabel(ui_, "Nome", 12.0f, y_, grid_.label, 26.0f,
                      "Nome do mapa: muda em Arquivo > Configurações do mapa", true);
    // Clicks on the name and on the size are only recorded while drawing. The dialog opens after
    // the last row, so all the rows are read from the scene first and OpenMaps runs at most once.
    const bool nameClicked =
        tk::TextDisplay(ui_, scene.name, "Nome do mapa", false, fx, y_ + 1.0f, fw, 24.0f, -1,
                        "Configurações do mapa: nome, tamanho e faixa de altura");
    y_ += 26.0f;
    tk::PropertyLabel(ui_, "Tamanho", 12.0f, y_, grid_.label, 26.0f, std::string(), true);
    tk::ButtonStyle plain;
    plain.fontSize = 13.0f;
    const bool sizeClicked =
        tk::Button(ui_, Fmt(terrain.width, 0) + " × " + Fmt(terrain.depth, 0) + " m", fx, y_ + 1.0f,
                   fw, 24.0f, plain, "Abrir as configurações do mapa para mudar o tamanho");
    y_ += 26.0f;
    ValueRow("Faixa de altura",
             Fmt(terrain.minHeight, 2) + " a " + Fmt(terrain.maxHeight, 2) + " m", tk::Text);
    // The terrain has a single sample count for both sides, so 257 reads "257 × 257".
    const std::string n = std::to_string(terrain.samples);
    ValueRow("Resolução", n + " × " + n, tk::Text);
    ValueRow("Objetos", std::to_string(scene.objects.size()), tk::Text);
    y_ += 8.0f;
    if (nameClicked || sizeClicked) editor_.OpenMaps(ctx_, false);
}

// Works on copies taken in selection order. An id whose object no longer exists is skipped by
// SelectedObjects, so the count can be smaller than the selection list.
void InspectorPanel::GroupView() {
    MapEditor& e = editor_;
    const std::vector<core::SceneObject> objects = e.SelectedObjects(ctx_.document);
    const std::size_t n = objects.size();
    Header(112, 0, std::to_string(n) + " objetos selecionados",
           "os campos editam um objeto por vez");
    // Closing the group also hides the hint and the four buttons, because everything below is
    // skipped.
    if (!Group("Seleção", e.inspector.transformOpen, "grupo")) return;
    std::set<std::string> assets;
    std::size_t solid = 0, hidden = 0, locked = 0;
    // The extremes start reversed, the minimum at the largest float and the maximum at the lowest,
    // so the first object replaces both. The Z pair copies these starting values and must be set
    // before the loop.
    float minX = std::numeric_limits<float>::max(), maxX = std::numeric_limits<float>::lowest();
    float minZ = minX, maxZ = maxX;
    for (const core::SceneObject& o : objects) {
        assets.insert(o.asset);
        if (o.solid) ++solid;
        if (!o.visible) ++hidden;
        if (o.locked) ++locked;
        minX = std::min(minX, o.x);
        maxX = std::max(maxX, o.x);
        minZ = std::min(minZ, o.z);
        maxZ = std::max(maxZ, o.z);
    }
    // Without this check an empty list would make back() undefined and the area would be computed
    // from the untouched extremes.
    if (!objects.empty()) {
        // The last selected object counts as the main one; SelectionAxes also takes its axes from
        // the last id.
        const core::SceneObject& last = objects.back();
        ValueRow("Principal", ObjectName(last) + "  #" + std::to_string(last.id), tk::Text);
        ValueRow("Tipos",
                 assets.size() == 1 ? std::string("1 asset")
                                    : std::to_string(assets.size()) + " assets diferentes",
                 tk::Text);
        // The span runs between object positions and ignores their size: two objects at x 2 and x
        // 5 with equal z give 3 by 0.
        ValueRow("Área", Fmt(maxX - minX, 2) + " × " + Fmt(maxZ - minZ, 2) + " m", tk::Text);
        ValueRow("Colisão",
                 solid == n   ? std::string("todos")
                 : solid == 0 ? std::string("nenhum")
                              : std::to_string(solid) + " de " + std::to_string(n),
                 tk::Text);
        if (hidden != 0) ValueRow("Ocultos", std::to_string(hidden), tk::Text);
        // One locked object is enough for GizmoShown to hide the handles of the whole selection.
        if (locked != 0) {
            ValueRow("Travados", std::to_string(locked) + " · o grupo não se move", tk::Warning);
        }
    }
    y_ += 4.0f;
    Hint("Mover, Girar e Escalar agem no grupo inteiro e mantêm a forma dele.", tk::TextMuted,
         8.0f);
    // Two columns share the width less a 12 margin on each side and a gap of 4. At width 300 each
    // is 136 wide, the second starts at 152 and ends at 288, which leaves 12 again.
    const float bw = std::floor((grid_.width - 24.0f - 4.0f) / 2.0f);
    const float right = 12.0f + bw + 4.0f;
    struct GroupButton {
        const char* label;
        int kind;
        int icon;
        const char* tooltip;
        Command command;
        float x, dy;
    };
    const GroupButton buttons[4] = {
        {"Enquadrar", 0, 58, "Enquadrar a seleção · F", Command::FrameSelection, 12.0f, 0.0f},
        {"Limpar seleção", 0, 29, "Limpar a seleção · Tab", Command::ClearSelection, right, 0.0f},
        {"Duplicar", 0, 22, "Duplicar o grupo · Ctrl D", Command::Duplicate, 12.0f, 28.0f},
        {"Excluir", 3, 21, "Excluir o grupo · Delete", Command::Delete, right, 28.0f}};
    // The click is kept until every button is drawn and the cursor has moved, so a command such as
    // Delete cannot change the selection halfway through the panel.
    Command chosen = Command::None;
    for (const GroupButton& b : buttons) {
        tk::ButtonStyle style;
        style.kind = b.kind;
        style.icon = b.icon;
        style.fontSize = 13.0f;
        if (tk::Button(ui_, b.label, b.x, y_ + b.dy, bw, 24.0f, style, b.tooltip)) {
            chosen = b.command;
        }
    }
    // 28 reaches the second button row; 36 covers its height of 24 and a gap of 12.
    y_ += 28.0f + 36.0f;
    if (chosen != Command::None) e.Execute(ctx_, chosen, 0);
}

}  // namespace quorin::editor
