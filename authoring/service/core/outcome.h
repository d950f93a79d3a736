#pragma once
// The one result of every authoring operation, read or change, that the
// editor's bridge turns into one reply line.

#include <cstdint>
#include <string>

#include "core/foundation/json.h"

namespace quorin::authoring {

struct Outcome {
    bool ok = false;
    std::uint64_t job = 0;  // id of the authoring job the operation started; 0 none
    // Did not run: the person is mid-gesture. Nothing changed; present the
    // same request again later.
    bool wait = false;
    core::Json result = core::Json::Object();
    core::Json error;  // null unless failed; then an ErrorBody

    // ok false with error = ErrorBody(code, message, hint, details).
    static Outcome Failure(std::string code, std::string message, std::string hint = {},
                           core::Json details = {});
    // ok true with that result.
    static Outcome Success(core::Json result = core::Json::Object());
};

}  // namespace quorin::authoring
