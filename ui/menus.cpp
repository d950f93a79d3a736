#include "ui/menus.h"

#include <algorithm>
#include <cmath>

#include "ui/kit.h"
#include "ui/painter.h"

namespace quorin::editor::tk {
namespace {

constexpr Color kShadow{0, 0, 0, 0x5a};
constexpr double kTooltipDelay = 0.45;
constexpr float kTooltipWrap = 360.0f;

bool Choosable(const MenuEntry& e) { return e.enabled && !e.separator && !e.heading; }

// Next choosable entry after `from` in direction `dir`, wrapping, each entry tried once.
int Step(const std::vector<MenuEntry>& entries, int from, int dir) {
    const int n = static_cast<int>(entries.size());
    if (n == 0) return from;
    int i = from;
    if (i < 0 || i >= n) i = dir > 0 ? -1 : n;
    for (int tries = 0; tries < n; ++tries) {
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

UI OverlayCopy(const UI& ui, int layer) {
    UI copy(ui);
    copy.layer = layer;
    copy.clipping = false;
    copy.clip = Rectangle{};
    return copy;
}

}  // namespace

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
    const float w = MenuWidth(ui, entries, minimum);
    float h = 8.0f;
    for (const MenuEntry& e : entries) h += e.separator ? 9.0f : 24.0f;
    if (widthLimit <= 0.0f || heightLimit <= 0.0f) {
        const Vector2 canvas = CanvasSize(ui);
        if (widthLimit <= 0.0f) widthLimit = canvas.x;
        if (heightLimit <= 0.0f) heightLimit = canvas.y;
    }
    const float left = std::max(4.0f, std::min(x, widthLimit - w - 4.0f));
    float top = y;
    if (y + h > heightLimit - 4.0f) top = std::max(4.0f, std::min(heightLimit - 4.0f, y) - h);
    if (rects != nullptr) {
        rects->clear();
        float rowY = top + 4.0f;
        for (const MenuEntry& e : entries) {
            const float rowH = e.separator ? 9.0f : 24.0f;
            rects->push_back(Rectangle{left + 4.0f, rowY, w - 8.0f, rowH});
            rowY += rowH;
        }
    }
    return Rectangle{left, top, w, h};
}

MenuResult MenuPopup(const UI& ui, const std::vector<MenuEntry>& entries, float x, float y,
                     float minimum, int& highlighted, bool justOpened,
                     std::vector<Rectangle>* rects, float widthLimit, float heightLimit) {
    const UI u = OverlayCopy(ui, kLayerPopups);
    MenuResult result;
    const Rectangle rect = MenuLayout(u, entries, x, y, minimum, nullptr, widthLimit, heightLimit);
    result.rect = rect;

    u.Box(rect.x + 2.0f, rect.y + 3.0f, rect.width, rect.height, kShadow);
    u.Frame(rect.x, rect.y, rect.width, rect.height, 2.0f, PanelBg, ControlBorder);
    u.Block(rect.x, rect.y, rect.width, rect.height);
    if (rects != nullptr) rects->clear();

    UIShared* shared = u.shared.get();
    if (shared != nullptr) {
        // An open list is what the person is reading: no tooltip goes over it.
        shared->router.tipPopups.push_back(
            u.R(rect.x, rect.y, rect.width + 2.0f, rect.height + 3.0f));
        const std::vector<int> pressed = shared->router.keys.pressed;
        for (int k : pressed) {
            if (k == key::Down) {
                highlighted = Step(entries, highlighted, 1);
            } else if (k == key::Up) {
                highlighted = Step(entries, highlighted, -1);
            } else if (k == key::Escape) {
                result.dismissed = true;
            } else if ((k == key::Enter || k == key::KeypadEnter) && result.chosen < 0 &&
                       highlighted >= 0 && highlighted < static_cast<int>(entries.size()) &&
                       Choosable(entries[static_cast<std::size_t>(highlighted)])) {
                result.chosen = highlighted;
            }
        }
    }

    const float x0 = rect.x + 4.0f;
    const float rowW = rect.width - 8.0f;
    float rowY = rect.y + 4.0f;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const MenuEntry& e = entries[i];
        const float rowH = e.separator ? 9.0f : 24.0f;
        if (rects != nullptr) rects->push_back(Rectangle{x0, rowY, rowW, rowH});
        if (e.separator) {
            u.Box(x0 + 4.0f, rowY + 4.5f, rowW - 8.0f, 1.0f / u.scale, ControlBorder);
        } else if (e.heading) {
            u.Label(e.label, x0 + 8.0f, rowY, rowW - 16.0f, 24.0f, 12.0f, TextMuted, 0, true);
        } else {
            const bool hovered = u.Hover(x0, rowY, rowW, rowH);
            if (e.enabled && hovered) highlighted = static_cast<int>(i);
            const bool lit = e.enabled && (hovered || highlighted == static_cast<int>(i));
            if (lit) u.Box(x0, rowY, rowW, rowH, Primary);
            if (e.ticked) {
                u.Icon(24, x0 + 12.0f, rowY + 12.0f, 12.0f, lit ? Text : Focus, false);
            } else if (e.icon >= 0) {
                const Color c = !e.enabled ? TextDisabled : (lit ? Text : TextSecondary);
                u.Icon(e.icon, x0 + 12.0f, rowY + 12.0f, 14.0f, c, false);
            }
            u.Label(e.label, x0 + 26.0f, rowY, rowW - 30.0f, 24.0f, 13.0f,
                    e.enabled ? Text : TextDisabled, 0, false);
            const Color side = lit ? Text : TextMuted;
            if (!e.detail.empty()) {
                u.Label(e.detail, x0, rowY, rowW - (e.submenu ? 22.0f : 10.0f), 24.0f, 12.0f, side,
                        2, false);
            }
            if (e.submenu) u.Icon(18, x0 + rowW - 10.0f, rowY + 12.0f, 10.0f, side, false);
            NoteControl(u, "menu:", e.label, x0, rowY, rowW, rowH, e.enabled);
            if (e.enabled && hovered) {
                SetCursor(kCursorHand);
                if (!justOpened && u.LeftPressed() && result.chosen < 0) {
                    result.chosen = static_cast<int>(i);
                }
            }
        }
        rowY += rowH;
    }

    if (!justOpened && (u.LeftPressed() || u.RightPressed()) &&
        !MenuInside(u.R(rect.x, rect.y, rect.width, rect.height), u.Mouse())) {
        result.dismissed = true;
    }
    if (shared != nullptr && (result.chosen >= 0 || result.dismissed)) {
        ConsumeKeys(shared->router);
    }
    return result;
}

bool ComboBox(const UI& ui, std::uint64_t id, const std::vector<std::string>& labels, int& selected,
              float x, float y, float w, float h, int icon, bool enabled,
              const std::string& tooltip) {
    UIShared* shared = ui.shared.get();
    bool changed = false;
    if (shared != nullptr && shared->comboList.comboResultId == id) {
        auto& list = shared->comboList;
        const int chosen = list.comboChosen;
        if (chosen >= 0 && chosen < static_cast<int>(labels.size()) && chosen != selected) {
            selected = chosen;
            changed = true;
        }
        list.comboResultId = 0;
        list.comboChosen = -1;
    }

    const bool hovered = enabled && ui.Hover(x, y, w, h);
    const bool activated = Activate(ui, id, hovered, enabled);
    const bool wasOpen = shared != nullptr && shared->comboList.comboOpenId == id;
    if (activated && shared != nullptr) {
        auto& list = shared->comboList;
        if (wasOpen) {
            list.comboOpenId = 0;
        } else {
            list.comboOpenId = id;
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

Vector2 ComboItemPoint(const UI& ui, std::uint64_t id, int index) {
    if (ui.shared == nullptr) return Vector2{-1.0f, -1.0f};
    const auto& list = ui.shared->comboList;
    if (list.comboOpenId != id || index < 0 ||
        index >= static_cast<int>(list.comboItemRects.size())) {
        return Vector2{-1.0f, -1.0f};
    }
    const Rectangle& r = list.comboItemRects[static_cast<std::size_t>(index)];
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
    u.offset = Vector2{};
    const float s = u.scale;
    const Rectangle a = list.comboAnchor;
    std::vector<Rectangle> rows;
    const MenuResult r = MenuPopup(u, entries, a.x / s, (a.y + a.height) / s + 2.0f, a.width / s,
                                   list.comboHighlight, list.comboJustOpened, &rows);
    list.comboItemRects.clear();
    for (const Rectangle& row : rows) {
        list.comboItemRects.push_back(u.R(row.x, row.y, row.width, row.height));
    }
    list.comboJustOpened = false;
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
    router.tipShownText.clear();
    router.tipShownRect = Rectangle{};
    if (router.tipText.empty()) {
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
    const float high = std::max(4.0f, canvas.x - width - 4.0f);
    float x = std::clamp((a.x + a.width / 2.0f) / s - width / 2.0f, 4.0f, high);
    const float below = (a.y + a.height) / s + 6.0f;
    const float above = std::max(4.0f, a.y / s - height - 6.0f);
    float y = below + height > canvas.y - 4.0f ? above : below;
    // The tooltip never covers an open list nor its own control's error line:
    // it goes below, above, right or left of the anchor, the first of these
    // that stays on the canvas and clear of them, and is not shown when none is.
    std::vector<Rectangle> keepClear = router.tipPopups;
    if (router.tipKeepClear.width > 0.0f && router.tipKeepClear.height > 0.0f)
        keepClear.push_back(router.tipKeepClear);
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
    router.tipShownText = router.tipText;
    router.tipShownRect = u.R(x, y, width, height);
}

}  // namespace quorin::editor::tk
