// The recovery's part of the registry: the saved connection kept in the journal and put back
// exactly as it was, the report of an interrupted run (the programs' in the user's language, the
// window's in Russian), and the stale message sockets of killed runs.

#include "update/safety/Recovery.h"

#include "platform/os/DatagramSocket.h"
#include "platform/registry/Registry.h"
#include "platform/registry/Store.h"
#include "platform/text/Messages.h"
#include "tests/support/TempDir.h"
#include "tests/support/UserLanguage.h"
#include "update/run/SavedConnection.h"
#include "update/safety/StaleSockets.h"

#include <clocale>
#include <filesystem>
#include <gtest/gtest.h>
#include <libintl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using namespace update::safety;
using platform::registry::Root;
using testsupport::readFile;
using testsupport::ScopedEnv;
using testsupport::TempDir;

// Builds the outcome of a recovery with only the two flags set; notFlushed and the other fields
// keep their defaults.
Recovered recovered(bool forcedWrites, bool registry) {
    Recovered done;
    done.forcedWrites = forcedWrites;
    done.registry = registry;
    return done;
}

// Forced writes are back on and the store is left untouched. The reason the writes made without
// forced writes could not be flushed is quoted by describeRecovery.
Recovered notFlushed(const std::string& why) {
    Recovered done = recovered(true, false);
    done.notFlushed = why;
    return done;
}

// UPDATE_REGISTRY_DIR points the registry store at tmp, so each test has its own HKLM.reg, which
// store() reads whole.
class SavedConnectionRecovery : public ::testing::Test {
protected:
    std::string store() const { return readFile(tmp / "HKLM.reg"); }
    // What a login does to the store.
    static void replaceSavedConnection() {
        platform::registry::WriteRegBinary(Root::LocalMachine, update::run::kBdConnectionKey,
                                           update::run::kConnectionStringValue, "run connection");
        platform::registry::WriteRegString(Root::LocalMachine, update::run::kBdConnectionKey,
                                           update::run::kServerTypeValue, "FIREBIRD");
    }

    TempDir tmp;
    ScopedEnv registry{"UPDATE_REGISTRY_DIR", tmp.str()};
};

TEST_F(SavedConnectionRecovery, ValuesThatExistedComeBackByteForByte) {
    platform::registry::WriteRegString(Root::LocalMachine, "SOFTWARE\\Korvel\\Catalex",
                                       "CurrentVersion", "4.0");
    platform::registry::WriteRegBinary(Root::LocalMachine, update::run::kBdConnectionKey,
                                       update::run::kConnectionStringValue,
                                       std::string("\x01\x02\xff", 3));
    platform::registry::WriteRegString(Root::LocalMachine, update::run::kBdConnectionKey,
                                       update::run::kServerTypeValue, "MSSQL");
    const std::string before = store();
    // The records are taken after the store is set up and before the replacement. Taken later,
    // they would hold the login's values, and the restore would change nothing.
    const auto records = savedConnectionRecords();
    replaceSavedConnection();
    ASSERT_NE(store(), before);
    restoreRegistryRecords(records);
    // The whole file compares equal, so the binary value with its non-text bytes and the string
    // value are both back as they were.
    EXPECT_EQ(store(), before);
}

TEST_F(SavedConnectionRecovery, ValuesAndKeysThatDidNotExistAreRemovedAgain) {
    platform::registry::WriteRegString(Root::LocalMachine, "SOFTWARE\\Korvel\\Catalex",
                                       "CurrentVersion", "4.0");
    const std::string before = store();
    const auto records = savedConnectionRecords();
    // Here the saved connection's values did not exist when the records were taken, so the restore
    // must delete them.
    replaceSavedConnection();
    restoreRegistryRecords(records);
    EXPECT_EQ(store(), before);
    // The key must be gone too, so the restore removes keys that the records show as absent, not
    // only values.
    EXPECT_FALSE(
        platform::registry::RegKeyExists(Root::LocalMachine, "SOFTWARE\\Korvel\\Catalex\\4.0"));
}

TEST(InterruptedRunReport, SaysWhenByWhomWhereAndWhatWasRecovered) {
    const std::vector<JournalRecord> records = {
        {event::kStarted, {"2024-03-04 05:06:07", "root", "srv", "991", "update"}},
        {event::kRegistryValue, {"K", "ConnectionString", "absent"}},
        {event::kKindStarted, {"0", "t"}},
        {event::kItemStarted, {"/p/Scripts/a.xml", "t"}},
        {event::kItemEnded, {"/p/Scripts/a.xml", "ok", "t"}},
        {event::kItemStarted, {"/p/Scripts/b.xml", "t"}},
        {event::kForcedWritesOff, {"t"}}};
    // The journal reads in order. b.xml started but has no ended record, so it is the item the run
    // was in, and the forced-writes-off record after it marks bulk writes. The absent registry
    // value marks the store as replaced.
    const InterruptedRun run = interruptedRun(records);
    EXPECT_EQ(run.item, "/p/Scripts/b.xml");
    EXPECT_TRUE(run.inBulkWrites);
    EXPECT_TRUE(run.registryReplaced);
    const Recovered both = recovered(true, true);
    // The last argument false gives the programs' wording; true gives the window's wording, which
    // is in Russian.
    const std::string english = describeRecovery(run, both, false);
    // The user and host of the started record are joined as root@srv, and its process field is
    // shown as process 991.
    for (const char* part : {"interrupted", "2024-03-04 05:06:07", "root@srv", "process 991",
                             "/p/Scripts/b.xml", "forced writes", "saved connection"}) {
        EXPECT_NE(english.find(part), std::string::npos) << part << " in " << english;
    }
    const std::string russian = describeRecovery(run, both, true);
    EXPECT_NE(russian.find("прерван"), std::string::npos) << russian;
    // Without a notFlushed reason the text says nothing about flushing; with one, the reason ends
    // the sentence checked below.
    EXPECT_EQ(english.find("flushed"), std::string::npos) << english;

    const std::string elsewhere =
        describeRecovery(run, notFlushed("the server is elsewhere"), false);
    EXPECT_NE(elsewhere.find("Recovered: forced writes of the database are on again. What was "
                             "written without them could not be flushed to the disk from here: "
                             "the server is elsewhere."),
              std::string::npos)
        << elsewhere;
}

TEST(InterruptedRunReport, NamesTheSnapshotOfTheRunAndHowToPutItBack) {
    const std::vector<JournalRecord> records = {
        {event::kStarted, {"2024-03-04 05:06:07", "root", "srv", "991", "update-db"}},
        {event::kSnapshotStarted, {"/s/db-1.fdb", "/s/db-1.fdb.partial", "firebird-file", "t"}},
        {event::kSnapshotTaken,
         {"/s/db-1.fdb", "firebird-file", "8192", "ab12", "4.1", "FIREBIRD",
          "Provider=LCPI.IBProvider.2;Location=/db/it's.fdb;User Id=SYSDBA", "t"}},
        {event::kKindStarted, {"0", "t"}}};
    const InterruptedRun run = interruptedRun(records);
    // The snapshot-taken record follows the snapshot-started one, so the snapshot counts as
    // finished and is present.
    EXPECT_FALSE(run.snapshotUnfinished);
    ASSERT_TRUE(run.snapshot);
    // The connection is single-quoted for a shell: the apostrophe in it's becomes '\'', which
    // closes the quote, adds an escaped quote and reopens it.
    const std::string command = "update-db --restore '/s/db-1.fdb' --connection "
                                "'Provider=LCPI.IBProvider.2;Location=/db/it'\\''s.fdb;User "
                                "Id=SYSDBA'";
    const std::string english = describeRecovery(run, {}, false);
    EXPECT_NE(english.find("Its snapshot /s/db-1.fdb holds the database as it was before that run "
                           "(version 4.1); to go back to it, run: " +
                           command),
              std::string::npos)
        << english;
    const std::string russian = describeRecovery(run, {}, true);
    EXPECT_NE(russian.find("вернуть базу данных к ней: " + command), std::string::npos) << russian;
}

// In a Russian locale the programs report a recovery in the words of the window's box (which
// starts the sentence with a capital letter), and the window's box says the same in every locale.
TEST(InterruptedRunReport, InRussianTheProgramsSayWhatTheWindowsBoxSays) {
    // Shared by all three cases; its fields are time, user, host, process and program.
    const JournalRecord started = {event::kStarted,
                                   {"2024-03-04 05:06:07", "root", "srv", "991", "update-db"}};
    // In the expected texts, kind 0 reads as the database update stage and kind 1 as the transfer
    // stage. A signal record adds the stopped-by-signal clause, and a notFlushed reason is quoted
    // as given, in English.
    const struct {
        const char* name;
        std::vector<JournalRecord> records;
        Recovered recovered;
        const char* window;
    } cases[] = {
        {"killed in the BLOB filling",
         {started,
          {event::kKindStarted, {"0", "t"}},
          {event::kItemStarted, {"/p/Scripts/b.xml", "t"}},
          {event::kForcedWritesOff, {"t"}}},
         recovered(true, false),
         "Последний запуск обновления этой базы данных был прерван: update-db, запущенная "
         "2024-03-04 05:06:07 пользователем root@srv (процесс 991), этап: обновление базы данных, "
         "элемент /p/Scripts/b.xml, при заполнении BLOB-полей. Принудительная запись (forced "
         "writes) базы данных снова включена. Изменения, сделанные до остановки, остались в базе "
         "данных."},
        {"stopped by a signal in the transfer",
         {started,
          {event::kRegistryValue, {"K", "ConnectionString", "absent"}},
          {event::kKindStarted, {"1", "t"}},
          {event::kSignal, {"15", "t"}}},
         recovered(false, true),
         "Последний запуск обновления этой базы данных был прерван: update-db, запущенная "
         "2024-03-04 05:06:07 пользователем root@srv (процесс 991), остановлена сигналом 15, "
         "этап: перенос групп справочников. Сохранённое подключение в реестре восстановлено. "
         "Изменения, сделанные до остановки, остались в базе данных."},
        {"killed in the fast update of a database whose server is elsewhere",
         {started,
          {event::kForcedWritesOff, {"t", kForcedWritesForUpdate}},
          {event::kKindStarted, {"0", "t"}}},
         notFlushed("the Firebird server srv2 runs on another machine (srv2)"),
         "Последний запуск обновления этой базы данных был прерван: update-db, запущенная "
         "2024-03-04 05:06:07 пользователем root@srv (процесс 991), этап: обновление базы данных. "
         "Принудительная запись (forced writes) базы данных снова включена. Записанное без неё не "
         "удалось сбросить на диск отсюда: the Firebird server srv2 runs on another machine "
         "(srv2). Изменения, сделанные до остановки, остались в базе данных."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const InterruptedRun run = interruptedRun(c.records);
        // Under the C locale the window's text is already the Russian one, so it does not depend
        // on translations.
        EXPECT_EQ(describeRecovery(run, c.recovered, true), c.window);
        {
            // The Russian user, the locale and the message catalog hold only inside this block.
            // bind_textdomain_codeset makes translations come out in UTF-8, so they can match the
            // UTF-8 literals.
            const testsupport::RussianUser russian;
            ASSERT_NE(std::setlocale(LC_ALL, ""), nullptr) << "the tests' ru_RU.UTF-8";
            ASSERT_NE(bindtextdomain(platform::text::kMessageDomain, UPDATE_BUILD_LOCALE_DIR),
                      nullptr);
            bind_textdomain_codeset(platform::text::kMessageDomain, "UTF-8");
            EXPECT_EQ(describeRecovery(run, c.recovered, true), c.window);
            const std::string programs = describeRecovery(run, c.recovered, false);
            // The same after the first letter ("П", "п": two bytes each in UTF-8).
            EXPECT_EQ(programs.rfind("п", 0), 0U) << programs;
            EXPECT_EQ(programs.substr(2), std::string(c.window).substr(2));
        }
        // Back to the C locale before the next case, so its first check runs untranslated again.
        std::setlocale(LC_ALL, "C");
    }
}

// Three socket files: one still bound by a reader, one bound and closed as a killed run leaves it,
// and one whose name is not an update- one.
TEST(StaleSockets, OnlySocketsNobodyReadsAreRemoved) {
    TempDir tmp;
    const std::string live = (tmp / "update-1.sock").string();
    const std::string dead = (tmp / "update-2.sock").string();
    const std::string other = (tmp / "other-3.sock").string();
    platform::os::DatagramSocket reading(live);
    for (const std::string& path : {dead, other}) {
        // A socket bound and closed, as a killed run leaves it.
        const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        // Binding a Unix datagram socket creates its file at the path; closing the descriptor
        // leaves the file with nobody reading it.
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    // Only the dead update- socket is removed and named in the returned list; the folder is passed
    // with a trailing slash.
    EXPECT_EQ(removeStaleSockets(tmp.str() + "/"), std::vector<std::string>{dead});
    EXPECT_TRUE(std::filesystem::exists(live));
    EXPECT_FALSE(std::filesystem::exists(dead));
    EXPECT_TRUE(std::filesystem::exists(other)) << "not a socket of the update";
}

} // namespace
