#pragma once
// One glTF 2.0 file in the binary GLB container, built in memory and written
// in one piece. The caller fills the scene content (nodes, meshes, skins,
// animations, materials, images, textures, scene) directly and asks for buffer
// views and accessors over vertex, matrix, key and image data; Save completes
// the top-level object, lays out the container and replaces the file. Member
// order in the file is insertion order, so equal input gives equal bytes.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/foundation/json.h"

namespace quorin::core {

class Glb {
public:
    Json root = Json::Object();  // members set here come first in the file
    Json bufferViews = Json::Array();
    Json accessors = Json::Array();
    Json meshes = Json::Array();
    Json nodes = Json::Array();
    Json skins = Json::Array();
    Json animations = Json::Array();
    Json materials = Json::Array();
    Json images = Json::Array();
    Json textures = Json::Array();
    std::vector<std::uint8_t> bytes;  // the single buffer (BIN chunk)

    // Appends the bytes, 4-byte aligned, as a new view of buffer 0; its index.
    int View(const void* data, std::uint64_t size);
    // Four unsigned 16-bit joint numbers a vertex as a VEC4 accessor; its index.
    int Joints(const std::vector<std::uint16_t>& values);
    // Floats `components` an element (1, 2, 3, 4 or 16) as an accessor, with
    // "min" and "max" per component when `bounds` is set and there are values.
    int Floats(const std::vector<float>& values, int components, bool bounds);

    // The whole container, moving the lists into the root (a Glb is saved once).
    std::string Build();
    // Build, then WriteFileReplacing; false with its message in `error`.
    bool Save(const std::filesystem::path& path, std::string& error);
};

// Integers in order as a JSON array.
Json Indices(const std::vector<int>& values);
// Numbers in order as a JSON array.
Json Numbers(const std::vector<double>& values);

}  // namespace quorin::core
