#include "platform/cli/ToolIo.h"

#include <gtest/gtest.h>

using platform::cli::shownText;

TEST(ToolIo, ControlCharactersAndBrokenBytesAreShownEscaped) {
    struct Case {
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        {"HKLM\\Software\\Каталекс «x» €", "HKLM\\Software\\Каталекс «x» €"},
        {"a\tb\nc\rd", "a\\tb\\nc\\rd"},
        {std::string("\0\x01\x1f\x7f", 4), "\\x00\\x01\\x1F\\x7F"},
        {"\x1b[2J", "\\x1B[2J"},
        // C1 controls: U+009B is a terminal's control sequence introducer.
        {"\xc2\x9b"
         "1m \xc2\x80 \xc2\x9f \xc2\xa0",
         "\\u009B1m \\u0080 \\u009F \xc2\xa0"},
        // Bytes that are not UTF-8, each on its own.
        {"\xca\xee\xf0", "\\xCA\\xEE\\xF0"},
        {"x\xe2\x82", "x\\xE2\\x82"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shownText(c.text), c.shown);
    }
}
