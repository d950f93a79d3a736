#pragma once
// The rule by which the log panel follows its newest line, apart from the
// drawing so it reads (and tests) on its own.

namespace quorin::editor {

// The log's scroll offset before its view opens. A reader at the end (the
// offset at least the previous frame's content height less the view less 40)
// is moved to the end of `lines` rows 20 high (plus 8); one who scrolled
// further up keeps the offset.
float LogFollow(float offset, float previousContent, float view, int lines);

}  // namespace quorin::editor
