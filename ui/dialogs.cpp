/*
 * Draws a modal dialog's frame and reports its keys. BeginDialog puts a copy of the caller's UI on
 * the dialog layer, and the caller draws its controls through that copy, kept in the returned
 * Dialog. The router in UIShared is the state in common: BeginDialog registers focus there,
 * DialogKeys reads its keys, and EndDialog drops the layer's entries when closing.
 */
#include "ui/dialogs.h"

#include <algorithm>
#include <cmath>

#include "ui/kit.h"

namespace quorin::editor::tk {
namespace {

constexpr Color kFooterBg{0x1e, 0x1e, 0x1e, 255};

}  // namespace

Dialog BeginDialog(const UI& ui, const char* title, float width, float height, float footerHeight) {
    Dialog d{};
    d.ui = ui;
    // The copy sheds the caller's clip and offset, so a dialog opened from inside a clipped or
    // scrolled panel is still placed against the whole canvas.
    d.ui.layer = kLayerDialogs;
    d.ui.clipping = false;
    d.ui.clip = Rectangle{};
    d.ui.offset = Vector2{};
    const UI& u = d.ui;
    const Vector2 canvas = CanvasSize(u);

    u.Box(0.0f, 0.0f, canvas.x, canvas.y, Scrim);
    u.BlockAll();

    // On a canvas 800 wide, a requested width of 900 becomes 768 and x becomes 16.
    const float w = std::min(canvas.x - 32.0f, width);
    const float h = std::min(canvas.y - 32.0f, height);
    const float x = std::round((canvas.x - w) / 2.0f);
    const float y = std::round((canvas.y - h) / 2.0f);
    d.frame = Rectangle{x, y, w, h};

    u.Frame(x, y, w, h, 2.0f, PanelBg, ControlBorder);
    u.Box(x + 1.0f, y + 1.0f, w - 2.0f, 43.0f, TitleBg);
    u.Box(x + 1.0f, y + 44.0f, w - 2.0f, 1.0f / u.scale, Seam);
    u.Label(title != nullptr ? title : "", x + 16.0f, y, w - 32.0f, 44.0f, 18.0f, Text, 0, true);

    d.content = Rectangle{x + 16.0f, y + 56.0f, w - 32.0f, h - 56.0f - footerHeight};
    d.footer = Vector2{x, y + h - footerHeight};
    d.width = w;
    d.footerHeight = footerHeight;

    if (footerHeight > 0.0f) {
        u.Box(x + 1.0f, d.footer.y, w - 2.0f, footerHeight - 1.0f, kFooterBg);
        u.Box(x + 1.0f, d.footer.y, w - 2.0f, 1.0f / u.scale, Seam);
    }

    if (UIShared* shared = u.shared.get()) {
        InputRouter& router = shared->router;
        const std::uint64_t id = HashId(title, HashId("dialog", kDefaultIdScope));
        router.Focusable(id, false);
        // Focus is taken only while focusId is 0, so a control that gained it keeps it in later
        // frames.
        if (router.focusId == 0) {
            router.focusId = id;
            router.focusText = false;
            router.focusVisible = false;
        }
    }
    return d;
}

void EndDialog(Dialog& dialog, bool closing) {
    if (!closing) return;
    if (UIShared* shared = dialog.ui.shared.get()) shared->router.DropLayer(kLayerDialogs);
}

int DialogKeys(const UI& ui) {
    const UIShared* shared = ui.shared.get();
    if (shared == nullptr) return 0;
    const KeyFrame& keys = shared->router.keys;
    if (keys.Pressed(key::Escape)) return -1;
    if (keys.Pressed(key::Enter) || keys.Pressed(key::KeypadEnter)) return 1;
    return 0;
}

}  // namespace quorin::editor::tk
