// Validation of the world features: the first problem, named in one sentence
// for the person or the AI client.

#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <utility>

#include "core/scene/features.h"
#include "core/scene/scene.h"

namespace quorin::core {

namespace {

bool Finite(float v) { return std::isfinite(v); }

std::string Id(const char* word, int id) { return std::string(word) + " " + std::to_string(id); }

// An empty name passes. The limit counts bytes, so an accented letter in UTF-8 uses up two of the
// 64.
bool Name(const std::string& name) {
    if (name.size() > 64) return false;
    // Unsigned matters: where char is signed, UTF-8 bytes from 128 up would be negative, fall
    // below 32 and be refused.
    for (unsigned char c : name) {
        if (c < 32 || c == 127) return false;
    }
    return true;
}

// Stricter than Name: empty fails, and so does anything but lower case ASCII letters, digits and
// underscore. "casa_02" passes, "Casa" does not.
bool AssetId(const std::string& id) {
    if (id.empty() || id.size() > 64) return false;
    for (char c : id) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    }
    return true;
}

bool Polygon(const std::vector<FeaturePoint>& points, std::size_t maximum, const Terrain& terrain) {
    if (points.size() < 3 || points.size() > maximum) return false;
    for (const FeaturePoint& p : points) {
        // Finiteness is tested first, so OnTerrain is not asked about a NaN or an infinity.
        if (!Finite(p.x) || !Finite(p.z) || !terrain.OnTerrain(p.x, p.z)) return false;
    }
    // Cross products of neighbouring points add up to twice the signed area: a unit square gives 2
    // or -2 by its winding, three points on a line give 0. Doubles limit the rounding loss when
    // coordinates are large and the shape is small.
    double area = 0.0;
    // Starting from the last point includes the edge that closes the outline.
    const FeaturePoint* previous = &points.back();
    for (const FeaturePoint& p : points) {
        area += static_cast<double>(previous->x) * static_cast<double>(p.z) -
                static_cast<double>(previous->z) * static_cast<double>(p.x);
        previous = &p;
    }
    // The absolute value accepts both windings. As the sum is doubled, the smallest area let
    // through is just over 0.0005.
    return std::fabs(area) > 0.001;
}

// One id space for the whole scene. It starts with the ids of objects, water bodies, waterfalls
// and joints, and FeatureProblem then adds roads, regions, scatter rules and buildings, so a
// region cannot share an id with a road or an object. Repeats among the starting ids are merged
// without a report.
class IdSet {
public:
    IdSet(const Scene& scene) : nextId_(scene.nextId) {
        for (const SceneObject& o : scene.objects) used_.insert(o.id);
        for (const WaterBody& w : scene.terrain.bodies) used_.insert(w.id);
        for (const Waterfall& w : scene.waterfalls) used_.insert(w.id);
        for (const SceneJoint& j : scene.joints) used_.insert(j.id);
    }
    // The id rule: at least 1, below the next id and not yet used; a passing id is taken.
    bool Take(int id) {
        if (id < 1 || id >= nextId_) return false;
        // The insert both tests and takes. With next id 10 and an object 4, Take(4) fails, Take(5)
        // succeeds once and fails the second time, and Take(10) fails at the range.
        return used_.insert(id).second;
    }

private:
    int nextId_;
    std::set<int> used_;
};

// Both ends belong to the range, and a NaN fails because its comparisons are false.
bool FeatureInRange(float v, float lo, float hi) { return v >= lo && v <= hi; }

}  // namespace

bool SceneDoor::Valid() const {
    if (!Finite(pivot_x) || !Finite(pivot_z) || !Finite(open_angle) || !Finite(speed) ||
        !Finite(radius) || !Finite(auto_close)) {
        return false;
    }
    // The angle is judged by its size, so a door may swing either way: -90 passes, 0 does not. A
    // zero auto_close is within range.
    return kind == 0 && std::fabs(pivot_x) <= 100.0f && std::fabs(pivot_z) <= 100.0f &&
           FeatureInRange(std::fabs(open_angle), 1.0f, 170.0f) &&
           FeatureInRange(speed, 15.0f, 720.0f) && FeatureInRange(radius, 0.5f, 4.0f) &&
           FeatureInRange(auto_close, 0.0f, 600.0f);
}

// Returns at the first problem found; an empty string means the checks passed. The order of the
// blocks counts: scatter rules look up regions, and scattered instances look up rules, after those
// have been checked themselves. Several tests also rely on earlier ones in the same block, so move
// them with care.
std::string FeatureProblem(const Scene& scene) {
    const Terrain& terrain = scene.terrain;
    const int layerCount = static_cast<int>(terrain.layers.size());
    const int speciesCount = static_cast<int>(terrain.species.size());
    // Shared by the blocks below. When two features carry the same id, the one checked later is
    // reported.
    IdSet ids(scene);

    for (const SceneObject& o : scene.objects) {
        // The door is optional, and an object without one is skipped.
        if (o.door && !o.door->Valid()) {
            return "a porta do objeto " + std::to_string(o.id) + " tem parametros fora da faixa";
        }
    }

    if (scene.roads.size() > 64) return "mais de 64 estradas";
    for (const SceneRoad& road : scene.roads) {
        const std::string subject = Id("a estrada", road.id);
        if (!ids.Take(road.id)) return subject + " tem id repetido ou fora da faixa";
        if (!Name(road.name)) return subject + " tem nome invalido";
        if (road.nodes.size() < 2 || road.nodes.size() > 256) {
            return subject + " precisa de 2 a 256 nos";
        }
        for (const RoadNode& n : road.nodes) {
            // The height must be finite even on a node that is not fixed, though the map's height
            // range binds fixed nodes alone.
            if (!Finite(n.x) || !Finite(n.z) || !Finite(n.width) || !Finite(n.height) ||
                !terrain.OnTerrain(n.x, n.z)) {
                return subject + " tem no fora do relevo";
            }
            if (n.width < 1.0f || n.width > 40.0f) return subject + " tem largura fora de 1 a 40 m";
            if (n.fixed && !FeatureInRange(n.height, terrain.minHeight, terrain.maxHeight)) {
                return subject + " tem altura fixa fora da faixa do mapa";
            }
        }
        if (!Finite(road.shoulder) || !Finite(road.embankment) || !Finite(road.max_grade) ||
            !FeatureInRange(road.shoulder, 0.0f, 10.0f) ||
            !FeatureInRange(road.embankment, 0.0f, 50.0f) ||
            !FeatureInRange(road.max_grade, 1.0f, 40.0f)) {
            return subject +
                   " tem acostamento (0 a 10 m), talude (0 a 50 m) ou inclinacao (1 a 40%) fora "
                   "da faixa";
        }
        // Besides the map's own indexes -1 is accepted: with 4 layers, -1 to 3 pass.
        if (road.layer < -1 || road.layer >= layerCount) {
            return subject + " usa uma camada de material que o mapa nao tem";
        }
        if (road.profile > 1) return subject + " tem perfil invalido";
        if (road.fit > 1) return subject + " tem encaixe invalido";
        if (road.junctions.size() > 16 || road.bridges.size() > 8 || road.pieces.size() > 256) {
            return subject + " tem juncoes, pontes ou pecas demais";
        }
        for (int piece : road.pieces) {
            // Pieces are held to the range of ids already handed out; whether an object with that
            // id is still in the scene is not asked here.
            if (piece < 1 || piece >= scene.nextId)
                return subject + " tem peca com id fora da faixa";
        }
        const int nodeCount = static_cast<int>(road.nodes.size());
        for (const RoadBridge& bridge : road.bridges) {
            // The chained comparisons give 0 <= from < to < nodeCount, so a bridge spans at least
            // one segment. On a road of 5 nodes, 0 to 4 passes, while 4 to 4 and 3 to 5 fail.
            if (bridge.from < 0 || bridge.from >= bridge.to || bridge.to >= nodeCount) {
                return subject + " tem ponte com intervalo de nos invalido";
            }
            // An empty asset is allowed, which AssetId alone would refuse.
            if (!bridge.asset.empty() && !AssetId(bridge.asset)) {
                return subject + " tem ponte com asset invalido";
            }
            // A deck of exactly 0 passes whatever the map's range is. Other values may lie up to
            // 64 above the highest terrain height.
            if (!Finite(bridge.deck) ||
                (bridge.deck != 0.0f &&
                 (bridge.deck < terrain.minHeight || bridge.deck > terrain.maxHeight + 64.0f))) {
                return subject + " tem tabuleiro fora da faixa";
            }
        }
    }
    // Junctions need a second pass over the roads because they may name a road further down the
    // list. By now road ids are known to be unique, so the first match is the right one.
    for (const SceneRoad& road : scene.roads) {
        const std::string subject = Id("a estrada", road.id);
        for (const RoadJunction& j : road.junctions) {
            if (j.node < 0 || j.node >= static_cast<int>(road.nodes.size())) {
                return subject + " tem juncao num no que nao existe";
            }
            const SceneRoad* other = nullptr;
            for (const SceneRoad& r : scene.roads) {
                if (r.id == j.road) {
                    other = &r;
                    break;
                }
            }
            // The null test comes first, since the last operand reads the other road's nodes. A
            // junction of a road with itself is refused.
            if (other == nullptr || other == &road || j.other_node < 0 ||
                j.other_node >= static_cast<int>(other->nodes.size())) {
                return subject + " tem juncao com uma estrada ou no que nao existe";
            }
        }
    }

    if (scene.regions.size() > 64) return "mais de 64 regioes";
    for (const SceneRegion& region : scene.regions) {
        const std::string subject = Id("a regiao", region.id);
        if (!ids.Take(region.id)) return subject + " tem id repetido ou fora da faixa";
        if (!Name(region.name)) return subject + " tem nome invalido";
        if (!Polygon(region.polygon, 64, terrain)) {
            return subject + " precisa de um poligono de 3 a 64 pontos dentro do relevo";
        }
        if (region.priority < -1000 || region.priority > 1000) {
            return subject + " tem prioridade fora de -1000 a 1000";
        }
        // Transition and amplitude may be 0, but scale starts at 4. The offset is limited by size,
        // so it may lower the ground as well as raise it.
        if (!Finite(region.transition) || !Finite(region.amplitude) || !Finite(region.scale) ||
            !Finite(region.offset) || !FeatureInRange(region.transition, 0.0f, 200.0f) ||
            !FeatureInRange(region.amplitude, 0.0f, 200.0f) ||
            !FeatureInRange(region.scale, 4.0f, 2048.0f) || std::fabs(region.offset) > 200.0f) {
            return subject + " tem transicao ou relevo fora da faixa";
        }
        if (region.materials.size() > 4 || region.plants.size() > 32) {
            return subject + " tem regras demais";
        }
        for (const RegionMaterial& m : region.materials) {
            // Weights are judged one by one; their sum is not limited here.
            if (m.layer < 0 || m.layer >= layerCount || !Finite(m.weight) ||
                !FeatureInRange(m.weight, 0.0f, 1.0f)) {
                return subject + " usa camada inexistente ou peso fora de 0 a 1";
            }
        }
        for (const RegionPlant& p : region.plants) {
            if (p.species < 0 || p.species >= speciesCount || !Finite(p.cover) ||
                !FeatureInRange(p.cover, 0.0f, 1.0f)) {
                return subject + " usa especie inexistente ou cobertura fora de 0 a 1";
            }
        }
    }

    if (scene.scatters.size() > 64) return "mais de 64 regras de distribuicao";
    for (const SceneScatter& rule : scene.scatters) {
        const std::string subject = Id("a regra de distribuicao", rule.id);
        if (!ids.Take(rule.id)) return subject + " tem id repetido ou fora da faixa";
        if (!Name(rule.name)) return subject + " tem nome invalido";
        // Region 0 means that the rule brings its own polygon. Exactly one of the two sources must
        // be given, so a rule with a region and a leftover polygon fails.
        if (rule.region != 0) {
            bool found = false;
            for (const SceneRegion& r : scene.regions) found = found || r.id == rule.region;
            if (!found) return subject + " usa uma regiao que nao existe";
            if (!rule.polygon.empty()) return subject + " tem regiao e poligono ao mesmo tempo";
        } else if (!Polygon(rule.polygon, 64, terrain)) {
            return subject +
                   " precisa de uma regiao ou de um poligono de 3 a 64 pontos dentro do relevo";
        }
        if (rule.assets.empty() || rule.assets.size() > 16) {
            return subject + " precisa de 1 a 16 assets";
        }
        for (const ScatterAsset& a : rule.assets) {
            // Zero weight is refused and 1000 is still accepted.
            if (!AssetId(a.asset) || !Finite(a.weight) || a.weight <= 0.0f || a.weight > 1000.0f) {
                return subject + " tem asset invalido ou peso fora de (0, 1000]";
            }
        }
        if (rule.exclusions.size() > 8) return subject + " tem zonas de exclusao demais";
        for (const auto& zone : rule.exclusions) {
            if (!Polygon(zone, 64, terrain)) return subject + " tem zona de exclusao invalida";
        }
        // Gathered for one finiteness test. It is needed because most comparisons below ask
        // whether a value is too large or too small, and a NaN would answer no and slip through.
        const float values[] = {rule.density,       rule.min_distance, rule.max_slope,
                                rule.min_height,    rule.max_height,   rule.water_distance,
                                rule.road_distance, rule.align_normal, rule.yaw_min,
                                rule.yaw_max,       rule.scale_min,    rule.scale_max};
        bool finite = true;
        for (float v : values) finite = finite && Finite(v);
        // The height limits are held to their order and to being finite, not to the map's range.
        // Equal minimum and maximum pass for height, yaw and scale, which fixes the value.
        if (!finite || rule.density <= 0.0f || rule.density > 50.0f ||
            !FeatureInRange(rule.min_distance, 0.0f, 100.0f) ||
            !FeatureInRange(rule.max_slope, 0.0f, 90.0f) || rule.min_height > rule.max_height ||
            !FeatureInRange(rule.water_distance, 0.0f, 500.0f) ||
            !FeatureInRange(rule.road_distance, 0.0f, 500.0f) ||
            !FeatureInRange(rule.align_normal, 0.0f, 1.0f) || rule.yaw_min > rule.yaw_max ||
            std::fabs(rule.yaw_min) > 720.0f || std::fabs(rule.yaw_max) > 720.0f ||
            rule.scale_min > rule.scale_max || rule.scale_min < 0.1f || rule.scale_max > 4.0f) {
            return subject + " tem parametros fora da faixa";
        }
    }

    if (scene.scattered.size() > 4096) return "mais de 4096 instancias distribuidas";
    {
        // Keyed by rule and candidate together: candidate 7 may occur under rules 3 and 4, but not
        // twice under rule 3.
        std::set<std::pair<int, std::uint64_t>> candidates;
        std::set<int> objects;
        for (const SceneScattered& s : scene.scattered) {
            bool ruleExists = false;
            for (const SceneScatter& rule : scene.scatters)
                ruleExists = ruleExists || rule.id == s.rule;
            if (!ruleExists) {
                return "uma instancia distribuida aponta para a regra " + std::to_string(s.rule) +
                       ", que nao existe";
            }
            if (!candidates.insert({s.rule, s.candidate}).second) {
                return "a regra " + std::to_string(s.rule) +
                       " tem duas instancias para o mesmo candidato";
            }
            if (s.state > 2) return "uma instancia distribuida tem estado invalido";
            // State 2 is exempt, and its object number is not entered in the set, so it cannot
            // clash with another instance. For states 0 and 1 the number must be positive and not
            // yet taken.
            if (s.state != 2 && (s.object <= 0 || !objects.insert(s.object).second)) {
                return "duas instancias distribuidas apontam para o objeto " +
                       std::to_string(s.object);
            }
            if (!AssetId(s.asset) || !Finite(s.x) || !Finite(s.z) || !Finite(s.yaw) ||
                !Finite(s.scale)) {
                return "uma instancia distribuida tem pose invalida";
            }
        }
    }

    if (scene.buildings.size() > 32) return "mais de 32 construcoes";
    // Collects the roots already claimed, so that two buildings cannot stand on one object.
    std::set<int> roots;
    for (const SceneBuilding& b : scene.buildings) {
        const std::string subject = Id("a construcao", b.id);
        if (!ids.Take(b.id)) return subject + " tem id repetido ou fora da faixa";
        if (!Name(b.name)) return subject + " tem nome invalido";
        bool rootExists = false;
        for (const SceneObject& o : scene.objects) rootExists = rootExists || o.id == b.root;
        // The insert runs just for a root that exists, and fails when an earlier building holds
        // it.
        if (!rootExists || !roots.insert(b.root).second) {
            return subject + " precisa de uma raiz que exista e seja so dela";
        }
        // Later checks build on these limits: openings and partitions are measured against width,
        // depth, wall and floor_height, and the stairs test relies on floors being 1 to 3.
        if (!Finite(b.width) || !Finite(b.depth) || !Finite(b.floor_height) || !Finite(b.wall) ||
            !Finite(b.roof_height) || !FeatureInRange(b.width, 3.0f, 40.0f) ||
            !FeatureInRange(b.depth, 3.0f, 40.0f) || b.floors < 1 || b.floors > 3 ||
            !FeatureInRange(b.floor_height, 2.4f, 4.0f) || !FeatureInRange(b.wall, 0.1f, 0.5f) ||
            !FeatureInRange(b.roof_height, 0.0f, 6.0f)) {
            return subject + " tem medidas fora da faixa";
        }
        if (b.roof > 1) return subject + " tem telhado invalido";
        if (!AssetId(b.kit)) return subject + " tem kit invalido";
        if (b.pieces.size() > 600) return subject + " tem pecas demais";
        for (int piece : b.pieces) {
            if (piece < 1 || piece >= scene.nextId)
                return subject + " tem peca com id fora da faixa";
        }
        if (b.openings.size() > 64 || b.partitions.size() > 32) {
            return subject + " tem vaos ou paredes internas demais";
        }
        for (const BuildingOpening& o : b.openings) {
            if (o.floor < 0 || o.floor >= b.floors)
                return subject + " tem vao num andar que ela nao tem";
            // As unsigned a negative wall becomes a huge number, so one comparison refuses both -1
            // and 4.
            if (static_cast<unsigned>(o.wall) > 3 || !Finite(o.offset) || !Finite(o.width) ||
                !Finite(o.height) || !Finite(o.sill)) {
                return subject + " tem vao invalido";
            }
            // Walls 0 and 2 run along the width, 1 and 3 along the depth.
            const float length = (o.wall == 0 || o.wall == 2) ? b.width : b.depth;
            // The offset counts from the middle of the wall, and one wall thickness stays free at
            // either end. With length 8 and wall 0.25 the limit is 3.75: a 1 wide opening fits at
            // offset 3.2 (3.7) but not at 3.3 (3.8). Its top must stay 0.1 below the floor height,
            // so under 3.0 a sill of 1.0 takes a height of 1.8 but not 2.0.
            if (o.width < 0.4f || std::fabs(o.offset) + o.width * 0.5f > length * 0.5f - b.wall ||
                o.sill < 0.0f || o.height < 0.4f || o.sill + o.height > b.floor_height - 0.1f) {
                return subject + " tem vao que nao cabe na parede";
            }
            if (o.kind > 1) return subject + " tem vao de tipo invalido";
        }
        for (const BuildingPartition& p : b.partitions) {
            if (p.floor < 0 || p.floor >= b.floors) {
                return subject + " tem parede interna num andar que ela nao tem";
            }
            if (static_cast<unsigned>(p.axis) > 1 || !Finite(p.at) || !Finite(p.from) ||
                !Finite(p.to) || !Finite(p.door_at) || !Finite(p.door_width)) {
                return subject + " tem parede interna invalida";
            }
            // For axis 0 the partition is placed by at across the width and runs from from to to
            // along the depth; axis 1 swaps the two.
            const float across = p.axis == 0 ? b.width : b.depth;
            const float along = p.axis == 0 ? b.depth : b.width;
            // An empty or reversed span is refused. A door width of 0 skips the door test, leaving
            // door_at free. Otherwise the whole door must lie within the span: from -2 to 2, a
            // door 1 wide may be centred from -1.5 to 1.5.
            if (std::fabs(p.at) > across * 0.5f || !(p.from < p.to) || p.from < -along * 0.5f ||
                p.to > along * 0.5f || p.door_width < 0.0f ||
                (p.door_width > 0.0f && (p.door_at - p.door_width * 0.5f < p.from ||
                                         p.door_at + p.door_width * 0.5f > p.to))) {
                return subject + " tem parede interna que nao cabe";
            }
        }
        const BuildingStairs& s = b.stairs;
        // Position, width and direction must be well formed even when the stairs are disabled; the
        // size, the footprint and the need for a second floor count once they are enabled. The
        // footprint test looks at the point x, z, not at the width around it.
        if (!Finite(s.x) || !Finite(s.z) || !Finite(s.width) ||
            static_cast<unsigned>(s.direction) > 3 ||
            (s.enabled && (b.floors == 1 || !FeatureInRange(s.width, 0.9f, 3.0f) ||
                           std::fabs(s.x) > b.width * 0.5f || std::fabs(s.z) > b.depth * 0.5f))) {
            return subject +
                   " tem escada invalida (so com 2 andares ou mais, largura de 0,9 a 3 m, dentro "
                   "da pegada)";
        }
    }
    return {};
}

}  // namespace quorin::core
