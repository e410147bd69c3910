/*
 * Pins down the digit-text codec. BytesToDigits writes each byte as a zero-padded three-digit
 * decimal group. DigitsToBytes cuts its input every three characters and keeps the low 8 bits of
 * each group that parses, skipping those that don't. digitGroups exposes those same groups, and
 * isDigitText accepts only what BytesToDigits could have written.
 */
#include "update/connect/DigitText.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

using update::connect::BytesToDigits;
using update::connect::digitGroups;
using update::connect::DigitsToBytes;
using update::connect::isDigitText;

namespace {
std::string bytesOf(std::initializer_list<int> values) {
    std::string bytes;
    for (const int v : values) {
        bytes.push_back(static_cast<char>(v));
    }
    return bytes;
}
} // namespace

TEST(DigitText, BytesToDigits) {
    EXPECT_EQ(BytesToDigits(""), "");
    EXPECT_EQ(BytesToDigits(bytesOf({0, 7, 65, 255})), "000007065255");
    EXPECT_EQ(BytesToDigits(bytesOf({10, 99, 100, 128})), "010099100128");
}

TEST(DigitText, DigitsToBytes) {
    struct Case {
        const char* digits;
        std::string bytes;
    };
    // Groups are cut every three characters whatever they hold: "999256" splits into 999 and 256,
    // whose low 8 bits are 231 and 0, while "1 2" is a single group that is no number, so nothing
    // comes out.
    const Case cases[] = {
        {"", ""},
        {"000007065255", bytesOf({0, 7, 65, 255})},
        {"0657", bytesOf({65, 7})},       // a short last group is read as a number
        {"06507", bytesOf({65, 7})},      // two digits at the end
        {"x1z065", bytesOf({65})},        // a group that is no number adds nothing
        {"065x1z066", bytesOf({65, 66})}, // and the work goes on
        {"300", bytesOf({44})},           // the low 8 bits
        {"999256", bytesOf({231, 0})},
        {"1 2", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DigitsToBytes(c.digits), c.bytes) << c.digits;
    }
}

// The groups DigitsToBytes reads, which the cipher tool names when they are not what
// BytesToDigits writes.
TEST(DigitText, DigitGroups) {
    struct Group {
        std::string text;
        std::optional<int> value;
        int byte;
    };
    // A group's value is its parsed number, which may be negative or have a leading space or plus
    // sign; byte() keeps the low 8 bits, so -1 gives 255 and 490 gives 490 - 256 = 234.
    const struct {
        const char* digits;
        std::vector<Group> groups;
    } cases[] = {
        {"", {}},
        {"234x1z098", {{"234", 234, 234}, {"x1z", std::nullopt, 0}, {"098", 98, 98}}},
        {"23409837", {{"234", 234, 234}, {"098", 98, 98}, {"37", 37, 37}}},
        {"490", {{"490", 490, 234}}},
        {"-01+1", {{"-01", -1, 255}, {"+1", 1, 1}}},
        {" 12", {{" 12", 12, 12}}},
    };
    for (const auto& c : cases) {
        const auto groups = digitGroups(c.digits);
        ASSERT_EQ(groups.size(), c.groups.size()) << c.digits;
        for (std::size_t i = 0; i < groups.size(); ++i) {
            // Group numbers count from 1 in the order the groups appear.
            EXPECT_EQ(groups[i].number, i + 1) << c.digits;
            EXPECT_EQ(groups[i].text, c.groups[i].text) << c.digits;
            EXPECT_EQ(groups[i].value, c.groups[i].value) << c.digits << " " << i;
            if (groups[i].value) {
                EXPECT_EQ(groups[i].byte(), c.groups[i].byte) << c.digits << " " << i;
            }
        }
    }
}

TEST(DigitText, EveryByteRoundTrips) {
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all.push_back(static_cast<char>(b));
    }
    const std::string digits = BytesToDigits(all);
    EXPECT_EQ(digits.size(), 3 * all.size());
    EXPECT_TRUE(isDigitText(digits));
    EXPECT_EQ(DigitsToBytes(digits), all);
}

TEST(DigitText, IsDigitTextAcceptsOnlyWhatBytesToDigitsWrites) {
    struct Case {
        const char* text;
        bool valid;
    };
    // Valid text is whole three-digit groups each at most 255: "0657" fails on length, "256" on
    // range, and " 12" and "-12" on their non-digits, though DigitsToBytes would still read those
    // last two.
    const Case cases[] = {
        {"", true},     {"000255", true}, {"0657", false}, {"256", false},
        {"12a", false}, {" 12", false},   {"-12", false},  {"065065065", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isDigitText(c.text), c.valid) << c.text;
    }
}
