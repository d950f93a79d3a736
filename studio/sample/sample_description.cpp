/*
 * Turns the JSON text of a sample project into a checked description, or into one sentence about
 * the first fault found. ReadSampleDescription parses the text and takes the sections in turn with
 * one shared Reader, whose error stops the sections that follow. The order matters: the map's size
 * limits where the lake and objects may lie, and objects may only use packages already read. The
 * result is built in a local description and handed over only when all is well, so a failure
 * leaves the caller's as it was.
 */
#include "studio/sample/sample_description.h"

#include <cmath>
#include <set>

#include "asset_pipeline/asset_descriptor.h"
#include "core/foundation/json.h"

namespace quorin::editor::sample {

namespace {

using core::Json;

// Reads one member after another, keeping the first fault as a sentence.
class Reader {
public:
    // Empty means no fault so far; there is no separate flag, so a fault needs a non-empty
    // sentence.
    std::string error;

    bool Ok() const { return error.empty(); }

    // Later faults are dropped, as they may only follow from the first.
    void Fail(const std::string& sentence) {
        if (error.empty()) error = sentence;
    }

    // A missing field, or one written as null, gives the fallback without a fault; the limits
    // themselves are allowed. A fault returns the fallback too, so callers can read several fields
    // and check Ok once at the end.
    float Number(const Json& object, const char* key, const std::string& where, float fallback,
                 float least, float most) {
        const Json& value = object.At(key);
        if (value.type == Json::TypeNull) return fallback;
        // The finite test is needed because a NaN compares false with both limits and would pass
        // them.
        if (value.type != Json::TypeNumber || !std::isfinite(value.number) ||
            value.number < least || value.number > most) {
            Fail("O campo \"" + std::string(key) + "\" de " + where + " deve ser um número de " +
                 Text(least) + " a " + Text(most) + ".");
            return fallback;
        }
        return static_cast<float>(value.number);
    }

    // Like Number, but a fraction such as 2.5 is a fault and is not rounded. The range is checked
    // before the cast, so the value fits an int.
    int Whole(const Json& object, const char* key, const std::string& where, int fallback,
              int least, int most) {
        const Json& value = object.At(key);
        if (value.type == Json::TypeNull) return fallback;
        if (!value.IsInteger() || value.number < least || value.number > most) {
            Fail("O campo \"" + std::string(key) + "\" de " + where +
                 " deve ser um número inteiro de " + std::to_string(least) + " a " +
                 std::to_string(most) + ".");
            return fallback;
        }
        return static_cast<int>(value.number);
    }

    // An optional text may be absent or null, but one written as "" is a fault even then. An empty
    // result without an error therefore means the field was not given.
    std::string Word(const Json& object, const char* key, const std::string& where, bool required) {
        const Json& value = object.At(key);
        if (value.type == Json::TypeNull && !required) return {};
        if (value.type != Json::TypeText || value.text.empty()) {
            Fail("O campo \"" + std::string(key) + "\" de " + where + " deve ser um texto.");
            return {};
        }
        return value.text;
    }

    // The fallback is a copy that doubles as the result. After a fault it can be half filled: [1,
    // 2, "x"] gives 1, 2 and the third default. Callers must go by Ok, not by the values.
    std::array<float, 3> Triple(const Json& object, const char* key, const std::string& where,
                                std::array<float, 3> fallback, float least, float most) {
        const Json& value = object.At(key);
        if (value.type == Json::TypeNull) return fallback;
        bool good = value.type == Json::TypeArray && value.items.size() == 3;
        for (std::size_t i = 0; good && i < 3; ++i) {
            const Json& item = value.items[i];
            good = item.type == Json::TypeNumber && std::isfinite(item.number) &&
                   item.number >= least && item.number <= most;
            if (good) fallback[i] = static_cast<float>(item.number);
        }
        if (!good)
            Fail("O campo \"" + std::string(key) + "\" de " + where +
                 " deve ser uma lista de três números de " + Text(least) + " a " + Text(most) +
                 ".");
        return fallback;
    }

    // Returns the value even when it is not an object, so Ok must be checked before reading from
    // it. The reference is not a copy and must not outlive the parsed tree. The last argument only
    // explains the object in the message.
    const Json& Object(const Json& parent, const char* key, const std::string& where) {
        const Json& value = parent.At(key);
        if (value.type != Json::TypeObject)
            Fail("A descrição precisa do objeto \"" + std::string(key) + "\" (" + where + ").");
        return value;
    }

    // Works as Object does: after a fault the returned value is not a list, and Ok must be checked
    // first.
    const Json& List(const Json& parent, const char* key) {
        const Json& value = parent.At(key);
        if (value.type != Json::TypeArray)
            Fail("A descrição precisa da lista \"" + std::string(key) + "\".");
        return value;
    }

private:
    // Writes a limit for a message without needless zeros: 16 gives "16", and 0.05 goes from
    // "0.050000" to "0.05". The bound on whole values keeps the cast within range.
    static std::string Text(float value) {
        if (value == std::floor(value) && std::fabs(value) < 1e9f)
            return std::to_string(static_cast<long long>(value));
        std::string text = std::to_string(value);
        while (!text.empty() && text.back() == '0') text.pop_back();
        return text;
    }
};

// The message in ReadPackages lists these names again, so a new shape must be added in both
// places.
bool KnownShape(const std::string& shape) {
    return shape == "caixa" || shape == "cilindro" || shape == "cone" || shape == "esfera" ||
           shape == "telhado";
}

// As with the shapes, the message in ReadPackages repeats this list.
bool KnownCollision(const std::string& kind) {
    return kind == "caixa" || kind == "circulo" || kind == "tronco" || kind == "malha" ||
           kind == "convexo" || kind == "passagem";
}

// A plain file name: no folder, no dot file, nothing a path could climb with.
bool PlainFileName(const std::string& name) {
    // Refusing a leading dot rules out "." and ".." as well as hidden files. The loop below then
    // refuses slashes, backslashes, colons, spaces and capitals.
    if (name.empty() || name.size() > 64 || name[0] == '.') return false;
    for (const char c : name) {
        const bool letter =
            (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
        if (!letter) return false;
    }
    return true;
}

void ReadMap(Reader& r, const Json& map, SampleDescription& out) {
    const std::string where = "\"mapa\"";
    out.mapName = r.Word(map, "nome", where, true);
    // Read before the other sections, which take half of this size as the limit for their
    // coordinates.
    out.size = r.Number(map, "tamanho", where, out.size, 16.0f, 2048.0f);
    out.samples = r.Whole(map, "amostras", where, out.samples, 2, 2048);
    // The upper limit is the largest int, so the seed passes through Whole without loss.
    out.seed = static_cast<std::uint32_t>(
        r.Whole(map, "semente", where, static_cast<int>(out.seed), 0, 2147483647));
    out.hour = r.Number(map, "hora", where, out.hour, 0.0f, 24.0f);
    out.fog = r.Number(map, "neblina", where, out.fog, 0.0f, 3.0f);
    const Json& relief = r.Object(map, "relevo", where);
    // The relief may not be an object at this point, so its fields are read only after this check.
    if (!r.Ok()) return;
    out.reliefHeight = r.Number(relief, "altura", "\"relevo\"", out.reliefHeight, 0.0f, 20.0f);
    out.reliefScale = r.Number(relief, "escala", "\"relevo\"", out.reliefScale, 1.0f, 1024.0f);
    out.octaves = r.Whole(relief, "oitavas", "\"relevo\"", out.octaves, 1, 8);
}

// The map is centred on the origin, so coordinates run from minus half its size to plus half.
void ReadLake(Reader& r, const Json& lake, SampleDescription& out) {
    const std::string where = "\"lago\"";
    const float half = out.size * 0.5f;
    SampleLake& l = out.lake;
    l.name = r.Word(lake, "nome", where, true);
    l.x = r.Number(lake, "x", where, l.x, -half, half);
    l.z = r.Number(lake, "z", where, l.z, -half, half);
    l.radius = r.Number(lake, "raio", where, l.radius, 2.0f, half);
    l.depth = r.Number(lake, "profundidade", where, l.depth, 0.5f, 10.0f);
    l.level = r.Number(lake, "nivel", where, l.level, -5.0f, 5.0f);
    l.points = r.Whole(lake, "pontos", where, l.points, 8, 128);
    // The single ranges cannot see position and radius together. The lake with its margin reaches
    // 1.6 times the radius: on a map of 256, a radius of 40 reaches 64, so x and z may be at most
    // 64 from the centre. The test waits for Ok so that it does not judge fallback values.
    if (r.Ok() &&
        (std::fabs(l.x) + l.radius * 1.6f > half || std::fabs(l.z) + l.radius * 1.6f > half))
        r.Fail("O lago com sua margem precisa caber dentro do mapa.");
}

// Stops at the first plant with a fault. Messages count from 1, so index 0 is "planta 1".
void ReadPlants(Reader& r, const Json& list, SampleDescription& out) {
    for (std::size_t i = 0; r.Ok() && i < list.items.size(); ++i) {
        const Json& item = list.items[i];
        const std::string where = "a planta " + std::to_string(i + 1);
        if (item.type != Json::TypeObject) {
            r.Fail("A planta " + std::to_string(i + 1) + " deve ser um objeto.");
            return;
        }
        SamplePlant p;
        p.name = r.Word(item, "nome", where, true);
        p.sheet = r.Word(item, "folha", where, false);
        p.model = r.Word(item, "modelo", where, false);
        p.size = r.Number(item, "tamanho", where, p.size, 0.1f, 10.0f);
        p.coverage = r.Number(item, "cobertura", where, p.coverage, 0.0f, 1.0f);
        if (!r.Ok()) return;
        // The two are equal when both are empty or both are given; exactly one is wanted.
        if (p.sheet.empty() == p.model.empty())
            r.Fail("A planta \"" + p.name +
                   "\" precisa de uma folha ou de um modelo, não dos dois.");
        else if (!p.sheet.empty() && (!PlainFileName(p.sheet) || !p.sheet.ends_with(".png")))
            r.Fail("A folha da planta \"" + p.name +
                   "\" deve ser um nome de arquivo .png simples.");
        else if (!p.model.empty() && (!PlainFileName(p.model) || !p.model.ends_with(".glb")))
            r.Fail("O modelo da planta \"" + p.name +
                   "\" deve ser um nome de arquivo .glb simples.");
        // A plant with a fault is added too, but the error ends the loop and the whole description
        // is discarded.
        out.plants.push_back(std::move(p));
    }
    // Exactly 32 plants are accepted, and an empty list as well.
    if (r.Ok() && out.plants.size() > 32) r.Fail("A descrição tem mais de 32 plantas.");
}

// Checks each package in full before the next one. At least one is required, and their ids become
// the names that objects refer to.
void ReadPackages(Reader& r, const Json& list, SampleDescription& out) {
    std::set<std::string> ids;
    for (std::size_t i = 0; r.Ok() && i < list.items.size(); ++i) {
        const Json& item = list.items[i];
        const std::string where = "o pacote " + std::to_string(i + 1);
        if (item.type != Json::TypeObject) {
            r.Fail("O pacote " + std::to_string(i + 1) + " deve ser um objeto.");
            return;
        }
        SamplePackage p;
        p.id = r.Word(item, "id", where, true);
        p.name = r.Word(item, "nome", where, true);
        p.folder = r.Word(item, "pasta", where, true);
        const std::string collision = r.Word(item, "colisao", where, false);
        // An absent field keeps the default collision, which then passes through the same check as
        // a given one.
        if (!collision.empty()) p.collision = collision;
        if (!r.Ok()) return;
        if (!core::ValidAssetId(p.id)) {
            r.Fail("O id \"" + p.id + "\" do pacote " + std::to_string(i + 1) +
                   " não é válido: use de 1 a 64 letras minúsculas, algarismos e _.");
            return;
        }
        // The insert reports false when the id is already there, so one call both tests and
        // remembers it.
        if (!ids.insert(p.id).second) {
            r.Fail("O id \"" + p.id + "\" aparece em mais de um pacote.");
            return;
        }
        if (!PlainFileName(p.folder)) {
            r.Fail("A pasta do pacote \"" + p.id + "\" deve ser um nome simples, sem barras.");
            return;
        }
        if (!KnownCollision(p.collision)) {
            r.Fail("A colisão do pacote \"" + p.id +
                   "\" deve ser caixa, circulo, tronco, malha, convexo ou passagem.");
            return;
        }
        const Json& parts = r.List(item, "partes");
        // The list must be known to be one before its length is judged.
        if (!r.Ok()) return;
        if (parts.items.empty() || parts.items.size() > 64) {
            r.Fail("O pacote \"" + p.id + "\" precisa de 1 a 64 partes.");
            return;
        }
        for (std::size_t k = 0; r.Ok() && k < parts.items.size(); ++k) {
            const Json& part = parts.items[k];
            // Names both the part and its package, since part numbers start again at 1 in each
            // package.
            const std::string at =
                "a parte " + std::to_string(k + 1) + " do pacote \"" + p.id + "\"";
            if (part.type != Json::TypeObject) {
                r.Fail("A parte " + std::to_string(k + 1) + " do pacote \"" + p.id +
                       "\" deve ser um objeto.");
                return;
            }
            SamplePart s;
            s.shape = r.Word(part, "forma", at, true);
            s.centre = r.Triple(part, "centro", at, s.centre, -100.0f, 100.0f);
            s.size = r.Triple(part, "medidas", at, s.size, 0.01f, 100.0f);
            // Colour components run from 0 to 1, so a value on the 0 to 255 scale is refused.
            s.colour = r.Triple(part, "cor", at, s.colour, 0.0f, 1.0f);
            s.sides = r.Whole(part, "lados", at, s.sides, 3, 64);
            s.roughness = r.Number(part, "aspereza", at, s.roughness, 0.0f, 0.5f);
            if (r.Ok() && !KnownShape(s.shape))
                r.Fail("A forma \"" + s.shape + "\" de " + at +
                       " não existe: use caixa, cilindro, cone, esfera ou telhado.");
            p.parts.push_back(s);
        }
        // The part loop may have ended on a fault; the package is still added, and the outer loop
        // then stops on the error.
        out.packages.push_back(std::move(p));
    }
    if (r.Ok() && out.packages.empty()) r.Fail("A descrição precisa de pelo menos um pacote.");
}

// Relies on ReadPackages having filled the packages, because each object must name one of them. An
// empty list is accepted.
void ReadObjects(Reader& r, const Json& list, SampleDescription& out) {
    std::set<std::string> ids;
    for (const SamplePackage& p : out.packages) ids.insert(p.id);
    const float half = out.size * 0.5f;
    for (std::size_t i = 0; r.Ok() && i < list.items.size(); ++i) {
        const Json& item = list.items[i];
        const std::string where = "o objeto " + std::to_string(i + 1);
        if (item.type != Json::TypeObject) {
            r.Fail("O objeto " + std::to_string(i + 1) + " deve ser um objeto JSON.");
            return;
        }
        SampleObject o;
        o.package = r.Word(item, "pacote", where, true);
        // Only the object's position is held within the map; its scaled size is not considered
        // here.
        o.x = r.Number(item, "x", where, o.x, -half, half);
        o.z = r.Number(item, "z", where, o.z, -half, half);
        o.turn = r.Number(item, "giro", where, o.turn, -360.0f, 360.0f);
        o.scale = r.Number(item, "escala", where, o.scale, 0.05f, 20.0f);
        // Looked up only when the fields were read well, so a missing package name is reported as
        // such and not as an unknown package.
        if (r.Ok() && ids.count(o.package) == 0)
            r.Fail("O objeto " + std::to_string(i + 1) + " usa o pacote \"" + o.package +
                   "\", que a descrição não tem.");
        out.objects.push_back(o);
    }
    // Counted after the loop, so a fault in a single object is reported before an excess of them.
    // Exactly 600 pass.
    if (r.Ok() && out.objects.size() > 600)
        r.Fail("A descrição tem mais de 600 objetos, o limite de um mapa.");
}

}  // namespace

bool ReadSampleDescription(std::string_view text, SampleDescription& out, std::string& error) {
    Json root;
    std::string parseError;
    if (!core::ParseJson(text, root, parseError)) {
        error = "A descrição não é um JSON válido: " + parseError;
        // Ends the sentence with a full stop whether or not the parser's text already had one.
        if (!error.empty() && error.back() != '.') error += '.';
        return false;
    }
    if (root.type != Json::TypeObject) {
        error = "A descrição deve ser um objeto JSON.";
        return false;
    }
    SampleDescription d;
    Reader r;
    // Each section is fetched, checked and only then read, because Object and List return a value
    // even after a fault.
    const Json& map = r.Object(root, "mapa", "tamanho, relevo e hora");
    if (r.Ok()) ReadMap(r, map, d);
    if (r.Ok()) {
        const Json& lake = r.Object(root, "lago", "posição, raio e nível");
        if (r.Ok()) ReadLake(r, lake, d);
    }
    if (r.Ok()) {
        const Json& plants = r.List(root, "plantas");
        if (r.Ok()) ReadPlants(r, plants, d);
    }
    if (r.Ok()) {
        const Json& packages = r.List(root, "pacotes");
        if (r.Ok()) ReadPackages(r, packages, d);
    }
    if (r.Ok()) {
        const Json& objects = r.List(root, "objetos");
        if (r.Ok()) ReadObjects(r, objects, d);
    }
    if (!r.Ok()) {
        // Only the first fault is passed on, so a description with several shows them one run at a
        // time.
        error = r.error;
        return false;
    }
    out = std::move(d);
    return true;
}

}  // namespace quorin::editor::sample
