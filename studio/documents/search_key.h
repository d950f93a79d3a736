#pragma once
// The editor's text functions. The key its searches compare on: lower case, with the accented
// Latin letters of Portuguese and its neighbours reduced to their base letter,
// so that "Câmera", "CAMERA" and "câmera" all give "camera". Pure; any thread.

#include <cstddef>
#include <string>
#include <string_view>

namespace quorin::editor {

// Never longer than `input`; bytes it does not fold pass unchanged.
std::string SearchKey(std::string_view input);
// Appends the key of `input` to `key`: the same folding, for callers that fold
// many texts into one reused buffer.
void AppendSearchKey(std::string& key, std::string_view input);

// Removes the last UTF-8 character of `text` whole (nothing when empty).
void DropLastUtf8Character(std::string& text);
// The characters of a UTF-8 text: its bytes that do not continue one.
std::size_t Utf8CharacterCount(std::string_view text);

}  // namespace quorin::editor
