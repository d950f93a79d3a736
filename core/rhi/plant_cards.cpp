// The island search labels each texel once with an explicit stack, so a sheet
// of one huge plant cannot exhaust the call stack.
#include "core/rhi/plant_cards.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <tuple>

#include "core/rhi/image_edit.h"

namespace quorin::core {
namespace {

// Finds the separate plants on a sheet by flood-filling its alpha channel and returns their
// bounding boxes as cards; a second function spreads colour into transparent texels in place. The
// search reads an RGBA8 copy through a raw pointer, so the caller's image stays as it was and the
// copy must live until labelling ends. The boxes then pass a size and shape filter, a cap and a
// sort before being scaled to 0..1. The two functions use different alpha tests: the search needs
// 96, while the bleed takes any nonzero alpha as coloured.
constexpr unsigned char kOpaque = 96;
constexpr std::size_t kMaxCards = 48;

struct Island {
    // Bounds are inclusive texel positions; `texels` counts the patch itself, not the area of its
    // box.
    std::int32_t minX;
    std::int32_t minY;
    std::int32_t maxX;
    std::int32_t maxY;
    std::int32_t texels;
};

// The tuple holds references into the island, so it must not outlive it.
auto PlaceKey(const Island& i) { return std::tie(i.minY, i.minX, i.maxY, i.maxX, i.texels); }

}  // namespace

std::vector<PlantCard> FindPlantCards(const Image& sheet) {
    if (sheet.data == nullptr || sheet.width < 2 || sheet.height < 2) return {};
    Image rgba = CopyImage(sheet);
    ConvertImage(&rgba, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
    if (rgba.data == nullptr || rgba.format != PIXELFORMAT_UNCOMPRESSED_R8G8B8A8) {
        FreeImage(rgba);
        return {};
    }
    const int w = rgba.width;
    const int h = rgba.height;
    const float aspect = float(w) / float(h);
    const std::size_t count = std::size_t(w) * std::size_t(h);
    const auto* px = static_cast<const unsigned char*>(rgba.data);
    auto opaque = [&](std::size_t i) { return px[4 * i + 3] >= kOpaque; };

    // This shortcut also bypasses the shape filter: an opaque 500 x 100 sheet has ratio 5 and
    // would otherwise yield no card.
    bool all = true;
    for (std::size_t i = 0; i < count && all; ++i) all = opaque(i);
    if (all) {
        FreeImage(rgba);
        return {PlantCard{0.0f, 0.0f, 1.0f, 1.0f, aspect}};
    }

    std::vector<std::int32_t> labels(count, -1);
    std::vector<Island> islands;
    std::vector<std::size_t> stack;
    for (std::size_t start = 0; start < count; ++start) {
        if (!opaque(start) || labels[start] != -1) continue;
        const auto index = std::int32_t(islands.size());
        // The bounds start inverted, so the first texel popped sets all four.
        Island island{w, h, -1, -1, 0};
        labels[start] = index;
        stack.push_back(start);
        while (!stack.empty()) {
            const std::size_t t = stack.back();
            stack.pop_back();
            const int x = int(t % std::size_t(w));
            const int y = int(t / std::size_t(w));
            island.minX = std::min(island.minX, x);
            island.minY = std::min(island.minY, y);
            island.maxX = std::max(island.maxX, x);
            island.maxY = std::max(island.maxY, y);
            ++island.texels;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx;
                    const int ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                    const std::size_t n = std::size_t(ny) * std::size_t(w) + std::size_t(nx);
                    if (labels[n] != -1 || !opaque(n)) continue;
                    // Labelling on push rather than on pop keeps a texel from being stacked twice
                    // by different neighbours.
                    labels[n] = index;
                    stack.push_back(n);
                }
            }
        }
        islands.push_back(island);
    }
    // `px` and `opaque` dangle from here on; only the sizes and the islands are used below.
    FreeImage(rgba);

    // The two branches meet smoothly, as 340000 / 20000 is 17; a 2048 x 2048 sheet needs 209
    // texels.
    const std::size_t minimum = count < 340000 ? 16 : count / 20000;
    std::vector<Island> kept;
    for (const Island& i : islands) {
        if (std::size_t(i.texels) < minimum) continue;
        // Width over height of the box, hiding the sheet's `aspect` inside this loop only: 10 x
        // 200 gives 0.05 and is dropped.
        const float aspect = float(i.maxX - i.minX + 1) / float(i.maxY - i.minY + 1);
        if (aspect >= 0.08f && aspect <= 4.0f) kept.push_back(i);
    }
    if (kept.size() > kMaxCards) {
        // Only moves the 48 largest to the front, in no useful order, so the sort below is still
        // needed.
        std::nth_element(kept.begin(), kept.begin() + std::ptrdiff_t(kMaxCards) - 1, kept.end(),
                         [](const Island& a, const Island& b) {
                             // Breaking ties by position keeps the choice independent of how
                             // nth_element shuffles equal sizes.
                             if (a.texels != b.texels) return a.texels > b.texels;
                             return std::tie(a.minY, a.minX, a.maxY, a.maxX) <
                                    std::tie(b.minY, b.minX, b.maxY, b.maxX);
                         });
        kept.resize(kMaxCards);
    }
    std::sort(kept.begin(), kept.end(),
              [](const Island& a, const Island& b) { return PlaceKey(a) < PlaceKey(b); });

    std::vector<PlantCard> cards;
    cards.reserve(kept.size());
    const float fw = float(w);
    const float fh = float(h);
    for (const Island& i : kept) {
        // The + 1 turns the inclusive maximum into an outer edge: columns 20 to 29 of 100 give 0.2
        // to 0.3.
        cards.push_back(PlantCard{float(i.minX) / fw, float(i.minY) / fh, float(i.maxX + 1) / fw,
                                  float(i.maxY + 1) / fh, aspect});
    }
    return cards;
}

void BleedColour(Image& sheet, int passes) {
    if (sheet.data == nullptr || sheet.width <= 0 || sheet.height <= 0) return;
    if (sheet.format != PIXELFORMAT_UNCOMPRESSED_R8G8B8A8 || passes < 1) return;
    const int w = sheet.width;
    const int h = sheet.height;
    const std::size_t count = std::size_t(w) * std::size_t(h);
    auto* px = static_cast<unsigned char*>(sheet.data);
    std::vector<unsigned char> known(count);
    for (std::size_t i = 0; i < count; ++i) known[i] = px[4 * i + 3] != 0 ? 1 : 0;
    std::vector<unsigned char> next;
    for (int pass = 0; pass < passes; ++pass) {
        // Texels filled in this pass go into `next` only, so they become sources one pass later;
        // otherwise the scan would drag colour right and down in a single pass.
        next = known;
        bool changed = false;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const std::size_t t = std::size_t(y) * std::size_t(w) + std::size_t(x);
                if (known[t] != 0) continue;
                unsigned sum[3] = {0, 0, 0};
                unsigned n = 0;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx;
                        const int ny = y + dy;
                        if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= w || ny >= h)
                            continue;
                        const std::size_t s = std::size_t(ny) * std::size_t(w) + std::size_t(nx);
                        if (known[s] == 0) continue;
                        for (int c = 0; c < 3; ++c) sum[c] += px[4 * s + std::size_t(c)];
                        ++n;
                    }
                }
                if (n == 0) continue;
                // Writing in place is sound because only texels not yet known are written, and
                // those are never read as sources in this pass. The division truncates: 10 and 15
                // give 12.
                for (int c = 0; c < 3; ++c)
                    px[4 * t + std::size_t(c)] = static_cast<unsigned char>(sum[c] / n);
                next[t] = 1;
                changed = true;
            }
        }
        known.swap(next);
        // Nothing left to reach: later passes would change nothing.
        if (!changed) break;
    }
}

}  // namespace quorin::core
