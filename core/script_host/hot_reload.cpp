// Hot reload of the script module: a stamp over the program's source files,
// checked at most once per second of frame time; a changed program is rebuilt
// and swapped into the running runner, carrying the script state when it fits
// and starting the script over on the current map when it does not. A failed
// rebuild leaves the old program running.

#include <filesystem>
#include <system_error>
#include <utility>

#include "core/script/migrate.h"
#include "core/script_host/script_module.h"

namespace quorin::core {

namespace qs = quorin::core::script;

std::uint64_t ProjectScriptsStamp(const std::vector<std::string>& paths) {
    std::uint64_t sum = 0;
    for (const std::string& text : paths) {
        std::error_code error;
        const auto time = std::filesystem::last_write_time(
            std::filesystem::path(std::u8string(text.begin(), text.end())), error);
        if (error) continue;
        sum += static_cast<std::uint64_t>(time.time_since_epoch().count());
    }
    return sum;
}

void ScriptModule::SetHotReload(ScriptStamp stampOf) {
    if ((shared_ || online_) && stampOf) {
        runner_.notices.push_back(std::string("a recarga a quente fica desligada na partida ") +
                                  (online_ ? "em rede" : "compartilhada") +
                                  ": o programa e o mesmo do servidor ate a proxima abertura");
        return;
    }
    stampOf_ = std::move(stampOf);
    sinceCheck_ = 0.0f;
    stamp_ = stampOf_ ? stampOf_(runner_.Sources()) : 0;
}

void ScriptModule::PollReload(GameContext& context, float seconds) {
    if (!stampOf_ || !runner_.Built() || runner_.CallDepth() > 0) return;
    // Frame time summed in single precision: sixty frames of 1/60 s make
    // 0.9999997, so the check comes at the 61st.
    if (sinceCheck_ + seconds < 1.0f) {
        sinceCheck_ = sinceCheck_ + seconds;
        return;
    }
    sinceCheck_ = 0.0f;
    const std::uint64_t now = stampOf_(runner_.Sources());
    if (now == stamp_) return;
    // Taken before the rebuild, so a failed one waits for the next edit.
    stamp_ = now;
    std::int32_t count = reload_.count;
    reload_ = ReloadReport{};
    reload_.count = count;
    reload_.seen = true;

    qs::Program program;
    std::string error;
    if (!runner_.Rebuild(program, error)) {
        reload_.message = error;
        runner_.Fault(error);
        return;
    }
    reload_.built = true;
    if (SwapProgram(context, std::move(program))) ++reload_.count;
}

bool ScriptModule::SwapProgram(GameContext& context, qs::Program program) {
    qs::Migration migration;
    std::string error;
    if (!runner_.Swap(std::move(program), migration, error)) {
        reload_.message = error;
        return false;
    }
    RegisterContributors(context);
    RegisterBehaviours(context);
    reload_.kept = migration.ok;
    if (migration.ok) {
        runner_.SpawnInstances(scriptHost_.world);
        for (std::size_t i = 0; i < runner_.instances.size(); ++i) {
            runner_.BehaviourHook(runner_.instances[i], qs::HookKind::CarregarMapa, nullptr, 0);
        }
        reload_.message = "script recarregado: o estado continua.";
        return true;
    }
    reload_.restarted = true;
    const std::string detail =
        migration.message.empty() ? std::string("o bloco estado mudou") : migration.message;
    reload_.message = "script recarregado; o estado nao cabia e o script recomecou: " + detail;
    Seed();
    runner_.Hook(qs::HookKind::ReiniciarMapa, nullptr, 0);
    runner_.SpawnInstances(scriptHost_.world);
    for (std::size_t i = 0; i < runner_.instances.size(); ++i) {
        runner_.BehaviourHook(runner_.instances[i], qs::HookKind::CarregarMapa, nullptr, 0);
    }
    return true;
}

}  // namespace quorin::core
