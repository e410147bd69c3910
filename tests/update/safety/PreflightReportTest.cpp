// The pre-flight report on its own: the exit status its findings give, and its text and JSON.

#include "update/safety/PreflightReport.h"

#include "tests/support/ParsedJson.h"
#include "update/safety/Preflight.h"

#include <gtest/gtest.h>

namespace {

using update::safety::Finding;
using update::safety::FindingResult;
namespace check = update::safety::check;

// A finding that passed, with no subject and not blocking. The fields go in the order name,
// subject, result, blocking, detail.
Finding ok(const char* name) {
    return {name, {}, FindingResult::Ok, false, "fine"};
}
Finding problem(const char* name, bool blocking) {
    return {name, {}, FindingResult::Problem, blocking, "wrong"};
}

// A database that cannot be reached outweighs nothing to run, which outweighs a blocking
// finding; a problem that does not block, or a check that could not be made, lets the run go.
TEST(PreflightStatus, TheFindingThatDecidesComesFirst) {
    // In "nothing to run and blocking", the non-blocking version problem gives 4 over the blocking
    // lock's 5, so a version problem means nothing to run even when it does not block. In
    // "unreachable", the database problem gives 3.
    const struct {
        const char* what;
        std::vector<Finding> findings;
        int status;
    } cases[] = {
        {"all ok", {ok(check::kDatabase), ok(check::kVersion), ok(check::kLock)}, 0},
        {"a warning", {ok(check::kDatabase), problem(check::kRegistryStore, false)}, 0},
        {"not checked",
         {ok(check::kDatabase), {check::kAttachments, {}, FindingResult::NotChecked, false, "?"}},
         0},
        {"blocking", {ok(check::kDatabase), problem(check::kAttachments, true)}, 5},
        {"nothing to run and blocking",
         {ok(check::kDatabase), problem(check::kVersion, false), problem(check::kLock, true)},
         4},
        {"unreachable", {problem(check::kDatabase, true), problem(check::kVersion, false)}, 3},
    };
    for (const auto& x : cases) {
        EXPECT_EQ(update::safety::preflightStatus(x.findings), x.status) << x.what;
    }
}

TEST(PreflightText, MarksWhatBlocksAndEndsWithTheVerdict) {
    update::safety::PreflightReport report;
    report.databaseType = "FIREBIRD";
    report.connection = "Location=x;Password=***";
    // Two findings block, but the verdict and the refusal line name only attachments, the first of
    // them. A subject, when set, is printed after the check's name.
    report.findings = {ok(check::kDatabase),
                       {check::kAttachments, {}, FindingResult::Problem, true, "1 other"},
                       {check::kScriptFile, "/p/a.xml", FindingResult::Problem, true, "missing"}};
    // The fields go id, user, remote address, program, process, since; the text prints all of them
    // but the id.
    report.attachments = {
        {"7", "SYSDBA", "10.0.0.2/5000", "/usr/bin/isql-fb", "42", "2026-01-02 03:04:05"}};
    // Set from preflightStatus rather than by hand, so the verdict's exit status 5 follows the
    // same ranking as the first test.
    report.status = update::safety::preflightStatus(report.findings);
    EXPECT_EQ(update::safety::preflightText(report),
              "Pre-flight report: FIREBIRD Location=x;Password=***\n"
              "  ok          database: fine\n"
              "  BLOCKING    attachments: 1 other\n"
              "      SYSDBA from 10.0.0.2/5000, /usr/bin/isql-fb (process 42), since "
              "2026-01-02 03:04:05\n"
              "  BLOCKING    script_file /p/a.xml: missing\n"
              "Verdict: refused: attachments (exit status 5)\n");
    EXPECT_EQ(update::safety::refusalLine(report),
              "the pre-flight report refuses the run: attachments: 1 other; nothing was changed");

    platform::text::Json json = platform::text::Json::object();
    update::safety::addPreflightMembers(json, report);
    const testsupport::ParsedJson parsed(json.dump());
    // An empty subject is written as JSON null and a set one as a string. database_version, never
    // set here, is null too, and the remote process id stays text.
    EXPECT_EQ(parsed.scalar("findings.0.subject"), "null");
    EXPECT_EQ(parsed.text("findings.2.subject"), "/p/a.xml");
    EXPECT_EQ(parsed.scalar("findings.2.blocking"), "true");
    EXPECT_EQ(parsed.text("attachments.0.remote_pid"), "42");
    EXPECT_EQ(parsed.scalar("database_version"), "null");
}

// A database file that an embedded engine of another process holds where this one cannot share
// it: the engine's own words are kept, and what they mean is said (status 3).
TEST(PreflightUnreachable, TheEnginesRefusalOfAnotherInstanceIsExplained) {
    const std::string refusal = "I/O error during \"lock\" operation for file \"/db.fdb\"\n"
                                "Database already opened with engine instance, incompatible with "
                                "current";
    // The password in the connection is masked as *** in the report, and this refusal gives status
    // 3 with a single finding.
    const auto report = update::safety::unreachableReport(
        "update-db", "FIREBIRD", "Location=/db.fdb;Password=secret", refusal);
    EXPECT_EQ(report.status, 3);
    EXPECT_EQ(report.connection, "Location=/db.fdb;Password=***");
    ASSERT_EQ(report.findings.size(), 1U);
    const std::string& detail = report.findings[0].detail.english;
    // rfind from position 0 that finds a match at 0 means the detail starts with the engine's own
    // words; the explanation follows them.
    EXPECT_EQ(detail.rfind("cannot be opened: " + refusal, 0), 0U) << detail;
    EXPECT_NE(detail.find("another program holds the database file open"), std::string::npos);
    EXPECT_NE(detail.find("FIREBIRD_LOCK"), std::string::npos);
    // A refusal without the engine-instance message gets no explanation: the detail is just the
    // prefix and the refusal.
    const auto other =
        update::safety::unreachableReport("update-db", "FIREBIRD", "Location=/x", "login refused");
    EXPECT_EQ(other.findings[0].detail.english, "cannot be opened: login refused");
}

} // namespace
