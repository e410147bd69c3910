#pragma once

// The dry run of the database update: what ExecuteDbUpdate would do on the run's database,
// reported without changing it. The same items are selected, the same conditions are checked
// on the database as it is, the same statements are expanded; nothing is sent but the
// catalogue queries and the selects of the BLOB keys. The caller opens the run's connections
// through a ReadOnlyFactory, which refuses everything else.

#include "platform/xml/Xml.h"
#include "update/engine/SqlScript.h"
#include "update/run/EngineConnections.h"
#include "update/run/RunContext.h"

#include <memory>
#include <ostream>
#include <string>

namespace update::engine {

// Writes the report of the DB_UPDATE element to report; with sql, adds to it the statements that
// would run, the key-column drops of the BLOB filling and the version row, with comments where
// data files would be loaded and conversion libraries called. Passwords in the report are
// masked. Closes the run's connections at the end. Throws ItemValueError and
// platform::db::DbError (a connection that cannot be opened, a catalogue query that fails).
void dryRunDatabaseUpdate(run::RunContext& context, const platform::xml::Element& node,
                          std::ostream& report, SqlScript* sql);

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
