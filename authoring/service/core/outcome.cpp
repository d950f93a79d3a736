/*
 * Builds the two shapes of an Outcome: a failure keeps ok false and fills error, a success sets ok
 * and result, and both leave job and wait at their defaults.
 */
#include "authoring/service/core/outcome.h"

#include <utility>

#include "authoring/error_body.h"

namespace quorin::authoring {

Outcome Outcome::Failure(std::string code, std::string message, std::string hint,
                         core::Json details) {
    Outcome outcome;
    outcome.error =
        ErrorBody(std::move(code), std::move(message), std::move(hint), std::move(details));
    return outcome;
}

Outcome Outcome::Success(core::Json result) {
    Outcome outcome;
    outcome.ok = true;
    outcome.result = std::move(result);
    return outcome;
}

}  // namespace quorin::authoring
