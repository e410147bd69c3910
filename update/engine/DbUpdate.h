#pragma once

// The database update: the items of DB_UPDATE in updcfg.xml meant for the run's database type,
// run in document order (script files and conversion libraries), the progress bar moved by the
// share each item declares, and the new version recorded when everything succeeded.

#include "platform/xml/Xml.h"
#include "update/engine/DryRun.h"
#include "update/engine/Engine.h"
#include "update/run/RunContext.h"

#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace update::engine {

// A selected item whose TIME_PERCENT or SOURCE is not a number. The message names the
// attribute, its value and the configuration file.
class ItemValueError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// SOURCE of an item: a script file or a conversion library.
inline constexpr int kSourceScript = 0;
inline constexpr int kSourceLibrary = 1;

// The path of the loaded updcfg.xml, named in messages about its values.
std::string configPathOf(const run::RunContext& context);

// The item's SOURCE, an integer. Throws ItemValueError naming configPath.
int itemSource(const platform::xml::Element& item, const std::string& configPath);

// The items of DB_UPDATE meant for the run's database type, in document order, and the sum of
// their shares. Throws ItemValueError.
std::vector<platform::xml::Element> selectedItems(const run::RunContext& context,
                                                  const platform::xml::Element& node,
                                                  const std::string& configPath, double& total);

// True when the item's SUBD, in upper case, contains the run's DatabaseType.
bool itemSelected(const run::RunContext& context, const platform::xml::Element& item);

// The item's TIME_PERCENT, a decimal number with a comma or a point. Throws ItemValueError
// naming configPath.
double itemShare(const platform::xml::Element& item, const std::string& configPath);

// Runs the database update of the DB_UPDATE element (none: an entry, false). True when every
// selected item and the version recording succeeded. Closes the three connections at the end.
// An item value that is no number throws ItemValueError; errors of the script files and
// libraries that abort the step (a connection that cannot be opened, ...) leave it too.
bool ExecuteDbUpdate(Engine& engine, const platform::xml::Element& node);

// The database update on its own, without the update page (update-db, a rehearsal): runs the
// DB_UPDATE element of the loaded configuration (none counts as failed) and tells the outcome in
// an information box; an error that ends it closes the engine's connections and is shown in an
// error box. True when the update succeeded.
bool runDatabaseUpdateAlone(run::RunContext& context);

// The dry run on its own, for the programs that run it from the command line: the report of the
// DB_UPDATE element of the loaded configuration (dryRunDatabaseUpdate) kept in report, written
// as text to out and flushed, and, with sqlFile, the SQL script of the run's dialect written to
// that file (writeScriptFile; "-" is standard output). The caller has opened the run's connections
// through a ReadOnlyFactory. Returns the empty text when the dry run went through; otherwise what
// stopped it: "the dry run stopped: " and the error, or why the script file could not be
// written. The engine's connections are closed either way.
std::string dryRunDatabaseUpdateAlone(run::RunContext& context, std::ostream& out,
                                      const std::optional<std::string>& sqlFile,
                                      DryRunReport& report);

} // namespace update::engine
