// Reads arbitrary bytes as a project descriptor. Reading never fails, and
// whatever was read must write, read back to the same descriptor and write
// again to the very same text; the checker must cope with any value.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "core/platform/project_descriptor.h"

using quorin::core::ProjectDescriptor;

namespace {

bool Same(const ProjectDescriptor& a, const ProjectDescriptor& b) {
    return a.name == b.name && a.editor == b.editor && a.runtime == b.runtime &&
           a.loading == b.loading && a.server == b.server && a.serverProfile == b.serverProfile &&
           a.extra == b.extra;
}

ProjectDescriptor Read(const std::string& text) {
    std::istringstream in(text);
    return quorin::core::ReadProjectDescriptor(in);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const ProjectDescriptor first = Read(text);
    for (const auto& problem : quorin::core::ValidateProjectDescriptor(first))
        if (problem.message.empty() || problem.key.empty()) std::abort();

    const std::string written = quorin::core::WriteProjectDescriptor(first);
    const ProjectDescriptor again = Read(written);
    if (!Same(first, again)) std::abort();
    if (quorin::core::WriteProjectDescriptor(again) != written) std::abort();
    return 0;
}
