#include "ui/dock_chrome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/ui/ui_test_support.h"

using quorin::editor::UI;
using quorin::editor::test::UiHarness;
using quorin::editor::tk::DockChrome;
using quorin::editor::tk::DockLayout;
using quorin::editor::tk::DockView;
using quorin::editor::tk::Region;

namespace {

Vector2 Centre(Rectangle r) { return {r.x + r.width / 2, r.y + r.height / 2}; }

// A host frame: the dock, the drawer and the overlays, as the programs call them.
struct DockHost {
    UiHarness h;
    DockLayout layout;
    DockChrome chrome;
    std::vector<DockView> views;
    bool drawerDrawn = false;
    DockView drawer;

    DockHost() {
        layout.Add("cena", "Cena", 1, Region::Left, true);
        layout.Add("propriedades", "Propriedades", 3, Region::RightTop, true);
        layout.Add("camadas", "Camadas", 4, Region::RightBottom, true);
        layout.Add("console", "Console", 5, Region::Drawer, true);
        layout.Add("perfil", "Perfil", 6, Region::Drawer, true);
        layout.Compute(1280, 800);
        Frame();
    }

    void Frame() {
        h.Frame([&](UI& ui) {
            layout.Compute(1280, 800);
            views = chrome.Draw(ui, layout);
            drawerDrawn = chrome.DrawDrawer(ui, layout, drawer);
            chrome.DrawOverlays(ui, layout);
        });
    }
    void MoveTo(Vector2 p) { h.MoveTo(p.x, p.y); }
    // Press and release at p over two frames.
    void Click(Vector2 p) {
        MoveTo(p);
        h.Press();
        Frame();
        h.Release();
        Frame();
    }
    Rectangle Tab(const char* name) const { return chrome.TabBox(name); }
};

}  // namespace

TEST(DockChrome, ViewsSitBelowEachRegionsTabStrip) {
    DockHost d;
    ASSERT_EQ(d.views.size(), 3u);  // the collapsed drawer has only its strip
    EXPECT_EQ(d.views[0].name, "cena");
    EXPECT_FLOAT_EQ(d.views[0].content.y, d.layout.leftRect.y + 26);
    EXPECT_FLOAT_EQ(d.views[0].content.height, d.layout.leftRect.height - 26);
    EXPECT_EQ(d.views[2].region, 2);
    EXPECT_FALSE(d.drawerDrawn);
    // Every shown panel has a tab, the drawer's in its strip.
    for (const char* name : {"cena", "propriedades", "camadas", "console", "perfil"})
        EXPECT_GT(d.Tab(name).width, 0) << name;
    EXPECT_GE(d.Tab("console").y, d.layout.stripRect.y);
    EXPECT_EQ(d.chrome.TabBox("nada").width, 0);
    // The seams between regions stay visible.
    EXPECT_FALSE(d.h.painter.Fills(quorin::editor::tk::Seam).empty());
}

TEST(DockChrome, DrawerTabsOpenSwitchAndCollapse) {
    DockHost d;
    d.Click(Centre(d.Tab("console")));
    EXPECT_TRUE(d.layout.drawerOpen);
    EXPECT_TRUE(d.drawerDrawn);
    EXPECT_EQ(d.drawer.name, "console");

    d.Click(Centre(d.Tab("perfil")));  // another tab: front, still open
    EXPECT_TRUE(d.layout.drawerOpen);
    EXPECT_EQ(d.layout.Active(Region::Drawer), "perfil");

    d.Click(Centre(d.Tab("perfil")));  // the front tab: collapses
    EXPECT_FALSE(d.layout.drawerOpen);
    EXPECT_FALSE(d.layout.drawerDismissed);
}

TEST(DockChrome, ClickOutsideTheOpenDrawerDismissesItForThatFrame) {
    DockHost d;
    d.layout.Show("console");
    d.Frame();
    ASSERT_TRUE(d.drawerDrawn);

    // On the strip: stays open.
    d.MoveTo({1000, d.layout.stripRect.y + 13});
    d.h.Press();
    d.Frame();
    EXPECT_TRUE(d.layout.drawerOpen);
    d.h.Release();
    d.Frame();

    // In the view above the drawer: collapses, and the host is told.
    d.MoveTo({600, 200});
    d.h.Press();
    d.Frame();
    EXPECT_FALSE(d.layout.drawerOpen);
    EXPECT_TRUE(d.layout.drawerDismissed);
    d.h.Release();
    d.Frame();
    EXPECT_FALSE(d.layout.drawerDismissed);  // cleared by the next Draw
}

TEST(DockChrome, PinButtonsPinAndUnpinTheDrawer) {
    DockHost d;
    d.Click(Centre(d.chrome.pinRect));  // the strip's pin
    EXPECT_TRUE(d.layout.drawerPinned);
    EXPECT_TRUE(d.layout.drawerOpen);
    EXPECT_GT(d.layout.drawerRect.height, 0);
    ASSERT_EQ(d.views.size(), 4u);  // the pinned drawer is a region of the layout

    d.Click(Centre(d.chrome.pinRect));  // the pinned drawer's button
    EXPECT_FALSE(d.layout.drawerPinned);
    EXPECT_FALSE(d.layout.drawerOpen);

    // The open drawer's own pin and collapse buttons.
    d.layout.Show("console");
    d.Frame();
    const Rectangle dr = d.layout.drawerRect;
    d.Click({dr.x + dr.width - 14, dr.y + 13});  // collapse
    EXPECT_FALSE(d.layout.drawerOpen);
    d.layout.Show("console");
    d.Frame();
    d.Click(Centre(d.chrome.pinRect));
    EXPECT_TRUE(d.layout.drawerPinned && d.layout.drawerOpen);
}

TEST(DockChrome, DraggingATabMovesItOnlyPastTenPixelsAndOverADropZone) {
    DockHost d;
    const float scale = d.h.ui.scale;
    const Vector2 start = Centre(d.Tab("propriedades"));
    const Rectangle v = d.layout.viewRect;

    // Ten pixels: still a click.
    d.MoveTo(start);
    d.h.Press();
    d.Frame();
    d.MoveTo({start.x - 10 / scale, start.y});
    d.Frame();
    EXPECT_FALSE(d.chrome.dragging);
    d.MoveTo({v.x + 0.1f * v.width, v.y + 100});
    d.h.Release();
    d.Frame();
    EXPECT_EQ(d.layout.Find("propriedades")->region, 1);

    // Over the middle of the view above its lower quarter: nothing.
    d.MoveTo(start);
    d.h.Press();
    d.Frame();
    d.MoveTo({start.x - 11, start.y});
    d.Frame();
    EXPECT_TRUE(d.chrome.dragging);
    d.MoveTo({v.x + 0.5f * v.width, v.y + 0.5f * v.height});
    d.Frame();
    d.h.Release();
    d.Frame();
    EXPECT_EQ(d.layout.Find("propriedades")->region, 1);
    EXPECT_TRUE(d.chrome.dragPanel.empty());

    // Eleven pixels, then the left fifth of the view: moved to the left.
    d.MoveTo(start);
    d.h.Press();
    d.Frame();
    d.MoveTo({start.x - 11, start.y});
    d.Frame();
    d.MoveTo({v.x + 0.1f * v.width, v.y + 100});
    d.Frame();
    // The ghost tab follows the pointer beside the panel's own tab.
    EXPECT_EQ(std::count(d.h.texts.begin(), d.h.texts.end(), "Propriedades"), 2);
    d.h.Release();
    d.Frame();
    EXPECT_EQ(d.layout.Find("propriedades")->region, 0);
    EXPECT_EQ(d.layout.Active(Region::Left), "propriedades");
}

TEST(DockChrome, ContextMenuMovesOrClosesThePanel) {
    DockHost d;
    d.MoveTo(Centre(d.Tab("propriedades")));
    d.h.input.PressMouseButton(1);
    d.Frame();
    d.h.input.ReleaseMouseButton(1);
    EXPECT_EQ(d.chrome.menuPanel, "propriedades");
    d.Frame();
    ASSERT_EQ(d.chrome.menuRects.size(), 6u);
    bool sawDisabled = false;
    for (const auto& note : d.h.notes) {
        if (note.name == "menu:Mover para a direita, acima") {
            EXPECT_FALSE(note.enabled);
            sawDisabled = true;
        }
        if (note.name == "menu:Mover para a gaveta") {
            EXPECT_TRUE(note.enabled);
        }
    }
    EXPECT_TRUE(sawDisabled);
    EXPECT_NE(std::find(d.h.texts.begin(), d.h.texts.end(), "Janela reabre"), d.h.texts.end());

    d.Click(Centre(d.chrome.menuRects[3]));  // "Mover para a gaveta"
    EXPECT_EQ(d.layout.Find("propriedades")->region, 3);
    EXPECT_TRUE(d.chrome.menuPanel.empty());

    d.MoveTo(Centre(d.Tab("camadas")));
    d.h.input.PressMouseButton(1);
    d.Frame();
    d.h.input.ReleaseMouseButton(1);
    d.Frame();
    d.Click(Centre(d.chrome.menuRects[5]));  // "Fechar painel"
    EXPECT_FALSE(d.layout.Find("camadas")->shown);
}

TEST(DockChrome, SplitterHandleDragsAColumnEdge) {
    DockHost d;
    const Rectangle handle = d.layout.Handle(DockLayout::LeftEdge);
    d.MoveTo(Centre(handle));
    d.h.Press();
    d.Frame();
    EXPECT_EQ(d.layout.dragSplitter, DockLayout::LeftEdge);
    d.MoveTo({Centre(handle).x + 50, Centre(handle).y});
    d.Frame();
    EXPECT_FLOAT_EQ(d.layout.leftWidth, 322);
    d.h.Release();
    d.Frame();
    EXPECT_EQ(d.layout.dragSplitter, DockLayout::None);
    EXPECT_FLOAT_EQ(d.layout.leftRect.width, 322);
}
