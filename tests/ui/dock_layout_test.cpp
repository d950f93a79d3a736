/*
 * Checks how registered panels and stored sizes become rectangles on the canvas, how splitter
 * drags change those sizes, and how the state survives as one line of text. Compute turns sizes,
 * flags and placement into rectangles, so tests that change fields directly call it again before
 * reading a rectangle. Handle, Hit and Drag build on those rectangles and therefore need a Compute
 * first. Comparing the text from Write before and after a call is how the tests show that nothing
 * saved has changed.
 */
#include "ui/dock_layout.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

using quorin::editor::tk::DockLayout;
using quorin::editor::tk::Region;
using quorin::editor::tk::RegionLabel;

namespace {

// Regions that are not on screen are expected as all zeros, so this also serves as the check for a
// hidden region.
void ExpectRect(const Rectangle& r, float x, float y, float w, float h) {
    EXPECT_FLOAT_EQ(r.x, x);
    EXPECT_FLOAT_EQ(r.y, y);
    EXPECT_FLOAT_EQ(r.width, w);
    EXPECT_FLOAT_EQ(r.height, h);
}

// A host like the world editor: two left panels, one in each right region,
// two drawer panels that start hidden.
DockLayout Editor(bool drawerShown = false) {
    // Registration order matters: the first shown panel of a region is its front panel by default,
    // and saved lines list the panels in this order.
    DockLayout d;
    d.Add("cena", "Cena", 1, Region::Left, true);
    d.Add("biblioteca", "Biblioteca", 2, Region::Left, true);
    d.Add("propriedades", "Propriedades", 3, Region::RightTop, true);
    d.Add("camadas", "Camadas", 4, Region::RightBottom, true);
    d.Add("console", "Console", 5, Region::Drawer, drawerShown);
    d.Add("perfil", "Perfil", 6, Region::Drawer, false);
    return d;
}

// The saved line carries sizes, flags, placement and front panels, which makes it a compact
// snapshot for comparing two layouts.
std::string Line(const DockLayout& d) {
    std::ostringstream out;
    d.Write(out);
    return out.str();
}

}  // namespace

TEST(DockLayout, RegionLabelsNameEveryRegionAndUnknownValues) {
    EXPECT_STREQ(RegionLabel(Region::Left), "esquerda");
    EXPECT_STREQ(RegionLabel(Region::RightTop), "direita-acima");
    EXPECT_STREQ(RegionLabel(Region::RightBottom), "direita-abaixo");
    EXPECT_STREQ(RegionLabel(Region::Drawer), "gaveta");
    EXPECT_STREQ(RegionLabel(static_cast<Region>(7)), "?");
}

// Regions lie between y 96 and 776 (800 - 24) with gaps of 2. Across: 272 + 2 + 684 + 2 + 320 =
// 1280. Down the right column: 300 + 2 + 378 = 680. No drawer panel is shown, so there is neither
// a drawer nor a strip.
TEST(DockLayout, DefaultColumnsOnAWideCanvas) {
    DockLayout d = Editor();
    d.Compute(1280, 800);
    ExpectRect(d.leftRect, 0, 96, 272, 680);
    ExpectRect(d.viewRect, 274, 96, 684, 680);
    ExpectRect(d.rightTopRect, 960, 96, 320, 300);
    ExpectRect(d.rightBottomRect, 960, 398, 320, 378);
    ExpectRect(d.drawerRect, 0, 0, 0, 0);
    ExpectRect(d.stripRect, 0, 0, 0, 0);
}

// At 800 wide, two gaps and a view of 320 leave 476 for columns that want 272 + 320 = 592. The
// missing 116 is split by the room each has above its minimum, 72 (272 - 200) and 80 (320 - 240):
// about 55 and 61, giving 217 and 259.
TEST(DockLayout, ColumnsShrinkTogetherSoTheViewKeeps320) {
    DockLayout d = Editor();
    d.Compute(800, 800);
    EXPECT_FLOAT_EQ(d.leftRect.width, 217);
    EXPECT_FLOAT_EQ(d.rightTopRect.width, 259);
    EXPECT_FLOAT_EQ(d.rightTopRect.x, 800 - 259);
    EXPECT_FLOAT_EQ(d.viewRect.x, 219);
    EXPECT_FLOAT_EQ(d.viewRect.width, 320);
    // Shrinking is for display only.
    EXPECT_FLOAT_EQ(d.leftWidth, 272);
    EXPECT_FLOAT_EQ(d.rightWidth, 320);

    // Only one column: it alone gives way, and only down to its minimum.
    d.Hide("propriedades");
    // With both right panels hidden the right column disappears, and with it one gap, so only 322
    // is set aside for the view and its gap.
    d.Hide("camadas");
    d.Compute(560, 800);
    EXPECT_FLOAT_EQ(d.leftRect.width, 238);  // 560 - 322
    EXPECT_FLOAT_EQ(d.viewRect.width, 320);
    ExpectRect(d.rightTopRect, 0, 0, 0, 0);
}

// The minimum columns alone need 440 of the 300 units, so the regions cannot all fit; what is kept
// is that no size falls below its floor or turns negative.
TEST(DockLayout, TinyCanvasKeepsMinimumsAndAViewOf40) {
    DockLayout d = Editor();
    d.Compute(300, 100);
    EXPECT_FLOAT_EQ(d.leftRect.width, 200);
    EXPECT_FLOAT_EQ(d.rightTopRect.width, 240);
    EXPECT_GE(d.viewRect.width, 40);
    EXPECT_GE(d.viewRect.height, 40);
    EXPECT_GE(d.rightBottomRect.height, 0);
}

TEST(DockLayout, DrawerPinnedTakesItsRowAndUnpinnedOverlaysTheView) {
    DockLayout d = Editor(true);
    // The strip takes the last 26 units above 776, so it starts at 750, and the columns end 2
    // units earlier at 748.
    d.Compute(1280, 800);  // unpinned and collapsed: only the strip
    ExpectRect(d.stripRect, 0, 750, 1280, 26);
    ExpectRect(d.drawerRect, 0, 0, 0, 0);
    EXPECT_FLOAT_EQ(d.leftRect.height, 652);  // 748 - 96

    d.drawerOpen = true;
    d.Compute(1280, 800);
    // The open drawer sits just above the strip's gap: 748 - 240 = 508.
    ExpectRect(d.drawerRect, 0, 508, 1280, 240);
    EXPECT_FLOAT_EQ(d.leftRect.height, 652);  // the open drawer does not shrink the columns

    d.drawerPinned = true;
    d.Compute(1280, 800);
    // A pinned drawer needs no strip, so it reaches down to 776 and starts at 536; the columns end
    // at 534.
    ExpectRect(d.stripRect, 0, 0, 0, 0);
    ExpectRect(d.drawerRect, 0, 536, 1280, 240);
    EXPECT_FLOAT_EQ(d.viewRect.height, 438);  // 534 - 96

    // A drawer wanted taller than the room leaves the view its 164.
    d.drawerHeight = 4000;
    // The cap is 800 - 24 - 94 - 164 = 518, far below the 4000 asked for.
    d.Compute(1280, 800);
    EXPECT_FLOAT_EQ(d.drawerRect.height, 518);
}

TEST(DockLayout, FocusModeHidesEveryRegion) {
    DockLayout d = Editor(true);
    // Pinned so that the drawer would claim a row of its own if focus mode did not override it.
    d.drawerPinned = true;
    d.focusMode = true;
    d.Compute(1280, 800);
    for (const Rectangle& r :
         {d.leftRect, d.rightTopRect, d.rightBottomRect, d.drawerRect, d.stripRect})
        ExpectRect(r, 0, 0, 0, 0);
    ExpectRect(d.viewRect, 0, 96, 1280, 680);
    // Showing asks whether a panel is really visible, so it is false here even for the front
    // panels.
    for (const auto& panel : d.panels) EXPECT_FALSE(d.Showing(panel.name)) << panel.name;
    d.Show("camadas");  // showing a panel leaves focus mode
    EXPECT_FALSE(d.focusMode);
}

TEST(DockLayout, ShowHideMoveKeepFrontPanelsAndDrawerState) {
    DockLayout d = Editor();
    EXPECT_EQ(d.Active(Region::Left), "cena");
    EXPECT_TRUE(d.Showing("cena"));
    EXPECT_FALSE(d.Showing("biblioteca"));  // shown, but behind

    // Show also brings the panel to the front of its region.
    d.Show("biblioteca");
    EXPECT_EQ(d.Active(Region::Left), "biblioteca");
    d.Hide("biblioteca");
    // Hide writes the replacement into the stored front name, not only into what Active returns.
    // Index 0 is the left region.
    EXPECT_EQ(d.active[0], "cena");

    d.Show("console");
    EXPECT_TRUE(d.drawerOpen);
    EXPECT_TRUE(d.Showing("console"));
    d.Show("perfil");
    // Hiding the front drawer panel leaves the drawer open while another one is shown; only hiding
    // the last one closes it.
    d.Hide("perfil");
    EXPECT_TRUE(d.drawerOpen);  // console is still there
    d.Hide("console");
    EXPECT_FALSE(d.drawerOpen);
    EXPECT_FALSE(d.RegionShown(Region::Drawer));

    // Moving a front panel hands its old region to the next shown panel.
    d.Show("biblioteca");
    // Both left panels are now shown with "cena" in front, so moving it away has a successor to
    // fall back to.
    d.Show("cena");
    d.MoveTo("cena", Region::RightBottom);
    EXPECT_EQ(d.Active(Region::Left), "biblioteca");
    EXPECT_EQ(d.Active(Region::RightBottom), "cena");
    ASSERT_EQ(d.InRegion(Region::RightBottom).size(), 2u);
    EXPECT_EQ(d.InRegion(Region::RightBottom)[0]->name, "cena");  // registration order

    d.MoveTo("camadas", Region::Drawer);
    // Moving a panel into the drawer opens it, since the moved panel comes to the front of its new
    // region.
    EXPECT_TRUE(d.drawerOpen);
    d.Toggle("camadas");
    EXPECT_FALSE(d.Find("camadas")->shown);
    d.Toggle("camadas");
    EXPECT_TRUE(d.Find("camadas")->shown);

    // Names that are not registered change nothing.
    const std::string before = Line(d);
    d.Show("nada");
    d.Hide("nada");
    d.Toggle("nada");
    d.MoveTo("nada", Region::Left);
    EXPECT_EQ(Line(d), before);

    d.leftWidth = 500;
    d.drawerPinned = true;
    // Restore returns sizes, drawer flags, regions and shown flags to their starting values.
    // "console" was registered hidden, so it is hidden again although it was shown in between.
    d.Restore();
    EXPECT_FLOAT_EQ(d.leftWidth, 272);
    EXPECT_FALSE(d.drawerPinned);
    EXPECT_FALSE(d.drawerOpen);
    EXPECT_EQ(d.Active(Region::Left), "cena");
    EXPECT_EQ(d.Find("camadas")->region, 2);
    EXPECT_FALSE(d.Find("console")->shown);
}

// Each case starts from sizes 272, 320, 300 and 240. The right column and the drawer grow when
// their edge moves towards smaller coordinates, hence 320 + 40 = 360 for a delta of -40 and 240 +
// 100 = 340 for -100.
TEST(DockLayout, SplitterHandlesFollowThePointer) {
    struct Case {
        DockLayout::Splitter splitter;
        bool pinned;
        float delta;   // pointer motion along the splitter's axis
        float wanted;  // the size it should give
    };
    const Case cases[] = {
        {DockLayout::LeftEdge, false, 40, 312},     {DockLayout::RightEdge, false, -40, 360},
        {DockLayout::RightSplit, false, 60, 360},   {DockLayout::DrawerEdge, true, -100, 340},
        {DockLayout::DrawerEdge, false, -100, 340},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.splitter);
        DockLayout d = Editor(true);
        d.drawerPinned = c.pinned;
        d.drawerOpen = true;
        d.Compute(1280, 800);
        const Rectangle h = d.Handle(c.splitter);
        ASSERT_GT(h.width, 0);
        // The right split and the drawer edge are horizontal bars, so they move along y; the other
        // two move along x.
        const bool vertical =
            c.splitter == DockLayout::RightSplit || c.splitter == DockLayout::DrawerEdge;
        // Grab the handle 2 units off its centre line.
        Vector2 p{h.x + h.width / 2, h.y + h.height / 2};
        (vertical ? p.y : p.x) += 2;
        EXPECT_EQ(d.Hit(p), c.splitter);
        d.BeginDrag(c.splitter, p);
        // BeginDrag remembers the distance from the centre line, so the handle keeps it under the
        // pointer and does not jump by 2 at the first motion.
        EXPECT_FLOAT_EQ(d.dragGrab, 2);
        (vertical ? p.y : p.x) += c.delta;
        d.Drag(p);
        // No Compute is called in between: Drag itself must bring the rectangles up to date for
        // the handle to have moved.
        const Rectangle moved = d.Handle(c.splitter);
        if (vertical)
            EXPECT_FLOAT_EQ(moved.y + moved.height / 2, h.y + h.height / 2 + c.delta);
        else
            EXPECT_FLOAT_EQ(moved.x + moved.width / 2, h.x + h.width / 2 + c.delta);
        // Indexed by the Splitter value, with slot 0 for None; the order must match the enum.
        const float sizes[] = {0, d.leftWidth, d.rightWidth, d.rightTopHeight, d.drawerHeight};
        EXPECT_FLOAT_EQ(sizes[c.splitter], c.wanted);
    }
}

TEST(DockLayout, SplitterDragsStopAtTheirLimits) {
    DockLayout d = Editor(true);
    d.drawerPinned = true;
    d.Compute(1280, 800);
    d.BeginDrag(DockLayout::LeftEdge, {274, 300});
    // The right column and the view each keep 320 plus a gap of 2, which is where the two 322 come
    // from.
    d.Drag({5000, 300});
    EXPECT_FLOAT_EQ(d.leftWidth, 636);  // 1280 - 322 - 322 leaves the view 320
    d.Drag({-50, 300});
    EXPECT_FLOAT_EQ(d.leftWidth, 200);

    const Rectangle h = d.Handle(DockLayout::DrawerEdge);
    d.BeginDrag(DockLayout::DrawerEdge, {10, h.y + 3});
    // Close to the bottom the drawer would be almost flat, so its minimum of 140 applies.
    d.Drag({10, 780});
    EXPECT_FLOAT_EQ(d.drawerHeight, 140);
    d.Drag({10, -500});
    EXPECT_FLOAT_EQ(d.drawerHeight, 520);  // 800 - 24 - 94 - 162

    // Past the end of every handle nothing is hit.
    EXPECT_EQ(d.Hit({640, 300}), DockLayout::None);
    const Rectangle left = d.Handle(DockLayout::LeftEdge);
    EXPECT_EQ(d.Hit({left.x + left.width, left.y + 1}), DockLayout::None);  // half-open
    // With one right region left there is nothing to split, so that handle is empty.
    d.Hide("camadas");
    d.Compute(1280, 800);
    ExpectRect(d.Handle(DockLayout::RightSplit), 0, 0, 0, 0);
}

TEST(DockLayout, LineRoundTripKeepsSizesFlagsPlacementAndFrontPanels) {
    DockLayout d = Editor(true);
    d.Compute(1280, 800);
    d.leftWidth = 262.5f;
    d.rightWidth = 333.333f;
    d.drawerHeight = 300;
    d.rightTopHeight = 211;
    d.drawerPinned = true;
    d.drawerOpen = true;
    d.MoveTo("perfil", Region::Left);
    d.Hide("propriedades");
    const std::string line = Line(d);
    // After the version come left width, right width, drawer height, right-top height, pinned,
    // open and the panel count, then name, region and shown flag per panel, and last the front
    // panel of each region. "-" stands for a region with no shown panel, here the right top.
    EXPECT_EQ(line,
              "dock 4 262.5 333.333 300 211 1 1 6 cena 0 1 biblioteca 0 1 propriedades 1 0 "
              "camadas 2 1 console 3 1 perfil 0 1 perfil - camadas console\n");

    DockLayout back = Editor();
    back.Compute(1280, 800);
    ASSERT_TRUE(back.ReadLine(line));
    EXPECT_EQ(Line(back), line);
    // The stored width stays 262.5 and only the rectangle is rounded. ReadLine recomputes for the
    // canvas size given to the last Compute.
    EXPECT_FLOAT_EQ(back.leftRect.width, 263);  // recomputed, whole units
    EXPECT_EQ(back.Active(Region::Left), "perfil");

    // Through streams, after blank lines.
    std::istringstream in("\n  \n" + line);
    DockLayout again = Editor();
    ASSERT_TRUE(again.Read(in));
    EXPECT_EQ(Line(again), line);
    std::istringstream empty("\n\n");
    // Only blank lines before the end of the stream means there is no layout to read.
    EXPECT_FALSE(again.Read(empty));
}

TEST(DockLayout, UnpinnedDrawerAlwaysStartsCollapsed) {
    DockLayout d = Editor(true);
    // The flags are "0 1", unpinned but open, and the open flag is dropped. With no panel records
    // and four "-", the front panels fall back to the first shown ones.
    ASSERT_TRUE(d.ReadLine("dock 4 272 320 240 300 0 1 0 - - - -"));
    EXPECT_FALSE(d.drawerOpen);
    EXPECT_FALSE(d.drawerPinned);
    EXPECT_EQ(d.Active(Region::Left), "cena");
}

TEST(DockLayout, UnknownPanelRecordsAreSkipped) {
    DockLayout d = Editor();
    // The unknown "antigo" must still use up its region and flag, or the record of "cena" would be
    // read out of step. Words after the fourth front name are ignored.
    ASSERT_TRUE(d.ReadLine("dock 4 300 320 240 300 0 0 2 antigo 3 1 cena 1 1 cena - - - extra"));
    EXPECT_EQ(d.Find("cena")->region, 1);
    // "cena" no longer lives on the left: each region falls back to its first shown panel.
    EXPECT_EQ(d.Active(Region::Left), "biblioteca");
    // "propriedades" is shown here too; "cena" comes first because it was registered first.
    EXPECT_EQ(d.Active(Region::RightTop), "cena");
    EXPECT_FLOAT_EQ(d.leftWidth, 300);
}

TEST(DockLayout, InvalidLinesChangeNothing) {
    // Most lines break a single rule: a size just past its limit (199, 681, 139, 4001), a flag
    // other than 0 or 1, a panel count of 65 or -1, a region past 3, or a missing value. In a
    // version 3 workspace line a left width of 279 fails because 80 is taken off, giving 199,
    // below the minimum of 200.
    const char* lines[] = {
        "",
        "dock",
        "dock 5 272 320 240 300 0 0 0 - - - -",
        "dock 4 199 320 240 300 0 0 0 - - - -",
        "dock 4 272 681 240 300 0 0 0 - - - -",
        "dock 4 272 320 139 300 0 0 0 - - - -",
        "dock 4 272 320 240 4001 0 0 0 - - - -",
        "dock 4 nan 320 240 300 0 0 0 - - - -",
        "dock 4 272x 320 240 300 0 0 0 - - - -",
        "dock 4 272 320 240 300 2 0 0 - - - -",
        "dock 4 272 320 240 300 0 0 65 - - - -",
        "dock 4 272 320 240 300 0 0 -1 - - - -",
        "dock 4 272 320 240 300 0 0 1 cena 4 1 - - - -",
        "dock 4 272 320 240 300 0 0 1 cena 0 2 - - - -",
        "dock 4 272 320 240 300 0 0 1 cena 0 - - - -",
        "dock 4 272 320 240 300 0 0 0 - - -",
        "workspace 4 352 320 240 1 1 0 300",
        "workspace 3 279 320 240 1 1 0 300",
        "workspace 3 352 320 240 1 1 0 139",
        "workspace 1 352 320 240 1 1 0 2",
        "workspace 2 352 320 240 1 1 0",
        "layout 4 272 320 240 300 0 0 0 - - - -",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        DockLayout d = Editor(true);
        // Differs from the 272 in the lines, so a width stored before a later value fails would
        // show up.
        d.leftWidth = 250;
        d.Compute(1280, 800);
        const std::string before = Line(d);
        EXPECT_FALSE(d.ReadLine(line));
        EXPECT_EQ(Line(d), before);
        EXPECT_FLOAT_EQ(d.leftRect.width, 250);
    }
}

TEST(DockLayout, OlderWorkspaceLines) {
    DockLayout d = Editor(true);
    // Moved and hidden first, so the checks below can tell what the old line resets from what it
    // leaves alone.
    d.MoveTo("cena", Region::RightTop);
    d.Hide("console");
    ASSERT_TRUE(d.ReadLine("workspace 3 352 320 240 1 1 0 300"));
    // Version 3 counts 80 more in the left width: 352 - 80 = 272. Version 1 below keeps its 300 as
    // it is.
    EXPECT_FLOAT_EQ(d.leftWidth, 272);
    EXPECT_FLOAT_EQ(d.rightTopHeight, 300);
    EXPECT_FALSE(d.drawerPinned);
    EXPECT_FALSE(d.drawerOpen);
    EXPECT_EQ(d.Find("cena")->region, 0);    // back to its default region
    EXPECT_FALSE(d.Find("console")->shown);  // drawer panels keep their flag
    EXPECT_EQ(d.Active(Region::Left), "cena");

    // Version 1: the last value is a flag and the right-top height stays;
    // sizes are capped; the columns follow their flags.
    DockLayout v1 = Editor();
    v1.rightTopHeight = 222;
    // The values are left width, right width, drawer height, left shown, right shown, pinned and
    // the final flag. The 9000 is cut to 600 instead of being refused.
    ASSERT_TRUE(v1.ReadLine("workspace 1 300 310 9000 0 1 1 1"));
    EXPECT_FLOAT_EQ(v1.leftWidth, 300);
    EXPECT_FLOAT_EQ(v1.drawerHeight, 600);
    EXPECT_FLOAT_EQ(v1.rightTopHeight, 222);
    EXPECT_FALSE(v1.RegionShown(Region::Left));
    EXPECT_TRUE(v1.RegionShown(Region::RightTop));
    EXPECT_TRUE(v1.drawerPinned && v1.drawerOpen);

    DockLayout v2 = Editor();
    ASSERT_TRUE(v2.ReadLine("workspace 2 300 310 200 1 0 0 5000"));
    // In version 2 the last value is already the right-top height, and 5000 is cut to 1200. The
    // second flag is 0, so the right regions are hidden.
    EXPECT_FLOAT_EQ(v2.rightTopHeight, 1200);
    EXPECT_FALSE(v2.RegionShown(Region::RightBottom));
}
