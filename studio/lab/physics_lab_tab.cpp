// The laboratory's tab seen from the editor: opening and closing it, its keys,
// and writing its physics settings into the map as one undo step.

#include "core/physics/dynamic_world.h"
#include "studio/lab/physics_lab.h"
#include "studio/map_editor.h"

namespace quorin::editor {

namespace {

bool SameSettings(const core::PhysicsSettings& a, const core::PhysicsSettings& b) {
    return a.gravity == b.gravity && a.velocityIterations == b.velocityIterations &&
           a.positionIterations == b.positionIterations && a.sleepSpeed == b.sleepSpeed &&
           a.sleepAngularSpeed == b.sleepAngularSpeed && a.sleepTicks == b.sleepTicks &&
           a.shockPasses == b.shockPasses && a.frictionMix == b.frictionMix &&
           a.restitutionMix == b.restitutionMix;
}

}  // namespace

bool SamePhysicsSettings(const core::PhysicsSettings& a, const core::PhysicsSettings& b) {
    return SameSettings(a, b);
}

void MapEditor::OpenPhysicsLab(EditorContext& ctx) {
    FinishStroke(ctx);
    Cancel();
    // The lab covers the view and takes the keys; a plant rename left open
    // behind it would take them again once it closes.
    textField = -1;
    if (walking) SetWalking(ctx, false);
    if (!lab) lab = std::make_unique<PhysicsLab>();
    lab->Open(ctx.document.scene.physics);
    labOpen = true;
    status =
        "Laboratório de física: escolha um experimento, mexa na gravidade e no resto e veja na "
        "hora. Aplicar ao mapa grava a configuração no mapa. Espaço pausa, R reinicia, Esc fecha.";
}

void MapEditor::ClosePhysicsLab() {
    labOpen = false;
    if (lab) lab->Close();
    status = "Laboratório fechado.";
}

void MapEditor::ApplyLabToMap(EditorContext& ctx) {
    if (!lab) return;
    if (SameSettings(lab->settings, ctx.document.scene.physics)) {
        status = "O mapa já tem esta configuração.";
        return;
    }
    core::Scene next = ctx.document.scene;
    next.physics = lab->settings;
    Commit(ctx, std::move(next), false);
    lab->mapSettings = lab->settings;
    status = "Configuração da física gravada no mapa. Ctrl Z desfaz.";
}

void MapEditor::RevertLabSettings() {
    if (!lab) return;
    lab->settings = lab->mapSettings;
    lab->Reconfigure();
}

}  // namespace quorin::editor
