/*
 * Gives the imported model its ownership rules, its totals and the Portuguese labels for source
 * kinds. Moving passes pixel buffers and the unpack folder to one receiver and strips them from
 * the giver, so the later destructor of the giver finds nothing to free. Destruction and move
 * assignment both go through the same release step.
 */
#include "asset_pipeline/imported_model.h"

#include <system_error>
#include <utility>

namespace quorin::core {

const char* SourceKindName(SourceKind kind) {
    switch (static_cast<std::int32_t>(kind)) {
        case 1:
            return "GLB";
        case 2:
            return "glTF";
        case 3:
            return "OBJ";
        case 4:
            return "FBX";
        case 5:
            return "imagem";
        case 6:
            return "ZIP";
        default:
            return "desconhecido";
    }
}

namespace {

// Takes every field of `from`; its lists and folder end empty so that only
// the receiver frees pixels or deletes the folder.
void TakeOver(ImportedModel& to, ImportedModel& from) {
    to.kind = from.kind;
    to.name = std::move(from.name);
    to.source = std::move(from.source);
    to.unpacked = std::move(from.unpacked);
    // A moved-from path has unspecified content; a leftover value would let the giver's destructor
    // delete the folder the receiver now uses.
    from.unpacked.clear();
    to.sourceHash = from.sourceHash;
    to.meshes = std::move(from.meshes);
    from.meshes.clear();
    to.materials = std::move(from.materials);
    from.materials.clear();
    to.textures = std::move(from.textures);
    from.textures.clear();
    to.skeletons = from.skeletons;
    to.animations = from.animations;
    to.warnings = std::move(from.warnings);
    from.warnings.clear();
    to.readFiles = std::move(from.readFiles);
    from.readFiles.clear();
}

}  // namespace

ImportedModel::ImportedModel(ImportedModel&& other) noexcept { TakeOver(*this, other); }

ImportedModel& ImportedModel::operator=(ImportedModel&& other) noexcept {
    if (this != &other) {
        // Must come before the takeover, which overwrites the texture list and folder path that
        // Release needs. The self check above keeps a self-move from freeing its own data.
        Release();
        TakeOver(*this, other);
    }
    return *this;
}

ImportedModel::~ImportedModel() { Release(); }

void ImportedModel::NoteRead(const std::filesystem::path& file) {
    // Paths are compared as spelled, so two spellings of one file are both kept.
    for (const std::filesystem::path& known : readFiles)
        if (known == file) return;
    readFiles.push_back(file);
}

std::int32_t ImportedModel::Triangles() const {
    // Summed in 64 bits so the cap at INT32_MAX below works instead of overflowing. Division is
    // per mesh: two meshes of 5 indices give 1 + 1 = 2, not 10 / 3 = 3.
    std::int64_t total = 0;
    for (const ImportedMesh& mesh : meshes)
        total += static_cast<std::int64_t>(mesh.indices.size() / 3);
    return total > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(total);
}

std::int32_t ImportedModel::Vertices() const {
    std::int64_t total = 0;
    for (const ImportedMesh& mesh : meshes)
        total += static_cast<std::int64_t>(mesh.positions.size() / 3);
    return total > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(total);
}

void ImportedModel::Release() {
    for (ImportedTexture& texture : textures) {
        if (texture.image.data != nullptr) FreeImage(texture.image);
        texture.image = Image{};
    }
    textures.clear();
    if (!unpacked.empty()) {
        std::error_code ignored;
        // The error code overload reports a failed deletion without a filesystem_error, which must
        // not escape the destructor or the noexcept move assignment.
        std::filesystem::remove_all(unpacked, ignored);
        unpacked.clear();
    }
}

}  // namespace quorin::core
