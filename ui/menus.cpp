/*
 * Lays out and draws popup menus, the combo boxes that open them, and the tooltip. PlaceMenu and
 * RowRects hold the geometry for both MenuLayout, which draws nothing, and MenuPopup, so boxes and
 * drawing agree. A ComboBox draws only its closed box and records the open list in the shared
 * state; DrawPopups draws that list and leaves the choice there, and the ComboBox picks it up when
 * next drawn. DrawTooltip avoids the boxes that menus and destructive buttons registered in the
 * frame, so it has to run after them.
 */
#include "ui/menus.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "ui/kit.h"
#include "ui/painter.h"
#include "ui/scroll.h"

namespace quorin::editor::tk {
namespace {

constexpr Color kShadow{0, 0, 0, 0x5a};
// Seconds the anchor must stay unchanged before its tooltip shows.
constexpr double kTooltipDelay = 0.45;
constexpr float kTooltipWrap = 360.0f;

bool Choosable(const MenuEntry& e) { return e.enabled && !e.separator && !e.heading; }

// Next choosable entry after `from` in direction `dir`, wrapping, each entry tried once.
int Step(const std::vector<MenuEntry>& entries, int from, int dir) {
    const int n = static_cast<int>(entries.size());
    if (n == 0) return from;
    int i = from;
    // With no valid row to start from, the search begins just outside the list: down reaches the
    // first choosable entry, up the last.
    if (i < 0 || i >= n) i = dir > 0 ? -1 : n;
    for (int tries = 0; tries < n; ++tries) {
        // The second modulo is needed because % keeps the sign: with n = 5, going up from 0 gives
        // -1, then 4.
        i = ((i + dir) % n + n) % n;
        if (Choosable(entries[static_cast<std::size_t>(i)])) return i;
    }
    return from;
}

// The frame's keys went to this widget: only a Tab press stays, for focus traversal.
void ConsumeKeys(InputRouter& router) {
    KeyFrame& keys = router.keys;
    const bool tab = keys.Pressed(key::Tab);
    keys.characters.clear();
    keys.pressed.clear();
    if (tab) keys.pressed.push_back(key::Tab);
    router.activity = true;
}

bool MenuInside(Rectangle r, Vector2 p) {
    return p.x >= r.x && p.y >= r.y && p.x < r.x + r.width && p.y < r.y + r.height;
}

// Works on a copy so that the popup can reach past the caller's clip while the caller goes on
// drawing with it.
UI OverlayCopy(const UI& ui, int layer) {
    UI copy(ui);
    copy.layer = layer;
    copy.clipping = false;
    copy.clip = Rectangle{};
    return copy;
}

float RowHeight(const MenuEntry& e) { return e.separator ? 9.0f : 24.0f; }

// Where a menu goes and how much of it shows, in layout units.
struct MenuPlace {
    Rectangle box;         // the menu's frame
    float content = 0.0f;  // all the rows together
    float view = 0.0f;     // the part of them shown, 4 units inside the frame
    bool Scrolls() const { return content > view; }
};

// Below (x, y), or ending at y when it would leave the bottom, never above 4
// nor left of 4. A menu taller than the whole canvas (a long menu at a large
// interface scale) cannot show all its rows: its frame then takes the side of
// y with more room, so that the title or the control it opened from stays in
// sight, and its rows scroll there; with not even one row's room on either
// side it takes the canvas's height from 4.
MenuPlace PlaceMenu(const UI& ui, const std::vector<MenuEntry>& entries, float x, float y,
                    float minimum, float widthLimit, float heightLimit) {
    const float w = MenuWidth(ui, entries, minimum);
    float h = 8.0f;
    for (const MenuEntry& e : entries) h += RowHeight(e);
    // A limit of zero or less stands for the canvas size on that axis.
    if (widthLimit <= 0.0f || heightLimit <= 0.0f) {
        const Vector2 canvas = CanvasSize(ui);
        if (widthLimit <= 0.0f) widthLimit = canvas.x;
        if (heightLimit <= 0.0f) heightLimit = canvas.y;
    }
    // The outer max wins, so a menu wider than the limit starts at 4 and runs over on the right.
    const float left = std::max(4.0f, std::min(x, widthLimit - w - 4.0f));
    float top = y;
    // With a limit of 720, y = 700 and h = 200 the menu would end at 900, so it goes up to 500 and
    // ends at 700.
    if (y + h > heightLimit - 4.0f) top = std::max(4.0f, std::min(heightLimit - 4.0f, y) - h);
    float height = h;
    // With a limit of 400, y = 100 and h = 500 there are 296 below and 96 above: the frame stays
    // at 100 with height 296, and 288 of the 492 units of rows show.
    if (h > heightLimit - 8.0f) {
        const float below = heightLimit - 4.0f - y;
        const float above = std::min(heightLimit - 4.0f, y) - 4.0f;
        constexpr float kOneRow = 8.0f + 24.0f;
        if (std::max(below, above) < kOneRow) {
            top = 4.0f;
            height = std::max(0.0f, heightLimit - 8.0f);
        } else if (below >= above) {
            top = y;
            height = below;
        } else {
            top = 4.0f;
            height = above;
        }
    }
    MenuPlace place;
    place.box = Rectangle{left, top, w, height};
    place.content = h - 8.0f;
    place.view = std::max(0.0f, height - 8.0f);
    return place;
}

// A menu is known across frames by where it was asked for and how many
// entries it has.
std::uint64_t MenuKey(float x, float y, const std::vector<MenuEntry>& entries) {
    // The raw bits of the floats make the key, so the caller has to pass exactly the same x and y
    // in each frame; a menu that shifts gets a new record and starts at the top.
    std::uint32_t bx = 0, by = 0;
    std::memcpy(&bx, &x, sizeof bx);
    std::memcpy(&by, &y, sizeof by);
    const std::uint64_t place = (static_cast<std::uint64_t>(bx) << 32) | by;
    return place ^ (static_cast<std::uint64_t>(entries.size()) * 0x9e3779b97f4a7c15ull);
}

// Points into the vector: adding or removing a record can make the pointer invalid.
UIShared::MenuScroll* FindScroll(UIShared& shared, std::uint64_t key) {
    for (UIShared::MenuScroll& s : shared.menuScrolls)
        if (s.key == key) return &s;
    return nullptr;
}

// The menu's scroll as last drawn, kept to its rows.
float StoredScroll(const UI& ui, const MenuPlace& place, std::uint64_t key) {
    if (ui.shared == nullptr) return 0.0f;
    const UIShared::MenuScroll* s = FindScroll(*ui.shared, key);
    if (s == nullptr) return 0.0f;
    // The room may have grown since the offset was stored, which lowers the furthest scroll.
    return std::clamp(s->offset, 0.0f, std::max(0.0f, place.content - place.view));
}

// Each row's box as it shows through the frame scrolled by `offset`: cut to
// the part in sight, empty when none is.
void RowRects(const UI& ui, const std::vector<MenuEntry>& entries, const MenuPlace& place,
              float offset, std::vector<Rectangle>& rects) {
    rects.clear();
    // The rows move by whole pixels, as the scrolled copy draws them.
    const float shift = place.Scrolls() ? std::round(offset * ui.scale) / ui.scale : 0.0f;
    const float viewTop = place.box.y + 4.0f;
    const float viewBottom = viewTop + place.view;
    float rowY = viewTop - shift;
    for (const MenuEntry& e : entries) {
        const float rowH = RowHeight(e);
        Rectangle r{place.box.x + 4.0f, rowY, place.box.width - 8.0f, rowH};
        if (place.Scrolls()) {
            const float a = std::max(r.y, viewTop);
            const float b = std::min(r.y + r.height, viewBottom);
            // A hidden row still gets an empty rectangle, so that the index of a rectangle is the
            // index of its entry; ComboItemPoint relies on that.
            r = b > a ? Rectangle{r.x, a, r.width, b - a} : Rectangle{};
        }
        rects.push_back(r);
        rowY += rowH;
    }
}

}  // namespace

// Adds the widest label to the widest detail even when they belong to different rows, so that the
// two columns do not meet. Labels of 100 and details of 40 give 100 + 48 + 40 + 28 = 216.
float MenuWidth(const UI& ui, const std::vector<MenuEntry>& entries, float minimum) {
    float labels = 0.0f;
    float details = 0.0f;
    for (const MenuEntry& e : entries) {
        if (e.separator) continue;
        labels = std::max(labels, ui.Width(e.label, 13.0f, e.heading));
        details = std::max(details, ui.Width(e.detail, 12.0f, false));
    }
    float w = labels + 48.0f;
    if (details > 0.0f) w += details + 28.0f;
    return std::max(std::ceil(w), minimum);
}

Rectangle MenuLayout(const UI& ui, const std::vector<MenuEntry>& entries, float x, float y,
                     float minimum, std::vector<Rectangle>* rects, float widthLimit,
                     float heightLimit) {
    const MenuPlace place = PlaceMenu(ui, entries, x, y, minimum, widthLimit, heightLimit);
    if (rects != nullptr) {
        // The scroll is looked up by x, y and entry count, so the rows match the drawn menu only
        // if the same values go to MenuPopup.
        const float offset =
            place.Scrolls() ? StoredScroll(ui, place, MenuKey(x, y, entries)) : 0.0f;
        RowRects(ui, entries, place, offset, *rects);
    }
    return place.box;
}

// Draws the menu and reports what was done to it in this frame. Keys are handled first, then the
// scroll is prepared, then the rows are drawn and tested against the pointer, and last a press
// outside dismisses it. `highlighted` belongs to the caller and has to survive from frame to
// frame, since both the arrow keys and the pointer move it. The caller closes the menu on `chosen`
// or `dismissed`; nothing here remembers that it is open.
MenuResult MenuPopup(const UI& ui, const std::vector<MenuEntry>& entries, float x, float y,
                     float minimum, int& highlighted, bool justOpened,
                     std::vector<Rectangle>* rects, float widthLimit, float heightLimit) {
    const UI u = OverlayCopy(ui, kLayerPopups);
    MenuResult result;
    const MenuPlace place = PlaceMenu(u, entries, x, y, minimum, widthLimit, heightLimit);
    const Rectangle rect = place.box;
    result.rect = rect;

    u.Box(rect.x + 2.0f, rect.y + 3.0f, rect.width, rect.height, kShadow);
    u.Frame(rect.x, rect.y, rect.width, rect.height, 2.0f, PanelBg, ControlBorder);
    u.Block(rect.x, rect.y, rect.width, rect.height);
    if (rects != nullptr) rects->clear();

    UIShared* shared = u.shared.get();
    bool stepped = false;
    if (shared != nullptr) {
        // An open list is what the person is reading: no tooltip goes over it.
        shared->router.tipPopups.push_back(
            u.R(rect.x, rect.y, rect.width + 2.0f, rect.height + 3.0f));
        const std::vector<int> pressed = shared->router.keys.pressed;
        // Taken in the order they came, so Down and Enter in one frame choose the row just
        // reached. Enter on a heading, a separator or a disabled row does nothing.
        for (int k : pressed) {
            if (k == key::Down) {
                highlighted = Step(entries, highlighted, 1);
                stepped = true;
            } else if (k == key::Up) {
                highlighted = Step(entries, highlighted, -1);
                stepped = true;
            } else if (k == key::Escape) {
                result.dismissed = true;
            } else if ((k == key::Enter || k == key::KeypadEnter) && result.chosen < 0 &&
                       highlighted >= 0 && highlighted < static_cast<int>(entries.size()) &&
                       Choosable(entries[static_cast<std::size_t>(highlighted)])) {
                result.chosen = highlighted;
            }
        }
    }

    // A menu taller than its room shows its rows through a scrolled area,
    // moved by the wheel and brought to the row the arrow keys reach; its
    // offset is kept in the shared state from frame to frame, from the top
    // again each time the menu opens.
    const bool scrolls = place.Scrolls() && shared != nullptr;
    ScrollState scroll;
    UIShared::MenuScroll* record = nullptr;
    if (scrolls) {
        const std::uint64_t key = MenuKey(x, y, entries);
        std::vector<UIShared::MenuScroll>& kept = shared->menuScrolls;
        // Records of other menus that were not drawn in the last frame are dropped. This has to
        // come before FindScroll, because erasing moves the records its pointer refers to.
        kept.erase(std::remove_if(kept.begin(), kept.end(),
                                  [&](const UIShared::MenuScroll& s) {
                                      return s.key != key && s.frame + 1 < shared->frames;
                                  }),
                   kept.end());
        record = FindScroll(*shared, key);
        if (record == nullptr) {
            kept.push_back(UIShared::MenuScroll{key, 0.0f, shared->frames});
            record = &kept.back();
        }
        // The same menu opened again can find its old record, since its own key is not dropped
        // above.
        if (justOpened) record->offset = 0.0f;
        record->frame = shared->frames;
        scroll.scrollTop = record->offset;
        scroll.contentHeight = place.content;
        // Only an arrow key brings the row into view. Doing it in each frame would pull the menu
        // back to the highlighted row against the wheel. Below a separator and two rows, the top
        // is 9 + 24 + 24 = 57.
        if (stepped && highlighted >= 0 && highlighted < static_cast<int>(entries.size())) {
            float rowTop = 0.0f;
            for (int i = 0; i < highlighted; ++i)
                rowTop += RowHeight(entries[static_cast<std::size_t>(i)]);
            ScrollTo(scroll, rowTop,
                     rowTop + RowHeight(entries[static_cast<std::size_t>(highlighted)]),
                     place.view);
        }
    }
    const float viewTop = rect.y + 4.0f;
    UI rows = scrolls ? BeginScroll(u, scroll, rect.x, viewTop, rect.width, place.view) : u;

    const float x0 = rect.x + 4.0f;
    const float rowW = rect.width - 8.0f;
    float rowY = viewTop;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const MenuEntry& e = entries[i];
        const float rowH = RowHeight(e);
        if (e.separator) {
            rows.Box(x0 + 4.0f, rowY + 4.5f, rowW - 8.0f, 1.0f / rows.scale, ControlBorder);
        } else if (e.heading) {
            rows.Label(e.label, x0 + 8.0f, rowY, rowW - 16.0f, 24.0f, 12.0f, TextMuted, 0, true);
        } else {
            const bool hovered = rows.Hover(x0, rowY, rowW, rowH);
            // The pointer overrides the arrow keys: while it rests on an enabled row, that row
            // becomes the highlighted one in each frame.
            if (e.enabled && hovered) highlighted = static_cast<int>(i);
            const bool lit = e.enabled && (hovered || highlighted == static_cast<int>(i));
            if (lit) rows.Box(x0, rowY, rowW, rowH, Primary);
            if (e.ticked) {
                rows.Icon(24, x0 + 12.0f, rowY + 12.0f, 12.0f, lit ? Text : Focus, false);
            } else if (e.icon >= 0) {
                const Color c = !e.enabled ? TextDisabled : (lit ? Text : TextSecondary);
                rows.Icon(e.icon, x0 + 12.0f, rowY + 12.0f, 14.0f, c, false);
            }
            rows.Label(e.label, x0 + 26.0f, rowY, rowW - 30.0f, 24.0f, 13.0f,
                       e.enabled ? Text : TextDisabled, 0, false);
            const Color side = lit ? Text : TextMuted;
            if (!e.detail.empty()) {
                rows.Label(e.detail, x0, rowY, rowW - (e.submenu ? 22.0f : 10.0f), 24.0f, 12.0f,
                           side, 2, false);
            }
            if (e.submenu) rows.Icon(18, x0 + rowW - 10.0f, rowY + 12.0f, 10.0f, side, false);
            NoteControl(rows, "menu:", e.label, x0, rowY, rowW, rowH, e.enabled);
            if (e.enabled && hovered) {
                SetCursor(kCursorHand);
                // The press that opened the menu can still be reported in its first frame and must
                // not choose a row. An entry already chosen by Enter also stands.
                if (!justOpened && rows.LeftPressed() && result.chosen < 0) {
                    result.chosen = static_cast<int>(i);
                }
            }
        }
        rowY += rowH;
    }
    if (rects != nullptr) RowRects(u, entries, place, scroll.scrollTop, *rects);
    if (scrolls) {
        EndScroll(rows, u, scroll, rect.x, viewTop, rect.width, place.view, place.content);
        record->offset = scroll.scrollTop;
    }

    // A press inside on a heading or a disabled row leaves the menu open.
    if (!justOpened && (u.LeftPressed() || u.RightPressed()) &&
        !MenuInside(u.R(rect.x, rect.y, rect.width, rect.height), u.Mouse())) {
        result.dismissed = true;
    }
    if (shared != nullptr && (result.chosen >= 0 || result.dismissed)) {
        ConsumeKeys(shared->router);
    }
    return result;
}

// Returns true in the frame that takes over a new choice, not in the one where the list was
// clicked. `id` must not be 0, which the shared state uses for no list and no result.
bool ComboBox(const UI& ui, std::uint64_t id, const std::vector<std::string>& labels, int& selected,
              float x, float y, float w, float h, int icon, bool enabled,
              const std::string& tooltip) {
    UIShared* shared = ui.shared.get();
    bool changed = false;
    if (shared != nullptr && shared->comboList.comboResultId == id) {
        auto& list = shared->comboList;
        const int chosen = list.comboChosen;
        // The list shows a copy of the labels from when it opened, so the index may no longer fit.
        // Choosing the current entry again reports no change.
        if (chosen >= 0 && chosen < static_cast<int>(labels.size()) && chosen != selected) {
            selected = chosen;
            changed = true;
        }
        list.comboResultId = 0;
        list.comboChosen = -1;
    }

    const bool hovered = enabled && ui.Hover(x, y, w, h);
    const bool activated = Activate(ui, id, hovered, enabled);
    // Read before the toggle below, so the box takes its open or closed look one frame later.
    const bool wasOpen = shared != nullptr && shared->comboList.comboOpenId == id;
    if (activated && shared != nullptr) {
        auto& list = shared->comboList;
        if (wasOpen) {
            list.comboOpenId = 0;
        } else {
            list.comboOpenId = id;
            // Copied because DrawPopups draws the list later, without the caller's vector. The
            // anchor is kept in pixels for the same reason: it no longer depends on this UI's
            // offset.
            list.comboItems = labels;
            list.comboAnchor = ui.R(x, y, w, h);
            list.comboSelected = selected;
            list.comboHighlight = selected;
            list.comboJustOpened = true;
            list.comboItemRects.clear();
        }
    }

    Color fill = Raised;
    Color border = ControlBorder;
    if (!enabled) {
        fill = Recessed;
        border = Color{0x2a, 0x2a, 0x2a, 255};
    } else if (wasOpen) {
        fill = PressedBg;
        border = Focus;
    } else if (hovered) {
        fill = ui.LeftDown() ? PressedBg : HoverBg;
    }
    ui.Frame(x, y, w, h, 2.0f, fill, border);

    float textX = x + 8.0f;
    if (icon >= 0) {
        ui.Icon(icon, textX + 8.0f, y + h / 2.0f, 14.0f, enabled ? TextSecondary : TextDisabled,
                false);
        textX += 22.0f;
    }
    // An index outside the labels is allowed and shows a placeholder. The reference binds to a
    // temporary string, which lives to the end of the function.
    const bool inRange = selected >= 0 && selected < static_cast<int>(labels.size());
    const std::string& label =
        inRange ? labels[static_cast<std::size_t>(selected)] : std::string("\xe2\x80\x94");
    ui.Label(label, textX, y, x + w - textX - 20.0f, h, 13.0f, enabled ? Text : TextDisabled, 0,
             false);
    ui.Icon(16, x + w - 11.0f, y + h / 2.0f, 10.0f, enabled ? TextSecondary : TextDisabled, false);

    FocusRingFor(ui, id, x, y, w, h);
    if (hovered) SetCursor(kCursorHand);
    ui.Tip(tooltip, x, y, w, h);
    if (!tooltip.empty()) NoteControl(ui, "lista:", tooltip, x, y, w, h, enabled);
    return changed;
}

bool ComboOpen(const UI& ui, std::uint64_t id) {
    return ui.shared != nullptr && ui.shared->comboList.comboOpenId == id;
}

// Gives the middle of a row in pixels, taken from the rectangles of the last DrawPopups; there are
// none between opening a list and its first drawing.
Vector2 ComboItemPoint(const UI& ui, std::uint64_t id, int index) {
    if (ui.shared == nullptr) return Vector2{-1.0f, -1.0f};
    const auto& list = ui.shared->comboList;
    if (list.comboOpenId != id || index < 0 ||
        index >= static_cast<int>(list.comboItemRects.size())) {
        return Vector2{-1.0f, -1.0f};
    }
    const Rectangle& r = list.comboItemRects[static_cast<std::size_t>(index)];
    // A row scrolled out of sight has no point to aim at.
    if (!(r.width > 0.0f) || !(r.height > 0.0f)) return Vector2{-1.0f, -1.0f};
    return Vector2{r.x + r.width / 2.0f, r.y + r.height / 2.0f};
}

void DrawPopups(const UI& ui) {
    UIShared* shared = ui.shared.get();
    if (shared == nullptr || shared->comboList.comboOpenId == 0) return;
    auto& list = shared->comboList;
    std::vector<MenuEntry> entries;
    entries.reserve(list.comboItems.size());
    for (std::size_t i = 0; i < list.comboItems.size(); ++i) {
        MenuEntry e;
        e.label = list.comboItems[i];
        e.ticked = static_cast<int>(i) == list.comboSelected;
        entries.push_back(std::move(e));
    }
    UI u = OverlayCopy(ui, kLayerPopups);
    // The anchor was already turned into pixels by the combo box's own UI, so an offset here would
    // be added twice.
    u.offset = Vector2{};
    const float s = u.scale;
    const Rectangle a = list.comboAnchor;
    std::vector<Rectangle> rows;
    // At scale 2 an anchor at y = 100 with height 48 gives 148 / 2 + 2 = 76: the list hangs 2
    // units below the box.
    const MenuResult r = MenuPopup(u, entries, a.x / s, (a.y + a.height) / s + 2.0f, a.width / s,
                                   list.comboHighlight, list.comboJustOpened, &rows);
    list.comboItemRects.clear();
    for (const Rectangle& row : rows) {
        list.comboItemRects.push_back(u.R(row.x, row.y, row.width, row.height));
    }
    // Cleared after the first drawing, so that presses count from the second frame on.
    list.comboJustOpened = false;
    // A choice wins over a dismissal in the same frame. The id moves to comboResultId before it is
    // cleared, for the ComboBox to find.
    if (r.chosen >= 0) {
        list.comboChosen = r.chosen;
        list.comboResultId = list.comboOpenId;
        list.comboOpenId = 0;
    } else if (r.dismissed) {
        list.comboOpenId = 0;
    }
}

void DrawTooltip(const UI& ui) {
    UIShared* shared = ui.shared.get();
    if (shared == nullptr) return;
    InputRouter& router = shared->router;
    // Cleared first, so each early return below reports that no tooltip is shown.
    router.tipShownText.clear();
    router.tipShownRect = Rectangle{};
    if (router.tipText.empty()) {
        // Forgetting the anchor makes the delay start again when the pointer returns to the same
        // control.
        router.tipPrevAnchor = Rectangle{};
        return;
    }
    const double now = UiSeconds();
    const Rectangle a = router.tipAnchor;
    const Rectangle& prev = router.tipPrevAnchor;
    if (a.x != prev.x || a.y != prev.y || a.width != prev.width || a.height != prev.height) {
        router.tipPrevAnchor = a;
        router.tipHoverStart = now;
    }
    // An injected pointer gets its tooltip without the delay. Otherwise wakeAt is lowered to the
    // end of the delay unless an earlier time is already set; 0 there counts as not set.
    if (!ui.injectedMouseSet && now - router.tipHoverStart < kTooltipDelay) {
        const double when = router.tipHoverStart + kTooltipDelay;
        if (router.wakeAt == 0.0 || router.wakeAt > when) router.wakeAt = when;
        return;
    }

    UI u = OverlayCopy(ui, kLayerTooltip);
    u.offset = Vector2{};
    std::vector<std::string> lines;
    if (u.Width(router.tipText, 12.0f, false) > kTooltipWrap) {
        lines = u.Wrap(router.tipText, kTooltipWrap, 12.0f);
    } else {
        lines.push_back(router.tipText);
    }
    float widest = 0.0f;
    for (const std::string& line : lines) widest = std::max(widest, u.Width(line, 12.0f, false));
    const float width = std::ceil(widest + 16.0f);
    const float height = 16.0f * static_cast<float>(lines.size()) + 8.0f;

    const float s = u.scale;
    const Vector2 canvas = CanvasSize(u);
    // At least 4, since std::clamp needs its upper bound not to lie under the lower one.
    const float high = std::max(4.0f, canvas.x - width - 4.0f);
    float x = std::clamp((a.x + a.width / 2.0f) / s - width / 2.0f, 4.0f, high);
    const float below = (a.y + a.height) / s + 6.0f;
    const float above = std::max(4.0f, a.y / s - height - 6.0f);
    float y = below + height > canvas.y - 4.0f ? above : below;
    // The tooltip never covers an open list, its own control's error line nor
    // a destructive control (a danger button, or one that waits to settle
    // before it takes a click): it goes below, above, right or left of the
    // anchor, the first of these that stays on the canvas and clear of them,
    // and is not shown when none is.
    std::vector<Rectangle> keepClear = router.tipPopups;
    if (router.tipKeepClear.width > 0.0f && router.tipKeepClear.height > 0.0f)
        keepClear.push_back(router.tipKeepClear);
    keepClear.insert(keepClear.end(), router.tipDestructive.begin(), router.tipDestructive.end());
    for (const UIShared::SettlingButton& b : shared->settling)
        if (b.frame == shared->frames) keepClear.push_back(b.rect);
    // With nothing to avoid, the place worked out above is used as it is.
    if (!keepClear.empty()) {
        // Nor the control itself, which an edge can push the tooltip onto.
        keepClear.push_back(a);
        const float beside = std::clamp((a.y + a.height / 2.0f) / s - height / 2.0f, 4.0f,
                                        std::max(4.0f, canvas.y - height - 4.0f));
        const Vector2 places[] = {{x, below},
                                  {x, above},
                                  {(a.x + a.width) / s + 6.0f, beside},
                                  {a.x / s - width - 6.0f, beside}};
        bool found = false;
        for (const Vector2& place : places) {
            // The box and its shadow, in pixels as the rectangles to avoid.
            const Rectangle box = u.R(place.x, place.y, width + 1.0f, height + 2.0f);
            const bool onCanvas = place.x >= 4.0f && place.y >= 4.0f &&
                                  place.x + width <= canvas.x - 4.0f &&
                                  place.y + height <= canvas.y - 4.0f;
            bool clear = true;
            for (const Rectangle& r : keepClear) {
                if (box.x < r.x + r.width && r.x < box.x + box.width && box.y < r.y + r.height &&
                    r.y < box.y + box.height)
                    clear = false;
            }
            if (onCanvas && clear) {
                x = place.x;
                y = place.y;
                found = true;
                break;
            }
        }
        if (!found) return;
    }

    u.Box(x + 1.0f, y + 2.0f, width, height, kShadow);
    u.Frame(x, y, width, height, 2.0f, Recessed, ControlBorder);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        u.Text(lines[i], x + 8.0f, y + 4.0f + 16.0f * static_cast<float>(i), 12.0f, Text, false);
    }
    // Written only once the tooltip is drawn; the rectangle is in pixels and leaves out the
    // shadow.
    router.tipShownText = router.tipText;
    router.tipShownRect = u.R(x, y, width, height);
}

}  // namespace quorin::editor::tk
