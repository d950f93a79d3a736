// Stair flights and the building generator: the record's checks, the
// removal of earlier pieces, the levelled ground and the layout.

#include "authoring/generators/buildings.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>

#include "authoring/generators/building_layout.h"
#include "authoring/generators/generator_common.h"
#include "core/foundation/libm.h"

namespace quorin::authoring::generators {
namespace {

// Turns one building record into scene objects. BuildBuilding checks the record, asks StairFlights
// for the planned flights and derives from them the hole that each needs in the slab above. Its
// checks come before its first write to the scene; then it deletes the earlier pieces, resets the
// root, lets LevelGround shape the terrain around it and passes holes and flights on to
// LayOutBuilding. The ids of the new pieces end up in the record, which is how the next run knows
// what to delete.
constexpr float MaxStepHeight = 0.2f;
constexpr float TreadDepth = 0.28f;
constexpr float FlightGap = 0.1f;

std::string LengthText(float value) { return detail::Fixed(static_cast<double>(value), 2); }

// Scans the whole list, so with duplicate ids the last object wins. The loop in BuildBuilding that
// fetches the writable root follows the same rule, and both must agree on the object.
const core::SceneObject* FindLast(const core::Scene& scene, int id) {
    const core::SceneObject* found = nullptr;
    for (const core::SceneObject& object : scene.objects) {
        if (object.id == id) found = &object;
    }
    return found;
}

// Flattens the ground under the footprint grown by 0.5 m to the height under
// the root, blending back over the next 2 m.
void LevelGround(core::Terrain& terrain, const core::SceneObject& root,
                 const core::SceneBuilding& building, Report& report) {
    // Without a height grid there is nothing to level, but the stamp is still renewed and the
    // sample count stays as it was.
    if (terrain.heights.empty()) {
        detail::RenewStamp(terrain);
        return;
    }
    // Read once before the loop writes, so every sample blends towards the same height even after
    // the ground under the root has changed.
    const float h0 = detail::GroundHeight(terrain, root.x, root.z);
    const float c = quorin_libm_cosf(root.yaw);
    const float s = quorin_libm_sinf(root.yaw);
    const float W = building.width;
    const float D = building.depth;
    const int n = terrain.samples;
    const float radius = 2.6f + 0.5f * std::sqrt(W * W + D * D);
    const float cx = terrain.width / static_cast<float>(n - 1);
    const float cz = terrain.depth / static_cast<float>(n - 1);
    // The index helpers clamp to the lattice, so a window reaching past the terrain edge cannot
    // index outside the grid.
    const int i0 =
        detail::IndexFloor((root.x - radius - terrain.originX + terrain.width / 2.0f) / cx, n);
    const int i1 =
        detail::IndexCeil((root.x + radius - terrain.originX + terrain.width / 2.0f) / cx, n);
    const int k0 =
        detail::IndexFloor((root.z - radius - terrain.originZ + terrain.depth / 2.0f) / cz, n);
    const int k1 =
        detail::IndexCeil((root.z + radius - terrain.originZ + terrain.depth / 2.0f) / cz, n);
    float* heights = terrain.heights.Edit().data();
    for (int k = k0; k <= k1; ++k) {
        for (int i = i0; i <= i1; ++i) {
            const float x = terrain.originX - terrain.width / 2.0f + static_cast<float>(i) * cx;
            const float z = terrain.originZ - terrain.depth / 2.0f + static_cast<float>(k) * cz;
            const float dx = x - root.x;
            const float dz = z - root.z;
            // Turns the world offset back by the root's yaw, so the footprint test works along the
            // building's own axes. At a yaw of 90 degrees c is 0 and s is 1, and a sample 3 m
            // along world x gets lz = 3.
            const float lx = dx * c - dz * s;
            const float lz = dx * s + dz * c;
            // Distance beyond the footprint grown by 0.5 m, negative inside it. It takes the
            // larger of the two axis distances, so the blend band keeps square corners.
            const float d =
                std::max(std::fabs(lz) - D / 2.0f - 0.5f, std::fabs(lx) - W / 2.0f - 0.5f);
            float weight = 1.0f;
            if (d > 0.0f) {
                // Falls from 1 at the edge of the flat area to 0 at 2 m, then is smoothed: d = 0.5
                // gives t = 0.75 and a weight of about 0.84, d = 1 gives 0.5.
                float t = 1.0f - d * 0.5f;
                if (t < 0.0f) t = 0.0f;
                weight = t * t * (3.0f - 2.0f * t);
            }
            if (weight > 0.0f) {
                float& h = heights[static_cast<std::size_t>(k) * static_cast<std::size_t>(n) +
                                   static_cast<std::size_t>(i)];
                h = (h0 - h) * weight + h;
                ++report.samples;
            }
        }
    }
    detail::RenewStamp(terrain);
}

}  // namespace

// The frame is the root's, and all flights share one step count, rise and direction; only floor
// and foot point differ. BuildBuilding relies on this when it takes steps and rise from the first
// flight.
std::vector<StairFlight> StairFlights(const core::SceneBuilding& building) {
    std::vector<StairFlight> flights;
    if (!building.stairs.enabled || building.floors <= 1) return flights;
    // Rounding up keeps each step at or below the maximum height. A floor height of 2.7 m gives
    // 13.5, so 14 steps of about 0.193 m and a run of 3.92 m.
    const float q = building.floor_height / MaxStepHeight;
    int steps = static_cast<int>(std::ceil(q));
    // A floor height of zero or less would give no steps and make the division below fail.
    if (steps < 1) steps = 1;
    const float rise = building.floor_height / static_cast<float>(steps);
    const float length = static_cast<float>(steps) * TreadDepth;
    static constexpr float Directions[4][2] = {
        {0.0f, -1.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {-1.0f, 0.0f}};
    // The value indexes a table of four, so anything out of range is pulled to the nearest end: -1
    // becomes 0 and 7 becomes 3.
    const int direction = std::clamp(building.stairs.direction, 0, 3);
    const float dx = Directions[direction][0];
    const float dz = Directions[direction][1];
    const float spacing = FlightGap + building.stairs.width;
    for (int i = 0; i <= building.floors - 2; ++i) {
        StairFlight flight;
        flight.floor = i;
        // (-dz, dx) is the climbing direction turned by a quarter, so each flight starts beside
        // the one below. With stairs 1 m wide and direction 0, the flight of floor 2 starts 2.2 m
        // further along x than that of floor 0.
        flight.x = (static_cast<float>(i) * (-dz)) * spacing + building.stairs.x;
        flight.z = (static_cast<float>(i) * dx) * spacing + building.stairs.z;
        flight.direction_x = dx;
        flight.direction_z = dz;
        flight.length = length;
        flight.rise = rise;
        flight.steps = steps;
        flights.push_back(flight);
    }
    return flights;
}

Report BuildBuilding(core::Scene& scene, int building_id, const AssetTable& assets) {
    Report report;
    std::size_t index = scene.buildings.size();
    // With duplicate ids the last record wins; an index equal to the size means none was found.
    for (std::size_t i = 0; i < scene.buildings.size(); ++i) {
        if (scene.buildings[i].id == building_id) index = i;
    }
    if (index == scene.buildings.size()) {
        report.Fail("not_found", "Nenhuma construcao com id " + std::to_string(building_id) + ".");
        return report;
    }
    // A copy, so the layout reads a record that does not alias the scene it is changing. The new
    // piece list has to be written through the index instead.
    const core::SceneBuilding building = scene.buildings[index];
    if (building.generator != detail::GeneratorVersion) {
        report.Fail("unsupported",
                    detail::VersionMessage("A construcao usa o gerador ", building.generator));
        return report;
    }
    // This check is what makes the unconditional use of the root pointer further down valid.
    if (!FindLast(scene, building.root)) {
        report.Fail("not_found",
                    "A raiz " + std::to_string(building.root) + " da construcao nao existe.");
        return report;
    }

    for (std::size_t i = 0; i < building.openings.size(); ++i) {
        const core::BuildingOpening& o = building.openings[i];
        if (o.kind == 0 && (o.sill > 0.0f || o.width < 0.8f || o.height < 2.0f)) {
            report.Fail("invalid_argument",
                        "O vao de porta " + std::to_string(i) +
                            " precisa de peitoril 0 e pelo menos " + LengthText(0.8f) + " x " +
                            LengthText(2.0f) +
                            " m para quem anda (raio 0,3 m, altura 1,8 m) passar.");
            return report;
        }
        // Compares only with earlier openings, so each pair is tested once and the message names
        // the lower index first.
        for (std::size_t j = 0; j < i; ++j) {
            const core::BuildingOpening& e = building.openings[j];
            if (e.floor != o.floor || e.wall != o.wall) continue;
            // Half of both widths plus a 0.1 m pillar is the least distance between centres:
            // openings of 1.0 m and 0.8 m on the same wall and floor need 1.0 m.
            if ((e.width + o.width) * 0.5f + 0.1f > std::fabs(e.offset - o.offset)) {
                report.Fail("invalid_argument", "Os vaos " + std::to_string(j) + " e " +
                                                    std::to_string(i) +
                                                    " se sobrepoem na mesma parede.");
                return report;
            }
        }
    }

    const std::vector<StairFlight> planned = StairFlights(building);
    int steps = 0;
    float rise = 0.0f;
    // Without flights both values stay 0, and the layout receives an empty flight list with them.
    if (!planned.empty()) {
        steps = planned.front().steps;
        rise = planned.front().rise;
    }
    // Must equal the flight length from StairFlights, so the 0.28 here has to change together with
    // TreadDepth.
    const float run = static_cast<float>(steps) * 0.28f;
    const float W = building.width;
    const float D = building.depth;
    const float T = building.wall;
    // Space between the wall faces, centred on the root: a width of 8 m with walls of 0.2 m runs
    // from -3.8 to 3.8.
    const detail::Rect inner{-W / 2.0f + T, -D / 2.0f + T, W / 2.0f - T, D / 2.0f - T};
    std::vector<std::optional<detail::Rect>> holes(
        static_cast<std::size_t>(std::max(building.floors, 0)) + 1);
    std::vector<detail::Flight> flights;
    for (const StairFlight& f : planned) {
        const float w = building.stairs.width;
        const float xe = f.direction_x * run + f.x;
        const float ze = f.direction_z * run + f.z;
        // The direction lies along one axis, so half the stair width is added only across the
        // climb. A foot at (0, 2), direction 0, a run of 3.92 m and a width of 1 m cover x from
        // -0.5 to 0.5 and z from -1.92 to 2.
        const detail::Rect area{
            std::min(xe, f.x) - std::fabs(f.direction_z) * w * 0.5f,
            std::min(ze, f.z) - std::fabs(f.direction_x) * w * 0.5f,
            std::max(xe, f.x) + std::fabs(f.direction_z) * w * 0.5f,
            std::max(ze, f.z) + std::fabs(f.direction_x) * w * 0.5f,
        };
        // The 1 mm tolerance lets a flight lie flush against a wall despite float rounding.
        if (area.min_x < inner.min_x - 0.001f || area.min_z < inner.min_z - 0.001f ||
            area.max_x > inner.max_x + 0.001f || area.max_z > inner.max_z + 0.001f) {
            report.Fail("invalid_argument",
                        "A escada do andar " + std::to_string(f.floor) + " nao cabe: um lance de " +
                            LengthText(run) + " m (" + std::to_string(steps) + " degraus de " +
                            LengthText(rise) + " x " + LengthText(0.28f) +
                            " m) sai das paredes. Mude o pe da escada, a direcao ou a pegada.");
            return report;
        }
        // A flight pierces the slab at its top, one level above its floor, so level 0 gets no
        // hole. The hole is 5 cm larger than the flight on each side.
        const std::size_t level = static_cast<std::size_t>(f.floor) + 1;
        if (level < holes.size()) {
            holes[level] = detail::Rect{area.min_x - 0.05f, area.min_z - 0.05f, area.max_x + 0.05f,
                                        area.max_z + 0.05f};
        }
        flights.push_back({f.floor, f.x, f.z, f.direction_x, f.direction_z});
    }

    // The root is never one of the pieces, even when an older record lists it.
    std::set<int> old(building.pieces.begin(), building.pieces.end());
    old.erase(building.root);
    for (const core::SceneObject& object : scene.objects) {
        // Deleting a piece would leave an attached object with a missing parent, so the run stops
        // before anything is removed. Children that are pieces themselves go along with their
        // parent and do not count.
        if (old.count(object.parent) && !old.count(object.id)) {
            report.Fail("conflict", "O objeto " + std::to_string(object.id) +
                                        " esta preso a peca " + std::to_string(object.parent) +
                                        " da construcao; solte-o antes de regerar.");
            return report;
        }
    }
    const std::size_t before = scene.objects.size();
    std::erase_if(scene.objects,
                  [&old](const core::SceneObject& o) { return old.count(o.id) > 0; });
    // Counts the objects really erased; listed ids whose objects were already gone add nothing.
    report.removed = static_cast<std::int32_t>(before - scene.objects.size());

    core::SceneObject* root = nullptr;
    // The root is looked up only now because erasing moves the elements of the list and would
    // leave an earlier pointer on the wrong object.
    for (core::SceneObject& object : scene.objects) {
        if (object.id == building.root) root = &object;
    }
    // Only x, z and yaw of the root survive a run; height, tilt and scale are reset before its
    // copy is used for levelling.
    root->y = 0.0f;
    root->pitch = 0.0f;
    root->roll = 0.0f;
    root->scaleX = 1.0f;
    root->scaleY = 1.0f;
    root->scaleZ = 1.0f;
    const core::SceneObject root_copy = *root;
    LevelGround(scene.terrain, root_copy, building, report);

    std::vector<int> pieces;
    detail::LayoutCounts counts;
    if (!detail::LayOutBuilding(scene, building, assets, holes, flights, steps, rise, report,
                                pieces, counts)) {
        return report;
    }
    // The next run deletes exactly the ids stored here.
    scene.buildings[index].pieces = pieces;
    report.created = static_cast<std::int32_t>(pieces.size());
    const std::string stairs =
        flights.empty() ? std::string("sem escada")
                        : std::to_string(steps) + " por lance, espelho " + LengthText(rise) + " m";
    report.details = std::to_string(report.created) + " pecas: " + std::to_string(counts.walls) +
                     " de parede, " + std::to_string(counts.slabs) + " de laje, " +
                     std::to_string(counts.steps) + " degraus (" + stairs + "), " +
                     std::to_string(counts.doors) + " portas, " + std::to_string(counts.roof) +
                     " de telhado";
    return report;
}

}  // namespace quorin::authoring::generators
