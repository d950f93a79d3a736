/*
 * Turns terrain heights into 16-bit grey samples and back. Export maps the lowest height to 0 and
 * the highest to 65535 and reports those two heights, which import needs as its low and high to
 * bring back nearly the same relief. Import reads and decodes the whole file first, brings the
 * samples to 0..1 and only then hands them to ApplyHeightmap, the one step that is given the
 * terrain.
 */
#include "asset_pipeline/heightmap_file.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <system_error>
#include <vector>

#include "core/foundation/durable_write.h"
#include "core/rhi/heightmap_png.h"
#include "core/scene/heightmap.h"

namespace quorin::core {
namespace {

constexpr std::uint64_t kLargestFile = 0x4000000;  // 64 MiB

// Below this range an image is nearly flat and above it is already a full
// 16-bit span; in between its own contrast is stretched to 0..1.
constexpr int kStretchLow = 1028;
constexpr int kStretchHigh = 32767;

}  // namespace

bool ExportHeightmap(const std::filesystem::path& path, const Terrain& terrain, float& low,
                     float& high, std::string& error) {
    error.clear();
    const std::size_t count = terrain.heights.size();
    // A negative sample count becomes 0 before the unsigned cast, so it fails the square test
    // below instead of turning into a huge side.
    const auto side = static_cast<std::size_t>(std::max(terrain.samples, 0));
    if (count == 0 || count != side * side) {
        error = "Heightmap não exportado: o mapa não tem relevo.";
        return false;
    }
    const float* heights = terrain.heights.data();
    const auto [lowest, highest] = std::minmax_element(heights, heights + count);
    low = *lowest;
    high = *highest;
    // A flat map would divide by zero below, so the range is widened to 1. All heights at 5 with
    // maxHeight 10 give 5..6 and a black image; with maxHeight 5 they give 4..5 and a white one.
    if (high - low < 0.001f) {
        if (terrain.maxHeight >= low + 1.0f) {
            high = low + 1.0f;
        } else {
            low = high - 1.0f;
        }
    }
    std::vector<std::uint16_t> values(count);
    for (std::size_t i = 0; i < count; ++i) {
        const float t = std::min(1.0f, std::max(0.0f, (heights[i] - low) / (high - low)));
        values[i] = static_cast<std::uint16_t>(std::lroundf(t * 65535.0f));
    }
    const std::string png = EncodeHeightPng16(values, terrain.samples, terrain.samples);
    std::string writeError;
    if (!WriteFileReplacing(path, png, writeError)) {
        error = "Heightmap não exportado: " + writeError;
        return false;
    }
    return true;
}

bool ImportHeightmap(const std::filesystem::path& path, Terrain& terrain, float low, float high,
                     std::string& error) {
    std::error_code ec;
    std::ifstream in;
    // A folder opens like a file here but has no bytes to give.
    if (!std::filesystem::is_directory(path, ec)) in.open(path, std::ios::binary);
    if (!in.is_open()) {
        error = "Não foi possível abrir o heightmap.";
        return false;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // tellg gives -1 on failure, which the first test catches along with an empty file. The upper
    // limit also keeps the size within the int that DecodeHeightSamples takes.
    if (size < 1 || static_cast<std::uint64_t>(size) > kLargestFile) {
        error = "O heightmap deve ter até 64 MB.";
        return false;
    }
    in.seekg(0, std::ios::beg);
    std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size) || in.gcount() != size) {
        error = "Falha ao ler o heightmap.";
        return false;
    }
    in.close();

    std::vector<std::uint16_t> samples;
    int width = 0;
    int height = 0;
    if (!DecodeHeightSamples(bytes.data(), static_cast<int>(bytes.size()), samples, width, height,
                             error)) {
        return false;
    }
    // Swapping with an empty vector gives the file's memory back before the float copy is made.
    std::vector<unsigned char>().swap(bytes);

    const auto [lowest, highest] = std::minmax_element(samples.begin(), samples.end());
    const int smallest = *lowest;
    const int range = *highest - smallest;
    // Samples from 1000 to 5000 have a range of 4000, so 3000 becomes 0.5; with a range of 65535
    // the values are simply divided by 65535.
    const bool stretch = range >= kStretchLow && range <= kStretchHigh;
    std::vector<float> normalised(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        normalised[i] = stretch
                            ? static_cast<float>(samples[i] - smallest) / static_cast<float>(range)
                            : static_cast<float>(samples[i]) / 65535.0f;
    }
    return ApplyHeightmap(terrain, normalised, width, height, low, high, error);
}

}  // namespace quorin::core
