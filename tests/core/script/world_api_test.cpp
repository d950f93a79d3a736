/*
 * Checks the table that WorldApi() returns against the script parser and against literal
 * expectations. The first test gathers the type and default texts held in the table and parses
 * them; the second requires distinct, non-zero ids and pins sizes, hook masks and tags. A new
 * function or field therefore means updating the literal counts here.
 */
#include "core/script/world_api.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/script/parser.h"

namespace qs = quorin::core::script;

namespace {

// Compares whole names, module prefix included, and returns a pointer into the table itself, or
// null when no entry matches.
const qs::ApiFunction* Find(const char* name) {
    for (const auto& f : quorin::core::WorldApi().functions) {
        if (std::string(f.name) == name) return &f;
    }
    return nullptr;
}

}  // namespace

TEST(WorldApi, EveryTypeAndDefaultTextParses) {
    const qs::Api& api = quorin::core::WorldApi();
    qs::Unit unit;
    qs::Diagnostics list;
    std::vector<std::string> types;
    std::vector<std::string> defaults;
    for (const auto& r : api.records) {
        for (const auto& p : r.fields) {
            types.push_back(p.type);
            // An empty text means there is no default to parse; only the first character is read,
            // so the pointer must not be null.
            if (*p.defaultText) defaults.push_back(p.defaultText);
        }
    }
    for (const auto& f : api.functions) {
        if (*f.result) types.push_back(f.result);
        for (const auto& p : f.params) {
            types.push_back(p.type);
            if (*p.defaultText) defaults.push_back(p.defaultText);
        }
    }
    for (const auto& v : api.spaceFields) types.push_back(v.type);
    for (const auto& v : api.valueFields) types.push_back(v.type);
    // All types share one unit and one diagnostics list, so the error count after the loop is
    // their total.
    for (const std::string& text : types) {
        std::int32_t type = -1;
        EXPECT_TRUE(qs::ParseTypeText(text, unit, list, type)) << text;
    }
    EXPECT_EQ(list.errors, 0u) << list.Describe();
    for (const std::string& text : defaults) {
        qs::Unit snippet;
        qs::Diagnostics errors;
        // Each default becomes the initializer of a constant in its own module, with its own
        // diagnostics, so that one bad text cannot disturb the next.
        qs::Parse(qs::SourceFile("d", "modulo M\nconstante C = " + text + "\n"), errors, snippet);
        EXPECT_EQ(errors.errors, 0u) << text << "\n" << errors.Describe();
    }
}

TEST(WorldApi, IdsAreUniqueAndContentsAsListed) {
    const qs::Api& api = quorin::core::WorldApi();
    EXPECT_EQ(&api, &quorin::core::WorldApi());
    // Ids share one number space across these groups: a duplicate collapses in the set and leaves
    // it smaller than count.
    std::set<std::uint32_t> ids;
    std::size_t count = 0;
    for (const auto& f : api.functions) {
        ids.insert(f.id);
        ++count;
    }
    for (const auto& v : api.spaceFields) {
        ids.insert(v.id);
        ++count;
    }
    for (const auto& v : api.valueFields) {
        ids.insert(v.id);
        ++count;
    }
    for (std::uint32_t id : api.inputReadings) {
        ids.insert(id);
        ++count;
    }
    ids.insert(api.sendId);
    ++count;
    EXPECT_EQ(ids.size(), count);
    EXPECT_EQ(ids.count(0), 0u);
    EXPECT_EQ(api.functions.size(), 38u);
    EXPECT_EQ(api.spaceFields.size(), 12u);
    EXPECT_EQ(api.valueFields.size(), 14u);
    ASSERT_EQ(api.records.size(), 6u);
    EXPECT_STREQ(api.records[5].name, "camera");
    EXPECT_STREQ(api.records[5].fields[2].defaultText, "vetor3(0.0, 1.0, 0.0)");
    EXPECT_EQ(api.enums[1].values.size(), 4u);
    EXPECT_EQ(api.inputReadings[3], 703u);
    EXPECT_EQ(api.inputHooks, 48u);
    EXPECT_EQ(api.sendId, 704u);
    EXPECT_EQ(api.sendHooks, 32u);

    EXPECT_EQ(Find("som.tocar")->hooks & 1u, 1u);  // ao iniciar
    EXPECT_EQ(Find("som.emitir")->hooks, 16u);
    EXPECT_EQ(Find("som.tocar_em")->params.size(), 7u);
    EXPECT_EQ(Find("desenhar.caixa")->hooks, 64u);
    EXPECT_EQ(Find("mapa.criar")->hooks, 0x80000000u);
    EXPECT_EQ(Find("mapa.criar")->writes, 1);
    EXPECT_EQ(Find("fisica.andar")->writes, 0);
    EXPECT_EQ(Find("fisica.eventos")->hooks, 16u);
    // 240 is 16 + 32 + 64 + 128; the 224 below is the same mask without 16.
    EXPECT_EQ(Find("sessao.presente")->hooks, 240u);
    EXPECT_EQ(api.spaceFields[10].hooks, 224u);
    EXPECT_EQ(api.spaceFields[0].tag, 1u);
    EXPECT_EQ(api.spaceFields[8].tag, 0u);
}
