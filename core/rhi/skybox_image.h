#pragma once
// Reading a sky panorama (equirectangular) for the renderer. No state; any
// thread; no GPU work.

#include <filesystem>
#include <string>

#include "core/rhi/image.h"

namespace quorin::core {

// A ".hdr" panorama (any letter case) stays in high dynamic range: halved
// until at most 4096 pixels wide and stored as three half floats per texel,
// with `hdr` true. Any other file is read as an 8-bit material map limited to
// 4096 pixels. On failure: an empty image, `hdr` false and a Portuguese
// sentence naming the file in `error`.
Image ReadSkybox(const std::filesystem::path& file, bool& hdr, std::string& error);

}  // namespace quorin::core
