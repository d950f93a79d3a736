// Text fields, the search field and the text display.

#include "ui/text_field.h"

#include <algorithm>
#include <cmath>

#include "core/platform/application_input.h"
#include "core/platform/clipboard.h"
#include "ui/kit.h"
#include "ui/painter.h"

namespace quorin::editor::tk {
namespace {

// Draws single-line text boxes and runs their editing, one call per field per frame. TextField
// first settles focus and ended edits, then the mouse, then the keys, and draws last, so the
// picture shows this frame's result. All fields share one edit state and one input router, so at
// most one edit is open at a time, matched by id. The string stays with the caller and is changed
// in place; the returned code says whether it changed, ended or was cancelled. Carets and
// selections are byte offsets kept on character starts.
constexpr float kTextSize = 13.0f;
constexpr Color kTextDisabledBorder{42, 42, 42, 255};

bool Continuation(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 0x80 && b <= 0xBF;
}

int Length(const std::string& text) { return static_cast<int>(text.size()); }

// A byte offset kept from an earlier frame, made safe for the text as it is
// now: within its length and on the start of a character. The caller may have
// changed the string since.
std::int32_t ClampOffset(const std::string& text, std::int32_t pos) {
    pos = std::clamp(pos, 0, Length(text));
    // An offset equal to the length is a valid caret and is left alone. In "aé", three bytes long,
    // offset 2 lies inside the second character and moves back to 1.
    while (pos > 0 && pos < Length(text) && Continuation(text[static_cast<std::size_t>(pos)])) {
        --pos;
    }
    return pos;
}

// Steps back over a whole character; 0 stays 0.
int PreviousBoundary(const std::string& text, int pos) {
    if (pos <= 0) return 0;
    --pos;
    while (pos > 0 && Continuation(text[static_cast<std::size_t>(pos)])) --pos;
    return pos;
}

// Steps forward over a whole character and stops at the length: from 0 in "é" it returns 2.
int NextBoundary(const std::string& text, int pos) {
    const int n = Length(text);
    if (pos >= n) return n;
    ++pos;
    while (pos < n && Continuation(text[static_cast<std::size_t>(pos)])) ++pos;
    return pos;
}

// Counts the bytes that start a character, so that maxChars limits characters rather than bytes.
std::uint64_t CountCodepoints(std::string_view text) {
    std::uint64_t n = 0;
    for (const char c : text) {
        if (!Continuation(c)) ++n;
    }
    return n;
}

// Judges one character at a time; the order of digits and signs, and whether the whole is a
// number, is not checked.
bool NumericAccepts(int cp) {
    return (cp >= '0' && cp <= '9') || cp == ',' || cp == '-' || cp == '.';
}

void OpenEdit(TextEditState& edit, std::uint64_t id, const std::string& text, bool selectAll) {
    // Remembers the field whose edit is being replaced. Its next TextField call finds its id in
    // closedId and reports kTextEnded, which it could no longer tell from editId.
    if (edit.editId != 0 && edit.editId != id) edit.closedId = edit.editId;
    edit.scroll = 0.0f;
    edit.focusRequested = false;
    edit.selectAllRequested = false;
    edit.dragging = false;
    edit.editId = id;
    // Escape puts this copy back.
    edit.startText = text;
    edit.caret = Length(text);
    // The selection is the span between anchor and caret, so anchor 0 selects everything and equal
    // offsets select nothing.
    edit.anchor = selectAll ? 0 : edit.caret;
}

// The code-point boundary whose prefix width is closest to the pointer; the
// earlier one on a tie.
int CaretAtMouse(const UI& ui, const std::string& text, float textX, float scroll) {
    // The pointer's position within the unscrolled text: pointer 150, textX 106 and scroll 20 give
    // 64.
    const float target = ui.LocalMouse().x - textX + scroll;
    int best = 0;
    float bestDistance = std::fabs(target);
    // An empty text has its next boundary at 0, so the loop does not run and the caret is 0.
    for (int pos = NextBoundary(text, 0); pos > 0;) {
        const float d = std::fabs(
            ui.Width(std::string_view(text).substr(0, static_cast<std::size_t>(pos)), kTextSize) -
            target);
        if (d < bestDistance) {
            bestDistance = d;
            best = pos;
        }
        // NextBoundary keeps returning the length once there, so the loop has to end here.
        if (pos >= Length(text)) break;
        pos = NextBoundary(text, pos);
    }
    return best;
}

// Needs from <= to, both on character starts. The selection collapses to the cut.
void DeleteRange(std::string& text, TextEditState& edit, int from, int to) {
    text.erase(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
    edit.caret = from;
    edit.anchor = from;
}

// Inserts what the field accepts of `insert` in place of the selection;
// true when something was accepted.
bool Insert(std::string& text, TextEditState& edit, std::string_view insert,
            const TextFieldOptions& options) {
    const int selStart = std::min(edit.caret, edit.anchor);
    const int selEnd = std::max(edit.caret, edit.anchor);
    // The selected characters are about to be replaced, so they do not count against the limit.
    // With maxChars 64, a full field and 10 characters selected, 54 are kept and 10 may come in.
    const std::uint64_t kept =
        CountCodepoints(text) -
        CountCodepoints(std::string_view(text).substr(static_cast<std::size_t>(selStart),
                                                      static_cast<std::size_t>(selEnd - selStart)));
    std::string accepted;
    std::uint64_t count = 0;
    for (std::size_t pos = 0; pos < insert.size();) {
        const std::size_t start = pos;
        const int cp = DecodeUtf8(insert, pos);
        // Tabs and line breaks are dropped rather than ending the paste, which keeps the field on
        // one line.
        if (cp == '\t' || cp == '\n' || cp == '\r') continue;
        if (options.numeric && !NumericAccepts(cp)) continue;
        // At the limit the rest is cut off, but what was accepted so far still goes in.
        if (kept + count + 1 > options.maxChars) break;
        accepted.append(insert.substr(start, pos - start));
        ++count;
    }
    // When nothing is accepted the selection survives, so a refused key does not delete it.
    if (accepted.empty()) return false;
    text.replace(static_cast<std::size_t>(selStart), static_cast<std::size_t>(selEnd - selStart),
                 accepted);
    edit.caret = selStart + static_cast<int>(accepted.size());
    edit.anchor = edit.caret;
    return true;
}

// A caret one pixel wide, whatever the scale.
void CaretBar(const UI& ui, float x, float y, float h) {
    const Rectangle r = ui.R(x, y, 1.0f, h);
    if (r.height <= 0.0f) return;
    ActivePainter().FillRect({r.x, r.y, 1.0f, r.height}, Text);
}

bool ShiftHeld(const UI& ui) {
    // Shift counts when either this frame's key record or the device's present state says so.
    // Reads ui.shared unchecked; TextField has tested it before.
    const core::platform::InputDevice& device = core::platform::ApplicationInput();
    return ui.shared->router.keys.shift || device.KeyDown(key::LeftShift) ||
           device.KeyDown(key::RightShift);
}

}  // namespace

int TextField(const UI& ui, std::uint64_t id, std::string& text, float x, float y, float w, float h,
              const TextFieldOptions& options) {
    // Without shared state there is nowhere to keep an edit, so nothing is drawn either.
    if (!ui.shared) return kTextNone;
    InputRouter& router = ui.shared->router;
    TextEditState& edit = ui.shared->textEdit;
    int result = kTextNone;

    if (!options.placeholder.empty()) {
        NoteControl(ui, "campo:", options.placeholder, x, y, w, h, options.enabled);
    }
    if (options.enabled) router.Focusable(id, true);

    // Focus went elsewhere since the last call, so the edit closes. The text typed so far stays.
    if (edit.editId == id && router.focusId != id) {
        edit.editId = 0;
        result = kTextEnded;
    } else if (edit.editId != id && edit.closedId == id) {
        edit.closedId = 0;
        result = kTextEnded;
    }
    const bool hovered = ui.Hover(x, y, w, h);
    if (hovered && options.enabled) {
        Rectangle seen = ui.R(x, y, w, h);
        // Only the visible part counts as hovered text, so a field scrolled partly out of its clip
        // does not claim the hidden area.
        if (ui.clipping) seen = Intersection(seen, ui.clip);
        router.HoverText(id, seen);
    }
    // The focus that this frame's press gave as the keys were read opens the
    // edit below, as a press on an unfocused field does.
    const bool pressedInto = router.pressFocusId == id && hovered && ui.LeftPressed();
    // Opens the edit for focus that did not come from a press in this frame. Were a press let
    // through, the press branch below would find the edit open and place the caret, undoing the
    // select-all.
    if (edit.editId != id && router.focusId == id && router.focusText && !pressedInto) {
        const bool selectAll =
            edit.focusRequested ? edit.selectAllRequested : options.selectAllOnFocus;
        OpenEdit(edit, id, text, selectAll);
    }
    if (edit.editId == id) {
        // Must come before any mouse or key handling, which cuts and measures the string at these
        // offsets.
        edit.caret = ClampOffset(text, edit.caret);
        edit.anchor = ClampOffset(text, edit.anchor);
    }

    const float iconSpace = options.icon >= 0 ? 20.0f : 0.0f;
    const float textX = x + 6.0f + iconSpace;
    const bool clearShows = options.clearButton && !text.empty();
    // With w 200, an icon and the clear button, 200 - 12 - 20 - 20 leaves 148 for the text. The
    // floor of 4 keeps the width positive in very narrow fields.
    const float textW = std::max(4.0f, w - 12.0f - iconSpace - (clearShows ? 20.0f : 0.0f));
    const float clearX = x + w - 22.0f;
    const bool clearHovered = clearShows && ui.Hover(clearX, y, 20.0f, h);

    bool clearPressed = false;
    if (clearHovered && ui.LeftPressed()) {
        clearPressed = true;
        ui.shared->pointerTaken = true;
        text.clear();
        if (edit.editId == id) {
            // The offsets would otherwise point past the end of the emptied string.
            edit.caret = 0;
            edit.anchor = 0;
        }
        result = kTextChanged;
    }

    if (hovered && options.enabled && ui.LeftPressed()) {
        ui.shared->pointerTaken = true;
        // A click that opens the edit with the whole text selected starts no
        // drag selection: the held button would at once shrink the selection
        // to the span between its start and the pointer.
        bool selectedAll = false;
        if (edit.editId == id) {
            edit.caret = CaretAtMouse(ui, text, textX, edit.scroll);
            // With Shift the anchor stays, so the press extends the selection to the pointer.
            if (!ShiftHeld(ui)) edit.anchor = edit.caret;
        } else {
            OpenEdit(edit, id, text, options.selectAllOnFocus);
            // Set along with the edit, because `editing` below needs both ids to match; the field
            // then takes this frame's keys at once.
            router.focusId = id;
            router.focusText = true;
            router.focusVisible = false;
            if (!options.selectAllOnFocus) {
                edit.caret = CaretAtMouse(ui, text, textX, edit.scroll);
                edit.anchor = edit.caret;
            } else {
                selectedAll = true;
            }
        }
        router.activity = true;
        // A press marked as injected starts no drag.
        edit.dragging = !ui.injectedLeft && !selectedAll;
    }

    const bool editing = edit.editId == id && router.focusId == id;
    if (editing && edit.dragging) {
        if (ui.LeftDown()) {
            const int caret = CaretAtMouse(ui, text, textX, edit.scroll);
            // Reported only when the caret moves, so holding the button still does not count as
            // activity.
            if (caret != edit.caret) router.activity = true;
            edit.caret = caret;
        } else {
            edit.dragging = false;
        }
    }

    // A field that has just ended, or whose clear button was pressed, leaves this frame's keys in
    // the router.
    if (editing && result == kTextNone && !clearPressed) {
        // A copy, so that emptying router.keys further down does not touch the frame being
        // handled.
        const KeyFrame frame = router.keys;
        bool changed = false;
        for (const int k : frame.pressed) {
            // Worked out again for each key, since the one before may have moved the caret or
            // changed the text.
            const int selStart = std::min(edit.caret, edit.anchor);
            const int selEnd = std::max(edit.caret, edit.anchor);
            const bool selection = selStart != selEnd;
            switch (k) {
                case key::Left:
                    // An unshifted arrow collapses a selection to its near end: with anchor 2 and
                    // caret 5, Left goes to 2 and Right to 5. With Shift the caret moves one
                    // character and the anchor stays.
                    edit.caret =
                        selection && !frame.shift ? selStart : PreviousBoundary(text, edit.caret);
                    if (!frame.shift) edit.anchor = edit.caret;
                    break;
                case key::Right:
                    edit.caret =
                        selection && !frame.shift ? selEnd : NextBoundary(text, edit.caret);
                    if (!frame.shift) edit.anchor = edit.caret;
                    break;
                case key::Home:
                    edit.caret = 0;
                    if (!frame.shift) edit.anchor = edit.caret;
                    break;
                case key::End:
                    edit.caret = Length(text);
                    if (!frame.shift) edit.anchor = edit.caret;
                    break;
                case key::Backspace:
                    if (selection) {
                        DeleteRange(text, edit, selStart, selEnd);
                    } else if (edit.caret > 0) {
                        DeleteRange(text, edit, PreviousBoundary(text, edit.caret), edit.caret);
                    }
                    changed = true;
                    break;
                case key::Delete:
                    if (selection) {
                        DeleteRange(text, edit, selStart, selEnd);
                    } else if (edit.caret < Length(text)) {
                        DeleteRange(text, edit, edit.caret, NextBoundary(text, edit.caret));
                    }
                    changed = true;
                    break;
                case key::A:
                    if (frame.ctrl) {
                        edit.anchor = 0;
                        edit.caret = Length(text);
                    }
                    break;
                case key::C:
                    // Without a selection the clipboard keeps what it has.
                    if (frame.ctrl && selection) {
                        core::platform::SetClipboardText(std::string_view(text).substr(
                            static_cast<std::size_t>(selStart),
                            static_cast<std::size_t>(selEnd - selStart)));
                    }
                    break;
                case key::X:
                    if (frame.ctrl && selection) {
                        // Copied before the delete, as the view points into `text`.
                        core::platform::SetClipboardText(std::string_view(text).substr(
                            static_cast<std::size_t>(selStart),
                            static_cast<std::size_t>(selEnd - selStart)));
                        DeleteRange(text, edit, selStart, selEnd);
                        changed = true;
                    }
                    break;
                case key::V:
                    if (frame.ctrl) {
                        const std::string clip = core::platform::ClipboardText();
                        // Pasted text passes the same filter and limit as typed characters, and a
                        // paste of which nothing is accepted is no change.
                        if (!clip.empty() && Insert(text, edit, clip, options)) changed = true;
                    }
                    break;
                default:
                    break;
            }
        }
        // With Ctrl held, characters are ignored so that shortcuts do not also type their letter.
        // Characters go in after all key presses of the frame.
        if (!frame.ctrl) {
            for (const int cp : frame.characters) {
                // Control characters, delete and values beyond the Unicode range are not text.
                if (cp < 0x20 || cp > 0x10FFFF || cp == 0x7F) continue;
                std::string encoded;
                AppendUtf8(encoded, cp);
                if (Insert(text, edit, encoded, options)) changed = true;
            }
        }
        if (frame.Pressed(key::Escape)) {
            // Escape wins over Enter and over any change, and also undoes edits made earlier in
            // this same frame.
            text = edit.startText;
            result = kTextCancelled;
        } else if (frame.Pressed(key::Enter) || frame.Pressed(key::KeypadEnter)) {
            // Hides a change made in the same frame, so a caller must take the text as possibly
            // changed on kTextEnded too.
            result = kTextEnded;
        } else if (changed) {
            result = kTextChanged;
        }
        if (!frame.pressed.empty() || !frame.characters.empty()) {
            const bool tab = frame.Pressed(key::Tab);
            // The keys are used up here so that controls called later do not act on them. Tab is
            // put back for whoever reads the keys next.
            router.keys.characters.clear();
            router.keys.pressed.clear();
            if (tab) router.keys.pressed.push_back(key::Tab);
            router.activity = true;
        }
        if (result == kTextEnded || result == kTextCancelled) {
            // Clearing both ids keeps the next call from reporting a second end or reopening the
            // edit.
            edit.editId = 0;
            router.focusId = 0;
            router.focusText = false;
        }
    }

    // Drawing.
    const bool editingNow = edit.editId == id && router.focusId == id;
    Color border = ControlBorder;
    Color fill = Recessed;
    // The first match wins: disabled, then error, then editing, then hover. A field with an error
    // keeps its error border even while it is edited.
    if (!options.enabled) {
        fill = PanelBg;
        border = kTextDisabledBorder;
    } else if (!options.error.empty()) {
        border = Error;
    } else if (editingNow) {
        border = Focus;
    } else if (hovered) {
        border = HoverBorder;
    }
    ui.Frame(x, y, w, h, 2.0f, fill, border);
    if (options.icon >= 0) {
        ui.Icon(options.icon, x + 14.0f, y + h / 2.0f, 14.0f,
                editingNow ? TextSecondary : TextMuted);
    }

    // The clip is pushed on a copy, so the caller's UI keeps its own clip values; PopClip below
    // must be called on the same copy.
    UI clipped(ui);
    clipped.PushClip(textX - 1.0f, y + 1.0f, textW + 2.0f, h - 2.0f);
    const float rowY = y + (h - ui.FontSize(kTextSize)) / 2.0f;
    if (!editingNow) {
        if (text.empty()) {
            clipped.Text(options.placeholder, textX, rowY, kTextSize,
                         options.enabled ? TextMuted : TextDisabled);
        } else {
            // Outside an edit the text is shortened with an ellipsis; while editing it is scrolled
            // instead.
            clipped.Text(ui.Fit(text, textW, kTextSize), textX, rowY, kTextSize,
                         options.enabled ? Text : TextDisabled);
        }
    } else {
        edit.caret = ClampOffset(text, edit.caret);
        edit.anchor = ClampOffset(text, edit.anchor);
        const std::string_view view(text);
        const float caretX =
            ui.Width(view.substr(0, static_cast<std::size_t>(edit.caret)), kTextSize);
        // Scrolls just far enough to keep the caret 2 units inside the right edge: with textW 148,
        // caretX 200 and scroll 0, scroll becomes 54 and the caret shows at 146.
        if (caretX - edit.scroll > textW - 2.0f) edit.scroll = caretX - textW + 2.0f;
        // A caret left of the view is brought to the left edge.
        if (caretX - edit.scroll < 0.0f) edit.scroll = caretX;
        // Comes last so that it overrides both: a text that fits is shown from its start, even
        // after deletions left an old scroll behind.
        if (ui.Width(view, kTextSize) <= textW) edit.scroll = 0.0f;
        const int selStart = std::min(edit.caret, edit.anchor);
        const int selEnd = std::max(edit.caret, edit.anchor);
        if (selStart != selEnd) {
            const float sx =
                ui.Width(view.substr(0, static_cast<std::size_t>(selStart)), kTextSize);
            const float sw = ui.Width(view.substr(static_cast<std::size_t>(selStart),
                                                  static_cast<std::size_t>(selEnd - selStart)),
                                      kTextSize);
            // Drawn before the text, which would otherwise be covered by the highlight.
            clipped.Box(textX + sx - edit.scroll, y + 3.0f, sw, h - 6.0f, Primary);
        }
        // Drawn unclipped by width: the clip rectangle cuts the run instead.
        UI raw(clipped);
        // With `clipping` set, UI::Text would shorten the run with an ellipsis, and the glyphs
        // would no longer match the caret and selection offsets.
        raw.clipping = false;
        raw.Text(text, textX - edit.scroll, rowY, kTextSize, Text);
        CaretBar(ui, textX + caretX - edit.scroll, y + 4.0f, h - 8.0f);
    }
    clipped.PopClip();

    if (clearShows) {
        ui.Icon(29, x + w - 13.0f, y + h / 2.0f, 12.0f, clearHovered ? Text : TextMuted);
        ui.Tip("Limpar", clearX, y, 20.0f, h);
    }
    // The message lies below the field's own rectangle, so a layout has to leave about 18 units
    // free under a field that can show an error.
    if (!options.error.empty()) {
        ui.Icon(91, x + 7.0f, y + h + 9.0f, 12.0f, Error);
        ui.Text(ui.Fit(options.error, w - 18.0f, 12.0f), x + 17.0f, y + h + 2.0f, 12.0f, Error);
    }
    // The clear button lies inside the field, so it has to be tested first to get its own cursor.
    if (clearHovered) {
        SetCursor(kCursorHand);
    } else if (hovered && options.enabled) {
        SetCursor(kCursorText);
    }
    // The tooltip shows beside the field's error line, never over it.
    const Rectangle errorLine = options.error.empty() ? Rectangle{} : Rectangle{x, y + h, w, 18.0f};
    ui.Tip(options.tooltip, x, y, w, h, errorLine);
    return result;
}

// A TextField preset. The limit of 64 characters holds for what is typed or pasted; a longer
// string passed in is not cut. A click places the caret instead of selecting all.
int SearchField(const UI& ui, std::uint64_t id, std::string& text, float x, float y, float w,
                float h, std::string_view placeholder) {
    TextFieldOptions options;
    options.placeholder.assign(placeholder);
    options.maxChars = 64;
    options.icon = 8;
    options.clearButton = true;
    options.selectAllOnFocus = false;
    return TextField(ui, id, text, x, y, w, h, options);
}

// Only prepares the edit: the field with this id opens it in its next TextField call, which also
// takes the copy that Escape restores.
void FocusText(const UI& ui, std::uint64_t id, bool selectAll) {
    if (!ui.shared) return;
    TextEditState& edit = ui.shared->textEdit;
    // With no edit open, the field opens afresh even if it was being edited already, so the new
    // selection request takes effect.
    edit.editId = 0;
    edit.caret = 0;
    edit.anchor = 0;
    edit.startText.clear();
    edit.scroll = 0.0f;
    edit.dragging = false;
    InputRouter& router = ui.shared->router;
    router.focusId = id;
    router.focusText = true;
    router.focusVisible = false;
    edit.focusRequested = true;
    edit.selectAllRequested = selectAll;
}

// Tells about focus, not about an open edit, so it is already true right after FocusText.
bool TextFocused(const UI& ui, std::uint64_t id) {
    if (!ui.shared) return false;
    return ui.shared->router.focusId == id && ui.shared->router.focusText;
}

// Looks like a TextField but edits nothing: the caller owns the typing and says through `active`
// whether a caret shows, fixed at the end of the text. Returns true on the frame of a press inside
// it.
bool TextDisplay(const UI& ui, std::string_view text, std::string_view placeholder, bool active,
                 float x, float y, float w, float h, int icon, std::string_view tooltip) {
    const bool hovered = ui.Hover(x, y, w, h);
    ui.Frame(x, y, w, h, 2.0f, Recessed, active ? Focus : (hovered ? HoverBorder : ControlBorder));
    float textX = x + 6.0f;
    float textW = std::max(4.0f, w - 12.0f);
    if (icon >= 0) {
        ui.Icon(icon, x + 14.0f, y + h / 2.0f, 14.0f, active ? TextSecondary : TextMuted);
        // The same insets as a TextField with an icon: 6 + 20 on the left, 12 + 20 off the width.
        textX = x + 26.0f;
        textW = std::max(4.0f, w - 32.0f);
    }
    UI clipped(ui);
    clipped.PushClip(textX - 1.0f, y + 1.0f, textW + 2.0f, h - 2.0f);
    UI raw(clipped);
    raw.clipping = false;
    const float rowY = y + (h - ui.FontSize(kTextSize)) / 2.0f;
    if (!text.empty() || active) {
        const float width = ui.Width(text, kTextSize);
        // Moves a long text left so that its end stays visible, with 3 units left for the caret:
        // width 200 in 148 shifts by 55 and ends at 145.
        const float shift = std::max(0.0f, width - textW + 3.0f);
        raw.Text(text, textX - shift, rowY, kTextSize, Text);
        if (active) CaretBar(ui, textX + width - shift, y + 4.0f, h - 8.0f);
        // Set 3 units to the right so that the caret at the start does not touch the placeholder.
        if (text.empty()) raw.Text(placeholder, textX + 3.0f, rowY, kTextSize, TextDisabled);
    } else {
        raw.Text(placeholder, textX, rowY, kTextSize, TextMuted);
    }
    clipped.PopClip();
    bool clicked = false;
    if (hovered) {
        SetCursor(kCursorText);
        clicked = ui.LeftPressed();
        // Marks the press as used; without shared state the click is still returned.
        if (clicked && ui.shared) ui.shared->pointerTaken = true;
    }
    ui.Tip(tooltip, x, y, w, h);
    return clicked;
}

}  // namespace quorin::editor::tk
