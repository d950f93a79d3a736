// terrain.generate: procedural relief ("fbm-1", a fractal sum of value-noise
// octaves) added to or replacing the draft's heights inside a rectangle, with
// an optional band outside it where the effect fades out. The same seed,
// arguments and generator give the same heights bit for bit, on any thread:
// every step is single precision in a fixed order.

#include <algorithm>
#include <cstdint>

#include "authoring/service/edits/edit_values.h"
#include "authoring/service/edits/world_edits.h"

namespace quorin::authoring {

namespace {

using core::Json;

// Each octave doubles the frequency q and halves the weight a. Dividing by the sum of weights
// keeps the result's range the same whatever the octave count: four octaves weigh 1, 0.5, 0.25 and
// 0.125, so total is 1.875. Fewer than one octave gives 0.
float Fbm1(float x, float z, float scale, std::uint32_t seed, std::int32_t octaves) {
    if (octaves < 1) return 0.0f;
    const float xs = x / scale;
    const float zs = z / scale;
    float a = 1.0f, q = 1.0f, total = 0.0f, sum = 0.0f;
    for (std::int32_t k = 0; k < octaves; ++k) {
        total = total + a;
        // Each octave gets its own seed, so the layers are not scaled copies of one pattern; seed
        // 10 yields 10, 7929, 15848 and so on. The arithmetic is unsigned, so a large seed wraps
        // in a defined way.
        const std::uint32_t octaveSeed = seed + 7919u * static_cast<std::uint32_t>(k);
        const float r = core::TerrainHeightfield::Noise(xs * q, zs * q, octaveSeed);
        // Maps a noise value in 0 to 1 onto -1 to 1, so that relief goes below the base as well as
        // above it.
        sum = sum + (r + r - 1.0f) * a;
        a = a * 0.5f;
        q = q + q;
    }
    return total > 0.0f ? sum / total : 0.0f;
}

}  // namespace

Outcome GenerateEdit(EditContext& context, const Json& arguments) {
    core::Terrain& terrain = context.draft.terrain;
    if (!terrain.heights.empty()) {
        if (Outcome base = NeedBase(context, "gerar relevo sobre um relevo existente"); !base.ok) {
            return base;
        }
    } else {
        // An empty terrain starts flat at zero. This also gives the height grid its samples, which
        // the loop below indexes directly.
        terrain.Fill([](float, float) { return 0.0f; });
    }
    const float ox = terrain.originX, oz = terrain.originZ;
    const float w = terrain.width, d = terrain.depth;
    float minX = ox - w * 0.5f, maxX = ox + w * 0.5f;
    float minZ = oz - d * 0.5f, maxZ = oz + d * 0.5f;
    const Json& bounds = arguments.At("bounds");
    // Without a bounds object the whole terrain is used, centred on its origin: origin 0 and width
    // 512 give -256 to 256. With one, a side that is left out reads as 0, not as the terrain's
    // edge.
    if (bounds.type == Json::TypeObject) {
        minX = RealOr(bounds.At("min_x"), 0.0f);
        minZ = RealOr(bounds.At("min_z"), 0.0f);
        maxX = RealOr(bounds.At("max_x"), 0.0f);
        maxZ = RealOr(bounds.At("max_z"), 0.0f);
    }
    if (minX > maxX || minZ > maxZ) {
        return Invalid("bounds", "bounds com minimo maior que maximo.", "");
    }
    const Json& seedValue = arguments.At("seed");
    const auto seed = static_cast<std::uint32_t>(
        seedValue.type == Json::TypeNumber ? seedValue.IntOr(0) : std::int64_t{1});
    const float scale = RealOr(arguments.At("scale"), 96.0f);
    const float amplitude = RealOr(arguments.At("amplitude"), 8.0f);
    const float base = RealOr(arguments.At("base"), 0.0f);
    const Json& octaveValue = arguments.At("octaves");
    const auto octaves = static_cast<std::int32_t>(
        octaveValue.type == Json::TypeNumber ? octaveValue.IntOr(0) : std::int64_t{4});
    const bool replace = arguments.At("mode").TextOr("add") == "replace";
    const float f = RealOr(arguments.At("falloff"), 0.0f);

    const int n = terrain.samples;
    const float left = ox - w * 0.5f, top = oz - d * 0.5f;
    // n samples span n - 1 gaps, so the first and last lie exactly on the terrain's edges; 513
    // samples over 512 m are 1 m apart.
    const float stepX = w / static_cast<float>(n - 1), stepZ = d / static_cast<float>(n - 1);
    const float low = terrain.minHeight, high = terrain.maxHeight;
    core::GridVector<float>& heights = terrain.heights.Edit();
    std::int64_t touched = 0;
    for (int i = 0; i < n; ++i) {
        const float z = top + stepZ * static_cast<float>(i);
        if (z < minZ - f || z > maxZ + f) continue;
        for (int j = 0; j < n; ++j) {
            const float x = left + stepX * static_cast<float>(j);
            if (x < minX - f || x > maxX + f) continue;
            // The distance past the rectangle is the largest overshoot on any one side, so the
            // band has square corners. A point 3 m past maxX and 4 m past maxZ counts as 4 m out;
            // with a falloff of 8 its k is 0.5. Inside the rectangle the distance is 0 and k is 1.
            const float out = std::max({minX - x, x - maxX, minZ - z, z - maxZ, 0.0f});
            float k = 1.0f;
            if (f > 0.0f) {
                k = std::clamp(1.0f - out / f, 0.0f, 1.0f);
                if (k <= 0.0f) continue;
            } else if (out > 0.0f) {
                continue;
            }
            const float h = Fbm1(x, z, scale, seed, octaves) * amplitude;
            float& sample = heights[static_cast<std::size_t>(i) * static_cast<std::size_t>(n) +
                                    static_cast<std::size_t>(j)];
            const float old = sample;
            // Moves the old height towards its target by the share k. With old 10, base 2, h 3 and
            // k 0.5, replace aims at 5 and gives 7.5, while add aims at 15 and gives 12.5.
            const float fresh =
                replace ? ((h + base) - old) * k + old : ((h + (base + old)) - old) * k + old;
            sample = std::min(std::max(fresh, low), high);
            ++touched;
        }
    }
    terrain.AdvanceRevision();
    Json result = Json::Object();
    result.Set("generator", Json::Text("fbm-1"));
    result.Set("samples", Json::Int(touched));
    return Outcome::Success(std::move(result));
}

}  // namespace quorin::authoring
