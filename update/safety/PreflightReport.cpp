#include "update/safety/PreflightReport.h"

#include "platform/cli/ToolOptions.h"

#include <algorithm>

namespace update::safety {

namespace {

using platform::text::Json;

Json textOrNull(const std::string& text) {
    return text.empty() ? Json() : Json(text);
}

// The first column of a finding's line.
std::string marker(const Finding& finding) {
    if (finding.result == FindingResult::Problem && finding.blocking) {
        return "BLOCKING";
    }
    return resultWord(finding.result);
}

std::string verdict(const PreflightReport& report) {
    switch (report.status) {
    case platform::cli::kExitSuccess:
        return "go: nothing found refuses the update";
    case platform::cli::kExitRefused:
        return "the database cannot be reached";
    case platform::cli::kExitNothingToRun:
        return "nothing to run";
    case platform::cli::kExitRefusedForSafety:
        if (const Finding* blocking = report.firstBlocking()) {
            return "refused: " + blocking->check +
                   (blocking->subject.empty() ? std::string() : " " + blocking->subject);
        }
        return "refused";
    default:
        return "failed";
    }
}

} // namespace

const char* resultWord(FindingResult result) {
    switch (result) {
    case FindingResult::Ok:
        return "ok";
    case FindingResult::Problem:
        return "problem";
    case FindingResult::NotChecked:
        return "not checked";
    }
    return "";
}

std::string Attachment::describe() const {
    std::string text = user.empty() ? "an unknown user" : user;
    if (!remoteAddress.empty()) {
        text += " from " + remoteAddress;
    }
    if (!remoteProcess.empty() || !remotePid.empty()) {
        text += ", " + (remoteProcess.empty() ? std::string("a program") : remoteProcess);
        if (!remotePid.empty()) {
            text += " (process " + remotePid + ")";
        }
    }
    if (!since.empty()) {
        text += ", since " + since;
    }
    return text;
}

const Finding* PreflightReport::firstBlocking() const {
    const auto found = std::find_if(findings.begin(), findings.end(), [](const Finding& f) {
        return f.blocking && f.result == FindingResult::Problem;
    });
    return found == findings.end() ? nullptr : &*found;
}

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
    std::string text = "Pre-flight report: " + report.databaseType + " " + report.connection + "\n";
    for (const Finding& finding : report.findings) {
        std::string line = marker(finding);
        line.resize(std::max<std::size_t>(line.size() + 1, 12), ' ');
        line += finding.check;
        if (!finding.subject.empty()) {
            line += " " + finding.subject;
        }
        text += "  " + line + ": " + finding.detail + "\n";
        if (finding.check == check::kAttachments) {
            for (const Attachment& attachment : report.attachments) {
                text += "      " + attachment.describe() + "\n";
            }
        }
    }
    return text + "Verdict: " + verdict(report) + " (exit status " + std::to_string(report.status) +
           ")\n";
}

std::string refusalLine(const PreflightReport& report) {
    const Finding* blocking = report.firstBlocking();
    if (blocking == nullptr) {
        return {};
    }
    return "the pre-flight report refuses the run: " + blocking->check +
           (blocking->subject.empty() ? std::string() : " " + blocking->subject) + ": " +
           blocking->detail + "; nothing was changed";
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
                          .set("detail", finding.detail));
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

void addPreflightMembers(Json& object, const PreflightReport& report) {
    object.set("database_type", report.databaseType)
        .set("connection", report.connection)
        .set("database_version", textOrNull(report.databaseVersion))
        .set("version_after_update", textOrNull(report.versionAfterUpdate))
        .set("findings", findingsJson(report))
        .set("attachments", attachmentsJson(report));
}

Json preflightSummaryJson(const PreflightReport& report) {
    return Json::object()
        .set("findings", findingsJson(report))
        .set("attachments", attachmentsJson(report));
}

} // namespace update::safety
