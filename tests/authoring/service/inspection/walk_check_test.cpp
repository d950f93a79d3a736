// inspect.walk on a flat map with boxes for walls, ledges and door leaves.

#include "authoring/service/inspection/walk_check.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/runtime/door_system.h"
#include "core/world/world_runtime.h"
#include "tests/authoring/service/inspection/placing_fixture.h"

namespace quorin::authoring::test {
namespace {

using core::Json;

// Walk hands the JSON arguments straight to WalkCheck and expects success, so a route that must be
// refused calls WalkCheck itself and looks at the Outcome. The boxes come from the placing fixture
// and are set down before the walk, since WalkCheck reads the world as it stands.
class WalkTest : public PlacingTest {
protected:
    Json Walk(const std::string& args) {
        const Outcome o = WalkCheck(world, Parse(args));
        EXPECT_TRUE(o.ok) << core::WriteJson(o.error);
        return o.result;
    }
    // A walk that arrives has a null reason, which reads as "" here and so differs from every
    // stop's name.
    static std::string Reason(const Json& r) { return r.At("reason").TextOr(""); }
};

TEST_F(WalkTest, AnOpenFieldIsWalkedToEveryWaypoint) {
    const Outcome o = Run(
        "inspect.walk",
        R"({"from":{"x":0,"z":0},"waypoints":[{"x":6,"z":0},{"x":6.2,"z":0.1},{"x":6,"z":3}]})");
    ASSERT_TRUE(o.ok) << core::WriteJson(o.error);
    const Json& r = o.result;
    std::vector<std::string> keys;
    for (const auto& [key, value] : r.members) keys.push_back(key);
    // Compared as a list, so the order of the keys is part of what callers may rely on, not just
    // their presence.
    EXPECT_EQ(keys, (std::vector<std::string>{"reached", "waypoints_reached", "stopped_at",
                                              "reason", "seconds", "distance", "largest_step_up",
                                              "doors", "door_events", "path", "body"}));
    EXPECT_TRUE(r.At("reached").BoolOr(false));
    EXPECT_EQ(r.At("waypoints_reached").IntOr(0), 3);
    EXPECT_EQ(r.At("reason").type, Json::TypeNull);
    // 6 m east less 0.35, then 3 m north: 8.65 m, give or take 0.5 for the small detour to the
    // second waypoint, 0.22 m from the first.
    EXPECT_NEAR(r.At("distance").number, 6.0 - 0.35 + 3.0, 0.5);
    // Walking speed is 3 m/s, so 8.65 m takes about 2.9 s.
    EXPECT_NEAR(r.At("seconds").number, r.At("distance").number / 3.0, 0.1);
    EXPECT_EQ(r.At("largest_step_up").number, 0.0);
    EXPECT_EQ(r.At("doors").TextOr(""), "interact");
    const auto& path = r.At("path").items;
    EXPECT_EQ(core::WriteJson(path.front()), R"({"x":0,"y":0,"z":0})");
    EXPECT_EQ(core::WriteJson(path.back()), core::WriteJson(r.At("stopped_at")));
    // The long decimals are the floats 0.3, 1.8 and 0.35 widened to double, so a change of type
    // alone would break this text.
    EXPECT_EQ(
        core::WriteJson(r.At("body")),
        R"({"radius":0.30000001192092896,"height":1.7999999523162842,"step":0.34999999403953552})");

    // Waypoints already within reach take no time at all.
    const Json here =
        Walk(R"({"from":{"x":1,"z":1},"waypoints":[{"x":1.2,"z":1},{"x":1,"z":1.3}]})");
    EXPECT_EQ(here.At("waypoints_reached").IntOr(0), 2);
    EXPECT_EQ(here.At("seconds").number, 0.0);
    // Even a walk that goes nowhere gives a start and an end point.
    EXPECT_EQ(here.At("path").items.size(), 2u);
}

TEST_F(WalkTest, EveryStopHasItsReason) {
    Place(5, 0, 0.5f, 3, 4);  // a wall across the way east
    Place(0, 6, 4, 0.5f, 2);  // a ledge of 0.5 m north
    Place(-8, 0, 4, 3, 4);    // a 3 m block west, to fall from
    // Each route meets one cause. The wall fills x 4.75 to 5.25; the ledge's 0.5 m is more than
    // the 0.35 m step; y 2 is asked for where the ground is at 0; 28 m cannot be done in 1 s at 3
    // m/s; and x -14 lies past the block's edge at -10, 3 m up.
    const struct {
        const char* args;
        const char* reason;
    } cases[] = {
        {R"({"from":{"x":0,"z":0},"waypoints":[{"x":9,"z":0}]})", "bloqueio"},
        {R"({"from":{"x":0,"z":3},"waypoints":[{"x":0,"z":9}]})", "degrau_alto"},
        {R"({"from":{"x":0,"z":-2},"waypoints":[{"x":0,"z":-4,"y":2}]})", "andar_errado"},
        {R"({"from":{"x":0,"z":-2},"waypoints":[{"x":0,"z":-30}],"max_seconds":1})", "tempo"},
        {R"({"from":{"x":-8,"y":3,"z":0},"waypoints":[{"x":-14,"z":0}]})", "queda"},
    };
    for (const auto& c : cases) {
        const Json r = Walk(c.args);
        EXPECT_EQ(Reason(r), c.reason) << c.args << "\n" << core::WriteJson(r.At("stopped_at"));
        // The fallbacks here are the wrong answers, so a missing key fails instead of passing.
        EXPECT_FALSE(r.At("reached").BoolOr(true));
        EXPECT_EQ(r.At("waypoints_reached").IntOr(-1), 0);
    }
    const Json timed =
        Walk(R"({"from":{"x":0,"z":-2},"waypoints":[{"x":0,"z":-30}],"max_seconds":1})");
    EXPECT_NEAR(timed.At("seconds").number, 1.0, 0.02);

    // x 5 is the middle of the first wall. A bad start is an error of the call, not a walk with a
    // stop reason.
    const Outcome inside =
        WalkCheck(world, Parse(R"({"from":{"x":5,"z":0},"waypoints":[{"x":9,"z":0}]})"));
    EXPECT_EQ(Code(inside), "invalid_argument");
    EXPECT_EQ(Message(inside), "O ponto de partida ja esta dentro de algo solido.");
    EXPECT_EQ(inside.error.At("hint").TextOr(""), "Mude `from` para um lugar livre.");
}

TEST_F(WalkTest, DoorsFollowTheirPolicy) {
    // The route along z 0 runs through the leaf at x 3, with wall on both sides, so the outcome
    // depends on the door policy alone.
    const int leaf = Doorway(false);
    const std::string route = R"("from":{"x":0,"z":0},"waypoints":[{"x":6,"z":0}])";
    const Json closed = Walk("{" + route + R"(,"doors":"closed"})");
    EXPECT_EQ(Reason(closed), "porta_fechada");

    // Without `doors` the policy is "interact": the walker opens the leaf on its way and the event
    // is recorded.
    const Json opened = Walk("{" + route + "}");
    EXPECT_TRUE(opened.At("reached").BoolOr(false)) << core::WriteJson(opened);
    ASSERT_GE(opened.At("door_events").items.size(), 1u);
    const Json& e = opened.At("door_events")[0];
    EXPECT_EQ(e.At("door").IntOr(0), leaf);
    EXPECT_EQ(e.At("result").TextOr(""), "aberta");

    EXPECT_TRUE(Walk("{" + route + R"(,"doors":"open"})").At("reached").BoolOr(false));
    // The editor's own doors are only read.
    EXPECT_EQ(Reason(Walk("{" + route + R"(,"doors":"as_is"})")), "porta_fechada");
}

TEST_F(WalkTest, ALockedDoorStopsWhoOpensItButNotAForcedWalk) {
    const int leaf = Doorway(true);
    const std::string route = R"("from":{"x":0,"z":0},"waypoints":[{"x":6,"z":0}])";
    const Json locked = Walk("{" + route + "}");
    EXPECT_EQ(Reason(locked), "porta_trancada");
    // One refused try and no more: the walk ends at the locked leaf instead of trying again until
    // time runs out.
    ASSERT_EQ(locked.At("door_events").items.size(), 1u);
    EXPECT_EQ(locked.At("door_events")[0].At("door").IntOr(0), leaf);
    EXPECT_EQ(locked.At("door_events")[0].At("result").TextOr(""), "trancada");
    // "open" takes the leaf out of the way without asking the lock, so the same route arrives.
    EXPECT_TRUE(Walk("{" + route + R"(,"doors":"open"})").At("reached").BoolOr(false));
}

// A plain TEST, because the service fixture would bring a world ready to walk in. This world is
// built from empty paths, and the check must answer with an error before it simulates anything.
TEST(WalkCheckWorld, AWorldWithoutRuntimeCannotBeWalked) {
    core::World world{core::ProjectPaths{}};
    const Outcome o =
        WalkCheck(world, Parse(R"({"from":{"x":0,"z":0},"waypoints":[{"x":1,"z":0}]})"));
    EXPECT_EQ(o.error.At("code").TextOr(""), "unsupported");
    EXPECT_EQ(o.error.At("message").TextOr(""),
              "Este mundo nao tem runtime: nao da para simular quem anda.");
}

}  // namespace
}  // namespace quorin::authoring::test
