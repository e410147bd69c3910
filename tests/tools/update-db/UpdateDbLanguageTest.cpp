// update-db run for a Russian user and in the C locale, each on a fresh sample database at the
// same path: the program's own texts in the user's language; the run log, the texts of the
// product (message boxes), the report for scripts and the exit status the same in both. The
// same for the run's safety: a run refused while another holds the update lock, and the report
// of an interrupted run by the next start.

#include "platform/registry/Registry.h"
#include "platform/text/Messages.h"
#include "tests/support/ParsedJson.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextMatch.h"
#include "tests/support/UserLanguage.h"
#include "tests/update/safety/FaultTrials.h"
#include "tools/sample-site/SampleSite.h"
#include "update/run/SavedConnection.h"
#include "update/safety/Recovery.h"
#include "update/safety/RunJournal.h"
#include "update/safety/RunSafety.h"
#include "update/safety/Snapshot.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <pwd.h>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using platform::text::fillIn;
using testsupport::contains;
using testsupport::ProgramOutcome;
using testsupport::readFile;
using testsupport::ScopedEnv;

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

// The report without the time and without the snapshot, which each run takes anew.
std::string withoutSecondsAndSnapshot(const std::string& report) {
    return std::regex_replace(withoutSeconds(report), std::regex(R"("snapshot": \{[^}]*\})"),
                              R"("snapshot": S)");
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

// update-db beside a first run that holds the database's update lock, held at the gate of the
// second script file of its package (its own journal is unfinished there): a second run is
// refused, and once the first is killed, the next start reports the interrupted run.
class UpdateDbSafetyLanguage : public UpdateDbLanguage {
protected:
    UpdateDbSafetyLanguage() {
        tools::samplesite::createSampleDatabase(database);
        safetytest::makeGate(database);
        safetytest::writeLongPackage(gated, 2, 1024, true);
    }

    std::string connection() const {
        return "Provider=LCPI.IBProvider.2;Location=" + database + ";User Id=SYSDBA";
    }
    std::vector<std::string> arguments(const std::vector<std::string>& more = {}) const {
        std::vector<std::string> args = {"--package",
                                         gated.string(),
                                         "--connection",
                                         connection(),
                                         "--db-password-file",
                                         (tmp / "password").string(),
                                         "--user",
                                         "ADMIN"};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    // A run of update-db for the user, its streams in a folder of its own.
    template <typename User>
    ProgramOutcome updateDbAs(const std::string& call, const std::vector<std::string>& more = {}) {
        const User user;
        testsupport::ProgramStreams streams;
        streams.timeLimit = std::chrono::seconds(120);
        fs::create_directories(tmp / "calls" / call);
        return testsupport::runProgram(testsupport::builtProgram("update-db"), arguments(more),
                                       tmp / "calls" / call, streams);
    }
    std::string journalFile() const {
        return update::safety::journalFileOf(
            (tmp / "state/").string(), update::safety::databaseIdentity("FIREBIRD", connection()));
    }

    ScopedEnv state{"UPDATE_STATE_DIR", (tmp / "state").string()};
    fs::path gated = tmp / "gated";
};

// The lines of a program's standard error, every time of day in them written "T".
std::vector<std::string> linesWithoutTimes(const std::string& text) {
    return lines(std::regex_replace(text, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"), "T"));
}

bool hasLine(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The user and the machine that update-db names as a run's holder and starter.
std::string thisUser() {
    const passwd* entry = ::getpwuid(::geteuid());
    return entry != nullptr ? entry->pw_name : std::to_string(::geteuid());
}

std::string thisHost() {
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    return name;
}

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
    EXPECT_EQ(withoutSecondsAndSnapshot(russian.outcome.out),
              withoutSecondsAndSnapshot(english.outcome.out));
    // Each run names its snapshot in the user's language.
    EXPECT_TRUE(contains(russian.outcome.err, "update-db: база данных сохранена перед обновлением: "
                                              "копия " +
                                                  report.text("snapshot.path") + " (версия 4.1, "))
        << russian.outcome.err;
    EXPECT_TRUE(contains(english.outcome.err,
                         "update-db: the database was saved before the update: the snapshot " +
                             testsupport::ParsedJson(english.outcome.out).text("snapshot.path") +
                             " (version 4.1, "))
        << english.outcome.err;
}

// The pre-flight report: its text in the user's language, its JSON the same in both, the details
// of its findings in English.
TEST_F(UpdateDbLanguage, ThePreflightReportSpeaksTheUsersLanguageAndItsJsonStaysEnglish) {
    const std::vector<std::string> options = {"--preflight", "--json"};
    const Run russian = updateAs<testsupport::RussianUser>(options);
    const Run english = updateAs<testsupport::EnglishUser>(options);
    ASSERT_EQ(russian.outcome.status, 0) << russian.outcome.err;
    ASSERT_EQ(english.outcome.status, 0) << english.outcome.err;
    const std::vector<std::string> said = lines(russian.outcome.err);
    EXPECT_TRUE(hasLine(said, "  в порядке   database: доступна; версия 4.1"))
        << russian.outcome.err;
    EXPECT_TRUE(hasLine(said, "Итог: можно обновлять: ничто найденное не препятствует "
                              "обновлению (код выхода 0)"))
        << russian.outcome.err;
    EXPECT_TRUE(
        hasLine(lines(english.outcome.err), "  ok          database: reachable; version 4.1"))
        << english.outcome.err;
    EXPECT_EQ(russian.outcome.out, english.outcome.out);
    const testsupport::ParsedJson report(russian.outcome.out);
    EXPECT_EQ(report.text("findings.0.detail"), "reachable; version 4.1");
    EXPECT_EQ(report.text("findings.0.result"), "ok");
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

// The warning for a registry store that others can read while it holds the saved connection:
// in the user's language, the command that mends it as the shell takes it.
TEST_F(UpdateDbLanguage, TheWarningOfAReadableStoreInTheUsersLanguage) {
    const std::string store = (tmp / "registry" / "HKLM.reg").string();
    ASSERT_EQ(platform::registry::WriteRegBinary(platform::registry::Root::LocalMachine,
                                                 update::run::kBdConnectionKey,
                                                 update::run::kConnectionStringValue, "\x01 saved"),
              platform::registry::kSuccess);
    ASSERT_EQ(::chmod(store.c_str(), 0644), 0);
    const Run russian = updateAs<testsupport::RussianUser>({"--history"});
    const Run english = updateAs<testsupport::EnglishUser>({"--history"});
    EXPECT_EQ(russian.outcome.status, 0) << russian.outcome.err;
    EXPECT_EQ(english.outcome.status, 0) << english.outcome.err;
    EXPECT_EQ(lines(russian.outcome.err),
              std::vector<std::string>{fillIn(
                  "update-db: предупреждение: хранилище реестра %s содержит сохранённое "
                  "подключение продукта к базе данных, пароль которого может расшифровать любой, "
                  "кто может прочитать файл, а читать его могут и другие пользователи (режим "
                  "0644); закройте его от них командой: chmod 600 %s",
                  {store, store})});
    EXPECT_EQ(lines(english.outcome.err),
              std::vector<std::string>{fillIn(
                  "update-db: warning: the registry store %s holds the product's saved database "
                  "connection, whose password anyone who can read the file can decipher, and "
                  "other users can read it (mode 0644); make it private with: chmod 600 %s",
                  {store, store})});
    EXPECT_EQ(russian.outcome.out, english.outcome.out) << "the history";
}

TEST_F(UpdateDbSafetyLanguage, ARefusedSecondRunAndTheReportOfAnInterruptedRunInTheUsersLanguage) {
    safetytest::WatchedProgram first(testsupport::builtProgram("update-db"), arguments(),
                                     tmp / "calls" / "first");
    ASSERT_TRUE(first.waitForLine("заполнение BLOB-полей", std::chrono::seconds(120)) &&
                first.waitForLine("группа 1, элемент 1", std::chrono::seconds(120)))
        << first.out() << first.err();
    const std::string pid = std::to_string(first.pid());
    const std::string user = thisUser();
    const std::string host = thisHost();

    // The second run is refused naming the first, and changes nothing.
    const ProgramOutcome russian = updateDbAs<testsupport::RussianUser>("refused-ru");
    const ProgramOutcome english = updateDbAs<testsupport::EnglishUser>("refused-c");
    EXPECT_EQ(russian.status, 5) << russian.err;
    EXPECT_EQ(english.status, 5) << english.err;
    const std::vector<std::string> refusedRu = linesWithoutTimes(russian.err);
    const std::vector<std::string> refusedC = linesWithoutTimes(english.err);
    const std::string holderRu = user + " на " + host + ", процесс " + pid + ", с T (update-db)";
    const std::string holderC = user + " on " + host + ", process " + pid + ", since T (update-db)";
    EXPECT_TRUE(hasLine(refusedRu, fillIn("update-db: уже идёт другое обновление этой базы данных "
                                          "(блокировку держит %s); ничего не изменено. Запустите "
                                          "снова, когда оно закончится.",
                                          {holderRu})))
        << russian.err;
    EXPECT_TRUE(hasLine(refusedC, fillIn("update-db: another update of this database is running "
                                         "(held by %s); nothing was changed. Start again when it "
                                         "has ended.",
                                         {holderC})))
        << english.err;
    ASSERT_FALSE(refusedRu.empty());
    ASSERT_FALSE(refusedC.empty());
    EXPECT_EQ(refusedRu.back().rfind("update-db: отказано ради сохранности базы данных (код "
                                     "выхода 5): ",
                                     0),
              0U)
        << refusedRu.back();
    EXPECT_EQ(refusedC.back().rfind("update-db: refused for safety (exit status 5): ", 0), 0U)
        << refusedC.back();

    // Killed at the gate: its journal stays unfinished, and the next start, whatever it does,
    // reports the run and puts back what it left (here forced writes, which the database update
    // runs without under its snapshot; the saved connection had not been replaced). Each user gets
    // the report of the same interrupted run: the journal as the kill left it is put back between
    // the two.
    ASSERT_EQ(::kill(first.pid(), SIGKILL), 0);
    EXPECT_EQ(first.wait(std::chrono::seconds(120)), -1);
    const std::string journal = readFile(journalFile());
    const std::string item = (gated / "Scripts" / "s2.xml").string();
    const auto records = update::safety::readJournal(journalFile());
    ASSERT_TRUE(records && update::safety::unfinished(*records));
    ASSERT_EQ(update::safety::interruptedRun(*records).item, item) << journal;
    const ProgramOutcome reportRu =
        updateDbAs<testsupport::RussianUser>("recovered-ru", {"--history"});
    testsupport::writeFile(journalFile(), journal);
    const ProgramOutcome reportC =
        updateDbAs<testsupport::EnglishUser>("recovered-c", {"--history"});
    EXPECT_EQ(reportRu.status, 0) << reportRu.err;
    EXPECT_EQ(reportC.status, 0) << reportC.err;
    const std::string startedRu =
        "update-db, запущенная T пользователем " + user + "@" + host + " (процесс " + pid + ")";
    const std::string startedC =
        "update-db started T by " + user + "@" + host + " (process " + pid + ")";
    // The run had saved the database before its update: the report says how to put it back.
    const auto snapshot = update::safety::interruptedRun(*records).snapshot;
    ASSERT_TRUE(snapshot) << journal;
    const std::string restore = update::safety::restoreCommand(*snapshot);
    EXPECT_EQ(linesWithoutTimes(reportRu.err),
              std::vector<std::string>{fillIn(
                  "update-db: последний запуск обновления этой базы данных был прерван: %s, этап: "
                  "обновление базы данных, элемент %s. Принудительная запись (forced writes) базы "
                  "данных снова включена. Изменения, сделанные до остановки, остались в базе "
                  "данных. Копия базы данных "
                  "до этого запуска: %s (версия 4.1); вернуть базу данных к ней: %s",
                  {startedRu, item, snapshot->path, restore})});
    EXPECT_EQ(linesWithoutTimes(reportC.err),
              std::vector<std::string>{fillIn(
                  "update-db: the last run on this database was interrupted: %s, in the database "
                  "update, at the item %s. Recovered: forced writes of the database are on again. "
                  "What it changed in the database before it stopped stays there. Its snapshot %s "
                  "holds the database as "
                  "it was before that run (version 4.1); to go back to it, run: %s",
                  {startedC, item, snapshot->path, restore})});
}
