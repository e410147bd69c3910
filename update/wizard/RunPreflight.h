#pragma once

// The pre-flight report (update/safety/Preflight.h) of the run that the update page is about to
// start: the kinds it has ticked decide whether the package's files are checked. The window asks
// before its confirmation when others are attached to the database; every other blocking finding
// refuses the run.

#include "update/run/RunContext.h"
#include "update/safety/Preflight.h"
#include "update/safety/RunSafety.h"
#include "update/wizard/UpdatePage.h"

#include <optional>
#include <string>

namespace update::wizard {

// Why the update page would run nothing ("nothing to run: ..."), or the empty text.
std::string nothingToRun(const UpdatePage& page);

// The report of the page's run for the program ("update"); safety is the run safety of the
// login's start (what it found, and the snapshot its settings ask for, taken when the page's
// database update and its snapshot box are ticked), original the attachments of a rehearsal's
// original.
safety::PreflightReport
updatePagePreflight(run::RunContext& context, const UpdatePage& page,
                    const safety::RunSafety& safety, bool allowAttached,
                    const std::optional<safety::OriginalAttachments>& original = std::nullopt);

// True when other attachments are what blocks the run, and nothing else does.
bool onlyAttachmentsBlock(const safety::PreflightReport& report);

// The window's question before its confirmation: "К базе данных подключены другие
// пользователи:", one line for each attachment (the account, where from, the program and its
// process, since when), and whether to go on.
std::string otherAttachmentsQuestion(const safety::PreflightReport& report);

// The window's error box for a run that the report refuses: the first blocking finding.
std::string preflightRefusalText(const safety::PreflightReport& report);

} // namespace update::wizard
