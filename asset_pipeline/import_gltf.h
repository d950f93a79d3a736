#pragma once
// glTF 2.0 and GLB files into an imported model: materials with their five
// texture slots, every referenced image decoded once, every mesh instance
// flattened into world space (GPU instancing becomes copies), every triangle
// primitive one mesh, and a Portuguese note for everything dropped or
// converted. Skins and animations are only counted. Any thread, one model per call.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "asset_pipeline/imported_model.h"

namespace quorin::core {

// Most triangles one import may expand to; instancing and shared nodes could
// otherwise multiply a small file without bound.
inline constexpr std::uint64_t GltfTriangleLimit = 50000000;

// Reads `bytes` (the whole file at `path`) into `model`; true when the document
// was read (possibly without meshes), false with a sentence in `error`.
bool ImportGltf(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes,
                ImportedModel& model, std::string& error);

namespace import_detail {
// The label of a known extension followed by " (" + name + ")", else the name.
std::string ExtensionLabel(const std::string& extension);
// "embutida.png", "embutida.jpg", ... for an image without a file of its own.
std::string EmbeddedImageName(const std::string& mimeType, const std::uint8_t* bytes,
                              std::size_t size);
}  // namespace import_detail

}  // namespace quorin::core
