// The UI context: copies, geometry, pointer, hit tests, shapes and clips.

#include "ui/ui.h"

#include <algorithm>
#include <cmath>

#include "core/platform/application_input.h"
#include "core/platform/monitors.h"
#include "core/platform/window.h"
#include "core/rhi/api.h"
#include "ui/painter.h"

namespace quorin::editor {
namespace {

// The left and top edges belong to the rectangle, the right and bottom edges do not, so a pointer
// on the edge shared by two adjacent boxes hits just one of them. With x 10 and width 20, 10 is
// inside and 30 is outside. A rectangle of zero width or height contains no point.
bool InsideHalfOpen(const Rectangle& r, Vector2 p) {
    return r.x <= p.x && p.x < r.x + r.width && r.y <= p.y && p.y < r.y + r.height;
}

}  // namespace

UIShared::~UIShared() { fonts.Release(); }

// Each field is listed by hand because `owner` must become false: destroying a copy, such as the
// one Scoped returns, must not give back the atlases. A field added to UI has to be added here and
// in operator= as well.
UI::UI(const UI& other)
    : locator(other.locator),
      scale(other.scale),
      offset(other.offset),
      clipping(other.clipping),
      inputEnabled(other.inputEnabled),
      clip(other.clip),
      layer(other.layer),
      idScope(other.idScope),
      injectedLeft(other.injectedLeft),
      injectedRight(other.injectedRight),
      injectedWheel(other.injectedWheel),
      injectedMouse(other.injectedMouse),
      injectedMouseSet(other.injectedMouseSet),
      shared(other.shared),
      owner(false) {}

UI& UI::operator=(const UI& other) {
    if (this == &other) return *this;
    // An owner that keeps its shared state stays the owner; one that lets go
    // of it gives its atlases back first.
    const bool keepOwner = owner && shared == other.shared;
    // Release works through `shared`, so it has to run before the assignment below replaces that
    // pointer.
    if (owner && !keepOwner) Release();
    locator = other.locator;
    scale = other.scale;
    offset = other.offset;
    clipping = other.clipping;
    inputEnabled = other.inputEnabled;
    clip = other.clip;
    layer = other.layer;
    idScope = other.idScope;
    injectedLeft = other.injectedLeft;
    injectedRight = other.injectedRight;
    injectedWheel = other.injectedWheel;
    injectedMouse = other.injectedMouse;
    injectedMouseSet = other.injectedMouseSet;
    shared = other.shared;
    owner = keepOwner;
    return *this;
}

// Copies may outlive the owner: they still hold the UIShared, but its atlases have been given back
// here.
UI::~UI() {
    if (owner) Release();
}

// The fonts are loaded through `locator`, so that has to be filled in before this call. A shared
// state that is already present is kept and its fonts are loaded into it.
void UI::Init(bool /*unused*/) {
    owner = true;
    if (!shared) shared = std::make_shared<UIShared>();
    shared->fonts.Load(locator);
}

// The new scope is hashed from the name and the current scope, so nested calls chain: the same
// name under two different parents starts from two different seeds.
UI UI::Scoped(const char* name) const {
    UI copy(*this);
    copy.idScope = HashId(name, idScope);
    return copy;
}

void UI::Release() {
    if (shared) shared->fonts.Release();
}

Vector2 UI::P(float x, float y) const { return {x * scale + offset.x, y * scale + offset.y}; }

// At scale 1.5 and offset 0, a box at x 1 of width 1 has edges 1.5 and 3, giving pixels 2 to 3.
// Its neighbour at x 2 has edges 3 and 4.5, giving 3 to 5. The widths differ (1 and 2), but the
// boxes still meet exactly at 3.
Rectangle UI::R(float x, float y, float w, float h) const {
    const float x0 = std::round(x * scale + offset.x);
    const float y0 = std::round(y * scale + offset.y);
    const float x1 = std::round((x + w) * scale + offset.x);
    const float y1 = std::round((y + h) * scale + offset.y);
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

Vector2 UI::Snap(Vector2 p) const { return {std::round(p.x), std::round(p.y)}; }

std::string UI::File(std::string_view name) const { return core::FindFilePath(locator, name); }

// A single injected value is enough to make Mouse() return injectedMouse, so code that injects
// only a click or a wheel step must fill in the position too.
bool UI::InjectedInput() const {
    return injectedLeft || injectedRight || injectedMouseSet || injectedWheel != 0.0f;
}

Vector2 UI::Mouse() const {
    if (InjectedInput()) return injectedMouse;
    return core::platform::ApplicationInput().MousePosition();
}

// The inverse of P: with scale 2 and offset 10, pixel 50 becomes unit 20. It divides by `scale`,
// which must not be zero.
Vector2 UI::LocalMouse() const {
    const Vector2 m = Mouse();
    return {(m.x - offset.x) / scale, (m.y - offset.y) / scale};
}

// An injected wheel of 0 counts as none, so the real wheel is still read while only a click or a
// position is injected.
float UI::Wheel() const {
    if (injectedWheel != 0.0f) return injectedWheel;
    return core::platform::ApplicationInput().MouseWheel();
}

bool UI::LeftTaken() const { return shared && shared->router.leftTaken; }

// An injected press skips the router's check; only the real button is hidden while the router
// takes it.
bool UI::LeftPressed() const {
    if (injectedLeft) return true;
    return core::platform::ApplicationInput().MouseButtonPressed(0) && !LeftTaken();
}

// An injected click is a press with no hold and no release. While it is set, both LeftDown and
// LeftReleased answer false whatever the real button does.
bool UI::LeftDown() const {
    if (injectedLeft) return false;
    return core::platform::ApplicationInput().MouseButtonDown(0) && !LeftTaken();
}

bool UI::LeftReleased() const {
    if (injectedLeft) return false;
    return core::platform::ApplicationInput().MouseButtonReleased(0) && !LeftTaken();
}

bool UI::RightPressed() const {
    if (injectedRight) return true;
    return core::platform::ApplicationInput().MouseButtonPressed(1);
}

// Takes window pixels, unlike the four-number overload, which converts layout units first. The
// pointer must be inside this copy's clip as well as the rectangle, so the part of a control that
// is scrolled out of view does not react. Without shared state there is no router, and no layer
// can block.
bool UI::Hover(Rectangle r) const {
    const Vector2 m = Mouse();
    if (!inputEnabled) return false;
    if (clipping && !InsideHalfOpen(clip, m)) return false;
    if (!InsideHalfOpen(r, m)) return false;
    if (shared) return !shared->router.Blocked(m, layer);
    return true;
}

bool UI::Hover(float x, float y, float w, float h) const { return Hover(R(x, y, w, h)); }

// Fires on the press, not on the release.
bool UI::Clicked(float x, float y, float w, float h) const {
    return Hover(x, y, w, h) && LeftPressed();
}

bool UI::RightClicked(float x, float y, float w, float h) const {
    return Hover(x, y, w, h) && RightPressed();
}

void UI::Block(float x, float y, float w, float h) const {
    if (shared) shared->router.Block(R(x, y, w, h), layer);
}

void UI::BlockAll() const {
    if (shared) shared->router.BlockAll(layer);
}

void UI::Tip(std::string_view text, float x, float y, float w, float h) const {
    Tip(text, x, y, w, h, Rectangle{});
}

// Each hovered call overwrites the previous request, so of several overlapping controls the last
// one to ask in the frame wins. A keep-clear area without positive width and height is stored as
// an empty rectangle.
void UI::Tip(std::string_view text, float x, float y, float w, float h,
             const Rectangle& keepClear) const {
    if (!shared || text.empty() || !Hover(x, y, w, h)) return;
    shared->router.tipText.assign(text);
    shared->router.tipAnchor = R(x, y, w, h);
    shared->router.tipKeepClear =
        keepClear.width > 0.0f && keepClear.height > 0.0f
            ? R(keepClear.x, keepClear.y, keepClear.width, keepClear.height)
            : Rectangle{};
}

void UI::Box(float x, float y, float w, float h, Color color) const {
    const Rectangle r = R(x, y, w, h);
    if (r.width <= 0.0f || r.height <= 0.0f) return;
    ActivePainter().FillRect(r, color);
}

void UI::Border(float x, float y, float w, float h, Color color, int t) const {
    const Rectangle r = R(x, y, w, h);
    if (r.width <= 0.0f || r.height <= 0.0f) return;
    if (t <= 0) t = 1;
    const auto tf = static_cast<float>(t);
    // The side strips run between the top and bottom strips, so a translucent colour is not laid
    // twice in the corners. A box 10 pixels high with t 1 gets sides of 8.
    const float side = std::max(0.0f, r.height - 2.0f * tf);
    Painter& painter = ActivePainter();
    painter.FillRect({r.x, r.y, r.width, tf}, color);
    painter.FillRect({r.x, r.y + r.height - tf, r.width, tf}, color);
    painter.FillRect({r.x, r.y + tf, tf, side}, color);
    painter.FillRect({r.x + r.width - tf, r.y + tf, tf, side}, color);
}

void UI::RBox(float x, float y, float w, float h, float radius, Color color) const {
    const Rectangle r = R(x, y, w, h);
    if (std::min(r.width, r.height) <= 0.0f) return;
    FillPixelBox(r, std::round(radius * scale), color);
}

void UI::RBorder(float x, float y, float w, float h, float radius, Color color,
                 float thickness) const {
    const Rectangle r = R(x, y, w, h);
    if (std::min(r.width, r.height) <= 0.0f) return;
    const float t = std::max(1.0f, std::round(thickness * scale));
    const float rad = std::round(radius * scale);
    // A radius that rounds to zero pixels gets square corners. Border converts units itself, so it
    // is handed the original layout values, not `r`.
    if (rad < 1.0f) {
        Border(x, y, w, h, color, static_cast<int>(t));
        return;
    }
    // The stroke's centre line is inset by half the thickness, so its radius is rad - t / 2, and
    // the roundness is that radius over half the shorter side. For a 20-pixel box with rad 6 and t
    // 2 that is 5 * 2 / 18, about 0.56. The inner maximum keeps the divisor at 1 or more.
    const float roundness = std::clamp(
        (rad - t / 2.0f) * 2.0f / std::max(1.0f, std::min(r.width, r.height) - t), 0.0f, 1.0f);
    ActivePainter().StrokeRoundedRect({r.x + t / 2.0f, r.y + t / 2.0f, r.width - t, r.height - t},
                                      roundness, CornerSegments(rad), t, color);
}

void UI::Frame(float x, float y, float w, float h, float radius, Color fill, Color border) const {
    const Rectangle r = R(x, y, w, h);
    if (r.width <= 0.0f || r.height <= 0.0f) return;
    const float rad = std::round(radius * scale);
    if (border.a == 0) {
        FillPixelBox(r, rad, fill);
        return;
    }
    // The inset is one pixel at any scale. A box too small to leave an inside, such as one 2
    // pixels high, is filled with the border colour alone.
    const Rectangle in{r.x + 1.0f, r.y + 1.0f, r.width - 2.0f, r.height - 2.0f};
    if (std::min(in.width, in.height) <= 0.0f) {
        FillPixelBox(r, rad, border);
        return;
    }
    // Under an opaque inside, the border's box shows only as the ring the
    // inside leaves: laid as that ring, no pixel is laid twice (a software
    // rasteriser pays for each one, however many times).
    if (BorderLaidAsRing(r, rad, fill, border)) {
        FillBorderRing(r, rad, border);
    } else {
        FillPixelBox(r, rad, border);
    }
    // A radius one pixel smaller keeps the inner corners concentric with the outer ones, so the
    // border stays even around the bend.
    FillPixelBox(in, std::max(0.0f, rad - 1.0f), fill);
}

void UI::Circle(float cx, float cy, float r, Color color) const {
    ActivePainter().FillCircle(P(cx, cy), r * scale, color);
}

// `r` is the outer radius and `width` reaches inward: r 10 and width 3 at scale 2 give radii of 14
// and 20 pixels. A width above r gives a full disc.
void UI::Ring(float cx, float cy, float r, float width, Color color) const {
    ActivePainter().FillRing(P(cx, cy), std::max(0.0f, (r - width) * scale), r * scale, 0.0f,
                             360.0f, 32, color);
}

void UI::Line(float x1, float y1, float x2, float y2, Color color, float thickness) const {
    ActivePainter().StrokeLine(P(x1, y1), P(x2, y2), std::max(1.0f, thickness * scale), color);
}

// Two halves sharing the vertical diagonal. Both list their corners in the same turning direction,
// which must be kept because a renderer that culls back faces would drop a half wound the other
// way.
void UI::Diamond(float cx, float cy, float r, Color color) const {
    Painter& painter = ActivePainter();
    painter.FillTriangle(P(cx, cy - r), P(cx - r, cy), P(cx, cy + r), color);
    painter.FillTriangle(P(cx, cy - r), P(cx, cy + r), P(cx + r, cy), color);
}

void UI::Leaf(float cx, float cy, float s, Color color) const {
    Painter& painter = ActivePainter();
    painter.StrokeLine(P(cx, cy + 0.55f * s), P(cx, cy - 0.45f * s), std::max(1.0f, scale), color);
    // Three mirrored pairs of triangles sit on the stem at cy, cy + 0.18s and cy + 0.36s. The
    // right one swaps its last two points so that mirroring does not reverse its winding.
    for (int i = 0; i < 3; ++i) {
        const float yi = cy + 0.18f * s * static_cast<float>(i);
        painter.FillTriangle(P(cx, yi), P(cx, yi - 0.2f * s), P(cx - 0.3f * s, yi - 0.33f * s),
                             color);
        painter.FillTriangle(P(cx, yi), P(cx + 0.3f * s, yi - 0.33f * s), P(cx, yi - 0.2f * s),
                             color);
    }
}

void UI::Image(Texture texture, Rectangle src, float x, float y, float w, float h,
               Color tint) const {
    if (texture.id == 0) return;
    ActivePainter().DrawImage(texture, src, R(x, y, w, h), {0.0f, 0.0f}, 0.0f, tint);
}

void UI::OpaqueImage(Texture texture, Rectangle src, float x, float y, float w, float h, Color tint,
                     core::render2d::PictureCopies* copies) const {
    if (texture.id == 0) return;
    if (copies == nullptr) {
        ActivePainter().DrawOpaqueImage(texture, src, R(x, y, w, h), tint);
        return;
    }
    ActivePainter().DrawKeptImage(*copies, texture, src, R(x, y, w, h), tint);
}

// The new clip is cut to the innermost one, so a nested area cannot reach outside its parent: a
// parent spanning 0 to 100 and a child at 80 of width 50 leave 80 to 100. If they do not meet, the
// size is zero and Hover fails everywhere. Each call needs a matching PopClip, since the stack is
// shared by all copies.
void UI::PushClip(float x, float y, float w, float h) {
    Rectangle c = R(x, y, w, h);
    if (shared && !shared->clips.empty()) {
        const Rectangle& top = shared->clips.back();
        const float x0 = std::max(c.x, top.x);
        const float y0 = std::max(c.y, top.y);
        const float x1 = std::min(c.x + c.width, top.x + top.width);
        const float y1 = std::min(c.y + c.height, top.y + top.height);
        c = {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
    }
    if (shared) shared->clips.push_back(c);
    ActivePainter().BeginClip(static_cast<int>(c.x), static_cast<int>(c.y),
                              static_cast<int>(c.width), static_cast<int>(c.height));
    clipping = true;
    clip = c;
}

// The parent's clip is set again from the shared stack, not from what this copy held before its
// PushClip. When no parent is left, clipping ends altogether.
void UI::PopClip() {
    if (shared && !shared->clips.empty()) {
        shared->clips.pop_back();
        if (!shared->clips.empty()) {
            const Rectangle c = shared->clips.back();
            ActivePainter().BeginClip(static_cast<int>(c.x), static_cast<int>(c.y),
                                      static_cast<int>(c.width), static_cast<int>(c.height));
            clipping = true;
            clip = c;
            return;
        }
    }
    ActivePainter().EndClip();
    clipping = false;
    clip = Rectangle{};
}

float SystemDpiScale() {
    if (!core::platform::WindowReady()) return 1.0f;
    const float s = core::platform::DpiScale().x;
    // A NaN would pass through the clamp unchanged, because every comparison with it is false, so
    // it is caught first. An infinite value also gives 1, not 4.
    if (!std::isfinite(s)) return 1.0f;
    return std::clamp(s, 1.0f, 4.0f);
}

// The check relies on CreateProgram returning the id of the default program when given no sources.
bool ShaderCompiled(const Shader& shader) {
    if (shader.id == 0) return false;
    return shader.id != core::rhi::CreateProgram(nullptr, nullptr).id;
}

}  // namespace quorin::editor
