#pragma once

// The dry run of the database update: what ExecuteDbUpdate would do on the run's database,
// reported without changing it. The same items are selected, the same conditions are checked
// on the database as it is, the same statements are expanded; nothing is sent but the
// catalogue queries and the selects of the BLOB keys. The caller opens the run's connections
// through a ReadOnlyFactory, which refuses everything else. What it finds is kept as a report
// that is written as text for people and as JSON for scripts.

#include "platform/text/Json.h"
#include "platform/xml/Xml.h"
#include "update/engine/SqlScript.h"
#include "update/run/EngineConnections.h"
#include "update/run/RunContext.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace update::engine {

// One check of a condition, with the catalogue query that answered it. afterChanges: a
// statement before it would run, which the check, made on the database as it is now, cannot
// see.
struct DryRunCheck {
    std::string text;
    bool value = false;
    std::string query;
    bool afterChanges = false;
};

// The CONDITION of a group or element and its checks; none when it has no condition.
struct DryRunCondition {
    std::string text;
    bool holds = false;
    std::vector<DryRunCheck> checks;
};

struct DryRunElement {
    std::size_t number = 0; // from 1 in its group
    std::optional<DryRunCondition> condition;
    std::string statement; // placeholders expanded, passwords shown as ***
    bool stopOnException = false;
    bool logError = false;
    bool wouldRun = false;
};

struct DryRunGroup {
    std::size_t number = 0; // from 1 in its file
    std::string name;       // the element's name
    bool moveBlob = false;
    std::optional<DryRunCondition> condition;
    bool skipped = false; // its condition does not hold
    std::vector<DryRunElement> elements;
};

// One row's data file of a BLOB filling; size none: the file is missing.
struct DryRunBlobFile {
    std::string key;
    std::string path;
    std::optional<std::uintmax_t> size;
};

struct DryRunBlobFilling {
    std::string table;
    std::string blobField;
    std::string keyField;
    std::vector<DryRunBlobFile> files;
    // Why the keys could not be read on the database as it is now; empty when they were.
    std::string keysError;
    std::string drop; // the statement that drops the key column afterwards
};

struct DryRunItem {
    std::size_t number = 0; // from 1 among the selected items
    std::string timePercent;
    int source = 0;   // SOURCE: kSourceScript, kSourceLibrary, or another value that runs nothing
    std::string path; // the script file or the conversion library
    bool present = false;
    // A script file: "unreadable" when it cannot be loaded; its groups and BLOB fillings.
    bool unreadable = false;
    std::vector<DryRunGroup> groups;
    std::vector<DryRunBlobFilling> blobFillings;
    // A conversion library that is present: the connection string DoIt would get (masked).
    std::string libraryConnection;
};

struct DryRunReport {
    bool hasDbUpdate = true; // the configuration holds DB_UPDATE
    std::string databaseType;
    std::vector<DryRunItem> items;
    // The BO_VERSION row's INSERT when everything succeeds; none with ALWAYS_UPDATE_DB.
    std::optional<std::string> versionRow;
    bool finished = false; // the dry run went through to the version row
};

// Fills report with what the run of the DB_UPDATE element would do; with sql, adds to it the
// statements that would run, the key-column drops of the BLOB filling and the version row,
// with comments where data files would be loaded and conversion libraries called. Passwords
// are masked. Closes the run's connections at the end. Throws ItemValueError and
// platform::db::DbError (a connection that cannot be opened, a catalogue query that fails);
// report then holds what was found up to there.
void dryRunDatabaseUpdate(run::RunContext& context, const platform::xml::Element& node,
                          DryRunReport& report, SqlScript* sql);

// The same, the report written as text to out (also what was found before an exception).
void dryRunDatabaseUpdate(run::RunContext& context, const platform::xml::Element& node,
                          std::ostream& out, SqlScript* sql);

// The report as text, one line per finding, indented by level.
void writeDryRun(const DryRunReport& report, std::ostream& out);

// The report for scripts: "db_update" (false when the configuration has none), "finished",
// "items" and "version_row" (null with ALWAYS_UPDATE_DB); README.md names every member.
platform::text::Json dryRunJson(const DryRunReport& report);

// The connection string with its password shown as ***.
std::string maskedConnectionString(const std::string& connectionString);

// Opens the connections of the factory it wraps as platform::db::ReadOnlyConnection; Firebird
// connections (provider LCPI.IBProvider.2) hold their one transaction.
class ReadOnlyFactory : public run::ConnectionFactory {
public:
    explicit ReadOnlyFactory(run::ConnectionFactory& inner) : inner_(inner) {}
    std::unique_ptr<platform::db::Connection> open(const std::string& connectionString) override;

private:
    run::ConnectionFactory& inner_;
};

} // namespace update::engine
