// surface.paint and vegetation.paint: one edit paints the weight of a
// material layer or the density of a plant species, by brush strokes, by a
// polygon with a feathered edge, or both (strokes first). Erasing paints back
// toward the automatic material, or toward no plants.

#include <algorithm>
#include <cmath>
#include <vector>

#include "authoring/service/edits/brush_strokes.h"
#include "authoring/service/edits/edit_values.h"
#include "authoring/service/edits/world_edits.h"

namespace quorin::authoring {

namespace {

using core::Json;

// Empty coverage starts as the automatic material (so unpainted ground keeps
// its look) or as no plants.
void EnsureCoverage(core::Terrain& terrain, bool material, int index) {
    // Does nothing when the grid already has one entry per sample, so it is cheap to call before
    // every stamp. A grid of any other size counts as empty and is replaced whole.
    const int n = terrain.samples;
    const std::size_t count = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
    if (!material) {
        auto& coverage = terrain.species[static_cast<std::size_t>(index)].coverage;
        if (coverage.size() != count) coverage.assign(core::GridVector<float>(count, 0.0f));
        return;
    }
    if (terrain.weights.size() == count) return;
    core::GridVector<std::array<float, 4>> filled(count);
    // The origin is the centre of the terrain and n samples span n - 1 steps, so n must be at
    // least 2. With origin 0, width 100 and 101 samples, column 0 lies at x = -50 and the step is
    // 1.
    const float left = terrain.originX - terrain.width * 0.5f;
    const float top = terrain.originZ - terrain.depth * 0.5f;
    const float dx = terrain.width / static_cast<float>(n - 1);
    const float dz = terrain.depth / static_cast<float>(n - 1);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            // Samples are stored row by row: i runs along z, j along x. FillPolygon indexes the
            // grids the same way.
            filled[static_cast<std::size_t>(i) * static_cast<std::size_t>(n) +
                   static_cast<std::size_t>(j)] =
                terrain.AutoMaterial(left + dx * static_cast<float>(j),
                                     top + dz * static_cast<float>(i));
        }
    }
    terrain.weights.assign(std::move(filled));
}

// A polygon corner seen from above; height plays no part in the fill.
struct PlanPoint {
    float x = 0.0f, z = 0.0f;
};

// Even-odd test: counts the edges crossed on the way from the point toward larger x, and an odd
// count is inside. Where an outline overlaps itself twice, the area counts as outside. The list
// must not be empty, because the closing edge starts from its last point.
bool InsidePolygon(const std::vector<PlanPoint>& points, float x, float z) {
    bool inside = false;
    const PlanPoint* previous = &points.back();
    for (const PlanPoint& current : points) {
        // Comparing with > at both ends counts a corner shared by two edges only once. It also
        // skips edges of constant z, which would make the division below divide by zero.
        if ((current.z > z) != (previous->z > z) &&
            x < (z - current.z) * (previous->x - current.x) / (previous->z - current.z) +
                    current.x) {
            inside = !inside;
        }
        previous = &current;
    }
    return inside;
}

// Distance to the nearest point of the outline, closing edge included, with no sign for inside or
// outside. Needs at least one point.
float DistanceToEdges(const std::vector<PlanPoint>& points, float x, float z) {
    float best = INFINITY;
    const PlanPoint* previous = &points.back();
    for (const PlanPoint& current : points) {
        const float ex = current.x - previous->x;
        const float ez = current.z - previous->z;
        const float length2 = ex * ex + ez * ez;
        float t = 0.0f;
        // t is the position along the edge, held between its ends: for the edge (0,0) to (10,0)
        // and the point (13,4), 1.3 becomes 1 and the distance is 5. Two equal corners leave t at
        // 0, which measures to that corner and avoids dividing by zero.
        if (length2 > 0.0f) {
            t = std::clamp(((x - previous->x) * ex + (z - previous->z) * ez) / length2, 0.0f, 1.0f);
        }
        const float ox = x - (previous->x + t * ex);
        const float oz = z - (previous->z + t * ez);
        best = std::min(best, std::sqrt(ox * ox + oz * oz));
        previous = &current;
    }
    return best;
}

// Sample range [first, last] of one axis covering [low, high]; false when empty.
bool AxisRange(float low, float high, float origin, float extent, int n, int& first, int& last) {
    const float step = extent / static_cast<float>(n - 1);
    // Inverts the sample positions and rounds outward. With origin 0, extent 100 and 101 samples,
    // -10.5 to 3.2 gives indices 39 to 54. Clamping cuts off whatever lies beyond the terrain.
    const float from = std::max(0.0f, std::floor((low - origin + extent / 2.0f) / step));
    const float to =
        std::min(static_cast<float>(n - 1), std::ceil((high - origin + extent / 2.0f) / step));
    // An interval wholly outside the terrain ends up reversed, such as 110 to 100, and is reported
    // as empty. Passing this test also puts both values within 0 to n - 1, so the conversions to
    // int are in range.
    if (!(from <= to)) return false;
    first = static_cast<int>(from);
    last = static_cast<int>(to);
    return true;
}

void FillPolygon(core::Terrain& terrain, const Json& polygon, bool material, int index) {
    const float strength = RealOr(polygon.At("strength"), 1.0f);
    const bool erase = polygon.At("erase").BoolOr(false);
    // Has to come before the data pointers are taken below, since it may replace the grid they
    // point into.
    EnsureCoverage(terrain, material, index);
    std::vector<PlanPoint> points;
    for (const Json& p : polygon.At("points").items) {
        points.push_back({RealOr(p.At("x"), 0.0f), RealOr(p.At("z"), 0.0f)});
    }
    const float feather = RealOr(polygon.At("feather"), 0.0f);
    const int n = terrain.samples;
    // Starts as an empty range, so a polygon without points never reaches InsidePolygon, which
    // needs a last point.
    int firstRow = 0, lastRow = -1, firstColumn = 0, lastColumn = -1;
    if (!points.empty()) {
        float minX = points[0].x, maxX = points[0].x, minZ = points[0].z, maxZ = points[0].z;
        for (const PlanPoint& p : points) {
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minZ = std::min(minZ, p.z);
            maxZ = std::max(maxZ, p.z);
        }
        // The bounding box grows by the feather on each side, so that samples outside the outline
        // but within the fade are visited.
        if (!AxisRange(minZ - feather, maxZ + feather, terrain.originZ, terrain.depth, n, firstRow,
                       lastRow) ||
            !AxisRange(minX - feather, maxX + feather, terrain.originX, terrain.width, n,
                       firstColumn, lastColumn)) {
            // The rows may already hold a valid range when the columns turn out empty, so the loop
            // has to be emptied again here.
            lastRow = -1;
        }
    }
    const float left = terrain.originX - terrain.width * 0.5f;
    const float top = terrain.originZ - terrain.depth * 0.5f;
    const float dx = terrain.width / static_cast<float>(n - 1);
    const float dz = terrain.depth / static_cast<float>(n - 1);
    std::array<float, 4>* weights = nullptr;
    float* density = nullptr;
    // At most one of the two pointers is set, and the loop uses `density` being non-null to tell
    // plants from material.
    if (lastRow >= firstRow) {
        if (material) {
            weights = terrain.weights.Edit().data();
        } else {
            density = terrain.species[static_cast<std::size_t>(index)].coverage.Edit().data();
        }
    }
    for (int i = firstRow; i <= lastRow; ++i) {
        const float z = top + dz * static_cast<float>(i);
        for (int j = firstColumn; j <= lastColumn; ++j) {
            const float x = left + dx * static_cast<float>(j);
            float amount;
            // Inside, the full strength applies; outside, it falls linearly to nothing at the
            // feather distance. With feather 4 and strength 0.8, a sample 1 away gets 0.75 * 0.8 =
            // 0.6.
            if (InsidePolygon(points, x, z)) {
                amount = strength;
            } else if (feather > 0.0f) {
                const float distance = DistanceToEdges(points, x, z);
                if (!(distance < feather) || !(1.0f - distance / feather > 0.0f)) continue;
                amount = (1.0f - distance / feather) * strength;
            } else {
                continue;
            }
            // Keeps the blends below between the current value and the goal; an amount above 1
            // would overshoot it.
            amount = std::clamp(amount, 0.0f, 1.0f);
            const std::size_t at = static_cast<std::size_t>(i) * static_cast<std::size_t>(n) +
                                   static_cast<std::size_t>(j);
            if (density != nullptr) {
                const float goal = erase ? 0.0f : 1.0f;
                // Moves the density part of the way to its goal: 0.25 with amount 0.5 becomes
                // 0.625 when painting and 0.125 when erasing.
                density[at] = (goal - density[at]) * amount + density[at];
                continue;
            }
            // All four channels are blended, so raising one layer lowers the others in proportion
            // and a sum of 1 is kept: 1, 0, 0, 0 painted with layer 2 at 0.25 becomes 0.75, 0,
            // 0.25, 0. Erasing ignores the chosen layer and moves the whole mix back to the
            // automatic one.
            std::array<float, 4> goal{0.0f, 0.0f, 0.0f, 0.0f};
            if (erase) {
                goal = terrain.AutoMaterial(x, z);
            } else {
                goal[static_cast<std::size_t>(index)] = 1.0f;
            }
            for (std::size_t c = 0; c < 4; ++c) {
                weights[at][c] = (goal[c] - weights[at][c]) * amount + weights[at][c];
            }
        }
    }
    terrain.AdvanceRevision();
}

Outcome PaintArea(EditContext& context, const Json& arguments, bool material) {
    if (Outcome base = NeedBase(context, material ? "pintar material" : "pintar vegetacao");
        !base.ok) {
        return base;
    }
    core::Terrain& terrain = context.draft.terrain;
    if (terrain.heights.empty()) {
        return Outcome::Failure("unsupported", "Este mapa ainda nao tem relevo preenchido.");
    }
    const std::string text = arguments.At(material ? "layer" : "species").TextOr("");
    std::vector<std::string> names;
    if (material) {
        // Four weights per sample: a fifth layer (which validity never lets
        // into a map) has no channel to paint.
        for (std::size_t k = 0; k < terrain.layers.size() && k < 4; ++k) {
            names.push_back(terrain.layers[k].name);
        }
    } else {
        for (const auto& plant : terrain.species) names.push_back(plant.name);
    }
    // The result indexes the layers or species directly, so the names must stay in the same order
    // as those lists. A negative result means no match.
    const int index = ChooseIndex(text, names);
    if (index < 0) {
        return material
                   ? Invalid("layer", "Camada " + text + " nao existe.", "Crie com surface_layers.")
                   : Invalid("species", "Especie " + text + " nao existe.",
                             "Crie com vegetation_species.");
    }
    if (!arguments.Has("strokes") && !arguments.Has("polygon")) {
        return Invalid("strokes", "Passe strokes ou polygon.", "");
    }
    const Json& strokes = arguments.At("strokes");
    for (std::size_t i = 0; i < strokes.items.size(); ++i) {
        const Json& stroke = strokes.items[i];
        const float radius = RealOr(stroke.At("radius"), 0.0f);
        // Checked stroke by stroke, so earlier strokes are already in the draft when a later one
        // fails.
        if (Outcome fits = CheckRadius(terrain, radius, i); !fits.ok) return fits;
        const float strength = RealOr(stroke.At("strength"), 1.0f);
        const bool erase = stroke.At("erase").BoolOr(false);
        const core::BrushProfile profile = Profile(stroke);
        const float x = RealOr(stroke.At("x"), 0.0f);
        const float z = RealOr(stroke.At("z"), 0.0f);
        // Shared by the first stamp and the path, so both use identical brush settings. It
        // captures this iteration's locals by reference and must not outlive it.
        auto stamp = [&](float sx, float sz) {
            EnsureCoverage(terrain, material, index);
            if (material) {
                terrain.Paint(sx, sz, radius, index, strength, erase, profile);
            } else {
                terrain.PaintSpecies(sx, sz, radius, index, strength, erase, profile);
            }
        };
        stamp(x, z);
        StampPath(terrain, x, z, radius, stroke.At("path"), stamp);
    }
    // Runs after the strokes, so the polygon blends over what they left in the same grid.
    if (const Json& polygon = arguments.At("polygon"); polygon.type == Json::TypeObject) {
        FillPolygon(terrain, polygon, material, index);
    }
    return Outcome::Success();
}

}  // namespace

// The flag passed on decides which argument is read, "layer" or "species", and which grid is
// painted.
Outcome PaintMaterialEdit(EditContext& context, const Json& arguments) {
    return PaintArea(context, arguments, true);
}

Outcome PaintVegetationEdit(EditContext& context, const Json& arguments) {
    return PaintArea(context, arguments, false);
}

}  // namespace quorin::authoring
