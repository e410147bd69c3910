#pragma once

// The texts of the statements that the snapshot and the restore of an MSSQL database send: a
// string and a name quoted as the server reads them, the database of a connection string, the
// folder of a backup as the server sees it.

#include <string>

namespace update::safety {

// N'text' with every quote doubled.
std::string msSqlString(const std::string& text);
// [name] with every ']' doubled.
std::string msSqlName(const std::string& name);

// The database a connection string names: its "Initial Catalog", else its "Database".
std::string msSqlCatalog(const std::string& connectionString);
// The connection string naming the database catalog instead (in the key it used).
std::string withMsSqlCatalog(const std::string& connectionString, const std::string& catalog);

// A folder as a server sees it, ended by its own delimiter ('\' for a Windows server's).
std::string serverFolder(const std::string& folder);

} // namespace update::safety
