/*
 * Each test builds a small FBX text document in memory, parses it and wraps it in a Scene, then
 * checks numbers worked out by hand. Two tests go through SampleStack, which follows the links
 * from stack to layer to curve node to curve. The last reads one curve directly and evaluates it
 * without any links.
 */
#include "asset_pipeline/fbx_animation.h"

#include <gtest/gtest.h>

#include "tests/asset_pipeline/fbx_text.h"

namespace quorin::core {
namespace {

namespace ft = test::fbx_text;
using fbx::Vec3;

// FBX time ticks in one second. The value is a whole number far below 2^53, so a double holds it
// exactly.
constexpr double kSecond = 46186158000.0;

// A curve of two keys at 0 and 1 s whose one attribute group has `flags` and
// the slopes `right` (leaving the first key) and `left` (arriving at the second).
std::string KeyCurve(std::int64_t id, double from, double to, double flags, double right = 0,
                     double left = 0) {
    // The reference count of 2 makes the single attribute group serve both keys, so one flags
    // value sets the interpolation of the whole curve.
    return ft::Object("AnimationCurve", id, "", "", "",
                      ft::Array("KeyTime", {0, kSecond}) + ft::Array("KeyValueFloat", {from, to}) +
                          ft::Array("KeyAttrFlags", {flags}) +
                          ft::Array("KeyAttrDataFloat", {right, left, 0, 0}) +
                          ft::Array("KeyAttrRefCount", {2}));
}

std::string CurveNode(std::int64_t id) {
    return ft::Object(
        "AnimationCurveNode", id, "T", "",
        ft::P("d|X", "0", "Number") + ft::P("d|Y", "0", "Number") + ft::P("d|Z", "0", "Number"));
}

TEST(FbxAnimation, CurvesFollowTheirKeysAndLayersCombine) {
    // The model's own translation 7,8,9 appears in no expected value, so a result that fell back
    // to it instead of the curves would fail.
    const std::string objects =
        ft::Model(1, "Osso", ft::P("Lcl Translation", "7,8,9")) +
        ft::Object("AnimationStack", 10, "Pular", "",
                   ft::P("LocalStart", "0", "KTime") + ft::P("LocalStop", "46186158000", "KTime")) +
        ft::Object("AnimationLayer", 20, "Base", "") +
        ft::Object("AnimationLayer", 21, "Extra", "",
                   ft::P("Weight", "50", "Number") + ft::P("BlendMode", "0", "enum")) +
        CurveNode(30) + CurveNode(31) + KeyCurve(40, 0, 10, 4) +  // linear
        KeyCurve(41, 2, 4, 2) +                                   // constant: the left key holds
        KeyCurve(42, 0, 1, 8) +  // cubic with flat slopes: smoothstep
        KeyCurve(43, 2, 2, 4);   // the extra layer adds half of 2
    // Each curve node is linked twice: to its layer and to the model property it drives. Nodes 30
    // and 31 drive the same property from different layers, which is what makes the layers
    // combine.
    const std::string connections =
        ft::OO(1, 0) + ft::OO(20, 10) + ft::OO(21, 10) + ft::OO(30, 20) + ft::OO(31, 21) +
        ft::OP(30, 1, "Lcl Translation") + ft::OP(31, 1, "Lcl Translation") +
        ft::OP(40, 30, "d|X") + ft::OP(41, 30, "d|Y") + ft::OP(42, 30, "d|Z") +
        ft::OP(43, 31, "d|X");
    const std::string text = ft::Document(objects, connections);
    fbx::Document document;
    std::string error;
    ASSERT_TRUE(fbx::ParseDocument(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
                                   document, error))
        << error;
    const fbx::Scene scene(document);
    const fbx::Object* stack = nullptr;
    for (const fbx::Object& object : scene.Objects())
        if (object.kind == "AnimationStack") stack = &object;
    ASSERT_NE(stack, nullptr);
    // One second at 30 samples per second gives 31 samples, because both ends are included.
    const fbx::StackSamples samples = fbx::SampleStack(scene, *stack, 30.0);
    EXPECT_EQ(samples.name, "Pular");
    ASSERT_EQ(samples.times.size(), 31u);
    EXPECT_DOUBLE_EQ(samples.times[30], 1.0);
    // Both curve nodes target the same model, so their layers end up in one entry.
    ASSERT_EQ(samples.nodes.size(), 1u);
    const fbx::NodeSamples& node = samples.nodes[0];
    ASSERT_EQ(node.translation.size(), 31u);
    // No curve drives rotation, yet its samples are filled, here with the model's unrotated value.
    EXPECT_TRUE(node.rotation.front() == (Vec3{0, 0, 0}));
    struct Case {
        std::size_t k;
        Vec3 expected;
    };
    // Sample k lies at k/30 s. For k = 6, t is 0.2: x is 10 * 0.2 plus half of 2, giving 3; y
    // still holds 2; z is 3 * 0.04 - 2 * 0.008 = 0.104. At k = 30 the second key is reached, so y
    // changes to 4.
    for (const Case& c : {Case{0, {1, 2, 0}}, Case{15, {6, 2, 0.5}}, Case{30, {11, 4, 1}},
                          Case{6, {3, 2, 0.104}}}) {
        for (std::size_t e = 0; e < 3; ++e)
            EXPECT_NEAR(node.translation[c.k][e], c.expected[e], 1e-9) << c.k << " " << e;
    }
}

TEST(FbxAnimation, SpansLongerThanAnHourAreRefusedNotSampled) {
    // The first stop is beyond the range of a 64-bit integer. The second fits, but its span from
    // -9e18 is about 196 million seconds, or nearly six billion samples at this rate.
    for (const char* stop : {"1e30", "46186158000000000"}) {
        const std::string objects =
            ft::Model(1, "Osso") +
            ft::Object("AnimationStack", 10, "Longa", "",
                       ft::P("LocalStart", "-9e18", "KTime") + ft::P("LocalStop", stop, "KTime")) +
            ft::Object("AnimationLayer", 20, "Base", "") + CurveNode(30) + KeyCurve(40, 0, 1, 4);
        const std::string text =
            ft::Document(objects, ft::OO(1, 0) + ft::OO(20, 10) + ft::OO(30, 20) +
                                      ft::OP(30, 1, "Lcl Translation") + ft::OP(40, 30, "d|X"));
        fbx::Document document;
        std::string error;
        ASSERT_TRUE(fbx::ParseDocument(reinterpret_cast<const std::uint8_t*>(text.data()),
                                       text.size(), document, error))
            << error;
        const fbx::Scene scene(document);
        // Index 1 is the stack because objects keep their order in the document; putting another
        // object before it would break this lookup.
        const fbx::StackSamples samples = fbx::SampleStack(scene, scene.Objects()[1], 30.0);
        EXPECT_TRUE(samples.tooLong) << stop;
        EXPECT_TRUE(samples.times.empty());
    }
}

TEST(FbxAnimation, CubicKeysUseTheirSlopes) {
    fbx::Document document;
    std::string error;
    // Both keys have the value 0, so anything other than 0 between them comes from the slopes
    // alone.
    const std::string text = ft::Document(KeyCurve(1, 0, 0, 8, 2.0, -2.0), "");
    ASSERT_TRUE(fbx::ParseDocument(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
                                   document, error));
    const fbx::Scene scene(document);
    const fbx::Curve curve = fbx::ReadCurve(*scene.Objects()[0].node);
    ASSERT_EQ(curve.times.size(), 2u);
    // Hermite with m0 = 2, m1 = -2 over one second: h(0.5) = 0.125 * 2 - 0.125 * -2.
    EXPECT_NEAR(fbx::Evaluate(curve, static_cast<std::int64_t>(kSecond / 2), 9), 0.5, 1e-12);
    // The fallback 9 differs from the key values, which shows that a time before the first key
    // takes that key's value and that only a curve without keys uses the fallback.
    EXPECT_EQ(fbx::Evaluate(curve, -5, 9), 0.0) << "before the first key";
    EXPECT_EQ(fbx::Evaluate(fbx::Curve{}, 0, 9), 9.0) << "no keys: the fallback";
}

}  // namespace
}  // namespace quorin::core
