// The character panel of the "Personagens" mode: importing rigged models into
// the library, the selected character's place, walking area, life and clips,
// and the library's characters with a button that places one (loading it
// first when it is only listed). Every change to a placed character is one
// EditObject on a copy; a drag in a number field folds into one undo step.

#include <algorithm>
#include <cmath>

#include "asset_pipeline/asset_library.h"
#include "core/platform/file_pickers.h"
#include "core/platform/wall_clock.h"
#include "core/platform/window.h"
#include "core/world/world.h"
#include "studio/map_editor.h"
#include "ui/kit.h"
#include "ui/palette.h"
#include "ui/small_controls.h"

namespace quorin::editor {

// Lays out the panel from top to bottom in a single pass: a CharacterForm carries a running y, and
// groups, rows and hints draw at it and then add their own height, so the final y gives the
// content height. For the active object the widgets write into the form's copy, and Apply hands
// that copy to EditObject. A place button in the library list only records an index, which
// PlaceCharacter acts on once drawing is over. A loaded entry starts placement there at once;
// another is requested, and the wait is recorded in the fields the list reads to show its loading
// state. RiggedEntry is the test both halves share, and it accepts either the character flag or a
// recorded character model.
bool RiggedEntry(const core::SceneAsset& entry) {
    return entry.character || !entry.characterModel.empty();
}

// Only exactly one takes the singular: 0 gives "0 animações", 1 gives "1 animação".
std::string ClipCountText(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " animação" : " animações");
}

// Passes the editor window's native handle to the platform picker. The caller reads the outcome in
// two steps: a filled error means failure, and an empty list without an error means there is
// nothing to import.
std::vector<std::filesystem::path> EditorFiles::PickModelFiles(std::string& error) const {
    return core::PickModelFiles(core::platform::NativeHandle(), error);
}

namespace {

// One frame of the panel: the grid, the running row and the object copy.
struct CharacterForm {
    // Binds the references only; the column widths stay zero until DrawCharacterPanel fills them,
    // which has to happen before the first row is drawn.
    CharacterForm(MapEditor& e, EditorContext& c, const UI& u) : editor(e), ctx(c), ui(u) {}
    MapEditor& editor;
    EditorContext& ctx;
    const UI& ui;
    float W = 0.0f, label = 0.0f, fieldX = 0.0f, fieldW = 0.0f;
    // Top of the next row in panel units; whatever draws must advance it by the height it used, or
    // the following rows overlap.
    float y = 0.0f;
    // Working copy of the selected object. Rows hold references into it, so it must be filled
    // before they are drawn.
    core::SceneObject object;
    // False until an unlocked object is copied in; rows use it both to grey out their field and to
    // refuse its result.
    bool editable = false;

    // Sends the whole copy, not one field. The drag flag is set first, because it decides whether
    // this edit joins the running drag or stands as its own undo step; it is true only while a
    // held widget has actually moved.
    void Apply() {
        editor.fieldDrag = editor.widgets.draggedId >= 0 && editor.widgets.dragMoved;
        editor.EditObject(ctx, object);
    }
    void NumberRow(const std::string& text, int id, float& value, float step, float min, float max,
                   const std::string& unit, int decimals, const std::string& tip) {
        tk::PropertyLabel(ui, text, 12.0f, y, label, 26.0f, tip, editable);
        // The field writes straight into value, so value must be a member of object; a change to
        // any other variable would not be part of what Apply sends.
        if (tk::NumberField(ui, editor.widgets, id, value, step, min, max, fieldX, y + 1.0f, fieldW,
                            24.0f, unit, decimals, editable) &&
            editable) {
            Apply();
        }
        y += 26.0f;
    }
    void Section(const std::string& text) {
        ui.Label(text, 12.0f, y, W - 24.0f, 22.0f, 12.0f, tk::TextMuted, 0, true);
        y += 22.0f;
    }
    // The text's height comes back from the draw call, so a hint that needs more height pushes the
    // rest of the panel down by that much.
    void Hint(const std::string& text, float before, float after) {
        y += before + tk::Hint(ui, text, 12.0f, y + before, W - 24.0f, tk::TextMuted) + after;
    }
};

}  // namespace

void MapEditor::DrawCharacterPanel(EditorContext& ctx, const UI& ui) {
    CharacterForm f(*this, ctx, ui);
    f.W = ToolWidth();
    // The label column takes 40% of the width within 96 to 140. A width of 300 gives a label of
    // 120, fields starting at 132 and 156 wide, which leaves a margin of 12 on the right.
    f.label = std::round(std::clamp(0.4f * f.W, 96.0f, 140.0f));
    f.fieldX = f.label + 12.0f;
    f.fieldW = f.W - 12.0f - f.fieldX;
    const float inner = f.W - 24.0f;
    // Null while the world has no runtime. The panel still draws then, so each later use of the
    // catalogue tests it first.
    core::AssetLibrary* catalogue = ctx.world.runtime != nullptr ? &ctx.Assets() : nullptr;

    // 1. Import.
    NoteControl(ui, "grupo:Importar", 0.0f, f.y, f.W, 26.0f);
    // The header reports whether the group is open. An open group advances 34 before its content,
    // a closed one just the 26 of the header itself.
    if (tk::Group(ui, "Importar", 0.0f, f.y, f.W, characterGroups.importOpen, std::string(), 54)) {
        f.y += 34.0f;
        tk::ButtonStyle style;
        style.kind = 1;
        style.icon = 54;
        NoteControl(ui, "Importar personagem com rig...", 12.0f, f.y, inner, 28.0f);
        if (tk::Button(ui, "Importar personagem com rig...", 12.0f, f.y, inner, 28.0f, style,
                       "GLB ou FBX com esqueleto e animações, pela mesma pipeline da biblioteca")) {
            std::string error;
            const std::vector<std::filesystem::path> chosen = files.PickModelFiles(error);
            // An error wins over any chosen paths, so a failed pick imports nothing and only fills
            // the status line.
            if (!error.empty()) {
                status = error;
            } else if (!chosen.empty()) {
                ImportModels(ctx, chosen);
            }
        }
        f.y += 36.0f;
        f.Hint(
            "GLB ou FBX com rig. O personagem entra na biblioteca (pasta importados) e aparece "
            "na lista abaixo; o andamento fica no canto da vista.",
            0.0f, 12.0f);
    } else {
        f.y += 26.0f;
    }

    // 2. The panel's object: the active one, when it is or can be a character.
    const int active = selection.ids.empty() ? 0 : selection.ids.back();
    const core::SceneObject* found = active != 0 ? ctx.document.Find(active) : nullptr;
    const core::SceneAsset* entry =
        found != nullptr && catalogue != nullptr ? catalogue->Find(found->asset) : nullptr;
    // An object already marked as a character stays configurable even when its asset is not in the
    // catalogue; otherwise the asset must exist and be rigged. The null test has to come before
    // RiggedEntry, which takes a reference.
    const bool configurable =
        found != nullptr && (found->character || (entry != nullptr && RiggedEntry(*entry)));

    // 3. The selected character.
    NoteControl(ui, "grupo:Personagem selecionado", 0.0f, f.y, f.W, 26.0f);
    if (tk::Group(ui, "Personagem selecionado", 0.0f, f.y, f.W, characterGroups.selectedOpen,
                  configurable ? std::string() : std::string("nenhum"), 100)) {
        f.y += 34.0f;
        if (!configurable) {
            f.Hint(
                "Selecione um personagem no mapa para configurar posição, circulação, vida e "
                "animações.",
                0.0f, 12.0f);
        } else {
            // Taken by value before any widget runs. From here on the section reads the copy and
            // not found, so an edit that changes the document in mid-frame cannot leave it reading
            // a stale pointer.
            f.object = *found;
            f.editable = !f.object.locked;
            core::SceneObject& o = f.object;
            ui.Icon(100, 20.0f, f.y + 11.0f, 16.0f, tk::TextSecondary);
            // Falls back from the object's own name to the asset's name, then to the asset id when
            // the asset is unknown or unnamed.
            const std::string title = !o.name.empty()                            ? o.name
                                      : entry != nullptr && !entry->name.empty() ? entry->name
                                                                                 : o.asset;
            ui.Label(title, 34.0f, f.y, inner - 22.0f, 22.0f, 13.0f, tk::Text, 0, true);
            f.y += 26.0f;
            if (!f.editable) {
                f.y += tk::Notice(ui, tk::Tone::Warning,
                                  "Travado: destrave na Hierarquia para editar este personagem.",
                                  12.0f, f.y, inner) +
                       8.0f;
            }
            // Offered only until the flag is set. The rows below are drawn either way, so place,
            // life and clips can be set before activation.
            if (!o.character) {
                tk::ButtonStyle style;
                style.icon = 100;
                style.enabled = f.editable;
                NoteControl(ui, "Ativar como personagem", 12.0f, f.y, inner, 24.0f);
                if (tk::Button(ui, "Ativar como personagem", 12.0f, f.y, inner, 24.0f, style,
                               "O objeto passa a andar, ter vida e tocar as animações do rig") &&
                    f.editable) {
                    o.character = true;
                    f.Apply();
                }
                f.y += 32.0f;
            }
            // The terrain origin is its centre, so each range reaches half the size to both sides:
            // an origin of 0 and a width of 200 allow X from -100 to 100.
            const core::Terrain& terrain = ctx.document.scene.terrain;
            f.Section("Local no mapa");
            f.NumberRow("X", 710, o.x, 0.5f, terrain.originX - 0.5f * terrain.width,
                        terrain.originX + 0.5f * terrain.width, "m", 2, std::string());
            f.NumberRow("Z", 711, o.z, 0.5f, terrain.originZ - 0.5f * terrain.depth,
                        terrain.originZ + 0.5f * terrain.depth, "m", 2, std::string());
            f.NumberRow("Altura", 712, o.y, 0.1f, -0.5f, 15.0f, "m", 2, "Altura sobre o terreno");
            f.y += 8.0f;
            f.Section("Circulação");
            f.NumberRow("Raio", 713, o.roamRadius, 0.5f, 0.0f, 1000.0f, "m", 1,
                        "Até onde o personagem anda em volta do ponto onde foi colocado");
            // Read after the radius row has written to the copy, so the speed row appears in the
            // same frame in which the radius leaves zero.
            if (o.roamRadius > 0.0f) {
                f.NumberRow("Andar", 714, o.walkSpeed, 0.1f, 0.0f, 20.0f, "m/s", 1,
                            "Velocidade de caminhada");
            }
            // Only a warning: the radius and speed keep their values and stay editable while the
            // object has a parent or a physics body.
            if (o.parent != 0 || o.body != core::SceneObject::BodyNone) {
                f.y += 2.0f +
                       tk::Notice(ui, tk::Tone::Warning,
                                  "Passeio requer objeto solto, sem pai e sem corpo de "
                                  "física.",
                                  12.0f, f.y + 2.0f, inner) +
                       8.0f;
            }
            f.Hint("Raio zero mantém o personagem no lugar. A área aparece no mapa.", 2.0f, 8.0f);
            f.Section("Vida");
            NoteControl(ui, "Tem vida", 12.0f, f.y + 3.0f, inner, 20.0f);
            // The checkbox works on a local, and the copy takes the result only when the object is
            // editable.
            bool life = o.hasLife;
            if (tk::Checkbox(ui, "Tem vida", life, 12.0f, f.y + 3.0f, inner, f.editable,
                             "Pode levar dano e ser derrotado no jogo") &&
                f.editable) {
                o.hasLife = life;
                f.Apply();
            }
            f.y += 26.0f;
            if (o.hasLife) {
                f.NumberRow("Vida", 715, o.life, 10.0f, 0.0f, 1000000.0f, "", 0, std::string());
            }
            f.y += 8.0f;
            f.Section("Animações");
            // Copies the names, so the loop below does not depend on the catalogue entry while its
            // buttons apply edits and start previews. An unknown asset gives an empty list and
            // ends in the hint.
            const std::vector<std::string> clips =
                entry != nullptr ? entry->clipNames : std::vector<std::string>();
            if (!clips.empty()) {
                // Read once before the buttons, so a click on one of them does not move the
                // highlight until a later frame.
                const std::string previewed = ctx.CharacterPreviewClip(o.id);
                // Three equal buttons with gaps of 4. An inner width of 276 gives floor(268 / 3) =
                // 89, with buttons at 12, 105 and 198; the last ends at 287, inside the edge at
                // 288.
                const float b = std::floor((inner - 8.0f) / 3.0f);
                for (std::size_t i = 0; i < clips.size(); ++i) {
                    const std::string& clip = clips[i];
                    ui.Label(clip, 12.0f, f.y, inner, 20.0f, 13.0f, tk::TextSecondary, 0);
                    ui.Tip(clip, 12.0f, f.y, inner, 20.0f);
                    f.y += 20.0f;
                    tk::ButtonStyle idle, walk, view;
                    idle.fontSize = walk.fontSize = view.fontSize = 12.0f;
                    // With no idle clip chosen, the first clip is shown as the idle one. The
                    // walking clip has no such fallback, so none is lit until one is set.
                    idle.active =
                        o.initialAnimation == clip || (o.initialAnimation.empty() && i == 0);
                    idle.enabled = walk.enabled = f.editable;
                    walk.active = o.walkAnimation == clip;
                    view.active = previewed == clip;
                    view.icon = 5;
                    // The clip name is part of the control's key because the visible captions
                    // repeat for every clip.
                    NoteControl(ui, "Parado/" + clip, 12.0f, f.y, b, 22.0f);
                    if (tk::Button(ui, "Parado", 12.0f, f.y, b, 22.0f, idle,
                                   "Animação de quando está parado") &&
                        f.editable) {
                        o.initialAnimation = clip;
                        f.Apply();
                    }
                    NoteControl(ui, "Andando/" + clip, 16.0f + b, f.y, b, 22.0f);
                    if (tk::Button(ui, "Andando", 16.0f + b, f.y, b, 22.0f, walk,
                                   "Animação de quando anda pela área de circulação") &&
                        f.editable) {
                        o.walkAnimation = clip;
                        f.Apply();
                    }
                    NoteControl(ui, "Ver/" + clip, 20.0f + 2.0f * b, f.y, b, 22.0f);
                    if (tk::Button(ui, "Ver", 20.0f + 2.0f * b, f.y, b, 22.0f, view,
                                   "Prévia deste clip no mapa")) {
                        // The preview goes through the context and not through the object, so it
                        // also works on a locked character. Only the animate flag below is a
                        // document edit, and it is made just when the object is editable and the
                        // flag is still off.
                        ctx.PreviewCharacterClip(o.id, clip);
                        if (f.editable && !o.animate) {
                            o.animate = true;
                            f.Apply();
                        }
                    }
                    f.y += 30.0f;
                }
                if (!previewed.empty()) {
                    tk::ButtonStyle back;
                    back.kind = 2;
                    back.icon = 1;
                    NoteControl(ui, "Voltar à animação automática", 12.0f, f.y, inner, 24.0f);
                    if (tk::Button(ui, "Voltar à animação automática", 12.0f, f.y, inner, 24.0f,
                                   back,
                                   "Sai da prévia: o personagem volta a escolher parado ou "
                                   "andando")) {
                        // An empty clip name ends the preview; the button exists only while one is
                        // running.
                        ctx.PreviewCharacterClip(o.id, std::string());
                    }
                    f.y += 32.0f;
                }
                NoteControl(ui, "Reproduzir prévia", 12.0f, f.y + 3.0f, inner, 20.0f);
                bool play = o.animate;
                if (tk::Checkbox(ui, "Reproduzir prévia", play, 12.0f, f.y + 3.0f, inner,
                                 f.editable, "A animação toca no editor") &&
                    f.editable) {
                    o.animate = play;
                    f.Apply();
                }
                f.y += 26.0f;
                f.NumberRow("Velocidade", 716, o.animationSpeed, 0.1f, 0.0f, 8.0f, "×", 2,
                            "Velocidade das animações");
            } else {
                f.Hint("Nenhum clip neste asset.", 0.0f, 8.0f);
            }
            f.y += 8.0f;
        }
    } else {
        f.y += 26.0f;
    }

    // 4. The library's characters: loaded, or listed to load on demand.
    std::vector<int> entries;
    // Collected before the group is drawn, since the header shows the count even when collapsed.
    // Retired entries are left out, as are those neither loaded nor listed.
    if (catalogue != nullptr) {
        for (std::size_t i = 0; i < catalogue->entries.size(); ++i) {
            const core::SceneAsset& e = catalogue->entries[i];
            if (!e.retired && (e.loaded || e.listedOnly) && RiggedEntry(e)) {
                entries.push_back(static_cast<int>(i));
            }
        }
    }
    // 5. The library group.
    NoteControl(ui, "grupo:Biblioteca de personagens", 0.0f, f.y, f.W, 26.0f);
    // Index of the entry to place, or -1 for none.
    int place = -1;
    if (tk::Group(ui, "Biblioteca de personagens", 0.0f, f.y, f.W, characterGroups.libraryOpen,
                  std::to_string(entries.size()), 42)) {
        f.y += 30.0f;
        for (int index : entries) {
            const core::SceneAsset& e = catalogue->entries[static_cast<std::size_t>(index)];
            // All three must hold: the library may be waiting for an asset that was not requested
            // as a character, or for a different entry than this row's.
            const bool pending =
                library.awaitingAsset && pendingCharacter && library.awaitedAsset == e.id;
            const std::string state = e.loaded  ? ClipCountText(e.clipNames.size())
                                      : pending ? std::string("carregando…")
                                                : std::string("animações ao colocar");
            ui.Icon(100, 20.0f, f.y + 12.0f, 14.0f, tk::TextSecondary);
            // The name stops 8 short of the state text on the same row. The state is measured at
            // size 12, the size it is drawn at, so the two do not overlap.
            ui.Label(e.name, 34.0f, f.y, (inner - 22.0f) - ui.Width(state, 12.0f) - 8.0f, 24.0f,
                     13.0f, tk::Text, 0, true);
            ui.Label(state, 12.0f, f.y, inner, 24.0f, 12.0f, tk::TextMuted, 2);
            f.y += 24.0f;
            if (e.loaded) {
                for (const std::string& clip : e.clipNames) {
                    ui.Label("• " + clip, 24.0f, f.y, inner - 12.0f, 17.0f, 12.0f, tk::TextMuted,
                             0);
                    f.y += 17.0f;
                }
            }
            f.y += 4.0f;
            tk::ButtonStyle style;
            style.icon = pending ? 162 : 168;
            // The entry id keeps the keys apart, because every row has the same caption.
            NoteControl(ui, "Colocar no mapa/" + e.id, 12.0f, f.y, inner, 24.0f);
            if (tk::Button(ui, "Colocar no mapa", 12.0f, f.y, inner, 24.0f, style,
                           "Depois clique no terreno; selecione-o para configurar")) {
                place = index;
            }
            f.y += 32.0f;
            tk::Separator(ui, 12.0f, f.y, inner);
            f.y += 8.0f;
        }
        if (entries.empty()) {
            f.Hint("Nenhum personagem importado. Use Importar, acima.", 4.0f, 12.0f);
        }
    } else {
        f.y += 26.0f;
    }
    toolContentHeight = f.y + 12.0f;
    // Runs after the loop, which holds references into the catalogue's entries; a load request
    // made inside it could change the list being drawn.
    if (place >= 0 && catalogue != nullptr) PlaceCharacter(ctx, place);
}

// Index is a position in the library's entries, and one out of range is ignored. A loaded entry
// goes directly to placement. For any other, the open stroke is finished, the current action
// cancelled and the selection emptied before the wait is recorded, so that clean-up cannot disturb
// the new wait.
void MapEditor::PlaceCharacter(EditorContext& ctx, int index) {
    core::AssetLibrary& assets = ctx.Assets();
    if (index < 0 || static_cast<std::size_t>(index) >= assets.entries.size()) return;
    const core::SceneAsset& entry = assets.entries[static_cast<std::size_t>(index)];
    if (entry.loaded) {
        BeginAssetPlacement(ctx, index, true);
        return;
    }
    // Copied because entry is a reference into the library's list, and the name is still needed
    // after Request has run.
    const std::string id = entry.id;
    const std::string name = entry.name;
    FinishStroke(ctx);
    Cancel();
    selection.ids.clear();
    assets.Request(id);
    // There is one awaited id, so asking for a second character replaces the first, whose row then
    // stops showing as loading.
    library.awaitedAsset = id;
    library.awaitingAsset = true;
    pendingCharacter = true;
    characterGroups.pendingSince = core::platform::WallSeconds();
    status = "Carregando " + name + "… a colocação começa quando o modelo chegar (Esc desiste).";
}

}  // namespace quorin::editor
