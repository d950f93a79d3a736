// The COMMIT reader of a world's save journal on arbitrary bytes. The input
// becomes "journal/1/COMMIT" of a scratch world beside two staged files, and
// recovery runs over it: it must never crash, leak or hang, must either finish
// or discard that one journal, and must not leave it behind when it succeeds.
// Files it moves stay inside the world folder.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>

#include "authoring/process_utilities.h"
#include "core/partition/journal.h"

namespace {

namespace fs = std::filesystem;

// One scratch folder per fuzzing process in the private runtime folder, made
// for each input and removed after it, so nothing is left when the run ends.
const fs::path& Scratch() {
    static const fs::path folder = [] {
        std::string error;
        const fs::path root = quorin::core::PrivateRuntimeFolder(error);
        if (root.empty()) std::abort();
        std::random_device random;
        return root / ("fuzz-world-commit-" + std::to_string(random()));
    }();
    return folder;
}

bool Write(const fs::path& path, const char* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data, static_cast<std::streamsize>(size));
    return static_cast<bool>(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorin::core::partition;
    const fs::path world = Scratch() / "mundo";
    std::error_code ec;
    const fs::path staging = world / "journal" / "1";
    fs::create_directories(staging, ec);
    if (ec) std::abort();
    if (!Write(staging / "0", "QUORIN_WORLD_1\n", 15) || !Write(staging / "1", "x", 1) ||
        !Write(staging / "COMMIT", reinterpret_cast<const char*>(data), size)) {
        std::abort();
    }

    RecoveryReport report;
    const quorin::core::Error e = RecoverJournal(world, report);
    if (report.finished + report.discarded > 1) std::abort();
    if (e.Ok()) {
        if (report.finished + report.discarded != 1 || report.notices.size() != 1) std::abort();
        if (fs::exists(staging, ec)) std::abort();
    } else if (e.message.empty()) {
        std::abort();
    }
    // Nothing may land beside the world folder.
    for (const auto& entry : fs::directory_iterator(Scratch(), ec)) {
        if (entry.path().filename() != "mundo") std::abort();
    }
    fs::remove_all(Scratch(), ec);
    return 0;
}
