// Arbitrary bytes read as a behaviour-profiles file: what registers is written
// again and reads back to the same profiles.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "asset_pipeline/asset_library.h"
#include "core/platform/log.h"

namespace {

// The random suffix keeps fuzzers running side by side from overwriting each other's files.
std::filesystem::path ScratchFolder() {
    std::random_device random;
    const auto folder = std::filesystem::temp_directory_path() /
                        ("quorin-fuzz-profiles-" + std::to_string(random()));
    std::filesystem::create_directories(folder);
    return folder;
}

bool Same(const quorin::core::AssetBehaviour& a, const quorin::core::AssetBehaviour& b) {
    return a.name == b.name && a.label == b.label && a.gameControlled == b.gameControlled &&
           a.icon == b.icon && a.parameters == b.parameters;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A static initializer runs on the first input only, so the threshold is set once per process.
    static const bool quiet = [] {
        quorin::core::platform::SetLogThreshold(quorin::core::platform::LogLevel::Error);
        return true;
    }();
    (void)quiet;
    static const std::filesystem::path folder = ScratchFolder();
    if (size > (1u << 16)) return 0;
    const std::filesystem::path input = folder / "entrada.txt";
    {
        // Leaving this block closes the stream, which flushes the bytes before LoadBehaviours
        // opens the file.
        std::ofstream out(input, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) return 0;
    }
    quorin::core::AssetLibrary first;
    const int read = first.LoadBehaviours(input);
    // The returned count may exceed the number of profiles kept but never fall below it: 3 read
    // and 2 kept passes, 2 read and 3 kept aborts.
    if (read < 0 || first.behaviours.size() > static_cast<std::size_t>(read)) std::abort();
    const std::filesystem::path output = folder / "saida.txt";
    if (!first.SaveBehaviours(output)) std::abort();
    quorin::core::AssetLibrary second;
    // Saved profiles get the stricter test: each one written must be read back, and the loop below
    // also requires the same order.
    if (second.LoadBehaviours(output) != static_cast<int>(first.behaviours.size())) std::abort();
    for (std::size_t i = 0; i < first.behaviours.size(); ++i) {
        if (!Same(first.behaviours[i], second.behaviours[i])) std::abort();
    }
    return 0;
}
