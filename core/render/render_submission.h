#pragma once
// The narrow drawing interface that the scene pass hands to game modules and
// to the world's script host while a frame is drawn: they queue models
// without seeing the renderer. A submission is valid only during the call
// that hands it over; nothing outside that call keeps or frees it.

#include "core/foundation/math_types.h"
#include "core/rhi/types.h"

namespace quorin::core {

struct RenderSubmission {
    virtual ~RenderSubmission() = default;
    // Queues every mesh of the model with that transform in the frame being
    // drawn; `character` asks for the model's skinned pose.
    virtual void ModelDraw(Model& model, Matrix transform, bool character) = 0;
};

}  // namespace quorin::core
