// The inspector's last groups: "Personagem" (life, animations, wandering),
// "Porta" (the door leaf), "Comportamento" (the asset's behaviour as the
// project's script declares it) and "Dados" (facts of the asset).

#include <algorithm>
#include <cmath>

#include "asset_pipeline/asset_library.h"
#include "studio/lab/script_tools.h"
#include "studio/map_editor.h"
#include "studio/viewport/inspector_panel.h"
#include "studio/viewport/objects.h"
#include "ui/input_router.h"
#include "ui/kit.h"
#include "ui/palette.h"
#include "ui/small_controls.h"

namespace quorin::editor {

namespace {

// The asset's leaf width along x at the object's scale; -1 when unknown.
float LeafWidth(const core::SceneAsset* asset, const core::SceneObject& object) {
    // -1 stands for "unknown": NewDoorLeaf and DoorHingeX answer a negative width with their own
    // defaults, 0.88 m and 0.9 m.
    if (asset == nullptr) return -1.0f;
    // Only the x extent and the x scale count. Bounds from -0.5 to 0.5 at scaleX 0.8 give a leaf
    // 0.8 m wide.
    const float w = (asset->bounds.max.x - asset->bounds.min.x) * object.scaleX;
    // Infinite or NaN bounds, and bounds whose max lies below their min, count as unknown too, so
    // no such number reaches the hinge position. A width of exactly 0 passes as known.
    return std::isfinite(w) && w >= 0.0f ? w : -1.0f;
}

}  // namespace

// The rows unfold in steps: being a character opens the rest, having life opens the health row,
// and a roaming radius above zero opens the walking speed. Each step tests the object after its
// control has run, so the rows appear or go in the same frame as the click.
void InspectorPanel::CharacterGroup(core::SceneObject& object) {
    MapEditor& e = editor_;
    if (!Group("Personagem", e.inspector.characterOpen, "instância")) return;
    const bool enabled = !object.locked;
    const float inner = grid_.width - 24.0f;
    e.NoteControl(ui_, "Detalhes/Este objeto é um personagem", 12.0f, y_ + 3.0f, inner, 20.0f);
    bool character = object.character;
    if (tk::Checkbox(ui_, "Este objeto é um personagem", character, 12.0f, y_ + 3.0f, inner,
                     enabled) &&
        enabled) {
        object.character = character;
        ApplyEdit(object);
    }
    y_ += 26.0f;
    if (object.character) {
        e.NoteControl(ui_, "Detalhes/Tem vida", 12.0f, y_ + 3.0f, inner, 20.0f);
        bool life = object.hasLife;
        if (tk::Checkbox(ui_, "Tem vida", life, 12.0f, y_ + 3.0f, inner, enabled) && enabled) {
            // Only the flag changes. The health value stays in the object, so ticking the box
            // again brings back the old number.
            object.hasLife = life;
            ApplyEdit(object);
        }
        y_ += 26.0f;
        if (object.hasLife) {
            float health = object.life;
            if (NumberRow("Vida", 150, health, 10.0f, 0.0f, 1000000.0f, "", 0, std::string(),
                          enabled) &&
                enabled) {
                object.life = health;
                ApplyEdit(object);
            }
        }
        // AnimationList reads asset_ without a test of its own, so this check has to come before
        // both calls.
        if (asset_ != nullptr && !asset_->clipNames.empty()) {
            AnimationList("Animação inicial", object.initialAnimation, true,
                          "A animação com que o personagem começa", object);
            // Passing false means an empty walking animation shows no clip as chosen, whereas an
            // empty initial animation shows the first one.
            AnimationList("Animação andando", object.walkAnimation, false,
                          "A animação enquanto anda pela área de circulação", object);
            e.NoteControl(ui_, "Detalhes/Reproduzir", 12.0f, y_ + 3.0f, inner, 20.0f);
            bool play = object.animate;
            if (tk::Checkbox(ui_, "Reproduzir", play, 12.0f, y_ + 3.0f, inner, enabled,
                             "Reproduz a animação no editor e no jogo") &&
                enabled) {
                object.animate = play;
                ApplyEdit(object);
            }
            y_ += 26.0f;
            float speed = object.animationSpeed;
            if (NumberRow("Velocidade", 151, speed, 0.1f, 0.0f, 8.0f, "×", 2, std::string(),
                          enabled) &&
                enabled) {
                object.animationSpeed = speed;
                ApplyEdit(object);
            }
        } else {
            Hint("Asset sem animações GLB.", tk::TextMuted, 4.0f);
        }
        float radius = object.roamRadius;
        if (NumberRow("Circulação", 152, radius, 0.5f, 0.0f, 1000.0f, "m", 1,
                      "O raio da área em que o personagem anda; 0 fica parado", enabled) &&
            enabled) {
            object.roamRadius = radius;
            ApplyEdit(object);
        }
        // A radius of 0 means the character stands still, so its walking speed is hidden. The
        // stored speed is kept for when the radius grows again.
        if (object.roamRadius > 0.0f) {
            float walk = object.walkSpeed;
            if (NumberRow("Andar", 153, walk, 0.1f, 0.0f, 20.0f, "m/s", 1, std::string(),
                          enabled) &&
                enabled) {
                object.walkSpeed = walk;
                ApplyEdit(object);
            }
        }
    }
    y_ += 8.0f;
}

// `field` refers to a string inside `object`, so assigning it already updates the object that
// ApplyEdit then receives. Passing a string from elsewhere would apply the object without the
// choice.
void InspectorPanel::AnimationList(const std::string& label, std::string& field,
                                   bool firstIsDefault, const std::string& tooltip,
                                   core::SceneObject& object) {
    const float w = grid_.width;
    ui_.Label(label, 12.0f, y_, w - 24.0f, 20.0f, 12.0f, tk::TextSecondary, 0, true);
    y_ += 20.0f;
    const std::vector<std::string>& clips = asset_->clipNames;
    for (std::size_t i = 0; i < clips.size(); ++i) {
        const std::string& a = clips[i];
        // With the clips "idle" and "walk" and an empty field, "idle" is highlighted in the
        // initial list and nothing in the walking list. The highlight is display only; the field
        // stays empty until a row is clicked.
        const bool selected = a == field || (field.empty() && firstIsDefault && i == 0);
        editor_.NoteControl(ui_, "Detalhes/" + label + "/" + a, 12.0f, y_, w - 24.0f, 24.0f);
        // The id is hashed from the label and the clip name together, because the same clips
        // appear in both lists and the clip name alone would give two rows one id.
        const std::uint32_t r = tk::Row(ui_, HashId(label + a, ui_.idScope), 12.0f, y_, w - 24.0f,
                                        24.0f, selected, false);
        ui_.Icon(95, 24.0f, y_ + 12.0f, 13.0f, selected ? tk::Text : tk::TextMuted);
        ui_.Label(a, 38.0f, y_, w - 54.0f, 24.0f, 13.0f, selected ? tk::Text : tk::TextSecondary,
                  0);
        ui_.Tip(tooltip, 12.0f, y_, w - 24.0f, 24.0f);
        // The row returns a set of bits, of which only the click matters here. A locked object
        // still lists its clips, and this test is what drops the click. Clicking the highlighted
        // default stores its name explicitly.
        if ((r & tk::kRowClicked) != 0 && !object.locked) {
            field = a;
            ApplyEdit(object);
        }
        y_ += 24.0f;
    }
    y_ += 4.0f;
}

// A door exists exactly while object.door holds a value; there is no separate flag. Locked objects
// get one summary line instead of the fields.
void InspectorPanel::DoorGroup(core::SceneObject& object) {
    if (!Group("Porta", editor_.inspector.doorOpen, "instância")) return;
    const bool locked = object.locked;
    const float inner = grid_.width - 24.0f;
    const bool isDoor = object.door.has_value();
    bool checked = isDoor;
    editor_.NoteControl(ui_, "Detalhes/Este objeto é a folha de uma porta", 12.0f, y_ + 3.0f, inner,
                        20.0f);
    if (tk::Checkbox(ui_, "Este objeto é a folha de uma porta", checked, 12.0f, y_ + 3.0f, inner,
                     !locked) &&
        !locked) {
        // The map keeps a door as its part alone, so unchecking drops the
        // part; checking always starts from a fresh leaf either way.
        if (checked) {
            // An unknown width is passed on as -1 and NewDoorLeaf picks its default, so a door can
            // be made even without an asset.
            object.door = NewDoorLeaf(LeafWidth(asset_, object));
        } else {
            object.door.reset();
        }
        ApplyEdit(object);
    }
    y_ += 26.0f;
    // Asked again instead of reusing isDoor, since the checkbox may just have created or removed
    // the part. After a removal, isDoor would still be true and the code below would read an empty
    // optional.
    if (object.door.has_value()) {
        if (locked) {
            ValueRow(
                "Abre até",
                Fmt(object.door->open_angle, 2) + "°" + (object.door->locked ? " · trancada" : ""),
                tk::Text);
        } else {
            // The fields edit this copy, and the whole part is put back once at the end if any of
            // them changed.
            core::SceneDoor door = *object.door;
            bool changed = false;
            tk::PropertyLabel(ui_, "Dobradiça", 12.0f, y_, grid_.label, 26.0f, std::string(), true);
            // The side is not stored but read from the sign of the hinge's x: above zero is right,
            // anything else, zero included, is left.
            int side = door.pivot_x > 0.0f ? 1 : 0;
            if (tk::Segmented(ui_, {"Esquerda", "Direita"}, side, grid_.fieldX, y_ + 1.0f,
                              grid_.fieldW, 24.0f, true)) {
                // The control's 0 and 1 become the -1 and +1 that DoorHingeX expects. The width is
                // measured again here, so the hinge fits the object's present scale.
                door.pivot_x = DoorHingeX(side == 1 ? 1 : -1, LeafWidth(asset_, object));
                changed = true;
            }
            y_ += 26.0f;
            float angle = door.open_angle;
            if (NumberRow("Abre até", 140, angle, 5.0f, -170.0f, 170.0f, "°", 0, std::string(),
                          true)) {
                // The angle goes through a local because values near zero are replaced: 0.4 is
                // stored as 1 and -0.4 as -1, so an edit here cannot leave a door that opens by
                // nothing.
                door.open_angle = DoorOpening(angle);
                changed = true;
            }
            // These rows write straight into the copy, so only the changed flag has to be
            // collected. With `|=` each row is still drawn after an earlier one changed.
            changed |= NumberRow("Velocidade", 141, door.speed, 15.0f, 15.0f, 720.0f, "°/s", 0,
                                 std::string(), true);
            changed |= NumberRow("Alcance", 142, door.radius, 0.1f, 0.5f, 4.0f, "m", 1,
                                 "A distância em que quem anda abre a porta com E", true);
            changed |= NumberRow("Fecha após", 143, door.auto_close, 1.0f, 0.0f, 600.0f, "s", 0,
                                 "0 não fecha sozinha", true);
            // Two checkboxes share the row. A panel 320 wide has inner 296, so each gets 148 and
            // the second starts at 160.
            const float half = std::floor(inner * 0.5f);
            changed |=
                tk::Checkbox(ui_, "Começa aberta", door.start_open, 12.0f, y_ + 3.0f, half, true);
            changed |=
                tk::Checkbox(ui_, "Trancada", door.locked, 12.0f + half, y_ + 3.0f, half, true);
            y_ += 26.0f;
            if (changed) {
                object.door = door;
                ApplyEdit(object);
            }
            Hint("No modo Andar (F4), E abre e fecha.", tk::TextMuted, 4.0f);
        }
    }
    y_ += 8.0f;
}

void InspectorPanel::BehaviourGroup() {
    if (asset_ == nullptr) return;
    const core::AssetBehaviour* profile =
        library_ != nullptr ? library_->Behaviour(asset_->behaviour) : nullptr;
    // The profile may be null, when there is no library or it has no such behaviour. The null is
    // passed on, and view.found decides between the parameters and the warning.
    const BehaviourView view = DescribeBehaviour(profile, asset_->behaviour, asset_->manifest);
    if (!Group("Comportamento", editor_.inspector.behaviourOpen, "somente leitura")) return;
    if (view.found) {
        ValueRow("Comportamento", view.title, tk::Text);
        if (view.fields.empty()) {
            Hint("Sem parâmetros.", tk::TextMuted, 4.0f);
        } else {
            for (const BehaviourField& field : view.fields) {
                // The colour tells where the value comes from, as the hint below explains to the
                // user: bright for the manifest, muted for the script's default.
                ValueRow(field.name, field.value, field.fromManifest ? tk::Text : tk::TextMuted);
            }
            Hint(
                "Claro: do manifesto do asset. Apagado: do script. Para mudar, edite o manifesto "
                "do asset.",
                tk::TextMuted, 4.0f);
        }
    } else {
        ValueRow("Comportamento", view.key, tk::Warning);
        y_ += tk::Notice(ui_, tk::Tone::Warning,
                         "O script do projeto não declara este comportamento: o objeto fica como "
                         "cenário até o script ganhar o bloco.",
                         12.0f, y_, grid_.width - 24.0f) +
              4.0f;
    }
    y_ += 8.0f;
}

void InspectorPanel::DataGroup(const core::SceneObject& object) {
    if (!Group("Dados", editor_.inspector.mapOpen, "somente leitura")) return;
    // While placing, the object is a preview, so its id is left out here as it is in the header.
    if (!placing_) {
        ValueRow("Asset", AssetName(object.asset) + "  ·  #" + std::to_string(object.id), tk::Text);
    }
    ValueRow("Categoria", asset_ != nullptr ? asset_->category : "–", tk::Text);
    // The text is chosen in order: the label the script declares, the bare behaviour key if there
    // is no label, and for an asset without behaviour whether it has a manifest. The tree prefix
    // goes in front of whichever was picked. Without an asset the dash stays.
    std::string kind = "–";
    if (asset_ != nullptr) {
        if (!asset_->behaviour.empty()) {
            const core::AssetBehaviour* profile =
                library_ != nullptr ? library_->Behaviour(asset_->behaviour) : nullptr;
            kind =
                profile != nullptr && !profile->label.empty() ? profile->label : asset_->behaviour;
        } else {
            kind = asset_->manifestPath.empty() ? "Objeto do cenário" : "Objeto da biblioteca";
        }
        if (asset_->treeIndex >= 0) kind = "Árvore montada · " + kind;
    }
    ValueRow("Tipo", kind, tk::Text);
    if (asset_ != nullptr) {
        const BoundingBox& b = asset_->bounds;
        // The size is the asset's own box times the object's scale, with rotation left out: a box
        // 2 m long at scaleX 1.5 shows 3.00 however the object is turned.
        ValueRow("Tamanho",
                 Fmt((b.max.x - b.min.x) * object.scaleX, 2) + " × " +
                     Fmt((b.max.y - b.min.y) * object.scaleY, 2) + " × " +
                     Fmt((b.max.z - b.min.z) * object.scaleZ, 2) + " m",
                 tk::Text);
    }
    ValueRow("Altura do chão", Fmt(ctx_.Height(object.x, object.z), 2) + " m", tk::Text);
    y_ += 8.0f;
}

}  // namespace quorin::editor
