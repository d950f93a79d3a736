/*
 * Checks what the runtime's interfaces do when a game overrides as little as possible, and how its
 * clocks report time. One module supplies just a name and one struct just CanStand, so the other
 * calls made on them land on inherited defaults. Further tests cover the path derived for saved
 * state, the lookup of a player's actions by index, and the two clocks.
 */
#include "core/runtime/game_module.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/foundation/canonical_writer.h"
#include "core/runtime/clocks.h"

namespace quorin::core {
namespace {

class NameOnly final : public GameModule {
public:
    const char* Name() const override { return "vazio"; }
};

TEST(GameModule, ModuleWithOnlyANameHasAnEmptyState) {
    NameOnly module;
    const GameModule& base = module;
    EXPECT_STREQ(base.Name(), "vazio");
    EXPECT_TRUE(base.HasDeterministicState());
    CanonicalWriter writer;
    base.WriteDeterministicState(writer);
    EXPECT_TRUE(writer.bytes.empty());
}

struct Defaults final : RenderContributor,
                        TerrainRules,
                        PlayerRules,
                        DocumentRules,
                        GameSaveService,
                        EditorProjectBridge {
    // The one override Defaults needs before it can be instantiated; the other members called on
    // it below come from its bases.
    bool CanStand(float, float) const override { return true; }
};

TEST(GameModule, MixInDefaults) {
    Defaults d;
    Vector2 at{3.0f, 4.0f};
    float level = 7.0f;
    // Starting from 3, 4 and 7 makes a write through either argument visible: the default must
    // answer false and leave both alone.
    EXPECT_FALSE(d.WaterWader(at, level));
    EXPECT_EQ(at.x, 3.0f);
    EXPECT_EQ(at.y, 4.0f);
    EXPECT_EQ(level, 7.0f);
    EXPECT_EQ(d.BaselineHeight(10.0f, -3.0f), 0.0f);
    float weights[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    d.AdjustMaterial(1.0f, 2.0f, weights);
    EXPECT_EQ(weights[3], 0.4f);
    EXPECT_EQ(d.BodyHeight(), 1.85f);
    EXPECT_TRUE(d.SafeStart());
    EXPECT_TRUE(d.Save("nada/que/exista.progress"));
    EXPECT_TRUE(d.Load("nada/que/exista.progress"));
    EXPECT_TRUE(d.RuntimeExecutable().empty());
    EXPECT_TRUE(d.SaveSeedState("x"));
    EXPECT_FALSE(d.Probe());
}

TEST(GameModule, StatePathReplacesTheLastExtension) {
    // Just the last extension is swapped, so "a/b.c.scene" keeps its ".c", and a path with no
    // extension gains one.
    const struct {
        const char* map;
        const char* expected;
    } table[] = {{"maps/mundo.scene", "maps/mundo.progress"},
                 {"a/b.c.scene", "a/b.c.progress"},
                 {"maps/mundo", "maps/mundo.progress"}};
    Defaults d;
    for (const auto& row : table) {
        EXPECT_EQ(d.StatePath(row.map), std::filesystem::path(row.expected)) << row.map;
    }
}

TEST(GameModule, PlayerFrameOutsideThePlayersIsALastingEmptyMap) {
    std::vector<ActionMap> frames(2);
    frames[1]["pular"].down = true;
    EXPECT_TRUE(PlayerFrame(frames, 1).at("pular").down);
    EXPECT_TRUE(PlayerFrame(frames, 0).empty());
    EXPECT_EQ(&PlayerFrame(frames, 0), &frames[0]);
    // With two players, -1 and 2 are both out of range and must give the same empty map. That map
    // may not live in the vector passed in, since the last check passes a temporary.
    const ActionMap& below = PlayerFrame(frames, -1);
    const ActionMap& past = PlayerFrame(frames, 2);
    EXPECT_TRUE(below.empty());
    EXPECT_EQ(&below, &past);
    EXPECT_EQ(&past, &PlayerFrame({}, 0));
}

TEST(Clocks, ManualClockReturnsWhatWasStored) {
    ManualClock clock;
    EXPECT_EQ(clock.Now(), 0.0);
    // 1e9 + 0.125 is exact in a double but not in a float, and the step down to -3 shows that
    // stored time may run backwards.
    for (double t : {5.25, 1e9 + 0.125, -3.0, 2.0}) {
        clock.now = t;
        EXPECT_EQ(static_cast<const Clock&>(clock).Now(), t);
    }
}

TEST(Clocks, SystemClockAdvancesInSeconds) {
    SystemClock clock;
    const double before = clock.Now();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const double elapsed = clock.Now() - before;
    // The floor leaves 1 ms of slack under the 20 ms sleep. The ceiling is loose for a busy
    // machine, yet a clock counting milliseconds would read about 20 and fail.
    EXPECT_GE(elapsed, 0.019);
    EXPECT_LT(elapsed, 5.0);
}

}  // namespace
}  // namespace quorin::core
