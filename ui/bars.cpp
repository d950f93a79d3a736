#include "ui/bars.h"

#include <algorithm>

#include "ui/kit.h"

namespace quorin::editor::tk {

namespace {

constexpr float kTitleHeight = 30.0f;
constexpr float kWindowButton = 44.0f;
constexpr float kMinDrag = 40.0f;
// A caption narrower than this would show little more than its "…".
constexpr float kMinCaption = 24.0f;
// Each menu title's margins, both sides together, and the least they shrink
// to on a bar too narrow for all the titles.
constexpr float kTitlePadding = 24.0f;
constexpr float kMinTitlePadding = 8.0f;
constexpr Color kWhite{255, 255, 255, 255};

// Window button icons.
constexpr int kIconMinimize = 26;
constexpr int kIconFullscreen = 130;
constexpr int kIconLeaveFullscreen = 131;
constexpr int kIconClose = 29;

}  // namespace

TitleBarResult TitleBar(const UI& ui, float W, Texture icon, std::string_view title,
                        const std::vector<std::string>& captions, bool windowButtons,
                        bool fullscreen) {
    TitleBarResult result;
    ui.Box(0, 0, W, kTitleHeight, TitleBg);

    float x = 10.0f;
    if (icon.id != 0) {
        ui.Image(icon, {0, 0, static_cast<float>(icon.width), static_cast<float>(icon.height)}, 10,
                 6, 18, 18, kWhite);
        x = 36.0f;
    }
    ui.Label("QUORIN", x, 0, 80, kTitleHeight, 13, Text, 0, true);
    x += ui.Width("QUORIN", 13, true) + 8.0f;

    // The captions end before the window buttons: on a narrow bar the last
    // one that reaches them is shortened to the room left, and the ones after
    // it, or one left without room for a few letters, are not drawn.
    const float captionsEnd = windowButtons ? W - 3 * kWindowButton : W;
    bool full = false;
    auto caption = [&](std::string_view text) {
        if (text.empty() || full) return;
        const float room = captionsEnd - 8.0f - (x + 9.0f);
        if (room < kMinCaption) {
            full = true;
            return;
        }
        ui.Box(x, 9, 1.0f / ui.scale, 12, ControlBorder);
        const float w = std::min({std::max(40.0f, W / 4.0f), ui.Width(text, 13), room});
        ui.Label(text, x + 9, 0, w, kTitleHeight, 13, TextSecondary, 0, false);
        x += 9.0f + w + 8.0f;
    };
    caption(title);
    for (const std::string& text : captions) caption(text);

    float dragEnd = W;
    if (windowButtons) {
        const float bx = captionsEnd;
        dragEnd = bx;
        struct WindowButton {
            int icon;
            const char* tooltip;
            bool* flag;
        };
        const WindowButton buttons[3] = {
            {kIconMinimize, "Minimizar", &result.minimize},
            {fullscreen ? kIconLeaveFullscreen : kIconFullscreen,
             fullscreen ? "Sair da tela cheia · F11" : "Tela cheia · F11", &result.fullscreen},
            {kIconClose, "Fechar", &result.close},
        };
        for (int i = 0; i < 3; ++i) {
            const float left = bx + i * kWindowButton;
            result.buttons[i] = {left, 0, kWindowButton, kTitleHeight};
            const bool hovered = ui.Hover(left, 0, kWindowButton, kTitleHeight);
            if (hovered) {
                ui.Box(left, 0, kWindowButton, kTitleHeight, i == 2 ? Error : HoverBg);
                SetCursor(kCursorHand);
            }
            ui.Icon(buttons[i].icon, left + 22, 15, 12, hovered ? Text : TextSecondary);
            ui.Tip(buttons[i].tooltip, left, 0, kWindowButton, kTitleHeight);
            NoteControl(ui, buttons[i].tooltip, left, 0, kWindowButton, kTitleHeight, true);
            if (hovered && ui.LeftPressed()) *buttons[i].flag = true;
        }
    }
    const float dragWidth = dragEnd - x;
    if (dragWidth >= kMinDrag) result.dragArea = ui.R(x, 0, dragWidth, kTitleHeight);
    return result;
}

MenuBarResult MenuBar(const UI& ui, const std::vector<std::string>& titles, int open, float x,
                      float y, float h, std::vector<Rectangle>* rects) {
    if (rects) rects->clear();
    MenuBarResult result;
    // On a bar narrower than the titles with their margins (a large
    // interface scale in a small window) the margins shrink alike, so that
    // every title stays whole and on the bar; one that still does not fit
    // is left out with the ones after it.
    const float right = CanvasSize(ui).x;
    float texts = 0.0f;
    for (const std::string& title : titles) texts += ui.Width(title, 13);
    const float count = static_cast<float>(titles.size());
    float padding = kTitlePadding;
    if (count > 0.0f && x + texts + kTitlePadding * count > right) {
        padding = std::max(kMinTitlePadding, (right - x - texts) / count);
    }
    for (int i = 0; i < static_cast<int>(titles.size()); ++i) {
        const std::string& title = titles[i];
        // The label's room is the measured width itself: taking the margins
        // off the box again rounds, at some scales, to a hair less than the
        // text, and the title came out shortened with "…" beside room to spare.
        const float textWidth = ui.Width(title, 13);
        const float w = textWidth + padding;
        if (padding < kTitlePadding && x + w > right + 0.01f) break;
        const bool hovered = ui.Hover(x, y, w, h);
        if (i == open)
            ui.Box(x, y, w, h, Raised);
        else if (hovered)
            ui.Box(x, y, w, h, HoverBg);
        ui.Label(title, x + padding / 2, y, textWidth, h, 13,
                 (i == open || hovered) ? Text : TextSecondary, 0, false);
        if (rects) rects->push_back({x, y, w, h});
        NoteControl(ui, "barra:", title, x, y, w, h, true);
        if (hovered) {
            SetCursor(kCursorHand);
            if (ui.LeftPressed())
                result.clicked = i;
            else if (open >= 0 && i != open)
                // The host opens this menu instead, so the pointer can slide
                // along the bar.
                result.switchTo = i;
        }
        x += w;
    }
    return result;
}

bool ToolbarButton(const UI& ui, int icon, std::string_view label, float x, float y, float h,
                   float& width, bool active, bool enabled, std::string_view tooltip) {
    width = label.empty() ? h : ButtonWidth(ui, label, icon, 13) - 4.0f;
    ButtonStyle style;
    style.kind = 2;
    style.icon = icon;
    style.enabled = enabled;
    style.active = active;
    style.fontSize = 13.0f;
    return Button(ui, label, x, y, width, h, style, tooltip);
}

float ToolbarSeparator(const UI& ui, float x, float y, float h) {
    ui.Box(x + 4, y + 6, 1.0f / ui.scale, h - 12, ControlBorder);
    return 9.0f;
}

float StatusItem(const UI& ui, float x, float y, float h, int icon, std::string_view text,
                 Color color, std::string_view tooltip) {
    float lead = 0.0f;
    if (icon >= 0) {
        ui.Icon(icon, x + 7, y + h / 2, 13, color, false);
        lead = 18.0f;
    }
    const float textWidth = ui.Width(text, 12);
    ui.Label(text, x + lead, y, textWidth + 2.0f, h, 12, color, 0, false);
    const float width = lead + textWidth;
    ui.Tip(tooltip, x, y, width, h);
    return width;
}

void StatusDivider(const UI& ui, float x, float y, float h) {
    ui.Box(x, y + 5, 1.0f / ui.scale, h - 10, ControlBorder);
}

}  // namespace quorin::editor::tk
