// The programs' own messages: the values filled into a message or its translation, the forms of
// a count in English and in the Russian catalogue the build compiles, and where a program finds
// the catalogues.

#include "platform/text/Messages.h"

#include "tests/support/TempDir.h"
#include "tests/support/UserLanguage.h"

#include <clocale>
#include <filesystem>
#include <gtest/gtest.h>
#include <libintl.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace platform::text;

} // namespace

TEST(FillIn, PutsTheValuesInPlaceOfTheDirectives) {
    const struct {
        const char* pattern;
        std::vector<std::string> values;
        const char* filled;
    } cases[] = {
        {"%s, %s", {"a", "b"}, "a, b"},
        {"no directive", {"a"}, "no directive"},
        {"%2$s before %1$s", {"a", "b"}, "b before a"}, // a translation may reorder them
        {"%1$s and %1$s", {"a"}, "a and a"},
        {"100%% of %s", {"x"}, "100% of x"},
        {"Item %s (%s %%)", {"1", "50"}, "Item 1 (50 %)"},
        {"%s and %s", {"a"}, "a and %s"}, // a directive without a value stays as written
        {"%3$s", {"a", "b"}, "%3$s"},
        {"%0$s", {"a"}, "%0$s"},
        {"%99999999999999999999$s", {"a"}, "%99999999999999999999$s"},
        {"50% done, %d", {"a"}, "50% done, %d"}, // no directive of its own
        {"ends in %", {"a"}, "ends in %"},
        {"%s", {"%s%% and %1$s"}, "%s%% and %1$s"}, // a value is never read as a pattern
        {"%s-%s", {"", "б"}, "-б"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        std::vector<std::string_view> views(c.values.begin(), c.values.end());
        std::string filled;
        switch (views.size()) {
        case 1:
            filled = fillIn(c.pattern, {views[0]});
            break;
        case 2:
            filled = fillIn(c.pattern, {views[0], views[1]});
            break;
        default:
            FAIL() << "a case with " << views.size() << " values";
        }
        EXPECT_EQ(filled, c.filled);
    }
}

TEST(Messages, TheEnglishTextWithoutATranslation) {
    EXPECT_EQ(tr("a message of no catalogue"), "a message of no catalogue");
    EXPECT_EQ(tr("%s of no catalogue", {"a message"}), "a message of no catalogue");
    for (const unsigned long count : {0UL, 1UL, 2UL, 21UL}) {
        EXPECT_EQ(trn("%s thing", "%s things", count, {std::to_string(count)}),
                  std::to_string(count) + (count == 1 ? " thing" : " things"));
    }
}

// The catalogue of the build tree in the Russian locale: the three forms of a count that Russian
// has, chosen by the catalogue's plural rule.
TEST(Messages, TheRussianCatalogueHasTheThreeFormsOfACount) {
    const testsupport::RussianUser russian;
    ASSERT_NE(std::setlocale(LC_ALL, ""), nullptr) << "the tests' ru_RU.UTF-8";
    ASSERT_NE(bindtextdomain(kMessageDomain, UPDATE_BUILD_LOCALE_DIR), nullptr);
    bind_textdomain_codeset(kMessageDomain, "UTF-8");
    EXPECT_EQ(tr("yes"), "да");
    const struct {
        unsigned long count;
        const char* text;
    } cases[] = {
        {1, "новая таблица T (1 столбец)"},      {2, "новая таблица T (2 столбца)"},
        {4, "новая таблица T (4 столбца)"},      {5, "новая таблица T (5 столбцов)"},
        {11, "новая таблица T (11 столбцов)"},   {12, "новая таблица T (12 столбцов)"},
        {21, "новая таблица T (21 столбец)"},    {22, "новая таблица T (22 столбца)"},
        {111, "новая таблица T (111 столбцов)"}, {0, "новая таблица T (0 столбцов)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trn("new table %s (%s column)", "new table %s (%s columns)", c.count,
                      {"T", std::to_string(c.count)}),
                  c.text);
    }
    std::setlocale(LC_ALL, "C");
}

TEST(MessageCatalogueFolder, FoundFromTheProgramsOwnFolder) {
    const testsupport::TempDir prefix;
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "libexec/korvel-update");
    const std::string bin = (prefix / "bin").string() + "/";
    const std::string privateFolder = (prefix / "libexec/korvel-update").string() + "/";
    EXPECT_EQ(messageCatalogueFolder(bin), "") << "no locale folder yet";

    fs::create_directories(prefix / "share/locale");
    // A program in <prefix>/bin/, and one of the private programs.
    EXPECT_EQ(fs::canonical(messageCatalogueFolder(bin)), fs::canonical(prefix / "share/locale"));
    EXPECT_EQ(fs::canonical(messageCatalogueFolder(privateFolder)),
              fs::canonical(prefix / "share/locale"));
}

TEST(MessageCatalogueFolder, TheBuildTreeHasTheInstalledLayout) {
    EXPECT_TRUE(
        fs::exists(std::string(UPDATE_BUILD_LOCALE_DIR) + "/ru/LC_MESSAGES/korvel-update.mo"));
    EXPECT_EQ(fs::canonical(messageCatalogueFolder(std::string(UPDATE_TOOLS_DIR_OF_BUILD) + "/")),
              fs::canonical(UPDATE_BUILD_LOCALE_DIR));
}
