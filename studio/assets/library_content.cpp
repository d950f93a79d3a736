// The content panel's view of the filtered assets: a list with columns or a
// grid of thumbnail tiles, every tile state, the tooltips, the empty view,
// the gestures on a tile (pick, open, star, start of a drag) and the probes
// that find a tile and its star on screen.

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>

#include "asset_pipeline/asset_library.h"
#include "core/platform/wall_clock.h"
#include "core/world/world.h"
#include "studio/assets/editor_previews.h"
#include "studio/assets/library.h"
#include "studio/assets/library_layout.h"
#include "studio/map_editor.h"
#include "ui/kit.h"
#include "ui/palette.h"
#include "ui/scroll.h"
#include "ui/ui.h"

namespace quorin::editor {
namespace {

// Plant-like wins over sphere: an entry of kind 1 gets 118 even if its behaviour says "esfera". An
// entry without a behaviour, or whose behaviour is not found, falls through to the general icon 61
// unless its kind decides.
int KindIcon(const core::AssetLibrary& assets, const core::SceneAsset& entry) {
    const core::AssetBehaviour* behaviour =
        entry.behaviour.empty() ? nullptr : assets.Behaviour(entry.behaviour);
    if (entry.kind == 1 || (behaviour != nullptr && behaviour->icon == "folha")) return 118;
    if (behaviour != nullptr && behaviour->icon == "esfera") return 62;
    return 61;
}

// The whole thumbnail stretched over the picture area.
void DrawPicture(const UI& ui, const Texture& picture, Rectangle area, Color tint) {
    ui.Image(picture,
             Rectangle{0.0f, 0.0f, static_cast<float>(picture.width),
                       static_cast<float>(picture.height)},
             area.x, area.y, area.width, area.height, tint);
}

// The star's rectangle inside a tile or row.
Rectangle StarRect(const Rectangle& tile, bool listView, float viewWidth) {
    // Rows are 8 units narrower than the view, so the star is measured from the view's width: it
    // spans W - 34 to W - 14, inside the row's end at W - 8. In a grid tile 96 wide it spans 72 to
    // 92. TestAssetFavorite uses this function too, so the probe and the drawing agree.
    if (listView) return {tile.x + viewWidth - 34.0f, tile.y + 4.0f, 20.0f, 20.0f};
    return {tile.x + tile.width - 24.0f, tile.y + 4.0f, 20.0f, 20.0f};
}

}  // namespace

// Draws and reads input in one pass. Size, columns and scroll are settled first, since the tile
// rectangles depend on them, and are kept in library, from which TestedTile later asks for a
// tile's place. Then the tiles in view are drawn, and each hovered one handles its own gestures.
void MapEditor::DrawAssetContent(EditorContext& ctx, const UI& given,
                                 const std::vector<int>& filtered) {
    core::AssetLibrary& assets = ctx.Assets();
    UI ui = given;
    const Rectangle view = library.contentViewRect;
    const float L = view.x, T = view.y, W = view.width, H = view.height;
    // The corrected size is written back, so later readers see the one that was drawn. A size that
    // is not finite becomes 96, since clamp would let NaN through; 200 becomes 160.
    const float s = library.tileSize =
        std::clamp(std::isfinite(library.tileSize) ? library.tileSize : 96.0f, 64.0f, 160.0f);
    const float pictureH = ThumbnailPictureHeight(s), tileH = ThumbnailTileHeight(s);
    // The grid below divides by this number, so it must be at least 1.
    library.columnCount = ThumbnailColumns(W, s);
    const int count = static_cast<int>(filtered.size());
    ui.Box(L, T, W, H, tk::Recessed);

    // Leaves before the scroll is touched. The clip pushed here has its own PopClip ahead of the
    // return, which keeps the pairs balanced.
    if (filtered.empty()) {
        const EmptyView empty =
            LibraryEmptyView(AssetFiltersOn(), !library.librarySearch.empty(), library.category);
        const float middle = T + H / 2.0f;
        ui.PushClip(L, T, W, H);
        ui.Icon(empty.icon, L + W / 2.0f, middle - 16.0f - 20.0f, 24.0f, tk::TextDisabled);
        ui.Center(empty.title, L + W / 2.0f, middle - 16.0f, 13.0f, tk::Text, true);
        float y = middle - 16.0f + 22.0f;
        // The hint wraps at the view's width less 40, held between 160 and 460 units, so lines
        // stay readable in a wide panel.
        for (const std::string& line :
             ui.Wrap(empty.hint, std::clamp(W - 40.0f, 160.0f, 460.0f), 12.0f)) {
            ui.Center(line, L + W / 2.0f, y, 12.0f, tk::TextMuted);
            y += 16.0f;
        }
        ui.PopClip();
        return;
    }

    // The scroll: the list below its header row, the grid over the whole view.
    const float listTop = library.listView ? T + 24.0f : T;
    // The header row takes 24 units. The minimum of 1 keeps the scroll area positive in a panel
    // lower than its own header.
    const float scrollH = library.listView ? std::max(1.0f, H - 24.0f) : H;
    const float contentH = library.listView ? 28.0f * static_cast<float>(count)
                                            : ThumbnailContentHeight(count, library.columnCount, s);
    // A NaN would pass through the clamp below and reach the position of each tile, so it is reset
    // first.
    if (!std::isfinite(library.contentScroll)) library.contentScroll = 0.0f;
    // The wheel is ignored during a drag and while the mouse is over the list's header. One step
    // moves 42 units, which is one and a half list rows.
    if (!library.assetDrag && ui.Hover(L, listTop, W, scrollH) && ui.Wheel() != 0.0f) {
        library.contentScroll -= 42.0f * ui.Wheel();
    }
    // Clamped on each draw, not just after the wheel, because a filter or a resize can shorten the
    // content. 100 rows are 2800 high; in a scroll area of 400 the limit is 2400. Content that
    // fits gives a limit of 0.
    library.contentScroll =
        std::clamp(library.contentScroll, 0.0f, std::max(0.0f, contentH - scrollH));
    const float scroll = library.contentScroll;

    const ListColumns columns = LibraryListColumns(L, W);
    if (library.listView) {
        ui.Box(L, T, W, 24.0f, tk::Raised);
        ui.Box(L, T + 23.0f, W, 1.0f / std::max(ui.scale, 0.01f), tk::Seam);
        // The name column runs up to the first column shown after it, so hiding the type column
        // hands its space to the name. The rows below work out the same limit and must stay in
        // step with the headings.
        const float nameEnd = columns.showType ? columns.typeX : columns.stateX;
        ui.Label("Nome", L + 52.0f, T, std::max(0.0f, nameEnd - L - 56.0f), 24.0f, 12.0f,
                 tk::TextMuted, 0);
        if (columns.showType) {
            const float next = columns.showFolder ? columns.folderX : columns.stateX;
            ui.Label("Tipo", columns.typeX, T, std::max(0.0f, next - 8.0f - columns.typeX), 24.0f,
                     12.0f, tk::TextMuted, 0);
        }
        if (columns.showFolder) {
            ui.Label("Pasta", columns.folderX, T,
                     std::max(0.0f, columns.stateX - 8.0f - columns.folderX), 24.0f, 12.0f,
                     tk::TextMuted, 0);
        }
        ui.Label("Estado", columns.stateX, T, 96.0f, 24.0f, 12.0f, tk::TextMuted, 0);
    }
    // Both helpers give an inclusive range, hence the <= in the loop. Working on this range keeps
    // the cost tied to what is on screen and not to the library's size.
    const auto [first, last] = library.listView
                                   ? tk::VisibleRows(scroll, scrollH, 28.0f, count)
                                   : ThumbnailRange(scroll, H, s, library.columnCount, count);

    // Per frame: the selection as an ordered set, the placement's single asset.
    const std::set<std::string> chosen(library.selected.begin(), library.selected.end());
    // A gesture that places several objects marks no tile, since it has no single asset to point
    // at.
    const std::string placingAsset = gesture.placing.size() == 1 ? gesture.placing[0].asset : "";
    const double now = core::platform::WallSeconds();
    // The clip starts under the header, so a row scrolled halfway out does not paint over the
    // headings.
    ui.PushClip(L, listTop, W, scrollH);
    for (int k = first; k <= last && k < count; ++k) {
        const std::size_t index = static_cast<std::size_t>(filtered[static_cast<std::size_t>(k)]);
        // The cast turns a negative index into a huge one, so this one test rejects both ends.
        if (index >= assets.entries.size()) continue;
        const core::SceneAsset& entry = assets.entries[index];
        Rectangle tile;
        if (library.listView) {
            tile = {L, listTop + 28.0f * static_cast<float>(k) - scroll, W - 8.0f, 28.0f};
        } else {
            // With 4 columns and s = 96, k = 6 lands in column 2 of row 1: x is L + 8 + 2 × 104 =
            // L + 216, and y is one tile height plus the 8 unit gap below the first row.
            const int cols = library.columnCount;
            tile = {L + 8.0f + static_cast<float>(k % cols) * (s + 8.0f),
                    T + 8.0f + static_cast<float>(k / cols) * (tileH + 8.0f) - scroll, s, tileH};
        }
        // Must come before the thumbnail is asked for: a tile wholly outside the view would
        // otherwise queue a picture nobody sees.
        if (tile.y + tile.height <= listTop || tile.y >= listTop + scrollH) continue;

        // While a set is being chosen the current asset is not marked, so a tile is shown as
        // selected or as current, not both.
        const bool selected = librarySelecting && chosen.count(entry.id) > 0;
        const bool current = !librarySelecting && entry.id == library.currentAsset;
        const bool placing = !placingAsset.empty() && placingAsset == entry.id;
        // Being false during a drag, this also switches off highlights and the gestures at the end
        // of the loop.
        const bool hovered =
            !library.assetDrag && ui.Hover(tile.x, tile.y, tile.width, tile.height);
        const bool favourite = std::find(library.favourites.begin(), library.favourites.end(),
                                         entry.id) != library.favourites.end();
        // The awaited asset counts as loading even if AssetReady already says yes. The test for an
        // empty id keeps an entry with an empty id from matching when nothing is awaited.
        const bool loading = !library.awaitedAsset.empty() && entry.id == library.awaitedAsset;
        const bool ready = AssetReady(entry);
        const TileState state =
            loading ? TileState::Loading : (ready ? TileState::Ready : TileState::Unavailable);
        const Rectangle star = StarRect(tile, library.listView, W);
        const bool starHovered = hovered && ui.Hover(star.x, star.y, star.width, star.height);
        const Color tc = !ready ? tk::TextMuted
                                : (selected || placing || hovered ? tk::Text : tk::TextSecondary);
        const int kindIcon = KindIcon(assets, entry);
        // Asking is what queues the picture; it may not be ready yet.
        const std::optional<Texture> picture =
            ctx.previews.Thumbnail(assets, static_cast<int>(index));

        if (library.listView) {
            if (selected) {
                ui.Box(tile.x, tile.y, tile.width, tile.height, tk::Primary);
            } else if (hovered) {
                ui.Box(tile.x, tile.y, tile.width, tile.height, tk::Raised);
            }
            // The placement bar wins over the one for the current asset, since both occupy the
            // row's left edge.
            if (placing) {
                ui.Box(tile.x, tile.y, 3.0f, tile.height, tk::Accent);
            } else if (current) {
                ui.Box(tile.x, tile.y, 2.0f, tile.height, tk::Focus);
            }
            if (picture) {
                DrawPicture(ui, *picture, {tile.x + 8.0f, tile.y + 2.0f, 32.0f, 24.0f},
                            ready ? Color{255, 255, 255, 255} : Color{0x96, 0x96, 0x96, 255});
            } else {
                ui.Box(tile.x + 8.0f, tile.y + 2.0f, 32.0f, 24.0f, tk::Raised);
                ui.Icon(kindIcon, tile.x + 24.0f, tile.y + 14.0f, 12.0f, tk::TextDisabled);
            }
            const float nameEnd = columns.showType ? columns.typeX : columns.stateX;
            const float nameW = std::max(0.0f, nameEnd - 8.0f - (tile.x + 52.0f));
            ui.Label(ui.Fit(entry.name, nameW, 13.0f), tile.x + 52.0f, tile.y, nameW, 28.0f, 13.0f,
                     selected ? tk::Text : tc, 0);
            const Color secondary = selected ? tk::Text : tk::TextMuted;
            if (columns.showType) {
                const float next = columns.showFolder ? columns.folderX : columns.stateX;
                const float tw = std::max(0.0f, next - 8.0f - columns.typeX);
                ui.Label(ui.Fit(AssetTypeLabel(assets, entry), tw, 12.0f), columns.typeX, tile.y,
                         tw, 28.0f, 12.0f, secondary, 0);
            }
            if (columns.showFolder) {
                const float fw = std::max(0.0f, columns.stateX - 8.0f - columns.folderX);
                ui.Label(ui.Fit(entry.category, fw, 12.0f), columns.folderX, tile.y, fw, 28.0f,
                         12.0f, secondary, 0);
            }
            const int stateIcon = loading ? 162 : (ready ? 92 : 91);
            const Color stateInk = loading ? tk::Focus : (ready ? tk::Success : tk::Error);
            ui.Icon(stateIcon, columns.stateX + 7.0f, tile.y + 14.0f, 13.0f, stateInk);
            ui.Label(TileStateWord(state), columns.stateX + 18.0f, tile.y, 74.0f, 28.0f, 12.0f,
                     selected ? tk::Text : (ready ? tk::TextMuted : tk::Error), 0);
        } else {
            // The first match decides the border: selected, placing, current, hovered. The
            // background is chosen separately, so a tile that is being placed and hovered has the
            // accent border over the hover background.
            const Color border = selected  ? tk::Primary
                                 : placing ? tk::Accent
                                 : current ? tk::Focus
                                 : hovered ? tk::TextDisabled
                                           : tk::Seam;
            ui.Frame(tile.x, tile.y, tile.width, tile.height, 2.0f,
                     selected || hovered ? tk::HoverBg : tk::Raised, border);
            if (selected || placing) {
                ui.RBorder(tile.x, tile.y, tile.width, tile.height, 2.0f, border, 2.0f);
            }
            // Inset by 2 units to leave the border visible. The picture ends exactly at pictureH,
            // where the caption strip begins.
            const Rectangle area{tile.x + 2.0f, tile.y + 2.0f, s - 4.0f, pictureH - 2.0f};
            if (picture) {
                DrawPicture(ui, *picture, area,
                            ready ? Color{255, 255, 255, 255} : Color{0x78, 0x78, 0x78, 255});
            } else {
                ui.Box(area.x, area.y, area.width, area.height, tk::Recessed);
                ui.Icon(kindIcon, area.x + area.width / 2.0f, area.y + area.height / 2.0f,
                        std::min(28.0f, 0.4f * area.height), tk::TextDisabled);
            }
            if (selected) {
                // The strip stops 2 units above the tile's bottom edge for the same reason as the
                // picture: the border stays in sight.
                ui.Box(tile.x + 2.0f, tile.y + pictureH, s - 4.0f, tileH - pictureH - 2.0f,
                       tk::Primary);
            } else if (placing) {
                ui.Box(tile.x + 2.0f, tile.y + pictureH, s - 4.0f, tileH - pictureH - 2.0f,
                       Blend(tk::Raised, tk::Accent, 0.35f));
            }
            ui.Label(ui.Fit(entry.name, s - 12.0f, 13.0f), tile.x + 6.0f, tile.y + pictureH,
                     s - 12.0f, tileH - pictureH, 13.0f, tc, 1);
            // The veil and the badge below are independent tests, so a tile that is loading and
            // not yet ready shows both.
            if (loading) {
                ui.Box(area.x, area.y, area.width, area.height, WithAlpha(tk::TitleBg, 0x72));
                ui.Circle(area.x + area.width / 2.0f, area.y + area.height / 2.0f, 13.0f,
                          WithAlpha(tk::TitleBg, 0xe5));
                ui.Icon(162, area.x + area.width / 2.0f, area.y + area.height / 2.0f, 15.0f,
                        tk::Focus);
            }
            if (!ready) {
                ui.Circle(tile.x + 13.0f, tile.y + pictureH - 11.0f, 8.0f,
                          WithAlpha(tk::TitleBg, 0xd8));
                ui.Icon(91, tile.x + 13.0f, tile.y + pictureH - 11.0f, 13.0f, tk::Error);
            }
            if (selected) {
                ui.RBox(tile.x + 5.0f, tile.y + 5.0f, 16.0f, 16.0f, 2.0f, tk::Primary);
                ui.Icon(24, tile.x + 13.0f, tile.y + 13.0f, 11.0f, tk::Text);
            }
        }
        // Drawn after the tile's other parts so that it lies on top of picture and veil. A
        // favourite keeps its star without hover; on other tiles it appears under the mouse.
        if (hovered || favourite) {
            ui.RBox(star.x, star.y, star.width, star.height, 2.0f,
                    WithAlpha(tk::TitleBg, starHovered ? 0xf2 : 0xcc));
            ui.Icon(107, star.x + 10.0f, star.y + 10.0f, 13.0f,
                    starHovered || favourite ? tk::Text : tk::TextMuted, favourite);
        }
        // One tooltip per tile: the star's replaces the tile's while the mouse is on it, as the
        // two areas overlap.
        if (starHovered) {
            ui.Tip(favourite ? "Tirar dos favoritos" : "Favoritar: a pasta Favoritos o mostra",
                   star.x, star.y, star.width, star.height);
        } else {
            ui.Tip(AssetTileTip(entry.name, state), tile.x, tile.y, tile.width, tile.height);
        }

        // Gestures (only while hovered and no drag is under way).
        if (!hovered) continue;
        // Remembers the asset for the menu and opens it at the mouse. Neither the selection nor
        // the current asset changes here, and the continue keeps the same frame from also handling
        // a left click.
        if (ui.RightPressed()) {
            libraryContextAsset = entry.id;
            const Vector2 m = ui.LocalMouse();
            Menu(30, m.x, m.y, 260.0f);
            continue;
        }
        tk::SetCursor(tk::kCursorHand);
        // An injected click arrives whole, in a single frame, so it acts at once instead of
        // waiting for press and release. The true argument tells ClickAssetTile about it. Note
        // that k is a position in filtered, not an index into entries.
        if (ui.injectedLeft) {
            if (starHovered) {
                ToggleFavorite(entry.id);
            } else {
                ClickAssetTile(ctx, filtered, k, ctrlHeld, shiftHeld, true, now);
            }
        } else if (ui.LeftPressed()) {
            // The star acts on the press. A press elsewhere on the tile is just recorded, because
            // DrawAssetDrag may still turn it into a drag.
            if (starHovered) {
                ToggleFavorite(entry.id);
            } else {
                library.pressedAsset = entry.id;
                library.pressPosition = ui.Mouse();
            }
        } else if (ui.LeftReleased() && !library.pressedAsset.empty() &&
                   library.pressedAsset == entry.id) {
            ClickAssetTile(ctx, filtered, k, ctrlHeld, shiftHeld, false, now);
        }
    }
    ui.PopClip();
}

// Gives the point to click for an asset, converted from panel to screen coordinates, or (-1, -1)
// when TestedTile finds none.
Vector2 MapEditor::TestAssetTile(EditorContext& ctx, const UI& ui, const std::string& id) {
    const Rectangle tile = TestedTile(ctx, id);
    if (!(tile.width > 0.0f)) return {-1.0f, -1.0f};
    const UI panel = AssetsUI(ui);
    // The points avoid the star at the right end. In a grid tile 64 wide, the smallest, the middle
    // is at 32 while the star begins at 40.
    return library.listView ? panel.P(tile.x + 0.3f * tile.width, tile.y + 0.5f * tile.height)
                            : panel.P(tile.x + 0.5f * tile.width, tile.y + 0.4f * tile.height);
}

Vector2 MapEditor::TestAssetFavorite(EditorContext& ctx, const UI& ui, const std::string& id) {
    const Rectangle tile = TestedTile(ctx, id);
    if (!(tile.width > 0.0f)) return {-1.0f, -1.0f};
    const Rectangle star = StarRect(tile, library.listView, library.contentViewRect.width);
    // The star is 20 units square, so adding 10 gives its centre.
    return AssetsUI(ui).P(star.x + 10.0f, star.y + 10.0f);
}

// Finds a tile without drawing: it filters the library again, takes the asset's position in that
// result and asks DrawnTile for the rectangle. An empty rectangle means that the panel has no
// area, the world has no runtime or the filters hide the asset; callers test the width for this.
Rectangle MapEditor::TestedTile(EditorContext& ctx, const std::string& id) const {
    const Rectangle area = PanelArea("conteudo");
    if (!(area.width > 0.0f) || !(area.height > 0.0f) || ctx.world.runtime == nullptr) return {};
    const core::AssetLibrary& assets = ctx.Assets();
    const std::vector<int> filtered = FilteredAssets(assets);
    for (std::size_t k = 0; k < filtered.size(); ++k) {
        const std::size_t index = static_cast<std::size_t>(filtered[k]);
        if (index < assets.entries.size() && assets.entries[index].id == id) {
            // DrawnTile needs the position among the filtered assets. The index into entries would
            // point at another tile as soon as a filter hides something.
            return DrawnTile(library, static_cast<int>(k));
        }
    }
    return {};
}

}  // namespace quorin::editor
