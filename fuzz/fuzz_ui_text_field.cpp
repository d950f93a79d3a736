// Edits arbitrary text in a UI text field with arbitrary keys, characters and
// caller-side changes of the string between frames, then fits and wraps it.
// The edit's caret and selection must stay inside the text and on character
// starts, valid UTF-8 must stay valid, and the limit must hold.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "ui/kit.h"
#include "ui/painter.h"
#include "ui/text_field.h"
#include "ui/ui.h"

namespace {

using namespace quorin::editor;

// Draws nothing; every font is the built-in one, measured from its widths.
class SilentPainter : public Painter {
public:
    // Glyph i stands for code point 32 + i, and its width is 1 + i % 7, so neighbouring characters
    // measure differently: 'A' is i = 33 and gets 1 + 5 = 6 pixels at size 10. The trailing ()
    // zeroes every other glyph field. Both arrays must hold glyphCount entries.
    SilentPainter() {
        font_.pixelSize = 10;
        font_.glyphCount = 224;
        font_.glyphs = new GlyphInfo[224]();
        font_.rects = new Rectangle[224]();
        for (int i = 0; i < 224; ++i) {
            font_.glyphs[i].codepoint = 32 + i;
            font_.rects[i].width = static_cast<float>(1 + i % 7);
            font_.rects[i].height = 10.0f;
        }
        font_.texture.id = 1;
    }
    // The fonts handed out by DefaultFont and LoadFontMemory point at these same arrays, so this
    // is the one place that frees them and ReleaseFont must stay empty.
    ~SilentPainter() override {
        delete[] font_.glyphs;
        delete[] font_.rects;
    }
    void FillRect(Rectangle, Color) override {}
    void StrokeRect(Rectangle, float, Color) override {}
    void FillRoundedRect(Rectangle, float, int, Color) override {}
    void FillRoundedCorner(Vector2, float, float, int, Color) override {}
    void StrokeRoundedRect(Rectangle, float, int, float, Color) override {}
    void FillGradient(Rectangle, Color, Color, Color, Color) override {}
    void FillCircle(Vector2, float, Color) override {}
    void FillRing(Vector2, float, float, float, float, int, Color) override {}
    void StrokeLine(Vector2, Vector2, float, Color) override {}
    void FillTriangle(Vector2, Vector2, Vector2, Color) override {}
    void DrawImage(Texture, Rectangle, Rectangle, Vector2, float, Color) override {}
    void BeginClip(int, int, int, int) override {}
    void EndClip() override {}
    Font DefaultFont() override { return font_; }
    Font LoadFontMemory(const unsigned char*, int, int, const int*, int) override { return font_; }
    void ReleaseFont(Font&) override {}
    void SetPointFilter(Texture) override {}

private:
    Font font_;
};

// Checks structure only: the lead byte gives a length of 1 to 4, and the bytes after it must be
// continuation bytes. C3 A9 passes as one character; a lone A9 gets length 0 and fails, as does a
// sequence cut off by the end. Overlong forms and surrogates are accepted.
bool ValidUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        std::size_t n = b < 0x80                   ? 1
                        : (b >= 0xC0 && b <= 0xDF) ? 2
                        : (b >= 0xE0 && b <= 0xEF) ? 3
                        : (b >= 0xF0 && b <= 0xF7) ? 4
                                                   : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        }
        i += n;
    }
    return true;
}

// Needs pos within 0 and the size, which the caller checks first. Both ends are accepted before
// the byte is read, so the index stays inside the string. For the bytes C3 A9, positions 0 and 2
// are boundaries and 1 is not.
bool OnBoundary(const std::string& s, int pos) {
    return pos == 0 || pos == static_cast<int>(s.size()) ||
           (static_cast<unsigned char>(s[static_cast<std::size_t>(pos)]) & 0xC0) != 0x80;
}

constexpr int kKeys[] = {key::Left,   key::Right,  key::Home, key::End,  key::Backspace,
                         key::Delete, key::A,      key::C,    key::X,    key::V,
                         key::Enter,  key::Escape, key::Tab,  key::Space};

}  // namespace

// Bytes before the first zero are the starting text, and the rest is a script in which each
// operation byte drives one frame. Without a zero byte no frame runs and the input only reaches
// Fit and Wrap.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static SilentPainter painter;
    InstallPainter(&painter);
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    std::string text(input.substr(0, split));
    std::string_view script =
        split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
    // Judged once, on the starting text: malformed text has no character starts to hold the caret
    // to, so the later UTF-8 checks apply only when this is true.
    const bool valid = ValidUtf8(text);

    UI ui;
    ui.shared = std::make_shared<UIShared>();
    const std::uint64_t id = HashId("campo", ui.idScope);
    tk::TextFieldOptions options;
    options.maxChars = 40;
    // The first script byte is only looked at here; it is still consumed below as the first
    // operation.
    tk::FocusText(ui, id, !script.empty() && (script[0] & 1));

    while (!script.empty()) {
        EditorInput in;
        const auto op = static_cast<unsigned char>(script[0]);
        script.remove_prefix(1);
        if (op < 0x80) {
            // The same bits pick the key and the modifiers. For example 0x25 is 37, and 37 % 14 =
            // 9 gives V, with Control down from bit 0x20.
            in.pressed.push_back(kKeys[op % std::size(kKeys)]);
            if (op & 0x40) in.down.push_back(key::LeftShift);
            if (op & 0x20) in.down.push_back(key::LeftControl);
        } else if (op < 0xE0) {
            // Typed characters: the next few bytes as UTF-8.
            const std::size_t n = std::min<std::size_t>(script.size(), (op & 7) + 1);
            const std::string_view chunk = script.substr(0, n);
            for (std::size_t pos = 0; pos < chunk.size();)
                in.characters.push_back(DecodeUtf8(chunk, pos));
            script.remove_prefix(n);
        } else if (op < 0xF0) {
            // The caller shortens its string between frames.
            std::size_t n = text.size() * (op & 0x0F) / 16;
            while (n > 0 && n < text.size() &&
                   (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) {
                --n;
            }
            text.resize(n);
        } else {
            // A stale offset from another string.
            ui.shared->textEdit.caret = (op & 0x0F) * 3 - 5;
            ui.shared->textEdit.anchor = static_cast<int>(text.size()) + (op & 3);
        }
        ui.shared->router.Feed(&in);
        tk::BeginFrame(ui);
        const int result = tk::TextField(ui, id, text, 0, 0, 120, 24, options);
        tk::EndFrame(ui);
        if (result < 0 || result > 3) std::abort();
        const TextEditState& edit = ui.shared->textEdit;
        // The offsets are only held to this text while this field owns the edit.
        if (edit.editId == id) {
            if (edit.caret < 0 || edit.caret > static_cast<int>(text.size())) std::abort();
            if (edit.anchor < 0 || edit.anchor > static_cast<int>(text.size())) std::abort();
            if (valid && (!OnBoundary(text, edit.caret) || !OnBoundary(text, edit.anchor))) {
                std::abort();
            }
        }
        if (valid && !ValidUtf8(text) && result != 3) std::abort();
        // A key may have ended the edit; focusing again lets the rest of the script keep reaching
        // the field.
        if (edit.editId == 0) tk::FocusText(ui, id, (op & 2) != 0);
    }

    const std::string fitted = ui.Fit(text, 50, 13);
    if (ui.Width(fitted, 13) > 50.0f) std::abort();
    for (const std::string& line : ui.Wrap(text, 60, 13)) {
        if (ui.Width(line, 13) > 60.0f) std::abort();
    }
    InstallPainter(nullptr);
    return 0;
}
