#pragma once

// The product's saved connection in the registry (HKEY_LOCAL_MACHINE, key
// "SOFTWARE\Korvel\Catalex\4.0\BDConnection"): "ConnectionString", the RC4 bytes of the
// connection string followed by one zero byte (REG_BINARY), and "TypeSQLServer", the database
// type (REG_SZ). A login replaces them for the length of the run; the values found before the
// first replacement are kept in the run context, and closing the window writes them back
// (FormCloseQuery).

#include "update/run/RunContext.h"

#include <optional>
#include <string>

namespace update::run {

// Where the product keeps its connection; the login saves the values found there and closing
// writes them back.
inline constexpr const char* kBdConnectionKey = "SOFTWARE\\Korvel\\Catalex\\4.0\\BDConnection";
inline constexpr const char* kConnectionStringValue = "ConnectionString";
inline constexpr const char* kServerTypeValue = "TypeSQLServer";

// The first time in a run (ConnectionSaved false): keeps the values found now in
// SavedConnectionString and SavedServerType and sets ConnectionSaved. "ConnectionString" is
// read whole, however long it is, so that writing it back with WriteRegBinary gives the same
// bytes; a value that is absent or cannot be read leaves its copy empty. Later calls keep the
// first copies.
void keepSavedConnection(RunContext& context);

// Writes the run's connection: "ConnectionString" := the RC4 bytes of RunConnectionString
// (which itself stays plain text), "TypeSQLServer" := DatabaseType. The results of the writes
// are not looked at. Throws platform::text::TextError, before anything is written, for a
// connection string that windows-1251 cannot hold.
void writeRunConnection(RunContext& context);

// The REG_BINARY value without its last byte, as ReadRegBinary reads it but of any length;
// nothing when the key or value is absent, not REG_BINARY or the store cannot be read.
std::optional<std::string> readWholeBinaryValue(const std::string& path, const std::string& name);

// The registry part of closing: when the login has replaced the product's connection in the
// registry, the values found before go back (ConnectionString with WriteRegBinary,
// TypeSQLServer with WriteRegString). Touches nothing of the run but the registry, so that it
// can also run when the program is stopped by a signal in the middle of a run.
void restoreSavedConnection(const RunContext& context);

} // namespace update::run
