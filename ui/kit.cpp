// Frame bracket, activation, control notes, focus ring and push buttons.

#include "ui/kit.h"

#include <algorithm>
#include <cmath>

#include "core/platform/application_input.h"
#include "core/platform/window.h"
#include "ui/painter.h"

namespace quorin::editor {
namespace {

// Works in float because b - a can be negative; the clamp covers a t outside 0 to 1. From 0 to 255
// at 0.5 the value is 127.5, which rounds to 128.
unsigned char MixChannel(unsigned char a, unsigned char b, float t) {
    const float v = static_cast<float>(a) + (static_cast<float>(b) - static_cast<float>(a)) * t;
    return static_cast<unsigned char>(std::clamp(std::round(v), 0.0f, 255.0f));
}

constexpr Color kKitDisabledBorder{42, 42, 42, 255};
constexpr Color kDangerText{255, 155, 155, 255};
constexpr Color kNone{0, 0, 0, 0};

struct Look {
    Color fill;
    Color border;
    Color text;
    float radius = 2.0f;
};

// Picks the colours by kind and by state: 0 at rest, 1 hovered, 2 pressed. A press counts only
// under the pointer. Disabled comes first, so a disabled button shows neither hover nor `active`.
Look ButtonLook(const tk::ButtonStyle& style, bool hovered, bool pressed) {
    using namespace tk;
    const int state = !hovered ? 0 : (pressed ? 2 : 1);
    if (!style.enabled) {
        if (style.kind == 2) return {kNone, kNone, TextDisabled, 2.0f};
        return {Recessed, kKitDisabledBorder, TextDisabled, style.kind == 4 ? 6.0f : 2.0f};
    }
    switch (style.kind) {
        case 0:
            // `active` wins over hover and press here and in the flat kind; the other kinds do not
            // look at it.
            if (style.active) return {Primary, Primary, Text, 2.0f};
            if (state == 0) return {Raised, ControlBorder, Text, 2.0f};
            if (state == 1) return {HoverBg, ControlBorder, Text, 2.0f};
            return {PressedBg, ControlBorder, Text, 2.0f};
        case 1:
            if (state == 0) return {Primary, Primary, Text, 2.0f};
            if (state == 1) return {PrimaryHover, PrimaryHover, Text, 2.0f};
            return {PrimaryPressed, PrimaryPressed, Text, 2.0f};
        case 2:
            if (style.active) return {Primary, kNone, Text, 2.0f};
            if (state == 0) return {kNone, kNone, TextSecondary, 2.0f};
            if (state == 1) return {HoverBg, kNone, Text, 2.0f};
            return {PressedBg, kNone, Text, 2.0f};
        case 3:
            if (state == 0) return {Raised, Error, kDangerText, 2.0f};
            if (state == 1) return {Mix(Raised, Error, 0.2f), Error, kDangerText, 2.0f};
            return {Mix(Raised, Error, 0.35f), Error, kDangerText, 2.0f};
        case 4: {
            if (state == 0) return {LauncherAccent, LauncherAccent, LauncherAccentText, 6.0f};
            const Color c =
                state == 1 ? Mix(LauncherAccent, Text, 0.18f) : Mix(LauncherAccent, Canvas, 0.15f);
            return {c, c, LauncherAccentText, 6.0f};
        }
        default:
            return {Raised, ControlBorder, Text, 2.0f};
    }
}

// Empties the frame's keyboard input except a Tab press, so focus traversal
// still happens after a widget took the keys.
void ConsumeKeys(InputRouter& router) {
    const bool tab = router.keys.Pressed(key::Tab);
    router.keys.characters.clear();
    router.keys.pressed.clear();
    if (tab) router.keys.pressed.push_back(key::Tab);
}

}  // namespace

Color Mix(Color a, Color b, float t) {
    return {MixChannel(a.r, b.r, t), MixChannel(a.g, b.g, t), MixChannel(a.b, b.b, t),
            MixChannel(a.a, b.a, t)};
}

bool Activate(const UI& ui, std::uint64_t id, bool hovered, bool enabled) {
    if (!enabled || !ui.shared) return false;
    InputRouter& router = ui.shared->router;
    router.Focusable(id, false);
    if (hovered && ui.LeftPressed()) {
        // Tells EndFrame that a widget took this press; otherwise EndFrame would treat it as a
        // press on empty space and drop the focus. Here the focus is dropped only if another
        // widget had it.
        ui.shared->pointerTaken = true;
        if (router.focusId != id) {
            router.focusId = 0;
            router.focusText = false;
        }
        router.activity = true;
        return true;
    }
    if (router.focusId != id) return false;
    if (router.keys.Pressed(key::Enter) || router.keys.Pressed(key::KeypadEnter) ||
        router.keys.Pressed(key::Space)) {
        // Emptied so that no widget drawn later in the frame acts on the same press.
        ConsumeKeys(router);
        router.activity = true;
        return true;
    }
    return false;
}

namespace tk {

// Clears what the last frame collected, before any widget draws. The frame counter goes up here,
// and Settled compares its records against it.
void BeginFrame(const UI& ui) {
    if (!ui.shared) return;
    UIShared& shared = *ui.shared;
    if (shared.controlNotes != nullptr) shared.controlNotes->clear();
    shared.router.BeginDraw();
    shared.pointerTaken = false;
    shared.wheelTaken = false;
    // A destructive button left out of the last frame appears anew when drawn again.
    ++shared.frames;
    // In frame 10 a record last drawn in frame 9 stays and one from frame 8 goes.
    std::erase_if(shared.settling,
                  [&](const UIShared::SettlingButton& b) { return b.frame + 1 < shared.frames; });
}

void EndFrame(const UI& ui) {
    if (!ui.shared) return;
    InputRouter& router = ui.shared->router;
    // A press that no widget took lands on empty space and clears the focus; an injected pointer
    // leaves it alone.
    if (ui.LeftPressed() && !ui.shared->pointerTaken && !ui.injectedMouseSet) {
        router.focusId = 0;
        router.focusText = false;
    }
    // Kept for the next frame, where Settled compares the pointer with it to tell whether the
    // pointer was moving when a button appeared.
    ui.shared->framePointer = ui.Mouse();
    router.EndDraw();
}

Vector2 CanvasSize(const UI& ui) {
    // The shared size counts only when both sides are positive. Otherwise the window's pixels are
    // divided by the scale: 1920 at 1.5 gives 1280 units.
    if (ui.shared && ui.shared->canvasSize.x > 0.0f && ui.shared->canvasSize.y > 0.0f) {
        return ui.shared->canvasSize;
    }
    return {static_cast<float>(core::platform::ScreenWidth()) / ui.scale,
            static_cast<float>(core::platform::ScreenHeight()) / ui.scale};
}

// Fractions of x are cut off and y has no part in it, so 10.2 and 10.9 give one id. Equal labels
// stacked at the same x need a different idScope to be told apart.
std::uint64_t WidgetId(const UI& ui, std::string_view text, float x) {
    return HashId(text, ui.idScope) ^ HashId(static_cast<int>(x), ui.idScope);
}

void NoteControl(const UI& ui, std::string_view prefix, std::string_view name, float x, float y,
                 float w, float h, bool enabled) {
    if (!ui.shared || ui.shared->controlNotes == nullptr || name.empty()) return;
    const Rectangle r = ui.R(x, y, w, h);
    if (r.width <= 0.0f || r.height <= 0.0f) return;
    // Only a control that lies wholly inside the clip is noted. Half a pixel is allowed for: a
    // right edge at 200.4 passes a clip ending at 200, and one at 200.6 does not.
    if (ui.clipping) {
        const Rectangle& c = ui.clip;
        constexpr float kTolerance = 0.5f;
        if (r.x < c.x - kTolerance || r.y < c.y - kTolerance ||
            r.x + r.width > c.x + c.width + kTolerance ||
            r.y + r.height > c.y + c.height + kTolerance) {
            return;
        }
    }
    UIShared::ControlNote note;
    note.name.assign(prefix);
    note.name.append(name);
    note.rect = r;
    note.enabled = enabled;
    ui.shared->controlNotes->push_back(std::move(note));
}

void NoteControl(const UI& ui, std::string_view name, float x, float y, float w, float h,
                 bool enabled) {
    NoteControl(ui, std::string_view(), name, x, y, w, h, enabled);
}

void FocusRing(const UI& ui, float x, float y, float w, float h) {
    const Rectangle r = ui.R(x, y, w, h);
    ActivePainter().StrokeRect({r.x - 2.0f, r.y - 2.0f, r.width + 4.0f, r.height + 4.0f}, 1.0f,
                               Focus);
}

void FocusRingFor(const UI& ui, std::uint64_t id, float x, float y, float w, float h) {
    if (!ui.shared) return;
    const InputRouter& router = ui.shared->router;
    if (router.focusVisible && router.focusId == id && id != 0) FocusRing(ui, x, y, w, h);
}

// Keeps one record per key with the box and the pointer as they were when the button came to stand
// there. The record must be refreshed in each frame the button is drawn, since one missed frame
// makes it count as newly arrived.
bool Settled(const UI& ui, std::uint64_t key, float x, float y, float w, float h) {
    if (!ui.shared || key == 0) return true;
    UIShared& shared = *ui.shared;
    const Rectangle r = ui.R(x, y, w, h);
    const Vector2 pointer = ui.Mouse();
    const auto moved = [](Vector2 a, Vector2 b) {
        // The larger of the two axes decides: a move of (2, 2) is still no move, one of (0, 3.5)
        // is.
        return std::max(std::fabs(a.x - b.x), std::fabs(a.y - b.y)) > kSettlePointerPixels;
    };
    auto it = std::find_if(shared.settling.begin(), shared.settling.end(),
                           [&](const UIShared::SettlingButton& b) { return b.key == key; });
    if (it == shared.settling.end()) {
        shared.settling.push_back({});
        it = shared.settling.end() - 1;
        it->key = key;
    }
    UIShared::SettlingButton& b = *it;
    // Frame 0 marks a record that has not been drawn yet. The box is compared exactly, so a shift
    // of even a fraction of a pixel starts the wait again.
    const bool stood = b.frame != 0 && b.frame + 1 >= shared.frames && b.rect.x == r.x &&
                       b.rect.y == r.y && b.rect.width == r.width && b.rect.height == r.height;
    if (!stood) {
        // It came here now. Under a pointer that is on its way, what the
        // person clicks next is aimed at what they see.
        b.rect = r;
        b.pointer = pointer;
        b.settled = moved(pointer, shared.framePointer);
    }
    b.frame = shared.frames;
    // Once set, `settled` holds until the box moves or misses a frame; the pointer may come back
    // to rest.
    if (!b.settled && moved(pointer, b.pointer)) b.settled = true;
    return b.settled || !(ui.Hover(x, y, w, h) && ui.LeftPressed());
}

void SetCursor(int shape) { core::platform::ApplicationInput().SetCursorShape(shape); }

float ButtonWidth(const UI& ui, std::string_view label, int icon, float fontSize) {
    // 24 is the padding of the label; an icon adds 16 alone or 24 beside a label. A label 50.3
    // wide with an icon needs 98.3, rounded up to 99.
    float width = ui.Width(label, fontSize) + 24.0f;
    if (icon >= 0) width += label.empty() ? 16.0f : 24.0f;
    return std::ceil(width);
}

float ButtonWidth(const UI& ui, std::string_view label, const ButtonStyle& style) {
    // The same kinds as in Button; the two tests must change together, or the label is measured in
    // another face than the one drawn.
    const bool semibold = style.kind == 1 || style.kind == 4;
    float width = ui.Width(label, style.fontSize, semibold) + 24.0f;
    if (style.icon >= 0) width += label.empty() ? 16.0f : 24.0f;
    return std::ceil(width);
}

bool Button(const UI& ui, std::string_view label, float x, float y, float w, float h,
            const ButtonStyle& style, std::string_view tooltip) {
    // Buttons without a label share one text, so within an idScope only x tells them apart.
    const std::uint64_t id =
        WidgetId(ui, label.empty() ? std::string_view("icon-button") : label, x);
    const bool hovered = ui.Hover(x, y, w, h);
    const bool settled = Settled(ui, style.settleKey, x, y, w, h);
    // Activate runs before `settled` is looked at, so a refused click still marks the pointer as
    // taken. A key press passes, because Settled refuses only a left press on the box.
    const bool clicked = (style.enabled ? Activate(ui, id, hovered, true)
                                        : Activate(ui, id, hovered && style.clickableWhenDisabled,
                                                   style.clickableWhenDisabled)) &&
                         settled;

    const bool pressed = hovered && ui.LeftDown();
    const Look look = ButtonLook(style, hovered, pressed);
    const bool skip =
        look.fill.a == 0 && ((style.kind != 0 && style.kind != 3) || look.border.a == 0);
    if (!skip) ui.Frame(x, y, w, h, look.radius, look.fill, look.border);

    const float iconSpace = style.icon < 0 ? 0.0f : (label.empty() ? 16.0f : 24.0f);
    const std::string fitted = ui.Fit(label, std::max(0.0f, w - 16.0f - iconSpace), style.fontSize);
    const bool semibold = style.kind == 1 || style.kind == 4;
    // Centres icon and label as one group, at least 8 from the left: in a width of 100, a 40 wide
    // text with an icon starts at (100 - 64) / 2 = 18.
    float start =
        x + std::max(8.0f, (w - (ui.Width(fitted, style.fontSize, semibold) + iconSpace)) / 2.0f);
    if (style.icon >= 0) {
        ui.Icon(style.icon, start + 8.0f, y + h / 2.0f, 16.0f, look.text);
        start += iconSpace;
    }
    if (!fitted.empty()) {
        ui.Text(fitted, start, y + (h - ui.FontSize(style.fontSize)) / 2.0f, style.fontSize,
                look.text, semibold);
    }

    FocusRingFor(ui, id, x, y, w, h);
    if (hovered && (style.enabled || style.clickableWhenDisabled)) SetCursor(kCursorHand);
    ui.Tip(tooltip, x, y, w, h);
    // DrawTooltip keeps the tooltip off these boxes, so only the part in sight is handed over.
    if (ui.shared && (style.kind == 3 || style.settleKey != 0)) {
        Rectangle r = ui.R(x, y, w, h);
        if (ui.clipping) r = Intersection(r, ui.clip);
        if (r.width > 0.0f && r.height > 0.0f) ui.shared->router.tipDestructive.push_back(r);
    }
    NoteControl(ui, label.empty() ? tooltip : label, x, y, w, h, style.enabled);
    return clicked;
}

bool IconButton(const UI& ui, int icon, float x, float y, float w, float h,
                std::string_view tooltip, bool selected, bool enabled, float iconSize) {
    const std::uint64_t id = WidgetId(ui, tooltip, x);
    const bool hovered = ui.Hover(x, y, w, h);
    const bool clicked = Activate(ui, id, hovered, enabled);
    const bool pressed = hovered && ui.LeftDown();

    Color background = kNone;
    // `selected` comes first, so neither hover nor press changes the background of a selected
    // button, and a disabled one keeps it.
    if (selected) {
        background = Primary;
    } else if (enabled && pressed) {
        background = PressedBg;
    } else if (enabled && hovered) {
        background = HoverBg;
    }
    if (background.a != 0) ui.RBox(x, y, w, h, 2.0f, background);

    Color color = TextSecondary;
    if (!enabled) {
        color = TextDisabled;
    } else if (selected || hovered || pressed) {
        color = Text;
    }
    ui.Icon(icon, x + w / 2.0f, y + h / 2.0f, iconSize, color);

    FocusRingFor(ui, id, x, y, w, h);
    if (hovered && enabled) SetCursor(kCursorHand);
    ui.Tip(tooltip, x, y, w, h);
    NoteControl(ui, tooltip, x, y, w, h, enabled);
    return clicked;
}

}  // namespace tk
}  // namespace quorin::editor
