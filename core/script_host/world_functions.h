#pragma once
// The world functions scripts call: the one script host of the world. It owns
// no world; whoever runs hooks points it at a ScriptWorld and, on a game
// client, at the presentation that plays sounds, draws and steers the camera.

#include <cstdint>
#include <vector>

#include "core/physics/dynamic_body.h"
#include "core/script/vm.h"
#include "core/script_host/script_world.h"

namespace quorin::core {

// Sound, drawing, camera, live input and commands of a game client.
class ScriptPresentation {
public:
    virtual ~ScriptPresentation() = default;
    // Same contract as ScriptHost::Invoke; `ticking` is true inside a fixed tick.
    virtual bool Present(script::HostCall& call, bool ticking) = 0;
};

class ScriptWorldHost : public script::ScriptHost {
public:
    const script::Api& Table() const override;
    bool Invoke(script::HostCall& call) override;

    bool Input(script::HostCall& call);
    // What a host without presentation answers to sound, drawing and camera.
    bool Inert(script::HostCall& call);
    bool Walk(script::HostCall& call);
    int ObjectOfBody(physics::DynamicBodyId body) const;

    // Whether the function with this id changes the world.
    static bool Writes(std::int32_t id);
    // The answer of an input function (700 down, 701 pressed, 702 released,
    // otherwise the value) for one action's state.
    static void InputResult(script::HostCall& call, const ActionState& state);

    ScriptWorld* world = nullptr;  // null while no hook runs
    ScriptPresentation* presentation = nullptr;
    float tickLength = 1.0f / 60.0f;
    bool ticking = false;
    std::vector<script::Value> scratch;

private:
    bool MapAndObjects(script::HostCall& call, bool& handled);
    bool Physics(script::HostCall& call, bool& handled);
    // A new list of the scratch values, which are then dropped and cleared.
    script::Value ListOfScratch(script::Vm& vm);
};

}  // namespace quorin::core
