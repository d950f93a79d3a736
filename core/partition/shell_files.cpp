/*
 * Converts the world-wide data between memory and its two text files, and builds flat cells from
 * the shell. Normalized is the common ground: shells pass through it when made, read and written,
 * so equal settings give equal text. FeaturesText and ReadFeaturesText walk the same sections in
 * the same order, borrowing a temporary Scene for the part that the scene code handles.
 * FeaturesProblem fills a throwaway scene from features and manifest, has the scene checks judge
 * it, and then checks the joints itself.
 */
#include "core/partition/shell_files.h"

#include <set>
#include <sstream>
#include <utility>

#include "core/scene/features.h"
#include "core/scene/scene_format.h"
#include "core/scene/scene_text.h"
#include "core/scene/scene_validation.h"

namespace quorin::core::partition {
namespace {

constexpr const char* FeaturesTag = "QUORIN_WORLD_FEATURES_1";
// The layouts water and waterfalls keep in the features file.
constexpr int FeaturesSectionVersion = 33;
constexpr std::size_t MaxWorldJoints = 256;
constexpr float ShellCellSize = static_cast<float>(CellMetres);

// The range is made legal and stored first, then existing samples are pulled into it. With a range
// of 0 to 4, a sample of 9 becomes 4. Without samples only the range changes.
void ApplyHeightRange(Terrain& terrain, float wishedMin, float wishedMax) {
    RangeHeights(wishedMin, wishedMax, terrain.minHeight, terrain.maxHeight);
    if (terrain.heights.empty()) return;
    for (float& h : terrain.heights.Edit()) {
        if (h < terrain.minHeight) h = terrain.minHeight;
        if (h > terrain.maxHeight) h = terrain.maxHeight;
    }
}

// A shell keeps the world's settings only; everything placed or sampled goes,
// so two shells that would write the same file are the same shell.
Scene Normalized(const Scene& scene) {
    // Works on a copy, and a second pass changes nothing, so callers may normalize a shell again
    // without harm.
    Scene out = scene;
    out.objects.clear();
    out.joints.clear();
    out.waterfalls.clear();
    out.roads.clear();
    out.regions.clear();
    out.scatters.clear();
    out.scattered.clear();
    out.buildings.clear();
    Terrain& t = out.terrain;
    t.heights.clear();
    t.weights.clear();
    t.bodies.clear();
    for (auto& species : t.species) species.coverage.clear();
    // From here on size, position and sampling get fixed values. A shell has no ground of its own,
    // and values left over from the source map could make two equal shells differ.
    t.legacyField = false;
    t.width = 8.0f;
    t.depth = 8.0f;
    t.samples = 2;
    t.originX = 0.0f;
    t.originZ = 0.0f;
    t.bounded = false;
    t.skirt = false;
    t.skirtHeight = 0.0f;
    t.plantCellSize = 0.0f;
    out.objectLimit = 600;
    return out;
}

}  // namespace

// The minimum is settled first and the maximum measured from it. A wish of 0 to 2 gives 0 to 4,
// and a wish of 9000 to 100 gives 7996 to 8000. Stopping the minimum at 7996 leaves room for the
// gap of 4, so the last cap cannot break it.
void RangeHeights(float wishedMin, float wishedMax, float& minHeight, float& maxHeight) {
    float lo = wishedMin;
    if (!(lo >= -4000.0f)) lo = -4000.0f;  // a NaN wish takes the lowest legal value
    if (lo > 7996.0f) lo = 7996.0f;
    float hi = wishedMax;
    // The negated comparison also catches a NaN maximum, which fails every comparison and so lands
    // on lo + 4.
    if (!(hi >= lo + 4.0f)) hi = lo + 4.0f;
    if (hi > 8000.0f) hi = 8000.0f;
    minHeight = lo;
    maxHeight = hi;
}

// Starts from a fresh scene and copies only the shared settings, so a field added to Scene or
// Terrain stays out of the shell until it is copied here.
Scene ShellOf(const Scene& scene) {
    Scene shell;
    shell.name = scene.name;
    shell.night = scene.night;
    shell.environment = scene.environment;
    shell.physics = scene.physics;
    shell.determinismLevel = scene.determinismLevel;
    const Terrain& from = scene.terrain;
    Terrain& to = shell.terrain;
    to.layers = from.layers;
    to.species = from.species;
    for (auto& species : to.species) species.coverage.clear();
    to.minHeight = from.minHeight;
    to.maxHeight = from.maxHeight;
    to.plantDensity = from.plantDensity;
    to.plantScale = from.plantScale;
    to.plantSlope = from.plantSlope;
    to.seed = from.seed;
    return Normalized(shell);
}

Scene EmptyShell(const std::string& name, float minHeight, float maxHeight) {
    Scene shell;
    shell.name = name;
    shell.terrain.layers.clear();
    ApplyHeightRange(shell.terrain, minHeight, maxHeight);
    return Normalized(shell);
}

// Normalizes once more, so a scene that still holds objects or samples writes the same text as its
// bare shell. The comparison of WorldFeatures relies on this.
std::string ShellText(const Scene& shell) {
    std::ostringstream out;
    WriteScene(out, Normalized(shell));
    return out.str();
}

bool ReadShell(std::string_view text, Scene& shell, std::string& error) {
    Scene read;
    if (!ReadScene(text, read)) {
        error = "world.scene nao e um QUORIN_SCENE valido";
        return false;
    }
    // These are refused, not dropped, because Normalized would clear them silently and the caller
    // would never learn that the file held more than a shell.
    if (!read.objects.empty() || !read.terrain.heights.empty() || !read.terrain.bodies.empty() ||
        !read.roads.empty() || !read.buildings.empty()) {
        error = "world.scene tem objetos, amostras, agua ou features (a casca nao tem)";
        return false;
    }
    shell = Normalized(read);
    return true;
}

CellData FlatCell(CellKey key, const Scene& shell, float height, float minHeight, float maxHeight,
                  int nextId) {
    CellData cell;
    cell.key = key;
    // Layers, species and the other settings carry over from the shell, while the placeholder size
    // and sample count of the normal form are replaced below.
    cell.scene = Normalized(shell);
    cell.scene.name = "Celula " + CellName(key);
    cell.scene.nextId = nextId;
    Terrain& t = cell.scene.terrain;
    t.width = ShellCellSize;
    t.depth = ShellCellSize;
    t.samples = CellSamples;
    // The grid is still empty here, so this only sets the range. The samples are made afterwards
    // from a height already inside it.
    ApplyHeightRange(t, minHeight, maxHeight);
    // Clamped into the ranged values, not the wished ones: a wish outside the
    // legal range would otherwise give samples the cell's own checks refuse.
    float flat = height;
    // The negated test sends a NaN height to the minimum. In a range of 0 to 4, a height of 10
    // gives a cell flat at 4.
    if (!(flat >= t.minHeight)) flat = t.minHeight;
    if (flat > t.maxHeight) flat = t.maxHeight;
    t.heights = SharedGrid<float>(static_cast<std::size_t>(CellSamples) * CellSamples, flat);
    t.AdvanceRevision();
    return cell;
}

// The section order is the file format: ReadFeaturesText expects water, waterfalls, joints and
// then the scene features, so a change here needs the same change there. The shell is left out
// because it has its own file.
std::string FeaturesText(const WorldFeatures& features) {
    std::string text;
    SceneTextOut out(text);
    out.Word(FeaturesTag);
    out.EndLine();
    WriteWaterSection(out, features.water);
    WriteWaterfallSection(out, features.waterfalls);
    WriteJointSection(out, features.joints);
    // WriteFeatures takes a Scene, so the lists are lent to a temporary one. No buildings are put
    // in it, as the reader refuses them.
    Scene holder;
    holder.roads = features.roads;
    holder.regions = features.regions;
    holder.scatters = features.scatters;
    holder.scattered = features.scattered;
    WriteFeatures(out, holder);
    out.SetFloatForm(SceneTextOut::FloatForm::General9);
    out.Word("END");
    out.EndLine();
    return text;
}

bool ReadFeaturesText(std::string_view text, WorldFeatures& features, std::string& error) {
    SceneTextIn in(text);
    std::string word;
    if (!in.Word(word) || word != FeaturesTag) {
        error = "world.features nao e um QUORIN_WORLD_FEATURES_1";
        return false;
    }
    WorldFeatures result;
    // The text carries no shell, so the caller's is copied in; otherwise the final move would wipe
    // it.
    result.shell = features.shell;
    Scene holder;
    if (!ReadWaterSection(in, FeaturesSectionVersion, result.water) ||
        !ReadWaterfallSection(in, FeaturesSectionVersion, result.waterfalls) ||
        !ReadJointSection(in, result.joints) || !ReadFeatures(in, holder)) {
        error = "world.features ilegivel";
        return false;
    }
    // The shared scene section can carry buildings, but WorldFeatures has no list for them, so
    // without this check they would be lost silently.
    if (!holder.buildings.empty()) {
        error = "world.features com construcoes (elas moram na celula da raiz)";
        return false;
    }
    if (!in.Word(word) || word != "END") {
        error = "world.features sem END";
        return false;
    }
    if (!in.AtEnd()) {
        error = "world.features com texto depois de END";
        return false;
    }
    result.roads = std::move(holder.roads);
    result.regions = std::move(holder.regions);
    result.scatters = std::move(holder.scatters);
    result.scattered = std::move(holder.scattered);
    features = std::move(result);
    return true;
}

std::string FeaturesProblem(const WorldFeatures& features, const WorldManifest& manifest) {
    Scene check = Normalized(features.shell);
    check.nextId = manifest.nextId;
    Terrain& t = check.terrain;
    ApplyHeightRange(t, manifest.minHeight, manifest.maxHeight);
    t.bounded = true;
    // Cell position times cell size is taken as the middle of a cell, and 128 is added outward on
    // each side. An extent of 0 to 0 thus gives bounds of -128 to 128.
    t.boundsMinX = static_cast<float>(manifest.extent[0]) * ShellCellSize - 128.0f;
    t.boundsMinZ = static_cast<float>(manifest.extent[1]) * ShellCellSize - 128.0f;
    t.boundsMaxX = static_cast<float>(manifest.extent[2]) * ShellCellSize + 128.0f;
    t.boundsMaxZ = static_cast<float>(manifest.extent[3]) * ShellCellSize + 128.0f;
    t.bodies = features.water;
    check.waterfalls = features.waterfalls;
    check.roads = features.roads;
    check.regions = features.regions;
    check.scatters = features.scatters;
    check.scattered = features.scattered;
    if (!Valid(check)) {
        // Valid may refuse the scene for something FeatureProblem does not name. The general text
        // then keeps the result from being empty, which would mean no problem.
        std::string problem = FeatureProblem(check);
        return problem.empty() ? "agua, cachoeira ou parametro do mundo invalido" : problem;
    }

    // Joints are not part of the check scene, so their ids are compared here with those of the
    // features and with one another.
    std::set<int> ids;
    for (const auto& w : features.water) ids.insert(w.id);
    for (const auto& w : features.waterfalls) ids.insert(w.id);
    for (const auto& r : features.roads) ids.insert(r.id);
    for (const auto& r : features.regions) ids.insert(r.id);
    for (const auto& s : features.scatters) ids.insert(s.id);
    if (features.joints.size() > MaxWorldJoints) return "juntas demais";
    const int next = manifest.nextId;
    for (const SceneJoint& joint : features.joints) {
        const std::string id = std::to_string(joint.id);
        // Usable ids run from 1 to nextId - 1. The insert both tests and records the id, since it
        // reports false for one already in the set.
        if (joint.id <= 0 || joint.id >= next || !ids.insert(joint.id).second ||
            !joint.ValidShape()) {
            return "a junta " + id + " tem id repetido ou forma invalida";
        }
        // Only b may be 0: a = 5 with b = 0 passes, a = 0 does not. The objects themselves are not
        // looked up, only the range of their ids.
        if (joint.a <= 0 || joint.a >= next || joint.b < 0 || joint.b >= next ||
            joint.a == joint.b) {
            return "a junta " + id + " aponta para objetos invalidos";
        }
    }
    return {};
}

// Compares the written text, so a difference that neither file records does not count. It builds
// up to four texts per call, which is too much work for a tight loop.
bool operator==(const WorldFeatures& a, const WorldFeatures& b) {
    return ShellText(a.shell) == ShellText(b.shell) && FeaturesText(a) == FeaturesText(b);
}

}  // namespace quorin::core::partition
