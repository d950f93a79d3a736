// Reads arbitrary bytes as JSON. Whatever reads must write, read back and
// write again to the very same text; whatever fails must say why.

#include "core/foundation/json.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using quorin::core::Json;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Json value;
    std::string error;
    if (!quorin::core::ParseJson(text, value, error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    if (!error.empty()) std::abort();

    // The accessors must stay inside the value whatever its shape.
    (void)value.At("a").IntOr(0);
    (void)value[0][1].TextOr("");
    (void)value.IsInteger();

    const std::string written = quorin::core::WriteJson(value);
    // Numbers may grow when written ("1e-5"), so only documents that still fit
    // the reader's size limit can be read back.
    if (written.size() > quorin::core::JsonMaxDocumentBytes) return 0;
    Json again;
    if (!quorin::core::ParseJson(written, again, error)) std::abort();
    if (quorin::core::WriteJson(again) != written) std::abort();

    Json copy = again;
    if (quorin::core::WriteJson(copy) != written) std::abort();
    return 0;
}
