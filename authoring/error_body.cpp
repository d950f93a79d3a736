#include "authoring/error_body.h"

#include <utility>

namespace quorin::authoring {

core::Json ErrorBody(std::string code, std::string message, std::string hint, core::Json details) {
    core::Json body = core::Json::Object();
    body.Set("code", core::Json::Text(std::move(code)));
    body.Set("message", core::Json::Text(std::move(message)));
    if (!hint.empty()) body.Set("hint", core::Json::Text(std::move(hint)));
    // false, 0 and empty objects are details too; only null means none.
    if (details.type != core::Json::TypeNull) body.Set("details", std::move(details));
    return body;
}

}  // namespace quorin::authoring
