/*
 * Checks how an asset descriptor is worked out from manifest text. Collision names become an enum
 * value, and the box stands in for text that isn't recognised. ResolveDescriptor reads the
 * descriptor's manifest pairs, fills collision, variations and behaviour from them, and reports an
 * unknown behaviour through its note argument. The id rule is checked separately, by alphabet and
 * length.
 */
#include "asset_pipeline/asset_descriptor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorin::core {
namespace {

// Matching is by the whole string and is case-sensitive: "circulo" gives the circle, while
// "Circulo" and " malha" with its leading space fall back to the box.
TEST(AssetCollisionNames, ParsesOnlyExactNames) {
    const struct {
        const char* text;
        AssetCollision kind;
    } cases[] = {
        {"circulo", kCollisionCircle},     {"circle", kCollisionCircle},
        {"Circulo", kCollisionBox},        {"MESH", kCollisionBox},
        {" malha", kCollisionBox},         {"none", kCollisionPassage},
        {"nenhuma", kCollisionPassage},    {"mesh", kCollisionMesh},
        {"convex", kCollisionConvex},      {"trunk", kCollisionTrunk},
        {"compound", kCollisionComposite}, {"", kCollisionBox},
        {"qualquer", kCollisionBox},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseAssetCollision(c.text), c.kind) << c.text;
    // Ids and parser must stay inverse over the values 0 to 6, or a collision written to a
    // manifest would read back as another.
    for (int k = 0; k <= 6; ++k) {
        const auto kind = static_cast<AssetCollision>(k);
        EXPECT_EQ(ParseAssetCollision(AssetCollisionId(kind)), kind);
    }
    EXPECT_STREQ(AssetCollisionId(static_cast<AssetCollision>(7)), "caixa");
    EXPECT_STREQ(AssetCollisionId(static_cast<AssetCollision>(-1)), "caixa");
}

TEST(AssetDescriptorResolve, ReadsManifestAndClampsVariations) {
    const struct {
        const char* cor;
        const char* matiz;
        float colour;
        float hue;
    } cases[] = {
        {"0.7", "0.3", 0.5f, 0.25f},
        {"-1", "0.1", 0.0f, 0.1f},
        {"muito", "nan", 0.0f, 0.0f},
        {"0.2", "inf", 0.2f, 0.0f},
    };
    // The limits differ: colour stops at 0.5, hue at 0.25. Negative, non-numeric and non-finite
    // text all end as 0.
    for (const auto& c : cases) {
        AssetDescriptor d;
        d.manifest.pairs = {
            {"colisao", "tronco"}, {"variacao_cor", c.cor}, {"variacao_matiz", c.matiz}};
        // A stale note goes in, so the empty result shows that resolving clears it.
        std::string note = "antiga";
        ResolveDescriptor(d, {}, note);
        EXPECT_EQ(note, "");
        EXPECT_EQ(d.collision, kCollisionTrunk);
        EXPECT_FLOAT_EQ(d.colourVariation, c.colour) << c.cor;
        EXPECT_FLOAT_EQ(d.hueVariation, c.hue) << c.matiz;
        EXPECT_FALSE(d.gameControlled);
    }
}

TEST(AssetDescriptorResolve, BehaviourProfileGivesTheFlagAndUnknownOneIsScenery) {
    std::vector<AssetBehaviour> profiles(2);
    profiles[0].name = "porta";
    profiles[0].gameControlled = true;
    profiles[1].name = "folha";

    AssetDescriptor d;
    d.id = "portao";
    d.manifest.pairs = {{"comportamento", "porta"}};
    std::string note;
    ResolveDescriptor(d, profiles, note);
    EXPECT_EQ(d.behaviour, "porta");
    EXPECT_TRUE(d.gameControlled);
    EXPECT_EQ(d.collision, kCollisionBox);
    EXPECT_EQ(note, "");

    // Profile names are case-sensitive too, so "Porta" misses "porta" and the behaviour and flag
    // from the previous resolve must be dropped.
    d.manifest.pairs = {{"comportamento", "Porta"}};
    ResolveDescriptor(d, profiles, note);
    EXPECT_EQ(note, "portao: comportamento desconhecido \"Porta\"; tratado como cenário");
    EXPECT_EQ(d.behaviour, "");
    EXPECT_FALSE(d.gameControlled);
    // The manifest still names it, so resolving again reports it again.
    ResolveDescriptor(d, profiles, note);
    EXPECT_FALSE(note.empty());
}

TEST(AssetIds, AlphabetAndLength) {
    // The length limit is inclusive: 48 characters pass, 49 do not.
    const struct {
        std::string id;
        bool valid;
    } cases[] = {
        {"a", true},
        {"pedra_2", true},
        {std::string(48, 'z'), true},
        {"", false},
        {std::string(49, 'z'), false},
        {"Pedra", false},
        {"pe-dra", false},
        {"pé", false},
        {"a b", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ValidAssetId(c.id), c.valid) << c.id;
}

}  // namespace
}  // namespace quorin::core
