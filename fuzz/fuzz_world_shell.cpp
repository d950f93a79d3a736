// The shell ("world.scene") and features ("world.features") readers of a world
// folder on arbitrary bytes: they must never crash, and whatever they accept
// must write a text that reads back and writes again to the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/partition/shell_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorin::core::partition;
    if (size == 0) return 0;
    // The first byte picks the reader, so one corpus grows inputs for both.
    const bool features = (data[0] & 1) != 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string error;

    if (!features) {
        quorin::core::Scene shell;
        if (!ReadShell(text, shell, error)) {
            if (error.empty()) std::abort();
            return 0;
        }
        const std::string written = ShellText(shell);
        quorin::core::Scene back;
        if (!ReadShell(written, back, error) || ShellText(back) != written) std::abort();
        return 0;
    }

    WorldFeatures read;
    if (!ReadFeaturesText(text, read, error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    const std::string written = FeaturesText(read);
    WorldFeatures back;
    if (!ReadFeaturesText(written, back, error) || FeaturesText(back) != written) std::abort();
    return 0;
}
