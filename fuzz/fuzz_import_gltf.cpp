// Arbitrary bytes as a glTF or GLB file (the first byte picks which), read as if
// it came out of a ZIP archive so no name can reach files outside an empty
// folder. The reader must refuse with a sentence or give meshes whose indices
// stay inside their vertices and whose lists agree in size.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "asset_pipeline/import_gltf.h"

namespace {

void CheckMeshes(const quorin::core::ImportedModel& model) {
    for (const quorin::core::ImportedMesh& mesh : model.meshes) {
        const std::size_t n = mesh.positions.size() / 3;
        if (mesh.positions.size() % 3 != 0 || mesh.indices.size() % 3 != 0) __builtin_trap();
        if (!mesh.normals.empty() && mesh.normals.size() != 3 * n) __builtin_trap();
        if (!mesh.uv0.empty() && mesh.uv0.size() != 2 * n) __builtin_trap();
        if (!mesh.uv1.empty() && mesh.uv1.size() != 2 * n) __builtin_trap();
        if (!mesh.tangents.empty() && mesh.tangents.size() != 4 * n) __builtin_trap();
        if (!mesh.colors.empty() && mesh.colors.size() != 4 * n) __builtin_trap();
        for (std::uint32_t index : mesh.indices)
            if (index >= n) __builtin_trap();
    }
    for (const quorin::core::ImportedMaterial& material : model.materials)
        for (const quorin::core::TextureSlot& slot : material.surface.slots)
            if (slot.texture >= static_cast<std::int32_t>(model.textures.size())) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool glb = (data[0] & 1) != 0;
    const std::vector<std::uint8_t> bytes(data + 1, data + size);
    const std::filesystem::path folder = "/nonexistent-quorin-fuzz/pacote";
    quorin::core::ImportedModel model;
    model.kind = glb ? quorin::core::SourceKind::GlbFile : quorin::core::SourceKind::GltfFile;
    model.name = glb ? "fuzz.glb" : "fuzz.gltf";
    model.unpacked = folder;
    std::string error;
    const bool ok = quorin::core::ImportGltf(folder / model.name, bytes, model, error);
    if (!ok && error.empty()) __builtin_trap();
    if (ok) CheckMeshes(model);
    model.unpacked.clear();  // nothing was unpacked; do not delete anything
    return 0;
}
