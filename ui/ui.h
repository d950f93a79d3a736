#pragma once
// The UI context: a small copyable value through which every panel draws and
// hit-tests in layout units (one unit is `scale` pixels), sharing fonts, the
// input router, the clip stack, the text measure cache and the kit's
// per-frame state with every copy made from one initialised UI. Start here
// when reading the toolkit. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/foundation/math_types.h"
#include "core/platform/paths.h"
#include "core/rhi/types.h"
#include "ui/font_cache.h"
#include "ui/input_router.h"
#include "ui/palette.h"

namespace quorin::core::render2d {
class PictureCopies;
}

namespace quorin::editor {

// One cached text width.
struct MeasureEntry {
    std::uint64_t hash = 0;
    int pixelSize = 0;
    int face = 0;  // 0 regular, 1 semibold
    float width = 0.0f;
};

// Editing state of the one text field that edits at a time.
struct TextEditState {
    std::uint64_t editId = 0;  // 0 = no edit open
    std::int32_t caret = 0;    // byte offset into the edited text
    std::int32_t anchor = 0;   // other end of the selection (byte offset)
    std::string startText;     // the text when the edit opened (Escape restores it)
    float scroll = 0.0f;       // horizontal scroll in layout units
    bool focusRequested = false;
    bool selectAllRequested = false;
    bool dragging = false;
    // A field whose edit another field took over; it reports the end of its
    // edit at its next draw.
    std::uint64_t closedId = 0;
};

// State of the one open combo-box list.
struct ComboListState {
    std::uint64_t comboOpenId = 0;
    std::uint64_t comboResultId = 0;
    std::vector<std::string> comboItems;
    Rectangle comboAnchor;
    int comboSelected = -1;
    int comboHighlight = -1;
    int comboChosen = -1;
    bool comboJustOpened = false;
    std::vector<Rectangle> comboItemRects;
};

struct UIShared {
    // One visible control of the frame, for automation and capture.
    struct ControlNote {
        std::string name;
        Rectangle rect;  // window pixels
        bool enabled = true;
    };
    // Where a destructive button has stood since it last appeared or moved
    // (tk::Settled).
    struct SettlingButton {
        std::uint64_t key = 0;
        Rectangle rect;           // window pixels
        Vector2 pointer;          // the pointer then, in window pixels
        bool settled = false;     // the pointer has moved since: a click is aimed at it
        std::uint64_t frame = 0;  // the frame it was last drawn in
    };

    static constexpr int kMeasureBuckets = 512;
    static constexpr std::uint64_t kMeasureLimit = 8192;

    FontCache fonts;
    InputRouter router;
    std::vector<Rectangle> clips;  // pixels, innermost last
    Vector2 canvasSize;            // override in layout units when both above 0
    TextEditState textEdit;
    ComboListState comboList;
    std::vector<MeasureEntry> measureCache[kMeasureBuckets];
    std::uint64_t measureCount = 0;
    std::uint64_t lastRowId = 0;
    double lastRowTime = 0.0;
    bool pointerTaken = false;
    bool wheelTaken = false;
    std::vector<std::string>* drawnTexts = nullptr;  // installed by a host that wants them
    std::vector<ControlNote>* controlNotes = nullptr;
    // Destructive buttons drawn in the last frame, the frames counted by
    // tk::BeginFrame and the pointer at the last tk::EndFrame.
    std::vector<SettlingButton> settling;
    std::uint64_t frames = 0;
    Vector2 framePointer;
    // How far each popup menu taller than its room is scrolled, by the
    // menu's place and number of entries (tk::MenuPopup); a record not drawn
    // in the last frame is dropped.
    struct MenuScroll {
        std::uint64_t key = 0;
        float offset = 0.0f;      // layout units
        std::uint64_t frame = 0;  // the frame it was last drawn in
    };
    std::vector<MenuScroll> menuScrolls;

    UIShared() = default;
    UIShared(const UIShared&) = delete;
    UIShared& operator=(const UIShared&) = delete;
    ~UIShared();
};

class UI {
public:
    core::FileLocator locator;
    float scale = 1.0f;
    Vector2 offset;
    bool clipping = false;
    bool inputEnabled = true;
    Rectangle clip;  // pixels, meaningful while `clipping`
    int layer = 0;
    std::uint64_t idScope = kDefaultIdScope;
    bool injectedLeft = false;
    bool injectedRight = false;
    float injectedWheel = 0.0f;
    Vector2 injectedMouse;  // pixels
    bool injectedMouseSet = false;
    std::shared_ptr<UIShared> shared;
    bool owner = false;  // never copied

    UI() = default;
    UI(const UI& other);
    UI& operator=(const UI& other);
    ~UI();

    // Creates the shared state when missing and loads the fonts. Called once on
    // the program's main UI after the window and graphics device are open.
    void Init(bool unused = false);
    // A copy whose widget ids are seeded with `name` under this scope.
    UI Scoped(const char* name) const;
    // Gives back the glyph atlases; font bytes stay for rebuilding.
    void Release();

    // Geometry: layout units to pixels.
    Vector2 P(float x, float y) const;
    // Edges rounded, not the size, so adjacent rectangles never gap or overlap.
    Rectangle R(float x, float y, float w, float h) const;
    Vector2 Snap(Vector2 p) const;
    // A program file found through `locator`, as a narrow path.
    std::string File(std::string_view name) const;

    // Pointer (the injected pointer while it is in force). The left button
    // reads as up while the router takes it (InputRouter::leftTaken): the
    // rest of a click that closed a popup or a dialog is no gesture.
    bool InjectedInput() const;
    Vector2 Mouse() const;
    Vector2 LocalMouse() const;
    float Wheel() const;
    bool LeftTaken() const;
    bool LeftPressed() const;
    bool LeftDown() const;
    bool LeftReleased() const;
    bool RightPressed() const;

    // Hit tests, half-open, against the clip and the previous frame's blocking
    // by higher layers.
    bool Hover(Rectangle r) const;
    bool Hover(float x, float y, float w, float h) const;
    bool Clicked(float x, float y, float w, float h) const;
    bool RightClicked(float x, float y, float w, float h) const;
    // Blocks lower layers under the rectangle from the next frame on.
    void Block(float x, float y, float w, float h) const;
    void BlockAll() const;
    // This frame's tooltip request, when the rectangle is hovered.
    void Tip(std::string_view text, float x, float y, float w, float h) const;
    // The same, with a part of the control that its tooltip must leave
    // uncovered (an error line under a field), in layout units.
    void Tip(std::string_view text, float x, float y, float w, float h,
             const Rectangle& keepClear) const;

    // Drawing primitives in layout units.
    void Box(float x, float y, float w, float h, Color color) const;
    // An outline of t pixels (not units) inside the box.
    void Border(float x, float y, float w, float h, Color color, int t = 1) const;
    void RBox(float x, float y, float w, float h, float radius, Color color) const;
    void RBorder(float x, float y, float w, float h, float radius, Color color,
                 float thickness = 1.0f) const;
    // A panel: a rounded box in the border colour and the fill one pixel inside.
    void Frame(float x, float y, float w, float h, float radius, Color fill, Color border) const;
    void Circle(float cx, float cy, float r, Color color) const;
    void Ring(float cx, float cy, float r, float width, Color color) const;
    void Line(float x1, float y1, float x2, float y2, Color color, float thickness = 1.0f) const;
    void Diamond(float cx, float cy, float r, Color color) const;
    void Leaf(float cx, float cy, float s, Color color) const;
    void Image(Texture texture, Rectangle src, float x, float y, float w, float h,
               Color tint) const;
    // Image of a texture every texel of which is opaque (Painter::DrawOpaqueImage);
    // with `copies`, drawn through them (Painter::DrawKeptImage).
    void OpaqueImage(Texture texture, Rectangle src, float x, float y, float w, float h, Color tint,
                     core::render2d::PictureCopies* copies = nullptr) const;

    // Clip stack shared by all copies; `clipping`/`clip` belong to this copy.
    void PushClip(float x, float y, float w, float h);
    void PopClip();

    // Text and icons; sizes in layout units, drawn at max(6, round(size *
    // scale)) pixels.
    FontCache::Atlas* Face(float size, bool semibold, float& pixelSize) const;
    float FontSize(float size) const;
    float MeasurePixels(std::string_view text, bool semibold, int pixelSize) const;
    float Width(std::string_view text, float size, bool semibold = false) const;
    // The text shortened with "…" to fit; empty when not even one character
    // and the ellipsis fit.
    std::string Fit(std::string_view text, float maxWidth, float size, bool semibold = false) const;
    // Lines of the regular face no wider than maxWidth (a long word is fitted).
    std::vector<std::string> Wrap(std::string_view text, float maxWidth, float size) const;
    void DrawRun(std::string_view text, Vector2 pixelPos, bool semibold, int pixelSize,
                 Color color) const;
    void Text(std::string_view text, float x, float y, float size, Color color,
              bool semibold = false) const;
    void Center(std::string_view text, float cx, float y, float size, Color color,
                bool semibold = false) const;
    void Right(std::string_view text, float rx, float y, float size, Color color,
               bool semibold = false) const;
    // Fitted into the box and centred vertically; align 0 left, 1 centre, 2 right.
    void Label(std::string_view text, float x, float y, float w, float h, float size, Color color,
               int align = 0, bool semibold = false) const;
    int IconCodepoint(int index) const;
    // True only when the icon font holds the glyph of that index.
    bool HasIcon(int index) const;
    void Icon(int index, float cx, float cy, float size, Color color, bool filled = false) const;
};

// The monitor's DPI scale clamped to [1, 4]; 1 without a window.
float SystemDpiScale();
// The shader really compiled (it is not the default program it fell back to).
bool ShaderCompiled(const Shader& shader);

// Decodes one UTF-8 character at `pos` (advancing it); malformed input gives
// '?' and consumes one byte.
int DecodeUtf8(std::string_view text, std::size_t& pos);
// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, int codepoint);

}  // namespace quorin::editor
