// Arbitrary bytes as a ZIP archive picked for import: listed, checked, unpacked
// into a private folder and the chosen file read. Whatever happens, the unpack
// folder must be gone once the model is released, a refusal must carry a
// sentence, and nothing may be written outside the unpack root.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "asset_pipeline/import_model.h"

namespace {

std::filesystem::path scratch;

std::size_t CountFiles(const std::filesystem::path& folder) {
    std::error_code ignored;
    std::size_t count = 0;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
        if (!it->is_directory(ignored)) ++count;
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A runtime folder of our own, so the unpack root is fresh and private.
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quorin-fuzz-zip-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    scratch = pattern;
    std::filesystem::create_directories(scratch / "run");
    ::setenv("XDG_RUNTIME_DIR", (scratch / "run").c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path archive = scratch / "entrada.zip";
    {
        std::ofstream out(archive, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    {
        quorin::core::ImportedModel model;
        std::string error;
        const bool ok = quorin::core::ImportModel({archive}, model, error);
        if (!ok && (error.empty() || !model.unpacked.empty() || !model.textures.empty()))
            __builtin_trap();
        if (!model.unpacked.empty() &&
            model.unpacked.parent_path() != quorin::core::UnpackDirectory())
            __builtin_trap();
    }
    // Only the archive may remain: every unpacked file went with its folder.
    if (CountFiles(scratch) != 1) __builtin_trap();
    return 0;
}
