/*
 * Copies the text getenv finds into a string the caller owns, because later environment changes
 * may invalidate getenv's pointer.
 */
#include <cstdlib>

#include "core/foundation/environment.h"

namespace quorin::core {

std::string EnvironmentVariable(const char* name) {
    if (name == nullptr) return {};
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

}  // namespace quorin::core
