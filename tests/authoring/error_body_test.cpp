/*
 * Pins the exact JSON text that ErrorBody gives once WriteJson has serialised it, so key order,
 * left-out keys and escaping are all fixed here.
 */
#include "authoring/error_body.h"

#include <gtest/gtest.h>

namespace quorin::authoring {
namespace {

using core::Json;

TEST(ErrorBodyTest, WritesHintAndDetailsOnlyWhenGiven) {
    struct Case {
        const char* hint;
        Json details;
        const char* expected;
    };
    Json object = Json::Object();
    object.Set("maps", Json::Array());
    // A default Json() means no details and leaves the key out, while false, 0 and {} are real
    // values and are written. An empty hint is left out.
    const Case cases[] = {
        {"", Json(), R"({"code":"not_found","message":"Nada."})"},
        {"world_info", Json(), R"({"code":"not_found","message":"Nada.","hint":"world_info"})"},
        {"", Json::Bool(false), R"({"code":"not_found","message":"Nada.","details":false})"},
        {"", Json::Int(0), R"({"code":"not_found","message":"Nada.","details":0})"},
        {"", Json::Object(), R"({"code":"not_found","message":"Nada.","details":{}})"},
        {"cells_list", object,
         R"({"code":"not_found","message":"Nada.","hint":"cells_list","details":{"maps":[]}})"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(core::WriteJson(ErrorBody("not_found", "Nada.", c.hint, c.details)), c.expected);
    }
}

// Unlike an empty hint, an empty code or message keeps its key.
TEST(ErrorBodyTest, KeepsEmptyCodeAndMessage) {
    EXPECT_EQ(core::WriteJson(ErrorBody("", "")), R"({"code":"","message":""})");
}

TEST(ErrorBodyTest, EscapesTextsForTheWire) {
    Json body = ErrorBody("invalid_argument", "O campo \"x\"\nfalta.", "objects_get");
    // In the raw string \n is two characters, the escape written for the real line break in the
    // message.
    EXPECT_EQ(
        core::WriteJson(body),
        R"({"code":"invalid_argument","message":"O campo \"x\"\nfalta.","hint":"objects_get"})");
}

}  // namespace
}  // namespace quorin::authoring
