#pragma once
// The small path and text helpers the asset ingest shares between its files.
// Stateless; any thread.

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/foundation/json.h"

namespace quorin::core {
class World;
struct PreparedPackage;
}  // namespace quorin::core

namespace quorin::authoring {
struct StagedPackage;
}

namespace quorin::authoring::ingest_detail {

// ".glb", ".gltf", ".obj", ".fbx".
const std::set<std::string>& ModelExtensions();
// ".png", ".jpg", ".jpeg", ".tga", ".bmp".
const std::set<std::string>& ImageExtensions();

// Absolute, links and dot components resolved for the part that exists and
// the rest appended as written; lexical when the system cannot resolve it.
std::filesystem::path Normal(const std::filesystem::path& path);
// The folder itself or anywhere below it: by file identity where the folder
// exists, as text otherwise (letter case ignored on Windows only).
bool Inside(const std::filesystem::path& path, const std::filesystem::path& folder);
// "glb", "gltf", "obj", "fbx", "imagem" or empty, by the lower-cased extension.
std::string KindOf(const std::filesystem::path& path);
// The lower-cased extension as UTF-8, with its dot; empty when none.
std::string LowerExtension(const std::filesystem::path& path);
// Every byte of the file; empty when it cannot be opened.
std::string ReadText(const std::filesystem::path& path);
std::string Trim(std::string_view text);
std::string Lower(std::string_view text);
bool Blank(char c);
// The path as UTF-8 in native form, for messages.
std::string Native(std::filesystem::path path);
// The texts as a JSON array, in order.
core::Json TextArray(const std::vector<std::string>& texts);
// The path as UTF-8 with "/" separators.
std::string Generic(const std::filesystem::path& path);

// Registers a published package in the world's catalogue: reloaded in place
// when its id is listed, else added when `addWhenMissing`. False with the
// catalogue's sentence in `error` when it did not take it. Main thread.
bool RegisterPublished(core::World& world, const StagedPackage& p, core::PreparedPackage* prepared,
                       bool addWhenMissing, std::string& error);

}  // namespace quorin::authoring::ingest_detail
