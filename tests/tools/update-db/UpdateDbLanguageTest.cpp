// update-db run for a Russian user and in the C locale, each on a fresh sample database at the
// same path: the program's own texts in the user's language; the run log, the texts of the
// product (message boxes), the report for scripts and the exit status the same in both.

#include "tests/support/ParsedJson.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"
#include "tests/support/UserLanguage.h"
#include "tools/sample-site/SampleSite.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using testsupport::ProgramOutcome;
using testsupport::readFile;
using testsupport::ScopedEnv;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        result.push_back(line);
    }
    return result;
}

bool ascii(const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (static_cast<unsigned char>(c) & 0x80U) == 0; });
}

// The report with the time taken, which differs from run to run, left out.
std::string withoutSeconds(const std::string& report) {
    return std::regex_replace(report, std::regex(R"("seconds": [0-9.e+-]+)"), R"("seconds": T)");
}

class UpdateDbLanguage : public ::testing::Test {
protected:
    UpdateDbLanguage() {
        fs::copy(SAMPLE_PACKAGE_DIR, package, fs::copy_options::recursive);
        testsupport::writeFile(tmp / "password", "masterkey\n");
    }

    // What one run on a fresh sample database gave, and the run log it saved.
    struct Run {
        ProgramOutcome outcome;
        std::string log;
    };

    template <typename User> Run updateAs(const std::vector<std::string>& more) {
        fs::remove(database);
        fs::remove(logFile);
        tools::samplesite::createSampleDatabase(database);
        std::vector<std::string> args = {"--package",
                                         package.string(),
                                         "--connection",
                                         "Provider=LCPI.IBProvider.2;Location=" + database +
                                             ";User Id=SYSDBA",
                                         "--db-password-file",
                                         (tmp / "password").string(),
                                         "--user",
                                         "ADMIN"};
        args.insert(args.end(), more.begin(), more.end());
        const User user;
        fs::create_directories(tmp / "streams");
        Run run{
            testsupport::runProgram(testsupport::builtProgram("update-db"), args, tmp / "streams"),
            ""};
        if (fs::exists(logFile)) {
            run.log = readFile(logFile);
        }
        return run;
    }

    testsupport::TempDir tmp;
    ScopedEnv registry{"UPDATE_REGISTRY_DIR", (tmp / "registry").string()};
    ScopedEnv noPassword{"UPDATE_DB_PASSWORD"};
    std::string database = (tmp / "catalex.fdb").string();
    std::string logFile = (tmp / "run.log").string();
    fs::path package = tmp / "package";
};

} // namespace

TEST_F(UpdateDbLanguage, OnlyTheProgramsOwnTextsFollowTheUsersLanguage) {
    // With --log-check-errors the run log has entries of a run that succeeds.
    const std::vector<std::string> options = {"--json", "--log", logFile, "--log-check-errors"};
    const Run russian = updateAs<testsupport::RussianUser>(options);
    const Run english = updateAs<testsupport::EnglishUser>(options);
    ASSERT_EQ(russian.outcome.status, 0) << russian.outcome.err;
    ASSERT_EQ(english.outcome.status, 0) << english.outcome.err;

    // The summary line.
    EXPECT_TRUE(contains(russian.outcome.err, "update-db: выполнено успешно (код выхода 0): "
                                              "версия базы данных 4.1 -> 4.2, ") &&
                contains(russian.outcome.err, " с, журнал " + logFile + "\n"))
        << russian.outcome.err;
    EXPECT_TRUE(contains(english.outcome.err, "update-db: succeeded (exit status 0): "
                                              "database version 4.1 -> 4.2, ") &&
                contains(english.outcome.err, " s, run log " + logFile + "\n"))
        << english.outcome.err;

    // The run log, and the product's texts on standard error (every line of the English run
    // that is not ASCII), as the product writes them.
    EXPECT_TRUE(contains(russian.log, "Не выполнены условия выполнения")) << russian.log;
    EXPECT_EQ(russian.log, english.log);
    const std::vector<std::string> russianLines = lines(russian.outcome.err);
    std::size_t productLines = 0;
    for (const std::string& line : lines(english.outcome.err)) {
        if (!ascii(line)) {
            ++productLines;
            EXPECT_NE(std::find(russianLines.begin(), russianLines.end(), line), russianLines.end())
                << line;
        }
    }
    EXPECT_GT(productLines, 0u);

    // The report for scripts, English words included.
    const testsupport::ParsedJson report(russian.outcome.out);
    EXPECT_EQ(report.text("outcome"), "succeeded");
    EXPECT_EQ(report.text("kinds.0.result"), "succeeded");
    EXPECT_EQ(withoutSeconds(russian.outcome.out), withoutSeconds(english.outcome.out));
}

TEST_F(UpdateDbLanguage, AnErrorAndARehearsalForARussianUser) {
    fs::rename(package / "updcfg.xml", tmp / "updcfg.xml");
    const Run refused = updateAs<testsupport::RussianUser>({});
    EXPECT_EQ(refused.outcome.status, 2);
    const std::string folder = fs::absolute(package).string() + "/";
    EXPECT_EQ(refused.outcome.err.rfind(
                  "update-db: в папке пакета " + folder +
                      " нет updcfg.xml\n"
                      "update-db: неверный вызов или данные (код выхода 2): версия базы "
                      "данных неизвестна -> неизвестна, ",
                  0),
              0u)
        << refused.outcome.err;
    EXPECT_TRUE(contains(refused.outcome.err, " с, без файла журнала\n")) << refused.outcome.err;

    fs::rename(tmp / "updcfg.xml", package / "updcfg.xml");
    const fs::path work = tmp / "work";
    fs::create_directories(work);
    const Run rehearsal =
        updateAs<testsupport::RussianUser>({"--rehearse", "--work-dir", work.string()});
    EXPECT_EQ(rehearsal.outcome.status, 0) << rehearsal.outcome.err;
    EXPECT_EQ(rehearsal.outcome.out.rfind("Репетиция на временной копии " + database +
                                              " (копия файла); оригинал не меняется.\n",
                                          0),
              0u)
        << rehearsal.outcome.out;
    EXPECT_TRUE(contains(rehearsal.outcome.out, "Что обновление изменило в копии:\n"));
    EXPECT_TRUE(contains(rehearsal.outcome.out, "  новая строка BO_VERSION: ИД 2, версия 4.2, "
                                                "пользователь ADMIN, дата "))
        << rehearsal.outcome.out;
    // The last line: that the run was on a copy, and the database was not changed.
    const std::vector<std::string> err = lines(rehearsal.outcome.err);
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err.back().rfind("update-db: репетиция на копии " + database +
                                   ": выполнено успешно (код выхода 0): версия 4.1 -> 4.2 на "
                                   "копии, ",
                               0),
              0u)
        << err.back();
    EXPECT_TRUE(err.back().ends_with("; " + database + " не изменена")) << err.back();
}
