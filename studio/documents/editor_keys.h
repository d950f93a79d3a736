#pragma once
// The key codes the editor's frame update tests: printable keys are their
// upper-case ASCII codes, the rest those of the platform input device, and
// the test of a key against a host's injected key list.

#include <algorithm>
#include <vector>

namespace quorin::editor::keys {

inline constexpr int Esc = 256, Enter = 257, Tab = 258, Backspace = 259, Delete = 261, Right = 262,
                     Left = 263, Down = 264, Up = 265, PageUp = 266, PageDown = 267, F1 = 290,
                     F4 = 293, Kp1 = 321, Kp3 = 323, Kp5 = 325, Kp7 = 327, KpMinus = 333,
                     KpPlus = 334, KpEnter = 335, LeftShift = 340, LeftCtrl = 341, RightShift = 344,
                     RightCtrl = 345;

}  // namespace quorin::editor::keys

namespace quorin::editor {

// Whether `key` is in `keys` (an injected frame's pressed or down keys).
inline bool InList(const std::vector<int>& keys, int key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

}  // namespace quorin::editor
