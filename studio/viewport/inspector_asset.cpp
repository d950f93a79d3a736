// The inspector's "Aparência" (draw distance, shadow, tint, colour
// variation), "Colisão do asset" (the shape kept in the asset's package, for
// every placement of it) and "Física" (the object's rigid body).

#include <algorithm>
#include <cmath>

#include "asset_pipeline/asset_library.h"
#include "studio/map_editor.h"
#include "studio/viewport/inspector_panel.h"
#include "studio/viewport/objects.h"
#include "ui/kit.h"
#include "ui/palette.h"
#include "ui/small_controls.h"

namespace quorin::editor {

namespace {

// The six choices in their two rows, with the kind each stores.
const char* const kShapeLabels[6] = {"Caixa", "Círculo", "Tronco", "Malha", "Convexo", "Passagem"};
// Index i here and in kShapeLabels is the same choice, and CollisionGroup draws 0 to 2 as its
// first row and 3 to 5 as its second. Moving an entry means moving it in both arrays, or a label
// would store another shape.
constexpr core::AssetCollision kShapeKinds[6] = {core::kCollisionBox,    core::kCollisionCircle,
                                                 core::kCollisionTrunk,  core::kCollisionMesh,
                                                 core::kCollisionConvex, core::kCollisionPassage};

// The choice of a kind, -1 for a kind no choice stores.
int ShapeChoice(int kind) {
    for (int i = 0; i < 6; ++i) {
        if (kShapeKinds[i] == kind) return i;
    }
    // With -1 neither button row shows a selection, and the read-only row prints a dash.
    return -1;
}

// CollisionGroup passes the kind as it stands after any pick, so the hint follows the new shape at
// once. `hull` matters to the convex case alone.
std::string ShapeHint(int kind, bool hull) {
    switch (kind) {
        case core::kCollisionCircle:
            return "Para rochas, troncos e objetos arredondados.";
        case core::kCollisionPassage:
            return "Piso ou decoração: não bloqueia o personagem.";
        case core::kCollisionMesh:
            return "A forma do próprio modelo: pontes, escadas, arcos. Com corpo, vira caixa.";
        case core::kCollisionConvex:
            return hull ? "O casco do modelo, para corpos que rolam e tombam: barris, pedras, "
                          "caixotes irregulares."
                        : "O casco do modelo. Este pacote é anterior ao casco: recompile-o no "
                          "Editor de assets para usá-lo.";
        case core::kCollisionTrunk:
            return "Para árvores: um cilindro só onde o modelo encosta no chão, então a copa não "
                   "barra.";
        // Box lands here, and so does a kind that ShapeChoice answers with -1.
        default:
            return "Para paredes, móveis e construções.";
    }
}

}  // namespace

// Each control works on a local copy. The object is written and handed to ApplyEdit only when the
// control reports a change and the object is unlocked, so an idle frame edits nothing.
void InspectorPanel::LookGroup(core::SceneObject& object) {
    if (!Group("Aparência", editor_.inspector.lookOpen, "instância")) return;
    const bool enabled = !object.locked;
    float distance = object.draw_distance;
    if (NumberRow("Distância máx.", 160, distance, 5.0f, 0.0f, 5000.0f, "m", 0,
                  "0 é sem limite: o objeto aparece até onde a vista alcança. Com um valor, ele "
                  "deixa de ser desenhado além dessa distância da câmera, no jogo e no editor.",
                  enabled) &&
        enabled) {
        object.draw_distance = distance;
        ApplyEdit(object);
    }
    // The rectangle repeats the one given to the checkbox below; move both together.
    editor_.NoteControl(ui_, "Detalhes/Projeta sombra", 12.0f, y_ + 3.0f, grid_.width - 24.0f,
                        20.0f);
    bool shadow = object.cast_shadow;
    if (tk::Checkbox(ui_, "Projeta sombra", shadow, 12.0f, y_ + 3.0f, grid_.width - 24.0f, enabled,
                     "Desmarcado, o objeto não projeta sombra (continua recebendo a dos outros, e "
                     "a chuva continua batendo nele).") &&
        enabled) {
        object.cast_shadow = shadow;
        ApplyEdit(object);
    }
    // The checkbox leaves y_ alone, so the group steps past its row itself. Without this the tint
    // row would be drawn over it.
    y_ += 26.0f;
    // The row edits a plain array, so the tint is copied in and then written back whole, even when
    // one channel changed.
    float tint[3] = {object.tint[0], object.tint[1], object.tint[2]};
    if (VectorRow("Tinta", 161, tint, 0.05f, 0.0f, 2.0f, "×", 2,
                  "Multiplica a cor do asset em cada canal, em luz linear: 1 em todos é a cor "
                  "dele. Não quebra a instanciação.",
                  true, enabled) &&
        enabled) {
        object.tint = {tint[0], tint[1], tint[2]};
        ApplyEdit(object);
    }
    float variation = object.color_variation;
    if (NumberRow("Variação de cor", 165, variation, 0.02f, -1.0f, 0.5f, "", 2,
                  "Quanto o valor da cor muda de uma cópia para outra, sorteado pelo id (o matiz "
                  "muda junto). −1 usa a do asset (variacao_cor no asset.quorin).",
                  enabled) &&
        enabled) {
        // The stored value goes in beside the edited one because negative values mean "use the
        // asset's own" and are no amounts. Stepping down from 0 gives -0.02, which is stored as
        // -1; stepping up from -1 gives -0.98, which is stored as 0.
        object.color_variation = InspectorColourVariation(object.color_variation, variation);
        ApplyEdit(object);
    }
    y_ += 8.0f;
}

// The object is const because a shape edit goes to the asset's package through library_, not
// through ApplyEdit. The object only tells which asset is meant and whether its own collision is
// on.
void InspectorPanel::CollisionGroup(const core::SceneObject& object) {
    MapEditor& e = editor_;
    if (asset_ == nullptr) return;
    if (!Group("Colisão do asset", e.inspector.collisionOpen, "asset")) return;
    const float inner = grid_.width - 24.0f;
    const std::string name = AssetName(object.asset);
    // The count includes this object, so the wording with a number starts at 2, when some other
    // placement in the map shares the asset. It scans the whole scene each time the open group is
    // drawn.
    const std::size_t k = static_cast<std::size_t>(
        std::count_if(ctx_.document.scene.objects.begin(), ctx_.document.scene.objects.end(),
                      [&](const core::SceneObject& o) { return o.asset == object.asset; }));
    const std::string notice =
        k >= 2 ? "Vale para as " + std::to_string(k) + " colocações de " + name +
                     " neste mapa e para todo mapa que o usa."
               : "Vale para todas as colocações de " + name + ", em qualquer mapa.";
    y_ += tk::Notice(ui_, tk::Tone::Warning, notice, 12.0f, y_, inner) + 8.0f;

    const int index = e.AssetIndex(ctx_, object.asset);
    const bool tree = asset_->treeIndex >= 0;
    // A shape can be written only for an asset that has a library index and a manifest and is not
    // an assembled tree. The others get the read-only row and a hint that gives the reason.
    const bool editable = index >= 0 && !asset_->manifestPath.empty() && !tree;
    // A local copy, so that after a successful write the hint further down already describes the
    // new shape.
    int kind = asset_->collision;
    const int choice = ShapeChoice(kind);
    if (editable) {
        // The six choices are split over two controls, each with its own 0 to 2 index or -1 for no
        // selection. Choice 4 (Convexo) gives first = -1 and second = 1.
        int first = choice >= 0 && choice < 3 ? choice : -1;
        int second = choice >= 3 ? choice - 3 : -1;
        int picked = -1;
        if (tk::Segmented(ui_, {kShapeLabels[0], kShapeLabels[1], kShapeLabels[2]}, first, 12.0f,
                          y_, inner, 24.0f, true)) {
            picked = std::clamp(first, 0, 2);
        }
        if (tk::Segmented(ui_, {kShapeLabels[3], kShapeLabels[4], kShapeLabels[5]}, second, 12.0f,
                          y_ + 28.0f, inner, 24.0f, true)) {
            // Adding 3 turns the second row's index back into an index of kShapeKinds: its last
            // button, 2, becomes 5 (Passagem). The clamp keeps the lookup inside the array.
            picked = 3 + std::clamp(second, 0, 2);
        }
        y_ += 60.0f;
        // Picking the shape already in use writes nothing, so the package is touched only for a
        // real change.
        if (picked >= 0 && kShapeKinds[picked] != kind && library_ != nullptr) {
            if (library_->SetObjectCollision(index, kShapeKinds[picked])) {
                kind = kShapeKinds[picked];
                // The sync is requested only once the package has been written. On failure `kind`
                // keeps its old value and the status line reports the error.
                e.syncRequested = true;
                e.status = std::string("Colisão ") + kShapeLabels[picked] + " gravada em " + name +
                           ": vale para todas as colocações dele.";
            } else {
                e.status = "Não foi possível gravar a colisão no pacote de " + name + ".";
            }
        }
    } else {
        ValueRow("Forma", choice >= 0 ? kShapeLabels[choice] : "—", tk::Text);
        Hint(tree ? "Árvore montada: a colisão é o tronco, e a copa não barra."
                  : "Asset do jogo: a forma vem de quem o registra, e não de um pacote.",
             tk::TextMuted, 4.0f);
    }
    Hint(ShapeHint(kind, !asset_->hullPoints.empty()), tk::TextMuted, 4.0f);
    if (!object.solid) {
        Hint(
            "Este objeto está com Colisão desmarcada (em Geral): a forma só vale com ela "
            "marcada.",
            tk::Warning, 4.0f);
    }
    bool shown = e.showCollision;
    if (tk::Checkbox(ui_, "Mostrar colisão na vista", shown, 12.0f, y_ + 3.0f, inner, true,
                     "Verde é onde se pisa, laranja é o que barra quem anda")) {
        // The command changes the flag; `shown` only feeds the checkbox and is not written back.
        e.Execute(ctx_, Command::ToggleCollisionView, 0);
    }
    y_ += 34.0f;
}

void InspectorPanel::BodyGroup(core::SceneObject& object) {
    if (!Group("Física", editor_.inspector.physicsOpen, "instância")) return;
    const bool locked = object.locked;
    const std::string tip =
        "Nenhum: cenário parado. Dinâmico: cai, bate e empilha. Cinemático: anda pela velocidade "
        "que o jogo lhe dá e empurra sem ser empurrado.";
    tk::PropertyLabel(ui_, "Corpo", 12.0f, y_, grid_.label, 26.0f, tip, !locked);
    // Rounding down keeps the three buttons on whole units inside the field. A panel 320 wide has
    // label 128, fieldX 140 and fieldW 168, so bw is 56: the buttons start at 140, 196 and 252,
    // each 54 wide with a gap of 2.
    const float bw = std::floor(grid_.fieldW / 3.0f);
    static const char* const kBodies[3] = {"Nenhum", "Dinâmico", "Cinemático"};
    for (int k = 0; k < 3; ++k) {
        tk::ButtonStyle style;
        style.fontSize = 12.0f;
        style.enabled = !locked;
        style.active = object.body == k;
        if (tk::Button(ui_, kBodies[k], grid_.fieldX + static_cast<float>(k) * bw, y_ + 1.0f,
                       bw - 2.0f, 24.0f, style) &&
            !locked && object.body != k) {
            // The button's index is cast straight to Body, so the order of kBodies must match the
            // values of that enum.
            object.body = static_cast<core::SceneObject::Body>(k);
            ApplyEdit(object);
        }
    }
    y_ += 26.0f;
    // Tested after the buttons, so choosing a body brings up its rows in the same frame. Choosing
    // "Nenhum" hides mass, friction and bounce but leaves their stored values as they were.
    if (object.body != core::SceneObject::BodyNone) {
        if (locked) {
            ValueRow("Massa", Fmt(object.mass, 2) + " kg", tk::Text);
            ValueRow("Atrito", Fmt(object.friction, 2), tk::Text);
            ValueRow("Quique", Fmt(object.restitution, 2), tk::Text);
        } else {
            float mass = object.mass, friction = object.friction, bounce = object.restitution;
            // The lower limit of 0.001 keeps a typed mass above zero.
            bool changed = NumberRow("Massa", 130, mass, 0.5f, 0.001f, 100000.0f, "kg", 2,
                                     std::string(), true);
            // `|=` calls the row whatever `changed` already holds. A short-circuiting `||` would
            // skip drawing the later rows after an edit in an earlier one.
            changed |= NumberRow("Atrito", 131, friction, 0.05f, 0.0f, 1.0f, "", 2,
                                 "0 escorrega, 1 prende", true);
            changed |= NumberRow("Quique", 132, bounce, 0.05f, 0.0f, 1.0f, "", 2,
                                 "0 não quica, 1 devolve toda a velocidade", true);
            // The three values go back together, so the group makes a single ApplyEdit call for
            // them.
            if (changed) {
                object.mass = mass;
                object.friction = friction;
                object.restitution = bounce;
                ApplyEdit(object);
            }
        }
    }
    Hint("As juntas e a configuração do mundo dinâmico estão no modo Física.", tk::TextMuted, 8.0f);
}

}  // namespace quorin::editor
