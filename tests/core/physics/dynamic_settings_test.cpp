/*
 * Tests the tunable settings of the dynamic world at three points: range validation with its
 * messages, the digest over the field values, and acceptance by a world. Validate reports one
 * fault at a time. Configure relies on the same ranges and also refuses changes while the world
 * holds a body or a contact, so settings have to be applied first.
 */
#include "core/physics/dynamic_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "core/physics/dynamic_world.h"

namespace physics = quorin::core::physics;
using physics::DynamicSettings;

namespace {

// NaN makes every ordered comparison false, so a range check that only asks whether a value is too
// small or too large would let it through.
const float NaN = std::numeric_limits<float>::quiet_NaN();

// Each change is applied to fresh defaults, so a case differs from valid settings only in what it
// sets.
struct SettingsCase {
    const char* what;
    std::function<void(DynamicSettings&)> change;
    const char* error;  // empty when the settings pass
};

}  // namespace

TEST(DynamicSettings, ValidationTellsTheFirstFieldOutOfRange) {
    // Limits are inclusive: gravity 100 and zero position iterations pass, while velocity
    // iterations fail at 0 and 65, one step outside either end.
    const SettingsCase cases[] = {
        {"defaults", [](DynamicSettings&) {}, ""},
        {"gravity NaN", [](DynamicSettings& s) { s.gravity = NaN; },
         "A gravidade fora do dominio (de 0.000000 a 100.000000)"},
        {"gravity 100", [](DynamicSettings& s) { s.gravity = 100.0f; }, ""},
        {"gravity negative", [](DynamicSettings& s) { s.gravity = -0.5f; },
         "A gravidade fora do dominio (de 0.000000 a 100.000000)"},
        {"velocity iterations 0", [](DynamicSettings& s) { s.velocityIterations = 0; },
         "As iteracoes de velocidade vao de 1 a 64"},
        {"velocity iterations 65", [](DynamicSettings& s) { s.velocityIterations = 65; },
         "As iteracoes de velocidade vao de 1 a 64"},
        {"position iterations 0", [](DynamicSettings& s) { s.positionIterations = 0; }, ""},
        {"position iterations 17", [](DynamicSettings& s) { s.positionIterations = 17; },
         "As iteracoes de posicao vao de 0 a 16"},
        {"slack", [](DynamicSettings& s) { s.penetrationSlack = 0.2f; },
         "A folga de penetracao fora do dominio (de 0.000000 a 0.100000)"},
        {"correction", [](DynamicSettings& s) { s.positionCorrection = 1.5f; },
         "A correcao de posicao fora do dominio (de 0.000000 a 1.000000)"},
        {"margin", [](DynamicSettings& s) { s.speculativeMargin = -1.0f; },
         "A margem especulativa fora do dominio (de 0.000000 a 1.000000)"},
        {"rest", [](DynamicSettings& s) { s.restVelocity = 11.0f; },
         "A velocidade de repouso fora do dominio (de 0.000000 a 10.000000)"},
        {"angular rest", [](DynamicSettings& s) { s.angularRestVelocity = NaN; },
         "A velocidade angular de repouso fora do dominio (de 0.000000 a 100.000000)"},
        {"sleep 0", [](DynamicSettings& s) { s.stepsUntilSleep = 0; },
         "Os passos ate dormir vao de 1 a 100000"},
        {"sleep 100001", [](DynamicSettings& s) { s.stepsUntilSleep = 100001; },
         "Os passos ate dormir vao de 1 a 100000"},
        {"max velocity", [](DynamicSettings& s) { s.maxVelocity = 0.5f; },
         "A velocidade maxima fora do dominio (de 1.000000 a 1000.000000)"},
        {"max angular", [](DynamicSettings& s) { s.maxAngularVelocity = 1001.0f; },
         "A velocidade angular maxima fora do dominio (de 1.000000 a 1000.000000)"},
        {"break distance", [](DynamicSettings& s) { s.contactBreakDistance = 0.0005f; },
         "A distancia de quebra de contato fora do dominio (de 0.001000 a 1.000000)"},
        {"shock 0", [](DynamicSettings& s) { s.shockPropagationPasses = 0; },
         "As passadas de propagacao de choque vao de 1 a 16"},
        {"friction mix 5", [](DynamicSettings& s) { s.frictionMix = 5; },
         "A regra de combinacao de materiais nao existe"},
        {"bounce mix 5", [](DynamicSettings& s) { s.bounceMix = 5; },
         "A regra de combinacao de materiais nao existe"},
        {"two faults, the first told",
         [](DynamicSettings& s) {
             // Both values are out of range; the gravity message must win because that field is
             // checked earlier.
             s.gravity = 200.0f;
             s.bounceMix = 9;
         },
         "A gravidade fora do dominio (de 0.000000 a 100.000000)"},
    };
    for (const SettingsCase& c : cases) {
        DynamicSettings s;
        c.change(s);
        // The seed text proves that a successful Validate clears the string instead of leaving an
        // old message behind.
        std::string error = "left over";
        // The return value has to agree with the message: true exactly when the expected text is
        // empty.
        EXPECT_EQ(s.Validate(error), c.error[0] == '\0') << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
}

TEST(DynamicSettings, DigestFoldsTheFieldBytesInOrder) {
    // The 54 bytes written out by hand, so a change of order or width shows.
    const DynamicSettings s;
    std::vector<std::uint8_t> bytes;
    // Shifting writes the low byte first on any host, so 8 becomes 08 00 00 00.
    auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    // Copies the bit pattern, since a cast to an integer would convert the value and turn 0.4 into
    // 0.
    auto putF = [&](float f) {
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        put32(bits);
    };
    // The defaults are spelled out as literals, not read from s, so changing a default also fails
    // this test and not only reordering fields.
    putF(20.0f);
    put32(8);
    put32(3);
    putF(0.00025f);
    putF(0.4f);
    putF(0.02f);
    putF(0.08f);
    putF(0.3f);
    put32(30);
    putF(200.0f);
    putF(100.0f);
    putF(0.03f);
    put32(8);
    // The last two values take one byte each. Thirteen fields of four bytes come before them,
    // which gives 13 · 4 + 2 = 54.
    bytes.push_back(0);
    bytes.push_back(3);
    ASSERT_EQ(bytes.size(), 54u);
    std::uint64_t h = 0x14650fb0739d0383ull;
    // This is the FNV-1a step: XOR the byte in first, then multiply by the 64-bit FNV prime,
    // wrapping modulo 2^64. Swapping the two operations gives different digests.
    for (std::uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ull;
    EXPECT_EQ(s.Digest(), h);

    DynamicSettings other;
    other.bounceMix = 2;
    EXPECT_NE(other.Digest(), s.Digest());
    DynamicSettings negativeZero;
    negativeZero.gravity = 0.0f;
    // Copied before the sign changes, so the two objects differ only in the sign bit of gravity
    // even though 0.0f == -0.0f.
    DynamicSettings positiveZero = negativeZero;
    negativeZero.gravity = -0.0f;
    EXPECT_NE(negativeZero.Digest(), positiveZero.Digest()) << "the digest reads bits, not values";
}

TEST(DynamicSettings, ConfigureOnlyBeforeTheFirstBody) {
    physics::DynamicWorld world;
    DynamicSettings s;
    s.gravity = 9.8f;
    std::string error;
    ASSERT_TRUE(world.Configure(s, error)) << error;
    EXPECT_EQ(world.settings.gravity, 9.8f);

    // A refused configuration must not be stored even in part, so gravity stays at the 9.8
    // accepted before.
    s.gravity = 150.0f;
    EXPECT_FALSE(world.Configure(s, error));
    EXPECT_EQ(error, "A gravidade fora do dominio (de 0.000000 a 100.000000)");
    EXPECT_EQ(world.settings.gravity, 9.8f);

    const physics::DynamicBodyId id = world.Add(physics::DynamicBody{}, error);
    ASSERT_NE(id, 0u) << error;
    // 5.0 is within range, so the refusal can only come from the body now in the world.
    s.gravity = 5.0f;
    EXPECT_FALSE(world.Configure(s, error));
    EXPECT_EQ(error, "A configuracao so muda antes do primeiro corpo.");
    EXPECT_EQ(world.settings.gravity, 9.8f);

    ASSERT_TRUE(world.Remove(id));
    // Pushed by hand after the body is gone, which isolates the contact as the one remaining
    // reason to refuse.
    world.contacts.push_back(physics::DynamicWorld::Cached{});
    EXPECT_FALSE(world.Configure(s, error)) << "a remembered contact still binds the settings";
    world.contacts.clear();
    // Remove keeps the freed slot in the list for reuse, so Configure has to go by live bodies and
    // contacts; testing for an empty slot list would refuse here.
    EXPECT_TRUE(world.Configure(s, error)) << error;
    EXPECT_EQ(world.settings.gravity, 5.0f);
}
