// Arbitrary bytes read as an FBX file (binary or text) beside no other file:
// a refusal leaves the model empty with its sentence; an import gives meshes
// whose every array agrees with its vertex count, indices inside the mesh and
// material and texture numbers that name what exists.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "asset_pipeline/fbx_import.h"
#include "core/platform/log.h"

using namespace quorin::core;

namespace {

// An empty folder of our own, so texture names find nothing and search little.
std::filesystem::path ScratchFile() {
    std::random_device random;
    const auto folder = std::filesystem::temp_directory_path() /
                        ("quorin-fuzz-fbx-" + std::to_string(random())) / "modelo";
    std::filesystem::create_directories(folder);
    return folder / "modelo.fbx";
}

void Check(bool condition) {
    if (!condition) std::abort();
}

void CheckSlot(const TextureSlot& slot, std::size_t textures) {
    Check(slot.texture == -1 ||
          (slot.texture >= 0 && static_cast<std::size_t>(slot.texture) < textures));
    Check(slot.uvSet <= 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        platform::SetLogThreshold(platform::LogLevel::Error);
        return true;
    }();
    (void)quiet;
    static const std::filesystem::path file = ScratchFile();
    if (size > (1u << 20)) return 0;
    const std::vector<std::uint8_t> bytes(data, data + size);
    ImportedModel model;
    std::string error;
    if (!import_detail::ImportFbx(file, bytes, model, error)) {
        Check(error.rfind("Não foi possível ler modelo.fbx como FBX: ", 0) == 0);
        Check(model.meshes.empty() && model.materials.empty() && model.textures.empty());
        return 0;
    }
    for (const ImportedMesh& mesh : model.meshes) {
        const std::size_t vertices = mesh.positions.size() / 3;
        Check(vertices > 0 && mesh.positions.size() % 3 == 0);
        Check(mesh.normals.size() == mesh.positions.size());
        Check(mesh.uv0.empty() || mesh.uv0.size() == vertices * 2);
        Check(mesh.uv1.empty() || mesh.uv1.size() == vertices * 2);
        Check(mesh.colors.empty() || mesh.colors.size() == vertices * 4);
        Check(mesh.tangents.empty() || mesh.tangents.size() == vertices * 4);
        Check(mesh.indices.size() % 3 == 0);
        for (const std::uint32_t index : mesh.indices) Check(index < vertices);
        Check(mesh.material == -1 ||
              (mesh.material >= 0 &&
               static_cast<std::size_t>(mesh.material) < model.materials.size()));
    }
    for (const ImportedMaterial& material : model.materials) {
        for (const TextureSlot& slot : material.surface.slots)
            CheckSlot(slot, model.textures.size());
    }
    Check(model.warnings.size() <= 3);
    return 0;
}
