// update --headless on a sample site, killed (SIGKILL) at many points of its run while the login
// has replaced the product's saved connection in the registry store: the next start puts the
// store back, byte for byte as it was before the first run, and says that the run was interrupted.
// A second update of the same database while the first runs is refused with status 5.

#include "tests/support/ParsedJson.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextMatch.h"
#include "tests/update/safety/FaultTrials.h"
#include "tools/sample-site/SampleRegistry.h"
#include "tools/sample-site/SampleSite.h"
#include "tools/sample-site/SampleStandIns.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using testsupport::contains;
using testsupport::privateFolder;
using testsupport::readFile;
using testsupport::ScopedEnv;

// Fixture for each test: its own temporary folder holds the sample site, its registry store, the
// run state, a private runtime folder and TEMP. The environment is pointed at them before any
// program starts. A template database is built once, and freshDatabase copies it into place.
class HeadlessFaults : public ::testing::Test {
protected:
    // temp is declared before every other member, so it is built before these initializers read
    // its path. Members are initialized in declaration order, not in the order of this list.
    HeadlessFaults()
        : runtimeEnv("XDG_RUNTIME_DIR", privateFolder(temp / "run")),
          registryEnv("UPDATE_REGISTRY_DIR", (temp / "site/registry").string()),
          stateEnv("UPDATE_STATE_DIR", (temp / "state").string()),
          tempEnv("TEMP", (temp / "tmp").string()), passwordEnv("UPDATE_PASSWORD", "admin"),
          dbPasswordEnv("UPDATE_DB_PASSWORD", "masterkey"),
          site(tools::samplesite::siteFolders((temp / "site").string())) {
        fs::create_directories(temp / "site/db");
        fs::create_directories(temp / "tmp");
        // The gate goes into the template before any copy is made, so every copy that
        // freshDatabase puts in place carries it. A gated run waits there until openGate is called
        // on that copy.
        tools::samplesite::createSampleDatabase((temp / "template.fdb").string());
        safetytest::makeGate((temp / "template.fdb").string());
        tools::samplesite::writeSampleRegistry(site);
        tools::samplesite::installStandIns(site, testsupport::builtProgram("update-sample-child"));
        safetytest::writeLongPackage(package, 6, 64 * 1024);
        safetytest::writeLongPackage(gatedPackage, 2, 1024, true);
    }

    // Builds the headless command line for the site's database, with the extra options appended
    // after --package and its path. gated swaps in the gated package, and the failure test relies
    // on the path directly following --package.
    std::vector<std::string> arguments(const std::vector<std::string>& more,
                                       bool gated = false) const {
        std::vector<std::string> args = {"--headless",
                                         "--db-type",
                                         "FIREBIRD",
                                         "--database",
                                         site.database,
                                         "--db-user",
                                         "SYSDBA",
                                         "--user",
                                         "ADMIN",
                                         "--package",
                                         (gated ? gatedPackage : package).string()};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    // Reads the store's HKLM.reg whole, so tests compare it byte for byte. site.registry is joined
    // with no separator added, so it must end in one.
    std::string registry() const { return readFile(site.registry + "HKLM.reg"); }
    // Overwrites the database with the template, so each run starts from a database that no
    // earlier run has touched.
    void freshDatabase() {
        fs::copy_file(temp / "template.fdb", site.database, fs::copy_options::overwrite_existing);
    }
    fs::path folder(const std::string& name) { return temp / "calls" / name; }

    testsupport::TempDir temp;
    ScopedEnv runtimeEnv;
    ScopedEnv registryEnv;
    ScopedEnv stateEnv;
    ScopedEnv tempEnv;
    ScopedEnv passwordEnv;
    ScopedEnv dbPasswordEnv;
    tools::samplesite::SiteFolders site;
    fs::path package = temp / "package";
    fs::path gatedPackage = temp / "gated";
};

TEST_F(HeadlessFaults, KilledAtManyPointsTheNextStartPutsTheRegistryStoreBackAsItWas) {
    // Taken once, before the first trial: every trial's recovery must bring the store back to this
    // same text.
    const std::string before = registry();
    const std::string update = testsupport::builtProgram("update");
    // With a count of 1 there are 10 trials.
    const int trials = 10 * safetytest::trialCount("UPDATE_FAULT_TRIALS", 1);
    for (int trial = 0; trial < trials; ++trial) {
        // Lines 1 to 28 of the run's output (the package writes about 35).
        const auto point =
            safetytest::KillPoint::afterOutputLine(1 + 27 * trial / std::max(1, trials - 1));
        SCOPED_TRACE(point.describe());
        const std::string n = std::to_string(trial);
        // A killed run leaves the database partly updated, so every trial copies the template in
        // first.
        freshDatabase();
        const auto killed = safetytest::runKilledAt(update, arguments({"--yes"}),
                                                    folder("killed" + n), point, package / "Data");
        // reached is false when the run ended before the kill point; the checks that follow would
        // then test nothing, so the test stops.
        ASSERT_TRUE(killed.reached) << killed.out << killed.err;
        // Shows that the kill came while the login's connection was in the store, so the next
        // start has something to put back.
        EXPECT_NE(registry(), before) << "the killed run left its connection in the store";

        const auto next =
            testsupport::runProgram(update, arguments({"--plan"}), folder("next" + n));
        EXPECT_EQ(next.status, 0) << next.out << next.err;
        EXPECT_TRUE(contains(next.err, "the last run on this database was interrupted"))
            << next.err;
        EXPECT_TRUE(contains(next.err, "the saved connection in the registry is as it was"))
            << next.err;
        EXPECT_EQ(registry(), before);
    }
    // The stale message sockets of the killed runs went with the recoveries.
    for (const auto& entry : fs::directory_iterator(temp / "run")) {
        EXPECT_NE(entry.path().extension(), ".sock") << entry.path();
    }
}

TEST_F(HeadlessFaults, ASecondUpdateOfTheDatabaseIsRefusedAndChangesNothing) {
    freshDatabase();
    const std::string before = registry();
    const std::string update = testsupport::builtProgram("update");
    // Started without waiting for it to end, on the gated package, so it is still inside its run
    // while the second update is tried.
    safetytest::WatchedProgram first(update, arguments({"--yes"}, true), folder("first"));
    // Held at the gate of its second script file.
    ASSERT_TRUE(first.waitForLine("заполнение BLOB-полей", std::chrono::seconds(120)) &&
                first.waitForLine("группа 1, элемент 1", std::chrono::seconds(120)))
        << first.out() << first.err();
    // Same database and options: the second run must exit with 5, name the running update by the
    // first run's process id, and show none of its own run's text.
    const auto second =
        testsupport::runProgram(update, arguments({"--yes"}, true), folder("second"));
    EXPECT_EQ(second.status, 5) << second.out << second.err;
    EXPECT_TRUE(contains(second.err, "another update of this database is running")) << second.err;
    EXPECT_TRUE(contains(second.err, "process " + std::to_string(first.pid()) + ", since"))
        << second.err;
    EXPECT_FALSE(contains(second.err, "Подтверждение")) << "refused before its run";
    // Without opening the gate the first run would stay held, and the wait below would time out.
    safetytest::openGate(site.database);
    EXPECT_EQ(first.wait(std::chrono::seconds(120)), 0) << first.out() << first.err();
    EXPECT_EQ(registry(), before);
}

TEST_F(HeadlessFaults, AFailedDatabaseUpdateNamesItsSnapshotWithTheCommandThatPutsItBack) {
    freshDatabase();
    const fs::path halfway = temp / "halfway";
    safetytest::writeHalfwayPackage(halfway);
    std::vector<std::string> args = arguments({"--yes", "--json"});
    // Puts the halfway package's path in place of the value after --package: find gives the
    // position of --package, and + 1 is its value.
    args[std::find(args.begin(), args.end(), "--package") - args.begin() + 1] = halfway.string();
    const auto failed =
        testsupport::runProgram(testsupport::builtProgram("update"), args, folder("failed"));
    EXPECT_EQ(failed.status, 1) << failed.err;
    std::vector<fs::path> snapshots;
    // Only .fdb files count, and exactly one must be in the snapshots folder.
    for (const auto& entry : fs::directory_iterator(temp / "state" / "snapshots")) {
        if (entry.path().extension() == ".fdb") {
            snapshots.push_back(entry.path());
        }
    }
    ASSERT_EQ(snapshots.size(), 1U);
    const std::string snapshot = snapshots.front().string();
    // The JSON output and the error text must name the same snapshot path, and the error text
    // gives the restore command with that path single-quoted.
    EXPECT_EQ(testsupport::ParsedJson(failed.out).text("snapshot.path"), snapshot);
    EXPECT_TRUE(
        contains(failed.err, "update: the database update failed; the snapshot " + snapshot +
                                 " (version 4.1) holds the database as it was before it") &&
        contains(failed.err,
                 "to put it back, run: update-db --restore '" + snapshot + "' --connection '"))
        << failed.err;
    // The run log names it too.
    std::string log;
    for (const auto& entry : fs::directory_iterator(site.catalex)) {
        if (entry.path().filename().string().starts_with("update_")) {
            log = readFile(entry.path());
        }
    }
    EXPECT_TRUE(contains(log, "update-db --restore '" + snapshot + "'")) << log;

    // A clean run's log does not name it.
    freshDatabase();
    const auto clean = testsupport::runProgram(testsupport::builtProgram("update"),
                                               arguments({"--yes"}), folder("clean"));
    EXPECT_EQ(clean.status, 0) << clean.err;
    EXPECT_TRUE(contains(clean.err, "update: the database was saved before the update: "))
        << clean.err;
    for (const auto& entry : fs::directory_iterator(site.catalex)) {
        if (entry.path().filename().string().starts_with("update_")) {
            EXPECT_FALSE(contains(readFile(entry.path()), "update-db --restore"));
        }
    }
}

} // namespace
