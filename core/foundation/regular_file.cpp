/*
 * Words the outcome of a file read for a person: the state picks the Portuguese sentence, and the
 * size wording or the platform's UnreadableCause fills in its detail.
 */
#include "core/foundation/regular_file.h"

#include "core/foundation/path_text.h"

namespace quorin::core {

std::string SizeLimitText(std::uint64_t bytes) {
    constexpr std::uint64_t kKiB = 1024;
    constexpr std::uint64_t kMiB = 1024 * kKiB;
    // Only exact multiples move up a unit, so nothing is rounded: 1572864 bytes is no whole MiB
    // and gives "1536 KiB", while 1025 stays "1025 bytes".
    if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
    if (bytes >= kKiB && bytes % kKiB == 0) return std::to_string(bytes / kKiB) + " KiB";
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

std::string FileReadRefusal(const std::filesystem::path& file, FileReadState state,
                            std::uint64_t limit, std::string_view why) {
    const std::string name = "O " + Utf8Of(file.filename());
    switch (state) {
        case FileReadState::NotRegular:
            return name +
                   " não é um arquivo comum (é uma pasta, um canal ou um dispositivo) e não foi "
                   "lido.";
        case FileReadState::TooLarge:
            return name + " tem mais de " + SizeLimitText(limit) + " e não foi lido" +
                   (why.empty() ? std::string(".") : ": " + std::string(why) + ".");
        case FileReadState::Unreadable: {
            // The usual cause is one a person can mend (a file a sudo run
            // left behind), so it is named where the system tells it.
            const std::string cause = UnreadableCause(file);
            return name + " não pôde ser lido" + (cause.empty() ? "." : ": " + cause + ".");
        }
        // Read and Missing end here, and so would a state added to the enum without its own case:
        // it would yield no sentence.
        default:
            return {};
    }
}

}  // namespace quorin::core
