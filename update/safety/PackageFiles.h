#pragma once

// The files of the release package that the database update will use, checked the way the run
// will use them, before it starts: the items of DB_UPDATE meant for the run's database type, each
// script file present and parsed, each conversion library present and loaded in the library host
// program as the run loads it (never in the updater itself), and the data files of every
// MOVE_BLOB group present and readable. A script file that cannot be parsed, a library that does
// not load and a missing data file fail the run as surely as a missing file: each blocks it.

#include "platform/db/Connection.h"
#include "update/run/RunContext.h"
#include "update/safety/PreflightReport.h"

#include <vector>

namespace update::safety {

// The findings "configuration", "script_file" (one per script item), "library" (one per library
// item) and "data_files" (one per BLOB column of a MOVE_BLOB group, whatever the group's
// condition says now). The keys of a BLOB filling are read on keys, a connection to the run's
// database that only reads (none: not read): when the rows hold them already, each key's data
// file is checked; when they do not exist yet (the run's own statements write them), the folder
// Data/ of the package and every file in it. The run state holds the loaded configuration.
std::vector<Finding> packageFileFindings(run::RunContext& context, platform::db::Connection* keys);

} // namespace update::safety
