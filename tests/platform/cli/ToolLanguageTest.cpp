// The language of every tool's own texts: Russian for a user whose locale is Russian, English in
// the C locale; what scripts read (--version, the exit status) the same in both.

#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"
#include "tests/support/UserLanguage.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using testsupport::ProgramOutcome;

ProgramOutcome runTool(const std::string& tool, const std::vector<std::string>& args) {
    testsupport::TempDir tmp;
    return testsupport::runProgram(testsupport::builtProgram(tool), args, tmp.path());
}

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

const char* const kTools[] = {"update-reg",    "update-cipher", "update-sample-site",
                              "update-notify", "update-db",     "update"};

// A command line each tool refuses as bad usage (update's window ignores what it does not know;
// its headless update is strict).
std::vector<std::string> badUsage(const std::string& tool) {
    if (tool == "update") {
        return {"--headless", "--no-such-option"};
    }
    return {"--no-such-option"};
}

struct Language {
    const char* name;
    const char* usage;         // how --help begins, before the tool's name
    const char* unknownOption; // the usage error, before its end
    const char* tryHelp;       // the pointer to --help, around the tool's name
    const char* tryHelpEnd;
};

const Language kRussian{"Russian", "Использование: ", "неизвестный параметр «--no-such-option»",
                        "Попробуйте «", " --help».\n"};
const Language kEnglish{"English", "Usage: ", "unknown option '--no-such-option'", "Try '",
                        " --help'.\n"};

void expectLanguage(const Language& language) {
    for (const std::string tool : kTools) {
        SCOPED_TRACE(tool + " in " + language.name);
        const ProgramOutcome help = runTool(tool, {"--help"});
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.out.rfind(language.usage + tool, 0), 0u) << help.out;
        const ProgramOutcome version = runTool(tool, {"--version"});
        EXPECT_EQ(version.out, tool + " " UPDATE_VERSION "\n");

        const ProgramOutcome bad = runTool(tool, badUsage(tool));
        EXPECT_EQ(bad.status, 2);
        // update-cipher adds a hint of its own to the message.
        EXPECT_EQ(bad.err.rfind(tool + ": " + language.unknownOption, 0), 0u) << bad.err;
        EXPECT_TRUE(
            endsWith(bad.err, std::string("\n") + language.tryHelp + tool + language.tryHelpEnd))
            << bad.err;
    }
}

} // namespace

TEST(ToolLanguage, ARussianUserReadsRussian) {
    const testsupport::RussianUser russian;
    expectLanguage(kRussian);
}

TEST(ToolLanguage, TheCLocaleGivesEnglish) {
    const testsupport::EnglishUser english;
    expectLanguage(kEnglish);
}

TEST(ToolLanguage, LanguageNamesTheLanguageInAUtf8Locale) {
    // LANGUAGE chooses among the catalogues once the locale is not C; C.UTF-8 is not C.
    const testsupport::RussianUser russian;
    const testsupport::ScopedEnv all("LC_ALL", "C.UTF-8");
    const testsupport::ScopedEnv language("LANGUAGE", "ru");
    const ProgramOutcome help = runTool("update-db", {"--help"});
    EXPECT_EQ(help.out.rfind("Использование: update-db", 0), 0u) << help.out;
}
