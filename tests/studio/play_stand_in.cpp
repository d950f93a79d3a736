// A stand-in for the game runtime as the editor starts it for replays and
// test runs. It speaks the runtime's command lines, runs the engine's own
// simulation host and writes its report with the runtime's own writer:
//   --mapa M --gravar R   plays a scripted match of "ticks" steps on M into R
//   --assistir R          plays R back, then stays until asked to close
//   --reproduzir R --relatorio P
//                         re-simulates R from its map and inputs, compares
//                         its digests and reports
//   --mapa M              alone: a test run (F2), played until asked to close
// A recording is "key=value" lines: the simulation word, the map (empty when
// the map could not be read: the stand-in's own arena plays instead), the
// tick count, one "t<N>=<input> <digest>" line per tick (the scripted push
// and a sum of every body's pose and speed after it) and, every 60 ticks, a
// "c<N>=" checkpoint with the digest of the whole deterministic state. A
// "veredito" line forces one of the verdicts a match cannot reach here.
// QUORIN_PLAY_TICKS sets the length of a recording (600 by default).
// QUORIN_PLAY_MODO changes the behaviour: "sair3" exits 3 without a report,
// "ignorar" ignores the close request, "lixo" writes garbage as the report,
// "console" fills replays/console.txt beside the recording. QUORIN_PLAY_ARGV
// names a file that receives the arguments, one per line.

#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/foundation/jobs.h"
#include "core/runtime/object_dynamics.h"
#include "core/runtime/replay_report.h"
#include "core/scene/scene_file.h"
#include "core/world/runtime_host.h"
#include "core/world/world.h"
#include "core/world/world_runtime.h"

namespace {

namespace fs = std::filesystem;
using namespace quorin::core;

constexpr const char* kSimulation = "quorin-substituto-1";
constexpr std::uint64_t kCheckpointEvery = 60;

volatile std::sig_atomic_t closeAsked = 0;

[[maybe_unused]] void OnClose(int) { closeAsked = 1; }

// The arena played when the map cannot be read: crates dropping on flat
// ground, the scripted player's crate among them as object 7.
Scene Arena() {
    Scene scene;
    scene.terrain.width = 40.0f;
    scene.terrain.depth = 40.0f;
    scene.terrain.legacyField = false;
    for (int id = 1; id <= 8; ++id) {
        SceneObject o;
        o.id = id;
        o.asset = "caixa";
        o.body = SceneObject::BodyDynamic;
        o.x = -6.0f + 1.7f * static_cast<float>(id);
        o.z = 0.4f * static_cast<float>(id % 3);
        o.y = 0.6f + 0.5f * static_cast<float>(id % 4);
        o.yaw = 0.2f * static_cast<float>(id);
        scene.objects.push_back(o);
    }
    scene.nextId = 9;
    return scene;
}

// One match: the map's world with the engine's host stepping it.
class Match {
public:
    // False when a named map cannot be read.
    bool Open(const std::string& map) {
        Scene scene;
        if (map.empty()) {
            scene = Arena();
        } else {
            if (!LoadScene(map, scene)) return false;
            world_.paths.root = fs::path(map).parent_path().parent_path();
        }
        world_.document.Reset(scene);
        RuntimeHostOptions options;
        options.scheduler = &jobs::SharedScheduler();
        host_ = std::make_unique<RuntimeHost>(world_, options);
        // The player is the arena's crate 7, or the map's lowest dynamic object.
        player_ = map.empty() ? 7 : 0;
        for (const SceneObject& o : scene.objects) {
            if (player_ == 0 && o.body == SceneObject::BodyDynamic) player_ = o.id;
        }
        return true;
    }

    // One tick with the scripted input: 0 is no push, 1 to 4 a push along
    // +x, -x, +z or -z.
    std::uint64_t Tick(int input) {
        ObjectDynamics* dynamics = host_->Runtime().dynamics;
        if (input >= 1 && input <= 4 && dynamics != nullptr) {
            static const physics::Vec3 pushes[4] = {{3, 1, 0}, {-3, 1, 0}, {0, 1, 3}, {0, 1, -3}};
            for (const ObjectDynamics::Entry& e : dynamics->entries) {
                if (e.object != player_) continue;
                dynamics->world.Wake(e.body);
                dynamics->world.ApplyImpulse(e.body, pushes[input - 1]);
            }
        }
        ActionMap actions;
        if (input != 0)
            actions["empurrar"] = ActionState{true, false, false, static_cast<float>(input)};
        host_->StepTick(actions);
        return PoseSum();
    }

    std::uint64_t StateSum() const {
        const DeterministicState state = host_->SerializeDeterministicState(false);
        std::uint64_t sum = 0;
        for (int i = 0; i < 8; ++i) sum = (sum << 8) | state.digest[static_cast<std::size_t>(i)];
        // Decimal without a leading zero, so that a digit changed is a value changed.
        return sum == 0 ? 1 : sum;
    }

    int Player() const { return player_; }

private:
    std::uint64_t PoseSum() const {
        std::uint64_t h = 0xcbf29ce484222325ull;
        auto mix = [&h](float f) {
            std::uint32_t bits = 0;
            std::memcpy(&bits, &f, sizeof bits);
            for (int i = 0; i < 4; ++i) h = (h ^ ((bits >> (8 * i)) & 0xffu)) * 0x100000001b3ull;
        };
        const ObjectDynamics* dynamics = host_->Runtime().dynamics;
        if (dynamics == nullptr) return h;
        for (const ObjectDynamics::Entry& e : dynamics->entries) {
            const physics::DynamicBody& b = dynamics->world.Get(e.body);
            for (float f : {b.position.x, b.position.y, b.position.z, b.rotation.x, b.rotation.y,
                            b.rotation.z, b.rotation.w, b.velocity.x, b.velocity.y, b.velocity.z}) {
                mix(f);
            }
        }
        return h;
    }

    World world_{ProjectPaths{}};
    std::unique_ptr<RuntimeHost> host_;
    int player_ = 0;
};

// The scripted player: a push every 20 ticks, its direction from a fixed
// sequence, so every recording of one length plays the same match.
int ScriptedInput(std::uint64_t tick) {
    if (tick % 20 != 0) return 0;
    return static_cast<int>((tick / 20 * 2654435761u) >> 7) % 4 + 1;
}

std::map<std::string, std::string> ReadRecording(const std::string& path) {
    std::map<std::string, std::string> values;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

[[maybe_unused]] int Record(const std::string& map, const std::string& replay) {
    const std::uint64_t ticks = std::getenv("QUORIN_PLAY_TICKS")
                                    ? std::strtoull(std::getenv("QUORIN_PLAY_TICKS"), nullptr, 10)
                                    : 600;
    Match match;
    std::string mapWord = map.empty() ? "" : fs::absolute(map).string();
    if (!match.Open(mapWord)) {
        mapWord.clear();
        match.Open(mapWord);
    }
    std::string text = std::string("simulacao=") + kSimulation + "\nmapa=" + mapWord +
                       "\nticks=" + std::to_string(ticks) + "\n";
    char line[64];
    for (std::uint64_t tick = 1; tick <= ticks; ++tick) {
        const int input = ScriptedInput(tick);
        std::snprintf(line, sizeof line, "t%llu=%d %016llx\n",
                      static_cast<unsigned long long>(tick), input,
                      static_cast<unsigned long long>(match.Tick(input)));
        text += line;
        if (tick % kCheckpointEvery == 0) {
            text += "c" + std::to_string(tick) + "=" + std::to_string(match.StateSum()) + "\n";
        }
    }
    std::ofstream out(replay, std::ios::binary);
    out << text;
    return out.good() ? 0 : 2;
}

// The verdicts a stand-in match cannot reach by itself, forced by the recording.
bool Forced(const std::string& v, ReplayReport& report) {
    if (v == "versao") {
        report.verdict = ReplayVerdict::Version;
        report.engine = "sim-0.9";
    } else if (v == "recursos") {
        report.verdict = ReplayVerdict::Resources;
        report.resources = {"caixote", "barril"};
    } else if (v == "outro_jogo") {
        report.verdict = ReplayVerdict::OtherGame;
        report.message = "o projeto gravado era outro";
    } else if (v == "nao_executado") {
        report.verdict = ReplayVerdict::NotRun;
        report.message = "a partida parou no meio";
    } else {
        report.verdict = ReplayVerdict::Invalid;
        report.message = "veredito desconhecido";
    }
    return true;
}

void Diverged(ReplayReport& report, std::uint64_t tick, std::uint64_t previous, int player,
              const std::string& recorded, const std::string& obtained) {
    report.verdict = ReplayVerdict::Diverged;
    report.tick = tick;
    report.previousTick = previous;
    report.section = "entidades";
    FieldDifference d;
    d.section = "entidades";
    // The scripted player's entity carries the match's sum.
    d.hasEntity = true;
    d.entity = static_cast<std::uint64_t>(player);
    d.key = "soma";
    d.recorded = recorded;
    d.obtained = obtained;
    report.differences.push_back(d);
}

ReplayReport Verify(const std::string& replay) {
    ReplayReport report;
    const auto values = ReadRecording(replay);
    auto value = [&values](const std::string& key) -> const std::string* {
        const auto it = values.find(key);
        return it == values.end() ? nullptr : &it->second;
    };
    if (const std::string* forced = value("veredito")) {
        Forced(*forced, report);
        return report;
    }
    const std::string* ticksText = value("ticks");
    if (ticksText == nullptr || ticksText->empty() ||
        ticksText->find_first_not_of("0123456789") != std::string::npos) {
        report.verdict = ReplayVerdict::Invalid;
        report.message = "cabecalho ausente";
        return report;
    }
    const std::string* simulation = value("simulacao");
    if (simulation == nullptr || *simulation != kSimulation) {
        report.verdict = ReplayVerdict::Version;
        report.engine = simulation ? *simulation : "";
        return report;
    }
    const std::string map = value("mapa") ? *value("mapa") : "";
    Match match;
    if (!match.Open(map)) {
        report.verdict = ReplayVerdict::Resources;
        report.resources = {fs::path(map).filename().string()};
        return report;
    }
    const std::uint64_t ticks = std::stoull(*ticksText);
    std::uint64_t previous = 0;
    char obtained[32];
    for (std::uint64_t tick = 1; tick <= ticks; ++tick) {
        const std::string* line = value("t" + std::to_string(tick));
        if (line == nullptr) {
            report.verdict = ReplayVerdict::NotRun;
            report.message = "a gravacao acaba no tick " + std::to_string(tick - 1) + " de " +
                             std::to_string(ticks);
            return report;
        }
        const std::size_t space = line->find(' ');
        const int input = std::atoi(line->substr(0, space).c_str());
        const std::string recorded = space == std::string::npos ? "" : line->substr(space + 1);
        std::snprintf(obtained, sizeof obtained, "%016llx",
                      static_cast<unsigned long long>(match.Tick(input)));
        if (recorded != obtained) {
            Diverged(report, tick, previous, match.Player(), recorded, obtained);
            return report;
        }
        if (tick % kCheckpointEvery == 0) {
            const std::string* sum = value("c" + std::to_string(tick));
            const std::string state = std::to_string(match.StateSum());
            if (sum == nullptr || *sum != state) {
                Diverged(report, tick, previous, match.Player(), sum ? *sum : "", state);
                return report;
            }
            previous = tick;
            ++report.checkpoints;
        }
    }
    report.ticks = ticks;
    return report;
}

// Plays the recording's inputs at the game's pace, then waits to be closed.
[[maybe_unused]] void Watch(const std::string& replay) {
    const auto values = ReadRecording(replay);
    const auto ticks = values.find("ticks");
    const auto map = values.find("mapa");
    Match match;
    const bool open = match.Open(map == values.end() ? "" : map->second);
    const std::uint64_t count =
        open && ticks != values.end() ? std::strtoull(ticks->second.c_str(), nullptr, 10) : 0;
    for (std::uint64_t tick = 1; tick <= count && !closeAsked; ++tick) {
        const auto line = values.find("t" + std::to_string(tick));
        if (line == values.end()) break;
        match.Tick(std::atoi(line->second.c_str()));
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    while (!closeAsked) std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

}  // namespace

namespace quorin::play_stand_in {

// The re-simulation and its report, as "--reproduzir" runs them; a benchmark
// also calls it in its own process, to price the process around it.
int Reproduce(const std::string& replay, const std::string& report) {
    const ReplayReport verdict = Verify(replay);
    return WriteReplayReport(report, verdict) ? verdict.ExitCode() : 9;
}

}  // namespace quorin::play_stand_in

#ifndef QUORIN_PLAY_STAND_IN_WITHOUT_MAIN
int main(int argc, char** argv) {
    const std::string mode = std::getenv("QUORIN_PLAY_MODO") ? std::getenv("QUORIN_PLAY_MODO") : "";
    std::signal(SIGTERM, mode == "ignorar" ? SIG_IGN : OnClose);
    std::vector<std::string> args(argv + 1, argv + argc);
    if (const char* record = std::getenv("QUORIN_PLAY_ARGV")) {
        // Two runtimes may run at once: each writes its own scratch file.
        const std::string scratch = std::string(record) + "." + std::to_string(::getpid());
        std::ofstream out(scratch);
        for (const std::string& a : args) out << a << "\n";
        out.close();
        std::error_code ec;
        fs::rename(scratch, record, ec);
    }
    // What a hidden run prints must go nowhere.
    std::cout << "quorin_play: saida do console\n" << std::flush;
    auto option = [&args](const std::string& name) -> std::string {
        for (std::size_t i = 0; i + 1 < args.size(); ++i) {
            if (args[i] == name) return args[i + 1];
        }
        return {};
    };
    if (mode == "sair3") return 3;
    if (mode == "ignorar") {
        for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const std::string replay = !option("--reproduzir").empty() ? option("--reproduzir")
                               : !option("--assistir").empty() ? option("--assistir")
                                                               : option("--gravar");
    if (mode == "console") {
        const fs::path console = fs::path(replay).parent_path() / "console.txt";
        std::ofstream out(console, std::ios::binary);
        for (int i = 0; i < 2000; ++i) out << "escreva " << i << "\r\n";
    }
    if (!option("--gravar").empty()) return Record(option("--mapa"), option("--gravar"));
    if (!option("--assistir").empty()) {
        Watch(option("--assistir"));
        return 0;
    }
    if (!option("--reproduzir").empty()) {
        const std::string report = option("--relatorio");
        if (mode == "lixo") {
            std::ofstream(report) << "\x01\x02 isto nao e um relatorio\n";
            return 0;
        }
        return quorin::play_stand_in::Reproduce(option("--reproduzir"), report);
    }
    if (!option("--mapa").empty()) {
        // A test run lasts until the editor stops it; an editor killed
        // meanwhile takes its test run with it.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() == 1) return 0;
        while (!closeAsked) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return 0;
    }
    return 2;
}
#endif
