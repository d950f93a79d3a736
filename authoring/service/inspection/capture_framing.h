#pragma once
// The camera of an inspect.capture: given explicitly, or framed around
// objects, a ground rectangle or the whole map from one of six directions;
// and the Base64 text the captured PNG travels in. Pure; main thread only
// because the world is read.

#include <string>

#include "authoring/service/core/authoring_host.h"
#include "core/foundation/json.h"

namespace quorin::core {
class World;
}

namespace quorin::authoring {

// Fills `request` (size, wait, shading, shore channel, time, camera) from the
// inspect.capture arguments; false with a complete sentence in `error` when
// no camera can be made (the request may then be partly filled).
bool CaptureCamera(const core::World& world, const core::Json& arguments,
                   AuthoringHost::CaptureRequest& request, std::string& error);

// Standard Base64 (A-Z a-z 0-9 + /), padded with "=", no line breaks.
std::string Base64(const std::string& bytes);

}  // namespace quorin::authoring
