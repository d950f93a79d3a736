// The content panel's lower part: the bottom line (loading note, count, the
// current asset's details and buttons, or the hint), the selection bar that
// replaces it for a set of assets (select all, clear, move, recycle after a
// second click within 4 s), and the drag of the selection onto a folder row
// or "Favoritos".

#include <algorithm>
#include <cmath>

#include "asset_pipeline/asset_library.h"
#include "core/platform/wall_clock.h"
#include "core/world/world.h"
#include "studio/assets/library.h"
#include "studio/assets/library_layout.h"
#include "studio/map_editor.h"
#include "ui/kit.h"
#include "ui/palette.h"
#include "ui/ui.h"

namespace quorin::editor {
namespace {

// Picks the suffix by count, so zero takes the plural: 1 gives "1 asset", 0 gives "0 assets". The
// suffixes carry their own leading space.
std::string CountText(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + (n == 1 ? one : many);
}

}  // namespace

// Fills the line from both ends. Loading note and count push x rightwards, the two buttons are
// placed back from the right edge, and the details of the current asset get what is left between
// them. Controls act in the same call that draws them, so a click on a button is handled here.
void MapEditor::DrawAssetBottomLine(EditorContext& ctx, const UI& ui,
                                    const std::vector<int>& filtered) {
    core::AssetLibrary& assets = ctx.Assets();
    const Rectangle b = library.bottomLineRect;
    const float L = b.x, W = b.width, y = b.y;
    // Written as a negated comparison so that a NaN width is turned away along with zero and
    // negative ones.
    if (!(W > 0.0f)) return;
    ui.Box(L, y, W, 32.0f, tk::PanelBg);
    // Dividing by the scale keeps the seam equally thin on screen at different scales: at scale 2
    // it is 0.5 units high. The floor of 0.01 prevents a division by zero.
    ui.Box(L, y, W, 1.0f / std::max(ui.scale, 0.01f), tk::Seam);
    float x = L + 12.0f;

    // 1. Loading note.
    std::string note;
    // Requests still waiting and those being loaded both count as pending. With 3 waiting and 2 in
    // flight the note speaks of 5.
    const std::size_t queued = assets.requests.size() + assets.inFlight.size();
    if (assets.onDemand) {
        // The awaited asset's name takes precedence over the number of packages. An id that Find
        // does not know gives null, and the note falls back to the count.
        const core::SceneAsset* awaited =
            library.awaitedAsset.empty() ? nullptr : assets.Find(library.awaitedAsset);
        if (awaited != nullptr) {
            note = "Carregando " + awaited->name + "…";
        } else if (queued > 0) {
            note = "Carregando " + CountText(queued, " pacote", " pacotes");
        }
    } else if (queued > 0) {
        note = "Carregando a biblioteca: faltam " + std::to_string(queued);
    }
    if (!note.empty()) {
        ui.Icon(162, x + 6.0f, y + 16.0f, 13.0f, tk::Focus);
        ui.Text(note, x + 18.0f, y + 9.0f, 12.0f, tk::TextSecondary);
        // 34 is the text's offset of 18 after the icon plus a gap of 16 before the count. Without
        // a note x stays at the left margin and the count moves up to it.
        x += ui.Width(note, 12.0f) + 34.0f;
    }

    // 2. Count.
    std::string count = CountText(filtered.size(), " asset", " assets");
    if (AssetFiltersOn()) count += " · filtros ligados";
    ui.Text(count, x, y + 9.0f, 12.0f, tk::TextMuted);
    x += ui.Width(count, 12.0f) + 16.0f;

    // 3. The current asset's details and buttons.
    const int current = AssetIndex(assets, library.currentAsset);
    if (current >= 0 && !assets.entries[static_cast<std::size_t>(current)].retired) {
        const core::SceneAsset& entry = assets.entries[static_cast<std::size_t>(current)];
        const bool package = assets.InLibrary(current);
        tk::ButtonStyle flat;
        flat.kind = 2;
        flat.icon = 159;
        flat.enabled = package;
        // A game asset shows the button greyed, yet its click must still arrive here: the else
        // branch below answers it with an explanation in the status.
        flat.clickableWhenDisabled = true;
        const float ew = tk::ButtonWidth(ui, "Abrir no editor de assets", 159, 13.0f);
        // The buttons are laid out from the right. With L = 0, W = 1000 and buttons 200 and 100
        // wide, ex is 792, vx is 688 and room becomes 676, the limit the details may not pass.
        const float ex = L + W - 8.0f - ew;
        if (tk::Button(ui, "Abrir no editor de assets", ex, y + 4.0f, ew, 24.0f, flat,
                       package ? "Abre o Editor de assets mostrando este pacote: tamanho, colisão, "
                                 "comportamento e reimportação"
                               : "Só pacotes da biblioteca abrem no Editor de assets; este vem do "
                                 "jogo")) {
            if (package) {
                // The id is stored before the command runs, because Execute is given no asset. A
                // right click on a tile fills the same field.
                libraryContextAsset = entry.id;
                Execute(ctx, Command::EditAsset, 0);
            } else {
                status = entry.name +
                         " vem do jogo, e não de um pacote da biblioteca: o Editor de assets não o "
                         "abre.";
            }
        }
        tk::ButtonStyle view;
        view.kind = 2;
        view.icon = 139;
        const float vw = tk::ButtonWidth(ui, "Visualizar", 139, 13.0f);
        const float vx = ex - 4.0f - vw;
        NoteControlTwice(ui, "Conteúdo/Visualizar", vx, y + 4.0f, vw, 24.0f);
        if (tk::Button(ui, "Visualizar", vx, y + 4.0f, vw, 24.0f, view,
                       "Abrir no visualizador · duplo clique no asset também abre")) {
            OpenViewer(ctx, current);
        }
        const float room = vx - 12.0f;
        if (room - x > 120.0f) {
            ui.Box(x - 8.0f, y + 8.0f, 1.0f / std::max(ui.scale, 0.01f), 16.0f, tk::ControlBorder);
            const bool tree = entry.kind == 1;
            ui.Icon(tree ? 118 : 61, x + 7.0f, y + 16.0f, 14.0f, tk::TextSecondary);
            const bool loading = entry.id == library.awaitedAsset;
            const bool ready = AssetReady(entry);
            const TileState state =
                loading ? TileState::Loading : (ready ? TileState::Ready : TileState::Unavailable);
            const char* word = TileStateWord(state);
            const float stateW = 20.0f + ui.Width(word, 12.0f);
            // The name gets its natural width plus 4, or less if the state word would not fit
            // after it. With x = 200, room = 676 and stateW = 80, at most 368 is left, so a name
            // 150 wide takes 154. The outer max stops a narrow panel from producing a negative
            // width.
            const float nameW = std::max(0.0f, std::min(ui.Width(entry.name, 13.0f, true) + 4.0f,
                                                        room - (x + 20.0f) - 8.0f - stateW));
            ui.Text(ui.Fit(entry.name, nameW, 13.0f, true), x + 20.0f, y + 8.0f, 13.0f, tk::Text,
                    true);
            float sx = x + 20.0f + nameW + 8.0f;
            ui.Icon(loading ? 162 : (ready ? 92 : 91), sx + 6.0f, y + 16.0f, 13.0f,
                    loading ? tk::Focus : (ready ? tk::Success : tk::Error));
            ui.Text(word, sx + 16.0f, y + 9.0f, 12.0f, ready ? tk::TextSecondary : tk::Error);
            sx += stateW + 8.0f;
            // The type label is the first detail to go when space is short. Continuing the numbers
            // above, sx has reached 470 and 206 remain, so the label is drawn, shortened to that
            // width.
            if (room - sx > 40.0f) {
                ui.Text(ui.Fit(AssetTypeLabel(assets, entry), room - sx, 12.0f), sx, y + 9.0f,
                        12.0f, tk::TextMuted);
            }
        }
        // Returns even when the details did not fit: the hint belongs to the state without a
        // usable current asset.
        return;
    }
    // 4. The hint.
    if (L + W - x > 200.0f) {
        ui.Text(ui.Fit("Clique num asset e depois no terreno para colocar · Ctrl ou Shift "
                       "escolhem vários para organizar · arraste para uma pasta",
                       L + W - 12.0f - x, 12.0f),
                x, y + 9.0f, 12.0f, tk::TextMuted);
    }
}

void MapEditor::DrawAssetSelectionBar(EditorContext& ctx, const UI& ui, float, float) {
    const Rectangle b = library.bottomLineRect;
    const float x = b.x, y = b.y, w = b.width, h = b.height;
    if (!(w > 0.0f)) return;
    const float px = 1.0f / std::max(ui.scale, 0.01f);
    ui.Box(x, y, w, h, Blend(tk::PanelBg, tk::Primary, 0.18f));
    ui.Box(x, y, w, px, tk::Primary);
    ui.Box(x, y, 3.0f, h, tk::Primary);
    const float middle = y + h / 2.0f;

    const float clearX = x + w - 36.0f;
    // Clearing also disarms a pending recycle, so the confirmation cannot carry over to the next
    // selection. The return skips the remaining controls, which would otherwise be drawn for a set
    // that has just been emptied.
    if (tk::IconButton(ui, 29, clearX, middle - 14.0f, 28.0f, 28.0f, "Limpar a seleção")) {
        library.selected.clear();
        librarySelecting = false;
        library.recycleConfirmTime = -1.0;
        return;
    }
    tk::ButtonStyle all;
    all.kind = 2;
    all.icon = 166;
    const float allW = tk::ButtonWidth(ui, "Selecionar todos", 166, 13.0f);
    const float allX = clearX - 4.0f - allW;
    if (tk::Button(ui, "Selecionar todos", allX, middle - 12.0f, allW, 24.0f, all,
                   "Seleciona todos os assets que a pasta, a busca e os filtros mostram agora.")) {
        const core::AssetLibrary& assets = ctx.Assets();
        // Replaces the selection instead of adding to it, so assets picked earlier but hidden by
        // the present filters drop out. Ids are stored, not indices, since FilteredAssets returns
        // positions in entries.
        library.selected.clear();
        for (int index : FilteredAssets(assets)) {
            library.selected.push_back(assets.entries[static_cast<std::size_t>(index)].id);
        }
        status = std::to_string(library.selected.size()) + " assets desta vista selecionados.";
    }

    // Recycling asks for a second click within 4 s.
    const double now = core::platform::WallSeconds();
    const bool armed = RecycleArmed(library.recycleConfirmTime, now);
    if (armed && ui.shared) {
        // Asks for a wake-up when the confirmation runs out, so the label can go back without the
        // mouse moving. Zero means none is set, and an earlier one is kept. Armed at 100.0, the
        // wish is 104.0: it replaces 0 or 110.0 but leaves 102.0 alone.
        double& wake = ui.shared->router.wakeAt;
        const double when = library.recycleConfirmTime + 4.0;
        if (wake == 0.0 || wake > when) wake = when;
    }
    const std::string trash = TrashName();
    const std::string label = armed ? "Confirmar: mandar para a Lixeira" : "Lixeira";
    tk::ButtonStyle danger;
    danger.kind = 3;
    danger.icon = 21;
    const float recycleW = tk::ButtonWidth(ui, label, 21, 13.0f);
    const float recycleX = allX - 8.0f - recycleW;
    if (tk::Button(ui, label, recycleX, middle - 12.0f, recycleW, 24.0f, danger,
                   armed ? "Clique de novo em até 4 s para mandar os pacotes para a " + trash
                         : "Manda os pacotes selecionados para a " + trash +
                               ", de onde voltam se preciso. Pede confirmação.")) {
        if (armed) {
            // Disarmed before the work starts, so a further click has to ask again.
            library.recycleConfirmTime = -1.0;
            RecycleSelectedAssets(ctx);
        } else {
            library.recycleConfirmTime = now;
            // Counts the scene objects that use a selected asset, for the warning text. Two
            // selected assets placed 5 times and once give 6. The nested search runs on the arming
            // click, not on each draw.
            std::size_t placements = 0;
            for (const core::SceneObject& o : ctx.document.scene.objects) {
                if (std::find(library.selected.begin(), library.selected.end(), o.asset) !=
                    library.selected.end()) {
                    ++placements;
                }
            }
            status = RecycleArmText(library.selected.size(), placements);
        }
    }

    // "Mover para".
    const float moveX = recycleX - 144.0f;
    // 28 is the same menu id passed to Menu below, which is how the button knows to look pressed
    // while its menu is open.
    const bool open = menus.openMenu == 28;
    const bool hovered = ui.Hover(moveX, middle - 12.0f, 136.0f, 24.0f);
    ui.Frame(moveX, middle - 12.0f, 136.0f, 24.0f, 2.0f,
             open ? tk::PressedBg : (hovered ? tk::HoverBg : tk::Raised),
             open ? tk::Focus : tk::ControlBorder);
    ui.Icon(9, moveX + 14.0f, middle, 14.0f, tk::TextSecondary);
    ui.Label("Mover para", moveX + 26.0f, middle - 12.0f, 90.0f, 24.0f, 13.0f, tk::Text, 0);
    ui.Icon(16, moveX + 136.0f - 11.0f, middle, 10.0f, tk::TextSecondary);
    ui.Tip(
        "Mover os selecionados para uma pasta da biblioteca, para uma pasta nova ou para os "
        "Favoritos",
        moveX, middle - 12.0f, 136.0f, 24.0f);
    if (hovered) tk::SetCursor(tk::kCursorHand);
    // The button ends at middle + 12, so the menu opens 2 units under it.
    if (ui.Clicked(moveX, middle - 12.0f, 136.0f, 24.0f)) Menu(28, moveX, middle + 14.0f, 240.0f);

    ui.Icon(92, x + 20.0f, middle, 14.0f, tk::Text);
    const std::string count = CountText(library.selected.size(), " selecionado", " selecionados");
    const float countW = std::max(40.0f, moveX - x - 42.0f);
    ui.Text(ui.Fit(count, countW, 13.0f, true), x + 34.0f, middle - 8.0f, 13.0f, tk::Text, true);
}

// Carries a drag over successive frames. DrawAssetContent records the pressed tile and the
// position; here enough movement turns that press into a drag, then the tag follows the mouse
// while the button is down, and the first call that finds it released performs the drop.
void MapEditor::DrawAssetDrag(EditorContext& ctx, const UI& ui,
                              const std::vector<std::string>& categories) {
    // 3. A press that moves far enough with the button down starts a drag.
    if (!library.pressedAsset.empty() && !library.assetDrag && ui.LeftDown()) {
        const Vector2 m = ui.Mouse();
        const float dx = m.x - library.pressPosition.x, dy = m.y - library.pressPosition.y;
        // Both points come from ui.Mouse(), not the local mouse, hence the threshold multiplied by
        // the scale. At scale 1.5 it is 9: a move of (6, 6) measures about 8.5 and remains a
        // click, (8, 5) measures about 9.4 and starts the drag.
        if (std::sqrt(dx * dx + dy * dy) > 6.0f * ui.scale) {
            // Pressing a member of the active set drags the whole set. Pressing another asset
            // replaces the set with that one, so the drop does not move assets picked for
            // something else.
            const bool inSet =
                librarySelecting && std::find(library.selected.begin(), library.selected.end(),
                                              library.pressedAsset) != library.selected.end();
            if (!inSet) library.selected = {library.pressedAsset};
            librarySelecting = true;
            library.assetDrag = true;
        }
    }
    if (!library.assetDrag) return;
    const int target = library.dropTarget;
    if (ui.LeftDown()) {
        const core::AssetLibrary& assets = ctx.Assets();
        const core::SceneAsset* single =
            library.selected.size() == 1 ? assets.Find(library.selected[0]) : nullptr;
        // Rows 0 to 2 of the category list are fixed entries, so folder names begin at 3. Other
        // targets pass an empty name to the tag text.
        const std::string folder =
            target >= 3 && static_cast<std::size_t>(target) < categories.size()
                ? categories[static_cast<std::size_t>(target)]
                : std::string();
        const std::string text = DragTagText(single != nullptr ? &single->name : nullptr,
                                             library.selected.size(), target, folder);
        const Vector2 m = ui.LocalMouse();
        const float tx = m.x + 16.0f, ty = m.y + 12.0f;
        const float tw = ui.Width(text, 13.0f) + 38.0f;
        // A mouse position that is not finite skips the tag but still sets the cursor and keeps
        // the drag going.
        if (std::isfinite(tx) && std::isfinite(ty)) {
            ui.Box(tx + 1.0f, ty + 2.0f, tw, 26.0f, Color{0, 0, 0, 0x5a});
            ui.Frame(tx, ty, tw, 26.0f, 2.0f, tk::PanelBg,
                     target >= 0 ? tk::Focus : tk::ControlBorder);
            if (target == 1) {
                ui.Icon(107, tx + 15.0f, ty + 13.0f, 14.0f, tk::Text);
            } else {
                ui.Icon(9, tx + 15.0f, ty + 13.0f, 14.0f, target >= 0 ? tk::Text : tk::TextMuted);
            }
            ui.Text(text, tx + 28.0f, ty + 6.0f, 13.0f, tk::Text);
        }
        tk::SetCursor(target >= 0 ? tk::kCursorHand : 10);
        return;
    }
    // Released: the drop.
    library.assetDrag = false;
    if (target == 1) {
        FavoriteSelectedAssets(ctx);
    } else if (target >= 0) {
        MoveSelectedAssets(ctx, LibraryFolderAt(ctx, target));
    }
}

}  // namespace quorin::editor
