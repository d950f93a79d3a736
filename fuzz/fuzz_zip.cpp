// Arbitrary bytes as a ZIP archive: list it, check every name, and extract every
// entry into memory. The reader must refuse damage with a sentence, never crash,
// and never allocate from a size the archive merely claims.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/foundation/zip_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> archive(data, size);
    std::vector<quorin::core::ZipEntry> entries;
    std::string message;
    if (!quorin::core::ListZipEntriesInMemory(archive, "fuzz.zip", entries, message)) {
        if (message.empty()) __builtin_trap();
        return 0;
    }
    std::vector<std::uint8_t> output;
    for (const quorin::core::ZipEntry& entry : entries) {
        (void)quorin::core::ZipEntryNameValid(entry.name);
        const bool ok =
            quorin::core::ExtractZipEntryInMemory(archive, "fuzz.zip", entry, output, message);
        // Success hands over exactly the entry's size; failure leaves nothing behind.
        if (ok && (output.size() != entry.size || !message.empty())) __builtin_trap();
        if (!ok && (!output.empty() || message.empty())) __builtin_trap();
    }
    return 0;
}
