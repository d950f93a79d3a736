/*
 * Drives the JSON reader, the value type and the writer with small documents and compares the
 * resulting tree, the error sentence or the text written back. Reader tests mostly go through two
 * helpers, one for documents that must parse and one for documents that must fail; tests about
 * reused arguments call ParseJson directly. Error sentences are compared whole, so a change of
 * wording in the reader has to be repeated here. Several tests use the writer to check a parsed
 * tree in one comparison, so a fault in the writer can also show up under a reader test. The tests
 * share no changing state and can run in any order.
 */
#include "core/foundation/json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using quorin::core::Json;
using quorin::core::Nothing;
using quorin::core::ParseJson;
using quorin::core::WriteJson;

namespace {

// One input and the exact sentence it must produce. The input is a std::string so that it can be
// computed or hold a zero byte, which a plain C string would cut short.
struct ErrorCase {
    std::string text;
    const char* sentence;
};

// Wraps inner in depth arrays: Nested(2, "1") gives "[[1]]". With an empty inner the innermost
// array is the deepest value; otherwise inner sits one level deeper, which is what the limit tests
// rely on.
std::string Nested(int depth, const std::string& inner) {
    return std::string(static_cast<std::size_t>(depth), '[') + inner +
           std::string(static_cast<std::size_t>(depth), ']');
}

// Parses a document that must succeed. The checks are EXPECT, so after a failure the test goes on
// with whatever value was left; callers that index into vectors assert the size first.
Json Parsed(const std::string& text) {
    Json out;
    std::string error;
    EXPECT_TRUE(ParseJson(text, out, error)) << text << " -> " << error;
    EXPECT_EQ(error, "");
    return out;
}

// Parses a document that must fail and returns its sentence. The error starts as "previous", so a
// failure that forgets to set the message comes back as that word and matches no expected
// sentence.
std::string ParseError(const std::string& text) {
    Json out;
    std::string error = "previous";
    EXPECT_FALSE(ParseJson(text, out, error)) << text;
    return error;
}

// An object of `count` distinct members "k0", "k1", ... each holding its index.
std::string ObjectOf(std::size_t count, const std::string& extra = "") {
    // The extra text goes in just before the closing brace and must bring its own leading comma:
    // ObjectOf(2, ",\"k0\":9") gives {"k0":0,"k1":1,"k0":9}. That is how repeated keys and members
    // past the limit are added.
    std::string text = "{";
    for (std::size_t i = 0; i < count; ++i) {
        if (i) text += ',';
        text += "\"k" + std::to_string(i) + "\":" + std::to_string(i);
    }
    text += extra + "}";
    return text;
}

}  // namespace

// The sentence depends on what the reader was waiting for when it stopped. Input ending where a
// value is due, as in "[1,", counts as an empty document, while "[1" ends where a comma or bracket
// is due and gets the sentence for those.
TEST(JsonReader, EveryFailureGivesItsSentence) {
    // Some entries need care when edited. The byte order mark followed by 1 is split into two
    // literals because a hex escape would swallow the digit, and the text with a zero byte passes
    // its length, 5, explicitly. "0x10" is trailing text and not a bad number, because the reader
    // takes the 0 as a complete number and stops at x.
    const std::vector<ErrorCase> cases = {
        {"", "documento vazio"},
        {" \t\r\n ", "documento vazio"},
        {"\xEF\xBB\xBF", "documento vazio"},
        {"\xEF\xBB\xBF  ", "documento vazio"},
        {"[1,", "documento vazio"},
        {"{\"a\":", "documento vazio"},
        {"[", "documento vazio"},
        {Nested(66, ""), "JSON encaixado demais"},
        {Nested(65, "1"), "JSON encaixado demais"},
        {"{", "esperava um texto"},
        {"{\"a\":1,}", "esperava um texto"},
        {"{1:2}", "esperava um texto"},
        {"{'a':2}", "esperava um texto"},
        {"{\"a\" 1}", "esperava \":\""},
        {"{\"a\"", "esperava \":\""},
        {"{\"a\":1", "esperava \",\" ou \"}\""},
        {"{\"a\":1 \"b\":2}", "esperava \",\" ou \"}\""},
        {"{\"a\":1]", "esperava \",\" ou \"}\""},
        {"[1", "esperava \",\" ou \"]\""},
        {"[1 2]", "esperava \",\" ou \"]\""},
        {"[truex]", "esperava \",\" ou \"]\""},
        {"[1,]", "esperava um numero"},
        {"-", "esperava um numero"},
        {"+", "esperava um numero"},
        {".", "esperava um numero"},
        {"-.e5", "esperava um numero"},
        {"e5", "esperava um numero"},
        {"Infinity", "esperava um numero"},
        {"-Infinity", "esperava um numero"},
        {"NaN", "esperava um numero"},
        {"tru", "esperava um numero"},
        {"nul", "esperava um numero"},
        {"fals", "esperava um numero"},
        {"x10", "esperava um numero"},
        {" \xEF\xBB\xBF"
         "1",
         "esperava um numero"},
        {"1e400", "numero fora da faixa"},
        {"-1e400", "numero fora da faixa"},
        {"1e-400", "numero fora da faixa"},
        {"1.7976931348623159e308", "numero fora da faixa"},
        {"[1,1e99999999999999999999]", "numero fora da faixa"},
        {"\"a\x01\"", "byte de controle dentro de um texto"},
        {"\"tab\there\"", "byte de controle dentro de um texto"},
        {std::string("\"a\0b\"", 5), "byte de controle dentro de um texto"},
        {"\"abc", "texto sem fechar"},
        {"\"", "texto sem fechar"},
        {"\"abc\\", "texto sem fechar"},
        {"\"abcdefghijklmnopqrstuvwxyz0123456789", "texto sem fechar"},
        {"\"\\u12\"", "escape \\u incompleto"},
        {"\"\\u12", "escape \\u incompleto"},
        {"\"\\u12g4\"", "escape \\u incompleto"},
        {"\"\\u\"", "escape \\u incompleto"},
        {"\"\\ud83dx\"", "par substituto sem a segunda metade"},
        {"\"\\ud83d\"", "par substituto sem a segunda metade"},
        {"\"\\ud83d", "par substituto sem a segunda metade"},
        {"\"\\ud83d\\n\"", "par substituto sem a segunda metade"},
        {"\"\\ud83d\\u0041\"", "par substituto invalido"},
        {"\"\\ud83d\\ud83d\"", "par substituto invalido"},
        {"\"\\ud83d\\uzzzz\"", "par substituto invalido"},
        {"\"\\ud83d\\ude0", "par substituto invalido"},
        {"\"\\x\"", "escape desconhecido"},
        {"\"\\U0041\"", "escape desconhecido"},
        {"\"\\'\"", "escape desconhecido"},
        {"1 2", "sobrou texto depois do documento"},
        {"truex", "sobrou texto depois do documento"},
        {"{} x", "sobrou texto depois do documento"},
        {"[]]", "sobrou texto depois do documento"},
        {"0x10", "sobrou texto depois do documento"},
        {"1\xEF\xBB\xBF", "sobrou texto depois do documento"},
    };
    // The input is printed with a mismatch because the failing line is the same for the whole
    // table.
    for (const ErrorCase& c : cases) {
        EXPECT_EQ(ParseError(c.text), c.sentence) << "input: " << c.text;
    }
}

TEST(JsonReader, FirstFailureIsTheOneReported) {
    // The bad element is found before the missing bracket and the trailing text.
    EXPECT_EQ(ParseError("[\"\\q\" x"), "escape desconhecido");
    // The missing element is met inside the inner array, long before the reader could see the
    // trailing word, so the number sentence wins.
    EXPECT_EQ(ParseError("{\"a\":[1,]} junk"), "esperava um numero");
}

TEST(JsonReader, DocumentSizeLimitIsSixteenMebibytes) {
    // Spaces fill all but one byte and the digit takes the last, so the text is exactly as long as
    // the limit and must still be read.
    std::string text(quorin::core::JsonMaxDocumentBytes - 1, ' ');
    text += '7';
    EXPECT_EQ(Parsed(text).number, 7.0);
    // One more leading space puts the text a single byte over. Whitespace counts towards the limit
    // although it adds nothing to the value.
    text.insert(text.begin(), ' ');
    EXPECT_EQ(ParseError(text), "documento JSON grande demais");
}

TEST(JsonReader, NestingLimitCountsLevelsBelowTheRoot) {
    // The root is level 0, so 65 nested arrays reach level 64, the deepest allowed. A number
    // inside 64 arrays is also on level 64, which is why the next line uses one array fewer.
    EXPECT_EQ(WriteJson(Parsed(Nested(65, ""))), Nested(65, ""));
    EXPECT_EQ(WriteJson(Parsed(Nested(64, "1"))), Nested(64, "1"));

    std::string objects;
    // Opens 64 objects, each the value of the one before, so whatever is appended next sits on
    // level 64.
    for (int i = 0; i < 64; ++i) objects += "{\"a\":";
    const std::string closing(64, '}');
    EXPECT_EQ(Parsed(objects + "{}" + closing).type, Json::TypeObject);
    // The object on level 64 is fine while empty, but any member value in it would be on level 65.
    // Scalars are refused there just like containers, as the next line shows.
    EXPECT_EQ(ParseError(objects + "{\"a\":{}}" + closing), "JSON encaixado demais");
    EXPECT_EQ(ParseError(objects + "{\"a\":0}" + closing), "JSON encaixado demais");
    const Json deep = Parsed(objects + "1" + closing);
    const Json* level = &deep;
    // Steps through references into deep, so no level is copied. A missing key would lead to the
    // shared null and make the number check below fail instead of crashing.
    for (int i = 0; i < 64; ++i) level = &level->At("a");
    EXPECT_EQ(level->number, 1.0);
}

TEST(JsonReader, MemberLimitIsCheckedBeforeStoring) {
    // 65536 members is the largest object accepted; their indexes run from 0 to 65535.
    const Json full = Parsed(ObjectOf(65536));
    ASSERT_EQ(full.members.size(), 65536u);
    EXPECT_EQ(full.members[65535].first, "k65535");
    EXPECT_EQ(full.At("k40000").number, 40000.0);

    // One member more than the limit, with all keys distinct.
    EXPECT_EQ(ParseError(ObjectOf(65537)), "objeto com campos demais");
    // Even a repeated key counts as a member beyond the limit.
    EXPECT_EQ(ParseError(ObjectOf(65536, ",\"k3\":9")), "objeto com campos demais");
    // Below the limit a repeat only replaces the value.
    const Json repeated = Parsed(ObjectOf(65535, ",\"k3\":9"));
    // 65535 distinct keys plus one repeat make 65536 members read, which is within the limit, but
    // only 65535 stored.
    EXPECT_EQ(repeated.members.size(), 65535u);
    EXPECT_EQ(repeated.members[3].second.number, 9.0);
}

TEST(JsonReader, LargeArraysRead) {
    // 200000 elements is far above the 65536 allowed for object members, so this also shows that
    // the member limit does not apply to arrays.
    std::string text = "[";
    for (int i = 0; i < 200000; ++i) text += i ? ",[]" : "[]";
    text += "]";
    const Json array = Parsed(text);
    // Asserted rather than expected, because the next line would otherwise look at an element that
    // may not exist.
    ASSERT_EQ(array.items.size(), 200000u);
    EXPECT_EQ(array[199999].type, Json::TypeArray);
}

TEST(JsonReader, RepeatedKeyKeepsFirstPositionAndLastValue) {
    const Json small = Parsed("{\"a\":1,\"b\":2,\"a\":3}");
    ASSERT_EQ(small.members.size(), 2u);
    EXPECT_EQ(small.members[0].first, "a");
    // The third member overwrites the value in slot 0 instead of being appended, so "a" still
    // comes before "b".
    EXPECT_EQ(small.members[0].second.number, 3.0);
    EXPECT_EQ(small.members[1].first, "b");
    EXPECT_EQ(small.members[1].second.number, 2.0);

    // Large objects look keys up through an index; same outcome.
    const Json large = Parsed(ObjectOf(100, ",\"k5\":\"x\",\"k99\":[1],\"new\":true,\"k0\":null"));
    // Four members are added to 100, but k5, k99 and k0 already exist, so only "new" takes a
    // further slot, at index 100.
    ASSERT_EQ(large.members.size(), 101u);
    EXPECT_EQ(large.members[5].first, "k5");
    EXPECT_EQ(large.members[5].second.text, "x");
    // The replaced value may be of another type: the number 99 gives way to an array of one
    // element.
    EXPECT_EQ(large.members[99].second.items.size(), 1u);
    EXPECT_EQ(large.members[0].second.type, Json::TypeNull);
    EXPECT_EQ(large.members[100].first, "new");

    // Keys are exact bytes: no case folding, an escaped key equals its raw form.
    const Json exact = Parsed("{\"K\":1,\"k\":2,\"\\u006b\":3,\"k \":4}");
    ASSERT_EQ(exact.members.size(), 3u);
    EXPECT_EQ(exact.At("k").number, 3.0);
    EXPECT_EQ(exact.At("K").number, 1.0);
}

// Besides standard JSON numbers the reader takes a leading plus, a missing digit run on either
// side of the point, leading zeros, and an exponent mark with no digits after it, which is
// ignored.
TEST(JsonReader, NumbersIncludingTheLenientForms) {
    struct NumberCase {
        const char* text;
        double value;
    };
    // "9007199254740993" is 2^53 + 1, halfway between two doubles, and rounds to the even one,
    // 2^53. "0.3e" is expected one step above the double that "0.3" gives, so the dangling
    // exponent form does not share the exact rounding of the plain form. "0e-400" is zero and not
    // out of range, unlike "1e-400".
    const std::vector<NumberCase> cases = {
        {"0", 0.0},
        {"42", 42.0},
        {"-17", -17.0},
        {"+5", 5.0},
        {".5", 0.5},
        {"-.5", -0.5},
        {"+.25", 0.25},
        {"5.", 5.0},
        {"007", 7.0},
        {"1e", 1.0},
        {"1e+", 1.0},
        {"7e-", 7.0},
        {"2.5E+", 2.5},
        {"-2.5e", -2.5},
        {"0.3e", 0.30000000000000004},
        {"0.3", 0.3},
        {"1E2", 100.0},
        {"1e+2", 100.0},
        {"25e-1", 2.5},
        {"1.5e3", 1500.0},
        {"999999999999999", 999999999999999.0},
        {"9007199254740992", 9007199254740992.0},
        {"9007199254740993", 9007199254740992.0},
        {"-9223372036854775808", -9223372036854775808.0},
        {"123456789012345678901234567890", 1.2345678901234568e29},
        {"1.7976931348623157e308", 1.7976931348623157e308},
        {"2.2250738585072014e-308", 2.2250738585072014e-308},
        {"4.9406564584124654e-324", 4.9406564584124654e-324},
        {"0e-400", 0.0},
        {"0.000000000000000000000000000001", 1e-30},
    };
    for (const NumberCase& c : cases) {
        const Json value = Parsed(c.text);
        EXPECT_EQ(value.type, Json::TypeNumber) << c.text;
        // Compared exactly, not within a tolerance, since a result one step off is already wrong
        // here.
        EXPECT_EQ(value.number, c.value) << c.text;
    }
    // Zero and minus zero compare equal, so the sign has to be tested by its bit.
    EXPECT_TRUE(std::signbit(Parsed("-0").number));
    EXPECT_TRUE(std::signbit(Parsed("-0.0").number));
    EXPECT_FALSE(std::signbit(Parsed("+0").number));
}

TEST(JsonReader, ShortDecimalsRoundLikeTheGeneralConversion) {
    // Short numbers take a quicker path; it must give the correctly rounded
    // double, the same as from_chars, for every shape of number.
    std::uint64_t state = 12345;
    // A small linear generator with a fixed seed, so a failing text comes up again on the next
    // run. The top 31 bits are used because the low bits of such a generator repeat after short
    // periods, and the calls below reduce the result by small divisors such as 2.
    const auto next = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(state >> 33);
    };
    for (int i = 0; i < 200000; ++i) {
        std::string text;
        if (next() % 2) text += '-';
        // Each side of the point gets 0 to 9 digits, so leading zeros and empty sides both occur.
        const int integerDigits = static_cast<int>(next() % 10);
        const int fractionDigits = static_cast<int>(next() % 10);
        for (int d = 0; d < integerDigits; ++d) text += static_cast<char>('0' + next() % 10);
        // When both counts are 0, the point and one forced digit keep the text a number, as in
        // ".7". With integer digits and no fraction, the point is left out.
        if (fractionDigits > 0 || integerDigits == 0) {
            text += '.';
            for (int d = 0; d < std::max(fractionDigits, 1); ++d)
                text += static_cast<char>('0' + next() % 10);
        }
        if (next() % 3 == 0) {
            text += (next() % 2) ? 'e' : 'E';
            // Gives -30 to 29. Together with at most nine digits on each side, the values stay
            // well inside the range of a double, so a range error is never expected.
            const int exponent = static_cast<int>(next() % 60) - 30;
            text += std::to_string(exponent);
        }
        double expected = 0.0;
        const char* from = text.data();
        // from_chars accepts a leading minus but not a plus, which is why the generator never
        // writes a plus sign, neither in front nor in the exponent.
        std::from_chars(from, from + text.size(), expected, std::chars_format::general);
        Json value;
        std::string error;
        // Stops at the first mismatch, which keeps one wrong rounding rule from printing thousands
        // of failures.
        ASSERT_TRUE(ParseJson(text, value, error)) << text << " " << error;
        ASSERT_EQ(value.number, expected) << text;
        // Needed for texts such as "-0.0", where the equality above holds whichever sign the zero
        // has.
        ASSERT_EQ(std::signbit(value.number), std::signbit(expected)) << text;
    }
}

TEST(JsonReader, WordsCompareOnlyTheirOwnBytes) {
    EXPECT_EQ(Parsed("true").type, Json::TypeBool);
    EXPECT_TRUE(Parsed(" true ").boolean);
    EXPECT_FALSE(Parsed("false").boolean);
    EXPECT_EQ(Parsed("null").type, Json::TypeNull);
    // The byte order mark is skipped only at the very start of the document; after a space or
    // after the value it is an error, as the failure table shows.
    EXPECT_EQ(Parsed("\xEF\xBB\xBF{}").type, Json::TypeObject);
    const Json list = Parsed("[true,false,null,\"\",{},[]]");
    ASSERT_EQ(list.items.size(), 6u);
    EXPECT_EQ(list[0].type, Json::TypeBool);
    EXPECT_EQ(list[2].type, Json::TypeNull);
    EXPECT_EQ(list[3].type, Json::TypeText);
    EXPECT_EQ(list[4].type, Json::TypeObject);
    EXPECT_EQ(list[5].type, Json::TypeArray);
}

TEST(JsonReader, TextEscapesAndSurrogatePairs) {
    struct TextCase {
        std::string json;
        std::string bytes;
    };
    const std::vector<TextCase> cases = {
        {"\"\"", ""},
        {"\"\\\"\\/\\\\\"", "\"/\\"},
        {"\"\\b\\f\\n\\r\\t\"", "\b\f\n\r\t"},
        {"\"\\u0041\\u00e9\\u00E9\"", "A\xC3\xA9\xC3\xA9"},
        {"\"\\u20ac\"", "\xE2\x82\xAC"},
        {"\"\\ud83d\\ude00\"", "\xF0\x9F\x98\x80"},
        {"\"\\uD83D\\uDE00x\"", "\xF0\x9F\x98\x80x"},
        {"\"\\udbff\\udfff\"", "\xF4\x8F\xBF\xBF"},
        {"\"\\udc00\"", "\xED\xB0\x80"},
        {"\"\\u0000\"", std::string(1, '\0')},
        {"\"\\u007f\\u0080\\u07ff\\u0800\\uffff\"", "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
        // Bytes from 127 up pass unchanged, valid UTF-8 or not.
        {"\"\x7F\xFF\xFE\xC3\"", "\x7F\xFF\xFE\xC3"},
        {"\"ol\xC3\xA1 mundo\"", "ol\xC3\xA1 mundo"},
        // Long plain runs around escapes.
        {"\"0123456789abcdef0123456789abcdef\\n0123456789abcdef\"",
         "0123456789abcdef0123456789abcdef\n0123456789abcdef"},
    };
    for (const TextCase& c : cases) {
        const Json value = Parsed(c.json);
        EXPECT_EQ(value.type, Json::TypeText) << c.json;
        EXPECT_EQ(value.text, c.bytes) << c.json;
    }
}

TEST(JsonReader, SuccessClearsTheErrorAndFailureResetsTheOutput) {
    // Both output arguments start with old contents, so anything the reader fails to clear is
    // seen.
    Json out = Json::Text("old");
    std::string error = "old error";
    EXPECT_TRUE(ParseJson("[1]", out, error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(out.type, Json::TypeArray);
    EXPECT_EQ(out.text, "");

    Json failed = Json::Text("old");
    EXPECT_FALSE(ParseJson("", failed, error));
    // A caller that ignores the return value finds null after a failure, neither the old value nor
    // a half-built one.
    EXPECT_EQ(failed.type, Json::TypeNull);
    EXPECT_EQ(failed.text, "");
}

TEST(JsonReader, DocumentMayLiveInsideTheOutputOrTheError) {
    Json holder =
        Json::Text("{\"carga\":[1,\"dois\",{\"tres\":3}],\"texto\":\"um texto bem longo aqui\"}");
    std::string error;
    // The document is the text member of the very value that receives the result. Clearing the
    // output before reading has finished would destroy the input.
    ASSERT_TRUE(ParseJson(holder.text, holder, error)) << error;
    EXPECT_EQ(WriteJson(holder),
              "{\"carga\":[1,\"dois\",{\"tres\":3}],\"texto\":\"um texto bem longo aqui\"}");

    Json nested = Parsed("{\"inner\":\"[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16]\"}");
    // Here the input sits in a member of the output, so replacing the output also frees the string
    // being read.
    ASSERT_TRUE(ParseJson(nested.At("inner").text, nested, error));
    EXPECT_EQ(nested.items.size(), 16u);

    std::string text = "[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25";
    Json out;
    // The same string is input and error. If the error were cleared before reading, the document
    // would be gone and the sentence would be the one for an empty document.
    EXPECT_FALSE(ParseJson(text, out, text));
    EXPECT_EQ(text, "esperava \",\" ou \"]\"");
}

TEST(JsonValue, MissingThingsReadAsTheSharedNull) {
    const Json object = Parsed("{\"a\":1,\"a b\":[1,2]}");
    // Addresses are compared, not contents: a miss must return the shared object itself, not an
    // equal null.
    EXPECT_EQ(&object.At("x"), &Nothing);
    EXPECT_EQ(&object.At("A"), &Nothing);
    // A number index reaches array items only; it does not give the first member of an object.
    EXPECT_EQ(&object[0], &Nothing);
    // Lookups on a miss miss again, so a long path can be followed without checking each step.
    EXPECT_EQ(&object.At("x").At("y")[3], &Nothing);
    EXPECT_EQ(object.At("a b")[1].number, 2.0);
    EXPECT_EQ(&object.At("a b")[2], &Nothing);
    // The largest index must fail the bounds check and not wrap round to a valid position.
    EXPECT_EQ(&object.At("a b")[UINT64_MAX], &Nothing);
    EXPECT_EQ(&object.At("a b").At("a"), &Nothing);
    EXPECT_TRUE(object.Has("a"));
    EXPECT_FALSE(object.Has("x"));
    EXPECT_FALSE(object.At("a b").Has("a"));
    EXPECT_EQ(Nothing.type, Json::TypeNull);
}

TEST(JsonValue, ReadersWithDefaults) {
    EXPECT_EQ(Json::Text("abc").TextOr("d"), "abc");
    EXPECT_EQ(Json::Number(1).TextOr("d"), "d");
    EXPECT_EQ(Nothing.TextOr(""), "");

    struct IntCase {
        double number;
        std::int64_t expected;
    };
    const std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    // Fractions are cut towards zero. 9223372036854774784 is the largest double below 2^63 and
    // still fits; from 2^63 up, and for infinities and NaN, the result is the lowest 64-bit
    // integer and not the default.
    const std::vector<IntCase> ints = {
        {2.9, 2},
        {-2.9, -2},
        {0.5, 0},
        {-0.0, 0},
        {9007199254740992.0, 9007199254740992},
        {-9223372036854775808.0, lowest},
        {9223372036854774784.0, 9223372036854774784},
        {9223372036854775808.0, lowest},
        {1e19, lowest},
        {-1e19, lowest},
        {std::numeric_limits<double>::infinity(), lowest},
        {-std::numeric_limits<double>::infinity(), lowest},
        {std::numeric_limits<double>::quiet_NaN(), lowest},
    };
    for (const IntCase& c : ints)
        EXPECT_EQ(Json::Number(c.number).IntOr(7), c.expected) << c.number;
    // The default is for values of another type; neither the text "5" nor true is converted.
    EXPECT_EQ(Json::Text("5").IntOr(7), 7);
    EXPECT_EQ(Json::Bool(true).IntOr(7), 7);

    EXPECT_TRUE(Json::Bool(true).BoolOr(false));
    EXPECT_FALSE(Json::Bool(false).BoolOr(true));
    // The number 0 is not read as false, so the default comes back.
    EXPECT_TRUE(Json::Number(0).BoolOr(true));
    EXPECT_FALSE(Json::Number(1).BoolOr(false));
    EXPECT_FALSE(Json::Text("true").BoolOr(false));
}

TEST(JsonValue, IsIntegerMeansIntegralWithinTwoToThe53) {
    EXPECT_TRUE(Json::Number(9007199254740992.0).IsInteger());
    EXPECT_TRUE(Json::Number(-9007199254740992.0).IsInteger());
    // 2^53 + 2 is the next double after 2^53. It is a whole number but lies outside the range in
    // which every integer has its own double.
    EXPECT_FALSE(Json::Number(9007199254740994.0).IsInteger());
    EXPECT_FALSE(Json::Number(1.5).IsInteger());
    EXPECT_TRUE(Json::Number(-0.0).IsInteger());
    EXPECT_TRUE(Json::Int(-42).IsInteger());
    EXPECT_FALSE(Json::Number(std::numeric_limits<double>::infinity()).IsInteger());
    EXPECT_FALSE(Json::Number(std::numeric_limits<double>::quiet_NaN()).IsInteger());
    EXPECT_FALSE(Json::Text("1").IsInteger());
}

TEST(JsonValue, FactoriesSetOnlyTheirMember) {
    EXPECT_EQ(Json().type, Json::TypeNull);
    const Json b = Json::Bool(true);
    EXPECT_EQ(b.type, Json::TypeBool);
    EXPECT_EQ(b.number, 0.0);
    // Integers are kept as doubles, so -(2^53 + 1) is rounded to -2^53 on the way in.
    const Json n = Json::Int(-9007199254740993);
    EXPECT_EQ(n.type, Json::TypeNumber);
    EXPECT_EQ(n.number, -9007199254740992.0);
    EXPECT_FALSE(n.boolean);
    const Json t = Json::Text("x");
    EXPECT_EQ(t.type, Json::TypeText);
    EXPECT_EQ(t.number, 0.0);
    EXPECT_TRUE(Json::Array().items.empty());
    EXPECT_EQ(Json::Array().type, Json::TypeArray);
    EXPECT_EQ(Json::Object().type, Json::TypeObject);
}

TEST(JsonValue, SetAndAddConvertAndKeepOrder) {
    Json value = Json::Number(3);
    // Set on a value that is not an object turns it into one and drops what it held, here the
    // number 3.
    value.Set("b", Json::Int(1));
    EXPECT_EQ(value.type, Json::TypeObject);
    EXPECT_EQ(value.number, 0.0);
    value.Set("a", Json::Int(2));
    // A key already present keeps its place and gets the new value. The returned reference points
    // into the members vector, so it is compared at once, before another Set could move the
    // storage.
    Json& stored = value.Set("b", Json::Text("x"));
    EXPECT_EQ(&stored, &value.members[0].second);
    EXPECT_EQ(WriteJson(value), "{\"b\":\"x\",\"a\":2}");
    // The argument is taken by value, so a value may be stored inside itself.
    value.Set("self", value);
    // The stored copy was taken before "self" was added, so it holds just the first two members
    // and there is no cycle.
    EXPECT_EQ(WriteJson(value), "{\"b\":\"x\",\"a\":2,\"self\":{\"b\":\"x\",\"a\":2}}");

    // Add on an object turns it into an array and discards the members.
    value.Add(Json::Bool(false));
    EXPECT_EQ(value.type, Json::TypeArray);
    EXPECT_TRUE(value.members.empty());
    Json& element = value.Add(Json());
    EXPECT_EQ(&element, &value.items[1]);
    EXPECT_EQ(WriteJson(value), "[false,null]");

    Json text = Json::Text("gone");
    text.Add(Json::Int(1));
    EXPECT_EQ(text.text, "");
    EXPECT_EQ(WriteJson(text), "[1]");
}

TEST(JsonValue, CopiesAreDeepAndMovesTransfer) {
    // The second text is long so that its bytes live on the heap in common std::string
    // implementations; a short one would be stored inside the object and have another address
    // after a move.
    Json original =
        Parsed("{\"list\":[1,{\"k\":\"v\"}],\"t\":\"long text that does not fit inline\"}");
    Json copy = original;
    // Changes a value three levels down in the copy, which would reach the original if any level
    // were shared.
    copy.members[0].second.items[1].Set("k", Json::Text("changed"));
    EXPECT_EQ(original.At("list")[1].At("k").text, "v");
    EXPECT_EQ(copy.At("list")[1].At("k").text, "changed");

    // Taken before the move, since original must not be relied on afterwards. An equal address
    // later proves the buffer was handed over and not copied.
    const char* textBytes = original.members[1].second.text.data();
    Json moved = std::move(original);
    EXPECT_EQ(moved.members[1].second.text.data(), textBytes);
    EXPECT_EQ(moved.At("t").text, "long text that does not fit inline");
}

TEST(JsonWriter, NumbersAsSpecifiedForIntegersAndDoubles) {
    struct NumberCase {
        double value;
        const char* text;
    };
    // Whole numbers from -2^63 up to but not including 2^63 are written as plain integers, so 1e16
    // comes out in full while 2^63 takes the exponent form. Other numbers get up to 17 significant
    // digits, enough to read back the same double, hence 0.10000000000000001 for 0.1. Minus zero
    // loses its sign, and NaN and infinities become 0 because JSON has no form for them.
    const std::vector<NumberCase> cases = {
        {3.0, "3"},
        {3.5, "3.5"},
        {-3.5, "-3.5"},
        {0.0, "0"},
        {-0.0, "0"},
        {9007199254740992.0, "9007199254740992"},
        {-9007199254740992.0, "-9007199254740992"},
        {1e16, "10000000000000000"},
        {-9223372036854775808.0, "-9223372036854775808"},
        {9223372036854774784.0, "9223372036854774784"},
        {9223372036854775808.0, "9.2233720368547758e+18"},
        {1e19, "1e+19"},
        {-1e300, "-1.0000000000000001e+300"},
        {0.1, "0.10000000000000001"},
        {0.5, "0.5"},
        {1e-5, "1.0000000000000001e-05"},
        {0.0001, "0.0001"},
        {123456.789, "123456.789"},
        {2.5e-308, "2.4999999999999998e-308"},
        {4.9406564584124654e-324, "4.9406564584124654e-324"},
        {std::numeric_limits<double>::quiet_NaN(), "0"},
        {std::numeric_limits<double>::infinity(), "0"},
        {-std::numeric_limits<double>::infinity(), "0"},
    };
    for (const NumberCase& c : cases) EXPECT_EQ(WriteJson(Json::Number(c.value)), c.text) << c.text;
}

TEST(JsonWriter, TextsEscapeOnlyWhatJsonNeeds) {
    EXPECT_EQ(WriteJson(Json::Text(std::string("\x01\x7F", 2))), "\"\\u0001\x7F\"");
    EXPECT_EQ(WriteJson(Json::Text("\b\t\n\f\r\"\\")), "\"\\b\\t\\n\\f\\r\\\"\\\\\"");
    EXPECT_EQ(WriteJson(Json::Text(std::string("\0\x1F\x0B", 3))), "\"\\u0000\\u001f\\u000b\"");
    // The slash is left alone and bytes above 127 pass through unchanged, even FF, which is not
    // valid UTF-8.
    EXPECT_EQ(WriteJson(Json::Text("a/b \xC3\xA9\xFF")), "\"a/b \xC3\xA9\xFF\"");
    EXPECT_EQ(WriteJson(Json::Text("")), "\"\"");
}

TEST(JsonWriter, CompactStructureInInsertionOrder) {
    EXPECT_EQ(WriteJson(Json()), "null");
    EXPECT_EQ(WriteJson(Json::Bool(true)), "true");
    EXPECT_EQ(WriteJson(Json::Bool(false)), "false");
    EXPECT_EQ(WriteJson(Json::Array()), "[]");
    EXPECT_EQ(WriteJson(Json::Object()), "{}");

    Json value;
    value.Set("z", Json::Int(1));
    // Set returns the stored array, so the element goes into the tree and not into a temporary
    // copy.
    value.Set("a\n", Json::Array()).Add(Json::Text("x"));
    // The reference stays usable because nothing more is added to value itself while inner is
    // being filled.
    Json& inner = value.Set("m", Json::Object());
    inner.Set("", Json());
    inner.Set("b", Json::Array());
    EXPECT_EQ(WriteJson(value), "{\"z\":1,\"a\\n\":[\"x\"],\"m\":{\"\":null,\"b\":[]}}");
}

TEST(JsonWriter, WrittenDocumentsReadBackUnchanged) {
    // The numbers are already in the form the writer gives them, so the comparison can be byte for
    // byte.
    const std::string compact =
        "{\"nome\":\"Quorin \\\"editor\\\"\",\"versao\":3,\"escala\":0.10000000000000001,"
        "\"lista\":[true,false,null,-1,1.0000000000000001e+300,\"\\u0001\\t\"],\"vazio\":{},"
        "\"nada\":[]}";
    EXPECT_EQ(WriteJson(Parsed(compact)), compact);

    const std::string spaced = " {\r\n \"a\" : [ 1 , 2.50 , +3 ] ,\t\"b\":\"\\u00e9\" } \n";
    // Reading and writing bring a document to one form: spaces go, 2.50 becomes 2.5, the plus sign
    // is dropped and the escape comes back as the raw UTF-8 bytes.
    EXPECT_EQ(WriteJson(Parsed(spaced)), "{\"a\":[1,2.5,3],\"b\":\"\xC3\xA9\"}");
}

// The output grows while it is written: texts that expand six times, long
// runs of small values and deep keys must come out whole across every growth.
TEST(JsonWriter, LongOutputsAreWrittenWhole) {
    // Sizes around the first room and its doublings, in control bytes that
    // each take the \u form and in plain bytes.
    for (const std::size_t length :
         {std::size_t{0}, std::size_t{41}, std::size_t{42}, std::size_t{43}, std::size_t{255},
          std::size_t{256}, std::size_t{257}, std::size_t{5000}}) {
        // Each of these bytes grows to six characters: with the quotes, 42 of them give 254
        // characters and 43 give 260, one on each side of 256.
        const std::string controls(length, '\x01');
        std::string expected = "\"";
        for (std::size_t i = 0; i < length; ++i) expected += "\\u0001";
        expected += '"';
        EXPECT_EQ(WriteJson(Json::Text(controls)), expected) << length;
        const std::string plain(length, 'a');
        EXPECT_EQ(WriteJson(Json::Text(plain)), "\"" + plain + "\"") << length;
    }

    Json array = Json::Array();
    Json object = Json::Object();
    std::string expectedArray = "[";
    std::string expectedObject = "{";
    for (int i = 0; i < 3000; ++i) {
        // Up to 39 newlines, each written as two characters, so the escaped key length changes
        // from member to member. The index appended below keeps all 3000 keys distinct.
        const std::string key(static_cast<std::size_t>(i % 40), '\n');
        std::string escapedKey;
        for (std::size_t k = 0; k < key.size(); ++k) escapedKey += "\\n";
        if (i > 0) {
            expectedArray += ',';
            expectedObject += ',';
        }
        switch (i % 4) {
            case 0:
                // A half is exact in binary, so the number prints as the short "2996.5" and the
                // expected text can be built without a number formatter.
                array.Add(Json::Number(i + 0.5));
                expectedArray += std::to_string(i) + ".5";
                break;
            case 1:
                array.Add(Json::Bool(true));
                expectedArray += "true";
                break;
            case 2:
                array.Add(Json());
                expectedArray += "null";
                break;
            default:
                array.Add(Json::Array());
                expectedArray += "[]";
                break;
        }
        // Negating the integer 0 gives plain 0, so both sides write "0" for the first member.
        object.Set(key + std::to_string(i), Json::Int(-i));
        expectedObject += "\"" + escapedKey + std::to_string(i) + "\":" + std::to_string(-i);
    }
    expectedArray += ']';
    expectedObject += '}';
    EXPECT_EQ(WriteJson(array), expectedArray);
    EXPECT_EQ(WriteJson(object), expectedObject);
    // Both read back to values that write the same text again.
    EXPECT_EQ(WriteJson(Parsed(expectedArray)), expectedArray);
    // Parsing 3000 distinct keys whose names contain escapes also shows that the decoded keys keep
    // their order and are not taken for one another.
    EXPECT_EQ(WriteJson(Parsed(expectedObject)), expectedObject);
}
