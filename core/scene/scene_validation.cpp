// Scene validation and limits. Every test is a pure function of its arguments;
// a NaN fails every range test.

#include "core/scene/scene_validation.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/scene/scene_math.h"

namespace quorin::core {

namespace {

// Decides whether a scene may be accepted, from single fields up to the whole, and repairs or
// copies joints and water links. Valid(scene) runs the object, id, water, waterfall and joint
// tests in turn and then asks the terrain, environment and physics for theirs; ObjectProblem
// applies the object rules again but answers with a message. Sample grids are costly to sweep, so
// their answers are remembered per thread in SweepMemos. After a local edit, RememberSampleWindow
// derives the new grid's answer from the old one plus the edited box, and the next Terrain::Valid
// on that thread finds it there.
bool Finite(float v) { return std::isfinite(v); }
bool InRange(float v, float lo, float hi) { return v >= lo && v <= hi; }

bool NoControlBytes(const std::string& text) {
    // Read as unsigned char so that the bytes of UTF-8 letters, which are above 127, are not taken
    // for negative values below 32.
    for (unsigned char c : text) {
        if (c < 32 || c == 127) return false;
    }
    return true;
}

// The maximum counts bytes, not characters, so a name with accented UTF-8 letters reaches it
// sooner.
bool DisplayName(const std::string& name, std::size_t maximum) {
    return !name.empty() && name.size() <= maximum && NoControlBytes(name);
}

bool AssetIdText(const std::string& id) {
    if (id.empty() || id.size() > 64) return false;
    for (char c : id) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    }
    return true;
}

// The legacy field is a circle of radius 38 around the world's origin, whatever the terrain's own
// origin; any other terrain is a rectangle centred on that origin. A width of 88 with originX at
// 10 admits x from -34 to 54, ends included.
bool InPlayArea(const Terrain& t, float x, float z) {
    if (t.legacyField) return quorin_libm_hypotf(x, z) <= 38.0f;
    return 0.5f * t.width >= std::fabs(x - t.originX) && 0.5f * t.depth >= std::fabs(z - t.originZ);
}

// One instance serves a whole validation, so objects, water bodies, waterfalls and joints draw
// their ids from a single space and may not share one.
class SeenIds {
public:
    // The id rule shared by every kind: at least 1, below the next id, unseen.
    bool Take(int id, int nextId) {
        // With nextId at 10, ids 1 to 9 are acceptable. An id at or above nextId would collide
        // later, when new items are numbered from that counter.
        if (id < 1 || id >= nextId) return false;
        return seen_.insert(id).second;
    }

private:
    std::unordered_set<int> seen_;
};

// A linear search for callers without an ObjectIndex. The pointer leads into scene.objects, so it
// must not be kept across a change to that vector.
const SceneObject* FindById(const Scene& scene, int id) {
    for (const SceneObject& o : scene.objects) {
        if (o.id == id) return &o;
    }
    return nullptr;
}

}  // namespace

// An empty name passes, so a field may go without a file. No slash is in the accepted set, so a
// name has no directory part, and upper-case letters are refused.
bool ValidFileName(const std::string& name) {
    if (name.size() > 96) return false;
    if (name.find("..") != std::string::npos) return false;
    for (char c : name) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_')) {
            return false;
        }
    }
    return true;
}

int EffectiveObjectLimit(const Scene& scene) {
    // The larger class of scene is chosen by the terrain: no height samples and no legacy field
    // means the region limit, otherwise the window limit applies. The scene's own objectLimit can
    // lower that base but not raise it, and a value below 1 counts as 1.
    const int base = (scene.terrain.heights.empty() && !scene.terrain.legacyField)
                         ? MaxRegionObjects
                         : MaxWindowObjects;
    if (scene.objectLimit < 1) return 1;
    return std::min(scene.objectLimit, base);
}

bool Terrain::OnTerrain(float x, float z) const {
    // Explicit bounds, when set, replace the rectangle derived from origin and size; edges count
    // as inside in both cases.
    if (bounded) {
        return boundsMinX <= x && x <= boundsMaxX && boundsMinZ <= z && z <= boundsMaxZ;
    }
    return std::fabs(x - originX) <= 0.5f * width && std::fabs(z - originZ) <= 0.5f * depth;
}

// Returns the first rule the object breaks, or null when it breaks none. The messages are string
// literals, so the pointer stays good without an owner. The order of the tests decides which
// message is shown when several rules are broken. The parent's existence and the position on the
// map are left to ObjectProblem.
const char* ObjectShapeProblem(const SceneObject& o) {
    if (!AssetIdText(o.asset)) {
        return "o asset precisa ser um id de 1 a 64 caracteres entre a-z, 0-9 e _";
    }
    if (o.name.size() > 64) return "o nome passa de 64 bytes";
    if (!NoControlBytes(o.name)) return "o nome tem caractere de controle";
    // Finiteness has to be settled first: the angle and offset tests below ask whether a value is
    // too large, and a NaN would answer no and slip through.
    const float pose[] = {o.x, o.y, o.z, o.pitch, o.yaw, o.roll, o.scaleX, o.scaleY, o.scaleZ};
    for (float v : pose) {
        if (!Finite(v)) return "posicao, angulo ou escala nao e um numero finito";
    }
    // 1000 degrees in radians: 1000 * pi / 180 is about 17.4533.
    const float maxAngle = 17.4532925f;
    if (std::fabs(o.pitch) > maxAngle || std::fabs(o.yaw) > maxAngle ||
        std::fabs(o.roll) > maxAngle) {
        return "um angulo passa de 1000 graus";
    }
    if (!InRange(o.scaleX, 0.1f, 4.0f) || !InRange(o.scaleY, 0.1f, 4.0f) ||
        !InRange(o.scaleZ, 0.1f, 4.0f)) {
        return "a escala de cada eixo vai de 0,1 a 4";
    }
    if (o.parent < 0) return "o id do pai e negativo";
    if (o.body > 2) return "o tipo de corpo e desconhecido";
    if (!Finite(o.mass) || !Finite(o.friction) || !Finite(o.restitution)) {
        return "massa, atrito ou quique nao e um numero finito";
    }
    if (!InRange(o.mass, 0.001f, 100000.0f)) return "a massa vai de 0,001 a 100000 kg";
    if (!InRange(o.friction, 0.0f, 1.0f) || !InRange(o.restitution, 0.0f, 1.0f)) {
        return "atrito e quique vao de 0 a 1";
    }
    if (o.initialAnimation.size() > 64 || o.walkAnimation.size() > 64) {
        return "o nome de uma animacao passa de 64 bytes";
    }
    if (!Finite(o.life) || !InRange(o.life, 0.0f, 1000000.0f)) return "a vida vai de 0 a 1000000";
    if (!Finite(o.animationSpeed) || !InRange(o.animationSpeed, 0.0f, 8.0f)) {
        return "a velocidade da animacao vai de 0 a 8";
    }
    if (!Finite(o.roamRadius) || !InRange(o.roamRadius, 0.0f, 1000.0f)) {
        return "o raio de passeio vai de 0 a 1000 m";
    }
    if (!Finite(o.walkSpeed) || !InRange(o.walkSpeed, 0.0f, 20.0f)) {
        return "a velocidade de caminhada vai de 0 a 20 m/s";
    }
    if (!Finite(o.draw_distance) || !InRange(o.draw_distance, 0.0f, 5000.0f)) {
        return "a distancia maxima de desenho vai de 0 a 5000 m (0: sem limite)";
    }
    for (float c : o.tint) {
        if (!Finite(c) || !InRange(c, 0.0f, 2.0f)) {
            return "a tinta vai de 0 a 2 em cada canal (1: a cor do asset)";
        }
    }
    // -1 is an exact marker for the asset's own value and stands outside the range, so -1 and 0.2
    // pass while -0.5 fails. The ground blend and coverage below follow the same pattern.
    if (!(o.color_variation == -1.0f || InRange(o.color_variation, 0.0f, 0.5f))) {
        return "a variacao de cor vai de 0 a 0,5 (-1: a do asset)";
    }
    if (!(o.groundBlend == -1.0f || InRange(o.groundBlend, 0.0f, 2.0f)) ||
        !(o.coverage == -1.0f || InRange(o.coverage, 0.0f, 2.0f))) {
        return "a fusao com o chao e a cobertura vao de 0 a 2 (-1: a do asset)";
    }
    if (!NoControlBytes(o.initialAnimation)) return "o nome da animacao tem caractere de controle";
    if (!NoControlBytes(o.walkAnimation)) {
        return "o nome da animacao de caminhada tem caractere de controle";
    }
    // The same three coordinates mean different things: for a child they are offsets in the
    // parent's space, for a root y is a height above the ground. A child therefore has a limit per
    // axis here, and its place on the map is judged through WorldPose in ValidPlacement.
    if (o.parent != 0) {
        if (std::fabs(o.x) > 1024.0f || std::fabs(o.y) > 1024.0f || std::fabs(o.z) > 1024.0f) {
            return "um filho fica a ate 1024 m do pai em cada eixo (x, y e z sao no espaco do pai)";
        }
    } else if (!InRange(o.y, -0.5f, 15.0f)) {
        return "a raiz fica de -0,5 a 15 m acima do chao (o y de uma raiz e a altura sobre o "
               "chao); uma peca mais funda, como um alicerce, entra como filha de uma raiz";
    }
    return nullptr;
}

bool ValidObjectShape(const SceneObject& object) { return ObjectShapeProblem(object) == nullptr; }

bool ValidObject(const SceneObject& object, const Terrain& terrain) {
    if (!ValidObjectShape(object)) return false;
    // A child's x and z are in its parent's space and say nothing about the map, so a child passes
    // here on its shape alone.
    return object.parent != 0 || InPlayArea(terrain, object.x, object.z);
}

// Resolves the object's pose through its parents and tests where it lands. An object that is its
// own parent is refused before the chain is followed, and so is one whose pose cannot be worked
// out. Just x and z of the result are looked at; the height has no part in the answer.
bool ValidPlacement(const Scene& scene, const SceneObject& object, const ObjectIndex* index) {
    if (object.parent == object.id) return false;
    ObjectPose pose;
    if (!WorldPose(scene, object, GroundHeight(), pose, index)) return false;
    return InPlayArea(scene.terrain, pose.position.x, pose.position.z);
}

// Returns an empty string when nothing is wrong. The tests run from the most specific to the most
// general, so the reader gets the closest cause: a missing parent is named before the chain is
// measured, and the message about the parents' pose comes last. Object 7 named porta with too wide
// an angle gives "o objeto 7 (porta): um angulo passa de 1000 graus".
std::string ObjectProblem(const Scene& scene, const SceneObject& object, const ObjectIndex* index) {
    std::string label = "o objeto " + std::to_string(object.id);
    if (!object.name.empty()) label += " (" + object.name + ")";
    if (const char* problem = ObjectShapeProblem(object)) return label + ": " + problem;
    if (object.parent == 0 && !InPlayArea(scene.terrain, object.x, object.z)) {
        return label + " fica fora da area jogavel do mapa";
    }
    // ValidPlacement would refuse this too, but the separate test gives it a message of its own.
    if (object.parent == object.id) return label + " nao pode ser pai de si mesmo";
    if (object.parent != 0) {
        const SceneObject* parent =
            index != nullptr ? index->Find(object.parent) : FindById(scene, object.parent);
        if (parent == nullptr) {
            return label + ": o pai " + std::to_string(object.parent) + " nao existe";
        }
    }
    // A depth of 0 stands for a chain that loops or is too deep, so it must be ruled out before
    // the final test blames the pose.
    if (ObjectDepth(scene, object, index) == 0) {
        return label + ": a hierarquia tem ciclo ou passa de 8 niveis";
    }
    if (!ValidPlacement(scene, object, index)) {
        return label +
               ": pela pose dos pais (a escala e o giro de cada pai multiplicam a posicao do "
               "filho), ele cai fora da area jogavel";
    }
    return {};
}

bool SceneJoint::ValidShape() const {
    const float values[] = {x, y, z, axisX, axisY, axisZ, lower, upper, motorSpeed, motorMaxForce};
    // The size tests below reject what is too large and would let a NaN by, so finiteness is
    // settled first, for the limits and motor values as well, even when the joint does not use
    // them.
    for (float v : values) {
        if (!Finite(v)) return false;
    }
    if (type > 2 || std::fabs(x) > 1000.0f || std::fabs(y) > 1000.0f || std::fabs(z) > 1000.0f) {
        return false;
    }
    float limit = 180.0f;
    // Type 0 needs no axis. The other types need one that is not close to zero: a squared length
    // of at least 0.000001 means a length of at least 0.001. The axis need not be of unit length.
    if (type != 0) {
        if (!((axisX * axisX + axisY * axisY) + axisZ * axisZ >= 0.000001f)) return false;
        limit = type == 1 ? 180.0f : 100.0f;
    }
    // The limits matter only while limited is set. For type 2 the bound is 100, so -50 to 80
    // passes and -50 to 120 does not; lower equal to upper is allowed.
    if (limited && !(lower <= upper && lower >= -limit && upper <= limit)) return false;
    // The motor's numbers are held to their ranges even when the motor is off, so switching it on
    // cannot make the joint invalid.
    return InRange(motorMaxForce, 0.0f, 1000000.0f) && std::fabs(motorSpeed) <= 100000.0f;
}

// Floats are compared by value here, so 0 equals -0 and a joint holding a NaN differs from itself.
// IdenticalObjects compares bits instead.
bool SceneJoint::operator==(const SceneJoint& o) const {
    return id == o.id && type == o.type && a == o.a && b == o.b && x == o.x && y == o.y &&
           z == o.z && axisX == o.axisX && axisY == o.axisY && axisZ == o.axisZ &&
           limited == o.limited && lower == o.lower && upper == o.upper && motor == o.motor &&
           motorSpeed == o.motorSpeed && motorMaxForce == o.motorMaxForce &&
           collideConnected == o.collideConnected;
}

bool PhysicsSettings::Valid() const {
    if (!Finite(gravity) || !Finite(sleepSpeed) || !Finite(sleepAngularSpeed)) return false;
    // Casting the mix codes to unsigned turns a negative code into a very large number, so one
    // comparison refuses both ends of the range.
    return InRange(gravity, 0.0f, 100.0f) && velocityIterations >= 1 && velocityIterations <= 64 &&
           positionIterations <= 16 && InRange(sleepSpeed, 0.0f, 10.0f) &&
           InRange(sleepAngularSpeed, 0.0f, 100.0f) && sleepTicks >= 1 && sleepTicks <= 100000 &&
           shockPasses >= 1 && shockPasses <= 16 && static_cast<unsigned>(frictionMix) <= 4 &&
           static_cast<unsigned>(restitutionMix) <= 4;
}

// The finite test covers values whose ranges are spread over the groups below, and the answer does
// not depend on the order of the groups, since nothing is changed on the way. Both 0 and 24 are
// accepted as the hour.
bool Environment::Valid() const {
    const float values[] = {hour,         sunIntensity,  sunDirection,   atmosphere,
                            fog,          fogHeight,     rain,           moonPhase,
                            windStrength, windDirection, sunTemperature, ambientLight};
    for (float v : values) {
        if (!Finite(v)) return false;
    }
    if (!InRange(hour, 0.0f, 24.0f) || !InRange(sunIntensity, 0.0f, 2.0f) ||
        !InRange(sunDirection, -180.0f, 180.0f) || !InRange(atmosphere, 0.0f, 1.0f) ||
        !InRange(fog, 0.0f, 3.0f) || !InRange(fogHeight, 10.0f, 400.0f) ||
        !InRange(rain, 0.0f, 1.0f) || !InRange(moonPhase, 0.0f, 1.0f)) {
        return false;
    }
    if (!Finite(skyboxRotation) || !Finite(skyboxExposure) ||
        !InRange(skyboxRotation, -180.0f, 180.0f) || !InRange(skyboxExposure, 0.25f, 4.0f) ||
        !ValidFileName(skybox)) {
        return false;
    }
    if (!InRange(windStrength, 0.0f, 3.0f) || !InRange(windDirection, -180.0f, 180.0f) ||
        !InRange(sunTemperature, 1500.0f, 15000.0f) || !InRange(ambientLight, 0.0f, 2.0f)) {
        return false;
    }
    return LightingValid();
}

bool Environment::LightingValid() const {
    if (!Finite(exposure_ev) || !Finite(ao_strength) || !Finite(ao_radius) ||
        !Finite(haze.density) || !Finite(haze.aerial) || !Finite(haze.sun_scatter)) {
        return false;
    }
    // The marker -1 must be set on all three channels or on none. {-1, -1, -1} and {0.2, 0.3, 0.1}
    // pass, while {-1, 0.3, 0.1} counts one negative and fails. Values such as -0.5 have already
    // been refused by then, so v < 0 can mean only the marker.
    int negative = 0;
    for (float v : ground_bounce) {
        if (!Finite(v) || !(v == -1.0f || InRange(v, 0.0f, 1.0f))) return false;
        if (v < 0.0f) ++negative;
    }
    if (negative != 0 && negative != 3) return false;
    for (float v : haze.fixed_color) {
        if (!Finite(v) || !InRange(v, 0.0f, 1.0f)) return false;
    }
    // The cast to unsigned refuses a negative tone together with one above 2.
    return InRange(exposure_ev, -4.0f, 4.0f) && static_cast<unsigned>(tone) <= 2 &&
           InRange(ao_strength, 0.0f, 2.0f) && InRange(ao_radius, 0.25f, 4.0f) &&
           InRange(haze.density, 0.0f, 3.0f) && InRange(haze.aerial, 0.0f, 1.0f) &&
           InRange(haze.sun_scatter, 0.0f, 1.0f) && (lighting_model == 0 || lighting_model == 1) &&
           (haze.colorSource == 0 || haze.colorSource == 1);
}

namespace {

// Sweeping every sample is most of what validating a large terrain costs, and
// an edit that leaves the terrain alone hands the very same sample storage to
// every check. The last two answers per kind of grid are kept, per thread,
// with a copy of each grid: while the copy is held its storage can neither
// change (a writer detaches first) nor be reused for another grid, so a grid
// sharing it holds the same values. Two, so that an undo followed by a new
// edit still finds the map it returns to; the copies keep at most two grids of
// each kind alive past their last other owner.
template <class T, class Key>
struct SweepMemo {
    // The key holds what the answer depends on besides the samples. The same grid under other
    // height limits or another number of layers is a different question and must not find the old
    // answer.
    struct Entry {
        SharedGrid<T> grid;
        Key key{};
        bool ok = false;
    };
    Entry entries[2];  // the most recent first

    // The remembered answer for the grid under this key; null when none.
    const Entry* Find(const SharedGrid<T>& g, const Key& k) {
        for (int i = 0; i < 2; ++i) {
            if (g.SharesStorageWith(entries[i].grid) && k == entries[i].key) {
                // A hit in the second place moves to the front, so the entry pushed out next is
                // the one unused for longest. The returned pointer is good until the next Find or
                // Remember on this memo.
                if (i == 1) std::swap(entries[0], entries[1]);
                return &entries[0];
            }
        }
        return nullptr;
    }

    void Remember(const SharedGrid<T>& g, const Key& k, bool ok) {
        // Another grid moves the current front entry to the second place. The same grid under a
        // new key overwrites the front entry instead, so trying several limits on one terrain does
        // not push out the other remembered map.
        if (!g.SharesStorageWith(entries[0].grid)) entries[1] = std::move(entries[0]);
        entries[0].grid = g;
        entries[0].key = k;
        entries[0].ok = ok;
    }

    template <class Sweep>
    bool Check(const SharedGrid<T>& g, const Key& k, Sweep&& sweep) {
        if (const Entry* known = Find(g, k)) return known->ok;
        const bool ok = sweep();
        Remember(g, k, ok);
        return ok;
    }
};

using HeightRange = std::pair<std::uint32_t, std::uint32_t>;

// Heights and weights have one memo each, coverage has one per position in the species list.
// Reordering species makes the lookups miss and costs a sweep, but cannot give a wrong answer,
// since storage is compared.
struct SweepMemos {
    SweepMemo<float, HeightRange> heights;
    SweepMemo<std::array<float, 4>, std::size_t> weights;
    std::vector<SweepMemo<float, int>> coverage;
};

// One set per thread, so no lock is needed. Answers remembered on one thread are unknown on
// another; a sweep made elsewhere has to be carried over as a SampleWindowSweep.
SweepMemos& Memos() {
    thread_local SweepMemos memos;
    return memos;
}

// The per-sample rules: a height finite within the range; each weight finite
// in 0..1, at most 1 together, and nothing in a channel without a layer; a
// plant coverage finite in 0..1. Written without branches (every test is
// made and the answers joined) so that the sweeps over whole grids and
// windows can test several samples at once.
bool HeightPasses(float h, float minHeight, float maxHeight) {
    const bool finite = Finite(h);
    const bool inside = InRange(h, minHeight, maxHeight);
    return finite && inside;
}

bool WeightPasses(const std::array<float, 4>& w, std::size_t channels) {
    // Inside 0..1 leaves out NaN and the infinities, so it stands for finite.
    unsigned bad = 0;
    for (std::size_t c = 0; c < 4; ++c) {
        bad |= static_cast<unsigned>(!(w[c] >= 0.0f)) | static_cast<unsigned>(!(w[c] <= 1.0f));
        // A channel at or past the number of layers must be exactly zero. With two layers {0.5,
        // 0.5, 0, 0} passes and {0.5, 0.25, 0.25, 0} fails on channel 2.
        bad |= static_cast<unsigned>(c >= channels) & static_cast<unsigned>(w[c] != 0.0f);
    }
    const float sum = ((w[0] + w[1]) + w[2]) + w[3];
    // The total may reach 1.005, so a sum slightly over 1 still passes. There is no lower bound:
    // four zeros are accepted.
    bad |= static_cast<unsigned>(sum > 1.005f);
    return bad == 0;
}

bool CoveragePasses(float c) { return Finite(c) && InRange(c, 0.0f, 1.0f); }

// The limits are compared as bits, so a key matches just when both floats are identical; this also
// keeps a NaN limit equal to itself, where a float comparison would miss on each lookup.
HeightRange RangeKey(const Terrain& t) {
    return {std::bit_cast<std::uint32_t>(t.minHeight), std::bit_cast<std::uint32_t>(t.maxHeight)};
}

std::size_t Channels(const Terrain& t) { return std::min<std::size_t>(t.layers.size(), 4); }

// The sweep stops at the first bad height, and the failure is remembered like a pass, so asking
// again about a rejected grid costs nothing more.
bool HeightsPass(const Terrain& t) {
    return Memos().heights.Check(t.heights, RangeKey(t), [&] {
        for (float h : t.heights) {
            if (!HeightPasses(h, t.minHeight, t.maxHeight)) return false;
        }
        return true;
    });
}

bool WeightsPass(const Terrain& t) {
    // The layer count is the key, since adding or removing a layer changes which channels must be
    // zero while the samples stay the same.
    const std::size_t channels = Channels(t);
    return Memos().weights.Check(t.weights, channels, [&] {
        for (const auto& w : t.weights) {
            if (!WeightPasses(w, channels)) return false;
        }
        return true;
    });
}

// Grows the list on demand. The returned reference points into a vector, so a later call with a
// larger k can invalidate it; use one before asking for the next.
SweepMemo<float, int>& CoverageMemo(std::size_t k) {
    SweepMemos& memos = Memos();
    if (memos.coverage.size() <= k) memos.coverage.resize(k + 1);
    return memos.coverage[k];
}

bool CoveragePass(const SharedGrid<float>& coverage, std::size_t k) {
    // The coverage rule has no parameters, so the key is the constant 0 and storage alone decides
    // a match.
    return CoverageMemo(k).Check(coverage, 0, [&] {
        for (float c : coverage) {
            if (!CoveragePasses(c)) return false;
        }
        return true;
    });
}

// The box of the grid swept row by row over the stretches `rows` lists (all
// of every row by default): a part of a row is swept whole, with no branch
// per sample, so the compiler can test several samples at once; a failing
// row still ends the sweep.
template <class T, class Passes>
bool WindowPasses(const SharedGrid<T>& grid, std::size_t n, const SampleBox& box, Passes&& passes,
                  const SampleRows& rows = {}) {
    bool ok = true;
    // The box's ends are inclusive, and a box with z1 below z0 has no rows and passes. The
    // condition on ok ends the loop after the first failing row.
    for (std::int32_t z = box.z0; ok && z <= box.z1; ++z) {
        // Rows lie one after another with n samples each: on a side of 100, row 3 begins at index
        // 300.
        const T* row = grid.data() + static_cast<std::size_t>(z) * n;
        unsigned rowOk = 1;
        rows.ForEachPart(z, box.x0, box.x1, [&](std::int32_t first, std::int32_t last) {
            for (std::int32_t x = first; x <= last; ++x) rowOk &= passes(row[x]) ? 1u : 0u;
        });
        ok = rowOk != 0;
    }
    return ok;
}

// Remembers the answer for `grid` from `base`'s remembered pass and a sweep
// of the rectangle only (or the answer of one made ahead on that grid). The grid holds base's
// values outside the rectangle (the caller's promise) and every one of those passed under the same
// key, and each rule reads one sample alone: so the grid passes exactly when its rectangle does,
// which is what a sweep of the whole grid would find. Nothing is remembered when base's pass is not
// known (the next check sweeps it all).
template <class T, class Key, class Passes>
void RememberWindow(SweepMemo<T, Key>& memo, const SharedGrid<T>& grid, const SharedGrid<T>& base,
                    const Key& key, std::size_t n, const SampleBox& box,
                    const SampleWindowSweep::Answer* swept, std::uint64_t sweptKey,
                    Passes&& passes) {
    // Both grids must be complete squares of the same side, otherwise the box would not address
    // the same samples in each.
    if (grid.size() != n * n || base.size() != grid.size()) return;
    // With shared storage nothing has changed, and whatever is remembered for base already answers
    // for this grid.
    if (grid.SharesStorageWith(base)) return;
    const auto* known = memo.Find(base, key);
    // A failed base is of no use: its bad sample may lie outside the box, or inside it and now be
    // corrected, and a sweep of the box cannot tell which.
    if (known == nullptr || !known->ok) return;
    // The answer made ahead counts only if it was taken from this very storage under the same
    // limits. Otherwise the box is swept here, which costs time but gives the same result.
    const bool ok = swept != nullptr && swept->storage == grid.data() && swept->key == sweptKey
                        ? swept->ok
                        : WindowPasses(grid, n, box, passes);
    memo.Remember(grid, key, ok);
}

// The box inside the grid, and the limits an answer was swept under, as one word.
SampleBox Clamped(SampleBox box, std::int32_t n) {
    box.x0 = std::max(box.x0, 0);
    box.z0 = std::max(box.z0, 0);
    box.x1 = std::min(box.x1, n - 1);
    box.z1 = std::min(box.z1, n - 1);
    return box;
}

std::uint64_t WordOf(const HeightRange& range) {
    // The lower limit's bits fill the upper half and the upper limit's the lower half, so
    // different ranges give different words: the pair (1, 2) becomes 4294967298.
    return (static_cast<std::uint64_t>(range.first) << 32) | range.second;
}

bool SameBox(const SampleBox& a, const SampleBox& b) {
    return a.x0 == b.x0 && a.z0 == b.z0 && a.x1 == b.x1 && a.z1 == b.z1;
}

// Carries the remembered answers from base to terrain for heights, weights and the coverage of
// each species position they share. It has no result and refuses nothing: whatever cannot be
// derived is left out, and the next check sweeps that grid in full.
void Remember(const Terrain& terrain, const Terrain& base, SampleBox box,
              const SampleWindowSweep* swept) {
    const std::int32_t n = terrain.samples;
    if (n < 2 || n > 2048 || base.samples != n) return;
    box = Clamped(box, n);
    // An answer for another box proves nothing about this one, so it is dropped and the box is
    // swept again. Both boxes are clamped by now, so a caller may pass the same unclamped box to
    // the sweep and to this call.
    if (swept != nullptr && !SameBox(swept->box, box)) swept = nullptr;
    const std::size_t side = static_cast<std::size_t>(n);
    SweepMemos& memos = Memos();
    const float lo = terrain.minHeight;
    const float hi = terrain.maxHeight;
    // The key is taken from the new terrain. If an edit also changed the height limits or the
    // layer count, base has no answer under that key and nothing is derived.
    const HeightRange range = RangeKey(terrain);
    RememberWindow(memos.heights, terrain.heights, base.heights, range, side, box,
                   swept ? &swept->heights : nullptr, WordOf(range),
                   [&](float h) { return HeightPasses(h, lo, hi); });
    const std::size_t channels = Channels(terrain);
    RememberWindow(memos.weights, terrain.weights, base.weights, channels, side, box,
                   swept ? &swept->weights : nullptr, channels,
                   [&](const std::array<float, 4>& w) { return WeightPasses(w, channels); });
    // Species are paired by position. Those past the shorter list have no counterpart and wait for
    // a full sweep.
    for (std::size_t k = 0; k < terrain.species.size() && k < base.species.size(); ++k) {
        const SampleWindowSweep::Answer* answer =
            swept != nullptr && k < swept->coverage.size() ? &swept->coverage[k] : nullptr;
        RememberWindow(CoverageMemo(k), terrain.species[k].coverage, base.species[k].coverage, 0,
                       side, box, answer, 0, [](float c) { return CoveragePasses(c); });
    }
}

}  // namespace

// Call it after an edit confined to the box and before the terrain is next checked, on the thread
// that will check it. Terrain and base must agree on every sample outside the box; this is not
// verified, and a difference there would let a bad sample be remembered as good.
void RememberSampleWindow(const Terrain& terrain, const Terrain& base, SampleBox box) {
    Remember(terrain, base, box, nullptr);
}

// Takes a sweep made ahead by SweepSampleWindow or SweepSampleRows. The terrain must still hold
// the storage that was swept; if a grid has been replaced since, its answer is ignored and the box
// is swept here.
void RememberSampleWindow(const Terrain& terrain, const Terrain& base, SampleBox box,
                          const SampleWindowSweep& swept) {
    Remember(terrain, base, box, &swept);
}

namespace {

// One sweep of the box, over every column (no rows) or over the listed ones.
SampleWindowSweep SweepBox(const Terrain& terrain, SampleBox box, const SampleRows* rows) {
    SampleWindowSweep swept;
    const std::int32_t n = terrain.samples;
    if (n < 2 || n > 2048) return swept;
    swept.box = Clamped(box, n);
    const std::size_t side = static_cast<std::size_t>(n);
    const std::size_t grid = side * side;
    const SampleRows every;
    const SampleRows& listed = rows != nullptr ? *rows : every;
    auto sweep = [&](const auto& g, auto&& passes) {
        return WindowPasses(g, side, swept.box, passes, listed);
    };
    const float lo = terrain.minHeight;
    const float hi = terrain.maxHeight;
    if (terrain.heights.size() == grid) {
        // The storage address and the key go along with the answer, so that RememberWindow can
        // tell whether it still applies.
        swept.heights = {terrain.heights.data(), WordOf(RangeKey(terrain)),
                         sweep(terrain.heights, [&](float h) { return HeightPasses(h, lo, hi); })};
    }
    const std::size_t channels = Channels(terrain);
    if (terrain.weights.size() == grid) {
        swept.weights = {terrain.weights.data(), channels,
                         sweep(terrain.weights, [&](const std::array<float, 4>& w) {
                             return WeightPasses(w, channels);
                         })};
    }
    // Sized for all species even if some are skipped, so that index k stays the species position
    // that Remember looks up.
    swept.coverage.resize(terrain.species.size());
    for (std::size_t k = 0; k < terrain.species.size(); ++k) {
        const SharedGrid<float>& coverage = terrain.species[k].coverage;
        if (coverage.size() != grid) continue;
        swept.coverage[k] = {coverage.data(), 0,
                             sweep(coverage, [](float c) { return CoveragePasses(c); })};
    }
    return swept;
}

}  // namespace

SampleWindowSweep SweepSampleWindow(const Terrain& terrain, SampleBox box) {
    return SweepBox(terrain, box, nullptr);
}

// The result is recorded for the whole box although just the listed stretches are read. The rows
// must therefore cover every sample in the box that differs from the base, or an unread one would
// be vouched for.
SampleWindowSweep SweepSampleRows(const Terrain& terrain, SampleBox box, const SampleRows& rows) {
    return SweepBox(terrain, box, &rows);
}

// Checks the sample grids alone. Empty grids pass, and weights or coverage without heights are not
// refused here as they are in Terrain::Valid. A negative side counts as 0, so a grid with samples
// then fails on its size.
bool SamplesPass(const Terrain& terrain) {
    const std::size_t grid = static_cast<std::size_t>(std::max(terrain.samples, 0)) *
                             static_cast<std::size_t>(std::max(terrain.samples, 0));
    if (!terrain.heights.empty() && (terrain.heights.size() != grid || !HeightsPass(terrain))) {
        return false;
    }
    if (!terrain.weights.empty() && (terrain.weights.size() != grid || !WeightsPass(terrain))) {
        return false;
    }
    for (std::size_t k = 0; k < terrain.species.size(); ++k) {
        const SharedGrid<float>& coverage = terrain.species[k].coverage;
        if (!coverage.empty() && (coverage.size() != grid || !CoveragePass(coverage, k))) {
            return false;
        }
    }
    return true;
}

bool Terrain::Valid() const {
    const bool hasHeights = !heights.empty();
    // A terrain with height samples may be at most 2048 wide or deep; without them the bound is
    // 65536.
    const float sizeBound = hasHeights ? 2048.0f : 65536.0f;
    if (!Finite(width) || !Finite(depth) || !InRange(width, 8.0f, sizeBound) ||
        !InRange(depth, 8.0f, sizeBound)) {
        return false;
    }
    if (legacyField && (width != 88.0f || depth != 88.0f)) return false;
    // Settled before the side is squared, so the cast to size_t below never sees a negative number
    // and the product stays small.
    if (samples < 2 || samples > 2048) return false;
    const std::size_t grid = static_cast<std::size_t>(samples) * static_cast<std::size_t>(samples);
    if (hasHeights && heights.size() != grid) return false;
    if (hasHeights) {
        // The size test above must come first, because the sweep looks at values and would accept
        // a grid of the wrong length.
        if (!HeightsPass(*this)) return false;
        if (!weights.empty()) {
            if (weights.size() != grid) return false;
        }
    } else if (!weights.empty()) {
        return false;
    }
    if (!weights.empty() && !WeightsPass(*this)) return false;
    if (layers.size() > 4) return false;
    for (const MaterialLayer& layer : layers) {
        for (const std::string& map : layer.maps) {
            if (!ValidFileName(map)) return false;
        }
        if (!DisplayName(layer.name, 96)) return false;
        if (static_cast<unsigned>(layer.role) > 3) return false;
        if (!Finite(layer.scale) || !InRange(layer.scale, 0.25f, 8.0f)) return false;
    }
    if (species.size() > 32) return false;
    for (const PlantSpecies& s : species) {
        if (!ValidFileName(s.sheet)) return false;
        if (static_cast<unsigned>(s.choice) > 64) return false;
        if (!Finite(s.size) || !InRange(s.size, 0.1f, 8.0f)) return false;
        if (!DisplayName(s.name, 96)) return false;
        if (!s.coverage.empty()) {
            if (!hasHeights || s.coverage.size() != grid) return false;
            // The species' position, recovered from its address in the vector, selects the memo
            // that Remember fills for the same position.
            const std::size_t k = static_cast<std::size_t>(&s - species.data());
            if (!CoveragePass(s.coverage, k)) return false;
        }
        if (!Finite(s.spin) || !InRange(s.spin, 0.0f, 360.0f)) return false;
        if (!Finite(s.sizeVariation) || !InRange(s.sizeVariation, 0.0f, 0.95f)) return false;
        if (!Finite(s.brightnessVariation) || !InRange(s.brightnessVariation, 0.0f, 0.5f)) {
            return false;
        }
        if (!Finite(s.hueVariation) || !InRange(s.hueVariation, 0.0f, 1.0f)) return false;
        if (!Finite(s.density) || !InRange(s.density, 0.0f, 2.0f)) return false;
        // The model name reaches the plant loader as a file name, so it obeys
        // the same rule as every other file name of the map.
        if (!ValidFileName(s.model)) return false;
    }
    if (!Finite(plantDensity) || !InRange(plantDensity, 0.0f, 4.0f)) return false;
    if (!Finite(plantScale) || !InRange(plantScale, 0.25f, 3.0f)) return false;
    if (!Finite(plantSlope) || !InRange(plantSlope, 0.1f, 3.0f)) return false;

    if (bodies.size() > 16) return false;
    int mapWide = 0;
    int seas = 0;
    for (std::size_t k = 0; k < bodies.size(); ++k) {
        const WaterBody& w = bodies[k];
        if (w.id < 1) return false;
        // Compares with the bodies before this one; at 16 bodies at most, that is no more than 120
        // comparisons. Valid(scene) later checks the same ids against those of the other kinds.
        for (std::size_t e = 0; e < k; ++e) {
            if (bodies[e].id == w.id) return false;
        }
        if (!DisplayName(w.name, 192)) return false;
        if (!Finite(w.level) || !InRange(w.level, minHeight, maxHeight)) return false;
        // A river is described by nodes and must have no outline. Lakes and seas are the reverse:
        // an outline or nothing, no nodes and a flow of exactly 0.
        if (w.kind == WaterBody::River) {
            if (!w.outline.empty() || !ValidRiver(w)) return false;
        } else {
            if (w.kind != WaterBody::Lake && w.kind != WaterBody::Sea) return false;
            if (!w.nodes.empty() || w.flow != 0.0f) return false;
            // A lake or sea without an outline covers the whole map, so such bodies are counted
            // and the last line allows just one of them.
            if (w.outline.empty()) {
                ++mapWide;
            } else if (!ValidLakeOutline(w)) {
                return false;
            }
        }
        if (w.kind == WaterBody::Sea) {
            if (!Finite(w.swellHeight) || !InRange(w.swellHeight, 0.0f, 4.0f) ||
                !Finite(w.swellPeriod) || !InRange(w.swellPeriod, 3.0f, 16.0f) ||
                !Finite(w.swellDirection) || !InRange(w.swellDirection, 0.0f, 360.0f)) {
                return false;
            }
            // The text holds swell fields for seas alone, so the other kinds must keep these exact
            // values; anything else would be lost when the scene is written and read back.
            ++seas;
        } else if (w.swellHeight != 0.8f || w.swellPeriod != 8.0f || w.swellDirection != 0.0f) {
            return false;
        }
        for (const std::string& map : w.maps) {
            if (!ValidFileName(map)) return false;
        }
        if (static_cast<unsigned>(w.style) > 3) return false;
        if (!Finite(w.textureScale) || !InRange(w.textureScale, 0.1f, 32.0f)) return false;
        if (!Finite(w.clarity) || !InRange(w.clarity, 0.2f, 6.0f)) return false;
        if (!Finite(w.waves) || !InRange(w.waves, 0.0f, 2.0f)) return false;
        if (!Finite(w.speed) || !InRange(w.speed, 0.0f, 3.0f)) return false;
        if (!Finite(w.foam) || !InRange(w.foam, 0.0f, 1.0f)) return false;
    }
    return mapWide <= 1 && seas <= 1;
}

// Answers for the whole scene with a plain yes or no. Cheap tests on single items come first and
// prepare the later ones: ids are proven unique before the index is built, and water bodies are
// registered before waterfalls refer to them.
bool Valid(const Scene& scene) {
    const std::string& name = scene.name;
    if (!DisplayName(name, 96)) return false;
    if (scene.nextId < 1 || scene.nextId > 999999999) return false;
    if (scene.objects.size() > static_cast<std::size_t>(EffectiveObjectLimit(scene))) return false;
    SeenIds seen;
    for (const SceneObject& o : scene.objects) {
        // The same SeenIds goes on to the water bodies, waterfalls and joints below, so a joint
        // with the id of an object fails.
        if (!seen.Take(o.id, scene.nextId)) return false;
        if (!ValidObjectShape(o)) return false;
        if (o.parent == 0 && !InPlayArea(scene.terrain, o.x, o.z)) return false;
    }
    const ObjectIndex index(scene);
    // A second pass, because a child may stand before its parent in the list and its pose needs
    // the index over the complete scene.
    for (const SceneObject& o : scene.objects) {
        if (!ValidPlacement(scene, o, &index)) return false;
    }
    for (const WaterBody& w : scene.terrain.bodies) {
        if (!seen.Take(w.id, scene.nextId)) return false;
    }
    if (scene.waterfalls.size() > 16) return false;
    const Terrain& t = scene.terrain;
    auto waterExists = [&](int id) {
        for (const WaterBody& w : t.bodies) {
            if (w.id == id) return true;
        }
        return false;
    };
    for (const Waterfall& f : scene.waterfalls) {
        if (!seen.Take(f.id, scene.nextId)) return false;
        const float values[] = {f.x, f.y, f.z, f.yaw, f.width, f.flow, f.foam, f.mist};
        for (float v : values) {
            if (!Finite(v)) return false;
        }
        // 0 means no link at that end. Any other id must name a water body of this terrain; the
        // next test refuses a waterfall that leaves and enters the same one.
        if ((f.from != 0 && !waterExists(f.from)) || (f.to != 0 && !waterExists(f.to))) {
            return false;
        }
        if (f.from == f.to && f.from != 0) return false;
        if (!t.OnTerrain(f.x, f.z)) return false;
        // The top of a waterfall may stand up to 32 above the terrain's highest allowed height.
        if (!InRange(f.y, t.minHeight, t.maxHeight + 32.0f)) return false;
        if (std::fabs(f.yaw) > 1000.0f || !InRange(f.width, 0.25f, 24.0f) ||
            !InRange(f.flow, 0.0f, 4.0f) || !InRange(f.foam, 0.0f, 1.0f) ||
            !InRange(f.mist, 0.0f, 1.0f)) {
            return false;
        }
    }
    if (scene.joints.size() > 256) return false;
    for (const SceneJoint& j : scene.joints) {
        if (!seen.Take(j.id, scene.nextId)) return false;
        if (!j.ValidShape()) return false;
        const SceneObject* a = index.Find(j.a);
        // The first body must be dynamic, so that the joint has something to move. The second may
        // be 0, or another object whose body code is 1 or 2.
        if (a == nullptr || a->body != SceneObject::BodyDynamic) return false;
        if (j.b != 0) {
            if (j.b == j.a) return false;
            const SceneObject* b = index.Find(j.b);
            if (b == nullptr || (b->body != 1 && b->body != 2)) return false;
        }
    }
    // The sample sweeps inside t.Valid are the heaviest part, so they wait until the lists have
    // passed.
    if (!t.Valid() || !scene.environment.Valid() || !scene.physics.Valid()) return false;
    return FeatureProblem(scene).empty();
}

// Drops the joints whose objects have vanished or lost a suitable body, by the same body tests as
// Valid, and returns how many went. Run it after objects are deleted or change body, or Valid will
// refuse the scene. Ids, shapes and a joint from an object to itself are not looked at.
int RemoveDanglingJoints(Scene& scene) {
    const ObjectIndex index(scene);
    const std::size_t before = scene.joints.size();
    std::erase_if(scene.joints, [&](const SceneJoint& j) {
        const SceneObject* a = index.Find(j.a);
        if (a == nullptr || a->body != SceneObject::BodyDynamic) return true;
        if (j.b == 0) return false;
        const SceneObject* b = index.Find(j.b);
        return b == nullptr || (b->body != 1 && b->body != 2);
    });
    return static_cast<int>(before - scene.joints.size());
}

// Clears a broken link to 0 and keeps the waterfall. The result counts links, not waterfalls: one
// that loses both ends adds 2.
int RemoveDanglingWaterLinks(Scene& scene) {
    auto exists = [&](int id) {
        for (const WaterBody& w : scene.terrain.bodies) {
            if (w.id == id) return true;
        }
        return false;
    };
    int cleared = 0;
    for (Waterfall& f : scene.waterfalls) {
        if (f.from != 0 && !exists(f.from)) {
            f.from = 0;
            ++cleared;
        }
        if (f.to != 0 && !exists(f.to)) {
            f.to = 0;
            ++cleared;
        }
    }
    return cleared;
}

std::vector<SceneJoint> JointsOf(const Scene& scene, const std::vector<SceneObject>& objects) {
    std::vector<SceneJoint> out;
    for (const SceneJoint& j : scene.joints) {
        for (const SceneObject& o : objects) {
            // A joint belongs to the object at its a end. One that has only its b end among the
            // objects is left out, and the break keeps a joint from being added twice if an id is
            // repeated.
            if (o.id == j.a) {
                out.push_back(j);
                break;
            }
        }
    }
    return out;
}

// Adds copies of joints for copied objects, with ids as pairs of old and new. With the pair (3,
// 12), a joint from 3 to 5 becomes one from 12 to 5 if object 5 exists and has a body. Pass joints
// as a separate vector, such as the one JointsOf returns: appending to scene.joints while looping
// over it would invalidate the loop.
std::vector<SceneJoint> RemapJoints(Scene& scene, const std::vector<SceneJoint>& joints,
                                    const std::vector<std::pair<std::int32_t, std::int32_t>>& ids) {
    std::vector<SceneJoint> added;
    auto mapped = [&](int old) -> const std::pair<std::int32_t, std::int32_t>* {
        for (const auto& p : ids) {
            if (p.first == old) return &p;
        }
        return nullptr;
    };
    for (const SceneJoint& joint : joints) {
        const auto* a = mapped(joint.a);
        // A missing pair or a new id of 0 means the object was not copied, and a joint without its
        // a end is skipped.
        if (a == nullptr || a->second == 0) continue;
        int b = joint.b;
        if (b != 0) {
            const auto* pb = mapped(b);
            if (pb != nullptr && pb->second != 0) {
                b = pb->second;
            } else {
                // The other end was not copied, so the new joint attaches to the original object,
                // provided it is still in the scene and has a body.
                const SceneObject* other = FindById(scene, b);
                if (other == nullptr || other->body == SceneObject::BodyNone) continue;
            }
        }
        // Leaves room for one more, so the scene stops at the 256 joints that Valid and the reader
        // accept; the rest are not copied.
        if (scene.joints.size() > 255) break;
        SceneJoint copy = joint;
        // The id is taken from nextId and the counter moves on at once, so the new joint stays
        // below it, as SeenIds demands.
        copy.id = scene.nextId++;
        copy.a = a->second;
        copy.b = b;
        scene.joints.push_back(copy);
        added.push_back(copy);
    }
    return added;
}

bool IdenticalObjects(const SceneObject& a, const SceneObject& b) {
    // Comparing bits makes a NaN equal to the same NaN and tells 0 from -0, so identical means
    // that nothing at all has changed.
    auto same = [](float x, float y) {
        return std::bit_cast<std::uint32_t>(x) == std::bit_cast<std::uint32_t>(y);
    };
    // The two arrays must list the same fields in the same order, since they are compared by
    // index. A new float field of the object has to go into both, or a change to it would pass
    // unnoticed.
    const float fa[] = {a.x,
                        a.y,
                        a.z,
                        a.pitch,
                        a.yaw,
                        a.roll,
                        a.scaleX,
                        a.scaleY,
                        a.scaleZ,
                        a.mass,
                        a.friction,
                        a.restitution,
                        a.life,
                        a.animationSpeed,
                        a.roamRadius,
                        a.walkSpeed,
                        a.draw_distance,
                        a.tint[0],
                        a.tint[1],
                        a.tint[2],
                        a.color_variation,
                        a.groundBlend,
                        a.coverage};
    const float fb[] = {b.x,
                        b.y,
                        b.z,
                        b.pitch,
                        b.yaw,
                        b.roll,
                        b.scaleX,
                        b.scaleY,
                        b.scaleZ,
                        b.mass,
                        b.friction,
                        b.restitution,
                        b.life,
                        b.animationSpeed,
                        b.roamRadius,
                        b.walkSpeed,
                        b.draw_distance,
                        b.tint[0],
                        b.tint[1],
                        b.tint[2],
                        b.color_variation,
                        b.groundBlend,
                        b.coverage};
    for (std::size_t i = 0; i < sizeof(fa) / sizeof(fa[0]); ++i) {
        if (!same(fa[i], fb[i])) return false;
    }
    if (a.id != b.id || a.asset != b.asset || a.name != b.name || a.solid != b.solid ||
        a.visible != b.visible || a.locked != b.locked || a.parent != b.parent ||
        a.body != b.body || a.character != b.character || a.hasLife != b.hasLife ||
        a.initialAnimation != b.initialAnimation || a.walkAnimation != b.walkAnimation ||
        a.animate != b.animate || a.cast_shadow != b.cast_shadow || a.renderFlag != b.renderFlag) {
        return false;
    }
    // Both must have a door or both lack one; after that the values are compared only when
    // present, so neither optional is read while empty.
    if (a.door.has_value() != b.door.has_value()) return false;
    return !a.door || *a.door == *b.door;
}

}  // namespace quorin::core
