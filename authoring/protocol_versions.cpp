/*
 * Serves a fixed version list from a function-local static, constructed during the first call.
 */
#include "authoring/protocol_versions.h"

namespace quorin::authoring {

const std::vector<std::string>& LegacyProtocols() {
    static const std::vector<std::string> versions = {"2025-11-25", "2025-06-18", "2025-03-26"};
    return versions;
}

}  // namespace quorin::authoring
