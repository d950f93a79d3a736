/*
 * Turns the facts of a compiled package into its manifest and decides whether a manifest on disk
 * belongs to such a package. BuildPackageManifest writes the computed keys first, then lets the
 * extra keys override them and the kept keys fill gaps. CompilerManifestKeys names the keys that
 * first step can write, so the two must change together. IsCompiledPackage looks at the manifest's
 * model name and then at the disk.
 */
#include "asset_pipeline/asset_manifest.h"

#include <array>
#include <cstdio>
#include <system_error>

#include "core/foundation/fnv.h"

namespace quorin::core {
namespace {

// The comparison is exact, so "Malha" or an empty word is unknown and BuildPackageManifest writes
// "caixa" in its place.
bool KnownCollision(const std::string& word) {
    static constexpr std::array<const char*, 5> Words = {"circulo", "tronco", "malha", "convexo",
                                                         "passagem"};
    for (const char* w : Words) {
        if (word == w) return true;
    }
    return false;
}

}  // namespace

const std::vector<std::string>& CompilerManifestKeys() {
    static const std::vector<std::string> keys = {"tipo",
                                                  "id",
                                                  "nome",
                                                  "imagem",
                                                  "modelo",
                                                  "personagem",
                                                  "tamanho",
                                                  "colisao",
                                                  "pivo",
                                                  "classe",
                                                  "fonte",
                                                  "fonte_hash",
                                                  "compilado",
                                                  "triangulos",
                                                  "vertices",
                                                  "casco_vertices",
                                                  "orcamento_triangulos",
                                                  "orcamento_textura"};
    return keys;
}

Manifest BuildPackageManifest(const PackageFacts& facts) {
    Manifest manifest;
    manifest.header = PackageManifestHeader;
    manifest.Set("tipo", facts.image ? "textura" : "objeto");
    manifest.Set("id", facts.id);
    manifest.Set("nome", facts.name.empty() ? facts.id : facts.name);
    if (facts.image) {
        manifest.Set("imagem", facts.imageFile);
    } else {
        manifest.Set("modelo", facts.modelFile);
    }
    if (facts.character) manifest.Set("personagem", 1);
    if (facts.size > 0.0f) manifest.Set("tamanho", facts.size);
    if (!facts.image) {
        // Images get no collision, pivot or hull count, since those describe a model.
        manifest.Set("colisao", KnownCollision(facts.collision) ? facts.collision : "caixa");
        if (facts.pivot == "original") manifest.Set("pivo", "original");
    }
    manifest.Set("classe", facts.image ? std::string("textura") : facts.assetClass);
    manifest.Set("fonte", facts.source);
    manifest.Set("fonte_hash", HashDigits(facts.sourceHash));
    manifest.Set("compilado", facts.date);
    manifest.Set("triangulos", static_cast<int>(facts.triangles));
    manifest.Set("vertices", static_cast<int>(facts.vertices));
    if (!facts.image) manifest.Set("casco_vertices", static_cast<int>(facts.hullVertices));
    manifest.Set("orcamento_triangulos", static_cast<int>(facts.triangleBudget));
    manifest.Set("orcamento_textura", static_cast<int>(facts.textureBudget));

    // Runs after the computed keys, so an extra "nome" replaces the one derived from the facts. A
    // malformed key is dropped without a message.
    for (const auto& [key, value] : facts.extraKeys) {
        if (ValidManifestKey(key)) manifest.Set(key, value);
    }
    for (const auto& [key, value] : facts.keptKeys) {
        // A kept value never replaces one set above. A key that was left out, such as "tamanho"
        // when the size is 0, is taken over from keptKeys if it is there.
        if (ValidManifestKey(key) && !manifest.Has(key)) manifest.pairs.emplace_back(key, value);
    }
    return manifest;
}

bool IsCompiledPackage(const Manifest& manifest, const std::filesystem::path& manifestPath) {
    const float character = manifest.Number("personagem", 0.0f);
    const std::string model = manifest.Text("modelo", "");
    // Written as a negation so that NaN counts as no character. A character passes with any model
    // extension, whereas other packages need a name longer than .qrnasset and ending in it, in
    // lower case.
    if (!(character > 0.0f)) {
        constexpr std::string_view Extension = ".qrnasset";
        if (model.size() <= Extension.size() ||
            model.compare(model.size() - Extension.size(), Extension.size(), Extension) != 0) {
            return false;
        }
    }
    const std::u8string utf8(model.begin(), model.end());
    const std::filesystem::path payload = manifestPath.parent_path() / std::filesystem::path(utf8);
    std::error_code ec;
    // An error, such as an unreadable folder, gives false instead of throwing. A character without
    // a "modelo" key also gives false, because the empty name leaves the path pointing at the
    // folder itself.
    return std::filesystem::is_regular_file(payload, ec) && !ec;
}

}  // namespace quorin::core
