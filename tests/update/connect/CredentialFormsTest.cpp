/*
 * Checks the stored credential forms against each other and against the digit-text helpers. Text
 * is first taken to windows-1251 bytes. The new form writes three digits per byte and reads back
 * to the same text. The old form keeps the byte count but changes the text through a key table.
 * The registry bytes equal the new form's digits read back as bytes. Text with no windows-1251
 * encoding throws TextError from every writer.
 */
#include "update/connect/CredentialForms.h"

#include "platform/text/Text.h"
#include "tests/update/connect/KeyTableFixture.h"
#include "update/connect/DigitText.h"

#include <gtest/gtest.h>

using namespace update::connect;
using connecttest::kTestTable;

TEST(CredentialForms, KnownStoredFormOfMasterkey) {
    const std::string stored = storedFormNew("masterkey");
    EXPECT_EQ(stored.rfind("198065021", 0), 0u) << stored;
    EXPECT_EQ(readStoredNew(stored), "masterkey");
}

TEST(CredentialForms, ValuesRoundTripThroughBothForms) {
    const std::string values[] = {"",          "masterkey",       "Пароль",
                                  "ЁжиК №5 €", " blank at ends ", "Secret;with=signs"};
    for (const auto& value : values) {
        const std::string bytes = platform::text::utf8ToCp1251(value);

        const std::string stored = storedFormNew(value);
        EXPECT_EQ(stored.size(), 3 * bytes.size()) << value;
        EXPECT_TRUE(isDigitText(stored));
        EXPECT_EQ(readStoredNew(stored), value);

        const std::string old = storedFormOld(value, kTestTable);
        // The old form comes back as UTF-8, so its length is compared after converting it to
        // windows-1251, where it must match the input's byte count.
        EXPECT_EQ(platform::text::utf8ToCp1251(old).size(), bytes.size()) << value;
        if (!value.empty()) {
            EXPECT_NE(old, value);
        }
        EXPECT_EQ(readStoredOld(old, kTestTable), value);

        const std::string registryBytes = encipherLoginText(value);
        EXPECT_EQ(registryBytes, DigitsToBytes(stored));
        EXPECT_EQ(decipherLoginText(registryBytes), value);
    }
}

TEST(CredentialForms, ReadingSkipsGroupsThatAreNoNumbers) {
    const std::string stored = storedFormNew("Пароль");
    // The first six digits are two whole groups, so the inserted three-character group is skipped
    // without shifting the groups after it.
    const std::string damaged = stored.substr(0, 6) + "x?z" + stored.substr(6);
    EXPECT_EQ(readStoredNew(damaged), "Пароль");
}

TEST(CredentialForms, TextOutsideWindows1251IsAnError) {
    EXPECT_THROW((void)storedFormNew("日本"), platform::text::TextError);
    EXPECT_THROW((void)storedFormOld("日本", kTestTable), platform::text::TextError);
    EXPECT_THROW((void)encipherLoginText("\xFF"), platform::text::TextError);
}
