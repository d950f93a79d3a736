/*
 * Works out what an edit of a window of cells changed, by comparing the scene as it was with the
 * scene as edited, and cuts the result back into cells. An object belongs to the cell of its
 * topmost parent, and that ownership decides where objects, buildings and joints go. SplitWindow
 * first refuses scenes it cannot cut, then marks the changed cells, rebuilds those from the edited
 * scene, and finally gathers the objects that left the window and the world-wide features. A
 * refusal carries only its message, so no half-built cells reach the caller.
 */
#include "core/partition/window_split.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <type_traits>
#include <utility>

#include "core/foundation/libm.h"
#include "core/scene/object_pose.h"
#include "core/scene/scene_validation.h"

namespace quorin::core::partition {
namespace {

constexpr int MaxCellObjects = 600;
// Parent hops ObjectOwners follows before it gives an object up as rootless; this also ends a
// cycle of parents.
constexpr int MaxOwnerSteps = 9;
// Bounds the climb in CellProblem, which only looks up the root's id for its message.
constexpr int MaxRootSteps = 8;

struct KeyOrder {
    bool operator()(CellKey a, CellKey b) const { return std::tie(a.z, a.x) < std::tie(b.z, b.x); }
};

using Owners = std::map<std::int32_t, CellKey>;

// Objects without a reachable root have no entry, so OwnerOf answers nullopt for them just as it
// does for an unknown id.
Owners OwnerMap(const Scene& scene) {
    Owners owners;
    for (const auto& [id, key] : ObjectOwners(scene)) owners.emplace(id, key);
    return owners;
}

std::optional<CellKey> OwnerOf(const Owners& owners, std::int32_t id) {
    const auto found = owners.find(id);
    if (found == owners.end()) return std::nullopt;
    return found->second;
}

// The decimal form with one digit after the point, as "%.1f" prints it in the
// C locale, whatever locale the program runs in.
std::string Metres(float v) {
    // Large enough for any finite float: the largest has 39 digits before the point, which with
    // sign, point and one decimal makes 42 characters.
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 1);
    return std::string(buffer, result.ptr);
}

// Compares names position by position, so two swapped layers count as a change even though the set
// of names is the same.
bool SameLists(const Terrain& a, const Terrain& b) {
    if (a.layers.size() != b.layers.size() || a.species.size() != b.species.size()) return false;
    for (std::size_t k = 0; k < a.layers.size(); ++k) {
        if (a.layers[k].name != b.layers[k].name) return false;
    }
    for (std::size_t k = 0; k < a.species.size(); ++k) {
        if (a.species[k].name != b.species[k].name) return false;
    }
    return true;
}

// Compares bits, not values: 0.0 and -0.0 differ, while a NaN equals a NaN with the same bits. The
// worst outcome of a mere bit difference is a cell rebuilt without need.
bool SameBytes(const void* a, const void* b, std::size_t bytes) {
    return std::memcmp(a, b, bytes) == 0;
}

// Which grids can differ at all. The weight and density grids are compared
// whole first in one sequential pass each, since an edit of the heights
// mostly leaves them alone; the heights are left to the row pass below, which
// reads them once instead of once whole and then again block by block.
struct GridDiff {
    // Set when the two scenes do not share height storage; the values may still be equal, which
    // the row pass finds out.
    bool heights = false;
    bool weights = false;     // both store weights and they differ
    bool oneWeights = false;  // only one side stores weights
    // Cover grids that differ, or that only one scene has.
    std::vector<CoverPair> pairs;
};

GridDiff DiffGrids(const Terrain& base, const Terrain& edited, const std::vector<CoverPair>& pairs,
                   std::size_t count) {
    GridDiff diff;
    diff.heights = !base.heights.SharesStorageWith(edited.heights);
    const bool bothWeights = !base.weights.empty() && !edited.weights.empty();
    // Both grids are read for `count` samples, so their sizes must have been checked first;
    // SplitWindow does that before it calls here.
    diff.weights = bothWeights && !base.weights.SharesStorageWith(edited.weights) &&
                   !SameBytes(base.weights.data(), edited.weights.data(),
                              sizeof(std::array<float, 4>) * count);
    diff.oneWeights = base.weights.empty() != edited.weights.empty();
    for (const CoverPair& pair : pairs) {
        const bool both = pair.edited != nullptr && pair.base != nullptr;
        if (both && (pair.edited == pair.base ||
                     SameBytes(pair.edited, pair.base, sizeof(float) * count))) {
            continue;
        }
        diff.pairs.push_back(pair);
    }
    return diff;
}

// Whether grid row `b` differs anywhere among columns [x, x + width).
bool RowDiffers(const Terrain& base, const Terrain& edited, const GridDiff& diff, int S, int b,
                int x, int width) {
    // One row of a three-cell window. A wider row is compared in pieces: with 256 steps a cell, a
    // four-cell row of 1025 samples takes 769 and then 256.
    static const float zeros[CellSteps * 3 + 1] = {};
    const std::size_t row = static_cast<std::size_t>(b) * S + static_cast<std::size_t>(x);
    const std::size_t w = static_cast<std::size_t>(width);
    if (diff.heights &&
        !SameBytes(base.heights.data() + row, edited.heights.data() + row, sizeof(float) * w)) {
        return true;
    }
    if (diff.weights && !SameBytes(base.weights.data() + row, edited.weights.data() + row,
                                   sizeof(std::array<float, 4>) * w)) {
        return true;
    }
    // With weights stored on one side only there are no two arrays to compare, so both sides go
    // through MaterialOf sample by sample. A newly stored grid that gives the same materials as
    // before therefore marks nothing.
    if (diff.oneWeights) {
        for (int c = x; c < x + width; ++c) {
            const auto p = MaterialOf(base, c, b);
            const auto q = MaterialOf(edited, c, b);
            if (!SameBytes(p.data(), q.data(), sizeof p)) return true;
        }
    }
    for (const CoverPair& pair : diff.pairs) {
        // A side without the grid reads as zeros, compared in pieces no
        // longer than the zero row.
        for (std::size_t done = 0; done < w;) {
            const std::size_t piece = std::min(w - done, std::size(zeros));
            const float* e = pair.edited != nullptr ? pair.edited + row + done : zeros;
            const float* o = pair.base != nullptr ? pair.base + row + done : zeros;
            if (!SameBytes(e, o, sizeof(float) * piece)) return true;
            done += piece;
        }
    }
    return false;
}

// Marks each window cell whose full 257 x 257 block differs, borders
// included. A whole row that holds the same bits in both scenes leaves every
// block it crosses as it was, so only a differing row is compared block by
// block: an edit confined to one cell reads each grid about once, not once
// whole and then again per block, with the rows two blocks share read twice.
void MarkChangedBlocks(const Terrain& base, const Terrain& edited, const GridDiff& diff, int S,
                       int n, std::vector<char>& changed) {
    for (int b = 0; b < S; ++b) {
        // The full row is tested first; rows that did not change, the usual case for a small edit,
        // cost one comparison instead of one per block.
        if (!RowDiffers(base, edited, diff, S, b, 0, S)) continue;
        // Row b lies in block rows j with j * CellSteps <= b <= (j + 1) * CellSteps.
        const int jLo = b == 0 ? 0 : (b - 1) / CellSteps;
        // With 256 steps a cell and n = 3, row 100 lies in block row 0 only, while row 256 is the
        // last row of block row 0 and the first of 1, so both are tested. Row 768, the last, would
        // give 3 and is held to 2.
        const int jHi = std::min(b / CellSteps, n - 1);
        for (int j = jLo; j <= jHi; ++j) {
            for (int i = 0; i < n; ++i) {
                char& flag = changed[static_cast<std::size_t>(j) * n + i];
                // Blocks are CellSamples wide, one more than the step between them, so a change in
                // a shared border column marks the cells on both sides. Once a block is marked it
                // is not compared again.
                if (!flag && RowDiffers(base, edited, diff, S, b, i * CellSteps, CellSamples)) {
                    flag = 1;
                }
            }
        }
    }
}

// The first reason a new cell fails the scene checks, or empty.
std::string CellProblem(const Scene& cell, CellKey key) {
    // Only called after Valid has refused the cell, to find words for the refusal. It may find
    // none and return an empty text, which the caller allows for.
    std::string problem = FeatureProblem(cell);
    if (!problem.empty()) return problem;
    const ObjectIndex index(cell);
    const Terrain& t = cell.terrain;
    for (const SceneObject& object : cell.objects) {
        // A child may lie outside the cell its root assigns it to. This is tested before
        // ObjectProblem so that the user gets the message naming the root and the cell bounds.
        // Objects with a bad shape skip it, as ObjectProblem is asked about them anyway.
        if (object.parent != 0 && ObjectShapeProblem(object) == nullptr) {
            ObjectPose pose;
            if (WorldPose(cell, object, GroundHeight(), pose, &index)) {
                const float px = pose.position.x;
                const float pz = pose.position.z;
                // The bounds are relative to the cell's own terrain: a circle of radius 38 for a
                // legacy field, otherwise half the width and depth on either side of the origin.
                const bool outside = t.legacyField ? quorin_libm_hypotf(px, pz) > 38.0f
                                                   : (std::abs(px - t.originX) > t.width / 2.0f ||
                                                      std::abs(pz - t.originZ) > t.depth / 2.0f);
                if (outside) {
                    const SceneObject* root = &object;
                    // A missing parent ends the climb at the last object found, so there is always
                    // an id to report.
                    for (int step = 0; step < MaxRootSteps && root->parent != 0; ++step) {
                        const SceneObject* up = index.Find(root->parent);
                        if (up == nullptr) break;
                        root = up;
                    }
                    // The cell's scene has local coordinates, and the message speaks in world
                    // metres. For key.x = 1 the offset is 256: a child at local x 130.5 is
                    // reported at 386.5, outside the range 128.0 to 384.0.
                    const float kx = static_cast<float>(key.x * CellMetres);
                    const float kz = static_cast<float>(key.z * CellMetres);
                    return "o objeto " + std::to_string(object.id) + " (filho de " +
                           std::to_string(object.parent) + ", raiz " + std::to_string(root->id) +
                           ") ficaria em x " + Metres(px + kx) + " z " + Metres(pz + kz) +
                           ", fora da celula " + CellName(key) + " da sua raiz (x " +
                           Metres(kx - 128.0f) + " a " + Metres(kx + 128.0f) + ", z " +
                           Metres(kz - 128.0f) + " a " + Metres(kz + 128.0f) +
                           "): todo filho fica na celula da raiz; aproxime a raiz ou faca dele "
                           "uma raiz propria";
                }
            }
        }
        problem = ObjectProblem(cell, object, &index);
        if (!problem.empty()) return problem;
    }
    return {};
}

// Copies the cell's samples row by row out of the window's grids, both border rows and columns
// included. The cell's species list must already be in place, since coverage is filled in by
// position.
void CopyBlock(const Scene& edited, int S, int i, int j, Terrain& cell) {
    const Terrain& from = edited.terrain;
    // Index in the window grid of the first sample of the block's row r. With S = 769 and 256
    // steps a cell, block i = 1, j = 2 starts at 512 * 769 + 256 = 393984.
    auto offset = [&](int r) {
        return static_cast<std::size_t>(j * CellSteps + r) * S +
               static_cast<std::size_t>(i) * CellSteps;
    };
    GridVector<float> heights;
    heights.resize(CellSampleCount);
    for (int r = 0; r <= CellSteps; ++r) {
        std::memcpy(heights.data() + static_cast<std::size_t>(r) * CellSamples,
                    from.heights.data() + offset(r), sizeof(float) * CellSamples);
    }
    cell.heights.assign(std::move(heights));
    // A window without stored weights leaves the cell's weights as they are; an empty coverage
    // grid is likewise skipped rather than written out as zeros.
    if (!from.weights.empty()) {
        GridVector<std::array<float, 4>> weights;
        weights.resize(CellSampleCount);
        for (int r = 0; r <= CellSteps; ++r) {
            std::memcpy(weights.data() + static_cast<std::size_t>(r) * CellSamples,
                        from.weights.data() + offset(r),
                        sizeof(std::array<float, 4>) * CellSamples);
        }
        cell.weights.assign(std::move(weights));
    }
    for (std::size_t s = 0; s < from.species.size() && s < cell.species.size(); ++s) {
        if (from.species[s].coverage.empty()) continue;
        GridVector<float> coverage;
        coverage.resize(CellSampleCount);
        for (int r = 0; r <= CellSteps; ++r) {
            std::memcpy(coverage.data() + static_cast<std::size_t>(r) * CellSamples,
                        from.species[s].coverage.data() + offset(r), sizeof(float) * CellSamples);
        }
        cell.species[s].coverage.assign(std::move(coverage));
    }
}

SplitResult Refused(std::string error) {
    SplitResult result;
    result.error = std::move(error);
    return result;
}

}  // namespace

// Climbs from each object to its topmost parent and takes the cell under that root's position, so
// a child belongs to its root's cell wherever it stands itself. The result is in id order, and of
// several objects with one id only the first is used.
std::vector<std::pair<std::int32_t, CellKey>> ObjectOwners(const Scene& scene) {
    std::map<std::int32_t, const SceneObject*> byId;
    for (const SceneObject& object : scene.objects) byId.emplace(object.id, &object);
    std::vector<std::pair<std::int32_t, CellKey>> owners;
    owners.reserve(byId.size());
    for (const auto& [id, object] : byId) {
        const SceneObject* root = object;
        int steps = 0;
        while (root != nullptr && root->parent != 0) {
            // Nine hops are allowed: an object with nine ancestors still finds its root, one with
            // ten is left out, and so is an object whose parents form a cycle or are missing from
            // the scene.
            if (steps == MaxOwnerSteps) {
                root = nullptr;
                break;
            }
            const auto up = byId.find(root->parent);
            root = up == byId.end() ? nullptr : up->second;
            ++steps;
        }
        if (root != nullptr) owners.emplace_back(id, CellAt(root->x, root->z));
    }
    return owners;
}

SplitResult SplitWindow(const Scene& base, const Scene& edited, const WindowSpec& window,
                        const WorldManifest& manifest, const WorldFeatures& features) {
    const int n = window.size;
    // Neighbouring cells share their border samples, hence one extra sample for the whole window:
    // three cells of 256 steps give 769, not 771.
    const int S = n * CellSteps + 1;
    const std::size_t count = static_cast<std::size_t>(S) * static_cast<std::size_t>(S);
    const Terrain& bt = base.terrain;
    const Terrain& et = edited.terrain;

    const float span = static_cast<float>(n * CellMetres);
    // Cell centres lie at multiples of CellMetres, so a cell starts 128 metres before its centre.
    // For window.x = -1 and n = 3 the west edge is -384 and the origin -384 + 384 = 0.
    const float originX = static_cast<float>(window.x * CellMetres - 128) + span / 2.0f;
    const float originZ = static_cast<float>(window.z * CellMetres - 128) + span / 2.0f;
    // The comparisons and copies below work on raw memory with sizes derived from S, so both grids
    // must match exactly before any of them runs. Exact float comparison works here because the
    // expected origins are whole metres.
    if (n < 1 || et.samples != S || bt.samples != S || et.heights.size() != count ||
        bt.heights.size() != count || et.originX != originX || et.originZ != originZ ||
        et.width != span) {
        return Refused(
            "a janela nao tem a grade das celulas dela (resolucao, extensao ou origem mudaram)");
    }
    // A weight or density grid of another size could not be read per sample.
    auto gridFits = [&](const Terrain& t) {
        if (!t.weights.empty() && t.weights.size() != count) return false;
        for (const auto& species : t.species) {
            if (!species.coverage.empty() && species.coverage.size() != count) return false;
        }
        return true;
    };
    if (!gridFits(bt) || !gridFits(et)) {
        return Refused(
            "a janela nao tem a grade das celulas dela (resolucao, extensao ou origem mudaram)");
    }

    const Owners editedOwners = OwnerMap(edited);
    const Owners baseOwners = OwnerMap(base);
    // The extent holds the lowest x and z, then the highest x and z, both ends included: -2 to 2
    // is five cells.
    auto insideWorld = [&](CellKey key) {
        return key.x >= manifest.extent[0] && key.x <= manifest.extent[2] &&
               key.z >= manifest.extent[1] && key.z <= manifest.extent[3];
    };
    // After this loop every edited object is known to have an owner within the world; the transfer
    // step further down dereferences the owner without asking again.
    for (const SceneObject& object : edited.objects) {
        const std::optional<CellKey> owner = OwnerOf(editedOwners, object.id);
        if (!owner) {
            return Refused("o objeto " + std::to_string(object.id) + " nao tem raiz na janela");
        }
        if (!insideWorld(*owner)) {
            return Refused("o objeto " + std::to_string(object.id) +
                           " ficou fora do mundo (celula " + CellName(*owner) + ")");
        }
    }

    // The upper end is excluded: window.x = -1 with n = 3 holds cells -1, 0 and 1.
    auto insideWindow = [&](CellKey key) {
        return key.x >= window.x && key.x < window.x + n && key.z >= window.z &&
               key.z < window.z + n;
    };
    const bool sameLists = SameLists(bt, et);
    // Cells are written by position and read back by name, so a new pair of
    // one name would come back as one layer or species at the next opening.
    // A window whose lists kept their names keeps any such pair it was opened
    // with, so that such a world stays editable.
    if (!sameLists) {
        if (std::string clash = SharedName(et); !clash.empty()) return Refused(std::move(clash));
    }
    // Changed lists concern every cell, as each stores them, so all start out marked and the grid
    // comparison is skipped.
    std::vector<char> changed(static_cast<std::size_t>(n) * static_cast<std::size_t>(n),
                              sameLists ? 0 : 1);
    // Accepts a missing owner and ignores cells outside the window. What goes to such a cell
    // travels as a transfer, because its grids are not here to rebuild it from.
    auto mark = [&](const std::optional<CellKey>& key) {
        if (!key || !insideWindow(*key)) return;
        changed[static_cast<std::size_t>(key->z - window.z) * n + (key->x - window.x)] = 1;
    };

    const std::vector<CoverPair> pairs = CoverPairs(bt, et);
    if (sameLists) {
        const GridDiff diff = DiffGrids(bt, et, pairs, count);
        if (diff.heights || diff.weights || diff.oneWeights || !diff.pairs.empty()) {
            MarkChangedBlocks(bt, et, diff, S, n, changed);
        }
    }

    // Objects are matched by id, so a mere change in their order marks nothing.
    std::map<std::int32_t, const SceneObject*> editedObjects;
    for (const SceneObject& object : edited.objects) editedObjects.emplace(object.id, &object);
    std::set<std::int32_t> baseIds;
    for (const SceneObject& object : base.objects) {
        baseIds.insert(object.id);
        const auto other = editedObjects.find(object.id);
        const std::optional<CellKey> was = OwnerOf(baseOwners, object.id);
        if (other != editedObjects.end()) {
            const std::optional<CellKey> now = OwnerOf(editedOwners, object.id);
            // The owners are compared too, because a child's own fields stay the same when its
            // root is moved into another cell. Both cells are then marked: the old one must lose
            // the child and the new one gain it.
            if (IdenticalObjects(object, *other->second) && was == now) continue;
            mark(was);
            mark(now);
        } else {
            // A deleted object: its old cell must be written without it.
            mark(was);
        }
    }
    for (const SceneObject& object : edited.objects) {
        if (baseIds.count(object.id) == 0) mark(OwnerOf(editedOwners, object.id));
    }

    // Buildings mark their root's cell, joints their first object's.
    auto compareById = [&](const auto& baseList, const auto& editedList, auto ownerId) {
        using Item = typename std::decay_t<decltype(baseList)>::value_type;
        std::map<std::int32_t, const Item*> before;
        std::map<std::int32_t, const Item*> after;
        for (const Item& item : baseList) before.emplace(item.id, &item);
        for (const Item& item : editedList) after.emplace(item.id, &item);
        // The first pass finds removed and changed items and marks the cell that held them; the
        // second finds added and changed ones and marks the cell that will hold them. A changed
        // item is met in both, so a building whose root moved marks the old and the new cell.
        for (const auto& [id, item] : before) {
            const auto other = after.find(id);
            if (other == after.end() || !(*other->second == *item)) {
                mark(OwnerOf(baseOwners, ownerId(*item)));
            }
        }
        for (const auto& [id, item] : after) {
            const auto other = before.find(id);
            if (other == before.end() || !(*other->second == *item)) {
                mark(OwnerOf(editedOwners, ownerId(*item)));
            }
        }
    };
    compareById(base.buildings, edited.buildings, [](const SceneBuilding& b) { return b.root; });
    compareById(base.joints, edited.joints, [](const SceneJoint& joint) { return joint.a; });
    // A joint that moves between the world features and a cell must have that
    // cell rebuilt, or it would leave one place without reaching the other. A
    // consistent world only moves joints whose objects moved, which marked the
    // cells already; this covers features that hold a joint a cell should keep.
    std::set<std::int32_t> worldJoints;
    for (const SceneJoint& joint : features.joints) worldJoints.insert(joint.id);
    for (const SceneJoint& joint : edited.joints) {
        const bool wasWorld = worldJoints.count(joint.id) > 0;
        // A joint belongs to the world features when its two objects have different owners. With b
        // = 0 it has no second object and so stays with the cell of a.
        const bool isWorld =
            joint.b != 0 && OwnerOf(editedOwners, joint.a) != OwnerOf(editedOwners, joint.b);
        if (wasWorld != isWorld) {
            mark(OwnerOf(baseOwners, joint.a));
            mark(OwnerOf(editedOwners, joint.a));
        }
    }

    SplitResult result;
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            if (!changed[static_cast<std::size_t>(j) * n + i]) continue;
            const CellKey key{window.x + i, window.z + j};
            // Starts from an empty cell and takes everything from the edited scene, so a marked
            // cell is replaced whole and not patched.
            CellData cell = FlatCell(key, features.shell, manifest.baseHeight, et.minHeight,
                                     et.maxHeight, edited.nextId);
            Scene& scene = cell.scene;
            Terrain& t = scene.terrain;
            t.layers = et.layers;
            t.species = et.species;
            // The copied species still carry coverage grids the size of the window. They are
            // dropped here and CopyBlock puts in the cell's own part; without this, the cell would
            // hold grids of the wrong size.
            for (auto& species : t.species) species.coverage.clear();
            scene.environment = edited.environment;
            scene.night = edited.night;
            scene.physics = edited.physics;
            CopyBlock(edited, S, i, j, t);
            t.AdvanceRevision();

            std::set<std::int32_t> recorded;
            const float dx = static_cast<float>(key.x * CellMetres);
            const float dz = static_cast<float>(key.z * CellMetres);
            for (const SceneObject& object : edited.objects) {
                if (OwnerOf(editedOwners, object.id) != key) continue;
                scene.objects.push_back(object);
                // Only roots are shifted to the cell's centre: a root at x 300 in cell 1 becomes
                // 300 - 256 = 44. Children are placed through their parent and follow it, so
                // shifting them as well would move them twice.
                if (object.parent == 0) {
                    scene.objects.back().x -= dx;
                    scene.objects.back().z -= dz;
                }
                recorded.insert(object.id);
            }
            // Children count towards the cell of their root, so a cell can go over the limit even
            // if few objects stand within its bounds.
            if (scene.objects.size() > static_cast<std::size_t>(MaxCellObjects)) {
                return Refused("a celula " + CellName(key) + " passaria de " +
                               std::to_string(MaxCellObjects) + " objetos (teria " +
                               std::to_string(scene.objects.size()) +
                               ", contando os filhos de cada raiz que esta nela; a janela aceita " +
                               std::to_string(MaxWindowObjects) + ", cada celula " +
                               std::to_string(MaxCellObjects) + ")");
            }
            for (const SceneBuilding& building : edited.buildings) {
                if (recorded.count(building.root)) scene.buildings.push_back(building);
            }
            for (const SceneJoint& joint : edited.joints) {
                // Both ends must be in this cell. A joint between two cells is written to neither
                // and goes to the world features below.
                if (recorded.count(joint.a) && (joint.b == 0 || recorded.count(joint.b))) {
                    scene.joints.push_back(joint);
                }
            }
            // Checked last, on the finished cell in local coordinates. One bad cell refuses the
            // whole split, so cells already built in earlier rounds are discarded.
            if (!Valid(scene)) {
                const std::string problem = CellProblem(scene, key);
                return Refused("a celula " + CellName(key) + " ficaria invalida" +
                               (problem.empty() ? std::string() : ": " + problem));
            }
            // Cells come out row by row, by z and then x.
            result.newCells.push_back(std::move(cell));
        }
    }

    result.edges = CollectEdges(base, edited, window, manifest, pairs);

    // Groups the objects whose root now lies outside the window by destination cell. A root and
    // its children share an owner and so leave together. Unlike in the rebuilt cells, the
    // positions are passed on unshifted, in the window's coordinates.
    std::map<CellKey, CellTransfer, KeyOrder> transfers;
    for (const SceneObject& object : edited.objects) {
        const CellKey owner = *OwnerOf(editedOwners, object.id);
        if (insideWindow(owner)) continue;
        CellTransfer& transfer = transfers[owner];
        transfer.key = owner;
        transfer.objects.push_back(object);
    }
    for (auto& [key, transfer] : transfers) {
        std::set<std::int32_t> ids;
        for (const SceneObject& object : transfer.objects) ids.insert(object.id);
        for (const SceneBuilding& building : edited.buildings) {
            if (ids.count(building.root)) transfer.buildings.push_back(building);
        }
        for (const SceneJoint& joint : edited.joints) {
            // Same rule as for the rebuilt cells: a joint travels only if both its objects go to
            // the same cell.
            if (ids.count(joint.a) && (joint.b == 0 || ids.count(joint.b))) {
                transfer.joints.push_back(joint);
            }
        }
        result.transfers.push_back(std::move(transfer));
    }

    // All but the joints is taken from the edited scene as it stands. Joints need merging, because
    // the window shows only those whose objects it holds.
    WorldFeatures& out = result.features;
    out.shell = ShellOf(edited);
    out.water = et.bodies;
    out.waterfalls = edited.waterfalls;
    out.roads = edited.roads;
    out.regions = edited.regions;
    out.scatters = edited.scatters;
    out.scattered = edited.scattered;
    for (const SceneJoint& joint : features.joints) {
        // Joints that reach outside the window were never shown in it.
        if (baseIds.count(joint.a) == 0 || (joint.b != 0 && baseIds.count(joint.b) == 0)) {
            out.joints.push_back(joint);
        }
    }
    // Joints shown in the window were skipped above and come back only from here. One the user
    // deleted, or whose objects now share a cell, therefore drops out of the features.
    for (const SceneJoint& joint : edited.joints) {
        if (joint.b != 0 && OwnerOf(editedOwners, joint.a) != OwnerOf(editedOwners, joint.b)) {
            out.joints.push_back(joint);
        }
    }
    // The two loops append separately; sorting by id keeps that order from showing up as a
    // difference in the comparison that follows.
    std::stable_sort(out.joints.begin(), out.joints.end(),
                     [](const SceneJoint& a, const SceneJoint& b) { return a.id < b.id; });
    result.featuresChanged = !(out == features);
    result.nextId = edited.nextId;
    return result;
}

}  // namespace quorin::core::partition
