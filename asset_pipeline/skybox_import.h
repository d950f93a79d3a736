#pragma once
// The editor's import of a sky panorama (an equirectangular image of the
// whole sky) into the project's terrain folder: Radiance ".hdr" files kept
// byte for byte, ordinary images capped at 4096 pixels and stored as PNG,
// both named by their content. No state; the editor's main thread.

#include <filesystem>
#include <string>

namespace quorin::core {

// True with `stored` holding the stored file's name; false with a sentence for
// the person in `error`, `stored` unchanged.
bool ImportSkybox(const std::filesystem::path& path, const std::filesystem::path& folder,
                  std::string& stored, std::string& error);

}  // namespace quorin::core
