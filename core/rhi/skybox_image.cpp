// Wide HDR panoramas are reduced with a plain 2 x 2 box before the half-float
// conversion: the sky is sampled smoothly anyway and this needs no resampler.
#include "core/rhi/skybox_image.h"

#include <cstddef>
#include <cstdlib>
#include <vector>

#include "core/rhi/material_maps.h"

namespace quorin::core {
namespace {

constexpr int kMaxSkyWidth = 4096;

// Halves a three-float image; an odd last column (and row) is dropped. A
// single row has no second row to average, so its pairs are averaged alone.
bool Halve(Image& image) {
    const int w = image.width / 2;
    const int h = image.height >= 4 ? image.height / 2 : 1;
    auto* out =
        static_cast<float*>(std::malloc(std::size_t(w) * std::size_t(h) * 3 * sizeof(float)));
    if (out == nullptr) return false;
    const auto* in = static_cast<const float*>(image.data);
    const std::size_t stride = std::size_t(image.width) * 3;
    const bool oneRow = image.height < 2;
    for (int y = 0; y < h; ++y) {
        const float* row0 = in + std::size_t(2 * y) * stride;
        const float* row1 = oneRow ? row0 : row0 + stride;
        const float weight = oneRow ? 0.5f : 0.25f;
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < 3; ++c) {
                const std::size_t a = std::size_t(2 * x) * 3 + std::size_t(c);
                const float sum =
                    oneRow ? row0[a] + row0[a + 3] : row0[a] + row0[a + 3] + row1[a] + row1[a + 3];
                out[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 3 + std::size_t(c)] =
                    sum * weight;
            }
        }
    }
    std::free(image.data);
    image.data = out;
    image.width = w;
    image.height = h;
    image.mipmaps = 1;
    return true;
}

}  // namespace

Image ReadSkybox(const std::filesystem::path& file, bool& hdr, std::string& error) {
    hdr = false;
    const auto utf8 = file.filename().u8string();
    const std::string name(utf8.begin(), utf8.end());
    if (ImageExtension(name) != ".hdr") return ReadMaterialImage(file, error, kMaxSkyWidth);

    std::vector<unsigned char> bytes;
    if (!ReadFileBytes(file, bytes, error)) return Image{};
    Image image = DecodeImage(".hdr", bytes.data(), int(bytes.size()));
    if (image.data == nullptr) {
        error = "Arquivo HDR inválido: " + name;
        return Image{};
    }
    if (image.format != PIXELFORMAT_UNCOMPRESSED_R32G32B32) {
        FreeImage(image);
        error = "HDR com formato inesperado: " + name;
        return Image{};
    }
    while (image.width > kMaxSkyWidth) {
        if (!Halve(image)) {
            FreeImage(image);
            error = "Arquivo HDR inválido: " + name;
            return Image{};
        }
    }
    ConvertImage(&image, PIXELFORMAT_UNCOMPRESSED_R16G16B16);
    hdr = true;
    error.clear();
    return image;
}

}  // namespace quorin::core
