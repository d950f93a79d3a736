// Runner states from outside (rollback, network): a state the runner accepts
// must restore, run its behaviours' hooks on records of their own type and
// capture again into a state that validates.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/script/world_api.h"
#include "core/script_host/script_runner.h"

namespace qc = quorin::core;
namespace qs = quorin::core::script;

namespace {

// Offers the world table, so world calls can be compiled, but fails each one that is made: the
// source below needs no world.
class NoHost : public qs::ScriptHost {
public:
    const qs::Api& Table() const override { return qc::WorldApi(); }
    bool Invoke(qs::HostCall& call) override {
        call.vm->Fail("sem mundo");
        return false;
    }
};

// The two behaviours keep states of different shapes, a number with a text and a list, so a record
// handed to the wrong hook would not fit.
const char* const kSource =
    "modulo Jogo\nestado\nn: inteiro = 0\nfim\n"
    "comportamento Bola\nestado\ntoques: inteiro = 0\nnome: texto = \"bola\"\nfim\n"
    "a cada tick (passo: real)\ntoques = toques + 1\nnome = nome + \"!\"\nfim\nfim\n"
    "comportamento Trave\nestado\nbatidas: lista de inteiro\nfim\n"
    "a cada tick (passo: real)\nbatidas.adicionar(n)\nfim\nfim\n"
    "a cada tick (passo: real)\nn = n + 1\nfim\n";

// Built once and shared by all inputs. The host is declared first, so it outlives the runner that
// was given it.
qc::ScriptRunner& Runner() {
    static NoHost host;
    static qc::ScriptRunner runner(
        [](const std::string& name, qs::SourceFile& out) {
            // Any other module name is refused, so the program is this one source.
            if (name != "principal") return false;
            out = qs::SourceFile("principal.qsl", kSource);
            return true;
        },
        "principal", host);
    if (!runner.Built()) std::abort();
    return runner;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qc::ScriptRunner& runner = Runner();
    std::vector<std::uint8_t> bytes(data, data + size);
    // Validation and restoring must agree on the code, so that a caller may validate first and
    // rely on the answer.
    qc::Error valid = runner.ValidateState(bytes);
    qc::Error restored = runner.RestoreState(bytes);
    if (valid.code != restored.code) std::abort();
    if (!restored.Ok()) return 0;
    qs::Value step = qs::Value::RealOf(0.1f);
    runner.Hook(qs::HookKind::CadaTick, &step, 1);
    // The hooks may fault; only the capture after them is checked. They must not add or remove
    // instances, since this loop walks the runner's own list.
    for (const qc::ScriptInstance& instance : runner.instances) {
        runner.BehaviourHook(instance, qs::HookKind::CadaTick, &step, 1);
    }
    qc::CapturedState again = runner.CaptureState();
    if (!again.error.Ok() || !runner.ValidateState(again.bytes).Ok()) std::abort();
    // The runner serves the next input too, so faults of this one are cleared.
    runner.ForgiveFaults();
    return 0;
}
