#pragma once
// The editor's own list of its keyboard and mouse shortcuts, as the person
// reads them: 9 groups, 73 rows. Texts only; nothing dispatches input from
// them. Built once on first use and never changed; any thread.

#include <string>
#include <string_view>
#include <vector>

namespace quorin::editor {

struct ShortcutRow {
    std::string keys;
    std::string description;
};

struct ShortcutGroup {
    std::string title;
    std::vector<ShortcutRow> rows;
};

// The fixed table, in display order.
const std::vector<ShortcutGroup>& ShortcutSheet();
// True when a row's keys equal the text byte for byte, or a row's "1-9" at
// position p stands for the text's single digit 1 to 9 after the same p bytes.
bool ShortcutListed(std::string_view keys);
// ASCII letters lowered; every other byte, accented letters included, kept.
std::string ShortcutFolded(std::string_view text);

// How the sheet's groups are laid out for a filter at a canvas width.
struct ShortcutLayout {
    float width = 0.0f;  // the dialog's
    int columns = 1;
    float columnWidth = 0.0f;
    struct Placed {
        int group = 0;          // index in ShortcutSheet()
        std::vector<int> rows;  // matching rows, in table order
        int column = 0;
        float top = 0.0f;  // from the scroll area's top
    };
    std::vector<Placed> groups;
    float contentHeight = 40.0f;
};
ShortcutLayout LayoutShortcuts(float canvasWidth, std::string_view filter);

}  // namespace quorin::editor
