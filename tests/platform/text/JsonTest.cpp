/*
 * Builds documents with Json and reads its output back through ParsedJson, a separate parser, so
 * that each check is on what a reader gets rather than on the exact text written. Values are put
 * in through object() and array(), with chained set and push calls, and at reaches a stored value
 * so it can be changed in place. The tests cover strings of every kind, the types and key order of
 * values, misuse that throws logic_error, and text that ParsedJson itself refuses.
 */
#include "platform/text/Json.h"

#include "tests/support/ParsedJson.h"

#include <cmath>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

using platform::text::Json;
using testsupport::ParsedJson;

// Every string goes through a real parser and must come back as the text it was, or, for bytes
// that are no UTF-8, with U+FFFD in their place.
TEST(Json, StringsReadBackThroughARealParser) {
    // Each case holds an input and its expected read-back. The two differ only when the input is
    // not valid UTF-8.
    struct Case {
        const char* what;
        std::string text;
        std::string readBack;
    };
    // Holds all 32 C0 controls, NUL first, plus DEL, so that the escaping of each one is checked
    // in a single string. DEL is 0x7f, so the raw-byte check below does not require it to be
    // escaped.
    std::string everyControl;
    for (int c = 0; c < 0x20; ++c) {
        everyControl += static_cast<char>(c);
    }
    everyControl += '\x7f';
    // The surrogate's three bytes read back as three replacement characters, one per byte. The
    // truncated lead byte at the end reads back as one.
    const Case cases[] = {
        {"plain", "abc", "abc"},
        {"quote and backslash", "say \"C:\\Temp\\\"", "say \"C:\\Temp\\\""},
        {"every control character, NUL included", everyControl, everyControl},
        {"Cyrillic", "Обновление базы данных выполнено", "Обновление базы данных выполнено"},
        {"Cyrillic with line breaks", "Ошибка:\r\nНет таблицы\tCX_FORMS",
         "Ошибка:\r\nНет таблицы\tCX_FORMS"},
        {"four-byte character", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"U+2028, which JavaScript would take as a line end", "a\xE2\x80\xA8z", "a\xE2\x80\xA8z"},
        {"windows-1251 bytes that are no UTF-8", "\xCF\xF0\xE8",
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"truncated sequence at the end", "ab\xD0", "ab\xEF\xBF\xBD"},
        {"surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"empty", "", ""},
    };
    Json document = Json::object();
    Json values = Json::array();
    for (const Case& c : cases) {
        values.push(c.text);
    }
    // The second key holds a quote and a line break, so keys are checked to go through the same
    // escaping as values. The call to set returns the object, which lets the calls chain.
    document.set("values", values).set(std::string("ключ \"\n"), "value of a Cyrillic key");
    // The compact layout (0) and an indented one (2) must read back alike.
    for (const int indent : {0, 2}) {
        const std::string text = document.dump(indent);
        const ParsedJson parsed(text);
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            // ParsedJson paths address array items by index, so "values.0" is the first case.
            EXPECT_EQ(parsed.text("values." + std::to_string(i)), cases[i].readBack)
                << cases[i].what << " (indent " << indent << ")";
        }
        EXPECT_EQ(parsed.text("ключ \"\n"), "value of a Cyrillic key");
        // No raw control byte is left in the document but the layout's line breaks.
        for (const char c : text) {
            // Every byte below 0x20 must have been escaped. Only an indented layout may hold a raw
            // '\n'. UTF-8 bytes of Cyrillic are 0x80 or higher, so they pass this check.
            EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 || (indent > 0 && c == '\n'))
                << "raw byte " << int(c) << " in " << text;
        }
    }
}

TEST(Json, ValuesOfEveryKindKeepTheirTypeAndOrder) {
    Json document = Json::object();
    // 9007199254740993 is 2^53 + 1, which no double can hold. Reading the same digits back shows
    // that the int64 is written as an integer.
    document.set("status", 4)
        .set("id", std::int64_t{9007199254740993})
        .set("negative", -17)
        .set("seconds", 1.25)
        .set("tenth", 0.1)
        .set("not a number", std::nan(""))
        .set("yes", true)
        .set("no", false)
        .set("nothing", nullptr)
        .set("empty array", Json::array())
        .set("empty object", Json::object())
        .set("nested", Json::object().set("list", Json::array().push(1).push("two")));
    // The push reaches the stored list through at, so it changes document itself. The list then
    // has three items, as checked below.
    document.at("nested").at("list").push(Json::object().set("three", 3));
    const ParsedJson parsed(document.dump());
    // Keys come back in the order they were set, not sorted.
    EXPECT_EQ(parsed.keys(""),
              (std::vector<std::string>{"status", "id", "negative", "seconds", "tenth",
                                        "not a number", "yes", "no", "nothing", "empty array",
                                        "empty object", "nested"}));
    EXPECT_EQ(parsed.scalar("status"), "4");
    EXPECT_EQ(parsed.scalar("id"), "9007199254740993");
    EXPECT_EQ(parsed.scalar("negative"), "-17");
    EXPECT_EQ(parsed.scalar("seconds"), "1.25");
    // 0.1 must come out as the short text "0.1", not as a long expansion of the double.
    EXPECT_EQ(parsed.scalar("tenth"), "0.1");
    // NaN has no JSON form and is written as null.
    EXPECT_EQ(parsed.scalar("not a number"), "null");
    EXPECT_EQ(parsed.scalar("yes"), "true");
    EXPECT_EQ(parsed.scalar("no"), "false");
    EXPECT_EQ(parsed.scalar("nothing"), "null");
    EXPECT_EQ(parsed.size("empty array"), 0U);
    EXPECT_TRUE(parsed.keys("empty object").empty());
    EXPECT_EQ(parsed.size("nested.list"), 3U);
    EXPECT_EQ(parsed.scalar("nested.list.0"), "1");
    EXPECT_EQ(parsed.text("nested.list.1"), "two");
    EXPECT_EQ(parsed.scalar("nested.list.2.three"), "3");
    // With indent 0 there is no whitespace between tokens.
    EXPECT_EQ(Json::object().set("a", 1).dump(0), "{\"a\":1}");
}

TEST(Json, MisuseIsRefused) {
    Json object = Json::object().set("a", 1);
    // Setting a key that already exists throws instead of overwriting it.
    EXPECT_THROW(object.set("a", 2), std::logic_error);
    EXPECT_THROW(object.push(1), std::logic_error);
    EXPECT_THROW(object.at("b"), std::logic_error);
    Json array = Json::array();
    EXPECT_THROW(array.set("a", 1), std::logic_error);
    EXPECT_THROW(Json("text").at("a"), std::logic_error);
}

TEST(ParsedJson, TextThatIsNoSingleDocumentIsRefused) {
    // In order: empty text, an unclosed object, two documents, NaN, single quotes, and a raw
    // control byte inside a string.
    for (const char* text : {"", "{", "{\"a\":1} {}", "[NaN]", "{'a':1}", "\"\x01\""}) {
        EXPECT_THROW(ParsedJson{text}, std::runtime_error) << text;
    }
}
