// Text and icons: decoding, measuring with its cache, fitting, wrapping,
// positioned text and icon glyphs.

#include <cmath>

#include "tests/ui/ui_test_support.h"

namespace quorin::editor {
namespace {

using test::DrawCall;
using test::RecordingPainter;
using test::UiHarness;

// Three bytes long, which the fitting test relies on when it cuts the mark off a result.
const char* const kEllipsis = "\xE2\x80\xA6";

// A bad byte uses up just itself, so decoding resumes at the very next one: a lead byte followed
// by "(" gives a question mark and keeps the bracket, and a three-byte letter cut after two gives
// two marks.
TEST(UiText, DecodingTurnsEveryBadByteIntoOneQuestionMark) {
    const struct {
        std::string text;
        std::vector<int> expected;
    } cases[] = {
        {"a\xC3\xA7", {'a', 0xE7}},      {"\xE2\x82\xAC", {0x20AC}},
        {"\xF0\x9F\x98\x80", {0x1F600}}, {"\xC3", {'?'}},
        {"\x80z", {'?', 'z'}},           {"\xF8\x80", {'?', '?'}},
        {"\xE2\x82", {'?', '?'}},        {"\xC3(", {'?', '('}},
    };
    for (const auto& c : cases) {
        std::vector<int> got;
        // Ends only because DecodeUtf8 moves pos forward on bad input too.
        for (std::size_t pos = 0; pos < c.text.size();) got.push_back(DecodeUtf8(c.text, pos));
        EXPECT_EQ(got, c.expected) << c.text;
    }
    UiHarness h;
    EXPECT_EQ(h.ui.Width("\xC3", 13), h.ui.Width("?", 13));
    h.ui.Text("\xC3", 0, 0, 13, tk::Text);
    EXPECT_EQ(h.painter.GlyphsIn(tk::Text), 1) << "drawn as a question mark";
}

TEST(UiText, FontSizeHasASixPixelFloor) {
    UiHarness h;
    EXPECT_FLOAT_EQ(h.ui.FontSize(5), 6.0f);
    EXPECT_FLOAT_EQ(h.ui.FontSize(13), 13.0f);
    h.ui.scale = 2.0f;
    // The floor is in real pixels: size 2 at scale 2 would be 4 pixels, is raised to 6, and comes
    // back as 3 in unscaled units.
    EXPECT_FLOAT_EQ(h.ui.FontSize(2), 3.0f);
}

TEST(UiText, WidthsAreSumsOfRealAdvancesCachedPerSizeAndFace) {
    UiHarness h;
    UI& ui = h.ui;
    const float ab = ui.Width("ab", 13);
    EXPECT_GT(ab, 10.0f);
    // Holds because no kerning is applied between letters, so a width can be built up letter by
    // letter.
    EXPECT_FLOAT_EQ(ab, ui.Width("a", 13) + ui.Width("b", 13));
    EXPECT_EQ(ui.Width("", 13), 0.0f);
    EXPECT_GT(ui.Width("ab", 26), ab);
    // Counter and buckets are reset together; otherwise the count would not match the entries
    // held.
    h.ui.shared->measureCount = 0;
    for (auto& bucket : h.ui.shared->measureCache) bucket.clear();
    ui.Width("Olá", 13);
    ui.Width("Olá", 13);
    // The second call finds the first one's entry, so only one measurement is counted. Another
    // size or face below is a new entry.
    EXPECT_EQ(ui.shared->measureCount, 1u);
    ui.Width("Olá", 14);
    ui.Width("Olá", 13, true);
    EXPECT_EQ(ui.shared->measureCount, 3u);
}

TEST(UiText, TheMeasureCacheEmptiesItselfAboveItsLimit) {
    UiHarness h;
    UI& ui = h.ui;
    // Every number is a new string and so adds an entry; a repeated one would be found in the
    // cache and the count would not grow.
    for (int i = 0; ui.shared->measureCount <= UIShared::kMeasureLimit; ++i) {
        ui.Width(std::to_string(i), 13);
    }
    EXPECT_EQ(ui.shared->measureCount, UIShared::kMeasureLimit + 1);
    ui.Width("nova", 13);
    // The limit is checked when the next new text arrives, not when it is passed: the cache is
    // emptied then and the new text is its first entry.
    EXPECT_EQ(ui.shared->measureCount, 1u);
}

TEST(UiText, FitShortensWholeCharactersWithAnEllipsis) {
    UiHarness h;
    UI& ui = h.ui;
    const float e = ui.Width(kEllipsis, 13);
    const float a = ui.Width("a", 13);
    EXPECT_EQ(ui.Fit("abc", a + e, 13), std::string("a") + kEllipsis);
    // The ellipsis alone would still fit here, but the result is empty: a mark with no letter
    // before it is never returned.
    EXPECT_EQ(ui.Fit("abc", a + e - 0.5f, 13), "") << "not even one letter fits";
    EXPECT_EQ(ui.Fit("abc", -1, 13), "");
    const std::string ending = std::string("ab") + kEllipsis;
    EXPECT_EQ(ui.Fit(ending, ui.Width(ending, 13), 13), ending) << "a fitting text is unchanged";
    // Portuguese letters are never cut between their bytes.
    const std::string word = "ação çãõ coração";
    // Stops short of the full width, so each result is either empty or shortened and ends in the
    // ellipsis.
    for (float w = 0; w < ui.Width(word, 13); w += 1.0f) {
        const std::string fitted = ui.Fit(word, w, 13);
        EXPECT_LE(ui.Width(fitted, 13), w + 1e-3f) << w;
        if (fitted.empty()) continue;
        // Keeps the subtraction below from wrapping around on a shorter result.
        ASSERT_GE(fitted.size(), 3u);
        const std::string kept = fitted.substr(0, fitted.size() - 3);
        EXPECT_EQ(word.compare(0, kept.size(), kept), 0);
        EXPECT_TRUE(kept.size() == word.size() ||
                    (static_cast<unsigned char>(word[kept.size()]) & 0xC0) != 0x80)
            << "cut inside a character at width " << w;
        // The longest prefix that fits was taken.
        std::size_t next = kept.size() + 1;
        // Bytes of the form 10xxxxxx continue a letter; stepping over them makes next the end of
        // the following whole character.
        while (next < word.size() && (static_cast<unsigned char>(word[next]) & 0xC0) == 0x80)
            ++next;
        if (next < word.size()) {
            EXPECT_GT(ui.Width(word.substr(0, next) + kEllipsis, 13), w) << w;
        }
    }
}

TEST(UiText, FitMeasuresALongTextWithoutTryingEveryShorterPrefix) {
    UiHarness h;
    std::string longText;
    for (int i = 0; i < 400; ++i) longText += "palavra ";
    h.ui.Width("x", 13);
    const auto before = h.ui.shared->measureCount;
    const std::string fitted = h.ui.Fit(longText, 120, 13);
    EXPECT_FALSE(fitted.empty());
    // The text is 3200 bytes long, so measuring each shorter prefix in turn would add thousands of
    // entries. Three leaves room for little more than the text, the ellipsis and the result.
    EXPECT_LE(h.ui.shared->measureCount - before, 3u);
}

TEST(UiText, WrapBreaksAtBlanksKeepsBlankLinesAndFitsLongWords) {
    UiHarness h;
    UI& ui = h.ui;
    const float wide = 1000;
    EXPECT_EQ(ui.Wrap("um\n\ndois", wide, 13), (std::vector<std::string>{"um", "", "dois"}));
    // Blanks at the ends are dropped and a run of them between words becomes one.
    EXPECT_EQ(ui.Wrap("  um   dois  ", wide, 13), std::vector<std::string>{"um dois"});
    EXPECT_TRUE(ui.Wrap("", wide, 13).empty());
    const float two = ui.Width("aaa bbb", 13);
    // A line exactly as wide as the limit still fits.
    EXPECT_EQ(ui.Wrap("aaa bbb ccc", two, 13), (std::vector<std::string>{"aaa bbb", "ccc"}));
    const std::vector<std::string> lines =
        ui.Wrap("curta extraordinariamente", ui.Width("curta", 13), 13);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "curta");
    EXPECT_NE(lines[1].find(kEllipsis), std::string::npos) << "a long word is shortened";
}

TEST(UiText, PositionedTextSnapsAndFitsIntoTheClip) {
    UiHarness h;
    UI ui(h.ui);
    ui.Right("fim", 100, 10, 13, tk::Text);
    ASSERT_FALSE(h.texts.empty());
    h.texts.clear();
    ui.PushClip(0, 0, 60, 40);
    ui.Text("um texto bem mais comprido que o recorte", 10, 10, 13, tk::Text);
    ASSERT_EQ(h.texts.size(), 1u);
    // The clip ends at 60 and the text starts at 10; the 50 between them, less 2, is the width it
    // is fitted to.
    EXPECT_EQ(h.texts[0], ui.Fit("um texto bem mais comprido que o recorte", 48, 13));
    ui.PopClip();

    h.painter.Clear();
    h.texts.clear();
    h.ui.Label("Nome", 10, 0, 100, 20, 13, tk::Text, 5);
    h.ui.Label("Nome", 10, 0, 100, 20, 13, tk::Text, 0);
    const auto glyphs = h.painter.Of(DrawCall::Image);
    // Two labels of four letters each, so glyphs 0 and 4 are the first letter of each label.
    ASSERT_EQ(glyphs.size(), 8u);
    EXPECT_EQ(glyphs[0].rect.x, glyphs[4].rect.x) << "an unknown alignment is the left one";
    h.painter.Clear();
    h.ui.Label("", 0, 0, 100, 20, 13, tk::Text, 0);
    h.ui.Label("x", 0, 0, 0, 20, 13, tk::Text, 0);
    // Neither an empty text nor a label without width reaches the painter.
    EXPECT_TRUE(h.painter.calls.empty());
}

TEST(UiText, RightAndCentredTextEndWhereAsked) {
    UiHarness h;
    h.ui.offset = {0.3f, 0};
    const float w = h.ui.MeasurePixels("Nível", false, 13);
    h.ui.Right("Nível", 100, 0, 13, tk::Text);
    h.ui.Center("Nível", 100, 0, 13, tk::Accent);
    const auto glyphs = h.painter.Of(DrawCall::Image);
    // Five glyphs for each word, as í is a single one; 0 and 5 are the same letter N.
    ASSERT_EQ(glyphs.size(), 10u);
    const float pad = 4.0f;
    // The pen starts at a whole pixel: the first glyph sits at pen + offset - pad.
    const float rightPen = std::round(100.3f - w);
    const float centrePen = std::round(100.3f - 0.5f * w);
    // Both sides hold the same pad and the same blank space left of the N, so they cancel out and
    // just the two pen positions are compared.
    EXPECT_NEAR(glyphs[0].rect.x + pad - rightPen, glyphs[5].rect.x + pad - centrePen, 1e-4f);
}

TEST(UiText, IconsComeFromTheSystemIconFont) {
    UiHarness h;
    UI& ui = h.ui;
    // An index outside the table gives 0 and no icon, and drawing it below leaves the painter
    // empty.
    EXPECT_EQ(ui.IconCodepoint(181), 0);
    EXPECT_EQ(ui.IconCodepoint(0), icon::SystemIconTable()[0]);
    EXPECT_TRUE(ui.HasIcon(0));
    EXPECT_FALSE(ui.HasIcon(181));
    EXPECT_FALSE(ui.HasIcon(-1));
    ui.Icon(24, 50, 50, 16, tk::Success, true);
    const auto drawn = h.painter.Of(DrawCall::Image);
    ASSERT_EQ(drawn.size(), 1u);
    // Filled falls back to the one icon face of the system font.
    EXPECT_EQ(drawn[0].texture, ui.shared->fonts.GetAtlas(FontFace::Icons, 16)->font.texture.id);
    h.painter.Clear();
    ui.Icon(181, 50, 50, 16, tk::Success);
    EXPECT_TRUE(h.painter.calls.empty());

    // Has no harness behind it and so no icon font: even index 0, valid above, is reported as
    // missing, without a crash.
    UI bare;
    EXPECT_FALSE(bare.HasIcon(0));
    EXPECT_EQ(bare.IconCodepoint(0), 0);
}

}  // namespace
}  // namespace quorin::editor
