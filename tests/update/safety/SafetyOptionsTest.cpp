// The options of a run's safety that update --headless and update-db share: read from a command
// line as both programs read it, the count of --keep-snapshots refused unless it is a whole
// number of 1 or more, --allow-attached only with a mode that runs or checks a run, and the
// folder that a snapshot of an MSSQL database needs.

#include "update/safety/SafetyOptions.h"

#include "tests/support/TextMatch.h"

#include <gtest/gtest.h>

namespace update::safety {
namespace {

using platform::cli::UsageError;
using testsupport::contains;

// Parses the arguments against the safety options alone, with repeats allowed, and expects every
// parsed option to be taken by takeSafetyOption; a UsageError thrown while parsing or taking a
// value leaves this function unchanged, so the tests below can catch it.
SafetyOptions read(const std::vector<std::string>& arguments) {
    SafetyOptions options;
    platform::cli::parseCommandLine(
        arguments, withSafetyOptions({}), {.repeatsAllowed = true, .namesAsWritten = true},
        [&options](const platform::cli::ParsedOption& option) {
            EXPECT_TRUE(takeSafetyOption(option, options)) << option.name;
            return true;
        });
    return options;
}

TEST(SafetyOptions, ReadAsWrittenAndTheSnapshotTheyAskFor) {
    // The expected values are in the aggregate order preflight, allowAttached, noSnapshot,
    // snapshotDir, keepSnapshots; with no arguments the keep count is 1.
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        SafetyOptions read;
    } cases[] = {
        {"none", {}, {false, false, false, std::nullopt, 1}},
        {"the pre-flight report alone",
         {"--preflight", "--allow-attached"},
         {true, true, false, std::nullopt, 1}},
        {"a folder and a count",
         {"--snapshot-dir", "/srv/snapshots", "--keep-snapshots=12"},
         {false, false, false, "/srv/snapshots", 12}},
        {"the last count counts",
         {"--keep-snapshots", "3", "--keep-snapshots", "2"},
         {false, false, false, std::nullopt, 2}},
        {"no snapshot", {"--no-snapshot"}, {false, false, true, std::nullopt, 1}},
    };
    // Each case also checks that snapshot() derives take from noSnapshot and copies the folder and
    // the keep count.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const SafetyOptions o = read(c.arguments);
        EXPECT_EQ(o.preflight, c.read.preflight);
        EXPECT_EQ(o.allowAttached, c.read.allowAttached);
        EXPECT_EQ(o.noSnapshot, c.read.noSnapshot);
        EXPECT_EQ(o.snapshotDir, c.read.snapshotDir);
        EXPECT_EQ(o.keepSnapshots, c.read.keepSnapshots);
        const SnapshotSettings snapshot = o.snapshot();
        EXPECT_EQ(snapshot.take, !c.read.noSnapshot);
        EXPECT_EQ(snapshot.folder, c.read.snapshotDir);
        EXPECT_EQ(snapshot.keep, c.read.keepSnapshots);
    }
    SafetyOptions untouched;
    // An option id just below kFirstSafetyOption belongs to another program's table, so
    // takeSafetyOption returns false for it.
    EXPECT_FALSE(takeSafetyOption({kFirstSafetyOption - 1, "--json", "--json", ""}, untouched))
        << "another program's option";
}

TEST(SafetyOptions, AKeepCountIsAWholeNumberOfOneOrMore) {
    // Zero, a negative number, trailing text, an empty value, a fraction, a non-number and a
    // number too large are all refused, each with the same message that quotes the value as given.
    for (const char* value : {"0", "-1", "2x", "", "1.5", "x", "99999999999"}) {
        SCOPED_TRACE(value);
        try {
            // The value is given as a separate argument; the error comes out of read, since
            // parsing stops at the refused value.
            read({"--keep-snapshots", value});
            ADD_FAILURE() << "accepted";
        } catch (const UsageError& error) {
            EXPECT_TRUE(contains(error.what(), "--keep-snapshots needs a whole number of 1 or "
                                               "more, not '" +
                                                   std::string(value) + "'"))
                << error.what();
        }
    }
}

TEST(SafetyOptions, AllowAttachedGoesWithAModeThatRunsOrChecksARun) {
    SafetyOptions allowed;
    allowed.allowAttached = true;
    // The second argument says whether the mode runs or checks a run: with true allowAttached is
    // accepted, with false it is a UsageError, and default options pass either way.
    EXPECT_NO_THROW(checkSafetyOptions(allowed, true));
    EXPECT_THROW(checkSafetyOptions(allowed, false), UsageError);
    EXPECT_NO_THROW(checkSafetyOptions({}, false));
}

TEST(SafetyOptions, ASnapshotOfAnMsSqlDatabaseNeedsItsFolder) {
    const struct {
        const char* type;
        std::vector<std::string> arguments;
        bool refused;
    } cases[] = {
        {"MSSQL", {}, true},
        {"MSSQL", {"--snapshot-dir", "D:\\Backups"}, false},
        {"MSSQL", {"--no-snapshot"}, false},
        {"FIREBIRD", {}, false},
        {"INTRBASE", {}, false},
        {"ORACLE", {}, false}, // refused by the run itself, with its reason
    };
    // MSSQL is refused only with neither --snapshot-dir nor --no-snapshot; the other types pass
    // here whatever the arguments.
    for (const auto& c : cases) {
        // The trace names the type and, if there is one, the first argument, to tell apart the
        // three MSSQL cases.
        SCOPED_TRACE(c.type + (c.arguments.empty() ? std::string() : " " + c.arguments.front()));
        try {
            requireSnapshotFolder(read(c.arguments), c.type);
            EXPECT_FALSE(c.refused) << "accepted";
        } catch (const UsageError& error) {
            EXPECT_TRUE(c.refused) << error.what();
            EXPECT_TRUE(contains(error.what(), "needs --snapshot-dir DIR, a folder as the server "
                                               "sees it (or --no-snapshot)"))
                << error.what();
        }
    }
}

} // namespace
} // namespace update::safety
