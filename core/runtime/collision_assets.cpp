// Every refusal names the manifest path as the subject so the catalogue can
// list it; notes that leave a usable asset go to the asset's warning instead.
#include "core/runtime/collision_assets.h"

#include <utility>

#include "core/foundation/asset_bundle.h"
#include "core/foundation/asset_bundle_storage.h"
#include "core/foundation/manifest.h"
#include "core/foundation/path_text.h"
#include "core/foundation/plain_text.h"
#include "core/gpu_assets/package_geometry.h"

namespace quorin::core {
namespace {

constexpr std::string_view kBundleExtension = ".qrnasset";

// Decodes each sequence to its code point instead of checking byte patterns alone, so overlong
// forms and surrogates are refused too. Empty text is valid.
bool ValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        std::uint32_t low = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            // `low` is the smallest code point that needs this many bytes; a smaller result means
            // an overlong form.
            extra = 1, low = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, low = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, low = 0x10000;
        } else {
            return false;
        }
        // i + extra is the index of the sequence's last byte, so a sequence cut off by the end of
        // the text is refused before the loop reads it.
        if (i + extra >= text.size()) return false;
        // Keeps the payload bits of the lead byte: the mask is 0x1F, 0x0F or 0x07 for one, two or
        // three extra bytes.
        std::uint32_t code = c & (0x3F >> extra);
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        // The bytes C0 80 decode to 0, below 0x80, and are refused; ED A0 80 decodes to 0xD800, a
        // surrogate, and is refused as well.
        if (code < low || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

// A relative path that stays inside the package folder: no root, no drive,
// no ".." component. A manifest must not make the loader read files elsewhere.
bool InsidePackage(std::string_view text) {
    // A NUL is valid UTF-8 but would end the name early in system calls that take C strings, so it
    // is refused separately.
    if (text.empty() || !ValidUtf8(text) || text.find('\0') != std::string_view::npos) return false;
    if (text[0] == '/' || text[0] == '\\') return false;
    if (text.size() >= 2 && text[1] == ':') return false;
    // Both separators split the text on every platform. Whole components are compared: "a/../b" is
    // refused, while "a..b" passes.
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find_first_of("/\\", start);
        const std::string_view part = text.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (part == "..") return false;
        if (end == std::string_view::npos) return true;
        start = end + 1;
    }
}

// Leaves `asset` empty, which is how the caller recognises a refusal.
CollisionAssetResult Refused(ErrorCode code, const std::string& subject, std::string message) {
    CollisionAssetResult result;
    result.error = Error{code, subject, std::move(message)};
    return result;
}

void AppendNote(std::string& warning, const std::string& note) {
    if (note.empty()) return;
    if (!warning.empty()) warning += "; ";
    warning += note;
}

}  // namespace

// An empty expected word matches only an empty actual one. An empty legacy word means there is no
// earlier form, so it must not match an empty header.
bool SameFileHeader(std::string_view actual, std::string_view expected) {
    if (actual == expected) return true;
    if (expected.empty()) return false;
    const std::string legacy = LegacyHeaderOf(expected);
    return !legacy.empty() && actual == legacy;
}

std::vector<physics::Triangle> CollisionAsset::Collider() const {
    return ColliderTriangles(descriptor.collision, bounds, source, placement, hullPoints,
                             meshPoints);
}

// Checks run from cheap to costly: header, type, id and model extension are settled from the
// manifest before the bundle is read. The first failure ends the load, so a result holds either an
// asset or one error.
CollisionAssetResult LoadCollisionAsset(const std::filesystem::path& manifestPath,
                                        const std::vector<AssetBehaviour>& behaviours) {
    const std::string pathText = Utf8Of(manifestPath);
    Manifest manifest;
    if (!LoadManifest(manifestPath, manifest) ||
        !SameFileHeader(manifest.header, "QUORIN_ASSET_1")) {
        return Refused(5, pathText, "Manifesto inválido: " + pathText);
    }
    const std::string tipo = manifest.Text("tipo", "");
    if (tipo != "objeto") {
        return Refused(6, pathText,
                       "Só pacotes de objeto têm colisão de CPU; " + pathText + " é do tipo \"" +
                           tipo + "\".");
    }

    CollisionAsset asset;
    const std::filesystem::path folder = manifestPath.parent_path();
    // Without an "id" entry the package folder's name becomes the id, and it has to pass the same
    // character check.
    const std::string id = manifest.Text("id", Utf8Of(folder.filename()));
    if (!ValidAssetId(id)) {
        return Refused(5, pathText, "Id inválido em " + pathText + ": use só a-z, 0-9 e _.");
    }
    AssetDescriptor& descriptor = asset.descriptor;
    descriptor.id = id;
    descriptor.name = manifest.Text("nome", id);
    const float size = manifest.Number("tamanho", 0.0f);
    // Zero, negative and NaN sizes all end up as 0, because the comparison is false for each of
    // them.
    descriptor.size = size > 0.0f ? size : 0.0f;
    descriptor.manifestPath = manifestPath;
    descriptor.sourceLabel = pathText;

    const std::string model = manifest.Text("modelo", "modelo.glb");
    const std::string lowered = LowerAscii(model);
    // The extension is compared in lower case, so "Porta.QRNASSET" is accepted. `<=` also refuses
    // a path that is nothing but the extension.
    if (lowered.size() <= kBundleExtension.size() ||
        lowered.compare(lowered.size() - kBundleExtension.size(), kBundleExtension.size(),
                        kBundleExtension) != 0) {
        return Refused(6, pathText,
                       "O asset " + id + " aponta " + model +
                           ", que só o cliente lê; o servidor lê o pacote compilado "
                           "(.qrnasset). Recompile o asset no editor de assets.");
    }
    AssetBundle bundle;
    std::string problem;
    bool loaded = false;
    // InsidePackage would refuse bad UTF-8 too, but with the message about the folder; testing it
    // first gives the right reason. The path is built only after both tests pass.
    if (!ValidUtf8(model)) {
        problem = "o caminho de \"modelo\" não é texto UTF-8 válido";
    } else if (!InsidePackage(model)) {
        problem = "o caminho de \"modelo\" precisa ficar dentro da pasta do pacote";
    } else {
        loaded = LoadAssetBundle(
            folder / std::filesystem::path(std::u8string(model.begin(), model.end())), bundle,
            problem);
    }
    if (!loaded) {
        return Refused(5, pathText, "O asset compilado de " + id + " não carregou: " + problem);
    }
    if (bundle.meshes.empty()) {
        return Refused(5, pathText, "O asset compilado de " + id + " não tem malhas.");
    }

    // Positions, bounds and hull all come from the same bundle, which is dropped on return; the
    // asset keeps what Collider needs later.
    asset.source = ReadBundlePositions(bundle);
    std::string note;
    PackageGeometry geometry =
        ReadPackageGeometry(manifest, folder, ModelBoundsOf(bundle), bundle.hull, note);
    AppendNote(asset.warning, note);
    asset.size = geometry.size;
    asset.keepPivot = geometry.originalPivot;
    asset.placement = geometry.fit;
    asset.bounds = geometry.bounds;
    asset.hullPoints = std::move(geometry.hullPoints);
    asset.meshPoints = std::move(geometry.meshPoints);

    // The manifest is moved only now because ReadPackageGeometry still reads it above.
    // ResolveDescriptor comes after the move since it receives the manifest through the
    // descriptor.
    descriptor.manifest = std::move(manifest);
    ResolveDescriptor(descriptor, behaviours, note);
    AppendNote(asset.warning, note);

    CollisionAssetResult result;
    result.asset = std::move(asset);
    return result;
}

}  // namespace quorin::core
