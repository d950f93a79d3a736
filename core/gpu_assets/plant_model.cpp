// Plants are scattered by the thousand from one merged CPU list, so only that
// list and the chosen colour texture outlive the load; every other GPU object
// of the model goes at once.
#include "core/gpu_assets/plant_model.h"

#include <algorithm>
#include <limits>
#include <set>
#include <vector>

#include "core/gpu_assets/device_session.h"
#include "core/gpu_assets/mesh_lod.h"
#include "core/gpu_assets/model.h"
#include "core/platform/paths.h"
#include "core/platform/window.h"

namespace quorin::core {
namespace {

// Loads a plant through the ordinary model loader, copies its meshes into one list, picks a colour
// texture and then releases the model. The order matters: geometry and texture must be taken out
// before ReleaseModel, and only afterwards are the vertices measured and lowered to height 0.
// Early failures return with the outputs still empty, while those after the merge go through Fail,
// which empties them again.
std::string FileName(const std::filesystem::path& file) {
    const auto utf8 = file.filename().u8string();
    return std::string(utf8.begin(), utf8.end());
}

// Needed once the outputs may be filled: by then the chosen texture is held outside the model, so
// it has to be released here before its handle is cleared.
void Fail(PlantModel& model, Texture& texture, std::string& error, std::string text) {
    model = PlantModel{};
    if (texture.id != 0) ReleaseTexture(texture, 0);
    texture = Texture{};
    error = std::move(text);
}

}  // namespace

bool LoadPlantModel(const std::filesystem::path& file, PlantModel& model, Texture& texture,
                    std::string& error) {
    model = PlantModel{};
    texture = Texture{};
    error.clear();
    // Checked before anything else because loading uploads meshes and textures, which needs a
    // graphics context.
    if (!platform::WindowReady()) {
        error = "Sem janela: o modelo da planta não foi lido.";
        return false;
    }
    const std::string narrow = NarrowFilePath(file);
    if (narrow.empty()) {
        error = "A pasta do projeto tem caracteres que o carregador de modelos não aceita.";
        return false;
    }
    const std::string name = FileName(file);
    if (!PathExists(narrow)) {
        error = "O modelo " + name + " não está em assets/terrain.";
        return false;
    }
    Model loaded = LoadModelFile(narrow.c_str());
    if (loaded.meshCount <= 0 || loaded.meshes == nullptr) {
        // An unsupported format still returns a default material without meshes, so a failed load
        // can own something to release.
        if (loaded.materialCount > 0 || loaded.meshes != nullptr) ReleaseModel(loaded, 0);
        error = "O modelo " + name + " não carregou.";
        return false;
    }

    // Two passes are needed: whether any mesh has second coordinates is known only after all are
    // read, and a mesh merged earlier may need the zero filling.
    std::vector<Geometry> parts;
    bool anySecond = false;
    for (int m = 0; m < loaded.meshCount; ++m) {
        Geometry g = ReadMeshGeometry(loaded.meshes[m], true);
        if (g.vertices.empty()) continue;
        anySecond |= g.texcoords2.size() == g.vertices.size();
        parts.push_back(std::move(g));
    }
    Geometry& merged = model.geometry;
    for (Geometry& g : parts) {
        const std::size_t n = g.vertices.size();
        // Zeros keep the second list parallel to the vertices once any mesh has one.
        if (anySecond && g.texcoords2.size() != n) g.texcoords2.assign(n, Vector2{});
        merged.vertices.insert(merged.vertices.end(), g.vertices.begin(), g.vertices.end());
        if (g.tangents.size() == n)
            merged.tangents.insert(merged.tangents.end(), g.tangents.begin(), g.tangents.end());
        if (g.texcoords2.size() == n) {
            merged.texcoords2.insert(merged.texcoords2.end(), g.texcoords2.begin(),
                                     g.texcoords2.end());
        }
    }

    // The first owned colour map wins; failing that the last non-zero one
    // (the interface's default texture).
    Texture chosen{};
    bool found = false;
    if (loaded.materials != nullptr) {
        for (int i = 0; i < loaded.materialCount && !found; ++i) {
            const MaterialMap* maps = loaded.materials[i].maps;
            if (maps != nullptr && OwnsTexture(maps[0].texture))
                chosen = maps[0].texture, found = true;
        }
        for (int i = 0; i < loaded.materialCount && !found; ++i) {
            const MaterialMap* maps = loaded.materials[i].maps;
            if (maps != nullptr && maps[0].texture.id != 0) chosen = maps[0].texture;
        }
        // Maps may share a texture; each is released once.
        std::set<unsigned> released;
        for (int i = 0; i < loaded.materialCount; ++i) {
            MaterialMap* maps = loaded.materials[i].maps;
            if (maps == nullptr) continue;
            for (int k = 0; k < kMaterialMaps; ++k) {
                Texture& t = maps[k].texture;
                if (t.id == 0) continue;
                // Slots sharing the chosen texture are zeroed, not released, so it survives
                // ReleaseModel. With ids 7, 7, 9 and 7 chosen, both 7s are cleared and 9 is
                // released; another 9 later would fail the insert and be cleared too.
                if (t.id == chosen.id || !released.insert(t.id).second) {
                    t = Texture{};
                    continue;
                }
                ReleaseTexture(t, 0);
            }
        }
    }
    ReleaseModel(loaded, 0);
    texture = chosen;

    if (merged.vertices.empty()) {
        Fail(model, texture, error, "O modelo " + name + " não tem triângulos.");
        return false;
    }
    float lowest = std::numeric_limits<float>::max();
    // lowest() is the most negative float; min() would be the smallest positive one and give a
    // wrong top for plants wholly below zero.
    float highest = std::numeric_limits<float>::lowest();
    for (const Vertex& v : merged.vertices) {
        lowest = std::min(lowest, v.position.y);
        highest = std::max(highest, v.position.y);
    }
    if (lowest != 0.0f) {
        // Vertices from -0.25 to 1.75 end up from 0 to 2. The height is still taken from the
        // values before the shift, as the difference is the same.
        for (Vertex& v : merged.vertices) v.position.y -= lowest;
    }
    model.height = highest - lowest;
    model.triangles = static_cast<std::int32_t>(merged.vertices.size() / 3);
    // A flat model is refused, and the negated comparison also catches NaN.
    if (!(model.height > 0.0f)) {
        Fail(model, texture, error, "O modelo " + name + " não tem altura.");
        return false;
    }
    return true;
}

}  // namespace quorin::core
