// Edits a partitioned world through a world session until killed: every
// round writes the round's number into one object of each of four cells and
// into the world features (the shell's name and a waterfall's turn), then
// relieves memory; of every four rounds two checkpoint and one saves. After each
// checkpoint and save that succeeded it writes "<last save> <last checkpoint>"
// to the progress file. The session crash test kills it with SIGKILL.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "authoring/service/inspection/world_session.h"
#include "core/foundation/durable_write.h"

namespace {

using quorin::authoring::WorldSession;
using quorin::core::partition::CellKey;

constexpr CellKey Cells[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

// Marks the cell's object (made on first use) and the features with `round`.
bool Mark(quorin::core::SceneDocument& doc, CellKey cell, int round) {
    quorin::core::Scene copy = doc.scene;
    const float x = static_cast<float>(cell.x * 256 + 10);
    const float z = static_cast<float>(cell.z * 256 + 10);
    quorin::core::SceneObject* marker = nullptr;
    for (quorin::core::SceneObject& o : copy.objects) {
        if (o.x == x && o.z == z && o.parent == 0) marker = &o;
    }
    if (marker == nullptr) {
        quorin::core::SceneObject o;
        o.asset = "caixa";
        o.x = x;
        o.z = z;
        o.id = copy.nextId++;
        copy.objects.push_back(o);
        marker = &copy.objects.back();
    }
    marker->name = std::to_string(round);
    if (copy.waterfalls.empty()) {
        quorin::core::Waterfall w;
        w.id = copy.nextId++;
        copy.waterfalls.push_back(w);
    }
    copy.waterfalls.front().yaw = static_cast<float>(round);
    copy.name = std::to_string(round);
    if (!doc.Apply(std::move(copy))) return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fputs(
            "uso: quorin_session_child <pasta do mundo> <marca de pronto> <progresso> "
            "<primeira rodada> <rodadas>\n",
            stderr);
        return 2;
    }
    const std::filesystem::path world = argv[1];
    const int first = std::atoi(argv[4]);
    const int rounds = std::atoi(argv[5]);
    quorin::core::jobs::Scheduler scheduler;
    quorin::core::SceneDocument doc;  // outlives the session, which detaches from it
    WorldSession session(scheduler);
    session.streamer.settings.windowCells = 1;
    session.dirty_budget = 1;
    std::string notes;
    if (quorin::core::Error e = session.Open(world, notes); !e.Ok()) {
        std::fprintf(stderr, "%s\n", e.message.c_str());
        return 1;
    }
    std::string error;
    if (!session.Attach(doc, 0, 0, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    int saved = 0, checkpoint = 0;
    auto progress = [&] {
        const std::string text = std::to_string(saved) + " " + std::to_string(checkpoint) + "\n";
        return quorin::core::WriteFileDurably(argv[3], text, quorin::core::FileEncoding::Binary)
                   .code == 0;
    };
    std::FILE* ready = std::fopen(argv[2], "wb");
    if (ready != nullptr) std::fclose(ready);
    for (int round = first; round < first + rounds; ++round) {
        for (const CellKey cell : Cells) {
            const float x = static_cast<float>(cell.x * 256);
            const float z = static_cast<float>(cell.z * 256);
            if (!session.FocusNow(doc, x, z) || !Mark(doc, cell, round)) {
                std::fprintf(stderr, "a rodada %d nao marcou a celula %d_%d\n", round, cell.x,
                             cell.z);
                return 1;
            }
            if (!session.Observe(doc).empty()) {
                std::fprintf(stderr, "%s\n", session.message.c_str());
                return 1;
            }
            session.RelieveMemory();
            if (!session.message.empty()) {
                std::fprintf(stderr, "%s\n", session.message.c_str());
                return 1;
            }
        }
        if (round % 4 == 1 || round % 4 == 2) {
            const quorin::core::WriteResult w = session.Checkpoint(doc);
            if (w.code != 0) {
                std::fprintf(stderr, "%s\n", w.message.c_str());
                return 1;
            }
            checkpoint = round;
            if (!progress()) return 1;
        } else if (round % 4 == 3) {
            const quorin::core::Error e = session.Save(doc);
            if (!e.Ok()) {
                std::fprintf(stderr, "%s\n", e.message.c_str());
                return 1;
            }
            saved = round;
            if (!progress()) return 1;
        }
    }
    return 0;
}
