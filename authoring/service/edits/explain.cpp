// One short reason why core validity refuses a scene, for the AI client. The
// checks are a subset of core validity in the client's words; what they do
// not name falls through to the last, general sentence.

#include <cmath>

#include "authoring/service/edits/world_edits.h"
#include "core/scene/object_pose.h"
#include "core/scene/scene_validation.h"

namespace quorin::authoring {

// Returns the first problem met, so the order of the checks decides what the client reads. Meant
// for a scene already refused: a valid one would also reach the last sentence.
std::string Explain(const core::Scene& scene) {
    if (scene.name.empty() || scene.name.size() > 96) {
        return "o nome do mapa precisa ter de 1 a 96 bytes";
    }
    // A negative limit is raised to 0 before the cast; as an unsigned number it would become huge
    // and let any count through.
    if (scene.objects.size() > static_cast<std::size_t>(std::max(scene.objectLimit, 0))) {
        return "o mapa passaria de " + std::to_string(scene.objectLimit) + " objetos";
    }
    // Built once and handed to each ObjectProblem call, so it must describe this same scene.
    const core::ObjectIndex index(scene);
    for (const core::SceneObject& o : scene.objects) {
        std::string problem = core::ObjectProblem(scene, o, &index);
        if (!problem.empty()) return problem;
    }
    const core::Terrain& t = scene.terrain;
    if (t.bodies.size() > 16) return "o mapa passaria de 16 corpos d'agua";
    int seas = 0, covering = 0;
    for (const core::WaterBody& w : t.bodies) {
        const std::string id = std::to_string(w.id);
        // Both ends of the height range are allowed. The level is tested before the shape in each
        // branch, so a body with both problems is reported for its level.
        const bool levelOut = w.level < t.minHeight || w.level > t.maxHeight;
        const std::string levelReason =
            "o nivel do corpo d'agua " + id + " fica fora da faixa de altura do mapa";
        if (w.kind == core::WaterBody::Sea) ++seas;
        if (w.kind == core::WaterBody::River) {
            if (levelOut) return levelReason;
            if (!t.ValidRiver(w)) {
                return "o rio " + id +
                       " e invalido (2 a 64 nos dentro do mapa, sem nos repetidos, largura de 0,5 "
                       "a 64 m, sem dobrar)";
            }
        } else if (w.outline.empty()) {
            if (levelOut) return levelReason;
            ++covering;
        } else {
            if (levelOut) return levelReason;
            if (!t.ValidLakeOutline(w)) {
                return "o contorno do corpo d'agua " + id +
                       " e invalido (3 a 64 pontos dentro do mapa, poligono simples com area)";
            }
        }
    }
    // Counted over all the bodies first, so a fault in a single body is named before these
    // map-wide limits.
    if (seas > 1) return "um mapa tem no maximo um mar";
    if (covering > 1) return "so um corpo d'agua pode cobrir o mapa inteiro";
    // Comes after the specific water checks, because its sentence can only list candidates.
    if (!t.Valid()) {
        return "o relevo ficaria invalido (camadas, especies, pesos, faixa de altura ou materiais "
               "da agua)";
    }
    if (!scene.environment.Valid()) {
        return "o ambiente ficaria fora das faixas (hora 0-24, sol 0-2, nevoa 0-3, altura da "
               "nevoa 10-400, temperatura 1500-15000 K, luz ambiente 0-2)";
    }
    if (!scene.physics.Valid()) return "a configuracao da fisica ficaria fora das faixas";
    for (const core::Waterfall& f : scene.waterfalls) {
        const std::string id = std::to_string(f.id);
        // The map is centred on its origin: with originX 0 and width 200, x may run from -100 to
        // 100, edges included.
        if (std::fabs(f.x - t.originX) > t.width * 0.5f ||
            std::fabs(f.z - t.originZ) > t.depth * 0.5f) {
            return "a cachoeira " + id + " fica fora do mapa";
        }
        // 0 names no body, so a waterfall with both ends at 0 is not refused here.
        if (f.from != 0 && f.from == f.to) return "a cachoeira " + id + " sai e cai no mesmo corpo";
    }
    std::string feature = core::FeatureProblem(scene);
    if (!feature.empty()) return feature;
    return "a cena nao passou na validacao (juntas, ids ou cachoeiras)";
}

}  // namespace quorin::authoring
