// The maps dialog's state and input: opening it on the open map or on a new
// one, the form's typing, paste, automatic heights, dropped heightmap and
// wheel, and applying the form.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

#include "core/foundation/path_text.h"
#include "core/platform/application_input.h"
#include "core/platform/clipboard.h"
#include "core/platform/window.h"
#include "core/scene/scene_file.h"
#include "core/scene/scene_validation.h"
#include "studio/documents/editor_keys.h"
#include "studio/documents/map_form.h"
#include "studio/map_editor.h"
#include "ui/input_router.h"
#include "ui/kit.h"
#include "ui/ui.h"

namespace quorin::editor {

namespace {

// The last line's indexes address mapsFields: 0 is the name, 3 and 4 the height range; the size
// sits between them at 1 and 2, used below as bare numbers. Tab wraps at kFieldCount, so a new
// field must raise it.
constexpr int kEscape = 256, kEnter = 257, kTab = 258, kBackspace = 259, kKeypadEnter = 335;
constexpr int kLeftControl = 341, kRightControl = 345, kKeyV = 86;
constexpr int kNameField = 0, kLowField = 3, kHighField = 4, kFieldCount = 5;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so the form's length limits
// are in characters: "ção" takes five bytes and counts as 3.
std::size_t CodePoints(const std::string& text) {
    std::size_t n = 0;
    for (const char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    }
    return n;
}

// The length of the well-formed UTF-8 sequence at `i` and its code point; 0
// when the bytes there do not start one.
std::size_t WellFormedAt(const std::string& text, std::size_t i, int& code) {
    // The cast to unsigned matters: a plain char can be negative from 0x80 up, and the range tests
    // below would then fail. The caller must pass an `i` inside the text.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b0 = byte(i);
    const std::size_t left = text.size() - i;
    if (b0 < 0x80) {
        code = b0;
        return 1;
    }
    std::size_t n = 0;
    unsigned int min = 0;
    // C0 and C1 could start only overlong forms, so the range begins at C2. For C3 A7 the lead
    // gives 3, and the loop makes (3 << 6) | 0x27 = 0xE7, "ç".
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2;
        code = b0 & 0x1F;
        min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3;
        code = b0 & 0x0F;
        min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4;
        code = b0 & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is refused before the loop can read past it.
    if (left < n) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    const auto value = static_cast<unsigned int>(code);
    // `min` refuses a character written with more bytes than it needs: E0 80 80 decodes to 0,
    // below 0x800. Surrogates and values past 0x10FFFF go the same way. `code` may hold a partial
    // value by then, so it counts only when the result is not 0.
    if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    return n;
}

// Left and top edges belong to the rectangle, right and bottom do not, so a point on the border of
// two touching areas falls in one of them.
bool Inside(Rectangle r, Vector2 p) {
    return p.x >= r.x && p.y >= r.y && p.x < r.x + r.width && p.y < r.y + r.height;
}

}  // namespace

// The whole text after leading blanks must be one finite number; otherwise the result is false and
// `value` keeps what it had. A comma counts as a decimal point, so "-12,5" gives -12.5, while
// "1.024,5" turns into "1.024.5" and is refused at the second point.
bool ReadMapFormNumber(std::string_view text, float& value) {
    std::string copy(text);
    std::replace(copy.begin(), copy.end(), ',', '.');
    const char* p = copy.data();
    const char* end = p + copy.size();
    while (p != end && IsBlank(*p)) ++p;
    bool negative = false;
    // The sign is taken by hand because std::from_chars does not accept a leading plus.
    if (p != end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    // One sign only: the parser below would take a second minus itself.
    if (p == end || *p == '+' || *p == '-') return false;
    float v = 0.0f;
    std::from_chars_result read;
    // from_chars wants hexadecimal digits without their prefix, so "0x10" is read from the third
    // character and gives 16. A bare "0x" goes to the decimal branch, which stops at the x and is
    // refused.
    if (end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && p[2] != '+' && p[2] != '-') {
        read = std::from_chars(p + 2, end, v, std::chars_format::hex);
    } else {
        read = std::from_chars(p, end, v, std::chars_format::general);
    }
    // The pointer test refuses trailing text, blanks included. The finite test is needed because
    // from_chars also reads "inf" and "nan".
    if (read.ec != std::errc() || read.ptr != end || !std::isfinite(v)) return false;
    value = negative ? -v : v;
    return true;
}

// Writes two decimals with a point whatever the locale, in a form ReadMapFormNumber can read back:
// 30 becomes "30.00". The buffer holds even the largest float, which has 39 digits before the
// point.
std::string MapFormDecimals(float value) {
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value,
                                       std::chars_format::fixed, 2);
    if (written.ec != std::errc()) return "0.00";
    std::string text(buffer, written.ptr);
    // "%.2f" writes a rounded negative zero as "-0.00"; keep that look.
    if (std::signbit(value) && text.front() != '-') text.insert(text.begin(), '-');
    return text;
}

// The one source of the dialog's geometry, shared by drawing, wheel handling and the test helpers,
// so they agree on where things are. It depends on mapsNewMap, which must be set before the call.
// OpenMaps has no UI to pass and gives null; the canvas is then the window size divided by the
// scale.
MapEditor::MapsLayout MapEditor::LayoutMaps(const UI* ui) const {
    MapsLayout layout;
    Vector2 canvas;
    if (ui != nullptr) {
        canvas = tk::CanvasSize(*ui);
    } else {
        const float scale = uiScale > 0.0f ? uiScale : 1.0f;
        canvas = {static_cast<float>(core::platform::ScreenWidth()) / scale,
                  static_cast<float>(core::platform::ScreenHeight()) / scale};
    }
    const bool create = mapsDialog.mapsNewMap;
    const float width = std::min(canvas.x - 32.0f, 900.0f);
    const float height = std::min(canvas.y - 32.0f, create ? 552.0f : 516.0f);
    // The height of the rows DrawMaps lays out; it must change with them. A new map has one more
    // row of 36, hence 440 against 404. At full dialog height the form gets 552 - 112 = 440, or
    // 516 - 112 = 404, so nothing needs scrolling.
    layout.contentHeight = create ? 440.0f : 404.0f;
    const float x0 = std::round((canvas.x - width) / 2.0f);
    const float y0 = std::round((canvas.y - height) / 2.0f);
    const float form = height - 112.0f;
    // The form starts 56 below the dialog's top and ends 56 above its bottom. The list gives up 50
    // of that height: 26 for its title above and 24 for the count below.
    const float list = std::max(30.0f, form - 50.0f);
    // The cast drops a partly visible row, so the list scrolls and draws in whole rows.
    layout.visibleRows = static_cast<int>(list / MapsLayout::kRowHeight);
    const float listWidth = width < 740.0f ? 200.0f : 248.0f;
    layout.dialog = Rectangle{x0, y0, width, height};
    layout.list = Rectangle{x0 + 16.0f, y0 + 82.0f, listWidth, list};
    const float formX = x0 + 40.0f + listWidth;
    layout.form = Rectangle{formX, y0 + 56.0f, x0 + width - 16.0f - formX, form};
    layout.apply = Rectangle{x0 + width - 216.0f, y0 + height - 44.0f, 200.0f, 32.0f};
    return layout;
}

Vector2 MapEditor::TestMapsApply(const UI& ui) const {
    const Rectangle a = LayoutMaps(&ui).apply;
    return ui.P(a.x + a.width / 2.0f, a.y + a.height / 2.0f);
}

// The centre of a row as it is scrolled now, or (-1, -1) when the row does not exist or is out of
// view. With the scroll at 3, row 5 is drawn third, so its centre lies 2.5 row heights below the
// top of the list.
Vector2 MapEditor::TestMapRow(const UI& ui, int row) const {
    const MapsLayout layout = LayoutMaps(&ui);
    const int d = row - static_cast<int>(mapsDialog.mapsScroll);
    if (row < 0 || d < 0 || d >= layout.visibleRows || row >= static_cast<int>(mapsList.size())) {
        return Vector2{-1.0f, -1.0f};
    }
    const Rectangle& l = layout.list;
    return ui.P(l.x + l.width / 2.0f, l.y + MapsLayout::kRowHeight * static_cast<float>(d) +
                                          MapsLayout::kRowHeight / 2.0f);
}

// Fills the form from scratch, either with the defaults of a new map or from the open document,
// and lists the maps beside the open one. The drawing calls it again on a tab change, so values
// typed under the other tab and a chosen heightmap are dropped.
void MapEditor::OpenMaps(EditorContext& ctx, bool newMap) {
    FinishStroke(ctx);
    Cancel();
    textField = -1;
    MapsDialogState& m = mapsDialog;
    m.mapsOpen = true;
    m.mapsFormScroll = 0.0f;
    m.mapsNewMap = newMap;
    m.mapsFocus = -1;
    m.mapsHeightmap.clear();
    if (newMap) {
        // The heights are what UpdateMaps works out for a side of 128: -128 / 32 = -4 and 128 / 8
        // = 16 are both widened to the minimum range of -12 to 30.
        m.mapsFields = {"Novo mapa", "128", "128", MapFormDecimals(-12.0f), MapFormDecimals(30.0f)};
        m.mapsNight = false;
        m.mapsClassicLayers = false;
        m.mapsWater = false;
    } else {
        const core::Scene& scene = ctx.document.scene;
        const core::Terrain& t = scene.terrain;
        m.mapsFields = {scene.name, MapFormDecimals(t.width), MapFormDecimals(t.depth),
                        MapFormDecimals(t.minHeight), MapFormDecimals(t.maxHeight)};
        m.mapsNight = scene.night;
        m.mapsClassicLayers = false;
        m.mapsWater = false;
        // The map's own water is the first body that is not a river and has no outline;
        // ApplyMapForm picks it by the same test when turning it off. Without such a body the
        // switch shows off.
        for (const core::WaterBody& w : t.bodies) {
            if (w.kind != core::WaterBody::River && w.outline.empty()) {
                m.mapsWater = w.enabled;
                break;
            }
        }
    }
    // The heights of an existing map count as edited from the start, so a change of size leaves
    // them alone.
    m.mapsHeightsEdited = !newMap;
    mapsList.clear();
    for (const EditorFiles::MapFile& file : ctx.files.ListMaps(mapPath.parent_path())) {
        MapEntry entry;
        entry.path = file.path;
        entry.label = file.label;
        entry.name = file.label;
        entry.world = file.path.extension() == ".qrnworld";
        mapsList.push_back(std::move(entry));
    }
    const int rows = static_cast<int>(mapsList.size());
    // The scroll survives from the last opening, but the list may have become shorter. With 12
    // maps and 8 visible rows it can be at most 4.
    const int last = std::max(0, rows - LayoutMaps(nullptr).visibleRows);
    m.mapsScroll = static_cast<float>(std::clamp(static_cast<int>(m.mapsScroll), 0, last));
}

// One frame of keyboard, drop and wheel input. A given `input` replaces the device, so the same
// steps run from supplied events. The order matters: Escape ends the frame at once, and Tab moves
// the focus before typing, so characters of that frame go to the new field.
void MapEditor::UpdateMaps(EditorContext& ctx, const UI& ui, const EditorInput* input) {
    (void)ctx;
    MapsDialogState& m = mapsDialog;
    core::platform::InputDevice& device = core::platform::ApplicationInput();
    const auto pressed = [&](int key) {
        return input ? InList(input->pressed, key) : device.KeyPressed(key);
    };
    const auto down = [&](int key) { return input ? InList(input->down, key) : device.KeyDown(key); };

    // 1.
    if (pressed(kEscape)) {
        m.mapsOpen = false;
        m.mapsFocus = -1;
        return;
    }
    // 2.
    if (pressed(kTab)) {
        m.mapsReplaceOnType = true;
        // With no field focused the index is -1, so the first Tab lands on the name; from the last
        // field it wraps back there.
        m.mapsFocus = (m.mapsFocus + 1) % kFieldCount;
        if (m.mapsFocus < 0) m.mapsFocus = 0;
    }
    // 3.
    const bool enter = pressed(kEnter) || pressed(kKeypadEnter);
    // Enter leaves the field and skips typing for this frame; it does not apply the form.
    if (enter) m.mapsFocus = -1;
    bool heightTouched = false;
    if (!enter && m.mapsFocus >= 0 && m.mapsFocus < kFieldCount) {
        const int field = m.mapsFocus;
        std::string& text = m.mapsFields[static_cast<std::size_t>(field)];
        const bool height = field == kLowField || field == kHighField;
        // Typing and pasting both pass through here, one character at a time. A character the
        // field refuses returns before the selection is cleared, so pressing a letter in a number
        // field does not wipe its value. Minus is taken only by the two heights, and a comma is
        // welcome because ReadMapFormNumber turns it into a point.
        const auto offer = [&](int code) {
            bool accepted;
            if (field == kNameField) {
                accepted = code > 31 && code != 127;
            } else {
                accepted = code == ',' || code == '.' || (code >= '0' && code <= '9') ||
                           (code == '-' && height);
            }
            if (!accepted) return;
            if (m.mapsReplaceOnType) {
                text.clear();
                m.mapsReplaceOnType = false;
            }
            if (height) {
                m.mapsHeightsEdited = true;
                heightTouched = true;
            }
            // The limit is tested after a replaced text has been cleared, so typing over a full
            // field works.
            const std::size_t limit = field == kNameField ? 24 : 10;
            if (CodePoints(text) >= limit || code < 32 || code == 127 || code > 0x10FFFF) return;
            AppendUtf8(text, code);
        };
        // 4. Paste or type.
        if ((down(kLeftControl) || down(kRightControl)) && pressed(kKeyV)) {
            const std::string clip =
                m.mapsClipboard ? m.mapsClipboard() : core::platform::ClipboardText();
            // A malformed byte advances by one, so reading picks up again at the next good
            // character. It shows as "?" in the name and is dropped from a number. Pasting "128 m"
            // into the width leaves "128", since `offer` filters the rest.
            for (std::size_t i = 0; i < clip.size();) {
                int code = 0;
                const std::size_t n = WellFormedAt(clip, i, code);
                if (n == 0) {
                    if (field == kNameField) offer('?');
                    ++i;
                } else {
                    offer(code);
                    i += n;
                }
            }
        } else if (input) {
            for (const int code : input->characters) offer(code);
        } else {
            for (int code = device.NextCharacter(); code != 0; code = device.NextCharacter()) {
                offer(code);
            }
        }
        // 5.
        const bool backspace =
            input ? pressed(kBackspace) : device.KeyPressed(kBackspace) || device.KeyRepeated(kBackspace);
        if (backspace) {
            // Right after a click or Tab the whole text counts as selected, so one Backspace
            // empties it.
            if (m.mapsReplaceOnType) {
                text.clear();
            } else {
                // Removes one whole character: continuation bytes go until the byte that starts
                // the character is gone too. Stopping earlier would leave broken UTF-8 in the
                // field.
                while (!text.empty()) {
                    const bool continuation = (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80;
                    text.pop_back();
                    if (!continuation) break;
                }
            }
            m.mapsReplaceOnType = false;
            if (height) {
                m.mapsHeightsEdited = true;
                heightTouched = true;
            }
        }
    }
    // 6. Heights follow the size of a new map until one is edited.
    if (m.mapsNewMap && !m.mapsHeightsEdited && !heightTouched) {
        float width = 0.0f, depth = 0.0f;
        if (ReadMapFormNumber(m.mapsFields[1], width) && ReadMapFormNumber(m.mapsFields[2], depth) &&
            width > 0.0f && depth > 0.0f) {
            // The longer side sets the range: 1024 by 512 gives -1024 / 32 = -32 and 1024 / 8 =
            // 128. The outer limits are those ApplyMapForm accepts, because a size still being
            // typed is not bounded yet. While a size cannot be read, the previous heights stay.
            const float s = std::max(width, depth);
            m.mapsFields[3] = MapFormDecimals(std::max(-4000.0f, std::min(-12.0f, -s / 32.0f)));
            m.mapsFields[4] = MapFormDecimals(std::min(8000.0f, std::max(30.0f, s / 8.0f)));
        }
    }
    // 7. A dropped file is only chosen here; its type is checked on applying.
    std::vector<std::string> dropped;
    if (input) {
        dropped = input->droppedFiles;
    } else {
        dropped = core::platform::TakeDroppedFiles();
    }
    // One file replaces the chosen heightmap; several at once leave the earlier choice and just
    // set the status.
    if (dropped.size() == 1) {
        m.mapsHeightmap = core::PathFromUtf8(dropped.front());
        status = kMapHeightmapDropped;
    } else if (dropped.size() > 1) {
        status = kMapHeightmapsDropped;
    }
    // 8. The wheel scrolls the list or the form under the pointer.
    const float wheel = input ? input->wheel : ui.Wheel();
    if (wheel != 0.0f && std::isfinite(wheel)) {
        const Vector2 at = input ? input->mouse : ui.Mouse();
        const MapsLayout layout = LayoutMaps(&ui);
        const Rectangle& l = layout.list;
        const Rectangle& f = layout.form;
        if (Inside(ui.R(l.x, l.y, l.width, l.height), at)) {
            const int rows = static_cast<int>(mapsList.size());
            const int last = std::max(0, rows - layout.visibleRows);
            // The list moves by whole notches, and a positive wheel goes up: from row 3, two
            // notches lead to row 1. The clamp keeps a huge value within what the conversion to
            // int can hold.
            const float notches = std::clamp(std::trunc(wheel), -1.0e6f, 1.0e6f);
            const int next = static_cast<int>(m.mapsScroll) - static_cast<int>(notches);
            m.mapsScroll = static_cast<float>(std::clamp(next, 0, last));
        } else if (Inside(ui.R(f.x, f.y, f.width, f.height), at)) {
            // The form scrolls by the part that does not fit: 440 of content in a form 256 high
            // can move 184. Fractions of a notch count here, unlike in the list.
            const float last = std::max(0.0f, layout.contentHeight - f.height);
            m.mapsFormScroll = std::clamp(m.mapsFormScroll - 42.0f * wheel, 0.0f, last);
        }
    }
}

// Builds the result in a local scene and hands it over only at the end, so a refusal at any step
// leaves the open map untouched, sets the status and keeps the dialog open for a correction.
void MapEditor::ApplyMapForm(EditorContext& ctx) {
    MapsDialogState& m = mapsDialog;
    // 1.
    float width = 0.0f, depth = 0.0f;
    if (!ReadMapFormNumber(m.mapsFields[1], width) || !ReadMapFormNumber(m.mapsFields[2], depth) ||
        width < 8.0f || width > 2048.0f || depth < 8.0f || depth > 2048.0f) {
        status = kMapSizeRefused;
        return;
    }
    // 2.
    std::string name = m.mapsFields[0];
    const std::size_t first = name.find_first_not_of(' ');
    name = first == std::string::npos ? std::string() : name.substr(first);
    // For an empty name find_last_not_of returns npos, and npos + 1 wraps to 0, so the erase does
    // nothing.
    name.erase(name.find_last_not_of(' ') + 1);
    // 3.
    float lowest = 0.0f, highest = 0.0f;
    if (!ReadMapFormNumber(m.mapsFields[3], lowest) || !ReadMapFormNumber(m.mapsFields[4], highest)) {
        status = kMapHeightsMissing;
        return;
    }
    // The two heights must be at least 4 m apart, so -2 and 1 are refused. This also catches a
    // minimum above the maximum.
    if (lowest < -4000.0f || highest > 8000.0f || highest - lowest < 4.0f) {
        status = kMapHeightsRefused;
        return;
    }
    // 4.
    core::Scene scene;
    if (m.mapsNewMap) {
        scene = core::BlankScene(name, width, depth, m.mapsNight);
    } else if (PartitionedWorld()) {
        status = kMapPartitionedRefused;
        return;
    } else {
        scene = ctx.document.scene;
    }
    // 5.
    scene.name = name;
    scene.night = m.mapsNight;
    // The hour moves only when the sun is on the wrong side of the horizon for the choice, so an
    // hour that already fits day or night is kept.
    if (m.mapsNight != (scene.environment.SunDirection().y < 0.0f)) {
        scene.environment.hour = m.mapsNight ? 23.0f : 12.0f;
    }
    // 6. The samples stay, so the relief stretches under objects that keep
    // their positions.
    core::Terrain& t = scene.terrain;
    // Compared before the new size is stored, while the terrain still holds the old one.
    if (width != t.width || depth != t.depth) t.legacyField = false;
    t.width = width;
    t.depth = depth;
    // 7.
    const float lo = std::min(7996.0f, lowest);
    const float hi = std::max(lo + 4.0f, highest);
    t.minHeight = lo;
    t.maxHeight = hi;
    if (t.heights.empty()) {
        // Flat ground at 0 m outside the new range becomes samples at its edge.
        if (0.0f < lo || 0.0f > hi) {
            const auto n = static_cast<std::size_t>(std::max(t.samples, 0));
            t.heights.resize(n * n, std::clamp(0.0f, lo, hi));
        }
    } else {
        for (float& h : t.heights.Edit()) h = std::clamp(h, lo, hi);
    }
    // 8. Turning the water off keeps its level and material for later.
    if (m.mapsWater) {
        core::EnsureMapWater(scene).enabled = true;
    } else {
        for (core::WaterBody& w : t.bodies) {
            if (w.kind != core::WaterBody::River && w.outline.empty()) {
                w.enabled = false;
                break;
            }
        }
    }
    // 9.
    if (m.mapsNewMap && m.mapsClassicLayers) t.layers = core::TerrainSurface::ClassicLayers(true);
    // 10.
    if (!core::Valid(scene)) {
        status = kMapInvalidRefused;
        return;
    }
    // 11.
    if (!m.mapsHeightmap.empty()) {
        std::string error;
        if (!ctx.files.ImportHeightmap(m.mapsHeightmap, scene.terrain, lowest, highest, error)) {
            status = error;
            return;
        }
    }
    // 12.
    scene.terrain.AdvanceRevision();
    // 13.
    if (m.mapsNewMap) {
        m.mapsFocus = -1;
        RequestLeave(ctx, SessionLeave::NewMap, std::filesystem::path(), std::move(scene));
        return;
    }
    // 14.
    if (!mapWritable) {
        status = mapUnreadable.empty() ? std::string(kMapUnwritableRefused)
                                       : mapUnreadable + " Crie um mapa novo ou abra outro.";
        return;
    }
    const bool changed = ctx.document.Apply(std::move(scene));
    status = changed ? kMapApplied : kMapUnchanged;
    // The ground runs from minus half to plus half of each side, so on a map 256 wide the camera
    // target is held to x between -128 and 128. Its height is read after Apply so that it follows
    // the new relief.
    const float halfWidth = width / 2.0f, halfDepth = depth / 2.0f;
    const float x = std::clamp(camera.target.x, -halfWidth, halfWidth);
    const float z = std::clamp(camera.target.z, -halfDepth, halfDepth);
    camera.target = {x, ctx.Height(x, z) + 1.0f, z};
    m.mapsOpen = false;
    m.mapsFocus = -1;
}

}  // namespace quorin::editor
