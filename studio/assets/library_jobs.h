#pragma once
// The sentences and card places of the library's background jobs, apart from
// the editor object so the suites check them directly.

#include <string>
#include <vector>

#include "core/foundation/math_types.h"

namespace quorin::authoring {
struct Outcome;
}

namespace quorin::editor {

// The status sentence of an ended import job: up to four package ids, then
// up to three reasons of the models left out.
std::string DescribeImport(const authoring::Outcome& out);
// The status sentence of an ended grouping job.
std::string DescribeComposition(const authoring::Outcome& out);
// The places of up to `count` import cards in the view, newest first (lowest);
// none in a view narrower than 336, and none whose top passes view top + 40.
std::vector<Rectangle> ImportCardPlaces(Rectangle view, int count);
// The part of the view the cards stand in: above the drawer when it lies open
// over the view's foot, else the whole view.
Rectangle ImportCardView(Rectangle view, Rectangle drawer);
// "Na fila", a whole percentage up to 99 %, or "Publicando" from 99.9 %.
std::string ImportCardFigure(float progress);

}  // namespace quorin::editor
