#pragma once
// The error object that every authoring refusal carries, from the editor's
// authoring service, the editor's bridge and the MCP server alike.

#include <string>

#include "core/foundation/json.h"

namespace quorin::authoring {

// {"code", "message", "hint" when the hint is not empty, "details" when the
// details are not null}, in that order. `code` is a stable snake_case word
// (invalid_argument, not_found, conflict...); `hint` usually names the tool to
// call next. Empty codes and messages are still written.
core::Json ErrorBody(std::string code, std::string message, std::string hint = {},
                     core::Json details = {});

}  // namespace quorin::authoring
