// The built programs that create a registry store (update-sample-site, update-reg, update) make
// it private whatever the umask they run under, and a store they replace keeps what its
// administrator gave it.

#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"
#include "tools/sample-site/SampleSite.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using testsupport::privateFolder;
using testsupport::ProgramOutcome;
using testsupport::ScopedEnv;

struct Node {
    unsigned mode = 0;
    uid_t uid = 0;
    gid_t gid = 0;
};

Node nodeOf(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return {static_cast<unsigned>(st.st_mode & 07777), st.st_uid, st.st_gid};
}

// Runs a program of the build under a umask.
ProgramOutcome runUnder(mode_t mask, const std::string& program,
                        const std::vector<std::string>& arguments, const fs::path& folder) {
    const mode_t old = ::umask(mask);
    const ProgramOutcome outcome =
        testsupport::runProgram(testsupport::builtProgram(program), arguments, folder);
    ::umask(old);
    return outcome;
}

class StoreModes : public testing::Test {
protected:
    StoreModes()
        : runtimeEnv("XDG_RUNTIME_DIR", privateFolder(temp / "run")),
          stateEnv("UPDATE_STATE_DIR", privateFolder(temp / "state")),
          tempEnv("TEMP", privateFolder(temp / "tmp")), passwordEnv("UPDATE_PASSWORD", "admin"),
          dbPasswordEnv("UPDATE_DB_PASSWORD", "masterkey") {}

    testsupport::TempDir temp;
    ScopedEnv runtimeEnv;
    ScopedEnv stateEnv;
    ScopedEnv tempEnv;
    ScopedEnv passwordEnv;
    ScopedEnv dbPasswordEnv;
};

} // namespace

TEST_F(StoreModes, EveryProgramThatCreatesAStoreMakesItPrivateAndKeepsAReplacedOnesMode) {
    // The sample database that update logs in to; its store starts missing like the others'.
    const std::string database = (temp / "catalex.fdb").string();
    const std::string package = (temp / "package").string();
    fs::copy(SAMPLE_PACKAGE_DIR, package, fs::copy_options::recursive);

    struct Program {
        const char* name;
        // The program's command line; work is the folder of this run of the table.
        std::function<std::vector<std::string>(const fs::path& work)> arguments;
        // Where the store lands: the sample site puts it in the site, whatever the environment.
        std::function<fs::path(const fs::path& work)> storeFolder;
        // Whether a second run writes the store it made again.
        bool writesAgain;
    };
    const auto registryIn = [](const fs::path& work) { return work / "registry"; };
    const Program programs[] = {
        {"update-sample-site",
         [](const fs::path& work) { return std::vector<std::string>{(work / "site").string()}; },
         [](const fs::path& work) { return work / "site" / "registry"; }, false},
        {"update-reg",
         [](const fs::path&) {
             return std::vector<std::string>{"add",     "HKLM\\Software\\Korvel\\Catalex",
                                             "--value", "CurrentVersion",
                                             "--data",  "4.0"};
         },
         registryIn, true},
        {"update",
         [&](const fs::path&) {
             // A run of the database update (a plan leaves the saved connection alone), each on
             // a fresh database so that each has its update to run.
             fs::remove(database);
             tools::samplesite::createSampleDatabase(database);
             return std::vector<std::string>{"--headless", "--db-type", "FIREBIRD", "--database",
                                             database,     "--db-user", "SYSDBA",   "--user",
                                             "ADMIN",      "--package", package,    "--only",
                                             "db",         "--yes"};
         },
         registryIn, true},
    };
    const mode_t umasks[] = {022, 002};

    const bool root = ::geteuid() == 0;
    for (const Program& program : programs) {
        for (const mode_t mask : umasks) {
            SCOPED_TRACE(std::string(program.name) + " under umask 0" + std::to_string(mask));
            const fs::path work = temp / (std::string(program.name) + std::to_string(mask));
            fs::create_directories(work);
            ScopedEnv registryEnv("UPDATE_REGISTRY_DIR", registryIn(work).string());
            const fs::path folder = program.storeFolder(work);
            const fs::path store = folder / "HKLM.reg";

            const ProgramOutcome made =
                runUnder(mask, program.name, program.arguments(work), work / "first");
            ASSERT_EQ(made.status, 0) << made.out << made.err;
            EXPECT_EQ(nodeOf(store).mode, 0600u);
            EXPECT_EQ(nodeOf(folder).mode, 0700u);
            if (!program.writesAgain) {
                continue;
            }

            // The administrator lets a group read the store, and gives it to another user
            // when the test may.
            const Node given{0640, root ? 65534 : ::geteuid(), root ? 65534 : ::getegid()};
            ASSERT_EQ(::chown(store.c_str(), given.uid, given.gid), 0);
            ASSERT_EQ(::chmod(store.c_str(), given.mode), 0);
            // What a killed writer would have left: every write of the store removes it.
            const fs::path leftOver = folder / ".HKLM.reg.tmp-1";
            testsupport::writeFile(leftOver, "");
            const ProgramOutcome again =
                runUnder(mask, program.name, program.arguments(work), work / "again");
            ASSERT_EQ(again.status, 0) << again.out << again.err;
            const Node kept = nodeOf(store);
            EXPECT_EQ(kept.mode, given.mode);
            EXPECT_EQ(kept.uid, given.uid);
            EXPECT_EQ(kept.gid, given.gid);
            // It was written anew, not left alone.
            EXPECT_FALSE(fs::exists(leftOver));
        }
    }
}
