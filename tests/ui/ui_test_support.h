#pragma once
// Headless harness for the UI toolkit's tests: a recording painter with real
// glyph metrics (stb_truetype over the same font bytes, no GL), a hand-moved
// clock, a virtual input device, and an initialised UI whose font folders are
// empty so it falls back to the system fonts (DejaVu and Material Icons).
// Drive it frame by frame:
//
//   UiHarness h;
//   h.input.MoveMouse({10, 10});
//   h.input.PressMouseButton(0);
//   h.Frame([&](UI& ui) { clicked = tk::Button(ui, "Salvar", 0, 0, 80, 24); });
//
// Frame() feeds the router, brackets the body with tk::BeginFrame and
// tk::EndFrame and then starts the next input frame (releasing keys given to
// Tap), so inputs scripted before a Frame() call are what that frame sees.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/platform/application_input.h"
#include "core/platform/virtual_input_device.h"
#include "core/render/stb_truetype_config.h"
#include "core/render/text.h"
#include "tests/support/test_support.h"
#include "ui/kit.h"
#include "ui/painter.h"
#include "ui/ui.h"

namespace quorin::editor::test {

// One recorded 2D call, in pixels.
struct DrawCall {
    enum Kind {
        FillRect,
        StrokeRect,
        FillRoundedRect,
        StrokeRoundedRect,
        FillGradient,
        FillCircle,
        FillRing,
        StrokeEllipse,
        StrokeLine,
        FillTriangle,
        Image,
        BeginClip,
        EndClip,
        Clear,
        FillRoundedCorner,
    };
    Kind kind = FillRect;
    Rectangle rect;          // shapes, images (destination) and clips
    Rectangle source;        // images
    Color color;             // fill, tint or the first gradient corner
    Color colors[4];         // gradient corners: top-left, bottom-left, bottom-right, top-right
    Vector2 points[3];       // lines (2), triangles (3), circle and ring centres (1)
    float radius = 0.0f;     // circles; outer radius of rings
    float inner = 0.0f;      // inner radius of rings
    float roundness = 0.0f;  // rounded rectangles
    float thickness = 0.0f;  // outlines and lines
    float start = 0.0f;      // first angle of a rounded corner, in degrees
    int segments = 0;
    unsigned texture = 0;
};

// Records every call instead of drawing it. Fonts are measured from the real
// font bytes, so widths, ellipses and hit positions are those of the program.
class RecordingPainter : public Painter {
public:
    std::vector<DrawCall> calls;
    int fontsLoaded = 0;
    int fontsReleased = 0;
    int pointFilters = 0;
    bool failFonts = false;  // LoadFontMemory answers with the built-in font

    RecordingPainter() { builtin_ = MakeBuiltin(); }
    ~RecordingPainter() override { FreeFont(builtin_); }
    RecordingPainter(const RecordingPainter&) = delete;
    RecordingPainter& operator=(const RecordingPainter&) = delete;

    void Clear() { calls.clear(); }
    std::vector<DrawCall> Of(DrawCall::Kind kind) const {
        std::vector<DrawCall> out;
        for (const DrawCall& c : calls)
            if (c.kind == kind) out.push_back(c);
        return out;
    }
    // Glyph images drawn with the given tint.
    int GlyphsIn(Color tint) const {
        int n = 0;
        for (const DrawCall& c : calls)
            if (c.kind == DrawCall::Image && Same(c.color, tint)) ++n;
        return n;
    }
    // Solid rectangles (plain or rounded) filled with the colour.
    std::vector<Rectangle> Fills(Color color) const {
        std::vector<Rectangle> out;
        for (const DrawCall& c : calls) {
            if ((c.kind == DrawCall::FillRect || c.kind == DrawCall::FillRoundedRect) &&
                Same(c.color, color))
                out.push_back(c.rect);
        }
        return out;
    }
    static bool Same(Color a, Color b) {
        return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
    }

    void ClearScreen(Color color) override { Push(Make(DrawCall::Clear, {}, color)); }
    void FillRect(Rectangle rec, Color color) override {
        Push(Make(DrawCall::FillRect, rec, color));
    }
    void StrokeRect(Rectangle rec, float thickness, Color color) override {
        DrawCall c = Make(DrawCall::StrokeRect, rec, color);
        c.thickness = thickness;
        Push(c);
    }
    void FillRoundedRect(Rectangle rec, float roundness, int segments, Color color) override {
        DrawCall c = Make(DrawCall::FillRoundedRect, rec, color);
        c.roundness = roundness;
        c.segments = segments;
        Push(c);
    }
    void FillRoundedCorner(Vector2 centre, float radius, float startAngle, int segments,
                           Color color) override {
        DrawCall c = Make(DrawCall::FillRoundedCorner, {}, color);
        c.points[0] = centre;
        c.radius = radius;
        c.start = startAngle;
        c.segments = segments;
        Push(c);
    }
    void StrokeRoundedRect(Rectangle rec, float roundness, int segments, float thickness,
                           Color color) override {
        DrawCall c = Make(DrawCall::StrokeRoundedRect, rec, color);
        c.roundness = roundness;
        c.segments = segments;
        c.thickness = thickness;
        Push(c);
    }
    void FillGradient(Rectangle rec, Color tl, Color bl, Color br, Color tr) override {
        DrawCall c = Make(DrawCall::FillGradient, rec, tl);
        c.colors[0] = tl;
        c.colors[1] = bl;
        c.colors[2] = br;
        c.colors[3] = tr;
        Push(c);
    }
    void FillCircle(Vector2 centre, float radius, Color color) override {
        DrawCall c = Make(DrawCall::FillCircle, {}, color);
        c.points[0] = centre;
        c.radius = radius;
        Push(c);
    }
    void FillRing(Vector2 centre, float innerRadius, float outerRadius, float, float, int segments,
                  Color color) override {
        DrawCall c = Make(DrawCall::FillRing, {}, color);
        c.points[0] = centre;
        c.inner = innerRadius;
        c.radius = outerRadius;
        c.segments = segments;
        Push(c);
    }
    void StrokeEllipse(int cx, int cy, float rh, float rv, Color color) override {
        DrawCall c = Make(DrawCall::StrokeEllipse, {}, color);
        c.points[0] = {static_cast<float>(cx), static_cast<float>(cy)};
        c.radius = rh;
        c.inner = rv;
        Push(c);
    }
    void StrokeLine(Vector2 from, Vector2 to, float thickness, Color color) override {
        DrawCall c = Make(DrawCall::StrokeLine, {}, color);
        c.points[0] = from;
        c.points[1] = to;
        c.thickness = thickness;
        Push(c);
    }
    void FillTriangle(Vector2 p1, Vector2 p2, Vector2 p3, Color color) override {
        DrawCall c = Make(DrawCall::FillTriangle, {}, color);
        c.points[0] = p1;
        c.points[1] = p2;
        c.points[2] = p3;
        Push(c);
    }
    void DrawImage(Texture texture, Rectangle source, Rectangle dest, Vector2, float,
                   Color tint) override {
        DrawCall c = Make(DrawCall::Image, dest, tint);
        c.source = source;
        c.texture = texture.id;
        Push(c);
    }
    void BeginClip(int x, int y, int w, int h) override {
        Push(Make(DrawCall::BeginClip,
                  {static_cast<float>(x), static_cast<float>(y), static_cast<float>(w),
                   static_cast<float>(h)},
                  {}));
    }
    void EndClip() override { Push(Make(DrawCall::EndClip, {}, {})); }

    Font DefaultFont() override { return builtin_; }
    Font LoadFontMemory(const unsigned char* data, int size, int pixelSize, const int* codepoints,
                        int count) override {
        if (failFonts || data == nullptr || size <= 0 || count <= 0) return builtin_;
        stbtt_fontinfo info;
        if (stbtt_InitFont(&info, data, stbtt_GetFontOffsetForIndex(data, 0)) == 0) return builtin_;
        const float scale = stbtt_ScaleForPixelHeight(&info, static_cast<float>(pixelSize));
        int ascent = 0;
        stbtt_GetFontVMetrics(&info, &ascent, nullptr, nullptr);
        Font font;
        font.pixelSize = pixelSize;
        font.glyphCount = count;
        font.glyphPadding = 4;
        font.glyphs = static_cast<GlyphInfo*>(
            std::calloc(static_cast<std::size_t>(count), sizeof(GlyphInfo)));
        font.rects = static_cast<Rectangle*>(
            std::calloc(static_cast<std::size_t>(count), sizeof(Rectangle)));
        float penX = 0.0f;
        for (int i = 0; i < count; ++i) {
            GlyphInfo& g = font.glyphs[i];
            g.codepoint = codepoints[i];
            if (stbtt_FindGlyphIndex(&info, g.codepoint) <= 0) continue;
            int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            stbtt_GetCodepointBitmapBox(&info, g.codepoint, scale, scale, &x0, &y0, &x1, &y1);
            int advance = 0;
            stbtt_GetCodepointHMetrics(&info, g.codepoint, &advance, nullptr);
            g.advance = static_cast<int>(static_cast<float>(advance) * scale);
            g.offsetX = x0;
            g.offsetY = y0 + static_cast<int>(static_cast<float>(ascent) * scale);
            font.rects[i] = {penX, 0.0f, static_cast<float>(x1 - x0), static_cast<float>(y1 - y0)};
            penX += static_cast<float>(x1 - x0) + 8.0f;
        }
        font.texture = {nextTexture_++, 512, 256, 1, 2};
        ++fontsLoaded;
        return font;
    }
    void ReleaseFont(Font& font) override {
        if (font.texture.id == builtin_.texture.id) return;
        FreeFont(font);
        ++fontsReleased;
    }
    void SetPointFilter(Texture) override { ++pointFilters; }
    Vector2 LabelSize(const Font& font, const char* text, float size, float) override {
        float w = 0.0f;
        for (const char* p = text; *p != '\0'; ++p) {
            const int cp = static_cast<unsigned char>(*p);
            for (int i = 0; i < font.glyphCount; ++i) {
                if (font.glyphs[i].codepoint == cp) {
                    w += font.rects[i].width;
                    break;
                }
            }
        }
        return {w * size / static_cast<float>(font.pixelSize), size};
    }
    void DrawLabel(const Font&, const char*, Vector2 position, float, float, Color tint) override {
        DrawCall c = Make(DrawCall::Image, {position.x, position.y, 0.0f, 0.0f}, tint);
        Push(c);
    }

private:
    static DrawCall Make(DrawCall::Kind kind, Rectangle rect, Color color) {
        DrawCall c;
        c.kind = kind;
        c.rect = rect;
        c.color = color;
        return c;
    }
    void Push(const DrawCall& c) { calls.push_back(c); }
    static void FreeFont(Font& font) {
        std::free(font.glyphs);
        std::free(font.rects);
        font = Font{};
    }
    static Font MakeBuiltin() {
        constexpr int kCount = 224;
        Font font;
        font.pixelSize = 10;
        font.glyphCount = kCount;
        font.glyphs = static_cast<GlyphInfo*>(std::calloc(kCount, sizeof(GlyphInfo)));
        font.rects = static_cast<Rectangle*>(std::calloc(kCount, sizeof(Rectangle)));
        for (int i = 0; i < kCount; ++i) {
            font.glyphs[i].codepoint = 32 + i;
            font.rects[i] = {0.0f, 0.0f, static_cast<float>(core::render2d::kDefaultCharsWidth[i]),
                             10.0f};
        }
        font.texture = {1, 128, 128, 1, 2};
        return font;
    }

    Font builtin_;
    unsigned nextTexture_ = 100;
};

// A clock that moves only when told.
struct ManualClock {
    double now = 0.0;
    static double Read(void* self) { return static_cast<ManualClock*>(self)->now; }
};

// The painter, the clock and the input device installed for one test, and an
// initialised UI over them.
class UiHarness {
public:
    RecordingPainter painter;
    ManualClock clock;
    core::platform::VirtualInputDevice input;
    quorin::test::TempDir folder;  // empty: the program's own fonts are absent
    UI ui;
    std::vector<UIShared::ControlNote> notes;
    std::vector<std::string> texts;

    explicit UiHarness(float scale = 1.0f) {
        InstallPainter(&painter);
        InstallUiClock(&ManualClock::Read, &clock);
        core::platform::InstallApplicationInput(&input);
        ui.locator = {folder.Path(), {}};
        ui.scale = scale;
        ui.Init(true);
        ui.shared->controlNotes = &notes;
        ui.shared->drawnTexts = &texts;
        ui.shared->canvasSize = {800.0f, 600.0f};
    }
    ~UiHarness() {
        ui.shared->controlNotes = nullptr;
        ui.shared->drawnTexts = nullptr;
        ui.Release();
        core::platform::InstallApplicationInput(nullptr);
        InstallUiClock(nullptr, nullptr);
        InstallPainter(nullptr);
    }
    UiHarness(const UiHarness&) = delete;
    UiHarness& operator=(const UiHarness&) = delete;

    InputRouter& router() { return ui.shared->router; }

    // One UI frame over the input scripted since the last one.
    void Frame(const std::function<void(UI&)>& body, const EditorInput* keys = nullptr) {
        painter.Clear();
        texts.clear();
        router().Feed(keys);
        tk::BeginFrame(ui);
        body(ui);
        tk::EndFrame(ui);
        input.NextFrame();
        for (const int k : tapped_) input.ReleaseKey(k);
        tapped_.clear();
    }

    // Scripting helpers in layout units of the UI.
    void MoveTo(float x, float y) { input.MoveMouse(ui.P(x, y)); }
    void Press() { input.PressMouseButton(0); }
    void Release() { input.ReleaseMouseButton(0); }
    // A key pressed for the next frame only.
    void Tap(int key) {
        input.PressKey(key);
        tapped_.push_back(key);
    }
    void Type(const std::string& utf8) {
        for (std::size_t pos = 0; pos < utf8.size();) input.TypeCharacter(DecodeUtf8(utf8, pos));
    }
    // A click injected at a window point as the editor's probes click: one
    // frame drawn by `draw` with it, then one without.
    void InjectedClick(Vector2 point, const std::function<void()>& draw) {
        input.MoveMouse(point);
        ui.injectedLeft = true;
        ui.injectedMouse = point;
        draw();
        ui.injectedLeft = false;
        draw();
    }

private:
    std::vector<int> tapped_;
};

}  // namespace quorin::editor::test
