/*
 * Keeps the docked panels, which region each is in and which one is in front, and works out the
 * rectangles of the regions, the drawer and the central view. Add, Show, Hide and MoveTo edit
 * panel state; Compute turns that state, the stored sizes and the canvas into rectangles. Splitter
 * drags run BeginDrag and then Drag, which reads the last rectangles, changes one stored size and
 * computes again. Write saves the state as one text line, and ReadLine accepts that line or an
 * older form, replacing the layout only if the whole line is valid.
 */
#include "ui/dock_layout.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <istream>
#include <ostream>
#include <type_traits>

namespace quorin::editor::tk {

namespace {

constexpr float kGap = 2.0f;
// Wider than the 2-unit gap it is centred on, so the handle also covers 2 units of the box on
// either side.
constexpr float kHandle = 6.0f;
constexpr float kMinView = 320.0f;
constexpr float kMinBox = 40.0f;

bool Positive(const Rectangle& r) { return r.width > 0.0f && r.height > 0.0f; }

bool ContainsHalfOpen(const Rectangle& r, Vector2 p) {
    return p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height;
}

// The tokens are views into `line`, so its text must outlive them and any TokenReader that holds
// them.
std::vector<std::string_view> Tokens(std::string_view line) {
    std::vector<std::string_view> out;
    size_t i = 0;
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (i < line.size()) {
        while (i < line.size() && blank(line[i])) ++i;
        size_t start = i;
        while (i < line.size() && !blank(line[i])) ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

// Reads the tokens of one line in order; every read fails once the line ran out.
struct TokenReader {
    std::vector<std::string_view> tokens;
    size_t next = 0;

    bool Word(std::string_view& out) {
        if (next >= tokens.size()) return false;
        out = tokens[next++];
        return true;
    }
    // The whole token must be a number: "12px" fails, as does "-1" for an unsigned. Infinity and
    // NaN parse as floats but are refused by the isfinite test.
    template <typename T>
    bool Number(T& out) {
        std::string_view w;
        if (!Word(w)) return false;
        const char* end = w.data() + w.size();
        auto [ptr, ec] = std::from_chars(w.data(), end, out);
        if (ec != std::errc() || ptr != end) return false;
        if constexpr (std::is_floating_point_v<T>) return std::isfinite(out);
        return true;
    }
};

// Keeps six significant digits, independent of the locale: 272 gives "272" and 1234.567 gives
// "1234.57".
std::string FloatText(float value) {
    char buffer[32];
    auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}

bool In(float v, float lo, float hi) { return v >= lo && v <= hi; }

// Reads the body of a version 4 line in the order Write puts it out. It may fail with `copy` half
// changed, so the caller must then discard it.
bool ReadDock4(TokenReader& in, DockLayout& copy) {
    float left, right, drawer, rightTop;
    int pinned, open;
    unsigned count;
    if (!in.Number(left) || !in.Number(right) || !in.Number(drawer) || !in.Number(rightTop) ||
        !in.Number(pinned) || !in.Number(open) || !in.Number(count))
        return false;
    // A size out of range rejects the line; it is not clamped into range.
    if (!In(left, 200, 640) || !In(right, 240, 680) || !In(drawer, 140, 4000) ||
        !In(rightTop, 110, 4000))
        return false;
    // The cap on count also bounds the loop below.
    if ((pinned != 0 && pinned != 1) || (open != 0 && open != 1) || count > 64) return false;
    copy.leftWidth = left;
    copy.rightWidth = right;
    copy.drawerHeight = drawer;
    copy.rightTopHeight = rightTop;
    copy.drawerPinned = pinned == 1;
    // An unpinned drawer always starts collapsed.
    copy.drawerOpen = pinned == 1 && open == 1;
    for (unsigned i = 0; i < count; ++i) {
        std::string_view name;
        unsigned region, shown;
        if (!in.Word(name) || !in.Number(region) || !in.Number(shown)) return false;
        if (region > 3 || shown > 1) return false;
        // An unknown name is read and skipped, so a line saved with another set of panels still
        // loads. Panels the line does not mention keep the state they had.
        if (DockPanel* panel = copy.Find(name)) {
            panel->region = static_cast<int>(region);
            panel->shown = shown == 1;
        }
    }
    // A name that is no longer shown in its region does no harm, because Active falls back to the
    // first shown panel.
    for (auto& name : copy.active) {
        std::string_view word;
        if (!in.Word(word)) return false;
        name = word == "-" ? std::string() : std::string(word);
    }
    return true;
}

// Reads the older "workspace" line, which holds sizes and on/off flags but no panel names, and
// maps it onto the default regions. Like ReadDock4 it may leave `copy` half changed on failure.
bool ReadWorkspace(TokenReader& in, int version, DockLayout& copy) {
    float a, b, c, e;
    int f1, f2, f3;
    if (!in.Number(a) || !in.Number(b) || !in.Number(c) || !in.Number(f1) || !in.Number(f2) ||
        !in.Number(f3) || !in.Number(e))
        return false;
    if (!In(a, 280, 600) || !In(b, 300, 620) || !In(c, 168, 10000)) return false;
    for (int f : {f1, f2, f3})
        if (f != 0 && f != 1) return false;
    // The last field depends on the version: in 1 it must be 0 or 1 and is not used further, in 2
    // and 3 it is the height of the upper right region.
    if (version == 1 ? (e != 0.0f && e != 1.0f) : !In(e, 140, 10000)) return false;
    // Version 3 stored the left width with 80 units more, so 352 becomes 272.
    copy.leftWidth = version == 3 ? a - 80.0f : a;
    copy.rightWidth = b;
    copy.drawerHeight = std::min(c, 600.0f);
    if (version >= 2) copy.rightTopHeight = std::min(e, 1200.0f);
    // f1 governs the panels that belong on the left and f2 those on the right; a flag of 1 brings
    // back only panels shown by default. Drawer panels keep their shown state, as f3 only pins and
    // opens the drawer.
    for (DockPanel& panel : copy.panels) {
        panel.region = panel.defaultRegion;
        if (panel.defaultRegion == 0)
            panel.shown = f1 == 1 && panel.defaultShown;
        else if (panel.defaultRegion == 1 || panel.defaultRegion == 2)
            panel.shown = f2 == 1 && panel.defaultShown;
    }
    copy.drawerPinned = copy.drawerOpen = f3 == 1;
    for (auto& name : copy.active) name.clear();
    return true;
}

}  // namespace

const char* RegionLabel(Region region) {
    switch (region) {
        case Region::Left:
            return "esquerda";
        case Region::RightTop:
            return "direita-acima";
        case Region::RightBottom:
            return "direita-abaixo";
        case Region::Drawer:
            return "gaveta";
    }
    return "?";
}

void DockLayout::Add(std::string name, std::string title, int icon, Region region, bool shown) {
    const int r = static_cast<int>(region);
    // The first shown panel added to a region becomes its front one. The name is copied here
    // because the next line moves it away.
    if (shown && r >= 0 && r < 4 && active[r].empty()) active[r] = name;
    panels.push_back({std::move(name), std::move(title), icon, r, r, shown, shown});
}

// The pointer leads into `panels`, so it must not be kept across an Add.
DockPanel* DockLayout::Find(std::string_view name) {
    for (DockPanel& panel : panels)
        if (panel.name == name) return &panel;
    return nullptr;
}

const DockPanel* DockLayout::Find(std::string_view name) const {
    for (const DockPanel& panel : panels)
        if (panel.name == name) return &panel;
    return nullptr;
}

std::vector<const DockPanel*> DockLayout::InRegion(Region region) const {
    std::vector<const DockPanel*> out;
    for (const DockPanel& panel : panels)
        if (panel.shown && panel.region == static_cast<int>(region)) out.push_back(&panel);
    return out;
}

bool DockLayout::RegionShown(Region region) const {
    for (const DockPanel& panel : panels)
        if (panel.shown && panel.region == static_cast<int>(region)) return true;
    return false;
}

// The stored name counts only while that panel is shown in this region; otherwise the first shown
// panel in order of adding is the front one. An empty result means the region shows nothing.
std::string DockLayout::Active(Region region) const {
    const int r = static_cast<int>(region);
    if (r < 0 || r > 3) return {};
    const DockPanel* first = nullptr;
    for (const DockPanel& panel : panels) {
        if (!panel.shown || panel.region != r) continue;
        if (!first) first = &panel;
        if (panel.name == active[r]) return panel.name;
    }
    return first ? first->name : std::string();
}

// True only if the panel can be seen: it must be the front one of its region, outside focus mode,
// and in the drawer also pinned or open.
bool DockLayout::Showing(std::string_view name) const {
    const DockPanel* panel = Find(name);
    if (!panel || !panel->shown || focusMode) return false;
    if (panel->region < 0 || panel->region > 3) return false;
    if (Active(static_cast<Region>(panel->region)) != name) return false;
    if (panel->region == static_cast<int>(Region::Drawer)) return drawerPinned || drawerOpen;
    return true;
}

// Brings the panel to the front, leaves focus mode and opens an unpinned drawer if the panel lives
// there. The rectangles follow at the next Compute.
void DockLayout::Show(std::string_view name) {
    DockPanel* panel = Find(name);
    if (!panel) return;
    panel->shown = true;
    if (panel->region >= 0 && panel->region < 4) active[panel->region] = panel->name;
    focusMode = false;
    if (panel->region == static_cast<int>(Region::Drawer) && !drawerPinned) drawerOpen = true;
}

void DockLayout::Hide(std::string_view name) {
    DockPanel* panel = Find(name);
    if (!panel) return;
    panel->shown = false;
    const int r = panel->region;
    // If the hidden panel was in front, the first one still shown takes over: with A and B in a
    // region and A in front, hiding A puts B forward.
    if (r >= 0 && r < 4 && active[r] == panel->name) {
        active[r].clear();
        active[r] = Active(static_cast<Region>(r));
    }
    if (!RegionShown(Region::Drawer)) drawerOpen = false;
}

void DockLayout::Toggle(std::string_view name) {
    const DockPanel* panel = Find(name);
    if (!panel) return;
    if (panel->shown)
        Hide(name);
    else
        Show(name);
}

// Shows the panel in front of the target region, even if it was hidden. Unlike Show, it does not
// leave focus mode.
void DockLayout::MoveTo(std::string_view name, Region target) {
    DockPanel* panel = Find(name);
    const int t = static_cast<int>(target);
    if (!panel || t < 0 || t > 3) return;
    const int former = panel->region;
    panel->shown = true;
    panel->region = t;
    active[t] = panel->name;
    // Only a panel that was in front leaves its former region in need of a new front one; the test
    // on `former` keeps a move within the same region from clearing the name just set.
    if (former != t && former >= 0 && former < 4 && active[former] == panel->name) {
        active[former].clear();
        active[former] = Active(static_cast<Region>(former));
    }
    if (target == Region::Drawer && !drawerPinned) drawerOpen = true;
}

void DockLayout::Restore() {
    for (auto& name : active) name.clear();
    for (DockPanel& panel : panels) {
        panel.region = panel.defaultRegion;
        panel.shown = panel.defaultShown;
        if (panel.shown && panel.region >= 0 && panel.region < 4 && active[panel.region].empty())
            active[panel.region] = panel.name;
    }
    drawerPinned = drawerOpen = focusMode = false;
    leftWidth = 272.0f;
    rightWidth = 320.0f;
    drawerHeight = 240.0f;
    rightTopHeight = 300.0f;
    dragSplitter = None;
    // Uses the canvas of the last Compute, so the rectangles match the restored state at once.
    Compute(canvas.x, canvas.y);
}

// Works from the bottom up: the drawer fixes how far down the columns reach, the column widths are
// fitted next, and the view takes what remains.
void DockLayout::Compute(float W, float H) {
    canvas = {W, H};
    // A region that is not shown keeps a zero rectangle, and Handle, BeginDrag and Drag read a
    // zero size as "not there".
    leftRect = rightTopRect = rightBottomRect = drawerRect = stripRect = Rectangle{};
    const bool L = !focusMode && RegionShown(Region::Left);
    const bool RT = !focusMode && RegionShown(Region::RightTop);
    const bool RB = !focusMode && RegionShown(Region::RightBottom);
    const bool R = RT || RB;
    const bool D = !focusMode && RegionShown(Region::Drawer);

    const float base = H - bottom;
    float limit = base;
    if (D) {
        if (drawerPinned) {
            // The 164 units are kept for the columns, 160 and the gaps above and below them. With
            // base 700 and top 60 the drawer stops at 476, limit is 222 and the columns run from
            // 62 for 160 units. In a low window MinBottom wins and that room shrinks.
            const float h = std::min(std::max(MinBottom, drawerHeight),
                                     std::max(MinBottom, base - top - 164.0f));
            drawerRect = {0, base - h, W, h};
            limit = base - h - kGap;
        } else {
            stripRect = {0, base - kDockStrip, W, kDockStrip};
            limit = base - kDockStrip - kGap;
            if (drawerOpen) {
                // The open drawer lies over the view above the strip and does
                // not shrink the regions.
                const float h = std::min(std::max(MinBottom, drawerHeight),
                                         std::max(MinBottom, base - kDockStrip - top - 42.0f));
                // Sits one gap above the strip; limit is left alone, so opening the drawer does
                // not resize the columns.
                drawerRect = {0, base - kDockStrip - kGap - h, W, h};
            }
        }
    }

    const float y0 = top + kGap;
    const float rh = std::max(kMinBox, limit - y0);

    const float lw0 = L ? std::clamp(leftWidth, MinLeft, MaxLeft) : 0.0f;
    const float rw0 = R ? std::clamp(rightWidth, MinRight, MaxRight) : 0.0f;
    float lw = std::round(lw0);
    float rw = std::round(rw0);
    if (L || R) {
        // The view wants 320 units, plus a 2-unit gap for each column shown.
        const float room = W - kMinView - (L && R ? 4.0f : 2.0f);
        const float excess = lw0 + rw0 - room;
        const float span = (L ? lw0 - MinLeft : 0.0f) + (R ? rw0 - MinRight : 0.0f);
        if (excess > 0.0f && span > 0.0f) {
            // The columns give way in proportion to what each has above its minimum. If the left
            // can give 100, the right 300 and 200 are missing, t is 0.5 and they give 50 and 150.
            // At t 1 both are at their minimum and the view shrinks instead.
            const float t = std::min(1.0f, excess / span);
            lw = L ? std::round(lw0 - (lw0 - MinLeft) * t) : 0.0f;
            rw = R ? std::round(rw0 - (rw0 - MinRight) * t) : 0.0f;
        }
    }

    if (L) leftRect = {0, y0, lw, rh};
    if (R) {
        const float rx = W - rw;
        if (RT && RB) {
            // Leaves 140 units and the gap for the lower region: with rh 600 the upper one stops
            // at 458, unless MinRightTop is larger.
            const float th = std::round(std::min(std::max(MinRightTop, rightTopHeight),
                                                 std::max(MinRightTop, rh - 142.0f)));
            rightTopRect = {rx, y0, rw, th};
            rightBottomRect = {rx, y0 + th + kGap, rw, std::max(0.0f, rh - th - kGap)};
        } else if (RT) {
            rightTopRect = {rx, y0, rw, rh};
        } else {
            rightBottomRect = {rx, y0, rw, rh};
        }
    }
    const float vx = L ? lw + kGap : 0.0f;
    viewRect = {vx, y0, std::max(kMinBox, W - vx - (R ? rw + kGap : 0.0f)), rh};
}

float DockLayout::RightColumnWidth() const {
    if (rightTopRect.width > 0.0f) return rightTopRect.width;
    if (rightBottomRect.width > 0.0f) return rightBottomRect.width;
    return 0.0f;
}

// Gives the strip that grabs a splitter, or a zero rectangle when the regions it parts are not
// shown.
Rectangle DockLayout::Handle(Splitter splitter) const {
    switch (splitter) {
        case LeftEdge:
            // The +1 is the middle of the gap and the -3 half the handle: beside a column 272 wide
            // the gap is 272 to 274 and the handle 270 to 276.
            if (leftRect.width > 0.0f)
                return {leftRect.x + leftRect.width + 1.0f - 3.0f, leftRect.y, kHandle,
                        leftRect.height};
            break;
        case RightEdge: {
            const Rectangle* c = rightTopRect.width > 0.0f      ? &rightTopRect
                                 : rightBottomRect.width > 0.0f ? &rightBottomRect
                                                                : nullptr;
            if (c) return {c->x - 1.0f - 3.0f, viewRect.y, kHandle, viewRect.height};
            break;
        }
        case RightSplit:
            if (rightTopRect.width > 0.0f && rightBottomRect.width > 0.0f)
                return {rightTopRect.x, rightTopRect.y + rightTopRect.height + 1.0f - 3.0f,
                        rightTopRect.width, kHandle};
            break;
        case DrawerEdge:
            // A pinned drawer has a gap above it whose middle lies 1 unit higher; a sliding one
            // has none, so its handle is centred on its top edge.
            if (drawerRect.height > 0.0f)
                return {0, drawerRect.y - (drawerPinned ? 1.0f : 0.0f) - 3.0f, canvas.x, kHandle};
            break;
        default:
            break;
    }
    return {};
}

// Where handles cross, the first in this list wins.
DockLayout::Splitter DockLayout::Hit(Vector2 point) const {
    for (Splitter s : {LeftEdge, RightEdge, RightSplit, DrawerEdge}) {
        const Rectangle h = Handle(s);
        if (Positive(h) && ContainsHalfOpen(h, point)) return s;
    }
    return None;
}

// Compute may show a column narrower than its stored size. The shown sizes are stored first, so
// the drag starts from what is on screen and does not jump.
void DockLayout::BeginDrag(Splitter splitter, Vector2 point) {
    dragSplitter = splitter;
    if (leftRect.width > 0.0f) leftWidth = leftRect.width;
    if (const float rw = RightColumnWidth(); rw > 0.0f) rightWidth = rw;
    if (rightTopRect.height > 0.0f && rightBottomRect.height > 0.0f)
        rightTopHeight = rightTopRect.height;
    if (drawerRect.height > 0.0f) drawerHeight = drawerRect.height;
    const Rectangle h = Handle(splitter);
    // The offset from the handle's middle keeps the grabbed point under the pointer. With the
    // middle at 273 and a press at 275 it is 2; moving to 305 then makes a 272-wide left column
    // 302.
    dragGrab = (splitter == RightSplit || splitter == DrawerEdge) ? point.y - (h.y + h.height / 2)
                                                                  : point.x - (h.x + h.width / 2);
}

// Needs a BeginDrag first and works from the rectangles of the last Compute. dragGrab belongs to
// one axis, so each case uses only p or only q.
void DockLayout::Drag(Vector2 point) {
    const float p = point.x - dragGrab;
    const float q = point.y - dragGrab;
    const float W = canvas.x;
    const float H = canvas.y;
    const float lw = leftRect.width > 0.0f ? leftRect.width + kGap : 0.0f;
    const float rwShown = RightColumnWidth();
    const float rw = rwShown > 0.0f ? rwShown + kGap : 0.0f;
    switch (dragSplitter) {
        case LeftEdge: {
            // Leaves the view 320 and this column's gap. With W 1000 and a right column of 320, rw
            // is 322 and the cap 356, within MinLeft and MaxLeft. Clamping the cap itself keeps
            // the bounds of the next clamp in order.
            const float cap = std::clamp(W - 322.0f - rw, MinLeft, MaxLeft);
            leftWidth = std::clamp(p - 1.0f, MinLeft, cap);
            break;
        }
        case RightEdge: {
            const float cap = std::clamp(W - 322.0f - lw, MinRight, MaxRight);
            rightWidth = std::clamp(W - p - 1.0f, MinRight, cap);
            break;
        }
        case RightSplit: {
            // One of the two regions may have vanished during the drag, and then there is nothing
            // to divide.
            if (rightTopRect.width <= 0.0f || rightBottomRect.width <= 0.0f) break;
            const float total = rightBottomRect.y + rightBottomRect.height - rightTopRect.y;
            const float cap = std::max(MinRightTop, total - 142.0f);
            rightTopHeight = std::clamp(q - rightTopRect.y - 1.0f, MinRightTop, cap);
            break;
        }
        case DrawerEdge: {
            float want, cap;
            if (drawerPinned) {
                // The handle's middle is 1 unit above a pinned drawer, hence the -1; a sliding
                // drawer is measured from its bottom, one gap above the strip.
                want = H - bottom - q - 1.0f;
                cap = std::max(MinBottom, H - bottom - top - 162.0f);
            } else {
                want = stripRect.y - kGap - q;
                cap = std::max(MinBottom, stripRect.y - kGap - top - 162.0f);
            }
            drawerHeight = want < MinBottom ? MinBottom : std::min(want, cap);
            break;
        }
        default:
            break;
    }
    // The next Drag reads these rectangles, so they must follow the new size at once.
    Compute(W, H);
}

// Names are written bare and split at blanks when read, so a panel name must be a single word. An
// empty front name becomes "-" to keep the number of tokens fixed.
void DockLayout::Write(std::ostream& out) const {
    std::string line = "dock 4 " + FloatText(leftWidth) + " " + FloatText(rightWidth) + " " +
                       FloatText(drawerHeight) + " " + FloatText(rightTopHeight) + " " +
                       (drawerPinned ? "1" : "0") + " " + (drawerOpen ? "1" : "0") + " " +
                       std::to_string(panels.size());
    for (const DockPanel& panel : panels) {
        line +=
            " " + panel.name + " " + std::to_string(panel.region) + " " + (panel.shown ? "1" : "0");
    }
    for (const std::string& name : active) line += " " + (name.empty() ? std::string("-") : name);
    line += '\n';
    out << line;
}

bool DockLayout::ReadLine(std::string_view line) {
    TokenReader in{Tokens(line)};
    std::string_view tag;
    int version = 0;
    if (!in.Word(tag) || !in.Number(version)) return false;
    // The readers work on a copy, so a bad line leaves this layout as it was.
    DockLayout copy = *this;
    bool ok = false;
    if (tag == "dock" && version == 4)
        ok = ReadDock4(in, copy);
    else if (tag == "workspace" && version >= 1 && version <= 3)
        ok = ReadWorkspace(in, version, copy);
    if (!ok) return false;
    *this = std::move(copy);
    // The line holds no canvas size, so the rectangles are computed for the present one.
    Compute(canvas.x, canvas.y);
    return true;
}

bool DockLayout::Read(std::istream& in) {
    std::string line;
    while (std::getline(in, line)) {
        // Only the first line that is not blank counts: its result is final and later lines stay
        // unread in the stream.
        if (!Tokens(line).empty()) return ReadLine(line);
    }
    return false;
}

}  // namespace quorin::editor::tk
