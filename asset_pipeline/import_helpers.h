#pragma once
// The small toolbox the model readers and the import dispatch share: mesh
// geometry (unwelding, flat normals, tangents), textures that keep their PNG or
// JPEG bytes, packing channels of textures into a new one, colour bytes, the
// lists inside Portuguese messages, paths from UTF-8 names and the bounded
// search for a texture that is not where a model says. No state; any thread.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "asset_pipeline/imported_model.h"
#include "core/rhi/image.h"

namespace quorin::core {

namespace import_detail {

// Gives every triangle corner a vertex of its own (indices become 0, 1, 2, ...).
// Precondition: every index is below the vertex count.
void Unweld(ImportedMesh& mesh);
// Unwelds and replaces the normals by face normals ((0, 1, 0) for a degenerate face).
void FlatNormals(ImportedMesh& mesh);
// Tangents from positions, normals and the UV set `set` (1 = uv1, else uv0):
// orthogonal to the normal, smooth across corners that share position, normal
// and UV, w the handedness in the frame whose v runs upwards. False without
// normals (mesh untouched), or with a UV set of the wrong size or nothing to
// build from (mesh left unwelded, tangents unchanged or emptied).
bool GenerateTangents(ImportedMesh& mesh, std::int32_t set);

// One output channel of PackTexture.
struct PackChannel {
    std::int32_t texture = -1;  // source texture index, negative for the constant
    std::int32_t channel = 0;   // 0 red .. 3 alpha of the source (clamped)
    std::uint8_t fill = 0;      // written everywhere when there is no texture
};

// A PNG signature (8 bytes) or a JPEG start (FF D8 FF).
bool IsPngOrJpeg(const std::uint8_t* bytes, std::size_t size);
// Decodes without shrinking; `kept` becomes a copy of the bytes when they are a
// PNG or JPEG that decoded, else empty. No pixels and a sentence on failure.
Image DecodeKeeping(const std::string& name, const std::uint8_t* bytes, std::size_t size,
                    std::string& error, std::vector<std::uint8_t>& kept);
// Reads the whole file and decodes it as DecodeKeeping under its file name;
// `kept` is untouched when the file cannot be read.
Image ReadKeeping(const std::filesystem::path& file, std::string& error,
                  std::vector<std::uint8_t>& kept);
// Appends an RGBA texture named `name` whose channel k comes from channels[k];
// returns its index. Precondition: every texture index is negative or names a
// texture with pixels.
std::int32_t PackTexture(ImportedModel& model, const std::string& name,
                         const PackChannel (&channels)[4]);

// value x 255 rounded half away from zero, clamped to 0..255; no gamma.
std::uint8_t Byte(float value);
// Linear light encoded with the sRGB curve, then as Byte.
std::uint8_t SrgbByte(float value);

// "a", "a e b", "a, b e c"; empty for none.
std::string Join(const std::vector<std::string>& items);
// A path from UTF-8; invalid UTF-8 turns every byte above 127 into "_".
std::filesystem::path PathFromUtf8(std::string_view text);
// The last component of the path as UTF-8; empty when it ends with a separator.
std::string FileName(const std::filesystem::path& path);
// True when `file` lies inside `folder` once both are made absolute and their
// "." and ".." parts and symbolic links resolved; always true for an empty
// folder. Names a model from a ZIP gives are only followed when this holds for
// its unpack folder, so no name reaches files outside the archive's contents.
bool InsideFolder(const std::filesystem::path& file, const std::filesystem::path& folder);

// A glTF uri with its percent escapes decoded ("%20" a blank); a "%" without
// two hexadecimal digits after it stays as written.
std::string DecodeUri(const std::string& uri);

}  // namespace import_detail

// Looks for the file `name` (its base name, any letter case) in `folder` and,
// when not there, in its parent: depth first, two levels down, at most 4000
// entries a pass. The first regular file that matches, or an empty path.
std::filesystem::path FindNearbyTexture(const std::filesystem::path& folder,
                                        const std::string& name);

}  // namespace quorin::core
