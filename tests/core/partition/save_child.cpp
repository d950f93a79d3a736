// Saves the test world again and again until killed; the crash test kills it
// with SIGKILL at random moments.

#include <cstdio>
#include <fstream>
#include <iterator>

#include "tests/core/partition/world_state.h"

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fputs("uso: quorin_partition_save_child <pasta do mundo> <marca de pronto> [aspas]\n",
                   stderr);
        return 2;
    }
    const std::filesystem::path world = argv[1];
    if (argc == 4) {
        // One save of the longest COMMIT, which the test kills while it moves files.
        const auto files = quorin::test::QuotedFiles();
        std::ofstream(argv[2], std::ios::binary) << "pronto";
        const auto e = quorin::core::partition::CommitFiles(world, files);
        if (!e.Ok()) std::fprintf(stderr, "%s\n", e.message.c_str());
        return e.Ok() ? 0 : 1;
    }
    quorin::core::partition::RecoveryReport report;
    if (!quorin::core::partition::RecoverJournal(world, report).Ok()) return 1;
    std::ifstream in(world / "world.qrnworld", std::ios::binary);
    quorin::core::partition::WorldManifest m;
    std::string error;
    if (!quorin::core::partition::ReadManifest(in, m, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // Starting a process under the sanitizers is slow: the test starts its clock
    // only once the saves begin.
    std::ofstream(argv[2], std::ios::binary) << "pronto";
    // Bounded, so a child the test failed to kill still ends.
    for (std::uint64_t state = m.revision + 1; state < m.revision + 400; ++state) {
        const auto e = quorin::core::partition::CommitFiles(world, quorin::test::StateFiles(state));
        if (!e.Ok()) {
            std::fprintf(stderr, "%s\n", e.message.c_str());
            return 1;
        }
    }
    return 0;
}
