// The checks every world call passes, and the map, object, project, session
// and input functions. Physics and doors are in physics_functions.cpp.

#include "core/script_host/world_functions.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/scene/scene.h"
#include "core/scene/scene_document.h"
#include "core/script/number.h"
#include "core/script/world_api.h"
#include "core/script_host/host_call_helpers.h"

namespace quorin::core {

namespace {

using host_call::ArgText;
using host_call::Fail;

using script::HostCall;
using script::Kind;
using script::Value;

// These record numbers go to vm.NewRecord together with a field array that is filled purely by
// position. The order and count of the fields in functions 7 and 8 are therefore part of what
// scripts read and must change together with the record's declaration.
constexpr std::int32_t RecordChao = 0;
constexpr std::int32_t RecordAgua = 1;

// Turns an object id into the handle a script holds. Negative ids become handle 0 instead of
// wrapping to a huge unsigned number: -1 gives 0, 7 gives 7.
Value ObjectValue(std::int64_t id) {
    return Value::Handle(Kind::Objeto, id < 0 ? 0u : static_cast<std::uint32_t>(id));
}

Value Text(script::Vm& vm, std::string text) {
    return Value::Ref(Kind::Texto, vm.heap.NewText(std::move(text)));
}

// Borders count as inside.
bool InsideField(const Terrain& terrain, float x, float z) {
    // Half the size is measured to either side of the origin: width 100 with originX 10 accepts x
    // from -40 to 60. A NaN coordinate fails the comparison and so counts as outside.
    return terrain.width / 2.0f >= std::fabs(x - terrain.originX) &&
           terrain.depth / 2.0f >= std::fabs(z - terrain.originZ);
}

// A linear scan that compares ids as unsigned 32-bit numbers, the form script handles have. The
// result points into scene.objects, so it must not be kept across a change to that container; null
// means no object has the id.
const SceneObject* FindObject(const Scene& scene, std::uint32_t id) {
    for (const SceneObject& object : scene.objects) {
        if (static_cast<std::uint32_t>(object.id) == id) return &object;
    }
    return nullptr;
}

// The ids Invoke sends to the presentation, or to Inert when there is none. Input functions 700 to
// 703 are left out because Input chooses between the tick's recorded actions and the presentation
// on each call.
bool IsPresentation(std::uint32_t id) {
    return (id >= 300 && id <= 307) || (id >= 400 && id <= 403) || (id >= 500 && id <= 502) ||
           id == 704;
}

}  // namespace

const script::Api& ScriptWorldHost::Table() const { return WorldApi(); }

bool ScriptWorldHost::Writes(std::int32_t id) {
    // Collected from the API table once, on the first call, and reused after that. The sort is
    // required by the binary search below, so the table itself may list its functions in any
    // order.
    static const std::vector<std::int32_t> ids = [] {
        std::vector<std::int32_t> out;
        for (const script::ApiFunction& function : WorldApi().functions) {
            if (function.writes != 0) out.push_back(static_cast<std::int32_t>(function.id));
        }
        std::sort(out.begin(), out.end());
        return out;
    }();
    return std::binary_search(ids.begin(), ids.end(), id);
}

// The order of the checks matters. The null test comes first because the later steps dereference
// the world, and the client test comes before any dispatch so that a refused call has changed
// nothing. After that the id picks presentation, input, map and objects, or physics.
bool ScriptWorldHost::Invoke(HostCall& call) {
    if (world == nullptr) return Fail(call, "esta funcao do mundo foi chamada fora de um gancho");
    auto id = static_cast<std::int32_t>(call.function);
    // Writes is tested first, so functions that change nothing never ask for the session and run
    // on a networked client too.
    if (Writes(id) && world->Session().role == ScriptSession::Client) {
        return Fail(call,
                    "no cliente em rede quem muda o mundo e o servidor: esta funcao so "
                    "roda nele");
    }
    if (IsPresentation(call.function)) {
        if (presentation != nullptr) return presentation->Present(call, ticking);
        return Inert(call);
    }
    if (call.function >= 700 && call.function <= 703) return Input(call);
    // `handled` says whether a group knows the id, and `ok` whether the call succeeded. Keeping
    // them apart stops a map function that failed from being tried again as a physics function and
    // ending in the unknown-function message.
    bool handled = false;
    bool ok = MapAndObjects(call, handled);
    if (handled) return ok;
    ok = Physics(call, handled);
    if (handled) return ok;
    return Fail(call, "a API do mundo tem a funcao " + std::to_string(id) +
                          ", e este host ainda nao a executa");
}

// Sets `handled` at once and takes it back only in the default case, so an early failure in any
// known function still counts as handled.
bool ScriptWorldHost::MapAndObjects(HostCall& call, bool& handled) {
    handled = true;
    script::Vm& vm = *call.vm;
    SceneDocument& document = world->Document();
    const Scene& scene = document.scene;
    const Terrain& terrain = scene.terrain;
    // Read ahead for functions 6 to 9, which start with x and z. Other functions ignore these two;
    // function 14 has the asset name first and reads its place from arguments 1 and 2.
    const float x = call.Arg(0).real;
    const float z = call.Arg(1).real;
    switch (call.function) {
        case 1:
            call.result = Text(vm, scene.name);
            return true;
        case 2:
            call.result = Value::RealOf(terrain.width);
            return true;
        case 3:
            call.result = Value::RealOf(terrain.depth);
            return true;
        case 4: {
            // The scratch vector is shared with other functions of this host, so it is emptied
            // before and after use. Its values here are plain handles rather than heap references,
            // which is why no Drop is needed as in ListOfScratch.
            scratch.clear();
            for (const SceneObject& object : scene.objects)
                scratch.push_back(ObjectValue(object.id));
            // Scripts get the objects by ascending handle, whatever order the scene stores them
            // in: ids 9, 2, 5 come out as 2, 5, 9. Equal handles keep their scene order.
            std::stable_sort(scratch.begin(), scratch.end(),
                             [](const Value& a, const Value& b) { return a.handle < b.handle; });
            call.result = vm.NewList(scratch.data(), static_cast<int>(scratch.size()));
            scratch.clear();
            return true;
        }
        case 5:
            // Keeps the low 32 bits and reads them as signed, so 4294967301 gives object 5 and
            // 4294967295 becomes -1 and then handle 0. Nothing checks that the object exists;
            // function 108 answers that.
            call.result = ObjectValue(
                static_cast<std::int32_t>(static_cast<std::uint32_t>(call.Arg(0).integer)));
            return true;
        case 6:
            call.result = Value::RealOf(world->Height(x, z));
            return true;
        case 7: {
            SpatialHit hit = world->Ground(x, z);
            // The first field tells whether there was ground. The others are copied from the hit
            // even when it is false, so a script has to test it before relying on them.
            Value fields[5] = {
                Value::Logical(hit.status == SpatialHit::Hit),
                Value::Vector(Kind::Vetor3, hit.position[0], hit.position[1], hit.position[2]),
                Value::Vector(Kind::Vetor3, hit.normal[0], hit.normal[1], hit.normal[2]),
                Value::Integer(hit.material),
                ObjectValue(hit.object),
            };
            call.result = vm.NewRecord(RecordChao, fields, 5);
            return true;
        }
        case 8: {
            // A null body means no water here, and level and depth are then both 0. Otherwise
            // depth is the level minus the ground height, never below 0: level 5 over ground 3
            // gives 2, while over ground 6 it gives 0 with the wet field still true.
            WaterHit water = terrain.WaterAt(x, z);
            float height = world->Height(x, z);
            bool wet = water.body != nullptr;
            float level = wet ? water.level : 0.0f;
            float depth = wet ? std::max(water.level - height, 0.0f) : 0.0f;
            Value fields[3] = {Value::Logical(wet), Value::RealOf(level), Value::RealOf(depth)};
            call.result = vm.NewRecord(RecordAgua, fields, 3);
            return true;
        }
        case 9:
            call.result = Value::Logical(InsideField(terrain, x, z));
            return true;
        case 10:
            call.result = Value::RealOf(scene.environment.hour);
            return true;
        case 11:
            call.result = Value::RealOf(scene.environment.rain);
            return true;
        case 12:
            call.result = Value::RealOf(scene.environment.windStrength);
            return true;
        case 13:
            // True while the sun direction points downwards; exactly horizontal counts as false.
            call.result = Value::Logical(scene.environment.SunDirection().y < 0.0f);
            return true;
        // The asset, the place and the object count are checked before the document is touched, so
        // a refused call adds nothing to the map.
        case 14: {
            std::string asset = ArgText(call, 0);
            float px = call.Arg(1).real;
            float pz = call.Arg(2).real;
            if (!world->HasAsset(asset)) {
                return Fail(call, "o asset \"" + asset + "\" nao esta na biblioteca deste projeto");
            }
            if (!InsideField(terrain, px, pz)) {
                return Fail(call, "o lugar (" + script::RealToText(px) + ", " +
                                      script::RealToText(pz) + ") esta fora do campo do mapa");
            }
            // Tested before adding: with a limit of 100, a map of 99 objects accepts one more and
            // a map of 100 refuses.
            if (static_cast<std::int64_t>(scene.objects.size()) >= scene.objectLimit) {
                return Fail(call, "o mapa ja tem o maximo de objetos (" +
                                      std::to_string(scene.objectLimit) + ")");
            }
            SceneObject object;
            object.asset = asset;
            object.x = px;
            object.y = 0.0f;
            object.z = pz;
            // Add supplies the id of the new object, which goes back to the script as its handle.
            // Fields not set above keep the defaults of SceneObject.
            call.result = ObjectValue(document.Add(std::move(object)));
            return true;
        }
        // Answers from the handle alone, so it also works for an object that is no longer on the
        // map.
        case 100:
            call.result = Value::Integer(static_cast<std::int64_t>(call.Arg(0).handle));
            return true;
        case 108:
            call.result = Value::Logical(FindObject(scene, call.Arg(0).handle) != nullptr);
            return true;
        // These seven share one lookup. Unlike function 108, which answers false, they fail the
        // call when the object is absent, because there is no value to give.
        case 101:
        case 102:
        case 103:
        case 104:
        case 105:
        case 106:
        case 107: {
            std::uint32_t id = call.Arg(0).handle;
            const SceneObject* object = FindObject(scene, id);
            if (object == nullptr) {
                return Fail(call, "o objeto " + std::to_string(id) + " nao esta no mapa");
            }
            switch (call.function) {
                case 101:
                    call.result = Text(vm, object->asset);
                    break;
                case 102:
                    call.result = Text(vm, object->name);
                    break;
                case 103:
                    call.result = Value::RealOf(object->x);
                    break;
                case 104:
                    call.result = Value::RealOf(object->y);
                    break;
                case 105:
                    call.result = Value::RealOf(object->z);
                    break;
                case 106:
                    // Yaw is stored in radians and scripts receive degrees: 1.5707964 becomes
                    // about 90.
                    call.result = Value::RealOf(object->yaw * (180.0f / 3.14159265358979323846f));
                    break;
                default:
                    call.result = Value::Logical(object->visible);
                    break;
            }
            return true;
        }
        case 600: {
            std::filesystem::path root = world->ProjectRoot();
            // A trailing separator leaves an empty last component; the folder is the one before it.
            if (!root.has_filename() && root.has_parent_path()) root = root.parent_path();
            // UTF-8 on every platform, whatever the native path encoding. The char8_t string does
            // not convert to std::string, hence the copy by iterators.
            std::u8string name = root.filename().u8string();
            call.result = Text(vm, std::string(name.begin(), name.end()));
            return true;
        }
        case 601: {
            // The generic form uses forward slashes, so scripts see the same separators on every
            // platform.
            std::u8string text = world->ProjectRoot().generic_u8string();
            call.result = Text(vm, std::string(text.begin(), text.end()));
            return true;
        }
        case 900: {
            std::uint8_t role = world->Session().role;
            // Any role other than server or client reads as "local".
            call.result = Text(vm, role == ScriptSession::Server   ? "servidor"
                                   : role == ScriptSession::Client ? "cliente"
                                                                   : "local");
            return true;
        }
        case 901:
            call.result = Value::Integer(world->Session().player);
            return true;
        case 902: {
            std::int64_t player = call.Arg(0).integer;
            bool present = false;
            // Player numbers start at 1 and slots at 0. Testing this first keeps 0 and negative
            // numbers from wrapping into a huge slot. Player 66 is slot 65, which is bit 1 of word
            // 1; a word past the end of the set means not present.
            if (player >= 1) {
                ScriptSession session = world->Session();
                auto slot = static_cast<std::uint64_t>(player - 1);
                std::uint64_t word = slot / 64;
                present = word < session.present.size() &&
                          ((session.present[word] >> (slot % 64)) & 1u) != 0;
            }
            call.result = Value::Logical(present);
            return true;
        }
        default:
            handled = false;
            return false;
    }
}

bool ScriptWorldHost::Input(HostCall& call) {
    // Unsigned, so that the lowest inteiro wraps instead of overflowing.
    auto slot = static_cast<std::int32_t>(static_cast<std::uint64_t>(call.Arg(1).integer) - 1u);
    // Outside a tick, player 0 or 1 means the local player, whose live input the presentation
    // knows. Inside a tick the answer must come from the tick's own action map, or the simulation
    // would depend on when the frame was drawn.
    if (!ticking && slot <= 0 && presentation != nullptr) return presentation->Present(call, false);
    // Player 0 gives slot -1, which is raised to 0 and so reads the same actions as player 1.
    const ScriptActionStates& actions = world->TickInput(std::max(slot, 0));
    // An action the map does not contain answers with this default state instead of failing.
    ActionState state;
    auto found = actions.find(ArgText(call, 0));
    if (found != actions.end()) state = found->second;
    InputResult(call, state);
    return true;
}

// Shared by the tick's input above and the presentation's live input, so that functions 700 to 703
// answer in the same form from either source.
void ScriptWorldHost::InputResult(HostCall& call, const ActionState& state) {
    switch (call.function) {
        case 700:
            call.result = Value::Logical(state.down);
            break;
        case 701:
            call.result = Value::Logical(state.pressed);
            break;
        case 702:
            call.result = Value::Logical(state.released);
            break;
        default:
            call.result = Value::RealOf(state.value);
            break;
    }
}

// Sound calls succeed quietly, so a script that plays sounds still runs without a presentation:
// starts give voice 0 and the playing test gives false. Injected commands (704) are accepted and
// dropped. Drawing and camera calls reach the default case and fail.
bool ScriptWorldHost::Inert(HostCall& call) {
    switch (call.function) {
        case 300:
        case 301:
        case 302:
        case 303:
            call.result = Value::Handle(Kind::Som, 0);
            return true;
        case 304:
        case 306:
        case 307:
        case 704:
            return true;
        case 305:
            call.result = Value::Logical(false);
            return true;
        default:
            return Fail(
                call,
                "desenho e camera so existem no cliente: esta composicao nao tem apresentacao");
    }
}

Value ScriptWorldHost::ListOfScratch(script::Vm& vm) {
    Value list = vm.NewList(scratch.data(), static_cast<int>(scratch.size()));
    // Dropped after the list is built, since until then the scratch may be what keeps a heap value
    // alive.
    for (const Value& value : scratch) vm.heap.Drop(value);
    scratch.clear();
    return list;
}

}  // namespace quorin::core
