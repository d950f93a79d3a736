#pragma once
// The key the editor's searches compare on: lower case, with the accented
// Latin letters of Portuguese and its neighbours reduced to their base letter,
// so that "Câmera", "CAMERA" and "câmera" all give "camera". Pure; any thread.

#include <string>
#include <string_view>

namespace quorin::editor {

// Never longer than `input`; bytes it does not fold pass unchanged.
std::string SearchKey(std::string_view input);

}  // namespace quorin::editor
