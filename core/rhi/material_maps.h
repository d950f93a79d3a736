#pragma once
// Terrain material maps: which files are maps and of which kind (so a folder
// of downloaded maps sorts itself), DirectX normal maps, single channels,
// reading a map file with its size limit, and packing the three data maps of
// a material into one RGBA8 texture. No state; any thread.

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "core/rhi/image.h"

namespace quorin::core {

// Map kinds returned by MaterialMapKind.
enum MapKind : int {
    kMapUnknown = -1,
    kMapColour = 0,
    kMapNormal = 1,
    kMapRoughness = 2,
    kMapOcclusion = 3,
    kMapPacked = 4,  // occlusion in red, roughness in green
};

// The lower-cased text from the last dot to the end (".png"); empty without a
// dot or when the only dot opens the name.
std::string ImageExtension(const std::string& name);
// True for ".png", ".jpg", ".jpeg", ".bmp" and ".tga" (already lower-case).
bool IsMaterialImageExtension(const std::string& extension);
// The map kind a file name announces.
int MaterialMapKind(const std::string& name);
// Whether a normal map's name says it follows the DirectX convention.
bool IsDirectXNormal(const std::string& name);
// Converts to RGBA8 and inverts green (DirectX <-> OpenGL normal maps).
void FlipNormalY(Image& image);
// One channel (0 red .. 3 alpha, clamped) as a new GRAYSCALE image.
Image ChannelImage(const Image& image, int channel);
// Decodes a map held in memory; formats other than grey, grey-alpha, RGB and
// RGBA become RGBA8, and a longer side above `maximumSide` is scaled down to
// it. Empty image and a Portuguese sentence on refusal.
Image DecodeMaterialImage(const std::string& name, const unsigned char* bytes, int size,
                          std::string& error, int maximumSide);
// Reads a whole file of 1 byte to 256 MiB; `error` is untouched on success.
bool ReadFileBytes(const std::filesystem::path& file, std::vector<unsigned char>& bytes,
                   std::string& error);
// Reads and decodes a map file, refusing other extensions before reading.
Image ReadMaterialImage(const std::filesystem::path& file, std::string& error, int maximumSide);
// The packed data texture: red and green from the normal map, blue from the
// roughness map's red, alpha from the occlusion map's red; absent maps (null
// data) leave (128, 128, 217, 255).
Image PackMaterialData(const std::array<Image, 3>& maps);

}  // namespace quorin::core
