/*
 * Tests Validate, which checks a JSON value against a schema, and the Schema builder, which
 * produces such schemas. A table of small schemas and values goes through Parse and Validate, and
 * a row fixes the verdict, the path of the first failure and the exact reason. The builder tests
 * serialise the json member and compare the whole string, so the order in which keywords are
 * written is part of what they hold fixed. The tool catalogue's tests depend on the same paths,
 * reasons and key order.
 */
#include "authoring/tool_schema.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace quorin::authoring {
namespace {

using core::Json;

// Sits in the unnamed namespace, so the helper of the same name in the catalogue's test does not
// clash when both are linked into one program. A parse error is reported and the test goes on.
Json Parse(const std::string& text) {
    Json value;
    std::string error;
    EXPECT_TRUE(core::ParseJson(text, value, error)) << text << ": " << error;
    return value;
}

// One row: a schema and a value as JSON text, and what Validate must answer. path and reason are
// empty in passing rows; an empty path with a reason means the root value itself failed.
struct Case {
    const char* what;
    const char* schema;
    const char* value;
    bool valid;
    const char* path;
    const char* reason;
};

TEST(ValidateTest, ReportsTheFirstFailureWithItsPathAndReason) {
    // Both fields are required, so {} fails on x, the first in the required list. {"y":1,"x":2}
    // fails on the missing z although the unlisted y is written earlier: required names are
    // checked before members.
    const char* closed_xz =
        R"({"type":"object","properties":{"x":{"type":"number"},"z":{"type":"number"}},)"
        R"("required":["x","z"],"additionalProperties":false})";
    // Without additionalProperties an object is open, so the unlisted w is passed over and the
    // wrong type of x is what gets reported.
    const char* open_x = R"({"type":"object","properties":{"x":{"type":"number"}}})";
    // Here w is refused before x is looked at, because members are checked in written order.
    const char* closed_x =
        R"({"type":"object","properties":{"x":{"type":"number"}},"additionalProperties":false})";
    const char* strokes =
        R"({"type":"object","properties":{"strokes":{"type":"array","items":{"type":"object",)"
        R"("properties":{"radius":{"type":"number","minimum":0.25}}}}}})";
    // Reasons print 1 as 1, but 0.25 as 0.250000, and 1e15 takes the decimal form as well. Text
    // length counts code points, so four accented letters in eight bytes fit maxLength 4.
    // 9007199254740994 is 2^53 + 2, a whole number a double holds exactly, yet it is not taken as
    // an integer. An array's size is judged before its entries, which is why [1,2,3] reports the
    // limit of 2 and not a wrong item type.
    const std::vector<Case> cases = {
        {"missing required, first in list", closed_xz, "{}", false, "x", "e obrigatorio"},
        {"missing beats unlisted", closed_xz, R"({"y":1,"x":2})", false, "z", "e obrigatorio"},
        {"members in written order", closed_x, R"({"w":1,"x":"a"})", false, "w",
         "nao e um campo desta ferramenta"},
        {"open object ignores unlisted", open_x, R"({"w":1,"x":"a"})", false, "x",
         "deveria ser um numero"},
        {"integral 3.0 is an integer", R"({"type":"integer"})", "3.0", true, "", ""},
        {"3.5 is not an integer", R"({"type":"integer"})", "3.5", false, "",
         "deveria ser um inteiro"},
        {"beyond 2^53 is not an integer", R"({"type":"integer"})", "9007199254740994", false, "",
         "deveria ser um inteiro"},
        {"length counts code points", R"({"type":"string","maxLength":4})",
         "\"\xC3\xA1\xC3\xA9\xC3\xAD\xC3\xB3\"", true, "", ""},
        {"five code points over four", R"({"type":"string","maxLength":4})",
         "\"\xC3\xA1\xC3\xA9\xC3\xAD\xC3\xB3u\"", false, "", "deveria ter no maximo 4 caracteres"},
        {"short text", R"({"type":"string","minLength":1})", "\"\"", false, "",
         "deveria ter pelo menos 1 caracteres"},
        {"fractional minimum", R"({"type":"number","minimum":0.25})", "0.2", false, "",
         "deveria ser no minimo 0.250000"},
        {"whole minimum", R"({"type":"number","minimum":1})", "0", false, "",
         "deveria ser no minimo 1"},
        {"maximum", R"({"type":"number","maximum":30000})", "30001", false, "",
         "deveria ser no maximo 30000"},
        {"negative bound", R"({"type":"number","minimum":-1})", "-1.5", false, "",
         "deveria ser no minimo -1"},
        {"bounds are inclusive", R"({"type":"number","minimum":-1,"maximum":0.5})", "0.5", true, "",
         ""},
        {"too many items before any item",
         R"({"type":"array","items":{"type":"string"},"maxItems":2})", "[1,2,3]", false, "",
         "deveria ter no maximo 2 itens"},
        {"too few items", R"({"type":"array","minItems":3})", "[1]", false, "",
         "deveria ter pelo menos 3 itens"},
        {"item path", strokes, R"({"strokes":[{"radius":1},{"radius":2},{"radius":0.2}]})", false,
         "strokes[2].radius", "deveria ser no minimo 0.250000"},
        {"root array item path", R"({"type":"array","items":{"type":"integer"}})", "[\"a\"]", false,
         "[0]", "deveria ser um inteiro"},
        {"enum lists every entry",
         R"({"type":"string","enum":["circle","square","diamond","ring"]})", "\"star\"", false, "",
         "deveria ser um de: circle square diamond ring"},
        {"number enum entries", R"({"enum":[1,2.5]})", "3", false, "",
         "deveria ser um de: 1 2.500000"},
        {"number enum matches", R"({"enum":[1,2.5]})", "2.5", true, "", ""},
        {"empty enum refuses all", R"({"enum":[]})", "\"a\"", false, "", "deveria ser um de:"},
        {"root of the wrong type", R"({"type":"object"})", "5", false, "", "deveria ser um objeto"},
        {"list word", R"({"type":"array"})", "{}", false, "", "deveria ser uma lista"},
        {"text word", R"({"type":"string"})", "1", false, "", "deveria ser um texto"},
        {"bool word", R"({"type":"boolean"})", "0", false, "", "deveria ser verdadeiro ou falso"},
        {"null type", R"({"type":"null"})", "null", true, "", ""},
        {"null word", R"({"type":"null"})", "false", false, "", "deveria ser nulo"},
        {"unknown type refuses all", R"({"type":"decimal"})", "1", false, "", "deveria ser nulo"},
        {"no type, bounds still apply", R"({"minimum":2,"maxLength":1})", "1", false, "",
         "deveria ser no minimo 2"},
        {"no type, other kinds pass", R"({"minimum":2,"maxLength":1})", "\"a\"", true, "", ""},
        {"non-object member schema counts as unlisted",
         R"({"type":"object","properties":{"x":true},"additionalProperties":false})", R"({"x":1})",
         false, "x", "nao e um campo desta ferramenta"},
        {"non-text required entries are skipped", R"({"type":"object","required":[1,"k"]})", "{}",
         false, "k", "e obrigatorio"},
        {"nested path joins with dots",
         R"({"type":"object","properties":{"a":{"type":"object","properties":{"b":{"type":"object",)"
         R"("required":["c"]}}}}})",
         R"({"a":{"b":{}}})", false, "a.b.c", "e obrigatorio"},
        {"huge bound written with decimals", R"({"type":"number","maximum":1e15})", "2e15", false,
         "", "deveria ser no maximo 1000000000000000.000000"},
        {"negative length bound is no bound", R"({"type":"string","minLength":-3})", "\"\"", true,
         "", ""},
    };
    for (const Case& c : cases) {
        // Both start with leftover text, so a passing row proves that Validate clears them and
        // does not merely leave them alone.
        std::string path = "stale path";
        std::string reason = "stale reason";
        const bool valid = Validate(Parse(c.schema), Parse(c.value), path, reason);
        EXPECT_EQ(valid, c.valid) << c.what;
        EXPECT_EQ(path, c.path) << c.what;
        EXPECT_EQ(reason, c.reason) << c.what;
    }
}

TEST(ValidateTest, NonFiniteNumbersAreNotNumbers) {
    std::string path, reason;
    // JSON text has no way to write infinity, so the value is built directly and does not go
    // through Parse.
    Json infinite = Json::Number(std::numeric_limits<double>::infinity());
    EXPECT_FALSE(Validate(Parse(R"({"type":"number"})"), infinite, path, reason));
    EXPECT_EQ(reason, "deveria ser um numero");
}

TEST(SchemaTest, BuildersWriteKeywordsInCallOrder) {
    Schema integer = Schema::Integer("Itens").Min(1).Max(200);
    EXPECT_EQ(core::WriteJson(integer.json),
              R"({"type":"integer","description":"Itens","minimum":1,"maximum":200})");

    // MaxItems is called before MinItems and comes out first: the keywords follow the calls and
    // have no fixed order of their own.
    Schema list = Schema::Array(Schema::String().Enum({"a", "b"})).MaxItems(5).MinItems(1);
    EXPECT_EQ(core::WriteJson(list.json),
              R"({"type":"array","items":{"type":"string","enum":["a","b"]},"maxItems":5,)"
              R"("minItems":1})");

    Schema object = Schema::Object();
    // The second Field for a replaces its schema but keeps its place ahead of b, and Open flips
    // the flag where Closed first put it. required comes after that flag because b is the first
    // required field to arrive; a becomes required later, which gives ["b","a"].
    object.Field("a", Schema::Number(), false)
        .Closed()
        .Field("b", Schema::Boolean("B"), true)
        .Field("a", Schema::String(), true)
        .Open();
    EXPECT_EQ(core::WriteJson(object.json),
              R"({"type":"object","properties":{"a":{"type":"string"},"b":{"type":"boolean",)"
              R"("description":"B"}},"additionalProperties":true,"required":["b","a"]})");
}

TEST(SchemaTest, FieldStartsPropertiesOnATypedSchemaAndListsRepeatedRequiredNames) {
    Schema typed = Schema::Typed("object", "");
    // The first Field has to create properties here. Adding x again replaces the number with an
    // integer, but the name is appended to required a second time, a list the catalogue's test
    // would refuse.
    typed.Field("x", Schema::Number(), true).Field("x", Schema::Integer(), true);
    EXPECT_EQ(core::WriteJson(typed.json),
              R"({"type":"object","properties":{"x":{"type":"integer"}},"required":["x","x"]})");
}

TEST(SchemaTest, SettingABoundAgainKeepsItsPlace) {
    // minimum goes from 1 to 0 and stays ahead of maximum, because a repeated call overwrites the
    // value in place.
    Schema number = Schema::Number().Min(1).Max(2).Min(0);
    EXPECT_EQ(core::WriteJson(number.json), R"({"type":"number","minimum":0,"maximum":2})");
}

}  // namespace
}  // namespace quorin::authoring
