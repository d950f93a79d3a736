// The generators' report, the asset table lookup and their shared helpers.

#include "authoring/generators/report.h"

#include <array>
#include <charconv>
#include <cmath>

#include "authoring/generators/generator_common.h"
#include "core/foundation/libm.h"

namespace quorin::authoring::generators {

// Supplies what the generators share: the failure report, the asset lookup, number and text
// formatting, and terrain geometry. Fail only records the failure, so the caller must return the
// report itself, and a second call replaces the first code and message. The terrain helpers treat
// the terrain origin as the centre of its rectangle and lay samples from edge to edge, n - 1 cells
// per side.
void Report::Fail(std::string failure_code, std::string failure_message) {
    ok = false;
    code = std::move(failure_code);
    message = std::move(failure_message);
}

// An entry marked as not present counts as missing. The result points into the map and lasts only
// as long as that entry.
const AssetInfo* FindAsset(const std::map<std::string, AssetInfo>& assets, const std::string& id) {
    const auto found = assets.find(id);
    if (found == assets.end() || !found->second.present) return nullptr;
    return &found->second;
}

namespace detail {

std::string VersionMessage(const std::string& prefix, int version) {
    return prefix + std::to_string(version) + "; este editor so tem o " +
           std::to_string(GeneratorVersion) + ".";
}

std::string Fixed(double value, int decimals) {
    // The largest double has 309 digits before the point, so with sign and point there is room for
    // 89 decimals. No terminator is written, hence the length from the end pointer.
    char buffer[400];
    const auto written =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return std::string(buffer, written.ptr);
}

bool InPlayableArea(const core::Terrain& terrain, float x, float z) {
    // The circle is centred on the world origin and ignores the terrain's own origin and size.
    if (terrain.legacyField) return quorin_libm_hypotf(x, z) <= 38.0f;
    return std::fabs(x - terrain.originX) <= terrain.width / 2.0f &&
           std::fabs(z - terrain.originZ) <= terrain.depth / 2.0f;
}

float GroundHeight(const core::Terrain& terrain, float x, float z) {
    const float x0 = terrain.originX - terrain.width / 2.0f;
    const float x1 = terrain.originX + terrain.width / 2.0f;
    const float z0 = terrain.originZ - terrain.depth / 2.0f;
    const float z1 = terrain.originZ + terrain.depth / 2.0f;
    const float cx = x < x0 ? x0 : (x > x1 ? x1 : x);
    const float cz = z < z0 ? z0 : (z > z1 ? z1 : z);
    return terrain.Height(cx, cz);
}

float ClampHeight(const core::Terrain& terrain, float h) {
    if (h < terrain.minHeight) return terrain.minHeight;
    if (h > terrain.maxHeight) return terrain.maxHeight;
    return h;
}

std::string CutAtCharacter(const std::string& text, std::size_t limit) {
    if (text.size() <= limit) return text;
    // The byte at this index is the first one left out. For the bytes 61 C3 A9 and a limit of 2
    // that is A9, a continuation byte, so the end moves to 1 and only the 61 remains.
    std::size_t end = limit;
    // Step back over continuation bytes to the lead byte of the character that
    // the limit cuts, and leave that character out.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0u) == 0x80u) --end;
    return text.substr(0, end);
}

void EnsureSurfaceWeights(core::Terrain& terrain) {
    // An existing grid is kept as it is, so calling this again does no harm to painted weights.
    if (!terrain.weights.empty()) return;
    const int n = terrain.samples;
    const float cell_x = terrain.width / static_cast<float>(n - 1);
    const float cell_z = terrain.depth / static_cast<float>(n - 1);
    const float left = terrain.originX - terrain.width / 2.0f;
    const float top = terrain.originZ - terrain.depth / 2.0f;
    core::GridVector<std::array<float, 4>> weights;
    weights.resize(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
    for (int iz = 0; iz < n; ++iz) {
        const float z = top + static_cast<float>(iz) * cell_z;
        for (int ix = 0; ix < n; ++ix) {
            const float x = left + static_cast<float>(ix) * cell_x;
            weights[static_cast<std::size_t>(iz) * static_cast<std::size_t>(n) +
                    static_cast<std::size_t>(ix)] = terrain.AutoMaterial(x, z);
        }
    }
    // Filled aside and handed over at the end, so the terrain has no half-filled grid while
    // AutoMaterial is reading from it.
    terrain.weights.assign(std::move(weights));
}

float SegmentDistance(float x, float z, float ax, float az, float bx, float bz, float& t) {
    const float dx = bx - ax;
    const float dz = bz - az;
    const float length2 = dx * dx + dz * dz;
    t = 0.0f;
    // A segment of almost no length keeps t = 0 and is measured as the point a. Otherwise t is
    // clamped to the ends: from (0, 0) to (4, 0), the point (6, 0) gives 1.5, clamped to 1, and a
    // distance of 2.
    if (length2 > 1e-12f) t = Clamp01(((x - ax) * dx + (z - az) * dz) / length2);
    const float px = ax + t * dx - x;
    const float pz = az + t * dz - z;
    return std::sqrt(px * px + pz * pz);
}

}  // namespace detail
}  // namespace quorin::authoring::generators
