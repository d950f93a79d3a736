#include "core/gpu_assets/index_bands.h"

namespace quorin::core {

std::vector<IndexBand> CutIntoBands(std::span<const std::uint32_t> indices, std::size_t vertexCount,
                                    std::uint32_t mostVertices) {
    constexpr std::uint32_t Unmapped = 0xFFFFFFFFu;
    std::vector<IndexBand> bands;
    std::vector<std::uint32_t> local(vertexCount, Unmapped);
    IndexBand band;
    auto close = [&] {
        for (std::uint32_t v : band.vertices) local[v] = Unmapped;
        bands.push_back(std::move(band));
        band = IndexBand{};
    };
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
        const std::uint32_t tri[3] = {indices[i], indices[i + 1], indices[i + 2]};
        std::size_t fresh = 0;
        for (int k = 0; k < 3; ++k) {
            bool repeated = false;
            for (int j = 0; j < k; ++j) repeated = repeated || tri[j] == tri[k];
            if (!repeated && local[tri[k]] == Unmapped) ++fresh;
        }
        if (band.vertices.size() + fresh > mostVertices && !band.vertices.empty()) close();
        for (std::uint32_t v : tri) {
            if (local[v] == Unmapped) {
                local[v] = static_cast<std::uint32_t>(band.vertices.size());
                band.vertices.push_back(v);
            }
            band.indices.push_back(static_cast<std::uint16_t>(local[v]));
        }
    }
    if (!band.vertices.empty()) close();
    return bands;
}

}  // namespace quorin::core
