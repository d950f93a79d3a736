/*
 * Draws the launcher's frame (title bar, sidebar, status bar) and supplies the text, picture and
 * box helpers it is built from. Most helpers draw at once through UI and keep no state; those that
 * lay out text return the space they used, so a caller can place the next item by adding it up.
 * Coordinates are in UI units, except for the rectangles given to OpaqueFrame, FrameCross and
 * FillAround, which are in pixels so that fills meet exactly. The LauncherApp methods read the
 * shared environment each frame and answer input by setting frame requests or changing the page.
 */
#include "launcher/chrome.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "launcher/launcher_app.h"
#include "launcher/page_parts.h"
#include "ui/bars.h"
#include "ui/kit.h"
#include "ui/painter.h"
#include "ui/palette.h"

namespace quorin::editor::launcher {
namespace {

// Strips computed by subtraction can come out empty or negative, for instance the caps of a frame
// whose inner radius is 0; those are skipped here rather than at each call.
void FillIfAny(Painter& painter, Rectangle rect, Color colour) {
    if (rect.width > 0.0f && rect.height > 0.0f) painter.FillRect(rect, colour);
}

// Touching edges count as inside, so a picture that fills the whole band still qualifies.
bool Inside(const Rectangle& inner, const Rectangle& outer) {
    return inner.x >= outer.x && inner.y >= outer.y &&
           inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

// The local calendar day of a time, as the day number of its local date;
// false when the calendar cannot hold the time. Taken from the date's own
// fields: a day counted through local noon in seconds ran two dates into one
// where a daylight-saving change takes the offset past twelve hours (noon at
// 00:00 UTC on one day and at 23:00 UTC of the same UTC day on the next),
// and `mktime` looks the zone's file up again at every call, twice a card
// in every frame of the projects page.
bool LocalDay(std::int64_t seconds, std::int64_t& day, std::tm& calendar) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    // Where time_t is narrower than 64 bits the cast can change the value; comparing it back
    // refuses such times instead of showing a wrong date.
    if (static_cast<std::int64_t>(t) != seconds) return false;
#if defined(_WIN32)
    // The two platforms differ in argument order and in how they report failure: a nonzero code
    // here, a null pointer from localtime_r.
    if (localtime_s(&calendar, &t) != 0) return false;
#else
    if (localtime_r(&t, &calendar) == nullptr) return false;
#endif
    const std::chrono::year_month_day date{
        std::chrono::year{calendar.tm_year + 1900},
        std::chrono::month{static_cast<unsigned>(calendar.tm_mon + 1)},
        std::chrono::day{static_cast<unsigned>(calendar.tm_mday)}};
    if (!date.ok()) return false;
    // Counts days since 1970-01-01 on the calendar, so two consecutive local dates differ by
    // exactly 1 whatever their offsets from UTC.
    day = std::chrono::sys_days{date}.time_since_epoch().count();
    return true;
}

}  // namespace

// Divides by 1048576 and swaps the decimal point for a comma: 1572864 bytes gives "1,5 MB". Sizes
// under about 52 thousand bytes show as "0,0 MB".
std::string Megabytes(std::uint64_t bytes) {
    char text[64];
    std::snprintf(text, sizeof(text), "%.1f", static_cast<double>(bytes) / 1048576.0);
    std::string out(text);
    std::replace(out.begin(), out.end(), '.', ',');
    return out + " MB";
}

// Compares calendar dates, not elapsed hours: a use at 23:50 reads "Ontem" twenty minutes later.
// Differences of 2 to 6 days are counted, and from 7 on the date is shown. A last use below 1, or
// a time the calendar cannot hold, reads as no record.
std::string LastUseText(std::int64_t last, std::int64_t now) {
    if (last < 1) return "Sem registro de uso";
    std::int64_t lastDay = 0;
    std::int64_t today = 0;
    std::tm lastCalendar{};
    std::tm nowCalendar{};
    if (!LocalDay(last, lastDay, lastCalendar) || !LocalDay(now, today, nowCalendar))
        return "Sem registro de uso";
    const std::int64_t difference = today - lastDay;
    // A last use dated after now, as when the clock was set back, also lands here.
    if (difference <= 0) return "Hoje";
    if (difference == 1) return "Ontem";
    if (difference <= 6) return "Há " + std::to_string(difference) + " dias";
    char text[48];
    std::snprintf(text, sizeof(text), "%02d/%02d/%04d", lastCalendar.tm_mday,
                  lastCalendar.tm_mon + 1, lastCalendar.tm_year + 1900);
    return text;
}

std::int64_t NowSeconds() {
    return static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                         std::chrono::system_clock::now().time_since_epoch())
                                         .count());
}

// Picks the largest part of a tw by th picture with the shape of w by h. A wider picture loses its
// sides equally: 1600x900 into a square keeps 900x900 from x = 350. A taller one is cut above and
// below around focus, a fraction of its height. The sizes must be positive, which CoverImage
// checks before calling.
Rectangle CoverSource(float tw, float th, float w, float h, float focus) {
    const float aspect = w / h;
    if (tw / th > aspect) {
        const float sw = th * aspect;
        return Rectangle{(tw - sw) / 2.0f, 0.0f, sw, th};
    }
    const float sh = tw / aspect;
    float top = focus * th - sh / 2.0f;
    // Keeps the crop inside the picture when focus is near an edge: 900x1600 into a square with
    // focus 0.25 gives 400 - 450 = -50, which becomes 0. Taking the maximum last also keeps top at
    // 0 if rounding makes th - sh slightly negative.
    top = std::max(0.0f, std::min(top, th - sh));
    return Rectangle{0.0f, top, tw, sh};
}

void CoverImage(const UI& ui, const Texture& texture, float x, float y, float w, float h,
                float focus, Color tint, core::render2d::PictureCopies* copies) {
    if (texture.id == 0 || w <= 0.0f || h <= 0.0f || texture.width <= 0 || texture.height <= 0)
        return;
    const Rectangle source = CoverSource(static_cast<float>(texture.width),
                                         static_cast<float>(texture.height), w, h, focus);
    // Passing copies selects the opaque drawing path, so callers should give it only for pictures
    // without transparency.
    if (copies != nullptr)
        ui.OpaqueImage(texture, source, x, y, w, h, tint, copies);
    else
        ui.Image(texture, source, x, y, w, h, tint);
}

void EmblemTile(const UI& ui, const Texture& emblem, float x, float y, float w, float h,
                float largest) {
    ui.Box(x, y, w, h, tk::Recessed);
    if (emblem.id != 0) {
        // The emblem is drawn into a square of 60 percent of the tile's shorter side, capped at
        // largest: a 200x100 tile with a cap of 80 gives 60.
        const float side = std::min(0.6f * std::min(w, h), largest);
        ui.Image(emblem,
                 Rectangle{0.0f, 0.0f, static_cast<float>(emblem.width),
                           static_cast<float>(emblem.height)},
                 x + (w - side) / 2.0f, y + (h - side) / 2.0f, side, side,
                 Color{255, 255, 255, 150});
        return;
    }
    ui.Label("QUORIN", x, y, w, h, 13.0f, tk::TextMuted, 1, true);
}

void ProjectTile(const UI& ui, const Texture* picture, const Texture& emblem, float x, float y,
                 float w, float h, float largest, core::render2d::PictureCopies* copies) {
    // A null pointer and a texture with id 0 both mean there is no picture to show, and the tile
    // falls back to the emblem or, without one, to the name.
    if (picture != nullptr && picture->id != 0) {
        CoverImage(ui, *picture, x, y, w, h, 0.5f, Color{255, 255, 255, 255}, copies);
        return;
    }
    EmblemTile(ui, emblem, x, y, w, h, largest);
}

void BrandBlock(const UI& ui, const Texture& icon, float x, float y) {
    float tx = x;
    if (icon.id != 0) {
        ui.Image(
            icon,
            Rectangle{0.0f, 0.0f, static_cast<float>(icon.width), static_cast<float>(icon.height)},
            x, y, 34.0f, 34.0f, Color{255, 255, 255, 255});
        // The text moves right only when the icon is drawn: 34 for the icon and 10 of gap.
        tx += 44.0f;
    }
    ui.Text("QUORIN", tx, y - 1.0f, 20.0f, tk::Text, true);
    ui.Text("Engine", tx, y + 21.0f, 12.0f, tk::TextMuted, false);
}

// Title and note share one 24-unit line, the title at the left and the note at the right, with no
// check that they stay apart. The rule below is one pixel thick at any scale. The returned 36
// includes the gap before the content.
float SectionHeader(const UI& ui, const std::string& title, float x, float y, float w,
                    const std::string& note) {
    ui.Label(title, x, y, w, 24.0f, 14.0f, tk::Text, 0, true);
    if (!note.empty()) ui.Label(note, x, y, w, 24.0f, 12.0f, tk::TextMuted, 2, false);
    ui.Box(x, y + 28.0f, w, 1.0f / ui.scale, tk::Raised);
    return 36.0f;
}

// Returns the width used from x, without the 2 spare units given to the label. Nothing is
// shortened here, so callers with limited room pass text through Fit first. At size 12 the text
// starts 13 + 6 = 19 units in.
float StateLine(const UI& ui, int icon, Color iconColour, const std::string& text, float x, float y,
                float lineHeight, float fontSize, Color textColour) {
    const float iconSize = fontSize <= 12.0f ? 13.0f : 15.0f;
    ui.Icon(icon, x + iconSize / 2.0f, y + lineHeight / 2.0f, iconSize, iconColour, false);
    const float width = ui.Width(text, fontSize);
    ui.Label(text, x + iconSize + 6.0f, y, width + 2.0f, lineHeight, fontSize, textColour, 0,
             false);
    return iconSize + 6.0f + width;
}

// Returns 0 for nothing, 1 for minimize and 2 for close, on the press rather than the release. The
// two 46-unit buttons fill the last 92 units, the same 92 that TitleBarFrame leaves out of its
// drag area. Disabled buttons are still drawn and noted but cannot be hovered or pressed.
int WindowControls(const UI& ui, float right, bool enabled) {
    int result = 0;
    const float x0 = right - 92.0f;
    for (int i = 0; i < 2; ++i) {
        const float x = x0 + 46.0f * static_cast<float>(i);
        const char* tip = i == 0 ? "Minimizar" : "Fechar o launcher";
        const bool hovered = enabled && ui.Hover(x, 0.0f, 46.0f, 30.0f);
        Color iconColour = enabled ? tk::TextSecondary : tk::TextDisabled;
        if (hovered) {
            ui.Box(x, 0.0f, 46.0f, 30.0f, i == 0 ? tk::HoverBg : tk::Error);
            iconColour = tk::Text;
            tk::SetCursor(tk::kCursorHand);
            if (ui.LeftPressed()) result = i + 1;
        }
        ui.Icon(i == 0 ? 26 : 29, x + 23.0f, 15.0f, 12.0f, iconColour, false);
        if (enabled) ui.Tip(tip, x, 0.0f, 46.0f, 30.0f);
        tk::NoteControl(ui, tip, x, 0.0f, 46.0f, 30.0f, enabled);
    }
    return result;
}

// Selection wins over hover for the border, which is drawn a second time over the frame's own.
// With quiet set, hovering no longer changes the fill but still changes the border of an
// unselected card.
void CardFrame(const UI& ui, float x, float y, float w, float h, bool hovered, bool selected,
               bool quiet) {
    const Color fill = hovered && !quiet ? tk::Raised : tk::PanelBg;
    if (selected) {
        ui.Frame(x, y, w, h, 6.0f, fill, tk::Focus);
        ui.RBorder(x, y, w, h, 6.0f, tk::Focus, 1.0f);
        return;
    }
    ui.Frame(x, y, w, h, 6.0f, fill, hovered ? tk::ControlBorder : tk::Raised);
}

// Leaves the pixels under covered unpainted, so the caller must draw an opaque picture over
// exactly that rectangle. It is in pixels, while x, y, w and h go through ui.R.
void OpaqueFrame(const UI& ui, float x, float y, float w, float h, float radius, Color fill,
                 Color border, Rectangle covered) {
    const Rectangle r = ui.R(x, y, w, h);
    const float rad = std::round(radius * ui.scale);
    // The border takes one pixel on each side, so the inner radius is one pixel less. At 0 the
    // caps vanish and the band is the whole inside.
    const Rectangle in{r.x + 1.0f, r.y + 1.0f, r.width - 2.0f, r.height - 2.0f};
    const float inRad = std::max(0.0f, rad - 1.0f);
    // The inside: its corners, the caps between them and the band across,
    // the band less what the picture covers. Without a picture inside the
    // band, UI::Frame's own pixels (its border a ring when that lays them).
    const Rectangle band{in.x, in.y + inRad, in.width, in.height - 2.0f * inRad};
    // The saving needs a ring border and a covered area wholly within the straight band; a picture
    // reaching into the rounded caps takes the ordinary frame instead.
    if (!BorderLaidAsRing(r, rad, fill, border) || covered.width <= 0.0f ||
        covered.height <= 0.0f || !Inside(covered, band)) {
        ui.Frame(x, y, w, h, radius, fill, border);
        return;
    }
    Painter& painter = ActivePainter();
    FillBorderRing(r, rad, border);
    if (inRad >= 1.0f) CornerFans(in, inRad, fill);
    FillIfAny(painter, {in.x + inRad, in.y, in.width - 2.0f * inRad, inRad}, fill);
    FillIfAny(painter, {in.x + inRad, in.y + in.height - inRad, in.width - 2.0f * inRad, inRad},
              fill);
    FillAround(band, {covered}, fill);
}

// Appends to out, without clearing it, the parts of a rounded box sure to be solid: one rectangle
// at full width and one at full height, each short of the corners. A 100x60 pixel box with radius
// 6 gives 100x48 and 88x60, then both are cut to clip. The two overlap in the middle, which
// FillAround accepts in its holes.
void FrameCross(const UI& ui, float x, float y, float w, float h, float radius,
                const Rectangle& clip, std::vector<Rectangle>& out) {
    const Rectangle r = ui.R(x, y, w, h);
    // The corner radius in pixels is at most this, so the cross is inside the
    // box's pixels whatever the rounded box made of it.
    const float rad = std::min(std::round(radius * ui.scale), std::min(r.width, r.height) / 2.0f);
    // Rounded up so that a pixel the corner only partly fills is not counted as solid.
    const float k = std::ceil(rad);
    for (const Rectangle part : {Rectangle{r.x, r.y + k, r.width, r.height - 2.0f * k},
                                 Rectangle{r.x + k, r.y, r.width - 2.0f * k, r.height}}) {
        if (part.width <= 0.0f || part.height <= 0.0f) continue;
        const Rectangle kept = Intersection(part, clip);
        if (kept.width > 0.0f && kept.height > 0.0f) out.push_back(kept);
    }
}

// Fills area except for holes, which may overlap, repeat or reach outside it. A 10x10 area with a
// 4x4 hole at (2, 2) has edges 0, 2, 6 and 10: the first and last bands are filled whole, and the
// middle one gets the runs 0 to 2 and 6 to 10.
void FillAround(Rectangle area, const std::vector<Rectangle>& holes, Color colour) {
    if (area.width <= 0.0f || area.height <= 0.0f) return;
    Painter& painter = ActivePainter();
    std::vector<Rectangle> cut;
    for (const Rectangle& hole : holes) {
        // Cutting each hole to the area first keeps every band edge within it, so no fill can
        // spill out.
        const Rectangle part = Intersection(hole, area);
        if (part.width > 0.0f && part.height > 0.0f) cut.push_back(part);
    }
    if (cut.empty()) {
        painter.FillRect(area, colour);
        return;
    }
    // Bands between the holes' top and bottom edges; in each, the runs of
    // the area that no hole crosses. Every pixel is laid once.
    std::vector<float> edges = {area.y, area.y + area.height};
    for (const Rectangle& c : cut) {
        edges.push_back(c.y);
        edges.push_back(c.y + c.height);
    }
    std::sort(edges.begin(), edges.end());
    // Shared edges would otherwise produce bands of no height.
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    std::vector<std::pair<float, float>> spans;
    for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
        const float y0 = edges[i];
        const float y1 = edges[i + 1];
        spans.clear();
        // Every hole's top and bottom is an edge, so a hole either spans a whole band or misses
        // it. The exact float comparison works because the bottom is computed by the same
        // expression that was stored as an edge.
        for (const Rectangle& c : cut)
            if (c.y <= y0 && c.y + c.height >= y1) spans.emplace_back(c.x, c.x + c.width);
        std::sort(spans.begin(), spans.end());
        float pen = area.x;
        for (const auto& [from, to] : spans) {
            if (from > pen) painter.FillRect({pen, y0, from - pen, y1 - y0}, colour);
            // The maximum keeps the pen from moving back into a wider hole: after 2 to 8, a span
            // of 3 to 5 leaves it at 8.
            pen = std::max(pen, to);
        }
        const float right = area.x + area.width;
        if (right > pen) painter.FillRect({pen, y0, right - pen, y1 - y0}, colour);
    }
}

// Fixed steps up to size 15, then 1.35 times the size rounded up: 16 gives 21.6, so 22. InfoRow
// centres its first line with this value, so spacing and alignment change together.
float ParagraphLineHeight(float fontSize) {
    if (fontSize <= 12.0f) return 16.0f;
    if (fontSize <= 13.0f) return 18.0f;
    if (fontSize <= 14.0f) return 20.0f;
    if (fontSize <= 15.0f) return 22.0f;
    return std::ceil(1.35f * fontSize);
}

// Returns the height of all wrapped lines, for the caller to add to its own position.
float Paragraph(const UI& ui, const std::string& text, float x, float y, float w, float fontSize,
                Color colour) {
    const std::vector<std::string> lines = ui.Wrap(text, w, fontSize);
    const float line = ParagraphLineHeight(fontSize);
    for (std::size_t i = 0; i < lines.size(); ++i)
        ui.Text(lines[i], x, y + static_cast<float>(i) * line, fontSize, colour, false);
    return line * static_cast<float>(lines.size());
}

// Both forms include the label's 17 units and 8 of space below: a single line takes 43, the same
// as a wrapped value of one line, 18 + 25. Without wrap the value is cut to fit w.
float Field(const UI& ui, const std::string& label, const std::string& value, float x, float y,
            float w, Color colour, bool wrap) {
    ui.Text(label, x, y, 12.0f, tk::TextMuted, false);
    if (wrap) return Paragraph(ui, value, x, y + 17.0f, w, 13.0f, colour) + 25.0f;
    ui.Text(ui.Fit(value, w, 13.0f), x, y + 17.0f, 13.0f, colour, false);
    return 43.0f;
}

// Breaks only after a slash or backslash, which stays at the end of its line, so joining
// unshortened lines gives the path back. Pieces are added greedily while they fit. A single piece
// wider than the line is shortened by Fit rather than split. An empty path gives no lines.
std::vector<std::string> WrapPath(const UI& ui, const std::string& path, float width,
                                  float fontSize) {
    std::vector<std::string> lines;
    if (path.empty()) return lines;
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '\\' || path[i] == '/') {
            pieces.push_back(path.substr(start, i + 1 - start));
            start = i + 1;
        }
    }
    // The name after the last separator; a path that ends in a separator has none, and no empty
    // piece is added.
    if (start < path.size()) pieces.push_back(path.substr(start));
    std::string line;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        // The first piece is taken without measuring, so a long one cannot leave an empty line
        // before it.
        if (i == 0) {
            line = pieces[0];
            continue;
        }
        if (ui.Width(line + pieces[i], fontSize) <= width) {
            line += pieces[i];
        } else {
            lines.push_back(ui.Fit(line, width, fontSize));
            line = pieces[i];
        }
    }
    lines.push_back(ui.Fit(line, width, fontSize));
    return lines;
}

// Uses the spacing of Field, so a one-line path also takes 43 units and the two can be stacked
// together. An empty path still takes 25.
float PathField(const UI& ui, const std::string& label, const std::string& path, float x, float y,
                float w, Color colour) {
    ui.Text(label, x, y, 12.0f, tk::TextMuted, false);
    const std::vector<std::string> lines = WrapPath(ui, path, w, 13.0f);
    for (std::size_t i = 0; i < lines.size(); ++i)
        ui.Text(lines[i], x, y + 17.0f + 18.0f * static_cast<float>(i), 13.0f, colour, false);
    return 18.0f * static_cast<float>(lines.size()) + 25.0f;
}

// The value column starts at 220, so width must be larger than that. The offset e = (32 - 20) / 2
// = 6 lines up the value's first line with the label. One line gives 6 + 20 + 4 = 30, raised to
// 32, and returns 36; two lines return 54.
float InfoRow(const UI& ui, const std::string& label, const std::string& value, float x, float y,
              float width, Color valueColour) {
    ui.Label(label, x, y, 204.0f, 32.0f, 14.0f, tk::TextSecondary, 0, false);
    const float e = (32.0f - ParagraphLineHeight(14.0f)) / 2.0f;
    const float height =
        Paragraph(ui, value, x + 220.0f, y + e, width - 220.0f, 14.0f, valueColour);
    return std::max(32.0f, e + height + 4.0f) + 4.0f;
}

std::string Percent(float factor) {
    // Rounds instead of truncating, because a factor such as 0.35 is stored slightly below its
    // value and would show as 34.
    const long value = std::lround(static_cast<double>(factor) * 100.0);
    return std::to_string(value) + " %";
}

// ---- The window's frame: title bar, sidebar and status bar ----

float SidebarWidth(float windowWidth) { return windowWidth < 1000.0f ? 200.0f : 240.0f; }

// Only ever sets requests to true, so the caller must start each frame with them cleared. Dragging
// is what remains of a press on the bar: it needs no window button hit, input that is not
// injected, and a position left of the buttons.
void LauncherApp::TitleBarFrame(UI& ui, float width, FrameRequests& requests) {
    std::vector<std::string> crumbs;
    if (env.projects != nullptr && env.projects->current.isProject)
        crumbs.push_back(NameOf(env.projects->current));
    tk::TitleBar(ui, width, env.brandIcon, "Launcher", crumbs, false, false);
    const float pixel = 1.0f / ui.scale;
    ui.Box(0.0f, kTitleBarHeight - pixel, width, pixel, tk::Seam);
    const int control = WindowControls(ui, width, ui.inputEnabled);
    if (control == 1) requests.minimize = true;
    if (control == 2) requests.close = true;
    if (control == 0 && !ui.InjectedInput() && ui.LeftPressed() &&
        ui.Hover(0.0f, 0.0f, width - 92.0f, kTitleBarHeight))
        requests.drag = true;
}

void LauncherApp::Sidebar(UI& outer, float x, float y, float w, float h) {
    // The scope keeps the ids hashed from the labels below apart from equal labels elsewhere in
    // the window.
    UI ui = outer.Scoped("lateral");
    const float pixel = 1.0f / ui.scale;
    ui.Box(x, y, w, h, tk::TitleBg);
    ui.Box(x + w - pixel, y, pixel, h, tk::Seam);
    BrandBlock(ui, env.brandIcon, x + 20.0f, y + 20.0f);

    tk::ButtonStyle accent;
    accent.kind = 4;
    accent.icon = 47;
    accent.fontSize = 14.0f;
    const bool newClicked = tk::Button(ui, "Novo projeto", x + 16.0f, y + 76.0f, w - 32.0f, 34.0f,
                                       accent, "Cria um projeto numa pasta nova");
    if (newClicked) Go(Page::NewProject);
    tk::ButtonStyle mine;
    mine.icon = 9;
    mine.fontSize = 14.0f;
    // On the frame where the new project button is clicked, this button is not shown as active,
    // even if page still says Projects.
    mine.active = page == Page::Projects && !newClicked;
    if (tk::Button(ui, "Meus projetos", x + 16.0f, y + 118.0f, w - 32.0f, 32.0f, mine,
                   "Os projetos recentes, para abrir, localizar ou tirar da lista"))
        Go(Page::Projects);
    ui.Box(x + 16.0f, y + 166.0f, w - 32.0f, pixel, tk::Raised);

    struct Entry {
        Page page;
        const char* label;
        int icon;
    };
    static const Entry kEntries[5] = {{Page::Home, "Início", 82},
                                      {Page::Tools, "Ferramentas", 97},
                                      {Page::News, "Novidades", 84},
                                      {Page::Docs, "Documentação", 85},
                                      {Page::Settings, "Configurações", 83}};
    // Without an update service the stage stays Idle and no badge appears.
    UpdateStage stage = UpdateStage::Idle;
    if (env.updates != nullptr) stage = env.updates->Status().stage;
    const bool badge = stage == UpdateStage::Available || stage == UpdateStage::DownloadFailed;
    InputRouter& router = ui.shared->router;
    for (int i = 0; i < 5; ++i) {
        const Entry& e = kEntries[i];
        const float rx = x + 8.0f;
        const float ry = y + 178.0f + 38.0f * static_cast<float>(i);
        const float rw = w - 16.0f;
        // The label is the row's identity for focus, so labels must differ within this scope.
        const std::uint64_t id = HashId(e.label, ui.idScope);
        router.Focusable(id, false);
        const bool hovered = ui.Hover(rx, ry, rw, 36.0f);
        // A row opens from the keyboard through its focus id or from a mouse press over it. The
        // page change waits until the end of the row, so everything drawn for this row agrees with
        // shown.
        const bool activated = Activate(ui, id, hovered, true) || (hovered && ui.LeftPressed());
        const bool shown = page == e.page;
        if (shown) {
            ui.Box(rx, ry, rw, 36.0f, tk::Raised);
            ui.Box(rx, ry, 3.0f, 36.0f, tk::Accent);
        } else if (hovered) {
            ui.Box(rx, ry, rw, 36.0f, tk::Recessed);
        }
        const Color colour = shown || hovered ? tk::Text : tk::TextSecondary;
        ui.Icon(e.icon, rx + 26.0f, ry + 18.0f, 18.0f, colour, shown);
        float labelEnd = rx + rw - 8.0f;
        if (badge && e.page == Page::News) {
            const char* text = "Nova versão";
            const float pw = ui.Width(text, 12.0f) + 12.0f;
            const float px = rx + rw - 12.0f - pw;
            ui.Frame(px, ry + 9.0f, pw, 18.0f, 9.0f, tk::Primary, tk::Primary);
            ui.Label(text, px, ry + 9.0f, pw, 18.0f, 12.0f, tk::Text, 1, false);
            // The label gives up the badge's room and 8 units more, so the two do not run into
            // each other.
            labelEnd = px - 8.0f;
        }
        ui.Label(e.label, rx + 46.0f, ry, labelEnd - rx - 46.0f, 36.0f, 14.0f, colour, 0, shown);
        if (router.focusId == id && router.focusVisible)
            tk::FocusRing(ui, rx + 3.0f, ry + 2.0f, rw - 6.0f, 32.0f);
        if (hovered) tk::SetCursor(tk::kCursorHand);
        tk::NoteControl(ui, "pagina:", e.label, rx, ry, rw, 36.0f, true);
        if (activated) Go(e.page);
    }

    const float top = y + h - 76.0f;
    // The last page row ends at 178 + 4 * 38 + 36 = 366, so this block is drawn only when it
    // starts more than 10 units below it, which needs a sidebar taller than 452. Adding a row
    // means raising this limit.
    if (top > y + 376.0f) {
        ui.Box(x + 16.0f, top, w - 32.0f, pixel, tk::Raised);
        ui.Text("Projeto atual", x + 20.0f, top + 10.0f, 12.0f, tk::TextMuted, false);
        const core::ProjectContext& current = env.projects->current;
        if (current.isProject) {
            StateLine(ui, kIconAvailable, tk::Success, ui.Fit(NameOf(current), w - 56.0f, 13.0f),
                      x + 20.0f, top + 28.0f, 20.0f, 13.0f, tk::Text);
        } else if (!current.paths.root.empty()) {
            StateLine(ui, kIconAbsent, tk::Error,
                      ui.Fit(NameOf(current) + " (ausente)", w - 56.0f, 13.0f), x + 20.0f,
                      top + 28.0f, 20.0f, 13.0f, tk::TextSecondary);
        } else {
            ui.Text("Nenhum", x + 20.0f, top + 30.0f, 13.0f, tk::TextSecondary, false);
        }
        ui.Text(std::string("QUORIN Engine v") + kRunningVersion, x + 20.0f, top + 54.0f, 12.0f,
                tk::TextMuted, false);
    }
}

// The right-hand text is measured first and the message gets what is left, less the margins. At
// width 1000 with 200 units on the right, area is 1000 - 12 - 200 - 48 = 740 and the message is
// fitted into 716, leaving room for its icon. On narrow windows both stop at 0.
void LauncherApp::StatusBar(UI& ui, float width, float height) {
    const float top = height - kStatusBarHeight;
    ui.Box(0.0f, top, width, kStatusBarHeight, tk::TitleBg);
    ui.Box(0.0f, top, width, 1.0f / ui.scale, tk::Seam);
    const bool checking =
        env.updates != nullptr && env.updates->Status().stage == UpdateStage::Checking;
    const std::string right =
        checking ? std::string("Procurando atualizações…")
                 : std::string("Build ") + kRunningVersion + "   |   " + SystemName();
    const float rightWidth = ui.Width(right, 12.0f);
    ui.Label(right, width - 12.0f - rightWidth, top, rightWidth + 1.0f, kStatusBarHeight, 12.0f,
             tk::TextMuted, 0, false);
    const float area = std::max(0.0f, width - 12.0f - rightWidth - 48.0f);
    if (!message.empty()) {
        StateLine(ui, messageIsError ? kIconAbsent : kIconInfo,
                  messageIsError ? tk::Error : tk::Focus,
                  ui.Fit(message, std::max(0.0f, area - 24.0f), 12.0f), 12.0f, top,
                  kStatusBarHeight, 12.0f, messageIsError ? tk::Text : tk::TextSecondary);
        // The line may have been shortened, so the tip carries the whole message.
        ui.Tip(message, 0.0f, top, area, kStatusBarHeight);
    } else {
        StateLine(ui, kIconAvailable, tk::TextMuted, "Pronto", 12.0f, top, kStatusBarHeight, 12.0f,
                  tk::TextSecondary);
    }
}

}  // namespace quorin::editor::launcher
