#pragma once
// The small path and text helpers the asset ingest shares between its files.
// Stateless; any thread.

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include "authoring/service/ingest/ingest_publish.h"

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
// The largest model text read whole: the model readers' own limit (256 MiB).
inline constexpr std::uint64_t ModelTextSizeLimit = 268435456;
// Every byte of the file; empty when it cannot be opened, is no regular file
// (a folder, a FIFO, a device: never waited on) or is over ModelTextSizeLimit.
std::string ReadText(const std::filesystem::path& path);
std::string Trim(std::string_view text);
std::string Lower(std::string_view text);
bool Blank(char c);
// The path as UTF-8 in native form, for messages.
std::string Native(std::filesystem::path path);
// The path as UTF-8 with "/" separators.
std::string Generic(const std::filesystem::path& path);
// True when an import's choice (its "source") names the inspected model:
// by the model's whole name or by its file name alone. Where two models
// answer a choice, the one it names whole is the one picked.
bool ChoiceNamesModel(const std::string& source, const std::string& modelName);

}  // namespace quorin::authoring::ingest_detail
