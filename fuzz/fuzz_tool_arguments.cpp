// Random JSON arguments checked against every authoring tool's input schema:
// the checker must never crash, and must answer with a reason exactly when it
// refuses.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "authoring/tool_catalogue.h"
#include "authoring/tool_schema.h"
#include "core/foundation/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quorin::core::Json value;
    std::string error;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!quorin::core::ParseJson(text, value, error)) return 0;
    std::string path, reason;
    for (const quorin::authoring::ToolSpec& tool : quorin::authoring::Tools()) {
        const bool valid = quorin::authoring::Validate(tool.input_schema, value, path, reason);
        if (valid != reason.empty() || (valid && !path.empty())) std::abort();
        // The result envelope is open and only asks for "ok".
        quorin::authoring::Validate(tool.output_schema, value, path, reason);
    }
    return 0;
}
