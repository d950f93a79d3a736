/*
 * Calls a script's terrain rules from four threads while the main thread rebuilds, swaps and ticks
 * the program. The two program versions differ by a factor of 1 or 2, so an answer other than x or
 * 2x betrays a mixed or half-swapped program.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/core/script_host/runner_support.h"

namespace quorin::test::script_host {
namespace {

// The factor goes into the height rule and the material rule alike, written as a real: 2 becomes
// "2.0".
std::string Source(int factor) {
    const std::string f = std::to_string(factor) + ".0";
    return "modulo P\nfuncao relevo_base(x: real, z: real): real\nretorne x * " + f +
           "\nfim\n"
           "procedimento ajustar_material(x: real, z: real, camadas: lista de real)\n"
           "camadas[0] = x * " +
           f +
           "\nfim\n"
           "funcao quebra(x: real, z: real): real\nretorne x\nfim\n"
           "estado\nn: inteiro = 0\nfim\na cada tick (passo: real)\nn = n + 1\nfim\n";
}

// Terrain jobs keep calling the rules while the driving thread ticks and
// swaps programs: each answer comes from one whole program, never a mix.
TEST(TerrainJobs, RulesFromSeveralJobsDuringSwaps) {
    Project project;
    project.Write("principal", Source(1));
    TestHost host;
    TestWorld world;
    auto runner = project.Runner(host);
    ASSERT_TRUE(runner->Built()) << Diagnostics(*runner);
    runner->Start(1);
    runner->WorldLoaded(world);

    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::atomic<int> calls{0};
    std::vector<std::thread> jobs;
    for (int j = 0; j < 4; ++j) {
        // `j` is captured by value because the loop changes it while earlier threads run. Each
        // thread keeps its own x, from 1 to 4.
        jobs.emplace_back([&, j] {
            float x = 1.0f + static_cast<float>(j);
            while (!stop.load()) {
                float h = runner->BaselineHeight(x, 0.0f);
                if (h != x && h != 2.0f * x) ++wrong;
                float weights[4] = {0, 0, 0, 0};
                runner->AdjustMaterial(x, 0.0f, weights);
                if (weights[0] != x && weights[0] != 2.0f * x) ++wrong;
                ++calls;
            }
        });
    }
    // Even rounds write factor 2 and odd rounds factor 1, so round 5, the last, ends on 1.
    for (int swap = 0; swap < 6; ++swap) {
        project.Write("principal", Source(swap % 2 == 0 ? 2 : 1));
        qs::Program next;
        std::string error;
        ASSERT_TRUE(runner->Rebuild(next, error)) << error;
        qs::Migration migration;
        ASSERT_TRUE(runner->Swap(std::move(next), migration, error)) << error;
        runner->Tick(world, 0.1f);
        runner->ForgiveFaults();
        (void)runner->CaptureState();
        // Gives the jobs time to call the new program before the next swap.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    stop = true;
    for (std::thread& t : jobs) t.join();
    EXPECT_EQ(wrong.load(), 0);
    // Without this, jobs that never got to run would pass unnoticed.
    EXPECT_GT(calls.load(), 0);
    EXPECT_TRUE(runner->Faults().empty());
    EXPECT_EQ(runner->BaselineHeight(3.0f, 0.0f), 3.0f);  // the last swap went back to factor 1
}

}  // namespace
}  // namespace quorin::test::script_host
