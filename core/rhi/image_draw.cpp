// Solid and chequered images and the drawing operations on the base level.
// Every pixel is written through the conversion rules of image_convert.cpp,
// so a drawn pixel equals a converted RGBA8 pixel of the same colour.
#include "core/rhi/image_draw.h"

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/platform/log.h"
#include "core/rhi/image_edit.h"

namespace quorin::core {
namespace {

using platform::LogLevel;
using platform::LogMessage;

constexpr int kLastUncompressed = PIXELFORMAT_UNCOMPRESSED_R16G16B16A16;

// Bytes of width x height RGBA8 pixels; 0 when not positive or beyond what an
// image's int sizes can address.
std::size_t RgbaBytes(int width, int height) {
    if (width <= 0 || height <= 0) return 0;
    const std::uint64_t bytes = std::uint64_t(width) * std::uint64_t(height) * 4u;
    return bytes > std::uint64_t(INT_MAX) ? 0 : std::size_t(bytes);
}

bool Empty(const Image* image) {
    return image == nullptr || image->data == nullptr || image->width <= 0 || image->height <= 0;
}

int BytesPerPixel(int format) { return PixelDataSize(1, 1, format); }

// Bytes per pixel of an image whose base level is about to be rewritten, after
// warning about the levels that will be dropped; 0, with a warning for a
// compressed format, when the pixels cannot be rewritten.
int BaseLevelBytesPerPixel(const Image* image) {
    if (image->mipmaps > 1) {
        LogMessage(LogLevel::Warning, "Image manipulation only applied to base mipmap level");
    }
    if (image->format > kLastUncompressed) {
        LogMessage(LogLevel::Warning, "Image manipulation not supported for compressed formats");
        return 0;
    }
    return BytesPerPixel(image->format);
}

// Triangle corners can be anything a caller computed: huge values are brought
// into a range where integer conversion is defined and the edge sums cannot
// overflow (NaN is refused before).
float Tame(float v) {
    constexpr float kLimit = 1.0e8f;
    if (v > kLimit) return kLimit;
    if (v < -kLimit) return -kLimit;
    return v;
}

bool Finite(const Rectangle& r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) &&
           std::isfinite(r.height);
}

}  // namespace

Image SolidImage(int width, int height, Color colour) {
    const std::size_t bytes = RgbaBytes(width, height);
    if (bytes == 0) return Image{};
    auto* pixels = static_cast<unsigned char*>(std::calloc(bytes, 1));
    if (pixels == nullptr) return Image{};
    for (std::size_t i = 0; i < bytes; i += 4) {
        pixels[i] = colour.r;
        pixels[i + 1] = colour.g;
        pixels[i + 2] = colour.b;
        pixels[i + 3] = colour.a;
    }
    return Image{pixels, width, height, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8};
}

Image CheckerImage(int width, int height, int cellWidth, int cellHeight, Color first,
                   Color second) {
    const std::size_t bytes = RgbaBytes(width, height);
    if (bytes == 0 || cellWidth < 1 || cellHeight < 1) return Image{};
    auto* pixels = static_cast<unsigned char*>(std::malloc(bytes));
    if (pixels == nullptr) return Image{};
    unsigned char* p = pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x, p += 4) {
            const Color& c = ((x / cellWidth + y / cellHeight) % 2 == 0) ? first : second;
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = c.a;
        }
    }
    return Image{pixels, width, height, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8};
}

void FlipImageVertically(Image* image) {
    if (Empty(image)) return;
    const int bpp = BaseLevelBytesPerPixel(image);
    if (bpp == 0) return;
    const std::size_t row = std::size_t(image->width) * std::size_t(bpp);
    auto* flipped = static_cast<unsigned char*>(std::malloc(row * std::size_t(image->height)));
    if (flipped == nullptr) return;
    const auto* source = static_cast<const unsigned char*>(image->data);
    for (int y = 0; y < image->height; ++y) {
        std::memcpy(flipped + std::size_t(y) * row,
                    source + std::size_t(image->height - 1 - y) * row, row);
    }
    std::free(image->data);
    image->data = flipped;
    // Only the base level was kept; claiming more would read past the block.
    image->mipmaps = 1;
}

void CropImage(Image* image, Rectangle rect) {
    if (Empty(image)) return;
    // Clipping runs in double so any finite rectangle clips exactly; only
    // the clipped values, which lie within the image, become integers.
    const double w = image->width;
    const double h = image->height;
    double x = rect.x, y = rect.y, rw = rect.width, rh = rect.height;
    bool inside = Finite(rect);
    if (inside) {
        if (x < 0) {
            rw += x;
            x = 0;
        }
        if (y < 0) {
            rh += y;
            y = 0;
        }
        if (x + rw > w) rw = w - x;
        if (y + rh > h) rh = h - y;
        // A rectangle with nothing left inside the image would make an image
        // without pixels; it is refused like one lying wholly outside.
        inside = x <= w && y <= h && rw >= 1 && rh >= 1;
    }
    if (!inside) {
        LogMessage(LogLevel::Warning, "IMAGE: Failed to crop, rectangle out of bounds");
        return;
    }
    const int bpp = BaseLevelBytesPerPixel(image);
    if (bpp == 0) return;
    const int x0 = int(x);
    const int y0 = int(y);
    const int cw = int(rw);
    const int ch = int(rh);
    const int y1 = int(y + rh);
    const std::size_t outRow = std::size_t(cw) * std::size_t(bpp);
    auto* cropped = static_cast<unsigned char*>(std::calloc(outRow * std::size_t(ch), 1));
    if (cropped == nullptr) return;
    const auto* source = static_cast<const unsigned char*>(image->data);
    const std::size_t inRow = std::size_t(image->width) * std::size_t(bpp);
    // (int)(y + height) can exceed (int)y + (int)height by one; the block holds
    // (int)height rows, so the copy stops there.
    for (int y = y0, out = 0; y < y1 && out < ch && y < image->height; ++y, ++out) {
        std::memcpy(cropped + std::size_t(out) * outRow,
                    source + std::size_t(y) * inRow + std::size_t(x0) * std::size_t(bpp), outRow);
    }
    std::free(image->data);
    image->data = cropped;
    image->width = cw;
    image->height = ch;
    image->mipmaps = 1;
}

void SetImagePixel(Image* image, int x, int y, Color colour) {
    if (Empty(image) || x < 0 || y < 0 || x >= image->width || y >= image->height) return;
    if (image->format < 1 || image->format > kLastUncompressed) return;
    const int bpp = BytesPerPixel(image->format);
    const float rgba[4] = {float(colour.r) / 255.0f, float(colour.g) / 255.0f,
                           float(colour.b) / 255.0f, float(colour.a) / 255.0f};
    auto* base = static_cast<unsigned char*>(image->data);
    const std::size_t index = std::size_t(y) * std::size_t(image->width) + std::size_t(x);
    detail::StoreNormalised(rgba, 1, image->format, base + index * std::size_t(bpp));
}

void FillImageRect(Image* image, Rectangle rect, Color colour) {
    if (Empty(image)) return;
    // Compressed blocks have no per-pixel bytes to copy.
    if (image->format < 1 || image->format > kLastUncompressed) return;
    if (!Finite(rect)) return;
    const double w = image->width;
    const double h = image->height;
    double x = rect.x, y = rect.y, rw = rect.width, rh = rect.height;
    if (x < 0) {
        rw += x;
        x = 0;
    }
    if (y < 0) {
        rh += y;
        y = 0;
    }
    if (rw < 0) rw = 0;
    if (rh < 0) rh = 0;
    if (x + rw >= w) rw = w - x;
    if (y + rh >= h) rh = h - y;
    if (x >= w || y >= h || x + rw <= 0 || y + rh <= 0) return;
    const int sx = int(x);
    const int sy = int(y);
    SetImagePixel(image, sx, sy, colour);

    const int bpp = BytesPerPixel(image->format);
    const int cw = int(rw);
    const int ch = int(rh);
    auto* base = static_cast<unsigned char*>(image->data);
    const std::size_t stride = std::size_t(image->width) * std::size_t(bpp);
    unsigned char* first = base + std::size_t(sy) * stride + std::size_t(sx) * std::size_t(bpp);
    for (int i = 1; i < cw; ++i)
        std::memcpy(first + std::size_t(i) * std::size_t(bpp), first, std::size_t(bpp));
    const std::size_t rowBytes = std::size_t(cw > 0 ? cw : 0) * std::size_t(bpp);
    for (int j = 1; j < ch; ++j) std::memcpy(first + std::size_t(j) * stride, first, rowBytes);
}

void FillImageCircle(Image* image, int centreX, int centreY, int radius, Color colour) {
    if (radius < 0 || Empty(image)) return;
    long long x = 0;
    long long y = radius;
    long long d = 3 - 2 * static_cast<long long>(radius);
    const float cx = float(centreX);
    const float cy = float(centreY);
    while (y >= x) {
        const float fx = float(x);
        const float fy = float(y);
        FillImageRect(image, Rectangle{cx - fx, cy + fy, 2 * fx, 1}, colour);
        FillImageRect(image, Rectangle{cx - fx, cy - fy, 2 * fx, 1}, colour);
        FillImageRect(image, Rectangle{cx - fy, cy + fx, 2 * fy, 1}, colour);
        FillImageRect(image, Rectangle{cx - fy, cy - fx, 2 * fy, 1}, colour);
        ++x;
        if (d > 0) {
            --y;
            d += 4 * (x - y) + 10;
        } else {
            d += 4 * x + 6;
        }
    }
}

void FillImageTriangle(Image* image, Vector2 a, Vector2 b, Vector2 c, Color colour) {
    if (Empty(image)) return;
    if (image->format < 1 || image->format > kLastUncompressed) return;
    for (const Vector2* v : {&a, &b, &c}) {
        if (!std::isfinite(v->x) || !std::isfinite(v->y)) return;
    }
    a = Vector2{Tame(a.x), Tame(a.y)};
    b = Vector2{Tame(b.x), Tame(b.y)};
    c = Vector2{Tame(c.x), Tame(c.y)};

    using Wide = long long;
    Wide xMin = Wide(std::fmin(a.x, std::fmin(b.x, c.x)));
    Wide yMin = Wide(std::fmin(a.y, std::fmin(b.y, c.y)));
    Wide xMax = Wide(std::fmax(a.x, std::fmax(b.x, c.x)));
    Wide yMax = Wide(std::fmax(a.y, std::fmax(b.y, c.y)));
    if (xMin < 0) xMin = 0;
    if (yMin < 0) yMin = 0;
    if (xMax > image->width) xMax = image->width;
    if (yMax > image->height) yMax = image->height;

    const float area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
    Wide sx1 = Wide(c.y - b.y), sy1 = Wide(b.x - c.x);
    Wide sx2 = Wide(a.y - c.y), sy2 = Wide(c.x - a.x);
    Wide sx3 = Wide(b.y - a.y), sy3 = Wide(a.x - b.x);
    if (area > 0) {
        sx1 = -sx1, sy1 = -sy1, sx2 = -sx2, sy2 = -sy2, sx3 = -sx3, sy3 = -sy3;
    }
    const float fxMin = float(xMin);
    const float fyMin = float(yMin);
    Wide row1 = Wide((fxMin - b.x) * float(sx1) + float(sy1) * (fyMin - b.y));
    Wide row2 = Wide((fxMin - c.x) * float(sx2) + float(sy2) * (fyMin - c.y));
    Wide row3 = Wide((fxMin - a.x) * float(sx3) + float(sy3) * (fyMin - a.y));
    for (Wide y = yMin; y <= yMax; ++y) {
        Wide w1 = row1, w2 = row2, w3 = row3;
        for (Wide x = xMin; x <= xMax; ++x) {
            if (w1 >= 0 && w2 >= 0 && w3 >= 0) SetImagePixel(image, int(x), int(y), colour);
            w1 += sx1;
            w2 += sx2;
            w3 += sx3;
        }
        row1 += sy1;
        row2 += sy2;
        row3 += sy3;
    }
}

}  // namespace quorin::core
