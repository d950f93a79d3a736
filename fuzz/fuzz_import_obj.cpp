// Arbitrary bytes as an OBJ file followed, after the first NUL byte, by its
// material library text. The OBJ goes through preparation, the reader and the
// import (its library and textures resolve inside an empty folder, so nothing
// is read from disk); the library text goes through the MTL reader. Refusals
// need a sentence; meshes need indices inside their vertices.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "asset_pipeline/import_mtl.h"
#include "asset_pipeline/import_obj.h"
#include "asset_pipeline/obj_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto* nul = static_cast<const std::uint8_t*>(std::memchr(data, 0, size));
    const std::size_t objSize = nul != nullptr ? static_cast<std::size_t>(nul - data) : size;
    const std::string_view mtl(reinterpret_cast<const char*>(data) + objSize, size - objSize);
    const auto materials = quorin::core::import_detail::ParseMtl(mtl);
    for (const auto& material : materials)
        if (material.name.size() > mtl.size()) __builtin_trap();

    quorin::core::ObjData raw;
    const bool read = quorin::core::ReadObj(reinterpret_cast<const char*>(data), objSize, raw);
    if (read != (objSize > 0)) __builtin_trap();
    if (raw.corners.size() != 3 * raw.face_sizes.size()) __builtin_trap();

    const std::filesystem::path folder = "/nonexistent-quorin-fuzz/pacote";
    quorin::core::ImportedModel model;
    model.unpacked = folder;
    std::string error;
    const bool ok = quorin::core::ImportObj(
        folder / "fuzz.obj", std::vector<std::uint8_t>(data, data + objSize), model, error);
    if (!ok && error.empty()) __builtin_trap();
    // After a refusal the model holds half-built meshes that nobody reads.
    for (const quorin::core::ImportedMesh& mesh : ok ? model.meshes : decltype(model.meshes){}) {
        const std::size_t n = mesh.positions.size() / 3;
        if (mesh.indices.size() != n || n % 3 != 0) __builtin_trap();
        if (!mesh.normals.empty() && mesh.normals.size() != 3 * n) __builtin_trap();
        if (!mesh.uv0.empty() && mesh.uv0.size() != 2 * n) __builtin_trap();
        for (std::uint32_t index : mesh.indices)
            if (index >= n) __builtin_trap();
    }
    model.unpacked.clear();
    return 0;
}
