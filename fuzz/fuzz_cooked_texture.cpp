// Arbitrary bytes read as a cooked texture file ("QTEX") for each of the three
// formats. A file that is accepted must hold exactly the levels its header
// promises, write back to the same bytes (up to any tail after the last
// level) and read again to the same value; every level's blocks decode.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/gpu_assets/bc5.h"
#include "core/gpu_assets/bc7.h"
#include "core/gpu_assets/texture_cook.h"

namespace {

// The input goes to disk because the reader takes a path, and that one file is then read once for
// each of the three formats. A refusal must leave the texture empty; an accepted texture has its
// level sizes checked, is written to a second file, compared as raw bytes with the front of the
// input and read again. Both files sit in one folder per process, named by the process id, and are
// overwritten from run to run. A broken expectation ends in std::abort.
const std::filesystem::path& Folder() {
    static const std::filesystem::path folder = [] {
        std::filesystem::path made = std::filesystem::temp_directory_path() /
                                     ("quorin_fuzz_cooked_texture_" + std::to_string(::getpid()));
        std::filesystem::create_directories(made);
        return made;
    }();
    return folder;
}

std::string Bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorin::core;
    if (size > (1u << 20)) return 0;
    const std::filesystem::path input = Folder() / "input.qrntex";
    {
        // The inner scope closes the stream, so all bytes are flushed before the reader opens the
        // file.
        std::ofstream out(input, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    for (std::uint32_t format : {kFormatBc7Srgb, kFormatBc7, kFormatBc5}) {
        CookedTexture texture;
        if (!ReadCookedTexture(input, format, texture)) {
            // The texture was fresh, so anything set here was left behind by a read that failed
            // part way.
            if (!texture.levels.empty() || texture.width != 0 || texture.format != 0) std::abort();
            continue;
        }
        if (texture.format != format ||
            texture.levels.size() !=
                static_cast<std::size_t>(CookedLevelCount(texture.width, texture.height))) {
            std::abort();
        }
        int w = texture.width, h = texture.height;
        // Running size of the file as it should be written: 24 bytes ahead of the levels, then 4
        // bytes plus the block data for each level. One 4x4 level gives 24 + 4 + 16 = 44.
        std::size_t total = 24;
        for (const auto& level : texture.levels) {
            // Sides round up to whole 4x4 blocks of 16 bytes, so a 5x4 level needs 2 * 1 blocks,
            // 32 bytes.
            const std::size_t blocks = static_cast<std::size_t>((w + 3) / 4) * ((h + 3) / 4);
            if (level.size() != blocks * 16) std::abort();
            total += 4 + level.size();
            std::uint8_t pixels[64];
            // Only the first 64 blocks of a level are decoded, which keeps large textures cheap to
            // run.
            for (std::size_t b = 0; b < blocks && b < 64; ++b) {
                if (format == kFormatBc5) {
                    Bc5DecodeBlock(&level[b * 16], pixels);
                } else {
                    Bc7DecodeBlock(&level[b * 16], pixels);
                }
            }
            // Each side halves, rounding down, and stops at 1: 10x3 goes to 5x1, 2x1, 1x1.
            w = w > 3 ? w >> 1 : 1;
            h = h > 3 ? h >> 1 : 1;
        }
        const std::filesystem::path copy = Folder() / "copy.qrntex";
        if (!WriteCookedTexture(copy, texture)) std::abort();
        const std::string written = Bytes(copy);
        if (written.size() != total ||
            written != std::string(reinterpret_cast<const char*>(data), total)) {
            std::abort();
        }
        CookedTexture again;
        if (!ReadCookedTexture(copy, format, again) || again.levels != texture.levels ||
            again.width != texture.width || again.height != texture.height) {
            std::abort();
        }
    }
    return 0;
}
