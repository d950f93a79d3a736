/*
 * Turns a scene and a tick into one ordered run of section, entity and key writes, then closes it
 * into bytes, a digest of the whole and one digest per section. SerializeDeterministicScene takes
 * the full path on a fresh writer: header, scene, Finish. A caller with sections of its own can
 * run those steps itself and write between the scene and Finish. The writer is the one thing the
 * helpers share and change, so the order of their calls is the order of the bytes; a moved line
 * changes the digest of an unchanged scene.
 */
#include "core/runtime/state_text.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "core/scene/scene.h"

namespace quorin::core {

namespace {

// Elements with ids go out in ascending id order whatever order the document
// keeps them in; a stable sort of references keeps the scene untouched.
template <class T>
std::vector<const T*> ById(const std::vector<T>& items) {
    // The result points into items, so it holds while that vector is neither resized nor
    // destroyed. The callers here walk it at once and drop it.
    std::vector<const T*> sorted;
    sorted.reserve(items.size());
    for (const T& item : items) sorted.push_back(&item);
    // Ids compare as signed 32 bit numbers: 7, -1, 3 go out as -1, 3, 7.
    const auto before = [](const T* a, const T* b) {
        return static_cast<std::int32_t>(a->id) < static_cast<std::int32_t>(b->id);
    };
    // Documents mostly keep their ids ascending already: a look is enough then.
    if (!std::is_sorted(sorted.begin(), sorted.end(), before)) {
        // Stability matters for equal ids: they keep their document order, where a plain sort
        // could place them differently from one standard library to the next.
        std::stable_sort(sorted.begin(), sorted.end(), before);
    }
    return sorted;
}

// The widening keeps the sign: 7 stays 7 and -1 becomes 0xFFFFFFFFFFFFFFFF, so two different ids
// remain two different entities.
std::uint64_t EntityOf(int id) { return static_cast<std::uint64_t>(static_cast<std::int64_t>(id)); }

// Fixes counts at 32 bits, whatever width size_t has on the machine that writes them.
std::uint32_t Count(std::size_t n) { return static_cast<std::uint32_t>(n); }

void WriteTerrain(CanonicalWriter& w, const Terrain& t) {
    w.Section("terreno");
    w.Float("width", t.width);
    w.Float("depth", t.depth);
    w.Bool("legacyField", t.legacyField);
    w.U32("seed", t.seed);
    // A NaN compares unequal to 0 and so is written too.
    if (!(t.originX == 0.0f) || !(t.originZ == 0.0f)) {
        // Both keys go out or neither does. An origin of (0, 0), negative zeros included, leaves
        // no trace in the bytes, while (0, 5) writes the zero as well.
        w.Float("originX", t.originX);
        w.Float("originZ", t.originZ);
    }
    w.Floats("alturas", std::vector<float>(t.heights.data(), t.heights.data() + t.heights.size()));
    std::vector<float> weights;
    weights.reserve(t.weights.size() * 4);
    // Flattens the samples in storage order, four floats apiece: sample i lands at positions 4i to
    // 4i + 3, so (1, 0, 0, 0) and (0.5, 0.5, 0, 0) become one list of eight.
    for (std::size_t i = 0; i < t.weights.size(); ++i) {
        const std::array<float, 4>& sample = t.weights.data()[i];
        weights.insert(weights.end(), sample.begin(), sample.end());
    }
    w.Floats("materiais", weights);
    // Layers are told apart by their index, not by an id. Swapping two unlike layers is therefore
    // a difference in the state, whereas swapping two water bodies with different ids is not.
    w.U32("camadas", Count(t.layers.size()));
    for (std::size_t i = 0; i < t.layers.size(); ++i) {
        const TerrainSurface::MaterialLayer& layer = t.layers[i];
        w.Entity(i);
        w.Text("nome", layer.name);
        w.I32("role", layer.role);
        w.U8("r", layer.r);
        w.U8("g", layer.g);
        w.U8("b", layer.b);
        w.Float("scale", layer.scale);
    }
}

// Reads the same Terrain as WriteTerrain but opens its own section, so a difference in plants
// shows in another section digest than one in heights or materials.
void WriteVegetation(CanonicalWriter& w, const Terrain& t) {
    w.Section("vegetacao");
    w.Float("plantDensity", t.plantDensity);
    w.Float("plantScale", t.plantScale);
    w.Float("plantSlope", t.plantSlope);
    w.U32("especies", Count(t.species.size()));
    for (std::size_t i = 0; i < t.species.size(); ++i) {
        const TerrainVegetation::PlantSpecies& s = t.species[i];
        w.Entity(i);
        w.Text("nome", s.name);
        w.Text("sheet", s.sheet);
        w.I32("choice", s.choice);
        w.Float("size", s.size);
        w.Bool("margin", s.margin);
        w.Float("spin", s.spin);
        w.Float("sizeVariation", s.sizeVariation);
        w.Float("brightnessVariation", s.brightnessVariation);
        w.Float("hueVariation", s.hueVariation);
        // Goes out in storage order under its species, whose entity is again an index.
        w.Floats("cobertura",
                 std::vector<float>(s.coverage.data(), s.coverage.data() + s.coverage.size()));
    }
}

void WriteWater(CanonicalWriter& w, const Terrain& t) {
    w.Section("agua");
    w.U32("corpos", Count(t.bodies.size()));
    for (const WaterBody* body : ById(t.bodies)) {
        w.Entity(EntityOf(body->id));
        w.Text("nome", body->name);
        w.U8("tipo", body->kind);
        w.Bool("enabled", body->enabled);
        w.Float("level", body->level);
        w.Float("flow", body->flow);
        // Interleaves the points in outline order: (1, 2), (3, 4) becomes 1, 2, 3, 4. The order is
        // kept because starting from another point is a different outline here.
        std::vector<float> outline;
        outline.reserve(body->outline.size() * 2);
        for (const WaterPoint& p : body->outline) {
            outline.push_back(p.x);
            outline.push_back(p.z);
        }
        w.Floats("contorno", outline);
        std::vector<float> nodes;
        nodes.reserve(body->nodes.size() * 4);
        // Four floats per node, in the order x, z, width, level; a reader has to cut the list in
        // fours.
        for (const WaterBody::Node& n : body->nodes) {
            nodes.insert(nodes.end(), {n.x, n.z, n.width, n.level});
        }
        w.Floats("nos", nodes);
        w.I32("style", body->style);
        w.Float("clarity", body->clarity);
        w.Float("waves", body->waves);
        w.Float("speed", body->speed);
        w.Float("foam", body->foam);
        w.Float("textureScale", body->textureScale);
        // The swell keys exist for this kind alone. On other kinds a changed swell value does not
        // reach the bytes or the digest.
        if (body->kind == WaterBody::Sea) {
            w.Float("alturaOnda", body->swellHeight);
            w.Float("periodoOnda", body->swellPeriod);
            w.Float("direcaoOnda", body->swellDirection);
        }
    }
}

void WriteObjects(CanonicalWriter& w, const Scene& scene) {
    w.Section("objetos");
    // The count precedes the entities, so an added or removed object already differs at this key.
    w.U32("quantidade", Count(scene.objects.size()));
    for (const SceneObject* o : ById(scene.objects)) {
        w.Entity(EntityOf(o->id));
        w.Text("asset", o->asset);
        w.Text("nome", o->name);
        w.Float("x", o->x);
        w.Float("y", o->y);
        w.Float("z", o->z);
        w.Float("pitch", o->pitch);
        w.Float("yaw", o->yaw);
        w.Float("roll", o->roll);
        w.Float("scaleX", o->scaleX);
        w.Float("scaleY", o->scaleY);
        w.Float("scaleZ", o->scaleZ);
        w.Bool("solid", o->solid);
        w.Bool("visible", o->visible);
        w.Bool("locked", o->locked);
        w.I32("parent", o->parent);
        w.U8("corpo", o->body);
        w.Float("massa", o->mass);
        w.Float("atrito", o->friction);
        w.Float("quique", o->restitution);
    }
}

void WriteWaterfalls(CanonicalWriter& w, const Scene& scene) {
    w.Section("cachoeiras");
    w.U32("quantidade", Count(scene.waterfalls.size()));
    for (const Waterfall* f : ById(scene.waterfalls)) {
        w.Entity(EntityOf(f->id));
        w.Bool("enabled", f->enabled);
        w.Float("x", f->x);
        w.Float("y", f->y);
        w.Float("z", f->z);
        w.Float("yaw", f->yaw);
        w.Float("width", f->width);
        w.Float("flow", f->flow);
        w.Float("foam", f->foam);
        w.Float("mist", f->mist);
        w.I32("de", f->from);
        w.I32("para", f->to);
    }
}

void WriteEnvironment(CanonicalWriter& w, const Environment& e) {
    // A scene has one environment, so its keys stand directly under the section without an entity.
    w.Section("ambiente");
    w.Float("hour", e.hour);
    w.Float("sunIntensity", e.sunIntensity);
    w.Float("sunDirection", e.sunDirection);
    w.Float("atmosphere", e.atmosphere);
    w.Float("fog", e.fog);
    w.Float("fogHeight", e.fogHeight);
    w.Float("rain", e.rain);
    w.Float("moonPhase", e.moonPhase);
    w.Text("skybox", e.skybox);
    w.Float("skyboxRotation", e.skyboxRotation);
    w.Float("skyboxExposure", e.skyboxExposure);
    w.Bool("thunder", e.thunder);
    w.Float("windStrength", e.windStrength);
    w.Float("windDirection", e.windDirection);
    w.Float("sunTemperature", e.sunTemperature);
    w.Float("ambientLight", e.ambientLight);
}

void WritePhysics(CanonicalWriter& w, const PhysicsSettings& p) {
    w.Section("fisica.mapa");
    w.Float("gravity", p.gravity);
    w.I32("velocityIterations", p.velocityIterations);
    // The cast sends this value through the same signed 32 bit call as the other iteration count.
    w.I32("positionIterations", static_cast<std::int32_t>(p.positionIterations));
    w.Float("sleepSpeed", p.sleepSpeed);
    w.Float("sleepAngularSpeed", p.sleepAngularSpeed);
    w.I32("sleepTicks", p.sleepTicks);
    w.I32("shockPasses", p.shockPasses);
    w.I32("frictionMix", p.frictionMix);
    w.I32("restitutionMix", p.restitutionMix);
}

void WriteJoints(CanonicalWriter& w, const Scene& scene) {
    // Without joints the section is left out whole, unlike objects and waterfalls, which still
    // write a count of 0. Code that looks for this section by name must accept that it is absent.
    if (scene.joints.empty()) return;
    w.Section("juntas.mapa");
    w.U32("quantidade", Count(scene.joints.size()));
    for (const SceneJoint* j : ById(scene.joints)) {
        w.Entity(EntityOf(j->id));
        w.U32("type", j->type);
        w.I32("a", j->a);
        w.I32("b", j->b);
        w.Float("x", j->x);
        w.Float("y", j->y);
        w.Float("z", j->z);
        w.Float("axisX", j->axisX);
        w.Float("axisY", j->axisY);
        w.Float("axisZ", j->axisZ);
        w.Bool("limited", j->limited);
        w.Float("lower", j->lower);
        w.Float("upper", j->upper);
        w.Bool("motor", j->motor);
        w.Float("motorSpeed", j->motorSpeed);
        w.Float("motorMaxForce", j->motorMaxForce);
        w.Bool("collideConnected", j->collideConnected);
    }
}

}  // namespace

// Belongs before the other sections. Versions and tick are hashed with the rest, so equal maps at
// ticks 10 and 11 get different overall digests; the section digests then show that the map itself
// agrees.
void WriteDeterministicHeader(CanonicalWriter& writer, std::uint64_t tick) {
    writer.Section("cabecalho");
    writer.Text("formato", "QUORIN_DETSTATE_1");
    writer.U32("DeterminismVersion", 4);
    writer.U32("RandomAlgorithmVersion", 1);
    writer.U64("tick", tick);
}

void WriteDeterministicScene(CanonicalWriter& writer, const Scene& scene) {
    writer.Section("mapa");
    writer.Text("nome", scene.name);
    // Part of the state: two maps with the same elements but a different next id compare as
    // different.
    writer.I32("nextId", scene.nextId);
    writer.Bool("night", scene.night);
    WriteTerrain(writer, scene.terrain);
    WriteVegetation(writer, scene.terrain);
    WriteWater(writer, scene.terrain);
    WriteObjects(writer, scene);
    WriteWaterfalls(writer, scene);
    WriteEnvironment(writer, scene.environment);
    WritePhysics(writer, scene.physics);
    WriteJoints(writer, scene);
}

DeterministicState Finish(CanonicalWriter writer) {
    DeterministicState state;
    // Hashing has to come before the moves below, which empty the writer's bytes.
    state.digest = HashSha256(writer.bytes.data(), writer.bytes.size());
    // A reported problem does not stop the digest from being filled, so a caller has to look at
    // problem as well as at the digest.
    state.problem = writer.error;
    for (auto& [name, digest] : writer.SectionDigests()) {
        state.sections.push_back({name, digest});
    }
    state.bytes = std::move(writer.bytes);
    state.fields = std::move(writer.fields);
    return state;
}

DeterministicState SerializeDeterministicScene(const Scene& scene, std::uint64_t tick,
                                               bool keepFields) {
    CanonicalWriter writer;
    // Set ahead of the first write, so the header's fields are kept along with the scene's.
    writer.recordFields = keepFields;
    WriteDeterministicHeader(writer, tick);
    WriteDeterministicScene(writer, scene);
    return Finish(std::move(writer));
}

}  // namespace quorin::core
