// The ELF needs reader takes any file handed over as a server executable:
// offsets, counts and links all come from the file.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "servers/executable_info.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto needs = quorin::server_tools::ReadSystemNeedsBytes(
        std::string_view(reinterpret_cast<const char*>(data), size));
    if (!needs.error.empty() && (!needs.libraries.empty() || !needs.versions.empty()))
        __builtin_trap();
    return 0;
}
