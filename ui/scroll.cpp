/*
 * Scrolls content, finds the rows in view, and draws progress bars and pane dividers. Content is
 * drawn between BeginScroll and EndScroll through the returned copy, and the height given to
 * EndScroll limits the offset at the next BeginScroll. A nested area must end before its parent,
 * because the first to use the wheel marks it taken in the shared state. Wake-ups and divider
 * drags live in the shared router.
 */
#include "ui/scroll.h"

#include <algorithm>
#include <cmath>

#include "ui/kit.h"
#include "ui/painter.h"

namespace quorin::editor::tk {
namespace {

constexpr float kWheelStep = 48.0f;
constexpr Color kThumbIdle{0x5a, 0x5a, 0x5a, 255};

void WakeAt(UIShared& shared, double when) {
    double& wake = shared.router.wakeAt;
    // Zero means no wake is pending; otherwise the earlier time wins, so a later request cannot
    // delay one already made.
    if (wake == 0.0 || wake > when) wake = when;
}

}  // namespace

UI BeginScroll(const UI& ui, ScrollState& state, float x, float y, float w, float h) {
    // While contentHeight is still 0, before the first EndScroll, this is 0 and any preset offset
    // returns to the top.
    const float largest = std::max(0.0f, state.contentHeight - h);
    // An offset that is not a number (a broken saved state) starts at the top.
    if (!std::isfinite(state.scrollTop)) state.scrollTop = 0.0f;
    state.scrollTop = std::clamp(state.scrollTop, 0.0f, largest);
    UI inner(ui);
    inner.PushClip(x, y, w, h);
    inner.offset.y -= std::round(state.scrollTop * ui.scale);
    return inner;
}

void EndScroll(UI& inner, const UI& outer, ScrollState& state, float x, float y, float w, float h,
               float contentHeight) {
    inner.PopClip();
    state.contentHeight = contentHeight;
    UIShared* shared = outer.shared.get();
    // An area whose content fits leaves the wheel to the area around it.
    if (shared != nullptr && !shared->wheelTaken && h < contentHeight && outer.Hover(x, y, w, h)) {
        const float wheel = outer.Wheel();
        if (wheel != 0.0f) {
            state.scrollTop -= wheel * kWheelStep;
            shared->wheelTaken = true;
            shared->router.activity = true;
        }
    }
    if (contentHeight > h) {
        state.scrollTop = std::clamp(state.scrollTop, 0.0f, contentHeight - h);
    } else {
        state.scrollTop = 0.0f;
    }
    if (h < contentHeight && h > 8.0f) {
        // The thumb's share of the track equals the view's share of the content: h 200 and content
        // 800 give 200 * 196 / 800 = 49. At scrollTop 300 of 600 it starts 2 + 73.5 below y.
        const float thumb = std::max(24.0f, h * (h - 4.0f) / contentHeight);
        const float thumbY = y + 2.0f + state.scrollTop / (contentHeight - h) * (h - 4.0f - thumb);
        const bool stripHovered = outer.Hover(x + w - 10.0f, y, 10.0f, h);
        outer.RBox(x + w - 5.0f, thumbY, 3.0f, thumb, 1.5f, stripHovered ? TextMuted : kThumbIdle);
    }
}

void ScrollTo(ScrollState& state, float top, float bottom, float view) {
    if (top < state.scrollTop) {
        state.scrollTop = std::max(0.0f, top);
    } else if (bottom > state.scrollTop + view) {
        // No upper limit is applied here; the next BeginScroll clamps the offset.
        state.scrollTop = std::max(0.0f, bottom - view);
    } else {
        state.scrollTop = std::max(0.0f, state.scrollTop);
    }
}

std::pair<int, int> VisibleRows(float offset, float view, float row, int count) {
    if (count <= 0 || row <= 0.0f) return {0, -1};
    // Clamp in floating point first: a huge offset would overflow the int
    // conversion, and one that is not a number counts as the top.
    const float last = static_cast<float>(count - 1);
    const auto rowAt = [last](float v) {
        const float f = std::floor(v);
        return static_cast<int>(f >= 0.0f ? (f <= last ? f : last) : 0.0f);
    };
    // Offset 50, view 100 and rows of 20 give floors of 2.5 and 7.5, so rows 2 to 7.
    return {rowAt(offset / row), rowAt((offset + view) / row)};
}

void Progress(const UI& ui, float x, float y, float w, float h, float fraction) {
    const float r = h / 2.0f;
    ui.RBox(x, y, w, h, r, Recessed);
    if (fraction >= 0.0f) {
        ui.RBox(x, y, std::min(1.0f, fraction) * w, h, r, Accent);
        return;
    }
    const double t = std::floor(UiSeconds() * 10.0) / 10.0;
    const float phase = static_cast<float>(std::fmod(t, 1.6) / 1.6);
    const float segment = 0.3f * w;
    // The segment starts wholly left of the track and ends wholly right of it; the lines below
    // trim it to the track.
    const float p = x - segment + (w + segment) * phase;
    const float left = std::max(p, x);
    const float right = std::min(p + segment, x + w);
    if (right > left) ui.RBox(left, y, right - left, h, r, Accent);
    if (ui.shared) WakeAt(*ui.shared, t + 0.1);
}

bool SplitterHandle(const UI& ui, std::uint64_t id, float x, float y, float w, float h,
                    bool horizontalDivider) {
    const bool hovered = ui.Hover(x, y, w, h);
    UIShared* shared = ui.shared.get();
    if (shared == nullptr) return false;
    InputRouter& router = shared->router;
    if (hovered && ui.LeftPressed() && !ui.injectedLeft) {
        router.dragId = id;
        shared->pointerTaken = true;
    }
    // A drag goes on when the pointer leaves the strip. The id must not be 0, which stands for no
    // drag.
    if (!hovered && router.dragId != id) return false;
    // Read before the release clears the id, so the release frame still draws the accent line but
    // returns false.
    const bool held = router.dragId == id;
    if (!ui.LeftDown()) router.dragId = 0;
    SetCursor(horizontalDivider ? kCursorResizeNS : kCursorResizeEW);
    const Color line = held ? Accent : HoverBg;
    if (horizontalDivider) {
        ui.Box(x, y + h / 2.0f - 1.0f, w, 2.0f, line);
    } else {
        ui.Box(x + w / 2.0f - 1.0f, y, 2.0f, h, line);
    }
    return router.dragId == id;
}

}  // namespace quorin::editor::tk
