#pragma once
// The script host of a running game: every world function the game's scripts
// call reaches it. The world-function host acts on the game's script world;
// what exists only where a player sees and hears the game comes back here:
// sounds, the drawing of "ao desenhar", the camera records of "camera", the
// local player's live input outside a fixed tick and the commands scripts send.

#include <cstdint>

#include "asset_pipeline/asset_descriptor.h"
#include "core/foundation/math_types.h"
#include "core/script/vm.h"
#include "core/script_host/script_worlds.h"
#include "core/script_host/world_functions.h"

namespace quorin::core {

class GameContext;
struct RenderSubmission;

// Owned by the script module; only the thread that runs its hooks calls in,
// one call at a time. Not copyable: the world-function host points back at it.
class WorldScriptHost : public script::ScriptHost, public ScriptPresentation {
public:
    // No context, no drawing target, both handles 0; the world-function host
    // presents through this host from here on.
    WorldScriptHost();
    ~WorldScriptHost() override;
    WorldScriptHost(const WorldScriptHost&) = delete;
    WorldScriptHost& operator=(const WorldScriptHost&) = delete;

    const script::Api& Table() const override;
    // Through the world-function host, which hands the presentation ids back to Present.
    bool Invoke(script::HostCall& call) override;
    // Sound, drawing, camera, live input and commands; false after failing the machine.
    bool Present(script::HostCall& call, bool ticking) override;

    GameContext* context = nullptr;  // rebound by the module at every slot call
    GameScriptWorld world;
    ScriptWorldHost worldHost;
    // The frame being drawn; set only while "ao desenhar" runs.
    RenderSubmission* drawingTarget = nullptr;
    // The diagnostic natives "_script_caixa" and "_script_esfera"; 0 until registered.
    AssetHandle boxHandle = 0;
    AssetHandle sphereHandle = 0;

private:
    bool Play(script::HostCall& call);
    bool Draw(script::HostCall& call);
    bool DrawShape(script::HostCall& call, AssetHandle handle, Matrix matrix);
    bool Camera(script::HostCall& call);
    bool FrameInput(script::HostCall& call);
};

}  // namespace quorin::core
