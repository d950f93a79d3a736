// The brand's marks, drawn with the image library's shape fills on a canvas
// four times larger and shrunk to size, which smooths their edges. The mark
// is a ring with a tail (the Q of the name) holding a wave; the name is set
// in block letters made of the same fills.

#include <algorithm>
#include <cstdlib>

#include "asset_pipeline/pictures/picture_noise.h"
#include "asset_pipeline/pictures/pictures.h"
#include "core/foundation/libm.h"
#include "core/rhi/image_draw.h"
#include "core/rhi/image_edit.h"

namespace quorin::core::picture_detail {
namespace {

namespace noise = picture_noise;

constexpr int kSuper = 4;
constexpr Color kClear{0, 0, 0, 0};
constexpr Color kInk{255, 255, 255, 255};
constexpr Color kNeutral{232, 234, 238, 255};

float Clamp01(float x) { return std::clamp(x, 0.0f, 1.0f); }

// The cast truncates toward zero, so a negative input leaves a negative rest that is lifted by
// one: -0.25 gives 0.75.
float Fract(float x) {
    const float t = static_cast<float>(static_cast<int>(x));
    const float f = x - t;
    return f < 0.0f ? f + 1.0f : f;
}

// Clamps first, since converting an out-of-range float to a byte is undefined. 0.5 becomes 128.
unsigned char Byte(float unit) { return static_cast<unsigned char>(Clamp01(unit) * 255.0f + 0.5f); }

// Rounds half up for values from 0 upward, which canvas coordinates are; the cast truncates, so
// -1.2 would give 0.
int Round(float x) { return static_cast<int>(x + 0.5f); }

void Rect(Image* image, float x, float y, float w, float h, Color colour) {
    if (w <= 0.0f || h <= 0.0f) return;
    FillImageRect(image, Rectangle{x, y, w, h}, colour);
}

// Centre and radius snap to whole canvas pixels, a quarter of a pixel in the final picture.
void Disc(Image* image, float cx, float cy, float r, Color colour) {
    FillImageCircle(image, Round(cx), Round(cy), Round(r), colour);
}

// The hole is cut by filling with the transparent colour, so it erases whatever was there. Draw a
// ring before anything that lies inside it.
void Ring(Image* image, float cx, float cy, float r, float stroke, Color colour) {
    Disc(image, cx, cy, r, colour);
    Disc(image, cx, cy, r - stroke, kClear);
}

// A band of the given thickness (measured across x) between two points.
void Slant(Image* image, Vector2 top, Vector2 bottom, float thickness, Color colour) {
    // The top and bottom edges stay level, so the band ends flush with a letter's top and base
    // line. The two triangles share the diagonal from a to c.
    const Vector2 a{top.x, top.y}, b{top.x + thickness, top.y};
    const Vector2 c{bottom.x + thickness, bottom.y}, d{bottom.x, bottom.y};
    FillImageTriangle(image, a, b, c, colour);
    FillImageTriangle(image, a, c, d, colour);
}

// A band of the given width along the segment from p to q.
void Bar(Image* image, Vector2 p, Vector2 q, float width, Color colour) {
    const float dx = q.x - p.x, dy = q.y - p.y;
    const float length = quorin_libm_sqrtf(dx * dx + dy * dy);
    // Two equal points have no direction, and the division below would be by zero.
    if (length <= 0.0f) return;
    // The segment's normal scaled to half the width. From (0,0) to (10,0) with width 4 it is
    // (0,2), giving corners (0,2), (10,2), (10,-2) and (0,-2).
    const float nx = -dy / length * width * 0.5f, ny = dx / length * width * 0.5f;
    const Vector2 a{p.x + nx, p.y + ny}, b{q.x + nx, q.y + ny};
    const Vector2 c{q.x - nx, q.y - ny}, d{p.x - nx, p.y - ny};
    FillImageTriangle(image, a, b, c, colour);
    FillImageTriangle(image, a, c, d, colour);
}

// The mark centred at (cx, cy), `r` its ring's outer radius.
void Mark(Image* image, float cx, float cy, float r, Color colour) {
    const float stroke = 0.3f * r;
    // The ring comes first because its cut-out would erase the tail and the wave. The tail starts
    // about 0.59r from the centre, inside the 0.7r hole, so it crosses the full stroke of the
    // ring.
    Ring(image, cx, cy, r, stroke, colour);
    // The tail leaves the ring at its lower right, past the rim.
    Bar(image, Vector2{cx + 0.42f * r, cy + 0.42f * r}, Vector2{cx + 1.08f * r, cy + 1.08f * r},
        stroke, colour);
    // The wave across the ring's hole, drawn with a round brush.
    const float inner = r - stroke;
    const float brush = 0.12f * r;
    // The 97 discs are about 0.009r apart with a radius of 0.12r, so they merge into one line. It
    // spans 0.434r to each side, and with the brush 0.554r, which stays inside the 0.7r hole. The
    // sine is subtracted because y grows downward: the left half rises and the right half dips.
    for (int i = 0; i <= 96; ++i) {
        const float t = static_cast<float>(i) / 96.0f;
        const float x = cx - 0.62f * inner + 1.24f * inner * t;
        const float y = cy + 0.08f * r - 0.16f * r * quorin_libm_sinf(6.2831853f * t);
        Disc(image, x, y, brush, colour);
    }
}

// A picture drawn at kSuper times the size, shrunk with alpha-weighted
// filtering to the final size.
Image Shrunk(Image big, int width, int height) {
    // Works on the handle passed in and returns it, so ownership of the pixels moves to the result
    // and the caller must not use its own handle again.
    ResizeImage(&big, width, height);
    return big;
}

Image Canvas(int width, int height) { return SolidImage(width * kSuper, height * kSuper, kClear); }

// The letters of the name, each in the box from x, `top` to `bottom`;
// returns the x after the letter.
struct Letters {
    Image* image;
    // In canvas pixels, already multiplied by kSuper.
    float top, bottom, stroke;
    Color colour;

    float Height() const { return bottom - top; }

    // The tail dips 0.1r below the base line and, by its thickness, reaches a little past the
    // returned x. The gap before the next letter has to absorb that.
    float Q(float x) {
        const float r = 0.5f * Height();
        Ring(image, x + r, top + r, r, stroke, colour);
        Bar(image, Vector2{x + 1.25f * r, top + 1.25f * r},
            Vector2{x + 2.0f * r, bottom + 0.1f * r}, stroke, colour);
        return x + 2.0f * r;
    }
    float O(float x) {
        const float r = 0.5f * Height();
        Ring(image, x + r, top + r, r, stroke, colour);
        return x + 2.0f * r;
    }
    // A ring forms the bottom; its upper half is wiped and two stems take its place. The wipe
    // covers the letter's full width, so it must come before the stems. They run one pixel further
    // down to hide a seam where the ring's centre was rounded.
    float U(float x, float w) {
        const float r = 0.5f * w;
        const float cy = bottom - r;
        Ring(image, x + r, cy, r, stroke, colour);
        Rect(image, x, top, w, cy - top, kClear);
        Rect(image, x, top, stroke, cy - top + 1.0f, colour);
        Rect(image, x + w - stroke, top, stroke, cy - top + 1.0f, colour);
        return x + w;
    }
    // The ring becomes the bowl once its left half is wiped, and the stem, the two bars and the
    // leg are drawn over the cleared area, so the wipe has to stay ahead of them. The leg starts
    // inside the middle bar and its right edge ends exactly at x + w.
    float R(float x, float w) {
        const float bowl = 0.29f * Height();
        const float cx = x + w - bowl;
        const float cy = top + bowl;
        Ring(image, cx, cy, bowl, stroke, colour);
        Rect(image, x, top, cx - x, 2.0f * bowl + 1.0f, kClear);
        Rect(image, x, top, stroke, Height(), colour);
        Rect(image, x, top, cx - x + 1.0f, stroke, colour);
        Rect(image, x, top + 2.0f * bowl - stroke, cx - x + 1.0f, stroke, colour);
        Slant(image, Vector2{cx - 0.6f * stroke, top + 2.0f * bowl - stroke},
              Vector2{x + w - 1.1f * stroke, bottom}, 1.1f * stroke, colour);
        return x + w;
    }
    float I(float x) {
        Rect(image, x, top, stroke, Height(), colour);
        return x + stroke;
    }
    float N(float x, float w) {
        Rect(image, x, top, stroke, Height(), colour);
        Rect(image, x + w - stroke, top, stroke, Height(), colour);
        // The lower end is set back by the band's own thickness, so the diagonal's right edge
        // meets the outer edge of the right stem.
        Slant(image, Vector2{x, top}, Vector2{x + w - 1.15f * stroke, bottom}, 1.15f * stroke,
              colour);
        return x + w;
    }
};

struct Rgb {
    float r, g, b;
};

// Does not clamp t; values outside 0 to 1 run past the two colours.
Rgb Mix(Rgb a, Rgb b, float t) {
    return Rgb{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

}  // namespace

Image Emblem(int size) {
    Image big = Canvas(size, size);
    const float c = 0.5f * static_cast<float>(size * kSuper);
    // The centre sits up and left of the middle to make room for the tail, which reaches about
    // 1.19 radii to the right. That leaves 0.21c free on the left and about 0.17c on the right.
    Mark(&big, c - 0.05f * c, c - 0.05f * c, 0.74f * c, kNeutral);
    return Shrunk(big, size, size);
}

Image Icon(int size) {
    const int canvas = size * kSuper;
    const float side = static_cast<float>(canvas);
    // The tile: a rounded square, shaded from the top down like deep water.
    Image big = Canvas(size, size);
    const float inset = 0.04f * side, radius = 0.2f * side;
    const float lo = inset, hi = side - inset;
    // Two crossed bars and four corner discs make the rounded square. Only its coverage counts
    // here, as the pixel loop below replaces the ink colour.
    Rect(&big, lo + radius, lo, hi - lo - 2.0f * radius, hi - lo, kInk);
    Rect(&big, lo, lo + radius, hi - lo, hi - lo - 2.0f * radius, kInk);
    for (const float cx : {lo + radius, hi - radius})
        for (const float cy : {lo + radius, hi - radius}) Disc(&big, cx, cy, radius, kInk);
    // The mark gets a canvas of its own because its ring cuts with transparency and would punch a
    // hole through the tile.
    Image mark = Canvas(size, size);
    const float c = 0.5f * side;
    Mark(&mark, c - 0.04f * c, c - 0.04f * c, 0.58f * c, kInk);
    auto* tile = static_cast<unsigned char*>(big.data);
    const auto* ink = static_cast<const unsigned char*>(mark.data);
    const Rgb top{0.13f, 0.47f, 0.60f}, bottom{0.04f, 0.15f, 0.25f};
    for (int y = 0; y < canvas; ++y) {
        const Rgb shade = Mix(top, bottom, static_cast<float>(y) / side);
        for (int x = 0; x < canvas; ++x) {
            // Both canvases have the same size and four bytes per pixel, so one offset serves
            // both. The cast keeps the product out of int.
            unsigned char* p = tile + 4 * (static_cast<std::size_t>(y) * canvas + x);
            // Outside the tile the pixels stay transparent, and any part of the mark there is
            // dropped.
            if (p[3] == 0) continue;
            const bool inked = ink[4 * (static_cast<std::size_t>(y) * canvas + x) + 3] != 0;
            p[0] = inked ? 240 : Byte(shade.r);
            p[1] = inked ? 246 : Byte(shade.g);
            p[2] = inked ? 250 : Byte(shade.b);
        }
    }
    // Only the mark's pixels are released; the tile's pass to the caller through Shrunk.
    FreeImage(mark);
    return Shrunk(big, size, size);
}

Image Lockup(int width, int height) {
    Image big = Canvas(width, height);
    const float h = static_cast<float>(height * kSuper);
    Mark(&big, 0.46f * h, 0.46f * h, 0.38f * h, kNeutral);
    Letters letters{&big, 0.27f * h, 0.73f * h, 0.08f * h, kNeutral};
    const float gap = 0.07f * h;
    // The whole layout scales with the height. The name runs from 1.05h to 3.50h, so the width
    // must be at least 3.5 times the height or the last letters are cut off.
    float x = 1.05f * h;
    x = letters.Q(x) + gap;
    x = letters.U(x, 0.36f * h) + gap;
    x = letters.O(x) + gap;
    x = letters.R(x, 0.36f * h) + gap;
    x = letters.I(x) + gap;
    letters.N(x, 0.38f * h);
    return Shrunk(big, width, height);
}

Image SplashBackground(int width, int height) {
    Image image = SolidImage(width, height, Color{0, 0, 0, 255});
    // A failed allocation is passed on as an image without data, for the caller to test.
    if (image.data == nullptr) return image;
    auto* out = static_cast<unsigned char*>(image.data);
    const Rgb sky{0.06f, 0.09f, 0.13f}, deep{0.03f, 0.13f, 0.19f}, glow{0.16f, 0.42f, 0.50f};
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Sampled at pixel centres, so u and v stay strictly between 0 and 1.
            const float u = (static_cast<float>(x) + 0.5f) / w;
            const float v = (static_cast<float>(y) + 0.5f) / h;
            Rgb c = Mix(sky, deep, v);
            // A soft light over the horizon, right of where the name sits.
            const float dx = (u - 0.72f) * 1.6f, dy = (v - 0.52f) * 3.2f;
            c = Mix(c, glow, 0.55f * quorin_libm_expf(-(dx * dx + dy * dy)));
            // Rows of swells, each lit along its crest and darker below it.
            for (int k = 0; k < 5; ++k) {
                // The resting lines lie at 0.56, 0.66, 0.76, 0.86 and 0.96 of the height, from the
                // farthest swell to the nearest.
                const float base = 0.56f + 0.1f * static_cast<float>(k);
                const float crest = base +
                                    0.025f * quorin_libm_sinf(6.2831853f * (1.5f + 0.5f * k) * u +
                                                              1.7f * static_cast<float>(k)) +
                                    0.02f * noise::Fractal(u, 0.5f, 3, 1, 3, 0.5f,
                                                           71u + static_cast<std::uint32_t>(k));
                const float below = v - crest;
                // The darkening adds up from swell to swell: under all five only 0.72^5, about
                // 0.19, of the earlier colour would be left without the crest light.
                if (below > 0.0f) c = Mix(c, deep, 0.28f);
                // Measured in pixels, so the lit line is equally thin at any picture height. It
                // fades to nothing 2.5 pixels from the crest, and is weaker on nearer swells and
                // stronger to the right.
                const float edge = quorin_libm_fabsf(below) * h;
                if (edge < 2.5f) {
                    const float lit = (1.0f - edge / 2.5f) * (0.35f - 0.05f * k) * (0.4f + u);
                    c = Mix(c, glow, Clamp01(lit));
                }
            }
            // Darker on the left, under the name and the icon.
            const float keep = 0.62f + 0.38f * u;
            unsigned char* p = out + 4 * (static_cast<std::size_t>(y) * width + x);
            p[0] = Byte(c.r * keep);
            p[1] = Byte(c.g * keep);
            p[2] = Byte(c.b * keep);
        }
    }
    // Drops the alpha only now, because the loop above steps four bytes per pixel.
    ConvertImage(&image, PIXELFORMAT_UNCOMPRESSED_R8G8B8);
    return image;
}

Image ModuleBackground(int size, int module) {
    // One hue per module row: editor, runtime, renderer, physics, assets, servers.
    static const Rgb kDark[6] = {{0.05f, 0.16f, 0.12f}, {0.20f, 0.10f, 0.04f},
                                 {0.13f, 0.07f, 0.20f}, {0.20f, 0.06f, 0.07f},
                                 {0.05f, 0.10f, 0.22f}, {0.04f, 0.16f, 0.18f}};
    static const Rgb kLight[6] = {{0.20f, 0.52f, 0.36f}, {0.74f, 0.42f, 0.16f},
                                  {0.47f, 0.30f, 0.70f}, {0.70f, 0.25f, 0.25f},
                                  {0.22f, 0.42f, 0.76f}, {0.17f, 0.56f, 0.60f}};
    // Keeps both table lookups in range: a module below 0 uses the first row, one above 5 the
    // last.
    const int row = std::clamp(module, 0, 5);
    Image image = SolidImage(size, size, Color{0, 0, 0, 255});
    if (image.data == nullptr) return image;
    auto* out = static_cast<unsigned char*>(image.data);
    const float s = static_cast<float>(size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const float u = (static_cast<float>(x) + 0.5f) / s;
            const float v = (static_cast<float>(y) + 0.5f) / s;
            // A relief of contour lines over a diagonal light.
            const float height =
                noise::Fractal(u, v, 6, 6, 3, 0.5f, 81u + 13u * static_cast<std::uint32_t>(row));
            // Draws a contour each 0.25 of height. Adding 4 leaves the fraction unchanged.
            const float band = Fract(4.0f * height + 4.0f);
            // Bright where the fraction is near 0 or 1, fading out over 0.06 to both sides: a
            // fraction of 0.03 or 0.97 gives 0.5.
            const float line = 1.0f - Clamp01(std::min(band, 1.0f - band) / 0.06f);
            // The light is strongest at the top left, where u + v is near 0, and the relief adds
            // to it.
            Rgb c = Mix(kDark[row], kLight[row],
                        Clamp01(0.25f + 0.45f * (1.0f - 0.5f * (u + v)) + 0.3f * height));
            c = Mix(c, kLight[row], 0.45f * line);
            unsigned char* p = out + 4 * (static_cast<std::size_t>(y) * size + x);
            p[0] = Byte(c.r);
            p[1] = Byte(c.g);
            p[2] = Byte(c.b);
        }
    }
    ConvertImage(&image, PIXELFORMAT_UNCOMPRESSED_R8G8B8);
    return image;
}

}  // namespace quorin::core::picture_detail
