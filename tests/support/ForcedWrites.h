#pragma once

// Whether a Firebird database file is set to write its pages synchronously ("forced writes"),
// as its header says, asked through an attachment of the client library of its own.

#include <string>

namespace testsupport {

// Throws std::runtime_error when the database cannot be opened (user SYSDBA).
bool forcedWrites(const std::string& databaseFile);

// Sets the database's forced writes (the tests' databases are made with them on).
void setForcedWrites(const std::string& databaseFile, bool on);

} // namespace testsupport
