// The recovery's part of the registry: the saved connection kept in the journal and put back
// exactly as it was, and the stale message sockets of killed runs.

#include "update/safety/Recovery.h"

#include "platform/os/DatagramSocket.h"
#include "platform/registry/Registry.h"
#include "platform/registry/Store.h"
#include "tests/support/TempDir.h"
#include "update/run/SavedConnection.h"
#include "update/safety/StaleSockets.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using namespace update::safety;
using platform::registry::Root;
using testsupport::readFile;
using testsupport::ScopedEnv;
using testsupport::TempDir;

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
    const auto records = savedConnectionRecords();
    replaceSavedConnection();
    ASSERT_NE(store(), before);
    restoreRegistryRecords(records);
    EXPECT_EQ(store(), before);
}

TEST_F(SavedConnectionRecovery, ValuesAndKeysThatDidNotExistAreRemovedAgain) {
    platform::registry::WriteRegString(Root::LocalMachine, "SOFTWARE\\Korvel\\Catalex",
                                       "CurrentVersion", "4.0");
    const std::string before = store();
    const auto records = savedConnectionRecords();
    replaceSavedConnection();
    restoreRegistryRecords(records);
    EXPECT_EQ(store(), before);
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
    const InterruptedRun run = interruptedRun(records);
    EXPECT_EQ(run.item, "/p/Scripts/b.xml");
    EXPECT_TRUE(run.inBulkWrites);
    EXPECT_TRUE(run.registryReplaced);
    Recovered both;
    both.forcedWrites = true;
    both.registry = true;
    const std::string english = describeRecovery(run, both, false);
    for (const char* part : {"interrupted", "2024-03-04 05:06:07", "root@srv", "process 991",
                             "/p/Scripts/b.xml", "forced writes", "saved connection"}) {
        EXPECT_NE(english.find(part), std::string::npos) << part << " in " << english;
    }
    const std::string russian = describeRecovery(run, both, true);
    EXPECT_NE(russian.find("прерван"), std::string::npos) << russian;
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
    EXPECT_FALSE(run.snapshotUnfinished);
    ASSERT_TRUE(run.snapshot);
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
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    EXPECT_EQ(removeStaleSockets(tmp.str() + "/"), std::vector<std::string>{dead});
    EXPECT_TRUE(std::filesystem::exists(live));
    EXPECT_FALSE(std::filesystem::exists(dead));
    EXPECT_TRUE(std::filesystem::exists(other)) << "not a socket of the update";
}

} // namespace
