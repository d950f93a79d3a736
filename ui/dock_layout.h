#pragma once
// Where the panels of a windowed program go: a left column, a right column
// split into a top and a bottom region, and a drawer along the bottom around
// a central view. Pure geometry and state in layout units; the chrome that
// draws it and turns pointer input into changes lives in dock_chrome.h.

#include <array>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "core/foundation/math_types.h"

namespace quorin::editor::tk {

// Height of a region's tab strip in layout units: the layout leaves room for
// it and the chrome draws the tabs in it.
inline constexpr float kDockStrip = 26.0f;

enum class Region : int { Left = 0, RightTop = 1, RightBottom = 2, Drawer = 3 };

// "esquerda", "direita-acima", "direita-abaixo", "gaveta"; "?" for any other value.
const char* RegionLabel(Region region);

struct DockPanel {
    std::string name;  // unique, without blanks: it is written into the layout line
    std::string title;
    int icon = -1;
    int region = 0;
    int defaultRegion = 0;
    bool shown = false;
    bool defaultShown = false;
};

struct DockLayout {
    enum Splitter : int { None = 0, LeftEdge = 1, RightEdge = 2, RightSplit = 3, DrawerEdge = 4 };

    static constexpr float MinLeft = 200.0f;
    static constexpr float MaxLeft = 640.0f;
    static constexpr float MinRight = 240.0f;
    static constexpr float MaxRight = 680.0f;
    static constexpr float MinRightTop = 110.0f;
    static constexpr float MinBottom = 140.0f;  // smallest drawer height

    float top = 94.0f;     // y where the docking area starts, below the host's bars
    float bottom = 24.0f;  // height kept free under the docking area (status bar)
    float leftWidth = 272.0f;
    float rightWidth = 320.0f;
    float drawerHeight = 240.0f;
    float rightTopHeight = 300.0f;
    bool drawerPinned = false;
    bool drawerOpen = false;
    bool focusMode = false;
    // A click outside the open unpinned drawer collapsed it in this frame;
    // set and cleared by the chrome so the host can ignore that click.
    bool drawerDismissed = false;
    std::vector<DockPanel> panels;  // registration order is tab order
    std::array<std::string, 4> active;
    Vector2 canvas;
    Rectangle leftRect, rightTopRect, rightBottomRect, drawerRect, viewRect, stripRect;
    int dragSplitter = None;
    float dragGrab = 0.0f;  // pointer offset from the dragged handle's centre line

    void Add(std::string name, std::string title, int icon, Region region, bool shown);
    DockPanel* Find(std::string_view name);
    const DockPanel* Find(std::string_view name) const;
    std::vector<const DockPanel*> InRegion(Region region) const;
    bool RegionShown(Region region) const;
    std::string Active(Region region) const;
    bool Showing(std::string_view name) const;

    void Show(std::string_view name);
    void Hide(std::string_view name);
    void Toggle(std::string_view name);
    void MoveTo(std::string_view name, Region target);
    void Restore();

    void Compute(float width, float height);
    Rectangle Handle(Splitter splitter) const;
    Splitter Hit(Vector2 point) const;
    void BeginDrag(Splitter splitter, Vector2 point);
    void Drag(Vector2 point);

    // One line beginning "dock 4 " followed by a line feed.
    void Write(std::ostream& out) const;
    // Replaces sizes, flags, placement and front panels only when the whole
    // line is valid ("dock 4" or the older "workspace" 1 to 3); false changes nothing.
    bool ReadLine(std::string_view line);
    // ReadLine of the first non-empty line; false when the stream ends first.
    bool Read(std::istream& in);

private:
    // Width of the right column on screen, 0 when it is not shown.
    float RightColumnWidth() const;
};

}  // namespace quorin::editor::tk
