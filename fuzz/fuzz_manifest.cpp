// Manifest reader on arbitrary bytes. Besides not crashing, a manifest that
// reads must write back to text that reads to the same manifest, and every
// word list must survive quoting.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "core/foundation/manifest.h"

using namespace quorin::core;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream in(text);
    (void)PeekHeader(in);
    Manifest m;
    if (!ReadManifest(in, m)) return 0;
    if (!ValidManifest(m)) std::abort();

    for (const auto& [key, value] : m.pairs) {
        (void)m.Number(key, 0.0f);
        (void)m.Integer(key, 0);
        (void)m.Flag(key, false);
        (void)m.Text(key, "");
        const std::vector<std::string> words = m.Words(key);
        Manifest copy;
        copy.header = m.header;
        copy.SetWords(key, words);
        if (copy.Words(key) != words) std::abort();
    }

    std::ostringstream out;
    WriteManifest(out, m);
    if (!out) std::abort();
    std::istringstream again(out.str());
    Manifest back;
    if (!ReadManifest(again, back)) std::abort();
    if (back.header != m.header || back.pairs != m.pairs) std::abort();
    (void)LegacyHeaderOf(m.header);
    return 0;
}
