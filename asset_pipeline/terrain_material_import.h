#pragma once
// The editor's import of a surface material's maps (colour, normal, roughness,
// occlusion) from loose images or a downloaded ZIP into the project's terrain
// folder: maps found by words in their names, packed occlusion-roughness-metal
// maps split, DirectX normal maps flipped, each map stored as a PNG named by
// its content. No state; the editor's main thread.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quorin::core {

struct MaterialImport {
    std::array<std::string, 4> maps;  // stored names by slot: colour, normal, roughness, occlusion
    std::int32_t count = 0;           // map files stored by this call
    std::string note;                 // what the person should know; empty when nothing
};

// The role's name in the person's messages: "cor", "normal", "rugosidade",
// "oclusão", and "rugosidade/oclusão" for a packed map (4).
const char* SlotName(std::int32_t role);

// `role` negative imports every map recognised by name; 0..3 fills that slot.
// False stops the import with `error` set (maps stored before stay); true ran
// to its end, `count` may be 0 with `note` saying why.
bool ImportMaterial(const std::vector<std::filesystem::path>& paths, std::int32_t role,
                    const std::filesystem::path& folder, MaterialImport& out, std::string& error);

// "a", "a e b", "a, b e c": how the notes list names.
std::string JoinNames(const std::vector<std::string>& names);

}  // namespace quorin::core
