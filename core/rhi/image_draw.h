#pragma once
// Making simple images and drawing into the base level of an existing one:
// solid and chequered images, vertical flip, crop, one pixel and filled
// rectangles, discs and triangles. No state; any thread.

#include "core/foundation/math_types.h"
#include "core/rhi/image.h"

namespace quorin::core {

// A new RGBA8 image of one level with every pixel the colour; empty (null
// data, zero size) when width x height is not positive or too large.
Image SolidImage(int width, int height, Color colour);
// A new RGBA8 image of alternating cells: (x / cell width + y / cell height)
// even gives the first colour. A cell side below 1 gives an empty image.
Image CheckerImage(int width, int height, int cellWidth, int cellHeight, Color first, Color second);

// Mirrors the base level top to bottom; the result holds that level only.
// Compressed images are left alone with a warning.
void FlipImageVertically(Image* image);
// Keeps the part of the base level inside the rectangle, clipped to the image.
// A rectangle that leaves nothing after clipping is refused with a warning, as
// are compressed images. The result holds the base level only.
void CropImage(Image* image, Rectangle rectangle);

// Writes one base-level pixel in the image's own format by the same rules as
// ConvertImage from RGBA8; outside positions and compressed images are ignored.
void SetImagePixel(Image* image, int x, int y, Color colour);
// Fills the rectangle clipped to the image. The first pixel is written even
// when the clipped width or height is 0.
void FillImageRect(Image* image, Rectangle rectangle, Color colour);
// Fills a disc from horizontal spans; a negative radius draws nothing.
void FillImageCircle(Image* image, int centreX, int centreY, int radius, Color colour);
// Fills the pixels inside the triangle (either winding) by edge functions.
void FillImageTriangle(Image* image, Vector2 a, Vector2 b, Vector2 c, Color colour);

}  // namespace quorin::core
