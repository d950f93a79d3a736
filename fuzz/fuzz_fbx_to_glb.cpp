// Arbitrary bytes converted as an animated FBX character: the conversion ends
// with one of its sentences and no file, or with a binary glTF file whose
// header and length agree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "asset_pipeline/fbx_to_glb.h"
#include "core/platform/log.h"

using namespace quorin::core;

namespace {

// Each run writes its input as an FBX file into a scratch folder made once per process, clears the
// old output and runs the conversion. A failure must give a message with one of the known
// beginnings and leave no output file; a success is judged by the first 12 bytes of the output and
// its size on disk. The folder has a random name, and its two file names are reused by every run.
std::filesystem::path ScratchFolder() {
    std::random_device random;
    const auto folder =
        std::filesystem::temp_directory_path() / ("quorin-fuzz-glb-" + std::to_string(random()));
    std::filesystem::create_directories(folder);
    return folder;
}

void Check(bool condition) {
    if (!condition) std::abort();
}

bool Known(const std::string& error) {
    for (const char* start :
         {"FBX inválido: ", "FBX contém vértices inválidos.",
          "Não foi possível converter a animação ", "O FBX não contém malhas utilizáveis."}) {
        // rfind with position 0 matches only at the start, so an entry may be a whole sentence or
        // just the beginning of one with details after it.
        if (error.rfind(start, 0) == 0) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A static initialiser runs once, so the log threshold is set before the first conversion and
    // not again.
    static const bool quiet = [] {
        platform::SetLogThreshold(platform::LogLevel::Error);
        return true;
    }();
    (void)quiet;
    static const std::filesystem::path folder = ScratchFolder();
    if (size > (1u << 20)) return 0;
    ImportedModel model;
    model.source = folder / "personagem.fbx";
    {
        std::ofstream file(model.source, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const std::filesystem::path out = folder / "personagem.glb";
    std::error_code ignored;
    // An output left by an earlier accepted input would otherwise trip the check that a refusal
    // leaves no file. The error code keeps a failed removal from throwing.
    std::filesystem::remove(out, ignored);
    std::string error;
    if (!ConvertAnimatedFbx(model, out, error)) {
        Check(Known(error));
        Check(!std::filesystem::exists(out));
        return 0;
    }
    std::ifstream written(out, std::ios::binary);
    // Zero-filled, so an output shorter than 12 bytes cannot pass the checks on leftover stack
    // contents.
    char header[12] = {};
    written.read(header, 12);
    std::uint32_t length = 0;
    std::memcpy(&length, header + 8, 4);
    Check(std::memcmp(header, "glTF", 4) == 0);
    Check(length == std::filesystem::file_size(out));
    return 0;
}
