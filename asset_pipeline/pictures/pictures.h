#pragma once
// The pictures the programs look up under "assets/": the brand's marks (the
// icon, the emblems, the lockup, the splash background and the launcher's
// module pictures) and the water's textures (wind, chop and ripple normal
// maps, the noise, the foam mask and the caustics atlas). Nothing is shipped
// as a file: each picture is drawn here from fixed seeds and shapes, so the
// build makes the same bytes every time. Any thread.

#include <filesystem>
#include <string>
#include <vector>

#include "core/rhi/image.h"

namespace quorin::core {

// One shipped file: its path below the folder that holds "assets", its size
// and how many 8-bit channels the file gives back when read (3 RGB, 4 RGBA).
struct ShippedPicture {
    const char* path;
    int width;
    int height;
    int channels;
};

// Every shipped picture, in a fixed order.
const std::vector<ShippedPicture>& ShippedPictures();

// The pixels of one picture (RGB8 or RGBA8; grey for the foam mask, which
// its JPEG file keeps as colour); the caller frees it with FreeImage. Empty
// for a path not in the list.
Image DrawShippedPicture(const std::string& path);

// The file's bytes: PNG, or JPEG at quality 90 for ".jpg". False (with a
// sentence in `error`) when the path is unknown or the encoder fails.
bool EncodeShippedPicture(const std::string& path, std::string& bytes, std::string& error);

// Writes every picture below `folder` (folder/assets/...), making the
// folders; a file that already holds the same bytes is left alone.
// `written` counts the files written. False with a sentence in `error` on
// the first failure; files written before it stay.
bool WriteShippedPictures(const std::filesystem::path& folder, int& written, std::string& error);

namespace picture_detail {
// The drawings, by kind; sizes come from the table.
Image WaterNormalMap(int size, int kind);       // 0 wind, 1 chop, 2 ripple: RGB8
Image WaterNoise(int size);                     // RGBA8, four unrelated channels
Image FoamMask(int size);                       // grey
Image CausticsAtlas(int size);                  // RGB8, 4 x 4 frames of one loop
Image Emblem(int size);                         // RGBA8, the neutral mark
Image Icon(int size);                           // RGBA8, the mark on its tile
Image Lockup(int width, int height);            // RGBA8, the mark and the name
Image SplashBackground(int width, int height);  // RGB8
Image ModuleBackground(int size, int module);   // RGB8, per module row
}  // namespace picture_detail

}  // namespace quorin::core
