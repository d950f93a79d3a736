// The features part of the scene text: six sections, one line per record.
// The reader checks counts and codes; Valid judges the values afterwards.

#include <ostream>

#include "core/scene/scene_format.h"

namespace quorin::core {

namespace {

// The count goes first so that Points knows how many pairs to read. The points (1, 2) and (3, 4)
// become 2, 1, 2, 3, 4, and an empty list is the single value 0.
void WritePoints(SceneTextOut& out, const std::vector<FeaturePoint>& points) {
    out.UInt(points.size());
    for (const FeaturePoint& p : points) {
        out.Float(p.x);
        out.Float(p.z);
    }
}

// Reads a section heading, a keyword followed by its record count, and accepts it only if the
// keyword is the expected one and the count is at most the maximum. The sections therefore have to
// come in a fixed order, and an empty one still needs its heading with a 0.
bool Section(SceneTextIn& in, const char* keyword, std::uint64_t maximum, std::int64_t& count) {
    std::string word;
    if (!in.Word(word) || !in.Int64(count)) return false;
    // The cast to unsigned lets one comparison catch both ends: a count of -1 becomes
    // 18446744073709551615, which is above any maximum used here. The comma operator calls
    // in.Fail() and then yields false as the return value.
    if (word != keyword || static_cast<std::uint64_t>(count) > maximum) return in.Fail(), false;
    return true;
}

// The same limit test as in Section, for a list inside a record. Callers resize their vectors to
// the result, so the test has to come first to keep a damaged count from asking for a huge
// allocation.
bool Count(SceneTextIn& in, std::uint64_t maximum, std::int64_t& count) {
    if (!in.Int64(count)) return false;
    if (static_cast<std::uint64_t>(count) > maximum) return in.Fail(), false;
    return true;
}

// Reads what WritePoints wrote, with at most 64 points. After a false return the list may be
// partly filled.
bool Points(SceneTextIn& in, std::vector<FeaturePoint>& points) {
    std::int64_t count = 0;
    if (!Count(in, 64, count)) return false;
    points.resize(static_cast<std::size_t>(count));
    for (FeaturePoint& p : points) {
        if (!in.Float(p.x) || !in.Float(p.z)) return false;
    }
    return true;
}

bool Seed(SceneTextIn& in, std::uint32_t& seed) {
    std::int64_t value = 0;
    if (!in.Int64(value)) return false;
    // The value is read as 64 bits so that the whole unsigned 32-bit range fits and can be checked
    // before narrowing. Without the check, 4294967296 would silently turn into seed 0.
    if (value < 0 || value > 4294967295LL) return in.Fail(), false;
    seed = static_cast<std::uint32_t>(value);
    return true;
}

// An int code that must lie in 0 to `maximum`, stored as a byte.
bool Code(SceneTextIn& in, int maximum, std::uint8_t& out) {
    int value = 0;
    if (!in.Int(value)) return false;
    // Tested while still an int, since 256 narrowed to a byte first would become 0 and pass.
    if (value < 0 || value > maximum) return in.Fail(), false;
    out = static_cast<std::uint8_t>(value);
    return true;
}

// Reads a count and then that many ids. Whether objects with these ids exist is not checked here.
bool Ints(SceneTextIn& in, std::vector<int>& ids, std::uint64_t maximum) {
    std::int64_t count = 0;
    if (!Count(in, maximum, count)) return false;
    ids.resize(static_cast<std::size_t>(count));
    for (int& id : ids) {
        if (!in.Int(id)) return false;
    }
    return true;
}

}  // namespace

// Writes the six sections in the order ReadFeatures expects them. Values carry no field names, so
// position alone tells the reader what a number means: adding, removing or moving a field here
// needs the same change at the same place in ReadFeatures.
void WriteFeatures(SceneTextOut& out, const Scene& scene) {
    // Set before the first number so that the floats of all six sections share one form. It is not
    // set back at the end, so it stays with a writer the caller goes on using.
    out.SetFloatForm(SceneTextOut::FloatForm::General9);

    out.Word("ROADS");
    out.UInt(scene.roads.size());
    out.EndLine();
    for (const SceneRoad& r : scene.roads) {
        out.Int(r.id);
        out.String(r.name);
        out.Int(r.profile);
        out.Float(r.shoulder);
        out.Float(r.embankment);
        out.Int(r.layer);
        out.Int(r.fit);
        out.Float(r.max_grade);
        out.Flag(r.clear_plants);
        out.UInt(r.seed);
        out.Int(r.generator);
        out.UInt(r.nodes.size());
        for (const RoadNode& n : r.nodes) {
            out.Float(n.x);
            out.Float(n.z);
            out.Float(n.width);
            out.Flag(n.fixed);
            // Written for free nodes too, so that each node takes the same five values and the
            // reader needs no special case.
            out.Float(n.height);
        }
        out.UInt(r.junctions.size());
        for (const RoadJunction& j : r.junctions) {
            out.Int(j.node);
            out.Int(j.road);
            out.Int(j.other_node);
        }
        out.UInt(r.bridges.size());
        for (const RoadBridge& b : r.bridges) {
            out.Int(b.from);
            out.Int(b.to);
            out.String(b.asset);
            out.Float(b.deck);
        }
        out.UInt(r.pieces.size());
        for (int id : r.pieces) out.Int(id);
        out.EndLine();
    }

    out.Word("REGIONS");
    out.UInt(scene.regions.size());
    out.EndLine();
    for (const SceneRegion& r : scene.regions) {
        out.Int(r.id);
        out.String(r.name);
        out.Int(r.priority);
        out.Float(r.transition);
        out.Float(r.amplitude);
        out.Float(r.scale);
        out.UInt(r.seed);
        out.Float(r.offset);
        out.Int(r.generator);
        WritePoints(out, r.polygon);
        out.UInt(r.materials.size());
        for (const RegionMaterial& m : r.materials) {
            out.Int(m.layer);
            out.Float(m.weight);
        }
        out.UInt(r.plants.size());
        for (const RegionPlant& p : r.plants) {
            out.Int(p.species);
            out.Float(p.cover);
        }
        out.EndLine();
    }

    out.Word("SCATTERS");
    out.UInt(scene.scatters.size());
    out.EndLine();
    for (const SceneScatter& s : scene.scatters) {
        out.Int(s.id);
        out.String(s.name);
        out.Int(s.region);
        out.Float(s.density);
        out.UInt(s.seed);
        out.Int(s.generator);
        // These eleven floats must keep the order of the pointer list in ReadFeatures. If yaw_min
        // and yaw_max were swapped on one side only, the text would still read without an error,
        // but with the two values exchanged.
        for (float v :
             {s.min_distance, s.max_slope, s.min_height, s.max_height, s.water_distance,
              s.road_distance, s.align_normal, s.yaw_min, s.yaw_max, s.scale_min, s.scale_max}) {
            out.Float(v);
        }
        out.Flag(s.solid);
        WritePoints(out, s.polygon);
        out.UInt(s.assets.size());
        for (const ScatterAsset& a : s.assets) {
            out.String(a.asset);
            out.Float(a.weight);
        }
        out.UInt(s.exclusions.size());
        // Each zone is a point list with its own count, so zones of different sizes can follow one
        // another.
        for (const auto& zone : s.exclusions) WritePoints(out, zone);
        out.EndLine();
    }

    out.Word("SCATTERED");
    out.UInt(scene.scattered.size());
    out.EndLine();
    for (const SceneScattered& s : scene.scattered) {
        out.Int(s.rule);
        out.UInt(s.candidate);
        out.Int(s.object);
        out.Int(s.state);
        out.String(s.asset);
        out.Float(s.x);
        out.Float(s.z);
        out.Float(s.yaw);
        out.Float(s.scale);
        out.EndLine();
    }

    // Doors live in their objects and have no list of their own, yet the heading needs their
    // number before the first line. With five objects of which two have a door, the first pass
    // finds 2 and the second writes two lines.
    std::size_t doors = 0;
    for (const SceneObject& o : scene.objects) doors += o.door ? 1 : 0;
    out.Word("DOORS");
    out.UInt(doors);
    out.EndLine();
    for (const SceneObject& o : scene.objects) {
        if (!o.door) continue;
        const SceneDoor& d = *o.door;
        // The id of the owning object leads the line, since ReadFeatures uses it to find where the
        // door belongs.
        out.Int(o.id);
        out.Int(d.kind);
        out.Float(d.pivot_x);
        out.Float(d.pivot_z);
        out.Float(d.open_angle);
        out.Float(d.speed);
        out.Flag(d.start_open);
        out.Float(d.radius);
        out.Float(d.auto_close);
        out.Flag(d.locked);
        out.EndLine();
    }

    out.Word("BUILDINGS");
    out.UInt(scene.buildings.size());
    out.EndLine();
    for (const SceneBuilding& b : scene.buildings) {
        out.Int(b.id);
        out.Int(b.root);
        out.String(b.name);
        out.Float(b.width);
        out.Float(b.depth);
        out.Int(b.floors);
        out.Float(b.floor_height);
        out.Float(b.wall);
        out.Int(b.roof);
        out.Float(b.roof_height);
        out.String(b.kit);
        out.Int(b.generator);
        // The stairs are written in full even when disabled, which keeps the number of values
        // before the openings constant.
        out.Flag(b.stairs.enabled);
        out.Float(b.stairs.x);
        out.Float(b.stairs.z);
        out.Int(b.stairs.direction);
        out.Float(b.stairs.width);
        out.UInt(b.openings.size());
        for (const BuildingOpening& o : b.openings) {
            out.Int(o.floor);
            out.Int(o.wall);
            out.Float(o.offset);
            out.Float(o.width);
            out.Float(o.height);
            out.Float(o.sill);
            out.Int(o.kind);
        }
        out.UInt(b.partitions.size());
        for (const BuildingPartition& p : b.partitions) {
            out.Int(p.floor);
            out.Int(p.axis);
            out.Float(p.at);
            out.Float(p.from);
            out.Float(p.to);
            out.Float(p.door_at);
            out.Float(p.door_width);
        }
        out.UInt(b.pieces.size());
        for (int id : b.pieces) out.Int(id);
        out.EndLine();
    }
}

// Builds the whole text in memory with the overload above and hands it to the stream in one write.
// A failed write shows only in the state of the stream, as nothing is returned.
void WriteFeatures(std::ostream& stream, const Scene& scene) {
    std::string text;
    SceneTextOut out(text);
    WriteFeatures(out, scene);
    stream.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Reads the sections in the order they were written and appends to the lists of the scene. The
// objects must already be in place, because doors are attached to them. On the first bad value it
// returns false, and records finished before that point remain in the scene, so a caller must not
// take the scene as complete then.
bool ReadFeatures(SceneTextIn& in, Scene& scene) {
    std::int64_t count = 0;
    if (!Section(in, "ROADS", 64, count)) return false;
    for (std::int64_t k = 0; k < count; ++k) {
        SceneRoad r;
        std::int64_t n = 0;
        // The || operators run from left to right and stop at the first failure, so the order of
        // these calls is the order of the values in the text. The node count comes last because
        // the nodes follow it.
        if (!in.Int(r.id) || !in.String(r.name) || !Code(in, 1, r.profile) ||
            !in.Float(r.shoulder) || !in.Float(r.embankment) || !in.Int(r.layer) ||
            !Code(in, 1, r.fit) || !in.Float(r.max_grade) || !in.Flag(r.clear_plants) ||
            !Seed(in, r.seed) || !in.Int(r.generator) || !Count(in, 256, n)) {
            return false;
        }
        r.nodes.resize(static_cast<std::size_t>(n));
        for (RoadNode& node : r.nodes) {
            if (!in.Float(node.x) || !in.Float(node.z) || !in.Float(node.width) ||
                !in.Flag(node.fixed) || !in.Float(node.height)) {
                return false;
            }
        }
        if (!Count(in, 16, n)) return false;
        r.junctions.resize(static_cast<std::size_t>(n));
        for (RoadJunction& j : r.junctions) {
            if (!in.Int(j.node) || !in.Int(j.road) || !in.Int(j.other_node)) return false;
        }
        if (!Count(in, 8, n)) return false;
        r.bridges.resize(static_cast<std::size_t>(n));
        for (RoadBridge& b : r.bridges) {
            if (!in.Int(b.from) || !in.Int(b.to) || !in.String(b.asset) || !in.Float(b.deck)) {
                return false;
            }
        }
        if (!Ints(in, r.pieces, 256)) return false;
        // The road joins the scene only after its last value has been read, so a half-read one
        // never gets in. The other lists of records work the same way.
        scene.roads.push_back(std::move(r));
    }

    if (!Section(in, "REGIONS", 64, count)) return false;
    for (std::int64_t k = 0; k < count; ++k) {
        SceneRegion r;
        std::int64_t n = 0;
        // The polygon sits in the middle of this chain with its own count; the count read after
        // it, at most 4, belongs to the materials.
        if (!in.Int(r.id) || !in.String(r.name) || !in.Int(r.priority) || !in.Float(r.transition) ||
            !in.Float(r.amplitude) || !in.Float(r.scale) || !Seed(in, r.seed) ||
            !in.Float(r.offset) || !in.Int(r.generator) || !Points(in, r.polygon) ||
            !Count(in, 4, n)) {
            return false;
        }
        r.materials.resize(static_cast<std::size_t>(n));
        for (RegionMaterial& m : r.materials) {
            if (!in.Int(m.layer) || !in.Float(m.weight)) return false;
        }
        if (!Count(in, 32, n)) return false;
        r.plants.resize(static_cast<std::size_t>(n));
        for (RegionPlant& p : r.plants) {
            if (!in.Int(p.species) || !in.Float(p.cover)) return false;
        }
        scene.regions.push_back(std::move(r));
    }

    if (!Section(in, "SCATTERS", 64, count)) return false;
    for (std::int64_t k = 0; k < count; ++k) {
        SceneScatter s;
        if (!in.Int(s.id) || !in.String(s.name) || !in.Int(s.region) || !in.Float(s.density) ||
            !Seed(in, s.seed) || !in.Int(s.generator)) {
            return false;
        }
        // Pointers let one loop fill eleven separate fields, in the order in which WriteFeatures
        // lists their values.
        for (float* v : {&s.min_distance, &s.max_slope, &s.min_height, &s.max_height,
                         &s.water_distance, &s.road_distance, &s.align_normal, &s.yaw_min,
                         &s.yaw_max, &s.scale_min, &s.scale_max}) {
            if (!in.Float(*v)) return false;
        }
        std::int64_t n = 0;
        if (!in.Flag(s.solid) || !Points(in, s.polygon) || !Count(in, 16, n)) return false;
        s.assets.resize(static_cast<std::size_t>(n));
        for (ScatterAsset& a : s.assets) {
            if (!in.String(a.asset) || !in.Float(a.weight)) return false;
        }
        if (!Count(in, 8, n)) return false;
        // Creates the zones as empty lists first; Points then sizes each one from its own count.
        // That allows up to 8 zones of up to 64 points.
        s.exclusions.resize(static_cast<std::size_t>(n));
        for (auto& zone : s.exclusions) {
            if (!Points(in, zone)) return false;
        }
        scene.scatters.push_back(std::move(s));
    }

    if (!Section(in, "SCATTERED", 4096, count)) return false;
    // Room is added on top of what the list already holds. Section has limited count to 0 to 4096,
    // so the cast and the sum are harmless.
    scene.scattered.reserve(scene.scattered.size() + static_cast<std::size_t>(count));
    for (std::int64_t k = 0; k < count; ++k) {
        SceneScattered s;
        if (!in.Int(s.rule) || !in.UInt64(s.candidate) || !in.Int(s.object) ||
            !Code(in, 2, s.state) || !in.String(s.asset) || !in.Float(s.x) || !in.Float(s.z) ||
            !in.Float(s.yaw) || !in.Float(s.scale)) {
            return false;
        }
        scene.scattered.push_back(std::move(s));
    }

    if (!Section(in, "DOORS", 600, count)) return false;
    for (std::int64_t k = 0; k < count; ++k) {
        int id = 0;
        SceneDoor d;
        // A maximum of 0 for the kind means that any other code is refused.
        if (!in.Int(id) || !Code(in, 0, d.kind) || !in.Float(d.pivot_x) || !in.Float(d.pivot_z) ||
            !in.Float(d.open_angle) || !in.Float(d.speed) || !in.Flag(d.start_open) ||
            !in.Float(d.radius) || !in.Float(d.auto_close) || !in.Flag(d.locked)) {
            return false;
        }
        SceneObject* owner = nullptr;
        // The scan does not stop at a match, so if several objects shared an id, the last one
        // would get the door.
        for (SceneObject& o : scene.objects) {
            if (o.id == id) owner = &o;
        }
        // A door without an owner is an error, and so is a second door for the same object, which
        // would otherwise overwrite the first.
        if (owner == nullptr || owner->door) return in.Fail(), false;
        owner->door = d;
    }

    if (!Section(in, "BUILDINGS", 32, count)) return false;
    for (std::int64_t k = 0; k < count; ++k) {
        SceneBuilding b;
        // Only the roof is held to its codes here, 0 or 1. Floors and the direction of the stairs
        // are taken as plain integers without a range test.
        if (!in.Int(b.id) || !in.Int(b.root) || !in.String(b.name) || !in.Float(b.width) ||
            !in.Float(b.depth) || !in.Int(b.floors) || !in.Float(b.floor_height) ||
            !in.Float(b.wall) || !Code(in, 1, b.roof) || !in.Float(b.roof_height) ||
            !in.String(b.kit) || !in.Int(b.generator) || !in.Flag(b.stairs.enabled) ||
            !in.Float(b.stairs.x) || !in.Float(b.stairs.z) || !in.Int(b.stairs.direction) ||
            !in.Float(b.stairs.width)) {
            return false;
        }
        std::int64_t n = 0;
        if (!Count(in, 64, n)) return false;
        b.openings.resize(static_cast<std::size_t>(n));
        for (BuildingOpening& o : b.openings) {
            // The kind of an opening must be 0 or 1, while floor and wall are accepted as read.
            if (!in.Int(o.floor) || !in.Int(o.wall) || !in.Float(o.offset) || !in.Float(o.width) ||
                !in.Float(o.height) || !in.Float(o.sill) || !Code(in, 1, o.kind)) {
                return false;
            }
        }
        if (!Count(in, 32, n)) return false;
        b.partitions.resize(static_cast<std::size_t>(n));
        for (BuildingPartition& p : b.partitions) {
            if (!in.Int(p.floor) || !in.Int(p.axis) || !in.Float(p.at) || !in.Float(p.from) ||
                !in.Float(p.to) || !in.Float(p.door_at) || !in.Float(p.door_width)) {
                return false;
            }
        }
        if (!Ints(in, b.pieces, 600)) return false;
        scene.buildings.push_back(std::move(b));
    }
    // Reached only when all six sections were read. Whatever follows the last building is left
    // unread for the caller.
    return true;
}

}  // namespace quorin::core
