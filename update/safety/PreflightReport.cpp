/*
 * Turns a pre-flight report into text for the administrator, a one-line refusal and JSON members
 * for scripts, and works out the run's exit status from its findings. preflightStatus sets the
 * status. The verdict and refusalLine both find the first blocking problem through
 * PreflightReport::firstBlocking. The text uses each finding's detail in the user's language and
 * translated result words. The JSON uses the English detail and untranslated result words, and
 * writes empty strings as null.
 */
#include "update/safety/PreflightReport.h"

#include "platform/cli/ToolOptions.h"
#include "platform/text/Messages.h"

#include <algorithm>

namespace update::safety {

namespace {

using platform::text::Json;
using platform::text::tr;

// Empty text becomes a default Json, which the header documents as null, so scripts see null for
// an unknown value instead of an empty string.
Json textOrNull(const std::string& text) {
    return text.empty() ? Json() : Json(text);
}

// The first column of a finding's line, in the user's language.
std::string marker(const Finding& finding) {
    // Only a problem that blocks shows as BLOCKING. A blocking finding whose result is ok or not
    // checked keeps its result word, which matches firstBlocking and preflightStatus.
    if (finding.result == FindingResult::Problem && finding.blocking) {
        // TRANSLATORS: a finding of the pre-flight report that refuses the run.
        return tr("BLOCKING");
    }
    // resultWord gives the English catalog key, so it is translated here for the text; the JSON
    // writes it untranslated.
    return tr(resultWord(finding.result));
}

// The number of characters of a UTF-8 text, for its column.
std::size_t characters(const std::string& text) {
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so each code point
    // counts once. For example, "é" is the bytes 0xC3 0xA9; 0xA9 & 0xC0 is 0x80, so it counts as
    // one character, not two.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

std::string verdict(const PreflightReport& report) {
    switch (report.status) {
    case platform::cli::kExitSuccess:
        return tr("go: nothing found refuses the update");
    case platform::cli::kExitRefused:
        return tr("the database cannot be reached");
    case platform::cli::kExitNothingToRun:
        return tr("nothing to run");
    case platform::cli::kExitRefusedForSafety:
        // The refusal names the first blocking problem and its subject, such as "lock" or
        // "script_file x.sql". When there is none, it falls back to a bare "refused".
        if (const Finding* blocking = report.firstBlocking()) {
            // TRANSLATORS: the check (a name such as "attachments") and what it looked at.
            return tr("refused: %s",
                      {blocking->check +
                       (blocking->subject.empty() ? std::string() : " " + blocking->subject)});
        }
        return tr("refused");
    default:
        return tr("failed");
    }
}

} // namespace

// trNoop only marks the words for the translation catalog and returns them unchanged, so each
// caller decides whether to translate. The empty string covers a value outside the three
// enumerators.
const char* resultWord(FindingResult result) {
    switch (result) {
    case FindingResult::Ok:
        return platform::text::trNoop("ok");
    case FindingResult::Problem:
        return platform::text::trNoop("problem");
    case FindingResult::NotChecked:
        return platform::text::trNoop("not checked");
    }
    return "";
}

std::string Attachment::describe() const {
    std::string text = user.empty() ? tr("an unknown user") : user;
    if (!remoteAddress.empty()) {
        // TRANSLATORS: the address (and port) an attachment comes from.
        text += tr(" from %s", {remoteAddress});
    }
    if (!remoteProcess.empty() || !remotePid.empty()) {
        text += ", " + (remoteProcess.empty() ? tr("a program") : remoteProcess);
        if (!remotePid.empty()) {
            text += tr(" (process %s)", {remotePid});
        }
    }
    if (!since.empty()) {
        text += tr(", since %s", {since});
    }
    return text;
}

// Returns a pointer into findings, valid only while that vector is unchanged. A blocking finding
// counts only when its result is Problem.
const Finding* PreflightReport::firstBlocking() const {
    const auto found = std::find_if(findings.begin(), findings.end(), [](const Finding& f) {
        return f.blocking && f.result == FindingResult::Problem;
    });
    return found == findings.end() ? nullptr : &*found;
}

// The order of the tests sets precedence. A database problem gives the refused status even when
// version or blocking findings also have problems, and a version problem outranks blocking
// findings. The database and version checks count whether or not they are marked blocking. For
// example, database ok, version problem and a blocking lock problem give the nothing-to-run
// status.
int preflightStatus(const std::vector<Finding>& findings) {
    const auto problem = [&findings](const char* name) {
        return std::any_of(findings.begin(), findings.end(), [name](const Finding& f) {
            return f.check == name && f.result == FindingResult::Problem;
        });
    };
    if (problem(check::kDatabase)) {
        return platform::cli::kExitRefused;
    }
    if (problem(check::kVersion)) {
        return platform::cli::kExitNothingToRun;
    }
    const bool blocked = std::any_of(findings.begin(), findings.end(), [](const Finding& f) {
        return f.blocking && f.result == FindingResult::Problem;
    });
    return blocked ? platform::cli::kExitRefusedForSafety : platform::cli::kExitSuccess;
}

std::string preflightText(const PreflightReport& report) {
    std::string text =
        tr("Pre-flight report: %s %s", {report.databaseType, report.connection}) + "\n";
    for (const Finding& finding : report.findings) {
        std::string line = marker(finding);
        // Pads the marker to a 12-character column with at least one space: "ok" gets 10 spaces,
        // "BLOCKING" gets 4, and a translation of 12 or more characters gets 1.
        line.append(std::max<std::size_t>(1, 12 - std::min<std::size_t>(12, characters(line))),
                    ' ');
        line += finding.check;
        if (!finding.subject.empty()) {
            line += " " + finding.subject;
        }
        text += "  " + line + ": " + finding.detail.shown + "\n";
        // The attachments are listed under each finding of the attachments check, indented deeper
        // than the findings.
        if (finding.check == check::kAttachments) {
            for (const Attachment& attachment : report.attachments) {
                text += "      " + attachment.describe() + "\n";
            }
        }
    }
    return text +
           tr("Verdict: %s (exit status %s)", {verdict(report), std::to_string(report.status)}) +
           "\n";
}

// Returns empty when nothing blocks, so callers can test the result before showing it.
std::string refusalLine(const PreflightReport& report) {
    const Finding* blocking = report.firstBlocking();
    if (blocking == nullptr) {
        return {};
    }
    return tr(
        "the pre-flight report refuses the run: %s: %s; nothing was changed",
        {blocking->check + (blocking->subject.empty() ? std::string() : " " + blocking->subject),
         blocking->detail.shown});
}

namespace {

Json findingsJson(const PreflightReport& report) {
    Json findings = Json::array();
    for (const Finding& finding : report.findings) {
        findings.push(Json::object()
                          .set("check", finding.check)
                          .set("subject", textOrNull(finding.subject))
                          .set("result", resultWord(finding.result))
                          .set("blocking", finding.blocking)
                          .set("detail", finding.detail.english));
    }
    return findings;
}

Json attachmentsJson(const PreflightReport& report) {
    Json attachments = Json::array();
    for (const Attachment& a : report.attachments) {
        attachments.push(Json::object()
                             .set("id", textOrNull(a.id))
                             .set("user", textOrNull(a.user))
                             .set("remote_address", textOrNull(a.remoteAddress))
                             .set("remote_process", textOrNull(a.remoteProcess))
                             .set("remote_pid", textOrNull(a.remotePid))
                             .set("since", textOrNull(a.since)));
    }
    return attachments;
}

} // namespace

// Adds to an object the caller has already built. The database type and connection are always
// strings; the two versions are null when empty.
void addPreflightMembers(Json& object, const PreflightReport& report) {
    object.set("database_type", report.databaseType)
        .set("connection", report.connection)
        .set("database_version", textOrNull(report.databaseVersion))
        .set("version_after_update", textOrNull(report.versionAfterUpdate))
        .set("findings", findingsJson(report))
        .set("attachments", attachmentsJson(report));
}

// Holds the same findings and attachments arrays as addPreflightMembers, without the database
// members.
Json preflightSummaryJson(const PreflightReport& report) {
    return Json::object()
        .set("findings", findingsJson(report))
        .set("attachments", attachmentsJson(report));
}

} // namespace update::safety
