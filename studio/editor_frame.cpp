// The commands the shell and its automation run, and the editor's frame
// around the viewport: the title, menu and tool bands, the dock panels with
// their titles, and the status line.

#include "core/world/world.h"
#include "studio/map_editor.h"
#include "ui/kit.h"
#include "ui/palette.h"
#include "ui/ui.h"

namespace quorin::editor {

// The number is cast to Command without a range check, so the caller must pass a valid one.
void MapEditor::Execute(core::World& world, int command, int argument) {
    Execute(Context(world), static_cast<Command>(command), argument);
}

void MapEditor::Draw(core::World& world, const UI& ui) {
    // Anchors and panel areas are rebuilt on each draw; without clearing, the areas added below
    // would pile up frame after frame.
    anchors.clear();
    InitDock();
    panelAreas.clear();
    const float w = screenSize.x, h = screenSize.y;
    ui.Box(0, 0, w, 30, tk::TitleBg);
    ui.Text("QUORIN Engine | Editor de mundos", 12, 8, 13, tk::TextSecondary);
    ui.Box(0, 30, w, 26, tk::Recessed);
    ui.Box(0, 56, w, 38, tk::PanelBg);
    // Covers the last row of the tool band, which spans 56 to 94.
    ui.Box(0, 93, w, 1, tk::Seam);
    struct Region {
        tk::Region region;
        Rectangle rect;
    };
    const Region regions[4] = {{tk::Region::Left, dock.leftRect},
                               {tk::Region::RightTop, dock.rightTopRect},
                               {tk::Region::RightBottom, dock.rightBottomRect},
                               {tk::Region::Drawer, dock.drawerRect}};
    for (const Region& r : regions) {
        // A hidden or empty region is not drawn and also adds no panel area.
        if (!dock.RegionShown(r.region) || r.rect.width <= 0.0f || r.rect.height <= 0.0f) continue;
        const std::string active = dock.Active(r.region);
        ui.Box(r.rect.x, r.rect.y, r.rect.width, r.rect.height, tk::PanelBg);
        ui.Box(r.rect.x, r.rect.y, r.rect.width, tk::kDockStrip, tk::Recessed);
        float x = r.rect.x + 8.0f;
        for (const tk::DockPanel* panel : dock.InRegion(r.region)) {
            if (!panel->shown) continue;
            const bool current = panel->name == active;
            ui.Text(panel->title, x, r.rect.y + 6.0f, 12, current ? tk::Text : tk::TextMuted,
                    current);
            // The width is measured with the same weight the title was drawn in, so the gap stays
            // 16: a title 60 wide puts the next one 76 further right.
            x += ui.Width(panel->title, 12, current) + 16.0f;
        }
        // The area starts below the title strip and loses the strip's height, so it covers the
        // panel's body alone.
        panelAreas.push_back({active, Rectangle{r.rect.x, r.rect.y + tk::kDockStrip, r.rect.width,
                                                r.rect.height - tk::kDockStrip}});
    }
    ui.Box(dock.viewRect.x, dock.viewRect.y, dock.viewRect.width, 26, tk::Recessed);
    // A map without a file name, such as one not yet saved, shows "Mapa".
    const std::string tab = mapPath.filename().empty() ? "Mapa" : mapPath.filename().string();
    ui.Text(tab, dock.viewRect.x + 10.0f, dock.viewRect.y + 6.0f, 12, tk::Text);
    // The status band is tied to the bottom edge: with a height of 1080 it starts at 1056.
    ui.Box(0, h - 24, w, 24, tk::TitleBg);
    ui.Text(status, 10, h - 18, 12, tk::TextSecondary);
    ui.Text(std::string(ModeName(CurrentMode())), w - 120.0f, h - 18, 12, tk::TextMuted);
    // The open question goes over everything but pop-ups and tooltips.
    DrawPrompt(Context(world), ui);
}

}  // namespace quorin::editor
