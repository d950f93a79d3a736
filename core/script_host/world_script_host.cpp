// The game's script host: world functions go to the world-function host, and
// the presentation ids come back here to reach the game audio, the frame being
// drawn, the camera records, the input service and the injected commands.

#include "core/script_host/world_script_host.h"

#include <cmath>
#include <string>

#include "asset_pipeline/asset_library.h"
#include "core/foundation/libm.h"
#include "core/platform/input_service.h"
#include "core/render/render_submission.h"
#include "core/rhi/frame_state.h"
#include "core/runtime/game_audio.h"
#include "core/scene/scene_document.h"
#include "core/script/world_api.h"
#include "core/script_host/host_call_helpers.h"
#include "core/script_host/presentation.h"
#include "core/world/game_context.h"

namespace quorin::core {

namespace {

using host_call::ArgText;
using host_call::Fail;

using script::HostCall;
using script::Kind;
using script::Value;

constexpr float DegreesToRadians = 0.017453292f;

Vector3 ArgVector(const HostCall& call, std::int32_t index) {
    const Value& value = call.Arg(index);
    return {value.vec[0], value.vec[1], value.vec[2]};
}

Matrix Scale(float x, float y, float z) {
    Matrix m = rhi::ops::Identity();
    m.m0 = x;
    m.m5 = y;
    m.m10 = z;
    return m;
}

// The offset sits in the fourth column (m3, m7, m11). In the products below the left factor acts
// first, so a translation goes last; placed earlier, it would be scaled or turned as well.
Matrix Translation(Vector3 at) {
    Matrix m = rhi::ops::Identity();
    m.m3 = at.x;
    m.m7 = at.y;
    m.m11 = at.z;
    return m;
}

// Takes (x, y, z) to (x cos a + z sin a, y, -x sin a + z cos a).
Matrix TurnVertical(float radians) {
    const float c = quorin_libm_cosf(radians);
    const float s = quorin_libm_sinf(radians);
    Matrix m = rhi::ops::Identity();
    m.m0 = c;
    m.m2 = s;
    m.m8 = -s;
    m.m10 = c;
    return m;
}

// Takes (x, y, z) to (x, y cos b - z sin b, y sin b + z cos b).
Matrix TurnAboutX(float radians) {
    const float c = quorin_libm_cosf(radians);
    const float s = quorin_libm_sinf(radians);
    Matrix m = rhi::ops::Identity();
    m.m5 = c;
    m.m6 = -s;
    m.m9 = s;
    m.m10 = c;
    return m;
}

std::string AssetMessage(const std::string& asset) {
    return "o asset \"" + asset + "\" nao esta na biblioteca deste projeto";
}

}  // namespace

// Closes the loop between the two hosts: Invoke passes a call to worldHost, which hands
// presentation ids back to Present. The stored pointer is to this very object, so it must stay at
// its address while worldHost is in use.
WorldScriptHost::WorldScriptHost() { worldHost.presentation = this; }

WorldScriptHost::~WorldScriptHost() = default;

const script::Api& WorldScriptHost::Table() const { return WorldApi(); }

// Presentation ids take this route too, so they pass the world and client checks before they come
// back to Present.
bool WorldScriptHost::Invoke(HostCall& call) { return worldHost.Invoke(call); }

// The ticking flag is not needed here, because the world-function host has already decided which
// input calls are answered from live input. The context is tested first since every group below
// reads it.
bool WorldScriptHost::Present(HostCall& call, bool) {
    if (context == nullptr) {
        return Fail(call, "esta funcao do mundo foi chamada fora de um gancho");
    }
    // May be null. Stopping, changing the volume and moving then succeed without effect, and the
    // playing test answers false.
    GameAudio* audio = context->audio;
    // A voice of 0, or one that has ended, is ignored by the game audio itself.
    const SoundVoice voice = call.Arg(0).handle;
    switch (call.function) {
        case 300:
        case 301:
        case 302:
        case 303:
            return Play(call);
        case 304:
            if (audio != nullptr) audio->Stop(voice);
            return true;
        case 305:
            call.result = Value::Logical(audio != nullptr && audio->Playing(voice));
            return true;
        case 306:
            if (audio != nullptr) audio->SetVolume(voice, call.Arg(1).real);
            return true;
        case 307:
            if (audio != nullptr) audio->Move(voice, ArgVector(call, 1));
            return true;
        case 400:
        case 401:
        case 402:
        case 403:
            return Draw(call);
        case 500:
        case 501:
        case 502:
            return Camera(call);
        case 700:
        case 701:
        case 702:
        case 703:
            return FrameInput(call);
        case 704: {
            const float value = call.Arg(1).real;
            // The range is checked before injecting, so a refused value never reaches the input.
            // With no injectAction set, an allowed command succeeds and does nothing.
            if (!CommandValueAllowed(value)) {
                return Fail(call, "o valor de um comando vai de -1000000 a 1000000");
            }
            if (context->injectAction) context->injectAction(ArgText(call, 0), value);
            return true;
        }
        default:
            return Fail(call, "a API do mundo tem a funcao " +
                                  std::to_string(static_cast<std::int32_t>(call.function)) +
                                  ", e a apresentacao deste host nao a executa");
    }
}

// Four functions start a sound with the same five options in a row: volume, pitch, category,
// priority, loop. They differ in what comes before: 300 has the name; 301 name and position; 302
// key and name; 303 key, name and position, so its options are arguments 3 to 7.
bool WorldScriptHost::Play(HostCall& call) {
    // Where the name, the position and the five options sit for each function.
    std::int32_t name = 0;
    std::int32_t options = 1;
    switch (call.function) {
        case 301:
            options = 2;
            break;
        case 302:
            name = 1;
            options = 2;
            break;
        case 303:
            name = 1;
            options = 3;
            break;
        default:
            break;
    }
    SoundParams params;
    params.volume = call.Arg(options).real;
    params.pitch = call.Arg(options + 1).real;
    // As an unsigned number a negative category is large, so one comparison catches both ends: -1
    // becomes 4294967295 and falls back to category 0, as 4 does, while 3 is kept.
    const auto ordinal = static_cast<std::uint32_t>(call.Arg(options + 2).integer);
    params.category = static_cast<SoundCategory>(ordinal >= 4 ? 0 : ordinal);
    params.priority =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(call.Arg(options + 3).integer));
    params.loop = call.Arg(options + 4).logical != 0;
    const std::string sound = ArgText(call, name);
    SoundVoice voice = 0;
    // A context without game audio plays nothing: every start answers nenhum_som.
    if (GameAudio* audio = context->audio; audio != nullptr) {
        // Meaningful only for 302 and 303, whose first argument is the key; 300 and 301 have the
        // sound name there and leave this unused.
        const auto key = static_cast<std::uint64_t>(call.Arg(0).integer);
        switch (call.function) {
            case 300:
                voice = audio->Play(sound, params);
                break;
            case 301:
                voice = audio->PlayAt(sound, ArgVector(call, 1), params);
                break;
            case 302:
                voice = audio->Emit(context->Tick(), key, sound, params);
                break;
            default:
                voice = audio->EmitAt(context->Tick(), key, sound, ArgVector(call, 2), params);
                break;
        }
    }
    call.result = Value::Handle(Kind::Som, voice);
    return true;
}

bool WorldScriptHost::Draw(HostCall& call) {
    // Tested before anything else because every path below ends in a draw on this target.
    if (drawingTarget == nullptr) {
        return Fail(call, "desenhar so vale dentro de \"ao desenhar\"");
    }
    switch (call.function) {
        // Models leave the switch and are drawn by the code after it; the shapes return from
        // inside it.
        case 400:
            break;
        case 401: {
            const Vector3 size = ArgVector(call, 1);
            return DrawShape(
                call, boxHandle,
                rhi::ops::Multiply(Scale(size.x, size.y, size.z), Translation(ArgVector(call, 0))));
        }
        case 402: {
            const float radius = call.Arg(1).real;
            return DrawShape(
                call, sphereHandle,
                rhi::ops::Multiply(Scale(radius, radius, radius), Translation(ArgVector(call, 0))));
        }
        // A line is the box shape made 0.02 thick, stretched along z to the line's length, turned
        // to its direction and centred on its midpoint. From (0, 0, 0) to (0, 0, 4) both angles
        // are 0, the length is 4 and the centre is (0, 0, 2).
        default: {
            const Vector3 from = ArgVector(call, 0);
            const Vector3 to = ArgVector(call, 1);
            const float dx = to.x - from.x;
            const float dy = to.y - from.y;
            const float dz = to.z - from.z;
            const float length = std::sqrt((dy * dy + dx * dx) + dz * dz);
            // Equal end points have no direction, so nothing is drawn and the call still succeeds.
            // Writing the test as a negation also catches a NaN length.
            if (!(length > 0.0f)) return true;
            // The angle from +z towards +x: 0 for a line along +z, a quarter turn for one along
            // +x.
            const float yaw = quorin_libm_atan2f(dx, dz);
            const float pitch = quorin_libm_atan2f(dy, std::sqrt(dx * dx + dz * dz));
            // TurnAboutX takes +z towards -y for a positive angle, so the pitch is negated to make
            // a rising line rise. This has to come before the yaw, while the box still lies along
            // z.
            Matrix matrix = rhi::ops::Multiply(Scale(0.02f, 0.02f, length), TurnAboutX(-pitch));
            matrix = rhi::ops::Multiply(matrix, TurnVertical(yaw));
            matrix = rhi::ops::Multiply(
                matrix, Translation({from.x + 0.5f * dx, from.y + 0.5f * dy, from.z + 0.5f * dz}));
            return DrawShape(call, boxHandle, matrix);
        }
    }

    AssetLibrary& library = context->assets;
    const std::string asset = ArgText(call, 0);
    const AssetHandle handle = library.Handle(asset);
    // A handle with an empty upper half is treated as no asset, and the library is not asked for
    // it.
    SceneAsset* entry = (handle >> 32) != 0 ? library.Get(handle) : nullptr;
    // Marks a drawn model to stay resident in a library that loads on demand.
    if (entry != nullptr && library.onDemand) library.keepResident.insert(asset);
    // An entry that is not loaded, was not unloaded and is not merely listed has nothing to wait
    // for, so the call fails. Unloaded, merely listed and unknown assets go on to the request
    // below.
    if (entry != nullptr && !entry->loaded && !entry->unloaded && !entry->listedOnly) {
        return Fail(call, AssetMessage(asset));
    }
    if (entry == nullptr || !entry->loaded) {
        // Only queued: the drawing hook never waits for a load, and a later
        // frame draws the model once its package is in.
        library.keepResident.insert(asset);
        if (library.Request(asset)) return true;
        return Fail(call, AssetMessage(asset));
    }
    const float scale = call.Arg(3).real;
    // The asset's own transform acts first, then scale, turn and position. The position comes last
    // so that the model lands exactly where the script put it, whatever its size or angle.
    Matrix matrix = rhi::ops::Multiply(entry->transform, Scale(scale, scale, scale));
    matrix = rhi::ops::Multiply(matrix, TurnVertical(call.Arg(2).real * DegreesToRadians));
    matrix = rhi::ops::Multiply(matrix, Translation(ArgVector(call, 1)));
    drawingTarget->ModelDraw(entry->model, matrix, false);
    return true;
}

// Common end of the box, sphere and line functions. The matrix arrives complete: unlike for
// models, the entry's own transform is not applied.
bool WorldScriptHost::DrawShape(HostCall& call, AssetHandle handle, Matrix matrix) {
    // A native is built in memory when it is added, so its loaded flag says nothing.
    SceneAsset* entry = (handle >> 32) != 0 ? context->assets.Get(handle) : nullptr;
    if (entry == nullptr) {
        return Fail(call, "as formas de diagnostico nao foram registradas neste host");
    }
    drawingTarget->ModelDraw(entry->model, matrix, false);
    return true;
}

// The scene is fetched from the context on each call, so the camera functions follow a change of
// scene.
bool WorldScriptHost::Camera(HostCall& call) {
    return ScriptCamera(call, context->Document().scene);
}

// Reached from ScriptWorldHost::Input for calls made outside a tick; inside one, the recorded
// actions answer instead.
bool WorldScriptHost::FrameInput(HostCall& call) {
    // The player argument is not read: live input is the local player's.
    const ActionState state = context->input.State(ArgText(call, 0));
    ScriptWorldHost::InputResult(call, state);
    return true;
}

}  // namespace quorin::core
