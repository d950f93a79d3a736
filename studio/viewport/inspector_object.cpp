// The inspector's object view: its order of groups, the header band, "Geral"
// (name, parent, solid, shown and locked) and "Transformação" (position,
// rotation and scale with the proportional lock).

#include <algorithm>
#include <cmath>

#include "asset_pipeline/asset_library.h"
#include "studio/map_editor.h"
#include "studio/viewport/inspector_panel.h"
#include "studio/viewport/objects.h"
#include "ui/kit.h"
#include "ui/palette.h"
#include "ui/shapes.h"
#include "ui/small_controls.h"
#include "ui/text_field.h"

namespace quorin::editor {

namespace {

// Degrees per radian. Rotations are stored in radians and shown in degrees, so 1.5708 appears as
// 90.0; InspectorAngle makes the way back after an edit.
constexpr float kDegrees = 57.295776f;

}  // namespace

// asset_ has to be set before any group runs, because the header and most groups read it instead
// of looking the asset up again. It may be null. The groups then draw one below the other by
// advancing y_, so the order of the calls is the order on screen. A preview skips look, collision,
// body and door.
void InspectorPanel::ObjectView(core::SceneObject& object) {
    asset_ = AssetOf(object.asset);
    ObjectHeader(object);
    GeneralGroup(object);
    TransformGroup(object);
    if (!placing_) LookGroup(object);
    const bool rigged = asset_ != nullptr && !asset_->characterModel.empty();
    // A preview gets the character group whatever its asset. A placed object needs to be marked as
    // a character or to have an asset with a character model.
    if (object.character || rigged || placing_) CharacterGroup(object);
    if (!placing_ && asset_ != nullptr) CollisionGroup(object);
    if (!placing_) BodyGroup(object);
    if (!placing_) DoorGroup(object);
    if (asset_ != nullptr && !asset_->behaviour.empty()) BehaviourGroup();
    DataGroup(object);
}

void InspectorPanel::ObjectHeader(const core::SceneObject& object) {
    int shape = 2;
    if (asset_ != nullptr) {
        const core::AssetBehaviour* profile = library_ != nullptr && !asset_->behaviour.empty()
                                                  ? library_->Behaviour(asset_->behaviour)
                                                  : nullptr;
        // Without a profile the word is empty, matches neither name below, and the default shape 2
        // stays.
        const std::string word = profile != nullptr ? profile->icon : std::string();
        // This test comes first, so an asset of kind 1 gets shape 4 even when its script asks for
        // "esfera".
        if (asset_->kind == 1 || word == "folha") {
            shape = 4;
        } else if (word == "esfera") {
            shape = 3;
        }
    }
    int icon = ShapeIcon(static_cast<Shape>(shape));
    // An icon the interface lacks becomes -1. The shape is passed to Header as well, so it still
    // has something to go by.
    if (icon < 0 || !ui_.HasIcon(icon)) icon = -1;
    std::string subtitle;
    if (!placing_) {
        subtitle = AssetName(object.asset) + "  ·  #" + std::to_string(object.id);
    } else if (placedCount_ == 1) {
        subtitle = "prévia · clique no terreno para confirmar";
    } else {
        subtitle = "prévia de " + std::to_string(placedCount_) + " · clique para confirmar";
    }
    Header(icon, shape, ObjectName(object), subtitle);
}

// A preview shows only the collision toggle; name, parent, visibility and lock belong to objects
// already in the map.
void InspectorPanel::GeneralGroup(core::SceneObject& object) {
    MapEditor& e = editor_;
    if (!Group("Geral", e.inspector.generalOpen, placing_ ? "prévia" : "instância")) return;
    const float fx = grid_.fieldX, fw = grid_.fieldW, w = grid_.width;
    if (!placing_) {
        // The name: the editor's frame types into the box over the field.
        tk::PropertyLabel(ui_, "Nome", 12.0f, y_, grid_.label, 26.0f,
                          "O nome desta instância; vazio, ela aparece pelo nome do asset", true);
        // A rename can run in this field or in a row elsewhere, and renameInRow tells which. This
        // field shows the typing buffer only when the rename is its own and targets this object.
        const bool inRow = e.gesture.renameTarget != 0 && e.gesture.renameInRow;
        const bool editing = e.gesture.renameTarget == object.id && !inRow;
        if (!inRow) {
            const Rectangle r = ui_.R(fx, y_ + 1.0f, fw, 24.0f);
            // The text box must not stick out of the scrolled area, so a field that is partly cut
            // off gives an empty rectangle. With a clip from 100 to 500, a field at 490 that is 24
            // high ends at 514 and is rejected.
            const bool inside = !ui_.clipping || (r.y >= ui_.clip.y &&
                                                  r.y + r.height <= ui_.clip.y + ui_.clip.height);
            e.renameRect = inside ? r : Rectangle{};
        }
        const std::string placeholder = AssetName(object.asset) + " · sem nome";
        if (tk::TextDisplay(ui_, editing ? e.textBuffer : object.name, placeholder, editing, fx,
                            y_ + 1.0f, fw, 24.0f, -1,
                            "Nome desta instância. Clique para digitar; Enter confirma.") &&
            !editing) {
            e.BeginRename(ctx_, object.id, false);
        }
        y_ += 26.0f;

        // The parent, chosen from popup menu 19.
        const std::string tip =
            "Dentro de outro objeto, este acompanha o pai: posição, giro e escala passam a ser no "
            "espaço dele.";
        tk::PropertyLabel(ui_, "Pai", 12.0f, y_, grid_.label, 26.0f, tip, true);
        // Parent 0 means none. An id that Find cannot resolve gives null as well and shows the
        // same "Nenhum" text.
        const core::SceneObject* parent =
            object.parent != 0 ? ctx_.document.Find(object.parent) : nullptr;
        const std::string value = parent != nullptr
                                      ? ObjectName(*parent) + "  #" + std::to_string(parent->id)
                                      : std::string("Nenhum: solto no mapa");
        if (object.locked) {
            ui_.Label(value, fx, y_, fw, 26.0f, 13.0f, tk::TextSecondary, 2);
        } else {
            const bool open = e.menus.openMenu == 19;
            const bool hovered = ui_.Hover(fx, y_ + 1.0f, fw, 24.0f);
            const Color fill = open ? tk::PressedBg : hovered ? tk::HoverBg : tk::Raised;
            const Color border = open ? tk::Focus : tk::ControlBorder;
            ui_.Frame(fx, y_ + 1.0f, fw, 24.0f, 2.0f, fill, border);
            ui_.Label(value, fx + 8.0f, y_ + 1.0f, fw - 26.0f, 24.0f, 13.0f, tk::Text, 0);
            ui_.Icon(16, fx + fw - 11.0f, y_ + 13.0f, 10.0f, tk::TextSecondary);
            ui_.Tip(tip, fx, y_ + 1.0f, fw, 24.0f);
            if (hovered) {
                tk::SetCursor(tk::kCursorHand);
                if (ui_.LeftPressed()) {
                    const Vector2 p = ui_.P(fx, y_ + 25.0f);
                    // The point is divided by the scale before it goes to Menu. The fallback to 1
                    // keeps a scale of zero from dividing.
                    const float s = ui_.scale > 0.0f ? ui_.scale : 1.0f;
                    // The menu opens just under the field and is at least 260 wide, even where the
                    // field is narrower.
                    e.Menu(19, p.x / s, p.y / s + 2.0f, std::max(fw, 260.0f));
                }
            }
        }
        y_ += 26.0f;
    }
    // The three toggles; shown and locked go through the flag operation.
    const float col = std::floor((w - 24.0f) / 3.0f);
    bool solid = object.solid;
    if (tk::Checkbox(ui_, "Colisão", solid, 12.0f, y_ + 3.0f, col, true,
                     "Marcado, o objeto barra quem anda; a forma é a do asset (grupo Colisão do "
                     "asset)")) {
        object.solid = solid;
        ApplyEdit(object);
    }
    if (!placing_) {
        bool shown = object.visible;
        if (tk::Checkbox(ui_, "Visível", shown, 12.0f + col, y_ + 3.0f, col, true,
                         "Oculto, o objeto continua no mapa e no jogo, sem ser desenhado.")) {
            e.SetObjectFlag(ctx_, {object.id}, MapEditor::ObjectFlag::Shown, shown);
            // SetObjectFlag works by id, so this object is updated by hand too. The later groups
            // read and apply the same object, and a stale flag here could put the old value back.
            object.visible = shown;
        }
        bool locked = object.locked;
        if (tk::Checkbox(ui_, "Travado", locked, 12.0f + 2.0f * col, y_ + 3.0f, col, true,
                         "Travado, a vista não o pega e nada o move nem exclui.")) {
            e.SetObjectFlag(ctx_, {object.id}, MapEditor::ObjectFlag::Locked, locked);
            // Needed in the same frame: the groups drawn after this one choose between editable
            // and read-only rows by object.locked.
            object.locked = locked;
        }
    }
    y_ += 34.0f;
}

// The rows collect their edits in the object and set `changed`; one ApplyEdit at the end covers
// position, rotation and scale together.
void InspectorPanel::TransformGroup(core::SceneObject& object) {
    MapEditor& e = editor_;
    if (!Group("Transformação", e.inspector.transformOpen, "instância")) return;
    // A preview stays editable even if it carries the locked flag, since it still has to be
    // adjusted before it is placed.
    if (object.locked && !placing_) {
        ValueRow("Posição",
                 Fmt(object.x, 2) + ", " + Fmt(object.y, 2) + ", " + Fmt(object.z, 2) + " m",
                 tk::Text);
        ValueRow("Rotação",
                 Fmt(object.pitch * kDegrees, 1) + "°, " + Fmt(object.yaw * kDegrees, 1) + "°, " +
                     Fmt(object.roll * kDegrees, 1) + "°",
                 tk::Text);
        ValueRow(
            "Escala",
            Fmt(object.scaleX, 2) + " × " + Fmt(object.scaleY, 2) + " × " + Fmt(object.scaleZ, 2),
            tk::Text);
        y_ += tk::Notice(ui_, tk::Tone::Information,
                         "Travado: desmarque Travado (em Geral) para editar.", 12.0f, y_,
                         grid_.width - 24.0f) +
              16.0f;
        return;
    }
    // Only the move step depends on snapping. Rotation and scale use their set steps either way.
    const float moveStep = e.snapping ? e.steps.move : 0.1f;
    bool changed = false;
    // The pointer decides x and z of a preview, so they are only shown, and the height is the one
    // coordinate to edit.
    if (placing_) {
        ValueRow("Posição",
                 "segue o ponteiro · " + Fmt(object.x, 1) + ", " + Fmt(object.z, 1) + " m",
                 tk::TextMuted);
        float height = object.y;
        if (NumberRow("Altura (Y)", 105, height, moveStep, -0.5f, 15.0f, "m", 2,
                      "A altura sobre o chão de onde a prévia cair", true)) {
            object.y = height;
            changed = true;
        }
    } else {
        Hint(object.parent != 0 ? "No espaço do pai: X, Y e Z contam a partir dele."
                                : "Y é a altura sobre o chão.",
             tk::TextMuted, 4.0f);
        float position[3] = {object.x, object.y, object.z};
        if (VectorRow("Posição", 100, position, moveStep, -1024.0f, 1024.0f, "m", 2,
                      "Arraste no campo para variar; clique para digitar; as pontas passam um "
                      "passo",
                      false, true)) {
            object.x = position[0];
            // The row has one range for all three axes, so the tighter limit on height is applied
            // here. Typing 40 stores 15 for an object on the ground, but stays 40 for a child,
            // whose y counts from its parent.
            object.y = object.parent == 0 ? std::clamp(position[1], -0.5f, 15.0f) : position[1];
            object.z = position[2];
            changed = true;
        }
    }
    float angles[3] = {object.pitch * kDegrees, object.yaw * kDegrees, object.roll * kDegrees};
    // The turn step is kept in radians and converted here, because the row works in degrees.
    if (VectorRow("Rotação", 110, angles, e.steps.turn * kDegrees, -360.0f, 360.0f, "°", 1,
                  "Inclinação, giro e rolagem, nessa ordem; o passo é o do Giro", false, true)) {
        // The field accepts up to 360 degrees either way, but the stored angle is wrapped: 270
        // becomes about -1.571, and the field then shows -90. All three angles are rewritten even
        // if only one was typed.
        object.pitch = InspectorAngle(angles[0]);
        object.yaw = InspectorAngle(angles[1]);
        object.roll = InspectorAngle(angles[2]);
        changed = true;
    }
    // Remembered before the scale row moves y_ on, so that the lock button can be drawn beside
    // that row.
    const float scaleTop = y_;
    const std::array<float, 3> old{object.scaleX, object.scaleY, object.scaleZ};
    float scale[3] = {old[0], old[1], old[2]};
    if (VectorRow("Escala", 120, scale, e.steps.scale, 0.1f, 4.0f, "×", 2,
                  "O passo é o da Escala; com o cadeado, um eixo leva os três", false, true)) {
        // The scale before the edit is needed to work out the ratio. With the lock on, (1, 2, 1)
        // edited to x = 1.5 becomes (1.5, 3, 1.5); edited to x = 3, y would reach 6 and is held at
        // 4.
        const std::array<float, 3> next =
            InspectorScale(old, {scale[0], scale[1], scale[2]}, e.inspector.proportionalScale);
        object.scaleX = next[0];
        object.scaleY = next[1];
        object.scaleZ = next[2];
        changed = true;
    }
    const bool lock = e.inspector.proportionalScale;
    if (tk::IconButton(ui_, lock ? 132 : 81, grid_.fieldX - 24.0f, scaleTop + 2.0f, 22.0f, 22.0f,
                       lock ? "Proporcional: um eixo leva os três" : "Livre: cada eixo sozinho",
                       lock, true)) {
        // The lock is a setting of the panel, not of the object, so `changed` is left alone. It
        // was read by the scale row above, so a click here takes effect from the next edit on.
        e.inspector.proportionalScale = !lock;
        e.status = !lock ? "Escala proporcional: mudar um eixo muda os três."
                         : "Escala livre: cada eixo muda sozinho.";
    }
    y_ += 8.0f;
    if (changed) ApplyEdit(object);
}

}  // namespace quorin::editor
