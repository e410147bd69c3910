#pragma once

// The version a database update produced, recorded as a new row of BO_VERSION.

#include "update/engine/Engine.h"
#include "update/run/RunContext.h"

#include <string>

namespace update::engine {

// The INSERT that records the row, the server's time function of the run's dialect in it.
std::string versionStatement(const run::RunContext& context);

// Appends the row (NextVersionId, ResultDbVersion, UserName, the server's time, NULL) after
// opening the connection of the run's type when it is closed. True when recorded, or when
// AlwaysUpdateDb leaves nothing to record; false after a run log entry when the insert fails.
// A connection that cannot be opened throws.
bool WriteDbVersion(Engine& engine);

} // namespace update::engine
